#pragma once
// One motion (an SI script's binary form, as an entry of the motion archive
// holds it) rebuilt from the JSON document the outside data tool writes for
// it: loop_time, frame_count and the parts, each with its name and one
// translation and rotation per frame. Every part gets frame_count + 1 keys,
// the last repeating the first to close the loop.

#include <string>
#include <string_view>

namespace qsis {

inline constexpr unsigned kMostMotionFrames = 100000;
inline constexpr unsigned kMostMotionParts = 1024;

// True with the entry's bytes in `out`; false with one sentence in `error`
// ("line N (at $.parts[2].frames[7].rotation): no \"w\""), `out` untouched.
bool motion_from_json(std::string_view text, std::string& out, std::string& error);

}  // namespace qsis
