#pragma once
// The fonts of the text tests: a game folder mounted alone, no system fonts,
// and a program folder whose "assets/fonts/" holds the substitutes (copies of
// the Liberation fonts the build ships).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "draxel/qpaths/mounts.h"
#include "sdlfe/twod/text/font_files.h"
#include "testing/testing.h"

namespace kv3text {

namespace fs = std::filesystem;

inline const fs::path kLiberation = "/usr/share/fonts/truetype/liberation";

class FontFolders : public ::testing::Test {
protected:
    void SetUp() override {
        sdlfe::reset_font_search();
        korv3::Mounts m;
        m.folders = {game().string()};
        korv3::set_mount_list(m);
        korv3::install_game_paths();
        fs::create_directories(game());
        sdlfe::set_font_search({{(dir / "no-system-fonts").string()}, (dir / "prog").string() + "/"});
    }
    void TearDown() override {
        sdlfe::reset_font_search();
        korv3::set_mount_list({});
    }

    fs::path game() const { return dir / "game"; }
    fs::path shipped(const std::string& name) const { return dir / "prog" / "assets" / "fonts" / name; }

    // The substitutes: Arial's and Lucida Console's, and with `display` Impact's.
    void ship_fonts(bool display = true) {
        fs::create_directories(shipped(""));
        fs::copy_file(kLiberation / "LiberationSans-Regular.ttf", shipped("LiberationSans-Regular.ttf"),
                      fs::copy_options::overwrite_existing);
        fs::copy_file(kLiberation / "LiberationMono-Regular.ttf", shipped("LiberationMono-Regular.ttf"),
                      fs::copy_options::overwrite_existing);
        if (display)
            fs::copy_file(kLiberation / "LiberationSansNarrow-Bold.ttf",
                          shipped("LiberationSansNarrow-Bold.ttf"), fs::copy_options::overwrite_existing);
    }

    kv3test::TempDir dir;
};

}  // namespace kv3text
