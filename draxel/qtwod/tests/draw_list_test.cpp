// The draw list follows the screen: texts with their words, boxes and the
// control they belong to; pictures drawn over them cover them, a picture of
// the screen drawn back brings them back, and a text drawn again replaces
// its entry. Nothing is kept while the list is not recording.

#include "draxel/qtwod/draw_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qtwod/tests/text_host.h"
#include "draxel/qtwod/edit.h"
#include "draxel/qtwod/primitives.h"
#include "draxel/qtwod/text.h"
#include "draxel/qvideo/surface16.h"

namespace {

namespace draw_list = qtwod::draw_list;

// The interface host whose pictures reach the screen through the host's own
// drawing, which tells the list; pictures by name are told to the list as the
// platform's host tells it.
class ListHost : public qtwod_test::TextHost {
public:
    ListHost() {
        draw_list::start([](std::uint32_t handle, std::string& face, std::int32_t& size) {
            face = "Arial";
            size = static_cast<std::int32_t>(handle);
            return true;
        });
    }
    ~ListHost() override { draw_list::stop(); }
    void draw_picture(const qimg::Image* picture, std::int32_t x, std::int32_t y, std::int32_t key,
                      const qtwod::Rect* rect) override {
        qtwod::Host::draw_picture(picture, x, y, key, rect);
    }
    qimg::Image* named(const std::string& name, std::int16_t w, std::int16_t h) {
        qimg::Image* p = add_picture(name, w, h);
        draw_list::picture_loaded(p, name.c_str());
        return p;
    }
    std::string lines() const { return draw_list::json_lines(640, 480, 7); }
};

// A view that starts drawing a picture of w x h over the screen.
void begin_view(const void* view, std::int32_t w, std::int32_t h) {
    draw_list::placing_begins(view);
    draw_list::view_size(view, w, h);
}

// A text a view placed: its words, the rectangle its letters take, its frame
// and the words it had before the view shortened them.
void place(const void* view, const char* words, const qtwod::Rect& rect, const qtwod::Rect& frame,
           const char* whole = "") {
    draw_list::PlacedText text;
    text.words = words;
    text.rect = rect;
    text.frame = frame;
    text.whole = whole;
    draw_list::text_placed(view, text);
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(DrawList, ATextIsListedWithItsWordsPlaceSizeAndControl) {
    ListHost host;
    draw_list::begin_binding(nullptr, "ACCEPT");
    qtwod::FontText label("ACCEPT", 40, 420);
    draw_list::end_binding();
    label.draw(0.0f);
    const std::string lines = host.lines();
    EXPECT_NE(lines.find(R"({"kind":"screen","width":640,"height":480,"frame":7})"), std::string::npos)
        << lines;
    // Six characters of 10 pixels and one: 61 wide, 12 high (the stock font).
    EXPECT_NE(lines.find(R"("text":"ACCEPT","font":"Arial","size":12,"rect":[40,420,101,432],"box":null)"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find(R"("need":[61,12],"control":"ACCEPT")"), std::string::npos) << lines;
}

TEST(DrawList, APictureOverATextCoversItAndTheScreensPictureBringsItBack) {
    ListHost host;
    qimg::Image* panel = host.named("panel", 200, 100);
    qtwod::FontText words("BACK", 20, 20);
    words.draw(0.0f);
    qimg::Image* screen = host.new_surface(640, 480);
    draw_list::screen_captured(screen, 0, 0);
    host.draw_picture(panel, 0, 0, 0, nullptr);
    std::string lines = host.lines();
    EXPECT_EQ(lines.find("BACK"), std::string::npos) << lines;
    EXPECT_NE(lines.find(R"("name":"panel","button":false,"rect":[0,0,200,100])"), std::string::npos)
        << lines;
    // The part of the screen's picture under the text, drawn back.
    const qtwod::Rect part{10, 10, 100, 50};
    host.draw_picture(screen, 10, 10, 0, &part);
    lines = host.lines();
    EXPECT_NE(lines.find(R"("text":"BACK")"), std::string::npos) << lines;
    EXPECT_EQ(count(lines, "\"kind\":\"text\""), 1u) << lines;
}

TEST(DrawList, APictureOverTheScreenCoversATextThatRunsPastItsEdge) {
    ListHost host;
    std::vector<std::uint16_t> pixels(640 * 480);
    const qvid::Surface16 saved = qvid::surface16();
    (void)qvid::set_surface16(pixels.data(), 640, 480, 640 * 2);
    qimg::Image* back = host.named("back", 640, 480);
    qimg::Image* corner = host.named("corner", 100, 40);
    // Past the right edge, and wholly below the screen.
    qtwod::FontText long_words("A description longer than its row", 400, 425);
    qtwod::FontText off_screen("GONE", 100, 500);
    long_words.draw(0.0f);
    off_screen.draw(0.0f);
    // A picture over only the text's start leaves it listed.
    host.draw_picture(corner, 560, 420, 0, nullptr);
    std::string lines = host.lines();
    EXPECT_NE(lines.find("A description"), std::string::npos) << lines;
    host.draw_picture(back, 0, 0, 0, nullptr);
    lines = host.lines();
    (void)qvid::set_surface16(saved.pixels, saved.width, saved.height, saved.pitch);
    EXPECT_EQ(lines.find("A description"), std::string::npos) << lines;
    // What no picture on the screen can hide stays, to be found outside it.
    EXPECT_NE(lines.find(R"("text":"GONE")"), std::string::npos) << lines;
}

TEST(DrawList, APictureTellsThePartItsShownPixelsFill) {
    ListHost host;
    std::vector<std::uint16_t> screen(640 * 480);
    const qvid::Surface16 saved = qvid::surface16();
    (void)qvid::set_surface16(screen.data(), 640, 480, 640 * 2);
    // A round button's picture: keyed but for columns 2-5 of rows 3-7.
    constexpr std::uint16_t kKey = 0x0821;
    std::vector<std::uint8_t> pixels(10 * 10 * 2);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const std::uint16_t v = x >= 2 && x <= 5 && y >= 3 && y <= 7 ? 0xF800 : kKey;
            pixels[static_cast<std::size_t>(2 * (y * 10 + x))] = static_cast<std::uint8_t>(v & 0xFF);
            pixels[static_cast<std::size_t>(2 * (y * 10 + x) + 1)] = static_cast<std::uint8_t>(v >> 8);
        }
    qimg::Image* round = host.named("round", 10, 10);
    round->pixels = pixels.data();
    round->row_length = 10;
    round->pixel_count = 100;
    round->flags = qimg::kImage16Bit | qimg::kImageColourKey;
    host.draw_picture(round, 100, 50, kKey, nullptr);
    const std::string lines = host.lines();
    round->pixels = nullptr;
    (void)qvid::set_surface16(saved.pixels, saved.width, saved.height, saved.pitch);
    EXPECT_NE(lines.find(R"("name":"round","button":false,"rect":[100,50,110,60],"ink":[102,53,106,58])"),
              std::string::npos)
        << lines;
}

TEST(DrawList, ATextDrawnAgainReplacesItsEntry) {
    ListHost host;
    qtwod::FontText t("ONE", 20, 20);
    t.draw(0.0f);
    t.set_text("TWO");
    t.move_to(30, 40);
    t.draw(0.0f);
    const std::string lines = host.lines();
    EXPECT_EQ(lines.find("ONE"), std::string::npos) << lines;
    EXPECT_NE(lines.find(R"("text":"TWO","font":"Arial","size":12,"rect":[30,40,61,52])"), std::string::npos)
        << lines;
}

TEST(DrawList, ABoxedTextTellsWhatItNeedsBesideItsBox) {
    ListHost host;
    qtwod::FontText t("Search or host a game.", 100, 200);
    const qtwod::Rect box{0, 0, 120, 12};
    t.set_layout_box(&box);
    t.draw(0.0f);
    const std::string lines = host.lines();
    EXPECT_NE(lines.find(R"("rect":[100,200,220,212],"box":[100,200,220,212])"), std::string::npos) << lines;
    EXPECT_NE(lines.find(R"("need":[221,12])"), std::string::npos) << lines;
}

TEST(DrawList, ATextTheLibraryLacksIsListedByItsId) {
    ListHost host;
    qtwod::FontText caption(nullptr, 300, 10);
    caption.set_text_id(3518);
    caption.draw(0.0f);
    const std::string lines = host.lines();
    EXPECT_NE(lines.find(R"("text":"")"), std::string::npos) << lines;
    EXPECT_NE(lines.find(R"("id":3518,"id_missing":true)"), std::string::npos) << lines;
}

TEST(DrawList, AFramesLockOverA3DSceneClearsTheScreenAndAFrameThatDrawsNothingGetsItBack) {
    ListHost host;
    qtwod::FontText hud("1.0km", 90, 90);
    hud.draw(0.0f);
    // A frame that draws nothing: the kept screen comes back.
    draw_list::screen_locked(true, true);
    EXPECT_EQ(host.lines().find("1.0km"), std::string::npos);
    draw_list::screen_unlocked(true);
    EXPECT_NE(host.lines().find("1.0km"), std::string::npos);
    // A frame that draws: only what it drew shows.
    draw_list::screen_locked(true, true);
    qtwod::FontText menu("PICK A COMMAND", 5, 95);
    menu.draw(0.0f);
    draw_list::screen_unlocked(false);
    const std::string lines = host.lines();
    EXPECT_EQ(lines.find("1.0km"), std::string::npos) << lines;
    EXPECT_NE(lines.find("PICK A COMMAND"), std::string::npos) << lines;
    // A lock over no 3D scene: the keyed canvas shows the frame before.
    draw_list::screen_locked(false, false);
    draw_list::screen_unlocked(false);
    EXPECT_NE(host.lines().find("PICK A COMMAND"), std::string::npos);
    draw_list::screen_cleared();
    EXPECT_EQ(host.lines().find("PICK A COMMAND"), std::string::npos);
}

TEST(DrawList, ACopyOfTheDrawingSurfaceHoldsOnlyWhatItsLockDrew) {
    ListHost host;
    qtwod::FontText hud("1.0km", 90, 90);
    hud.draw(0.0f);
    // The next lock clears the surface to the key and draws a title; a copy of
    // the surface taken then holds the title, not the text of the lock before
    // that the screen may still show.
    draw_list::screen_locked(false, false);
    qtwod::FontText title("Mission complete", 225, 6);
    title.draw(0.0f);
    qimg::Image* copy = host.new_surface(640, 480);
    draw_list::screen_captured(copy, 0, 0);
    host.draw_picture(copy, 0, 0, 0, nullptr);
    std::string lines = host.lines();
    EXPECT_EQ(lines.find("1.0km"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Mission complete"), std::string::npos) << lines;
    // A copy of the presented frame holds all it showed.
    hud.draw(0.0f);
    qimg::Image* frame = host.new_surface(640, 480);
    draw_list::screen_captured(frame, 0, 0, true);
    draw_list::screen_unlocked(false);
    draw_list::screen_locked(false, false);
    host.draw_picture(frame, 0, 0, 0, nullptr);
    lines = host.lines();
    EXPECT_NE(lines.find("1.0km"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Mission complete"), std::string::npos) << lines;
    draw_list::screen_unlocked(false);
}

// The line figures the frame drew (the radar's circle, a target's mark made
// of lines) are in what the screen shows, with their bounds and colours, but
// not in the list's json lines; each object's figure is its last, a figure of
// a moment stays after its object is gone, and a frame's lock over the 3D
// scene clears them with the rest.
TEST(DrawList, TheFramesFiguresShowWithTheirBoundsAndColoursUntilTheNextFrame) {
    ListHost host;
    qtwod::FilledBox radar(55, 55, 50, 0x07E0, nullptr);
    radar.draw(0.0f);
    qtwod::Line2D base(80, 120, 40, 120, 0xF800);
    base.draw(0.0f);
    base.set_line(30, 130, 90, 130);
    base.draw(0.0f);
    {
        qtwod::PolyLine mark;
        mark.colour = 0xF800;
        mark.set_point(0, 55, 50);
        mark.set_point(1, 52, 55);
        mark.set_point(2, 58, 55);
        mark.set_point(3, 55, 50);
        mark.draw(0.0f);
    }
    qtwod::FontText range("1.0km", 90, 90);
    range.draw(0.0f);
    const auto figures = [] {
        std::vector<draw_list::Seen> shown;
        for (const draw_list::Seen& e : draw_list::seen())
            if (e.kind == draw_list::Seen::figure) shown.push_back(e);
        return shown;
    };
    std::vector<draw_list::Seen> shown = figures();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].rect.left, 5);
    EXPECT_EQ(shown[0].rect.top, 5);
    EXPECT_EQ(shown[0].rect.right, 105);
    EXPECT_EQ(shown[0].rect.bottom, 105);
    EXPECT_EQ(shown[0].colour, 0x07E0);
    // The line drawn again: its last place alone.
    EXPECT_EQ(shown[1].rect.left, 30);
    EXPECT_EQ(shown[1].rect.top, 130);
    EXPECT_EQ(shown[1].rect.right, 90);
    EXPECT_EQ(shown[1].rect.bottom, 130);
    // The mark, whose object is gone, is still on the screen.
    EXPECT_EQ(shown[2].rect.left, 52);
    EXPECT_EQ(shown[2].rect.bottom, 55);
    EXPECT_EQ(shown[2].colour, 0xF800);
    bool text_seen = false;
    for (const draw_list::Seen& e : draw_list::seen())
        text_seen = text_seen || (e.kind == draw_list::Seen::text && e.words == "1.0km");
    EXPECT_TRUE(text_seen);
    EXPECT_EQ(host.lines().find("\"figure\""), std::string::npos) << host.lines();
    // A frame that draws nothing gets them back; one that draws has its own.
    draw_list::screen_locked(true, true);
    draw_list::screen_unlocked(true);
    EXPECT_EQ(figures().size(), 3u);
    draw_list::screen_locked(true, true);
    radar.draw(0.0f);
    draw_list::screen_unlocked(false);
    EXPECT_EQ(figures().size(), 1u);
}

TEST(DrawList, PicturesNotFoundAreListedOnce) {
    ListHost host;
    draw_list::picture_missing("map_c1");
    draw_list::picture_missing("map_c1");
    const std::string lines = host.lines();
    EXPECT_EQ(count(lines, R"({"kind":"picture","name":"map_c1","found":false})"), 1u) << lines;
}

// A view of its own toolkit (the launcher's) lists its texts with the frame
// they must stay in as their clip, its UTF-8 words as they are, and forgets
// what it placed when it draws again; an opaque panel of it hides the 2D
// layer's texts under it.
TEST(DrawList, AViewsPlacedTextsKeepTheirFramesAndGoWhenItDrawsAgain) {
    ListHost host;
    const int view = 0;
    qtwod::FontText under("CAMPAIGN", 40, 60);
    under.draw(0.0f);
    qtwod::FontText beside("QUIT", 500, 400);
    beside.draw(0.0f);
    draw_list::placing_begins(&view);
    draw_list::panel_placed(&view, qtwod::Rect{0, 0, 300, 200});
    draw_list::button_placed(&view, qtwod::Rect{612, 80, 822, 114}, "button 0", "launcher:main");
    draw_list::PlacedText line;
    line.words = "Ready \xC2\xB7 v1.11.0";
    line.font = "launcher body";
    line.size = 13;
    line.rect = qtwod::Rect{96, 89, 190, 105};
    line.frame = qtwod::Rect{96, 89, 480, 103};
    line.control = "panel line";
    line.dialog = "launcher:main";
    draw_list::text_placed(&view, line);
    std::string lines = host.lines();
    EXPECT_EQ(lines.find("CAMPAIGN"), std::string::npos) << lines;
    EXPECT_NE(lines.find("QUIT"), std::string::npos) << lines;
    EXPECT_EQ(lines.find(R"(\u00c2)"), std::string::npos) << lines;
    EXPECT_NE(lines.find("\"text\":\"Ready \xC2\xB7 v1.11.0\",\"font\":\"launcher body\",\"size\":13,"
                         "\"rect\":[96,89,190,105],\"box\":null,\"clip\":[96,89,480,103],\"need\":[94,16],"
                         "\"control\":\"panel line\",\"dialog\":\"launcher:main\""),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find(R"("name":"button","button":true,"rect":[612,80,822,114],"control":"button 0")"),
              std::string::npos)
        << lines;
    draw_list::placing_begins(&view);
    lines = host.lines();
    EXPECT_EQ(lines.find("Ready"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("button 0"), std::string::npos) << lines;
    EXPECT_NE(lines.find("QUIT"), std::string::npos) << lines;
}

// A view laid over the whole screen from a larger picture (the setup menu's
// window pixels over the 640 x 480 screen) lands on the screen's pixels; its
// panel hides a button wholly under it, and leaves in sight only the part of
// one it covers across a side. What it placed outlasts the 2D layer's clear
// and goes when the view does.
TEST(DrawList, AViewsPlacesAreMappedOntoTheScreenAndItsPanelCoversTheGame) {
    ListHost host;
    qimg::Image* button = host.named("mm_0", 200, 36);
    host.draw_picture(button, 20, 50, 0, nullptr);
    qimg::Image* wide = host.named("mm_2", 200, 36);
    host.draw_picture(wide, 420, 150, 0, nullptr);
    const int view = 0;
    begin_view(&view, 1280, 960);
    draw_list::panel_placed(&view, qtwod::Rect{0, 90, 1100, 650});
    place(&view, "UPDATES", qtwod::Rect{202, 333, 285, 357}, qtwod::Rect{181, 322, 410, 366});
    draw_list::screen_cleared();
    std::string lines = host.lines();
    // The menu's panel reaches x 550 of the screen: mm_0 under it is hidden,
    // mm_2 shows from there to its right edge.
    EXPECT_EQ(lines.find("mm_0"), std::string::npos) << lines;
    lines = draw_list::json_lines(640, 480, 7);
    EXPECT_NE(lines.find(R"("text":"UPDATES")"), std::string::npos) << lines;
    EXPECT_NE(lines.find(R"("rect":[101,166,143,179],"box":null,"clip":[90,161,205,183],"need":[42,13])"),
              std::string::npos)
        << lines;
    host.draw_picture(wide, 420, 150, 0, nullptr);
    lines = host.lines();
    EXPECT_NE(lines.find(R"("name":"mm_2","button":false,"rect":[420,150,620,186],"ink":[550,150,620,186])"),
              std::string::npos)
        << lines;
    draw_list::view_gone(&view);
    lines = host.lines();
    EXPECT_EQ(lines.find("UPDATES"), std::string::npos) << lines;
    EXPECT_NE(lines.find(R"("name":"mm_2","button":false,"rect":[420,150,620,186])"), std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("[550,150,"), std::string::npos) << lines;
}

// In a window wider than the screen's aspect the screen shows in the middle:
// a view of the window's size is placed through that letterbox, its entries
// telling the window's extent as the area they may lie in, while a view of
// another size still covers the whole screen. A text the view shortened keeps
// its whole words beside it.
TEST(DrawList, AViewOfTheWindowsSizeFollowsTheLetterbox) {
    ListHost host;
    qimg::Image* button = host.named("brief_ABORT", 110, 36);
    host.draw_picture(button, 20, 420, 0, nullptr);
    const int menu = 0;
    begin_view(&menu, 1280, 720);
    // The panel covers the window's left half: on the screen x 0 to 360.
    draw_list::panel_placed(&menu, qtwod::Rect{0, 600, 700, 720});
    place(&menu, "SETUP", qtwod::Rect{34, 672, 96, 697}, qtwod::Rect{20, 665, 276, 704});
    const int other = 0;
    begin_view(&other, 854, 480);
    place(&other, "Th...ed.", qtwod::Rect{427, 240, 481, 254}, qtwod::Rect{427, 240, 481, 254},
          "The copy was not linked.");
    const draw_list::WindowArea shown{1280, 720, qtwod::Rect{160, 0, 1120, 720}};
    const std::string lines = draw_list::json_lines(640, 480, 7, &shown);
    // (34 - 160) * 640 / 960 = -84, 672 * 480 / 720 = 448; the window's edges
    // at -106.7 and 746.7 rounded outwards.
    EXPECT_NE(lines.find(R"("text":"SETUP","font":"","size":0,"rect":[-84,448,-42,465],"box":null,)"
                         R"("clip":[-94,443,78,470],"need":[42,17],"area":[-107,0,747,480])"),
              std::string::npos)
        << lines;
    // ABORT at screen x 20 to 130 lies wholly under the panel's 0 to 360.
    EXPECT_EQ(lines.find("brief_ABORT"), std::string::npos) << lines;
    EXPECT_NE(
        lines.find(R"("text":"Th...ed.","font":"","size":0,"rect":[320,240,361,254],"box":null,)"
                   R"("clip":[320,240,361,254],"need":[41,14],"whole":"The copy was not linked.","control")"),
        std::string::npos)
        << lines;
    // Without a letterbox the menu covers the screen as before.
    const std::string full = draw_list::json_lines(640, 480, 7);
    EXPECT_NE(full.find(R"("rect":[17,448,48,465])"), std::string::npos) << full;
    EXPECT_EQ(full.find(R"("area")"), std::string::npos) << full;
}

// A window over the game (the editor's) hides every 2D entry it meets, a text
// it covers in part too; a panel hides only what lies wholly under it.
TEST(DrawList, AWindowHidesWhatItMeetsAndAPanelWhatItCovers) {
    ListHost host;
    qtwod::FontText under_panel("EDIT WEAPONS", 40, 60);
    under_panel.draw(0.0f);
    qtwod::FontText under_window("MISSION SETTINGS", 40, 200);
    under_window.draw(0.0f);
    const int panel_view = 0;
    const int window_view = 0;
    draw_list::placing_begins(&panel_view);
    draw_list::panel_placed(&panel_view, qtwod::Rect{60, 50, 400, 90});
    draw_list::placing_begins(&window_view);
    draw_list::panel_placed(&window_view, qtwod::Rect{60, 190, 400, 230}, true);
    const std::string lines = host.lines();
    EXPECT_NE(lines.find("EDIT WEAPONS"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("MISSION SETTINGS"), std::string::npos) << lines;
}

TEST(DrawList, NothingIsKeptWhileNotRecording) {
    qtwod_test::TextHost host;
    ASSERT_FALSE(draw_list::recording());
    qtwod::FontText t("QUIT", 20, 20);
    t.draw(0.0f);
    EXPECT_EQ(draw_list::json_lines(640, 480, 1),
              "{\"kind\":\"screen\",\"width\":640,\"height\":480,\"frame\":1}\n");
}

}  // namespace
