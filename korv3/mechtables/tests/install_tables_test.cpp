// The stock table read from a reader archive: invented definitions and an
// invented weapons table in an archive made by the tests' writers, and an
// invented message library's ids.

#include "korv3/mechtables/install_tables.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/node.h"
#include "draxel/switches/switches.h"
#include "korv3/gamedata/data_version.h"
#include "korv3/mechtables/mech_tables.h"
#include "testing/open_counter.h"
#include "testing/qbd_writer.h"
#include "testing/qrd_writer.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using namespace kv3test::qrd;

// One equipment item: a bare key, or (key part [tech]).
struct Fit {
    const char* key;
    const char* part;
    const char* tech;
};

// One stock loadout: its engine, armour, structure, equipment and weapons
// (key and shots; 0 shots without ammunition).
struct Load {
    std::int32_t rating = 200;
    bool xl = false;
    float armor = 0.0f;  // 0: no armour block
    bool endo = false;
    std::vector<Fit> equipment;
    std::vector<std::pair<std::string, std::int32_t>> weapons;
};

Item loadout(const Load& l) {
    std::vector<Item> fits;
    for (const Fit& f : l.equipment) {
        if (!f.part) {
            fits.push_back(text(f.key));
            continue;
        }
        std::vector<Item> one = {text(f.key), text(f.part)};
        if (f.tech) one.push_back(text(f.tech));
        fits.push_back(list(std::move(one)));
    }
    std::vector<Item> weapons;
    for (const auto& [key, shots] : l.weapons) {
        std::vector<Item> one = {text(key), text("fp_a")};
        if (shots > 0) {
            one.push_back(text("ammo"));
            one.push_back(list({whole(shots), text("part"), text("torso")}));
        }
        weapons.push_back(list(std::move(one)));
    }
    std::vector<Item> block = {
        text("equipment"), list(std::move(fits)),
        text("internal"),  text(l.endo ? "EndoSteel" : "standard"),
        text("engine"),    list({text("rating"), whole(l.rating), text("xl"), whole(l.xl ? 1 : 0)}),
        text("weapons"),   list(std::move(weapons))};
    if (l.armor > 0.0f) {
        block.push_back(text("armor"));
        block.push_back(list({text("mass"), decimal(l.armor)}));
    }
    return list(std::move(block));
}

// A definition of that version with these loadouts.
std::string definition(const std::vector<Load>& loadouts, std::int32_t version = 2) {
    std::vector<Item> configurations;
    int n = 0;
    for (const Load& l : loadouts) {
        configurations.push_back(text("LOADOUT_" + std::to_string(++n)));
        configurations.push_back(loadout(l));
    }
    return encode(
        list({text("version"), whole(version), text("configurations"), list(std::move(configurations))}));
}

// Loadouts that fit only this equipment.
std::string fitting(const std::vector<std::vector<Fit>>& equipment) {
    std::vector<Load> loads;
    for (const auto& fits : equipment) loads.push_back(Load{100, false, 0.0f, false, fits, {}});
    return definition(loads);
}

// One record of weapons.qrd: its MILITARY_NAME and NAME (null: none), its
// MASS pairs' tons and its shots a ton, and its salvo (0: none).
struct Weapon {
    std::string key;
    const char* military = nullptr;
    const char* name = nullptr;
    float clan = 1.0f, sphere = 1.0f;
    std::int32_t ammo = 0, salvo = 0;
};

std::string weapons_table(const std::vector<Weapon>& records) {
    std::vector<Item> items;
    for (const Weapon& w : records) {
        std::vector<Item> block = {text("DAMAGE"), decimal(1.0f)};
        if (w.military) block.insert(block.end(), {text("MILITARY_NAME"), text(w.military)});
        if (w.name) block.insert(block.end(), {text("NAME"), text(w.name)});
        std::vector<Item> mass = {text("clan"), list({decimal(w.clan), whole(1)}), text("sphere"),
                                  list({decimal(w.sphere), whole(1)})};
        if (w.ammo > 0) mass.insert(mass.end(), {text("ammo"), whole(w.ammo)});
        block.insert(block.end(), {text("MASS"), list(std::move(mass))});
        if (w.salvo > 0) block.insert(block.end(), {text("SALVO"), list({text("count"), whole(w.salvo)})});
        items.push_back(text(w.key));
        items.push_back(list(std::move(block)));
    }
    return encode(list({text("VERSION"), list({whole(2)}), text("BALLISTICS"), list(std::move(items))}));
}

