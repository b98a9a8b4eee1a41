// The launcher's view on a software renderer drawing into a surface: no
// window, no GPU. Fonts are Debian's; exact fitting cases use a fixed advance.
#include "sdlfe/launcher_ui/launcher_ui.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "draxel/qtwod/draw_list.h"
#include "sdlfe/launcher_ui/tests/png_writer.h"
#include "testing/draw_check.h"
#include "testing/program_run.h"
#include "testing/testing.h"

namespace sdlfe {
namespace {

namespace fs = std::filesystem;

const std::string kTitleFont = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf";
const std::string kBodyFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A software renderer on an ARGB surface of one size.
struct Canvas {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    Canvas(int w, int h) {
        surface = SDL_CreateSurface(w, h, SDL_PIXELFORMAT_ARGB8888);
        renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    }
    ~Canvas() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_DestroySurface(surface);
    }
    std::uint32_t pixel(int x, int y) const {
        return static_cast<const std::uint32_t*>(surface->pixels)[y * (surface->pitch / 4) + x] & 0x00FFFFFFu;
    }
};

UiButton button(int index, std::string label, std::string kind, bool on = true, std::string sub = {}) {
    return UiButton{index, std::move(label), std::move(sub), std::move(kind), on, 0};
}

// A sample screen of each id, with the groups its template holds.
UiScreen sample(const std::string& id) {
    UiScreen s;
    s.screen = id;
    s.head = id == "main" ? "main" : "launcher";
    s.heading = "VORNHOLD";
    s.status = "Everything is ready.";
    s.status_kind = "good";
    s.buttons["go"] = {button(0, "QUIT", ""), button(1, "BACK", "")};
    int next = 2;
    if (id == "main") {
        s.package = "Vornhold launcher 1.11.0";
        for (int p = 0; p < 6; ++p) {
            const std::string key = "panel" + std::to_string(p);
            s.panels.push_back(
                UiPanel{p == 0 ? "badge_a.png" : "",
                        "GAME NUMBER " + std::to_string(p + 1),
                        key,
                        p != 3,
                        {{"Installed · 1.2", "", 0}, {"A long description of the game.", "", 0}}});
            s.buttons[key] = {button(next, "PLAY", "plate", p != 3), button(next + 1, "", "gear"),
                              button(next + 2, "", "seg")};
            next += 3;
        }
    } else if (id == "find") {
        s.words =
            "Korvash 3 needs your own copy of the game: your disc, a disc image or download (.iso, .cue, "
            ".zip), "
            "or the folder where it's installed.";
        s.buttons["find"] = {button(next++, "PICK A FILE", ""), button(next++, "SEARCH", "")};
        s.buttons["disc"] = {button(next++, "FROM THE DISC", "", true, "D:\\")};
    } else if (id == "confirm" || id == "data") {
        s.title = "INSTALL HERE?";
        s.words = "Your settings, pilots, saved games and converted movies are in:";
        s.path = "C:\\Users\\Pilot\\AppData\\Roaming\\Vornhold\\Korvash 3";
        s.lines = {{"First line of the question.", "", 0}};
        s.buttons["box"] = {button(next++, "YES", "amber"), button(next++, "NO", "")};
    } else if (id == "work") {
        s.title = "CONVERTING THE MOVIES";
        s.stage = "Movie 3 of 12";
        s.fraction = 0.4f;
        s.percent = "40%";
        s.message = "intro.avi";
    } else if (id == "notes") {
        s.title = "NOTES";
        s.notes = {
            "The first note of the game, a sentence long enough to wrap onto a second line at this width.",
            "The second note."};
    } else if (id == "update") {
        s.title = "VORNHOLD LAUNCHER 1.12.0";
        s.words = "Update the launcher to 1.12.0? Your games, mods, pilots, saves and settings are kept.";
        for (int n = 0; n < 30; ++n)
            s.notes.push_back("Note " + std::to_string(n) + ": something was mended.");
    } else if (id == "copies") {
        s.title = "KORVASH 3 ON THIS COMPUTER";
        s.words = "Pick the copy to use: it is copied into the game's folder, with its music and movies.";
        s.buttons["copies"] = {button(next++, "C:\\Games\\Korvash 3", "", true, "version 1.2"),
                               button(next++, "D:\\", "", true, "the disc")};
    } else if (id == "game") {
        s.game = "KORVASH 3";
        s.heading_kind = "with";
        s.title = "KORVASH 3";
        s.lines = {{"Installed in C:\\Games\\K3", "", 0}};
        for (int r = 0; r < 3; ++r) {
            const std::string key = "r" + std::to_string(r);
            s.rows.push_back(UiPanel{"", "ROW " + std::to_string(r), key, true, {{"row line", "", 0}}});
            s.buttons[key] = {button(next++, "OPEN", "flat")};
        }
    } else {
        s.title = "SOMETHING ELSE";
        s.words = "A screen with an id the view has no template for.";
    }
    return s;
}

class LauncherView : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_.path() / "ui");
        Picture cog = kv3test::solid(128, 128, 0xFFFF0000u);
        kv3test::write_file(dir_ / "cog.png", kv3test::png_bytes(cog));
        kv3test::write_file(dir_ / "download.png", kv3test::png_bytes(kv3test::solid(16, 16, 0xFF00FF00u)));
        Picture badge = kv3test::solid(60, 40, 0xFF000000u);  // an opaque logo on black
        for (int y = 10; y < 30; ++y)
            for (int x = 10; x < 50; ++x) badge.pixels[y * 60 + x] = 0xFF2080F0u;
        kv3test::write_file(dir_ / "badge_a.png", kv3test::png_bytes(badge));
    }

    // Shows a screen the way the launcher core does on a frame.
    static void frame(LauncherUi& ui, const UiScreen& s, int focus = -1) {
        ui.show(s, focus);
        if (ui.refresh()) {
            ui.show(s, focus);
            ui.refresh();
        }
    }

    // A main screen holding one panel whose buttons are the group "g".
    static UiScreen one_panel(std::string badge, std::string title) {
        UiScreen s;
        s.screen = "main";
        s.panels = {UiPanel{std::move(badge), std::move(title), "g", true, {}}};
        return s;
    }

    static const ViewNode* node(const LauncherUi& ui, std::string_view id) {
        for (const ViewNode& n : ui.view_nodes())
            if (n.id == id) return &n;
        return nullptr;
    }

    kv3test::TempDir dir_;
};

