/*
 * Turns mods list rows and campaigns list entries into the words the player reads. The label and
 * details functions work only from the rows passed in, whose share and needs lists must already be
 * filled; the details line joins the needs with the share text. The campaign rows instead read the
 * campaigns list, the mods folder and leftover markers afresh on every call, and give each row at
 * most one reason why it cannot be played.
 */
#include "korv3/mods/lists/mod_list_texts.h"

#include <map>
#include <set>

#include "korv3/mods/campaigns/campaigns.h"

namespace korv3 {

namespace {

// The nouns bring their own leading space: 1 with " file" gives "1 file", and 0 takes the plural.
std::string counted(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + (n == 1 ? one : many);
}

std::string joined(const std::vector<std::string>& parts, const char* between) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += between;
        out += parts[i];
    }
    return out;
}

}  // namespace

std::string mod_list_label(const ModListRow& row) {
    std::string label = row.on ? "[x] " : "[ ] ";
    label += row.info.name.empty() ? row.info.folder : row.info.name;
    // Needs are filled for rows that are off too, as if they were on, so they earn the mark only
    // when the mod is on.
    if (!row.info.problem.empty() || !row.shares_with.empty() || (row.on && !row.needs_lines.empty())) label += " !";
    return label;
}

std::string mod_shares_text(const ModListRow& row, const std::vector<ModListRow>& rows) {
    std::string note;
    // Built first because it can stand alone: with no winning mods it is the whole answer,
    // otherwise it is appended after "; ".
    if (row.unread_anim_files >= 1)
        note = counted(row.unread_anim_files, " animation file", " animation files") +
               " Varrow's Reach does not read";
    if (row.shares_with.empty()) return note;

    std::vector<std::string> names;
    for (const std::string& key : row.shares_with) {
        std::string name = key;
        // A folder with no matching row, or whose mod has no name, is shown by its folder name.
        for (const ModListRow& other : rows)
            if (other.info.folder == key && !other.info.name.empty()) {
                name = other.info.name;
                break;
            }
        names.push_back(name);
    }
    const std::string shares_with = joined(names, ", ");

    std::int64_t loose = 0, entries = 0;
    std::set<std::string> archives;
    std::map<std::string, std::int64_t> by_name;
    for (const std::string& f : row.shared_files) {
        const std::size_t at = f.size() >= 2 ? f.find(": ") : std::string::npos;
        if (at == std::string::npos) {
            ++loose;
            continue;
        }
        ++entries;
        archives.insert(f.substr(0, at));
        // Tallied by entry name across archives: "a: x", "b: x" and "b: y" read "3 entries in 2
        // files (x in 2)".
        ++by_name[f.substr(at + 2)];
    }
    std::string top;
    std::int64_t top_count = 0;
    for (const auto& [name, count] : by_name)  // byte order: the first of equal counts stays
        if (count > top_count) {
            top = name;
            top_count = count;
        }

    std::vector<std::string> parts;
    if (loose > 0) parts.push_back(counted(loose, " file", " files"));
    if (entries > 0) {
        std::string p = counted(entries, " entry", " entries") + " in " +
                        counted(static_cast<std::int64_t>(archives.size()), " file", " files") + " (" + top;
        // For a single entry the count would add nothing, so only its name stays in the brackets.
        if (entries != 1) p += " in " + std::to_string(top_count);
        parts.push_back(p + ")");
    }
    if (!row.shared_mechs_weapons.empty())
        parts.push_back(
            counted(static_cast<std::int64_t>(row.shared_mechs_weapons.size()), " mech/weapon", " mechs/weapons"));
    if (!row.shared_anim_defs.empty())
        parts.push_back(
            counted(static_cast<std::int64_t>(row.shared_anim_defs.size()), " animation", " animations"));
    if (row.shared_salvage_count != 0)
        parts.push_back(row.shared_salvage_count == 1 ? "its salvage chance" : "its salvage chances");
    const std::string worlds = joined(row.anim_add_only_worlds, ", ");

    std::string sentence;
    if (!parts.empty()) {
        sentence = "Shares " + joined(parts, " and ") + " with " + shares_with;
        sentence += worlds.empty() ? ", which wins" : ", which wins; its animations only add to " + worlds;
    } else {
        // The list's builder names a winning mod only after adding some share to the row, so when
        // nothing was counted above there is at least one world to name.
        sentence = "Its animations only add to " + worlds + ": " + shares_with + " has the whole world's";
    }
    if (!note.empty()) sentence += "; " + note;
    return sentence;
}

