// The synthetic game's first mission run in this process through the whole
// program (the real scene, its intersection database and the mech build): a
// look at the game's state 60 steps into the mission, taken through the fight
// check's world, which the session asks once a fixed step.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/update.h"
#include "draxel/qmodel/environment.h"
#include "korv3/ai/aiv_file.h"
#include "korv3/ai/entity_module.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/targets.h"
#include "korv3/ai_records/entity_record.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/mission.h"
#include "korv3/player/launch.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/vehicle_unit/vehicle_unit.h"
#include "sdlfe/drivers/fight_check/fight_check.h"
#include "sdlfe/drivers/mission_driver/mission_driver.h"
#include "sdlfe/session/session.h"
#include "sdlfe/startup/program/program.h"
#include "testing/program_run.h"
#include "testing/synthetic_game.h"
#include "testing/testing.h"

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kLookAfter = 60;

// What the look found; `taken` once it ran.
struct Look {
    bool taken = false;
    bool player = false;
    float root_above_floor = -1.0f;  // the mech's root (where its soles rest) above the world's floor
    bool feet[2] = {false, false};
    float sole_above_floor[2] = {-1.0f, -1.0f};  // left, right: each foot's lowest point above the floor
    std::int32_t camera_mode = -2;
    bool ai = false;
    float ai_offset = -1.0f;  // from its record's start, across the ground
    korv3::TeamMasks ai_masks{};
    korv3::TeamMasks team2{};
    bool truck = false;
    float camera_distance = -1.0f;
    float tether_distance = -1.0f;
};
Look g_look;

// The highest floor of the world at or below the point.
float floor_under(const float* p) {
    qcls::Node* world = qmod::world_env().world;
    if (world == nullptr) return -1000.0f;
    qcls::DiResults hits;
    if (qcls::di_point(world, p[0], p[1] + 1.0f, p[2], &hits) != 0) return -1000.0f;
    float best = -1000.0f;
    for (std::int32_t i = 0; i < hits.count && i < qcls::kDiMaxHits; ++i) {
        const float y = hits.hits[i].point[1];
        if (y <= p[1] + 1.0f && y > best) best = y;
    }
    return best;
}

void node_point(qcls::Node* node, float* out) {
    if (qcls::node_world_position(node, out) != 0) out[0] = out[1] = out[2] = -1000.0f;
}

void take_look() {
    Look& l = g_look;
    l.taken = true;
    korv3::VehicleRecord* player = korv3::mech_player_refs().vehicle;
    if (player != nullptr && player->root != nullptr) {
        l.player = true;
        float p[3];
        node_point(player->root, p);
        l.root_above_floor = p[1] - floor_under(p);
        for (std::int32_t side = 0; side < 2; ++side) {
            korv3::Foot* foot = player->foot(side);
            if (foot == nullptr || foot->node == nullptr) continue;
            float f[3];
            node_point(foot->node, f);
            l.feet[side] = true;
            l.sole_above_floor[side] = f[1] - foot->sole_height - floor_under(f);
        }
        l.camera_mode = korv3::camera_mode_id();
        if (korv3::CameraControl* camera = korv3::camera_control();
            camera != nullptr && camera->followed == player && camera->mode != nullptr) {
            const float* c = camera->position;
            const float* m = player->transform + 9;
            l.camera_distance = std::sqrt((c[0] - m[0]) * (c[0] - m[0]) + (c[1] - m[1]) * (c[1] - m[1]) +
                                          (c[2] - m[2]) * (c[2] - m[2]));
            l.tether_distance = camera->mode->id == korv3::kCameraTether ? camera->mode->distance : -1.0f;
        }
    }
    for (const std::uint32_t handle : korv3::ai::sensor_entities()) {
        korv3::EntityRecord* r = korv3::entity_record(handle);
        if (r == nullptr) continue;
        if (r->type != korv3::EntityType::mech || r == player) continue;
        auto* mech = static_cast<korv3::VehicleRecord*>(r);
        korv3::ai::AivRecord record;
        if (mech->transform == nullptr || korv3::launch_hooks().vehicle_record(&record, "vexa_01") == nullptr)
            continue;
        l.ai = true;
        const float dx = mech->transform[9] - record.start_position[0];
        const float dz = mech->transform[11] - record.start_position[2];
        l.ai_offset = std::sqrt(dx * dx + dz * dz);
        l.ai_masks = {mech->block.side, mech->block.friends, mech->block.hostiles};
        l.team2 = korv3::team_masks(static_cast<std::uint32_t>(record.team));
    }
    for (const korv3::BasicVehicle* vehicle : korv3::vehicle_registry().vehicle_list)
        if (vehicle != nullptr && vehicle->node != nullptr && std::string(vehicle->node->name) == "truck_01")
            l.truck = true;
}

