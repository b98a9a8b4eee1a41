// The wired player hooks over a facade: field reads and writes of the units
// it made and of the player's vehicle by one rule table, everything else in
// the store of old globals; old memory in blocks of 256; only the player's
// own frame routine becomes a node action; the report line on every call.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "korv3/engine/game_engine.h"
#include "korv3/engine/player_create.h"
#include "korv3/engine/player_hooks.h"
#include "korv3/engine/tests/fake_platform.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/player_time.h"

namespace {

class WiredPlayerHooksTest : public ::testing::Test {
protected:
    void SetUp() override { korv3::reset_player_maps(); }
    void TearDown() override {
        korv3::mech_player_refs().vehicle = nullptr;
        korv3::reset_player_maps();
    }
    fakeplat::Record fake;
    fakeplat::ReportingEngine engine{fake.platform()};
    korv3::PlayerHooks& hooks = korv3::wired_player_hooks();
};

struct FieldCase {
    const char* what;
    bool unit;  // else the player's vehicle
    std::uint32_t offset;
    std::uint32_t written;
    bool to_object;           // the write reaches the object, else the store of old globals
    std::uint32_t read_back;  // what the read then gives
};

class FieldRules : public WiredPlayerHooksTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldRules, AKnownObjectsFieldElseTheStore) {
    const FieldCase& c = GetParam();
    korv3::VehicleRecord vehicle;
    korv3::mech_player_refs().vehicle = &vehicle;
    const std::uint32_t h = c.unit ? hooks.new_unit(0, 3) : engine.handle_for_any(&vehicle);
    ASSERT_NE(h, 0u);
    hooks.poke32(h, c.offset, c.written);
    EXPECT_EQ(hooks.peek32(h, c.offset), c.read_back) << c.what;
    EXPECT_EQ(engine.old_read32(h + c.offset), c.to_object ? 0u : c.written) << c.what;
    EXPECT_TRUE(engine.reports.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Player, FieldRules,
    ::testing::Values(FieldCase{"unit mech index", true, 4, 9, true, 9},
                      FieldCase{"unit first word", true, 12, 0x55, true, 0x55},
                      FieldCase{"unit second word", true, 16, 0x66, true, 0x66},
                      FieldCase{"unit third word: not a field here", true, 20, 0x77, false, 0x77},
                      FieldCase{"unit configuration: read only", true, 8, 0x88, false, 0},
                      FieldCase{"own team", false, 192, 0x4, true, 0x4},
                      FieldCase{"friendly teams", false, 196, 0x6, true, 0x6},
                      FieldCase{"hostile teams", false, 200, 0xf8, true, 0xf8},
                      FieldCase{"controls: read only", false, 892, 0x99, false, 0},
                      FieldCase{"another offset", false, 96, 0x12, false, 0x12}));

TEST_F(WiredPlayerHooksTest, AUnitReadsItsIndexAndConfigurationHandle) {
    const std::uint32_t unit = hooks.new_unit(0x12345678u, 11);
    EXPECT_EQ(hooks.peek32(unit, 4), 11u);
    EXPECT_EQ(hooks.peek32(unit, 8), 0u);  // no configuration yet
    // An object it did not make is only memory of the old program.
    korv3::VehicleRecord stranger;
    const std::uint32_t other = engine.handle_for_any(&stranger);
    engine.old_write32(other + 4, 0xabcdu);
    EXPECT_EQ(hooks.peek32(other, 4), 0xabcdu);
    // After a reset the unit is forgotten.
    korv3::reset_player_maps();
    EXPECT_EQ(hooks.peek32(unit, 4), engine.old_read32(unit + 4));
}

TEST_F(WiredPlayerHooksTest, ThePlayersVehicleGivesItsControlsHandle) {
    korv3::VehicleRecord vehicle;
    int controls = 0;
    vehicle.controls = reinterpret_cast<korv3::MechControls*>(&controls);
    korv3::mech_player_refs().vehicle = &vehicle;
    const std::uint32_t h = engine.handle_for_any(&vehicle);
    EXPECT_EQ(hooks.peek32(h, 892), engine.handle_for_any(&controls));
}

// Every allocation moves the counter by whole 256-byte blocks, an empty one too.
TEST_F(WiredPlayerHooksTest, OldMemoryComesInBlocksOf256) {
    std::uint32_t last = hooks.old_new(16);
    for (const std::uint32_t size : {0u, 1u, 256u}) {
        const std::uint32_t a = hooks.old_new(size);
        const std::uint32_t b = hooks.old_new_block(size);
        EXPECT_EQ(a - last, 256u) << size;
        EXPECT_EQ(b - a, 256u) << size;
        last = b;
    }
    const std::uint32_t big = hooks.old_new(257);
    EXPECT_EQ(hooks.old_new(1), big + 512u);
}

TEST_F(WiredPlayerHooksTest, OnlyThePlayersFrameRoutineBecomesANodeAction) {
    qcls::Node* node = qcls::object3d_create();
    const std::uint32_t h = engine.handle_for_any(node);
    hooks.set_node_action(h, 0x004a1170u);
    EXPECT_EQ(node->action, nullptr);
    hooks.set_node_action(h, 0x004a1160u);
    EXPECT_EQ(node->action, &korv3::player_frame_action);
    EXPECT_TRUE(engine.reports.empty());
    qcls::node_delete(node);
}

TEST_F(WiredPlayerHooksTest, TheReportLineIsWrittenOnEveryCall) {
    testing::internal::CaptureStderr();
    hooks.report(0x200, 1120, "no net");
    hooks.report(0x200, 1120, "no net");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kv3: report 0x200 player.cpp:1120 no net\nkv3: report 0x200 player.cpp:1120 no net\n");
}

TEST_F(WiredPlayerHooksTest, ThePerFrameOldGlobals) {
    engine.old_write32(0x0060861Cu, 0x01200000u);
    engine.old_write32(0x01200014u, 0x100042u);
    engine.old_write32(0x005F4C8Cu, 0x01300000u);
    engine.old_write32(0x01300064u, 0x77u);
    engine.old_write32(0x00609A2Cu, 0x78u);
    engine.old_write32(0x006099C0u, 5u);
    EXPECT_EQ(hooks.player_vehicle_handle(), 0x100042u);
    EXPECT_EQ(hooks.old_word_at_64(hooks.old_global_5f4c8c()), 0x77u);
    EXPECT_EQ(hooks.old_global_609a2c(), 0x78u);
    hooks.clear_old_global_6099c0();
    EXPECT_EQ(engine.old_read32(0x006099C0u), 0u);
    EXPECT_TRUE(engine.reports.empty());
}

}  // namespace