std::string weapons_table(const std::vector<std::string>& keys) {
    std::vector<Weapon> records;
    for (const std::string& k : keys) records.push_back({k});
    return weapons_table(records);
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
              const char* seed = nullptr, const qloc::TextTable* texts = nullptr) {
        const std::string bytes = kv3test::build_qbd(rows);
        if (seed) kv3test::save_seed("fuzz_stock_tables", seed, bytes);
        const std::string path = (dir_ / "reader.qbd").string();
        kv3test::write_file(path, bytes);
        return korv3::stock_tables_from_archive(path.c_str(), out, texts);
    }

    kv3test::TempDir dir_;
};

// The mechs by key ignoring case, whatever the archive's order and the
// entries' letter case, with the tech of their loadouts' words and the class
// of their number; without a message library the weapons in the file's
// order, the 38th the particle cannon; the game's equipment keys; installed,
// every lookup finds them.
TEST_F(InstallTables, KeysTakeTheirNumbersFromTheArchive) {
    korv3::InstallStockTables out;
    const std::vector<kv3test::QbdRow> rows = {
        {"dialog.qrd", encode(list({text("x"), whole(1)}))},
        {"dfn_zorn.qrd", fitting({{{"sink", "ltorso", nullptr}, {"jjets", "lleg", "clan"}}})},
        {"weapons.qrd", weapons_table(weapon_keys(38))},
        {"DFN_Alba.QRD", fitting({{{"sink", nullptr, nullptr}}, {{"bap", "head", "sphere"}}})},
        {"dfn_mek.qrd", fitting({})},
    };
    ASSERT_TRUE(read(rows, out, "three_mechs")) << korv3::join_missing(out.missing);
    EXPECT_TRUE(out.missing.empty());
    EXPECT_TRUE(out.notes.empty()) << out.notes.front();
    EXPECT_EQ(
        out.counts,
        "3 mechs by key order (tech from their loadouts' words 2, sphere for want of one 1; tonnage from "
        "their loadouts' mass 2, 100 t for want of loadouts that fit 1); 38 weapons: 0 by their names' "
        "text ids, 38 in file order");

    korv3::set_stock_tables(&out.tables);
    ASSERT_TRUE(korv3::stock_tables_installed());
    struct MechCase {
        const char* key;
        std::int32_t index, tech, klass;
        float tons;
    };
    // zorn's clan word is on its second item; alba's first word is sphere;
    // mek fits nothing and is of the sphere. The classes are the game's for
    // numbers 0-2; the loadouts of a 100-rated engine and nothing else fit
    // 10 tons; mek has none.
    for (const MechCase& m : {MechCase{"ALBA", 0, 2, 2, 10.0f}, MechCase{"Mek", 1, 2, 2, 100.0f},
                              MechCase{"zorn", 2, 1, 1, 10.0f}}) {
        SCOPED_TRACE(m.key);
        EXPECT_EQ(korv3::mech_index(m.key), m.index);
        EXPECT_EQ(korv3::mech_tech(m.index), m.tech);
        EXPECT_EQ(korv3::mech_class(m.index), m.klass);
        EXPECT_FLOAT_EQ(korv3::mech_mass(m.index), m.tons);
    }
    EXPECT_STREQ(korv3::mech_key(0), "alba");
    EXPECT_STREQ(korv3::mech_key(3), "notmech");

    EXPECT_EQ(korv3::weapon_index("w00"), 0);
    EXPECT_EQ(korv3::weapon_index("W36"), 36);
    korv3::switches().small_fixes = 1;
    EXPECT_EQ(korv3::weapon_index("w37"), korv3::kParticleCannon);
    korv3::switches().small_fixes = 0;
    EXPECT_EQ(korv3::weapon_index("w37"), -1);

    // The game's keys, compared exactly, whatever the loadouts fit.
    const std::vector<std::string> keys = {"ams",   "armor", "armorff", "fcs", "bap",
                                           "case",  "c3",    "c3slave", "ecm", "sink",
                                           "dsink", "jjets", "masc",    "tag", "tc"};
    for (std::size_t e = 0; e < keys.size(); ++e)
        EXPECT_EQ(korv3::equipment_index(keys[e]), static_cast<std::int32_t>(e)) << keys[e];
    EXPECT_EQ(korv3::equipment_index("Sink"), -1);
}

