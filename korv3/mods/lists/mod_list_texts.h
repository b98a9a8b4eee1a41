#pragma once
// The words of the MODS screen's lists: a mod row's label and details line
// with what it shares with the mods above it that win over it, and the rows
// of the campaigns list with who made each campaign and why it cannot be
// played. Pure functions of their inputs, apart from the campaign rows, which
// read the campaigns list, the mods folder and orphaned folders' markers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korv3/mods/mod_info.h"

namespace korv3 {

// One row of the mods list as the list's builder fills it for a campaign.
struct ModListRow {
    ModInfo info;  // info.problem is the reason the mod cannot be used
    bool on = false;
    std::vector<std::string> shared_files;  // loose paths, or "<archive>: <entry>"
    std::vector<std::string> shared_mechs_weapons;   // mech and weapon rows
    std::int32_t shared_salvage_count = 0;        // salvage keys shared
    std::vector<std::string> shared_anim_defs;
    std::vector<std::string> anim_add_only_worlds;
    std::int32_t unread_anim_files = 0;  // the expansion's count
    std::vector<std::string> shares_with;         // folder names of the mods that win over it
    std::vector<std::string> needs_lines;     // whole sentences of needs and conflicts
};

// "[x] " or "[ ] ", the name (its folder when it has none), " !" when it
// cannot be used, loses to another mod, or is on with needs.
std::string mod_list_label(const ModListRow& row);
// The details line of the chosen row ("Cannot be used: ...", its needs, what it shares).
std::string cannot_be_used_text(const ModListRow& row, const std::vector<ModListRow>& rows);
// What the row shares with the mods that win over it, and the expansion's note.
std::string mod_shares_text(const ModListRow& row, const std::vector<ModListRow>& rows);

// One row of the MODS screen's campaigns list.
struct CampaignRow {
    std::string mod;      // the folder of the mod that makes it; empty for the game's own
    std::string file;     // its campaign file's name ("<stem>.txt"), or empty
    std::string title;    // shown in the list
    std::string author;   // the mod's author=
    std::string version;  // the mod's version=
    bool listed = false;
    std::string state;       // why it cannot be played now; empty when it can
    std::string key;         // its key in the campaigns list
    std::string base_title;  // a copy's: the title of the campaign it was copied from
};

// The rows of every campaign but Instant Action and multiplayer, in the
// campaigns list's order. The screen shows " !" after a row's title when its
// state is not empty.
std::vector<CampaignRow> campaign_state_line(std::string_view write_folder);
// "the game's own campaign", or the author ("unknown author") and ", version ".
std::string campaign_maker_line(const CampaignRow& row);

// The title an orphaned campaign folder's marker names: the text between the
// first two double quotes of its first line, when that line begins with one
// and the title is not empty; else empty.
std::string orphan_marker_title(std::string_view marker_text);

}  // namespace korv3
