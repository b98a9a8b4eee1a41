#pragma once
// Path services the kit's file-handling code shares: the safe relative form of
// a name read from outside data, the temp folder as text, containment of one
// path in a folder, and the room left on a folder's volume.

#include <cstdint>
#include <functional>
#include <string>

namespace tolvek {

// The reserve every room test adds to the bytes asked for: 64 MiB.
inline constexpr std::uint64_t kRoomReserve = 67108864;

// The safe relative form of `text`: every '\' made '/', empty and "." parts
// dropped, parts joined by single '/'. Empty when the text cannot be made
// safe: it is empty, begins with a separator, holds a byte below 0x20, ':' or
// 0x7F, or has a part that is_safe_path_part refuses (".." anywhere, parts of
// dots and spaces only, a trailing dot or space, a device name). Empty too
// when every part was dropped (".", "./").
std::string safe_relative(const std::string& text);

// True when `text` is not empty and already is its own safe relative form.
bool is_safe_relative(const std::string& text);

// The temp folder as text, or empty with "this computer has no temp folder"
// (or, where the system has short names, the sentence for a name that has
// neither a long nor a short form in the code page) in *error when given.
std::string temp_folder(std::string* error);

// True when `path` lies strictly inside `folder`, after both are made
// absolute and their existing parts resolved through links. A folder is not
// inside itself; any error answers false.
bool relative_inside(const std::string& folder, const std::string& path);

// True when the volume of `folder` can take `bytes` plus the reserve, or when
// that cannot be known (a failed query, a count of 2^63 or more); false with
// the needed and available counts written out (each when given).
bool has_room(const std::string& folder, std::uint64_t bytes, std::uint64_t* needed, std::uint64_t* available);

// Test seam: replaces the volume query of has_room (answer false for a volume
// that cannot be queried). An empty function restores the system's query.
using SpaceQuery = std::function<bool(const std::string& folder, std::uint64_t& available)>;
void set_space_query(SpaceQuery query);

}  // namespace tolvek
