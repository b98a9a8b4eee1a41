/*
 * Builds HUDs and message panels against hook objects that answer from plain fields, then checks
 * the places, texts and drawing calls that come out. The HUD tests create a host and hooks first
 * and construct the Hud after them, because the layout is read during construction; later changes
 * to the hook fields show up in the next refresh, update or overlay pass. Locals are destroyed in
 * reverse, so a Hud goes while its hooks still exist. The option switches, the shown coolant, the
 * frame state and the message panel are global, so tests set the values they depend on.
 */
#include "korv3/hud/hud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "draxel/qmodel/strips.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/engine/base/frame_steps.h"
#include "korv3/hud/message_panel.h"
#include "korv3/hud/tests/hud_test_hosts.h"
#include "korv3/options/fix_switches.h"
#include "testing/testing.h"

namespace {

// Goes through a temporary file because the reader takes a FILE*. The rewind is needed: after the
// write the position stands at the end, and the reader would find no text there. The stream is
// closed before returning, so the tree must not depend on it. The caller receives the tree.
qrdr::Node* tree_of(const std::string& text) {
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    qrdr::Node* tree = qrdr::read_text_file(f);
    std::fclose(f);
    return tree;
}

// A synthetic hud.qrd: one section a resolution, with the keys the layout reads.
const char* const kLayout = R"((
 "V640x480" (
   "MFD" ("size" (80 90) "position" (500 300))
   "TARGET" ("size" (70 60) "position" (12 380))
   "TIMER" ("position" (560 20))
   "COMPASS" ("tape" (245 19) "frame" (240 15))
 )
 "V800x600" ("MFD" ("size" (80 90) "position" (700 480)))
))";

// Supplies a distinct non-null address and nothing else. The hooks in this file ignore the vehicle
// pointer they are handed, so the int is never read as a record.
struct Vehicle {
    int unused = 0;
};

korv3::VehicleRecord* as_vehicle(Vehicle& v) {
    return reinterpret_cast<korv3::VehicleRecord*>(&v);
}

// Answers the HUD's questions from public fields, so a test changes a field and the next refresh
// sees the new value. The defaults describe a 1280 by 720 screen in mode 12 and a vehicle moving
// at 36.0: 3.6 x direction 1 x top speed 10.
class LayoutHooks : public hud_test::Hooks {
public:
    // A new tree is parsed for each call, since the Hud frees the tree once it has read it;
    // handing out a shared one would leave the next Hud with a dead pointer. A null layout text
    // gives no tree at all.
    qrdr::Node* hud_layout() override { return layout != nullptr ? tree_of(layout) : nullptr; }
    std::int32_t screen_mode() override { return mode; }
    std::int32_t screen_width() override { return width; }
    std::int32_t screen_height() override { return height; }
    // The vehicle is ignored and the code alone picks the field. A code without a case reads as 0,
    // so a gauge that asks for something else gets a defined value.
    float mech_value(korv3::VehicleRecord*, std::int32_t code) override {
        switch (code) {
        case 1304:
            return direction;
        case 1320:
            return top_speed;
        case 1388:
            return coolant;
        case 1364:
            return heat_level;
        case 1368:
            return heat_gain;
        case 1372:
            return heat_loss;
        default:
            return 0.0f;
        }
    }
    // A factor in the speed formula. Held at 1, it leaves the speed readout depending on direction
    // and top_speed alone.
    float controls_value_a(korv3::VehicleRecord*) override { return 1.0f; }
    float throttle(korv3::VehicleRecord*) override { return throttle_value; }
    float game_clock(std::int32_t) override { return clock; }
    // The same text for every id. It becomes the second line of the speed readout, as in
    // "36.0\nkph".
    const char* game_text(std::int32_t) override { return "kph"; }

    // Must be set before the Hud is constructed to have an effect; null means there is no layout
    // to read.
    const char* layout = kLayout;
    std::int32_t mode = 12;
    std::int32_t width = 1280;
    std::int32_t height = 720;
    float direction = 1.0f;
    float top_speed = 10.0f;
    float coolant = 0.0f;
    float heat_level = 0.0f;  // the mech's heat, 1.5 a full bar
    float heat_gain = 0.0f;   // the heat the frame added
    float heat_loss = 0.0f;   // the heat a second takes away
    float throttle_value = 0.0f;
    float clock = 0.0f;
};

// Sets the two global options for one scope. The destructor writes 1 to both instead of the values
// it found, so a Switches nested in another would end the outer one's settings early.
struct Switches {
    Switches(bool stretch, bool fix) {
        korv3::stretch_switch() = stretch ? 1 : 0;
        korv3::fix_switches()[0] = fix ? 1 : 0;
    }
    ~Switches() {
        korv3::stretch_switch() = 1;
        korv3::fix_switches()[0] = 1;
    }
};

