// A job's end taken in: each kind's screen, message, kv3.cfg lines and next
// step, the data move's rebasing and "--write-dir", the download check's
// question, the update's restart and the uninstall of a game.
#include <string>
#include <vector>

#include "platform/shown_path.h"
#include "sdlfe/launcher_actions/tests/actions_fixture.h"

namespace sdlfe::actions_test {
namespace {

// Feeds finished jobs to the launcher and checks the state their ends leave behind. A test sets
// fields on the launcher, passes a kind and a Result to job_ends, then reads the screen, message,
// question and settings; job_ends also returns what was printed, which has_line searches. Steps
// that lead further are recorded as text in calls, so tests that end several jobs clear that list
// where they must tell them apart. State carries over from one job_ends to the next on the same
// launcher, and several tests build on that order.
class Finish : public ActionsTest {};

TEST(WriteDir, ReplacedWhereItHasAValueElseAppended) {
    struct Case {
        Lines args;
        Lines after;
    };
    // The argument after "--write-dir" is taken as its value whatever it says. In the last row the
    // second "--write-dir" is therefore the first one's value and is overwritten, leaving a single
    // pair. In the row before it the option comes last and has no value: it stays as it is, and a
    // full pair is appended behind it. Where the option is repeated, both values are replaced, so
    // no old folder is left for a reader that takes the first or the last.
    const Case cases[] = {
        {{}, {"--write-dir", "/new"}},
        {{"-nofmv"}, {"-nofmv", "--write-dir", "/new"}},
        {{"--write-dir", "/a", "-x", "--write-dir", "/b"},
         {"--write-dir", "/new", "-x", "--write-dir", "/new"}},
        {{"-x", "--write-dir"}, {"-x", "--write-dir", "--write-dir", "/new"}},
        {{"--write-dir", "--write-dir"}, {"--write-dir", "/new"}},
    };
    for (const Case& c : cases) {
        Lines args = c.args;
        replace_write_dir(args, "/new");
        EXPECT_EQ(args, c.after);
    }
}

TEST_F(Finish, EveryKindLogsItsResultAndEmptiesTheJob) {
    own::Result r = result(false, "It failed.");
    // The detail is joined to the message with " | " in the log line; the success further down has
    // none and logs its message alone.
    r.detail = "errno 5";
    const std::string out = job_ends(WorkKind::remove_old, r);
    EXPECT_TRUE(has_line(out, "kv3: launcher: It failed. | errno 5"));
    EXPECT_FALSE(l->work);
    EXPECT_EQ(l->screen, screen_main);
    EXPECT_FALSE(l->message_good);
    EXPECT_TRUE(
        has_line(job_ends(WorkKind::remove_old, result(true, "Removed.")), "kv3: launcher: Removed."));
}

// One row of the table: how the job ended, then the screen and the message tone expected. ok and
// cancelled go into the Result, while served is put on the launcher as served_running before the
// end.
struct EndCase {
    WorkKind kind;
    bool ok, cancelled, served;
    std::int32_t screen;
    bool good;
};

TEST_F(Finish, EachKindsScreenAndMessageByItsEnd) {
    // A cancel isn't treated alike for all kinds. It counts as good for move_data, add_disc,
    // update, install_game, original and the two kit kinds, but not for remove_old, patch or
    // uninstall, and for a look only when it was served. A successful patch still lands on the
    // find screen, because a new launcher knows of no install.
    const EndCase cases[] = {
        {WorkKind::move_data, false, false, false, screen_data, false},
        {WorkKind::move_data, false, true, false, screen_data, true},
        {WorkKind::remove_old, true, false, false, screen_main, true},
        {WorkKind::remove_old, false, true, false, screen_main, false},
        {WorkKind::patch, true, false, false, screen_find, true},  // no install known yet
        {WorkKind::patch, false, true, false, screen_find, false},
        {WorkKind::install, false, false, false, screen_find, false},
        {WorkKind::look, false, false, false, screen_find, false},
        {WorkKind::look, false, true, false, screen_find, false},  // not the look's quiet end
        {WorkKind::look, false, true, true, screen_find, true},
        {WorkKind::look, false, false, true, screen_find, false},
        {WorkKind::add_disc, true, false, false, screen_notes, true},
        {WorkKind::add_disc, false, true, false, screen_notes, true},
        {WorkKind::add_disc, false, false, true, screen_notes, false},
        {WorkKind::update, false, false, false, screen_update, false},
        {WorkKind::update, false, true, false, screen_update, true},
        {WorkKind::install_game, true, false, false, screen_main, true},
        {WorkKind::install_game, false, true, false, screen_main, true},
        {WorkKind::install_game, false, false, false, screen_main, false},
        {WorkKind::uninstall, true, false, false, screen_game, true},
        {WorkKind::uninstall, false, true, false, screen_game, false},
        {WorkKind::kit_look, false, true, false, screen_find, true},
        {WorkKind::kit_look, false, false, false, screen_find, false},
        {WorkKind::kit_install, false, true, false, screen_find, true},
        {WorkKind::kit_install, false, false, false, screen_find, false},
        {WorkKind::original, false, false, false, screen_find, false},
        {WorkKind::original, false, true, false, screen_find, true},
    };
    for (const EndCase& c : cases) {
        // A new launcher for each row, so that no install, question or flag from an earlier end
        // can sway this one.
        l = std::make_unique<Launcher>(opts);
        l->screen = screen_work;
        l->served_running = c.served;
        // Starts from the opposite of the expected value, so a row passes only if the end itself
        // writes it. screen_work serves the same purpose for the screen, as no row expects it.
        l->message_good = !c.good;
        job_ends(c.kind, result(c.ok, "The job's words.", c.cancelled));
        // The kind is printed as a number beside the three flags, so a failing row can be found in
        // the table.
        const int k = static_cast<int>(c.kind);
        EXPECT_EQ(l->screen, c.screen) << k << " " << c.ok << c.cancelled << c.served;
        EXPECT_EQ(l->message_good, c.good) << k << " " << c.ok << c.cancelled << c.served;
        EXPECT_FALSE(l->work);
        EXPECT_FALSE(l->served_running);
    }
}

TEST_F(Finish, AServedJobHasItsGamesStatusAskedAgain) {
    l->served_running = true;
    l->served_game = 2;
    // Both games are marked as asked, and only the served one may lose its mark: game 2 is asked
    // again while the answer for game 0 is kept.
    l->status_done[2] = true;
    l->status_done[0] = true;
    job_ends(WorkKind::remove_old, result(true, "ok"));
    EXPECT_FALSE(l->served_running);
    EXPECT_FALSE(l->status_done[2]);
    EXPECT_TRUE(l->status_done[0]);
}

TEST_F(Finish, DataMoveRebasesInsideTheOldFolderAndReplacesWriteDir) {
    l->current_game = 0;
    // A path is rebased when it lies under move_from, and the rest of it is kept:
    // "/old/data/install" becomes "/new/data/install".
    l->move_from = "/old/data";
    l->move_to = "/new/data";
    l->korv3_install_known = true;
    l->korv3_install_folder = "/old/data/install";
    l->opts.korv3_install = "/games/kv3";  // outside: kept
    l->kv1_data_folder = "/old/data/kv1";
    // The new folder must reach the game's arguments too, or "--write-dir" would go on naming the
    // old copy.
    l->opts.game_args = {"--write-dir", "/old/data", "-nofmv"};
    own::Result r = result(true, "Moved.");
    // The result's lines are kept apart in move_lines; the question quotes only the message.
    r.lines = {"kv3.cfg", "saves"};
    job_ends(WorkKind::move_data, r);
    EXPECT_EQ(l->korv3_install_folder, "/new/data/install");
    EXPECT_EQ(l->opts.korv3_install, "/games/kv3");
    EXPECT_EQ(l->kv1_data_folder, "/new/data/kv1");
    EXPECT_EQ(l->opts.data_folder, "/new/data");
    EXPECT_EQ(l->opts.game_args, (Lines{"--write-dir", "/new/data", "-nofmv"}));
    EXPECT_EQ(l->move_lines, (Lines{"kv3.cfg", "saves"}));
    EXPECT_EQ(l->question, "Moved.\n\nThe old copy is still in /old/data.\nRemove it? Log files stay there.");
    // Question 3 is about removing the old copy. The move ends by asking it, and the removal is a
    // job of its own, remove_old.
    EXPECT_EQ(l->question_kind, 3);
    EXPECT_EQ(l->screen, screen_confirm);
    EXPECT_EQ(calls, Lines{"game_statuses"});

    job_ends(WorkKind::move_data, result(false, "Stopped.", true));
    EXPECT_EQ(l->screen, screen_data);
    EXPECT_TRUE(l->message_good);
}

TEST_F(Finish, DataMoveOfTheExpansionWritesItsNewPlace) {
    // Game 1 has its own fields: the install under vr_folder is rebased, and the new data folder
    // goes into vr_data_folder.
    l->current_game = 1;
    const std::string old = (dir / "vrdata").string();
    const std::string now = (dir / "vrnew").string();
    l->move_from = old;
    l->move_to = now;
    l->vr_folder = old + "/install";
    job_ends(WorkKind::move_data, result(true, "Moved."));
    EXPECT_EQ(l->vr_folder, now + "/install");
    EXPECT_EQ(l->opts.vr_install_value, now + "/install");
    // The setting is read from the launcher's own data folder, not from the folder the expansion's
    // data has just moved to.
    EXPECT_EQ(read_settings_key(opts.data_folder, "vr_install"), now + "/install");
    EXPECT_EQ(l->opts.vr_data_folder, now);
}

TEST_F(Finish, PatchAndInstallWriteTheInstallAndGoOn) {
    own::Result r = result(true, "Installed.");
    r.lines = {"Music added.", "Movies too."};
    r.path = (dir / "game").string();
    // The stub stands in for the lookup and supplies the version. The "1.2" handed to
    // use_korv3_copy comes from here, so the lookup has to run before the copy is taken into use.
    launcher_steps().lookup_installs = [this](Launcher& x) {
        call("lookup_installs");
        x.korv3_install_known = true;
        x.korv3_install_folder = x.opts.korv3_install;
        x.korv3_install_data = "1.2";
    };
    job_ends(WorkKind::install, r);
    EXPECT_EQ(read_settings_key(opts.data_folder, "install"), r.path);
    EXPECT_EQ(l->opts.korv3_install, r.path);
    // Message and lines become one text joined with spaces: "Installed." and the two lines give
    // "Installed. Music added. Movies too."
    EXPECT_EQ(calls, (Lines{"lookup_installs",
                            "use_korv3_copy " + r.path + " | 1.2 | Installed. Music added. Movies too."}));

    // The patch shows its message where the install is known: main when ok, find when not.
    calls.clear();
    // The lookup stub left korv3_install_known set, which is why a good patch now ends on the main
    // screen and not on the find screen as in the table.
    job_ends(WorkKind::patch, result(true, "Patched."));
    EXPECT_EQ(l->screen, screen_main);
    EXPECT_EQ(l->message, "Patched.");
    job_ends(WorkKind::patch, result(false, "Not a patch."));
    EXPECT_EQ(l->screen, screen_find);
    EXPECT_FALSE(l->message_good);

    // Varrow's Reach: the copy settled, nothing written here.
    l->current_game = 1;
    calls.clear();
    r.path = "/vr/copy";
    // calls is compared whole, so this also shows that neither the lookup nor use_korv3_copy is
    // reached for the expansion. The result still carries its two lines, but only the message is
    // passed on.
    job_ends(WorkKind::install, r);
    EXPECT_EQ(calls, Lines{"settle_expansion_copy /vr/copy | Installed."});
}

TEST_F(Finish, AnInstallDeletesTheDownloadedOriginalFiles) {
    l->original_download = "/tmp/original.zip";
    // What happens to the file depends on how the look ends: a found one may still be installed
    // from, so it must outlive a good look, while a failed look gives it up.
    job_ends(WorkKind::look, result(true, "Found."));
    EXPECT_EQ(l->original_download, "/tmp/original.zip");  // a look that found something keeps it
    calls.clear();
    job_ends(WorkKind::look, result(false, "Nothing."));
    // Checks the first recorded call, so the deletion has to come ahead of anything else this end
    // does.
    EXPECT_EQ(calls.front(), "delete_original_download /tmp/original.zip");
}

TEST_F(Finish, ALookShowsThePlateOrTakesTheLaunchersOwnInstall) {
    l->look_result = std::make_shared<LookResult>();
    // A quiet look reports ok but has nothing to put on a plate: it stays on the find screen and
    // its message stands as good.
    l->look_result->quiet = true;
    job_ends(WorkKind::look, result(true, "Stopped."));
    EXPECT_EQ(l->screen, screen_find);
    EXPECT_TRUE(l->message_good);
    l->look_result->quiet = false;
    job_ends(WorkKind::look, result(false, "Not the game."));
    EXPECT_FALSE(l->message_good);

    l->look_result->found = 1;
    l->look_result->install = true;
    l->look_result->path = (dir / "copy").string();
    // The plate takes its path and text from look_result; the job's own "Found it." doesn't appear
    // in the call.
    l->look_result->plate_text = "An installed copy of Korvash 3 version 1.2.";
    job_ends(WorkKind::look, result(true, "Found it."));
    EXPECT_EQ(calls, Lines{"show_found_plate " + l->look_result->path +
                           " | An installed copy of Korvash 3 version 1.2."});

    // The launcher's own copy (its kv3-install.txt): checked and taken into use.
    calls.clear();
    // The presence of this file in the found folder is what leads to a check instead of a plate;
    // the look's result is the same as before.
    kv3test::write_file(dir / "copy" / "kv3-install.txt", "record");
    action_steps().check_folder_job = [](const std::string& folder, const std::string&, bool expansion) {
        own::Result r = result(true, "Found Korvash 3 1.2.");
        // If the folder were checked as the expansion, "?" would turn up in the recorded call; the
        // "1.2" expected there shows it wasn't.
        r.version = expansion ? "?" : "1.2";
        r.path = folder;
        return r;
    };
    job_ends(WorkKind::look, result(true, "Found it."));
    EXPECT_EQ(calls, Lines{"use_korv3_copy " + l->look_result->path + " | 1.2 | Found Korvash 3 1.2."});
    // A failed check puts its own message in place of the look's good one, and neither a plate nor
    // use_korv3_copy follows.
    action_steps().check_folder_job = [](const std::string&, const std::string&, bool) {
        return result(false, "Its files are damaged.");
    };
    calls.clear();
    job_ends(WorkKind::look, result(true, "Found it."));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(l->message, "Its files are damaged.");
    EXPECT_EQ(l->screen, screen_find);
}

TEST_F(Finish, AServedLookTakesTheCopyWhereItIs) {
    l->served_running = true;
    l->served_message->in_place = false;
    // With an empty served path the plate falls back on install_source, the file that was picked.
    l->served_message->path = "";
    l->install_source = "/picked/game.iso";
    job_ends(WorkKind::look, result(true, "Found."));
    EXPECT_EQ(calls, Lines{"show_found_plate /picked/game.iso | Found."});

    calls.clear();
    // The previous end cleared served_running, so it has to be set again for this one to count as
    // served.
    l->served_running = true;
    // A copy marked in_place is used from the folder in where, and no plate is shown for it.
    l->served_message->in_place = true;
    l->served_message->where = "/old/kv3";
    l->status_done[0] = true;
    // Empty data stands for an unknown version. It is passed on as "unknown" and put into words
    // for the player, in place of the job's "Found."
    l->status[0].data = "";
    job_ends(WorkKind::look, result(true, "Found."));
    EXPECT_EQ(calls,
              Lines{"use_korv3_copy /old/kv3 | unknown | Found Korvash 3 (a version we don't know, perhaps "
                    "modded) at " +
                    platform::shown_path("/old/kv3") + "."});
}

TEST_F(Finish, DiscAddAsksAboutTheMusicThatDidNotCome) {
    // Music was expected and the result reports no tracks, so even a successful add ends in
    // question 8. The question takes over the message, which is emptied so that the words aren't
    // shown twice.
    l->music_expected = true;
    l->music_state = screen_find;
    own::Result r = result(true, "Movies added.");
    EXPECT_TRUE(has_line(job_ends(WorkKind::add_disc, r), "kv3: launcher: no music added: Movies added."));
    EXPECT_EQ(l->question, "Movies added. The game plays fine without its music.");
    EXPECT_EQ(l->question_kind, 8);
    EXPECT_EQ(l->message, "");
    EXPECT_EQ(l->screen, screen_confirm);
    EXPECT_EQ(calls.back(), "focus_dialog (none)");

    // Tracks came: no question; the notes screen when it was not started on the find screen.
    l->question_kind = 0;
    l->music_state = screen_main;
    r.tracks = 3;
    job_ends(WorkKind::add_disc, r);
    EXPECT_EQ(l->question_kind, 0);
    EXPECT_EQ(l->screen, screen_notes);

    // Served: the game's music still lacking asks, whatever the track count.
    l->served_running = true;
    // The result still says 3 tracks, so what asks now is this flag, the state of the game itself.
    l->korv3_music_lacking = true;
    job_ends(WorkKind::add_disc, r);
    EXPECT_EQ(l->question_kind, 8);

    // A cancel never asks.
    l->question_kind = 0;
    r = result(false, "Stopped.", true);
    job_ends(WorkKind::add_disc, r);
    EXPECT_EQ(l->question_kind, 0);
    EXPECT_TRUE(l->message_good);
}

TEST_F(Finish, AServedDiscAddLeavesTheMoviesToConvertThenShowsItsMessage) {
    l->served_running = true;
    l->status[0].pending = {"music", "movies"};
    l->music_state = screen_find;
    // convert_movies is handed the step to run once the conversion is over. The stub keeps that
    // step and starts no job, so the test can end the conversion itself.
    std::function<void(Launcher&)> kept;
    action_steps().movies_to_convert = [](Launcher&) { return true; };
    action_steps().convert_movies = [&](Launcher&, std::function<void(Launcher&)> after) { kept = after; };
    job_ends(WorkKind::add_disc, result(true, "Added."));
    ASSERT_TRUE(kept);
    // Puts the launcher by hand into the state of a running conversion. Message and screen are
    // overwritten on purpose: only the kept step can bring back "Added." and the find screen.
    l->after_convert = kept;
    l->message = "converting";
    l->screen = screen_work;
    // The end of the conversion runs after_convert, whose disc message replaces "Converted.", and
    // clears it. Left in place, it would repeat this disc's ending after a later conversion.
    job_ends(WorkKind::movies, result(true, "Converted."));
    EXPECT_EQ(l->message, "Added.");
    EXPECT_EQ(l->screen, screen_find);
    EXPECT_FALSE(l->after_convert);
}

TEST_F(Finish, TheLaunchersUpdateRestartsOrSaysToStartAgain) {
    // Names the program to start again. It is empty here, and the launcher still quits after a
    // good update.
    l->restart_program = std::make_shared<std::string>();
    job_ends(WorkKind::update, result(true, "Installed."));
    EXPECT_TRUE(l->quit);
    EXPECT_EQ(l->screen, screen_update);

    // quit is reset to show what the next end does. The program named next doesn't exist and can't
    // be started, so the launcher has to stay open and tell the player to start it again.
    l->quit = false;
    *l->restart_program = (dir / "missing" / "kv3").string();
    job_ends(WorkKind::update, result(true, "Installed."));
    EXPECT_FALSE(l->quit);
    EXPECT_EQ(l->message, "Installed. Start the Vornhold launcher again.");

    {
        kv3test::ScopedEnv no("KV3_UPDATE_NO_RESTART", "1");
        job_ends(WorkKind::update, result(true, "Installed."));
        EXPECT_FALSE(l->quit);
    }
    // In the log an update's failure gets "update: " in front of its message.
    const std::string out = job_ends(WorkKind::update, result(false, "No connection."));
    EXPECT_TRUE(has_line(out, "kv3: launcher: update: No connection."));
    EXPECT_FALSE(l->quit);
    EXPECT_FALSE(l->message_good);
}

TEST_F(Finish, TheDownloadCheckInstallsRefusesOrAsks) {
    job_ends(WorkKind::check_file, result(true, ""));  // no record
    // The question is the check's text followed by a fixed tail, so with no text it begins with a
    // space. A missing record leads to the question and isn't taken as a pass.
    EXPECT_EQ(l->question, " Install it anyway? Only install a file from someone you trust.");
    EXPECT_EQ(l->question_kind, 6);
    EXPECT_EQ(l->screen, screen_confirm);
    EXPECT_TRUE(calls.empty());

    // The record's state picks the outcome: 0 installs at once, 1 asks and 2 refuses. The job's
    // message is empty in these cases, so the words shown come from the record's text.
    l->file_check = std::make_shared<games::FileCheck>(games::FileCheck{2, "ab", "a.zip does not match."});
    job_ends(WorkKind::check_file, result(false, ""));
    EXPECT_EQ(l->message, "a.zip does not match.");
    EXPECT_EQ(l->screen, screen_main);
    EXPECT_FALSE(l->message_good);

    l->file_check->state = 0;
    job_ends(WorkKind::check_file, result(true, ""));
    EXPECT_EQ(calls, Lines{"install_file_go"});

    calls.clear();
    l->file_check->state = 1;
    l->file_check->text = "No SHA256SUMS beside a.zip.";
    job_ends(WorkKind::check_file, result(true, ""));
    EXPECT_EQ(l->question,
              "No SHA256SUMS beside a.zip. Install it anyway? Only install a file from someone you trust.");
    EXPECT_TRUE(calls.empty());
}

TEST_F(Finish, GamesFolderInstallsEmptyTheQueueOnFailure) {
    // next_queued_install is only recorded here and takes nothing off the queue, so two entries
    // left after a success mean that the end didn't empty it.
    l->install_queue = {3, 4};
    l->update_after_queue = true;
    job_ends(WorkKind::install_game, result(true, "Installed."));
    EXPECT_EQ(l->install_queue.size(), 2u);
    // A failure drops the games still waiting, and update_after_queue with them, so that no update
    // follows a run that broke off.
    job_ends(WorkKind::install_game, result(false, "Failed."));
    EXPECT_TRUE(l->install_queue.empty());
    EXPECT_FALSE(l->update_after_queue);
    EXPECT_EQ(l->screen, screen_main);
    EXPECT_EQ(calls, (Lines{"after_games_install", "next_queued_install", "next_queued_install"}));
}

TEST_F(Finish, AnUninstallClearsItsLinesOnlyForAGame) {
    const std::string key = upgrades::update::catalog_game(0).key;
    // Two lines that an uninstall may clear: the install folder, and the link stored under the
    // catalog key of game 0.
    kv3test::write_file(dir / "data" / "kv3.cfg", "install=/kv3\nlink_" + key + "=/p\n");
    l->uninstall_clears_install = true;
    l->uninstall_unlinks = true;
    l->uninstall_asked = true;
    // With -1 no game is chosen, so the settings must stay although both clearing flags are set.
    // uninstall_asked is reset all the same.
    l->game = -1;
    job_ends(WorkKind::uninstall, result(true, "Uninstalled."));
    EXPECT_EQ(read_settings_key(opts.data_folder, "install"), "/kv3");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(l->screen, screen_game);
    EXPECT_EQ(l->message, "Uninstalled.");
    EXPECT_FALSE(l->uninstall_asked);

    l->game = 0;
    // A failure keeps both lines and leaves the clearing flags set: the success after it clears
    // them without the flags being set again.
    job_ends(WorkKind::uninstall, result(false, "Failed."));
    EXPECT_EQ(read_settings_key(opts.data_folder, "install"), "/kv3");
    job_ends(WorkKind::uninstall, result(true, "Uninstalled."));
    EXPECT_EQ(read_settings_key(opts.data_folder, "install"), "");
    EXPECT_EQ(read_settings_key(opts.data_folder, "link_" + key), "");
    EXPECT_EQ(calls, (Lines{"lookup_linked_games 0 refresh", "lookup_linked_games 0 refresh"}));
}

TEST_F(Finish, TheKitsLookAsksForAFileOrShowsThePlate) {
    l->kit_answer.pick_words = "the disc or its folder";
    // With no source picked and no words from the job, the launcher builds its message from
    // pick_words and opens the picker. That is an invitation, so the tone is good although the
    // look failed.
    job_ends(WorkKind::kit_look, result(false, ""));
    EXPECT_EQ(l->message, "Not found on this computer. Pick it: the disc or its folder.");
    EXPECT_TRUE(l->message_good);
    EXPECT_TRUE(l->picker_open);
    EXPECT_EQ(l->picker_purpose, 11);
    EXPECT_EQ(l->picker_filter_count, 4);

    // Now a source is picked and the job has words of its own, so these are shown, as a failure.
    l->install_source = "/picked";
    job_ends(WorkKind::kit_look, result(false, "Not the game."));
    EXPECT_EQ(l->message, "Not the game.");
    EXPECT_FALSE(l->message_good);

    l->kit_game = 2;
    l->game_folder[2] = "/games/kv1r";
    l->kit_look_result = std::make_shared<tolvek::SetupMessage>();
    // The plate shows the last part of this path, KV1.ISO. The target folder comes from
    // game_folder at the index in kit_game, here 2.
    l->kit_look_result->path = "/discs/KV1.ISO";
    const std::string out = job_ends(WorkKind::kit_look, result(true, "The original disc."));
    EXPECT_TRUE(has_line(out, "kv3: launcher: found plate: KV1.ISO (The original disc.)"));
    EXPECT_EQ(l->plate_pick_text, "Click to pick other files");
    EXPECT_EQ(l->kit_target_folder, "/games/kv1r");
    EXPECT_EQ(l->question_kind, 1);
    EXPECT_EQ(l->screen, screen_confirm);
    // With go set the plate's question is answered at once: kit_install is called and go is
    // cleared.
    l->go = true;
    job_ends(WorkKind::kit_look, result(true, "The original disc."));
    EXPECT_FALSE(l->go);
    EXPECT_EQ(calls, Lines{"kit_install"});
}

// The plate a new user sees for a found copy names the copy and the folder its
// files go into: the data folder's "install", the expansion's own data folder's
// for Varrow's Reach, or the folder the player chose.
TEST_F(Finish, TheFoundPlateSaysWhereTheFilesGo) {
    struct Case {
        const char* name;
        std::uint8_t game;
        std::string chosen;
        std::string path;
        std::string plate;
        std::string into;
    };
    const std::string data = (dir / "data").string();
    // The target is a base folder plus "/install": the data folder when nothing is chosen,
    // otherwise the chosen one, so "/games/mine" gives "/games/mine/install". The plate is named
    // by the last part of the path; "/" has none, so the path itself is shown.
    const Case cases[] = {
        {"a new user's disc", 0, "", "/media/discs/Korvash 3.iso", "Korvash 3.iso", data + "/install"},
        {"a chosen folder", 0, "/games/mine", "/media/discs/Korvash 3.iso", "Korvash 3.iso",
         "/games/mine/install"},
        {"a drive's root", 0, "", "/", "/", data + "/install"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        l->current_game = c.game;
        l->kit_game = -1;
        l->kit_target_folder = c.chosen;
        // Emptied so that the folder checked below was written by this row's call and isn't left
        // from the row before.
        l->files_into.clear();
        // Capturing has to begin before the call, since the lines it logs are checked below.
        Printed printed;
        show_found_plate(*l, c.path, "The Korvash 3 disc.");
        const std::string out = printed.take();
        EXPECT_EQ(l->plate_name, c.plate);
        EXPECT_EQ(l->plate_pick_text, "Click to pick other files");
        EXPECT_EQ(l->files_into, c.into);
        EXPECT_EQ(l->question,
                  "The Korvash 3 disc. Your own files are only read, and may be deleted afterwards.");
        EXPECT_TRUE(has_line(out, "kv3: launcher: found plate: " + c.plate + " (The Korvash 3 disc.)"))
            << out;
        EXPECT_TRUE(has_line(out, "kv3: launcher: game files into " + c.into)) << out;
        EXPECT_EQ(l->question_kind, 1);
        EXPECT_EQ(l->screen, screen_confirm);
    }
    // On the way to play, INSTALL is pressed at once.
    l->go = true;
    show_found_plate(*l, "/media/discs/Korvash 3.iso", "The Korvash 3 disc.");
    // The press uses go up, so it can't answer a later question by itself.
    EXPECT_FALSE(l->go);
}

TEST_F(Finish, TheOriginalFilesAreLookedAtOrTheirFailureSaid) {
    std::vector<std::string> looked;
    launcher_steps().look_at = [&](Launcher&, const std::string& p) { looked.push_back(p); };
    own::Result r = result(true, "ok");
    r.path = "/tmp/dl/kv3-original.zip";
    // A good download leads straight on: the file is handed to look_at and go is raised, so the
    // plate that may follow is answered without asking. The path is kept in original_download,
    // from which a failed look deletes the file.
    const std::string out = job_ends(WorkKind::original, r);
    EXPECT_TRUE(has_line(out, "kv3: launcher: original: downloaded kv3-original.zip"));
    EXPECT_EQ(looked, Lines{"/tmp/dl/kv3-original.zip"});
    EXPECT_TRUE(l->go);
    EXPECT_EQ(l->original_download, r.path);

    // The job's words go into the brackets as the reason, inside a sentence that points the player
    // to their own copy.
    job_ends(WorkKind::original, result(false, "timed out"));
    EXPECT_EQ(l->message, "The original game files could not be downloaded (timed out). Pick your own copy.");
    EXPECT_FALSE(l->message_good);
    // After a cancel the offer from this step is added to a fixed first sentence, so the player
    // can take the download up again.
    launcher_steps().original_offer_text = [](Launcher&) { return std::string("Download them?"); };
    job_ends(WorkKind::original, result(false, "Stopped.", true));
    EXPECT_EQ(l->message, "The download was canceled. Download them?");
    EXPECT_TRUE(l->message_good);
}

}  // namespace
}  // namespace sdlfe::actions_test
