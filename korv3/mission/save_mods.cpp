/*
 * Keeps one shared mods record, made on first use; the comparison always leaves its text empty.
 */
#include "korv3/mission/save_mods.h"

namespace korv3 {

SavedMods& saved_mods() {
    static SavedMods record;
    return record;
}

void saved_mods_reset() {
    SavedMods& record = saved_mods();
    record.mods.clear();
    record.loading = true;
}

void compare_save_mods(std::string& out) {
    out.clear();
}

}  // namespace korv3
