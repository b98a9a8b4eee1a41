// The waynet hook slots on real scene nodes, the waynet queries on the
// current waynet, and the engine's current-waynet accessors.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qtwod/tests/fake_host.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/waynet.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/mission/mission_waynet.h"
#include "korv3/hud/hud_hooks.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/mission.h"
#include "korv3/mission/mission_hooks.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/vehicle_unit/vehicle_unit.h"
#include "korv3/vehicle_unit/waynet_queries.h"
#include "korv3/vehicle_unit/wired_unit.h"
#include "platform/clock.h"

namespace {

std::vector<std::string> g_reports;
korv3::Waynet* g_current = nullptr;

korv3::EngineLink recording_link() {
    korv3::EngineLink l;
    l.unported = [](qgame::Unported*, const char* name, qgame::UnportedArgs) -> std::int64_t {
        g_reports.emplace_back(name);
        return 0;
    };
    return l;
}

korv3::WaynetPoint* new_point(const char* name, float x, float z, bool field_base = false) {
    const float at[3] = {x, 0.0f, z};
    return new korv3::WaynetPoint(name, nullptr, at, nullptr, 0, field_base, true, false, false, false);
}

std::array<float, 3> translation(qcls::Node* node) {
    std::array<float, 3> t{};
    qcls::object3d_get_translate(node, &t[0], &t[1], &t[2]);
    return t;
}

// The marker image's two slots, counted.
class CountingWaynets : public korv3::WiredWaynets {
public:
    bool marker_image_hidden() override { return hidden; }
    void marker_image_draw() override { ++hides; }
    bool hidden = false;
    int hides = 0;
};

class WiredWaynetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_reports.clear();
        (void)korv3::install_vehicle_hooks(&link_);
        hooks_ = korv3::waynet_hooks();
        ASSERT_NE(dynamic_cast<korv3::WiredWaynets*>(hooks_), nullptr);
    }
    void TearDown() override {
        (void)korv3::install_vehicle_hooks(nullptr);
        korv3::vehicle_callbacks() = korv3::VehicleCallbacks{};
        korv3::vehicle_entity_release() = korv3::VehicleEntityRelease{};
        korv3::ai::edit_net_hooks() = korv3::ai::EditNetHooks{};
        korv3::waynet_access() = korv3::WaynetAccess{};
        g_current = nullptr;
        korv3::waynet_module().marker = nullptr;
        korv3::waynet_module().icons[0] = korv3::waynet_module().icons[1] = nullptr;
        korv3::waynet_module().live_waynets = 0;
        qmod::world_env().world = nullptr;
    }
    void use_accessors() {
        korv3::waynet_access().current = [] { return g_current; };
        korv3::waynet_access().set_current = [](korv3::Waynet* w) { g_current = w; };
    }

    korv3::EngineLink link_ = recording_link();
    korv3::WaynetHooks* hooks_ = nullptr;
};

// Slots 22 to 26 on scene nodes: none of them reports.
TEST_F(WiredWaynetsTest, SceneSlotsOnNodes) {
    qcls::Node* marker = qcls::object3d_create();
    ASSERT_EQ(qcls::node_set_name(marker, "wn_marker_22"), 0);
    EXPECT_EQ(hooks_->find_template("wn_marker_22"), marker);
    EXPECT_EQ(hooks_->find_template("wn_marker_missing"), nullptr);
    EXPECT_EQ(hooks_->find_template(nullptr), nullptr);

    EXPECT_FALSE(hooks_->in_world(marker));  // no children
    EXPECT_FALSE(hooks_->in_world(nullptr));
    hooks_->add_to_world(marker);  // no world: nothing
    EXPECT_EQ(marker->parent_count, 0);
    qcls::Node* world = qcls::object3d_create();
    qmod::world_env().world = world;
    hooks_->add_to_world(marker);
    EXPECT_EQ(world->child_count, 1);
    EXPECT_TRUE(hooks_->in_world(world));

    hooks_->set_active(marker, true);
    EXPECT_NE(marker->flags & qcls::kActive, 0u);
    hooks_->set_active(marker, false);
    EXPECT_EQ(marker->flags & qcls::kActive, 0u);
    hooks_->set_position(marker, 1.5f, -2.0f, 4.0f);
    EXPECT_EQ(translation(marker), (std::array<float, 3>{1.5f, -2.0f, 4.0f}));
    hooks_->set_active(nullptr, true);
    hooks_->set_position(nullptr, 0, 0, 0);
    hooks_->play_sound(nullptr);
    EXPECT_EQ(hooks_->find_sound(nullptr), nullptr);
    EXPECT_TRUE(g_reports.empty());
}

