#pragma once
// The system's ANSI code page: on Windows what GetACP answers; elsewhere the
// code page that matches the character set of the locale the environment names
// (65001 for UTF-8), read without changing the program's own locale.

#include <cstdlib>
#include <string>
#include <string_view>

namespace platform {

int ansi_code_page();

// Whether narrow texts in the code page are UTF-8's: UTF-8 itself (65001), or
// plain ASCII (20127, a POSIX "C" locale), which UTF-8 contains, so that file
// names and texts pass through it untouched.
inline bool code_page_passes_utf8(int code_page) {
    return code_page == 65001 || code_page == 20127;
}

// Whether this program's narrow texts are UTF-8 in `code_page` (the process's
// own, ansi_code_page()): the code page passes UTF-8, and the player has not
// set KV3_OLD_WINDOWS, which makes the program behave as on a Windows that
// keeps it in the system's 8-bit code page.
inline bool program_texts_utf8(int code_page) {
    return std::getenv("KV3_OLD_WINDOWS") == nullptr && code_page_passes_utf8(code_page);
}

// The code page of a character-set name as nl_langinfo(CODESET) gives it:
// 65001 for UTF-8, 20127 for ASCII, 28590 + n for ISO-8859-n, the number of a
// CPnnnn name; 0 when it has none.
int code_page_of_charset(std::string_view charset);

// Text between a code page's bytes and UTF-16 or UTF-8, by the system's own
// converter (65001 is UTF-8). Each is false, with `out` empty, when the system
// knows no such code page or a character has no counterpart on the other side:
// nothing is substituted.
bool code_page_to_utf16(unsigned code_page, std::string_view bytes, std::u16string& out);
bool utf16_to_utf8(std::u16string_view text, std::string& out);
bool utf8_to_code_page(std::string_view utf8, unsigned code_page, std::string& out);

}  // namespace platform
