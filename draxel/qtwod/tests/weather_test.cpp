// The weather layer's tint and ripples and the rain and snow overlays, on the
// recording host with invented camera poses and a recording renderer.

#include "draxel/qtwod/weather.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "draxel/qtwod/console.h"
#include "draxel/qtwod/tests/fake_host.h"
#include "draxel/qutil/game_rand.h"

namespace {

using qtwod::Weather;
using qtwod_test::FakeHost;

// One call of the tint hook. The clip is kept as a pointer, so tests can check that the very
// rectangle they set was passed on.
struct Tinted {
    std::uint16_t colour;
    float strength;
    const qtwod::Rect* clip;
};
// The hook is a plain function with no context argument, so its record has to live in static
// storage; SetUp empties it.
std::vector<Tinted>& tints() {
    static std::vector<Tinted> all;
    return all;
}
void record_tint(std::uint16_t colour, float strength, const qtwod::Rect* clip) {
    tints().push_back({colour, strength, clip});
}

// The renderer and the scene as the overlays see them.
struct Scene {
    // Returned by reference so that a test can move or turn the camera between frames.
    static qtwod::WeatherCamera& pose() {
        static qtwod::WeatherCamera p;
        return p;
    }
    static std::vector<std::vector<qtwod::WeatherVertex>>& quads() {
        static std::vector<std::vector<qtwod::WeatherVertex>> all;
        return all;
    }
    static int& uploads() {
        static int n = 0;
        return n;
    }
    static bool& hardware() {
        static bool on = true;
        return on;
    }
    static const qtwod::WeatherServices& services() {
        // Captureless lambdas over the statics above, as the table outlives any one test. The
        // camera pointer is ignored and the pose call reports success, so the tests can pass the
        // address of any int as a camera.
        static const qtwod::WeatherServices s{
            [](void*, qtwod::WeatherCamera* out) {
                *out = pose();
                return true;
            },
            nullptr,
            [] { return hardware(); },
            [](const qtwod::WeatherTexture&) { ++uploads(); },
            [](const qtwod::WeatherVertex q[4], const qtwod::WeatherTexture&) { quads().push_back({q, q + 4}); },
            nullptr};
        return s;
    }
};

class WeatherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts the generator from the same state for every test, so particle places do not
        // depend on which tests ran before.
        korv3::random_state() = korv3::RandomState{};
        qtwod::set_tint_hook(&record_tint);
        qtwod::set_weather_services(&Scene::services());
        tints().clear();
        Scene::quads().clear();
        Scene::uploads() = 0;
        Scene::hardware() = true;
        Scene::pose() = qtwod::WeatherCamera{};
        // weather_layer() is shared between tests and holds its clips as bare pointers, so what an
        // earlier test left must go.
        qtwod::weather_layer().clips[0] = nullptr;
        qtwod::weather_layer().clips[1] = nullptr;
    }
    void TearDown() override {
        qtwod::set_tint_hook(nullptr);
        qtwod::set_weather_services(nullptr);
        // The clips may point at this fixture's own screen or at a test's local rectangle, which
        // would dangle in the shared layer.
        qtwod::weather_layer().clips[0] = nullptr;
        qtwod::weather_layer().clips[1] = nullptr;
    }
    FakeHost host;
    const qtwod::Rect screen{0, 0, 640, 480};
};

TEST_F(WeatherTest, TheLayerStartsWithItsTintAndFiveHiddenRipples) {
    // A layer of its own, so overlays or ripples put into the shared one cannot disturb the list.
    const qtwod::WeatherLayer layer;
    EXPECT_EQ(layer.active, 1);
    EXPECT_EQ(layer.first, &layer.tint);
    // The walk follows the list from the tint through the ripples in array order and has to end in
    // null after the last.
    const qtwod::Object2D* o = layer.tint.next;
    for (const qtwod::Ripple& r : layer.ripples) {
        EXPECT_EQ(o, &r);
        EXPECT_NE(r.flags & qtwod::kHidden, 0u);
        o = o->next;
    }
    EXPECT_EQ(o, nullptr);
}

