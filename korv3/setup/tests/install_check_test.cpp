// What the checks of an install say: its version, whether it can start, what
// it lacks, and which known files are of neither release.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "korv3/setup/install_check.h"
#include "korv3/setup/tests/setup_fixtures.h"
#include "testing/testing.h"
#include "platform/shown_path.h"

namespace {

namespace fs = std::filesystem;
using setuptest::known;

// The folder as the player reads it in a sentence.
std::string shown(std::string text) {
    // The "Found ... at" sentences and the file names in check_original_files go through this. The
    // refusals expected below hold the raw path, so the two forms are not interchangeable.
    return platform::shown_path(std::move(text));
}

// Writes the known files of one release (10 or 12) into the folder; `skip`
// names a file left out, `change` one given other contents.
void put_release(const fs::path& folder, int release, const std::string& skip = "",
                 const std::string& change = "") {
    for (const setuptest::Known& k : known()) {
        const std::string& bytes = release == 12 ? k.v12 : k.v10;
        // Empty contents mean that the release does not have the file. qbd/mech_engine_np.wav is
        // 1.2's alone, so release 10 writes two files and release 12 writes three.
        if (bytes.empty() || k.name == skip) continue;
        // The added "!" makes the file one byte longer than the release's, so size and contents
        // are both wrong while the name still matches.
        kv3test::write_file(folder / k.name, k.name == change ? bytes + "!" : bytes);
    }
}

TEST(InstallCheck, ListWithAnd) {
    // An empty list gives empty text and one item stands as it is. The "and" comes before the last
    // item alone, with no comma in front of it.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, ""},
        {{"a"}, "a"},
        {{"a", "b"}, "a and b"},
        {{"a", "b", "c"}, "a, b and c"},
        {{"1", "2", "3", "4"}, "1, 2, 3 and 4"}};
    for (const auto& [list, text] : cases) EXPECT_EQ(korv3::list_with_and(list), text);
}

