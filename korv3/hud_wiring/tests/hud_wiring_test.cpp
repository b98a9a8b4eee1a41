#include "korv3/hud_wiring/hud_wiring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qin/command_map.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qmodel/strips.h"
#include "draxel/qtwod/image.h"
#include "korv3/ai/waynet.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/cheat/chat_panel.h"
#include "korv3/cheat/cheat.h"
#include "korv3/engine/base/game_clock.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entries/game_commands.h"
#include "korv3/engine/entries/squad_menu_entries.h"
#include "korv3/engine/mission/mission_objectives.h"
#include "korv3/engine/options/wired_options.h"
#include "korv3/hud/dev_overlays.h"
#include "korv3/hud/hud.h"
#include "korv3/hud/lance_command.h"
#include "korv3/hud/message_panel.h"
#include "korv3/hud/pocket_panel.h"
#include "korv3/hud/shade.h"
#include "korv3/hud/tests/hud_test_hosts.h"
#include "korv3/hud_program/program_hud_hooks.h"
#include "korv3/hud_program/wired_shade.h"
#include "korv3/hud_wiring/net_chat.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/net/message_layer.h"
#include "korv3/net/net_game.h"
#include "korv3/net/session.h"
#include "korv3/net/tests/fake_transport.h"
#include "korv3/options/detail_options.h"
#include "korv3/options/video_modes.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/repair/repair.h"
#include "korv3/weapon/weapon_groups.h"
#include "platform/clock.h"

