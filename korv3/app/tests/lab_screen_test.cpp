// The mech lab over a synthetic LABMENU, an invented chassis definition and a
// fake store: the lab state enters with its screen and gives the mech its
// chassis; a weapon is placed into a location and given back; the
// configuration is saved as a copy, renamed and deleted; the engine, XL and
// Endo-Steel refusals come in the message line with their excess; an import
// for another chassis is refused, one of a taken name gets a number; the
// mech's chassis is reselected without change.

#include "korv3/app/lab/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qclass/object3d.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/node_writer.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qsnd/sound_banks.h"
#include "draxel/qsnd/sound_state.h"
#include "draxel/qtwod/tests/text_host.h"
#include "draxel/switches/switches.h"
#include "korv3/app/game_states.h"
#include "korv3/app/lab/rules.h"
#include "korv3/app/screen_table.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/lab/lab_world.h"
#include "korv3/hud/hud_panels.h"
#include "korv3/mech/mech_skin.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechconfig/store.h"
#include "korv3/mechdef/chassis_files.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "testing/qrd_entry_source.h"
#include "testing/testing.h"

// lab_weights_fixture.cpp
void install_lab_weights();
void remove_lab_weights();

namespace {

using korv3::app_test::FakeClock;
using korv3::app_test::record_with;

std::string qrd_of(const std::string& text) {
    std::string copy = text;
    std::FILE* f = fmemopen(copy.data(), copy.size(), "rb");
    if (f == nullptr) return {};
    qrdr::Node* tree = qrdr::read_text_file(f);
    std::fclose(f);
    if (tree == nullptr) return {};
    std::vector<std::uint8_t> bytes;
    qrdr::write_node(bytes, *tree);
    qrdr::free_node(tree);
    return std::string(bytes.begin(), bytes.end());
}

constexpr const char* kEntry = "(POSITION (10 10) BITMAP (\"button\"))";
// The item lists' fonts; the host knows them only where a test names them.
constexpr const char* kItemFonts =
    "NORMAL_FONT \"normal\" SELECTED_FONT \"selected\" LARGE_FONT \"large\" STATIC_FONT \"static\" "
    "MASS_FONT \"mass\" COUNT_FONT \"count\"";

std::string lab_dialog() {
    std::string buttons;
    for (const char* name : {"ICON_WEAPONS", "ICON_EQUIPMENT", "ICON_CRITICALS", "ICON_WEAPONGROUP",
                             "ICON_MISSIONDATA", "ICON_ACCEPT", "ICON_MECH2", "ICON_MECH3", "ICON_MECH4",
                             "PART_HEAD", "PART_TORSO", "PART_LARM", "CONFIG_EDIT", "SKIN_LIST"})
        buttons += std::string(name) + " " + kEntry + " ";
    // The chassis page's icon has a pressed picture and a glow offset; the
    // first mech icon a glow offset.
    buttons +=
        "ICON_CHASSIS (POSITION (30 40) BITMAP (\"page\") ACTIVATE (BITMAP \"page_lit\") GLOW_OFFSET (-3 "
        "-4)) ";
    buttons += "ICON_MECH1 (POSITION (100 50) BITMAP (\"mech_icon\") GLOW_OFFSET (-6 -7)) ";
    buttons += "CURRENT_CHASSIS (POSITION (200 5) LABEL ((\"a\" 0 0) (\"b\" 0 14))) ";
    std::string armour_texts;
    for (int i = 0; i < 27; ++i) armour_texts += "(\"x\" 0 " + std::to_string(i) + ") ";
    buttons += "ARMOR_TITLES (POSITION (300 200) LABEL (" + armour_texts +
               ") ARMOR_REMOVE (POSITION (1 1) LABEL " + "((\"r\" 0 0))) ARMOR_DISTRIBUTE " + kEntry +
               " ARMOR_TOGGLE " + kEntry + ") ";
    buttons += "CONFIG_LIST (POSITION (20 20) SIZE 8 BAR (BITMAP \"bar\") CONFIG_SAVE " +
               std::string(kEntry) + " CONFIG_RENAME " + kEntry + " CONFIG_DELETE " + kEntry +
               " CONFIG_ADD " + kEntry + ") ";
    buttons +=
        "CHASSIS_LIST (POSITION (20 200) SIZE 8 BAR (BITMAP \"bar\")) UNASSIGNED_LIST (POSITION (400 20) "
        "SIZE (100 200) GREY_FONT "
        "\"grey\" " +
        std::string(kItemFonts) + " SELECT_WEAPON " + kEntry + " SELECT_AMMO " + kEntry + " SELECT_EQUIP " + kEntry +
        " SELECT_ARMOR " + kEntry + " SORT_ITEM " + kEntry + " SORT_QTY " + kEntry + " SORT_MASS " + kEntry +
        " SORT_CRIT " + kEntry +
        " ALIST_TITLES (POSITION (400 5) LABEL ((\"a\" 0 0) (\"b\" 0 9) (\"c\" 0 18)))) ASSIGNED_LIST (POSITION (400 250) SIZE (100 200) " + kItemFonts +
        ") LOADOUT_LIST (POSITION (200 300) SIZE 8) "
        "MECH_DATA (POSITION (300 300) ENDOSTEEL " +
        std::string(kEntry) +
        ") ENGINE_TABLE (POSITION (300 100) "
        "TOGGLE_RIGHT " +
        kEntry + " TOGGLE_LEFT " + kEntry + ") CHASSIS_DATA (POSITION (10 300))";
    const std::string primitives =
        "MESSAGE_AREA (POSITION (5 460) FONT \"f\" SOUND \"beep\") ICON_GLOW (BITMAP \"glow\") "
        "PILOT_GLOW (BITMAP \"pilot_glow\") PANEL_LEFT (BITMAP \"panel\" single \"panel_single\" double "
        "\"panel_double\") PANEL_RIGHT (BITMAP \"panel\" single \"panel_single\" double \"panel_double\")";
    return "(LABMENU (PRIMITIVES (" + primitives + ") BUTTONS (" + buttons + ")))";
}

// Chassis 1 ("badger"): engine ratings 50 to 300, a mount in the left arm
// and one in the left torso, and one stock configuration.
std::string badger_definition() {
    return "version 2 engine_minmax (50 300) firepoints (fp_arm (radius 0.5 part " +
           std::string(korv3::part_key(2)) + ") fp_torso (part " + korv3::part_key(7) +
           ")) skins (MSG_BASE (tex_a tex_b)) configurations (MSG_STOCK ())\n";
}

// The test host, which also frees the plain pictures the lab's row bars make
// for themselves when they give them back, as the game's host does.
class LabHost : public qtwod_test::TextHost {
public:
    qimg::Image* release_image(qimg::Image* image) override {
        (void)TextHost::release_image(image);
        if (image != nullptr && image->flags == korv3::kPanelPlain) delete image;
        return nullptr;
    }
};

class LabEngine : public korv3::app_test::QuietEngine {
public:
    using QuietEngine::QuietEngine;
    std::int32_t message_box_number(std::int32_t, std::int32_t title, std::int32_t text,
                                    std::int32_t) override {
        asked.push_back(std::to_string(title) + " " + std::to_string(text));
        return answer;
    }
    std::int32_t message_box_args(std::int32_t, std::int32_t title, std::int32_t text, const char*,
                                  const char*, const char*) override {
        asked.push_back(std::to_string(title) + " " + std::to_string(text));
        return answer;
    }
    std::int32_t random_number() override { return 7; }
    std::vector<std::string> asked;
    std::int32_t answer = 1;
};

class LabScreenTest : public ::testing::Test {
protected:
    LabScreenTest() : engine(record_with(clock)) {
        install_lab_weights();
        host.fonts["grey"] = 7;
        host.sounds["beep"] = 5;
        qtwod::set_current_host(&host);
        table.texts = {{3531, "Replace it?"},
                       {3532, "Welcome to the lab"},
                       {3534, "Too heavy by %1!s!"},
                       {3535, "XL: %1!d! in each side torso"},
                       {3536, "XL: %1!d! in all"},
                       {3537, "Endo: %1!d! needed, %2!d! free"},
                       {3538, "Endo off: too heavy by %1!s!"},
                       {4018, "A stock configuration has that name"},
                       {574, " (short)"},
                       {3459, "Badger"},
                       {593, "Engine %1!s!"},
                       {396, "Chassis"},
                       {3895, "%1!d! points"},
                       {3896, "tons"},
                       {722, "Standard"},
                       {3533, "%1!s!: %2!s! (changed)"}};
        qloc::install_table(&table);
        korv3::set_mount_list({});
        korv3::set_write_folder(dir.path().string());
        korv3::install_game_paths();
        korv3::set_configs_folder("");
        source.put("dlgMechLabII.qrd", qrd_of(lab_dialog()));
        source.put("dfn_badger.qrd", qrd_of(badger_definition()));
        korv3::register_menu_routines(engine);
        korv3::GameStates::virirod();
        pilot.changed = false;
        pilot.current = pilot.action.get();
        pilot.action->player.mech = 1;
        saved_pilot = korv3::current_pilot();
        korv3::current_pilot() = &pilot;
        store.add_weapon(0, 2);
        store.add_weapon(0, 2);
        store.add_equipment(11, 2, 3);
    }
    ~LabScreenTest() override {
        korv3::LabState& lab = korv3::GameStates::instance().lab;
        if (lab.pilot != 0) lab.leave();
        engine.release_menus();
        korv3::current_pilot() = saved_pilot;
        korv3::free_mech_definitions();
        korv3::set_mount_list({});
        qloc::install_table(nullptr);
        qtwod::set_current_host(nullptr);
        remove_lab_weights();
    }

