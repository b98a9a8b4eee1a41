// The stock table read from a reader archive: invented definitions and an
// invented weapons table in an archive made by the tests' writers.

#include "korv3/mechtables/install_tables.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/node.h"
#include "korv3/gamedata/data_version.h"
#include "korv3/mechtables/mech_tables.h"
#include "testing/open_counter.h"
#include "testing/qbd_writer.h"
#include "testing/qrd_writer.h"
#include "testing/testing.h"
#include "upgrades/switches/switches.h"

namespace {

namespace fs = std::filesystem;
using namespace kv3test::qrd;

// One equipment item: a bare key, or (key part [tech]).
struct Fit {
    const char* key;
    const char* part;
    const char* tech;
};

// A definition whose loadouts fit the given equipment, one loadout each.
std::string definition(const std::vector<std::vector<Fit>>& loadouts) {
    std::vector<Item> configurations;
    int n = 0;
    for (const auto& fits : loadouts) {
        std::vector<Item> items;
        for (const Fit& f : fits) {
            if (!f.part) {
                items.push_back(text(f.key));
                continue;
            }
            std::vector<Item> one = {text(f.key), text(f.part)};
            if (f.tech) one.push_back(text(f.tech));
            items.push_back(list(std::move(one)));
        }
        configurations.push_back(text("LOADOUT_" + std::to_string(++n)));
        configurations.push_back(
            list({text("equipment"), list(std::move(items)), text("internal"), text("std")}));
    }
    return encode(list({text("version"), whole(2), text("configurations"), list(std::move(configurations))}));
}

// weapons.qrd with these records, in this order.
std::string weapons_table(const std::vector<std::string>& keys) {
    std::vector<Item> records;
    for (const std::string& k : keys) {
        records.push_back(text(k));
        records.push_back(list({text("DAMAGE"), decimal(1.0f)}));
    }
    return encode(list({text("VERSION"), list({whole(2)}), text("BALLISTICS"), list(std::move(records))}));
}

// Invented weapon keys: w00 ... w37, then any extra.
std::vector<std::string> weapon_keys(int count) {
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) keys.push_back((i < 10 ? "w0" : "w") + std::to_string(i));
    return keys;
}

class InstallTables : public ::testing::Test {
protected:
    void TearDown() override {
        korv3::set_stock_tables(nullptr);
        korv3::switches().small_fixes = 1;
    }

    // Writes the archive and reads it; the bytes are kept as a fuzz seed.
    bool read(const std::vector<kv3test::QbdRow>& rows, korv3::InstallStockTables& out,
              const char* seed = nullptr) {
        const std::string bytes = kv3test::build_qbd(rows);
        if (seed) kv3test::save_seed("fuzz_stock_tables", seed, bytes);
        const std::string path = (dir_ / "reader.qbd").string();
        kv3test::write_file(path, bytes);
        return korv3::stock_tables_from_archive(path.c_str(), out);
    }

    kv3test::TempDir dir_;
};

