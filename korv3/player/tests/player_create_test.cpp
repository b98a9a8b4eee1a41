// The player module over the real mech build: the player node and its
// action, the nominal gravity, the AI mech of a vehicle record with its team's
// masks at its place, the report lines of what cannot be made, a long record
// name without the fixes, and the launch of the player's mech.

#include "korv3/hud/hud.h"
#include "korv3/hud_wiring/hud_wiring.h"
#include "korv3/player/player_create.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/world.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qmodel/model.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qtwod/host.h"
#include "draxel/switches/switches.h"
#include "korv3/ai/ai_nets.h"
#include "korv3/ai/ai_vehicle_controls.h"
#include "korv3/ai/aiv_file.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/targets.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/camera/view_hooks.h"
#include "korv3/engine/base/frame_steps.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/mech/ai_controls.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/mech_skin.h"
#include "korv3/mech/tests/mech_fixture.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/player_time.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/player/launch.h"
#include "korv3/player/player_hooks.h"
#include "korv3/veh_basic/veh_basic.h"

namespace {

std::string& aiv_text() {
    static std::string text;
    return text;
}
std::string& player_text() {
    static std::string text;
    return text;
}
std::string& vehicle_types() {
    static std::string text = "truck ( common_mode ( 1 ) )\n";
    return text;
}
std::string& dfn_key() {
    static std::string key;
    return key;
}

qrdr::Node* parse(const std::string& text) {
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    qrdr::Node* root = qrdr::read_text_file(f);
    std::fclose(f);
    return root;
}

// One vehicle record: net, position, heading, team, then its keys.
std::string record(const std::string& name, int net, float x, float z, int team, const std::string& keys) {
    char head[160];
    std::snprintf(head, sizeof head, "%s ( %d ( %.1f 0.0 %.1f ) 90.0 %d ", name.c_str(), net,
                  static_cast<double>(x), static_cast<double>(z), team);
    return head + keys + " )\n";
}

// The build lists its mechs as the wired build does.
class ListingBuild : public mechtest::RecordingBuild {
public:
    void register_vehicle(korv3::VehicleRecord* vehicle) override { korv3::mech_set_add(vehicle); }
    // The mech drives by the controls it was built with, as the wired build binds them.
    void bind_controls(void* controls, korv3::VehicleRecord* vehicle) override {
        if (controls == nullptr || vehicle == nullptr) return;
        auto* source = static_cast<korv3::MechControls*>(controls);
        vehicle->controls = source;
        source->attach(vehicle);
    }
};

// The launch makes the player's HUD, whose panels make picture records of
// their own and give them back through the 2D host: this host frees them, as
// the game's does.
class FreeingHost : public qtwod::Host {
public:
    FreeingHost() { qtwod::set_current_host(this); }
    ~FreeingHost() override { qtwod::set_current_host(nullptr); }
    qimg::Image* release_image(qimg::Image* image) override {
        qimg::free_image(image);
        return nullptr;
    }
};

class PlayerCreate : public mechtest::World {
protected:
    FreeingHost host_;
    // The player module reaches the engine through the wired player hooks.
    fakeplat::Record fake_;
    fakeplat::ReportingEngine engine_{fake_.platform()};
    void SetUp() override {
        mechtest::World::SetUp();
        korv3::reset_player_maps();
        korv3::set_player_hooks(&korv3::wired_player_hooks());
        korv3::set_mech_build_hooks(&listing_);
        dfn_key() = key;
        player_text() = "nom_gravity ( 45 )\n";
        qrdr::set_entry_missing_hook([](const char* entry) -> qrdr::Node* {
            const std::string name = entry;
            if (name == "dfn_" + dfn_key() + ".qrd") return parse(World::dfn());
            if (name == "aiv" || name == "aiv.qrd") return aiv_text().empty() ? nullptr : parse(aiv_text());
            if (name == "vehicle.qrd") return parse(vehicle_types());
            if (name == "player.qrd") return player_text().empty() ? nullptr : parse(player_text());
            return nullptr;
        });
        write_aiv(key + "_01");
        korv3::set_launch_hooks(&launch_);
    }
    void TearDown() override {
        // The launch's HUDs go while the host that frees their pictures is up.
        korv3::forget_vehicle_huds();
        korv3::set_launch_hooks(nullptr);
        korv3::release_player_node();
        korv3::clear_named_entities();
        for (korv3::VehicleRecord* v : made_) {
            // An AI mech's controls are made for it alone; the player's are kept for the run.
            auto* ai = dynamic_cast<korv3::AiControls*>(static_cast<korv3::MechControls*>(v->controls_link));
            korv3::VehicleRecord::free(v);
            delete ai;
        }
        korv3::mech_player_refs() = korv3::MechPlayerRefs{};
        korv3::player_time_reset();
        korv3::mech_set_clear();
        aiv_text().clear();
        korv3::set_player_hooks(nullptr);
        korv3::reset_player_maps();
        mechtest::World::TearDown();
    }
    void write_aiv(const std::string& ai_name) {
        const std::string p12 = "p12 ( " + key + " 0 0 )";
        aiv_text() = "( " + record("player", 0, 290, 740, 1, p12) + record("stealth", 0, 200, 600, 0, "") +
                     record(ai_name, 1, 760, 300, 2, p12) + record("truck_01", 0, 120, 800, 2, "") + " )\n";
    }
    // The registered entity of a name, or null.
    korv3::VehicleRecord* registered(const std::string& name) {
        std::int32_t count = 0;
        korv3::NamedEntity* entities = korv3::named_entities(&count);
        for (std::int32_t i = 0; i < count; ++i) {
            if (entities[i].name != nullptr && entities[i].name == name) return entities[i].entity;
        }
        return nullptr;
    }
    static void at(korv3::VehicleRecord* v, float out[3]) {
        ASSERT_NE(v->root, nullptr);
        ASSERT_EQ(qcls::object3d_get_translate(v->root, &out[0], &out[1], &out[2]), 0);
    }
    void keep_registered() {
        std::int32_t count = 0;
        korv3::NamedEntity* entities = korv3::named_entities(&count);
        for (std::int32_t i = 0; i < count; ++i) made_.push_back(entities[i].entity);
    }
    ListingBuild listing_;
    // The launch over no engine: every engine entry is skipped.
    korv3::WiredLaunch launch_{korv3::EngineLink{}};
    korv3::ai::AiNet net_{1};
    std::vector<korv3::VehicleRecord*> made_;
};

TEST_F(PlayerCreate, TheNodeTheGravityAndTheAiMechWithItsTeamsMasks) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(korv3::create_mission_vehicles(true), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    keep_registered();

    qcls::Node* node = korv3::player_node();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->action_priority, 2u);
    EXPECT_EQ(node->action, &korv3::player_frame_action);
    EXPECT_EQ(korv3::player_gravity(), 45.0f);

    // Neither the player's nor the stealth record is a vehicle.
    EXPECT_EQ(registered("player"), nullptr);
    EXPECT_EQ(registered("stealth"), nullptr);
    korv3::VehicleRecord* ai = registered(key + "_01");
    ASSERT_NE(ai, nullptr);
    const korv3::TeamMasks team2 = korv3::team_masks(2);
    EXPECT_EQ(ai->block.side, team2.own);
    EXPECT_EQ(ai->block.friends, team2.friends);
    EXPECT_EQ(ai->block.hostiles, team2.enemies);
    float p[3];
    at(ai, p);
    EXPECT_NEAR(p[0], 760.0f, 0.01f);
    EXPECT_NEAR(p[2], 300.0f, 0.01f);

    // Without the vehicle unit's makers the vehicle of a type no mech is
    // cannot be made: reported, not made.
    EXPECT_NE(err.find("kv3: report 0x200 player:1059 failed to create basic vehicle: type \"truck\", name "
                       "\"truck_01\"\n"),
              std::string::npos)
        << err;
}

// The vehicle unit's makers as a recording stand-in: each vehicle made, its
// setup and its start. A type "refused" gets no vehicle.
struct MadeVehicle {
    std::string type;
    std::string name;
    bool field_base = false;
    bool ai_controls = false;
    bool loaded = false;
    std::int32_t net = -1;
    // The start steps, in order: "mounts", "hits", "sync".
    std::vector<std::string> steps;
    float gravity = 0.0f;
    korv3::BasicVehicle* vehicle = nullptr;
};
std::vector<MadeVehicle>& made_vehicles() {
    static std::vector<MadeVehicle> made;
    return made;
}
MadeVehicle* made_of(korv3::BasicVehicle* v) {
    for (MadeVehicle& m : made_vehicles()) {
        if (m.vehicle == v) return &m;
    }
    return nullptr;
}

