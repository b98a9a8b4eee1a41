// The synthetic game's mechs read back through the game's own readers: the
// stock table the game makes of its files, the mech library with its models
// and materials, the mech textures, the definitions with their loadouts, the
// weapons table, the motions, the chassis data the game makes of them and the
// pilot; and the same seed writing the same bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/model.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "draxel/qsis/si_script.h"
#include "draxel/switches/switches.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mechlib.h"
#include "korv3/mechanim/mech_anim.h"
#include "korv3/mechanim/motion_archive.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/install_tables.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/weights.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_keys.h"
#include "korv3/weapon/weapon_links.h"
#include "testing/synthetic/mechs.h"
#include "testing/synthetic_game.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using namespace kv3test::synthetic;

// One call to an error handler, stored so a test can check afterwards that nothing was reported.
// Reports arrive two ways: through the qerr handler set in SetUp and through the weapon file's own
// report call set in load_weapons.
struct Report {
    std::uint32_t kind;
    std::int32_t line;
    std::string message;
};
// Global because both handlers are plain functions without captures and have nowhere else to
// write. SetUp empties it, so a test sees its own reports alone.
std::vector<Report> g_reports;

std::string reports_text() {
    std::string out;
    for (const Report& r : g_reports)
        out += std::to_string(r.kind) + " " + std::to_string(r.line) + " " + r.message + "\n";
    return out;
}

// Endings of the motion names: a mech's key, an underscore and the gait make the name that is
// loaded, such as "brul_walk".
const std::vector<std::string> kGaits = {"stand", "step", "walk", "trot", "run", "limp"};
// Endings of the fall names, joined to the key the same way, such as "vexa_fallb". They load as
// MechAction, where the gaits load as MechAnim.
const std::vector<std::string> kFalls = {"fallf",  "fallb",  "landf",     "landb",
                                         "getupf", "getupb", "collapsel", "collapser"};

// One game folder for the tests that read it (writing it is the slow part),
// the stock table the game reads from it installed and the reader's archive
// open.
class SyntheticMechs : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The order matters: the folder must be written
    // before anything is read from it, and the texts must be read before the stock table, which is
    // made with their help.
    static void SetUpTestSuite() {
        dir_ = new kv3test::TempDir;
        kv3test::GameFolderOptions options;
        options.seed = 5;
        kv3test::write_game_folder(game(), options);
        texts_ = new qloc::TextTable;
        qloc::read_message_dll(at("Korv3Msg.dll").c_str(), *texts_);
        tables_ = new korv3::InstallStockTables;
        // The result is kept instead of checked here; SetUp asserts it, so an incomplete table
        // stops each test with the list of what is missing.
        complete_ = korv3::stock_tables_from_archive(at("qbd/reader.qbd").c_str(), *tables_, texts_);
    }
    // Runs once after the last test. Each TearDown has by then taken the game's pointer to these
    // tables away, so they can be deleted; the folder goes last.
    static void TearDownTestSuite() {
        delete tables_;
        tables_ = nullptr;
        delete texts_;
        texts_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }
    static fs::path game() { return dir_->path() / "game"; }
    static std::string at(const char* rel) { return (game() / rel).string(); }

    // A fatal failure here skips the test's body but not TearDown, so TearDown has to cope with a
    // setup that stopped half way.
    void SetUp() override {
        ASSERT_TRUE(complete_) << korv3::join_missing(tables_->missing);
        // The game is handed a pointer into tables_, not ownership, so TearDown must clear it
        // before the suite deletes the tables.
        korv3::set_stock_tables(&tables_->tables);
        korv3::switches().fixes = 1;
        korv3::switches().small_fixes = 1;
        // The first hook answers true and the second does nothing. Neither touches the configs, so
        // they do not alter the loadouts the tests look at.
        korv3::set_chassis_config_hooks(
            {[](korv3::ChassisConfigs&) { return true; }, [](const korv3::ChassisConfigs&) {}});
        g_reports.clear();
        qerr::set_handler([](std::uint32_t kind, const char*, std::int32_t line, const char* message) {
            // A null message becomes an empty string, because making a std::string from a null
            // pointer is undefined.
            g_reports.push_back({kind, line, message ? message : ""});
        });
        // Archives left open by an earlier test are dropped first, so the synthetic reader.qbd is
        // the one the readers search.
        qrdr::archives_reset();
        ASSERT_TRUE(qrdr::archive_open(at("qbd/reader.qbd").c_str(), true));
    }
    // Undoes in one place what SetUp and load_weapons set, whether or not the test loaded weapons
    // or definitions. These are process-wide states, so whatever stayed behind would reach the
    // next test.
    void TearDown() override {
        korv3::free_mech_definitions();
        korv3::unlink_weapon_tables();
        // The counterpart of the load in load_weapons: keys made by read_weapon_keys are given
        // back through release_weapon_keys.
        korv3::weapon_file_unload(korv3::release_weapon_keys);
        // Puts the default calls back, so the report and tick node functions of load_weapons do
        // not stay in force for later tests.
        korv3::weapon_file_calls() = korv3::WeaponFileCalls{};
        qrdr::archives_end();
        korv3::set_chassis_config_hooks({});
        qerr::set_handler(nullptr);
        korv3::set_stock_tables(nullptr);
        korv3::reset_switches();
    }

    // The weapons table loaded the way the mission loads it, with the keys
    // and the lab's weights linked.
    static int load_weapons() {
        // The calls and the table links are set before the load, since the load may use them. The
        // result is that of weapon_file_load, where the tests take 0 as success.
        korv3::WeaponFileCalls& calls = korv3::weapon_file_calls();
        calls.report = [](std::uint32_t kind, std::int32_t line, const char* message) {
            g_reports.push_back({kind, line, message ? message : ""});
        };
        static int tick_node = 0;
        calls.new_tick_node = [] { return static_cast<void*>(&tick_node); };
        korv3::link_weapon_tables();
        return korv3::weapon_file_load(nullptr, "weapons.qrd", 0, korv3::read_weapon_keys);
    }

    // Shared by all tests of the suite and made in SetUpTestSuite, not at program start, so the
    // folder is not written when none of these tests run.
    static kv3test::TempDir* dir_;
    static qloc::TextTable* texts_;
    static korv3::InstallStockTables* tables_;
    static bool complete_;
};

