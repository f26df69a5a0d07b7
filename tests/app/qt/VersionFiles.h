#pragma once

#include <QByteArray>

#include <utility>
#include <vector>

// Crafted program files for the tests of the version information: blocks
// written byte by byte after the format described in app/qt/VersionInfo.h, and
// small ELF files that hold one in a section.
namespace corvinel::test {

struct VersionTable {
    QByteArray name;                                       // "040904E4"
    std::vector<std::pair<QByteArray, QByteArray>> strings;  // key, value
};

// A well-formed block holding these tables.
QByteArray versionBlock(const std::vector<VersionTable>& tables);

// An ELF file of the machine's byte order, 64-bit or 32-bit, whose sections
// are the section-name table and one section `sectionName` holding
// `contents`.
QByteArray elfFile(bool is64Bit, const QByteArray& sectionName, const QByteArray& contents);

// Writes `bytes` to `path`; false when that fails.
bool writeBytes(const QString& path, const QByteArray& bytes);

}  // namespace corvinel::test