class PlayerVehicles : public PlayerCreate {
protected:
    void SetUp() override {
        PlayerCreate::SetUp();
        made_vehicles().clear();
        korv3::VehicleUnitCalls& calls = korv3::vehicle_unit_calls();
        calls.create_vehicle = [](korv3::VehicleControls* controls, const char* type, const char* name,
                                  bool field_base) -> korv3::BasicVehicle* {
            if (std::string(type) == "refused") return nullptr;
            auto* v = new korv3::BasicVehicle;
            v->controls = controls;
            // The first of a type has a body with a part under it; only
            // such a body is followed for the vehicle's position.
            if (std::string(name).ends_with("_01")) {
                v->node = new qcls::Node{};
                v->node->child_count = 1;
            }
            MadeVehicle m;
            m.type = type;
            m.name = name;
            m.field_base = field_base;
            m.ai_controls = dynamic_cast<korv3::ai::AiVehicleControls*>(controls) != nullptr;
            m.vehicle = v;
            made_vehicles().push_back(m);
            return v;
        };
        calls.load_vehicle = [](korv3::BasicVehicle* v, const qrdr::Node* settings, const char*,
                                std::int32_t net) {
            MadeVehicle* m = made_of(v);
            ASSERT_NE(m, nullptr);
            m->loaded = settings != nullptr;
            m->net = net;
        };
        calls.setup_dynamics = [](korv3::BasicVehicle* v, const qrdr::Node*, const char*,
                                  const char*) -> const void* {
            if (MadeVehicle* m = made_of(v); m != nullptr && v->controls != nullptr)
                m->gravity = v->controls->gravity;
            return nullptr;
        };
        calls.refresh_mounts = [](korv3::BasicVehicle* v) {
            if (MadeVehicle* m = made_of(v)) m->steps.push_back("mounts");
        };
        calls.start_vehicle = [](korv3::BasicVehicle* v) {
            if (MadeVehicle* m = made_of(v)) m->steps.push_back("hits");
        };
        calls.sync_vehicle = [](korv3::BasicVehicle* v) {
            if (MadeVehicle* m = made_of(v)) m->steps.push_back("sync");
        };
        vehicle_types() =
            "truck ( common_mode ( 1 ) ) mobilehq ( common_mode ( 2 ) ) mobilehq2 ( common_mode ( 3 ) ) "
            "refused ( common_mode ( 4 ) )\n";
    }
    void TearDown() override {
        korv3::vehicle_unit_calls() = korv3::VehicleUnitCalls{};
        for (MadeVehicle& m : made_vehicles()) {
            delete m.vehicle->controls;
            delete m.vehicle->node;
            m.vehicle->node = nullptr;
            delete m.vehicle;
        }
        made_vehicles().clear();
        vehicle_types() = "truck ( common_mode ( 1 ) )\n";
        PlayerCreate::TearDown();
    }
};

