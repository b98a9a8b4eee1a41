// The event kinds of this module and the event callback table.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/anim_events.h"
#include "draxel/qeffect/tests/anim_fixture.h"

namespace anim_test {
namespace {

using qeff::AnimEntry;
using qeff::AnimSequence;

// One call of the screen_colour callback, as the tests see it.
struct Colour {
    std::uint16_t colour;
    float alpha;
};
// At namespace scope because the callbacks are lambdas without captures and cannot reach members
// of the fixture.
std::vector<Colour> g_colours;

// One call of the screen_wave callback, with its arguments in order; zero is the one the tests
// expect to be 0.
struct Wave {
    float x, y;
    std::int32_t zero, amplitude, first;
    float second, third;
};
std::vector<Wave> g_waves;

class AnimEvents : public Anim {
protected:
    void SetUp() override {
        // The base goes first, so the callbacks below are laid over whatever it sets up.
        Anim::SetUp();
        // The recorders outlive a test, so calls left by an earlier one would upset the counts.
        g_colours.clear();
        g_waves.clear();
        qeff::anim_event_callbacks().screen_colour = [](std::uint64_t, std::uint16_t c, float a) {
            g_colours.push_back({c, a});
        };
        qeff::anim_event_callbacks().screen_wave = [](std::uint64_t, float x, float y, std::int32_t z,
                                                      std::int32_t a, std::int32_t f, float s, float t) {
            g_waves.push_back({x, y, z, a, f, s, t});
        };
    }
};

// A colour event: from, to and rate of red, green, blue and alpha, duration.
Bytes colour_event(const float (&channels)[4][3], float duration) {
    // Each channel takes twelve bytes from offset 12: red at 12, 16 and 20, up to alpha at 48, 52
    // and 56. The duration at 60 then ends exactly at the event's 64 bytes.
    Bytes e = event(qeff::kEvFbfxColorFromTo, 64);
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 3; ++k) put<float>(e, 12 + 12 * c + 4 * k, channels[c][k]);
    put<float>(e, 60, duration);
    return e;
}

// Calls the handler directly with a chosen event time, then checks the colour sent, the result (1
// while running, 2 when done) and the frame time handed on to what follows.
TEST_F(AnimEvents, TheColourEventMovesFromItsStartToItsEndAndPacksTheColour) {
    struct Case {
        const char* what;
        float duration;
        float since;  // time since the event began
        std::uint16_t colour;
        float alpha;
        int result;
        float left;  // frame time left afterwards
    };
    // Red 0 -> 1 at rate 1, green 1 -> 0 at rate -1, blue 0.5 -> 2 at rate 4
    // (clamped), alpha 0.2 -> 0.8 at rate 0.6.
    const float channels[4][3] = {{0, 1, 1}, {1, 0, -1}, {0.5f, 2, 4}, {0.2f, 0.8f, 0.6f}};
    // Five bits of red, six of green and five of blue: pack(128, 128, 255) is 0x841F.
    auto pack = [](int r, int g, int b) {
        return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    };
    // Half way, red is 0.5 x 255 = 127.5 and must come out as 128, since 127 would lose a step in
    // the top five bits; blue reaches 2.5 and is clamped. Past the end, 1.25 - 1 = 0.25 of the
    // frame is left over, while a duration of 0 uses none of the 0.4.
    const Case cases[] = {
        {"a duration of 0 sends the end colour at once", 0, 0.4f, pack(255, 0, 255), 0.8f, 2, 0.4f},
        {"half way", 1, 0.5f, pack(128, 128, 255), 0.5f, 1, 0},
        {"past the end", 1, 1.25f, pack(255, 0, 255), 0.8f, 2, 0.25f},
    };
    AnimEntry e;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_colours.clear();
        Bytes ev = colour_event(channels, c.duration);
        AnimSequence s;
        s.event_time = c.since;
        // Set again for each case because the handler changes it.
        qeff::anim_table().frame_time_left = 0.4f;
        EXPECT_EQ(qeff::anim_event_fbfx_color(&e, &s, ev.data()), c.result);
        ASSERT_EQ(g_colours.size(), 1u);
        EXPECT_EQ(g_colours[0].colour, c.colour);
        EXPECT_FLOAT_EQ(g_colours[0].alpha, c.alpha);
        EXPECT_NEAR(qeff::anim_table().frame_time_left, c.left, 1e-6);
    }
    // The screen's own pixel format when one is installed.
    qeff::anim_screen().pack_colour = [](std::uint8_t r, std::uint8_t, std::uint8_t) {
        return static_cast<std::uint16_t>(r);
    };
    g_colours.clear();
    Bytes ev = colour_event(channels, 0);
    AnimSequence s;
    qeff::anim_event_fbfx_color(&e, &s, ev.data());
    EXPECT_EQ(g_colours.at(0).colour, 255);
}

