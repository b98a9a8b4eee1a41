// The lab's shell widgets: the internal-structure cycle refuses a switch the
// configuration cannot take and otherwise changes it; the skin cycle shows
// the chosen skin; the name edit bar starts over the configuration list's
// selection bar and ends through the lab screen.

#include "korv3/app/lab/widgets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qloc/text_table.h"
#include "draxel/qtwod/tests/text_host.h"
#include "korv3/app/file_list.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/mechconfig/mech_config.h"

namespace {

using korv3::app_test::FakeClock;
using korv3::app_test::record_with;

// Records the screen lock calls in order, so the naming test can tell that a confirmed edit locks
// first and unlocks afterwards.
class ScreenEngine : public korv3::app_test::QuietEngine {
public:
    using QuietEngine::QuietEngine;
    void lock_screen() override { calls.push_back("lock"); }
    void unlock_screen(std::int32_t, std::int32_t, std::int32_t) override { calls.push_back("unlock"); }
    std::vector<std::string> calls;
};

// Stands in for the lab screen and writes each request from a widget into one list, which shows
// the order of the calls as well as their text.
class FakeLab : public korv3::LabWidgetOwner {
public:
    korv3::MechConfig* current_config() override { return config; }
    void show_message(const std::string& text) override { calls.push_back("message " + text); }
    void refresh_current() override { calls.push_back("refresh"); }
    void show_skin(std::int32_t index) override { calls.push_back("skin " + std::to_string(index)); }
    // Both ways of ending an edit arrive here and differ by the flag alone. The bar is left as it
    // is, so a test can end the same edit more than once.
    void finish_edit(korv3::LabEditBar&, bool cancelled) override {
        calls.push_back(cancelled ? "cancelled" : "confirmed");
    }
    korv3::MechConfig* config = nullptr;
    std::vector<std::string> calls;
};

class LabWidgetsTest : public ::testing::Test {
protected:
    LabWidgetsTest() : engine(record_with(clock)) {
        qtwod::set_current_host(&host);
        // The first text takes two whole numbers, needed and free spaces. The second takes a
        // string, because the tons are formatted before they are put in.
        table.texts = {{3537, "Endo-Steel needs %1!d! spaces, %2!d! free"}, {3538, "%1!s! tons too heavy"}};
        qloc::install_table(&table);
    }
    ~LabWidgetsTest() override {
        // The table and the host are members of the fixture, so the global pointers to them are
        // cleared before they are destroyed.
        qloc::install_table(nullptr);
        qtwod::set_current_host(nullptr);
    }
    FakeClock clock;
    qtwod_test::TextHost host;
    qloc::TextTable table;
    ScreenEngine engine;
    FakeLab lab;
};

TEST_F(LabWidgetsTest, SwitchingEndoSteelOnNeedsItsFreeSpaces) {
    korv3::MechConfig config(-1, "Test");  // an unknown chassis: tech 3, 10 tons
    config.free_total = 20;                // 20 less the engine's 6: 14 free, just enough
    lab.config = &config;
    korv3::LabEndoCycle cycle(&engine);
    cycle.add("STANDARD", 0);
    cycle.add("ENDO-STEEL", 1);
    cycle.lab = &lab;
    // Choosing directly asks the lab for nothing here: the record checked further down holds the
    // message from the step alone.
    cycle.select(0);
    ASSERT_EQ(config.free_spaces(), 14);
    EXPECT_EQ(korv3::endo_switch_refusal(config), "");

    config.free_total = 19;
    EXPECT_EQ(korv3::endo_switch_refusal(config), "Endo-Steel needs 14 spaces, 13 free");
    // The refusal is decided before the selection moves. With 19 - 6 = 13 spaces free against 14
    // needed, the lab gets the message but no refresh, and the configuration keeps its value.
    cycle.step(1);
    EXPECT_EQ(cycle.selection, 0) << "refused: the cycle stays";
    EXPECT_EQ(config.endo_steel, 0);
    EXPECT_EQ(lab.calls, std::vector<std::string>{"message Endo-Steel needs 14 spaces, 13 free"});

    lab.calls.clear();
    config.free_total = 20;
    cycle.step(1);
    EXPECT_EQ(cycle.selection, 1);
    EXPECT_EQ(config.endo_steel, 1);
    // An accepted switch also marks the configuration as changed, then asks the lab to refresh
    // once.
    EXPECT_EQ(config.changed, 1);
    EXPECT_EQ(lab.calls, std::vector<std::string>{"refresh"});
}

TEST_F(LabWidgetsTest, SwitchingEndoSteelOffMustKeepTheMassWithinTheChassis) {
    korv3::MechConfig config(-1, "Test");
    config.endo_steel = 1;
    config.armor_tons = 1.0f;
    const double max_mass = 10.0;
    // The mass after the switch: the total without part 3, plus a tenth of the chassis's 10 tons,
    // so 1 ton, in its place.
    const double standard = config.mass(-1) - config.mass(3) + max_mass * 0.1;
    ASSERT_LE(standard, max_mass) << "the fixture's light mech fits";
    EXPECT_EQ(korv3::endo_switch_refusal(config), "");

    config.armor_tons = static_cast<float>(max_mass);  // far past the chassis's mass
    const double heavy = config.mass(-1) - config.mass(3) + max_mass * 0.1;
    char excess[32];
    // One decimal, as the message shows it. The excess is computed from the configuration's own
    // masses, so the expected text follows them.
    std::snprintf(excess, sizeof excess, "%.1f", heavy - max_mass);
    EXPECT_EQ(korv3::endo_switch_refusal(config), std::string(excess) + " tons too heavy");

    // Nothing at all without a lab screen, a selection or a configuration.
    korv3::LabEndoCycle cycle(&engine);
    cycle.add("STANDARD", 0);
    cycle.add("ENDO-STEEL", 1);
    cycle.select(1);
    cycle.step(1);
    EXPECT_EQ(cycle.selection, 1);
    // The lab is now there but its configuration is null, which stops the step just as the missing
    // lab did.
    cycle.lab = &lab;
    cycle.step(1);
    EXPECT_EQ(cycle.selection, 1);
    EXPECT_TRUE(lab.calls.empty());
}

TEST_F(LabWidgetsTest, TheSkinCycleShowsTheChosenSkin) {
    korv3::LabSkinList skins(&engine);
    skins.add("DESERT", 1);
    skins.add("ARCTIC", 2);
    skins.lab = &lab;
    // The lab is told the row's index and not its value: the step lands on index 1, whose value is
    // 2, and "skin 1" is recorded.
    skins.step(1);
    skins.select(0);
    EXPECT_EQ(lab.calls, (std::vector<std::string>{"skin 1", "skin 0"}));
    EXPECT_EQ(skins.selection, 0);
}

TEST_F(LabWidgetsTest, NamingStartsOverTheSelectionBarAndEndsThroughTheLab) {
    korv3::MechConfig named(-1, "Brawler");
    const std::uint32_t handle = engine.handle_for(&named);
    korv3::FileList list(&engine, 5);
    list.after_bind();
    // A row's value is the configuration's handle, and it is what start_edit takes as the thing to
    // name.
    list.add("Brawler", static_cast<std::int32_t>(handle));
    list.add("none", 0);
    korv3::LabEditBar bar(&engine);
    bar.lab = &lab;

    list.selection = -1;
    // A leftover value, so that the reset to 0 can be seen.
    bar.config = 77;
    bar.start_edit(list, true);
    EXPECT_EQ(bar.config, 0u) << "no selected row: nothing is named";

    list.selection = 0;
    // The configuration is taken from the row before the selection bar is looked for, so it is set
    // even though the edit does not start.
    bar.start_edit(list, true);
    EXPECT_EQ(bar.config, handle);
    EXPECT_EQ(bar.focused, 0) << "without a selection bar the edit does not start";

    list.bar_image = std::make_unique<qtwod::Image>();
    list.bar_image->move_to(40, 60);
    list.bar_image->show(-1.0f);
    bar.start_edit(list, true);
    // With the bar present, the edit takes over its place at 40, 60, hides it and starts with the
    // configuration's current name.
    EXPECT_EQ(bar.renaming, 1);
    EXPECT_STREQ(bar.editor.buffer, "Brawler");
    EXPECT_EQ(bar.x_, 40);
    EXPECT_EQ(bar.y_, 60);
    EXPECT_NE(list.bar_image->flags & qtwod::kHidden, 0u);
    EXPECT_EQ(bar.focused, 1);

    bar.on_escape();
    bar.on_enter();
    EXPECT_EQ(lab.calls, (std::vector<std::string>{"cancelled", "confirmed"}));
    EXPECT_TRUE(engine.calls.empty()) << "no display mode set: no lock";
    // The display mode is read when the edit ends, so setting it now makes the same key lock and
    // unlock the screen around the call to the lab.
    engine.old_write32(korv3::kOldDisplayMode, 3);
    bar.on_enter();
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"lock", "unlock"}));
    // Gives up the focus while the bar still exists, since it is a local of this test.
    bar.set_focus(false);
}

}  // namespace
