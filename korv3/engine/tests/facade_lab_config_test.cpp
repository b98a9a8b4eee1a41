// The facade's mech-lab accessors on mech records and configurations by
// handle: each answers the record's value, a handle that names nothing gives
// the neutral answer, and out-of-range places and locations are refused.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "korv3/engine/game_engine.h"
#include "korv3/engine/tests/fake_platform.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechconfig/store.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"

// The invented tables and shot weights of config_rules_fixture.cpp.
void install_config_rules();
void remove_config_rules();

namespace {

// Answers 0 for whatever reaches unported, so a test sees a plain value there and not the base
// engine's own handling.
class QuietEngine : public korv3::GameEngine {
public:
    explicit QuietEngine(const korv3::Platform& record) : GameEngine(record, "kv3") {}
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
};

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
    config.update_spaces();
    const std::uint32_t c = engine.handle_for(&config);
    // A number that handle_for has not given out in this test, so each accessor called with it
    // must fall back to its neutral answer.
    const std::uint32_t none = 0x100777;

    struct Flag {
        std::int32_t key;
        std::int32_t value;
    };
    // The loop runs the same two expectations for each key, so SCOPED_TRACE is what tells a
    // failure's key. Key 31 is 0 here and is asked again below, once the changed mark is set.
    for (const Flag f :
         {Flag{28, 1}, Flag{30, 0}, Flag{31, 0}, Flag{32, 1}, Flag{40, 0}, Flag{52, 1}, Flag{29, 0}}) {
        SCOPED_TRACE(f.key);
        EXPECT_EQ(engine.config_flag(c, f.key), f.value);
        EXPECT_EQ(engine.config_flag(none, f.key), 0);
    }
    EXPECT_EQ(engine.config_chassis(c), 11);
    // The neutral answer is not 0 everywhere: a chassis gives -1, a name gives the empty string
    // and the engine's heat sinks give 10.
    EXPECT_EQ(engine.config_chassis(none), -1);
    EXPECT_EQ(engine.config_name(c), "heavy");
    EXPECT_EQ(engine.config_name(none), "");
    engine.set_config_name(c, "light");
    EXPECT_EQ(config.name, "light");
    engine.set_config_name(c, nullptr);
    EXPECT_EQ(engine.config_name(c), "") << "null leaves it without a name";
    engine.set_config_changed(c, true);
    EXPECT_EQ(engine.config_changed(c), 1);
    EXPECT_EQ(engine.config_flag(c, 31), 1);
    EXPECT_FLOAT_EQ(engine.config_armor_tons(c), 7.5f);
    EXPECT_EQ(engine.config_armor_tech(c), 2);
    EXPECT_EQ(engine.config_ferro(c), 1);
    EXPECT_EQ(engine.config_heat_sinks(c), 14);
    EXPECT_EQ(engine.config_double_heat_sinks(c), 1);
    EXPECT_EQ(engine.config_engine_heat_sinks(none), 10) << "always 10";
    EXPECT_EQ(engine.config_engine(c), 6);
    // The setters are checked on the configuration's own fields, not through the getters, so a
    // setter and getter that agreed on a wrong field would still fail.
    engine.set_config_engine(c, 8);
    engine.set_config_xl(c, true);
    engine.set_config_endo(c, false);
    EXPECT_EQ(config.engine_index, 8);
    EXPECT_EQ(config.xl, 1);
    EXPECT_EQ(config.endo_steel, 0);

    // Armour places 0..10; spaces by location -1 (all) and 1..8.
    EXPECT_EQ(engine.config_armor_at(c, 10), 33);
    EXPECT_EQ(engine.config_armor_at(c, 11), 0);
    EXPECT_EQ(engine.config_armor_at(c, -1), 0);
    engine.set_config_armor_at(c, 3, 12);
    engine.set_config_armor_at(c, 11, 99);
    EXPECT_EQ(config.armor[3], 12);
    // Both sides are read after the engine, xl and endo changes above, so these lines check that
    // the facade passes on the configuration's own numbers, not how those numbers are worked out.
    EXPECT_EQ(engine.config_free_spaces_at(c, -1), config.free_total);
    EXPECT_EQ(engine.config_free_spaces_at(c, 2), config.free[2]);
    EXPECT_EQ(engine.config_free_spaces_at(c, 9), 0) << "outside -1..8";
    EXPECT_EQ(engine.config_free_spaces_at(c, -2), 0);
    EXPECT_EQ(engine.config_free_spaces(c), config.free_spaces());
    EXPECT_EQ(engine.config_endo_spaces(c), config.endo_spaces());
    EXPECT_EQ(engine.config_ferro_spaces(c), config.ferro_spaces());
    EXPECT_EQ(engine.config_engine_spaces(c), config.engine_spaces());
    EXPECT_EQ(engine.config_free_spaces(none), 0);

