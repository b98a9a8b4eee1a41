/*
 * Drives the window the way a user would, through menu rows, form rows and buttons, then checks
 * where the values ended up. Results are read from the window's working copy, the fake's
 * parameters and recorded calls, the edited records that Apply keeps, and the archive copy that
 * Save writes. Tests that work on one page directly first fill it with `save` false, alter a
 * control and then store it with `save` true. The window's state is global, so it has to be open
 * before a row or a control is touched.
 */
#include "korv3/ai_editor/ai_editor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "korv3/ai/aiv_edit.h"
#include "korv3/ai/targets.h"
#include "korv3/ai/valve.h"
#include "korv3/ai_editor/tests/ai_editor_fixture.h"
#include "upgrades/editor/editor.h"
#include "upgrades/editor/editor_message.h"
#include "upgrades/editor/help.h"

namespace {

using namespace kv3test::ai_editor;
using korv3::ai_editor_state;

// The helpers are static because they work on the global window state. Apart from edit_vehicles,
// they expect that state to exist, so a test opens the window first.
class AiEditorTest : public AiEditorFixture {
protected:
    // The main menu's " EDIT VEHICLES", as the user chooses it.
    static void edit_vehicles() {
        const korv3::EditorMenu& menu = korv3::editor_main_menu();
        for (int i = 0; i < menu.count; ++i) {
            // The row is matched by its text, leading space included, so its position in the menu
            // may change.
            if (std::string(menu.rows[i].text) == " EDIT VEHICLES") {
                menu.rows[i].command(0, menu);
                return;
            }
        }
        FAIL() << "no EDIT VEHICLES row";
    }
    // A missing label is recorded as a failure, but a reference still has to be returned, so the
    // test runs on with the first row.
    static korv3::FormField& row(const std::string& label) {
        for (korv3::FormField& f : ai_editor_state->form.fields)
            if (f.label == label) return f;
        ADD_FAILURE() << "no row " << label;
        return ai_editor_state->form.fields.front();
    }
    // The user changes a row: its value is set, then its callback runs.
    static void change(const std::string& label, int value) {
        korv3::FormField& f = row(label);
        *f.int_value = value;
        ai_editor_state->form.field_changed(f);
    }
    // No callback runs here. The new text is noticed when the page is next stored, for example by
    // Apply or by picking another vehicle.
    static void type(const std::string& label, const std::string& text) { *row(label).text = text; }
    // Reaches the page's exchange map by control id, not the form row. The page index is not
    // checked and must be 0 to 11.
    static korv3::FieldState& field(int page, int id) {
        return korv3::editor_field(ai_editor_state->page_fields[static_cast<std::size_t>(page)], id);
    }
    static std::string message() {
        if (!korv3::editor_window_is_open(&ai_editor_state->message_form)) return "";
        return ai_editor_state->message_form.fields.at(0).label;
    }
    // Closes the window and drops the open archive, the kept edits and the loaded aiv file, so the
    // record can come only from the saved copy. Call it last in a test, as ai_editor_state is no
    // longer usable afterwards.
    static korv3::ai::AivRecord saved_record(const char* name) {
        korv3::ai_editor_close();
        qrdr::archives_end();
        qrdr::archives_reset();
        korv3::ai::aiv_file().clear_edits();
        korv3::ai::aiv_file().unload();
        EXPECT_TRUE(qrdr::archive_open(copy_path().c_str(), false));
        EXPECT_TRUE(korv3::ai::aiv_file().load());
        korv3::ai::AivRecord r;
        EXPECT_NE(korv3::ai::aiv_record_load(&r, name), nullptr);
        return r;
    }
};

TEST_F(AiEditorTest, EditVehiclesBuildsTheWindowAndListsTheVehicles) {
    edit_vehicles();
    ASSERT_NE(ai_editor_state, nullptr);
    const korv3::EditorForm& form = ai_editor_state->form;
    EXPECT_EQ(form.title, "Mech AI");
    EXPECT_TRUE(korv3::editor_window_is_open(&form));
    // The total also pins the two rows that follow the pages' own: "Pause" at 101 and the save
    // status at 102.
    ASSERT_EQ(form.fields.size(), 103u);
    EXPECT_EQ(form.fields[0].choices, (std::vector<std::string>{"player", "tank", "scout"}));
    EXPECT_EQ(form.fields[101].label, "Pause");
    EXPECT_EQ(form.fields[102].label, "##saved");
    std::vector<std::string> buttons;
    for (const korv3::FormButton& b : form.buttons) buttons.push_back(b.label);
    EXPECT_EQ(buttons, (std::vector<std::string>{"OK", "Apply", "Refresh", "Save"}));
    EXPECT_EQ(ai_editor_state->current_page, 0);
    EXPECT_EQ(ai_editor_state->current_strategy_page, 7);
    // "Strategy" keeps its kinds in case-insensitive order.
    EXPECT_EQ(field(2, 1233).options.texts(),
              (std::vector<std::string>{"Circle", "Direct", "Jump", "Random Move", "Zig Zag"}));
    // Choosing it again only raises the window.
    korv3::AiEditorState* first = ai_editor_state;
    edit_vehicles();
    EXPECT_EQ(ai_editor_state, first);
}

TEST_F(AiEditorTest, WithoutInstalledHooksNothingIsListedOrChanged) {
    korv3::set_vehicle_editor_hooks(nullptr);
    // With null installed, the accessor still returns a usable object that reports no player, so
    // callers can use it without a null check.
    EXPECT_FALSE(korv3::vehicle_editor_hooks()->has_player());
    edit_vehicles();
    ASSERT_NE(ai_editor_state, nullptr);
    EXPECT_TRUE(ai_editor_state->vehicles.empty());
    EXPECT_EQ(ai_editor_state->form.fields.size(), 103u);
    // Net 4 exists, so a missing net is not what keeps "Send home" from acting.
    qnet::Object net(4);
    ai_editor_state->params.net_number = 4;
    row("Send home").on_change();
    change("Pause", 1);
    ai_editor_state->form.press("Save");
    // The text is "not saved: " followed by the reason, and it appears both in the window and on
    // the editor's message line.
    EXPECT_EQ(ai_editor_state->save_status, "not saved: no vehicle applied");
    EXPECT_EQ(korv3::editor_message_line(), "not saved: no vehicle applied");
}

TEST_F(AiEditorTest, ApplyPutsTheTeamOnTheVehicleAndKeepsTheRecordAndSaveWritesTheCopy) {
    edit_vehicles();
    change("##vehicle", 1);  // tank
    change("##pages", 1);
    // The 3 comes from the tank's record in the archive; the fake's running parameters were not
    // given a skin.
    EXPECT_EQ(field(1, 1284).text, "3");
    type("Skin", "7");
    type("Team number", "5");
    ai_editor_state->form.press("Apply");
    ASSERT_EQ(fake_.teams.size(), 1u);
    // The expected masks come from the same function as the product's, so this checks which masks
    // are handed over, not how team 5 maps to bits.
    const korv3::TeamMasks m = korv3::team_masks(5);
    EXPECT_EQ(fake_.teams[0].entity, &fake_.objects[1]);
    EXPECT_EQ(fake_.teams[0].own, m.own);
    EXPECT_EQ(fake_.teams[0].friends, m.friends);
    EXPECT_EQ(fake_.teams[0].foes, m.enemies);
    EXPECT_EQ(fake_.params[1].skin, 7);
    // Apply alone makes the record load return 7 and 5, although nothing has been written to disk
    // yet. Save then carries the kept record into the copy.
    korv3::ai::AivRecord kept;
    ASSERT_NE(korv3::ai::aiv_record_load(&kept, "tank"), nullptr);
    EXPECT_EQ(kept.skin, 7);
    EXPECT_EQ(kept.team, 5);

    ai_editor_state->form.press("Save");
    EXPECT_EQ(ai_editor_state->save_status, "saved into the copy");
    const korv3::ai::AivRecord copy = saved_record("tank");
    EXPECT_EQ(copy.skin, 7);
    EXPECT_EQ(copy.team, 5);
}

// Differs from the old game: picking another vehicle without a change
// applied the shown one all the same.
TEST_F(AiEditorTest, PickingAnotherVehicleWithoutAChangeWritesNothing) {
    edit_vehicles();
    // Leaving a page stores it and compares its controls with what the last fill left. Untouched
    // controls therefore must not set `changed`.
    change("##pages", 1);
    EXPECT_FALSE(ai_editor_state->changed);
    change("##pages", 0);
    EXPECT_FALSE(ai_editor_state->changed);
    change("##vehicle", 1);
    EXPECT_FALSE(ai_editor_state->changed);
    change("##vehicle", 2);
    EXPECT_TRUE(fake_.teams.empty());
    // This reason shows that the picks kept no edited record either, beyond making no team call.
    EXPECT_EQ(korv3::aiv_save_edits().texts[3], "no vehicle applied");
    // A changed field is applied when another vehicle is picked.
    type("Activation range", "123");
    change("##vehicle", 0);
    // The edit goes to the scout, which was shown when the text was typed, and not to the player
    // being picked.
    ASSERT_EQ(fake_.teams.size(), 1u);
    EXPECT_EQ(fake_.teams[0].entity, &fake_.objects[2]);
    // The running vehicle holds the range squared: 123 typed on the page becomes 15129.
    EXPECT_FLOAT_EQ(fake_.params[2].activation_range, 123.0f * 123.0f);
}

// Differs from the old game: showing a page set an out-of-range check value
// to 0 in the working copy.
TEST_F(AiEditorTest, AFillKeepsACheckValueItCannotShow) {
    fake_.params[2].always_active = 3;  // scout: no record in aiv.qrd
    edit_vehicles();
    change("##vehicle", 2);
    EXPECT_EQ(field(0, 1231).value, 0);
    EXPECT_EQ(ai_editor_state->params.always_active, 3);
    // The control still holds the 0 that its fill left, so the store treats it as unchanged and
    // keeps the 3. Once the control is set to 1, the store does write it.
    ASSERT_TRUE(korv3::ai_editor_exchange(0, true));
    EXPECT_EQ(ai_editor_state->params.always_active, 3);
    field(0, 1231).value = 1;
    ASSERT_TRUE(korv3::ai_editor_exchange(0, true));
    EXPECT_EQ(ai_editor_state->params.always_active, 1);
}

TEST_F(AiEditorTest, FailedChecksShowTheirMessagesAndKeepWhatWasWrittenBefore) {
    // Several inputs sit just past a limit: 33 characters against 32, and a skin of 101 against
    // 100.
    const struct {
        int page;
        int id;
        std::string typed;
        std::string message;
    } cases[] = {
        {0, 1209, "abc", "Please enter a number."},
        {1, 1117, "x", "Please enter an integer."},
        {1, 1111, "-3", "Please enter a positive integer."},
        {1, 1243, std::string(33, 'p'), "Please enter no more than 32 characters."},
        {1, 1284, "101", "Please enter an integer between 0 and 100."},
        {2, 1272, "1500", "Please enter a number between 0 and 1000."},
    };
    edit_vehicles();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh fill clears the bad text of the case before. Four cases share page 1, and an
        // earlier bad field could otherwise stop the store first.
        ASSERT_TRUE(korv3::ai_editor_exchange(c.page, false));
        field(c.page, c.id).text = c.typed;
        EXPECT_FALSE(korv3::ai_editor_exchange(c.page, true));
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(ai_editor_state->message_form.title, "Mech AI##message");
        EXPECT_TRUE(ai_editor_state->message_form.modal);
        // Closing the message here ensures that the next case reads its own message and not this
        // one.
        ai_editor_state->message_form.press("OK");
        EXPECT_EQ(message(), "");
    }
    // "Firing Accuracy" is written before its check, the fields after it are not.
    ASSERT_TRUE(korv3::ai_editor_exchange(2, false));
    const float second = ai_editor_state->params.p11_value;
    field(2, 1272).text = "1500";
    field(2, 1274).text = "0.75";
    // A false result does not mean an untouched working copy: 1500 is already in p10_value, while
    // the 0.75 was not reached.
    EXPECT_FALSE(korv3::ai_editor_exchange(2, true));
    EXPECT_EQ(ai_editor_state->params.p10_value, 1500.0f);
    EXPECT_EQ(ai_editor_state->params.p11_value, second);
    // A skin out of range is not written.
    ASSERT_TRUE(korv3::ai_editor_exchange(1, false));
    const std::int32_t skin = ai_editor_state->params.skin;
    field(1, 1284).text = "101";
    EXPECT_FALSE(korv3::ai_editor_exchange(1, true));
    EXPECT_EQ(ai_editor_state->params.skin, skin);
    // The fill sets this limit on the control. The 33 characters got past it above because the
    // test wrote the text directly.
    EXPECT_EQ(field(1, 1243).max_length, 32);
}

