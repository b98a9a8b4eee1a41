// The fog colour and its records, the fog amounts of spheres and vertices.

#include <array>

#include "draxel/qutil/math3d.h"
#include "draxel/qvideo/tests/pipeline_fixture.h"

namespace qvid_test {
namespace {

// Drives the fog setters with small numbers and checks the results in two places: the module's own
// state, read back through accessors such as fog_state(), and the calls recorded by the fixture,
// which sent() turns into a list of integer colours in the order they went out. That state lives
// outside the fixture, so SetUp puts the flag, the output and the colour records into a known
// condition before each test. Range and layer are set before fog amounts are asked for.
class FogTest : public PipelineTest {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        qvid::fog_state().accelerated = 1;
        qvid::fog_state().output = &qvid::send_fog_colour;
        qvid::fog_colour_record() = qvid::ColourRecord{};
        qvid::ambient_colour_record() = qvid::ColourRecord{};
        qvid::light_colour_record() = qvid::ColourRecord{};
    }
    std::vector<std::array<std::uint32_t, 3>> sent() const {
        std::vector<std::array<std::uint32_t, 3>> s;
        for (const auto* c : out.of(Call::set_fog_color)) s.push_back({c->fog[0], c->fog[1], c->fog[2]});
        return s;
    }
};

TEST_F(FogTest, AColourIsSentOnlyWhenItChanges) {
    qvid::set_fog_colour(0.5f, 0.25f, 1.0f);
    qvid::set_fog_colour(0.5f, 0.25f, 1.0f);
    // 127.5 + 0.5 truncates to 128; 63.75 to 64.
    EXPECT_EQ(sent(), (std::vector<std::array<std::uint32_t, 3>>{{128, 64, 255}}));
    // 0.99 * 255 + 0.5 is 252.95, which truncates to 252 and no longer matches the 255 sent
    // before, so a second call goes out.
    qvid::set_fog_colour(0.5f, 0.25f, 0.99f);
    EXPECT_EQ(sent().size(), 2u);
}

TEST_F(FogTest, ColourRecordsIgnoreChangesBelowTheTolerance) {
    float c[3] = {0.2f, 0.4f, 0.6f};
    qvid::set_colour_record(c);
    ASSERT_EQ(sent().size(), 1u);
    // As a byte this red would change, from 51.5 (51) to 52.775 (52), so it is the tolerance on
    // the floats that holds the call back. The record stays at 0.2 and does not drift with small
    // steps.
    float d[3] = {0.205f, 0.4f, 0.6f};
    qvid::set_colour_record(d);
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_EQ(qvid::fog_colour_record().colour[0], 0.2f);
    float e[3] = {0.2f, 0.4f, 0.62f};
    qvid::set_colour_record(e);
    EXPECT_EQ(sent().size(), 2u);
}

TEST_F(FogTest, ColourRecordsClampTheCallersColourInPlace) {
    // The array must be writable: values outside 0 to 1 are corrected in the caller's own memory,
    // and the clamped values are what goes out.
    float c[3] = {1.2f, -0.5f, 0.5f};
    qvid::set_colour_record(c);
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_EQ(c[1], 0.0f);
    EXPECT_EQ(c[2], 0.5f);
    EXPECT_EQ(sent().back(), (std::array<std::uint32_t, 3>{255, 0, 128}));
}

TEST_F(FogTest, NothingReachesTheOutputWhileNotAccelerated) {
    qvid::fog_state().accelerated = 0;
    float c[3] = {0.5f, 0.5f, 0.5f};
    qvid::set_colour_record(c);
    qvid::set_fog_colour(1, 1, 1);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(qvid::fog_colour_record().colour[0], 0.5f);
}

TEST_F(FogTest, AmbientColourIsStagedAndSentByTheFlush) {
    float c[3] = {0.0f, 1.0f, 0.0f};
    qvid::set_ambient_colour(c);
    EXPECT_TRUE(sent().empty());
    // The first flush sends the staged colour; the second finds it unchanged and sends nothing,
    // hence a single entry.
    qvid::flush_fog_colour();
    qvid::flush_fog_colour();
    EXPECT_EQ(sent(), (std::vector<std::array<std::uint32_t, 3>>{{0, 255, 0}}));
}

TEST_F(FogTest, LightColourKeepsItsBrightestChannel) {
    struct Row {
        float r, g, b;
        int brightest;
    };
    // Ties go to the lower index: three equal channels give 0, and 0.2, 0.5, 0.5 gives 1, not 2.
    const Row rows[] = {{0.5f, 0.5f, 0.5f, 0}, {0.5f, 0.2f, 0.9f, 2}, {0.9f, 0.2f, 0.5f, 0},
                        {0.2f, 0.5f, 0.5f, 1}, {0.2f, 0.5f, 0.6f, 2}};
    for (const Row& r : rows) {
        const float c[3] = {r.r, r.g, r.b};
        qvid::set_light_colour(c);
        EXPECT_EQ(qvid::light_colour().brightest, r.brightest) << r.r << " " << r.g << " " << r.b;
        EXPECT_EQ(qvid::light_colour().colour[1], r.g * 255.0f);
    }
    float c[3] = {0.1f, 0.9f, 0.3f};
    qvid::set_light_colour_record(c);
    EXPECT_EQ(qvid::light_colour().brightest, 1);
}

TEST_F(FogTest, EqualRangeEndsKeepTheFormerReciprocal) {
    qvid::set_fog_near(10);
    qvid::set_fog_far(50);
    EXPECT_EQ(qvid::fog_colour_switch().inverse_range, 1.0f / 40.0f);
    EXPECT_EQ(qvid::fog_colour_switch().far_squared, 2500.0f);
    // Near now equals far, and 1 / (50 - 50) would divide by zero, so the reciprocal of the last
    // usable range, 1/40, stays in place.
    qvid::set_fog_near(50);
    EXPECT_EQ(qvid::fog_colour_switch().inverse_range, 1.0f / 40.0f);
    qvid::set_fog_top(0);
    qvid::set_fog_bottom(-20);
    EXPECT_EQ(qvid::fog_colour_switch().inverse_layer, 1.0f / 20.0f);
}

TEST_F(FogTest, FogOfSpheres) {
    qvid::set_fog_near(10);
    qvid::set_fog_far(110);
    qvid::set_fog_top(40);
    qvid::set_fog_bottom(-60);
    struct Row {
        float x, y, z, r;
        float want;
    };
    // Every altitude is 0 (the layer matrix is never filled): the layer factor
    // is (top - max(-r, bottom)) / (top - bottom) when the sphere reaches above the bottom.
    const Row rows[] = {
        {0, 0, 5, 4, 0.0f},                                      // d + r <= near
        {0, 0, 200, 10, (40.0f - (-10.0f)) / 100.0f},            // beyond far
        {0, 0, 64, 0, (64.0f - 10.0f) / 100.0f * 0.4f},          // inside the range (asqrt(4096) is 64)
        {0, 0, 64, 100, 1.0f},                                  // reaches far, bottom caps the layer
        {30, 0, 40, 0, (math3d::asqrt(2500.0f) - 10.0f) / 100.0f * 0.4f},  // the approximate horizontal distance
    };
    // Third row worked out: distance 64 gives (64 - 10) / 100 = 0.54, the layer gives (40 - 0) /
    // 100 = 0.4, and the product is 0.216. In the fourth, radius 100 carries the sphere past far,
    // and -100 is capped at the bottom -60, so both factors are 1.
    for (const Row& r : rows) {
        const float c[3] = {r.x, r.y, r.z};
        EXPECT_NEAR(qvid::fog_of_sphere(c, r.r), r.want, 1e-6f) << r.x << " " << r.z << " " << r.r;
    }
    qvid::set_fog_top(-1);
    const float c[3] = {0, 0, 60};
    EXPECT_EQ(qvid::fog_of_sphere(c, 0), 0.0f);  // at or above the layer top: clear
    // Wholly beyond far and below the layer bottom: full fog.
    qvid::set_fog_top(100);
    qvid::set_fog_bottom(50);
    const float far[3] = {0, 0, 500};
    EXPECT_EQ(qvid::fog_of_sphere(far, 1), 1.0f);
}

TEST_F(FogTest, FogOfVertices) {
    qvid::set_fog_colour(0.0f, 0.5f, 1.0f);
    out.calls.clear();
    qvid::fog_state().current[0] = 0;
    qvid::fog_state().last_sent[0] = 0;
    // These are the colour set above times 255 (0.5 gives 127.5), so fog_vertices finds nothing
    // new to send.
    qvid::fog_state().last_sent[1] = 127.5f;
    qvid::fog_state().last_sent[2] = 255;
    qvid::set_fog_near(10);
    qvid::set_fog_far(110);
    qvid::set_fog_top(40);
    qvid::set_fog_bottom(-60);
    // Five points as x, y, z triples. The last is only about 0.5 past near, which gives an amount
    // near 0.002: below 1/255, yet stored as it is and not cut to 0.
    const float points[] = {0, 0, 5, 0, 0, 200, 0, 0, 64, 30, 0, 40, 0, 0, 10.5f};
    qvid::fog_geometry().positions = points;
    EXPECT_EQ(qvid::fog_vertices(5), 1);
    const float* a = qvid::fog_geometry().amounts;
    EXPECT_EQ(a[0], 0.0f);
    EXPECT_FLOAT_EQ(a[1], 0.4f);  // beyond far: the layer alone
    EXPECT_FLOAT_EQ(a[2], 0.54f * 0.4f);
    EXPECT_FLOAT_EQ(a[3], (math3d::asqrt(2500.0f) - 10.0f) / 100.0f * 0.4f);
    EXPECT_FLOAT_EQ(a[4], (math3d::asqrt(110.25f) - 10.0f) / 100.0f * 0.4f);
    // The colour was already the one sent: nothing new.
    EXPECT_TRUE(sent().empty());

    // None above 1/255: result 0 and the current colour untouched.
    const float clear_points[] = {0, 0, 5, 0, 0, 10.1f};
    qvid::fog_geometry().positions = clear_points;
    qvid::fog_state().current[0] = 17;
    EXPECT_EQ(qvid::fog_vertices(2), 0);
    EXPECT_EQ(qvid::fog_state().current[0], 17.0f);
    // The array is local while fog_geometry() outlives the test, so the pointer is dropped before
    // it dangles.
    qvid::fog_geometry().positions = nullptr;
}

TEST_F(FogTest, AtMissionStartEveryPointAtAltitudeZeroIsClear) {
    qvid::reset_fog();
    qvid::set_fog_near(0);
    qvid::set_fog_far(100);
    // Distance alone would give 0.5 here, so the 0 comes from the layer that reset_fog leaves
    // behind.
    const float c[3] = {0, 0, 50};
    EXPECT_EQ(qvid::fog_of_sphere(c, 0), 0.0f);
    const float pts[] = {0, 0, 500};
    qvid::fog_geometry().positions = pts;
    EXPECT_EQ(qvid::fog_vertices(1), 0);
    qvid::fog_geometry().positions = nullptr;
}

TEST_F(FogTest, FogColourBytesFollowTheSwitch) {
    qvid::set_fog_colour(1.5f, 0.5f, -1.0f);
    std::uint8_t r = 1, g = 1, b = 1;
    qvid::fog_colour_bytes(&r, &g, &b);
    EXPECT_EQ(r + g + b, 0);
    qvid::set_fog_switch(1);
    qvid::fog_colour_bytes(&r, &g, &b);
    EXPECT_EQ(r, 255);
    // 127.5 is truncated here without the added 0.5, unlike the 128 that set_fog_colour sends for
    // the same value.
    EXPECT_EQ(g, 127);
    EXPECT_EQ(b, 0);
}

TEST_F(FogTest, LightHooksAreTheVideoModulesOwn) {
    int marker = 0;
    qvid::install_scene_callbacks(&marker);
    EXPECT_EQ(qvid::light_hooks().set_light_colour, &qvid::set_light_colour);
    EXPECT_EQ(qvid::light_hooks().flush_fog_colour, &qvid::flush_fog_colour);
    EXPECT_EQ(qvid::light_hooks().node_to_ancestor, &marker);
}

}  // namespace
}  // namespace qvid_test
