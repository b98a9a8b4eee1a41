/*
 * Checks how the launcher settles which copy of the game and of the expansion it uses or offers,
 * and what it then says those copies lack. A test arranges files, options and an answer for
 * program 0 (the game) or 1 (the expansion), runs one of the launcher's functions, and compares
 * both the record and the lines printed. A program's answer goes before the launcher's own look at
 * the folders, which happens when there is no answer. Options are changed before make(), and since
 * make() builds a new record, an answer has to be put in after it.
 */
#include "sdlfe/launcher_installs/installs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <utility>

#include "korv3/oldgame/media.h"
#include "sdlfe/desktop/desktop.h"
#include "sdlfe/launcher_installs/bridge.h"
#include "sdlfe/launcher_installs/status.h"
#include "sdlfe/launcher_installs/tests/installs_fixture.h"
#include "platform/shown_path.h"

namespace sdlfe::installs_test {

namespace {

using Lines = std::vector<std::string>;

// For sentences only: the record's folder fields keep the path as given, while the text shown to
// the player uses the system's separators.
std::string back(std::string text) {
    return platform::shown_path(std::move(text));
}

// Runs one lookup at a time under its own capture of standard output, so the text returned holds
// what that call printed and nothing from the set-up before it.
class Installs : public LauncherFixture {
protected:
    // Game g asked already this frame, without an answer.
    void no_answer(std::int32_t g) {
        // Done but not ok means the ask is over and gave nothing usable. That sends the lookups to
        // their own folder checks.
        const std::size_t i = static_cast<std::size_t>(g);
        l->status_ok[i] = false;
        l->status_done[i] = true;
    }

    std::string lookup() {
        Printed p;
        lookup_installs(*l);
        return p.take();
    }

