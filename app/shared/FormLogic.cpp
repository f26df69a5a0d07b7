#include "app/shared/FormLogic.h"
#include "extract/ExtractAction.h"
#include "extract/ExtractStopped.h"
#include "programfile/ProgramFile.h"
#include "settings/FolderValue.h"
#include "settings/Settings.h"
#include "textfile/IoError.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace corvinel {

namespace {

const char* const kTitleBeforeVersion = "Corvinel ";

// "Message count = " followed by the count in decimal.
std::string messageCountCaption(std::uint64_t MessageCount)
{
    return "Message count = " + std::to_string(MessageCount);
}

}  // namespace

FormLogic::FormLogic(FormView& view, Settings& settings, std::string programPath, FileSystem& fileSystem,
                     std::function<Clock::time_point()> now)
    : m_view(view),
      m_settings(settings),
      m_programPath(std::move(programPath)),
      m_fileSystem(fileSystem),
      m_now(std::move(now)),
      m_messageCountCaption(controlDesign(ControlId::lblMessageCount).caption),
      m_runThread(view)
{
}

FormLogic::~FormLogic() = default;

struct FormLogic::RunFolders {
    // The run's own copy of the stored folders, which it assigns; they
    // become the stored folders when it ends.
    StoredFolders folders;
    std::string mailboxText;
    std::string reportText;
    // The pause of its report folder, kept while it holds the folder.
    std::optional<FolderPauseOfRun> pause;
};

void FormLogic::FormCreate()
{
    m_settings.setDefaults();
    if (const std::optional<std::string> version = programFileVersion(m_programPath))
        m_view.setCaption(kTitleBeforeVersion + *version);
    try {
        m_settings.load();
    } catch (const IoError& error) {
        showIoError(error);
        return;
    }
    showFolder(ControlId::eEudoraSpamMailboxLocation, m_settings.folders().EudoraSpamMailboxLocation);
    showFolder(ControlId::eSpamcopReportingFileLocation, m_settings.folders().SpamcopReportingFileLocation);
}

void FormLogic::showFolder(ControlId editBox, const std::string& folder)
{
    // The view reports the change this makes as any other; it is the
    // window's own, no edit of the person's.
    m_settingEditText = true;
    try {
        m_view.setEditText(editBox, folder);
    } catch (...) {
        m_settingEditText = false;
        throw;
    }
    m_settingEditText = false;
}

void FormLogic::eEudoraSpamMailboxLocationExit()
{
    m_settings.storeMailboxEditText(m_view.editText(ControlId::eEudoraSpamMailboxLocation));
}

void FormLogic::eSpamcopReportingFileLocationExit()
{
    m_settings.storeReportEditText(m_view.editText(ControlId::eSpamcopReportingFileLocation));
}

void FormLogic::btnExtractEmailMessagesClick()
{
    // One run at a time.
    if (m_runPhase != RunPhase::Idle)
        return;
    std::optional<FolderPauseOfRun> pause;
    if (m_pauseRecords)
        pause = FolderPauseOfRun {m_pauseRecords, m_pressedAt, PressPause::pauseFor(m_view.doubleClickInterval()), m_now};
    // The run's copy goes with its work, which hands it back with its end;
    // only the run's own thread touches it until then, and the window's
    // thread reads the run's progress counters alone meanwhile.
    const auto run = std::make_shared<RunFolders>(
        RunFolders {m_settings.folders(), m_view.editText(ControlId::eEudoraSpamMailboxLocation),
                    m_view.editText(ControlId::eSpamcopReportingFileLocation), pause});
    m_runPhase = RunPhase::Running;
    m_mailboxEmptied = false;
    m_shownCount = 0;
    m_view.setBusyCursor(true);
    m_view.setControlsEnabled(false);
    FileSystem& fileSystem = m_fileSystem;
    m_runThread.start(
        [run, &fileSystem](const ExtractWatch& watch) {
            // A press that the folder's pause holds once the folder is held
            // (another copy's run ended between the press and the hold) ends
            // the run there, as a stop before anything was done.
            std::optional<PausedFolderFiles> paused;
            if (run->pause)
                paused.emplace(fileSystem, *run->pause, watch.outcome);
            try {
                extractEmailMessages(run->folders, {run->mailboxText, run->reportText, watch},
                                     paused ? *paused : fileSystem);
            } catch (const IoError&) {
                if (!paused || !paused->heldByPause())
                    throw;
                throw ExtractStopped();
            }
        },
        [this] { showProgress(); }, [this, run](const RunEnd& end) { runFinished(*run, end); });
}

