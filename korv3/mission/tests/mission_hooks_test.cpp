// The mission hooks interface: every slot's label, packed arguments and
// default result, the defaults that do more than report, and installation.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "korv3/mission/mission_hooks.h"

namespace {

using korv3::MissionHooks;
using korv3::ScreenRecord;

// The result type of an operation, reduced to the kinds the tests tell apart. result_kind()
// derives it from the compiled signature and kRows states it by hand, so a changed return type
// shows up as a mismatch between the two.
enum class Res { none, number, truth, text, record };

// One slot as the interface lists it. The pattern names the records that the
// default packs, in order: i a 32-bit argument, b a byte argument, f a float
// argument, t a text argument, o an out-int argument (not packed), and 0x... a
// constant packed in place of an argument the operation does not take. A null
// label: the default reports nothing.
struct Row {
    // Row i must carry slot i + 2: the first row is slot 2 and the 194th is slot 195. The table is
    // read by index next to compiled_ops(), so a row added or moved here has to match the same
    // change in the .def list.
    int slot;
    const char* name;
    // Compared as text with the name that reaches unported(), so it must match the LABEL of the
    // .def entry character for character.
    const char* label;
    // Tokens are separated by blanks. A letter uses up one parameter position, while a 0x constant
    // uses none: in "0x605ae0 f" the float is still parameter 0. With the constants left out, the
    // letters must spell the operation's parameter list.
    const char* pattern;
    Res result;
};

// clang-format off
const Row kRows[] = {
    {2, "load_progress", "0x004050d0", "f", Res::none},
    {3, "load_step", "0x00405120", "t", Res::none},
    {4, "world_index", "game.vt+0x54", "", Res::number},
    {5, "game_kind", "game.vt+0x2c", "", Res::number},
    {6, "mission_number", "game.vt+0x4c", "", Res::number},
    {7, "load_saved_game", "game.vt+0x28", "", Res::truth},
    {8, "load_training_objectives", "game.vt+0x40", "t t i i i i i", Res::none},
    {9, "mp_waynet_switch", "[0x00479480]+0xa8", "", Res::truth},
    {10, "holes_switch", "[0x00608e41]", "", Res::number},
    {11, "player_switch", "[0x00608e3a]", "", Res::truth},
    {12, "set_holes", "[0x006061cc]=", "b", Res::none},
    {13, "scripts_from_archives", "[0x005f4244]=", "0x1", Res::none},
    {14, "clear_projectile_ground", "[0x009a17c0]=", "0x0", Res::none},
    {15, "set_camera_record", "[0x005f4c8c]=", "i", Res::none},
    {16, "camera_record", "[0x005f4c8c]", "", Res::number},
    {17, "set_world_record", "[0x00608c84]=", "i", Res::none},
    {18, "world_record", "[0x00608c84]", "", Res::number},
    {19, "set_stealth", "[0x00609a2c]=", "i", Res::none},
    {20, "stealth", "[0x00609a2c]", "", Res::number},
    {21, "peek", "peek", "i i", Res::number},
    {22, "poke", "poke", "i i i", Res::none},
    {23, "poke8", "poke8", "i i b", Res::none},
    {24, "allocate", "new", "i", Res::number},
    {25, "define_symbol", "0x00595bb0", "t", Res::none},
    {26, "run_script", "0x00595990", "t", Res::truth},
    {27, "hardware_switch", "0x0040d4d0", "", Res::number},
    {28, "texture_detail", "0x0040d410", "", Res::number},
    {29, "engine_caps", "0x00597d80", "i", Res::number},
    {30, "set_current_window", "0x0040d670", "i", Res::none},
    {31, "set_current_display", "0x0040d6b0", "i", Res::none},
    {32, "set_current_camera", "0x0040d590", "i", Res::none},
    {33, "screen_rect", "0x0040d6a0", "", Res::record},
    {34, "hud_arg_a", "0x0040d7b0", "", Res::number},
    {35, "hud_arg_b", "0x0040d750", "", Res::number},
    {36, "texture_memory", "[0x0072f38c]", "i o o", Res::number},
    {37, "texture_query_refused", "[0x0072f390]", "i", Res::number},
    {38, "driver_name", "0x005799f0", "", Res::text},
    {39, "screen_mode_text", "0x00579040", "", Res::text},
    {40, "reset_world_textures", "0x00516f20", "i", Res::none},
    {41, "add_texture_archive", "0x005182a0", "t i i", Res::none},
    {42, "set_image_path", "0x00516f50", "t", Res::none},
    {43, "load_textures", "0x005190d0", "", Res::none},
    {44, "reset_scene", "0x004f8f70", "", Res::none},
    {45, "reset_models", "0x00526800", "", Res::none},
    {46, "find_node", "0x004f7fe0", "i t", Res::number},
    {47, "update_node_lists", "0x004f7f70", "", Res::none},
    {48, "flush_node_lists", "0x004f7bd0", "", Res::none},
    {49, "set_window_size", "0x004f9fa0", "i i i", Res::none},
    {50, "set_window_origin", "0x004fa0b0", "i i i", Res::none},
    {51, "hardware_setup", "0x005269e0", "i", Res::none},
    {52, "load_fraction_hint", "0x00535ed0", "f", Res::none},
    {53, "reset_texture_count", "0x00518f50", "i", Res::none},
    {54, "prepare_engine_modules", "0x00484270", "i", Res::none},
    {55, "effect_defs_switch", "0x00509150", "i", Res::none},
    {56, "idle_576270", "0x00576270", "i", Res::none},
    {57, "version_text", "0x004af290", "", Res::text},
    {58, "message_text", "0x00576040", "i", Res::text},
    {59, "bind_world", "0x0047f2b0", "i i", Res::number},
    {60, "bind_window", "0x004b52e0", "i i", Res::number},
    {61, "bind_camera", "0x0040aca0", "i i i i", Res::number},
    {62, "idle_4e7b00", "0x004e7b00", "", Res::none},
    {63, "load_effects", "0x0050d2c0", "i i t", Res::none},
    {64, "prepare_animations", "0x005090e0", "i", Res::none},
    {65, "load_animations", "0x0050ae60", "t", Res::none},
    {66, "load_decals", "0x00501ab0", "i i", Res::none},
    {67, "load_weapons", "0x00583880", "i t i i", Res::none},
    {68, "setup_hud", "0x0040f7f0", "i i", Res::none},
    {69, "game_commands_register", "0x0040db60", "", Res::none},
    {70, "new_stealth_controls", "0x004ac860", "i", Res::number},
    {71, "controls_handle", "0x004a51b0", "i i", Res::number},
    {72, "new_stealth_entity", "0x004a4de0", "i i", Res::number},
    {73, "report", "0x0049bfd0", "i t i t t", Res::none},
    {74, "unload_mission", "0x00491780", "i", Res::none},
    {75, "unload_world", nullptr, "", Res::number},
    {76, "release_camera_node", "0x004f3430", "i 0x0", Res::none},
    {77, "release_entity_lists", "0x004e7b80", "", Res::none},
    {78, "release_mech_data", "0x004318e0", "", Res::none},
    {79, "release_mech_library", "0x004844b0", "", Res::none},
    {80, "idle_56f530", "0x0056f530", "0x608dd4", Res::none},
    {81, "release_effects", "0x0050d570", "", Res::none},
    {82, "release_effect_defs", "0x0050b380", "", Res::none},
    {83, "release_decals", "0x00502020", "", Res::none},
    {84, "release_weapon_effects", "0x00584a60", "0x4b0090", Res::none},
    {85, "release_camera_record", "operator delete", "i", Res::none},
    {86, "release_world_record", "vt+0x04(1)", "i", Res::none},
    {87, "release_node_lists", "0x004f8fb0", "", Res::none},
    {88, "release_models", "0x00526920", "", Res::none},
    {89, "release_textures", "0x00516f30", "", Res::none},
    {90, "open_archive", "0x00557320", "t i", Res::none},
    {91, "set_search_path", "0x005561a0", "t", Res::none},
    {92, "set_ai_path", "0x005561e0", "t", Res::none},
    {93, "bind_command", "0x0051d2f0", "i i", Res::none},
    {94, "option_off_switch", "[0x00608e45]", "", Res::truth},
    {95, "option_bit_a", "0x0040cf20", "", Res::number},
    {96, "option_bit_b", "0x0040cf80", "", Res::number},
    {97, "option_bit_c", "0x0040cfc0", "", Res::number},
    {98, "prepare_mechs", "0x00413e60", "", Res::none},
    {99, "prepare_mech_data", "0x004319a0", "", Res::none},
    {100, "prepare_field_bases", "0x00459e80", "i", Res::none},
    {101, "read_world_params", "0x00491de0", "t t", Res::none},
    {102, "reset_mission_modules", "0x004e7b40", "", Res::none},
    {103, "name_entity_node", "0x005a84c0", "i t", Res::none},
    {104, "load_inout_nets", "0x004c3b80", "", Res::none},
    {105, "load_landmines", "0x004135c0", "i t t", Res::none},
    {106, "prepare_weapon_calls", "0x004b4ab0", "i", Res::none},
    {107, "create_player", "0x0049e810", "b", Res::none},
    {108, "build_turrets", "0x004a76b0", "t i", Res::none},
    {109, "load_objectives", "0x0045c2d0", "t t i i i i i", Res::none},
    {110, "effect_anim", "0x0050b450", "t", Res::number},
    {111, "bind_mp_waynet", "0x00490950", "i", Res::none},
    {112, "find_sound", "0x0056f6f0", "t", Res::number},
    {113, "load_target_icons", "0x004d2e20", "", Res::none},
    {114, "setup_targets", "0x004d31d0", "", Res::none},
    {115, "create_valves", "0x004e2120", "", Res::none},
    {116, "clear_entity_list", "0x004d8610", "i", Res::none},
    {117, "reset_keyboard", "0x0051a300", "", Res::none},
    {118, "hud_line", "hudline.vt+0x7c", "i", Res::none},
    {119, "clear_messages", "0x0040f040", "", Res::none},
    {120, "post_fixup", "0x0040f890", "", Res::none},
    {121, "scan_entities", "0x004d4b30", "", Res::none},
    {122, "play_effect_anim", "0x00508c10", "i 0x0 0x0 0x0 0x0", Res::none},
    {123, "reset_script_objects", "0x005964c0", "i", Res::none},
    {124, "step_valves", "0x004d3d30", "f", Res::none},
    {125, "set_clock", nullptr, "f", Res::none},
    {126, "fill_default_calls", nullptr, "", Res::none},
    {127, "step_field_bases", "0x0045a270", "0x605ae0 f", Res::none},
    {128, "step_waynet", "stations.vt+0x6c", "i f i", Res::none},
    {129, "player_entity", "[0x0060861c]+0x14", "", Res::number},
    {130, "hud_of", "0x00430aa0", "i", Res::number},
    {131, "show_objectives", "screen.vt+0x60", "i f", Res::none},
    {132, "refresh_objectives", "0x00446ad0", "i", Res::none},
    {133, "update_group", "0x0045e540", "i 0x1", Res::truth},
    {134, "group_met", "objective+0x08", "i", Res::number},
    {135, "test_group", "condition.vt+0x4", "i", Res::truth},
    {136, "met_groups_visible", "0x0045c180", "i i i i", Res::truth},
    {137, "transition_busy", "[0x00608e4a]", "", Res::truth},
    {138, "sound_playing", "0x0056e8e0", "i", Res::number},
    {139, "stop_sound", "0x0056e9f0", "i", Res::none},
    {140, "play_sound", "0x0056e3d0", "i f", Res::number},
    {141, "ia_game", "0x00479460", "", Res::number},
    {142, "reset_material_cycles", "0x005392c0", "", Res::none},
    {143, "instant_action", "0x0049dc80", "b", Res::none},
    {144, "clear_objectives", "0x0045c1d0", "i i i i i", Res::none},
    {145, "add_destroy_all", "0x0045c4a0", "i i i i", Res::none},
    {146, "training_active", "0x004794a0", "i i i i i", Res::number},
    {147, "training_next_set", "0x004373b0", "i", Res::truth},
    {148, "is_multiplayer", "0x00479480", "", Res::number},
    {149, "mech_part", "0x0041d510", "i i", Res::number},
    {150, "zero_structure", "action.vt+0x3c", "i 0x0 0x0", Res::none},
    {151, "hold_messages", "0x0040f0b0", "b", Res::none},
    {152, "end_transition", "0x0048ef00", "i 0x0 0x1 0x2 0x40000000 0x0 0x0 0x0", Res::none},
    {153, "node_mode", "0x004eb040", "", Res::number},
    {154, "set_node_mode", "0x004eb030", "i", Res::none},
    {155, "close_handle", "CloseHandle", "i", Res::none},
    {156, "set_thread_priority", "SetThreadPriority", "i i", Res::none},
    {157, "release_mission_lists", "0x004e7bc0", "", Res::none},
    {158, "release_mission_map", "0x004582c0", "i", Res::number},
    {159, "stop_effect_anims", "0x0050ace0", "0x1", Res::none},
    {160, "reset_sound", "0x00570410", "0x1", Res::none},
    {161, "playing_sounds", "0x0056eb10", "", Res::number},
    {162, "stop_sound_list", "0x0056f0a0", "i", Res::none},
    {163, "free_sound_list", "0x0056f190", "i", Res::none},
    {164, "stop_3d_sounds", "0x005716a0", "", Res::none},
    {165, "reset_view", "0x0040ae70", "i 0x0", Res::none},
    {166, "release_camera_controller", "0x0040adf0", "i 0x0 0x0", Res::none},
    {167, "clear_player", "0x004782c0", "i", Res::none},
    {168, "release_entity", "object.vt+0x0", "i 0x1", Res::none},
    {169, "sensor_remove", "0x005a89c0", "i", Res::none},
    {170, "sensor_add", "0x005a8820", "i", Res::none},
    {171, "release_map_list", "0x004e6910", "", Res::none},
    {172, "release_weapons", "0x004b4ae0", "0x60b228", Res::none},
    {173, "clear_hit_list", "0x00413770", "0x604e48", Res::none},
    {174, "release_sensor_entities", "0x0049dc40", "", Res::none},
    {175, "release_entity_facts", "0x004a7970", "", Res::none},
    {176, "release_targets", "0x004d8270", "", Res::none},
    {177, "release_shots", "0x00584fe0", "", Res::none},
    {178, "release_field_bases", "0x0047a720", "i", Res::none},
    {179, "clear_waynets", "0x004d54f0", "", Res::none},
    {180, "release_waynets", "0x00479850", "", Res::none},
    {181, "clear_brain_list", "0x004ea750", "", Res::none},
    {182, "release_ai_nets", "0x0058b290", "0x603fd8", Res::none},
    {183, "release_regions", "0x004c5fa0", "", Res::none},
    {184, "idle_4c3240", "0x004c3240", "", Res::none},
    {185, "reset_ai_params", "0x004d3fa0", "", Res::none},
    {186, "release_target_records", "0x004d3030", "", Res::none},
    {187, "release_vehicle_sounds", "0x004d71f0", "", Res::none},
    {188, "release_controls", "0x00427300", "", Res::none},
    {189, "release_mech_module", "0x00414000", "", Res::none},
    {190, "release_mech_motions", "0x00431800", "", Res::none},
    {191, "release_effect_anim_defs", "0x0050b2f0", "", Res::none},
    {192, "reset_materials", "0x005394c0", "0x1 0x1", Res::none},
    {193, "close_archives", "0x005573d0", "0x0", Res::none},
    {194, "release_sound_bank", "0x0056f530", "t", Res::none},
    {195, "compare_save_mods", nullptr, "", Res::text},
};
// clang-format on

// ---- Calling any operation with arguments made from its parameter types.

const char* const kTexts[] = {"first text", "second text", "third text", "fourth text", "fifth text"};
// Any value other than 0 would do. It lets a test tell an out-int that the default cleared from
// one it never wrote.
constexpr std::int32_t kOutFill = 0x5a5a5a5a;

// The storage behind the out-int arguments of one call.
struct Pool {
    // Indexed by parameter position, not by a count of the out-ints: texture_memory, "i o o", uses
    // outs[1] and outs[2] and leaves outs[0] at 0. Eight entries cover the longest parameter lists
    // in the table, which have seven.
    std::int32_t outs[8] = {};
};

// The argument given in parameter position k, and the record it packs as.
std::uint32_t int_value(std::size_t k) {
    // The top bit is set, so the argument is negative as a 32-bit integer, and each position gets
    // its own value: position 0 gives 0xa0000000 and position 2 gives 0xa0000022. Swapped
    // arguments therefore show as wrong records.
    return 0xa0000000u + 0x11u * static_cast<std::uint32_t>(k);
}
std::uint8_t byte_value(std::size_t k) {
    // The values stay above 0x7f, so a byte that was sign-extended on its way into a 32-bit record
    // would show. Position 2, the byte of poke8, gives 0xfd and must be packed as 0x000000fd.
    return static_cast<std::uint8_t>(0xff - k);
}
float float_value(std::size_t k) {
    // Steps of one half are exact in a float, so the records can be compared bit for bit. Position
    // 1 gives 1.5, which packs as 0x3fc00000.
    return 1.0f + 0.5f * static_cast<float>(k);
}

// Makes the argument for one position from its type alone, with no state besides the pool. The
// expected records are later rebuilt from the same helper functions and the same k, so both sides
// have to number the parameters alike.
template <class T>
T make_arg(std::size_t k, Pool& pool) {
    if constexpr (std::is_same_v<T, std::int32_t>) {
        return static_cast<std::int32_t>(int_value(k));
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        return byte_value(k);
    } else if constexpr (std::is_same_v<T, float>) {
        return float_value(k);
    } else if constexpr (std::is_same_v<T, const char*>) {
        // There are five texts, so a text parameter may stand at position 4 at the latest, as the
        // last one of report does. A text parameter further back needs a longer kTexts.
        return kTexts[k];
    } else {
        // The condition depends on T, so it is checked only when this branch is chosen. An
        // operation with a new parameter type stops the build here until the tests know how to
        // make such an argument.
        static_assert(std::is_same_v<T, std::int32_t*>, "a parameter type of the interface");
        // Filled anew for each call, so a zero left behind by an earlier call cannot pass for a
        // cleared out-int.
        pool.outs[k] = kOutFill;
        return &pool.outs[k];
    }
}

// Gives the letters used in Row::pattern. The '?' matches none of them; an unknown type would
// already have stopped the build in make_arg(), which is instantiated for the same parameter
// types.
template <class T>
constexpr char type_code() {
    if constexpr (std::is_same_v<T, std::int32_t>)
        return 'i';
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        return 'b';
    else if constexpr (std::is_same_v<T, float>)
        return 'f';
    else if constexpr (std::is_same_v<T, const char*>)
        return 't';
    else if constexpr (std::is_same_v<T, std::int32_t*>)
        return 'o';
    else
        return '?';
}

// An unlisted return type becomes -1, which equals none of the enumerators, so the table test
// reports it rather than taking it for a known kind.
template <class R>
constexpr Res result_kind() {
    if constexpr (std::is_void_v<R>)
        return Res::none;
    else if constexpr (std::is_same_v<R, std::int32_t>)
        return Res::number;
    else if constexpr (std::is_same_v<R, bool>)
        return Res::truth;
    else if constexpr (std::is_same_v<R, const char*>)
        return Res::text;
    else if constexpr (std::is_same_v<R, ScreenRecord>)
        return Res::record;
    else
        return static_cast<Res>(-1);
}

// One shape for the results of all operations. Only the member that belongs to the result type is
// set and the others keep their empty defaults, so a test may check every member without asking
// which kind the operation has.
struct Outcome {
    std::int64_t number = 0;
    bool truth = false;
    const char* text = nullptr;
    ScreenRecord record{};
};

// Chosen by the exact type, so that a bool does not end up in number. Whatever is none of the
// first three has to be assignable to a ScreenRecord, or the build fails.
template <class R>
Outcome to_outcome(R r) {
    Outcome o;
    if constexpr (std::is_same_v<R, std::int32_t>)
        o.number = r;
    else if constexpr (std::is_same_v<R, bool>)
        o.truth = r;
    else if constexpr (std::is_same_v<R, const char*>)
        o.text = r;
    else
        o.record = r;
    return o;
}

// P and K are expanded together, which pairs each parameter type with its position. The order in
// which the arguments are made is not fixed by the language, but it does not matter here: each
// depends only on its own k and writes at most its own pool entry. A virtual operation called
// through fn still reaches the override of the object behind h.
template <class R, class... P, std::size_t... K>
Outcome call_with(MissionHooks& h, R (MissionHooks::*fn)(P...), Pool& pool, std::index_sequence<K...>) {
    // A void call cannot be passed to to_outcome() as an argument, so it gets its own branch and
    // an empty Outcome.
    if constexpr (std::is_void_v<R>) {
        (h.*fn)(make_arg<P>(K, pool)...);
        return {};
    } else {
        return to_outcome((h.*fn)(make_arg<P>(K, pool)...));
    }
}

// One operation of the compiled interface, in table order.
struct Op {
    const char* name;
    // One type_code() letter per parameter, so the index of a letter is also the parameter's
    // position in the pool.
    std::string params;
    Res result;
    std::function<Outcome(MissionHooks&, Pool&)> call;
};

// Turns a member function pointer into a table entry. R and P are deduced from the pointer, so the
// signature comes from the compiled interface and not from anything written down in this test. The
// name must not be overloaded, or the deduction fails.
template <class R, class... P>
Op make_op(const char* name, R (MissionHooks::*fn)(P...)) {
    // The braces make a string out of a list of letters: int, int gives "ii" and an empty list
    // gives "". Parentheses would pick other constructors, such as the one that takes a count and
    // a character. The lambda keeps fn by value because it runs long after make_op() has returned.
    return Op{name, std::string{type_code<P>()...}, result_kind<R>(), [fn](MissionHooks& h, Pool& pool) {
                  return call_with(h, fn, pool, std::index_sequence_for<P...>{});
              }};
}

// Expands the .def list with the two macros defined to give one make_op() each, so the vector
// follows the order of the entries there. Both macros have to be defined before the include, as an
// entry may use either. The list is built on the first call and shared by the tests after that.
const std::vector<Op>& compiled_ops() {
    static const std::vector<Op> ops = {
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) make_op(#NAME, &MissionHooks::NAME),
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS) make_op(#NAME, &MissionHooks::NAME),
#include "korv3/mission/mission_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
    };
    return ops;
}

// Any run of blanks separates tokens and an empty pattern gives an empty list, which stands for an
// operation that packs nothing.
std::vector<std::string> tokens(const char* pattern) {
    std::vector<std::string> out;
    std::istringstream in(pattern);
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

// ---- An implementation that keeps every default and records its reports.

struct Seen {
    std::string label;
    // Copied, so that the records can be examined after the reporting call has returned. The text
    // members are still the pointers that were passed, and the tests rely on that to compare
    // addresses.
    std::vector<qgame::UnportedArg> args;
    // Set when the report passed two null pointers, which the copied vector cannot tell apart from
    // an empty range that points somewhere.
    bool null_pair = false;
    std::vector<std::int32_t> outs;  // the out-ints as they stood at the report
};

class Recording : public MissionHooks {
public:
    // Takes the place of slot 1, where the defaults send their reports. It stores the report first
    // and then gives back the chosen answer, from which the default makes its own result.
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        // A std::string must not be built from a null pointer, so a missing name is stored as a
        // visible word. A null pair of argument pointers is a valid empty range for the vector.
        Seen s{name ? name : "(null)",
               std::vector<qgame::UnportedArg>(args.begin, args.end),
               args.begin == nullptr && args.end == nullptr,
               {}};
        // The snapshot is taken during the report, so it shows whether the default cleared the
        // out-ints before reporting and not merely before returning.
        if (pool) s.outs.assign(std::begin(pool->outs), std::end(pool->outs));
        seen.push_back(std::move(s));
        return answer;
    }
    std::vector<Seen> seen;
    // Wider than any result made from it, so that the tests can see which bits a default keeps.
    std::int64_t answer = 0;
    // Not owned. It may stay null, and then Seen::outs stays empty; otherwise the pool has to
    // outlive the calls made on this object.
    const Pool* pool = nullptr;
};

// Checks the compiled list against kRows by index: place, name, parameter types and result type.
// The other tests look up kRows[i] for ops[i] and depend on this agreement.
TEST(MissionHooks, TheTableHas194OperationsInSlotOrder) {
    const auto& ops = compiled_ops();
    // Both sizes are asserted and not just expected, since the loop below indexes the two lists
    // with the same i.
    ASSERT_EQ(ops.size(), 194u);
    ASSERT_EQ(std::size(kRows), 194u);
    for (std::size_t i = 0; i < ops.size(); ++i) {
        SCOPED_TRACE(kRows[i].name);
        EXPECT_EQ(kRows[i].slot, static_cast<int>(i) + 2);
        EXPECT_STREQ(ops[i].name, kRows[i].name);
        std::string params;
        // Drops the packed constants, because they have no parameter behind them. For "i 0x0 0x1
        // 0x2" only "i" is left to compare with the signature.
        for (const auto& t : tokens(kRows[i].pattern))
            if (t.rfind("0x", 0) != 0) params += t;
        EXPECT_EQ(ops[i].params, params);
        EXPECT_EQ(ops[i].result, kRows[i].result);
    }
}

// Every slot through an implementation that keeps the defaults: its label
// reaches the implementation's own slot 1 with the packed records, and the
// result is made from what slot 1 answered.
TEST(MissionHooks, EveryDefaultReportsItsLabelAndPackedArguments) {
    const auto& ops = compiled_ops();
    ASSERT_EQ(ops.size(), std::size(kRows));
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const Row& row = kRows[i];
        SCOPED_TRACE(std::to_string(row.slot) + " " + row.name);
        // A new recorder for each operation, so a count of one report belongs to this operation
        // alone.
        Recording rec;
        Pool pool;
        // Has to be set before the call, as the snapshot of the out-ints is taken inside it.
        rec.pool = &pool;
        // Above 32 bits, a negative low word and a low byte that is not 0.
        rec.answer = 0x1'8765'43ffLL;
        const Outcome out = ops[i].call(rec, pool);

        if (row.label == nullptr) {
            EXPECT_TRUE(rec.seen.empty());
        } else {
            // Exactly one report for each labelled default. The assertion also guards the access
            // to seen[0] that follows.
            ASSERT_EQ(rec.seen.size(), 1u);
            const Seen& s = rec.seen[0];
            EXPECT_EQ(s.label, row.label);
            // Counts parameters, not tokens. It stands still at a constant, which keeps k equal to
            // the position that make_arg() was given.
            std::size_t param = 0;
            std::vector<qgame::UnportedArg> expected;
            for (const auto& t : tokens(row.pattern)) {
                // Base 16 accepts the 0x prefix, so the token is read as it stands. A constant is
                // expected as a plain value with no text.
                if (t.rfind("0x", 0) == 0) {
                    expected.push_back(
                        {static_cast<std::uint32_t>(std::strtoul(t.c_str(), nullptr, 16)), nullptr});
                    continue;
                }
                // For "0x605ae0 f" the constant has been skipped and k is 0 at the float, which
                // was passed as 1.0 and is expected as 0x3f800000. Counting the constant as well
                // would look for 1.5.
                const std::size_t k = param++;
                switch (t[0]) {
                    case 'i':
                        expected.push_back({int_value(k), nullptr});
                        break;
                    case 'b':
                        // Expected zero-extended: 0xff stays 0x000000ff in the 32-bit record.
                        expected.push_back({byte_value(k), nullptr});
                        break;
                    case 'f':
                        // The record holds the float's bit pattern, not its value converted to an
                        // integer; 1.5 would become 1 that way.
                        expected.push_back({std::bit_cast<std::uint32_t>(float_value(k)), nullptr});
                        break;
                    case 't':
                        // A text travels in the text member and leaves the value at 0.
                        expected.push_back({0, kTexts[k]});
                        break;
                    case 'o':
                        // Cleared before the report, and not packed.
                        EXPECT_EQ(s.outs.at(k), 0);
                        EXPECT_EQ(pool.outs[k], 0);
                        break;
                    default:
                        FAIL() << "pattern token " << t;
                }
            }
            ASSERT_EQ(s.args.size(), expected.size());
            for (std::size_t a = 0; a < expected.size(); ++a) {
                SCOPED_TRACE("record " + std::to_string(a));
                EXPECT_EQ(s.args[a].value, expected[a].value);
                // Compares the addresses, not the characters: a default has to pass on the
                // caller's pointer, and a copy with the same letters would fail.
                EXPECT_EQ(s.args[a].text, expected[a].text);
            }
            // An operation that packs nothing has to report two null pointers, and one that packs
            // something must not.
            EXPECT_EQ(s.null_pair, expected.empty());
        }

        switch (row.result) {
            case Res::none:
                break;
            // The answer 0x1876543ff is cut to its low 32 bits, 0x876543ff, which is a negative
            // number. A default that clamped the answer or made a flag of it would fail.
            case Res::number:
                // Slot 75 reports nothing: it runs the world unload, whose answer is always 1.
                EXPECT_EQ(out.number, row.label ? static_cast<std::int32_t>(0x876543ffu) : 1);
                break;
            // The low byte of the answer is 0xff here, so the truth value has to be true.
            case Res::truth:
                EXPECT_TRUE(out.truth);
                break;
            // The default ignores the answer and gives an empty text, never null. This also covers
            // compare_save_mods, which has no label and reports nothing.
            case Res::text:
                ASSERT_NE(out.text, nullptr);
                EXPECT_STREQ(out.text, "");
                break;
            case Res::record:
                EXPECT_EQ(out.record.x, 0);
                EXPECT_EQ(out.record.y, 0);
                EXPECT_EQ(out.record.width, 0);
                EXPECT_EQ(out.record.height, 0);
                break;
        }

        // A one-byte truth value is made from the answer's low byte only.
        if (row.result == Res::truth) {
            // Not 0 as a whole but 0 in its low byte, so a plain conversion of the number to bool
            // would wrongly give true. The value 1 after it shows the other direction.
            rec.answer = 0x7f00;
            EXPECT_FALSE(ops[i].call(rec, pool).truth);
            rec.answer = 0x1;
            EXPECT_TRUE(ops[i].call(rec, pool).truth);
        }
    }
}