    // Enters the lab on the store; the screen it made.
    korv3::LabScreen* enter(bool stock_only = false) {
        korv3::LabState& lab = korv3::GameStates::instance().lab;
        lab.pilot = 0x100;
        lab.store = &store;
        lab.stock_only = stock_only;
        if (!lab.enter()) return nullptr;
        return korv3::lab_screen_of(engine, lab.screen);
    }
    std::int32_t kind_of(std::uint32_t id) {
        const korv3::ConfigItem* i = engine.item_by_id(id).item;
        return i != nullptr ? i->kind() : -1;
    }
    korv3::MechConfig* config() { return pilot.action->player.config.get(); }
    korv3::ChassisConfigs* chassis_list() { return korv3::mech_definition(1)->configs.get(); }
    std::vector<std::string> listed(const korv3::LabScreen& screen) {
        std::vector<std::string> out;
        for (const auto& e : screen.config_list.entries) out.push_back(e.text);
        return out;
    }
    std::int32_t row_named(const korv3::LabScreen& screen, const std::string& name) {
        for (std::int32_t i = 0; i < screen.config_list.count(); ++i)
            if (screen.config_list.entries[static_cast<std::size_t>(i)].text == name) return i;
        return -1;
    }

    FakeClock clock;
    LabHost host;
    qloc::TextTable table;
    kv3test::TempDir dir;
    kv3test::QrdEntrySource source;
    LabEngine engine;
    korv3::PilotFile pilot{"Lab"};
    korv3::PilotFile* saved_pilot = nullptr;
    korv3::Store store{0};
};

TEST_F(LabScreenTest, WithoutAGameTheLabIsNotEntered) {
    korv3::LabState& lab = korv3::GameStates::instance().lab;
    lab.pilot = 0;
    lab.store = &store;
    EXPECT_FALSE(lab.enter());
    EXPECT_EQ(lab.screen, 0u);
}

TEST_F(LabScreenTest, EnteringMakesTheScreenAndGivesTheMechAStockConfiguration) {
    ASSERT_NE(korv3::mech_definition(1), nullptr) << "the invented chassis reads";
    ASSERT_NE(korv3::mech_definition(1)->configs, nullptr);
    ASSERT_EQ(korv3::mech_definition(1)->configs->configs.size(), 1u);
    korv3::LabScreen* screen = enter();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->dialog_loaded);
    EXPECT_EQ(screen->message, "Welcome to the lab");
    EXPECT_EQ(screen->message_line.sound, 5u);
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "play 5"), host.calls.end())
        << "the message line plays its sound with the line";
    EXPECT_EQ(screen->page, 0);
    ASSERT_NE(config(), nullptr) << "the mech without a configuration takes the chassis's first";
    ASSERT_EQ(screen->title_block.labels.size(), 2u);
    EXPECT_STREQ(screen->title_block.labels[0]->text, "Chassis");
    EXPECT_STREQ(screen->title_block.labels[1]->text, ("Badger: " + config()->name).c_str());
    config()->changed = 1;
    screen->refresh(0);
    EXPECT_STREQ(screen->title_block.labels[1]->text, ("Badger: " + config()->name + " (changed)").c_str());
    config()->changed = 0;
    screen->refresh(0);
    EXPECT_EQ(config()->chassis, 1);
    EXPECT_EQ(store.find_base(1)->count, 1) << "the store holds the edited mech's chassis";
    EXPECT_EQ(screen->chassis_list.count(), 1);
    EXPECT_EQ(screen->chassis_list.entries[0].text, "Badger");
    EXPECT_EQ(screen->chassis_list.selection, 0);
    ASSERT_EQ(screen->config_list.count(), 1);
    EXPECT_EQ(screen->config_list.selection, 0) << "the mech's configuration is highlighted";
    for (std::int32_t hidden : {1, 2, 5}) EXPECT_TRUE(screen->page_icons[hidden]->flags & qtwod::kHidden);
    for (std::int32_t i = 1; i < 4; ++i)
        EXPECT_TRUE(screen->mech_icons[static_cast<std::size_t>(i)]->flags & qtwod::kHidden)
            << "a game with one mech shows one mech icon";

    // Reselecting the current mech changes nothing, the store included.
    korv3::MechConfig* before = config();
    EXPECT_TRUE(engine.lab_select_mech(0));
    EXPECT_EQ(config(), before);
    EXPECT_EQ(store.find_base(1)->count, 1);
    EXPECT_FALSE(engine.lab_select_mech(3)) << "no such mech";
}

