/*
 * Moves mod ticks from kv3.cfg and pilots from pilots/mods into the folders of the campaigns they
 * belong to. One scan of the mods feeds both halves: pilot folders are renamed first, then the
 * ticks are written out as each campaign's mods.txt. The mark goes into kv3.cfg last, so a run cut
 * short is taken up again by the next one, which passes over campaigns that already have their
 * pilots or mods.txt.
 */
#include "korv3/mods/campaigns/campaign_move.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/mod_info.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMark = "mods_moved=1";

// Only a whole line counts, with or without a trailing "\r": "mods_moved=10" is no mark. A last
// line without "\n" is still tested, since `end` then falls back to the text's size.
bool marked(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line == kMark) return true;
        start = end + 1;
    }
    return false;
}

bool holds(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

// Returns a line for each pilots folder moved, each mods.txt written and the mark; empty when none
// of these happened.
std::vector<std::string> move_mods_to_campaigns(std::string_view write_folder) {
    if (write_folder.empty()) return {};
    const std::string root(write_folder);
    const std::string cfg_path = root + "/kv3.cfg";
    // kv3.cfg's own reader tells of one it cannot take (naming it for what it
    // is); here such a file only reads as empty.
    std::string cfg;
    if (platform::read_regular_file(cfg_path, cfg, platform::kMaxTextFileBytes) != platform::ReadWhole::ok)
        cfg.clear();
    if (marked(cfg)) return {};

    // The ticks from the same reading: one read of the file serves both.
    const std::vector<std::string> old_ticks = enabled_mods_in(cfg);
    // Without old ticks nothing is handed out or marked, and without the old
    // pilots folder of the mods no pilots move: the mods folder is left unread.
    std::error_code old_ec;
    if (old_ticks.empty() &&
        !fs::is_directory(fs::status(platform::u8path(root) / "pilots" / "mods", old_ec)))
        return {};
    const std::vector<ModInfo> mods = scan_mods(write_folder);
    std::vector<std::string> plain, campaign_ticks;
    for (const std::string& tick : old_ticks) {
        const ModInfo* mod = find_mod(mods, tick);
        // A tick must match the mod's folder name exactly, letter case included, and a mod with a
        // problem is dropped.
        if (mod == nullptr || mod->folder != tick || !mod->problem.empty()) continue;
        (mod->makes_campaign() ? campaign_ticks : plain).push_back(tick);
    }

    // Nothing above changed the mods folder: the entries come from the same scan.
    const std::vector<CampaignEntry> list = list_campaigns(write_folder, mods);
    std::vector<std::string> pilot_lines, tick_lines;
    for (const CampaignEntry& entry : list) {
        if (entry.campaign.empty()) continue;
        std::error_code ec;
        const fs::path old_folder = platform::u8path(root) / "pilots" / "mods" / platform::u8path(entry.mod) /
                                    platform::u8path(entry.campaign);
        if (!fs::is_regular_file(fs::symlink_status(old_folder / "kv3-campaign.txt", ec))) continue;
        const fs::path new_folder = platform::u8path(campaign_folder(write_folder, entry.key)) / "pilots";
        // Anything already there, even a dangling link, keeps the old pilots where they are; so
        // does a failed look, whose type is not `not_found` either.
        if (fs::symlink_status(new_folder, ec).type() != fs::file_type::not_found) continue;
        if (!make_campaign_folder(write_folder, entry, nullptr)) continue;
        // remove() takes only empty folders, so "games" goes before its parent; pilots already in
        // either one stay and the rename then fails.
        fs::remove(new_folder / "games", ec);
        fs::remove(new_folder, ec);
        fs::rename(old_folder, new_folder, ec);
        if (ec) continue;
        fs::remove(new_folder / "kv3-campaign.txt", ec);
        pilot_lines.push_back("mods: " + entry.key + "'s pilots moved from pilots/mods/" + entry.mod + "/" +
                              entry.campaign);
    }

    const std::string game_key = builtin_campaigns().front().key;
    for (const CampaignEntry& entry : list) {
        // With plain mod A and campaign mod B ticked, the game's own campaign and B's each get the
        // list [A]; B itself is in neither.
        const bool takes = entry.key == game_key || (!entry.mod.empty() && holds(campaign_ticks, entry.mod));
        if (!takes || plain.empty()) continue;
        std::error_code ec;
        if (fs::symlink_status(platform::u8path(campaign_folder(write_folder, entry.key)) / "mods.txt", ec)
                .type() != fs::file_type::not_found)
            continue;
        if (write_campaign_mods(write_folder, entry, plain))
            tick_lines.push_back("mods: " + entry.key + " takes the " + std::to_string(plain.size()) +
                                 " mods kv3.cfg had on");
    }

    std::vector<std::string> lines = std::move(pilot_lines);
    lines.insert(lines.end(), tick_lines.begin(), tick_lines.end());
    std::error_code ec;
    // A move of pilots alone needs no mark: the renamed folder no longer passes the test for old
    // pilots.
    if (fs::is_regular_file(fs::status(platform::u8path(cfg_path), ec)) && !old_ticks.empty()) {
        const std::string end = cfg.size() >= 2 && cfg.find("\r\n") != std::string::npos ? "\r\n" : "\n";
        std::string text = cfg;
        // Without this, "a=1" would become "a=1mods_moved=1", which marked() does not recognise.
        if (!text.empty() && text.back() != '\n') text += end;
        text += std::string(kMark) + end;
        if (write_file_replacing(cfg_path, text))
            lines.push_back("mods: moved to their campaigns (kv3.cfg's " + std::string(kMark) + ")");
    }
    return lines;
}

}  // namespace korv3
