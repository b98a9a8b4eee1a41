#include "korv3/mods/effective_changes.h"

namespace korv3 {

bool mp_mounted_part(std::string_view /*mod_file*/, std::string_view /*relative*/,
                     std::string_view /*game_folder*/, std::string& /*name*/, std::string& /*content*/) {
    return false;
}

}  // namespace korv3