TEST_F(WeatherTest, TheTintShowsForOneFrameOverEachClipRectangle) {
    const qtwod::Rect right{320, 0, 640, 480};
    qtwod::weather_set_clip(0, &screen);
    qtwod::weather_set_clip(1, &right);
    // There are only slots 0 and 1; index 2 must leave both alone, which the next line checks for
    // slot 1.
    qtwod::weather_set_clip(2, nullptr);  // ignored
    EXPECT_EQ(qtwod::weather_layer().clips[1], &right);
    qtwod::weather_set_tint(0x1234, 0.25);
    qtwod::weather_update(1.0f / 30.0f);
    // One tint for each slot that has a rectangle, in slot order.
    ASSERT_EQ(tints().size(), 2u);
    EXPECT_EQ(tints()[0].colour, 0x1234);
    EXPECT_FLOAT_EQ(tints()[0].strength, 0.25f);
    EXPECT_EQ(tints()[0].clip, &screen);
    EXPECT_EQ(tints()[1].clip, &right);
    qtwod::weather_update(1.0f / 30.0f);
    EXPECT_EQ(tints().size(), 2u) << "the tint holds for one frame only";
}

TEST_F(WeatherTest, SixRipplesInOneFrameReuseTheFifthSlot) {
    qtwod::weather_set_clip(0, &screen);
    // Drops what the host recorded so far, so the later search sees only this test's drawing.
    host.take();
    // Ripple i sits at x = 10 * i. The first five fill slots 0 to 4, and the sixth writes over
    // slot 4, replacing x 40 with 50.
    for (std::int32_t i = 0; i < 6; ++i) qtwod::weather_add_ripple(10 * i, 5, 1, 9, 2, 4.0f, 0.5f);
    qtwod::WeatherLayer& layer = qtwod::weather_layer();
    // The count stops at 4, the index of the last slot, so a further ripple lands there and not
    // past the array.
    EXPECT_EQ(layer.ripple_count, 4);
    EXPECT_EQ(layer.ripples[3].x(), 30);
    EXPECT_EQ(layer.ripples[4].x(), 50) << "the sixth took the fifth's slot";
    // Even an update of zero seconds draws the ripples and resets the count, so their life is
    // counted in frames and not in time.
    qtwod::weather_update(0.0f);
    EXPECT_EQ(layer.ripple_count, 0);
    const std::string drawn = host.take();
    for (const char* x : {"ripple 0 5", "ripple 10 5", "ripple 20 5", "ripple 30 5", "ripple 50 5"})
        EXPECT_NE(drawn.find(x), std::string::npos) << x << " in " << drawn;
    EXPECT_EQ(drawn.find("ripple 40 5"), std::string::npos) << drawn;
    qtwod::weather_update(0.0f);
    EXPECT_EQ(host.take().find("ripple"), std::string::npos) << "ripples show for one frame";
}

