#include "textfile/TextReader.h"
#include "textfile/IoError.h"

namespace corvinel {

namespace {
constexpr std::size_t kReadBufferSize = 256 * 1024;
}

TextReader::TextReader(FileSystem& fileSystem)
    : m_file(fileSystem), m_buffer(new char[kReadBufferSize])
{
}

void TextReader::open(const std::string& path)
{
    m_begin = m_end = 0;
    m_file.open(path, FileSystem::OpenMode::ReadShared);
}

bool TextReader::fill()
{
    m_begin = 0;
    m_end = m_file.read(m_buffer.get(), kReadBufferSize);
    return m_end > 0;
}

bool TextReader::atEnd()
{
    if (!m_file.isOpen())
        throw IoError(io_code::kFileNotOpen);
    return m_begin == m_end && !fill();
}

std::string TextReader::readLine(std::size_t keep)
{
    std::string line;
    if (!readLineBytes(keep, [&line](std::string_view piece) { line.append(piece); }))
        skipRestOfLine();
    return line;
}

bool TextReader::readLineHead(std::size_t count, std::string& head)
{
    head.clear();
    return readLineBytes(count, [&head](std::string_view piece) { head.append(piece); });
}

void TextReader::skipRestOfLine()
{
    readLineBytes(kWholeLine, [](std::string_view) {});
}

void TextReader::copyRestOfLine(TextWriter& out)
{
    readLineBytes(kWholeLine, [&out](std::string_view piece) { out.write(piece); });
    out.endLine();
}

}  // namespace corvinel
