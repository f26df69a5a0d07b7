#pragma once

#include <exception>

namespace corvinel {

// A run that stopped because a stop was asked for (ExtractWatch) ends with this:
// the report files it wrote have been removed again, and the mailbox and its
// table of contents were not touched.
class ExtractStopped : public std::exception {
public:
    const char* what() const noexcept override { return "the extraction was stopped"; }
};

}  // namespace corvinel
