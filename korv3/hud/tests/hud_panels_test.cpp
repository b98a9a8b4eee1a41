/*
 * Drives the HUD's panels, light, compass and gauges one call at a time and compares their fields
 * and drawing calls with worked numbers. A test host holds the named pictures and logs 2D drawing,
 * loads and releases, while the hooks log the overlay pass; take() hands over the log and empties
 * it, so a bare take() discards what the setup caused. Host and hooks are declared before the
 * widgets, because the widgets call them while being built and destroyed. Places and lengths are
 * worked out from picture sizes at construction, so pictures have to be added first. The hardware
 * switch is global to the process and changes which of the two drawing paths a panel takes.
 */
#include "korv3/hud/hud_panels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

#include "draxel/qmodel/strips.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/hud/tests/hud_test_hosts.h"
#include "korv3/missionmap/mission_map.h"

namespace {

void set_hardware(bool on) {
    *qmod::hardware_3d_switch() = on ? 1 : 0;
}

// Sets the switch for one scope. The destructor turns it off rather than putting the former value
// back, so an inner guard would leave an outer scope with hardware off.
struct Hardware {
    explicit Hardware(bool on) { set_hardware(on); }
    ~Hardware() { set_hardware(false); }
};

// The caller owns the returned tree and gives it back with qrdr::free_node. The rewind is needed
// both to read from the start and because a C stream has to be repositioned between writing and
// reading.
qrdr::Node* tree_of(const std::string& text) {
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    qrdr::Node* tree = qrdr::read_text_file(f);
    std::fclose(f);
    return tree;
}

TEST(HudPanel, DefaultAlphaFollowsTheHardwareQuery) {
    hud_test::Host host;
    {
        Hardware hw(true);
        // The panel is built after the guard because the constructor reads the switch: 153 is 0.6
        // x 255, the translucent default, and 255 is opaque.
        korv3::HudPanel panel;
        EXPECT_EQ(panel.alpha, 153);
        EXPECT_EQ(panel.fill, qvid::pack_rgb16(0, 64, 0));
    }
    {
        Hardware hw(false);
        korv3::HudPanel panel;
        EXPECT_EQ(panel.alpha, 255);
    }
}

TEST(HudPanel, ResizeMakesItsOwnPictureAndKeepsItForTheSamePixelCount) {
    hud_test::Host host;
    // The guard stays outside the inner scope, so the switch is still on while the panel is
    // destroyed.
    Hardware hw(true);
    {
        korv3::HudPanel panel;
        panel.move_to(10, 20);
        EXPECT_EQ(panel.bounds_rect[2], 10);  // no picture: 0 wide
        // The picture grows right and down from the corner set by move_to: 10 + 4 = 14 and 20 + 6
        // = 26.
        panel.resize(4, 6);
        ASSERT_NE(panel.picture, nullptr);
        EXPECT_EQ(panel.picture->flags, korv3::kPanelWithAlpha);
        EXPECT_EQ(panel.picture->width, 4);
        EXPECT_EQ(panel.picture->height, 6);
        EXPECT_EQ(panel.picture->row_length, 4);
        EXPECT_EQ(panel.picture->pixel_count, 24);
        EXPECT_EQ(panel.picture->alpha, panel.alpha_buffer);
        // Element 23 is the last of 4 x 6 = 24, so the alpha has been written to the end of the
        // buffer.
        EXPECT_EQ(panel.alpha_buffer[23], 153);
        EXPECT_EQ(panel.fill_buffer[0], panel.fill);
        const int want[4] = {10, 20, 14, 26};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(panel.bounds_rect[i], want[i]);
        // The quad: (l, t), (l, b), (r, b), (r, t), all at depth 0.9.
        EXPECT_FLOAT_EQ(panel.quad[1][1], 26.0f);
        EXPECT_FLOAT_EQ(panel.quad[2][0], 14.0f);
        EXPECT_FLOAT_EQ(panel.quad[3][1], 20.0f);
        EXPECT_FLOAT_EQ(panel.quad[0][2], 0.9f);

        // The same pixel count in another shape: the colours and alpha stay as they are.
        panel.fill_buffer[5] = 0x1234;
        panel.alpha_buffer[5] = 7;
        // The pointer is kept to show that a resize from 4 x 6 to 6 x 4, 24 pixels both times,
        // reuses the buffer; only the shape and the bounds change (10 + 6 = 16).
        std::uint16_t* fill = panel.fill_buffer;
        panel.resize(6, 4);
        EXPECT_EQ(panel.fill_buffer, fill);
        EXPECT_EQ(panel.fill_buffer[5], 0x1234);
        EXPECT_EQ(panel.alpha_buffer[5], 7);
        EXPECT_EQ(panel.picture->width, 6);
        EXPECT_EQ(panel.picture->row_length, 6);
        EXPECT_EQ(panel.bounds_rect[2], 16);

        // A larger size refills.
        panel.resize(10, 10);
        // The count goes from 24 to 100, so the marks written by hand at element 5 are gone and
        // the last element, 99, holds the fill.
        EXPECT_EQ(panel.fill_buffer[99], panel.fill);
        EXPECT_EQ(panel.alpha_buffer[5], 153);
        // A new fill reaches the existing pixels at once, without another resize.
        panel.set_fill(0x00FF);
        EXPECT_EQ(panel.fill_buffer[42], 0x00FF);

        // A side past the limit (a broken layout's size) is held to it.
        panel.resize(32767, 3);
        EXPECT_EQ(panel.picture->width, korv3::kHudPanelMaxSide);
        EXPECT_EQ(panel.picture->pixel_count, korv3::kHudPanelMaxSide * 3);
        // The bounds are taken from the held width, not from the 32767 asked for, so the panel's
        // rectangle and its picture stay the same size.
        EXPECT_EQ(panel.bounds_rect[2] - panel.bounds_rect[0], korv3::kHudPanelMaxSide);
        panel.resize(2, 40000);
        EXPECT_EQ(panel.picture->height, korv3::kHudPanelMaxSide);
        // Drops the calls logged so far, leaving just what the destructor does for the check after
        // the scope.
        host.take();
    }
    // The panel's own record goes back through the host.
    EXPECT_EQ(host.take(), "release own; ");
}

// The picture record belongs to the host, but after a resize its pixel pointer leads into the
// panel's own buffer. The destructor has to clear the pointers before releasing the record, or the
// host would keep addresses of memory that went with the panel.
TEST(HudPanel, ALoadedPictureResizedGivesItsBuffersBackBeforeRelease) {
    hud_test::Host host;
    Hardware hw(false);
    qimg::Image* loaded = host.add_picture("hud_panel", 4, 4);
    // 16 is 4 x 4. The resize to 3 x 3 then changes the count to 9, which takes the path that
    // fills new buffers.
    loaded->pixel_count = 16;
    {
        korv3::HudPanel panel;
        panel.load_picture("hud_panel");
        panel.move_to(0, 0);
        EXPECT_EQ(panel.bounds_rect[2], 4);
        panel.resize(3, 3);
        // The record stays the one that was loaded; the resize replaces its contents, not the
        // picture itself.
        EXPECT_EQ(panel.picture, loaded);
        EXPECT_EQ(loaded->pixels, reinterpret_cast<std::uint8_t*>(panel.fill_buffer));
        EXPECT_EQ(loaded->pixel_count, 9);
        host.take();
    }
    EXPECT_EQ(loaded->pixels, nullptr);
    EXPECT_EQ(loaded->alpha, nullptr);
    EXPECT_EQ(host.take(), "release hud_panel; ");
}

TEST(HudPanel, AlphaSettingAndThePictureKind) {
    hud_test::Host host;
    Hardware hw(false);
    // Built without hardware, so the alpha starts at 255 and the first picture is plain, with no
    // alpha pointer.
    korv3::HudPanel panel;
    panel.resize(2, 2);
    EXPECT_EQ(panel.picture->flags, korv3::kPanelPlain);
    EXPECT_EQ(panel.picture->alpha, nullptr);
    struct Case {
        float a;
        std::uint8_t alpha;
        std::uint8_t kind;
    };
    // The fraction is scaled by 255 and cut, not rounded: 254.5 becomes 254 and 253.5 becomes 253.
    // The picture kind changes between those two, so 254 already counts as opaque and 253 still
    // needs an alpha buffer.
    const Case cases[] = {{0.6f, 153, korv3::kPanelWithAlpha},
                          {1.0f, 255, korv3::kPanelPlain},
                          {254.5f / 255.0f, 254, korv3::kPanelPlain},
                          {253.5f / 255.0f, 253, korv3::kPanelWithAlpha},
                          {0.0f, 0, korv3::kPanelWithAlpha}};
    // One panel runs through all the cases, so the picture has to change from alpha to plain and
    // back, dropping and regaining its alpha pointer each time.
    for (const Case& c : cases) {
        panel.set_alpha(c.a);
        EXPECT_EQ(panel.alpha, c.alpha) << c.a;
        EXPECT_EQ(panel.picture->flags, c.kind) << c.a;
        EXPECT_EQ(panel.picture->alpha != nullptr, c.kind == korv3::kPanelWithAlpha) << c.a;
        if (c.kind == korv3::kPanelWithAlpha) {
            // Element 3 is the last of 2 x 2. The buffer is looked at just for pictures with
            // alpha, since a plain one does not point to it.
            EXPECT_EQ(panel.alpha_buffer[3], c.alpha);
        }
    }
}

TEST(HudPanel, TranslucentPanelsDrawInTheOverlayPassWithHardware) {
    hud_test::Host host;
    hud_test::Hooks hooks;
    Hardware hw(true);
    korv3::HudPanel panel;
    panel.move_to(10, 20);
    panel.resize(30, 40);
    panel.set_alpha(254.5f / 255.0f);  // 254: opaque picture, still the overlay path
    host.take();
    // With hardware on and alpha below 255 the tick leaves the drawing to host_notice; drawing in
    // both would put the panel on the screen twice.
    panel.tick(0.1f);
    EXPECT_EQ(host.take(), "");
    panel.host_notice(0.1f);
    // The area 10,20 to 40,60 is cleared before the quad is drawn at depth 0.9. The corners go
    // down the left side and up the right, in the order of the panel's quad array.
    EXPECT_EQ(hooks.take(), "clear 10,20,40,60; begin; quad 10,20,0.9 10,60 40,60 40,20 colour " +
                                std::to_string(panel.fill) + " alpha 254; flush; end; ");
    panel.hide();
    panel.host_notice(0.1f);
    EXPECT_EQ(hooks.take(), "");
    // Shown again so that the empty overlay log below comes from the alpha of 255 and not from the
    // panel being hidden.
    panel.show(-1.0f);

    // 255 takes the plain 2D path: the tick draws the picture, the overlay does nothing.
    panel.set_alpha(1.0f);
    panel.host_notice(0.1f);
    EXPECT_EQ(hooks.take(), "");
    panel.tick(0.1f);
    EXPECT_EQ(host.take(), "draw surface 10 20 0 whole; ");
    // Called directly, draw_quad falls back to the 2D picture for an opaque panel instead of
    // drawing nothing.
    panel.draw_quad();
    EXPECT_EQ(host.take(), "draw surface 10 20 0 whole; ");
    EXPECT_EQ(hooks.take(), "");

    // Without hardware every panel is drawn by its tick.
    set_hardware(false);
    // The same 0.6 that would go to the overlay with hardware on is now drawn by the tick: the
    // path is chosen when drawing, not when the panel is built.
    panel.set_alpha(0.6f);
    panel.host_notice(0.1f);
    EXPECT_EQ(hooks.take(), "");
    panel.tick(0.1f);
    EXPECT_EQ(host.take(), "draw surface 10 20 0 whole; ");
}

TEST(HudLight, CyclesItsPicturesByPeriod) {
    hud_test::Host host;
    qimg::Image* green = host.add_picture("hud_light_green", 4, 4);
    qimg::Image* yellow = host.add_picture("hud_light_yellow", 4, 4);
    qimg::Image* red = host.add_picture("hud_light_red", 4, 4);
    {
        korv3::HudLight light;
        // The test loads the pictures itself, but the light releases them when it is destroyed,
        // last one first.
        for (const char* name : {"hud_light_green", "hud_light_yellow", "hud_light_red"}) {
            light.pictures.push_back(host.load_image(name));
        }
        light.tick(5.0f);  // period 0: never changes
        EXPECT_EQ(light.current, -1);
        EXPECT_EQ(light.picture, nullptr);
        light.period = 0.5f;
        // The times since the period was set are 0.1, 0.6, 1.1, 1.6 and 2.6 s. Divided by 0.5 and
        // cut they give 0, 1, 2, 3 and 5, and modulo three pictures 0, 1, 2, 0 and 2. The last
        // step skips yellow, so one long tick can pass several pictures. The 5 s ticked at period
        // 0 do not count.
        const struct {
            float dt;
            std::int32_t index;
            qimg::Image* picture;
        } steps[] = {{0.1f, 0, green}, {0.5f, 1, yellow}, {0.5f, 2, red}, {0.5f, 0, green}, {1.0f, 2, red}};
        for (const auto& s : steps) {
            light.tick(s.dt);
            EXPECT_EQ(light.current, s.index);
            EXPECT_EQ(light.picture, s.picture);
        }
        host.take();
    }
    EXPECT_EQ(host.take(), "release hud_light_red; release hud_light_yellow; release hud_light_green; ");
}

TEST(HudCompass, HeadingPicksTheTapeWindow) {
    hud_test::Host host;
    hud_test::Hooks hooks;
    host.add_picture("hud_compass", 1500, 16);
    host.add_picture("hud_compass_frame", 100, 20);
    korv3::HudCompass compass;
    // Half of the frame's 100 pixels, so the window shows as much tape as the frame is wide.
    EXPECT_EQ(compass.half_window, 50);
    EXPECT_EQ(compass.window.left, 134);  // heading 0: column 184 in the middle
    EXPECT_EQ(compass.window.right, 234);
    // One radian is 206.90143 columns, cut to 206, and 184 + 206 = 390; a full turn is 1300
    // columns.
    compass.set_heading(1.0f);
    host.take();
    compass.tick(0.02f);
    // The frame, then the tape through its window centred on column 390.
    EXPECT_EQ(host.take(), "draw hud_compass_frame 245 11 0 whole; draw hud_compass 245 19 0 340,0,440,16; ");
    EXPECT_EQ((compass.window.left + compass.window.right) / 2, 390);
    compass.hide();
    compass.tick(0.02f);
    EXPECT_EQ(host.take(), "");
}

TEST(HudCompass, StartsTurnedHalfARoundOverAPositiveMap) {
    hud_test::Host host;
    hud_test::Hooks hooks;
    host.add_picture("hud_compass_frame", 100, 20);
    korv3::MissionMap map;
    hooks.map = &map;
    hooks.map_value = 0.0f;
    // Each check builds a new compass because the map is asked about during construction.
    EXPECT_EQ(korv3::HudCompass().window.left, 184 - 50);
    hooks.map_value = 2.0f;
    // trunc(pi x 206.90143) = 650.
    EXPECT_EQ(korv3::HudCompass().window.left, 650 + 184 - 50);
    // The map value is still 2, so it is the missing map alone that takes the half turn away.
    hooks.map = nullptr;
    EXPECT_EQ(korv3::HudCompass().window.left, 184 - 50);
}

TEST(HudCompass, LayoutMovesTapeAndFrame) {
    hud_test::Host host;
    hud_test::Hooks hooks;
    korv3::HudCompass compass;
    qrdr::Node* layout = tree_of(R"(("COMPASS" ("tape" (100 30) "frame" (90 22))))");
    // The callback gets each place after it is read and may change it; here it adds 1000 to x, so
    // 100 becomes 1100 and 90 becomes 1090 while y stays.
    compass.layout(layout, [](const char*, std::int32_t* xy) { xy[0] += 1000; });
    qrdr::free_node(layout);
    EXPECT_EQ(compass.tape.x(), 1100);
    EXPECT_EQ(compass.tape.y(), 30);
    EXPECT_EQ(compass.frame.x(), 1090);
    EXPECT_EQ(compass.frame.y(), 22);
}

class Gauges : public ::testing::Test {
protected:
    // The pictures have to be there before a test builds its gauges. Their sizes are what the
    // expected numbers come from: a fuel frame 58 high gives a bar of 58 - 8 = 50, a coolant frame
    // 108 high one of 100.
    void SetUp() override {
        host.add_picture("hud_speed_frame", 60, 60);
        host.add_picture("hud_coolant_frame", 20, 108);
        host.add_picture("hud_fuel_frame", 26, 58);
        host.add_picture("hud_heat_bar", 8, 100);
        host.add_picture("hud_heat_meter", 12, 100);
        host.add_picture("lab_toggler_green", 10, 8);
    }
    hud_test::Host host;
    hud_test::Hooks hooks;
};

TEST_F(Gauges, PlacesDerivedFromTheFrames) {
    korv3::HudGauges g;
    EXPECT_EQ(g.speed_text.x_, 575 + 27);
    EXPECT_EQ(g.speed_text.y_, 256 + 48);
    EXPECT_EQ(g.coolant_label.x_, 8 + 22);
    EXPECT_EQ(g.coolant_label.y_, 290 + 33);
    EXPECT_EQ(g.heat_label.x_, 30);
    EXPECT_EQ(g.heat_label.y_, 277);
    // The throttle bar runs from 5 to 52 rows below the top of its frame at 256, hence its full
    // length of 47.
    EXPECT_FLOAT_EQ(g.throttle_bar.points[0].y, 256 + 5);
    EXPECT_FLOAT_EQ(g.throttle_bar.points[1].y, 256 + 52);
    EXPECT_FLOAT_EQ(g.throttle_bar.points[2].x, 575 + 20);
    EXPECT_EQ(g.throttle_bar.full_length, 47);
    EXPECT_EQ(g.fuel_bar.full_length, 50);
    EXPECT_FLOAT_EQ(g.fuel_bar.points[1].y, 296 + 5 + 50);
    EXPECT_EQ(g.coolant_bar.full_length, 100);
    EXPECT_FLOAT_EQ(g.coolant_bar.points[1].y, 290 + 7 + 100);
    EXPECT_EQ(g.coolant_bar.colour, qvid::pack_rgb16(0, 0, 255));
    EXPECT_EQ(g.fuel_bar.colour, qvid::pack_rgb16(1, 162, 31));
    // 262, the arrow's row when it stands at zero. It is built from the meter's place, so it moves
    // with the meter.
    EXPECT_EQ(g.arrow_base, 163 + 100 - 4 - 1);
    EXPECT_EQ(g.heat_bottom, 263);
    // The texts: game texts 469 and 470 in the HUD's green with a shadow, each
    // with a font made for the face "Arial" (height 8 asked as -8, width 6,
    // weight 300, not italic, character set 0, pitch and family 2).
    ASSERT_EQ(host.fonts.size(), 3u);
    for (const std::string& font : host.fonts) EXPECT_EQ(font, "font Arial -8 6 300 0 0 2");
    EXPECT_STREQ(g.coolant_label.text, "text 469");
    EXPECT_STREQ(g.heat_label.text, "text 470");
    // The casts to the base give the list one element type; the texts are of different types and
    // the loop could not deduce one otherwise.
    for (const qtwod::FontText* t : {static_cast<const qtwod::FontText*>(&g.coolant_label),
                                     static_cast<const qtwod::FontText*>(&g.heat_label),
                                     static_cast<const qtwod::FontText*>(&g.speed_text)}) {
        EXPECT_EQ(t->top_colour, korv3::kHudTextGreen);
        EXPECT_EQ(t->bottom_colour, korv3::kHudTextGreen);
        EXPECT_EQ(t->shadow, 1);
        EXPECT_EQ(t->shadow_colour, korv3::kHudTextShadow);
        EXPECT_EQ(t->shadow_dx, 1);
        EXPECT_EQ(t->shadow_dy, 1);
    }
}

TEST_F(Gauges, MissingPicturesCountAsEmpty) {
    hud_test::Host bare;  // no pictures at all
    // Built with the bare host in place, so each frame counts as 0 high and the lengths come out
    // as 0 - 8, not raised to 0.
    korv3::HudGauges g;
    EXPECT_EQ(g.fuel_bar.full_length, -8);
    EXPECT_EQ(g.coolant_bar.full_length, -8);
}

TEST_F(Gauges, LayoutKeysMoveTheirPartsAndTheDerivedPlacesFollow) {
    korv3::HudGauges g;
    qrdr::Node* layout =
        tree_of(R"(("GAUGES" ("speed_frame" (500 200) "coolant_frame" (4 300) "heat_text" (31 278)
                                    "heat_meter" (20 170))))");
    g.layout(layout);
    qrdr::free_node(layout);
    EXPECT_EQ(g.speed_frame.x(), 500);
    // The speed text keeps its offset of (27, 48) from the frame: 500 + 27 and 200 + 48. The
    // coolant label likewise keeps (22, 33), while the heat label has a key of its own.
    EXPECT_EQ(g.speed_text.x_, 527);
    EXPECT_EQ(g.speed_text.y_, 248);
    EXPECT_FLOAT_EQ(g.throttle_bar.points[0].x, 515);
    EXPECT_EQ(g.coolant_label.x_, 26);
    EXPECT_EQ(g.coolant_label.y_, 333);
    EXPECT_EQ(g.heat_label.x_, 31);
    EXPECT_EQ(g.arrow_base, 170 + 100 - 4 - 1);
    // Keys that are missing leave their parts.
    EXPECT_EQ(g.fuel_frame.x(), 527);
    // The heat bar stays at 163 although its meter moved to 170: the two are placed by separate
    // keys.
    EXPECT_EQ(g.heat_bar.y(), 163);
}

