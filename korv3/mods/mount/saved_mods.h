#pragma once
// The mods a saved game was made with, and what changed since.
//
// Every save holds, in its section "Mods", at most one text entry: "entry"
// (the MODS campaign the run plays, when its mount list counts) or else
// "identity" (the run's mounted mods, when they count) or else nothing. A
// load empties the loaded records first, so a save without the section reads
// as made without mods; the first mission load after it asks once for the
// sentence that tells the player how the mods in use now differ.
//
// Both records are plain text: a "#" comment line naming docs/modding.md,
// then lines of a key, one blank and a value, each ended by a line feed;
// hashes as 16 lower-case hexadecimal digits. The readers never refuse a
// record: unknown lines are skipped, a carriage return before a line feed is
// dropped.
//
// Main thread only; nothing locks.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/mount/mounted_mods.h"

namespace qsave {
struct Section;
}

namespace korv3 {

// The campaign a run plays, or the one a save was made in.
struct CampaignIdentity {
    std::string entry;                    // the campaign entry's key
    std::string name;                     // its title; may be empty
    std::vector<std::string> bases;       // the keys it builds on, nearest first (at most 64 recorded)
    std::uint64_t ticks = 0;              // mods hash of its ticked mods
    std::vector<std::string> tick_names;  // display names of the ticked mods that count, once each
    std::uint64_t mounted = 0;            // mods hash of its whole mount list

    // A campaign counts only with a key and a mount list that counts.
    bool is_campaign() const { return !entry.empty() && mounted != 0; }
    // How a sentence names it: the title, else the key.
    const std::string& label() const { return name.empty() ? entry : name; }
};

// This run's campaign (empty when the run plays no campaign entry).
CampaignIdentity& campaign_identity();
// What the last loaded save's "identity" entry held (hash and names only).
MountedMods& loaded_mods_record();
// What the last loaded save's "entry" entry held.
CampaignIdentity& loaded_campaign_identity();
// Set by every load, cleared by the first comparison after it.
bool& save_mods_pending();

// Fills campaign_identity for the run started into `entry`.
void record_campaign_identity(std::string_view write_folder, const CampaignEntry& entry);

std::string save_mods_record(const MountedMods& mods);
MountedMods read_mods_record(std::string_view text);
std::string save_campaign_record(const CampaignIdentity& identity);
CampaignIdentity read_campaign_record(std::string_view text);

// Registers the save section "Mods" (order 1); a second call changes nothing.
void register_mods_section();
void save_mods_section(qsave::Section& section, void* user);
void load_mods_section(qsave::Section& section, const char* item, const void* data, std::uint32_t length,
                       void* user);
// Before a saved game is read: both loaded records emptied, the comparison due.
void forget_loaded_mods();

// The sentence for the first mission load after a saved game was loaded, or
// an empty text (also on every later load). A sentence is logged once.
std::string compare_save_mods();
// Names joined with ", "; "(unnamed)" or "none" when that is empty.
std::string join_mod_names(const std::vector<std::string>& names);
std::string join_tick_names(const std::vector<std::string>& names);

}  // namespace korv3
