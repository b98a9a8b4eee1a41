#pragma once
// Texts that earlier versions, or a system that keeps its legacy 8-bit code
// page, wrote in that code page (folders in data-folder pointers, kv3.cfg
// values): this program runs with UTF-8 texts, so a text that is not UTF-8 is
// read as the system's legacy code page and converted.

#include <functional>
#include <optional>
#include <string>

#include "tolvek/datafolder/data_folder.h"

namespace sdlfe {

// True when the process's narrow texts are UTF-8 (its code page is 65001) and
// KV3_OLD_WINDOWS is not set. Asked afresh on every call.
bool utf8_code_page_in_use();

// The text converted from the system's legacy code page (the registry's "ACP",
// 1252 when it is missing, unreadable or 0) into UTF-8 when the process runs
// with UTF-8, the text is not empty and it is not valid UTF-8; otherwise the
// text unchanged, and also when the conversion fails.
std::string from_legacy_code_page(const std::string& text);

// The text of a code page as UTF-16; empty when the text is empty or the
// conversion fails (a byte the code page has no character for).
std::u16string code_page_to_wide(unsigned code_page, const std::string& text);

// UTF-16 as UTF-8; empty when the text is empty or holds a lone surrogate.
std::string wide_to_utf8(const std::u16string& text);

// The system facts the above read; an empty member takes the system's.
struct CodePageSeams {
    std::function<int()> process_code_page;                          // default: platform::ansi_code_page
    std::function<std::optional<std::string>()> system_code_page_text;  // default: the registry's "ACP"
};
// Puts test seams in place; an empty record puts the system's back.
void set_code_page_seams(CodePageSeams seams);

namespace own {

// The launcher's own data-folder facts for this program, made once: "Korvash
// 3", "kv3.cfg", "kv3: ", the repair above, and plain names only when the
// process does not run with UTF-8 texts.
const tolvek::data_folder::Game& data_game();

}  // namespace own

}  // namespace sdlfe
