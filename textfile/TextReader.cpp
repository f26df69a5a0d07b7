#include "textfile/TextReader.h"
#include "textfile/IoError.h"

#include <algorithm>
#include <cstring>

namespace corvinel {

namespace {

constexpr std::size_t kReadBufferSize = 256 * 1024;

}  // namespace

TextReader::TextReader(FileSystem& fileSystem)
    : m_file(fileSystem), m_buffer(new char[kReadBufferSize])
{
}

void TextReader::open(const std::string& path)
{
    m_begin = m_end = 0;
    m_bytesFilled = 0;
    m_watched.clear();
    m_watchedMatched = kNoMatch;
    m_loneCrBeforeWatchedSeen = false;
    m_file.open(path, FileSystem::OpenMode::ReadShared);
}

bool TextReader::fill()
{
    m_begin = 0;
    m_end = m_file.read(m_buffer.get(), kReadBufferSize);
    m_bytesFilled += m_end;
    if (m_watchedMatched != kNoMatch) {
        if (m_end > 0)
            matchWatched(0, m_watchedMatched);
        else
            m_watchedMatched = kNoMatch;
    }
    return m_end > 0;
}

void TextReader::watchForLoneCrBefore(std::string_view prefix)
{
    m_watched = prefix;
    m_watchedMatched = kNoMatch;
    m_loneCrBeforeWatchedSeen = false;
}

void TextReader::matchWatched(std::size_t at, std::size_t matched)
{
    const std::size_t wanted = m_watched.size() - matched;
    const std::size_t inHand = std::min(wanted, m_end - at);
    m_watchedMatched = kNoMatch;
    if (std::memcmp(m_buffer.get() + at, m_watched.data() + matched, inHand) != 0)
        return;
    if (inHand == wanted)
        m_loneCrBeforeWatchedSeen = true;
    else
        m_watchedMatched = matched + inHand;
}

bool TextReader::atEnd()
{
    if (!m_file.isOpen())
        throw IoError(io_code::kFileNotOpen);
    return m_begin == m_end && !fill();
}

std::string TextReader::readLine(std::size_t keep)
{
    m_lineBrokeAtLoneCr = false;
    std::string line;
    if (!readLineBytes(keep, [&line](std::string_view piece) { line.append(piece); }))
        skipRestOfLine();
    return line;
}

bool TextReader::readLineHead(std::size_t count, std::string& head)
{
    head.clear();
    m_lineBrokeAtLoneCr = false;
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

// The fast way through lines that need only their line end looked at.
// A line that lies whole in the buffer, with no CR but the one of its CR LF,
// is already the bytes it is written as. A run of such lines goes to the
// writer in one call. A line that ends in LF alone gets its CR LF here.
// Three kinds of line are left to readLineHead(), which handles every case:
// one that may begin with the prefix, one that holds a lone CR, and one that
// runs past the buffer.
void TextReader::copyLinesUntil(TextWriter& out, std::string_view stopPrefix)
{
    const char* const buffer = m_buffer.get();
    std::size_t run = m_begin;   // start of the bytes not yet handed to `out`
    std::size_t line = m_begin;  // start of the line looked at
    for (;;) {
        const std::size_t left = m_end - line;
        // Bytes equal to the prefix hold no CR, so they are the line's first
        // bytes as read. A CR among them is caught below as lone.
        if (left < stopPrefix.size() || std::string_view(buffer + line, stopPrefix.size()) == stopPrefix)
            break;
        const char* lineFeed = static_cast<const char*>(std::memchr(buffer + line, '\n', left));
        if (!lineFeed)
            break;
        const std::size_t at = static_cast<std::size_t>(lineFeed - buffer);
        const bool endsWithReturn = at > line && buffer[at - 1] == '\r';
        const std::size_t lineBytes = at - line - (endsWithReturn ? 1 : 0);
        // Dropping a lone CR could even make the line a stop line.
        if (std::memchr(buffer + line, '\r', lineBytes))
            break;
        if (!endsWithReturn) {
            // A LF alone: the line before it is written with CR LF.
            out.write(std::string_view(buffer + run, at - run));
            out.endLine();
            run = at + 1;
        }
        line = at + 1;
    }
    if (line > run)
        out.write(std::string_view(buffer + run, line - run));
    m_begin = line;
}

}  // namespace corvinel
