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

std::string title_of(const ModInfo& mod) {
    return mod.name.empty() ? mod.folder : mod.name;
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

std::size_t shared_count(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::size_t n = 0;
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i < *j) {
            ++i;
        } else if (*j < *i) {
            ++j;
        } else {
            ++n;
            ++i;
            ++j;
        }
    }
    return n;
}

}  // namespace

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
        row.mod = scanned[i];
        row.ticked = holds(on, row.mod.folder);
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
        files.push_back(row.mod.problem.empty() ? content_files(row.mod) : std::vector<std::string>{});
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t j = 0; j < rows.size(); ++j) {
            if (i == j) continue;
            const std::size_t n = shared_count(files[i], files[j]);
            if (n == 0) continue;
            rows[i].overlaps.push_back(rows[j].mod.folder);
            rows[i].shared.push_back(static_cast<std::int32_t>(n));
        }
        if (rows[i].mod.problem.empty()) rows[i].warnings = campaign_entry_needs(rows[i].mod, scanned, on);
    }
    return rows;
}

std::string mods_row_text(const ModListRow& row) {
    std::string text = row.ticked ? "[x] " : "[ ] ";
    text += title_of(row.mod);
    if (!row.mod.problem.empty() || !row.overlaps.empty() || (row.ticked && !row.warnings.empty()))
        text += " !";
    return text;
}

std::string cannot_be_used_text(const ModListRow& row, const std::vector<ModListRow>& rows) {
    if (!row.mod.problem.empty()) return "Cannot be used: " + row.mod.problem;
    std::string text;
    auto add = [&text](const std::string& sentence) {
        if (!text.empty()) text += ' ';
        text += sentence;
    };
    if (!row.warnings.empty()) {
        std::string joined;
        for (const std::string& w : row.warnings) joined += (joined.empty() ? "" : " ") + w;
        add(row.ticked ? joined : "Turned on: " + joined);
    }
    const auto self = std::find_if(rows.begin(), rows.end(),
                                   [&row](const ModListRow& r) { return r.mod.folder == row.mod.folder; });
    for (std::size_t k = 0; k < row.overlaps.size(); ++k) {
        const auto other = std::find_if(rows.begin(), rows.end(),
                                        [&](const ModListRow& r) { return r.mod.folder == row.overlaps[k]; });
        if (other == rows.end()) continue;
        const std::int64_t n = k < row.shared.size() ? row.shared[k] : 0;
        std::string sentence =
            "It changes " + count_noun(n, "file", "files") + " that " + title_of(other->mod) + " changes too";
        if (row.ticked && other->ticked) {
            // The mount takes each file from the first ticked mod that has it.
            const bool first = self != rows.end() && self < other;
            sentence +=
                "; " + (first ? title_of(row.mod) : title_of(other->mod)) + " is ticked first and wins";
        }
        add(sentence + ".");
    }
    return text;
}

std::string count_noun(std::int64_t count, std::string_view singular, std::string_view plural) {
    return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

std::vector<CampaignRow> mods_campaign_rows(std::string_view write_folder) {
    const std::vector<CampaignEntry> list = list_campaigns(write_folder);
    const std::vector<ModInfo> mods = scan_mods(write_folder);
    std::vector<CampaignRow> rows;
    for (const CampaignEntry& e : list) {
        if (e.kind == CampaignKind::instant_action || e.kind == CampaignKind::multiplayer) continue;
        CampaignRow row;
        row.mod = e.mod;
        row.file = e.campaign;
        row.title = e.title.empty() ? e.key : e.title;
        row.key = e.key;
        row.ready = e.problem.empty();
        if (!e.mod.empty()) {
            const ModInfo mod = find_mod_info(mods, e.mod);
            row.author = mod.author;
            row.version = mod.version;
        }
        if (e.leftover) {
            row.reason =
                "its mod is not in the mods folder any more (its pilots and saves are kept: import it again)";
        } else {
            std::string missing;
            for (const std::string& tick : read_campaign_mods(write_folder, e.key)) {
                if (find_mod_info(mods, tick).folder.empty() && !tick.empty())
                    missing += (missing.empty() ? "" : ", ") + tick;
            }
            if (!missing.empty())
                row.reason =
                    "these mods are not there any more (turn them off or import them again): " + missing;
            else
                row.reason = e.problem;
        }
        if (e.kind == CampaignKind::saved_copy) {
            const auto base = find_campaign(list, e.base);
            row.copied_from = base ? (base->title.empty() ? base->key : base->title) : e.base;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string campaign_row_info(const CampaignRow& row) {
    if (row.mod.empty() && !row.key.empty()) return "the game's own campaign";
    std::string text = row.author.empty() ? "unknown author" : row.author;
    if (!row.version.empty()) text += ", version " + row.version;
    return text;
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