// The mechs by key ignoring case, whatever the archive's order and the
// entries' letter case; the weapons in the file's order, the 38th the
// particle cannon; the equipment as first fitted; installed, every lookup
// finds them.
TEST_F(InstallTables, KeysTakeTheirNumbersFromTheArchive) {
    korv3::InstallStockTables out;
    const std::vector<kv3test::QbdRow> rows = {
        {"dialog.qrd", encode(list({text("x"), whole(1)}))},
        {"dfn_zorn.qrd", definition({{{"sinkA", "ltorso", nullptr}, {"jetB", "lleg", "clan"}}})},
        {"weapons.qrd", weapons_table(weapon_keys(38))},
        {"DFN_Alba.QRD", definition({{{"sinkA", nullptr, nullptr}}, {{"probeC", "head", "sphere"}}})},
        {"dfn_mek.qrd", definition({})},
    };
    ASSERT_TRUE(read(rows, out, "three_mechs")) << korv3::join_missing(out.missing);
    EXPECT_TRUE(out.missing.empty());
    EXPECT_TRUE(out.notes.empty()) << out.notes.front();

    korv3::set_stock_tables(&out.tables);
    ASSERT_TRUE(korv3::stock_tables_installed());
    struct MechCase {
        const char* key;
        std::int32_t index, tech;
    };
    // zorn's clan word is on its second item; alba's first word is sphere;
    // mek fits nothing and is of the sphere.
    for (const MechCase& m : {MechCase{"ALBA", 0, 2}, MechCase{"Mek", 1, 2}, MechCase{"zorn", 2, 1}}) {
        SCOPED_TRACE(m.key);
        EXPECT_EQ(korv3::mech_index(m.key), m.index);
        EXPECT_EQ(korv3::mech_tech(m.index), m.tech);
        EXPECT_EQ(korv3::mech_class(m.index), korv3::kInstallMechClass);
        EXPECT_FLOAT_EQ(korv3::mech_mass(m.index), korv3::kInstallMechTonnage);
    }
    EXPECT_STREQ(korv3::mech_key(0), "alba");
    EXPECT_STREQ(korv3::mech_key(3), "notmech");

    EXPECT_EQ(korv3::weapon_index("w00"), 0);
    EXPECT_EQ(korv3::weapon_index("W36"), 36);
    korv3::switches().small_fixes = 1;
    EXPECT_EQ(korv3::weapon_index("w37"), korv3::kParticleCannon);
    korv3::switches().small_fixes = 0;
    EXPECT_EQ(korv3::weapon_index("w37"), -1);

    // Distinct keys, compared exactly, in the order the sorted mechs fit them.
    EXPECT_EQ(korv3::equipment_index("sinkA"), 0);
    EXPECT_EQ(korv3::equipment_index("probeC"), 1);
    EXPECT_EQ(korv3::equipment_index("jetB"), 2);
    EXPECT_EQ(korv3::equipment_index("sinka"), -1);
}