namespace {

struct Vehicle {
    int unused = 0;
};

korv3::VehicleRecord* as_vehicle(Vehicle& v) {
    return reinterpret_cast<korv3::VehicleRecord*>(&v);
}

void clear_tables() {
    korv3::mech_hud_callbacks() = {};
    korv3::mech_sim_callbacks() = {};
    korv3::controls_callbacks() = {};
    korv3::part_node_calls() = {};
    korv3::mech_part_callbacks() = {};
    korv3::vehicle_frame_callbacks() = {};
    korv3::weapon_callbacks() = {};
    korv3::mech_hud_calls() = {};
    korv3::pocket_callbacks() = {};
    korv3::pocket_hud_callbacks() = {};
}

struct Tables {
    Tables() { clear_tables(); }
    ~Tables() {
        korv3::unwire_hud();
        clear_tables();
        korv3::forget_vehicle_huds();
        korv3::hud_vehicle_services() = {};
    }
};

TEST(HudWiring, WiringThenUnwiringLeavesExactlyTheEntriesThatWorkWithoutAHud) {
    hud_test::Host host;
    Tables tables;
    korv3::wire_hud();
    EXPECT_EQ(&korv3::hud_hooks(), &korv3::program_hud_hooks());
    const auto& mh = korv3::mech_hud_callbacks();
    const auto& sim = korv3::mech_sim_callbacks();
    const auto& part = korv3::mech_part_callbacks();
    const auto& w = korv3::weapon_callbacks();
    const auto& pocket = korv3::pocket_callbacks();
    const auto& view = korv3::pocket_hud_callbacks();
    const auto& vh = korv3::mech_hud_calls();
    // Everything the wiring fills.
    const std::vector<std::pair<const char*, bool>> wired = {
        {"player_hud", mh.player_hud != nullptr},
        {"interference_raise", mh.screen_shake != nullptr},
        {"hide_hud", mh.hide_hud != nullptr},
        {"show_hud", mh.show_hud != nullptr},
        {"hud_weapon", sim.hud_weapon != nullptr},
        {"hud_command", sim.hud_command != nullptr},
        {"crosshair", sim.crosshair_entity != nullptr},
        {"waynet", sim.waynet_lookup != nullptr},
        {"mech_command", sim.mech_command != nullptr},
        {"squad_order", sim.squad_order == &korv3::mech_lance_order},
        {"zoom_locked", korv3::controls_callbacks().hud_zoom_busy != nullptr},
        {"zoom_show", korv3::controls_callbacks().hud_zoom != nullptr},
        {"zoom_flags", korv3::part_node_calls().hud_state != nullptr},
        {"zoom_close", part.zoom_close != nullptr},
        {"hud_refresh", korv3::vehicle_frame_callbacks().hud_refresh != nullptr},
        {"player_step", korv3::vehicle_frame_callbacks().player_step != nullptr},
        {"shade_step", korv3::vehicle_frame_callbacks().map_notice != nullptr},
        {"interference_add", part.hit_feedback != nullptr},
        {"refresh_lines", part.hud_refresh_weapons != nullptr},
        {"game_text", part.game_text != nullptr},
        {"multiplayer", part.multiplayer != nullptr},
        {"effect", part.effect_follow != nullptr},
        {"shade", part.shade_by_handle != nullptr},
        {"shade_free", korv3::mech_life_callbacks().shade_free != nullptr},
        {"has_hud", w.has_hud != nullptr},
        {"hud_of", w.hud_of != nullptr},
        {"changed", w.hud_weapons_changed != nullptr},
        {"refresh", w.hud_weapons_refresh != nullptr},
        {"fired", w.hud_fired != nullptr},
        {"x", w.hud_value_a != nullptr},
        {"y", w.hud_value_b != nullptr},
        {"pick", w.hud_query != nullptr},
        {"apply", w.hud_apply != nullptr},
        {"lock_shot", w.lock_shot_log != nullptr},
        {"current", w.hud_selected_weapon != nullptr},
        {"followed", vh.is_followed != nullptr},
        {"after_make", vh.after_make != nullptr},
        {"dim", pocket.dim != nullptr},
        {"report", pocket.report != nullptr},
        {"panel_x", pocket.panel_x != nullptr},
        {"hud", pocket.hud != nullptr},
        {"override", pocket.reticle_override != nullptr},
        {"lists", pocket.show_lists != nullptr},
        {"position", view.entity_position != nullptr},
        {"size", view.entity_size != nullptr},
        {"w2s", view.world_to_screen != nullptr},
        {"rect", view.view_screen_rect != nullptr},
        {"update", view.view_update != nullptr},
    };
    for (const auto& [name, set] : wired) EXPECT_TRUE(set) << name;

    korv3::unwire_hud();
    EXPECT_NE(&korv3::hud_hooks(), &korv3::program_hud_hooks());
    // What stays: the interference raise, the part text and multiplayer
    // entries, the four reticle entries and every squad menu entry.
    const std::vector<std::pair<const char*, bool>> kept = {
        {"interference_raise", mh.screen_shake != nullptr},
        {"game_text", part.game_text != nullptr},
        {"multiplayer", part.multiplayer != nullptr},
        {"x", w.hud_value_a != nullptr},
        {"y", w.hud_value_b != nullptr},
        {"pick", w.hud_query != nullptr},
        {"apply", w.hud_apply != nullptr},
        {"dim", pocket.dim != nullptr},
        {"lists", pocket.show_lists != nullptr},
        {"w2s", view.world_to_screen != nullptr},
        // The engine wiring clears the mech simulation table whole; the HUD leaves these two.
        {"waynet", sim.waynet_lookup != nullptr},
        {"mech_command", sim.mech_command != nullptr},
    };
    for (const auto& [name, set] : kept) EXPECT_TRUE(set) << name;
    const std::vector<std::pair<const char*, bool>> cleared = {
        {"player_hud", mh.player_hud == nullptr},
        {"hide_hud", mh.hide_hud == nullptr},
        {"show_hud", mh.show_hud == nullptr},
        {"hud_weapon", sim.hud_weapon == nullptr},
        {"hud_command", sim.hud_command == nullptr},
        {"crosshair", sim.crosshair_entity == nullptr},
        {"squad_order", sim.squad_order == nullptr},
        {"zoom_locked", korv3::controls_callbacks().hud_zoom_busy == nullptr},
        {"zoom_show", korv3::controls_callbacks().hud_zoom == nullptr},
        {"zoom_flags", korv3::part_node_calls().hud_state == nullptr},
        {"zoom_close", part.zoom_close == nullptr},
        {"hud_refresh", korv3::vehicle_frame_callbacks().hud_refresh == nullptr},
        {"player_step", korv3::vehicle_frame_callbacks().player_step == nullptr},
        {"shade_step", korv3::vehicle_frame_callbacks().map_notice == nullptr},
        {"interference_add", part.hit_feedback == nullptr},
        {"refresh_lines", part.hud_refresh_weapons == nullptr},
        {"effect", part.effect_follow == nullptr},
        {"shade", part.shade_by_handle == nullptr},
        {"shade_free", korv3::mech_life_callbacks().shade_free == nullptr},
        {"has_hud", w.has_hud == nullptr},
        {"hud_of", w.hud_of == nullptr},
        {"changed", w.hud_weapons_changed == nullptr},
        {"refresh", w.hud_weapons_refresh == nullptr},
        {"fired", w.hud_fired == nullptr},
        {"lock_shot", w.lock_shot_log == nullptr},
        {"current", w.hud_selected_weapon == nullptr},
        {"followed", vh.is_followed == nullptr},
        {"notice", vh.hud_notice == nullptr},
        {"after_make", vh.after_make == nullptr},
    };
    for (const auto& [name, clear] : cleared) EXPECT_TRUE(clear) << name;
}

// The shade marks the test below sees.
class ShadeMarks : public korv3::ShadeHooks {
public:
    ShadeMarks() {
        korv3::shade_state_reset();
        korv3::set_shade_hooks(this);
    }
    ~ShadeMarks() override {
        korv3::set_shade_hooks(nullptr);
        korv3::shade_state_reset();
    }
    void mark_shaded(std::uint32_t node, bool on) override { marks.emplace_back(node, on); }
    std::vector<std::pair<std::uint32_t, bool>> marks;
};

int g_shaded_object = 0;

// The mech part table's shade entry: the part's shade takes the source's level (1.0 without a
// source) and the object's handle has its shade mark cleared; no object, or no handle, marks nothing.
TEST(HudWiring, ShadeByHandleResetsThePartsShadeAndClearsTheObjectsMark) {
    Tables tables;
    ShadeMarks shade_marks;
    const korv3::EngineLink kept = korv3::game_link();
    korv3::EngineLink link;
    link.handle_for = [](qgame::Unported*, void* object) -> std::uint32_t {
        return object == &g_shaded_object ? 0x100005u : 0u;
    };
    korv3::game_link() = link;
    korv3::wire_hud();
    const auto apply = korv3::mech_part_callbacks().shade_by_handle;
    ASSERT_NE(apply, nullptr);
    korv3::PartShade shade;
    shade.factor[0] = 0.2f;
    shade.factor[1] = 0.3f;
    apply(&shade, &g_shaded_object);
    EXPECT_EQ(shade.factor[0], 1.0f);
    EXPECT_EQ(shade.factor[1], 1.0f);
    using Marks = std::vector<std::pair<std::uint32_t, bool>>;
    EXPECT_EQ(shade_marks.marks, (Marks{{0x100005u, false}}));
    shade.factor[0] = 0.5f;
    apply(&shade, nullptr);
    EXPECT_EQ(shade.factor[0], 1.0f);
    apply(nullptr, &g_shaded_object);
    korv3::game_link() = korv3::EngineLink{};
    apply(&shade, &g_shaded_object);  // no link: handle 0
    EXPECT_EQ(shade_marks.marks, (Marks{{0x100005u, false}}));
    korv3::game_link() = kept;
}

// The mech life table's shade entry: as the shade entry above, then the shade is freed (a shade
// made by part_shade_new; the sanitizer build sees a mismatched or missing free). A null shade
// marks nothing.
TEST(HudWiring, ShadeFreeAppliesTheHandleThenFreesTheShade) {
    Tables tables;
    ShadeMarks shade_marks;
    const korv3::EngineLink kept = korv3::game_link();
    korv3::EngineLink link;
    link.handle_for = [](qgame::Unported*, void* object) -> std::uint32_t {
        return object == &g_shaded_object ? 0x100006u : 0u;
    };
    korv3::game_link() = link;
    korv3::wire_hud();
    const auto free_shade = korv3::mech_life_callbacks().shade_free;
    ASSERT_NE(free_shade, nullptr);
    free_shade(korv3::part_shade_new(), &g_shaded_object);
    free_shade(korv3::part_shade_new(), nullptr);
    free_shade(nullptr, &g_shaded_object);
    using Marks = std::vector<std::pair<std::uint32_t, bool>>;
    EXPECT_EQ(shade_marks.marks, (Marks{{0x100006u, false}}));
    korv3::game_link() = kept;
}

// The mech update's marker notice steps the mech's shade record: out of its
// turn for the shadow test it only fades by the step time towards its target
// and marks its node; a null record does nothing.
TEST(HudWiring, MarkerNoticeStepsTheMechsShadeRecord) {
    Tables tables;
    ShadeMarks shade_marks;
    korv3::wire_hud();
    const auto step = korv3::vehicle_frame_callbacks().map_notice;
    ASSERT_NE(step, nullptr);
    korv3::shade_state().source = 5;
    korv3::shade_state().records = 2;
    korv3::ShadeRecord record;
    record.object = 7;
    record.index = 1;  // the cursor stays at 0: not its turn
    record.target = 1.0f;
    record.shown = 0.0f;
    step(&record, 0.25f);
    EXPECT_FLOAT_EQ(record.shown, 0.25f);
    step(&record, 1.0f);
    EXPECT_FLOAT_EQ(record.shown, 1.0f);  // held at the target
    EXPECT_EQ(shade_marks.marks.size(), 2U);
    step(nullptr, 0.25f);
    EXPECT_EQ(shade_marks.marks.size(), 2U);
}

TEST(HudCommands, ObjectivesAndActiveTwiceRestoreTheirState) {
    hud_test::Host host;
    hud_test::Hooks hooks;
    Tables tables;
    Vehicle v;
    korv3::Hud* hud = korv3::vehicle_hud(as_vehicle(v));
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(korv3::vehicle_hud(as_vehicle(v)), hud);  // made once
    hud->vehicle = as_vehicle(v);
    hud->set_active(1);

    EXPECT_TRUE(hud->objectives.hidden());
    korv3::hud_command(hud, 67);
    EXPECT_FALSE(hud->objectives.hidden());
    korv3::hud_command(hud, 67);
    EXPECT_TRUE(hud->objectives.hidden());

    korv3::hud_command(hud, 107);
    EXPECT_EQ(hud->active, 0);
    EXPECT_EQ(hud->radar.target_radius, 0);
    korv3::hud_command(hud, 107);
    EXPECT_EQ(hud->active, 1);
    EXPECT_EQ(hud->radar.target_radius, hud->radar.sizes[hud->radar.size].radius);

    const std::int32_t size = hud->radar.size;
    korv3::hud_command(hud, 104);
    EXPECT_NE(hud->radar.size, size);
    korv3::hud_command(hud, 104);
    EXPECT_EQ(hud->radar.size, size);

    EXPECT_NE(hud->reticle.zoom.flags & qtwod::kHidden, 0u);
    korv3::hud_command(hud, 21);
    EXPECT_EQ(hud->reticle.zoom.flags & qtwod::kHidden, 0u);
    korv3::hud_command(hud, 21);
    EXPECT_NE(hud->reticle.zoom.flags & qtwod::kHidden, 0u);

    korv3::hud_command(nullptr, 67);  // no HUD: nothing
    korv3::hud_command(hud, 9999);
}

TEST(HudCommands, HideAndShowThroughTheMechTable) {
    hud_test::Host host;
    hud_test::Hooks hooks;
    Tables tables;
    korv3::wire_hud();
    Vehicle v;
    void* hud = korv3::mech_hud_callbacks().player_hud(as_vehicle(v), 0);
    ASSERT_NE(hud, nullptr);
    static_cast<korv3::Hud*>(hud)->set_active(1);
    EXPECT_EQ(korv3::mech_hud_callbacks().hide_hud(hud), 1);
    EXPECT_EQ(korv3::mech_hud_callbacks().hide_hud(hud), 0);
    korv3::mech_hud_callbacks().show_hud(hud, 1);
    EXPECT_EQ(static_cast<korv3::Hud*>(hud)->active, 1);
    EXPECT_EQ(korv3::mech_hud_callbacks().hide_hud(nullptr), 0);
}

// The squad menu reads the radar's map mode, the reticle's place and sets the
// radar's second colour set through the HUD while it is wired.
TEST(HudWiring, SquadMenuReadsTheMapModeThePointerAndSetsTheLockDisplay) {
    hud_test::Host host;
    hud_test::Hooks hooks;
    Tables tables;
    korv3::wire_hud();
    Vehicle v;
    korv3::Hud* hud = korv3::vehicle_hud(as_vehicle(v));
    ASSERT_NE(hud, nullptr);
    const korv3::SquadMenuHudCalls& menu = korv3::squad_menu_hud_calls();
    ASSERT_NE(menu.mode_word, nullptr);
    EXPECT_EQ(menu.mode_word(hud), 0);
    hud->radar.toggle_map();  // no mission map: map mode stays off
    EXPECT_EQ(menu.mode_word(hud), 0);
    hooks.map_found = 7;
    korv3::set_hud_hooks(&hooks);  // a mission map the radar finds
    hud->radar.toggle_map();
    EXPECT_EQ(menu.mode_word(hud), 1);
    EXPECT_EQ(hooks.map_set, 7u);
    hud->reticle.move_to(212, 97);
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(menu.picture_position(hud, &x, &y));
    EXPECT_EQ(x, hud->reticle.x());
    EXPECT_EQ(y, hud->reticle.y());
    hud->reticle.move_to(222, 90);  // the answer follows the reticle
    std::int32_t x2 = 0, y2 = 0;
    ASSERT_TRUE(menu.picture_position(hud, &x2, &y2));
    EXPECT_EQ(x2 - x, 10);
    EXPECT_EQ(y2 - y, -7);
    EXPECT_EQ(menu.pick_record(hud), &hud->reticle);
    EXPECT_EQ(menu.pick_owner(&hud->reticle), nullptr);
    // The reticle aims at a scene node; the owner is the entity it stands for.
    korv3::VehicleRecord picked;
    int node = 0;
    hooks.aimed_node = &node;
    hooks.aimed_target = static_cast<korv3::EntityRecord*>(&picked);
    hud->reticle.crosshair_entity = &node;
    EXPECT_EQ(menu.pick_owner(&hud->reticle), &picked);
    hud->reticle.crosshair_entity = nullptr;
    // The menu's picked ground is where the cross-hair aims, while that aim is valid; the pair
    // is left as it was otherwise.
    korv3::VehicleRecord aiming;
    korv3::WeaponGroups groups{nullptr};
    korv3::VehicleRecord* const own_vehicle = hud->vehicle;
    hud->vehicle = &aiming;
    const korv3::WaypointList untouched{&picked, 7};
    korv3::WaypointList pair = untouched;
    EXPECT_FALSE(menu.waypoints(hud, &pair));  // no weapon groups
    aiming.weapon_groups = &groups;
    EXPECT_FALSE(menu.waypoints(hud, &pair));  // no valid aim
    EXPECT_EQ(pair.list, untouched.list);
    EXPECT_EQ(pair.count, 7);
    const float aim[3] = {3.0F, 4.0F, 5.0F};
    korv3::AimPoint::set(&groups, aim);
    ASSERT_TRUE(menu.waypoints(hud, &pair));
    ASSERT_EQ(pair.count, 1);
    EXPECT_EQ(static_cast<const float*>(pair.list)[2], 5.0F);
    aiming.weapon_groups = nullptr;
    hud->vehicle = own_vehicle;
    menu.set_lock_display(hud, true);
    EXPECT_EQ(hud->radar.alt_colours, 1);
    menu.set_lock_display(hud, false);
    EXPECT_EQ(hud->radar.alt_colours, 0);
    korv3::unwire_hud();
    EXPECT_EQ(menu.mode_word, nullptr);
    EXPECT_EQ(menu.picture_position, nullptr);
    EXPECT_EQ(menu.pick_record, nullptr);
    EXPECT_EQ(menu.pick_owner, nullptr);
    EXPECT_EQ(menu.waypoints, nullptr);
    EXPECT_EQ(menu.set_lock_display, nullptr);
}

std::vector<std::pair<std::string, std::uint32_t>> g_reports;
std::int64_t record_report(const char* name, std::uint32_t value) {
    g_reports.emplace_back(name, value);
    return 0;
}

TEST(HudMechCommands, ReportNames) {
    Tables tables;
    korv3::mech_sim_callbacks().unported = &record_report;
    g_reports.clear();
    Vehicle v;
    korv3::hud_mech_command(as_vehicle(v), 62, "", 0);
    korv3::hud_mech_command(as_vehicle(v), 200, "", 0);
    korv3::hud_mech_command(as_vehicle(v), 55, "", 0);
    korv3::hud_vehicle_services().waynet_step = [](korv3::VehicleRecord*, std::int32_t code) { return code == 54; };
    korv3::hud_mech_command(as_vehicle(v), 54, "", 0);  // taken by the waynet
    korv3::hud_mech_command(as_vehicle(v), 56, "", 0);
    const std::vector<std::pair<std::string, std::uint32_t>> expected = {
        {"0x0041d070", 62},
        {"mech command (other)", 200},
        {"[0x00609980] vtable +0x60..+0x68", 55},
        {"[0x00609980] vtable +0x60..+0x68", 56},
    };
    EXPECT_EQ(g_reports, expected);
    // Without the report entry the reports are dropped.
    korv3::mech_sim_callbacks().unported = nullptr;
    korv3::hud_mech_command(as_vehicle(v), 62, "", 0);
    EXPECT_EQ(g_reports.size(), expected.size());
}

TEST(HudMechCommands, MessagePanelToggle) {
    hud_test::Host host;
    hud_test::Hooks hooks;
    Tables tables;
    korv3::hud_mech_command(nullptr, 166, "", 0);  // no panel: nothing
    korv3::message_panel_create();
    korv3::hud_mech_command(nullptr, 166, "", 0);
    EXPECT_EQ(korv3::message_text_box()->open, 1);
    korv3::hud_mech_command(nullptr, 166, "", 0);
    EXPECT_EQ(korv3::message_text_box()->open, 0);
    korv3::message_panel_destroy();
}

// The chat keys (118, 119) on the player's own vehicle open the cheat console instead of the chat
// console; while the console is blocked (a network game), and on any other vehicle, the chat
// console opens as before.
TEST(HudMechCommands, TheChatKeysOpenTheCheatConsoleOnThePlayersVehicle) {
    hud_test::Host host;
    Tables tables;
    static Vehicle player;
    static bool blocked = false;
    Vehicle other;
    std::vector<std::int32_t> chats;
    korv3::hud_vehicle_services().open_chat = [&chats](korv3::VehicleRecord*, std::int32_t code) {
        chats.push_back(code);
    };
    korv3::CheatCallbacks& cheats = korv3::cheat_callbacks();
    cheats.player_vehicle = []() -> void* { return as_vehicle(player); };
    cheats.blocked = [] { return blocked; };

    EXPECT_EQ(korv3::hud_mech_command(as_vehicle(player), 118, "", 0), 1);
    ASSERT_NE(korv3::console_panel(as_vehicle(player)), nullptr);
    EXPECT_EQ(korv3::console_panel(as_vehicle(player))->title(), "CHEAT");
    EXPECT_TRUE(chats.empty());
    korv3::hud_mech_command(as_vehicle(other), 119, "", 0);
    EXPECT_EQ(korv3::console_panel(as_vehicle(other)), nullptr);
    korv3::close_console_panels();
    blocked = true;
    korv3::hud_mech_command(as_vehicle(player), 119, "", 0);
    EXPECT_EQ(korv3::console_panel(as_vehicle(player)), nullptr);
    EXPECT_EQ(chats, (std::vector<std::int32_t>{119, 119}));

    blocked = false;
    cheats = korv3::CheatCallbacks{};
    korv3::hud_vehicle_services().open_chat = nullptr;
}

// The network mission's chat: outside a network game the command opens nothing; in a game
// without teams the team command sends to everybody; the typed text after the prompt goes out
// and the sender sees its own line at once; with teams the team line goes to the chat group.
TEST(NetChat, TheTeamCommandWithoutTeamsSendsToAllAndTheSenderSeesItsLine) {
    hud_test::Host host;
    Tables tables;
    kv3test::FakeTransport transport;
    korv3::net_session_init(&transport);
    qnet::SessionDesc desc;
    ASSERT_TRUE(korv3::net_host_session(desc, "Ann"));
    transport.sent.clear();  // the session's own announcement
    static korv3::NetGameRecord record;
    static std::vector<std::string> shown;
    shown.clear();
    korv3::NetCallbacks& t = korv3::net_callbacks();
    t.hud_print = [](float, const char* line, std::int32_t, std::int32_t) { shown.emplace_back(line); };
    Vehicle v;
    korv3::chat_open(as_vehicle(v), false);
    EXPECT_EQ(korv3::console_panel(as_vehicle(v)), nullptr) << "no network game";
    t.game_record = []() -> korv3::NetGameRecord* { return &record; };
    korv3::mp_session_flag = 0;
    korv3::chat_open(as_vehicle(v), false);
    auto* panel = dynamic_cast<korv3::NetChatPanel*>(korv3::console_panel(as_vehicle(v)));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->to_all);
    for (const char c : std::string("  hello "))
        (void)panel->on_key(c, 0);
    panel->submit();
    EXPECT_EQ(korv3::console_panel(as_vehicle(v)), nullptr);
    ASSERT_EQ(transport.sent.size(), 1U);
    EXPECT_EQ(transport.sent[0].to, 0U);
    EXPECT_FALSE(transport.sent[0].guaranteed);
    EXPECT_EQ(transport.sent[0].bytes,
              (std::vector<std::uint8_t>{31, 0, 17, 0, 0, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0}));
    EXPECT_EQ(shown, std::vector<std::string>{"<Ann > hello"});
    // The typed line holds at most 40 characters.
    korv3::chat_open(as_vehicle(v), true);
    panel = dynamic_cast<korv3::NetChatPanel*>(korv3::console_panel(as_vehicle(v)));
    ASSERT_NE(panel, nullptr);
    for (int i = 0; i < 60; ++i) (void)panel->on_key('x', 0);
    EXPECT_EQ(panel->entered_text(), " " + std::string(40, 'x'));
    // With teams the team command sends to the player's chat group with the team bit.
    korv3::mp_session_flag = 1;
    t.zero = [](std::uint32_t) -> std::int32_t { return 65537; };
    korv3::chat_open(as_vehicle(v), false);
    panel = dynamic_cast<korv3::NetChatPanel*>(korv3::console_panel(as_vehicle(v)));
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->to_all);
    (void)panel->on_key('t', 0);
    panel->submit();
    ASSERT_EQ(transport.sent.size(), 2U);
    EXPECT_EQ(transport.sent[1].to, 65537U);
    EXPECT_EQ(transport.sent[1].bytes[4], 1);
    // An empty line sends nothing; the panel still closes.
    korv3::chat_open(as_vehicle(v), true);
    korv3::console_panel(as_vehicle(v))->submit();
    EXPECT_EQ(korv3::console_panel(as_vehicle(v)), nullptr);
    EXPECT_EQ(transport.sent.size(), 2U);
    korv3::mp_session_flag = 0;
    t = korv3::NetCallbacks{};
    korv3::close_console_panels();
    korv3::net_shutdown();
    qnet::session_state() = qnet::SessionState{};
    korv3::net_clear_tables();
}

