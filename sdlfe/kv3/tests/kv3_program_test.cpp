// Drives the real kv3 binary in temporary folders: the command line's early
// ends, the log and its previous copy, the settings read from kv3.cfg, the
// install check and the end of a start. Everything the program prints after
// the log is open goes into <write dir>/kv3.log (standard output is not a
// terminal here, so the log takes both streams).

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "tolvek/updater/kit_answer.h"
#include "tolvek/updater/setup_message.h"

#include <csignal>

#include <algorithm>
#include <atomic>
#include <array>
#include <bit>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/setup/install_check.h"
#include "korv3/source/tests/source_fixtures.h"
#include "platform/shown_path.h"
#include "sdlfe/desktop/desktop.h"
#include "sdlfe/launcher/settings_key.h"
#include "sdlfe/launcher_play/play.h"
#include "sdlfe/net/packet.h"
#include "sdlfe/startup/args.h"
#include "sdlfe/startup/restart.h"
#include "testing/draw_check.h"
#include "testing/mechlib_json.h"
#include "testing/mod_tree.h"
#include "testing/picture.h"
#include "testing/program_run.h"
#include "testing/qbd_writer.h"
#include "testing/qrd_writer.h"
#include "testing/synthetic/tree.h"
#include "testing/synthetic_game.h"
#include "testing/testing.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/disc/tests/disc_fixtures.h"
#include "tolvek/files/launcher_records.h"
#include "tolvek/updater/tests/update_world.h"
#include "tolvek/updater/usage_counts.h"
#include "upgrades/json/tests/stored_zip.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wshadow"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

namespace fs = std::filesystem;

const char kBanner[] = "kv3 (Korvash 3 rebuild) v1.11.0: started with arguments\n";

using Outcome = kv3test::ProgramOutcome;

// A game's run (arguments, tag) and the log of a write folder, as the fixture gives them.
struct ProgramDoors {
    std::function<Outcome(const std::vector<std::string>&, const std::string&)> run;
    std::function<std::string(const std::string&)> log;
};
using kv3test::display_present;
using kv3test::display_required;
using kv3test::shell_quote;

// One run of kv3 with a home, preference and registry stand-in folder of its
// own, so that nothing outside the temporary folder is read or written.
class Kv3Run : public ::testing::Test {
protected:
    kv3test::TempDir dir;

    fs::path home() const { return dir / "home"; }
    // The program that runs: the built one, or a copy of it elsewhere.
    std::string program = KV3_BINARY;
    // Seconds after which a run that has not ended is stopped (none: empty),
    // for cases that would never end if the fault came back.
    std::string time_limit;

    Outcome run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                const std::string& tag = "") {
        fs::create_directories(home());
        kv3test::ProgramRun r;
        r.program = program;
        r.folder = dir.path();
        r.tag = tag;
        r.unset = {"KV3_START_ONLY",      "KV3_SHIFT_HELD",     "KV3_USUAL_FOLDER",    "KV3_CLOCK_DEFAULT",
                   "KV3_EXE_PATHS",       "KV3_RESTARTED_FROM", "XDG_DATA_HOME",       "KV3_FAIL_MODULE",
                   "KV3_TEST_SCREENSHOT", "KV3_BOX_ANSWER",     "KV3_FOCUS_AT",        "KV3_FOCUS_LOST_AT",
                   "KV3_EDITOR_AT",       "KV3_MENU_AT",        "KV3_MENU_IN_MISSION", "KV3_MENU_SHOT",
                   "KV3_MENU_SHOT_AFTER", "KV3_MENU_KEYS",      "KV3_MENU_CLOSE"};
        // The software rasteriser's anisotropic filtering triples a mission
        // frame's cost; no check here looks at it.
        r.env = {"KV3_POINTER_HANDS_OFF=1", "KV3_GPU_ANISOTROPY=0", "SDL_AUDIO_DRIVER=dummy",
                 "HOME=" + home().string(), "WINEPREFIX=" + (dir / "wine").string()};
        r.env.insert(r.env.end(), env.begin(), env.end());
        r.args = args;
        r.time_limit = time_limit;
        return kv3test::run_program(r);
    }

    // A copy of the old game's files as far as the install check looks.
    std::string make_install(const std::string& name, const std::string& reader = "qbd/reader.qbd") {
        kv3test::write_file(dir / name / reader, "reader");
        return (dir / name).string();
    }

    // The least of the synthetic game that the session starts on: the reader's
    // archive holding the detail settings, and the message library with the few
    // texts the start shows.
    std::string make_game(const std::string& name, bool with_texts = true) {
        kv3test::GameFolderOptions options;
        options.content = kv3test::GameFolderOptions::Content::least;
        options.texts = with_texts;
        kv3test::write_game_folder(dir / name, options);
        return (dir / name).string();
    }

    std::string log(const std::string& write_dir, const char* name = "kv3.log") {
        return kv3test::read_file(fs::path(write_dir) / name);
    }

    // The session's runs and the logs, for a helper that runs several games.
    ProgramDoors doors(const std::vector<std::string>& env) {
        return {[this, env](const std::vector<std::string>& args, const std::string& tag) {
                    return run(args, env, tag);
                },
                [this](const std::string& write_dir) { return log(write_dir); }};
    }
};

bool has_line(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// The options that keep a run that reaches the game session unattended: no
// full-screen window, no boxes, no sound device, and an end after two frames.
const std::vector<std::string> kUnattended = {"--hidden", "--nosound", "--frames", "2"};

// The environment of a run that opens the window and the GPU device: the
// leak check is off, as a run's purpose is what it shows, not its exit
// (AWayThroughTheMenusEndsByQuitWithNothingLeaked runs kv3 with the check on;
// the session's own code is leak-checked by its unit tests).
const std::vector<std::string> kSessionEnv = {"ASAN_OPTIONS=detect_leaks=0"};

// Long runs that look at no picture take a window a quarter the default's
// pixels: the software rasteriser's cost follows the window's size.
constexpr const char* kSmallWindow = "640x480";

// Rewrites words of the video stream's headers in the AVI file at `path`:
// the stream header's scale and rate (its words at 20 and 24) and the
// picture's height (the stream format's word at 8); every other byte stays.
struct AviPatch {
    std::optional<std::uint32_t> scale, rate, height;
};
void patch_avi_video(const fs::path& path, const AviPatch& patch) {
    std::string avi = kv3test::read_file(path);
    std::size_t at = 0;
    while ((at = avi.find("strh", at)) != std::string::npos && avi.compare(at + 8, 4, "vids") != 0) ++at;
    ASSERT_NE(at, std::string::npos) << "no video stream header in " << path;
    const std::size_t format = avi.find("strf", at);
    ASSERT_NE(format, std::string::npos) << "no video stream format in " << path;
    const auto put = [&avi](std::size_t offset, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            avi[offset + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    if (patch.scale) put(at + 8 + 20, *patch.scale);
    if (patch.rate) put(at + 8 + 24, *patch.rate);
    if (patch.height) put(format + 8 + 8, *patch.height);
    kv3test::write_file(path, avi);
}

// The run ended through the session and said so with the process's result.
bool closed_with(const std::string& text, int code) {
    return has_line(text, "kv3: closed, result " + std::to_string(code));
}

TEST_F(Kv3Run, VersionPrintsTheVersionAndEndsWithZero) {
    const Outcome o = run({"--version"});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, "kv3 (Korvash 3 rebuild) v1.11.0\n");
    EXPECT_EQ(o.err, "");
}

TEST_F(Kv3Run, CommandLinesThatCannotBeReadShowTheUsageAndEndWithTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"--bogus"}, "kv3: unknown argument --bogus\n"},
        {{"--write-dir", (dir / "w").string(), "--frames"}, "kv3: unknown argument --frames\n"},
        {{"-h"}, ""},
        {{"--help"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Outcome o = run(c.args);
        EXPECT_EQ(o.code, 2);
        EXPECT_EQ(o.out, std::string(sdlfe::usage_text()) + "\n");
        EXPECT_EQ(o.err, c.err);
    }
    // Nothing was made for a command line that was not read.
    EXPECT_FALSE(fs::exists(dir / "w"));
}

// The status answer for the launcher: one JSON object, the only text on
// standard output, whatever is logged while it is made; then the end, with 0.
TEST_F(Kv3Run, StatusPrintsOnlyTheAnswer) {
    const fs::path empty = dir / "empty";
    fs::create_directories(empty);
    fs::create_directories(dir / "drives" / "music-cd");
    kv3test::write_file(dir / "drives" / "music-cd" / "track01.cda", "x");
    const Outcome o =
        run({"--status", "--write-dir", empty.string()}, {"KV3_DISC_DRIVES=" + (dir / "drives").string()});
    EXPECT_EQ(o.code, 0);
    ASSERT_FALSE(o.out.empty());
    EXPECT_EQ(o.out.find('\n'), o.out.size() - 1) << o.out;
    tolvek::KitAnswer a;
    std::string why;
    ASSERT_TRUE(tolvek::read_kit_answer(o.out, a, &why)) << why << "\n" << o.out;
    EXPECT_EQ(a.game, "korv3");
    EXPECT_EQ(a.files_state, tolvek::FilesState::missing);
    EXPECT_EQ(a.note, "");
    EXPECT_EQ(a.user, empty.string());
    // The stand-in for the drives is said, on standard error.
    EXPECT_NE(o.err.find("(KV3_DISC_DRIVES)\n"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(empty / "kv3.log"));
}

// With no settings folder to be had, a setup request is answered with one last
// message and the code 2.
TEST_F(Kv3Run, SetupWithoutASettingsFolderAnswersOneLineAndTwo) {
    const Outcome o = run({"--setup", "--describe"}, {"HOME=/proc/no-home", "XDG_DATA_HOME=/proc/no-home"});
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.out, "{\"done\": true, \"ok\": false, \"summary\": \"The data folder cannot be used.\"}\n");
}

// The setup lines of a run: every line of standard output read as a setup
// message; a line that is none fails the test.
std::vector<tolvek::SetupMessage> setup_lines(const std::string& out) {
    std::vector<tolvek::SetupMessage> lines;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        tolvek::SetupMessage m;
        EXPECT_TRUE(tolvek::read_setup_message(line, m)) << line;
        lines.push_back(m);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

// The launcher asks the game to describe itself: one last message, the only
// text on standard output, and the end with 0.
TEST_F(Kv3Run, SetupDescribeAnswersOneLastMessage) {
    const fs::path w = dir / "settings";
    const Outcome o = run({"--write-dir", w.string(), "--setup", "--describe"});
    EXPECT_EQ(o.code, 0) << o.err;
    const std::vector<tolvek::SetupMessage> lines = setup_lines(o.out);
    ASSERT_EQ(lines.size(), 1u) << o.out;
    EXPECT_TRUE(lines[0].done);
    EXPECT_TRUE(lines[0].ok);
    EXPECT_EQ(lines[0].title, "Korvash 3");
    EXPECT_FALSE(lines[0].find_words.empty());

    const Outcome other = run({"--write-dir", w.string(), "--setup", "--answer-this"});
    EXPECT_EQ(other.code, 2);
    EXPECT_EQ(other.out, "{\"done\": true, \"ok\": false, \"summary\": \"not a setup this game answers\"}\n");
}

// This build knows no original sources another game could share: the shared
// copy is refused as a setup the game does not answer, and the log says what
// is missing.
TEST_F(Kv3Run, SetupSharedWithoutSourcesIsRefusedAndSaysWhy) {
    const fs::path w = dir / "settings";
    const Outcome o = run({"--write-dir", w.string(), "--setup", "--shared"});
    EXPECT_EQ(o.code, 2) << o.err;
    EXPECT_EQ(o.out, "{\"done\": true, \"ok\": false, \"summary\": \"not a setup this game answers\"}\n");
    EXPECT_NE(o.err.find("kv3: setup: --shared: no original sources are known to this build"),
              std::string::npos)
        << o.err;
}

#ifdef KV3_TEST_DOORS
// With a shared sources table (a test build's door fills it from invented
// rows), the shared copy takes the files of another game's install whose
// source record names that source: each file checked by size and sum, the
// copy recognised as the game's, and its own record naming where it came from.
TEST_F(Kv3Run, SetupSharedCopiesAnotherGamesInstallOfTheSameSource) {
    const fs::path appdata = dir / "appdata";
    const fs::path other = appdata / "Vornhold" / "Glasswing" / "install";
    kv3test::write_game_folder(other);
    const std::string source = std::string(63, 'e') + "1";
    std::string table = "# invented rows\nsource " + source + " Invented Disc\n";
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(other))
        if (e.is_regular_file()) names.push_back(fs::relative(e.path(), other).generic_string());
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names)
        table += "file " + tolvek::sha256_file(other / name) + " " +
                 std::to_string(fs::file_size(other / name)) + " " + name + "\n";
    kv3test::write_file(other / "virirod-source.txt",
                        "# The original source these files came from (tolvek/shared_original).\nsha256=" +
                            source + "\nname=Invented Disc\nat=2026-01-01T00:00:00Z\n");
    kv3test::write_file(dir / "shared.txt", table);
    const fs::path w = dir / "settings";
    // The command line gives "--shared" no folder: the copy goes into the data folder's install.
    const fs::path target = w;
    const Outcome o =
        run({"--write-dir", w.string(), "--setup", "--shared"},
            {"APPDATA=" + appdata.string(), "KV3_TEST_SHARED_SOURCES=" + (dir / "shared.txt").string()});
    EXPECT_EQ(o.code, 0) << o.out << o.err;
    const std::vector<tolvek::SetupMessage> lines = setup_lines(o.out);
    ASSERT_FALSE(lines.empty()) << o.out;
    EXPECT_TRUE(lines.back().done);
    EXPECT_TRUE(lines.back().ok) << o.out << o.err;
    for (const std::string& name : names)
        EXPECT_EQ(kv3test::read_file(target / "install" / name), kv3test::read_file(other / name)) << name;
    const std::string record = kv3test::read_file(target / "install" / "virirod-source.txt");
    EXPECT_NE(record.find("\nsha256=" + source + "\n"), std::string::npos) << record;
    EXPECT_NE(record.find("\nname=Invented Disc\n"), std::string::npos) << record;
    EXPECT_NE(record.find("\ncopied_from=" + other.string() + "\n"), std::string::npos) << record;
    // The other game's install is left as it was.
    EXPECT_NE(kv3test::read_file(other / "virirod-source.txt").find("sha256=" + source), std::string::npos);
    EXPECT_FALSE(fs::exists(target / "install" / "tolvek-shared-copy.txt"));
}
#endif

// ADD FROM DISC through the game: a synthetic disc image kept as a cue sheet
// with three audio tracks gives the game files in use their movies and music.
TEST_F(Kv3Run, SetupAddFromASyntheticImageAddsTheMoviesAndThreeTracks) {
    const fs::path w = dir / "settings";
    const fs::path install = w / "install";
    kv3test::write_game_folder(install);
    const std::string iso = kv3test::game_disc_image(install);
    fs::remove_all(install / "video");
    std::string cue = "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    kv3test::write_file(dir / "image/disc.bin", disctest::wrap_raw(iso, 1));
    for (int t = 2; t <= 4; ++t) {
        const std::string bin = "track" + std::to_string(t) + ".bin";
        cue +=
            "FILE \"" + bin + "\" BINARY\n  TRACK 0" + std::to_string(t) + " AUDIO\n    INDEX 01 00:00:00\n";
        kv3test::write_file(dir / "image" / bin, disctest::audio_sectors(t, 40));
    }
    kv3test::write_file(dir / "image/disc.cue", cue);

    const Outcome o = run({"--write-dir", w.string(), "--setup", "--add", (dir / "image/disc.cue").string()},
                          {"KV3_DISC_DRIVES=" + (dir / "no drives").string()});
    EXPECT_EQ(o.code, 0) << o.out << o.err;
    const std::vector<tolvek::SetupMessage> lines = setup_lines(o.out);
    ASSERT_GE(lines.size(), 2u) << o.out;
    const tolvek::SetupMessage& last = lines.back();
    EXPECT_TRUE(last.done);
    EXPECT_TRUE(last.ok);
    EXPECT_EQ(last.summary, "2 movies were added. 3 music tracks were added.");
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_FALSE(lines[i].done);
        EXPECT_GE(lines[i].at, 0.0);
        EXPECT_LE(lines[i].at, 1.0);
    }
    for (const char* track : {"track02.wav", "track03.wav", "track04.wav"})
        EXPECT_TRUE(fs::exists(w / "music" / track)) << track;
    EXPECT_TRUE(fs::exists(w / "video/INTRO.AVI"));
    // An add names no install for kv3.cfg.
    EXPECT_EQ(o.err.find("saved to kv3.cfg"), std::string::npos) << o.err;
}

// A look at a copy of the old game's files that is played where it lies: the
// answer says so, and that folder becomes the install in kv3.cfg, with the
// first setup marked.
TEST_F(Kv3Run, SetupLookOfACopyPlayedInPlaceSavesItAsTheInstall) {
    const fs::path w = dir / "settings";
    const fs::path copy = dir / "copy";
    kv3test::write_game_folder(copy);
    const Outcome o = run({"--write-dir", w.string(), "--setup", "--look", copy.string()},
                          {"KV3_DISC_DRIVES=" + (dir / "no drives").string()});
    EXPECT_EQ(o.code, 0) << o.err;
    const std::vector<tolvek::SetupMessage> lines = setup_lines(o.out);
    ASSERT_EQ(lines.size(), 1u) << o.out;
    EXPECT_TRUE(lines[0].ok);
    EXPECT_TRUE(lines[0].in_place);
    EXPECT_EQ(lines[0].where, copy.string());
    EXPECT_TRUE(has_line(o.err, "kv3: install " + copy.string() + " saved to kv3.cfg")) << o.err;
    EXPECT_NE(kv3test::read_file(w / "kv3.cfg").find("install=" + copy.string()), std::string::npos);
    EXPECT_TRUE(fs::exists(w / "tolvek-first-setup.txt"));
}

// The search for the game's source on this computer: with no copy of the old
// game anywhere, the one stand-in drive holding data1.hdr.
TEST_F(Kv3Run, SetupSearchNamesTheDriveHoldingTheInstaller) {
    const fs::path drives = dir / "drives";
    kv3test::write_file(drives / "music-cd/track01.cda", "x");
    kv3test::write_file(drives / "KV3_10/data1.hdr", "header");
    const Outcome o = run({"--write-dir", (dir / "settings").string(), "--setup", "--search"},
                          {"KV3_DISC_DRIVES=" + drives.string(), "KV3_SEARCH_PROGRAM_DIR="});
    EXPECT_EQ(o.code, 0) << o.err;
    const std::vector<tolvek::SetupMessage> lines = setup_lines(o.out);
    ASSERT_EQ(lines.size(), 1u) << o.out;
    EXPECT_EQ(lines[0].path, (drives / "KV3_10").string());
    EXPECT_NE(o.err.find("(KV3_DISC_DRIVES)\n"), std::string::npos) << o.err;
}

// --mods lists the mods folder without a window: each mod by its folder, with
// its name and version or why it cannot be used, and its place among the mods
// ticked for this start.
TEST_F(Kv3Run, ModsListsTheModsFolderAndTheTickedPlaces) {
    const std::string w = (dir / "w").string();
    kv3test::write_file(fs::path(w) / "mods/recolour/mod.txt", "name=Recolour\nversion=1.0\nfor=kv3\n");
    kv3test::write_file(fs::path(w) / "mods/zz_other/mod.txt", "name=Other\nversion=2\nfor=kv3\n");
    fs::create_directories(fs::path(w) / "mods/broken");
    const Outcome o = run(
        {"--write-dir", w, "--hidden", "--no-launcher", "--mod", "zz_other", "--mod", "recolour", "--mods"});
    EXPECT_EQ(o.code, 0) << o.err;
    const std::string text = o.out + log(w);
    for (const std::string& line : {"kv3: mods in " + w + "/mods: 3", std::string("  broken: no mod.txt"),
                                    std::string("  recolour: Recolour 1.0, enabled #2"),
                                    std::string("  zz_other: Other 2, enabled #1")})
        EXPECT_TRUE(has_line(o.out, line)) << line << "\n" << text;
    EXPECT_EQ(text.find("not part of this build"), std::string::npos) << text;
}

// An animation file of the install: definition 0 and "door", each a bare
// 316-byte record and an empty reset block.
std::string bare_anim_file() {
    const auto def = [](const std::string& name, const std::string& anim) {
        std::string d(380, '\0');
        d.replace(0, anim.size(), anim);
        d.replace(32, name.size(), name);
        d.replace(68, name.size(), name);
        return d;
    };
    std::string a = std::string("\x16\x06\x17\x08\x27\0\0\0\0\0\0\0", 12) + std::string(68, '\0');
    a[12 + 10] = 2;
    return a + def("zero", "zero") + def("door", "open");
}

std::string door_def_json(const std::string& name, const std::string& anim) {
    return R"({"name": ")" + name + R"(", "anim_name": ")" + anim + R"(", "anim_root_name": ")" + name +
           R"(", "has_callbacks": false, "auto_reset_node_states": false, "local_nodes_only": false,
  "proximity_damage": false, "active": true, "activation": "OnCall", "health": 10,
  "activ_prereq_min_to_satisfy": 0, "network_log": null, "save_log": null, "execution": "None",
  "reset_time": null, "objects": null, "nodes": null, "lights": null, "puffers": null,
  "dynamic_sounds": null, "static_sounds": null, "effects": null, "activ_prereqs": null,
  "anim_refs": null, "sequences": null, "reset_state": null, "ptrs": null})";
}

// --build-anim merges a mod's definitions into the install's world file for
// the old program; a rerun keeps the earlier output as anim.qbd.bak, and a
// broken definition ends the run with 1.
TEST_F(Kv3Run, BuildAnimWritesTheWorldsFileAndFailsOnABrokenDefinition) {
    const std::string install = make_install("game");
    kv3test::write_file(dir / "game/qbd/c1/anim.qbd", bare_anim_file());
    const fs::path mod = dir / "mod";
    kv3test::write_file(mod / "qbd/c1/anim/door.json", door_def_json("door", "open"));
    kv3test::write_file(mod / "qbd/anim/crane.json", door_def_json("crane", "lift"));
    const std::string w = (dir / "w").string();
    const std::vector<std::string> args = {
        "--write-dir", w, "--hidden", "--no-launcher", "--build-anim", mod.string(), "--install", install};
    const std::string out = (mod / "original/qbd/c1/anim.qbd").generic_string();
    Outcome o = run(args);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(has_line(log(w), "c1: 2 def files, 1 added, written to " + out)) << log(w);
    // The lines also reach the caller's standard output, as the other mod tools' do.
    EXPECT_NE(o.out.find("c1: 2 def files, 1 added, written to " + out + "\n"), std::string::npos) << o.out;
    const std::string first = kv3test::read_file(out);
    o = run(args);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(kv3test::read_file(out + ".bak"), first);
    kv3test::write_file(mod / "qbd/anim/broken.json", "{\"name\": ");
    o = run(args);
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(log(w).find("\nerror: " + (mod / "qbd/anim/broken.json").string() + ": "), std::string::npos)
        << log(w);
    EXPECT_NE(o.out.find("error: " + (mod / "qbd/anim/broken.json").string() + ": "), std::string::npos)
        << o.out;
    // Without an install there is nothing to build from.
    o = run({"--write-dir", w, "--hidden", "--no-launcher", "--build-anim", mod.string()});
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(o.out.find("error: no install to build from (--install DIR)\n"), std::string::npos) << o.out;
}

// The guide written by the tool mode is the committed docs/editor-guide.md,
// byte for byte; a path that cannot be written is said so and ends with 1.
TEST_F(Kv3Run, EditorGuideIsTheCommittedGuideAndAFailedWriteSaysSo) {
    const std::string out = (dir / "out.md").string();
    kv3test::write_file(dir / "out.md", "an older guide");
    const Outcome o = run({"--editor-guide", out});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, "kv3: the editor's guide written to " + out + "\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(kv3test::read_file(dir / "out.md"),
              kv3test::read_file(fs::path(KV3_DOCS_DIR) / "editor-guide.md"));

    const std::string bad = (dir / "no-such-folder" / "guide.md").string();
    const Outcome failed = run({"--editor-guide", bad});
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "kv3: the editor's guide could not be written to " + bad + " (" +
                              std::make_error_code(std::errc::no_such_file_or_directory).message() + ")\n");
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));

    // With --reference too, the reference's answer comes first and no guide is written.
    const Outcome both =
        run({"--reference", (dir / "ref.md").string(), "--editor-guide", (dir / "g.md").string()});
    EXPECT_EQ(both.code, 0);
    EXPECT_TRUE(fs::exists(dir / "ref.md"));
    EXPECT_FALSE(fs::exists(dir / "g.md"));
}

// The reference written by the tool mode is the committed
// docs/modding-reference.md, byte for byte, twice alike, and it is written
// before anything else is looked at: no settings folder, game or mods, even
// with a game and mods on the command line. A path that cannot be written is
// said so, ends with 1 and leaves nothing behind.
TEST_F(Kv3Run, ModdingReferenceIsTheCommittedDocumentAndAFailedWriteSaysSo) {
    const std::string game = make_game("game");
    const std::string out = (dir / "out.md").string();
    kv3test::write_file(dir / "out.md", "an older reference, longer than nothing");
    const std::string w = (dir / "w").string();
    const Outcome o = run({"--write-dir", w, game, "--mod", "m", "--reference", out});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, "kv3: the modding reference written to " + out + "\n");
    EXPECT_EQ(o.err, "");
    const std::string written = kv3test::read_file(dir / "out.md");
    EXPECT_EQ(written, kv3test::read_file(fs::path(KV3_DOCS_DIR) / "modding-reference.md"));
    EXPECT_FALSE(fs::exists(w));
    EXPECT_TRUE(fs::is_empty(home()));

    const Outcome again = run({"--reference", out});
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(kv3test::read_file(dir / "out.md"), written);

    const std::string bad = (dir / "missing" / "r.md").string();
    const Outcome failed = run({"--reference", bad});
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "kv3: the modding reference could not be written to " + bad + " (" +
                              std::make_error_code(std::errc::no_such_file_or_directory).message() + ")\n");
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(Kv3Run, CheckModPrintsItsFindingsAndEndsWithOneOnAnError) {
    const std::string w = (dir / "w").string();
    fs::create_directories(dir / "empty");
    const Outcome empty = run({"--write-dir", w, "--check-mod", (dir / "empty").string()});
    EXPECT_EQ(empty.code, 0);
    const std::string text = log(w);
    EXPECT_NE(text.find("\nno mod.txt: checked as an install overlay\n"
                        "0 files, 0 archives, 0 reader entries checked; 0 errors, 0 warnings\n"),
              std::string::npos)
        << text;

    // Sent to a file, the findings reach it too, not only the log.
    EXPECT_EQ(empty.out,
              "no mod.txt: checked as an install overlay\n"
              "0 files, 0 archives, 0 reader entries checked; 0 errors, 0 warnings\n");

    kv3test::write_file(dir / "file.txt", "x");
    const Outcome file = run({"--write-dir", w, "--check-mod", (dir / "file.txt").string()});
    EXPECT_EQ(file.code, 1);
    EXPECT_TRUE(has_line(log(w), "error: " + (dir / "file.txt").string() + " is no folder")) << log(w);
    EXPECT_EQ(file.out, "error: " + (dir / "file.txt").string() + " is no folder\n");

    // A mod.txt that is a fifo is an error, found at once (never read, so
    // nothing waits on it).
    fs::create_directories(dir / "fifo");
    ASSERT_EQ(::mkfifo((dir / "fifo" / "mod.txt").c_str(), 0600), 0);
    const Outcome fifo = run({"--write-dir", w, "--check-mod", (dir / "fifo").string()});
    EXPECT_EQ(fifo.code, 1);
    EXPECT_EQ(fifo.out,
              "error: mod.txt: mod.txt is no regular file (a fifo, a socket or a device)\n"
              "0 files, 0 archives, 0 reader entries checked; 1 errors, 0 warnings\n");
}

TEST_F(Kv3Run, ModReportPrintsTheDescriptionAndEndsWithOneOnAnError) {
    fs::create_directories(dir / "empty");
    const Outcome empty = run({"--mod-report", (dir / "empty").string()});
    EXPECT_EQ(empty.code, 0);
    EXPECT_EQ(empty.out,
              "It has no mod.txt, so it is read as files laid over the game's.\nNothing in it is refused.\n");

    kv3test::write_file(dir / "file.txt", "x");
    const Outcome file = run({"--mod-report", (dir / "file.txt").string()});
    EXPECT_EQ(file.code, 1);
    EXPECT_EQ(file.out, "Refused: " + (dir / "file.txt").string() + " is no folder.\n");
}

// A mod with new worlds, a campaign, salvage lines, JSON forms, a sounds
// archive and strings.txt, checked against an install: the whole list of
// lines; its report tells the world in sentences; a refused mod.txt ends
// the check with 1.
TEST_F(Kv3Run, CheckModToldAModsContent) {
    const std::string install = make_game("game");
    const std::string w = (dir / "w").string();
    kv3test::ModTree tree(dir / "u");
    tree.mod_txt("m", {"name=Mesa", "world=mesa", "world=MESA", "ia_world=mesa", "campaign=camp.txt",
                       "salvage_chance=50%", "mission_salvage=c1 3 25"})
        .campaign("m", "camp.txt", {"name=Mesa run", "mission=mesa 1", "mission=zz 2"})
        .file("m", "mesa.gs", "echo\n")
        .file("m", "qbd/mesa/draxel.zip", "not a zip")
        .file("m", "qbd/motion/walk.json", "{ bad")
        .file("m", "qbd/soundsH.qbd", kv3test::build_qbd({{"boom", ""}}))
        .file("m", "strings.txt", "x");
    const std::string mod = tree.mod("m").string();
    const Outcome checked = run({"--write-dir", w, "--install", install, "--check-mod", mod});
    const std::string left =
        ". The rebuild: this line of mod.txt is left out and the rest of the mod is used. The original game: "
        "has "
        "no mod.txt (mods are the rebuild's own).\n";
    const std::string own =
        " The original game: does not read this kind of file (it is the rebuild's own).\n";
    EXPECT_EQ(
        checked.out,
        "mod.txt: Mesa\n"
        "world mesa: ok\n"
        "warning: world MESA: there is a world MESA already" +
            left +
            "ia_world mesa \"mesa\": ok\n"
            "campaign camp.txt \"Mesa run\": 2 missions\n"
            "warning: campaign camp.txt: line 3: no world zz in the mod or the game: it plays only with a "
            "mod "
            "that adds it\n"
            "warning: salvage_chance 50%: it is not a whole number from 0 to 100" +
            left +
            "mission_salvage c1 3 25: ok\n"
            "camp.txt: added\n"
            "mesa.gs: added\n"
            "qbd/mesa/draxel.zip: added\n"
            "warning: qbd/mesa/draxel.zip: not a zip the game can read. The rebuild: the world in it is not "
            "read; the draxel.qbd is used." +
            own +
            "qbd/motion/walk.json: added\n"
            "warning: qbd/motion/walk.json: line 1 (at $): 'b' where a member's name should be. The rebuild: "
            "this file is not read; the archive's motion is used." +
            own +
            "qbd/soundsH.qbd: added\n"
            "warning: qbd/soundsH.qbd: sound boom: it cannot be read as a sound. The rebuild: this sound is "
            "not "
            "played; the rest of the file is used. The original game: not known.\n"
            "strings.txt: added\n"
            "warning: " +
            mod +
            "/strings.txt line 1: no id= here, left out\n"
            "mod strings: 0 from " +
            mod +
            "/strings.txt\n"
            "7 files, 1 archives, 2 reader entries checked; 0 errors, 7 warnings\n");
    EXPECT_EQ(checked.code, 0);

    const Outcome reported = run({"--write-dir", w, "--install", install, "--mod-report", mod});
    EXPECT_TRUE(has_line(reported.out, "The world mesa has no missions or maps of its own.")) << reported.out;

    tree.mod_txt("bad", {"version=1"}).file("bad", "qbd/motion/walk.json", "{ bad");
    const Outcome refused =
        run({"--write-dir", w, "--install", install, "--check-mod", tree.mod("bad").string()});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(has_line(refused.out, "error: mod.txt: mod.txt has no name= line")) << refused.out;
}

// One mod whose new mech has none of its files, read by --check-mod and by
// --mod-report with the same settings: against an install (named on the
// command line or only in kv3.cfg) both leave the mech line out; with no
// install anywhere both take the mech. The report never says the mod adds a
// mech whose line the check leaves out.
TEST_F(Kv3Run, ModReportAndCheckModReadAModAlike) {
    const std::string install = make_game("game");
    kv3test::write_file(dir / "stalker" / "mod.txt",
                        "name=Stalker\nmech=stalker tech=clan mass=50 class=medium\n");
    const std::string mod = (dir / "stalker").string();
    const std::string left_out = "warning: mech stalker: no dfn_stalker.qrd in the reader archive";
    struct Case {
        const char* name;
        bool in_cfg;
        bool on_command_line;
        bool added;
    };
    const Case cases[] = {
        {"the install in kv3.cfg", true, false, false},
        {"the install on the command line", false, true, false},
        {"no install", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string w = (dir / c.name).string();
        kv3test::write_file(fs::path(w) / "kv3.cfg", c.in_cfg ? "install=" + install + "\n" : "");
        std::vector<std::string> base = {"--write-dir", w};
        if (c.on_command_line) base.insert(base.end(), {"--install", install});
        std::vector<std::string> check = base;
        check.insert(check.end(), {"--check-mod", mod});
        std::vector<std::string> report = base;
        report.insert(report.end(), {"--mod-report", mod});
        const Outcome checked = run(check, {}, "check");
        const Outcome reported = run(report, {}, "report");
        EXPECT_EQ(checked.out.find(left_out) == std::string::npos, c.added) << checked.out;
        EXPECT_EQ(has_line(checked.out,
                           "mech stalker: ok, 50 t, the models of stalker, its dfn_stalker.qrd from "
                           "a reader archive"),
                  c.added)
            << checked.out;
        EXPECT_EQ(has_line(reported.out, "It adds the mech stalker."), c.added) << reported.out;
        EXPECT_EQ(has_line(reported.out, "1. mech stalker"), !c.added) << reported.out;
        // Nothing else of the mod is usable: leaving the mech out is an error for both.
        EXPECT_EQ(checked.code, c.added ? 0 : 1);
        EXPECT_EQ(reported.code, checked.code);
    }
}

// A mod with a defect of each kind the file phase reads: every one is told,
// and the check goes on to the summary.
TEST_F(Kv3Run, CheckModTellsTheDefectsOfAModsFilesAndRows) {
    using namespace kv3test::qrd;
    const std::string w = (dir / "w").string();
    kv3test::write_file(dir / "outside.txt", "x");
    std::vector<kv3test::QbdRow> seven;
    for (int i = 1; i <= 7; ++i)
        seven.push_back({"e" + std::to_string(i) + ".qrd", encode(list({whole(i)}))});
    kv3test::ModTree tree(dir / "u");
    tree.mod_txt("m", {"name=Fixture", "mech=hawk tech=clan mass=50 class=medium",
                       "mech=hawk tech=clan mass=60 class=heavy"})
        .file("m", "rimage.qbd", "")
        .file("m", "qbd/c1/readerm1.qbd",
              kv3test::build_qbd({{"good.qrd", encode(list({whole(9)}))},
                                  {"bad.qrd", encode(std::vector<Item>{word(9), whole(1)})}}))
        .file("m", "qbd/mechlib.qbd", kv3test::build_mechlib(26, {"mech_hawk.flt"}))
        .entries("m", "qbd/reader.qbd", seven)
        .link_in("m", "linked.txt", dir / "outside.txt");
    const Outcome o = run({"--write-dir", w, "--check-mod", tree.mod("m").string()});
    EXPECT_EQ(o.code, 0);
    const char* const want[] = {
        "mod.txt: Fixture",
        "mech hawk: ok, 50 t, the models of hawk, its dfn_hawk.qrd from a reader archive",
        "warning: linked.txt: it is a link, which the check does not follow. The rebuild: IMPORT leaves this "
        "file out; the game's own, if it has one, is used. The original game: not known.",
        "qbd/c1/readerm1.qbd",
        "qbd/mechlib.qbd",
        "warning: qbd/mechlib.qbd: its version, format or materials cannot be read. The rebuild: IMPORT "
        "leaves this file out; the game's own, if it has one, is used. The original game: not known.",
        "qbd/reader.qbd.entries: the changed entries of qbd/reader.qbd (7)",
        "rimage.qbd",
        "warning: rimage.qbd: it is not a texture library the game can read (its table of names). The "
        "rebuild: IMPORT leaves this file out; the game's own, if it has one, is used. The original game: "
        "not known.",
        "5 files, 4 archives, 9 reader entries checked; 0 errors, 5 warnings",
    };
    for (const char* line : want) EXPECT_TRUE(has_line(o.out, line)) << line << "\n" << o.out;
    EXPECT_NE(o.out.find("warning: mech hawk: there is a mech hawk already."), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("warning: qbd/c1/readerm1.qbd: bad.qrd: a value that is not a node type"),
              std::string::npos)
        << o.out;
}

// The start installs the mech library's model reader for the mod check: a
// mechlib archive whose head reads has each model read, and one that is not
// a model is told as such (without the reader the check would only say that
// the models are not read).
TEST_F(Kv3Run, CheckModReadsAMechlibsModelsWithTheMechLibrarysReader) {
    const std::string w = (dir / "w").string();
    kv3test::ModTree tree(dir / "u");
    tree.file("m", "qbd/mechlib.qbd", kv3test::build_mechlib(27, {"mech_hawk.flt"}))
        .file("m", "keep.txt", "x");
    const Outcome o = run({"--write-dir", w, "--check-mod", tree.mod("m").string()});
    EXPECT_EQ(o.code, 0) << o.out;
    EXPECT_TRUE(
        has_line(o.out,
                 "warning: qbd/mechlib.qbd: its model mech_hawk.flt cannot be read. The rebuild: IMPORT "
                 "leaves this file out; the game's own, if it has one, is used. The original game: not "
                 "known."))
        << o.out;
    EXPECT_EQ(o.out.find("no model reader"), std::string::npos) << o.out;
}

// --entry: a mod's campaign mounts its mod, the mods it needs and its ticks,
// and uses its own folder; an entry that cannot be played starts the game's own.
TEST_F(Kv3Run, AnEntryMountsItsCampaignsMods) {
    const std::string w = (dir / "w").string();
    const std::string install = make_game("game", false);
    kv3test::ModTree tree(dir / "w");
    tree.mod_txt("m", {"name=M", "campaign=tour.txt", "needs=n"})
        .campaign("m", "tour.txt", {"name=Tour", "mission=c1 1"})
        .mod_txt("n", {"name=N"})
        .mod_txt("x", {"name=X"});
    kv3test::write_file(dir / "w" / "campaigns" / "m~tour" / "mods.txt", "mod=x\n");
    std::vector<std::string> args = {"--write-dir", w, "--install", install, "--entry", "m~tour"};
    args.insert(args.end(), kUnattended.begin(), kUnattended.end());
    // The folder holds files but no marker: it is not the game's, so it is refused.
    Outcome o = run(args, kSessionEnv);
    EXPECT_TRUE(has_line(log(w), "kv3: entry m~tour: " + (dir / "w" / "campaigns" / "m~tour").string() +
                                     " holds files the game did not put there; the game's own start instead"))
        << log(w);
    kv3test::write_file(dir / "w" / "campaigns" / "m~tour" / "kv3-campaign.txt", "\"Tour\" (m~tour)\n");
    o = run(args, kSessionEnv);
    const std::string text = log(w);
    EXPECT_TRUE(has_line(text, "kv3: entry m~tour (Tour): 3 mods")) << text;
    for (const char* line : {"kv3: mod m (M) mounted", "kv3: mod n (N) mounted", "kv3: mod x (X) mounted"})
        EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
    EXPECT_LT(text.find("kv3: mod m (M)"), text.find("kv3: mod n (N)"));
    EXPECT_LT(text.find("kv3: mod n (N)"), text.find("kv3: mod x (X)"));
    EXPECT_TRUE(fs::is_directory(dir / "w" / "campaigns" / "m~tour" / "pilots" / "games"));

    const std::vector<std::pair<const char*, std::string>> refused = {
        {"nope", "there is no such campaign"},
        {"m~gone", "there is no such campaign"},
    };
    for (const auto& [entry, reason] : refused) {
        std::vector<std::string> a = {"--write-dir", w, "--install", install, "--entry", entry};
        a.insert(a.end(), kUnattended.begin(), kUnattended.end());
        run(a, kSessionEnv);
        EXPECT_TRUE(has_line(
            log(w), std::string("kv3: entry ") + entry + ": " + reason + "; the game's own start instead"))
            << log(w);
    }
    fs::remove_all(dir / "w" / "mods" / "x");
    run(args, kSessionEnv);
    EXPECT_TRUE(has_line(log(w),
                         "kv3: entry m~tour: its mods are not all there (untick or import them again): "
                         "x; the game's own start instead"))
        << log(w);
}

// --make-starter writes its mod once: a second run leaves the folder alone
// and ends with 1.
TEST_F(Kv3Run, MakeStarterWritesTheModOnce) {
    const std::string w = (dir / "w").string();
    const std::string install = make_install("game");
    const fs::path folder = dir / "w" / "mods" / "starter_salvage";
    const std::vector<std::string> args = {
        "--write-dir", w, "--install", install, "--hidden", "--no-launcher", "--make-starter", "salvage"};
    // Said on standard output, which the log has taken over by then.
    Outcome o = run(args);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(has_line(log(w), "Made " + folder.string() + ": turn it on in MODS and restart.")) << log(w);
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"about_this_mod.txt", "mod.txt"}));
    const std::string mod_txt = kv3test::read_file(folder / "mod.txt");
    o = run(args);
    EXPECT_EQ(o.code, 1);
    EXPECT_TRUE(has_line(log(w), "Not made: " + folder.string() +
                                     " is there already (rename or remove it yourself to make it again)."))
        << log(w);
    EXPECT_EQ(kv3test::read_file(folder / "mod.txt"), mod_txt);
}

// --make-starter mech and weapon copy the synthetic install's own mech and
// weapon (the program names no stock ones, so the log says which it took);
// the weapon's file holds the game's table with the copy as its last weapon.
TEST_F(Kv3Run, MakeStarterCopiesTheInstallsMechAndWeapon) {
    const std::string w = (dir / "w").string();
    kv3test::GameFolderOptions options;
    kv3test::write_game_folder(dir / "game", options);
    const std::string install = (dir / "game").string();
    const struct {
        const char* kind;
        const char* taken;
        const char* file;
        const char* line;  // in the file
    } cases[] = {
        // The install's 70-ton heavy of the clans.
        {"mech",
         "kv3: starter mods: no stock mech is named for this build; zunt taken from the install, titled by "
         "its key",
         "qbd/dfn_zunt_b.qrd", "\n\"max_turn_rate\"\n1.5625\n"},
        {"weapon",
         "kv3: starter mods: no stock weapon is named for this build; kelvra taken from the install, titled "
         "by its key",
         "qbd/weapons.qrd",
         " \"kelvra_B\" (\"NAME\" \"kelvra_B\" \"MILITARY_NAME\" \"MSG_WEAPON_KELVRA\" \"DAMAGE\" 20.0 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const fs::path folder = dir / "w" / "mods" / (std::string("starter_") + c.kind);
        const Outcome o = run(
            {"--write-dir", w, "--install", install, "--hidden", "--no-launcher", "--make-starter", c.kind});
        EXPECT_EQ(o.code, 0) << log(w);
        EXPECT_TRUE(has_line(log(w), c.taken)) << log(w);
        EXPECT_TRUE(has_line(log(w), "Made " + folder.string() + ": turn it on in MODS and restart."))
            << log(w);
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file()) files.push_back(fs::relative(e.path(), folder).generic_string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"about_this_mod.txt", "mod.txt", c.file}));
        EXPECT_NE(kv3test::read_file(folder / c.file).find(c.line), std::string::npos);
    }
}

// Two mounted mods' strings.txt at the start: one summary line a file, the
// mod mounted first read last, a refused line named with its file and line.
TEST_F(Kv3Run, MountedModsTextsAreReadAtTheStart) {
    const std::string w = (dir / "w").string();
    const std::string install = make_game("game");
    kv3test::ModTree tree(dir / "w");
    tree.mod_txt("a", {"name=A"})
        .file("a", "strings.txt", "5=from A\n")
        .mod_txt("b", {"name=B"})
        .file("b", "strings.txt", "# B\n5=from B\nno id here\n");
    std::vector<std::string> args = {"--write-dir", w, "--install", install, "--mod", "a", "--mod", "b"};
    args.insert(args.end(), kUnattended.begin(), kUnattended.end());
    run(args, kSessionEnv);
    const std::string text = log(w);
    const std::string fa = (dir / "w" / "mods" / "a").string() + "/strings.txt";
    const std::string fb = (dir / "w" / "mods" / "b").string() + "/strings.txt";
    EXPECT_TRUE(has_line(text, "kv3:   " + fb + " line 3: no id= here, left out")) << text;
    EXPECT_TRUE(has_line(text, "kv3: mod strings: 1 from " + fb)) << text;
    EXPECT_TRUE(has_line(text, "kv3: mod strings: 1 from " + fa)) << text;
    EXPECT_LT(text.find("kv3: mod strings: 1 from " + fb), text.find("kv3: mod strings: 1 from " + fa));
}

// --entry with --entry-play for a mod's campaign: the main menu plays the
// mounted campaign file, saying nothing; a campaign file that is not mounted
// is said with the entry.
TEST_F(Kv3Run, AModCampaignEntryIsPlayedFromTheMainMenu) {
    const std::string w = (dir / "w").string();
    const std::string install = make_game("game");
    kv3test::write_file(fs::path(install) / "qbd" / "c1" / "draxel.qbd", "");
    kv3test::ModTree tree(dir / "w");
    tree.mod_txt("m", {"name=M", "campaign=tour.txt"})
        .campaign("m", "tour.txt", {"name=Tour", "mission=c1 1"});
    std::vector<std::string> args = {"--write-dir", w,          "--install",    install,
                                     "--entry",     "m~tour",   "--entry-play", "--hidden",
                                     "--nosound",   "--frames", "40",           "-nofmv"};
    // Leaving the entry starts the program again on MODS, as this test's child
    // (it is their subreaper): wait for it, and read the log of the run that
    // played the entry, which the next run moved aside.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct SubreaperEnd {
        ~SubreaperEnd() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } const subreaper_end;
    const auto entry_log = [&] {
        const Outcome o = run(args, kSessionEnv);
        int status = 0;
        while (waitpid(-1, &status, 0) > 0) {
        }
        return o.code == sdlfe::restart_exit_code ? log(w, "kv3.old.log") : log(w);
    };
    // The mission's own archive missing: the mount leaves the campaign file out.
    std::string text = entry_log();
    EXPECT_TRUE(has_line(text, "kv3: entry m~tour (Tour): 1 mods")) << text;
    EXPECT_NE(text.find("kv3: state Main State"), std::string::npos) << text;
    EXPECT_TRUE(
        has_line(text, "kv3: entry m~tour cannot be played: its campaign is not among the mounted mods'"))
        << text;
    kv3test::write_file(fs::path(install) / "qbd" / "c1" / "readerm1.qbd", "");
    text = entry_log();
    EXPECT_NE(text.find("kv3: state Main State"), std::string::npos) << text;
    EXPECT_EQ(text.find("cannot be played"), std::string::npos) << text;
    EXPECT_EQ(text.find("the campaign left out"), std::string::npos) << text;
}

// --open-mods with --mods-entry: both are said once; --mods-entry alone says
// nothing.
TEST_F(Kv3Run, OpenModsWithAChosenCampaignIsLogged) {
    const std::string w = (dir / "w").string();
    const std::string install = make_game("game", false);
    std::vector<std::string> args = {"--write-dir", w, "--install", install, "--mods-entry", "k"};
    args.insert(args.end(), kUnattended.begin(), kUnattended.end());
    run(args, kSessionEnv);
    EXPECT_EQ(log(w).find("(--mods-entry)"), std::string::npos) << log(w);
    EXPECT_EQ(log(w).find("(--open-mods)"), std::string::npos) << log(w);
    args.push_back("--open-mods");
    run(args, kSessionEnv);
    const std::string text = log(w);
    EXPECT_TRUE(has_line(text, "kv3: the main menu opens on MODS (--open-mods)")) << text;
    EXPECT_TRUE(has_line(text, "kv3: MODS opens with the campaign k chosen (--mods-entry)")) << text;
}

// The main menu's MODS screen on the synthetic game: the reader's fixes give
// it its layout, and it lists the campaigns and the two mods.
TEST_F(Kv3Run, TheModsScreenOpensOnTheCampaignsWithItsLayout) {
    if (!display_present()) GTEST_SKIP() << "no display; run under xvfb-run";
    const std::string w = (dir / "w").string();
    kv3test::GameFolderOptions options;
    options.content = kv3test::GameFolderOptions::Content::menu;
    kv3test::write_game_folder(dir / "game", options);
    kv3test::ModTree(dir / "w").mod_txt("a", {"name=a"}).mod_txt("b", {"name=b"});
    const std::string shot = (dir / "mods.bmp").string();
    const Outcome out =
        run({"--write-dir", w, "--install", (dir / "game").string(), "--open-mods", "--mods-entry", "kv3",
             "--hidden", "--nosound", "--frames", "8", "--shot-any", "--shot", shot, "--shot-frame", "7"},
            kSessionEnv);
    const std::string text = log(w);
    EXPECT_EQ(out.code, 0) << text;
    EXPECT_TRUE(has_line(text, "kv3: the main menu opens on MODS (--open-mods)")) << text;
    EXPECT_TRUE(has_line(text, "kv3: mods: the left box shows CAMPAIGNS")) << text;
    EXPECT_EQ(text.find("Mods State: it has no screen of its own"), std::string::npos) << text;
    EXPECT_EQ(text.find("BindButton (MODS) failed"), std::string::npos) << text;
    // Its layout in the shot: the tabs (the synthetic game's pilot_tab, 76 x
    // 17, its ramp of 120, 60, 40) at 28, 336, 108, 336 (IMPORT) and 188, 336
    // (INFO), and the round ACCEPT (circlebtn_small: a disc of 220, 180, 40
    // about 24, 40 of its picture, radius 16) at 384, 279.
    kv3test::Picture picture;
    ASSERT_EQ(kv3test::read_bmp_file(shot, picture), "") << text;
    struct Placed {
        kv3test::Area right;  // the right quarter of the control, inside its frame
        kv3test::Rgb colour;
    };
    const Placed placed[] = {{{28 + 57, 339, 17, 11}, {120, 60, 40}},
                             {{108 + 57, 339, 17, 11}, {120, 60, 40}},
                             {{188 + 57, 339, 17, 11}, {120, 60, 40}},
                             {{384 + 16, 279 + 32, 16, 16}, {220, 180, 40}}};
    for (const Placed& p : placed) {
        const kv3test::Picture part = kv3test::crop(picture, p.right);
        const kv3test::Rgb want{p.colour.r * 15 / 16, p.colour.g * 15 / 16, p.colour.b * 15 / 16};
        EXPECT_GE(kv3test::pixels_near(part, want, 40) * 2, part.pixels()) << p.right.x << ", " << p.right.y;
    }
    // The main menu's buttons (their column from 420, 50 down, each with its
    // words in light yellow) are not behind the screen.
    EXPECT_EQ(kv3test::pixels_near(kv3test::crop(picture, {420, 50, 200, 336}), {255, 255, 160}, 24), 0u);
}

// IMPORT, INFO and EXPORT on the MODS screen with the program's own hooks:
// --pick and --save-pick answer the pickers at once, the clicks land on the
// tabs; the add logs its two lines, INFO saves its report, the export writes
// the zip the save answer names with ".zip" added.
TEST_F(Kv3Run, TheModsScreenAddsReportsAndExportsAScriptedPick) {
    const std::string w = (dir / "w").string();
    kv3test::GameFolderOptions options;
    options.content = kv3test::GameFolderOptions::Content::menu;
    kv3test::write_game_folder(dir / "game", options);
    kv3test::write_file(dir / "picks" / "tanks.zip",
                        zip_test::stored_zip({{"tanks/mod.txt", "name=Tanks\n"}, {"tanks/readme.txt", "x"}}));
    fs::create_directories(dir / "out");
    // IMPORT at 108, 336, INFO at 188, 336 and, once INFO is open, EXPORT at 28, 336.
    const Outcome out = run({"--write-dir",
                             w,
                             "--install",
                             (dir / "game").string(),
                             "--open-mods",
                             "--mods-entry",
                             "kv3",
                             "--hidden",
                             "--nosound",
                             "--frames",
                             "40",
                             "--pick",
                             (dir / "picks" / "tanks.zip").string(),
                             "--save-pick",
                             (dir / "out" / "Example").string(),
                             "--click-at",
                             "120,342@10",
                             "--click-at",
                             "196,342@16",
                             "--click-at",
                             "36,342@22"},
                            kSessionEnv);
    const std::string text = log(w);
    EXPECT_EQ(out.code, 0) << text;
    EXPECT_TRUE(
        has_line(text, "kv3: mods: on the screen: Added Tanks: tick it for a campaign, then PLAY. | "))
        << text;
    EXPECT_TRUE(fs::exists(dir / "w" / "mods" / "Tanks" / "readme.txt"));
    EXPECT_TRUE(has_line(text, "kv3: mods: the left box shows INFO")) << text;
    EXPECT_NE(text.find("kv3: mods: report on Tanks: "), std::string::npos) << text;
    EXPECT_EQ(kv3test::read_file(dir / "w" / "mod-reports" / "Tanks.txt").rfind("Report on Tanks.\n", 0), 0u);
    EXPECT_TRUE(fs::exists(dir / "out" / "Example.zip")) << text;
}

TEST_F(Kv3Run, TwoStartsKeepTheLastLogAsTheOldOne) {
    const std::string w = (dir / "w").string();
    const Outcome first = run({"--write-dir", w, "--install", (dir / "A").string()}, {"KV3_START_ONLY=1"});
    EXPECT_EQ(first.code, 0);
    // Everything after the log's start went into the log.
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(first.err, "");
    const std::string first_log = log(w);
    EXPECT_EQ(first_log.rfind(kBanner, 0), 0u) << first_log;
    EXPECT_TRUE(has_line(first_log, "kv3: start only: install " + (dir / "A").string())) << first_log;
    EXPECT_FALSE(fs::exists(fs::path(w) / "kv3.old.log"));

    const Outcome second = run({"--write-dir", w, "--install", (dir / "B").string()}, {"KV3_START_ONLY=1"});
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(log(w, "kv3.old.log"), first_log);
    const std::string second_log = log(w);
    EXPECT_EQ(second_log.rfind(kBanner, 0), 0u) << second_log;
    EXPECT_TRUE(has_line(second_log, "kv3: start only: install " + (dir / "B").string())) << second_log;
}

TEST_F(Kv3Run, StartOnlyWithoutAnInstallSaysNoneYet) {
    // A hidden run never searches or asks; trailing slashes leave the folder's name.
    const std::string w = (dir / "deep" / "w").string();
    const Outcome o = run({"--hidden", "--write-dir", w + "//"}, {"KV3_START_ONLY=1"});
    EXPECT_EQ(o.code, 0);
    EXPECT_TRUE(has_line(log(w), "kv3: start only: install (none yet)")) << log(w);
}

TEST_F(Kv3Run, AnInstallWithoutTheGameDataEndsWithOne) {
    const std::string w = (dir / "w").string();
    const std::string install = make_install("game", "qbd/other.qbd");
    const Outcome o = run({"--write-dir", w, install});
    EXPECT_EQ(o.code, 1);
    const std::string text = log(w);
    EXPECT_TRUE(
        has_line(text, "kv3: No Korvash 3 install at \"" + install +
                           "\". Start kv3 with the folder that holds Korv3.exe and qbd (README.txt)."))
        << text;
    EXPECT_EQ(text.find("kv3: install "), std::string::npos) << text;
    EXPECT_EQ(text.find("kv3: closed"), std::string::npos) << text;
}

TEST_F(Kv3Run, NoInstallFoundInAHiddenRunEndsWithOne) {
    const std::string w = (dir / "w").string();
    const Outcome o = run({"--hidden", "--write-dir", w});
    EXPECT_EQ(o.code, 1);
    const std::string text = log(w);
    EXPECT_NE(text.find("kv3: No Korvash 3 install found"), std::string::npos) << text;
    EXPECT_EQ(text.find("kv3: install "), std::string::npos) << text;
}

TEST_F(Kv3Run, AFirstSetupAtStartLeavesTheKitsMarkWhole) {
    // kv3.cfg names no install and the data folder's "install" holds the
    // game's files: the choice is saved and marked as a first setup (the run
    // then ends without a window). A folder where the mark goes cannot be
    // replaced: the log says so once.
    for (const bool in_the_way : {false, true}) {
        SCOPED_TRACE(in_the_way ? "a folder in the mark's place" : "plain");
        const std::string w = (dir / (in_the_way ? "w1" : "w0")).string();
        const std::string install = (fs::path(w) / "install").string();
        const fs::path mark = fs::path(w) / tolvek::sdl::kFirstSetupMarkName;
        kv3test::write_game_folder(install);
        if (in_the_way) fs::create_directories(mark / "kept");
        const Outcome o = run({"--write-dir", w}, {"SDL_VIDEO_DRIVER=no-such-driver", kSessionEnv.front()});
        EXPECT_EQ(o.code, 1);
        const std::string text = log(w);
        EXPECT_TRUE(has_line(text, "kv3: install " + install + " saved to kv3.cfg")) << text;
        const std::string said = "kv3: first setup: " + mark.string() + " could not be written\n";
        if (in_the_way) {
            EXPECT_TRUE(fs::is_directory(mark / "kept"));
            const std::size_t at = text.find(said);
            EXPECT_NE(at, std::string::npos) << text;
            EXPECT_EQ(text.find(said, at + 1), std::string::npos) << text;
        } else {
            EXPECT_EQ(kv3test::read_file(mark), tolvek::sdl::kFirstSetupMarkText);
            EXPECT_EQ(text.find("kv3: first setup:"), std::string::npos) << text;
        }
        EXPECT_FALSE(fs::exists(mark.string() + ".part"));
    }
}

#ifdef KV3_TEST_DOORS
// A made-up computer's earlier install: the record's files go; a changed file,
// the player's music and a link stay, and what stayed is said once.
TEST_F(Kv3Run, EarlierInstallClearedByItsRecord) {
    const fs::path root = dir / "computer";
    const fs::path old = root / "pf64" / "Vornhold" / "Korvash 3";
    std::string record;
    for (const auto& [name, bytes] :
         std::vector<std::pair<std::string, std::string>>{{"kv3.exe", "program"},
                                                          {"data/a.qbd", "world"},
                                                          {"data/b.qbd", "original"},
                                                          {"music/t.wav", "song"}}) {
        kv3test::write_file(old / name, bytes);
        record += tolvek::sha256_text(bytes.data(), bytes.size()) + "  " + name + "\n";
    }
    kv3test::write_file(old / "virirod-files.sha256", record);
    kv3test::write_file(old / "unins000.dat", "uninstaller");
    kv3test::write_file(old / "data/b.qbd", "changed by the player");
    kv3test::write_file(dir / "elsewhere" / "s.dat", "not the install's");
    fs::create_directory_symlink(dir / "elsewhere", old / "linked");

    const std::string w = (dir / "w").string();
    // No install is found, so the start offers the launcher; with no window
    // possible it leaves at once instead of waiting for a player.
    const std::vector<std::string> env{"KV3_START_ONLY=1",
                                       "TOL_VEK_TEST=1",
                                       "KV3_OLD_INSTALLS_ROOT=" + root.string(),
                                       "XDG_DATA_HOME=" + (dir / "share").string(),
                                       "SDL_VIDEO_DRIVER=no-such-driver",
                                       "KV3_CATALOG_URL=file:///nonexistent/games.json",
                                       kSessionEnv.front()};
    const std::vector<std::string> args{"--write-dir", w};
    const Outcome started = run(args, env);
    const std::string first = log(w);
    ASSERT_EQ(started.code, 0) << first << started.err;
    EXPECT_TRUE(
        has_line(first, "kv3: old installs: The earlier Korvash 3 folder " + old.string() +
                            " was cleared; these files in it are yours and stayed: data/b.qbd, linked, "
                            "music/. [line skipped: music/t.wav: in music/, the player's]"))
        << first;
    for (const char* gone : {"kv3.exe", "data/a.qbd", "unins000.dat", "virirod-files.sha256"})
        EXPECT_FALSE(fs::exists(old / gone)) << gone;
    EXPECT_EQ(kv3test::read_file(old / "data/b.qbd"), "changed by the player");
    EXPECT_EQ(kv3test::read_file(old / "music/t.wav"), "song");
    EXPECT_TRUE(fs::is_symlink(old / "linked"));
    EXPECT_EQ(kv3test::read_file(dir / "elsewhere" / "s.dat"), "not the install's");
    // Told at the start that cleared it, never remembered as a problem.
    EXPECT_FALSE(fs::exists(fs::path(w) / "tolvek-old-installs.txt"));

    // Without its uninstaller the folder is no earlier install any more: nothing new.
    const Outcome again = run(args, env);
    ASSERT_EQ(again.code, 0) << log(w) << again.err;
    EXPECT_EQ(log(w).find("folder " + old.string()), std::string::npos) << log(w);
    EXPECT_EQ(kv3test::read_file(old / "music/t.wav"), "song");
}
#endif

#ifdef KV3_TEST_DOORS
// Through the test door that points the launcher's catalog fetch at a missing
// file: without it the launcher would ask the built-in catalog homes.
// Without an install the launcher opens on SDL's offscreen video; the frame
// limit closes it as a player would, which leaves the program (--setup: as
// cancelled); a shot draws its one frame without a window; with no window
// possible and no install known the launcher leaves at once.
TEST_F(Kv3Run, NoInstallFoundOpensTheLauncher) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> env;
        int code;
        std::vector<std::string> lines;
    };
    const std::string shot = (dir / "shot.bmp").string();
    const Case cases[] = {
        {"plain start",
         {},
         {"KV3_LAUNCHER_FRAMES=3"},
         0,
         {"kv3: no install found: the find screen", "kv3: launcher: paced by a timed sleep to 60 a second"}},
        {"setup", {"--setup"}, {"KV3_LAUNCHER_FRAMES=2"}, 1, {"kv3: --setup: cancelled"}},
        // The shot is the main screen, its first button hovered: Korvash 3's entry, which this
        // program plays itself: its files not found yet, PLAY finds them.
        {"shot",
         {"--launcher-shot", shot},
         {},
         0,
         {"kv3: launcher: entry KORVASH 3: Not found yet: click to find your game",
          "kv3: launcher: hover PLAY: edge"}},
        {"no window", {}, {"SDL_VIDEO_DRIVER=no-such-driver"}, 0, {"kv3: no install found: the find screen"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string w = (dir / ("w" + std::to_string(n++))).string();
        std::vector<std::string> args = {"--write-dir", w};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<std::string> env = {
            "SDL_VIDEO_DRIVER=offscreen", "SDL_RENDER_DRIVER=software", "KV3_LAUNCHER_NOVSYNC=1",
            "KV3_CATALOG_URL=file:///nonexistent/games.json", kSessionEnv.front()};
        env.insert(env.end(), c.env.begin(), c.env.end());
        const Outcome o = run(args, env);
        EXPECT_EQ(o.code, c.code) << o.out << o.err;
        const std::string text = log(w);
        for (const std::string& line : c.lines) EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
        EXPECT_EQ(text.find("kv3: install "), std::string::npos) << text;
    }
    EXPECT_TRUE(fs::exists(shot));
    const std::string no_window = log((dir / "w3").string());
    EXPECT_NE(no_window.find("kv3: launcher: no window ("), std::string::npos) << no_window;
}
#endif

#ifdef KV3_TEST_DOORS
// A synthetic game named with --install: the launcher's shot shows Korvash 3,
// which this program plays, ready with that folder and PLAY; the start has
// built its update source once, and without the maker's catalog says so once.
TEST_F(Kv3Run, TheLaunchersShotShowsKorvashThreeReadyWithItsGame) {
    const std::string game = make_game("game");
    const std::string w = (dir / "w").string();
    const std::string shot = (dir / "shot.bmp").string();
    const Outcome o =
        run({"--write-dir", w, "--install", game, "--launcher-shot", shot},
            {"SDL_VIDEO_DRIVER=offscreen", "SDL_RENDER_DRIVER=software", "KV3_LAUNCHER_NOVSYNC=1",
             "KV3_CATALOG_URL=file:///nonexistent/games.json", "KV3_UPDATE_WORLD=", kSessionEnv.front()});
    EXPECT_EQ(o.code, 0) << o.out << o.err;
    const std::string text = log(w);
    EXPECT_NE(text.find("\nkv3: launcher: entry KORVASH 3: Ready, "), std::string::npos) << text;
    EXPECT_NE(text.find(", " + game + "\n"), std::string::npos) << text;
    EXPECT_TRUE(has_line(text, "kv3: launcher: hover PLAY: edge")) << text;
    EXPECT_EQ(text.find("KORVASH 3: Not installed"), std::string::npos) << text;
    const std::string update =
        "kv3: update: this copy has no update source, so it does not look for new versions\n";
    const std::size_t first = text.find(update);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(update, first + 1), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(shot));
}
#endif

#ifdef KV3_TEST_DOORS
// Each start leaves the record by which a launcher finds this copy; the next
// launcher start, which is this same program, never takes itself for a linked
// copy of the game it plays (it would ask itself for its status and drive its
// own setup).
TEST_F(Kv3Run, TheRunningProgramsLinkRecordNeverLinksTheLauncherToItself) {
    const std::string game = make_game("game");
    const std::string w = (dir / "w").string();
    const std::vector<std::string> env = {
        "SDL_VIDEO_DRIVER=offscreen", "SDL_RENDER_DRIVER=software",
        "KV3_LAUNCHER_NOVSYNC=1",     "KV3_CATALOG_URL=file:///nonexistent/games.json",
        "KV3_UPDATE_WORLD=",          kSessionEnv.front()};
    for (const char* shot : {"one.bmp", "two.bmp"}) {
        SCOPED_TRACE(shot);
        const Outcome o =
            run({"--write-dir", w, "--install", game, "--launcher-shot", (dir / shot).string()}, env);
        ASSERT_EQ(o.code, 0) << o.out << o.err;
        const std::string record = kv3test::read_file(fs::path(w) / "virirod-program.txt");
        EXPECT_NE(record.find("\ngame=kv3\n"), std::string::npos) << record;
        EXPECT_NE(record.find("\nversion=v1.11.0\n"), std::string::npos) << record;
        const std::size_t at = record.find("\nprogram=");
        ASSERT_NE(at, std::string::npos) << record;
        const std::string named = record.substr(at + 9, record.find('\n', at + 1) - at - 9);
        EXPECT_TRUE(fs::equivalent(named, KV3_BINARY)) << named;
        const std::string text = log(w);
        EXPECT_EQ(text.find("kv3: launcher: games: kv3: found "), std::string::npos) << text;
        EXPECT_EQ(text.find("kv3: launcher: games: kv3: linked "), std::string::npos) << text;
        EXPECT_NE(text.find("\nkv3: launcher: entry KORVASH 3: Ready, "), std::string::npos) << text;
        if (fs::exists(fs::path(w) / "kv3.cfg")) {
            EXPECT_EQ(kv3test::read_file(fs::path(w) / "kv3.cfg").find("link_kv3"), std::string::npos);
        }
    }
}
#endif

TEST_F(Kv3Run, AnInstallWithTheGameDataReachesTheSession) {
    struct Case {
        const char* name;
        const char* reader;
        bool as_option;
    };
    // The game's own file names are matched without regard to letter case.
    const Case cases[] = {
        {"plain", "qbd/reader.qbd", false},
        {"capitals", "QBD/Reader.QBD", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string w = (dir / c.name / "w").string();
        const std::string install = make_install(std::string(c.name) + "/game", c.reader);
        std::vector<std::string> args = {"--write-dir", w};
        if (c.as_option) args.push_back("--install");
        args.push_back(install);
        args.insert(args.end(), kUnattended.begin(), kUnattended.end());
        const Outcome o = run(args, kSessionEnv);
        const std::string text = log(w);
        const std::string install_line = "kv3: install " + install + ", write dir " + w;
        EXPECT_TRUE(has_line(text, install_line)) << text;
        EXPECT_TRUE(has_line(text, "kv3: game clock: fixed, 1/30 s steps (default)")) << text;
        const std::size_t closed = text.find("kv3: closed, result " + std::to_string(o.code) + "\n");
        ASSERT_NE(closed, std::string::npos) << text;
        EXPECT_LT(text.find(install_line), closed);
    }
}

TEST_F(Kv3Run, TheInstallAndTheClockComeFromKv3Cfg) {
    const std::string install = make_install("game");
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        std::string cfg;
        std::vector<std::string> env;
        std::string clock_line;
    };
    const Case cases[] = {
        {"file", {}, "fixedclock=0\r\n", {}, "kv3: game clock: a step a frame (kv3.cfg)"},
        {"command line",
         {"--fixed-clock"},
         "fixedclock=0\n",
         {},
         "kv3: game clock: fixed, 1/30 s steps (command line)"},
        {"env",
         {},
         "fixedclock= 0\n",
         {"KV3_CLOCK_DEFAULT=0"},
         "kv3: game clock: a step a frame (KV3_CLOCK_DEFAULT)"},
        {"env not 0",
         {},
         "",
         {"KV3_CLOCK_DEFAULT=00"},
         "kv3: game clock: fixed, 1/30 s steps (KV3_CLOCK_DEFAULT)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string w = (dir / ("w" + std::to_string(n++))).string();
        std::string cfg_text = "install=";
        cfg_text += install;
        cfg_text += '\n';
        cfg_text += c.cfg;
        kv3test::write_file(fs::path(w) / "kv3.cfg", cfg_text);
        // --no-launcher: no search for other copies; the file's install is taken.
        std::vector<std::string> args = {"--write-dir", w, "--no-launcher"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.insert(args.end(), kUnattended.begin(), kUnattended.end());
        std::vector<std::string> env = c.env;
        env.insert(env.end(), kSessionEnv.begin(), kSessionEnv.end());
        const Outcome o = run(args, env);
        const std::string text = log(w);
        EXPECT_TRUE(closed_with(text, o.code)) << text;
        EXPECT_TRUE(has_line(text, c.clock_line)) << text;
        EXPECT_TRUE(has_line(text, "kv3: install " + install + ", write dir " + w)) << text;
    }
}

TEST_F(Kv3Run, SeedAndOriginalAreLogged) {
    const std::string w = (dir / "w").string();
    const std::string install = make_install("game");
    std::vector<std::string> args = {"--write-dir", w, "--seed", "5", "--original", install};
    args.insert(args.end(), kUnattended.begin(), kUnattended.end());
    const Outcome o = run(args, kSessionEnv);
    const std::string text = log(w);
    EXPECT_TRUE(closed_with(text, o.code)) << text;
    EXPECT_TRUE(has_line(text, "kv3: rand seeded with 5")) << text;
    EXPECT_TRUE(has_line(
        text, "kv3: --original: the five upgrades off, the game as it shipped (the always-on fixes stay)"))
        << text;
}

TEST_F(Kv3Run, DebugCameraOpensTheEditorToShiftF12) {
    const std::string w = (dir / "w").string();
    const std::string install = make_install("game");
    std::vector<std::string> args = {"--write-dir", w, "--debug-camera", install};
    args.insert(args.end(), kUnattended.begin(), kUnattended.end());
    const Outcome o = run(args, kSessionEnv);
    const std::string text = log(w);
    EXPECT_TRUE(closed_with(text, o.code)) << text;
    EXPECT_TRUE(has_line(text, "kv3: --debug-camera: the game editor on Shift+F12 (docs/editor.md)")) << text;
    // Without the option, no line.
    const std::string w2 = (dir / "w2").string();
    std::vector<std::string> plain = {"--write-dir", w2, install};
    plain.insert(plain.end(), kUnattended.begin(), kUnattended.end());
    run(plain, kSessionEnv);
    EXPECT_EQ(log(w2).find("--debug-camera"), std::string::npos);
}

// The game session, driven headless. A window needs a display (the test
// command runs under a virtual one); without one these skip, unless
// KV3_REQUIRE_DISPLAY is set, then they fail (KV3_NEED_DISPLAY).

// In a mission, Shift+F12 pressed by the script (Shift held from frame 50,
// F12 tapped inside it) opens the game editor, whose windows are then drawn
// over the game (the shot holds them); without --debug-camera the same keys
// open nothing.
TEST_F(Kv3Run, ShiftF12InAMissionOpensTheEditorOnlyWithDebugCamera) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string install = (dir / "game").string();
    const std::string drawn = "kv3: the editor's dialogs drawn over the game (";
    for (const bool debug_camera : {true, false}) {
        SCOPED_TRACE(debug_camera ? "--debug-camera" : "without --debug-camera");
        const std::string w = (dir / (debug_camera ? "with" : "without")).string();
        // A hidden run draws only the frames it shows: the shot is one.
        const std::string shot = w + ".bmp";
        std::vector<std::string> args = {"--write-dir", w,          "--install",    install,
                                         "--mission",   "c1m1",     "--hidden",     "--nosound",
                                         "--frame-ms",  "100",      "--window",     kSmallWindow,
                                         "--tap",       "42@50:58", "--tap",        "88@52:54",
                                         "--shot",      shot,       "--shot-frame", "70"};
        if (debug_camera) args.insert(args.begin() + 2, "--debug-camera");
        const Outcome o = run(args, kSessionEnv);
        const std::string text = log(w);
        EXPECT_EQ(o.code, 0) << text;
        EXPECT_EQ(text.find(drawn) != std::string::npos, debug_camera) << text;
    }
}

// The lines of `text` in order.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            out.push_back(text.substr(at));
            break;
        }
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// Reads `text` at `at` and moves past it; false when it is not there.
bool take(const std::string& line, std::size_t& at, const std::string& text) {
    if (line.compare(at, text.size(), text) != 0) return false;
    at += text.size();
    return true;
}

// One or more digits at `at`, moved past.
bool take_number(const std::string& line, std::size_t& at) {
    const std::size_t start = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
    return at > start;
}

bool is_unported_count(const std::string& line) {
    std::size_t at = 0;
    return take(line, at, "kv3: ") && take_number(line, at) &&
           take(line, at, " original functions reached are not ported (--verbose lists them and ") &&
           take_number(line, at) && take(line, at, " known)") && at == line.size();
}

// The session's last lines: the count of unported routines, then the close.
void expect_session_end(const std::string& text, int code) {
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_GE(lines.size(), 2u) << text;
    EXPECT_EQ(lines.back(), "kv3: closed, result " + std::to_string(code)) << text;
    EXPECT_TRUE(is_unported_count(lines[lines.size() - 2])) << text;
}

// The module lines of the start, in their order.
const char* const kModuleLines[] = {
    "qEffInit:  ", "gClsInit:  ", "gModInit:  ", "qRndrInit: ", "qSndInit:  ", "qUtlInit:  ", "qWepInit:  "};

// A folder in kv3.cfg far longer than the system opens (24,000 "../") is
// refused with one line and costs the start nothing more; the session's file
// lookups go through it.
TEST_F(Kv3Run, AnAssetsFolderLongerThanTheSystemAllowsIsRefusedOnce) {
    KV3_NEED_DISPLAY();
    const std::string install = make_install("game");
    const std::string w = (dir / "w").string();
    std::string ups;
    for (int i = 0; i < 24000; ++i) ups += "../";
    kv3test::write_file(fs::path(w) / "kv3.cfg", "install=" + install + "\nassets=" + ups + "\n");
    std::vector<std::string> args = {"--write-dir", w, "--no-launcher"};
    args.insert(args.end(), kUnattended.begin(), kUnattended.end());
    const Outcome o = run(args, kSessionEnv);
    const std::string text = log(w);
    EXPECT_TRUE(closed_with(text, o.code)) << text.substr(0, 2000);
    const std::string line = "kv3: " + ups.substr(0, 60) +
                             "... is longer than the system allows (72000 bytes, at "
                             "most 4095), not opened\n";
    const std::size_t first = text.find(line);
    EXPECT_NE(first, std::string::npos) << text.substr(0, 2000);
    EXPECT_EQ(text.find(line, first + 1), std::string::npos);
}

TEST_F(Kv3Run, TheSessionRunsHeadlessAndEndsWithItsReports) {
    KV3_NEED_DISPLAY();
    const std::string w = (dir / "w").string();
    const std::string install = make_game("game");
    const std::vector<std::string> args = {"--write-dir", w,   install,         "--hidden", "--nosound",
                                           "--frames",    "6", "--frame-times", "2"};
    const Outcome o = run(args, kSessionEnv);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    // The window and the GPU device were opened, the video with the canvas of the
    // detail settings.
    EXPECT_NE(text.find("\nkv3: GPU: "), std::string::npos) << text;
    EXPECT_TRUE(has_line(text, "kv3: screen: frame 640 x 480, canvas 640 x 480")) << text;
    // Every module started, in the old game's order.
    std::size_t at = 0;
    for (const char* module : kModuleLines) {
        const std::size_t line = text.find("\n" + std::string(module) + "PASSED\n", at);
        EXPECT_NE(line, std::string::npos) << module << "\n" << text;
        if (line != std::string::npos) at = line + 1;
    }
    // Frames 2 to 6 were timed: four intervals.
    const std::size_t times = text.find("\nkv3: frame times over 4 frames: mean ");
    EXPECT_NE(times, std::string::npos) << text;
    EXPECT_GT(times, at) << text;
    expect_session_end(text, 0);
    // No box was shown and no report of the start's failures was written.
    EXPECT_EQ(text.find("ABORTING RUN"), std::string::npos) << text;
    EXPECT_EQ(text.find("kv3: ["), std::string::npos) << text;
    // The network pump that the shut-down reaches is the facade's own.
    EXPECT_EQ(text.find("kv3: not ported: engine.vt+0x2d4"), std::string::npos) << text;
    // The settings were written at the end, under the game's title from its text table.
    const std::string settings = kv3test::read_file(fs::path(w) / "settings.reg");
    EXPECT_NE(settings.find("[HKEY_CURRENT_USER\\SOFTWARE\\kv3\\Korvash Test\\1.0]"), std::string::npos)
        << settings;
}

// A pilot file as the game writes it, made in this process in the write
// folder's pilots folder under the invented stock table.
void make_pilot(const std::string& write_dir, const char* name) {
    korv3::set_stock_tables(&kv3test::invented_stock_tables());
    korv3::set_write_folder(write_dir);
    korv3::install_game_paths();
    korv3::set_pilots_folder("");
    ASSERT_NE(korv3::pilot_create(name), nullptr);
    for (auto& pilot : korv3::pilot_list()) pilot->changed = false;
    korv3::pilot_list().clear();
    korv3::set_write_folder("");
    korv3::set_stock_tables(nullptr);
}

// OPTIONS and UPGRADES opened from the main menu by scripted clicks: the
// upgrades' ACCEPT leaves their seven kv3.cfg lines, BACK leaves no kv3.cfg.
TEST_F(Kv3Run, TheUpgradesWriteTheirKv3CfgLinesOnAcceptAndNothingOnBack) {
    KV3_NEED_DISPLAY();
    // The game options' UPGRADES is a text of its own: it is clicked where its font draws it.
    kv3test::GameFolderOptions options;
    options.content = kv3test::GameFolderOptions::Content::menu;
    kv3test::write_game_folder(dir / "game", options);
    struct Case {
        const char* name;
        const char* leave;  // the click on ACCEPT or BACK of both screens
        bool written;
        bool toggled;  // the wide-menus cycle's right arrow clicked first
    };
    const Case cases[] = {{"accept", "420,435", true, false},
                          {"back", "560,435", false, false},
                          {"toggle", "420,435", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string w = (dir / c.name).string();
        // OPTIONS on the main menu, UPGRADES on the game options, then twice the way out.
        std::vector<std::string> args = {"--write-dir", w,
                                         "--install",   (dir / "game").string(),
                                         "--hidden",    "--nosound",
                                         "--frames",    "90",
                                         "--frame-ms",  "33",
                                         "--click-at",  "520,268@30",
                                         "--click-at",  "462,173@45",
                                         "--click-at",  std::string(c.leave) + "@60",
                                         "--click-at",  std::string(c.leave) + "@75"};
        // The wide-menus switch's right arrow (at 314, 218).
        if (c.toggled) args.insert(args.end(), {"--click-at", "320,224@52"});
        const Outcome out = run(args, kSessionEnv);
        const std::string text = log(w);
        EXPECT_EQ(out.code, 0) << text;
        EXPECT_NE(text.find("kv3: state Upgrades State (frame "), std::string::npos) << text;
        const std::size_t back =
            text.find("kv3: state Game Options State (frame ", text.find("Upgrades State"));
        EXPECT_NE(text.find("kv3: state Main State (frame ", back), std::string::npos) << text;
        const fs::path cfg = fs::path(w) / "kv3.cfg";
        if (!c.written) {
            EXPECT_FALSE(fs::exists(cfg)) << kv3test::read_file(cfg);
            continue;
        }
        const std::string lines = "\n" + kv3test::read_file(cfg);
        for (const char* key : {"upgrade_water=", "upgrade_mfb_regroup=", "upgrade_improved_ai=",
                                "upgrade_artemis=", "upgrade_small_fixes=", "widemenus=", "precisemouse="})
            EXPECT_NE(lines.find(std::string("\n") + key), std::string::npos) << key << " in\n" << lines;
        EXPECT_NE(lines.find(c.toggled ? "\nwidemenus=0" : "\nwidemenus=1"), std::string::npos) << lines;
    }
}

// A player's way through the menus and out: OPTIONS and BACK, MULTIPLAYER (the
// pilot screen first, its pilot taken) and CANCEL, then QUIT and the quit box's
// OK. The run ends by itself with 0 and, in the sanitizer build with the leak
// check on, leaves nothing allocated: the screens, the message panel and the
// pictures they share go back to the 2D host while it is still there.
TEST_F(Kv3Run, AWayThroughTheMenusEndsByQuitWithNothingLeaked) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game");
    const std::string w = (dir / "w").string();
    time_limit = "600";
    const Outcome out = run({"--write-dir", w,
                             "--install",   (dir / "game").string(),
                             "--hidden",    "--nosound",
                             "--frames",    "500",
                             "--frame-ms",  "33",
                             "--click-at",  "520,268@30",
                             "--click-at",  "560,435@60",
                             "--click-at",  "520,168@90",
                             "--click-at",  "520,318@120",
                             "--click-at",  "80,445@180",
                             "--click-at",  "520,368@230",
                             "--click-at",  "250,380@270"},
                            {"ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0"});
    const std::string text = log(w);
    EXPECT_EQ(out.code, 0) << text;
    std::size_t at = 0;
    for (const char* state : {"Game Options State", "Main State", "Multiplayer State", "Pilot State",
                              "Multiplayer State", "Main State", "Exit State"}) {
        at = text.find(std::string("kv3: state ") + state + " (frame ", at);
        ASSERT_NE(at, std::string::npos) << state << " in\n" << text;
        ++at;
    }
    EXPECT_TRUE(closed_with(text, 0)) << text;
    const std::string said = text + out.out + out.err;
    for (const char* word : {"leaked", "AddressSanitizer", "runtime error"})
        EXPECT_EQ(said.find(word), std::string::npos) << word << " in\n"
                                                      << said.substr(std::min(said.find(word), said.size()));
}

// The controls screen opened from the game options: its mouse preset writes
// the preset key file into "keys" of the write folder.
TEST_F(Kv3Run, TheControlsScreensMousePresetWritesThePresetKeyFile) {
    KV3_NEED_DISPLAY();
    kv3test::GameFolderOptions options;
    options.content = kv3test::GameFolderOptions::Content::menu;
    kv3test::write_game_folder(dir / "game", options);
    const std::string w = (dir / "w").string();
    const Outcome out = run({"--write-dir", w, "--install", (dir / "game").string(), "--hidden", "--nosound",
                             "--frames", "70", "--frame-ms", "33", "--click-at", "520,268@30", "--click-at",
                             "120,75@45", "--click-at", "380,435@60"},
                            kSessionEnv);
    const std::string text = log(w);
    EXPECT_EQ(out.code, 0) << text;
    EXPECT_NE(text.find("kv3: state Controls Configure State (frame "), std::string::npos) << text;
    const std::string keys = kv3test::read_file(fs::path(w) / "keys" / "default.qrd");
    EXPECT_NE(keys.find("(CMD_THROTTLE_UP\tkeya(0xc8))"), std::string::npos) << keys;
    EXPECT_NE(keys.find("AXES"), std::string::npos) << keys;
}

// The main menu of the synthetic game: seven button pictures, a MAINMENU
// section naming them, the font table with the version line's font and a
// stand-in for its face, and the game's title text. The run passes the intro
// (no movies: -nofmv, or no movie module) and writes the menu's picture at
// its shot frame: the seven buttons where the dialog puts them (200 x 36 at
// x 420 from y 50, 50 apart; NEW CAMPAIGN at 20, 50), each showing its own
// colour, and the version line in its font's colour at the bottom right.
TEST_F(Kv3Run, TheMainMenuIsReachedAndShowsItsButtonsAndVersionLine) {
    KV3_NEED_DISPLAY();
    kv3test::GameFolderOptions menu;
    menu.content = kv3test::GameFolderOptions::Content::menu;
    const std::string install = (dir / "game").string();
    kv3test::write_game_folder(install, menu);

    struct Case {
        const char* name;
        std::vector<std::string> extra;
    };
    const Case cases[] = {{"without movies", {"-nofmv"}}, {"movies wanted, no movie module", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string w = (dir / c.name / "w").string();
        const std::string shot = (dir / c.name / "menu.bmp").string();
        std::vector<std::string> args = {"--write-dir", w,    install,  "--hidden", "--nosound",
                                         "--frames",    "40", "--shot", shot};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Outcome o = run(args, kSessionEnv);
        const std::string text_log = log(w);
        EXPECT_EQ(o.code, 0) << text_log;
        const std::size_t intro = text_log.find("kv3: state Intro State (frame ");
        const std::size_t main = text_log.find("kv3: state Main State (frame ");
        ASSERT_NE(intro, std::string::npos) << text_log;
        ASSERT_NE(main, std::string::npos) << text_log;
        EXPECT_LT(intro, main);
        EXPECT_NE(text_log.find("kv3: wrote " + shot + " (frame 30)"), std::string::npos) << text_log;
        ASSERT_TRUE(fs::exists(shot)) << text_log;
        kv3test::Picture picture;
        ASSERT_EQ(kv3test::read_bmp_file(shot, picture), "");
        EXPECT_FALSE(kv3test::blank(picture));
        const kv3test::Rgb colours[7] = {{40, 220, 60},  {40, 90, 230},  {230, 50, 40},  {230, 220, 40},
                                         {40, 220, 230}, {240, 130, 20}, {150, 150, 150}};
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE("button " + std::to_string(i));
            // The right quarter of the button's ramp: nearly its colour.
            const kv3test::Area right{(i == 1 ? 20 : 420) + 150, 54 + (i == 1 ? 0 : 50 * i), 46, 28};
            const kv3test::Picture part = kv3test::crop(picture, right);
            const kv3test::Rgb want{colours[i].r * 15 / 16, colours[i].g * 15 / 16, colours[i].b * 15 / 16};
            EXPECT_GE(kv3test::pixels_near(part, want, 40) * 2, part.pixels());
        }
        // Between the two columns of buttons nothing is drawn.
        EXPECT_TRUE(kv3test::blank(kv3test::crop(picture, {240, 50, 160, 330})));
        const kv3test::SyntheticFont* version = kv3test::synthetic_font("debug_font");
        ASSERT_NE(version, nullptr);
        EXPECT_TRUE(
            kv3test::holds_text(picture, {530, 455, 110, 25}, {version->red, version->green, version->blue}))
            << "no version line";
    }
}

TEST_F(Kv3Run, TheStartLinksTheWeaponTablesAndReadsThePilotsOnlyWithTheStockTable) {
    struct Case {
        const char* name;
        std::vector<std::string> env;
        std::string pilots_line;
        // The whole synthetic game (its definitions, weapons table and pilot
        // Ranna, copied into the write folder) instead of the least one.
        bool whole = false;
    };
    std::vector<Case> cases = {
        {"no definitions or weapons table",
         {},
         "kv3: pilots: none read from pilots: the install's qbd\\reader.qbd has no mech definitions "
         "(dfn_*.qrd) "
         "and no weapons.qrd"},
        {"the stock table from the install", {}, "kv3: pilots: 1 loaded from pilots", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string w = (dir / c.name / "w").string();
        std::string install;
        fs::path pilot;
        if (c.whole) {
            install = (dir / c.name / "game").string();
            kv3test::write_game_folder(install, {});
            pilot = fs::path(w) / "pilots" / "Ranna.kv3";
            kv3test::write_file(pilot, kv3test::read_file(fs::path(install) / "pilots" / "Ranna.kv3"));
        } else {
            install = make_game(std::string(c.name) + "/game");
            make_pilot(w, "Ace");
            pilot = fs::path(w) / "pilots" / "Ace.kv3";
        }
        const std::string pilot_bytes = kv3test::read_file(pilot);
        ASSERT_GT(pilot_bytes.size(), 12u);

        std::vector<std::string> env = kSessionEnv;
        env.insert(env.end(), c.env.begin(), c.env.end());
        const Outcome o = run({"--write-dir", w, install, "--hidden", "--nosound", "--frames", "5"}, env);
        const std::string text = log(w);
        const std::size_t install_line = text.find("\nkv3: install " + install + ", write dir " + w + "\n");
        const std::size_t linked = text.find("\nkv3: weapon tables linked\n");
        const std::size_t pilots = text.find("\n" + c.pilots_line + "\n");
        ASSERT_NE(install_line, std::string::npos) << text;
        ASSERT_NE(linked, std::string::npos) << text;
        ASSERT_NE(pilots, std::string::npos) << text;
        // After the game's folders are mounted, before the session.
        EXPECT_LT(install_line, linked);
        EXPECT_LT(linked, pilots);
        EXPECT_TRUE(closed_with(text, o.code)) << text;
        EXPECT_LT(pilots, text.find("kv3: closed, result"));
        // A pilot read is saved again as it was; one not read is left alone.
        EXPECT_EQ(kv3test::read_file(pilot), pilot_bytes);
        // The table built from the install says what of the stock ranges it lacks.
        // and how it took each row.
        if (c.whole && c.env.empty()) {
            EXPECT_NE(text.find("\nkv3: mech tables: weapons.qrd has 4 of the 38 stock weapons\n"),
                      std::string::npos)
                << text;
            EXPECT_TRUE(
                has_line(text,
                         "kv3: mech tables: 19 mechs by key order (tech from their loadouts' words 19, "
                         "sphere for want of one 0; tonnage from their loadouts' mass 19, 100 t for "
                         "want of loadouts that fit 0); 4 weapons: 4 by their names' text ids, 0 in "
                         "file order"))
                << text;
        }
    }
}

TEST_F(Kv3Run, TwoGamesHostAndJoinOnLoopback) {
    KV3_NEED_DISPLAY();
    const std::string install = make_game("game");
    const std::string host_dir = (dir / "host").string();
    const std::string join_dir = (dir / "join").string();
    const std::vector<std::string> host_args = {"--write-dir", host_dir,    install,      "--hidden",
                                                "--nosound",   "--frames",  "2",          "--host",
                                                "--net-bind",  "127.0.0.1", "--net-port", "0",
                                                "--net-wait",  "2",         "--net-name", "Hosta"};
    Outcome host_outcome;
    std::thread host([&] { host_outcome = run(host_args, kSessionEnv, "-host"); });
    // Joined on every way out: the host ends by itself after its wait and its frames.
    struct Joiner {
        std::thread& t;
        ~Joiner() {
            if (t.joinable()) t.join();
        }
    } joiner{host};
    // The host's port, from its hosting line.
    const std::string hosting = "kv3: network: hosting on port ";
    std::string port;
    kv3test::wait_until([&] {
        const std::string text = fs::exists(fs::path(host_dir) / "kv3.log") ? log(host_dir) : std::string();
        const std::size_t at = text.find(hosting);
        if (at == std::string::npos || text.find('\n', at) == std::string::npos) return false;
        std::size_t end = at + hosting.size();
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        port = text.substr(at + hosting.size(), end - at - hosting.size());
        return true;
    });
    ASSERT_FALSE(port.empty());
    const std::vector<std::string> join_args = {
        "--write-dir",       join_dir,     install,     "--hidden",   "--nosound", "--frames", "30", "--join",
        "127.0.0.1:" + port, "--net-bind", "127.0.0.1", "--net-name", "Joiner"};
    const Outcome joined = run(join_args, kSessionEnv, "-join");
    host.join();
    const std::string host_log = log(host_dir);
    const std::string join_log = log(join_dir);
    EXPECT_TRUE(has_line(host_log, hosting + port + " as player 1 (Hosta), the host 1")) << host_log;
    EXPECT_TRUE(has_line(host_log, "kv3: network: player 2 (Joiner) joined")) << host_log;
    EXPECT_TRUE(has_line(host_log, "kv3: network: 2 players in")) << host_log;
    const std::string join_line = "kv3: network: joined 127.0.0.1:" + port + " on port ";
    const std::size_t at = join_log.find(join_line);
    ASSERT_NE(at, std::string::npos) << join_log;
    const std::string rest = join_log.substr(at, join_log.find('\n', at) - at);
    // The joined line waited for the host's announcement.
    EXPECT_NE(rest.find(" as player 2 (Joiner), the host 1"), std::string::npos) << rest;
    EXPECT_LT(join_log.find("kv3: network: player 1 (Hosta) is the host\n"), at) << join_log;
    EXPECT_EQ(host_outcome.code, 0) << host_log;
    EXPECT_EQ(joined.code, 0) << join_log;
}

// Two games on loopback start the synthetic network mission: each launches
// its own mech, publishes it and makes the other's from the published
// configuration, and both end cleanly.
TEST_F(Kv3Run, TwoGamesPlayTheNetworkMissionAndMakeEachOthersMech) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    // Frames enough for a loaded machine, each at least 2 ms long (a network
    // game paces its frames to --frame-ms): each side must see the other's
    // published mech before its run ends, and hidden frames on a fast machine
    // ran the whole mission out before the two had exchanged their mechs.
    const std::vector<std::string> paced = {"--mission",     "c1mp1",      "--hidden", "--nosound",
                                            "--fixed-clock", "--frame-ms", "2",        "--frames",
                                            "2700",          "--net-bind", "127.0.0.1"};
    const std::string host_dir = (dir / "host").string();
    const std::string join_dir = (dir / "join").string();
    std::vector<std::string> host_args = {"--write-dir", host_dir,     "--install", install,
                                          "--host",      "--net-port", "0",         "--net-wait",
                                          "2",           "--net-name", "Hosta"};
    host_args.insert(host_args.end(), paced.begin(), paced.end());
    std::vector<std::string> env = kSessionEnv;
    Outcome host_outcome;
    std::thread host([&] { host_outcome = run(host_args, env, "-host"); });
    struct Joiner {
        std::thread& t;
        ~Joiner() {
            if (t.joinable()) t.join();
        }
    } joiner{host};
    const std::string hosting = "kv3: network: hosting on port ";
    std::string port;
    kv3test::wait_until([&] {
        const std::string text = fs::exists(fs::path(host_dir) / "kv3.log") ? log(host_dir) : std::string();
        const std::size_t at = text.find(hosting);
        if (at == std::string::npos || text.find('\n', at) == std::string::npos) return false;
        std::size_t end = at + hosting.size();
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        port = text.substr(at + hosting.size(), end - at - hosting.size());
        return true;
    });
    ASSERT_FALSE(port.empty());
    std::vector<std::string> join_args = {"--write-dir",       join_dir,     "--install", install, "--join",
                                          "127.0.0.1:" + port, "--net-name", "Joiner"};
    join_args.insert(join_args.end(), paced.begin(), paced.end());
    const Outcome joined = run(join_args, env, "-join");
    host.join();
    const std::string logs[2] = {log(host_dir), log(join_dir)};
    EXPECT_TRUE(has_line(logs[0], "kv3: network: 2 players in")) << logs[0];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::string& text = logs[i];
        const std::size_t launched = text.find("\nkv3: launched the brul: ");
        const std::size_t published = text.find("\nkv3: network: local mech published as player " +
                                                std::to_string(i + 1) + ", placed at its spawn\n");
        // The other player's brul, number 3 in the install's stock table.
        const std::size_t other =
            text.find("\nkv3: network: player " + std::to_string(2 - i) + "'s mech made (chassis 3)\n");
        ASSERT_NE(launched, std::string::npos) << text;
        ASSERT_NE(published, std::string::npos) << text;
        ASSERT_NE(other, std::string::npos) << text;
        EXPECT_LT(published, other);
        // The first state is logged once, not again at each full state, and
        // goes out from the spawn.
        const std::string first = "kv3: network: the local mech's first state sent\n";
        const std::size_t at = text.find(first);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_LT(published, at) << text;
        EXPECT_EQ(text.find(first, at + 1), std::string::npos) << text;
        EXPECT_TRUE(closed_with(text, 0)) << text;
    }
    EXPECT_EQ(host_outcome.code, 0);
    EXPECT_EQ(joined.code, 0);
}

// Three games on loopback brought to the lobby by clicks: each start lands on
// the connect screen in its session, HOST and JOIN go on into the lobby, the
// host locks the rules, everyone checks READY and the host's START takes all
// three into the mission's load with the same slots. Each game starts its
// frames at its own time and, on a loaded machine, at its own pace: READY is
// clicked once the lobby lets it be checked and START once every player is
// ready, and each run's length counts from its mission's coming in. The
// games' logs and exit codes, the host's first.
struct ThreeGames {
    std::string logs[3];
    int codes[3] = {-1, -1, -1};
};

// The host runs `frames` frames of the mission and each joiner
// `join_frames`, with a bound on the lobby's frames before it. Each joiner
// takes its own extra options after the shared ones (a later
// --frames-ingame of its own wins).
// A run's frames in all: the mission's and at most 1200 before it (some
// 200 when the three keep pace).
std::string lobby_bound(const std::string& mission_frames) {
    return std::to_string(std::stoi(mission_frames) + 1200);
}

ThreeGames play_three_games(const ProgramDoors& t, const fs::path& dir, const std::string& install,
                            const std::string& frames, const std::string& join_frames,
                            const std::vector<std::string>& host_extra,
                            const std::array<std::vector<std::string>, 2>& join_extra = {}) {
    const std::vector<std::string> paced = {"--hidden", "--nosound",  "--frame-ms",
                                            "33",       "--net-bind", "127.0.0.1"};
    const std::string host_dir = (dir / "host").string();
    std::vector<std::string> host_args = {"--write-dir", host_dir, install, "--host", "--net-port", "0",
                                          "--net-wait", "3", "--net-name", "Hosta",
                                          // HOST, LOCK and its question's OK (the message
                                          // box's first button at 190, 365), READY, START.
                                          "--click-at", "480,185@20", "--click-at", "480,385@40",
                                          "--click-at", "250,380@60", "--click-can-ready", "490,340@20",
                                          "--click-can-start", "540,445@10"};
    host_args.insert(host_args.end(), paced.begin(), paced.end());
    host_args.insert(host_args.end(), {"--frames-ingame", frames, "--frames", lobby_bound(frames)});
    host_args.insert(host_args.end(), host_extra.begin(), host_extra.end());
    ThreeGames out;
    Outcome outcomes[3];
    struct Joiner {
        std::vector<std::thread> threads;
        ~Joiner() {
            for (std::thread& th : threads)
                if (th.joinable()) th.join();
        }
    } joiners;
    joiners.threads.emplace_back([&] { outcomes[0] = t.run(host_args, "-host"); });
    const std::string hosting = "kv3: network: hosting on port ";
    std::string port;
    kv3test::wait_until([&] {
        const std::string text = fs::exists(fs::path(host_dir) / "kv3.log") ? t.log(host_dir) : std::string();
        const std::size_t at = text.find(hosting);
        if (at == std::string::npos || text.find('\n', at) == std::string::npos) return false;
        std::size_t end = at + hosting.size();
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        port = text.substr(at + hosting.size(), end - at - hosting.size());
        return true;
    });
    EXPECT_FALSE(port.empty());
    const std::string names[2] = {"Jory", "Kell"};
    for (int i = 0; i < 2 && !port.empty(); ++i) {
        std::vector<std::string> args = {"--write-dir", (dir / names[i]).string(), install, "--join",
                                         "127.0.0.1:" + port, "--net-name", names[i],
                                         // JOIN, READY.
                                         "--click-at", "480,135@20", "--click-can-ready", "490,340@20",
                                         "--frames-ingame", join_frames, "--frames",
                                         lobby_bound(join_frames)};
        args.insert(args.end(), paced.begin(), paced.end());
        args.insert(args.end(), join_extra[static_cast<std::size_t>(i)].begin(),
                    join_extra[static_cast<std::size_t>(i)].end());
        joiners.threads.emplace_back([&, i, args] { outcomes[i + 1] = t.run(args, "-" + names[i]); });
    }
    for (std::thread& th : joiners.threads) th.join();
    const std::string dirs[3] = {host_dir, (dir / names[0]).string(), (dir / names[1]).string()};
    for (int i = 0; i < 3; ++i) {
        out.logs[i] = fs::exists(fs::path(dirs[i]) / "kv3.log") ? t.log(dirs[i]) : std::string();
        out.codes[i] = outcomes[i].code;
    }
    return out;
}

// The slots the start logged, the same on all three; the lobby before it and
// the mission's load after it; no player left before `until` (the end of
// what the run looks at).
void expect_same_start(const ThreeGames& g, const std::string& until) {
    EXPECT_TRUE(has_line(g.logs[0], "kv3: network: 3 players in")) << g.logs[0];
    EXPECT_TRUE(has_line(g.logs[0], "kv3: multiplayer: hosting the session the program started"))
        << g.logs[0];
    EXPECT_TRUE(has_line(g.logs[0], "kv3: multiplayer: locked with 3 players")) << g.logs[0];
    std::string slots;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string& text = g.logs[i];
        if (i > 0) {
            EXPECT_TRUE(has_line(text, "kv3: multiplayer: joined the session the program started")) << text;
        }
        // The first entry's scores list: the one row of an empty roster (text 701).
        const std::size_t lobby = text.find("\nkv3: lobby entered 1, scores: Scores\n");
        const std::string starts = "\nkv3: multiplayer: the game starts, slots ";
        const std::size_t start = text.find(starts);
        const std::size_t load = text.find("\nkv3: state Load State");
        ASSERT_NE(lobby, std::string::npos) << text;
        ASSERT_NE(start, std::string::npos) << text;
        EXPECT_LT(lobby, start);
        EXPECT_LT(start, load) << text;
        const std::size_t end = text.find(until, start);
        ASSERT_NE(end, std::string::npos) << until << "\n" << text;
        // A player's leaving, not the HUD's "One minute left".
        const std::size_t left = text.find(") left\n");
        EXPECT_TRUE(left == std::string::npos || left > end) << text;
        // The host's slots in all three, in the host's order.
        const std::string line =
            text.substr(start + starts.size(), text.find('\n', start + 1) - start - starts.size());
        if (i == 0) {
            slots = line;
            EXPECT_TRUE(slots == "1:Hosta 2:Jory 3:Kell" || slots == "1:Hosta 2:Kell 3:Jory") << slots;
            continue;
        }
        EXPECT_EQ(line, slots) << text;
    }
}

// The first line of the soak's HUD box that holds `words`, from `from` on
// (npos: none).
std::size_t box_line_with(const std::string& text, const std::string& words, std::size_t from = 0) {
    const std::string box = "\nkv3: soak menus box: ";
    for (std::size_t at = text.find(box, from); at != std::string::npos; at = text.find(box, at + 1)) {
        const std::size_t end = text.find('\n', at + 1);
        if (text.substr(at, end - at).find(words) != std::string::npos) return at;
    }
    return std::string::npos;
}

// A game's log and exit code at the kill limit's end: the HUD box says the
// limit is reached, then Multi-Exit, then the main menu, and the game ends with 0.
void expect_the_kill_limits_end(const std::string& text, int code) {
    const std::size_t limit = box_line_with(text, "The kill limit is reached");
    ASSERT_NE(limit, std::string::npos) << text;
    const std::size_t exit = text.find("\nkv3: state Multi-Exit State");
    EXPECT_LT(limit, exit) << text;
    EXPECT_NE(text.find("\nkv3: state Main State", exit == std::string::npos ? 0 : exit), std::string::npos)
        << text;
    EXPECT_TRUE(closed_with(text, 0)) << text;
    EXPECT_EQ(code, 0) << text;
}

// Pixels of the message panel's words in a mission's screenshot: its strip
// at the foot of the screen's middle, where the panel's backdrop darkens
// whatever lies behind it and only its lines are this bright a green.
std::size_t message_panel_words(const kv3test::Picture& shot) {
    const kv3test::Picture panel = kv3test::crop(shot, {160, 425, 320, 55});
    std::size_t words = 0;
    for (std::int32_t y = 0; y < panel.height; ++y)
        for (std::int32_t x = 0; x < panel.width; ++x) {
            const kv3test::Rgb c = panel.at(x, y);
            if (c.g > 115 && c.g > c.r + 40 && c.g > c.b + 40) ++words;
        }
    return words;
}

// Into the mission together and out of it at the host's time limit: each
// game launches its own mech at its spawn and makes the two others', the
// limit's end shows "Time is up" (text 2474) on every HUD and fades every
// game into the Multi-Exit state, which unloads the mission and gives the
// main menu; all end with 0.
TEST_F(Kv3Run, ThreeGamesMeetInTheLobbyByClicksAndStartTogether) {
    KV3_NEED_DISPLAY();
    // The synthetic game: its menu dialog has the multiplayer screens' sections.
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    const ThreeGames g =
        play_three_games(doors(kSessionEnv), dir.path(), install, "700", "560",
                         {"--net-seconds", "5", "--net-soak"}, {{{"--net-soak"}, {"--net-soak"}}});
    expect_same_start(g, "\nkv3: state Multi-Exit State");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string& text = g.logs[i];
        const std::size_t time_up = box_line_with(text, "Time is up");
        ASSERT_NE(time_up, std::string::npos) << text;
        EXPECT_LT(time_up, text.find("\nkv3: state Multi-Exit State")) << text;
        const std::size_t placed = text.find("\nkv3: network: local mech published as player ");
        ASSERT_NE(placed, std::string::npos) << text;
        EXPECT_NE(text.find(", placed at its spawn\n", placed), std::string::npos) << text;
        // The first state goes out from the spawn, not from the mission's start place before it.
        const std::size_t first_state = text.find("\nkv3: network: the local mech's first state sent\n");
        ASSERT_NE(first_state, std::string::npos) << text;
        EXPECT_LT(placed, first_state) << text;
        std::size_t made = 0;
        for (std::size_t at = text.find("'s mech made (chassis "); at != std::string::npos;
             at = text.find("'s mech made (chassis ", at + 1))
            ++made;
        EXPECT_EQ(made, 2U) << text;
        const std::size_t exit = text.find("\nkv3: state Multi-Exit State");
        const std::size_t unloaded = text.find("\nkv3: load: Done:Unloading db", placed);
        const std::size_t main_menu =
            text.find("\nkv3: state Main State", exit == std::string::npos ? 0 : exit);
        EXPECT_LT(placed, exit);
        EXPECT_LT(unloaded, main_menu) << text;
        EXPECT_NE(main_menu, std::string::npos) << text;
        EXPECT_TRUE(closed_with(text, 0)) << text;
        EXPECT_EQ(g.codes[i], 0) << text;
    }
}

// The kill runs, on the host's side of the drift between the three games'
// frames: the host keeps near the nearest mech. Without `shots` the host
// sets the lobby's kill limit to one kill and its own mech is killed 6 s
// into the game (the staged kill, credited to the mech nearest it), and the
// games run on to their end; with them every game's mech is killed 6 s into
// its own game and each ends with a screenshot at its mission's frame 270,
// 3 s after its own kill, while its words show.
ThreeGames play_to_one_kill(const ProgramDoors& t, const fs::path& dir, const std::string& install,
                            const std::string (*shots)[3]) {
    const std::vector<std::string> kill = {"--net-kill-at", "6"};
    std::vector<std::string> extra[3] = {{"--net-soak", "--net-ahead", "40"}, {"--net-soak"}, {"--net-soak"}};
    // The kill limit's back arrow: from 5 kills to 1.
    if (shots == nullptr) extra[0].insert(extra[0].end(), {"--click-at", "412,95@36"});
    for (int i = 0; i < 3; ++i) {
        if (shots == nullptr && i > 0) continue;
        extra[i].insert(extra[i].end(), kill.begin(), kill.end());
        if (shots != nullptr)
            extra[i].insert(extra[i].end(),
                            {"--shot", (*shots)[i], "--shot-any", "--shot-frame-ingame", "270"});
    }
    return play_three_games(t, dir, install, "560", "460", extra[0], {{extra[1], extra[2]}});
}

// A game's network id: the number its mech was published with ("" when none).
std::string published_id(const std::string& text) {
    const std::string published = "\nkv3: network: local mech published as player ";
    const std::size_t at = text.find(published);
    return at != std::string::npos ? text.substr(at + published.size(), 1) : std::string();
}

// At the lobby's kill limit of one kill: the host's mech is killed, and the
// kill shows on every machine's HUD with the two names (text 3849) and is
// not a self-kill, the host's health is gone, the host sends its score table
// and the others take it, the limit's end (text 2475) follows, and every
// game fades into the Multi-Exit state and the main menu and ends with 0.
TEST_F(Kv3Run, ThreeGamesPlayToTheKillLimitAndEndTogether) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    const ThreeGames g = play_to_one_kill(doors(kSessionEnv), dir.path(), install, nullptr);
    expect_same_start(g, "\nkv3: state Multi-Exit State");
    // The victim's own health after the kill.
    const std::string& host = g.logs[0];
    const std::size_t killed = host.find("\nkv3: soak menus staged kill\n");
    ASSERT_NE(killed, std::string::npos) << host;
    const std::size_t after = host.find("me 1 ", killed);
    ASSERT_NE(after, std::string::npos) << host;
    const std::size_t health = host.find(" health ", after);
    ASSERT_NE(health, std::string::npos);
    EXPECT_LT(std::stof(host.substr(health + 8, 5)), 1.0F) << host.substr(after, 200);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string& text = g.logs[i];
        const std::string kill = "\nkv3: network: player 1 killed by player ";
        ASSERT_NE(text.find(kill), std::string::npos) << text;
        EXPECT_EQ(text.find(kill + "1\n"), std::string::npos) << text;
        EXPECT_NE(text.find(i == 0 ? "\nkv3: network: scores sent: " : "\nkv3: network: scores received: "),
                  std::string::npos)
            << text;
        const std::size_t words = box_line_with(text, "Hosta was destroyed by ");
        ASSERT_NE(words, std::string::npos) << text;
        expect_the_kill_limits_end(text, g.codes[i]);
        // Back in the lobby, its scores list holds the game's score board,
        // best first: the killer's line with its score and kill, columns of
        // 21 and 7 characters, then the two others at nothing.
        const std::string by = "was destroyed by ";
        const std::size_t name_at = text.find(by, words) + by.size();
        const std::string killer = text.substr(name_at, text.find_first_of(" |\n", name_at) - name_at);
        ASSERT_TRUE(killer == "Jory" || killer == "Kell") << killer;
        const std::string line = killer + std::string(21 - killer.size(), ' ') + " 1      1      0 | ";
        const std::size_t back =
            text.find("\nkv3: lobby entered 2, scores: ", text.find("\nkv3: state Multi-Exit State"));
        ASSERT_NE(back, std::string::npos) << text;
        const std::string scores = text.substr(back + 31, text.find('\n', back + 1) - back - 31);
        EXPECT_EQ(scores.rfind(line, 0), 0U) << scores;
        EXPECT_NE(scores.find("Hosta                 0      0      0"), std::string::npos) << scores;
    }
}

// Kills in pictures: every machine's HUD message panel shows the words of
// its own mech's kill in a screenshot after it.
TEST_F(Kv3Run, ThreeGamesShowTheKillInEveryHudMessagePanel) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    const std::string shots[3] = {(dir / "host.bmp").string(), (dir / "jory.bmp").string(),
                                  (dir / "kell.bmp").string()};
    const ThreeGames g = play_to_one_kill(doors(kSessionEnv), dir.path(), install, &shots);
    const char* names[3] = {"Hosta", "Jory", "Kell"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string& text = g.logs[i];
        const std::string name = names[i];
        EXPECT_TRUE(box_line_with(text, name + " was destroyed by ") != std::string::npos ||
                    box_line_with(text, name + " destroyed itself") != std::string::npos)
            << text;
        kv3test::Picture picture;
        ASSERT_EQ(kv3test::read_bmp_file(shots[i], picture), "") << text;
        EXPECT_GT(message_panel_words(picture), 40U) << shots[i];
    }
}

// Pixels in the colours of the brul's textures (its tan hull, its yellow
// and dark trim, lit or shaded) in `area` of a mission's screenshot: red
// above green above blue, which the ground's green, the sky's blue, the grey
// tower and the pad's red are not, nor the HUD's speed bar (yellow with no
// blue at all).
std::vector<bool> brul_pixels(const kv3test::Picture& shot, const kv3test::Area& area) {
    const kv3test::Picture part = kv3test::crop(shot, area);
    std::vector<bool> mech(part.pixels());
    for (std::int32_t y = 0; y < part.height; ++y)
        for (std::int32_t x = 0; x < part.width; ++x) {
            const kv3test::Rgb c = part.at(x, y);
            mech[static_cast<std::size_t>(y * part.width + x)] =
                c.r > c.g + 8 && c.g > c.b + 20 && c.r < c.g + 100 && c.b > 12;
        }
    return mech;
}

// The pixels of a hostile blip's red in `area` of a mission's screenshot.
std::size_t hostile_blip_pixels(const kv3test::Picture& shot, const kv3test::Area& area) {
    const kv3test::Picture part = kv3test::crop(shot, area);
    std::size_t red = 0;
    for (std::int32_t y = 0; y < part.height; ++y)
        for (std::int32_t x = 0; x < part.width; ++x) {
            const kv3test::Rgb c = part.at(x, y);
            red += c.r > 195 && c.g < 60 && c.b < 60 ? 1U : 0U;
        }
    return red;
}

// Three games on loopback start the synthetic network mission (no lobby) and
// one of them, Kell's, ends early: the two that stay see the player leave
// and drop its mech, and from then on nothing of theirs asks about the mech's
// handle. The verbose summary of old routines reached lists none of the
// sensors' or the entity update's questions about a vehicle (they stayed on
// the handle of the mech that went, every frame), nor the report that stood
// in for the game session's after_player_left.
TEST_F(Kv3Run, ThreeGamesOnTheNetworkMissionForgetAPlayerWhoLeaves) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    const std::vector<std::string> paced = {"--mission",  "c1mp1", "--hidden",   "--nosound", "--fixed-clock",
                                            "--frame-ms", "20",    "--net-bind", "127.0.0.1", "--verbose"};
    const std::string host_dir = (dir / "host").string();
    std::vector<std::string> host_args = {"--write-dir", host_dir,   "--install",  install, "--host",
                                          "--net-port",  "0",        "--net-wait", "3",     "--net-name",
                                          "Hosta",       "--frames", "1400"};
    host_args.insert(host_args.end(), paced.begin(), paced.end());
    Outcome outcomes[3];
    struct Joiner {
        std::vector<std::thread> threads;
        ~Joiner() {
            for (std::thread& th : threads)
                if (th.joinable()) th.join();
        }
    } joiners;
    joiners.threads.emplace_back([&] { outcomes[0] = run(host_args, kSessionEnv, "-host"); });
    const std::string hosting = "kv3: network: hosting on port ";
    std::string port;
    kv3test::wait_until([&] {
        const std::string text = fs::exists(fs::path(host_dir) / "kv3.log") ? log(host_dir) : std::string();
        const std::size_t at = text.find(hosting);
        if (at == std::string::npos || text.find('\n', at) == std::string::npos) return false;
        std::size_t end = at + hosting.size();
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        port = text.substr(at + hosting.size(), end - at - hosting.size());
        return true;
    });
    ASSERT_FALSE(port.empty());
    // Kell plays a third as long as the others.
    const std::string names[2] = {"Jory", "Kell"};
    const std::string frames[2] = {"1400", "500"};
    for (int i = 0; i < 2; ++i) {
        std::vector<std::string> args = {"--write-dir", (dir / names[i]).string(),
                                         "--install",   install,
                                         "--join",      "127.0.0.1:" + port,
                                         "--net-name",  names[i],
                                         "--frames",    frames[i]};
        args.insert(args.end(), paced.begin(), paced.end());
        joiners.threads.emplace_back(
            [&, i, args] { outcomes[i + 1] = run(args, kSessionEnv, "-" + names[i]); });
    }
    for (std::thread& th : joiners.threads) th.join();
    const std::string logs[2] = {log(host_dir), log((dir / "Jory").string())};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::string& text = logs[i];
        // Kell is the first to leave, and its mech was made here before.
        const std::size_t first_left = text.find(") left\n");
        const std::size_t left = text.find(" (Kell) left\n");
        ASSERT_NE(left, std::string::npos) << text;
        const std::size_t kell = text.rfind("\nkv3: network: player ", left);
        ASSERT_NE(kell, std::string::npos) << text;
        const std::string id = text.substr(kell + 22, left - kell - 22);
        const std::size_t kells_mech =
            text.find("\nkv3: network: player " + id + "'s mech made (chassis 3)\n");
        ASSERT_NE(kells_mech, std::string::npos) << text;
        EXPECT_LT(kells_mech, left) << text;
        EXPECT_EQ(first_left, left + std::string(" (Kell").size()) << text;
        const std::size_t summary = text.find(" original functions reached that are not ported:\n");
        ASSERT_NE(summary, std::string::npos) << text;
        for (const char* label : {"veh.vt+0x2c", "entity vt+0x34", "0x004237c0", "0x00495b10"})
            EXPECT_EQ(text.find(label), std::string::npos) << label << "\n" << text;
        EXPECT_TRUE(closed_with(text, 0)) << text;
        EXPECT_EQ(outcomes[i].code, 0) << text;
    }
    EXPECT_EQ(outcomes[2].code, 0);
}

// Two games started by the program (--host, --join) into the network
// mission: the host is player 1 and the joiner player 2, each placed at its
// own spawn, and from there each cockpit shows the other's brul straight
// away, some 10 degrees aside (before, every player of such a game was
// number 0 and stood on the first spawn, inside the other's mech).
TEST_F(Kv3Run, TwoGamesSeeEachOthersMechFromTheirSpawns) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    const std::vector<std::string> paced = {"--mission",  "c1mp1", "--windowed", "--nosound", "--fixed-clock",
                                            "--frame-ms", "33",    "--net-bind", "127.0.0.1", "--shot-any"};
    // A shot ends its game, and a player who leaves takes its mech out of the
    // other's world: each round one side takes the picture while the other
    // plays on past it.
    for (int shooter = 0; shooter < 2; ++shooter) {
        SCOPED_TRACE(shooter);
        const std::string round = std::to_string(shooter);
        const std::string host_dir = (dir / ("host" + round)).string();
        const std::string join_dir = (dir / ("join" + round)).string();
        const std::string shot = (dir / ((shooter == 0 ? "host" : "join") + round + ".bmp")).string();
        const std::vector<std::string> shooting = {"--shot", shot, "--shot-frame",
                                                   shooter == 0 ? "300" : "450"};
        const std::vector<std::string> playing_on = {"--frames", "700"};
        std::vector<std::string> host_args = {"--write-dir", host_dir,     "--install", install,
                                              "--host",      "--net-port", "0",         "--net-wait",
                                              "2",           "--net-name", "Hosta"};
        host_args.insert(host_args.end(), paced.begin(), paced.end());
        const auto& host_end = shooter == 0 ? shooting : playing_on;
        host_args.insert(host_args.end(), host_end.begin(), host_end.end());
        Outcome host_outcome;
        std::thread host([&] { host_outcome = run(host_args, kSessionEnv, "-host"); });
        struct Joiner {
            std::thread& t;
            ~Joiner() {
                if (t.joinable()) t.join();
            }
        } joiner{host};
        const std::string hosting = "kv3: network: hosting on port ";
        std::string port;
        kv3test::wait_until([&] {
            const std::string text =
                fs::exists(fs::path(host_dir) / "kv3.log") ? log(host_dir) : std::string();
            const std::size_t at = text.find(hosting);
            if (at == std::string::npos || text.find('\n', at) == std::string::npos) return false;
            std::size_t end = at + hosting.size();
            while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
            port = text.substr(at + hosting.size(), end - at - hosting.size());
            return true;
        });
        ASSERT_FALSE(port.empty());
        std::vector<std::string> join_args = {"--write-dir", join_dir, "--install",
                                              install,       "--join", "127.0.0.1:" + port,
                                              "--net-name",  "Joiner"};
        join_args.insert(join_args.end(), paced.begin(), paced.end());
        const auto& join_end = shooter == 1 ? shooting : playing_on;
        join_args.insert(join_args.end(), join_end.begin(), join_end.end());
        const Outcome joined = run(join_args, kSessionEnv, "-join");
        host.join();
        const std::string logs[2] = {log(host_dir), log(join_dir)};
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(has_line(logs[i], "kv3: network: local mech published as player " +
                                              std::to_string(i + 1) + ", placed at its spawn"))
                << logs[i];
        }
        const std::string& text = logs[shooter];
        const std::size_t made =
            text.find("kv3: network: player " + std::to_string(2 - shooter) + "'s mech made");
        const std::size_t wrote = text.find("kv3: wrote " + shot);
        ASSERT_NE(made, std::string::npos) << text;
        ASSERT_NE(wrote, std::string::npos) << text;
        EXPECT_LT(made, wrote) << text;
        // The other played on past the shot: it had not left when it was taken.
        EXPECT_EQ(text.find(") left\n"), std::string::npos) << text;
        kv3test::Picture picture;
        ASSERT_EQ(kv3test::read_bmp_file(shot, picture), "") << text;
        // The view left of the HUD's right-hand gauges and above the MFD,
        // whose picture of the player's own brul is in the same colours (in
        // the 640 x 480 units of the areas).
        const std::vector<bool> mech = brul_pixels(picture, {0, 50, 520, 310});
        // A brul 60 m off is some 10000 pixels of 1280 x 960.
        EXPECT_GE(std::count(mech.begin(), mech.end(), true), 4000) << "no mech in view in " << shot;
        EXPECT_EQ(host_outcome.code, 0);
        EXPECT_EQ(joined.code, 0);
    }
}

// Each side sees the mechs its spawn faces, moving: in the cockpit, player 1
// (the host) has players 2 and 3 some 10 degrees either side of straight
// ahead, player 3 has 1 and 2 so, and player 2 has player 1 some 10 degrees
// aside (its back is to player 3: no three places give each of three players
// both others in a view under 60 degrees). A second of throttle, four seconds
// in, sets all three walking toward each other for some five seconds,
// slowing down, and each game's screenshots fall in that walk, late enough
// that the games' drift in time has brought every other mech's state in
// (until then a copy stands where it was made). Each game's first and last
// shot, four frames apart, show the brul's colours where it faces a mech, and
// they change from one to the other. Each player also turns the radar to its
// large size (R) and its short range (Alt+R): 0.5 km over its 180 pixels,
// where the mechs it faces, 60 to 120 m off, are blips in the foes' red just
// ahead of the centre (a radar on the 50 km a network game's player senses
// at drew every mech on its centre).
TEST_F(Kv3Run, ThreeGamesEachSeeTheMechsTheirSpawnsFaceMoving) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    const std::string names[3] = {"host", "jory", "kell"};
    std::vector<std::string> extra[3];
    for (int i = 0; i < 3; ++i) {
        extra[i] = {
            "--net-soak", "--net-walk",          "4,5", "--shot",        (dir / (names[i] + ".bmp")).string(),
            "--shot-any", "--shot-frame-ingame", "240", "--shot-series", "5"};
        // The radar's large size (R) at its short range (Alt+R).
        extra[i].insert(extra[i].end(),
                        {"--tap-ingame", "19@100", "--tap-ingame", "56@104:110", "--tap-ingame", "19@106"});
    }
    // Each game ends at its last shot, and the others' mechs (and their
    // blips) go from its world when their games end: the three start their
    // missions apart, so only a game whose shots all came while both others
    // still played is held to seeing them.
    const ThreeGames g = play_three_games(doors(kSessionEnv), dir.path(), install, "320", "320", extra[0],
                                          {{extra[1], extra[2]}});
    expect_same_start(g, "\nkv3: soak menus game in");
    // The view either side of straight ahead, above the MFD (whose picture
    // of the player's own brul is in the same colours) and left of the
    // gauges on the right.
    const kv3test::Area sides[2] = {{0, 50, 320, 260}, {320, 50, 200, 260}};
    // The host's slots give each game's player number.
    const std::size_t slots_at = g.logs[0].find("kv3: multiplayer: the game starts, slots ");
    ASSERT_NE(slots_at, std::string::npos) << g.logs[0];
    const std::string slots = g.logs[0].substr(slots_at, g.logs[0].find('\n', slots_at) - slots_at);
    const std::string shown_names[3] = {"Hosta", "Jory", "Kell"};
    int seeing_games = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        const std::string& text = g.logs[i];
        EXPECT_EQ(g.codes[i], 0) << text;
        const std::size_t slot = slots.find(":" + shown_names[i]);
        ASSERT_NE(slot, std::string::npos) << slots;
        const int number = slots[slot - 1] - '0';
        SCOPED_TRACE("player " + std::to_string(number));
        std::size_t made = 0;
        for (std::size_t at = text.find("'s mech made (chassis 3)"); at != std::string::npos;
             at = text.find("'s mech made (chassis 3)", at + 1))
            ++made;
        EXPECT_EQ(made, 2U) << text;
        // The lobby's rows and the HUD's MFD caption ask for no text the message library lacks.
        EXPECT_EQ(text.find("texts asked for that the message library lacks"), std::string::npos) << text;
        kv3test::Picture first_shot, last_shot;
        const std::string first_file = names[i] + "_236.bmp", last_file = names[i] + ".bmp";
        ASSERT_EQ(kv3test::read_bmp_file(dir / first_file, first_shot), "") << text;
        ASSERT_EQ(kv3test::read_bmp_file(dir / last_file, last_shot), "") << text;
        // Where the game had the mechs by its last state line: a failure says it.
        const std::size_t state = text.rfind("\nkv3: soak menus clock ");
        SCOPED_TRACE(state != std::string::npos
                         ? text.substr(state + 1, text.find('\n', state + 1) - state - 1)
                         : std::string("no state line"));
        // (The series logs its last shot.)
        const std::size_t wrote = text.find("kv3: wrote " + (dir / last_file).string());
        ASSERT_NE(wrote, std::string::npos) << text;
        if (text.find(") left\n") < wrote) continue;
        ++seeing_games;
        const auto count = [](const std::vector<bool>& m) { return std::count(m.begin(), m.end(), true); };
        std::size_t sides_seen = 0;
        std::ptrdiff_t all = 0;
        std::size_t moved = 0;
        for (const kv3test::Area& side : sides) {
            const std::vector<bool> first = brul_pixels(first_shot, side);
            const std::vector<bool> last = brul_pixels(last_shot, side);
            // A brul some 60 m off is some 10000 pixels of 1280 x 960, 120 m off a quarter of that.
            sides_seen += count(first) >= 1500 && count(last) >= 1500 ? 1 : 0;
            all += count(last);
            for (std::size_t at = 0; at < first.size(); ++at) moved += first[at] != last[at] ? 1 : 0;
        }
        // Players 1 and 3 face two mechs, one either side; player 2 one.
        if (number == 2) {
            EXPECT_GE(all, 1500) << "no mech in view in " << last_file;
        } else {
            EXPECT_EQ(sides_seen, 2U) << "a mech missing on a side of " << first_file << " or " << last_file;
        }
        EXPECT_GE(moved, 100U) << "the mechs in view stand still from " << first_file << " to " << last_file;
        // Ahead of the large radar's centre (320, 240): the blips of the foes
        // the player faces.
        const kv3test::Area ahead[2] = {{280, 180, 40, 58}, {320, 180, 40, 58}};
        std::size_t blips_first = 0, blips_last = 0;
        for (const kv3test::Area& blip : ahead) {
            blips_first += hostile_blip_pixels(first_shot, blip) >= 16U ? 1 : 0;
            blips_last += hostile_blip_pixels(last_shot, blip) >= 16U ? 1 : 0;
        }
        const std::size_t faced = number == 2 ? 1U : 2U;
        EXPECT_GE(blips_first, faced) << "a foe's blip missing ahead in " << first_file;
        EXPECT_GE(blips_last, faced) << "a foe's blip missing ahead in " << last_file;
    }
    EXPECT_GE(seeing_games, 1) << "every game's shots came after a player had left";
}

// The health a game's last soak line gives its own mech (-1 without one).
float own_health(const std::string& text) {
    const std::size_t line = text.rfind("\nkv3: soak menus clock ");
    if (line == std::string::npos) return -1.0F;
    const std::size_t at = text.find(" health ", line);
    return at != std::string::npos && at < text.find('\n', line + 1) ? std::stof(text.substr(at + 8, 5))
                                                                     : -1.0F;
}

// The host's own fire, not a staged kill: it keeps 40 m from the nearest
// mech, facing it, and holds its fire from the start, while both joiners
// turn their MFD to the damage view (D), whose eight parts show the full
// health's blue until hit. The victim's machine replays the host's shots,
// which hit its own mech there: its damage view shows the hit parts in their
// other health colours. (The host keeps by whichever mech is nearest as the
// copies come in, so either joiner, or both, may be hit; a joiner whose own
// health fell shows it.)
TEST_F(Kv3Run, ThreeGamesShowTheHostsHitsInTheVictimsDamageView) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    const std::string shots[2] = {(dir / "jory.bmp").string(), (dir / "kell.bmp").string()};
    std::vector<std::string> joiners[2];
    for (int i = 0; i < 2; ++i)
        joiners[i] = {"--net-soak", "--tap-ingame",        "32@100", "--shot", shots[i],
                      "--shot-any", "--shot-frame-ingame", "690"};
    // The shots some 20 s into the game: on a loaded machine the games'
    // frames drift apart, and a joiner whose game starts late is seen (and
    // so kept by and fired at) only once its first state comes. The host
    // fires for 9 s, which leaves most victims hurt: held beams at 40 m
    // destroy a standing mech in 5 to 11 s.
    const ThreeGames g = play_three_games(doors(kSessionEnv), dir.path(), install, "800", "700",
                                          {"--net-soak", "--net-ahead", "40", "--hold-ingame", "30:300"},
                                          {{joiners[0], joiners[1]}});
    expect_same_start(g, "\nkv3: soak menus game in");
    EXPECT_EQ(g.logs[0].find("staged kill"), std::string::npos) << g.logs[0];
    const auto blue = [](const kv3test::Rgb& p) { return p.b > 200 && p.r < 60 && p.g < 60; };
    const auto hit = [](const kv3test::Rgb& p) {
        return !(p.b > 200 && p.r < 60 && p.g < 60) && std::max({p.r, p.g, p.b}) > 150;
    };
    const auto count_in = [](const kv3test::Picture& p, const auto& pred) {
        std::size_t n = 0;
        for (std::int32_t y = 0; y < p.height; ++y)
            for (std::int32_t x = 0; x < p.width; ++x) n += pred(p.at(x, y)) ? 1U : 0U;
        return n;
    };
    int hit_joiners = 0;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::string& text = g.logs[i + 1];
        EXPECT_EQ(g.codes[i + 1], 0) << text;
        // The health the joiner had a second or more before its picture was taken:
        // on a loaded machine the host's fire may reach a joiner only after
        // its shot, and a hit just before it may not be drawn yet. (Soak
        // lines come every 15 frames.)
        const std::size_t wrote = text.find("kv3: wrote " + shots[i]);
        ASSERT_NE(wrote, std::string::npos) << text;
        std::size_t before = wrote;
        for (int back = 0; back < 3 && before != std::string::npos && before > 0; ++back)
            before = text.rfind("\nkv3: soak menus clock ", before - 1);
        const float health =
            before != std::string::npos ? own_health(text.substr(0, text.find('\n', before + 1))) : 1.0F;
        ASSERT_GE(own_health(text.substr(0, wrote)), 0.0F) << text;
        // A joiner the host destroyed before its shot was hit; its picture
        // is of the mech it came back in, which the host may not have hit.
        unsigned me = 0;
        const std::size_t soak = text.find(" me ", text.find("\nkv3: soak menus clock "));
        ASSERT_NE(soak, std::string::npos) << text;
        ASSERT_EQ(std::sscanf(text.c_str() + soak, " me %u", &me), 1) << text;
        if (text.find("kv3: network: player " + std::to_string(me) + " killed by ") < wrote) {
            ++hit_joiners;
            continue;
        }
        if (own_health(text) < 1.0F) ++hit_joiners;
        kv3test::Picture shot;
        ASSERT_EQ(kv3test::read_bmp_file(shots[i], shot), "") << text;
        const kv3test::Picture mfd = kv3test::crop(shot, {530, 370, 75, 100});
        const std::size_t hits = count_in(mfd, hit);
        // The damage view is up: its parts, blue or hit, fill much of the box.
        EXPECT_GE(count_in(mfd, blue) + hits, 1500U) << "no damage view in " << shots[i];
        if (health < 1.0F) {
            EXPECT_GE(hits, 200U) << "the damage view shows no hit in " << shots[i] << " (health " << health
                                  << ")";
        }
    }
    EXPECT_GE(hit_joiners, 1) << "the host's fire hit no joiner\n" << g.logs[1] << g.logs[2];
}

// A respawn shows the new mech whole: the host fires on the nearest mech for
// the game's first 10 s while both joiners turn their MFD to the damage view
// (D); each joiner's own mech is destroyed 12 s in (the staged kill, its
// parts as the host's hits left them), comes back some 7 s later, and is
// photographed 25 s in, when nothing has hit it since. Its damage view shows
// the full health's blue on all eight parts, none of the hit parts' colours
// it had before its death. Under the sanitizers this is the case in which
// the HUD's weapon panel read the groups the respawn's rebuild had freed.
TEST_F(Kv3Run, ThreeGamesShowARespawnedMechWholeInItsDamageView) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    const std::string shots[2] = {(dir / "jory.bmp").string(), (dir / "kell.bmp").string()};
    std::vector<std::string> joiners[2];
    for (int i = 0; i < 2; ++i)
        joiners[i] = {"--net-soak", "--net-kill-at", "12",         "--tap-ingame",        "32@100",
                      "--shot",     shots[i],        "--shot-any", "--shot-frame-ingame", "750"};
    const ThreeGames g = play_three_games(doors(kSessionEnv), dir.path(), install, "800", "800",
                                          {"--net-soak", "--net-ahead", "40", "--hold-ingame", "30:300"},
                                          {{joiners[0], joiners[1]}});
    expect_same_start(g, "\nkv3: soak menus game in");
    const auto blue = [](const kv3test::Rgb& p) { return p.b > 200 && p.r < 60 && p.g < 60; };
    // A hit part's green, yellow or red: a bright, strong colour other than
    // the blue (the scene's tan mechs and grey sky around the view are neither).
    const auto hit = [](const kv3test::Rgb& p) {
        const int most = std::max({p.r, p.g, p.b});
        const int least = std::min({p.r, p.g, p.b});
        return !(p.b > 200 && p.r < 60 && p.g < 60) && most > 150 && most - least > 100;
    };
    const auto count_in = [](const kv3test::Picture& p, const auto& pred) {
        std::size_t n = 0;
        for (std::int32_t y = 0; y < p.height; ++y)
            for (std::int32_t x = 0; x < p.width; ++x) n += pred(p.at(x, y)) ? 1U : 0U;
        return n;
    };
    int whole = 0;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::string& text = g.logs[i + 1];
        EXPECT_EQ(g.codes[i + 1], 0) << text;
        const std::string me = published_id(text);
        ASSERT_FALSE(me.empty()) << text;
        const std::size_t wrote = text.find("kv3: wrote " + shots[i]);
        ASSERT_NE(wrote, std::string::npos) << text;
        const std::size_t staged = text.find("\nkv3: soak menus staged kill\n");
        ASSERT_NE(staged, std::string::npos) << text;
        ASSERT_LT(staged, wrote) << text;
        // Back and whole a second before its picture and at it (a hit from
        // the other joiner's copy would be this mech's own damage).
        std::size_t before = wrote;
        for (int back = 0; back < 3 && before != std::string::npos && before > 0; ++back)
            before = text.rfind("\nkv3: soak menus clock ", before - 1);
        ASSERT_NE(before, std::string::npos) << text;
        const float health_before = own_health(text.substr(0, text.find('\n', before + 1)));
        const float health = own_health(text.substr(0, wrote));
        if (health_before < 1.0F || health < 1.0F) continue;
        ++whole;
        kv3test::Picture shot;
        ASSERT_EQ(kv3test::read_bmp_file(shots[i], shot), "") << text;
        const kv3test::Picture mfd = kv3test::crop(shot, {530, 370, 75, 100});
        EXPECT_GE(count_in(mfd, blue), 1500U) << "no whole damage view in " << shots[i];
        EXPECT_LT(count_in(mfd, hit), 30U)
            << "the damage view of the respawned mech shows hit parts in " << shots[i];
    }
    EXPECT_GE(whole, 1) << "no joiner stood whole at its picture\n" << g.logs[1] << g.logs[2];
}

// A kill by the host's own fire, with no staged kill: the host sets the
// lobby's kill limit to one kill, keeps 40 m from the nearest mech with its
// weapons on that mech's torso and holds its fire from the start. The
// victim's machine replays the host's shots at its own mech, whose health
// falls until it dies there; its kill notice goes to all, every HUD message
// panel shows it with the two names (text 3849), the host sends the scores,
// and the limit ends every game (text 2475, the fade to the Multi-Exit
// state, the main menu, exit 0). The mission's 60 s leave room for the kill,
// which comes some 40 s in; the limit's end comes well before them.
TEST_F(Kv3Run, ThreeGamesEndAtTheKillLimitByTheHostsOwnFire) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    // 70 s of mission: the kill comes 30 to 40 s in, under load once 56 s in,
    // and the limit's notice, fade and Multi-Exit take some 3 s more.
    const ThreeGames g = play_three_games(
        doors(kSessionEnv), dir.path(), install, "2100", "2100",
        {"--net-soak", "--net-ahead", "40", "--hold-ingame", "30:3000", "--click-at", "412,95@36"},
        {{{"--net-soak"}, {"--net-soak"}}});
    expect_same_start(g, "\nkv3: state Multi-Exit State");
    // The victim: the joiner whose machine sent the kill notice, killed by the host.
    const std::string kill = " killed by player ";
    const std::size_t by = g.logs[0].find(kill);
    ASSERT_NE(by, std::string::npos) << "no kill\n" << g.logs[0] << g.logs[1] << g.logs[2];
    const std::string victim = g.logs[0].substr(by - 1, 1);
    ASSERT_TRUE(victim == "2" || victim == "3") << g.logs[0].substr(by - 30, 80);
    const std::string killed = "\nkv3: network: player " + victim + kill + "1\n";
    const char* names[3] = {"Hosta", "Jory", "Kell"};
    std::string victim_name;
    for (int i = 1; i < 3; ++i)
        if (published_id(g.logs[i]) == victim) victim_name = names[i];
    ASSERT_FALSE(victim_name.empty());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string& text = g.logs[i];
        EXPECT_EQ(text.find("staged kill"), std::string::npos) << text;
        const std::size_t kill_at = text.find(killed);
        ASSERT_NE(kill_at, std::string::npos) << text;
        // One kill only: the limit of one ends the game.
        EXPECT_EQ(text.find(kill, kill_at + killed.size()), std::string::npos) << text;
        if (published_id(text) == victim) {
            // The victim's own health fell before it died.
            const float health = own_health(text.substr(0, kill_at));
            EXPECT_GE(health, 0.0F) << text;
            EXPECT_LT(health, 1.0F) << text;
        }
        EXPECT_NE(text.find(i == 0 ? "\nkv3: network: scores sent: 1 1/0 "
                                   : "\nkv3: network: scores received: 1 1/0 "),
                  std::string::npos)
            << text;
        const std::size_t words = box_line_with(text, victim_name + " was destroyed by Hosta");
        ASSERT_NE(words, std::string::npos) << text;
        EXPECT_LT(kill_at, words) << text;
        expect_the_kill_limits_end(text, g.codes[i]);
    }
}

// A joiner that quits in the middle of the mission: the two others show
// that it left (text 618 with its name) and lose its mech, and play on.
TEST_F(Kv3Run, AJoinerThatQuitsMidMissionLeavesTheOthersWithoutItsMech) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    // Kell's run ends some 4 s into the mission, the others' some 22 s in:
    // under load the three games' frames drift apart in time.
    const ThreeGames g =
        play_three_games(doors(kSessionEnv), dir.path(), install, "700", "660", {"--net-soak"},
                         {{{"--net-soak"}, {"--net-soak", "--frames-ingame", "130"}}});
    expect_same_start(g, "\nkv3: soak menus game in");
    EXPECT_EQ(box_line_with(g.logs[2], "left the game"), std::string::npos) << g.logs[2];
    const std::string kell_id = published_id(g.logs[2]);
    ASSERT_FALSE(kell_id.empty()) << g.logs[2];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::string& text = g.logs[i];
        const std::size_t left = text.find(" (Kell) left\n");
        ASSERT_NE(left, std::string::npos) << text;
        const std::size_t shown = box_line_with(text, "Kell left the game", left);
        ASSERT_NE(shown, std::string::npos) << text;
        // Kell's mech was seen before; the state lines from then on do not name it.
        EXPECT_NE(text.substr(0, left).find("; sees " + kell_id + " "), std::string::npos) << text;
        const std::size_t line = text.find("\nkv3: soak menus clock ", shown);
        ASSERT_NE(line, std::string::npos) << text;
        const std::string state = text.substr(line, text.find('\n', line + 1) - line);
        EXPECT_EQ(state.find("; sees " + kell_id + " "), std::string::npos) << state;
        EXPECT_TRUE(closed_with(text, 0)) << text;
        EXPECT_EQ(g.codes[i], 0) << text;
    }
}

// An X server of the test's own, which the test can take away under a game:
// a free display number from :140 on; `up` is false without Xvfb.
struct OwnDisplay {
    pid_t pid = -1;
    std::string name;
    bool up = false;
    OwnDisplay() {
        for (int n = 140; n < 200 && !up; ++n) {
            if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
                fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            const std::string display = ":" + std::to_string(n);
            pid = fork();
            if (pid == 0) {
                std::freopen("/dev/null", "w", stderr);
                execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                       "-noreset", static_cast<char*>(nullptr));
                _exit(127);
            }
            if (pid < 0) return;
            up = kv3test::wait_until([&] { return fs::exists("/tmp/.X11-unix/X" + std::to_string(n)); },
                                     std::chrono::milliseconds(5000));
            if (up) {
                name = display;
            } else {
                take_away();
            }
        }
    }
    void take_away() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~OwnDisplay() { take_away(); }
};

// Three games from the menus alone, each with a pilot of its own (the pilot's
// name is the player's): the host's MULTIPLAYER, the pilot's ACCEPT and HOST,
// the joiners' MULTIPLAYER, ACCEPT, the first row that the LAN search lists and
// JOIN; the host locks once three are in, all are ready and the host starts.
// The host's display goes away once its mission runs; the joiners play on to
// their frames' end. Under the sanitizers this is the case whose teardown
// corrupted the heap.
TEST_F(Kv3Run, ThreeGamesFromTheMenusAndTheHostsDisplayGoesAway) {
    KV3_NEED_DISPLAY();
    OwnDisplay own;
    if (!own.up) GTEST_SKIP() << "no Xvfb to take away";
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    const std::string names[3] = {"Hosta", "Jory", "Kell"};
    std::string dirs[3];
    for (int i = 0; i < 3; ++i) {
        dirs[i] = (dir / names[i]).string();
        fs::create_directories(fs::path(dirs[i]) / "pilots");
        fs::copy_file(fs::path(install) / "pilots" / "Ranna.kv3",
                      fs::path(dirs[i]) / "pilots" / (names[i] + ".kv3"));
    }
    // MULTIPLAYER, then the pilot's ACCEPT.
    const std::vector<std::string> menus = {"--hidden",   "--nosound",  "--frame-ms", "33",
                                            "--click-at", "520,168@20", "--click-at", "520,318@50"};
    // The LAN search of a port of this test's own, so that the joiners find no
    // other test's host.
    const std::string search_port = std::to_string(30000 + getpid() % 20000);
    std::vector<std::string> host_args = {
        "--write-dir", dirs[0], install, "--frames", "4000000", "--frames-ingame", "4000000",
        // HOST; LOCK and its box's OK once three are in; READY; START.
        "--click-at", "480,185@120", "--click-players", "480,385@30/3", "--click-players", "250,380@60/3",
        "--click-can-ready", "490,340@20", "--click-can-start", "540,445@10"};
    host_args.insert(host_args.end(), menus.begin(), menus.end());
    host_args.insert(host_args.end(), {"--net-discovery", search_port});
    Outcome outcomes[3];
    {
        std::vector<std::thread> games;
        games.emplace_back([&] {
            outcomes[0] = run(host_args, {kSessionEnv[0], "DISPLAY=" + own.name}, "-host");
        });
        ASSERT_TRUE(kv3test::wait_until([&] {
            return fs::exists(fs::path(dirs[0]) / "kv3.log") &&
                   log(dirs[0]).find("\nkv3: lobby entered 1") != std::string::npos;
        })) << "the host's lobby";
        for (int i = 1; i < 3; ++i) {
            // The first row the search lists, then JOIN.
            std::vector<std::string> args = {"--write-dir",  dirs[i],
                                             install,        "--frames",
                                             "4000000",      "--frames-ingame",
                                             "900",          "--click-sessions",
                                             "250,72@10/1",  "--click-sessions",
                                             "480,135@20/1", "--click-can-ready",
                                             "490,340@20"};
            args.insert(args.end(), menus.begin(), menus.end());
            args.insert(args.end(), {"--net-lan", "127.0.0.1:" + search_port});
            games.emplace_back([&, i, args] { outcomes[i] = run(args, kSessionEnv, "-" + names[i]); });
        }
        const bool in_mission = kv3test::wait_until(
            [&] {
                return log(dirs[0]).find("\nkv3: network: the local mech's first state sent\n") !=
                       std::string::npos;
            },
            std::chrono::milliseconds(120000));
        std::this_thread::sleep_for(std::chrono::seconds(2));
        own.take_away();
        for (std::thread& g : games) g.join();
        ASSERT_TRUE(in_mission) << log(dirs[0]);
    }
    const std::string host = log(dirs[0]);
    EXPECT_TRUE(has_line(host, "kv3: multiplayer: locked with 3 players")) << host;
    EXPECT_TRUE(has_line(host, "kv3: the display went away: the game ends")) << host;
    EXPECT_EQ(outcomes[0].code, 1) << host << outcomes[0].err;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        const std::string text = log(dirs[i]);
        EXPECT_TRUE(has_line(text, "kv3: multiplayer: the game starts, slots 1:Hosta 2:Jory 3:Kell") ||
                    has_line(text, "kv3: multiplayer: the game starts, slots 1:Hosta 2:Kell 3:Jory"))
            << text;
        // No sanitizer's report and no crash, on the host either.
        for (const char* fault : {"AddressSanitizer", "runtime error:", "malloc", "crashed"}) {
            EXPECT_EQ(outcomes[i].err.find(fault), std::string::npos) << fault << "\n" << outcomes[i].err;
            EXPECT_EQ(text.find(fault), std::string::npos) << fault;
        }
        if (i > 0) {
            EXPECT_TRUE(closed_with(text, 0)) << text;
            EXPECT_EQ(outcomes[i].code, 0) << text;
        }
    }
}

// The lobby's scores list each game shows when it is back from the game (the
// rows as the log gives them, sorted: players of equal score may stand in
// another order on another machine, which lists them as it met them); empty
// when it never came back.
std::vector<std::string> scores_back(const std::string& text) {
    const std::string back = "\nkv3: lobby entered 2, scores: ";
    const std::size_t at = text.find(back);
    if (at == std::string::npos) return {};
    const std::string line = text.substr(at + back.size(), text.find('\n', at + 1) - at - back.size());
    std::vector<std::string> rows;
    for (std::size_t from = 0; from <= line.size();) {
        const std::size_t bar = line.find(" | ", from);
        rows.push_back(line.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos) break;
        from = bar + 3;
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A match by clicks alone to the lobby's kill limit of one kill, made by the
// host's aimed fire: the host's MULTIPLAYER, ACCEPT, HOST and the kill
// limit's back arrow (5 kills to 1), LOCK OPTIONS and its OK once three are
// in, READY, START; the joiners' MULTIPLAYER, ACCEPT, the first row the LAN
// search lists, JOIN, READY. In the mission the host keeps 40 m from the
// nearest mech with its weapons on that mech's torso and holds its fire until
// the kill (the fight takes its time: the runs leave 80 s for it). The kill
// is a player's, not staged; every HUD says it and the limit's end; every
// game fades to the Multi-Exit state and comes back to its lobby, whose
// scores list holds the same rows on all three, the host's kill first.
TEST_F(Kv3Run, ThreeGamesFromTheMenusEndAtTheKillLimitByTheHostsFire) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    const std::string names[3] = {"Hosta", "Jory", "Kell"};
    std::string dirs[3];
    for (int i = 0; i < 3; ++i) {
        dirs[i] = (dir / names[i]).string();
        fs::create_directories(fs::path(dirs[i]) / "pilots");
        fs::copy_file(fs::path(install) / "pilots" / "Ranna.kv3",
                      fs::path(dirs[i]) / "pilots" / (names[i] + ".kv3"));
    }
    const std::vector<std::string> menus = {
        "--hidden",   "--nosound",  "--frame-ms", "33",      "--click-at",      "520,168@20", "--click-at",
        "520,318@50", "--net-soak", "--frames",   "4000000", "--frames-ingame", "2400"};
    const std::string search_port = std::to_string(30000 + (getpid() + 7) % 20000);
    std::vector<std::string> host_args = {"--write-dir",  dirs[0],
                                          install,        "--click-at",
                                          "480,185@120",  "--click-at",
                                          "412,95@150",   "--click-players",
                                          "480,385@30/3", "--click-players",
                                          "250,380@60/3", "--click-can-ready",
                                          "490,340@20",   "--click-can-start",
                                          "540,445@10",   "--net-ahead",
                                          "40",           "--hold-ingame",
                                          "30:2400",      "--net-discovery",
                                          search_port};
    host_args.insert(host_args.end(), menus.begin(), menus.end());
    Outcome outcomes[3];
    {
        std::vector<std::thread> games;
        struct Joiner {
            std::vector<std::thread>& threads;
            ~Joiner() {
                for (std::thread& t : threads)
                    if (t.joinable()) t.join();
            }
        } joiner{games};
        games.emplace_back([&] { outcomes[0] = run(host_args, kSessionEnv, "-host"); });
        ASSERT_TRUE(kv3test::wait_until([&] {
            return fs::exists(fs::path(dirs[0]) / "kv3.log") &&
                   log(dirs[0]).find("\nkv3: lobby entered 1") != std::string::npos;
        })) << "the host's lobby";
        for (int i = 1; i < 3; ++i) {
            std::vector<std::string> args = {"--write-dir",
                                             dirs[i],
                                             install,
                                             "--click-sessions",
                                             "250,72@10/1",
                                             "--click-sessions",
                                             "480,135@20/1",
                                             "--click-can-ready",
                                             "490,340@20",
                                             "--net-lan",
                                             "127.0.0.1:" + search_port};
            args.insert(args.end(), menus.begin(), menus.end());
            games.emplace_back([&, i, args] { outcomes[i] = run(args, kSessionEnv, "-" + names[i]); });
        }
    }
    std::string logs[3];
    for (int i = 0; i < 3; ++i) logs[i] = log(dirs[i]);
    EXPECT_TRUE(has_line(logs[0], "kv3: multiplayer: locked with 3 players")) << logs[0];
    const std::string kill = " killed by player 1\n";
    const std::size_t by = logs[0].find(kill);
    ASSERT_NE(by, std::string::npos) << "no kill by the host\n" << logs[0] << logs[1] << logs[2];
    const std::string victim = logs[0].substr(by - 1, 1);
    ASSERT_TRUE(victim == "2" || victim == "3") << logs[0].substr(by - 30, 80);
    std::string victim_name;
    for (int i = 1; i < 3; ++i)
        if (published_id(logs[i]) == victim) victim_name = names[i];
    ASSERT_FALSE(victim_name.empty());
    const std::vector<std::string> host_scores = scores_back(logs[0]);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        const std::string& text = logs[i];
        EXPECT_TRUE(has_line(text, "kv3: multiplayer: the game starts, slots 1:Hosta 2:Jory 3:Kell") ||
                    has_line(text, "kv3: multiplayer: the game starts, slots 1:Hosta 2:Kell 3:Jory"))
            << text;
        EXPECT_EQ(text.find("staged kill"), std::string::npos) << text;
        const std::size_t kill_at = text.find("\nkv3: network: player " + victim + kill);
        ASSERT_NE(kill_at, std::string::npos) << text;
        // Nobody left before the game's end.
        const std::size_t left = text.find(") left\n");
        EXPECT_TRUE(left == std::string::npos || left > text.find("\nkv3: state Multi-Exit State")) << text;
        const std::size_t words = box_line_with(text, victim_name + " was destroyed by Hosta");
        ASSERT_NE(words, std::string::npos) << text;
        EXPECT_LT(kill_at, words) << text;
        EXPECT_NE(box_line_with(text, "The kill limit is reached"), std::string::npos) << text;
        EXPECT_NE(text.find("\nkv3: state Multi-Exit State"), std::string::npos) << text;
        const std::vector<std::string> scores = scores_back(text);
        ASSERT_EQ(scores.size(), 3U) << text;
        EXPECT_EQ(scores, host_scores) << text;
        EXPECT_NE(text.find("\nkv3: lobby entered 2, scores: Hosta                 1      1      0 | "),
                  std::string::npos)
            << text;
        EXPECT_TRUE(closed_with(text, 0)) << text;
        EXPECT_EQ(outcomes[i].code, 0) << text;
    }
    // The victim falls on every machine, not on its own alone: each other
    // game's copy of it stood with its torso high up to the kill and lies
    // with it low once the match is over (a collapse leaves the torso about
    // half as high as it stood; a copy left standing keeps it where it was).
    const auto torso_height = [&victim](const std::string& text, std::size_t before) {
        const std::string sees = "; sees " + victim + " ";
        float height = -1.0f;
        for (std::size_t at = text.find("\nkv3: soak menus clock "); at != std::string::npos && at < before;
             at = text.find("\nkv3: soak menus clock ", at + 1)) {
            const std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
            const std::size_t copy = line.find(sees);
            if (copy == std::string::npos) continue;
            const std::size_t torso = line.find(" torso at ", copy);
            if (torso != std::string::npos && torso < line.find(';', copy + 1))
                height = std::strtof(line.c_str() + torso + 10, nullptr);
        }
        return height;
    };
    for (int i = 0; i < 3; ++i) {
        if (names[i] == victim_name) continue;
        SCOPED_TRACE(names[i] + "'s copy of " + victim_name);
        const std::string& text = logs[i];
        const float stood = torso_height(text, text.find("\nkv3: network: player " + victim + kill));
        const float lies = torso_height(text, text.find("\nkv3: state Multi-Exit State"));
        ASSERT_GT(stood, 2.0f) << "the copy never stood in view of the soak lines\n" << text;
        EXPECT_LT(lies, stood * 0.75f) << "the copy still stands after its death\n" << text;
    }
    // The lobby after the match: every game lists the same three players in it, with the same counts
    // (the two players on no kill may stand in either order: each game lists them as their news came).
    const auto lobby_after = [](const std::string& text) {
        const std::size_t at = text.find("\nkv3: lobby entered 2, scores: ");
        return at == std::string::npos ? std::string() : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    };
    const auto rows = [](const std::string& line) {
        std::vector<std::string> out;
        const std::size_t from = line.find(": scores: ");
        std::string rest = from == std::string::npos ? std::string() : line.substr(from + 10);
        for (std::size_t bar = rest.find(" | "); bar != std::string::npos; bar = rest.find(" | ")) {
            out.push_back(rest.substr(0, bar));
            rest.erase(0, bar + 3);
        }
        out.push_back(rest);
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::string hosts = lobby_after(logs[0]);
    for (const std::string& name : names) EXPECT_NE(hosts.find(" " + name + " "), std::string::npos) << hosts;
    EXPECT_EQ(std::count(hosts.begin(), hosts.end(), '|'), 2) << hosts;
    for (int i = 1; i < 3; ++i) EXPECT_EQ(rows(lobby_after(logs[i])), rows(hosts)) << names[i] << ": " << lobby_after(logs[i]);
}

#ifdef KV3_TEST_DOORS
// The lines of `text` that begin with `start`, in order.
std::vector<std::string> lines_from(const std::string& text, const std::string& start) {
    std::vector<std::string> out;
    for (std::size_t at = text.find("\n" + start); at != std::string::npos;
         at = text.find("\n" + start, at + 1))
        out.push_back(text.substr(at + 1, text.find('\n', at + 1) - at - 1));
    return out;
}

// The soak: matches in a row from the menus on one host. The host and Jory
// stay for all six; a Kell comes and goes: each of three Kell games joins
// from the LAN list, plays two matches and quits back in the lobby, and the
// next joins after it (the middle one both joins after a leave and leaves
// before a join). Each match ends at its 5 s time limit and every game comes
// back to its lobby, where READY and START are clicked again (the
// KV3_TEST_LOBBY_ROUNDS door). Every machine lists the host's slots at each
// start, the host and Jory show the same scores at each return, and a player
// leaves only from the lobby, never during a match. Twenty matches took five
// minutes in a sanitizer build, past the time a test may take there; six play
// every step of the chain in some ninety seconds.
TEST_F(Kv3Run, SixMatchesFromTheMenusOnOneHostWithAPlayerComingAndGoing) {
    KV3_NEED_DISPLAY();
    constexpr int kMatches = 6;
    constexpr int kKells = 3;
    const std::string rounds_each = std::to_string(kMatches / kKells);
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    const auto pilot_dir = [&](const std::string& name, const std::string& pilot) {
        const std::string d = (dir / name).string();
        fs::create_directories(fs::path(d) / "pilots");
        fs::copy_file(fs::path(install) / "pilots" / "Ranna.kv3", fs::path(d) / "pilots" / (pilot + ".kv3"));
        return d;
    };
    const std::string host_dir = pilot_dir("Hosta", "Hosta");
    const std::string jory_dir = pilot_dir("Jory", "Jory");
    const std::vector<std::string> menus = {"--hidden",   "--nosound",  "--frame-ms", "33",
                                            "--click-at", "520,168@20", "--click-at", "520,318@50",
                                            "--net-soak", "--frames",   "60000"};
    const std::string search_port = std::to_string(30000 + (getpid() + 13) % 20000);
    std::vector<std::string> host_args = {"--write-dir",       host_dir,          install,
                                          "--click-at",        "480,185@120",     "--click-players",
                                          "480,385@30/3",      "--click-players", "250,380@60/3",
                                          "--click-can-ready", "490,340@20",      "--click-can-start",
                                          "540,445@10",        "--net-seconds",   "5",
                                          "--net-discovery",   search_port};
    host_args.insert(host_args.end(), menus.begin(), menus.end());
    const auto joiner_args = [&](const std::string& d) {
        std::vector<std::string> args = {"--write-dir",
                                         d,
                                         install,
                                         "--click-sessions",
                                         "250,72@10/1",
                                         "--click-sessions",
                                         "480,135@20/1",
                                         "--click-can-ready",
                                         "490,340@20",
                                         "--net-lan",
                                         "127.0.0.1:" + search_port};
        args.insert(args.end(), menus.begin(), menus.end());
        return args;
    };
    Outcome host_outcome, jory_outcome;
    std::vector<Outcome> kells(kKells);
    std::vector<std::string> kell_dirs;
    {
        std::vector<std::thread> games;
        struct Joiner {
            std::vector<std::thread>& threads;
            ~Joiner() {
                for (std::thread& t : threads)
                    if (t.joinable()) t.join();
            }
        } joiner{games};
        const auto rounds_env = [](const std::string& rounds) {
            std::vector<std::string> env = kSessionEnv;
            env.push_back("KV3_TEST_LOBBY_ROUNDS=" + rounds);
            return env;
        };
        games.emplace_back(
            [&] { host_outcome = run(host_args, rounds_env(std::to_string(kMatches)), "-host"); });
        ASSERT_TRUE(kv3test::wait_until([&] {
            return fs::exists(fs::path(host_dir) / "kv3.log") &&
                   log(host_dir).find("\nkv3: lobby entered 1") != std::string::npos;
        })) << "the host's lobby";
        games.emplace_back([&] {
            jory_outcome = run(joiner_args(jory_dir), rounds_env(std::to_string(kMatches)), "-Jory");
        });
        for (int k = 0; k < kKells; ++k) kell_dirs.push_back(pilot_dir("Kell" + std::to_string(k), "Kell"));
        // One Kell after the other, each for its share of the matches.
        games.emplace_back([&] {
            for (int k = 0; k < kKells; ++k)
                kells[static_cast<std::size_t>(k)] =
                    run(joiner_args(kell_dirs[static_cast<std::size_t>(k)]), rounds_env(rounds_each),
                        "-Kell" + std::to_string(k));
        });
    }
    const std::string host = log(host_dir);
    const std::string jory = log(jory_dir);
    const std::string starts = "kv3: multiplayer: the game starts, slots ";
    const std::vector<std::string> host_starts = lines_from(host, starts);
    ASSERT_EQ(host_starts.size(), static_cast<std::size_t>(kMatches)) << host;
    EXPECT_EQ(lines_from(host, "kv3: soak menus back in the lobby, round ").size(),
              static_cast<std::size_t>(kMatches))
        << host;
    // The host and Jory: every start's slots and every return's scores alike.
    EXPECT_EQ(lines_from(jory, starts), host_starts) << jory;
    const auto returns = [](const std::string& text) {
        std::vector<std::vector<std::string>> out;
        const std::string first = "\nkv3: lobby entered 1,";
        for (std::size_t at = text.find("\nkv3: lobby entered "); at != std::string::npos;
             at = text.find("\nkv3: lobby entered ", at + 1)) {
            if (text.compare(at, first.size(), first) == 0) continue;
            out.push_back(scores_back(text.substr(at)));
        }
        return out;
    };
    const std::vector<std::vector<std::string>> host_scores = returns(host);
    EXPECT_EQ(host_scores.size(), static_cast<std::size_t>(kMatches));
    EXPECT_EQ(returns(jory), host_scores);
    // A player leaves only from the lobby: between a return and the next start.
    const auto left_only_in_the_lobby = [&](const std::string& text) {
        for (std::size_t at = text.find(") left\n"); at != std::string::npos;
             at = text.find(") left\n", at + 1)) {
            const std::size_t start = text.rfind("\n" + starts, at);
            const std::size_t back = text.rfind("\nkv3: lobby entered ", at);
            if (start != std::string::npos && (back == std::string::npos || back < start)) return false;
        }
        return true;
    };
    EXPECT_TRUE(left_only_in_the_lobby(host)) << host;
    EXPECT_TRUE(left_only_in_the_lobby(jory)) << jory;
    EXPECT_EQ(host.find("(Jory) left"), std::string::npos) << host;
    EXPECT_EQ(host_outcome.code, 0) << host;
    EXPECT_EQ(jory_outcome.code, 0) << jory;
    int kell_matches = 0;
    for (int k = 0; k < kKells; ++k) {
        SCOPED_TRACE("Kell" + std::to_string(k));
        const std::string text = log(kell_dirs[static_cast<std::size_t>(k)]);
        // Each Kell's starts are starts of the host's, with the host's slots.
        const std::vector<std::string> own = lines_from(text, starts);
        EXPECT_FALSE(own.empty()) << text;
        for (const std::string& line : own)
            EXPECT_NE(std::find(host_starts.begin(), host_starts.end(), line), host_starts.end()) << line;
        kell_matches += static_cast<int>(own.size());
        for (const std::vector<std::string>& scores : returns(text))
            EXPECT_NE(std::find(host_scores.begin(), host_scores.end(), scores), host_scores.end()) << text;
        EXPECT_TRUE(left_only_in_the_lobby(text)) << text;
        EXPECT_TRUE(closed_with(text, 0)) << text;
        EXPECT_EQ(kells[static_cast<std::size_t>(k)].code, 0) << text;
    }
    EXPECT_GE(kell_matches, kMatches / 2) << host;
}
#endif

// The lobby's start round after round: every time the three games list the
// same slots and nobody leaves before the mission's load. (A link dropped
// between two clients showed once in some eight rounds.)
TEST_F(Kv3Run, ThreeGamesStartWithTheSameSlotsRoundAfterRound) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's build runs each round some three times slower: fewer rounds there.
    constexpr int kRounds = 3;
#else
    constexpr int kRounds = 20;
#endif
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const fs::path at = dir / ("round" + std::to_string(round));
        const ThreeGames g = play_three_games(doors(kSessionEnv), at, install, "100", "60", {});
        expect_same_start(g, "\nkv3: state Load State");
        for (int i = 0; i < 3; ++i) EXPECT_EQ(g.codes[i], 0) << g.logs[i];
        if (::testing::Test::HasFailure()) break;
        fs::remove_all(at);
    }
}

// A reader archive that is damaged or cannot be read is named in the log with
// why, before the box that says the data it should hold is missing.
TEST_F(Kv3Run, ADamagedReaderArchiveIsNamedWithWhy) {
    KV3_NEED_DISPLAY();
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        std::string why;
    };
    const Case cases[] = {
        {"cut", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) - 3); },
         "is damaged or no archive (it does not end in an archive's footer)"},
        {"nul-filled", [](const fs::path& p) { kv3test::write_file(p, std::string(4096, '\0')); },
         "is damaged or no archive (it does not end in an archive's footer)"},
        {"short", [](const fs::path& p) { kv3test::write_file(p, "qbd"); },
         "is too short for an archive (it lacks the 8-byte footer)"},
        {"sparse", [](const fs::path& p) { fs::resize_file(p, std::uintmax_t{1} << 31); },
         "is larger than an archive can be (2 GiB), so it is damaged"},
        {"fifo",
         [](const fs::path& p) {
             fs::remove(p);
             ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
         },
         "is no regular file (a fifo, a socket or a device)"},
        {"folder",
         [](const fs::path& p) {
             fs::remove(p);
             fs::create_directory(p);
         },
         "is a folder, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string w = (dir / c.name / "w").string();
        const std::string install = make_game(std::string(c.name) + "/game");
        const fs::path reader = fs::path(install) / "qbd" / "reader.qbd";
        c.damage(reader);
        std::vector<std::string> args = {"--write-dir", w, install};
        args.insert(args.end(), kUnattended.begin(), kUnattended.end());
        const Outcome o = run(args, kSessionEnv);
        const std::string text = log(w);
        EXPECT_EQ(o.code, 1) << text;
        const std::string named = "\nkv3: " + reader.string() + " " + c.why + "\n";
        const std::size_t at = text.find(named);
        EXPECT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.find(named, at + 1), std::string::npos) << text;
        EXPECT_NE(text.find("\nkv3: [Korvash Test] The detail settings are missing.\n", at),
                  std::string::npos)
            << text;
    }
}

TEST_F(Kv3Run, AStartThatCannotGoOnShowsItsBoxAndEndsWithOne) {
    KV3_NEED_DISPLAY();
    struct Case {
        const char* name;
        const char* forced;  // KV3_FAIL_MODULE, or empty
        bool with_texts;
        std::vector<std::string> lines;  // in this order
        bool modules_started;
    };
    const Case cases[] = {
        {"no message library",
         "",
         false,
         {"kv3: [Korvash 3] Cannot read korv3Msg.dll from the game folder."},
         false},
        {"no detail settings",
         "detail",
         true,
         {"kv3: [Korvash Test] The detail settings are missing."},
         false},
        {"video",
         "video",
         true,
         {"Error opening video... ABORTING RUN", "kv3: [Start error] The video could not be opened."},
         true},
        {"surfaces",
         "HSE",
         true,
         {"Error opening HSE... ABORTING RUN", "kv3: [Start error] The video could not be opened."},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string w = (dir / c.name / "w").string();
        const std::string install = make_game(std::string(c.name) + "/game", c.with_texts);
        std::vector<std::string> args = {"--write-dir", w, install};
        args.insert(args.end(), kUnattended.begin(), kUnattended.end());
        std::vector<std::string> env = kSessionEnv;
        if (*c.forced != '\0') env.push_back(std::string("KV3_FAIL_MODULE=") + c.forced);
        const Outcome o = run(args, env);
        const std::string text = log(w);
        EXPECT_EQ(o.code, 1) << text;
        std::size_t at = 0;
        for (const std::string& line : c.lines) {
            const std::size_t found = text.find("\n" + line + "\n", at);
            EXPECT_NE(found, std::string::npos) << line << "\n" << text;
            if (found != std::string::npos) at = found + 1;
        }
        EXPECT_EQ(has_line(text, "qEffInit:  PASSED"), c.modules_started) << text;
        expect_session_end(text, 1);
    }
}

#ifdef KV3_TEST_DOORS
// The screenshot command, run through the test builds' door after the loop over
// a test card in the canvas, as in a multiplayer game: a numbered 24-bit BMP in
// the write folder that decodes to the card; no file without the text table (the
// start ends at its box) or when the file cannot be written.
TEST_F(Kv3Run, TheScreenshotEntryWritesTheCanvasAsANumberedBmp) {
    KV3_NEED_DISPLAY();
    struct Case {
        const char* name;
        bool with_texts;
        const char* door;
        int code;
        bool written;
        const char* line;  // a line that starts so, or empty
    };
    const Case cases[] = {
        {"written", true, "1", 0, true, ""},
        {"no text table", false, "1", 1, false,
         "kv3: [Korvash 3] Cannot read korv3Msg.dll from the game folder."},
        {"the write fails", true, "fail", 0, false, "kv3: the screenshot kv3_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string w = (dir / c.name / "w").string();
        const std::string install = make_game(std::string(c.name) + "/game", c.with_texts);
        std::vector<std::string> args = {"--write-dir", w, install};
        args.insert(args.end(), kUnattended.begin(), kUnattended.end());
        std::vector<std::string> env = kSessionEnv;
        env.push_back(std::string("KV3_TEST_SCREENSHOT=") + c.door);
        const Outcome o = run(args, env);
        const std::string text = log(w);
        EXPECT_EQ(o.code, c.code) << text;
        if (*c.line != '\0') {
            EXPECT_NE(text.find(std::string("\n") + c.line), std::string::npos) << text;
        }
        std::vector<fs::path> shots;
        for (const auto& entry : fs::directory_iterator(w)) {
            const std::string file = entry.path().filename().string();
            if (file.rfind("kv3_", 0) == 0 && entry.path().extension() == ".bmp")
                shots.push_back(entry.path());
        }
        ASSERT_EQ(shots.size(), c.written ? 1u : 0u) << text;
        if (!c.written) continue;
        EXPECT_EQ(shots[0].filename().string().size(), std::string("kv3_NNNNNN.bmp").size());
        const std::string bytes = kv3test::read_file(shots[0]);
        ASSERT_EQ(bytes.size(), 921654u);
        int width = 0, height = 0, channels = 0;
        stbi_uc* rgb = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                             static_cast<int>(bytes.size()), &width, &height, &channels, 3);
        ASSERT_NE(rgb, nullptr) << stbi_failure_reason();
        ASSERT_EQ(width, 640);
        ASSERT_EQ(height, 480);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < 640u * 480u; ++i) {
            const std::uint32_t p =
                static_cast<std::uint16_t>((static_cast<std::uint32_t>(i) * 2654435761u) >> 16);
            wrong += rgb[3 * i] != ((p & 0xF800) >> 8) || rgb[3 * i + 1] != ((p & 0x07E0) >> 3) ||
                     rgb[3 * i + 2] != ((p & 0x001F) << 3);
        }
        EXPECT_EQ(wrong, 0u);
        stbi_image_free(rgb);
    }
}
#endif

TEST_F(Kv3Run, AForcedModuleFailureIsReportedAndTheStartGoesOn) {
    KV3_NEED_DISPLAY();
    const std::string w = (dir / "w").string();
    const std::string install = make_game("game");
    std::vector<std::string> args = {"--write-dir", w, install};
    args.insert(args.end(), kUnattended.begin(), kUnattended.end());
    std::vector<std::string> env = kSessionEnv;
    env.push_back("KV3_FAIL_MODULE=gModInit");
    const Outcome o = run(args, env);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    for (const char* module : kModuleLines) {
        const bool failed = std::string(module) == "gModInit:  ";
        EXPECT_TRUE(has_line(text, std::string(module) + (failed ? "FAILED" : "PASSED"))) << module << "\n"
                                                                                          << text;
    }
    expect_session_end(text, 0);
}

// A briefing start makes the pilot "Briefing" at that mission and plays on;
// a name of no campaign ends before the loop with 2 and its line.
TEST_F(Kv3Run, ABriefingStartSavesItsPilotAndANonCampaignNameEndsWithTwo) {
    KV3_NEED_DISPLAY();
    const std::string install = make_game("game");
    {
        const std::string w = (dir / "played").string();
        std::vector<std::string> args = {"--write-dir", w, install, "--briefing", "c2m3"};
        args.insert(args.end(), kUnattended.begin(), kUnattended.end());
        const Outcome o = run(args, kSessionEnv);
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_TRUE(fs::exists(fs::path(w) / "pilots" / "Briefing.kv3")) << log(w);
    }
    {
        const std::string w = (dir / "refused").string();
        std::vector<std::string> args = {"--write-dir", w, install, "--briefing", "t1m1"};
        args.insert(args.end(), kUnattended.begin(), kUnattended.end());
        const Outcome o = run(args, kSessionEnv);
        EXPECT_EQ(o.code, 2);
        const std::string text = log(w) + o.err;
        EXPECT_NE(text.find("kv3: --briefing t1m1: not a campaign mission (c1m1 .. c4bm7)\n"),
                  std::string::npos)
            << text;
        EXPECT_FALSE(fs::exists(fs::path(w) / "pilots" / "Briefing.kv3"));
    }
}

// --action-chain c1:1 on the synthetic game: INSTANTACTION on the main
// menu's 30th frame, the pilot "Actions", the one case c1 Battle launched from
// the Instant Action screen, its first round replayed at core frame 90 and
// its second played to its end, both debriefings answered, the tallies judged
// back at the Instant Action screen; the session ends with 0.
TEST_F(Kv3Run, TheActionChainPlaysOneCaseInTwoRoundsAndJudgesItsTallies) {
    KV3_NEED_DISPLAY();
    const std::string w = (dir / "w").string();
    kv3test::write_game_folder(dir / "game", {});
    const std::string install = (dir / "game").string();
    // Every frame counts as 33 ms: on the wall clock a loaded machine's long
    // frames take many game steps each, and the raid clock's ten seconds, and
    // so a won objective, came inside round 1.
    const Outcome o = run(
        {"--write-dir", w, install, "--action-chain", "c1:1", "--hidden", "--nosound", "--frame-ms", "33"},
        kSessionEnv);
    EXPECT_EQ(o.code, 0) << o.err;
    const std::string text = log(w);
    std::vector<std::string> modes;
    for (const std::string& line : lines_of(text))
        if (line.rfind("kv3: modes ", 0) == 0) modes.push_back(line);
    ASSERT_EQ(modes.size(), 11u) << text;
    // The synthetic Instant Action screen's first scenario is "Skirmish" and
    // its first world item is world 0.
    EXPECT_EQ(modes[0],
              "kv3: modes case c1 Battle: world 0, scenario 0 (Skirmish), 0 lancemate(s), 1 enemy slot(s); "
              "ends won");
    EXPECT_EQ(modes[1].rfind(
                  "kv3: modes c1 Battle round 1: world index 0 loaded, the game's world 0 mission 1 ", 0),
              0u)
        << modes[1];
    EXPECT_EQ(modes[2].rfind("kv3: modes c1 Battle round 1 lost at core frame 91 (0 kills, ", 0), 0u)
        << modes[2];
    EXPECT_EQ(modes[3].rfind("kv3: modes c1 Battle debriefing rows round 1: ", 0), 0u) << modes[3];
    EXPECT_EQ(modes[4].rfind("kv3: modes c1 Battle debriefing round 1: score ", 0), 0u) << modes[4];
    EXPECT_TRUE(modes[4].ends_with(", CONTINUE (the next round)")) << modes[4];
    EXPECT_EQ(modes[5].rfind("kv3: modes c1 Battle round 2: world index 0 loaded", 0), 0u) << modes[5];
    EXPECT_EQ(modes[6].rfind("kv3: modes c1 Battle round 2 won by its objectives at core frame ", 0), 0u)
        << modes[6];
    EXPECT_TRUE(modes[8].ends_with(", ABORT")) << modes[8];
    // The pilot's record counts the kills of the player's strikes in round 2
    // (round 1 made none); a Battle tallies no Attack or Defend result.
    int frame = 0, kills = -1;
    ASSERT_EQ(std::sscanf(modes[6].c_str(),
                          "kv3: modes c1 Battle round 2 won by its objectives at core frame %d (%d kills",
                          &frame, &kills),
              2)
        << modes[6];
    EXPECT_GT(kills, 0) << modes[6];
    EXPECT_EQ(modes[9], "kv3: modes case c1 Battle ended: player kills 0 -> " + std::to_string(kills) +
                            ", attack 0/0, defend 0/0, best wave 0: tallied as the exe tallies");
    EXPECT_EQ(modes[10], "kv3: modes done: 1 cases, 1 tallied as expected, 0 not");
    // The pilot the chain made.
    EXPECT_TRUE(fs::exists(fs::path(w) / "pilots" / "Actions.kv3"));
    EXPECT_TRUE(closed_with(text, 0)) << text;
}

// --action-chain all plays the twenty stock cases, each world row of the
// synthetic Instant Action screen with each scenario, both rounds each, and
// every case is tallied as the exe tallies; nothing of one case's mission
// outlives it into the next (the run ends with 0). Before, the run crashed a
// dozen cases in: a vehicle made at a freed one's address took its HUD.
TEST_F(Kv3Run, TheActionChainPlaysAllTwentyCasesAndTalliesEach) {
    KV3_NEED_DISPLAY();
    const std::string w = (dir / "w").string();
    kv3test::write_game_folder(dir / "game", {});
    const Outcome o = run({"--write-dir", w, (dir / "game").string(), "--action-chain", "all", "--hidden",
                           "--nosound", "--frame-ms", "33", "--window", kSmallWindow},
                          kSessionEnv);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << o.err;
    std::size_t tallied = 0;
    for (const std::string& line : lines_of(text)) {
        if (line.rfind("kv3: modes case ", 0) != 0 || line.find(" ended: ") == std::string::npos) continue;
        EXPECT_TRUE(line.ends_with(": tallied as the exe tallies")) << line;
        ++tallied;
    }
    EXPECT_EQ(tallied, 20u) << text;
    EXPECT_TRUE(has_line(text, "kv3: modes done: 20 cases, 20 tallied as expected, 0 not")) << text;
    EXPECT_TRUE(closed_with(text, 0)) << text;
}

// --action-chain training on the synthetic game: TRAINING on the main menu,
// the pilot "Trainee", and the four training missions of world t1 one after
// the other, each its two lessons met in turn (walked to, or struck) until
// the pilot's training game shows all four passed; the session ends with 0.
TEST_F(Kv3Run, TheTrainingChainPassesTheFourTrainingMissionsByTheirLessons) {
    KV3_NEED_DISPLAY();
    const std::string w = (dir / "w").string();
    kv3test::write_game_folder(dir / "game", {});
    const std::string install = (dir / "game").string();
    // Steps of 100 ms: fewer frames drawn for the same lessons (the chain
    // counts the core's fixed steps), so the four missions fit a test's time.
    const Outcome o = run({"--write-dir", w, install, "--action-chain", "training", "--hidden", "--nosound",
                           "--frame-ms", "100", "--window", kSmallWindow},
                          kSessionEnv);
    EXPECT_EQ(o.code, 0) << o.err;
    const std::string text = log(w);
    std::vector<std::string> won;
    for (const std::string& line : lines_of(text)) {
        EXPECT_EQ(line.find("NOT met"), std::string::npos) << line;
        EXPECT_EQ(line.find("LOST"), std::string::npos) << line;
        if (line.rfind("kv3: modes training mission ", 0) == 0 &&
            line.find(" won by its lessons ") != std::string::npos)
            won.push_back(line.substr(0, line.find(" won")));
    }
    EXPECT_EQ(won,
              (std::vector<std::string>{"kv3: modes training mission 1", "kv3: modes training mission 2",
                                        "kv3: modes training mission 3", "kv3: modes training mission 4"}))
        << text;
    // Each mission's first lesson gives way to its second before it is won.
    for (int n = 1; n <= 4; ++n)
        EXPECT_NE(
            text.find("kv3: modes training mission " + std::to_string(n) + " lesson 1 done at core frame "),
            std::string::npos)
            << n;
    EXPECT_NE(text.find("kv3: modes training done: 4 missions passed by their lessons\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("kv3: load: Loading [ t1 ]"), std::string::npos);
    EXPECT_EQ(text.find("Failed to Interpret"), std::string::npos);
    EXPECT_TRUE(fs::exists(fs::path(w) / "pilots" / "Trainee.kv3"));
    EXPECT_TRUE(closed_with(text, 0)) << text;
}

// Every world's missions from the command line alone: each loads its world
// from its own script, launches the player's mech, runs the cockpit's three
// cycle scripts from the compiled scripts archive on the cockpit model's
// nodes, reads the world's effects, turret types and the craters' settings
// without a failure, and the install has no note of missing or empty files.
TEST_F(Kv3Run, EveryWorldsMissionLoadsAndRunsTheCockpitScripts) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const struct {
        const char* mission;
        const char* world;
    } cases[] = {{"c1m1", "c1"}, {"c2m1", "c2"},   {"c3m1", "c3"},
                 {"c4m1", "c4"}, {"c4bm1", "c4b"}, {"t1m1", "t1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mission);
        const std::string w = (dir / c.mission).string();
        const Outcome o = run({"--write-dir", w, "--install", (dir / "game").string(), "--mission", c.mission,
                               "--hidden", "--nosound", "--fixed-clock", "--frames", "30"},
                              kSessionEnv);
        const std::string text = log(w) + o.out + o.err;
        EXPECT_EQ(o.code, 0) << text;
        const std::size_t loading = text.find(std::string("kv3: load: Loading [ ") + c.world + " ]");
        const std::size_t launched = text.find("kv3: launched the brul: ");
        ASSERT_NE(loading, std::string::npos) << text;
        ASSERT_NE(launched, std::string::npos) << text;
        std::size_t last = loading;
        for (const char* cycle : {"A", "B", "C"}) {
            const std::size_t at = text.find(std::string("Echo cockpit cycle ") + cycle + " running");
            ASSERT_NE(at, std::string::npos) << cycle << "\n" << text;
            EXPECT_LT(last, at) << cycle;
            last = at;
        }
        EXPECT_LT(last, launched);
        for (const char* bad : {"Failed to read", "is broken", "missing or empty", "Failed to Interpret"})
            EXPECT_EQ(text.find(bad), std::string::npos) << bad << "\n" << text;
        // No engine module reports a fault of the synthetic data (the stealth
        // vehicle's motion block among them).
        for (const std::string& line : lines_of(text)) EXPECT_NE(line.rfind("kv3: report ", 0), 0u) << line;
        EXPECT_TRUE(closed_with(log(w), 0)) << text;
    }
}

// --campaign-chain :0 on the synthetic game: NEW CAMPAIGN pressed on the main
// menu's 30th frame, a new pilot, and the end at the first briefing, the
// briefing's picture written; the session ends with 0. The game holds the
// first mission: one that cannot be loaded goes back to the main menu.
TEST_F(Kv3Run, TheCampaignChainStopsAtTheFirstBriefingWithZeroWins) {
    KV3_NEED_DISPLAY();
    const std::string w = (dir / "w").string();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string install = (dir / "game").string();
    const Outcome o =
        run({"--write-dir", w, install, "--campaign-chain", ":0", "--hidden", "--nosound"}, kSessionEnv);
    EXPECT_EQ(o.code, 0) << o.err;
    const std::string text = log(w);
    std::vector<std::string> chain;
    for (const std::string& line : lines_of(text))
        if (line.rfind("kv3: chain ", 0) == 0) chain.push_back(line);
    const auto at = [&chain](const std::string& line) {
        return std::find(chain.begin(), chain.end(), line) - chain.begin();
    };
    const auto main_menu = at("kv3: chain state Main State (frame 2, credits flag 0)");
    ASSERT_LT(main_menu + 1, static_cast<std::ptrdiff_t>(chain.size())) << text;
    // The press of NEWCAMPAIGN 30 frames into the main menu: the campaign state comes up.
    EXPECT_EQ(chain[static_cast<std::size_t>(main_menu + 1)],
              "kv3: chain state Campaign State (frame 32, credits flag 0)");
    EXPECT_LT(at("kv3: chain pilot new"), at("kv3: chain done at op 1 mission 1 after 0 wins")) << text;
    EXPECT_EQ(chain.back(), "kv3: chain done at op 1 mission 1 after 0 wins") << text;
    EXPECT_TRUE(has_line(text, "kv3: chain shot " + w + "/chain_00_briefing.bmp (op 1 mission 1)")) << text;
    EXPECT_TRUE(fs::exists(fs::path(w) / "chain_00_briefing.bmp"));
    EXPECT_TRUE(closed_with(text, 0)) << text;
}

// --campaign-chain :1 plays the whole synthetic game's first mission: LAUNCH,
// the win 60 mission frames in, the debriefing counted, the next briefing the end.
TEST_F(Kv3Run, TheCampaignChainWinsTheFirstMissionAndStopsAtTheNextBriefing) {
    KV3_NEED_DISPLAY();
    const std::string w = (dir / "w").string();
    kv3test::GameFolderOptions whole;
    kv3test::write_game_folder(dir / "game", whole);
    const std::string install = (dir / "game").string();
    const Outcome o =
        run({"--write-dir", w, install, "--campaign-chain", ":1", "--hidden", "--nosound"}, kSessionEnv);
    EXPECT_EQ(o.code, 0) << o.err;
    const std::string text = log(w);
    std::vector<std::string> chain;
    for (const std::string& line : lines_of(text))
        if (line.rfind("kv3: chain ", 0) == 0) chain.push_back(line);
    const auto at = [&chain](const std::string& start) {
        return std::find_if(chain.begin(), chain.end(),
                            [&start](const std::string& line) { return line.rfind(start, 0) == 0; }) -
               chain.begin();
    };
    const auto size = static_cast<std::ptrdiff_t>(chain.size());
    const auto launch = at("kv3: chain LAUNCH op 1 mission 1");
    const auto win = at("kv3: chain win op 1 mission 1");
    const auto debriefing = at("kv3: chain debriefing after op 1 mission 1: score ");
    ASSERT_LT(debriefing, size) << text;
    EXPECT_LT(launch, win);
    EXPECT_LT(at("kv3: chain objectives op 1 mission 1 primary:"), win) << text;
    EXPECT_LT(win, debriefing);
    EXPECT_NE(chain[static_cast<std::size_t>(debriefing)].find(", CONTINUE (wins 1; the game now at "),
              std::string::npos);
    // The synthetic campaign's next position is the game's; the count is the chain's.
    EXPECT_EQ(chain.back().rfind("kv3: chain done at op ", 0), 0u) << chain.back();
    EXPECT_TRUE(chain.back().ends_with(" after 1 wins")) << chain.back();
    EXPECT_TRUE(fs::exists(fs::path(w) / "chain_01_debriefing.bmp"));
    EXPECT_TRUE(closed_with(text, 0)) << text;
}

// A start on the whole synthetic game, installed at an absolute path, reads
// the install's own c2 objectives for their repair names and opens the reader's
// archive before it misses any entry: nothing is refused as outside the game's
// folders and neither the detail settings nor the intensities are told
// missing. Before, the c2 archive was refused at
// every start (its full path, after the folders were confined), and the first
// look for detail.qrd, before the reader's archive was open, was told as
// "your game files lack detail.qrd".
TEST_F(Kv3Run, AStartOnTheWholeGameReadsItsArchivesWithoutARefusalOrAMiss) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string w = (dir / "w").string();
    std::vector<std::string> args = {"--write-dir", w, "--install", (dir / "game").string()};
    args.insert(args.end(), kUnattended.begin(), kUnattended.end());
    const Outcome o = run(args, kSessionEnv);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    EXPECT_TRUE(fs::path(dir.path()).is_absolute());
    EXPECT_EQ(text.find("is outside the game's folders"), std::string::npos) << text;
    EXPECT_EQ(o.err.find("is outside the game's folders"), std::string::npos) << o.err;
    EXPECT_EQ(text.find("your game files lack detail.qrd"), std::string::npos) << text;
    EXPECT_EQ(text.find("your game files lack intensity.qrd"), std::string::npos) << text;
    EXPECT_TRUE(closed_with(text, 0)) << text;
}

// The campaign's second mission, launched from the first one's debriefing
// (CONTINUE, its briefing, the mech lab and the salvage screen between), is
// drawn as the same mission loaded on its own draws it: the world under the
// HUD, not a flat screen. It keeps the first mission's world, whose camera is
// taken again; the lab's camera and fog are gone with the lab; the first
// mission's valves went with it, so the second's are made afresh. Before, the
// second mission was one flat colour, the HUD's views took the lab's freed
// world for theirs ("Bad Class Found") and its valve all_clear could not be
// made ("Failed to create valve").
TEST_F(Kv3Run, TheNextMissionFromTheDebriefingDrawsItsWorld) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string install = (dir / "game").string();
    const std::vector<std::string> common = {"--nosound", "--frame-ms", "33",        "--seed",
                                             "7",         "--window",   kSmallWindow};
    // The chain's mission 2 is on top from its frame 528 (its fade over) to its win at 588.
    const std::string chain_w = (dir / "chain").string();
    std::vector<std::string> chain = {
        "--write-dir",         chain_w,        install, "--campaign-chain", ":2", "--shot",
        chain_w + "/next.bmp", "--shot-frame", "560",   "--shot-any"};
    chain.insert(chain.end(), common.begin(), common.end());
    const Outcome o = run(chain, kSessionEnv, "chain");
    const std::string text = log(chain_w);
    EXPECT_EQ(o.code, 0) << text;
    const std::size_t launch = text.find("kv3: chain LAUNCH op 1 mission 2\n");
    const std::size_t shot = text.find("kv3: wrote " + chain_w + "/next.bmp (frame 560)");
    ASSERT_NE(launch, std::string::npos) << text;
    ASSERT_NE(shot, std::string::npos) << text;
    EXPECT_LT(text.find("kv3: chain MECHLAB"), launch) << text;
    EXPECT_LT(text.rfind("kv3: chain state Core State", shot), shot) << text;
    EXPECT_GT(text.rfind("kv3: chain state Core State", shot), launch) << text;
    EXPECT_EQ(text.find("Failed to create valve"), std::string::npos) << text;
    EXPECT_EQ(text.find("Bad Class Found"), std::string::npos) << text;

    const std::string direct_w = (dir / "direct").string();
    std::vector<std::string> direct = {"--write-dir",  direct_w, "--install", install,
                                       "--mission",    "c1m2",   "--shot",    direct_w + "/alone.bmp",
                                       "--shot-frame", "32"};
    direct.insert(direct.end(), common.begin(), common.end());
    const Outcome d = run(direct, kSessionEnv, "direct");
    EXPECT_EQ(d.code, 0) << log(direct_w);

    kv3test::Picture next, alone;
    ASSERT_EQ(kv3test::read_bmp_file(fs::path(chain_w) / "next.bmp", next), "");
    ASSERT_EQ(kv3test::read_bmp_file(fs::path(direct_w) / "alone.bmp", alone), "");
    EXPECT_FALSE(kv3test::blank(next));
    // Nothing of the picture is the black of a clear without the world's fog.
    std::size_t black = 0;
    for (std::int32_t y = 0; y < next.height; ++y)
        for (std::int32_t x = 0; x < next.width; ++x) {
            const kv3test::Rgb c = next.at(x, y);
            black += c.r < 16 && c.g < 16 && c.b < 16 ? 1u : 0u;
        }
    EXPECT_LT(black, static_cast<std::size_t>(next.width * next.height / 100)) << black;
    // The same view of the same world: the clock and the start's hint differ.
    EXPECT_LT(kv3test::share_off(alone, next, 16), 0.10);
}

// The pixels of `area` (in 640 x 480 units) whose channels sum above `above`.
std::size_t lit_pixels(const kv3test::Picture& picture, kv3test::Area area, int above) {
    const kv3test::Picture part = kv3test::crop(picture, area);
    std::size_t n = 0;
    for (std::int32_t y = 0; y < part.height; ++y)
        for (std::int32_t x = 0; x < part.width; ++x) {
            const kv3test::Rgb c = part.at(x, y);
            n += c.r + c.g + c.b > above ? 1u : 0u;
        }
    return n;
}

// TRAINING's first lesson opens on its briefing: the map over the top left
// and the scenario's name, its description and the lesson's task in words,
// not a black screen with ABORT and LAUNCH alone. The training chain reaches
// the briefing at its frame 75 and launches at 86.
TEST_F(Kv3Run, TheFirstTrainingLessonsBriefingShowsItsMapAndItsWords) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string w = (dir / "w").string();
    const Outcome o = run(
        {"--write-dir", w, (dir / "game").string(), "--action-chain", "training", "--nosound", "--frame-ms",
         "33", "--window", kSmallWindow, "--shot", w + "/briefing.bmp", "--shot-frame", "84", "--shot-any"},
        kSessionEnv);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    const std::size_t load = text.find("kv3: state Load State (frame 75)");
    const std::size_t shot = text.find("kv3: wrote " + w + "/briefing.bmp (frame 84)");
    ASSERT_NE(load, std::string::npos) << text;
    ASSERT_NE(shot, std::string::npos) << text;
    EXPECT_EQ(text.find("kv3: state Core State", load), text.find("kv3: state Core State (frame 86)"))
        << text;
    kv3test::Picture p;
    ASSERT_EQ(kv3test::read_bmp_file(fs::path(w) / "briefing.bmp", p), "");
    const auto lit = [&p](kv3test::Area a, int above) { return lit_pixels(p, a, above); };
    // The map (world c1's mission map picture, 256 square at the screen's
    // origin) fills its square; the words are light strokes on the dark.
    EXPECT_GT(lit({20, 100, 220, 150}, 40), 220u * 150u * 9 / 10);
    EXPECT_LT(lit({270, 100, 120, 100}, 40), 120u * 100u / 10) << "the map spills past its square";
    EXPECT_GT(lit({38, 30, 40, 12}, 400), 20u) << "no scenario name";
    EXPECT_GT(lit({38, 50, 300, 12}, 400), 100u) << "no description";
    EXPECT_GT(lit({438, 280, 150, 14}, 400), 100u) << "no lesson task";
}

// Item counts "K/Txn K/Txn ..." of a chain line, by "K/T".
using ChainCounts = std::map<std::string, std::int64_t>;

ChainCounts chain_counts(const std::string& list) {
    ChainCounts items;
    std::istringstream in(list);
    for (std::string entry; in >> entry;) {
        const std::size_t x = entry.find('x');
        if (x == std::string::npos) continue;
        items[entry.substr(0, x)] += std::atoll(entry.c_str() + x + 1);
    }
    return items;
}

// The text between "{" after `after` and the next "}"; nullopt without `after`.
std::optional<std::string> chain_braces(const std::string& line, const std::string& after) {
    const std::size_t at = line.find(after);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t from = at + after.size();
    return line.substr(from, line.find('}', from) - from);
}

ChainCounts chain_sum(std::initializer_list<ChainCounts> parts) {
    ChainCounts sum;
    for (const ChainCounts& part : parts)
        for (const auto& [key, n] : part) sum[key] += n;
    std::erase_if(sum, [](const auto& e) { return e.second == 0; });
    return sum;
}

// What the chain tells of one mission of the campaign, read from its lines.
struct ChainMission {
    std::string at;  // "op 1 mission 2"
    // "carried at the load / briefing / launch": the store, the salvage and
    // the player's mech (no load for the campaign's first mission).
    std::optional<std::array<ChainCounts, 3>> load, briefing, launch;
    std::optional<std::pair<ChainCounts, ChainCounts>> salvage_screen;  // the mission's salvage, the store
    std::string moved;                                                  // the salvage weapons line
    std::string lab;                                                    // the lab's fitting line
    std::string fitted;                                                 // the launched mech's line
    int enemies = -1, kills = -1;
    ChainCounts debriefing_salvage;
    int x9c = -1, total = -1, score = -1;
};

// The chain's missions in the order it played them: a mission begins at its
// briefing line (the load line before it belongs to it too).
std::vector<ChainMission> chain_missions(const std::string& text) {
    std::vector<ChainMission> missions;
    std::optional<std::array<ChainCounts, 3>> pending_load;
    const auto carried = [](const std::string& line) {
        return std::array<ChainCounts, 3>{chain_counts(chain_braces(line, ": store {").value_or("")),
                                          chain_counts(chain_braces(line, ", salvage {").value_or("")),
                                          chain_counts(chain_braces(line, ", the player's mech {").value_or(""))};
    };
    for (const std::string& line : lines_of(text)) {
        int a = 0, b = 0, c = 0, d = 0;
        if (line.rfind("kv3: chain carried at the load of ", 0) == 0) {
            pending_load = carried(line);
        } else if (line.rfind("kv3: chain briefing op ", 0) == 0 &&
                   std::sscanf(line.c_str(), "kv3: chain briefing op %d mission %d:", &a, &b) == 2) {
            ChainMission m;
            m.at = "op " + std::to_string(a) + " mission " + std::to_string(b);
            const std::size_t x = line.find("(x9c ");
            if (x != std::string::npos) m.x9c = std::atoi(line.c_str() + x + 5);
            m.load = pending_load;
            pending_load.reset();
            missions.push_back(std::move(m));
        } else if (missions.empty()) {
            continue;
        } else if (line.rfind("kv3: chain carried at the briefing of ", 0) == 0) {
            missions.back().briefing = carried(line);
        } else if (line.rfind("kv3: chain carried at the launch of ", 0) == 0) {
            missions.back().launch = carried(line);
        } else if (line.rfind("kv3: chain salvage screen shows ", 0) == 0) {
            missions.back().salvage_screen = {
                chain_counts(chain_braces(line, "the mission's salvage {").value_or("")),
                chain_counts(chain_braces(line, "and the store {").value_or(""))};
        } else if (line.rfind("kv3: chain salvage weapons moved: ", 0) == 0) {
            missions.back().moved = line;
        } else if (line.rfind("kv3: chain lab: salvaged weapon ", 0) == 0 ||
                   line.rfind("kv3: chain lab: no salvaged weapon", 0) == 0) {
            missions.back().lab = line;
        } else if (line.rfind("kv3: chain the launched mech carries ", 0) == 0) {
            missions.back().fitted = line;
        } else if (std::sscanf(line.c_str(), "kv3: chain %d enemies in op %d mission %d", &a, &b, &c) == 3) {
            missions.back().enemies = a;
        } else if (std::sscanf(line.c_str(), "kv3: chain won op %d mission %d by %d kills", &a, &b, &c) == 3) {
            missions.back().kills = c;
        } else if (line.rfind("kv3: chain debriefing salvage {", 0) == 0) {
            missions.back().debriefing_salvage = chain_counts(chain_braces(line, "debriefing salvage {").value_or(""));
        } else if (const std::size_t t = line.find("| Campaign total | ");
                   line.rfind("kv3: chain debriefing rows after ", 0) == 0 && t != std::string::npos &&
                   std::sscanf(line.c_str() + t, "| Campaign total | %d | Mission score | %d", &a, &d) == 2) {
            missions.back().total = a;
            missions.back().score = d;
        }
    }
    return missions;
}

// What each mission leaves to the next, checked over the chain's missions in
// order: the briefing's fitting, the salvage screen and the lab only move
// items between the store, the salvage and the player's mech; the next
// mission's game holds the store and the mech as launched, with the
// debriefing's salvage as its salvage (what the salvage screen left is not
// carried); the salvage screen shows the game's salvage and store; the
// weapons it moved, the lab puts one on the mech and the launched mech has
// it; every enemy listed falls; each briefing carries the campaign total of
// the debriefing before it.
void expect_carried_state(const std::vector<ChainMission>& missions) {
    for (std::size_t i = 0; i < missions.size(); ++i) {
        const ChainMission& m = missions[i];
        SCOPED_TRACE(m.at);
        ASSERT_TRUE(m.briefing.has_value());
        ASSERT_TRUE(m.launch.has_value());
        const auto& [store, salvage, mech] = *m.briefing;
        EXPECT_EQ(chain_sum({(*m.launch)[0], (*m.launch)[1], (*m.launch)[2]}), chain_sum({store, salvage, mech}))
            << "the salvage screen and the lab only move items";
        EXPECT_FALSE(mech.empty()) << "the player's slot has its mech";
        if (i > 0) {
            const ChainMission& before = missions[i - 1];
            ASSERT_TRUE(m.load.has_value());
            const auto& [load_store, load_salvage, load_mech] = *m.load;
            EXPECT_EQ(chain_sum({store, salvage, mech}), chain_sum({load_store, load_salvage}))
                << "the briefing's fitting only moves items";
            EXPECT_EQ(load_store, chain_sum({(*before.launch)[0], (*before.launch)[2]}))
                << "the next game has the store and the player's mech as launched";
            EXPECT_EQ(load_mech, (*before.launch)[2]);
            EXPECT_EQ(load_salvage, before.debriefing_salvage) << "the next game's salvage is the debriefing's";
            EXPECT_EQ(m.x9c, before.total) << "the campaign total goes on to the next mission";
            ASSERT_TRUE(m.salvage_screen.has_value());
            EXPECT_EQ(m.salvage_screen->first, salvage);
            EXPECT_EQ(m.salvage_screen->second, store);
            const bool weapons = std::any_of(salvage.begin(), salvage.end(),
                                             [](const auto& e) { return e.first.rfind("1/", 0) == 0; });
            if (weapons) {
                EXPECT_TRUE(m.moved.ends_with(": moved")) << m.moved;
                int type = -1, part = 0, carried = -1;
                ASSERT_EQ(std::sscanf(m.lab.c_str(), "kv3: chain lab: salvaged weapon %d put on part %d", &type, &part),
                          2)
                    << m.lab;
                const std::size_t n = m.lab.rfind(" (");
                ASSERT_NE(n, std::string::npos) << m.lab;
                ASSERT_EQ(std::sscanf(m.lab.c_str() + n, " (%d carried now)", &carried), 1) << m.lab;
                const auto on_mech = (*m.launch)[2].find("1/" + std::to_string(type));
                ASSERT_NE(on_mech, (*m.launch)[2].end()) << m.lab;
                EXPECT_EQ(on_mech->second, carried) << m.lab;
                EXPECT_EQ(m.fitted, "kv3: chain the launched mech carries weapon " + std::to_string(type) + " x" +
                                        std::to_string(carried) + " (the lab fitted " + std::to_string(carried) +
                                        "): fitted");
            }
        }
        EXPECT_GT(m.enemies, 0);
        EXPECT_EQ(m.kills, m.enemies) << "every enemy listed falls to the chain's hits";
        EXPECT_FALSE(m.debriefing_salvage.empty());
        EXPECT_EQ(m.total, (i > 0 ? missions[i - 1].total : 0) + m.score);
    }
}

// --campaign-chain kills plays the whole synthetic campaign, NEW CAMPAIGN to
// the credits: its operations' 4, 4, 6 and 6 missions in order, each won by
// the kills of its enemies (none left to the 40000th frame's --win), each
// debriefing's salvage what the kills left, the weapons the lab fitted found
// on the next launch, and the campaign total of each debriefing the sum of the
// mission scores so far. The last mission's CONTINUE goes to the win movie
// and the credits. Before, the campaign ended after c1's second mission (the
// game files had no more), the last debriefing went round again instead of to
// the credits, and each debriefing's campaign total was that mission's score.
TEST_F(Kv3Run, TheCampaignChainsKillsModePlaysTheWholeCampaignToTheCredits) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string w = (dir / "w").string();
    const Outcome o = run({"--write-dir", w, (dir / "game").string(), "--campaign-chain", "kills:99",
                           "--hidden", "--nosound", "--frame-ms", "33", "--window", kSmallWindow},
                          kSessionEnv);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << o.err;
    const int operation_missions[] = {4, 4, 6, 6};
    std::vector<std::pair<int, int>> order;
    for (int op = 1; op <= 4; ++op)
        for (int m = 1; m <= operation_missions[op - 1]; ++m) order.emplace_back(op, m);
    std::vector<std::string> won, debriefings, rows;
    for (const std::string& line : lines_of(text)) {
        if (line.rfind("kv3: chain won op ", 0) == 0) won.push_back(line);
        if (line.rfind("kv3: chain debriefing after op ", 0) == 0) debriefings.push_back(line);
        if (line.rfind("kv3: chain debriefing rows after op ", 0) == 0) rows.push_back(line);
        EXPECT_EQ(line.find("won as --win"), std::string::npos) << line;
        EXPECT_EQ(line.find(": not fitted"), std::string::npos) << line;
        EXPECT_FALSE(line.rfind("kv3: chain debriefing salvage {", 0) == 0 && !line.ends_with(": matches"))
            << line;
    }
    ASSERT_EQ(won.size(), order.size()) << text;
    ASSERT_EQ(debriefings.size(), order.size()) << text;
    ASSERT_EQ(rows.size(), order.size()) << text;
    int total = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto [op, m] = order[i];
        const std::string at = "op " + std::to_string(op) + " mission " + std::to_string(m);
        SCOPED_TRACE(at);
        EXPECT_EQ(won[i].rfind("kv3: chain won " + at + " by ", 0), 0u) << won[i];
        const std::string next = i + 1 < order.size() ? "op " + std::to_string(order[i + 1].first) +
                                                            " mission " + std::to_string(order[i + 1].second)
                                                      : at;
        EXPECT_EQ(debriefings[i].rfind("kv3: chain debriefing after " + at + ": score ", 0), 0u)
            << debriefings[i];
        EXPECT_TRUE(
            debriefings[i].ends_with("(wins " + std::to_string(i + 1) + "; the game now at " + next + ")"))
            << debriefings[i];
        // "... | Campaign total | T | Mission score | S | ..."
        int shown_total = -1, score = -1;
        const std::size_t t = rows[i].find("| Campaign total | ");
        ASSERT_NE(t, std::string::npos) << rows[i];
        ASSERT_EQ(std::sscanf(rows[i].c_str() + t, "| Campaign total | %d | Mission score | %d", &shown_total,
                              &score),
                  2)
            << rows[i];
        total += score;
        EXPECT_EQ(shown_total, total) << rows[i];
    }
    EXPECT_NE(text.find("kv3: chain state Win Movie State (frame "), std::string::npos) << text;
    EXPECT_TRUE(has_line(text, "kv3: chain credits after 20 wins (entered 1): CANCEL")) << text;
    // What each mission left to the next. Before, a turret's destroy
    // animation broke when it played (its sequence was empty), and the same
    // world's next missions had their turrets without one: they took no hits
    // and outlived the mission.
    const std::vector<ChainMission> missions = chain_missions(text);
    ASSERT_EQ(missions.size(), order.size()) << text;
    expect_carried_state(missions);
    for (const char* fault : {"Animation sequence error", "No destroy animation", "Failed to create valve"})
        EXPECT_EQ(text.find(fault), std::string::npos) << fault;
    // The pilot screen the chain comes back to after the credits lists the
    // campaign's games by their numbers.
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_TRUE(has_line(text, "kv3: chain game " + std::to_string(i) + ": Operation " +
                                       std::to_string(order[i].first) + ", Mission " +
                                       std::to_string(order[i].second)))
            << i;
    EXPECT_TRUE(closed_with(text, 0)) << text;
}

// The campaign played one mission a start: kills:1 plays the pilot's newest
// game and stops at the next briefing, then resume:0 starts again and goes
// to that briefing from the pilot's file. Each mission's save takes the next
// start to the same briefing, with the same store, salvage and mech, and the
// next kills:1 start fits the same items the last one left. Before, the
// pilot file written at the briefing's end of the run held the store without
// the fitted mech: the next start's briefing had slot mech -1 and the
// player's weapons were gone.
TEST_F(Kv3Run, EachMissionsSaveResumesIntoTheNextBriefing) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string w = (dir / "w").string();
    const auto play = [&](const char* chain) {
        const Outcome o = run({"--write-dir", w, (dir / "game").string(), "--campaign-chain", chain, "--hidden",
                               "--nosound", "--frame-ms", "33", "--window", kSmallWindow, "--seed", "7"},
                              kSessionEnv);
        EXPECT_EQ(o.code, 0) << chain << ": " << o.err;
        return log(w);
    };
    // The briefing lines of a run, without the count of the run's wins.
    const auto briefings = [](const std::string& text) {
        std::vector<std::string> out;
        for (const std::string& line : lines_of(text))
            if (line.rfind("kv3: chain briefing op ", 0) == 0) out.push_back(line.substr(0, line.rfind(", wins ")));
        return out;
    };
    // What the game holds at each briefing of a run: the store, the salvage
    // and the player's mech together, and the mech alone. (A briefing that is
    // loaded again divides the store and the salvage anew by the field bases,
    // which may move salvaged items into the store; nothing comes or goes.)
    const auto carried = [](const std::string& text) {
        std::vector<std::pair<ChainCounts, ChainCounts>> out;
        for (const std::string& line : lines_of(text)) {
            if (line.rfind("kv3: chain carried at the briefing of ", 0) != 0) continue;
            const ChainCounts mech = chain_counts(chain_braces(line, ", the player's mech {").value_or(""));
            out.emplace_back(chain_sum({chain_counts(chain_braces(line, ": store {").value_or("")),
                                        chain_counts(chain_braces(line, ", salvage {").value_or("")), mech}),
                             mech);
        }
        return out;
    };
    const int operation_missions[] = {4, 4, 6, 6};
    std::optional<std::pair<ChainCounts, ChainCounts>> last_carried;
    for (int op = 1; op <= 4; ++op) {
        for (int m = 1; m <= operation_missions[op - 1]; ++m) {
            const std::string at = "op " + std::to_string(op) + " mission " + std::to_string(m);
            SCOPED_TRACE(at);
            const std::string played = play("kills:1");
            const std::vector<std::string> seen = briefings(played);
            const auto fitted = carried(played);
            ASSERT_FALSE(seen.empty()) << played;
            ASSERT_FALSE(fitted.empty()) << played;
            EXPECT_EQ(seen.front().rfind("kv3: chain briefing " + at + ": ", 0), 0u) << seen.front();
            if (last_carried) {
                EXPECT_EQ(fitted.front(), *last_carried) << "the start fits what the last left";
            }
            ASSERT_NE(played.find("kv3: chain won " + at + " by "), std::string::npos) << played;
            for (const std::string& line : seen) EXPECT_EQ(line.find("slot mech -1"), std::string::npos) << line;
            const bool last = op == 4 && m == 6;
            if (last) {
                EXPECT_TRUE(has_line(played, "kv3: chain credits after 1 wins (entered 1): CANCEL")) << played;
                break;
            }
            ASSERT_EQ(seen.size(), 2u) << played;
            last_carried = fitted.back();
            const std::string resumed = play("resume:0");
            EXPECT_NE(resumed.find("kv3: chain newest game, loaded: "), std::string::npos) << resumed;
            const std::vector<std::string> again = briefings(resumed);
            ASSERT_EQ(again.size(), 1u) << resumed;
            EXPECT_EQ(again.front(), seen.back()) << "the save resumes into the briefing the mission led to";
        }
    }
}

// Three campaigns in a row in one run (the KV3_TEST_CHAIN_ROUNDS door), each
// by a new pilot and started from the run's seed, win the same twenty
// missions in the same order, give the same score at each debriefing and
// leave pilot files of the same bytes; and a second run with the same seed
// writes the same lines and pilot files of the same bytes again. (Going on
// from where the last campaign left the random numbers, the third
// campaign's kill in op 2 mission 1 came a frame after the second's. And
// while a campaign's last mission stayed loaded past the win movie and the
// credits, the next campaign's briefing came up a frame sooner after its
// load, two draws fewer of the random numbers went before its launch, and
// its first mission's AI mech fell to 3 of the chain's strikes, not 8,
// leaving the tank standing and the total 75 lower.) Before, the second
// campaign crashed in its first mission: a
// wreck of the last world was run over its freed nodes, and the mission's
// unload resumed an AI attack whose net it had deleted. The six campaigns
// take some two minutes in a sanitizer build on two cores.
#ifdef KV3_TEST_DOORS
TEST_F(Kv3Run, TheCampaignChainPlaysTheSameThreeTimesInARowAndAgain) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    std::vector<std::string> env = kSessionEnv;
    env.push_back("KV3_TEST_CHAIN_ROUNDS=3");
    struct Run {
        std::vector<std::vector<std::string>> rounds;
        std::vector<std::string> pilots;
    };
    const auto play = [&](const std::string& name) {
        const std::string w = (dir / name).string();
        const Outcome o = run({"--write-dir", w, (dir / "game").string(), "--campaign-chain", "kills:99", "--hidden",
                               "--nosound", "--frame-ms", "33", "--window", kSmallWindow, "--seed", "7"},
                              env);
        EXPECT_EQ(o.code, 0) << o.err;
        const std::string text = log(w);
        Run r;
        r.rounds.emplace_back();
        for (const std::string& line : lines_of(text)) {
            if (line.rfind("kv3: chain round ", 0) == 0) {
                r.rounds.emplace_back();
                continue;
            }
            // The states' frame numbers and the pictures' numbers go on from round to round.
            if (line.rfind("kv3: chain ", 0) != 0 || line.rfind("kv3: chain state ", 0) == 0 ||
                line.rfind("kv3: chain shot ", 0) == 0 || line.rfind("kv3: chain pilot screen again ", 0) == 0 ||
                line.rfind("kv3: chain credits after ", 0) == 0 || line.rfind("kv3: chain main menu after ", 0) == 0)
                continue;
            // The debriefing's pilots' rows name each round's own pilot.
            std::string same = line;
            for (const char* pilot : {"| Chain2 |", "| Chain3 |"})
                for (std::size_t at = same.find(pilot); at != std::string::npos; at = same.find(pilot))
                    same.replace(at, std::strlen(pilot), "| Chain |");
            r.rounds.back().push_back(same);
        }
        for (const char* pilot : {"Chain", "Chain2", "Chain3"})
            r.pilots.push_back(kv3test::read_file(fs::path(w) / "pilots" / (std::string(pilot) + ".kv3")));
        EXPECT_TRUE(has_line(text, "kv3: chain credits after 20 wins (entered 3): CANCEL")) << text;
        return r;
    };
    const Run first = play("first");
    ASSERT_EQ(first.rounds.size(), 3u);
    // The missions each campaign won, in order.
    const auto won = [](const std::vector<std::string>& lines) {
        std::vector<std::string> missions;
        for (const std::string& line : lines)
            if (line.rfind("kv3: chain won op ", 0) == 0) missions.push_back(line.substr(0, line.find(" by ")));
        return missions;
    };
    // The scores each debriefing gave, in order.
    const auto scores = [](const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const std::string& line : lines)
            if (line.rfind("kv3: chain debriefing after ", 0) == 0 &&
                line.find(": score ") != std::string::npos)
                out.push_back(line.substr(0, line.find(", CONTINUE")));
        return out;
    };
    EXPECT_EQ(won(first.rounds[0]).size(), 20u);
    EXPECT_EQ(scores(first.rounds[0]).size(), 20u);
    EXPECT_FALSE(first.pilots[0].empty());
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(won(first.rounds[i]), won(first.rounds[0])) << i + 1;
        EXPECT_EQ(scores(first.rounds[i]), scores(first.rounds[0])) << i + 1;
        // A pilot's file holds no name of its own: the campaigns' files are alike byte for byte.
        EXPECT_TRUE(first.pilots[i] == first.pilots[0])
            << "campaign " << i + 1 << "'s pilot file differs from the first's";
    }
    const Run second = play("second");
    // The first line where the runs part, with the lines before it: the
    // whole rounds run to thousands of lines.
    for (std::size_t round = 0; round < std::min(first.rounds.size(), second.rounds.size()); ++round) {
        const std::vector<std::string>& a = first.rounds[round];
        const std::vector<std::string>& b = second.rounds[round];
        std::size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
        if (at == a.size() && at == b.size()) continue;
        std::string context;
        for (std::size_t i = at >= 3 ? at - 3 : 0; i < at; ++i) context += "  " + a[i] + "\n";
        ADD_FAILURE() << "round " << round + 1 << " parts at line " << at + 1 << " of " << a.size() << " and "
                      << b.size() << ", after\n"
                      << context << "first:  " << (at < a.size() ? a[at] : "(the end)") << "\nsecond: "
                      << (at < b.size() ? b[at] : "(the end)");
        break;
    }
    EXPECT_EQ(second.rounds.size(), first.rounds.size());
    EXPECT_TRUE(second.pilots == first.pilots) << "the second run's pilot files differ";
}
#endif

// Two campaigns in a row, through their briefings, labs, missions and debriefings, leave no handle
// naming a freed object: whatever freed it dropped its handles first. (A new turret record made at
// a freed item's address inherited its older handle, and the sensors, which order entities by
// handle, put the turret before the mission's mechs now and then.) Only the sanitizer's build can
// tell freed memory: the run logs each handle it finds at every mission load and unload and at each
// screen's entry and close.
#if defined(KV3_TEST_DOORS) && defined(__SANITIZE_ADDRESS__)
TEST_F(Kv3Run, NoHandleOutlivesItsObjectThroughTwoCampaigns) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    std::vector<std::string> env = kSessionEnv;
    env.push_back("KV3_TEST_CHAIN_ROUNDS=2");
    const std::string w = (dir / "w").string();
    const Outcome o = run({"--write-dir", w, (dir / "game").string(), "--campaign-chain", "kills:99", "--hidden",
                           "--nosound", "--frame-ms", "33", "--window", kSmallWindow, "--seed", "7"},
                          env);
    EXPECT_EQ(o.code, 0) << o.err;
    const std::string text = log(w) + o.err;
    EXPECT_TRUE(has_line(text, "kv3: chain credits after 20 wins (entered 2): CANCEL")) << text;
    EXPECT_NE(text.find("kv3: chain lab"), std::string::npos) << "the labs were seen";
    std::string stale;
    for (const std::string& line : lines_of(text))
        if (line.rfind("kv3: stale handle ", 0) == 0) stale += line + "\n";
    EXPECT_EQ(stale, "");
}
#endif

// Both ends of the fight mission from the main menu end in the debriefing:
// won (the chain's kill of the AI's mech), it is titled "Mission complete"
// (text 385) and shows the salvage list and REPLAY; lost (--campaign-chain
// fight: the mission left to play out, and lost at its 60th frame, as the
// standing player, facing the open ground the AI comes over, outlives the
// AI's gun), "Mission failed" (384), without the salvage list or REPLAY. The
// title, the salvage list's box (its white frame) and REPLAY's yellow are
// read from the chain's picture of each debriefing.
TEST_F(Kv3Run, TheFightsDebriefingTellsAWonFromALostMission) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    struct End {
        const char* name;
        const char* chain;
        kv3test::Picture picture;
    };
    End ends[] = {{"won", "kills:1", {}}, {"lost", "fight:1", {}}};
    for (End& end : ends) {
        SCOPED_TRACE(end.name);
        const std::string w = (dir / end.name).string();
        std::vector<std::string> args = {"--write-dir",
                                         w,
                                         (dir / "game").string(),
                                         "--campaign-chain",
                                         end.chain,
                                         "--hidden",
                                         "--nosound",
                                         "--frame-ms",
                                         "33",
                                         "--seed",
                                         "7"};
        if (std::string(end.name) == "lost") args.insert(args.end(), {"--lose", "60"});
        const Outcome o = run(args, kSessionEnv);
        EXPECT_EQ(o.code, 0) << o.err;
        const std::string text = log(w);
        EXPECT_NE(text.find("kv3: chain state Win State"), std::string::npos) << text;
        ASSERT_EQ(kv3test::read_bmp_file(fs::path(w) / "chain_01_debriefing.bmp", end.picture), "") << text;
        ASSERT_EQ(end.picture.width, 1280) << text;
        if (std::string(end.name) == "lost") {
            EXPECT_TRUE(has_line(text,
                                 "kv3: chain debriefing after op 1 mission 1: the fight lost (wins 0): the "
                                 "chain ends"))
                << text;
        }
    }
    const auto count = [](const kv3test::Picture& p, kv3test::Area area, auto pred) {
        const kv3test::Picture part = kv3test::crop(p, area);
        std::size_t n = 0;
        for (std::int32_t y = 0; y < part.height; ++y)
            for (std::int32_t x = 0; x < part.width; ++x) n += pred(part.at(x, y)) ? 1u : 0u;
        return n;
    };
    const auto white = [](const kv3test::Rgb& c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    const auto yellow = [](const kv3test::Rgb& c) { return c.r > 150 && c.g > 150 && c.b < 110; };
    // In the 640 x 480 places the crop scales to the picture.
    const kv3test::Area salvage = {435, 75, 190, 165}, replay = {357, 427, 125, 40},
                        title = {220, 5, 110, 18};
    EXPECT_GE(count(ends[0].picture, salvage, white), 600u);
    EXPECT_LT(count(ends[1].picture, salvage, white), 20u);
    EXPECT_GE(count(ends[0].picture, replay, yellow), 2000u);
    EXPECT_LT(count(ends[1].picture, replay, yellow), 20u);
    // Two titles of different words.
    const kv3test::Picture a = kv3test::crop(ends[0].picture, title),
                           b = kv3test::crop(ends[1].picture, title);
    std::size_t differ = 0;
    for (std::int32_t y = 0; y < a.height; ++y)
        for (std::int32_t x = 0; x < a.width; ++x) {
            const kv3test::Rgb p = a.at(x, y), q = b.at(x, y);
            differ += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 120 ? 1u : 0u;
        }
    EXPECT_GE(differ, 100u);
}

// --campaign-chain kills:1 plays the synthetic game's first mission itself: at
// its 60th frame the AI mech of team 2 and the mission's hostile truck, a
// vehicle of the vehicle unit, are the enemies the player's sensors list, by
// their nodes' names; the truck falls to its first hit, unarmed; every frame
// the mech takes a hit through the weapons' damage path on its torso, until
// it dies, the player is credited with the kill, its weapons are salvaged and
// the mission's objective ends the mission won. Before, the vehicle unit's
// truck was not listed at all. Before, the player's own handle named no entity and no enemy was
// listed; then each hit on the torso's node fell on the arm the node was
// tagged for and then on no part, a seventh of it spread over the body, the
// kill was nobody's and the raid clock ended the mission with 0 kills.
TEST_F(Kv3Run, TheCampaignChainsKillsModeListsTheEnemyAndShootsIt) {
    KV3_NEED_DISPLAY();
    const std::string w = (dir / "w").string();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    std::vector<std::string> env = kSessionEnv;
    // Every frame counts as 33 ms, so that a loaded machine's long frames do
    // not let the AI's mech, awake from the start, walk off before the
    // shooting starts.
    const Outcome o = run({"--write-dir", w, (dir / "game").string(), "--campaign-chain", "kills:1",
                           "--hidden", "--nosound", "--frame-ms", "33"},
                          env);
    EXPECT_EQ(o.code, 0) << o.err;
    const std::string text = log(w);
    EXPECT_TRUE(
        has_line(text,
                 "kv3: chain 4 enemies in op 1 mission 1: mech vexa_01; vehicle truck_01; vehicle tank_01; "
                 "turret turret_cannon_01;"))
        << text;
    EXPECT_TRUE(has_line(text, "kv3: chain killed vehicle truck_01 (core frame 60): salvage {}, unarmed"))
        << text;
    // Each armed kill's salvage is its weapons, nothing more and nothing less.
    // A salvage list "{K/Txn K/Txn ...}" by kind and type.
    const auto items_of = [](const std::string& list) {
        std::map<std::string, std::int32_t> items;
        std::istringstream in(list);
        for (std::string entry; in >> entry;)
            items[entry.substr(0, entry.find('x'))] += std::atoi(entry.c_str() + entry.find('x') + 1);
        return items;
    };
    const auto braces = [](const std::string& line, const std::string& after) {
        const std::size_t open = line.find(after);
        if (open == std::string::npos) return std::string();
        const std::size_t from = open + after.size();
        return line.substr(from, line.find('}', from) - from);
    };
    std::string killed;
    std::string debriefing;
    std::map<std::string, std::int32_t> kill_items;
    int kills = -1;
    int hits = 0;
    for (const std::string& line : lines_of(text)) {
        if (line.rfind("kv3: chain killed mech vexa_01 (core frame ", 0) == 0) killed = line;
        if (line.rfind("kv3: chain killed ", 0) == 0)
            for (const auto& [item, count] : items_of(braces(line, "): salvage {")))
                kill_items[item] += count;
        if (line.rfind("kv3: chain debriefing salvage {", 0) == 0) debriefing = line;
        if (kills < 0)
            (void)std::sscanf(line.c_str(), "kv3: chain won op 1 mission 1 by %d kills (%d hits", &kills,
                              &hits);
    }
    ASSERT_FALSE(killed.empty()) << text;
    EXPECT_TRUE(killed.ends_with("}, its weapons")) << killed;
    EXPECT_NE(braces(killed, "): salvage {").find("1/"), std::string::npos)
        << "a weapon salvaged: " << killed;
    // The truck, the emplacement, the tank and the mech: the chain's hits
    // kill each enemy it lists before the mech's fall wins the mission.
    EXPECT_EQ(kills, 4) << text;
    EXPECT_GE(hits, 1) << text;
    // The debriefing shows what the kills left, and nothing else.
    ASSERT_FALSE(debriefing.empty()) << text;
    EXPECT_EQ(items_of(braces(debriefing, "kv3: chain debriefing salvage {")), kill_items) << debriefing;
    EXPECT_EQ(items_of(braces(debriefing, "the mission's store 1): kills {")), kill_items) << debriefing;
    EXPECT_NE(debriefing.find(" units, 0 not their weapons), objectives {}, "), std::string::npos)
        << debriefing;
    EXPECT_TRUE(debriefing.ends_with(": matches")) << debriefing;
    // The won mission moves the campaign on, and the next mission's game holds
    // the salvage the debriefing showed. Before, the campaign stayed at the
    // mission just won and its salvage store came back empty.
    std::int32_t units = 0;
    std::int32_t mechs = 0;
    for (const auto& [item, count] : kill_items) {
        units += count;
        if (item.rfind("0/", 0) == 0) mechs += count;
    }
    EXPECT_TRUE(has_line(text, "kv3: chain load op 1 mission 2 (before the briefing's lance): salvage {" +
                                   std::to_string(mechs) + " mechs " + std::to_string(units) + " units in " +
                                   std::to_string(kill_items.size()) + "}, lancemates [ ]"))
        << text;
    // The player's mech came back whole into the store the next game copied,
    // so the next briefing fits the player's slot with it again and leaves
    // the store as the first briefing left it: the mech's chassis and items
    // are taken once, none doubled. Before, the slot came to the second
    // briefing empty (slot mech -1); then, with the mech back, the store held
    // a second set of its items.
    std::string first_briefing;
    std::string second_briefing;
    for (const std::string& line : lines_of(text)) {
        if (line.rfind("kv3: chain briefing op 1 mission 1: ", 0) == 0) first_briefing = line;
        if (line.rfind("kv3: chain briefing op 1 mission 2: ", 0) == 0) second_briefing = line;
    }
    EXPECT_NE(second_briefing.find(", slot mech 3, "), std::string::npos) << second_briefing;
    const auto store_of = [](const std::string& line) {
        const std::size_t at = line.find(": store {");
        return at == std::string::npos ? std::string() : line.substr(at, line.find('}', at) - at + 1);
    };
    EXPECT_FALSE(store_of(first_briefing).empty()) << first_briefing;
    EXPECT_EQ(store_of(second_briefing), store_of(first_briefing)) << second_briefing;
    EXPECT_TRUE(has_line(text, "kv3: chain done at op 1 mission 2 after 1 wins")) << text;
    EXPECT_TRUE(closed_with(text, 0)) << text;
}

// One entry of a .qbd archive replaced, the others kept as they are.
void replace_qbd_entry(const fs::path& archive, const std::string& name, const std::string& bytes) {
    const std::string file = kv3test::read_file(archive);
    const auto word = [&file](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, file.data() + at, 4);
        return v;
    };
    constexpr std::size_t kRecord = 148;
    const std::size_t count = word(file.size() - 4);
    const std::size_t index = file.size() - 8 - count * kRecord;
    std::vector<kv3test::QbdRow> rows;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = index + i * kRecord;
        const std::string row_name(file.c_str() + at + 8);
        rows.push_back({row_name, row_name == name ? bytes : file.substr(word(at), word(at + 4))});
    }
    kv3test::write_file(archive, kv3test::build_qbd(rows));
}

// Kills mode on a mission that still waits for a valve after its one enemy
// is down: nothing is left to shoot, and the 60th quiet frame and every 90th
// after tell what it waits for, through the running game's objectives,
// valves and field base.
TEST_F(Kv3Run, TheCampaignChainsKillsModeTellsWhatAQuietMissionWaitsFor) {
    KV3_NEED_DISPLAY();
    using namespace kv3test::qrd;
    const std::string w = (dir / "w").string();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    replace_qbd_entry(
        dir / "game" / "qbd" / "c1" / "readerm1.qbd", "objectives.qrd",
        encode(list({text("m1"),
                     list({text("primary"),
                           list({text("destroy_entity"), list({text("vexa_01")}), text("valve_change"),
                                 list({text("valve"), text("gate_open"), text("value"), whole(1)})})})})));
    std::vector<std::string> env = kSessionEnv;
    const Outcome o = run({"--write-dir", w, (dir / "game").string(), "--campaign-chain", "kills:1",
                           "--hidden", "--nosound", "--frame-ms", "33", "--frames", "600"},
                          env);
    EXPECT_EQ(o.code, 0) << o.err;
    const std::string text = log(w);
    EXPECT_TRUE(
        has_line(text,
                 "kv3: chain 4 enemies in op 1 mission 1: mech vexa_01; vehicle truck_01; vehicle tank_01; "
                 "turret turret_cannon_01;"))
        << text;
    const std::string prefix = "kv3: chain no enemies left in op 1 mission 1 (core frame ";
    std::vector<int> frames;
    // The frame of the last kill, whichever enemy fell last.
    int killed = -1;
    for (const std::string& line : lines_of(text)) {
        char kind[16];
        char name[32];
        int frame = -1;
        if (std::sscanf(line.c_str(), "kv3: chain killed %15s %31s (core frame %d)", kind, name, &frame) == 3)
            killed = std::max(killed, frame);
        if (line.rfind(prefix, 0) != 0) continue;
        frames.push_back(std::atoi(line.c_str() + prefix.size()));
        const std::string waited = "), waiting for valve gate_open: the player set nowhere";
        EXPECT_NE(line.find(waited), std::string::npos) << line;
        // The mission's field base has no waynet of its own: no command is given.
        EXPECT_NE(line.find(" (mobilehq_01 "), std::string::npos) << line;
    }
    ASSERT_GE(killed, 60) << text;
    ASSERT_GE(frames.size(), 2u) << text;
    EXPECT_EQ(frames[0], killed + 60) << "the 60th frame without an enemy";
    EXPECT_EQ(frames[1], frames[0] + 90);
    EXPECT_EQ(text.find("kv3: chain MFB command sent"), std::string::npos) << text;
    EXPECT_EQ(text.find("kv3: chain won op 1 mission 1 by"), std::string::npos) << text;
}

// The start targets: --mission names that cannot be started are refused
// with their line and 2, before the game starts.
TEST_F(Kv3Run, MissionNamesThatCannotBeStartedAreRefusedWithTwo) {
    KV3_NEED_DISPLAY();
    const std::string install = make_game("game");
    struct Case {
        const char* name;
        const char* line;
    };
    const Case cases[] = {
        {"zz1", "kv3: --mission zz1: not a mission (c1 c2 c3 c4 c4b t1)"},
        {"ia0", "kv3: --mission ia0: not a mission (c1 c2 c3 c4 c4b t1)"},
        {"c1m9", "kv3: --mission c1m9: no such mission (qbd/c1/readerm9.qbd not found)"},
        {"c1mp2", "kv3: --mission c1mp2: a network game needs --host or --join"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string w = (dir / c.name).string();
        std::vector<std::string> args = {"--write-dir", w, install, "--mission", c.name};
        args.insert(args.end(), kUnattended.begin(), kUnattended.end());
        const Outcome o = run(args, kSessionEnv);
        EXPECT_EQ(o.code, 2);
        const std::string text = log(w);
        EXPECT_TRUE(has_line(text, c.line)) << text;
        for (const std::string& line : lines_of(text)) EXPECT_FALSE(is_unported_count(line)) << line;
        EXPECT_TRUE(closed_with(text, 2)) << text;
    }
}

// A mission whose reader archive is there but whose world is not: the load
// state loads it, the load fails, the main menu comes back (not the load
// state's black screen), and the unattended run ends as failed at the box
// nobody answers, its text in the log.
TEST_F(Kv3Run, AMissionWithoutItsWorldFailsToLoadAndEndsTheUnattendedRunAsFailed) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    fs::remove(dir / "game" / "qbd" / "c1" / "draxel.qbd");
    const std::string w = (dir / "w").string();
    const Outcome o = run({"--write-dir", w, "--install", (dir / "game").string(), "--mission", "c1m1",
                           "--hidden", "--nosound", "--frames", "8"},
                          kSessionEnv);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 1) << text;
    const std::size_t failed = text.find("\nkv3: the mission load failed\n");
    ASSERT_NE(failed, std::string::npos) << text;
    const std::size_t load = text.find("kv3: state Load State (frame ");
    EXPECT_LT(load, failed) << text;
    EXPECT_TRUE(has_line(
        text, "kv3: message box: [Mission files missing] This mission could not be loaded: its world (" +
                  platform::shown_path("qbd/c1/draxel.qbd") +
                  ") is missing or could not be read. Your game files may be damaged "
                  "or incomplete: install them again from your disc (the launcher's GAME FILES)."))
        << text;
    EXPECT_TRUE(has_line(text,
                         "kv3: the unattended run ends at the message box [Mission files missing]: nobody is "
                         "there to answer it"))
        << text;
    const std::size_t back =
        text.find("\nkv3: the mission could not be loaded: back to the main menu\n", failed);
    EXPECT_NE(back, std::string::npos) << text;
    EXPECT_EQ(text.find("Load State: it has no screen of its own"), std::string::npos) << text;
    expect_session_end(text, 1);
}

// A world script or an animation archive of 3 GiB (sparse files, which cost
// nothing to make) is refused before a byte of it is read, with a line naming
// it: the script's refusal fails the mission load, which ends the run as
// failed; the archive's leaves the world without its animations, and that run
// ends by its frames.
TEST_F(Kv3Run, AHugeWorldScriptOrAnimationArchiveIsRefusedWithALine) {
    KV3_NEED_DISPLAY();
    struct Case {
        const char* file;   // in the game folder
        const char* shown;  // the line's name of it
        const char* kind;
        const char* cap;
        bool load_fails;
    };
    const Case cases[] = {
        {"c1.gs", "", "a script", "4194304", true},
        {"qbd/c1/anim.qbd", "qbd\\c1\\anim.qbd", "an animation archive", "67108864", false},
    };
    time_limit = "60";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path game = dir / ("game" + std::to_string(n));
        kv3test::write_game_folder(game, kv3test::GameFolderOptions{});
        fs::resize_file(game / c.file, std::uintmax_t{3} << 30);
        const std::string shown = *c.shown != '\0' ? std::string(c.shown) : (game / c.file).string();
        const std::string w = (dir / ("w" + std::to_string(n++))).string();
        const auto began = std::chrono::steady_clock::now();
        const Outcome o = run({"--write-dir", w, "--install", game.string(), "--mission", "c1m1", "--hidden",
                               "--nosound", "--frames", "5"},
                              kSessionEnv);
        const auto took = std::chrono::steady_clock::now() - began;
        const std::string text = log(w);
        const int code = c.load_fails ? 1 : 0;
        EXPECT_EQ(o.code, code) << text;
        EXPECT_LT(took, std::chrono::seconds(30));
        const std::string line = "kv3: " + shown + " is larger than " + c.cap + " bytes, the most " + c.kind +
                                 " may hold; it is not read";
        EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
        EXPECT_EQ(has_line(text, "kv3: the mission load failed"), c.load_fails) << text;
        expect_session_end(text, code);
    }
}

#ifdef KV3_TEST_DOORS
// KV3_BOX_ANSWER answers the failed load's box without showing it, with one
// line naming the box's text (the run then ends by its frames, as failed);
// KV3_FOCUS_AT gives the focus at its pass and KV3_FOCUS_LOST_AT takes it at
// its own.
TEST_F(Kv3Run, TheTestHooksAnswerTheBoxAndGiveAndTakeTheFocus) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    fs::remove(dir / "game" / "qbd" / "c1" / "draxel.qbd");
    const std::string w = (dir / "w").string();
    std::vector<std::string> env = kSessionEnv;
    env.insert(env.end(), {"KV3_BOX_ANSWER=1", "KV3_FOCUS_AT=3", "KV3_FOCUS_LOST_AT=6"});
    const Outcome o = run({"--write-dir", w, "--install", (dir / "game").string(), "--mission", "c1m1",
                           "--hidden", "--nosound", "--frames", "5"},
                          env);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 1) << text;
    EXPECT_TRUE(has_line(text, "kv3: the run ends as failed: its mission did not load")) << text;
    // The box is titled by what is missing and names the file. Before, it was
    // titled by the mech boxes' title text ("Warning" in the synthetic game).
    const std::size_t answered = text.find(
        "kv3: box answered 1 (KV3_BOX_ANSWER): [Mission files missing] This mission could not be loaded: "
        "its world (" +
        platform::shown_path("qbd/c1/draxel.qbd") + ") is missing or could not be read.");
    ASSERT_NE(answered, std::string::npos) << text;
    EXPECT_EQ(text.find("kv3: box answered", answered + 1), std::string::npos) << text;
    EXPECT_TRUE(has_line(text, "kv3: focus given (KV3_FOCUS_AT)")) << text;
    EXPECT_TRUE(has_line(text, "kv3: focus lost (KV3_FOCUS_LOST_AT)")) << text;
    EXPECT_LT(text.find("kv3: focus given (KV3_FOCUS_AT)"), text.find("kv3: focus lost (KV3_FOCUS_LOST_AT)"));
    expect_session_end(text, 1);
}
#endif

#ifdef KV3_TEST_DOORS
// Where KV3_TEST_TRACK said the named entity stood, frame by frame.
struct TrackedPlace {
    int frame;
    float x, y, z;
};
std::vector<TrackedPlace> tracked_places(const std::string& text, const std::string& name) {
    std::vector<TrackedPlace> out;
    std::istringstream lines(text);
    const std::string tail = ": " + name + " at ";
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find(tail);
        if (line.rfind("kv3: track frame ", 0) != 0 || at == std::string::npos) continue;
        TrackedPlace p{};
        if (std::sscanf(line.c_str(), "kv3: track frame %d:", &p.frame) == 1 &&
            std::sscanf(line.c_str() + at + tail.size(), "%f %f %f", &p.x, &p.y, &p.z) == 3)
            out.push_back(p);
    }
    return out;
}

// The synthetic tower: 24 m square about (620, 420), 90 m tall; `inset` m in
// from its faces.
bool inside_tower(const TrackedPlace& p, float inset = 0.0f) {
    return p.x > 608.0f + inset && p.x < 632.0f - inset && p.z > 408.0f + inset && p.z < 432.0f - inset;
}

// Two AI trucks of c1m5 drive their nets in the mission's world: truck_01
// along z 420 from the east toward a node west of the tower, through which
// its way runs: its sweep finds the tower's east face (x 632) and it stops
// there, nose to the wall, for good; truck_02 up the ramp in the south-west
// corner (its foot at x 60, rising 10 m to x 120, then level to 140) and back,
// standing on the slope on its way and on the top at 10 m. Before, an AI
// vehicle's brain read no heading for it and no truck moved; with the truck
// type's support points across its corners instead of round them it drove
// through the tower.
TEST_F(Kv3Run, AnAiTruckStopsAtTheTowerAndAnotherClimbsTheRamp) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string w = (dir / "w").string();
    std::vector<std::string> env = kSessionEnv;
    env.push_back("KV3_TEST_TRACK=10");
    const Outcome o =
        run({"--write-dir", w, "--install", (dir / "game").string(), "--mission", "c1m5", "--hidden",
             "--nosound", "--window", kSmallWindow, "--fixed-clock", "--frame-ms", "33", "--frames", "1000"},
            env);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    const std::vector<TrackedPlace> into = tracked_places(text, "truck_01");
    ASSERT_GE(into.size(), 90u) << text;
    float nearest = 1e9f;
    for (const TrackedPlace& p : into) {
        EXPECT_GT(p.x, 632.0f) << "truck_01 in the tower at frame " << p.frame;
        EXPECT_NEAR(p.y, 0.0f, 0.5f) << "truck_01 off the ground at frame " << p.frame;
        nearest = std::min(nearest, p.x);
    }
    EXPECT_LT(nearest, 640.0f) << "truck_01 never reached the tower";
    // At the wall for the last 5 s: it stays stopped there.
    for (const TrackedPlace& p : into) {
        if (p.frame >= 850) {
            EXPECT_LT(p.x, 640.0f) << "truck_01 left the wall at frame " << p.frame;
        }
    }

    const std::vector<TrackedPlace> up = tracked_places(text, "truck_02");
    ASSERT_GE(up.size(), 90u) << text;
    bool on_slope = false, on_top = false;
    for (const TrackedPlace& p : up) {
        // The ramp's surface under it: 0 before the foot, rising 1 m in 6, 10 on the top.
        const float surface = std::clamp((p.x - 60.0f) / 6.0f, 0.0f, 10.0f);
        EXPECT_NEAR(p.y, surface, 1.0f) << "truck_02 off the ramp at frame " << p.frame << ", x " << p.x;
        on_slope = on_slope || (p.y > 2.0f && p.y < 8.0f);
        on_top = on_top || p.y > 9.5f;
    }
    EXPECT_TRUE(on_slope) << text;
    EXPECT_TRUE(on_top) << text;
    EXPECT_TRUE(closed_with(text, 0)) << text;
}

// In c1m6 the player's lancemate, a vexa 150 m south-west of the tower,
// follows the player's mech standing as far north-east of it: the tower
// stands in the middle of the straight way. Its brain's segment test sees
// the tower's walls, and it walks round them (along the south face, round
// the south-east corner) to within 60 m of the player, never inside the
// tower. Before, the segment test answered that nothing blocks, and the vexa
// pushed against the tower's south-west corner for good.
// vexa_01's walk in the mission (tracked every 10 frames for 1,200 frames):
// never inside the tower, the nearest it came to the player's mech standing
// north-east of it and when, and whether it went along the tower's south face.
struct WalkRoundTower {
    float closest = 1e9f;
    int closest_frame = 0;
    bool beside_south_face = false;
};

class Kv3TowerWalk : public Kv3Run {
protected:
    WalkRoundTower vexa_walk_round_tower(const std::string& mission) {
        kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
        const std::string w = (dir / "w").string();
        std::vector<std::string> env = kSessionEnv;
        env.push_back("KV3_TEST_TRACK=10");
        const Outcome o = run(
            {"--write-dir", w, "--install", (dir / "game").string(), "--mission", mission, "--hidden",
             "--nosound", "--window", kSmallWindow, "--fixed-clock", "--frame-ms", "33", "--frames", "1200"},
            env);
        const std::string text = log(w);
        EXPECT_EQ(o.code, 0) << text;
        EXPECT_TRUE(closed_with(text, 0)) << text;
        const std::vector<TrackedPlace> walk = tracked_places(text, "vexa_01");
        EXPECT_GE(walk.size(), 110u) << text;
        const float player[2] = {710.0f, 540.0f};
        WalkRoundTower seen;
        for (const TrackedPlace& p : walk) {
            // A mech's middle may cut a corner it slides round by a metre.
            EXPECT_FALSE(inside_tower(p, 2.0f))
                << "vexa_01 in the tower at frame " << p.frame << ": " << p.x << " " << p.z;
            const float d = std::hypot(p.x - player[0], p.z - player[1]);
            if (d < seen.closest) {
                seen.closest = d;
                seen.closest_frame = p.frame;
            }
            seen.beside_south_face = seen.beside_south_face || (p.x > 612.0f && p.x < 628.0f && p.z < 408.0f);
        }
        return seen;
    }
};

TEST_F(Kv3TowerWalk, TheAiMechWalksRoundTheTowerToThePlayer) {
    KV3_NEED_DISPLAY();
    const WalkRoundTower seen = vexa_walk_round_tower("c1m6");
    EXPECT_LT(seen.closest, 60.0f) << "vexa_01 came no nearer than " << seen.closest << " m";
    EXPECT_TRUE(seen.beside_south_face) << "vexa_01 never went along the tower's south face";
    EXPECT_GT(seen.closest_frame, 600);
}

// In c1m7 the vexa of the AI's side starts where c1m6's lancemate does, the
// tower in the straight way to the player's mech, and fights its way to it:
// blocked at the tower's south-west corner, its detour takes it along the
// south face and round the south-east corner to within 40 m of the player,
// never inside the tower. Before, the fight drove at the detour's point 20 m
// ahead as at its target, inside the arrive distance (50 m) with throttle 0:
// the vexa stood at the corner, some 190 m from the player, for good.
TEST_F(Kv3TowerWalk, AnEnemyMechBlockedByTheTowerWalksRoundItToThePlayer) {
    KV3_NEED_DISPLAY();
    const WalkRoundTower seen = vexa_walk_round_tower("c1m7");
    EXPECT_LT(seen.closest, 40.0f) << "vexa_01 came no nearer than " << seen.closest << " m";
    EXPECT_TRUE(seen.beside_south_face) << "vexa_01 never went along the tower's south face";
}
#endif

// A mod that animates the synthetic world: its model file becomes the node its
// definition moves, a definition of a node of the world's own is merged too,
// and one naming a node that neither has is left out, each said in the log.
TEST_F(Kv3Run, AModsAnimationsAndTheirModelJoinTheWorldAtItsLoad) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    kv3test::write_file(dir / "game/qbd/c1/anim.qbd", bare_anim_file());
    kv3test::write_file(dir / "game/c1.gs",
                        "DraxelReadQBDFile qbd\\c1\\draxel.qbd\nAnimSetQBDFile qbd\\c1\\anim.qbd\n");
    const fs::path m = dir / "w/mods/animmod";
    kv3test::write_file(m / "mod.txt", "name=Anim mod\n");
    kv3test::write_file(m / "qbd/c1/anim/spin.json", door_def_json("crate.flt", "spin"));
    kv3test::write_file(
        m / "qbd/c1/anim/crate.flt.json",
        R"({"materials": [{"Colored": {"color": {"r": 1, "g": 0, "b": 0}, "alpha": 255}}], "nodes": [)" +
            kv3test::node("crate_mesh", "[]", "0", 1) + R"(], "models": [)" +
            kv3test::mesh("", R"("materials": [{"material_index": 0, "uv_coords": null}], )") + "]}");
    kv3test::write_file(m / "qbd/anim/sway.json", door_def_json("tower", "sway"));
    kv3test::write_file(m / "qbd/anim/ghost.json", door_def_json("ghost", "spin"));
    const std::string w = (dir / "w").string();
    std::vector<std::string> env = kSessionEnv;
    const Outcome o = run({"--write-dir", w, "--install", (dir / "game").string(), "--mod", "animmod",
                           "--mission", "c1m1", "--hidden", "--nosound", "--fixed-clock", "--frames", "20"},
                          env);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    const std::string read = "kv3: mod: " + (m / "qbd/c1/anim/crate.flt.json").string() + ": crate.flt read";
    const std::string ghost = "kv3: mod: " + (m / "qbd/anim/ghost.json").string() +
                              ": ghost-spin names ghost, which this world does not have; left out";
    const std::string merged = "kv3: mod: 2 animation def files into qbd\\c1\\anim.qbd";
    EXPECT_TRUE(has_line(text, read)) << text;
    EXPECT_TRUE(has_line(text, ghost)) << text;
    EXPECT_TRUE(has_line(text, merged)) << text;
    EXPECT_LT(text.find(read), text.find(ghost));
    EXPECT_TRUE(closed_with(text, 0)) << text;
}

// The synthetic game's first mission: the world loads through its script, the
// AI's mech is made from its record on its net, the ground vehicle and the
// field base from their types' models, and the player's mech is launched.
// The player's and the camera's operations are none of the unported routines
// --verbose names.
TEST_F(Kv3Run, TheSyntheticMissionLoadsAndLaunchesThePlayersMech) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string w = (dir / "w").string();
    std::vector<std::string> env = kSessionEnv;
    const Outcome o = run({"--write-dir", w, "--install", (dir / "game").string(), "--mission", "c1m1",
                           "--hidden", "--nosound", "--fixed-clock", "--frames", "90", "--verbose"},
                          env);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    EXPECT_EQ(text.find("kv3: the mission load failed"), std::string::npos) << text;
    EXPECT_NE(text.find("kv3: launched the brul: "), std::string::npos) << text;
    // The weapons file is read at its load step, so the loadout's four
    // weapons are fitted; the height is the model's box, not zero.
    EXPECT_EQ(text.find("Failed to add weapon"), std::string::npos) << text;
    EXPECT_NE(text.find("kv3: launched the brul: 13 parts, 4 weapons, "), std::string::npos) << text;
    EXPECT_EQ(text.find(" 0.0 m tall"), std::string::npos) << text;
    EXPECT_EQ(text.find("0x00583880"), std::string::npos) << text;
    EXPECT_EQ(text.find("no mech net"), std::string::npos) << text;
    EXPECT_EQ(text.find(" player:1059 "), std::string::npos) << text;
    // The truck on no net drives itself; the field base on its net is the AI's.
    EXPECT_TRUE(has_line(
        text, "kv3: vehicle truck_01 (truck) has no AI controls: its own (0x004ae270) are not ported"))
        << text;
    EXPECT_EQ(text.find("vehicle mobilehq_01 (mobilehq) has no AI controls"), std::string::npos) << text;
    EXPECT_EQ(text.find("kv3: the launch made no mech"), std::string::npos) << text;
    for (const char* label : {"0x0049e810", "0x0040aca0", "korv3::launch_player", "0x00595990", "0x004f7fe0",
                              "0x00557320", "0x00484270", "[0x00608e3a]", "game.vt+0x54", "game.vt+0x4c"})
        EXPECT_EQ(text.find(label), std::string::npos) << label;
    EXPECT_TRUE(closed_with(text, 0)) << text;
}
// The old routines the player module and the launch stand for, from their
// hook tables.
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) LABEL,
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS) LABEL,
const char* const kPlayerAndLaunchLabels[] = {
#include "korv3/player/launch_hooks.def"
#include "korv3/mission/player_hooks.def"
};
#undef KV3_HOOK
#undef KV3_HOOK_OWN

// Labels of those tables that a campaign run names through other hook sets
// (the same old routine serves them), or by design.
const std::map<std::string, std::string>& labels_named_elsewhere() {
    static const std::map<std::string, std::string> labels = {
        {"0x00537520", "the launch's last step reports it by design; a known routine without effect"},
        {"0x0040cf20", "the mission load's option bit (MissionHooks option_bit_a)"},
        {"0x004ac860", "the mission load's stealth controls (MissionHooks new_stealth_controls)"},
        {"0x005a84c0", "the mission load names the stealth's node (MissionHooks name_entity_node)"},
        {"0x005a85e0", "an entity's position, asked each frame by the AI's and the vehicles' hooks"},
    };
    return labels;
}

// The campaign mission's run from the command line alone: it loads, names
// its load steps, launches the player's mech, and neither the player module
// nor the vehicles it makes report a fault (the field base finds its destroy
// animation among the world's); with --verbose none of the player's or the
// launch's operations is an unported routine.
TEST_F(Kv3Run, TheCampaignMissionLaunchesWithoutAPlayerReportOrAnUnportedLaunchStep) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    std::vector<std::string> env = kSessionEnv;
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "--verbose" : "plain");
        const std::string w = (dir / (verbose ? "verbose" : "plain")).string();
        std::vector<std::string> args = {"--write-dir",   w,          "--install", (dir / "game").string(),
                                         "--mission",     "c1m1",     "--hidden",  "--nosound",
                                         "--fixed-clock", "--frames", "90"};
        if (verbose) args.push_back("--verbose");
        const Outcome o = run(args, env);
        const std::string text = log(w);
        EXPECT_EQ(o.code, 0) << text;
        const std::size_t first = text.find("kv3: load: Loading [ c1 ]");
        const std::size_t ready = text.find("kv3: load: Ready To Launch");
        const std::size_t launched = text.find("kv3: launched the brul: ");
        ASSERT_NE(first, std::string::npos) << text;
        ASSERT_NE(ready, std::string::npos) << text;
        ASSERT_NE(launched, std::string::npos) << text;
        EXPECT_LT(first, ready);
        EXPECT_LT(ready, launched);
        for (const std::string& line : lines_of(text)) {
            if (line.rfind("kv3: report ", 0) == 0) {
                EXPECT_EQ(line.find(" player:"), std::string::npos) << line;
            }
        }
        EXPECT_TRUE(closed_with(text, 0)) << text;
        if (!verbose) continue;
        for (const char* label : kPlayerAndLaunchLabels) {
            if (label == nullptr || *label == '\0' || labels_named_elsewhere().count(label) != 0) continue;
            EXPECT_EQ(text.find("kv3: not ported: " + std::string(label) + "("), std::string::npos) << label;
        }
    }
}

// --fire holds the player's trigger from its frame on: the salvo rack of
// group 3 puts its shots in flight, and they fly their range and are gone
// before the next salvo. The player is put out in the open, 300 m from the
// AI's mech (the base's wall before the start stops a salvo within two
// frames, between two of the lines). Without the reader's tick the shots stood
// still for good; without the mech's own controls the trigger never reached
// the weapons. The mission is c1m2, where no tank or emplacement puts shots of
// its own in flight, and the run ends a second after the first salvo, before
// the next and before the AI's own rounds (which the count holds too) come in.
TEST_F(Kv3Run, TheFiredGroupsShotsFlyAndAreGoneAtTheirRange) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string w = (dir / "w").string();
    std::vector<std::string> env = kSessionEnv;
    const Outcome o = run({"--write-dir", w, "--install", (dir / "game").string(), "--mission", "c1m2",
                           "--hidden", "--nosound", "--fixed-clock", "--frame-ms", "33", "--frames", "60",
                           "--fire", "30", "--fire-group", "3", "--mech-ahead", "300"},
                          env);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    EXPECT_TRUE(has_line(text, "kv3: firing group 3: 1 weapons")) << text;
    int most = 0;
    int last = -1;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        int frame = 0;
        int shots = 0;
        if (std::sscanf(line.c_str(), "kv3: frame %d, %d shots in flight", &frame, &shots) != 2) continue;
        most = std::max(most, shots);
        last = shots;
    }
    EXPECT_GE(most, 1) << text;
    EXPECT_EQ(last, 0) << text;
    EXPECT_TRUE(closed_with(text, 0)) << text;
}
// The launch binds the player's commands to their keys: a scripted press of
// the team-chat key (numpad minus, the player's command 118) reaches the
// player's mech, which in a mission of one player opens the cheat console;
// the code typed into it and entered is applied. Without the chat key the
// same typing applies nothing.
TEST_F(Kv3Run, AScriptedKeyReachesThePlayersCommandInAMission) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    // "blueprint zemo" as key codes, then Enter.
    const int typed[] = {48, 38, 22, 18, 25, 19, 23, 49, 20, 57, 44, 18, 50, 24, 28};
    std::vector<std::string> env = kSessionEnv;
    for (const bool chat_key : {true, false}) {
        const std::string w = (dir / (chat_key ? "with" : "without")).string();
        std::vector<std::string> args = {
            "--write-dir", w,          "--install", (dir / "game").string(), "--mission",
            "c1m1",        "--hidden", "--nosound", "--fixed-clock",         "--frame-ms",
            "33",          "--frames", "200"};
        if (chat_key) args.insert(args.end(), {"--tap", "74@100"});
        int frame = 106;
        for (const int key : typed) {
            args.insert(args.end(), {"--tap", std::to_string(key) + "@" + std::to_string(frame)});
            frame += 3;
        }
        const Outcome o = run(args, env);
        const std::string text = log(w);
        EXPECT_EQ(o.code, 0) << text;
        EXPECT_EQ(has_line(text, "kv3: Cheat enabled: blueprint zemo"), chat_key) << text;
        EXPECT_TRUE(closed_with(text, 0)) << text;
    }
}
// A 32-bit shot as kv3 --shot writes it (blue, green, red, alpha, the bottom
// row first), read with row 0 at the top of the picture.
struct Shot {
    std::string bmp;
    std::size_t offset = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    unsigned char at(std::int32_t x, std::int32_t y, int channel) const {
        const std::size_t row = static_cast<std::size_t>(height - 1 - y);
        return static_cast<unsigned char>(
            bmp[offset + (row * static_cast<std::size_t>(width) + x) * 4 + channel]);
    }
};

// Reads the shot at `path`; what keeps it from being one, or empty.
std::string read_shot(const std::string& path, Shot& out) {
    out.bmp = kv3test::read_file(path);
    const std::string& bmp = out.bmp;
    if (bmp.size() < 54 || bmp.substr(0, 2) != "BM") return "not a BMP";
    const auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, bmp.data() + at, 4);
        return v;
    };
    if ((u32(28) & 0xFFFF) != 32u) return "not 32 bits a pixel";
    out.offset = u32(10);
    out.width = static_cast<std::int32_t>(u32(18));
    out.height = static_cast<std::int32_t>(u32(22));
    if (out.width <= 0 || out.height <= 0) return "no pixels";
    if (bmp.size() <
        out.offset + static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4)
        return "short pixel rows";
    return "";
}

// The salvo rack's shots show their model while they fly: four frames after
// the trigger the shot of a run that fires differs from the same frame of a
// run that does not in at least 200 pixels of the view between the HUD's
// instruments (a channel off by more than 32). The shots' nodes once flew
// with their model hung under them but undrawn, and aimed at the world's
// origin, out of sight, while the reticle's ray stayed unprojected.
TEST_F(Kv3Run, TheSalvoRacksShotsAreSeenInFlight) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    Shot pictures[2];
    for (const bool firing : {true, false}) {
        const std::string w = (dir / (firing ? "fire" : "still")).string();
        const std::string shot = (dir / (firing ? "fire.bmp" : "still.bmp")).string();
        std::vector<std::string> args = {"--write-dir",
                                         w,
                                         "--install",
                                         (dir / "game").string(),
                                         "--mission",
                                         "c1m1",
                                         "--hidden",
                                         "--nosound",
                                         "--fixed-clock",
                                         "--frame-ms",
                                         "33",
                                         "--frames",
                                         "36",
                                         "--shot",
                                         shot,
                                         "--shot-frame",
                                         "34"};
        if (firing) args.insert(args.end(), {"--fire", "30", "--fire-group", "3"});
        std::vector<std::string> env = kSessionEnv;
        const Outcome o = run(args, env);
        const std::string text = log(w);
        EXPECT_EQ(o.code, 0) << text;
        EXPECT_TRUE(closed_with(text, 0)) << text;
        ASSERT_EQ(read_shot(shot, pictures[firing ? 0 : 1]), "") << text;
    }
    const Shot& a = pictures[0];
    const Shot& b = pictures[1];
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    std::size_t differ = 0;
    for (std::int32_t y = a.height / 6; y < a.height * 11 / 12; ++y) {
        for (std::int32_t x = a.width / 12; x < a.width * 13 / 16; ++x) {
            bool off = false;
            for (int c = 0; c < 3; ++c) off = off || std::abs(a.at(x, y, c) - b.at(x, y, c)) > 32;
            differ += off ? 1 : 0;
        }
    }
    EXPECT_GE(differ, 200u) << "no shot is seen in flight";
}
// A mission's shot shows the synthetic world as a player sees it, loosely: a
// blue sky above and a green ground below, each textured (a flat or shaded
// colour gives a band one or two colours), and the picture not one colour.
// Drawing that stayed off the 3D output gave a black sky and untextured,
// near-black polygons. The shot is taken after the fade into the mission,
// some eight seconds in; frames of 33 ms keep it at its frame however busy
// the machine is.
TEST_F(Kv3Run, TheMissionsShotShowsTheSkyAndTheTexturedGround) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string w = (dir / "w").string();
    const std::string shot = (dir / "mission.bmp").string();
    std::vector<std::string> env = kSessionEnv;
    const Outcome o = run(
        {"--write-dir", w, "--install", (dir / "game").string(), "--mission", "c1m1", "--hidden", "--nosound",
         "--fixed-clock", "--frame-ms", "33", "--frames", "270", "--shot", shot, "--shot-frame", "260"},
        env);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    ASSERT_TRUE(fs::exists(shot)) << text;
    Shot picture;
    ASSERT_EQ(read_shot(shot, picture), "");
    const std::int32_t width = picture.width;
    const std::int32_t height = picture.height;
    const auto pixel = [&](std::int32_t x, std::int32_t y, int channel) { return picture.at(x, y, channel); };
    struct Band {
        double blue = 0, green = 0, red = 0;
        std::size_t colours = 0;  // among every third pixel of every third row
    };
    const auto band = [&](std::int32_t top, std::int32_t bottom, std::int32_t right) {
        Band b;
        std::size_t n = 0;
        std::set<std::uint32_t> colours;
        for (std::int32_t y = top; y < bottom; ++y) {
            for (std::int32_t x = 0; x < right; ++x, ++n) {
                b.blue += pixel(x, y, 0);
                b.green += pixel(x, y, 1);
                b.red += pixel(x, y, 2);
                if (y % 3 == 0 && x % 3 == 0) {
                    colours.insert(static_cast<std::uint32_t>(pixel(x, y, 0)) |
                                   static_cast<std::uint32_t>(pixel(x, y, 1)) << 8 |
                                   static_cast<std::uint32_t>(pixel(x, y, 2)) << 16);
                }
            }
        }
        b.blue /= static_cast<double>(n);
        b.green /= static_cast<double>(n);
        b.red /= static_cast<double>(n);
        b.colours = colours.size();
        return b;
    };
    // The sky left of the HUD's weapons list, whose panel and names stand
    // at the top right (from x 526 of 640).
    const Band sky = band(0, height / 5, width * 4 / 5);
    EXPECT_GT(sky.blue, 60.0) << "the sky is dark";
    EXPECT_GT(sky.blue, sky.red + 20.0) << "the sky is not blue";
    EXPECT_GE(sky.colours, 6u) << "the sky is untextured";
    const Band ground = band(height * 3 / 5, height, width);
    EXPECT_GT(ground.green, 40.0) << "the ground is dark";
    EXPECT_GT(ground.green, ground.red + 10.0) << "the ground is not green";
    EXPECT_GT(ground.green, ground.blue + 10.0) << "the ground is not green";
    EXPECT_GE(ground.colours, 6u) << "the ground is untextured";
    EXPECT_GE(band(0, height, width).colours, 30u) << "the picture is nearly one colour";
    EXPECT_TRUE(closed_with(text, 0)) << text;
}

// Instant Action as a player starts it from the menus, by the synthetic
// dialogs' clicks: INSTANT ACTION, the pilot Ranna and ACCEPT, the Instant
// Action screen's ACCEPT (world c1, the first scenario), then the briefing's
// LAUNCH once the mission has loaded. The mission loads in engine mode 2 from
// its own archive, qbd\c1\readeria1.qbd with its block ia1, not as the
// campaign's c1m1 (whose records alone hold truck_01); its first wave puts the
// enemy at one of the archive's start places (the radar's red blip), and the
// shot after the fade into the mission shows blue sky over green ground under
// the HUD. Without that archive the load says what is missing and the launch,
// finding no start for the player's mech, goes back to the main menu.
TEST_F(Kv3Run, InstantActionFromTheMenusLoadsItsOwnMissionInEngineModeTwo) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string install = (dir / "game").string();
    const std::string archive_line = "kv3: Instant Action loads in engine mode 2: qbd\\c1\\readeria1.qbd";
    const std::string missing_line =
        "kv3: Instant Action: qbd\\c1\\readeria1.qbd is not in the game files: the "
        "mission has no start places, so its launch goes back to the main menu";
    const auto play = [&](const std::string& tag, const std::string& shot) {
        const std::string w = (dir / ("w" + tag)).string();
        std::vector<std::string> args = {"--write-dir", w,    install,    "--hidden",   "--nosound",
                                         "--frame-ms",  "33", "--window", kSmallWindow, "--shot-any",
                                         "--frames",    "230"};
        for (const char* click : {"520,67@20", "150,135@35", "470,320@50", "540,438@70", "565,438@110"})
            args.insert(args.end(), {"--click-at", click});
        if (!shot.empty()) args.insert(args.end(), {"--shot", shot, "--shot-frame", "220"});
        const Outcome o = run(args, kSessionEnv, tag);
        EXPECT_EQ(o.code, 0) << o.err;
        return log(w) + o.err;
    };

    const std::string shot = (dir / "ia.bmp").string();
    const std::string text = play("ia", shot);
    EXPECT_TRUE(has_line(text, archive_line)) << text;
    // Nor a refusal of the old game's loose-data folder, which the screen no longer asks about.
    for (const char* fault :
         {"is not in the game files", "kv3: qbd\\c1\\readeria1.qbd:", "no block ia1", "placed no unit",
          "InstantAction: Unable to Create", "truck_01", "is outside the game's folders"})
        EXPECT_EQ(text.find(fault), std::string::npos) << fault << "\n" << text;
    EXPECT_LT(text.find(archive_line), text.find("kv3: state Core State")) << text;
    EXPECT_TRUE(closed_with(text, 0)) << text;

    Shot picture;
    ASSERT_EQ(read_shot(shot, picture), "") << text;
    const double sx = picture.width / 640.0;
    const double sy = picture.height / 480.0;
    struct Band {
        double red = 0, green = 0, blue = 0;
        std::size_t colours = 0;
    };
    // The mean colour and the colours among every other pixel of an area in the HUD's 640 x 480 units.
    const auto band = [&](int left, int top, int right, int bottom) {
        Band b;
        std::size_t n = 0;
        std::set<std::uint32_t> colours;
        for (auto y = static_cast<std::int32_t>(top * sy); y < static_cast<std::int32_t>(bottom * sy); ++y) {
            for (auto x = static_cast<std::int32_t>(left * sx); x < static_cast<std::int32_t>(right * sx);
                 ++x) {
                ++n;
                b.blue += picture.at(x, y, 0);
                b.green += picture.at(x, y, 1);
                b.red += picture.at(x, y, 2);
                if (x % 2 == 0 && y % 2 == 0)
                    colours.insert(picture.at(x, y, 0) | picture.at(x, y, 1) << 8 |
                                   picture.at(x, y, 2) << 16);
            }
        }
        b.red /= static_cast<double>(n);
        b.green /= static_cast<double>(n);
        b.blue /= static_cast<double>(n);
        b.colours = colours.size();
        return b;
    };
    // Between the radar and the compass, above the horizon: the sky.
    const Band sky = band(120, 40, 290, 110);
    EXPECT_GT(sky.blue, 60.0) << "the sky is dark";
    EXPECT_GT(sky.blue, sky.red + 20.0) << "the sky is not blue";
    EXPECT_GE(sky.colours, 6u) << "the sky is untextured";
    // Below the horizon, between the gauges: the ground.
    const Band ground = band(100, 300, 520, 400);
    EXPECT_GT(ground.green, 40.0) << "the ground is dark";
    EXPECT_GT(ground.green, ground.red + 10.0) << "the ground is not green";
    EXPECT_GT(ground.green, ground.blue + 10.0) << "the ground is not green";
    EXPECT_GE(ground.colours, 6u) << "the ground is untextured";
    // The HUD over them: the enemy's red blip inside the radar's circle (55, 55, radius 50).
    int red = 0;
    for (auto y = static_cast<std::int32_t>(10 * sy); y < static_cast<std::int32_t>(100 * sy); ++y) {
        for (auto x = static_cast<std::int32_t>(10 * sx); x < static_cast<std::int32_t>(100 * sx); ++x) {
            const double ux = x / sx - 55.0, uy = y / sy - 55.0;
            if (ux * ux + uy * uy < 45.0 * 45.0 && picture.at(x, y, 2) > 195 && picture.at(x, y, 1) < 60 &&
                picture.at(x, y, 0) < 60)
                ++red;
        }
    }
    EXPECT_GE(red, 4) << "no enemy's blip inside the radar's circle";

    fs::remove(dir / "game" / "qbd" / "c1" / "readeria1.qbd");
    const std::string without = play("none", "");
    EXPECT_TRUE(has_line(without, archive_line)) << without;
    EXPECT_TRUE(has_line(without, missing_line)) << without;
    const std::size_t load = without.find("kv3: state Load State");
    ASSERT_NE(load, std::string::npos) << without;
    EXPECT_NE(without.find("kv3: state Main State", load), std::string::npos) << "not back at the main menu\n"
                                                                              << without;
    EXPECT_EQ(without.find("kv3: state Core State"), std::string::npos) << without;
    EXPECT_TRUE(closed_with(without, 0)) << without;
}

// The pilot's Instant Action record counts the kills of the pilot's mech.
// A player starts Instant Action from the menus (INSTANT ACTION, the pilot
// Ranna, ACCEPT, the Instant Action screen's ACCEPT, the briefing's LAUNCH)
// and destroys the enemy by the fire drivers' aimed fire; the next start's
// pilot screen shows Ranna's record for Instant Action (GAMELIST at 120, 290,
// 220 wide, rows 18 apart from 296), whose first row, the kills, reads
// otherwise than a fresh Ranna's, and whose allies' and enemies' kills read
// as before. It once read 0 after any number of kills.
TEST_F(Kv3Run, ThePilotScreenCountsTheKillOfAWonInstantActionMission) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string install = (dir / "game").string();
    const std::string won = (dir / "won").string();
    {
        std::vector<std::string> args = {"--write-dir",
                                         won,
                                         "--install",
                                         install,
                                         "--hidden",
                                         "--nosound",
                                         "--fixed-clock",
                                         "--frame-ms",
                                         "33",
                                         "--window",
                                         kSmallWindow,
                                         "--seed",
                                         "4",
                                         "--mech-ahead",
                                         "80",
                                         "--fire",
                                         "30",
                                         "--fire-group",
                                         "1",
                                         "--fight-report",
                                         "120",
                                         "--frames",
                                         "4200"};
        for (const char* click : {"520,67@20", "150,135@35", "470,320@50", "540,438@100", "565,438@140"})
            args.insert(args.end(), {"--click-at", click});
        const Outcome o = run(args, kSessionEnv, "won");
        const std::string text = log(won);
        EXPECT_EQ(o.code, 0) << text;
        EXPECT_TRUE(has_line(text, "kv3: message: Objective met: Destroy every enemy mech")) << text;
        int kills = 0;
        for (std::size_t at = text.find("kv3: an AI mech destroyed at "); at != std::string::npos;
             at = text.find("kv3: an AI mech destroyed at ", at + 1))
            ++kills;
        ASSERT_EQ(kills, 1) << text;
        EXPECT_NE(text.find("dead: the player no, AI mechs 1 of 1;"), std::string::npos) << text;
    }
    // The pilot screen of INSTANT ACTION, Ranna chosen: after the win, and
    // in a fresh write folder.
    const auto pilot_screen = [&](const std::string& w, const std::string& name) {
        const std::string shot = (dir / (name + ".bmp")).string();
        const Outcome o = run(
            {"--write-dir", w, "--install", install, "--hidden", "--nosound", "--frame-ms", "33", "--window",
             kSmallWindow, "--shot-any", "--shot", shot, "--shot-frame", "60", "--click-at", "520,67@20"},
            kSessionEnv, name);
        EXPECT_EQ(o.code, 0) << log(w);
        EXPECT_NE(log(w).find("kv3: state Pilot State (frame "), std::string::npos) << log(w);
        kv3test::Picture picture;
        EXPECT_EQ(kv3test::read_bmp_file(shot, picture), "") << log(w);
        return picture;
    };
    const kv3test::Picture after = pilot_screen(won, "after");
    const kv3test::Picture before = pilot_screen((dir / "fresh").string(), "before");
    ASSERT_GT(after.width, 0);
    ASSERT_GT(before.width, 0);
    const kv3test::Area kills{122, 295, 214, 17}, allies{122, 313, 214, 17}, enemies{122, 331, 214, 17};
    for (const kv3test::Area& row : {kills, allies, enemies}) {
        SCOPED_TRACE(row.y);
        EXPECT_GT(kv3test::colour_count(kv3test::crop(after, row)), 2u) << "no words on the row";
        EXPECT_GT(kv3test::colour_count(kv3test::crop(before, row)), 2u) << "no words on the row";
    }
    EXPECT_GT(kv3test::share_off(kv3test::crop(after, kills), kv3test::crop(before, kills)), 0.0)
        << "the kill is not counted on the pilot screen";
    EXPECT_EQ(kv3test::share_off(kv3test::crop(after, allies), kv3test::crop(before, allies)), 0.0);
    EXPECT_EQ(kv3test::share_off(kv3test::crop(after, enemies), kv3test::crop(before, enemies)), 0.0);
}

// A world with an edge holds the player in: c1m1's player, who starts facing
// south 740 m from the grid's southern edge, walks on at full throttle for 60
// s (some 1300 m at its 81 kph) and ends against the edge's wall, inside the
// 1024 m square of ground. Before, it walked off the ground into the grey.
TEST_F(Kv3Run, TheWorldsEdgeHoldsAPlayerWhoWalksOnAtFullThrottle) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string w = (dir / "w").string();
    const Outcome o = run({"--write-dir", w, "--install", (dir / "game").string(), "--mission", "c1m1", "--hidden",
                           "--nosound", "--fixed-clock", "--frame-ms", "33", "--seed", "9", "--fight-report", "61",
                           "--tap", "11@5:6"},
                          kSessionEnv);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    // The HUD lines every 5 s: where the player stands, the last at 60 s.
    std::vector<std::pair<float, float>> at;
    for (std::size_t p = text.find("; the player at x "); p != std::string::npos;
         p = text.find("; the player at x ", p + 1)) {
        float x = 0.0f, z = 0.0f;
        if (std::sscanf(text.c_str() + p, "; the player at x %f z %f", &x, &z) == 2) at.emplace_back(x, z);
    }
    ASSERT_GE(at.size(), 13u) << text;
    const auto [x, z] = at.back();
    EXPECT_LT(z, 40.0f) << "the player never reached the southern edge\n" << text;
    EXPECT_GT(z, 0.0f) << "the player walked off the world\n" << text;
    EXPECT_GT(x, 0.0f) << text;
    EXPECT_LT(x, 1024.0f) << text;
    EXPECT_TRUE(closed_with(text, 0)) << text;
}

// The training world has no edge to walk off: a player who walks on from the
// start (facing south) at full throttle for 75 s leaves the 1024 m of its plan far
// behind (past z -256, where its grid of ground cells ends) and still walks
// at full speed over ground; the cockpit's picture then shows the ground,
// green and textured, under the sky, not the grey beyond an edge. Before,
// the ground ended at the plan's edge and the mech walked on into grey.
TEST_F(Kv3Run, TheTrainingWorldHasNoEdgeToWalkOffInto) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string w = (dir / "w").string();
    const std::string shot = (dir / "edge.bmp").string();
    const Outcome o = run({"--write-dir",
                           w,
                           "--install",
                           (dir / "game").string(),
                           "--mission",
                           "t1m1",
                           "--hidden",
                           "--nosound",
                           "--fixed-clock",
                           "--frame-ms",
                           "33",
                           "--window",
                           kSmallWindow,
                           "--seed",
                           "9",
                           "--fight-report",
                           "80",
                           "--frames",
                           "2600",
                           "--tap",
                           "11@80:81",
                           "--shot",
                           shot,
                           "--shot-frame",
                           "2420"},
                          kSessionEnv);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    const std::size_t hud = text.find("kv3: hud at 75.0");
    ASSERT_NE(hud, std::string::npos) << text;
    const std::string line = text.substr(hud, text.find('\n', hud) - hud);
    float speed = 0.0f, x = 0.0f, z = 0.0f;
    ASSERT_EQ(std::sscanf(line.c_str(), "kv3: hud at %*f s: speed %f kph", &speed), 1) << line;
    const std::size_t at = line.find("; the player at x ");
    ASSERT_NE(at, std::string::npos) << line;
    ASSERT_EQ(std::sscanf(line.c_str() + at, "; the player at x %f z %f", &x, &z), 2) << line;
    EXPECT_LT(z, -400.0f) << line;
    EXPECT_GT(speed, 70.0f) << line;
    kv3test::Picture p;
    ASSERT_EQ(kv3test::read_bmp_file(shot, p), "") << text;
    // The mean colour and the colours of an area given in the 640 x 480 HUD's units.
    const auto band = [&p](int left, int top, int right, int bottom) {
        double r = 0, g = 0, b = 0;
        std::set<int> colours;
        std::size_t n = 0;
        for (int y = top * p.height / 480; y < bottom * p.height / 480; ++y)
            for (int px = left * p.width / 640; px < right * p.width / 640; ++px) {
                const kv3test::Rgb c = p.at(px, y);
                r += c.r;
                g += c.g;
                b += c.b;
                colours.insert(c.r << 16 | c.g << 8 | c.b);
                ++n;
            }
        return std::tuple{r / static_cast<double>(n), g / static_cast<double>(n), b / static_cast<double>(n),
                          colours.size()};
    };
    // Below the horizon, between the gauges: the ground, olive and textured
    // (the grey past an edge is one colour, bluer than it is green or red).
    const auto [red, green, blue, colours] = band(100, 300, 520, 400);
    EXPECT_GT(green, 60.0) << "the ground is dark";
    EXPECT_GT(green, blue + 20.0) << "no ground: the grey past an edge";
    EXPECT_GT(red, blue + 10.0) << "no ground: the grey past an edge";
    EXPECT_GE(colours, 30u) << "the ground is untextured";
    EXPECT_TRUE(closed_with(text, 0)) << text;
}

// The cockpit shot two seconds into the synthetic game's second mission,
// whose AI mech waits by the pad, shows the HUD over the world: the radar's
// circle round its small size's centre (55, 55 of the 640 x 480 HUD, radius
// 50) in its green, the AI mech's red blip inside it, and the reticle's
// cross, in one of its four colours, at the screen's centre.
// The HUD once drew into a canvas no one laid over the 3D view, was never
// bound to the player's vehicle, and left its reticle at (0, 0). Two runs
// match loosely (at most 2 % of the pixels off by more than 32 in a channel).
TEST_F(Kv3Run, TheMissionsCockpitShotShowsTheRadarWithTheEnemysBlipAndTheReticle) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string w = (dir / "w").string();
    const std::string shot = (dir / "cockpit.bmp").string();
    std::vector<std::string> env = kSessionEnv;
    const Outcome o = run(
        {"--write-dir", w, "--install", (dir / "game").string(), "--mission", "c1m2", "--hidden", "--nosound",
         "--fixed-clock", "--frame-ms", "33", "--frames", "70", "--shot", shot, "--shot-frame", "60"},
        env);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    Shot picture;
    ASSERT_EQ(read_shot(shot, picture), "") << text;
    // The HUD's 640 x 480 units on the shot's pixels.
    const double sx = picture.width / 640.0;
    const double sy = picture.height / 480.0;
    struct Rgb {
        int r, g, b;
    };
    const auto near = [&](std::int32_t x, std::int32_t y, Rgb c, int slack) {
        if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return false;
        return std::abs(picture.at(x, y, 2) - c.r) <= slack && std::abs(picture.at(x, y, 1) - c.g) <= slack &&
               std::abs(picture.at(x, y, 0) - c.b) <= slack;
    };
    // The circle: of 48 points round it, those with the radar's green within
    // three pixels.
    int on_circle = 0;
    for (int k = 0; k < 48; ++k) {
        const double a = k * 2.0 * 3.14159265358979 / 48.0;
        const auto cx = static_cast<std::int32_t>((55.0 + 50.0 * std::cos(a)) * sx);
        const auto cy = static_cast<std::int32_t>((55.0 + 50.0 * std::sin(a)) * sy);
        bool found = false;
        for (std::int32_t dy = -3; dy <= 3 && !found; ++dy)
            for (std::int32_t dx = -3; dx <= 3 && !found; ++dx)
                found = near(cx + dx, cy + dy, {0, 255, 0}, 60);
        on_circle += found ? 1 : 0;
    }
    EXPECT_GE(on_circle, 40) << "the radar's circle is not drawn";
    // The enemy's blip: red pixels inside the circle.
    int red = 0;
    for (std::int32_t y = static_cast<std::int32_t>(10 * sy); y < static_cast<std::int32_t>(100 * sy); ++y) {
        for (std::int32_t x = static_cast<std::int32_t>(10 * sx); x < static_cast<std::int32_t>(100 * sx);
             ++x) {
            const double ux = x / sx - 55.0, uy = y / sy - 55.0;
            if (ux * ux + uy * uy < 45.0 * 45.0 && near(x, y, {255, 0, 0}, 60)) ++red;
        }
    }
    EXPECT_GE(red, 4) << "no red blip inside the radar's circle";
    // The reticle: a cross in one of its pictures' colours at the centre, not
    // a box filled with it.
    const Rgb reticle[] = {{40, 255, 40}, {255, 0, 0}, {255, 226, 4}, {255, 255, 255}};
    int cross = 0, box = 0;
    for (std::int32_t y = static_cast<std::int32_t>(225 * sy); y < static_cast<std::int32_t>(255 * sy); ++y) {
        for (std::int32_t x = static_cast<std::int32_t>(305 * sx); x < static_cast<std::int32_t>(335 * sx);
             ++x) {
            ++box;
            for (const Rgb& c : reticle) {
                if (near(x, y, c, 40)) {
                    ++cross;
                    break;
                }
            }
        }
    }
    EXPECT_GE(cross, 60) << "no reticle at the screen's centre";
    EXPECT_LE(cross, box / 2) << "the centre is one of the reticle's colours all over, not a cross";

    // Between the sky's far edge and the horizon the frame shows its clear
    // colour: the world's fog colour (0.55, 0.6, 0.7), not black.
    for (const std::int32_t x : {100, 550, 1100}) {
        const auto px = static_cast<std::int32_t>(x / 2 * sx), py = static_cast<std::int32_t>(220 * sy);
        EXPECT_TRUE(near(px, py, {140, 153, 178}, 12))
            << "at " << px << ", " << py << ": " << picture.at(px, py, 2) << " " << picture.at(px, py, 1)
            << " " << picture.at(px, py, 0);
    }

    // A second run of the same mission shoots the same picture, within 2 %.
    const std::string w2 = (dir / "w2").string();
    const std::string again = (dir / "again.bmp").string();
    const Outcome o2 = run({"--write-dir", w2, "--install", (dir / "game").string(), "--mission", "c1m2",
                            "--hidden", "--nosound", "--fixed-clock", "--frame-ms", "33", "--frames", "70",
                            "--shot", again, "--shot-frame", "60"},
                           env, "again");
    EXPECT_EQ(o2.code, 0) << log(w2);
    kv3test::Picture first, second;
    ASSERT_EQ(kv3test::read_bmp_file(shot, first), "");
    ASSERT_EQ(kv3test::read_bmp_file(again, second), "");
    EXPECT_LE(kv3test::share_off(first, second), 0.02) << "two runs of the same mission shot apart";
    EXPECT_TRUE(closed_with(text, 0)) << text;
}

// The enemy's blip sits where the radar puts a contact: the player is kept
// 300 m from the AI mech and turned to face it, so the blip lies straight up
// from the small circle's centre (55, 55), 300 m x 50 px / 1000 m (the player
// mech's sensor range) = 15 units away.
TEST_F(Kv3Run, TheEnemysBlipLiesAheadOnTheRadarAtItsDistanceOverTheRange) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string w = (dir / "w").string();
    const std::string shot = (dir / "ahead.bmp").string();
    std::vector<std::string> env = kSessionEnv;
    const Outcome o = run({"--write-dir", w, "--install", (dir / "game").string(), "--mission", "c1m1",
                           "--hidden", "--nosound", "--fixed-clock", "--frame-ms", "33", "--frames", "70",
                           "--shot", shot, "--shot-frame", "60", "--mech-ahead", "300"},
                          env);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    ASSERT_NE(text.find("kv3: the player 300 m from "), std::string::npos) << text;
    Shot picture;
    ASSERT_EQ(read_shot(shot, picture), "") << text;
    const double sx = picture.width / 640.0;
    const double sy = picture.height / 480.0;
    // The red pixels inside the circle, in HUD units.
    double cx = 0.0, cy = 0.0;
    int red = 0;
    for (std::int32_t y = 0; y < static_cast<std::int32_t>(110 * sy); ++y) {
        for (std::int32_t x = 0; x < static_cast<std::int32_t>(110 * sx); ++x) {
            const double ux = (x + 0.5) / sx, uy = (y + 0.5) / sy;
            const bool inside = (ux - 55.0) * (ux - 55.0) + (uy - 55.0) * (uy - 55.0) < 45.0 * 45.0;
            if (inside && picture.at(x, y, 2) > 200 && picture.at(x, y, 1) < 60 && picture.at(x, y, 0) < 60) {
                cx += ux;
                cy += uy;
                ++red;
            }
        }
    }
    ASSERT_GE(red, 4) << "no red blip inside the radar's circle";
    cx /= red;
    cy /= red;
    EXPECT_NEAR(cx, 55.0, 1.5) << "the blip is not straight ahead";
    EXPECT_NEAR(cy, 40.0, 2.0) << "the blip is not 15 units up";
    EXPECT_TRUE(closed_with(text, 0)) << text;
}

// The mechs cast their shadows along the mission's sun: with the player kept
// 40 m from the AI mech and facing it (both shadows at full strength), the
// mech stands near the centre in its textures (not black: its hull and trim
// colours, not the ground's green) and the ground ahead shows a dark green
// band, the ground darker than 0.6 of its row's middle value; the window leaves
// out the HUD's instruments at the sides and the bottom.
TEST_F(Kv3Run, TheMechsShadowsDarkenTheGroundAheadInTheSun) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string w = (dir / "w").string();
    const std::string shot = (dir / "shadows.bmp").string();
    std::vector<std::string> env = kSessionEnv;
    const Outcome o = run({"--write-dir", w, "--install", (dir / "game").string(), "--mission", "c1m1",
                           "--hidden", "--nosound", "--fixed-clock", "--frame-ms", "33", "--frames", "62",
                           "--shot", shot, "--shot-frame", "60", "--mech-ahead", "40"},
                          env);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    ASSERT_NE(text.find("kv3: the player 40 m from "), std::string::npos) << text;
    EXPECT_EQ(text.find("no entity casts one"), std::string::npos) << text;
    Shot picture;
    ASSERT_EQ(read_shot(shot, picture), "") << text;
    const std::int32_t x0 = picture.width / 12, x1 = picture.width * 13 / 16;
    std::size_t dark = 0;
    for (std::int32_t y = picture.height / 2; y < picture.height * 11 / 12; ++y) {
        std::vector<int> row;
        for (std::int32_t x = x0; x < x1; ++x)
            row.push_back(picture.at(x, y, 0) + picture.at(x, y, 1) + picture.at(x, y, 2));
        std::vector<int> sorted = row;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                         sorted.end());
        const int middle = sorted[sorted.size() / 2];
        for (std::int32_t x = x0; x < x1; ++x) {
            const int green = picture.at(x, y, 1);
            const bool ground = green > picture.at(x, y, 2) && green > picture.at(x, y, 0);
            dark += ground && row[static_cast<std::size_t>(x - x0)] * 10 < middle * 6 ? 1 : 0;
        }
    }
    EXPECT_GE(dark, 1000u) << "no shadow darkens the ground ahead";
    std::size_t mech = 0;
    for (std::int32_t y = picture.height * 56 / 100; y < picture.height * 85 / 100; ++y) {
        for (std::int32_t x = picture.width * 2 / 5; x < picture.width * 3 / 5; ++x) {
            const int b = picture.at(x, y, 0), g = picture.at(x, y, 1), r = picture.at(x, y, 2);
            mech += r + g + b > 90 && g <= std::max(r, b) ? 1 : 0;
        }
    }
    EXPECT_GE(mech, 2000u) << "the mech ahead is not drawn in its textures";
    EXPECT_TRUE(closed_with(text, 0)) << text;
}

// The synthetic game's second mission played through: its load logs each
// step with its milliseconds up to "Ready To Launch"; 240 seconds in (frame
// 7200 or so of the mission), nobody having shot it, the raid clock's delayed
// update destroys the target, which meets the primary
// objective and wins the mission; the player then leaves it with the exit
// command (Ctrl+Q; the valve's "missioncomplete" does nothing, as in the old
// game): the states go Load, Core, Win in that order, the objective's message
// logged on the way.
TEST_F(Kv3Run, TheSyntheticMissionIsWonWhenTheRaidClockDestroysItsTarget) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string w = (dir / "w").string();
    std::vector<std::string> env = kSessionEnv;
    const Outcome o = run({"--write-dir",
                           w,
                           "--install",
                           (dir / "game").string(),
                           "--mission",
                           "c1m2",
                           "--hidden",
                           "--nosound",
                           "--fixed-clock",
                           "--frame-ms",
                           "33",
                           "--frames",
                           "7700",
                           "--verbose",
                           "--tap",
                           "29@7600:7610",
                           "--tap",
                           "16@7603:7606",
                           "--window",
                           kSmallWindow},
                          env);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    std::size_t at = 0;
    for (const char* step :
         {"Loading [ c1 ]", "Loading InOut data", "Creating Objectives", "Ready To Launch"}) {
        const std::size_t found = text.find(std::string("kv3: load: ") + step + " (", at);
        ASSERT_NE(found, std::string::npos) << step << "\n" << text;
        EXPECT_NE(text.find(" ms)\n", found), std::string::npos) << step;
        at = found;
    }
    at = 0;
    // The met objective's message is in the log before the mission is won.
    for (const char* state :
         {"kv3: state Load State", "kv3: state Core State",
          "kv3: message: Objective met: Destroy the target vehicle\n", "kv3: state Win State"}) {
        const std::size_t found = text.find(state, at);
        ASSERT_NE(found, std::string::npos) << state << "\n" << text;
        at = found;
    }
    // The valve actions and the end transition are carried out, not reported.
    for (const char* label : {"0x0048ef00", "0x004e2120", "0x004d3d30", "objective.entity_alive",
                              "objective.show_message", "obj.vt+0x50"})
        EXPECT_EQ(text.find(label), std::string::npos) << label;
    // The target's valve asks for the mission's completion: reported, once.
    const std::size_t complete = text.find("kv3: not ported: 0x0048f710");
    EXPECT_NE(complete, std::string::npos) << text;
    EXPECT_EQ(text.find("kv3: not ported: 0x0048f710", complete + 1), std::string::npos) << text;
    EXPECT_TRUE(closed_with(text, 0)) << text;
}
// The old routines the field-base hooks stand for, from their table.
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) LABEL,
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS) LABEL,
const char* const kFieldBaseLabels[] = {
#include "korv3/fieldbase/field_base_hooks.def"
};
#undef KV3_HOOK
#undef KV3_HOOK_OWN

// The field base called from the cockpit: in mission c1m2 the "Mcb command"
// key (M) picks the bases' one point, on the player's start, and a second
// press calls them there. The base drives round its compound to its place,
// and once the player's mech is shut down (S) inside the point's 12 m it
// backs in, opens and after twelve seconds repairs the mech (the repair's
// line; the mission is no campaign, so no store pays for armour), then drives
// out; with --verbose none of the field-base hooks' slots on the way is an
// unported routine. Without the second press, or with the mech left running,
// the base never docks and nothing is repaired.
TEST_F(Kv3Run, TheMcbCommandKeyCallsTheFieldBaseWhichDocksAndRepairsTheShutDownMech) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    constexpr const char* kRepaired =
        "kv3: repair: the player's armour (standard, tech 2): no store (not a campaign): not restored";
    struct Case {
        const char* name;
        std::vector<std::string> taps;
        bool regroup;
        bool repaired;
    };
    // Without the MFB REGROUP upgrade a base that stands still is never
    // counted as arrived: only its place's deploy tells its arrival.
    const Case cases[] = {
        {"called_shut_down", {"50@100", "50@110", "31@120"}, true, true},
        {"called_shut_down_no_regroup", {"50@100", "50@110", "31@120"}, false, true},
        {"point_picked_only", {"50@100", "31@120"}, true, false},
        {"called_running", {"50@100", "50@110"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string w = (dir / c.name).string();
        if (!c.regroup) kv3test::write_file(fs::path(w) / "kv3.cfg", "upgrade_mfb_regroup=0\n");
        std::vector<std::string> args = {"--write-dir",           w,           "--install",
                                         (dir / "game").string(), "--mission", "c1m2"};
        args.insert(args.end(), {"--hidden", "--nosound", "--fixed-clock", "--frame-ms", "33", "--frames",
                                 "1900", "--window", kSmallWindow});
        for (const std::string& tap : c.taps) args.insert(args.end(), {"--tap-ingame", tap});
        if (c.repaired && c.regroup) args.push_back("--verbose");
        const Outcome o = run(args, kSessionEnv);
        const std::string text = log(w);
        EXPECT_EQ(o.code, 0) << text;
        for (const char* label : kFieldBaseLabels) {
            if (label[0] == '\0') continue;
            EXPECT_EQ(text.find(label), std::string::npos) << label;
        }
        const std::size_t repaired = text.find(std::string(kRepaired) + "\n");
        EXPECT_EQ(repaired != std::string::npos, c.repaired) << text;
        if (repaired != std::string::npos) {
            EXPECT_EQ(text.find(kRepaired, repaired + 1), std::string::npos) << "one repair a call\n" << text;
        }
        EXPECT_TRUE(closed_with(text, 0)) << text;
    }
}

// The old routines a --verbose run of the synthetic mission still reaches, as
// its end-of-run summary names them: each label once, in order.
std::vector<std::string> reached_old_routines(const std::string& text) {
    std::vector<std::string> labels;
    const std::string head = " original functions reached that are not ported:\n";
    const std::size_t at = text.find(head);
    if (at == std::string::npos) return labels;
    std::size_t line = at + head.size();
    while (line < text.size() && text.compare(line, 2, "  ") == 0) {
        const std::size_t end = text.find('\n', line);
        const std::string row = text.substr(line + 2, end - line - 2);
        // Each entry is its label and " x" with its count; a label may hold spaces.
        std::size_t from = 0;
        for (std::size_t i = 0; i + 2 <= row.size(); ++i) {
            if (row.compare(i, 2, " x") != 0 || i + 2 >= row.size() ||
                !std::isdigit(static_cast<unsigned char>(row[i + 2])))
                continue;
            std::size_t j = i + 2;
            while (j < row.size() && std::isdigit(static_cast<unsigned char>(row[j]))) ++j;
            if (j != row.size() && row[j] != ' ') continue;
            labels.push_back(row.substr(from, i - from));
            from = j + 1;
            i = j;
        }
        if (end == std::string::npos) break;
        line = end + 1;
    }
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    return labels;
}

TEST(Kv3VerboseSummary, TheReachedRoutinesAreReadLabelByLabel) {
    const std::string text =
        "kv3: 5 original functions reached that are not ported:\n"
        "  0x0040f040 x1 HUD text timer x12 [0x0060861c]+0x14 x796\n"
        "  mission edit start x1 0x0040f040 x3\n"
        "kv3: 27 more reached, known (the program's own, deferred, or without effect):\n"
        "  0x0040f7f0 x1: deferred\n";
    EXPECT_EQ(reached_old_routines(text),
              (std::vector<std::string>{"0x0040f040", "HUD text timer", "[0x0060861c]+0x14",
                                        "mission edit start"}));
    EXPECT_TRUE(reached_old_routines("kv3: closed, result 0\n").empty());
}

// The synthetic game's missions run with --verbose: every old routine a run
// still reaches is one of its written table's, each a step or slot still
// without its work, with why (the tables are written by hand, never from a
// run). The second mission is played through to its win; the first is run as
// a new player tries it, with the AI's mech ahead. A change that makes another
// routine reachable fails here; one that fills a slot drops its line from the
// tables.
TEST_F(Kv3Run, TheSyntheticMissionsVerboseRunsReachOnlyTheOldRoutinesOfTheirTables) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const struct {
        const char* mission;
        const char* table;
        const char* frames;
        std::vector<std::string> more;
    } cases[] = {
        {"c1m2", "verbose_c1m2_routines.txt", "7700", {"--tap", "29@7600:7610", "--tap", "16@7603:7606"}},
        {"c1m1", "verbose_c1m1_routines.txt", "900", {"--mech-ahead", "60"}},
    };
    for (const auto& c : cases) {
        const std::string w = (dir / (std::string("w_") + c.mission)).string();
        std::vector<std::string> env = kSessionEnv;
        std::vector<std::string> args = {"--write-dir",
                                         w,
                                         "--install",
                                         (dir / "game").string(),
                                         "--mission",
                                         c.mission,
                                         "--hidden",
                                         "--nosound",
                                         "--fixed-clock",
                                         "--frame-ms",
                                         "33",
                                         "--frames",
                                         c.frames,
                                         "--verbose",
                                         "--window",
                                         kSmallWindow};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const Outcome o = run(args, env, std::string("verbose_") + c.mission);
        const std::string text = log(w);
        EXPECT_EQ(o.code, 0) << c.mission << "\n" << text;
        const fs::path table_path = fs::path(KV3_PROGRAM_FIXTURES) / c.table;
        std::set<std::string> allowed;
        std::istringstream in(kv3test::read_file(table_path));
        for (std::string line; std::getline(in, line);) {
            const std::size_t tab = line.find('\t');
            if (line.empty()) continue;
            ASSERT_NE(tab, std::string::npos) << "a table line without its reason: " << line;
            ASSERT_GT(line.size(), tab + 1) << "a table line without its reason: " << line;
            allowed.insert(line.substr(0, tab));
        }
        EXPECT_FALSE(allowed.empty()) << c.table;
        const std::vector<std::string> reached = reached_old_routines(text);
        EXPECT_FALSE(reached.empty()) << c.mission << "\n" << text;
        for (const std::string& label : reached)
            EXPECT_TRUE(allowed.count(label) != 0) << c.mission << ": " << label << "\n" << text;
        EXPECT_TRUE(closed_with(text, 0)) << c.mission << "\n" << text;
    }
}
// The mission run driver on the synthetic mission: a shot with a series of two
// before it, the pictures named by their frames; and the state print after 20
// fixed steps, the same dump and hash in two runs with the same seed, another
// hash with another seed.
TEST_F(Kv3Run, TheMissionRunDriverShootsItsSeriesAndPrintsTheSameStateTwice) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    std::vector<std::string> env = kSessionEnv;
    const std::vector<std::string> mission = {
        "--install", (dir / "game").string(), "--mission", "c1m1", "--hidden", "--nosound"};
    const auto start = [&](const std::string& name, std::vector<std::string> more) {
        std::vector<std::string> args = {"--write-dir", (dir / name).string()};
        args.insert(args.end(), mission.begin(), mission.end());
        args.insert(args.end(), more.begin(), more.end());
        const Outcome o = run(args, env, name);
        const std::string text = log((dir / name).string());
        EXPECT_EQ(o.code, 0) << text;
        EXPECT_TRUE(closed_with(text, 0)) << text;
        return text;
    };
    const std::string shot = (dir / "a.bmp").string();
    const std::string text = start("shots", {"--shot", shot, "--shot-frame", "30", "--shot-series", "3"});
    EXPECT_TRUE(has_line(text, "kv3: wrote " + shot + " (frame 30)")) << text;
    for (const char* name : {"a_28.bmp", "a_29.bmp", "a.bmp"}) EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_FALSE(fs::exists(dir / "a_27.bmp"));
    EXPECT_FALSE(fs::exists(dir / "a_30.bmp"));

    const auto dump = [&](const std::string& name, const char* seed) {
        const std::string t = start(name, {"--fixed-clock", "--frame-ms", "33", "--frames", "600",
                                           "--step-state", "20", "--seed", seed});
        const std::size_t at = t.find("kv3: state after 20 steps\n");
        EXPECT_NE(at, std::string::npos) << t;
        const std::size_t hash = t.find("\nhash ", at);
        EXPECT_NE(hash, std::string::npos) << t;
        return at == std::string::npos || hash == std::string::npos
                   ? std::string()
                   : t.substr(at, t.find('\n', hash + 1) - at);
    };
    const std::string first = dump("seed5", "5");
    EXPECT_EQ(dump("seed5again", "5"), first);
    const std::string other = dump("seed6", "6");
    EXPECT_NE(other.substr(other.find("\nhash ")), first.substr(first.find("\nhash ")));
}
// A run of fixed frame steps repeats itself without a --seed: two runs of the
// synthetic mission, started in different calendar seconds, shoot the same
// picture of frame 1200 and fade out on the same frame. The mission's end once
// moved from run to run, since the decal client seeded the game's random
// numbers from the wall clock's seconds, and the shots differed from frame 471.
TEST_F(Kv3Run, AMissionOfFixedFrameStepsRepeatsItselfWithoutASeed) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const auto shoot = [&](const std::string& name) {
        const std::string shot = (dir / (name + ".bmp")).string();
        const Outcome o = run(
            {"--write-dir", (dir / name).string(), "--install", (dir / "game").string(), "--mission", "c1m1",
             "--fixed-clock", "--frame-ms", "33", "--hidden", "--shot", shot, "--shot-frame", "1200"},
            kSessionEnv, name);
        const std::string text = log((dir / name).string());
        EXPECT_EQ(o.code, 0) << text;
        EXPECT_TRUE(has_line(text, "kv3: wrote " + shot + " (frame 1200)")) << text;
        const std::size_t fade = text.rfind("kv3: state Fade State (frame ");
        const std::string faded =
            fade == std::string::npos ? std::string() : text.substr(fade, text.find('\n', fade) - fade);
        return std::pair{kv3test::read_file(shot), faded};
    };
    const auto first = shoot("first");
    // The second run starts in a later calendar second than the first ended in.
    const std::time_t ended = std::time(nullptr);
    while (std::time(nullptr) <= ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto second = shoot("second");
    EXPECT_FALSE(first.second.empty());
    EXPECT_EQ(second.second, first.second);
    EXPECT_FALSE(first.first.empty());
    EXPECT_TRUE(second.first == first.first) << "the two runs' shots of frame 1200 differ";
}
// The path in metres that the fight report written at `seconds` gives after
// the mark ("the player's " or "the AI's "); NaN without the report.
double fight_path_after(const std::string& text, int seconds, const std::string& who) {
    const std::size_t fight = text.find("kv3: fight after " + std::to_string(seconds) + ".0 s: ");
    if (fight == std::string::npos) return std::nan("");
    const std::string mark = "paths: the AI's ";
    const std::size_t paths = text.find(mark, fight);
    if (paths == std::string::npos) return std::nan("");
    const std::string of = who == "the AI's " ? mark : ", " + who;
    const std::size_t at = text.find(of, paths);
    return at != std::string::npos ? std::strtod(text.c_str() + at + of.size(), nullptr) : std::nan("");
}
// --walk on the synthetic mission: the full-throttle key pressed at frame 2
// walks the player's mech out over the open ground its start faces, and the
// fight report's path is the walked distance: more than 30 m and less than
// the 136 m its top speed (22.5 m/s) gives in the report's 8 seconds at a
// throttle rising toward full at the brul's rate (1 - e^(-t/2): 22.5 x (8 -
// 2 (1 - e^-4)) m). Without the key the mech stands. The player's
// mech had no control source to drive it (0 m), and once it had one it was
// held back by the AI's mech, which the sensors, like every mech, placed at
// the world's origin, right on top of the player.
TEST_F(Kv3Run, TheWalkKeyWalksThePlayersMechAndItsPathIsTheWalkedDistance) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    std::vector<std::string> env = kSessionEnv;
    constexpr double kTopSpeed = 22.5, kSeconds = 8.0;
    const double most = kTopSpeed * (kSeconds - 2.0 * (1.0 - std::exp(-kSeconds / 2.0)));
    for (const bool walk : {true, false}) {
        const std::string w = (dir / (walk ? "walk" : "stand")).string();
        std::vector<std::string> args = {
            "--write-dir", w,          "--install", (dir / "game").string(), "--mission",
            "c1m1",        "--hidden", "--nosound", "--fixed-clock",         "--frame-ms",
            "33",          "--frames", "600",       "--fight-report",        "8"};
        if (walk) args.push_back("--walk");
        const Outcome o = run(args, env);
        const std::string text = log(w);
        EXPECT_EQ(o.code, 0) << text;
        EXPECT_NE(text.find("kv3: launched the brul: "), std::string::npos) << text;
        const double path = fight_path_after(text, 8, "the player's ");
        ASSERT_FALSE(std::isnan(path)) << text;
        if (walk) {
            EXPECT_GT(path, 30.0) << text;
            EXPECT_LT(path, most) << text;
        } else {
            EXPECT_EQ(path, 0.0) << text;
        }
        EXPECT_NE(text.find("dead: the player no"), std::string::npos) << text;
        EXPECT_TRUE(closed_with(text, 0)) << text;
    }
}
// The throttle keys on the open ground of the second mission: Up held from frame 20 adds
// 0.025 a step to the throttle asked for, up to 1; key 5 asks 0.5 and holds
// it. The throttle the mech has follows at the brul's throttle-up rate (0.5 a
// second), each step t: d = fast_exp(-0.5 t), throttle = throttle d + asked
// (1 - d), fast_exp(x) the float whose bits are int(x 12102200) + 0x3F800000.
// Ten seconds of the mission clock are some 280 steps of the key; the legs
// then walk at the throttle's share of the top speed (22.5 m/s).
TEST_F(Kv3Run, TheThrottleKeysMoveTheThrottleAtTheMechsRateAndItWalksAtThatSpeed) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const auto fast_exp = [](float x) {
        const auto bits = static_cast<std::int32_t>(x * 12102200.0f) + 0x3F800000;
        float out = 0.0f;
        std::memcpy(&out, &bits, sizeof out);
        return out;
    };
    constexpr float kStep = 1.0f / 30.0f, kTopSpeed = 22.5f;
    const struct {
        const char* name;
        const char* tap;
        float step_up;  // added to the throttle asked for each step, or
        float asked;    // the throttle asked for at once
    } cases[] = {{"up held", "200@20:400", 0.025f, 0.0f}, {"key 5", "6@20", 0.0f, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float asked = 0.0f, throttle = 0.0f;
        const float d = fast_exp(-0.5f * kStep);
        for (int n = 0; n < 280; ++n) {
            asked = c.step_up > 0.0f ? std::min(1.0f, asked + c.step_up) : c.asked;
            throttle = throttle * d + asked * (1.0f - d);
        }
        const std::string w = (dir / c.name).string();
        const Outcome o = run({"--write-dir", w, "--install", (dir / "game").string(), "--mission", "c1m2",
                               "--hidden", "--nosound", "--fixed-clock", "--frame-ms", "33", "--window",
                               kSmallWindow, "--fight-report", "10", "--seed", "7", "--tap", c.tap},
                              kSessionEnv);
        const std::string text = log(w);
        EXPECT_EQ(o.code, 0) << text;
        const std::size_t at = text.find("; the player's throttle ");
        ASSERT_NE(at, std::string::npos) << text;
        float got = 0.0f, target = 0.0f, speed = 0.0f;
        ASSERT_EQ(std::sscanf(text.c_str() + at, "; the player's throttle %f (target %f), speed %f m/s", &got,
                              &target, &speed),
                  3)
            << text;
        EXPECT_FLOAT_EQ(target, asked) << text;
        EXPECT_NEAR(got, throttle, 0.02f * throttle) << text;
        EXPECT_GE(speed, 0.9f * got * kTopSpeed) << text;
    }
}
// The AI's mech of the synthetic game's second mission, its activation range
// 600 m: with the player kept 150 m from it, it wakes once the mission has
// begun and walks (it stood still while its brain was never let run, and then
// while its turn never reached its legs); with the player where the mission
// puts it, some 650 m off, it stays dormant and stands.
TEST_F(Kv3Run, TheAisMechWalksOnceThePlayerIsWithinItsActivationRange) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    std::vector<std::string> env = kSessionEnv;
    for (const bool near : {true, false}) {
        const std::string w = (dir / (near ? "near" : "far")).string();
        std::vector<std::string> args = {
            "--write-dir", w,          "--install", (dir / "game").string(), "--mission",
            "c1m2",        "--hidden", "--nosound", "--fixed-clock",         "--frame-ms",
            "33",          "--frames", "600",       "--fight-report",        "8"};
        if (near) args.insert(args.end(), {"--mech-ahead", "150"});
        const Outcome o = run(args, env);
        const std::string text = log(w);
        EXPECT_EQ(o.code, 0) << text;
        const double path = fight_path_after(text, 8, "the AI's ");
        ASSERT_FALSE(std::isnan(path)) << text;
        if (near) {
            EXPECT_GT(path, 20.0) << text;
        } else {
            EXPECT_EQ(path, 0.0) << text;
        }
        EXPECT_TRUE(closed_with(text, 0)) << text;
    }
}
// The mechs' positions in a --step-state dump, in its order: the last three
// of each mech's twelve transform words.
std::vector<std::array<float, 3>> dumped_positions(const std::string& text) {
    std::vector<std::array<float, 3>> out;
    const std::size_t at = text.find("kv3: state after ");
    if (at == std::string::npos) return out;
    std::istringstream lines(text.substr(at));
    std::string line;
    std::getline(lines, line);  // the head line
    std::getline(lines, line);  // steps, seed and clock
    while (std::getline(lines, line) && line.rfind("mech ", 0) == 0) {
        std::istringstream words(line.substr(line.find(':') + 1));
        std::array<float, 3> position{};
        std::string word;
        for (int i = 0; i < 12 && words >> word; ++i) {
            if (i >= 9)
                position[static_cast<std::size_t>(i - 9)] =
                    std::bit_cast<float>(static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
        }
        out.push_back(position);
    }
    return out;
}
// The player's torso twist in a --step-state dump: the first mech's word
// after its transform (12), velocity (3), heat, jump fuel and coolant (3),
// throttles (2) and free look (2); NaN without the dump.
float dumped_player_twist(const std::string& text) {
    const std::size_t at = text.find("kv3: state after ");
    const std::size_t mech = at == std::string::npos ? at : text.find("mech 0:", at);
    if (mech == std::string::npos) return std::nanf("");
    std::istringstream words(text.substr(mech + 7, text.find('\n', mech) - mech - 7));
    std::string word;
    for (int i = 0; i <= 22; ++i)
        if (!(words >> word)) return std::nanf("");
    return std::bit_cast<float>(static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
}
// The state print's scripted mouse sweep (steps 340 to 399, added to the
// input module's motion as the mouse's own is) twists the player's torso
// between steps 359 and 379, where no key is held and the sweep moves 25 px a
// step to the left. (Kv3Clicks.TheMouseTwistsThePlayersTorso moves the
// display's own pointer.)
TEST_F(Kv3Run, TheStepStatesMouseSweepTwistsThePlayersTorso) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const auto twist_at = [&](int steps) {
        const std::string name = "twist" + std::to_string(steps);
        const Outcome o =
            run({"--write-dir", (dir / name).string(), "--install", (dir / "game").string(), "--mission",
                 "c1m1", "--hidden", "--nosound", "--fixed-clock", "--frame-ms", "33", "--window",
                 kSmallWindow, "--frames", "420", "--step-state", std::to_string(steps)},
                kSessionEnv, name);
        const std::string text = log((dir / name).string());
        EXPECT_EQ(o.code, 0) << text;
        const float twist = dumped_player_twist(text);
        EXPECT_FALSE(std::isnan(twist)) << text;
        return twist;
    };
    const float before = twist_at(359);
    const float after = twist_at(379);
    EXPECT_GT(std::fabs(after - before), 0.05f) << before << " then " << after;
}
// The synthetic game's first mission is a fight: its AI mech starts some
// 470 m from the player, within its activation range, wakes and comes at the
// player along its net. Half a minute in no objective is met (the target and
// the player's mech both stand, and no valve or timer ends the mission), and
// the two mechs, 470 m apart a second in, are much nearer twenty seconds in.
TEST_F(Kv3Run, TheFirstMissionsAiMechWakesAndComesAtThePlayer) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    std::vector<std::string> env = kSessionEnv;
    const auto start = [&](const std::string& name, std::vector<std::string> more) {
        std::vector<std::string> args = {"--write-dir",
                                         (dir / name).string(),
                                         "--install",
                                         (dir / "game").string(),
                                         "--mission",
                                         "c1m1",
                                         "--hidden",
                                         "--nosound",
                                         "--fixed-clock",
                                         "--frame-ms",
                                         "33",
                                         "--window",
                                         kSmallWindow};
        args.insert(args.end(), more.begin(), more.end());
        const Outcome o = run(args, env, name);
        const std::string text = log((dir / name).string());
        EXPECT_EQ(o.code, 0) << text;
        EXPECT_TRUE(closed_with(text, 0)) << text;
        return text;
    };
    // The mission's clock starts with the mission, after the load and the fade
    // in: more frames than its 20 s are let run, and the report ends the run.
    // (By 30 s the AI's fire may have destroyed the standing player.)
    const std::string fight = start("fight", {"--frames", "1000", "--fight-report", "20"});
    EXPECT_NE(fight.find("kv3: launched the brul: "), std::string::npos) << fight;
    EXPECT_NE(fight.find("kv3: fight after 20.0 s: "), std::string::npos) << fight;
    EXPECT_NE(fight.find(", AI mechs 0 of 1;"), std::string::npos) << fight;
    EXPECT_GT(fight_path_after(fight, 20, "the AI's "), 100.0) << fight;
    EXPECT_EQ(fight.find("Objective met"), std::string::npos) << fight;
    EXPECT_EQ(fight.find("kv3: state Win State"), std::string::npos) << fight;

    const auto distance_at = [&](int steps) {
        const std::string text = start("steps" + std::to_string(steps),
                                       {"--frames", "900", "--step-state", std::to_string(steps)});
        const std::vector<std::array<float, 3>> mechs = dumped_positions(text);
        EXPECT_EQ(mechs.size(), 2u) << text;
        if (mechs.size() != 2u) return std::nan("");
        return std::hypot(static_cast<double>(mechs[0][0] - mechs[1][0]),
                          static_cast<double>(mechs[0][2] - mechs[1][2]));
    };
    const double first = distance_at(30);
    const double later = distance_at(600);
    EXPECT_GT(first, 400.0);
    EXPECT_LT(first, 600.0) << "within the AI's activation range";
    EXPECT_LT(later, first - 150.0) << "the AI closes in";
}
// A state print asked for past the end: the synthetic first mission, its
// player standing still, turned from the open ground toward the base (its
// back to the AI's way in), is lost to the AI's fire some 3,500 steps in
// (seed 9), and a --step-state of 5,000 with no --frames ends by itself once
// the mission has ended, as a failure with one line; a --frames run that
// stops before the step fails the same way.
TEST_F(Kv3Run, AStepStatePastTheMissionsEndEndsTheRunAsAFailure) {
    KV3_NEED_DISPLAY();
    time_limit = "60";
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const auto start = [&](const std::string& name, std::vector<std::string> more) {
        std::vector<std::string> args = {"--write-dir",
                                         (dir / name).string(),
                                         "--install",
                                         (dir / "game").string(),
                                         "--mission",
                                         "c1m1",
                                         "--hidden",
                                         "--nosound",
                                         "--fixed-clock",
                                         "--frame-ms",
                                         "33",
                                         "--window",
                                         kSmallWindow,
                                         "--seed",
                                         "9",
                                         "--tap",
                                         "203@2:100"};
        args.insert(args.end(), more.begin(), more.end());
        const Outcome o = run(args, kSessionEnv, name);
        const std::string text = log((dir / name).string());
        EXPECT_EQ(o.code, 1) << "124: it never ended; " << text;
        EXPECT_TRUE(closed_with(text, 1)) << text;
        EXPECT_EQ(text.find("kv3: state after 5000 steps\n"), std::string::npos) << text;
        return text;
    };
    const std::string ended = start("ended", {"--step-state", "5000"});
    const std::string said = "kv3: state after 5000 steps not reached: the mission ended at step ";
    const std::size_t at = ended.find(said);
    ASSERT_NE(at, std::string::npos) << ended;
    const long step = std::strtol(ended.c_str() + at + said.size(), nullptr, 10);
    EXPECT_GT(step, 300) << ended;
    EXPECT_LT(step, 5000) << ended;
    EXPECT_EQ(ended.find("not reached", at + said.size()), std::string::npos) << "said once: " << ended;

    const std::string stopped = start("stopped", {"--step-state", "5000", "--frames", "60"});
    EXPECT_NE(stopped.find("kv3: state after 5000 steps not reached: the run ended at step "),
              std::string::npos)
        << stopped;
}
// The valve map of the synthetic game's second mission, written on the first
// frame the mission runs, ends the run with 0 and equals its golden document.
TEST_F(Kv3Run, TheValveMapOfTheSyntheticMissionIsWrittenOnItsFirstFrameAndEndsTheRun) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string w = (dir / "w").string();
    const fs::path out = dir / "out";
    std::vector<std::string> env = kSessionEnv;
    const Outcome o =
        run({"--write-dir", w, "--install", (dir / "game").string(), "--mission", "c1m2", "--valve-map",
             out.string(), "--hidden", "--nosound", "--fixed-clock", "--frames", "600"},
            env);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    EXPECT_NE((o.out + text)
                  .find("kv3: valve map: " + (out / "c1m2.md").string() +
                        ", 8 valves, 0 vlist entries, 5 valves.qrd records\n"),
              std::string::npos)
        << o.out << text;
    ASSERT_TRUE(fs::exists(out / "c1m2.md")) << text;
    EXPECT_EQ(kv3test::read_file(out / "c1m2.md"),
              kv3test::read_file(fs::path(KV3_PROGRAM_FIXTURES) / "valve_map_c1m2.md"));
    EXPECT_TRUE(closed_with(text, 0)) << text;
}

// The fight mission as a new player meets it: the player stands still, the
// AI's mech wakes, walks at the player, aims its torso, fires its groups and
// its shots hit the player's mech (its shots once flew through it: no mech was
// under the world node the shots' queries search, and the queries had no
// world). The player is not held at a distance from the AI: a player put back
// every frame is a target the AI's aim never settles on. The seed makes the
// AI's spread of fire the same in every run (unseeded, some runs miss).
TEST_F(Kv3Run, TheAisMechFiresAtThePlayerAndHitsIt) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string w = (dir / "w").string();
    const Outcome o = run({"--write-dir", w, "--install", (dir / "game").string(), "--mission", "c1m1",
                           "--hidden", "--nosound", "--fixed-clock", "--frame-ms", "33", "--fight-report",
                           "45", "--window", kSmallWindow, "--seed", "7"},
                          kSessionEnv);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    // The report comes at 45 s, or earlier when the AI's fire kills the
    // player (from 80 m its first hits come some 30 s in).
    const std::size_t at = text.find("kv3: fight after ");
    ASSERT_NE(at, std::string::npos) << text;
    float after = 0.0f, first = 0.0f;
    int shots = 0, hits = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + at,
                          "kv3: fight after %f s: first AI shot at %f s, AI shots %d, hits on the player %d",
                          &after, &first, &shots, &hits),
              4)
        << text;
    EXPECT_LE(after, 45.0f) << text;
    EXPECT_GT(shots, 0) << text;
    EXPECT_GT(hits, 0) << text;
    EXPECT_GE(first, 0.0f) << text;
    // The fire plans' slots answer: none reports its old routine.
    for (const char* label : {"vehicle+0xd4", "0x004b04c0", "0x004b0a70", "0x004b4ba0", "weapon+0x30",
                              "0x004b4c90", "vehicle.vt+0x90", "vehicle.vt+0xc", "vehicle+0xc", "node+0x84"})
        EXPECT_EQ(text.find("kv3: not ported: " + std::string(label) + "("), std::string::npos) << label;
}

// Head-on on the fight mission: the player's mech walks at full throttle
// toward the AI's mech, which meets it some 150 m out with its first volley,
// the pair of beams held for a whole discharge. The aim error of that volley
// lays every hit of both beams on the head (51 hits in a row), and the head's
// 8 armour points went with that one volley: the player was dead 11.8 s in,
// half a second after the first shot. A fresh head now outlasts a volley.
TEST_F(Kv3Run, ThePlayerWalkingHeadOnAtTheAisMechSurvivesItsFirstVolley) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string w = (dir / "w").string();
    std::vector<std::string> args = {"--write-dir",
                                     w,
                                     "--install",
                                     (dir / "game").string(),
                                     "--mission",
                                     "c1m1",
                                     "--hidden",
                                     "--nosound",
                                     "--fixed-clock",
                                     "--frame-ms",
                                     "33",
                                     "--frames",
                                     "460",
                                     "--fight-report",
                                     "15",
                                     "--tap",
                                     "205@2:47",
                                     "--tap",
                                     "11@50:51",
                                     "--tap",
                                     "18@60:61",
                                     "--tap",
                                     "18@70:71"};
    // Full throttle, then group 1 in bursts on the way in.
    for (int s = 100; s < 460; s += 60)
        args.insert(args.end(), {"--tap", "57@" + std::to_string(s) + ":" + std::to_string(s + 15)});
    const Outcome o = run(args, kSessionEnv);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    const std::size_t at = text.find("kv3: fight after ");
    ASSERT_NE(at, std::string::npos) << text;
    float after = 0.0f, first = 0.0f;
    int shots = 0, hits = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + at,
                          "kv3: fight after %f s: first AI shot at %f s, AI shots %d, hits on the player %d",
                          &after, &first, &shots, &hits),
              4)
        << text;
    // The volley came and hit, and the report waited out its 15 s.
    EXPECT_GT(shots, 0) << text;
    EXPECT_GT(hits, 0) << text;
    EXPECT_LT(first, 13.0f) << text;
    EXPECT_FLOAT_EQ(after, 15.0f) << text;
    EXPECT_NE(text.find("dead: the player no", at), std::string::npos) << text;
}

// The fight mission with the player kept 40 m from the AI's mech on its way
// in: the gun emplacement south of that way and the AI's tank on its round
// by it wake, turn to the player, aim and fire, as the mech does, and their
// shots are counted apart. The emplacement was never stepped and sensed
// nothing; the tank never woke (the sensors placed it at the world's origin),
// never moved its node and never read itself as alive. The report comes at
// 30 s or at the player's death, whichever is first. The tank holds its fire
// while a friend stands in its line to the target; 80 m from the AI's mech
// the player stays behind that mech from the tank. (The tank's shots once
// went at the emplacement, a friend it did not know for one: the brain hooks
// read no team record of a turret.)
TEST_F(Kv3Run, TheFightsTankAndEmplacementFireAtThePlayerBesideTheAisMech) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string w = (dir / "w").string();
    const Outcome o = run({"--write-dir",
                           w,
                           "--install",
                           (dir / "game").string(),
                           "--mission",
                           "c1m1",
                           "--hidden",
                           "--nosound",
                           "--fixed-clock",
                           "--frame-ms",
                           "33",
                           "--window",
                           kSmallWindow,
                           "--mech-ahead",
                           "40",
                           "--fight-report",
                           "30",
                           "--seed",
                           "7",
                           "--verbose"},
                          kSessionEnv);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    const std::size_t at = text.find("kv3: fight after ");
    ASSERT_NE(at, std::string::npos) << text;
    float clock = 0.0f, first = 0.0f;
    int shots = 0, hits = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + at,
                          "kv3: fight after %f s: first AI shot at %f s, AI shots %d, hits on the player %d",
                          &clock, &first, &shots, &hits),
              4)
        << text;
    const std::size_t tail = text.find("; vehicle shots ", at);
    ASSERT_NE(tail, std::string::npos) << text;
    int vehicle_shots = 0, turret_shots = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + tail, "; vehicle shots %d, turret shots %d", &vehicle_shots,
                          &turret_shots),
              2)
        << text;
    EXPECT_GT(shots, 0) << text;
    EXPECT_GT(hits, 0) << text;
    EXPECT_GT(vehicle_shots, 0) << text;
    EXPECT_GT(turret_shots, 0) << text;
    // The vehicles' and turrets' slots answer: none reports its old routine.
    for (const char* label :
         {"entity vt+0x34", "entity+0x08", "entity+0x14", "vehicle.vt+0x144", "vehicle.vt+0x148",
          "0x0041d940", "0x004c3000", "weapon_set_step", "world_matrix", "vehicle_matrix", "free_model"})
        EXPECT_EQ(text.find("kv3: not ported: " + std::string(label) + "("), std::string::npos) << label;
    EXPECT_EQ(text.find("No ground intersections"), std::string::npos) << text;
    EXPECT_EQ(text.find("No destroy animation"), std::string::npos) << text;
}

// The player's fire on the AI's mech 80 m ahead, the view held on it by the
// driver so that the reticle's ray meets the mech: group 1, the two Kelvra
// beams, and group 2, the Dobrak cannon, fire and hit it. The beams never came on for more than a frame (their charge held
// a single unit and never refilled) and reached nothing; the reticle aimed at
// the world's origin, so every shot flew off to one side.
TEST_F(Kv3Run, ThePlayersBeamsAndShellsFireAndHitTheAisMech) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    for (const char* group : {"1", "2"}) {
        SCOPED_TRACE(group);
        const std::string w = (dir / (std::string("g") + group)).string();
        const Outcome o = run({"--write-dir",
                               w,
                               "--install",
                               (dir / "game").string(),
                               "--mission",
                               "c1m1",
                               "--hidden",
                               "--nosound",
                               "--fixed-clock",
                               "--frame-ms",
                               "33",
                               "--window",
                               kSmallWindow,
                               "--fight-report",
                               "10",
                               "--seed",
                               "7",
                               "--mech-ahead",
                               "80",
                               "--fire",
                               "30",
                               "--fire-group",
                               group},
                              kSessionEnv);
        const std::string text = log(w);
        EXPECT_EQ(o.code, 0) << text;
        const std::size_t at = text.find("), player shots ");
        ASSERT_NE(at, std::string::npos) << text;
        int shots = 0, hits = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + at, "), player shots %d, hits on the AI %d", &shots, &hits), 2)
            << text;
        EXPECT_GT(shots, 0) << text;
        EXPECT_GT(hits, 0) << text;
    }
}

// c1m1's fight, hidden, with fixed steps and seed 3, in a write folder of its own;
// its log. Each of the three fight tests runs its fights apart from the others,
// so that they run side by side rather than one after the other. The course of
// a fight hangs on the seed: every mech's brain and the field bases' draw from
// one random stream, so one more draw anywhere plays a different fight. Since
// the AI's mech circles its target 80 m off, turns its torso onto it and
// fires its beams, group 1 held on it 80 m off destroys it 48 to 95 s in on
// six of seeds 1 to 6 and 9, and the player, held where it stands by the
// turret and the tank, is destroyed some 90 s in on six of the seven, after
// the AI's mech on five. Seed 3 plays a fight of each kind the tests ask for.
class Kv3Fight : public Kv3Run {
protected:
    std::string fight(const std::string& name, const std::vector<std::string>& more) {
        if (!std::filesystem::exists(dir / "game"))
            kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
        std::vector<std::string> args = {"--write-dir",
                                         (dir / name).string(),
                                         "--install",
                                         (dir / "game").string(),
                                         "--mission",
                                         "c1m1",
                                         "--hidden",
                                         "--nosound",
                                         "--fixed-clock",
                                         "--frame-ms",
                                         "33",
                                         "--window",
                                         kSmallWindow,
                                         "--seed",
                                         "3"};
        args.insert(args.end(), more.begin(), more.end());
        const Outcome o = run(args, kSessionEnv);
        const std::string text = log((dir / name).string());
        EXPECT_EQ(o.code, 0) << text;
        return text;
    }
    // "cedar thunderstorm" and Enter typed into the console the team-chat key opens.
    static std::vector<std::string> invulnerable() {
        std::vector<std::string> taps = {"--tap", "74@100"};
        int frame = 106;
        for (const int key : {46, 18, 32, 30, 19, 57, 20, 35, 22, 49, 32, 18, 19, 31, 20, 24, 19, 50, 28}) {
            taps.insert(taps.end(), {"--tap", std::to_string(key) + "@" + std::to_string(frame)});
            frame += 3;
        }
        return taps;
    }
};

// The fight is won by the player's fire alone and lasts: group 1's beams held
// on the AI's mech 80 m ahead (the driver turns the view onto it) destroy it
// 20 s or more, and at most 120 s, into the fight, with both sides hit, the
// player's mech standing when it falls (held where it stands, the turret and
// the tank may destroy it later), and the mission's objective is met in the
// step of that kill. No single hit breaks a fresh mech: group 2's shells hit
// it and 10 s of them, four shells, leave it standing (a shell once killed it
// 1.1 s into the fight; the fifth, 11 s in, does on most seeds).
TEST_F(Kv3Fight, ThePlayersFireWinsTheFight) {
    KV3_NEED_DISPLAY();
    const struct {
        const char* group;
        const char* seconds;
        const char* frames;
        bool kill;
    } cases[] = {{"1", "120", "4000", true}, {"2", "10", "400", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        const std::string text = fight(std::string("g") + c.group,
                                       {"--fight-report", c.seconds, "--frames", c.frames, "--mech-ahead",
                                        "80", "--fire", "30", "--fire-group", c.group});
        const std::size_t at = text.find("kv3: fight after ");
        ASSERT_NE(at, std::string::npos) << text;
        int shots = 0, hits = 0, ai_shots = 0, hits_on_player = 0;
        float first_ai_shot = 0.0f;
        ASSERT_EQ(std::sscanf(text.c_str() + text.find("first AI shot at ", at),
                              "first AI shot at %f s, AI shots %d, hits on the player %d", &first_ai_shot,
                              &ai_shots, &hits_on_player),
                  3)
            << text;
        const std::size_t player = text.find("), player shots ", at);
        ASSERT_NE(player, std::string::npos) << text;
        ASSERT_EQ(std::sscanf(text.c_str() + player, "), player shots %d, hits on the AI %d", &shots, &hits),
                  2)
            << text;
        EXPECT_GT(shots, 0) << text;
        EXPECT_GT(hits, 0) << text;
        EXPECT_GT(hits_on_player, 0) << text;
        const std::size_t kill = text.find("kv3: an AI mech destroyed at ");
        if (!c.kill) {
            EXPECT_NE(text.find("dead: the player no, "), std::string::npos) << text;
            EXPECT_EQ(kill, std::string::npos) << text;
            EXPECT_NE(text.find(", AI mechs 0 of 1;"), std::string::npos) << text;
            continue;
        }
        // The report comes at 120 s or at the player's death, after the kill.
        float report_at = 0.0f;
        ASSERT_EQ(std::sscanf(text.c_str() + at, "kv3: fight after %f s", &report_at), 1) << text;
        EXPECT_NE(text.find(", AI mechs 1 of 1;", at), std::string::npos) << text;
        const std::size_t met = text.find("kv3: message: Objective met: Destroy the target vehicle");
        ASSERT_NE(kill, std::string::npos) << text;
        ASSERT_NE(met, std::string::npos) << text;
        float killed_at = 0.0f;
        ASSERT_EQ(std::sscanf(text.c_str() + kill, "kv3: an AI mech destroyed at %f s", &killed_at), 1)
            << text;
        EXPECT_GE(killed_at, 20.0f) << text;
        EXPECT_LE(killed_at, 120.0f) << text;
        EXPECT_LT(killed_at, report_at) << text;
        // The kill is told at the end of the step it happened in, the
        // objective in that step's mission update: the two lines come
        // together, after the fire began, with no frame's line between them.
        EXPECT_LT(text.find("kv3: firing group "), met) << text;
        EXPECT_LT(met, kill) << text;
        EXPECT_EQ(text.substr(met, kill - met).find("kv3: frame "), std::string::npos) << text;
    }
}

// A hidden run that takes no picture prepares none for its mission frames,
// and plays the same game as one whose every frame is drawn (a shot asked
// for a frame it never reaches): the same fight, HUD lines, states and
// messages at the same frames, the player firing at the AI's mech ahead and
// walking, the target key pressed.
TEST_F(Kv3Fight, AFightNobodySeesIsTheFightDrawn) {
    KV3_NEED_DISPLAY();
    const std::vector<std::string> args = {
        "--fight-report", "10", "--frames", "700",     "--mech-ahead", "80",      "--fire", "30",
        "--fire-group",   "1",  "--tap",    "32@2:60", "--tap",        "18@70:72"};
    std::vector<std::string> drawn_args = args;
    drawn_args.insert(drawn_args.end(), {"--shot", (dir / "never.bmp").string(), "--shot-frame", "100000"});
    const auto game_lines = [](const std::string& text) {
        std::string lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            for (const char* kind : {"kv3: frame ", "kv3: hud at ", "kv3: fight after ", "kv3: firing group ",
                                     "kv3: state ", "kv3: message: ", "kv3: an AI mech ", "kv3: not ported"})
                if (line.starts_with(kind)) lines += line + "\n";
        }
        return lines;
    };
    const std::string unseen = game_lines(fight("unseen", args));
    const std::string drawn = game_lines(fight("drawn", drawn_args));
    EXPECT_NE(unseen.find("kv3: hud at "), std::string::npos) << unseen;
    EXPECT_NE(unseen.find("kv3: fight after "), std::string::npos) << unseen;
    EXPECT_NE(unseen.find("kv3: state Core State"), std::string::npos) << unseen;
    EXPECT_EQ(unseen, drawn);
    EXPECT_FALSE(std::filesystem::exists(dir / "never.bmp"));
}

// The objectives list's marks on each HUD line against the game's state:
// every visible objective the game holds stands on a line of the shown list
// with its words (a navigation point's name may follow), marked "MET" in the
// met font when the game holds it met and "OPEN" in the open font when not.
// The marks seen on shown lists, met and open.
std::pair<int, int> objectives_marks_follow_the_game(const std::string& text) {
    int met_seen = 0, open_seen = 0;
    for (std::size_t at = text.find("kv3: hud at "); at != std::string::npos; at = text.find("kv3: hud at ", at + 1)) {
        const std::string line = text.substr(at, text.find('\n', at) - at);
        SCOPED_TRACE(line);
        struct Shown {
            std::string words, mark, font;
        };
        std::vector<Shown> shown;
        const std::string drawn = "; objectives line \"";
        for (std::size_t l = line.find(drawn); l != std::string::npos; l = line.find(drawn, l + 1)) {
            char words[128] = {}, mark[32] = {}, font[16] = {};
            EXPECT_EQ(std::sscanf(line.c_str() + l, "; objectives line \"%127[^\"]\" marked \"%31[^\"]\" in the %15s font",
                                  words, mark, font),
                      3);
            shown.push_back({words, mark, font});
        }
        if (shown.empty()) continue;
        const std::string held = "; objective \"";
        for (std::size_t o = line.find(held); o != std::string::npos; o = line.find(held, o + 1)) {
            char words[128] = {}, state[8] = {};
            if (std::sscanf(line.c_str() + o, "; objective \"%127[^\"]\" %7[a-z]", words, state) != 2) {
                ADD_FAILURE() << "an objective unread";
                continue;
            }
            const std::string desc = words;
            const bool met = std::string(state) == "met";
            const auto it = std::find_if(shown.begin(), shown.end(), [&](const Shown& s) {
                return s.words == desc || s.words.starts_with(desc + "  (");
            });
            if (it == shown.end()) {
                ADD_FAILURE() << desc << " is not on the shown list";
                continue;
            }
            EXPECT_EQ(it->mark, met ? "MET" : "OPEN") << desc;
            EXPECT_EQ(it->font, met ? "met" : "open") << desc;
            ++(met ? met_seen : open_seen);
        }
    }
    return {met_seen, open_seen};
}

// What the HUD draws is the game's own numbers at the same frame, on c1m1
// with the player walking at full throttle over the open ground ahead of its
// start and firing group 1 in bursts, then group 2 (F2) held until the
// cannon's rounds are gone: every 5 s the fight report's HUD line gives the
// speed text, the throttle and heat bars' pixels, the timer, the radar's
// marks and the weapons list's numbers and fills beside the ground speed,
// throttle, heat, mission clock, where each mech stands from the player's and
// each weapon's rounds and readiness; the target key pressed, the target
// display's range beside the target's distance. The gauge once read 3.6 x the
// top speed squared x the throttle (911 kph at a walk) and the timer the
// program's clock; the list read its first numbers all mission (the cannon's
// 20 after its 20 rounds, a beam's charge, 45, whole mid-discharge). The
// objectives key (F12) shows the objectives list, every goal open; in a
// second run the player's fire on the mech ahead wins the mission and the
// list comes up by itself, the target marked met and the rest open.
TEST_F(Kv3Fight, TheHudsNumbersAreTheGamesOwn) {
    KV3_NEED_DISPLAY();
    // The cannon fires every 2.5 s: its 20 rounds take 50 s of held fire.
    std::vector<std::string> args = {"--fight-report", "68",       "--frames", "2100",      "--tap", "32@2:60",
                                     "--tap",          "11@65:67", "--tap",    "18@70:72",  "--tap", "60@480:482",
                                     "--tap",          "57@490:2050", "--tap", "88@100:101"};
    for (int f = 150; f < 480; f += 100)
        args.insert(args.end(), {"--tap", "57@" + std::to_string(f) + ":" + std::to_string(f + 15)});
    const std::string text = fight("hud", args);
    int lines = 0, walking = 0, marks_seen = 0, targets_seen = 0, beam_short = 0, cannon_full = 0,
        cannon_empty = 0;
    for (std::size_t at = text.find("kv3: hud at "); at != std::string::npos;
         at = text.find("kv3: hud at ", at + 1)) {
        const std::string line = text.substr(at, text.find('\n', at) - at);
        SCOPED_TRACE(line);
        float clock = 0, speed = 0, ground = 0, throttle = 0, mech_throttle = 0, asked = 0, heat = 0,
              mech_heat = 0;
        float mission = 0, range = 0;
        int bar = 0, heat_bar = 0, h = 0, m = 0, sec = 0, rx = 0, ry = 0, radius = 0, marks = 0, used = 0;
        ASSERT_EQ(
            std::sscanf(
                line.c_str(),
                "kv3: hud at %f s: speed %f kph (ground %f kph), throttle %f (mech %f, asked %f, bar %d "
                "px), heat %f (mech %f, bar %d px), timer %d:%d:%d (mission %f s); radar at %d,%d radius "
                "%d range %f m, %d marks%n",
                &clock, &speed, &ground, &throttle, &mech_throttle, &asked, &bar, &heat, &mech_heat,
                &heat_bar, &h, &m, &sec, &mission, &rx, &ry, &radius, &range, &marks, &used),
            19);
        ++lines;
        // The bars to their pixel; the timer the mission's whole seconds.
        ASSERT_GT(bar, 0);
        ASSERT_GT(heat_bar, 0);
        EXPECT_NEAR(throttle, mech_throttle, 1.0f / static_cast<float>(bar) + 0.001f);
        EXPECT_NEAR(heat, std::min(mech_heat, 1.5f), 1.5f / static_cast<float>(heat_bar) + 0.001f);
        EXPECT_EQ(3600 * h + 60 * m + sec, static_cast<int>(std::floor(mission)));
        // The gauge reads the speed the legs move the mech while it walks, to
        // its tenth of a kph (both are printed so; a motion's stride measured
        // one frame short of its loop once left it 3.4% under); a collision
        // that cuts the throttle is left aside.
        EXPECT_LT(speed, 3.6f * 22.5f * 1.01f);
        if (ground > 10.0f) {
            ++walking;
            EXPECT_NEAR(speed, ground, 0.1f + 0.001f);
        }
        float noise = -1.0f;
        const std::size_t noise_at = line.find("; radar noise ");
        ASSERT_NE(noise_at, std::string::npos);
        ASSERT_EQ(std::sscanf(line.c_str() + noise_at, "; radar noise %f m", &noise), 1);
        ASSERT_GE(noise, 0.0f);
        // Each mark in the circle or on its rim, where its mech stands: the
        // player's frame turned onto the screen (ahead is up), the distance
        // on the circle's scale and held to its rim.
        const char* rest = line.c_str() + used;
        for (int i = 0; i < marks; ++i) {
            int x = 0, y = 0, n = 0;
            ASSERT_EQ(std::sscanf(rest, "; mark %d,%d%n", &x, &y, &n), 2) << rest;
            rest += n;
            const float dx = static_cast<float>(x - rx), dy = static_cast<float>(y - ry);
            EXPECT_LE(dx * dx + dy * dy, static_cast<float>((radius + 1) * (radius + 1)));
            float mx = 0, mz = 0, dist = 0;
            if (std::sscanf(rest, " (mech at x %f z %f, %f m)%n", &mx, &mz, &dist, &n) == 3) {
                rest += n;
                ++marks_seen;
                // A mech nearer than the inner ring's six pixels stands on
                // the ring, clear of the player's place at the centre.
                const float b = std::max(
                    std::min(static_cast<float>(radius), dist * static_cast<float>(radius) / range), 6.0f);
                // While the HUD's interference is up (the player's mech
                // pressed against the world's edge), the radar shifts the
                // mech's place by up to its noise on each axis, which turns
                // the mark's bearing by up to that over the distance.
                const float off = b * std::min(2.0f, 2.0f * 1.4143f * noise / dist);
                EXPECT_NEAR(dx, mx / dist * b, 1.5f + off);
                EXPECT_NEAR(dy, mz / dist * b, 1.5f + off);
            }
        }
        // Each weapon line draws its weapon's rounds (no number for a beam,
        // which counts none) and fills its name to its readiness: a gun's
        // recharge, a beam's charge.
        for (const char* w = std::strstr(rest, "; weapon \""); w != nullptr; w = std::strstr(w + 1, "; weapon \"")) {
            char name[64] = {}, shown[16] = {};
            float fill = 0.0f, readiness = 0.0f;
            int rounds = 0;
            ASSERT_EQ(std::sscanf(w, "; weapon \"%63[^\"]\" shows %15s fill %f (rounds %d, readiness %f)", name, shown,
                                  &fill, &rounds, &readiness),
                      5)
                << w;
            SCOPED_TRACE(name);
            if (rounds == -1)
                EXPECT_STREQ(shown, "-");
            else
                EXPECT_EQ(std::string(shown), std::to_string(rounds));
            EXPECT_NEAR(fill, std::clamp(readiness, 0.0f, 1.0f), 0.001f);
            if (std::string(name) == "Kelvra Beam" && readiness < 1.0f) ++beam_short;
            if (std::string(name) == "Dobrak Cannon" && rounds == 20) ++cannon_full;
            if (std::string(name) == "Dobrak Cannon" && rounds == 0) ++cannon_empty;
        }
        // The info line's range: whole metres rounded up to 1000 m, else
        // kilometres to two places; the sensors measure between the two
        // bodies' sensor points, a metre or two off their nodes.
        const char* target = std::strstr(rest, "; target \"");
        if (target == nullptr) continue;
        const char* info = target + 10;
        const char* end = std::strchr(info, '"');
        ASSERT_NE(end, nullptr) << rest;
        float game = 0.0f;
        ASSERT_EQ(std::sscanf(end, "\" (target at %f m)", &game), 1) << rest;
        const std::string shown(info, end);
        const std::size_t open = shown.rfind(" (");
        ASSERT_NE(open, std::string::npos) << shown;
        int metres = 0;
        float km = 0.0f;
        if (std::sscanf(shown.c_str() + open, " (%dm)", &metres) == 1 && shown.back() == ')' &&
            shown.find("km)", open) == std::string::npos) {
            EXPECT_NEAR(static_cast<float>(metres), game, 2.5f) << shown;
        } else {
            ASSERT_EQ(std::sscanf(shown.c_str() + open, " (%fkm)", &km), 1) << shown;
            EXPECT_NEAR(km * 1000.0f, game, 10.0f) << shown;
        }
        ++targets_seen;
    }
    EXPECT_GE(lines, 5) << text;
    EXPECT_GE(walking, 1) << text;
    EXPECT_GE(marks_seen, 3) << text;
    EXPECT_GE(targets_seen, 3) << text;
    // A beam was seen mid-discharge or refilling, and the cannon full and,
    // after the held fire, spent.
    EXPECT_GE(beam_short, 1) << text;
    EXPECT_GE(cannon_full, 1) << text;
    EXPECT_GE(cannon_empty, 1) << text;
    EXPECT_EQ(objectives_marks_follow_the_game(text), std::make_pair(0, 3 * (lines - 1))) << text;
    const std::string won = fight("won", {"--fight-report", "120", "--frames", "4000", "--mech-ahead", "80", "--fire",
                                          "30", "--fire-group", "1"});
    ASSERT_NE(won.find("kv3: message: Objective met: Destroy the target vehicle"), std::string::npos) << won;
    const auto [met, open] = objectives_marks_follow_the_game(won);
    EXPECT_GE(met, 1) << won;
    EXPECT_EQ(open, 2 * met) << won;
}

// Alpha strike (keypad Enter, a DirectInput code of 156) fires every weapon
// of every group at once: six frames after it the HUD line's weapons list
// shows both beams discharging, the cannon one round down and the rack a
// salvo of four down, each as its weapon counts it.
TEST_F(Kv3Fight, AlphaStrikeFiresEveryWeaponAndTheListShowsIt) {
    KV3_NEED_DISPLAY();
    const std::string text = fight("alpha", {"--fight-report", "6", "--frames", "200", "--tap", "156@145:146"});
    const std::size_t at = text.find("kv3: hud at 5.03 s: ");
    ASSERT_NE(at, std::string::npos) << text;
    const std::string line = text.substr(at, text.find('\n', at) - at);
    std::vector<std::tuple<std::string, std::string, int>> weapons;  // name, number drawn, rounds
    int beams_firing = 0;
    for (const char* w = std::strstr(line.c_str(), "; weapon \""); w != nullptr; w = std::strstr(w + 1, "; weapon \"")) {
        char name[64] = {}, shown[16] = {};
        float fill = 0.0f, readiness = 0.0f;
        int rounds = 0;
        ASSERT_EQ(std::sscanf(w, "; weapon \"%63[^\"]\" shows %15s fill %f (rounds %d, readiness %f)", name, shown,
                              &fill, &rounds, &readiness),
                  5)
            << line;
        weapons.emplace_back(name, shown, rounds);
        if (std::string(name) == "Kelvra Beam" && readiness < 1.0f && fill < 1.0f) ++beams_firing;
    }
    EXPECT_EQ(beams_firing, 2) << line;
    const std::vector<std::tuple<std::string, std::string, int>> expected = {
        {"Kelvra Beam", "-", -1}, {"Kelvra Beam", "-", -1}, {"Dobrak Cannon", "19", 19}, {"Swivvet Rack", "26", 26}};
    EXPECT_EQ(weapons, expected) << line;
}

// The speed gauge reads what the legs do: walking (Up held a second), the
// ground speed; then, the throttle let go and the mech turning on the spot
// (Left held 5 s; it pivots on a foot and goes nowhere, under a metre from
// 10 s to 15 s) and standing after the turn, 0.0. It read 1.6 kph through the
// turn and the throttle's slow run down: the step a turn on the spot raises
// the throttle to.
TEST_F(Kv3Fight, TheSpeedGaugeReadsNothingStandingOrTurningOnTheSpot) {
    KV3_NEED_DISPLAY();
    const std::string text =
        fight("speed", {"--fight-report", "26", "--frames", "800", "--tap", "200@30:60", "--tap", "203@250:400"});
    struct Read {
        float gauge, ground, x, z;
    };
    std::vector<Read> read;  // at 0, 5, 10, ... s
    for (std::size_t at = text.find("kv3: hud at "); at != std::string::npos;
         at = text.find("kv3: hud at ", at + 1)) {
        const std::string line = text.substr(at, text.find('\n', at) - at);
        float clock = 0;
        Read r{};
        ASSERT_EQ(std::sscanf(line.c_str(), "kv3: hud at %f s: speed %f kph (ground %f kph)", &clock, &r.gauge,
                              &r.ground),
                  3)
            << line;
        const std::size_t where = line.find("; the player at ");
        ASSERT_NE(where, std::string::npos) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + where, "; the player at x %f z %f", &r.x, &r.z), 2) << line;
        read.push_back(r);
    }
    ASSERT_GE(read.size(), 5u) << text;
    // 5 s: walking, the gauge on the ground speed.
    EXPECT_GT(read[1].ground, 5.0f) << text;
    EXPECT_NEAR(read[1].gauge, read[1].ground, 0.1f + 0.001f) << text;
    // 10 s and 15 s turning on the spot, 20 s standing: nothing.
    EXPECT_LT(std::hypot(read[3].x - read[2].x, read[3].z - read[2].z), 1.0f) << text;
    for (const std::size_t i : {std::size_t{2}, std::size_t{3}, std::size_t{4}}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].gauge, 0.0f) << text;
    }
    EXPECT_EQ(read[4].ground, 0.0f) << text;
}

// The standing player (no --mech-ahead: a player put back every frame is
// a target the AI's aim never settles on), turned from the open ground its
// start faces toward the base, its back to the AI's way in, is destroyed by
// the AI's fire, and nothing is met. (Facing the AI, the AI's light gun
// spends its rounds on the brul's front and arms and leaves it standing.)
TEST_F(Kv3Fight, TheAisFireWinsAgainstAStandingPlayer) {
    KV3_NEED_DISPLAY();
    const std::string lost =
        fight("lost", {"--fight-report", "300", "--frames", "12000", "--tap", "203@2:100"});
    EXPECT_NE(lost.find(", dead: the player yes, AI mechs 0 of 1;"), std::string::npos) << lost;
    EXPECT_EQ(lost.find("Objective met"), std::string::npos) << lost;
    // The whole mission, its load to the player's death, reports nothing the
    // player did not cause: the synthetic data gives each vehicle what it reads.
    for (const std::string& line : lines_of(lost)) EXPECT_NE(line.rfind("kv3: report ", 0), 0u) << line;
}

// docs/synthetic-game.md gives c1m1's fight over seeds 1 to 12 as the fight
// tests play it: the kills of group 1 held on the vexa 80 m ahead (the first
// and last, to the second, and on how many seeds), and the deaths of a
// standing brul that turns its back to the vexa's way in. The same 24
// fights, played here, give the document's figures.
TEST_F(Kv3Fight, TheDocumentsFightFiguresAreThoseOfTwelveSeeds) {
    KV3_NEED_DISPLAY();
    std::string doc = kv3test::read_file(std::string(KV3_DOCS_DIR) + "/synthetic-game.md");
    std::replace(doc.begin(), doc.end(), '\n', ' ');
    const std::size_t said = doc.find("group 1 held on the vexa 80 m ahead destroys it ");
    ASSERT_NE(said, std::string::npos);
    int kill_from = 0, kill_to = 0, kills = 0, death_from = 0, death_to = 0, deaths = 0;
    ASSERT_EQ(std::sscanf(doc.c_str() + said,
                          "group 1 held on the vexa 80 m ahead destroys it %d to %d s in on %d of seeds 1 to 12, "
                          "while the vexa's fire destroys a standing brul that turns its back %d to %d s in on %d",
                          &kill_from, &kill_to, &kills, &death_from, &death_to, &deaths),
              6)
        << doc.substr(said, 300);
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    struct Fight {
        int seed;
        bool won;  // the player's fire; else the standing player
        float at = -1;
    };
    std::vector<Fight> fights;
    for (int seed = 1; seed <= 12; ++seed)
        for (const bool won : {true, false}) fights.push_back({seed, won});
    const auto play = [this](Fight& f) {
        const std::string name = std::string(f.won ? "won" : "lost") + std::to_string(f.seed);
        std::vector<std::string> args = {"--write-dir", (dir / name).string(), "--install", (dir / "game").string(),
                                         "--mission", "c1m1", "--hidden", "--nosound", "--fixed-clock",
                                         "--frame-ms", "33", "--window", kSmallWindow, "--seed",
                                         std::to_string(f.seed)};
        if (f.won) {
            args.insert(args.end(), {"--fight-report", "120", "--frames", "4000", "--mech-ahead", "80", "--fire",
                                     "30", "--fire-group", "1", "--tap", "13@10:12"});
        } else {
            args.insert(args.end(), {"--fight-report", "300", "--frames", "12000", "--tap", "203@2:100"});
        }
        (void)run(args, kSessionEnv, "-" + name);
        const std::string text = log((dir / name).string());
        if (f.won) {
            const std::size_t kill = text.find("kv3: an AI mech destroyed at ");
            if (kill != std::string::npos) (void)std::sscanf(text.c_str() + kill, "kv3: an AI mech destroyed at %f", &f.at);
        } else if (const std::size_t end = text.find("kv3: fight after "); end != std::string::npos &&
                   text.find("dead: the player yes", end) != std::string::npos) {
            (void)std::sscanf(text.c_str() + end, "kv3: fight after %f", &f.at);
        }
    };
    for (std::size_t from = 0; from < fights.size(); from += 6) {
        std::vector<std::thread> runs;
        for (std::size_t i = from; i < std::min(fights.size(), from + 6); ++i)
            runs.emplace_back([&play, &fights, i] { play(fights[i]); });
        for (std::thread& t : runs) t.join();
    }
    for (const bool won : {true, false}) {
        SCOPED_TRACE(won ? "the player's fire" : "the standing player");
        int count = 0;
        long first = 100000, last = -1;
        std::string each;
        for (const Fight& f : fights) {
            if (f.won != won) continue;
            each += " " + std::to_string(f.seed) + ":" + std::to_string(f.at);
            if (f.at < 0) continue;
            ++count;
            first = std::min(first, std::lround(f.at));
            last = std::max(last, std::lround(f.at));
        }
        EXPECT_EQ(count, won ? kills : deaths) << each;
        EXPECT_EQ(first, won ? kill_from : death_from) << each;
        EXPECT_EQ(last, won ? kill_to : death_to) << each;
    }
}

// A player at the keys of a mission opened with --mission: walk, turn, pitch
// and fire, nothing else. Every 5 s of the mission's time the HUD's radar
// (the fight report's HUD line) shows where each mech stands from the player;
// the pilot reads it as a player glances at the radar and, for the next 5 s,
// turns onto the nearest, sets the throttle by its range (slowing to turn
// onto one well aside, since a mech at a run turns slowly), pitches the
// reticle onto it and fires the group in bursts with pauses; a mech close
// ahead that 5 s of fire did not hit once stands behind a building, and the
// pilot walks round it (t1m3's drone, coming at the player, walks into the
// base's bunker and stays there). The game plays the same steps for the same
// seed and keys, so each 5 s is played by running the mission again from its
// start with the keys so far and the next 5 s's.
// It plays seed 4: with the mechs walking at the speed their motions are
// matched to (3.4% slower than they once did), seed 9's pilot never caught
// the scout-screen missions' patrolling vexa (c2m1, c3m2, c4m2, c4bm1 and
// c4bm4 ran out of their 300 s); seeds 2 and 4 win all twenty missions.
// What the pilot below makes for: the nearest mech on the radar, to be shot,
// or a place on the ground (world x, z), to be walked to.
struct PilotGoal {
    bool mech = true;
    float x = 0, z = 0;
};

class Kv3Pilot : public Kv3Run {
protected:
    struct Mark {
        float x = 0, z = 0, distance = 0;  // from the player: x to its right, -z ahead
    };
    struct Reading {
        float clock = -1, speed = 0;
        std::vector<Mark> marks;
    };
    struct Flight {
        bool won = false;
        float clock = 0;   // the last reading's mission time
        std::string text;  // the last run's log
        std::vector<std::string> taps;
        int runs = 0;
        std::string trace;  // each reading and what the pilot did on it
    };

    static constexpr float kStep = 0.033f;  // seconds a frame with --frame-ms 33

    // The last HUD line's time, speed and mech marks.
    static Reading last_reading(const std::string& text) {
        Reading r;
        const std::size_t at = text.rfind("kv3: hud at ");
        if (at == std::string::npos) return r;
        const std::string line = text.substr(at, text.find('\n', at) - at);
        // The speed over the ground, which the line gives beside the gauge:
        // the pilot's turn rate and its stuck test were fitted to it. On a
        // turn on the spot the gauge reads 0 while the mech pivots on a foot
        // at a kph or two, which the turn rate counts.
        if (std::sscanf(line.c_str(), "kv3: hud at %f s: speed %*f kph (ground %f kph)", &r.clock, &r.speed) != 2)
            r.clock = -1;
        for (std::size_t m = line.find("; mark "); m != std::string::npos; m = line.find("; mark ", m + 1)) {
            int px = 0, py = 0;
            Mark k;
            if (std::sscanf(line.c_str() + m, "; mark %d,%d (mech at x %f z %f, %f m)", &px, &py, &k.x, &k.z,
                            &k.distance) == 5)
                r.marks.push_back(k);
        }
        return r;
    }

    // A training mission (t1m1 .. t1m4) is reached only through the menus, as
    // a player reaches it: the main menu's TRAINING, on the pilot screen the
    // lesson stepped on by the scenario's right arrow from the first, ACCEPT
    // (the game's own pilot is selected), then the briefing's LAUNCH. So is an
    // Instant Action case (ia1 .. ia5, the screen's scenarios in their order
    // in world c1): INSTANT ACTION, the pilot Ranna and ACCEPT, on the Instant
    // Action screen the scenario stepped on by its right arrow from the
    // first, its ACCEPT, then the briefing's LAUNCH. Any other mission is
    // started by its name.
    static bool instant_action(const std::string& mission) { return mission.rfind("ia", 0) == 0; }
    static bool through_the_menus(const std::string& mission) {
        return mission.rfind("t1m", 0) == 0 || instant_action(mission);
    }
    static std::vector<std::string> start_of(const std::string& mission) {
        if (!through_the_menus(mission)) return {"--mission", mission};
        if (instant_action(mission)) {
            std::vector<std::string> clicks = {"--click-at", "520,67@20",  "--click-at",
                                               "150,135@35", "--click-at", "470,320@50"};
            const int row = std::atoi(mission.c_str() + 2);
            for (int step = 1; step < row; ++step)
                clicks.insert(clicks.end(), {"--click-at", "228,100@" + std::to_string(60 + 6 * step)});
            clicks.insert(clicks.end(), {"--click-at", "540,438@100", "--click-at", "565,438@140"});
            return clicks;
        }
        std::vector<std::string> clicks = {"--click-at", "520,217@20"};
        for (int step = 1; step < std::atoi(mission.c_str() + 3); ++step)
            clicks.insert(clicks.end(), {"--click-at", "317,409@" + std::to_string(28 + 7 * step)});
        clicks.insert(clicks.end(), {"--click-at", "520,318@60", "--click-at", "560,434@140"});
        return clicks;
    }

    // A start through the menus counts the keys' frames from the run's start:
    // the mission's frame 0 is where it comes on top after its fade, the same
    // frame in every run of the fixed clock, read from a first run of the
    // clicks alone. 0 for a mission started by its name.
    int first_frame(const std::string& mission) {
        if (!through_the_menus(mission)) return 0;
        if (lesson_start_.first == mission) return lesson_start_.second;
        const std::string text = fly_run(mission, {}, 1.0f, {});
        const std::size_t at = text.rfind("kv3: state Core State (frame ");
        EXPECT_NE(at, std::string::npos) << text;
        EXPECT_NE(text.find("kv3: state Fade State (frame "), std::string::npos) << text;
        int frame = 0;
        if (at != std::string::npos)
            std::sscanf(text.c_str() + at, "kv3: state Core State (frame %d", &frame);
        lesson_start_ = {mission, frame};
        return frame;
    }
    std::pair<std::string, int> lesson_start_{"", 0};

    std::string fly_once(const std::string& mission, const std::vector<std::string>& taps, float until,
                         const std::vector<std::string>& more = {}) {
        const int offset = first_frame(mission);
        if (offset == 0) return fly_run(mission, taps, until, more);
        std::vector<std::string> shifted;
        for (const std::string& t : taps) {
            int key = 0, from = 0, to = 0;
            if (std::sscanf(t.c_str(), "%d@%d:%d", &key, &from, &to) != 3) {
                ADD_FAILURE() << "a key without its end: " << t;
                continue;
            }
            shifted.push_back(std::to_string(key) + "@" + std::to_string(from + offset) + ":" +
                              std::to_string(to + offset));
        }
        return fly_run(mission, shifted, until, more);
    }

    std::string fly_run(const std::string& mission, const std::vector<std::string>& taps, float until,
                        const std::vector<std::string>& more) {
        if (!std::filesystem::exists(dir / "game"))
            kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
        const std::string w = (dir / ("w_" + mission)).string();
        std::filesystem::remove_all(w);
        char report[32];
        std::snprintf(report, sizeof report, "%.2f", until);
        std::vector<std::string> args = {"--write-dir",
                                         w,
                                         "--install",
                                         (dir / "game").string(),
                                         "--hidden",
                                         "--nosound",
                                         "--fixed-clock",
                                         "--frame-ms",
                                         "33",
                                         "--window",
                                         kSmallWindow,
                                         "--seed",
                                         "4",
                                         "--fight-report",
                                         report,
                                         "--frames",
                                         "20000"};
        const std::vector<std::string> start = start_of(mission);
        args.insert(args.end(), start.begin(), start.end());
        for (const std::string& t : taps) args.insert(args.end(), {"--tap", t});
        args.insert(args.end(), more.begin(), more.end());
        const Outcome o = run(args, kSessionEnv);
        const std::string text = log(w);
        EXPECT_EQ(o.code, 0) << text;
        return text;
    }

    using Goal = PilotGoal;

    // The last HUD line of the log; empty without one.
    static std::string last_hud_line(const std::string& text) {
        const std::size_t at = text.rfind("kv3: hud at ");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    }

    static std::optional<Mark> goal_mark(const Goal& goal, const std::string& text, const Reading& r) {
        if (goal.mech) {
            if (r.marks.empty()) return std::nullopt;
            return *std::min_element(r.marks.begin(), r.marks.end(),
                                     [](const Mark& a, const Mark& b) { return a.distance < b.distance; });
        }
        // The HUD line's last part: the player's place and forward axis.
        const std::size_t at = text.rfind("; the player at x ");
        float px = 0, pz = 0, ax = 0, az = 0;
        if (at == std::string::npos ||
            std::sscanf(text.c_str() + at, "; the player at x %f z %f facing x %f z %f", &px, &pz, &ax,
                        &az) != 4)
            return std::nullopt;
        const float dx = goal.x - px, dz = goal.z - pz;
        Mark m;
        // Right of ahead is ahead turned a quarter clockwise seen from above.
        m.x = dx * -az + dz * ax;
        m.z = -(dx * ax + dz * az);
        m.distance = std::hypot(dx, dz);
        return m;
    }

    // Plays `mission` until its primary objectives are met, the player's mech
    // is lost, the radar shows no mech or `longest` seconds pass. A mission of
    // lessons (`goals`, one a lesson, in order) is played until each lesson's
    // primary objectives are met; the pilot makes for the goal of the lesson
    // under way.
    Flight fly(const std::string& mission, float longest, const std::vector<Goal>& goals = {Goal{}}) {
        Flight f;
        // The reticle pitched down a frame's worth of the key (the torso
        // goes on to some 3.4 degrees): the cockpit stands some 3.4 m above a
        // vexa's middle, and so the beams meet a mech from 45 to 130 m (level
        // they pass over it); a frame's worth more (some 6 degrees) nearer.
        f.taps.push_back(std::to_string(kPitchDown) + "@10:11");
        int pitch = 1;
        float clock = 0.0f;
        // Where the pilot reckons it faces, from its own turns (degrees to the
        // right of its start), and the nearest mech's bearing from that
        // heading at the last reading, to tell which way it moves.
        float heading = 0.0f, last_bearing = 0.0f, last_clock = -1.0f, last_distance = 0.0f;
        std::size_t lesson = 0;
        int throttle_asked = 0;
        // The player's hits on the AI so far (the run's fight report) and the
        // frames it fired at a mech close by in the last 5 s.
        int hits_before = 0, fired_close = 0;
        while (clock < longest) {
            f.text = fly_once(mission, f.taps, clock + 5.1f);
            ++f.runs;
            lesson = met_count(f.text);
            if (lesson >= goals.size()) {
                f.won = true;
                break;
            }
            if (f.text.find(", dead: the player yes") != std::string::npos) break;
            const Reading r = last_reading(f.text);
            const std::optional<Mark> goal = goal_mark(goals[lesson], last_hud_line(f.text), r);
            // Each run reads some 5 s on from the last.
            if (r.clock < clock + 1.0f || !goal) break;
            clock = r.clock;
            f.clock = clock;
            const Mark m = *goal;
            const bool shoot = goals[lesson].mech;
            // Walking into a building, the mech stands where it is at full
            // throttle: the pilot turns away to its right for a while to go round.
            const bool stuck =
                !shoot && throttle_asked != 0 && r.speed < (throttle_asked == 11 ? 15.0f : 3.0f);
            // A second's fire and more at a mech standing close by straight
            // ahead and not one hit: a building stands in the line of fire
            // (the radar shows the mech through it; the mech, coming at the
            // player, walks into the building's far side). The pilot walks
            // off to its right for 5 s to get round it, holding its fire, and
            // looks again.
            const int hits = hits_on_the_ai(f.text);
            const float ahead_now = std::atan2(m.x, -m.z) * 180.0f / 3.14159265f;
            const bool walled = shoot && fired_close >= 30 && hits == hits_before && m.distance < 60.0f &&
                                std::fabs(ahead_now) < 10.0f && std::fabs(m.distance - last_distance) < 5.0f;
            hits_before = hits;
            const float bearing = ahead_now + (stuck ? 70.0f : walled ? 90.0f : 0.0f);  // right of ahead
            // How fast it goes round the player, in degrees a second, when it
            // is the mech of the last reading (about as far off).
            float drift = 0.0f;
            // Close by it seems to swing from side to side as both walk: only a
            // mech farther off than 40 m is led (the AI's, circling the player
            // 80 m off, crosses its line at some 10 degrees a second).
            if (shoot && last_clock >= 0.0f && m.distance > 40.0f &&
                std::fabs(m.distance - last_distance) < 60.0f) {
                float seen = heading + bearing - last_bearing;
                while (seen > 180.0f) seen -= 360.0f;
                while (seen < -180.0f) seen += 360.0f;
                drift = std::clamp(0.7f * seen / (clock - last_clock), -10.0f, 10.0f);
            }
            last_bearing = heading + bearing;
            last_clock = clock;
            last_distance = m.distance;
            const int first = static_cast<int>(std::lround(clock / kStep)) + 2;
            const int last = static_cast<int>(std::lround((clock + 5.0f) / kStep));
            const auto tap = [&f](int key, int from, int to) {
                f.taps.push_back(std::to_string(key) + "@" + std::to_string(from) + ":" + std::to_string(to));
            };
            // Throttle keys 1 to 0 ask 10% to 100%: at a run toward a far
            // mech, slowed to turn onto one well aside, at a walk in the fight;
            // standing, turning as it goes, within 120 m of a lone mech that
            // circles it (among several it walks on at the nearest).
            const int want_pitch = m.distance < 45.0f ? 2 : 1;
            if (want_pitch != pitch)
                tap(want_pitch > pitch ? kPitchDown : kPitchUp, first, first + std::abs(want_pitch - pitch));
            pitch = want_pitch;
            const bool close = shoot && !walled && m.distance < 220.0f;
            // A walk keeps 30% near its place (10% barely moves the mech).
            const int slowest = shoot && !walled ? 2 : 4;
            const bool alone = r.marks.size() == 1;
            const int throttle = m.distance < (alone ? 120.0f : 60.0f) ? slowest
                                 : close                      ? 4
                                 : std::fabs(bearing) > 60.0f ? 4
                                                              : 11;
            tap(throttle, first, first + 1);
            throttle_asked = throttle;
            // A mech turns some 1.9 degrees a frame standing, slower the
            // faster it walks. Frame by frame the pilot turns toward where the
            // mech will be, its drift carried on, and fires in bursts of a
            // second with half a second's pause while it is within 4 degrees.
            const float rate = 1.9f / (1.0f + r.speed / 20.0f);
            int turning = 0, turn_from = 0, firing_from = -1, rest_until = 0, turned = 0, fired = 0;
            for (int at = first; at <= last; ++at) {
                const float ahead = last_bearing + drift * static_cast<float>(at - first) * kStep - heading;
                const int want = ahead > rate / 2 ? 1 : ahead < -rate / 2 ? -1 : 0;
                if (want != turning || at == last) {
                    if (turning != 0 && at > turn_from)
                        tap(turning > 0 ? kTurnRight : kTurnLeft, turn_from, at);
                    turning = want;
                    turn_from = at;
                }
                heading += rate * static_cast<float>(want);
                turned += want != 0;
                const bool aimed = close && std::fabs(ahead) < 4.0f && at >= rest_until;
                if (firing_from < 0 && aimed) firing_from = at;
                if (firing_from >= 0 && (!aimed || at - firing_from >= 30 || at == last)) {
                    if (at > firing_from) tap(kFire, firing_from, at);
                    fired += at - firing_from;
                    if (at - firing_from >= 30) rest_until = at + 15;
                    firing_from = -1;
                }
            }
            fired_close = fired;
            char line[220];
            std::snprintf(
                line, sizeof line,
                "%.2f s: %.0f kph, %zu mechs, the nearest %.0f m at %.0f deg drifting %.1f deg/s: throttle "
                "key %d, %d frames turning, %d firing%s\n",
                clock, r.speed, r.marks.size(), m.distance, bearing, drift, throttle, turned, fired,
                walled ? " (no hit in the last 5 s: round the wall)" : "");
            f.trace += line;
        }
        return f;
    }

    // The player's hits on the AI in the run's last fight report; 0 without one.
    static int hits_on_the_ai(const std::string& text) {
        const std::size_t at = text.rfind("), player shots ");
        int shots = 0, hits = 0;
        if (at == std::string::npos ||
            std::sscanf(text.c_str() + at, "), player shots %d, hits on the AI %d", &shots, &hits) != 2)
            return 0;
        return hits;
    }

    // Where the log says the primary objectives were met: once a lesson of a
    // training mission, once a wave of Instant Action, whose launch gives the
    // player the enemies to destroy under the synthetic game's "Destroy every
    // enemy mech" (its waves' "Wave N: destroy every enemy mech").
    static std::vector<std::size_t> primary_met(const std::string& text) {
        std::vector<std::size_t> at;
        const std::string met = "kv3: message: Objective met: ";
        for (std::size_t p = text.find(met); p != std::string::npos; p = text.find(met, p + 1)) {
            const std::string line = text.substr(p, text.find('\n', p) - p);
            if (line.rfind(kPrimaryMet, 0) == 0 || line.ends_with("estroy every enemy mech")) at.push_back(p);
        }
        return at;
    }
    static std::size_t met_count(const std::string& text) { return primary_met(text).size(); }
    static constexpr const char* kPrimaryMet = "kv3: message: Objective met: Primary objectives";

    // DirectInput codes of the default controls' keys.
    static constexpr int kTurnLeft = 203, kTurnRight = 205, kPitchUp = 12, kPitchDown = 13, kFire = 57,
                         kCtrl = 29, kQ = 16;
};

// A campaign mission won by the pilot above: its primary objectives met in
// the step of its last target's fall, each of its targets destroyed by the
// player's hits, the player alive; no --win, staged kill or placing played a
// part (the run takes none, and its log tells of none). Most cases play a
// fight of a minute or more, and every 5 s of it is played again from the
// start; every case runs in every build with a display. Missions of the
// same targets play the same fight (the worlds share one plan). c1m2's
// valves destroy its raider 240 s in: the player walks to its patrol round
// the pad and destroys it before then. A training mission is won
// when each of its lessons' primary objectives is met in turn; a lesson of
// walking asks no shot.
struct MissionByFire {
    const char* mission;
    int targets;
    // A training mission's lessons, in order; a campaign mission's one goal
    // is its mechs.
    std::vector<PilotGoal> lessons = {PilotGoal{}};
    // The state the mission-complete key leads to once the objectives are met.
    const char* end_state = "Win State";
    // The AI's mechs on the field, -1 when they are the targets: a case won by
    // a walk leaves the rest standing.
    int enemies = -1;
    // An Instant Action case of waves goes on with the next wave once one is
    // cleared: the player ends it by the pause screen's QUIT (Escape, then a
    // click on QUIT), which leads to its debriefing, as in a case it lost.
    bool quits = false;
    // An Instant Action case's message when its enemies are destroyed, which
    // names the scenario's mode (the waves with their number).
    const char* met = nullptr;
};

class Kv3MissionByFire : public Kv3Pilot, public ::testing::WithParamInterface<MissionByFire> {};

TEST_P(Kv3MissionByFire, IsWonByThePlayersAimedFire) {
    KV3_NEED_DISPLAY();
    const MissionByFire& c = GetParam();
    const Flight f = fly(c.mission, 300.0f, c.lessons);
    const std::string& text = f.text;
    ASSERT_TRUE(f.won) << c.mission << " not won after " << f.runs << " runs, at " << f.clock << " s\n"
                       << f.trace << text;
    EXPECT_EQ(met_count(text), c.lessons.size()) << text;
    if (c.met != nullptr) {
        EXPECT_TRUE(has_line(text, std::string("kv3: message: Objective met: ") + c.met)) << text;
    }
    if (through_the_menus(c.mission)) {
        // The lesson the pilot screen chose, or the case the Instant Action
        // screen set up, reached through its briefing.
        std::size_t at = 0;
        const std::vector<const char*> states =
            instant_action(c.mission) ? std::vector<const char*>{"Pilot State", "Action State", "Load State",
                                                                 "Fade State", "Core State"}
                                      : std::vector<const char*>{"Training State", "Pilot State",
                                                                 "Load State", "Fade State", "Core State"};
        for (const char* state : states) {
            at = text.find(std::string("kv3: state ") + state + " (frame ", at);
            ASSERT_NE(at, std::string::npos) << state << "\n" << text;
        }
    }
    const std::size_t met = primary_met(text).back();
    int kills = 0;
    std::size_t last_kill = std::string::npos;
    for (std::size_t at = text.find("kv3: an AI mech destroyed at "); at != std::string::npos;
         at = text.find("kv3: an AI mech destroyed at ", at + 1)) {
        ++kills;
        last_kill = at;
    }
    EXPECT_EQ(kills, c.targets) << text;
    // When the mission's last goal is a kill, it is won when the objectives
    // are met in the step of that fall; a walk ends it within the last run.
    float done_at = f.clock + 5.0f;
    if (c.lessons.back().mech) {
        ASSERT_NE(last_kill, std::string::npos) << text;
        EXPECT_LT(met, last_kill) << text;
        EXPECT_EQ(text.substr(met, last_kill - met).find("kv3: frame "), std::string::npos) << text;
        ASSERT_EQ(std::sscanf(text.c_str() + last_kill, "kv3: an AI mech destroyed at %f s", &done_at), 1)
            << text;
    } else if (last_kill != std::string::npos) {
        EXPECT_LT(last_kill, met) << text;
    }
    // The fight report after the win: the player's shots and hits on the AI,
    // the player alive. A training mission ends with its last lesson, the
    // run with it, and the report is written at the run's end.
    const std::size_t report = text.find("fight after ");
    ASSERT_NE(report, std::string::npos) << text;
    int shots = 0, hits = 0;
    const std::size_t player = text.find("), player shots ", report);
    ASSERT_NE(player, std::string::npos) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + player, "), player shots %d, hits on the AI %d", &shots, &hits), 2)
        << text;
    // A walk alone is won without a shot.
    if (c.targets > 0) {
        EXPECT_GT(shots, 0) << text;
        EXPECT_GT(hits, 0) << text;
    } else {
        EXPECT_EQ(hits, 0) << text;
    }
    EXPECT_NE(text.find("dead: the player no, "), std::string::npos) << text;
    const std::string all_dead = "AI mechs " + std::to_string(c.targets) + " of " +
                                 std::to_string(c.enemies < 0 ? c.targets : c.enemies) + ";";
    EXPECT_NE(text.find(all_dead, report), std::string::npos) << text;
    for (const char* staged :
         {"kv3: --win", "staged kill", "kv3: chain ", "kv3: modes ", " placed ", "kv3: the player ", "(KV3_"})
        EXPECT_EQ(text.find(staged), std::string::npos) << staged << "\n" << text;
    // The player ends the mission as a player ends one whose objectives are
    // met, with the mission-complete key (Ctrl+Q) half a second after the
    // kill: the game takes it to its debriefing. The same key 5 s into the
    // mission, nothing met, leaves it playing.
    const auto complete_at = [](std::vector<std::string> keys, int at) {
        keys.push_back(std::to_string(kCtrl) + "@" + std::to_string(at) + ":" + std::to_string(at + 8));
        keys.push_back(std::to_string(kQ) + "@" + std::to_string(at + 3) + ":" + std::to_string(at + 5));
        return keys;
    };
    const int end = static_cast<int>(std::lround(done_at / kStep)) + 15;
    const std::string end_state = std::string("kv3: state ") + c.end_state;
    if (c.quits) {
        // Escape opens the pause screen; its QUIT (at 320, 288 of the 640 x
        // 480 screen) is clicked, counted from the run's start, and its
        // question's OK (at 250, 380) after it.
        std::vector<std::string> keys = f.taps;
        keys.push_back("1@" + std::to_string(end) + ":" + std::to_string(end + 3));
        const std::string quit_at = "320,288@" + std::to_string(first_frame(c.mission) + end + 30);
        const std::string ok_at = "250,380@" + std::to_string(first_frame(c.mission) + end + 60);
        const std::string ended = fly_once(c.mission, keys, done_at + 10.0f,
                                           {"--verbose", "--click-at", quit_at, "--click-at", ok_at});
        EXPECT_NE(ended.find("kv3: state Pause State"), std::string::npos) << ended;
        EXPECT_NE(ended.find(end_state), std::string::npos) << ended;
    } else {
        const std::string ended =
            fly_once(c.mission, complete_at(f.taps, end), done_at + 10.0f, {"--verbose"});
        EXPECT_NE(ended.find(end_state), std::string::npos) << ended;
        const std::string early = fly_once(c.mission, complete_at({}, 150), 8.0f, {"--verbose"});
        EXPECT_EQ(early.find(end_state), std::string::npos) << early;
        EXPECT_NE(early.find("kv3: fight after 8.0 s"), std::string::npos) << early;
    }
    if (std::getenv("KV3_PILOT_TRACE") != nullptr) {
        std::printf("%s", f.trace.c_str());
        for (const std::string& t : f.taps) std::printf(" --tap %s", t.c_str());
        std::printf("\n");
    }
    std::printf("[ %s won by the player at %.1f s of the mission, %d runs, %d shots, %d hits, %zu keys ]\n",
                c.mission, done_at, f.runs, shots, hits, f.taps.size());
}

// A kill that looks like one: c1m1's vexa destroyed by the player's aimed
// fire (the pilot above finds the keys), then the same keys played again and
// the picture taken before the kill and after it. Standing, the vexa's hull
// reaches high in the view and nothing burns; once it has fallen its hull
// lies low (a collapse, a fall on the front or the back all take it down to
// under half its standing height) and its wreck burns: orange flames are
// drawn where it lies, still a few seconds on. No node class of the game
// goes unrecognised on the way.
TEST_F(Kv3Pilot, AKilledMechFallsBurnsAndLiesAsAWreck) {
    KV3_NEED_DISPLAY();
    // The fire driver holds the player 60 m from the vexa with the reticle on
    // its torso, so that the kill comes through the torso: a mech that dies
    // of a lost leg falls but lights no wreck fire.
    const std::vector<std::string> fight = {"--mech-ahead", "60", "--fire", "30", "--fire-group", "1"};
    const std::string text = fly_once("c1m1", {}, 120.0f, fight);
    float killed = 0.0f;
    const std::size_t at = text.find("kv3: an AI mech destroyed at ");
    ASSERT_NE(at, std::string::npos) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "kv3: an AI mech destroyed at %f s", &killed), 1) << text;
    const int kill_frame = static_cast<int>(std::lround(killed / kStep));
    constexpr int kF12 = 88;  // the objectives key's DirectInput code
    struct KillShot {
        const char* name;
        int frame;
        kv3test::Picture picture;
        std::string log;
    };
    KillShot shots[] = {{"standing", kill_frame - 20, {}, {}},
                    {"fallen", kill_frame + 75, {}, {}},
                    {"burning", kill_frame + 150, {}, {}}};
    // The win shows the objectives list over the view; a second after the
    // kill the player puts it away with its key (F12) to look at the wreck.
    const std::vector<std::string> keys = {std::to_string(kF12) + "@" + std::to_string(kill_frame + 30) + ":" +
                                           std::to_string(kill_frame + 32)};
    for (KillShot& shot : shots) {
        const fs::path file = dir / (std::string("kill_") + shot.name + ".bmp");
        std::vector<std::string> more = fight;
        more.insert(more.end(), {"--shot", file.string(), "--shot-frame", std::to_string(shot.frame)});
        shot.log = fly_once("c1m1", keys, static_cast<float>(shot.frame + 15) * kStep, more);
        ASSERT_EQ(kv3test::read_bmp_file(file, shot.picture), "") << shot.name << "\n" << shot.log;
    }
    // The 3D view about the reticle, which the driver held on the vexa up to
    // the kill: under the top row's radar and weapons list, over the message
    // panel.
    const kv3test::Area view{200, 110, 240, 300};
    // The vexa's blue-grey hull, darker than the grey-blue of the fog over the
    // horizon, and greyer than the sky's blue over it (whose green stands
    // well over its red).
    const auto hull = [](const kv3test::Rgb& c) {
        return c.r < 125 && c.b < 175 && c.b > 50 && c.b > c.r + 15 && c.b > c.g + 8 && c.g < c.r + 25;
    };
    const auto fire = [](const kv3test::Rgb& c) { return c.r > 215 && c.g > 70 && c.g < 215 && c.b < 90; };
    // The topmost row of the view holding a few of the hull's pixels (the
    // view's height when none does) and the middle of those pixels; the
    // lowest row holding one within `half` pixels of column `x`; the count of
    // the fire's pixels.
    struct Top {
        int row = 0, x = 0;
    };
    const auto top_of = [&](const kv3test::Picture& p) {
        const kv3test::Picture part = kv3test::crop(p, view);
        for (std::int32_t y = 0; y < part.height; ++y) {
            int n = 0, sum = 0;
            for (std::int32_t x = 0; x < part.width; ++x)
                if (hull(part.at(x, y))) ++n, sum += x;
            if (n >= 3) return Top{y, sum / n};
        }
        return Top{part.height, 0};
    };
    const auto lowest_near = [&](const kv3test::Picture& p, int x0, int half) {
        const kv3test::Picture part = kv3test::crop(p, view);
        int lowest = -1;
        for (std::int32_t y = 0; y < part.height; ++y)
            for (std::int32_t x = std::max(0, x0 - half); x < std::min(part.width, x0 + half); ++x)
                if (hull(part.at(x, y))) lowest = y;
        return lowest;
    };
    const auto fire_of = [&](const kv3test::Picture& p) {
        const kv3test::Picture part = kv3test::crop(p, view);
        std::size_t n = 0;
        for (std::int32_t y = 0; y < part.height; ++y)
            for (std::int32_t x = 0; x < part.width; ++x) n += fire(part.at(x, y)) ? 1u : 0u;
        return n;
    };
    const kv3test::Picture& standing = shots[0].picture;
    const Top stood = top_of(standing);
    ASSERT_LT(stood.row, kv3test::crop(standing, view).height) << "no vexa in view before the kill";
    // Its hull from its top down to its thighs, in its own columns (its torn
    // off limbs lie about it on the ground).
    const int hips = lowest_near(standing, stood.x, 12);
    ASSERT_GT(hips - stood.row, 30) << "the vexa stands too small in view to be judged";
    // Fallen, its highest point lies below where its middle stood (a mech
    // left standing, bent over its dead torso, still reached above it).
    const int middle = (stood.row + hips) / 2;
    EXPECT_EQ(fire_of(standing), 0u) << "fire before the kill";
    EXPECT_GT(top_of(shots[1].picture).row, middle) << "the wreck stands: it reached row " << stood.row;
    EXPECT_GT(top_of(shots[2].picture).row, middle) << "the wreck got up";
    // At 60 m the flames over a collapsed wreck show some tens of pixels.
    EXPECT_GE(fire_of(shots[1].picture), 15u) << "no fire on the fallen wreck";
    EXPECT_GE(fire_of(shots[2].picture), 15u) << "the wreck's fire went out";
    for (const KillShot& shot : shots) {
        EXPECT_EQ(shot.log.find("Unrecognized node class type"), std::string::npos) << shot.name << "\n" << shot.log;
        EXPECT_EQ(shot.log.find("Animation node not found"), std::string::npos) << shot.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Campaigns, Kv3MissionByFire,
                         ::testing::Values(MissionByFire{"c1m1", 1}, MissionByFire{"c1m2", 1},
                                           MissionByFire{"c2m1", 1}, MissionByFire{"c1m3", 1},
                                           MissionByFire{"c1m4", 1}, MissionByFire{"c2m2", 1},
                                           MissionByFire{"c2m3", 2}, MissionByFire{"c2m4", 1},
                                           MissionByFire{"c3m1", 1}, MissionByFire{"c3m2", 1},
                                           MissionByFire{"c3m3", 2}, MissionByFire{"c3m4", 1},
                                           MissionByFire{"c3m5", 1}, MissionByFire{"c3m6", 2},
                                           MissionByFire{"c4m1", 2}, MissionByFire{"c4m2", 1},
                                           MissionByFire{"c4m3", 1}, MissionByFire{"c4bm1", 1},
                                           MissionByFire{"c4bm4", 1}, MissionByFire{"c4bm5", 1},
                                           MissionByFire{"c4bm6", 2}),
                         [](const ::testing::TestParamInfo<MissionByFire>& p) {
                             return std::string(p.param.mission);
                         });

// The four training missions, started through the menus as a player starts
// them (TRAINING, the lesson chosen on the pilot screen, ACCEPT, the
// briefing's LAUNCH), their lessons played in turn: walked to (the
// synthetic world's tower at 620, 420, its landing pad at 760, 300, the gate
// before the base at 290, 680) or shot (the drones by the tower and by the
// base, the nearest on the radar).
// A training mission's end, won or not, is the training's exit state.
constexpr const char* kLessonsEnd = "TR Dummy State";
constexpr PilotGoal kShoot{};
constexpr PilotGoal kTower{false, 620, 420}, kPad{false, 760, 300}, kBaseGate{false, 290, 680};
INSTANTIATE_TEST_SUITE_P(Training, Kv3MissionByFire,
                         ::testing::Values(MissionByFire{"t1m1", 0, {kTower, kPad}, kLessonsEnd},
                                           MissionByFire{"t1m2", 1, {kShoot, kPad}, kLessonsEnd},
                                           MissionByFire{"t1m3", 1, {kShoot, kBaseGate}, kLessonsEnd},
                                           MissionByFire{"t1m4", 2, {kShoot, kShoot}, kLessonsEnd}),
                         [](const ::testing::TestParamInfo<MissionByFire>& p) {
                             return std::string(p.param.mission);
                         });

// One Instant Action case of each of the screen's scenarios in world c1,
// set up on the Instant Action screen and launched from its briefing as a
// player does (its defaults: the player's mech alone against one enemy, or
// the first wave): Battle and Defend won by destroying the enemy, Attack by
// reaching the landing pad past it (the enemies are only its secondary
// objectives), and the two scenarios of waves by clearing the first wave and
// quitting, each ending at its debriefing.
INSTANTIATE_TEST_SUITE_P(
    InstantAction, Kv3MissionByFire,
    ::testing::Values(
        MissionByFire{"ia1", 1, {kShoot}, "Win State", -1, false, "Destroy every enemy mech"},
        // The next wave's enemy is on the field when the first falls.
        MissionByFire{"ia2", 1, {kShoot}, "Win State", 2, true, "Wave 1: destroy every enemy mech"},
        // Its first wave is two enemies; the next wave's three are on the field when they fall.
        MissionByFire{
            "ia3", 2, {kShoot}, "Win State", 5, true, "Wave 1 of 20: destroy every enemy mech"},
        MissionByFire{"ia4", 0, {kPad}, "Win State", 1},
        MissionByFire{
            "ia5", 1, {kShoot}, "Win State", -1, false, "Hold the base: destroy every enemy mech"}),
    [](const ::testing::TestParamInfo<MissionByFire>& p) { return std::string(p.param.mission); });

#ifdef KV3_TEST_DOORS
// What a player reads of c1m2's objectives, the player standing at its start
// while the mission's own valves destroy its raider 240 s in. Before: the
// objectives key (F12) shows the list, every goal open in the open goals'
// yellow with "OPEN" on its line, no word of a win, and the mission-complete
// key (Ctrl+Q) pressed then leaves the mission playing. After the kill the
// list comes up by itself: the target's goal in the met goals' green with
// "MET" on its line, the landing pad still open, "ALL OBJECTIVES MET" and the
// line naming the key that leaves the mission, each line whole and on the
// screen, over the message panel's "Objective met" lines; that key then ends
// the mission in its debriefing.
TEST_F(Kv3Run, TheObjectivesListTellsTheWinAndTheKeyThatEndsTheMission) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game");
    struct ListShot {
        std::string log;
        kv3test::DrawList list;
        kv3test::Picture picture;
    };
    const auto play = [this](const std::string& name, std::vector<std::string> more) {
        const std::string w = (dir / ("w_" + name)).string();
        std::vector<std::string> args = {"--write-dir", w,           "--install",     (dir / "game").string(),
                                         "--hidden",    "--nosound", "--fixed-clock", "--frame-ms",
                                         "33",          "--window",  kSmallWindow,    "--mission",
                                         "c1m2"};
        args.insert(args.end(), more.begin(), more.end());
        std::vector<std::string> env = kSessionEnv;
        env.push_back("KV3_TEST_DRAW_LIST=" + (dir / (name + ".jsonl")).string());
        const Outcome o = run(args, env, name);
        const std::string text = log(w);
        EXPECT_EQ(o.code, 0) << text << o.err;
        return text;
    };
    const auto shoot = [&](const std::string& name, int frame, std::vector<std::string> more) {
        const std::string shot = (dir / (name + ".bmp")).string();
        more.insert(more.end(), {"--shot", shot, "--shot-frame", std::to_string(frame)});
        ListShot s;
        s.log = play(name, more);
        std::string error;
        EXPECT_TRUE(kv3test::read_draw_list(kv3test::read_file(dir / (name + ".jsonl")), s.list, error))
            << error << "\n"
            << s.log;
        EXPECT_EQ(kv3test::read_bmp_file(shot, s.picture), "") << s.log;
        return s;
    };
    // Ctrl+Q early on, F12 once the start's SETUP hint has gone from over the
    // list's place; the kill comes 7200 frames in, its lines stay 5 s.
    const ListShot before =
        shoot("before", 330, {"--tap", "29@10:18", "--tap", "16@13:15", "--tap", "88@300"});
    const ListShot won = shoot("won", 7330, {});
    const kv3test::Rgb met_green{60, 230, 60}, open_yellow{230, 200, 60};
    struct Line {
        const char* words;
        const char* mark;  // on the line's right, nullptr for none
        kv3test::Rgb colour;
    };
    const kv3test::Rgb white{240, 240, 200};
    const auto find = [](const kv3test::DrawList& list, const std::string& words) {
        return std::find_if(list.texts.begin(), list.texts.end(),
                            [&words](const kv3test::DrawnText& t) { return t.text == words; });
    };
    const auto reads = [&](const ListShot& s, const std::vector<Line>& lines) {
        const std::string drawn = [&s] {
            std::string all;
            for (const kv3test::DrawnText& t : s.list.texts) all += "\"" + t.text + "\"\n";
            return all;
        }();
        for (const Line& line : lines) {
            SCOPED_TRACE(line.words);
            const auto it = find(s.list, line.words);
            ASSERT_NE(it, s.list.texts.end()) << "not drawn; drawn:\n" << drawn;
            const kv3test::DrawRect ink = it->ink();
            EXPECT_LE(it->need_width, it->rect.width()) << "cut";
            EXPECT_TRUE(ink.left >= 0 && ink.top >= 0 && ink.right <= s.list.width &&
                        ink.bottom <= s.list.height)
                << "off the screen";
            const kv3test::Picture part =
                kv3test::crop(s.picture, {ink.left, ink.top, ink.width(), ink.height()});
            EXPECT_GE(kv3test::pixels_near(part, line.colour, 30), 6u) << "no glyphs in the line's colour";
            if (line.mark == nullptr) continue;
            // The mark: on the same line, right of the words, in their colour.
            const auto mark =
                std::find_if(s.list.texts.begin(), s.list.texts.end(), [&](const kv3test::DrawnText& t) {
                    return t.text == line.mark && std::abs(t.rect.top - it->rect.top) <= 2;
                });
            ASSERT_NE(mark, s.list.texts.end()) << "no \"" << line.mark << "\" on its line; drawn:\n"
                                                << drawn;
            EXPECT_GT(mark->ink().left, ink.right);
            const kv3test::DrawRect m = mark->ink();
            EXPECT_GE(kv3test::pixels_near(kv3test::crop(s.picture, {m.left, m.top, m.width(), m.height()}),
                                           line.colour, 30),
                      6u)
                << "the mark shows no glyphs in the line's colour";
        }
    };
    {
        SCOPED_TRACE("before the kill");
        reads(before, {{"Primary objectives", nullptr, white},
                       {"Destroy the target vehicle", "OPEN", open_yellow},
                       {"Secondary objectives", nullptr, white},
                       {"Reach the landing pad", "OPEN", open_yellow},
                       {"F12: objectives", nullptr, white}});
        for (const char* words : {"MET", "ALL OBJECTIVES MET", "Press Ctrl-Q to leave the mission"})
            EXPECT_EQ(find(before.list, words), before.list.texts.end()) << words;
        EXPECT_EQ(before.log.find("Objective met"), std::string::npos) << before.log;
        EXPECT_EQ(before.log.find("kv3: state Win State"), std::string::npos) << before.log;
    }
    {
        SCOPED_TRACE("after the kill");
        ASSERT_NE(won.log.find("kv3: message: Objective met: Primary objectives"), std::string::npos)
            << won.log;
        reads(won, {{"Destroy the target vehicle", "MET", met_green},
                    {"Reach the landing pad", "OPEN", open_yellow},
                    {"ALL OBJECTIVES MET", nullptr, white},
                    {"Press Ctrl-Q to leave the mission", nullptr, white},
                    {"F12: objectives", nullptr, white}});
        // The list stands over the message panel's lines.
        const auto hint = find(won.list, "F12: objectives");
        for (const char* words :
             {"Objective met: Destroy the target vehicle", "Objective met: Primary objectives"}) {
            const auto line = find(won.list, words);
            ASSERT_NE(line, won.list.texts.end()) << words;
            if (hint != won.list.texts.end()) {
                EXPECT_LE(hint->ink().bottom, line->ink().top) << words;
            }
        }
        // Nothing of the list cut, over another text or off the screen.
        for (const kv3test::DrawFinding& f : kv3test::check_draw_list(won.list)) {
            for (const char* words : {"MET\"", "OPEN\"", "objectives\"", "vehicle\"", "pad\"", "mission\""}) {
                if (f.detail.find(words) != std::string::npos) ADD_FAILURE() << kv3test::finding_line(f);
            }
        }
    }
    // The key the list names ends the won mission in its debriefing.
    const std::string ended =
        play("ended", {"--frames", "7600", "--tap", "29@7400:7408", "--tap", "16@7403:7405"});
    EXPECT_NE(ended.find("kv3: state Win State"), std::string::npos) << ended;
}
#endif

#if defined(KV3_TEST_DOORS) && KV3_TEST_DOORS
// A person at the keys and the mouse: the screen pilot (the door
// KV3_TEST_PILOT=SEED) plays the mission from what the screen shows, with a
// person's reaction time and mouse, through SDL's events alone. A campaign
// mission is started by its name as a player starts it from the command line;
// the first Instant Action case is reached through the menus by the pilot's
// own pointer and clicks (INSTANT ACTION, the pilot Ranna, ACCEPT, the Instant
// Action screen's ACCEPT on its first case, the briefing's LAUNCH). Each seed
// is one person (the game's and the pilot's seed): most win, some lose. A win
// is the one a player has: the primary objectives met while its mech stands,
// and the mission ended by the mission-complete keys once the screen told of
// it (the game then leaves for its debriefing). The fight report only
// watches: the pilot never reads it, nor the log, nor the game's state.
struct PersonGame {
    const char* mission;
    const char* met;  // the message the objectives' success puts on the screen
    // The mission's own valves destroy c1m2's raider 240 s in: a kill after
    // that is none of the pilot's.
    float kill_before = 1e9f;
};

struct PersonOutcome {
    int seed = 0;
    bool won = false;
    bool dead = false;
    bool ended = false;  // the pilot pressed mission complete and the mission left
    float fought = 0;    // the fight report's mission seconds
    int shots = 0, hits = 0;
};

class Kv3Person : public Kv3Run, public ::testing::WithParamInterface<PersonGame> {
protected:
    static constexpr int kSeeds = 10;

    // The one start a person makes: the mission by its name, or the menus.
    static bool through_the_menus(const std::string& mission) { return mission.rfind("ia", 0) == 0; }

    std::vector<std::string> arguments(const std::string& mission, int seed, const std::string& write_dir) {
        std::vector<std::string> args = {"--write-dir", write_dir, "--install", (dir / "game").string(),
                                         "--hidden", "--nosound", "--frame-ms", "33", "--window", kSmallWindow,
                                         "--seed", std::to_string(seed), "--fight-report", "900",
                                         // Five minutes of the mission, the menus before it.
                                         "--frames", "10000"};
        if (!through_the_menus(mission)) args.insert(args.end(), {"--mission", mission});
        return args;
    }

    std::vector<std::string> environment(const std::string& mission, int seed) {
        std::vector<std::string> env = kSessionEnv;
        env.push_back("KV3_TEST_PILOT=" + std::to_string(seed));
        if (through_the_menus(mission))
            env.push_back("KV3_TEST_PILOT_ROUTE=INSTANTACTION,text:Ranna,PILOTDIALOG/ACCEPT,ACTIONDIALOG/ACCEPT,LAUNCH");
        return env;
    }

    PersonOutcome judge(const PersonGame& g, int seed, const std::string& text) {
        PersonOutcome o;
        o.seed = seed;
        EXPECT_NE(text.find("kv3: pilot: seed " + std::to_string(seed) + ", acting on the screen 8 frames late"),
                  std::string::npos)
            << text;
        // Nothing but the pilot played: no staged driver spoke.
        for (const char* staged : {"kv3: --win", "staged kill", "kv3: chain ", "kv3: modes ", " placed ",
                                   "kv3: the player ", "kv3: firing group", "(KV3_"})
            EXPECT_EQ(text.find(staged), std::string::npos) << staged << "\n" << text;
        const std::size_t report = text.find("fight after ");
        EXPECT_NE(report, std::string::npos) << text;
        if (report == std::string::npos) return o;
        std::sscanf(text.c_str() + report, "fight after %f s", &o.fought);
        const std::size_t player = text.find("), player shots ", report);
        if (player != std::string::npos)
            std::sscanf(text.c_str() + player, "), player shots %d, hits on the AI %d", &o.shots, &o.hits);
        o.dead = text.find("dead: the player yes", report) != std::string::npos;
        const std::string met = std::string("kv3: message: Objective met: ") + g.met;
        const std::size_t met_at = text.find(met);
        const std::size_t over = text.find("kv3: pilot: the mission is over at frame ");
        if (over != std::string::npos) {
            const std::string line = text.substr(over, text.find('\n', over) - over);
            o.ended = line.ends_with("(it pressed mission complete)");
        }
        o.won = met_at != std::string::npos && !o.dead && o.ended;
        const std::size_t kill = text.find("kv3: an AI mech destroyed at ");
        float killed_at = 0;
        if (kill != std::string::npos) std::sscanf(text.c_str() + kill, "kv3: an AI mech destroyed at %f s", &killed_at);
        o.won = o.won && kill != std::string::npos && killed_at < g.kill_before;
        if (o.won) {
            // The kill came before the end, and the end was the debriefing.
            EXPECT_LT(met_at, over) << text;
            EXPECT_NE(text.find("kv3: state Win State", met_at), std::string::npos) << text;
            EXPECT_GT(o.hits, 0) << text;
        }
        return o;
    }
};

TEST_P(Kv3Person, WinsMostOfTenSeedsFromTheScreenAloneAndEndsEachWinAsAPlayerDoes) {
    KV3_NEED_DISPLAY();
    const PersonGame& g = GetParam();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    std::vector<std::string> logs(kSeeds);
    // The seeds' runs side by side, a few at a time.
    const int lanes = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
    for (int first = 0; first < kSeeds; first += lanes) {
        std::vector<std::thread> runs;
        for (int i = first; i < std::min(kSeeds, first + lanes); ++i) {
            runs.emplace_back([this, &g, &logs, i] {
                const int seed = i + 1;
                const std::string w = (dir / ("w_" + std::to_string(seed))).string();
                const std::vector<std::string> args = arguments(g.mission, seed, w);
                (void)run(args, environment(g.mission, seed), "_" + std::to_string(seed));
                logs[static_cast<std::size_t>(i)] = log(w);
            });
        }
        for (std::thread& t : runs) t.join();
    }
    int wins = 0;
    std::string table;
    for (int i = 0; i < kSeeds; ++i) {
        SCOPED_TRACE("seed " + std::to_string(i + 1));
        const PersonOutcome o = judge(g, i + 1, logs[static_cast<std::size_t>(i)]);
        wins += o.won ? 1 : 0;
        char line[160];
        std::snprintf(line, sizeof line, "| %s | %d | %s | %.1f s | %d | %d |\n", g.mission, o.seed,
                      o.won ? "won" : o.dead ? "lost (destroyed)" : "not won in time", static_cast<double>(o.fought),
                      o.shots, o.hits);
        table += line;
    }
    std::printf("| mission | seed | outcome | mission time | shots | hits |\n|---|---|---|---|---|---|\n%s"
                "[ %s: %d of %d won by the screen pilot ]\n",
                table.c_str(), g.mission, wins, kSeeds);
    // Most of the people win.
    EXPECT_GT(wins, kSeeds / 2) << table;
}

INSTANTIATE_TEST_SUITE_P(FirstMissions, Kv3Person,
                         ::testing::Values(PersonGame{"c1m1", "Primary objectives"},
                                           PersonGame{"c1m2", "Primary objectives", 240.0f},
                                           PersonGame{"ia1", "Destroy every enemy mech"}),
                         [](const ::testing::TestParamInfo<PersonGame>& p) { return std::string(p.param.mission); });
#endif

// Each training lesson chosen on the pilot screen opens on its own briefing,
// not a black one with ABORT and LAUNCH alone: the world's map over the top
// left, the lesson's name and description in white, the lesson's task beside
// LAUNCH, each lesson's words its own.
TEST_F(Kv3Pilot, EachTrainingLessonsBriefingShowsTheMapAndItsOwnWords) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const kv3test::Area name{38, 30, 80, 12}, description{38, 50, 340, 12}, task{430, 278, 180, 16};
    std::vector<kv3test::Picture> shots;
    for (int lesson = 1; lesson <= 4; ++lesson) {
        const std::string mission = "t1m" + std::to_string(lesson);
        SCOPED_TRACE(mission);
        const std::string w = (dir / ("briefing_" + mission)).string();
        const std::string shot = w + "/briefing.bmp";
        std::vector<std::string> args = {"--write-dir",
                                         w,
                                         "--install",
                                         (dir / "game").string(),
                                         "--nosound",
                                         "--hidden",
                                         "--fixed-clock",
                                         "--frame-ms",
                                         "33",
                                         "--window",
                                         kSmallWindow,
                                         "--shot",
                                         shot,
                                         "--shot-frame",
                                         "130",
                                         "--shot-any"};
        const std::vector<std::string> start = start_of(mission);
        args.insert(args.end(), start.begin(), start.end());
        const Outcome o = run(args, kSessionEnv);
        const std::string text = log(w);
        EXPECT_EQ(o.code, 0) << text;
        const std::size_t load = text.find("kv3: state Load State (frame ");
        ASSERT_NE(load, std::string::npos) << text;
        ASSERT_NE(text.find("kv3: wrote " + shot + " (frame 130)", load), std::string::npos) << text;
        kv3test::Picture p;
        ASSERT_EQ(kv3test::read_bmp_file(shot, p), "");
        const auto lit = [&p](kv3test::Area a, int above) { return lit_pixels(p, a, above); };
        EXPECT_GT(lit({20, 100, 220, 150}, 40), 220u * 150u * 9 / 10) << "no map";
        EXPECT_GT(lit(name, 400), 20u) << "no lesson name";
        EXPECT_GT(lit(description, 400), 100u) << "no description";
        EXPECT_GT(lit(task, 400), 100u) << "no lesson task";
        shots.push_back(p);
    }
    ASSERT_EQ(shots.size(), 4u);
    for (std::size_t a = 0; a < shots.size(); ++a)
        for (std::size_t b = a + 1; b < shots.size(); ++b) {
            SCOPED_TRACE("lessons " + std::to_string(a + 1) + " and " + std::to_string(b + 1));
            EXPECT_GT(kv3test::share_off(kv3test::crop(shots[a], description),
                                         kv3test::crop(shots[b], description)),
                      0.02);
            EXPECT_GT(kv3test::share_off(kv3test::crop(shots[a], task), kv3test::crop(shots[b], task)), 0.02);
        }
}

// With the invulnerability code typed into the console the same fire hits
// the standing player, who lives through it.
TEST_F(Kv3Fight, TheAisFireHitsAnInvulnerablePlayerWhoLives) {
    KV3_NEED_DISPLAY();
    std::vector<std::string> guarded = invulnerable();
    guarded.insert(guarded.end(), {"--fight-report", "120", "--frames", "6000"});
    const std::string text = fight("guarded", guarded);
    EXPECT_TRUE(has_line(text, "kv3: Cheat enabled: cedar thunderstorm")) << text;
    const std::size_t at = text.find("kv3: fight after 120.0 s: ");
    ASSERT_NE(at, std::string::npos) << text;
    float first = 0.0f, damage = 0.0f;
    int shots = 0, hits = 0;
    ASSERT_EQ(
        std::sscanf(text.c_str() + at,
                    "kv3: fight after 120.0 s: first AI shot at %f s, AI shots %d, hits on the player %d "
                    "(damage %f",
                    &first, &shots, &hits, &damage),
        4)
        << text;
    EXPECT_GT(hits, 0) << text;
    EXPECT_GT(damage, 0.0f) << text;
    EXPECT_NE(text.find(", dead: the player no, "), std::string::npos) << text;
}

// The invulnerable player's mech (the first the dump lists) after the same
// 120 s: each part's structure, the second word of its pair, above zero.
TEST_F(Kv3Fight, TheAisFireBreaksNoPartOfAnInvulnerablePlayer) {
    KV3_NEED_DISPLAY();
    std::vector<std::string> dumped = invulnerable();
    dumped.insert(dumped.end(), {"--step-state", "3700", "--frames", "6000"});
    const std::string state = fight("guarded_state", dumped);
    const std::size_t mech = state.find("mech 0:");
    ASSERT_NE(mech, std::string::npos) << state;
    const std::size_t parts = state.find(" parts", mech);
    const std::size_t reload = state.find(" reload", mech);
    ASSERT_NE(parts, std::string::npos) << state;
    ASSERT_NE(reload, std::string::npos) << state;
    std::istringstream words(state.substr(parts + 6, reload - parts - 6));
    std::string armour, structure;
    int part = 0;
    while (words >> armour >> structure) {
        SCOPED_TRACE(part++);
        // The hip has no armour or structure of its own: its hits go to the torso.
        if (part == 5) continue;
        EXPECT_NE(structure, "00000000") << state;
    }
    EXPECT_GE(part, 7) << state;
}

// Fire in bursts does not shut the player's mech down: group 1's pair of
// beams fired for half a second every 3 s for 10 s, while the mech walks,
// warms it (its heat is above 0 at some HUD line) and never shuts it down
// (the pair once shut it down after 0.43 s of fire, and again every 4 s).
// The shut-down, its warning and the restart are the heat model's own tests.
TEST_F(Kv3Fight, FireInBurstsDoesNotShutThePlayersMechDown) {
    KV3_NEED_DISPLAY();
    std::vector<std::string> args = {"--fight-report", "12",      "--frames", "400",     "--fire-group", "1",
                                     "--tap",          "32@2:60", "--tap",    "11@65:67"};
    for (int f = 60; f < 360; f += 90)
        args.insert(args.end(), {"--tap", "57@" + std::to_string(f) + ":" + std::to_string(f + 15)});
    const std::string text = fight("bursts", args);
    const std::size_t at = text.find("), player shots ");
    ASSERT_NE(at, std::string::npos) << text;
    int shots = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "), player shots %d", &shots), 1) << text;
    EXPECT_GE(shots, 4) << text;
    EXPECT_NE(text.find("; the player's shut-downs 0\n"), std::string::npos) << text;
    bool warm = false;
    for (std::size_t h = text.find("), heat "); h != std::string::npos; h = text.find("), heat ", h + 1)) {
        float heat = 0.0f;
        if (std::sscanf(text.c_str() + h, "), heat %*f (mech %f", &heat) == 1 && heat > 0.0f) warm = true;
    }
    EXPECT_TRUE(warm) << text;
}

// The rows of a 640 x 480 mission picture, from below the mechs' feet to
// above the HUD's foot, that hold two separate streaks of the beam model's red
// (its lit rod), one left and one right of the middle, at least 30 pixels
// apart; and the rows that hold any such streak.
struct BeamRows {
    int two = 0;
    int any = 0;
};
BeamRows beam_streak_rows(const kv3test::Picture& picture) {
    BeamRows rows;
    for (std::int32_t y = 290; y <= 420 && y < picture.height; y += 10) {
        std::vector<std::pair<std::int32_t, std::int32_t>> runs;
        std::int32_t start = -1;
        for (std::int32_t x = 0; x <= picture.width; ++x) {
            bool red = false;
            if (x < picture.width) {
                const kv3test::Rgb c = picture.at(x, y);
                red = std::abs(c.r - 155) <= 50 && std::abs(c.g - 45) <= 50 && std::abs(c.b - 25) <= 50;
            }
            if (red && start < 0) start = x;
            if (!red && start >= 0) {
                if (x - start >= 3) runs.emplace_back(start, x - 1);
                start = -1;
            }
        }
        bool left = false, right = false;
        std::int32_t left_end = -1, right_start = picture.width;
        for (const auto& [a, b] : runs) {
            if (b < picture.width / 2) {
                left = true;
                left_end = std::max(left_end, b);
            }
            if (a > picture.width / 2) {
                right = true;
                right_start = std::min(right_start, a);
            }
        }
        rows.any += runs.empty() ? 0 : 1;
        rows.two += left && right && right_start - left_end >= 30 ? 1 : 0;
    }
    return rows;
}

// The Kelvra beams are drawn: six frames into group 1's fire on the AI's mech
// 120 m ahead (the view on its torso, its feet above the rows the streaks
// are looked for in) the picture's lower half holds a band of the beam
// model's red (the world's beam rod, lit) from the muzzle to the mech, well
// beyond the red of the mechs' trim that the same frame without the fire
// shows. The beams' segment nodes stayed inactive and unplaced.
// The set starts in chain fire, where the group's current weapon fires alone:
// one streak. With the fire-mode key pressed twice (chain, single, group)
// both beams of the pair fire together, two streaks from the two arms toward
// the mech, until their heat shuts the mech down a few frames later.
TEST_F(Kv3Run, TheBeamsAreDrawnFromTheMuzzleTowardTheMechTheyHit) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    std::size_t red[2] = {};
    for (const bool fire : {true, false}) {
        SCOPED_TRACE(fire ? "fire" : "no fire");
        const std::string w = (dir / (fire ? "fire" : "still")).string();
        const fs::path shot = dir / (fire ? "fire.bmp" : "still.bmp");
        std::vector<std::string> args = {"--write-dir",
                                         w,
                                         "--install",
                                         (dir / "game").string(),
                                         "--mission",
                                         "c1m1",
                                         "--hidden",
                                         "--nosound",
                                         "--fixed-clock",
                                         "--frame-ms",
                                         "33",
                                         "--window",
                                         kSmallWindow,
                                         "--seed",
                                         "7",
                                         "--mech-ahead",
                                         "120",
                                         "--shot",
                                         shot.string(),
                                         "--shot-frame",
                                         "32"};
        // Before the AI's first volley (some 1.1 s in), whose beam would
        // streak the frame without the player's fire.
        if (fire) args.insert(args.end(), {"--fire", "26", "--fire-group", "1"});
        const Outcome o = run(args, kSessionEnv);
        const std::string text = log(w);
        EXPECT_EQ(o.code, 0) << text;
        kv3test::Picture picture;
        ASSERT_EQ(kv3test::read_bmp_file(shot, picture), "") << text;
        const kv3test::Picture lower = kv3test::crop(picture, {0, 240, 640, 240});
        red[fire ? 0 : 1] = kv3test::pixels_near(lower, {155, 45, 25}, 50);
        const BeamRows rows = beam_streak_rows(picture);
        if (fire) {
            EXPECT_GE(rows.any, 10) << "no beam streak";
            EXPECT_LE(rows.two, 1) << "chain fire fires one beam of the pair";
        } else {
            EXPECT_EQ(rows.any, 0);
        }
    }
    // The mechs' trim is of a like red: the beam adds a band of its own.
    EXPECT_GT(red[0], red[1] + 1000u) << red[0] << " against " << red[1];

    // Group fire: the fire-mode key (backslash) on frames 15 and 20, the
    // picture four frames into the fire.
    const std::string w = (dir / "group").string();
    const fs::path shot = dir / "group.bmp";
    const Outcome o = run({"--write-dir",
                           w,
                           "--install",
                           (dir / "game").string(),
                           "--mission",
                           "c1m1",
                           "--hidden",
                           "--nosound",
                           "--fixed-clock",
                           "--frame-ms",
                           "33",
                           "--window",
                           kSmallWindow,
                           "--seed",
                           "7",
                           "--mech-ahead",
                           "120",
                           "--tap",
                           "43@15",
                           "--tap",
                           "43@20",
                           "--fire",
                           "30",
                           "--fire-group",
                           "1",
                           "--shot",
                           shot.string(),
                           "--shot-frame",
                           "34"},
                          kSessionEnv);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    kv3test::Picture picture;
    ASSERT_EQ(kv3test::read_bmp_file(shot, picture), "") << text;
    const BeamRows rows = beam_streak_rows(picture);
    EXPECT_GE(rows.two, 10) << "the pair's two beams, apart, in " << rows.two << " of 14 rows";
}

// The fight's emplacement drawn once it has turned to the player: with the
// player put 30 m from it, facing it, its red housing stands on its pedestal
// below the reticle. Its turned parts were once left undrawn.
TEST_F(Kv3Run, TheEmplacementIsDrawnTurnedTowardThePlayer) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string w = (dir / "w").string();
    const fs::path shot = dir / "emplacement.bmp";
    const Outcome o = run({"--write-dir",
                           w,
                           "--install",
                           (dir / "game").string(),
                           "--mission",
                           "c1m1",
                           "--hidden",
                           "--nosound",
                           "--fixed-clock",
                           "--frame-ms",
                           "33",
                           "--window",
                           kSmallWindow,
                           "--seed",
                           "7",
                           "--turret-ahead",
                           "30",
                           "--shot",
                           shot.string(),
                           "--shot-frame",
                           "150",
                           "--frames",
                           "155"},
                          kSessionEnv);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    EXPECT_NE(text.find("kv3: the player 30 m from the nearest turret ("), std::string::npos) << text;
    kv3test::Picture picture;
    ASSERT_EQ(kv3test::read_bmp_file(shot, picture), "") << text;
    const kv3test::Picture below = kv3test::crop(picture, {240, 340, 160, 140});
    EXPECT_GT(kv3test::pixels_near(below, {180, 45, 25}, 40), 1500u);
}

// The 3D textures' filtering hangs on the detail settings and on what the
// device is, never on how busy the machine is: two runs of the same mission
// on this machine, with the level left to the game, say the same of it (on a
// software rasteriser one line that it filters at 1 instead of the 8 the
// default TEXTURES row asks for; on a graphics card nothing).
TEST_F(Kv3Run, TheTextureFilteringIsTheSameOnEveryRunOfAMachine) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    std::vector<std::string> said;
    for (const char* name : {"first", "second"}) {
        SCOPED_TRACE(name);
        const std::string w = (dir / name).string();
        std::vector<std::string> env = kSessionEnv;
        env.push_back("KV3_GPU_ANISOTROPY=");
        const Outcome o =
            run({"--write-dir", w, "--install", install, "--mission", "c1m1", "--hidden", "--nosound",
                 "--frames", "30", "--shot", (dir / name).string() + ".bmp", "--shot-frame", "20"},
                env);
        const std::string text = log(w);
        EXPECT_EQ(o.code, 0) << text;
        std::string lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("kv3: texture filtering:", 0) == 0) lines += line + "\n";
        if (!lines.empty()) {
            EXPECT_EQ(lines.find('\n'), lines.size() - 1) << "told more than once:\n" << lines;
            EXPECT_NE(lines.find("the graphics device is a software rasteriser ("), std::string::npos)
                << lines;
            EXPECT_NE(
                lines.find("): the textures are filtered at 1, not at the 8 the TEXTURES row asks for\n"),
                std::string::npos)
                << lines;
        }
        said.push_back(lines);
    }
    EXPECT_EQ(said[0], said[1]);
}

// The flying viewer over the synthetic world: three frames and an end with 0,
// a screenshot of its first frame, and a world that is not there.
TEST_F(Kv3Run, TheFlyingViewerFliesItsFramesWritesItsShotAndTellsAMissingWorld) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string install = (dir / "game").string();
    const std::string w = (dir / "w").string();
    Outcome o = run(
        {"--write-dir", w, "--install", install, "--fly", "c1m1", "--frames", "3", "--hidden", "--nosound"},
        kSessionEnv);
    std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    EXPECT_TRUE(
        has_line(text,
                 "kv3: mission c1 m1 running: W/S/A/D move, Q/E down/up, arrows turn, Shift fast, right "
                 "mouse button looks, P prints the camera, Escape quits"))
        << text;
    EXPECT_TRUE(has_line(text, "world.qrd m1: fog on, range 800..2400, altitude 200..0, sky -")) << text;
    EXPECT_NE(text.find("kv3: state Debug Mission State (frame "), std::string::npos) << text;
    expect_session_end(text, 0);

    const std::string shot = (dir / "fly.bmp").string();
    o = run({"--write-dir", w, "--install", install, "--fly", "c1m1", "--shot", shot, "--shot-frame", "1",
             "--hidden", "--nosound"},
            kSessionEnv);
    text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    EXPECT_TRUE(has_line(text, "kv3: wrote " + shot + " (frame 1)")) << text;
    EXPECT_EQ(kv3test::read_file(shot).substr(0, 2), "BM");

    // c9 is a world the synthetic game does not hold (a bounded run: a world
    // that is there would be flown until the frames run out).
    o = run(
        {"--write-dir", w, "--install", install, "--fly", "c9m1", "--frames", "3", "--hidden", "--nosound"},
        kSessionEnv);
    text = log(w);
    EXPECT_EQ(o.code, 1) << text;
    EXPECT_TRUE(
        has_line(text, "kv3: --mission c9: could not read " + platform::shown_path("qbd/c9/draxel.qbd")))
        << text;
}

// The dialog viewer over a dialog of two buttons (one a check button) and a
// text: three objects bound and the first frame written; a section the file
// does not hold is said so and ends the run with 1.
TEST_F(Kv3Run, TheDialogViewerBindsItsObjectsAndWritesItsShot) {
    KV3_NEED_DISPLAY();
    const std::string install = make_game("game");
    kv3test::write_file(dir / "d.qrd",
                        "; two buttons, one a check button, and a text\n"
                        "TEST ( BUTTONS ( PLAY ( POS ( 100 100 ) ) SOUND ( POS ( 100 160 ) CHECKED 1 ) )\n"
                        "       PRIMITIVES ( TITLE ( TEXT \"Synthetic\" POS ( 100 40 ) ) ) )\n");
    const std::string w = (dir / "w").string();
    Outcome o = run({"--write-dir", w, install, "--dialog", "d.qrd", "TEST", "--shot", "d.bmp",
                     "--shot-frame", "1", "--hidden", "--nosound"},
                    kSessionEnv);
    std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    EXPECT_TRUE(has_line(text, "kv3: dialog d.qrd TEST: 3 objects bound; Escape quits")) << text;
    EXPECT_TRUE(has_line(text, "kv3: wrote d.bmp (frame 1)")) << text;
    EXPECT_EQ(kv3test::read_file(dir / "d.bmp").substr(0, 2), "BM");

    o = run({"--write-dir", w, install, "--dialog", "d.qrd", "NOPE", "--hidden", "--nosound"}, kSessionEnv);
    text = log(w);
    EXPECT_EQ(o.code, 1) << text;
    EXPECT_TRUE(has_line(text, "kv3: --dialog d.qrd NOPE: not found")) << text;
}

// The movie viewer: a script of the synthetic fmv.qrd plays to its end and
// reports; without fmv.qrd the viewer says so and the run ends with 1.
TEST_F(Kv3Run, TheMovieViewerPlaysAScriptToItsEnd) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string w = (dir / "w").string();
    Outcome o = run({"--write-dir", w, "--install", (dir / "game").string(), "--movie", "SPLASH", "--hidden"},
                    kSessionEnv);
    std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    EXPECT_NE(text.find("kv3: movie SPLASH: "), std::string::npos) << text;

    o = run({"--write-dir", w, make_game("least"), "--movie", "SPLASH", "--hidden"}, kSessionEnv);
    text = log(w);
    EXPECT_EQ(o.code, 1) << text;
    EXPECT_TRUE(has_line(text, "kv3: --movie SPLASH: no fmv.qrd")) << text;
}

// The intro viewed without sound through the helper runs on the fixed-step
// clock, a sixtieth of a second a frame: it shows its eight frames and ends
// by itself; --frames ends it sooner; it keeps its 15 pictures a second on
// that clock (20 of the viewer's frames reach its fifth picture, clock frame
// 4, and no further); an intro whose picture has no usable size is refused
// with its line and the viewer ends too.
TEST_F(Kv3Run, TheMovieViewerWithoutSoundEndsAfterTheMovieOrItsFrames) {
    KV3_NEED_DISPLAY();
    struct Case {
        const char* name;
        const char* frames;
        AviPatch patch;
        const char* line;    // in the log
        const char* beyond;  // not in the log (empty: no check)
    };
    const Case cases[] = {
        {"to its end", "400", {}, ", shown 7 (", ""},
        {"cut by --frames", "6", {}, ", shown 0 (", ""},
        {"its rate", "20", {}, ": clock frame 4, ", ": clock frame 5, "},
        {"height INT_MIN",
         "400",
         {{}, {}, 0x80000000u},
         "INTRO.AVI refused: its picture is 64 x -2147483648 pixels",
         ""},
    };
    time_limit = "60";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string install = (dir / ("game" + std::to_string(n))).string();
        kv3test::write_game_folder(install);
        if (c.patch.height) patch_avi_video(fs::path(install) / "video" / "INTRO.AVI", c.patch);
        const std::string w = (dir / ("w" + std::to_string(n++))).string();
        const Outcome o = run({"--write-dir", w, install, "--vfw-helper", KV3INDEO_BINARY, "--hidden",
                               "--nosound", "--no-import", "--movie", "INTRO", "--frames", c.frames},
                              {"KV3_MOVIE_TRACE=1", kSessionEnv.front()});
        const std::string text = log(w);
        EXPECT_EQ(o.code, 0) << text;
        const std::size_t ended = text.find("kv3: movie INTRO: ");
        ASSERT_NE(ended, std::string::npos) << text;
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        if (*c.beyond != '\0') {
            EXPECT_EQ(text.find(c.beyond), std::string::npos) << text;
        }
        if (std::string(c.frames) == "6") {
            // Six of the viewer's frames reach no further than the intro's fifth.
            EXPECT_EQ(text.find(", shown 5 ("), std::string::npos) << text;
        }
    }
}

TEST_F(Kv3Run, AWindowThatCannotOpenIsOneLineAndEndsWithOne) {
    // No video driver of that name: the window cannot open, with or without a display.
    struct Case {
        const char* check;
        std::string advice;
    };
    const Case cases[] = {
        {"", ""},
        {"noloader", "\n\n" + sdlfe::vulkan_advice(1)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.check);
        const std::string w = (dir / ("w" + std::to_string(n++))).string();
        const std::string install = make_install("game");
        std::vector<std::string> args = {"--write-dir", w, install};
        args.insert(args.end(), kUnattended.begin(), kUnattended.end());
        std::vector<std::string> env = {"SDL_VIDEO_DRIVER=no-such-driver", kSessionEnv.front()};
        if (*c.check != '\0') env.push_back(std::string("KV3_VULKAN_CHECK=") + c.check);
        const Outcome o = run(args, env);
        EXPECT_EQ(o.code, 1);
        const std::string text = log(w);
        const std::string start =
            "\nkv3: Korvash 3 could not open its window or graphics (Vulkan on Linux): ";
        const std::size_t at = text.find(start);
        ASSERT_NE(at, std::string::npos) << text;
        const std::size_t closed = text.find("\nkv3: closed, result 1\n");
        ASSERT_NE(closed, std::string::npos) << text;
        const std::string message = text.substr(at + start.size(), closed - at - start.size());
        if (c.advice.empty()) {
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        } else {
            ASSERT_GE(message.size(), c.advice.size()) << message;
            EXPECT_EQ(message.substr(message.size() - c.advice.size()), c.advice);
        }
        for (const std::string& line : lines_of(text)) EXPECT_FALSE(is_unported_count(line)) << line;
    }
}

// A pilot file whose UTF-8 name an earlier setup stored as Windows-1252
// characters ("Ã©" for "é") gets the name it was meant to have, once a folder,
// right after the log opens.
TEST_F(Kv3Run, AnOldNameInThePilotsFolderIsPutRightOnceAtTheStart) {
    const std::string garbled = "\xC3\x83\xC2\xA9quipe.kv3";  // "Ã©quipe.kv3"
    const std::string right = "\xC3\xA9quipe.kv3";             // "équipe.kv3"
    const fs::path w = dir / "w";
    kv3test::write_file(w / "pilots" / garbled, "pilot");
    const std::string install = make_install("game");
    std::vector<std::string> args = {"--write-dir", w.string(), install};
    args.insert(args.end(), kUnattended.begin(), kUnattended.end());
    const std::vector<std::string> env = {"SDL_VIDEO_DRIVER=no-such-driver", kSessionEnv.front(), "LC_ALL=C.UTF-8"};
    EXPECT_EQ(run(args, env).code, 1);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(w / "pilots")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{right});
    EXPECT_EQ(kv3test::read_file(w / "pilots" / right), "pilot");
    EXPECT_TRUE(has_line(log(w.string()), "kv3: an old name put right: " + (w / "pilots" / right).string()))
        << log(w.string());

    // Once a folder: a garbled name that comes later is left as it is.
    kv3test::write_file(w / "pilots" / ("b" + garbled), "later");
    EXPECT_EQ(run(args, env).code, 1);
    EXPECT_EQ(kv3test::read_file(w / "pilots" / ("b" + garbled)), "later");
    EXPECT_FALSE(fs::exists(w / "pilots" / ("b" + right)));
}

TEST_F(Kv3Run, TheTickedModsAreMountedAheadOfTheGameWithOneLineEach) {
    const std::string w = (dir / "w").string();
    const std::string install = make_install("game");
    kv3test::write_file(dir / "w" / "mods" / "m1" / "mod.txt", "name=One\nversion=2\n");
    kv3test::write_file(dir / "w" / "mods" / "m1" / "qbd" / "reader.qbd", "mod");
    kv3test::write_file(dir / "w" / "mods" / "m2" / "mod.txt", "name=Two\nworld=w1\n");
    kv3test::write_file(dir / "w" / "mods" / "m2" / "qbd" / "w1" / "draxel.qbd", "world");
    const std::string mods = (dir / "w" / "mods").generic_string();
    const std::vector<std::string> mount_lines = {
        "kv3: mod m1 (One 2) mounted",           "kv3:   qbd/reader.qbd replaces the game's",
        "kv3:   1 replaced, 0 added, 0 ignored", "kv3: mod m2 (Two) mounted",
        "kv3:   world w1 added (world 9)",       "kv3:   qbd/w1/draxel.qbd added",
        "kv3:   0 replaced, 1 added, 0 ignored", "kv3: mod gone: not in " + mods + ", left out",
    };
    // No video driver of that name: the run ends at the window, with or without a display.
    const std::vector<std::string> env = {"SDL_VIDEO_DRIVER=no-such-driver", kSessionEnv.front()};
    for (const bool no_mods : {false, true}) {
        SCOPED_TRACE(no_mods ? "--no-mods" : "the mods");
        std::vector<std::string> args = {"--write-dir", w,           "--install", install, "--mod", "m1",
                                         "--mod",       "m2",        "--mod",     "gone",  "--mod", "m1",
                                         "--hidden",    "--nosound", "--frames",  "5"};
        if (no_mods) args.push_back("--no-mods");
        run(args, env);
        const std::string text = log(w);
        const std::size_t install_line = text.find("\nkv3: install " + install + ", write dir " + w + "\n");
        ASSERT_NE(install_line, std::string::npos) << text;
        std::string expected;
        for (const std::string& line : mount_lines) expected += line + "\n";
        const std::size_t at = text.find("\n" + expected);
        if (no_mods) {
            EXPECT_EQ(text.find("kv3: mod "), std::string::npos) << text;
        } else {
            // Every line once, in order, before the game's own folders are mounted.
            ASSERT_NE(at, std::string::npos) << text;
            EXPECT_LT(at, install_line);
        }
    }
}

bool has_text(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The user's folders all in the temporary folder: the data base that both
// the preference folder and the family folder sit in.
std::vector<std::string> data_env(const fs::path& share) {
    return {"KV3_START_ONLY=1", "XDG_DATA_HOME=" + share.string(), "APPDATA=" + share.string()};
}

TEST_F(Kv3Run, AnEarlierDataFolderMovesIntoTheFamilyFolderOnce) {
    const fs::path share = dir / "share";
    const std::string earlier = (share / "Virirod" / "Korvash 3").string();
    const std::string folder = (share / "Vornhold" / "Korvash 3").string();
    const fs::path sibling = share / "Vornhold" / "Varrow's Reach";
    kv3test::write_file(fs::path(earlier) / "pilots" / "ace.kv3", "pilot");
    kv3test::write_file(fs::path(earlier) / "kv3.cfg", "install=" + earlier + "/game\r\nfixedclock=0\r\n");
    kv3test::write_file(sibling / "kv3.cfg", "install=" + earlier + "/game\n");
    const std::string install = make_install("game");
    const std::vector<std::string> args = {"--hidden", "--install", install};

    const Outcome first = run(args, data_env(share));
    EXPECT_EQ(first.code, 0) << first.out << first.err;
    EXPECT_TRUE(has_line(first.out, "kv3: the family folder: " + earlier + " moved to " + folder +
                                        " (a pointer left there for earlier versions)"))
        << first.out;
    EXPECT_EQ(kv3test::read_file(fs::path(folder) / "pilots" / "ace.kv3"), "pilot");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(earlier)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"data-folder.txt"});
    EXPECT_EQ(kv3test::read_file(fs::path(earlier) / "data-folder.txt"), folder + "\n");
    EXPECT_EQ(kv3test::read_file(fs::path(folder) / "kv3-data-folder.txt"),
              "The Korvash 3 data folder. Leave this file here.\n");
    const std::string moved_cfg = "install=" + folder + "/game\nfixedclock=0\n";
    EXPECT_EQ(kv3test::read_file(fs::path(folder) / "kv3.cfg"), moved_cfg);
    EXPECT_EQ(kv3test::read_file(sibling / "kv3.cfg"), "install=" + folder + "/game\n");
    EXPECT_TRUE(has_line(log(folder), "kv3: start only: install " + install)) << log(folder);
    // The move was said before the log opened; the log holds it too, once.
    const std::string moved_line = "kv3: the family folder: " + earlier + " moved to " + folder +
                                   " (a pointer left there for earlier versions)\n";
    EXPECT_EQ(log(folder).rfind(moved_line, 0), 0u) << log(folder);
    EXPECT_EQ(log(folder).find(moved_line, 1), std::string::npos) << log(folder);

    const Outcome second = run(args, data_env(share));
    EXPECT_EQ(second.code, 0);
    EXPECT_FALSE(has_text(second.out + second.err, "the family folder")) << second.out << second.err;
    EXPECT_EQ(kv3test::read_file(fs::path(earlier) / "data-folder.txt"), folder + "\n");
    EXPECT_EQ(kv3test::read_file(fs::path(folder) / "kv3.cfg"), moved_cfg);
    EXPECT_EQ(kv3test::read_file(sibling / "kv3.cfg"), "install=" + folder + "/game\n");
}

TEST_F(Kv3Run, APortableCopyCopiesTheUsualFolderInOnce) {
    const fs::path share = dir / "share";
    const fs::path usual = share / "Vornhold" / "Korvash 3";
    kv3test::write_file(usual / "pilots" / "ace.kv3", "pilot");
    kv3test::write_file(usual / "settings.reg", "[settings]\n");
    // A copy of the program with portable.txt beside it (a hard link where the folders allow).
    const fs::path prog = dir / "portable-copy";
    fs::create_directories(prog);
    std::error_code ec;
    fs::create_hard_link(KV3_BINARY, prog / "kv3", ec);
    if (ec) fs::copy_file(KV3_BINARY, prog / "kv3");
    kv3test::write_file(prog / "portable.txt", "");
    program = (prog / "kv3").string();
    const fs::path data = prog / "user-data";
    const std::vector<std::string> args = {"--hidden", "--install", make_install("game")};

    const Outcome first = run(args, data_env(share));
    EXPECT_EQ(first.code, 0) << first.out << first.err;
    const std::string from = " copied in from " + usual.string();
    EXPECT_TRUE(has_line(first.out, "kv3: portable: pilots" + from)) << first.out;
    EXPECT_TRUE(has_line(first.out, "kv3: portable: settings.reg" + from)) << first.out;
    EXPECT_EQ(kv3test::read_file(data / "pilots" / "ace.kv3"), "pilot");
    EXPECT_EQ(kv3test::read_file(data / "settings.reg"), "[settings]\n");
    const std::string mark = kv3test::read_file(data / "portable-copied.txt");
    EXPECT_EQ(mark.rfind("Copied in once from " + usual.string() + " on ", 0), 0u) << mark;
    EXPECT_TRUE(has_text(mark, ": pilots, settings.reg. Delete this file to have it looked at again.\n"))
        << mark;
    EXPECT_TRUE(has_line(log(data.string()),
                         "kv3: portable: Your Korvash 3 saves and settings were copied here from " +
                             usual.string() + " (pilots, settings.reg); the originals are where they were."))
        << log(data.string());
    EXPECT_FALSE(fs::exists(share / "Vornhold" / "Korvash 3" / "kv3.log"));  // the usual folder is left alone

    kv3test::write_file(usual / "configs" / "new.k3c", "later");
    const Outcome second = run(args, data_env(share));
    EXPECT_EQ(second.code, 0);
    EXPECT_FALSE(has_text(second.out, "copied in")) << second.out;
    EXPECT_FALSE(fs::exists(data / "configs"));
    EXPECT_EQ(kv3test::read_file(data / "portable-copied.txt"), mark);
}

// The synthetic game's disc as an image: the installer's cabinet holding the
// least of the game the session starts on, and a movie.
std::string game_disc(const fs::path& game, const std::string& movie) {
    return kv3test::game_disc_image(game, {{"INTRO.AVI", movie}});
}

TEST_F(Kv3Run, InstallFromADiscImageThenPlay) {
    const fs::path game = make_game("made");
    const std::string iso = game_disc(game, "a movie");
    kv3test::write_file(dir / "disc.iso", iso);
    const std::string w = (dir / "w").string();
    const std::string target = (dir / "D").string();
    std::vector<std::string> args = {"--write-dir",  w,     "--install-from", (dir / "disc.iso").string(),
                                     "--install-to", target};
    args.insert(args.end(), kUnattended.begin(), kUnattended.end());
    Outcome o = run(args, kSessionEnv);
    std::string text = log(w);
    EXPECT_TRUE(
        has_line(text, "kv3: installing Korvash 3 from " + (dir / "disc.iso").string() + " into " + target))
        << text;
    EXPECT_TRUE(has_line(text, "kv3: Reading the disc (0%)")) << text;
    EXPECT_NE(text.find("\nkv3: Copying the movies ("), std::string::npos) << text;
    const std::string shown = platform::shown_path(target);
    // No fingerprints are built in: the version cannot be told, and the note says so.
    EXPECT_TRUE(has_line(text, "kv3: Korvash 3 (a version we don't know, perhaps modded) is installed in " +
                                   shown + " (2 files and 1 movies, 0 MB)."))
        << text;
    EXPECT_NE(text.find("kv3: Some files look modded or from another version. "), std::string::npos) << text;
    EXPECT_TRUE(has_line(text, "kv3: install " + target + " saved to kv3.cfg")) << text;
    EXPECT_TRUE(closed_with(text, o.code)) << text;
    const std::string record = kv3test::read_file(fs::path(target) / "kv3-install.txt");
    EXPECT_EQ(record, "Installed by kv3 --install-from (docs/assets.md, Installing from the disc).\nsource=" +
                          (dir / "disc.iso").string() + "\nversion=unknown\nfiles=2\nmovies=1\n");
    EXPECT_TRUE(fs::is_regular_file(fs::path(target) / "virirod-files.sha256"));
    EXPECT_EQ(kv3test::read_file(fs::path(target) / "video/INTRO.AVI"), "a movie");

    // The install plays (to its end where a window can open).
    args = {"--write-dir", w, "--install", target, "--hidden", "--nosound", "--frames", "5"};
    o = run(args, kSessionEnv, "2");
    text = log(w);
    EXPECT_TRUE(has_line(text, "kv3: install " + target + ", write dir " + w)) << text;
    EXPECT_TRUE(closed_with(text, o.code)) << text;
    if (display_present()) {
        EXPECT_EQ(o.code, 0) << text;
    }

    // A wrong patch ends with its sentence and 1, and leaves the folder alone.
    kv3test::write_file(dir / "patch.zip", "PK\x03\x04 not a patch");
    const std::string before = kv3test::read_file(fs::path(target) / "kv3-install.txt");
    o = run({"--write-dir", w, "--install-from", (dir / "disc.iso").string(), "--install-to", target,
             "--patch", (dir / "patch.zip").string(), "--hidden"},
            {}, "3");
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(
        (o.err + log(w))
            .find("kv3: The game was not installed, because the 1.2 patch given with it is not the official "
                  "patch or is damaged. Try again without the patch, or with another copy of it.\n"),
        std::string::npos)
        << o.err << log(w);
    EXPECT_EQ(kv3test::read_file(fs::path(target) / "kv3-install.txt"), before);
    EXPECT_FALSE(fs::exists(fs::path(target) / ".tolvek-stage"));

    // The same patch at a plain start: its sentence, 1, and no patch12.
    o = run({"--write-dir", w, "--install", target, "--patch", (dir / "patch.zip").string(), "--hidden"}, {},
            "4");
    EXPECT_EQ(o.code, 1);
    EXPECT_NE((o.err + log(w))
                  .find("kv3: That is not the official Korvash 3 1.2 patch (none of its files were "
                        "found). Choose the patch's .zip, or the folder you unpacked it into.\n"),
              std::string::npos)
        << o.err << log(w);
    EXPECT_FALSE(fs::exists(fs::path(w) / "patch12"));
}

TEST_F(Kv3Run, InstallFromACueSheetPutsItsTracksInTheMusicFolder) {
    const fs::path game = make_game("made");
    const kv3test::CueDisc disc = kv3test::game_cue_disc(game_disc(game, "m"), "disc.bin", 4);
    kv3test::write_file(dir / "disc.bin", disc.bin);
    kv3test::write_file(dir / "disc.cue", disc.cue);
    const std::string w = (dir / "w").string();
    const Outcome o = run({"--write-dir", w, "--install-from", (dir / "disc.cue").string(), "--install-to",
                           (dir / "D").string(), "--hidden", "--nosound", "--frames", "2"},
                          kSessionEnv);
    const std::string text = log(w);
    EXPECT_NE(text.find(" The disc's music track was added too."), std::string::npos) << text << o.err;
    EXPECT_TRUE(fs::is_regular_file(fs::path(w) / "music/track02.wav")) << text;
}

// Each of the main menu's first six buttons, pressed by its key or clicked,
// opens its state; a state whose screen is still to come says so on screen.
// Escape (or, on a screen still to come, a click) brings the main menu back,
// whose picture is the one of a run that pressed nothing.
TEST_F(Kv3Run, EveryMainMenuButtonLeadsBackToTheMainMenuWithEscapeOrAClick) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    const auto shoot = [&](const std::string& name, const std::vector<std::string>& taps) {
        const std::string w = (dir / name / "w").string();
        const std::string shot = (dir / name / "menu.bmp").string();
        std::vector<std::string> args = {"--write-dir", w,    install,        "--hidden", "--nosound",
                                         "--shot",      shot, "--shot-frame", "60"};
        args.insert(args.end(), taps.begin(), taps.end());
        const Outcome o = run(args, kSessionEnv, name);
        const std::string text = log(w);
        EXPECT_EQ(o.code, 0) << text << o.err;
        EXPECT_NE(text.find("kv3: wrote " + shot + " (frame 60)"), std::string::npos) << text;
        return std::pair{text, kv3test::read_file(shot)};
    };
    const auto [untouched_log, untouched] = shoot("untouched", {});
    ASSERT_FALSE(untouched.empty()) << untouched_log;

    struct Case {
        const char* button;
        const char* key;  // the button's key, as a DirectInput key code
        const char* state;
        bool stub;  // it has no screen of its own (a stand-in)
    };
    // The four game kinds open the pilot screen first, which Escape leaves.
    const Case cases[] = {
        {"INSTANT ACTION", "23", "Action State", false},   {"NEW CAMPAIGN", "46", "Campaign State", false},
        {"MULTIPLAYER", "50", "Multiplayer State", false}, {"TRAINING", "20", "Training State", false},
        {"OPTIONS", "24", "Game Options State", false},    {"CREDITS", "19", "Credits State", false},
    };
    std::vector<std::pair<std::string, std::vector<std::string>>> routes;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        routes.push_back({c.key, {"--tap", std::string(c.key) + "@20", "--tap", "1@35"}});
        // The synthetic menu's buttons stand one above the other, 50 pixels
        // apart, their middles at x 520 from y 67, but NEW CAMPAIGN, whose
        // middle is at (120, 67); the way back from a stand-in screen is
        // a click on an empty part of it, from a built one Escape, then that
        // click on the main menu takes the pointer off its button.
        std::vector<std::string> back = {"--click-at", "300,450@35"};
        if (!c.stub) back = {"--tap", "1@35", "--click-at", "300,450@45"};
        const std::string place = i == 1 ? "120,67" : "520," + std::to_string(67 + 50 * i);
        std::vector<std::string> route = {"--click-at", place + "@20"};
        route.insert(route.end(), back.begin(), back.end());
        routes.push_back({"click" + std::to_string(i), route});
    }
    for (std::size_t r = 0; r < routes.size(); ++r) {
        const Case& c = cases[r / 2];
        SCOPED_TRACE(std::string(c.button) + (r % 2 == 0 ? " by its key" : " by a click"));
        const auto [text, picture] = shoot(routes[r].first, routes[r].second);
        const std::size_t opened = text.find(std::string("kv3: state ") + c.state + " (frame ");
        const std::size_t said =
            text.find(std::string("kv3: ") + c.state +
                      ": it has no screen of its own; Escape or a click goes back");
        ASSERT_NE(opened, std::string::npos) << text;
        if (c.stub) {
            ASSERT_NE(said, std::string::npos) << text;
            EXPECT_LT(opened, said);
        } else {
            EXPECT_EQ(said, std::string::npos) << text;
        }
        EXPECT_NE(text.find("kv3: state Main State (frame ", opened), std::string::npos) << text;
        // Two shots of the same screen match within 2 % of their pixels.
        kv3test::Picture now, before;
        ASSERT_EQ(kv3test::read_bmp(picture, now), "");
        ASSERT_EQ(kv3test::read_bmp(untouched, before), "");
        EXPECT_LE(kv3test::share_off(now, before), 0.02)
            << "the main menu after " << c.button << " and Escape differs";
    }
}

// The rows, in the game's 640 x 480 units, of a shot that hold a text pixel
// between the columns `from` and `to` (units too): a pixel within 40 of one of
// the fonts' colours in every channel.
std::vector<int> text_rows(const std::string& bmp, int from, int to, const std::vector<kv3test::Rgb>& fonts) {
    std::vector<int> rows;
    kv3test::Picture picture;
    if (!kv3test::read_bmp(bmp, picture).empty()) return rows;
    const double sx = picture.width / 640.0;
    const double sy = picture.height / 480.0;
    for (int y = 0; y < picture.height; ++y) {
        const int unit = static_cast<int>(y / sy);
        if (!rows.empty() && rows.back() == unit) continue;
        for (int x = std::max(0, static_cast<int>(from * sx));
             x < std::min(picture.width, static_cast<int>(to * sx)); ++x) {
            const kv3test::Rgb p = picture.at(x, y);
            const auto near = [&p](const kv3test::Rgb& c) {
                return std::abs(p.r - c.r) <= 40 && std::abs(p.g - c.g) <= 40 && std::abs(p.b - c.b) <= 40;
            };
            if (std::any_of(fonts.begin(), fonts.end(), near)) {
                rows.push_back(unit);
                break;
            }
        }
    }
    return rows;
}

#ifdef KV3_TEST_DOORS
// Every menu screen of the synthetic game reads in words: each screen's draw
// list (the door KV3_TEST_DRAW_LIST) holds the texts its dialog writes, each
// whole (what it needs fits its box) and inside the screen, and the shot has
// glyphs in the text's colour where the list says the text lies; the run's
// log has no control or primitive its dialog lacks, no missing picture, no
// blank font and no text the message library lacks. The words baked into the
// buttons' pictures are no texts: they are not looked for.
TEST_F(Kv3Run, EverySyntheticMenuScreenReadsInWords) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game");
    const std::string install = (dir / "game").string();
    using Colour = std::array<int, 3>;
    const Colour green = {60, 230, 60};   // main_green, ia_small_green
    const Colour red = {220, 40, 40};     // main_red
    const Colour grey = {150, 150, 150};  // ia_dark_grey
    const Colour yellow = {255, 255, 0};  // debug_font
    const Colour white = {255, 255, 255};
    struct Words {
        const char* text;
        Colour colour;
    };
    struct Screen {
        const char* name;
        std::vector<std::string> clicks;  // "x,y@frame"
        std::vector<std::string> extra;
        std::vector<Words> words;
    };
    // The pilot screen comes first for each kind of game; its ACCEPT lies at 470, 320.
    const std::vector<Screen> screens = {
        {"main menu", {}, {}, {{"M O D S", red}, {"Korvash Test 1.2", yellow}}},
        {"pilot", {"120,67@20"}, {}, {{"Ranna", red}}},
        {"Instant Action",
         {"520,67@20", "470,320@35"},
         {},
         {{"WORLD", green}, {"ALLIES", red}, {"ENEMIES", red}, {"Aldra", green}}},
        // A disabled button's words are grey: JOIN with no game chosen, and in
        // the host's lobby START until every player is ready and JOIN TEAM.
        {"connect",
         {"520,167@20", "470,320@35"},
         {},
         {{"JOIN", grey}, {"HOST", green}, {"CANCEL", green}, {"CONNECT", green}}},
        {"lobby",
         {"480,185@20"},
         {"--host", "--net-port", "0", "--net-wait", "1", "--net-bind", "127.0.0.1"},
         {{"START", grey}, {"CANCEL", green}, {"LOCK OPTIONS", green}, {"JOIN TEAM", grey}}},
        {"options", {"520,267@20"}, {}, {{"DIFFICULTY", grey}, {"Normal", green}}},
        {"graphics", {"520,267@20", "120,175@35"}, {}, {{"VIDEO DEVICE", grey}, {"MUSIC", grey}}},
        {"controls", {"520,267@20", "120,75@35"}, {}, {{"COMMAND", grey}}},
        {"upgrades", {"520,267@20", "410,170@35"}, {}, {{"WATER MOVEMENT", grey}}},
        {"credits", {"520,317@20"}, {}, {{"Credits", red}}},
        {"MODS",
         {"122,425@20"},
         {},
         {{"C A M P A I G N S", red}, {"MISSIONS", red}, {"P L A Y", red}, {"BACK", red}}},
        {"briefing", {"120,67@20", "150,135@35", "470,320@50"}, {}, {{"Operation 1, Mission 1", white}}},
    };
    for (std::size_t n = 0; n < screens.size(); ++n) {
        const Screen& screen = screens[n];
        SCOPED_TRACE(screen.name);
        int last = 0;
        std::vector<std::string> args = {"--write-dir", (dir / ("w" + std::to_string(n))).string(),
                                         install,       "--hidden",
                                         "--nosound",   "--frame-ms",
                                         "33",          "--shot-any"};
        for (const std::string& click : screen.clicks) {
            args.insert(args.end(), {"--click-at", click});
            last = std::max(last, std::stoi(click.substr(click.find('@') + 1)));
        }
        const std::string shot = (dir / ("s" + std::to_string(n) + ".bmp")).string();
        const std::string drawn = (dir / ("s" + std::to_string(n) + ".jsonl")).string();
        args.insert(args.end(), {"--shot", shot, "--shot-frame", std::to_string(last + 25)});
        args.insert(args.end(), screen.extra.begin(), screen.extra.end());
        std::vector<std::string> env = kSessionEnv;
        env.push_back("KV3_TEST_DRAW_LIST=" + drawn);
        const Outcome o = run(args, env, std::to_string(n));
        const std::string text = log((dir / ("w" + std::to_string(n))).string());
        EXPECT_EQ(o.code, 0) << text << o.err;
        for (const char* fault : {"BindButton", "BindPrimitive", "not found", "its text will be blank",
                                  "texts asked for that the message library lacks"})
            EXPECT_EQ(text.find(fault), std::string::npos) << fault << "\n" << text;
        kv3test::DrawList list;
        std::string error;
        ASSERT_TRUE(kv3test::read_draw_list(kv3test::read_file(drawn), list, error)) << error << "\n"
                                                                                     << o.out;
        // The shot is the presented frame at the window's size, read in the
        // game's 640 x 480 units, as the list is.
        kv3test::Picture picture;
        ASSERT_EQ(kv3test::read_bmp_file(shot, picture), "") << text;
        const kv3test::DrawRect screen_rect{0, 0, list.width, list.height};
        for (const Words& w : screen.words) {
            const auto it = std::find_if(list.texts.begin(), list.texts.end(),
                                         [&w](const kv3test::DrawnText& t) { return t.text == w.text; });
            ASSERT_NE(it, list.texts.end()) << "no text \"" << w.text << "\" drawn\n"
                                            << kv3test::read_file(drawn);
            const kv3test::DrawRect ink = it->ink();
            EXPECT_LE(it->need_width, it->rect.width()) << w.text << " is cut";
            EXPECT_LE(it->need_height, it->rect.height()) << w.text << " is cut";
            EXPECT_TRUE(ink.left >= 0 && ink.top >= 0 && ink.right <= screen_rect.right &&
                        ink.bottom <= screen_rect.bottom)
                << w.text << " lies outside the screen";
            const kv3test::Picture part =
                kv3test::crop(picture, {ink.left, ink.top, ink.width(), ink.height()});
            const auto lit = kv3test::pixels_near(part, {w.colour[0], w.colour[1], w.colour[2]}, 27);
            EXPECT_GE(lit, 6) << w.text << " shows no glyphs in its colour at " << ink.left << ", "
                              << ink.top;
        }
    }
}
#endif

// The synthetic game under root with the sans face as its arial.ttf, so that
// its words are drawn (the pilot rows are as wide as their names); its
// install folder, or empty text when this system has no such face.
std::string synthetic_game_with_sans(const fs::path& root) {
    const char* const sans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
    if (!fs::exists(sans)) return {};
    kv3test::write_synthetic_game(root);
    const fs::path install = root / "game";
    kv3test::write_file(install / "arial.ttf", kv3test::read_file(sans));
    return install.string();
}

// How much of the menus' pointer (the synthetic game's picture, placed by its
// centre at `at`) the picture shows there: for each of the pointer's colours
// (its disc, its ring, its rim), the share of its pixels that the picture
// shows in that colour, each channel within the rounding of its 5-6-5
// pixels; the smallest of the three. A background that matches one colour
// (a dark screen under the rim) leaves the others unmatched.
double pointer_shape_at(const kv3test::Picture& p, const int at[2]) {
    const std::string picture = kv3test::synthetic::menu_pointer_picture();
    const auto word = [&](std::size_t i) {
        return static_cast<int>(static_cast<std::uint8_t>(picture[i]) | static_cast<std::uint8_t>(picture[i + 1]) << 8);
    };
    const int w = word(4), h = word(6);
    std::map<int, std::pair<int, int>> colours;  // drawn, matched
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int px = word(16 + 2 * static_cast<std::size_t>(y * w + x));
            if (px == 0) continue;  // keyed: not drawn
            auto& [drawn, same] = colours[px];
            ++drawn;
            const int sx = at[0] - w / 2 + x, sy = at[1] - h / 2 + y;
            if (sx < 0 || sy < 0 || sx >= p.width || sy >= p.height) continue;
            const kv3test::Rgb c = p.at(sx, sy);
            const int r = (px >> 11) * 255 / 31, g = (px >> 5 & 63) * 255 / 63, b = (px & 31) * 255 / 31;
            if (std::abs(c.r - r) <= 12 && std::abs(c.g - g) <= 12 && std::abs(c.b - b) <= 12) ++same;
        }
    double least = colours.empty() ? 0.0 : 1.0;
    for (const auto& [px, counts] : colours)
        least = std::min(least, static_cast<double>(counts.second) / counts.first);
    return least;
}

// The pointer stands where the mouse went: on the main menu, over the quit
// box standing over the drawn menu (QUIT at 520, 367 clicked once the menu is
// up; NEW CAMPAIGN, blue, 200 x 36 at 20, 50, shows above the box) and in
// the mech lab (--lab-mech opens it by frame 2500), the pointer is put at one
// place and ten frames later at another; the frame after each move shows the
// dialogs' cursor picture (the synthetic game's orange disc in its white ring
// and dark rim, placed by its centre), its every pixel, round that place, and
// not round the place it left.
TEST_F(Kv3Run, ThePointerStandsWhereTheMouseMovedOnTheMenuTheQuitBoxAndTheLab) {
    KV3_NEED_DISPLAY();
    const std::string install = synthetic_game_with_sans(dir / "T");
    if (install.empty()) GTEST_SKIP() << "no sans font to draw the game's words with";
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        int first;  // the frame of the first move
        int from[2], to[2];
        bool over_menu;  // the menu's NEW CAMPAIGN button shows
    };
    const Case cases[] = {
        {"main menu", {}, 30, {320, 250}, {150, 300}, true},
        {"quit box", {"--click-at", "520,367@40"}, 70, {260, 250}, {420, 300}, true},
        // (Both in the lab's 2D panels, clear of the mech's 3D view.)
        {"mech lab", {"--lab-mech", "0", "--fixed-clock"}, 2530, {100, 160}, {300, 440}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string w = (dir / (std::string("w_") + c.name)).string();
        const std::string shot = (dir / (std::string("p_") + c.name)).string();
        const int second = c.first + 10, last = c.first + 14;
        std::vector<std::string> args = {"--write-dir",
                                         w,
                                         install,
                                         "--hidden",
                                         "--nosound",
                                         "--frame-ms",
                                         "33",
                                         "--window",
                                         kSmallWindow,
                                         "--shot-any",
                                         "--shot",
                                         shot + ".bmp",
                                         "--shot-frame",
                                         std::to_string(last),
                                         "--shot-series",
                                         "12"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto at = [](const int p[2], int frame) {
            return std::to_string(p[0]) + "," + std::to_string(p[1]) + "@" + std::to_string(frame);
        };
        args.insert(args.end(), {"--hover-at", at(c.from, c.first), "--hover-at", at(c.to, second)});
        const Outcome o = run(args, kSessionEnv, c.name);
        const std::string text = log(w);
        ASSERT_EQ(o.code, 0) << text << o.err;
        kv3test::Picture before, after;
        ASSERT_EQ(kv3test::read_bmp_file(shot + "_" + std::to_string(second - 2) + ".bmp", before), "")
            << text;
        ASSERT_EQ(kv3test::read_bmp_file(shot + ".bmp", after), "") << text;
        ASSERT_EQ(before.width, 640);
        ASSERT_EQ(after.width, 640);
        EXPECT_GE(pointer_shape_at(before, c.from), 0.95) << "no pointer where the mouse went first";
        EXPECT_LE(pointer_shape_at(before, c.to), 0.2) << "a pointer where the mouse had not gone yet";
        EXPECT_GE(pointer_shape_at(after, c.to), 0.95) << "no pointer where the mouse went next";
        EXPECT_LE(pointer_shape_at(after, c.from), 0.2) << "the pointer stayed where the mouse left";
        if (c.over_menu) {
            EXPECT_GE(kv3test::pixels_near(kv3test::crop(after, {20, 50, 200, 36}), {40, 90, 230}, 60), 3000)
                << "no menu under the pointer";
        }
        if (c.name == std::string("quit box")) {
            EXPECT_NE(text.find("kv3: message box: [Quit] Leave the game?\n"), std::string::npos) << text;
            // The box's OK (120 x 30 at 190, 365, green) stands in the picture.
            EXPECT_GE(kv3test::pixels_near(kv3test::crop(after, {190, 365, 120, 30}), {30, 190, 70}, 60), 1500)
                << "no quit box under the pointer";
        }
    }
}

// The new pilot's name shows in its bar while it is typed: on the pilot
// screen (the main menu's NEW CAMPAIGN at 120, 67), a click in the bar (120,
// 70; 220 x 22) starts the editing, and the three letters typed (A, B, C)
// stand in the bar's green, where before them it holds only the caret.
TEST_F(Kv3Run, ThePilotsNameShowsInItsBarWhileItIsTyped) {
    KV3_NEED_DISPLAY();
    const std::string install = synthetic_game_with_sans(dir / "T");
    if (install.empty()) GTEST_SKIP() << "no sans font to draw the game's words with";
    const std::string w = (dir / "w").string();
    const std::string shot = (dir / "typed").string();
    const Outcome o =
        run({"--write-dir",  w,           install,         "--hidden",   "--nosound",  "--frame-ms",
             "33",           "--window",  kSmallWindow,    "--shot-any", "--shot",     shot + ".bmp",
             "--shot-frame", "70",        "--shot-series", "30",         "--click-at", "120,67@20",
             "--click-at",   "230,80@35", "--tap",         "30@45",      "--tap",      "48@50",
             "--tap",        "46@55"},
            kSessionEnv);
    const std::string text = log(w);
    ASSERT_EQ(o.code, 0) << text << o.err;
    kv3test::Picture before, after;
    ASSERT_EQ(kv3test::read_bmp_file(shot + "_42.bmp", before), "") << text;
    ASSERT_EQ(kv3test::read_bmp_file(shot + ".bmp", after), "") << text;
    // Before the letters the bar holds only its green caret; after them the three glyphs too.
    const kv3test::Area bar{122, 72, 90, 18};
    const std::size_t caret = kv3test::pixels_near(kv3test::crop(before, bar), {60, 230, 60}, 40);
    const std::size_t typed = kv3test::pixels_near(kv3test::crop(after, bar), {60, 230, 60}, 40);
    EXPECT_LT(caret, 25u) << "words before typing";
    EXPECT_GE(typed, caret + 25) << "the typed name is not shown";
}

// The graphics page's volume sliders follow the click: on OPTIONS (520, 267)
// then GRAPHICS (120, 175), a click a quarter of the way along the music
// slider (260, 330; 150 x 12) moves its green fill's end there, and the
// effects slider below it (260, 360) stays at its half (the pointer is moved
// off the bars before the shot).
TEST_F(Kv3Run, AClickOnAVolumeSliderMovesItsFillToThePointer) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    const std::string w = (dir / "w").string();
    const std::string shot = (dir / "gfx.bmp").string();
    const Outcome o = run({"--write-dir",  w,
                           install,        "--hidden",
                           "--nosound",    "--frame-ms",
                           "33",           "--window",
                           kSmallWindow,   "--shot-any",
                           "--shot",       shot,
                           "--shot-frame", "75",
                           "--click-at",   "520,267@20",
                           "--click-at",   "120,175@35",
                           "--click-at",   "297,336@55",
                           "--hover-at",   "520,200@65"},
                          kSessionEnv);
    const std::string text = log(w);
    ASSERT_EQ(o.code, 0) << text << o.err;
    kv3test::Picture p;
    ASSERT_EQ(kv3test::read_bmp_file(shot, p), "") << text;
    // The fill's last column along the slider's middle row: the synthetic fill is green (60, 200, 90).
    const auto fill_end = [&](int y) {
        int end = -1;
        for (int x = 261; x < 409; ++x) {
            const kv3test::Rgb c = p.at(x, y);
            if (c.g > 110 && c.g > c.r + 40 && c.g > c.b + 30) end = x;
        }
        return end;
    };
    EXPECT_NEAR(fill_end(336), 297, 4) << "the music slider's fill does not end where it was clicked";
    EXPECT_NEAR(fill_end(366), 335, 4) << "the effects slider moved";
}

// CREDITS, clicked on the synthetic main menu (the sixth button, its middle at
// 520, 317), opens the credits: on a stepped clock the shots of frames 60 and
// 90 show its lines risen between them, and none outside the scroll's
// rectangle (170..470 by 60..420); its CANCEL goes back to the main menu.
TEST_F(Kv3Run, CreditsClickedOnTheMainMenuScrollUpInsideTheirRectangle) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    const auto shoot = [&](int frame) {
        const std::string name = "credits" + std::to_string(frame);
        const std::string w = (dir / name).string();
        const std::string shot = (dir / (name + ".bmp")).string();
        const Outcome o =
            run({"--write-dir", w, install, "--hidden", "--nosound", "--frame-ms", "33", "--shot-any",
                 "--shot", shot, "--shot-frame", std::to_string(frame), "--click-at", "520,317@20"},
                kSessionEnv, name);
        const std::string text = log(w);
        EXPECT_EQ(o.code, 0) << text << o.err;
        EXPECT_TRUE(has_line(text, "kv3: wrote " + shot + " (frame " + std::to_string(frame) + ")")) << text;
        EXPECT_NE(text.find("kv3: state Credits State (frame "), std::string::npos) << text;
        EXPECT_EQ(text.find("not in this build yet"), std::string::npos) << text;
        return kv3test::read_file(shot);
    };
    // The credits' words are in main_red and main_green; the main menu's
    // picture stays behind the screen, its MODS label (main_red) left of 190.
    std::vector<kv3test::Rgb> fonts;
    for (const char* name : {"main_red", "main_green"}) {
        const kv3test::SyntheticFont* f = kv3test::synthetic_font(name);
        ASSERT_NE(f, nullptr) << name;
        fonts.push_back({f->red, f->green, f->blue});
    }
    const std::vector<int> early = text_rows(shoot(60), 190, 370, fonts);
    const std::vector<int> late = text_rows(shoot(90), 190, 370, fonts);
    ASSERT_FALSE(early.empty()) << "no credit line shown at frame 60";
    ASSERT_FALSE(late.empty()) << "no credit line shown at frame 90";
    EXPECT_LT(late.front(), early.front()) << "the lines rise";
    EXPECT_GT(late.size(), early.size()) << "more lines have come in from the bottom";
    for (const std::vector<int>* rows : {&early, &late}) {
        EXPECT_GT(rows->front(), 60);
        EXPECT_LT(rows->back(), 420);
    }
    // CANCEL (its middle at 80, 445) leaves for the main menu.
    const std::string w = (dir / "cancel").string();
    const Outcome o = run({"--write-dir", w, install, "--hidden", "--nosound", "--frame-ms", "33", "--frames",
                           "120", "--click-at", "520,317@20", "--click-at", "80,445@70"},
                          kSessionEnv, "cancel");
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text << o.err;
    const std::size_t opened = text.find("kv3: state Credits State (frame ");
    ASSERT_NE(opened, std::string::npos) << text;
    EXPECT_NE(text.find("kv3: state Main State (frame ", opened), std::string::npos) << text;
}

// A click on the main menu's OPTIONS button at frame 30 opens the options
// state, and --shot-any writes whatever that state shows at frame 60: the
// game options' buttons where their dialog puts them.
TEST_F(Kv3Run, AClickOnOptionsIsShotWithShotAny) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    const auto shoot = [&](const std::string& name, std::vector<std::string> more) {
        const std::string w = (dir / name).string();
        const std::string shot = (dir / (name + ".bmp")).string();
        std::vector<std::string> args = {"--write-dir", w,        install, "--hidden",     "--nosound",
                                         "--shot-any",  "--shot", shot,    "--shot-frame", "60"};
        args.insert(args.end(), more.begin(), more.end());
        const Outcome o = run(args, kSessionEnv, name);
        const std::string text = log(w);
        EXPECT_EQ(o.code, 0) << text << o.err;
        EXPECT_TRUE(has_line(text, "kv3: wrote " + shot + " (frame 60)")) << text;
        return std::pair{text, kv3test::read_file(shot)};
    };
    const auto [menu_log, menu_picture] = shoot("menu", {});
    // OPTIONS is the fifth of the synthetic menu's buttons, 50 pixels apart from y 67.
    const auto [text, picture] = shoot("options", {"--click-at", "520,267@30"});
    const std::size_t opened = text.find("kv3: state Game Options State (frame ");
    ASSERT_NE(opened, std::string::npos) << text;
    EXPECT_LT(opened, text.find("kv3: wrote ")) << text;
    ASSERT_FALSE(picture.empty());
    EXPECT_FALSE(picture == menu_picture) << "the shot after the click is the main menu's";
    // The game options' buttons where their dialog (dlgOptions.qrd,
    // GAME_OPTION_DIALOG) puts them, each showing its colour at the right end
    // of its ramp; the main menu had none of them there.
    struct Button {
        const char* name;
        kv3test::Area place;
        kv3test::Rgb colour;
        bool apart;  // the main menu's picture behind the screen has no button there
    };
    const Button buttons[] = {{"ACCEPT", {360, 420, 120, 30}, {40, 220, 60}, true},
                              {"BACK", {500, 420, 120, 30}, {230, 50, 40}, true},
                              {"CONTROLS_CFG", {40, 60, 160, 30}, {40, 90, 230}, false},
                              {"GFX_AUDIO_OPTIONS", {40, 160, 160, 30}, {40, 220, 230}, true}};
    kv3test::Picture options, menu;
    ASSERT_EQ(kv3test::read_bmp(picture, options), "");
    ASSERT_EQ(kv3test::read_bmp(menu_picture, menu), "");
    for (const Button& b : buttons) {
        const kv3test::Area right{b.place.x + b.place.width * 3 / 4, b.place.y + 4, b.place.width / 4 - 4,
                                  b.place.height - 8};
        const kv3test::Rgb want{b.colour.r * 15 / 16, b.colour.g * 15 / 16, b.colour.b * 15 / 16};
        const kv3test::Picture here = kv3test::crop(options, right);
        EXPECT_GE(kv3test::pixels_near(here, want, 40) * 2, here.pixels()) << b.name;
        if (b.apart) {
            EXPECT_EQ(kv3test::pixels_near(kv3test::crop(menu, right), want, 40), 0u)
                << b.name << " on the main menu";
        }
    }
}

// A run started into the menus shoots a series too: with --shot-series 3 the
// two frames before the shot's are written beside it.
TEST_F(Kv3Run, AMenusRunShootsItsSeriesBeforeItsShot) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string w = (dir / "w").string();
    const std::string shot = (dir / "m.bmp").string();
    const Outcome o = run({"--write-dir", w, (dir / "T" / "game").string(), "--hidden", "--nosound", "--shot",
                           shot, "--shot-frame", "30", "--shot-series", "3"},
                          kSessionEnv);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text << o.err;
    EXPECT_TRUE(has_line(text, "kv3: wrote " + shot + " (frame 30)")) << text;
    for (const char* name : {"m_28.bmp", "m_29.bmp", "m.bmp"})
        EXPECT_TRUE(fs::exists(dir / name)) << name << text;
    EXPECT_FALSE(fs::exists(dir / "m_27.bmp"));
    EXPECT_FALSE(fs::exists(dir / "m_30.bmp"));
}

// KV3_MENU_AT opens the setup menu at a game frame; KV3_MENU_SHOT's pictures
// are written in list order, with KV3_MENU_KEYS's key between them moving the
// menu on a page. A build without the test doors ignores all three.
TEST_F(Kv3Run, TheSetupMenusPicturesAreWrittenInOrder) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string w = (dir / "w").string();
    const std::string first = (dir / "m1.bmp").string();
    const std::string second = (dir / "m2.bmp").string();
    std::vector<std::string> env = kSessionEnv;
    // The second picture is listed first but due later: it waits for the first.
    env.insert(env.end(),
               {"KV3_MENU_AT=20", "KV3_MENU_SHOT=" + first + "@3;" + second + "@6", "KV3_MENU_KEYS=d@4"});
    const Outcome o = run(
        {"--write-dir", w, (dir / "T" / "game").string(), "--hidden", "--nosound", "--frames", "80"}, env);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text << o.err;
#ifdef KV3_TEST_DOORS
    const std::vector<std::string> said = {
        "kv3: menu: opened at game frame 20 (KV3_MENU_AT)", "kv3: menu: wrote " + first,
        "kv3: menu: keys d at its frame 4 (KV3_MENU_KEYS)", "kv3: menu: wrote " + second};
    std::size_t at = 0;
    for (const std::string& line : said) {
        const std::size_t found = text.find(line + "\n", at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << text;
        at = found;
    }
    const std::string a = kv3test::read_file(first);
    const std::string b = kv3test::read_file(second);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_FALSE(a == b) << "the key between the pictures did not move the menu";
#else
    EXPECT_EQ(text.find("(KV3_MENU_AT)"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
#endif
}

// The mission's --shot is written under a temporary name and renamed in: a
// link at its name is replaced and the file it points to left whole; a name
// that cannot take it (a device, a name under a file, a folder) is said with
// the reason, never "wrote", and the run ends with 1.
TEST_F(Kv3Run, AMissionShotReplacesALinkAndAShotNotWrittenFailsTheRun) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    kv3test::write_file(dir / "outside.txt", "keep");
    fs::create_symlink(dir / "outside.txt", dir / "linked.bmp");
    kv3test::write_file(dir / "plain", "a file");
    fs::create_directories(dir / "folder.bmp");
    struct Case {
        std::string shot;
        std::string why;  // empty: written
    };
    const Case cases[] = {
        {(dir / "linked.bmp").string(), ""},
        {"/dev/full", "something that is no regular file is there"},
        {(dir / "plain" / "x.bmp").string(), "Not a directory"},
        {(dir / "folder.bmp").string(), "a folder is there"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        const std::string w = (dir / ("w" + std::to_string(n++))).string();
        const Outcome o = run({"--write-dir", w, "--install", (dir / "game").string(), "--mission", "c1m1",
                               "--hidden", "--nosound", "--fixed-clock", "--frame-ms", "33", "--frames", "12",
                               "--shot", c.shot, "--shot-frame", "5"},
                              kSessionEnv);
        const std::string text = log(w);
        if (c.why.empty()) {
            EXPECT_EQ(o.code, 0) << text;
            EXPECT_TRUE(has_line(text, "kv3: wrote " + c.shot + " (frame 5)")) << text;
        } else {
            EXPECT_EQ(o.code, 1) << text;
            EXPECT_TRUE(has_line(text, "kv3: " + c.shot + " not written (frame 5): " + c.why)) << text;
            EXPECT_EQ(text.find("kv3: wrote "), std::string::npos) << text;
        }
    }
    EXPECT_EQ(kv3test::read_file(dir / "outside.txt"), "keep");
    EXPECT_FALSE(fs::is_symlink(dir / "linked.bmp"));
    EXPECT_EQ(kv3test::read_file(dir / "linked.bmp").substr(0, 2), "BM");
    EXPECT_TRUE(fs::is_directory(dir / "folder.bmp"));
    for (const char* left : {"linked.bmp.part", "folder.bmp.part", "plain"}) {
        SCOPED_TRACE(left);
        EXPECT_EQ(fs::exists(dir / left), std::string(left) == "plain");
    }
}

#ifdef KV3_TEST_DOORS
// KV3_MENU_SHOT's pictures by the same writer: one at a link is written in
// its place, the file outside left whole; one at a folder is said with the
// reason and the run ends with 1.
TEST_F(Kv3Run, TheSetupMenusPictureReplacesALinkAndOneNotWrittenFailsTheRun) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    kv3test::write_file(dir / "outside.txt", "keep");
    fs::create_symlink(dir / "outside.txt", dir / "m1.bmp");
    fs::create_directories(dir / "m2.bmp");
    const std::string w = (dir / "w").string();
    const std::string first = (dir / "m1.bmp").string();
    const std::string second = (dir / "m2.bmp").string();
    std::vector<std::string> env = kSessionEnv;
    env.insert(env.end(), {"KV3_MENU_AT=20", "KV3_MENU_SHOT=" + first + "@3;" + second + "@6"});
    const Outcome o = run(
        {"--write-dir", w, (dir / "T" / "game").string(), "--hidden", "--nosound", "--frames", "80"}, env);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 1) << text << o.err;
    EXPECT_TRUE(has_line(text, "kv3: menu: wrote " + first)) << text;
    EXPECT_TRUE(has_line(text, "kv3: menu: " + second + " not written: a folder is there")) << text;
    EXPECT_FALSE(has_line(text, "kv3: menu: wrote " + second)) << text;
    EXPECT_EQ(kv3test::read_file(dir / "outside.txt"), "keep");
    EXPECT_FALSE(fs::is_symlink(dir / "m1.bmp"));
    EXPECT_EQ(kv3test::read_file(dir / "m1.bmp").substr(0, 2), "BM");
    EXPECT_TRUE(fs::is_directory(dir / "m2.bmp"));
    EXPECT_FALSE(fs::exists(dir / "m2.bmp.part"));
}
#endif

// --ready-file: the game's first shown frame makes the file the launcher
// waits for and removes the status file the start-up steps left, with one
// line; later frames change nothing.
TEST_F(Kv3Run, TheFirstShownFrameMakesTheReadyFileAndRemovesTheStatusFile) {
    KV3_NEED_DISPLAY();
    const std::string game = make_game("game");
    const fs::path ready = dir / "ready";
    kv3test::write_file(dir / "ready.status", "Starting Korvash 3...");
    const std::string w = (dir / "w").string();
    const Outcome o = run(
        {"--write-dir", w, game, "--ready-file", ready.string(), "--windowed", "--nosound", "--frames", "5"},
        kSessionEnv);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text << o.err;
    EXPECT_TRUE(fs::is_regular_file(ready)) << text;
    EXPECT_EQ(kv3test::read_file(ready), "");
    EXPECT_FALSE(fs::exists(dir / "ready.status")) << text;
    const std::string line = "kv3: first frame shown ";
    const std::size_t said = text.find(line);
    ASSERT_NE(said, std::string::npos) << text;
    EXPECT_NE(text.find(" ms after the start (the launcher told)\n", said), std::string::npos) << text;
    EXPECT_EQ(text.find(line, said + 1), std::string::npos) << "said once\n" << text;
}

#ifdef KV3_TEST_DOORS
// The pixels of a picture that lie in the setup menu's page area (the 1280 x
// 720 layout scaled into the picture) within 8 of the colour in each channel.
int page_pixels_of(const std::string& bmp, int r, int g, int b) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bmp.data()),
                                            static_cast<int>(bmp.size()), &width, &height, &channels, 3);
    if (pixels == nullptr) return -1;
    const double scale = std::min(width / 1280.0, height / 720.0);
    const double left = (width - 1280 * scale) / 2, top = (height - 720 * scale) / 2;
    int count = 0;
    for (int y = static_cast<int>(top + 200 * scale); y < static_cast<int>(top + 640 * scale); ++y)
        for (int x = static_cast<int>(left + 430 * scale); x < static_cast<int>(left + 1080 * scale); ++x) {
            const stbi_uc* p = pixels + 3 * (y * width + x);
            if (std::abs(p[0] - r) <= 8 && std::abs(p[1] - g) <= 8 && std::abs(p[2] - b) <= 8) ++count;
        }
    stbi_image_free(pixels);
    return count;
}

// The setup menu walked page by page with its keys, one picture each: the
// tabs move with the arrow keys and the page follows; CHECK MY FILES checks
// a game folder whose record names one file changed since and one removed.
TEST_F(Kv3Run, TheSetupMenusPagesArePicturedOneByOne) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const fs::path game = dir / "T" / "game";
    kv3test::write_file(game / "extras" / "changed.txt", "as installed\n");
    kv3test::write_file(game / "extras" / "removed.txt", "as installed\n");
    std::string record;
    for (const auto& entry : fs::recursive_directory_iterator(game))
        if (entry.is_regular_file())
            record += tolvek::sha256_file(entry.path()) + "  " +
                      entry.path().lexically_relative(game).generic_string() + "\n";
    kv3test::write_file(game / "virirod-files.sha256", record);
    kv3test::write_file(game / "extras" / "changed.txt", "changed since\n");
    fs::remove(game / "extras" / "removed.txt");

    const std::string w = (dir / "w").string();
    const char* pages[] = {"files", "updates", "report", "check", "reset", "data"};
    std::string shots, keys = "d@4;d@7;d@10;rx@13;ld@41;d@44";
    const int at[] = {3, 6, 9, 40, 43, 46};
    for (int i = 0; i < 6; ++i)
        shots +=
            (i ? ";" : "") + (dir / (std::string(pages[i]) + ".bmp")).string() + "@" + std::to_string(at[i]);
    std::vector<std::string> env = kSessionEnv;
    env.insert(env.end(),
               {"KV3_MENU_AT=20", "KV3_MENU_SHOT=" + shots, "KV3_MENU_KEYS=" + keys, "KV3_MENU_CLOSE=1"});
    const Outcome o = run({"--write-dir", w, game.string(), "--hidden", "--nosound", "--frames", "200"}, env);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text << o.err;
    EXPECT_TRUE(has_line(text, "kv3: menu: open (GAME FILES)")) << text;
    std::vector<std::string> pictures;
    for (const char* page : pages) {
        const std::string path = (dir / (std::string(page) + ".bmp")).string();
        EXPECT_TRUE(has_line(text, "kv3: menu: wrote " + path)) << text;
        pictures.push_back(kv3test::read_file(path));
        ASSERT_FALSE(pictures.back().empty()) << page;
    }
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (std::size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_FALSE(pictures[i] == pictures[j]) << pages[i] << " and " << pages[j] << " look the same";
    // The check found what was done to the folder before its picture.
    const std::size_t found = text.find("kv3: menu: check: The game files: ");
    ASSERT_NE(found, std::string::npos) << text;
    EXPECT_NE(text.find(" as installed, 1 changed, 1 missing\n", found), std::string::npos) << text;
    EXPECT_TRUE(has_line(text, "kv3: menu: check: changed: extras/changed.txt")) << text;
    EXPECT_TRUE(has_line(text, "kv3: menu: check: missing: extras/removed.txt")) << text;
    EXPECT_LT(found, text.find("kv3: menu: wrote " + (dir / "check.bmp").string())) << text;
    // Its result is drawn in the problem colour; GAME FILES has none of it.
    EXPECT_GT(page_pixels_of(pictures[3], 255, 150, 128), 20);
    EXPECT_EQ(page_pixels_of(pictures[0], 255, 150, 128), 0);
}
#endif

// A mission started to be edited from MODS looks through the stealth
// vehicle, which takes the mouse: its reticle (the game's "ret_off", a bright
// green cross) stands where the pointer was moved, away from the screen's
// middle where it starts.
TEST_F(Kv3Run, TheEditorsStealthVehicleShowsItsReticleWhereTheMouseIs) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string w = (dir / "w").string();
    const std::string shot = (dir / "edit.bmp").string();
    std::vector<std::string> env = kSessionEnv;
    // The reticle follows the pointer: the run takes the display of its own
    // that the test run gives the tests that move the pointer.
    if (const char* pointer = std::getenv("KV3_POINTER_DISPLAY"); pointer != nullptr && *pointer != '\0')
        env.push_back(std::string("DISPLAY=") + pointer);
    const Outcome o = run({"--write-dir",
                           w,
                           "--install",
                           (dir / "T" / "game").string(),
                           "--entry",
                           "kv3",
                           "--entry-edit",
                           "c1",
                           "1",
                           "--nosound",
                           "--fixed-clock",
                           "--frame-ms",
                           "33",
                           "--window",
                           "1280x960",
                           "--shot-any",
                           "--mouse-at",
                           "900,300@150",
                           "--shot",
                           shot,
                           "--shot-frame",
                           "160"},
                          env);
    const std::string text = log(w);
    ASSERT_EQ(o.code, 0) << text << o.err;
    kv3test::Picture picture;
    ASSERT_EQ(kv3test::read_bmp_file(shot, picture), "") << text;
    const auto green = [&](std::int32_t cx, std::int32_t cy) {
        std::size_t n = 0;
        for (std::int32_t y = cy - 30; y < cy + 30; ++y)
            for (std::int32_t x = cx - 30; x < cx + 30; ++x) {
                const kv3test::Rgb c = picture.at(x, y);
                if (c.g > 200 && c.r < 120 && c.b < 120) ++n;
            }
        return n;
    };
    // The 25-pixel cross drawn at twice the game's scale.
    EXPECT_GE(green(900, 300), 60U) << "no reticle at the pointer in " << shot;
    EXPECT_EQ(green(640, 480), 0U) << "the reticle stayed in the middle in " << shot;
}

#ifdef KV3_TEST_DOORS
// A mission started to be edited from MODS: the editor opens with the mission,
// and the edit step's test door saves net_01 into the campaign's copy, whose
// mission archive then holds it.
TEST_F(Kv3Run, AMissionStartedToEditSavesItsNetIntoTheCampaignsCopy) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string w = (dir / "w").string();
    std::vector<std::string> env = kSessionEnv;
    env.push_back("KV3_EDIT_SAVE_AT=60");
    const Outcome o =
        run({"--write-dir", w, "--install", (dir / "T" / "game").string(), "--entry", "kv3", "--entry-edit",
             "c1", "1", "--hidden", "--nosound", "--fixed-clock", "--frame-ms", "33", "--frames", "160"},
            env);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text << o.err;
    EXPECT_TRUE(has_line(text, "kv3: Save as answered with \"Korvash 3, my edit\" (KV3_EDIT_SAVE_AT)"))
        << text;
    const std::string saved =
        "Saved to mods/Korvash 3, my edit/qbd/c1/readerm1.qbd: in your copy, "
        "played from MODS; running now";
    EXPECT_TRUE(has_line(text, "kv3: editor: " + saved)) << text;
    const std::string archive =
        kv3test::read_file(fs::path(w) / "mods" / "Korvash 3, my edit" / "qbd" / "c1" / "readerm1.qbd");
    EXPECT_NE(archive.find("net_01.qrd"), std::string::npos);
}
#endif

#ifdef KV3_TEST_DOORS
// The editor's rows pressed by scripted clicks in a mission started to be
// edited from MODS: the edit step's door makes the campaign's copy and closes
// the editor, Shift+F12 opens it again, TELEPORT's OK writes the places into
// the copy's location.qrd, EDIT WEAPONS' OK its new weapon into the copy's
// reader.qbd with the weapon= line in its mod.txt, and MISSION SETTINGS
// names the running mission. The window is twice the game's size: the menu's
// rows take game pixels, the editor's windows the window's.
TEST_F(Kv3Run, TheEditorsTeleportAndEditWeaponsRowsWriteIntoTheCampaignsCopy) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string w = (dir / "w").string();
    std::vector<std::string> env = kSessionEnv;
    env.push_back("KV3_EDIT_SAVE_AT=5");
    // The editor's windows read the display's pointer, which the scripted
    // moves warp: where the test run gives the pointer tests a display of
    // their own, the program runs there, so that no other test's window or
    // pointer comes between.
    if (const char* pointer = std::getenv("KV3_POINTER_DISPLAY"); pointer != nullptr && *pointer != '\0')
        env.push_back(std::string("DISPLAY=") + pointer);
    const Outcome o = run({"--write-dir",
                           w,
                           "--install",
                           (dir / "T" / "game").string(),
                           "--entry",
                           "kv3",
                           "--entry-edit",
                           "c1",
                           "1",
                           "--nosound",
                           "--fixed-clock",
                           "--frame-ms",
                           "33",
                           "--frames",
                           "330",
                           "--window",
                           "1280x960",
                           "--tap",
                           "42@130:138",
                           "--tap",
                           "88@132:134",
                           "--mouse-at",
                           "60,344@160c",
                           "--mouse-at",
                           "274,231@190c",
                           "--mouse-at",
                           "60,272@220c",
                           "--mouse-at",
                           "274,622@250c",
                           "--mouse-at",
                           "60,320@280c",
                           "--mouse-at",
                           "274,133@310c"},
                          env);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text << o.err;
    const fs::path copy = fs::path(w) / "mods" / "Korvash 3, my edit";
    EXPECT_TRUE(has_line(text,
                         "kv3: game editor: moved to Current Location; the places saved to mods\\Korvash 3, "
                         "my edit\\qbd\\c1\\location.qrd"))
        << text;
    EXPECT_EQ(kv3test::read_file(copy / "qbd" / "c1" / "location.qrd"),
              "(\n  ;; LOCATION.QRD stores teleport data for this mission.\n"
              "  ;; Last updated Sep 20 1999 at 16:29:38.\n\n"
              "\"nav_alpha\" ( (    290.0      0.0    680.0 )      0.0 )  ;; position/yaw\n"
              "\"nav_beta\" ( (    620.0      0.0    480.0 )      0.0 )  ;; position/yaw\n"
              "\"nav_target\" ( (    760.0      0.0    300.0 )      0.0 )  ;; position/yaw\n"
              "\"Pad Gate\" ( (    760.0      0.0    250.0 )     90.0 )  ;; position/yaw\n"
              ")\n");
    EXPECT_TRUE(has_line(text,
                         "kv3: game editor: kelvra_B written into Korvash 3, my edit (mod.txt, "
                         "qbd\\reader.qbd); the mech lab offers it from the next start"))
        << text;
    const std::string mod_txt = kv3test::read_file(copy / "mod.txt");
    EXPECT_NE(mod_txt.find("\nweapon=kelvra_B ammo=no tech=any\n"), std::string::npos) << mod_txt;
    EXPECT_NE(kv3test::read_file(copy / "qbd" / "reader.qbd").find("kelvra_B"), std::string::npos);
    // MISSION SETTINGS knows the running mission; its empty field changes nothing.
    EXPECT_TRUE(has_line(text, "kv3: game editor: Mission settings: nothing changed for c1 mission 1"))
        << text;
}
#endif

#ifdef KV3_TEST_DOORS
// The net editor's node picked by a scripted click on its mark, as a player
// picks it: in a mission started to be edited from MODS (c1's second, whose
// AI stands still, so that the net's marks stay where they are drawn) (the edit step's door
// makes the campaign's copy and closes the editor), Shift+F12 opens the
// editor, EDIT AI NETS opens the picker on net_01 (the door's last choice),
// its OK shows the net over the game, the click on node 2's mark picks it,
// " Add veh to node" opens Node Edit - Vehicle, brul (the fourth type) is
// chosen and OK makes the mech at the node and writes its record, brul_01,
// into the copy's aiv.qrd; the node's Node Parameters are set and saved with
// the net. The scripted places are the window's pixels, twice the game's:
// from the player's start under the fixed clock, node 2 (the pad's corner at
// 880, 420) lies at 494, 242 of the game's 640 x 480, 988, 484 of the window.
TEST_F(Kv3Run, TheNetEditorsNodePickedByAClickGetsAVehicleAndItsParametersSavedIntoTheCampaignsCopy) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string w = (dir / "w").string();
    std::vector<std::string> env = kSessionEnv;
    env.push_back("KV3_EDIT_SAVE_AT=5");
    if (const char* pointer = std::getenv("KV3_POINTER_DISPLAY"); pointer != nullptr && *pointer != '\0')
        env.push_back(std::string("DISPLAY=") + pointer);
    const Outcome o = run({"--write-dir",
                           w,
                           "--install",
                           (dir / "T" / "game").string(),
                           "--entry",
                           "kv3",
                           "--entry-edit",
                           "c1",
                           "2",
                           "--nosound",
                           "--fixed-clock",
                           "--frame-ms",
                           "33",
                           "--frames",
                           "460",
                           "--window",
                           "1280x960",
                           "--tap",
                           "42@130:138",
                           "--tap",
                           "88@132:134",
                           "--mouse-at",
                           "60,224@160c",
                           "--mouse-at",
                           "274,116@190c",
                           "--mouse-at",
                           "988,484@220c",
                           "--mouse-at",
                           "60,296@250c",
                           "--mouse-at",
                           "300,127@280c",
                           "--mouse-at",
                           "274,432@310c",
                           "--mouse-at",
                           "988,484@340c",
                           "--mouse-at",
                           "60,272@370c",
                           "--mouse-at",
                           "274,513@400c",
                           "--mouse-at",
                           "60,392@430c"},
                          env);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text << o.err;
    EXPECT_TRUE(has_line(text,
                         "kv3: game editor: brul_01 on net 1: made; Saved to mods/Korvash 3, my edit/qbd"
                         "/c1/readerm2.qbd: in your copy, played from MODS"))
        << text;
    const std::string archive =
        kv3test::read_file(fs::path(w) / "mods" / "Korvash 3, my edit" / "qbd" / "c1" / "readerm2.qbd");
    // The record after its name: home net 1, the node's place, heading 0 and team 1.
    const auto word = [](std::string& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
    };
    const auto decimal = [&](std::string& out, float f) {
        word(out, 2);
        word(out, std::bit_cast<std::uint32_t>(f));
    };
    std::string place;
    word(place, 1);
    word(place, 1);
    word(place, 4);
    word(place, 4);
    for (const float f : {880.0f, 0.0f, 420.0f, 0.0f}) decimal(place, f);
    word(place, 1);
    word(place, 1);
    const std::size_t name = archive.find("brul_01");
    ASSERT_NE(name, std::string::npos);
    const std::size_t record = archive.find(place, name);
    ASSERT_NE(record, std::string::npos);
    EXPECT_LT(record - name, 32u) << "the record follows its name";
    // The mission's own records stay.
    EXPECT_NE(archive.find("vexa_01"), std::string::npos);
    EXPECT_NE(archive.find("truck_01"), std::string::npos);
    // The click on the OK button let go of the node; a second click on its
    // mark picks it again, " Node Params" opens its window, whose OK sets the
    // node it looks up again, and " Save Changes" saves the net into the copy.
    const std::size_t set = text.find("kv3: game editor: node_2 set; Save Changes keeps it\n");
    ASSERT_NE(set, std::string::npos) << text;
    EXPECT_NE(text.find("kv3: game editor: Saved to mods/Korvash 3, my edit/qbd/c1/readerm2.qbd: in your "
                        "copy, played from MODS; running now\n",
                        set),
              std::string::npos)
        << text;
}
#endif

// A start into a campaign entry, with the arguments the MODS screen's PLAY
// gives the next process: the main menu sends the player into the entry's
// campaign (or its menu), the way back to the main menu leaves the entry, and
// the program starts itself again: onto MODS on that campaign for a campaign,
// onto the main menu for Instant Action. The test is the subreaper of the
// process started again, so it can wait for that run to end and read its log.
// The mech lab test: --lab-mech opens c1m2's briefing through the menus (the
// briefing start's three clicks: NEW CAMPAIGN, the pilot "Briefing", ACCEPT),
// the mission loads under the briefing screen, and the click at frame 2500
// presses MECHLAB, which opens the lab on the game's store.
TEST_F(Kv3Run, TheLabMechTestReachesTheLabFromTheBriefing) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    // The pilot list's rows are their names' width: they need a face to be clicked.
    const std::string w = (dir / "w").string();
    std::vector<std::string> env = kSessionEnv;
    const Outcome o = run({"--write-dir", w, install, "--lab-mech", "0", "--hidden", "--nosound",
                           "--fixed-clock", "--frame-ms", "33", "--frames", "2560", "--window", kSmallWindow},
                          env);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text << o.err;
    std::size_t at = 0;
    for (const char* line : {"kv3: state Campaign State (frame ", "kv3: state Pilot State (frame ",
                             "kv3: state Load State (frame ", "kv3: the mech lab is open with 1 mechs",
                             "kv3: state Lab State (frame 250"}) {
        const std::size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << text;
        at = found;
    }
    EXPECT_EQ(text.find("kv3: Load State: it has no screen of its own"), std::string::npos) << text;
    EXPECT_EQ(text.find("the Load state of this game"), std::string::npos) << text;
}

TEST_F(Kv3Run, AStartIntoAnEntryPlaysItAndLeavingItStartsTheProgramAgain) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    struct Case {
        const char* name;
        std::vector<std::string> entry;  // the options of the start into the entry
        const char* state;               // the entry's own state
        std::string left;
        std::string next;  // what the next command line ends with
        std::vector<std::string> next_lines;
    };
    const Case cases[] = {
        {"campaign",
         {"--entry", "m~tour", "--entry-play"},
         "Campaign State",
         "kv3: entry m~tour left: starting again on MODS",
         " --open-mods --mods-entry m~tour --restarted",
         {"kv3: the main menu opens on MODS (--open-mods)",
          "kv3: MODS opens with the campaign m~tour chosen (--mods-entry)"}},
        {"instant action",
         {"--entry", "ia", "--entry-ia", "--entry-pilot", "Ranna"},
         "Action State",
         "kv3: entry ia left: starting again on the main menu",
         " --frames 60 --restarted",
         {}},
    };
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct SubreaperEnd {
        ~SubreaperEnd() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } const subreaper_end;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string w = (dir / c.name / "w").string();
        kv3test::ModTree(dir / c.name / "w")
            .mod_txt("m", {"name=M", "campaign=tour.txt"})
            .campaign("m", "tour.txt", {"name=Tour", "mission=c1 1"});
        std::vector<std::string> args = {"--write-dir", w, install};
        args.insert(args.end(), c.entry.begin(), c.entry.end());
        // Escape in the entry's screen goes back to the main menu.
        for (const char* word : {"--restarted", "--hidden", "--nosound", "--frames", "60", "--tap", "1@30"})
            args.push_back(word);
        const Outcome o = run(args, kSessionEnv, c.name);
        // The run started again is this test's child now: wait for it (and
        // anything else it left) to end.
        std::map<pid_t, int> ends;
        int status = 0;
        for (pid_t pid; (pid = waitpid(-1, &status, 0)) > 0;)
            ends[pid] = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        EXPECT_EQ(o.code, sdlfe::restart_exit_code) << o.err;
        // The next run moved the log of the one that ended aside.
        const std::string ended = log(w, "kv3.old.log");
        const std::string next = log(w);
        const std::size_t into = ended.find(std::string("kv3: state ") + c.state + " (frame ");
        const std::size_t back = ended.find("kv3: state Main State (frame ", into);
        const std::size_t left = ended.find(c.left + "\n");
        ASSERT_NE(into, std::string::npos) << ended;
        ASSERT_NE(back, std::string::npos) << ended;
        ASSERT_NE(left, std::string::npos) << ended;
        EXPECT_LT(back, left);
        EXPECT_EQ(ended.find(c.left, left + 1), std::string::npos) << "left once\n" << ended;
        EXPECT_NE(ended.find("kv3: state Exit State (frame ", left), std::string::npos) << ended;
        EXPECT_TRUE(closed_with(ended, 0)) << ended;
        const std::string again_start = "kv3: starting again as process ";
        const std::size_t again = ended.find(again_start);
        ASSERT_NE(again, std::string::npos) << ended;
        const std::string again_line = ended.substr(again, ended.find('\n', again) - again);
        const pid_t next_pid = static_cast<pid_t>(std::atoll(again_line.c_str() + again_start.size()));
        ASSERT_EQ(ends.count(next_pid), 1u) << again_line;
        EXPECT_EQ(ends[next_pid], 0);
        EXPECT_TRUE(again_line.ends_with(c.next)) << again_line;
        EXPECT_EQ(again_line.find("--entry"), std::string::npos) << again_line;
        EXPECT_EQ(again_line.find("--tap"), std::string::npos) << again_line;
        EXPECT_EQ(next.rfind("kv3: started again from process ", 0), 0u) << next;
        for (const std::string& line : c.next_lines)
            EXPECT_TRUE(has_line(next, line)) << line << "\n" << next;
        EXPECT_NE(next.find("kv3: state Main State (frame "), std::string::npos) << next;
        EXPECT_EQ(next.find(" left: starting again"), std::string::npos) << next;
        EXPECT_TRUE(closed_with(next, 0)) << next;
    }
}

// Instant Action's MODS as a player uses it: --open-ia with the pilot to
// pick, a click on IAMODS, the ON/OFF tab on the one mod (its row is chosen
// already) and ACCEPT save the tick and start the program again into the
// entry "ia" with the pilot; the next run brings the pilot from the main
// game's pilots into the entry's campaign, picks it and opens the Instant
// Action screen, which counts the mod. The test is the subreaper of the
// process started again, so it can wait for that run to end and read its log.
TEST_F(Kv3Run, InstantActionsModsScreenStartsTheGameAgainIntoTheEntryWithThePilot) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    const std::string w = (dir / "w").string();
    kv3test::ModTree(dir / "w").mod_txt("a", {"name=Alpha"});
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct SubreaperEnd {
        ~SubreaperEnd() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } const subreaper_end;
    // IAMODS at 420, 172; ON/OFF at 384, 246; the round ACCEPT at 384, 279.
    const Outcome o = run({"--write-dir", w, install, "--open-ia", "--entry-pilot", "Ranna", "--hidden",
                           "--nosound", "--frames", "60", "--click-at", "440,180@20", "--click-at",
                           "400,252@30", "--click-at", "410,300@40"},
                          kSessionEnv, "ia mods");
    std::map<pid_t, int> ends;
    int status = 0;
    for (pid_t pid; (pid = waitpid(-1, &status, 0)) > 0;)
        ends[pid] = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    EXPECT_EQ(o.code, sdlfe::restart_exit_code) << o.err;
    const std::string ended = log(w, "kv3.old.log");
    const std::string next = log(w);
    std::size_t at = 0;
    for (const char* line :
         {"kv3: pilot Ranna picked for the restarted game\n", "kv3: Instant Action open, MODS: off, ",
          "kv3: Instant Action: hover: Play Instant Action with mods.",
          "kv3: Instant Action's MODS lists: Alpha\n", "kv3: state IA Mods State (frame ",
          "kv3: Instant Action's MODS says: ACCEPT starts the game again with these.\n",
          "kv3: Instant Action's MODS: starting again into entry ia, pilot Ranna\n"}) {
        const std::size_t found = ended.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << ended;
        at = found;
    }
    EXPECT_EQ(kv3test::read_file(dir / "w" / "campaigns" / "ia" / "mods.txt"), "mod=a\n");
    const std::string again_start = "kv3: starting again as process ";
    const std::size_t again = ended.find(again_start);
    ASSERT_NE(again, std::string::npos) << ended;
    const std::string again_line = ended.substr(again, ended.find('\n', again) - again);
    EXPECT_TRUE(again_line.ends_with(" --entry ia --entry-ia --entry-pilot Ranna --restarted")) << again_line;
    EXPECT_EQ(again_line.find("--click-at"), std::string::npos) << again_line;
    const pid_t next_pid = static_cast<pid_t>(std::atoll(again_line.c_str() + again_start.size()));
    ASSERT_EQ(ends.count(next_pid), 1u) << again_line;
    EXPECT_EQ(ends[next_pid], 0);
    at = 0;
    for (const char* line :
         {"kv3: mod a (Alpha) mounted\n",
          "kv3: pilot Ranna brought into ia from the main game (without saved games: another "
          "campaign, 1 files)\n",
          "kv3: pilot Ranna picked for the restarted game\n", "kv3: Instant Action open, MODS: 1 on, "}) {
        const std::size_t found = next.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << next;
        at = found;
    }
    EXPECT_TRUE(closed_with(next, 0)) << next;
}

// --open-mp and --open-ia without an entry: each is said, and the main menu
// goes on to that menu at once.
TEST_F(Kv3Run, TheOpenOptionsOpenTheMainMenuOnMultiplayerOrInstantAction) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    struct Case {
        const char* option;
        std::string line;
        const char* state;
    };
    const Case cases[] = {
        {"--open-mp", "kv3: the main menu opens on multiplayer (--open-mp)", "Multiplayer State"},
        {"--open-ia", "kv3: the main menu opens on Instant Action (--open-ia)", "Action State"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const std::string w = (dir / c.option).string();
        const Outcome o = run(
            {"--write-dir", w, install, c.option, "--hidden", "--nosound", "--frames", "10"}, kSessionEnv);
        const std::string text = log(w);
        EXPECT_EQ(o.code, 0) << text << o.err;
        EXPECT_TRUE(has_line(text, c.line)) << text;
        const std::size_t menu = text.find("kv3: state Main State (frame ");
        ASSERT_NE(menu, std::string::npos) << text;
        EXPECT_NE(text.find(std::string("kv3: state ") + c.state + " (frame ", menu), std::string::npos)
            << text;
    }
}

// The synthetic game as a new user tries it: kv3testgame writes it, kv3
// installs it from its disc image into the data folder, starts on it to the
// main menu and shoots the menu, where the synthetic buttons show; its mod
// passes the mod check.
// Whether the system's font folders hold one of the old game's faces, which
// then serves ahead of the program's.
bool system_has_old_fonts() {
    for (const char* folder : {"/usr/local/share/fonts", "/usr/share/fonts"}) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec),
             end;
             !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (name == "arial.ttf" || name == "lucon.ttf" || name == "impact.ttf") return true;
        }
    }
    return false;
}

// The log's lines that begin with `prefix`.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

// Every session hangs the in-game setup menu over the game, its hot key armed,
// its theme told and the SETUP hint in the corner; the run ends as it would
// without it. The built program has its badge and the fonts for the old faces
// beside it; a bare copy of it elsewhere has neither and says so, once a file.
TEST_F(Kv3Run, TheSetupMenuStandsReadyOverTheGame) {
    KV3_NEED_DISPLAY();
    const std::string install = make_game("game");
    const fs::path bare = dir / "bare";
    fs::create_directories(bare);
    std::error_code ec;
    fs::create_hard_link(KV3_BINARY, bare / "kv3", ec);
    if (ec) fs::copy_file(KV3_BINARY, bare / "kv3");
    const std::string built = fs::canonical(fs::path(KV3_BINARY).parent_path()).string() + "/assets/fonts/";
    const std::string copy = fs::canonical(bare).string() + "/assets/fonts/";
    const bool fonts_in_system = system_has_old_fonts();
    for (const bool shipped : {true, false}) {
        program = shipped ? std::string(KV3_BINARY) : (bare / "kv3").string();
        const std::string w = (dir / (shipped ? "w" : "w-bare")).string();
        const Outcome o =
            run({"--write-dir", w, "--install", install, "--hidden", "--nosound", "--frames", "3", "-nofmv"},
                kSessionEnv);
        const std::string text = log(w);
        EXPECT_TRUE(has_line(text, "kv3: menu: the corner: the SETUP hint")) << text;
        EXPECT_TRUE(has_line(text, "kv3: menu: ready (Shift + Alt + F1, the hint shows)")) << text;
        EXPECT_TRUE(closed_with(text, 0)) << text << o.err;
        EXPECT_EQ(o.code, 0);
        const std::vector<std::string> notes = lines_starting(text, "kv3: note: ");
        const std::vector<std::string> missing = lines_starting(text, "kv3: fonts: no ");
        if (shipped) {
            EXPECT_TRUE(has_line(text, "kv3: menu: badge badge_kv3.png")) << text;
            EXPECT_TRUE(missing.empty()) << text;
            EXPECT_EQ(text.find("its text will be blank"), std::string::npos) << text;
            if (fonts_in_system) continue;
            bool served = false;
            for (const std::string& note : notes)
                if (has_text(note, " isn't in the game folder; using ")) {
                    EXPECT_TRUE(has_text(note, "; using " + built + "Liberation")) << note;
                    served = true;
                }
            EXPECT_TRUE(served) << text;
        } else {
            EXPECT_TRUE(has_line(text, "kv3: menu: badge missing (badge_kv3.png not beside the program)"))
                << text;
            if (fonts_in_system) continue;
            ASSERT_FALSE(missing.empty()) << text;
            for (const std::string& line : missing) {
                EXPECT_TRUE(line.rfind("kv3: fonts: no " + copy + "Liberation", 0) == 0) << line;
                EXPECT_TRUE(has_text(line, ".ttf: build or install kv3 again")) << line;
                EXPECT_EQ(std::count(missing.begin(), missing.end(), line), 1) << text;
            }
            EXPECT_NE(text.find("not found in the game folder or the system's: its text will be blank"),
                      std::string::npos)
                << text;
        }
    }
}

#ifdef KV3_TEST_DOORS
// Shift+Alt+F1 over a running mission opens the menu and pauses the game:
// closing it with Escape says that no game frame ran while it was up. With
// --frame-ms the menu's test keys fall on the same frames everywhere. The
// menu reads its test keys only where the test doors are built in, and a
// --tap does not hold the hot key's Shift and Alt.
TEST_F(Kv3Run, TheMenuOverARunningMissionHoldsItsFrames) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string w = (dir / "w").string();
    std::vector<std::string> env = kSessionEnv;
    env.insert(env.end(), {"TOLVEK_TEST_KEYS=5000:menu,5500:Escape", "TOLVEK_TEST_KEYS_I_MEAN_IT=1"});
    const Outcome o =
        run({"--write-dir", w, "--install", (dir / "game").string(), "--mission", "c1m1", "--hidden",
             "--nosound", "--fixed-clock", "--frame-ms", "10", "--frames", "700", "--window", kSmallWindow},
            env);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    const std::size_t running = text.rfind("kv3: state Core State (frame ");
    const std::size_t opened = text.find("kv3: menu: TEST KEY menu at 5000 ms");
    const std::size_t resumed =
        text.find("kv3: menu: the game resumed: 0 game frames and 0.000 s of mission time");
    ASSERT_NE(running, std::string::npos) << text;
    ASSERT_NE(opened, std::string::npos) << text;
    ASSERT_NE(resumed, std::string::npos) << text;
    EXPECT_LT(running, opened) << text;
    EXPECT_LT(opened, resumed) << text;
    EXPECT_TRUE(closed_with(text, 0)) << text;
}

// The launcher's news of a newer release raises the menu's update notice, and
// the hot key pressed by a test key then opens the update prompt; news that
// is not newer is only logged.
TEST_F(Kv3Run, TheLaunchersUpdateNewsRaisesTheNoticeAndTheHotKeyOpensThePrompt) {
    KV3_NEED_DISPLAY();
    const std::string install = make_game("game");
    struct Case {
        const char* value;
        bool taken;
    };
    // Far above and below this build's own version, whatever it is.
    for (const Case& c : {Case{"v99.0.0", true}, Case{"v0.0.1", false}}) {
        const std::string w = (dir / (std::string("w") + c.value)).string();
        std::vector<std::string> env = kSessionEnv;
        env.insert(env.end(), {"TOL_LAUNCHER=1", std::string("TOL_UPDATE_AVAILABLE=") + c.value,
                               "TOLVEK_TEST_KEYS=0:menu", "TOLVEK_TEST_KEYS_I_MEAN_IT=1"});
        const Outcome o =
            run({"--write-dir", w, "--install", install, "--hidden", "--nosound", "--frames", "5", "-nofmv"},
                env);
        const std::string text = log(w);
        EXPECT_TRUE(closed_with(text, 0)) << text << o.err;
        const std::size_t notice =
            text.find("kv3: menu: the update notice: Korvash 3 99.0.0 (Shift + Alt + F1)");
        const std::size_t prompt = text.find("kv3: menu: the update prompt: Korvash 3 99.0.0");
        if (c.taken) {
            ASSERT_NE(notice, std::string::npos) << text;
            ASSERT_NE(prompt, std::string::npos) << text;
            EXPECT_LT(notice, prompt);
            EXPECT_TRUE(has_line(text, "kv3: menu: open (UPDATES)")) << text;
        } else {
            EXPECT_NE(text.find("kv3: menu: TOL_UPDATE_AVAILABLE=v0.0.1 ignored: not newer than this copy ("),
                      std::string::npos)
                << text;
            EXPECT_EQ(notice, std::string::npos) << text;
            EXPECT_TRUE(has_line(text, "kv3: menu: open (GAME FILES)")) << text;
        }
    }
}
#endif

TEST_F(Kv3Run, TheSyntheticGameInstallsFromItsDiscReachesItsMainMenuAndItsModPasses) {
    KV3_NEED_DISPLAY();
    const fs::path t = dir / "T";
    ASSERT_EQ(kv3test::run(std::string(KV3TESTGAME_BINARY) + " " + shell_quote(t.string()) + " >/dev/null"),
              0);
    const std::string w = (dir / "W").string();
    Outcome o = run({"--write-dir", w, "--install-from", (t / "disc.iso").string(), "--hidden", "--nosound",
                     "--frames", "2"},
                    kSessionEnv);
    std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text << o.err;
    EXPECT_NE(text.find("kv3: Korvash 3 (a version we don't know, perhaps modded) is installed in "),
              std::string::npos)
        << text;

    const std::string shot = (dir / "menu.bmp").string();
    o = run({"--write-dir", w, "--hidden", "--nosound", "--frames", "60", "--shot", shot}, kSessionEnv, "2");
    text = log(w);
    EXPECT_EQ(o.code, 0) << text << o.err;
    EXPECT_NE(text.find("kv3: state Main State (frame "), std::string::npos) << text;
    // The menus' texts are drawn with the fonts built beside the program.
    if (!system_has_old_fonts()) {
        EXPECT_TRUE(has_line(
            text, "kv3: note: arial.ttf isn't in the game folder; using " +
                      fs::canonical(fs::path(KV3_BINARY).parent_path()).string() +
                      "/assets/fonts/LiberationSans-Regular.ttf (text may sit a little differently)"))
            << text;
    }
    EXPECT_EQ(text.find("its text will be blank"), std::string::npos) << text;
    ASSERT_TRUE(fs::exists(shot)) << text;
    // The shot is the window's picture: the game's 640 x 480 screen scaled
    // into it.
    kv3test::Picture picture;
    ASSERT_EQ(kv3test::read_bmp_file(shot, picture), "");
    ASSERT_EQ(picture.width * 3, picture.height * 4);
    // Each button in its own colour, a ramp from half its strength on the left
    // to all of it on the right (the synthetic game's seven button pictures),
    // looked at above the words drawn across its middle.
    struct Button {
        int r, g, b;
    };
    const Button colours[7] = {{40, 220, 60},  {40, 90, 230},  {230, 50, 40},  {230, 220, 40},
                               {40, 220, 230}, {240, 130, 20}, {150, 150, 150}};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        // NEW CAMPAIGN stands apart at the top left.
        const int y = (i == 1 ? 50 : 50 + 50 * i) + 5;
        const int left = i == 1 ? 20 : 420;
        for (const int x : {20, 100, 180}) {
            SCOPED_TRACE(x);
            const kv3test::Rgb p = picture.at((left + x) * picture.width / 640, y * picture.height / 480);
            const int k = 128 + 127 * x / 200;
            EXPECT_NEAR(p.r, colours[i].r * k / 255, 12);
            EXPECT_NEAR(p.g, colours[i].g * k / 255, 12);
            EXPECT_NEAR(p.b, colours[i].b * k / 255, 12);
        }
    }
    // The run on the real clock passed the intro and the splash; one whose
    // frames count 33 ms each plays them first, to the same frame each time.
    const auto main_state_frame = [](const std::string& log_text) {
        const std::string mark = "kv3: state Main State (frame ";
        const std::size_t at = log_text.find(mark);
        return at == std::string::npos ? -1 : std::atoi(log_text.c_str() + at + mark.size());
    };
    EXPECT_GT(main_state_frame(text), 0);
    EXPECT_LT(main_state_frame(text), 10) << text;
    int played_at = -1;
    for (const char* tag : {"4", "5"}) {
        o = run({"--write-dir", w, "--hidden", "--nosound", "--frames", "90", "--frame-ms", "33"},
                kSessionEnv, tag);
        text = log(w);
        EXPECT_EQ(o.code, 0) << text << o.err;
        const int at = main_state_frame(text);
        EXPECT_GT(at, 15) << text;
        if (played_at >= 0) {
            EXPECT_EQ(at, played_at);
        }
        played_at = at;
    }

    o = run({"--write-dir", w, "--check-mod", (t / "mods" / "recolour").string()}, {}, "3");
    EXPECT_EQ(o.code, 0) << o.out;
    EXPECT_NE(o.out.find("; 0 errors, 0 warnings\n"), std::string::npos) << o.out;

    // Put in the mods folder and asked for, the mod mounts over the game and
    // the game still reaches its main menu.
    fs::create_directories(fs::path(w) / "mods");
    fs::copy(t / "mods" / "recolour", fs::path(w) / "mods" / "recolour", fs::copy_options::recursive);
    o = run({"--write-dir", w, "--mod", "recolour", "--hidden", "--nosound", "--frames", "40"}, kSessionEnv,
            "6");
    text = log(w);
    EXPECT_EQ(o.code, 0) << text << o.err;
    for (const char* line :
         {"kv3: mod recolour (Recolour 1.0) mounted", "kv3:   qbd/rmechtex.qbd replaces the game's"})
        EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
    EXPECT_NE(text.find("kv3: state Main State (frame "), std::string::npos) << text;
}

TEST(OptionValueCount, CountsAsTheParserReads) {
    struct Case {
        std::vector<std::string> args;
        std::size_t index;
        std::size_t values;
    };
    const Case cases[] = {
        {{"--write-dir", "D"}, 0, 1},
        {{"--write-dir"}, 0, 0},  // its value is missing
        {{"--entry-mission", "c1", "3"}, 0, 2},
        {{"--entry-mission", "c1"}, 0, 0},
        {{"--pos", "1", "2", "3", "--hidden"}, 0, 3},
        {{"--pos", "1", "2", "3", "--hidden"}, 4, 0},
        {{"--net-name", "--restarted"}, 0, 1},
        {{"--tap", "30@5"}, 0, 1},
        {{"--then"}, 0, 0},
        {{"-nofmv"}, 0, 0},
        {{"/games/k3"}, 0, 0},
        {{"--no-such-option", "x"}, 0, 0},
        {{"--version"}, 0, 0},
        {{"--write-dir", "D"}, 2, 0},  // past the end
        {{"--setup"}, 0, 0},
        {{"--setup", "--hidden"}, 0, 0},
        {{"--setup", "--describe"}, 0, 1},
        {{"--setup", "--describe", "--folder", "F"}, 0, 3},
        {{"--setup", "--look", "X", "--folder", "F"}, 0, 4},
        {{"--setup", "--look"}, 0, 0},
        {{"--setup", "--answer-this"}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " at " + std::to_string(c.index));
        EXPECT_EQ(sdlfe::option_value_count(c.args, c.index), c.values);
    }
}

#ifdef KV3_TEST_DOORS
// The launcher opens to choose the game files; a scripted pick of a copy of
// the old game is looked at, shown on the found plate, copied into the data
// folder's "install" by the game's own setup step and played: the game goes on
// in this process with the launcher's window and reaches its main menu.
TEST_F(Kv3Run, APickedCopyIsInstalledAndTheGameReachesItsMainMenu) {
    KV3_NEED_DISPLAY();
    const std::string copy = make_game("Old Game");
    const std::string w = (dir / "w").string();
    // The copy lacks most of the game's data, so PLAY would first show its notes
    // and wait for OK: this player has read them before, as the notes' setting says.
    const korv3::setup::Result seen = korv3::setup::install_problems(copy, w, false);
    ASSERT_FALSE(seen.notes.empty());
    fs::create_directories(w);
    ASSERT_TRUE(sdlfe::write_settings_key(w, "kv3_notes", sdlfe::notes_fingerprint(seen.notes)));
    // --choose-files opens the launcher also in a run of a fixed number of frames.
    const std::vector<std::string> args = {"--write-dir", w, "--choose-files", "--nosound", "--frames", "40"};
    // The display's own video: the game's GPU device needs a window it can draw to.
    std::vector<std::string> env = {"SDL_RENDER_DRIVER=software",
                                    "KV3_LAUNCHER_NOVSYNC=1",
                                    "KV3_CATALOG_URL=file:///nonexistent/games.json",
                                    "KV3_LAUNCHER_FRAMES=600",
                                    "KV3_LAUNCHER_PICKER=cancel",
                                    "KV3_LAUNCHER_PICK=" + copy,
                                    kSessionEnv.front()};
    const Outcome o = run(args, env);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text << o.out << o.err;
    const std::string install = (fs::path(w) / "install").string();
    for (const std::string& line : {std::string("kv3: launcher: work: LOOKING AT YOUR GAME"),
                                    std::string("kv3: launcher: work: INSTALLING KORVASH 3")})
        EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
    EXPECT_NE(text.find("kv3: launcher: found plate: Old Game ("), std::string::npos) << text;
    EXPECT_NE(kv3test::read_file(fs::path(w) / "kv3.cfg").find("install=" + install + "\r\n"),
              std::string::npos);
    EXPECT_TRUE(has_line(text, "kv3: launcher: its window goes on to the game")) << text;
    EXPECT_TRUE(has_line(text, "kv3: install " + install + ", write dir " + w)) << text;
    EXPECT_NE(text.find("kv3: state Main State (frame "), std::string::npos) << text;
}

// The same with the old game's disc as an image picked on the find screen: the
// look finds the disc, the disc's installer is unpacked into the data folder's
// "install" by the game's disc step, and PLAY reaches the main menu.
TEST_F(Kv3Run, APickedDiscImageIsInstalledAndTheGameReachesItsMainMenu) {
    KV3_NEED_DISPLAY();
    const fs::path game = make_game("made");
    kv3test::write_file(dir / "disc.iso", game_disc(game, "a movie"));
    const std::string w = (dir / "w").string();
    const std::string install = (fs::path(w) / "install").string();
    // The notes PLAY would show first for the installed copy, read before.
    const korv3::setup::Result seen = korv3::setup::install_problems(game.string(), w, false);
    fs::create_directories(w);
    ASSERT_TRUE(sdlfe::write_settings_key(w, "kv3_notes", sdlfe::notes_fingerprint(seen.notes)));
    const std::vector<std::string> args = {"--write-dir", w, "--choose-files", "--nosound", "--frames", "40"};
    std::vector<std::string> env = {"SDL_RENDER_DRIVER=software",
                                    "KV3_LAUNCHER_NOVSYNC=1",
                                    "KV3_CATALOG_URL=file:///nonexistent/games.json",
                                    "KV3_LAUNCHER_FRAMES=600",
                                    "KV3_LAUNCHER_PICKER=cancel",
                                    "KV3_LAUNCHER_PICK=" + (dir / "disc.iso").string(),
                                    kSessionEnv.front()};
    const Outcome o = run(args, env);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text << o.out << o.err;
    for (const std::string& line : {std::string("kv3: launcher: work: LOOKING AT YOUR GAME"),
                                    std::string("kv3: launcher: work: INSTALLING KORVASH 3")})
        EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
    EXPECT_TRUE(has_line(text, "kv3: launcher: found plate: disc.iso (The Korvash 3 disc.)")) << text;
    EXPECT_EQ(kv3test::read_file(fs::path(install) / "qbd" / "reader.qbd"),
              kv3test::read_file(game / "qbd" / "reader.qbd"));
    EXPECT_NE(kv3test::read_file(fs::path(w) / "kv3.cfg").find("install=" + install + "\r\n"),
              std::string::npos);
    EXPECT_TRUE(has_line(text, "kv3: launcher: its window goes on to the game")) << text;
    EXPECT_TRUE(has_line(text, "kv3: install " + install + ", write dir " + w)) << text;
    EXPECT_NE(text.find("kv3: state Main State (frame "), std::string::npos) << text;
}
#endif

}  // namespace

// The whole of kv3 before the game: the movie conversion at start with a
// stand-in importer, the crash paths, the crash box's command line.
namespace {

// The log's lines, each once, in order of `wanted`.
[[maybe_unused]] void expect_in_order(const std::string& text, const std::vector<std::string>& wanted) {
    std::size_t at = 0;
    for (const std::string& line : wanted) {
        const std::size_t found = ("\n" + text).find("\n" + line + "\n", at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << text;
        at = found + line.size();
    }
}

}  // namespace

#ifdef KV3_TEST_DOORS
// --import over five movies with an importer that makes two and fails: the
// converting line, the failed line and the exact marker, then the session.
TEST_F(Kv3Run, AForcedImportThatFailsLeavesItsMarker) {
    const std::string w = (dir / "w").string();
    const std::string install = make_install("game");
    for (const char* movie : {"a.avi", "b.avi", "c.avi", "d.avi", "e.avi"})
        kv3test::write_file(dir / "game" / "video" / movie, "avi");
    const fs::path importer = dir / "fake-kv3import";
    kv3test::write_file(importer,
                        "#!/bin/sh\n"
                        "printf 'progress 0 5\\n'\n"
                        "mkdir -p \"$4/video\" && : > \"$4/video/a.fmv\" && : > \"$4/video/b.fmv\"\n"
                        "printf 'progress 1 5 a\\nkv3import: made b\\nprogress 2 5 b\\n'\n"
                        "exit 1\n");
    ::chmod(importer.c_str(), 0755);
    const Outcome o = run({"--write-dir", w, "--install", install, "--import", "--frames", "5", "--nosound"},
                          {"KV3_IMPORTER=" + importer.string(), "SDL_VIDEO_DRIVER=offscreen",
                           "SDL_RENDER_DRIVER=software", kSessionEnv.front()});
    const std::string text = log(w);
    expect_in_order(
        text, {"kv3: install " + install + ", write dir " + w, "kv3: converting 5 movies (about 3 s each)",
               "kv3import: made b", "kv3: the import failed (3 movies not made); the game plays without them",
               "kv3: closed, result " + std::to_string(o.code)});
    EXPECT_EQ(kv3test::read_file(fs::path(w) / "video" / "import-failed"),
              "kv3import exited 1, 3 movies not made\n");
    // What is missing is said on one line each: the game files (here, a reader of neither release), the
    // music.
    EXPECT_NE(text.find("\nkv3: note: Some files look modded or from another version (qbd/reader.qbd). "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nkv3: note: No music: the original played it from the CD's audio tracks, which an "
                        "install does not have. With a disc image (a .cue and its .bin): kv3import --cue "
                        "\"<the disc's .cue>\" --music-only or put your own rip in " +
                        w + "/music as track02.ogg, track03.ogg and so on (README.txt, Music).\n"),
              std::string::npos)
        << text;
}

// A run that shows no movies (--frames) converts nothing unless --import asks,
// and leaves the movie helper beside kv3 (in the build folder, as in an
// install) alone: nothing in the log is about movies.
TEST_F(Kv3Run, AnUnattendedRunLeavesTheMoviesAlone) {
    const std::string w = (dir / "w").string();
    const std::string install = make_install("game");
    kv3test::write_file(dir / "game" / "video" / "a.avi", "avi");
    const Outcome o = run({"--write-dir", w, "--install", install, "--frames", "2", "--nosound", "--hidden"},
                          {"KV3_IMPORTER=" + (dir / "no-importer").string(),
                           "SDL_VIDEO_DRIVER=no-such-driver", kSessionEnv.front()});
    const std::string text = log(w);
    EXPECT_TRUE(closed_with(text, o.code)) << text;
    EXPECT_EQ(text.find("movies"), std::string::npos) << text;
}

// The synthetic game's intro played through the movie helper with no codec
// file in the install and no leave in kv3.cfg for another codec: the helper
// decodes with libavcodec, the log says so once, and every one of the intro's
// eight frames is shown (the fixed clock and no sound make the frames the
// same on every machine).
TEST_F(Kv3Run, TheIntroPlaysThroughTheHelpersLibavcodecWithNoCodecFile) {
    KV3_NEED_DISPLAY();
    const std::string install = (dir / "game").string();
    kv3test::write_game_folder(install);
    ASSERT_FALSE(fs::exists(fs::path(install) / "Ir50_32.dll"));
    const std::string w = (dir / "w").string();
    const Outcome o = run({"--write-dir", w, install, "--vfw-helper", KV3INDEO_BINARY, "--hidden",
                           "--nosound", "--no-import", "--frames", "60", "--frame-ms", "33"},
                          {"KV3_MOVIE_TRACE=1", kSessionEnv.front()});
    const std::string text = log(w);
    EXPECT_TRUE(closed_with(text, o.code)) << text;
    const std::string line = "kv3: movies through the Indeo helper (Indeo 5 from libavcodec)";
    const std::size_t said = text.find("\n" + line + "\n");
    EXPECT_NE(said, std::string::npos) << text;
    EXPECT_EQ(text.find(line, said + 1 + line.size()), std::string::npos) << "said once\n" << text;
    // No codec library was looked at, copied or refused.
    EXPECT_EQ(text.find("kv3: movies: "), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(fs::path(w) / "codec"));
    const std::size_t intro = text.find("kv3: movie trace: video\\INTRO.AVI opened at ");
    ASSERT_NE(intro, std::string::npos) << text;
    const std::size_t last = text.find(", shown 7 (", intro);
    EXPECT_NE(last, std::string::npos) << text;
    EXPECT_LT(last, text.find("kv3: movie trace: video\\SPLASH.AVI opened at ", intro)) << text;
    EXPECT_NE(text.find("kv3: state Main State (frame "), std::string::npos) << text;
}

// A movie whose header gives a picture height of -2147483648, or no frame
// time (a rate or a scale of 0), played as the intro through the helper: the
// first is refused with a line and the intro goes on to the splash, the
// others play at 15 frames a second and end after their eight frames; every
// start reaches the main menu. Each line is said once, though the intro's
// movie is opened again for the attract loop.
TEST_F(Kv3Run, AnIntroWithNoUsablePictureOrFrameTimeIsRefusedOrEndsAndTheStartGoesOn) {
    KV3_NEED_DISPLAY();
    struct Case {
        const char* name;
        AviPatch patch;
        const char* line;  // in the log once, after the movie's path
        bool plays;        // the intro's frames are shown
    };
    const Case cases[] = {
        {"height INT_MIN",
         {{}, {}, 0x80000000u},
         "INTRO.AVI refused: its picture is 64 x -2147483648 pixels, not 1 "
         "to 4096 a side\n",
         false},
        {"height 0",
         {{}, {}, 0u},
         "INTRO.AVI refused: its picture is 64 x 0 pixels, not 1 to 4096 a side\n",
         false},
        {"rate 0",
         {{}, 0u, {}},
         "INTRO.AVI has no usable frame rate (rate 0, scale 1); played at 15 frames a second\n",
         true},
        {"scale 0",
         {0u, {}, {}},
         "INTRO.AVI has no usable frame rate (rate 15, scale 0); played at 15 frames a "
         "second\n",
         true},
        {"under one frame a second",
         {30u, {}, {}},
         "INTRO.AVI has no usable frame rate (rate 15, scale 30); played "
         "at 15 frames a second\n",
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string install = (dir / ("game" + std::to_string(n))).string();
        kv3test::write_game_folder(install);
        patch_avi_video(fs::path(install) / "video" / "INTRO.AVI", c.patch);
        const std::string w = (dir / ("w" + std::to_string(n++))).string();
        const Outcome o = run({"--write-dir", w, install, "--vfw-helper", KV3INDEO_BINARY, "--hidden",
                               "--nosound", "--no-import", "--frames", "90", "--frame-ms", "33"},
                              {"KV3_MOVIE_TRACE=1", kSessionEnv.front()});
        const std::string text = log(w);
        EXPECT_TRUE(closed_with(text, o.code)) << text;
        const std::size_t said = text.find(c.line);
        ASSERT_NE(said, std::string::npos) << text;
        EXPECT_EQ(text.rfind("kv3: movie ", said), text.rfind('\n', said) + 1) << "a line of its own\n"
                                                                               << text;
        EXPECT_EQ(text.find(c.line, said + 1), std::string::npos) << "said once\n" << text;
        const std::size_t splash = text.find("kv3: movie trace: video\\SPLASH.AVI opened at ");
        EXPECT_NE(splash, std::string::npos) << text;
        const std::size_t last = text.find(", shown 7 (");
        if (c.plays) {
            EXPECT_LT(last, splash) << text;
        } else {
            EXPECT_TRUE(last == std::string::npos || last > splash) << text;
        }
        EXPECT_NE(text.find("kv3: state Main State (frame "), std::string::npos) << text;
    }
}

// Each crash path of the test door ends with 70 and its line last in the log;
// a hidden run installs no handlers, so the door sets nothing off.
TEST_F(Kv3Run, TheCrashTestEndsWithItsLineLastInTheLog) {
    struct Case {
        const char* value;
        std::vector<std::string> extra;
        int code;
        const char* last;  // the log's last line begins so; empty: no crash line
    };
    const Case cases[] = {
        {"abort", {}, 70, "kv3: crashed: aborted"},
        {"access", {}, 70, "kv3: crashed: exception 0x0000000b at 0x"},
        {"abort", {"--hidden"}, 0, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + (c.extra.empty() ? "" : " hidden"));
        const std::string w = (dir / ("w" + std::to_string(n++))).string();
        std::vector<std::string> args = {"--write-dir", w};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Outcome o = run(args, {std::string("KV3_CRASH_TEST=") + c.value, "KV3_START_ONLY=1"});
        EXPECT_EQ(o.code, c.code) << o.err;
        const std::vector<std::string> lines = lines_of(log(w));
        ASSERT_FALSE(lines.empty());
        if (*c.last != '\0') {
            EXPECT_EQ(lines.back().rfind(c.last, 0), 0u) << lines.back();
        } else {
            EXPECT_EQ(lines.back(), "kv3: start only: install (none yet)");
        }
    }
}
#endif

// --crash-box with exactly one text shows the box (here: none can open) and
// ends with 0 before anything else; any other count is an ordinary start.
TEST_F(Kv3Run, OnlyExactlyOneTextMakesTheCrashBoxMode) {
    const std::vector<std::string> no_display = {"DISPLAY=", "WAYLAND_DISPLAY="};
    Outcome o = run({"--crash-box", "Korvash 3 crashed (aborted)."}, no_display);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(fs::exists(home() / ".local"));  // no settings folder was made
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--crash-box"}, std::vector<std::string>{"--crash-box", "a", "b"}}) {
        o = run(args, no_display);
        EXPECT_EQ(o.code, 2);
        EXPECT_EQ(o.err, "kv3: unknown argument --crash-box\n");
    }
}

namespace {

// No network for a launcher run: every catalog, releases list and update
// check is asked of a file that is not there, as on a computer offline.
std::vector<std::string> launcher_offline_env(const fs::path& dir) {
    const std::string none = "file://" + (dir / "offline").string();
    return {"SDL_VIDEO_DRIVER=offscreen",
            "SDL_RENDER_DRIVER=software",
            "KV3_LAUNCHER_NOVSYNC=1",
            "KV3_CATALOG_URL=" + none + "/games.json",
            "KV3_GAMES_API=" + none + "/{repo}",
            "KV3_UPDATE_API=" + none + "/releases",
            "KV3_UPDATE_WORLD=",
            "KV3_SEARCH_PROGRAM_DIR=",
            kSessionEnv.front()};
}

}  // namespace

// Every test screen of the launcher's shot draws a picture of its own; a name
// that is no test screen ends with 2 and draws nothing.
TEST_F(Kv3Run, EachLauncherTestScreenDrawsItsOwnPicture) {
    const std::vector<std::string> env = launcher_offline_env(dir.path());
    const auto shot_of = [&](const std::string& screen) {
        const std::string w = (dir / ("w-" + screen)).string();
        const fs::path shot = dir / (screen + ".bmp");
        const Outcome o =
            run({"--write-dir", w, "--launcher-shot", shot.string(), "--launcher-screen", screen}, env);
        EXPECT_EQ(o.code, 0) << screen << o.out << o.err;
        return fs::exists(shot) ? kv3test::read_file(shot) : std::string();
    };
    const std::string main = shot_of("main");
    ASSERT_FALSE(main.empty());
    // "files" is "setup" with the flag the actions read, so only those two may look alike.
    std::vector<std::pair<std::string, std::string>> seen{{"main", main}};
    for (const char* screen : {"pick",
                               "setup",
                               "files",
                               "disc",
                               "data",
                               "notes",
                               "found",
                               "updatebox",
                               "work",
                               "vrnotes",
                               "vrdisc",
                               "place",
                               "nomusic",
                               "game:kv3",
                               "game:kv3:uninstall",
                               "game:vr",
                               "game:gls:uninstall",
                               "copies",
                               "vrcopies",
                               "glsfiles"}) {
        const std::string picture = shot_of(screen);
        ASSERT_FALSE(picture.empty()) << screen;
        for (const auto& [name, other] : seen)
            if (std::string(screen) != "files" || name != "setup") {
                EXPECT_TRUE(picture != other) << screen << " looks like " << name;
            }
        seen.emplace_back(screen, picture);
    }
    const fs::path bad = dir / "bad.bmp";
    const Outcome o = run({"--launcher-shot", bad.string(), "--launcher-screen", "finder"}, env);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err.rfind("kv3: --launcher-screen finder: no such launcher screen (main, pick, ", 0), 0u)
        << o.err;
    EXPECT_FALSE(fs::exists(bad));
}

// The launcher's own pictures lie in assets/launcher beside the program, in
// the build folder as in an install: the main screen's Korvash 3 card shows
// the badge, an orange hexagon, left of the game's name (36, 70; 48 x 52 of
// the 854 x 480 shot), and the log names no picture of its own as missing.
TEST_F(Kv3Run, TheLaunchersMainScreenShowsTheGamesBadgeFromBesideTheProgram) {
    const std::string w = (dir / "w").string();
    const fs::path shot = dir / "main.bmp";
    const Outcome o = run({"--write-dir", w, "--launcher-shot", shot.string(), "--launcher-screen", "main"},
                          launcher_offline_env(dir.path()));
    ASSERT_EQ(o.code, 0) << o.out << o.err;
    const std::string text = log(w);
    EXPECT_FALSE(has_line(text, "kv3: launcher: picture badge_kv3.png not found")) << text;
    EXPECT_FALSE(has_line(text, "kv3: launcher: picture cog.png not found")) << text;
    kv3test::Picture picture;
    ASSERT_EQ(kv3test::read_bmp_file(shot, picture), "");
    ASSERT_EQ(picture.width, 854);
    const kv3test::Picture badge = kv3test::crop(picture, {36, 70, 48, 52});
    EXPECT_GT(kv3test::pixels_near(badge, {242, 165, 31}, 40), 200u) << "no badge on the Korvash 3 card";
    // The other cards' badges come with the catalog's art: none here, and the place stays the panel's.
    EXPECT_EQ(kv3test::pixels_near(kv3test::crop(picture, {36, 152, 48, 52}), {242, 165, 31}, 40), 0u);
}

#ifdef KV3_TEST_DOORS
// In a window wider than the game's 4:3 (1280 x 720: the game's 640 x 480
// shown 960 x 720 from x 160) the setup menu's picture covers the whole
// window: a click of the window's pointer at the UPDATES tab opens that page,
// and the draw list puts the tab's word where the click fell on the game's
// screen, each of the menu's words with the window's extent as the area it
// may lie in, and nothing the screen check finds.
TEST_F(Kv3Run, TheSetupMenuInALetterboxedWindowIsClickedAndListedWhereItShows) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game");
    const std::string w = (dir / "w").string();
    const std::string shot = (dir / "menu.bmp").string();
    const fs::path drawn = dir / "menu.jsonl";
    std::vector<std::string> env = kSessionEnv;
    env.push_back("KV3_TEST_DRAW_LIST=" + drawn.string());
    // The canvas's UPDATES tab, (181, 202)-(410, 246) of the window at the
    // menu's scale 1: the window's (242, 225) is the game's (54.7, 150).
    const Outcome o = run({"--write-dir",  w,
                           "--install",    (dir / "game").string(),
                           "--nosound",    "--frame-ms",
                           "33",           "--window",
                           "1280x720",     "--shot-any",
                           "--tap",        "42@20:30",
                           "--tap",        "56@20:30",
                           "--tap",        "59@24:26",
                           "--mouse-at",   "242,225@40c",
                           "--shot",       shot,
                           "--shot-frame", "60"},
                          env);
    const std::string text = log(w);
    ASSERT_EQ(o.code, 0) << text << o.err;
    ASSERT_NE(text.find("kv3: menu: open ("), std::string::npos) << text;
    kv3test::DrawList list;
    std::string error;
    ASSERT_TRUE(kv3test::read_draw_list(kv3test::read_file(drawn), list, error)) << error;
    ASSERT_EQ(list.width, 640);
    const auto tab = std::find_if(list.texts.begin(), list.texts.end(), [](const kv3test::DrawnText& t) {
        return t.text == "UPDATES" && t.control == "UPDATES" && t.dialog == "setup menu:UPDATES";
    });
    ASSERT_NE(tab, list.texts.end()) << "the click did not open UPDATES\n" << kv3test::read_file(drawn);
    EXPECT_TRUE(tab->clip.left <= 54 && 55 <= tab->clip.right && tab->clip.top <= 150 &&
                150 <= tab->clip.bottom)
        << kv3test::read_file(drawn);
    ASSERT_TRUE(tab->has_area);
    EXPECT_EQ(tab->area.left, -107);
    EXPECT_EQ(tab->area.right, 747);
    for (const kv3test::DrawFinding& f : kv3test::check_draw_list(list))
        ADD_FAILURE() << kv3test::finding_line(f);
}

// The door KV3_TEST_DRAW_LIST writes the launcher shot's draw list beside its
// picture: the main screen's texts with the frames they are drawn in and its
// buttons, PLAY on its own button, and nothing the screen check finds.
TEST_F(Kv3Run, TheLaunchersShotWritesItsDrawList) {
    const std::string w = (dir / "w").string();
    const fs::path shot = dir / "main.bmp";
    const fs::path drawn = dir / "main.jsonl";
    std::vector<std::string> env = launcher_offline_env(dir.path());
    env.push_back("KV3_TEST_DRAW_LIST=" + drawn.string());
    const Outcome o =
        run({"--write-dir", w, "--launcher-shot", shot.string(), "--launcher-screen", "main"}, env);
    ASSERT_EQ(o.code, 0) << o.out << o.err;
    const std::string text = o.out + log(w);
    EXPECT_NE(text.find("kv3: draw list written to " + drawn.string()), std::string::npos) << text;
    kv3test::DrawList list;
    std::string error;
    ASSERT_TRUE(kv3test::read_draw_list(kv3test::read_file(drawn), list, error)) << error;
    EXPECT_EQ(list.width, 854);
    EXPECT_EQ(list.height, 480);
    const auto play = std::find_if(list.texts.begin(), list.texts.end(),
                                   [](const kv3test::DrawnText& t) { return t.text == "PLAY"; });
    ASSERT_NE(play, list.texts.end()) << kv3test::read_file(drawn);
    EXPECT_TRUE(play->clipped);
    const auto button = std::find_if(
        list.pictures.begin(), list.pictures.end(),
        [&play](const kv3test::DrawnPicture& p) { return p.button && p.control == play->control; });
    ASSERT_NE(button, list.pictures.end()) << kv3test::read_file(drawn);
    EXPECT_TRUE(play->rect.left >= button->rect.left && play->rect.right <= button->rect.right);
    for (const kv3test::DrawFinding& f : kv3test::check_draw_list(list))
        ADD_FAILURE() << kv3test::finding_line(f);
}
#endif

// The original files' catalog of the player's choosing is a test build's
// alone: there KV3_ORIGINAL_CATALOG set to nothing switches the lookup off; a
// release build asks its built-in catalog whatever the variable says (in a
// test run, which reaches no network).
TEST_F(Kv3Run, OnlyATestBuildTakesTheOriginalFilesCatalogFromTheEnvironment) {
    std::vector<std::string> env = launcher_offline_env(dir.path());
    env.push_back("KV3_ORIGINAL_CATALOG=");
    env.push_back("KV3_ORIGINAL_KEY=00");
    env.push_back("TOL_VEK_TEST=1");
    env.push_back("KV3_LAUNCHER_FRAMES=3");
    fs::create_directories(dir / "tmp");
    env.push_back("TMPDIR=" + (dir / "tmp").string());  // the lookup's download folder stays in the test's
    const std::string w = (dir / "w").string();
    const Outcome o = run({"--write-dir", w}, env);
    EXPECT_EQ(o.code, 0) << o.out << o.err;
    const std::string text = log(w);
    EXPECT_TRUE(has_line(text, "kv3: no install found: the find screen")) << text;
#ifdef KV3_TEST_DOORS
    EXPECT_TRUE(has_line(text, "kv3: launcher: original: not asked (KV3_ORIGINAL_CATALOG)")) << text;
#else
    EXPECT_FALSE(has_line(text, "kv3: launcher: original: not asked (KV3_ORIGINAL_CATALOG)")) << text;
    EXPECT_NE(text.find("kv3: launcher: original: asking https://"), std::string::npos) << text;
#endif
}

#ifdef KV3_TEST_DOORS
// The update screen's shot asks the release list for this version's verdict:
// with a newer release there it shows the update screen, with none reachable
// the main screen.
TEST_F(Kv3Run, TheUpdateShotShowsTheUpdateScreenForANewerRelease) {
    const std::vector<std::string> env = launcher_offline_env(dir.path());
    const auto shot_of = [&](const std::string& name, const std::string& screen) {
        const std::string w = (dir / ("w-" + name)).string();
        const fs::path shot = dir / (name + ".bmp");
        const Outcome o =
            run({"--write-dir", w, "--launcher-shot", shot.string(), "--launcher-screen", screen}, env);
        EXPECT_EQ(o.code, 0) << screen << o.out << o.err;
        return fs::exists(shot) ? kv3test::read_file(shot) : std::string();
    };
    const std::string offline_main = shot_of("offline-main", "main");
    EXPECT_EQ(shot_of("offline-update", "update"), offline_main);
    kv3test::write_file(
        dir / "offline" / "releases",
        R"([{"tag_name": "v1.12.0", "name": "1.12.0", "body": "Faster loading.", "draft": false, )"
        R"("prerelease": false, "assets": [{"name": "KV3-Vevazur-Setup-v1.12.0.exe", )"
        R"("browser_download_url": "file:///nowhere/setup.exe", "size": 1}]}])");
    const std::string main = shot_of("main", "main");
    const std::string update = shot_of("update", "update");
    ASSERT_FALSE(update.empty());
    EXPECT_NE(update, main);
    const std::string text = log((dir / "w-update").string());
    EXPECT_TRUE(has_line(text, "kv3: launcher: header UPDATE AVAILABLE 1.12.0")) << text;
    EXPECT_TRUE(has_line(text, "kv3: launcher: screen update: UPDATE, BACK")) << text;
    EXPECT_TRUE(has_line(text, "kv3: launcher: hover UPDATE: edge")) << text;
}
#endif

#ifdef KV3_TEST_DOORS
// A first start with no network: the disc image picked on the find screen is
// looked at and installed, and when the job has ended the main screen shows
// Korvash 3 ready with that install and PLAY, without a restart. The
// scripted pick does not play (KV3_LAUNCHER_NO_PLAY): the launcher ends by
// its frames, before the game, whose window the offscreen driver cannot give.
TEST_F(Kv3Run, AnOfflineFirstInstallFromADiscImageShowsPlayAtOnce) {
    kv3test::SyntheticOptions options;
    options.only = kv3test::SyntheticOptions::Part::disc;
    kv3test::write_synthetic_game(dir / "syn", options);
    const std::string w = (dir / "w").string();
    std::vector<std::string> env = launcher_offline_env(dir.path());
    for (const std::string& more :
         {"KV3_LAUNCHER_PICK=" + (dir / "syn" / "disc.iso").string(), std::string("KV3_LAUNCHER_NO_PLAY=1"),
          std::string("KV3_LAUNCHER_FRAMES=10"), std::string("KV3_LAUNCHER_FRAMES_HOLD=checks")})
        env.push_back(more);
    const Outcome o = run({"--write-dir", w}, env);
    EXPECT_EQ(o.code, 0) << o.out << o.err;
    const std::string text = log(w);
    const std::string install = (fs::path(w) / "install").string();
    EXPECT_NE(text.find("kv3: launcher: work: INSTALLING KORVASH 3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nkv3: launcher: entry KORVASH 3: Ready, "), std::string::npos) << text;
    EXPECT_NE(text.find(", " + install + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("KORVASH 3: Not installed"), std::string::npos) << text;
    EXPECT_NE(text.find("\nkv3: launcher: screen main: KORVASH 3, "), std::string::npos) << text;
    EXPECT_EQ(text.find("kv3: launcher: its window goes on to the game"), std::string::npos) << text;
    EXPECT_EQ(sdlfe::read_settings_key(w, "install"), install);
}
#endif

#ifdef KV3_TEST_DOORS
// The launcher's frame shot at the end of its loop holds what the find
// screen said: the sentence of the search that found nothing, with the
// picker's remedy on the line above it when no picker opens; the other game's
// copy refused on the status line in red, after a look whose stage names what
// it looked into; and the found plate of a copy beside the program with the
// folder it goes into. Each line is drawn only where its case puts it.
TEST_F(Kv3Run, TheLaunchersFrameShotsHoldTheFindScreensSentences) {
    const fs::path vr = dir / "vr copy";
    kv3test::write_file(vr / "qbd" / "reader.qbd", korv3test::reader_bytes(100, 2));
    fs::create_directories(dir / "apps" / "kv3");
    make_game("apps/Korvash 3");
    const kv3test::Rgb red{235, 95, 85}, green{130, 210, 130}, grey{150, 152, 165}, white{230, 230, 235};
    // In the picture checks' 640 x 480 units: the status line at the bottom left, the line above it,
    // and the found plate's "Into" line where its folder's path runs. FIND THE GAME's second line
    // runs across that place on the find screen, so there the plate is told apart by the log.
    const kv3test::Area status{11, 450, 326, 22}, above{11, 410, 450, 22}, into{188, 202, 95, 16};
    struct Line {
        const char* what;
        kv3test::Area area;
        kv3test::Rgb colour;
    };
    const Line lines[] = {{"a calm status line", status, green},
                          {"a status line in red", status, red},
                          {"the remedy above it", above, grey},
                          {"the plate's Into", into, white}};
    struct Case {
        const char* name;
        std::vector<std::string> env;
        std::vector<std::string> logged;
        std::vector<int> drawn;  // each of the lines above: 1 drawn, 0 not, -1 not looked at
    };
    const Case cases[] = {
        {"a search that found nothing",
         // No picker opens: the dialog driver named is none there is.
         {"KV3_POINTER_HANDS_OFF=0", "SDL_FILE_DIALOG_DRIVER=no-such-driver"},
         {"kv3: launcher: find the game: looking for Korvash 3 again"},
         {1, 0, 1, -1}},
        {"the other game's copy",
         {"KV3_LAUNCHER_PICK=" + vr.string(), "KV3_LAUNCHER_NO_PLAY=1"},
         {"kv3: launcher: work stage: Looking into vr copy",
          "kv3: launcher: This is Korvash 3: Varrow's Reach, a game of its own: in the launcher, click "
          "VARROW'S "
          "REACH, then GAME FILES, and give it there."},
         {0, 1, 0, -1}},
        {"a copy beside the program",
         {"KV3_SEARCH_PROGRAM_DIR=" + (dir / "apps" / "kv3").string()},
         {"kv3: launcher: found plate: Korvash 3 (An installed copy of Korvash 3.)"},
         {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string w = (dir / ("w-" + std::string(c.name))).string();
        const fs::path bmp = dir / (std::string(c.name) + ".bmp");
        std::vector<std::string> env = launcher_offline_env(dir.path());
        for (const std::string& more : c.env) {
            if (more.rfind("KV3_SEARCH_PROGRAM_DIR=", 0) == 0)
                std::erase(env, std::string("KV3_SEARCH_PROGRAM_DIR="));
            env.push_back(more);
        }
        for (const std::string& more :
             {std::string("KV3_LAUNCHER_FRAMES=12"), std::string("KV3_LAUNCHER_FRAMES_HOLD=checks"),
              "KV3_LAUNCHER_FRAME_SHOT=" + bmp.string()})
            env.push_back(more);
        const Outcome o = run({"--write-dir", w, "--window", "640x360"}, env);
        EXPECT_EQ(o.code, 0) << o.out << o.err;
        const std::string text = log(w);
        for (const std::string& line : c.logged) EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
        kv3test::Picture shot;
        ASSERT_EQ(kv3test::read_bmp_file(bmp, shot), "") << text;
        EXPECT_EQ(shot.width, 854);
        EXPECT_EQ(shot.height, 480);
        for (std::size_t i = 0; i < std::size(lines); ++i) {
            if (c.drawn[i] < 0) continue;
            EXPECT_EQ(kv3test::holds_text(shot, lines[i].area, lines[i].colour), c.drawn[i] == 1) << lines[i].what;
        }
        // Only the copy beside the program shows a found plate.
        EXPECT_EQ(text.find("kv3: launcher: found plate: ") != std::string::npos, c.drawn[3] == 1) << text;
    }
}
#endif

#ifdef KV3_TEST_DOORS
// A copy of another catalog game found through the record in its data folder
// is linked unasked; pressing its entry asks it at last, and a program that
// answers for another game is dropped: the frame shot's status line says so
// in red, and the game's page, where its own copy is given, is up. (Korvash 3
// is installed first from its synthetic disc, so that the main screen is up.)
TEST_F(Kv3Run, AFoundCopyAnsweringForAnotherGameIsDroppedWithItsSentence) {
    kv3test::SyntheticOptions options;
    options.only = kv3test::SyntheticOptions::Part::disc;
    kv3test::write_synthetic_game(dir / "syn", options);
    const fs::path image = dir / "apps" / "Korvash1.AppImage";
    tolvek::KitAnswer answer;
    answer.game = "glasswing";
    answer.version = "gls-v1.0.0";
    kv3test::write_file(dir / "answer.txt", tolvek::write_kit_answer(answer) + "\n");
    kv3test::write_file(image, "#!/bin/sh\ncat " + shell_quote((dir / "answer.txt").string()) + "\n");
    fs::permissions(image, fs::perms::owner_all);
    kv3test::write_file(
        home() / ".local" / "share" / "Vornhold" / "Korvash 1 Vevazur" / "virirod-program.txt",
        std::string(tolvek::kProgramLinkComment) + "\ngame=kv1r\nprogram=" + image.string() +
            "\nversion=kv1r-v1.0.0\n");
    const std::string w = (dir / "w").string();
    const fs::path bmp = dir / "dropped.bmp";
    std::vector<std::string> env = launcher_offline_env(dir.path());
    // The main screen's buttons: KORVASH 3 and its settings, VARROW'S REACH's settings (the
    // expansion itself has no program here), then KORVASH 1.
    for (const std::string& more :
         {"KV3_LAUNCHER_PICK=" + (dir / "syn" / "disc.iso").string(), std::string("KV3_LAUNCHER_NO_PLAY=1"),
          std::string("KV3_LAUNCHER_NAV_LATE=1"), std::string("KV3_LAUNCHER_NAV=next,next,next,next,press"),
          std::string("KV3_LAUNCHER_FRAMES=30"), std::string("KV3_LAUNCHER_FRAMES_HOLD=checks"),
          "KV3_LAUNCHER_FRAME_SHOT=" + bmp.string()})
        env.push_back(more);
    const Outcome o = run({"--write-dir", w, "--window", "640x360"}, env);
    EXPECT_EQ(o.code, 0) << o.out << o.err;
    const std::string text = log(w);
    const std::size_t found =
        text.find("kv3: launcher: games: kv1r: found " + image.string() + " (its record), linked\n");
    const std::size_t pressed = text.find("kv3: launcher: focus KORVASH 1\n");
    const std::size_t dropped = text.find("kv3: launcher: games: kv1r: the linked " + image.string() +
                                          " is gone or not this game's now\n");
    ASSERT_NE(found, std::string::npos) << text;
    ASSERT_NE(pressed, std::string::npos) << text;
    ASSERT_NE(dropped, std::string::npos) << text;
    EXPECT_LT(found, pressed);
    EXPECT_LT(pressed, dropped);
    EXPECT_NE(text.find("kv3: launcher: screen game: ", dropped), std::string::npos) << text;
    EXPECT_EQ(sdlfe::read_settings_key(w, "link_kv1r"), "");
    kv3test::Picture shot;
    ASSERT_EQ(kv3test::read_bmp_file(bmp, shot), "") << text;
    EXPECT_EQ(shot.width, 854);
    // The sentence in red on the status line at the bottom left.
    EXPECT_TRUE(kv3test::holds_text(shot, {11, 450, 326, 22}, {235, 95, 85}));
}
#endif

#ifdef KV3_TEST_DOORS
// VARROW'S REACH pressed once, with the expansion's disc in the drive and no
// copy of it known yet: FIND THE GAME looks into the drive, the disc's copy is
// settled, and the press goes on into the expansion's program, started with
// "--install" and that copy. (Korvash 3 is installed first from its synthetic
// disc, so that the main screen with its VARROW'S REACH is up.)
TEST_F(Kv3Run, OneVarrowsReachPressWithItsDiscInTheDriveStartsItWithTheCopy) {
    kv3test::SyntheticOptions options;
    options.only = kv3test::SyntheticOptions::Part::disc;
    kv3test::write_synthetic_game(dir / "syn", options);
    const cabtest::Pair disc =
        korv3test::installer({{"qbd", "reader.qbd", korv3test::reader_bytes(100, 2)},
                              {"qbd\\c1", "readersa1.qbd", korv3test::reader_bytes(120, 2)},
                              {"", "Korv3Msg.dll", "messages"}});
    kv3test::write_file(dir / "drives" / "d1" / "DATA1.HDR", std::string(disc.hdr.begin(), disc.hdr.end()));
    kv3test::write_file(dir / "drives" / "d1" / "DATA1.CAB", std::string(disc.cab.begin(), disc.cab.end()));
    tolvek::KitAnswer answer;
    answer.game = "korv3-vr";
    answer.version = "vr-v1.0.0";
    kv3test::write_file(dir / "answer.txt", tolvek::write_kit_answer(answer) + "\n");
    const fs::path args = dir / "vr-args.txt";
    const fs::path image = dir / "apps" / "Varrows-Reach.AppImage";
    // Each start's arguments one a line, and an empty line after them.
    kv3test::write_file(image, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> " + shell_quote(args.string()) +
                                   "; done\necho >> " + shell_quote(args.string()) +
                                   "\ncase \"$*\" in *--status*) cat " +
                                   shell_quote((dir / "answer.txt").string()) + ";; esac\n");
    fs::permissions(image, fs::perms::owner_all);
    const std::string w = (dir / "w").string();
    const fs::path vr_data = home() / ".local" / "share" / "Vornhold" / "Varrow's Reach";
    std::vector<std::string> env = launcher_offline_env(dir.path());
    for (const std::string& more :
         {"KV3_LAUNCHER_PICK=" + (dir / "syn" / "disc.iso").string(), std::string("KV3_LAUNCHER_NO_PLAY=1"),
          std::string("KV3_LAUNCHER_NAV_LATE=1"),
          std::string("KV3_LAUNCHER_NAV=next,next,next,press,next,press"), std::string("KV3_LAUNCHER_GO=1"),
          "KV3_DISC_DRIVES=" + (dir / "drives").string(), std::string("KV3_LAUNCHER_FRAMES=60"),
          std::string("KV3_LAUNCHER_FRAMES_HOLD=checks")})
        env.push_back(more);
    // The same way twice from no install: the first time the expansion's notes on the new copy come
    // up before its start (shown once), the second time the start goes straight on.
    std::string notes_seen;
    for (const bool notes_known : {false, true}) {
        SCOPED_TRACE(notes_known ? "its notes seen before" : "its notes new");
        fs::remove_all(w);
        fs::remove_all(vr_data);
        fs::remove(args);
        fs::create_directories(w);
        kv3test::write_file(
            fs::path(w) / "kv3.cfg",
            "link_vr=" + image.string() + "\n" + (notes_known ? "vr_notes=" + notes_seen + "\n" : ""));
        const Outcome o = run({"--write-dir", w}, env);
        EXPECT_EQ(o.code, 0) << o.out << o.err;
        const std::string text = log(w);
        EXPECT_NE(text.find("kv3: launcher: focus VARROW'S REACH\n"), std::string::npos) << text;
        EXPECT_NE(text.find("kv3: launcher: work: INSTALLING VARROW'S REACH\n"), std::string::npos) << text;
        const std::string copy = (vr_data / "install").string();
        EXPECT_EQ(sdlfe::read_settings_key(w, "vr_install"), copy) << text;
        const std::string ran = kv3test::read_file(args);
        if (!notes_known) {
            EXPECT_NE(text.find("kv3: launcher: Varrow's Reach's notes shown\n"), std::string::npos) << text;
            notes_seen = sdlfe::read_settings_key(w, "vr_notes");
            ASSERT_FALSE(notes_seen.empty()) << text;
            EXPECT_EQ(ran.find("--install"), std::string::npos) << ran;
            continue;
        }
        EXPECT_EQ(text.find("kv3: launcher: Varrow's Reach's notes shown\n"), std::string::npos) << text;
        // One start of the expansion's program, after its status asks, with the copy the press settled.
        EXPECT_NE(ran.find("\n--install\n" + copy + "\n--no-launcher\n"), std::string::npos) << ran << text;
    }
}
#endif

#ifdef KV3_TEST_DOORS
// A copy of the game's files beside the program is said and shown on the
// launcher's find screen (looked at and offered on its plate), not taken into
// kv3.cfg unasked. The launcher's lookups are kept off the network through the
// releases address, which only test builds take.
TEST_F(Kv3Run, ACopyBesideTheProgramIsSaidAndShownNotTaken) {
    const fs::path program_folder = dir / "apps" / "kv3";
    fs::create_directories(program_folder);
    const std::string beside = make_game("apps/Korvash 3");
    const std::string w = (dir / "w").string();
    std::vector<std::string> env = launcher_offline_env(dir.path());
    for (std::string& word : env)
        if (word == "KV3_SEARCH_PROGRAM_DIR=") word += program_folder.string();
    env.push_back("KV3_LAUNCHER_FRAMES=10");
    env.push_back("KV3_LAUNCHER_FRAMES_HOLD=checks");
    const Outcome o = run({"--write-dir", w}, env);
    EXPECT_EQ(o.code, 0) << o.out << o.err;
    const std::string text = log(w);
    EXPECT_TRUE(has_line(text, "kv3: found the game at " + beside + " (beside the program)")) << text;
    EXPECT_TRUE(has_line(text, "kv3: found " + beside + ": the find screen offers to copy it in")) << text;
    EXPECT_NE(text.find("kv3: launcher: found plate: Korvash 3 ("), std::string::npos) << text;
    EXPECT_EQ(sdlfe::read_settings_key(w, "install"), "");
}
#endif

// A linked AppImage is asked for its version by running it, which may take
// seconds: the launcher's window shows its first frame without waiting, and
// the copy is linked, then asked for its status, on later frames.
TEST_F(Kv3Run, ASlowLinkedAppImageDoesNotHoldTheFirstFrame) {
    tolvek::KitAnswer answer;
    answer.game = "korv3-vr";
    answer.version = "v1.11.0";
    kv3test::write_file(dir / "answer.txt", tolvek::write_kit_answer(answer) + "\n");
    const fs::path image = dir / "apps" / "Varrows-Reach.AppImage";
    kv3test::write_file(image,
                        "#!/bin/sh\nsleep 2\ncat " + shell_quote((dir / "answer.txt").string()) + "\n");
    fs::permissions(image, fs::perms::owner_all);
    const std::string w = (dir / "w").string();
    fs::create_directories(w);
    kv3test::write_file(fs::path(w) / "kv3.cfg", "link_vr=" + image.string() + "\n");
    std::vector<std::string> env = launcher_offline_env(dir.path());
    env.push_back("KV3_LAUNCHER_FRAMES=3");
    env.push_back("KV3_LAUNCHER_FRAMES_HOLD=checks");
    const Outcome o = run({"--write-dir", w}, env);
    EXPECT_EQ(o.code, 0) << o.out << o.err;
    const std::string text = log(w);
    const std::size_t first = text.find("kv3: launcher: first frame shown ");
    const std::size_t linked =
        text.find("kv3: launcher: games: vr: linked v1.11.0 at " + image.string() + "\n");
    const std::size_t status = text.find("kv3: launcher: games: vr: status ");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(linked, std::string::npos) << text;
    ASSERT_NE(status, std::string::npos) << text;
    EXPECT_LT(first, linked) << text;
    EXPECT_LT(linked, status) << text;
    EXPECT_EQ(text.find("kv3: launcher: games: vr: the linked "), std::string::npos) << text;
}

// Every writer of a file the command line names puts its file in place by the
// one replacement of files, which never puts a plain file in place of
// something that is no regular file: a fifo, a socket, a folder or a link to
// one stays what it was, the run ends and says so. (Never a real device node:
// a test that got this wrong as root would replace it.)
TEST_F(Kv3Run, NoWriterReplacesWhatIsNoRegularFile) {
    struct Target {
        const char* name;
        std::function<void(const fs::path&)> make;
        fs::file_type type;  // of the path itself, links not followed
        const char* reason;
    };
    const Target targets[] = {
        {"a fifo", [](const fs::path& p) { kv3test::make_fifo(p); }, fs::file_type::fifo,
         "something that is no regular file is there"},
        {"a socket", [](const fs::path& p) { kv3test::make_socket(p); }, fs::file_type::socket,
         "something that is no regular file is there"},
        {"a link to a fifo",
         [](const fs::path& p) {
             kv3test::make_fifo(p.string() + "-target");
             fs::create_symlink(p.string() + "-target", p);
         },
         fs::file_type::symlink, "something that is no regular file is there"},
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); },
         fs::file_type::directory, "a folder is there"},
    };
    struct Writer {
        const char* name;
        std::function<Outcome(const std::string& path, const std::string& w)> run;
        int code;
        std::function<std::string(const std::string& path, const std::string& reason)> line;
        bool needs_display;
    };
    const std::string game = make_game("game");
    const Writer writers[] = {
        {"--editor-guide",
         [&](const std::string& p, const std::string&) {
             return run({"--editor-guide", p});
         },
         1,
         [](const std::string& p, const std::string& why) {
             return "kv3: the editor's guide could not be written to " + p + " (" + why + ")\n";
         },
         false},
        {"--reference",
         [&](const std::string& p, const std::string&) {
             return run({"--reference", p});
         },
         1,
         [](const std::string& p, const std::string& why) {
             return "kv3: the modding reference could not be written to " + p + " (" + why + ")\n";
         },
         false},
        {"--launcher-shot",
         [&](const std::string& p, const std::string& w) {
             return run({"--write-dir", w, "--launcher-shot", p}, launcher_offline_env(dir.path()));
         },
         // Differs from the old game: a launcher shot that could not be written ended with 0.
         1,
         [](const std::string& p, const std::string& why) {
             return "kv3: launcher: shot " + p + ": " + why + "\n";
         },
         false},
        {"--shot",
         [&](const std::string& p, const std::string& w) {
             return run({"--write-dir", w, game, "--hidden", "--nosound", "--frames", "8", "--shot-frame",
                         "4", "--shot-any", "--shot", p},
                        kSessionEnv);
         },
         1, [](const std::string& p, const std::string&) { return "kv3: " + p + " not written (frame 4): "; },
         true},
        {"--dialog --shot",
         [&](const std::string& p, const std::string& w) {
             return run({"--write-dir", w, game, "--dialog", "d.qrd", "TEST", "--hidden", "--nosound",
                         "--shot-frame", "1", "--shot", p},
                        kSessionEnv);
         },
         1, [](const std::string& p, const std::string&) { return "kv3: " + p + " not written (frame 1): "; },
         true},
    };
    kv3test::write_file(dir / "d.qrd",
                        "TEST ( PRIMITIVES ( TITLE ( TEXT \"Synthetic\" POS ( 100 40 ) ) ) )\n");
    int n = 0;
    for (const Writer& writer : writers) {
        if (writer.needs_display && !display_present()) {
            if (display_required()) ADD_FAILURE() << "no display, and KV3_REQUIRE_DISPLAY is set";
            continue;
        }
        for (const Target& target : targets) {
            SCOPED_TRACE(std::string(writer.name) + " onto " + target.name);
            const fs::path path = dir / ("t" + std::to_string(n));
            const std::string w = (dir / ("w" + std::to_string(n))).string();
            ++n;
            target.make(path);
            const Outcome o = writer.run(path.string(), w);
            EXPECT_EQ(o.code, writer.code) << o.out << o.err;
            const std::string said = o.out + o.err + (fs::exists(w) ? log(w) : std::string());
            const std::string line = writer.line(path.string(), target.reason);
            EXPECT_NE(said.find(line), std::string::npos) << line << said;
            EXPECT_EQ(fs::symlink_status(path).type(), target.type);
            if (target.type == fs::file_type::directory) {
                EXPECT_TRUE(fs::exists(path / "inside"));
            }
            for (const char* suffix : {".saving", ".part"}) {
                EXPECT_FALSE(fs::exists(fs::symlink_status(path.string() + suffix))) << suffix;
            }
        }
    }
}

// A window larger than the graphics device can draw ends the run with 2 and
// one line before any window, device or scene target is made (the target's
// creation aborted inside the graphics library, and 20000x20000 took 2.5 GB).
TEST_F(Kv3Run, AWindowLargerThanTheDeviceDrawsEndsWithTwo) {
    const std::string game = make_game("game");
    for (const char* size : {"100000x100000", "20000x20000", "16385x600"}) {
        SCOPED_TRACE(size);
        const std::string w = (dir / (std::string("w-") + size)).string();
        const Outcome o =
            run({"--write-dir", w, game, "--window", size, "--windowed", "--nosound", "--frames", "3"},
                kSessionEnv);
        EXPECT_EQ(o.code, 2) << o.out << o.err;
        EXPECT_NE(o.err.find(std::string("kv3: --window ") + size +
                             ": larger than the graphics device can draw (at most 16384x16384)\n"),
                  std::string::npos)
            << o.err;
        EXPECT_EQ(o.out.find("kv3: GPU: "), std::string::npos) << o.out;
    }
}

#ifdef KV3_TEST_DOORS
// The launcher driven by the pointer: past the Vulkan question to the main
// screen, Korvash 3's page, CHANGE, MY DATA FOLDER, MOVE IT TO ANOTHER FOLDER
// (the picker answers with a scratch folder) and MOVE; the move job copies the
// data folder of files and a link, and the old copy is removed when asked.
TEST_F(Kv3Run, TheLauncherMovesTheDataFolderAndRemovesTheOldCopy) {
    const fs::path usual = dir / "usual" / "Korvash 3";
    const fs::path target = dir / "new place";
    kv3test::write_file(usual / "saves" / "one.sav", "a saved game");
    kv3test::write_file(usual / "pilots" / "ace" / "pilot.plt", "a pilot");
    kv3test::write_file(dir / "elsewhere" / "track02.ogg", "music kept elsewhere");
    fs::create_directories(usual / "music");
    fs::create_symlink(dir / "elsewhere" / "track02.ogg", usual / "music" / "track02.ogg");
    fs::create_directories(target);
    // Each step waits out a few of the pointer's steps (six frames each) so the
    // screen it clicks on is up.
    std::string wait;
    for (int i = 0; i < 8; ++i) wait += "move 5,5;";
    const std::string mouse = wait + "click 735,458;" + wait + wait + wait + "click 580,97;" + wait +
                              "click 716,94;" + wait + "click 560,244;" + wait + "click 128,143;" + wait +
                              wait + "click 540,458;" + wait;
    std::vector<std::string> env = launcher_offline_env(dir.path());
    env.insert(env.end(), {"KV3_USUAL_FOLDER=" + usual.string(), "XDG_DATA_HOME=" + (dir / "xdg").string(),
                           "SDL_AUDIO_DRIVER=dummy", "KV3_VULKAN_CHECK=nodriver", "KV3_LAUNCHER_FRAMES=700",
                           "KV3_LAUNCHER_FRAMES_HOLD=checks", "KV3_LAUNCHER_MOUSE=" + mouse,
                           "KV3_LAUNCHER_PICKER=path:" + target.string(), "KV3_LAUNCHER_MOVE_OLD=remove"});
    const Outcome o = run({}, env);
    // The log stays in the old folder: log files are left there.
    const std::string text = log(usual.string());
    EXPECT_EQ(o.code, 0) << text << o.err;
    for (const std::string& line :
         {std::string("kv3: launcher: screen data: MOVE IT TO ANOTHER FOLDER, BACK"),
          std::string("kv3: launcher: screen confirm: MOVE, BACK"),
          std::string("kv3: launcher: work: MOVING YOUR DATA"),
          "kv3: launcher: Your data is now in " + target.string() + ".",
          std::string("kv3: launcher: work: REMOVING THE OLD COPY"),
          std::string("kv3: launcher: The old copy is removed.")})
        EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
    EXPECT_EQ(kv3test::read_file(target / "saves" / "one.sav"), "a saved game");
    EXPECT_EQ(kv3test::read_file(target / "pilots" / "ace" / "pilot.plt"), "a pilot");
    EXPECT_EQ(kv3test::read_file(target / "music" / "track02.ogg"), "music kept elsewhere");
    EXPECT_FALSE(fs::exists(usual / "saves" / "one.sav"));
    EXPECT_FALSE(fs::exists(usual / "pilots" / "ace" / "pilot.plt"));
    EXPECT_EQ(kv3test::read_file(dir / "elsewhere" / "track02.ogg"), "music kept elsewhere");
}

// The setup menu over the running game: UPDATES, then CHECK NOW against a
// signed test world of the updater; the check's verdict reaches the log.
TEST_F(Kv3Run, CheckNowOnUpdatesChecksTheTestWorld) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    kv3test::UpdateWorld world;
    world.home("github", {{"v9.0.0", "## New\n- a newer game", "", true, true, "", "", -1}});
    world.write_catalog();
    const std::string w = (dir / "w").string();
    std::vector<std::string> env = kSessionEnv;
    // Down to UPDATES, right into the page (the check-at-start switch), down to CHECK NOW, Return.
    env.insert(env.end(), {"KV3_MENU_AT=20:drdx", "KV3_UPDATE_WORLD=" + world.root().string(),
                           "KV3_UPDATE_KEY=" + world.key().public_hex(), "KV3_COUNTS_TO="});
    const Outcome o = run(
        {"--write-dir", w, (dir / "T" / "game").string(), "--hidden", "--nosound", "--frames", "600"}, env);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text << o.err;
    const std::size_t checked = text.find("menu: checked: Version 9.0.0 is available (this copy is ");
    EXPECT_NE(checked, std::string::npos) << text;
    EXPECT_EQ(text.find("menu: check at start: "), std::string::npos) << text;
}
#endif

// Runs nobody watches that wait for what never comes end by themselves, each
// with its line and its code, in a few seconds, writing little: a world
// script's fan-out of sources, a mech whose box nobody answers, a launch that
// made no mech, and the drivers of a start into the menus whose mission or
// players never came. Each case's fixture is made here.
TEST_F(Kv3Run, UnattendedRunsThatWaitForWhatNeverComesEndWithTheirLine) {
    KV3_NEED_DISPLAY();
    struct Case {
        const char* name;
        std::string missing_model;  // the chassis whose model the mech library leaves out
        bool fan_out;               // c1.gs sources x.gs, whose 20,000 lines each source x.gs
        std::vector<std::string> args;
        std::vector<std::string> lines;
        int code;
    };
    const std::vector<std::string> hidden = {"--hidden", "--nosound", "--frame-ms",
                                             "33",       "--window",  kSmallWindow};
    const Case cases[] = {
        {"script fan-out",
         "",
         true,
         {"--mission", "c1m1", "--frames", "3"},
         {"kv3: interp: c1.gs stopped: more than 250000 lines read for one script (at x.gs)",
          "kv3: interp: source x.gs refused: scripts are nested 32 deep already",
          "kv3: the mission load failed",
          "kv3: the unattended run ends at the message box [Mission files missing]: nobody is there to "
          "answer it"},
         1},
        {"a box nobody answers",
         "vexa",
         false,
         {"--mission", "c1m1", "--frames", "3"},
         {"kv3: message box: [Warning] The model of the mech vexa is missing.",
          "kv3: the unattended run ends at the message box [Warning]: nobody is there to answer it"},
         1},
        {"a launch that made no mech",
         "",
         false,
         {"--mission", "ia99999999999w99999999999", "--frames", "30"},
         {"kv3: the mission's launch made no mech for the player: counted as a failed load",
          "kv3: the run ends as failed: its mission did not load"},
         1},
        {"--shot-frame-ingame",
         "",
         false,
         {"--frames", "60", "--shot-frame-ingame", "50", "--shot", "s.bmp"},
         {"kv3: --shot-frame-ingame 50 not reached: no multiplayer mission was entered through the menus in "
          "60 "
          "frames"},
         1},
        {"--frames-ingame",
         "",
         false,
         {"--frames", "60", "--frames-ingame", "100"},
         {"kv3: --frames-ingame 100 not reached: no multiplayer mission was entered through the menus in 60 "
          "frames"},
         1},
        {"--fight-report",
         "",
         false,
         {"--frames", "60", "--fight-report", "2"},
         {"kv3: fight report after 2 s not reached: no mission ran a step"},
         1},
        {"--step-state",
         "",
         false,
         {"--frames", "60", "--step-state", "50"},
         {"kv3: state after 50 steps not reached: the run ended at step 0"},
         1},
        {"--click-players",
         "",
         false,
         {"--frames", "60", "--click-players", "10,10@5/2"},
         {"kv3: --click-players 10,10@5/2 not reached: 2 players were never in, in 60 frames"},
         1},
    };
    time_limit = "60";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path game = dir / ("game" + std::to_string(n));
        kv3test::GameFolderOptions options;
        options.missing_chassis_model = c.missing_model;
        kv3test::write_game_folder(game, options);
        if (c.fan_out) {
            kv3test::write_file(game / "c1.gs", kv3test::read_file(game / "c1.gs") + "source x.gs\n");
            std::string lines;
            for (int i = 0; i < 20000; ++i) lines += "source x.gs\n";
            kv3test::write_file(game / "x.gs", lines);
        }
        const std::string w = (dir / ("w" + std::to_string(n))).string();
        std::vector<std::string> args = {"--write-dir", w, "--install", game.string()};
        args.insert(args.end(), hidden.begin(), hidden.end());
        for (const std::string& a : c.args) args.push_back(a == "s.bmp" ? (dir / "s.bmp").string() : a);
        const auto began = std::chrono::steady_clock::now();
        const Outcome o = run(args, kSessionEnv, std::to_string(n));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        const std::string text = log(w);
        EXPECT_EQ(o.code, c.code) << text;
        for (const std::string& line : c.lines) EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
        EXPECT_TRUE(closed_with(text, c.code)) << text;
        std::uintmax_t bytes = 0;
        for (const auto& e : fs::recursive_directory_iterator(w))
            if (e.is_regular_file()) bytes += e.file_size();
        EXPECT_LT(bytes, std::uintmax_t{1} << 20) << text.substr(0, 2000);
        EXPECT_LT(seconds, 45.0);
        std::printf("[ case ] %s: %.1f s, write folder %ju bytes, code %d\n", c.name, seconds, bytes, o.code);
        ++n;
    }
}

// Hostile world scripts of the synthetic game, the game's own and a mod's: a
// 4 MiB script of empty lines sourced 128 times, 300,000 comment lines, a
// script of zero bytes, and 60,000 macros expanded in long words. Each mission
// load ends in a few seconds: the scripts past their bound stop with their
// line and the load fails (1); the macros' script loads and plays (0).
TEST_F(Kv3Run, HostileWorldScriptsEndTheLoadInSeconds) {
    KV3_NEED_DISPLAY();
    struct Case {
        const char* name;
        bool in_mod;  // the scripts come in a mod laid over the game
        std::vector<std::pair<std::string, std::string>> scripts;  // c1.gs's extra lines' scripts
        std::string extra;                                         // lines added to c1.gs
        std::vector<std::string> lines;
        int code;
    };
    std::string sources;
    for (int i = 0; i < 128; ++i) sources += "source empty.gs\n";
    std::string comments;
    for (int i = 0; i < 300000; ++i) comments += "# x\n";
    std::string macros;
    for (int i = 0; i < 60000; ++i) macros += "set m" + std::to_string(i) + " 1\n";
    std::string word;
    for (int i = 0; i < 1300; ++i) word += "%q%";
    for (int i = 0; i < 500; ++i) macros += "Echo " + word + "\n";
    const std::string empty_lines(std::size_t{4} << 20, '\n');
    const std::string zeros(std::size_t{4} << 20, '\0');
    const std::string failed = "kv3: the mission load failed";
    const Case cases[] = {
        {"4 MiB of empty lines sourced 128 times",
         false,
         {{"empty.gs", empty_lines}},
         sources,
         {"kv3: interp: c1.gs stopped: more than 250000 lines read for one script (at empty.gs)", failed},
         1},
        {"a mod's 4 MiB of zero bytes sourced 128 times",
         true,
         {{"empty.gs", zeros}},
         sources,
         {"kv3: interp: c1.gs stopped: more than 250000 lines read for one script (at empty.gs)", failed},
         1},
        {"300,000 comment lines",
         false,
         {{"comments.gs", comments}},
         "source comments.gs\n",
         {"kv3: interp: c1.gs stopped: more than 250000 lines read for one script (at comments.gs)", failed},
         1},
        {"a mod's 60,000 macros in long words", true, {{"macros.gs", macros}}, "source macros.gs\n", {}, 0},
    };
    time_limit = "120";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path game = dir / ("game" + std::to_string(n));
        kv3test::write_game_folder(game, kv3test::GameFolderOptions{});
        const fs::path w = dir / ("w" + std::to_string(n));
        const fs::path into = c.in_mod ? w / "mods" / "hostile" : game;
        if (c.in_mod) kv3test::write_file(into / "mod.txt", "name=Hostile scripts\n");
        kv3test::write_file(into / "c1.gs", kv3test::read_file(game / "c1.gs") + c.extra);
        for (const auto& [name, text] : c.scripts) kv3test::write_file(into / name, text);
        std::vector<std::string> args = {
            "--write-dir", w.string(),   "--install", game.string(), "--mission",  "c1m1",     "--hidden",
            "--nosound",   "--frame-ms", "33",        "--window",    kSmallWindow, "--frames", "3"};
        if (c.in_mod) args.insert(args.end(), {"--mod", "hostile"});
        const auto began = std::chrono::steady_clock::now();
        const Outcome o = run(args, kSessionEnv, std::to_string(n));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        const std::string text = log(w.string());
        EXPECT_EQ(o.code, c.code) << text;
        for (const std::string& line : c.lines) EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
        if (c.code == 0) {
            EXPECT_NE(text.find("kv3: launched the brul: "), std::string::npos) << text;
        }
        EXPECT_EQ(text.find("kv3: load: nothing new for"), std::string::npos) << text;
        EXPECT_TRUE(closed_with(text, c.code)) << text;
        for (const char* report : {"runtime error", "AddressSanitizer", "LeakSanitizer"})
            EXPECT_EQ(o.err.find(report), std::string::npos) << o.err;
        std::printf("[ case ] %s: %.1f s, code %d\n", c.name, seconds, o.code);
        ++n;
    }
}

// Damaged archives of the synthetic game under an unattended mission run:
// the mech library, the motions, the reader's and the mission's own archive,
// each cut short at several places, with bytes flipped, its footer's count at
// INT_MAX or INT_MIN, a footer of another version, and its first record's
// offset or size at INT_MIN or INT_MAX. Every run ends by itself with the
// line that names the damage and the right code (a mission that still played
// 0, one that could not 1), no sanitizer report, the game folder untouched.
TEST_F(Kv3Run, UnattendedRunsOverDamagedArchivesEndWithTheirLine) {
    KV3_NEED_DISPLAY();
    enum class Damage {
        cut_third,
        cut_in_index,
        cut_in_footer,
        flip_data,
        flip_index,
        count_max,
        count_min,
        footer_version,
        record_size_max,
        record_offset_min
    };
    struct Case {
        const char* file;
        Damage damage;
        int code;
        std::string line;  // a whole line of the log; GAME/ is the game folder
    };
    // What each damage of a footer says after the archive's name.
    const std::string no_footer = "is damaged or no archive (it does not end in an archive's footer)";
    const std::string counts = "is damaged (its footer counts more index records than the file holds; cut short?)";
    const std::string mechlib = "kv3: qbd/mechlib.qbd ";
    const std::string no_models = ": the mechs have no models";
    const std::string no_library =
        "kv3: qbd/mechlib.qbd is no mech library (its version and format are not 27 and 1)" + no_models;
    const std::string motion = "kv3: qbd/motion.qbd ";
    const std::string no_motions = ": its motions are not read";
    const std::string reader = "kv3: GAME/qbd/reader.qbd ";
    const std::string mission = "kv3: qbd\\c1\\readerm1.qbd: ";
    const std::string played = "kv3: launched the brul: ";  // the start of the line
    const Case cases[] = {
        {"qbd/mechlib.qbd", Damage::cut_third, 1, mechlib + no_footer + no_models},
        {"qbd/mechlib.qbd", Damage::cut_in_index, 1, mechlib + no_footer + no_models},
        {"qbd/mechlib.qbd", Damage::cut_in_footer, 1, mechlib + no_footer + no_models},
        {"qbd/mechlib.qbd", Damage::flip_data, 0, played},
        {"qbd/mechlib.qbd", Damage::flip_index, 1, no_library},
        {"qbd/mechlib.qbd", Damage::count_max, 1, mechlib + counts + no_models},
        {"qbd/mechlib.qbd", Damage::count_min, 1, mechlib + counts + no_models},
        {"qbd/mechlib.qbd", Damage::footer_version, 1, mechlib + no_footer + no_models},
        {"qbd/mechlib.qbd", Damage::record_size_max, 1, no_library},
        {"qbd/mechlib.qbd", Damage::record_offset_min, 1, no_library},
        {"qbd/motion.qbd", Damage::cut_third, 0, motion + no_footer + no_motions},
        {"qbd/motion.qbd", Damage::cut_in_index, 0, motion + no_footer + no_motions},
        {"qbd/motion.qbd", Damage::cut_in_footer, 0, motion + no_footer + no_motions},
        {"qbd/motion.qbd", Damage::flip_data, 0, played},
        {"qbd/motion.qbd", Damage::flip_index, 0, played},
        {"qbd/motion.qbd", Damage::count_max, 0, motion + counts + no_motions},
        {"qbd/motion.qbd", Damage::count_min, 0, motion + counts + no_motions},
        {"qbd/motion.qbd", Damage::footer_version, 0, motion + no_footer + no_motions},
        {"qbd/motion.qbd", Damage::record_size_max, 0, played},
        {"qbd/motion.qbd", Damage::record_offset_min, 0, played},
        {"qbd/reader.qbd", Damage::cut_third, 1, reader + no_footer},
        {"qbd/reader.qbd", Damage::cut_in_index, 1, reader + no_footer},
        {"qbd/reader.qbd", Damage::cut_in_footer, 1, reader + no_footer},
        {"qbd/reader.qbd", Damage::flip_data, 0, played},
        {"qbd/reader.qbd", Damage::flip_index, 0, played},
        {"qbd/reader.qbd", Damage::count_max, 1, reader + counts},
        {"qbd/reader.qbd", Damage::count_min, 1, reader + counts},
        {"qbd/reader.qbd", Damage::footer_version, 1, reader + no_footer},
        {"qbd/reader.qbd", Damage::record_size_max, 0, played},
        {"qbd/reader.qbd", Damage::record_offset_min, 0, played},
        {"qbd/c1/readerm1.qbd", Damage::cut_third, 1, mission + no_footer},
        {"qbd/c1/readerm1.qbd", Damage::cut_in_index, 1, mission + no_footer},
        {"qbd/c1/readerm1.qbd", Damage::cut_in_footer, 1, mission + no_footer},
        {"qbd/c1/readerm1.qbd", Damage::flip_data, 0, played},
        {"qbd/c1/readerm1.qbd", Damage::flip_index, 1, "kv3: the launch made no mech"},
        {"qbd/c1/readerm1.qbd", Damage::count_max, 1, mission + counts},
        {"qbd/c1/readerm1.qbd", Damage::count_min, 1, mission + counts},
        {"qbd/c1/readerm1.qbd", Damage::footer_version, 1, mission + no_footer},
        {"qbd/c1/readerm1.qbd", Damage::record_size_max, 0, played},
        {"qbd/c1/readerm1.qbd", Damage::record_offset_min, 1,
         mission + "its entry aiv.qrd lies outside the archive's data (at -2147483648), not read"},
    };
    // How a run that could not play its mission ends, by the archive.
    const std::map<std::string, std::string> failed_end = {
        {"qbd/mechlib.qbd",
         "kv3: the unattended run ends at the message box [Warning]: nobody is there to answer it"},
        {"qbd/reader.qbd", "kv3: [Korvash Test] The detail settings are missing."},
        {"qbd/c1/readerm1.qbd", "kv3: the run ends as failed: its mission did not load"},
    };
    const fs::path game = dir / "game";
    kv3test::write_game_folder(game, kv3test::GameFolderOptions{});
    const auto listing = [&game] {
        std::map<std::string, std::uintmax_t> files;
        for (const auto& e : fs::recursive_directory_iterator(game))
            if (e.is_regular_file()) files[fs::relative(e.path(), game).string()] = e.file_size();
        return files;
    };
    const auto damaged = [](std::string b, Damage damage) {
        const auto put = [&b](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
        };
        std::uint32_t count = 0;
        for (int i = 0; i < 4; ++i)
            count |= std::uint32_t{static_cast<unsigned char>(b[b.size() - 4 + i])} << (8 * i);
        const std::size_t index = b.size() - 8 - 148 * std::size_t{count};
        switch (damage) {
            case Damage::cut_third:
                return b.substr(0, b.size() / 3);
            case Damage::cut_in_index:
                return b.substr(0, index + 74);
            case Damage::cut_in_footer:
                return b.substr(0, b.size() - 4);
            case Damage::flip_data:
            case Damage::flip_index: {
                const std::size_t from = damage == Damage::flip_data ? index / 2 : index;
                for (std::size_t i = from; i < from + 148 && i < b.size(); ++i)
                    b[i] = static_cast<char>(~b[i]);
                return b;
            }
            case Damage::count_max:
                put(b.size() - 4, 0x7fffffffu);
                return b;
            case Damage::count_min:
                put(b.size() - 4, 0x80000000u);
                return b;
            case Damage::footer_version:
                put(b.size() - 8, 0x7fffffffu);
                return b;
            case Damage::record_size_max:
                put(index + 4, 0x7fffffffu);
                return b;
            case Damage::record_offset_min:
                put(index, 0x80000000u);
                return b;
        }
        return b;
    };
    const auto before = listing();
    time_limit = "90";
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = std::string(c.file) + " #" + std::to_string(static_cast<int>(c.damage));
        SCOPED_TRACE(name);
        const std::string whole = kv3test::read_file(game / c.file);
        kv3test::write_file(game / c.file, damaged(whole, c.damage));
        const std::string w = (dir / ("w" + std::to_string(n))).string();
        const auto began = std::chrono::steady_clock::now();
        const Outcome o =
            run({"--write-dir", w, "--install", game.string(), "--hidden", "--nosound", "--frame-ms", "33",
                 "--window", kSmallWindow, "--mission", "c1m1", "--frames", "3"},
                kSessionEnv, std::to_string(n));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        kv3test::write_file(game / c.file, whole);
        const std::string text = log(w);
        EXPECT_EQ(o.code, c.code) << text;
        std::string line = c.line;
        if (const std::size_t at = line.find("GAME/"); at != std::string::npos)
            line.replace(at, 5, game.string() + "/");
        if (line == played) {
            EXPECT_NE(text.find("\n" + line), std::string::npos) << text;
        } else {
            EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
        }
        if (c.code != 0) {
            EXPECT_TRUE(has_line(text, failed_end.at(c.file))) << text;
            // The run ends at the first box: the game's next on its way out is not said.
            const std::size_t box = text.find("kv3: message box: ");
            if (box != std::string::npos) {
                EXPECT_EQ(text.find("kv3: message box: ", box + 1), std::string::npos) << text;
            }
        }
        EXPECT_TRUE(closed_with(text, c.code)) << text;
        for (const char* report : {"runtime error", "AddressSanitizer", "LeakSanitizer"}) {
            EXPECT_EQ(text.find(report), std::string::npos) << text;
            EXPECT_EQ(o.err.find(report), std::string::npos) << o.err;
        }
        std::uintmax_t bytes = 0;
        for (const auto& e : fs::recursive_directory_iterator(w))
            if (e.is_regular_file()) bytes += e.file_size();
        EXPECT_LT(bytes, std::uintmax_t{1} << 20);
        EXPECT_LT(seconds, 60.0);
        std::printf("[ case ] %s: %.1f s, write folder %ju bytes, code %d\n", name.c_str(), seconds, bytes,
                    o.code);
        ++n;
    }
    EXPECT_EQ(listing(), before);
}

// A mission whose world's animation archive is a fifo is played without its
// animations, saying so in one line; the load does not wait on the fifo.
TEST_F(Kv3Run, AFifoAnimationArchiveIsPassedOverWithALine) {
    KV3_NEED_DISPLAY();
    const fs::path game = dir / "game";
    kv3test::write_game_folder(game, kv3test::GameFolderOptions{});
    const fs::path anim = game / "qbd" / "c1" / "anim.qbd";
    fs::remove(anim);
    ASSERT_EQ(::mkfifo(anim.c_str(), 0600), 0);
    const std::string w = (dir / "w").string();
    time_limit = "60";
    const Outcome o = run({"--write-dir", w, "--install", game.string(), "--hidden", "--nosound", "--frame-ms", "33",
                           "--window", kSmallWindow, "--mission", "c1m1", "--frames", "5"},
                          kSessionEnv);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    const std::string line = "kv3: " + anim.string() +
                             " is no regular file (a fifo, a socket or a device): the world's animations are passed over";
    EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
    EXPECT_EQ(text.find(" is no regular file", text.find(line) + line.size()), std::string::npos) << text;
    EXPECT_TRUE(closed_with(text, 0)) << text;
}

// Nine machines join a hidden host, ask for a player and then say nothing
// as it: the session is full of them, and a real --join that comes after
// still gets in and plays the network mission, the silent ones giving their
// places.
TEST_F(Kv3Run, ARealJoinGetsInBesideNineSilentPlayers) {
    KV3_NEED_DISPLAY();
    kv3test::write_synthetic_game(dir / "T");
    const std::string install = (dir / "T" / "game").string();
    const std::vector<std::string> paced = {"--install", install, "--mission", "c1mp1", "--hidden", "--nosound",
                                            "--frame-ms", "33", "--net-bind", "127.0.0.1", "--window", kSmallWindow};
    const std::string host_dir = (dir / "host").string();
    std::vector<std::string> host_args = {"--write-dir", host_dir, "--host", "--net-port", "0", "--net-name", "Hosta",
                                          "--frames", "600"};
    host_args.insert(host_args.end(), paced.begin(), paced.end());
    time_limit = "120";
    Outcome host;
    std::thread host_run([&] { host = run(host_args, kSessionEnv, "-host"); });
    struct Joined {
        std::thread& t;
        ~Joined() {
            if (t.joinable()) t.join();
        }
    } joined{host_run};
    const std::string hosting = "kv3: network: hosting on port ";
    std::string port;
    ASSERT_TRUE(kv3test::wait_until([&] {
        const std::string text = fs::exists(fs::path(host_dir) / "kv3.log") ? log(host_dir) : std::string();
        const std::size_t at = text.find(hosting);
        if (at == std::string::npos || text.find('\n', at) == std::string::npos) return false;
        std::size_t end = at + hosting.size();
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        port = text.substr(at + hosting.size(), end - at - hosting.size());
        return true;
    }));
    // The silent machines: each joins once connected and asks for its player
    // once its join is accepted, then only keeps its link up.
    ASSERT_EQ(enet_initialize(), 0);
    ENetAddress at{};
    enet_address_set_host(&at, "127.0.0.1");
    at.port = static_cast<std::uint16_t>(std::stoi(port));
    std::vector<ENetHost*> silent;
    for (int i = 0; i < 9; ++i) {
        ENetHost* one = enet_host_create(nullptr, 1, 2, 0, 0);
        ASSERT_NE(one, nullptr);
        silent.push_back(one);
        (void)enet_host_connect(one, &at, 2, 0);
    }
    sdlfe::PacketWriter ask(sdlfe::kCreatePlayerRequest);
    ask.text("Mute");
    ask.text("Mute");
    sdlfe::PacketWriter join(sdlfe::kJoinRequest);
    join.u32(sdlfe::kProtocolVersion);
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::thread serve([&] {
        const auto send = [](ENetPeer* peer, const std::vector<std::uint8_t>& bytes) {
            enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        };
        // Dropped before its join was heard (too many at once from one
        // address), a machine connects again; refused or answered, it is done.
        std::vector<bool> done(silent.size(), false);
        while (!stop) {
            for (std::size_t i = 0; i < silent.size(); ++i) {
                ENetEvent e;
                while (enet_host_service(silent[i], &e, 0) > 0) {
                    if (e.type == ENET_EVENT_TYPE_CONNECT) send(e.peer, join.bytes());
                    if (e.type == ENET_EVENT_TYPE_DISCONNECT && !done[i]) (void)enet_host_connect(silent[i], &at, 2, 0);
                    if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
                    const std::uint8_t kind = e.packet->data[0];
                    enet_packet_destroy(e.packet);
                    if (kind == sdlfe::kSessionInfo) send(e.peer, ask.bytes());
                    if (kind == sdlfe::kCreatePlayerAnswer) ++answered;
                    if (kind == sdlfe::kCreatePlayerAnswer || kind == sdlfe::kJoinRefused) done[i] = true;
                }
                enet_host_flush(silent[i]);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    struct Served {
        std::atomic<bool>& stop;
        std::thread& t;
        std::vector<ENetHost*>& hosts;
        ~Served() {
            stop = true;
            if (t.joinable()) t.join();
            for (ENetHost* h : hosts) enet_host_destroy(h);
        }
    } served{stop, serve, silent};
    // The host's eight places: itself and seven of them.
    EXPECT_TRUE(kv3test::wait_until([&] { return answered >= 7; }));
    EXPECT_EQ(answered.load(), 7);
    // The real player comes once they have been silent for the host's grace
    // of half a second (a player just made may still be on its first word).
    std::this_thread::sleep_for(std::chrono::milliseconds(700));

    const std::string w = (dir / "Jory").string();
    std::vector<std::string> join_args = {"--write-dir", w, "--join", "127.0.0.1:" + port, "--net-name", "Jory",
                                          "--frames", "60"};
    join_args.insert(join_args.end(), paced.begin(), paced.end());
    const Outcome o = run(join_args, kSessionEnv, "-Jory");
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text << "\nthe host's log:\n" << log(host_dir);
    EXPECT_NE(text.find("kv3: network: joined 127.0.0.1:" + port + " on port "), std::string::npos) << text;
    EXPECT_NE(text.find("(Jory), the host 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nkv3: launched the "), std::string::npos) << text;
    EXPECT_TRUE(closed_with(text, 0)) << text;
}

// A --join whose host accepts the join but never answers the player request
// ends the start with the joining line and 1, not with a network mission
// played alone.
TEST_F(Kv3Run, AJoinWhosePlayerRequestIsNeverAnsweredEndsTheStartWithOne) {
    KV3_NEED_DISPLAY();
    ASSERT_EQ(enet_initialize(), 0);
    ENetAddress bind{};
    enet_address_set_host(&bind, "127.0.0.1");
    bind.port = 0;
    ENetHost* host = enet_host_create(&bind, 4, 2, 0, 0);
    ASSERT_NE(host, nullptr);
    ENetAddress bound{};
    ASSERT_EQ(enet_socket_get_address(host->socket, &bound), 0);
    // The host's side: a join request gets the session's info (no players,
    // no groups); the player request gets nothing.
    std::atomic<bool> stop{false};
    std::atomic<int> player_requests{0};
    std::thread serve([&] {
        while (!stop) {
            ENetEvent e;
            if (enet_host_service(host, &e, 10) <= 0 || e.type != ENET_EVENT_TYPE_RECEIVE) continue;
            const std::uint8_t kind = e.packet->dataLength > 0 ? e.packet->data[0] : 0;
            enet_packet_destroy(e.packet);
            if (kind == sdlfe::kCreatePlayerRequest) ++player_requests;
            if (kind != sdlfe::kJoinRequest) continue;
            sdlfe::PacketWriter info(sdlfe::kSessionInfo);
            info.text("Mute's game");
            for (const std::uint32_t v : {8u, 0u, 0u, 0u, 0u, 1u, 0u, 0u}) info.u32(v);
            const std::vector<std::uint8_t> bytes = info.bytes();
            enet_peer_send(e.peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
            enet_host_flush(host);
        }
    });
    const std::string at = "127.0.0.1:" + std::to_string(bound.port);
    const std::string w = (dir / "w").string();
    time_limit = "60";
    const Outcome o = run({"--write-dir", w, "--install", make_game("game"), "--hidden", "--nosound", "--net-port", "0",
                           "--join", at, "--mission", "c1mp1", "--frames", "30"},
                          kSessionEnv);
    stop = true;
    serve.join();
    enet_host_destroy(host);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 1) << text;
    EXPECT_EQ(player_requests.load(), 1) << text;
    EXPECT_TRUE(has_line(text, "kv3: network: joining " + at + " failed")) << text;
    // No session ran: no mission loaded, nothing closed.
    EXPECT_EQ(text.find("kv3: launched the "), std::string::npos) << text;
    EXPECT_EQ(text.find("kv3: closed, result"), std::string::npos) << text;
}

// Each kind of damaged game under each driver, windowed and hidden, with no
// --frames to end it: a launch that made no mech, a mech whose box nobody
// answers, detail settings the reader's archive lost, no message library, and
// a start into the menus that nothing leads on. Every run ends by itself in
// a few seconds with the line that names what stopped it, 1, and no
// sanitizer report.
struct DamagedGame {
    const char* name;
    const char* mission;        // empty: a start into the menus
    std::string missing_model;  // the chassis whose model the mech library leaves out
    bool cut_reader;            // qbd/reader.qbd cut to its first third
    bool no_messages;           // Korv3Msg.dll removed
    std::vector<std::string> lines;
};

void PrintTo(const DamagedGame& damage, std::ostream* os) {
    *os << damage.name;
}

class Kv3UnattendedDamage : public Kv3Run, public ::testing::WithParamInterface<DamagedGame> {};

TEST_P(Kv3UnattendedDamage, EveryDriverEndsWithItsLine) {
    KV3_NEED_DISPLAY();
    const DamagedGame& damage = GetParam();
    const fs::path game = dir / "game";
    kv3test::GameFolderOptions options;
    options.missing_chassis_model = damage.missing_model;
    kv3test::write_game_folder(game, options);
    if (damage.cut_reader) {
        const std::string whole = kv3test::read_file(game / "qbd" / "reader.qbd");
        kv3test::write_file(game / "qbd" / "reader.qbd", whole.substr(0, whole.size() / 3));
    }
    if (damage.no_messages) fs::remove(game / "Korv3Msg.dll");
    const bool menus = *damage.mission == '\0';
    const std::string menus_line =
        "kv3: the unattended run is in the menus and nothing it was given leads it on: it ends as failed";
    struct Driver {
        std::vector<std::string> args;
        std::vector<std::string> menus_lines;  // what it says besides, into the menus
    };
    const Driver drivers[] = {
        {{"--frames", "3"}, {}},
        {{"--fight-report", "2"}, {"kv3: fight report after 2 s not reached: no mission ran a step"}},
        {{"--valve-map", (dir / "valves").string()}, {}},
        {{"--fire", "5"}, {}},
        {{"--mech-ahead", "30"}, {}},
        {{"--frame-times", "10"}, {}},
        {{"--host", "--net-port", "0", "--net-soak"}, {}},
        {{"--frames-ingame", "100"}, {"kv3: --frames-ingame 100 not reached: no multiplayer mission was entered "
                                      "through the menus in "}},
        {{"--step-state", "50"}, {"kv3: state after 50 steps not reached: the run ended at step 0"}},
    };
    time_limit = "60";
    int n = 0;
    for (const Driver& driver : drivers) {
        // Into the menus, --frames alone is what a shot of the main menu is: it ends at its frames with 0.
        if (menus && driver.args.front() == "--frames") continue;
        for (const bool hidden : {true, false}) {
            const std::string name = driver.args.front() + (hidden ? " hidden" : " windowed");
            SCOPED_TRACE(name);
            const std::string w = (dir / ("w" + std::to_string(n))).string();
            std::vector<std::string> args = {"--write-dir", w, "--install", game.string(), "--nosound", "--window",
                                             kSmallWindow};
            if (hidden) args.push_back("--hidden");
            if (!menus) args.insert(args.end(), {"--mission", damage.mission});
            args.insert(args.end(), driver.args.begin(), driver.args.end());
            const auto began = std::chrono::steady_clock::now();
            const Outcome o = run(args, kSessionEnv, std::to_string(n));
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            const std::string text = log(w);
            EXPECT_EQ(o.code, 1) << text;
            std::vector<std::string> lines = damage.lines;
            if (menus) {
                lines.push_back(menus_line);
                lines.insert(lines.end(), driver.menus_lines.begin(), driver.menus_lines.end());
            }
            for (const std::string& line : lines) {
                // A line given up to its count of frames is found by its start;
                // one given after "..." by its end (a box's title varies).
                const bool start_only = line.back() == ' ';
                const bool end_only = line.starts_with("...");
                const bool found = end_only     ? text.find(line.substr(3) + "\n") != std::string::npos
                                   : start_only ? text.find("\n" + line) != std::string::npos
                                                : has_line(text, line);
                EXPECT_TRUE(found) << line << "\n" << text;
            }
            EXPECT_TRUE(closed_with(text, 1)) << text;
            for (const char* report : {"runtime error", "AddressSanitizer", "LeakSanitizer"}) {
                EXPECT_EQ(text.find(report), std::string::npos) << text;
                EXPECT_EQ(o.err.find(report), std::string::npos) << o.err;
            }
            EXPECT_LT(seconds, 30.0);
            std::printf("[ case ] %s, %s: %.1f s, code %d\n", damage.name, name.c_str(), seconds, o.code);
            ++n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Kv3UnattendedDamage,
    ::testing::Values(
        DamagedGame{"no mech",
                    "ia99999999999w99999999999",
                    "",
                    false,
                    false,
                    {"kv3: the mission's launch made no mech for the player: counted as a failed load"}},
        DamagedGame{"mech missing",
                    "c1m1",
                    "vexa",
                    false,
                    false,
                    {"...] The model of the mech vexa is missing.", "kv3: the unattended run ends at the message box ",
                     "...]: nobody is there to answer it"}},
        DamagedGame{"detail settings", "c1m1", "", true, false, {"kv3: [Korvash Test] The detail settings are missing."}},
        DamagedGame{"no message library",
                    "c1m1",
                    "",
                    false,
                    true,
                    {"kv3: [Korvash 3] Cannot read korv3Msg.dll from the game folder."}},
        DamagedGame{"menus", "", "", false, false, {}}),
    [](const ::testing::TestParamInfo<DamagedGame>& param) {
        std::string name;
        for (const char* c = param.param.name; *c != '\0'; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

#ifdef KV3_TEST_DOORS
// An unattended run that waits for what it cannot reach (the menus, hidden,
// no --frames) ends at its wall-clock limit, shortened here, with its line and 1.
TEST_F(Kv3Run, AnUnattendedRunEndsAtItsLimit) {
    KV3_NEED_DISPLAY();
    const std::string w = (dir / "w").string();
    time_limit = "60";
    // --win would end a mission that never comes: the run has something to
    // wait for, so only its limit ends it.
    const Outcome o = run({"--write-dir", w, "--install", make_game("game"), "--hidden", "--nosound", "--win", "1000000"},
                          {"ASAN_OPTIONS=detect_leaks=0", "KV3_RUN_LIMIT_MS=3000"});
    const std::string text = log(w);
    EXPECT_EQ(o.code, 1) << text;
    EXPECT_TRUE(has_line(text, "kv3: the unattended run ended at its limit of 3 s")) << text;
    EXPECT_TRUE(closed_with(text, 1)) << text;
}
#endif

// Pictures that cannot be written are told and end the run with 1: a shot
// given as a device makes no series pictures beside it (none lands in /dev),
// a series picture whose place holds a folder is told as the shot is, and the
// launcher's shot to a device ends the program with 1. A player's run (not
// hidden, no driver) still shows the box that an unattended one declines.
TEST_F(Kv3Run, PicturesThatCannotBeWrittenAreToldAndAPlayersRunKeepsItsBoxes) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string install = (dir / "game").string();
    const std::string a_bmp = (dir / "a.bmp").string();
    fs::create_directories(dir / "a_28.bmp");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a shot given as a device",
         {"--mission", "c1m1", "--frames", "40", "--shot", "/dev/full", "--shot-series", "3", "--shot-frame",
          "30"},
         {"kv3: /dev/full not written (frame 30): something that is no regular file is there"}},
        {"a series picture whose place is a folder",
         {"--mission", "c1m1", "--frames", "40", "--shot", a_bmp, "--shot-series", "3", "--shot-frame", "30"},
         {"kv3: wrote " + a_bmp + " (frame 30)"}},
        {"the launcher's shot to a device",
         {"--launcher-shot", "/dev/full"},
         {"kv3: launcher: shot /dev/full: something that is no regular file is there"}},
    };
    time_limit = "60";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string w = (dir / ("w" + std::to_string(n))).string();
        std::vector<std::string> args = {"--write-dir", w,           "--install",  install,
                                         "--hidden",    "--nosound", "--frame-ms", "33",
                                         "--window",    kSmallWindow};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = run(args, kSessionEnv, std::to_string(n++));
        const std::string text = log(w) + o.err;
        EXPECT_EQ(o.code, 1) << text;
        for (const std::string& line : c.lines) EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
    }
    EXPECT_FALSE(fs::exists("/dev/full_28.bmp"));
    EXPECT_FALSE(fs::exists("/dev/full_29.bmp"));
    EXPECT_NE(log((dir / "w1").string()).find("a_28.bmp not written: "), std::string::npos)
        << log((dir / "w1").string());

    // The player's run waits at the box (and is stopped here); it never says it declined it.
    // (A run with --frames is unattended, windowed or not: it has no player.)
    kv3test::GameFolderOptions options;
    options.missing_chassis_model = "vexa";
    kv3test::write_game_folder(dir / "missing", options);
    const std::string w = (dir / "wp").string();
    time_limit = "12";
    (void)run({"--write-dir", w, "--install", (dir / "missing").string(), "--nosound", "--windowed",
               "--window", kSmallWindow, "--frame-ms", "33", "--mission", "c1m1"},
              kSessionEnv, "player");
    const std::string text = log(w);
    EXPECT_TRUE(has_line(text, "kv3: message box: [Warning] The model of the mech vexa is missing."))
        << text;
    EXPECT_EQ(text.find("the unattended run ends at the message box"), std::string::npos) << text;
}

// A pilot file cut short is left out and told once, though later screens
// read the pilots again.
TEST_F(Kv3Run, ACutPilotFileIsToldOnce) {
    KV3_NEED_DISPLAY();
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const fs::path pilot = dir / "game" / "pilots" / "Ranna.kv3";
    const std::string bytes = kv3test::read_file(pilot);
    ASSERT_GT(bytes.size(), 8u);
    kv3test::write_file(pilot, bytes.substr(0, bytes.size() / 2));
    const std::string w = (dir / "w").string();
    time_limit = "60";
    const Outcome o = run(
        {"--write-dir", w, "--install", (dir / "game").string(), "--hidden", "--nosound", "--frames", "5"},
        kSessionEnv);
    const std::string text = log(w);
    EXPECT_EQ(o.code, 0) << text;
    const std::string line = "kv3: pilot file pilots\\Ranna.kv3 ends early; it is not loaded\n";
    const std::size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(line, first + 1), std::string::npos) << text;
}

// The file calls of a start given its folders relative ("--install demo/game
// --write-dir w", as a player in the folder above may type them) stay within a
// tenth of the same start given them absolute: the folder lists the lookups
// keep answer both spellings (before, the relative start listed the game's
// folders again for each name, 7,015 calls against 2,318). Counted by strace,
// so skipped where it is not installed.
TEST_F(Kv3Run, ARelativeStartMakesAsManyFileCallsAsAnAbsoluteOne) {
    KV3_NEED_DISPLAY();
    const std::string strace = "/usr/bin/strace";
    if (!fs::exists(strace)) GTEST_SKIP() << "no " << strace;
    kv3test::SyntheticOptions options;
    options.only = kv3test::SyntheticOptions::Part::game;
    kv3test::write_synthetic_game(dir / "demo", options);
    program = strace;
    time_limit = "120";
    const auto calls = [&](const std::string& install, const std::string& write_dir, const std::string& tag) {
        const std::string counts = (dir / ("calls" + tag + ".txt")).string();
        const Outcome o = run({"-f", "-c", "-e", "trace=file,desc", "-o", counts, KV3_BINARY, "--install",
                               install, "--write-dir", write_dir, "--hidden", "--nosound", "--fixed-clock",
                               "--frames", "2", "--no-launcher"},
                              kSessionEnv, tag);
        EXPECT_EQ(o.code, 0) << tag << ": " << o.err;
        // The table's last line: "100.00 seconds usecs/call calls errors total".
        std::istringstream lines(kv3test::read_file(counts));
        std::string line, total;
        while (std::getline(lines, line))
            if (line.find(" total") != std::string::npos) total = line;
        std::istringstream words(total);
        std::string percent, seconds, per_call;
        long count = 0;
        words >> percent >> seconds >> per_call >> count;
        EXPECT_GT(count, 0) << tag << ": " << total;
        return count;
    };
    const long absolute =
        calls((dir / "demo" / "game").string(), (dir / "written-absolute").string(), "-absolute");
    const long relative = calls("demo/game", "written-relative", "-relative");
    EXPECT_LE(relative, absolute + absolute / 10) << "relative " << relative << ", absolute " << absolute;
    // The same start either way: the same lines in its log, the folders spelled as given.
    const auto lines_of = [](const std::string& text, const std::string& game, const std::string& w) {
        std::string out;
        for (std::size_t at = 0; at < text.size();) {
            if (text.compare(at, game.size(), game) == 0) {
                out += "GAME";
                at += game.size();
            } else if (text.compare(at, w.size(), w) == 0) {
                out += "W";
                at += w.size();
            } else {
                out += text[at++];
            }
        }
        return out;
    };
    EXPECT_EQ(lines_of(log((dir / "written-relative").string()), "demo/game", "written-relative"),
              lines_of(log((dir / "written-absolute").string()), (dir / "demo" / "game").string(),
                       (dir / "written-absolute").string()));
}