kv3test::TempDir* SyntheticMechs::dir_ = nullptr;
qloc::TextTable* SyntheticMechs::texts_ = nullptr;
korv3::InstallStockTables* SyntheticMechs::tables_ = nullptr;
bool SyntheticMechs::complete_ = false;

// The table the game makes of the synthetic game's files holds the numbers
// testing/synthetic/mechs.h gives: every mech's key, tech, class and tonnage
// at its number, the weapons at the numbers of their names' texts, the
// equipment at the game's keys; one line counts each way.
TEST_F(SyntheticMechs, TheStockTableReadFromTheGameIsMechsHsNumbers) {
    for (const SyntheticMech& m : kSyntheticMechs) {
        SCOPED_TRACE(m.key);
        // The row is found by the mech's number, not by its place in kSyntheticMechs, so this
        // checks that each mech landed in its own slot. The key is asserted first because the
        // checks after it are meaningless for an empty row.
        const korv3::StockMechRow& row = tables_->tables.mechs[m.index];
        ASSERT_NE(row.key, nullptr);
        EXPECT_STREQ(row.key, m.key);
        EXPECT_EQ(row.tech, m.tech);
        EXPECT_EQ(row.klass, m.klass);
        EXPECT_FLOAT_EQ(row.tonnage, m.tonnage);
    }
    // Goes through all weapon numbers below the mods' range, not just the four in use. A number
    // without a synthetic weapon must hold a null key, which catches a weapon filed under a wrong
    // number.
    for (std::int32_t w = 0; w < korv3::kFirstModWeapon; ++w) {
        const char* key = tables_->tables.weapons[w];
        const SyntheticKey* known = nullptr;
        for (const SyntheticKey& k : kSyntheticWeapons)
            if (k.index == w) known = &k;
        if (known) {
            EXPECT_STREQ(key, known->key) << w;
        } else {
            EXPECT_EQ(key, nullptr) << w;
        }
    }
    for (const SyntheticKey& e : kSyntheticEquipment) EXPECT_STREQ(tables_->tables.equipment[e.index], e.key);
    // The zeros matter as much as the totals: they show that no tech, tonnage or weapon number
    // came from a fallback. The text is compared whole, so adding a mech or a weapon to the
    // synthetic game means changing it here.
    EXPECT_EQ(
        tables_->counts,
        "19 mechs by key order (tech from their loadouts' words 19, sphere for want of one 0; tonnage from "
        "their loadouts' mass 19, 100 t for want of loadouts that fit 0); 4 weapons: 4 by their names' text "
        "ids, 0 in file order");
}

TEST_F(SyntheticMechs, TheStockTableNamesTheMechsWeaponsAndEquipment) {
    // The opposite direction to the test above: from a key to its number, through the lookups that
    // use the table installed in SetUp.
    EXPECT_EQ(korv3::mech_index("brul"), kPlayerMech.index);
    EXPECT_EQ(korv3::mech_index("vexa"), kEnemyMech.index);
    EXPECT_FLOAT_EQ(korv3::mech_mass(kPlayerMech.index), 50.0f);
    EXPECT_EQ(korv3::mech_tech(kEnemyMech.index), 1);
    for (const SyntheticKey& w : kSyntheticWeapons) EXPECT_EQ(korv3::weapon_index(w.key), w.index) << w.key;
    for (const SyntheticKey& e : kSyntheticEquipment)
        EXPECT_EQ(korv3::equipment_index(e.key), e.index) << e.key;
    // The beam takes no ammunition; the gun, the rack and the cannon do.
    EXPECT_FALSE(korv3::weapon_uses_ammo(korv3::weapon_index("kelvra")));
    EXPECT_TRUE(korv3::weapon_uses_ammo(korv3::weapon_index("prennic")));
    EXPECT_TRUE(korv3::weapon_uses_ammo(korv3::weapon_index("swivvet")));
    EXPECT_TRUE(korv3::weapon_uses_ammo(korv3::weapon_index("dobrak")));
}