    // The constructor's argument is what store_unlimited reports: 1 for the first store and 0 for
    // the second.
    korv3::Store unlimited(1);
    korv3::Store limited(0);
    EXPECT_EQ(engine.store_unlimited(engine.handle_for(&unlimited)), 1);
    EXPECT_EQ(engine.store_unlimited(engine.handle_for(&limited)), 0);
    EXPECT_EQ(engine.store_unlimited(none), 0);
}

TEST(LabConfig, AnItemIsTakenOnlyFromItsOwnConfiguration) {
    // The rules are installed around an inner block, so the engine and configurations are
    // destroyed before remove_config_rules takes the rules away.
    install_config_rules();
    {
        fakeplat::Record fake;
        QuietEngine engine(fake.platform());
        korv3::MechConfig config(11, "heavy");
        korv3::MechConfig other(11, "other");
        korv3::ConfigItem* ammo = config.add_ammo(0, 3);
        ASSERT_NE(ammo, nullptr);
        // Read from the item and not assumed to be 3, so the steps below hold for whatever count
        // add_ammo gave.
        const std::int32_t before = ammo->count;
        const std::uint32_t c = engine.handle_for(&config);
        const std::uint32_t o = engine.handle_for(&other);
        const std::uint32_t item = engine.handle_for(ammo);
        EXPECT_FLOAT_EQ(engine.config_mass(c), static_cast<float>(config.mass(-1)));
        EXPECT_FLOAT_EQ(engine.config_mass_part(c, 6), static_cast<float>(config.mass(6)));
        engine.config_remove_item(o, item, 1);
        EXPECT_EQ(ammo->count, before) << "not the other configuration's item";
        engine.config_remove_item(c, item, 1);
        EXPECT_EQ(ammo->count, before - 1);
        // One shot has already gone, so this asks for one more than is left. From a count of 3 the
        // item went to 2, and asking for 3 must empty it and remove it from the list. The ammo
        // pointer may not be read after this; only the handle is used.
        engine.config_remove_item(c, item, before);
        EXPECT_TRUE(config.items.empty());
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
    EXPECT_EQ(engine.mech_chassis(0), -1);
    // The handle is turned back into its object and compared by address, as the test relies on no
    // particular handle number.
    EXPECT_EQ(engine.object_for_handle<korv3::MechConfig>(engine.mech_config(m)), slot.config.get());
    engine.set_mech_chassis(m, 6);
    EXPECT_EQ(slot.mech, 6);
    slot.config.reset();
    EXPECT_EQ(engine.mech_config(m), 0u);

    korv3::PilotFile pilot("Entries");
    pilot.changed = false;
    pilot.current = pilot.multiplayer.get();
    pilot.multiplayer->player.config = std::make_unique<korv3::MechConfig>(2, "mp");
    korv3::PilotFile* before = korv3::current_pilot();
    // current_pilot gives a reference to a shared pointer, which names the local pilot only for
    // the two calls below. It must be put back before pilot is destroyed, or later code would
    // follow a dangling pointer.
    korv3::current_pilot() = &pilot;
    EXPECT_EQ(engine.object_for_handle<korv3::MechConfig>(engine.game_mech_config(0, 0)),
              pilot.multiplayer->player.config.get());
    EXPECT_EQ(engine.game_mech_config(0, 1), 0u);
    korv3::current_pilot() = before;
}

TEST(LabConfig, StoresTakeItemsByKindAndTellWhatTheyCanBuild) {
    install_config_rules();
    {
        fakeplat::Record fake;
        QuietEngine engine(fake.platform());
        korv3::Store store(0);
        const std::uint32_t s = engine.handle_for(&store);
        engine.store_add(s, 0, 4, 2);  // two chassis of mech 4
        engine.store_add(s, 2, 0, 5);  // five shots of gun0
        engine.store_add(s, 9, 0, 1);  // no such kind
        engine.store_add(s, 2, 0, 0);  // nothing to add
        engine.store_add(0x100777, 2, 0, 1);
        // count is the number of entries, not of units: the two accepted calls brought 2 and 5
        // units but make two entries. It is asserted because the lines below index both.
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
        EXPECT_TRUE(engine.store_can_build(s, 4, 0, w));
        EXPECT_FALSE(engine.store_can_build(s, 4, 0, g)) << "nine shots asked, five held";
        // The mech's present configuration brings six shots of its own.
        korv3::MechSlot slot(4);
        slot.config = std::make_unique<korv3::MechConfig>(4, "present");
        slot.config->add_ammo(0, 6);
        // Five shots held and six in the present configuration make eleven, enough for nine. This
        // also shows that asking takes nothing from the store: had the first question used up
        // three shots, only 2 + 6 = 8 would be left and the answer would be false.
        EXPECT_TRUE(engine.store_can_build(s, 4, engine.handle_for(&slot), g));
        EXPECT_FALSE(engine.store_can_build(0, 4, 0, w)) << "no store";
        EXPECT_FALSE(engine.store_can_build(s, 4, 0, 0)) << "no configuration";
    }
    remove_config_rules();
}

}  // namespace
