// A mod's message library turned into lines of its strings.txt: which texts
// and names count as new, how a text is escaped, and what the add's step does
// with the mod's own strings.txt, over libraries made by the test's PE writer.

#include "korv3/mods/add/mod_dll_strings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "draxel/qloc/text_table.h"
#include "korv3/mods/add/mod_add.h"
#include "korv3/mods/mount/mod_strings.h"
#include "platform/os/regular_file.h"
#include "testing/pe_writer.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using qloc::TextTable;

// Every strings.txt the step writes is expected to begin with these lines byte for byte, so a
// change of wording in the writer has to be made here too.
constexpr char kHead[] =
    "# The texts of this mod's Korv3Msg.dll that differ from the game's own or are new, taken by IMPORT\n"
    "# (the dll itself is not part of a mod here). id=text; NAME@id=text also gives a new message its "
    "name.\n";
// This line comes between the library's lines and the mod's former text, and only when there is
// such text: with no file, or a file holding just a byte order mark, it is not expected.
constexpr char kOwnLine[] = "# The mod's own strings.txt, as it came: its lines win over those above.\n";

// The cases below lean on the gaps in this table: id 3 has a text but no name, and ELSEWHERE names
// id 5, which has no text. Id 2 holds a CR LF pair, so a text that differs from it only in CR can
// be tried.
TextTable game_table() {
    TextTable t;
    t.texts = {{1, "Start"}, {2, "Quit\r\nnow"}, {3, "Same"}};
    t.ids = {{"MENU_START", 1}, {"MENU_QUIT", 2}, {"ELSEWHERE", 5}};
    return t;
}

// An id gives lines when its text differs from the game's, CR bytes aside, or when it has a name
// that the game does not give to that same id. With both tables equal, no line comes out.
TEST(MessageDllDifferences, OnlyNewOrChangedTextsAndNewNamesGiveLines) {
    const struct Case {
        const char* what;
        TextTable mod;
        // Lines run in signed order of id while the id is printed as unsigned hex, so -1 comes out
        // as 0xffffffff and still stands before 0x5. Names on one id come out sorted, A before B.
        const char* lines;
        // This counts lines, not ids: the names A and B, both new on id 1, give two lines with the
        // same text and so 2 taken.
        std::int32_t taken;
        // Of those lines, this counts the ones that carry a name. An empty name counts too, and
        // its line then starts with the @.
        std::uint32_t named;
    } cases[] = {
        {"the game's own", game_table(), "", 0, 0},
        {"other only in CR bytes", {{{2, "Quit\nnow"}, {1, "St\rart"}}, {}}, "", 0, 0},
        {"an id the game lacks", {{{31, "New"}}, {}}, "0x1f=New\n", 1, 0},
        {"a changed text", {{{3, "Other"}}, {{"MENU_QUIT", 2}}}, "0x3=Other\n", 1, 0},
        {"a new name on an equal text", {{{1, "Start"}}, {{"NEWNAME", 1}}}, "NEWNAME@0x1=Start\n", 1, 1},
        {"a name the game gives another id",
         {{{3, "Same"}}, {{"MENU_START", 3}}},
         "MENU_START@0x3=Same\n",
         1,
         1},
        {"two new names on one id",
         {{{1, "Start"}}, {{"B", 1}, {"A", 1}}},
         "A@0x1=Start\nB@0x1=Start\n",
         2,
         2},
        {"an empty name", {{{31, "t"}}, {{"", 31}}}, "@0x1f=t\n", 1, 1},
        {"a bad name beside a good one", {{{1, "Start"}}, {{"A#", 1}, {"B", 1}}}, "B@0x1=Start\n", 1, 1},
        {"only a bad name, equal text", {{{1, "Start"}}, {{"X=Y", 1}}}, "", 0, 0},
        {"names without texts, texts the mod lacks", {{{3, "Same"}}, {{"NO_TEXT", 77}}}, "", 0, 0},
        {"ids in signed order", {{{5, "b"}, {-1, "a"}}, {}}, "0xffffffff=a\n0x5=b\n", 2, 0},
        {"escapes", {{{40, "a\\b\r\nc\x80"}}, {}}, "0x28=a\\\\b\\nc\xE2\x82\xAC\n", 1, 0},
    };
    const TextTable game = game_table();
    for (const Case& c : cases) {
        const korv3::DllDifferences d = korv3::message_dll_differences(c.mod, game);
        EXPECT_EQ(d.lines, c.lines) << c.what;
        EXPECT_EQ(d.taken, c.taken) << c.what;
        EXPECT_EQ(d.named, c.named) << c.what;
    }
}

