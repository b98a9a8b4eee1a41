// Uninstalling: the plan worked out for a copy installed without the launcher,
// its uninstaller run once through a recording shell only after the answer and
// only while the copy still plans the same, the launcher's own install removed
// while what links and junction stand-ins point at survives, the game files
// folder taken only when it is this system's own, and the job stopping when
// asked. Then the same through the game page's buttons.

#include "sdlfe/launcher_games/uninstall.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/launcher/settings_key.h"
#include "sdlfe/launcher_actions/actions.h"
#include "sdlfe/launcher_games/jobs.h"
#include "testing/testing.h"
#include "upgrades/update/game_check.h"

namespace fs = std::filesystem;
using platform::os::ShellRun;
using sdlfe::GameUninstaller;
using sdlfe::own::Progress;
using sdlfe::own::Result;

namespace {

// One call as the recording shell received it. The number and the keep-going function that come
// with a call are not kept.
struct ShellCall {
    std::string file, parameters, folder;
};

// Replaces the shell for the whole test so that no real program is started, and makes small copies
// of games to uninstall. The recording shell reads answer, uninstaller_removes and stop_inside at
// the moment it is called, so a test may change them between two runs.
class Uninstall : public ::testing::Test {
protected:
    void SetUp() override {
        sdlfe::games::set_uninstall_shell([this](const std::string& file, const std::string& parameters,
                                                 const std::string& folder, std::uint32_t,
                                                 const std::function<bool()>& keep_going) {
            calls.push_back({file, parameters, folder});
            // Plays the uninstaller's part by deleting the program beside it. This happens only
            // for an uninstaller that ran to its end; with uninstaller_removes off it ends without
            // having removed anything.
            if (answer == ShellRun::ended && uninstaller_removes)
                fs::remove(fs::path(file).parent_path() / "gls.exe");
            // Asks once whether to go on, as a shell does while it waits. The deletion above comes
            // first, so a test of stopping has to switch uninstaller_removes off to keep the
            // program.
            if (stop_inside && keep_going && !keep_going()) return ShellRun::stopped;
            return answer;
        });
    }
    // The shell is shared by the process and the function set above holds this fixture's address,
    // so it must be gone before the fixture is.
    void TearDown() override { sdlfe::games::set_uninstall_shell({}); }

    // A Glasswing copy its own setup installed, with its uninstallers.
    std::string setup_copy(const fs::path& dir, const std::vector<std::string>& files) {
        // The files are given relative to the copy's folder, and their content does not matter to
        // the plan. A name with a slash makes a folder: unins000.dat/x turns unins000.dat into
        // one. The program's path is returned, since plans are asked for by program.
        kv3test::write_file(dir / "gls.exe", "MZ glasswing");
        for (const std::string& f : files) kv3test::write_file(dir / f, "x");
        return (dir / "gls.exe").string();
    }
    // The launcher's own install of Korvash 3 with links out to canaries.
    fs::path installed() {
        const fs::path games = tmp / "games";
        kv3test::write_file(games / "kv3" / "kv3.exe", "MZ");
        // The record is what makes this folder the launcher's own install; remove_installed
        // refuses a folder without a real one.
        kv3test::write_file(games / "kv3" / "virirod-game.txt",
                            upgrades::update::install_record_text({"kv3", "v1.0.0", "k.zip", "", "github"}));
        kv3test::write_file(tmp / "outside" / "canary.txt", "alive");
        // One link to a folder and one to a file, both leading to the same canary: a removal that
        // followed either would show in its text. The games folder is returned, not the game's
        // own.
        fs::create_symlink(tmp / "outside", games / "kv3" / "linked-folder");
        fs::create_symlink(tmp / "outside" / "canary.txt", games / "kv3" / "linked-file");
        return games;
    }

