// The route search against the plain exhaustive walk it stands for: on random
// nets (ties on a 10-unit grid, steps without positions, closed links, links
// to nowhere, to the start and to the node itself, a marked node outside the
// net, far and broken positions) both answer the same found flag, the same
// route and the same length to the bit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "korv3/ai/behaviour.h"
#include "korv3/ai/route.h"

namespace {

using namespace korv3::ai;

// Builds small random nets from one seeded generator and puts the same question to two searches:
// the exhaustive walk written out here and the one behind route_start. make_net supplies the net,
// start, goal and vehicle position, plain_search then pruned_search run on those same objects, and
// the test compares their answers. The walk marks nodes in place, so it must leave each mark as it
// found it before the second search starts. Because lengths are compared bit by bit, even the
// order of float additions matters.
class TestStep final : public Behaviour {
public:
    TestStep() : Behaviour(kNodeKind) {}
    std::int32_t link_count() override { return static_cast<std::int32_t>(links.size()); }
    Behaviour* link(std::int32_t i) override { return links[static_cast<std::size_t>(i)]; }
    // An unplaced step leaves out untouched; make_net relies on this when it asks for the start's
    // position.
    bool position(float out[3]) const override {
        if (!placed) return false;
        std::memcpy(out, at, sizeof at);
        return true;
    }
    // Closing depends on direction: a step can refuse one predecessor and still be entered from
    // another.
    bool condition(const VehicleFacts*, Behaviour* previous) override {
        return closed_from.count(previous) == 0;
    }

