#include "korv3/mods/mods_rows.h"

#include <algorithm>
#include <iterator>

#include "draxel/qutil/compat.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/campaigns.h"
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

}  // namespace

std::vector<ModListInfo> mod_list_info(std::string_view write_folder, const std::vector<std::string>& on) {
    return mod_list_info(scan_mods(write_folder), on);
}

std::vector<ModListInfo> mod_list_info(const std::vector<ModInfo>& scanned,
                                       const std::vector<std::string>& on) {
    std::vector<ModListInfo> rows;
    std::vector<bool> taken(scanned.size(), false);
    auto take = [&](std::size_t i) {
        taken[i] = true;
        ModListInfo row;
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
    for (const ModListInfo& row : rows)
        files.push_back(row.info.problem.empty() ? content_files(row.info) : std::vector<std::string>{});
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The mods on lead the rows in mount order and the mount takes each
        // file from the first that has it: a winner is an earlier row that is
        // on, and a mod that is off loses to every mod that is on.
        for (std::size_t j = 0; j < rows.size(); ++j) {
            if (i == j || !rows[j].on || (rows[i].on && j > i)) continue;
            const std::vector<std::string> shared = shared_files(files[i], files[j]);
            if (shared.empty()) continue;
            rows[i].winners.push_back(rows[j].info.folder);
            for (const std::string& s : shared) push_unique(rows[i].shared_files, s);
        }
        if (rows[i].info.problem.empty()) rows[i].needs = campaign_entry_needs(rows[i].info, scanned, on);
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