TEST_F(LabScreenTest, AWeaponIsPlacedIntoALocationsMountAndGivenBack) {
    korv3::LabScreen* screen = enter();
    ASSERT_NE(screen, nullptr);
    screen->on_command(3, 1, 0);   // the criticals page
    screen->on_command(18, 1, 2);  // the left arm
    EXPECT_EQ(engine.lab_selected_location(), 2);
    bool engine_row = false;
    for (const auto& row : screen->assigned.items)
        engine_row = engine_row ||
                     (row.text.rfind("Engine ", 0) == 0 &&
                      row.text.find(std::to_string(10 + 5 * config()->engine_index)) != std::string::npos);
    EXPECT_TRUE(engine_row) << "the centre torso's engine row names the engine and its rating";
    ASSERT_GE(screen->unassigned.item_count(), 1);
    const std::int32_t weapons_before = config()->weapon_count();
    screen->unassigned.select(0);
    ASSERT_EQ(config()->weapon_count(), weapons_before + 1);
    korv3::ConfigItem* placed = nullptr;
    for (const auto& i : config()->items)
        if (i->kind() == 1) placed = i.get();
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->location(1), 2) << "on the arm's mount";
    EXPECT_EQ(config()->changed, 1);
    EXPECT_EQ(store.items.size(), 3u) << "one of the two weapons left the store";

    // A weapon in a location without a mount is not placed.
    screen->on_command(18, 1, 4);
    const std::int32_t now = config()->weapon_count();
    for (std::int32_t r = 0; r < screen->unassigned.item_count(); ++r)
        if (kind_of(screen->unassigned.items[static_cast<std::size_t>(r)].id) == 1)
            screen->unassigned.select(r);
    EXPECT_EQ(config()->weapon_count(), now);

    // Jump jets in an arm are refused; in a leg they go in.
    screen->on_command(24, 1, 0);  // equipment
    auto jump_jets_row = [&]() {
        for (std::int32_t r = 0; r < screen->unassigned.item_count(); ++r)
            if (kind_of(screen->unassigned.items[static_cast<std::size_t>(r)].id) == 3) return r;
        return -1;
    };
    screen->on_command(18, 1, 2);
    ASSERT_GE(jump_jets_row(), 0);
    screen->unassigned.select(jump_jets_row());
    EXPECT_EQ(config()->jump_jet_items(), 0);
    screen->on_command(18, 1, 4);
    screen->unassigned.select(jump_jets_row());
    EXPECT_EQ(config()->jump_jet_items(), 1);
}

TEST_F(LabScreenTest, SavingRenamingAndDeletingConfigurations) {
    korv3::LabScreen* screen = enter();
    ASSERT_NE(screen, nullptr);
    const std::string stock = config()->name;
    // The mech's configuration carries the stock name: the copy opens the name edit.
    screen->on_command(16, 1, 0);
    ASSERT_NE(screen->edit_bar.config, 0u);
    EXPECT_EQ(chassis_list()->configs.size(), 2u);
    // Cancelling removes the copy again.
    screen->edit_bar.on_escape();
    EXPECT_EQ(screen->edit_bar.config, 0u);
    EXPECT_EQ(chassis_list()->configs.size(), 1u);

    // Saved and named.
    screen->on_command(16, 1, 0);
    screen->edit_bar.set_text("Mine");
    screen->edit_bar.on_enter();
    EXPECT_EQ(screen->edit_bar.config, 0u);
    ASSERT_EQ(chassis_list()->configs.size(), 2u);
    EXPECT_EQ(chassis_list()->configs[1]->name, "Mine");
    EXPECT_EQ(chassis_list()->configs[1]->user_made, 1);
    EXPECT_EQ(config()->name, "Mine") << "the mech's configuration takes the name";
    EXPECT_EQ(listed(*screen), (std::vector<std::string>{stock, "Mine"}));
    EXPECT_EQ(screen->config_list.selection, 1);
    EXPECT_EQ(screen->config_buttons[1]->enabled, 1) << "a user configuration can be renamed";

    // A name with no copy under way adds the copy without an edit.
    screen->on_command(16, 1, 0);
    EXPECT_NE(screen->edit_bar.config, 0u) << "Mine is taken now";
    screen->edit_bar.set_text("Second");
    screen->edit_bar.on_enter();
    ASSERT_EQ(chassis_list()->configs.size(), 3u);

    // Renaming over a stock configuration's name: 4018, the edit stays open.
    screen->config_list.highlight(row_named(*screen, "Second"));
    screen->on_command(14, 1, 0);
    ASSERT_NE(screen->edit_bar.config, 0u);
    screen->edit_bar.set_text(stock.c_str());
    screen->edit_bar.on_enter();
    EXPECT_EQ(screen->message, "A stock configuration has that name");
    EXPECT_NE(screen->edit_bar.config, 0u) << "the edit is kept";
    // Over another user configuration: 3531 is asked; no keeps the edit, yes replaces it.
    screen->edit_bar.set_text("Mine");
    engine.answer = 2;
    screen->edit_bar.on_enter();
    EXPECT_EQ(engine.asked.back(), "311 3531");
    EXPECT_NE(screen->edit_bar.config, 0u);
    engine.answer = 1;
    screen->edit_bar.on_enter();
    EXPECT_EQ(screen->edit_bar.config, 0u);
    ASSERT_EQ(chassis_list()->configs.size(), 2u) << "the other configuration of that name is gone";
    EXPECT_EQ(chassis_list()->configs[1]->name, "Mine");

    // Deleting the user configuration asks nothing.
    const std::size_t asked = engine.asked.size();
    screen->config_list.highlight(row_named(*screen, "Mine"));
    screen->on_command(15, 1, 0);
    EXPECT_EQ(chassis_list()->configs.size(), 1u);
    EXPECT_EQ(engine.asked.size(), asked);
    // A stock configuration is not deleted.
    screen->config_list.highlight(0);
    screen->on_command(15, 1, 0);
    EXPECT_EQ(chassis_list()->configs.size(), 1u);
}

