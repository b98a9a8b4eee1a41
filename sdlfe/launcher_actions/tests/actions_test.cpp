// The actions dispatcher on a window-less launcher: the dispatch order, the
// game page and general tables, BACK, unlink and uninstall, the filter
// tables, the jobs each action starts, the update check and the looks.
#include <SDL3/SDL_dialog.h>
#include <sys/stat.h>

#include <future>

#include <string>
#include <vector>

#include "sdlfe/launcher_actions/tests/actions_fixture.h"
#include "sdlfe/launcher_installs/status.h"
#include "sdlfe/launcher_screens/screens.h"

namespace sdlfe::actions_test {
namespace {

class Dispatch : public ActionsTest {};

// The per-game ranges hold six ids each, for instance 150 to 155, so 116, 126, 156 and 176 are the
// first ids past the end of a range. With three more after each of them, and 132 to 149, that
// makes 34 ids, pressed on nine screens. An id that slipped into a neighbouring table would change
// one of the values checked here.
TEST_F(Dispatch, IdsOutsideEveryTableOnlyClickOnEveryScreen) {
    std::vector<std::int32_t> ids;
    for (std::int32_t id : {116, 126, 156, 176})
        for (std::int32_t k = 0; k < 4; ++k) ids.push_back(id + k);
    for (std::int32_t id = 132; id <= 149; ++id) ids.push_back(id);
    // A real game is selected, so an id wrongly taken for a game page action would have something
    // to act on and would show.
    l->game = 2;
    for (std::int32_t screen = 0; screen <= 8; ++screen) {
        for (const std::int32_t id : ids) {
            // Screen, message and counters are set again before each press, so an effect is
            // charged to the id that caused it.
            l->screen = screen;
            l->message = "kept";
            clicks = builds = 0;
            activate(*l, id);
            EXPECT_EQ(clicks, 1) << id << " on " << screen;
            EXPECT_EQ(builds, 0) << id << " on " << screen;
            EXPECT_EQ(l->screen, screen) << id;
            EXPECT_EQ(l->message, "kept") << id;
            EXPECT_FALSE(l->picker_open) << id;
            EXPECT_FALSE(l->quit) << id;
            EXPECT_FALSE(l->work) << id;
        }
    }
    // The streamed text is evaluated only when the check fails, that is when calls has an entry,
    // so front() is not reached on an empty list.
    EXPECT_TRUE(calls.empty()) << calls.front();
}

// The id is a base plus the game's index, so 113 and 123 both mean game 3. Both bases go through
// the same gates: a refused update state, a held job, then the split between a game with a known
// program and one without.
TEST_F(Dispatch, DownloadAndUpdateToPlayNoClickAndNeedAReleaseAndNoJob) {
    for (const std::int32_t base : {110, 120}) {
        calls.clear();
        clicks = 0;
        l->screen = screen_main;
        // State 4 is refused and state 3 is accepted, so the next refusal, with state 3 set, can
        // come only from the held job.
        l->update_state[3].state = 4;
        activate(*l, base + 3);
        l->update_state[3].state = 3;
        l->work = make_work();  // held, its result not yet taken
        activate(*l, base + 3);
        l->work.reset();
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(l->screen, screen_main);

        // Not installed: the place question.
        activate(*l, base + 3);
        EXPECT_EQ(l->question_kind, 7);
        EXPECT_EQ(l->place_game, 3);
        EXPECT_EQ(l->screen, screen_confirm);
        // Installed: straight to the install.
        l->opts.game_program[3] = "/games/kv1/kv1";
        activate(*l, base + 3);
        EXPECT_EQ(calls, Lines{"install_game_now 3"});
        // Cleared so that the second base starts again from a game that is not installed.
        l->opts.game_program[3].clear();
        EXPECT_EQ(clicks, 0) << base;
    }
}

// Ids carry an index: 152 is 150 + 2 and plays game 2, 175 is 170 + 5 and opens the page of game
// 5, and 160 + i stands for found copy i.
TEST_F(Dispatch, PerGameRangesAndFoundCopies) {
    activate(*l, 152);
    EXPECT_EQ(calls, Lines{"play_catalog_game 2"});
    // Leftovers from an earlier page are planted here to show that opening a game's page clears
    // the question, the way back and the message.
    l->message = "old";
    l->uninstall_asked = true;
    l->back_to_game = 1;
    activate(*l, 175);
    EXPECT_EQ(l->game, 5);
    EXPECT_EQ(l->screen, screen_game);
    EXPECT_FALSE(l->uninstall_asked);
    EXPECT_EQ(l->back_to_game, -1);
    EXPECT_EQ(l->message, "");

    l->screen = screen_copies;
    std::vector<std::string> looked;
    launcher_steps().look_at = [&](Launcher&, const std::string& p) { looked.push_back(p); };
    l->found_copies = {ReportedCopy{"/a", "1.2", true, {}}, ReportedCopy{"/b", "1.0", false, {}}};
    // Two copies are listed. 160 is /a, whose flag is true, and starts no look; 161 is /b and is
    // looked at; 162 and 163 lie past the end of the list and must be ignored rather than read.
    for (std::int32_t id : {160, 161, 162, 163}) activate(*l, id);
    EXPECT_EQ(looked, Lines{"/b"});
    // One click for 152, one for 175 and four for the copy ids, so ids that lead to nothing still
    // click.
    EXPECT_EQ(clicks, 6);
}

// PLAY of a program the search found asks it at last; one that answers for
// another game is dropped, and PLAY leads to where the game's own copy is given
// (the find screen for the launcher's own two games, the game's page for the
// others), the status line saying why.
TEST_F(Dispatch, PlayOfAFoundProgramThatIsAnotherGamesLeadsToItsFilesInstead) {
    struct Case {
        std::int32_t game;
        bool dropped;
        Lines calls;
        std::int32_t screen;
        std::uint8_t current_game;
    };
    const Case cases[] = {
        {4, false, {"confirm 4", "play_catalog_game 4"}, screen_main, 0},
        {4, true, {"confirm 4"}, screen_game, 0},
        {1, true, {"confirm 1"}, screen_find, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.game) + (c.dropped ? " dropped" : " kept"));
        calls.clear();
        const auto i = static_cast<std::size_t>(c.game);
        l->screen = screen_main;
        l->current_game = 0;
        // A link marked as found is one that has not been asked yet, which is what makes PLAY call
        // confirm_found_link before anything else.
        l->link_found[i] = true;
        l->linked_program[i] = "/apps/found";
        action_steps().confirm_found_link = [&](Launcher& x, std::int32_t g) {
            call("confirm " + std::to_string(g));
            // The mark is cleared in both outcomes, since the program has now answered. Only a
            // dropped link also loses its path and sets the message, and the launcher must then
            // read the emptied path instead of playing.
            x.link_found[i] = false;
            if (!c.dropped) return;
            x.linked_program[i].clear();
            x.message = "not this game's";
            x.message_good = false;
        };
        activate(*l, 150 + c.game);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(l->screen, c.screen);
        EXPECT_EQ(l->current_game, c.current_game);
        if (c.dropped) {
            EXPECT_EQ(l->message, "not this game's");
            EXPECT_FALSE(l->message_good);
            // Game 1 leads to the find screen, where current_game, checked above, is what names
            // it. The others open their own page, so l->game has to follow.
            if (c.game > 1) {
                EXPECT_EQ(l->game, c.game);
            }
        }
    }
}

// One press of BACK. music_state matters only to question 8, where it holds the screen to return
// to: screen_find leads back there, while the other two values tried, screen_notes and
// screen_main, both lead to the notes.
struct BackCase {
    std::int32_t screen;
    std::int32_t kind;
    std::int32_t music_state;
    std::int32_t to;  // -1: the launcher closes
};

TEST_F(Dispatch, BackByScreenAndQuestion) {
    const BackCase cases[] = {
        {screen_confirm, 2, 0, screen_data},
        {screen_confirm, 4, 0, screen_main},
        {screen_confirm, 6, 0, screen_main},
        {screen_confirm, 7, 0, screen_main},
        {screen_confirm, 8, screen_find, screen_find},
        {screen_confirm, 8, screen_notes, screen_notes},
        {screen_confirm, 8, screen_main, screen_notes},
        {screen_confirm, 5, 0, screen_find},
        {screen_confirm, 1, 0, screen_find},
        {screen_confirm, 0, 0, screen_find},
        {screen_find, 0, 0, -1},
        {screen_data, 0, 0, screen_find},
        {screen_copies, 0, 0, screen_find},
        {screen_update, 0, 0, screen_main},
        {screen_work, 0, 0, screen_main},
        {screen_main, 0, 0, screen_main},
        {screen_notes, 0, 0, screen_main},
    };
    for (const BackCase& c : cases) {
        l->screen = c.screen;
        l->question_kind = c.kind;
        l->music_state = c.music_state;
        // Planted so that question 7 can be seen resetting it to -1; the message set below serves
        // question 6 in the same way.
        l->place_game = 4;
        l->quit = false;
        l->message = "before";
        activate(*l, 12);
        if (c.to < 0) {
            EXPECT_TRUE(l->quit) << c.screen;
            // Closing the launcher leaves no next screen to compare.
            continue;
        }
        EXPECT_FALSE(l->quit) << c.screen << "/" << c.kind;
        EXPECT_EQ(l->screen, c.to) << c.screen << "/" << c.kind;
        if (c.kind == 6) {
            EXPECT_EQ(l->question_kind, 0);
            EXPECT_EQ(l->message, "");
        }
        if (c.kind == 7) {
            EXPECT_EQ(l->place_game, -1);
        }
    }
    // The old data copy's question: BACK keeps it.
    l->screen = screen_confirm;
    l->question_kind = 3;
    l->move_from = "/old/data";
    activate(*l, 12);
    EXPECT_EQ(l->message, "The old copy stays in /old/data.");
    EXPECT_EQ(l->screen, screen_main);
}

// The find screen is where BACK normally closes the launcher. With choose_files set and a copy
// known, it carries on instead: Korvash 3 is played, and for the expansion its folder is settled
// together with the sentence that describes it.
TEST_F(Dispatch, BackOnTheFindScreenGoesOnWithTheChosenCopy) {
    l->opts.choose_files = true;
    l->screen = screen_find;
    l->korv3_install_known = true;
    activate(*l, 12);
    EXPECT_EQ(calls, Lines{"play"});
    EXPECT_FALSE(l->quit);
    calls.clear();
    l->current_game = 1;
    l->vr_folder = "/vr";
    action_steps().expansion_quality_words = [](Launcher&) {
        return std::string("Using Varrow's Reach at /vr.");
    };
    activate(*l, 12);
    EXPECT_EQ(calls, Lines{"settle_expansion_copy /vr | Using Varrow's Reach at /vr."});
}

// 171 opens the page of game 1 and 182 asks about removing the game itself, so uninstall_unlinks
// stays false. The first BACK only withdraws the question and the second leaves the page.
TEST_F(Dispatch, GamePageBackClosesTheUninstallQuestionFirst) {
    activate(*l, 171);
    activate(*l, 182);
    EXPECT_TRUE(l->uninstall_asked);
    EXPECT_FALSE(l->uninstall_unlinks);
    activate(*l, 12);
    EXPECT_FALSE(l->uninstall_asked);
    EXPECT_EQ(l->screen, screen_game);
    activate(*l, 12);
    EXPECT_EQ(l->screen, screen_main);
}

// Unlinking moves the program's path from the link_ key to the unlinked_ key, looks the linked
// games up again with a refresh, and leaves the program file on disk. With nothing linked it must
// not even create the settings file.
TEST_F(Dispatch, UnlinkWritesBothLinesAndDeletesNothing) {
    const std::string key = upgrades::update::catalog_game(2).key;
    activate(*l, 172);
    activate(*l, 181);  // nothing linked
    EXPECT_FALSE(fs::exists(dir / "data" / "kv3.cfg"));
    EXPECT_TRUE(calls.empty());

    const fs::path program = dir / "linked" / "kv1r";
    kv3test::write_file(program, "program");
    // The volume line has nothing to do with links; it is there to show that rewriting the two
    // keys keeps the other settings.
    kv3test::write_file(dir / "data" / "kv3.cfg", "volume=3\nlink_" + key + "=" + program.string() + "\n");
    l->linked_program[2] = program.string();
    Printed p;
    activate(*l, 181);
    const std::string out = p.take();
    EXPECT_EQ(read_settings_key(opts.data_folder, "link_" + key), "");
    EXPECT_EQ(read_settings_key(opts.data_folder, "unlinked_" + key), program.string());
    EXPECT_EQ(read_settings_key(opts.data_folder, "volume"), "3");
    EXPECT_TRUE(has_line(out, "kv3: launcher: games: " + key + ": unlinked " + program.string()));
    EXPECT_EQ(calls, Lines{"lookup_linked_games 2 refresh"});
    EXPECT_EQ(l->message, "Unlinked. Nothing was deleted.");
    EXPECT_TRUE(l->message_good);
    EXPECT_TRUE(fs::exists(program));
}

TEST_F(Dispatch, UninstallTitleIsUpperCasedByteByByte) {
    EXPECT_EQ(uninstall_title("Varrow's Reach"), "UNINSTALLING VARROW'S REACH");
    // The two bytes after "caf" are one UTF-8 letter and must come through unchanged, as only
    // ASCII letters are raised. The space after \xA9 is also needed by the language: a hex escape
    // takes in every hex digit that follows, so a 9 directly behind it would become part of the
    // escape.
    EXPECT_EQ(uninstall_title("caf\xC3\xA9 9"), "UNINSTALLING CAF\xC3\xA9 9");
}

// The fake job writes down what it was given, so each run checks which folder, file list and link
// the action chose. As the job fills in those values, they are read only after finish() has taken
// its result.
TEST_F(Dispatch, UninstallStartsItsJobWithTheGamesInputs) {
    struct Given {
        std::string folder;
        std::int32_t game = -1;
        Lines files;
        std::string name, link;
        std::int32_t kind = -1;
    } given;
    action_steps().uninstall_job = [&](const std::string& folder, std::int32_t g, const Lines& files,
                                       const std::string& name, const std::string& link,
                                       const GameUninstaller& u, const Work::Report&) {
        given = Given{folder, g, files, name, link, u.kind};
        return result(true, "Uninstalled.");
    };
    action_steps().game_files_to_remove = [](Launcher&, std::int32_t) { return Lines{"/games/data.qbd"}; };
    l->games_folder = "/games";
    activate(*l, 171);
    activate(*l, 186);  // not in the games folder: nothing
    EXPECT_FALSE(l->work);

    // With game 1 marked as being in the games folder, the press goes through. The job gets the
    // shared folder, the list of files to remove and an empty link.
    l->in_games_folder[1] = true;
    Printed p;
    activate(*l, 187);
    // The capture is taken here, before finish() opens the next one.
    EXPECT_TRUE(has_line(p.take(), "kv3: launcher: work: UNINSTALLING VARROW'S REACH"));
    ASSERT_TRUE(l->work);
    EXPECT_EQ(l->work->kind, WorkKind::uninstall);
    EXPECT_EQ(l->screen, screen_work);
    EXPECT_TRUE(l->uninstall_clears_install);
    finish();
    EXPECT_EQ(given.folder, "/games");
    EXPECT_EQ(given.game, 1);
    EXPECT_EQ(given.files, Lines{"/games/data.qbd"});
    EXPECT_EQ(given.name, "Varrow's Reach");
    EXPECT_EQ(given.link, "");

    // A linked game with an uninstaller: its own folder, no files, the link.
    l->game_folder[1] = "/elsewhere";
    l->linked_program[1] = "/elsewhere/vr";
    // The game's uninstaller has to reach the job as well; kind 2 differs from the default of -1,
    // so the check below cannot pass by accident.
    l->game_uninstaller[1] = GameUninstaller{2, "a", "b"};
    activate(*l, 185);
    EXPECT_TRUE(l->uninstall_unlinks);
    activate(*l, 186);
    finish();
    EXPECT_FALSE(l->uninstall_clears_install);
    EXPECT_EQ(given.folder, "/elsewhere");
    EXPECT_EQ(given.files, Lines{});
    EXPECT_EQ(given.link, "/elsewhere/vr");
    EXPECT_EQ(given.kind, 2);

    // A check run leaves a linked copy alone unless it has a trash folder; the launcher's own
    // install it still removes.
    l->opts.shot_path = "/tmp/shot.bmp";
    // The cast is needed because a braced list holding a bare nullptr and a string literal has no
    // single type to deduce.
    for (const char* trash : {static_cast<const char*>(nullptr), "/tmp/trash"}) {
        kv3test::ScopedEnv to("KV3_LAUNCHER_TRASH", trash);
        given = Given{};
        activate(*l, 185);
        activate(*l, 186);
        EXPECT_EQ(l->work != nullptr, trash != nullptr) << (trash ? trash : "no trash");
        // A started job is taken in so that it is not still held at the next press.
        if (l->work) finish();
    }
    // The trash setting went out of scope with the loop, so this removal of the launcher's own
    // install runs without one. The job gets no link, as 182 does not ask to unlink.
    activate(*l, 182);
    activate(*l, 186);
    ASSERT_TRUE(l->work);
    finish();
    EXPECT_EQ(given.link, "");
}

TEST_F(Dispatch, TheFilterTables) {
    const auto rows = [](FilterTable t) {
        Lines out;
        for (std::int32_t i = 0; i < t.count; ++i)
            out.push_back(std::string(t.filters[i].name) + " = " + t.filters[i].pattern);
        return out;
    };
    EXPECT_EQ(rows(patch_filters()), (Lines{"The 1.2 patch (.zip, .exe) = zip;exe", "All files = *"}));
    EXPECT_EQ(rows(copy_filters()),
              (Lines{"All files = *", "Downloads (.zip .7z .rar) = zip;7z;rar;tar;gz;tgz;xz",
                     "Disc and disk images (.iso .cue .adf) = iso;cue;bin;img;adf;ima;dsk",
                     "Programs (.exe) = exe"}));
    EXPECT_EQ(rows(disc_filters()),
              (Lines{"All files = *", "Downloads (.zip .7z .rar) = zip;7z;rar;tar;gz;tgz;xz",
                     "Disc images (.cue .iso) = cue;iso;bin;img"}));
    EXPECT_EQ(rows(download_filters()), (Lines{"A game's download (.zip, .dmg, .AppImage) = *"}));
}

// One press that must open the picker. The purpose tells the launcher later what the picked path
// is for, and filters is the expected number of rows, with -1 where the count is not checked, as
// for the folder pickers.
struct PickerCase {
    std::int32_t id;
    std::int32_t screen;
    std::int32_t question_kind;
    std::int32_t purpose;
    bool folder;
    std::int32_t filters;
};

// The row counts tell the filter tables apart: 2 for the patch, 4 for a copy, 3 for a disc and 1
// for a download. The purpose is often the id itself, but 33 and 35 depend on the question: under
// question 8 they give 20, a disc add, and otherwise 11, the choice of a copy.
TEST_F(Dispatch, PickerRequestsByAction) {
    const PickerCase cases[] = {
        {13, screen_main, 0, 13, false, 2},    {33, screen_confirm, 8, 20, false, 3},
        {33, screen_confirm, 1, 11, false, 4}, {34, screen_find, 0, 11, false, 4},
        {168, screen_copies, 0, 11, false, 4}, {35, screen_confirm, 8, 20, true, -1},
        {35, screen_find, 0, 11, true, -1},    {37, screen_confirm, 7, 37, true, -1},
        {41, screen_data, 0, 41, true, -1},    {130, screen_main, 0, 130, false, 1},
        {130, screen_game, 0, 130, false, 1},  {180, screen_game, 0, 180, false, 0},
    };
    for (const PickerCase& c : cases) {
        l->picker_open = false;
        // No table has -1 rows, so a count left by the previous case cannot pass for this one.
        l->picker_filter_count = -1;
        l->screen = c.screen;
        l->question_kind = c.question_kind;
        activate(*l, c.id);
        EXPECT_TRUE(l->picker_open) << c.id;
        EXPECT_EQ(l->picker_purpose, c.purpose) << c.id;
        EXPECT_EQ(l->picker_folder, c.folder) << c.id;
        if (c.filters >= 0) {
            EXPECT_EQ(l->picker_filter_count, c.filters) << c.id;
        }
    }
}

// The sentence is a fixed opening, the words and a full stop. The kit's own words replace the
// standard ones when a kit game is set, so they have to be given without the closing stop.
TEST_F(Dispatch, PickAFileNamesTheServingKitsWords) {
    activate(*l, 34);
    EXPECT_EQ(l->message, "Pick the copy to use: a disc image, a download, or Korv3.exe.");
    EXPECT_EQ(l->screen, screen_find);
    l->kit_game = 2;
    l->kit_answer.pick_words = "the first game's disc or its GOG folder";
    activate(*l, 34);
    EXPECT_EQ(l->message, "Pick the copy to use: the first game's disc or its GOG folder.");
    EXPECT_TRUE(l->message_good);
}

TEST_F(Dispatch, TryAgainChecksVulkanOnceMore) {
    std::int32_t mode = 2;
    // The variable is held by reference, so changing it below changes the answer to the next
    // press. Here 2 counts as still missing and keeps the question open, while 0 counts as found
    // and leads to the main screen.
    action_steps().vulkan_check_mode = [&] { return mode; };
    l->screen = screen_confirm;
    Printed p;
    activate(*l, 90);
    EXPECT_TRUE(has_line(p.take(), "kv3: launcher: Vulkan checked again: still missing"));
    EXPECT_EQ(l->screen, screen_confirm);
    EXPECT_EQ(l->question_kind, 4);
    mode = 0;
    Printed q;
    activate(*l, 90);
    EXPECT_TRUE(has_line(q.take(), "kv3: launcher: Vulkan checked again: found"));
    EXPECT_EQ(l->message, "Vulkan found: Korvash 3 can start.");
    EXPECT_EQ(l->screen, screen_main);
}

// Walks down the checks in front of playing, opening one more at each press: the game must be
// known, find_title must have no objection, and a data folder must be set, or kv1_too_old is
// called instead of play_kv1.
TEST_F(Dispatch, PlayingKorvash1) {
    activate(*l, 4);  // not known
    EXPECT_TRUE(calls.empty());
    l->kv1_known = true;
    // The text becomes the middle of the message, between "Korvash 1 " and a full stop; an empty
    // string means there is nothing to object to.
    action_steps().find_title = [](Launcher&) { return std::string("needs Korvash 3 in GAME FILES"); };
    activate(*l, 4);
    EXPECT_EQ(l->message, "Korvash 1 needs Korvash 3 in GAME FILES.");
    EXPECT_FALSE(l->message_good);
    EXPECT_TRUE(calls.empty());

    action_steps().find_title = [](Launcher&) { return std::string(); };
    activate(*l, 4);
    l->kv1_data_folder = "/kv1";
    activate(*l, 4);
    l->status_ok[2] = true;
    l->status[2].setup = 1;
    l->status[2].files_state = tolvek::FilesState::ready;
    // With setup on offer and the files ready, this note sends PLAY to the kit's files with the
    // play flag. The other wording tried next does not, so changing the constant on one side only
    // would alter what PLAY does.
    l->status[2].note = kFoundNotSetUpNote;
    activate(*l, 4);
    l->status[2].note = "found by the search, not set up";
    activate(*l, 4);
    EXPECT_EQ(calls, (Lines{"kv1_too_old", "play_kv1", "open_kit_files 2 play", "play_kv1"}));
}

// The main screen as the launcher builds it, with Korvash 3's program left
// empty because this program plays it: the panel's first button is PLAY, and
// pressing it plays (with the game's files found) or opens the find screen,
// with the releases looked up or not.
TEST_F(Dispatch, KorvashThreesOwnEntryPlaysFromTheMainScreen) {
    for (const bool lookups : {true, false}) {
        for (const bool found : {true, false}) {
            SCOPED_TRACE(std::string(lookups ? "lookups" : "no lookups") +
                         (found ? ", found" : ", not found"));
            // A fresh launcher for each of the four combinations, so that neither the screen nor
            // the buttons of the last pass remain.
            l = std::make_unique<Launcher>(opts);
            calls.clear();
            l->lookups_on = lookups;
            l->korv3_install_known = found;
            l->korv3_install_folder = found ? (dir / "game").string() : "";
            // A release is on offer for game 0, and the first button must still be PLAY.
            l->update_state[0].state = 3;
            l->update_state[0].release.tag = "v1.12.0";
            l->screen = screen_main;
            Printed printed;
            // Called directly because the build_screen step is only a counter here and would leave
            // the button list empty.
            build_screen(*l);
            const std::string out = printed.take();
            ASSERT_FALSE(l->buttons.empty()) << out;
            // This refers into the launcher's own button list, so its fields are read before the
            // press and not after it.
            const LauncherButton& first = l->buttons.front();
            EXPECT_EQ(first.group, "panel0");
            EXPECT_EQ(first.label, "PLAY");
            EXPECT_TRUE(first.on);
            activate(*l, first.action);
            if (found) {
                EXPECT_EQ(calls, Lines{"play"});
            } else {
                EXPECT_TRUE(calls.empty());
                EXPECT_EQ(l->screen, screen_find);
            }
        }
    }
}

// PLAY has three outcomes for Korvash 3: no copy opens the find screen, a known copy plays, and a
// copy that is only on offer is looked at first. The expansion has the same kind of steps, but
// needs its program before the press may change the current game.
TEST_F(Dispatch, PlayKorvash3AndVarrowsReach) {
    activate(*l, 1);
    EXPECT_EQ(l->screen, screen_find);
    l->korv3_install_known = true;
    activate(*l, 1);
    EXPECT_EQ(calls, Lines{"play"});
    calls.clear();

    std::vector<std::string> looked;
    launcher_steps().look_at = [&](Launcher&, const std::string& p) { looked.push_back(p); };
    l->korv3_install_offer = true;
    l->korv3_install_folder = "/old/kv3";
    activate(*l, 1);
    EXPECT_FALSE(l->go);
    EXPECT_EQ(looked, (Lines{"/old/kv3"}));

    activate(*l, 2);  // the expansion's program is not known
    EXPECT_EQ(l->current_game, 0);
    l->opts.game_program[1] = "/vr/vr";
    l->vr_offered = "/found/vr";
    activate(*l, 2);
    EXPECT_EQ(l->current_game, 1);
    EXPECT_EQ(looked.back(), "/found/vr");
    // The offered path is still set, so this also shows that a folder already in use wins over an
    // offer.
    l->vr_folder = "/vr";
    activate(*l, 2);
    EXPECT_EQ(calls, Lines{"play_expansion"});
}

// notes_for_vr chooses which game starts, giving "vr" rather than "kv3" in the logged line, and
// both flags are cleared by the press so that the notes do not hold up the next start.
TEST_F(Dispatch, NotesPlayWithoutMusicAndTheOldCopy) {
    l->notes_pending = true;
    l->notes_for_vr = true;
    activate(*l, 32);
    EXPECT_FALSE(l->notes_pending || l->notes_for_vr);
    EXPECT_EQ(calls, (Lines{"game_statuses", "start_game vr"}));
    calls.clear();
    l->notes_pending = true;
    activate(*l, 36);
    EXPECT_EQ(calls, Lines{"play"});
    calls.clear();
    activate(*l, 36);  // no copy known: the main screen, then play
    EXPECT_EQ(l->screen, screen_main);
    EXPECT_EQ(calls, Lines{"play"});
}

// Each action is pressed, its job's kind checked and its result taken before the next press.
// Taking the result leaves l->work set but lets another job start, which is why the kind can still
// be read between presses.
TEST_F(Dispatch, TheJobsEachActionStartsTheirKindsAndTitles) {
    struct Given {
        std::string folder, music, data;
        bool found = false;
    } given;
    action_steps().install_job = [&](std::shared_ptr<LookResult> found, const std::string& folder,
                                     const std::string& music, const std::string& data, const Work::Report&) {
        given = Given{folder, music, data, found != nullptr};
        return result(true, "ok");
    };
    action_steps().install_target_folder = [](Launcher&) { return std::string("/target/install"); };
    l->look_result = std::make_shared<LookResult>();
    // This capture stays open over all the jobs, so results are taken directly from the work;
    // finish() would try to open a second capture.
    Printed p;
    activate(*l, 30);
    ASSERT_TRUE(l->work);
    EXPECT_EQ(l->work->kind, WorkKind::install);
    EXPECT_EQ(l->screen, screen_work);
    l->work->take_result();
    EXPECT_EQ(given.folder, "/target/install");
    EXPECT_EQ(given.music, (fs::path(opts.data_folder) / "music").string());
    EXPECT_EQ(given.data, opts.data_folder);
    EXPECT_TRUE(given.found);

    l->kit_target_folder = "/chosen";
    l->current_game = 1;
    activate(*l, 30);
    l->work->take_result();
    // The music goes below the chosen folder here, while the first install, with no folder chosen
    // and Korvash 3 current, put it below the data folder.
    EXPECT_EQ(given.music, (fs::path("/chosen") / "music").string());

    l->move_from = "/old";
    activate(*l, 44);
    EXPECT_EQ(l->work->kind, WorkKind::remove_old);
    l->work->take_result();

    // The kind is unchanged afterwards because the earlier job is still the one in l->work;
    // without a verdict no new one replaces it.
    activate(*l, 80);  // no verdict: nothing
    EXPECT_EQ(l->work->kind, WorkKind::remove_old);
    l->verdict = std::make_shared<upgrades::update::Verdict>();
    activate(*l, 80);
    EXPECT_EQ(l->work->kind, WorkKind::update);
    ASSERT_TRUE(l->restart_program);
    l->work->take_result();
    const std::string out = p.take();
    for (const char* title : {"INSTALLING KORVASH 3", "INSTALLING VARROW'S REACH", "REMOVING THE OLD COPY",
                              "DOWNLOADING THE UPDATE"})
        EXPECT_TRUE(has_line(out, std::string("kv3: launcher: work: ") + title)) << title;
}

// The order of the choices is what counts: a kit game goes to kit_install, a refused folder stops
// everything with a reason, and only then is a program that serves setup asked to do the copying
// in place of a job.
TEST_F(Dispatch, InstallGoesToTheKitTheRefusalOrTheServingProgram) {
    l->kit_game = 2;
    activate(*l, 30);
    EXPECT_EQ(calls, Lines{"kit_install"});
    calls.clear();
    l->kit_game = -1;

    l->kit_target_folder = "/chosen";
    action_steps().check_place_folder = [](Launcher&, const std::string&, std::int32_t, std::string& reason) {
        // The reason is put between "Nothing was copied: " and a full stop, so it is written as a
        // bare clause. Action 38 uses the same reason after "Nothing was installed: ".
        reason = "it is another game's folder";
        return false;
    };
    Printed p;
    activate(*l, 30);
    EXPECT_TRUE(has_line(p.take(), "kv3: launcher: Nothing was copied: it is another game's folder."));
    EXPECT_EQ(l->message, "Nothing was copied: it is another game's folder.");
    EXPECT_FALSE(l->message_good);
    EXPECT_FALSE(l->work);
    l->place_game = 3;
    l->place_folder = "/chosen";
    activate(*l, 38);
    EXPECT_EQ(l->message, "Nothing was installed: it is another game's folder.");
    EXPECT_TRUE(calls.empty());

    action_steps().check_place_folder = [](Launcher&, const std::string&, std::int32_t, std::string&) {
        return true;
    };
    l->status_ok[0] = true;
    l->status[0].setup = 1;
    l->install_source = "/disc/game.cue";
    activate(*l, 30);
    EXPECT_EQ(calls,
              Lines{"served_work 2 INSTALLING KORVASH 3 --install /disc/game.cue --folder /chosen -1"});
    EXPECT_FALSE(l->work);
}

// The folder must be a real directory with mode 0700, open to its owner alone, because the update
// is downloaded into it.
TEST_F(Dispatch, UpdateDownloadFolderIsTheUsersOwnAndNeverALink) {
    std::string error;
    const std::string folder = update_download_folder(error);
    ASSERT_FALSE(folder.empty()) << error;
    struct stat st {};
    // lstat reports on the name itself, where stat would follow a link and describe the directory
    // behind it.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Someone else's link in its place: no download, the reason shown.
    fs::remove_all(folder);
    fs::create_directories(dir / "elsewhere");
    // The link leads to a real directory, so a check that followed it would accept the folder.
    fs::create_directory_symlink(dir / "elsewhere", folder);
    // A verdict is set so that the refusal comes from the folder and not from having nothing to
    // download.
    l->verdict = std::make_shared<upgrades::update::Verdict>();
    activate(*l, 80);
    EXPECT_FALSE(l->work);
    EXPECT_FALSE(l->message_good);
    EXPECT_FALSE(l->message.empty());
}

// Without a known release the three actions do nothing. Afterwards 79 queues the games that have
// updates and marks the launcher's own update to follow them, while 50 opens the update screen.
TEST_F(Dispatch, UpdateOfferAndQueue) {
    activate(*l, 50);
    activate(*l, 78);
    activate(*l, 79);
    EXPECT_TRUE(calls.empty());
    l->latest_verdict = std::make_shared<upgrades::update::Verdict>();
    l->latest_verdict->release.tag = "v1.12.0";
    l->update_offer_open = true;
    action_steps().games_with_updates = [](Launcher&) { return std::vector<std::int32_t>{2, 4}; };
    activate(*l, 79);
    EXPECT_FALSE(l->update_offer_open);
    // The queue is still whole because next_queued_install only logs its call here and takes
    // nothing off.
    EXPECT_EQ(l->install_queue, (std::vector<std::int32_t>{2, 4}));
    EXPECT_TRUE(l->update_after_queue);
    activate(*l, 50);
    EXPECT_EQ(l->screen, screen_update);
    ASSERT_TRUE(l->verdict);
    // The screen works on its own copy of the verdict: another object with the same tag, so a
    // later lookup can replace latest_verdict without changing what is shown.
    EXPECT_NE(l->verdict.get(), l->latest_verdict.get());
    EXPECT_EQ(l->verdict->release.tag, "v1.12.0");
    EXPECT_EQ(calls, (Lines{"next_queued_install", "update_notes"}));
}

// With no disc the press falls back to the picker for purpose 20 with the three disc filters. With
// two drives holding a disc the first one listed is used and the job starts at once.
TEST_F(Dispatch, DiscAddWithoutADriveAsksForAFile) {
    activate(*l, 20);
    EXPECT_EQ(l->message,
              "No disc in a drive. Pick its image (.cue .iso), a download (.zip) or any file of the disc.");
    EXPECT_TRUE(l->message_good);
    EXPECT_EQ(l->picker_purpose, 20);
    EXPECT_EQ(l->picker_filter_count, 3);

    std::string given;
    action_steps().disc_drive_roots = [] { return Lines{"/media/cdrom", "/media/cdrom1"}; };
    action_steps().add_disc_job = [&](const std::string& path, const std::string&, const std::string&,
                                      const Work::Report&) {
        given = path;
        return result(true, "added");
    };
    activate(*l, 20);
    ASSERT_TRUE(l->work);
    EXPECT_EQ(l->work->kind, WorkKind::add_disc);
    l->work->take_result();
    EXPECT_EQ(given, "/media/cdrom");
}

// The way back is remembered only when the change was asked for on a game's page; from the main
// screen back_to_game becomes -1. Game 3 has to offer setup before its files can be opened, so it
// shows up once in the log although it is asked for twice, and -1 adds nothing.
TEST_F(Dispatch, ChangeFilesByGame) {
    l->screen = screen_game;
    change_files(*l, 0);
    EXPECT_EQ(l->screen, screen_find);
    EXPECT_EQ(l->back_to_game, 0);
    EXPECT_TRUE(l->game_files_shown);
    l->screen = screen_game;
    change_files(*l, 1);  // the expansion's program is not known
    EXPECT_EQ(l->screen, screen_game);
    l->opts.game_program[1] = "/vr/vr";
    change_files(*l, 1);
    EXPECT_EQ(l->current_game, 1);
    EXPECT_EQ(l->back_to_game, 1);
    l->screen = screen_main;
    change_files(*l, 1);
    EXPECT_EQ(l->back_to_game, -1);
    change_files(*l, 3);  // does not serve
    l->status_ok[3] = true;
    l->status[3].setup = 2;
    l->screen = screen_game;
    change_files(*l, 3);
    EXPECT_EQ(l->back_to_game, 3);
    change_files(*l, -1);
    EXPECT_EQ(calls, (Lines{"lookup_sound_quality", "lookup_sound_quality", "open_kit_files 3"}));
}

TEST_F(Dispatch, TheFoundPlateOffersTheOtherPickOrGoesOnWithGo) {
    // Removes the recorder from show_found_plate so that the step's own behaviour runs, while the
    // activate slot set below collects the ids it presses.
    reset_action_steps();
    std::vector<std::int32_t> pressed;
    launcher_steps().activate = [&](Launcher&, std::int32_t id) { pressed.push_back(id); };
    // pick_other and go are one-time wishes: each is cleared when the plate acts on it, pressing
    // 33 to pick other files or 30 to go on. With neither set, the last plate presses nothing and
    // the count stays at two.
    l->pick_other = true;
    Printed p;
    action_steps().show_found_plate(*l, "/discs/Old Game", "An installed copy.");
    EXPECT_TRUE(has_line(p.take(), "kv3: launcher: found plate: Old Game (An installed copy.)"));
    EXPECT_EQ(l->plate_name, "Old Game");
    EXPECT_EQ(l->plate_pick_text, "Click to pick other files");
    EXPECT_EQ(l->question_kind, 1);
    EXPECT_EQ(l->screen, screen_confirm);
    EXPECT_FALSE(l->pick_other);
    EXPECT_EQ(pressed, std::vector<std::int32_t>{33});
    l->go = true;
    // The name is the last part of the path, with a backslash accepted as a separator on every
    // platform.
    action_steps().show_found_plate(*l, "C:\\Old", "t");
    EXPECT_EQ(l->plate_name, "Old");
    EXPECT_FALSE(l->go);
    EXPECT_EQ(pressed, (std::vector<std::int32_t>{33, 30}));
    action_steps().show_found_plate(*l, "/Old", "t");
    EXPECT_EQ(pressed.size(), 2u);
}

// --- looks, disc adds, the update check ---

TEST_F(Dispatch, CheckForUpdatesStartsEachLookupOnceAndNothingWhileAJobIsHeld) {
    // A held job blocks the check completely, without even setting update_checking. Once that flag
    // is set a second call adds nothing, so two calls log each lookup a single time.
    l->work = make_work();
    check_for_updates(*l);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(l->update_checking);
    l->work.reset();
    check_for_updates(*l);
    check_for_updates(*l);
    EXPECT_TRUE(l->update_checking);
    EXPECT_EQ(l->message, "Checking for updates...");
    EXPECT_EQ(calls, (Lines{"start_games_lookup", "start_update_lookup", "update_summary"}));
}

// When the program for game 0 offers setup, looks and disc adds are handed to it with arguments
// instead of starting a job here: kind 1 is a look and kind 3 an add. Only the look is remembered
// as the install source.
TEST_F(Dispatch, ServedRequestsRunTheProgramAndStartNoJob) {
    l->status_ok[0] = true;
    l->status[0].setup = 1;
    l->screen = screen_find;
    look_at(*l, "/disc/a.iso");
    add_disc(*l, "/media/cd");
    EXPECT_FALSE(l->work);
    EXPECT_EQ(calls, (Lines{"served_work 1 LOOKING AT YOUR GAME --look /disc/a.iso -1",
                            "served_work 3 ADDING FROM YOUR DISC --add /media/cd -1"}));
    EXPECT_EQ(l->install_source, "/disc/a.iso");
}

TEST_F(Dispatch, LooksGiveTheNameAndTheDiscAddItsTargets) {
    struct Given {
        std::string name;
        std::int32_t game = -1;
    } given;
    action_steps().look_job = [&](const std::string&, std::shared_ptr<LookResult> found,
                                  const std::string& name, std::int32_t game, const Work::Report&) {
        given = Given{name, game};
        // The job answers through the shared LookResult, and the check below shows that it is the
        // same object the launcher keeps in look_result.
        found->found = 1;
        return result(true, "seen");
    };
    // The name is what follows the last slash or backslash. A path without either is its own name,
    // and one that ends in a slash gives an empty name.
    for (const auto& [path, name] : std::vector<std::pair<std::string, std::string>>{
             {"/old/Copy", "Copy"}, {"C:\\Games\\Copy", "Copy"}, {"Copy", "Copy"}, {"/old/", ""}}) {
        look_at(*l, path);
        l->work->take_result();
        EXPECT_EQ(given.name, name) << path;
        EXPECT_EQ(l->look_result->found, 1);
    }

    Lines targets;
    action_steps().add_disc_job = [&](const std::string& path, const std::string& video,
                                      const std::string& music, const Work::Report&) {
        targets = {path, video, music};
        return result(true, "added");
    };
    l->screen = screen_find;
    add_disc(*l, "/media/cd");
    l->work->take_result();
    // Nothing is lacking, so the video and music targets are empty and the job is not told to fill
    // either of them.
    EXPECT_EQ(targets, (Lines{"/media/cd", "", ""}));
    // The screen the add was started from is remembered as the place to return to. The later add
    // from the confirm screen must not overwrite it, or BACK would lead to the question itself.
    EXPECT_EQ(l->music_state, screen_find);
    EXPECT_FALSE(l->music_expected);

    l->korv3_music_lacking = true;
    l->korv3_movies_lacking = true;
    l->screen = screen_confirm;
    add_disc(*l, "/media/cd");
    l->work->take_result();
    EXPECT_EQ(l->music_state, screen_find);  // started from the confirm screen: kept
    EXPECT_TRUE(l->music_expected);
    const std::string game = korv3_game_folder(*l);
    EXPECT_EQ(targets,
              (Lines{"/media/cd", (fs::path(game) / "video").string(), (fs::path(game) / "music").string()}));
}

TEST_F(Dispatch, TheKitLooksEvenWithoutASource) {
    // Both start as "?" so that the empty source checked below proves the job ran and received an
    // empty string.
    std::string program = "?", source = "?";
    action_steps().kit_look_job = [&](const std::string& p, const std::string& s,
                                      std::shared_ptr<tolvek::SetupMessage> answer, const Work::Report&) {
        program = p;
        source = s;
        answer->path = "/found";
        return result(true, "found");
    };
    l->opts.game_program[2] = "/kv1r/kv1r";
    l->kit_game = 2;
    kit_look(*l, "");
    ASSERT_TRUE(l->work);
    EXPECT_EQ(l->work->kind, WorkKind::kit_look);
    l->work->take_result();
    EXPECT_EQ(program, "/kv1r/kv1r");
    EXPECT_EQ(source, "");
    EXPECT_EQ(l->kit_look_result->path, "/found");
}

// Two promises fix the order between the threads: the job signals that it is running, the test
// presses stop, and only then may the job report. Without the second gate the report could come
// before the stop and return true.
TEST_F(Dispatch, StopAsksTheRunningJobToStop) {
    bool stopped = false;
    std::promise<void> started;
    std::promise<void> release;
    auto job = [&](const Work::Report& report) {
        started.set_value();
        release.get_future().wait();
        // A report returns false once a stop has been asked for; this is how a job learns that it
        // should end.
        stopped = !report(own::Progress{});
        return result(false, "Stopped.", true);
    };
    start_work(*l, WorkKind::look, "LOOKING", job);
    started.get_future().wait();
    activate(*l, 31);
    release.set_value();
    // Waits for the job, which uses this test's local variables, before stopped is read and those
    // variables go away.
    l->work->take_result();
    EXPECT_TRUE(stopped);
}

}  // namespace
}  // namespace sdlfe::actions_test

