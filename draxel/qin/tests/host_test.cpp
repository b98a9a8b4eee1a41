/*
 * Checks which host object the module hands out and what the built-in one answers. The first test
 * calls the built-in host and looks for untouched arguments and zero answers. The second installs
 * a recording host, calls its eight operations and puts the built-in one back by passing null. The
 * current host is global, so the fixture resets it after each test.
 */
#include "draxel/qin/host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Records the calls made to it; answers with recognisable values.
class RecordingHost final : public qin::Host {
public:
    // Each operation appends its own number, so a call that landed in a different operation would
    // show up as a wrong sequence.
    std::vector<int> calls;

    void game_to_window(std::int32_t& x, std::int32_t& y) override {
        calls.push_back(1);
        x += 1;
        y += 1;
    }
    void window_to_game(std::int32_t& x, std::int32_t& y) override {
        calls.push_back(2);
        x -= 1;
        y -= 1;
    }
    void warp_pointer(std::int32_t, std::int32_t) override { calls.push_back(3); }
    void screen_size(std::int32_t& w, std::int32_t& h) override {
        calls.push_back(4);
        w = 800;
        h = 600;
    }
    std::int32_t map_key(std::int32_t key) override {
        calls.push_back(5);
        return key;
    }
    bool keyboard_state(std::uint8_t (&)[256]) override {
        calls.push_back(6);
        return true;
    }
    std::int32_t to_ascii(std::int32_t, std::int32_t, const std::uint8_t (&)[256],
                          std::uint16_t& c) override {
        calls.push_back(7);
        c = 'k';
        return 1;
    }
    qin::SettingBytes setting_blob(const char*, std::int32_t) override {
        calls.push_back(8);
        return {&blob, sizeof blob};
    }
    int blob = 0;
};

class QinHostTest : public ::testing::Test {
protected:
    void TearDown() override { qin::set_current_host(nullptr); }
};

TEST_F(QinHostTest, BuiltinHostDoesNothingReportsNoScreenAndAnswersZero) {
    qin::set_current_host(nullptr);
    qin::Host& h = qin::current_host();

    std::int32_t x = 123, y = -45;
    h.game_to_window(x, y);
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, -45);
    h.window_to_game(x, y);
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, -45);
    h.warp_pointer(10, 10);

    // Starting from sizes other than zero shows that the 0 by 0 is written and not merely left
    // over.
    std::int32_t w = 640, hh = 480;
    h.screen_size(w, hh);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(hh, 0);

    for (std::int32_t key : {0, 1, 30, 59, 221, 255, 256, -1}) EXPECT_EQ(h.map_key(key), 0) << key;

    std::uint8_t state[256];
    // The fill pattern makes a write into the array visible; the loop below expects all 256 bytes
    // unchanged although the call answered false.
    std::memset(state, 0x5a, sizeof state);
    EXPECT_FALSE(h.keyboard_state(state));
    for (std::uint8_t b : state) ASSERT_EQ(b, 0x5a);

    std::uint16_t c = 0x1234;
    EXPECT_EQ(h.to_ascii(30, 30, state, c), 0);
    EXPECT_EQ(c, 0x1234);

    EXPECT_EQ(h.setting_blob("CmdMap", 668).bytes, nullptr);
    EXPECT_EQ(h.setting_blob("CmdMap", 668).length, 0u);
    EXPECT_EQ(h.setting_blob("CmdMap", 0).bytes, nullptr);
}

TEST_F(QinHostTest, InstalledHostIsCurrentUntilNullPutsTheBuiltinBack) {
    // No host is installed at this point, so this is the built-in one, kept to compare addresses
    // at the end.
    qin::Host& builtin = qin::current_host();
    RecordingHost mine;
    qin::set_current_host(&mine);
    EXPECT_EQ(&qin::current_host(), &mine);

    // Every operation reaches the installed object in its own slot.
    qin::Host& h = qin::current_host();
    std::int32_t x = 5, y = 6, w = 0, hh = 0;
    std::uint8_t state[256] = {};
    std::uint16_t c = 0;
    h.game_to_window(x, y);
    h.window_to_game(x, y);
    h.warp_pointer(x, y);
    h.screen_size(w, hh);
    EXPECT_EQ(h.map_key(30), 30);
    EXPECT_TRUE(h.keyboard_state(state));
    EXPECT_EQ(h.to_ascii(30, 30, state, c), 1);
    EXPECT_EQ(c, 'k');
    const qin::SettingBytes got = h.setting_blob("CmdMap", 4);
    EXPECT_EQ(got.bytes, &mine.blob);
    EXPECT_EQ(got.length, sizeof mine.blob);
    // The extra brackets keep the preprocessor from splitting the list at its commas into several
    // macro arguments.
    EXPECT_EQ(mine.calls, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(w, 800);

    qin::set_current_host(nullptr);
    EXPECT_EQ(&qin::current_host(), &builtin);
}

}  // namespace
