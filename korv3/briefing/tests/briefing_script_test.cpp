/*
 * Drives BriefingScript and its map objects frame by frame against a fake set of services, without
 * a real sound engine or mission. Each test parses a small text tree, builds the script from it
 * and then either steps it with update() or inspects the objects it made. FakeServices answers
 * lookups from maps that a test fills and logs calls for comparison. The current voice and the
 * last marker reached are read and set through free functions, not script members, so they are
 * shared state that replay() has to reset.
 */
#include "korv3/briefing/briefing_script.h"

#include <gtest/gtest.h>

#include <map>

#include "draxel/qtwod/tests/text_host.h"
#include "korv3/objectives/tests/reader_tree.h"
#include "testing/testing.h"

namespace korv3 {
namespace {

using korv3::testing::reader_tree;

// A name missing from `sounds` or `navs` gives 0, which stands for "not found", so a test provokes
// a failed lookup just by not registering the name.
class FakeServices : public BriefingServices {
public:
    std::map<std::string, std::uint32_t> sounds;
    std::map<std::string, std::uint32_t> navs;
    // play_sound() sets this and stop_sound() leaves it alone; a test ends the voice by clearing
    // it by hand.
    bool playing = false;
    bool frame_time = false;
    std::uint32_t map = 0;
    std::vector<std::string> log;

    std::uint32_t sound_by_name(const char* name) override {
        // A null name is looked up as the empty string, because building a std::string from a null
        // pointer is undefined.
        auto it = sounds.find(name ? name : "");
        return it == sounds.end() ? 0 : it->second;
    }
    void stop_sound(std::uint32_t v) override { log.push_back("stop " + std::to_string(v)); }
    std::uint32_t play_sound(std::uint32_t s, float) override {
        log.push_back("play " + std::to_string(s));
        playing = true;
        // The voice differs from its sound, so a mix-up of the two shows: sound 9 plays as voice
        // 1009.
        return s + 1000;
    }
    // Voice 0 counts as silent even while `playing` is set.
    bool sound_playing(std::uint32_t v) override { return v != 0 && playing; }
    // The callback itself is dropped, so no marker arrives on its own; tests call
    // briefing_marker_reached() instead.
    void set_marker_callback(std::uint32_t s, void (*)(std::int32_t)) override {
        log.push_back("markers " + std::to_string(s));
    }
    std::string mission_info_text(std::int32_t type) override { return "info" + std::to_string(type); }
    void briefing_report(std::uint32_t level, const char* source, std::int32_t line, const char* format,
                         const char* text) override {
        char buf[128];
        // The text is put into the format here, so the log holds the finished message, cut to 127
        // characters if longer.
        std::snprintf(buf, sizeof buf, format, text);
        log.push_back(std::to_string(level) + " " + source + ":" + std::to_string(line) + " " + buf);
    }
    std::uint32_t mission_waynet() override { return 5; }
    std::uint32_t nav_by_label(std::uint32_t, const char* label) override {
        auto it = navs.find(label ? label : "");
        return it == navs.end() ? 0 : it->second;
    }
    std::uint32_t mission_map() override { return map; }
    std::uint32_t map_nav(std::uint32_t, std::uint32_t nav) override { return nav; }
    bool frame_time_switch() override { return frame_time; }
};

bool shown(const qtwod::Object2D* o) {
    return (o->flags & qtwod::kHidden) == 0;
}

// Good entries are mixed with odd ones: a stray string, a bare number, a waypoint whose label is
// in no map, and an unknown keyword. Three objects come of it, the circle, the text and the line;
// only the last two oddities are reported.
constexpr const char* kSection = R"((briefing (SOUND ("voice_m1" MARKERS (
    (circle (at (100 100) radius (40 3)) text (at (10 10) string "MSG_A"))
    (line (points ((0 0) (5 5))) "odd")
    7
    (waypoint (label "nowhere") squiggle (at (1 1)))
)))))";