    kv3test::TempDir tmp;
    // Keeps a trash folder set in the environment of whoever runs the tests from changing the
    // results. The AppImage test names one of its own.
    kv3test::ScopedEnv trash{"KV3_LAUNCHER_TRASH", nullptr};
    std::vector<ShellCall> calls;
    // By default the uninstaller runs to its end and takes its program with it; tests change only
    // what they need to differ.
    ShellRun answer = ShellRun::ended;
    bool uninstaller_removes = true;
    bool stop_inside = false;
    const sdlfe::games::UninstallWaits quick{1000, 2, 0};
};

// An uninstaller counts only as a pair: the .exe and a .dat with the same number, both regular
// files. Without a pair, the plan has nothing to run and carries the sentence that tells the
// person why.
TEST_F(Uninstall, ThePlanOfACopyFollowsWhatLiesBesideItsProgram) {
    struct Case {
        std::string name;
        std::vector<std::string> files;
        // 1 is an uninstaller to run, named in plan.first. 0 is nothing to run, with the reason in
        // plan.second.
        std::int32_t kind;
        std::string target;  // inside the copy's folder
        std::string why;
    };
    // With 000 and 001 both complete, 001 is taken. The pair is found in any mix of case, but the
    // plan keeps the spelling on the disk, UNINS000.EXE. In the last row a complete pair is passed
    // over because kv3vr.exe lies beside the program: running it would take the expansion away
    // too.
    const std::vector<Case> cases{
        {"no dat", {"unins000.exe"}, 0, "", "It is in a folder of its own: delete that yourself"},
        {"dat is a folder",
         {"unins000.exe", "unins000.dat/x"},
         0,
         "",
         "It is in a folder of its own: delete that yourself"},
        {"one", {"unins000.exe", "unins000.dat"}, 1, "unins000.exe", ""},
        {"the higher wins",
         {"unins000.exe", "unins000.dat", "unins001.exe", "unins001.dat"},
         1,
         "unins001.exe",
         ""},
        {"any case", {"UNINS000.EXE", "UNINS000.dat"}, 1, "UNINS000.EXE", ""},
        {"with the expansion",
         {"unins000.exe", "unins000.dat", "kv3vr.exe"},
         0,
         "",
         "It is in one package with Varrow's Reach"},
    };
    for (const Case& c : cases) {
        const fs::path dir = tmp / c.name;
        // The 4 is the game's index: it goes with Glasswing throughout these tests, as 0 goes with
        // Korvash 3.
        const GameUninstaller plan = sdlfe::games::uninstall_plan(setup_copy(dir, c.files), 4);
        EXPECT_EQ(plan.kind, c.kind) << c.name;
        // The plan holds a resolved path, so the expected one is resolved as well. The temporary
        // folder may itself be reached through a link, as on macOS, and the two spellings would
        // then differ.
        EXPECT_EQ(plan.first, c.target.empty() ? "" : (fs::weakly_canonical(dir) / c.target).string())
            << c.name;
        EXPECT_EQ(plan.second, c.why) << c.name;
    }
}

// Kind 2 is a copy that is one thing on the disk, with nothing to run. plan.first then names what
// would have to go.
TEST_F(Uninstall, AppImagesBundlesAndTheLaunchersOwnInstallsPlanAsSuch) {
    kv3test::write_file(tmp / "a" / "Glasswing.AppImage", "ELF");
    GameUninstaller plan = sdlfe::games::uninstall_plan((tmp / "a" / "Glasswing.AppImage").string(), 4);
    EXPECT_EQ(plan.kind, 2);
    EXPECT_EQ(plan.first, fs::weakly_canonical(tmp / "a" / "Glasswing.AppImage").string());

    // The ending is in capitals, so its case does not matter. The plan names the bundle's folder,
    // three levels above the program that was asked about.
    const fs::path bundle = tmp / "b" / "Glasswing.APP";
    kv3test::write_file(bundle / "Contents" / "MacOS" / "gls.exe", "MZ");
    plan = sdlfe::games::uninstall_plan((bundle / "Contents" / "MacOS" / "gls.exe").string(), 4);
    EXPECT_EQ(plan.kind, 2);
    EXPECT_EQ(plan.first, fs::weakly_canonical(bundle).string());

    const fs::path games = installed();
    plan = sdlfe::games::uninstall_plan((games / "kv3" / "kv3.exe").string(), 0);
    EXPECT_EQ(plan.kind, 0);
    // Also kind 0, but without a sentence: the launcher removes its own install itself, so there
    // is nothing to explain to the person.
    EXPECT_EQ(plan.second, "");
    EXPECT_EQ(sdlfe::games::uninstall_plan((tmp / "missing.exe").string(), 4).kind, 0);
}

// The plan the person was shown is handed back to run_uninstaller, which works it out again and
// runs nothing if the two differ. What runs is therefore what was agreed to, even if the folder
// changed in between.
TEST_F(Uninstall, TheUninstallerRunsOnceThroughTheShellOnlyWhileTheCopyPlansTheSame) {
    const fs::path dir = tmp / "gls";
    const std::string program = setup_copy(dir, {"unins000.exe", "unins000.dat"});
    const GameUninstaller shown = sdlfe::games::uninstall_plan(program, 4);
    ASSERT_EQ(shown.kind, 1);
    EXPECT_TRUE(calls.empty());  // working the plan out runs nothing

    // Replaced in between: a newer uninstaller beside it changes the plan.
    kv3test::write_file(dir / "unins001.exe", "x");
    // With the second pair complete the fresh plan names unins001.exe while the shown one names
    // unins000.exe, so the run is refused before the shell is called. Removing the pair below
    // makes the same shown plan good again.
    kv3test::write_file(dir / "unins001.dat", "x");
    std::string error;
    EXPECT_FALSE(sdlfe::games::run_uninstaller(program, 4, shown, error, {}, quick));
    EXPECT_EQ(error, "it is not where it was");
    EXPECT_TRUE(calls.empty());
    fs::remove(dir / "unins001.exe");
    fs::remove(dir / "unins001.dat");

    EXPECT_TRUE(sdlfe::games::run_uninstaller(program, 4, shown, error, {}, quick)) << error;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file, shown.first);
    EXPECT_EQ(calls[0].parameters, "/SILENT /NORESTART");
    // The file is gone because the recording shell deletes it. That is also what the success rests
    // on: an uninstaller that ended but left the program counts as a failure, as the next test
    // shows.
    EXPECT_FALSE(fs::exists(program));
}

