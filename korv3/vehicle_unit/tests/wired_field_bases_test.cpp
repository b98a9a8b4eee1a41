// The field-base queries and the field-base hook slots that reach the scene,
// the mechs, the camera and the campaign game, with a fake engine link that
// records the reports.

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qmodel/environment.h"
#include "korv3/ai/ai_params.h"
#include "korv3/ai/ai_vehicle_controls.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/waynet.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/camera/view_hooks.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/fieldbase/field_base.h"
#include "korv3/hud/message_panel.h"
#include "korv3/hud/tests/hud_test_hosts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechanim/motion_archive.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/veh_basic/camera_mode.h"
#include "korv3/vehicle_unit/field_base_queries.h"
#include "korv3/vehicle_unit/vehicle_unit.h"
#include "korv3/vehicle_unit/wired_unit.h"
#include "testing/qbd_writer.h"
#include "testing/testing.h"

namespace {

using korv3::BasicVehicle;

std::vector<std::string> g_reports;

korv3::EngineLink recording_link() {
    korv3::EngineLink l;
    l.unported = [](qgame::Unported*, const char* name, qgame::UnportedArgs) -> std::int64_t {
        g_reports.emplace_back(name);
        return 0;
    };
    return l;
}

korv3::WaynetPoint* new_point(const char* name, float x, float y, float z, bool field_base = true) {
    const float at[3] = {x, y, z};
    return new korv3::WaynetPoint(name, nullptr, at, nullptr, 0, field_base, false, false, false, false);
}

std::array<float, 3> translation(qcls::Node* node) {
    std::array<float, 3> t{};
    qcls::object3d_get_translate(node, &t[0], &t[1], &t[2]);
    return t;
}

class WiredFieldBasesTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_reports.clear();
        (void)korv3::install_vehicle_hooks(&link_);
        hooks_ = korv3::field_base_hooks();
        ASSERT_NE(dynamic_cast<korv3::WiredFieldBases*>(hooks_), nullptr);
    }
    void TearDown() override {
        korv3::field_base_waynet_release();
        (void)korv3::install_vehicle_hooks(nullptr);
        korv3::vehicle_callbacks() = korv3::VehicleCallbacks{};
        korv3::vehicle_entity_release() = korv3::VehicleEntityRelease{};
        korv3::ai::edit_net_hooks() = korv3::ai::EditNetHooks{};
        korv3::reset_vehicles();
        korv3::waynet_access() = korv3::WaynetAccess{};
        korv3::set_camera_control(nullptr);
        korv3::set_view_hooks(nullptr);
        korv3::mech_player_refs().vehicle = nullptr;
        korv3::current_pilot() = nullptr;
        korv3::field_bases().count = 0;
        korv3::field_bases().bases[0] = nullptr;
        korv3::field_bases().busy = false;
        korv3::field_bases_called() = false;
        korv3::field_bases_contact() = false;
        korv3::waynet_module().live_waynets = 0;
        qmod::world_env().world = nullptr;
    }
    // The field base's waynet with the shared default node 0 and the given points.
    korv3::McbWaynet* make_mcb(std::initializer_list<qnet::Element*> points) {
        auto* w = new korv3::McbWaynet(10090, "mcbwaynet");
        for (qnet::Element* e : points) w->table.push_back(e);
        korv3::waynet_module().field_base_waynet = w;
        return w;
    }

    korv3::EngineLink link_ = recording_link();
    korv3::FieldBaseHooks* hooks_ = nullptr;
};

// Without the field base's waynet every query gives its empty value, the
// calls do nothing and nothing is reported.
TEST_F(WiredFieldBasesTest, WithoutTheWaynetEveryQueryIsEmpty) {
    BasicVehicle v;
    EXPECT_EQ(korv3::mcb_waynet(), nullptr);
    EXPECT_FALSE(korv3::field_base_waynet_exists());
    EXPECT_FALSE(korv3::field_base_take_mech(&v));
    float out[3] = {7, 8, 9};
    EXPECT_FALSE(korv3::field_base_point_position(out));
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_FALSE(korv3::field_base_docking());
    EXPECT_STREQ(korv3::field_base_refusal(nullptr), "no field bases in this mission");
    EXPECT_STREQ(korv3::field_base_refusal(&v), "no field bases in this mission");
    korv3::field_base_call(&v);
    korv3::field_base_call_done(0, 0, 0);
    EXPECT_EQ(korv3::place_stations(nullptr), 0);
    EXPECT_EQ(hooks_->guidance_point(), nullptr);
    EXPECT_TRUE(g_reports.empty());
}