TEST_F(LabScreenTest, EngineXlAndEndoRefusalsComeInTheMessageLineInOrder) {
    korv3::LabScreen* screen = enter();
    ASSERT_NE(screen, nullptr);
    korv3::MechConfig& c = *config();
    c.user_made = 1;
    std::vector<std::string> said;
    auto try_command = [&](std::int32_t command) {
        screen->message.clear();
        screen->on_command(command, 1, 0);
        said.push_back(screen->message);
    };
    // 3534: the raised engine half a ton past the maximum.
    c.engine_index = 11;
    c.armor_tons = 0;
    const double raised = c.mass(-1);
    c.engine_index = 10;
    c.armor_tons = static_cast<float>(korv3::mech_mass(1) - raised + 0.5);
    try_command(19);
    EXPECT_EQ(c.engine_index, 10);
    c.armor_tons = 0;
    // 3535: a side torso with too few free spaces; 3536: too few in all.
    c.update_spaces();
    c.free[7] = 2;
    try_command(21);
    c.free[7] = 3;
    c.free[8] = 3;
    c.free_total = c.engine_spaces() + 5;
    try_command(21);
    EXPECT_EQ(c.xl, 0);
    // 3537: Endo-Steel on needs 14 free spaces.
    screen->endo.step(1);
    said.push_back(screen->message);
    // 3538: Endo-Steel off when standard structure would be too heavy.
    c.update_spaces();
    c.endo_steel = 1;
    c.armor_tons = 0;
    c.armor_tons =
        static_cast<float>(korv3::mech_mass(1) - (c.mass(-1) - c.mass(3) + korv3::mech_mass(1) * 0.1) + 0.5);
    screen->endo.CycleButton::select(1);
    screen->endo.step(1);
    said.push_back(screen->message);
    const std::vector<std::string> expected = {"Too heavy by 0.5", "XL: 3 in each side torso", "XL: 6 in all",
                                               "Endo: 14 needed, " + std::to_string(0) + " free",
                                               "Endo off: too heavy by 0.5"};
    ASSERT_EQ(said.size(), expected.size());
    EXPECT_EQ(said[0], expected[0]);
    EXPECT_EQ(said[1], expected[1]);
    EXPECT_EQ(said[2], expected[2]);
    EXPECT_EQ(said[3].rfind("Endo: 14 needed, ", 0), 0u) << said[3];
    EXPECT_EQ(said[4], expected[4]);
}

TEST_F(LabScreenTest, AnEngineIndexPastTheTableIsHeldAtTheLastRating) {
    korv3::LabScreen* screen = enter();
    ASSERT_NE(screen, nullptr);
    config()->engine_index = 79;
    screen->refresh(0);
    EXPECT_EQ(config()->engine_index, 78);
    EXPECT_GT(config()->mass(0), 0.0) << "the held engine weighs what the table says";
}

TEST_F(LabScreenTest, InChooseOnlyModeNothingIsEdited) {
    korv3::LabScreen* screen = enter(true);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->config_buttons[3]->enabled, 0) << "CONFIG_SAVE";
    const std::int32_t index = config()->engine_index;
    screen->on_command(20, 1, 0);
    EXPECT_EQ(config()->engine_index, index) << "the engine toggles do nothing";
    screen->on_command(3, 1, 0);
    screen->on_command(18, 1, 2);
    const std::int32_t weapons = config()->weapon_count();
    ASSERT_GT(screen->unassigned.item_count(), 0);
    EXPECT_NE(screen->unassigned.grey_font, 0);
    for (const auto& row : screen->unassigned.items)
        EXPECT_EQ(row.font, screen->unassigned.grey_font) << "greyed";
    screen->unassigned.select(0);
    EXPECT_EQ(config()->weapon_count(), weapons);
}

TEST_F(LabScreenTest, AnImportForAnotherChassisIsRefusedAndATakenNameGetsANumber) {
    korv3::LabScreen* screen = enter();
    ASSERT_NE(screen, nullptr);
    korv3::LabState& lab = korv3::GameStates::instance().lab;
    const std::size_t before = chassis_list()->configs.size();

    korv3::MechConfig foreign(2, "Foreign");
    const std::uint32_t foreign_copy = engine.config_copy("Foreign", engine.handle_for(&foreign));
    EXPECT_FALSE(lab.take_import(foreign_copy));
    EXPECT_EQ(chassis_list()->configs.size(), before) << "not joined to this chassis's list";
    EXPECT_EQ(screen->message, "The imported loadout is for another chassis.");

    const std::string stock = config()->name;
    korv3::MechConfig same(1, stock.c_str());
    const std::uint32_t same_copy = engine.config_copy(stock.c_str(), engine.handle_for(&same));
    EXPECT_TRUE(lab.take_import(same_copy));
    ASSERT_EQ(chassis_list()->configs.size(), before + 1);
    EXPECT_EQ(chassis_list()->configs.back()->name, stock + "7");
    EXPECT_FALSE(lab.take_import(0)) << "no valid loadout changes nothing";
    EXPECT_EQ(chassis_list()->configs.size(), before + 1);
}

}  // namespace

