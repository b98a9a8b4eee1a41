#include "draxel/qin/input_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "draxel/qin/host.h"

namespace {

// Maps a window pixel to a game pixel by halving, as a 1280 by 960 window over
// a 640 by 480 game does.
class HalvingHost final : public qin::Host {
public:
    int window_to_game_calls = 0;

    void game_to_window(std::int32_t& x, std::int32_t& y) override {
        x *= 2;
        y *= 2;
    }
    void window_to_game(std::int32_t& x, std::int32_t& y) override {
        ++window_to_game_calls;
        x /= 2;
        y /= 2;
    }
    void warp_pointer(std::int32_t, std::int32_t) override {
        ADD_FAILURE() << "placing the pointer warps nothing";
    }
    void screen_size(std::int32_t& w, std::int32_t& h) override {
        w = 640;
        h = 480;
    }
    std::int32_t map_key(std::int32_t) override { return 0; }
    bool keyboard_state(std::uint8_t (&)[256]) override { return true; }
    std::int32_t to_ascii(std::int32_t, std::int32_t, const std::uint8_t (&)[256], std::uint16_t&) override {
        return 0;
    }
    void* setting_blob(const char*, std::int32_t) override { return nullptr; }
};

class QinPointerTest : public ::testing::Test {
protected:
    void SetUp() override { qin::pointer_record() = qin::PointerRecord{}; }
    void TearDown() override {
        qin::set_current_host(nullptr);
        qin::pointer_record() = qin::PointerRecord{};
    }
};

TEST_F(QinPointerTest, RecordLayoutPutsPositionMovementAndMasksWhereTheCopiesReadThem) {
    qin::PointerRecord r;
    r.x = 0x01020304;
    r.y = -2;
    r.dx = 7;
    r.dy = -8;
    r.button_masks[0] = 0xaabbccdd;
    r.button_masks[1] = 0x11223344;
    unsigned char bytes[60];
    std::memcpy(bytes, &r, sizeof bytes);
    auto word = [&](int offset) {
        std::uint32_t v;
        std::memcpy(&v, bytes + offset, 4);
        return v;
    };
    EXPECT_EQ(word(0), 0x01020304u);
    EXPECT_EQ(word(4), 0xfffffffeu);
    EXPECT_EQ(word(24), 7u);
    EXPECT_EQ(word(28), 0xfffffff8u);
    EXPECT_EQ(word(52), 0xaabbccddu);
    EXPECT_EQ(word(56), 0x11223344u);
    // A fresh record is zero throughout, reserved bytes included.
    const qin::PointerRecord fresh;
    const unsigned char zeros[60] = {};
    EXPECT_EQ(std::memcmp(&fresh, zeros, 60), 0);
}

TEST_F(QinPointerTest, SetPointerPixelsMapsThroughTheCurrentHost) {
    HalvingHost host;
    qin::set_current_host(&host);
    qin::PointerRecord& p = qin::pointer_record();
    p.dx = 3;
    p.dy = 4;
    p.button_masks[0] = 1;

    qin::set_pointer_pixels(641, 480);
    EXPECT_EQ(host.window_to_game_calls, 1);
    EXPECT_EQ(p.x, 320);
    EXPECT_EQ(p.y, 240);
    // Only the position is placed.
    EXPECT_EQ(p.dx, 3);
    EXPECT_EQ(p.dy, 4);
    EXPECT_EQ(p.button_masks[0], 1u);
    EXPECT_EQ(&qin::pointer_record(), &p);
}

TEST_F(QinPointerTest, SetPointerPixelsWithTheBuiltinHostKeepsTheWindowPosition) {
    qin::set_pointer_pixels(-5, 9000);
    EXPECT_EQ(qin::pointer_record().x, -5);
    EXPECT_EQ(qin::pointer_record().y, 9000);
}

TEST_F(QinPointerTest, ResetKeysClearsTheWholePointerRecord) {
    qin::PointerRecord& p = qin::pointer_record();
    std::memset(static_cast<void*>(&p), 0xff, sizeof p);
    qin::reset_keys();
    const unsigned char zeros[60] = {};
    EXPECT_EQ(std::memcmp(&qin::pointer_record(), zeros, 60), 0);
}

TEST(QinInputStateTest, StartsWithNoCountsTheDefaultSensitivityAndNoScreen) {
    qin::InputState& s = qin::input_state();
    EXPECT_EQ(&qin::input_state(), &s);
    EXPECT_EQ(s.motion_total, 0.0);
    EXPECT_EQ(s.accel_x, 1.3f);
    EXPECT_EQ(s.accel_y, 1.3f);
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.height, 0);
}

}  // namespace
