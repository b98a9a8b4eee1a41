// Menus spread over a wide canvas: the gate, the regions' moves, widening a
// screen twice, full-width backgrounds given margins while 599 and 641 pixel
// pictures are moved, the margins' mirror and darkening, and a panel
// stretched twice at two columns.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "draxel/qgame/app.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qtwod/image.h"
#include "draxel/qtwod/tests/text_host.h"
#include "draxel/switches/switches.h"
#include "korv3/app/controls_screen.h"
#include "korv3/app/main_menu.h"
#include "korv3/app/menu_screens.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/app/wide_menus.h"
#include "korv3/options/video_modes.h"
#include "platform/message_pump.h"

namespace {

using korv3::app_test::FakeClock;
using korv3::app_test::QuietEngine;
using korv3::app_test::record_with;

constexpr std::uint32_t kMainMenu = 0x486260;
constexpr std::uint32_t kSalvage = 0x47d3b0;
constexpr std::uint32_t kLobby = 0x495f90;

class PictureHost : public qtwod_test::TextHost {
public:
    qimg::Image* new_surface(std::int32_t w, std::int32_t h) override {
        auto* s = new qimg::Image;
        s->width = static_cast<std::int16_t>(w);
        s->height = static_cast<std::int16_t>(h);
        s->pixel_count = w * h;
        return s;
    }
    void free_surface(qimg::Image* surface) override { qimg::free_image(surface); }
    qimg::Image* release_image(qimg::Image* image) override {
        qimg::free_image(image);
        return nullptr;
    }
};

// A 16-bit picture whose pixel at column x is x (and whose row 0.. are alike).
qimg::Image* ramp(std::int32_t w, std::int32_t h, bool masked = false) {
    auto* p = new qimg::Image;
    p->width = static_cast<std::int16_t>(w);
    p->height = static_cast<std::int16_t>(h);
    p->pixel_count = w * h;
    p->flags = qimg::kImage16Bit | qimg::kImageOwnsPixels;
    p->pixels = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(w * h), 2));
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            const auto v = static_cast<std::uint16_t>(x);
            std::memcpy(p->pixels + (y * w + x) * 2, &v, 2);
        }
    if (masked) {
        p->alpha = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(w * h), 1));
        p->flags |= qimg::kImageOwnsAlpha;
    }
    return p;
}

std::uint16_t at(const qimg::Image& p, std::int32_t x, std::int32_t y) {
    std::uint16_t v = 0;
    std::memcpy(&v, p.pixels + (y * p.width + x) * 2, 2);
    return v;
}

class WideMenusTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtwod::set_current_host(&host);
        korv3::reset_switches();
        saved_wide_ = korv3::wide_modes;
        korv3::wide_modes = true;
    }
    void TearDown() override {
        korv3::wide_modes = saved_wide_;
        korv3::reset_switches();
        // A widened picture belongs to its image, which gives it back through the host.
        images.clear();
        qtwod::set_current_host(nullptr);
    }
    // An image at (x, y) with a picture of the width, added to the screen.
    qtwod::Image* place(korv3::MenuScreen& screen, std::int32_t x, std::int32_t y, std::int32_t width) {
        images.push_back(std::make_unique<qtwod::Image>());
        qtwod::Image* image = images.back().get();
        if (width > 0) {
            pictures.emplace_back(ramp(width, 4), &qimg::free_image);
            image->use_picture(pictures.back().get());
        }
        image->move_to(x, y);
        screen.add(image);
        return image;
    }
    void TearDownScreen(korv3::MenuScreen& screen) {
        for (auto& i : images) screen.remove(i.get());
    }

    FakeClock clock;
    PictureHost host;
    QuietEngine engine{record_with(clock)};
    std::vector<std::unique_ptr<qtwod::Image>> images;
    std::vector<std::unique_ptr<qimg::Image, void (*)(qimg::Image*)>> pictures;
    bool saved_wide_ = true;
};

TEST_F(WideMenusTest, TheGateNeedsAWideCanvasTheWideModesAndTheSetting) {
    struct Case {
        std::int32_t canvas;
        bool wide_modes;
        std::uint8_t widemenus;
        std::int32_t x;
    };
    const Case cases[] = {{640, true, 1, 500}, {1280, false, 1, 500}, {1280, true, 0, 500}, {1280, true, 1, 1140},
                          {800, true, 1, 660}};
    for (const Case& c : cases) {
        korv3::wide_modes = c.wide_modes;
        korv3::switches().wide_menus = c.widemenus;
        korv3::MenuScreen screen(&engine, 0);
        qtwod::Image* button = place(screen, 500, 400, 0);
        korv3::widen_for_routine(&screen, kMainMenu, c.canvas);
        EXPECT_EQ(button->x_, c.x) << c.canvas << " " << c.wide_modes << " " << int(c.widemenus);
        TearDownScreen(screen);
        images.clear();
    }
}

