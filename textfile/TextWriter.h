#pragma once

#include "textfile/OpenFile.h"

#include <memory>
#include <string>
#include <string_view>

namespace corvinel {

// A text file written line by line: every line ends in CR LF, all other bytes
// pass unchanged. Writes are gathered in a buffer of fixed size and handed to
// the host in large blocks, so a failure of the disk may show at a later write
// or at close(); it always shows before close() returns. One writer is meant
// to be reused for file after file: its buffer is taken once.
class TextWriter {
public:
    explicit TextWriter(FileSystem& fileSystem = systemFileSystem());

    // Creates `path` empty for writing (replacing any file of that name), so
    // that others may read it but not write it. Fails with the open codes of
    // FileSystem.h (kInvalidFilename for a missing folder, kAccessDenied,
    // kSharingViolation, ...).
    void open(const std::string& path);
    bool isOpen() const { return m_file.isOpen(); }

    // Appends bytes to the current line. Fails with kFileNotOpen when no file
    // is open, and with any write code (kDiskFull for a full disk).
    void write(std::string_view bytes);
    // Ends the current line with CR LF. Same failures as write().
    void endLine();
    void writeLine(std::string_view line)
    {
        write(line);
        endLine();
    }
    // Flushes this one file to stable storage (for the rare file that must be
    // durable on its own; many files are better flushed with flushStorage).
    void flushToStorage();
    // Writes out what is buffered and closes the file; the file is closed even
    // when this throws. Does nothing when no file is open.
    void close();

private:
    void writeOutBuffer();

    OpenFile m_file;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_used = 0;
};

}  // namespace corvinel
