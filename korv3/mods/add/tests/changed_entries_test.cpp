// A mod's whole copies of reader archives cut down to the entries they change
// or add: which copies become entries files, which are removed, which stay
// whole, and the counts the add keeps, over archives made by the test's
// writer.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korv3/mods/add/mod_finish.h"
#include "korv3/mods/archive_tables.h"
#include "testing/qbd_writer.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using kv3test::build_qbd;
using kv3test::QbdRow;

struct Entry {
    std::string name;
    std::string data;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> entries_of(const fs::path& p) {
    std::vector<korv3::ArchiveEntry> read;
    EXPECT_TRUE(korv3::read_archive_entries(p.string(), read)) << p;
    std::vector<Entry> out;
    for (const auto& e : read) out.push_back({e.name, std::string(e.data.begin(), e.data.end())});
    return out;
}

const std::vector<QbdRow> kGame = {{"hud.qrd", "hud"}, {"menu.qrd", "menu"}, {"pilot.qrd", "pilot"}};

struct ChangedEntries : ::testing::Test {
    kv3test::TempDir dir;
    fs::path game = dir / "game.qbd";
    fs::path copy = dir / "copy.qbd";
    fs::path entries = dir / "copy.qbd.entries";
    void SetUp() override { kv3test::write_file(game, build_qbd(kGame)); }
    korv3::EntriesFileResult run() { return korv3::entries_from_archive(copy.string(), game.string()); }
};

TEST_F(ChangedEntries, ACopyThatChangesNothingIsRemoved) {
    const std::vector<std::vector<QbdRow>> copies = {
        kGame,
        {{"pilot.qrd", "pilot"}, {"HUD.QRD", "hud"}},
        {},
    };
    for (const auto& rows : copies) {
        kv3test::write_file(copy, build_qbd(rows));
        const korv3::EntriesFileResult r = run();
        EXPECT_EQ(r.status, 1) << rows.size();
        EXPECT_FALSE(fs::exists(copy));
        EXPECT_FALSE(fs::exists(entries));
    }
}

// One changed entry and two added ones, in the copy's order with the copy's
// names; an entry equal to the game's under another letter case is dropped.
TEST_F(ChangedEntries, ACopyBecomesTheEntriesItChangesOrAdds) {
    kv3test::write_file(copy, build_qbd({{"New1.qrd", "n1"},
                                         {"HUD.QRD", "hud"},
                                         {"Menu.qrd", "changed"},
                                         {"pilot.qrd", "pilot"},
                                         {"new2.qrd", ""}}));
    const korv3::EntriesFileResult r = run();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.changed, 1);
    EXPECT_EQ(r.added, 2);
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(entries_of(entries),
              (std::vector<Entry>{{"New1.qrd", "n1"}, {"Menu.qrd", "changed"}, {"new2.qrd", ""}}));
    EXPECT_EQ(kv3test::read_file(entries),
              build_qbd({{"New1.qrd", "n1"}, {"Menu.qrd", "changed"}, {"new2.qrd", ""}}));
}