namespace {

// A saved configuration the limited store cannot supply carries 574 after
// its name; with an unlimited store it does not.
TEST_F(LabScreenTest, AConfigurationTheStoreCannotSupplyIsMarked) {
    korv3::LabScreen* screen = enter();
    ASSERT_NE(screen, nullptr);
    auto needs = std::make_unique<korv3::MechConfig>(1, "Needs");
    needs->user_made = 1;
    std::unique_ptr<korv3::ConfigItem> gun = korv3::make_item(1);
    gun->set_type(5);
    gun->variant = 2;
    needs->add_copy(gun.get(), 1);
    chassis_list()->configs.push_back(std::move(needs));
    screen->refresh(0);
    EXPECT_EQ(listed(*screen).back(), "Needs (short)");
    store.unlimited = true;
    screen->refresh(0);
    EXPECT_EQ(listed(*screen).back(), "Needs");
}

// Choosing another configuration while the mech's has unsaved changes asks
// 493 first; any answer but yes keeps everything.
TEST_F(LabScreenTest, UnsavedChangesAreAskedAboutBeforeTheyAreLost) {
    korv3::LabScreen* screen = enter();
    ASSERT_NE(screen, nullptr);
    auto other = std::make_unique<korv3::MechConfig>(1, "Other");
    other->user_made = 1;
    chassis_list()->configs.push_back(std::move(other));
    screen->refresh(0);
    config()->changed = 1;
    screen->refresh(0);
    EXPECT_EQ(screen->config_list.selection, -1) << "a changed configuration highlights no row";
    const std::int32_t row = row_named(*screen, "Other");
    ASSERT_GE(row, 0);
    engine.answer = 2;
    screen->config_list.select(row);
    EXPECT_EQ(engine.asked, std::vector<std::string>{"311 493"});
    EXPECT_NE(config()->name, "Other") << "no: the configuration stays";
    EXPECT_EQ(config()->changed, 1);
    engine.answer = 1;
    screen->config_list.select(row);
    EXPECT_EQ(config()->name, "Other");
    EXPECT_EQ(engine.asked.size(), 2u);
    // Unchanged, no question.
    screen->config_list.select(0);
    EXPECT_EQ(engine.asked.size(), 2u);
}

// ICON_ACCEPT is off while any mech's configuration breaks the rules.
TEST_F(LabScreenTest, AcceptIsOffWhileAConfigurationIsInvalid) {
    korv3::LabScreen* screen = enter();
    ASSERT_NE(screen, nullptr);
    screen->refresh(0);
    EXPECT_EQ(screen->page_icons[6]->enabled, 1);
    config()->armor_tons = 100.0f;  // far past the chassis's mass
    screen->refresh(0);
    EXPECT_EQ(screen->page_icons[6]->enabled, 0);
}

// A stored skin index past the chassis's skins selects the last one and is written back.
TEST_F(LabScreenTest, ASkinIndexPastTheListTakesTheLast) {
    korv3::LabScreen* screen = enter();
    ASSERT_NE(screen, nullptr);
    ASSERT_GE(screen->skins.count(), 1);
    pilot.action->player.first = 9;
    screen->refresh(0);
    EXPECT_EQ(screen->skins.selection, screen->skins.count() - 1);
    EXPECT_EQ(pilot.action->player.first, screen->skins.count() - 1);
    pilot.action->player.first = -3;
    screen->refresh(0);
    EXPECT_EQ(screen->skins.selection, 0);
}

// Accepting gives the edited mech's chassis item back and pops the state.
TEST_F(LabScreenTest, AcceptingTakesTheLentChassisBack) {
    korv3::LabScreen* screen = enter();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(store.find_base(1), nullptr);
    pilot.action->player.lab_flag = 1;
    screen->on_command(6, 1, 0);
    EXPECT_EQ(store.find_base(1), nullptr) << "the chassis lent for the edit is gone again";
    EXPECT_EQ(pilot.action->player.lab_flag, 0);
}

// The mech icon shows its chassis's pictures and name, lit with the pilot
// glow while its mech is edited; the open page's icon is lit with the icon
// glow; the side panels take their wide pictures on the chassis page and
// their narrow ones on the criticals page; leaving gives every picture back.
TEST_F(LabScreenTest, IconsAndPanelsShowTheirPicturesAndGiveThemBack) {
    const std::string key = korv3::mech_key(1);
    qimg::Image* green = host.add_picture("icon_" + key + "_green", 40, 30);
    qimg::Image* grey = host.add_picture("icon_" + key + "_grey", 40, 30);
    qimg::Image* red = host.add_picture("icon_" + key + "_red", 40, 30);
    qimg::Image* dialog_icon = host.add_picture("mech_icon", 40, 30);
    qimg::Image* page = host.add_picture("page", 20, 20);
    qimg::Image* page_lit = host.add_picture("page_lit", 20, 20);
    qimg::Image* panel = host.add_picture("panel", 200, 300);
    qimg::Image* single = host.add_picture("panel_single", 200, 300);
    qimg::Image* wide = host.add_picture("panel_double", 300, 300);
    host.add_picture("glow", 30, 30);
    host.add_picture("pilot_glow", 50, 40);
    korv3::LabScreen* screen = enter();
    ASSERT_NE(screen, nullptr);
    korv3::MechButton& icon = *screen->mech_icons[0];
    EXPECT_EQ(icon.chassis, 1);
    EXPECT_EQ(icon.normal_picture, green);
    EXPECT_EQ(icon.disabled_picture, grey);
    EXPECT_EQ(icon.activate_picture, red);
    EXPECT_EQ(icon.picture, red) << "the edited mech's icon is lit";
    EXPECT_EQ(host.refs[dialog_icon], 0) << "the dialog's picture is given back";
    EXPECT_STREQ(icon.name_text.text, "Badger");
    EXPECT_FALSE(icon.name_text.flags & qtwod::kHidden);
    EXPECT_EQ(icon.name_text.x(), 100);
    EXPECT_EQ(icon.name_text.y(), 80) << "just under the picture";
    EXPECT_FALSE(screen->pilot_glow.flags & qtwod::kHidden);
    EXPECT_EQ(screen->pilot_glow.x(), 94);
    EXPECT_EQ(screen->pilot_glow.y(), 43);
    icon.leave();
    EXPECT_EQ(icon.picture, red) << "the pointer leaving keeps it lit";
    icon.set_chassis(1, false, nullptr);
    EXPECT_EQ(icon.picture, green);
    icon.set_chassis(1, true, &screen->pilot_glow);

    korv3::HelpButton& chassis_icon = *screen->page_icons[0];
    EXPECT_EQ(chassis_icon.picture, page_lit) << "the open page's icon is lit";
    EXPECT_FALSE(screen->icon_glow.flags & qtwod::kHidden);
    EXPECT_EQ(screen->icon_glow.x(), 27);
    EXPECT_EQ(screen->icon_glow.y(), 36);
    EXPECT_EQ(screen->panels[1].picture, wide);
    EXPECT_EQ(screen->panels[2].picture, wide);
    screen->on_command(3, 1, 0);
    EXPECT_EQ(chassis_icon.picture, page) << "a page left dims its icon";
    EXPECT_EQ(screen->panels[1].picture, single);
    EXPECT_EQ(screen->panels[2].picture, single);
    screen->on_command(0, 1, 0);
    EXPECT_EQ(screen->panels[1].picture, wide);

    korv3::GameStates::instance().lab.leave();
    for (qimg::Image* p : {green, grey, red, dialog_icon, page, page_lit, panel, single, wide})
        EXPECT_EQ(host.refs[p], 0) << host.name_of(p);
}

// The chassis rows show their chassis's tonnage 175 pixels right of the row,
// green, and red on the selected row under the selection bar.
TEST_F(LabScreenTest, TheChassisRowsShowTheirTonnage) {
    host.fonts["lab_large_greenR"] = 21;
    host.fonts["lab_large_redR"] = 22;
    table.texts[3463] = "Anvil";
    qloc::install_table(&table);
    store.add_base(5);
    korv3::LabScreen* screen = enter();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->chassis_list.count(), 2);
    char badger[16], anvil[16];
    std::snprintf(badger, sizeof badger, "%.1f", static_cast<double>(korv3::mech_mass(1)));
    std::snprintf(anvil, sizeof anvil, "%.1f", static_cast<double>(korv3::mech_mass(5)));
    const std::int32_t selected = screen->chassis_list.selection;
    ASSERT_GE(selected, 0);
    korv3::FileRow& other_row = *screen->chassis_list.rows[static_cast<std::size_t>(1 - selected)];
    ASSERT_NE(other_row.attached, nullptr);
    auto* tonnage = static_cast<qtwod::Text*>(other_row.attached);
    EXPECT_STREQ(tonnage->text,
                 screen->chassis_list.entries[static_cast<std::size_t>(other_row.entry)].text == "Badger"
                     ? badger
                     : anvil);
    EXPECT_EQ(tonnage->font_number, 21);
    EXPECT_EQ(tonnage->x(), other_row.x() + 175);
    EXPECT_EQ(tonnage->y(), other_row.y());
    ASSERT_NE(screen->chassis_list.selected_row, nullptr);
    ASSERT_NE(screen->chassis_list.selected_row->attached, nullptr);
    auto* chosen = static_cast<qtwod::Text*>(screen->chassis_list.selected_row->attached);
    EXPECT_STREQ(chosen->text, badger) << "the mech's chassis is the selected row";
    EXPECT_EQ(chosen->font_number, 22);
}