// Spells out a few records as literal numbers, independent of the helpers that make both the
// arguments and the expected records in the test above.
TEST(MissionHooks, ArgumentRecordsOfSingleCalls) {
    Recording r;
    r.load_progress(1.0f);
    r.set_holes(0xff);
    r.load_step("Loading InOut data");
    r.end_transition(0x006099a0);
    // Minus zero compares equal to zero, so only a record of the raw bits, 0x80000000, can show
    // that the sign was kept.
    r.step_field_bases(-0.0f);
    ASSERT_EQ(r.seen.size(), 5u);
    EXPECT_EQ(r.seen[0].args.at(0).value, 0x3f800000u);
    EXPECT_EQ(r.seen[0].args.at(0).text, nullptr);
    EXPECT_EQ(r.seen[1].args.at(0).value, 0xffu);  // unsigned: not sign-extended
    EXPECT_EQ(r.seen[2].args.at(0).value, 0u);
    EXPECT_STREQ(r.seen[2].args.at(0).text, "Loading InOut data");
    // The argument first and then the seven constants that the default adds, in the order of the
    // pattern of slot 152.
    const std::uint32_t fade[] = {0x006099a0u, 0, 1, 2, 0x40000000u, 0, 0, 0};
    ASSERT_EQ(r.seen[3].args.size(), std::size(fade));
    for (std::size_t i = 0; i < std::size(fade); ++i) EXPECT_EQ(r.seen[3].args[i].value, fade[i]);
    // The packed constant goes first, then the step.
    ASSERT_EQ(r.seen[4].args.size(), 2u);
    EXPECT_EQ(r.seen[4].args[0].value, 0x605ae0u);
    EXPECT_EQ(r.seen[4].args[1].value, 0x80000000u);
}