TEST_F(SyntheticMechs, TheWeaponsTableLoadsEveryWeaponWithItsKeys) {
    // The message after the assert is built only on failure, after the load has run, so it shows
    // the reports of that load.
    ASSERT_EQ(load_weapons(), 0) << reports_text();
    EXPECT_EQ(reports_text(), "");
    const auto& defs = korv3::weapons_state().definitions;
    // An exact count, so that an extra definition fails too; the loop below would only notice a
    // lacking one.
    ASSERT_EQ(defs.size(), 4u);
    for (const SyntheticKey& w : kSyntheticWeapons) {
        const korv3::WeaponDefinition* d = korv3::weapon_definition_by_name(w.key);
        ASSERT_NE(d, nullptr) << w.key;
        ASSERT_NE(d->keys, nullptr) << w.key;
        EXPECT_GT(d->range, 100.0f) << w.key;
        EXPECT_GT(d->fire_period, 0.0f) << w.key;
        EXPECT_GT(d->keys->heat, 0.0f) << w.key;
        // Both mass entries must be present, so that a weight can be read from either one.
        EXPECT_EQ(d->keys->mass[0].present, 1) << w.key;
        EXPECT_EQ(d->keys->mass[1].present, 1) << w.key;
        // Two sources must agree: the ammunition count in the weapon's keys and the stock table's
        // answer. For the beam both sides are false, for the other three both are true.
        EXPECT_EQ(d->keys->ammo_per_unit > 0, korv3::weapon_uses_ammo(w.index)) << w.key;
        EXPECT_GT(korv3::weapon_weight(w.index, 2), 0.0f) << w.key;
        EXPECT_GT(korv3::weapon_slots(w.index, 1), 0) << w.key;
    }
    EXPECT_NE(korv3::weapon_definition_by_name("kelvra")->flags & korv3::kWeaponBeam, 0u);
    EXPECT_STREQ(korv3::weapon_definition_by_name("dobrak")->display_name, "Dobrak Cannon");
    EXPECT_EQ(korv3::weapon_definition_by_name("swivvet")->keys->salvo_count, 4);
}

