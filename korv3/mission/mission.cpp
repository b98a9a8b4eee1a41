/*
 * Loads and unloads a mission and the world it plays in, driving the engine and game modules
 * through MissionHooks and keeping the outcome in MissionState. run_watched_mission_load puts
 * run_mission_load under the load watchdog; that calls load_mission, which resets the state, gets
 * the world from load_world and then sets up player, objectives, sounds and targets. A world that
 * is already loaded is kept for the next mission, so unload_mission can leave it in place. The
 * order of the hook calls matters, since later steps use handles and records that earlier ones
 * set.
 */
#include "korv3/mission/mission.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "korv3/mission/load_watchdog.h"
#include "platform/shown_path.h"

namespace korv3 {
namespace {

// Old identifiers passed through the hooks: the weapon routine, the mission's
// command handler, the field bases, the land mines, the weapon calls and the
// objective-group globals; the working hooks know them by these numbers.
constexpr std::int32_t kWeaponRoutine = 0x004B0020;
constexpr std::int32_t kFieldBases = 0x00605AE0;
constexpr std::int32_t kLandmines = 0x00604E48;
constexpr std::int32_t kWeaponCalls = 0x0060B228;
constexpr std::int32_t kEntityListA = 0x00604048;
constexpr std::int32_t kEntityListB = 0x00604078;
constexpr std::int32_t kEntityListC = 0x00603F90;
// Unlike the other identifiers this one is read through peek, and the value found there is what
// goes to release_field_bases.
constexpr std::int32_t kFieldBaseCall = 0x0060B544;

// Node lists the world load looks its nodes up in.
constexpr std::int32_t kCameraList = 8;
constexpr std::int32_t kWorldList = 13;
constexpr std::int32_t kWindowList = 14;
constexpr std::int32_t kDisplayList = 15;

// Sizes of the old records the world load reserves.
constexpr std::int32_t kWorldRecordSize = 8;
constexpr std::int32_t kWindowRecordSize = 60;
constexpr std::int32_t kCameraRecordSize = 124;
constexpr std::int32_t kStealthRecordSize = 260;
constexpr std::int32_t kStealthControlsSize = 2588;

// The load's error reports.
constexpr std::int32_t kReportCode = 0x800;
constexpr const char* kReportSource = "C:\\Morvane\\Korv3\\mission";
constexpr std::int32_t kReportLine = 609;

// Lines of the HUD's message list the load and unload clear.
constexpr std::int32_t kHudLines = 25;

// The position is the world number that MissionState::world and world_index use, and mod worlds
// are numbered on from the end, so inserting a name renumbers all that follow.
constexpr const char* kGameWorlds[kGameWorldCount] = {"c1", "c2",  "c3",   "c4",  "c4b",
                                                      "t1", "lab", "dev1", "dev2"};

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats twice: the first pass only measures, the second writes into a string of that size. A
// failed or empty result gives an empty string.
std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list again;
    // The measuring pass uses up `args`, so the writing pass needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<std::size_t>(n));
        // The extra byte lets the terminator land on the string's own closing null.
        std::vsnprintf(out.data(), out.size() + 1, fmt, again);
    }
    va_end(again);
    return out;
}

// ASCII letters only, independent of the locale.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_nocase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (lower(*a) != lower(*b)) return false;
    }
    // Equal only when both strings end together, so "c4" does not match "c4b".
    return *a == *b;
}

// Callers pass temporaries, so the pointer is good only for the duration of the hook call.
void step_text(MissionHooks& h, const std::string& text) {
    h.load_step(text.c_str());
}

void clear_hud_lines(MissionHooks& h) {
    for (std::int32_t i = 0; i < kHudLines; ++i) h.hud_line(i);
}

// The start of every mission load.
void reset_state(MissionState& s, MissionHooks& h) {
    s.loaded = 0;
    // The clock is held both here and behind the hook, and the two are reset together, as in
    // unload_mission.
    s.clock = 0.0f;
    h.set_clock(0.0f);
    s.playing_cue = 0;
    h.bind_command(kExitCommand, kMissionCommandHandler);
    h.bind_command(kMissionCommand2, kMissionCommandHandler);
    refresh_mission_option(s);
    h.fill_default_calls();
}

