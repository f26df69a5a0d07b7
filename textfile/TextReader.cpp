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

// Where in a block of 64 bytes the LFs, the CRs and the bytes equal to a
// given one are: bit i stands for byte i.
constexpr std::size_t kBlockSize = 64;
struct BlockBits {
    std::uint64_t lineFeeds = 0;
    std::uint64_t returns = 0;
    std::uint64_t leads = 0;
};

BlockBits findInBlock(const char* block, char lead)
{
    BlockBits bits;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const __m128i leadByte = _mm_set1_epi8(lead);
    for (unsigned i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
        const auto bitsOf = [&bytes, i](__m128i value) {
            return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, value)))} << (16 * i);
        };
        bits.lineFeeds |= bitsOf(lineFeed);
        bits.returns |= bitsOf(carriageReturn);
        bits.leads |= bitsOf(leadByte);
    }
#else
    for (unsigned i = 0; i < kBlockSize; ++i) {
        bits.lineFeeds |= std::uint64_t{block[i] == '\n'} << i;
        bits.returns |= std::uint64_t{block[i] == '\r'} << i;
        bits.leads |= std::uint64_t{block[i] == lead} << i;
    }
#endif
    return bits;
}

// The index of the lowest and of the highest bit set in a word that is not 0.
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

unsigned highestSetBit(std::uint64_t word)
{
#if defined(__GNUC__)
    return 63 - static_cast<unsigned>(__builtin_clzll(word));
#else
    unsigned index = 63;
    for (; !(word >> 63); word <<= 1)
        --index;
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
    m_bytesFilled = 0;
    m_file.open(path, FileSystem::OpenMode::ReadShared);
}

bool TextReader::fill()
{
    m_begin = 0;
    m_end = m_file.read(m_buffer.get(), kReadBufferSize);
    m_bytesFilled += m_end;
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

// The fast way through lines that need nothing but their end marker looked
// at. A line that lies whole in the buffer and holds no CR but the one of its
// CR LF is already the bytes it is written as, so a run of such lines goes to
// the writer in one call. The buffer is looked at 64 bytes at a time (and one
// byte beyond, for whether LF follows a CR at the edge): a block in which no
// line begins with the prefix's first byte, no LF stands alone and no CR
// stands alone needs no look at its lines one by one. A line ending in LF
// alone gets its CR LF here; a line holding a lone CR, one whose first bytes
// run past the buffer, and the last bytes of the buffer are left to
// readLineHead(), which handles every case.
void TextReader::copyLinesUntil(TextWriter& out, std::string_view stopPrefix)
{
    const char* const buffer = m_buffer.get();
    const std::size_t end = m_end;
    const char lead = stopPrefix.front();
    std::size_t run = m_begin;           // start of the bytes not yet handed to `out`
    std::size_t line = m_begin;          // start of the line that the next block begins in
    std::size_t stop = kNowhere;         // start of the first line not taken
    std::uint64_t startsAtBlock = 1;     // whether a line starts at the block's first byte
    std::uint64_t returnBeforeBlock = 0; // whether the byte before the block is CR
    for (std::size_t block = m_begin; stop == kNowhere && block + kBlockSize < end; block += kBlockSize) {
        const BlockBits bits = findInBlock(buffer + block, lead);
        const std::uint64_t lineStarts = bits.lineFeeds << 1 | startsAtBlock;
        const std::uint64_t lineFeedAfterByte = bits.lineFeeds >> 1 | std::uint64_t{buffer[block + kBlockSize] == '\n'} << 63;
        const std::uint64_t loneReturns = bits.returns & ~lineFeedAfterByte;
        const std::uint64_t bareLineFeeds = bits.lineFeeds & ~(bits.returns << 1 | returnBeforeBlock);
        const std::uint64_t maybeStopLines = lineStarts & bits.leads;

        for (std::uint64_t events = loneReturns | bareLineFeeds | maybeStopLines; events != 0; events &= events - 1) {
            const unsigned bit = lowestSetBit(events);
            const std::uint64_t here = std::uint64_t{1} << bit;
            const std::size_t at = block + bit;
            if (loneReturns & here) {
                // Dropping the CR could even make the line a stop line.
                const std::uint64_t startsUpToHere = lineStarts & (here | (here - 1));
                stop = startsUpToHere ? block + highestSetBit(startsUpToHere) : line;
                break;
            }
            if (maybeStopLines & here) {
                // Bytes equal to the prefix hold no CR, so they are the line's
                // first bytes as read; a CR among them is caught as lone.
                const bool undecided = end - at < stopPrefix.size();
                if (undecided || std::string_view(buffer + at, stopPrefix.size()) == stopPrefix) {
                    stop = at;
                    break;
                }
                continue;
            }
            // A LF alone: the line before it is written with CR LF.
            out.write(std::string_view(buffer + run, at - run));
            out.endLine();
            run = at + 1;
        }
        if (bits.lineFeeds != 0)
            line = block + highestSetBit(bits.lineFeeds) + 1;
        startsAtBlock = bits.lineFeeds >> 63;
        returnBeforeBlock = bits.returns >> 63;
    }
    if (stop == kNowhere)
        stop = line;
    if (stop > run)
        out.write(std::string_view(buffer + run, stop - run));
    m_begin = stop;
}

}  // namespace corvinel