// The steps have indices 0 to 7, and an update passes at most one of them. A marker step holds
// `current` in place until that marker, or a later one, has been reached.
TEST(BriefingScriptTest, StepsFollowTheMarkersOneObjectAFrame) {
    FakeServices services;
    services.sounds["voice_m1"] = 9;
    auto tree = reader_tree(kSection);
    BriefingScript script(services, tree.get(), nullptr, nullptr);
    // voice, marker 0, circle, text, marker 1, line, marker 2, final marker.
    ASSERT_EQ(script.steps.size(), 8u);
    ASSERT_EQ(script.map_items.size(), 3u);
    EXPECT_EQ(services.log,
              (std::vector<std::string>{"512 Briefing:1177 Failed to create locator (waypoint)",
                                        "512 Briefing:1177 Failed to create locator (squiggle)"}));
    // Drops the two constructor reports, so the next comparison sees only what update() adds.
    services.log.clear();

    script.update(0.1f);  // the voice starts
    // The order counts: the marker callback is registered on the sound before the sound is played.
    EXPECT_EQ(services.log, (std::vector<std::string>{"markers 9", "play 9"}));
    EXPECT_EQ(briefing_voice(), 1009u);
    script.update(0.1f);  // waits for marker 0
    EXPECT_EQ(script.current, 1u);
    briefing_marker_reached(0);
    script.update(0.1f);  // marker 0 passes
    EXPECT_FALSE(shown(script.map_items[0].get()));
    script.update(0.1f);  // the circle
    EXPECT_TRUE(shown(script.map_items[0].get()));
    EXPECT_FALSE(shown(script.map_items[1].get()));
    script.update(0.1f);  // the text, one frame later
    EXPECT_TRUE(shown(script.map_items[1].get()));
    script.update(0.1f);  // waits for marker 1
    EXPECT_FALSE(shown(script.map_items[2].get()));
    // Marker 1 is skipped on purpose. Reaching 2 also satisfies the wait for 1, so three updates
    // pass marker 1, the line and marker 2, and take `current` from 4 to 7.
    briefing_marker_reached(2);
    for (int i = 0; i < 3; ++i) script.update(0.1f);
    EXPECT_TRUE(shown(script.map_items[2].get()));
    EXPECT_EQ(script.current, 7u);  // the last marker waits for the voice's end
    script.update(0.1f);
    EXPECT_FALSE(script.finished());
    services.playing = false;
    script.update(0.1f);
    EXPECT_TRUE(script.finished());

    // Replay hides everything and starts again at the voice.
    script.replay();
    for (const auto& item : script.map_items) EXPECT_FALSE(shown(item.get()));
    EXPECT_EQ(script.current, 0u);
    // -1 means no marker reached yet; left at 2, the old value would let the replay run through
    // its markers at once.
    EXPECT_EQ(briefing_marker(), -1);
}

// The script fixtures are the briefing script fuzz target's seeds.
TEST(BriefingScriptTest, FixturesAreTheFuzzTargetsSeeds) {
    FakeServices services;
    auto tree = reader_tree(kSection);
    ASSERT_TRUE(BriefingScript(services, tree.get(), nullptr, nullptr).has_script());
    kv3test::save_seed("fuzz_briefing_script", "markers", kSection);
    // This second text is only handed on as a seed; the test builds no script from it.
    kv3test::save_seed("fuzz_briefing_script", "every-keyword",
                       R"((b (SOUND ("v" MARKERS ((circle (at (1 2) radius (9 2) color (10 20 30) sound "s")
        triangle (at (3 4) height (8 2)) bitmap (at (5 6) image "pic") game_type (at (7 8))
        db_name (at (1 1)) scenario_name (at (2 2)) scenario_desc (at (3 3)) text (at (4 4) string "K")
        waypoint (label "nav1" radius (12 4)) line (points ((0 0) (9 9) (20 4)))))))))");
}

// The voice's name is not registered here, so its sound is 0. The marker then jumps to 999, above
// every index in the section, and eight updates pass the eight steps without waiting.
TEST(BriefingScriptTest, NoSoundNoScriptAndAVoiceWithoutSoundPassesEveryMarker) {
    FakeServices services;
    auto without = reader_tree(R"((briefing (MARKERS ((circle (at (1 1)))))))");
    EXPECT_FALSE(BriefingScript(services, without.get(), nullptr, nullptr).has_script());

    auto tree = reader_tree(kSection);
    BriefingScript script(services, tree.get(), nullptr, nullptr);
    script.update(0.1f);
    EXPECT_EQ(briefing_marker(), 999);
    for (int i = 0; i < 7; ++i) script.update(0.1f);
    EXPECT_TRUE(script.finished());
}