    std::vector<Behaviour*> links;
    bool placed = true;
    float at[3] = {0, 0, 0};
    std::set<Behaviour*> closed_from;
};

struct Answer {
    bool found = false;
    std::vector<Behaviour*> route;
    float length = 0;
};

float distance(const float a[3], const float b[3]) {
    const float dx = b[0] - a[0];
    const float dy = b[1] - a[1];
    const float dz = b[2] - a[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The plain walk: every path from the start in link order, depth first,
// marking the behaviours on the path, cut where it is no shorter than the
// best so far; the first of equal routes stays.
struct PlainWalk {
    const VehicleFacts* facts;
    Behaviour* goal;
    std::vector<Behaviour*> path;
    std::vector<Behaviour*> best;
    float best_length = 3.4028235e38f;
    float length = 0;
    float position[3];
    bool found = false;

    void visit(Behaviour* b) {
        // The goal is tested before its mark, so a goal that is already marked can still be
        // reached. It is not pushed on the path: a route ends with the step before it, and is
        // empty when the start is the goal.
        if (b == goal) {
            found = true;
            // Strictly greater, so a second route of length 20 does not replace the first. An
            // infinite or NaN length sets found but records no route.
            if (best_length > length) {
                best = path;
                best_length = length;
            }
            return;
        }
        // The negated form also cuts a NaN length, which a plain length >= best_length would let
        // through.
        if ((b->mark & 1) != 0 || !(best_length > length)) return;
        b->mark = static_cast<std::uint8_t>(b->mark | 1);
        path.push_back(b);
        for (std::int32_t i = 0; i < b->link_count(); ++i) {
            Behaviour* link = b->link(i);
            Behaviour* t = link != nullptr ? link->as_behaviour() : nullptr;
            if (t == nullptr || !t->condition(facts, b)) continue;
            // Saved and put back, not subtracted: float addition does not undo exactly, and a
            // length that became infinite or NaN would spoil the links after it.
            const float length_before = length;
            float before[3];
            std::memcpy(before, position, sizeof before);
            float at[3];
            // An unplaced step adds nothing and keeps the last position. From x = 0 through an
            // unplaced step to x = 20, the whole 20 is added at the last one.
            if (t->position(at)) {
                length += distance(position, at);
                std::memcpy(position, at, sizeof at);
            }
            visit(t);
            length = length_before;
            std::memcpy(position, before, sizeof before);
        }
        path.pop_back();
        // Clears bit 0 alone on the way out, so other paths may pass through this step and the
        // next search finds it unmarked.
        b->mark = static_cast<std::uint8_t>(b->mark & ~1);
    }
};

Answer plain_search(const VehicleFacts* facts, CompiledNet* net, Behaviour* start, Behaviour* goal) {
    Answer a;
    // A refused lock returns before the release below; once taken, the lock is released on each
    // path through the function.
    if (!net->lock_search(true)) return a;
    float at[3];
    // A goal without a position counts as not found, even if links lead to it.
    if (goal->position(at)) {
        const float* p = facts->position;
        const float dx = at[0] - p[0], dy = at[1] - p[1], dz = at[2] - p[2];
        // Compares squared distance, so the shortcut covers a goal within about 10 units of the
        // vehicle: offsets 6 and 7 give 36 + 49 = 85 and the route is just the start. A NaN
        // coordinate fails the test and goes on to the walk.
        if (dx * dx + dy * dy + dz * dz < 99.99999618530273f) {
            a.found = true;
            a.route.assign(1, start);
            a.length = 3.4028235e38f;
        } else {
            // Lengths run from the vehicle, not from the start step, whose own position adds
            // nothing.
            PlainWalk w{facts, goal, {}, {}, 3.4028235e38f, 0, {p[0], p[1], p[2]}, false};
            w.visit(start);
            a.found = w.found;
            if (w.found) {
                a.route = w.best;
                a.length = w.best_length;
            }
        }
    }
    net->lock_search(false);
    return a;
}

Answer pruned_search(const VehicleFacts* facts, CompiledNet* net, Behaviour* start, Behaviour* goal) {
    Answer a;
    RouteFinderPlace place;
    a.found = route_start(place, facts, net, start, goal);
    // On failure the answer keeps its defaults, the same ones plain_search returns, so route and
    // length still compare equal.
    if (a.found) {
        a.route.assign(place->best_route.begin(), place->best_route.end());
        a.length = place->best_length;
    }
    return a;
}

// Comparing bits tells 0 from -0 and lets identical NaNs match, which == on floats would not.
std::uint32_t bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// One random net: its steps (owned by the net), the start, the goal and the
// vehicle's position.
struct RandomNet {
    std::unique_ptr<CompiledNet> net;
    // Links and the goal may hold its raw pointer, so it has to live through both searches.
    std::unique_ptr<TestStep> outside;  // marked, not in the net's table
    Behaviour* start = nullptr;
    Behaviour* goal = nullptr;
    float vehicle[3] = {0, 0, 0};
};

RandomNet make_net(std::mt19937& rng, int number) {
    // Gives 0 to n - 1; n must be positive. Each call advances the shared generator, so adding or
    // moving one changes the nets that follow.
    const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    RandomNet r;
    const int kind = pick(4);  // 0: grid with ties, 1: scattered, 2: mixed, 3: grid of 4-neighbour links
    const int count = kind == 3 ? 6 + pick(7) : 2 + pick(9);
    r.net = std::make_unique<CompiledNet>(number, count);
    std::vector<TestStep*> steps;
    for (int i = 0; i < count; ++i) {
        auto* s = new TestStep;
        r.net->table.push_back(s);
        steps.push_back(s);
        s->placed = kind == 3 ? pick(8) != 0 : pick(4) != 0;
        if (kind == 0 || kind == 3) {
            // For kind 3 the index fills rows of three: step 7 lands at x = 10, z = 20. Kind 0 may
            // put several steps on one point, giving legs of length zero.
            s->at[0] = 10.0f * static_cast<float>(kind == 3 ? i % 3 : pick(4));
            s->at[2] = 10.0f * static_cast<float>(kind == 3 ? i / 3 : pick(4));
        } else {
            s->at[0] = std::uniform_real_distribution<float>(0, 100)(rng);
            s->at[1] = kind == 2 && pick(3) == 0 ? std::uniform_real_distribution<float>(-5, 5)(rng) : 0.0f;
            s->at[2] = std::uniform_real_distribution<float>(0, 100)(rng);
            if (kind == 2 && pick(40) == 0) s->at[0] = pick(2) == 0 ? std::nanf("") : 3e37f;
        }
    }
    if (pick(20) == 0) {
        r.outside = std::make_unique<TestStep>();
        r.outside->mark = 1;
    }
    for (int i = 0; i < count; ++i) {
        TestStep* s = steps[static_cast<std::size_t>(i)];
        if (kind == 3) {
            const int x = i % 3, z = i / 3;
            const int around[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
            // Rotating the first direction varies link order, and with it which of several equal
            // routes is met first.
            const int first = pick(4);
            for (int k = 0; k < 4; ++k) {
                const int nx = x + around[(first + k) % 4][0], nz = z + around[(first + k) % 4][1];
                const int j = nz * 3 + nx;
                // Without the nx check, the right neighbour of step 2 would be step 3, the start
                // of the next row. j < count drops the cells missing from a partly filled last
                // row.
                if (nx >= 0 && nx < 3 && nz >= 0 && j < count)
                    s->links.push_back(steps[static_cast<std::size_t>(j)]);
            }
        } else {
            const int links = pick(4);
            for (int k = 0; k < links; ++k) {
                const int what = pick(30);
                if (what == 0) {
                    s->links.push_back(nullptr);
                } else if (what == 1 && r.outside) {
                    s->links.push_back(r.outside.get());
                } else {
                    s->links.push_back(steps[static_cast<std::size_t>(pick(count))]);
                }
            }
        }
        // A link listed twice gets two draws, but closes for this predecessor only once in the
        // set.
        for (Behaviour* t : s->links) {
            if (t != nullptr && pick(12) == 0) static_cast<TestStep*>(t)->closed_from.insert(s);
        }
    }
    r.start = steps[static_cast<std::size_t>(pick(count))];
    r.goal = pick(25) == 0 ? r.start : steps[static_cast<std::size_t>(pick(count))];
    if (pick(15) == 0 && r.outside) r.goal = r.outside.get();
    // Zeros stay in place for an unplaced start, which puts the vehicle near the origin.
    float start_at[3] = {0, 0, 0};
    r.start->position(start_at);
    r.vehicle[0] = start_at[0] + std::uniform_real_distribution<float>(-3, 3)(rng);
    r.vehicle[2] = start_at[2] + std::uniform_real_distribution<float>(-3, 3)(rng);
    if (pick(6) == 0) r.vehicle[0] = std::uniform_real_distribution<float>(0, 100)(rng);
    return r;
}

TEST(RouteWalk, ThePrunedSearchAnswersWhatThePlainWalkAnswersOnTenThousandRandomNets) {
    std::mt19937 rng(118);
    int routes = 0;
    for (int k = 0; k < 10000; ++k) {
        RandomNet r = make_net(rng, 7000 + k % 100);
        // Keeps a pointer to r.vehicle, so r must outlive both searches.
        const VehicleFacts facts{"tank", 1, r.vehicle};
        const Answer want = plain_search(&facts, r.net.get(), r.start, r.goal);
        const Answer got = pruned_search(&facts, r.net.get(), r.start, r.goal);
        ASSERT_EQ(got.found, want.found) << "net " << k;
        ASSERT_EQ(got.route, want.route) << "net " << k;
        ASSERT_EQ(bits(got.length), bits(want.length))
            << "net " << k << ": " << got.length << " " << want.length;
        // A start that is also the goal is found with an empty route and does not count here.
        routes += want.found && !want.route.empty() ? 1 : 0;
    }
    // The nets are not all trivial: most searches find a route.
    EXPECT_GT(routes, 4000);
}

}  // namespace