TEST_F(LauncherView, EveryScreenRendersAtBothSizes) {
    const char* shots = std::getenv("KV3_SHOT_DIR");
    for (const auto& [w, h, scale] : {std::tuple{854, 480, 1.0f}, std::tuple{1708, 960, 2.0f}}) {
        Canvas canvas(w, h);
        ASSERT_NE(canvas.renderer, nullptr) << SDL_GetError();
        LauncherUi ui;
        ASSERT_TRUE(ui.load_fonts(dir_.path().string(), kTitleFont, kBodyFont));
        ASSERT_TRUE(ui.open_context(canvas.renderer));
        for (const char* id :
             {"main", "find", "confirm", "work", "notes", "data", "update", "copies", "game", "other"}) {
            frame(ui, sample(id), 2);
            EXPECT_EQ(ui.scale(), scale);
            ui.render();
            SDL_RenderPresent(canvas.renderer);
            EXPECT_EQ(canvas.pixel(w - 1, 0), 0x08080Cu) << id;  // the clear colour
            const std::string dump = ui.dump();
            EXPECT_NE(dump.find("btn"), std::string::npos) << id;
            EXPECT_NE(dump.find("div.screen." + std::string(id)), std::string::npos) << id;
            if (shots && *shots) {
                const std::string name =
                    std::string(shots) + "/launcher-" + id + "-" + std::to_string(w) + ".bmp";
                EXPECT_TRUE(SDL_SaveBMP(canvas.surface, name.c_str())) << SDL_GetError();
            }
        }
    }
}