// The current point of the field base's waynet: its position when it has one;
// node 0 (the shared default) has none. Slot 39 reads any net node the same way.
TEST_F(WiredFieldBasesTest, PointPositionOfTheCurrentPoint) {
    korv3::WaynetPoint* p = new_point("north", 1.0f, 2.0f, 3.0f);
    korv3::McbWaynet* w = make_mcb({p});
    EXPECT_TRUE(korv3::field_base_waynet_exists());
    EXPECT_EQ(korv3::mcb_waynet(), w);

    float out[3] = {7, 8, 9};
    w->current = 0;
    EXPECT_FALSE(korv3::field_base_point_position(out));
    EXPECT_EQ(out[0], 7.0f);
    w->current = 1;
    ASSERT_TRUE(korv3::field_base_point_position(out));
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[2], 3.0f);

    EXPECT_EQ(hooks_->guidance_point(), static_cast<qnet::Element*>(p));
    float slot[3] = {5, 5, 5};
    EXPECT_TRUE(hooks_->point_position(hooks_->guidance_point(), slot));
    EXPECT_EQ(slot[1], 2.0f);
    EXPECT_FALSE(hooks_->point_position(nullptr, slot));
    EXPECT_EQ(slot[1], 0.0f);
    EXPECT_FALSE(hooks_->point_position(w->node_at(0), slot));
    EXPECT_TRUE(g_reports.empty());
}

// The bases take a mech only with their waynet, a base up, a mech, not busy
// and called; the field-base key and its end reach the waynet only while it
// exists.
TEST_F(WiredFieldBasesTest, TakingAMechCallingAndEndingTheCall) {
    korv3::WaynetFieldBaseCalls& calls = korv3::waynet_field_base_calls();
    calls.up = korv3::field_bases_up;
    calls.take = korv3::field_bases_take_caller;
    korv3::FieldBaseVehicle base;
    base.alive = 1;
    korv3::field_bases().count = 1;
    korv3::field_bases().bases[0] = &base;
    korv3::field_bases_called() = true;
    korv3::VehicleRecord mech;
    korv3::mech_set_add(&mech);
    BasicVehicle vehicle;

    EXPECT_FALSE(korv3::field_base_take_mech(&mech));  // no waynet
    korv3::McbWaynet* w = make_mcb({new_point("east", 4.0f, 0.0f, 4.0f)});
    struct Case {
        bool up, busy, called;
        void* entity;
        bool taken;
    };
    const Case cases[] = {
        {true, false, true, &mech, true},     {false, false, true, &mech, false},
        {true, true, true, &mech, false},     {true, false, false, &mech, false},
        {true, false, true, &vehicle, false}, {true, false, true, nullptr, false},
    };
    for (const Case& c : cases) {
        base.alive = c.up ? 1 : 0;
        korv3::field_bases().busy = c.busy;
        korv3::field_bases_called() = c.called;
        korv3::field_bases().caller = nullptr;
        EXPECT_EQ(korv3::field_base_take_mech(c.entity), c.taken) << c.up << c.busy << c.called;
        EXPECT_EQ(korv3::field_bases().caller, c.taken ? c.entity : nullptr);
    }

    // The key while the bases are up: the guidance starts on the field base's
    // waynet; the end puts the key back to idle.
    base.alive = 1;
    calls.idle = [] { return true; };
    korv3::field_base_call(&vehicle);
    EXPECT_EQ(w->key_state, 1);
    korv3::field_base_call_done(0, 0, 0);
    EXPECT_EQ(w->key_state, 0);

    korv3::field_base_waynet_release();
    korv3::field_base_call(&vehicle);
    korv3::field_base_call_done(0, 0, 0);
    korv3::mech_set_remove(&mech);
    korv3::field_bases().caller = nullptr;
    calls = korv3::WaynetFieldBaseCalls{};
}

