// What a mod's file effectively changes in the player's copy of the game: the
// whole-file and 1.0/1.2 tests on invented known-file rows, the change bytes'
// records, and the reader-data comparison after the game's corrections.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entry_edits.h"
#include "korv3/datafix/mission_fixes.h"
#include "korv3/gamedata/data_version.h"
#include "korv3/mods/mount/effective_changes.h"
#include "testing/qbd_writer.h"
#include "testing/qrd_writer.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using namespace kv3test::qrd;
using kv3test::build_qbd;

std::uint32_t crc(const std::string& s) {
    return qutl::crc32(0, s.data(), s.size());
}

std::string entry_record(const std::string& name, const std::string& bytes) {
    return "entry " + name + std::string(1, '\0') + std::to_string(bytes.size()) + std::string(1, '\0') +
           bytes;
}

const std::string kHud = encode(list({whole(1)}));
const std::string kAnvil = encode(list({text("anvil")}));
const std::string kGameArchive = build_qbd({{"hud.qrd", kHud}, {"dfn_anvil.qrd", kAnvil}});

struct EffectiveFixture : ::testing::Test {
    kv3test::TempDir dir;
    std::string game = (dir / "game").string();
    std::vector<korv3::KnownFile> rows;

    void SetUp() override { kv3test::write_file(dir / "game" / "QBD" / "Reader.qbd", kGameArchive); }
    void TearDown() override {
        korv3::set_known_game_files(nullptr, 0);
        korv3::set_borrowed_entries({});
        korv3::set_entry_fix_table({});
    }
    // Marks the game's copy of `name` as release 1.0 (and `v12` as its 1.2 form).
    void as_10(const char* name, const std::string& bytes, const std::string& v12 = "x") {
        rows = {{name, static_cast<std::uint32_t>(bytes.size()), crc(bytes),
                 static_cast<std::uint32_t>(v12.size()), crc(v12), "", nullptr}};
        korv3::set_known_game_files(rows.data(), 1);
    }
    struct Result {
        bool changes;
        std::string name, content;
    };
    Result part(const std::string& rel, const std::string& bytes, const std::string& install = "") {
        const fs::path file = dir / "mod" / rel;
        kv3test::write_file(file, bytes);
        Result r;
        r.changes =
            korv3::mp_mounted_part(file.string(), rel, install.empty() ? game : install, r.name, r.content);
        return r;
    }
};