namespace sdlfe::actions_test {
namespace {

// FIND THE GAME (action 10) looks again and always ends somewhere: a look at
// the copy found, the copy taken, a disc in a drive, or a sentence on the find
// screen, with the picker when nothing else is on its way.
TEST_F(Dispatch, FindTheGameSearchesAndEndsOnALookACopyOrASentence) {
    // found, offer and drive describe what the fake lookups turn up, running means the original
    // files have already been asked for, and problem is a complaint about the files in use. The
    // rest is what one press must lead to.
    struct Case {
        const char* name;
        std::int32_t game = 0;
        bool found = false, offer = false, running = false;
        std::string problem, drive;
        Lines calls;
        std::string message;
        bool good = true, picker = false;
    };
    // Begins with a space because each case puts its own opening in front: "Not" for Korvash 3 and
    // "Varrow's Reach was not" for the expansion.
    const std::string not_found =
        " found on this computer or in a disc drive. Pick it: a disc image, a download, or Korv3.exe.";
    const Case cases[] = {
        {"nothing anywhere",
         0,
         false,
         false,
         false,
         "",
         "",
         {"lookup_installs"},
         "Not" + not_found,
         true,
         true},
        {"nothing, the original files asked for",
         0,
         false,
         false,
         true,
         "",
         "",
         {"lookup_installs"},
         "No copy of Korvash 3 was found on this computer.",
         true,
         false},
        {"the files in use gone",
         0,
         false,
         false,
         false,
         "Korvash 3: the game files are no longer in /old.",
         "",
         {"lookup_installs"},
         "Korvash 3: the game files are no longer in /old. Find it, or pick another copy.",
         false,
         true},
        {"a copy found",
         0,
         true,
         false,
         false,
         "",
         "",
         {"lookup_installs", "use_korv3_copy /games/kv3 | 1.2 | Found it."},
         "",
         true,
         false},
        {"a copy found to copy in",
         0,
         true,
         true,
         false,
         "",
         "",
         {"lookup_installs", "look_at /games/kv3"},
         "",
         true,
         false},
        {"a disc in a drive",
         0,
         false,
         false,
         false,
         "",
         "/media/cd",
         {"lookup_installs", "look_at /media/cd"},
         "",
         true,
         false},
        {"the expansion, nothing anywhere",
         1,
         false,
         false,
         false,
         "",
         "",
         {"lookup_expansion"},
         "Varrow's Reach was not" + not_found,
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        l = std::make_unique<Launcher>(opts);
        calls.clear();
        l->current_game = c.game;
        l->opts.files_problem = c.problem;
        l->originals_running = c.running;
        LauncherSteps& s = launcher_steps();
        s.search = search;  // the real search, over recorded lookups and looks
        // Writes its answer into the launcher as a lookup would, so the search has a result to act
        // on: a plain copy is used as it stands, and one that is only on offer gets a look.
        s.lookup_installs = [this, &c](Launcher& x) {
            call("lookup_installs");
            x.korv3_install_known = c.found;
            x.korv3_install_offer = c.offer;
            x.korv3_install_folder = c.found ? "/games/kv3" : "";
            x.korv3_install_data = c.found ? "1.2" : "";
            x.korv3_install_line = c.found ? "Found it." : "";
        };
        s.lookup_expansion = [this](Launcher&) { call("lookup_expansion"); };
        s.look_at = [this](Launcher&, const std::string& path) { call("look_at " + path); };
        action_steps().disc_drive_roots = [&c] {
            return c.drive.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.drive};
        };
        Printed printed;
        activate(*l, 10);
        const std::string out = printed.take();
        EXPECT_NE(out.find("kv3: launcher: find the game: looking for "), std::string::npos) << out;
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(l->message, c.message);
        // An empty message means the search passed control to a look or to the found copy. Those
        // steps are only recorded here, so there is no final screen to check.
        if (!c.message.empty()) {
            EXPECT_EQ(l->message_good, c.good);
            EXPECT_EQ(l->screen, screen_find);
        }
        EXPECT_EQ(l->picker_open, c.picker);
        if (c.picker) {
            EXPECT_EQ(l->picker_purpose, 11);
        }
        // Only a press made while the original files are already on their way is noted as the
        // user's own request for them.
        EXPECT_EQ(l->originals_by_user, c.running);
    }
}

}  // namespace
}  // namespace sdlfe::actions_test