TEST(HudLockShot, LineByteForByte) {
    const float at[3] = {1.4f, -2.6f, 300.0f};
    const float aimed[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(korv3::hud_lock_shot_line("LRM 10", 1, "Hunter", at, 1.234f, 2, 0.5f, aimed),
              "kv3: lock shot: LRM 10 locked 1; target Hunter at 1 -3 300, picked 1.23 s ago; reticle 2, locked for "
              "0.50 s; aimed at 0 0 0\n");
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(korv3::hud_lock_shot_line("?", 0, "(none)", zero, 0.0f, 0, 0.0f, zero),
              "kv3: lock shot: ? locked 0; target (none) at 0 0 0, picked 0.00 s ago; reticle 0, locked for 0.00 s; "
              "aimed at 0 0 0\n");
}

TEST(HudDim, AddsAndRemovesItsObjectFromTheWeatherLayer) {
    hud_test::Host host;
    Tables tables;
    korv3::wire_hud();
    qtwod::WeatherLayer& layer = qtwod::weather_layer();
    // The layer's own tint and ripples come first; the dim joins the end.
    const qtwod::Object2D* before = layer.last;
    auto* dim = korv3::pocket_callbacks().dim;
    EXPECT_EQ(dim(1), 1);
    EXPECT_NE(layer.last, before);
    // Its tick darkens the whole screen at 0.3.
    float strength = 0.0f;
    korv3::HudRect faded;
    korv3::hud_vehicle_services().fade = [&](float s, const korv3::HudRect& r) {
        strength = s;
        faded = r;
    };
    layer.last->tick(0.0f);
    EXPECT_FLOAT_EQ(strength, 0.3f);
    EXPECT_EQ(faded.left, 0);
    EXPECT_EQ(faded.right, korv3::hud_hooks().screen_width() - 1);
    EXPECT_EQ(faded.bottom, korv3::hud_hooks().screen_height() - 1);
    EXPECT_EQ(dim(0), 1);
    EXPECT_EQ(layer.last, before);
    EXPECT_EQ(dim(0), 0);  // the layer's own answer for a second removal
}

class FakeClock : public platform::Clock {
public:
    std::uint64_t ticks_ms() override { return 0; }
    void delay(std::uint32_t) override {}
    std::uint64_t ticks_ns() override { return 0; }
};

TEST(HudWiring, TheEngineWiringRunsItAndTheFacadeSlotsReachTheHud) {
    hud_test::Host host;
    Tables tables;
    korv3::wire_engine(nullptr);
    FakeClock clock;
    korv3::Platform record;
    record.clock = &clock;
    korv3::GameEngine engine(record, "");
    korv3::register_hud_wiring();
    korv3::wire_engine(&engine);
    EXPECT_EQ(&korv3::hud_hooks(), &korv3::program_hud_hooks());
    EXPECT_NE(korv3::mech_sim_callbacks().hud_command, nullptr);

    korv3::VehicleRecord v;
    const std::uint32_t vehicle = engine.handle_for(&v);
    const std::uint32_t hud = engine.hud_of(vehicle);
    ASSERT_NE(hud, 0u);
    EXPECT_EQ(engine.hud_of(vehicle), hud);
    korv3::Hud* made = engine.object_for_handle<korv3::Hud>(hud);
    EXPECT_EQ(made, korv3::vehicle_hud(&v));
    engine.read_hud_layout(hud, vehicle);
    EXPECT_EQ(made->vehicle, &v);

    // The facade's panel is the HUD's message panel.
    EXPECT_EQ(engine.make_message_panel(0, 0), 1);
    EXPECT_NE(korv3::message_text_box(), nullptr);
    engine.free_message_panel(0, 0, 0);
    EXPECT_EQ(korv3::message_text_box(), nullptr);

    // The score board: the current pilot's multiplayer game's lines, as text.
    EXPECT_FALSE(korv3::program_hud_hooks().has_score_board());
    korv3::PilotFile pilot("Vasquez");
    korv3::current_pilot() = &pilot;
    pilot.select_game(3);
    auto* game = dynamic_cast<korv3::MultiplayerGame*>(pilot.current);
    ASSERT_NE(game, nullptr);
    game->board.add_player(1, 0, "%n%s", 1, 0);
    game->board.add_kills(1, 3);
    EXPECT_TRUE(korv3::program_hud_hooks().has_score_board());
    const std::vector<std::string> lines = korv3::program_hud_hooks().score_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("%n%s", 0), 0u) << lines[0];
    korv3::current_pilot() = nullptr;

    // Slot 427 reaches the camera vehicle's HUD step instead of reporting.
    korv3::hud_vehicle_services().cockpit_vehicle = [&v] { return &v; };
    engine.hud_vehicle_step(5);
    EXPECT_EQ(engine.unported_log().counts().count("engine.vt+0x6ac"), 0u);

    korv3::wire_engine(nullptr);
    EXPECT_NE(&korv3::hud_hooks(), &korv3::program_hud_hooks());
    EXPECT_EQ(korv3::mech_sim_callbacks().hud_command, nullptr);
    EXPECT_FALSE(engine.hud_entries.vehicle_step);
    engine.hud_vehicle_step(5);
    EXPECT_EQ(engine.unported_log().counts().count("engine.vt+0x6ac"), 1u);
    korv3::unregister_hud_wiring();
}

