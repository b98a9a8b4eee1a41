#pragma once
// Texts that earlier versions wrote in the system's code page (folders in
// data-folder pointers): this program runs with UTF-8 texts, so a text that is
// not UTF-8 is read as the old game's code page, Windows-1252, and converted.

#include <string>

#include "tolvek/datafolder/data_folder.h"

namespace sdlfe {

// The text converted from Windows-1252 when it is not empty, not valid UTF-8 and
// KV3_OLD_WINDOWS is not set; otherwise unchanged.
std::string from_legacy_code_page(const std::string& text);

namespace own {

// The launcher's own data-folder facts for this program, made once: "Korvash
// 3", "kv3.cfg", "kv3: ", the repair above, and plain names only when
// KV3_OLD_WINDOWS is set (this build always runs with UTF-8 texts).
const tolvek::data_folder::Game& data_game();

}  // namespace own

}  // namespace sdlfe
