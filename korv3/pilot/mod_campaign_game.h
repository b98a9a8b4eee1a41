#pragma once
// A mod's campaign played as a campaign of the game's own kind: its pilots
// and saved games in the campaign's own folder, its missions, headings, field
// bases, briefings and movies taken from the mod's campaign file.
//
// While a mod campaign is played the process holds a copy of its campaign
// file, and every campaign game made or read is a ModCampaignGame. Such a game
// is stored exactly as a plain campaign game: operation 1, its mission number
// the mission's position in the file (from 1), so pilot Ann's save of the
// third mission is games/Ann0103.kv3 in the campaign's pilots folder. It reads
// the playing campaign at every call, so with no campaign played (or a
// position outside the file) every answer is the "no mission" one.
//
// Main thread only; nothing locks.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv3/mods/mod_campaign.h"
#include "korv3/pilot/game.h"

namespace korv3 {

class ModCampaignGame : public CampaignGame {
public:
    using CampaignGame::CampaignGame;

    // Loads the mission's saved game unless the game was just made by
    // advancing, the mission starts an operation or there is no save.
    bool load_saved_game() override;
    std::optional<std::string> text(std::int32_t type) override;
    // "<heading>, Mission <n>" (n counting the directly preceding missions of
    // the same heading), "Mission <n>" without a heading.
    std::string display_name() override;
    // 1 to 3 for the worlds c1 to c3, 4 for every other world; 0 without a mission.
    std::int32_t operation_number() const override;
    // The mission's number in its world; 0 without a mission.
    std::int32_t mission_number() const override;
    // The world's index; -1 without a mission.
    std::int32_t world() const override;
    // Operation 1, the next position; true (bases untouched) when the campaign is over.
    bool next_mission(std::int32_t& o, std::int32_t& m, std::int32_t& b) override;
    // The campaign's start movie at the first mission.
    std::optional<std::string> start_movie() const override;

    std::optional<std::string> briefing_name() const;
    std::optional<std::string> movie_name() const;
    bool starts_operation() const;
    bool is_last_mission() const;

private:
    const CampaignMission* current() const;
};

// Why a campaign entry of a mod cannot be played when no mounted campaign file is its.
inline constexpr char kCampaignNotMounted[] = "its campaign is not among the mounted mods'";

// Plays the mounted campaign file of the mod folder `mod` whose key name is
// `campaign` (both compared exactly): the main menu's start of a campaign
// entry of a mod. An empty answer when it is played; otherwise the reason
// (kCampaignNotMounted, or why the campaign's folder cannot be used), which
// the main menu logs with the entry.
std::string play_mod_campaign_entry(std::string_view mod, std::string_view campaign);

// The playing campaign, or null.
const CampaignFile* playing_mod_campaign();
// Stops playing a mod campaign: pilots closed, the main pilots folder and its pilots back.
void leave_mod_campaign();
// Forgets the current pilot, lets the pilot screens forget theirs, then saves
// (when changed) and closes every known pilot.
void close_all_pilots();
// Called by close_all_pilots before the pilots go: the open pilot screens
// forget the pilot they show. Empty: no screen to tell.
std::function<void()>& forget_pilot_screens();

// The campaign games a pilot makes and reads: ModCampaignGame while a mod
// campaign is played, plain CampaignGame otherwise.
std::unique_ptr<CampaignGame> new_campaign_game(PilotFile* pilot, std::int32_t operation,
                                                std::int32_t mission);
std::unique_ptr<CampaignGame> read_mod_or_plain_campaign_game(PilotFile* pilot, std::FILE* file, bool* ok);

}  // namespace korv3
