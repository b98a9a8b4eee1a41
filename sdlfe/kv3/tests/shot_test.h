#pragma once
// What the program tests that judge kv3's pictures share: a run of the real
// kv3 on the synthetic game (with a face for its fonts) that takes one shot,
// and the checks of the synthetic buttons and fonts (shot_checks.h).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sdlfe/kv3/tests/shot_checks.h"
#include "testing/picture.h"
#include "testing/program_run.h"
#include "testing/synthetic_game.h"
#include "testing/testing.h"

namespace kv3shots {

// The shell's quoting of one word, as the program tests' runner quotes it.
using kv3test::shell_quote;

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
