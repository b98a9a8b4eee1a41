// The mod description: its sentences, counts, subject words, operation names,
// the warning groups with their bunches, runs and parts, and the left-out
// notes of the last mount.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korv3/mods/check/mod_description.h"

namespace {

using Lines = std::vector<std::string>;

// Builds a warning whose parts are kept apart, in the order subject, wrong, rebuild, old game,
// fix, detail. The strings are taken by value and moved in. The group defaults to 2, the slips
// that do no harm.
korv3::ModWarning warning(std::string subject, std::string wrong, std::string rebuild, std::string old_game,
                          std::string fix = {}, std::string detail = {}, int group = 2) {
    korv3::ModWarning w;
    w.file = std::move(subject);
    w.defect.what = std::move(wrong);
    w.defect.handling = std::move(rebuild);
    w.defect.old_game = std::move(old_game);
    w.defect.fix = std::move(fix);
    w.defect.note = std::move(detail);
    w.kind = group;
    return w;
}

// Builds a warning that is one ready-made text. The file stays empty, so any subject has to come
// from the text itself, before its first colon.
korv3::ModWarning plain(std::string text, int group) {
    korv3::ModWarning w;
    w.defect.what = std::move(text);
    w.kind = group;
    w.text_only = true;
    return w;
}

TEST(ModDescription, EmptyFindingsSayNothingChangesAndNothingIsRefused) {
    EXPECT_EQ(korv3::describe_mod({}),
              (Lines{"It changes nothing in the game.", "Nothing in it is refused."}));
}

// An error is split at its colon. The subject mod.txt gets a sentence of its own, and a text
// without a subject is told after "Refused: ". Neither the line about changes nor "Nothing in it
// is refused." is added.
TEST(ModDescription, RefusalAloneGivesOnlyItsSentence) {
    korv3::ModFindings f;
    f.errors = {"mod.txt: it has no name= line", "the folder is empty"};
    EXPECT_EQ(korv3::describe_mod(f),
              (Lines{"Its mod.txt is refused: it has no name= line.", "Refused: the folder is empty."}));
}

// Sets a value for nearly every sentence at once, to fix their order as well as their words.
TEST(ModDescription, StepsInOrder) {
    korv3::ModFindings f;
    f.overlay = true;
    f.install_known = true;
    f.files = 9;
    f.replacing = 3;
    f.added = 1;
    // c1 and t1 have an operation name, so "c1 3" becomes "Operation 1 Mission 3 (c1 3)". c5 has
    // none and is told as it stands.
    f.replaced_missions = {"c1 3", "t1 2", "c5 1"};
    f.replaced_worlds = {"c2"};
    // The "2 of those files" is the length of this list. The 5 entries come from the separate
    // count below it, not from the names written here.
    f.changed_archives = {"qbd/a.qbd: x.qrd", "qbd/b.qbd: y.qrd and z.qrd"};
    f.changed_entries = 5;
    f.mechs = {"A", "B", "C"};
    f.worlds = {"D"};
    f.ia_titles = {"Dusk"};
    // This note and the salvage text are passed on untouched: neither gains a full stop at its
    // end.
    f.world_notes = {"A note as written"};
    f.salvage_text = "Salvage as written";
    f.player_files = 1;
    f.expansion_skipped = 2;
    EXPECT_EQ(
        korv3::describe_mod(f),
        (Lines{
            "It has no mod.txt, so it is read as files laid over the game's.",
            "It replaces 3 of the game's files and adds 1 new file.",
            "Of the game's own missions it replaces Operation 1 Mission 3 (c1 3), Training Mission 2 (t1 2) "
            "and "
            "c5 1; and the world's own files of Operation 2 (c2), which every mission there plays on.",
            "Of 2 of those files it holds only the entries it changes (5 entries), so another mod that "
            "changes "
            "other entries of the same file applies too.",
            "In qbd/a.qbd: x.qrd.",
            "In qbd/b.qbd: y.qrd and z.qrd.",
            "The mod is kept in this form for the rebuild; EXPORT puts the whole files into its zip, which "
            "the "
            "original game takes too.",
            "It adds the mechs A, B and C, the world D and the Instant Action world \"Dusk\".",
            "A note as written",
            "Salvage as written",
            "1 of its files is the player's own kind (settings, pilots, saved games), which a mod cannot "
            "replace: it is ignored.",
            "2 of its animation files are not read by Varrow's Reach, whose animations come from a world's "
            "anim.qbd only.",
            "Nothing in it is refused.",
        }));
}

// With an install to compare against, the line tells what is replaced and added. Without one it
// can tell just how many files the mod holds.
TEST(ModDescription, FileCountLine) {
    struct Case {
        bool compared;
        int used, replaced, added;
        Lines first;
    };
    // In the third case the mod has 4 files, but none replaces or adds anything, so it changes
    // nothing. In the last the 3 replaced files are ignored, because nothing was compared.
    const Case cases[] = {
        {true, 4, 0, 2, {"It adds 2 new files."}},
        {true, 4, 1, 0, {"It replaces 1 of the game's files."}},
        {true, 4, 0, 0, {"It changes nothing in the game."}},
        {false, 1, 0, 0, {"It holds 1 game file."}},
        {false, 5, 3, 0, {"It holds 5 game files."}},
    };
    for (const Case& c : cases) {
        korv3::ModFindings f;
        f.install_known = c.compared;
        f.files = c.used;
        f.replacing = c.replaced;
        f.added = c.added;
        EXPECT_EQ(korv3::describe_mod(f).front(), c.first.front());
    }
}

TEST(ModDescription, SmallOperations) {
    // The singular is for exactly 1; 0 and -1 both take the plural.
    EXPECT_EQ(korv3::count_phrase(1, "file", "files"), "1 file");
    EXPECT_EQ(korv3::count_phrase(0, "file", "files"), "0 files");
    EXPECT_EQ(korv3::count_phrase(-1, "file", "files"), "-1 files");
    // The first word picks the phrase and the rest is carried over as it is. A subject that starts
    // with no known word is taken for a file, and an empty one stays empty.
    const std::pair<const char*, const char*> subjects[] = {
        {"", ""},
        {"mod.txt", "its mod.txt"},
        {"the mod", "the whole mod"},
        {"mech Hawk", "the mech Hawk"},
        {"weapon Gun", "the weapon Gun"},
        {"world w1", "the world w1"},
        {"ia_world dusk", "the Instant Action world dusk"},
        {"campaign c.txt", "the campaign file c.txt"},
        {"mod other", "the mod other"},
        {"qbd/x.qbd", "the file qbd/x.qbd"},
    };
    for (const auto& [in, out] : subjects) EXPECT_EQ(korv3::subject_phrase(in), out) << in;
    // The match is exact in case: C1 gives no name although c1 does. c4b shares its name with c4,
    // and an unknown world gives an empty string.
    const std::pair<const char*, const char*> ops[] = {{"c1", "Operation 1"},
                                                       {"c3", "Operation 3"},
                                                       {"c4", "Operation 4"},
                                                       {"c4b", "Operation 4"},
                                                       {"t1", "Training"},
                                                       {"C1", ""},
                                                       {"c5", ""}};
    for (const auto& [in, out] : ops) EXPECT_EQ(korv3::operation_name(in), out) << in;
    // Starts out filled, so the test shows that a text without a colon clears the subject rather
    // than leaving the old one in place.
    std::string subject = "x";
    std::string rest;
    korv3::split_finding("no colon here", subject, rest);
    EXPECT_EQ(subject, "");
    EXPECT_EQ(rest, "no colon here");
    // Split at the first colon; later ones stay in the rest.
    korv3::split_finding("a: b: c", subject, rest);
    EXPECT_EQ(subject, "a");
    EXPECT_EQ(rest, "b: c");
    // The first letter becomes a capital, and a full stop is added unless the text already ends in
    // ? or !. An empty text stays empty and does not become a lone full stop.
    EXPECT_EQ(korv3::sentence_form("what?"), "What?");
    EXPECT_EQ(korv3::sentence_form("stop!"), "Stop!");
    EXPECT_EQ(korv3::sentence_form("3 files"), "3 files.");
    EXPECT_EQ(korv3::sentence_form(""), "");
    Lines phrases;
    // An empty list adds no phrase, which is why there is just one below. The last argument puts
    // the names in quotes.
    korv3::add_list_phrase(phrases, {}, "the campaign", "the campaigns", true);
    korv3::add_list_phrase(phrases, {"a", "b"}, "the campaign", "the campaigns", true);
    EXPECT_EQ(phrases, (Lines{"the campaigns \"a\" and \"b\""}));
}

TEST(ModDescription, WarningGroupsBunchesRunsAndParts) {
    korv3::ModFindings f;
    // Group 0: 1 and 2 share all four texts, 3 only the rebuild and old game;
    // a warning of another run comes between them in the findings.
    f.warning_records = {
        warning("qbd/a.qbd: e1", "too short", "skips it", "crashed", "write it again", "at byte 4", 0),
        warning("qbd/b.qbd", "odd", "reads it", "", "", "", 0),
        warning("qbd/a.qbd: e2", "too short", "skips it", "crashed", "write it again", "", 0),
        warning("qbd/a.qbd: e3", "bad flag", "skips it", "crashed", "", "", 0),
        plain("weapon Gun: its range is 0", 0),
        warning("x.txt", "a slip", "", "", "", "", 2),
    };
    // e3 is pulled up beside e1 and e2, and b.qbd moves down to number 4. A text shared by
    // neighbours is told once, after the last of them: wrong and fix for 1 to 2, rebuild and old
    // game for 1 to 3. The detail "at byte 4" differs without breaking the bunch. An empty rebuild
    // gives no line, as for x.txt, while an empty old game is told as not known. The numbers start
    // again at 1 in the second group.
    EXPECT_EQ(
        korv3::describe_mod(f),
        (Lines{
            "It changes nothing in the game.",
            "6 warnings, none of which refuses the mod: 5 stop part of the mod working and 1 is a slip that "
            "does no harm.",
            "",
            "WHAT STOPS PART OF THE MOD WORKING (5)",
            "1. qbd/a.qbd: e1 (at byte 4)",
            "2. qbd/a.qbd: e2",
            "For 1 to 2: wrong: too short.",
            "For 1 to 2: to fix it: write it again.",
            "3. qbd/a.qbd: e3",
            "Wrong: bad flag.",
            "For 1 to 3: the rebuild: skips it.",
            "For 1 to 3: the original game: crashed.",
            "4. qbd/b.qbd",
            "Wrong: odd.",
            "The rebuild: reads it.",
            "The original game: not known.",
            "5. The weapon Gun: its range is 0.",
            "",
            "SLIPS THAT DO NO HARM (1)",
            "1. x.txt",
            "Wrong: a slip.",
            "The original game: not known.",
        }));
}

TEST(ModDescription, EntryNoteOnceAndOnlyFromWrongOrFix) {
    const std::string note =
        "In them, an entry is one named part of a .qbd file (\"qbd/t1/readermp2.qbd: aiv.qrd\" is the entry "
        "aiv.qrd "
        "in that file), and \"bytes into the entry\" counts from the entry's first byte.";
    // Pins the length of the text pieced together above, so a slip in this copy is told apart from
    // a missing note in the output.
    ASSERT_EQ(note.size(), 182u);
    struct Case {
        std::vector<korv3::ModWarning> warnings;
        bool noted;
    };
    // The first case says the phrase in two warnings and still expects one note. In the second,
    // "bytes " ends the wrong and "into the entry" begins the fix: the phrase is found across the
    // two texts joined. In the detail, or in a warning that is one ready-made text, it does not
    // count.
    const Case cases[] = {
        {{warning("a", "12 bytes into the entry", "r", "o"),
          warning("b", "9 bytes into the entry", "r", "o")},
         true},
        {{warning("a", "its count is off by 12 bytes ", "r", "o", "into the entry it belongs")}, true},
        {{warning("a", "w", "r", "o", "cut 4 bytes into the entry")}, true},
        {{warning("a", "w", "r", "o", "", "bytes into the entry")}, false},
        {{plain("a: 12 bytes into the entry", 2)}, false},
    };
    for (const Case& c : cases) {
        korv3::ModFindings f;
        f.warning_records = c.warnings;
        const Lines lines = korv3::describe_mod(f);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), note), c.noted ? 1 : 0);
    }
}

