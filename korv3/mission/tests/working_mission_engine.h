#pragma once
// The answers of a working engine for the recording mission hooks: a world c2
// (index 1) with every node, record and sound that a mission load asks for.

#include <cstdint>

#include "korv3/mission/tests/recording_mission_hooks.h"

namespace kv3test {

namespace working_engine {
// Handles the scripted engine answers with.
inline constexpr std::int64_t kWorldNode = 0x100010;
inline constexpr std::int64_t kCameraNode = 0x100011;
inline constexpr std::int64_t kWindowNode = 0x100012;
inline constexpr std::int64_t kDisplayNode = 0x100013;
inline constexpr std::int64_t kWorldRecord = 0x700101;
inline constexpr std::int64_t kWindowRecord = 0x700201;
inline constexpr std::int64_t kCameraRecord = 0x700301;
inline constexpr std::int64_t kStealth = 0x100021;

}  // namespace working_engine

// A working engine's answers: a world c2 (index 1) with every node, record
// and sound present, hardware rendering at texture detail 6.
inline void script_engine(RecordingMissionHooks& h, std::int32_t kind, std::int32_t mission,
                          std::int32_t world = 1) {
    using namespace working_engine;
    h.answers = {
        {"world_index", world},
        {"game_kind", kind},
        {"mission_number", mission},
        {"run_script", 1},
        {"hardware_switch", 1},
        {"texture_detail", 6},
        {"engine_caps", 0x70707},
        {"texture_memory", 1},
        {"option_bit_c", 1},
        {"player_switch", 1},
        {"mp_waynet_switch", 1},
        {"hud_arg_a", 3},
        {"hud_arg_b", 2},
        {"find_node(13, \"world1\")", kWorldNode},
        {"find_node(8, \"camera1\")", kCameraNode},
        {"find_node(14, \"window1\")", kWindowNode},
        {"find_node(15, \"display\")", kDisplayNode},
        {"allocate(8)", 0x700100},
        {"allocate(60)", 0x700200},
        {"allocate(124)", 0x700300},
        {"allocate(260)", 0x700400},
        {"bind_world", kWorldRecord},
        {"bind_window", kWindowRecord},
        {"bind_camera", kCameraRecord},
        {"world_record", kWorldRecord},
        {"camera_record", kCameraRecord},
        {"peek(0x700201, 4)", kWindowNode},
        {"peek(0x700301, 4)", 0x100030},
        {"peek(0x100030, 56)", 0x1000},
        {"new_stealth_controls", 0x100020},
        {"controls_handle", 0x100020},
        {"new_stealth_entity", kStealth},
        {"stealth", kStealth},
        {"effect_anim(\"start_single_player\")", 0x100040},
        {"effect_anim(\"start_training\")", 0x100041},
        {"effect_anim(\"switch_ia_m2\")", 0x100042},
        {"effect_anim(\"start_multiplayer\")", 0x100043},
        {"find_sound(\"com_success\")", 0x100051},
        {"find_sound(\"com_failed\")", 0x100052},
        {"find_sound(\"obj_primary\")", 0x100053},
        {"find_sound(\"obj_secondary\")", 0x100054},
        {"player_entity", 0x100060},
        {"node_mode", 1},
        {"playing_sounds", 0x100070},
        {"peek(0x60b544, 0)", 0x100080},
        {"release_mission_map", 0},
    };
    h.screen = {0, 0, 640, 480};
    h.texture_total = 268435456;
    h.texture_available = 268435456;
    h.version = "1.2";
    h.driver = "SDL GPU";
    h.screen_mode = "640x480x32";
    h.message = "Loading the world";
}

}  // namespace kv3test
