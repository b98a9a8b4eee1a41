// The update lookups: a catalog game's releases asked at the homes a test door
// names, the games lookup's thread, the launcher's own verdict taken in, the
// summary line of CHECK FOR UPDATES and the update screen's notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sdlfe/launcher/game_release.h"
#include "sdlfe/launcher_actions/actions.h"
#include "sdlfe/launcher_installs/tests/installs_fixture.h"
#include "sdlfe/launcher_play/play.h"
#include "sdlfe/update/closing.h"
#include "sdlfe/update/test_doors.h"
#include "tolvek/updater/release_texts.h"

namespace sdlfe::installs_test {
namespace {

// The system's curl where the launcher looks for it.
class RealCurl {
public:
    // root_ is declared before env_, so the folder already exists when its path goes into
    // SystemRoot; swapping the two members would read a path from an object not yet built. On the
    // way out env_ goes first, before the folder it names.
    RealCurl() : env_("SystemRoot", root_.path().c_str()) {
        fs::create_directories(root_ / "System32");
        // The link gives the system's own curl the Windows name and place, so the code under test
        // can look under SystemRoot/System32 as it would there.
        fs::create_symlink("/usr/bin/curl", root_ / "System32" / "curl.exe");
    }

private:
    kv3test::TempDir root_;
    kv3test::ScopedEnv env_;
};

// Builds a list holding one release with one asset, such as
// [{"tag_name":"v1.12.0","assets":[{"name":"a.zip",...}]}]. Both arguments are pasted in
// unescaped, so a quote or backslash in either would break the JSON.
std::string release_list(const std::string& tag, const std::string& asset) {
    return R"([{"tag_name":")" + tag + R"(","assets":[{"name":")" + asset +
           R"(","browser_download_url":"file:///x","size":3}]}])";
}

// Fills just the three fields these tests look at; everything else in the verdict keeps its
// default.
upgrades::update::Verdict verdict_of(upgrades::update::Verdict::Kind kind, const std::string& tag,
                                     const std::string& text) {
    upgrades::update::Verdict v;
    v.kind = kind;
    v.release.tag = tag;
    v.text = text;
    return v;
}

class Lookups : public LauncherFixture {
protected:
    // The order matters: the reset comes first, then use_launcher_play fills the steps, then
    // build_screen is replaced by a counter. Installing the counter earlier would let the reset
    // wipe it. All of it is in place before the base SetUp runs.
    void SetUp() override {
        reset_launcher_steps();
        use_launcher_play();
        launcher_steps().build_screen = [this](Launcher&) { ++builds; };
        LauncherFixture::SetUp();
        // An earlier record's end left the closing flag up, which stops every fetch.
        set_launcher_closing(false);
    }
    void TearDown() override { reset_launcher_steps(); }

    // Counts calls of the build_screen step; TheSummaryLine sets it to 0 before each summary and
    // expects exactly 1 after it.
    int builds = 0;
};

// Only game 0 gets a list, holding v1.12.0. Installed v1.0.0 or nothing at all gives release_out,
// installed v1.12.0 gives newest_installed, and game 1 finds no file at its address, so its check
// fails.
TEST_F(Lookups, AGamesReleasesAtTheHomesTheDoorNames) {
    ASSERT_TRUE(launcher_test_doors_built());
    RealCurl curl;
    const std::string repo = upgrades::update::catalog_game(0).repo;
    kv3test::write_file(dir / "homes" / (repo + ".json"),
                        release_list("v1.12.0", "KV3-alone-v1.12.0-win64.zip"));
    // The braces stay in the address as written: {repo} is a placeholder that the lookup replaces
    // with each game's repo, which the expected url in the loop below confirms.
    const std::string address = "file://" + (dir / "homes").string() + "/{repo}.json";
    kv3test::ScopedEnv api("KV3_GAMES_API", address.c_str());
    struct Case {
        std::int32_t game;
        const char* installed;
        upgrades::update::GameCheck::Kind want;
    };
    const Case cases[] = {
        {0, "v1.0.0", upgrades::update::GameCheck::release_out},
        {0, "", upgrades::update::GameCheck::release_out},
        {0, "v1.12.0", upgrades::update::GameCheck::newest_installed},
        {1, "vr-v1.0.0", upgrades::update::GameCheck::check_failed},  // its list is not there
    };
    for (const Case& c : cases) {
        Printed out;
        const upgrades::update::GameCheck check = games::ask_games_api(c.game, c.installed);
        // Taken inside the loop so that each case is judged by its own output, with exactly one
        // launcher line per game asked, whether or not the check succeeded.
        const std::string log = out.take();
        EXPECT_EQ(check.kind, c.want) << c.game << " " << c.installed << ": " << check.text;
        const std::string key = upgrades::update::catalog_game(c.game).key;
        const std::string url = "file://" + (dir / "homes").string() + "/" +
                                upgrades::update::catalog_game(c.game).repo + ".json";
        EXPECT_TRUE(log.starts_with("kv3: launcher: games: " + key + " at " + url + ": ")) << log;
        EXPECT_EQ(lines_with(log, "kv3: launcher: ").size(), 1u) << log;
        // A tag is checked only where a release is on offer; the other two outcomes promise
        // nothing about it here.
        if (c.want == upgrades::update::GameCheck::release_out) {
            EXPECT_EQ(check.release.tag, "v1.12.0");
        }
    }
}