// A light source for the shade helpers: the sun is up and the world answers
// source 9 to every choice, which it writes down.
class ShadeSource : public korv3::ShadeHooks {
public:
    ShadeSource() {
        korv3::shade_state_reset();
        korv3::set_shade_hooks(this);
    }
    ~ShadeSource() override {
        korv3::set_shade_hooks(nullptr);
        korv3::shade_state_reset();
    }
    std::uint32_t current_shade(std::int32_t a, std::int32_t b, std::int32_t c) override {
        asked.push_back(a * 100 + b * 10 + c);
        return 9;
    }
    float sun_level() override { return 1.0f; }
    void set_shading(bool on) override { shading.push_back(on); }
    std::vector<std::int32_t> asked;
    std::vector<bool> shading;
};

// Slots 275 and 383 and the options hooks' shading switch reach the HUD
// module once the engine wiring ran: the HUD's screen record, the message
// box's blink by the frame step, and the shade helpers' switch and light.
TEST(HudWiring, TheFacadesScreenBlinkAndShadeSlotsReachTheHud) {
    hud_test::Host host;
    Tables tables;
    korv3::wire_engine(nullptr);
    FakeClock clock;
    korv3::Platform record;
    record.clock = &clock;
    korv3::GameEngine engine(record, "");
    korv3::register_hud_wiring();
    korv3::wire_engine(&engine);

    // The screen record is the second record given (render, 1); a number
    // that names no record keeps it.
    korv3::Options& options = korv3::options_block();
    const korv3::Options kept = options;
    options.render = korv3::ScreenRect{10, 20, 810, 620, 800, 600};
    options.display = korv3::ScreenRect{0, 0, 640, 480, 640, 480};
    engine.map_screens(2, 1);
    const korv3::HudRect screen = korv3::hud_screen_record();
    EXPECT_EQ(screen.left, 10);
    EXPECT_EQ(screen.top, 20);
    EXPECT_EQ(screen.right, 810);
    EXPECT_EQ(screen.bottom, 620);
    options.render = korv3::ScreenRect{};
    engine.map_screens(2, 9);
    EXPECT_EQ(korv3::hud_screen_record().right, 810);

    // The message box's show time runs down by the frame step.
    engine.make_message_panel(0, 0);
    korv3::MessagePanel* panel = korv3::message_text_box();
    ASSERT_NE(panel, nullptr);
    panel->set_show_time(1.0f);
    korv3::game_clock.step = 0.25f;
    engine.message_blink(0, 0, 0);
    EXPECT_FLOAT_EQ(panel->show_time, 0.75f);
    engine.free_message_panel(0, 0, 0);
    korv3::game_clock = korv3::GameClock{};

    // The shading switch chooses the light at once; slot 434 (the drawing's
    // part-shadow pass) leaves the shade alone; switched off, the shading
    // goes off.
    {
        ShadeSource source;
        korv3::wired_options_hooks().set_shadow_parts(true);
        EXPECT_TRUE(korv3::shade_state().shading_switch);
        EXPECT_EQ(korv3::shade_state().source, 9u);
        engine.draw_part_shadows(1, 2, 3);
        EXPECT_EQ(korv3::shade_state().source, 9u);
        korv3::wired_options_hooks().set_shadow_parts(false);
        EXPECT_FALSE(korv3::shade_state().shading_switch);
        EXPECT_EQ(korv3::shade_state().source, 0u);
        EXPECT_EQ(source.asked, (std::vector<std::int32_t>{0}));
        EXPECT_EQ(source.shading, (std::vector<bool>{true, false}));
    }
    for (const char* label : {"engine.vt+0x44c", "engine.vt+0x5fc", "engine.vt+0x6c8", "0x004e6920"})
        EXPECT_EQ(engine.unported_log().counts().count(label), 0u) << label;
    options = kept;

    korv3::wire_engine(nullptr);
    EXPECT_FALSE(engine.hud_entries.map_screens);
    EXPECT_FALSE(engine.hud_entries.shading);
    korv3::unregister_hud_wiring();
}

