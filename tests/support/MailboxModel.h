#pragma once

#include <string>
#include <vector>

namespace corvinel::test {

// The report files a mailbox must give, worked out the simple way, with the
// whole mailbox in memory: lines end at LF, every CR is dropped, each message
// runs from the line after its separator line to the next separator line,
// the line right after a separator always belongs to the message (an empty
// one when the mailbox ends there), and every line ends in CR LF. Empty when
// the mailbox is not accepted (modelAcceptsMailbox).
std::vector<std::string> modelReports(const std::string& mailbox);

// True when the mailbox begins with a separator line (or is empty) and its
// first line does not go on after a lone CR (lines ending the classic Mac OS
// way), so that the Extract action can take it apart.
bool modelAcceptsMailbox(const std::string& mailbox);

// The table of contents of an empty spam mailbox, written out here on its own
// so that a changed byte in the program shows.
const std::string& expectedTocBlock();

}  // namespace corvinel::test
