// Copies installed without the launcher: found through the game's link record
// (also one written with CR LF line ends), left out when the launcher installed
// them or they are at no release version, found inside what the user picked,
// and taken in by the launcher as its linked copy with its uninstall plan.

#include "sdlfe/launcher_games/found_copies.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/launcher/settings_key.h"
#include "sdlfe/launcher_actions/actions.h"
#include "sdlfe/launcher_games/jobs.h"
#include "sdlfe/launcher_installs/installs.h"
#include "testing/testing.h"
#include "tolvek/files/launcher_records.h"
#include "tolvek/updater/kit_answer.h"

namespace fs = std::filesystem;

namespace {

class FoundCopies : public ::testing::Test {
protected:
    std::string program(const fs::path& dir, const std::string& name, const std::string& version) {
        std::string bytes = "MZ";
        bytes += "KV3-PROGRAM-VERSION:" + version;
        bytes.push_back('\0');
        kv3test::write_file(dir / name, bytes);
        return (dir / name).string();
    }
    void record(const std::string& program, const std::string& line_end) {
        std::string text = std::string(tolvek::kProgramLinkComment) + line_end + "game=kv3" + line_end +
                           "program=" + program + line_end + "version=v1.11.0" + line_end;
        kv3test::write_file(tmp / "data" / tolvek::kProgramLinkName, text);
    }
    kv3test::TempDir tmp;
    kv3test::ScopedEnv home{"HOME", tmp.path().c_str()};
    kv3test::ScopedEnv prefix{"WINEPREFIX", (tmp.path() / "no-prefix").c_str()};
};

TEST_F(FoundCopies, TheLinkRecordFindsTheCopyWhateverItsLineEnds) {
    struct Case {
        std::string line_end;
        std::string version;
        bool listed;
    };
    for (const Case& c : {Case{"\n", "v1.11.0", true}, Case{"\r\n", "v1.11.0", true},
                          Case{"\n", "vr-v1.11.0", false}, Case{"\n", "v1.11", false}}) {
        const std::string p = program(tmp / "mine", "kv3.exe", c.version);
        record(p, c.line_end);
        const auto found = sdlfe::games::find_installed_copies(0, (tmp / "data").string(), false);
        ASSERT_EQ(found.size(), c.listed ? 1u : 0u) << c.version;
        if (c.listed) {
            EXPECT_EQ(found[0].program, p);
            EXPECT_EQ(found[0].version, c.version);
            EXPECT_EQ(found[0].source, "its record");
        }
    }
}

TEST_F(FoundCopies, ALauncherInstallNamedInTheRecordIsNotALinkedCopy) {
    const std::string p = program(tmp / "games" / "kv3", "kv3.exe", "v1.11.0");
    kv3test::write_file(tmp / "games" / "kv3" / "virirod-game.txt", "game=kv3\n");
    record(p, "\n");
    EXPECT_TRUE(sdlfe::games::find_installed_copies(0, (tmp / "data").string(), false).empty());
}

TEST_F(FoundCopies, TheProgramIsFoundInWhatWasPicked) {
    const std::string p = program(tmp / "pick" / "kv3", "kv3.exe", "v1.11.0");
    EXPECT_EQ(sdlfe::games::find_program_in((tmp / "pick").string(), 0), p);  // the folder holding the game's
    EXPECT_EQ(sdlfe::games::find_program_in((tmp / "pick" / "kv3").string(), 0), p);
    kv3test::write_file(tmp / "Up.APP" / "Contents" / "MacOS" / "kv3.exe", "MZ");
    EXPECT_EQ(sdlfe::games::find_program_in((tmp / "Up.APP").string(), 0),
              (tmp / "Up.APP" / "Contents" / "MacOS" / "kv3.exe").string());
    kv3test::write_file(tmp / "x" / "KV3.EXE", "MZ");
    EXPECT_EQ(sdlfe::games::find_program_in((tmp / "x" / "KV3.EXE").string(), 0),
              (tmp / "x" / "KV3.EXE").string());
    kv3test::write_file(tmp / "x" / "Any.AppImage", "ELF");
    EXPECT_EQ(sdlfe::games::find_program_in((tmp / "x" / "Any.AppImage").string(), 0),
              (tmp / "x" / "Any.AppImage").string());
    EXPECT_EQ(sdlfe::games::find_program_in("", 0), "");
    EXPECT_EQ(sdlfe::games::kit_game_name(5), "");
    EXPECT_EQ(sdlfe::games::kit_game_name(-1), "");
}

TEST_F(FoundCopies, TheLauncherTakesTheLinkedCopyWithItsPlan) {
    sdlfe::reset_launcher_steps();
    sdlfe::reset_action_steps();
    sdlfe::launcher_steps().build_screen = [](sdlfe::Launcher&) {};
    sdlfe::use_launcher_games();
    const std::string p = program(tmp / "mine", "kv3.exe", "v1.11.0");
    record(p, "\r\n");
    sdlfe::LauncherOptions opts;
    opts.data_folder = (tmp / "data").string();
    opts.sounds = false;
    auto l = std::make_unique<sdlfe::Launcher>(opts);
    sdlfe::action_steps().lookup_linked_games(*l, 0, true);
    EXPECT_EQ(l->linked_program[0], p);
    EXPECT_EQ(l->linked_version[0], "v1.11.0");
    EXPECT_EQ(l->game_uninstaller[0].kind, 0);
    EXPECT_EQ(l->game_uninstaller[0].second, "It is in a folder of its own: delete that yourself");
    EXPECT_EQ(l->install_kind[0], 3);
    // Found, not chosen yet: its link line waits for the player's choice.
    EXPECT_TRUE(l->link_found[0]);
    EXPECT_EQ(sdlfe::read_settings_key(opts.data_folder, "link_kv3"), "");
    sdlfe::action_steps().confirm_found_link(*l, 0);
    EXPECT_FALSE(l->link_found[0]);
    EXPECT_EQ(sdlfe::read_settings_key(opts.data_folder, "link_kv3"), p);

    // Unlinked: the search skips it.
    sdlfe::write_settings_key(opts.data_folder, "link_kv3", "");
    sdlfe::write_settings_key(opts.data_folder, "unlinked_kv3", p);
    sdlfe::action_steps().lookup_linked_games(*l, 0, true);
    EXPECT_EQ(l->linked_program[0], "");
    EXPECT_EQ(l->install_kind[0], 0);
    l.reset();
    sdlfe::reset_launcher_steps();
    sdlfe::reset_action_steps();
}

// A program the search found through its record is not run before the
// player chose it: neither the start's nor a refresh's status ask starts it;
// PLAY (the choice) links it and asks it.
TEST_F(FoundCopies, AFoundProgramRunsOnlyOnceThePlayerChoseIt) {
    sdlfe::reset_launcher_steps();
    sdlfe::reset_action_steps();
    sdlfe::launcher_steps().build_screen = [](sdlfe::Launcher&) {};
    sdlfe::use_launcher_installs();
    sdlfe::use_launcher_games();
    const fs::path ran = tmp / "ran";
    const fs::path p = tmp / "found" / "kv3";
    std::string script = "#!/bin/sh\ntouch '" + ran.string() + "'\nexit 0\nKV3-PROGRAM-VERSION:v1.11.0";
    script.push_back('\0');
    kv3test::write_file(p, script);
    fs::permissions(p, fs::perms::owner_all);
    record(p.string(), "\n");
    sdlfe::LauncherOptions opts;
    opts.data_folder = (tmp / "data").string();
    opts.sounds = false;
    auto l = std::make_unique<sdlfe::Launcher>(opts);
    ::testing::internal::CaptureStdout();
    sdlfe::action_steps().lookup_linked_games(*l, 0, true);
    sdlfe::launcher_steps().start_status_lookup(*l, 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(l->linked_program[0], p.string());
    EXPECT_NE(out.find("kv3: launcher: games: kv3: not asked for its status until it is chosen\n"),
              std::string::npos)
        << out;
    EXPECT_FALSE(fs::exists(ran));
    EXPECT_FALSE(l->status_done[0]);

    sdlfe::use_launcher_actions();
    sdlfe::action_steps().play_catalog_game = [](sdlfe::Launcher&, std::int32_t, bool) {};
    ::testing::internal::CaptureStdout();
    sdlfe::launcher_steps().activate(*l, 150);
    const std::string chosen = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(chosen.find("kv3: launcher: games: kv3: " + p.string() + " chosen, linked\n"),
              std::string::npos)
        << chosen;
    EXPECT_TRUE(fs::exists(ran));
    EXPECT_EQ(sdlfe::read_settings_key(opts.data_folder, "link_kv3"), p.string());
    l.reset();
    sdlfe::reset_launcher_steps();
    sdlfe::reset_action_steps();
}

}  // namespace

namespace {

// The setup's uninstall entry in both registry views and the user's branch
// names installs through the stand-in prefix: each view is read, the same
// install seen twice (and named by the link record too) is listed once, under
// the way it was found first, and the newest version comes first.
TEST_F(FoundCopies, TheSetupsEntriesGiveEachInstallOnceNewestFirst) {
    const fs::path wine = tmp / "prefix";
    kv3test::ScopedEnv in_wine{"WINEPREFIX", wine.c_str()};
    const std::string older = program(wine / "drive_c" / "Games" / "K3", "kv3.exe", "v1.11.0");
    const std::string newer = program(wine / "drive_c" / "Games" / "K3new", "kv3.exe", "v1.12.0");
    const std::string oldest = program(wine / "drive_c" / "Games" / "K3old", "kv3.exe", "v1.10.0");
    const std::string key =
        "Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\" + sdlfe::games::setup_uninstall_keys()[0];
    // The 64-bit view names the record's install again, the 32-bit view an older one.
    kv3test::write_file(wine / "system.reg", "WINE REGISTRY Version 2\n[Software\\\\" + key +
                                                 "] 1\n\"InstallLocation\"=\"C:\\\\Games\\\\K3\\\\\"\n"
                                                 "[Software\\\\Wow6432Node\\\\" +
                                                 key + "] 1\n\"InstallLocation\"=\"C:\\\\Games\\\\K3old\"\n");
    kv3test::write_file(wine / "user.reg", "WINE REGISTRY Version 2\n[Software\\\\" + key +
                                               "] 1\n\"InstallLocation\"=\"C:\\\\Games\\\\K3new\"\n");
    record(older, "\n");
    const std::vector<sdlfe::games::FoundCopy> found =
        sdlfe::games::find_installed_copies(0, (tmp / "data").string(), true);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].program, newer);
    EXPECT_EQ(found[0].version, "v1.12.0");
    EXPECT_EQ(found[0].source, "its Setup");
    EXPECT_EQ(found[1].program, older);
    EXPECT_EQ(found[1].source, "its record");
    EXPECT_EQ(found[2].program, oldest);
    EXPECT_EQ(found[2].source, "its Setup");
    // Without the registry only the record's copy.
    EXPECT_EQ(sdlfe::games::find_installed_copies(0, (tmp / "data").string(), false).size(), 1u);
}

}  // namespace