// Slot 32: the entity itself for a mech, null for a vehicle or nothing.
TEST_F(WiredWaynetsTest, MechOfAMechOnly) {
    korv3::VehicleRecord mech;
    korv3::BasicVehicle vehicle;
    korv3::veh_basic_hooks()->register_vehicle(&vehicle);
    EXPECT_EQ(hooks_->mech_of(&mech), nullptr);
    korv3::mech_set_add(&mech);
    EXPECT_EQ(hooks_->mech_of(&mech), &mech);
    EXPECT_EQ(hooks_->mech_of(&vehicle), nullptr);
    EXPECT_EQ(hooks_->mech_of(nullptr), nullptr);
    korv3::mech_set_remove(&mech);
    korv3::reset_vehicles();
    EXPECT_TRUE(g_reports.empty());
}

// Starting the waynets finds the marker "waypoint" once; having no children
// it goes into the world; every waynet of the net list starts at point 0.
TEST_F(WiredWaynetsTest, StartPutsAChildlessMarkerIntoTheWorld) {
    qcls::Node* world = qcls::object3d_create();
    qmod::world_env().world = world;
    qcls::Node* marker = qcls::object3d_create();
    ASSERT_EQ(qcls::node_set_name(marker, "waypoint"), 0);
    korv3::Waynet first(10060, "first"), second(10061, "second");
    first.table.push_back(new_point("a", 1, 1));
    second.table.push_back(new_point("b", 2, 2));
    first.current = 1;
    second.current = 1;
    korv3::start_waynets();
    EXPECT_EQ(korv3::waynet_module().marker, marker);
    EXPECT_EQ(first.current, 0);
    EXPECT_EQ(second.current, 0);
    EXPECT_EQ(world->child_count, 1);
    korv3::start_waynets();
    EXPECT_EQ(world->child_count, 1);  // found once
    EXPECT_TRUE(g_reports.empty());
}

// Slot 30 stores the waynet through the engine's setter and moves the marker
// to its current point; without the setter nothing is stored.
TEST_F(WiredWaynetsTest, SettingTheCurrentWaynetMovesTheMarker) {
    qcls::Node* marker = qcls::object3d_create();
    korv3::waynet_module().marker = marker;
    korv3::Waynet w(10062, "route");
    w.table.push_back(new_point("a", 5, 6));
    w.table.push_back(new_point("b", 7, 8));
    w.current = 2;
    hooks_->set_current_waynet(&w);  // no setter
    EXPECT_EQ(hooks_->current_waynet(), nullptr);
    use_accessors();
    hooks_->set_current_waynet(&w);
    EXPECT_EQ(hooks_->current_waynet(), &w);
    EXPECT_EQ(translation(marker), (std::array<float, 3>{7.0f, 0.0f, 8.0f}));
    EXPECT_NE(marker->flags & qcls::kActive, 0u);
    hooks_->set_current_waynet(nullptr);
    EXPECT_EQ(hooks_->current_waynet(), nullptr);
    EXPECT_TRUE(g_reports.empty());
}

// Without the accessors, or without a current waynet, the queries are empty.
TEST_F(WiredWaynetsTest, QueriesWithoutACurrentWaynet) {
    korv3::WaynetPoint* p = new_point("a", 1, 1);
    korv3::Waynet w(10063, "idle");
    w.table.push_back(p);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(korv3::current_waypoint(), nullptr);
        EXPECT_EQ(korv3::find_waypoint("a"), nullptr);
        korv3::mark_on_waynet(p, true);
        EXPECT_TRUE(w.watch.empty());
        korv3::show_waynet_arrow(true);
        korv3::hide_waynet_hud();
        use_accessors();  // the second pass: accessors, no waynet
    }
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(WiredWaynetsTest, CurrentAndNamedWaypoints) {
    use_accessors();
    korv3::Waynet w(10064, "named");
    korv3::WaynetPoint* flagless = new_point("alpha", 1, 1);
    flagless->has_name = false;  // the name is there, its flag clear
    korv3::WaynetPoint* alpha = new_point("alpha", 2, 2);
    korv3::WaynetPoint* unnamed = new_point(nullptr, 3, 3);
    w.table.insert(w.table.end(), {flagless, alpha, unnamed});
    g_current = &w;

    w.current = 0;  // the shared default node has no position
    EXPECT_EQ(korv3::current_waypoint(), nullptr);
    w.current = 2;
    EXPECT_EQ(korv3::current_waypoint(), alpha);
    EXPECT_EQ(korv3::find_waypoint("alpha"), alpha);
    EXPECT_EQ(korv3::find_waypoint("Alpha"), nullptr);
    EXPECT_EQ(korv3::find_waypoint(nullptr), nullptr);
    EXPECT_STREQ(korv3::waypoint_name(alpha), "alpha");
    EXPECT_EQ(korv3::waypoint_name(flagless), nullptr);
    EXPECT_EQ(korv3::waypoint_name(unnamed), nullptr);
    EXPECT_EQ(korv3::waypoint_name(nullptr), nullptr);
}