TEST_F(WideMenusTest, RegionsPickTheMoveAndWideningTwiceAddsNothing) {
    korv3::MenuScreen screen(&engine, 0);
    qtwod::Image* left = place(screen, 100, 100, 0);
    qtwod::Image* right = place(screen, 500, 400, 0);
    qtwod::Image* elsewhere = place(screen, 350, 100, 0);  // in no region: half
    korv3::widen_for_routine(&screen, kMainMenu, 1280);
    EXPECT_EQ(left->x_, 100);
    EXPECT_EQ(right->x_, 1140);
    EXPECT_EQ(elsewhere->x_, 670);
    qtwod::Image* later = place(screen, 500, 400, 0);
    korv3::widen_for_routine(&screen, kMainMenu, 1280);
    EXPECT_EQ(right->x_, 1140) << "an object widened before is left alone";
    EXPECT_EQ(elsewhere->x_, 670);
    EXPECT_EQ(later->x_, 1140) << "a new object is widened";
    TearDownScreen(screen);
}

TEST_F(WideMenusTest, OnlyBackgroundsSixHundredToSixFortyWideGetMargins) {
    struct Case {
        std::int32_t width;
        bool margins;
    };
    const Case cases[] = {{599, false}, {600, true}, {640, true}, {641, false}};
    for (const Case& c : cases) {
        korv3::MenuScreen screen(&engine, 0);
        qtwod::Image* image = place(screen, 0, 0, c.width);
        korv3::widen_for_routine(&screen, kSalvage, 1280);
        EXPECT_EQ(image->picture->width, c.margins ? c.width + 640 : c.width) << c.width;
        EXPECT_EQ(image->x_, c.margins ? 0 : 320) << c.width << ": a background stays, another is moved by half";
        TearDownScreen(screen);
        images.clear();
    }
}

// The pictures of the screen behind a popup stay as they are: the load/save
// popup's backdrop and the assign-axis popup's scroll image.
TEST_F(WideMenusTest, APopupsPictureOfTheScreenBehindItKeepsItsWidth) {
    korv3::LoadSavePopupScreen load_save(&engine, nullptr);
    korv3::AxisPopupScreen axis(&engine, nullptr);
    const struct {
        korv3::MenuScreen* screen;
        qtwod::Image* kept;
        std::uint32_t routine;
    } cases[] = {{&load_save, &load_save.backdrop, 0x42da80}, {&axis, &axis.scroll, 0x42e890}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.routine);
        pictures.emplace_back(ramp(640, 4), &qimg::free_image);
        c.kept->use_picture(pictures.back().get());
        c.kept->move_to(0, 0);
        c.screen->add(c.kept);
        qtwod::Image* other = place(*c.screen, 0, 0, 640);
        korv3::widen_for_routine(c.screen, c.routine, 1280);
        EXPECT_EQ(c.kept->picture->width, 640);
        EXPECT_EQ(c.kept->x_, 0);
        EXPECT_EQ(other->picture->width, 1280) << "another background gets its margins";
        c.screen->remove(c.kept);
        c.kept->use_picture(nullptr);
        TearDownScreen(*c.screen);
        images.clear();
    }
}

TEST_F(WideMenusTest, MarginsMirrorTheEdgesAndDarkenFromTheSeam) {
    std::unique_ptr<qimg::Image, void (*)(qimg::Image*)> picture(ramp(10, 1), &qimg::free_image);
    // Full white columns show the darkening; the ramp's columns show the mirror.
    struct Case {
        std::int32_t seam, edge;
        std::vector<std::uint16_t> row;
    };
    const Case cases[] = {
        // seam 256: the column next to the picture keeps its colour.
        {256, 160, {1, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 7}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<qimg::Image, void (*)(qimg::Image*)> made(
            korv3::stretch_background(picture.get(), 3, 2, 0, c.seam, c.edge), &qimg::free_image);
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(made->width, 15);
        EXPECT_EQ(at(*made, 3, 0), 0);
        EXPECT_EQ(at(*made, 12, 0), 9);
        // Left margin: k = 0 (column 2) copies column 0 at full brightness.
        EXPECT_EQ(at(*made, 2, 0), 0);
        // Right margin: k = 0 (column 13) copies column 9 unchanged, k = 1 column 8 darkened.
        EXPECT_EQ(at(*made, 13, 0), 9);
        EXPECT_EQ(at(*made, 14, 0), (8 * (256 - (256 - 160) / 2)) / 256);
    }
    // A white picture: the brightness falls linearly from the seam (150) to the edge.
    std::unique_ptr<qimg::Image, void (*)(qimg::Image*)> white(ramp(4, 1), &qimg::free_image);
    for (std::int32_t x = 0; x < 4; ++x) {
        const std::uint16_t v = 0xFFFF;
        std::memcpy(white->pixels + x * 2, &v, 2);
    }
    std::unique_ptr<qimg::Image, void (*)(qimg::Image*)> made(korv3::stretch_background(white.get(), 2, 0, 0, 150, 60),
                                                            &qimg::free_image);
    ASSERT_NE(made, nullptr);
    const auto expect = [](std::int32_t b) {
        return static_cast<std::uint16_t>(((31 * b / 256) << 11) | ((63 * b / 256) << 5) | (31 * b / 256));
    };
    EXPECT_EQ(at(*made, 1, 0), expect(150));
    EXPECT_EQ(at(*made, 0, 0), expect(150 - (150 - 60) / 2));
    // A picture with an attribute word is refused.
    white->texture_options = 1;
    EXPECT_EQ(korv3::stretch_background(white.get(), 2, 0, 0, 150, 60), nullptr);
}

TEST_F(WideMenusTest, TheLobbysBackdropIsStretchedAtTwoColumns) {
    korv3::MenuScreen screen(&engine, 0);
    // 640 wide but matched by the lobby's stretch: stretched, not given margins.
    qtwod::Image* backdrop = place(screen, 0, 0, 640);
    korv3::widen_for_routine(&screen, kLobby, 1280);
    ASSERT_EQ(backdrop->picture->width, 1280);
    EXPECT_EQ(backdrop->x_, 0);
    // Columns before 202 as they were, then column 202 repeated for half (320 more).
    EXPECT_EQ(at(*backdrop->picture, 201, 1), 201);
    for (std::int32_t x : {202, 400, 522}) EXPECT_EQ(at(*backdrop->picture, x, 1), 202) << x;
    EXPECT_EQ(at(*backdrop->picture, 523, 1), 203);
    // Column 412, first repeated for the rest (320 more), then moved on by the half.
    EXPECT_EQ(at(*backdrop->picture, 731, 1), 411);
    for (std::int32_t x : {732, 900, 1052}) EXPECT_EQ(at(*backdrop->picture, x, 1), 412) << x;
    EXPECT_EQ(at(*backdrop->picture, 1053, 1), 413);
    EXPECT_EQ(at(*backdrop->picture, 1279, 1), 639);
    TearDownScreen(screen);
}

}  // namespace

