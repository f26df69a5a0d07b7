#include "app/CorvinelUnit.h"
#include "app/ProgramFile.h"
#include "extract/ExtractAction.h"
#include "settings/Settings.h"
#include "textfile/IoError.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QValidator>
#include <QWindow>

#include <chrono>
#include <optional>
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

// The title's version and the count caption, in the encoding of file names.
QString fromBytes(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// Holds the bytes of a folder edit box to the length of a folder value: an
// edit that would make them longer keeps only as many of the characters it
// puts in as fit, so that what the edit box shows is what is stored and used.
// The bytes are counted as FolderText keeps them, which is not the length of
// the text in UTF-8 where the folder holds bytes that are not UTF-8.
class FolderLengthValidator : public QValidator {
public:
    FolderLengthValidator(const corvinel::FolderText& folder, QObject* parent) : QValidator(parent), m_folder(folder) {}

    State validate(QString& input, int& pos) const override
    {
        const corvinel::FolderText::Fitted fitted =
            m_folder.fit(input.toStdU32String(), corvinel::kFolderValueMaxLength);
        if (fitted.cut) {
            input = QString::fromStdU32String(fitted.text);
            pos = int(QString::fromStdU32String(fitted.text.substr(0, fitted.insertEnd)).size());
        }
        return Acceptable;
    }

private:
    const corvinel::FolderText& m_folder;
};

// Mouse, keyboard, touch and pen input, which can press a control.
bool isInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

// Drops the mouse and keyboard input to one window for as long as it lives,
// whether it is delivered to the window itself or to one of its controls.
class InputDropper : public QObject {
public:
    explicit InputDropper(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~InputDropper() override { qApp->removeEventFilter(this); }
    InputDropper(const InputDropper&) = delete;
    InputDropper& operator=(const InputDropper&) = delete;

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!isInputEvent(event->type()))
            return false;
        if (auto* widget = qobject_cast<QWidget*>(receiver))
            return widget->window() == m_window;
        if (auto* window = qobject_cast<QWindow*>(receiver))
            return window == m_window->windowHandle();
        return false;
    }

private:
    QWidget* m_window;
};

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

TForm1::TForm1(corvinel::Settings& settings, std::string programPath, ErrorPresenter presentError,
               corvinel::FileSystem& fileSystem, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                          | Qt::WindowCloseButtonHint),
      m_settings(settings),
      m_fileSystem(fileSystem),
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

    // The edit boxes start with their design text, which is plain ASCII.
    m_mailboxFolder = corvinel::FolderText(eEudoraSpamMailboxLocation->text().toStdString());
    m_reportFolder = corvinel::FolderText(eSpamcopReportingFileLocation->text().toStdString());
    for (auto [edit, folder] : {std::pair(eEudoraSpamMailboxLocation, &m_mailboxFolder),
                                std::pair(eSpamcopReportingFileLocation, &m_reportFolder)}) {
        edit->setValidator(new FolderLengthValidator(*folder, edit));
        connect(edit, &QLineEdit::textChanged, this,
                [folder = folder](const QString& text) { folder->setShown(text.toStdU32String()); });
    }

    for (QPushButton* button : {btnExtractEmailMessages, btnExit}) {
        connect(button, &QPushButton::clicked, this, [this, button] { dispatchClick(button); });
        button->installEventFilter(this);
    }
    connect(qApp, &QApplication::focusChanged, this, &TForm1::dispatchFocusChange);

    FormCreate();
}

TForm1::~TForm1()
{
    // The controls lose the focus while QWidget destroys them; this window no
    // longer takes part by then.
    disconnect(qApp, nullptr, this, nullptr);
    // Their validators read the folder texts of this window, which are gone
    // by then, while an edit box that loses the focus still asks them.
    eEudoraSpamMailboxLocation->setValidator(nullptr);
    eSpamcopReportingFileLocation->setValidator(nullptr);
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
    showFolder(eEudoraSpamMailboxLocation, m_mailboxFolder, m_settings.folders().EudoraSpamMailboxLocation);
    showFolder(eSpamcopReportingFileLocation, m_reportFolder, m_settings.folders().SpamcopReportingFileLocation);
}