// The item lists' rows take their fonts: the unassigned rows their unit mass
// and count in the mass font, greyed rows in the grey and count fonts; the
// assigned list's headers the large font (the selected one the selected
// font), fixed parts the static font, a user configuration's items the normal
// font with their total mass and count in the mass font; in choose-only mode
// every item the static font with its columns in the count font.
// The unassigned list's own buttons, bound from its entry, are the player's
// way to the other kinds and orders: each kind button lists its kind and is
// the checked one; the sort buttons order the rows; the titles show the free
// spaces only when the configuration has neither Endo-Steel nor ferro-fibrous.
TEST_F(LabScreenTest, TheUnassignedListsKindAndSortButtonsChangeItsRows) {
    korv3::LabScreen* screen = enter();
    ASSERT_NE(screen, nullptr);
    screen->on_command(3, 1, 0);   // the criticals page
    screen->on_command(18, 1, 2);  // the left arm
    korv3::LabPlacingList& list = screen->unassigned;
    for (const auto& b : list.kind_buttons) EXPECT_FALSE(b->flags & qtwod::kHidden);
    for (const auto& b : list.sort_buttons) EXPECT_FALSE(b->flags & qtwod::kHidden);
    EXPECT_EQ(list.kind_buttons[0]->checked, 1);  // weapons at first
    ASSERT_GE(list.titles.labels.size(), 3u);
    EXPECT_FALSE(list.titles.labels[0]->flags & qtwod::kHidden);
    EXPECT_TRUE(list.titles.labels[1]->flags & qtwod::kHidden);
    struct Case {
        std::size_t button;  // SELECT_WEAPON, SELECT_AMMO, SELECT_EQUIP, SELECT_ARMOR
        std::int32_t kind;
        bool armour;
    };
    for (const Case& c : {Case{1, 2, false}, Case{2, 3, false}, Case{3, 3, true}, Case{0, 1, false}}) {
        SCOPED_TRACE(c.button);
        list.kind_buttons[c.button]->click();
        EXPECT_EQ(screen->item_kind, c.kind);
        EXPECT_EQ(screen->armour_mode, c.armour);
        for (std::size_t k = 0; k < list.kind_buttons.size(); ++k)
            EXPECT_EQ(list.kind_buttons[k]->checked, k == c.button ? 1 : 0) << k;
        for (const korv3::LabItem& row : list.items) EXPECT_EQ(kind_of(row.id), c.kind) << row.text;
        // Armour mode hides the assigned list.
        EXPECT_EQ((screen->assigned.flags & qtwod::kHidden) != 0, c.armour);
    }
    static constexpr std::int32_t kKeys[4] = {0, 2, 1, 3};
    for (std::size_t i = 0; i < list.sort_buttons.size(); ++i) {
        list.sort_buttons[i]->click();
        EXPECT_EQ(screen->item_sort, kKeys[i]) << i;
    }
    // Hidden with its page.
    screen->on_command(0, 1, 0);
    for (const auto& b : list.kind_buttons) EXPECT_TRUE(b->flags & qtwod::kHidden);
    EXPECT_TRUE(list.titles.flags & qtwod::kHidden);
    korv3::GameStates::instance().lab.leave();
}

TEST_F(LabScreenTest, TheItemListsRowsTakeTheirFonts) {
    const std::pair<const char*, std::int32_t> fonts[] = {{"normal", 31}, {"selected", 32}, {"large", 33},
                                                          {"static", 34}, {"mass", 35},     {"count", 36}};
    for (const auto& [name, number] : fonts) host.fonts[name] = number;
    for (const bool choose_only : {false, true}) {
        SCOPED_TRACE(choose_only ? "choose-only" : "editing");
        korv3::LabScreen* screen = enter(choose_only);
        ASSERT_NE(screen, nullptr);
        config()->user_made = 1;
        if (korv3::ConfigItem* jets = config()->add_equipment(11, 2, 1)) jets->location_index = 4;
        screen->on_command(3, 1, 0);
        screen->on_command(18, 1, 2);
        ASSERT_GT(screen->unassigned.item_count(), 0);
        for (const korv3::LabItem& row : screen->unassigned.items) {
            const korv3::ConfigItem* item = engine.item_by_id(row.id).item;
            ASSERT_NE(item, nullptr);
            char mass[16];
            std::snprintf(mass, sizeof mass, "%.1f", static_cast<double>(item->mass(1)));
            EXPECT_EQ(row.columns[0], mass);
            EXPECT_EQ(row.columns[1], std::to_string(item->count));
            const bool greyed = row.font == screen->unassigned.grey_font;
            EXPECT_EQ(row.column_font, greyed ? 36 : 35);
            EXPECT_EQ(row.value_font, greyed ? 36 : 0);
        }
        // The row widgets show the columns.
        const korv3::LabItemRow& first = *screen->unassigned.rows[0];
        EXPECT_STREQ(first.second_text.text, screen->unassigned.items[0].columns[0].c_str());
        EXPECT_FALSE(first.second_text.flags & qtwod::kHidden);
        EXPECT_EQ(first.second_text.font_number, screen->unassigned.items[0].column_font);

        bool saw_header = false, saw_selected = false, saw_fixed = false, saw_item = false;
        for (const korv3::LabItem& row : screen->assigned.items) {
            if (row.id >= 1 && row.id <= 8) {
                saw_header = true;
                saw_selected = saw_selected || row.id == 2;
                EXPECT_EQ(row.font, row.id == 2 ? 32 : 33) << "location " << row.id;
            } else if (row.id == 0) {
                saw_fixed = true;
                EXPECT_EQ(row.font, 34) << row.text;
            } else {
                saw_item = true;
                const korv3::ConfigItem* item = engine.item_by_id(row.id).item;
                ASSERT_NE(item, nullptr);
                char mass[16];
                std::snprintf(mass, sizeof mass, "%.1f", static_cast<double>(item->mass(item->count)));
                EXPECT_EQ(row.columns[0], mass) << row.text;
                EXPECT_EQ(row.font, choose_only ? 34 : 31) << row.text;
                EXPECT_EQ(row.column_font, choose_only ? 36 : 35) << row.text;
            }
        }
        EXPECT_TRUE(saw_header && saw_selected && saw_fixed && saw_item);
        korv3::GameStates::instance().lab.leave();
    }
}

// A lab scene whose mechs are bare nodes and whose draws are counted.
class CountingLabScene : public korv3::LabScene {
public:
    void load_lab_world() override {}
    qcls::Node* copy_mech_model(std::int32_t index) override {
        copied.push_back(index);
        return qcls::object3d_create();
    }
    std::int32_t motion_count(std::int32_t) override { return -1; }
    void* make_motion(std::int32_t, qcls::Node*, std::int32_t) override { return nullptr; }
    void switch_motion(qcls::Node*, void*, void*) override {}
    void delete_motion(void*) override {}
    void finish_motions(std::int32_t) override {}
    void draw(const korv3::LabWorld&) override { ++draws; }
    std::vector<std::int32_t> copied;
    int draws = 0;
};