TEST_F(Uninstall, TheShellsAnswersBecomeTheirClauses) {
    struct Case {
        ShellRun answer;
        // False in every row, so the program is still there each time and the clause depends on
        // the answer alone.
        bool removes;
        std::string error;
    };
    // Ended and timed out share their clause: in both the uninstaller was started and the program
    // is still there, which the person deals with in the same way. The other two never got as far
    // as running it.
    for (const Case& c :
         {Case{ShellRun::declined, false, "Windows was not allowed to"},
          Case{ShellRun::not_started, false, "its uninstaller did not start"},
          Case{ShellRun::ended, false, "it is still there: close the game and try again"},
          Case{ShellRun::timed_out, false, "it is still there: close the game and try again"}}) {
        // The plan is worked out anew right before the run, so none of these failures can come
        // from a plan that changed.
        const std::string program = setup_copy(tmp / "gls", {"unins000.exe", "unins000.dat"});
        answer = c.answer;
        uninstaller_removes = c.removes;
        std::string error;
        EXPECT_FALSE(sdlfe::games::run_uninstaller(program, 4, sdlfe::games::uninstall_plan(program, 4),
                                                   error, {}, quick));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(fs::exists(program));
    }
}

// The environment decides this one: without a trash folder named, the AppImage is refused and
// stays. With one named, it is moved there under its own name and not deleted.
TEST_F(Uninstall, AnAppImageGoesOnlyIntoTheTrashFolderNamed) {
    kv3test::write_file(tmp / "a" / "gls.AppImage", "ELF");
    const std::string program = (tmp / "a" / "gls.AppImage").string();
    const GameUninstaller shown = sdlfe::games::uninstall_plan(program, 4);
    std::string error;
    EXPECT_FALSE(sdlfe::games::run_uninstaller(program, 4, shown, error, {}, quick));
    EXPECT_EQ(error, "it is not a Windows program");
    EXPECT_TRUE(fs::exists(program));

    fs::create_directories(tmp / "trash");
    // Covers the fixture's own setting until this test's end. As a local it is destroyed before
    // the fixture's members, so the two are undone in reverse order.
    kv3test::ScopedEnv to{"KV3_LAUNCHER_TRASH", (tmp / "trash").c_str()};
    // The plan from before the trash folder was named is still accepted: it depends on the copy,
    // not on where the copy would go.
    EXPECT_TRUE(sdlfe::games::run_uninstaller(program, 4, shown, error, {}, quick)) << error;
    EXPECT_TRUE(fs::exists(tmp / "trash" / "gls.AppImage"));
    EXPECT_TRUE(calls.empty());
}