// An empty version reads differently for the two games: the base game gets the sentence about a
// version we don't know, the expansion just its bare name.
TEST(InstallCheck, VersionText) {
    const struct {
        const char* version;
        bool expansion;
        const char* text;
    } cases[] = {
        {"1.0 with 1.2 files", false, "Korvash 3 (partly patched to 1.2)"},
        {"1.2", false, "Korvash 3 1.2"},
        {"1.0", false, "Korvash 3 1.0"},
        {"incomplete", false, "Korvash 3 (a version we don't know, perhaps modded)"},
        {"", false, "Korvash 3 (a version we don't know, perhaps modded)"},
        {"1.0", true, "Korvash 3: Varrow's Reach 1.0"},
        {"", true, "Korvash 3: Varrow's Reach"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(korv3::setup::version_text(c.version, c.expansion), c.text) << c.version;
}

// Each case lays out a game folder and, if asked, a patch12 folder over it, whose files are
// measured in place of the game's own. A release is named when the known files agree with it,
// absences included.
TEST(InstallCheck, RecogniseVersion) {
    setuptest::Rows rows;
    const struct {
        const char* what;
        int release;
        std::string skip, change;
        int overlay;  // 0 none, 12 every 1.2 file, 1 one 1.2 file
        const char* version;
    } cases[] = {
        {"a whole 1.0 install", 10, "", "", 0, "1.0"},
        {"a whole 1.2 install", 12, "", "", 0, "1.2"},
        {"1.0 lacking a file of its own", 10, "qbd/interp.qbd", "", 0, "unknown"},
        {"1.2 lacking the file only 1.2 has", 12, "qbd/mech_engine_np.wav", "", 0, "1.0 with 1.2 files"},
        {"one changed file", 10, "", "qbd/interp.qbd", 0, "unknown"},
        {"1.0 seen through a whole patch12", 10, "", "", 12, "1.2"},
        {"1.0 with one patched file", 10, "", "", 1, "1.0 with 1.2 files"},
    };
    // Two cases lack a file and differ in the answer. 1.2 without qbd/mech_engine_np.wav still has
    // two 1.2 files, but the absence fits 1.0, so the version is mixed. Both releases have
    // qbd/interp.qbd, so its absence fits neither and the version is unknown.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kv3test::TempDir dir;
        put_release(dir / "game", c.release, c.skip, c.change);
        std::string overlay;
        // The three 1.2 files cover both files of 1.0, so nothing of 1.0 shows through and the
        // answer is 1.2.
        if (c.overlay == 12) put_release(dir / "patch12", 12);
        // Row 1 is qbd/interp.qbd. With it from 1.2 and qbd/reader.qbd still from 1.0, the install
        // is mixed.
        if (c.overlay == 1) kv3test::write_file(dir / "patch12" / known()[1].name, known()[1].v12);
        // In the cases without an overlay the path stays empty, which stands for no overlay.
        if (c.overlay) overlay = (dir / "patch12").string();
        EXPECT_EQ(korv3::setup::recognise_version((dir / "game").string(), overlay), c.version);
    }
}

// There is no Rows object here, unlike in the tests that expect a release to be named. An empty
// folder must come out as unknown both times.
TEST(InstallCheck, WithoutFingerprintsNothingIsCalledARelease) {
    kv3test::TempDir dir;
    fs::create_directories(dir / "empty");
    testing::internal::CaptureStdout();
    EXPECT_EQ(korv3::setup::recognise_version((dir / "empty").string(), ""), "unknown");
    EXPECT_EQ(korv3::setup::recognise_version((dir / "empty").string(), ""), "unknown");
    const std::string log = testing::internal::GetCapturedStdout();
    // The first and the last place of the words are equal when they are logged at most once, so a
    // second call that logs them again fails here.
    EXPECT_EQ(log.find("lacks the fingerprints"), log.rfind("lacks the fingerprints"));
}

// A game install that can start, with every mission and the better sounds.
void whole_install(const fs::path& at) {
    // One byte is enough, since the install checks ask that a file is there and not empty. Tests
    // that need a recognised version write the proper contents over these afterwards.
    for (const char* file : {"qbd/reader.qbd", "qbd/interp.qbd", "qbd/mechlib.qbd", "qbd/motion.qbd",
                             "qbd/soundsH.qbd", "Korv3Msg.dll"})
        kv3test::write_file(at / file, "x");
    // A mission folder needs both files; losing either one makes it count as missing. c4b is the
    // second part of operation 4 and t1 is the training.
    for (const char* key : {"c1", "c2", "c3", "c4", "c4b", "t1"})
        for (const char* file : {"draxel.qbd", "reader.qbd"})
            kv3test::write_file(at / "qbd" / key / file, "x");
}

// Each case starts from a whole install, damages it through its change function and compares the
// result. An install that cannot start gives ok false and a message without notes; lesser gaps
// keep ok true and become notes.
TEST(InstallCheck, InstallProblems) {
    const struct {
        const char* what;
        bool expansion;
        std::function<void(const fs::path& game, const fs::path& settings)> change;
        bool ok;
        std::vector<std::string> notes;  // or the message when not ok ("$F" is the folder)
    } cases[] = {
        {"whole", false, [](const fs::path&, const fs::path&) {}, true, {}},
        {"an empty reader and no messages",
         false,
         [](const fs::path& g, const fs::path&) {
             // Both start files are bad, but the answer speaks of qbd/reader.qbd alone: the reader
             // is reported ahead of the messages, and the two are not joined.
             kv3test::write_file(g / "qbd/reader.qbd", "");
             fs::remove(g / "Korv3Msg.dll");
         },
         false,
         {"Korvash 3 cannot start: $F has an empty or missing qbd\\reader.qbd (its menus and words). "
          "Reinstall it "
          "from its disc, or pick another copy."}},
        {"the messages only in the settings folder",
         false,
         [](const fs::path& g, const fs::path& s) {
             // A copy in the settings folder does not count for Korv3Msg.dll, while it does for
             // qbd/reader.qbd in the next case.
             fs::remove(g / "Korv3Msg.dll");
             kv3test::write_file(s / "Korv3Msg.dll", "x");
         },
         false,
         {"Korvash 3 cannot start: $F has no Korv3Msg.dll (its messages). Reinstall it from its disc, or "
          "pick "
          "another copy."}},
        {"the reader only in the settings folder",
         false,
         [](const fs::path& g, const fs::path& s) {
             // The settings copy is spelled QBD/Reader.qbd and must still count, so the lookup
             // cannot depend on case.
             fs::remove(g / "qbd/reader.qbd");
             kv3test::write_file(s / "QBD/Reader.qbd", "x");
         },
         true,
         {}},
        {"the motion archive",
         false,
         [](const fs::path& g, const fs::path&) { fs::remove(g / "qbd/motion.qbd"); },
         true,
         {"Its missions will not load: qbd\\motion.qbd is missing or empty. Reinstall Korvash 3 from its "
          "disc."}},
        {"two archives of the expansion",
         true,
         [](const fs::path& g, const fs::path&) {
             // One archive is removed and the other emptied. Both count the same, and two names
             // turn the sentence to the plural.
             fs::remove(g / "qbd/interp.qbd");
             kv3test::write_file(g / "qbd/motion.qbd", "");
         },
         true,
         {"Its missions will not load: qbd\\interp.qbd, qbd\\motion.qbd are missing or empty. Reinstall "
          "Korvash 3: "
          "Varrow's Reach from its disc."}},
        {"operation 2",
         false,
         [](const fs::path& g, const fs::path&) { fs::remove(g / "qbd/c2/reader.qbd"); },
         true,
         {"The missions of operation 2 are missing or empty, so it cannot be played."}},
        {"the second part alone",
         false,
         [](const fs::path& g, const fs::path&) { fs::remove_all(g / "qbd/c4b"); },
         true,
         {"The missions of operation 4's second part are missing or empty, so it cannot be played."}},
        {"the expansion never looks at c4b or t1",
         true,
         [](const fs::path& g, const fs::path&) {
             fs::remove_all(g / "qbd/c4b");
             fs::remove_all(g / "qbd/t1");
         },
         true,
         {}},
        {"operations 1 and 3 and training",
         false,
         [](const fs::path& g, const fs::path&) {
             // Three ways to lose a mission folder: a file emptied, a file removed, the whole
             // folder removed. The operations are listed first and the training is joined on at
             // the end.
             kv3test::write_file(g / "qbd/c1/draxel.qbd", "");
             fs::remove(g / "qbd/c3/draxel.qbd");
             fs::remove_all(g / "qbd/t1");
         },
         true,
         {"The missions of operations 1 and 3 and training are missing or empty, so they cannot be played."}},
        {"operations 1, 2 and 4 and the second part",
         false,
         [](const fs::path& g, const fs::path&) {
             // With operation 4 and its second part both gone, the 4 goes into the list of numbers
             // and the second part is still named by itself after it.
             for (const char* key : {"c1", "c2", "c4", "c4b"}) fs::remove_all(g / "qbd" / key);
         },
         true,
         {"The missions of operations 1, 2 and 4 and operation 4's second part are missing or empty, so they "
          "cannot be played."}},
        {"no better sounds (game)",
         false,
         [](const fs::path& g, const fs::path&) { fs::remove(g / "qbd/soundsH.qbd"); },
         true,
         {"Its qbd\\soundsH.qbd is missing, so the game plays its lower-quality sounds. Reinstall Korvash 3 "
          "from its "
          "disc to have them back."}},
        {"empty sounds, a folder of that name in the settings (expansion)",
         true,
         [](const fs::path& g, const fs::path& s) {
             // A directory called soundsH.qbd does not stand in for the file, so the empty one in
             // the game is still reported. The expansion's sentence offers the disc's copy where
             // the base game's speaks of reinstalling.
             kv3test::write_file(g / "qbd/soundsH.qbd", "");
             fs::create_directories(s / "qbd/soundsH.qbd");
         },
         true,
         {"Its qbd\\soundsH.qbd is empty, so the game plays its lower-quality sounds. ADD FROM MY DISC puts "
          "the "
          "disc's copy in your settings folder (your install is not changed)."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kv3test::TempDir dir;
        // The whole install and the settings folder must be there before the change runs, because
        // the changes remove or overwrite their files.
        whole_install(dir / "game");
        fs::create_directories(dir / "settings");
        c.change(dir / "game", dir / "settings");
        const std::string folder = (dir / "game").string();
        const korv3::setup::Result r =
            korv3::setup::install_problems(folder, (dir / "settings").string(), c.expansion);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.folder, folder);
        EXPECT_EQ(r.expansion, c.expansion);
        if (c.ok) {
            EXPECT_EQ(r.notes, c.notes);
            EXPECT_EQ(r.message, std::string("Found ") +
                                     (c.expansion ? "Korvash 3: Varrow's Reach" : "Korvash 3") + " at " +
                                     shown(folder) + ".");
        } else {
            // A refusal keeps its message in the first entry of notes, with "$F" where the folder
            // goes. The mark has to be there: without it find gives npos and replace throws.
            std::string message = c.notes[0];
            message.replace(message.find("$F"), 2, folder);
            EXPECT_EQ(r.message, message);
            EXPECT_TRUE(r.notes.empty());
        }
    }
}

// Goes through the checks in their order: the unfinished mark, the qbd folder, then the version
// and its notes. The later steps build on the files that the earlier ones wrote, so they cannot be
// reordered freely.
TEST(InstallCheck, CheckGameFolder) {
    setuptest::Rows rows;
    kv3test::TempDir dir;
    const std::string settings = (dir / "settings").string();
    fs::create_directories(dir / "settings");

    // The unfinished-swap mark is looked at before the qbd folder.
    kv3test::write_file(dir / "marked/.tolvek-filling.txt", "A new copy\nphase=weird\n");
    // This folder has no qbd folder either, so a check that looked for that first would give the
    // other refusal.
    korv3::setup::Result r = korv3::setup::check_game_folder((dir / "marked").string(), settings, false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "The game's files in " + (dir / "marked").string() +
                             " were being put in place and could not be finished: set the game up again.");

    fs::create_directories(dir / "none");
    r = korv3::setup::check_game_folder((dir / "none").string(), settings, true);
    EXPECT_EQ(r.message, "No Varrow's Reach was found in " + (dir / "none").string() +
                             ": it has no qbd folder with the game's data.");

    // Two files, qbd/reader.qbd and qbd/interp.qbd, are the whole install here. It is accepted
    // without missions or Korv3Msg.dll, and the notes below do not mention them.
    put_release(dir / "game", 10);
    r = korv3::setup::check_game_folder((dir / "game").string(), settings, false);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.version, "1.0");
    EXPECT_EQ(r.message, "Found Korvash 3 1.0 at " + shown((dir / "game").string()) + ".");
    // The list is compared whole, so the order of the two notes counts and a third one would fail.
    EXPECT_EQ(r.notes, (std::vector<std::string>{
                           "Applying the official 1.2 patch is recommended.",
                           "It has no video folder, so the game will play without its movies."}));

    // Some 1.2 files in the settings folder's patch12; a video folder in any case.
    kv3test::write_file(dir / "settings/patch12" / known()[0].name, known()[0].v12);
    // The folder stays empty; its being there is enough to drop the note about movies.
    fs::create_directories(dir / "game/VIDEO");
    // The reader now comes from patch12 and is 1.2's, while qbd/interp.qbd is still the game's 1.0
    // file. That makes the version mixed, and the patch is still recommended.
    r = korv3::setup::check_game_folder((dir / "game").string(), settings, false);
    EXPECT_EQ(r.version, "1.0 with 1.2 files");
    EXPECT_EQ(r.message,
              "Found Korvash 3 (partly patched to 1.2) at " + shown((dir / "game").string()) + ".");
    EXPECT_EQ(r.notes, std::vector<std::string>{"Applying the official 1.2 patch is recommended."});

    // A patch12 that is a file is no overlay.
    fs::remove_all(dir / "settings/patch12");
    // The folder of that name has to go first, as a file cannot be written in its place. The
    // game's own 1.0 files then decide again.
    kv3test::write_file(dir / "settings/patch12", "a file");
    EXPECT_EQ(korv3::setup::check_game_folder((dir / "game").string(), settings, false).version, "1.0");
}

// The table set here outlasts a single call, so it must be put back. In between, one expansion
// folder is altered step by step: a file wrong, put right from the settings folder, then missing.
TEST(InstallCheck, TheExpansionsFilesJoinTheInjectableTable) {
    static const std::string a = "expansion reader", b = "expansion messages";
    // Sizes and checksums are worked out from the texts themselves, so the rows stay right when a
    // text is changed.
    static const korv3::ExpansionFile table[] = {
        {"qbd/reader.qbd", static_cast<std::uint32_t>(a.size()), setuptest::crc(a)},
        {"Korv3Msg.dll", static_cast<std::uint32_t>(b.size()), setuptest::crc(b)},
    };
    korv3::set_known_expansion_files(table, 2);
    kv3test::TempDir dir;
    whole_install(dir / "vr");
    kv3test::write_file(dir / "vr/qbd/reader.qbd", a);
    // The reader matches its row and the messages do not. One match of two is not enough, so the
    // version is unknown.
    kv3test::write_file(dir / "vr/Korv3Msg.dll", "other");
    const std::string vr = (dir / "vr").string();
    const std::string settings = (dir / "settings").string();
    EXPECT_EQ(korv3::setup::check_game_folder(vr, settings, true).version, "unknown");
    // The settings folder's copy is the one measured.
    kv3test::write_file(dir / "settings/Korv3Msg.dll", b);
    korv3::setup::Result r = korv3::setup::check_game_folder(vr, settings, true);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.version, "1.0");
    // The version is 1.0, yet this sentence names the expansion without a number, unlike
    // version_text for the same pair.
    EXPECT_EQ(r.message, "Found Korvash 3: Varrow's Reach at " + shown(vr) + ".");
    fs::remove(dir / "settings/Korv3Msg.dll");
    fs::remove(dir / "vr/Korv3Msg.dll");
    r = korv3::setup::check_game_folder(vr, settings, true);
    EXPECT_FALSE(r.ok);  // the install-problems check refuses it first
    // The refusal comes before any file is measured, so the version stays empty.
    EXPECT_TRUE(r.version.empty());
    // Null and zero bring back the built-in table, for the rest of this test and for the tests
    // after it.
    korv3::set_known_expansion_files(nullptr, 0);
    // The built-in table has no fingerprints: nothing matches, and the log says so once.
    kv3test::write_file(dir / "vr/Korv3Msg.dll", b);
    testing::internal::CaptureStdout();
    // A table without fingerprints gives "incomplete", not the "unknown" that a mismatch gives, so
    // the two causes can be told apart.
    EXPECT_EQ(korv3::setup::check_game_folder(vr, settings, true).version, "incomplete");
    korv3::setup::check_game_folder(vr, settings, true);
    const std::string log = testing::internal::GetCapturedStdout();
    const std::string said = "the fingerprints of 14 of the expansion's 14 files are missing";
    // The next check would also hold if the words were absent, and this one rules that out.
    // Together they mean exactly once in two calls.
    EXPECT_NE(log.find(said), std::string::npos) << log;
    EXPECT_EQ(log.find(said), log.rfind(said));
}