// A failed world load: the report, the reason the player is told, and the
// unload of what was loaded.
bool fail_world_load(MissionState& s, MissionHooks& h, const char* message, const std::string& script,
                     std::string reason) {
    // `message` is a format whose one %s takes the script name.
    h.report(kReportCode, kReportSource, kReportLine, message, script.c_str());
    // The reason is a fragment that failed_load_message puts after a colon, so it starts in lower
    // case and has no full stop.
    s.failure_reason = std::move(reason);
    h.unload_mission(1);
    return false;
}

// The effect animation that starts the mission: the mission's own first,
// then the general one.
std::int32_t start_animation(MissionHooks& h, const char* general, std::int32_t mission) {
    // For "switch_ia" and mission 3 this asks for "switch_ia_m3" first and then for plain
    // "switch_ia". The result is 0 when neither exists.
    const std::string own = format("%s_m%d", general, mission);
    const std::int32_t anim = h.effect_anim(own.c_str());
    return anim != 0 ? anim : h.effect_anim(general);
}

// Needs the camera record that load_world sets, so it runs after the world load.
void build_turrets(MissionHooks& h) {
    if (!h.player_switch()) return;
    const std::int32_t camera = h.camera_record();
    // Two steps of indirection: the record's word at 4 is the camera node, and the node's word at
    // 56 plus 484 is the value handed on.
    const std::int32_t node = h.peek(camera, 4);
    const std::int32_t value = h.peek(node, 56) + 484;
    h.build_turrets("aiTurrets.qrd", value);
}

}  // namespace

// The one shared state, made on the first call and kept for the life of the process.
MissionState& mission_state() {
    static MissionState state;
    return state;
}

namespace {
// Counts the unloads that got past the loaded check in unload_mission; calls that found no mission
// are left out.
std::uint32_t g_mission_unloads = 0;
}  // namespace

std::uint32_t mission_unloads() {
    return g_mission_unloads;
}

// ---- Worlds.

std::vector<std::string>& mod_worlds() {
    static std::vector<std::string> worlds;
    return worlds;
}

int world_count() {
    return kGameWorldCount + static_cast<int>(mod_worlds().size());
}

// A mod world's pointer goes into the string held by the list, so adding a world may invalidate
// it; copy the name to keep it. An index out of range, -1 included, gives "none".
const char* world_name(int index) {
    if (index >= 0 && index < kGameWorldCount) return kGameWorlds[index];
    if (index >= kGameWorldCount && index < world_count()) {
        return mod_worlds()[static_cast<std::size_t>(index - kGameWorldCount)].c_str();
    }
    return "none";
}

// Game worlds are searched before mod worlds, ignoring ASCII case; null or an unknown name gives
// -1.
int world_index(const char* name) {
    if (name == nullptr) return -1;
    for (int i = 0; i < world_count(); ++i) {
        if (same_nocase(world_name(i), name)) return i;
    }
    return -1;
}

bool add_mod_world(const std::string& name, bool has_geometry) {
    // The name is built into paths and script names such as "qbd\\NAME\\reader.qbd" and "NAME.gs",
    // so separators, dots and spaces are refused.
    if (name.empty() || name.find_first_of("/\\. ") != std::string::npos) return false;
    // An embedded null would cut the name short wherever it is used as a C string.
    if (name.find('\0') != std::string::npos) return false;
    // The lookup ignores case, so "C1" is refused as a duplicate of "c1".
    if (world_index(name.c_str()) != -1 || !has_geometry) return false;
    mod_worlds().push_back(name);
    return true;
}

// ---- Names and settings of a load.

std::string mission_block_name(std::int32_t game_kind, std::int32_t mission) {
    // Kind 2 with mission 3 gives "ia3" and kind 3 gives "mp3"; every other kind, training
    // included, falls to "m3".
    const char* form = game_kind == 2 ? "ia%d" : game_kind == 3 ? "mp%d" : "m%d";
    return format(form, mission);
}

