#pragma once
// Names of files that come from outside (mods, installers): the test that a
// name is a relative path Windows can hold, and the ASCII lower case used to
// compare such names.

#include <string>

namespace tolvek {

// True when the name, with every "\" read as "/", is a relative path that
// Windows can hold: not empty, at most 1,024 characters, not beginning with
// "/", at most 32 parts, no part "..", no character below 32, no ":" and none
// of < > " | ? * in any part, no part ending in a space or a dot, and no part
// whose text before its first dot is a device name (con, prn, aux, nul, com1
// to com9, lpt1 to lpt9, in any case). Empty and "." parts are dropped (a name
// made only of such parts passes and gives an empty text). On success *out
// (when given) receives the remaining parts joined with "/"; on failure it is
// left as it was.
bool check_windows_name(const std::string& name, std::string* out);

// The text with every ASCII capital letter made small; other bytes unchanged.
std::string lowercase(std::string text);

}  // namespace tolvek