// A point is marked once however often it is marked; off removes it.
TEST_F(WiredWaynetsTest, MarkingKeepsOneEntry) {
    use_accessors();
    korv3::Waynet w(10065, "marks");
    korv3::WaynetPoint* a = new_point("a", 1, 1);
    korv3::WaynetPoint* b = new_point("b", 2, 2);
    w.table.insert(w.table.end(), {a, b});
    g_current = &w;
    korv3::mark_on_waynet(a, true);
    korv3::mark_on_waynet(b, true);
    korv3::mark_on_waynet(a, true);
    EXPECT_EQ(w.watch, (std::vector<qnet::Element*>{b, a}));
    korv3::mark_on_waynet(a, false);
    EXPECT_EQ(w.watch, (std::vector<qnet::Element*>{b}));
    korv3::mark_on_waynet(nullptr, true);
    EXPECT_EQ(w.watch.size(), 1u);
}

// The icons: null is never an icon, even while the icons are not made.
TEST_F(WiredWaynetsTest, WaypointIcons) {
    korv3::WaynetPoint* plain = new_point("a", 1, 1, false);
    korv3::WaynetPoint* base = new_point("b", 2, 2, true);
    korv3::Waynet w(10066, "icons");
    w.table.insert(w.table.end(), {plain, base});
    EXPECT_FALSE(korv3::is_waypoint_icon(nullptr));
    int icon = 0, base_icon = 0, other = 0;
    korv3::waynet_module().icons[0] = &icon;
    korv3::waynet_module().icons[1] = &base_icon;
    EXPECT_TRUE(korv3::is_waypoint_icon(&icon));
    EXPECT_TRUE(korv3::is_waypoint_icon(&base_icon));
    EXPECT_FALSE(korv3::is_waypoint_icon(&other));
    EXPECT_FALSE(korv3::is_waypoint_icon(nullptr));
    EXPECT_EQ(korv3::waypoint_icon(plain), &icon);
    EXPECT_EQ(korv3::waypoint_icon(base), &base_icon);
    EXPECT_EQ(korv3::waypoint_icon(nullptr), nullptr);
}

// The HUD image is hidden only with a current waynet and while it shows.
TEST_F(WiredWaynetsTest, HidingTheHudImage) {
    CountingWaynets counting;
    korv3::set_waynet_hooks(&counting);
    use_accessors();
    korv3::hide_waynet_hud();
    EXPECT_EQ(counting.hides, 0);
    korv3::Waynet w(10067, "hud");
    g_current = &w;
    korv3::hide_waynet_hud();
    EXPECT_EQ(counting.hides, 1);
    counting.hidden = true;
    korv3::hide_waynet_hud();
    EXPECT_EQ(counting.hides, 1);
    korv3::set_waynet_hooks(nullptr);
}

// A 640 x 480 screen.
class ArrowHost : public qtwod_test::FakeHost {
public:
    void screen_rect(qtwod::Rect* out) override { *out = qtwod::Rect{0, 0, 640, 480}; }
};

// The HUD's projection, scripted: the screen point and the edge bits.
class EdgeHud : public korv3::HudHooks {
public:
    std::uint32_t world_to_screen(const float*, float* out) override {
        out[0] = at[0], out[1] = at[1], out[2] = 1.0f;
        return edges;
    }
    float at[2] = {0.0f, 0.0f};
    std::uint32_t edges = 0;
};

