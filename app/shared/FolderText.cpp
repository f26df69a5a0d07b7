#include "app/shared/FolderText.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace corvinel {
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// The length of the well-formed UTF-8 sequence at the start of `bytes` and
// its character; 0 when the bytes there are no such sequence (a lone
// continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut
// short).
std::size_t decodeOne(std::string_view bytes, char32_t& character)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char first = byte(0);
    if (first < 0x80) {
        character = first;
        return 1;
    }
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        character = first & 0x1F;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        character = first & 0x0F;
        if (first == 0xE0)
            low = 0xA0;
        else if (first == 0xED)
            high = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        character = first & 0x07;
        if (first == 0xF0)
            low = 0x90;
        else if (first == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return 0;
        character = (character << 6) | (next & 0x3F);
    }
    return length;
}

void appendUtf8(std::string& out, char32_t character)
{
    if ((character >= 0xD800 && character <= 0xDFFF) || character > 0x10FFFF)
        character = kReplacementCharacter;
    if (character < 0x80) {
        out += static_cast<char>(character);
    } else if (character < 0x800) {
        out += static_cast<char>(0xC0 | (character >> 6));
        out += static_cast<char>(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        out += static_cast<char>(0xE0 | (character >> 12));
        out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (character >> 18));
        out += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (character & 0x3F));
    }
}

std::size_t utf8Length(char32_t character)
{
    std::string bytes;
    appendUtf8(bytes, character);
    return bytes.size();
}

// The shown text of `bytes` and where each character's bytes begin.
std::pair<std::u32string, std::vector<std::size_t>> decode(std::string_view bytes)
{
    std::u32string shown;
    std::vector<std::size_t> offsets;
    std::size_t at = 0;
    while (at < bytes.size()) {
        char32_t character;
        std::size_t length = decodeOne(bytes.substr(at), character);
        if (length == 0) {
            character = static_cast<unsigned char>(bytes[at]);
            length = 1;
        }
        shown += character;
        offsets.push_back(at);
        at += length;
    }
    offsets.push_back(bytes.size());
    return {std::move(shown), std::move(offsets)};
}

}  // namespace

std::u32string showFolderBytes(std::string_view bytes)
{
    return decode(bytes).first;
}

FolderText::FolderText(std::string bytes) : m_bytes(std::move(bytes))
{
    std::tie(m_shown, m_offsets) = decode(m_bytes);
    m_givenBytes = m_bytes;
    m_givenShown = m_shown;
}

FolderText::Change FolderText::changeTo(std::u32string_view text) const
{
    const std::u32string_view old = m_shown;
    const std::size_t shorter = std::min(old.size(), text.size());
    Change change;
    while (change.prefix < shorter && old[change.prefix] == text[change.prefix])
        ++change.prefix;
    while (change.prefix + change.suffix < shorter
           && old[old.size() - 1 - change.suffix] == text[text.size() - 1 - change.suffix])
        ++change.suffix;
    return change;
}

std::size_t FolderText::byteLength(std::size_t firstCharacter, std::size_t characters) const
{
    return m_offsets[firstCharacter + characters] - m_offsets[firstCharacter];
}

void FolderText::setShown(std::u32string_view text)
{
    // Whatever edits led back to the given value's text, it stands for the
    // given bytes again: undoing the deletion of a byte that is not UTF-8
    // must not store the UTF-8 of its character.
    if (text == m_givenShown) {
        m_bytes = m_givenBytes;
        std::tie(m_shown, m_offsets) = decode(m_bytes);
        return;
    }
    const Change change = changeTo(text);
    const std::size_t oldSuffixStart = m_shown.size() - change.suffix;
    std::string bytes = m_bytes.substr(0, m_offsets[change.prefix]);
    std::vector<std::size_t> offsets(m_offsets.begin(), m_offsets.begin() + change.prefix);
    for (std::size_t i = change.prefix; i < text.size() - change.suffix; ++i) {
        offsets.push_back(bytes.size());
        appendUtf8(bytes, text[i]);
    }
    // The kept end moves by as many bytes as the middle changed.
    const std::size_t suffixStart = m_offsets[oldSuffixStart];
    for (std::size_t i = oldSuffixStart; i <= m_shown.size(); ++i)
        offsets.push_back(bytes.size() + (m_offsets[i] - suffixStart));
    bytes += m_bytes.substr(suffixStart);

    // The offsets follow the text, not a new decoding of the bytes: where a
    // deletion brings a kept lead byte next to kept continuation bytes, the
    // text keeps showing the two characters the person saw.
    m_bytes = std::move(bytes);
    m_shown = std::u32string(text);
    m_offsets = std::move(offsets);
}

FolderText::Fitted FolderText::fit(std::u32string_view text, std::size_t maxBytes,
                                   std::optional<std::size_t> cursor) const
{
    Change change = changeTo(text);
    // A shorter common end is still common to both texts.
    if (cursor && *cursor >= change.prefix && *cursor <= text.size() && text.size() - *cursor < change.suffix)
        change.suffix = text.size() - *cursor;
    // The line breaks are all among the inserted characters, since the text
    // before the edit held none. An edit that put one in leaves the cursor
    // after it; a cursor before it is not where the edit ended, and the text
    // was set whole (Qt checks an accessible value with the cursor at the
    // start): what follows its line break is none of the old text to keep.
    const std::size_t firstBreak = text.find_first_of(U"\r\n", change.prefix);
    if (cursor && firstBreak != std::u32string_view::npos && *cursor <= firstBreak)
        change.suffix = 0;
    const std::size_t insertedEnd = text.size() - change.suffix;
    const std::size_t lineEnd = text.substr(0, insertedEnd).find_first_of(U"\r\n", change.prefix);
    const std::size_t keptEnd = lineEnd == std::u32string_view::npos ? insertedEnd : lineEnd;
    std::size_t prefixBytes = byteLength(0, change.prefix);
    std::size_t suffixBytes = byteLength(m_shown.size() - change.suffix, change.suffix);

    Fitted fitted;
    std::size_t kept = change.prefix;  // the end of the kept inserted characters
    std::size_t total = prefixBytes + suffixBytes;
    while (kept < keptEnd && total + utf8Length(text[kept]) <= maxBytes)
        total += utf8Length(text[kept++]);
    fitted.text = std::u32string(text.substr(0, kept)) + std::u32string(text.substr(insertedEnd));
    fitted.insertEnd = kept;
    fitted.cut = kept < insertedEnd;

    // Already too long without anything inserted (a value longer than the
    // limit was given): cut whole characters from the end of the text.
    std::size_t suffix = change.suffix;
    while (total > maxBytes && suffix > 0) {
        total -= byteLength(m_shown.size() - suffix, 1);
        --suffix;
        fitted.text.pop_back();
        fitted.cut = true;
    }
    std::size_t prefix = change.prefix;
    while (total > maxBytes && prefix > 0) {
        --prefix;
        total -= byteLength(prefix, 1);
        fitted.text.pop_back();
        fitted.cut = true;
    }
    fitted.insertEnd = std::min(fitted.insertEnd, fitted.text.size());
    return fitted;
}

}  // namespace corvinel
