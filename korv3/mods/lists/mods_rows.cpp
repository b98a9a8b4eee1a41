#include "korv3/mods/lists/mods_rows.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <iterator>

#include "draxel/qutil/compat.h"
#include "korv3/mods/archive_tables.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/campaigns/mod_needs.h"
#include "korv3/mods/check/anim_defs.h"
#include "korv3/mods/mod_file_kinds.h"
#include "korv3/mods/mod_files.h"
#include "korv3/mods/salvage_keys.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace {

bool holds(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// What a mod that is on claims, gathered for the overlaps of the rows below it.
struct Claims {
    // Its content files, lowered, sorted (repeats kept): what two mods can
    // both change. Its description and the game's bookkeeping (an editor
    // copy's marker included) are no content, so a copy and its base never
    // share them. An entries file claims each entry it holds, as
    // "<archive>: <entry>", rather than its own name.
    std::vector<std::string> files;
    std::vector<std::string> mechs_weapons;  // "mech <key>", "weapon <key>", lowered
    std::vector<std::string> salvage;        // "" for its salvage_chance, "<world> <mission>" for the others
    ModAnimFiles anims;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The first word of a mech or weapon value, lowered; empty when it has none.
std::string first_word(std::string_view value) {
    std::size_t at = 0;
    while (at < value.size() && is_blank(value[at])) ++at;
    std::size_t end = at;
    while (end < value.size() && !is_blank(value[end])) ++end;
    return ascii_lower(value.substr(at, end - at));
}

Claims gather_claims(const ModInfo& mod) {
    Claims c;
    if (!mod.path.empty()) {
        for (const std::string& f : list_mod_files(mod.path).files) {
            if (is_mod_meta_file(f)) continue;
            const std::string archive = archive_of_entries_file(f);
            if (archive.empty()) {
                c.files.push_back(ascii_lower(f));
                continue;
            }
            for (const std::string& entry : read_archive_table(mod.path + "/" + f))
                c.files.push_back(ascii_lower(archive) + ": " + ascii_lower(entry));
        }
        std::sort(c.files.begin(), c.files.end());
        c.anims = mod_anim_files(mod.path);
        // A definitions-only mod's animation file only adds definitions.
        if (mod.anim_defs_only) c.anims.whole_worlds.clear();
    }
    for (const auto& [kind, values] : {std::pair{"mech ", &mod.mechs}, std::pair{"weapon ", &mod.weapons}})
        for (const std::string& v : *values)
            if (std::string word = first_word(v); !word.empty()) c.mechs_weapons.push_back(kind + word);
    std::int32_t chance = 0;
    if (salvage_chance_number(mod.salvage_chance, chance)) c.salvage.emplace_back();
    for (const std::string& v : mod.mission_salvage) {
        MissionSalvage entry;
        if (salvage_chance_key(v, entry)) c.salvage.push_back(ascii_lower(entry.world) + " " + std::to_string(entry.mission));
    }
    return c;
}

// The current row's file claims that the mod above also claims, or whose
// archive the mod above carries whole. True when any was added.
bool share_files(ModListRow& row, const Claims& mine, const Claims& above) {
    bool shared = false;
    const auto held = [&above](std::string_view claim) {
        return std::binary_search(above.files.begin(), above.files.end(), claim);
    };
    for (const std::string& claim : mine.files) {
        const std::size_t colon = claim.find(": ");
        if (held(claim) || (colon != std::string::npos && held(std::string_view(claim).substr(0, colon)))) {
            row.shared_files.push_back(claim);
            shared = true;
        }
    }
    return shared;
}

bool share_mechs_weapons_salvage(ModListRow& row, const Claims& mine, const Claims& above) {
    bool shared = false;
    for (const std::string& claim : mine.mechs_weapons) {
        if (!holds(above.mechs_weapons, claim)) continue;
        row.shared_mechs_weapons.push_back(claim);
        shared = true;
    }
    for (const std::string& claim : mine.salvage) {
        if (!holds(above.salvage, claim)) continue;
        ++row.shared_salvage_count;
        shared = true;
    }
    return shared;
}

// Steps the animation claims of a mod that is on against one above it: the
// definitions that meet one of its (same key, same world or either for all),
// and the worlds for which the upper mod carries the whole file. True when
// anything was added.
bool share_animations(ModListRow& row, const ModAnimFiles& mine, const ModAnimFiles& above) {
    bool shared = false;
    for (const auto& def : mine.defs) {
        // Named copies of the pair's parts: a lambda may not capture structured bindings everywhere.
        const std::string& world = def.first;
        const std::string& key = def.second;
        const bool meets = std::any_of(above.defs.begin(), above.defs.end(), [&](const auto& other) {
            return other.second == key && (other.first == world || world.empty() || other.first.empty());
        });
        if (meets) {
            row.shared_anim_defs.push_back((world.empty() ? std::string("all worlds") : world) + " " + key);
            shared = true;
        }
    }
    std::set<std::string> worlds;
    for (const auto& def : mine.defs) {
        if (def.first.empty())
            worlds.insert(above.whole_worlds.begin(), above.whole_worlds.end());
        else if (above.whole_worlds.count(def.first))
            worlds.insert(def.first);
    }
    for (const std::string& w : worlds) {
        if (holds(row.anim_add_only_worlds, w)) continue;
        row.anim_add_only_worlds.push_back(w);
        shared = true;
    }
    return shared;
}

}  // namespace

ModAnimFiles mod_anim_files(const std::string& folder) {
    namespace fs = std::filesystem;
    ModAnimFiles out;
    std::error_code ec;
    const fs::path qbd = platform::u8path(folder) / "qbd";
    if (!fs::is_directory(qbd, ec)) return out;
    fs::recursive_directory_iterator it(qbd, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (!it->is_regular_file(sec)) continue;
        const std::string rel =
            ascii_lower(platform::u8generic(fs::relative(it->path(), platform::u8path(folder), sec)));
        if (sec || is_unread_anim_path(rel)) continue;
        std::string world;
        if (anim_defs::is_def_file(folder, rel, world)) {
            const std::string key = anim_defs::def_file_key(platform::u8text(it->path()));
            if (!key.empty()) out.defs.emplace_back(world, key);
            continue;
        }
        const std::size_t first = rel.find('/');
        const std::size_t second = first == std::string::npos ? first : rel.find('/', first + 1);
        if (second == std::string::npos) continue;
        const std::string rest = rel.substr(second + 1);
        if (rest == "anim/metadata.json" || rest == "anim.qbd" || rest == "anim.zip")
            out.whole_worlds.insert(rel.substr(first + 1, second - first - 1));
    }
    return out;
}

std::vector<ModListRow> mod_list_info(std::string_view write_folder, const std::vector<std::string>& on) {
    return mod_list_info(scan_mods(write_folder), on);
}

std::vector<ModListRow> mod_list_info(const std::vector<ModInfo>& scanned,
                                       const std::vector<std::string>& on) {
    std::vector<ModListRow> rows;
    std::vector<bool> taken(scanned.size(), false);
    auto take = [&](std::size_t i) {
        taken[i] = true;
        ModListRow row;
        row.info = scanned[i];
        row.on = holds(on, row.info.folder);
        rows.push_back(std::move(row));
    };
    for (const std::string& name : on) {
        for (std::size_t i = 0; i < scanned.size(); ++i) {
            if (!taken[i] && scanned[i].folder == name) {
                take(i);
                break;
            }
        }
    }
    for (std::size_t i = 0; i < scanned.size(); ++i)
        if (!taken[i]) take(i);

    for (ModListRow& row : rows) {
        if (!row.info.problem.empty()) continue;
        // Its needs as if it were on.
        std::vector<std::string> keys = on;
        if (!row.on) keys.push_back(row.info.folder);
        row.needs_lines = campaign_entry_needs(row.info, scanned, keys);
    }
    for (ModListRow& row : rows) {
        if (row.info.path.empty()) continue;
        for (const std::string& f : list_mod_files(row.info.path).files)
            if (is_unread_anim_path(ascii_lower(f))) ++row.unread_anim_files;
    }
    // Overlaps, among the mods that are on only: the mods on lead the rows in
    // mount order and the mount takes each thing from the first that has it,
    // so each overlap is the lower row's, naming the row above.
    std::vector<Claims> claims(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].on || !rows[i].info.problem.empty()) continue;
        claims[i] = gather_claims(rows[i].info);
        for (std::size_t j = 0; j < i; ++j) {
            if (!rows[j].on || !rows[j].info.problem.empty()) continue;
            bool shared = share_animations(rows[i], claims[i].anims, claims[j].anims);
            shared = share_files(rows[i], claims[i], claims[j]) || shared;
            shared = share_mechs_weapons_salvage(rows[i], claims[i], claims[j]) || shared;
            if (shared) push_unique(rows[i].shares_with, rows[j].info.folder);
        }
    }
    return rows;
}

std::string count_noun(std::int64_t count, std::string_view singular, std::string_view plural) {
    return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

void append_missions(std::vector<ModsMission>& list, const std::vector<ModsMission>& more) {
    for (const ModsMission& m : more) {
        const bool held = std::any_of(list.begin(), list.end(), [&m](const ModsMission& h) {
            return h.number == m.number && compat::stricmp_ascii(h.world.c_str(), m.world.c_str()) == 0;
        });
        if (!held) list.push_back(m);
    }
}

ModInfo find_mod_info(const std::vector<ModInfo>& mods, std::string_view folder) {
    for (const ModInfo& m : mods)
        if (m.folder == folder) return m;
    return ModInfo{};
}

}  // namespace korv3
