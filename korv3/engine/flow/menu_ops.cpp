// The facade's further menu operations: the question without argument texts,
// the Load state's mission movie, the second Win state's music, the mission
// state's value and flag that the briefing reads, the mechs' pending scores
// and the debrief's ally mask.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/mission.h"
#include "korv3/pilot/mod_campaign_game.h"
#include "korv3/pilot/pilot_file.h"

namespace korv3 {

namespace {

constexpr std::uint32_t kLoadState = 0x608F18;
constexpr std::uint32_t kSecondWinState = 0x6099A0;
// The old Win state object's word that holds its playing sound.
constexpr std::uint32_t kWinSoundWord = 28;
// The old mission object's calls that answer its campaign and mission numbers.
constexpr std::uint32_t kCallCampaign = 0x48;
constexpr std::uint32_t kCallMission = 0x4c;

void report_address(GameEngine& e, const char* routine, std::uint32_t address) {
    const qgame::UnportedArg parts[] = {qgame::arg(address)};
    (void)e.unported(routine, qgame::UnportedArgs{parts, parts + 1});
}

}  // namespace

std::int32_t GameEngine::ask_with_no_texts(std::int32_t kind, std::int32_t title_id, std::int32_t text_id,
                                           const char* text) {
    return message_box_args(kind, title_id, text_id, text, "", "");
}

void GameEngine::play_mission_movie(std::uint32_t address) {
    MenuStateCalls* state = address == kLoadState && fixed_shell_state ? fixed_shell_state(address) : nullptr;
    std::uint32_t* movie = state != nullptr ? state->movie_handle() : nullptr;
    if (movie == nullptr) {
        report_address(*this, "0x00409320", address);
        return;
    }
    std::string name;
    if (playing_mod_campaign() != nullptr) {
        const PilotFile* pilot = current_pilot();
        const auto* game = pilot != nullptr ? dynamic_cast<const ModCampaignGame*>(pilot->current) : nullptr;
        const std::optional<std::string> mission_movie = game != nullptr ? game->movie_name() : std::nullopt;
        if (!mission_movie) return;
        name = *mission_movie;
    } else {
        const std::uint32_t mission = game_mission_address(old_read32(kOldMissionStartWord));
        const auto campaign = static_cast<std::int32_t>(old_virtual_call(mission, kCallCampaign, {}));
        const auto number = static_cast<std::int32_t>(old_virtual_call(mission, kCallMission, {}));
        char text[32];
        std::snprintf(text, sizeof text, "c%dm%d", static_cast<int>(campaign), static_cast<int>(number));
        name = text;
    }
    // The player keeps the window value it was made with: the application
    // hands the movie players none of its own.
    const auto handle = static_cast<std::int32_t>(*movie);
    if (movie_load(handle, "fmv.qrd", name.c_str()) != -1) (void)movie_start(handle);
}

void GameEngine::restart_win_music(std::uint32_t address) {
    MenuStateCalls* state =
        address == kSecondWinState && fixed_shell_state ? fixed_shell_state(address) : nullptr;
    const char* name = state != nullptr ? state->win_sound_name() : nullptr;
    if (name == nullptr) {
        report_address(*this, "0x0047abe0", address);
        return;
    }
    const std::uint32_t word = address + kWinSoundWord;
    if (const std::uint32_t playing = old_read32(word); playing != 0) stop_sound(playing);
    old_write32(word, play_sound_instance(find_sound(name), 1.0f));
}

std::uint32_t GameEngine::mission_state_value() const {
    return static_cast<std::uint32_t>(mission_state().waynet);
}

bool GameEngine::mission_state_flag() const {
    return mission_state().load_complete != 0;
}

void GameEngine::start_pending_motions() {
    const std::vector<std::uint32_t>* sensors = command_target_env().sensor_entities;
    if (sensors == nullptr) return;
    // A copy: the tally may reach code that changes the list.
    const std::vector<std::uint32_t> handles = *sensors;
    const VehicleRecord* player = mech_player_refs().mech;
    for (const std::uint32_t handle : handles) {
        VehicleRecord* mech = object_for_handle<VehicleRecord>(static_cast<ObjectHandle>(handle));
        if (!is_mech(mech) || mech->data == nullptr || mech->data->chassis < 0 || mech->kill_notice == 0)
            continue;
        if (const auto tally = mech_anim_callbacks().ia_add_score)
            (void)tally(kill_notice_number(*mech, player), static_cast<std::int32_t>(mech->kill_notice));
        mech->kill_notice = 0;
    }
}

std::uint32_t GameEngine::player_score() const {
    const VehicleRecord* player = mech_player_refs().mech;
    return player != nullptr ? player->block.friends : 0;
}

}  // namespace korv3