TEST_F(AnimEvents, AColourEventOfDuration0InASequenceEndsInItsFirstFrame) {
    object("sky");
    File f;
    Definition d;
    d.name = "flash";
    d.anim_name = "sky";
    // The rates are 0, so only the end values can turn the screen from red to green; moving by
    // rate would stay at the start colour.
    const float channels[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 1, 0}};
    d.sequences = {Sequence{"main", 0, {colour_event(channels, 0)}}};
    f.definitions = {d};
    ASSERT_EQ(load(f), 0);
    AnimEntry* e = qeff::anim_by_name("flash");
    ASSERT_NE(qeff::anim_play_dir(e, nullptr, 0, 0, 0), nullptr);
    frames(1, 0.1f);
    ASSERT_EQ(g_colours.size(), 1u);
    // Full green alone: 63 << 5 is 0x07E0.
    EXPECT_EQ(g_colours[0].colour, static_cast<std::uint16_t>(0x07E0));
    // The entry is ready again after one frame, so the finished event did not hold its sequence
    // until the next.
    EXPECT_EQ(e->state, qeff::kStateReady);
}

// Builds a wave event whose values are from, to and rate triples. The rates need not agree with
// the ends and the duration, so a handler that worked them out itself would give other results.
// Offsets 52 and 56 are left for the distance test to fill.
Bytes wave_event(std::uint16_t flags, float duration) {
    Bytes e = event(qeff::kEvFbfxCsinwaveFromTo, 112);
    put<std::uint16_t>(e, 12, flags);
    put<float>(e, 28, 10);   // x from
    put<float>(e, 32, 20);   // x to
    put<float>(e, 36, 10);   // x rate
    put<float>(e, 40, 100);  // y from
    put<float>(e, 44, 50);   // y to
    put<float>(e, 48, -50);  // y rate
    put<float>(e, 60, 2);    // amplitude from, to, rate
    put<float>(e, 64, 8);
    put<float>(e, 68, 6);
    put<float>(e, 72, 1);  // first channel
    put<float>(e, 76, 5);
    put<float>(e, 80, 4);
    put<float>(e, 84, 0.3f);  // second channel
    put<float>(e, 88, 9);
    put<float>(e, 92, 1.7f);
    put<float>(e, 96, 0);  // third channel
    put<float>(e, 100, 1);
    put<float>(e, 104, 0.5f);
    put<float>(e, 108, duration);
    return e;
}

TEST_F(AnimEvents, TheScreenWaveMovesItsValuesAndRoundsBySingleUnlessExact) {
    AnimEntry e;
    struct Case {
        bool exact;
        float second;
    };
    // 0.3 + 1.7 x 0.9: 1.8299999 with every step in single precision,
    // 1.8300000 without.
    const Case cases[] = {{false, 1.82999992f}, {true, 1.83000004f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exact);
        g_waves.clear();
        qeff::anim_screen().exact_float = c.exact;
        Bytes ev = wave_event(1, 10);
        AnimSequence s;
        // Marks the event as already begun, so this is not its first run.
        s.state = qeff::kSeqInside;
        s.event_time = 0.9f;
        qeff::anim_table().frame_time_left = 0.1f;
        EXPECT_EQ(qeff::anim_event_fbfx_csinwave(&e, &s, ev.data()), 1);
        ASSERT_EQ(g_waves.size(), 1u);
        const Wave& w = g_waves[0];
        // 10 + 10 x 0.9 = 19, and below it 100 - 50 x 0.9 = 55.
        EXPECT_FLOAT_EQ(w.x, 19);
        EXPECT_FLOAT_EQ(w.y, 55);
        EXPECT_EQ(w.zero, 0);
        EXPECT_EQ(w.amplitude, 7);  // 2 + 6 x 0.9 = 7.4, whole
        // 4.6 tells cutting off from rounding, which would give 5.
        EXPECT_EQ(w.first, 4);      // 1 + 4 x 0.9 = 4.6, whole
        // Compared exactly on purpose: the two expected values are neighbouring floats, and
        // EXPECT_FLOAT_EQ, which allows four steps, would accept either one in both cases.
        EXPECT_EQ(w.second, c.second);
        EXPECT_FLOAT_EQ(w.third, 0.45f);
    }
    // At the end: the end values, x and y too with flag 1; without flag 1
    // (and no node) the point is (0, 0).
    for (std::uint16_t flags : {1, 0}) {
        g_waves.clear();
        Bytes ev = wave_event(flags, 1);
        AnimSequence s;
        s.state = qeff::kSeqInside;
        // Past the duration of 1, so the end values are due instead of from plus rate times time.
        s.event_time = 1.5f;
        EXPECT_EQ(qeff::anim_event_fbfx_csinwave(&e, &s, ev.data()), 2);
        ASSERT_EQ(g_waves.size(), 1u);
        EXPECT_FLOAT_EQ(g_waves[0].x, flags ? 20 : 0);
        EXPECT_FLOAT_EQ(g_waves[0].y, flags ? 50 : 0);
        EXPECT_EQ(g_waves[0].amplitude, 8);
        EXPECT_EQ(g_waves[0].first, 5);
        EXPECT_FLOAT_EQ(g_waves[0].second, 9);
    }
}