void FormLogic::showProgress()
{
    if (m_runPhase != RunPhase::Running)
        return;
    // While a stopped run removes its reports, both go back down.
    const ExtractProgress& progress = m_runThread.progress();
    const std::uint64_t written = progress.reportsOnDisk.load(std::memory_order_relaxed);
    if (written != m_shownCount) {
        m_shownCount = written;
        m_view.setMessageCountCaption(messageCountCaption(written));
    }
    const std::uint64_t size = progress.mailboxSize.load(std::memory_order_relaxed);
    const std::uint64_t read = progress.mailboxBytesRead.load(std::memory_order_relaxed);
    m_view.showTaskbarProgress(TaskbarProgress::Normal,
                               size == 0 ? 0u : static_cast<unsigned>(std::min<std::uint64_t>(read, size) * 1000 / size));
}

void FormLogic::runFinished(const RunFolders& run, const RunEnd& end)
{
    const ExtractOutcome& outcome = m_runThread.outcome();
    m_runPhase = RunPhase::Ending;
    m_settings.folders() = run.folders;
    // What the edit boxes show after the run is what is stored: a change
    // made while it went on (a program or a screen reader setting the text
    // of a greyed-out edit box) is the person's, and comes after the run's
    // own folders.
    for (const ControlId editBox : std::exchange(m_editedDuringRun, {}))
        editTextChanged(editBox);
    m_mailboxEmptied = outcome.emptyingBegun || (!end.failure && !end.stopped);
    // Other copies on the report folder hold their presses from here on.
    if (m_mailboxEmptied)
        folderRunEnded(run.folders.SpamcopReportingFileLocation);
    if (outcome.countKnown)
        m_messageCountCaption = messageCountCaption(outcome.messageCount);
    // A run that ended before its count shows the count before it again,
    // in place of the reports it counted on the way.
    if (outcome.countKnown || m_shownCount != 0)
        m_view.setMessageCountCaption(m_messageCountCaption);
    m_view.setBusyCursor(false);
    m_view.setControlsEnabled(true);
    // The error box shows with the ordinary cursor, the taskbar entry in
    // the error state while it is up.
    if (end.failure) {
        m_view.showTaskbarProgress(TaskbarProgress::Error, 1000);
        showIoError(*end.failure);
    }
    m_view.showTaskbarProgress(TaskbarProgress::None, 0);
    m_runPhase = RunPhase::Idle;
    m_pressPause.runEnded(m_now(), m_mailboxEmptied);
    // Again after a box, as this window's own pause counts from there.
    if (m_mailboxEmptied && end.failure)
        folderRunEnded(run.folders.SpamcopReportingFileLocation);
    closeIfAsked();
}

bool FormLogic::closeRequested()
{
    if (m_runPhase == RunPhase::Idle && !m_errorBoxUp)
        return true;
    m_closeWhenOver = true;
    stopRun();
    return false;
}

void FormLogic::sessionEnding()
{
    if (!closeRequested())
        stopRunAndWait();
}

void FormLogic::stopRun()
{
    m_runThread.requestStop();
}

void FormLogic::closeIfAsked()
{
    if (!m_closeWhenOver || m_runPhase != RunPhase::Idle || m_errorBoxUp)
        return;
    m_closeWhenOver = false;
    m_view.closeWindow();
}