TEST_F(Uninstall, TheLaunchersInstallGoesAndWhatItsLinksPointAtStays) {
    const fs::path games = installed();
    std::string error;
    ASSERT_TRUE(sdlfe::games::remove_installed(games.string(), 0, error)) << error;
    // symlink_status makes sure that not even a link is left under the name. The check of .kv3.old
    // after it shows that no set-aside copy stays behind either.
    EXPECT_FALSE(fs::exists(fs::symlink_status(games / "kv3")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(games / ".kv3.old")));
    EXPECT_EQ(kv3test::read_file(tmp / "outside" / "canary.txt"), "alive");
}

TEST_F(Uninstall, AJunctionStandInOrALinkedMarkIsNotTheLaunchersInstall) {
    // The games folder's entry is a link to the real install.
    const fs::path real = tmp / "real";
    // A complete install with a real record, only not inside the games folder. If the link to it
    // were followed, everything about it would look right.
    kv3test::write_file(real / "kv3.exe", "MZ");
    kv3test::write_file(real / "virirod-game.txt",
                        upgrades::update::install_record_text({"kv3", "v1.0.0", "k.zip", "", "github"}));
    fs::create_directories(tmp / "games");
    fs::create_symlink(real, tmp / "games" / "kv3");
    std::string error;
    EXPECT_FALSE(sdlfe::games::remove_installed((tmp / "games").string(), 0, error));
    EXPECT_EQ(error, (tmp / "games" / "kv3").string() + " is not a game the launcher installed");
    EXPECT_TRUE(fs::exists(real / "kv3.exe"));

    // A real folder whose mark is only a link to a mark elsewhere.
    fs::remove(tmp / "games" / "kv3");
    // Now the folder is real and only the record is a link. Its text would pass when read through
    // the link, so the refusal shows that the record itself has to be a regular file.
    kv3test::write_file(tmp / "games" / "kv3" / "kv3.exe", "MZ");
    fs::create_symlink(real / "virirod-game.txt", tmp / "games" / "kv3" / "virirod-game.txt");
    EXPECT_FALSE(sdlfe::games::remove_installed((tmp / "games").string(), 0, error));
    EXPECT_TRUE(fs::exists(tmp / "games" / "kv3" / "kv3.exe"));
    // Another game's record.
    EXPECT_FALSE(sdlfe::games::remove_installed((tmp / "games").string(), 1, error));
    // An empty games folder is refused too, so it can't turn into a path relative to wherever the
    // program runs.
    EXPECT_FALSE(sdlfe::games::remove_installed("", 0, error));
}

TEST_F(Uninstall, TheGameFilesFolderGoesOnlyWhenItIsThisSystemsOwn) {
    struct Case {
        std::string name;
        // Tells whether the game files went as well. The game itself is removed in every row, so
        // false stands for a job half done, and the message has to say which half.
        bool ok;
        std::string message_start;
    };
    const std::vector<Case> cases{
        {"own", true, "Korvash 3 was uninstalled, with its game files."},
        {"no mark", false, "The game was removed; its game files were left alone: "},
        {"linked mark", false, "The game was removed; its game files were left alone: "},
        {"junction", false, "The game was removed; its game files were left alone: "},
        {"leftover", false, "The game was removed; its game files were left alone: "},
    };
    for (const Case& c : cases) {
        const fs::path root = tmp / c.name;
        fs::create_directories(root);
        const fs::path games = root / "games";
        kv3test::write_file(games / "kv3" / "kv3.exe", "MZ");
        kv3test::write_file(games / "kv3" / "virirod-game.txt",
                            upgrades::update::install_record_text({"kv3", "v1.0.0", "k.zip", "", "github"}));
        fs::path files = root / "data" / "install";
        // This folder always carries a real mark. The junction row links to the whole folder and
        // the linked mark row to the mark alone, so both would pass if links were followed.
        const fs::path real_files = root / "elsewhere" / "install";
        kv3test::write_file(real_files / "kv3-install.txt", "mark");
        kv3test::write_file(root / "outside" / "canary.txt", "alive");
        if (c.name == "junction") {
            fs::create_directories(files.parent_path());
            fs::create_symlink(real_files, files);
        } else {
            kv3test::write_file(files / "data.qbd", "d");
            // A link out of the folder in every row but the junction one. In the "own" row it is
            // removed along with the folder, and the canary has to survive that.
            fs::create_symlink(root / "outside", files / "linked");
            if (c.name == "own" || c.name == "leftover")
                kv3test::write_file(files / "kv3-install.txt", "mark");
            if (c.name == "linked mark")
                fs::create_symlink(real_files / "kv3-install.txt", files / "kv3-install.txt");
            // The folder is properly marked here, but .install.removing, its own name with a dot
            // before and .removing after, is already taken beside it. The job leaves both alone
            // and does not clear what it finds there.
            if (c.name == "leftover")
                kv3test::write_file(files.parent_path() / ".install.removing" / "x", "x");
        }
        // The empty program and plan mean that no uninstaller is involved: the game at index 0 is
        // removed from the games folder, then the listed folders.
        const Result r = sdlfe::games::uninstall_job(games.string(), 0, {files.string()}, "Korvash 3", "", {},
                                                     [](const Progress&) { return true; });
        EXPECT_EQ(r.ok, c.ok) << c.name;
        EXPECT_EQ(r.message.rfind(c.message_start, 0), 0u) << c.name << ": " << r.message;
        EXPECT_FALSE(fs::exists(games / "kv3")) << c.name;
        // Gone exactly when the job was ok. The entry itself is looked at, so a junction still in
        // place counts as there.
        EXPECT_EQ(fs::exists(fs::symlink_status(files)), !c.ok) << c.name;
        EXPECT_EQ(kv3test::read_file(root / "outside" / "canary.txt"), "alive") << c.name;
        EXPECT_TRUE(fs::exists(real_files / "kv3-install.txt")) << c.name;
    }
}