// Mode 12 with stretching takes the V640x480 section and moves each display by the extra room:
// 1280 - 640 = 640 columns and 720 - 480 = 240 rows. What moves along which axis depends on the
// edge a display is anchored to.
TEST(HudLayout, StretchedFreeSizeReanchorsTheReferenceSection) {
    kv3test::save_seed("fuzz_hud_layout", "layout", kLayout);
    hud_test::Host host;
    LayoutHooks hooks;
    Switches on(true, true);
    Vehicle v;
    korv3::Hud hud(as_vehicle(v));
    // Right and bottom anchored: 500 + 640 = 1140 and 300 + 240 = 540. The size is not scaled, so
    // the right edge is 1140 + 80 = 1220.
    EXPECT_EQ(hud.mfd.view_rect.left, 1140);
    EXPECT_EQ(hud.mfd.view_rect.top, 540);
    EXPECT_EQ(hud.mfd.view_rect.right, 1220);
    // The compass is centred, so it gets half the extra width: 245 + 320 = 565 for the tape and
    // 240 + 320 = 560 for the frame. Its rows stay as written.
    EXPECT_EQ(hud.compass.tape.x(), 565);
    EXPECT_EQ(hud.compass.tape.y(), 19);
    EXPECT_EQ(hud.compass.frame.x(), 560);
    // TARGET is anchored left and bottom, TIMER right and top.
    EXPECT_EQ(hud.target.view_rect.left, 12);
    // 380 + 240 = 620: the distance to the bottom edge is kept, while the column stays at 12.
    EXPECT_EQ(hud.target.view_rect.top, 620);
    EXPECT_EQ(hud.timer.x_, 1200);
    EXPECT_EQ(hud.timer.y_, 20);
    // The tree is freed and forgotten once read.
    EXPECT_EQ(hud.layout_tree, nullptr);
    EXPECT_EQ(hud.layout_section, nullptr);
}

// Numbers past any screen are held to the layout limit: placing a display
// adds its size to its position, which overflowed for a broken file.
TEST(HudLayout, HugeNumbersAreHeldToTheLimit) {
    hud_test::Host host;
    LayoutHooks hooks;
    hooks.layout = R"((
 "V640x480" (
   "MFD" ("size" (80 2147483647) "position" (2147483647 -2147483648))
   "TARGET" ("size" (70 60) "position" (12 99999999))
 )
))";
    kv3test::save_seed("fuzz_hud_layout", "huge-numbers", hooks.layout);
    // Mode 5 uses the V640x480 section as written, without re-anchoring, so the limits show up in
    // the results with no shift added.
    hooks.mode = 5;
    Switches on(true, true);
    Vehicle v;
    korv3::Hud hud(as_vehicle(v));
    const std::int32_t limit = korv3::kHudLayoutLimit;
    EXPECT_EQ(hud.mfd.view_rect.left, limit);
    // The width of 80 is within the limit and is added after the position was held to it, so an
    // edge may lie past the limit by the size of the display.
    EXPECT_EQ(hud.mfd.view_rect.right, limit + 80);
    EXPECT_EQ(hud.mfd.view_rect.top, -limit);
    // Top is held to -limit and the height of 2147483647 to +limit, and their sum is 0. This shows
    // that sizes are limited as well as positions.
    EXPECT_EQ(hud.mfd.view_rect.bottom, 0);
    EXPECT_EQ(hud.target.view_rect.top, limit);
    EXPECT_EQ(hud.target.view_rect.bottom, limit + 60);
}

// Each expected pair tells which source was used: 500, 300 is the V640x480 section, 700, 480 the
// V800x600 section, 1140, 540 the first one re-anchored to 1280 by 720, and 530, 370 the
// constructed place when no section applies. Mode 12 appears with both stretch settings because
// the switch alone decides between the last two.
TEST(HudLayout, SectionByDisplayModeIndex) {
    struct Case {
        std::int32_t mode;
        bool stretch;
        std::int32_t mfd_x;
        std::int32_t mfd_y;
    };
    const Case cases[] = {
        {0, true, 530, 370},  {2, true, 530, 370},   {3, true, 500, 300},  {4, true, 530, 370},
        {5, true, 500, 300},  {6, true, 700, 480},   {7, true, 530, 370},  {11, false, 530, 370},
        {12, false, 530, 370}, {12, true, 1140, 540},
    };
    for (const Case& c : cases) {
        // Everything is built anew for each case, since the mode has its effect while the Hud is
        // being constructed.
        hud_test::Host host;
        LayoutHooks hooks;
        hooks.mode = c.mode;
        Switches s(c.stretch, true);
        Vehicle v;
        korv3::Hud hud(as_vehicle(v));
        EXPECT_EQ(hud.mfd.view_rect.left, c.mfd_x) << c.mode << " " << c.stretch;
        EXPECT_EQ(hud.mfd.view_rect.top, c.mfd_y) << c.mode << " " << c.stretch;
    }
}

// Without a tree the constructor's own places must survive untouched. It also passes a null
// vehicle, which has to give a usable but inactive Hud.
TEST(HudLayout, MissingLayoutKeepsTheConstructedPlaces) {
    hud_test::Host host;
    LayoutHooks hooks;
    hooks.layout = nullptr;
    korv3::Hud hud(nullptr);
    EXPECT_EQ(hud.mfd.view_rect.left, 530);
    EXPECT_EQ(hud.target.view_rect.left, 10);
    EXPECT_EQ(hud.timer.x_, 580);
    EXPECT_EQ(hud.active, 0);
}

