/*
 * Finds the version block in an ELF file and looks values up in a copy of it. Both file calls go
 * through readVersionBlock, which checks the ELF identification, locates the section by name,
 * reads the block and accepts it only if a full walk succeeds. The lookup needs no file: it walks
 * the caller's copy with the same walkBlock, this time stopping at the wanted string. No state is
 * kept between calls, so the size call and the copy call each read the file anew.
 */
#include "programfile/VersionInfo.h"

#include <cstring>
#include <elf.h>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace corvinel {

namespace {

// Where the block lies in the file: the section's bytes.
struct SectionPlace {
    // 64 bits wide, so that the fields of both ELF classes fit.
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

bool readAt(std::ifstream& file, std::uint64_t offset, void* data, std::size_t size)
{
    // A short read leaves the stream in a failed state, in which the next seek and read would do
    // nothing; clearing it first makes each call independent of the one before.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(static_cast<char*>(data), static_cast<std::streamsize>(size));
    // A read that ends early at the end of the file counts as a failure, even though part of
    // `data` has been written.
    return static_cast<std::size_t>(file.gcount()) == size;
}

// The ELF headers are read straight into structs without swapping bytes, so their numbers are
// right only when the file's order is the machine's. The probe's first byte in memory is 1 on a
// little-endian machine and 0 on a big-endian one.
bool nativeByteOrder(unsigned char elfData)
{
    const std::uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return elfData == (first == 1 ? ELFDATA2LSB : ELFDATA2MSB);
}

// Finds the version section through the section headers and their name
// table, for one ELF class (Elf32_* or Elf64_* types).
template <class Ehdr, class Shdr>
std::optional<SectionPlace> findVersionSection(std::ifstream& file)
{
    Ehdr header {};
    // The section table is read as an array of Shdr, so the entry size must match exactly, and the
    // index of the name table must lie inside that array.
    if (!readAt(file, 0, &header, sizeof header) || header.e_shentsize != sizeof(Shdr) || header.e_shnum == 0
        || header.e_shstrndx == SHN_UNDEF || header.e_shstrndx >= header.e_shnum)
        return std::nullopt;

    std::vector<Shdr> sections(header.e_shnum);
    if (!readAt(file, header.e_shoff, sections.data(), sections.size() * sizeof(Shdr)))
        return std::nullopt;

    const Shdr& names = sections[header.e_shstrndx];
    // The size comes from the file and decides an allocation, so it is capped at 16 MiB (1 << 24
    // bytes). An empty table is refused too, as back() needs a last byte.
    if (names.sh_type != SHT_STRTAB || names.sh_size == 0 || names.sh_size > (1u << 24))
        return std::nullopt;
    std::string nameTable(names.sh_size, '\0');
    if (!readAt(file, names.sh_offset, nameTable.data(), nameTable.size()))
        return std::nullopt;

    // Every name ends in a zero byte, the last one at the end of the table.
    if (nameTable.back() != '\0')
        return std::nullopt;
    for (const Shdr& section : sections) {
        // A SHT_NOBITS section takes up no bytes in the file. The offset test comes before the
        // comparison, which then stops at the latest at the table's final zero.
        if (section.sh_name < nameTable.size() && section.sh_type != SHT_NOBITS
            && kVersionSectionName == nameTable.c_str() + section.sh_name)
            return SectionPlace {section.sh_offset, section.sh_size};
    }
    return std::nullopt;
}

std::uint16_t readU16(const unsigned char* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t readU32(const unsigned char* bytes)
{
    // Each byte is widened before the shift: a byte of 0x80 or more, shifted by 24 as an int,
    // would reach the sign bit.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8
        | static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Walks a block, checking every size before it is used. Calls
// visit(table name, key, value) for each string until it returns true.
// Returns false when the block is not well formed: a size that does not fit
// the room that holds it, or a key or value without its terminating zero.
template <class Visit>
bool walkBlock(const unsigned char* block, std::size_t available, Visit&& visit)
{
    if (available < kVersionBlockHeaderSize
        || std::memcmp(block, kVersionBlockSignature.data(), kVersionBlockSignature.size()) != 0)
        return false;
    const std::uint32_t blockSize = readU32(block + 8);
    if (blockSize < kVersionBlockHeaderSize || blockSize > available)
        return false;
    const std::uint32_t tableCount = readU32(block + 12);
    std::size_t position = kVersionBlockHeaderSize;
    for (std::uint32_t table = 0; table < tableCount; ++table) {
        // `position` never exceeds `blockSize`, because each table's size was checked against the
        // room left before being added. The unsigned subtraction therefore cannot wrap; `inTable`
        // keeps the same rule within a table.
        if (blockSize - position < kVersionTableHeaderSize)
            return false;
        const unsigned char* tableStart = block + position;
        const std::uint32_t tableSize = readU32(tableStart);
        if (tableSize < kVersionTableHeaderSize || tableSize > blockSize - position)
            return false;
        const std::string_view tableName(reinterpret_cast<const char*>(tableStart + 4), 8);
        const std::uint32_t stringCount = readU32(tableStart + 12);
        std::size_t inTable = kVersionTableHeaderSize;
        for (std::uint32_t string = 0; string < stringCount; ++string) {
            if (tableSize - inTable < kVersionStringHeaderSize)
                return false;
            const unsigned char* stringStart = tableStart + inTable;
            const std::size_t keySize = readU16(stringStart);
            const std::size_t valueSize = readU16(stringStart + 2);
            // Sizes of zero are refused because the last byte of key and value is read below. For
            // key "FileVersion" and value "1.2" the sizes are 12 and 4, so the string takes 4 + 12
            // + 4 = 20 bytes.
            if (keySize == 0 || valueSize == 0
                || tableSize - inTable - kVersionStringHeaderSize < keySize + valueSize)
                return false;
            const char* key = reinterpret_cast<const char*>(stringStart + kVersionStringHeaderSize);
            const char* value = key + keySize;
            if (key[keySize - 1] != '\0' || value[valueSize - 1] != '\0')
                return false;
            // A visitor that stops the walk makes it return true with the rest of the block
            // unchecked.
            if (visit(tableName, std::string_view(key, keySize - 1), value))
                return true;
            inTable += kVersionStringHeaderSize + keySize + valueSize;
        }
        // Steps by the declared size, so bytes left over after a table's last string are skipped.
        position += tableSize;
    }
    return true;
}

// The visitor never stops the walk, so every string gets checked.
bool wellFormedBlock(const unsigned char* block, std::size_t available)
{
    return walkBlock(block, available, [](std::string_view, std::string_view, const char*) { return false; });
}

// Reads the whole block of `fileName` when it is there and well formed.
std::optional<std::vector<unsigned char>> readVersionBlock(const char* fileName)
{
    if (!fileName)
        return std::nullopt;
    std::ifstream file(fileName, std::ios::binary);
    unsigned char ident[EI_NIDENT] {};
    if (!file || !readAt(file, 0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0
        || !nativeByteOrder(ident[EI_DATA]))
        return std::nullopt;

    std::optional<SectionPlace> place;
    if (ident[EI_CLASS] == ELFCLASS64)
        place = findVersionSection<Elf64_Ehdr, Elf64_Shdr>(file);
    else if (ident[EI_CLASS] == ELFCLASS32)
        place = findVersionSection<Elf32_Ehdr, Elf32_Shdr>(file);
    if (!place || place->size < kVersionBlockHeaderSize)
        return std::nullopt;

    unsigned char header[kVersionBlockHeaderSize];
    if (!readAt(file, place->offset, header, sizeof header))
        return std::nullopt;
    // The section may be longer than the block; only the declared size is read and kept.
    const std::uint32_t declared = readU32(header + 8);
    if (declared < kVersionBlockHeaderSize || declared > place->size)
        return std::nullopt;
    std::vector<unsigned char> block(declared);
    if (!readAt(file, place->offset, block.data(), block.size()) || !wellFormedBlock(block.data(), block.size()))
        return std::nullopt;
    return block;
}

}  // namespace

std::uint32_t GetFileVersionInfoSizeA(const char* fileName, std::uint32_t* handle)
{
    if (handle)
        *handle = 0;
    const auto block = readVersionBlock(fileName);
    return block ? static_cast<std::uint32_t>(block->size()) : 0;
}

bool GetFileVersionInfoA(const char* fileName, std::uint32_t /*handle*/, std::uint32_t size, void* data)
{
    // The block is validated again here, and nothing is written to `data` until its size is known
    // to fit.
    const auto block = readVersionBlock(fileName);
    if (!block || !data || block->size() > size)
        return false;
    std::memcpy(data, block->data(), block->size());
    return true;
}

bool VerQueryValueA(const void* block, const char* subBlock, const void** buffer, std::uint32_t* length)
{
    if (!block || !subBlock || !buffer || !length)
        return false;
    // A copy made by GetFileVersionInfoA is whole, so its own header tells
    // how much of it may be read.
    const auto* bytes = static_cast<const unsigned char*>(block);
    if (std::memcmp(bytes, kVersionBlockSignature.data(), kVersionBlockSignature.size()) != 0)
        return false;
    const std::uint32_t available = readU32(bytes + 8);

    std::string_view path(subBlock);
    if (!path.empty() && path.front() == '\\')
        path.remove_prefix(1);
    constexpr std::string_view kStringFileInfo = "StringFileInfo\\";
    if (path.substr(0, kStringFileInfo.size()) != kStringFileInfo)
        return false;
    path.remove_prefix(kStringFileInfo.size());
    const std::size_t separator = path.find('\\');
    if (separator == std::string_view::npos)
        return false;
    const std::string_view wantedTable = path.substr(0, separator);
    // The key is everything after the first separator, so a further "\" would belong to the key.
    const std::string_view wantedKey = path.substr(separator + 1);

    const char* found = nullptr;
    const bool wellFormed = walkBlock(bytes, available, [&](std::string_view table, std::string_view key, const char* value) {
        // The first match wins when a table or key occurs twice.
        if (table != wantedTable || key != wantedKey)
            return false;
        found = value;
        return true;
    });
    // A walk that ends without a match is well formed too, so `found` has to be tested as well. On
    // failure `buffer` and `length` stay as they were.
    if (!wellFormed || !found)
        return false;
    *buffer = found;
    *length = static_cast<std::uint32_t>(std::strlen(found));
    return true;
}

}  // namespace corvinel
