#pragma once
// The one check through which every name read from outside data (archive
// entries, mods, discs, packets, JSON) passes before it becomes a path on disk.
// A name that passes stays beneath the folder it is joined to.

#include <filesystem>
#include <string_view>

namespace tolvek {

// True when `name` (UTF-8) is a relative path that stays beneath the folder it
// is joined to, on every system the program runs on. '/' and '\' both separate
// components. Refused: an empty name; a NUL byte; a name beginning with a
// separator (absolute, or a network path); any ':' (drive letters and the
// alternate data streams of Windows); a component that is_safe_path_part
// refuses; a name with no component besides "." and empty ones, since it
// names the folder itself. Allowed: "." components, doubled separators and a
// final separator ("a//./b/" names a/b); safe_join drops them.
bool is_safe_relative_path(std::string_view name);

// The one rule for a single component of a relative name (not "." and not
// empty; those are dropped before): refused are ".." and every other component
// made of dots and spaces only, a component ending in a dot or a space
// (Windows trims those, so "a." and "a" would be one file), and the Windows
// device names con, prn, aux, nul, com1 to com9 and lpt1 to lpt9 in any case,
// alone or with any extension ("nul.txt" opens the device there).
bool is_safe_path_part(std::string_view part);

// Joins `name` to `base` as `out` after the check above, and refuses the name
// when a component of it that already exists under `base` is a symbolic link
// (or a junction or other special file), or is a plain file with more of the
// name beneath it, so that data cannot be written through a link planted
// earlier. `base` itself is trusted and not examined. `out` is cleared when the
// name is refused. The check sees the disk as it is now: a folder that others
// may change meanwhile needs more than this.
bool safe_join(const std::filesystem::path& base, std::string_view name, std::filesystem::path& out);

// Joins `rel`, a relative path the program made itself (a folder listing, a
// move's list of files), to `base` for a removal or a check, as `out`. The
// name rules of safe_join are not applied, since such a name came from the
// disk: refused are only an empty path, one with a root (absolute, or a drive
// on Windows), one with a ".." anywhere (so nothing outside `base` is
// named), and, as in safe_join, one that passes through a link, a junction or
// anything but a folder under `base`. `base` itself is trusted. `out` is
// cleared when the path is refused.
bool join_inside(const std::filesystem::path& base, const std::filesystem::path& rel,
                 std::filesystem::path& out);

}  // namespace tolvek
