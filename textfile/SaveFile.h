#pragma once

#include "textfile/OpenFile.h"
#include "textfile/TextWriter.h"

#include <string>
#include <string_view>

namespace corvinel {

// A text file saved whole or not at all: the new content is written beside
// the old file and put in its place by commit() only when it is complete and
// on stable storage. Until then, and after any failure, the old file stays as
// it was; a save that is not committed removes what it wrote. When the name
// is a symbolic link, the link stays and the file it leads to is replaced;
// the new file keeps the old one's permissions.
class SaveFile {
public:
    explicit SaveFile(FileSystem& fileSystem = systemFileSystem());
    ~SaveFile();
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

    // Begins the save of `path`. An existing file must be ours to write, as if
    // it were rewritten in place: a read-only file fails with kAccessDenied
    // and one that another program holds with kSharingViolation before
    // anything is written. The new content goes to the final name of `path`
    // followed by ".new", which replaces whatever has that name. Fails with
    // the open codes of FileSystem.h (kInvalidFilename, kAccessDenied,
    // kSharingViolation, ...).
    void open(const std::string& path);

    // Writes one line of the new content, ending it in CR LF. Fails with the
    // write codes (kDiskFull, ...).
    void writeLine(std::string_view line) { m_newFile.writeLine(line); }

    // Flushes the new content to stable storage and puts it in the old file's
    // place in one step. Fails with the write, flush, close and rename codes;
    // the old file is then as it was.
    void commit();

private:
    void discard();

    FileSystem& m_fileSystem;
    OpenFile m_oldFile;
    TextWriter m_newFile;
    std::string m_finalName;
    std::string m_newName;
};

}  // namespace corvinel