// The nav arrow through the wired slots: the HUD's pictures are loaded
// through the 2D host when the first waynet counts up (the radar's two icons
// and the eight arrows); the current point off the screen's right shows the
// right arrow against that edge at the point's height, which the next frame's
// marker step draws in the 2D layer; the point back on screen draws nothing.
TEST_F(WiredWaynetsTest, TheNavArrowIsDrawnAtTheScreensEdgeTowardAnOffScreenPoint) {
    ArrowHost host;
    for (const char* name : {"hud_waypoint_icon", "hud_mfbwaypoint_icon"}) host.add_picture(name, 7, 7);
    for (const char* set : {"hud_navarrow_", "hud_mfbarrow_"})
        for (const char* way : {"left", "right", "up", "down"}) host.add_picture(std::string(set) + way, 17, 15);
    EdgeHud hud;
    korv3::set_hud_hooks(&hud);
    use_accessors();
    korv3::waynet_count_up();
    EXPECT_EQ(korv3::waynet_module().icons[0], host.pictures["hud_waypoint_icon"]);
    EXPECT_EQ(korv3::waynet_module().icons[1], host.pictures["hud_mfbwaypoint_icon"]);
    EXPECT_EQ(korv3::waynet_module().arrows[0][1], host.pictures["hud_navarrow_right"]);
    korv3::Waynet w(10071, "arrows");
    w.table.insert(w.table.end(), {new_point("ahead", 400, 0)});
    w.current = 1;
    g_current = &w;
    const struct {
        std::uint32_t edges;
        float x, y;
        const char* drawn;
    } frames[] = {
        {2, 900.0f, 200.0f, ""},                                     // shown, not yet drawn
        {2, 900.0f, 200.0f, "draw hud_navarrow_right 623 200 "},     // last frame's arrow drawn
        {8, 100.0f, 900.0f, "draw hud_navarrow_right 623 200 "},
        {0, 300.0f, 200.0f, "draw hud_navarrow_down 100 465 "},      // back on screen: hidden after
        {0, 300.0f, 200.0f, ""},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.drawn);
        hud.edges = f.edges;
        hud.at[0] = f.x, hud.at[1] = f.y;
        host.calls.clear();
        korv3::show_waynet_arrow(true);
        std::string drawn;
        for (const std::string& c : host.calls)
            if (c.rfind("draw ", 0) == 0) drawn += c.substr(0, c.find(' ', c.find(' ', c.find(' ', 5) + 1) + 1) + 1);
        EXPECT_EQ(drawn, f.drawn);
    }
    korv3::waynets_release();
    korv3::set_hud_hooks(nullptr);
}

// Waynets of two points built by the test instead of the AI net editor.
class TwoPointWaynets : public korv3::WiredWaynets {
public:
    korv3::Waynet* load_waynet(std::int32_t number, const char* name) override {
        auto* w = new korv3::Waynet(number, name);
        w->table.push_back(new_point("a", 0, 0));
        w->table.push_back(new_point("b", 100, 0));
        return w;
    }
};

// The waypoint keys on a loaded waynet: 55 wraps from the last point to the
// first, 54 from the first to the last, any other key takes the point nearest
// the vehicle. A waynet not loaded through the unit is not stepped.
TEST_F(WiredWaynetsTest, KeysWrapAndPickTheNearestPoint) {
    TwoPointWaynets building;
    korv3::set_waynet_hooks(&building);
    use_accessors();
    korv3::Waynet* w = korv3::load_waynet("keys");
    ASSERT_NE(w, nullptr);
    g_current = w;
    const std::int32_t last = static_cast<std::int32_t>(w->table.size()) - 1;
    struct Step {
        std::int32_t from, command, to;
    };
    for (const Step& s : {Step{last, 55, 0}, Step{0, 54, last}, Step{1, 55, 2}, Step{2, 54, 1}}) {
        w->current = s.from;
        EXPECT_TRUE(korv3::waynet_command(s.command, nullptr));
        EXPECT_EQ(w->current, s.to) << s.from << " " << s.command;
    }
    korv3::BasicVehicle player;
    player.position[0] = 90.0f;
    korv3::veh_basic_hooks()->register_vehicle(&player);
    w->current = 0;
    EXPECT_TRUE(korv3::waynet_command(56, &player));
    EXPECT_EQ(w->current, 2);

    // The player's mech is no registered vehicle: the key reads its node's
    // position all the same.
    korv3::VehicleRecord mech;
    mech.root = qcls::object3d_create();
    qcls::object3d_set_translate(mech.root, 95.0f, 0.0f, 0.0f);
    korv3::mech_set_add(&mech);
    w->current = 0;
    EXPECT_TRUE(korv3::waynet_command(56, &mech));
    EXPECT_EQ(w->current, 2);
    float at[3] = {0, 0, 0};
    EXPECT_TRUE(hooks_->position_of(&mech, at));
    EXPECT_EQ(at[0], 95.0f);
    // Not a mech (nor a vehicle): the report, and the point stays.
    korv3::mech_set_remove(&mech);
    w->current = 0;
    EXPECT_TRUE(korv3::waynet_command(56, &mech));
    EXPECT_EQ(w->current, 0);
    EXPECT_EQ(g_reports, (std::vector<std::string>{"0x005a85e0"}));
    qcls::node_delete(mech.root);
    mech.root = nullptr;

    korv3::Waynet stranger(10069, "stranger");
    stranger.table.push_back(new_point("s", 0, 0));
    g_current = &stranger;
    EXPECT_FALSE(korv3::waynet_command(55, nullptr));
    EXPECT_EQ(stranger.current, 0);

    for (const void* known : std::vector<const void*>(korv3::vehicle_registry().known_waynets.begin(),
                                                      korv3::vehicle_registry().known_waynets.end()))
        EXPECT_TRUE(korv3::unload_waynet(const_cast<void*>(known)));
    korv3::reset_vehicles();
    korv3::set_waynet_hooks(nullptr);
}

