#pragma once

#include "textfile/OpenFile.h"

#include <string>
#include <string_view>

namespace corvinel {

// A record file opened for writing well before its one record is written, so
// that a file that cannot be written (read-only, a folder or a device of that
// name, held by another program) is refused before the steps that lead up to
// writing it. Shared with everyone while open. A file that open() made and
// that was never written is removed again, so that an action that ends early
// leaves no file behind.
class RecordFile {
public:
    explicit RecordFile(FileSystem& fileSystem = systemFileSystem()) : m_file(fileSystem) {}
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Opens `path` for writing without changing it, creating it empty when it
    // is missing, and notes how it looks. Fails with the open codes of
    // FileSystem.h (kAccessDenied for a read-only file, a folder, pipe or
    // device; kSharingViolation where another program holds it against
    // writers, ...) and with the codes of stamp().
    void open(const std::string& path);
    bool isOpen() const { return m_file.isOpen(); }

    // How the file looked when open() opened it: its identity among others.
    const FileSystem::Stamp& stampAtOpen() const { return m_stampAtOpen; }
    // Whether anyone wrote the file since open() (its size or time changed).
    // Fails with kFileNotOpen when it is not open, and with the host's codes.
    bool changedSinceOpened();

    // Makes `record` the file's whole content, as a file whose record length
    // is its size, and closes it: the file is emptied, then written. Fails
    // with kFileNotOpen when it is not open, with truncate and write codes
    // (kDiskFull when fewer bytes than the record could be stored) and with
    // close codes; a failure leaves the file empty or holding the first bytes
    // of the record.
    void writeSingleRecord(std::string_view record);

private:
    OpenFile m_file;
    std::string m_path;
    FileSystem::Stamp m_stampAtOpen;
    bool m_madeHere = false;  // made by open() and not written since
};

}  // namespace corvinel
