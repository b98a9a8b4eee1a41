#pragma once
// What a saved copy of a campaign changes from the campaign it was saved
// from: the chain of campaigns behind it is followed through the campaigns
// list, the copy's files and mod.txt items are compared with the chain's,
// and the result is told in a few sentences for INFO.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "korv3/mods/mod_info.h"

namespace korv3 {

struct CampaignCopyDiff {
    bool is_copy = false;
    std::string base_key;
    std::string base_title;
    std::string missing_key;
    std::vector<std::string> changed_files;
    std::vector<std::string> game_files_replaced;
    std::vector<std::string> new_files;
    std::vector<std::string> same_files;
    std::vector<std::string> changed_items;
    std::vector<std::string> added_items;
};

// The sentences INFO shows for the mod `key` of the mods folder under
// `write_folder`; empty when it is no copy. `game_folder` may be empty.
std::vector<std::string> describe_campaign(std::string_view write_folder, std::string_view game_folder,
                                           std::string_view key);
CampaignCopyDiff compare_campaign_copy(std::string_view write_folder, std::string_view game_folder,
                                       std::string_view key);
std::vector<std::string> describe_copy_changes(const CampaignCopyDiff& diff);

// Lower-cased relative path to full path of every regular file of the mod but
// its top mod.txt, kv3-mod-added.txt and kv3-campaign.txt.
std::map<std::string, std::string> mod_file_list(std::string_view mod_folder);
// "mech <row>", "weapon <row>", "world <w>", "Instant Action world <w>", "campaign <c>".
std::map<std::string, std::string> mod_items(const ModInfo& mod);
// Up to six joined with ", " and " and "; more: the first six, " and N more".
std::string short_list(const std::vector<std::string>& texts);
// The words of a mech= or weapon= value up to the first holding "=".
std::string row_key(std::string_view value);

}  // namespace korv3
