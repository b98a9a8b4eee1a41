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

}  // namespace platform
