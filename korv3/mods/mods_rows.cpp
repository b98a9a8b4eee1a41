#include "korv3/mods/mods_rows.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <iterator>

#include "draxel/qutil/compat.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/anim_defs.h"
#include "korv3/mods/campaigns.h"
#include "korv3/mods/mod_file_kinds.h"
#include "korv3/mods/mod_files.h"
#include "korv3/mods/mod_needs.h"

namespace korv3 {

namespace {

bool holds(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The mod's content files, lowered, sorted: what two mods can both change.
// Its description and the game's bookkeeping (an editor copy's marker
// included) are no content, so a copy and its base never share them.
std::vector<std::string> content_files(const ModInfo& mod) {
    std::vector<std::string> files;
    if (mod.path.empty()) return files;
    for (const std::string& f : list_mod_files(mod.path).files)
        if (!is_mod_meta_file(f)) files.push_back(ascii_lower(f));
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

std::vector<std::string> shared_files(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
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
    const fs::path qbd = fs::path(folder) / "qbd";
    if (!fs::is_directory(qbd, ec)) return out;
    fs::recursive_directory_iterator it(qbd, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (!it->is_regular_file(sec)) continue;
        const std::string rel = ascii_lower(fs::relative(it->path(), folder, sec).generic_string());
        if (sec || is_unread_anim_path(rel)) continue;
        std::string world;
        if (anim_defs::is_def_file(folder, rel, world)) {
            const std::string key = anim_defs::def_file_key(it->path().string());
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

    std::vector<std::vector<std::string>> files;
    files.reserve(rows.size());
    for (const ModListRow& row : rows)
        files.push_back(row.info.problem.empty() ? content_files(row.info) : std::vector<std::string>{});
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The mods on lead the rows in mount order and the mount takes each
        // file from the first that has it: a winner is an earlier row that is
        // on, and a mod that is off loses to every mod that is on.
        for (std::size_t j = 0; j < rows.size(); ++j) {
            if (i == j || !rows[j].on || (rows[i].on && j > i)) continue;
            const std::vector<std::string> shared = shared_files(files[i], files[j]);
            if (shared.empty()) continue;
            rows[i].shares_with.push_back(rows[j].info.folder);
            for (const std::string& s : shared) push_unique(rows[i].shared_files, s);
        }
        if (rows[i].info.problem.empty()) rows[i].needs_lines = campaign_entry_needs(rows[i].info, scanned, on);
    }
    // Animations: among the mods that are on, a definition or a world's whole
    // file of a mod higher in the list wins over the same of a lower one.
    std::vector<ModAnimFiles> anims(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].on || !rows[i].info.problem.empty()) continue;
        anims[i] = mod_anim_files(rows[i].info.path);
        if (rows[i].info.anim_defs_only) anims[i].whole_worlds.clear();
        for (std::size_t j = 0; j < i; ++j) {
            if (!rows[j].on || !rows[j].info.problem.empty()) continue;
            if (share_animations(rows[i], anims[i], anims[j])) push_unique(rows[i].shares_with, rows[j].info.folder);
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