TEST_F(LauncherView, HoveredButtonFromTheDumpedRects) {
    for (const auto& [w, h] : {std::pair{854, 480}, std::pair{1708, 960}}) {
        Canvas canvas(w, h);
        LauncherUi ui;
        ASSERT_TRUE(ui.load_fonts(dir_.path().string(), kTitleFont, kBodyFont));
        ASSERT_TRUE(ui.open_context(canvas.renderer));
        frame(ui, sample("main"));
        const float s = ui.scale();
        const ViewNode* play = ui.find_button(5);
        ASSERT_NE(play, nullptr);
        ui.mouse_move((play->rect.x + play->rect.w / 2) * s, (play->rect.y + play->rect.h / 2) * s);
        EXPECT_EQ(ui.hovered_button(), 5);
        // Over the label text inside it.
        const ViewNode& label = ui.view_nodes()[static_cast<std::size_t>(play->children.at(0))];
        EXPECT_EQ(label.tag, "fit");
        ui.mouse_move((label.rect.x + 2) * s, (label.rect.y + label.rect.h / 2) * s);
        EXPECT_EQ(ui.hovered_button(), 5);
        // Over its panel, away from the buttons.
        const ViewNode& panel = ui.view_nodes()[static_cast<std::size_t>(play->parent)];
        const ViewNode& p = ui.view_nodes()[static_cast<std::size_t>(panel.parent)];
        ASSERT_TRUE(p.has_class("panel"));
        ui.mouse_move((p.rect.x + 4) * s, (p.rect.y + 4) * s);
        EXPECT_EQ(ui.hovered_button(), -1);
        ui.mouse_leave();
        EXPECT_EQ(ui.hovered_button(), -1);
    }
}

// A game's page offers its own buttons beside its rows' (LINK A COPY ALREADY
// INSTALLED and INSTALL FROM A DOWNLOADED FILE, the group "links"): they are
// drawn under the rows. Its uninstall question's answers (the group "plates")
// are drawn under its lines, and the page's rows are not behind them. Either
// way inside the layout, above the bottom row, where the pointer at their
// middle is over them.
TEST_F(LauncherView, AGamePagesOwnButtonsAreDrawnWhereTheyArePressed) {
    struct Case {
        const char* name;
        bool question;
        std::vector<int> indices;
    };
    const Case cases[] = {{"links under the rows", false, {20, 21}}, {"the uninstall question", true, {186, 187}}};
    for (const Case& c : cases) {
        for (const auto& [w, h] : {std::pair{854, 480}, std::pair{1708, 960}}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(w));
            Canvas canvas(w, h);
            LauncherUi ui;
            ASSERT_TRUE(ui.load_fonts(dir_.path().string(), kTitleFont, kBodyFont));
            ASSERT_TRUE(ui.open_context(canvas.renderer));
            UiScreen s = sample("game");
            if (c.question) {
                s.title = "UNINSTALL KORVASH 3?";
                s.variant = "ask";
                s.lines = {{"Removes C:\\Games\\kv3", "", 0},
                           {"Your pilots, saves, settings and mods stay.", "dim", 0}};
                s.buttons["plates"] = {button(186, "UNINSTALL", "plate", true, "Your game files stay"),
                                       button(187, "UNINSTALL AND REMOVE GAME FILES", "plate", true,
                                              "Your pilots, saves, settings and mods still stay")};
            } else {
                s.buttons["links"] = {button(20, "LINK A COPY ALREADY INSTALLED", "flat"),
                                      button(21, "INSTALL FROM A DOWNLOADED FILE", "flat")};
            }
            frame(ui, s);
            const float scale = ui.scale();
            const ViewNode* back = ui.find_button(1);  // the sample's bottom row: QUIT, BACK
            ASSERT_NE(back, nullptr) << ui.dump();
            const ViewNode* rows = node(ui, "rows");
            if (c.question) {
                EXPECT_EQ(rows, nullptr) << "the page's rows are not behind the question";
            } else {
                ASSERT_NE(rows, nullptr);
            }
            for (const int index : c.indices) {
                SCOPED_TRACE(index);
                const ViewNode* b = ui.find_button(index);
                ASSERT_NE(b, nullptr) << ui.dump();
                EXPECT_GT(b->rect.w, 0.0f);
                EXPECT_GE(b->rect.x, 0.0f);
                EXPECT_LE(b->rect.x + b->rect.w, 854.0f);
                if (rows != nullptr) {
                    EXPECT_GE(b->rect.y, rows->rect.y + rows->rect.h) << "inside the rows";
                }
                EXPECT_LE(b->rect.y + b->rect.h, back->rect.y) << "over the foot";
                ui.mouse_move((b->rect.x + b->rect.w / 2) * scale, (b->rect.y + b->rect.h / 2) * scale);
                EXPECT_EQ(ui.hovered_button(), index);
            }
        }
    }
}