TEST_F(AiEditorTest, RangeToTeamWordsAndTheValveScratchEntry) {
    edit_vehicles();
    korv3::AiEditorState& s = *ai_editor_state;
    // Both 1 and 2 count as "player" in the list, so a value of 2 does not survive a fill and a
    // store: it comes back as 1.
    s.params.wake_on_player = 2;
    ASSERT_TRUE(korv3::ai_editor_exchange(0, false));
    EXPECT_EQ(field(0, 1229).options.selected, 0);  // "player"
    ASSERT_TRUE(korv3::ai_editor_exchange(0, true));
    EXPECT_EQ(s.params.wake_on_player, 1);
    for (const auto& [team, tidy] : {std::pair{37, 161}, {33, 1}, {32, 32}}) {
        s.params.team = team;
        // The tidying is done in the working copy during the fill, so merely showing a page can
        // change params.team.
        ASSERT_TRUE(korv3::ai_editor_exchange_shown(false));
        EXPECT_EQ(s.params.team, tidy) << team;
    }
    // "Set" with no choice stores "open".
    ASSERT_TRUE(korv3::ai_editor_exchange(6, false));
    EXPECT_EQ(field(6, 1194).text, "3600");  // the scratch entry, not in edit form
    field(6, 1178).value = -1;
    ASSERT_TRUE(korv3::ai_editor_exchange(6, true));
    EXPECT_NE(s.scratch_entry.mode & korv3::ai::kConditionInvert, 0);
    // A new valve name makes the valve and its entry.
    change("##pages", 6);
    korv3::FieldState& valve = field(6, 1176);
    // With no list entry selected, the typed text is what names the valve.
    valve.options.select(-1);
    valve.text = "gate_a";
    row("Valve").on_commit();
    EXPECT_NE(korv3::ai::valve_find("gate_a"), nullptr);
    EXPECT_EQ(s.valve_name, "gate_a");
    ASSERT_NE(s.params.conditions, nullptr);
    ASSERT_EQ(s.params.conditions->size(), 1u);
    // Compared by address: edits on the page now go to the new entry in the working copy and no
    // longer to the scratch entry.
    EXPECT_EQ(&korv3::ai_editor_current_vlist(), &s.params.conditions->back());
    // The new entry is in edit form, so it shows 60 where the scratch entry showed 3600.
    EXPECT_EQ(field(6, 1194).text, "60");
    EXPECT_GE(valve.options.selected, 0);
}