TEST_F(WeatherTest, ARespawnFlipsAPointThatLiesOutsideTheCone) {
    // The same three draws as the respawn, made by hand from the same seed.
    bool flipped = false;
    for (std::uint32_t seed = 1; seed < 200; ++seed) {
        korv3::random_state() = korv3::RandomState{};
        korv3::game_srand(seed);
        const float r1 = static_cast<float>(korv3::game_rand());
        const float r2 = static_cast<float>(korv3::game_rand());
        const float r3 = static_cast<float>(korv3::game_rand());
        // The order of the draws matters: depth first, then x, then y. A draw of 0 gives z 0.5 and
        // x -1, and a draw of 32767 gives z 1.0 and x 0.5.
        float z = r1 * static_cast<float>(1.0 / 65534.0) + 0.5f;
        float x = r2 * static_cast<float>(3.0 / 65534.0) - 1.0f;
        if (x < -z) {
            x += 1.5f;
            z = 1.5f - z;
            flipped = true;
        }
        float y = r3 * static_cast<float>(3.0 / 65534.0) - 1.0f;
        // Tests against the depth that the x step may already have changed. With z turned from 0.6
        // to 0.9, a y of -0.7 stays, though it would have been flipped against 0.6.
        if (y < -z) {
            y += 1.5f;
            z = 1.5f - z;
        }
        korv3::random_state() = korv3::RandomState{};
        // Seeding again makes the constructor draw the same three numbers that were used by hand
        // above.
        korv3::game_srand(seed);
        qtwod::Snow snow(1);
        // A new point must have the same place in both buffers, the old and the new position of a
        // particle.
        for (const auto& buffer : snow.buffers) {
            EXPECT_FLOAT_EQ(buffer[0].x, x) << seed;
            EXPECT_FLOAT_EQ(buffer[0].y, y) << seed;
            EXPECT_FLOAT_EQ(buffer[0].z, z) << seed;
        }
    }
    // Without this the loop could pass on seeds that never reach the flip.
    EXPECT_TRUE(flipped) << "no seed drew a point to flip";
    // The example: x -0.9 with z 0.6 becomes x 0.6, z 0.9.
    float x = -0.9f, z = 0.6f;
    if (x < -z) {
        x += 1.5f;
        z = 1.5f - z;
    }
    EXPECT_NEAR(x, 0.6f, 1e-6);
    EXPECT_NEAR(z, 0.9f, 1e-6);
}

TEST_F(WeatherTest, APointStraightAheadProjectsToTheAreasMiddle) {
    qtwod::Snow snow(1);
    // Straight ahead means x and y of zero, so the depth has no effect on where the point lands:
    // 640 / 2 and 480 / 2.
    snow.buffers[0][0] = {0.0f, 0.0f, 1.0f};
    Weather::Motion m;
    m.w = 640.0f;
    m.h = 480.0f;
    const float ds = snow.project(0, m);
    // 1.5 less the depth of 1.0, the same factor that sets the widths in the tests below.
    EXPECT_FLOAT_EQ(ds, 0.5f);
    EXPECT_EQ(snow.particles[0].x, 320);
    EXPECT_EQ(snow.particles[0].y, 240);
    // Only the area's size was filled in, so the default motion gives the streak no length.
    EXPECT_EQ(snow.particles[0].dx, 0);
    EXPECT_EQ(snow.particles[0].dy, 0);
    EXPECT_FLOAT_EQ(snow.particles[0].u_end, 0.5f);
    EXPECT_FLOAT_EQ(snow.particles[0].u_start, 0.025f);
}

TEST_F(WeatherTest, FallAndWindTurnIntoTheCamerasFrame) {
    qtwod::Snow snow(1);
    // Only the address is used; the recording services answer with Scene::pose() whatever it
    // points to.
    int camera = 0;
    snow.camera = &camera;
    // With the wind off, the drift below comes from the fall and the camera alone.
    snow.wind_strength = 0.0f;
    Weather::Motion m;
    // The first call records where the camera stands, so later calls measure movement from there.
    ASSERT_TRUE(snow.frame_motion(1.0f / 30.0f, m));  // takes the camera's place
    // A camera looking along world x: its forward axis is x, its right axis -z.
    Scene::pose().axes[0] = {0.0f, 0.0f, -1.0f};
    Scene::pose().axes[2] = {1.0f, 0.0f, 0.0f};
    snow.fall_direction = {1.0f, 0.0f, 0.0f};
    snow.fall_speed = 2.0f;
    ASSERT_TRUE(snow.frame_motion(1.0f / 30.0f, m));
    // The fall runs along the camera's forward axis and brings the flakes nearer. Speed 2 for a
    // thirtieth of a second gives 0.2, twice the 0.1 of speed 1.
    EXPECT_NEAR(m.drift.z, -0.2f, 1e-6);
    EXPECT_NEAR(m.drift.x, 0.0f, 1e-6);
    EXPECT_NEAR(m.streak.z, -0.1f, 1e-6) << "the streak is held to a tenth";
    // The camera's own motion moves the flakes the other way.
    snow.fall_speed = 0.0f;
    // With the fall stopped, the jump of 10 along the forward axis is the only source of drift,
    // far above the limit of 1.
    Scene::pose().position = {10.0f, 0.0f, 0.0f};
    ASSERT_TRUE(snow.frame_motion(1.0f / 30.0f, m));
    EXPECT_NEAR(m.drift.z, -1.0f, 1e-6) << "a drift longer than 1 is normalised";
    // With no camera there is no frame to turn into, and the call reports that by returning false.
    snow.camera = nullptr;
    EXPECT_FALSE(snow.frame_motion(1.0f / 30.0f, m));
}

