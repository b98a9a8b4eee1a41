// A mod's strings.txt: the keys, escapes and code page of its lines, the
// precedence between mods and between lines, the names its lines give, the
// round trip of the lines the add writes from a mod's message library, and
// the mod check's reading of it.

#include "korv3/mods/mount/mod_strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qloc/text_table.h"
#include "draxel/qpaths/mounts.h"
#include "korv3/mods/add/mod_add.h"
#include "korv3/mods/add/mod_dll_strings.h"
#include "korv3/mods/check/mod_check.h"
#include "testing/mod_tree.h"
#include "testing/pe_writer.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr char kNoId[] = ": no id= here, left out";
constexpr char kCannotShow[] = ": a character the game cannot show, left out";

// The mounts hold the given mod folders alone while the object lives.
class ModMounts {
public:
    // The old list is copied in the initializer, before the body replaces it, so the destructor
    // has something to put back. The new list starts from an empty Mounts, which keeps the game's
    // folder out, and it keeps the order of the given mods, on which the precedence between them
    // rests.
    explicit ModMounts(const std::vector<fs::path>& mods) : saved_(korv3::mount_list()) {
        korv3::Mounts own;
        for (const fs::path& m : mods) {
            own.folders.push_back(m.string());
            own.mod_folders.push_back(m.string());
        }
        korv3::set_mount_list(own);
    }
    // Restoring here also covers a test that returns early from an ASSERT, so the process-wide
    // list does not leak into the next test.
    ~ModMounts() { korv3::set_mount_list(saved_); }

private:
    const korv3::Mounts saved_;
};

// Everything one reading produces: the texts after it, the names that wait for their ids, the
// report lines and the returned number of lines taken.
struct ReadOne {
    korv3::TextsById texts;
    korv3::PendingNames pending;
    Lines lines;
    std::int32_t taken = 0;
};

// Ids 5 and 7 hold texts before the reading, so a test can tell a replaced text from one that a
// refused line left alone. With the default empty names, a key counts when it is a number or
// carries an id after "@".
ReadOne read_one(std::string_view file, const korv3::IdsByName& names = {}) {
    ReadOne r;
    r.texts = {{5, "game five"}, {7, "game seven"}};
    r.taken = korv3::read_strings_file(file, "M/strings.txt", r.texts, names, r.pending, r.lines);
    // The hash of the content names the seed, so each test input goes to the fuzz target's corpus
    // without a name of its own, and a repeated input gets the same name again.
    kv3test::save_seed("fuzz_mod_strings", "line-" + std::to_string(std::hash<std::string_view>{}(file)),
                       file);
    return r;
}

