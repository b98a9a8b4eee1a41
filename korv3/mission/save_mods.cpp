#include "korv3/mission/save_mods.h"

namespace korv3 {

void compare_save_mods(std::string& out) {
    out.clear();
}

}  // namespace korv3
