/*
 * Turns io_code numbers into the text shown for them. Both constructors build the message once, so
 * what() only hands out a stored string.
 */
#include "textfile/IoError.h"

#include <utility>

namespace corvinel {

namespace {

std::string messageWithoutStop(int code)
{
    switch (code) {
    case io_code::kFileNotFound: return "File not found";
    case io_code::kInvalidFilename: return "Invalid filename";
    case io_code::kTooManyOpenFiles: return "Too many open files";
    case io_code::kAccessDenied: return "File access denied";
    case io_code::kReadBeyondEnd: return "Read beyond end of file";
    case io_code::kDiskFull: return "Disk full";
    case io_code::kInvalidNumericInput: return "Invalid numeric input";
    case io_code::kOutOfMemory: return "Out of memory";
    case io_code::kUnexpectedFailure: return "Unexpected failure";
    // Codes without a text of their own land here: kSharingViolation gives "I/O error 32".
    default: return "I/O error " + std::to_string(code);
    }
}

}  // namespace

IoError::IoError(int code) : m_code(code), m_message(ioErrorMessage(code)) {}

IoError::IoError(int code, std::string file, int hostError)
    : m_code(code), m_message(ioErrorMessage(code)), m_file(std::move(file)), m_hostError(hostError)
{
}

std::string ioErrorMessage(int code)
{
    std::string message = messageWithoutStop(code);
    // Letters and digits sort after '.', so "Disk full" gains a stop, while a text already ending
    // in one keeps it single. The cast keeps bytes above 127 from comparing as negative.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

}  // namespace corvinel