// The same name for the kind and mission the hooks report now, cut to 31 characters if longer.
void mission_block_name(char (&buffer)[32]) {
    MissionHooks& h = *mission_hooks();
    const std::int32_t kind = h.game_kind();
    const std::int32_t mission = h.mission_number();
    std::snprintf(buffer, sizeof buffer, "%s", mission_block_name(kind, mission).c_str());
}

// The result is in whole megabytes, where 0 means that neither the hardware nor the detail level
// gave a limit. load_world picks its texture levels from it.
std::uint32_t texture_budget() {
    MissionHooks& h = *mission_hooks();
    std::uint32_t budget = 0;
    if (h.hardware_switch() != 0 && h.texture_query_refused(0) == 0) {
        std::int32_t total = 0;
        std::int32_t available = 0;
        if (h.texture_memory(0, &total, &available) == 0) {
            // A refused answer counts as the smallest budget, 1, and not as unknown.
            budget = 1;
        } else {
            // Bytes to megabytes, rounded down: 16777216 gives 16.
            budget = static_cast<std::uint32_t>(total) >> 20;
        }
    }
    const std::int32_t level = h.texture_detail();
    if (level >= 1 && level <= 6) {
        const std::uint32_t entry = kTextureBudget[level - 1];
        // The detail level can lower a known budget but never raise it; an unknown budget of 0
        // takes the table's entry as it is.
        if (budget == 0 || budget > entry) budget = entry;
    }
    return budget;
}

// Opens the world's reader archive, sets the search and AI paths, then opens the mission's own
// archive. For world c1 and campaign mission 3 the archives are qbd\c1\reader.qbd and
// qbd\c1\readerm3.qbd.
void set_reader_paths(const char* world) {
    MissionHooks& h = *mission_hooks();
    h.open_archive(format("qbd\\%s\\reader.qbd", world).c_str(), 0);
    constexpr const char* kSearchPath =
        "..\\data\\common\\qrdr;..\\data\\common\\qrdr\\mechs;..\\data\\%s\\qrdr;..\\data\\%s\\qrdr\\aipath";
    h.set_search_path(format(kSearchPath, world, world).c_str());
    char block[32];
    mission_block_name(block);
    h.set_ai_path(format("..\\data\\%s\\qrdr\\aipath\\%s", world, block).c_str());
    h.open_archive(format("qbd\\%s\\reader%s.qbd", world, block).c_str(), 0);
}

// The off switch wins over everything. Otherwise the option is on when bit a or bit b is set, or
// when bit c is clear; note that c counts the other way round.
void refresh_mission_option(MissionState& s) {
    MissionHooks& h = *mission_hooks();
    bool on = false;
    if (!h.option_off_switch()) {
        on = h.option_bit_a() != 0 || h.option_bit_b() != 0 || h.option_bit_c() == 0;
    }
    s.option_switch = on ? 1 : 0;
}

// ---- The world load.

// Differs from the old game: a world kept for the next mission gets its
// camera, window and display back as the mission's current ones and its
// camera under the camera control again: the mission's unload let go of the
// control, and the handles the first mission set may name other nodes since
// (the second mission was drawn from a camera that was no longer one).
namespace {
// The nodes are looked up afresh by name instead of reusing old handles. The existing camera
// record is bound again to the found node, with no window record.
void keep_world_views(MissionHooks& h) {
    const std::int32_t camera = h.find_node(kCameraList, "camera1");
    const std::int32_t window = h.find_node(kWindowList, "window1");
    const std::int32_t display = h.find_node(kDisplayList, "display");
    if (const std::int32_t record = h.camera_record(); record != 0)
        (void)h.bind_camera(record, camera, 0, h.world_record());
    h.set_current_window(window);
    h.set_current_display(display);
    h.set_current_camera(camera);
}
}  // namespace