// Flag 8 makes the first run work out the amplitudes and write them back into the event's own
// bytes, in place of the 2, 8 and 6 that wave_event stored.
TEST_F(AnimEvents, TheScreenWaveTakesItsAmplitudeFromTheDistanceOnItsFirstRun) {
    AnimEntry e;
    qeff::anim_event_callbacks().wave_distance = [](std::uint64_t, qcls::Node*, std::uint8_t*) {
        return 16.0f;
    };
    qeff::anim_screen().projection_scale = 100;
    // Width and height differ so that the cap can be told apart: 640 / 4 is 160, while the height
    // would give 120.
    qeff::anim_screen().width = 640;
    qeff::anim_screen().height = 480;
    Bytes ev = wave_event(8, 2);
    put<float>(ev, 52, 0.2f);  // factor: 100 x 0.2 / 4 = 5
    // Uncapped, this factor would give 100 x 1000 / 4 = 25000.
    put<float>(ev, 56, 1000);  // capped at 640 / 4
    AnimSequence s;            // entering: the first run
    s.event_time = 0;
    qeff::anim_event_fbfx_csinwave(&e, &s, ev.data());
    EXPECT_FLOAT_EQ(qeff::ev_get<float>(ev.data(), 60), 5);
    EXPECT_FLOAT_EQ(qeff::ev_get<float>(ev.data(), 64), 160);
    // The rate is rebuilt from the new ends over the duration of 2 seconds, giving 77.5.
    EXPECT_FLOAT_EQ(qeff::ev_get<float>(ev.data(), 68), (160 - 5) / 2.0f);
    ASSERT_EQ(g_waves.size(), 1u);
    // At time 0 the wave has the new start amplitude, so the rewritten values already count in
    // this same call.
    EXPECT_EQ(g_waves[0].amplitude, 5);
}

// One call of puffer_set; for the groups that are lists, the size shows how many elements were
// passed.
struct PufferCall {
    std::uint32_t flag;
    std::size_t size;
    std::uint32_t first_word;
};
std::vector<PufferCall> g_puffer_calls;
qcls::Node* g_attached = nullptr;
// Supplies a non-null address to stand for the created puffer; the callbacks installed below
// ignore it.
int g_puffer_storage[4];

