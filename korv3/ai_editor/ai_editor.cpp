/*
 * Runs the in-game window that edits the AI values of the mission's vehicles. ai_editor_load reads
 * a vehicle's record into the state's params, the page functions move values between params and
 * the controls in either direction, and ai_editor_apply writes params back to the aiv edits and
 * the running brain. The form's rows point straight into the window state, so a page has to be
 * saved into params before it is refilled or another takes its place. ai_editor_save applies first
 * and then writes the edits out.
 */
#include "korv3/ai_editor/ai_editor.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "draxel/qarchive/archive.h"
#include "draxel/qreader/entries.h"
#include "korv3/ai/aiv_edit.h"
#include "korv3/ai/inout.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/region.h"
#include "korv3/ai/targets.h"
#include "korv3/ai/valve.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/mech_tables.h"
#include "upgrades/editor/editor.h"
#include "upgrades/editor/editor_message.h"

namespace korv3 {

// The one open window, or null while it is closed. Code that a callback may reach late tests this
// pointer before using st().
AiEditorState* ai_editor_state = nullptr;
// The vehicle whose values the pages hold. The vehicle list changes current_vehicle before its
// callback runs, so pick_vehicle needs this to know which one to apply.
int ai_editor_last_shown = 0;

namespace {

constexpr double kRadiansPerDegree = 0.01745329251994;
// Indexed by movement_kind. The Strategy list is searched by these same texts, so both have to
// stay alike.
constexpr const char* kMovementKinds[5] = {"Direct", "Zig Zag", "Circle", "Jump", "Random Move"};

VehicleEditorHooks& hooks() {
    return *vehicle_editor_hooks();
}

void set_bit(std::uint8_t& bits, std::uint8_t bit, bool on) {
    bits = static_cast<std::uint8_t>(on ? (bits | bit) : (bits & ~bit));
}

// What a check shows for a value: out of range (3 or more, or negative) 0,
// else the value up to the check's limit.
std::int32_t shown_check(const FieldState& state, std::int32_t value) {
    // The cast turns a negative value into a large one, so a single test covers both ends. -1 and
    // 3 show 0, and 2 shows 1 on a check with limit 1 but 2 on one with limit 2.
    return static_cast<std::uint32_t>(value) > 2 ? 0 : std::min(value, state.check_limit);
}

// Differs from the old game: a fill set a check's out-of-range value to 0 in
// the working copy and a store wrote the check back whatever it held, so
// merely showing a page changed what the next Apply wrote; the check now
// shows unticked and the value is kept until the user changes the check.
void check(DataExchange& dx, std::int32_t id, std::int32_t& member) {
    FieldState& state = editor_field(*dx.fields, id);
    if (!dx.save) {
        std::int32_t shown = member;
        dx.check_field(id, shown);
        return;
    }
    // Compares with what the fill showed, not with the member. A member of 5 shows 0: left
    // unticked it reads back 0 and the 5 stays, ticked it reads back 1 and replaces the 5.
    const std::int32_t before = shown_check(state, member);
    std::int32_t stored = member;
    dx.check_field(id, stored);
    if (stored != before) member = stored;
}

void flag(DataExchange& dx, std::int32_t id, std::uint8_t& bits, std::uint8_t bit) {
    std::int32_t v = (bits & bit) != 0 ? 1 : 0;
    dx.check_field(id, v);
    // Only a save changes the bits, and any state other than 0 sets the bit.
    if (dx.save) set_bit(bits, bit, v != 0);
}

FieldState& field(DataExchange& dx, std::int32_t id) {
    return editor_field(*dx.fields, id);
}

// Gives the chosen entry, or null when nothing valid is selected. The pointer goes into the list's
// own entries, so it must not be kept across a refill of the list.
const OptionList::Entry* selected(FieldMap& fields, std::int32_t id) {
    OptionList& list = editor_field(fields, id).options;
    if (list.selected < 0 || list.selected >= static_cast<std::int32_t>(list.entries.size())) return nullptr;
    return &list.entries[static_cast<std::size_t>(list.selected)];
}

AiEditorState& st() {
    // Does not test for null, so it may be used only while the window is open.
    return *ai_editor_state;
}

// ---- The page exchanges.

void page_p1(DataExchange& dx) {
    ai::AiParams& p = st().params;
    check(dx, 1231, p.always_active);
    dx.float_field(1209, p.activation_range);
    dx.float_field(1212, p.arrive_distance);
    check(dx, 1217, p.attack_enabled);
    dx.float_field(1210, p.attack_range);
    dx.float_field(1214, p.near_distance);
    dx.float_field(1211, p.leash_range);
    check(dx, 1251, p.inert);
    // This check has a third state, 2, which ai_editor_apply takes as leaving the running brain's
    // value as it is. It is kept in the window state because it is not part of the record.
    dx.check_field(1257, st().enable_now);
    OptionList& range_to = field(dx, 1229).options;
    if (dx.save) {
        // The list is not sorted, so its places are fixed: 0 is "player" and stores 1, while 1 is
        // "nearest enemy" and stores 0. A save with nothing selected stores 0 too.
        p.wake_on_player = range_to.selected == 0 ? 1 : 0;
    } else {
        range_to.select(p.wake_on_player == 0 ? 1 : 0);
    }
}

// The home net shown in the world while "Show" is on, the boundary display
// while "Show InOut" is, and the net selected in the "Home Net" list.
void show_home_net() {
    AiEditorState& s = st();
    qnet::Object* net = qnet::find_net(s.params.net_number);
    if (s.show_net != 0) {
        s.net_view.show(dynamic_cast<ai::AiNet*>(net));
    } else {
        s.net_view.close();
    }
    if (s.show_boundary == 0) {
        ai::show_inout(nullptr);
    } else if (ai::inout_display_absent()) {
        ai::show_inout("ionet");
    }
    OptionList& nets = editor_field(s.page_fields[1], 1238).options;
    if (net == nullptr) {
        nets.select(-1);
    } else {
        nets.find(ai::net_section_name(net->number));
    }
}

// The net selected in "Home Net" becomes the home net, shown while "Show" is on.
void pick_home_net() {
    AiEditorState& s = st();
    const OptionList::Entry* e = selected(s.page_fields[1], 1238);
    // With no selection the net number stays as it is, so a number that no listed net carries is
    // kept.
    if (e == nullptr) return;
    s.params.net_number = e->value;
    if (s.show_net != 0) {
        s.net_view.show(dynamic_cast<ai::AiNet*>(qnet::find_net(e->value)));
    } else {
        s.net_view.close();
    }
}

void page_p2(DataExchange& dx) {
    AiEditorState& s = st();
    ai::AiParams& p = s.params;
    // The pilot and the two flag bits are edited through plain copies in the window state, filled
    // here and written back at the end of a save. The pilot is optional, and an empty text stands
    // for none.
    if (!dx.save) {
        s.pilot_text = p.pilot.value_or("");
        s.objective_conditional = (p.flags & ai::kP12FlagA) != 0 ? 1 : 0;
        s.shutdown_on_start = (p.flags & ai::kP12FlagB) != 0 ? 1 : 0;
    }
    dx.choice_field(1197, s.team_choice);
    std::uint32_t team = static_cast<std::uint32_t>(p.team);
    dx.positive_int_field(1111, team);
    p.team = static_cast<std::int32_t>(team);
    dx.float_field(1200, p.start_position[0]);
    dx.float_field(1201, p.start_position[1]);
    dx.float_field(1203, p.start_heading);
    dx.float_field(1202, p.start_position[2]);
    dx.int_field(1117, p.net_number);
    dx.text_field(1243, s.pilot_text);
    dx.max_chars(s.pilot_text, 32);
    dx.check_field(1249, s.show_net);
    dx.check_field(1275, s.objective_conditional);
    dx.check_field(1276, s.shutdown_on_start);
    flag(dx, 1279, p.flags, ai::kCanConfigure);
    std::int32_t boundary = s.show_boundary;
    dx.check_field(1282, boundary);
    if (dx.save) s.show_boundary = boundary != 0 ? 1 : 0;
    // Two bits are shown as one check with three states, and 0x02 wins when both are set. Flags of
    // 0x07 show state 2; changing the check to state 1 stores (0x07 & ~0x03) | 0x01 = 0x05, so the
    // other bits survive.
    std::int32_t lancemate = (p.squad_flags & 0x02) != 0 ? 2 : (p.squad_flags & 0x01);
    dx.check_field(1283, lancemate);
    if (dx.save) {
        const std::uint8_t bits = lancemate == 2 ? 0x02 : lancemate == 1 ? 0x01 : 0x00;
        p.squad_flags = static_cast<std::uint8_t>((p.squad_flags & ~0x03) | bits);
    }
    // The exchange works on a copy, and params takes the value only after the range check has run.
    std::int32_t skin = p.skin;
    dx.int_field(1284, skin);
    dx.int_range(skin, 0, 100);
    if (dx.save) p.skin = skin;
    if (dx.save) {
        if (const OptionList::Entry* e = selected(*dx.fields, 1274)) p.chassis = e->value;
        if (const OptionList::Entry* e = selected(*dx.fields, 1273)) p.p10_flag = e->value;
        // Runs after the Net ID box was read above, so a net selected in the list decides the
        // number.
        pick_home_net();
        if (s.pilot_text.empty()) {
            p.pilot.reset();
        } else {
            p.pilot = s.pilot_text;
        }
        set_bit(p.flags, ai::kP12FlagA, s.objective_conditional == 1);
        set_bit(p.flags, ai::kP12FlagB, s.shutdown_on_start == 1);
    } else {
        FieldMap& f = s.page_fields[1];
        // The configuration: the entry whose value is p10 item 2.
        OptionList& configs = editor_field(f, 1273).options;
        // The selection is cleared first, so a stored number that no entry carries shows nothing
        // instead of the choice left from before.
        configs.select(-1);
        for (std::size_t i = 0; i < configs.entries.size(); ++i) {
            if (configs.entries[i].value == p.p10_flag) configs.select(static_cast<std::int32_t>(i));
        }
        show_home_net();
        // -1 stands for the "default" entry; other values are found by their chassis key.
        editor_field(f, 1274).options.find(p.chassis == -1 ? "default" : mech_key(p.chassis));
    }
}

void page_attack(DataExchange& dx) {
    AiEditorState& s = st();
    ai::AiParams& p = s.params;
    // The strategy page sits inside this one and moves in the same direction, so saving or filling
    // Attack takes the shown strategy values along.
    if (s.current_strategy_page >= 0) (void)ai_editor_exchange(s.current_strategy_page, dx.save);
    dx.float_field(1234, p.circle_throttle);
    dx.float_field(1248, p.cruise_throttle);
    dx.float_field(1272, p.p10_value);
    dx.float_range(p.p10_value, 0.0f, 1000.0f);
    dx.float_field(1274, p.p11_value);
    OptionList& strategy = field(dx, 1233).options;
    if (dx.save) {
        const OptionList::Entry* e = selected(*dx.fields, 1233);
        // The entry's value is used and not its place, because the list is sorted by name. Kinds
        // outside 0 to 4 are not shown, and a save without a selection keeps them.
        if (e != nullptr && e->value >= 0 && e->value <= 4) p.movement_kind = e->value;
    } else if (p.movement_kind >= 0 && p.movement_kind <= 4) {
        strategy.find(kMovementKinds[p.movement_kind]);
    }
}

void page_retreat(DataExchange& dx) {
    ai::AiParams& p = st().params;
    dx.float_field(1213, p.low_health_level);
    flag(dx, 1224, p.flags, ai::kTimeLimitTest);
    flag(dx, 1221, p.flags, ai::kLeashTest);
    flag(dx, 1222, p.flags, ai::kLowHealthTest);
    flag(dx, 1271, p.flags, ai::kHealthLossTest);
    // The same value has a box on the first page. Changing pages saves the old page before the new
    // one is filled, so both boxes end up showing what was typed last.
    dx.float_field(1211, p.leash_range);
    dx.float_field(1215, p.engagement_time);
    dx.float_field(1254, p.rearm_delay);
    check(dx, 1253, p.rearm_delay_on);
    check(dx, 1252, p.rearm_stop);
    dx.float_field(1270, p.health_loss_limit);
}

void page_p5(DataExchange& dx) {
    AiEditorState& s = st();
    ai::AiParams& p = s.params;
    check(dx, 1246, p.avoid_on);
    dx.float_field(1230, p.station_near);
    dx.float_field(1228, p.station_far);
    dx.float_field(1223, p.scan_time_min);
    dx.float_field(1225, p.scan_time_max);
    dx.float_field(1226, p.manoeuvre_time_min);
    dx.float_field(1227, p.manoeuvre_time_max);
    dx.float_field(1247, p.jump_height);
    // These checks come in pairs: the first edits the value the record keeps, while the second,
    // held in the window state, changes the running brain once at the next Apply and leaves it
    // alone when at 2.
    check(dx, 1261, p.scan_aim);
    dx.check_field(1263, s.aim_set);
    check(dx, 1260, p.scan_hit);
    dx.check_field(1262, s.hit_set);
    check(dx, 1244, p.scan_time);
    dx.check_field(1245, s.time_set);
    dx.choice_field(1258, p.manoeuvre_kind);
    flag(dx, 1278, p.flags, ai::kP13Flag);
}

void page_fire(DataExchange& dx) {
    ai::AiParams& p = st().params;
    dx.float_field(1216, p.fire_delay_b);
    dx.float_field(1191, p.fire_delay_a);
    dx.float_field(1145, p.params_7);
    dx.float_field(1232, p.p4_value_3);
}

// Selects the condition's region in the list. A region whose name the list lacks is dropped from
// the condition, so the list has to be filled before this runs.
void show_region() {
    AiEditorState& s = st();
    ai::ParamCondition& e = ai_editor_current_vlist();
    OptionList& regions = editor_field(s.page_fields[6], 1177).options;
    if (e.region == nullptr) {
        regions.select(-1);
        return;
    }
    const char* name = e.region->name();
    if (regions.find(name != nullptr ? name : "") < 0) e.region = nullptr;
}

void page_valve(DataExchange& dx) {
    // The page edits the condition of the valve named in valve_name, or the scratch entry when no
    // condition carries that name.
    ai::ParamCondition& e = ai_editor_current_vlist();
    // The invert bit is shown as the first or second choice of the "Set" row, so 0 is "close
    // (zero)" and 1 is "open (one)".
    std::int32_t set_to = (e.mode & ai::kConditionInvert) != 0 ? 1 : 0;
    dx.choice_field(1178, set_to);
    if (dx.save) set_bit(e.mode, ai::kConditionInvert, set_to != 0);
    flag(dx, 1181, e.mode, ai::kConditionAmmo);
    dx.float_field(1193, e.ammo_level);
    flag(dx, 1182, e.mode, ai::kConditionHit);
    flag(dx, 1180, e.mode, ai::kConditionHealth);
    dx.float_field(1192, e.health_level);
    flag(dx, 1186, e.mode, ai::kConditionHeat);
    dx.float_field(1195, e.heat_level);
    flag(dx, 1188, e.region_mode, ai::kRegionInside);
    flag(dx, 1190, e.mode, ai::kConditionSight);
    dx.float_field(1196, e.sight_range);
    flag(dx, 1184, e.mode, ai::kConditionNear);
    dx.float_field(1194, e.near_range);
    flag(dx, 1256, e.mode, ai::kConditionAlways);
    flag(dx, 1189, e.region_mode, ai::kRegionOutside);
    if (dx.save) {
        FieldState& region = field(dx, 1177);
        // A region chosen from the list goes before typed text. Without a choice, an empty text or
        // "0" means no region, and other text names one.
        if (const OptionList::Entry* chosen = selected(*dx.fields, 1177)) {
            e.region = ai::region_find(chosen->text.c_str());
        } else if (region.text.empty() || region.text == "0") {
            e.region = nullptr;
        } else {
            e.region = ai::region_find(region.text.c_str());
            // A typed name that is not found is asked for with region_get. The list is filled
            // again after that, because show_region below drops a region it cannot find there.
            if (e.region == nullptr) e.region = ai::region_get(region.text.c_str());
            ai_editor_fill_regions();
        }
    }
    show_region();
}

void page_circle(DataExchange& dx) {
    // The same value stands behind the "Radius" boxes of Circle and Random Move and the "Target
    // Distance" box of Zig Zag.
    dx.float_field(1220, st().params.circle_radius);
}

void page_direct(DataExchange& dx) {
    dx.float_field(1212, st().params.arrive_distance);
    dx.float_field(1214, st().params.near_distance);
}

void page_jump(DataExchange& dx) {
    ai::AiParams& p = st().params;
    dx.float_field(1225, p.scan_time_max);
    dx.float_field(1223, p.scan_time_min);
    dx.float_field(1226, p.manoeuvre_time_min);
    dx.float_field(1227, p.manoeuvre_time_max);
}

void page_zigzag(DataExchange& dx) {
    dx.float_field(1220, st().params.circle_radius);
    dx.float_field(1219, st().params.circle_band);
}

using PageExchange = void (*)(DataExchange&);
// Indexed by page number: 0 to 6 are the main tabs in their order and 7 to 11 the strategy tabs.
// Random Move, page 11, shares the exchange of Circle. Moving an entry means changing the tab
// lists and page numbers in build too.
constexpr PageExchange kPages[kAiEditorPages] = {page_p1,     page_p2,   page_attack, page_retreat,
                                                 page_p5,     page_fire, page_valve,  page_circle,
                                                 page_direct, page_jump, page_zigzag, page_circle};

void show_message() {
    // A failure without text opens nothing, and neither does one that comes when the window is
    // gone.
    if (ai_editor_state == nullptr || ddx_failure().message.empty()) return;
    EditorForm& m = st().message_form;
    m = EditorForm{};
    m.title = "Mech AI##message";
    m.modal = true;
    FormField row;
    row.label = ddx_failure().message;
    row.kind = FormField::kText;
    m.fields.push_back(std::move(row));
    m.buttons.push_back(FormButton{"OK", [] {
                                       // The button may be pressed after the editor was closed, so
                                       // the state is tested before the form inside it is touched.
                                       if (ai_editor_state != nullptr)
                                           editor_window_close(&st().message_form);
                                   }});
    editor_window_open(&m);
}

// The team number decoded into its mask and packed again lowest bit first
// (37 = teams 5 and 1 becomes 161, 33 becomes 1), and the Team choice from
// the player's masks.
void tidy_team() {
    AiEditorState& s = st();
    const std::uint32_t mask = team_masks(static_cast<std::uint32_t>(s.params.team)).own;
    std::uint32_t word = 0;
    int place = 0;
    // Walking the bits upwards gives the order, five bits to a place. For teams 5 and 1 the mask
    // is 0x22: bit 1 goes to place 0 and bit 5 to place 1, giving 1 + 5 * 32 = 161. The seventh
    // place is shifted by 30, and an eighth would need 35, more than the word has.
    for (int bit = 0; bit < 32 && place < 7; ++bit) {
        if ((mask & (1u << bit)) == 0) continue;
        word |= static_cast<std::uint32_t>(bit) << (5 * place);
        ++place;
    }
    s.params.team = static_cast<std::int32_t>(word);
    // Friends are tested before foes, so a mask that touches both shows "Friend". Without a player
    // there are no masks to compare with and the choice stays as it was.
    if (hooks().has_player()) {
        if ((mask & hooks().player_friends()) != 0) {
            s.team_choice = 0;
        } else if ((mask & hooks().player_foes()) != 0) {
            s.team_choice = 1;
        } else {
            s.team_choice = 2;
        }
    }
}

// Whether the user changed a control since the page's fill: a text, a
// check's or choice's value or a list's selection.
bool controls_changed(const FieldMap& filled, const FieldMap& now) {
    for (const auto& [id, state] : now) {
        const auto was = filled.find(id);
        if (was == filled.end()) continue;
        if (was->second.text != state.text || was->second.value != state.value ||
            was->second.options.selected != state.options.selected)
            return true;
    }
    return false;
}

// Compares the two texts, the conditions and the plain values separately, so ai_editor_apply can
// leave the record or the brain untouched when nothing differs.
bool differs_for_apply(const ai::AiParams& a, const ai::AiParams& b) {
    return !ai::AiParams::text_equal(a.pilot, b.pilot) ||
           !ai::AiParams::text_equal(a.sound_tag, b.sound_tag) || !a.conditions_equal(b) || !a.block_equal(b);
}

void show_page(int& current, int& tab, int page, int tab_value) {
    // The old page is saved before the page number changes, and the new one is filled after. A
    // negative current page means there is nothing to save yet.
    if (current != page) {
        if (current >= 0) (void)ai_editor_exchange(current, true);
        current = page;
        tab = tab_value;
        (void)ai_editor_exchange(page, false);
    }
}

// ---- The form.

std::function<void()> guarded(void (*call)()) {
    // The test is made when the callback runs and not when it is made, since the window may have
    // been closed in between.
    return [call] {
        if (ai_editor_state != nullptr) call();
    };
}

// Page -1 marks the rows that belong to no tab: the vehicle list, the tab bar, the pause check and
// the status line.
FormField row(const std::string& label, std::uint32_t kind, int page) {
    FormField f;
    f.label = label;
    f.kind = kind;
    f.page = page;
    return f;
}

FormField text_row(const std::string& label, int page) {
    return row(label, FormField::kText, page);
}

// The row points at the text inside the page's field state. Typing changes that text alone, and
// params follows at the next saving exchange.
FormField box(const std::string& label, int page, std::int32_t id, bool read_only = false) {
    FieldState& state = editor_field(st().page_fields[static_cast<std::size_t>(page)], id);
    FormField f = row(label, FormField::kTextInput, page);
    f.text = &state.text;
    // The record's length is never negative; the row reads it as unsigned.
    f.max_length = reinterpret_cast<unsigned*>(&state.max_length);
    f.read_only = read_only;
    return f;
}

FormField check_row(const std::string& label, int page, std::int32_t id, FieldMap* fields = nullptr) {
    FieldState& state =
        editor_field(fields != nullptr ? *fields : st().page_fields[static_cast<std::size_t>(page)], id);
    FormField f = row(label, FormField::kMultiCheck, page);
    f.int_value = &state.value;
    // The limit is copied when the row is built, so ai_editor_create has to set the limits before
    // build runs. A limit of 2 gives the check its third state.
    f.states = static_cast<std::uint32_t>(state.check_limit);
    return f;
}

FormField list(const std::string& label, int page, std::int32_t id, void (*call)() = nullptr) {
    FieldState& state = editor_field(st().page_fields[static_cast<std::size_t>(page)], id);
    FormField f = row(label, FormField::kChoice, page);
    f.options = &state.options;
    // The form writes the new place straight into the list's selection, so a callback already
    // finds the new choice there.
    f.int_value = &state.options.selected;
    if (call != nullptr) f.on_change = guarded(call);
    return f;
}

FormField radio(const std::string& label, int page, std::int32_t id, std::vector<std::string> choices) {
    FieldState& state = editor_field(st().page_fields[static_cast<std::size_t>(page)], id);
    FormField f = row(label, FormField::kRadio, page);
    f.int_value = &state.value;
    f.choices = std::move(choices);
    return f;
}

FormField button(const std::string& label, int page, void (*call)()) {
    FormField f = row(label, FormField::kButton, page);
    f.on_change = guarded(call);
    return f;
}

void pick_vehicle() {
    AiEditorState& s = st();
    // By now the list has already stored the new vehicle while the pages still hold the old one.
    // With 2 shown and 5 picked, n is 5, the current vehicle is set back to 2 while 2 is applied,
    // and then 5 is made current and loaded.
    const int n = s.current_vehicle;
    // Differs from the old game: picking another vehicle applied the shown one
    // even when nothing was changed, rewriting its record with the values as
    // shown; it is applied now only when the pages changed it.
    (void)ai_editor_exchange_shown(true);
    // Read after the exchange above, which is what notices changes on the shown page, and before
    // the apply, which clears the mark.
    const bool changed = s.changed;
    s.current_vehicle = ai_editor_last_shown;
    if (changed) ai_editor_apply(ai_editor_last_shown);
    s.current_vehicle = n;
    ai_editor_last_shown = n;
    ai_editor_load(n);
}

void change_page() {
    // The tab bar writes shown_tab, while current_page still names the page whose controls were
    // filled last. That page is saved first so that its typed values are not lost.
    AiEditorState& s = st();
    const int n = s.shown_tab;
    if (n == s.current_page) return;
    if (s.current_page >= 0) (void)ai_editor_exchange(s.current_page, true);
    s.current_page = n;
    (void)ai_editor_exchange(n, false);
}

void change_strategy_page() {
    AiEditorState& s = st();
    // The strategy tabs 0 to 4 are pages 7 to 11, so the third tab, "Jump", is page 9.
    const int n = s.shown_strategy_tab + 7;
    if (n == s.current_strategy_page) return;
    if (s.current_strategy_page >= 0) (void)ai_editor_exchange(s.current_strategy_page, true);
    s.current_strategy_page = n;
    (void)ai_editor_exchange(n, false);
}

// Saving first brings the tick into the window state, from which the call gets its 1 or 0.
void pause_row() {
    (void)ai_editor_exchange_shown(true);
    (void)hooks().app_call(st().pause == 1 ? 1 : 0, 0);
}

void configuration_row() {
    (void)ai_editor_exchange(1, true);
    // The page is saved before this and filled after it, so text typed in its other boxes survives
    // while the display follows the new choice.
    if (const OptionList::Entry* e = selected(st().page_fields[1], 1273)) st().params.p10_flag = e->value;
    (void)ai_editor_exchange(1, false);
}

void chassis_row() {
    (void)ai_editor_exchange(1, true);
    if (const OptionList::Entry* e = selected(st().page_fields[1], 1274)) st().params.chassis = e->value;
    (void)ai_editor_exchange(1, false);
}

void home_net_row() {
    (void)ai_editor_exchange(1, true);
    pick_home_net();
    (void)ai_editor_exchange(1, false);
}

void net_edit_row() {
    (void)ai_editor_exchange_shown(true);
    net_editor_params();
}

void send_home() {
    AiEditorState& s = st();
    // Without a valid vehicle or an existing home net there is nothing to move or nowhere to move
    // it, and the button does nothing.
    qnet::Object* net = qnet::find_net(s.params.net_number);
    if (s.current_vehicle < 0 || s.current_vehicle >= static_cast<int>(s.vehicles.size()) || net == nullptr)
        return;
    // The page holds the heading in degrees and the hook gets radians: 90 becomes about 1.5708.
    const float heading = static_cast<float>(static_cast<double>(s.params.start_heading) * kRadiansPerDegree);
    hooks().move_entity(s.vehicles[static_cast<std::size_t>(s.current_vehicle)].entity, net,
                        s.params.start_position, heading);
}

void team_choice_row() {
    AiEditorState& s = st();
    // Remembered before the save overwrites it, so pressing the choice that is already set leaves
    // the team alone.
    const int before = s.team_choice;
    (void)ai_editor_exchange(1, true);
    if (s.team_choice == before) return;
    if (s.team_choice >= 0 && s.team_choice <= 2 && hooks().has_player()) {
        const std::uint32_t friends = hooks().player_friends();
        const std::uint32_t foes = hooks().player_foes();
        std::int32_t team = -1;
        // Takes the lowest team that fits the choice. With friends 0x06, "Friend" gives team 1;
        // "Other" gives the lowest bit in neither mask. If no bit fits, the team becomes -1.
        for (int bit = 0; bit < 32; ++bit) {
            const std::uint32_t b = 1u << bit;
            const bool hit = s.team_choice == 0   ? (friends & b) != 0
                             : s.team_choice == 1 ? (foes & b) != 0
                                                  : (friends & b) == 0 && (foes & b) == 0;
            if (hit) {
                team = bit;
                break;
            }
        }
        // The single number replaces the whole packed word, so a vehicle that was in several teams
        // is then in one.
        s.params.team = team;
    }
    (void)ai_editor_exchange(1, false);
}

void team_number_row() {
    (void)ai_editor_exchange(1, true);
    // Runs between the save and the fill, so the box shows the packed number and the Team choice
    // follows it.
    tidy_team();
    (void)ai_editor_exchange(1, false);
}

void typed_valve() {
    const OptionList::Entry* e = selected(st().page_fields[6], 1176);
    // Picking from the list has already run ai_editor_pick_valve, so a commit that leaves the same
    // name does not run it again.
    if (e != nullptr && e->text == st().valve_name) return;
    ai_editor_pick_valve();
}

// The windows and the net viewer point into the state, so they are closed and removed before it is
// deleted. The global is cleared first, which makes guarded callbacks do nothing. Unapplied values
// are lost, and the caller must not use the state afterwards.
void close_window() {
    AiEditorState* s = ai_editor_state;
    if (s == nullptr) return;
    editor_window_close(&s->form);
    editor_window_close(&s->message_form);
    net_viewer_remove(&s->net_view);
    ai_editor_state = nullptr;
    delete s;
}

void build() {
    AiEditorState& s = st();
    // The form is built anew from the current vehicles. Its rows point into the window state, so
    // the state has to outlive the form, and the field states must not be replaced while it is
    // shown.
    s.form = EditorForm{};
    s.form.title = "Mech AI";
    s.vehicle_names.clear();
    // A null name becomes an empty text and is not skipped, which keeps the places equal to those
    // in s.vehicles. The copies also let ai_editor_refresh find the vehicle again.
    for (const EditableEntity& v : s.vehicles) s.vehicle_names.emplace_back(v.name != nullptr ? v.name : "");
    std::vector<FormField>& r = s.form.fields;

    FormField vehicle = row("##vehicle", FormField::kChoice, -1);
    vehicle.choices = s.vehicle_names;
    vehicle.int_value = &s.current_vehicle;
    vehicle.on_change = guarded(pick_vehicle);
    r.push_back(std::move(vehicle));
    FormField pages = row("##pages", FormField::kTabBar, -1);
    pages.choices = {"p1", "p2", "Attack", "Retreat", "p5", "Fire", "Valve"};
    pages.int_value = &s.shown_tab;
    pages.on_change = guarded(change_page);
    r.push_back(std::move(pages));

    r.push_back(check_row("Always active", 0, 1231));
    r.push_back(check_row("Disable", 0, 1251));
    r.push_back(box("Activation range", 0, 1209));
    r.push_back(list("Range to", 0, 1229));
    r.push_back(check_row("Enable Initial", 0, 1217));
    r.push_back(check_row("Enable Now", 0, 1257));
    r.push_back(box("Leave Net Range to Target", 0, 1210));
    r.push_back(box("Return to Net Range from Net", 0, 1211));
    r.push_back(box("Approach Range to Target", 0, 1212));
    r.push_back(box("Minimum Range to Target", 0, 1214));

    r.push_back(list("Configuration", 1, 1273, configuration_row));
    r.push_back(list("Default Chassis", 1, 1274, chassis_row));
    r.push_back(box("Skin", 1, 1284));
    r.push_back(box("Pilot Name", 1, 1243));
    r.push_back(check_row("Objective Conditional", 1, 1275));
    r.push_back(check_row("can configure", 1, 1279));
    r.push_back(check_row("Shutdown on start", 1, 1276));
    r.push_back(list("Home Net", 1, 1238, home_net_row));
    r.push_back(button("Net Edit", 1, net_edit_row));
    r.push_back(box("Net ID", 1, 1117, true));
    r.push_back(check_row("Show", 1, 1249));
    r.push_back(check_row("Show InOut", 1, 1282));
    r.push_back(box("x", 1, 1200));
    r.push_back(box("y", 1, 1201));
    r.push_back(box("z", 1, 1202));
    r.push_back(box("yaw", 1, 1203));
    r.push_back(button("Send home", 1, send_home));
    FormField team = radio("Team", 1, 1197, {"Friend", "Foe", "Other"});
    team.on_change = guarded(team_choice_row);
    r.push_back(std::move(team));
    FormField team_number = box("Team number", 1, 1111, true);
    team_number.on_commit = guarded(team_number_row);
    r.push_back(std::move(team_number));
    r.push_back(check_row("Lancemate", 1, 1283));

    r.push_back(box("Firing Accuracy", 2, 1272));
    // The same id is the Default Chassis list on page 1. The two do not meet, because each page
    // has its own field map.
    r.push_back(box("Firing Accuracy##2", 2, 1274));
    r.push_back(list("Strategy", 2, 1233));
    r.push_back(box("Throttle", 2, 1234));
    r.push_back(box("Throttle##2", 2, 1248));
    FormField strategies = row("##strategies", FormField::kTabBar, 2);
    // The order has to follow kPages from place 7 on. It is not the order of kMovementKinds, where
    // Direct is 0 and Circle is 2, so a tab number must not be used as a movement kind.
    strategies.choices = {"Circle", "Direct", "Jump", "Zig Zag", "Random Move"};
    strategies.int_value = &s.shown_strategy_tab;
    strategies.page_base = 7;
    strategies.on_change = guarded(change_strategy_page);
    r.push_back(std::move(strategies));
    r.push_back(box("Radius", 7, 1220));
    r.push_back(box("Approach", 8, 1212));
    r.push_back(box("Minimum Range", 8, 1214));
    r.push_back(box("Delay##jump", 9, 1223));
    r.push_back(box("Delay 2##jump", 9, 1225));
    r.push_back(box("Duration##jump", 9, 1226));
    r.push_back(box("Duration 2##jump", 9, 1227));
    r.push_back(box("Length", 10, 1219));
    r.push_back(box("Target Distance", 10, 1220));
    r.push_back(text_row("Not yet implemented, behaves like Circle.", 11));
    r.push_back(box("Radius##random", 11, 1220));

    r.push_back(check_row("Net Distance", 3, 1221));
    r.push_back(box("##1211", 3, 1211));
    r.push_back(check_row("Health", 3, 1222));
    r.push_back(box("##1213", 3, 1213));
    r.push_back(check_row("Time", 3, 1224));
    r.push_back(box("##1215", 3, 1215));
    r.push_back(check_row("Health Change", 3, 1271));
    r.push_back(box("##1270", 3, 1270));
    r.push_back(text_row("Retreat Leavenet Disable", 3));
    r.push_back(check_row("For timeout", 3, 1253));
    r.push_back(box("##1254", 3, 1254));
    r.push_back(check_row("Forever", 3, 1252));

    r.push_back(text_row("Scan Trigger: Initial / Set Value", 4));
    r.push_back(check_row("Time##initial", 4, 1244));
    r.push_back(check_row("Time##set", 4, 1245));
    r.push_back(check_row("Hit##initial", 4, 1260));
    r.push_back(check_row("Hit##set", 4, 1262));
    r.push_back(check_row("Aim##initial", 4, 1261));
    r.push_back(check_row("Aim##set", 4, 1263));
    r.push_back(radio("Scan Parameters", 4, 1258, {"Scan", "Jump"}));
    for (const std::int32_t id : {1247, 1223, 1225, 1226, 1227})
        r.push_back(box("##" + std::to_string(id), 4, id));
    r.push_back(check_row("Quit scan on trigger pull", 4, 1278));
    r.push_back(check_row("Collision Avoidance: Enable", 4, 1246));
    r.push_back(box("##1228", 4, 1228));
    r.push_back(box("##1230", 4, 1230));

    FormField valve = list("Valve", 6, 1176, ai_editor_pick_valve);
    // The row is a list that also takes typed text: a pick runs ai_editor_pick_valve directly, and
    // a typed name gets there through typed_valve.
    valve.text = &editor_field(s.page_fields[6], 1176).text;
    valve.on_commit = guarded(typed_valve);
    r.push_back(std::move(valve));
    r.push_back(check_row("Active", 6, 1256));
    r.push_back(radio("Set", 6, 1178, {"close (zero)", "open (one)"}));
    r.push_back(text_row("Set value on any condition", 6));
    r.push_back(check_row("Health##valve", 6, 1180));
    r.push_back(box("##1192", 6, 1192));
    r.push_back(check_row("Ammo", 6, 1181));
    r.push_back(box("##1193", 6, 1193));
    r.push_back(check_row("Fired on", 6, 1182));
    r.push_back(check_row("Target Distance##valve", 6, 1184));
    r.push_back(box("##1194", 6, 1194));
    r.push_back(check_row("Heat", 6, 1186));
    r.push_back(box("##1195", 6, 1195));
    r.push_back(check_row("Enters", 6, 1188));
    r.push_back(check_row("Exits", 6, 1189));
    // The region row has no callback. What is picked or typed is read by page_valve at the next
    // save of the page.
    FormField region = list("Region", 6, 1177);
    region.text = &editor_field(s.page_fields[6], 1177).text;
    r.push_back(std::move(region));
    r.push_back(check_row("Target LOS", 6, 1190));
    r.push_back(box("##1196", 6, 1196));

    r.push_back(text_row("Fire Control", 5));
    for (const std::int32_t id : {1145, 1191, 1216, 1232}) r.push_back(box("##" + std::to_string(id), 5, id));

    // The pause check belongs to no page, so its state has a field map of its own and
    // ai_editor_exchange_shown moves it together with the shown page.
    FormField pause = check_row("Pause", -1, 1218, &s.pause_fields);
    pause.on_change = guarded(pause_row);
    r.push_back(std::move(pause));
    FormField saved = row("##saved", FormField::kTextInput, -1);
    saved.text = &s.save_status;
    saved.read_only = true;
    r.push_back(std::move(saved));

    s.form.buttons.push_back(FormButton{"OK", guarded([] {
                                            ai_editor_apply(st().current_vehicle);
                                            // Closing deletes the window state, so it has to come
                                            // after the apply.
                                            close_window();
                                        })});
    s.form.buttons.push_back(FormButton{"Apply", guarded([] { ai_editor_apply(st().current_vehicle); })});
    s.form.buttons.push_back(FormButton{"Refresh", guarded(ai_editor_refresh)});
    s.form.buttons.push_back(FormButton{"Save", guarded(ai_editor_save)});
}

// ---- aiv.qrd of the running game: the first open archive that holds it,
// or the bytes the editor last saved for that archive.

std::map<std::string, AivBytes>& saved_aiv() {
    // Held outside the window state, so the saved bytes are still there when the window is closed
    // and opened again.
    static std::map<std::string, AivBytes> saved;
    return saved;
}

bool read_open_aiv(std::string& path, AivBytes& bytes) {
    for (const qrdr::ArchivePtr& archive : qrdr::reader_state().archives) {
        if (!archive || archive->path == nullptr) continue;
        const std::int32_t i = archive->find_entry("aiv.qrd");
        if (i < 0) continue;
        path = archive->path;
        // Bytes kept from an earlier save go before those in the archive. Reading the archive
        // again would bring back the state from before that save, and a second save would lose the
        // first one's edits.
        if (const auto kept = saved_aiv().find(path); kept != saved_aiv().end()) {
            bytes = kept->second;
            return true;
        }
        std::uint32_t size = archive->index[i].size;
        AivBytes buffer(size, 0);
        // The size goes in as the buffer's length and the buffer is then cut to the size that
        // comes back. A failed read ends the search, so no later archive is tried.
        if (archive->read_entry(i, buffer.data(), &size) != 0) return false;
        buffer.resize(size);
        bytes = std::move(buffer);
        return true;
    }
    return false;
}

void keep_saved_aiv(const std::string& archive, const AivBytes& bytes) {
    saved_aiv()[archive] = bytes;
}

}  // namespace

AiEditorState::AiEditorState() {
    params.reset();
    // Resets only the AI values of the record, not the fields the record adds to them.
    static_cast<ai::AiParams&>(record).reset();
    // The scratch entry is what the Valve page shows while no valve is picked. Its valve stays
    // null, so values typed there belong to no vehicle.
    scratch_entry.ammo_level = 0.25f;
    scratch_entry.health_level = 0.1f;
    scratch_entry.heat_level = 0.8f;
    scratch_entry.sight_range = 0.0f;
    scratch_entry.near_range = 3600.0f;
    scratch_entry.region = nullptr;
    scratch_entry.mode = 0;
    scratch_entry.region_mode = 0;
    scratch_entry.valve = nullptr;
}

AiEditorState& ai_editor_create() {
    auto* s = new AiEditorState();
    // Set before the lists are filled below, because the fill functions do nothing while the
    // pointer is null.
    ai_editor_state = s;
    net_viewer_add(&s->net_view);
    editor_field(s->pause_fields, 1218);
    auto limit = [s](int page, std::int32_t id, std::int32_t n) {
        editor_field(s->page_fields[static_cast<std::size_t>(page)], id).check_limit = n;
    };
    // A limit of 1 gives an on and off check, and a limit of 2 adds a third state. The rows copy
    // these limits in build, so they are set here first.
    for (const std::int32_t id : {1231, 1217, 1251}) limit(0, id, 1);
    for (const std::int32_t id : {1275, 1279, 1276, 1282}) limit(1, id, 1);
    limit(6, 1256, 1);
    limit(0, 1257, 2);
    for (const std::int32_t id : {1249, 1283}) limit(1, id, 2);
    for (const std::int32_t id : {1245, 1262, 1263}) limit(4, id, 2);
    OptionList& range_to = editor_field(s->page_fields[0], 1229).options;
    // The order counts: page_p1 takes place 0 as the player, so this list is left unsorted.
    range_to.add("player");
    range_to.add("nearest enemy");
    for (const std::int32_t id : {1273, 1274, 1238})
        editor_field(s->page_fields[1], id).options.sorted = true;
    editor_field(s->page_fields[2], 1233).options.sorted = true;
    for (const std::int32_t id : {1177, 1176}) editor_field(s->page_fields[6], id).options.sorted = true;
    OptionList& strategy = editor_field(s->page_fields[2], 1233).options;
    for (std::int32_t k = 0; k < 5; ++k) {
        const std::int32_t at = strategy.add(kMovementKinds[k]);
        // Sorting moves the entries, so the kind is stored as the entry's value at the place where
        // add put it. page_attack reads that value.
        strategy.set_value(at, k);
    }
    // These counts match the number of labels that build gives the three radio rows.
    editor_field(s->page_fields[1], 1197).choice_count = 3;
    editor_field(s->page_fields[4], 1258).choice_count = 2;
    editor_field(s->page_fields[6], 1178).choice_count = 2;
    ai_editor_fill_valves();
    ai_editor_fill_regions();
    ai_editor_fill_nets();
    ai_editor_fill_chassis();
    return *s;
}

// Runs one page's exchange: with save true the controls go into params, otherwise params fill the
// controls. A page number out of range or a closed window counts as success, and a failed exchange
// shows its message.
bool ai_editor_exchange(int page, bool save) {
    if (page < 0 || page >= kAiEditorPages || ai_editor_state == nullptr) return true;
    AiEditorState& s = st();
    const auto at = static_cast<std::size_t>(page);
    // The controls are compared with the copy taken at the last fill. A page that was not filled
    // yet has no copy and cannot count as changed.
    if (save && s.filled[at] && controls_changed(*s.filled[at], s.page_fields[at])) s.changed = true;
    const bool ok = run_exchange(s.page_fields[at], save, kPages[at]);
    // The copy is taken after the fill, so it holds what the user was shown. A save leaves it
    // alone, and the changed mark stays until a load or an apply clears it.
    if (!save && ai_editor_state != nullptr) s.filled[at] = s.page_fields[at];
    if (!ok) show_message();
    return ok;
}

bool ai_editor_exchange_shown(bool save) {
    if (ai_editor_state == nullptr) return true;
    // The team number is packed before a fill so that the page shows the tidy form; a save must
    // not do this before the user's text has been read.
    if (!save) tidy_team();
    if (st().current_page >= 0) (void)ai_editor_exchange(st().current_page, save);
    return run_exchange(st().pause_fields, save, [](DataExchange& dx) { dx.check_field(1218, st().pause); });
}

ai::ParamCondition& ai_editor_current_vlist() {
    AiEditorState& s = st();
    if (s.params.conditions != nullptr) {
        for (ai::ParamCondition& c : *s.params.conditions) {
            // Matched by name, and the first condition whose valve carries it wins. Conditions
            // without a valve are passed over.
            if (c.valve != nullptr && c.valve->name() == s.valve_name) return c;
        }
    }
    // The caller gets something to edit even when no condition fits. ai_editor_pick_valve compares
    // with this address to learn that the valve has no condition yet.
    return s.scratch_entry;
}

void ai_editor_fill_nets() {
    if (ai_editor_state == nullptr) return;
    OptionList& list = editor_field(st().page_fields[1], 1238).options;
    list.clear();
    for (qnet::Object* net : qnet::net_list()) {
        // The list is sorted, so add tells where the name went, and the net's number is attached
        // at that place. pick_home_net takes the number from there.
        list.set_value(list.add(ai::net_section_name(net->number)), net->number);
    }
}

void ai_editor_fill_valves() {
    if (ai_editor_state == nullptr) return;
    OptionList& list = editor_field(st().page_fields[6], 1176).options;
    list.clear();
    for (const auto& valve : ai::valves()) list.add(valve != nullptr ? valve->name() : "");
}

void ai_editor_fill_regions() {
    if (ai_editor_state == nullptr) return;
    OptionList& list = editor_field(st().page_fields[6], 1177).options;
    list.clear();
    for (ai::Region* region : ai::region_list()) {
        const char* name = region != nullptr ? region->name() : nullptr;
        list.add(name != nullptr ? name : "");
    }
}

void ai_editor_fill_chassis() {
    if (ai_editor_state == nullptr) return;
    OptionList& list = editor_field(st().page_fields[1], 1274).options;
    list.clear();
    // The value -1 is what params.chassis holds for "default"; the 19 keys after it carry 0 to 18.
    list.set_value(list.add("default"), -1);
    for (std::int32_t k = 0; k <= 18; ++k) list.set_value(list.add(mech_key(k)), k);
}

// Changes the valve the page edits. The page is saved first while valve_name still holds the old
// name, so its values go to the old valve's condition; then the new name is taken, a condition is
// made if there is none, and the page is filled from it.
void ai_editor_pick_valve() {
    if (ai_editor_state == nullptr) return;
    AiEditorState& s = st();
    (void)ai_editor_exchange(6, true);
    FieldState& valve_field = editor_field(s.page_fields[6], 1176);
    if (const OptionList::Entry* e = selected(s.page_fields[6], 1176)) {
        s.valve_name = e->text;
    } else {
        s.valve_name = valve_field.text;
        // Nothing selected and an empty text or "0" means no valve. Other typed text is handed to
        // valve_get, and the list is filled again so that the search further down can find the
        // name.
        if (s.valve_name.empty() || s.valve_name == "0") {
            s.valve_name.clear();
        } else {
            (void)ai::valve_get(s.valve_name.c_str());
            ai_editor_fill_valves();
        }
    }
    // Getting the scratch entry back means that no condition names this valve, so a new one is
    // added with the starting values. The list of conditions is made here if the vehicle has none.
    if (!s.valve_name.empty() && &ai_editor_current_vlist() == &s.scratch_entry) {
        if (s.params.conditions == nullptr) s.params.conditions = std::make_unique<ai::ConditionList>();
        ai::ParamCondition c;
        c.ammo_level = 0.25f;
        c.health_level = 0.1f;
        c.heat_level = 0.8f;
        c.sight_range = 0.0f;
        c.near_range = 3600.0f;
        c.mode = 0;
        c.region_mode = 0;
        c.valve = ai::valve_get(s.valve_name.c_str());
        // The page shows plain distances, so the starting values are turned from squares: 3600
        // becomes 60, and 0 stays 0.
        c.sight_range = std::sqrt(c.sight_range);
        c.near_range = std::sqrt(c.near_range);
        s.params.conditions->push_back(c);
    }
    if (s.valve_name.empty()) {
        valve_field.options.select(-1);
    } else if (valve_field.options.find(s.valve_name) < 0) {
        // A name the list does not hold is given up, and the fill below then shows the scratch
        // entry.
        s.valve_name.clear();
    }
    (void)ai_editor_exchange(6, false);
}

void ai_editor_load(int index) {
    AiEditorState& s = st();
    // Callers set current_vehicle to the same index first, because the configuration list below is
    // taken from the current vehicle. With a bad index or no running brain params stays as it was
    // and the controls are just filled again.
    if (index >= 0 && index < static_cast<int>(s.vehicles.size())) {
        const EditableEntity& v = s.vehicles[static_cast<std::size_t>(index)];
        auto* running = static_cast<ai::AiParams*>(hooks().brain_member(v.entity));
        if (running != nullptr) {
            if (ai::aiv_record_load(&s.record, v.name) == nullptr) {
                // A vehicle without a record gets one made from its running brain, and this is
                // stored as an edit at once, so later loads and applies find it.
                static_cast<ai::AiParams&>(s.record) = *running;
                s.record.has_korv3 = 0;
                (void)ai::aiv_file().store_edit(v.name, s.record);
            }
            s.params = s.record;
            // Set to 2, so that the next Apply leaves these values of the running brain alone
            // unless the user changes the checks.
            s.enable_now = s.aim_set = s.hit_set = s.time_set = 2;
            // params is held in the form the pages show. ai_editor_apply turns a copy back with
            // to_working_units before comparing or storing.
            s.params.normalize();
            tidy_team();
            s.changed = false;
            s.net_view.close();
            show_home_net();
            if (s.current_vehicle >= 0 && s.current_vehicle < static_cast<int>(s.vehicles.size())) {
                OptionList& configs = editor_field(s.page_fields[1], 1273).options;
                configs.clear();
                void* entity = s.vehicles[static_cast<std::size_t>(s.current_vehicle)].entity;
                if (const auto* list = static_cast<const ChassisConfigs*>(hooks().loadout_list(entity))) {
                    for (std::size_t i = 0; i < list->configs.size(); ++i) {
                        const MechConfig* c = list->configs[i].get();
                        if (c == nullptr || c->hidden != 0) continue;
                        // The value is the place in the full list, counted with the hidden
                        // entries: if the second of three is hidden, the entries carry 0 and 2.
                        // page_p2 looks for this number, not for the place in the sorted list.
                        configs.set_value(configs.add(c->name), static_cast<std::int32_t>(i));
                    }
                }
            }
        }
    }
    (void)ai_editor_exchange_shown(false);
}

// Saves the shown page and writes params to two places: the vehicle's aiv record, and the running
// brain with the live settings put in. Each is written only when it differs. Without a running
// brain nothing is stored.
void ai_editor_apply(int index) {
    AiEditorState& s = st();
    (void)ai_editor_exchange_shown(true);
    ai::AiParams* running = nullptr;
    if (index >= 0 && index < static_cast<int>(s.vehicles.size())) {
        running = static_cast<ai::AiParams*>(
            hooks().brain_member(s.vehicles[static_cast<std::size_t>(index)].entity));
    }
    if (running != nullptr) {
        const EditableEntity& v = s.vehicles[static_cast<std::size_t>(index)];
        // Works on a copy, because params has to stay in the form the pages show.
        ai::AiParams t = s.params;
        t.to_working_units();
        // The record is loaded afresh for the comparison. Only its AI values are replaced, so
        // has_korv3 and korv3_value pass through unchanged to the stored edit.
        if (ai::aiv_record_load(&s.record, v.name) == nullptr || differs_for_apply(s.record, t)) {
            static_cast<ai::AiParams&>(s.record) = t;
            (void)ai::aiv_file().store_edit(v.name, s.record);
            aiv_apply_edit(v.name, s.record, s.record.has_korv3, s.record.korv3_value);
        }
        // From here on t is meant for the running brain alone, and the record has already been
        // stored. A check at 2 keeps the brain's present value; 0 or 1 replaces it without
        // reaching the record.
        t.attack_enabled = s.enable_now == 2 ? running->attack_enabled : s.enable_now;
        t.scan_aim = s.aim_set == 2 ? running->scan_aim : s.aim_set;
        t.scan_time = s.time_set == 2 ? running->scan_time : s.time_set;
        t.scan_hit = s.hit_set == 2 ? running->scan_hit : s.hit_set;
        // The brain's own low health bit is kept, so what the user set for it goes to the record
        // but does not change the running brain.
        set_bit(t.flags, ai::kLowHealthTest, (running->flags & ai::kLowHealthTest) != 0);
        // Back to 2, so a live change is made once and not repeated by the next Apply.
        s.enable_now = s.aim_set = s.hit_set = s.time_set = 2;
        if (differs_for_apply(*running, t)) {
            *running = t;
            // The packed team number is turned into masks, and the entity gets them only when the
            // brain's values changed.
            const TeamMasks m = team_masks(static_cast<std::uint32_t>(t.team));
            hooks().set_teams(v.entity, m.own, m.friends, m.enemies);
        }
        s.changed = false;
    }
    (void)ai_editor_exchange_shown(false);
}

void ai_editor_save() {
    AiEditorState& s = st();
    // Applied first so that what is on the shown page is among the edits written out.
    ai_editor_apply(s.current_vehicle);
    const ai::NetSave result = aiv_save_edits();
    // Tested again after the calls above, since the lines below need the window.
    if (ai_editor_state == nullptr) return;
    st().save_status = result.status == 1 ? result.texts[2] : "not saved: " + result.texts[3];
    editor_message(st().save_status);
}

// Reads the vehicles, nets, valves, regions and chassis again and reloads the shown vehicle.
// Values that were not applied are replaced by the load.
void ai_editor_refresh() {
    if (ai_editor_state == nullptr) return;
    AiEditorState& s = st();
    // The name is taken from the window's own copy: the last list's names
    // belong to entities that may have gone since.
    std::string kept;
    if (s.current_vehicle >= 0 && s.current_vehicle < static_cast<int>(s.vehicle_names.size()))
        kept = s.vehicle_names[static_cast<std::size_t>(s.current_vehicle)];
    s.vehicles = hooks().editable_entities();
    ai_editor_fill_nets();
    ai_editor_fill_valves();
    ai_editor_fill_regions();
    ai_editor_fill_chassis();
    // The vehicle is found again by name, since its place may have changed. If the name is gone
    // the first vehicle is shown.
    int found = 0;
    for (std::size_t i = 0; i < s.vehicles.size(); ++i) {
        if (s.vehicles[i].name != nullptr && kept == s.vehicles[i].name) {
            found = static_cast<int>(i);
            break;
        }
    }
    // Both are set before the load, which takes the configurations from the current vehicle, and
    // so that pick_vehicle applies to the right one later.
    ai_editor_last_shown = s.current_vehicle = found;
    ai_editor_load(found);
    build();
    s.shown_tab = s.current_page;
    editor_window_open(&s.form);
}

void ai_editor_open() {
    // A second call brings up the existing window and keeps its values instead of making a new
    // state.
    if (ai_editor_state != nullptr) {
        editor_window_open(&st().form);
        return;
    }
    AiEditorState& s = ai_editor_create();
    s.vehicles = hooks().editable_entities();
    s.current_vehicle = 0;
    ai_editor_last_shown = 0;
    ai_editor_load(0);
    build();
    // The first tab and the first strategy are opened after the load, so their controls are filled
    // from the loaded values.
    show_page(s.current_page, s.shown_tab, 0, 0);
    show_page(s.current_strategy_page, s.shown_strategy_tab, 7, 0);
    s.show_boundary = ai::inout_display_absent() ? 0 : 1;
    if (s.show_boundary == 1) ai::show_inout("ionet");
    editor_window_open(&s.form);
}

void ai_editor_close() {
    close_window();
}

namespace {

std::int64_t vehicle_ai_editor_command(std::int32_t, std::int64_t, std::int64_t, std::int64_t) {
    // The command's arguments do not matter; it opens the window and answers 0.
    ai_editor_open();
    return 0;
}

// EDIT VEHICLES is the in-game command 157 of the command table.
void open_through_commands() {
    // Goes through the command callback, so nothing happens until wire_ai_editor has set it.
    if (auto command = game_command_callbacks().vehicle_ai_editor) (void)command(157, 0, 0, 0);
}

// The mission is going: the window closes without applying, then the edits
// kept for saving and the aiv file's edited records go with the mission
// whose vehicles they name.
void ai_editor_mission_end() {
    ai_editor_close();
    aiv_clear_edits();
    ai::aiv_file().clear_edits();
}

}  // namespace

void wire_ai_editor(const EngineLink* link) {
    // The link is only tested, not kept: without one the command stays unset.
    if (link != nullptr) game_command_callbacks().vehicle_ai_editor = &vehicle_ai_editor_command;
}

void install_ai_editor() {
    EditorVehicleCommands& c = editor_vehicle_commands();
    c.open = open_through_commands;
    c.end = ai_editor_mission_end;
    // The present services are copied and two entries changed before the whole set is put back, so
    // the other entries keep what was installed before.
    EditorServices services = editor_services();
    services.read_aiv = read_open_aiv;
    services.keep_saved = keep_saved_aiv;
    set_editor_services(services);
}

}  // namespace korv3
