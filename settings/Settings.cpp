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
    TextReader settingsFile(m_fileSystem);
    settingsFile.open(m_iniFileName);
    // Each value is stored as soon as it is read, so a failure on line 2
    // keeps line 1.
    m_folders.EudoraSpamMailboxLocation = settingsFile.readLine(kFolderValueMaxLength);
    m_folders.SpamcopReportingFileLocation = settingsFile.readLine(kFolderValueMaxLength);
    settingsFile.close();
}

void Settings::save() const
{
    SaveFile settingsFile(m_fileSystem);
    settingsFile.open(m_iniFileName);
    // Each folder is one line of the file whatever was assigned to it: a line
    // break in it would end it early and push the report folder down a line.
    settingsFile.writeLine(toFolderValue(m_folders.EudoraSpamMailboxLocation));
    settingsFile.writeLine(toFolderValue(m_folders.SpamcopReportingFileLocation));
    settingsFile.commit();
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
