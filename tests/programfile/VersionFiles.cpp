/*
 * Builds test program files in memory as byte strings. A version block is assembled from the
 * inside out, because each length field precedes the bytes it counts, and its numbers are
 * little-endian on every machine. The ELF builder wraps given bytes in a minimal file of the
 * machine's own byte order. The two are independent: a caller can pass a block as the section's
 * contents, or any other bytes.
 */
#include "VersionFiles.h"

#include <cstdint>
#include <cstring>
#include <elf.h>

namespace corvinel::test {

namespace {

// Appends the low `size` bytes of `value`, a field of that many bytes.
void appendLittleEndian(std::string& bytes, std::uint64_t value, int size)
{
    // The lowest byte goes first: 0x0102 with size 2 appends 02, then 01. Higher bytes are dropped
    // silently, and size must not exceed 8, the width of the shifted value.
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>(value >> (8 * i));
}

template <class Ehdr, class Shdr>
std::string elfFileOf(unsigned char elfClass, const std::string& sectionName, const std::string& contents)
{
    // Layout: header, section contents, name table, section headers (the
    // null section, the name table, the named section).
    const std::string names = std::string(1, '\0') + ".shstrtab" + '\0' + sectionName + '\0';
    // The files are a few hundred bytes, which the offset and size fields of
    // either class hold.
    using Offset = decltype(Ehdr::e_shoff);
    using Size = decltype(Shdr::sh_size);
    // Each offset is the end of the part before it, without padding. With a 64-byte header, 100
    // bytes of contents and 16 bytes of names, the names start at 164 and the section headers at
    // 180.
    const Offset contentsOffset = sizeof(Ehdr);
    const auto namesOffset = static_cast<Offset>(contentsOffset + static_cast<Offset>(contents.size()));
    const auto headersOffset = static_cast<Offset>(namesOffset + static_cast<Offset>(names.size()));

    Ehdr header {};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = elfClass;
    // The structs are copied out as they lie in memory, so the file must declare the machine's
    // byte order. The first byte of a 16-bit 1 is 1 only on a little-endian machine.
    const std::uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    header.e_ident[EI_DATA] = first == 1 ? ELFDATA2LSB : ELFDATA2MSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_EXEC;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof(Ehdr);
    header.e_shoff = headersOffset;
    header.e_shentsize = sizeof(Shdr);
    header.e_shnum = 3;
    header.e_shstrndx = 1;

    Shdr sections[3] {};
    sections[1].sh_name = 1;
    sections[1].sh_type = SHT_STRTAB;
    sections[1].sh_offset = namesOffset;
    sections[1].sh_size = static_cast<Size>(names.size());
    // sizeof counts the closing NUL, so this is 1 + 10 = 11: past the leading NUL at 0, the name
    // at 1 to 9 and its NUL at 10.
    sections[2].sh_name = 1 + sizeof(".shstrtab");
    sections[2].sh_type = SHT_PROGBITS;
    sections[2].sh_flags = SHF_ALLOC;
    sections[2].sh_offset = contentsOffset;
    sections[2].sh_size = static_cast<Size>(contents.size());

    // The parts must be joined in the order used for the offsets above.
    std::string file(reinterpret_cast<const char*>(&header), sizeof header);
    file += contents;
    file += names;
    file.append(reinterpret_cast<const char*>(sections), sizeof sections);
    return file;
}

}  // namespace

std::string versionBlock(const std::vector<VersionTable>& tables)
{
    std::string body;
    for (const VersionTable& table : tables) {
        std::string strings;
        for (const auto& [key, value] : table.strings) {
            appendLittleEndian(strings, key.size() + 1, 2);
            appendLittleEndian(strings, value.size() + 1, 2);
            strings += key + '\0' + value + '\0';
        }
        // The 16 covers this length field (4), the name (8) and the string count (4), so a table
        // name must have eight characters.
        appendLittleEndian(body, 16 + strings.size(), 4);
        body += table.name;
        appendLittleEndian(body, table.strings.size(), 4);
        body += strings;
    }
    std::string block("CVNLVER1");
    // Again 16 bytes come first: the eight characters above, this size and the table count. One
    // table with the single pair "A", "B" has 8 bytes of strings, so its length is 24 and the
    // block's size is 40.
    appendLittleEndian(block, 16 + body.size(), 4);
    appendLittleEndian(block, tables.size(), 4);
    return block + body;
}

std::string elfFile(bool is64Bit, const std::string& sectionName, const std::string& contents)
{
    return is64Bit ? elfFileOf<Elf64_Ehdr, Elf64_Shdr>(ELFCLASS64, sectionName, contents)
                   : elfFileOf<Elf32_Ehdr, Elf32_Shdr>(ELFCLASS32, sectionName, contents);
}

}  // namespace corvinel::test