void TForm1::showFolder(QLineEdit* edit, corvinel::FolderText& text, const std::string& bytes)
{
    // The bytes first, so that the text set next is the one they show and
    // changes none of them.
    text = corvinel::FolderText(bytes);
    edit->setText(QString::fromStdU32String(text.shown()));
}

void TForm1::eEudoraSpamMailboxLocationExit()
{
    m_settings.storeMailboxEditText(m_mailboxFolder.bytes());
}

void TForm1::eSpamcopReportingFileLocationExit()
{
    m_settings.storeReportEditText(m_reportFolder.bytes());
}

void TForm1::btnExtractEmailMessagesClick()
{
    try {
        const BusyCursor busy;
        corvinel::extractEmailMessages(m_settings.folders(),
                                       {m_mailboxFolder.bytes(), m_reportFolder.bytes(),
                                        [this](const std::string& caption) {
                                            setLabelCaption(lblMessageCount, fromBytes(caption));
                                        }},
                                       m_fileSystem);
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

void TForm1::dispatchFocusChange(QWidget* /*old*/, QWidget* now)
{
    // Where the focus came from does not matter: after the window was
    // inactive it comes from nothing, and the edit box that had it last is
    // still the one left.
    if (now && now->window() == this)
        focusMovedTo(now);
}

void TForm1::focusMovedTo(QWidget* control)
{
    using corvinel::FocusControl;
    std::optional<FocusControl> left;
    if (control == eEudoraSpamMailboxLocation)
        left = m_editBoxExits.focusMovedTo(FocusControl::MailboxEditBox);
    else if (control == eSpamcopReportingFileLocation)
        left = m_editBoxExits.focusMovedTo(FocusControl::ReportEditBox);
    else if (control == btnExtractEmailMessages)
        left = m_editBoxExits.focusMovedTo(FocusControl::ExtractButton);
    else if (control == btnExit)
        left = m_editBoxExits.focusMovedTo(FocusControl::ExitButton);
    if (left == FocusControl::MailboxEditBox)
        eEudoraSpamMailboxLocationExit();
    else if (left == FocusControl::ReportEditBox)
        eSpamcopReportingFileLocationExit();
}

void TForm1::dispatchClick(QPushButton* button)
{
    // A click gives the button the focus. In an inactive window Qt moves the
    // focus without telling (no focusChanged), so the move is made known here,
    // before the handler runs; a later focusChanged to the same button finds
    // nothing more to leave.
    focusMovedTo(button);
    if (button == btnExit)
        btnExitClick();
    else
        runExtraction();
}

void TForm1::runExtraction()
{
    using Clock = corvinel::RunGuard::Clock;
    const auto doubleClickInterval = std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    if (!m_runGuard.startRun(Clock::now(), doubleClickInterval))
        return;
    {
        const InputDropper dropper(this);
        btnExtractEmailMessagesClick();
        // The event loop stood still during the run; clicks and keys the
        // person made meanwhile are waiting, and would be handled now as if
        // made after the run: a second run would sweep this run's reports
        // and find the mailbox empty. They are delivered here, and dropped.
        QCoreApplication::processEvents();
    }
    m_runGuard.runEnded(Clock::now());
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // Return or Enter on a focused button presses it, as Space does. Qt's
    // push buttons do this only as a dialog's default button. A key held down
    // presses it once.
    if (event->type() == QEvent::KeyPress && (watched == btnExtractEmailMessages || watched == btnExit)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (!key->isAutoRepeat())
                static_cast<QPushButton*>(watched)->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::showIoError(const corvinel::IoError& error)
{
    m_presentError(this, QString::fromStdString(corvinel::applicationTitle(m_programPath)),
                   QString::fromStdString(corvinel::ioErrorMessage(error.code())));
}
