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

// True when the mailbox begins with a separator line (or is empty) and shows
// no line ends of the classic Mac OS kind: no lone CR right before the
// separator prefix, and no separator line that goes on after a lone CR. Then
// the Extract action can take it apart.
bool modelAcceptsMailbox(const std::string& mailbox);

// The table of contents of an empty spam mailbox, written out here on its own
// so that a changed byte in the program shows.
const std::string& expectedTocBlock();

}  // namespace corvinel::test