// The function shifts a point from the 640 by 480 reference to the given size, in place, and
// returns whether it knows the section and key. For MFD at 800 by 600 that is 100 + 160 = 260 and
// 50 + 120 = 170. The odd widths pin the rounding: at 801 half of 161 is 80, giving 180, and at
// 639 half of -1 is 0, giving 100, where rounding down would give 99.
TEST(HudAnchor, TableAndTruncatingCentre) {
    struct Case {
        const char* section;
        const char* key;
        std::int32_t width;
        std::int32_t height;
        bool known;
        std::int32_t x;
        std::int32_t y;
    };
    // From (100, 50).
    const Case cases[] = {
        {"MFD", "position", 800, 600, true, 260, 170},      {"TARGET", "position", 800, 600, true, 100, 170},
        {"WEAPONS", "position", 800, 600, true, 260, 50},   {"COMPASS", "tape", 801, 600, true, 180, 50},
        {"COMPASS", "frame", 639, 480, true, 100, 50},      {"GAUGES", "heat_bar", 800, 600, true, 100, 50},
        {"GAUGES", "speed_frame", 800, 600, true, 260, 50}, {"GAUGES", "throttle", 800, 600, false, 100, 50},
        {"MFD", "size", 800, 600, false, 100, 50},
    };
    for (const Case& c : cases) {
        std::int32_t xy[2] = {100, 50};
        // A false return must leave the point alone, as with the "size" key. A true return may
        // leave it alone too: the heat bar is known but anchored left and top.
        EXPECT_EQ(korv3::hud_anchor(c.section, c.key, c.width, c.height, xy), c.known) << c.section << c.key;
        EXPECT_EQ(xy[0], c.x) << c.section << " " << c.key;
        EXPECT_EQ(xy[1], c.y) << c.section << " " << c.key;
    }
}

