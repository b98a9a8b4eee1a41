#pragma once
// A mod's campaign file: its name, starting stock, movies and missions in play
// order under operation headings. Read strictly, unlike mod.txt: the first
// problem refuses the whole campaign and names the line.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korv3 {

struct CampaignMission {
    std::string world;        // the world's folder name, as written
    std::int32_t number = 0;  // 1 to 99: the world's mission m<number>
    std::string briefing;     // empty for none ("-" or not given)
    std::string movie;        // empty for none ("-" or not given)
    std::int32_t bases = -1;  // field bases 0 to 3; -1 when neither the line nor its operation gives one
    std::string heading;      // the heading of the last op= line before it
    std::int32_t line = 0;    // the line of the file that declares it
};

struct CampaignFile {
    std::string mod;       // the folder name of the mod that holds the file
    std::string file;      // the campaign= value, as written
    std::string key_name;  // the file's name without ".txt": its pilots' folder
    std::string name;      // name=
    std::string stock = "default";
    std::string movie_start;
    std::string movie_end;
    std::vector<CampaignMission> missions;  // file order, at most 99
    std::string error;                      // the first problem; empty when the file was read in full

    // The first mission, in file order, that `check` refuses; null when none.
    const CampaignMission* find_failing_mission(
        const std::function<bool(const CampaignMission&)>& check) const;

    // "<mod>~<key_name>": the campaign's key in the campaigns list.
    std::string key() const;
    // campaigns/<key> under the write folder.
    std::filesystem::path folder() const;
    // Makes a copy of this record the playing campaign and switches the pilots
    // to its folder; false with the folder's problem in `reason`, nothing
    // changed. Lives with the campaign game (korv3/pilot/mod_campaign_game.cpp).
    bool start_playing(std::string& reason) const;
};

// Reads a campaign file's whole text into `campaign` (mod, file and key_name
// are not touched). False with `error` set at the first problem.
bool campaign_parse(std::string_view text, CampaignFile& campaign);

// Loads the campaign file that the `campaign=` value `value` of the mod in
// `folder` (whose folder name is `mod_name`) names. False with `error` set
// when the value does not name a file inside the mod, its name cannot name a
// pilots' folder, the file is not there, or the file does not parse.
bool load_mod_campaign(std::string_view folder, std::string_view mod_name, std::string_view value,
                       CampaignFile& campaign);

// The campaign files that the mount accepted, in the order accepted.
std::vector<CampaignFile>& mod_campaigns();

}  // namespace korv3
