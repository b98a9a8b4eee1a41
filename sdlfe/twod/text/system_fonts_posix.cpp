/*
 * Builds the list from two environment variables and two fixed paths, without checking that the
 * folders exist.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include "sdlfe/twod/text/system_fonts.h"

namespace sdlfe {

std::vector<std::string> system_font_folders() {
    std::vector<std::string> folders;
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // A relative or empty value counts as unset; when HOME is no better, two folders remain.
    if (data_home != nullptr && data_home[0] == '/')
        folders.push_back(std::string(data_home) + "/fonts");
    else if (home != nullptr && home[0] == '/')
        folders.push_back(std::string(home) + "/.local/share/fonts");
    folders.push_back("/usr/local/share/fonts");
    folders.push_back("/usr/share/fonts");
    return folders;
}

}  // namespace sdlfe