// The markers are numbered from 4 in the order of the points; a point without
// a position is skipped and takes no number; waypoints take the marker's name.
TEST_F(WiredFieldBasesTest, StationMarkersNumberedFromFourSkippingPointsWithoutPosition) {
    korv3::WaynetPoint* a = new_point("a", 10.0f, 0.0f, 1.0f);
    korv3::WaynetPoint* b = new_point("b", 20.0f, 0.0f, 2.0f);
    korv3::McbWaynet* w = make_mcb({a, korv3::ai::null_behaviour(), b});
    ASSERT_EQ(qcls::list_find(qcls::kListAll, "mfb_station01"), nullptr);
    EXPECT_EQ(korv3::place_stations(w), 0);  // no template

    qcls::Node* pattern = qcls::object3d_create();
    ASSERT_EQ(qcls::node_set_name(pattern, "mfb_station01"), 0);
    korv3::Waynet empty(10091, "empty");
    empty.table.clear();
    EXPECT_EQ(korv3::place_stations(&empty), 0);  // no points

    qcls::Node* world = qcls::object3d_create();
    qmod::world_env().world = world;
    EXPECT_EQ(korv3::place_stations(w), 2);
    qcls::Node* first = qcls::list_find(qcls::kListAll, "mfb_station_04");
    qcls::Node* second = qcls::list_find(qcls::kListAll, "mfb_station_05");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(qcls::list_find(qcls::kListAll, "mfb_station_06"), nullptr);
    EXPECT_EQ(translation(first), (std::array<float, 3>{10.0f, 0.0f, 1.0f}));
    EXPECT_EQ(translation(second), (std::array<float, 3>{20.0f, 0.0f, 2.0f}));
    EXPECT_NE(first->flags & qcls::kActive, 0u);
    EXPECT_EQ(world->child_count, 2);
    EXPECT_TRUE(a->has_name);
    EXPECT_EQ(a->name_text, "mfb_station_04");
    EXPECT_EQ(b->name_text, "mfb_station_05");
    EXPECT_STREQ(hooks_->point_name(static_cast<qnet::Element*>(b)), "mfb_station_05");
    EXPECT_TRUE(g_reports.empty());
    // The named list keeps no station node for the tests that follow.
    qmod::world_env().world = nullptr;
    qcls::node_delete_tree(world);
    qcls::node_delete(pattern);
    for (const char* name : {"mfb_station_04", "mfb_station_05", "mfb_station01"})
        EXPECT_EQ(qcls::list_find(qcls::kListAll, name), nullptr) << name;
}

// Slot 58 answers the engine's multiplayer-game flag. Known gap kept from the
// old game: with the flag set the station check goes on to slot 60, which
// keeps its report and answers 0, so nothing deploys and no message shows.
class MultiplayerBases : public korv3::WiredFieldBases {
public:
    std::int32_t engine_mode() override { return 3; }
};

TEST_F(WiredFieldBasesTest, MultiplayerStationCheckStopsAtTheKeptReports) {
    MultiplayerBases bases;
    korv3::set_field_base_hooks(&bases);
    korv3::VehicleRecord player;
    korv3::mech_player_refs().vehicle = &player;
    EXPECT_EQ(bases.station_player(), &player);

    static bool flag;
    flag = false;
    korv3::waynet_access().multiplayer_flag = [] { return flag; };
    korv3::field_bases_update(0.1f);
    EXPECT_TRUE(g_reports.empty());

    flag = true;
    EXPECT_TRUE(bases.station_ready());
    korv3::field_bases_update(0.1f);
    EXPECT_EQ(g_reports, (std::vector<std::string>{"entity+0x08"}));
    EXPECT_EQ(korv3::station_marker(), nullptr);
    EXPECT_FALSE(korv3::field_base_docking());
    korv3::set_field_base_hooks(nullptr);
}

