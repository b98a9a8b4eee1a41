#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/known_folder.h"
#include "sdlfe/twod/text/system_fonts.h"

namespace sdlfe {

std::vector<std::string> system_font_folders() {
    // Differs from the old game: the system's own fonts folder comes first, so that a start whose WINDIR is
    // missing or names another folder still finds the fonts; WINDIR's only when the system names none.
    std::string fonts = platform::os::known_folder(platform::os::KnownFolder::fonts);
    if (!fonts.empty()) return {fonts};
    const char* windir = std::getenv("WINDIR");
    if (windir == nullptr || windir[0] == '\0') return {};
    return {std::string(windir) + "\\Fonts"};
}

}  // namespace sdlfe
