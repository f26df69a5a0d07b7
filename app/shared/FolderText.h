#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvinel {

// A stored folder value and the text its edit box shows for it. Folder values
// are bytes, as any Linux file name is, and need not be valid UTF-8; the edit
// box holds text. So that a folder goes through the window unchanged, the
// bytes are kept beside the text:
//  - the text shows each valid UTF-8 sequence as its character and each byte
//    outside one as the Latin-1 character of that byte (0xE9 as "é"), so
//    every byte is seen;
//  - when the text changes, the bytes of the unchanged beginning and end
//    (the longest common prefix and suffix of the old and the new text) are
//    kept as they were, and only the characters in between, those the person
//    typed or pasted, are encoded as UTF-8.
//  - whenever the text is again the one shown for the value given (after an
//    undo, a redo, or typing it anew), the bytes are again that value's.
// An untouched value is thus stored byte for byte, and only what the person
// types changes it.
class FolderText {
public:
    explicit FolderText(std::string bytes = {});

    const std::string& bytes() const { return m_bytes; }
    const std::u32string& shown() const { return m_shown; }

    // The edit box's text changed to `text`.
    void setShown(std::u32string_view text);

    // What an edit of the text to `text` may become: a folder holds no line
    // break, so of the characters the edit put in only those before the
    // first CR or LF are kept, as a single-line edit box keeps the first line
    // of a paste; then, so that the bytes are no longer than `maxBytes`, the
    // kept characters are cut from their end until the bytes fit, as an edit
    // box with a length limit cuts a paste. `insertEnd` is where the kept
    // inserted characters end (where the cursor goes); `cut` tells whether
    // anything was cut. `cursor`, where the edit box put the cursor after the
    // edit, tells where the inserted characters end when the text after them
    // would also match the end of the text before; a cursor that stands
    // before the first line break tells that the text was set whole, and
    // only what stands before that line break is kept.
    struct Fitted {
        std::u32string text;
        std::size_t insertEnd = 0;
        bool cut = false;
    };
    Fitted fit(std::u32string_view text, std::size_t maxBytes,
               std::optional<std::size_t> cursor = std::nullopt) const;

private:
    // The common prefix and suffix of the shown text and `text`, in
    // characters; they never overlap in either text.
    struct Change {
        std::size_t prefix = 0;
        std::size_t suffix = 0;
    };
    Change changeTo(std::u32string_view text) const;
    std::size_t byteLength(std::size_t firstCharacter, std::size_t characters) const;

    std::string m_bytes;
    std::u32string m_shown;
    // Where the bytes of each shown character begin, then the end of the bytes.
    std::vector<std::size_t> m_offsets;
    // The value given, and the text it shows.
    std::string m_givenBytes;
    std::u32string m_givenShown;
};

// The text a folder value shows, as FolderText does.
std::u32string showFolderBytes(std::string_view bytes);

}  // namespace corvinel