// Makes world `k` the loaded one. It returns true at once when that world is already there, and
// false after fail_world_load when the world script or the world node is missing.
bool load_world(MissionState& s, int k) {
    MissionHooks& h = *mission_hooks();
    h.load_progress(0.1f);
    h.reset_texture_count(0);
    if (s.world != -1) {
        // A second mission in the same world keeps it.
        if (s.world == k) {
            // Taken before any symbol, texture or script work, so a kept world gets none of the
            // steps below.
            keep_world_views(h);
            return true;
        }
        // Differs from the old game: one unload, no loop that hangs when the hooks keep the world.
        h.unload_world();
        // Progress and texture count start over, because the unload came after they were first
        // set.
        h.load_progress(0.1f);
        h.reset_texture_count(0);
    }
    const std::string w = world_name(k);

    h.define_symbol("USEQBD");
    h.prepare_engine_modules(1);
    h.scripts_from_archives();
    h.effect_defs_switch(1);

    const bool hardware = h.hardware_switch() != 0;
    const std::uint32_t budget = texture_budget();
    const bool holes_switch = h.holes_switch() != 0;

    // Budgets 1 to 3 give level 2 and budgets 4 to 7 give level 3. Level 0 stays for 8 and more,
    // and also for an unknown budget of 0.
    std::int32_t world_level = 0;
    if (budget >= 1 && budget <= 3) {
        world_level = 2;
    } else if (budget >= 4 && budget <= 7) {
        world_level = 3;
    }
    // Level 17 stays for budgets 1 to 3 and for engines with neither capability; otherwise the
    // level drops to 0.
    std::int32_t mech_level = 17;
    bool caps = false;
    if (!(budget >= 1 && budget <= 3)) {
        // Asked only outside budgets 1 to 3, so `caps` stays false for those whatever the engine
        // could do.
        caps = h.engine_caps(2) != 0 || h.engine_caps(4) != 0;
        if (caps) mech_level = 0;
    }
    bool holes = holes_switch;
    // Forces holes on when the budget is unknown or at least 8 and both hardware and capability
    // are there. In all other cases the player's switch decides: a budget of 4 leaves it as set.
    if ((budget == 0 || budget >= 8) && hardware && caps) holes = true;

    if (hardware) {
        h.define_symbol("HARDWARE");
        h.hardware_setup(0);
    }
    h.set_holes(holes ? 1 : 0);
    h.idle_576270(0);

    std::int32_t total = 0;
    std::int32_t available = 0;
    // Here a nonzero answer is success, the same reading as in texture_budget, so the line is left
    // out when the query fails.
    if (h.texture_memory(0, &total, &available) != 0) {
        constexpr double kPerMegabyte = 1.0 / 1048576.0;
        step_text(h, format("Texture Memory: %.2f (%.2f)", total * kPerMegabyte, available * kPerMegabyte));
    }

    h.reset_world_textures(0);
    h.add_texture_archive("texture", world_level, hardware ? 1 : 0);
    h.add_texture_archive(hardware ? "mechtex" : "mechtexS", mech_level, 1);

    const char* version = h.version_text();
    step_text(h, format("Korvash3 (%s) (%s)", "PRODUCTION", version ? version : ""));
    h.load_step(h.driver_name());
    h.load_step(h.screen_mode_text());

    // The result is ignored, unlike that of the world's main script below: a missing size script
    // does not end the load.
    h.run_script(format("support\\%ssize.gw", w.c_str()).c_str());
    h.reset_scene();
    h.reset_models();

    step_text(h, format("Loading [ %s ]", w.c_str()));
    h.load_fraction_hint(0.5f);

    const std::string script = format("%s.gs", w.c_str());
    if (!h.run_script(script.c_str())) {
        return fail_world_load(s, h, "Failed to Interpret: %s -- Mission Load Aborted", script,
                               "its script, " + script + ", could not be read");
    }

    h.load_progress(0.3f);
    h.set_image_path("..\\data\\common\\images\\hud;qbd");

    step_text(h, format("Loading Textures (%d/%d) %s %s", world_level, mech_level, hardware ? "RGB" : "PAL",
                        holes ? "HOLES" : "NOHOLES"));
    h.load_textures();
    h.load_progress(0.4f);

    h.load_step(h.message_text(260));

    // The node can be looked up only now, after the world's script has run; 0 means that no such
    // node was made.
    const std::int32_t world = h.find_node(kWorldList, "world1");
    if (world == 0) {
        return fail_world_load(
            s, h, "No world in %s (its draxel.qbd missing or unread) -- Mission Load Aborted", script,
            "its world (qbd\\" + w + "\\draxel.qbd) is missing or could not be read");
    }
    const std::int32_t camera = h.find_node(kCameraList, "camera1");
    const std::int32_t window = h.find_node(kWindowList, "window1");
    const std::int32_t display = h.find_node(kDisplayList, "display");

    // World, window and camera records are made in this order because binding the camera takes the
    // other two. A failed allocation skips its bind and leaves that record 0.
    const std::int32_t r1 = h.allocate(kWorldRecordSize);
    h.set_world_record(r1 != 0 ? h.bind_world(r1, world) : 0);

    const std::int32_t r2 = h.allocate(kWindowRecordSize);
    const std::int32_t window_record = r2 != 0 ? h.bind_window(r2, window) : 0;

    const std::int32_t r3 = h.allocate(kCameraRecordSize);
    std::int32_t camera_record = 0;
    if (r3 != 0) {
        const std::int32_t world_record = h.world_record();
        camera_record = h.bind_camera(r3, camera, window_record, world_record);
    }
    h.set_camera_record(camera_record);

    h.update_node_lists();
    h.flush_node_lists();
    h.set_current_window(window);
    h.set_current_display(display);
    h.set_current_camera(camera);

    // The screen record's words are the rectangle's left, top, right and
    // bottom, whatever the record's member names say.
    const ScreenRecord rect = h.screen_rect();
    const std::int32_t edges[4] = {rect.x, rect.y, rect.width, rect.height};
    // The rectangle is written twice, to the words at 8 to 20 and again at 24 to 36.
    for (std::int32_t i = 0; i < 4; ++i) {
        h.poke(window_record, 8 + 4 * i, edges[i]);
        h.poke(window_record, 24 + 4 * i, edges[i]);
    }
    h.poke8(window_record, 40, 0);
    // The window record keeps its node in the word at 4, as the camera record does.
    const std::int32_t window_node = h.peek(window_record, 4);
    // Width and height come from the edges: left 0, top 0, right 640 and bottom 480 give 640 by
    // 480.
    h.set_window_size(window_node, edges[2] - edges[0], edges[3] - edges[1]);
    h.set_window_origin(window_node, edges[0], edges[1]);

    h.clear_projectile_ground();
    h.idle_4e7b00();

    step_text(h, "Loading Effects");
    h.load_effects(world, camera, "effects.qrd");
    h.load_progress(0.5f);

    step_text(h, "Loading Animations");
    h.prepare_animations(world);
    h.load_animations("anim.qrd");
    h.load_progress(0.6f);

    step_text(h, "Loading DEClient");
    h.load_decals(world, 0);

    step_text(h, "Loading Weapons");
    h.load_weapons(world, "weapons.qrd", 0, kWeaponRoutine);
    h.load_progress(0.7f);

    step_text(h, "Loading HUD");
    const std::int32_t hud_b = h.hud_arg_b();
    const std::int32_t hud_a = h.hud_arg_a();
    h.setup_hud(hud_b, hud_a);
    h.game_commands_register();

    // Set only after the last step that can fail, so a world whose load broke off is not recorded
    // here as loaded and then kept by the next mission.
    s.world = k;

    step_text(h, "Creating Stealth");
    // The stealth entity belongs to the world, not to a mission. Without memory for the record it
    // is 0; without controls it is still made, with a handle of 0.
    const std::int32_t record = h.allocate(kStealthRecordSize);
    if (record == 0) {
        h.set_stealth(0);
    } else {
        const std::int32_t controls = h.new_stealth_controls(kStealthControlsSize);
        const std::int32_t handle = controls != 0 ? h.controls_handle(controls, 1) : 0;
        h.set_stealth(h.new_stealth_entity(record, handle));
    }
    return true;
}