TEST_F(WeatherTest, SnowThatLeavesTheConeIsRespawnedInBothBuffers) {
    qtwod::Snow snow(2);
    int camera = 0;
    snow.camera = &camera;
    snow.wind_strength = 0.0f;
    snow.fall_direction = {0.0f, 0.0f, 1.0f};  // falls toward the camera: z drops by 0.1 a frame at speed 1
    Weather::Motion sync;
    // Zero seconds add no fall; the call only brings the remembered place up to the present pose,
    // so an earlier test's camera cannot show up as movement.
    ASSERT_TRUE(snow.frame_motion(0.0f, sync));  // the snow's record of the camera's last place
    // One step of 0.1 takes this flake to 0.45, past the near limit of 0.5, while the next goes
    // from 0.9 to 0.8 and stays.
    snow.buffers[0][0] = {0.0f, 0.0f, 0.55f};
    snow.buffers[0][1] = {0.0f, 0.0f, 0.9f};
    snow.tick(1.0f / 30.0f);
    // A tick reads the old places from one buffer, writes the new ones to the other and then
    // switches.
    EXPECT_EQ(snow.current, 1);
    // The first fell below 0.5 and came back somewhere new in both buffers.
    EXPECT_FLOAT_EQ(snow.buffers[0][0].z, snow.buffers[1][0].z);
    EXPECT_GE(snow.buffers[1][0].z, 0.5f);
    // 0.45 is where plain movement would have put it, so another value shows that it was placed
    // anew.
    EXPECT_NE(snow.buffers[1][0].z, 0.45f);
    EXPECT_NEAR(snow.buffers[1][1].z, 0.8f, 1e-6);
    // The flake that stayed keeps its old place in the buffer just read, which gives the streak
    // its other end.
    EXPECT_NEAR(snow.buffers[0][1].z, 0.9f, 1e-6);
    EXPECT_EQ(snow.particles[1].width, 2) << "trunc((1.5 - 0.9) x 3.5)";
}

