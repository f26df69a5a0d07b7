#include "settings/Settings.h"
#include "textfile/SaveFile.h"
#include "textfile/TextReader.h"

namespace corvinel {

Settings::Settings(FileSystem& fileSystem) : m_fileSystem(fileSystem)
{
    setDefaults();
}

void Settings::setDefaults()
{
    m_iniFileName = std::string(kDefaultIniFileName);
    m_folders.EudoraSpamMailboxLocation = std::string(kDefaultFolder);
    m_folders.SpamcopReportingFileLocation = std::string(kDefaultFolder);
}

void Settings::load()
{
    if (!m_fileSystem.fileExists(m_iniFileName))
        return;
    TextReader MailboxFile(m_fileSystem);
    MailboxFile.open(m_iniFileName);
    // Each value is stored as soon as it is read, so a failure on line 2
    // keeps line 1.
    m_folders.EudoraSpamMailboxLocation = MailboxFile.readLine(kFolderValueMaxLength);
    m_folders.SpamcopReportingFileLocation = MailboxFile.readLine(kFolderValueMaxLength);
    MailboxFile.close();
}

void Settings::save() const
{
    SaveFile ReportFile(m_fileSystem);
    ReportFile.open(m_iniFileName);
    ReportFile.writeLine(m_folders.EudoraSpamMailboxLocation);
    ReportFile.writeLine(m_folders.SpamcopReportingFileLocation);
    ReportFile.commit();
}

void Settings::storeMailboxEditText(std::string_view text)
{
    m_folders.EudoraSpamMailboxLocation = toFolderValue(text);
}

void Settings::storeReportEditText(std::string_view text)
{
    m_folders.SpamcopReportingFileLocation = toFolderValue(text);
}

}  // namespace corvinel
