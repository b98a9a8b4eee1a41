// Where the mission's AI nets set a valve to a value: the first deploy node
// or valve assignment that does, in net and entry order, and its place; and
// the same among the link entries alone.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "korv3/ai/entity_module.h"
#include "korv3/ai/tests/ai_fixture.h"

namespace {

using namespace kv3test::ai;

class ValveNetLink : public AiFixture {};

Item assign(const char* valve, std::int32_t value) {
    return list({text(valve), whole(value)});
}

TEST_F(ValveNetLink, TheFirstNodeThatSetsTheValveToTheValue) {
    std::vector<Item> one = net_header(106);
    add_node(one, 0, placed(1, 2, {1}, {text("valve"), list({whole(1), text("watch")})}));  // reads it only
    add_node(one, 1, placed(5, 6, {2}, {text("valve_assign"), assign("gate", 1)}, 3));
    add_node(one, 2, placed(7, 8, {3}, {text("deploy"), list({text("gate"), whole(2), text("lift"), whole(0), whole(0)})}));
    // A link entry has no place: its first linked node gives it.
    add_node(one, 3, list({list({whole(4), whole(1)}), text("valve_assign"), assign("door", 1)}));
    add_node(one, 4, placed(9, 10, {0}, {}, 4));
    // A link entry whose first linked node is missing is passed over.
    add_node(one, 5, list({list({whole(40)}), text("valve_assign"), assign("hatch", 2)}));
    put("net_01", ai_file(std::move(one)));
    std::vector<Item> three = net_header(106);
    add_node(three, 0, placed(11, 12, {}, {text("valve_assign"), assign("gate", 1)}));  // not the first
    add_node(three, 1, placed(13, 14, {}, {text("valve_assign"), assign("late", 4)}));
    add_node(three, 2, placed(15, 16, {}, {text("valve_assign"), assign("hatch", 2)}));
    put("net_03", ai_file(std::move(three)));

    struct Case {
        const char* valve;
        std::int32_t value;
        std::optional<std::array<float, 3>> at;
        // valve_node_position: link entries only.
        std::optional<std::array<float, 3>> node_at;
    };
    const Case cases[] = {
        {"gate", 1, std::array<float, 3>{5, 3, 6}, std::nullopt},
        {"gate", 2, std::array<float, 3>{7, 0, 8}, std::nullopt},
        {"door", 1, std::array<float, 3>{9, 4, 10}, std::array<float, 3>{9, 4, 10}},
        {"late", 4, std::array<float, 3>{13, 0, 14}, std::nullopt},
        {"hatch", 2, std::array<float, 3>{15, 0, 16}, std::nullopt},
        {"gate", 3, std::nullopt, std::nullopt},
        {"lift", 0, std::nullopt, std::nullopt},  // the deploy node's guard is read, not set
        {"watch", 1, std::nullopt, std::nullopt},
        {"nothing", 1, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.valve) + "=" + std::to_string(c.value));
        std::array<float, 3> at{-1, -1, -1};
        ASSERT_EQ(korv3::valve_net_link(c.valve, c.value, at.data()), c.at.has_value());
        if (c.at) {
            EXPECT_EQ(at, *c.at);
        }
        std::array<float, 3> node_at{-1, -1, -1};
        ASSERT_EQ(korv3::valve_node_position(c.valve, c.value, node_at.data()), c.node_at.has_value());
        if (c.node_at) {
            EXPECT_EQ(node_at, *c.node_at);
        }
    }
    float at[3];
    EXPECT_FALSE(korv3::valve_net_link(nullptr, 1, at));
    EXPECT_FALSE(korv3::valve_net_link("gate", 1, nullptr));
    EXPECT_FALSE(korv3::valve_node_position(nullptr, 1, at));
    EXPECT_FALSE(korv3::valve_node_position("door", 1, nullptr));
}

}  // namespace
