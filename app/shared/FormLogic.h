#pragma once

#include "app/shared/Clock.h"
#include "app/shared/EditBoxExits.h"
#include "app/shared/FolderPause.h"
#include "app/shared/FormDesign.h"
#include "app/shared/PressPause.h"
#include "app/shared/RunThread.h"
#include "app/shared/TaskbarProgress.h"
#include "settings/StoredFolders.h"
#include "textfile/FileSystem.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace corvinel {

class IoError;
class Settings;

// What the handlers ask of the window they run in. Each toolkit's window
// implements it; the tests implement it without any window. Texts are bytes:
// folder values as stored, captions and messages in the encoding of file
// names. Its event loop carries the Extract action's run beside the window
// (RunThread): the run's thread only posts to it, and what the run wrote is
// read on the window's thread only once that thread has been joined.
class FormView : public WindowEventLoop {
public:

    // The window's caption.
    virtual void setCaption(const std::string& caption) = 0;
    // The folder an edit box of the design stands for, and showing one in it.
    virtual std::string editText(ControlId editBox) const = 0;
    virtual void setEditText(ControlId editBox, const std::string& folder) = 0;
    virtual void setMessageCountCaption(const std::string& caption) = 0;
    // The error box: an error icon, an OK button, `title` and `text`. Returns
    // when the person has closed it.
    virtual void showErrorBox(const std::string& title, const std::string& text) = 0;
    // Closes the window, which ends the program; the logic calls it only when
    // no run and no error box of its own is on (see closeRequested()).
    virtual void closeWindow() = 0;
    virtual void setBusyCursor(bool busy) = 0;
    // Greys out both edit boxes and both buttons, so that no input reaches
    // them, or gives them back; given back, the focus returns to the control
    // that had it when they were greyed out.
    virtual void setControlsEnabled(bool enabled) = 0;
    // The progress of the run on the program's taskbar entry, where the
    // desktop shows one: the share of the mailbox read so far, in thousandths.
    virtual void showTaskbarProgress(TaskbarProgress state, unsigned thousandths) = 0;
    // Two clicks closer than this are a double-click.
    virtual std::chrono::milliseconds doubleClickInterval() const = 0;
};

// The window's handlers, free of any toolkit. The view turns its toolkit's
// events into focusMovedTo() and buttonPressed(); the handlers make one call
// into the core (the Extract action or the settings) and show the result
// through the view. A failure shows the error box and leaves the window
// ready for the next event.
class FormLogic {
public:
    using Clock = corvinel::Clock;

    // `settings` holds the stored folders for the whole run; `programPath` is
    // the program's own file, which gives the version in the title and the
    // error box's title; the Extract action works on the files of
    // `fileSystem`; `now` tells the time for the double-click test.
    FormLogic(FormView& view, Settings& settings, std::string programPath,
              FileSystem& fileSystem = systemFileSystem(), std::function<Clock::time_point()> now = Clock::now);
    ~FormLogic();
    FormLogic(const FormLogic&) = delete;
    FormLogic& operator=(const FormLogic&) = delete;

    // Start-up, in this order: settings defaults, the title with the
    // program's file version (the design caption stays when there is none),
    // the settings file, then the edit boxes. A failure to load the settings
    // shows the error box and leaves the edit boxes as they were. The texts
    // it shows in the edit boxes are no edits (see editTextChanged()).
    void FormCreate();
    // Store the folder of their edit box as the stored folder.
    void eEudoraSpamMailboxLocationExit();
    void eSpamcopReportingFileLocationExit();
    // Starts the Extract action beside the window with the stored folders and
    // the folders of both edit boxes: the busy cursor shows, the edit boxes
    // and buttons are greyed out, and the count rises as reports are
    // written. When the run ends the controls come back, the count caption
    // shows the run's count (the one before when the run wrote none to the
    // end), and a failure shows its error box with the ordinary cursor: a
    // file's, or any other on the run's thread ("Out of memory.",
    // "Unexpected failure.", see RunEnd), which leaves what a failed run
    // leaves. Where the pause is shared (sharePauseRecords), a run whose
    // report folder's pause holds its press once the run holds the folder
    // (another copy's run ended between the press and then) ends as a
    // stopped run does, before anything is swept (PausedFolderFiles).
    void btnExtractEmailMessagesClick();
    // Stores both folders in the settings file, then closes the window; when
    // the settings cannot be saved the error box shows and the window stays.
    void btnExitClick();