// ---- The mission load.

MissionLoad load_mission(MissionState& s) {
    MissionHooks& h = *mission_hooks();
    const int k = h.world_index();
    const std::string w = world_name(k);
    h.idle_4e7b00();

    // Runs before the world load, so an aborted load leaves `loaded` at 0 and the clock at zero.
    reset_state(s, h);
    h.load_progress(0.0f);
    const std::int32_t kind = h.game_kind();
    const std::int32_t n = h.mission_number();

    set_reader_paths(w.c_str());
    // The empty result has its ok flag false. Nothing of the mission itself has been set up at
    // this point.
    if (!load_world(s, k)) return {};
    // Makes this mission's paths the last ones set before world.qrd and the other mission files
    // are read.
    set_reader_paths(w.c_str());

    h.prepare_mechs();
    h.prepare_mech_data();
    h.prepare_field_bases(kFieldBases);

    const std::string block = mission_block_name(kind, n);
    h.read_world_params("world.qrd", block.c_str());

    h.reset_mission_modules();
    h.name_entity_node(h.stealth(), "stealth");
    h.load_progress(0.8f);
    h.prepare_field_bases(kFieldBases);

    step_text(h, "Loading InOut data");
    h.load_inout_nets();

    // The land mines always come from the campaign form of the block.
    h.load_landmines(kLandmines, "landmines.qrd", format("m%d", n).c_str());

    h.prepare_weapon_calls(kWeaponCalls);
    h.create_player(h.player_switch() ? 1 : 0);

    if (h.load_saved_game()) step_text(h, "Saved Game Loaded");

    // Once after a saved game was loaded: how the mods in use now differ from the save's.
    const char* mods = h.compare_save_mods();
    // Null and an empty text both mean that there is nothing to tell.
    if (mods != nullptr && *mods != '\0') step_text(h, mods);

    s.primary_group = 0;
    s.secondary_group = 0;
    s.final_group = 0;
    s.fail_group = 0;
    // The five ids go unchanged to the objective loaders here and to clear_objectives in
    // unload_mission, so both sides work on the same groups.
    const auto [a, b, c, d, e] = kObjectiveGroupIds;
    // Stays 0 when neither animation is found or the kind is unknown; nothing is played then.
    std::int32_t anim = 0;
    switch (kind) {
        case 2:
            step_text(h, "Creating Objectives");
            h.load_objectives("objectives.qrd", format("ia%d", n).c_str(), a, b, c, d, e);
            anim = start_animation(h, "switch_ia", n);
            break;
        case 3:
            step_text(h, "Creating Objectives");
            // Multiplayer missions 1 and 2 have blocks of their own, such as "mp2", in
            // objectives.qrd. Those from 3 on share the block "objectives" in mpinfo.qrd.
            if (n > 2) {
                h.load_objectives("mpinfo.qrd", "objectives", a, b, c, d, e);
            } else {
                h.load_objectives("objectives.qrd", format("mp%d", n).c_str(), a, b, c, d, e);
            }
            anim = start_animation(h, "start_multiplayer", n);
            if (h.mp_waynet_switch()) h.bind_mp_waynet(s.waynet);
            break;
        case 4:
            // Turrets are built in training and campaign missions only, before the objectives are
            // read.
            build_turrets(h);
            step_text(h, "Creating Objectives");
            h.load_training_objectives("objectives.qrd", format("m%d", n).c_str(), a, b, c, d, e);
            anim = start_animation(h, "start_training", n);
            break;
        // Kinds -1, 0 and 1 are all loaded as campaign missions.
        case -1:
        case 0:
        case 1:
            build_turrets(h);
            step_text(h, "Creating Objectives");
            h.load_objectives("objectives.qrd", format("m%d", n).c_str(), a, b, c, d, e);
            anim = start_animation(h, "start_single_player", n);
            break;
        // An unknown kind gets no objectives and no animation, yet the load goes on and succeeds.
        default:
            break;
    }

    s.success_sound = h.find_sound("com_success");
    s.failure_sound = h.find_sound("com_failed");
    s.primary_sound = h.find_sound("obj_primary");
    s.secondary_sound = h.find_sound("obj_secondary");

    step_text(h, "Post Vehicle Fixup");
    h.load_target_icons();
    h.setup_targets();
    h.create_valves();

    h.clear_entity_list(kEntityListA);
    h.clear_entity_list(kEntityListB);
    h.reset_keyboard();
    clear_hud_lines(h);
    h.clear_messages();
    h.post_fixup();

    // From here on unload_mission does its work; before this it returns false at once.
    s.loaded = 1;

    h.load_progress(0.9f);
    h.clear_entity_list(kEntityListC);
    s.ended = 0;
    s.failed = 0;
    s.end_countdown = 0.0f;
    h.scan_entities();

    step_text(h, "Ready To Launch");
    // Looked up while the objectives were loaded but started only here, when everything else is in
    // place.
    if (anim != 0) h.play_effect_anim(anim);
    h.reset_script_objects(0);
    h.load_progress(1.0f);
    return {true, anim};
}