TEST_F(Uninstall, UninstallKeepsTheGameFilesAndSaysSo) {
    const fs::path games = installed();
    // The list of game files folders is empty, so only the game is removed, and the message names
    // what was kept.
    const Result r = sdlfe::games::uninstall_job(games.string(), 0, {}, "Korvash 3", "", {},
                                                 [](const Progress&) { return true; });
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "Korvash 3 was uninstalled. Your pilots, saves, settings and mods are kept.");
}

TEST_F(Uninstall, TheJobStopsWhenAskedBeforeEachStepAndWhileTheUninstallerRuns) {
    const fs::path games = installed();
    std::vector<std::string> stages;
    Result r =
        sdlfe::games::uninstall_job(games.string(), 0, {}, "Korvash 3", "", {}, [&](const Progress& p) {
            // Refuses at the first report. The stage is told before the step begins, so the answer
            // comes in time: there is exactly one stage and the game is untouched.
            stages.push_back(p.stage);
            return false;
        });
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(stages, std::vector<std::string>{"Removing the game"});
    EXPECT_TRUE(fs::exists(games / "kv3" / "kv3.exe"));

    // While the uninstaller runs: the shell is told to stop waiting.
    const std::string program = setup_copy(tmp / "gls", {"unins000.exe", "unins000.dat"});
    const GameUninstaller plan = sdlfe::games::uninstall_plan(program, 4);
    stop_inside = true;
    // The recording shell would otherwise delete gls.exe before it asks whether to go on.
    uninstaller_removes = false;
    int asked = 0;
    stages.clear();
    r = sdlfe::games::uninstall_job("", 4, {}, "Glasswing", program, plan, [&](const Progress& p) {
        stages.push_back(p.stage);
        // Yes the first time, which lets the uninstaller start, and no the second time, asked from
        // inside the shell while it waits. So the shell was called once, yet the job ends as
        // stopped.
        return ++asked == 1;
    });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(r.message, "Nothing was removed: stopped while its uninstaller was running.");
    EXPECT_EQ(stages.front(), "Its uninstaller is running");
}