TEST(BriefingScriptTest, CircleShrinksToItsTarget) {
    struct Case {
        bool frame_time;
        float dt;
        int frames_to_target;
    };
    // 20 x dt below 1 steps one pixel; the frame-time switch carries fractions.
    const Case cases[] = {{false, 1.0f / 30.0f, 37}, {true, 1.0f / 60.0f, 74}, {false, 0.5f, 4}};
    // From 40 to 3 is 37 pixels. At 1/30 s a frame moves one pixel, giving 37 frames; 74 frames of
    // 1/60 s with the switch on take the same time. At 0.5 s a frame moves 10: 40, 30, 20, 10,
    // then 3, which is 4 frames.
    for (const auto& c : cases) {
        FakeServices services;
        services.frame_time = c.frame_time;
        MapCircle circle(services, 100, 100, 40, 0);
        circle.target_radius = 3;
        circle.show(-1.0f);
        int frames = 0;
        // The limit of 1000 turns a circle that never shrinks into a failed expectation instead of
        // an endless loop.
        while (circle.radius > 3 && frames < 1000) {
            circle.tick(c.dt);
            ++frames;
        }
        // The last step must stop at the target: in the third case a full step from 10 would end
        // at 0.
        EXPECT_EQ(circle.radius, 3);
        EXPECT_EQ(frames, c.frames_to_target) << c.frame_time << " " << c.dt;
    }
}

// Places and radii from a broken file are held to the 16-bit range, so the
// circle's bounds and its square never overflow.
TEST(BriefingScriptTest, HugePlacesAndRadiiAreHeldToSixteenBits) {
    FakeServices services;
    auto tree = reader_tree(
        R"((b (SOUND ("v" MARKERS ((circle (at (2147483647 -2147483648) radius (2147483647 4066666))))))))");
    BriefingScript script(services, tree.get(), nullptr, nullptr);
    MapCircle* circle = nullptr;
    for (const auto& item : script.map_items)
        if (auto* c = dynamic_cast<MapCircle*>(item.get())) circle = c;
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->x_, 32767);
    // The lower limit is -32767, not -32768, so the range is symmetric.
    EXPECT_EQ(circle->y_, -32767);
    EXPECT_EQ(circle->radius, 32767);
    EXPECT_EQ(circle->target_radius, 32767);
    EXPECT_EQ(circle->radius_squared, std::int64_t{32767} * 32767);
    circle->show(-1.0f);
    // Radius and target were both held to 32767, so the tick has nothing to shrink and the bounds
    // below still use the full radius.
    circle->tick(0.1f);
    qtwod::Rect r;
    circle->bounds(&r);
    // The right edge is x plus radius plus one, here 65535, which needs more than 16 bits.
    EXPECT_EQ(r.right, 32767 + 32767 + 1);
}

// Texts find their fonts by name through the 2D host (the "brief_grey" font
// without one) in the entry's colour; a picture is loaded by its image name.
TEST(BriefingScriptTest, TextsUseTheirFontsByNameAndPicturesLoadTheirImage) {
    qtwod_test::TextHost host;
    // Fonts and picture are registered before the script is built, since the font numbers are
    // checked straight after construction, with no update in between.
    host.fonts["brief_grey"] = 21;
    host.fonts["brief_red"] = 22;
    host.add_picture("map_pic", 64, 32);
    FakeServices services;
    auto tree = reader_tree(R"((b (SOUND ("v" MARKERS ((text (at (5 6) string "A" font "brief_red"
        color (255 16 1)) db_name (at (7 8)) bitmap (at (30 40) image "map_pic") bitmap (at (1 1))))))))");
    BriefingScript script(services, tree.get(), nullptr, nullptr);
    ASSERT_EQ(script.map_items.size(), 4u);
    const auto* red = dynamic_cast<MapText*>(script.map_items[0].get());
    const auto* grey = dynamic_cast<MapText*>(script.map_items[1].get());
    ASSERT_NE(red, nullptr);
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(red->font_number, 22);
    // Red sits in the lowest byte and blue in the third: (255 16 1) becomes 01, 10, FF from high
    // to low.
    EXPECT_EQ(red->top_colour, 0x0110FFu);
    EXPECT_EQ(red->x_, 5);
    EXPECT_EQ(red->y_, 6);
    EXPECT_EQ(grey->font_number, 21);
    // An entry without a colour is drawn in white.
    EXPECT_EQ(grey->top_colour, 0xFFFFFFu);
    const auto* picture = dynamic_cast<qtwod::Image*>(script.map_items[2].get());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(host.name_of(picture->picture), "map_pic");
    EXPECT_EQ(picture->x(), 30);
    EXPECT_EQ(picture->y(), 40);
    const auto* nameless = dynamic_cast<qtwod::Image*>(script.map_items[3].get());
    ASSERT_NE(nameless, nullptr);
    EXPECT_EQ(nameless->picture, nullptr) << "a bitmap without an image name shows nothing";
}

}  // namespace
}  // namespace korv3
