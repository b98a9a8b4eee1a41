/*
 * Checks the search for a route through a compiled behaviour net and the walk along it. compile
 * stores rows as a net file and loads it, route_start searches from one behaviour to another and
 * fills the place, and route_next hands out one step at a time until the goal, where the place
 * becomes empty. Valves decide which links are passable, and one that closes on the route makes
 * route_next search again. A search needs the net's lock, so route_start fails while it is held.
 */
#include "korv3/ai/route.h"

#include <gtest/gtest.h>

#include "korv3/ai/net_edit.h"
#include "korv3/ai/tests/ai_fixture.h"

namespace {

using namespace korv3::ai;
using namespace kv3test::ai;

class RouteTest : public AiFixture {
protected:
    // Compiles a behaviour net from (x, z, links, keys) rows, one node each.
    struct Row {
        float x, z;
        std::vector<std::int32_t> links;
        std::vector<Item> keys;
    };
    // Rows become nodes 0, 1, 2 and so on, and links name them by that index. The number goes into
    // the stored name (31 gives net_31), so each net in these tests has its own. The edit object
    // ends with this call, while the tests go on using the net it returned.
    CompiledNet* compile(std::int32_t number, const std::vector<Row>& rows, const char* seed = nullptr) {
        std::vector<Item> entries = net_header(106);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            add_node(entries, static_cast<std::int32_t>(i), placed(rows[i].x, rows[i].z, rows[i].links, rows[i].keys));
        }
        char name[32];
        std::snprintf(name, sizeof name, "net_%02d", number);
        put(name, ai_file(std::move(entries)), seed);
        CQAiNetEdit edit(number, nullptr, true);
        return edit.as_compiled_net();
    }
    // Gives the nearest node and asks for no exact match, so a mistyped coordinate yields a
    // neighbouring node.
    Behaviour* node_at(CompiledNet* net, float x, float z) {
        const float p[3] = {x, 0, z};
        return net->nearest_node(p);
    }
    // The node steps a vehicle passes following route_next from `from`.
    std::vector<Behaviour*> walk(RouteFinderPlace& place, Behaviour* from) {
        std::vector<Behaviour*> passed;
        Behaviour* current = from;
        // The cap of 64 steps makes a route that runs in circles fail the comparison instead of
        // hanging the test.
        for (int i = 0; i < 64 && current != nullptr; ++i) {
            float at[3];
            // Steps without a position are walked through but not listed.
            if (current->position(at)) passed.push_back(current);
            // The place empties when the goal is handed out, so the goal is listed before the loop
            // stops.
            if (!place) break;
            current = route_next(place, current);
        }
        return passed;
    }
    float here_[3] = {0, 0, 0};
    // Refers to here_ by pointer, so a test moves the vehicle by writing here_.
    VehicleFacts facts_{"tank", 1, here_};
};

// A (0, 0) to C (100, 0): straight through B (50, 0), whose way on to C
// waits for the valve door_b, or around through D (50, 80).
std::vector<Item> valve_key(const char* valve) {
    // A key is two items, its name and then a list, ready to go into a row's keys.
    return {text("valve"), list({whole(1), text(valve)})};
}

TEST_F(RouteTest, AroundAClosedValveAndThroughItOnceOpen) {
    CompiledNet* net = compile(31,
                               {{0, 0, {1, 3}, {}},
                                {50, 0, {2}, valve_key("door_b")},
                                {100, 0, {}, {}},
                                {50, 80, {2}, {}}},
                               "route_valve");
    ASSERT_NE(net, nullptr);
    Behaviour* a = node_at(net, 0, 0);
    Behaviour* b = node_at(net, 50, 0);
    Behaviour* c = node_at(net, 100, 0);
    Behaviour* d = node_at(net, 50, 80);
    RouteFinderPlace place;
    // With the valve at 0 the way through B is shut, which leaves the two legs by D of about 94.3
    // each.
    ASSERT_TRUE(route_start(place, &facts_, net, a, c));
    EXPECT_EQ(walk(place, a), (std::vector<Behaviour*>{a, d, c}));
    EXPECT_FALSE(place);

    // Both ways are open now, and B wins with 50 + 50 = 100 against about 188.7 by D.
    valve_get("door_b")->set(1);
    ASSERT_TRUE(route_start(place, &facts_, net, a, c));
    EXPECT_FLOAT_EQ(place->best_length, 100.0f);
    EXPECT_EQ(walk(place, a), (std::vector<Behaviour*>{a, b, c}));
    EXPECT_FALSE(place);
    EXPECT_EQ(net->search_lock, 0);
}