    // The focus moved to `control` of this window, from wherever it was:
    // runs the exit handler of the edit box this leaves (see EditBoxExits).
    // The view reports the controls of the tab order; a move of the focus to
    // another window is not reported.
    void focusMovedTo(ControlId control);
    // The text of `editBox` changed, whatever changed it: the view reports
    // every change. One the logic made itself (showing a stored folder) is no
    // edit and does nothing; any other is the person's doing (typing, a
    // paste, an undo, a drop, or any other program acting for them). A text
    // that is no folder value (set whole with a line break, or past 255
    // bytes) is shown as its folder value first (toFolderValue), so the edit
    // box shows what is stored and used. A change that comes while the edit
    // box is not the one the next focus move leaves (a folder dropped on it
    // while the focus is elsewhere) runs its exit handler at once: the edit
    // box will not be left, and its text must be used and stored as typed
    // text is. A change during a run is stored again once the run has ended,
    // over the folders the run stores.
    void editTextChanged(ControlId editBox);
    // A button was pressed (a click, Space or Return) whose mouse button or
    // key went down at `wentDown` (see now()): the focus moves to it first,
    // then its handler runs. "Extract e-mail messages" starts a run only as
    // the PressPause allows. A press during a run does nothing. A key held
    // down must reach here as one press (see ButtonKeys), and a press is
    // timed at the earliest moment it can have been made (see ButtonInput).
    void buttonPressed(ControlId button, Clock::time_point wentDown);
    // The second click of a double-click on `button`, as a system reports
    // it that does not press the button for it (Windows' BN_DOUBLECLICKED),
    // went down at `wentDown`: it presses nothing by itself, but counts as a
    // press for the PressPause.
    void buttonDoubleClicked(ControlId button, Clock::time_point wentDown);
    // The time on the clock the PressPause reads; a view places the stamps of
    // its input events on it (see ButtonInput).
    Clock::time_point now() const { return m_now(); }
    // Whether a press made at `at` would be held back: a run is on, or the
    // pause after one covers `at`. A view keeps its beat while it is (see
    // ButtonInput).
    bool holdsPressAt(Clock::time_point at) const
    {
        return running() || m_pressPause.pauseCovers(at, m_view.doubleClickInterval());
    }
    // Whether a run is on, from the press until its error box, if any, has
    // been closed (the run phase is not Idle).
    bool running() const { return m_runPhase != RunPhase::Idle; }

    // The person or another program asks to close the window (the close box,
    // Alt+F4, the system menu, the taskbar, a signal, the window destroyed).
    // True when it may close now: no run is on and none of the logic's error
    // boxes (a run's, start-up's, Exit's) is up. Else false, and the window
    // is closed once they are over, without saving the settings: a run going
    // on is asked to stop at its next message (a run that has written its
    // last report goes to its end; while a stopped run removes its reports
    // the count goes down), and an error box stays up until the person has
    // closed it.
    bool closeRequested();
    // The desktop session ends, and the program may be ended as soon as this
    // returns: as closeRequested(), and a run going on is waited for as well
    // (its end is handled afterwards from the event loop, as ever). Without
    // a run or an error box it does nothing; the session closes the window.
    void sessionEnding();
    // The run going on, if any, is asked to stop, and its thread waited for;
    // its end is handled afterwards from the event loop, as ever. For a
    // window or a program about to go, which may not wait for the loop.
    void stopRunAndWait();

    // From now on the pause after a run that emptied the mailbox is kept in
    // `records` too, for every copy of the program that keeps it there on the
    // same report folder (FolderPause): the program gives the system's
    // records (systemPauseRecords()). Until then the pause is this window's
    // alone.
    void sharePauseRecords(PauseRecords& records) { m_pauseRecords = &records; }

    // The application title, which titles the error box and the taskbar
    // entry.
    std::string applicationTitle() const;

private:
    // Where the run stands: none; going on beside the window; or ending, its
    // thread joined and its error box up.
    enum class RunPhase { Idle, Running, Ending };
    // What one run reads and assigns on its own thread: its copy of the
    // stored folders and the edit boxes' texts.
    struct RunFolders;

    // Runs the exit handler of `editBox`.
    void editBoxExit(ControlId editBox);
    // Shows `folder` in `editBox`, which is no edit of it.
    void showFolder(ControlId editBox, const std::string& folder);
    // Shows the error box, and closes the window afterwards when a close
    // came meanwhile and nothing else holds it.
    void showIoError(const IoError& error);
    // The run going on, if any, is asked to stop at its next message.
    void stopRun();
    // Closes the window when a close came that had to wait and nothing holds
    // it any more.
    void closeIfAsked();
    // The pause of the report folder value `reportFolder` in the shared
    // records; none when they are not shared or the folder is not there.
    std::optional<FolderPause> folderPause(std::string_view reportFolder);
    // A run on the report folder value `reportFolder` that emptied the
    // mailbox has ended now, as the shared records keep it.
    void folderRunEnded(std::string_view reportFolder);
    // On the window's thread, a few times a second while a run goes on.
    void showProgress();
    // On the window's thread, once the run's own thread has been joined; the
    // run hands back its copy of the folders.
    void runFinished(const RunFolders& run, const RunEnd& end);

    FormView& m_view;
    Settings& m_settings;
    std::string m_programPath;
    FileSystem& m_fileSystem;
    std::function<Clock::time_point()> m_now;
    PressPause m_pressPause;
    RunPhase m_runPhase = RunPhase::Idle;
    // While one of the logic's error boxes is up.
    bool m_errorBoxUp = false;
    // Set when a close had to wait: the window closes once the run and the
    // error box are over.
    bool m_closeWhenOver = false;
    // While the logic shows a folder in an edit box itself.
    bool m_settingEditText = false;
    PauseRecords* m_pauseRecords = nullptr;
    // When the press that starts the next run went down.
    Clock::time_point m_pressedAt;
    // Whether the last run emptied the mailbox: it succeeded, or it failed
    // after emptying it.
    bool m_mailboxEmptied = false;
    EditBoxExits m_editBoxExits;
    // The count caption of the last run that wrote its count (the design's
    // before the first), shown again when a run ends without one.
    std::string m_messageCountCaption;
    // The count shown while the run goes on.
    std::uint64_t m_shownCount = 0;
    // The edit boxes whose text changed while the run went on.
    std::set<ControlId> m_editedDuringRun;
    // The run's thread, joined when the logic goes; the run owns what it
    // works on.
    RunThread m_runThread;
};

}  // namespace corvinel
