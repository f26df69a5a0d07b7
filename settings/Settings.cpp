#include "settings/Settings.h"
#include "textfile/IoError.h"
#include "textfile/OpenFile.h"
#include "textfile/TextReader.h"
#include "textfile/TextWriter.h"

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
    // A settings file that exists must be ours to write, as if it were
    // rewritten in place: this refuses a read-only file (5) or one another
    // program holds (32) before anything is written.
    OpenFile oldFile(m_fileSystem);
    if (m_fileSystem.fileExists(m_iniFileName))
        oldFile.open(m_iniFileName, FileSystem::OpenMode::WriteKeep);

    // The new content goes beside the old file and replaces it only when it
    // is complete and on disk, so a full disk cannot leave an empty file.
    const std::string newFileName = m_iniFileName + ".new";
    try {
        TextWriter ReportFile(m_fileSystem);
        ReportFile.open(newFileName);
        ReportFile.writeLine(m_folders.EudoraSpamMailboxLocation);
        ReportFile.writeLine(m_folders.SpamcopReportingFileLocation);
        ReportFile.flushToStorage();
        ReportFile.close();
        throwIfFailed(m_fileSystem.replaceFile(newFileName, m_iniFileName));
    } catch (const IoError&) {
        m_fileSystem.removeFile(newFileName);
        throw;
    }
    oldFile.close();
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
