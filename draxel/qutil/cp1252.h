#pragma once
// Conversions between UTF-8 (file names, JSON documents, the rebuild's own
// texts) and Windows-1252, the code page of every text and relative path the
// old game stores.

#include <string>
#include <string_view>

namespace korv3 {

// Empties `out` and converts `text` into it. Accepts one-, two- and
// three-byte sequences only; their continuation bytes are taken by their low
// six bits without further checks, and over-long forms are accepted.
// False for a stray continuation byte, a lead byte of four or more bytes, a
// sequence cut off by the end of the text, or a character that has no
// Windows-1252 byte; `out` then holds what was converted before the fault.
bool utf8_to_cp1252(std::string_view text, std::string& out);

// Every byte becomes its character in one to three UTF-8 bytes; the five bytes
// Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1
// control characters of the same number.
std::string cp1252_to_utf8(std::string_view text);

}  // namespace korv3
