#include "app/qt/CorvinelUnit.h"
#include "app/shared/FormDesign.h"
#include "textfile/FolderValue.h"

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

using corvinel::ControlId;
using corvinel::EditBoxId;
using corvinel::FocusControl;

const corvinel::WindowDesign& kWindow = corvinel::kWindowDesign;

using LabelMember = QLabel* TForm1::*;
using ButtonMember = QPushButton* TForm1::*;
using EditMember = QLineEdit* TForm1::*;

// The member of TForm1 that refers to a control of the design.
std::variant<LabelMember, ButtonMember, EditMember> memberOf(ControlId id)
{
    switch (id) {
    case ControlId::lblNoWarranty1: return &TForm1::lblNoWarranty1;
    case ControlId::lblNoWarranty2: return &TForm1::lblNoWarranty2;
    case ControlId::lblEudoraSpamMailboxLocation: return &TForm1::lblEudoraSpamMailboxLocation;
    case ControlId::lblSpamcopReportingFileLocation: return &TForm1::lblSpamcopReportingFileLocation;
    case ControlId::lblAuthor: return &TForm1::lblAuthor;
    case ControlId::lblMessageCount: return &TForm1::lblMessageCount;
    case ControlId::btnExtractEmailMessages: return &TForm1::btnExtractEmailMessages;
    case ControlId::btnExit: return &TForm1::btnExit;
    case ControlId::eEudoraSpamMailboxLocation: return &TForm1::eEudoraSpamMailboxLocation;
    case ControlId::eSpamcopReportingFileLocation: return &TForm1::eSpamcopReportingFileLocation;
    }
    return &TForm1::lblNoWarranty1;
}

QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

QRect toRect(const corvinel::DesignRect& rect)
{
    return QRect(rect.left, rect.top, rect.width, rect.height);
}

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

// Holds the bytes of a folder edit box to the length of a folder value, and
// its text to one line: an edit keeps of the characters it puts in only those
// before a line break, and only as many of them as fit, so that what the edit
// box shows is what is stored and used.
// The bytes are counted as FolderText keeps them, which is not the length of
// the text in UTF-8 where the folder holds bytes that are not UTF-8.
class FolderLengthValidator : public QValidator {
public:
    FolderLengthValidator(const corvinel::FolderText& folder, QObject* parent) : QValidator(parent), m_folder(folder) {}

