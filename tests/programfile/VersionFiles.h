#pragma once

#include <string>
#include <utility>
#include <vector>

// Crafted program files for the tests of the version information: blocks
// written byte by byte after the format of programfile/VersionBlock.h, and
// small ELF files that hold one in a section.
namespace corvinel::test {

struct VersionTable {
    std::string name;                                        // "040904E4"
    std::vector<std::pair<std::string, std::string>> strings;  // key, value
};

// A well-formed block holding these tables.
std::string versionBlock(const std::vector<VersionTable>& tables);

// An ELF file of the machine's byte order, 64-bit or 32-bit, whose sections
// are the section-name table and one section `sectionName` holding
// `contents`.
std::string elfFile(bool is64Bit, const std::string& sectionName, const std::string& contents);

}  // namespace corvinel::test