// The game page's UNINSTALL and its answer remove the launcher's install through the real job.
TEST_F(Uninstall, ThePagesUninstallAndItsAnswerRemoveTheInstall) {
    // The steps are tables shared by the process. They are cleared first so that nothing from
    // another test remains, then the actions and the games fill in theirs.
    sdlfe::reset_launcher_steps();
    sdlfe::reset_action_steps();
    sdlfe::use_launcher_actions();
    // An empty step in place of the real one, so the launcher runs without a screen being built.
    sdlfe::launcher_steps().build_screen = [](sdlfe::Launcher&) {};
    sdlfe::use_launcher_games();
    fs::create_directories(tmp / "data");
    sdlfe::LauncherOptions opts;
    opts.data_folder = (tmp / "data").string();
    opts.sounds = false;
    auto l = std::make_unique<sdlfe::Launcher>(opts);
    const fs::path games = installed();
    l->games_folder = games.string();
    // The install was made after the launcher, so the launcher is told about it by hand.
    l->in_games_folder[0] = true;
    sdlfe::launcher_steps().activate(*l, 170);
    // Up to here only the question has been put and nothing is removed. The job is created by the
    // activation after it, and l->work holds it.
    sdlfe::launcher_steps().activate(*l, 182);
    EXPECT_TRUE(l->uninstall_asked);
    sdlfe::launcher_steps().activate(*l, 186);
    ASSERT_TRUE(l->work);
    // Brings the job to its end and hands its result to the page, so the checks below need no
    // waiting. The ASSERT before it is there because this needs a job.
    sdlfe::launcher_steps().finish_work(*l);
    EXPECT_FALSE(l->work);
    EXPECT_FALSE(fs::exists(games / "kv3"));
    EXPECT_EQ(l->message, "Korvash 3 was uninstalled. Your pilots, saves, settings and mods are kept.");
    EXPECT_EQ(l->screen, sdlfe::screen_game);
    // The page is settled again: the copy is gone from the games folder.
    EXPECT_FALSE(l->in_games_folder[0]);
    EXPECT_EQ(l->install_kind[0], 0);
    EXPECT_EQ(kv3test::read_file(tmp / "outside" / "canary.txt"), "alive");
    // The launcher goes while its steps are still in place; only then are the tables cleared for
    // the next test.
    l.reset();
    sdlfe::reset_launcher_steps();
    sdlfe::reset_action_steps();
}

// A linked copy's UNINSTALL on its page: the question runs nothing, its
// answer runs the copy's own uninstaller once through the shell, and the
// link is forgotten. A copy that plans nothing is not uninstalled at all.
TEST_F(Uninstall, ALinkedCopysUninstallerRunsOnceAfterTheAnswer) {
    sdlfe::reset_launcher_steps();
    sdlfe::reset_action_steps();
    sdlfe::use_launcher_actions();
    sdlfe::launcher_steps().build_screen = [](sdlfe::Launcher&) {};
    sdlfe::use_launcher_games();
    fs::create_directories(tmp / "data");
    sdlfe::LauncherOptions opts;
    opts.data_folder = (tmp / "data").string();
    opts.sounds = false;
    auto l = std::make_unique<sdlfe::Launcher>(opts);
    l->games_folder = (tmp / "games").string();
    const std::string program = setup_copy(tmp / "gls", {"unins000.exe", "unins000.dat"});
    // The link is kept twice, in the settings on the disk and in the launcher's memory. Both are
    // checked after the uninstall, because a link left in the settings would be back at the next
    // start.
    sdlfe::write_settings_key(opts.data_folder, "link_gls", program);
    l->linked_program[4] = program;
    // Set by hand, as the page would have it before the question. The job compares it with a plan
    // of its own, so it has to match what is on the disk.
    l->game_uninstaller[4] = sdlfe::games::uninstall_plan(program, 4);
    ASSERT_EQ(l->game_uninstaller[4].kind, 1);

    sdlfe::launcher_steps().activate(*l, 174);
    sdlfe::launcher_steps().activate(*l, 185);
    EXPECT_TRUE(l->uninstall_asked);
    // Sets this question apart from the one for the launcher's own install: a good answer here has
    // to forget the link as well.
    EXPECT_TRUE(l->uninstall_unlinks);
    EXPECT_TRUE(calls.empty());
    sdlfe::launcher_steps().activate(*l, 186);
    ASSERT_TRUE(l->work);
    sdlfe::launcher_steps().finish_work(*l);
    // An ASSERT because calls[0] is read next. Exactly one call also shows that the question and
    // its answer did not each start the uninstaller.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(fs::path(calls[0].file).filename(), "unins000.exe");
    EXPECT_EQ(calls[0].parameters, "/SILENT /NORESTART");
    EXPECT_EQ(l->message, "Glasswing was uninstalled. Your pilots, saves, settings and mods are kept.");
    EXPECT_EQ(sdlfe::read_settings_key(opts.data_folder, "link_gls"), "");
    EXPECT_TRUE(l->linked_program[4].empty());

    // A copy in a folder of its own plans nothing: its answer starts no job.
    const std::string alone = setup_copy(tmp / "alone", {});
    // No uninstaller lies beside this program, so its plan is kind 0. The same three activations
    // as before now create no job, and the count of calls stays at the 1 from the first half.
    l->linked_program[4] = alone;
    l->game_uninstaller[4] = sdlfe::games::uninstall_plan(alone, 4);
    sdlfe::launcher_steps().activate(*l, 174);
    sdlfe::launcher_steps().activate(*l, 185);
    sdlfe::launcher_steps().activate(*l, 186);
    EXPECT_FALSE(l->work);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(fs::exists(alone));
    l.reset();
    sdlfe::reset_launcher_steps();
    sdlfe::reset_action_steps();
}

}  // namespace

