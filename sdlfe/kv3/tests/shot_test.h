#pragma once
// What the program tests that judge kv3's pictures share: a run of the real
// kv3 on the synthetic game (with a face for its fonts) that takes one shot,
// and the checks of the synthetic buttons and fonts. The places and colours
// come from the synthetic dialogs (testing/synthetic), never from the
// program's own shots.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/picture.h"
#include "testing/program_run.h"
#include "testing/synthetic_game.h"
#include "testing/testing.h"

namespace kv3shots {

using kv3test::Area;
using kv3test::Picture;
using kv3test::Rgb;

// The shell's quoting of one word, as the program tests' runner quotes it.
using kv3test::shell_quote;

#define KV3_NEED_DISPLAY()                                                                   \
    do {                                                                                     \
        if (!kv3test::display_present()) {                                                   \
            const char* v = std::getenv("KV3_REQUIRE_DISPLAY");                              \
            if (v != nullptr && *v != '\0' && std::string(v) != "0") FAIL() << "no display"; \
            GTEST_SKIP() << "no display; run under xvfb-run";                                \
        }                                                                                    \
    } while (false)

// The mean colour of a part of a picture.
inline Rgb mean(const Picture& p) {
    long sum[3] = {0, 0, 0};
    for (std::size_t i = 0; i + 2 < p.rgb.size(); i += 3)
        for (int c = 0; c < 3; ++c) sum[c] += p.rgb[i + static_cast<std::size_t>(c)];
    const long n = static_cast<long>(std::max<std::size_t>(p.pixels(), 1));
    return {static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n)};
}

// A synthetic button: a ramp of its colour from half to nearly full, left to
// right, in a light frame. Its right quarter shows nearly the colour itself.
struct Button {
    const char* name;
    Area place;
    Rgb colour;
};

inline std::string button_fault(const Picture& shot, const Button& b) {
    const Area right{b.place.x + b.place.width * 3 / 4, b.place.y + 4, b.place.width / 4 - 4,
                     b.place.height - 8};
    const Rgb seen = mean(kv3test::crop(shot, right));
    const Rgb want{b.colour.r * 15 / 16, b.colour.g * 15 / 16, b.colour.b * 15 / 16};
    if (std::abs(seen.r - want.r) > 40 || std::abs(seen.g - want.g) > 40 || std::abs(seen.b - want.b) > 40)
        return std::string(b.name) + ": seen " + std::to_string(seen.r) + "," + std::to_string(seen.g) + "," +
               std::to_string(seen.b) + " where its colour " + std::to_string(want.r) + "," +
               std::to_string(want.g) + "," + std::to_string(want.b) + " should be";
    return "";
}

// A synthetic font's colour; none that any pixel has when the font is unknown.
inline Rgb font(const char* name) {
    const kv3test::SyntheticFont* f = kv3test::synthetic_font(name);
    return f != nullptr ? Rgb{f->red, f->green, f->blue} : Rgb{-999, -999, -999};
}

class ShotTest : public ::testing::Test {
protected:
    kv3test::TempDir dir;

    // The synthetic game. Its texts are drawn with the fonts the build ships
    // (assets/fonts beside kv3): a build without them draws no words.
    std::string game() {
        const std::filesystem::path root = dir / "T";
        if (!std::filesystem::exists(root)) kv3test::write_synthetic_game(root);
        return (root / "game").string();
    }
    // The synthetic game folder written with `options`.
    std::string game_folder(const std::string& name, const kv3test::GameFolderOptions& options) {
        const std::filesystem::path root = dir / name / "game";
        kv3test::write_game_folder(root, options);
        return root.string();
    }

public:
    struct Run {
        int code = -1;
        std::string log;
        Picture picture;
        std::string read;  // why the picture could not be read
    };

protected:
    // kv3 with `args`, its shot at `frame`, in a write folder and HOME of its
    // own; on the synthetic game, or on the game folder `install`.
    Run shoot(const std::string& name, int frame, const std::vector<std::string>& args,
              const std::string& install = "") {
        const std::filesystem::path home = dir / name / "home";
        std::filesystem::create_directories(home);
        const std::string w = (dir / name / "w").string();
        const std::string shot = (dir / name / "shot.bmp").string();
        // Built by appending: GCC 12 warns falsely (-Wrestrict) on "s" + a string.
        std::string cmd = "cd ";
        cmd += shell_quote(dir.path().string());
        cmd +=
            " && env -u KV3_MENU_AT -u KV3_MENU_SHOT -u KV3_EDITOR_AT KV3_POINTER_HANDS_OFF=1"
            // One filtering level in every run and on every machine, as the
            // program tests have: the pictures are judged as a graphics card
            // and a software rasteriser alike draw them.
            " KV3_GPU_ANISOTROPY=0"
            " SDL_AUDIO_DRIVER=dummy ASAN_OPTIONS=detect_leaks=0 HOME=";
        for (const std::string& part :
             {shell_quote(home.string()), shell_quote(KV3_BINARY), std::string("--write-dir"), shell_quote(w),
              std::string("--install"), shell_quote(install.empty() ? game() : install),
              std::string("--hidden --nosound --shot"),
              shell_quote(shot), std::string("--shot-frame"), std::to_string(frame)}) {
            cmd += part;
            cmd += ' ';
        }
        for (const std::string& a : args) {
            cmd += ' ';
            cmd += shell_quote(a);
        }
        cmd += " </dev/null >" + shell_quote((dir / name / "out.txt").string()) + " 2>&1";
        Run r;
        r.code = kv3test::run(cmd);
        r.log = kv3test::read_file(std::filesystem::path(w) / "kv3.log") +
                kv3test::read_file(dir / name / "out.txt");
        r.read = kv3test::read_bmp_file(shot, r.picture);
        return r;
    }
};

}  // namespace kv3shots