namespace {

// An AppImage's inner program cannot be read as a file: its record's copy is
// asked for its status, and listed with the version it answers, also without
// the game's tag prefix; an answer for another game lists nothing.
// An AppImage named by a record (it carries no version line one could read)
// is listed with the record's version without being started; the player's
// choice asks it at last, and one that answers for another game is dropped
// then instead of linked.
TEST_F(FoundCopies, ARecordsAppImageIsListedUnaskedAndAskedOnceChosen) {
    struct Case {
        std::string game, version;
        bool linked;
    };
    for (const Case& c : {Case{"glasswing", "3.1.0", true}, Case{"glasswing", "gls-v3.1.0", true},
                          Case{"korv3", "3.1.0", false}}) {
        SCOPED_TRACE(c.game + " " + c.version);
        sdlfe::reset_launcher_steps();
        sdlfe::reset_action_steps();
        sdlfe::launcher_steps().build_screen = [](sdlfe::Launcher&) {};
        sdlfe::use_launcher_installs();
        sdlfe::use_launcher_games();
        tolvek::KitAnswer answer;
        answer.game = c.game;
        answer.version = c.version;
        kv3test::write_file(tmp / "answer.txt", tolvek::write_kit_answer(answer) + "\n");
        const fs::path ran = tmp / "ran";
        fs::remove(ran);
        sdlfe::write_settings_key((tmp / "data").string(), "link_gls", "");
        const fs::path image = tmp / "apps" / "Glasswing.AppImage";
        kv3test::write_file(
            image, "#!/bin/sh\ntouch '" + ran.string() + "'\ncat '" + (tmp / "answer.txt").string() + "'\n");
        fs::permissions(image, fs::perms::owner_all);
        const std::string text = std::string(tolvek::kProgramLinkComment) +
                                 "\ngame=gls\nprogram=" + image.string() + "\nversion=gls-v3.1.0\n";
        kv3test::write_file(tmp / "data" / tolvek::kProgramLinkName, text);
        const std::vector<sdlfe::games::FoundCopy> found =
            sdlfe::games::find_installed_copies(4, (tmp / "data").string(), false);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].program, image.string());
        EXPECT_EQ(found[0].version, "gls-v3.1.0");
        EXPECT_EQ(found[0].source, "its record");
        EXPECT_FALSE(fs::exists(ran));