// A waynet that records the steps asked of it, made current by its hooks.
struct StepWaynet : korv3::Waynet {
    StepWaynet() : korv3::Waynet(0, "steps") {}
    void next_point() override { steps.push_back("next"); }
    void previous_point() override { steps.push_back("previous"); }
    void select_nearest(const float position[3]) override {
        steps.push_back("nearest " + std::to_string(static_cast<int>(position[0])));
    }
    bool check_arrival(void*) override {
        steps.push_back("arrival");
        return false;
    }
    std::vector<std::string> steps;
};
struct CurrentWaynet : korv3::WaynetHooks {
    korv3::Waynet* waynet = nullptr;
    korv3::Waynet* current_waynet() override { return waynet; }
    // The field bases' side of the field-base key: one base up and idle.
    void set_current_waynet(korv3::Waynet* w) override { waynet = w; }
    bool position_of(void*, float* out) override {
        out[0] = out[1] = out[2] = 0.0f;
        return true;
    }
    std::int32_t field_bases_up() override { return 1; }
    bool field_bases_idle() override { return true; }
};
const float kVehicleAt[3] = {7.0f, 0.0f, 0.0f};

// The game's wiring fills what the HUD asks of the camera, the mech and the
// world modules (so the overlay pass finds the ridden vehicle's HUD) and puts
// the developer overlays' commands among the in-game commands; the unwiring
// takes them all out again.
TEST(HudWiring, TheGameWiringFillsTheServicesAndTheDeveloperCommands) {
    hud_test::Host host;
    Tables tables;
    korv3::wire_engine(nullptr);
    FakeClock clock;
    korv3::Platform record;
    record.clock = &clock;
    korv3::GameEngine engine(record, "");
    korv3::register_hud_wiring();
    korv3::wire_engine(&engine);
    const korv3::HudVehicleServices& services = korv3::hud_vehicle_services();
    ASSERT_TRUE(services.camera_target);
    ASSERT_TRUE(services.cockpit_vehicle);
    ASSERT_TRUE(services.multiplayer);
    ASSERT_TRUE(services.cage_setup);

    // The camera control's followed and ridden vehicle, once it is a mech.
    korv3::VehicleRecord v;
    korv3::CameraControl control;
    control.target = &v;
    control.own_vehicle = &v;
    korv3::set_camera_control(&control);
    EXPECT_EQ(services.camera_target(), nullptr);
    korv3::mech_set_add(&v);
    EXPECT_EQ(services.camera_target(), &v);
    EXPECT_EQ(services.cockpit_vehicle(), &v);
    EXPECT_FALSE(services.multiplayer());
    // The navigation commands step the running mission's current waynet.
    {
        StepWaynet waynet;
        CurrentWaynet current;
        korv3::WaynetHooks* saved_hooks = korv3::waynet_hooks();
        auto* saved_position = korv3::mech_motion_callbacks().vehicle_position;
        korv3::set_waynet_hooks(&current);
        korv3::mech_motion_callbacks().vehicle_position = [](korv3::VehicleRecord*) { return kVehicleAt; };
        EXPECT_FALSE(services.waynet_step(&v, 55));
        current.waynet = &waynet;
        for (std::int32_t code : {54, 55, 56, 115}) EXPECT_TRUE(services.waynet_step(&v, code)) << code;
        EXPECT_FALSE(services.waynet_step(&v, 57));
        EXPECT_EQ(waynet.steps, (std::vector<std::string>{"previous", "next", "nearest 7", "arrival"}));
        // With the field bases' waynet in the mission 115 is the field-base
        // key, even without a current waynet: the first press makes the
        // bases' waynet current to pick its point; no arrival is tested.
        {
            korv3::McbWaynet bases(10001, "mcbwaynet");
            korv3::waynet_module().field_base_waynet = &bases;
            current.waynet = nullptr;
            EXPECT_TRUE(services.waynet_step(&v, 115));
            EXPECT_EQ(bases.key_state, 1);
            EXPECT_EQ(current.waynet, &bases);
            current.waynet = &waynet;
            EXPECT_TRUE(services.waynet_step(&v, 115));
            EXPECT_EQ(bases.key_state, 2) << "the second press calls the bases";
            EXPECT_EQ(waynet.steps.size(), 4u);
            bases.key_state = 0;
        }
        EXPECT_EQ(korv3::waynet_module().field_base_waynet, nullptr);
        korv3::mech_motion_callbacks().vehicle_position = saved_position;
        korv3::set_waynet_hooks(saved_hooks);
    }
    // The reticle's segment test goes to the loaded world.
    const korv3::HudProgramServices& program = korv3::hud_program_services();
    ASSERT_TRUE(program.has_world);
    ASSERT_TRUE(program.segment);
    EXPECT_FALSE(program.has_world());
    qcls::Node* world = qcls::object3d_create();
    korv3::loaded_world() = world;
    EXPECT_TRUE(program.has_world());
    korv3::loaded_world() = nullptr;
    qcls::node_delete(world);

    // The MFD's look at its vehicle: the body frame's rows and translation,
    // the body's world place, the body model; nothing without a frame.
    {
        ASSERT_TRUE(program.vehicle_look);
        ASSERT_TRUE(program.vehicle_drawing);
        korv3::HudVehicleLook look;
        korv3::VehicleRecord body;
        EXPECT_FALSE(program.vehicle_look(&body, look));
        qcls::Node* root = qcls::object3d_create();
        qcls::object3d_set_translate(root, 3.0f, 4.0f, 5.0f);
        float frame[12] = {0, 0, -1, 0, 1, 0, 1, 0, 0, 3, 4, 5};
        body.root = root;
        body.transform = frame;
        ASSERT_TRUE(program.vehicle_look(&body, look));
        EXPECT_EQ(std::vector<float>(look.up, look.up + 3), (std::vector<float>{0, 1, 0}));
        EXPECT_EQ(std::vector<float>(look.back, look.back + 3), (std::vector<float>{1, 0, 0}));
        EXPECT_EQ(std::vector<float>(look.origin, look.origin + 3), (std::vector<float>{3, 4, 5}));
        EXPECT_EQ(std::vector<float>(look.body, look.body + 3), (std::vector<float>{3, 4, 5}));
        EXPECT_EQ(look.model, root);
        body.root = nullptr;
        body.transform = nullptr;
        qcls::node_delete(root);
    }

    // The radar cone's cockpit facing: the torso's flat forward direction in
    // the mech's own frame (a quarter twist to the right turns it to +x); a
    // vehicle without a torso leaves it to the body's heading.
    {
        ASSERT_TRUE(program.cockpit_direction);
        korv3::VehicleRecord body;
        float out[3] = {9, 9, 9};
        EXPECT_FALSE(program.cockpit_direction(&body, out));
        korv3::Torso torso;
        body.torso = &torso;
        ASSERT_TRUE(program.cockpit_direction(&body, out));
        EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{0, 0, -1}));
        torso.flat_forward_direction[0] = 1.0f;
        torso.flat_forward_direction[2] = 0.0f;
        ASSERT_TRUE(program.cockpit_direction(&body, out));
        EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{1, 0, 0}));
        body.torso = nullptr;
    }

    // The objectives list reads the running mission's objectives record.
    ASSERT_TRUE(program.objectives);
    EXPECT_EQ(program.objectives(), &korv3::mission_objectives());

    // The speed readout's factor is the throttle the controls have now, not
    // the one asked for (the readout on a built mech is the mech wiring's
    // test); no controls read 0.
    {
        ASSERT_TRUE(program.controls_value_a);
        korv3::VehicleRecord body;
        EXPECT_EQ(korv3::program_hud_hooks().controls_value_a(&body), 0.0f);
        korv3::NetControls controls;
        controls.throttle = 0.25f;
        controls.throttle_target = 1.0f;
        body.controls = &controls;
        EXPECT_EQ(program.controls_value_a(&body), 0.25f);
        body.controls = nullptr;
    }

    // The overlay pass (the mission frame's HUD drawing) reaches the HUD of
    // the vehicle the camera rides.
    const std::uint32_t hud = engine.hud_of(engine.handle_for(&v));
    engine.read_hud_layout(hud, engine.handle_for(&v));
    {
        hud_test::Hooks hooks;
        *qmod::hardware_3d_switch() = 1;
        korv3::hud_draw_overlays(1.0f / 30.0f);
        *qmod::hardware_3d_switch() = 0;
        EXPECT_NE(hooks.take().find("begin; "), std::string::npos);
    }

    // Commands 130 and 131 join the engine's commands.
    qin::command_map_create(167, nullptr);
    korv3::game_commands_register();
    EXPECT_TRUE(qin::command_fire(131));
    EXPECT_TRUE(korv3::dev_statistics_on());
    EXPECT_TRUE(qin::command_fire(131));
    EXPECT_FALSE(korv3::dev_statistics_on());
    qin::command_map_clear(true);

    korv3::wire_engine(nullptr);
    EXPECT_FALSE(services.camera_target);
    EXPECT_FALSE(services.cockpit_vehicle);
    EXPECT_FALSE(program.segment);
    EXPECT_FALSE(program.controls_value_a);
    EXPECT_FALSE(program.objectives);
    qin::command_map_create(167, nullptr);
    korv3::game_commands_register();
    EXPECT_FALSE(qin::command_fire(131));
    qin::command_map_clear(true);
    korv3::set_camera_control(nullptr);
    korv3::mech_set_clear();
    korv3::unregister_hud_wiring();
}