// docs/synthetic-game.md gives the four weapons' damages and heats in the
// weapons table's order of its words (kelvra, prennic, swivvet, dobrak); the
// table the mission loads holds the same numbers.
TEST_F(SyntheticMechs, TheDocumentsWeaponNumbersAreTheTables) {
    std::string doc = kv3test::read_file(std::string(KV3_DOCS_DIR) + "/synthetic-game.md");
    // Line ends become spaces so that a phrase broken over two lines is still found. The searches
    // below expect single spaces, so an indented continuation inside one of those phrases would
    // not match.
    std::replace(doc.begin(), doc.end(), '\n', ' ');
    // Finds the opening, then reads one number before each of the given separators in turn. With
    // made-up numbers, "heats 3 a beam's discharge, 2, 4 and 6 of the " gives 3, 2, 4 and 6.
    const auto numbers_after = [&doc](const std::string& opening, const std::vector<std::string>& between) {
        std::vector<float> out;
        std::size_t at = doc.find(opening);
        // If the opening is absent, the list comes back empty, as it does for a missing separator
        // below, even when some numbers were already read. The size checks then fail, so a
        // reworded document is noticed instead of half compared.
        if (at == std::string::npos) return out;
        at += opening.size();
        for (const std::string& next : between) {
            const std::size_t end = doc.find(next, at);
            if (end == std::string::npos) return std::vector<float>{};
            // std::stof ignores blanks before the number and whatever follows it, and throws if
            // there is no number at all, which fails the test as well.
            out.push_back(std::stof(doc.substr(at, end - at)));
            // Continues behind the separator, so the next search cannot find the same one again.
            // This is what lets ", " serve after a longer separator that itself ends in a comma
            // and a space.
            at = end + next.size();
        }
        return out;
    };
    // The separators are the document's own words between the numbers, so changing that sentence
    // means changing these strings with it.
    const std::vector<float> damages =
        numbers_after("(damages ", {" a second of beam, ", ", ", " a missile of four and ", ":"});
    const std::vector<float> heats = numbers_after("heats ", {" a beam's discharge, ", ", ", " and ", " of the "});
    ASSERT_EQ(damages.size(), 4u);
    ASSERT_EQ(heats.size(), 4u);
    ASSERT_EQ(load_weapons(), 0) << reports_text();
    // The order in which the document's sentence names the weapons; damages and heats are matched
    // to the weapons by this position alone.
    const char* const order[4] = {"kelvra", "prennic", "swivvet", "dobrak"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(order[i]);
        const korv3::WeaponDefinition* d = korv3::weapon_definition_by_name(order[i]);
        ASSERT_NE(d, nullptr);
        ASSERT_NE(d->keys, nullptr);
        EXPECT_FLOAT_EQ(d->damage, damages[static_cast<std::size_t>(i)]);
        EXPECT_FLOAT_EQ(d->keys->heat, heats[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(korv3::weapon_definition_by_name("swivvet")->keys->salvo_count, 4);  // "a missile of four"
}

// Every chassis's definition loads with loadouts the lab accepts, whose mass
// is its tonnage's: none would fit the next lighter multiple of 5 (where the
// structure weighs half a ton less).
TEST_F(SyntheticMechs, TheDefinitionsLoadWithValidLoadouts) {
    // Weapons are loaded and linked before the first definition is asked for, since the loadouts
    // below are weighed and checked with their weapons mounted.
    ASSERT_EQ(load_weapons(), 0) << reports_text();
    for (const SyntheticMech& m : kSyntheticMechs) {
        SCOPED_TRACE(m.key);
        // The player's and the enemy's mech have a second loadout; the others have the primary one
        // only.
        const bool named = m.index == kPlayerMech.index || m.index == kEnemyMech.index;
        korv3::MechDefinition* def = korv3::mech_definition(m.index);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->version, 2);
        EXPECT_GT(def->torso_max_yaw, 1.0f);
        EXPECT_FLOAT_EQ(def->lod_range[0], 600.0f);
        ASSERT_EQ(def->firepoints.size(), m.index == kEnemyMech.index ? 4u : 5u)
            << "every weapon sits on a named firepoint";
        for (const korv3::Firepoint& fp : def->firepoints) {
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the name begins with "fp_".
            EXPECT_EQ(fp.node.rfind("fp_", 0), 0u) << fp.node;
            EXPECT_GE(fp.part, 1) << fp.node;
        }
        ASSERT_NE(def->configs, nullptr);
        ASSERT_EQ(def->configs->configs.size(), named ? 2u : 1u);
        EXPECT_EQ(def->configs->configs[0]->name, kPrimaryLoadout);
        if (named) {
            EXPECT_EQ(def->configs->configs[1]->name,
                      m.index == kPlayerMech.index ? kPlayerSecondLoadout : kEnemySecondLoadout);
        }
        double heaviest = 0.0;
        for (const auto& c : def->configs->configs) {
            SCOPED_TRACE(c->name);
            EXPECT_GE(c->weapon_count(), 3);
            EXPECT_TRUE(c->is_valid(false)) << "mass " << c->mass(-1) << " of " << korv3::mech_mass(m.index);
            // The loadout may exceed the tonnage by 0.24 at most. For the 50 ton mech the two
            // bounds allow a mass above 40 and up to 50.24.
            EXPECT_LE(c->mass(-1), korv3::mech_mass(m.index) + 0.24);
            EXPECT_GT(c->mass(-1), korv3::mech_mass(m.index) * 0.8) << "a loadout uses most of its tons";
            heaviest = std::max(heaviest, c->mass(-1));
            std::int32_t equipment = 0;
            for (const auto& item : c->items) {
                if (item->kind() == 3) ++equipment;
                // An item that takes no spaces may stay without a location; one that takes any
                // must have been placed, since -1 stands for no place.
                if (item->spaces() != 0) {
                    EXPECT_NE(item->location_index, -1) << item->kind() << "/" << item->type();
                }
            }
            EXPECT_GE(equipment, 1);
            EXPECT_EQ(c->heat_sink_tech, m.tech) << "the equipment's tech word";
        }
        // Takes off the half ton a lighter structure saves and the 0.24 allowed above. At 50 tons
        // the heaviest loadout must weigh more than 45.74: on a 45 ton chassis that would be over
        // 45.24, just past its limit.
        EXPECT_GT(heaviest - 0.5 - 0.24, m.tonnage - 5.0) << "the heaviest loadout fits no lighter chassis";
    }
    EXPECT_EQ(reports_text(), "") << "no armour, weapon or other report";
}

TEST_F(SyntheticMechs, TheMechLibraryReadsEveryModelWithItsTextures) {
    // These states belong to the process, not to the fixture, so models, matrices and texture
    // slots of earlier tests are cleared before the library is opened.
    qcls::scene_reset();
    qmod::models_reset();
    qmath::matrix_stack_reset();
    qimg::texture_slots() = qimg::TextureTable{};
    korv3::mechlib_printed().clear();
    ::testing::internal::CaptureStderr();
    const bool opened = korv3::mechlib_open_path(at("qbd/mechlib.qbd").c_str());
    // Ends the capture before any assert can leave the test; a capture still running would swallow
    // later output and make the next CaptureStderr fail.
    std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened) << said;
    EXPECT_EQ(said, "");
    korv3::MechLibrary& lib = *korv3::mechlib();
    // Nine materials, of which seven name a texture. The list compared below is built in library
    // order, so it checks the order as well as the names.
    ASSERT_EQ(lib.materials.size(), 9u);
    std::vector<std::string> textures;
    for (const korv3::MechlibMaterial& m : lib.materials)
        if (m.has_name) textures.push_back(m.texture_name);
    EXPECT_EQ(textures, (std::vector<std::string>{"brul_hull", "brul_trim", "vexa_hull", "vexa_trim", "wreck_fire",
                                                  "wreck_flame", "wreck_smoke"}));

    static const char* const kParts[] = {"hip",     "torso",    "torso_polys", "head",   "ltorso", "rtorso",
                                         "larm",    "rarm",     "lhand",       "rhand",  "lthigh", "rthigh",
                                         "lcalf",   "rcalf",    "lfoot",       "rfoot",  "ltoe01", "rtoe02",
                                         "lshadow", "centroid", "target",      "fp_larm"};
    for (const SyntheticKey& mech : kSyntheticMechs) {
        const std::string key = mech.key;
        for (const std::string& name :
             {"mech_" + key + ".flt", "mech_" + key + "_1.flt", "mech_" + key + "_hud.flt"}) {
            ::testing::internal::CaptureStderr();
            // A model is read when it is asked for, so stderr is captured around each request and
            // must stay empty.
            qcls::Node* tree = korv3::mechlib_model(lib, name.c_str());
            said = ::testing::internal::GetCapturedStderr();
            ASSERT_NE(tree, nullptr) << name << ": " << said;
            EXPECT_EQ(said, "") << name;
            EXPECT_STREQ(tree->name, name.c_str());
        }
        // Asks for a name that was already read. The count of trees after the loop shows that such
        // a repeat adds no further tree.
        qcls::Node* tree = korv3::mechlib_model(lib, ("mech_" + key + ".flt").c_str());
        for (const char* part : kParts)
            EXPECT_NE(qcls::node_find(tree, part), nullptr) << key << ": " << part;
        qcls::Node* foot = qcls::node_find(tree, "lfoot");
        ASSERT_NE(foot, nullptr);
        ASSERT_NE(foot->model, nullptr);
        EXPECT_GT(foot->model->polygon_count, 0);
        ASSERT_NE(foot->model->polygons[0].material, nullptr) << "its material resolved";
        qcls::Node* simple = korv3::mechlib_model(lib, ("mech_" + key + "_1.flt").c_str());
        for (const char* part : {"hip", "torso", "lthigh", "rcalf", "lfoot", "rhand", "head"})
            EXPECT_NE(qcls::node_find(simple, part), nullptr) << key << " simple: " << part;
        // The wreck's fire under the hip: small, out of sight and never hit
        // until its effect lights it.
        qcls::Node* hip = qcls::node_find(tree, "hip");
        ASSERT_NE(hip, nullptr);
        // The search starts at the hip, not at the root, so a burn node hanging elsewhere in the
        // model would not be found.
        for (const char* burn : kv3test::synthetic::kBurnNodes) {
            qcls::Node* fire = qcls::node_find(hip, burn);
            ASSERT_NE(fire, nullptr) << key << ": " << burn;
            // Masks both flags at once: the result is 0 only if the node is neither active nor
            // open to surface hits.
            EXPECT_EQ(fire->flags & (qcls::kActive | qcls::kIntersectSurface), 0u) << key << ": " << burn;
            ASSERT_NE(fire->model, nullptr) << key << ": " << burn;
            // The box holds its three minimums first and its three maximums after them, so entry 3
            // + a less entry a is the size along axis a.
            for (int a = 0; a < 3; ++a) EXPECT_LE(fire->model_bbox[3 + a] - fire->model_bbox[a], 0.25f) << burn;
        }
    }
    // Three trees per mech, the full, the simple and the hud model: 57 for the 19 mechs, in spite
    // of the repeated requests above.
    EXPECT_EQ(lib.trees.size(), 3u * std::size(kSyntheticMechs));

    // The materials' textures are in the mech texture library, which the
    // mission opens as "mechtex" with the r prefix and up to 17 variants.
    qimg::drop_archives(0);
    qimg::texture_load_state().reset();
    // The slash is part of the prefix, which is put straight before the archive's file name.
    qimg::texture_load_state().prefix = at("qbd") + "/";
    qimg::TextureArchive* archive = qimg::add_texture_archive("mechtex", 17, true);
    ASSERT_TRUE(archive->open());
    // Shows that the "mechtex" asked for was turned into the file name with the r in front.
    EXPECT_EQ(archive->name, "rmechtex.qbd");
    // The same seven as the named materials, so the library holds no texture that no material
    // uses.
    EXPECT_EQ(archive->texture_count(), 7);
    for (const std::string& name : textures) {
        qimg::Image* image = archive->read_texture(name.c_str());
        ASSERT_NE(image, nullptr) << name;
        EXPECT_EQ(image->width, 64);
        EXPECT_EQ(image->height, 64);
        EXPECT_EQ(image->flags & qimg::kImage16Bit, qimg::kImage16Bit);
        // read_texture hands the image to the caller, who has to free it.
        qimg::free_image(image);
    }
    EXPECT_TRUE(qimg::texture_defects().empty());
    qimg::drop_archives(0);
    qimg::texture_load_state().reset();
    korv3::mechlib_close();
    qcls::scene_reset();
}

// The mechs face -z, the way the game walks them (their left at -x): every
// firepoint of each chassis's definition, the toes and the cockpit's eyes
// stand in front of the hip, beyond the front of the part they are on. The
// bodies once faced +z, which put the firepoints on their backs.
TEST_F(SyntheticMechs, TheMechsFaceTheWayTheyWalk) {
    qcls::scene_reset();
    qmod::models_reset();
    qmath::matrix_stack_reset();
    qimg::texture_slots() = qimg::TextureTable{};
    ::testing::internal::CaptureStderr();
    const bool opened = korv3::mechlib_open_path(at("qbd/mechlib.qbd").c_str());
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened) << said;
    korv3::MechLibrary& lib = *korv3::mechlib();
    // Succeeds only if the node exists and its position could be worked out, for which the game
    // returns 0. The null test comes first, so a missing node is not passed on; on failure the
    // contents of out are not to be used.
    const auto where = [](qcls::Node* tree, const char* name, float* out) {
        qcls::Node* n = qcls::node_find(tree, name);
        return n != nullptr && qcls::node_world_position(n, out) == 0;
    };
    const struct {
        const char* point;
        const char* part;  // whose front it stands beyond; none for a bare node
    } ahead[] = {{"fp_larm", "lhand"},   {"fp_rarm", "rhand"}, {"fp_ltorso", "ltorso"}, {"fp_rtorso", "rtorso"},
                 {"ltoe01", nullptr},    {"rtoe02", nullptr},  {"cockpit", nullptr}};
    // Limited to the two mechs the missions field, where the test above goes through all of them.
    for (const char* key : {kPlayerMech.key, kEnemyMech.key}) {
        qcls::Node* tree = korv3::mechlib_model(lib, ("mech_" + std::string(key) + ".flt").c_str());
        ASSERT_NE(tree, nullptr) << key;
        float hip[3] = {};
        ASSERT_TRUE(where(tree, "hip", hip)) << key;
        for (const auto& a : ahead) {
            float at_point[3] = {};
            ASSERT_TRUE(where(tree, a.point, at_point)) << key << ": " << a.point;
            // In front means a smaller z, because the mechs face -z.
            EXPECT_LT(at_point[2], hip[2]) << key << ": " << a.point << " is not in front";
            if (a.part == nullptr) continue;
            qcls::Node* part = qcls::node_find(tree, a.part);
            ASSERT_NE(part, nullptr) << key << ": " << a.part;
            float at_part[3] = {};
            ASSERT_TRUE(where(tree, a.part, at_part));
            // The part's world z plus its box's lowest z is its front face. A part at -1 with a
            // box from -0.5 has its front at -1.5, so a point at -1.6 passes and one at -1.4
            // fails. Adding a local box to a world position holds only for a part that is not
            // turned or scaled.
            EXPECT_LT(at_point[2], at_part[2] + part->model_bbox[2]) << key << ": " << a.point << " is behind the front of "
                                                               << a.part;
        }
        float left[3] = {}, right[3] = {};
        ASSERT_TRUE(where(tree, "ltorso", left));
        ASSERT_TRUE(where(tree, "rtorso", right));
        EXPECT_LT(left[0], right[0]) << key << ": the left torso is not at -x";
    }
    korv3::mechlib_close();
    qcls::scene_reset();
}

