#pragma once
// The system's ANSI code page: on Windows what GetACP answers; elsewhere the
// code page that matches the character set of the locale the environment names
// (65001 for UTF-8), read without changing the program's own locale.

#include <string_view>

namespace platform {

int ansi_code_page();

// The code page of a character-set name as nl_langinfo(CODESET) gives it:
// 65001 for UTF-8, 20127 for ASCII, 28590 + n for ISO-8859-n, the number of a
// CPnnnn name; 0 when it has none.
int code_page_of_charset(std::string_view charset);

}  // namespace platform
