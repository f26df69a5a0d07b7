// Writes a synthetic spam mailbox for the benchmarks: messages that begin
// with "From ???@??? Mon Dec 14 10:00:00 2026", a block of header lines, an
// empty line and body lines, every line 60 to 80 bytes long with its end
// marker. The same parameters and seed always give the same bytes.
//
//   mailbox_generator --messages N --message-size BYTES [--line-ends crlf|lf|mixed]
//                     [--seed S] OUTPUT
//   mailbox_generator --single-line BYTES OUTPUT
//
// The second form writes one message whose only line after the separator is
// BYTES long, for the memory bound on a line far longer than any buffer.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kSeparator = "From ???@??? Mon Dec 14 10:00:00 2026";

// splitmix64: small, fast, and the same on every platform, unlike the
// distributions of <random>.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number from lo to hi, both included.
    std::uint64_t between(std::uint64_t lo, std::uint64_t hi) { return lo + next() % (hi - lo + 1); }

private:
    std::uint64_t m_state;
};

const char* const kWords[] = {
    "free",    "offer",   "limited", "time",    "click",  "here",     "now",      "winner",  "claim",
    "your",    "prize",   "account", "verify",  "urgent", "money",    "transfer", "bank",    "secure",
    "the",     "and",     "of",      "to",      "a",      "in",       "for",      "is",      "on",
    "that",    "by",      "this",    "with",    "you",    "it",       "not",      "or",      "be",
    "are",     "from",    "at",      "as",      "all",    "have",     "new",      "more",    "an",
    "was",     "we",      "will",    "home",    "can",    "us",       "about",    "if",      "page",
    "my",      "has",     "search",  "cheap",   "pills",  "discount", "unsubscribe", "guaranteed",
    "investment", "opportunity", "dear", "friend", "million", "dollars", "lottery", "delivery",
};
constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];

const char* const kHeaderNames[] = {
    "Return-Path: ", "Received: from ", "Received: by ", "Date: Mon, 14 Dec 2026 10:00:00 ",
    "From: ",        "To: ",            "Subject: ",     "Message-ID: <",
    "MIME-Version: 1.0 ", "Content-Type: text/plain; charset=",  "X-Mailer: ", "X-Spam-Status: Yes, ",
};
constexpr std::size_t kHeaderCount = sizeof kHeaderNames / sizeof kHeaderNames[0];

// Body lines that look like separators to a careless reader but are not.
const char* const kNearMisses[] = {
    "From the desk of the director of international transfers ",
    ">From ???@??? Mon Dec 14 10:00:00 2026 quoted in the body ",
    "from ???@??? written in lower case, as some clients do ",
};
constexpr std::size_t kNearMissCount = sizeof kNearMisses / sizeof kNearMisses[0];

enum class LineEnds { CrLf, Lf, Mixed };

class Writer {
public:
    Writer(std::FILE* out, LineEnds ends, Random& random) : m_out(out), m_ends(ends), m_random(random) {}

    // One line of `start` followed by words, `length` bytes long with its end
    // marker.
    void fillLine(std::string_view start, std::size_t length)
    {
        std::string& line = m_line;
        line.assign(start);
        const std::size_t content = length - 2;  // room for CR LF at the most
        while (line.size() < content) {
            line += kWords[m_random.next() % kWordCount];
            line += ' ';
        }
        line.resize(content);
        endLine(line);
    }

    void endLine(std::string& line)
    {
        const bool crLf = m_ends == LineEnds::CrLf || (m_ends == LineEnds::Mixed && (m_random.next() & 1));
        line += crLf ? "\r\n" : "\n";
        put(line);
    }

    void put(std::string_view bytes)
    {
        if (std::fwrite(bytes.data(), 1, bytes.size(), m_out) != bytes.size()) {
            std::perror("mailbox_generator: write");
            std::exit(1);
        }
        m_written += bytes.size();
    }

    std::uint64_t written() const { return m_written; }

private:
    std::FILE* m_out;
    LineEnds m_ends;
    Random& m_random;
    std::string m_line;
    std::uint64_t m_written = 0;
};

void writeMessages(std::FILE* out, std::uint64_t messages, std::uint64_t messageSize, LineEnds ends,
                   std::uint64_t seed)
{
    Random random(seed);
    Writer writer(out, ends, random);
    std::string line;
    for (std::uint64_t n = 0; n < messages; ++n) {
        // Sizes spread from three quarters to five quarters of the mean.
        const std::uint64_t target = random.between(messageSize * 3 / 4, messageSize * 5 / 4);
        const std::uint64_t start = writer.written();
        line.assign(kSeparator);
        writer.endLine(line);
        for (std::size_t h = 0; h < kHeaderCount; ++h)
            writer.fillLine(kHeaderNames[h], random.between(60, 80));
        line.clear();
        writer.endLine(line);
        while (writer.written() - start < target) {
            const bool nearMiss = random.next() % 200 == 0;
            writer.fillLine(nearMiss ? kNearMisses[random.next() % kNearMissCount] : "", random.between(60, 80));
        }
    }
}

void writeSingleLine(std::FILE* out, std::uint64_t lineBytes)
{
    Random random(1);
    Writer writer(out, LineEnds::CrLf, random);
    std::string line(kSeparator);
    writer.endLine(line);
    std::string chunk;
    while (chunk.size() < (1u << 20)) {
        chunk += kWords[random.next() % kWordCount];
        chunk += ' ';
    }
    chunk.resize(1u << 20);
    for (std::uint64_t left = lineBytes; left > 0;) {
        const std::size_t piece = left < chunk.size() ? static_cast<std::size_t>(left) : chunk.size();
        writer.put(std::string_view(chunk.data(), piece));
        left -= piece;
    }
    writer.put("\r\n");
}

[[noreturn]] void usage()
{
    std::fputs("usage: mailbox_generator --messages N --message-size BYTES [--line-ends crlf|lf|mixed]"
               " [--seed S] OUTPUT\n"
               "       mailbox_generator --single-line BYTES OUTPUT\n",
               stderr);
    std::exit(2);
}

std::uint64_t number(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0')
        usage();
    return value;
}

}  // namespace

int main(int argc, char** argv)
{
    std::uint64_t messages = 0;
    std::uint64_t messageSize = 0;
    std::uint64_t singleLine = 0;
    std::uint64_t seed = 1;
    LineEnds ends = LineEnds::CrLf;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--messages" && hasValue)
            messages = number(argv[++i]);
        else if (arg == "--message-size" && hasValue)
            messageSize = number(argv[++i]);
        else if (arg == "--single-line" && hasValue)
            singleLine = number(argv[++i]);
        else if (arg == "--seed" && hasValue)
            seed = number(argv[++i]);
        else if (arg == "--line-ends" && hasValue) {
            const std::string_view value = argv[++i];
            if (value == "crlf")
                ends = LineEnds::CrLf;
            else if (value == "lf")
                ends = LineEnds::Lf;
            else if (value == "mixed")
                ends = LineEnds::Mixed;
            else
                usage();
        } else if (!output && !arg.empty() && arg[0] != '-')
            output = argv[i];
        else
            usage();
    }
    if (!output || (singleLine == 0 && (messages == 0 || messageSize == 0)))
        usage();

    std::FILE* out = std::fopen(output, "wb");
    if (!out) {
        std::perror(output);
        return 1;
    }
    static char buffer[1 << 20];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    if (singleLine > 0)
        writeSingleLine(out, singleLine);
    else
        writeMessages(out, messages, messageSize, ends, seed);
    if (std::fclose(out) != 0) {
        std::perror(output);
        return 1;
    }
    return 0;
}