TEST_F(AiEditorTest, SendHomeRefreshTeamChoiceAndPause) {
    // Constructing the object is enough to register it under number 3; the recorded move must
    // later carry this same address.
    qnet::Object net(3);
    edit_vehicles();
    korv3::AiEditorState& s = *ai_editor_state;
    change("##vehicle", 1);
    change("##pages", 1);
    s.params.net_number = 3;
    s.params.start_heading = 90.0f;
    row("Send home").on_change();
    ASSERT_EQ(fake_.moves.size(), 1u);
    EXPECT_EQ(fake_.moves[0].entity, &fake_.objects[1]);
    EXPECT_EQ(fake_.moves[0].net, &net);
    // The working copy keeps degrees, while the game side is given radians, so 90 arrives as pi /
    // 2.
    EXPECT_FLOAT_EQ(fake_.moves[0].heading, static_cast<float>(M_PI / 2));

    // Friend with the player's friends at bits 1 and 4 takes team 1; Other
    // with friends 1 and 2 and foes 3 takes team 0.
    fake_.friends = 0x12;
    change("Team", 2);
    change("Team", 0);
    EXPECT_EQ(s.params.team, 1);
    // 0x6 is bits 1 and 2 and 0x8 is bit 3, so number 0 is in neither mask.
    fake_.friends = 0x6;
    fake_.foes = 0x8;
    change("Team", 2);
    EXPECT_EQ(s.params.team, 0);

    fake_.names = {"new", "scout", "tank", "player"};
    s.form.press("Refresh");
    // The shown vehicle is followed by its name: the tank moves from index 1 to 2, although index
    // 1 is still a valid entry, now the scout. The open tab stays as it was.
    EXPECT_EQ(s.current_vehicle, 2);
    EXPECT_EQ(s.form.fields[0].choices.size(), 4u);
    EXPECT_EQ(s.shown_tab, 1);

    change("Pause", 1);
    // The check's new value is passed on as the call's first argument, 1 to pause and 0 to go on.
    EXPECT_EQ(fake_.app_calls, (std::vector<std::int32_t>{1}));
    change("Pause", 0);
    EXPECT_EQ(fake_.app_calls, (std::vector<std::int32_t>{1, 0}));
}