// The session's fight check asks this world once a fixed step; the look is
// taken at the 60th step of the mission.
class LookingWorld final : public sdlfe::FightWorld {
public:
    std::vector<sdlfe::FightMech> mechs() override {
        if (korv3::mech_player_refs().vehicle == nullptr || g_look.taken) return {};
        // The options' camera mode is the cockpit's; the tether is asked for
        // on the first step, as a player presses its key, and settles after.
        if (steps_ == 0) korv3::camera_set_mode(korv3::kCameraTether);
        if (++steps_ >= kLookAfter) take_look();
        return {};
    }
    float mission_clock() override { return korv3::mission_state().clock; }
    std::uint64_t steps_run() override { return steps_; }
    std::uint32_t first_seed() override { return 0; }
    std::uint64_t aim_previews() override { return 0; }

private:
    std::uint64_t steps_ = 0;
};

// Sixty steps into the synthetic game's second mission, whose AI mech starts
// beyond its activation range of the player: the player's mech stands on the
// world's floor where it was placed, both its soles on the floor, the AI's
// mech stands at its record's start with team 2's masks, the ground vehicle is registered, and the tether
// camera has settled at least 0.9 of its mode's distance from the player's mech.
TEST(MissionInProcess, SixtyStepsInThePlayerStandsTheAiMechWaitsAndTheCameraTethers) {
    KV3_NEED_DISPLAY();
    kv3test::TempDir dir;
    kv3test::write_game_folder(dir.path() / "game", kv3test::GameFolderOptions{});
    setenv("KV3_CATALOG_URL", "file:///nonexistent/games.json", 1);
    LookingWorld world;
    sdlfe::set_fight_world(&world);
    sdlfe::session_runner() = sdlfe::run;
    // The mission's run driver ends the run after its frames; the fight check follows it.
    sdlfe::use_fight_check();
    sdlfe::use_mission_driver();
    const std::string w = (dir.path() / "w").string(), game = (dir.path() / "game").string();
    // A fight report far past the run's end: the check runs every step and never reports.
    const char* const argv[] = {
        "kv3",      "--write-dir", w.c_str(),       "--install",      game.c_str(), "--mission",
        "c1m2",     "--hidden",    "--nosound",     "--fixed-clock",  "--frame-ms", "33",
        "--frames", "120",         "--no-launcher", "--fight-report", "1000"};
    // The program sends its standard output and error into its log; the
    // test's own are put back after it.
    std::fflush(stdout);
    std::fflush(stderr);
    const int out = dup(1), err = dup(2);
    const int result = sdlfe::program(static_cast<int>(std::size(argv)), argv);
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    sdlfe::set_fight_world(nullptr);
    std::ifstream log_file(dir.path() / "w" / "kv3.log");
    std::stringstream log;
    log << log_file.rdbuf();
    SCOPED_TRACE(log.str());
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(g_look.taken);
    ASSERT_TRUE(g_look.player);
    EXPECT_NEAR(g_look.root_above_floor, 0.0f, 0.05f);
    for (std::int32_t side = 0; side < 2; ++side) {
        ASSERT_TRUE(g_look.feet[side]) << "foot " << side;
        EXPECT_NEAR(g_look.sole_above_floor[side], 0.0f, 0.05f) << (side == 0 ? "left" : "right") << " sole";
    }
    ASSERT_TRUE(g_look.ai);
    EXPECT_LT(g_look.ai_offset, 0.5f);
    EXPECT_EQ(g_look.ai_masks.own, g_look.team2.own);
    EXPECT_EQ(g_look.ai_masks.friends, g_look.team2.friends);
    EXPECT_EQ(g_look.ai_masks.enemies, g_look.team2.enemies);
    EXPECT_TRUE(g_look.truck);
    ASSERT_GT(g_look.tether_distance, 0.0f) << "camera mode " << g_look.camera_mode;
    EXPECT_GE(g_look.camera_distance, 0.9f * g_look.tether_distance);
}

}  // namespace