std::string cannot_be_used_text(const ModListRow& row, const std::vector<ModListRow>& rows) {
    // A problem hides everything else; the list's builder works out neither needs nor overlaps for
    // such a row.
    if (!row.info.problem.empty()) return "Cannot be used: " + row.info.problem;
    std::string needs = joined(row.needs_lines, " ");
    if (!needs.empty() && !row.on) needs = "Turned on: " + needs;
    const std::string shares = mod_shares_text(row, rows);
    if (!needs.empty() && !shares.empty()) return needs + " " + shares;
    return needs.empty() ? shares : needs;
}

std::string orphan_marker_title(std::string_view text) {
    const std::string_view line = text.substr(0, text.find('\n'));
    if (line.size() < 3 || line[0] != '"') return {};
    const std::size_t close = line.find('"', 1);
    // The second quote at index 1 means an empty title. For "Iron Dawn" in quotes it is at index
    // 10, and the nine characters between are returned.
    if (close == std::string_view::npos || close < 2) return {};
    return std::string(line.substr(1, close - 1));
}

std::vector<CampaignRow> campaign_state_line(std::string_view write_folder) {
    const std::vector<CampaignEntry> entries = list_campaigns(write_folder);
    const std::vector<ModInfo> mods = scan_mods(write_folder);
    std::vector<CampaignRow> rows;
    for (const CampaignEntry& e : entries) {
        if (e.kind == CampaignKind::instant_action || e.kind == CampaignKind::multiplayer) continue;
        CampaignRow row;
        row.mod = e.mod;
        row.file = e.campaign.empty() ? std::string() : e.campaign + ".txt";
        row.title = e.title;
        row.key = e.key;
        row.listed = true;
        // With no matching mod both fields stay empty, which campaign_maker_line words as an
        // unknown author.
        for (const ModInfo& m : mods)
            if (m.folder == e.mod) {
                row.author = m.author;
                row.version = m.version;
            }
        if (e.kind == CampaignKind::saved_copy) {
            if (const auto base = find_campaign(entries, e.base)) row.base_title = base->title;
        }
        // The first reason that applies wins: leftover, then the entry's own problem, then missing
        // mods, which are looked up only when neither of the others holds.
        if (e.leftover) {
            const std::string marker =
                read_text_file(campaign_folder(write_folder, e.key) + "/kv3-campaign.txt");
            // A marker without a readable title leaves the title from the campaigns list in place.
            if (std::string title = orphan_marker_title(marker); !title.empty()) row.title = title;
            row.state =
                "its mod is not in the mods folder any more (its pilots and saves are kept: import it again)";
        } else if (!e.problem.empty()) {
            row.state = e.problem;
            // A campaign with a problem is listed by its file name when it has one, in place of
            // its title.
            if (!row.file.empty()) row.title = row.file;
        } else {
            const std::vector<std::string> missing = campaign_missing_mods(write_folder, e);
            if (!missing.empty())
                row.state = "these mods are not there any more (turn them off or import them again): " +
                            joined(missing, ", ");
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string campaign_maker_line(const CampaignRow& row) {
    // The key is tested as well, so a row that was never filled is not taken for the game's own
    // campaign.
    if (row.mod.empty() && !row.key.empty()) return "the game's own campaign";
    std::string line = row.author.empty() ? "unknown author" : row.author;
    if (!row.version.empty()) line += ", version " + row.version;
    return line;
}

}  // namespace korv3