// The frame after a chassis was chosen shows that chassis's model in the 3D
// view, with the skin the skin cycle shows, and draws it every frame; leaving
// gives the skin's textures back.
TEST_F(LabScreenTest, TheViewShowsThePendingChassisModelInTheChosenSkin) {
    CountingLabScene scene;
    engine.lab_scene = &scene;
    const korv3::SkinTable* skins = korv3::definition_skins(korv3::mech_definition(1));
    ASSERT_NE(skins, nullptr);
    ASSERT_FALSE(skins->skins.empty());
    ASSERT_FALSE(skins->skins[0]->textures.empty());
    const std::int32_t refs_before = skins->skins[0]->textures[0]->refs;
    korv3::LabScreen* screen = enter();
    ASSERT_NE(screen, nullptr);
    korv3::LabState& lab = korv3::GameStates::instance().lab;
    EXPECT_EQ(lab.pending_chassis, 1);
    (void)lab.frame();
    EXPECT_EQ(lab.pending_chassis, korv3::LabState::kNoChassis);
    ASSERT_NE(lab.current_model, 0u);
    EXPECT_EQ(engine.old_read32(lab.current_model + korv3::kLabRecordIndex), 1u) << "the chassis's model";
    EXPECT_EQ(korv3::lab_view_state().current, lab.current_model);
    EXPECT_EQ(korv3::lab_view_state().highlighted, lab.current_model);
    EXPECT_EQ(scene.copied, (std::vector<std::int32_t>{1}));
    ASSERT_NE(engine.lab_world(), nullptr);
    const korv3::LabMech& mech = engine.lab_world()->mechs.at(lab.current_model);
    ASSERT_NE(mech.skin, nullptr) << "the skin cycle's skin is on the mech";
    ASSERT_GE(screen->skins.selection, 0);
    EXPECT_EQ(mech.skin->textures, engine
                                       .object_for_handle<korv3::SkinEntry>(static_cast<std::uint32_t>(
                                           screen->skins.value_at(screen->skins.selection)))
                                       ->textures);
    EXPECT_EQ(scene.draws, 1);
    (void)lab.frame();
    EXPECT_EQ(scene.draws, 2) << "drawn every frame";
    EXPECT_EQ(scene.copied.size(), 1u) << "the model is made once";
    lab.leave();
    EXPECT_EQ(skins->skins[0]->textures[0]->refs, refs_before);
    engine.lab_scene = nullptr;
}

// A mech without a chassis (a new campaign's, before the player picks one)
// lends the store no chassis: the chassis list offers only what the store holds.
TEST_F(LabScreenTest, AMechWithoutAChassisLendsTheStoreNone) {
    pilot.action->player.mech = -1;
    store.add_base(1);
    korv3::LabScreen* screen = enter();
    ASSERT_NE(screen, nullptr);
    std::int32_t chassis_items = 0;
    for (const auto& item : store.items) {
        if (item->kind() != 0) continue;
        ++chassis_items;
        EXPECT_EQ(item->type(), 1);
    }
    EXPECT_EQ(chassis_items, 1);
    ASSERT_EQ(screen->chassis_list.count(), 1);
    EXPECT_EQ(screen->chassis_list.entries[0].text, "Badger");
    EXPECT_EQ(screen->mech_icons[0]->chassis, -1) << "the icon shows no chassis";
}

// Leaving the lab unloads its sound bank.
TEST_F(LabScreenTest, LeavingUnloadsTheLabsSoundBank) {
    auto& banks = qsnd::sound_state().banks;
    auto bank = std::make_unique<qsnd::Bank>();
    bank->name = "MECHLAB";
    banks.push_back(std::move(bank));
    qsnd::Bank* lab_bank = banks.back().get();
    ASSERT_NE(enter(), nullptr);
    EXPECT_EQ(lab_bank->loaded, 1);
    korv3::GameStates::instance().lab.leave();
    EXPECT_EQ(lab_bank->loaded, 0);
    banks.pop_back();
}

}  // namespace

namespace {

std::int32_t placed(const korv3::MechConfig& c) {
    std::int32_t sum = 0;
    for (std::int32_t a : c.armor) sum += a;
    return sum;
}

// The distribute button is on exactly while the placed points differ from
// those the tonnage gives; removing half a ton spreads the points again only
// when the places hold more than the new tonnage gives.
TEST_F(LabScreenTest, TheArmourBlocksButtons) {
    korv3::LabScreen* screen = enter();
    ASSERT_NE(screen, nullptr);
    korv3::MechConfig& c = *config();
    c.user_made = 1;
    c.ferro = 0;
    c.armor_tech = 2;
    c.add_equipment(1, 2, 4);
    c.armor_tons = 2.0f;  // 32 points
    for (std::int32_t& a : c.armor) a = 0;
    screen->refresh(0);
    EXPECT_EQ(screen->armour->distribute.enabled, 1);
    screen->armour->distribute.click();
    EXPECT_EQ(placed(c), 32);
    EXPECT_EQ(screen->armour->distribute.enabled, 0) << "every point placed";
    ASSERT_EQ(screen->armour->labels.size(), 27u);
    EXPECT_STREQ(screen->armour->labels[3]->text, "Standard");
    EXPECT_STREQ(screen->armour->labels[4]->text, "32 points");
    EXPECT_STREQ(screen->armour->labels[6]->text, "0 points") << "none left to place";
    EXPECT_STREQ(screen->armour->labels[19]->text, "9") << "the head's maximum";
    EXPECT_STREQ(screen->armour->labels[20]->text, std::to_string(korv3::lab_place_maximum(1, 0)).c_str());
    ASSERT_FALSE(screen->armour->remove.labels.empty());
    EXPECT_STREQ(screen->armour->remove.labels[0]->text, "2.0 tons");

    // The places hold more than 1.5 tons give: spread again.
    screen->armour->remove.click();
    EXPECT_FLOAT_EQ(c.armor_tons, 1.5f);
    EXPECT_EQ(placed(c), 24);
    ASSERT_NE(store.find_same(c.items.back().get()), nullptr) << "the half ton went back to the store";
    // Fewer placed than the tonnage gives: the places stay.
    for (std::int32_t& a : c.armor) a = 0;
    c.armor[0] = 5;
    screen->armour->remove.click();
    EXPECT_FLOAT_EQ(c.armor_tons, 1.0f);
    EXPECT_EQ(c.armor[0], 5);
    EXPECT_EQ(placed(c), 5);
}

TEST_F(LabScreenTest, InChooseOnlyModeTheArmourArrowsAndRemovalAreOff) {
    korv3::LabScreen* screen = enter(true);
    ASSERT_NE(screen, nullptr);
    screen->refresh(0);
    screen->armour->show(-1.0f);
    EXPECT_EQ(screen->armour->remove.enabled, 0);
    for (const auto& t : screen->armour->toggles) EXPECT_EQ(t->enabled, 0);
}

}  // namespace

