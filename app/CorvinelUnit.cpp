#include "app/CorvinelUnit.h"
#include "app/ProgramFile.h"
#include "extract/ExtractAction.h"
#include "settings/Settings.h"
#include "textfile/IoError.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <type_traits>
#include <utility>
#include <variant>

TForm1* Form1 = nullptr;

namespace {

// The window: its place on the screen, its outer size (frame and title bar
// included) and its caption until the start-up puts the version in it.
constexpr QPoint kWindowPosition(219, 149);
constexpr QSize kWindowOuterSize(362, 273);
const char* const kDesignCaption = "Corvinel";
const char* const kTitleBeforeVersion = "Corvinel ";
const char* const kDesignFontFamily = "MS Sans Serif";
constexpr int kDesignFontPixels = 10;

using LabelMember = QLabel* TForm1::*;
using ButtonMember = QPushButton* TForm1::*;
using EditMember = QLineEdit* TForm1::*;

// A control of the window: its name, the member that refers to it, its left,
// top, width and height in the client area, and its caption or text.
struct ControlDesign {
    const char* name;
    std::variant<LabelMember, ButtonMember, EditMember> member;
    QRect geometry;
    const char* caption;
};

// Every control, in the order of creation. A label then sizes itself to its
// caption from its left and top, so that the caption shows whole in whatever
// font the host gives.
const ControlDesign kControls[] = {
    {"lblNoWarranty1", &TForm1::lblNoWarranty1, {13, 20, 269, 13}, ""},
    {"lblNoWarranty2", &TForm1::lblNoWarranty2, {13, 35, 274, 13}, ""},
    {"lblEudoraSpamMailboxLocation", &TForm1::lblEudoraSpamMailboxLocation, {13, 65, 218, 13},
     "Eudora Spam Mailbox Location (note trailing \\)"},
    {"lblSpamcopReportingFileLocation", &TForm1::lblSpamcopReportingFileLocation, {13, 111, 228, 13},
     "Spamcop Reporting File Location (note trailing \\)"},
    {"lblAuthor", &TForm1::lblAuthor, {13, 215, 132, 13}, "Author: Ostrevan"},
    {"lblMessageCount", &TForm1::lblMessageCount, {195, 158, 91, 13}, "Message count = 0"},
    {"btnExtractEmailMessages", &TForm1::btnExtractEmailMessages, {13, 154, 157, 20}, "Extract e-mail messages"},
    {"btnExit", &TForm1::btnExit, {13, 180, 61, 20}, "Exit"},
    {"eEudoraSpamMailboxLocation", &TForm1::eEudoraSpamMailboxLocation, {13, 83, 306, 24}, "C:\\Eudora\\"},
    {"eSpamcopReportingFileLocation", &TForm1::eSpamcopReportingFileLocation, {13, 127, 306, 24}, "C:\\Eudora\\"},
};

template <class Member>
struct ControlOf;
template <class Control>
struct ControlOf<Control* TForm1::*> {
    using type = Control;
};

// Folder values are bytes; the edit boxes show them in the encoding of file
// names.
QString fromBytes(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

std::string toBytes(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

void setLabelCaption(QLabel* label, const QString& caption)
{
    label->setText(caption);
    label->adjustSize();
}

// The font of the design where the host has it, else a plain sans-serif of
// the same size.
QFont windowFont()
{
    QFont font(QFontDatabase::families().contains(kDesignFontFamily) ? kDesignFontFamily : "Sans Serif");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(kDesignFontPixels);
    return font;
}

void showErrorBox(QWidget* window, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, window);
    box.exec();
}

// The busy cursor for as long as it lives.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The window's outer size is only known once a window manager has put a frame
// around it. Until then the client area takes the whole outer size; when the
// frame first shows, the client area is made smaller by the frame, once.
class OuterSizeKeeper : public QObject {
public:
    explicit OuterSizeKeeper(QWidget* window) : QObject(window), m_window(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (watched == m_window && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show)) {
            const QSize frame = m_window->frameGeometry().size() - m_window->geometry().size();
            if (!frame.isNull()) {
                m_window->removeEventFilter(this);
                m_window->resize(kWindowOuterSize - frame);
                deleteLater();
            }
        }
        return false;
    }

private:
    QWidget* m_window;
};

}  // namespace

