#pragma once
// The campaigns a player can start into: the game's own, Instant Action,
// multiplayer and the campaigns that mods make, each with a folder of its own
// under campaigns/ in the write folder for its ticked mods, pilots, saved
// games and configuration; and the mods a campaign mounts or misses.
//
// The list is built afresh on every call; nothing is cached.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv3/mods/mod_info.h"

namespace korv3 {

enum class CampaignKind : std::int32_t {
    game = 0,
    instant_action = 1,
    mod_campaign = 2,
    saved_copy = 3,
    multiplayer = 4,
};

struct CampaignEntry {
    CampaignKind kind = CampaignKind::game;
    std::string key;        // "kv3", "ia", "mp", a mod's folder, "<mod>~<campaign>" or a leftover folder
    std::string title;      // shown to the player
    std::string mod;        // the folder of the mod that makes it; empty for the built-in entries
    std::string campaign;   // the campaign file's name less ".txt"; empty without campaign files
    std::string base;       // the key of the campaign it is laid over
    std::string problem;    // why it cannot be played; empty when it can
    bool leftover = false;  // a folder under campaigns/ whose mod is gone
};

// "kv3", "ia", "mp" with their titles, in that order.
std::vector<CampaignEntry> builtin_campaigns();
std::vector<CampaignEntry> list_campaigns(std::string_view write_folder);
// The same from the write folder's mods as scanned already (scan_mods), for a
// caller that holds that scan and changed nothing in the mods folder since.
std::vector<CampaignEntry> list_campaigns(std::string_view write_folder, const std::vector<ModInfo>& mods);
// The first entry whose key equals `key` byte for byte.
std::optional<CampaignEntry> find_campaign(const std::vector<CampaignEntry>& list, std::string_view key);
// The mod a name names: by folder name, else by name= value (ASCII case ignored).
const ModInfo* find_mod(const std::vector<ModInfo>& mods, std::string_view name);

// <write_folder>/campaigns/<key>, every separator "/".
std::string campaign_folder(std::string_view write_folder, std::string_view key);
// The relative settings values "campaigns\<key>\pilots" and "campaigns\<key>\configs".
std::string campaign_pilots_folder(std::string_view key);
std::string campaign_configs_folder(std::string_view key);

// Makes the entry's folder with its marker, pilots/games and configs; false
// with the sentence in `reason` (when given) when the folder holds files the
// game did not put there or the marker cannot be written.
bool make_campaign_folder(std::string_view write_folder, const CampaignEntry& entry, std::string* reason);
std::vector<std::string> read_campaign_mods(std::string_view write_folder, std::string_view key);
bool write_campaign_mods(std::string_view write_folder, const CampaignEntry& entry,
                         const std::vector<std::string>& mods);
std::vector<std::string> read_current_campaign_mods(std::string_view write_folder);
bool write_current_campaign_mods(std::string_view write_folder, const std::vector<std::string>& mods);

// The key of the campaign the running game was started into; "kv3" until set.
std::string& current_campaign();
// Where ticked mods now apply: "on for <title>: play it from MODS" for the
// game's own campaign, else "on for <title> from its next start".
std::string on_for_current_campaign(std::string_view write_folder);

// Writes the text beside the path (".new") and moves it over the path; false,
// with the old file whole, when that fails.
bool write_file_replacing(const std::string& path, std::string_view text);
// The whole file's bytes (read_mod_text); empty when it cannot be opened or is
// larger than a text file may be.
std::string read_text_file(const std::string& path);
void push_unique(std::vector<std::string>& list, const std::string& text);

// The mods to mount for the entry, in mounting order: its chain of mods and
// their needs, then its ticks. `own`, when given, receives the chain alone.
std::vector<std::string> campaign_mount_list(std::string_view write_folder, const CampaignEntry& entry,
                                             std::vector<std::string>* own);
// The mods the entry needs that the mods folder does not hold usable.
std::vector<std::string> campaign_missing_mods(std::string_view write_folder, const CampaignEntry& entry);
// Whether the entry plays the game's own campaign (so its saved games fit).
bool plays_main_campaign(std::string_view write_folder, const CampaignEntry& entry);

}  // namespace korv3