TEST_F(SyntheticMechs, EveryMotionAndFallLoads) {
    ASSERT_TRUE(korv3::motions_open(at("qbd/motion.qbd").c_str()));
    for (const SyntheticKey& mech : kSyntheticMechs) {
        for (const std::string& gait : kGaits) {
            const std::string name = std::string(mech.key) + "_" + gait;
            std::unique_ptr<korv3::MechAnim> motion = korv3::MechAnim::create(name.c_str(), 10.0f, 60);
            ASSERT_NE(motion, nullptr) << name << "\n" << reports_text();
            // The first eight roles and the ninth, the toes, are checked apart, so that a failure
            // tells which kind of part the motion lacks.
            for (std::size_t role = 0; role < 8; ++role)
                EXPECT_NE(motion->roles[role], nullptr) << name << " role " << role;
            EXPECT_NE(motion->roles[8], nullptr) << name << ": the toes";
            // A stride is asked only of walk and run; the other gaits may have a shorter one or
            // none.
            if (gait == "walk" || gait == "run") {
                EXPECT_GT(motion->stride, 1.0f) << name;
            }
        }
        for (const std::string& fall : kFalls) {
            const std::string name = std::string(mech.key) + "_" + fall;
            std::unique_ptr<korv3::MechAction> action = korv3::MechAction::create(name.c_str(), 20);
            ASSERT_NE(action, nullptr) << name << "\n" << reports_text();
            for (std::size_t leg = 0; leg < 4; ++leg) EXPECT_NE(action->leg_roles[leg], nullptr) << name;
        }
    }
    // A death's falls of the mechs the missions field end low on the ground
    // (the hip well below its standing height: a mech on its front or back,
    // or over on its side on its arm; turned most of the way over), carried
    // along as the game's root motion takes the hip's travel: a fall forward
    // 3 m on, a collapse 2 m aside.
    const struct {
        const char* fall;
        // side is the hip's travel along x and travel that along z, both signed and measured from
        // the start of the fall. least_turn is in radians: 1.3 is about 74 degrees, 1.0 about 57.
        float side, travel, least_turn;
    } falls[] = {{"fallf", 0.0f, 3.0f, 1.3f}, {"fallb", 0.0f, -3.0f, 1.3f}, {"collapser", 2.0f, 0.5f, 1.0f}};
    for (const SyntheticKey* mech : {&kPlayerMech, &kEnemyMech}) {
        for (const auto& f : falls) {
            const std::string name = std::string(mech->key) + "_" + f.fall;
            std::unique_ptr<korv3::MechAction> action = korv3::MechAction::create(name.c_str(), 20);
            ASSERT_NE(action, nullptr) << name;
            math3d::Vec3 start{}, end{};
            math3d::Quat turn_start{}, turn_end{};
            // The pose is taken before the action moves, since the height and the travel below are
            // measured against it.
            action->hip_pose(&start, &turn_start);
            // One step meant to outlast the whole fall; the check of finished confirms that the
            // pose read next is the final one.
            action->advance(10.0f);
            EXPECT_TRUE(action->finished) << name;
            action->hip_pose(&end, &turn_end);
            EXPECT_LT(end.y, 0.6f * start.y) << name;
            // The w of a unit quaternion is the cosine of half its angle, so a quarter turn has w
            // 0.7071 and gives 1.571. The absolute value is needed because a quaternion and its
            // negative are the same turn, and the minimum keeps a w rounded above 1 from making
            // acos return NaN.
            EXPECT_GT(2.0f * std::acos(std::min(1.0f, std::fabs(turn_end.w))), f.least_turn) << name;
            EXPECT_NEAR(end.x - start.x, f.side, 0.05f) << name;
            EXPECT_NEAR(end.z - start.z, f.travel, 0.05f) << name;
        }
    }
    EXPECT_EQ(reports_text(), "");
    korv3::motions_close();
}

