// Every hook set, call table and mission-state operation that a session's
// facade installs, walked row by row through their own tables: a slot is
// filled (the installed body is not the set's reporting default, nor a
// mission-state body that reports a step in place of its work) or it is
// named in sdlfe/session/empty_slots.def with why it is empty. A row
// of that table whose slot has been filled since fails too, so the table
// stays the list of what is left.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "draxel/qclass/camera_callbacks.h"
#include "draxel/qeffect/effects.h"
#include "draxel/qfmv/host.h"
#include "draxel/qtwod/host.h"
#include "korv3/ai/anim_owner_hooks.h"
#include "korv3/ai/basic_controls_hooks.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/entity_facts.h"
#include "korv3/ai/sensor_hooks.h"
#include "korv3/ai/target_hooks.h"
#include "korv3/ai/valve_hooks.h"
#include "korv3/ai/waynet.h"
#include "korv3/app/core_state.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/view_hooks.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/unported_log.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/mission/mission_objectives.h"
#include "korv3/engine/mission/program_pilot_hooks.h"
#include "korv3/fieldbase/field_base.h"
#include "korv3/hud/hud_hooks.h"
#include "korv3/hud/shade.h"
#include "korv3/mech/mech_build_hooks.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mechlib.h"
#include "korv3/mission/mission_hooks.h"
#include "korv3/mission/player_time.h"
#include "korv3/objectives/objective_hooks.h"
#include "korv3/options/detail_options.h"
#include "korv3/pilot/pilot_hooks.h"
#include "korv3/player/launch.h"
#include "korv3/repair/repair.h"
#include "korv3/stealth/stealth.h"
#include "korv3/turret/turret_hooks.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/veh_basic/vehicle_controls.h"
#include "korv3/weapon/weapon_file.h"
#include "platform/clock.h"
#include "sdlfe/session/session.h"
#include "sdlfe/session/wirings/module_wirings.h"
#include "sdlfe/twod/twod_host.h"
#include "upgrades/editor/editor_hooks.h"