// Slots 38 and 43 act on mechs only; slot 43 reports anything else.
TEST_F(WiredFieldBasesTest, ShutDownAndPlacementForMechsOnly) {
    korv3::VehicleRecord mech;
    mech.root = qcls::object3d_create();
    mech.world_velocity[0] = 4.0f;
    BasicVehicle vehicle;
    korv3::veh_basic_hooks()->register_vehicle(&vehicle);
    korv3::mech_set_add(&mech);

    EXPECT_FALSE(hooks_->is_shut_down(&mech));
    mech.shutdown_flags[2] = 1;  // shutting down
    EXPECT_TRUE(hooks_->is_shut_down(&mech));
    EXPECT_FALSE(hooks_->is_shut_down(&vehicle));
    EXPECT_FALSE(hooks_->is_shut_down(nullptr));
    EXPECT_TRUE(g_reports.empty());

    const float to[3] = {3.0f, 1.0f, -2.0f};
    hooks_->place_at(&mech, to);
    EXPECT_EQ(translation(mech.root), (std::array<float, 3>{3.0f, 1.0f, -2.0f}));
    EXPECT_EQ(mech.world_velocity[0], 0.0f);
    EXPECT_TRUE(g_reports.empty());
    hooks_->place_at(&vehicle, to);
    hooks_->place_at(&mech, nullptr);
    EXPECT_EQ(g_reports, (std::vector<std::string>{"0x00418e90", "0x00418e90"}));
    korv3::mech_set_remove(&mech);
}

// The camera slots: without a camera control, no target, mode -1 and no
// change; with one, its target and mode, and a mode the followed vehicle
// offers becomes current.
TEST_F(WiredFieldBasesTest, CameraSlotsThroughTheActiveControl) {
    EXPECT_EQ(hooks_->camera_target(), nullptr);
    EXPECT_EQ(hooks_->camera_mode(), -1);
    hooks_->set_camera_mode(4);
    EXPECT_TRUE(g_reports.empty());

    static int target = 0;
    static korv3::CameraMode modes[2];
    modes[0].id = 2;
    modes[1].id = 4;
    korv3::CameraControl control;
    control.target = &target;
    control.followed = &target;
    control.mode = &modes[0];
    korv3::set_camera_control(&control);
    // The camera asks its view hooks for the followed vehicle's modes.
    struct Offering final : korv3::ViewHooks {
        korv3::CameraMode* camera_mode(void* vehicle, std::int32_t id) override {
            if (vehicle != &target) return nullptr;
            for (korv3::CameraMode& m : modes)
                if (m.id == id) return &m;
            return nullptr;
        }
    };
    static Offering offering;
    korv3::set_view_hooks(&offering);
    EXPECT_EQ(hooks_->camera_target(), &target);
    EXPECT_EQ(hooks_->camera_mode(), 2);
    hooks_->set_camera_mode(4);
    EXPECT_EQ(hooks_->camera_mode(), 4);
    EXPECT_EQ(control.previous_mode_id, 2);
    hooks_->set_camera_mode(9);  // not offered: the mode stays
    EXPECT_EQ(hooks_->camera_mode(), 4);
    EXPECT_TRUE(g_reports.empty());
    korv3::set_camera_control(nullptr);
    korv3::set_view_hooks(nullptr);
}

// Slot 19 has nothing to do: no report for either flag.
TEST_F(WiredFieldBasesTest, AnimationsFolderIsSilent) {
    hooks_->animations_folder("..\\data\\common\\mechs\\animations", true);
    hooks_->animations_folder("..\\data\\common\\mechs\\animations", false);
    EXPECT_TRUE(g_reports.empty());
}

