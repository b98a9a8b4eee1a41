// The player's time step each frame: the values before the first frame, the
// rate of a zero-length frame, and the hooks' order as a trace.

#include "korv3/mission/player_time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TracingHooks : public korv3::PlayerHooks {
public:
    float length = 0.05f;
    std::uint32_t third = 7;
    std::int32_t kind = 1;
    std::vector<std::string> trace;

    float frame_length() override { return note("frame_length"), length; }
    std::uint32_t player_vehicle() override { return note("player_vehicle"), 5; }
    std::uint32_t second_handle() override { return note("second_handle"), 6; }
    std::uint32_t third_handle() override { return note("third_handle"), third; }
    std::uint32_t derived_handle(std::uint32_t second) override {
        return note("derived_handle " + std::to_string(second)), 7;
    }
    void handle_time_step(std::uint32_t h, float s) override { note("handle_time_step " + args(h, s)); }
    void frame_bookkeeping() override { note("frame_bookkeeping"); }
    void global_time_step_a(float s) override { note("global_time_step_a " + std::to_string(s)); }
    void global_time_step_b(float s) override { note("global_time_step_b " + std::to_string(s)); }
    std::int32_t game_kind() override { return note("game_kind"), kind; }
    void network_constant(std::int32_t v) override { note("network_constant " + std::to_string(v)); }
    std::int64_t first_time_step(std::uint32_t h, float s) override {
        return note("first_time_step " + args(h, s)), 1;
    }
    std::int64_t second_time_step(std::uint32_t h, float s) override {
        return note("second_time_step " + args(h, s)), 42;
    }

private:
    void note(const std::string& s) { trace.push_back(s); }
    static std::string args(std::uint32_t h, float s) { return std::to_string(h) + " " + std::to_string(s); }
};

class PlayerTime : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::player_time_reset();
        korv3::set_player_hooks(&hooks);
    }
    void TearDown() override {
        korv3::set_player_hooks(nullptr);
        korv3::player_time_reset();
    }
    TracingHooks hooks;
};

TEST_F(PlayerTime, BeforeTheFirstFrame) {
    EXPECT_FLOAT_EQ(korv3::player_time_step(), 0.1f);
    EXPECT_FLOAT_EQ(korv3::player_step_rate(), 0.0f);
    EXPECT_FLOAT_EQ(korv3::player_gravity(), 20.0f);
    EXPECT_EQ(korv3::player_frames(), 0);
}

TEST_F(PlayerTime, StepRateOfAFrame) {
    for (auto [length, rate] : {std::pair{0.05f, 20.0f}, std::pair{0.0f, 10000.0f}, std::pair{0.25f, 4.0f}}) {
        hooks.length = length;
        korv3::player_frame_time();
        EXPECT_FLOAT_EQ(korv3::player_time_step(), length);
        EXPECT_FLOAT_EQ(korv3::player_step_rate(), rate);
    }
    EXPECT_EQ(korv3::player_frames(), 3);
}

TEST_F(PlayerTime, TheHooksInTheirOrder) {
    struct Case {
        const char* name;
        std::uint32_t third;
        std::int32_t kind;
        std::vector<std::string> trace;
    };
    const std::string s = std::to_string(0.05f);
    const std::vector<std::string> head = {"frame_length",  "player_vehicle", "handle_time_step 5 " + s,
                                           "second_handle", "third_handle",   "derived_handle 6"};
    auto with = [&](std::vector<std::string> middle, std::vector<std::string> tail) {
        std::vector<std::string> t = head;
        t.insert(t.end(), middle.begin(), middle.end());
        t.insert(t.end(),
                 {"frame_bookkeeping", "global_time_step_a " + s, "global_time_step_b " + s, "game_kind"});
        t.insert(t.end(), tail.begin(), tail.end());
        t.insert(t.end(), {"first_time_step 5 " + s, "second_time_step 6 " + s});
        return t;
    };
    const Case cases[] = {
        {"third is derived, campaign", 7, 1, with({"handle_time_step 7 " + s}, {})},
        {"third is another, instant action", 8, 2, with({}, {"network_constant 10"})},
        {"multiplayer", 7, 3, with({"handle_time_step 7 " + s}, {"network_constant 10"})},
        {"kind 4", 8, 4, with({}, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hooks.trace.clear();
        hooks.third = c.third;
        hooks.kind = c.kind;
        EXPECT_EQ(korv3::player_frame_time(), 42);
        EXPECT_EQ(hooks.trace, c.trace);
    }
}

}  // namespace