// The old game passed over a name it could not write and then wrote nothing
// for the id at all, so the mod's changed text was lost with it.
TEST(MessageDllDifferences, AChangedTextWhoseOnlyNewNamesCannotBeWrittenIsKeptWithoutThem) {
    const TextTable game = game_table();
    // The characters = and @ divide NAME@id=text, # opens the comment lines of the head, and CR or
    // LF would break the line in two, so none of them can stand in a name.
    for (const char* name : {"X=Y", "A@B", "#C", "D\rE", "F\nG"}) {
        TextTable mod;
        // The text has to differ from the game's "Start" for a line to remain: in the table above,
        // the same bad name X=Y on an equal text gives nothing at all.
        mod.texts = {{1, "Changed"}};
        mod.ids = {{name, 1}};
        const korv3::DllDifferences d = korv3::message_dll_differences(mod, game);
        EXPECT_EQ(d.lines, "0x1=Changed\n") << name;
        EXPECT_EQ(d.taken, 1) << name;
        EXPECT_EQ(d.named, 0u) << name;
    }
}

// A name whose first bytes are those of a UTF-8 mark comes first in the
// lines; the reader drops a mark at the start of a file, so the file begins
// with its comments and the name comes back whole.
TEST(MessageDllDifferences, AFirstNameStartingWithTheBytesOfAUtf8MarkReadsBackWhole) {
    TextTable mod;
    mod.texts = {{31, "t"}};
    // The name is new, so its line is the first and only one, and its three leading bytes become
    // the first bytes of the lines.
    mod.ids = {{"\xEF\xBB\xBFNAME", 31}};
    const korv3::DllDifferences d = korv3::message_dll_differences(mod, game_table());
    ASSERT_EQ(d.lines, "\xEF\xBB\xBFNAME@0x1f=t\n");
    // The second argument is the mod's own former text. It is empty here, so the result is the
    // head and the lines, without the line that announces the mod's own part.
    const std::string file = korv3::strings_file_text(d.lines, {});
    EXPECT_EQ(file, std::string(kHead) + d.lines);
    korv3::TextsById texts;
    korv3::PendingNames pending;
    std::vector<std::string> report;
    // The reader returns 1 for the one line, and the name is put in pending beside its id: 0x1f is
    // read back as 31.
    EXPECT_EQ(korv3::read_strings_file(file, "M/strings.txt", texts, {}, pending, report), 1);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].first, "\xEF\xBB\xBFNAME");
    EXPECT_EQ(pending[0].second, 31);
}