TEST_F(WeatherTest, StreaksAreDrawnAsQuadsInsideTheClipOnlyOnHardware) {
    qtwod::WeatherLayer& layer = qtwod::weather_layer();
    qtwod::Snow snow(1);
    int camera = 0;
    snow.camera = &camera;
    snow.wind_strength = 0.0f;
    // No fall, no wind and a camera that stands still keep the point at depth 1, so the streak
    // starts in the middle at 320, 240.
    snow.fall_speed = 0.0f;
    snow.buffers[0][0] = {0.0f, 0.0f, 1.0f};
    snow.clip = &screen;
    qtwod::weather_set_clip(0, &screen);
    // The layer links the overlay itself, so it has to be taken out again before snow goes out of
    // scope.
    layer.add(&snow);
    qtwod::weather_update(1.0f / 30.0f);
    ASSERT_EQ(Scene::quads().size(), 1u);
    EXPECT_EQ(Scene::uploads(), 1) << "the texture takes the overlay's colour once";
    const auto& q = Scene::quads()[0];
    EXPECT_FLOAT_EQ(q[3].x, 320.0f);
    EXPECT_FLOAT_EQ(q[3].y, 240.0f);
    EXPECT_FLOAT_EQ(q[1].y, 241.0f) << "width trunc(0.5 x 3.5) = 1, down since dy >= dx";
    EXPECT_FLOAT_EQ(q[3].u, q[2].u);
    EXPECT_FLOAT_EQ(q[0].u, 0.025f);
    // A clip that the streak lies outside of draws nothing; so does a machine without 3D hardware.
    const qtwod::Rect left{0, 0, 100, 100};
    // 320, 240 lies well outside this 100 by 100 rectangle, though the overlay's own clip still
    // covers the screen.
    qtwod::weather_set_clip(0, &left);
    Scene::quads().clear();
    qtwod::weather_update(1.0f / 30.0f);
    EXPECT_TRUE(Scene::quads().empty());
    // The full clip comes back first, so only the missing hardware can explain the empty list that
    // follows.
    qtwod::weather_set_clip(0, &screen);
    Scene::hardware() = false;
    qtwod::weather_update(1.0f / 30.0f);
    EXPECT_TRUE(Scene::quads().empty());
    layer.remove(&snow);
}

// A run of frames nobody sees, then one that is seen: the same particles,
// the same random numbers drawn, and the seen frame's quads the same as when
// every frame is seen; the unseen frames draw none.
template <class Overlay>
struct WeatherRun {
    std::vector<qtwod::WeatherVec> points[2];
    std::vector<std::vector<qtwod::WeatherVertex>> last_quads;
    std::size_t unseen_quads = 0;
    std::int32_t next_random = 0;
};

template <class Overlay>
WeatherRun<Overlay> run_weather(const qtwod::Rect& screen, int frames, bool unseen_before_last) {
    // Both runs must start from the same generator state, or their particles would differ from the
    // outset.
    korv3::random_state() = korv3::RandomState{};
    Overlay overlay(40);
    int camera = 0;
    overlay.camera = &camera;
    overlay.wind_strength = 3.0f;
    overlay.wind_angle = 0.7f;
    overlay.fall_speed = 2.0f;
    overlay.clip = &screen;
    // The camera's last place is kept for every overlay of a kind: each run starts from the same.
    Scene::pose() = qtwod::WeatherCamera{};
    typename Overlay::Motion sync;
    EXPECT_TRUE(overlay.frame_motion(0.0f, sync));
    qtwod::weather_set_clip(0, &screen);
    qtwod::weather_layer().add(&overlay);
    WeatherRun<Overlay> run;
    for (int f = 0; f < frames; ++f) {
        // The camera keeps moving, so its displacement enters the drift: frame 10 stands at 3.0,
        // 0, -2.0. A skipped frame would show as a jump in the next one.
        Scene::pose().position = {0.3f * static_cast<float>(f), 0.0f, -0.2f * static_cast<float>(f)};
        const bool last = f == frames - 1;
        // The last frame is seen in either kind of run, so there are quads to compare.
        qtwod::set_weather_unseen(unseen_before_last && !last);
        // Cleared before each update, so what remains after the loop belongs to the last frame
        // only.
        Scene::quads().clear();
        qtwod::weather_update(1.0f / 30.0f);
        // The flag is shared state; left on, it would silence the drawing of later tests.
        qtwod::set_weather_unseen(false);
        if (!last) run.unseen_quads += unseen_before_last ? Scene::quads().size() : 0;
    }
    // Unlinked before the overlay is destroyed at the end of this function, as the shared layer
    // lives on.
    qtwod::weather_layer().remove(&overlay);
    run.last_quads = Scene::quads();
    run.points[0] = overlay.buffers[0];
    run.points[1] = overlay.buffers[1];
    // Taken after the last update, so it equals the other run's number only if the generator
    // stands at the same point.
    run.next_random = korv3::game_rand();
    return run;
}