TEST_F(RouteTest, AValveClosingOnTheRouteMakesTheNextRequestSearchAgain) {
    // B links to D (passable while door_b is 0) and to C (while it is 1).
    CompiledNet* net = compile(32, {{0, 0, {1}, {}},
                                    {50, 0, {3, 2}, valve_key("door_b")},
                                    {100, 0, {}, {}},
                                    {50, 80, {2}, {}}});
    ASSERT_NE(net, nullptr);
    Behaviour* a = node_at(net, 0, 0);
    Behaviour* b = node_at(net, 50, 0);
    Behaviour* c = node_at(net, 100, 0);
    Behaviour* d = node_at(net, 50, 80);
    valve_get("door_b")->set(1);
    RouteFinderPlace place;
    ASSERT_TRUE(route_start(place, &facts_, net, a, c));
    EXPECT_EQ(route_next(place, a), b);
    // The stored route goes from B to C, but that link needs the valve at 1. route_next must
    // notice this and search anew from B to the same goal, which the caller does not pass again.
    valve_get("door_b")->set(0);
    EXPECT_EQ(walk(place, b), (std::vector<Behaviour*>{b, d, c}));
    EXPECT_FALSE(place);

    // A request from a behaviour off the route drops it and searches anew.
    valve_get("door_b")->set(1);
    ASSERT_TRUE(route_start(place, &facts_, net, a, c));
    // The stored route is A, B, C, so D is not on it; the new search from D finds its direct link
    // to C.
    EXPECT_EQ(route_next(place, d), c);
    EXPECT_FALSE(place);
}

TEST_F(RouteTest, EqualLengthsKeepTheFirstLinkOrder) {
    const struct {
        std::vector<std::int32_t> links;
        float expected_z;
    } cases[] = {{{1, 2}, 30}, {{2, 1}, -30}};
    std::int32_t number = 33;
    // Both ways are two legs of about 58.3, so only the order of the links decides: {1, 2} must go
    // by z = 30 and {2, 1} by z = -30. A search that let an equal length replace the best route
    // would fail here.
    for (const auto& c : cases) {
        CompiledNet* net = compile(number++, {{0, 0, c.links, {}}, {50, 30, {3}, {}}, {50, -30, {3}, {}}, {100, 0, {}, {}}});
        ASSERT_NE(net, nullptr);
        RouteFinderPlace place;
        ASSERT_TRUE(route_start(place, &facts_, net, node_at(net, 0, 0), node_at(net, 100, 0)));
        Behaviour* next = route_next(place, node_at(net, 0, 0));
        float at[3];
        ASSERT_TRUE(next != nullptr && next->position(at));
        EXPECT_EQ(at[2], c.expected_z);
    }
}

TEST_F(RouteTest, StepsWithoutPositionAddNoDistance) {
    // The speed and wait_time keys become two steps without a position after the first node. The
    // length stays that of the single leg, the root of 30 * 30 + 40 * 40, which is 50.
    CompiledNet* net = compile(35, {{0, 0, {1}, {text("speed"), list({whole(1), decimal(2)}), text("wait_time"),
                                                list({whole(1), decimal(3)})}},
                                    {30, 40, {}, {}}});
    ASSERT_NE(net, nullptr);
    RouteFinderPlace place;
    ASSERT_TRUE(route_start(place, &facts_, net, node_at(net, 0, 0), node_at(net, 30, 40)));
    EXPECT_FLOAT_EQ(place->best_length, 50.0f);
    EXPECT_EQ(place->best_route.size(), 3u);  // the node and its two steps
}

TEST_F(RouteTest, NearTheGoalTheRouteIsTheStartAlone) {
    CompiledNet* net = compile(36, {{0, 0, {1}, {}}, {100, 0, {}, {}}});
    ASSERT_NE(net, nullptr);
    Behaviour* a = node_at(net, 0, 0);
    Behaviour* c = node_at(net, 100, 0);
    here_[0] = 91;  // 9 units away
    RouteFinderPlace place;
    ASSERT_TRUE(route_start(place, &facts_, net, a, c));
    // best_route leaves out the goal. route_next gives C after the last entry and empties the
    // place, and a further call on the empty place gives null.
    EXPECT_EQ(place->best_route, std::deque<Behaviour*>{a});
    EXPECT_EQ(route_next(place, a), c);
    EXPECT_FALSE(place);
    EXPECT_EQ(route_next(place, a), nullptr);
}

TEST_F(RouteTest, NothingIsFoundWithoutFactsPositionOrLock) {
    CompiledNet* net = compile(37, {{0, 0, {1}, {}}, {100, 0, {}, {}}});
    ASSERT_NE(net, nullptr);
    Behaviour* a = node_at(net, 0, 0);
    Behaviour* c = node_at(net, 100, 0);
    RouteFinderPlace place;
    EXPECT_FALSE(route_start(place, nullptr, net, a, c));
    EXPECT_FALSE(place);
    VehicleFacts nowhere{"tank", 1, nullptr};
    EXPECT_FALSE(route_start(place, &nowhere, net, a, c));
    // Takes the lock as a search in progress would. It must be released before the next checks, or
    // they would fail because of the lock and not for their own reason.
    ASSERT_TRUE(net->lock_search(true));
    EXPECT_FALSE(route_start(place, &facts_, net, a, c));
    net->lock_search(false);
    // A goal without a position (a bare step) gives no route.
    EXPECT_FALSE(route_start(place, &facts_, net, a, null_behaviour()));
    // The same request now succeeds, which shows that the refusals before it did not leave the net
    // locked.
    EXPECT_TRUE(route_start(place, &facts_, net, a, c));
}

}  // namespace