void FormLogic::stopRunAndWait()
{
    m_runThread.stopAndWait();
}

void FormLogic::btnExitClick()
{
    try {
        m_settings.save();
    } catch (const IoError& error) {
        showIoError(error);
        return;
    }
    m_view.closeWindow();
}

void FormLogic::focusMovedTo(ControlId control)
{
    if (const std::optional<ControlId> left = m_editBoxExits.focusMovedTo(control))
        editBoxExit(*left);
}

void FormLogic::editBoxExit(ControlId editBox)
{
    if (editBox == ControlId::eEudoraSpamMailboxLocation)
        eEudoraSpamMailboxLocationExit();
    else if (editBox == ControlId::eSpamcopReportingFileLocation)
        eSpamcopReportingFileLocationExit();
}

void FormLogic::editTextChanged(ControlId editBox)
{
    if (m_settingEditText)
        return;
    // Typed and pasted text is held to a folder value by the edit box
    // itself; a text another program or a screen reader sets whole may hold
    // a line break or run past the limit. The edit box then shows the folder
    // value that will be stored and used, not what was set.
    const std::string text = m_view.editText(editBox);
    if (const std::string folder = toFolderValue(text); folder != text)
        showFolder(editBox, folder);
    if (m_runPhase == RunPhase::Running)
        m_editedDuringRun.insert(editBox);
    if (m_editBoxExits.lastEditBox() != editBox)
        editBoxExit(editBox);
}

void FormLogic::buttonPressed(ControlId button, Clock::time_point wentDown)
{
    // Input that reaches a view during a run (the controls are greyed out,
    // but a toolkit may deliver some while the error box shows) presses
    // nothing.
    if (running())
        return;
    focusMovedTo(button);
    if (button == ControlId::btnExit) {
        btnExitClick();
        return;
    }
    if (button != ControlId::btnExtractEmailMessages)
        return;
    std::optional<FolderPause> pause = folderPause(m_view.editText(ControlId::eSpamcopReportingFileLocation));
    if (!m_pressPause.takePress(wentDown, m_view.doubleClickInterval(), pause ? &*pause : nullptr))
        return;
    m_pressedAt = wentDown;
    btnExtractEmailMessagesClick();
}

void FormLogic::buttonDoubleClicked(ControlId button, Clock::time_point wentDown)
{
    if (button != ControlId::btnExtractEmailMessages || running())
        return;
    std::optional<FolderPause> pause = folderPause(m_view.editText(ControlId::eSpamcopReportingFileLocation));
    m_pressPause.notePress(wentDown, pause ? &*pause : nullptr);
}

std::optional<FolderPause> FormLogic::folderPause(std::string_view reportFolder)
{
    if (!m_pauseRecords)
        return std::nullopt;
    const std::optional<PausedFolder> folder =
        pausedReportFolder(m_fileSystem, toFolderValue(reportFolder));
    if (!folder)
        return std::nullopt;
    return FolderPause(*m_pauseRecords, *folder, m_now(), PressPause::pauseFor(m_view.doubleClickInterval()));
}

void FormLogic::folderRunEnded(std::string_view reportFolder)
{
    if (std::optional<FolderPause> pause = folderPause(reportFolder))
        pause->runEnded(m_now());
}

std::string FormLogic::applicationTitle() const
{
    return corvinel::applicationTitle(m_programPath);
}

void FormLogic::showIoError(const IoError& error)
{
    // A close that comes while the box is up waits for it: closed under the
    // box, the window would take it along unread.
    const bool boxUpBefore = std::exchange(m_errorBoxUp, true);
    try {
        m_view.showErrorBox(applicationTitle(), ioErrorMessage(error.code()));
    } catch (...) {
        m_errorBoxUp = boxUpBefore;
        throw;
    }
    m_errorBoxUp = boxUpBefore;
    closeIfAsked();
}

}  // namespace corvinel