    State validate(QString& input, int& pos) const override
    {
        const corvinel::FolderText::Fitted fitted =
            m_folder.fit(input.toStdU32String(), corvinel::kFolderValueMaxLength,
                         std::size_t(QStringView(input).first(pos).toUcs4().size()));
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
    QFont font(QFontDatabase::families().contains(fromView(kWindow.fontFamily)) ? fromView(kWindow.fontFamily)
                                                                            : QString("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(kWindow.fontPixelHeight);
    return font;
}

void showQtErrorBox(QWidget* window, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, window);
    box.exec();
}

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
                m_window->resize(QSize(kWindow.outerWidth, kWindow.outerHeight) - frame);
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
               corvinel::FileSystem& fileSystem, QWidget* parent,
               std::function<corvinel::FormLogic::Clock::time_point()> now)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                          | Qt::WindowCloseButtonHint),
      m_presentError(presentError ? std::move(presentError) : ErrorPresenter(showQtErrorBox)),
      m_logic(*this, settings, std::move(programPath), fileSystem, std::move(now))
{
    Form1 = this;
    setObjectName(fromView(kWindow.name));
    setWindowTitle(fromView(kWindow.caption));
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

    const auto order = corvinel::tabOrder();
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        setTabOrder(m_clientArea->findChild<QWidget*>(fromView(corvinel::controlDesign(order[i]).name)),
                    m_clientArea->findChild<QWidget*>(fromView(corvinel::controlDesign(order[i + 1]).name)));
    m_clientArea->findChild<QWidget*>(fromView(corvinel::controlDesign(order[0]).name))->setFocus();

    move(kWindow.left, kWindow.top);
    resize(kWindow.outerWidth, kWindow.outerHeight);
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
        // A click gives the button the focus. In an inactive window Qt moves
        // the focus without telling (no focusChanged), so the move is made
        // known by the logic before the handler runs; a later focusChanged to
        // the same button finds nothing more to leave.
        connect(button, &QPushButton::clicked, this, [this, button] { m_logic.buttonPressed(*focusControl(button)); });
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
    for (const corvinel::ControlDesign& design : corvinel::kControlDesigns) {
        std::visit(
            [&](auto member) {
                using Control = typename ControlOf<decltype(member)>::type;
                auto* control = new Control(m_clientArea);
                control->setObjectName(fromView(design.name));
                control->setGeometry(toRect(design.geometry));
                control->setText(fromView(design.caption));
                this->*member = control;
            },
            memberOf(design.id));
    }

    // A label sizes itself to its caption from its left and top, so that the
    // caption shows whole in whatever font the host gives.
    QRect contents;
    for (QLabel* label : m_clientArea->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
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

std::optional<FocusControl> TForm1::focusControl(QWidget* widget) const
{
    if (widget == eEudoraSpamMailboxLocation)
        return FocusControl::MailboxEditBox;
    if (widget == eSpamcopReportingFileLocation)
        return FocusControl::ReportEditBox;
    if (widget == btnExtractEmailMessages)
        return FocusControl::ExtractButton;
    if (widget == btnExit)
        return FocusControl::ExitButton;
    return std::nullopt;
}

void TForm1::dispatchFocusChange(QWidget* /*old*/, QWidget* now)
{
    // Where the focus came from does not matter: after the window was
    // inactive it comes from nothing, and the edit box that had it last is
    // still the one left.
    if (now && now->window() == this)
        if (const std::optional<FocusControl> control = focusControl(now))
            m_logic.focusMovedTo(*control);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // Space, Return or Enter on a focused button presses it; Qt's push buttons
    // do this for Return and Enter only as a dialog's default button. A key
    // held down presses it once, however its repeats come (see HeldKeys):
    // the repeats and their releases do not reach the button.
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease)
        && (watched == btnExtractEmailMessages || watched == btnExit)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool returnKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (returnKey || key->key() == Qt::Key_Space) {
            const bool taken = type == QEvent::KeyPress
                                   ? m_heldKeys.keyDown(key->key(), key->timestamp(), key->isAutoRepeat())
                                   : m_heldKeys.keyUp(key->key(), key->timestamp(), key->isAutoRepeat());
            if (!taken)
                return true;
            if (returnKey) {
                if (type == QEvent::KeyPress)
                    static_cast<QPushButton*>(watched)->click();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::setCaption(const std::string& caption)
{
    setWindowTitle(fromBytes(caption));
}

std::string TForm1::editText(EditBoxId editBox) const
{
    return (editBox == EditBoxId::Mailbox ? m_mailboxFolder : m_reportFolder).bytes();
}

void TForm1::setEditText(EditBoxId editBox, const std::string& folder)
{
    corvinel::FolderText& text = editBox == EditBoxId::Mailbox ? m_mailboxFolder : m_reportFolder;
    QLineEdit* edit = editBox == EditBoxId::Mailbox ? eEudoraSpamMailboxLocation : eSpamcopReportingFileLocation;
    // The bytes first, so that the text set next is the one they show and
    // changes none of them.
    text = corvinel::FolderText(folder);
    edit->setText(QString::fromStdU32String(text.shown()));
}

void TForm1::setMessageCountCaption(const std::string& caption)
{
    setLabelCaption(lblMessageCount, fromBytes(caption));
}

void TForm1::showErrorBox(const std::string& title, const std::string& text)
{
    m_presentError(this, fromBytes(title), fromBytes(text));
}

void TForm1::closeWindow()
{
    close();
}

void TForm1::setBusyCursor(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TForm1::beginDroppingInput()
{
    m_inputDropper = std::make_unique<InputDropper>(this);
}

void TForm1::endDroppingInput()
{
    // The event loop stood still during the run; the clicks and keys made
    // meanwhile are delivered here, and dropped.
    QCoreApplication::processEvents();
    m_inputDropper.reset();
}

std::chrono::milliseconds TForm1::doubleClickInterval() const
{
    return std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}
