#include "textfile/TextReader.h"
#include "textfile/IoError.h"

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace corvinel {

namespace {

constexpr std::size_t kReadBufferSize = 256 * 1024;
constexpr std::size_t kNowhere = std::numeric_limits<std::size_t>::max();

// Which of 64 bytes are LF and which are CR: bit i stands for byte i.
struct LineEndBits {
    std::uint64_t lineFeeds = 0;
    std::uint64_t returns = 0;
};
constexpr std::size_t kBitsBytes = 64;

LineEndBits lineEndBits(const char* bytes)
{
    LineEndBits bits;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    for (unsigned i = 0; i < 4; ++i) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
        const auto lineFeeds = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, lineFeed)));
        const auto returns = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, carriageReturn)));
        bits.lineFeeds |= std::uint64_t{lineFeeds} << (16 * i);
        bits.returns |= std::uint64_t{returns} << (16 * i);
    }
#else
    for (unsigned i = 0; i < kBitsBytes; ++i) {
        bits.lineFeeds |= std::uint64_t{bytes[i] == '\n'} << i;
        bits.returns |= std::uint64_t{bytes[i] == '\r'} << i;
    }
#endif
    return bits;
}

// The index of the lowest bit set in a word that is not 0.
unsigned lowestSetBit(std::uint64_t word)
{
#if defined(__GNUC__)
    return static_cast<unsigned>(__builtin_ctzll(word));
#else
    unsigned index = 0;
    for (; !(word & 1); word >>= 1)
        ++index;
    return index;
#endif
}

}  // namespace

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

// The fast way through the lines that need nothing but their end marker
// looked at. A line that lies whole in the buffer and holds no CR but the one
// of its CR LF is already the bytes it is written as, so a run of such lines
// goes to the writer in one call; a line ending in LF alone closes the run and
// gets its CR LF written. The buffer is looked at 64 bytes at a time, and one
// byte beyond them, so that a CR at the edge sees whether LF follows it. The
// last bytes of the buffer and every line holding a lone CR are left to
// readLineHead(), which handles all cases.
void TextReader::copyLinesUntil(TextWriter& out, bool (*isStopLine)(std::string_view line))
{
    const char* const buffer = m_buffer.get();
    std::size_t line = m_begin;           // start of the line looked at
    std::size_t run = m_begin;            // start of the bytes not yet handed to `out`
    std::size_t loneReturn = kNowhere;    // the first CR seen that no LF follows
    bool stopped = false;
    for (std::size_t block = m_begin; !stopped && block + kBitsBytes < m_end; block += kBitsBytes) {
        const LineEndBits bits = lineEndBits(buffer + block);
        const std::uint64_t beforeLineFeed =
            bits.lineFeeds >> 1 | std::uint64_t{buffer[block + kBitsBytes] == '\n'} << 63;
        const std::uint64_t loneReturns = bits.returns & ~beforeLineFeed;
        if (loneReturn == kNowhere && loneReturns != 0)
            loneReturn = block + lowestSetBit(loneReturns);

        for (std::uint64_t lineFeeds = bits.lineFeeds; lineFeeds != 0; lineFeeds &= lineFeeds - 1) {
            const std::size_t lineFeed = block + lowestSetBit(lineFeeds);
            const bool crLf = lineFeed > line && buffer[lineFeed - 1] == '\r';
            const std::size_t length = lineFeed - line - (crLf ? 1 : 0);
            if (loneReturn < lineFeed || isStopLine(std::string_view(buffer + line, length))) {
                stopped = true;
                break;
            }
            line = lineFeed + 1;
            if (!crLf) {
                out.write(std::string_view(buffer + run, lineFeed - run));
                out.endLine();
                run = line;
            }
        }
    }
    if (line > run)
        out.write(std::string_view(buffer + run, line - run));
    m_begin = line;
}

}  // namespace corvinel