// The status line shortens a sentence too wide for it in the middle, which
// cuts out its reason: the launcher's longest sentences of one line are
// written to be shown whole.
TEST_F(LauncherView, TheStatusLineShowsTheLaunchersSentencesWhole) {
    Canvas canvas(854, 480);
    LauncherUi ui;
    ASSERT_TRUE(ui.load_fonts(dir_.path().string(), kTitleFont, kBodyFont));
    ASSERT_TRUE(ui.open_context(canvas.renderer));
    for (const char* sentence : {"Not linked (another game's): pick Korvash 1 Remake's own.",
                                 "SHA256SUMS not signed by the game: nothing downloaded.",
                                 "No picker: drop the file here, or use kv3 --install-from.",
                                 "No file picker (no portal, no zenity): drop it here."}) {
        SCOPED_TRACE(sentence);
        UiScreen s = sample("game");
        s.status = sentence;
        s.status_kind = "bad";
        frame(ui, s);
        const ViewNode* status = nullptr;
        for (const ViewNode& n : ui.view_nodes())
            if (n.has_class("status")) status = &n;
        ASSERT_NE(status, nullptr) << ui.dump();
        EXPECT_EQ(status->shown, sentence);
    }
}

TEST_F(LauncherView, GearPlateSegOrderFocusMarkAndEscaping) {
    Canvas canvas(854, 480);
    LauncherUi ui;
    ASSERT_TRUE(ui.load_fonts(dir_.path().string(), kTitleFont, kBodyFont));
    ASSERT_TRUE(ui.open_context(canvas.renderer));
    UiScreen s = sample("main");
    s.buttons["panel1"][0].label = "A<B & C>";
    frame(ui, s, 5);
    const std::string dump = ui.dump();
    // The holder's change key: the gear's markup first, then the plate, then the seg.
    const std::size_t gear = dump.find("<btn i=\"6\" class=\"gear\">");
    const std::size_t plate = dump.find(
        "<btn i=\"5\" class=\"plate\"><fit class=\"label\" least=\"13\" keep=\"3\" text=\"A&lt;B &amp; "
        "C&gt;\"/>");
    const std::size_t seg =
        dump.find("<btn i=\"7\" class=\"seg\"><div class=\"divider\"/><img src=\"download.png?17\"/>");
    ASSERT_NE(gear, std::string::npos);
    ASSERT_NE(plate, std::string::npos);
    ASSERT_NE(seg, std::string::npos);
    EXPECT_LT(gear, plate);
    EXPECT_LT(plate, seg);
    // The fitted label shows the characters themselves.
    EXPECT_NE(dump.find("shown=\"A<B & C>\""), std::string::npos);

    const auto hot = [&](int index) { return ui.find_button(index)->has_class("hot"); };
    const auto panel_hot = [&](int index) {
        const ViewNode* b = ui.find_button(index);
        return ui
            .view_nodes()[static_cast<std::size_t>(
                ui.view_nodes()[static_cast<std::size_t>(b->parent)].parent)]
            .has_class("hot");
    };
    EXPECT_TRUE(hot(5));
    EXPECT_TRUE(panel_hot(5));
    EXPECT_FALSE(hot(2));
    // Only the focus changes for the same screen: the mark moves.
    frame(ui, s, 2);
    EXPECT_FALSE(hot(5));
    EXPECT_TRUE(hot(2));
    // Panel 3's PLAY (index 11) is off: neither it nor its panel is marked.
    frame(ui, s, 11);
    EXPECT_FALSE(hot(11));
    EXPECT_FALSE(panel_hot(11));
    for (const int focus : {-1, -2}) {
        frame(ui, s, focus);
        EXPECT_EQ(ui.dump().find(".hot"), std::string::npos);
    }
    // A group key that names no group: an empty holder.
    s.panels[0].buttons = "nothing";
    frame(ui, s, -1);
    EXPECT_NE(ui.dump().find("div.buttons.empty"), std::string::npos);
}