// The input has one byte for each character and the output is UTF-8: 0x80 is the euro sign in
// Windows-1252 and grows to three bytes, 0xE9 to two. A backslash is doubled, so a text holding a
// backslash and the letter n stays apart from a real line break, which becomes that very pair. CR
// is dropped, alone or before LF.
TEST(EscapeStringsText, BackslashesLineBreaksAndTheCodePage) {
    const struct {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a\\b", "a\\\\b"},
        {"one\r\ntwo", "one\\ntwo"},
        {"lone\rcr", "lonecr"},
        {"\n\n", "\\n\\n"},
        {"\x80 \xE9 \xA0", "\xE2\x82\xAC \xC3\xA9 \xC2\xA0"},
        {"\\n", "\\\\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(korv3::escape_strings_text(c.text), c.escaped) << c.text;
}

// ---- The add's step over libraries on disk.

struct DllStringsFiles : ::testing::Test {
    // Members are initialised in the order they are declared, so dir has to stay above the two
    // paths built from it.
    kv3test::TempDir dir;
    fs::path game = dir / "game";
    fs::path mod = dir / "mod";

    // Builds a library with a single language holding all the texts; the keys give the names and
    // their ids.
    static std::string dll_bytes(const std::vector<kv3test::PeMessage>& texts,
                                 const std::vector<kv3test::PeKey>& keys) {
        kv3test::PeDll dll;
        dll.languages.push_back(texts);
        dll.keys = keys;
        return kv3test::build_message_dll(dll).bytes;
    }
    void SetUp() override {
        // The player's library is found whatever case its name has on disk.
        kv3test::write_file(game / "KORV3MSG.DLL", dll_bytes({{1, "Start", 0}, {2, "Quit", 0}},
                                                             {{"MENU_START", 1}, {"MENU_QUIT", 2}}));
        // The mod folder starts out empty, so a strings.txt found there later was put there by the
        // test or by the step.
        fs::create_directories(mod);
    }
    // The fault hook is set through the platform layer and not in this fixture, so it is cleared
    // here to keep it from reaching the next test.
    void TearDown() override { platform::set_file_fault(nullptr); }
    // Each library a test tries is also saved as a fuzz seed, together with the player's library
    // it is compared with. The counter is raised before use, so the first one is pair-1.
    void mod_dll(const std::string& bytes) {
        kv3test::write_file(mod / "Korv3Msg.dll", bytes);
        kv3test::save_seed("fuzz_dll_strings", "pair-" + std::to_string(++seeds_), seed_of(bytes));
    }
    // Both libraries go into one seed: four bytes with the size of the mod's library, lowest byte
    // first, then that library, then the player's. A size of 1000 (0x3E8) gives E8 03 00 00, and a
    // reader can split the two by it.
    std::string seed_of(const std::string& bytes) const {
        const std::string own = kv3test::read_file(game / "KORV3MSG.DLL");
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((bytes.size() >> (8 * i)) & 0xff);
        return s + bytes + own;
    }
    // The install folder is a parameter so that a test can pass an empty one, or one without a
    // library in it.
    korv3::DllTexts run(const std::string& install) {
        return korv3::mod_strings_from_dll((mod / "Korv3Msg.dll").string(), install, mod.string());
    }
    // Against the library from SetUp, id 1 is equal, id 2 has a changed text under a known name,
    // and id 31 is new in both text and name. That makes two lines, of which one is named.
    std::string changed_dll() const {
        return dll_bytes({{1, "Start", 0}, {2, "Leave\r\nnow", 0}, {31, "New", 0}},
                         {{"MENU_START", 1}, {"MENU_QUIT", 2}, {"MENU_NEW", 31}});
    }
    int seeds_ = 0;
};

// Nothing to take is a success and not a failure: compared is true and the reason is empty, and no
// strings.txt is made just to hold the head.
TEST_F(DllStringsFiles, TheSameLibraryWritesNothing) {
    mod_dll(kv3test::read_file(game / "KORV3MSG.DLL"));
    const korv3::DllTexts t = run(game.string());
    EXPECT_TRUE(t.had_dll);
    EXPECT_TRUE(t.compared);
    EXPECT_EQ(t.taken, 0);
    EXPECT_EQ(t.reason, "");
    EXPECT_FALSE(fs::exists(mod / "strings.txt"));
}

TEST_F(DllStringsFiles, TheLinesGoBeforeTheModsOwnFileWithoutItsByteOrderMark) {
    // Id 2 comes without a name, since the game already has MENU_QUIT for it; MENU_NEW is new and
    // is written before its id.
    const std::string changed = "0x2=Leave\\nnow\nMENU_NEW@0x1f=New\n";
    const struct {
        const char* former;  // null: no file
        // The mod's own text follows unchanged, with its CR LF and without a line end added at its
        // end. Only the byte order mark goes, as it would otherwise land in the middle of the
        // file.
        std::string file;
    } cases[] = {
        {nullptr, std::string(kHead) + changed},
        {"\xEF\xBB\xBF", std::string(kHead) + changed},
        {"\xEF\xBB\xBF"
         "0x1=Mine\r\nno end",
         std::string(kHead) + changed + kOwnLine + "0x1=Mine\r\nno end"},
        {"MENU_START=Go\n", std::string(kHead) + changed + kOwnLine + "MENU_START=Go\n"},
    };
    for (const auto& c : cases) {
        // Each round leaves a strings.txt behind, so it is removed first; a null former then means
        // no file, whatever the order of the cases.
        fs::remove(mod / "strings.txt");
        if (c.former != nullptr) kv3test::write_file(mod / "strings.txt", c.former);
        mod_dll(changed_dll());
        const korv3::DllTexts t = run(game.string());
        EXPECT_TRUE(t.compared);
        EXPECT_EQ(t.taken, 2);
        EXPECT_EQ(t.named, 1);
        EXPECT_EQ(t.reason, "");
        EXPECT_EQ(kv3test::read_file(mod / "strings.txt"), c.file);
        // The new text is made under this name and then renamed over strings.txt, so nothing may
        // remain under it.
        EXPECT_FALSE(fs::exists(mod / "strings.txt.part"));
    }
}

TEST_F(DllStringsFiles, TheReasonsWhenTheTextsAreNotTaken) {
    // A strings.txt is already there in each case, so the test also shows that a library that is
    // not taken leaves the mod's own texts as they were.
    kv3test::write_file(mod / "strings.txt", "kept\n");
    const struct {
        const char* what;
        std::string dll;
        std::string install;
        // The first two cases spoil the mod's library while the install is good, the last two do
        // the reverse, so each wording is tied to one side of the comparison. Names without a
        // single text count as no table.
        const char* reason;
    } cases[] = {
        {"not a library", "MZ not a library", game.string(), "it does not read as the game's table of texts"},
        {"a library without texts", dll_bytes({}, {{"K", 1}}), game.string(),
         "it does not read as the game's table of texts"},
        {"no install named", changed_dll(), "",
         "your own game's Korv3Msg.dll could not be read to compare it with"},
        {"no library in the install", changed_dll(), (dir / "elsewhere").string(),
         "your own game's Korv3Msg.dll could not be read to compare it with"},
    };
    for (const auto& c : cases) {
        mod_dll(c.dll);
        const korv3::DllTexts t = run(c.install);
        // had_dll says only that the mod has a file of that name, so it is true even for bytes
        // that are no library.
        EXPECT_TRUE(t.had_dll) << c.what;
        EXPECT_FALSE(t.compared) << c.what;
        EXPECT_EQ(t.taken, 0) << c.what;
        EXPECT_EQ(t.reason, c.reason) << c.what;
        EXPECT_EQ(kv3test::read_file(mod / "strings.txt"), "kept\n") << c.what;
    }
}

// The old game emptied strings.txt and wrote it in place: a failed write left
// the mod's own texts lost. Each failing step leaves the old file whole.
TEST_F(DllStringsFiles, AFailedWriteLeavesTheModsStringsTxtWhole) {
    for (const platform::FileOp op :
         {platform::FileOp::make_file, platform::FileOp::write, platform::FileOp::rename}) {
        // Written anew for each round, so that one step's result cannot hide what the next one
        // does.
        kv3test::write_file(mod / "strings.txt", "0x1=Mine\n");
        mod_dll(changed_dll());
        // The test is on the start of the file name, so it catches strings.txt.part as well as
        // strings.txt, while the two libraries can still be read.
        platform::set_file_fault([op](platform::FileOp o, const fs::path& p) {
            return o == op && p.filename().string().rfind("strings.txt", 0) == 0;
        });
        const korv3::DllTexts t = run(game.string());
        platform::set_file_fault(nullptr);
        // The lines had been worked out by then, yet compared is false and both counts are 0: the
        // result tells what reached the mod's file.
        EXPECT_FALSE(t.compared);
        EXPECT_EQ(t.taken, 0);
        EXPECT_EQ(t.named, 0);
        EXPECT_EQ(t.reason, "its texts could not be written into the mod's strings.txt");
        EXPECT_EQ(kv3test::read_file(mod / "strings.txt"), "0x1=Mine\n");
        EXPECT_FALSE(fs::exists(mod / "strings.txt.part"));
    }
}

// The old game read a strings.txt it could not read as empty and wrote over
// it; one too large to read is kept, and the library's texts are not taken.
TEST_F(DllStringsFiles, AStringsTxtThatCannotBeReadIsNotWrittenOver) {
    {
        kv3test::write_file(mod / "strings.txt", "0x1=Mine\n");
        // One byte over the limit is enough for the reader to refuse the file; its first bytes are
        // still the mod's line.
        fs::resize_file(mod / "strings.txt", platform::kMaxTextFileBytes + 1);
    }
    mod_dll(changed_dll());
    // The reason in the result is the same as for a failed write, so the cause, a file that is too
    // large, is looked for in what is printed.
    testing::internal::CaptureStdout();
    const korv3::DllTexts t = run(game.string());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(t.compared);
    EXPECT_EQ(t.reason, "its texts could not be written into the mod's strings.txt");
    EXPECT_EQ(fs::file_size(mod / "strings.txt"), platform::kMaxTextFileBytes + 1);
    EXPECT_NE(out.find("strings.txt is larger than"), std::string::npos) << out;
}

}  // namespace
