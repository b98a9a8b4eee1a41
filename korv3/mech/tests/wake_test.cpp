// A leg's wake: the step by the speed's size, one animation start per change
// of step following the wake node, the stop, and the wake's node under the
// world.

#include "korv3/mech/wake.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qeffect/anim.h"

namespace {

// The tests run a leg's wake with its three animation calls replaced by fakes, so no real effect
// is needed. The lookup turns a name into the address of one of these entries, and play and stop
// write to g_log, where the order of calls can be read as strings. The fixture installs the fakes
// and empties the log before it makes the world node. It removes them before deleting that node,
// so a test frees its wake itself while the fakes are still in place.
qeff::AnimEntry g_effects[3];
const char* const kNames[3] = {"slow", "middle", "fast"};
std::vector<std::string> g_log;
qcls::Node* g_followed = nullptr;

// Entries are told apart by address alone; a pointer from elsewhere, null included, gives "?".
std::string name_of(const qeff::AnimEntry* e) {
    for (int i = 0; i < 3; ++i)
        if (e == &g_effects[i]) return kNames[i];
    return "?";
}

// An unknown name gives null, which is how a test gets a wake with a missing effect.
qeff::AnimEntry* fake_by_name(const char* name) {
    for (int i = 0; i < 3; ++i)
        if (std::strcmp(name, kNames[i]) == 0) return &g_effects[i];
    return nullptr;
}
qeff::AnimEntry* fake_play(qeff::AnimEntry* definition, qcls::Node* node) {
    g_log.push_back("play " + name_of(definition));
    g_followed = node;
    // The definition itself is returned as the running animation, so a test can compare it with
    // g_effects and stop can log the same name.
    return definition;
}
void fake_stop(qeff::AnimEntry* animation) {
    g_log.push_back("stop " + name_of(animation));
}

bool active(const qcls::Node* node) {
    return (node->flags & qcls::kActive) != 0;
}

class WakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::wake_anim_calls() = {&fake_by_name, &fake_play, &fake_stop};
        g_log.clear();
        g_followed = nullptr;
        world = qcls::object3d_create();
        ASSERT_NE(world, nullptr);
    }
    void TearDown() override {
        korv3::wake_anim_calls() = {};
        qcls::node_delete_tree(world);
    }
    qcls::Node* world = nullptr;
};

TEST(WakeStep, ByTheSpeedsSize) {
    // Only the size counts, and each limit belongs to the higher step: below 0.2 gives 0, from 0.2
    // gives 1, from 0.5 gives 2. So -0.5 gives 2, while -0.1 gives 0.
    const struct {
        float speed;
        std::int32_t step;
    } cases[] = {{0.0f, 0}, {0.19f, 0}, {0.2f, 1},  {-0.2f, 1}, {0.49f, 1},
                 {0.5f, 2}, {-0.5f, 2}, {-0.1f, 0}, {3.0f, 2}};
    for (const auto& c : cases) EXPECT_EQ(korv3::wake_step(c.speed), c.step) << c.speed;
}

TEST_F(WakeTest, MadeUnderTheWorldWithItsThreeEffects) {
    EXPECT_EQ(korv3::wake_new(nullptr, "slow", "middle", "fast"), nullptr);
    korv3::Wake* wake = korv3::wake_new(world, "slow", "nothing", "fast");
    ASSERT_NE(wake, nullptr);
    ASSERT_NE(wake->node, nullptr);
    EXPECT_STREQ(wake->node->name, "wake_node");
    ASSERT_EQ(world->child_count, 1);
    EXPECT_EQ(world->children[0], wake->node);
    EXPECT_EQ(wake->effects[0], &g_effects[0]);
    EXPECT_EQ(wake->effects[1], nullptr);
    EXPECT_EQ(wake->effects[2], &g_effects[2]);
    // No speed gives -1, so the first update counts as a change even at step 0.
    EXPECT_EQ(wake->step, -1);
    EXPECT_EQ(wake->running, nullptr);

    // A step whose effect is missing runs nothing but is taken.
    korv3::Wake::update(wake, 0.3f);
    EXPECT_EQ(wake->step, 1);
    EXPECT_EQ(wake->running, nullptr);
    EXPECT_TRUE(g_log.empty());

    // The size 0.9 moves step 1 to 2. Nothing was running, so no stop comes before the play; the
    // "stop fast" comes from wake_free.
    korv3::Wake::update(wake, 0.9f);
    korv3::wake_free(wake, world);
    EXPECT_EQ(world->child_count, 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"play fast", "stop fast"}));
}

TEST_F(WakeTest, UpdateStartsOneAnimationPerChangeOfStepFollowingTheWakeNode) {
    korv3::Wake* wake = korv3::wake_new(world, "slow", "middle", "fast");
    ASSERT_NE(wake, nullptr);
    // The steps are 0, 1, 1 and 2. The repeated 0.3 adds nothing to the log, and each real change
    // stops the old animation before it plays the new one.
    for (float speed : {0.1f, 0.3f, 0.3f, -0.7f}) korv3::Wake::update(wake, speed);
    EXPECT_EQ(g_log, (std::vector<std::string>{"play slow", "stop slow", "play middle", "stop middle",
                                               "play fast"}));
    EXPECT_EQ(g_followed, wake->node);
    EXPECT_EQ(wake->step, 2);
    EXPECT_EQ(wake->running, &g_effects[2]);
    EXPECT_TRUE(active(wake->node));

    // The stop leaves no animation, the node inactive and no step: the same speed starts it again.
    g_log.clear();
    korv3::Wake::stop(wake);
    EXPECT_EQ(wake->running, nullptr);
    EXPECT_EQ(wake->step, -1);
    EXPECT_FALSE(active(wake->node));
    // A second stop finds nothing running and logs nothing, so the list below holds a single "stop
    // fast".
    korv3::Wake::stop(wake);
    korv3::Wake::update(wake, 0.7f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"stop fast", "play fast"}));
    EXPECT_TRUE(active(wake->node));
    korv3::wake_free(wake, world);
}

TEST_F(WakeTest, NullWakeDoesNothing) {
    // Each of the three calls has to return before it touches the wake, and the free also leaves
    // the world's children alone.
    korv3::Wake::update(nullptr, 1.0f);
    korv3::Wake::stop(nullptr);
    korv3::wake_free(nullptr, world);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(world->child_count, 0);
}

}  // namespace