// Slots 15, 80 and 81: outside a campaign 3 bases, no game, and a cut of any
// pointer reports; the current campaign game gives its count and loses a base.
TEST_F(WiredFieldBasesTest, CampaignCountGameAndFieldCut) {
    EXPECT_EQ(hooks_->campaign_base_count(), 3);
    EXPECT_EQ(hooks_->campaign_game(), nullptr);
    EXPECT_EQ(korv3::current_campaign_game(), nullptr);

    korv3::PilotFile pilot("Ortega");
    korv3::current_pilot() = &pilot;
    EXPECT_EQ(hooks_->campaign_base_count(), 3);  // a pilot without a campaign game
    pilot.campaign_games.push_back(std::make_unique<korv3::CampaignGame>(&pilot, 2, 1));
    korv3::CampaignGame* game = pilot.campaign_games.back().get();
    pilot.current = game;
    game->field_bases = 2;
    EXPECT_EQ(hooks_->campaign_game(), game);
    EXPECT_EQ(hooks_->campaign_base_count(), 2);

    korv3::CampaignGame other(&pilot, 2, 1);
    hooks_->field_cut(&other);
    hooks_->field_cut(nullptr);
    EXPECT_EQ(other.field_bases, 3);
    EXPECT_EQ(g_reports, (std::vector<std::string>{"0x004590b0 cut", "0x004590b0 cut"}));

    hooks_->field_cut(game);
    EXPECT_EQ(game->field_bases, 1);
    EXPECT_EQ(hooks_->campaign_base_count(), 1);
    EXPECT_EQ(g_reports.size(), 2u);
    pilot.current = nullptr;
}

// The brain hooks' field-base slots 14 and 16 to 19 answer from the queries;
// uninstalled, the AI's default is back and the engine's calls are cleared.
TEST_F(WiredFieldBasesTest, BrainHooksAskTheFieldBaseQueries) {
    korv3::install_vehicle_unit_calls(&link_);
    korv3::ai::BrainHooks* brain = korv3::ai::brain_hooks();
    ASSERT_NE(dynamic_cast<korv3::WiredBrainHooks*>(brain), nullptr);
    const korv3::VehicleUnitCalls& calls = korv3::vehicle_unit_calls();
    EXPECT_NE(calls.place_stations, nullptr);
    EXPECT_NE(calls.station_call, nullptr);
    EXPECT_NE(calls.load_waynet, nullptr);

    float at[3] = {7, 8, 9};
    EXPECT_FALSE(brain->has_field_base_net());
    EXPECT_FALSE(brain->field_base_position(at));
    EXPECT_EQ(at[0], 0.0f) << "no point: zeroed";
    EXPECT_EQ(brain->field_bases_up(), 0);

    korv3::McbWaynet* w = make_mcb({new_point("north", 1.0f, 2.0f, 3.0f)});
    korv3::FieldBaseVehicle base;
    base.alive = 1;
    korv3::field_bases().count = 1;
    korv3::field_bases().bases[0] = &base;
    EXPECT_TRUE(brain->has_field_base_net());
    EXPECT_EQ(brain->field_bases_up(), 1);
    w->current = 1;
    ASSERT_TRUE(brain->field_base_position(at));
    EXPECT_EQ(at[0], 1.0f);
    EXPECT_EQ(at[2], 3.0f);
    EXPECT_FALSE(brain->field_base_position(nullptr));
    for (const bool on : {true, false}) {
        korv3::field_bases_called() = on;
        korv3::field_bases_contact() = on;
        EXPECT_EQ(brain->field_bases_called(), on);
        EXPECT_EQ(brain->field_base_docked(), on);
    }
    EXPECT_TRUE(g_reports.empty());
    // A slot the brain hooks do not carry out reports to the engine.
    (void)brain->mech_handle(5);
    EXPECT_EQ(g_reports, (std::vector<std::string>{"vehicle.vt+0x50"}));

    korv3::field_bases().bases[0] = nullptr;
    korv3::install_vehicle_unit_calls(nullptr);
    EXPECT_EQ(dynamic_cast<korv3::WiredBrainHooks*>(korv3::ai::brain_hooks()), nullptr);
    EXPECT_EQ(calls.place_stations, nullptr);
    EXPECT_EQ(calls.station_call, nullptr);
    EXPECT_EQ(calls.load_waynet, nullptr);
}

// A waynet that counts its arrival checks.
class CountingWaynet : public korv3::Waynet {
public:
    using Waynet::Waynet;
    bool check_arrival(void* entity) override {
        checked.push_back(entity);
        return false;
    }
    std::vector<void*> checked;
};