namespace {

// One listed slot: the set, the row's name and why it is empty: a reason that
// begins with its word ("default: " the set keeps its reporting body by
// design, "stays empty: " an optional entry whose caller does without it,
// "no body: " nothing gives the work it stands for) or names the title of the
// issue that fills it ("issue: ").
struct Listed {
    const char* set;
    const char* slot;
    const char* issue;
};

constexpr const char* kWords[] = {"default: ", "stays empty: ", "no body: ", "issue: "};

bool has_word(const std::string& reason) {
    for (const char* word : kWords) {
        const std::size_t n = std::strlen(word);
        if (reason.compare(0, n, word) == 0 && reason.size() > n) return true;
    }
    return false;
}

// The titles of issues already resolved: a row still naming one is out of
// date (its slot was filled, or its word is another now).
constexpr const char* kResolvedIssues[] = {
    "The fight: AI mechs, vehicles and turrets aim, fire and hurt; beams and damage links; a mission won and lost by fire",
};

bool names_resolved_issue(const std::string& reason) {
    for (const char* title : kResolvedIssues)
        if (reason == std::string("issue: ") + title) return true;
    return false;
}

const std::vector<Listed> kListed = {
#define KV3_EMPTY_SLOT(SET, SLOT, ISSUE) {SET, SLOT, ISSUE},
#include "sdlfe/session/empty_slots.def"
#undef KV3_EMPTY_SLOT
};

// What the walk found: for each set its rows in table order, filled or not.
struct Row {
    std::string name;
    bool filled = false;
};
struct Set {
    std::string name;
    std::vector<Row> rows;
};

struct Walk {
    std::vector<Set> sets;
    Set& begin(const char* name) {
        sets.push_back(Set{name, {}});
        return sets.back();
    }
};

// The body a virtual slot dispatches to on one object (the compiler's bound
// member function conversion), so an override is told from the default
// without calling either.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
#pragma GCC diagnostic ignored "-Wpedantic"
template <class C, class F>
const void* body(C* object, F slot) {
    return reinterpret_cast<const void*>(object->*slot);
}
#pragma GCC diagnostic pop

template <class F>
const void* entry(F f) {
    return reinterpret_cast<const void*>(f);
}

// A virtual row: filled when the installed object's body differs from the
// base's. Rows whose default body is the table's generated report are
// walked, and so are the hand-written defaults that only report, answer a
// constant or do nothing in place of their work (KV3_HOOK_STUB), whatever
// their label; a hand-written default that carries out its work
// (KV3_HOOK_OWN) or a fixed answer of the set's design (KV3_HOOK_CONST) is
// not a slot to fill.
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) \
    set.rows.push_back(Row{#NAME, body(installed, &Cls::NAME) != body(&base, &Cls::NAME)});
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#define KV3_HOOK_CONST(R, NAME, VALUE, PARAMS)
#define KV3_HOOK_STUB(R, NAME, LABEL, PARAMS) \
    set.rows.push_back(Row{#NAME, body(installed, &Cls::NAME) != body(&base, &Cls::NAME)});

// A call-table row: filled when it holds an entry that is not the reporting
// default the game's set-up puts into the entries still empty.
#undef KV3_CALL_ENTRY
#undef KV3_CALL_SLOT
#undef KV3_CALL_VALUE
#define KV3_CALL_ENTRY(SLOT, NAME, R, PARAMS) \
    set.rows.push_back(Row{#NAME, entry(live.NAME) != nullptr && entry(live.NAME) != entry(fallback.NAME)});
#define KV3_CALL_SLOT(SLOT)                                                                            \
    set.rows.push_back(Row{"slot_" #SLOT, entry(live.slot_##SLOT) != nullptr &&                         \
                                              entry(live.slot_##SLOT) != entry(fallback.slot_##SLOT)});
#define KV3_CALL_VALUE(SLOT, NAME, T)

// Every call table, by value, so the reporting defaults can be told apart:
// the defaults are what the set-up's fill gives tables that were empty.
struct Tables {
    korv3::NetCallbacks net;
    korv3::WeaponCalls weapon;
    korv3::PartNodeCalls part_node;
    korv3::PartReleaseCalls part_release;
    korv3::PartTransformCalls part_transform;
    korv3::DetailCallbacks detail;
    korv3::AimCallbacks aim;
    korv3::MechPartCallbacks mech_part;
    korv3::WreckCallbacks wreck;
    korv3::PartDebrisCalls part_debris;
    korv3::PartTreeCallbacks part_tree;
    korv3::MechLifeCallbacks mech_life;
    korv3::MechModelCallbacks mech_model;
    korv3::MechHudCallbacks mech_hud;
    korv3::MechHudCalls mech_hud_calls;
    korv3::AiNavCallbacks ai_nav;
    korv3::MechCallbackTable mech_callback;
    korv3::VehicleCallbacks vehicle;
    korv3::MechSimCallbacks mech_sim;
    korv3::VehicleFrameCallbacks vehicle_frame;
    korv3::PocketCallbacks pocket;
    korv3::ControlsCallbacks controls;
    korv3::MechMotionCallbacks mech_motion;
    korv3::MechAnimCallbacks mech_anim;
    korv3::NodeMatrixCallbacks node_matrix;
    korv3::ProjectileCallbacks projectile;
    korv3::ShotCallbacks shot;
    korv3::MechStatusCallbacks mech_status;
    korv3::PocketOrderCallbacks pocket_order;
    korv3::FrameCalls frame;
    korv3::PocketHudCallbacks pocket_hud;
    korv3::GameCommandCallbacks game_command;
    korv3::ai::InoutCallbacks inout;
    korv3::RemoteMessageHooks remote_message;
    qdec::Hooks decal;
    korv3::ai::EditNetHooks edit_net;
    korv3::WeaponFileCalls weapon_file;
    qcls::CameraCallbacks camera;
};

#define KV3_LIVE_TABLES(X) \
    X(net, korv3::net_callbacks()) \
    X(weapon, korv3::weapon_callbacks()) \
    X(part_node, korv3::part_node_calls()) \
    X(part_release, korv3::part_release_calls()) \
    X(part_transform, korv3::part_transform_calls()) \
    X(detail, korv3::detail_callbacks()) \
    X(aim, korv3::aim_callbacks()) \
    X(mech_part, korv3::mech_part_callbacks()) \
    X(wreck, korv3::wreck_callbacks()) \
    X(part_debris, korv3::part_debris_calls()) \
    X(part_tree, korv3::part_tree_callbacks()) \
    X(mech_life, korv3::mech_life_callbacks()) \
    X(mech_model, korv3::mech_model_callbacks()) \
    X(mech_hud, korv3::mech_hud_callbacks()) \
    X(mech_hud_calls, korv3::mech_hud_calls()) \
    X(ai_nav, korv3::ai_nav_callbacks()) \
    X(mech_callback, korv3::mech_callback_table()) \
    X(vehicle, korv3::vehicle_callbacks()) \
    X(mech_sim, korv3::mech_sim_callbacks()) \
    X(vehicle_frame, korv3::vehicle_frame_callbacks()) \
    X(pocket, korv3::pocket_callbacks()) \
    X(controls, korv3::controls_callbacks()) \
    X(mech_motion, korv3::mech_motion_callbacks()) \
    X(mech_anim, korv3::mech_anim_callbacks()) \
    X(node_matrix, korv3::node_matrix_callbacks()) \
    X(projectile, korv3::projectile_callbacks()) \
    X(shot, korv3::shot_callbacks()) \
    X(mech_status, korv3::mech_status_callbacks()) \
    X(pocket_order, korv3::pocket_order_callbacks()) \
    X(frame, korv3::frame_calls()) \
    X(pocket_hud, korv3::pocket_hud_callbacks()) \
    X(game_command, korv3::game_command_callbacks()) \
    X(inout, korv3::ai::inout_callbacks()) \
    X(remote_message, korv3::remote_message_hook15()) \
    X(decal, qdec::hooks()) \
    X(edit_net, korv3::ai::edit_net_hooks()) \
    X(weapon_file, korv3::weapon_file_calls()) \
    X(camera, qcls::camera_callbacks())

Tables snapshot() {
    Tables t;
#define KV3_TAKE(FIELD, LIVE) t.FIELD = LIVE;
    KV3_LIVE_TABLES(KV3_TAKE)
#undef KV3_TAKE
    return t;
}

void restore(const Tables& t) {
#define KV3_PUT(FIELD, LIVE) LIVE = t.FIELD;
    KV3_LIVE_TABLES(KV3_PUT)
#undef KV3_PUT
}

// The reporting defaults: what the set-up's fill puts into empty tables.
Tables reporting_defaults() {
    const Tables before = snapshot();
    restore(Tables{});
    korv3::fill_default_calls();
    const Tables defaults = snapshot();
    restore(before);
    return defaults;
}

void walk_tables(Walk& walk, const Tables& now, const Tables& fallbacks) {
    {
        Set& set = walk.begin("NetCallbacks");
        const auto& live = now.net;
        const auto& fallback = fallbacks.net;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/net_callbacks.def"
    }
    {
        Set& set = walk.begin("WeaponCalls");
        const auto& live = now.weapon;
        const auto& fallback = fallbacks.weapon;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/weapon_calls.def"
    }
    {
        Set& set = walk.begin("PartNodeCalls");
        const auto& live = now.part_node;
        const auto& fallback = fallbacks.part_node;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/part_node_calls.def"
    }
    {
        Set& set = walk.begin("PartReleaseCalls");
        const auto& live = now.part_release;
        const auto& fallback = fallbacks.part_release;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/part_release_calls.def"
    }
    {
        Set& set = walk.begin("PartTransformCalls");
        const auto& live = now.part_transform;
        const auto& fallback = fallbacks.part_transform;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/part_transform_calls.def"
    }
    {
        Set& set = walk.begin("DetailCallbacks");
        const auto& live = now.detail;
        const auto& fallback = fallbacks.detail;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/detail_callbacks.def"
    }
    {
        Set& set = walk.begin("AimCallbacks");
        const auto& live = now.aim;
        const auto& fallback = fallbacks.aim;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/aim_callbacks.def"
    }
    {
        Set& set = walk.begin("MechPartCallbacks");
        const auto& live = now.mech_part;
        const auto& fallback = fallbacks.mech_part;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/mech_part_callbacks.def"
    }
    {
        Set& set = walk.begin("WreckCallbacks");
        const auto& live = now.wreck;
        const auto& fallback = fallbacks.wreck;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/wreck_callbacks.def"
    }
    {
        Set& set = walk.begin("PartDebrisCalls");
        const auto& live = now.part_debris;
        const auto& fallback = fallbacks.part_debris;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/part_debris_calls.def"
    }
    {
        Set& set = walk.begin("PartTreeCallbacks");
        const auto& live = now.part_tree;
        const auto& fallback = fallbacks.part_tree;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/part_tree_callbacks.def"
    }
    {
        Set& set = walk.begin("MechLifeCallbacks");
        const auto& live = now.mech_life;
        const auto& fallback = fallbacks.mech_life;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/mech_life_callbacks.def"
    }
    {
        Set& set = walk.begin("MechModelCallbacks");
        const auto& live = now.mech_model;
        const auto& fallback = fallbacks.mech_model;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/mech_model_callbacks.def"
    }
    {
        Set& set = walk.begin("MechHudCallbacks");
        const auto& live = now.mech_hud;
        const auto& fallback = fallbacks.mech_hud;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/mech_hud_callbacks.def"
    }
    {
        Set& set = walk.begin("MechHudCalls");
        const auto& live = now.mech_hud_calls;
        const auto& fallback = fallbacks.mech_hud_calls;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/mech_hud_calls.def"
    }
    {
        Set& set = walk.begin("AiNavCallbacks");
        const auto& live = now.ai_nav;
        const auto& fallback = fallbacks.ai_nav;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/ai_nav_callbacks.def"
    }
    {
        Set& set = walk.begin("MechCallbackTable");
        const auto& live = now.mech_callback;
        const auto& fallback = fallbacks.mech_callback;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/mech_callback_table.def"
    }
    {
        Set& set = walk.begin("VehicleCallbacks");
        const auto& live = now.vehicle;
        const auto& fallback = fallbacks.vehicle;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/vehicle_callbacks.def"
    }
    {
        Set& set = walk.begin("MechSimCallbacks");
        const auto& live = now.mech_sim;
        const auto& fallback = fallbacks.mech_sim;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/mech_sim_callbacks.def"
    }
    {
        Set& set = walk.begin("VehicleFrameCallbacks");
        const auto& live = now.vehicle_frame;
        const auto& fallback = fallbacks.vehicle_frame;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/vehicle_frame_callbacks.def"
    }
    {
        Set& set = walk.begin("PocketCallbacks");
        const auto& live = now.pocket;
        const auto& fallback = fallbacks.pocket;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/pocket_callbacks.def"
    }
    {
        Set& set = walk.begin("ControlsCallbacks");
        const auto& live = now.controls;
        const auto& fallback = fallbacks.controls;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/controls_callbacks.def"
    }
    {
        Set& set = walk.begin("MechMotionCallbacks");
        const auto& live = now.mech_motion;
        const auto& fallback = fallbacks.mech_motion;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/mech_motion_callbacks.def"
    }
    {
        Set& set = walk.begin("MechAnimCallbacks");
        const auto& live = now.mech_anim;
        const auto& fallback = fallbacks.mech_anim;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/mech_anim_callbacks.def"
    }
    {
        Set& set = walk.begin("NodeMatrixCallbacks");
        const auto& live = now.node_matrix;
        const auto& fallback = fallbacks.node_matrix;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/node_matrix_callbacks.def"
    }
    {
        Set& set = walk.begin("ProjectileCallbacks");
        const auto& live = now.projectile;
        const auto& fallback = fallbacks.projectile;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/projectile_callbacks.def"
    }
    {
        Set& set = walk.begin("ShotCallbacks");
        const auto& live = now.shot;
        const auto& fallback = fallbacks.shot;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/shot_callbacks.def"
    }
    {
        Set& set = walk.begin("MechStatusCallbacks");
        const auto& live = now.mech_status;
        const auto& fallback = fallbacks.mech_status;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/mech_status_callbacks.def"
    }
    {
        Set& set = walk.begin("PocketOrderCallbacks");
        const auto& live = now.pocket_order;
        const auto& fallback = fallbacks.pocket_order;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/pocket_order_callbacks.def"
    }
    {
        Set& set = walk.begin("FrameCalls");
        const auto& live = now.frame;
        const auto& fallback = fallbacks.frame;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/frame_calls.def"
    }
    {
        Set& set = walk.begin("PocketHudCallbacks");
        const auto& live = now.pocket_hud;
        const auto& fallback = fallbacks.pocket_hud;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/pocket_hud_callbacks.def"
    }
    {
        Set& set = walk.begin("GameCommandCallbacks");
        const auto& live = now.game_command;
        const auto& fallback = fallbacks.game_command;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/game_command_callbacks.def"
    }
    {
        Set& set = walk.begin("InoutCallbacks");
        const auto& live = now.inout;
        const auto& fallback = fallbacks.inout;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/inout_callbacks.def"
    }
    {
        Set& set = walk.begin("RemoteMessageHooks");
        const auto& live = now.remote_message;
        const auto& fallback = fallbacks.remote_message;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/remote_message_hooks.def"
    }
    {
        Set& set = walk.begin("DecalHooks");
        const auto& live = now.decal;
        const auto& fallback = fallbacks.decal;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/calls/decal_hooks.def"
    }
    {
        Set& set = walk.begin("EditNetHooks");
        const auto& live = now.edit_net;
        const auto& fallback = fallbacks.edit_net;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/ai/edit_net_hooks.def"
    }
    {
        Set& set = walk.begin("WeaponFileCalls");
        const auto& live = now.weapon_file;
        const auto& fallback = fallbacks.weapon_file;
        (void)set;
        (void)live;
        (void)fallback;
#include "korv3/weapon/weapon_file_calls.def"
    }
    {
        Set& set = walk.begin("CameraCallbacks");
        const auto& live = now.camera;
        const auto& fallback = fallbacks.camera;
        (void)set;
        (void)live;
        (void)fallback;
#include "draxel/qclass/camera_callbacks.def"
    }
}

// A label the mission state's own operations report for a step they leave
// undone: a named step, not an old routine's address or an old object's slot
// (which the facade's calls reach and are the facade's own gaps), and not one
// the known table explains.
bool step_label(const std::string& label) {
    if (korv3::known_unported(label) != nullptr) return false;
    if (label.rfind("0x", 0) == 0 || label.rfind("[", 0) == 0) return false;
    return label.find("vt+") == std::string::npos;
}

// The operations found reporting a step, kept from the last walk made with a
// facade: the unwired walk has no engine to call them on.
std::set<std::string>& reporting_ops() {
    static std::set<std::string> ops;
    return ops;
}

// Whether an override of the mission state's operations reports a step in
// place of all or part of its work: with a facade it is called once with
// zero arguments (no mission is loaded, so each takes its shortest path) and
// the step labels the engine's log gains are looked at. An override that only
// reports counts as empty, like the reporting default.
template <class R, class... A>
bool reports_a_step(korv3::GameEngine* engine, korv3::CoreOps* ops, const char* name, R (korv3::CoreOps::*op)(A...)) {
    if (engine == nullptr) return reporting_ops().count(name) != 0;
    const korv3::UnportedLog::Counts before = engine->unported_log().counts();
    (void)(ops->*op)(A{}...);
    bool reported = false;
    for (const auto& [label, count] : engine->unported_log().counts()) {
        const auto was = before.find(label);
        if ((was == before.end() || was->second != count) && step_label(label)) reported = true;
    }
    if (reported)
        reporting_ops().insert(name);
    else
        reporting_ops().erase(name);
    return reported;
}

// The hook sets as they are installed now; the facade's own slots and the 2D
// host made over it only with a facade.
void walk_hooks(Walk& walk, korv3::GameEngine* engine) {
    if (engine != nullptr) {
        using Cls = korv3::Engine;
        Set& set = walk.begin("Engine");
        Cls* installed = engine;
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/engine/base/engine_ops.def"
    }
    {
        using Cls = korv3::MissionHooks;
        Set& set = walk.begin("MissionHooks");
        Cls* installed = korv3::mission_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/mission/mission_hooks.def"
    }
    {
        using Cls = korv3::HudHooks;
        Set& set = walk.begin("HudHooks");
        Cls* installed = &korv3::hud_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/hud/hud_hooks.def"
    }
    {
        using Cls = korv3::ShadeHooks;
        Set& set = walk.begin("ShadeHooks");
        Cls* installed = &korv3::shade_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/hud/shade_hooks.def"
    }
    {
        using Cls = korv3::LaunchHooks;
        Set& set = walk.begin("LaunchHooks");
        Cls* installed = &korv3::launch_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/player/launch_hooks.def"
    }
    {
        using Cls = korv3::EntityFacts;
        Set& set = walk.begin("EntityFacts");
        Cls* installed = korv3::entity_facts();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/ai/entity_facts.def"
    }
    {
        // The set has no other implementation: its own object is installed.
        using Cls = korv3::BasicControlsHooks;
        Set& set = walk.begin("BasicControlsHooks");
        Cls* installed = korv3::basic_controls_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/ai/basic_controls_hooks.def"
    }
    {
        using Cls = korv3::ai::BrainHooks;
        Set& set = walk.begin("BrainHooks");
        Cls* installed = korv3::ai::brain_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/ai/brain_hooks.def"
    }
    {
        using Cls = korv3::ViewHooks;
        Set& set = walk.begin("ViewHooks");
        Cls* installed = korv3::view_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/camera/view_hooks.def"
    }
    {
        using Cls = korv3::PlayerHooks;
        Set& set = walk.begin("PlayerHooks");
        Cls* installed = korv3::player_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/mission/player_hooks.def"
    }
    {
        using Cls = korv3::ai::AnimOwnerHooks;
        Set& set = walk.begin("AnimOwnerHooks");
        Cls* installed = korv3::ai::anim_owner_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/ai/anim_owner_hooks.def"
    }
    {
        using Cls = korv3::ai::SensorHooks;
        Set& set = walk.begin("SensorHooks");
        Cls* installed = korv3::ai::sensor_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/ai/sensor_hooks.def"
    }
    {
        using Cls = korv3::ai::TargetHooks;
        Set& set = walk.begin("TargetHooks");
        Cls* installed = korv3::ai::target_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/ai/target_hooks.def"
    }
    {
        using Cls = korv3::ai::ValveHooks;
        Set& set = walk.begin("ValveHooks");
        Cls* installed = korv3::ai::valve_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/ai/valve_hooks.def"
    }
    {
        using Cls = korv3::WaynetHooks;
        Set& set = walk.begin("WaynetHooks");
        Cls* installed = korv3::waynet_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/ai/waynet_hooks.def"
    }
    {
        using Cls = korv3::OptionsHooks;
        Set& set = walk.begin("OptionsHooks");
        Cls* installed = korv3::options_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/options/options_hooks.def"
    }
    {
        using Cls = korv3::VehControlsHooks;
        Set& set = walk.begin("VehControlsHooks");
        Cls* installed = korv3::veh_controls_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/veh_basic/veh_controls_hooks.def"
    }
    {
        using Cls = korv3::VehBasicHooks;
        Set& set = walk.begin("VehBasicHooks");
        Cls* installed = korv3::veh_basic_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/veh_basic/veh_basic_hooks.def"
    }
    {
        using Cls = korv3::tur::TurretHooks;
        Set& set = walk.begin("TurretHooks");
        Cls* installed = korv3::tur::turret_hooks;
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/turret/turret_hooks.def"
    }
    {
        using Cls = korv3::StealthHooks;
        Set& set = walk.begin("StealthHooks");
        Cls* installed = korv3::stealth_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/stealth/stealth_hooks.def"
    }
    {
        using Cls = korv3::ObjectiveHooks;
        Set& set = walk.begin("ObjectiveHooks");
        Cls* installed = &korv3::mission_objective_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/objectives/objective_hooks.def"
    }
    {
        using Cls = korv3::RepairHooks;
        Set& set = walk.begin("RepairHooks");
        Cls* installed = korv3::repair_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/repair/repair_hooks.def"
    }
    {
        using Cls = korv3::PilotHooks;
        Set& set = walk.begin("PilotHooks");
        Cls* installed = korv3::default_pilot_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/pilot/pilot_hooks.def"
    }
    {
        using Cls = korv3::FieldBaseHooks;
        Set& set = walk.begin("FieldBaseHooks");
        Cls* installed = korv3::field_base_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/fieldbase/field_base_hooks.def"
    }
    {
        using Cls = korv3::FieldCutHooks;
        Set& set = walk.begin("FieldCutHooks");
        Cls* installed = korv3::field_cut_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/fieldbase/field_cut_hooks.def"
    }
    {
        using Cls = korv3::MechLibHooks;
        Set& set = walk.begin("MechLibHooks");
        Cls* installed = korv3::mech_lib_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/mech/mech_lib_hooks.def"
    }
    {
        using Cls = korv3::MechDataHooks;
        Set& set = walk.begin("MechDataHooks");
        Cls* installed = korv3::mech_data_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/mech/mech_data_hooks.def"
    }
    {
        using Cls = korv3::MechBuildHooks;
        Set& set = walk.begin("MechBuildHooks");
        Cls* installed = korv3::mech_build_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "korv3/mech/mech_build_hooks.def"
    }
    {
        using Cls = qeff::EffectHooks;
        Set& set = walk.begin("EffectHooks");
        Cls* installed = qeff::effect_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "draxel/qeffect/effect_hooks.def"
    }
    {
        using Cls = qfmv::Host;
        Set& set = walk.begin("MovieHost");
        Cls* installed = qfmv::host();
        Cls base;
        (void)set;
        (void)installed;
#include "draxel/qfmv/host_ops.def"
    }
    {
        using Cls = korv3::EditorHooks;
        Set& set = walk.begin("EditorHooks");
        Cls* installed = korv3::editor_hooks();
        Cls base;
        (void)set;
        (void)installed;
#include "upgrades/editor/editor_hooks.def"
    }
    {
        // The mission state's operations: every row has a default body, and an
        // override that reports a step of its own is still to be filled.
        using Cls = korv3::CoreOps;
        Set& set = walk.begin("CoreOps");
        Cls* installed = &korv3::core_ops();
        Cls base;
        (void)set;
        (void)installed;
#define KV3_CORE_OP(R, NAME, PARAMS, DEFAULT)                                            \
    set.rows.push_back(Row{#NAME, body(installed, &Cls::NAME) != body(&base, &Cls::NAME) && \
                                      !reports_a_step(engine, installed, #NAME, &Cls::NAME)});
#define KV3_CORE_OP_OWN(R, NAME, PARAMS)
#include "korv3/app/core_ops.def"
#undef KV3_CORE_OP
#undef KV3_CORE_OP_OWN
    }
    if (engine != nullptr) {
        // The session's 2D host is the SDL front end's, made over the facade.
        using Cls = qtwod::Host;
        Set& set = walk.begin("TwodHost");
        sdlfe::SdlTwodHost host(engine);
        Cls* installed = &host;
        Cls base;
        (void)set;
        (void)installed;
#include "draxel/qtwod/host_ops.def"
    }
}

#undef KV3_HOOK
#undef KV3_HOOK_OWN
#undef KV3_HOOK_CONST
#undef KV3_HOOK_STUB
#undef KV3_CALL_ENTRY
#undef KV3_CALL_SLOT
#undef KV3_CALL_VALUE

// What stays filled once the facade is unwired: the mission state's own
// operations, which no facade installs, and the entries that their
// wirings keep through the unwiring on purpose: the network game's clock
// and time limit, the part and wreck calls that parts and mechs outliving
// the wiring still make, the HUD's and the vehicle unit's notices, and the
// camera's scene calls that a mission's set-up stored.
const char* const kUnwiredGolden =
    "NetCallbacks: after_spawn respawn_done game_record game_clock time_left notice_hook time_up "
    "game_over_engine\n"
    "PartReleaseCalls: shade_back brain_link_back\n"
    "MechPartCallbacks: game_text multiplayer\n"
    "WreckCallbacks: multiplayer_fade set_opacity kill_notice ai_forget vehicle_deleted\n"
    "MechLifeCallbacks: close_chat\n"
    "MechHudCallbacks: screen_shake show_message\n"
    "PocketCallbacks: dim panel_x hud reticle_override show_lists report\n"
    "PocketHudCallbacks: entity_position entity_size world_to_screen map_project view_screen_rect "
    "view_update\n"
    "EditNetHooks: net_replaced place_node\n"
    "CameraCallbacks: scene_begin scene_end flush_sorted_polys flush_overlay flush_polygons environment_pass "
    "world_sounds zone_lookup listener_speed listener\n"
    "CoreOps: network_game_option network_mission set_network_mission player_ready "
    "queue_main_state mission_screen_mode menu_screen_mode screen_mode overlay_mode second_view "
    "make_message_box screen_call player_force_set force_start push_fade_in powered_up play_sound "
    "mouse_accel_from_options "
    "set_mouse_accel reset_steps music_stop close_archives finish_animations stop_sounds console_open "
    "close_console lab_return time_step set_frame_rate start_input_and_view "
    "rear_view_option rear_view_off scene_update first_view_frame draw_first_frame nav_prebuild "
    "set_mission_started old_object_calls music_track_count named_track mission_number play_track "
    "frame_time poll_input sound_frame viewed_vehicle viewed_object camera_kind "
    "multiplayer_game show_message_box present engine_time_setup network_service sensors_update "
    "mission_update vehicle_update effects_step hud_step interpolate restore_nodes controls_frame_wanted "
    "controls_frame hud_pre_draw scene_post_step hud_draw push_pause begin_picture end_picture\n";

class FixedClock : public platform::Clock {
public:
    std::uint64_t ticks_ms() override { return 0; }
    void delay(std::uint32_t) override {}
    std::uint64_t ticks_ns() override { return 0; }
};

// What is wrong with the walk against the table, one line a fault; empty when
// every empty slot is listed and every listed slot is empty.
std::string faults(const Walk& walk) {
    std::map<std::pair<std::string, std::string>, std::string> listed;
    std::string out;
    for (const Listed& l : kListed) {
        if (!has_word(l.issue)) out += std::string("no word or issue for ") + l.set + " " + l.slot + "\n";
        if (names_resolved_issue(l.issue))
            out += std::string("names a resolved issue: ") + l.set + " " + l.slot + "\n";
        if (!listed.emplace(std::make_pair(l.set, l.slot), l.issue).second)
            out += std::string("listed twice: ") + l.set + " " + l.slot + "\n";
    }
    std::set<std::pair<std::string, std::string>> seen;
    for (const Set& set : walk.sets) {
        for (const Row& row : set.rows) {
            const auto key = std::make_pair(set.name, row.name);
            seen.insert(key);
            const bool named = listed.count(key) != 0;
            if (row.filled && named) out += "filled now, drop its row: " + set.name + " " + row.name + "\n";
            if (!row.filled && !named) out += "KV3_EMPTY_SLOT(\"" + set.name + "\", \"" + row.name + "\", \"\")\n";
        }
    }
    for (const auto& [key, issue] : listed) {
        if (seen.count(key) == 0) out += "no such slot: " + key.first + " " + key.second + "\n";
    }
    return out;
}

// The facade as a session makes it, with the game modules' wirings.
TEST(SlotWalk, EverySlotTheGameInstallsIsFilledOrNamesTheIssueThatFillsIt) {
    sdlfe::session::register_module_wirings();
    const Tables fallbacks = reporting_defaults();
    {
        FixedClock clock;
        korv3::Platform record;
        record.clock = &clock;
        korv3::GameEngine engine(record, "");
        // A mission's set-up fills the drawing tables at its scene and model
        // resets, before any world is read.
        korv3::mission_hooks()->reset_scene();
        korv3::mission_hooks()->reset_models();
        Walk walk;
        walk_tables(walk, snapshot(), fallbacks);
        walk_hooks(walk, &engine);
        std::size_t rows = 0;
        for (const Set& set : walk.sets) rows += set.rows.size();
        EXPECT_GT(rows, 1000u);
        EXPECT_EQ(faults(walk), "");
    }
    sdlfe::session::unregister_module_wirings();
}

// Which rows of each set are filled, one line a set ("set: row row ...");
// sets with nothing filled are left out.
std::string filled_rows(const Walk& walk) {
    std::string out;
    for (const Set& set : walk.sets) {
        std::string rows;
        for (const Row& row : set.rows)
            if (row.filled) rows += " " + row.name;
        if (!rows.empty()) out += set.name + ":" + rows + "\n";
    }
    return out;
}

// The hook sets and call tables as a facade's wiring leaves them: wired,
// unwired by its end, wired again by a second facade. The second wiring fills
// exactly what the first did; unwired, only the sets whose own objects carry
// out work without a facade keep filled rows (the golden below), and the
// play sets (brain, player, view) are back on their defaults.
TEST(SlotWalk, WiringUnwiringAndWiringAgainLeaveTheSameSlots) {
    sdlfe::session::register_module_wirings();
    const Tables fallbacks = reporting_defaults();
    FixedClock clock;
    korv3::Platform record;
    record.clock = &clock;
    korv3::ai::BrainHooks* const brain_default = korv3::ai::brain_hooks();
    korv3::PlayerHooks* const player_default = korv3::player_hooks();
    korv3::ViewHooks* const view_default = korv3::view_hooks();
    auto wired_walk = [&](std::string* hooks_text) {
        korv3::GameEngine engine(record, "");
        korv3::mission_hooks()->reset_scene();
        korv3::mission_hooks()->reset_models();
        EXPECT_NE(korv3::ai::brain_hooks(), brain_default);
        EXPECT_NE(korv3::player_hooks(), player_default);
        EXPECT_NE(korv3::view_hooks(), view_default);
        Walk walk;
        walk_tables(walk, snapshot(), fallbacks);
        walk_hooks(walk, &engine);
        *hooks_text = filled_rows(walk);
    };
    std::string first, second;
    wired_walk(&first);
    Walk unwired;
    walk_tables(unwired, snapshot(), fallbacks);
    walk_hooks(unwired, nullptr);
    EXPECT_EQ(korv3::ai::brain_hooks(), brain_default);
    EXPECT_EQ(korv3::player_hooks(), player_default);
    EXPECT_EQ(korv3::view_hooks(), view_default);
    wired_walk(&second);
    sdlfe::session::unregister_module_wirings();

    EXPECT_NE(first.find("\nPlayerHooks: "), std::string::npos) << first;
    EXPECT_NE(first.find("\nBrainHooks: "), std::string::npos) << first;
    EXPECT_NE(first.find("\nViewHooks: "), std::string::npos) << first;
    EXPECT_EQ(second, first);
    EXPECT_EQ(filled_rows(unwired), kUnwiredGolden);
}

// The walk tells a filled slot from a default one: the bare base objects and
// empty tables show nothing filled, the installed ones something.
TEST(SlotWalk, TheWalkTellsFilledSlotsFromDefaults) {
    Walk walk;
    const Tables empty{};
    walk_tables(walk, empty, empty);
    for (const Set& set : walk.sets)
        for (const Row& row : set.rows) EXPECT_FALSE(row.filled) << set.name << " " << row.name;
    korv3::MissionHooks base;
    struct One : korv3::MissionHooks {
        void reset_scene() override {}
    } one;
    const auto slot = &korv3::MissionHooks::reset_scene;
    const auto other = &korv3::MissionHooks::reset_models;
    EXPECT_NE(body(static_cast<korv3::MissionHooks*>(&one), slot), body(&base, slot));
    EXPECT_EQ(body(static_cast<korv3::MissionHooks*>(&one), other), body(&base, other));
}

// A mission-state override that reports a step in place of its work counts as
// empty, one that does its work (or reaches only the facade's old routines)
// as filled; the reported labels are told apart by their kind.
TEST(SlotWalk, AnOverrideThatOnlyReportsAStepCountsAsEmpty) {
    struct Ops : korv3::CoreOps {
        void mission_prestart() override { korv3::current_engine->unported("a step left undone", {}); }
        void frame_label(const char*) override { korv3::current_engine->unported("engine.vt+0x28c", {}); }
        void time_step() override { korv3::current_engine->unported("0x0048f470", {}); }
        void set_frame_rate(std::int32_t) override { korv3::current_engine->unported("mission view-reset routine", {}); }
        void push_fade_in() override { korv3::current_engine->unported("[0x0072f360]", {}); }
        void queue_main_state() override {}
    } ops;
    FixedClock clock;
    korv3::Platform record;
    record.clock = &clock;
    korv3::GameEngine engine(record, "");
    using Cls = korv3::CoreOps;
    const struct {
        const char* name;
        bool reports;
    } cases[] = {
        {"mission_prestart", true},  {"frame_label", false},  {"time_step", false},
        {"set_frame_rate", false}, {"push_fade_in", false}, {"queue_main_state", false},
    };
    const bool found[] = {
        reports_a_step(&engine, &ops, "mission_prestart", &Cls::mission_prestart),
        reports_a_step(&engine, &ops, "frame_label", &Cls::frame_label),
        reports_a_step(&engine, &ops, "time_step", &Cls::time_step),
        reports_a_step(&engine, &ops, "set_frame_rate", &Cls::set_frame_rate),
        reports_a_step(&engine, &ops, "push_fade_in", &Cls::push_fade_in),
        reports_a_step(&engine, &ops, "queue_main_state", &Cls::queue_main_state),
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(found[i], cases[i].reports) << cases[i].name;
        // Without a facade the walk keeps what the last call found.
        EXPECT_EQ(reports_a_step(nullptr, &ops, cases[i].name, &Cls::mission_prestart), cases[i].reports)
            << cases[i].name;
    }
    // A second call of a step already counted still reports it.
    EXPECT_TRUE(reports_a_step(&engine, &ops, "mission_prestart", &Cls::mission_prestart));
    reporting_ops().clear();
}

// A row of the table names its word or the issue that fills it.
TEST(SlotWalk, EveryListedRowNamesItsWord) {
    const struct {
        const char* reason;
        bool ok;
    } cases[] = {
        {"default: kept by design", true},      {"stays empty: its caller skips it", true},
        {"no body: nothing gives it", true},    {"issue: The fight", true},
        {"none: an optional entry", false},     {"default: ", false},
        {"", false},                            {"Default: kept", false},
    };
    for (const auto& c : cases) EXPECT_EQ(has_word(c.reason), c.ok) << c.reason;
    for (const Listed& l : kListed) EXPECT_TRUE(has_word(l.issue)) << l.set << " " << l.slot;
    for (const Listed& l : kListed) EXPECT_FALSE(names_resolved_issue(l.issue)) << l.set << " " << l.slot;
    EXPECT_TRUE(names_resolved_issue(std::string("issue: ") + kResolvedIssues[0]));
    EXPECT_FALSE(names_resolved_issue(std::string("default: ") + kResolvedIssues[0]));
}

}  // namespace

namespace {

// A hand-written default that only reports, answers a constant or does
// nothing is walked in every set, whatever its label; one that carries out
// its work is not a slot to fill.
TEST(SlotWalk, StandInDefaultsAreWalkedInEverySetAndWorkingDefaultsAreNot) {
    Walk walk;
    walk_hooks(walk, nullptr);
    auto walked = [&](const std::string& set_name, const std::string& row_name) {
        for (const Set& set : walk.sets)
            if (set.name == set_name)
                for (const Row& row : set.rows)
                    if (row.name == row_name) return true;
        return false;
    };
    const struct {
        const char* set;
        const char* row;
        bool walked;
    } cases[] = {
        {"RepairHooks", "hud_of", true},             // answers null, no label
        {"RepairHooks", "store", false},             // finds the pilot's store
        {"MechBuildHooks", "current_view", true},    // answers 0, a label
        {"MechBuildHooks", "node_box", false},       // measures the node
        {"MechBuildHooks", "text_or_empty", false},  // a reader that does its work
        {"WaynetHooks", "note_object", true},        // does nothing
        {"HudHooks", "game_text", true},             // reports
        {"BrainHooks", "same_object", false},        // answers its argument
    };
    for (const auto& c : cases) EXPECT_EQ(walked(c.set, c.row), c.walked) << c.set << " " << c.row;
}

}  // namespace
