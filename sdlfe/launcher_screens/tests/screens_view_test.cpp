// Every launcher screen built and composed from a window-less record, then
// drawn by the launcher's view on a software renderer at the reference size
// and at twice it, into BMP files (KV3_SHOT_DIR keeps them).
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "sdlfe/launcher_screens/tests/screens_fixture.h"

namespace sdlfe::screens_test {
namespace {

namespace fs = std::filesystem;

// load_fonts reports only whether SDL_ttf started. A path that can't be read leaves that face
// empty: its texts measure 0 and are not drawn.
const std::string kTitleFont = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf";
const std::string kBodyFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The record filled so that every screen has its buttons, rows and words.
void fill(Launcher& l, std::int32_t screen) {
    l.screen = screen;
    l.opts.game_program[0] = "/games/kv3";
    l.opts.game_program[1] = "/games/kv3vr";
    l.korv3_install_known = true;
    l.korv3_install_folder = "C:/Games/Korvash 3";
    l.korv3_install_data = "1.2";
    l.program_version[0] = "v1.11.0";
    l.update_state[1].state = 3;
    l.update_state[1].release.tag = "vr-v1.3.0";
    l.install_kind[1] = 2;
    l.update_state[5].state = 3;
    l.update_state[5].release.tag = "glsrm-v0.9.0";
    // The main screen gets no message, while the others get one long enough to exercise wrapping.
    l.message = screen == screen_main ? "" : "Pick the copy to use: a disc image, a download, or Korv3.exe.";
    l.question = "Install Korvash 3 from KV3.iso into C:\\Games\\Korvash 3?";
    l.question_kind = 1;
    l.plate_name = "KV3.iso";
    l.plate_pick_text = "Click to pick other files";
    l.notes_lines = {"The movies are not converted yet: the first start converts them.",
                     "Music plays from the tracks of your disc."};
    l.korv3_music_lacking = true;
    // Three copies, each with its own folder name: copy 0 is the one in use, copy 2 lacks music
    // and movies, and copy 1 is plain.
    for (int k = 0; k < 3; ++k) {
        ReportedCopy c;
        c.folder = "C:/Games/Korvash 3 copy " + std::to_string(k);
        c.data = "1.2";
        c.in_use = k == 0;
        if (k == 2) c.missing = {"music", "movies"};
        l.found_copies.push_back(c);
    }
    l.game = 4;
    l.linked_program[4] = "C:/Games/Glasswing/gls.exe";
    l.linked_version[4] = "gls-v3.0.0";
    l.game_uninstaller[4] = GameUninstaller{1, "C:/Games/Glasswing/unins000.exe", "its own uninstaller"};
    // Rows are added for the game screen alone, so each other screen is composed with an empty
    // list.
    l.rows.clear();
    if (screen == screen_game) {
        linked_copy_row(l, "GLASSWING", "linked", 4);
    }
    // Both verdict fields share this one object, so the tag and kind set here show through either
    // of them.
    auto verdict = std::make_shared<upgrades::update::Verdict>();
    verdict->kind = upgrades::update::Verdict::Kind::newer;
    verdict->release.tag = "v1.12.0";
    l.verdict = verdict;
    l.latest_verdict = verdict;
    l.update_lines = {"Mended the picker.", "Faster screens."};
}

// Each pass makes its own Launcher, so no screen inherits scroll positions, cached textures or
// focus from the one before. The surface and its renderer are shared by all screens of one size.
TEST(ScreensView, EveryComposedScreenRendersAtBothSizes) {
    ASSERT_TRUE(catalog_adopted);
    kv3test::TempDir dir;
    const char* keep = std::getenv("KV3_SHOT_DIR");
    // An unset or empty variable sends the pictures to the temporary folder instead.
    const fs::path out = keep && *keep ? fs::path(keep) : dir.path();
    // Against the view's 854 by 480 reference the two sizes give scales of exactly 1 and 2.
    for (const auto& [w, h] : {std::pair{854, 480}, std::pair{1708, 960}}) {
        SDL_Surface* surface = SDL_CreateSurface(w, h, SDL_PIXELFORMAT_XRGB8888);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        for (std::int32_t screen = screen_main; screen <= screen_game; ++screen) {
            LauncherOptions opts;
            opts.data_folder = (dir / "data").string();
            Launcher l(opts);
            ASSERT_TRUE(l.ui.load_fonts(dir.path().string(), kTitleFont, kBodyFont));
            ASSERT_TRUE(l.ui.open_context(renderer));
            fill(l, screen);
            // The game screen does not go through build_screen below, so its rows come from fill
            // and its bottom button is added by hand.
            if (screen == screen_game) add_button(l, 12, "foot", "BACK", "", true);
            Printed printed;
            if (screen != screen_game) build_screen(l);
            const UiScreen s = build_dialog_screens(l);
            l.ui.show(s, l.focus);
            // A true result means that the view took a new scale since the last show. Spaces are
            // widened for a given scale, so the screen is composed, shown and fitted once more.
            if (l.ui.refresh()) {
                l.ui.show(build_dialog_screens(l), l.focus);
                l.ui.refresh();
            }
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            l.ui.render();
            // Presenting carries out the queued drawing, so the surface holds the finished picture
            // before it is saved below.
            SDL_RenderPresent(renderer);
            printed.take();
            const std::string id = screen_id(screen);
            EXPECT_NE(l.ui.dump().find("div.screen." + id), std::string::npos) << id;
            // Every button of the launcher's list has its place in the screen's template.
            for (std::size_t k = 0; k < l.buttons.size(); ++k)
                EXPECT_NE(l.ui.find_button(static_cast<int>(k)), nullptr) << id << " " << l.buttons[k].label;
            // The width is part of the name, so the second size does not overwrite the first.
            const fs::path bmp = out / ("launcher-screens-" + id + "-" + std::to_string(w) + ".bmp");
            ASSERT_TRUE(SDL_SaveBMP(surface, bmp.string().c_str())) << SDL_GetError();
            // Reading the file back shows that a whole picture of the right size was written, not
            // merely that the save call succeeded.
            SDL_Surface* back = SDL_LoadBMP(bmp.string().c_str());
            ASSERT_NE(back, nullptr) << SDL_GetError();
            EXPECT_EQ(back->w, w);
            EXPECT_EQ(back->h, h);
            SDL_DestroySurface(back);
            l.ui.close_context();
        }
        SDL_DestroyRenderer(renderer);
        SDL_DestroySurface(surface);
    }
}

}  // namespace
}  // namespace sdlfe::screens_test
