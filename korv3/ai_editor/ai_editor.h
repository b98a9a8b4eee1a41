#pragma once
// The in-game editor's Mech AI window: EDIT VEHICLES lists the running
// mission's mechs and AI vehicles, shows one vehicle's AI parameters on twelve
// pages, puts the edited parameters on the running vehicle (Apply) and keeps
// them for the next start in the campaign copy's aiv.qrd (Save).
//
// The window works on copies: `params` (plain distances and degrees) is what
// the pages show and store, `record` the vehicle's record as the aiv file
// holds it (working units). The mission itself changes only at Apply. The
// game side is reached through korv3::VehicleEditorHooks. Main thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korv3/ai/aiv_file.h"
#include "korv3/net_editor/net_editor.h"
#include "korv3/vehicle_unit/vehicle_unit.h"
#include "upgrades/editor/editor_form.h"
#include "upgrades/editor/field_exchange.h"

namespace korv3 {

inline constexpr int kAiEditorPages = 12;

struct AiEditorState {
    AiEditorState();

    ai::AiParams params;
    ai::AivRecord record;
    std::vector<EditableEntity> vehicles;
    int current_vehicle = 0;
    int pause = 0;
    // Shows the home net in the world while "Show" is on.
    NetViewer net_view;
    int show_net = 0;
    int show_boundary = 0;
    int team_choice = 0;
    int aim_set = 2;
    int hit_set = 2;
    int time_set = 2;
    int retreat_health_set = 2;
    int enable_now = 2;
    FieldMap pause_fields;
    std::array<FieldMap, kAiEditorPages> page_fields;
    int current_page = -1;
    int current_strategy_page = -1;
    int shown_tab = 0;
    int shown_strategy_tab = 0;
    std::string valve_name;
    ai::ParamCondition scratch_entry;
    std::string pilot_text;
    int objective_conditional = 0;
    int shutdown_on_start = 0;
    EditorForm form;
    EditorForm message_form;
    std::string save_status;
    // Each page's controls as its last fill left them, and whether a store
    // since the last load or Apply found a control the user changed: picking
    // another vehicle applies the shown one only then.
    std::array<std::optional<FieldMap>, kAiEditorPages> filled;
    bool changed = false;
    // The names the "##vehicle" list shows.
    std::vector<std::string> vehicle_names;
};

// Null while the window is closed.
extern AiEditorState* ai_editor_state;
// The vehicle whose parameters the window holds.
extern int ai_editor_last_shown;

// EDIT VEHICLES; opens the window or raises it when it is open.
void ai_editor_open();
// Closes the window without applying (the mission is going).
void ai_editor_close();
AiEditorState& ai_editor_create();
// One page's exchange, `save` true to store the controls into the working
// copy. False when a check failed (its message is shown).
bool ai_editor_exchange(int page, bool save);
// The shown page and the "Pause" check; a fill tidies the team number first.
bool ai_editor_exchange_shown(bool save);
void ai_editor_load(int index);
void ai_editor_apply(int index);
void ai_editor_save();
void ai_editor_refresh();
void ai_editor_fill_nets();
void ai_editor_fill_valves();
void ai_editor_fill_regions();
void ai_editor_fill_chassis();
void ai_editor_pick_valve();
// The condition the Valve page edits: the working copy's entry for
// valve_name, else the scratch entry.
ai::ParamCondition& ai_editor_current_vlist();

struct EngineLink;

// The game's wiring: with a link, the in-game command table's vehicle AI
// editor entry opens this window; with null (unwired) nothing is left.
void wire_ai_editor(const EngineLink* link);

// EDIT VEHICLES reaches the window through the command table's entry and the
// mission's end closes it; the aiv.qrd of the open archives (or the bytes
// last saved for one) feeds the vehicle saves.
void install_ai_editor();

}  // namespace korv3
