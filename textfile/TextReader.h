#pragma once

#include "textfile/OpenFile.h"
#include "textfile/TextWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace corvinel {

// A text file read line by line. A line ends at LF or CR LF and the end marker
// is not part of it; every CR is dropped from the line (a CR before LF belongs
// to the end marker, a lone CR is dropped by rule), all other bytes pass
// unchanged, Ctrl-Z included. Reading when the input has ended gives an empty
// line. The file is read in large blocks and a line is handed on in pieces, so
// memory stays the same whatever the length of a line.
class TextReader {
public:
    static constexpr std::size_t kWholeLine = std::numeric_limits<std::size_t>::max();

    explicit TextReader(FileSystem& fileSystem = systemFileSystem());

    // Opens an existing file for reading; others may read it too but not write
    // it. Fails with kFileNotFound, kInvalidFilename (no such folder),
    // kTooManyOpenFiles, kAccessDenied, kSharingViolation, ...
    void open(const std::string& path);
    bool isOpen() const { return m_file.isOpen(); }
    // How many bytes of the file have been taken from it as lines so far.
    std::uint64_t bytesRead() const { return m_bytesFilled - (m_end - m_begin); }
    // Identity, size and time of the open file.
    FileSystem::Stamp stamp() { return m_file.stamp(); }

    // The end-of-input test: true when no byte is left. May read; fails with
    // kFileNotOpen when no file is open and with any read code.
    bool atEnd();

    // Reads the next line and returns its first `keep` bytes; the rest of the
    // line is skipped.
    std::string readLine(std::size_t keep = kWholeLine);

    // Reads up to `count` bytes of the current line into `head` (replacing its
    // content). Returns true when the line ended within them: its end marker
    // has been read, or the input has ended. Otherwise the rest of the line is
    // still to be read, with skipRestOfLine() or copyRestOfLine().
    bool readLineHead(std::size_t count, std::string& head);
    void skipRestOfLine();
    // Writes the rest of the current line to `out` and ends it there with CR LF.
    void copyRestOfLine(TextWriter& out);

    // Copies whole lines to `out`, each ending in CR LF, and stops before the
    // first line that begins with `stopPrefix` (not empty, without CR or LF);
    // that line is left unread. It may stop earlier, before any line it does
    // not take in one piece (one that runs past the bytes in hand or holds a
    // lone CR) and near the end of the bytes in hand: the caller goes on with
    // readLineHead() and calls this again. Same failures as TextWriter::write().
    void copyLinesUntil(TextWriter& out, std::string_view stopPrefix);

    // Whether the line begun by the last readLineHead() or readLine() held,
    // in what has been read of it, a CR followed by a byte other than CR or
    // LF: a line end of the classic Mac OS kind, which the rules above do not
    // honour (the CR is dropped and the line goes on).
    bool lineBrokeAtLoneCr() const { return m_lineBrokeAtLoneCr; }

    // Watches every byte read from now on for a CR followed by `prefix` (not
    // empty, without CR or LF), anywhere in a line: a line end of the classic
    // Mac OS kind before a line that begins with `prefix`, which the rules
    // above would merge into the line before it. The watch holds until the
    // next open().
    void watchForLoneCrBefore(std::string_view prefix);
    // Whether such a CR has been read since the watch began.
    bool loneCrBeforeWatchedSeen() const { return m_loneCrBeforeWatchedSeen; }

    // Closes the file; does nothing when none is open.
    void close() { m_file.close(); }

private:
    // Hands at most `limit` further bytes of the current line to `sink`, in
    // pieces. Returns true when the line's end was reached.
    template <class Sink>
    bool readLineBytes(std::size_t limit, Sink&& sink);
    // Refills the empty buffer; false at the end of the input.
    bool fill();
    // Compares the bytes from buffer position `at` with the watched prefix
    // from its byte `matched` on, as far as the buffer holds them; a match
    // that runs past the buffer's end goes on in the next block.
    void matchWatched(std::size_t at, std::size_t matched);

    OpenFile m_file;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    // The bytes read into the buffer since the file was opened.
    std::uint64_t m_bytesFilled = 0;
    bool m_lineBrokeAtLoneCr = false;
    std::string m_watched;
    static constexpr std::size_t kNoMatch = std::numeric_limits<std::size_t>::max();
    // Bytes of the watched prefix matched after a CR at the end of the last
    // block; kNoMatch when no match is under way.
    std::size_t m_watchedMatched = kNoMatch;
    bool m_loneCrBeforeWatchedSeen = false;
};

template <class Sink>
bool TextReader::readLineBytes(std::size_t limit, Sink&& sink)
{
    // A CR dropped as the buffer's last byte: what follows it comes with the
    // next block.
    bool returnBeforeBlock = false;
    for (;;) {
        if (m_begin == m_end && !fill())
            return true;
        const char* start = m_buffer.get() + m_begin;
        const std::size_t available = m_end - m_begin;
        if (returnBeforeBlock && start[0] != '\r' && start[0] != '\n')
            m_lineBrokeAtLoneCr = true;
        returnBeforeBlock = false;
        const char* lineFeed = static_cast<const char*>(std::memchr(start, '\n', available));
        const std::size_t lineBytes = lineFeed ? static_cast<std::size_t>(lineFeed - start) : available;

        // Hand on the runs between CRs, dropping each CR.
        std::size_t position = 0;
        while (position < lineBytes) {
            if (limit == 0) {
                m_begin += position;
                return false;
            }
            const char* from = start + position;
            const std::size_t span = lineBytes - position;
            const char* cr = static_cast<const char*>(std::memchr(from, '\r', span));
            std::size_t run = cr ? static_cast<std::size_t>(cr - from) : span;
            if (run > limit)
                run = limit;
            if (run > 0)
                sink(std::string_view(from, run));
            limit -= run;
            position += run;
            if (position < lineBytes && start[position] == '\r') {
                if (!m_watched.empty())
                    matchWatched(m_begin + position + 1, 0);
                ++position;
                if (position < lineBytes)
                    m_lineBrokeAtLoneCr |= start[position] != '\r';
                else
                    returnBeforeBlock = lineFeed == nullptr;
            }
        }
        m_begin += lineBytes;
        if (lineFeed) {
            ++m_begin;
            return true;
        }
    }
}

}  // namespace corvinel