namespace {

// A copy taken into use removes only the launcher's own earlier "install" copy.
TEST(TakeInstall, OnlyTheLaunchersOwnEarlierCopyGoes) {
    struct Case {
        std::string name;
        std::string log;  // empty: nothing said, nothing removed
        bool gone;
    };
    // The earlier copy goes only if it is a real folder, holds a real record and is not the folder
    // being taken into use. A link is left and the log says so; the last three rows pass in
    // silence, so nothing claims that a copy was dropped.
    const std::vector<Case> cases{
        {"moved", "removed", true},   {"junction", "left: it is a link", false},
        {"same", "", false},          {"no record", "", false},
        {"linked record", "", false},
    };
    for (const Case& c : cases) {
        // Made inside the loop, so each row starts with an empty folder and the launcher finds no
        // settings from the row before.
        kv3test::TempDir tmp;
        sdlfe::reset_launcher_steps();
        sdlfe::reset_action_steps();
        sdlfe::launcher_steps().build_screen = [](sdlfe::Launcher&) {};
        const fs::path data = tmp / "data";
        const fs::path candidate = data / "install";
        const fs::path real = tmp / "real";
        kv3test::write_file(real / "kv3-install.txt", "mark");
        kv3test::write_file(tmp / "outside" / "canary.txt", "alive");
        if (c.name == "junction") {
            fs::create_directories(data);
            fs::create_symlink(real, candidate);
        } else {
            kv3test::write_file(candidate / "game.qbd", "d");
            // Present in every row but the junction one. In the "moved" row the earlier copy is
            // removed with this link inside it, and the canary must still be there.
            fs::create_symlink(tmp / "outside", candidate / "linked");
            if (c.name == "linked record")
                fs::create_symlink(real / "kv3-install.txt", candidate / "kv3-install.txt");
            else if (c.name != "no record")
                kv3test::write_file(candidate / "kv3-install.txt", "mark");
        }
        // In the "same" row the new folder is the old one. Removing the earlier copy there would
        // delete the install that was just chosen.
        const fs::path next = c.name == "same" ? candidate : tmp / "next";
        fs::create_directories(next);
        sdlfe::LauncherOptions opts;
        opts.data_folder = data.string();
        opts.sounds = false;
        auto l = std::make_unique<sdlfe::Launcher>(opts);
        // Tells the launcher which copy it used until now; this is the one take_install has to
        // decide about.
        l->korv3_install_known = true;
        l->korv3_install_folder = candidate.string();
        ::testing::internal::CaptureStdout();
        sdlfe::take_install(*l, next.string(), "1.2", "Found Korvash 3.");
        const std::string out = ::testing::internal::GetCapturedStdout();
        // The fixed start of the log line, with the earlier folder in it. Rows that expect silence
        // look for this start alone, so any outcome after it would fail them.
        const std::string line =
            "kv3: launcher: the earlier copy in " + candidate.string() + " is no longer used: ";
        if (c.log.empty())
            EXPECT_EQ(out.find(line), std::string::npos) << c.name << ": " << out;
        else
            EXPECT_NE(out.find(line + c.log + "\n"), std::string::npos) << c.name << ": " << out;
        EXPECT_EQ(!fs::exists(fs::symlink_status(candidate)), c.gone) << c.name;
        // The new folder is taken into use in every row, whether or not the earlier copy could go.
        EXPECT_EQ(l->korv3_install_folder, next.string());
        EXPECT_TRUE(fs::exists(real / "kv3-install.txt")) << c.name;
        EXPECT_EQ(kv3test::read_file(tmp / "outside" / "canary.txt"), "alive") << c.name;
        l.reset();
        sdlfe::reset_launcher_steps();
        sdlfe::reset_action_steps();
    }
}

}  // namespace