// ---- The engine's accessors: the mission state keeps the current waynet's
// handle; the flag is the current multiplayer game's.

class StillClock : public platform::Clock {
public:
    std::uint64_t ticks_ms() override { return 0; }
    void delay(std::uint32_t) override {}
    std::uint64_t ticks_ns() override { return 0; }
};

TEST(EngineWaynetAccess, TheMissionStateKeepsTheHandleAndUnwiringClears) {
    ASSERT_EQ(korv3::current_engine, nullptr);
    StillClock clock;
    korv3::Platform record;
    record.clock = &clock;
    korv3::Waynet w(10068, "engine");
    {
        korv3::GameEngine engine(record, "");
        korv3::WaynetAccess& access = korv3::waynet_access();
        ASSERT_NE(access.current, nullptr);
        ASSERT_NE(access.set_current, nullptr);
        ASSERT_NE(access.multiplayer_flag, nullptr);
        EXPECT_EQ(access.current(), nullptr);
        access.set_current(&w);
        EXPECT_GT(static_cast<std::uint32_t>(korv3::mission_state().waynet), 0x100000u);
        EXPECT_EQ(access.current(), &w);
        access.set_current(nullptr);
        EXPECT_EQ(korv3::mission_state().waynet, 0);
        EXPECT_EQ(access.current(), nullptr);

        EXPECT_FALSE(access.multiplayer_flag());
        korv3::PilotFile pilot("Keel");
        korv3::current_pilot() = &pilot;
        pilot.select_game(3);
        auto* game = dynamic_cast<korv3::MultiplayerGame*>(pilot.current);
        ASSERT_NE(game, nullptr);
        EXPECT_FALSE(access.multiplayer_flag());
        game->waynet = 1;
        EXPECT_TRUE(access.multiplayer_flag());
        korv3::current_pilot() = nullptr;
    }
    EXPECT_EQ(korv3::waynet_access().current, nullptr);
    EXPECT_EQ(korv3::waynet_access().set_current, nullptr);
    EXPECT_EQ(korv3::waynet_access().multiplayer_flag, nullptr);
    korv3::mission_state() = korv3::MissionState{};
}

TEST(MissionWaynet, NamedByTheGameKind) {
    struct Case {
        std::int32_t mode, mission;
        const char* name;
    };
    const Case cases[] = {{0, 4, "waynet_4"},   {1, 12, "waynet_12"}, {2, 3, "waynet_ia3"},
                          {3, 1, "waynet_mp1"}, {4, 2, "waynet_2"},   {5, 1, ""},
                          {-1, 1, ""}};
    for (const Case& c : cases) EXPECT_EQ(korv3::mission_waynet_name(c.mode, c.mission), c.name) << c.mode;
}