// The field base's "mobilehq" motion: its seven parts, closed at 0 and a
// quarter turn open about x at the loop's end.
TEST_F(SyntheticMechs, TheFieldBasesMotionMovesItsArmsAndCovers) {
    ASSERT_TRUE(korv3::motions_open(at("qbd/motion.qbd").c_str()));
    qsis::Script script;
    script.name = "mobilehq";
    ASSERT_TRUE(korv3::load_motion(script, "mobilehq")) << reports_text();
    // With a loop one unit long, the times asked for below are fractions of the loop.
    script.set_loop_time(1.0f);
    for (const char* part : {"arm01", "arm02", "arm03", "arm04", "cover_left", "cover_right", "cover_middle"}) {
        qsis::ScriptObject* object = script.find_object(part, true);
        ASSERT_NE(object, nullptr) << part;
        math3d::Quat closed{}, open{};
        object->rotation_at(0.0f, &closed);
        // Just short of the end, so that the time still lies inside the loop and cannot be taken
        // for its start.
        object->rotation_at(0.999f, &open);
        EXPECT_NEAR(closed.w, 1.0f, 1e-4f) << part;
        // A quarter turn has a half angle of a quarter of pi, and at 0.999 of the loop that much
        // of it is done. The expected w is the cosine of about 0.7846, or 0.7077.
        EXPECT_NEAR(open.w, std::cos(0.25f * 3.14159265f * 0.999f), 2e-3f) << part;
        // w alone does not tell the axis or the direction. A quarter turn about +x has an x of
        // about 0.707, while a turn about another axis or the other way would fail here.
        EXPECT_GT(open.x, 0.3f) << part;
    }
    EXPECT_EQ(reports_text(), "");
    korv3::motions_close();
}

