// The player's vehicle as every hook set that asks for it sees it, on a
// facade wired as a session wires it: the player module's own vehicle while
// it is a live mech, and nothing once it is no mech any more. The old game
// record these sets once read is filled by nothing of the game, so a set
// that still read it would leave the AI blind to the player.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "korv3/ai/anim_owner_hooks.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/entity_facts.h"
#include "korv3/ai/sensor_hooks.h"
#include "korv3/ai/target_hooks.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/player_time.h"
#include "korv3/mission_wiring/program_objective_hooks.h"
#include "korv3/objectives/objective_hooks.h"
#include "korv3/options/detail_options.h"
#include "platform/clock.h"
#include "sdlfe/session/session.h"
#include "sdlfe/session/wirings/module_wirings.h"

namespace {

class FixedClock : public platform::Clock {
public:
    std::uint64_t ticks_ms() override { return 0; }
    void delay(std::uint32_t) override {}
    std::uint64_t ticks_ns() override { return 0; }
};

struct Asker {
    const char* set;
    std::function<std::uint32_t(korv3::GameEngine&)> ask;
};

void PrintTo(const Asker& asker, std::ostream* out) {
    *out << asker.set;
}

const Asker kAskers[] = {
    {"brain", [](korv3::GameEngine&) { return korv3::ai::brain_hooks()->player_vehicle_handle(); }},
    {"target", [](korv3::GameEngine&) { return korv3::ai::target_hooks()->player_vehicle_handle(); }},
    {"sensor", [](korv3::GameEngine&) { return korv3::ai::sensor_hooks()->player_vehicle(); }},
    {"entity facts", [](korv3::GameEngine&) { return korv3::entity_facts()->player_vehicle(); }},
    {"animation owner",
     [](korv3::GameEngine&) { return korv3::ai::anim_owner_hooks()->player_vehicle_handle(); }},
    {"options", [](korv3::GameEngine&) { return korv3::options_hooks()->player_mech(); }},
    {"objectives", [](korv3::GameEngine& e) { return korv3::program_objective_hooks(&e).player_vehicle(); }},
    {"player", [](korv3::GameEngine&) { return korv3::player_hooks()->player_vehicle_handle(); }},
};

class PlayerVehicle : public ::testing::TestWithParam<Asker> {
protected:
    static void SetUpTestSuite() { sdlfe::session::register_module_wirings(); }
    static void TearDownTestSuite() { sdlfe::session::unregister_module_wirings(); }
    void TearDown() override {
        korv3::mech_set_remove(&mech_);
        korv3::mech_player_refs().vehicle = nullptr;
    }

    FixedClock clock_;
    korv3::VehicleRecord mech_;
};

TEST_P(PlayerVehicle, EachSetAnswersThePlayersLiveMech) {
    const Asker& asker = GetParam();
    korv3::Platform record;
    record.clock = &clock_;
    korv3::GameEngine engine(record, "");
    EXPECT_EQ(asker.ask(engine), 0u) << asker.set << ": no player yet";

    korv3::mech_set_add(&mech_);
    korv3::mech_player_refs().vehicle = &mech_;
    const std::uint32_t handle = engine.handle_for_any(&mech_);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(asker.ask(engine), handle) << asker.set;

    // Freed by its mission: the refs still name the record, but it is no mech.
    korv3::mech_set_remove(&mech_);
    EXPECT_EQ(asker.ask(engine), 0u) << asker.set << ": a player vehicle that is no live mech";
}

INSTANTIATE_TEST_SUITE_P(Sets, PlayerVehicle, ::testing::ValuesIn(kAskers),
                         [](const ::testing::TestParamInfo<Asker>& param) {
                             std::string name = param.param.set;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

}  // namespace