TForm1::TForm1(corvinel::Settings& settings, std::string programPath, ErrorPresenter presentError, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                          | Qt::WindowCloseButtonHint),
      m_settings(settings),
      m_programPath(std::move(programPath)),
      m_presentError(presentError ? std::move(presentError) : ErrorPresenter(showErrorBox))
{
    Form1 = this;
    setObjectName("Form1");
    setWindowTitle(kDesignCaption);
    setFont(windowFont());
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);

    // The controls keep their places when the window is resized; the scroll
    // area shows scroll bars when the window is smaller than its contents.
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_scrollArea->setWidgetResizable(true);
    // Made inside the window, so that the labels size themselves in its font.
    m_clientArea = new QWidget(this);
    m_clientArea->setObjectName("clientArea");
    m_clientArea->setAutoFillBackground(true);
    createControls();
    m_scrollArea->setWidget(m_clientArea);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollArea);

    setTabOrder(eEudoraSpamMailboxLocation, eSpamcopReportingFileLocation);
    setTabOrder(eSpamcopReportingFileLocation, btnExtractEmailMessages);
    setTabOrder(btnExtractEmailMessages, btnExit);
    eEudoraSpamMailboxLocation->setFocus();

    move(kWindowPosition);
    resize(kWindowOuterSize);
    new OuterSizeKeeper(this);

    connect(btnExtractEmailMessages, &QPushButton::clicked, this, &TForm1::btnExtractEmailMessagesClick);
    connect(btnExit, &QPushButton::clicked, this, &TForm1::btnExitClick);
    connect(qApp, &QApplication::focusChanged, this, &TForm1::dispatchFocusChange);

    FormCreate();
}

TForm1::~TForm1()
{
    // The controls lose the focus while QWidget destroys them; this window no
    // longer takes part by then.
    disconnect(qApp, nullptr, this, nullptr);
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::createControls()
{
    for (const ControlDesign& design : kControls) {
        std::visit(
            [&](auto member) {
                using Control = typename ControlOf<decltype(member)>::type;
                auto* control = new Control(m_clientArea);
                control->setObjectName(design.name);
                control->setGeometry(design.geometry);
                control->setText(QString::fromUtf8(design.caption));
                this->*member = control;
            },
            design.member);
    }

    QRect contents;
    for (QLabel* label : {lblNoWarranty1, lblNoWarranty2, lblEudoraSpamMailboxLocation,
                          lblSpamcopReportingFileLocation, lblAuthor, lblMessageCount}) {
        label->setTextFormat(Qt::PlainText);
        label->adjustSize();
    }
    // Neither button is the window's default or cancel button; a click gives
    // the button the focus, so an edit box's text is stored before the click
    // is handled.
    for (QPushButton* button : {btnExtractEmailMessages, btnExit}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
    }
    for (QWidget* control : m_clientArea->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        contents |= control->geometry();
    m_clientArea->setMinimumSize(contents.right() + 1, contents.bottom() + 1);
}

void TForm1::FormCreate()
{
    m_settings.setDefaults();
    if (const auto version = corvinel::programFileVersion(m_programPath))
        setWindowTitle(kTitleBeforeVersion + fromBytes(*version));
    try {
        m_settings.load();
    } catch (const corvinel::IoError& error) {
        showIoError(error);
        return;
    }
    eEudoraSpamMailboxLocation->setText(fromBytes(m_settings.folders().EudoraSpamMailboxLocation));
    eSpamcopReportingFileLocation->setText(fromBytes(m_settings.folders().SpamcopReportingFileLocation));
}

void TForm1::eEudoraSpamMailboxLocationExit()
{
    m_settings.storeMailboxEditText(toBytes(eEudoraSpamMailboxLocation->text()));
}

void TForm1::eSpamcopReportingFileLocationExit()
{
    m_settings.storeReportEditText(toBytes(eSpamcopReportingFileLocation->text()));
}

void TForm1::btnExtractEmailMessagesClick()
{
    const std::string mailboxText = toBytes(eEudoraSpamMailboxLocation->text());
    const std::string reportText = toBytes(eSpamcopReportingFileLocation->text());
    try {
        const BusyCursor busy;
        corvinel::extractEmailMessages(m_settings.folders(),
                                       {mailboxText, reportText, [this](const std::string& caption) {
                                            setLabelCaption(lblMessageCount, fromBytes(caption));
                                        }});
    } catch (const corvinel::IoError& error) {
        showIoError(error);
    }
}

void TForm1::btnExitClick()
{
    try {
        m_settings.save();
    } catch (const corvinel::IoError& error) {
        showIoError(error);
        return;
    }
    close();
}

void TForm1::dispatchFocusChange(QWidget* old, QWidget* now)
{
    // Losing the focus to nothing (the window was deactivated) or to another
    // window (the error box, another program) is no exit from the edit box.
    if (!now || now->window() != this)
        return;
    if (old == eEudoraSpamMailboxLocation)
        eEudoraSpamMailboxLocationExit();
    else if (old == eSpamcopReportingFileLocation)
        eSpamcopReportingFileLocationExit();
}

void TForm1::showIoError(const corvinel::IoError& error)
{
    m_presentError(this, QString::fromStdString(corvinel::applicationTitle(m_programPath)),
                   QString::fromStdString(corvinel::ioErrorMessage(error.code())));
}
