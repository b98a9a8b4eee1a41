#pragma once
// Texts that earlier versions wrote in the system's code page (folders in
// data-folder pointers): this program runs with UTF-8 texts, so a text that is
// not UTF-8 is read as the old game's code page, Windows-1252, and converted.

#include <string>

namespace sdlfe {

// The text converted from Windows-1252 when it is not empty, not valid UTF-8 and
// KV3_OLD_WINDOWS is not set; otherwise unchanged.
std::string from_legacy_code_page(const std::string& text);

}  // namespace sdlfe
