// The facade's mech-lab accessors on mech records and configurations by
// handle: each answers the record's value, a handle that names nothing gives
// the neutral answer, and out-of-range places and locations are refused.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qloc/text_table.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/text_form.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/engine/entities/entity_helpers.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechconfig/store.h"
#include "korv3/mechdef/chassis_files.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "testing/testing.h"

// The invented tables and shot weights of config_rules_fixture.cpp.
void install_config_rules();
// Sets the shot-weight lookup and the stock tables back to null. Both are shared by the whole
// process, so a test that installs them calls this at its end, after its own objects are gone.
void remove_config_rules();

namespace {

// An engine whose unported calls all answer 0, so a test can reach a path that ends in one and get
// a plain zero back.
class QuietEngine : public korv3::GameEngine {
public:
    explicit QuietEngine(const korv3::Platform& record) : GameEngine(record, "kv3") {}
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
};

// The fields are written straight into the configuration and read back through its handle, then
// set through the handle and read from the fields, so both directions of the facade are checked
// against the same object.
TEST(LabConfig, AccessorsAnswerTheConfigurationsValues) {
    fakeplat::Record fake;
    QuietEngine engine(fake.platform());
    korv3::MechConfig config(11, "heavy");
    config.user_made = 1;
    config.hidden = 0;
    config.endo_steel = 1;
    config.xl = 0;
    config.ferro = 1;
    config.armor_tons = 7.5f;
    config.armor_tech = 2;
    config.heat_sinks = 14;
    config.double_sinks = 1;
    config.engine_index = 6;
    config.armor[10] = 33;
    // Called once the fields are filled in; the space checks further down compare the facade with
    // this object's own free_total and free values.
    config.update_spaces();
    const std::uint32_t c = engine.handle_for(&config);
    // A number that was not handed out as a handle here. It stands for an unknown record
    // throughout these tests, and each accessor must give its neutral answer for it.
    const std::uint32_t none = 0x100777;

    struct Flag {
        std::int32_t key;
        std::int32_t value;
    };
    // Each key is asked twice, once on the real configuration and once on the unknown handle,
    // where the answer is 0 even for keys whose real value is 1. Key 31 starts at 0 and is asked
    // again below, after the changed mark is set.
    for (const Flag f :
         {Flag{28, 1}, Flag{30, 0}, Flag{31, 0}, Flag{32, 1}, Flag{40, 0}, Flag{52, 1}, Flag{29, 0}}) {
        SCOPED_TRACE(f.key);
        EXPECT_EQ(engine.config_flag(c, f.key), f.value);
        EXPECT_EQ(engine.config_flag(none, f.key), 0);
    }
    EXPECT_EQ(engine.config_chassis(c), 11);
    // The neutral chassis is -1 and not 0, because 0 is a chassis index of its own.
    EXPECT_EQ(engine.config_chassis(none), -1);
    EXPECT_EQ(engine.config_name(c), "heavy");
    EXPECT_EQ(engine.config_name(none), "");
    engine.set_config_name(c, "light");
    EXPECT_EQ(config.name, "light");
    // A null name is stored as an empty one, so a later config_name still has a string to give.
    engine.set_config_name(c, nullptr);
    EXPECT_EQ(engine.config_name(c), "") << "null leaves it without a name";
    engine.set_config_changed(c, true);
    EXPECT_EQ(engine.config_changed(c), 1);
    // Key 31 reads the same mark that config_changed answers: it was 0 in the table above and is 1
    // now.
    EXPECT_EQ(engine.config_flag(c, 31), 1);
    EXPECT_FLOAT_EQ(engine.config_armor_tons(c), 7.5f);
    EXPECT_EQ(engine.config_armor_tech(c), 2);
    EXPECT_EQ(engine.config_ferro(c), 1);
    EXPECT_EQ(engine.config_heat_sinks(c), 14);
    EXPECT_EQ(engine.config_double_heat_sinks(c), 1);
    // This one does not depend on the record, so even a handle that names nothing gets 10 and not
    // 0.
    EXPECT_EQ(engine.config_engine_heat_sinks(none), 10) << "always 10";
    EXPECT_EQ(engine.config_engine(c), 6);
    engine.set_config_engine(c, 8);
    engine.set_config_xl(c, true);
    engine.set_config_endo(c, false);
    EXPECT_EQ(config.engine_index, 8);
    EXPECT_EQ(config.xl, 1);
    EXPECT_EQ(config.endo_steel, 0);

    // Armour places 0..10; spaces by location -1 (all) and 1..8.
    EXPECT_EQ(engine.config_armor_at(c, 10), 33);
    // 11 and -1 are the first values past either end of the places; both read as 0 and do not
    // reach the array.
    EXPECT_EQ(engine.config_armor_at(c, 11), 0);
    EXPECT_EQ(engine.config_armor_at(c, -1), 0);
    engine.set_config_armor_at(c, 3, 12);
    // Place 11 is one past the last, so the 99 must be dropped; only the 12 at place 3 is expected
    // to land.
    engine.set_config_armor_at(c, 11, 99);
    EXPECT_EQ(config.armor[3], 12);
    // -1 is a real request here, for the total over all locations, which is why the refused values
    // tried below are 9 and -2.
    EXPECT_EQ(engine.config_free_spaces_at(c, -1), config.free_total);
    EXPECT_EQ(engine.config_free_spaces_at(c, 2), config.free[2]);
    EXPECT_EQ(engine.config_free_spaces_at(c, 9), 0) << "outside -1..8";
    EXPECT_EQ(engine.config_free_spaces_at(c, -2), 0);
    EXPECT_EQ(engine.config_free_spaces(c), config.free_spaces());
    EXPECT_EQ(engine.config_endo_spaces(c), config.endo_spaces());
    EXPECT_EQ(engine.config_ferro_spaces(c), config.ferro_spaces());
    EXPECT_EQ(engine.config_engine_spaces(c), config.engine_spaces());
    EXPECT_EQ(engine.config_free_spaces(none), 0);

    // The constructor's argument is the unlimited flag: 1 gives a store that never runs out, 0 one
    // that counts what it holds.
    korv3::Store unlimited(1);
    korv3::Store limited(0);
    EXPECT_EQ(engine.store_unlimited(engine.handle_for(&unlimited)), 1);
    EXPECT_EQ(engine.store_unlimited(engine.handle_for(&limited)), 0);
    EXPECT_EQ(engine.store_unlimited(none), 0);
}

TEST(LabConfig, AnItemIsTakenOnlyFromItsOwnConfiguration) {
    // Installed before the first item is added, as the masses compared below are weighed by these
    // tables. The inner block then ends the engine and both configurations before the tables are
    // taken away again.
    install_config_rules();
    {
        fakeplat::Record fake;
        QuietEngine engine(fake.platform());
        korv3::MechConfig config(11, "heavy");
        korv3::MechConfig other(11, "other");
        korv3::ConfigItem* ammo = config.add_ammo(0, 3);
        ASSERT_NE(ammo, nullptr);
        // The count is kept as a starting value, so the checks below are written relative to it
        // and not to a fixed number of shots.
        const std::int32_t before = ammo->count;
        const std::uint32_t c = engine.handle_for(&config);
        const std::uint32_t o = engine.handle_for(&other);
        const std::uint32_t item = engine.handle_for(ammo);
        // -1 asks for the mass of the whole configuration and 6 for one part of it; the facade
        // must give the configuration's own figure, narrowed to float.
        EXPECT_FLOAT_EQ(engine.config_mass(c), static_cast<float>(config.mass(-1)));
        EXPECT_FLOAT_EQ(engine.config_mass_part(c, 6), static_cast<float>(config.mass(6)));
        // The wrong configuration is tried first, while the item is still whole: the item's handle
        // is good, but it belongs to another configuration, so no shot may go.
        engine.config_remove_item(o, item, 1);
        EXPECT_EQ(ammo->count, before) << "not the other configuration's item";
        engine.config_remove_item(c, item, 1);
        EXPECT_EQ(ammo->count, before - 1);
        // Asks for more than is left. With 3 shots at the start, one has gone and 2 remain, so
        // removing 3 empties the item and takes it off the list without the count going below
        // zero.
        engine.config_remove_item(c, item, before);
        EXPECT_TRUE(config.items.empty());
        // Checked by handle, because the item is gone and its pointer must not be read any more. A
        // handle that stayed behind would lead to a dead object.
        EXPECT_EQ(engine.object_for_handle<korv3::ConfigItem>(item), nullptr)
            << "the gone item's handle went too";
    }
    remove_config_rules();
}

TEST(LabConfig, MechRecordsAndTheGamesEntries) {
    fakeplat::Record fake;
    QuietEngine engine(fake.platform());
    korv3::MechSlot slot(4);
    slot.config = std::make_unique<korv3::MechConfig>(4, "stock");
    const std::uint32_t m = engine.handle_for(&slot);
    EXPECT_EQ(engine.mech_chassis(m), 4);
    // Handle 0 is treated like any unknown record and gives -1, which no real chassis index can
    // be.
    EXPECT_EQ(engine.mech_chassis(0), -1);
    EXPECT_EQ(engine.object_for_handle<korv3::MechConfig>(engine.mech_config(m)), slot.config.get());
    engine.set_mech_chassis(m, 6);
    EXPECT_EQ(slot.mech, 6);
    slot.config.reset();
    // A record without a configuration answers 0, the handle that names nothing, and no handle is
    // made for a null pointer.
    EXPECT_EQ(engine.mech_config(m), 0u);

    korv3::PilotFile pilot("Entries");
    pilot.changed = false;
    pilot.current = pilot.multiplayer.get();
    pilot.multiplayer->player.config = std::make_unique<korv3::MechConfig>(2, "mp");
    // The current pilot is shared by the whole process, so the old one is kept and put back. Only
    // EXPECT checks stand in between; an ASSERT would leave the test early with a pointer to a
    // local pilot still installed.
    korv3::PilotFile* before = korv3::current_pilot();
    korv3::current_pilot() = &pilot;
    // The entry is found through the current pilot's current game, here the multiplayer one, whose
    // entry 0 is the player's own record.
    EXPECT_EQ(engine.object_for_handle<korv3::MechConfig>(engine.game_mech_config(0, 0)),
              pilot.multiplayer->player.config.get());
    // Index 1 is past the player's entry in this game, so there is no configuration to name.
    EXPECT_EQ(engine.game_mech_config(0, 1), 0u);
    korv3::current_pilot() = before;
}

TEST(LabConfig, StoresTakeItemsByKindAndTellWhatTheyCanBuild) {
    install_config_rules();
    {
        fakeplat::Record fake;
        QuietEngine engine(fake.platform());
        korv3::Store store(0);
        // store_add takes the store, the kind, the type within that kind and the count. Five calls
        // follow and only the first two may leave an item.
        const std::uint32_t s = engine.handle_for(&store);
        engine.store_add(s, 0, 4, 2);  // two chassis of mech 4
        engine.store_add(s, 2, 0, 5);  // five shots of gun0
        engine.store_add(s, 9, 0, 1);  // no such kind
        engine.store_add(s, 2, 0, 0);  // nothing to add
        engine.store_add(0x100777, 2, 0, 1);
        // An ASSERT, because the lines below index the first two items and would read past the end
        // if one were missing.
        ASSERT_EQ(store.count(), 2);
        EXPECT_EQ(store.items[0]->kind(), 0);
        EXPECT_EQ(store.items[0]->type(), 4);
        EXPECT_EQ(store.items[0]->count, 2);
        EXPECT_EQ(store.items[1]->kind(), 2);
        EXPECT_EQ(store.items[1]->count, 5);

        korv3::MechConfig wanted(4, "wanted");
        wanted.add_ammo(0, 3);
        korv3::MechConfig greedy(4, "greedy");
        greedy.add_ammo(0, 9);
        const std::uint32_t w = engine.handle_for(&wanted);
        const std::uint32_t g = engine.handle_for(&greedy);
        // Needs one chassis 4 and three shots; the store holds two and five.
        EXPECT_TRUE(engine.store_can_build(s, 4, 0, w));
        EXPECT_FALSE(engine.store_can_build(s, 4, 0, g)) << "nine shots asked, five held";
        // The mech's present configuration brings six shots of its own.
        korv3::MechSlot slot(4);
        slot.config = std::make_unique<korv3::MechConfig>(4, "present");
        slot.config->add_ammo(0, 6);
        // The parts of the mech being rebuilt count as available too: five shots in the store and
        // six on the mech make eleven, enough for the nine that the store alone could not give.
        EXPECT_TRUE(engine.store_can_build(s, 4, engine.handle_for(&slot), g));
        EXPECT_FALSE(engine.store_can_build(0, 4, 0, w)) << "no store";
        EXPECT_FALSE(engine.store_can_build(s, 4, 0, 0)) << "no configuration";
    }
    remove_config_rules();
}

TEST(LabConfig, ItemLocationsAndEngineNames) {
    fakeplat::Record fake;
    QuietEngine engine(fake.platform());
    // Chassis 2's mount 1 sits in body location 7; nothing else is mounted.
    korv3::set_mount_location_lookup([](std::int32_t chassis, std::int32_t mount) -> std::int32_t {
        // The lambda captures nothing, so it can be installed as a plain lookup; any other chassis
        // or mount is answered with -1.
        return chassis == 2 && mount == 1 ? 7 : -1;
    });
    korv3::WeaponItem gun;
    gun.location_index = 1;
    korv3::WeaponItem loose;
    korv3::EquipmentItem sink;
    // Equipment keeps the body location itself, while a weapon keeps a mount number. The lookup
    // would answer -1 for number 6, so the 6 expected below shows that it is not asked for this
    // item.
    sink.location_index = 6;
    struct Case {
        korv3::ConfigItem* item;
        std::int32_t chassis;
        std::int32_t location;
    };
    // The same gun is asked about on two chassis: its mount 1 is location 7 on chassis 2 and
    // nowhere on chassis 3. Holding the items as ConfigItem pointers also makes handle_for
    // register them under the type that item ids are looked up by.
    for (const Case c : {Case{&gun, 2, 7}, Case{&gun, 3, -1}, Case{&loose, 2, -1}, Case{&sink, 2, 6}}) {
        SCOPED_TRACE(c.chassis);
        EXPECT_EQ(engine.item_location(engine.handle_for(c.item), c.chassis), c.location);
    }
    EXPECT_EQ(engine.item_location(0x100777, 2), -1);
    // The lookup is shared by the whole process; left in place it would answer for the mounts of
    // later tests too.
    korv3::set_mount_location_lookup(nullptr);

    qloc::TextTable texts;
    texts.texts[537] = "Vantor";  // the maker of rating index 48
    qloc::install_table(&texts);
    korv3::EngineItem xl;
    xl.set_type(48);
    xl.variant = 0x101;  // only the first byte is the XL mark
    korv3::EngineItem standard;
    standard.set_type(48);
    // The whole value is not zero but its low byte is, so this engine must come out without the XL
    // mark; a test of the full value would take both engines for XL.
    standard.variant = 0x100;
    // Items are named by their handles as configuration items.
    korv3::ConfigItem* items[] = {&xl, &standard};
    EXPECT_EQ(engine.lab_engine_name(engine.handle_for(items[0])), "Vantor 250 XL");
    EXPECT_EQ(engine.lab_engine_name(engine.handle_for(items[1])), "Vantor 250");
    EXPECT_EQ(engine.lab_engine_name(0x100777), "");
    // The table is a local object, so it is taken out before it goes out of scope.
    qloc::install_table(nullptr);
}

TEST(LabConfig, MechRecordsKeepTheirSkinAndTakeConfigurationsAgainstTheStore) {
    install_config_rules();
    {
        fakeplat::Record fake;
        QuietEngine engine(fake.platform());
        korv3::MechSlot slot(4);
        const std::uint32_t m = engine.handle_for(&slot);
        engine.set_mech_skin(m, 3);
        EXPECT_EQ(engine.mech_skin(m), 3);
        EXPECT_EQ(slot.first, 3);
        engine.set_mech_skin(0x100777, 5);
        // Setting a skin on an unknown record is dropped, and reading it back gives 0, not the 5.
        EXPECT_EQ(engine.mech_skin(0x100777), 0);

        slot.config = std::make_unique<korv3::MechConfig>(4, "old");
        slot.config->add_ammo(0, 2);
        // Taken before the replacement, so that the test can ask afterwards whether the handle
        // went away together with its configuration.
        const std::uint32_t old_handle = engine.mech_config(m);
        korv3::Store store(0);
        store.add_ammo(0, 3);
        korv3::MechConfig wanted(4, "wanted");
        wanted.add_ammo(0, 4);
        korv3::MechConfig other(5, "other");
        const std::uint32_t s = engine.handle_for(&store);

        // The slot is for chassis 4 and this configuration for chassis 5. The refusal has to come
        // before any goods move, which is why the store's three shots are counted as well.
        engine.set_mech_config(m, engine.handle_for(&other), s);
        EXPECT_EQ(slot.config->name, "old") << "another chassis's configuration is refused";
        EXPECT_EQ(store.count_of(store.items[0].get()), 3);

        // The old two shots go back: five held, four taken for the copy.
        engine.set_mech_config(m, engine.handle_for(&wanted), s);
        ASSERT_NE(slot.config, nullptr);
        // The caller still owns the configuration it passed in. If the slot held that same object,
        // both would own it, and later edits of one would show in the other.
        EXPECT_NE(slot.config.get(), &wanted) << "the record keeps a copy";
        EXPECT_EQ(slot.config->name, "wanted");
        ASSERT_EQ(slot.config->items.size(), 1u);
        EXPECT_EQ(slot.config->items[0]->count, 4);
        ASSERT_EQ(store.items.size(), 1u);
        // Three in the store and two given back make five; the new configuration takes four, so
        // one is left.
        EXPECT_EQ(store.items[0]->count, 1);
        EXPECT_EQ(engine.object_for_handle<korv3::MechConfig>(old_handle), nullptr)
            << "the replaced configuration's handle went with it";

        // Clearing gives the four back; without a store the copy is whole.
        engine.clear_mech_config(m, s);
        EXPECT_EQ(slot.config, nullptr);
        EXPECT_EQ(store.items[0]->count, 5);
        korv3::Store unlimited(1);
        // Store handle 0 means that nothing is paid for and nothing is limited, so all four shots
        // arrive in the copy.
        engine.set_mech_config(m, engine.handle_for(&wanted), 0);
        ASSERT_NE(slot.config, nullptr);
        EXPECT_EQ(slot.config->items[0]->count, 4);
        engine.clear_mech_config(m, engine.handle_for(&unlimited));
        EXPECT_EQ(slot.config, nullptr);
        EXPECT_TRUE(unlimited.items.empty()) << "an unlimited store takes nothing back";
        // An unknown mech record and then an unknown configuration: neither may create a
        // configuration in the slot, which was left empty just above.
        engine.set_mech_config(0x100777, engine.handle_for(&wanted), s);
        engine.set_mech_config(m, 0x100777, s);
        EXPECT_EQ(slot.config, nullptr) << "a handle that names no configuration changes nothing";
    }
    remove_config_rules();
}

// A mech definition read from text for chassis 1 ("badger") and a scratch
// write folder for its configurations, loadouts and imports.
class LabChassisTest : public ::testing::Test {
protected:
    // Each test starts from the same ground: the tables installed, the write folder pointed at a
    // scratch folder and one definition served from memory.
    void SetUp() override {
        install_config_rules();
        korv3::set_mount_list({});
        korv3::set_write_folder(dir_.path().string());
        korv3::install_game_paths();
        korv3::set_configs_folder("");
        // The part keys are put in by number, so that the mounts read back at locations 2 and 7.
        // The middle firepoint names no part and therefore has no location. The order of
        // firepoints, skins and configurations here is the order that the tests expect.
        g_text = "version 2 engine_minmax (50 300) firepoints (fp_arm (radius 0.5 part " +
                 std::string(korv3::part_key(2)) + ") fp_free (share 1) fp_torso (part " +
                 korv3::part_key(7) +
                 ")) skins (MSG_BASE (tex_a tex_b) MSG_DESERT (_d)) configurations (MSG_CONFIG_PRIMARY ())\n";
        // Asked for entries that are not found elsewhere. Only the badger's definition is served;
        // null for all others is what leaves chassis 2 and the rest without a definition in these
        // tests.
        qrdr::set_entry_missing_hook([](const char* entry) -> qrdr::Node* {
            if (std::string(entry) != "dfn_badger.qrd") return nullptr;
            // The text is read through an in-memory stream opened for reading with its length
            // given, so it must stay alive until the parse is done.
            std::FILE* f = fmemopen(const_cast<char*>(g_text.data()), g_text.size(), "rb");
            qrdr::Node* root = qrdr::read_text_file(f);
            std::fclose(f);
            return root;
        });
    }
    // Definitions are kept once read, so they are freed here; otherwise the next test would get
    // objects built from this one's text. The hook goes as well, so nothing is served from that
    // text afterwards.
    void TearDown() override {
        korv3::free_mech_definitions();
        qrdr::set_entry_missing_hook(nullptr);
        korv3::set_mount_list({});
        remove_config_rules();
    }
    // Static, because the hook is a lambda without captures and cannot reach a member of the
    // fixture object.
    static inline std::string g_text;
    kv3test::TempDir dir_;
    fakeplat::Record fake_;
};

// A chassis's first configuration is handed to the function with the
// engine, and a vehicle of the chassis has its definition; the emulated game
// details without a name name that configuration by its handle.
void* g_first_config = nullptr;

TEST_F(LabChassisTest, TheFirstConfigurationOfAChassisNamesTheGameDetails) {
    QuietEngine engine(fake_.platform());
    korv3::MechDefinition* definition = korv3::mech_definition(1);
    ASSERT_NE(definition, nullptr);
    ASSERT_NE(definition->configs, nullptr);
    ASSERT_FALSE(definition->configs->configs.empty());
    void* first = definition->configs->configs.front().get();
    // The callback captures nothing, so it reports the configuration it was given through the
    // global and answers a number that can be recognised when it comes back.
    const korv3::ConfigAnswer answer = [](qgame::Unported*, void* config) {
        g_first_config = config;
        return 0x1234u;
    };
    EXPECT_EQ(korv3::chassis_first_config(1, &engine, answer), 0x1234u);
    EXPECT_EQ(g_first_config, first);
    // Cleared so that the next check means something: if the pointer is still null afterwards, the
    // function was not called for a chassis without a definition.
    g_first_config = nullptr;
    EXPECT_EQ(korv3::chassis_first_config(2, &engine, answer), 0u) << "no definition file";
    EXPECT_EQ(g_first_config, nullptr);

    korv3::MechData data;
    data.chassis = 1;
    korv3::VehicleRecord vehicle;
    vehicle.data = &data;
    EXPECT_EQ(korv3::vehicle_definition(&vehicle), definition);
    // The record a hit's damage link is asked about is the definition's part
    // slots; a chassis without a definition file and a vehicle without a
    // data record have none.
    const auto extra = korv3::mech_part_callbacks().definition_extra;
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra(&vehicle), static_cast<void*>(definition->parts));
    EXPECT_EQ(extra(nullptr), nullptr);
    // The same vehicle now points at chassis 2, which has no definition file, so there are no part
    // slots to give.
    data.chassis = 2;
    EXPECT_EQ(extra(&vehicle), nullptr);
    // Chassis 1 is put back first, so that the missing data record is the only reason left for the
    // null below.
    data.chassis = 1;
    vehicle.data = nullptr;
    EXPECT_EQ(extra(&vehicle), nullptr);