template <class Overlay>
void expect_unseen_frames_change_nothing(const qtwod::Rect& screen) {
    const WeatherRun<Overlay> seen = run_weather<Overlay>(screen, 30, false);
    // 29 unseen frames, then one that is seen.
    const WeatherRun<Overlay> unseen = run_weather<Overlay>(screen, 30, true);
    EXPECT_EQ(unseen.unseen_quads, 0u);
    EXPECT_EQ(unseen.next_random, seen.next_random);
    // With no quads in the seen run the loops below would compare nothing and still pass.
    ASSERT_FALSE(seen.last_quads.empty());
    ASSERT_EQ(unseen.last_quads.size(), seen.last_quads.size());
    for (std::size_t q = 0; q < seen.last_quads.size(); ++q)
        for (std::size_t k = 0; k < 4; ++k) {
            // Exact equality, not nearness: both runs must do the same arithmetic in the same
            // order, so even a rounding difference counts as a change.
            EXPECT_EQ(unseen.last_quads[q][k].x, seen.last_quads[q][k].x) << q;
            EXPECT_EQ(unseen.last_quads[q][k].y, seen.last_quads[q][k].y) << q;
            EXPECT_EQ(unseen.last_quads[q][k].u, seen.last_quads[q][k].u) << q;
        }
    for (int b = 0; b < 2; ++b)
        for (std::size_t i = 0; i < seen.points[b].size(); ++i) {
            EXPECT_EQ(unseen.points[b][i].x, seen.points[b][i].x) << b << " " << i;
            EXPECT_EQ(unseen.points[b][i].z, seen.points[b][i].z) << b << " " << i;
        }
}

TEST_F(WeatherTest, FramesNobodySeesMoveTheParticlesAsSeenOnesDoButDrawNothing) {
    // Run for both overlays, since snow carries its flakes from frame to frame while rain takes
    // new places each time.
    expect_unseen_frames_change_nothing<qtwod::Snow>(screen);
    expect_unseen_frames_change_nothing<qtwod::Rain>(screen);
}

TEST_F(WeatherTest, WithoutACameraAnOverlayIsFrozenAndUndrawn) {
    // The camera is left unset here, which is the case under test; both clips are set so that they
    // cannot be the reason nothing is drawn.
    qtwod::Rain rain(3);
    const auto before = rain.buffers[0];
    rain.clip = &screen;
    qtwod::weather_set_clip(0, &screen);
    qtwod::weather_layer().add(&rain);
    qtwod::weather_update(1.0f / 30.0f);
    qtwod::weather_layer().remove(&rain);
    EXPECT_TRUE(Scene::quads().empty());
    // The buffers were not switched either, so the overlay can go on from the same state once it
    // has a camera.
    EXPECT_EQ(rain.current, 0);
    EXPECT_FLOAT_EQ(rain.buffers[0][2].x, before[2].x);
}

TEST_F(WeatherTest, RainTakesFreshPlacesEveryFrame) {
    qtwod::Rain rain(4);
    int camera = 0;
    rain.camera = &camera;
    // A copy, because the tick overwrites this buffer as well as the other.
    const auto before = rain.buffers[0];
    rain.tick(1.0f / 30.0f);
    int moved = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Rain streaks are one pixel wide at any depth, unlike snow, whose width grows as it
        // nears.
        EXPECT_EQ(rain.particles[i].width, 1);
        if (rain.buffers[0][i].x != before[i].x) ++moved;
        EXPECT_FLOAT_EQ(rain.buffers[0][i].z, rain.buffers[1][i].z);
    }
    // All four must have a new x. The generator was reset in SetUp, so the outcome does not vary
    // from run to run.
    EXPECT_EQ(moved, 4);
}

}  // namespace