TEST(HudWiring, UnwiringDestroysTheMechIconsAfterTheWeaponEntriesAndBeforeTheFrameNotice) {
    hud_test::Host host;
    Tables tables;
    korv3::wire_hud();
    std::vector<std::string> seen;
    korv3::hud_vehicle_services().free_mech_icons = [&seen] {
        seen.push_back(std::string("weapons ") +
                       (korv3::weapon_callbacks().hud_of == nullptr ? "cleared" : "set") + ", notice " +
                       (korv3::vehicle_frame_callbacks().player_step == nullptr ? "cleared" : "set"));
    };
    korv3::unwire_hud();
    EXPECT_EQ(seen, (std::vector<std::string>{"weapons cleared, notice set"}));
    EXPECT_EQ(korv3::vehicle_frame_callbacks().player_step, nullptr);
    korv3::hud_vehicle_services().free_mech_icons = nullptr;
}

TEST(HudWiring, AMadeHudBuildsItsCageOnceWhileWired) {
    hud_test::Host host;
    Tables tables;
    std::vector<korv3::VehicleRecord*> caged;
    korv3::hud_vehicle_services().cage_setup = [&caged](korv3::VehicleRecord* v) { caged.push_back(v); };
    Vehicle a, b, c, d;
    korv3::vehicle_hud(as_vehicle(a));  // not wired: no after-make entry, no cage
    EXPECT_TRUE(caged.empty());
    korv3::wire_hud();
    korv3::vehicle_hud(as_vehicle(b));
    korv3::vehicle_hud(as_vehicle(b));  // made already: no second cage
    korv3::vehicle_hud(as_vehicle(a));  // made before the wiring
    korv3::vehicle_hud(as_vehicle(c));
    EXPECT_EQ(caged, (std::vector<korv3::VehicleRecord*>{as_vehicle(b), as_vehicle(c)}));
    korv3::unwire_hud();
    korv3::vehicle_hud(as_vehicle(d));
    EXPECT_EQ(caged.size(), 2u);
}