// What the chassis data reports: its errors and its messages to the player.
class DataHooks : public korv3::MechDataHooks {
public:
    // Errors and messages to the player share one list in the order they came, so a single
    // comparison with nothing covers both.
    std::vector<std::string> said;
    void report_error(std::uint32_t kind, const char*, std::int32_t line, const char* message) override {
        said.push_back(std::to_string(kind) + " " + std::to_string(line) + " " + (message ? message : ""));
    }
    void show_message(std::int32_t kind, std::int32_t code, std::int32_t text,
                      const char* argument) override {
        // The leading word tells a player's message from an error, whose line starts with its
        // kind.
        said.push_back("message " + std::to_string(kind) + " " + std::to_string(code) + " " +
                       std::to_string(text) + " " + (argument ? argument : ""));
    }
};

// The chassis data the game makes of each mech before building one: both
// models, the definition, every gait and fall from the motion archive found
// through the game's folders, the speed bands checked and the cockpit model.
TEST_F(SyntheticMechs, EachChassisSetsUpAsTheGameMakesIt) {
    qcls::scene_reset();
    qmod::models_reset();
    qmath::matrix_stack_reset();
    qimg::texture_slots() = qimg::TextureTable{};
    korv3::Mounts mounts;
    mounts.folders = {game().string()};
    // The mounts are set before the game's paths are installed, and only then is anything looked
    // up by them. Unlike the motion tests, this one opens no motion archive itself.
    korv3::set_mount_list(mounts);
    korv3::install_game_paths();
    ASSERT_TRUE(korv3::mechlib_open_path(at("qbd/mechlib.qbd").c_str()));
    DataHooks hooks;
    // The game keeps a pointer to an object on this test's stack, so it has to be taken back
    // before the test returns.
    korv3::set_mech_data_hooks(&hooks);
    for (const SyntheticKey& mech : kSyntheticMechs) {
        SCOPED_TRACE(mech.key);
        korv3::MechData* data = korv3::mech_data_new(mech.index);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->usable, 1);
        EXPECT_EQ(data->key, mech.key);
        ASSERT_NE(data->trees[0], nullptr);
        ASSERT_NE(data->trees[1], nullptr);
        EXPECT_STREQ(data->trees[1]->name, ("mech_" + std::string(mech.key) + "_1.flt").c_str());
        // The two arrays count differently: motions are filled from 0 to 6, falls from 1 to 8, one
        // slot for each of the eight names in kFalls.
        for (std::size_t k = 0; k <= 6; ++k) EXPECT_NE(data->motions[k], nullptr) << "motion " << k;
        for (std::size_t k = 1; k <= 8; ++k) EXPECT_NE(data->actions[k], nullptr) << "fall " << k;
        EXPECT_FLOAT_EQ(data->bands[6][1], 1.0f);
        // The distance is kept squared: the definition's first range of 600 becomes 360000.
        EXPECT_FLOAT_EQ(data->switch_distances[0], 600.0f * 600.0f);
        // The cage is made by a call of its own and not along with the chassis data; its node must
        // be the mech's hud model.
        korv3::mech_hud_cage_make(*data, 0, 0);
        ASSERT_NE(data->hud_cage, nullptr);
        ASSERT_NE(data->hud_cage->node, nullptr);
        EXPECT_STREQ(data->hud_cage->node->name, ("mech_" + std::string(mech.key) + "_hud.flt").c_str());
    }
    std::string all;
    for (const std::string& line : hooks.said) all += line + "\n";
    EXPECT_EQ(all, "");
    EXPECT_EQ(reports_text(), "");
    // The chassis data goes first, while the libraries its models and motions came from are still
    // open, and the scene is reset last.
    korv3::mech_data_free_all();
    korv3::set_mech_data_hooks(nullptr);
    korv3::motions_close();
    korv3::mechlib_close();
    qcls::scene_reset();
    // Takes back the opener and the finder, so later tests do not look for files through the
    // mounts of this folder.
    qutl::set_game_file_opener(nullptr);
    qutl::set_game_file_finder(nullptr);
    korv3::set_mount_list({});
}