TEST_F(Lookups, TheGamesLookupAsksOnItsThreadWithTheInstalledVersions) {
    RealCurl curl;
    const std::string repo = upgrades::update::catalog_game(0).repo;
    kv3test::write_file(dir / "homes" / (repo + ".json"),
                        release_list("v1.12.0", "KV3-alone-v1.12.0-win64.zip"));
    const std::string address = "file://" + (dir / "homes").string() + "/{repo}.json";
    kv3test::ScopedEnv api("KV3_GAMES_API", address.c_str());
    // Game 0 reports the same version its list offers, so its answer must be newest_installed.
    // That shows the installed version travels from this step through the job to the worker.
    launcher_steps().installed_version = [](Launcher&, std::int32_t g) {
        return g == 0 ? std::string("v1.12.0") : std::string();
    };
    Printed out;
    // The start function returns while the worker may still be running, so the answers can't be
    // read until done is seen set.
    start_games_lookup(*l);
    ASSERT_NE(l->games_lookup, nullptr);
    while (!l->games_lookup->done.load()) std::this_thread::yield();
    // The worker sets done as its last write, so the join returns soon after. It also makes sure
    // that the thread no longer touches the record, which it reaches through a plain pointer.
    l->games_lookup->thread.join();
    out.take();
    EXPECT_EQ(l->games_lookup->answers[0].state, upgrades::update::GameCheck::newest_installed);
    EXPECT_EQ(l->games_lookup->answers[0].release.tag, "v1.12.0");
    // No list was written for game 1, so its failure shows that one game's missing list doesn't
    // spoil the answer of another.
    EXPECT_EQ(l->games_lookup->answers[1].state, upgrades::update::GameCheck::check_failed);
}

// The same function serves two moments. With update_checking down the line says "update check at
// the start", with it up just "update". A newest verdict records its kind and text but makes no
// offer; a newer one also fills latest_verdict and prints the header line.
TEST_F(Lookups, TheLaunchersVerdictIsKeptAndOfferedWhenNewer) {
    using Kind = upgrades::update::Verdict::Kind;
    {
        Printed out;
        take_update_verdict(*l, verdict_of(Kind::newest, "v1.11.0", "This is the newest."));
        const std::string log = out.take();
        EXPECT_EQ(log, "kv3: launcher: update check at the start: This is the newest.\n");
        EXPECT_EQ(l->latest_verdict, nullptr);
        EXPECT_EQ(l->launcher_verdict_kind, 1);
    }
    // Raised by hand to stand for a check the player asked for, which changes the wording of the
    // printed line.
    l->update_checking = true;
    Printed out;
    take_update_verdict(*l, verdict_of(Kind::newer, "v1.12.0", "1.12.0 is out."));
    EXPECT_EQ(out.take(),
              "kv3: launcher: update: 1.12.0 is out.\nkv3: launcher: header UPDATE AVAILABLE 1.12.0\n");
    ASSERT_NE(l->latest_verdict, nullptr);
    EXPECT_EQ(l->latest_verdict->release.tag, "v1.12.0");
    EXPECT_EQ(l->launcher_verdict_text, "1.12.0 is out.");
}