TEST_F(Gauges, HeatFillAndTrendAndFuel) {
    korv3::HudGauges g;
    // The arrow stands at fill plus trend: 0.5 + 0.7 = 1.2 is held to 1, or 100 rows. The bar
    // shows the fill alone, 50 rows.
    g.set_heat(0.5f, 0.7f);
    EXPECT_EQ(g.heat_arrow.y(), g.arrow_base - 100);  // clamped to the top of the meter
    EXPECT_EQ(g.heat_rect.top, 50);                   // half the rows show
    EXPECT_EQ(g.heat_bar.y(), 263 - 50);
    g.set_heat(0.25f, -0.5f);
    EXPECT_EQ(g.heat_arrow.y(), g.arrow_base);
    EXPECT_EQ(g.heat_rect.top, 75);

    // Values that are no number, or far past the meter, leave the arrow and
    // the bar on their meter: the arrow within its 100 rows, the bar's rows
    // within its 100.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Odd {
        float fill, trend;
        std::int32_t arrow_rows, bar_rows;  // how far the arrow stands up, how many rows show
    };
    // A value that is no number counts as 0 on its own, so the other one still shows: fill 0.5
    // with such a trend leaves the arrow at 50. The limits have to be applied before the
    // conversion to integer, which C++ leaves undefined for these values. 3.0e38 is finite, but
    // 100 times it is past what a float holds.
    const Odd odd[] = {{0.5f, nan, 50, 50},   {0.5f, inf, 100, 50},    {0.5f, -inf, 0, 50},
                       {nan, 0.2f, 20, 0},    {inf, 0.0f, 100, 100},       {-inf, 0.0f, 0, 0},
                       {2.0f, 0.0f, 100, 100}, {-3.0f, 0.0f, 0, 0},     {1.0f, 3.0e38f, 100, 100},
                       {0.5f, -3.0e38f, 0, 50}};
    for (const Odd& o : odd) {
        g.set_heat(o.fill, o.trend);
        EXPECT_EQ(g.arrow_base - g.heat_arrow.y(), o.arrow_rows) << o.fill << " " << o.trend;
        EXPECT_EQ(100 - g.heat_rect.top, o.bar_rows) << o.fill << " " << o.trend;
        // The top row cut from the picture and the bar's place move together, so the bar's foot
        // stays at 263 and it grows upward.
        EXPECT_EQ(g.heat_bar.y(), 263 - o.bar_rows) << o.fill << " " << o.trend;
    }

    g.set_fuel(true, 0.5f);
    EXPECT_FLOAT_EQ(g.fuel_bar.points[0].y, 351 - 25);
    EXPECT_FLOAT_EQ(g.fuel_bar.points[3].y, 351 - 25);
    // The value is held to 1, giving 50 rows, and is applied even though the same call hides the
    // bar and its frame.
    g.set_fuel(false, 2.0f);
    EXPECT_FLOAT_EQ(g.fuel_bar.points[0].y, 351 - 50);
    EXPECT_NE(g.fuel_bar.flags & qtwod::kHidden, 0u);
    EXPECT_NE(g.fuel_frame.flags & qtwod::kHidden, 0u);

    // Throttle in reverse extends the bar below its base.
    g.throttle_bar.set_value(-0.5f);
    // The base is 256 + 52 = 308 and the length -0.5 x 47 = -23.5. Unlike fuel and heat, a
    // negative value is kept and moves the upper edge below the base.
    EXPECT_FLOAT_EQ(g.throttle_bar.points[0].y, 308 + 23);  // ceil(-23.5) = -23
}

TEST_F(Gauges, TickOrder) {
    korv3::HudGauges g;
    g.set_fuel(true, 1.0f);
    host.take();
    g.tick(0.02f);
    const std::string calls = host.take();
    // The bars' polygons and the frames interleave in the documented order.
    const char* order[] = {"polygon 4 top 261",   "draw hud_speed_frame", "polygon 4 top 301",
                           "draw hud_fuel_frame", "polygon 4 top 297",    "draw hud_coolant_frame",
                           "draw hud_heat_bar",   "draw hud_heat_meter",  "draw lab_toggler_green"};
    // Each search starts where the last match was found, so the calls must come in this order but
    // others may stand between them. The tops 261, 301 and 297 tell the throttle, fuel and coolant
    // polygons apart; each bar comes before its frame, so the frame is drawn over it.
    std::size_t at = 0;
    for (const char* want : order) {
        const std::size_t found = calls.find(want, at);
        ASSERT_NE(found, std::string::npos) << want << " in " << calls;
        at = found;
    }
    g.hide();
    g.tick(0.02f);
    EXPECT_EQ(host.take(), "");
}

}  // namespace