// A weapon record takes the number of the stock text its MILITARY_NAME
// message (else its NAME) has as id; the records without one, and a second
// record of a number already taken, fill the free numbers in the file's order.
TEST_F(InstallTables, WeaponsTakeTheNumbersOfTheirNamesTexts) {
    qloc::TextTable texts;
    texts.ids = {{"MSG_ZAP", 733}, {"MSG_PEW", 230}, {"MSG_PC", 765}, {"MSG_ARMOUR", 455}, {"MSG_LRM", 744}};
    const std::vector<Weapon> records = {
        {"first", nullptr, "Plain Name"},  // a NAME with no message: file order
        {"zap", "MSG_ZAP", "MSG_LRM"},     // MILITARY_NAME before NAME: 733 is weapon 6
        {"pew", nullptr, "MSG_PEW"},       // NAME when there is no MILITARY_NAME: 230 is weapon 15
        {"again", "MSG_ZAP"},              // 6 is taken: file order
        {"armour", "MSG_ARMOUR"},          // an equipment's text: file order
        {"cannon", "MSG_PC"},              // 765, the particle cannon's 37
        {"unknown", "MSG_NONE"},           // no such message: file order
    };
    const std::vector<kv3test::QbdRow> rows = {{"dfn_alba.qrd", fitting({{}})},
                                               {"weapons.qrd", weapons_table(records)}};
    korv3::InstallStockTables out;
    ASSERT_TRUE(read(rows, out, "weapon_texts", &texts)) << korv3::join_missing(out.missing);
    struct Number {
        std::int32_t index;
        const char* key;
    };
    for (const Number& n : {Number{0, "first"}, Number{1, "again"}, Number{2, "armour"}, Number{3, "unknown"},
                            Number{6, "zap"}, Number{15, "pew"}, Number{37, "cannon"}}) {
        ASSERT_NE(out.tables.weapons[n.index], nullptr) << n.index;
        EXPECT_STREQ(out.tables.weapons[n.index], n.key) << n.index;
    }
    for (const std::int32_t empty : {4, 5, 7, 16, 36}) EXPECT_EQ(out.tables.weapons[empty], nullptr) << empty;
    EXPECT_NE(out.counts.find("; 7 weapons: 3 by their names' text ids, 4 in file order"), std::string::npos)
        << out.counts;

    // The same file without the message library: all in the file's order.
    korv3::InstallStockTables plain;
    ASSERT_TRUE(read(rows, plain));
    EXPECT_STREQ(plain.tables.weapons[1], "zap");
    EXPECT_STREQ(plain.tables.weapons[6], "unknown");
    EXPECT_EQ(plain.tables.weapons[7], nullptr);
}