// Each row sets the launcher's fields directly and runs update_summary once, with no lookup
// involved. State 3 counts as ready, state 1 as not reached, and state 4 adds nothing to the
// message. Launcher kind 2 is a failed check, which puts "the launcher" ahead of any game's name.
TEST_F(Lookups, TheSummaryLine) {
    struct Game {
        std::int32_t g;
        std::int32_t install_kind;  // 1: part of this program's package
        std::int32_t state;
        const char* tag;
    };
    struct Case {
        const char* name;
        // Games left out of a row keep whatever make() gives them, so a row lists only the slots
        // that matter to its message.
        std::vector<Game> games;
        std::int32_t launcher_kind;
        bool launcher_offer;
        const char* message;
        bool good;
    };
    const Case cases[] = {
        {"two games ready",
         {{0, 2, 3, "v1.12.0"}, {1, 3, 3, "vr-v1.3.0"}},
         1,
         false,
         "Ready to update: Korvash 3 1.12.0, Varrow's Reach 1.3.0.",
         true},
        {"the launcher not reached",
         {{0, 2, 4, "v1.12.0"}},
         2,
         false,
         "Couldn't check the launcher. Check your connection and try again.",
         false},
        {"the launcher and a game not reached",
         {{0, 2, 4, "v1.12.0"}, {1, 2, 1, ""}},
         2,
         false,
         "Couldn't check the launcher, Varrow's Reach. Check your connection and try again.",
         false},
        {"a game not reached",
         {{1, 2, 1, ""}},
         1,
         false,
         "Couldn't check Varrow's Reach. Check your connection and try again.",
         false},
        {"the launcher's update on offer", {{1, 2, 1, ""}}, 0, true, "", true},
        {"a game ready beats the offer",
         {{0, 2, 3, "v1.12.0"}},
         0,
         true,
         "Ready to update: Korvash 3 1.12.0.",
         true},
        {"the package's own games never count",
         {{0, 1, 3, "v1.12.0"}, {1, 1, 1, ""}},
         1,
         false,
         "Everything is up to date.",
         true},
        {"games not installed never count",
         {{0, 0, 3, "v1.12.0"}, {1, 0, 1, ""}},
         1,
         false,
         "Everything is up to date.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        for (const Game& g : c.games) {
            const std::size_t i = static_cast<std::size_t>(g.g);
            l->install_kind[i] = g.install_kind;
            l->update_state[i].state = g.state;
            l->update_state[i].release.tag = g.tag;
        }
        l->launcher_verdict_kind = c.launcher_kind;
        if (c.launcher_offer)
            l->latest_verdict = std::make_shared<upgrades::update::Verdict>(
                verdict_of(upgrades::update::Verdict::Kind::newer, "v1.12.0", "out"));
        // Without this flag update_summary returns at its first line and the message would stay
        // "Checking for updates...".
        l->update_checking = true;
        l->message = "Checking for updates...";
        // Set back after make() and right before the call, so that only builds made by the summary
        // itself are counted.
        builds = 0;
        Printed out;
        update_summary(*l);
        const std::string log = out.take();
        EXPECT_EQ(l->message, c.message);
        EXPECT_EQ(l->message_good, c.good);
        EXPECT_FALSE(l->update_checking);
        EXPECT_TRUE(has_line(log, std::string("kv3: launcher: updates: ") + c.message)) << log;
        // The offer opens whenever a newer launcher is known, even in the row where a ready game
        // takes the message.
        EXPECT_EQ(l->update_offer_open, c.launcher_offer);
        EXPECT_EQ(builds, 1);
    }
}

// The two records stand in for running lookups and never get a thread, so dropping them by hand
// plays the part of the window loop. A second check must start nothing and print nothing, yet
// still raise update_checking so that the summary comes once both are gone.
TEST_F(Lookups, ACheckWhileTheLookupsRunWaitsForThem) {
    l->games_lookup = std::make_unique<GamesLookup>();
    l->update_lookup = std::make_unique<UpdateLookup>();
    // The bare addresses are kept to prove that the records were not replaced; a non-null test
    // alone would also pass for new ones.
    GamesLookup* games = l->games_lookup.get();
    UpdateLookup* update = l->update_lookup.get();
    Printed out;
    check_for_updates(*l);
    EXPECT_EQ(out.take(), "");
    EXPECT_EQ(l->games_lookup.get(), games);  // nothing new started
    EXPECT_EQ(l->update_lookup.get(), update);
    EXPECT_TRUE(l->update_checking);
    EXPECT_EQ(l->message, "Checking for updates...");
    // The window loop takes one in: still waiting for the other.
    l->update_lookup.reset();
    // The games record is still there, so the guard returns early and the flag stays up for a
    // later call.
    update_summary(*l);
    EXPECT_TRUE(l->update_checking);
    l->games_lookup.reset();
    Printed last;
    update_summary(*l);
    EXPECT_EQ(last.take(), "kv3: launcher: updates: Everything is up to date.\n");
}

// A non-empty shot_path is what marks a check run, and with KV3_UPDATE_API unset the start
// function returns before it makes a record. That keeps such a run off the network, which the null
// update_lookup confirms.
TEST_F(Lookups, ACheckRunAsksNoUpdateWithoutTheDoor) {
    kv3test::ScopedEnv api("KV3_UPDATE_API", nullptr);
    l->opts.shot_path = (dir / "shot.bmp").string();
    Printed out;
    start_update_lookup(*l);
    EXPECT_EQ(out.take(), "kv3: launcher: update check at the start: not asked in a check run\n");
    EXPECT_EQ(l->update_lookup, nullptr);
}

TEST_F(Lookups, TheUpdateScreensNotes) {
    l->verdict = std::make_shared<upgrades::update::Verdict>();
    Printed none;
    update_notes(*l);
    EXPECT_EQ(none.take(), "");
    EXPECT_EQ(l->update_lines, std::vector<std::string>{"(No notes with this release.)"});

    l->verdict->release.notes = "## Mended\n\n- The picker answers.\n";
    Printed out;
    update_notes(*l);
    const std::vector<std::string> plain = tolvek::release_notes_lines(l->verdict->release.notes);
    EXPECT_EQ(l->update_lines, plain);
    ASSERT_FALSE(plain.empty());
    // A blank plain line wraps to no line at all.
    const auto shown = static_cast<std::size_t>(
        std::count_if(plain.begin(), plain.end(), [](const std::string& p) { return !p.empty(); }));
    // This holds only while each note is short enough to wrap to a single line; a longer note here
    // would print more lines than there are plain ones.
    EXPECT_EQ(lines_with(out.take(), "kv3: launcher: update notes: ").size(), shown);
}

}  // namespace
}  // namespace sdlfe::installs_test