// What each record becomes: a field base only for the type word "mobilehq"
// itself, AI vehicle controls only on a net with a behaviour (net 1 here),
// a sub-type "mech..." a net vehicle even on no net, a type without a node in
// "vehicle.qrd" nothing, and a type the makers refuse reported.
TEST_F(PlayerVehicles, GroundVehiclesAndFieldBasesAreMadeByTheirTypeWords) {
    struct Case {
        const char* name;
        int net;
        const char* type;  // null: no vehicle
        bool field_base;
        bool ai_controls;
    };
    const Case cases[] = {
        {"truck_01", 0, "truck", false, false},         {"truck_02", 1, "truck", false, true},
        {"mobilehq_01", 1, "mobilehq", true, true},     {"mobilehq_02", 0, "mobilehq", true, false},
        {"mobilehq2_01", 0, "mobilehq2", false, false}, {"truck_mech7", 0, "truck", false, false},
        {"ghost_01", 0, nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiv_text() = "( " + record(c.name, c.net, 120, 800, 2, "") + " )\n";
        korv3::ai::aiv_file().unload();
        const std::size_t before = made_vehicles().size();
        testing::internal::CaptureStderr();
        EXPECT_EQ(korv3::create_mission_vehicles(true), c.type != nullptr ? 1 : 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("player:1059"), std::string::npos) << err;
        if (c.type == nullptr) {
            EXPECT_EQ(made_vehicles().size(), before);
            continue;
        }
        ASSERT_EQ(made_vehicles().size(), before + 1);
        const MadeVehicle& m = made_vehicles().back();
        EXPECT_EQ(m.type, c.type);
        EXPECT_EQ(m.name, c.name);
        EXPECT_EQ(m.field_base, c.field_base);
        EXPECT_EQ(m.ai_controls, c.ai_controls);
        EXPECT_TRUE(m.loaded) << "set up from its type's common_mode";
        EXPECT_EQ(m.net, c.net);
        const bool body = std::string(c.name).ends_with("_01");
        EXPECT_EQ(m.steps, body ? (std::vector<std::string>{"mounts", "hits", "sync"})
                                : (std::vector<std::string>{"mounts", "hits"}))
            << "a body without parts under it is not followed";
        if (c.ai_controls) {
            EXPECT_EQ(m.gravity, 45.0f) << "the controls take the nominal gravity";
        }
        const korv3::TeamMasks team2 = korv3::team_masks(2);
        EXPECT_EQ(m.vehicle->side, team2.own);
        EXPECT_EQ(m.vehicle->friends, team2.friends);
        EXPECT_EQ(m.vehicle->hostiles, team2.enemies);
        EXPECT_NEAR(m.vehicle->position[0], 120.0f, 0.01f);
        EXPECT_NEAR(m.vehicle->position[2], 800.0f, 0.01f);
    }
}

TEST_F(PlayerVehicles, AVehicleTheMakersRefuseIsReportedAndItsControlsGo) {
    const std::int32_t live = korv3::ai::AiVehicleControls::live_count();
    aiv_text() =
        "( " + record("refused_01", 1, 120, 800, 2, "") + record("truck_01", 0, 10, 20, 2, "") + " )\n";
    korv3::ai::aiv_file().unload();
    testing::internal::CaptureStderr();
    EXPECT_EQ(korv3::create_mission_vehicles(true), 1) << "creation goes on after a failure";
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("kv3: report 0x200 player:1059 failed to create basic vehicle: type \"refused\", name "
                       "\"refused_01\"\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(korv3::ai::AiVehicleControls::live_count(), live)
        << "the refused vehicle's AI controls are gone";
    ASSERT_EQ(made_vehicles().size(), 1u);
    EXPECT_EQ(made_vehicles()[0].name, "truck_01");
}

TEST_F(PlayerCreate, WithoutPlayerQrdTheGravityIs60AndNoVehiclesWhenCreateIsOff) {
    player_text().clear();
    EXPECT_EQ(korv3::create_mission_vehicles(false), 0);
    EXPECT_EQ(korv3::player_gravity(), 60.0f);
    EXPECT_NE(korv3::player_node(), nullptr) << "the node is made all the same";
    EXPECT_EQ(registered(key + "_01"), nullptr);
}

TEST_F(PlayerCreate, AMechWithoutItsNetIsReportedAndIgnored) {
    write_aiv(key + "_02");
    aiv_text().replace(aiv_text().find(key + "_02 ( 1"), (key + "_02 ( 1").size(), key + "_02 ( 7");
    testing::internal::CaptureStderr();
    EXPECT_EQ(korv3::create_mission_vehicles(true), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    keep_registered();
    EXPECT_NE(err.find("kv3: report 0x200 player:1113 no mech net 7 found for " + key + " (0)\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("kv3: report 0x200 player:1141 ignoring " + key + " (0)\n"), std::string::npos) << err;
}

// A record's skin number from 1 to 7 below the definition's count of skins
// dresses the AI mech; 0, 8 and a number past the count leave its own.
TEST_F(PlayerCreate, AnAiMechTakesItsRecordsSkinWithinTheDefinitionsSkins) {
    struct Case {
        int skin;
        bool dressed;
    };
    std::string own;
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{8, false}}) {
        SCOPED_TRACE(c.skin);
        const std::string p12 = "p12 ( " + key + " 0 0 )";
        aiv_text() = "( " +
                     record(key + "_01", 1, 760, 300, 2, p12 + " skin ( " + std::to_string(c.skin) + " )") +
                     " )\n";
        korv3::ai::aiv_file().unload();
        EXPECT_EQ(korv3::create_mission_vehicles(true), 1);
        korv3::VehicleRecord* ai = registered(key + "_01");
        ASSERT_NE(ai, nullptr);
        ASSERT_NE(ai->skin, nullptr) << "the build dresses every mech in its own skin";
        if (c.skin == 0) own = ai->skin->name;
        EXPECT_EQ(ai->skin->name != own, c.dressed) << ai->skin->name;
        keep_registered();
        korv3::clear_named_entities();
    }
}

// Without the fixes the old game wrote a long name over the record's copy and
// back into the record: its net number changed and the mech found no net.
// The names come out as the old game's, and the record keeps its net.
TEST_F(PlayerCreate, ALongNameWithoutTheFixesKeepsTheRecordsNet) {
    const std::string tail = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    const std::string name = key + "_" + tail.substr(0, 40 - key.size() - 1);
    ASSERT_EQ(name.size(), 40u);
    write_aiv(name);
    korv3::switches().fixes = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(korv3::create_mission_vehicles(true), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    korv3::switches().fixes = 1;
    keep_registered();
    EXPECT_EQ(err.find("no mech net"), std::string::npos) << err;
    // The old buffers' name: from the 21st character on.
    EXPECT_NE(registered(name.substr(20)), nullptr);
}

TEST_F(PlayerCreate, TheLaunchBuildsThePlayersMechAndASecondReusesTheControls) {
    ASSERT_TRUE(korv3::launch_player_mech());
    korv3::VehicleRecord* first = korv3::mech_player_refs().vehicle;
    ASSERT_NE(first, nullptr);
    made_.push_back(first);
    korv3::PlayerControls* controls = korv3::player_controls_get();
    EXPECT_EQ(first->block.side, korv3::team_masks(1).own);
    float p[3];
    at(first, p);
    EXPECT_NEAR(p[0], 290.0f, 0.01f);
    EXPECT_EQ(registered("player"), first);

    ASSERT_TRUE(korv3::launch_player_mech());
    korv3::VehicleRecord* second = korv3::mech_player_refs().vehicle;
    made_.push_back(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(korv3::player_controls_get(), controls);
}

// The chassis's camera modes as the wired data hooks make them.
class CameraData : public mechtest::RecordingData {
public:
    void* cameras_new(korv3::MechData* data) override {
        return new korv3::CameraModes(korv3::mech_camera_modes(data->chassis, 1.0471976f));
    }
    void cameras_free(void* cameras) override { delete static_cast<korv3::CameraModes*>(cameras); }
};

// The launch points the camera at the player's mech in the tether mode; the
// player's action steps it once a frame, last, and it settles behind the mech.
TEST_F(PlayerCreate, TheTetherCameraFollowsTheLaunchedMechEachStep) {
    CameraData cameras;
    korv3::set_mech_data_hooks(&cameras);
    korv3::fill_player_calls(true);
    korv3::bind_camera_control(nullptr);
    ASSERT_TRUE(korv3::launch_player_mech());
    korv3::VehicleRecord* v = korv3::mech_player_refs().vehicle;
    made_.push_back(v);
    ASSERT_NE(korv3::camera_control(), nullptr);
    EXPECT_EQ(korv3::camera_control()->followed, v);
    EXPECT_EQ(korv3::camera_mode_id(), korv3::kCameraTether);
    korv3::mech_player_refs().frame_step = 1.0f / 30.0f;
    for (int i = 0; i < 60; ++i) korv3::player_frame_action(korv3::player_node());
    float p[3];
    at(v, p);
    const float* c = korv3::camera_control()->position;
    const float d = std::sqrt((c[0] - p[0]) * (c[0] - p[0]) + (c[1] - p[1]) * (c[1] - p[1]) +
                              (c[2] - p[2]) * (c[2] - p[2]));
    EXPECT_GE(d, 0.9f * 12.0f);
    EXPECT_GT(c[1], p[1]);
    EXPECT_EQ(korv3::player_frames(), 60);
    korv3::VehicleRecord::free(v);
    made_.clear();
    korv3::fill_player_calls(false);
    EXPECT_EQ(korv3::camera_control(), nullptr);
    korv3::set_mech_data_hooks(&data_hooks);
}

// The launch turns on the motion report of the camera that follows the
// player (the options name no camera of their own here), so that from the
// next frame on the camera tells the sound listener where it is.
TEST_F(PlayerCreate, TheLaunchTurnsOnTheFollowingCamerasMotionReport) {
    CameraData cameras;
    korv3::set_mech_data_hooks(&cameras);
    korv3::fill_player_calls(true);
    qcls::Node* camera = qcls::camera_create();
    ASSERT_NE(camera, nullptr);
    korv3::bind_camera_control(camera);
    EXPECT_EQ(qcls::camera_data(camera)->flags & qcls::kCameraReportMotion, 0u);
    ASSERT_TRUE(korv3::launch_player_mech());
    korv3::VehicleRecord* v = korv3::mech_player_refs().vehicle;
    EXPECT_NE(qcls::camera_data(camera)->flags & qcls::kCameraReportMotion, 0u);
    korv3::VehicleRecord::free(v);
    korv3::fill_player_calls(false);
    (void)qcls::node_delete(camera);
    korv3::set_mech_data_hooks(&data_hooks);
}

// Between a frame's steps and its drawing the player's torso is drawn turned
// by the elapsed share of the next step under its twist input (the facade's
// aim preview, counted when the drawn torso moved); the restore after the
// drawing puts the true transform back. Without interpolation in force, a
// fraction, an input or a followed player's mech nothing is drawn otherwise.
TEST_F(PlayerCreate, TheAimPreviewTurnsThePlayersTorsoForTheDrawingOnly) {
    CameraData cameras;
    korv3::set_mech_data_hooks(&cameras);
    korv3::fill_player_calls(true);
    korv3::bind_camera_control(nullptr);
    ASSERT_TRUE(korv3::launch_player_mech());
    korv3::VehicleRecord* v = korv3::mech_player_refs().vehicle;
    made_.push_back(v);
    ASSERT_NE(v->torso, nullptr);
    ASSERT_NE(v->torso->node, nullptr);
    ASSERT_EQ(korv3::camera_own_vehicle(), v);
    korv3::Torso& torso = *v->torso;
    torso.twist_mode = 1;
    torso.turn_to_torso = 0;
    torso.position_control = 0;
    torso.free_look = 0;
    torso.yaw_limit = 1.5f;
    torso.yaw = 0.0f;
    torso.pitch_input = 0.0f;
    torso.push_transform();
    const auto local = [&] {
        std::vector<float> m;
        for (const auto& row : qcls::object3d_data(torso.node)->local.m) m.insert(m.end(), row, row + 3);
        return m;
    };
    const std::vector<float> truth = local();
    struct Case {
        const char* name;
        float fraction;
        bool interpolating;
        float input;
        bool followed;
        bool moved;
    };
    for (const Case& c : {Case{"half a step", 0.5f, true, 1.0f, true, true},
                          Case{"no interpolation", 0.5f, false, 1.0f, true, false},
                          Case{"no elapsed share", 0.0f, true, 1.0f, true, false},
                          Case{"no input", 0.5f, true, 0.0f, true, false},
                          Case{"not followed", 0.5f, true, 1.0f, false, false}}) {
        SCOPED_TRACE(c.name);
        torso.yaw_input = c.input;
        if (!c.followed) korv3::camera_follow(nullptr);
        korv3::frame_state().fraction_override = c.fraction;
        const std::uint64_t previews = korv3::frame_state().aim_previews;
        if (c.interpolating) korv3::interpolate(c.fraction);
        engine_.player_aim_step();
        EXPECT_EQ(korv3::frame_state().aim_previews - previews, c.moved ? 1u : 0u);
        EXPECT_EQ(local() != truth, c.moved);
        EXPECT_EQ(torso.yaw, 0.0f) << "the torso itself does not turn";
        if (c.interpolating) korv3::restore_nodes();
        EXPECT_EQ(local(), truth);
        korv3::camera_follow_vehicle(v);
    }
    korv3::frame_state().fraction_override = -1.0f;
    korv3::VehicleRecord::free(v);
    made_.clear();
    korv3::fill_player_calls(false);
    korv3::set_mech_data_hooks(&data_hooks);
}

// In the cockpit view, which follows the torso, the drawn camera turns with
// the previewed torso by the same twist; the restore puts its angles back.
// In the tether view the camera is left alone.
TEST_F(PlayerCreate, TheCockpitViewTurnsWithThePreviewedTorso) {
    CameraData cameras;
    korv3::set_mech_data_hooks(&cameras);
    korv3::fill_player_calls(true);
    qcls::Node* camera = qcls::camera_create();
    ASSERT_NE(camera, nullptr);
    korv3::bind_camera_control(camera);
    ASSERT_TRUE(korv3::launch_player_mech());
    korv3::VehicleRecord* v = korv3::mech_player_refs().vehicle;
    made_.push_back(v);
    ASSERT_NE(v->torso, nullptr);
    korv3::Torso& torso = *v->torso;
    for (const std::int32_t id : {korv3::kCameraAttach, korv3::kCameraTether}) {
        SCOPED_TRACE(id);
        korv3::camera_set_mode(id);
        ASSERT_EQ(korv3::camera_mode_id(), id);
        torso.twist_mode = 1;
        torso.turn_to_torso = 0;
        torso.position_control = 0;
        torso.free_look = 0;
        torso.yaw_limit = 1.5f;
        torso.yaw = 0.0f;
        torso.pitch_input = 0.0f;
        torso.yaw_input = 1.0f;
        const qcls::CameraData* view = qcls::camera_data(camera);
        const float heading = view->rotation[1];
        korv3::frame_state().fraction_override = 0.5f;
        korv3::interpolate(0.5f);
        engine_.player_aim_step();
        const float turned = id == korv3::kCameraAttach ? 0.5f / 30.0f : 0.0f;
        EXPECT_NEAR(view->rotation[1] - heading, turned, 1e-6f);
        korv3::restore_nodes();
        EXPECT_EQ(view->rotation[1], heading);
    }
    korv3::frame_state().fraction_override = -1.0f;
    korv3::VehicleRecord::free(v);
    made_.clear();
    korv3::release_camera_control();
    korv3::fill_player_calls(false);
    (void)qcls::node_delete(camera);
    korv3::set_mech_data_hooks(&data_hooks);
}

// The player's mech launched and followed by the camera control, over the
// camera data hooks; freed again at the end.
class ViewedPlayer : public PlayerCreate {
protected:
    void SetUp() override {
        PlayerCreate::SetUp();
        korv3::set_mech_data_hooks(&cameras_);
        korv3::fill_player_calls(true);
        korv3::bind_camera_control(nullptr);
        ASSERT_TRUE(korv3::launch_player_mech());
        v_ = korv3::mech_player_refs().vehicle;
        ASSERT_NE(v_, nullptr);
        ASSERT_NE(v_->torso, nullptr);
    }
    void TearDown() override {
        korv3::VehicleRecord::free(v_);
        korv3::fill_player_calls(false);
        korv3::set_mech_data_hooks(&data_hooks);
        PlayerCreate::TearDown();
    }
    CameraData cameras_;
    korv3::VehicleRecord* v_ = nullptr;
};

// Slot 430 notes the viewed player's torso once a step: a step one past the
// last moves the angles on, the same step keeps them, any other step or a
// new vehicle takes the torso's angles for both; without the player's
// vehicle in view the notes let it go and the answer is 0.
TEST_F(ViewedPlayer, TheTorsoNotesKeepTheLastTwoStepsOfTheViewedPlayer) {
    korv3::VehicleRecord* v = v_;
    const std::uint64_t kept_steps = korv3::frame_state().steps_run;
    struct Case {
        const char* name;
        std::uint64_t step;
        float yaw;
        bool followed;
        std::int32_t answer;
        float previous;
        float current;
    };
    for (const Case& c :
         {Case{"first", 5, 0.1f, true, 5, 0.1f, 0.1f}, Case{"next step", 6, 0.3f, true, 6, 0.1f, 0.3f},
          Case{"same step again", 6, 0.5f, true, 6, 0.1f, 0.3f},
          Case{"next step again", 7, 0.5f, true, 7, 0.3f, 0.5f},
          Case{"steps missed", 10, 0.6f, true, 10, 0.6f, 0.6f},
          Case{"steps restarted", 0, 0.7f, true, 0, 0.7f, 0.7f},
          Case{"not in view", 1, 0.8f, false, 0, 0.7f, 0.7f},
          Case{"in view again", 2, 0.9f, true, 2, 0.9f, 0.9f}}) {
        SCOPED_TRACE(c.name);
        korv3::frame_state().steps_run = c.step;
        v->torso->yaw = c.yaw;
        v->torso->pitch = -c.yaw;
        if (!c.followed) korv3::camera_follow(nullptr);
        EXPECT_EQ(engine_.camera_interpolation(), c.answer);
        const korv3::TorsoNotes& notes = engine_.torso_notes();
        EXPECT_EQ(notes.vehicle, c.followed ? v : nullptr);
        if (c.followed) {
            EXPECT_EQ(notes.previous[0], c.previous);
            EXPECT_EQ(notes.current[0], c.current);
            EXPECT_EQ(notes.previous[1], -c.previous);
            EXPECT_EQ(notes.current[1], -c.current);
        }
        korv3::camera_follow_vehicle(v);
    }
    korv3::frame_state().steps_run = kept_steps;
}

// A torso its inputs do not twist (here: aimed) is drawn between the twist
// its notes kept for the last two steps, by the frame's share, and put back
// by the restore; with the two notes alike, or no notes of it, it is left.
TEST_F(ViewedPlayer, AnAimedTorsoIsDrawnBetweenItsLastTwoSteps) {
    korv3::VehicleRecord* v = v_;
    ASSERT_NE(v->torso->node, nullptr);
    korv3::Torso& torso = *v->torso;
    torso.twist_mode = 0;
    torso.yaw_input = 1.0f;
    torso.pitch = 0.0f;
    const auto local = [&] {
        std::vector<float> m;
        for (const auto& row : qcls::object3d_data(torso.node)->local.m) m.insert(m.end(), row, row + 3);
        return m;
    };
    // The drawing the torso would get at a twist of its own.
    const auto drawn_at = [&](float yaw) {
        torso.twist_mode = 0;
        korv3::interpolate(0.5f);
        korv3::TorsoNotes at;
        at.vehicle = v;
        at.previous[0] = yaw;
        at.current[0] = yaw + 1.0f;
        korv3::camera_cockpit_frame(v, 0.0f, korv3::kStepSeconds, &at);
        const std::vector<float> m = local();
        korv3::restore_nodes();
        return m;
    };
    struct Case {
        const char* name;
        float previous;
        float current;
        bool notes;
        bool moved;
    };
    for (const Case& c : {Case{"turning", 0.0f, 0.2f, true, true}, Case{"still", 0.2f, 0.2f, true, false},
                          Case{"no notes", 0.0f, 0.2f, false, false}}) {
        SCOPED_TRACE(c.name);
        torso.yaw = c.current;
        torso.push_transform();
        const std::vector<float> truth = local();
        const std::vector<float> between = drawn_at(c.previous + (c.current - c.previous) * 0.5f);
        korv3::frame_state().steps_run = 40;
        torso.yaw = c.previous;
        if (c.notes) (void)engine_.camera_interpolation();
        korv3::frame_state().steps_run = 41;
        torso.yaw = c.current;
        if (c.notes) (void)engine_.camera_interpolation();
        if (!c.notes) {
            korv3::camera_follow(nullptr);
            (void)engine_.camera_interpolation();
        }
        korv3::camera_follow_vehicle(v);
        // Following the mech again set the torso's mode afresh.
        torso.twist_mode = 0;
        korv3::frame_state().fraction_override = 0.5f;
        const std::uint64_t previews = korv3::frame_state().aim_previews;
        korv3::interpolate(0.5f);
        engine_.player_aim_step();
        EXPECT_EQ(korv3::frame_state().aim_previews - previews, c.moved ? 1u : 0u);
        if (c.moved) {
            EXPECT_EQ(local(), between);
        } else {
            EXPECT_EQ(local(), truth);
        }
        korv3::restore_nodes();
        EXPECT_EQ(local(), truth);
        EXPECT_EQ(torso.yaw, c.current) << "the torso itself does not turn";
    }
    korv3::frame_state().fraction_override = -1.0f;
}

// Slot 431 hands its values to the pointer step of the HUD of the vehicle
// slot 429 aimed in the frame, once: not without slot 429, not twice, and
// not when the camera no longer views that vehicle.
TEST_F(ViewedPlayer, TheAimHudStepGoesOnlyToTheVehicleTheAimStepAimed) {
    korv3::VehicleRecord* v = v_;
    // Stand-ins for the HUD module: a HUD is only a name here.
    alignas(16) static unsigned char hud_place[16];
    auto* const hud = reinterpret_cast<korv3::Hud*>(hud_place);
    std::vector<korv3::VehicleRecord*> made_for;
    std::vector<std::string> steps;
    engine_.hud_entries.hud_of = [&](korv3::VehicleRecord* of) {
        made_for.push_back(of);
        return hud;
    };
    engine_.hud_entries.pointer_step = [&](korv3::Hud* h, std::int32_t a, std::int32_t b, std::int32_t c) {
        EXPECT_EQ(h, hud);
        steps.push_back(std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    };
    struct Case {
        const char* name;
        bool aim_step;
        bool followed;
        std::size_t steps;
    };
    for (const Case& c : {Case{"aimed", true, true, 1}, Case{"not aimed", false, true, 0},
                          Case{"no longer viewed", true, false, 0}}) {
        SCOPED_TRACE(c.name);
        steps.clear();
        made_for.clear();
        if (c.aim_step) engine_.player_aim_step();
        if (!c.followed) korv3::camera_follow(nullptr);
        engine_.player_aim_hud(1, 2, 3);
        engine_.player_aim_hud(4, 5, 6);
        ASSERT_EQ(steps.size(), c.steps);
        if (c.steps == 1) {
            EXPECT_EQ(steps[0], "1 2 3");
            EXPECT_EQ(made_for, std::vector<korv3::VehicleRecord*>{v});
        }
        korv3::camera_follow_vehicle(v);
    }
    engine_.hud_entries = korv3::GameEngine::HudEntries{};
}

// The camera following a mech binds the mech's HUD to it (made on first use,
// with a camera control or without one): a HUD is made without a vehicle and
// shows nothing until its layout is read with one, which nothing did.
TEST_F(PlayerCreate, FollowingAMechBindsItsHudToIt) {
    CameraData cameras;
    korv3::set_mech_data_hooks(&cameras);
    korv3::fill_player_calls(true);
    korv3::bind_camera_control(nullptr);
    ASSERT_TRUE(korv3::launch_player_mech());
    korv3::VehicleRecord* v = korv3::mech_player_refs().vehicle;
    made_.push_back(v);
    for (const bool with_camera : {true, false}) {
        SCOPED_TRACE(with_camera ? "with a camera control" : "without one");
        if (!with_camera) korv3::release_camera_control();
        korv3::forget_vehicle_huds();
        korv3::camera_follow_vehicle(v);
        korv3::Hud* hud = korv3::vehicle_hud(v);
        ASSERT_NE(hud, nullptr);
        EXPECT_EQ(hud->vehicle, v);
        korv3::camera_follow_vehicle(nullptr);  // nothing to bind
        EXPECT_EQ(korv3::vehicle_hud(v), hud);
        EXPECT_EQ(hud->vehicle, v);
    }
    korv3::forget_vehicle_huds();
    korv3::VehicleRecord::free(v);
    made_.clear();
    korv3::fill_player_calls(false);
    korv3::set_mech_data_hooks(&data_hooks);
}

TEST_F(PlayerCreate, NoPlayerRecordLaunchesNothing) {
    aiv_text() = "( " + record("stealth", 0, 200, 600, 0, "") + " )\n";
    EXPECT_FALSE(korv3::launch_player_mech());
    EXPECT_EQ(korv3::mech_player_refs().vehicle, nullptr);
}

// A current pilot in an Instant Action game, the running one for the hooks.
struct InstantAction {
    InstantAction() : pilot("Wave"), saved(korv3::current_pilot()) {
        pilot.select_game(korv3::kModeInstantAction);
        korv3::current_pilot() = &pilot;
        korv3::set_engine_mode(korv3::kModeInstantAction);
        game = pilot.action_game();
    }
    ~InstantAction() {
        korv3::current_pilot() = saved;
        korv3::set_engine_mode(0);
    }
    std::uint32_t handle() const { return korv3::player_hooks()->action_game(); }
    korv3::PilotFile pilot;
    korv3::PilotFile* saved;
    korv3::ActionGame* game = nullptr;
};

// A wave of Instant Action: an enemy unit starts at a free record of the
// other side; a unit with no such record is reported and the wave says that
// it placed nothing.
TEST_F(PlayerCreate, AnInstantActionWavePlacesItsEnemyAtARecordOfTheOtherSide) {
    const std::string p12 = "p12 ( " + key + " 0 0 )";
    aiv_text() = "( " + record("player", 0, 290, 740, 1, p12) + record("stealth", 0, 200, 600, 0, "") +
                 record("friend_01", 1, 700, 300, 1, p12) + record(key + "_01", 1, 760, 300, 2, p12) + " )\n";
    InstantAction ia;
    ASSERT_NE(ia.game->add_unit(0, 0, nullptr, 0), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(korv3::place_instant_action_wave(ia.handle(), true), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    keep_registered();
    EXPECT_NE(registered(key + "_01"), nullptr) << err;
    EXPECT_EQ(err.find("placed no unit"), std::string::npos) << err;
}

// A campaign's launch makes its lance through the player hooks (the
// campaign's units, their count and fields): the lancemate of a lance slot
// stands at the slot's vehicle record with its team's masks; the slots past
// the lance in use make nothing.
TEST_F(PlayerCreate, TheCampaignLaunchMakesTheLanceAtItsSlotsRecords) {
    const std::string p12 = "p12 ( " + key + " 0 0 )";
    aiv_text() = "( " + record("player", 0, 290, 740, 1, p12) + record("stealth", 0, 200, 600, 0, "") +
                 record("mate_01", 1, 500, 500, 1, p12) + record("mate_02", 1, 600, 600, 1, p12) + " )\n";
    korv3::ai::AivRecord mate;
    ASSERT_NE(korv3::ai::aiv_record_at(&mate, 2, nullptr), nullptr);
    korv3::PilotFile pilot("Lance");
    korv3::PilotFile* saved = korv3::current_pilot();
    pilot.select_game(korv3::kModeCampaign);
    korv3::current_pilot() = &pilot;
    korv3::set_engine_mode(korv3::kModeCampaign);
    korv3::CampaignGame* game = pilot.campaign_game();
    ASSERT_NE(game, nullptr);
    game->player.mech = mate.chassis;
    game->lance.clear();
    for (const std::int32_t entry : {2, 3}) {
        game->lance.push_back(std::make_unique<korv3::MechSlot>(mate.chassis));
        game->lance.back()->record_entry = entry;
    }
    game->lance_size = 1;  // only the first in use

    testing::internal::CaptureStderr();
    const bool launched = korv3::launch_player_mech();
    const std::string err = testing::internal::GetCapturedStderr();
    keep_registered();
    korv3::current_pilot() = saved;
    korv3::set_engine_mode(0);
    ASSERT_TRUE(launched) << err;
    korv3::VehicleRecord* v = registered("mate_01");
    ASSERT_NE(v, nullptr) << err;
    EXPECT_EQ(v->block.side, korv3::team_masks(1).own);
    float p[3];
    at(v, p);
    EXPECT_NEAR(p[0], 500.0f, 0.01f);
    EXPECT_NEAR(p[2], 500.0f, 0.01f);
    EXPECT_EQ(registered("mate_02"), nullptr);
    EXPECT_EQ(err.find(" player:"), std::string::npos) << err;
}

// The campaign's player mech is its unit 0, the game's player slot, not the
// lance's first lancemate: a lancemate's mech that builds nothing (index 19
// is never a mech) does not keep the player from launching.
TEST_F(PlayerCreate, TheCampaignLaunchBuildsThePlayersSlotNotTheFirstLancemate) {
    korv3::ai::AivRecord player;
    ASSERT_NE(korv3::ai::aiv_record_at(&player, 0, nullptr), nullptr);
    korv3::PilotFile pilot("Slot");
    korv3::PilotFile* saved = korv3::current_pilot();
    pilot.select_game(korv3::kModeCampaign);
    korv3::current_pilot() = &pilot;
    korv3::set_engine_mode(korv3::kModeCampaign);
    korv3::CampaignGame* game = pilot.campaign_game();
    ASSERT_NE(game, nullptr);
    game->player.mech = player.chassis;
    game->lance.clear();
    game->lance.push_back(std::make_unique<korv3::MechSlot>(19));
    game->lance_size = 1;

    testing::internal::CaptureStderr();
    const bool launched = korv3::launch_player_mech();
    const std::string err = testing::internal::GetCapturedStderr();
    keep_registered();
    korv3::current_pilot() = saved;
    korv3::set_engine_mode(0);
    ASSERT_TRUE(launched) << err;
    korv3::VehicleRecord* v = korv3::mech_player_refs().vehicle;
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->data, nullptr);
    EXPECT_EQ(v->data->chassis, game->player.mech);
}

TEST_F(PlayerCreate, AnInstantActionWaveWithoutAFreeRecordSaysItPlacedNoUnit) {
    const std::string p12 = "p12 ( " + key + " 0 0 )";
    aiv_text() = "( " + record("player", 0, 290, 740, 1, p12) + record("stealth", 0, 200, 600, 0, "") +
                 record("friend_01", 1, 760, 300, 1, p12) + " )\n";
    InstantAction ia;
    ASSERT_NE(ia.game->add_unit(0, 0, nullptr, 0), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(korv3::place_instant_action_wave(ia.handle(), true), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    keep_registered();
    EXPECT_NE(err.find("kv3: report 0x200 player:335 InstantAction: Unable to Create [" + key + "]\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("kv3: Instant Action: wave 1 placed no unit (1 wanted)\n"), std::string::npos) << err;
}

// The field bases of an Instant Action game that wants them: on the first
// wave only, every record from the third on named "mobilehq..." becomes a
// field base set up from the vehicle file's "mobilehq" node (AI controls on
// a net with a behaviour); the second record never does.
TEST_F(PlayerVehicles, AnInstantActionFirstWaveMakesTheFieldBasesTheGameWants) {
    struct Case {
        std::uint8_t wanted;
        bool first_wave;
        std::size_t bases;
    };
    const Case cases[] = {{1, true, 2}, {0, true, 0}, {1, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.wanted) + (c.first_wave ? " first" : " later"));
        aiv_text() = "( " + record("player", 0, 290, 740, 1, "") + record("mobilehq_09", 1, 200, 600, 1, "") +
                     record("mobilehq_01", 1, 100, 100, 1, "") + record("mobilehq_02", 0, 300, 100, 1, "") +
                     " )\n";
        korv3::ai::aiv_file().unload();
        korv3::ai::AivRecord first;  // the mission's load reads the file
        ASSERT_NE(korv3::ai::aiv_record_at(&first, 0, nullptr), nullptr);
        InstantAction ia;
        ia.game->flag_byte = c.wanted;
        const std::size_t before = made_vehicles().size();
        testing::internal::CaptureStderr();
        (void)korv3::place_instant_action_wave(ia.handle(), c.first_wave);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(made_vehicles().size(), before + c.bases) << err;
        EXPECT_EQ(err.find("player:1059"), std::string::npos) << err;
        for (std::size_t i = 0; i < c.bases; ++i) {
            const MadeVehicle& m = made_vehicles()[before + i];
            EXPECT_EQ(m.name, i == 0 ? "mobilehq_01" : "mobilehq_02");
            EXPECT_EQ(m.type, "mobilehq");
            EXPECT_TRUE(m.field_base);
            EXPECT_TRUE(m.loaded) << "set up from the type's node";
            EXPECT_EQ(m.ai_controls, i == 0) << "net 1 has a behaviour, net 0 none";
            EXPECT_EQ(m.steps.size(), i == 0 ? 3u : 2u);
        }
    }
}

// A wave's unit that still has its vehicle keeps it: without controls the
// vehicle gets them and starts again at a free record of its side, with that
// record's team; after the wave the unit forgets it. The player's skin is
// kept within 0-7.
TEST_F(PlayerCreate, AWavesUnitKeepsItsVehicleAndGetsItControlsAgain) {
    const std::string p12 = "p12 ( " + key + " 0 0 )";
    aiv_text() = "( " + record("player", 0, 290, 740, 1, p12) + record("stealth", 0, 200, 600, 0, "") +
                 record("first_01", 1, 100, 100, 1, p12) + record(key + "_01", 1, 760, 300, 3, p12) + " )\n";
    korv3::ai::AivRecord first;
    ASSERT_NE(korv3::ai::aiv_record_at(&first, 2, nullptr), nullptr);
    const std::uint32_t kept = korv3::create_ai_mech_handle(key.c_str(), "first_01", first.chassis, first);
    ASSERT_NE(kept, 0u);
    keep_registered();
    korv3::VehicleRecord* v = registered("first_01");
    ASSERT_NE(v, nullptr);
    v->controls = nullptr;  // its controls are gone

    InstantAction ia;
    ia.game->player.second = 9;
    korv3::MechSlot* unit = ia.game->add_unit(first.chassis, 0, nullptr, static_cast<std::int32_t>(kept));
    ASSERT_NE(unit, nullptr);
    testing::internal::CaptureStderr();
    const std::int32_t placed = korv3::place_instant_action_wave(ia.handle(), true);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(placed, 1) << err;
    ASSERT_NE(v->controls, nullptr) << err;
    float p[3];
    at(v, p);
    EXPECT_NEAR(p[0], 760.0f, 0.01f) << "the free record of the other side";
    EXPECT_EQ(v->block.side, korv3::team_masks(3).own);
    EXPECT_EQ(registered(key + "_01"), nullptr) << "no second mech for the unit";
    EXPECT_EQ(unit->first, 0) << "the unit forgets its vehicle";
    EXPECT_EQ(ia.game->player.second, 7);
    auto* fresh = dynamic_cast<korv3::AiControls*>(v->controls);
    v->controls = nullptr;
    delete fresh;
}

// A later wave leaves the lancemates be and says nothing of them; its enemy
// is placed.
TEST_F(PlayerCreate, ALaterWaveSaysNothingOfTheLancematesItLeavesBe) {
    const std::string p12 = "p12 ( " + key + " 0 0 )";
    aiv_text() = "( " + record("player", 0, 290, 740, 1, p12) + record("stealth", 0, 200, 600, 0, "") +
                 record(key + "_01", 1, 760, 300, 2, p12) + " )\n";
    InstantAction ia;
    ASSERT_NE(ia.game->add_unit(0, 1, nullptr, 0), nullptr);  // a lancemate
    ASSERT_NE(ia.game->add_unit(0, 0, nullptr, 0), nullptr);  // an enemy
    testing::internal::CaptureStderr();
    EXPECT_EQ(korv3::place_instant_action_wave(ia.handle(), false), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    keep_registered();
    EXPECT_NE(registered(key + "_01"), nullptr) << err;
    EXPECT_EQ(err.find("Unable to Create"), std::string::npos) << err;
}

TEST(IaEnemyGroups, RowsAndTheirEnd) {
    ASSERT_NE(korv3::ia_enemy_group(0), nullptr);
    EXPECT_EQ((*korv3::ia_enemy_group(0))[1].mech, 11);
    EXPECT_EQ((*korv3::ia_enemy_group(0))[1].config, 3);
    EXPECT_EQ((*korv3::ia_enemy_group(0))[2].mech, -1);
    EXPECT_EQ((*korv3::ia_enemy_group(19))[5].config, 2);
    EXPECT_EQ(korv3::ia_enemy_group(20), nullptr);
    EXPECT_EQ(korv3::ia_enemy_group(-1), nullptr);
}

// What a record becomes, by its name, mech, net and type.
TEST(EntryKind, ByNameMechNetAndType) {
    using korv3::EntryKind;
    struct Case {
        const char* name;
        std::int32_t mech, type_mech;
        bool net;
        const char* sub_type;
        bool node;
        EntryKind kind;
    };
    const Case cases[] = {
        {"player", 3, 3, true, nullptr, true, EntryKind::kNothing},
        {"stealth", -1, -1, true, nullptr, true, EntryKind::kNothing},
        {nullptr, 3, 3, true, nullptr, true, EntryKind::kNothing},
        {"vexa_01", 3, -1, false, "01", false, EntryKind::kMech},
        {"vexa_01", -1, 4, false, "01", false, EntryKind::kMech},  // the type word is a stock mech key
        {"truck_01", -1, -1, true, "01", false, EntryKind::kNetVehicle},
        {"truck_mech2", -1, -1, false, "mech2", false, EntryKind::kNetVehicle},
        {"truck_01", -1, -1, false, "01", true, EntryKind::kBasicVehicle},
        {"truck_01", -1, -1, false, "01", false, EntryKind::kNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        EXPECT_EQ(korv3::entry_kind(c.name, c.mech, c.type_mech, c.net, c.sub_type, c.node), c.kind);
    }
}

TEST(PlayerReport, TheLineAndTheCut) {
    EXPECT_EQ(korv3::player_report_line(1113, "no mech net 3 found for vexa (4)"),
              "kv3: report 0x200 player:1113 no mech net 3 found for vexa (4)\n");
    testing::internal::CaptureStderr();
    const std::string text =
        korv3::player_report(335, "InstantAction: Unable to Create [%s]", std::string(600, 'x').c_str());
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(text.size(), 511u);
}

// The team rule: team 0 is own 1, no friends, every enemy but bit 0; higher
// teams add the bit of each further 5-bit group.
TEST(TeamMasks, FromTheTeamNumber) {
    struct Case {
        std::uint32_t team, own, friends, enemies;
    };
    const Case cases[] = {
        {0, 1u, 0u, 0xFFFFFFFEu},
        {2, 4u, 4u, 0xFFFFFFFAu},
        {33, 2u, 2u, 0xFFFFFFFCu},
        {37, (1u << 5) | (1u << 1), (1u << 5) | (1u << 1), ~((1u << 5) | (1u << 1) | 1u)},
    };
    for (const Case& c : cases) {
        const korv3::TeamMasks m = korv3::team_masks(c.team);
        EXPECT_EQ(m.own, c.own) << c.team;
        EXPECT_EQ(m.friends, c.friends) << c.team;
        EXPECT_EQ(m.enemies, c.enemies) << c.team;
    }
}

}  // namespace

namespace {

// The mechs' feet and the camera ask the ground of the mission's world while
// the player's calls are filled: a floor at height 3 over a 40 x 40 world
// answers under a point above it, nothing under a point below it, and no
// query is left once the calls are emptied.
TEST_F(PlayerCreate, TheGroundQueryAnswersFromTheMissionWorld) {
    std::vector<float> points = {0, 3, 0, 0, 3, 40, 40, 3, 40, 40, 3, 0};
    std::uint32_t indices[4] = {0, 1, 2, 3};
    qmod::Polygon floor{};
    floor.flags = 4;
    floor.zone = 1;
    floor.vertex_indices = indices;
    qmod::Model model{};
    model.polygons = &floor;
    model.polygon_count = 1;
    model.points = points.data();
    model.vertex_count = 4;

    qcls::Node* world = qcls::world_create();
    qcls::world_set_origin(world, 0.0f, 40.0f);
    qcls::world_set_extents(world, 40.0f, -40.0f);
    qcls::world_set_partition(world, 10.0f, -10.0f);
    qcls::Node* ground = qcls::object3d_create();
    ground->model = &model;
    const float box[6] = {0, 3, 0, 40, 3, 40};
    std::copy(box, box + 6, ground->node_bbox);
    ground->flags |= qcls::kBboxNode;
    qcls::world_file_node(world, ground, -1, -1);
    qmod::world_env().world = world;

    korv3::fill_player_calls(true);
    const korv3::WorldPointQuery query = korv3::world_point_query();
    ASSERT_NE(query, nullptr);
    korv3::SurfaceHits hits;
    EXPECT_EQ(query(12.0f, 20.0f, 17.0f, &hits), 0);
    ASSERT_EQ(hits.count, 1);
    EXPECT_EQ(hits.hits[0].height, 3.0f);
    EXPECT_EQ(query(12.0f, 1.0f, 17.0f, &hits), 0);
    EXPECT_EQ(hits.count, 0) << "the floor lies above the point";
    korv3::fill_player_calls(false);
    EXPECT_EQ(korv3::world_point_query(), nullptr);

    qmod::world_env().world = nullptr;
    ground->model = nullptr;
    qcls::node_delete_tree(world);
}

}  // namespace

// ---- The launch through its hooks.

namespace {

constexpr std::uint32_t kGame = 0x1000;
constexpr std::uint32_t kOptions = 0x2000;

// Every step the launch asks of its hooks, as one line each: the reporting
// defaults by their label (a text argument after it), the field reads and
// writes by record and offset, the cockpit nodes by name. The game kind is
// the test's; the file slot holds a handle; the HUD is a stand-in that no
// default touches.
class RecordingLaunch : public korv3::LaunchHooks {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        std::string line = name;
        for (std::size_t i = 0; i < args.size(); ++i)
            if (args[i].text != nullptr) line += std::string(" ") + args[i].text;
        trace.push_back(line);
        return 0;
    }
    std::uint32_t game_record() override { return korv3::kOldGameRecord; }
    std::uint32_t current_game() override { return kGame; }
    std::uint32_t options_record() override { return kOptions; }
    std::uint32_t read_field(std::uint32_t address, std::uint32_t offset) override {
        trace.push_back("read " + where(address) + "+" + std::to_string(offset));
        return address == kGame && offset == korv3::kGameFileSlot ? 7u : 0u;
    }
    void write_field(std::uint32_t address, std::uint32_t offset, std::uint32_t value) override {
        trace.push_back("write " + where(address) + "+" + std::to_string(offset) + "=" + std::to_string(value));
    }
    void write_byte(std::uint32_t address, std::uint32_t offset, std::uint32_t value) override {
        trace.push_back("byte " + where(address) + "+" + std::to_string(offset) + "=" + std::to_string(value));
    }
    std::int32_t game_kind(std::uint32_t game) override {
        LaunchHooks::game_kind(game);
        return kind;
    }
    void camera_follow(korv3::VehicleRecord* mech) override {
        LaunchHooks::camera_follow(mech);
        if (cockpit && mech != nullptr && mech->data != nullptr && mech->data->hud_cage == nullptr) give_cockpit(mech);
    }
    korv3::Hud* vehicle_hud(korv3::VehicleRecord* mech) override {
        LaunchHooks::vehicle_hud(mech);
        return reinterpret_cast<korv3::Hud*>(&hud_stand_in);
    }
    void set_current_node(std::uint32_t, qcls::Node* node) override {
        trace.push_back(std::string("node ") + (node != nullptr ? node->name : "none"));
    }
    // A cockpit holding the first and the third cycle's nodes.
    void give_cockpit(korv3::VehicleRecord* mech) {
        auto cage = std::make_unique<korv3::HudCage>();
        cage->node = qcls::object3d_create();
        for (const char* name : {"cpit_ania", "cpit_anic"}) {
            qcls::Node* child = qcls::object3d_create();
            (void)qcls::node_set_name(child, name);
            (void)qcls::node_add_child(cage->node, child);
        }
        mech->data->hud_cage = std::move(cage);
    }
    static std::string where(std::uint32_t address) {
        if (address == kGame) return "game";
        if (address == kOptions) return "options";
        if (address == korv3::kOldGameRecord) return "record";
        return std::to_string(address);
    }
    std::vector<std::string> trace;
    std::int32_t kind = 0;
    bool cockpit = true;
    int hud_stand_in = 0;
};

}  // namespace

// The steps of the launch in their order for each game kind: the camera
// before and after the placing, the cockpit's cycle scripts of the nodes it
// has, the starts-shut-down byte (never in a network game), the kind's own
// steps, then the range, the radar outlines, the record's list and the
// message box. A mech without cockpit nodes runs no script.
TEST_F(PlayerCreate, TheLaunchRunsItsStepsInOrderForEachGameKind) {
    const std::vector<std::string> head = {
        "0x00491d20", "0x0040d1b0", "0x0040ce70", "game.vt+0x34", "0x0041ce30", "0x0040ae70", "read options+4",
        "0x004f3430", "0x004782c0", "0x004782f0", "0x0041ce30", "0x0040ae70", "0x004108a0", "0x00430aa0",
        "hud.vt+0x64", "ictl.vt+0x88", "0x0040ce70", "0x0040ce10", "game.vt+0x2c"};
    const std::vector<std::string> cockpit = {"node cpit_ania", "0x00595990 support\\cpit_cycleA.gw",
                                              "node cpit_anic", "0x00595990 support\\cpit_cycleC.gw", "0x005190d0"};
    const std::vector<std::string> pilot_file = {"0x00478ce0", "0x004794f0", "read game+16", "CloseHandle",
                                                 "write game+16=4294967295"};
    const std::vector<std::string> tail = {"0x004d6d20",  "read game+20", "read options+100", "0x00430aa0",
                                           "0x0043d920",  "read record+192", "0x0040f0a0", "0x00537520"};
    struct Case {
        std::int32_t kind;
        bool cockpit;
        const char* shut_down_byte;
        std::vector<std::string> own;
    };
    // The chassis keeps its cockpit once given: the row without one comes first.
    std::vector<Case> cases = {
        {3, false, "byte game+89=0", {"0x0046da80"}},
        {1, true, "byte game+89=1", {"0x0049e5e0", "0x00478f10"}},
        {2, true, "byte game+89=1", {"0x0049dc80", "0x0045c4a0"}},
        {4, true, "byte game+89=1", {"read game+20", "read options+100", "0x00430aa0", "hud.vt+0x60"}},
    };
    cases[0].own.insert(cases[0].own.end(), pilot_file.begin(), pilot_file.end());
    cases[2].own.insert(cases[2].own.end(), pilot_file.begin(), pilot_file.end());
    // The player starts shut down.
    const std::string p12 = "p12 ( " + key + " 0 1 )";
    aiv_text() = "( " + record("player", 0, 290, 740, 1, p12) + " )\n";
    for (const Case& c : cases) {
        RecordingLaunch hooks;
        hooks.kind = c.kind;
        hooks.cockpit = c.cockpit;
        korv3::set_launch_hooks(&hooks);
        ASSERT_TRUE(korv3::launch_player_mech()) << c.kind;
        std::vector<std::string> want = head;
        if (c.cockpit) want.insert(want.end(), cockpit.begin(), cockpit.end());
        want.push_back(c.shut_down_byte);
        want.insert(want.end(), c.own.begin(), c.own.end());
        want.insert(want.end(), tail.begin(), tail.end());
        EXPECT_EQ(hooks.trace, want) << "kind " << c.kind;
        korv3::set_launch_hooks(&launch_);
    }
    // The mechs are the registered "player"s (the default hooks made none the player's).
    std::int32_t count = 0;
    korv3::NamedEntity* entities = korv3::named_entities(&count);
    for (std::int32_t i = 0; i < count; ++i) made_.push_back(entities[i].entity);
    ASSERT_FALSE(made_.empty());
    korv3::MechData* data = made_.front()->data;
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->hud_cage, nullptr);
    qcls::node_delete_tree(data->hud_cage->node);
    data->hud_cage.reset();
}

// The duties of an empty lance slot's record go to the player: reported when
// the player, its controls or their AI parameters are missing; otherwise the
// record's duties (conditions that switch a valve) of the player's own team.
TEST_F(PlayerCreate, DutiesGoToThePlayerOrSayWhatIsMissing) {
    korv3::VehicleRecord player;
    korv3::ai::AivRecord duty;
    duty.team = 1;
    duty.conditions = std::make_unique<korv3::ai::ConditionList>();
    korv3::ai::ParamCondition switches;
    switches.valve = reinterpret_cast<korv3::ai::Valve*>(&duty);
    duty.conditions->push_back(korv3::ai::ParamCondition{});
    duty.conditions->push_back(switches);
    struct Case {
        bool has_player;
        bool has_controls;
        bool has_params;
        const char* name;
        const char* line;
    };
    const Case cases[] = {
        {false, false, false, "lance_02", "player:390 Player does not exist so cannot assume duties of lance_02"},
        {true, false, false, nullptr, "player:394 Player has no controller so cannot assume duties of (null)"},
        {true, true, false, "lance_03",
         "player:398 Player controller has no ai parameters so cannot assume duties of lance_03"},
    };
    for (const Case& c : cases) {
        korv3::mech_player_refs().vehicle = c.has_player ? &player : nullptr;
        player.controls = c.has_controls ? korv3::player_controls_create(3) : nullptr;
        korv3::player_ai_params().reset();
        testing::internal::CaptureStderr();
        korv3::assume_duties(&duty, c.name);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.line), std::string::npos) << c.line;
    }
    player.controls = korv3::player_controls_create(3);
    korv3::player_ai_params() = std::make_unique<korv3::ai::AiParams>();
    korv3::player_ai_params()->team = 1;
    // The duties reach the player's brain through the player's vehicle as the
    // launch records it: its handle in the current game's record.
    constexpr std::uint32_t kGame = 0x00700000u;
    engine_.old_write32(korv3::kOldMissionStartWord, kGame);
    engine_.old_write32(kGame + 0x14u, engine_.handle_for(&player));
    korv3::assume_duties(&duty, "lance_02");
    ASSERT_TRUE(korv3::player_ai_params()->conditions);
    EXPECT_EQ(korv3::player_ai_params()->conditions->size(), 1u);
    duty.team = 2;
    korv3::assume_duties(&duty, "lance_02");
    EXPECT_EQ(korv3::player_ai_params()->conditions->size(), 1u);
    player.controls = nullptr;
    korv3::player_ai_params().reset();
    korv3::mech_player_refs().vehicle = nullptr;
}

// The camera commands over the launched mech: 97 moves to the next mode of
// the mech's list (wrapping to the first), 139, 140 and 142 set the modes 0,
// 3 and 1; the player module's unwiring takes the entries back.
// Without a facade, the view hooks' mode lookup for the camera's own vehicle.
class OwnModeHooks final : public korv3::ViewHooks {
public:
    korv3::CameraMode* camera_mode(void* vehicle, std::int32_t id) override {
        const korv3::CameraModeLookup own = korv3::camera_mode_lookup();
        return own != nullptr ? own(vehicle, id) : nullptr;
    }
};

TEST_F(PlayerCreate, TheCameraCommandsCycleAndSetTheFollowedMechsModes) {
    OwnModeHooks view;
    korv3::set_view_hooks(&view);
    CameraData cameras;
    korv3::set_mech_data_hooks(&cameras);
    const korv3::EngineLink link{};
    korv3::wire_player_module(&link);
    korv3::set_launch_hooks(&launch_);
    korv3::bind_camera_control(nullptr);
    ASSERT_TRUE(korv3::launch_player_mech());
    korv3::VehicleRecord* v = korv3::mech_player_refs().vehicle;
    ASSERT_EQ(korv3::camera_mode_id(), korv3::kCameraTether);
    korv3::GameCommandCallbacks& commands = korv3::game_command_callbacks();
    ASSERT_NE(commands.camera_cycle, nullptr);
    ASSERT_NE(commands.camera_mode, nullptr);
    ASSERT_NE(commands.follow_next_mech, nullptr);
    // The list's order: tether, attach, second chase, from above, area, far chase.
    for (const std::int32_t id : {1, 2, 3, 5, 4, 0}) {
        EXPECT_EQ(commands.camera_cycle(97, 0, 0, 0), id);
        EXPECT_EQ(korv3::camera_mode_id(), id);
    }
    const struct {
        std::int32_t command;
        std::int32_t id;
    } modes[] = {{140, 3}, {142, 1}, {139, 0}};
    for (const auto& m : modes) {
        (void)commands.camera_mode(m.command, 0, 0, 0);
        EXPECT_EQ(korv3::camera_mode_id(), m.id) << m.command;
    }
    korv3::VehicleRecord::free(v);
    korv3::wire_player_module(nullptr);
    EXPECT_EQ(commands.camera_cycle, nullptr);
    EXPECT_EQ(commands.camera_mode, nullptr);
    EXPECT_EQ(korv3::camera_control(), nullptr);
    korv3::set_mech_data_hooks(&data_hooks);
    korv3::set_view_hooks(nullptr);
}

namespace {

// The wired player hooks with every operation the mission's creation uses
// written down in order (a field read or write with its offset); the game
// kind is the case's.
class TracingPlayerHooks : public korv3::PlayerHooks {
public:
    explicit TracingPlayerHooks(std::int32_t kind) : kind_(kind) {}
    std::vector<std::string> trace;
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        trace.push_back(std::string("report ") + name);
        return inner_.unported(name, args);
    }
#define KV3_TRACE(R, NAME, PARAMS, ARGS) \
    R NAME PARAMS override {             \
        trace.push_back(#NAME);          \
        return inner_.NAME ARGS;         \
    }
    KV3_TRACE(void, reset_mission_lists, (), ())
    KV3_TRACE(void, start_waynets, (), ())
    KV3_TRACE(std::uint32_t, create_player_node, (), ())
    KV3_TRACE(void, set_node_priority, (std::uint32_t n, std::int32_t p), (n, p))
    KV3_TRACE(void, set_node_action, (std::uint32_t n, std::uint32_t r), (n, r))
    KV3_TRACE(std::uint32_t, reader_load, (const char* n), (n))
    KV3_TRACE(std::uint32_t, reader_find, (std::uint32_t n, const char* k), (n, k))
    KV3_TRACE(void, reader_free, (std::uint32_t n), (n))
    KV3_TRACE(float, reader_list_float, (std::uint32_t l, std::int32_t i), (l, i))
    KV3_TRACE(std::uint32_t, campaign_game, (), ())
    KV3_TRACE(std::int32_t, training_game, (), ())
    KV3_TRACE(void, campaign_set_lance_size, (std::uint32_t c, std::int32_t n), (c, n))
    KV3_TRACE(korv3::ai::AivRecord*, aiv_find, (korv3::ai::AivRecord * r, const char* n), (r, n))
    KV3_TRACE(korv3::ai::AivRecord*, aiv_at, (korv3::ai::AivRecord * r, std::int32_t i, const char** n),
              (r, i, n))
    KV3_TRACE(std::int32_t, aiv_count, (), ())
    KV3_TRACE(std::uint32_t, entity_definition, (std::uint32_t e), (e))
    KV3_TRACE(std::int32_t, skin_count, (std::uint32_t d), (d))
    KV3_TRACE(std::uint32_t, skin_at, (std::uint32_t d, std::int32_t i), (d, i))
    KV3_TRACE(std::int32_t, stock_mech_index, (const char* k), (k))
    KV3_TRACE(std::uint32_t, find_net, (std::int32_t n), (n))
    KV3_TRACE(std::uint32_t, as_ai_net, (std::uint32_t n), (n))
    KV3_TRACE(std::uint32_t, compiled_net, (std::uint32_t n), (n))
    KV3_TRACE(std::uint32_t, old_new, (std::uint32_t s), (s))
    KV3_TRACE(std::uint32_t, old_new_block, (std::uint32_t s), (s))
    KV3_TRACE(std::uint32_t, new_ai_controls, (std::uint32_t a, std::uint32_t n, std::uint32_t r), (a, n, r))
    KV3_TRACE(std::uint32_t, new_ai_vehicle_controls, (std::uint32_t a, std::uint32_t n, std::uint32_t r),
              (a, n, r))
    KV3_TRACE(std::uint32_t, controls_handle, (std::uint32_t v), (v))
    KV3_TRACE(void, delete_controls, (std::uint32_t c), (c))
    KV3_TRACE(std::uint32_t, controls_brain, (std::uint32_t c), (c))
    KV3_TRACE(std::uint32_t, create_mech, (std::int32_t m, std::uint32_t c, std::int32_t l, const char* n),
              (m, c, l, n))
    KV3_TRACE(void, mech_apply_skin, (std::uint32_t m, std::uint32_t s), (m, s))
    KV3_TRACE(std::int32_t, place_mech, (std::uint32_t m, std::uint32_t r, std::uint32_t h), (m, r, h))
    KV3_TRACE(void, update_mech, (std::uint32_t m, float s), (m, s))
    KV3_TRACE(void, set_shut_down, (std::uint32_t e, std::int32_t f), (e, f))
    KV3_TRACE(std::uint32_t, create_field_base, (std::uint32_t c, const char* t, const char* n), (c, t, n))
    KV3_TRACE(std::uint32_t, create_vehicle, (std::uint32_t c, const char* t, const char* n), (c, t, n))
    KV3_TRACE(void, set_vehicle_name, (std::uint32_t v, const char* n), (v, n))
    KV3_TRACE(void, place_vehicle, (std::uint32_t v, std::uint32_t r, std::uint32_t h), (v, r, h))
    KV3_TRACE(void, setup_vehicle, (std::uint32_t v, std::uint32_t n, const char* s, std::int32_t x),
              (v, n, s, x))
    KV3_TRACE(void, setup_vehicle_controls,
              (std::uint32_t a, std::uint32_t n, std::uint32_t e, const char* s, const char* t,
               std::int32_t x),
              (a, n, e, s, t, x))
    KV3_TRACE(void, refresh_vehicle_mounts, (std::uint32_t v), (v))
    KV3_TRACE(void, watch_vehicle_hits, (std::uint32_t v, std::uint32_t n), (v, n))
    KV3_TRACE(void, sync_vehicle, (std::uint32_t v), (v))
    KV3_TRACE(std::uint32_t, old_address_of, (const void* r), (r))
#undef KV3_TRACE
    std::int32_t game_kind() override {
        trace.push_back("game_kind");
        return kind_;
    }
    std::uint32_t peek32(std::uint32_t a, std::uint32_t o) override {
        trace.push_back("peek32 " + std::to_string(o));
        return inner_.peek32(a, o);
    }
    void poke32(std::uint32_t a, std::uint32_t o, std::uint32_t v) override {
        trace.push_back("poke32 " + std::to_string(o));
        inner_.poke32(a, o, v);
    }

private:
    korv3::PlayerHooks& inner_ = korv3::wired_player_hooks();
    std::int32_t kind_;
};

}  // namespace

// The creation's operations in their order for each game kind: Instant
// Action and network games stop after the gravity; the others make an AI
// mech that starts shut down (it settles awake first) and a net vehicle on
// the vehicle unit's makers; the campaign asks for its game and lance.
TEST_F(PlayerVehicles, TheCreationsHookTracePerGameKind) {
    const std::string p12 = "p12 ( " + key + " 0 1 )";
    aiv_text() = "( " + record("player", 0, 290, 740, 1, p12) + record(key + "_01", 1, 760, 300, 2, p12) +
                 record("truck_01", 1, 120, 800, 2, "") + " )\n";
    const std::vector<std::string> head = {
        "reset_mission_lists", "start_waynets", "create_player_node", "set_node_priority", "set_node_action",
        "reader_load",         "reader_find",   "reader_list_float",  "reader_free",       "game_kind"};
    const std::vector<std::string> mech = {
        "old_address_of",  "find_net",    "as_ai_net",         "compiled_net",   "old_new",
        "new_ai_controls", "create_mech", "entity_definition", "poke32 192",     "poke32 196",
        "poke32 200",      "place_mech",  "controls_handle",   "controls_brain", "peek32 136",
        "poke32 136",      "update_mech", "poke32 136",        "set_shut_down"};
    const std::vector<std::string> vehicle = {
        "find_net",           "as_ai_net",              "compiled_net",       "old_new_block",
        "old_address_of",     "new_ai_vehicle_controls", "create_vehicle",    "set_vehicle_name",
        "poke32 192",         "poke32 196",             "poke32 200",         "peek32 228",
        "old_address_of",     "place_vehicle",          "reader_find",        "setup_vehicle",
        "peek32 4",           "setup_vehicle_controls", "refresh_vehicle_mounts", "peek32 4",
        "watch_vehicle_hits", "sync_vehicle"};
    // Each record's kind: its type's node, its stock index, its net.
    const std::vector<std::string> record_of = {"aiv_at",           "old_address_of", "reader_find",
                                                "stock_mech_index", "find_net",       "as_ai_net",
                                                "compiled_net"};
    // The AI's brains, as the mech wiring makes them.
    korv3::AiBrainCalls& brains = korv3::ai_brain_calls();
    const korv3::AiBrainCalls kept = brains;
    brains.make = [](korv3::VehicleRecord*, void*, const void* params, qnet::Object* net) -> void* {
        return new korv3::ai::Brain(net, *static_cast<const korv3::ai::AiParams*>(params));
    };
    brains.free = [](void* brain) { delete static_cast<korv3::ai::Brain*>(brain); };
    for (const std::int32_t kind : {1, 2, 3, 4}) {
        TracingPlayerHooks hooks(kind);
        korv3::set_player_hooks(&hooks);
        testing::internal::CaptureStderr();
        const std::int32_t made = korv3::create_mission_vehicles(true);
        const std::string err = testing::internal::GetCapturedStderr();
        korv3::set_player_hooks(&korv3::wired_player_hooks());
        keep_registered();
        std::vector<std::string> want = head;
        if (kind == 1 || kind == 4) {
            want.insert(want.end(), {"reader_load", "aiv_find", "aiv_count"});
            if (kind == 1) want.push_back("campaign_game");
            want.push_back("training_game");
            want.insert(want.end(), {"aiv_at"});
            want.insert(want.end(), record_of.begin(), record_of.end());
            want.insert(want.end(), mech.begin(), mech.end());
            want.insert(want.end(), record_of.begin(), record_of.end());
            want.insert(want.end(), vehicle.begin(), vehicle.end());
            want.push_back("reader_free");
        }
        EXPECT_EQ(hooks.trace, want) << "kind " << kind << "\n" << err;
        for (std::size_t i = 0; i < hooks.trace.size(); ++i)
            if (i >= want.size() || hooks.trace[i] != want[i]) {
                ADD_FAILURE() << "first difference at " << i << ": " << hooks.trace[i];
                for (std::size_t j = i; j < hooks.trace.size(); ++j)
                    std::fprintf(stderr, "  %s\n", hooks.trace[j].c_str());
                break;
            }
        EXPECT_EQ(made, kind == 1 || kind == 4 ? 2 : 0) << kind;
        EXPECT_TRUE(engine_.reports.empty()) << kind << ": " << engine_.reports.front();
        korv3::reset_player_maps();
    }
    // The mechs and their brains go while the brains' maker is in place.
    for (korv3::VehicleRecord* v : made_) {
        auto* ai = dynamic_cast<korv3::AiControls*>(static_cast<korv3::MechControls*>(v->controls_link));
        korv3::VehicleRecord::free(v);
        delete ai;
    }
    made_.clear();
    brains = kept;
}

namespace {

// A training game whose player unit and the player's mech's definition the
// hooks make up: two loadouts (handles 900 and 901) and the unit 44.
class TrainingHooks : public TracingPlayerHooks {
public:
    explicit TrainingHooks(std::int32_t value) : TracingPlayerHooks(4), value_(value) {}
    std::int32_t training_game() override { return value_; }
    std::uint32_t mech_definition(std::int32_t mech) override {
        training.push_back("definition " + std::to_string(mech));
        return 77;
    }
    std::int32_t loadout_count(std::uint32_t definition) override { return definition == 77 ? 2 : 0; }
    std::uint32_t loadout_at(std::uint32_t, std::int32_t index) override {
        return 900u + static_cast<std::uint32_t>(index);
    }
    std::uint32_t training_unit(std::int32_t value) override {
        training.push_back("unit of " + std::to_string(value));
        return 44;
    }
    void unit_set_config(std::uint32_t unit, std::uint32_t config) override {
        training.push_back("unit " + std::to_string(unit) + " takes " + std::to_string(config));
    }
    std::vector<std::string> training;

private:
    std::int32_t value_;
};

}  // namespace

// In a training game the training's player unit takes the loadout whose
// number the player's record gives, from its mech's definition, when the
// definition has it; no training game, or a number past its loadouts, and
// the unit is left alone.
TEST_F(PlayerVehicles, TheTrainingsPlayerUnitTakesThePlayersRecordsLoadout) {
    struct Case {
        std::int32_t training;
        int loadout;
        std::vector<std::string> want;  // "definition" stands for the record's mech's
    };
    const Case cases[] = {
        {5, 1, {"definition", "unit of 5", "unit 44 takes 901"}},
        {5, 0, {"definition", "unit of 5", "unit 44 takes 900"}},
        {5, 2, {"definition"}},
        {0, 1, {}},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.loadout);
        aiv_text() = "( " + record("player", 0, 290, 740, 1, "p12 ( " + key + " 0 1 ) p10 ( 1.0 " +
                                                                 std::to_string(c.loadout) + " )") +
                     " )\n";
        korv3::ai::aiv_file().unload();
        korv3::ai::AivRecord player;
        ASSERT_NE(korv3::ai::aiv_record_load(&player, "player"), nullptr);
        ASSERT_NE(player.chassis, -1);
        ASSERT_EQ(player.p10_flag, c.loadout);
        for (std::string& step : c.want)
            if (step == "definition") step += " " + std::to_string(player.chassis);
        TrainingHooks hooks(c.training);
        korv3::set_player_hooks(&hooks);
        (void)korv3::create_mission_vehicles(true);
        korv3::set_player_hooks(&korv3::wired_player_hooks());
        keep_registered();
        EXPECT_EQ(hooks.training, c.want) << c.training;
        korv3::reset_player_maps();
    }
}