// The mission hooks' station call: nothing for the field base's waynet, the
// arrival check for a known waynet, false for anything else.
TEST_F(WiredFieldBasesTest, StationCallByKindOfWaynet) {
    korv3::McbWaynet* mcb = make_mcb({new_point("north", 1.0f, 2.0f, 3.0f)});
    auto* known = new CountingWaynet(10091, "known");
    korv3::vehicle_registry().known_waynets.insert(known);
    CountingWaynet stranger(10092, "stranger");
    int entity = 0;

    EXPECT_TRUE(korv3::waynet_station_call(mcb, &entity));
    EXPECT_TRUE(korv3::waynet_station_call(known, &entity));
    EXPECT_EQ(known->checked, (std::vector<void*>{&entity}));
    EXPECT_FALSE(korv3::waynet_station_call(&stranger, &entity));
    EXPECT_TRUE(stranger.checked.empty());
    EXPECT_FALSE(korv3::waynet_station_call(nullptr, &entity));
    korv3::field_base_waynet_release();
    EXPECT_FALSE(korv3::waynet_station_call(nullptr, &entity)) << "no waynet is not the missing field base's";
    EXPECT_TRUE(korv3::unload_waynet(known));
    EXPECT_TRUE(g_reports.empty());
}

// The panel's line texts that are not empty, top to bottom.
// Slot 81 with the field cut's slot 5: the lost mechs leave the store for the
// campaign's lost items, and the cut's game texts reach the HUD's panel.
TEST_F(WiredFieldBasesTest, FieldCutKeepsTheLostItemsAndShowsItsTexts) {
    qloc::callbacks().id_to_text = [](std::int32_t id) -> const char* {
        switch (id) {
            case korv3::kTextMechLost:
                return "a mech is lost";
            case korv3::kTextTonnageLost:
                return "%1 tons are lost";
            case korv3::kTextFieldCut:
                return "a field base is lost";
            default:
                return nullptr;
        }
    };
    korv3::PilotFile pilot("Ortega");
    korv3::current_pilot() = &pilot;
    pilot.campaign_games.push_back(std::make_unique<korv3::CampaignGame>(&pilot, 2, 1));
    korv3::CampaignGame* game = pilot.campaign_games.back().get();
    pilot.current = game;
    game->field_bases = 2;
    for (int i = 0; i < 4; ++i) game->store.add_base(5);
    ASSERT_NE(game->store.find_base(5), nullptr);
    ASSERT_EQ(game->store.find_base(5)->count, 4);

    // Without the panel the texts go nowhere and nothing is reported.
    korv3::field_cut_hooks()->show_message(3.0f, korv3::kTextFieldCut, "");
    EXPECT_TRUE(g_reports.empty());

    // The panel's own picture goes back to the 2D host, which frees it.
    hud_test::Host host;
    korv3::message_panel_create();
    ASSERT_NE(korv3::message_text_box(), nullptr);
    hooks_->field_cut(game);
    EXPECT_EQ(game->field_bases, 1);
    // One base left: two of the four mechs are kept.
    ASSERT_NE(game->store.find_base(5), nullptr);
    EXPECT_EQ(game->store.find_base(5)->count, 2);
    ASSERT_NE(game->lost_items().find_base(5), nullptr);
    EXPECT_EQ(game->lost_items().find_base(5)->count, 2);
    EXPECT_EQ(hud_test::panel_texts(), (std::vector<std::string>{"a field base is lost", "a mech is lost",
                                                       "a mech is lost", "0.00 tons are lost"}));
    EXPECT_EQ(korv3::message_text_box()->open, 1);
    EXPECT_TRUE(g_reports.empty());

    // Loaded again, the saved game has its mechs and bases back.
    game->commit();
    EXPECT_EQ(game->store.find_base(5)->count, 4);
    EXPECT_EQ(game->field_bases, game->field_bases_at_start);

    korv3::message_panel_destroy();
    qloc::callbacks().id_to_text = nullptr;
    pilot.current = nullptr;
}