    std::string expansion() {
        Printed p;
        lookup_expansion(*l);
        return p.take();
    }
};

// The first lookup has no answer put in by hand, so it must ask the linked program and pick the
// answer line out from among the noise lines with braces. The later two use answered(), and so
// print no status line.
TEST_F(Installs, TheGamesOwnProgramServesTheInstall) {
    // The program answers with noise lines around its answer line.
    fake(0, "kv3", ready_at("/old/kv3", "1.2", "found by the search, not set up yet"), "log {1} noise {2}",
         "after {3}");
    game_files(dir / "data" / "install");  // not looked at while the program serves
    std::string out = lookup();
    EXPECT_TRUE(l->korv3_install_known);
    EXPECT_EQ(l->korv3_install_folder, "/old/kv3");
    EXPECT_EQ(l->korv3_install_data, "1.2");
    EXPECT_EQ(l->korv3_install_line, "Found Korvash 3 1.2 at " + back("/old/kv3") + ".");
    EXPECT_TRUE(l->korv3_install_offer);
    EXPECT_EQ(lines_with(out, "kv3: launcher: "),
              (Lines{"kv3: launcher: games: kv3: status ready",
                     "kv3: launcher: the game files at /old/kv3: offered to copy them in",
                     "kv3: launcher: Found Korvash 3 1.2 at " + back("/old/kv3") + "."}));

    // Without the "found by the search" note the copy counts as set up, so nothing is offered. An
    // empty data text is kept as "unknown", which the sentence then puts into words.
    answered(0, ready_at("/old/kv3", ""));
    out = lookup();
    EXPECT_EQ(l->korv3_install_data, "unknown");
    EXPECT_EQ(l->korv3_install_line,
              "Found Korvash 3 (a version we don't know, perhaps modded) at " + back("/old/kv3") + ".");
    EXPECT_FALSE(l->korv3_install_offer);
    EXPECT_FALSE(has_line(out, "kv3: launcher: the game files at /old/kv3: offered to copy them in"));

    // The data folder's install still holds usable files here, yet none is found: an answer that
    // is not ready is final and does not lead to the folder checks. The fields of the earlier find
    // must be emptied as well.
    tolvek::KitAnswer incomplete = ready_at("/old/kv3");
    incomplete.files_state = tolvek::FilesState::incomplete;
    answered(0, incomplete);
    out = lookup();
    EXPECT_EQ(out, "kv3: launcher: no Korvash 3 install found\n");
    EXPECT_FALSE(l->korv3_install_known);
    EXPECT_EQ(l->korv3_install_folder, "");
    EXPECT_EQ(l->korv3_install_line, "");
}

// Each row puts the game files in a single place, and the copy must be found there. An old install
// is offered with or without a games key. The named install is offered only when the key names
// another folder, and that is also the one row with the "not in the game's folder" line. The other
// places are used without an offer.
TEST_F(Installs, TheCandidatesDecideWhatIsOffered) {
    const fs::path data_install = dir / "data" / "install";
    const fs::path named = dir / "named";
    const fs::path chosen = dir / "games";
    struct Case {
        const char* name;
        bool games_key;
        std::string files_in;  // "data", "named", "old", "more", "program"
        bool offer;
        bool away_line;
    };
    const Case cases[] = {
        {"data folder's install, no games key", false, "data", false, false},
        {"the named install, a games key", true, "named", true, true},
        {"the named install, no games key", false, "named", false, false},
        {"an old install", false, "old", true, false},
        {"an old install, a games key", true, "old", true, false},
        {"more folders", true, "more", false, false},
        {"the program's game folder, a games key", true, "program", false, false},
    };
    for (const Case& c : cases) {
        // The rows share one temp folder, so the places used before are emptied first; a copy left
        // from an earlier row could be found in place of this row's.
        fs::remove_all(dir / "data");
        fs::remove_all(named);
        fs::remove_all(dir / "search");
        fs::remove_all(dir / "more");
        fs::remove_all(dir / "program");
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "search" / "prog");
        kv3test::ScopedEnv search("KV3_SEARCH_PROGRAM_DIR", (dir / "search" / "prog").c_str());
        // The chosen folder is named but never created, so it cannot supply a copy itself.
        if (c.games_key) kv3test::write_file(dir / "data" / "kv3.cfg", "games_kv3=" + chosen.string() + "\n");
        opts.korv3_install = named.string();
        opts.more_folders = {(dir / "more").string()};
        opts.program_game_folder = c.files_in == "program" ? (dir / "program").string() : std::string();
        // Gives the row a fresh record with its own options; no_answer has to follow, as the old
        // record's status is gone.
        make();
        no_answer(0);
        fs::path where = c.files_in == "data"    ? data_install
                         : c.files_in == "named" ? named
                         : c.files_in == "old"   ? dir / "search" / "prog" / "Korvash 3"
                         : c.files_in == "more"  ? dir / "more"
                                                 : dir / "program" / "install";
        game_files(where);
        const std::string out = lookup();
        EXPECT_TRUE(l->korv3_install_known) << c.name << "\n" << out;
        EXPECT_EQ(l->korv3_install_folder, where.string()) << c.name;
        EXPECT_EQ(l->korv3_install_offer, c.offer) << c.name;
        // The files are made-up bytes that match no known version, so the sentence is the one for
        // an unknown version in every row.
        EXPECT_EQ(l->korv3_install_line, found_copy_text("unknown", where.string(), false)) << c.name;
        // Built for all rows, because the rows without the line must be shown not to print it.
        const std::string away = "kv3: launcher: the game files are at " + where.string() +
                                 ", not in the game's folder " + chosen.string() +
                                 ": offered to copy them in";
        EXPECT_EQ(has_line(out, away), c.away_line) << c.name << "\n" << out;
        EXPECT_TRUE(has_line(out, "kv3: launcher: " + l->korv3_install_line)) << c.name;
    }
}

// A qbd folder alone does not make an install: with reader.qbd absent the candidate is passed
// over, and the one launcher line says that none was found.
TEST_F(Installs, NoCopyOrABrokenOneIsNoInstall) {
    no_answer(0);
    kv3test::write_file(dir / "data" / "install" / "qbd" / "other.qbd", "x");  // no reader.qbd
    EXPECT_EQ(lines_with(lookup(), "kv3: launcher: "), Lines{"kv3: launcher: no Korvash 3 install found"});
    EXPECT_FALSE(l->korv3_install_known);
    EXPECT_FALSE(l->korv3_install_offer);
}

// Tests of the expansion, whose program is number 1.
class Expansion : public Installs {
protected:
    void SetUp() override {
        Installs::SetUp();
        // A path that leads to no program, rather than an empty one: with an empty path
        // lookup_expansion does nothing at all. set_program also stores it in opts, so it lasts
        // through later calls of make().
        set_program(1, (dir / "no-program").string());
    }
    // Beside the Korvash 3 folder that the fixture names in KV3_USUAL_FOLDER; this is where the
    // expansion's data is looked for by default.
    const fs::path vr_data = dir / "usual" / "Varrow's Reach";
};

// Goes through what a program's answer can lead to: taken as it is, taken over another named
// folder and written to kv3.cfg, only offered, or nothing found. The last step has no program to
// ask.
TEST_F(Expansion, TheProgramsReadyAnswerIsTakenAndKept) {
    const fs::path e = dir / "E";
    fs::create_directories(e);
    fs::create_directories(dir / "other");
    fs::create_symlink(e, dir / "E-link");
    tolvek::KitAnswer vr = ready_at(e.string());
    // The named install is the same folder by another name: nothing written.
    opts.vr_install_value = (dir / "E-link").string();
    make();
    answered(1, vr);
    // The link and its target are compared as folders, not as text. Comparing the strings would
    // report a conflict and write kv3.cfg for nothing.
    EXPECT_EQ(expansion(), "kv3: launcher: Varrow's Reach at " + e.string() + ": ready\n");
    EXPECT_EQ(l->vr_folder, e.string());
    EXPECT_FALSE(fs::exists(dir / "data" / "kv3.cfg"));

    // Another folder named: ours wins and is written.
    opts.vr_install_value = (dir / "other").string();
    make();
    answered(1, vr);
    EXPECT_EQ(expansion(), "kv3: launcher: Varrow's Reach in our folder " + e.string() + ", not " +
                               (dir / "other").string() + ": ours in use\nkv3: launcher: Varrow's Reach at " +
                               e.string() + ": ready\n");
    EXPECT_EQ(cfg(), "vr_install=" + e.string() + "\r\n");  // a new kv3.cfg ends its lines in CR LF

    // Found by the search: only offered.
    make();
    // A mark that no lookup would produce: it shows that an offered copy leaves the folder in use
    // alone.
    l->vr_folder = "/before";
    answered(1, ready_at(e.string(), "", "found by the search, not set up yet"));
    EXPECT_EQ(expansion(), "kv3: launcher: Varrow's Reach found at " + e.string() + ": offered, not taken\n");
    EXPECT_EQ(l->vr_offered, e.string());
    EXPECT_EQ(l->vr_folder, "/before");

    // Not ready, nothing named.
    opts.vr_install_value.clear();
    make();
    vr.files_state = tolvek::FilesState::missing;
    answered(1, vr);
    EXPECT_EQ(expansion(), "kv3: launcher: no Varrow's Reach install found\n");

    // No program: nothing at all.
    set_program(1, "");
    // Another mark: without a program the lookup must leave the earlier offer in the record,
    // besides printing nothing.
    l->vr_offered = "kept";
    EXPECT_EQ(expansion(), "");
    EXPECT_EQ(l->vr_offered, "kept");
}

// With no answer, the launcher's own install folders are searched and a copy found there is taken
// at once, not just offered. The choice is also written to kv3.cfg.
TEST_F(Expansion, WithoutAnAnswerTheLaunchersOwnFoldersAreTaken) {
    game_files(vr_data / "install", 2);
    no_answer(1);
    const std::string out = expansion();
    EXPECT_EQ(l->vr_folder, (vr_data / "install").string());
    EXPECT_EQ(cfg(), "vr_install=" + (vr_data / "install").string() + "\r\n");
    EXPECT_TRUE(
        has_line(out, "kv3: launcher: Varrow's Reach at " + (vr_data / "install").string() + ": ready"))
        << out;

    // The chosen games folder's install comes first.
    const fs::path chosen = dir / "games";
    // Both folders now hold a working copy, so the result shows the order of the search and not
    // merely which one exists.
    game_files(chosen / "install", 2);
    kv3test::write_file(dir / "data" / "kv3.cfg", "games_vr=" + chosen.string() + "\n");
    make();
    no_answer(1);
    expansion();
    EXPECT_EQ(l->vr_folder, (chosen / "install").string());
}

// The same old copy is looked up twice. Found by searching, it is only offered; named as the
// install, it is taken.
TEST_F(Expansion, OtherCopiesAreOnlyOffered) {
    fs::create_directories(dir / "search" / "prog");
    kv3test::ScopedEnv search("KV3_SEARCH_PROGRAM_DIR", (dir / "search" / "prog").c_str());
    const fs::path old = dir / "search" / "prog" / "Varrow's Reach";
    game_files(old, 2);
    // A named folder that does not exist is reported, and the search then goes on to the other
    // places.
    opts.vr_install_value = (dir / "gone").string();
    make();
    no_answer(1);
    l->vr_folder = "/before";
    const std::string out = expansion();
    EXPECT_EQ(lines_with(out, "kv3: launcher: Varrow's Reach"),
              (Lines{"kv3: launcher: Varrow's Reach at " + (dir / "gone").string() + ": not there",
                     "kv3: launcher: Varrow's Reach found at " + old.string() + ": offered, not taken"}));
    EXPECT_EQ(l->vr_offered, old.string());
    EXPECT_EQ(l->vr_folder, "/before");

    // The named install itself holds the files: taken.
    opts.vr_install_value = old.string();
    // Nothing on disk has changed since the offer above; only the option differs.
    make();
    no_answer(1);
    EXPECT_EQ(expansion(), "kv3: launcher: Varrow's Reach at " + old.string() + ": ready\n");
    EXPECT_EQ(l->vr_folder, old.string());
    EXPECT_EQ(l->vr_offered, "");
}

TEST_F(Expansion, WhatTheCopyInUseLacks) {
    // Nothing in use: nothing lacks.
    l->vr_music_lacking = l->vr_sounds_lacking = true;
    // Both flags were set beforehand, so this shows that the lookup clears them and does not just
    // leave them at their defaults.
    lookup_sound_quality(*l);
    EXPECT_FALSE(l->vr_music_lacking);
    EXPECT_FALSE(l->vr_sounds_lacking);

    // Served: the answer's lacks.
    const fs::path copy = dir / "vr";
    fs::create_directories(copy);
    l->vr_folder = copy.string();
    tolvek::KitAnswer a = ready_at(copy.string(), "1.0");
    // These exact words set the two flags, and the log joins them with a comma.
    a.lacks = {"music", "full-quality sounds"};
    answered(1, a);
    Printed p;
    lookup_sound_quality(*l);
    EXPECT_TRUE(has_line(p.take(), "kv3: launcher: games: vr: lacks music, full-quality sounds"));
    EXPECT_TRUE(l->vr_music_lacking);
    EXPECT_TRUE(l->vr_sounds_lacking);
    EXPECT_EQ(l->vr_data_words, "1.0");

    // Not served: the copy's own check, and music looked for in three places.
    game_files(copy, 2, false);
    // From here the copy itself is checked: it was made without soundsH.qbd and there is no music
    // anywhere. The words "1.0" from the earlier answer must not linger.
    no_answer(1);
    lookup_sound_quality(*l);
    EXPECT_TRUE(l->vr_music_lacking);
    EXPECT_TRUE(l->vr_sounds_lacking);
    EXPECT_EQ(l->vr_data_words, "incomplete");
    // The music goes into the expansion's data folder, not into the copy, and still counts. The
    // sounds count in the copy's own qbd folder.
    kv3test::write_file(vr_data / "music" / "track02.ogg", "ogg");
    kv3test::write_file(copy / "qbd" / "soundsH.qbd", "sounds");
    lookup_sound_quality(*l);
    EXPECT_FALSE(l->vr_music_lacking);
    EXPECT_FALSE(l->vr_sounds_lacking);
}

// Adds nothing to Installs; it gives the tests of the notes a suite name of their own.
class Notes : public Installs {};

// notes_once = 2 marks the first two of the five notes as those to show once. They move behind the
// rest, so the order becomes three, four, five, one, two, and they are also kept in once_notes.
TEST_F(Notes, TheProgramsNotesOnceNotesLast) {
    // The long name makes the music path too wide for its line: at 7 pixels a byte, 63 bytes take
    // 441 of the 440 pixels.
    opts.data_folder = (dir / "a-data-folder-with-a-rather-long-name-for-the-notes").string();
    fs::create_directories(opts.data_folder);
    make();
    const std::string place = back(opts.data_folder + "/music");
    ASSERT_GT(place.size(), 62u);  // wider than the notes' 440 pixels
    tolvek::KitAnswer a = ready_at("/games/kv3");
    a.lacks = {"music"};
    a.notes = {"one", "two", "Put the music in " + place + " now.", "four", "five"};
    a.notes_once = 2;
    answered(0, a);
    // The answer is about the install in use: the same folder.
    l->korv3_install_known = true;
    fs::create_directories(dir / "kv3");
    l->korv3_install_folder = (dir / "kv3").string();
    l->status[0].where = (dir / "kv3").string();
    Printed p;
    game_statuses(*l);
    const std::string out = p.take();
    EXPECT_TRUE(l->korv3_music_lacking);
    EXPECT_FALSE(l->korv3_movies_lacking);
    EXPECT_TRUE(has_line(out, "kv3: launcher: games: kv3: lacks music"));
    // The log keeps the whole path; only the lines on the screen are shortened, as checked below.
    EXPECT_EQ(lines_with(out, "kv3: launcher: note: "),
              (Lines{"kv3: launcher: note: Put the music in " + place + " now.", "kv3: launcher: note: four",
                     "kv3: launcher: note: five", "kv3: launcher: note: one", "kv3: launcher: note: two"}));
    EXPECT_EQ(l->once_notes, (Lines{"one", "two"}));
    ASSERT_EQ(l->notes_lines.size(), 5u);
    // Only the path within the sentence is cut to fit, so the words around it stay whole.
    EXPECT_EQ(l->notes_lines[0], "Put the music in " + l->title_text.fit(place, 14, 440, 0) + " now.");
    EXPECT_NE(l->notes_lines[0].find("..."), std::string::npos);
    EXPECT_EQ(Lines(l->notes_lines.begin() + 1, l->notes_lines.end()), (Lines{"four", "five", "one", "two"}));

    // No install known: nothing.
    l->korv3_install_known = false;
    // The answer is still in the record, but with no install known it must not count: the old
    // lines and the music flag are cleared.
    game_statuses(*l);
    EXPECT_TRUE(l->notes_lines.empty());
    EXPECT_FALSE(l->korv3_music_lacking);
}

// Without an answer, the notes are the media sentences followed by the problems found in the copy,
// and the problems are the ones shown once. The expected texts come from the same functions the
// game uses, so the test fixes their order and not their wording.
TEST_F(Notes, WithoutTheProgramTheCopyIsLookedAt) {
    const fs::path copy = dir / "kv3";
    game_files(copy);
    no_answer(0);
    l->korv3_install_known = true;
    l->korv3_install_folder = copy.string();
    // Set by hand, because lookup_installs, which would fill in these fields, is not run here.
    l->korv3_install_data = "1.2";
    Printed p;
    game_statuses(*l);
    const std::string out = p.take();
    EXPECT_TRUE(l->korv3_music_lacking);
    EXPECT_TRUE(l->korv3_movies_lacking);
    const Lines media = korv3::media_status_text("1.2", false, false, back(opts.data_folder + "/music"));
    const own::Result problems = kv3setup::install_problems(copy.string(), opts.data_folder, false);
    ASSERT_TRUE(problems.ok);
    // With no problems to list, the comparison below could not show that they come after the media
    // sentences.
    ASSERT_FALSE(problems.lines.empty());  // its missions' archives are missing
    Lines want = media;
    want.insert(want.end(), problems.lines.begin(), problems.lines.end());
    EXPECT_EQ(l->notes_lines, want);
    EXPECT_EQ(l->once_notes, problems.lines);
    Lines logged;
    for (const std::string& n : want) logged.push_back("kv3: launcher: note: " + n);
    EXPECT_EQ(lines_with(out, "kv3: launcher: note: "), logged);

    // Music and movies in the copy itself.
    kv3test::write_file(copy / "Music" / "track02.ogg", "ogg");
    kv3test::write_file(copy / "video" / "intro.avi", "avi");
    game_statuses(*l);
    EXPECT_FALSE(l->korv3_music_lacking);
    EXPECT_FALSE(l->korv3_movies_lacking);
}

// An empty data folder leaves no full path to look in, so "music" is taken relative to the current
// folder. An mp3 whose number is not the first is enough.
TEST_F(Notes, WithNoGameFolderMusicIsLookedForInTheRelativeFolder) {
    opts.data_folder.clear();
    make();
    const fs::path copy = dir / "kv3";
    game_files(copy);
    no_answer(0);
    l->korv3_install_known = true;
    l->korv3_install_folder = copy.string();
    kv3test::write_file(dir / "cwd" / "music" / "track03.mp3", "mp3");
    const fs::path was = fs::current_path();
    // The current folder belongs to the whole process, so it is put back right after the call and
    // before anything is checked.
    fs::current_path(dir / "cwd");
    game_statuses(*l);
    fs::current_path(was);
    EXPECT_FALSE(l->korv3_music_lacking);
}

// Goes from a copy that fails its check, to one that works but has no music, to answers from the
// program. The list is emptied before each comparison, so that it holds the notes of one call.
TEST_F(Notes, TheExpansionsNotes) {
    const fs::path copy = dir / "vr";
    // A copy whose check fails: its reasons, no music sentence.
    kv3test::write_file(copy / "qbd" / "reader.qbd", reader_bytes(2));
    l->vr_folder = copy.string();
    no_answer(1);
    Lines notes;
    own::Result check;
    expansion_notes(*l, notes, &check);
    EXPECT_FALSE(check.ok);
    // The music is known to be lacking even here, although the notes leave it out while the copy
    // does not work.
    EXPECT_TRUE(l->vr_music_lacking);
    EXPECT_EQ(notes, check.lines);

    // A working copy without music: its notes, then the music sentence.
    game_files(copy, 2);
    notes.clear();
    expansion_notes(*l, notes, &check);
    EXPECT_TRUE(check.ok);
    ASSERT_FALSE(notes.empty());
    EXPECT_NE(notes.back().find("No music yet"), std::string::npos) << notes.back();

    // Served, not ready, nothing missing named: an empty message.
    tolvek::KitAnswer a = ready_at(copy.string());
    a.files_state = tolvek::FilesState::incomplete;
    a.notes = {"n1", "n2"};
    // Here the notes stay in the order of the answer: n1 is to be shown once and still comes
    // first, unlike in the lines made by game_statuses.
    a.notes_once = 1;
    answered(1, a);
    notes.clear();
    expansion_notes(*l, notes, &check);
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.message, "");
    EXPECT_EQ(check.path, copy.string());
    EXPECT_EQ(notes, (Lines{"n1", "n2"}));
    // What the program names as missing becomes the check's message; with nothing named, the
    // message above was empty.
    a.missing = {"Its qbd folder is missing."};
    answered(1, a);
    expansion_notes(*l, notes, &check);
    EXPECT_EQ(check.message, "Its qbd folder is missing.");
    a.files_state = tolvek::FilesState::ready;
    answered(1, a);
    // The check is optional, so a null pointer has to be accepted.
    expansion_notes(*l, notes, nullptr);
    expansion_notes(*l, notes, &check);
    // The answer still lists something missing, but its ready state decides. The message is the
    // found sentence, which for the expansion has no version in it, so the empty version passed
    // here gives the same text as "1.2" would.
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.message, found_copy_text("", copy.string(), true));
}

