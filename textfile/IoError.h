#pragma once

#include <exception>
#include <string>

namespace corvinel {

// Numeric codes of failed file operations. The host layer maps every refusal
// of the operating system onto one of these (see FileSystem.h); the text-file
// layer adds the ones of its own.
namespace io_code {
inline constexpr int kFileNotFound = 2;       // a file to be read does not exist
inline constexpr int kInvalidFilename = 3;    // a folder on the path is missing, or the name is too long
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;       // refused, read-only file system, a folder opened as a file
inline constexpr int kSharingViolation = 32;  // another program holds the file
inline constexpr int kFileExists = 80;        // a name to move to is taken
inline constexpr int kReadBeyondEnd = 100;
inline constexpr int kDiskFull = 101;         // no space, quota, or a record write stored too few bytes
inline constexpr int kFileNotOpen = 103;      // a line written while no file is open
inline constexpr int kInvalidNumericInput = 106;
// A run that failed by itself rather than in a file call: no memory left for
// it (also for a thread it could not start), or any other failure of the
// program. The numbers are those of Pascal's run-time errors.
inline constexpr int kOutOfMemory = 203;
inline constexpr int kUnexpectedFailure = 217;

// Any other refusal of the host gets kHostErrorBase plus the host's own error
// number, so that "I/O error 1005" still tells which failure it was.
inline constexpr int kHostErrorBase = 1000;

// True for the codes of a name that leads to no file: the file or a folder on
// its path is missing.
inline constexpr bool leadsToNoFile(int code)
{
    return code == kFileNotFound || code == kInvalidFilename;
}
}  // namespace io_code

// A failed file operation. It ends the current action; the window turns it
// into an error box with ioErrorMessage(code()). An action that ends a run
// of its own accord throws it with the code it shows for that. A failed call
// of the host layer also keeps which file it was made on and the host's own
// error number, for tests and a debugger; the message stays the code's.
class IoError : public std::exception {
public:
    explicit IoError(int code);
    // A call on `file` (a formed file or folder name) that failed with `code`,
    // the host having said `hostError` (see FileSystem::lastHostError).
    IoError(int code, std::string file, int hostError);
    int code() const noexcept { return m_code; }
    // The file or folder of the failed call; "" when none is known.
    const std::string& file() const noexcept { return m_file; }
    // The host's own error number behind the failure (errno on POSIX systems,
    // GetLastError() on Windows); 0 when the host gave none.
    int hostError() const noexcept { return m_hostError; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    int m_code;
    std::string m_message;
    std::string m_file;
    int m_hostError = 0;
};

// The message shown for a code: the text of the table below, with a full stop
// added when its last character sorts after "." (so every message here ends
// in one): "Invalid filename.", "I/O error 32.".
std::string ioErrorMessage(int code);

}  // namespace corvinel