// Slot 33 hands the attacker to the brain of AI controls; a vehicle without
// them keeps the report. Slots 30 and 45 do nothing for no sound or effect.
TEST_F(WiredFieldBasesTest, AttackedRadioAndEffectSlots) {
    BasicVehicle plain;
    int attacker = 0;
    hooks_->ai_attacked(&plain, &attacker, 0, 5.0f, &attacker);
    hooks_->ai_attacked(nullptr, &attacker, 0, 5.0f, &attacker);
    EXPECT_EQ(g_reports, (std::vector<std::string>{"ictl.vt+0x94", "ictl.vt+0x94"}));

    int item = 0;
    korv3::ai::AiParams params;
    korv3::ai::AiVehicleControls controls(&item, nullptr, params);
    BasicVehicle driven;
    driven.controls = &controls;
    hooks_->ai_attacked(&driven, &attacker, 0, 5.0f, &attacker);
    driven.controls = nullptr;
    EXPECT_EQ(g_reports.size(), 2u);

    hooks_->play_radio(nullptr);
    EXPECT_EQ(hooks_->start_effect(nullptr, nullptr), nullptr);
    EXPECT_EQ(g_reports.size(), 2u);
}

// Slots 34, 35 and 59 read the player's references and the scene's counter.
TEST_F(WiredFieldBasesTest, ClockFrameCounterAndPlayer) {
    korv3::mech_player_refs().clock = 12.5f;
    EXPECT_EQ(hooks_->clock_seconds(), 12.5f);
    qcls::class_state().frame_counter = 41;
    EXPECT_EQ(hooks_->frame_count(), 41);
    EXPECT_EQ(hooks_->station_player(), nullptr);
    korv3::mech_player_refs().clock = 0.0f;
    EXPECT_TRUE(g_reports.empty());
}

}  // namespace

namespace {

void put32(std::string& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFFu));
}
void putf(std::string& out, float f) {
    std::uint32_t v = 0;
    std::memcpy(&v, &f, sizeof v);
    put32(out, v);
}

// A binary SI script of one second and one frame: "arm01" turns a quarter
// turn about x, at the origin.
std::string arm_script() {
    std::string out;
    put32(out, 4);
    putf(out, 1.0f);
    put32(out, 1);
    put32(out, 1);
    putf(out, -1.0f);
    putf(out, 1.0f);
    put32(out, 5);
    out += "arm01";
    put32(out, 8 | 4);
    for (int key = 0; key < 2; ++key)
        for (int k = 0; k < 3; ++k) putf(out, 0.0f);
    const float half = 0.7853982f;
    for (const float f : {1.0f, 0.0f, 0.0f, 0.0f, std::cos(half), std::sin(half), 0.0f, 0.0f}) putf(out, f);
    return out;
}

}  // namespace

// The field base's script is the "mobilehq" motion: without one the record
// holds no motion and its parts no animation; with one its parts are its
// objects by name, sampled from closed (0) to open (1).
TEST_F(WiredFieldBasesTest, TheMobileHqScriptIsTheMotionOfThatName) {
    korv3::MobileHqScript* none = hooks_->mobilehq_new();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->motion, nullptr);
    EXPECT_EQ(hooks_->script_animation(none, "arm01"), nullptr);
    EXPECT_EQ(none->loop_time, 1.0f);
    hooks_->mobilehq_free(none);

    kv3test::TempDir dir;
    const std::string path = (dir.path() / "motion.qbd").string();
    kv3test::write_file(path, kv3test::build_qbd({{"mobilehq", arm_script()}}));
    ASSERT_TRUE(korv3::motions_open(path.c_str()));
    korv3::MobileHqScript* hq = hooks_->mobilehq_new();
    ASSERT_NE(hq->motion, nullptr);
    EXPECT_FALSE(hq->loading);
    void* arm = hooks_->script_animation(hq, "arm01");
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(hooks_->script_animation(hq, "cover_left"), nullptr);
    float q[4] = {};
    hooks_->script_sample_rotation(arm, 0.0f, q);
    EXPECT_NEAR(q[0], 1.0f, 1e-4f);
    hooks_->script_sample_rotation(arm, 0.999f, q);
    // About a quarter turn about x by then.
    EXPECT_NEAR(q[0], std::cos(0.7853982f), 0.05f);
    EXPECT_GT(q[1], 0.6f);
    float at[3] = {1.0f, 1.0f, 1.0f};
    hooks_->script_sample_position(arm, 0.5f, at);
    EXPECT_EQ(at[0], 0.0f);
    hooks_->mobilehq_free(hq);
    korv3::motions_close();
}