// load_complete says that the attempt is over, not that it worked. It is set last, after
// load_failed, so a reader that sees it set can go on to test load_failed.
void run_mission_load(MissionState& s) {
    s.load_complete = 0;
    s.failure_reason.clear();
    const MissionLoad result = load_mission(s);
    s.load_failed = result.ok ? 0 : 1;
    s.load_complete = 1;
}

// Builds one sentence around the reason, with a general phrase when the reason is empty.
std::string failed_load_message(const std::string& reason) {
    // The reason names the game's files in the game's own form: the player
    // reads them in this system's separators.
    return "This mission could not be loaded: " +
           (reason.empty() ? std::string("its files are incomplete") : platform::shown_game_path(reason)) +
           ". Your game files may be damaged or incomplete: install them again from your disc (the "
           "launcher's GAME "
           "FILES).";
}

// Returns whether the mission loaded. `message` may be null and is written only on failure.
bool run_watched_mission_load(MissionState& s, bool quiet, std::string* message, LoadWatchdogTiming timing) {
    std::unique_ptr<LoadWatchdog> watchdog;
    // The result is not needed: when quiet, or when the thread cannot start, the pointer stays
    // empty and the stop below does nothing.
    if (!quiet) load_watchdog_start(watchdog, kLoadWatchdogInterval, {}, std::move(timing));
    run_mission_load(s);
    // Stopped before the result is looked at, so no watchdog line can follow the failure report.
    load_watchdog_stop(watchdog);
    if (!s.load_failed) return true;
    std::fputs("kv3: the mission load failed\n", stderr);
    if (message != nullptr) *message = failed_load_message(s.failure_reason);
    return false;
}