// A mech's tonnage is the least multiple of 5 at which the lab's mass rule
// (the parts summed, the cockpit's 3 tons and the gyro added, 0.24 tons over
// allowed) lets every stock loadout through.
TEST_F(InstallTables, ATonnageIsTheLeastAtWhichEveryLoadoutPasses) {
    // The weapons' tons: clan and sphere pairs, shots a ton, a salvo.
    const std::string weapons = weapons_table({
        {"light", nullptr, nullptr, 0.23f, 0.23f},
        {"heavier", nullptr, nullptr, 0.25f, 0.25f},
        {"sided", nullptr, nullptr, 0.2f, 3.0f},
        {"gun", nullptr, nullptr, 1.0f, 1.0f, 20},
        {"rack", nullptr, nullptr, 1.0f, 1.0f, 20, 4},
    });
    struct Case {
        const char* name;
        std::vector<Load> loadouts;
        float tons;
        std::int32_t version = 2;
        std::int32_t before = 0;  // mechs whose keys sort before it: its number
    };
    // A 200-rated engine: 8.5 tons and a 2-ton gyro, with the cockpit 13.5
    // tons; the structure a tenth of the tonnage.
    const std::vector<Case> cases = {
        {"an engine alone: 13.5 tons and a tenth of 15", {Load{}}, 15.0f},
        {"4.5 t of armour and 0.23 t: 20.23 at 20 tons passes",
         {Load{200, false, 4.5f, false, {}, {{"light", 0}}}},
         20.0f},
        {"0.25 t: 20.25 at 20 tons does not", {Load{200, false, 4.5f, false, {}, {{"heavier", 0}}}}, 25.0f},
        {"armour rounds to half tons (4.3 is 4.5)",
         {Load{200, false, 4.3f, false, {}, {{"light", 0}}}},
         20.0f},
        {"the heaviest loadout counts",
         {Load{}, Load{200, false, 4.5f, false, {}, {{"heavier", 0}}}, Load{100, false, 0.0f, false, {}, {}}},
         25.0f},
        {"the sphere's tons without a clan word",
         {Load{200, false, 4.0f, false, {{"jjets", "lleg", nullptr}}, {{"sided", 0}}}},
         25.0f},
        {"the clan's with one",
         {Load{200, false, 4.0f, false, {{"jjets", "lleg", "clan"}}, {{"sided", 0}}}},
         20.0f},
        {"ammunition: 20 shots of 20 a ton", {Load{200, false, 3.0f, false, {}, {{"gun", 20}}}}, 25.0f},
        {"a salvo's shots count: 20 of 80 a ton", {Load{200, false, 3.0f, false, {}, {{"rack", 20}}}}, 20.0f},
        {"a weapon of no record weighs nothing", {Load{200, false, 4.5f, false, {}, {{"none", 20}}}}, 20.0f},
        {"heat sinks, jump jets, an item: 3 + 1 + 1.5 tons",
         {Load{200,
               false,
               0.0f,
               false,
               {{"sink", "torso", nullptr},
                {"dsink", "torso", nullptr},
                {"sink", "torso", nullptr},
                {"jjets", "lleg", nullptr},
                {"jjets", "rleg", nullptr},
                {"ecm", "head", nullptr},
                {"nothing", "head", nullptr}},
               {}}},
         25.0f},
        {"an XL engine: 300's 19 tons are 9.5", {Load{300, true, 0.0f, false, {}, {}}}, 20.0f},
        {"Endo-Steel: half the structure's tons, rounded", {Load{200, false, 5.5f, true, {}, {}}}, 20.0f},
        {"without Endo-Steel the same is heavier", {Load{200, false, 5.5f, false, {}, {}}}, 25.0f},
        {"too heavy for 100 tons: 100", {Load{400, false, 40.0f, false, {}, {}}}, 100.0f},
        {"a definition of version 1: 100", {Load{}}, 100.0f, 1},
        {"no loadouts: 100", {}, 100.0f},
        {"number 9 weighs half a ton less: 20.25 passes",
         {Load{200, false, 4.5f, false, {}, {{"heavier", 0}}}},
         20.0f,
         2,
         9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<kv3test::QbdRow> rows = {{"weapons.qrd", weapons}};
        for (std::int32_t b = 0; b < c.before; ++b)
            rows.push_back({"dfn_a" + std::to_string(b) + ".qrd", definition({Load{}})});
        rows.push_back({"dfn_mech.qrd", definition(c.loadouts, c.version)});
        korv3::InstallStockTables out;
        ASSERT_TRUE(read(rows, out, c.before > 0 ? "tonnage" : nullptr)) << korv3::join_missing(out.missing);
        EXPECT_EQ(out.mech_keys[c.before], "mech");
        EXPECT_FLOAT_EQ(out.tables.mechs[c.before].tonnage, c.tons);
    }
}

// What an install lacks is named; nothing is installed then.
TEST_F(InstallTables, AnInstallWithoutTheKeysNamesWhatIsMissing) {
    struct Case {
        const char* name;
        std::vector<kv3test::QbdRow> rows;
        std::string missing;
    };
    const std::string one_mech = fitting({{{"sink", "torso", nullptr}}});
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
    const std::string one_mech = fitting({{{"sink", "torso", "clan"}}});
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
    EXPECT_FLOAT_EQ(korv3::mech_mass(1), 100.0f);
    EXPECT_EQ(korv3::mech_tech(2), 1);
    EXPECT_EQ(korv3::weapon_index("w38"), -1);
    const std::vector<std::string> notes = {
        "21 mech definitions; the first 19 by name are the stock mechs, from dfn_t.qrd on left out",
        "1 mech definition(s) unreadable, taken as sphere",
        "weapons.qrd: 2 record(s) beyond the particle cannon's number are no stock weapons"};
    EXPECT_EQ(out.notes, notes);
    EXPECT_EQ(
        out.counts,
        "19 mechs by key order (tech from their loadouts' words 18, sphere for want of one 1; tonnage from "
        "their loadouts' mass 18, 100 t for want of loadouts that fit 1); 38 weapons: 0 by their names' "
        "text ids, 38 in file order");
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
            kv3test::build_qbd({{"dfn_alba.qrd", fitting({{{"sink", "torso", "clan"}}})},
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