// One line's fate: the id and text it stores, or the reason it is left out.
TEST(ModStringsLine, KeysEscapesAndTheCodePage) {
    // Names are looked up in their exact letter case: MENU_START finds id 1, while menu_start
    // finds nothing and its line is refused.
    const korv3::IdsByName names = {{"MENU_START", 1}, {"Lower", 2}};
    // Keys follow C notation: 0x10 is 16, 010 is octal 8, and 08 is refused because 8 is no octal
    // digit. The top id is 2147483647, one more is refused. The text is all that follows the first
    // "=", leading space included. UTF-8 becomes one byte per character (C3 A9 gives E9), and the
    // limit of 511 counts those bytes: an accented letter and 600 b's keep the letter and 510 b's.
    const struct Case {
        std::string line;
        std::int32_t id;  // -1: left out
        std::string text;
        const char* reason;
    } cases[] = {
        {"5 = Hello", 5, " Hello", nullptr},
        {"5=", 5, "", nullptr},
        {"\t 0x10 \t=x", 16, "x", nullptr},
        {"0X1f=x", 31, "x", nullptr},
        {"010=x", 8, "x", nullptr},
        {"0=zero", 0, "zero", nullptr},
        {"2147483647=top", 2147483647, "top", nullptr},
        {"08=x", -1, "", kNoId},
        {"12a=x", -1, "", kNoId},
        {"1 2=x", -1, "", kNoId},
        {"2147483648=x", -1, "", kNoId},
        {"99999999999999999999=x", -1, "", kNoId},
        {"-1=x", -1, "", kNoId},
        {"=x", -1, "", kNoId},
        {"plain words", -1, "", kNoId},
        {"MENU_START=Go", 1, "Go", nullptr},
        {" MENU_START =Go", 1, "Go", nullptr},
        {"menu_start=Go", -1, "", kNoId},
        {"UNKNOWN=Go", -1, "", kNoId},
        {"a=b=c", -1, "", kNoId},
        {"MENU_START=b=c", 1, "b=c", nullptr},
        {"5=a\\nb", 5, "a\r\nb", nullptr},
        {"5=a\\\\b", 5, "a\\b", nullptr},
        {"5=a\\\\nb", 5, "a\\nb", nullptr},
        {"5=end\\", 5, "end\\", nullptr},
        {"5=100\\%", 5, "100\\%", nullptr},
        {"5=caf\xC3\xA9", 5, "caf\xE9", nullptr},
        {"5=\xE2\x82\xAC", 5, "\x80", nullptr},
        {"5=\xC2\x81", 5, "\x81", nullptr},
        {"5=\xC5\x91", -1, "", kCannotShow},
        {"5=\xF0\x9F\x98\x80", -1, "", kCannotShow},
        {"5=\xC3", -1, "", kCannotShow},
        {"5=" + std::string(600, 'a'), 5, std::string(511, 'a'), nullptr},
        {"5=\xC3\xA9" + std::string(600, 'b'), 5, "\xE9" + std::string(510, 'b'), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ReadOne r = read_one("# head\n\n" + c.line + "\n", names);
        const std::string summary =
            "mod strings: " + std::to_string(c.id >= 0 ? 1 : 0) + " from M/strings.txt";
        // A refused line must leave no trace but its reason: the two texts from before stand
        // unchanged, nothing is counted, and the summary still follows with 0.
        if (c.id < 0) {
            EXPECT_EQ(r.lines, (Lines{"  M/strings.txt line 3" + std::string(c.reason), summary}));
            EXPECT_EQ(r.texts, (korv3::TextsById{{5, "game five"}, {7, "game seven"}}));
            EXPECT_EQ(r.taken, 0);
        } else {
            EXPECT_EQ(r.lines, Lines{summary});
            ASSERT_TRUE(r.texts.contains(c.id));
            EXPECT_EQ(r.texts.at(c.id), c.text);
            EXPECT_EQ(r.taken, 1);
        }
        // A name waits here when its line has the form NAME@id, and no row has an "@".
        EXPECT_TRUE(r.pending.empty());
    }
}

TEST(ModStringsFile, AByteOrderMarkAndCrLfReadAsPlainAndEveryLineIsCounted) {
    const ReadOne r = read_one(
        "\xEF\xBB\xBF"
        "5=five\r\n# note\r\n\r\n   \t\r\nno equals\r\n7=seven\r\n0x9=last");
    EXPECT_EQ(r.texts, (korv3::TextsById{{5, "five"}, {7, "seven"}, {9, "last"}}));
    EXPECT_EQ(r.lines,
              (Lines{"  M/strings.txt line 5: no id= here, left out", "mod strings: 3 from M/strings.txt"}));
    // A byte order mark anywhere but at the start is part of the line.
    const ReadOne later = read_one(
        "5=x\n\xEF\xBB\xBF"
        "7=y\n");
    EXPECT_EQ(later.lines,
              (Lines{"  M/strings.txt line 2: no id= here, left out", "mod strings: 1 from M/strings.txt"}));
    // The mark became part of the key, so the key is no number and the text from before stays.
    EXPECT_EQ(later.texts.at(7), "game seven");
}

// An indented "#" starts a comment too. The summary comes even for an empty file, so a reader of
// the report can tell a file without texts from one that was not read.
TEST(ModStringsFile, OnlyCommentsGiveTheSummaryWithNothingTaken) {
    EXPECT_EQ(read_one("# one\n  # two\n").lines, Lines{"mod strings: 0 from M/strings.txt"});
    EXPECT_EQ(read_one("").lines, Lines{"mod strings: 0 from M/strings.txt"});
}

TEST(ModStringsFile, TheLaterLineWinsAndNamesWaitForTheEnd) {
    const ReadOne r =
        read_one("5=first\n5=second\nNEW @ 0x1000=big\nNEW=too soon\n @0x6=no name\nOTHER@MENU=m\n",
                 korv3::IdsByName{{"MENU", 7}});
    EXPECT_EQ(r.texts.at(5), "second");
    EXPECT_EQ(r.texts.at(4096), "big");
    EXPECT_EQ(r.texts.at(6), "no name");
    EXPECT_EQ(r.texts.at(7), "m");
    EXPECT_EQ(r.pending, (korv3::PendingNames{{"NEW", 4096}, {"OTHER", 7}}));
    EXPECT_EQ(r.lines,
              (Lines{"  M/strings.txt line 4: no id= here, left out", "mod strings: 5 from M/strings.txt"}));
}

// ---- Mounted mods on disk.

struct ModStringsMounted : ::testing::Test {
    kv3test::TempDir dir;
    fs::path a = dir / "A";
    fs::path b = dir / "B";
    fs::path none = dir / "none";
    // The two files collide on purpose: both give id 5 and the name KNOWN, and B uses NAME_A,
    // which A alone defines. The folder "none" exists but has no strings.txt.
    void SetUp() override {
        fs::create_directories(none);
        kv3test::write_file(a / "strings.txt", "5=from A\nNAME_A@0x20=a new\nKNOWN@0x21=a\n");
        kv3test::write_file(b / "strings.txt", "5=from B\n6=only B\nKNOWN@0x22=b\nNAME_A=too soon\nbad\n");
    }
};

// The mod mounted first is read last: its texts and names win over the later
// mod's, and a folder without strings.txt says nothing.
TEST_F(ModStringsMounted, TheModMountedFirstWins) {
    const ModMounts mounts({a, none, b});
    qloc::TextTable table;
    table.texts = {{5, "game"}, {8, "game eight"}};
    table.ids = {{"KNOWN", 8}};
    const Lines lines = korv3::mod_strings(table.texts, table.ids, &table.ids);
    const std::string fa = a.string() + "/strings.txt";
    const std::string fb = b.string() + "/strings.txt";
    EXPECT_EQ(lines, (Lines{"  " + fb + " line 4: no id= here, left out",
                            "  " + fb + " line 5: no id= here, left out", "mod strings: 3 from " + fb,
                            "mod strings: 3 from " + fa}));
    // Text 34 from B stays although KNOWN ends at 33, since precedence works on each id and each
    // name by itself. Text 8 stays as well: KNOWN moved away from it, but no line stored at 8.
    EXPECT_EQ(table.texts,
              (korv3::TextsById{
                  {5, "from A"}, {6, "only B"}, {8, "game eight"}, {32, "a new"}, {33, "a"}, {34, "b"}}));
    EXPECT_EQ(table.ids, (korv3::IdsByName{{"KNOWN", 33}, {"NAME_A", 32}}));
}

// A strings.txt that is a link is never followed: a line says so, once a
// reading, and the file it points to gives no text.
TEST_F(ModStringsMounted, AStringsFileThatIsALinkIsNotFollowed) {
    const fs::path linked = dir / "linked";
    fs::create_directories(linked);
    // The target is A's valid file with three good lines, so following the link would show up as
    // texts and a summary.
    fs::create_symlink(a / "strings.txt", linked / "strings.txt");
    const ModMounts mounts({linked});
    korv3::TextsById texts;
    korv3::IdsByName names;
    const Lines lines = korv3::mod_strings(texts, names, &names);
    EXPECT_EQ(lines, Lines{"mod strings: " + linked.string() +
                           "/strings.txt is a link, which the game does not follow; not read"});
    EXPECT_TRUE(texts.empty());
    EXPECT_TRUE(names.empty());
}

// With a null receiver, NAME_A@0x20 still stores its text at 32 and its line is counted. Just the
// name is dropped, and the const map for the lookups stays as it was.
TEST_F(ModStringsMounted, WithoutAReceiverNoNameIsRecorded) {
    const ModMounts mounts({a});
    korv3::TextsById texts;
    const korv3::IdsByName names;
    const Lines lines = korv3::mod_strings(texts, names, nullptr);
    EXPECT_EQ(lines, Lines{"mod strings: 3 from " + a.string() + "/strings.txt"});
    EXPECT_EQ(texts.at(32), "a new");
}

// The lines the add writes from a mod's message library read back as the
// mod's own texts (line breaks as CR LF, as the game's library holds them)
// and names.
TEST(ModStringsRoundTrip, TheAddsLinesReadBackAsTheModsLibrary) {
    kv3test::TempDir dir;
    // Builds a message library with a single language from its messages and the names of their
    // ids.
    const auto dll = [](const std::vector<kv3test::PeMessage>& texts,
                        const std::vector<kv3test::PeKey>& keys) {
        kv3test::PeDll d;
        d.languages.push_back(texts);
        d.keys = keys;
        return kv3test::build_message_dll(d).bytes;
    };
    const std::string game_dll =
        dll({{1, "Start", 0}, {2, "Quit", 0}, {3, "Same", 0}}, {{"MENU_START", 1}, {"MENU_QUIT", 2}});
    // Each message tries one thing the written lines must carry: 2 has a line break, a backslash
    // and two bytes above 7F, 31 has blanks at both ends, 4000 is empty, 1 and 3 equal the game's.
    // Among the names, MENU_NEW belongs to a new id and AGAIN to an id the game has without a
    // name.
    const std::string mod_dll = dll({{1, "Start", 0},
                                     {2, "Leave\r\nnow \\ \x80\xE9", 0},
                                     {3, "Same", 0},
                                     {31, " New ", 0},
                                     {4000, "", 0}},
                                    {{"MENU_START", 1}, {"MENU_QUIT", 2}, {"MENU_NEW", 31}, {"AGAIN", 3}});
    kv3test::write_file(dir / "game" / "Korv3Msg.dll", game_dll);
    kv3test::write_file(dir / "mod" / "Korv3Msg.dll", mod_dll);
    // This call writes the strings.txt that is read back below; the test itself puts nothing but
    // the two libraries on disk.
    const korv3::DllTexts t = korv3::mod_strings_from_dll((dir / "mod" / "Korv3Msg.dll").string(),
                                                          (dir / "game").string(), (dir / "mod").string());
    ASSERT_TRUE(t.compared) << t.reason;
    qloc::TextTable game;
    qloc::TextTable mod;
    ASSERT_TRUE(qloc::read_message_dll((dir / "game" / "Korv3Msg.dll").string().c_str(), game));
    ASSERT_TRUE(qloc::read_message_dll((dir / "mod" / "Korv3Msg.dll").string().c_str(), mod));
    const ModMounts mounts({dir / "mod"});
    // The mod's lines are laid over the game's own table, as in a run. Ending equal to the mod's
    // table therefore needs every changed or new text and name to be in the file, while unchanged
    // ones may come from the game.
    const Lines lines = korv3::mod_strings(game.texts, game.ids, &game.ids);
    EXPECT_EQ(lines, Lines{"mod strings: " + std::to_string(t.taken) + " from " + (dir / "mod").string() +
                           "/strings.txt"});
    EXPECT_EQ(game.texts, mod.texts);
    EXPECT_EQ(game.ids, mod.ids);
}

// The check reads the mod's strings.txt through the real reader, with the mod
// as the only mounted mod; its refused lines become warnings.
TEST(ModStringsCheck, TheCheckReadsTheModsFile) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    tree.mod_txt("m", {"name=M"}).file("m", "strings.txt", "0x5=ok\nbad\n");
    // The check mounts the mod for its reading, so the list from before is kept to show at the end
    // that it was put back.
    const korv3::Mounts before = korv3::mount_list();
    std::int32_t errors = 0;
    const Lines lines = korv3::mod_check(tree.mod("m").string(), "", &errors, nullptr);
    const std::string file = tree.mod("m").string() + "/strings.txt";
    EXPECT_NE(std::find(lines.begin(), lines.end(), "mod strings: 1 from " + file), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "warning: " + file + " line 2: no id= here, left out"),
              lines.end());
    // A refused line is a warning and does not raise the error count.
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(korv3::mount_list().mod_folders, before.mod_folders);
}