    korv3::GameEngine::DirectStart start;
    start.game_type = 1;
    // Without a name of its own the start falls back on the chassis's first configuration, which
    // is the case under test.
    start.name_handle = 0;
    engine.prepare_direct_start(start);
    const std::uint32_t details =
        engine.old_virtual_call(engine.old_mission_address(), 52, qgame::UnportedArgs{});
    ASSERT_NE(details, 0u);
    // The details live in the emulated memory, so the word at +8 holds a handle and not a pointer.
    // The configuration is known here only as a void pointer, hence handle_for_any.
    EXPECT_EQ(engine.old_read32(details + 8), engine.handle_for_any(first));
    start.game_type = 2;
    engine.prepare_direct_start(start);
    const std::uint32_t other =
        engine.old_virtual_call(engine.old_mission_address(), 52, qgame::UnportedArgs{});
    EXPECT_EQ(engine.old_read32(other + 8), 0u) << "a chassis without a configuration names none";
    korv3::set_engine_mode(0);
}

TEST_F(LabChassisTest, ChassisRecordsAnswerEnginesMountsSkinsAndTheirList) {
    QuietEngine engine(fake_.platform());
    const std::uint32_t record = engine.chassis_record(1);
    ASSERT_NE(record, 0u);
    EXPECT_EQ(engine.object_for_handle<korv3::MechDefinition>(record), korv3::mech_definition(1));
    // Asking twice must not hand out a second handle, since callers compare and keep these
    // numbers.
    EXPECT_EQ(engine.chassis_record(1), record) << "the same record, the same handle";
    EXPECT_EQ(engine.chassis_record(2), 0u) << "no definition file";
    EXPECT_EQ(engine.chassis_record(19), 0u);
    EXPECT_EQ(engine.chassis_min_engine(record), 50);
    EXPECT_EQ(engine.chassis_max_engine(record), 400);
    EXPECT_EQ(engine.chassis_min_engine(0), -1);
    EXPECT_EQ(engine.chassis_max_engine(0x100777), -1);

    const std::vector<korv3::GameEngine::ChassisMount> mounts = engine.chassis_mounts(record);
    // An ASSERT, as the loop below reads three entries.
    ASSERT_EQ(mounts.size(), 3u);
    struct Mount {
        std::int32_t location;
        float value;
    };
    // In the order of the firepoints in the text: the arm has part 2 and radius 0.5, the free one
    // has neither and gives -1 and 0, and the torso has part 7 but no radius, so its value is 0.
    const Mount expected[] = {{2, 0.5f}, {-1, 0.0f}, {7, 0.0f}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mounts[i].location, expected[i].location);
        EXPECT_FLOAT_EQ(mounts[i].value, expected[i].value);
    }
    EXPECT_TRUE(engine.chassis_mounts(0).empty());

    // A weapon's location is its mount's: the engine reads the definitions' mounts.
    struct Placed {
        std::int32_t chassis;
        std::int32_t mount;
        std::int32_t location;
    };
    // The mount number indexes that same list. Mounts 3 and -1 lie just outside its three entries,
    // and chassis 2 has no list at all; each of these gives -1, as the mount without a part does.
    for (const Placed p : {Placed{1, 0, 2}, Placed{1, 1, -1}, Placed{1, 2, 7}, Placed{1, 3, -1},
                           Placed{1, -1, -1}, Placed{2, 0, -1}}) {
        SCOPED_TRACE(testing::Message() << p.chassis << " " << p.mount);
        korv3::WeaponItem gun;
        gun.location_index = p.mount;
        // The cast decides the type the handle is registered under; item_location looks the item
        // up as a ConfigItem.
        EXPECT_EQ(engine.item_location(engine.handle_for(static_cast<korv3::ConfigItem*>(&gun)), p.chassis),
                  p.location);
    }

    // Starts with a stale row to show that the rows are replaced and not appended: two must come
    // back, not three.
    std::vector<korv3::GameEngine::SkinRow> skins{{1, true, "stale"}};
    engine.chassis_skins(record, skins);
    ASSERT_EQ(skins.size(), 2u);
    EXPECT_EQ(skins[0].name, "MSG_BASE");
    EXPECT_TRUE(skins[0].has_name);
    EXPECT_EQ(skins[1].name, "MSG_DESERT");
    // The two skins need separate nonzero handles, or a caller could not tell which one was
    // picked.
    EXPECT_NE(skins[0].handle, 0u);
    EXPECT_NE(skins[0].handle, skins[1].handle);
    engine.chassis_skins(0x100777, skins);
    EXPECT_TRUE(skins.empty()) << "emptied even without a record";

    const std::uint32_t list = engine.chassis_config_list(record);
    ASSERT_NE(list, 0u);
    const std::vector<std::uint32_t> members = engine.config_list_members(list);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(engine.config_name(members[0]), "MSG_CONFIG_PRIMARY");
    EXPECT_EQ(engine.config_list_find(list, "MSG_CONFIG_PRIMARY"), members[0]);
    // A leading part of a name that does exist, so a prefix comparison would be caught here.
    EXPECT_EQ(engine.config_list_find(list, "MSG_CONFIG"), 0u) << "the whole name only";
    EXPECT_EQ(engine.config_list_find(list, nullptr), 0u);
    EXPECT_EQ(engine.chassis_config_list(0), 0u);
    EXPECT_TRUE(engine.config_list_members(0x100777).empty());
}

