/*
 * Turns the parsed command line into what the session starts with. Names are resolved with the
 * help of the mounted archives; a viewer is merely constructed here, while a mission start is also
 * registered with the engine. A briefing is a second step, because its walk creates a pilot and
 * needs a started application. Both steps write to one StartTarget, and the second leaves it alone
 * once the first has chosen or refused something.
 */
#include "sdlfe/viewers/start_target.h"

#include <cstdio>
#include <string>
#include <utility>

#include "draxel/qpaths/mounts.h"
#include "korv3/mission/mission.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "sdlfe/startup/args.h"

namespace sdlfe {

namespace {

// An Instant Action start: a wave game (mode 2) from wave W, four units of
// the fifth mech.
constexpr std::int32_t kActionMech = 5;
constexpr std::int32_t kActionUnits = 4;
constexpr std::int32_t kActionWaveMode = 2;
// A network start's setting.
constexpr float kNetworkSetting = 2.0f;

bool game_archive_exists(const std::string& path) {
    return korv3::mount_exists(path);
}

// The campaign a briefing can be asked of; 0 for a world of no campaign.
std::int32_t briefing_campaign(const std::string& world) {
    // These numbers are compared with a game's operation, which counts from 1, whereas the
    // engine's world index gives c1 as 0. Both c4 and c4b map to campaign 4, so within it only the
    // mission number selects the game.
    if (world == "c1") return 1;
    if (world == "c2") return 2;
    if (world == "c3") return 3;
    if (world == "c4" || world == "c4b") return 4;
    return 0;
}

// From the main menu to the briefing, on the 640 x 480 menu screen: the
// campaign, the pilot's game, then the right-anchored button that opens it.
constexpr ScriptedClick kBriefingClicks[] = {
    {.frame = 40, .x = 70, .y = 60},
    {.frame = 80, .x = 150, .y = 135},
    {.frame = 100, .x = 470, .y = 320, .lab_default = 2},
};

}  // namespace

// Angles arrive in degrees and leave in radians: a look of 90 becomes about 1.5708. Without a
// given position the default of FlyConfig, 60 units up, stays in place.
FlyConfig fly_config(const Args& args, const ArchiveExists& exists) {
    FlyConfig config;
    const WorldName name = parse_world_name(args.mission, args.variant, exists);
    config.world = name.world;
    config.variant = name.variant;
    config.mission = name.mission;
    if (args.pos_given) config.position = args.pos;
    config.yaw = args.look[0] * kDegree;
    config.pitch = args.look[1] * kDegree;
    config.shot_file = args.shot_file;
    config.shot_frame = args.shot_frame;
    config.frames = args.frames;
    return config;
}

// The position is copied even when none was given, so camera_given is what tells a chosen camera
// from leftover values.
korv3::GameEngine::DirectStart direct_start_of(const MissionName& mission, const Args& args) {
    korv3::GameEngine::DirectStart start;
    start.world = korv3::world_index(mission.world.c_str());
    start.engine_mode = mission.kind;
    start.mission = mission.mission;
    start.camera_given = args.pos_given;
    for (int i = 0; i < 3; ++i) start.camera_position[i] = args.pos[static_cast<std::size_t>(i)];
    start.camera_heading = args.look[0] * kDegree;
    start.camera_pitch = args.look[1] * kDegree;
    return start;
}

StartTarget make_start_target(const Args& args, korv3::GameEngine& engine, SdlInput* input,
                              platform::Render3D* renderer) {
    StartTarget target;
    // Flying needs a mission name as well; --fly alone falls through to the dialog and movie
    // options.
    if (!args.mission.empty() && args.fly) {
        target.viewer =
            std::make_unique<DebugMissionState>(engine, input, renderer, fly_config(args, &game_archive_exists));
    } else if (!args.mission.empty()) {
        target.mission = read_mission_name(args.mission, args.variant, engine.net_session_up(), &game_archive_exists);
        // Returning here keeps a refused name from reaching prepare_direct_start, so the engine
        // has no launch pending.
        if (!target.mission.refusal.empty()) {
            std::fprintf(stderr, "%s\n", target.mission.refusal.c_str());
            std::fflush(stderr);
            target.refused = true;
            return target;
        }
        if (target.mission.kind == kInstantActionKind) {
            // The game stays owned by the target. The engine receives only the DirectStart values
            // below, so the caller has to take the game from the target itself.
            auto game = std::make_unique<korv3::ActionGame>(nullptr);
            game->mode = kActionWaveMode;
            game->wave = target.mission.waves;
            for (std::int32_t i = 0; i < kActionUnits; ++i) (void)game->add_unit(kActionMech, 1, nullptr, 0);
            target.game = std::move(game);
        } else if (target.mission.kind == kMultiplayerKind) {
            auto game = std::make_unique<korv3::MultiplayerGame>(nullptr);
            game->setting = kNetworkSetting;
            target.game = std::move(game);
        }
        engine.prepare_direct_start(direct_start_of(target.mission, args));
        target.mission_start = true;
    } else if (!args.dialog_file.empty()) {
        target.viewer = std::make_unique<DebugDialogState>(engine, input, renderer, args.dialog_file, args.dialog_name,
                                                           args.shot_file, args.shot_frame);
    } else if (!args.movie.empty()) {
        target.viewer = std::make_unique<DebugMovieState>(engine, renderer, args.movie, args.shot_file,
                                                          args.shot_frame, args.frames);
    }
    return target;
}

void prepare_briefing_start(const Args& args, StartTarget& target) {
    // A target refused by the first step is skipped too, which keeps a second refusal line from
    // being printed.
    if (target.viewer || target.mission_start || target.refused || args.briefing.empty()) return;
    target.refused = !prepare_briefing(args.briefing, &game_archive_exists, target.briefing_clicks);
}

bool prepare_briefing(const std::string& briefing, const ArchiveExists& exists, std::vector<ScriptedClick>& clicks) {
    const WorldName name = parse_world_name(briefing, "", exists);
    const std::int32_t campaign = briefing_campaign(name.world);
    // A world without a campaign creates no pilot at all and shares the refusal below with a pilot
    // that has no first game.
    korv3::PilotFile* pilot = campaign != 0 ? korv3::pilot_create("Briefing") : nullptr;
    if (pilot == nullptr || pilot->campaign_games.empty()) {
        std::fprintf(stderr, "kv3: --briefing %s: not a campaign mission (c1m1 .. c4bm7)\n", briefing.c_str());
        std::fflush(stderr);
        return false;
    }
    korv3::CampaignGame* game = pilot->campaign_games.front().get();
    // Each game makes its successor until both numbers match or none is made. For c1m9 no game
    // ever has operation 1 and mission 9, so the walk runs to the end of the campaigns and leaves
    // game null.
    while (game != nullptr && (game->operation != campaign || game->mission != name.mission)) {
        korv3::CampaignGame::Next next = game->next_game(true, false);
        if (!next.made) {
            game = nullptr;
            break;
        }
        // The vector may reallocate, but it holds owning pointers, so the games themselves do not
        // move and the raw pointer taken next stays valid.
        pilot->campaign_games.push_back(std::move(next.made));
        game = pilot->campaign_games.back().get();
    }
    if (game == nullptr) {
        std::fprintf(stderr, "kv3: --briefing %s: no such campaign mission\n", briefing.c_str());
        std::fflush(stderr);
        return false;
    }
    // Reached only with a match, so a failed walk neither saves the pilot here nor appends clicks.
    pilot->current = game;
    pilot->changed = true;
    (void)pilot->save();
    clicks.insert(clicks.end(), std::begin(kBriefingClicks), std::end(kBriefingClicks));
    return true;
}

}  // namespace sdlfe