// The check leaves a strings.txt that is a link out with the mod's other
// links, said once, and reads nothing through it.
TEST(ModStringsCheck, AStringsFileThatIsALinkIsLeftOutOnce) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    tree.mod_txt("m", {"name=M"});
    // The target holds a valid line, so a reading through the link would give a "mod strings: 1"
    // summary.
    kv3test::write_file(dir / "outside.txt", "0x5=through the link\n");
    fs::create_symlink(dir / "outside.txt", tree.mod("m") / "strings.txt");
    std::int32_t errors = 0;
    const Lines lines = korv3::mod_check(tree.mod("m").string(), "", &errors, nullptr);
    // Counts the report lines that name the file, whatever they say, so a second line with other
    // words would fail the test too.
    int told = 0;
    for (const std::string& line : lines) {
        if (line.find("strings.txt") == std::string::npos) continue;
        ++told;
        EXPECT_NE(line.find("it is a link, which the check does not follow"), std::string::npos) << line;
    }
    EXPECT_EQ(told, 1);
    for (const std::string& line : lines) EXPECT_EQ(line.find("mod strings: "), std::string::npos) << line;
}

// A tool-mode check has no game text table: the message names of strings.txt
// are looked up in the install's own message library, and without one the
// log says why they find no id.
TEST(ModStringsCheck, MessageNamesComeFromTheInstallsLibrary) {
    // A precondition: a table left current by another test would answer the lookups, and the
    // install's library would go untested.
    ASSERT_EQ(qloc::current_table(), nullptr);
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path() / "w");
    // One name stands as the key itself, the other as the id after "@". Both need the library to
    // become 107 and 104.
    tree.mod_txt("m", {"name=M"}).file("m", "strings.txt", "MSG_QUIT_BTN=Ende\nNEW@MSG_MP_BTN=Mehr\n");
    const std::string file = tree.mod("m").string() + "/strings.txt";
    const fs::path install = dir.path() / "install";
    kv3test::PeDll dll;
    dll.languages.push_back({{104, "Multiplayer", 0}, {107, "Quit", 0}});
    dll.keys = {{"MSG_MP_BTN", 104}, {"MSG_QUIT_BTN", 107}};
    kv3test::write_file(install / "Korv3Msg.dll", kv3test::build_message_dll(dll).bytes);
    std::int32_t errors = 0;
    Lines lines = korv3::mod_check(tree.mod("m").string(), install.string(), &errors, nullptr);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "mod strings: 2 from " + file), lines.end());
    for (const std::string& line : lines) EXPECT_EQ(line.find("left out"), std::string::npos) << line;

    // The same mod is checked again without the library, so both lines lose their ids and the
    // count falls from 2 to 0. The output is captured from here on, as the reason goes to the log
    // and not into the returned lines.
    fs::remove(install / "Korv3Msg.dll");
    testing::internal::CaptureStdout();
    lines = korv3::mod_check(tree.mod("m").string(), install.string(), &errors, nullptr);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "mod strings: 0 from " + file), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "warning: " + file + " line 1: no id= here, left out"),
              lines.end());
    EXPECT_NE(log.find("kv3: mod strings: " + (install / "Korv3Msg.dll").string() +
                       " did not read, so strings.txt's message names find no id\n"),
              std::string::npos)
        << log;
}

}  // namespace