TEST_F(LabChassisTest, CopiesJoinAndLeaveTheListAndOnlyLooseOnesAreDeleted) {
    QuietEngine engine(fake_.platform());
    const std::uint32_t list = engine.chassis_config_list(engine.chassis_record(1));
    ASSERT_NE(list, 0u);
    // Before anything is added, the list holds just the one stock configuration from the
    // definition text.
    const std::uint32_t stock = engine.config_list_members(list)[0];

    const std::uint32_t copy = engine.config_copy("Mine", stock);
    // The copy is loose at first: it has a handle and a name of its own but is in no list until
    // config_list_add puts it there.
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(engine.config_name(copy), "Mine");
    EXPECT_EQ(engine.config_flag(copy, 28), 1) << "a copy is the player's own";
    EXPECT_EQ(engine.config_copy("x", 0x100777), 0u);
    engine.config_list_add(list, copy);
    EXPECT_EQ(engine.config_list_members(list), (std::vector<std::uint32_t>{stock, copy}));
    // Adding it a second time is ignored. Two entries for one configuration would leave one behind
    // after a removal.
    engine.config_list_add(list, copy);
    EXPECT_EQ(engine.config_list_members(list).size(), 2u) << "a configuration joins one list once";

    // A listed configuration is not destroyed under its list; a stock one stays listed.
    engine.config_delete(copy);
    EXPECT_NE(engine.object_for_handle<korv3::MechConfig>(copy), nullptr);
    // Only added configurations can be taken off; the stock entry and the copy are both still
    // there afterwards.
    engine.config_list_remove(list, stock);
    EXPECT_EQ(engine.config_list_members(list).size(), 2u);

    ASSERT_TRUE(engine.config_list_save(list));
    // The file is named by the chassis key, under configs in the write folder.
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "configs" / "badger.kv3"));
    EXPECT_FALSE(engine.config_list_save(0x100777));

    // Leaving the list and being destroyed are two steps: after this the copy is loose again and
    // its handle still works, and only the delete below ends both.
    engine.config_list_remove(list, copy);
    EXPECT_EQ(engine.config_list_members(list), (std::vector<std::uint32_t>{stock}));
    EXPECT_NE(engine.object_for_handle<korv3::MechConfig>(copy), nullptr) << "held until deleted";
    engine.config_delete(copy);
    EXPECT_EQ(engine.object_for_handle<korv3::MechConfig>(copy), nullptr);
    // A stock configuration is never loose, so deleting it changes nothing.
    engine.config_delete(stock);
    EXPECT_EQ(engine.config_list_members(list), (std::vector<std::uint32_t>{stock}));
}

