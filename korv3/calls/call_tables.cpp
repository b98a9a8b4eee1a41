#include "korv3/calls/call_tables.h"

#include <cstddef>
#include <type_traits>

// Every entry sits at its slot: a row moved or lost in a table's list fails here.
#define KV3_CALL_ENTRY(SLOT, NAME, R, PARAMS)                               \
    static_assert(offsetof(KV3_CALL_TABLE, NAME) == (SLOT) * sizeof(void*), \
                  "entry " #NAME " is not at slot " #SLOT);
// For slots known only by number: the number is pasted into the member's name, so slot 3 must be
// the member slot_3 at offset 24 where pointers take 8 bytes.
#define KV3_CALL_SLOT(SLOT)                                                        \
    static_assert(offsetof(KV3_CALL_TABLE, slot_##SLOT) == (SLOT) * sizeof(void*), \
                  "slot " #SLOT " is out of order");
// A value entry may have any type, so its size is checked as well. With 8-byte pointers, a 4-byte
// value could sit at the right offset and padding could keep the next entry in place, so the
// offsets alone would not show it.
#define KV3_CALL_VALUE(SLOT, NAME, T)                                                                     \
    static_assert(offsetof(KV3_CALL_TABLE, NAME) == (SLOT) * sizeof(void*) && sizeof(T) == sizeof(void*), \
                  "value " #NAME " is not a pointer-sized value at slot " #SLOT);
// The check macros read KV3_CALL_TABLE only when a row expands, so redefining it before each
// include points the same checks at another table. It has to be undefined after each list, because
// redefining a macro with a different body is an error.
#define KV3_CALL_TABLE korv3::NetCallbacks
#include "korv3/calls/net_callbacks.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::GameCommandCallbacks
#include "korv3/calls/game_command_callbacks.def"
#undef KV3_CALL_TABLE

// These blocks stand outside any namespace, so each table is named with its full path, nested
// namespaces included.
#define KV3_CALL_TABLE korv3::ai::InoutCallbacks
#include "korv3/calls/inout_callbacks.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::WeaponCalls
#include "korv3/calls/weapon_calls.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::PartNodeCalls
#include "korv3/calls/part_node_calls.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::PartReleaseCalls
#include "korv3/calls/part_release_calls.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::PartTransformCalls
#include "korv3/calls/part_transform_calls.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::DetailCallbacks
#include "korv3/calls/detail_callbacks.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::AimCallbacks
#include "korv3/calls/aim_callbacks.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::MechPartCallbacks
#include "korv3/calls/mech_part_callbacks.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::WreckCallbacks
#include "korv3/calls/wreck_callbacks.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::PartDebrisCalls
#include "korv3/calls/part_debris_calls.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::PartTreeCallbacks
#include "korv3/calls/part_tree_callbacks.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::MechLifeCallbacks
#include "korv3/calls/mech_life_callbacks.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::MechModelCallbacks
#include "korv3/calls/mech_model_callbacks.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::MechHudCallbacks
#include "korv3/calls/mech_hud_callbacks.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::MechHudCalls
#include "korv3/calls/mech_hud_calls.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::AiNavCallbacks
#include "korv3/calls/ai_nav_callbacks.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::MechCallbackTable
#include "korv3/calls/mech_callback_table.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::VehicleCallbacks
#include "korv3/calls/vehicle_callbacks.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::MechSimCallbacks
#include "korv3/calls/mech_sim_callbacks.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::VehicleFrameCallbacks
#include "korv3/calls/vehicle_frame_callbacks.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::PocketCallbacks
#include "korv3/calls/pocket_callbacks.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::ControlsCallbacks
#include "korv3/calls/controls_callbacks.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::MechMotionCallbacks
#include "korv3/calls/mech_motion_callbacks.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::MechAnimCallbacks
#include "korv3/calls/mech_anim_callbacks.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::NodeMatrixCallbacks
#include "korv3/calls/node_matrix_callbacks.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::ProjectileCallbacks
#include "korv3/calls/projectile_callbacks.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::ShotCallbacks
#include "korv3/calls/shot_callbacks.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::MechStatusCallbacks
#include "korv3/calls/mech_status_callbacks.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::PocketOrderCallbacks
#include "korv3/calls/pocket_order_callbacks.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::FrameCalls
#include "korv3/calls/frame_calls.def"
#undef KV3_CALL_TABLE

#define KV3_CALL_TABLE korv3::PocketHudCallbacks
#include "korv3/calls/pocket_hud_callbacks.def"
#undef KV3_CALL_TABLE

// Only the layout of this table is checked here. Its instance is not among those below;
// fill_default_calls() reaches it through qcls::camera_callbacks().
#define KV3_CALL_TABLE qcls::CameraCallbacks
#include "draxel/qclass/camera_callbacks.def"
#undef KV3_CALL_TABLE

// The row macros are dropped after this list, so the check of a new table has to go above that
// point.
#define KV3_CALL_TABLE qdec::Hooks
#include "korv3/calls/decal_hooks.def"
#undef KV3_CALL_TABLE
#undef KV3_CALL_ENTRY
#undef KV3_CALL_SLOT
#undef KV3_CALL_VALUE

namespace {

// One constant-initialised instance of each table and of the link copy: they
// are empty before any code of the program runs.
constinit korv3::EngineLink link_copy{};
// constinit makes the compiler reject an initialiser that would have to run at startup. A static
// constructor in another source file can therefore fill an entry early, and no later
// initialisation here wipes it.
constinit korv3::NetCallbacks net_callbacks_table{};
constinit korv3::WeaponCalls weapon_callbacks_table{};
constinit korv3::PartNodeCalls part_node_calls_table{};
constinit korv3::MechPartCallbacks mech_part_callbacks_table{};
constinit korv3::WreckCallbacks wreck_callbacks_table{};
constinit korv3::PartDebrisCalls part_debris_calls_table{};
constinit korv3::PartTreeCallbacks part_tree_callbacks_table{};
constinit korv3::MechLifeCallbacks mech_life_callbacks_table{};
constinit korv3::MechModelCallbacks mech_model_callbacks_table{};
constinit korv3::MechHudCallbacks mech_hud_callbacks_table{};
constinit korv3::MechHudCalls mech_hud_calls_table{};
constinit korv3::AiNavCallbacks ai_nav_callbacks_table{};
constinit korv3::MechCallbackTable mech_callbacks_table{};
constinit korv3::VehicleCallbacks vehicle_callbacks_table{};
// This table has no row list above, so a change to the order of its members trips no assertion in
// these checks.
constinit korv3::RemoteMessageHooks remote_message_hooks_table{};
constinit korv3::MechSimCallbacks mech_sim_callbacks_table{};
constinit korv3::VehicleFrameCallbacks vehicle_frame_callbacks_table{};
constinit korv3::PocketCallbacks pocket_callbacks_table{};
constinit korv3::MechMotionCallbacks mech_motion_callbacks_table{};
constinit korv3::ControlsCallbacks controls_callbacks_table{};
constinit korv3::MechAnimCallbacks mech_anim_callbacks_table{};
constinit korv3::NodeMatrixCallbacks node_matrix_callbacks_table{};
constinit korv3::ProjectileCallbacks projectile_callbacks_table{};
constinit korv3::ShotCallbacks shot_callbacks_table{};
constinit korv3::MechStatusCallbacks mech_status_callbacks_table{};
constinit korv3::PocketOrderCallbacks pocket_order_callbacks_table{};
constinit korv3::FrameCalls frame_calls_table{};
constinit korv3::PocketHudCallbacks pocket_hud_callbacks_table{};
constinit qdec::Hooks decal_hooks_table{};
constinit korv3::GameCommandCallbacks game_command_callbacks_table{};
constinit korv3::ai::InoutCallbacks inout_callbacks_table{};
constinit korv3::PartReleaseCalls part_release_calls_table{};
constinit korv3::PartTransformCalls part_transform_calls_table{};
constinit korv3::DetailCallbacks detail_callbacks_table{};
constinit korv3::AimCallbacks aim_callbacks_table{};
}  // namespace

namespace korv3 {

// Like the accessors after it, this returns the one shared instance by reference. Assigning
// through it changes the table for every caller, and the reference stays valid for as long as the
// program runs. Nothing here locks, so threads that write and read an entry must be ordered by
// their callers.
NetCallbacks& net_callbacks() {
    return net_callbacks_table;
}
WeaponCalls& weapon_callbacks() {
    return weapon_callbacks_table;
}
PartNodeCalls& part_node_calls() {
    return part_node_calls_table;
}
PartReleaseCalls& part_release_calls() {
    return part_release_calls_table;
}
PartTransformCalls& part_transform_calls() {
    return part_transform_calls_table;
}
DetailCallbacks& detail_callbacks() {
    return detail_callbacks_table;
}
AimCallbacks& aim_callbacks() {
    return aim_callbacks_table;
}
MechPartCallbacks& mech_part_callbacks() {
    return mech_part_callbacks_table;
}

WreckCallbacks& wreck_callbacks() {
    return wreck_callbacks_table;
}

PartDebrisCalls& part_debris_calls() {
    return part_debris_calls_table;
}
PartTreeCallbacks& part_tree_callbacks() {
    return part_tree_callbacks_table;
}
MechLifeCallbacks& mech_life_callbacks() {
    return mech_life_callbacks_table;
}
MechModelCallbacks& mech_model_callbacks() {
    return mech_model_callbacks_table;
}
MechHudCallbacks& mech_hud_callbacks() {
    return mech_hud_callbacks_table;
}
MechHudCalls& mech_hud_calls() {
    return mech_hud_calls_table;
}
AiNavCallbacks& ai_nav_callbacks() {
    return ai_nav_callbacks_table;
}
MechCallbackTable& mech_callback_table() {
    return mech_callbacks_table;
}
// Returns the whole hook table, although the name speaks of a single hook.
RemoteMessageHooks& remote_message_hook15() {
    return remote_message_hooks_table;
}
VehicleCallbacks& vehicle_callbacks() {
    return vehicle_callbacks_table;
}
MechSimCallbacks& mech_sim_callbacks() {
    return mech_sim_callbacks_table;
}
VehicleFrameCallbacks& vehicle_frame_callbacks() {
    return vehicle_frame_callbacks_table;
}
PocketCallbacks& pocket_callbacks() {
    return pocket_callbacks_table;
}
ControlsCallbacks& controls_callbacks() {
    return controls_callbacks_table;
}
MechMotionCallbacks& mech_motion_callbacks() {
    return mech_motion_callbacks_table;
}
MechAnimCallbacks& mech_anim_callbacks() {
    return mech_anim_callbacks_table;
}
NodeMatrixCallbacks& node_matrix_callbacks() {
    return node_matrix_callbacks_table;
}
ProjectileCallbacks& projectile_callbacks() {
    return projectile_callbacks_table;
}
ShotCallbacks& shot_callbacks() {
    return shot_callbacks_table;
}
MechStatusCallbacks& mech_status_callbacks() {
    return mech_status_callbacks_table;
}
PocketOrderCallbacks& pocket_order_callbacks() {
    return pocket_order_callbacks_table;
}
FrameCalls& frame_calls() {
    return frame_calls_table;
}
PocketHudCallbacks& pocket_hud_callbacks() {
    return pocket_hud_callbacks_table;
}
GameCommandCallbacks& game_command_callbacks() {
    return game_command_callbacks_table;
}
}  // namespace korv3

namespace korv3::ai {

InoutCallbacks& inout_callbacks() {
    return inout_callbacks_table;
}
}  // namespace korv3::ai

namespace qdec {

// Lives in qdec and not in korv3, which is why its row in fill_default_calls() names it as
// qdec::hooks.
Hooks& hooks() {
    return decal_hooks_table;
}

}  // namespace qdec
namespace korv3 {

// Built on the first call, unlike the constinit tables. unwire_call_tables() does not reset it, so
// what is stored in it outlasts an unwiring.
WaynetAccess& waynet_access() {
    static WaynetAccess access;
    return access;
}

// Also built on first use and also left alone by unwire_call_tables().
VehicleUnitCalls& vehicle_unit_calls() {
    static VehicleUnitCalls calls;
    return calls;
}

// Gives write access to the link itself. The functions below read its fields anew on every call,
// so a change takes effect with the next lookup or report.
EngineLink& game_link() {
    return link_copy;
}

// Handle 0 means no object and never reaches the engine. A link without the lookup function gives
// null as well, so a caller cannot tell "not linked" from "no such object" by the answer.
void* game_link_object(std::uint32_t handle) {
    if (handle == 0 || link_copy.object_for_handle == nullptr) return nullptr;
    return link_copy.object_for_handle(link_copy.engine, handle);
}

// The reverse of game_link_object(): null gives 0 just as 0 gives null there, so an empty
// reference survives the trip in both directions.
std::uint32_t game_link_handle(void* object) {
    if (object == nullptr || link_copy.handle_for == nullptr) return 0;
    return link_copy.handle_for(link_copy.engine, object);
}

namespace {

// What every default does first: report its label with an empty argument list
// through the link, when an engine is linked. The report's answer is not used.
void report_default(const char* label) {
    // Both the engine and its report function must be set. With an empty link, as after
    // unwire_call_tables(), the defaults still run but report nothing.
    const EngineLink& link = link_copy;
    if (link.engine != nullptr && link.unported != nullptr) {
        link.unported(link.engine, label, qgame::UnportedArgs{});
    }
}

// The reporting default of an entry of type Entry with the label that Label
// gives: it takes whatever the caller passes, and answers 0 where the entry has
// a result.
template <class Entry>
struct DefaultCall;

// Matches plain function pointers and takes the result and parameter types from the entry. The
// general template is only declared, so a default for an entry of another type fails to compile.
template <class R, class... A>
struct DefaultCall<R (*)(A...)> {
    // The label comes in as a type because the function must have exactly the entry's signature,
    // which leaves no room for an extra argument. Each label type gives a separate function, so
    // every row reports its own text.
    template <class Label>
    static R call(A...) {
        report_default(Label::text());
        // A void entry has nothing to return. For the others R{} is the zero value: 0, false or a
        // null pointer.
        if constexpr (!std::is_void_v<R>) {
            return R{};
        }
    }
};

// Only a null entry is replaced, so a function wired earlier is kept and filling twice changes
// nothing. Entry is deduced from both arguments, so a fallback with a different signature does not
// compile.
template <class Entry>
void fill_empty(Entry& entry, Entry fallback) {
    if (entry == nullptr) {
        entry = fallback;
    }
}

}  // namespace

// One row a default: the table's accessor, the entry and the label as the
// report receives it.
#define KV3_DEFAULT(TABLE, ENTRY, LABEL)                                      \
    do {                                                                      \
        struct Label {                                                        \
            static constexpr const char* text() { return LABEL; }             \
        };                                                                    \
        using Entry = decltype(TABLE().ENTRY);                                \
        fill_empty(TABLE().ENTRY, &DefaultCall<Entry>::template call<Label>); \
    } while (false)

// Can run before or after the real functions are wired: before, they overwrite the defaults;
// after, they are left alone. Entries without a row here stay null unless something else sets
// them. Each row expands to a block of its own, so the local type Label can be declared again
// every time.
void fill_default_calls() {
    // The label is only text for the report. Which entry is filled depends on the first two
    // arguments alone, so a wrong label misleads the reader of a report but changes no call.
    KV3_DEFAULT(vehicle_callbacks, spin, "0x004335d0");
    KV3_DEFAULT(mech_part_callbacks, hit, "0x00433720");
    KV3_DEFAULT(frame_calls, net_entity, "FrameCalls.net_entity");
    KV3_DEFAULT(frame_calls, net_place, "FrameCalls.net_place");
    KV3_DEFAULT(mech_life_callbacks, close_chat, "0x0041e580");
    KV3_DEFAULT(mech_hud_callbacks, screen_shake, "0x0043c1f0");
    KV3_DEFAULT(mech_hud_callbacks, show_message, "0x0040fe70");
    // The accessor's name is pasted in front of the call brackets, so a qualified name from
    // another namespace works too.
    KV3_DEFAULT(qdec::hooks, register_restore, "Hooks.register_restore");
    KV3_DEFAULT(mech_hud_calls, zoom_camera, "MechHudCalls.zoom_camera");
    KV3_DEFAULT(mech_callback_table, landing_shake, "0x00433800");
    KV3_DEFAULT(part_node_calls, footfall, "0x004337c0");
    KV3_DEFAULT(pocket_callbacks, net_point, "0x00609980");
    KV3_DEFAULT(projectile_callbacks, after_detonation, "0x0072fcb4");
    KV3_DEFAULT(weapon_callbacks, weapon_fired, "0x00433630");
    KV3_DEFAULT(weapon_callbacks, target_projectile, "WeaponCalls.target_projectile");
    KV3_DEFAULT(qcls::camera_callbacks, frame_step, "0x005a67c0");
    KV3_DEFAULT(qcls::camera_callbacks, window_outline, "0x00576ce0");
    KV3_DEFAULT(pocket_hud_callbacks, map_project, "0x004586e0");
    KV3_DEFAULT(pocket_callbacks, game_notice, "0x004b5290");
    // None of the net entries filled from here on is among those clear_net_callbacks() keeps, so
    // that function sets them back to null.
    KV3_DEFAULT(net_callbacks, on_type22, "0x0058b380");
    KV3_DEFAULT(net_callbacks, chat_message, "0x00470490");
    KV3_DEFAULT(net_callbacks, after_player_left, "0x00495b10");
    KV3_DEFAULT(net_callbacks, add_self_kill, "0x00435ac0");
    KV3_DEFAULT(net_callbacks, add_kill, "0x004359b0");
    KV3_DEFAULT(net_callbacks, kills_of, "0x00435a30");
    KV3_DEFAULT(net_callbacks, kills_of_2, "0x00435a50");
    KV3_DEFAULT(net_callbacks, lobby_list, "0x00470170 lobby list");
    KV3_DEFAULT(net_callbacks, set_kills, "0x004359f0");
    KV3_DEFAULT(net_callbacks, set_self_kills, "0x00435b00");
    KV3_DEFAULT(net_callbacks, self_kills_of, "0x00435b40");
}

#undef KV3_DEFAULT

// Empties the net table except for the entries copied below. The copy starts out empty, so an
// entry newly added to NetCallbacks is cleared unless it gets a line here.
void clear_net_callbacks() {
    NetCallbacks& table = net_callbacks();
    NetCallbacks kept{};
    kept.register_activation_sender = table.register_activation_sender;
    kept.on_remove_engine = table.on_remove_engine;
    kept.after_spawn = table.after_spawn;
    kept.respawn_done = table.respawn_done;
    kept.game_record = table.game_record;
    kept.game_clock = table.game_clock;
    kept.time_left = table.time_left;
    kept.notice_hook = table.notice_hook;
    kept.time_up = table.time_up;
    kept.game_over_engine = table.game_over_engine;
    // Replaces the whole table in one assignment; whatever was not copied into `kept` becomes
    // null, defaults included.
    table = kept;
}

void unwire_call_tables() {
    link_copy = EngineLink{};
    mech_motion_callbacks() = MechMotionCallbacks{};
    vehicle_callbacks() = VehicleCallbacks{};
    mech_sim_callbacks() = MechSimCallbacks{};
    part_node_calls() = PartNodeCalls{};
    mech_callback_table() = MechCallbackTable{};
    node_matrix_callbacks() = NodeMatrixCallbacks{};
    // The net table is the exception: it goes through the partial clear, so its kept entries
    // survive the unwiring.
    clear_net_callbacks();
}

}  // namespace korv3
