// The running mission: its clock and timer, the objective groups tested each
// step, success and failure by game kind, one cue sound at a time by
// priority, the end transition, replay and the exit command.

#include <string>

#include "korv3/mission/mission.h"

namespace korv3 {
namespace {

// All five ids go to the calls that clear and load objectives, but group A is left out of
// met_groups_visible and add_destroy_all.
constexpr std::int32_t kGroupA = kObjectiveGroupIds[0];
constexpr std::int32_t kGroupB = kObjectiveGroupIds[1];
constexpr std::int32_t kGroupC = kObjectiveGroupIds[2];
constexpr std::int32_t kGroupD = kObjectiveGroupIds[3];
constexpr std::int32_t kGroupE = kObjectiveGroupIds[4];

// Offsets of the old records the working hooks answer for.
constexpr std::int32_t kCameraTarget = 100;
constexpr std::int32_t kEntityHudOwner = 1668;
constexpr std::int32_t kEntityState = 1400;
constexpr std::int32_t kDeadState = 10;
constexpr std::int32_t kHudObjectivesList = 96612;
constexpr std::int32_t kIaMode = 68;
constexpr std::int32_t kIaBestWave = 104;
constexpr std::int32_t kIaWave = 108;
constexpr std::int32_t kIaWavesWon = 112;
constexpr std::int32_t kIaLastWave = 20;
constexpr std::int32_t kTorso = 1;

constexpr float kSuccessPriority = 2.0f;
constexpr float kCueVolume = 1.0f;
constexpr float kObjectivesShown = -1.0f;

// The player's HUD while the camera follows the player; 0 otherwise.
std::int32_t player_hud(MissionHooks& h) {
    const std::int32_t player = h.player_entity();
    const std::int32_t target = h.peek(h.camera_record(), kCameraTarget);
    if (player != target) return 0;
    return h.hud_of(h.peek(player, kEntityHudOwner));
}

// Kinds 0 and 1 pass 0 to hold_messages both before and after the transition starts. A kind
// without a case, such as 3, starts no transition and gets only the last call.
void end_transition(MissionHooks& h) {
    switch (h.game_kind()) {
        case 0:
        case 1:
            h.hold_messages(0);
            h.end_transition(kWinState);
            break;
        case 2:
            h.end_transition(kWinState);
            break;
        case 4:
            h.end_transition(kTrainingState);
            break;
        default:
            break;
    }
    h.hold_messages(0);
}

// Runs last in mission_update, so a cue queued by this step's tests starts in the same step. Equal
// priority replaces: while a sound of priority 0 plays, a queued 0 or 2 takes over, but while one
// of 2 plays, a queued 0 is dropped.
void play_cue(MissionState& s, MissionHooks& h) {
    // A sound that has run out is forgotten first; otherwise its priority would go on blocking
    // weaker cues.
    if (s.playing_cue != 0 && h.sound_playing(s.playing_cue) == 0) {
        s.playing_cue = 0;
        s.playing_priority = -1.0f;
    }
    if (s.queued_cue != 0) {
        if (s.playing_cue == 0) {
            s.playing_cue = h.play_sound(s.queued_cue, kCueVolume);
            s.playing_priority = s.queued_priority;
        } else if (s.queued_priority >= s.playing_priority) {
            h.stop_sound(s.playing_cue);
            s.playing_cue = h.play_sound(s.queued_cue, kCueVolume);
            s.playing_priority = s.queued_priority;
        }
    }
    s.queued_cue = 0;
}

// An instant-action success in a wave mode; false for any other mode.
bool next_wave(MissionState& s, MissionHooks& h, std::int32_t hud) {
    const std::int32_t ia = h.ia_game();
    if (ia == 0) return false;
    const std::int32_t mode = h.peek(ia, kIaMode);
    if (mode != 1 && mode != 2) return false;
    const std::int32_t wave = h.peek(ia, kIaWave);
    // Compared before the counter moves on, so the best wave is the wave just won, not the one
    // about to start.
    if (mode == 2 && h.peek(ia, kIaBestWave) < wave) h.poke(ia, kIaBestWave, wave);
    h.poke(ia, kIaWave, wave + 1);
    h.poke(ia, kIaWavesWon, h.peek(ia, kIaWavesWon) + 1);
    // Mode 1 has no last wave. In mode 2, winning wave 19 gives 20, which is still set up; winning
    // wave 20 gives 21, so nothing is loaded and the ended flag from mission_success stays set.
    if (mode == 1 || wave + 1 <= kIaLastWave) {
        h.reset_material_cycles();
        h.instant_action(0);
        h.clear_objectives(kGroupA, kGroupB, kGroupC, kGroupD, kGroupE);
        const std::string block = mission_block_name(2, h.mission_number());
        h.load_objectives("objectives.qrd", block.c_str(), kGroupA, kGroupB, kGroupC, kGroupD, kGroupE);
        h.add_destroy_all(kGroupB, kGroupC, kGroupD, kGroupE);
        // mission_success set this flag before calling here; left set, it would keep
        // mission_update from testing the primary group in the new wave.
        s.ended = 0;
        s.failed = 0;
        if (hud != 0) h.refresh_objectives(hud + kHudObjectivesList);
    }
    return true;
}

}  // namespace

void mission_update(float t) {
    MissionState& s = mission_state();
    MissionHooks& h = *mission_hooks();
    h.fill_default_calls();
    s.clock += t;
    h.set_clock(s.clock);
    if (s.countdown) {
        s.timer -= t;
    } else {
        s.timer += t;
    }
    WorldParams& params = s.world_params;
    if (params.effect_on && params.step != nullptr) params.step(params, t);

    h.step_valves(t);
    h.step_field_bases(t);
    if (s.waynet != 0) {
        const std::int32_t player = h.player_entity();
        h.step_waynet(s.waynet, t, player);
    }
    // Only cues queued by the tests below reach play_cue; one queued between two updates is
    // dropped here.
    s.queued_cue = 0;

    if (s.failed) {
        s.end_countdown -= t;
        // After a failure no group is tested; the countdown runs from kFailureDelay and the
        // transition is then asked for in each update in which transition_busy answers 0.
        if (!(s.end_countdown > 0.0f) && !h.transition_busy()) end_transition(h);
    } else {
        if (s.secondary_group != 0) {
            // queue_cue falls back on pending_sound when it is given no sound, so the group's
            // sound has to be in place before the group is updated.
            s.pending_sound = s.secondary_sound;
            h.update_group(s.secondary_group);
        }
        if (!s.ended && s.primary_group != 0) {
            s.pending_sound = s.primary_sound;
            // Read before update_group, which may change the answer. The objectives are then shown
            // only in the step in which the group becomes met, not in each later step while the
            // final group is still open.
            const bool was = h.group_met(s.primary_group) != 0;
            const bool now = h.update_group(s.primary_group);
            if (now) {
                if (s.final_group != 0) {
                    if (was != now) {
                        const std::int32_t hud = player_hud(h);
                        if (hud != 0 && h.met_groups_visible(kGroupB, kGroupC, kGroupD, kGroupE)) {
                            h.show_objectives(hud + kHudObjectivesList, kObjectivesShown);
                        }
                    }
                    // Cleared so that a cue without a sound of its own, queued during the final
                    // test, does not repeat the primary group's sound.
                    s.pending_sound = 0;
                    if (h.test_group(s.final_group)) mission_success();
                } else {
                    mission_success();
                }
            }
        }
        if (s.fail_group != 0) {
            s.pending_sound = 0;
            if (h.test_group(s.fail_group)) mission_failure();
        }
    }
    play_cue(s, h);
}

void mission_success() {
    MissionState& s = mission_state();
    MissionHooks& h = *mission_hooks();
    if (s.ended) return;
    s.ended = 1;
    s.failed = 0;
    // The HUD and the visibility are read before the training or wave branch can replace the
    // objectives they describe.
    const std::int32_t hud = player_hud(h);
    const bool visible = h.met_groups_visible(kGroupB, kGroupC, kGroupD, kGroupE);
    const std::int32_t kind = h.game_kind();

    bool cue = true;
    if (kind == 4) {
        const std::int32_t active = h.training_active(kGroupA, kGroupB, kGroupC, kGroupD, kGroupE);
        if (active != 0 && h.training_next_set(active)) {
            // The training goes on with its next objective set.
            s.ended = 0;
            s.failed = 0;
            if (hud == 0) return;
            h.refresh_objectives(hud + kHudObjectivesList);
            cue = false;
        }
    } else if (kind == 2) {
        // The wave modes queue no cue, also past the last wave.
        if (next_wave(s, h, hud)) cue = false;
    }
    // With no success sound, queue_cue uses pending_sound instead and lowers the priority from 2
    // to 0.
    if (cue) queue_cue(s.success_sound, kSuccessPriority);
    if (hud != 0 && visible) h.show_objectives(hud + kHudObjectivesList, kObjectivesShown);
}

void mission_failure() {
    MissionState& s = mission_state();
    MissionHooks& h = *mission_hooks();
    if (h.is_multiplayer() != 0) {
        // A network game goes on: the player's mech is destroyed instead.
        const std::int32_t player = h.player_entity();
        if (h.peek(player, kEntityState) != kDeadState) h.zero_structure(h.mech_part(player, kTorso));
        s.failed = 0;
        return;
    }
    if (s.failed) return;
    s.ended = 1;
    s.failed = 1;
    s.end_countdown = kFailureDelay;
    // Played directly and not stored in playing_cue, so a later cue cannot stop it through
    // play_cue.
    h.play_sound(s.failure_sound, kCueVolume);
    const std::int32_t hud = player_hud(h);
    if (hud != 0) h.show_objectives(hud + kHudObjectivesList, kObjectivesShown);
}

// The strongest request of a step wins, and the later one on a tie: a pending sound at 0 gives way
// to the success sound at 2, but not the other way round.
void queue_cue(std::int32_t sound, float priority) {
    MissionState& s = mission_state();
    if (sound == 0) {
        sound = s.pending_sound;
        priority = 0.0f;
    }
    if (sound == 0) return;
    if (s.queued_cue == 0 || priority >= s.queued_priority) {
        s.queued_cue = sound;
        s.queued_priority = priority;
    }
}

void reload_multiplayer_objectives() {
    MissionState& s = mission_state();
    MissionHooks& h = *mission_hooks();
    const std::int32_t n = h.mission_number();
    h.clear_objectives(kGroupA, kGroupB, kGroupC, kGroupD, kGroupE);
    // Missions numbered above 2 share one objectives block; the others have a block named after
    // their number.
    if (n > 2) {
        h.load_objectives("mpinfo.qrd", "objectives", kGroupA, kGroupB, kGroupC, kGroupD, kGroupE);
    } else {
        const std::string block = mission_block_name(3, n);
        h.load_objectives("objectives.qrd", block.c_str(), kGroupA, kGroupB, kGroupC, kGroupD, kGroupE);
    }
    s.ended = 0;
    s.failed = 0;
}

bool mission_replay() {
    MissionState& s = mission_state();
    const bool multiplayer = mission_hooks()->is_multiplayer() != 0;
    if (!multiplayer) {
        // A spent countdown together with the failed flag makes the next mission_update go
        // straight to the end transition, without the failure sound. In multiplayer nothing
        // changes and the answer is true.
        s.end_countdown = 0.0f;
        s.ended = 1;
        s.failed = 1;
    }
    return multiplayer;
}

void mission_on_command(std::int32_t code) {
    const MissionState& s = mission_state();
    // Needs a finished mission, won or lost. It neither waits for the failure countdown nor asks
    // transition_busy.
    if (code == kExitCommand && (s.ended || s.failed)) end_transition(*mission_hooks());
}

}  // namespace korv3
