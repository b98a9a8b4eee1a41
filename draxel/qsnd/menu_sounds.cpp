/*
 * Keeps one replaceable table of substitute names and looks names up in it by exact,
 * case-sensitive comparison. Handing in a table also re-arms the one-time log message about an
 * empty one.
 */
#include "draxel/qsnd/menu_sounds.h"

#include <cstdio>
#include <string_view>
#include <utility>

namespace qsnd {

namespace {

struct AliasTable {
    std::vector<MenuSoundAlias> rows;
    bool told_empty = false;
};

AliasTable& table() {
    static AliasTable t;
    return t;
}

}  // namespace

void set_menu_sound_aliases(std::vector<MenuSoundAlias> rows) {
    AliasTable& t = table();
    t.rows = std::move(rows);
    t.told_empty = false;
}

const char* menu_sound_alias(const char* name) {
    if (name == nullptr) return nullptr;
    AliasTable& t = table();
    if (t.rows.empty()) {
        if (!t.told_empty) {
            t.told_empty = true;
            std::fprintf(stderr, "kv3: no menu-sound name table is set: %s has no substitute\n", name);
        }
        return nullptr;
    }
    const std::string_view wanted(name);
    // Rows are tried in order, so for a name listed twice the first row wins.
    for (const MenuSoundAlias& row : t.rows) {
        if (row.name == wanted) return row.alias.c_str();
    }
    return nullptr;
}

}  // namespace qsnd
