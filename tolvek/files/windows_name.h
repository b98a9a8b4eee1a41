#pragma once
// Names of files that come from outside (mods, installers): the test that a
// name is a relative path Windows can hold, and the ASCII lower case used to
// compare such names.

#include <string>
#include <string_view>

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

// True when one part of a path (no separators) is a name Windows can hold as
// a file or folder: not empty, not ending in a blank or a dot, and with no
// device name (con, prn, aux, nul, com1 to com9, lpt1 to lpt9, any case)
// before its first dot.
bool windows_name_part_ok(std::string_view part);

// True when the relative path, with every "\" read as "/", would not stay
// inside the folder it is relative to: empty, beginning with "/", a drive
// (":" as its second character), or a ".." part.
bool path_leaves_folder(std::string_view path);

// A file or folder name made from any text (a mod's title): only ASCII
// letters and digits, "(", ")", ".", "_", "-" and blanks are kept, every other
// byte becomes "_"; blanks and dots are trimmed (trailing first, then
// leading); nothing left gives "mod"; at most 64 bytes; a result Windows
// cannot hold as a name part gets "_" appended.
std::string safe_file_name(std::string_view text);

}  // namespace tolvek
