#pragma once
// A mod's own copy of the game's message library is not used: its texts that
// are new or differ from the player's library become lines of the mod's
// strings.txt, which the mounting reads. Lines are "0x<id>=<text>", or
// "NAME@0x<id>=<text>" where the mod's library also gives the message a name
// the player's library lacks; texts are escaped UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

namespace qloc {
struct TextTable;
}

namespace korv3 {

struct DllDifferences {
    std::string lines;        // each ended by one LF
    std::int32_t taken = 0;   // lines written
    std::uint32_t named = 0;  // of those, lines that give a message its name
};

// The lines for the texts of `mod` that `game` lacks or holds otherwise (CR
// bytes not counted), and for the names `mod` gives that `game` does not give
// to the same id; in id order, a named id's names in name order.
DllDifferences message_dll_differences(const qloc::TextTable& mod, const qloc::TextTable& game);

// The mod's strings.txt as IMPORT writes it: two comment lines, `lines`, then
// the mod's own strings.txt (`former`, its UTF-8 mark dropped) under a comment
// of its own, so that its lines win. The comments come first so that a first
// line whose key starts with the bytes of a UTF-8 mark keeps them.
std::string strings_file_text(std::string_view lines, std::string_view former);

// A library text (Windows-1252) as the text of a strings.txt line: UTF-8, a
// backslash doubled, CR dropped, LF written as a backslash and "n".
std::string escape_strings_text(std::string_view text);

}  // namespace korv3