TEST_F(EffectiveFixture, WholeFilesAndEntriesFiles) {
    const std::string repacked =
        build_qbd({{"HUD.qrd", kHud + std::string(4, '\0')}, {"dfn_anvil.qrd", kAnvil}});
    const std::string one_changed =
        build_qbd({{"hud.qrd", kHud}, {"dfn_anvil.qrd", encode(list({text("new")}))}});
    struct Case {
        const char* what;
        std::string rel, bytes;
        bool changes;
        std::string name, content;
    };
    const std::vector<Case> cases = {
        {"an exact copy of the game's archive", "qbd/reader.qbd", kGameArchive, false, "qbd/reader.qbd", ""},
        {"the game's entries repacked with equal reader data", "qbd/reader.qbd", repacked, false,
         "qbd/reader.qbd", ""},
        {"one entry changed", "QBD/Reader.QBD", one_changed, true, "qbd/reader.qbd",
         entry_record("dfn_anvil.qrd", encode(list({text("new")})))},
        {"a whole archive lacking an entry: lacks first", "qbd/reader.qbd",
         build_qbd({{"new.qrd", "n"}, {"hud.qrd", kHud}}), true, "qbd/reader.qbd",
         std::string("lacks dfn_anvil.qrd") + '\0' + entry_record("new.qrd", "n")},
        {"an entries file never lacks", "qbd/reader.qbd.entries",
         build_qbd({{"Zed.qrd", "z"}, {"a.qrd", "a"}}), true, "qbd/reader.qbd",
         entry_record("a.qrd", "a") + entry_record("zed.qrd", "z")},
        {"an entries file of equal entries", "qbd/reader.qbd.entries", build_qbd({{"hud.qrd", kHud}}), false,
         "qbd/reader.qbd", ""},
        {"the later of two equal names counts", "qbd/reader.qbd.entries",
         build_qbd({{"n.qrd", "first"}, {"N.qrd", "second"}}), true, "qbd/reader.qbd",
         entry_record("n.qrd", "second")},
        {"an entries file that does not read is hashed whole", "qbd/reader.qbd.entries", "broken", true,
         "qbd/reader.qbd", "broken"},
        {"a file that is no reader archive", "Music/Track.ogg", "sound", true, "music/track.ogg", "sound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = part(c.rel, c.bytes);
        EXPECT_EQ(r.changes, c.changes);
        EXPECT_EQ(r.name, c.name);
        if (c.changes) {
            EXPECT_EQ(r.content, c.content);
        }
    }
}

TEST_F(EffectiveFixture, TheNewerFormOfAFileThePlayerHasInTheOlderIsNoChange) {
    kv3test::write_file(dir / "game" / "data.bin", "old form");
    as_10("data.bin", "old form", "new form");
    EXPECT_FALSE(part("data.bin", "new form").changes);
    EXPECT_TRUE(part("data.bin", "other").changes);
    // Not 1.0: the same bytes change the file.
    kv3test::write_file(dir / "game" / "data.bin", "player's own");
    EXPECT_TRUE(part("data.bin", "new form").changes);
}

TEST_F(EffectiveFixture, OnOlderDataTheGamesCorrectedEntryIsCompared) {
    as_10("qbd/reader.qbd", kGameArchive);
    // The game corrects its dfn_anvil.qrd when it loads it: "anvil" becomes "other".
    static const korv3::FixRow fix[] = {
        {"qbd/reader.qbd", "dfn_anvil.qrd", korv3::kFixReplace, "@0", "\"anvil\"", "\"other\""}};
    korv3::set_entry_fix_table(fix);
    // A whole archive with the game's own bytes of the entry changes it against the corrected form.
    Result r = part("qbd/reader.qbd", build_qbd({{"dfn_anvil.qrd", kAnvil}, {"x.qrd", "x"}}));
    EXPECT_EQ(r.content, std::string("lacks hud.qrd") + '\0' + entry_record("dfn_anvil.qrd", kAnvil) +
                             entry_record("x.qrd", "x"));
    // In an entries file the same bytes are no change; the corrected form is none either.
    r = part("qbd/reader.qbd.entries", build_qbd({{"dfn_anvil.qrd", kAnvil}}));
    EXPECT_FALSE(r.changes) << r.content;
    r = part("qbd/reader.qbd.entries", build_qbd({{"dfn_anvil.qrd", encode(list({text("other")}))}}));
    EXPECT_FALSE(r.changes) << r.content;
    r = part("qbd/reader.qbd.entries", build_qbd({{"dfn_anvil.qrd", encode(list({text("third")}))}}));
    EXPECT_TRUE(r.changes);
}

TEST_F(EffectiveFixture, AnEntryTheOlderGameSuppliesItselfIsComparedWithThatForm) {
    // The game takes x.qrd of qbd/reader.qbd from its world archive.
    kv3test::write_file(dir / "game" / "QBD" / "c1" / "reader.qbd", build_qbd({{"X.qrd", kHud}}));
    static const korv3::BorrowedEntry borrowed[] = {{"qbd/reader.qbd", "x.qrd", "qbd/c1/reader.qbd", 0, 0}};
    korv3::set_borrowed_entries(borrowed);
    const std::string mod = build_qbd({{"x.qrd", kHud}});
    EXPECT_TRUE(part("qbd/reader.qbd.entries", mod).changes);  // not 1.0: nothing is supplied
    as_10("qbd/reader.qbd", kGameArchive);
    EXPECT_FALSE(part("qbd/reader.qbd.entries", mod).changes);
    EXPECT_TRUE(part("qbd/reader.qbd.entries", build_qbd({{"x.qrd", kAnvil}})).changes);
}

TEST_F(EffectiveFixture, WithoutAnInstallEverythingCountsAsChanged) {
    const std::string empty = (dir / "none").string();
    fs::create_directories(empty);
    Result r = part("readme.txt", "x", empty);
    EXPECT_TRUE(r.changes);
    EXPECT_EQ(r.content, "x");
    r = part("qbd/reader.qbd", kGameArchive, empty);
    EXPECT_EQ(r.content, entry_record("dfn_anvil.qrd", kAnvil) + entry_record("hud.qrd", kHud));
}

std::vector<std::string>* g_opened = nullptr;
std::FILE* counting_opener(const char* path, const char* mode) {
    g_opened->push_back(path);
    return std::fopen(path, mode);
}

// A mod file whose bytes the hash has read already is not read again: its
// entries, their reader data and the game archive's come from bytes in hand,
// with the same answer as reading the files gives. Only an entry that does not
// read cleanly within its own bytes sends the comparison to the archive's file.
TEST_F(EffectiveFixture, AModFileInHandIsNotReadAgain) {
    const std::string changed = encode(list({text("new")}));
    // The first of two names is the one an archive's lookup finds, so its
    // reader data (equal to the game's but for trailing bytes) is what counts.
    const std::string twice = build_qbd({{"dfn_anvil.qrd", kAnvil + "tail"},
                                         {"DFN_ANVIL.qrd", changed},
                                         {"hud.qrd", kHud}});
    // A list that says two items and holds one runs on into the next entry.
    std::string short_list = kAnvil;
    short_list[4] = 3;
    struct Case {
        const char* what;
        std::string rel, bytes;
        bool opens;  // the comparison has to read an entry from a file
    };
    const std::vector<Case> cases = {
        {"one entry changed", "qbd/reader.qbd", build_qbd({{"hud.qrd", kHud}, {"dfn_anvil.qrd", changed}}), false},
        {"repacked with equal reader data", "qbd/reader.qbd",
         build_qbd({{"HUD.qrd", kHud + std::string(4, '\0')}, {"dfn_anvil.qrd", kAnvil}}), false},
        {"a name twice", "qbd/reader.qbd", twice, false},
        {"an entries file", "qbd/reader.qbd.entries", build_qbd({{"dfn_anvil.qrd", changed}}), false},
        {"an entry that reads past its end", "qbd/reader.qbd",
         build_qbd({{"dfn_anvil.qrd", short_list}, {"hud.qrd", kHud}}), true},
    };
    std::vector<std::string> opened;
    g_opened = &opened;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result from_file = part(c.rel, c.bytes);
        opened.clear();
        qutl::set_game_file_opener(&counting_opener);
        std::string bytes = c.bytes;
        Result in_hand;
        korv3::GameEntriesCache cache;
        in_hand.changes = korv3::mp_mounted_part((dir / "mod" / c.rel).string(), c.rel, game, in_hand.name,
                                                 in_hand.content, &cache, &bytes);
        qutl::set_game_file_opener(nullptr);
        EXPECT_EQ(in_hand.changes, from_file.changes);
        EXPECT_EQ(in_hand.name, from_file.name);
        EXPECT_EQ(in_hand.content, from_file.content);
        EXPECT_EQ(!opened.empty(), c.opens) << (opened.empty() ? "" : opened.front());
    }
    g_opened = nullptr;
    // The case of the name twice, checked against what it must give: the first
    // record's data equals the game's, so the archive changes nothing.
    EXPECT_FALSE(part("qbd/reader.qbd", twice).changes);
}

TEST_F(EffectiveFixture, ThePathGuardIsBackAfterTheCall) {
    korv3::Mounts saved = korv3::mount_list();
    korv3::set_confined(true);
    part("qbd/reader.qbd", build_qbd({{"hud.qrd", "changed"}}));
    EXPECT_TRUE(korv3::confined_here());
    korv3::set_mount_list(saved);
}

}  // namespace