TEST_F(AnimEvents, ThePufferEventSetsTheGroupsItsFlagsNameWithListsOfSixAtMost) {
    qcls::Node* spout = object("spout");
    qeff::anim_callbacks().create_puffer = []() -> void* { return &g_puffer_storage[0]; };
    qeff::anim_game_calls().puffer_set = [](void*, std::uint32_t flag, const std::uint8_t* bytes,
                                            std::size_t size) {
        std::uint32_t w;
        std::memcpy(&w, bytes, 4);
        g_puffer_calls.push_back({flag, size, w});
    };
    qeff::anim_game_calls().puffer_attach = [](void*, qcls::Node* node) { g_attached = node; };
    // The fixture clears only the colour and wave recorders, so these are reset by hand.
    g_puffer_calls.clear();
    g_attached = nullptr;
    File f;
    Definition d;
    d.name = "steam";
    d.anim_name = "spout";
    d.nodes = {"spout"};
    Bytes ev = event(qeff::kEvPufferState, 600);
    put_name(ev, 12, "vent");
    // Five bits but four puffer_set calls: 0x2 shows up as the attached node instead. The calls
    // come in the handler's own order, not by the size of the bit.
    put<std::uint32_t>(ev, 48, 0x4 | 0x1 | 0x40000 | 0x2000 | 0x2);
    put<std::int32_t>(ev, 52, 1);
    put<std::int32_t>(ev, 56, 1);
    // The list has room for exactly six elements of 20 bytes: 416 + 4 + 120 = 540, where the next
    // count begins. Taking nine would run into that list.
    put<std::int32_t>(ev, 416, 9);  // more than six: six
    put<std::int32_t>(ev, 540, 2);
    d.sequences = {Sequence{"main", 0, {ev}}};
    f.definitions = {d};
    ASSERT_EQ(load(f), 0);
    AnimEntry* e = qeff::anim_by_name("steam");
    ASSERT_NE(qeff::anim_play_dir(e, nullptr, 0, 0, 0), nullptr);
    frames(1, 0.1f);
    ASSERT_EQ(g_puffer_calls.size(), 4u);
    EXPECT_EQ(g_puffer_calls[0].flag, 0x4u);
    EXPECT_EQ(g_puffer_calls[0].first_word, 1u);
    EXPECT_EQ(g_puffer_calls[1].flag, 0x1u);
    EXPECT_EQ(g_puffer_calls[1].size, 12u);
    EXPECT_EQ(g_puffer_calls[2].flag, 0x40000u);
    EXPECT_EQ(g_puffer_calls[2].size, 4u + 6 * 20);
    EXPECT_EQ(g_puffer_calls[3].flag, 0x2000u);
    EXPECT_EQ(g_puffer_calls[3].size, 4u + 2 * 8);
    EXPECT_EQ(g_attached, spout);
    // The puffer was added to the list by its name and the index cached.
    ASSERT_EQ(e->puffers.size(), 2u);
    EXPECT_STREQ(e->puffers[1].name, "vent");
    EXPECT_EQ(qeff::ev_get<std::int32_t>(e->sequences[0].data.data(), 44), 1);
}

TEST_F(AnimEvents, TextEventsGoThroughTheShowTextCallbackAndMissingCallbacksAnswerDone) {
    // Static so that the lambda below can use it without a capture; it is cleared because it lasts
    // beyond the test.
    static std::vector<std::uint8_t> shown;
    shown.clear();
    AnimEntry e;
    AnimSequence s;
    Bytes ev = event(qeff::kEvShowText, 16);
    put<std::int32_t>(ev, 12, 4);
    s.data = ev;
    s.current = 0;
    // No show_text callback is set yet, and the event still counts as done, so a sequence would
    // not hang on it.
    EXPECT_EQ(qeff::anim_event_run(&e, &s), 2);
    qeff::anim_event_callbacks().show_text = [](std::uint64_t context, std::uint8_t* event) {
        // Records the context and the low byte of the value at offset 12, which shows that both
        // arrive unchanged.
        shown.push_back(static_cast<std::uint8_t>(context));
        shown.push_back(event[12]);
    };
    qeff::anim_event_callbacks().context = 0x55;
    EXPECT_EQ(qeff::anim_event_run(&e, &s), 2);
    EXPECT_EQ(shown, (std::vector<std::uint8_t>{0x55, 4}));
    // A kind whose operation is not installed does nothing and is done.
    qeff::anim_event_ops().ops[qeff::kEvSound] = nullptr;
    s.data = event(qeff::kEvSound, 28);
    EXPECT_EQ(qeff::anim_event_run(&e, &s), 2);
    // Kinds 29 and those past 42 are refused.
    for (std::uint8_t kind : {std::uint8_t{29}, std::uint8_t{43}, std::uint8_t{0}}) {
        s.data = event(kind, 12);
        // -1 keeps an invalid kind apart from a valid one without an operation, which gave 2
        // above.
        EXPECT_EQ(qeff::anim_event_run(&e, &s), -1);
    }
}

}  // namespace
}  // namespace anim_test
