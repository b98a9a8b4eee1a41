#include "korv3/mods/mods_settings.h"

namespace korv3 {

std::string& mods_write_folder() {
    static std::string folder;
    return folder;
}

std::string& mods_game_folder() {
    static std::string folder;
    return folder;
}

std::vector<std::string>& mods_in_use() {
    static std::vector<std::string> keys;
    return keys;
}

}  // namespace korv3
