/*
 * Checks that a handle counts as the command target only if it equals the stored marker handle and
 * the engine's look-up of it returns the marker record itself. The fixture sets both up in global
 * state and answers the look-up from g_looked_up, so a test can break one condition at a time.
 * Changes within a test add up, and TearDown resets the globals for the next one.
 */
#include "korv3/ai/command_target.h"

#include <gtest/gtest.h>

#include "korv3/ai_records/entity_record.h"
#include "korv3/calls/call_tables.h"

namespace {

korv3::EntityRecord* g_looked_up = nullptr;

class CommandTarget : public testing::Test {
protected:
    korv3::EntityRecord marker{korv3::EntityType::target};
    korv3::EntityRecord other{korv3::EntityType::target};

    void SetUp() override {
        korv3::pocket_state() = {};
        korv3::pocket_state().command_marker = 0x7000;
        korv3::pocket_state().marker = &marker;
        g_looked_up = &marker;
        korv3::game_link().object_for_handle = [](qgame::Unported*, std::uint32_t) -> void* {
            return g_looked_up;
        };
    }
    void TearDown() override {
        korv3::pocket_state() = {};
        korv3::game_link() = korv3::EngineLink{};
    }
};

TEST_F(CommandTarget, OnlyTheMarkersHandleGivesItsRecord) {
    EXPECT_EQ(korv3::ai::command_target_record(0x7000), &marker);
    EXPECT_EQ(korv3::ai::command_target_record(0x7001), nullptr);
    EXPECT_EQ(korv3::ai::command_target_record(0), nullptr);
    // The handle still matches here, so only the record found can cause the refusal.
    g_looked_up = &other;
    EXPECT_EQ(korv3::ai::command_target_record(0x7000), nullptr);
    korv3::game_link().object_for_handle = nullptr;
    EXPECT_EQ(korv3::ai::command_target_record(0x7000), nullptr);
    korv3::pocket_state().marker = nullptr;
    EXPECT_EQ(korv3::ai::command_target_record(0x7000), nullptr);
}

TEST_F(CommandTarget, ReleasingNeedsTheLookUpToGiveTheMarker) {
    EXPECT_TRUE(korv3::ai::release_command_target(0x7000));
    EXPECT_FALSE(korv3::ai::release_command_target(0));
    g_looked_up = &other;
    EXPECT_FALSE(korv3::ai::release_command_target(0x7000));
    // Marker and look-up are now both null, so comparing the two pointers alone would count as a
    // match.
    korv3::pocket_state().marker = nullptr;
    g_looked_up = nullptr;
    EXPECT_FALSE(korv3::ai::release_command_target(0x7000));
}

}  // namespace