namespace {

// The chassis list sorted by mass and by name (by number without the fixes)
// keeps the mech's chassis highlighted.
TEST_F(LabScreenTest, TheChassisListsSortsKeepTheMechsChassisHighlighted) {
    table.texts[3458] = "Zed";    // chassis 0, 20 t
    table.texts[3463] = "Anvil";  // chassis 5, 45 t
    qloc::install_table(&table);
    store.add_base(5);
    store.add_base(0);
    korv3::LabScreen* screen = enter();
    ASSERT_NE(screen, nullptr);
    auto rows = [&] {
        std::vector<std::string> out;
        for (const auto& e : screen->chassis_list.entries) out.push_back(e.text);
        return out;
    };
    screen->on_command(32, 1, 0);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Zed", "Badger", "Anvil"}));
    EXPECT_EQ(screen->chassis_list.selection, 1);
    const std::uint8_t fixes = korv3::switches().fixes;
    korv3::switches().fixes = 1;
    screen->on_command(31, 1, 0);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Anvil", "Badger", "Zed"})) << "by name with the fixes";
    EXPECT_EQ(screen->chassis_list.selection, 1);
    korv3::switches().fixes = 0;
    screen->on_command(31, 1, 0);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Zed", "Badger", "Anvil"})) << "by number without the fixes";
    EXPECT_EQ(screen->chassis_list.selection, 1);
    korv3::switches().fixes = fixes;
}

// Choosing another chassis while the configuration has unsaved changes asks 493 first.
TEST_F(LabScreenTest, ChoosingAnotherChassisAsksBeforeUnsavedChangesGo) {
    store.add_base(0);
    korv3::LabScreen* screen = enter();
    ASSERT_NE(screen, nullptr);
    config()->changed = 1;
    std::int32_t other = -1;
    for (std::int32_t i = 0; i < screen->chassis_list.count(); ++i)
        if (i != screen->chassis_list.selection) other = i;
    ASSERT_GE(other, 0);
    engine.answer = 2;
    screen->chassis_list.select(other);
    EXPECT_EQ(engine.asked, std::vector<std::string>{"311 493"});
    EXPECT_EQ(pilot.action->player.mech, 1) << "no: the chassis stays";
    engine.answer = 1;
    screen->chassis_list.select(other);
    EXPECT_EQ(pilot.action->player.mech, 0);
}

}  // namespace

namespace {

// Rating up is off at the chassis's largest rating and down at its
// smallest; the kind toggles are off for a stock configuration; the mech
// data shows the total in the alternate font once it passes the maximum.
TEST_F(LabScreenTest, TheTablesFollowTheConfiguration) {
    korv3::LabScreen* screen = enter();
    ASSERT_NE(screen, nullptr);
    korv3::MechConfig& c = *config();
    struct Case {
        std::int32_t index;
        bool user;
        std::int32_t up, down, kind;
    };
    const Case cases[] = {
        {78, false, 0, 1, 0},  // rating 400, the largest a definition gives
        {8, true, 1, 0, 1},    // rating 50, the smallest
        {20, true, 1, 1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        c.engine_index = k.index;
        c.user_made = k.user ? 1 : 0;
        screen->refresh(0);
        EXPECT_EQ(screen->engine_table.toggles[0]->enabled, k.up);
        EXPECT_EQ(screen->engine_table.toggles[1]->enabled, k.down);
        EXPECT_EQ(screen->engine_table.toggles[2]->enabled, k.kind);
        EXPECT_EQ(screen->engine_table.toggles[3]->enabled, k.kind);
        EXPECT_STREQ(screen->engine_table.rows[0]->value.text, std::to_string(10 + 5 * k.index).c_str());
    }
    c.engine_index = 20;
    c.armor_tons = 0;
    screen->refresh(0);
    EXPECT_FALSE(screen->mech_data->overweight);
    const double most = korv3::mech_mass(1);
    EXPECT_STREQ(screen->mech_data->rows[3]->value.text, korv3::LabTable::decimal(most).c_str());
    EXPECT_STREQ(screen->mech_data->rows[1]->value.text,
                 korv3::LabTable::decimal(110.0 / most * 10.8).c_str())
        << "walking speed: rating / mass x 10.8";
    c.armor_tons = static_cast<float>(most);
    screen->refresh(0);
    EXPECT_TRUE(screen->mech_data->overweight);
    EXPECT_STREQ(screen->chassis_data->rows[9]->value.text, korv3::LabTable::decimal(most).c_str());
}

}  // namespace

namespace {

class KeyEngine : public LabEngine {
public:
    using LabEngine::LabEngine;
    std::int32_t key_down(std::int32_t key) override { return key == held ? 1 : 0; }
    std::int32_t held = 0;
};

std::int32_t loadouts_in(const std::filesystem::path& dir) {
    std::int32_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
        if (e.path().extension() == ".k3c") ++n;
    return n;
}

// Ctrl+X exports the configuration as a loadout and Ctrl+I imports one, each
// once for as long as it is held; in choose-only mode the keys do nothing.
TEST_F(LabScreenTest, TheLoadoutKeysActOnceAPressAndOnlyOutsideChooseOnlyMode) {
    korv3::GameStates::virirod();
    KeyEngine keys(record_with(clock));
    korv3::register_menu_routines(keys);
    korv3::LabState& lab = korv3::GameStates::instance().lab;
    for (const bool stock_only : {true, false}) {
        SCOPED_TRACE(stock_only);
        lab.pilot = 0x100;
        lab.store = &store;
        lab.stock_only = stock_only;
        ASSERT_TRUE(lab.enter());
        keys.held = korv3::LabState::kExportKey;
        lab.lab_keys();
        lab.lab_keys();
        keys.held = 0;
        lab.lab_keys();
        EXPECT_EQ(loadouts_in(dir.path()), stock_only ? 0 : 1);
        if (!stock_only) {
            // Two loadouts to import; Ctrl+I held over two frames takes one of them.
            std::filesystem::path exported;
            for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
                if (e.path().extension() == ".k3c") exported = e.path();
            std::filesystem::create_directories(dir.path() / "import");
            std::filesystem::copy_file(exported, dir.path() / "import" / "a.k3c");
            std::filesystem::copy_file(exported, dir.path() / "import" / "b.k3c");
            const std::size_t before = chassis_list()->configs.size();
            keys.held = korv3::LabState::kImportKey;
            lab.lab_keys();
            lab.lab_keys();
            EXPECT_EQ(chassis_list()->configs.size(), before + 1) << "a held key imports once";
            keys.held = 0;
            lab.lab_keys();
            keys.held = korv3::LabState::kImportKey;
            lab.lab_keys();
            EXPECT_EQ(chassis_list()->configs.size(), before + 2) << "pressed again: the second";
        }
        lab.leave();
    }
    keys.release_menus();
}

}  // namespace