TEST_F(LabChassisTest, LoadoutsLeaveAndComeBackOnlyInsideTheirFolders) {
    namespace fs = std::filesystem;
    QuietEngine engine(fake_.platform());
    korv3::MechConfig best(0, "Best");
    best.user_made = 1;
    // The configuration's name becomes part of the file name, so this one would lead through a
    // folder called anvil_.. and up again. The export must refuse it, and the checks below look
    // for both a stray file and a stray folder.
    korv3::MechConfig climber(0, "../x");
    climber.user_made = 1;
    EXPECT_TRUE(engine.config_export(engine.handle_for(&best)));
    const fs::path exported = dir_.path() / "export" / "anvil_Best.k3c";
    ASSERT_TRUE(fs::exists(exported));
    EXPECT_FALSE(engine.config_export(engine.handle_for(&climber)));
    EXPECT_FALSE(fs::exists(dir_.path() / "x.k3c"));
    EXPECT_FALSE(fs::exists(dir_.path() / "export" / "anvil_..")) << "the name never leaves the folder";
    EXPECT_FALSE(engine.config_export(0x100777));

    // The import folder does not exist yet; that gives 0 in the same way as a folder without
    // loadouts.
    EXPECT_EQ(engine.config_import(), 0u) << "nothing to import";
    fs::create_directories(dir_.path() / "import");
    // The exported file itself is moved into the import folder, so what is read back is what the
    // export wrote.
    fs::rename(exported, dir_.path() / "import" / "a.k3c");
    const std::uint32_t imported = engine.config_import();
    ASSERT_NE(imported, 0u);
    EXPECT_EQ(engine.config_name(imported), "Best");
    // A file that has been read gets .done added to its name, which marks it as taken.
    EXPECT_TRUE(fs::exists(dir_.path() / "import" / "a.k3c.done"));
    // An import is held loose: it may join a list, or be deleted.
    const std::uint32_t list = engine.chassis_config_list(engine.chassis_record(1));
    engine.config_list_add(list, imported);
    EXPECT_EQ(engine.config_list_members(list).back(), imported);
}

}  // namespace