        sdlfe::LauncherOptions opts;
        opts.data_folder = (tmp / "data").string();
        opts.sounds = false;
        auto l = std::make_unique<sdlfe::Launcher>(opts);
        l->linked_program[4] = image.string();
        l->linked_version[4] = "gls-v3.1.0";
        l->link_found[4] = true;
        l->install_kind[4] = 3;
        l->opts.game_program[4] = image.string();
        ::testing::internal::CaptureStdout();
        sdlfe::action_steps().confirm_found_link(*l, 4);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(fs::exists(ran));
        EXPECT_EQ(l->linked_program[4], c.linked ? image.string() : "");
        EXPECT_EQ(l->install_kind[4], c.linked ? 3 : 0);
        EXPECT_EQ(sdlfe::read_settings_key(opts.data_folder, "link_gls"), c.linked ? image.string() : "");
        if (c.linked) {
            EXPECT_EQ(l->message, "");
        }
        if (!c.linked) {
            EXPECT_EQ(
                l->message,
                "Not linked (another game's): pick Glasswing's own.");
            EXPECT_FALSE(l->message_good);
            EXPECT_NE(out.find("kv3: launcher: games: gls: the linked " + image.string() +
                               " is gone or not this game's now\n"),
                      std::string::npos)
                << out;
        }
        l.reset();
    }
    sdlfe::reset_launcher_steps();
    sdlfe::reset_action_steps();
}

}  // namespace