// What an install lacks is named; nothing is installed then.
TEST_F(InstallTables, AnInstallWithoutTheKeysNamesWhatIsMissing) {
    struct Case {
        const char* name;
        std::vector<kv3test::QbdRow> rows;
        std::string missing;
    };
    const std::string one_mech = definition({{{"sinkA", "torso", nullptr}}});
    const std::vector<Case> cases = {
        {"empty archive", {}, "no mech definitions (dfn_*.qrd) and no weapons.qrd"},
        {"no weapons table", {{"dfn_alba.qrd", one_mech}}, "no weapons.qrd"},
        {"no definitions", {{"weapons.qrd", weapons_table({"w00"})}}, "no mech definitions (dfn_*.qrd)"},
        {"no BALLISTICS",
         {{"dfn_alba.qrd", one_mech}, {"weapons.qrd", encode(list({text("VERSION"), whole(2)}))}},
         "no weapon records in weapons.qrd"},
        {"weapons.qrd unreadable",
         {{"dfn_alba.qrd", one_mech}, {"weapons.qrd", "\x04"}},
         "no weapon records in weapons.qrd"},
        {"a definition name unusable",
         {{"dfn_a b.qrd", one_mech}, {"weapons.qrd", weapons_table({"w00"})}},
         "no mech definitions (dfn_*.qrd)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        korv3::InstallStockTables out;
        EXPECT_FALSE(read(c.rows, out, c.name[0] == 'e' ? "empty" : nullptr));
        EXPECT_EQ(korv3::join_missing(out.missing), c.missing);
    }

    korv3::InstallStockTables none;
    const std::string not_there = (dir_ / "none.qbd").string();
    EXPECT_FALSE(korv3::stock_tables_from_archive(not_there.c_str(), none));
    EXPECT_EQ(korv3::join_missing(none.missing), "nothing readable (it cannot be opened)");
    EXPECT_FALSE(korv3::stock_tables_installed());
}

// More than the stock ranges: the first 19 mechs by key and the first 38
// weapon records are the stock ones, the rest said once each; a definition
// that does not read keeps its number, so the mechs after it keep theirs.
TEST_F(InstallTables, WhatIsLeftOutIsSaidAndNoNumberMoves) {
    std::vector<kv3test::QbdRow> rows;
    const std::string one_mech = definition({{{"sinkA", "torso", "clan"}}});
    for (int i = 0; i < 21; ++i) {
        const std::string key = std::string(1, static_cast<char>('a' + i));
        rows.push_back({"dfn_" + key + ".qrd", key == "b" ? std::string("\x04") : one_mech});
    }
    rows.push_back({"weapons.qrd", weapons_table(weapon_keys(40))});
    korv3::InstallStockTables out;
    ASSERT_TRUE(read(rows, out, "too_many")) << korv3::join_missing(out.missing);
    korv3::set_stock_tables(&out.tables);
    EXPECT_EQ(korv3::mech_index("s"), 18);
    EXPECT_EQ(korv3::mech_index("t"), -1);
    EXPECT_EQ(korv3::mech_index("b"), 1);
    EXPECT_EQ(korv3::mech_tech(1), 2);  // unread: no clan word seen
    EXPECT_EQ(korv3::mech_tech(2), 1);
    EXPECT_EQ(korv3::weapon_index("w38"), -1);
    const std::vector<std::string> notes = {
        "21 mech definitions; the first 19 by name are the stock mechs, from dfn_t.qrd on left out",
        "1 mech definition(s) unreadable, taken as sphere",
        "weapons.qrd: 2 record(s) after the particle cannon are no stock weapons"};
    EXPECT_EQ(out.notes, notes);
}

#if defined(__linux__)
// A start reads the player's reader archive once: the stock tables read it
// whole, the data version takes its fingerprint from that read and the game's
// own reader its index, so the file is opened only once more (the game's
// reader holds it for the run) and read nothing then. A file changed since
// is read again, and what is read from it is the new file's.
TEST_F(InstallTables, AStartReadsTheReaderArchiveOnce) {
    const fs::path qbd = dir_ / "qbd";
    const std::string reader = (qbd / "reader.qbd").string();
    const auto write_reader = [&](const std::vector<std::string>& weapons) {
        const std::string bytes =
            kv3test::build_qbd({{"dfn_alba.qrd", definition({{{"sinkA", "torso", "clan"}}})},
                                {"weapons.qrd", weapons_table(weapons)}});
        kv3test::write_file(reader, bytes);
        // An install's files were written long before the start.
        fs::last_write_time(reader, fs::file_time_type::clock::now() - std::chrono::hours(1));
        return bytes;
    };
    const std::string bytes = write_reader({"w00", "w01"});
    korv3::set_mount_list({});
    korv3::add_mount(dir_.path().string());
    korv3::install_game_paths();
    kv3test::OpenCounter opens;
    kv3test::OpenCounter reads(IN_ACCESS);
    opens.watch(qbd);
    reads.watch(qbd);

    korv3::InstallStockTables tables;
    ASSERT_TRUE(korv3::stock_tables_from_archive("qbd\\reader.qbd", tables))
        << korv3::join_missing(tables.missing);
    EXPECT_EQ(tables.weapon_keys[1], "w01");
    EXPECT_EQ(opens.take()[reader], 1);

    std::uint32_t size = 0, crc = 0;
    ASSERT_TRUE(korv3::file_fingerprint("qbd/reader.qbd", &size, &crc));
    EXPECT_EQ(size, bytes.size());
    EXPECT_EQ(crc, qutl::crc32(0, bytes.data(), bytes.size()));
    EXPECT_EQ(opens.take()[reader], 0) << "the data version read the file again";

    reads.take();
    qrdr::archives_reset();
    ASSERT_TRUE(qrdr::archive_open("qbd\\reader.qbd", true));
    EXPECT_EQ(opens.take()[reader], 1);
    EXPECT_EQ(reads.take()[reader], 0) << "the game's reader read the index again";
    qrdr::Node* weapons = qrdr::load_entry("weapons.qrd");
    EXPECT_NE(weapons, nullptr);
    if (weapons) qrdr::free_node(weapons);
    qrdr::archives_end();

    const std::string changed = write_reader({"w00", "w01", "w02"});
    opens.take();
    korv3::InstallStockTables again;
    ASSERT_TRUE(korv3::stock_tables_from_archive("qbd\\reader.qbd", again));
    EXPECT_EQ(again.weapon_keys[2], "w02");
    ASSERT_TRUE(korv3::file_fingerprint("qbd/reader.qbd", &size, &crc));
    EXPECT_EQ(size, changed.size());
    EXPECT_EQ(crc, qutl::crc32(0, changed.data(), changed.size()));
    EXPECT_EQ(opens.take()[reader], 1);

    qutl::set_game_file_opener(nullptr);
    qutl::set_game_file_finder(nullptr);
    korv3::set_mount_list({});
}
#endif

}  // namespace
