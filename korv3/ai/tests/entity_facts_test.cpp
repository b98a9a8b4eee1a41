// The entity facts' defaults: three operations report their old routine, the
// others answer neutrally without a word.

#include "korv3/ai/entity_facts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/unported_trace.h"

namespace {

using Recording = kv3test::TraceRecording<korv3::EntityFacts>;

TEST(EntityFacts, DefaultsReportOrAnswerNeutrally) {
    Recording f;
    float point[3] = {4.0f, 4.0f, 4.0f};
    EXPECT_EQ(f.kind(0x100001), 0);
    EXPECT_EQ(f.icon(1, 0), 0u);
    EXPECT_EQ(f.side_bits(0x100001), 0u);
    EXPECT_EQ(f.height(0x100001), 0.0f);
    EXPECT_EQ(f.target_flags(0x100001), 0);
    EXPECT_EQ(f.target_name(0x100001), nullptr);
    EXPECT_EQ(f.player_name(), nullptr);
    f.body_position(0x100001, point);
    EXPECT_EQ(point[0] + point[1] + point[2], 0.0f);
    point[1] = 3.0f;
    f.sensor_position(0x100001, point);
    EXPECT_EQ(point[1], 0.0f);
    EXPECT_TRUE(f.trace.empty());
    EXPECT_EQ(f.pilot_name(0x100002), nullptr);
    EXPECT_EQ(f.old_0x004709c0(0x100003), 0u);
    EXPECT_EQ(f.player_vehicle(), 0u);
    EXPECT_EQ(f.trace,
              (std::vector<std::string>{"0x004aee70 100002", "0x004709c0 100003", "[0x0060861c]+0x14"}));
}

TEST(EntityFacts, NothingWiredTheHelpersAnswerNothing) {
    korv3::set_entity_facts(nullptr);
    EXPECT_EQ(korv3::entity_name(0x100001), nullptr);
    EXPECT_EQ(korv3::entity_icon_of(0x100001, 0), 0u);
    EXPECT_FALSE(korv3::target_undisplayed(0x100001));
}

}  // namespace
