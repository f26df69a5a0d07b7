#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// What the tests of the program file layer share across its two halves.
namespace corvinel::test {

// A program path and the application title made of it.
struct TitleCase {
    std::string name;
    std::string programPath;
    std::string title;
};

// Names the row in the test's name.
inline void PrintTo(const TitleCase& row, std::ostream* out)
{
    *out << row.name;
}

// The titles whose paths this system reads in its own way (its folder
// separators); each system's test file gives them.
extern const std::vector<TitleCase> kThisSystemsTitles;

// "value <version>", or "none" when there is no version, so that a failure
// shows which it was.
inline std::string described(const std::optional<std::string>& version)
{
    return version ? "value " + *version : "none";
}

}  // namespace corvinel::test