TEST(HudWiring, TheFrameNoticeStepsOnlyTheFollowedVehiclesHud) {
    hud_test::Host host;
    Tables tables;
    korv3::VehicleRecord followed, other;
    korv3::hud_vehicle_services().camera_target = [&followed] { return &followed; };
    std::vector<std::pair<korv3::VehicleRecord*, korv3::Hud*>> notices;
    korv3::hud_vehicle_services().frame_notice = [&notices](korv3::VehicleRecord* v, korv3::Hud* hud) {
        notices.emplace_back(v, hud);
    };
    korv3::wire_hud();
    auto* notice = korv3::vehicle_frame_callbacks().player_step;
    ASSERT_NE(notice, nullptr);
    notice(nullptr, 1.0f / 30.0f);
    notice(&other, 1.0f / 30.0f);
    EXPECT_TRUE(notices.empty());
    // The followed vehicle's HUD is made by the notice when missing.
    notice(&followed, 1.0f / 30.0f);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, &followed);
    EXPECT_NE(notices[0].second, nullptr);
    EXPECT_EQ(notices[0].second, korv3::vehicle_hud(&followed));
    // A followed vehicle without a driver part has no HUD and gets no notice.
    korv3::hud_vehicle_services().has_driver = [](korv3::VehicleRecord*) { return false; };
    notice(&followed, 1.0f / 30.0f);
    EXPECT_EQ(notices.size(), 1u);
}

// Controls that give the aim of a case (screen fractions from the centre),
// or none.
class AimControls : public korv3::MechControls {
public:
    const float* reticle() const override { return gives ? aim : nullptr; }
    float aim[2] = {0.0f, 0.0f};
    bool gives = true;
};

// The hooks of a 1280 x 720 screen.
class WideScreen : public hud_test::Hooks {
public:
    std::int32_t screen_width() override { return 1280; }
    std::int32_t screen_height() override { return 720; }
};

// Each step the followed vehicle's reticle follows the aim its controls read;
// without controls, or controls that give no aim, it stands at the centre.
// It stayed where it was made, at (0, 0), the screen's corner.
TEST(HudWiring, TheFrameNoticeAimsTheFollowedVehiclesReticleFromItsControls) {
    hud_test::Host host;
    Tables tables;
    korv3::VehicleRecord followed;
    korv3::hud_vehicle_services().camera_target = [&followed] { return &followed; };
    korv3::wire_hud();
    WideScreen hooks;
    auto* notice = korv3::vehicle_frame_callbacks().player_step;
    ASSERT_NE(notice, nullptr);
    korv3::Hud* hud = korv3::vehicle_hud(&followed);
    ASSERT_NE(hud, nullptr);
    AimControls controls;
    struct Case {
        const char* name;
        bool has_controls;
        bool gives;
        float a, b;
        std::int32_t x, y;
    };
    const Case cases[] = {
        {"corner", true, true, 1.0f, 1.0f, 1280, 720},
        {"other corner", true, true, -1.0f, -1.0f, 0, 0},
        {"half way", true, true, 0.5f, -0.5f, 960, 180},
        {"no aim given", true, false, 0.5f, 0.5f, 640, 360},
        {"no controls", false, true, 0.5f, 0.5f, 640, 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hud->reticle.move_to(7, 7);
        controls.aim[0] = c.a;
        controls.aim[1] = c.b;
        controls.gives = c.gives;
        followed.controls = c.has_controls ? &controls : nullptr;
        notice(&followed, 1.0f / 30.0f);
        EXPECT_EQ(hud->reticle.x(), c.x);
        EXPECT_EQ(hud->reticle.y(), c.y);
    }
    followed.controls = nullptr;
}

}  // namespace

namespace {

TEST(HudEntryPoints, ObjectivesToggleAndTextFollowTheCameraVehicle) {
    hud_test::Host host;
    hud_test::Hooks hooks;
    Tables tables;
    Vehicle v;
    korv3::hud_toggle_objectives();  // no cockpit vehicle: nothing
    EXPECT_EQ(korv3::hud_objective_text(), "");
    korv3::hud_vehicle_services().cockpit_vehicle = [&v] { return as_vehicle(v); };
    korv3::hud_vehicle_services().camera_target = [&v] { return as_vehicle(v); };
    korv3::Hud* hud = korv3::vehicle_hud(as_vehicle(v));
    korv3::hud_toggle_objectives();
    EXPECT_FALSE(hud->objectives.hidden());
    // Without a record: the all-met hint; the key hints' formatted texts are
    // empty with these hooks and are left out of the joined text.
    EXPECT_EQ(korv3::hud_objective_text(), "text 571");
    hud->objectives.print_line("second");
    EXPECT_EQ(korv3::hud_objective_text(), "text 571 | second");
    korv3::hud_toggle_objectives();
    EXPECT_TRUE(hud->objectives.hidden());
    EXPECT_EQ(korv3::hud_objective_text(), "");
    // A vehicle without a driver part has no HUD.
    korv3::hud_vehicle_services().has_driver = [](korv3::VehicleRecord*) { return false; };
    Vehicle other;
    EXPECT_EQ(korv3::vehicle_hud(as_vehicle(other)), nullptr);
    EXPECT_EQ(korv3::vehicle_hud(nullptr), nullptr);
}

}  // namespace

namespace {

// The soak's box: the message panel's lines that are not empty, joined, only
// while the player has a HUD and the panel is not hidden.
TEST(HudEntryPoints, TheBoxTextJoinsTheShownPanelsLinesOfThePlayersHud) {
    hud_test::Host host;
    hud_test::Hooks hooks;
    Tables tables;
    Vehicle v;
    korv3::message_panel_create();
    korv3::MessagePanel* panel = korv3::message_text_box();
    ASSERT_NE(panel, nullptr);
    korv3::hud_printf("ENEMY MECH");
    korv3::hud_printf("LOCK %d%%", 90);
    // No cockpit vehicle: no HUD, no box.
    EXPECT_EQ(korv3::hud_box_text(), "");
    korv3::hud_vehicle_services().cockpit_vehicle = [&v] { return as_vehicle(v); };
    korv3::hud_vehicle_services().camera_target = [&v] { return as_vehicle(v); };
    ASSERT_NE(korv3::vehicle_hud(as_vehicle(v)), nullptr);
    panel->show(-1.0f);
    EXPECT_EQ(korv3::hud_box_text(), "ENEMY MECH | LOCK 90%");
    panel->hide();
    EXPECT_EQ(korv3::hud_box_text(), "");
    panel->show(-1.0f);
    korv3::message_panel_destroy();
    EXPECT_EQ(korv3::hud_box_text(), "");
    korv3::hud_vehicle_services().cockpit_vehicle = nullptr;
    korv3::hud_vehicle_services().camera_target = nullptr;
}

// The panel's line texts that are not empty, top to bottom.
// The multiplayer table's panel entries: the game text of the id filled with
// the arguments, printed once, the panel opened only for a positive time.
TEST(HudNetEntries, GameTextLinesReachTheMessagePanel) {
    hud_test::Host host;
    Tables tables;
    korv3::net_callbacks() = {};
    qloc::callbacks().id_to_text = [](std::int32_t id) -> const char* {
        switch (id) {
            case 900:
                return "%1 left the game";
            case 901:
                return "%1 destroyed %2";
            default:
                return nullptr;
        }
    };
    korv3::wire_hud();
    const korv3::NetCallbacks& net = korv3::net_callbacks();
    ASSERT_NE(net.hud_text, nullptr);
    ASSERT_NE(net.hud_text2, nullptr);
    ASSERT_NE(net.hud_print, nullptr);
    EXPECT_EQ(net.player_hud_refresh, &korv3::hud_objectives_changed);

    // Without a panel nothing is printed and nothing breaks.
    net.hud_text(2.0f, 900, "Vance", 0);
    net.hud_print(2.0f, "plain", 0, 0);

    korv3::message_panel_create();
    korv3::MessagePanel* panel = korv3::message_text_box();
    ASSERT_NE(panel, nullptr);
    // A time not above 0 leaves the panel closed; a text without a game text prints nothing.
    net.hud_text(0.0f, 900, "Vance", 0);
    EXPECT_EQ(panel->open, 0);
    net.hud_text(-1.0f, 77, "ignored", 0);
    net.hud_text2(3.0f, 901, "Vance", nullptr);
    EXPECT_EQ(panel->open, 1);
    EXPECT_FLOAT_EQ(panel->show_time_left, 3.0f);
    // A percent sign in a filled-in name is printed as it is, never read as a format.
    net.hud_print(0.0f, "100% %s", 0, 0);
    EXPECT_EQ(hud_test::panel_texts(),
              (std::vector<std::string>{"Vance left the game", "Vance destroyed ", "100% %s"}));

    korv3::unwire_hud();
    EXPECT_EQ(net.hud_text, nullptr);
    EXPECT_EQ(net.hud_text2, nullptr);
    EXPECT_EQ(net.hud_print, nullptr);
    EXPECT_EQ(net.player_hud_refresh, nullptr);
    korv3::message_panel_destroy();
    qloc::callbacks().id_to_text = nullptr;
}

}  // namespace

