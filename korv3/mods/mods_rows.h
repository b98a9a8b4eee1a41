#pragma once
// The rows the MODS screens list: one row a mod of the mods folder (its
// record, whether it is ticked, the other mods that change the same files,
// what stands in the way of turning it on) and one row a campaign of the
// campaigns list; the texts those rows show, and the missions of a campaign.
// Everything is read afresh from the folders at each call; nothing is cached.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korv3/mods/mod_info.h"
#include "korv3/mods/mods_missions.h"

namespace korv3 {

struct ModListRow {
    ModInfo mod;
    bool ticked = false;  // named in the list's on names
    std::vector<std::string>
        overlaps;  // folder names of the other listed mods sharing a file with it, row order
    std::vector<std::int32_t> shared;   // for each overlap, how many files the two share
    std::vector<std::string> warnings;  // what stands in the way of turning it on (mod_needs)
};

// One row for each mod of the mods folder: first those named in `on`, in that
// order (a name without a mod gives no row; a name given twice one row), then
// the others in the scan's order. A row is ticked when `on` names it.
std::vector<ModListRow> mod_list_info(std::string_view write_folder, const std::vector<std::string>& on);
// The same over mods already scanned.
std::vector<ModListRow> mod_list_info(const std::vector<ModInfo>& scanned,
                                      const std::vector<std::string>& on);

// "[x] " or "[ ] ", the title (the folder name without one), then " !" when
// the mod cannot be used, overlaps another, or is ticked and has warnings.
std::string mods_row_text(const ModListRow& row);
// The details of a row: "Cannot be used: " and the reason; otherwise its
// warnings (led by "Turned on: " when it is off) and a sentence for each mod
// it shares files with, saying which of the two comes first and so wins.
std::string cannot_be_used_text(const ModListRow& row, const std::vector<ModListRow>& rows);

// "1 pilot", "0 pilots", "2 pilots".
std::string count_noun(std::int64_t count, std::string_view singular, std::string_view plural);

struct CampaignRow {
    std::string mod;   // the mod that makes it; empty for the game's own campaign
    std::string file;  // the name of its campaign file
    std::string title;
    std::string author;
    std::string version;
    bool ready = true;        // its entry has no problem of its own
    std::string reason;       // why it cannot be played; empty when it can
    std::string key;          // the campaigns list's key
    std::string copied_from;  // for a saved copy, the title of the campaign it was copied from
};

// One row for every entry of the campaigns list but Instant Action and
// multiplayer, in the list's order.
std::vector<CampaignRow> mods_campaign_rows(std::string_view write_folder);
// "the game's own campaign" for a row with a key and no mod; else the author
// ("unknown author" without one), then ", version " and the version.
std::string campaign_row_info(const CampaignRow& row);

// Appends the missions not yet in `list` (the same world, ASCII case ignored,
// and the same number); those appended earlier in the call count as held.
void append_missions(std::vector<ModsMission>& list, const std::vector<ModsMission>& more);
// A copy of the first mod whose folder name equals `folder` byte for byte;
// an empty record when none does.
ModInfo find_mod_info(const std::vector<ModInfo>& mods, std::string_view folder);

}  // namespace korv3
