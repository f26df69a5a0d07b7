#pragma once

#include "textfile/FileSystem.h"
#include "settings/StoredFolders.h"
#include "settings/FolderValue.h"

#include <string>
#include <string_view>

namespace corvinel {

// The program's stored strings: the name of the settings file and the two
// folders, remembered between runs in a settings file of two lines (the
// mailbox folder, then the report folder, each ending CR LF) in the current
// directory of the process.
class Settings {
public:
    static constexpr std::string_view kDefaultIniFileName = "Corvinel.ini";
    static constexpr std::string_view kDefaultFolder = "C:\\Eudora\\";

    // Starts with the defaults (setDefaults()).
    explicit Settings(FileSystem& fileSystem = systemFileSystem());

    // IniFileName "Corvinel.ini", both folders "C:\Eudora\".
    void setDefaults();

    // When a file (not a folder) named IniFileName exists, reads its line 1
    // into the mailbox folder and its line 2 into the report folder, each cut
    // to 255 characters with the rest of its line skipped; a missing line
    // reads as empty, anything after line 2 is ignored. Without the file the
    // folders keep their values. Fails with the open and read codes of
    // FileSystem.h (kAccessDenied, kSharingViolation, ...); what was read
    // before a failure stays, and the file is closed in every case.
    void load();

    // Writes both folders, exactly as stored, as the two lines of IniFileName;
    // a folder assigned through folders() that is no folder value (a line
    // break, more than 255 bytes) is written as its folder value
    // (toFolderValue), so the file always holds two lines.
    // The new content is written beside the old file and takes its place only
    // when complete, so a failure leaves the old file as it was; the file
    // keeps its permissions, and a settings file that is a symbolic link
    // stays one, its target replaced. Fails with the open, write and close
    // codes of FileSystem.h (kAccessDenied when the file or the current
    // directory may not be written, kDiskFull, kSharingViolation, ...).
    void save() const;

    // What an edit box's text becomes when it loses the focus: its folder
    // value (toFolderValue).
    void storeMailboxEditText(std::string_view text);
    void storeReportEditText(std::string_view text);

    const std::string& IniFileName() const { return m_iniFileName; }
    // Read access and assignment of the two folders, as the Extract action
    // takes them.
    StoredFolders& folders() { return m_folders; }
    const StoredFolders& folders() const { return m_folders; }

private:
    FileSystem& m_fileSystem;
    std::string m_iniFileName;
    StoredFolders m_folders;
};

}  // namespace corvinel