TEST(InstallCheck, CheckOriginalFiles) {
    setuptest::Rows rows;
    kv3test::TempDir dir;
    whole_install(dir / "game");
    // The release must be written after whole_install. Both write qbd/reader.qbd and
    // qbd/interp.qbd, and the other order would leave "x" in them.
    put_release(dir / "game", 10);
    const std::string game = (dir / "game").string();
    const std::string settings = (dir / "settings").string();
    // The game has no qbd/mech_engine_np.wav at this point. That is no complaint, as 1.0 does not
    // have the file; once it is there, as below, it must be as 1.2 has it.
    EXPECT_TRUE(korv3::setup::check_original_files(game, settings).empty());

    kv3test::write_file(dir / "game/qbd/interp.qbd", "modded");
    kv3test::write_file(dir / "game/qbd/mech_engine_np.wav", "other sound");
    EXPECT_EQ(korv3::setup::check_original_files(game, settings),
              (std::vector<std::string>{
                  shown("qbd/interp.qbd") + " is not as Korvash 3 1.0 or 1.2 has it (damaged, or changed by a mod).",
                  shown("qbd/mech_engine_np.wav") + " is not as Korvash 3 1.0 or 1.2 has it (damaged, or changed by a "
                  "mod)."}));
    // The 1.2 copies in patch12 stand in for the install's own.
    for (const setuptest::Known& k : known()) kv3test::write_file(dir / "settings/patch12" / k.name, k.v12);
    // The two altered files still lie in the game folder, but they are not judged while patch12
    // covers them.
    EXPECT_TRUE(korv3::setup::check_original_files(game, settings).empty());

    fs::remove_all(dir / "settings");
    fs::remove(dir / "game/qbd/mech_engine_np.wav");
    fs::remove(dir / "game/qbd/interp.qbd");
    kv3test::write_file(dir / "game/qbd/interp.qbd", "x");  // keeps the install startable
    fs::remove(dir / "game/qbd/reader.qbd");
    kv3test::write_file(dir / "game/qbd/reader.qbd", "");
    // qbd/interp.qbd holds just "x" now, but the refusal to start is the sole entry: it takes the
    // place of the complaints about single files.
    EXPECT_EQ(korv3::setup::check_original_files(game, settings),
              std::vector<std::string>{
                  "Korvash 3 cannot start: " + game +
                  " has an empty or missing qbd\\reader.qbd (its menus and words). Reinstall it "
                  "from its disc, or pick another copy."});
}

}  // namespace
