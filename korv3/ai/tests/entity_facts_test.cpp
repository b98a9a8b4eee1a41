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
    // The point starts at 4, 4, 4, so a sum of 0 shows that the default overwrites it rather than
    // leaving it alone.
    f.body_position(0x100001, point);
    EXPECT_EQ(point[0] + point[1] + point[2], 0.0f);
    point[1] = 3.0f;
    f.sensor_position(0x100001, point);
    EXPECT_EQ(point[1], 0.0f);
    // Must stay ahead of the next three calls, which do add to the trace.
    EXPECT_TRUE(f.trace.empty());
    EXPECT_EQ(f.pilot_name(0x100002), nullptr);
    // A different handle from the call above, so the trace shows which argument went with which
    // report.
    EXPECT_EQ(f.old_0x004709c0(0x100003), 0u);
    EXPECT_EQ(f.player_vehicle(), 0u);
    EXPECT_EQ(f.trace,
              (std::vector<std::string>{"0x004aee70 100002", "0x004709c0 100003", "[0x0060861c]+0x14"}));
}

// Facts of invented handles: 1 the player's mech, 2 another mech, 3 a ground vehicle, 6 a
// target, 9 a kind-2 entity, 10 a region object.
class Facts final : public korv3::EntityFacts {
public:
    std::uint8_t kind(std::uint32_t handle) override {
        switch (handle) {
            case 1:
            case 2:
                return 1;
            case 3:
                return 3;
            case 6:
                return 6;
            case 9:
                return 2;
            case 10:
                return 8;
            default:
                return 0;
        }
    }
    const char* pilot_name(std::uint32_t handle) override {
        // Static, so the returned c_str() pointers stay valid after the call. The index is the
        // handle itself: 3 gives "Truck", while 6, 9 and 10 lie past the table and give null.
        static const std::string names[] = {"", "Mech one", "Mech two", "Truck"};
        return handle < 4 ? names[handle].c_str() : nullptr;
    }
    const char* target_name(std::uint32_t handle) override { return handle == 6 ? "Radar dish" : nullptr; }
    std::uint32_t player_vehicle() override { return player; }
    const char* player_name() override { return "Vasquez"; }
    std::uint32_t player = 1;
};

// The player's name needs both a kind 1 entity and a handle equal to player_vehicle(). With player
// 1, handle 1 gives "Vasquez"; with player 3, the same handle falls back to its pilot name, "Mech
// one".
TEST(EntityFacts, TheNameByKindAndThePlayersMechByThePlayersName) {
    Facts facts;
    korv3::set_entity_facts(&facts);
    struct Case {
        std::uint32_t player;
        std::uint32_t handle;
        const char* name;
    };
    const Case cases[] = {
        {1, 1, "Vasquez"},
        {1, 2, "Mech two"},
        {1, 3, "Truck"},
        {1, 6, "Radar dish"},
        {1, 9, nullptr},
        {1, 10, nullptr},
        {1, 0, nullptr},
        // A player in a ground vehicle: the vehicle keeps its own name.
        {3, 3, "Truck"},
        {3, 1, "Mech one"},
    };
    for (const Case& c : cases) {
        // The registered object is changed in place, so entity_name sees the new player without
        // another set_entity_facts call.
        facts.player = c.player;
        const char* name = korv3::entity_name(c.handle);
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr) << c.handle;
        } else {
            // Handles 1 and 3 each appear under both players, so the message needs the player as
            // well to identify the case.
            EXPECT_STREQ(name, c.name) << c.player << " " << c.handle;
        }
    }
    // The facts object is a local, so it has to be unhooked before it goes out of scope. The loop
    // uses only EXPECT checks, so a failed case still reaches this line.
    korv3::set_entity_facts(nullptr);
}

TEST(EntityFacts, NothingWiredTheHelpersAnswerNothing) {
    // Clears the hook itself, so the result does not depend on which test ran before.
    korv3::set_entity_facts(nullptr);
    EXPECT_EQ(korv3::entity_name(0x100001), nullptr);
    EXPECT_EQ(korv3::entity_icon_of(0x100001, 0), 0u);
    EXPECT_FALSE(korv3::target_undisplayed(0x100001));
}

}  // namespace