TEST_F(AiEditorTest, ApplyLeavesTheRunningHealthSwitchAndTheOverridesReturnToGrey) {
    edit_vehicles();
    korv3::AiEditorState& s = *ai_editor_state;
    change("##vehicle", 1);
    const bool health_before = (fake_.params[1].flags & korv3::ai::kLowHealthTest) != 0;
    change("##pages", 3);
    // The control is set opposite to the running flag, so after Apply the record and the running
    // vehicle must differ, whatever the flag started as.
    field(3, 1222).value = health_before ? 0 : 1;
    s.form.press("Apply");
    EXPECT_EQ((fake_.params[1].flags & korv3::ai::kLowHealthTest) != 0, health_before);
    korv3::ai::AivRecord kept;
    ASSERT_NE(korv3::ai::aiv_record_load(&kept, "tank"), nullptr);
    EXPECT_EQ((kept.flags & korv3::ai::kLowHealthTest) != 0, !health_before);

    change("##pages", 0);
    const std::int32_t recorded = kept.attack_enabled;
    field(0, 1257).value = recorded != 0 ? 0 : 1;  // "Enable Now" on or off
    s.form.press("Apply");
    EXPECT_EQ(fake_.params[1].attack_enabled, recorded != 0 ? 0 : 1);
    ASSERT_NE(korv3::ai::aiv_record_load(&kept, "tank"), nullptr);
    // "Enable Now" acts on the running vehicle alone. The stored value stays, so the next start of
    // the mission is not affected by it.
    EXPECT_EQ(kept.attack_enabled, recorded);
    // 2 is the grey state in which the override starts; the working value and the control both
    // have to return to it.
    EXPECT_EQ(s.enable_now, 2);
    EXPECT_EQ(field(0, 1257).value, 2);
}

