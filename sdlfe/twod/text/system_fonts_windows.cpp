#include <cstdlib>
#include <string>
#include <vector>

#include "sdlfe/twod/text/system_fonts.h"

namespace sdlfe {

std::vector<std::string> system_font_folders() {
    const char* windir = std::getenv("WINDIR");
    if (windir == nullptr) return {};
    return {std::string(windir) + "\\Fonts"};
}

}  // namespace sdlfe