// The running program leaves its own record at a release tag of the game, and
// only there; the record names this very program, which the launcher never
// takes for a linked copy (a link to it is the same program too).
TEST_F(FoundCopies, TheRunningProgramsRecordNamesItselfAtAReleaseTag) {
    struct Case {
        const char* folder;
        const char* tag;
        bool written;
    };
    const fs::path data = tmp / "data";
    fs::create_directories(data);
    for (const Case& c : {Case{"data", "v1.11.0", true}, Case{"data", "vr-v1.11.0", false},
                          Case{"data", "v1.11", false}, Case{"", "v1.11.0", false}}) {
        SCOPED_TRACE(std::string(c.folder) + " " + c.tag);
        fs::remove(data / tolvek::kProgramLinkName);
        sdlfe::games::link_running_copy(*c.folder ? data.string() : std::string(), 0, c.tag);
        const tolvek::ProgramLink link = tolvek::read_program_link(data.string());
        ASSERT_EQ(!link.program.empty(), c.written);
        if (!c.written) continue;
        EXPECT_EQ(link.game, "kv3");
        EXPECT_EQ(link.version, c.tag);
        EXPECT_TRUE(sdlfe::games::is_running_program(link.program)) << link.program;
    }
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), tmp / "kv3-link");
    EXPECT_TRUE(sdlfe::games::is_running_program((tmp / "kv3-link").string()));
    EXPECT_FALSE(sdlfe::games::is_running_program(program(tmp / "other", "kv3.exe", "v1.11.0")));
    EXPECT_FALSE(sdlfe::games::is_running_program((tmp / "missing").string()));
    EXPECT_FALSE(sdlfe::games::is_running_program(""));
}