namespace {

// A hit on the mech reaches the HUD's interference (it did nothing before),
// and a screen shake raises it; the radar's jitter follows channel 0.
TEST(HudWiring, HitsAndShakesReachTheInterference) {
    hud_test::Host host;
    hud_test::Hooks hooks;
    Tables tables;
    korv3::wire_hud();
    Vehicle v;
    korv3::Hud* hud = korv3::vehicle_hud(as_vehicle(v));
    ASSERT_NE(hud, nullptr);
    korv3::mech_part_callbacks().hit_feedback(hud, 0.25f, 0, 1.0f);
    EXPECT_FLOAT_EQ(hud->radar.jitter, 0.25f);
    korv3::mech_part_callbacks().hit_feedback(hud, 0.25f, 0, 0.5f);
    EXPECT_FLOAT_EQ(hud->radar.jitter, 0.5f);
    EXPECT_FLOAT_EQ(hud->interference[3].hold, 1.0f);
    korv3::mech_hud_callbacks().screen_shake(hud, 0.8f, 1, 2.0f);
    EXPECT_FLOAT_EQ(hud->interference[1].level, 0.8f);  // the MFD's record
    korv3::mech_hud_callbacks().screen_shake(hud, 0.3f, 1, 0.0f);
    EXPECT_FLOAT_EQ(hud->interference[1].level, 0.8f);  // a raise never lowers
    korv3::mech_part_callbacks().hit_feedback(nullptr, 1.0f, 0, 1.0f);  // no HUD: nothing
}

}  // namespace

// The wired menu step asks the vehicle for its next control source (which
// gives the order) only once the close sequence has run out, not on the
// frame the order was chosen.
TEST(HudWiring, TheMenuStepGivesTheChosenOrderAfterTheCloseSequence) {
    hud_test::Host host;
    Tables tables;
    korv3::wire_hud();
    korv3::PocketControls menu;
    menu.panel = korv3::pocket_callbacks().make_panel(&menu);
    ASSERT_NE(menu.panel, nullptr);
    auto* panel = static_cast<korv3::PocketPanel*>(menu.panel);
    korv3::pocket_state().open = &menu;
    panel->chosen_order = 1;
    panel->order_state = 1;
    std::vector<int> asked;
    for (int n = 0; n < 8; ++n) {
        korv3::pocket_callbacks().step(&menu, 1.0f / 30.0f);
        asked.push_back(static_cast<int>(menu.change_request));
        korv3::pocket_hud_step(1.0f / 30.0f);
    }
    EXPECT_EQ(asked, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(menu.order_code, 1);
    korv3::pocket_state().open = nullptr;
    korv3::pocket_callbacks().destroy_panel(menu.panel);
    menu.panel = nullptr;
}

// Commands 112 and 148 reach the HUD once it is wired: the message panel
// shown and hidden in turn, a marker line at what the camera follows.
TEST(HudWiring, TheMessageToggleAndTargetMarkerCommands) {
    hud_test::Host host;
    Tables tables;
    korv3::wire_hud();
    struct PlaceHooks : hud_test::Hooks {
        void vehicle_world_position(korv3::VehicleRecord*, float* out) override {
            out[0] = 1.5f;
            out[1] = 2.0f;
            out[2] = -3.0f;
        }
    } hooks;
    const auto& commands = korv3::game_command_callbacks();
    ASSERT_NE(commands.message_toggle, nullptr);
    ASSERT_NE(commands.print_target_marker, nullptr);
    EXPECT_EQ(commands.message_toggle(112, 0, 0, 0), 0);  // no panel: nothing
    korv3::message_panel_create();
    korv3::message_text_box()->show_time_left = 4.0f;
    commands.message_toggle(112, 0, 0, 0);
    EXPECT_EQ(korv3::message_text_box()->open, 1);
    commands.message_toggle(112, 0, 0, 0);
    EXPECT_EQ(korv3::message_text_box()->open, 0);
    EXPECT_FLOAT_EQ(korv3::message_text_box()->show_time_left, -1.0f);  // closed from shown: no time left
    korv3::message_panel_destroy();

    korv3::CameraControl control;
    korv3::set_camera_control(&control);
    testing::internal::CaptureStdout();
    commands.print_target_marker(148, 0, 0, 0);  // the camera follows nothing
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    Vehicle followed;
    korv3::camera_follow(as_vehicle(followed));
    testing::internal::CaptureStdout();
    commands.print_target_marker(148, 0, 0, 0);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("\nMarker # "), std::string::npos) << said;
    EXPECT_NE(said.find("Position: 1.5 2 -3\n"), std::string::npos) << said;
    korv3::set_camera_control(nullptr);
    korv3::unwire_hud();
    EXPECT_EQ(commands.message_toggle, nullptr);
    EXPECT_EQ(commands.print_target_marker, nullptr);
}

// The shade hooks' shading switch puts the shade pair round every object the
// camera draw pass draws, each given the drawn node's handle, and takes it
// away again; unwired, the module's defaults are back.
TEST(HudWiring, TheShadingSwitchPutsTheShadePairIntoTheDrawPass) {
    static std::vector<const void*> asked;
    asked.clear();
    korv3::EngineLink link;
    link.engine = reinterpret_cast<qgame::Unported*>(&asked);
    link.handle_for = [](qgame::Unported*, void* object) -> std::uint32_t {
        asked.push_back(object);
        return 0;
    };
    korv3::ShadeHooks* const before = &korv3::shade_hooks();
    korv3::wire_shade(&link);
    EXPECT_NE(&korv3::shade_hooks(), before);
    qcls::CameraState* camera = qcls::current_camera();
    ASSERT_NE(camera, nullptr);
    korv3::shade_hooks().set_shading(true);
    ASSERT_NE(camera->pre_visit, nullptr);
    ASSERT_NE(camera->post_visit, nullptr);
    qcls::Node node{};
    camera->pre_visit(&node);
    camera->post_visit(&node);
    EXPECT_EQ(asked, (std::vector<const void*>{&node, &node})) << "each through the drawn node's handle";
    korv3::shade_hooks().set_shading(false);
    EXPECT_EQ(camera->pre_visit, nullptr);
    EXPECT_EQ(camera->post_visit, nullptr);
    korv3::wire_shade(nullptr);
    EXPECT_EQ(&korv3::shade_hooks(), before);
}

// A field base's repair reaches the HUD through the repair hooks the wiring
// installs: the vehicle's HUD, its damage effects cleared; unwired, the
// repair's own hooks know no HUD.
TEST(HudWiring, TheRepairHooksReachTheHudWhileWired) {
    hud_test::Host host;
    Tables tables;
    korv3::RepairHooks* const fallback = korv3::repair_hooks();
    EXPECT_EQ(fallback->hud_of(nullptr), nullptr);
    korv3::wire_hud();
    korv3::RepairHooks* const wired = korv3::repair_hooks();
    ASSERT_NE(wired, fallback);
    korv3::VehicleRecord v;
    korv3::Hud* hud = korv3::vehicle_hud(&v);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(wired->hud_of(&v), hud);
    EXPECT_EQ(wired->hud_of(nullptr), nullptr);
    for (auto& record : hud->interference) record = {0.25f, 0.75f, 3.0f};
    wired->reset_damage_effects(hud);
    for (const auto& record : hud->interference) {
        EXPECT_EQ(record.floor, 0.0f);
        EXPECT_EQ(record.level, 0.0f);
        EXPECT_EQ(record.hold, 0.0f);
    }
    wired->reset_damage_effects(nullptr);
    wired->refresh_weapons(nullptr);
    korv3::unwire_hud();
    EXPECT_EQ(korv3::repair_hooks(), fallback);
    EXPECT_EQ(korv3::repair_hooks()->hud_of(&v), nullptr);
}