// Both functions write to the same question field: the Vulkan advice is checked first, then the
// note about the game files replaces it.
TEST_F(Notes, VulkanAdviceAndTheGameFilesNote) {
    l->vulkan_check = 1;
    Printed p;
    show_vulkan_problem(*l);
    EXPECT_EQ(l->question, vulkan_advice(1));
    EXPECT_EQ(l->question_kind, 4);
    EXPECT_EQ(l->screen, screen_confirm);
    EXPECT_FALSE(l->buttons.empty());  // the screen was built
    // The note begins with this text as it stands and adds its own sentence about the player's
    // files.
    l->kit_plate_text = "An installed copy of Korvash 3 version 1.2.";
    game_files_note(*l);
    const std::string out = p.take();
    EXPECT_TRUE(has_line(out, "kv3: launcher: " + vulkan_advice(1)));
    EXPECT_EQ(l->question,
              "An installed copy of Korvash 3 version 1.2. Your own files are only read, and may be deleted "
              "afterwards.");
    // No games key is set, so the files are to go to the install folder inside the data folder.
    EXPECT_EQ(l->files_into, opts.data_folder + "/install");
    EXPECT_TRUE(has_line(out, "kv3: launcher: game files into " + opts.data_folder + "/install"));
}

}  // namespace

}  // namespace sdlfe::installs_test
