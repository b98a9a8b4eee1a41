/*
 * Leaves its arguments and the report lines untouched and answers empty text, so no merged folder
 * is ever mounted.
 */
#include "korv3/mods/mod_merge.h"

namespace korv3 {

std::string mod_merge_build(std::string_view /*write_folder*/,
                            const std::vector<std::string>& /*mod_folders*/,
                            const std::vector<std::string>& /*game_folders*/,
                            std::vector<std::string>* /*lines*/) {
    return std::string();
}

}  // namespace korv3