TEST_F(LauncherView, ExactFittingWithAFixedAdvance) {
    Canvas canvas(854, 480);
    LauncherUi ui;
    ASSERT_TRUE(ui.load_fonts(dir_.path().string(), "", ""));
    // Half the size a byte: a space is never narrower than a fifth of the size.
    ui.set_measurer({[](std::string_view t, int px, bool) { return static_cast<int>(t.size()) * px / 2; },
                     [](int px, bool) { return px + px / 4; }});
    ASSERT_TRUE(ui.open_context(canvas.renderer));
    UiScreen s = one_panel("", "T");
    const std::string thirty(23, 'x');
    const std::string forty = "ABC" + std::string(37, 'y');
    s.buttons["g"] = {button(0, thirty, ""), button(1, forty, "")};
    frame(ui, s);
    const auto label = [&](int index) {
        return ui.view_nodes()[static_cast<std::size_t>(ui.find_button(index)->children.at(0))];
    };
    // Two buttons share the panel's holder; each label box is its button less 12.
    const ViewNode a = label(0), b = label(1);
    const int width = static_cast<int>(a.rect.w + 0.5f);
    ASSERT_EQ(width, static_cast<int>(b.rect.w + 0.5f));
    // 23 bytes: 161 pixels at 14 is too wide, 149 at 13 fits the 154 of the box.
    ASSERT_EQ(width, 154);
    EXPECT_EQ(a.font_px, 13);
    EXPECT_EQ(a.shown, thirty);
    // 40 bytes: down to the least size 11, then shortened in the middle.
    EXPECT_EQ(b.font_px, 11);
    EXPECT_TRUE(b.shown.starts_with("ABC"));
    EXPECT_NE(b.shown.find("..."), std::string::npos);
    EXPECT_LE(static_cast<int>(b.shown.size()) * 11 / 2, width);
    EXPECT_EQ(*b.attr("done"), std::to_string(width) + "|" + forty);
    EXPECT_EQ(*b.attr("dp"), "1");
    // A text without a least size keeps its size and is only shortened.
    s.panels[0].lines = {{std::string(200, 'z'), "", 4}};
    frame(ui, s);
    for (const ViewNode& n : ui.view_nodes())
        if (n.has_class("line")) {
            EXPECT_EQ(n.font_px, 13);
            EXPECT_TRUE(n.shown.starts_with("zzzz"));
            EXPECT_NE(n.shown.find("..."), std::string::npos);
        }
    EXPECT_EQ(ui.text_width("four", 12, true), 24);
    EXPECT_EQ(ui.line_height(16, false), 20);
}

// What the view draws goes into the draw list, each text with the frame it
// must stay in: a panel's title in its title box, a description too wide at
// the lines' 13 pixels drawn whole at 12, and notes that wrap stacked under
// each other; the screen check finds nothing on either screen.
TEST_F(LauncherView, TheDrawListHoldsEachTextWithItsFrame) {
    Canvas canvas(854, 480);
    LauncherUi ui;
    ASSERT_TRUE(ui.load_fonts(dir_.path().string(), kTitleFont, kBodyFont));
    ASSERT_TRUE(ui.open_context(canvas.renderer));
    qtwod::draw_list::start(nullptr);
    struct Stop {
        ~Stop() { qtwod::draw_list::stop(); }
    } stop;
    const auto listed = [&ui](const UiScreen& s) {
        frame(ui, s);
        ui.render();
        kv3test::DrawList list;
        std::string error;
        EXPECT_TRUE(kv3test::read_draw_list(qtwod::draw_list::json_lines(854, 480, 1), list, error)) << error;
        for (const kv3test::DrawFinding& f : kv3test::check_draw_list(list)) ADD_FAILURE() << kv3test::finding_line(f);
        return list;
    };
    UiScreen s = one_panel("", "KORVASH 1");
    s.panels[0].lines = {{"Not installed", "", 0}};
    kv3test::DrawList list = listed(s);
    ASSERT_FALSE(list.texts.empty());
    const kv3test::DrawnText& title = list.texts.front();
    EXPECT_EQ(title.text, "KORVASH 1");
    EXPECT_EQ(title.control, "panel title");
    EXPECT_EQ(title.dialog, "launcher:main");
    ASSERT_TRUE(title.clipped);
    EXPECT_EQ(title.clip.height(), 22);
    // The panel's lines share the title's width: words until a line is wider
    // than it at 13.
    const std::int32_t width = title.clip.width();
    std::string description = "The first game";
    while (ui.text_width(description, 13, true) <= width) description += " of";
    ASSERT_LE(ui.text_width(description, 12, true), width);
    s.panels[0].lines.push_back({description, "soft", 0});
    list = listed(s);
    const kv3test::DrawnText* soft = nullptr;
    for (const kv3test::DrawnText& t : list.texts)
        if (t.text == description) soft = &t;
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(soft->size, 12);
    EXPECT_LE(soft->rect.right, soft->clip.right);
    // Two notes, the first wrapping into several lines.
    UiScreen notes;
    notes.screen = "notes";
    notes.notes = {std::string("Some files look modded or from another version. ") +
                       "The rebuild reads data mods, but they may not play right.",
                   "No music yet."};
    list = listed(notes);
    const kv3test::DrawnText* second = nullptr;
    std::int32_t first_bottom = 0;
    for (const kv3test::DrawnText& t : list.texts) {
        if (t.control != "note") continue;
        if (t.text == "No music yet.") second = &t;
        else first_bottom = std::max(first_bottom, t.rect.bottom);
    }
    ASSERT_NE(second, nullptr);
    EXPECT_GE(second->rect.top, first_bottom);
}

