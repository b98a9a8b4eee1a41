#pragma once
// The one UTF-8 encoder of the program's text readers.

#include <cstdint>
#include <string>

namespace qutl {

// Appends a code point in UTF-8: one byte below 0x80, two below 0x800, three up
// to 0xFFFF (lone surrogates included, as the JSON readers want them), four above.
void append_utf8(std::string& out, std::uint32_t code_point);

}  // namespace qutl
