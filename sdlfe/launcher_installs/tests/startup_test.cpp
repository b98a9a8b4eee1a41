#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <utility>

#include "sdlfe/launcher_installs/bridge.h"
#include "sdlfe/launcher_installs/tests/startup_fixture.h"
#include "platform/shown_path.h"

namespace sdlfe::installs_test {

namespace {

using Lines = std::vector<std::string>;

// Gives a path the form shown to the player. The line with "Found" needs it, while the other
// expected lines carry the path as string() gives it.
std::string back_slashed(std::string text) {
    return platform::shown_path(std::move(text));
}

TEST_F(StartUp, TheGamesProgramsDecideTheInstallsBeforeTheFirstFrame) {
    const fs::path kv3 = dir / "old" / "kv3";
    const fs::path vr = dir / "old" / "vr";
    fs::create_directories(kv3);
    fs::create_directories(vr);
    fs::create_directories(dir / "named-vr");
    // The noise lines hold braces on purpose: they must not be taken for the JSON answer printed
    // between them.
    fake(0, "kv3", ready_at(kv3.string(), "1.2", "found by the search, not set up yet"),
         "starting {6F9619FF-8B86} ...", "bye {0}");
    tolvek::KitAnswer vr_answer = ready_at(vr.string(), "1.0");
    vr_answer.game = "korv3-vr";
    vr_answer.lacks = {"music"};
    fake(1, "vr", vr_answer, "{ not the answer", "} neither");
    fake_env("KV3FAKE_ARGS_vr", (dir / "vr-args").string());
    // The named folder exists, yet the folder from the program's answer must win over it.
    opts.vr_install_value = (dir / "named-vr").string();
    const std::string out = run();

    const std::string line_kv3 = "kv3: launcher: Found Korvash 3 1.2 at " + back_slashed(kv3.string()) + ".";
    const Lines want{
        "kv3: launcher: games: kv3: status ready",
        "kv3: launcher: games: vr: status ready",
        "kv3: launcher: the game files at " + kv3.string() + ": offered to copy them in",
        line_kv3,
        "kv3: launcher: Varrow's Reach in our folder " + vr.string() + ", not " +
            (dir / "named-vr").string() + ": ours in use",
        "kv3: launcher: Varrow's Reach at " + vr.string() + ": ready",
        "kv3: launcher: games: vr: lacks music",
    };
    // Keeps the printed lines that equal a wanted one, in printed order. Unrelated launcher lines
    // are passed over, but a missing, repeated or misplaced wanted line still makes the comparison
    // fail.
    Lines got;
    for (const std::string& line : lines_with(out, "kv3: launcher: ")) {
        for (const std::string& w : want)
            if (line == w) got.push_back(line);
    }
    EXPECT_EQ(got, want) << out;
    EXPECT_EQ(cfg(), "vr_install=" + vr.string() + "\r\n");
    // The expansion was asked about its own data folder, beside Korvash 3's usual one.
    EXPECT_EQ(kv3test::read_file(dir / "vr-args"),
              "--status\n--write-dir\n" + (dir / "usual" / "Varrow's Reach").string() + "\n");
}

TEST_F(StartUp, NoProgramsNoAsks) {
    game_files(dir / "data" / "install");
    const std::string out = run();
    EXPECT_TRUE(lines_with(out, "kv3: launcher: games: ").empty()) << out;
    EXPECT_TRUE(has_line(
        out, "kv3: launcher: " + found_copy_text("unknown", (dir / "data" / "install").string(), false)))
        << out;
}

}  // namespace

}  // namespace sdlfe::installs_test
