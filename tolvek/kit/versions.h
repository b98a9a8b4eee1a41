#pragma once
// The kit's version texts, compared number by number, and the warning that the
// system does not run the program with UTF-8 as its code page.
//
// Strict on purpose, unlike the launcher's lenient version order
// (upgrades::update::version_order): a text that is not dotted digits is no
// version here, and callers that may hold a tag take parse_version of it first.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvek {

// The version part of a tag or label: after the last "v" or "V" (the whole text
// when there is none), the longest run of digits and dots, without dots at its end.
std::string parse_version(std::string_view text);

// Appends the numbers of a dotted version ("1.11.0") to `numbers`; false when a
// piece is empty, longer than 9 characters or not all digits.
bool split_version(std::string_view text, std::vector<std::uint64_t>& numbers);

// -1 when a is lower than b, 0 when equal, 1 when higher, -2 when either text is
// not a version.
int compare_versions(std::string_view a, std::string_view b);

// Empty for code page 65001 (UTF-8); else the sentence that names the code page.
std::string code_page_warning(int code_page);

// code_page_warning of the system's ANSI code page.
std::string check_code_page();

}  // namespace tolvek