// Game texts by number come as copies in sixteen buffers used in turn: each
// answer holds for the next fifteen lookups, is cut to 511 characters and is
// "" (never null) when the id has no text.
TEST(LabIds, MessageStringsAreCopiesInSixteenBuffersUsedInTurn) {
    fakeplat::Record fake;
    QuietEngine engine(fake.platform());
    // Even without a table the answer is a real empty string, so callers need no null check.
    EXPECT_STREQ(engine.message_string(587), "") << "no text table";

    qloc::TextTable texts;
    texts.texts[1] = "Left Arm";
    texts.texts[2] = std::string(511, 'a');
    texts.texts[3] = std::string(512, 'b');
    texts.texts[4] = std::string(2000, 'c');
    texts.texts[5] = "";
    qloc::install_table(&texts);
    // A buffer holds 511 characters and the terminator. The texts of 511 and 512 characters stand
    // on either side of that limit: the first comes back whole, the second loses its last
    // character.
    const struct {
        std::int32_t id;
        std::string text;
    } cases[] = {
        {1, "Left Arm"},
        {2, std::string(511, 'a')},  // whole
        {3, std::string(511, 'b')},  // one past the buffer: cut
        {4, std::string(511, 'c')},
        {5, ""},
        {6, ""},  // no such id
        {-1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const char* got = engine.message_string(c.id);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::string(got), c.text);
    }

    // Sixteen lookups give sixteen buffers; the first answer still reads its
    // text after fifteen more, and the seventeenth lookup reuses its buffer.
    std::vector<const char*> answers;
    answers.push_back(engine.message_string(1));
    // Alternates between a text that fills its buffer and an id without text, so neither a full
    // copy nor an empty one may spill into the first answer's buffer.
    for (int i = 0; i < 15; ++i) answers.push_back(engine.message_string(i % 2 == 0 ? 4 : 6));
    for (std::size_t i = 0; i < answers.size(); ++i) {
        // Every pair is compared. Any sixteen lookups in a row must give sixteen different
        // buffers, wherever in the ring they happen to begin.
        for (std::size_t j = i + 1; j < answers.size(); ++j) EXPECT_NE(answers[i], answers[j]);
    }
    EXPECT_STREQ(answers[0], "Left Arm");
    // Compares the addresses, not the texts: the seventeenth lookup has to return the very buffer
    // of the first.
    EXPECT_EQ(engine.message_string(3), answers[0]);
    // The first answer now reads as the new text, which is why a caller may not hold on to it past
    // fifteen more lookups.
    EXPECT_EQ(std::string(answers[0]), std::string(511, 'b'));

    // A copy outlives the table it came from.
    const char* kept = engine.message_string(1);
    qloc::install_table(nullptr);
    EXPECT_STREQ(kept, "Left Arm");
    EXPECT_STREQ(engine.message_string(1), "");
}

