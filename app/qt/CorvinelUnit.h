#pragma once

#include "app/qt/ServerClock.h"
#include "app/shared/ButtonInput.h"
#include "app/shared/FolderText.h"
#include "app/shared/FormDesign.h"
#include "app/shared/FormLogic.h"
#include "textfile/FileSystem.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QCloseEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;

namespace corvinel {
class Settings;
}  // namespace corvinel

// The program's one window on Linux: two edit boxes for the mailbox and
// report folders, the buttons "Extract e-mail messages" and "Exit", and
// labels, built from the shared design (FormDesign.h). The window turns Qt's
// events into calls of the shared handler logic (FormLogic.h) and shows what
// it asks for.
class TForm1 : public QWidget, private corvinel::FormView {
    Q_OBJECT

public:
    // Shows the error box: an error icon, an OK button, `title` and `text`,
    // and returns when it is closed.
    using ErrorPresenter = std::function<void(QWidget* window, const QString& title, const QString& text)>;
    // Shows the progress of a run on the program's taskbar entry.
    using TaskbarPresenter = std::function<void(corvinel::TaskbarProgress state, unsigned thousandths)>;

    // Builds the window and its controls and runs FormCreate. `settings` holds
    // the stored folders for the whole run; `programPath` is the program's own
    // file, which gives the version in the title and the error box's title;
    // `presentError` shows the error box (by default a modal QMessageBox);
    // the Extract action works on the files of `fileSystem`; `now` tells the
    // time for the double-click test (by default the steady clock).
    TForm1(corvinel::Settings& settings, std::string programPath, ErrorPresenter presentError = {},
           corvinel::FileSystem& fileSystem = corvinel::systemFileSystem(), QWidget* parent = nullptr,
           std::function<corvinel::FormLogic::Clock::time_point()> now = corvinel::FormLogic::Clock::now);
    // A run going on is asked to stop and waited for (by the shared logic,
    // the last member) before the controls go.
    ~TForm1() override;

    // Whether a run is on (see FormLogic::running).
    bool running() const { return m_logic.running(); }
    // The desktop session ends (see FormLogic::sessionEnding): a run going on
    // is stopped and waited for, and the window closes once it is over.
    void sessionEnding();
    // Asks a run going on to stop and waits until its thread has returned;
    // for a program about to end by exit(), which may not wait for the event
    // loop. Its end is handled as ever.
    void stopRunAndWait();
    // The taskbar entry's progress goes to `presentTaskbar` in place of the
    // desktop's launcher entry.
    void setTaskbarPresenter(TaskbarPresenter presentTaskbar) { m_presentTaskbar = std::move(presentTaskbar); }
    // The pause after a run that emptied the mailbox is kept in `records` for
    // every copy of the program on the same report folder (see
    // FormLogic::sharePauseRecords).
    void sharePauseRecords(corvinel::PauseRecords& records) { m_logic.sharePauseRecords(records); }

    // The control `id` of the design, its object name the design's name for
    // it; its place, size and caption stand in the design. label(),
    // button() and editBox() give it as the widget its kind is made of, or
    // null when it is of another kind. An edit box stands for the bytes its
    // text shows (see FolderText).
    QWidget* control(corvinel::ControlId id) const;
    QLabel* label(corvinel::ControlId id) const;
    QPushButton* button(corvinel::ControlId id) const;
    QLineEdit* editBox(corvinel::ControlId id) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The close box, Alt+F4, the window menu's Close, or close(): during a
    // run or while an error box is up the window closes once they are over
    // (see FormLogic::closeRequested).
    void closeEvent(QCloseEvent* event) override;

private:
    // Turns a move of the application's focus into focusMovedTo when the
    // focus arrives in this window; a move to another window, or to nothing,
    // is no exit from an edit box.
    void dispatchFocusChange(QWidget* old, QWidget* now);
    // The control of the design that `widget` is, if any.
    std::optional<corvinel::ControlId> controlOf(const QObject* widget) const;
    void createControls();
    // Keeps the window's beat going from now on, while presses can be held
    // back (see ButtonInput), and asks for the input system's time.
    void keepBeat();
    void onBeat();

    // FormView
    void setCaption(const std::string& caption) override;
    std::string editText(corvinel::ControlId id) const override;
    void setEditText(corvinel::ControlId id, const std::string& folder) override;
    void setMessageCountCaption(const std::string& caption) override;
    void showErrorBox(const std::string& title, const std::string& text) override;
    void closeWindow() override;
    void setBusyCursor(bool busy) override;
    void setControlsEnabled(bool enabled) override;
    void postToWindow(std::function<void()> call) override;
    void startTicks(std::chrono::milliseconds interval, std::function<void()> tick) override;
    void stopTicks() override;
    void showTaskbarProgress(corvinel::TaskbarProgress state, unsigned thousandths) override;
    std::chrono::milliseconds doubleClickInterval() const override;

    // Every control of the design, in the order of the design's ids.
    std::array<QWidget*, corvinel::kControlDesigns.size()> m_controls {};
    // The folder each edit box shows, with its bytes.
    std::map<corvinel::ControlId, corvinel::FolderText> m_folders;
    ErrorPresenter m_presentError;
    // What the keys that press a focused button do, when the press a button
    // reports went down, and the earliest moment each input can have been
    // made.
    corvinel::ButtonInput m_buttonInput;
    // The X server's time, read while the beat goes on; on other platforms
    // input is timed by the beat alone.
    ServerClock m_serverClock;
    // The window's beat.
    QTimer* m_beatTimer;
    TaskbarPresenter m_presentTaskbar;
    // The timer that shows a run's progress.
    QTimer* m_progressTimer;
    // The control that had the focus when the controls were greyed out.
    QPointer<QWidget> m_focusBeforeRun;
    QScrollArea* m_scrollArea;
    QWidget* m_clientArea;
    corvinel::FormLogic m_logic;
};

// The program's one window while it exists.
extern TForm1* Form1;