namespace {

class CountingState : public qgame::State {
public:
    bool enter() override {
        ++entered;
        return true;
    }
    void leave() override { ++left; }
    bool frame() override { return false; }
    int entered = 0;
    int left = 0;
};

class OnePass : public platform::MessagePump {
public:
    explicit OnePass(qgame::App& a) : app(a) {}
    bool peek() override { return app.pending_commands() == 0; }
    bool poll() override { return false; }
    bool wait(std::int32_t) override { return false; }
    void quit() override {}
    bool raise_priority() override { return true; }
    qgame::App& app;
};

// ACCEPT on an option screen after the wide-menus switch changed builds the
// menus again: the states above the main state go and the main state is
// entered anew; with the layout unchanged, another change queued, or the
// main state not at the bottom nothing happens.
TEST_F(WideMenusTest, AChangedLayoutBuildsTheMenusAgainFromTheMainState) {
    engine.set_canvas(1280, 720, 1280, 720);
    korv3::install_wide_menus(engine);
    CountingState main_state, options, upgrades;
    engine.fixed_state_by_id = [&main_state](std::int32_t id) -> qgame::State* {
        return id == 2 ? &main_state : nullptr;
    };
    korv3::switches().wide_menus = 1;
    engine.widen_hook(nullptr, kMainMenu);  // the main menu made for 1280
    std::unique_ptr<qgame::App> app;
    const auto drain = [&app] {
        OnePass pump(*app);
        app->main_loop(pump);
    };
    // A fresh application whose stack holds the states, bottom first.
    const auto stack = [&](std::initializer_list<qgame::State*> states) {
        qgame::App::set_instance(nullptr);
        app = std::make_unique<qgame::App>();
        qgame::App::set_instance(app.get());
        app->set_active(true);
        for (qgame::State* s : states) app->push_state(s, 0);
        drain();
    };

    stack({&main_state, &options, &upgrades});
    ASSERT_EQ(app->top_index(), 2);
    EXPECT_FALSE(korv3::refresh_menu_layout(engine)) << "the layout is unchanged";
    korv3::switches().wide_menus = 0;
    app->push_state(&options, 0);
    EXPECT_FALSE(korv3::refresh_menu_layout(engine)) << "a push is queued";
    stack({&options, &main_state});
    EXPECT_FALSE(korv3::refresh_menu_layout(engine)) << "the main state is not at the bottom";

    stack({&main_state, &options, &upgrades});
    main_state.entered = main_state.left = 0;
    app->pop_state(1);  // the upgrades screen's own leave
    EXPECT_TRUE(korv3::refresh_menu_layout(engine));
    drain();
    EXPECT_EQ(app->top_index(), 0);
    EXPECT_EQ(app->current_state(), &main_state);
    EXPECT_EQ(main_state.left, 1);
    EXPECT_EQ(main_state.entered, 1) << "entered anew";
    engine.widen_hook(nullptr, kMainMenu);  // the main state made its menu anew, for 640
    EXPECT_FALSE(korv3::refresh_menu_layout(engine)) << "the menus now have the layout";
    qgame::App::set_instance(nullptr);
}

}  // namespace