// An id names a configuration item or an item store by its engine handle;
// anything else, and an item taken out of its store, names nothing.
TEST(LabIds, AnIdNamesAConfigurationItemOrAStore) {
    fakeplat::Record fake;
    QuietEngine engine(fake.platform());
    korv3::Store store(0);
    korv3::WeaponItem gun;
    korv3::MechConfig config(4, "not an item");
    const std::uint32_t s = engine.item_id_of(&store);
    // The cast makes the id that of a ConfigItem, the type item_by_id asks for. The gun lies in no
    // store, which makes no difference to its having an id.
    const std::uint32_t g = engine.item_id_of(static_cast<korv3::ConfigItem*>(&gun));
    EXPECT_EQ(engine.item_id_of(static_cast<korv3::ConfigItem*>(&gun)), g) << "the same id again";
    EXPECT_EQ(engine.item_id_of(static_cast<korv3::ConfigItem*>(nullptr)), 0u);
    const struct {
        const char* name;
        std::uint32_t id;
        korv3::ConfigItem* item;
        korv3::Store* store;
    } cases[] = {
        {"a store", s, nullptr, &store},
        {"an item", g, &gun, nullptr},
        {"a configuration", engine.handle_for(&config), nullptr, nullptr},
        {"no id", 0, nullptr, nullptr},
        {"an id never given", 0x100777, nullptr, nullptr},
        {"a store item id of the lists", 0x5F000000, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const korv3::GameEngine::ItemById found = engine.item_by_id(c.id);
        EXPECT_EQ(found.item, c.item);
        EXPECT_EQ(found.store, c.store);
    }
}

// The facade finds a store's item by the menus' name of it: the first item
// whose name is exactly the one asked for; a null name asks for no list.
TEST(LabIds, AListsItemIsFoundByItsExactName) {
    class CountingEngine : public QuietEngine {
    public:
        using QuietEngine::QuietEngine;
        // Counts the requests and passes them on. find_list_item asks through this virtual method,
        // so the count shows whether it looked at a list at all.
        void list_item_numbers(std::uint32_t list, std::vector<std::uint32_t>* out) override {
            ++lists_asked;
            GameEngine::list_item_numbers(list, out);
        }
        int lists_asked = 0;
    };
    install_config_rules();
    {
        fakeplat::Record fake;
        CountingEngine engine(fake.platform());
        korv3::Store store(0);
        korv3::ConfigItem* first = store.add_weapon(1, 0);
        korv3::ConfigItem* second = store.add_weapon(2, 0);
        // A chassis that is given the same shown name as the second weapon, so that the search has
        // two candidates and its order can be seen.
        korv3::ConfigItem* twin = store.add_base(4);
        ASSERT_EQ(store.items.size(), 3u);
        std::map<const korv3::ConfigItem*, std::string> names = {
            {first, "Laser"}, {second, "Laser Large"}, {twin, "Laser Large"}};
        // As the menus resolve and name the items.
        engine.lab_items = [&engine](std::uint32_t id) { return engine.item_by_id(id).item; };
        engine.lab_item_texts = [&names](const korv3::ConfigItem& item, bool) { return names[&item]; };
        const std::uint32_t list = engine.item_id_of(&store);

        // Starts with a stale number, which must be gone from the result.
        std::vector<std::uint32_t> numbers = {7};
        engine.list_item_numbers(list, &numbers);
        EXPECT_EQ(numbers, (std::vector<std::uint32_t>{engine.item_id_of(first), engine.item_id_of(second),
                                                       engine.item_id_of(twin)}));
        EXPECT_STREQ(engine.list_item_text(engine.item_id_of(second)), "Laser Large");
        // The vector still holds three ids from the call above; an id that names no store must
        // empty it and not leave them there.
        engine.list_item_numbers(engine.item_id_of(first), &numbers);
        EXPECT_TRUE(numbers.empty()) << "an item's id names no list";

        const struct {
            const char* what;
            std::uint32_t list;
            const char* name;
            std::uint32_t item;
        } cases[] = {
            {"the first of its name", list, "Laser", engine.item_id_of(first)},
            {"of two of the name, the first", list, "Laser Large", engine.item_id_of(second)},
            {"no prefix match", list, "Laser L", 0},
            {"no case-blind match", list, "laser", 0},
            {"no such name", list, "Gauss", 0},
            {"an id that names no store", engine.item_id_of(first), "Laser", 0},
            {"no id", 0, "Laser", 0},
        };
        for (const auto& c : cases) EXPECT_EQ(engine.find_list_item(c.list, c.name), c.item) << c.what;

        // The searches above have raised the count, so it starts again from zero for the null
        // name.
        engine.lists_asked = 0;
        EXPECT_EQ(engine.find_list_item(list, nullptr), 0u);
        EXPECT_EQ(engine.lists_asked, 0) << "a null name asks for no list";
    }
    remove_config_rules();
}

// Taking a chassis out of a store: one at a time, the last one with its id;
// nothing without the store, without that chassis, or from an unlimited store.
TEST(LabIds, AChassisIsTakenOutOfTheStoreOneAtATime) {
    install_config_rules();
    {
        fakeplat::Record fake;
        QuietEngine engine(fake.platform());
        korv3::Store store(0);
        store.add_base(4)->count = 2;
        store.add_base(5);
        store.add_ammo(0, 3);
        const std::uint32_t s = engine.item_id_of(&store);
        // Asked for while the item exists; the steps below use it to see that the id stops working
        // once the last chassis 4 is taken.
        const std::uint32_t four = engine.item_id_of(store.find_base(4));
        // Counts a chassis as 0 when the store has no entry for it, so a missing entry and an
        // empty one compare alike.
        const auto chassis_count = [&store](std::int32_t chassis) {
            const korv3::ConfigItem* base = store.find_base(chassis);
            return base != nullptr ? base->count : 0;
        };
        const struct {
            const char* name;
            std::uint32_t store;
            std::int32_t chassis;
            std::int32_t fours, fives;
            std::size_t items;
        } steps[] = {
            {"one of two", s, 4, 1, 1, 3},  // the steps run in turn on one store
            {"the last one leaves the store", s, 4, 0, 1, 2},
            {"none left", s, 4, 0, 1, 2},
            {"a chassis the store never had", s, 7, 0, 1, 2},
            {"no store", 0, 5, 0, 1, 2},
            {"an id that names no store", four, 5, 0, 1, 2},
            {"another chassis", s, 5, 0, 0, 1},
        };
        // Traced: two of chassis 4 become one and the store keeps three entries; the next take
        // removes that entry and leaves two. The four steps after it change nothing, and the last
        // takes the only chassis 5, leaving the ammunition.
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            engine.store_take_chassis(step.store, step.chassis);
            EXPECT_EQ(chassis_count(4), step.fours);
            EXPECT_EQ(chassis_count(5), step.fives);
            EXPECT_EQ(store.items.size(), step.items);
            // Checked again at every later step, so that a refused take cannot bring the old id
            // back.
            if (step.fours == 0) {
                EXPECT_EQ(engine.item_by_id(four).item, nullptr) << "the id went with its item";
            }
        }
        EXPECT_EQ(store.items[0]->kind(), 2) << "the ammunition stays";

        korv3::Store unlimited(1);
        unlimited.fill_all();
        // The number of entries and the count of one chassis are both kept, because a take could
        // go wrong either by dropping the entry or by lowering its count.
        const std::size_t held = unlimited.items.size();
        const korv3::ConfigItem* base = unlimited.find_base(4);
        ASSERT_NE(base, nullptr);
        const std::int32_t count = base->count;
        engine.store_take_chassis(engine.item_id_of(&unlimited), 4);
        EXPECT_EQ(unlimited.items.size(), held);
        EXPECT_EQ(unlimited.find_base(4)->count, count) << "an unlimited store never runs out";
    }
    remove_config_rules();
}