TEST_F(SyntheticMechs, TheInstalledPilotIsRead) {
    kv3test::TempDir write;
    korv3::Mounts mounts;
    mounts.folders = {game().string()};
    // Whatever the game writes goes to a folder of this test's own, so the game folder the suite
    // shares stays as it was written.
    mounts.write_folder = write.path().string();
    korv3::set_mount_list(mounts);
    korv3::install_game_paths();
    korv3::set_pilots_folder("");
    qloc::TextTable table;
    ASSERT_TRUE(qloc::read_message_dll(at("Korv3Msg.dll").c_str(), table));
    // The mechs' names stand in the text table from 3458 on, so this mech's text is at 3458 plus
    // its number.
    EXPECT_EQ(table.texts[3458 + kPlayerMech.index], "Brul");
    // The table is a local variable and is installed by its address, so it must be uninstalled
    // before the test ends.
    qloc::install_table(&table);

    korv3::pilots_load_all();
    ASSERT_EQ(korv3::pilot_list().size(), 1u);
    korv3::PilotFile& pilot = *korv3::pilot_list()[0];
    EXPECT_EQ(pilot.name(), kPilotName);
    EXPECT_EQ(pilot.training->player.mech, kPlayerMech.index);
    EXPECT_EQ(pilot.training->lesson, 1);
    EXPECT_EQ(pilot.multiplayer->word_h, 90);
    EXPECT_EQ(pilot.action->player.mech, kPlayerMech.index);
    EXPECT_EQ(pilot.lab->player.mech, kPlayerMech.index);
    ASSERT_EQ(pilot.campaign_games.size(), 1u);
    // A pilot's campaign starts with the player's mech in its store.
    bool has_brul = false;
    // A store item is a mech when its kind is 0, and its type is then the mech's number. Both are
    // compared, as another kind of item could carry the same number.
    for (const auto& item : pilot.campaign_games[0]->store.items)
        if (item->kind() == 0 && item->type() == kPlayerMech.index) has_brul = true;
    EXPECT_TRUE(has_brul);

    // No pilot is still marked as changed when the list is dropped, and dropping it here leaves
    // later tests an empty list.
    for (auto& p : korv3::pilot_list()) p->changed = false;
    korv3::pilot_list().clear();
    qloc::install_table(nullptr);
    qutl::set_game_file_opener(nullptr);
    qutl::set_game_file_finder(nullptr);
    korv3::set_mount_list({});
}

// The texture a recolour mod replaces is the only one whose bytes change.
TEST(SyntheticMechTextures, TheRecolourChangesOnlyThePlayersHull) {
    kv3test::TempDir dir;
    // Both libraries come from the same seed and differ in the last argument alone, so a
    // difference in the pixels can come only from the recolour.
    kv3test::write_file(dir / "rmechtex.qbd", mech_texture_library(5, true));
    kv3test::write_file(dir / "rmechtex2.qbd", mech_texture_library(5, true, true));
    qimg::drop_archives(0);
    qimg::texture_load_state().reset();
    qimg::texture_load_state().prefix = dir.path().string() + "/";
    // Here the name is given whole, with its r, and without variants, so that the two archives can
    // be opened side by side.
    qimg::TextureArchive* a = qimg::add_texture_archive("rmechtex", 0, false);
    qimg::TextureArchive* b = qimg::add_texture_archive("rmechtex2", 0, false);
    for (const char* name : {"brul_hull", "brul_trim", "vexa_hull", "vexa_trim"}) {
        qimg::Image* x = a->read_texture(name);
        qimg::Image* y = b->read_texture(name);
        ASSERT_NE(x, nullptr) << name;
        ASSERT_NE(y, nullptr) << name;
        EXPECT_EQ(x->width, 256);
        // Two bytes for each of 256 x 256 pixels, 131072 in all. The length is given outright, so
        // a zero byte among the pixels does not cut the comparison short.
        const std::string px(reinterpret_cast<const char*>(x->pixels), 2 * 256 * 256);
        const std::string py(reinterpret_cast<const char*>(y->pixels), 2 * 256 * 256);
        // Checks both directions at once: the recoloured texture must differ, and the other three
        // must be equal to the last byte.
        EXPECT_EQ(px == py, std::string(name) != kRecolourTexture) << name;
        qimg::free_image(x);
        qimg::free_image(y);
    }
    qimg::drop_archives(0);
    qimg::texture_load_state().reset();
}

// Two writes with one seed give the same bytes in every file of the mechs.
TEST(SyntheticMechFiles, TheSameSeedWritesTheSameBytes) {
    kv3test::TempDir dir;
    kv3test::GameFolderOptions options;
    options.seed = 9;
    kv3test::write_game_folder(dir / "a", options);
    kv3test::write_game_folder(dir / "b", options);
    // The third folder differs from the first two in its seed alone.
    options.seed = 10;
    kv3test::write_game_folder(dir / "c", options);
    for (const char* rel : {"qbd/mechlib.qbd", "qbd/motion.qbd", "qbd/rmechtex.qbd", "qbd/reader.qbd",
                            "pilots/Ranna.kv3", "Korv3Msg.dll"}) {
        const std::string a = kv3test::read_file(dir / "a" / rel);
        // Two empty files would also compare equal, so the content is checked before the
        // comparison.
        EXPECT_FALSE(a.empty()) << rel;
        EXPECT_EQ(a, kv3test::read_file(dir / "b" / rel)) << rel;
    }
    // Without this, a writer that ignored its seed would pass all the comparisons above.
    EXPECT_NE(kv3test::read_file(dir / "a" / "qbd/rmechtex.qbd"),
              kv3test::read_file(dir / "c" / "qbd/rmechtex.qbd"))
        << "another seed, other textures";
}

}  // namespace