TEST_F(LauncherView, SpacesWidenedInSmallSizes) {
    // The status of the main screen is widened at 12: at scale 1 a face with a
    // 2-pixel space gets a no-break space before each space, at scale 2 not.
    for (const auto& [w, h, want] :
         {std::tuple{854, 480, "two\xC2\xA0 words"}, std::tuple{1708, 960, "two words"}}) {
        Canvas canvas(w, h);
        LauncherUi ui;
        ASSERT_TRUE(ui.load_fonts(dir_.path().string(), "", ""));
        ui.set_measurer({[](std::string_view t, int px, bool) {
                             int width = 0;
                             for (const char c : t) width += c == ' ' ? 2 : px / 2;
                             return width;
                         },
                         [](int px, bool) { return px; }});
        ASSERT_TRUE(ui.open_context(canvas.renderer));
        UiScreen s;
        s.screen = "main";
        s.status = "two words";
        frame(ui, s);
        const ViewNode* status = nullptr;
        for (const ViewNode& n : ui.view_nodes())
            if (n.has_class("status")) status = &n;
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(*status->attr("text"), want) << w;
    }
}

TEST_F(LauncherView, ResizeRefitsAndScrollIsRestored) {
    Canvas canvas(854, 480);
    LauncherUi ui;
    ASSERT_TRUE(ui.load_fonts(dir_.path().string(), kTitleFont, kBodyFont));
    ASSERT_TRUE(ui.open_context(canvas.renderer));
    const UiScreen main = sample("main");
    frame(ui, main);
    EXPECT_FALSE(ui.refresh());

    // The window grows to 1708 by 960: a render target of that size.
    SDL_Texture* big =
        SDL_CreateTexture(canvas.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 1708, 960);
    ASSERT_NE(big, nullptr);
    ASSERT_TRUE(SDL_SetRenderTarget(canvas.renderer, big));
    ui.show(main, -1);  // unchanged: only the focus is stored
    EXPECT_TRUE(ui.refresh());
    EXPECT_EQ(ui.scale(), 2.0f);
    for (const ViewNode& n : ui.view_nodes())
        if (n.tag == "fit") {
            EXPECT_EQ(*n.attr("dp"), "2");
        }
    ui.show(main, -1);  // taken in anew at the new scale
    EXPECT_FALSE(ui.refresh());
    EXPECT_FALSE(ui.refresh());
    const ViewNode* heading = nullptr;
    for (const ViewNode& n : ui.view_nodes())
        if (n.has_class("heading")) heading = &n;
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->font_px, 52);  // 26 at scale 2

    // Scroll the list, leave for the notes screen and come back.
    ui.scroll_list_to(60);
    const ViewNode* list = node(ui, "list");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->scroll_top, 120.0f);
    EXPECT_TRUE(node(ui, "more_up")->has_class("on"));
    EXPECT_TRUE(node(ui, "more_down")->has_class("on"));
    EXPECT_NE(ui.dump().find("scroll#list"), std::string::npos);
    frame(ui, sample("notes"));
    EXPECT_EQ(node(ui, "list"), nullptr);
    frame(ui, main);
    ASSERT_NE(node(ui, "list"), nullptr);
    EXPECT_EQ(node(ui, "list")->scroll_top, 120.0f);
    // The wheel scrolls the list under the mouse to its end.
    const ViewNode* l = node(ui, "list");
    ui.mouse_move((l->rect.x + 5) * 2, (l->rect.y + 5) * 2);
    for (int k = 0; k < 20; ++k) ui.mouse_wheel(-1);
    EXPECT_FALSE(node(ui, "more_down")->has_class("on"));
    SDL_SetRenderTarget(canvas.renderer, nullptr);
    SDL_DestroyTexture(big);
}