// Leaving the lab clears each record's lab flag: only the record of that
// index of the current game; outside the game's entries nothing.
TEST(LabIds, ClearingTheLabFlagOfTheCurrentGamesRecords) {
    fakeplat::Record fake;
    QuietEngine engine(fake.platform());
    korv3::PilotFile pilot("Flags");
    pilot.changed = false;
    pilot.current = pilot.action.get();
    korv3::ActionGame& game = *pilot.action;
    // These ASSERTs come before the current pilot is swapped, so an early exit here leaves the
    // shared pointer as it was.
    ASSERT_NE(game.add_unit(4, 1, nullptr, 0), nullptr);
    ASSERT_NE(game.add_unit(5, 1, nullptr, 0), nullptr);
    // In the order of the game's indices, the player first and then the units, and taken only
    // after both units have been added. The flags are all set next, so each clearing can be seen.
    korv3::MechSlot* records[] = {&game.player, &game.units[0], &game.units[1]};
    for (korv3::MechSlot* r : records) r->lab_flag = 1;
    korv3::PilotFile* before = korv3::current_pilot();
    korv3::current_pilot() = &pilot;

    // The cases run in turn on the same records, so each row of flags includes what the earlier
    // ones cleared: index 1 first, then 0, then 2. The two indices outside the game leave the row
    // before them unchanged.
    const struct {
        std::int32_t index;
        bool found;
        std::uint8_t flags_after[3];
    } cases[] = {
        {1, true, {1, 0, 1}},    // only that record
        {3, false, {1, 0, 1}},   // past the game's three entries
        {-1, false, {1, 0, 1}},  // before them
        {0, true, {0, 0, 1}},    // the player's record
        {2, true, {0, 0, 0}},    // the last one
        {2, true, {0, 0, 0}},    // cleared again: still the record
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const std::uint32_t got = engine.clear_mech_lab_flag(0x1234, c.index);
        if (c.found) {
            EXPECT_EQ(engine.object_for_handle<korv3::MechSlot>(got), records[c.index]);
            // The flag was cleared with 0x1234 as the game and the record is asked for here with
            // 0; both give the same one, as the current game decides and not this number.
            EXPECT_EQ(got, engine.game_mech(0, c.index));
        } else {
            EXPECT_EQ(got, 0u);
        }
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(records[i]->lab_flag, c.flags_after[i]) << i;
    }
    korv3::current_pilot() = nullptr;
    // Set again so that a clearing would show: without a current pilot the call must answer 0 and
    // leave this flag at 1.
    records[1]->lab_flag = 1;
    EXPECT_EQ(engine.clear_mech_lab_flag(0, 1), 0u) << "no current pilot";
    EXPECT_EQ(records[1]->lab_flag, 1);
    korv3::current_pilot() = before;
}

