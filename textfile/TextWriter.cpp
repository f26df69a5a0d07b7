/*
 * Gathers small writes in one buffer and hands them to the file in blocks; m_used counts the bytes
 * still waiting, which go out before a large write, a flush or a close.
 */
#include "textfile/TextWriter.h"
#include "textfile/IoError.h"

#include <cstring>

namespace corvinel {

namespace {
constexpr std::size_t kWriteBufferSize = 256 * 1024;
}

TextWriter::TextWriter(FileSystem& fileSystem)
    : m_file(fileSystem), m_buffer(new char[kWriteBufferSize])
{
}

void TextWriter::open(const std::string& path)
{
    // A failure while finishing the earlier file is thrown from here, and `path` is then not
    // opened.
    close();
    m_file.open(path, FileSystem::OpenMode::WriteReplace);
}

void TextWriter::write(std::string_view bytes)
{
    if (!m_file.isOpen())
        throw IoError(io_code::kFileNotOpen);
    if (m_used + bytes.size() <= kWriteBufferSize) {
        std::memcpy(m_buffer.get() + m_used, bytes.data(), bytes.size());
        m_used += bytes.size();
        return;
    }
    // The waiting bytes go first, so the file keeps the order of the calls.
    writeOutBuffer();
    // From 131,072 bytes on, a piece skips the copy; a smaller one fits the emptied buffer.
    if (bytes.size() >= kWriteBufferSize / 2) {
        m_file.write(bytes);
        return;
    }
    std::memcpy(m_buffer.get(), bytes.data(), bytes.size());
    m_used = bytes.size();
}

void TextWriter::endLine()
{
    write("\r\n");
}

void TextWriter::writeOutBuffer()
{
    if (m_used == 0)
        return;
    const std::size_t used = m_used;
    m_used = 0;  // a failed write is reported once; its bytes are not written again
    m_file.write(std::string_view(m_buffer.get(), used));
}

void TextWriter::flushToStorage()
{
    if (!m_file.isOpen())
        throw IoError(io_code::kFileNotOpen);
    writeOutBuffer();
    m_file.flush();
}

void TextWriter::close()
{
    if (!m_file.isOpen())
        return;
    try {
        writeOutBuffer();
    } catch (const IoError&) {
        try {
            m_file.close();
        } catch (const IoError&) {
            // The write's failure is the one to report.
        }
        // Rethrows the write's failure, even when the close failed too.
        throw;
    }
    m_file.close();
}

}  // namespace corvinel
