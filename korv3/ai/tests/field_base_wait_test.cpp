#include "korv3/ai/field_base_wait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draxel/switches/switches.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/brain_hooks.h"

namespace {

using namespace korv3::ai;

// The blocker (handle 5 unless a test says otherwise) stands where the test
// puts it, the player's vehicle (handle 2) somewhere else; vehicle 9's facts
// carry the raw name "big_bertha".
class WaitHooks : public BrainHooks {
public:
    EntityHandle player_vehicle_handle() override { return 2; }
    EntityHandle field_base_blocker(EntityHandle vehicle, const char* name, const float* position) override {
        asked_by = vehicle;
        asked_name = name != nullptr ? name : "null";
        asked_at = position[0];
        return blocker;
    }
    void position(EntityHandle h, float* point) override {
        for (int k = 0; k < 3; ++k)
            point[k] = h == blocker ? player_at[k] : h == 2 ? player_vehicle_at[k] : 0.0f;
    }
    void describe(EntityHandle h, EntityDescription* d) override {
        d->name = h == 9 ? "big_bertha" : nullptr;
    }
    void show_message(const char* text) override { shown.push_back(text); }

    EntityHandle blocker = 5;
    float player_at[3] = {0, 0, 0};  // the blocker's place
    float player_vehicle_at[3] = {1000, 0, 0};
    std::vector<std::string> shown;
    EntityHandle asked_by = 0;
    std::string asked_name;
    float asked_at = -1;
};

class FieldBaseWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::switches() = korv3::Switches{};
        set_brain_hooks(&hooks_);
    }
    void TearDown() override {
        set_brain_hooks(nullptr);
        korv3::switches() = korv3::Switches{};
    }
    // Steps of 0.1 s while the vehicle creeps from x = 0 to x = `moved`.
    void steps(FieldBaseWait& wait, int count, float moved, const char* name = "Scout One") {
        for (int i = 0; i < count; ++i) {
            const float at[3] = {moved * static_cast<float>(i) / static_cast<float>(count - 1), 0, 0};
            wait.check(9, name, at, dock_, 0.1f);
        }
    }
    WaitHooks hooks_;
    const float dock_[3] = {100, 0, 0};
};

TEST_F(FieldBaseWaitTest, ToldOnceAfterFiveSecondsStandingWithTheBlockerNear) {
    hooks_.player_at[0] = 120;  // 20 units from the point
    FieldBaseWait wait;
    steps(wait, 52, 1.5f);
    EXPECT_EQ(hooks_.shown, std::vector<std::string>{"Scout One: waiting for the field base point to clear"});
    EXPECT_EQ(wait.told, 1);
    steps(wait, 80, 0.0f);
    EXPECT_EQ(hooks_.shown.size(), 1u);
}

TEST_F(FieldBaseWaitTest, MovingRestartsTheCountAndAFarBlockerKeepsItGoing) {
    hooks_.player_at[0] = 120;
    FieldBaseWait moving;
    steps(moving, 52, 2.5f * 51.0f);  // 2.5 units a step
    EXPECT_TRUE(hooks_.shown.empty());
    EXPECT_LT(moving.waited, 0.2f);

    hooks_.player_at[0] = 131;  // 31 units
    FieldBaseWait far;
    steps(far, 60, 0.0f);
    EXPECT_TRUE(hooks_.shown.empty());
    EXPECT_GT(far.waited, 5.8f);  // still counting
    hooks_.player_at[0] = 129;
    steps(far, 2, 0.0f, nullptr);
    EXPECT_EQ(hooks_.shown,
              std::vector<std::string>{"Big Bertha: waiting for the field base point to clear"});
}

TEST_F(FieldBaseWaitTest, NothingWithoutTheSmallFixesOrADockPoint) {
    hooks_.player_at[0] = 100;
    korv3::switches().small_fixes = 0;
    FieldBaseWait wait;
    steps(wait, 100, 0.0f);
    EXPECT_EQ(wait.waited, 0.0f);
    korv3::switches().small_fixes = 1;
    const float at[3] = {0, 0, 0};
    for (int i = 0; i < 100; ++i) wait.check(9, "Scout One", at, nullptr, 0.1f);
    EXPECT_EQ(wait.waited, 0.0f);
    EXPECT_TRUE(hooks_.shown.empty());
}

// The blocker is what the hooks answer, never the player's vehicle taken for
// it: none gives no notice even with the player's vehicle on the point.
TEST_F(FieldBaseWaitTest, TheBlockerIsTheOneTheHooksName) {
    struct Case {
        const char* what;
        EntityHandle blocker;
        float blocker_x, player_x;
        bool told;
    } cases[] = {
        {"none, the player's vehicle on the point", 0, 0, 100, false},
        {"another vehicle near, the player's far", 7, 110, 1000, true},
        {"another vehicle far, the player's on the point", 7, 140, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hooks_.shown.clear();
        hooks_.asked_by = 0;
        hooks_.asked_name.clear();
        hooks_.asked_at = -1;
        hooks_.blocker = c.blocker;
        hooks_.player_at[0] = c.blocker_x;
        hooks_.player_vehicle_at[0] = c.player_x;
        FieldBaseWait wait;
        steps(wait, 52, 1.5f);
        EXPECT_EQ(hooks_.shown.size(), c.told ? 1u : 0u);
        EXPECT_EQ(hooks_.asked_by, 9u);
        EXPECT_EQ(hooks_.asked_name, "Scout One");
        // Asked with the vehicle where it stands now (it crept to x = 1.5).
        EXPECT_GT(hooks_.asked_at, 1.4f);
        EXPECT_LE(hooks_.asked_at, 1.5f);
    }

    // The hooks' own answer, without a game to ask: none.
    set_brain_hooks(nullptr);
    const float at[3] = {1, 2, 3};
    EXPECT_EQ(brain_hooks()->field_base_blocker(9, "Scout One", at), 0u);
}

TEST(LancemateName, GivenRawOrDefault) {
    const struct {
        const char* name;
        const char* raw;
        const char* shown;
    } cases[] = {{nullptr, "big_bertha", "Big Bertha"},
                 {"", "ace__of_spades", "Ace  Of Spades"},
                 {nullptr, nullptr, "Lancemate"},
                 {"Scout One", "big_bertha", "Scout One"},
                 {nullptr, "x9_b", "X9 B"},
                 {nullptr, "", "Lancemate"}};
    for (const auto& c : cases) EXPECT_EQ(lancemate_name(c.name, c.raw), c.shown) << (c.raw ? c.raw : "null");
}

}  // namespace
