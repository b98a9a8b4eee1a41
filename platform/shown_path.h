#pragma once

#include <algorithm>
#include <string>

namespace platform {

// A path as a sentence for the player shows it: in this system's own
// separators. Paths are kept with "/" inside the program; only Windows
// writes them with "\" for the player.
inline std::string shown_path(std::string text) {
#ifdef _WIN32
    std::replace(text.begin(), text.end(), '/', '\\');
#endif
    return text;
}

// A path in the game's own form ("qbd\c1\draxel.qbd", the old game's "\"
// between its parts) as the player reads it: in this system's separators.
inline std::string shown_game_path(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return shown_path(std::move(text));
}

}  // namespace platform