TEST(MissionHooks, OutIntsAndRecordsAreClearedWhateverTheAnswer) {
    Recording r;
    r.answer = 0x12345678;
    // Both start away from 0, so the zeros checked below must have been written by the call.
    std::int32_t total = 7, available = 9;
    EXPECT_EQ(r.texture_memory(-3, &total, &available), 0x12345678);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(available, 0);
    ASSERT_EQ(r.seen.size(), 1u);
    // Only the first argument is packed; the two out pointers leave no record.
    ASSERT_EQ(r.seen[0].args.size(), 1u);
    // The argument -3 in 32-bit two's complement.
    EXPECT_EQ(r.seen[0].args[0].value, 0xfffffffdu);

    // A text result stays the fixed empty text even when slot 1 answers an
    // address.
    r.answer = 0x1000;
    for (const char* t : {r.driver_name(), r.screen_mode_text(), r.version_text(), r.message_text(4)}) {
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t, "");
    }
    // All bits set, so a rectangle made from the answer in any way would not come out as four
    // zeros.
    r.answer = -1;
    const ScreenRecord rect = r.screen_rect();
    EXPECT_EQ(rect.x, 0);
    EXPECT_EQ(rect.y, 0);
    EXPECT_EQ(rect.width, 0);
    EXPECT_EQ(rect.height, 0);
}