// A chassis index's configuration list is its mech definition's, stock
// configurations first; null for an index without a definition.
TEST_F(LabChassisTest, AChassisIndexGivesItsDefinitionsConfigurationList) {
    QuietEngine engine(fake_.platform());
    korv3::ChassisConfigs* list = engine.chassis_stock_configs(1);
    ASSERT_NE(list, nullptr);
    // The engine hands out the definition's own list and not a copy, so the pointer belongs to the
    // definition and ends with it.
    EXPECT_EQ(list, korv3::mech_definition(1)->configs.get());
    EXPECT_EQ(
        engine.object_for_handle<korv3::ChassisConfigs>(engine.chassis_config_list(engine.chassis_record(1))),
        list)
        << "the same list as the chassis record's";
    // The count of stock entries at the head of the list; here it equals the list's whole size, as
    // nothing has been added.
    EXPECT_EQ(list->reserved, 1) << "one stock configuration";
    ASSERT_EQ(list->configs.size(), 1u);
    EXPECT_EQ(list->configs[0]->name, "MSG_CONFIG_PRIMARY");
    // Chassis 2 has no definition file, and -1 and 100000 are no chassis indices at all; each must
    // give null and not reach into a table.
    for (const std::int32_t chassis : {2, 19, -1, 100000}) {
        SCOPED_TRACE(chassis);
        EXPECT_EQ(engine.chassis_stock_configs(chassis), nullptr);
    }
}