// ---- Unloading.

bool unload_world(MissionState& s) {
    MissionHooks& h = *mission_hooks();
    const std::int32_t camera = h.camera_record();
    // The node is reached through the camera record, so this must come before the record is
    // released further down.
    if (camera != 0) h.release_camera_node(h.peek(camera, 4));

    h.release_entity_lists();
    h.release_mech_module();
    h.release_mech_data();
    h.release_mech_library();
    h.reset_script_objects(1);

    const std::int32_t stealth = h.stealth();
    // The entity is released first and the stored handle cleared right after, so that later calls
    // find none.
    if (stealth != 0) h.release_entity(stealth);
    h.set_stealth(0);
    h.idle_56f530();

    h.release_effects();
    h.release_effect_defs();
    h.release_decals();
    h.release_weapon_effects();

    // The current window, display and camera are cleared before the node lists and models go, so
    // none of them outlives its node.
    h.set_current_window(0);
    h.set_current_display(0);
    h.set_current_camera(0);

    h.release_camera_record(h.camera_record());
    h.set_camera_record(0);

    const std::int32_t world = h.world_record();
    if (world != 0) h.release_world_record(world);
    h.set_world_record(0);

    h.release_node_lists();
    h.release_models();
    h.release_textures();
    clear_hud_lines(h);

    // Tells load_world that no world is loaded, so the next mission loads even the same world in
    // full.
    s.world = -1;
    return true;
}

