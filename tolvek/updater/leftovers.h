#pragma once
// What a folder copy's earlier update left beside it: the ".new" and ".old"
// folders. The player's things an interrupted update carried into them go
// back; an ".old" copy of this game is removed, anything else there is left
// alone and stands in the way of the next update.

#include <string>
#include <vector>

namespace tolvek::sdl {

// The names that stay, moved back from a ".new" or ".old" folder of this game
// into the copy's folder where they are missing; one report line a move.
std::vector<std::string> move_back_after_stop(const std::string& folder,
                                              const std::vector<std::string>& keep_names,
                                              const std::string& program_rel);

// Removes the ".old" folder when it is this game's (a real folder holding the
// program at `program_rel`); `in_the_way` (may be null) is set when an ".old"
// stays or could not be removed. One report line a thing done or refused.
std::vector<std::string> clear_old_folder(const std::string& folder, const std::string& program_rel,
                                          bool* in_the_way = nullptr);

}  // namespace tolvek::sdl