TEST_F(AiEditorTest, TheHomeNetListShowsAndPicksTheNet) {
    qnet::Object three(3);
    qnet::Object five(5);
    edit_vehicles();
    korv3::AiEditorState& s = *ai_editor_state;
    // The list is filled when the window opens, before page 1 is shown, so the nets have to exist
    // by then.
    EXPECT_EQ(field(1, 1238).options.texts(), (std::vector<std::string>{"net_03", "net_05"}));
    s.params.net_number = 5;
    change("##pages", 1);
    EXPECT_EQ(field(1, 1238).options.selected, 1);
    EXPECT_EQ(field(1, 1117).text, "5");
    // Picking from the list writes the net number and also refreshes the number's text field, so
    // the two controls stay in step.
    change("Home Net", 0);
    EXPECT_EQ(s.params.net_number, 3);
    EXPECT_EQ(field(1, 1117).text, "3");
    s.params.net_number = 7;  // no such net
    ASSERT_TRUE(korv3::ai_editor_exchange(1, false));
    // An unknown number selects nothing, instead of falling back to the first net and misreporting
    // the home.
    EXPECT_EQ(field(1, 1238).options.selected, -1);
}

TEST_F(AiEditorTest, EveryRowButtonAndTabHasItsTip) {
    edit_vehicles();
    const korv3::EditorForm& form = ai_editor_state->form;
    for (const korv3::FormField& f : form.fields) {
        // Plain text rows need no tip. A tab bar is looked up tab by tab, under "tab " plus the
        // tab's name.
        if (f.kind == korv3::FormField::kText) continue;
        if (f.kind == korv3::FormField::kTabBar) {
            for (const std::string& t : f.choices)
                EXPECT_NE(korv3::editor_tip("Mech AI", "tab " + t), nullptr) << t;
            continue;
        }
        // Tips are found by window title and label, so renaming or adding a row needs a matching
        // tip entry.
        EXPECT_NE(korv3::editor_tip("Mech AI", f.label), nullptr) << f.label;
    }
    for (const korv3::FormButton& b : form.buttons)
        EXPECT_NE(korv3::editor_tip("Mech AI", b.label), nullptr) << b.label;
    EXPECT_NE(korv3::editor_tip("Mech AI##message", "OK"), nullptr);
}

TEST_F(AiEditorTest, AnUnwiredGameOpensNothing) {
    // SetUp has already wired the entry, so it is cleared here. The menu row is still found and
    // run, but it must leave no window behind.
    korv3::game_command_callbacks().vehicle_ai_editor = nullptr;
    edit_vehicles();
    EXPECT_EQ(ai_editor_state, nullptr);
    EXPECT_TRUE(korv3::editor_windows().empty());
}

TEST_F(AiEditorTest, TheMissionsEndClosesTheWindowAndDropsItsEdits) {
    edit_vehicles();
    ASSERT_NE(ai_editor_state, nullptr);
    change("##pages", 1);
    type("Skin", "7");
    // The window opens on the first vehicle, so this keeps an edited record for "player". Without
    // it, the checks after the mission's end would have nothing to prove.
    ai_editor_state->form.press("Apply");
    korv3::editor_mission_end();
    EXPECT_EQ(ai_editor_state, nullptr);
    EXPECT_TRUE(korv3::editor_windows().empty());
    // Nothing of this mission's vehicles reaches the next mission's save.
    EXPECT_EQ(korv3::aiv_save_edits().texts[3], "no vehicle applied");
    EXPECT_EQ(korv3::ai::aiv_file().edited_record("player"), nullptr);
}

}  // namespace