TEST(ModDescription, LeftOutAtThisStart) {
    korv3::ModFindings f;
    // The second note is about qbd/a.qbd, which already has a warning, so it is dropped. The first
    // has no warning of its own and is told at the end.
    f.mount_notes = {"world w1: one of that name is there already", "qbd/a.qbd: said in a warning"};
    f.warning_records = {warning("qbd/a.qbd", "w", "r", "o")};
    const Lines lines = korv3::describe_mod(f);
    // Guards the index below: size() - 2 on a shorter list would wrap around.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_EQ(lines.back(),
              "At this start the game left out the world w1: one of that name is there already.");

    // With its one note dropped, the sentence about this start is missing altogether, and the text
    // ends with the last part of the warning.
    korv3::ModFindings dropped;
    dropped.mount_notes = {"qbd/a.qbd: said in a warning"};
    dropped.warning_records = f.warning_records;
    EXPECT_EQ(korv3::describe_mod(dropped).back(), "The original game: o.");

    // A note without a colon is told whole. Where no warnings come before it, there is no blank
    // line either.
    korv3::ModFindings alone;
    alone.mount_notes = {"no subject here"};
    EXPECT_EQ(korv3::describe_mod(alone),
              (Lines{"It changes nothing in the game.", "At this start the game left out no subject here."}));
}

}  // namespace