// The magnitude is split into hours, minutes and seconds and the sign put in front, so -75 reads
// as one minute fifteen with a minus. Fractions are dropped, not rounded: 59.9 stays at 59
// seconds.
TEST(HudTimer, TextsKeepTheSign) {
    struct Case {
        float seconds;
        const char* text;
    };
    const Case cases[] = {{0.0f, "00:00:00"},    {59.9f, "00:00:59"},     {3600.0f, "01:00:00"},
                          {3675.0f, "01:01:15"}, {-75.0f, "-00:01:15"},   {-3675.0f, "-01:01:15"}};
    for (const Case& c : cases) {
        char text[32];
        korv3::hud_timer_text(c.seconds, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
}

// Runs several refreshes on one Hud, so each readout must follow the hooks from frame to frame and
// not keep what it showed before.
TEST(HudRefresh, SpeedColourThrottleCoolantAndTimer) {
    hud_test::Host host;
    LayoutHooks hooks;
    Switches s(true, true);
    Vehicle v;
    korv3::Hud hud(as_vehicle(v));
    hud.set_active(1);
    // Gives the bar a base line at y = 100 and a length of 40, the two numbers that the throttle
    // check further down is worked out from.
    hud.gauges.throttle_bar.set_corners(0.0f, 100.0f, 10.0f, 100.0f, 40);

    // Standing still is a case of its own: the readout is 0.0 and its colour differs from the one
    // for reversing below.
    hooks.direction = 0.0f;
    hud.refresh(1.0f / 30.0f);
    EXPECT_EQ(hud.gauges.speed_text.top_colour, 0x1FA201u);
    EXPECT_STREQ(hud.gauges.speed_text.text, "0.0\nkph");

    hooks.direction = -1.0f;
    hooks.throttle_value = -2.0f;  // clamped to -1, then x 0.525
    hooks.clock = -75.0f;
    hud.refresh(1.0f / 30.0f);
    EXPECT_EQ(hud.gauges.speed_text.top_colour, 0x0000FFu);
    EXPECT_STREQ(hud.gauges.speed_text.text, "-36.0\nkph");
    EXPECT_EQ(hud.gauges.throttle_bar.colour, qvid::pack_rgb16(255, 0, 0));
    // Screen rows grow downwards, so a negative throttle puts this edge below the base line, at
    // 121 instead of above 100.
    EXPECT_FLOAT_EQ(hud.gauges.throttle_bar.points[0].y, 100.0f + 21.0f);  // base - ceil(40 x -0.525)
    EXPECT_STREQ(hud.timer.text, "-00:01:15");
}

// The readouts are written without printf every frame; they must read as
// printf wrote them, roundings, signs, long numbers and the cut included.
TEST(HudRefresh, SpeedReadoutReadsAsPrintfWroteIt) {
    hud_test::Host host;
    LayoutHooks hooks;
    Switches s(true, true);
    Vehicle v;
    korv3::Hud hud(as_vehicle(v));
    hud.set_active(1);
    struct Case {
        float direction;
        float top_speed;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Chosen for the hard spots of formatting: a negative zero that must print as "-0.0", speeds
    // close to 0.05 and 0.15 where the last digit turns, 99.95 which carries into "100.0", values
    // too large for a 32-bit integer, infinities, and a value that is no number.
    const Case cases[] = {{1.0f, 0.0f},          {-0.0f, 5.0f},        {1.0f, 0.0138889f}, {1.0f, 0.0416667f},
                          {-1.0f, 0.0416667f},   {1.0f, 27.7639f},     {1.0f, 1.0e9f},     {-1.0f, 3.0e37f},
                          {1.0f, inf},           {-1.0f, inf},         {1.0f, std::nanf("")}, {0.5f, 123.456f}};
    for (const Case& c : cases) {
        hooks.direction = c.direction;
        hooks.top_speed = c.top_speed;
        hud.refresh(1.0f / 30.0f);
        // Multiplies in float and in this order on purpose. Another order or double arithmetic
        // could differ in the last bit, and the speeds near a rounding edge would then print
        // another digit.
        const float speed = 3.6f * c.direction * std::fabs(1.0f * c.top_speed);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%0.1f\n%s", static_cast<double>(speed), "kph");
        // The readout holds at most 15 characters. For 1.0e9 the full text is "3600000000.0\nkph",
        // 16 characters, so the final h is lost. For short texts this writes behind the terminator
        // and changes nothing.
        expected[15] = '\0';
        EXPECT_STREQ(hud.gauges.speed_text.text, expected) << c.direction << " x " << c.top_speed;
    }
}

TEST(HudTimer, TextsReadAsPrintfWroteThem) {
    // The range reaches about 111 hours on both sides of zero, so the hours also grow to three
    // digits, which "%02d" widens for.
    for (float seconds = -400000.0f; seconds < 400000.0f; seconds += 997.3f) {
        // The same value divided by 1000 adds times within a few minutes of zero, where the
        // minutes and seconds matter more than the hours.
        for (const float t : {seconds, seconds / 1000.0f}) {
            const float m = std::fabs(t);
            const auto h = static_cast<std::int32_t>(std::floor(m / 60.0f / 60.0f));
            const auto n = static_cast<std::int32_t>(std::floor(m / 60.0f - 60.0f * static_cast<float>(h)));
            const auto k = static_cast<std::int32_t>(
                std::floor(m - 60.0f * static_cast<float>(n) - 3600.0f * static_cast<float>(h)));
            char expected[32];
            // The sign is taken from the time itself, not from the rounded parts. A value of about
            // -0.08 therefore gives "-00:00:00".
            std::snprintf(expected, sizeof expected, "%s%02d:%02d:%02d", t < 0.0f ? "-" : "", h, n, k);
            char text[32];
            korv3::hud_timer_text(t, text, sizeof text);
            EXPECT_STREQ(text, expected) << t;
            // Room for five characters and the terminator. The text must be cut to fit and still
            // be terminated: "-00:01:15" would leave "-00:0".
            char small[6];
            korv3::hud_timer_text(t, small, sizeof small);
            EXPECT_EQ(std::string(small), std::string(expected).substr(0, 5)) << t;
        }
    }
}

// With the fix the step depends on the frame's length: 0.1 seconds is three thirtieths, so 0.9 x
// 0.9 x 0.9 = 0.729 of the gap remains and 0.271 is shown. Without it a frame closes a tenth of
// the gap however long it took, which gives 0.1.
TEST(HudRefresh, CoolantSmoothingWithAndWithoutTheFix) {
    hud_test::Host host;
    LayoutHooks hooks;
    Vehicle v;
    hooks.coolant = 1.0f;
    {
        Switches s(true, true);
        korv3::Hud hud(as_vehicle(v));
        hud.set_active(1);
        // The shown value is global and outlives each Hud, so both blocks have to start it at 0
        // themselves.
        korv3::hud_coolant_shown() = 0.0f;
        hud.refresh(0.1f);  // 0.9^3 of the way left
        EXPECT_NEAR(korv3::hud_coolant_shown(), 1.0f - std::pow(0.9f, 3.0f), 1e-5f);
    }
    {
        Switches s(true, false);
        korv3::Hud hud(as_vehicle(v));
        hud.set_active(1);
        korv3::hud_coolant_shown() = 0.0f;
        hud.refresh(0.1f);
        EXPECT_NEAR(korv3::hud_coolant_shown(), 0.1f, 1e-6f);
    }
}

// A frame of no time (the real clock's first, two frames in one tick) leaves
// every gauge where the last frame that took time put it: the heat arrow is
// not thrown off its meter by a trend divided by 0, and the frames around it
// read as ever.
TEST(HudRefresh, AFrameOfNoTimeKeepsEveryGaugeDefined) {
    hud_test::Host host;
    // Both pictures are 100 rows high, so a fraction of the bar can be read directly as a number
    // of rows.
    host.add_picture("hud_heat_bar", 8, 100);
    host.add_picture("hud_heat_meter", 12, 100);
    LayoutHooks hooks;
    Switches s(true, true);
    Vehicle v;
    korv3::Hud hud(as_vehicle(v));
    hud.set_active(1);
    korv3::HudGauges& g = hud.gauges;
    g.throttle_bar.set_corners(0.0f, 100.0f, 10.0f, 100.0f, 40);
    hooks.heat_level = 0.75f;  // half the bar
    hooks.heat_gain = 0.01f;   // 0.3 a second at 30 frames a second
    hooks.heat_loss = 0.1f;    // the trend: 0.2 above the fill
    hooks.coolant = 0.5f;
    hooks.throttle_value = 0.5f;
    // Starts the smoothed coolant at its target of 0.5. Smoothing then has nothing to do, and a
    // change in the later frames could come only from the zero time step.
    korv3::hud_coolant_shown() = 0.5f;
    hud.refresh(1.0f / 30.0f);
    // These places come from a frame that took time; the zero-length frames below are compared
    // with them.
    const std::int32_t arrow = g.heat_arrow.y();
    const std::int32_t rows = g.heat_rect.top;
    const std::int32_t bar = g.heat_bar.y();
    EXPECT_EQ(g.arrow_base - arrow, 70);  // the fill's 0.5 and the trend's 0.2
    EXPECT_EQ(rows, 50);                  // the bar half full: its upper 50 rows left out
    const float throttle_y = g.throttle_bar.points[0].y;
    // A gain over no time is infinite; no gain over no time is no number.
    for (const float gain : {0.01f, 0.0f})
    for (const float dt : {0.0f, -0.0f}) {
        // Negative zero is tried as well because it compares equal to 0 yet flips the sign of the
        // quotient: 0.01 over -0.0 is minus infinity. A guard has to cover both zeros.
        hooks.heat_gain = gain;
        hud.refresh(dt);
        EXPECT_EQ(g.heat_arrow.y(), arrow) << dt;
        EXPECT_EQ(g.heat_rect.top, rows) << dt;
        EXPECT_EQ(g.heat_bar.y(), bar) << dt;
        EXPECT_FLOAT_EQ(g.throttle_bar.points[0].y, throttle_y) << dt;
        EXPECT_TRUE(std::isfinite(korv3::hud_coolant_shown())) << dt;
        EXPECT_FLOAT_EQ(korv3::hud_coolant_shown(), 0.5f) << dt;
        EXPECT_STREQ(g.speed_text.text, "36.0\nkph") << dt;
    }
    // The next frame with time follows the mech again: no trend now, the
    // arrow at the fill.
    hooks.heat_gain = 0.0f;
    hooks.heat_loss = 0.0f;
    // With gain and loss both 0 the trend vanishes, so the arrow drops from 70 rows above its base
    // to 50, the fill alone. This shows that the gauge was held and not frozen for good.
    hud.refresh(1.0f / 30.0f);
    EXPECT_EQ(g.heat_rect.top, rows);
    EXPECT_EQ(g.arrow_base - g.heat_arrow.y(), 50);
}

// Walks the sibling chain from first to its end. The final null matters as much as the order: it
// shows that nothing else, such as the timer, hangs in the chain.
TEST(HudLayer, SixChildrenInOrder) {
    hud_test::Host host;
    LayoutHooks hooks;
    korv3::Hud hud(nullptr);
    const qtwod::Object2D* expected[] = {&hud.compass, &hud.gauges, &hud.target,
                                         &hud.mfd,     &hud.weapons, &hud.equipment};
    const qtwod::Object2D* child = hud.first;
    for (const qtwod::Object2D* e : expected) {
        ASSERT_EQ(child, e);
        child = child->next;
    }
    EXPECT_EQ(child, nullptr);
}

// ---- The message panel.

struct PanelFixture {
    // The member host and hooks are constructed before this body runs, so the panel is created
    // with both in place. The panel is a global object; the fixture keeps a pointer to it and must
    // destroy it through message_panel_destroy.
    PanelFixture() {
        korv3::message_panel_create();
        panel = korv3::message_text_box();
        // Fixes the travel at 121 rows, from 721, one row below a 720-row screen, up to 600. The
        // panel then has to be moved to its rest place by hand, because changing the fields does
        // not put it there.
        panel->shown_y = 600;
        panel->rest_y = 721;
        panel->move_to(panel->rest_x, panel->rest_y);
    }
    // Runs before the members are destroyed, so the panel is gone before the hooks and host it was
    // created with.
    ~PanelFixture() { korv3::message_panel_destroy(); }
    hud_test::Host host;
    LayoutHooks hooks;
    korv3::MessagePanel* panel = nullptr;
};

// The panel rolls at 60 pixels a second. A thirtieth of a second is exactly two pixels, with no
// fraction to lose, so both settings of the fix must agree: 719 after one frame and 711 after
// five.
TEST(MessagePanel, RollsTwoPixelsAFrameAtThirtyFrames) {
    for (const bool fix : {false, true}) {
        Switches s(true, fix);
        PanelFixture f;
        korv3::message_panel_set_open(1);
        for (int frame = 1; frame <= 5; ++frame) {
            korv3::message_panel_roll(1.0f / 30.0f);
            EXPECT_EQ(f.panel->current_y, 721 - 2 * frame) << fix;
        }
    }
}

TEST(MessagePanel, AtHundredFramesOnlyTheFixCarriesTheFraction) {
    {
        Switches s(true, false);
        PanelFixture f;
        korv3::message_panel_set_open(1);
        // Each frame is worth 0.6 pixels, which is cut to 0 when the fraction is not kept, so the
        // panel does not move even after half a second.
        for (int frame = 0; frame < 50; ++frame) korv3::message_panel_roll(0.01f);
        EXPECT_EQ(f.panel->current_y, 721);
    }
    {
        Switches s(true, true);
        PanelFixture f;
        korv3::message_panel_set_open(1);
        korv3::message_panel_roll(0.01f);
        EXPECT_EQ(f.panel->current_y, 721);  // 0.6 carried
        korv3::message_panel_roll(0.01f);
        EXPECT_EQ(f.panel->current_y, 720);  // 1.2
        // Starts at 2 because two frames have already run, making 100 in all, or one second. The
        // exact sum is 60 pixels, but float additions may end just short of it, so 59 is accepted.
        for (int frame = 2; frame < 100; ++frame) korv3::message_panel_roll(0.01f);
        EXPECT_GE(721 - f.panel->current_y, 59);
        EXPECT_LE(721 - f.panel->current_y, 60);
    }
}

TEST(MessagePanel, StopsAtItsShownPlaceAndRollsBackWhenTheTimeRunsOut) {
    PanelFixture f;
    f.panel->shown_y = 715;
    // Half a second lasts about 15 frames at this rate, while the 6 rows from 721 to 715 take
    // three. After 10 frames the panel is therefore in place and still open, and after 20 it has
    // closed.
    korv3::hud_message(0.5f, "%s", "hello");
    for (int frame = 0; frame < 10; ++frame) korv3::message_panel_roll(1.0f / 30.0f);
    EXPECT_EQ(f.panel->current_y, 715);
    EXPECT_EQ(f.panel->open, 1);
    for (int frame = 0; frame < 10; ++frame) korv3::message_panel_roll(1.0f / 30.0f);
    EXPECT_EQ(f.panel->open, 0);
    EXPECT_EQ(f.panel->show_time_left, -1.0f);
    for (int frame = 0; frame < 10; ++frame) korv3::message_panel_roll(1.0f / 30.0f);
    EXPECT_EQ(f.panel->current_y, 721);
    // Hiding belongs to arriving at the rest place: the time ran out earlier, and the panel still
    // had to roll back before it could disappear.
    EXPECT_NE(f.panel->flags & qtwod::kHidden, 0u);
}

// A new message can raise the remaining time but not lower it, so a short message does not cut off
// a long one. A remaining time of -1 means no limit, and it counts as longer than any time given.
TEST(MessagePanel, ShowExtendsButNeverShortens) {
    PanelFixture f;
    korv3::hud_message(4.0f, "%s", "first");
    EXPECT_EQ(f.panel->open, 1);
    EXPECT_FLOAT_EQ(f.panel->show_time_left, 4.0f);
    korv3::hud_message(2.0f, "%s", "shorter");
    EXPECT_FLOAT_EQ(f.panel->show_time_left, 4.0f);
    korv3::hud_message(6.0f, "%s", "longer");
    EXPECT_FLOAT_EQ(f.panel->show_time_left, 6.0f);
    // Opened without a time, a show with a time leaves it without one.
    korv3::message_panel_set_open(0);
    korv3::message_panel_set_open(1);
    korv3::hud_message(3.0f, "%s", "no limit");
    EXPECT_FLOAT_EQ(f.panel->show_time_left, -1.0f);
}

TEST(MessagePanel, PositionWithoutAPanelIsTheOrigin) {
    korv3::message_panel_destroy();
    // Non-zero starting values show that both outputs are written, not merely left alone.
    std::int32_t x = 7, y = 9;
    korv3::message_panel_position(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    korv3::hud_printf("%s", "dropped");  // no panel: nothing happens
}

// A new screen rectangle must move the resting panel as well as its stored places: with 600 rows
// the rest is at 601, again one row below the screen, and the reported position follows at once.
TEST(MessagePanel, ScreenRecordPlacesTheRest) {
    PanelFixture f;
    const korv3::HudRect screen{0, 0, 800, 600};
    korv3::set_hud_screen(nullptr, &screen);
    EXPECT_EQ(f.panel->home_x, 240);
    EXPECT_EQ(f.panel->rest_y, 601);
    std::int32_t x = 0, y = 0;
    korv3::message_panel_position(&x, &y);
    EXPECT_EQ(x, 240);
    EXPECT_EQ(y, 601);
}

}  // namespace

namespace {

// Turns on the global 3D switch for one scope and leaves it at 0, whatever it held before.
struct Hardware {
    Hardware() { *qmod::hardware_3d_switch() = 1; }
    ~Hardware() { *qmod::hardware_3d_switch() = 0; }
};

TEST(HudOverlays, OnePassInOrderAndNothingButTheSharedPanelsWhileInactive) {
    hud_test::Host host;
    LayoutHooks hooks;
    hooks.layout = nullptr;
    Hardware hw;
    Vehicle v;
    korv3::Hud hud(as_vehicle(v));
    hud.set_active(1);
    hud.weapons.show(-1.0f);
    // No weapons or equipment are set up here, so the backgrounds are given a size by hand for the
    // pass to have quads to draw.
    hud.weapons.background.resize(110, 20);
    hud.equipment.show(-1.0f);
    hud.equipment.background.resize(110, 10);
    // Drops the calls logged while the Hud was set up, so the text taken below describes a single
    // overlay pass.
    hooks.calls.clear();
    hud.draw_overlays(1.0f / 30.0f);
    // Taking the log also empties it, which the exact comparison at the end of the test relies on.
    const std::string pass = hooks.take();
    // The MFD view's clear, then one scene: MFD quad, weapons and equipment backgrounds.
    const std::size_t clear = pass.find("clear 530,370,605,470");
    const std::size_t begin = pass.find("begin");
    const std::size_t flush = pass.find("flush");
    const std::size_t end = pass.find("end;");
    ASSERT_NE(clear, std::string::npos) << pass;
    EXPECT_LT(clear, begin);
    EXPECT_LT(begin, flush);
    EXPECT_LT(flush, end);
    // Cuts out the part between begin and flush, so a quad drawn outside the scene would not
    // satisfy the checks below.
    const std::string quads = pass.substr(begin, flush - begin);
    EXPECT_NE(quads.find("quad 530,370"), std::string::npos) << quads;
    EXPECT_NE(quads.find("quad 530,30"), std::string::npos) << quads;

    hud.set_active(0);
    hud.draw_overlays(1.0f / 30.0f);
    // An inactive Hud still opens, flushes and closes the scene, since the shared panels draw in
    // it. The whole text is compared, so a single clear or quad from this Hud would fail.
    EXPECT_EQ(hooks.take(), "begin; flush; end; ");
}

}  // namespace

namespace {

class PickHooks : public LayoutHooks {
public:
    // Counts the picks and reports success each time, which lets the reticle go on to the apply
    // step.
    std::uint8_t reticle_pick(korv3::HudTarget*, std::int32_t, std::int32_t) override {
        ++picks;
        return 1;
    }
    qimg::Image* reticle_apply(korv3::HudReticle*, bool flag, std::int32_t) override {
        // Counts only the calls with the flag set, so a call that clears the flag does not disturb
        // the number.
        applied += flag ? 1 : 0;
        return nullptr;
    }
    int picks = 0;
    int applied = 0;
};

TEST(HudUpdate, TheReticlePicksOnlyWhileTheFrameIsNotDrawn) {
    hud_test::Host host;
    PickHooks hooks;
    hooks.layout = nullptr;
    Vehicle v;
    korv3::Hud hud(as_vehicle(v));
    // frame_state is global, so the test sets stepped itself before each part. A value of 1 holds
    // the pick back and 0 lets it run.
    korv3::frame_state().stepped = 1;
    hud.update(0.01f);
    EXPECT_EQ(hooks.picks, 0);
    korv3::frame_state().stepped = 0;
    hud.update(0.01f);
    EXPECT_EQ(hooks.picks, 1);
    EXPECT_EQ(hooks.applied, 1);
    hud.reticle.pick_state = 2;  // waiting on something else: a tick, then ready again
    hud.update(0.01f);
    EXPECT_EQ(hooks.picks, 1);
    // State 2 uses up one update: it ends in state 5 with the pick count unchanged, so waiting and
    // picking do not happen in the same call.
    EXPECT_EQ(hud.reticle.pick_state, 5);
    korv3::Hud unbound(nullptr);
    unbound.update(0.01f);  // no vehicle: nothing
    EXPECT_EQ(hooks.picks, 1);
}

}  // namespace

namespace {

// The MFD's view, the target display's view and the reticle's zoom window
// each make a camera and a window node; the overlay pass draws the MFD's
// view in mode 1 and the target seen from close by in the target's.
class NodeHooks : public LayoutHooks {
public:
    // Cameras and windows draw their numbers from one counter, so a number names a single node in
    // the log and mixing up the two kinds would show. Counting starts at 1, which leaves 0 to mean
    // that no node was made.
    std::uint32_t camera_node_new() override {
        node_log.push_back("camera " + std::to_string(next));
        return next++;
    }
    std::uint32_t window_node_new() override {
        node_log.push_back("window " + std::to_string(next));
        return next++;
    }
    void node_set_name(std::uint32_t node, const char* name) override {
        node_log.push_back("name " + std::to_string(node) + " " + name);
    }
    void window_set_size(std::uint32_t node, std::int32_t w, std::int32_t h) override {
        node_log.push_back("size " + std::to_string(node) + " " + std::to_string(w) + "x" +
                           std::to_string(h));
    }
    void window_set_origin(std::uint32_t node, std::int32_t x, std::int32_t y) override {
        node_log.push_back("origin " + std::to_string(node) + " " + std::to_string(x) + "," +
                           std::to_string(y));
    }
    void camera_set_window(std::uint32_t camera, std::uint32_t window) override {
        node_log.push_back("sees " + std::to_string(camera) + " " + std::to_string(window));
    }
    // Drawing goes to calls and node set-up to node_log, so clearing one does not lose the other.
    // This text contains "view " like the one from view_draw, and a search for that word finds
    // both kinds of drawing.
    void zoom_view_draw(korv3::HudView* view, float) override {
        calls.push_back("zoom view " + std::to_string(view->camera));
    }
    void view_draw(korv3::HudView* view, std::uint32_t node) override {
        calls.push_back("view " + std::to_string(view->camera) + " node " + std::to_string(node));
    }
    std::uint32_t entity_node(korv3::ai::EntityRecord*) override { return 99; }
    korv3::HudRect screen_rect() override { return korv3::HudRect{0, 0, 640, 480}; }
    // Holder and entity are opaque here: a non-null holder counts as holding a target, and the
    // entity comes from the held field without looking into either.
    bool holds_target(korv3::TargetHolder* h) override { return h != nullptr; }
    korv3::ai::EntityRecord* target_entity(korv3::TargetHolder*) override { return held; }
    std::vector<std::string> node_log;
    std::uint32_t next = 1;
    korv3::ai::EntityRecord* held = nullptr;
};

TEST(HudViews, EachViewMakesItsNodesAndTheOverlayPassDrawsThem) {
    hud_test::Host host;
    NodeHooks hooks;
    hooks.layout = nullptr;
    Vehicle v;
    korv3::Hud hud(as_vehicle(v));
    // Matches whole log lines, so "size 2 75x100" cannot be satisfied by a line for node 12.
    const auto has = [&hooks](const std::string& line) {
        return std::find(hooks.node_log.begin(), hooks.node_log.end(), line) != hooks.node_log.end();
    };
    // The MFD at (530, 370), 75 x 100, and the target display at (10, 370).
    const std::uint32_t mfd = hud.mfd.view.camera;
    const std::uint32_t target = hud.target.view.camera;
    const std::uint32_t zoom = hud.reticle.zoom.camera;
    ASSERT_NE(mfd, 0u);
    EXPECT_NE(mfd, target);
    EXPECT_NE(zoom, mfd);
    EXPECT_NE(zoom, target);
    for (const korv3::HudView* view :
         {static_cast<korv3::HudView*>(&hud.mfd.view), static_cast<korv3::HudView*>(&hud.target.view),
          static_cast<korv3::HudView*>(&hud.reticle.zoom)}) {
        EXPECT_TRUE(has("sees " + std::to_string(view->camera) + " " + std::to_string(view->window)));
        EXPECT_TRUE(has("name " + std::to_string(view->window) + " winx"));
    }
    EXPECT_TRUE(has("name " + std::to_string(mfd) + " camx"));
    EXPECT_TRUE(has("name " + std::to_string(zoom) + " zoomcam"));
    EXPECT_TRUE(has("size " + std::to_string(hud.mfd.view.window) + " 75x100"));
    EXPECT_TRUE(has("origin " + std::to_string(hud.mfd.view.window) + " 530,370"));
    EXPECT_TRUE(has("origin " + std::to_string(hud.target.view.window) + " 10,370"));
    // The zoom window's node follows where the window was placed.
    hooks.node_log.clear();
    std::int32_t left = 100, top = 120, w = 40, h = 30;
    // The window from 100, 120 to 140, 150 lies wholly inside the 640 by 480 screen, so clipping
    // has nothing to remove and the node gets the same numbers.
    hud.reticle.zoom.clip_to_screen(left, top, w, h);
    EXPECT_TRUE(has("size " + std::to_string(hud.reticle.zoom.window) + " 40x30"));
    EXPECT_TRUE(has("origin " + std::to_string(hud.reticle.zoom.window) + " 100,120"));

    // Mode 1: the MFD's view is drawn, and the target's with the held entity's node.
    int entity = 0;
    hooks.held = reinterpret_cast<korv3::ai::EntityRecord*>(&entity);
    hud.target.holder = reinterpret_cast<korv3::TargetHolder*>(&entity);
    hud.set_active(1);
    hud.mfd.mode = 1;
    hud.target.mode = 1;
    hooks.calls.clear();
    hud.draw_overlays(1.0f / 30.0f);
    const std::string pass = hooks.take();
    EXPECT_NE(pass.find("view " + std::to_string(target) + " node 99"), std::string::npos) << pass;
    EXPECT_NE(pass.find("zoom view " + std::to_string(mfd)), std::string::npos) << pass;
    // In mode 2 neither display shows a camera view. The holder is left in place, so the mode
    // alone must stop the drawing.
    hud.mfd.mode = 2;
    hud.target.mode = 2;
    hud.draw_overlays(1.0f / 30.0f);
    EXPECT_EQ(hooks.take().find("view "), std::string::npos);
    // entity is declared after hud and goes out of scope first, so the pointer to it is cleared
    // before the Hud is destroyed.
    hud.target.holder = nullptr;
}

}  // namespace
