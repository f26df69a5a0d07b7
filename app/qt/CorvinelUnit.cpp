#include "app/qt/CorvinelUnit.h"
#include "app/qt/LauncherEntry.h"
#include "app/shared/FormDesign.h"
#include "settings/FolderValue.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleHints>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

TForm1* Form1 = nullptr;

namespace {

using corvinel::ControlId;
using corvinel::ControlKind;

const corvinel::WindowDesign& kWindow = corvinel::kWindowDesign;

// A name, caption or font family of the design (FormDesign.h), as Qt's text.
QString fromDesignText(std::string_view text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

QRect toRect(const corvinel::DesignRect& rect)
{
    return QRect(rect.left, rect.top, rect.width, rect.height);
}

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

// A control of the design, a child of `parent`, with the design's name,
// place, size and caption.
template <class Control>
Control* createControl(const corvinel::ControlDesign& design, QWidget* parent)
{
    auto* control = new Control(parent);
    control->setObjectName(fromDesignText(design.name));
    control->setGeometry(toRect(design.geometry));
    control->setText(fromDesignText(design.caption));
    return control;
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
    const QString family = fromDesignText(kWindow.fontFamily);
    QFont font(QFontDatabase::families().contains(family) ? family : QString("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(kWindow.fontPixelHeight);
    return font;
}

// For assistive technology the window is a frame named by its title; Qt
// would describe a plain widget window as a client area.
QAccessibleInterface* accessibleWindow(const QString& className, QObject* object)
{
    if (className == QLatin1String(TForm1::staticMetaObject.className()) && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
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
      m_serverClock([this](std::uint32_t serverTime, corvinel::FormLogic::Clock::time_point askedAt) {
          m_buttonInput.inputClockRead(serverTime, askedAt);
      }),
      m_beatTimer(new QTimer(this)),
      m_presentTaskbar([entry = std::make_shared<LauncherEntry>("corvinel.desktop")](
                           corvinel::TaskbarProgress state, unsigned thousandths) {
          entry->showProgress(state, thousandths);
      }),
      m_progressTimer(new QTimer(this)),
      m_logic(*this, settings, std::move(programPath), fileSystem, std::move(now))
{
    Form1 = this;
    // Once for the program; Qt asks the factory for every window after.
    static const bool accessibleWindowInstalled = (QAccessible::installFactory(accessibleWindow), true);
    Q_UNUSED(accessibleWindowInstalled);
    setObjectName(fromDesignText(kWindow.name));
    setWindowTitle(fromDesignText(kWindow.caption));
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
        setTabOrder(control(order[i]), control(order[i + 1]));
    control(order[0])->setFocus();

    move(kWindow.left, kWindow.top);
    resize(kWindow.outerWidth, kWindow.outerHeight);
    new OuterSizeKeeper(this);

    for (const corvinel::ControlDesign& design : corvinel::kControlDesigns) {
        if (design.kind == ControlKind::EditBox) {
            // An edit box starts with its design text, which is plain ASCII.
            QLineEdit* const edit = editBox(design.id);
            corvinel::FolderText& folder = m_folders[design.id];
            folder = corvinel::FolderText(edit->text().toStdString());
            edit->setValidator(new FolderLengthValidator(folder, edit));
            // Every change of the text goes to the logic, which knows the
            // ones it made itself: any other is an edit of the edit box,
            // whatever made it: typing, a paste, a drop, an undo, a screen
            // reader or another program setting the text through the
            // accessibility bus (which Qt turns into setText, without
            // textEdited). The bytes follow the text first, then the logic
            // decides whether it is stored now.
            connect(edit, &QLineEdit::textChanged, this, [this, folder = &folder, id = design.id](const QString& text) {
                folder->setShown(text.toStdU32String());
                m_logic.editTextChanged(id);
            });
        } else if (design.kind == ControlKind::Button) {
            // The button reports its press by `clicked`, at the release (or
            // at once, for click(); 100 ms after the accessible press
            // action); the press counts from when its mouse button or key
            // first went down on it, which the event filter notes. `pressed`
            // comes with those downs, again when a held pointer comes back
            // over the button, and alone for a press a program makes (the
            // accessible press action, which goes down at once): only that
            // last counts. A click gives the button the focus. In an
            // inactive window Qt moves the focus without telling (no
            // focusChanged), so the move is made known by the logic before
            // the handler runs; a later focusChanged to the same button
            // finds nothing more to leave.
            connect(button(design.id), &QPushButton::pressed, this,
                    [this, id = design.id] { m_buttonInput.buttonWentDown(id, m_logic.now()); });
            connect(button(design.id), &QPushButton::clicked, this, [this, id = design.id] {
                m_logic.buttonPressed(id, m_buttonInput.pressReported(id, 0, m_logic.now()));
                keepBeat();
            });
        }
        // Every control of the tab order shows the filter its input: where
        // a mouse button or key went down, and the event's stamp.
        if (design.tabOrder)
            control(design.id)->installEventFilter(this);
    }
    connect(qApp, &QApplication::focusChanged, this, &TForm1::dispatchFocusChange);
    connect(m_beatTimer, &QTimer::timeout, this, &TForm1::onBeat);

    m_logic.FormCreate();
}

TForm1::~TForm1()
{
    // The controls lose the focus while QWidget destroys them; this window no
    // longer takes part by then.
    disconnect(qApp, nullptr, this, nullptr);
    // Their validators read the folder texts of this window, which are gone
    // by then, while an edit box that loses the focus still asks them.
    for (const auto& [id, folder] : m_folders)
        editBox(id)->setValidator(nullptr);
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::createControls()
{
    for (const corvinel::ControlDesign& design : corvinel::kControlDesigns) {
        QWidget* control = nullptr;
        switch (design.kind) {
        case ControlKind::Label:
            control = createControl<QLabel>(design, m_clientArea);
            break;
        case ControlKind::Button:
            control = createControl<QPushButton>(design, m_clientArea);
            break;
        case ControlKind::EditBox:
            control = createControl<QLineEdit>(design, m_clientArea);
            break;
        }
        m_controls[static_cast<std::size_t>(design.id)] = control;
    }

    // A label sizes itself to its caption from its left and top, so that the
    // caption shows whole in whatever font the host gives.
    QRect contents;
    for (QLabel* label : m_clientArea->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        label->setTextFormat(Qt::PlainText);
        label->adjustSize();
    }
    for (const corvinel::ControlDesign& design : corvinel::kControlDesigns) {
        // Each edit box is named by the label above it, for screen readers.
        if (const std::optional<ControlId> name = corvinel::labelFor(design.id))
            label(*name)->setBuddy(control(design.id));
        // No button is the window's default or cancel button; a click gives
        // the button the focus, so an edit box's text is stored before the
        // click is handled.
        if (QPushButton* const pushButton = button(design.id)) {
            pushButton->setAutoDefault(false);
            pushButton->setDefault(false);
            pushButton->setFocusPolicy(Qt::StrongFocus);
        }
    }
    for (QWidget* control : m_clientArea->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        contents |= control->geometry();
    m_clientArea->setMinimumSize(contents.right() + 1, contents.bottom() + 1);
}

QWidget* TForm1::control(ControlId id) const
{
    return m_controls[static_cast<std::size_t>(id)];
}

QLabel* TForm1::label(ControlId id) const
{
    return qobject_cast<QLabel*>(control(id));
}

QPushButton* TForm1::button(ControlId id) const
{
    return qobject_cast<QPushButton*>(control(id));
}

QLineEdit* TForm1::editBox(ControlId id) const
{
    return qobject_cast<QLineEdit*>(control(id));
}

std::optional<ControlId> TForm1::controlOf(const QObject* widget) const
{
    return corvinel::controlWithHandle(m_controls, widget);
}

void TForm1::dispatchFocusChange(QWidget* /*old*/, QWidget* now)
{
    // Where the focus came from does not matter: after the window was
    // inactive it comes from nothing, and the edit box that had it last is
    // still the one left.
    if (now && now->window() == this)
        if (const std::optional<ControlId> control = controlOf(now);
            control && corvinel::controlDesign(*control).tabOrder)
            m_logic.focusMovedTo(*control);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    const std::optional<ControlId> control = controlOf(watched);
    const bool isInput = type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::MouseButtonPress
                         || type == QEvent::MouseButtonDblClick;
    if (!control || !isInput)
        return QWidget::eventFilter(watched, event);
    const bool onButton = corvinel::controlDesign(*control).kind == ControlKind::Button;
    // The input system's own stamp of the event: X's, Wayland's or the
    // platform's milliseconds, which ButtonInput places on the logic's clock
    // where the window has read the input system's.
    const quint64 stamp = static_cast<QInputEvent*>(event)->timestamp();

    // The first down of a mouse button's press (a double-click's second
    // press comes as MouseButtonDblClick); the pointer leaving the button
    // while held, and coming back, makes no new one.
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        m_buttonInput.mouseWentDown(onButton ? control : std::nullopt, stamp, m_logic.now());
        return QWidget::eventFilter(watched, event);
    }
    // Space, Return or Enter on a focused button presses it, once however
    // long the key is held (see ButtonKeys); Qt's push buttons do this for
    // Return and Enter only as a dialog's default button.
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && onButton) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool returnKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (returnKey || key->key() == Qt::Key_Space) {
            switch (m_buttonInput.keyEvent(
                returnKey ? corvinel::ButtonKeys::Key::Return : corvinel::ButtonKeys::Key::Space,
                type == QEvent::KeyPress, stamp, key->isAutoRepeat(), control, m_logic.now())) {
            case corvinel::ButtonKeys::Action::Deliver:
                break;
            case corvinel::ButtonKeys::Action::Drop:
                return true;
            case corvinel::ButtonKeys::Action::Press:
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

std::string TForm1::editText(ControlId id) const
{
    return m_folders.at(id).bytes();
}

void TForm1::setEditText(ControlId id, const std::string& folder)
{
    corvinel::FolderText& text = m_folders.at(id);
    // The bytes first, so that the text set next is the one they show and
    // changes none of them.
    text = corvinel::FolderText(folder);
    editBox(id)->setText(QString::fromStdU32String(text.shown()));
}

void TForm1::setMessageCountCaption(const std::string& caption)
{
    setLabelCaption(label(ControlId::lblMessageCount), fromBytes(caption));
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

void TForm1::setControlsEnabled(bool enabled)
{
    const std::array<ControlId, 4> controls = corvinel::tabOrder();
    if (!enabled) {
        // Taken away first, so that Qt moves it to no other control while
        // they are greyed out one by one.
        m_focusBeforeRun = focusWidget();
        if (m_focusBeforeRun)
            m_focusBeforeRun->clearFocus();
    }
    for (const ControlId id : controls)
        control(id)->setEnabled(enabled);
    if (enabled && m_focusBeforeRun)
        m_focusBeforeRun->setFocus(Qt::OtherFocusReason);
}

void TForm1::postToWindow(std::function<void()> call)
{
    // Queued to this window's thread; dropped once the window is gone.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void TForm1::startTicks(std::chrono::milliseconds interval, std::function<void()> tick)
{
    m_progressTimer->disconnect();
    connect(m_progressTimer, &QTimer::timeout, this, std::move(tick));
    m_progressTimer->start(interval);
}

void TForm1::stopTicks()
{
    m_progressTimer->stop();
}

void TForm1::keepBeat()
{
    const corvinel::FormLogic::Clock::time_point now = m_logic.now();
    m_serverClock.read(now);
    if (m_beatTimer->isActive())
        return;
    m_buttonInput.beatStarted(now);
    m_beatTimer->start(corvinel::WindowBeat::kInterval);
}

void TForm1::onBeat()
{
    const corvinel::FormLogic::Clock::time_point now = m_logic.now();
    m_buttonInput.beat(now);
    // Taken anew while the beat goes on, so that the reading is fresh at the
    // end of a run.
    m_serverClock.read(now);
    if (!m_logic.holdsPressAt(m_buttonInput.readyAt(now)))
        m_beatTimer->stop();
}

void TForm1::sessionEnding()
{
    m_logic.sessionEnding();
}

void TForm1::stopRunAndWait()
{
    m_logic.stopRunAndWait();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (m_logic.closeRequested())
        event->accept();
    else
        event->ignore();
}

void TForm1::showTaskbarProgress(corvinel::TaskbarProgress state, unsigned thousandths)
{
    if (m_presentTaskbar)
        m_presentTaskbar(state, thousandths);
}

std::chrono::milliseconds TForm1::doubleClickInterval() const
{
    return std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}
