#pragma once
// Loading motions by name: every motion is an SI script in its binary form, an
// entry of one archive ("qbd/motion.qbd"). A mod's JSON motion overrides the
// game's, the archive found through the mounts comes next, then any other copy
// of the archive, and last a text script "<name>.qan". Overrides and damaged
// motions are told in the log once; damaged names are kept for the mech data's
// own checks.
//
// Main thread only.

#include <set>
#include <string>

#include "draxel/qsis/si_script.h"

namespace korv3 {

// Turns a mod's JSON motion into the binary form's bytes; false with an error
// text naming the place of the fault. The game-data JSON import's
// qsis::motion_from_json unless another is set; null sets that one back.
using MotionFromJson = bool (*)(const std::string& json, std::string& bytes, std::string& error);
void set_motion_from_json(MotionFromJson reader);

bool motions_open(const char* archive_path);
void motions_close();
// Fills `script` (made and marked loaded by the caller) from the winning copy.
bool load_motion(qsis::Script& script, const char* name);
bool motion_is_broken(const char* name);
// The text fallback: "<script's name>.qan", else the name itself, found
// through the mounts.
bool read_text_motion(qsis::Script& script, const char* name);

// The texts already logged for mod overrides (source, line feed, error).
std::set<std::string>& reported_motion_sources();

}  // namespace korv3