TEST_F(LauncherView, PicturesAtTheirScaleAndRefusedNames) {
    Canvas canvas(1708, 960);
    LauncherUi ui;
    ASSERT_TRUE(ui.load_fonts(dir_.path().string(), kTitleFont, kBodyFont));
    ASSERT_TRUE(ui.open_context(canvas.renderer));
    UiScreen s = one_panel("../badge_a.png", "T");
    s.buttons["g"] = {button(0, "", "gear")};
    testing::internal::CaptureStdout();
    frame(ui, s);
    ui.render();
    SDL_RenderPresent(canvas.renderer);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("kv3: launcher: picture ../badge_a.png not found\n"), std::string::npos);
    // The 128-pixel cog shown 21 wide at scale 2: 42 red pixels across its box.
    const ViewNode* gear = ui.find_button(0);
    ASSERT_NE(gear, nullptr);
    const ViewNode& img = ui.view_nodes()[static_cast<std::size_t>(gear->children.at(0))];
    EXPECT_EQ(*img.attr("src"), "cog.png?21");
    const int y = static_cast<int>((img.rect.y + img.rect.h / 2) * 2);
    int red = 0;
    for (int x = static_cast<int>(img.rect.x * 2) - 10;
         x < static_cast<int>((img.rect.x + img.rect.w) * 2) + 10; ++x)
        red += canvas.pixel(x, y) == 0xFF0000u;
    EXPECT_EQ(red, 42);
}

TEST_F(LauncherView, ThemeFileAndDocumentReload) {
    Canvas canvas(854, 480);
    LauncherUi ui;
    ASSERT_TRUE(ui.load_fonts(dir_.path().string(), kTitleFont, kBodyFont));
    ASSERT_TRUE(ui.open_context(canvas.renderer));
    UiScreen s;
    s.screen = "plainer";
    frame(ui, s);
    ui.render();
    SDL_RenderPresent(canvas.renderer);
    EXPECT_EQ(canvas.pixel(400, 470), 0x08080Cu);
    kv3test::write_file(dir_ / "ui" / "launcher.theme", "margin=0\nbogus\n");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ui.load_document());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("kv3: launcher: ui: launcher.theme: line 2: no \"=\" in it\n"), std::string::npos);
    frame(ui, s);  // the same screen is taken in again after a reload
    ASSERT_FALSE(ui.view_nodes().empty());
    bool status_at_edge = false;
    for (const ViewNode& n : ui.view_nodes()) status_at_edge |= n.has_class("status") && n.rect.x == 0;
    EXPECT_TRUE(status_at_edge);
}

TEST_F(LauncherView, StraightAlphaOnTheSoftwareRenderer) {
    kv3test::write_file(dir_ / "ui" / "launcher.theme", "panel=255,0,0,128\nlist=20,40,60\n");
    Canvas canvas(854, 480);
    LauncherUi ui;
    ASSERT_TRUE(ui.load_fonts(dir_.path().string(), kTitleFont, kBodyFont));
    ASSERT_TRUE(ui.open_context(canvas.renderer));
    frame(ui, one_panel("", ""));
    ui.render();
    SDL_RenderPresent(canvas.renderer);
    const ViewNode* panel = nullptr;
    for (const ViewNode& n : ui.view_nodes())
        if (n.has_class("panel")) panel = &n;
    ASSERT_NE(panel, nullptr);
    const std::uint32_t px =
        canvas.pixel(static_cast<int>(panel->rect.x) + 3, static_cast<int>(panel->rect.y) + 3);
    // Half of red over the list's colour, blended with straight alpha.
    EXPECT_NEAR(static_cast<int>(px >> 16), 137, 2);
    EXPECT_NEAR(static_cast<int>((px >> 8) & 0xFF), 20, 2);
    EXPECT_NEAR(static_cast<int>(px & 0xFF), 30, 2);
}

