#pragma once
// The one-time carry-over of an older write folder: the game-wide mod ticks
// of kv3.cfg handed to the campaigns that used them, the pilots kept under
// pilots/mods/<mod>/<campaign> moved into their campaigns' folders, and
// kv3.cfg marked "mods_moved=1" so that the ticks are not handed out again.

#include <string>
#include <string_view>
#include <vector>

namespace korv3 {

// The report lines of the moves done, in order (pilots, ticks, the mark);
// empty for an empty write folder or one already marked. Every failure is
// silent and leaves its item as it was.
std::vector<std::string> move_mods_to_campaigns(std::string_view write_folder);

}  // namespace korv3
