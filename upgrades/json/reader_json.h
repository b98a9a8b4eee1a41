#pragma once
// Reader entries written as JSON, so that a mod can give an entry of the game's
// archives in a form people edit (qbd/reader/aiv.qrd.json for the entry aiv.qrd
// of qbd/reader.qbd).
//
// The document's top value is a list (the root of every reader entry is one).
// Inside it:
//   - a list becomes a list node (count element, items, closing element);
//   - a string becomes a text node in Windows-1252 (a character that code page
//     cannot hold is refused; a \u0000 ends the text there, as in the game);
//   - a number written without '.', 'e' or 'E' becomes a whole number (refused
//     outside -2147483648 to 2147483647); any other number becomes a decimal,
//     the float nearest to the written value (refused past the float range);
//   - null becomes the whole number 0, the old game's "nothing";
//   - objects and true/false are refused: reader data has no such values.
// Lists may nest 64 deep, as in the binary form.

#include <string>
#include <string_view>

namespace qrdr {

struct Node;

// The tree (malloc'ed; freed with qrdr::free_node), or null with `message` set
// to "line N (at $[i]...): what is wrong".
Node* reader_from_json(std::string_view text, std::string& message);

}  // namespace qrdr