namespace {

bool wait_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kv3test::kLongWait;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

// The start's look for linked copies runs on its own thread: a linked
// AppImage that answers its version only when let go does not hold the start,
// while the launcher's own copy in the games folder is in use at once; once
// the finds are taken in, the AppImage is the expansion's linked copy.
TEST_F(FoundCopies, TheStartsLinkedCopiesAreLookedUpWithoutHoldingIt) {
    sdlfe::reset_launcher_steps();
    sdlfe::reset_action_steps();
    sdlfe::launcher_steps().build_screen = [](sdlfe::Launcher&) {};
    sdlfe::use_launcher_installs();
    sdlfe::use_launcher_games();
    tolvek::KitAnswer answer;
    answer.game = "korv3-vr";
    answer.version = "v1.11.0";
    kv3test::write_file(tmp / "answer.txt", tolvek::write_kit_answer(answer) + "\n");
    const fs::path gate = tmp / "gate";
    const fs::path asked = tmp / "asked";
    const fs::path image = tmp / "apps" / "Varrows Reach.AppImage";
    kv3test::write_file(image, "#!/bin/sh\ntouch '" + asked.string() + "'\nwhile [ ! -e '" + gate.string() +
                                   "' ]; do sleep 0.02; done\ncat '" + (tmp / "answer.txt").string() + "'\n");
    fs::permissions(image, fs::perms::owner_all);
    fs::create_directories(tmp / "data");
    sdlfe::write_settings_key((tmp / "data").string(), "link_vr", image.string());
    const fs::path own = tmp / "games" / "kv3";
    kv3test::write_file(own / "virirod-game.txt",
                        "# The launcher installed this game.\ngame=kv3\ntag=v1.2.0\nfile=a.zip\nsha256=ab\n"
                        "from=file\n");
    kv3test::write_file(own / "kv3.exe", "program");

    sdlfe::LauncherOptions opts;
    opts.data_folder = (tmp / "data").string();
    opts.sounds = false;
    auto l = std::make_unique<sdlfe::Launcher>(opts);
    l->games_folder = (tmp / "games").string();
    ::testing::internal::CaptureStdout();
    sdlfe::action_steps().start_linked_lookup(*l);
    ASSERT_TRUE(l->linked_lookup);
    // The AppImage is being asked and is held: the start went on without it.
    EXPECT_TRUE(wait_until([&] { return fs::exists(asked); }));
    EXPECT_FALSE(l->linked_lookup->done.load());
    EXPECT_EQ(l->install_kind[1], 0);
    EXPECT_EQ(l->opts.game_program[1], "");
    EXPECT_EQ(l->install_kind[0], 2);
    EXPECT_EQ(l->opts.game_program[0], (own / "kv3.exe").string());

    kv3test::write_file(gate, "");
    EXPECT_TRUE(wait_until([&] { return l->linked_lookup->done.load(); }));
    sdlfe::action_steps().take_linked_lookup(*l);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(l->linked_lookup);
    EXPECT_EQ(l->linked_program[1], image.string());
    EXPECT_EQ(l->linked_version[1], "v1.11.0");
    EXPECT_EQ(l->install_kind[1], 3);
    EXPECT_EQ(l->opts.game_program[1], image.string());
    EXPECT_EQ(l->install_kind[0], 2);
    EXPECT_NE(out.find("kv3: launcher: games: vr: linked v1.11.0 at " + image.string() + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("kv3: launcher: games: kv3: installed v1.2.0 (file) at " + (own / "kv3.exe").string()),
              std::string::npos)
        << out;
    l.reset();
    sdlfe::reset_launcher_steps();
    sdlfe::reset_action_steps();
}
