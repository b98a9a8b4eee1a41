#pragma once
// What the Windows files of this folder share: text between the program's
// UTF-8 and the system's wide characters, and the system's words for an error
// code.

#include <string>
#include <string_view>

namespace platform::os {

// The UTF-8 text in wide characters; false (and `out` empty) for bytes that
// are no UTF-8.
bool utf8_to_wide(std::string_view text, std::wstring& out);

// The wide text in UTF-8; an unpaired surrogate becomes U+FFFD.
std::string wide_to_utf8(std::wstring_view text);

// The system's message for the error code (its default language), without
// the trailing line ends, blanks and full stops ("error" when it has none),
// followed by the code in parentheses.
std::string describe_system_error(unsigned long code);

}  // namespace platform::os
