/*
 * Works out from a whole mailbox in memory which reports it must give, as a plain yardstick for
 * tests. The text is cut into lines without CRs for the reports, while the check for lone CRs goes
 * back to the raw bytes, where they still stand. modelReports relies on modelAcceptsMailbox having
 * passed before it builds anything.
 */
#include "MailboxModel.h"

namespace corvinel::test {

namespace {

bool isSeparator(const std::string& line)
{
    // The prefix is 12 characters long. A shorter line compares unequal, so no length check is
    // needed.
    return line.compare(0, 12, "From ???@???") == 0;
}

std::vector<std::string> modelLines(const std::string& mailbox)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : mailbox) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    // A last line without LF still counts: "a\r\nb" gives "a" and "b", while "a\n" gives just "a".
    if (!mailbox.empty() && mailbox.back() != '\n')
        lines.push_back(line);
    return lines;
}

// A CR followed by a byte other than CR in `rawLine` (a line as it stands in
// the mailbox, CRs and all, without its LF).
bool goesOnAfterALoneCr(const std::string& rawLine)
{
    // A run of CRs at the very end does not count: "a\r\r" gives false, "a\r\rb" true. Writing i +
    // 1 on the left keeps an empty line from wrapping below zero.
    for (std::size_t i = 0; i + 1 < rawLine.size(); ++i)
        if (rawLine[i] == '\r' && rawLine[i + 1] != '\r')
            return true;
    return false;
}

// Lines that end in lone CRs: a CR right before the separator prefix
// anywhere, or a separator line (told with its CRs dropped) that goes on
// after a lone CR.
bool hasLoneCrLineEnds(const std::string& mailbox)
{
    if (mailbox.find("\rFrom ???@???") != std::string::npos)
        return true;
    std::size_t start = 0;
    while (start < mailbox.size()) {
        std::size_t end = mailbox.find('\n', start);
        // The last line may lack its LF; start then moves past the end and the loop stops.
        if (end == std::string::npos)
            end = mailbox.size();
        const std::string rawLine = mailbox.substr(start, end - start);
        std::string line;
        for (char c : rawLine)
            if (c != '\r')
                line += c;
        if (isSeparator(line) && goesOnAfterALoneCr(rawLine))
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

bool modelAcceptsMailbox(const std::string& mailbox)
{
    const std::vector<std::string> lines = modelLines(mailbox);
    return lines.empty() || (isSeparator(lines.front()) && !hasLoneCrLineEnds(mailbox));
}

std::vector<std::string> modelReports(const std::string& mailbox)
{
    const std::vector<std::string> lines = modelLines(mailbox);
    std::vector<std::string> reports;
    // Acceptance means the first line is a separator, so reports.back() below always has a report
    // to add to.
    if (!modelAcceptsMailbox(mailbox))
        return reports;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (isSeparator(lines[i])) {
            reports.emplace_back();
            // Takes the next line unseen, so a separator right after a separator is text:
            // separator, separator, "x" make one report of two lines.
            ++i;
            reports.back() += (i < lines.size() ? lines[i] : std::string()) + "\r\n";
        } else {
            reports.back() += lines[i] + "\r\n";
        }
    }
    return reports;
}

const std::string& expectedTocBlock()
{
    static const std::string block = [] {
        const unsigned char bytes[104] = {
            0x31, 0x00, 0xD7, 0xA2, 0x2C, 0x1B, 0x19, 0xCC, 0x5F, 0x73, 0x70, 0x61, 0x6D, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x20, 0x00, 0x00, 0x00, 0x50, 0x00,
            0x50, 0x00, 0x35, 0x02, 0x9F, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
            0x2F, 0x00, 0x1D, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x0E, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x33,
            0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        // The size is passed because the bytes contain zeros, at which a plain C string would end.
        return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }();
    return block;
}

}  // namespace corvinel::test
