// The test screens a shot sets up, the list UPDATE ALL installs, the copies
// screen's list, another game's files and the original files' lookup, on a
// window-less launcher whose other steps are recorded; kv3fake plays the
// games' programs.

#include "sdlfe/launcher_lookups/lookups.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sdlfe/launcher_actions/tests/actions_fixture.h"
#include "sdlfe/update/catalog_fetch.h"
#include "sdlfe/update/test_doors.h"
#include "tolvek/updater/setup_message.h"

namespace sdlfe::actions_test {
namespace {

class LookupsTest : public ActionsTest {
    kv3test::ScopedEnv setup_{"KV3FAKE_SETUP", nullptr};
    kv3test::ScopedEnv args_{"KV3FAKE_ARGS", (dir / "args").c_str()};
    kv3test::ScopedEnv wait_{"KV3FAKE_WAIT", nullptr};
    kv3test::ScopedEnv catalog_{"KV3_ORIGINAL_CATALOG", nullptr};
    kv3test::ScopedEnv key_{"KV3_ORIGINAL_KEY", nullptr};

protected:
    void SetUp() override {
        ActionsTest::SetUp();
        use_launcher_lookups();
    }
    // Game g's program is kv3fake, serving its setup, printing `lines` for any --setup request.
    void serve(std::int32_t g, const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        kv3test::write_file(dir / "setup-lines", text);
        setenv("KV3FAKE_SETUP", (dir / "setup-lines").c_str(), 1);
        l->opts.game_program[static_cast<std::size_t>(g)] = KV3FAKE;
        l->status_ok[static_cast<std::size_t>(g)] = true;
        l->status[static_cast<std::size_t>(g)].setup = 1;
    }
    // What `start` prints, with the job it started awaited and taken in as the window loop takes it in
    // on a later frame; `seen` is called between the two.
    std::string job_run(const std::function<void()>& start, const std::function<void()>& seen = {}) {
        Printed p;
        start();
        if (seen) seen();
        EXPECT_TRUE(l->work != nullptr);
        if (l->work) {
            EXPECT_TRUE(kv3test::wait_until([&] { return l->work->done(); }));
            finish_work(*l);
        }
        return p.take();
    }
    void set_state(std::int32_t g, std::int32_t kind, std::int32_t state, const char* tag) {
        l->install_kind[static_cast<std::size_t>(g)] = kind;
        l->update_state[static_cast<std::size_t>(g)].state = state;
        l->update_state[static_cast<std::size_t>(g)].release.tag = tag;
    }
};

// UPDATE ALL queues the installed games with a newer release, in catalog
// order; a copy beside the program, a game not installed and one already at
// its newest are left out.
TEST_F(LookupsTest, UpdateAllQueuesTheInstalledGamesWithANewerRelease) {
    set_state(0, 1, 3, "v1.12.0");  // beside the program
    set_state(1, 2, 3, "vr-v9.0.0");
    set_state(2, 0, 3, "v2.0.0");  // not installed
    set_state(3, 3, 4, "v1.0.0");  // newest
    set_state(4, 3, 3, "gw-v1.1.0");
    EXPECT_EQ(games_with_updates(*l), (std::vector<std::int32_t>{1, 4}));
    l->latest_verdict = std::make_shared<upgrades::update::Verdict>();
    launcher_steps().activate(*l, 79);
    EXPECT_EQ(l->install_queue, (std::vector<std::int32_t>{1, 4}));
    EXPECT_EQ(calls, Lines{"next_queued_install"});
}

TEST_F(LookupsTest, EachTestScreenIsSetUpAsThePlayersStepsWouldLeaveIt) {
    struct Case {
        const char* id;
        std::int32_t screen;
        std::int32_t game;  // the game page's catalog game, or -1
        bool uninstall;
        std::int32_t question;
        int current_game;
    };
    const Case cases[] = {
        {"main", screen_main, -1, false, 0, 0},         {"unknown", screen_main, -1, false, 0, 0},
        {"game:vr", screen_game, 1, false, 0, 0},       {"game:gls:uninstall", screen_game, 4, true, 0, 0},
        {"game:nothing", screen_main, -1, false, 0, 0}, {"game:", screen_main, -1, false, 0, 0},
        {"nomusic", screen_confirm, -1, false, 8, 1},   {"vrnotes", screen_notes, -1, false, 0, 1},
        {"vrdisc", screen_notes, -1, false, 0, 1},      {"copies", screen_copies, -1, false, 0, 0},
        {"vrcopies", screen_copies, -1, false, 0, 1},   {"glsfiles", screen_main, -1, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        l = std::make_unique<Launcher>(opts);
        l->opts.shot_screen = c.id;
        l->message = "left from before";
        launcher_steps().shot_screen(*l);
        EXPECT_EQ(l->screen, c.screen);
        EXPECT_EQ(l->game, c.game);
        EXPECT_EQ(l->uninstall_asked, c.uninstall);
        EXPECT_EQ(l->question_kind, c.question);
        EXPECT_EQ(l->current_game, c.current_game);
        if (c.screen == screen_game) {
            EXPECT_TRUE(l->message.empty());
        }
        if (std::string(c.id) == "vrdisc") {
            EXPECT_EQ(l->message.rfind("No disc in a drive. ", 0), 0u) << l->message;
        }
    }
}

// The place question for Korvash 3 names a release even before the games
// lookup has one; a tag the lookup found is kept.
TEST_F(LookupsTest, ThePlaceScreenAsksWhereKorvashThreeGoes) {
    for (const char* tag : {"", "v1.12.0"}) {
        SCOPED_TRACE(tag);
        l = std::make_unique<Launcher>(opts);
        l->update_state[0].release.tag = tag;
        l->opts.shot_screen = "place";
        launcher_steps().shot_screen(*l);
        EXPECT_EQ(l->update_state[0].release.tag, *tag ? tag : "v1.3.1");
        EXPECT_EQ(l->question_kind, 7);
        EXPECT_EQ(l->place_game, 0);
        EXPECT_EQ(l->screen, screen_confirm);
    }
}

// A copy line becomes a copy of the list; progress lines, the final answer and
// lines without a folder do not. The log line says what each copy lacks.
TEST_F(LookupsTest, ACopyLineIsReadAndLoggedWithWhatItLacks) {
    struct Case {
        const char* line;
        bool taken;
        const char* logged;
    };
    const Case cases[] = {
        {R"({"done": false, "copy": "/games/kv3", "data": "1.2", "in_use": true, "missing": []})", true,
         "kv3: launcher: copy /games/kv3: 1.2, in use, nothing missing"},
        {R"({"done": false, "copy": "C:\\Games\\KV3", "missing": ["music", "movies"]})", true,
         "kv3: launcher: copy C:\\Games\\KV3: unknown, missing music and movies"},
        {R"({"done": false, "copy": "/a", "data": "1.0", "missing": ["1.2 patch"]})", true,
         "kv3: launcher: copy /a: 1.0, missing 1.2 patch"},
        {R"({"done": false, "at": 500000, "stage": "Looking"})", false, ""},
        {R"({"done": true, "ok": true, "copy": "/games/kv3"})", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        kv3test::save_seed("fuzz_launcher_lookups", std::string("copy") + std::to_string(&c - cases),
                           std::string(c.line) + "\n");
        tolvek::SetupMessage m;
        ASSERT_TRUE(tolvek::read_setup_message(c.line, m));
        ReportedCopy copy;
        EXPECT_EQ(reported_copy(m, copy), c.taken);
        if (c.taken) {
            EXPECT_EQ(copy_line(copy), c.logged);
        }
    }
}

// The serving program's copies reach the copies screen through a job: the ask
// returns at once, and its end lists the copies in the order reported.
TEST_F(LookupsTest, TheServingProgramsCopiesReachTheCopiesScreenThroughAJob) {
    serve(0, {R"({"done": false, "at": 100000, "stage": "Looking"})",
              R"({"done": false, "copy": "/games/kv3", "data": "1.2", "in_use": true})",
              R"({"done": false, "copy": "/old/kv3", "missing": ["music"]})",
              R"({"done": true, "ok": true, "summary": "Two copies."})"});
    const std::string out = job_run([&] { launcher_steps().find_copies_served(*l); },
                                    [&] {
                                        EXPECT_EQ(running().first, WorkKind::copies);
                                        EXPECT_EQ(l->screen, screen_work);
                                    });
    EXPECT_TRUE(has_line(out, "kv3: launcher: work: LOOKING FOR COPIES")) << out;
    EXPECT_TRUE(has_line(out, "kv3: launcher: copy /games/kv3: 1.2, in use, nothing missing")) << out;
    EXPECT_TRUE(has_line(out, "kv3: launcher: copy /old/kv3: unknown, missing music")) << out;
    EXPECT_EQ(l->found_copies, (std::vector<ReportedCopy>{{"/games/kv3", "1.2", true, {}},
                                                          {"/old/kv3", "unknown", false, {"music"}}}));
    EXPECT_EQ(l->screen, screen_copies);
    EXPECT_FALSE(l->work);
}

// A program that fails after reporting a copy keeps that copy in the list and
// says why in the log; the expansion's program is asked as "vr".
TEST_F(LookupsTest, AFailedCopiesAskKeepsTheCopiesReportedBefore) {
    serve(1, {R"({"done": false, "copy": "/games/vr", "data": "1.0"})",
              R"({"done": true, "ok": false, "summary": "The disc drive did not answer."})"});
    l->current_game = 1;
    const std::string out = job_run([&] { launcher_steps().find_copies_served(*l); });
    EXPECT_TRUE(has_line(out, "kv3: launcher: games: vr: --copies: The disc drive did not answer.")) << out;
    EXPECT_EQ(l->found_copies, (std::vector<ReportedCopy>{{"/games/vr", "1.0", false, {}}}));
    EXPECT_EQ(l->screen, screen_copies);
}

// While the program takes its time the window goes on: the ask hands back at
// once, and closing the launcher stops the program instead of waiting its
// minute out.
TEST_F(LookupsTest, ASlowProgramNeverHoldsTheWindow) {
    serve(0, {R"({"done": false, "at": 100000, "stage": "Looking"})"});
    setenv("KV3FAKE_WAIT", "1", 1);
    launcher_steps().find_copies_served(*l);
    ASSERT_TRUE(l->work);
    EXPECT_FALSE(l->work->done());
    EXPECT_EQ(l->screen, screen_work);
    Printed quiet;
    l->work.reset();  // what closing the launcher does: the job is asked to stop and awaited
    quiet.take();
    EXPECT_FALSE(l->work);
}

// Without a serving program the launcher looks itself: the copy in use first,
// listed once though it is a candidate twice; a folder without the game is
// passed over; a Korvash 3 copy of 1.0 lacks the 1.2 patch.
TEST_F(LookupsTest, TheLaunchersOwnLookListsEachCopyOnce) {
    const fs::path in_use = dir / "in use";
    kv3test::write_file(in_use / "qbd" / "reader.qbd", std::string(64, 'r'));
    fs::create_directories(dir / "empty");
    l->korv3_install_known = true;
    l->korv3_install_folder = in_use.string();
    l->opts.korv3_install = in_use.string();
    l->opts.more_folders = {(dir / "empty").string(), in_use.string()};
    const CopySearch search = copy_search(*l);
    EXPECT_TRUE(search.program.empty());
    ASSERT_FALSE(search.candidates.empty());
    EXPECT_EQ(search.candidates.front(), in_use.string());
    Printed p;
    const std::vector<ReportedCopy> found =
        look_for_copies(search, [](const own::Progress&) { return true; });
    const std::string out = p.take();
    ASSERT_EQ(found.size(), 1u) << out;
    EXPECT_EQ(found[0].folder, in_use.string());
    EXPECT_TRUE(found[0].in_use);
    EXPECT_EQ(found[0].missing.front(), "music");
    EXPECT_NE(out.find("kv3: launcher: copy " + in_use.string() + ": "), std::string::npos) << out;

    // Music in the data folder's music folder serves every copy.
    kv3test::write_file(dir / "data" / "music" / "track02.ogg", "OggS");
    Printed again;
    const std::vector<ReportedCopy> with_music =
        look_for_copies(copy_search(*l), [](const own::Progress&) { return true; });
    again.take();
    ASSERT_EQ(with_music.size(), 1u);
    for (const std::string& m : with_music[0].missing) EXPECT_NE(m, "music");
}

// The games-folder candidate keeps this system's separators.
TEST_F(LookupsTest, TheGamesFolderCandidateKeepsNativeSeparators) {
    write_settings_key(l->opts.data_folder, "games_kv3", (dir / "games").string());
    const CopySearch search = copy_search(*l);
    ASSERT_FALSE(search.candidates.empty());
    EXPECT_EQ(search.candidates.front(), (dir / "games" / "install").string());
}

// FIND THE GAME, choosing the files while a copy is known, lists the copies
// on the copies screen through the job instead of looking at the one copy.
TEST_F(LookupsTest, FindTheGameWhileChoosingListsTheCopies) {
    serve(0, {R"({"done": false, "copy": "/games/kv3", "data": "1.2"})", R"({"done": true, "ok": true})"});
    launcher_steps().search = search;
    launcher_steps().lookup_installs = [](Launcher& x) {
        x.korv3_install_known = true;
        x.korv3_install_folder = "/games/kv3";
    };
    l->game_files_shown = true;
    l->message = "left from before";
    job_run([&] { launcher_steps().activate(*l, 10); },
            [&] { EXPECT_EQ(running().first, WorkKind::copies); });
    EXPECT_EQ(l->screen, screen_copies);
    EXPECT_TRUE(l->message.empty());
    EXPECT_EQ(l->found_copies.size(), 1u);
}

// FIND THE GAME with no copy known asks the game's own program to search, as a
// job: the path it found is looked at (by that program, which serves the
// look); without one the search goes on to the find screen's sentence and the
// picker.
TEST_F(LookupsTest, TheProgramsSearchIsLookedAtOrTheSearchGoesOnWithoutIt) {
    struct Case {
        const char* answer;
        const char* call;  // the recorded step the search ends on, or "" for the picker
    };
    const Case cases[] = {
        {R"({"done": true, "ok": true, "path": "/media/disc"})",
         "served_work 1 LOOKING AT YOUR GAME --look /media/disc -1"},
        {R"({"done": true, "ok": true})", ""},
        {R"({"done": true, "ok": false, "path": "/media/disc"})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        l = std::make_unique<Launcher>(opts);
        calls.clear();
        serve(0, {R"({"done": false, "at": 500000, "stage": "Looking"})", c.answer});
        launcher_steps().search = search;
        launcher_steps().lookup_installs = [](Launcher&) {};
        const std::string out = job_run([&] { launcher_steps().activate(*l, 10); },
                                        [&] { EXPECT_EQ(running().first, WorkKind::search); });
        EXPECT_TRUE(has_line(out, "kv3: launcher: games: kv3: --setup --search")) << out;
        if (*c.call) {
            EXPECT_EQ(calls, Lines{c.call});
        } else {
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(l->screen, screen_find);
            EXPECT_EQ(l->message.rfind("Not found on this computer or in a disc drive.", 0), 0u)
                << l->message;
            EXPECT_TRUE(l->picker_open);
        }
    }
    EXPECT_EQ(kv3test::read_file(dir / "args"), "--setup\n--search\n--write-dir\n" + opts.data_folder + "\n");
}

// Another game's program describes its files: the find screen serves that
// game; a refusal, a missing program and a program that answers nothing each
// end on the main screen with the game's name and the reason.
TEST_F(LookupsTest, AnotherGamesFilesOpenTheFindScreenOrSayWhyNot) {
    struct Case {
        std::vector<std::string> lines;  // empty: no program
        bool opened;
        const char* message;
    };
    const Case cases[] = {
        {{R"({"done": false, "at": 500000, "stage": "Reading"})",
          R"({"done": true, "ok": true, "title": "GLASSWING", "pick_words": "the disc"})"},
         true,
         ""},
        {{R"({"done": true, "ok": false})"}, false, "Glasswing: its setup did not answer."},
        {{R"({"done": true, "ok": false, "summary": "No drive."})"}, false, "Glasswing: No drive."},
        {{}, false, "Glasswing: It did not start: no program."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        l = std::make_unique<Launcher>(opts);
        if (!c.lines.empty()) serve(4, c.lines);
        l->current_game = 1;
        l->game_files_shown = true;
        const std::string out = job_run([&] { action_steps().open_kit_files(*l, 4, true); },
                                        [&] { EXPECT_EQ(running().first, WorkKind::kit_files); });
        EXPECT_EQ(l->kit_game, c.opened ? 4 : -1);
        EXPECT_EQ(l->kit_play_after, c.opened);
        EXPECT_EQ(l->screen, c.opened ? screen_find : screen_main);
        EXPECT_EQ(l->message, c.message);
        if (c.opened) {
            EXPECT_EQ(l->kit_answer.pick_words, "the disc");
            EXPECT_EQ(l->current_game, 0);
            EXPECT_FALSE(l->game_files_shown);
            EXPECT_TRUE(has_line(out, "kv3: launcher: games: gls: its game files, on the launcher's screens"))
                << out;
        } else {
            EXPECT_FALSE(l->message_good);
            EXPECT_TRUE(has_line(out, std::string("kv3: launcher: ") + c.message)) << out;
        }
    }
}

#ifdef KV3_TEST_DOORS
std::string to_hex(const unsigned char* bytes, std::size_t n) {
    std::string out(2 * n + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, n);
    out.pop_back();
    return out;
}

// A file picked for a game whose program serves its old files: the program
// describes its files first, then its look at the pick starts.
TEST_F(LookupsTest, APickForAServingGameIsLookedAtOnceItsFilesAreDescribed) {
    serve(4, {R"({"done": true, "ok": true, "pick_words": "the disc"})"});
    l->game = 4;
    job_run([&] { launcher_steps().picked(*l, 180, "/picked/disc.iso"); },
            [&] { EXPECT_EQ(running().first, WorkKind::kit_files); });
    EXPECT_EQ(l->kit_game, 4);
    EXPECT_EQ(running(), (std::pair<WorkKind, std::string>{WorkKind::kit_look, "LOOKING AT YOUR GAME"}));
    EXPECT_EQ(l->install_source, "/picked/disc.iso");
    Printed quiet;
    l->work.reset();
    quiet.take();
}

// The original files' lookup runs on its own thread over a file:// catalog
// signed with a key made for the test; the window loop's part is to join it
// once its done flag is up.
TEST_F(LookupsTest, TheOriginalFilesLookupReadsASignedCatalogOnItsOwnThread) {
    ASSERT_GE(sodium_init(), 0);
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pub{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret{};
    crypto_sign_keypair(pub.data(), secret.data());
    const std::string text =
        R"({"games": [{"key": "kv3", "original": [{"url": "https://files.example/kv3.zip", "sha256": ")" +
        std::string(64, 'a') + R"(", "name": "kv3.zip", "size": 1234}]}]})";
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(text.data()),
                         text.size(), secret.data());
    kv3test::write_file(dir / "pub" / "catalog.json", text);
    kv3test::write_file(dir / "pub" / "catalog.json.sig", to_hex(sig.data(), sig.size()) + "\n");
    setenv("KV3_ORIGINAL_CATALOG", ("file://" + (dir / "pub" / "catalog.json").string()).c_str(), 1);
    setenv("KV3_ORIGINAL_KEY", to_hex(pub.data(), pub.size()).c_str(), 1);
    Printed p;
    launcher_steps().ask_catalog(*l);
    ASSERT_TRUE(l->originals_running);
    ASSERT_TRUE(kv3test::wait_until([&] { return l->originals_done.load(); }));
    l->originals_thread.join();
    const std::string out = p.take();
    EXPECT_TRUE(has_line(out, "kv3: launcher: original: asking file://" +
                                  (dir / "pub" / "catalog.json").string() + " for kv3"))
        << out;
    EXPECT_TRUE(l->originals_from_setting);
    const std::lock_guard<std::mutex> hold(l->originals_lock);
    ASSERT_EQ(l->originals_new.size(), 1u) << l->originals_error;
    EXPECT_EQ(l->originals_new[0].name, "kv3.zip");
    EXPECT_EQ(l->originals_new[0].size, 1234u);
}