// On a window's renderer (SDL's default, here its OpenGL one) the same
// translucent panel is blended with premultiplied alpha, each fill a white
// pixel tinted to its colour: the colours come out as on the software
// renderer. Drawn into a target as the launcher's frame shot is.
TEST_F(LauncherView, PremultipliedAlphaOnAWindowsRenderer) {
    KV3_NEED_DISPLAY();
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    kv3test::write_file(dir_ / "ui" / "launcher.theme",
                        "panel=255,0,0,128\nlist=20,40,60\nbutton=52,58,82\n");
    SDL_Window* window = SDL_CreateWindow("launcher view", 854, 480, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_Renderer* renderer = SDL_CreateRenderer(window, nullptr);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    ASSERT_STRNE(SDL_GetRendererName(renderer), "software");
    SDL_Texture* target =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 854, 480);
    ASSERT_NE(target, nullptr) << SDL_GetError();
    ASSERT_TRUE(SDL_SetRenderTarget(renderer, target));
    std::uint32_t panel_px = 0, list_px = 0, button_px = 0;
    {
        LauncherUi ui;
        ASSERT_TRUE(ui.load_fonts(dir_.path().string(), kTitleFont, kBodyFont));
        ASSERT_TRUE(ui.open_context(renderer));
        UiScreen s = one_panel("", "");
        s.buttons["g"] = {button(0, "", "")};
        frame(ui, s);
        ui.render();
        SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
        ASSERT_NE(read, nullptr) << SDL_GetError();
        SDL_Surface* argb = SDL_ConvertSurface(read, SDL_PIXELFORMAT_ARGB8888);
        SDL_DestroySurface(read);
        ASSERT_NE(argb, nullptr);
        const auto at = [&](float x, float y) {
            return static_cast<const std::uint32_t*>(
                       argb->pixels)[static_cast<int>(y) * (argb->pitch / 4) + static_cast<int>(x)] &
                   0x00FFFFFFu;
        };
        const ViewNode* panel = nullptr;
        const ViewNode* list = nullptr;
        const ViewNode* btn = nullptr;
        for (const ViewNode& n : ui.view_nodes()) {
            if (n.has_class("panel")) panel = &n;
            if (n.tag == "scroll") list = &n;
            if (n.tag == "btn") btn = &n;
        }
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(list, nullptr);
        ASSERT_NE(btn, nullptr);
        panel_px = at(panel->rect.x + 3, panel->rect.y + 3);
        list_px = at(list->rect.x + 1, list->rect.y + list->rect.h - 2);
        button_px = at(btn->rect.x + 2, btn->rect.y + 2);
        SDL_DestroySurface(argb);
        ui.close_context();
    }
    SDL_DestroyTexture(target);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    // Half of red over the list's colour.
    EXPECT_NEAR(static_cast<int>(panel_px >> 16), 137, 2);
    EXPECT_NEAR(static_cast<int>((panel_px >> 8) & 0xFF), 20, 2);
    EXPECT_NEAR(static_cast<int>(panel_px & 0xFF), 30, 2);
    // Opaque fills as they are.
    EXPECT_EQ(list_px, 0x14283Cu);
    EXPECT_EQ(button_px, 0x343A52u);
}

TEST(LauncherViewSetUp, OrderOfCalls) {
    Canvas canvas(854, 480);
    LauncherUi ui;
    EXPECT_FALSE(ui.open_context(canvas.renderer));
    EXPECT_EQ(ui.hovered_button(), -1);
    EXPECT_EQ(ui.text_width("abc", 12, true), 0);
    EXPECT_EQ(ui.line_height(12, true), 0);
    ASSERT_TRUE(ui.load_fonts("", kTitleFont, ""));
    EXPECT_GT(ui.text_width("abc", 12, false), 0);  // outside any frame
    EXPECT_GT(ui.line_height(12, false), 0);
    EXPECT_EQ(ui.text_width("abc", 12, true), 0);  // no body face
    EXPECT_TRUE(ui.open_context(canvas.renderer));
    ui.close_context();
    Canvas other(1708, 960);
    EXPECT_TRUE(ui.open_context(other.renderer));  // a new context on another renderer
    ui.show(sample("main"), -1);
    EXPECT_TRUE(ui.refresh() || ui.scale() == 2.0f);
    EXPECT_EQ(ui.scale(), 2.0f);
    // The smaller ratio wins.
    ui.close_context();
    Canvas wide(1708, 480);
    EXPECT_TRUE(ui.open_context(wide.renderer));
    EXPECT_EQ(ui.scale(), 1.0f);
}

}  // namespace
}  // namespace sdlfe