TEST_F(ChangedEntries, TheCopyStaysWholeWhenItCannotBeConverted) {
    const std::string changed = build_qbd({{"menu.qrd", "changed"}});
    const struct {
        const char* what;
        std::string copy;
        std::string game;
        const char* entries_before;  // null: nothing there
    } cases[] = {
        {"two names equal but for case in the copy", build_qbd({{"a.qrd", "1"}, {"A.QRD", "2"}}),
         build_qbd(kGame), nullptr},
        {"two names equal but for case in the game's", changed,
         build_qbd({{"menu.qrd", "m"}, {"MENU.QRD", "M"}}), nullptr},
        {"an entries file already there", changed, build_qbd(kGame), "mine"},
        {"a copy that does not read", "not an archive", build_qbd(kGame), nullptr},
        {"a game archive that does not read", changed, "short", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(entries);
        kv3test::write_file(copy, c.copy);
        kv3test::write_file(game, c.game);
        if (c.entries_before != nullptr) kv3test::write_file(entries, c.entries_before);
        EXPECT_EQ(run().status, 0);
        EXPECT_EQ(kv3test::read_file(copy), c.copy);
        if (c.entries_before != nullptr)
            EXPECT_EQ(kv3test::read_file(entries), c.entries_before);
        else
            EXPECT_FALSE(fs::exists(entries));
    }
    // A folder in the entries file's place is left alone too.
    fs::remove(entries);
    fs::create_directories(entries);
    kv3test::write_file(copy, changed);
    kv3test::write_file(game, build_qbd(kGame));
    EXPECT_EQ(run().status, 0);
    EXPECT_TRUE(fs::is_directory(entries));
    EXPECT_EQ(kv3test::read_file(copy), changed);
}

// An added entry with a name that fills the whole 64-byte field keeps it from
// the entries file through to the archive the merge lays it over.
TEST_F(ChangedEntries, ASixtyFourByteNameReachesTheMergedArchive) {
    const std::string n64 = std::string(60, 'z') + ".qrd";
    kv3test::write_file(copy, build_qbd({{n64, "long"}, {"hud.qrd", "hud"}}));
    ASSERT_EQ(run().status, 2);
    EXPECT_EQ(entries_of(entries), (std::vector<Entry>{{n64, "long"}}));
    const std::string image = build_qbd(kGame);
    std::int32_t laid = 0;
    const std::vector<std::uint8_t> merged = korv3::apply_changed_entries(
        std::vector<std::uint8_t>(image.begin(), image.end()), entries.string(), &laid, nullptr);
    EXPECT_EQ(laid, 1);
    const std::vector<QbdRow> rows = {
        {"hud.qrd", "hud"}, {"menu.qrd", "menu"}, {"pilot.qrd", "pilot"}, {n64, "long"}};
    EXPECT_EQ(std::string(merged.begin(), merged.end()), build_qbd(rows));
}

// The add's step over a whole mod: only reader archives one level below the
// reader folder are looked at, each against the install's archive of the same
// path found ignoring case.
TEST(KeepChangedEntries, CountsTheCopiesOfAMod) {
    kv3test::TempDir dir;
    const fs::path install = dir / "install";
    const fs::path mod = dir / "mod";
    kv3test::write_file(install / "QBD" / "Reader.qbd", build_qbd(kGame));
    kv3test::write_file(install / "QBD" / "World1" / "readerw.qbd", build_qbd(kGame));
    kv3test::write_file(install / "QBD" / "mechlib.qbd", build_qbd(kGame));
    fs::create_directories(install / "QBD" / "world2" / "readerdir.qbd");

    const std::string changed = build_qbd({{"menu.qrd", "mine"}, {"a.qrd", "1"}, {"b.qrd", "2"}});
    kv3test::write_file(mod / "qbd" / "reader.qbd", changed);
    kv3test::write_file(mod / "qbd" / "world1" / "READERW.QBD", build_qbd(kGame));
    kv3test::write_file(mod / "qbd" / "mechlib.qbd", changed);
    kv3test::write_file(mod / "qbd" / "readernew.qbd", changed);
    kv3test::write_file(mod / "qbd" / "world2" / "readerdir.qbd", changed);
    kv3test::write_file(mod / "qbd" / "w" / "deeper" / "reader.qbd", changed);

    EXPECT_EQ(korv3::keep_changed_entries(mod.string(), ""), (std::array<std::int32_t, 4>{}));
    EXPECT_TRUE(fs::exists(mod / "qbd" / "reader.qbd"));

    EXPECT_EQ(korv3::keep_changed_entries(mod.string(), install.string()),
              (std::array<std::int32_t, 4>{1, 3, 1, 2}));
    EXPECT_FALSE(fs::exists(mod / "qbd" / "reader.qbd"));
    EXPECT_EQ(entries_of(mod / "qbd" / "reader.qbd.entries"),
              (std::vector<Entry>{{"menu.qrd", "mine"}, {"a.qrd", "1"}, {"b.qrd", "2"}}));
    EXPECT_FALSE(fs::exists(mod / "qbd" / "world1" / "READERW.QBD"));
    EXPECT_EQ(kv3test::read_file(mod / "qbd" / "mechlib.qbd"), changed);
    EXPECT_EQ(kv3test::read_file(mod / "qbd" / "readernew.qbd"), changed);
    EXPECT_EQ(kv3test::read_file(mod / "qbd" / "world2" / "readerdir.qbd"), changed);
    EXPECT_EQ(kv3test::read_file(mod / "qbd" / "w" / "deeper" / "reader.qbd"), changed);
    EXPECT_FALSE(fs::exists(mod / "qbd" / "w" / "deeper" / "reader.qbd.entries"));
}

}  // namespace