// Releases the mission, and with `full` the world as well. Returns false, releasing nothing, when
// no mission is loaded.
bool unload_mission(MissionState& s, bool full) {
    if (!s.loaded) return false;
    ++g_mission_unloads;
    MissionHooks& h = *mission_hooks();

    // Remembered here and put back near the end; a full unload runs with mode 0 in between.
    const std::int32_t mode = h.node_mode();
    if (full) h.set_node_mode(0);

    s.load_complete = 0;
    h.release_mission_lists();
    // The hook's answer replaces the handle, so whatever it returns is the current map from now
    // on.
    if (s.current_map != 0) s.current_map = h.release_mission_map(s.current_map);

    h.stop_effect_anims();
    h.reset_sound();
    // Read once, so that the list that is stopped is also the one that is freed.
    const std::int32_t sounds = h.playing_sounds();
    h.stop_sound_list(sounds);
    h.free_sound_list(sounds);
    h.stop_3d_sounds();

    const std::int32_t camera = h.camera_record();
    if (camera != 0) {
        h.reset_view(camera);
        // The camera record itself stays. If the world is kept, keep_world_views binds the camera
        // again on the next load.
        h.release_camera_controller(camera);
    }

    // Read before clear_player, and released only after the player slot has been cleared.
    const std::int32_t player = h.player_entity();
    h.clear_player(0);
    if (player != 0) h.release_entity(player);

    // Taken off the sensors while their entities are released and put back afterwards, because
    // this entity lives as long as the world.
    const std::int32_t stealth = h.stealth();
    if (stealth != 0) h.sensor_remove(stealth);

    h.release_map_list();
    h.release_weapons();
    h.clear_hit_list();
    h.release_sensor_entities();
    h.release_entity_facts();
    h.release_targets();
    h.release_shots();

    // The stealth entity stays known to the sensors.
    if (stealth != 0) h.sensor_add(h.stealth());

    h.release_field_bases(h.peek(kFieldBaseCall, 0));

    // Only waynet_to_release is released here; s.waynet is just forgotten.
    if (s.waynet_to_release != 0) h.release_entity(s.waynet_to_release);
    s.waynet = 0;
    s.waynet_to_release = 0;

    h.clear_waynets();
    h.release_waynets();
    h.clear_brain_list();

    step_text(h, "Deleting AI Nets");
    h.release_ai_nets();
    h.release_regions();
    h.idle_4c3240();
    h.reset_ai_params();
    h.release_target_records();
    h.release_vehicle_sounds();
    h.release_controls();

    h.flush_node_lists();
    const auto [a, b, c, d, e] = kObjectiveGroupIds;
    h.clear_objectives(a, b, c, d, e);

    WorldParams& params = s.world_params;
    // The parameters bring their own release function; null means there is nothing to release.
    if (params.release != nullptr) params.release(params);

    h.release_mech_module();

    // Copied before the world can be unloaded, since unload_world sets s.world to -1 and the name
    // would become "none".
    const std::string world = world_name(s.world);
    const std::int32_t kind = h.game_kind();
    // Uses the mission whose sounds were loaded, not the current mission number: world c1 with
    // campaign sound set 3 gives "c1m3".
    const std::string bank = world + mission_block_name(kind, s.sound_set_mission);
    h.release_sound_bank(bank.c_str());

    h.release_mech_motions();
    h.release_effect_anim_defs();

    // Without `full` the world stays loaded and s.world keeps its number, which lets the next
    // load_world reuse it. Only the materials are reset.
    if (full) {
        h.unload_world();
        step_text(h, "Done:Unloading db");
    } else {
        h.reset_materials();
    }

    h.close_archives();
    h.idle_576270(0);

    // Restored only after the world's release, so all of a full unload runs in mode 0.
    h.set_node_mode(mode);
    h.flush_node_lists();

    s.clock = 0.0f;
    h.set_clock(0.0f);
    // Differs from the old game: an unloaded mission is gone, so a second unload releases nothing again.
    s.loaded = 0;
    return true;
}

}  // namespace korv3