// The recorder is called directly but not installed. That is why the steps of the world unload
// cannot appear in r.seen, even though unload_world() was called on r.
TEST(MissionHooks, ClockAndCallTableSlotsHaveNoEffect) {
    Recording r;
    r.answer = 1;
    r.set_clock(12.5f);
    r.fill_default_calls();
    // The world unload's steps go to the current hooks, not to this object.
    EXPECT_EQ(r.unload_world(), 1);
    EXPECT_TRUE(r.seen.empty());
}

TEST(MissionHooks, DefaultInstanceAnswersZeroAndLogsNothing) {
    // Has to be the built-in default, so a test that installs hooks must take them out again
    // before it ends.
    MissionHooks* d = korv3::mission_hooks();
    ASSERT_NE(d, nullptr);
    // On a dereferenced pointer to a polymorphic class typeid gives the dynamic type, so this
    // rules out a derived implementation, which a comparison with null would not.
    EXPECT_EQ(typeid(*d), typeid(MissionHooks));
    // Both captures have to start before the first operation runs. They are collected after the
    // last one, so a line printed by any of the defaults would be found.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto& ops = compiled_ops();
    for (std::size_t i = 0; i < ops.size(); ++i) {
        SCOPED_TRACE(kRows[i].name);
        Pool pool;
        const Outcome out = ops[i].call(*d, pool);
        // Slot 75 runs the world unload, which always succeeds.
        EXPECT_EQ(out.number, kRows[i].slot == 75 ? 1 : 0);
        EXPECT_FALSE(out.truth);
        if (kRows[i].result == Res::text) {
            ASSERT_NE(out.text, nullptr);
            EXPECT_STREQ(out.text, "");
        } else {
            // An operation without a text result leaves this member at the null that Outcome
            // starts with.
            EXPECT_EQ(out.text, nullptr);
        }
        // The combined value is 0 only when all four members are 0.
        EXPECT_EQ(out.record.x | out.record.y | out.record.width | out.record.height, 0);
        // The letters and the pool share the parameter position, so k serves for both.
        for (std::size_t k = 0; k < ops[i].params.size(); ++k)
            if (ops[i].params[k] == 'o') {
                EXPECT_EQ(pool.outs[k], 0);
            }
    }
    std::int32_t total = 5, available = 6;
    EXPECT_EQ(d->texture_memory(1, &total, &available), 0);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(available, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(MissionHooks, InstallingNullPutsTheDefaultBack) {
    MissionHooks* const fallback = korv3::mission_hooks();
    ASSERT_NE(fallback, nullptr);
    Recording r;
    // Installed twice on purpose: the second call must not stack. A single null further down has
    // to bring back the default, not an earlier r.
    korv3::set_mission_hooks(&r);
    korv3::set_mission_hooks(&r);
    EXPECT_EQ(korv3::mission_hooks(), &r);
    korv3::mission_hooks()->game_kind();
    ASSERT_EQ(r.seen.size(), 1u);
    EXPECT_EQ(r.seen[0].label, "game.vt+0x2c");
    // Also needed before r goes out of scope, since the installed pointer would otherwise outlive
    // the object.
    korv3::set_mission_hooks(nullptr);
    EXPECT_EQ(korv3::mission_hooks(), fallback);
    korv3::mission_hooks()->game_kind();
    // Still one report: the second game_kind() went to the default and not to the recorder that
    // was taken out.
    EXPECT_EQ(r.seen.size(), 1u);
}

}  // namespace
