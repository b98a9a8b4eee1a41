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
    // Equal to the 7 that old_word_at_64 answers. Setting it to 8 makes the two differ, and then
    // no update_stealth line is expected.
    std::uint32_t stealth = 7;
    std::int32_t kind = 1;
    std::vector<std::string> trace;

    // The comma operator runs note first and then yields the value after it, so the call is in the
    // trace before its answer is used.
    float frame_step() override { return note("frame_step"), length; }
    std::uint32_t player_vehicle_handle() override { return note("player_vehicle_handle"), 5; }
    std::uint32_t old_global_5f4c8c() override { return note("old_global_5f4c8c"), 6; }
    std::uint32_t old_global_609a2c() override { return note("old_global_609a2c"), stealth; }
    // The address goes into the line but does not affect the answer, so the trace shows that the 6
    // from old_global_5f4c8c was passed on.
    std::uint32_t old_word_at_64(std::uint32_t address) override {
        return note("old_word_at_64 " + std::to_string(address)), 7;
    }
    void update_player_vehicle(std::uint32_t h, float s) override {
        note("update_player_vehicle " + args(h, s));
    }
    void update_stealth(std::uint32_t h, float s) override { note("update_stealth " + args(h, s)); }
    void clear_old_global_6099c0() override { note("clear_old_global_6099c0"); }
    void update_entities(float s) override { note("update_entities " + std::to_string(s)); }
    void update_wrecks(float s) override { note("update_wrecks " + std::to_string(s)); }
    std::int32_t game_kind() override { return note("game_kind"), kind; }
    void update_texture_cycles(std::int32_t v) override {
        note("update_texture_cycles " + std::to_string(v));
    }
    void player_vehicle_refresh(std::uint32_t h, float s) override {
        note("player_vehicle_refresh " + args(h, s));
    }
    void update_view(std::uint32_t h, float s) override { note("update_view " + args(h, s)); }

private:
    void note(const std::string& s) { trace.push_back(s); }
    // std::to_string prints a float with six decimals, so handle 5 and step 0.05f give "5
    // 0.050000".
    static std::string args(std::uint32_t h, float s) { return std::to_string(h) + " " + std::to_string(s); }
};

class PlayerTime : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::player_time_reset();
        korv3::set_player_hooks(&hooks);
    }
    void TearDown() override {
        // hooks is a member of the fixture and is destroyed after TearDown, so the module has to
        // let go of its pointer here or be left with a dangling one.
        korv3::set_player_hooks(nullptr);
        korv3::player_time_reset();
    }
    TracingHooks hooks;
};

TEST_F(PlayerTime, BeforeTheFirstFrame) {
    EXPECT_FLOAT_EQ(korv3::player_time_step(), 0.1f);
    // The rate is 0 and not the 10 that a step of 0.1 would give: no frame has worked it out yet.
    EXPECT_FLOAT_EQ(korv3::player_step_rate(), 0.0f);
    EXPECT_FLOAT_EQ(korv3::player_gravity(), 20.0f);
    EXPECT_EQ(korv3::player_frames(), 0);
}

TEST_F(PlayerTime, StepRateOfAFrame) {
    // The rate is one over the length: 1 / 0.05 = 20 and 1 / 0.25 = 4. A length of 0 has no such
    // quotient and must give 10000; its frame still counts, hence 3 frames at the end.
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
        std::uint32_t stealth;
        std::int32_t kind;
        std::vector<std::string> trace;
    };
    const std::string s = std::to_string(0.05f);
    // The six calls that open every case. The 5 answered for the vehicle's handle comes back in
    // update_player_vehicle, and the 6 from old_global_5f4c8c as the address.
    const std::vector<std::string> head = {
        "frame_step",        "player_vehicle_handle", "update_player_vehicle 5 " + s,
        "old_global_609a2c", "old_global_5f4c8c",     "old_word_at_64 6"};
    // Builds a whole expected trace: head, then middle (the stealth update), the four fixed calls
    // up to game_kind, tail (the texture cycles), and last the refresh and view calls.
    auto with = [&](std::vector<std::string> middle, std::vector<std::string> tail) {
        std::vector<std::string> t = head;
        t.insert(t.end(), middle.begin(), middle.end());
        t.insert(t.end(),
                 {"clear_old_global_6099c0", "update_entities " + s, "update_wrecks " + s, "game_kind"});
        t.insert(t.end(), tail.begin(), tail.end());
        // The vehicle's handle and old_global_5f4c8c are expected to be asked for again here, not
        // remembered from the start of the frame.
        t.insert(t.end(), {"player_vehicle_handle", "player_vehicle_refresh 5 " + s, "old_global_5f4c8c",
                           "update_view 6 " + s});
        return t;
    };
    // A stealth handle equal to the watched 7 brings update_stealth. Kinds 2 and 3 bring
    // update_texture_cycles, kinds 1 and 4 do not.
    const Case cases[] = {
        {"the stealth vehicle is the watched one, campaign", 7, 1, with({"update_stealth 7 " + s}, {})},
        {"another, instant action", 8, 2, with({}, {"update_texture_cycles 10"})},
        {"multiplayer", 7, 3, with({"update_stealth 7 " + s}, {"update_texture_cycles 10"})},
        {"kind 4", 8, 4, with({}, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One hooks object serves all the cases, so the lines of the case before must go first.
        hooks.trace.clear();
        hooks.stealth = c.stealth;
        hooks.kind = c.kind;
        korv3::player_frame_time();
        EXPECT_EQ(hooks.trace, c.trace);
    }
}

// The module's own object keeps the defaults and tells nothing: "notmech",
// a mech index and player controls of 0 (read through its own peek32).
TEST(DefaultPlayerHooks, AnswerAsTheOldDefaultsWithNothingReported) {
    korv3::set_player_hooks(nullptr);
    korv3::PlayerHooks* h = korv3::player_hooks();
    EXPECT_STREQ(h->mech_key(3), "notmech");
    EXPECT_EQ(h->mech_index(0x100001u), 0);
    EXPECT_EQ(h->player_controls(0x100001u), 0u);
    EXPECT_EQ(h->controls_handle(0x1234u), 0x1234u);
    EXPECT_EQ(h->create_mech(1, 2, 3, "x"), 0u);
}

// A default that reports passes its label and values on through slot 1.
TEST(PlayerHooks, DefaultBodiesReportTheirOldRoutine) {
    // Replaces unported alone, so the calls below run the interface's default bodies and end up
    // here.
    struct Recording : korv3::PlayerHooks {
        std::vector<std::string> lines;
        std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
            std::string line = name;
            // An argument with a text is written as that text, one with a null text as its value
            // in decimal: 0x100002 becomes 1048578.
            for (const qgame::UnportedArg* a = args.begin; a != args.end; ++a)
                line += a->text != nullptr ? std::string(" ") + a->text : " " + std::to_string(a->value);
            lines.push_back(line);
            return 0;
        }
    } r;
    (void)r.create_mech(4, 0x100002u, 1, "Kell");
    r.report(0x200, 335, "no net");
    r.set_node_action(0x100003u, 0x004a1160u);
    EXPECT_EQ(r.lines, (std::vector<std::string>{"0x00414150 4 1048578 1 Kell",
                                                 "0x0049bfd0 512 C:\\morvane\\Korv3\\player.cpp 335 no net",
                                                 "0x004eb450 1048579 4854112"}));
}

}  // namespace