// Test builds point the lookup at one catalog of their own, with the one key
// KV3_ORIGINAL_KEY gives (an empty key when unset); set to nothing, it is off.
TEST_F(LookupsTest, ATestBuildsCatalogVariableSwapsTheAddressAndKey) {
    setenv("KV3_ORIGINAL_CATALOG", "file:///nowhere/catalog.json", 1);
    OriginalsAsk a = originals_ask(*l);
    EXPECT_EQ(a.addresses, (std::vector<std::string>{"file:///nowhere/catalog.json"}));
    EXPECT_EQ(a.keys, (std::vector<std::string>{""}));
    EXPECT_TRUE(a.from_setting);
    setenv("KV3_ORIGINAL_KEY", "ab12", 1);
    l->current_game = 1;
    a = originals_ask(*l);
    EXPECT_EQ(a.keys, (std::vector<std::string>{"ab12"}));
    EXPECT_EQ(a.key, "korv3-vr");
    EXPECT_EQ(a.game, "vr");

    setenv("KV3_ORIGINAL_CATALOG", "", 1);
    Printed p;
    launcher_steps().ask_catalog(*l);
    const std::string out = p.take();
    EXPECT_TRUE(has_line(out, "kv3: launcher: original: not asked (KV3_ORIGINAL_CATALOG)")) << out;
    EXPECT_FALSE(l->originals_running);
    EXPECT_FALSE(l->originals_thread.joinable());
}
#else
// A release build asks its built-in catalog whatever the environment says.
TEST_F(LookupsTest, AReleaseBuildIgnoresTheCatalogVariables) {
    setenv("KV3_ORIGINAL_CATALOG", "", 1);
    setenv("KV3_ORIGINAL_KEY", "ab12", 1);
    const OriginalsAsk a = originals_ask(*l);
    EXPECT_FALSE(a.off);
    EXPECT_FALSE(a.from_setting);
    EXPECT_EQ(a.addresses, builtin_catalog_addresses());
    EXPECT_EQ(a.keys, builtin_catalog_keys());
}
#endif

}  // namespace
}  // namespace sdlfe::actions_test