// With an engine and the vehicle unit's calls: the world's preparation builds
// the mission's waynet by its name and makes it current; the mission hooks'
// stations mark its points and their station call checks the mech's arrival.
// Without the calls the hooks report.
TEST(MissionWaynet, TheEngineReachesTheUnitsWaynets) {
    ASSERT_EQ(korv3::current_engine, nullptr);
    g_reports.clear();
    StillClock clock;
    korv3::Platform record;
    record.clock = &clock;
    korv3::EngineLink link = recording_link();
    TwoPointWaynets building;
    {
        korv3::GameEngine engine(record, "");
        (void)korv3::install_vehicle_hooks(&link);
        korv3::set_waynet_hooks(&building);
        korv3::MissionHooks* mission = korv3::mission_hooks();
        const auto count_of = [&engine](const char* label) {
            const auto& counts = engine.unported_log().counts();
            const auto it = counts.find(label);
            return it != counts.end() ? it->second : 0u;
        };

        // Without the unit's calls the waynet is none and the hooks report.
        EXPECT_EQ(korv3::load_mission_waynet(&engine, 2, 3), korv3::kNoHandle);
        mission->bind_mp_waynet(0);
        mission->step_waynet(0, 0.5f, 0);
        EXPECT_EQ(count_of("0x00490950"), 1u);
        EXPECT_EQ(count_of("stations.vt+0x6c"), 1u);

        korv3::install_vehicle_unit_calls(&link);
        EXPECT_EQ(korv3::load_mission_waynet(&engine, 9, 3), korv3::kNoHandle);
        const korv3::ObjectHandle handle = korv3::load_mission_waynet(&engine, 2, 3);
        ASSERT_NE(handle, korv3::kNoHandle);
        auto* w = engine.object_for_handle<korv3::Waynet>(handle);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->waynet_name, "waynet_ia3");
        EXPECT_TRUE(korv3::is_known_waynet(w));
        EXPECT_EQ(korv3::mission_state().waynet, static_cast<std::int32_t>(handle));
        EXPECT_EQ(korv3::mission_state().waynet_to_release, static_cast<std::int32_t>(handle));
        EXPECT_EQ(korv3::current_waynet_get(), w);

        ASSERT_EQ(qcls::list_find(qcls::kListAll, "mfb_station01"), nullptr);
        qcls::Node* pattern = qcls::object3d_create();
        ASSERT_EQ(qcls::node_set_name(pattern, "mfb_station01"), 0);
        mission->bind_mp_waynet(static_cast<std::int32_t>(handle));
        EXPECT_NE(qcls::list_find(qcls::kListAll, "mfb_station_04"), nullptr);
        EXPECT_NE(qcls::list_find(qcls::kListAll, "mfb_station_05"), nullptr);
        for (const char* name : {"mfb_station_04", "mfb_station_05", "mfb_station01"}) {
            if (qcls::Node* n = qcls::list_find(qcls::kListAll, name)) qcls::node_delete(n);
            EXPECT_EQ(qcls::list_find(qcls::kListAll, name), nullptr) << name;
        }

        // The station call steps the known waynet's arrival check for the mech:
        // within reach of point "b" the point counts as reached.
        korv3::VehicleRecord mech;
        mech.root = qcls::object3d_create();
        qcls::object3d_set_translate(mech.root, 100.0f, 0.0f, 0.0f);
        korv3::mech_set_add(&mech);
        w->current = 2;
        mission->step_waynet(static_cast<std::int32_t>(handle), 0.5f,
                             static_cast<std::int32_t>(engine.handle_for(&mech)));
        auto* b = dynamic_cast<korv3::WaynetPoint*>(w->node_at(2));
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->reached);
        EXPECT_EQ(count_of("0x00490950"), 1u);
        EXPECT_EQ(count_of("stations.vt+0x6c"), 1u);
        // Another handle is none of the unit's waynets: the report.
        mission->step_waynet(0, 0.5f, 0);
        EXPECT_EQ(count_of("stations.vt+0x6c"), 2u);

        korv3::mech_set_remove(&mech);
        qcls::node_delete(mech.root);
        EXPECT_TRUE(korv3::unload_waynet(w));
        korv3::install_vehicle_unit_calls(nullptr);
        korv3::set_waynet_hooks(nullptr);
        (void)korv3::install_vehicle_hooks(nullptr);
    }
    korv3::mission_state() = korv3::MissionState{};
    korv3::waynet_module().live_waynets = 0;
    korv3::waynet_module().icons[0] = korv3::waynet_module().icons[1] = nullptr;
    korv3::vehicle_callbacks() = korv3::VehicleCallbacks{};
    korv3::vehicle_entity_release() = korv3::VehicleEntityRelease{};
    korv3::ai::edit_net_hooks() = korv3::ai::EditNetHooks{};
}

}  // namespace
