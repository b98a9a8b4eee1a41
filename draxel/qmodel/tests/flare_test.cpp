// Lens flares: the frame's flare points, their collection, the fade and the
// four sprites, and the flare pass's line-of-sight query.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qmodel/flare.h"
#include "draxel/qmodel/puffer.h"
#include "draxel/qmodel/view.h"
#include "draxel/qvideo/fog.h"

namespace {

// One sprite as the hook in SetUp received it; size is the half extent, the hook's fourth number.
struct Drawn {
    float x, y, size;
};

// The hook captures nothing, so it reaches the list through this function. The list outlives a
// test, which is why SetUp empties it.
std::vector<Drawn>& drawn() {
    static std::vector<Drawn> d;
    return d;
}

class Flares : public scene_test::Scene {
protected:
    void SetUp() override {
        Scene::SetUp();
        qmod::flare_clear();
        qmod::flare_record() = qmod::FlareRecord{};
        for (int s = 0; s < 4; ++s) qmod::flare_set_texture(s, &slots_[s]);
        qmod::sprite_entry() = [](float x, float y, float, float half, qimg::TextureSlot*, float, bool) {
            drawn().push_back(Drawn{x, y, half});
        };
        drawn().clear();
        qvid::fog_state().accelerated = 0;
        float* screen = qmod::view_params().screen;
        screen[0] = 0;
        screen[1] = 0;
        screen[2] = 640;
        screen[3] = 480;
        // Flare switch on, fade from 10 to 30.
        const std::int32_t on = 1;
        const float start = 10, end = 30;
        // The switch is an int32 at byte 12 and the fade limits are floats at bytes 20 and 24, so
        // 28 bytes just hold the last one.
        std::memcpy(data_ + 12, &on, 4);
        std::memcpy(data_ + 20, &start, 4);
        std::memcpy(data_ + 24, &end, 4);
    }
    void TearDown() override {
        qmod::sprite_entry() = nullptr;
        qmod::flare_clear();
        qmod::flare_record() = qmod::FlareRecord{};
        Scene::TearDown();
    }
    // A point at distance measure `m` (depth value 1/m).
    void add(float m) {
        const float world[3] = {0, 0, 0};
        const float screen[3] = {400, 300, 1.0f / m};
        qmod::flare_add(world, screen, 0xFFFF, data_);
    }
    qimg::TextureSlot slots_[4];
    std::uint8_t data_[28] = {};
};

// The argument of flare_collect is where collecting starts: from 60 only 64 - 60 = 4 points
// remain, and from 64 none, although 650 are stored.
TEST_F(Flares, TheListDropsThe651stAndOnlyItsFirst64CanFlare) {
    for (int i = 0; i < 651; ++i) add(5);
    EXPECT_EQ(qmod::flare_count(), 650);
    EXPECT_EQ(qmod::flare_collect(0), 64);
    EXPECT_EQ(qmod::flare_collect(60), 4);
    EXPECT_EQ(qmod::flare_collect(64), 0);
    qmod::flare_clear();
    add(5);
    const std::int32_t off = 0;
    std::uint8_t quiet[28] = {};
    std::memcpy(quiet + 12, &off, 4);
    const float w[3] = {0, 0, 0}, s[3] = {1, 1, 0.5f}, flat[3] = {1, 1, 0};
    qmod::flare_add(w, s, 0, quiet);    // switch off
    qmod::flare_add(w, flat, 0, data_);  // depth 0
    qmod::flare_add(w, s, 0, nullptr);  // no data
    // Only the point from add(5) counts; each of the three calls before this fails one condition
    // and stores nothing that can be collected.
    EXPECT_EQ(qmod::flare_collect(0), 1);
}

TEST_F(Flares, TheFadeAndTheFourSprites) {
    struct Case {
        float m;
        std::size_t sprites;
        float size;
    };
    // Intensity is 1 up to the start distance and falls to 0 at the end: at 20 it is (30 - 20) /
    // (30 - 10) = 0.5, so the size is 640 x 0.5 / 16 = 20. At exactly 30 nothing is drawn.
    for (const Case k : {Case{5, 4, 40}, Case{20, 4, 20}, Case{30, 0, 0}, Case{40, 0, 0}}) {
        qmod::flare_clear();
        drawn().clear();
        add(k.m);
        ASSERT_EQ(qmod::flare_collect(0), 1);
        qmod::flare_draw(0);
        ASSERT_EQ(drawn().size(), k.sprites) << k.m;
        if (k.sprites == 0) continue;
        // Centre (320, 240), offset (80, 60), size 640 x intensity / 16.
        EXPECT_FLOAT_EQ(drawn()[0].x, 400);
        EXPECT_FLOAT_EQ(drawn()[0].size, k.size);
        // The sprites sit at fractions of the offset from the centre: 320 + 0.5 x 80 = 360 here,
        // 320 + 0.1 x 80 = 328 for the next and 320 - 80 = 240 for the last.
        EXPECT_FLOAT_EQ(drawn()[1].x, 360);
        EXPECT_FLOAT_EQ(drawn()[1].y, 270);
        EXPECT_FLOAT_EQ(drawn()[2].x, 328);
        EXPECT_FLOAT_EQ(drawn()[2].size, 0.5f * k.size);
        EXPECT_FLOAT_EQ(drawn()[3].x, 240);
        EXPECT_FLOAT_EQ(drawn()[3].y, 300);
        EXPECT_FLOAT_EQ(drawn()[3].size, 1.5f * k.size);
    }
    // Three textures: no flare.
    qmod::flare_set_texture(2, nullptr);
    EXPECT_EQ(qmod::flare_record().on, 0);
    drawn().clear();
    qmod::flare_draw(0);
    EXPECT_TRUE(drawn().empty());
    qmod::flare_set_texture(7, &slots_[0]);  // no such slot
    EXPECT_EQ(qmod::flare_record().on, 0);
}

// The pass returns 0 and still draws its four sprites, so the result is no sign of whether a flare
// appeared. first_hit starts at 0 so that a value left behind by the query would show.
TEST_F(Flares, ThePassPutsTheQueryOptionsBack) {
    add(5);
    qcls::CameraData camera{};  // no world: the query finds nothing
    qcls::di_options().first_hit = 0;
    qcls::di_options().exclude_flags = 0;
    EXPECT_EQ(qmod::draw_flares(&camera, 0), 0);
    EXPECT_EQ(drawn().size(), 4u);
    EXPECT_EQ(qcls::di_options().first_hit, 0);
}

}  // namespace
