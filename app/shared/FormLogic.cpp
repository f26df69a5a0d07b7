#include "app/shared/FormLogic.h"
#include "app/shared/ProgramFile.h"
#include "extract/ExtractAction.h"
#include "settings/Settings.h"
#include "textfile/IoError.h"

#include <optional>
#include <utility>

namespace corvinel {

namespace {

const char* const kTitleBeforeVersion = "Corvinel ";

// The busy cursor for as long as it lives.
class BusyCursor {
public:
    explicit BusyCursor(FormView& view) : m_view(view) { m_view.setBusyCursor(true); }
    ~BusyCursor() { m_view.setBusyCursor(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    FormView& m_view;
};

}  // namespace

FormLogic::FormLogic(FormView& view, Settings& settings, std::string programPath, FileSystem& fileSystem,
                     std::function<Clock::time_point()> now)
    : m_view(view),
      m_settings(settings),
      m_programPath(std::move(programPath)),
      m_fileSystem(fileSystem),
      m_now(std::move(now))
{
}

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
    m_view.setEditText(ControlId::eEudoraSpamMailboxLocation, m_settings.folders().EudoraSpamMailboxLocation);
    m_view.setEditText(ControlId::eSpamcopReportingFileLocation, m_settings.folders().SpamcopReportingFileLocation);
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
    std::optional<IoError> failure;
    m_mailboxEmptied = false;
    {
        const BusyCursor busy(m_view);
        const std::string mailboxText = m_view.editText(ControlId::eEudoraSpamMailboxLocation);
        const std::string reportText = m_view.editText(ControlId::eSpamcopReportingFileLocation);
        try {
            extractEmailMessages(
                m_settings.folders(),
                {mailboxText, reportText, [this](const std::string& caption) { m_view.setMessageCountCaption(caption); },
                 [this] { m_mailboxEmptied = true; }},
                m_fileSystem);
            m_mailboxEmptied = true;
        } catch (const IoError& error) {
            failure = error;
        }
    }
    // The error box shows with the ordinary cursor.
    if (failure)
        showIoError(*failure);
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
    if (m_editBoxExits.lastEditBox() != editBox)
        editBoxExit(editBox);
}

void FormLogic::buttonPressed(ControlId button, Clock::time_point wentDown)
{
    // Input that reaches a view during a run (a toolkit may deliver some while
    // the error box shows) presses nothing.
    if (m_runGuard.running())
        return;
    focusMovedTo(button);
    if (button == ControlId::btnExit) {
        btnExitClick();
        return;
    }
    if (button != ControlId::btnExtractEmailMessages
        || !m_runGuard.startRun(wentDown, m_view.doubleClickInterval()))
        return;
    m_view.beginDroppingInput();
    btnExtractEmailMessagesClick();
    // The run's input waited in the window system's queue, and would be
    // handled now as if made after the run: a second run would sweep this
    // run's reports and find the mailbox empty. It is dropped.
    m_view.endDroppingInput();
    m_runGuard.runEnded(m_now(), m_mailboxEmptied);
}

void FormLogic::buttonDoubleClicked(ControlId button, Clock::time_point wentDown)
{
    if (button == ControlId::btnExtractEmailMessages && !m_runGuard.running())
        m_runGuard.notePress(wentDown);
}

std::string FormLogic::applicationTitle() const
{
    return corvinel::applicationTitle(m_programPath);
}

void FormLogic::showIoError(const IoError& error)
{
    m_view.showErrorBox(applicationTitle(), ioErrorMessage(error.code()));
}

}  // namespace corvinel
