/*
 * Puts the player's mech into a mission and, in a campaign, brings in the lance that goes with it.
 * The launch runs as a fixed row of steps that reach the rest of the program through one
 * replaceable hooks object, whose wired form passes them on to the engine, the pilot, the camera
 * and the interpreter. Later steps rest on earlier ones: the vehicle must be made the player's
 * before it is placed, and the AI parameters must be stored before duties can be assumed. Old
 * records are reached by address and offset, with 0 meaning none.
 */
#include "korv3/player/launch.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/node.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qinterp/interp.h"
#include "draxel/qmodel/view.h"
#include "draxel/switches/switches.h"
#include "korv3/ai/ai_params.h"
#include "korv3/ai/aiv_file.h"
#include "korv3/ai/targets.h"
#include "korv3/camera/camera_control.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/mission/program_pilot_hooks.h"
#include "korv3/engine/netplay/net_entries.h"
#include "korv3/engine/netplay/net_game_wiring.h"
#include "korv3/hud/hud.h"
#include "korv3/hud/message_panel.h"
#include "korv3/hud_wiring/hud_wiring.h"
#include "korv3/mech/mech_build_hooks.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_skin.h"
#include "korv3/mech/mech_update.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/game_interp.h"
#include "korv3/mission/mission.h"
#include "korv3/mission/mission_hooks.h"
#include "korv3/mission/player_time.h"
#include "korv3/options/detail_options.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/player/player_create.h"
#include "korv3/weapon/weapon_keys.h"

namespace korv3 {

namespace {

#define KV3_HOOK_TABLE "korv3/player/launch_hooks.def"
#include "draxel/qgame/hook_table.inc"
static_assert(kOperationCount == 48);

constinit LaunchHooks g_default_launch;
constinit qgame::HookSlot<LaunchHooks> g_launch{&g_default_launch};


// The player's controls take every device.
constexpr std::uint32_t kPlayerControlFlags = 3;
constexpr float kSettleStep = 1.0f / 30.0f;
constexpr std::int32_t kNetworkGame = 3;
constexpr std::uint32_t kNoFile = 0xFFFFFFFFu;
// A unit's fields by their old offsets, and a mech's controls.
constexpr std::uint32_t kUnitMech = 4;
constexpr std::uint32_t kUnitConfig = 8;
constexpr std::uint32_t kUnitSkin = 16;
constexpr std::uint32_t kUnitRecordEntry = 20;
constexpr std::uint32_t kMechControlsField = 892;

// Copies the bits, not the value: 1.0f and 0x3F800000 are the same word. A float that a hook
// carries as a word, such as the range in set_range, goes out through as_word and comes back
// through here.
float as_float(std::uint32_t word) {
    float f = 0.0f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}
std::uint32_t as_word(float f) {
    std::uint32_t word = 0;
    std::memcpy(&word, &f, sizeof word);
    return word;
}

}  // namespace

LaunchHooks& launch_hooks() {
    return *g_launch.get();
}

void set_launch_hooks(LaunchHooks* hooks) {
    g_launch.install(hooks);
}

// ---- The defaults that do more than report.

KV3_HOOK_DEFAULTS_BEGIN

#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(LaunchHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/player/launch_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

std::uint32_t LaunchHooks::game_record() {
    return 0;
}
std::uint32_t LaunchHooks::current_game() {
    return 0;
}
std::uint32_t LaunchHooks::options_record() {
    return 0;
}
std::uint32_t LaunchHooks::launch_value() {
    return 0;
}
std::uint32_t LaunchHooks::read_field(std::uint32_t address, std::uint32_t offset) {
    return 0;
}
void LaunchHooks::write_field(std::uint32_t address, std::uint32_t offset, std::uint32_t value) {}
void LaunchHooks::write_byte(std::uint32_t address, std::uint32_t offset, std::uint32_t value) {}
// With no engine to resolve it, the handle is taken as the address itself, so 0 gives null.
void* LaunchHooks::object_of(std::uint32_t handle) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle));
}
std::uint32_t LaunchHooks::same_value(std::uint32_t value) {
    return value;
}
void LaunchHooks::after_shut_down_byte() {}
ai::AivRecord* LaunchHooks::vehicle_record(ai::AivRecord* record, const char* name) {
    return ai::aiv_record_load(record, name);
}
std::int32_t LaunchHooks::place_on_ground(VehicleRecord* vehicle, const float* position, float heading) {
    return vehicle != nullptr ? vehicle->drop_to_ground(position, heading) : 0;
}
// The old body wrote the node into the interpreter's own record, which this
// build keeps only in the interpreter itself.
void LaunchHooks::set_current_node(std::uint32_t interp, qcls::Node* node) {}

KV3_HOOK_DEFAULTS_END

// ---- The launch.

void place_player_mech(std::uint32_t game, const float* position, float heading) {
    VehicleRecord* v = player_vehicle();
    if (v == nullptr) return;
    LaunchHooks& h = launch_hooks();
    attach_to_world(v->root);
    v->place(position, heading);
    // An invincible player's hits knock nothing back.
    v->hit_guard = h.invincible() != 0 ? 1 : 0;
    // One step lets the body settle onto the ground before play.
    h.mech_update(v, kSettleStep);
    v->shut_down = false;
    v->shutdown_flags[0] = 0;
    v->shutdown_flags[2] = 0;
    (void)game;
}

namespace {

// The mech of the player's unit (its mech index, configuration and skin),
// or of the record when there is no unit.
struct UnitChoice {
    std::int32_t mech = -1;
    // Borrowed from the unit, which must outlive the use; null leaves the mech with the loadout it
    // was created with.
    MechConfig* config = nullptr;
    std::int32_t skin = 0;
};

UnitChoice unit_choice(const MechSlot* unit, const ai::AivRecord& record) {
    UnitChoice c{record.chassis, nullptr, record.skin};
    // A unit counts only when it names a mech. One with mech -1 is passed over whole, so its
    // configuration and skin are not mixed with the record's chassis. With record chassis 3 and a
    // unit of mech 5 and skin 2, the choice is mech 5 in skin 2.
    if (unit != nullptr && unit->mech >= 0) {
        c.mech = unit->mech;
        c.config = unit->config.get();
        c.skin = unit->second;
    }
    return c;
}

// The skin of that number from the mech's definition, when it lies within
// the definition's skins.
void apply_skin_within(VehicleRecord* v, std::int32_t skin) {
    // The sign is checked here so that the cast to an index below cannot wrap; with four skins,
    // numbers 0 to 3 are taken and 4 leaves the mech as it is.
    if (v == nullptr || v->data == nullptr || skin < 0) return;
    const SkinTable* table = definition_skins(mech_build_hooks()->mech_definition(v->data->chassis));
    if (table == nullptr || skin >= static_cast<std::int32_t>(table->skins.size())) return;
    (void)v->apply_skin(table->skins[static_cast<std::size_t>(skin)]);
}

// The body is written only after a header that succeeded. The slot is read after the writing, so a
// file is closed only if one is held, and then it is marked empty so that a later save does not
// close it again.
void save_pilot_file(LaunchHooks& h, std::uint32_t game) {
    h.pilot_open(game);
    if (h.pilot_write_header(game) != 0) h.pilot_write_body(game);
    if (h.read_field(game, kGameFileSlot) != kNoFile) h.pilot_close(game);
    h.write_field(game, kGameFileSlot, kNoFile);
}

// The mission record's list: each entry's data freed and the entry unlinked.
// An entry holds its next entry's address at 0 and its data at 4.
void empty_record_list(LaunchHooks& h, std::uint32_t record) {
    std::uint32_t entry = h.read_field(record, kGameRecordList);
    // The limit of 4096 turns ends the walk should the links form a ring.
    for (std::int32_t guard = 0; entry != 0 && guard < 4096; ++guard) {
        // The next address is read before the data is freed, and the head is moved on at each
        // turn, so the list stays whole throughout. For entries A and B with a count of 2, the
        // head goes to B and the count to 1, then both go to 0.
        const std::uint32_t next = h.read_field(entry, 0);
        h.free_entry(h.read_field(entry, 4));
        h.write_field(entry, 4, 0);
        h.write_field(record, kGameRecordList, next);
        const std::uint32_t count = h.read_field(record, kGameRecordList + 4);
        if (count != 0) h.write_field(record, kGameRecordList + 4, count - 1);
        entry = next;
    }
}

}  // namespace

// Answers false when the player's record cannot be had or the mech cannot be created. The first
// leaves the controls untouched; by the second they are already made, so a later launch finds
// them. Once the mech exists nothing ends the launch early, and work that needs a loadout, a HUD
// or a cockpit is passed over when there is none.
bool launch_player_mech() {
    LaunchHooks& h = launch_hooks();
    // 1.
    const std::uint32_t record_address = h.game_record();
    h.refresh_option_flag(record_address);
    // 2.
    ai::AivRecord record;
    if (h.vehicle_record(&record, "player") == nullptr) return false;
    // 3. The controls are made once and set up again on every later launch.
    (void)h.controls_kind();
    // Kept for steps 7 and 10, so both set the same mode whatever happens to the option between
    // them.
    const std::int32_t camera_mode = h.camera_mode_option();
    PlayerControls* controls = player_controls_create(kPlayerControlFlags);
    // 4.
    const std::uint32_t game = h.current_game();
    const UnitChoice unit = unit_choice(h.player_unit(game), record);
    VehicleRecord* v =
        VehicleRecord::create(unit.mech, static_cast<MechControls*>(controls), record.p10_flag, "player");
    if (v == nullptr) return false;
    if (unit.config != nullptr) (void)v->apply_config(unit.config);
    // 5.
    apply_skin_within(v, unit.skin);
    // 6.
    set_team_masks(&v->block, static_cast<std::uint32_t>(record.team));
    controls->attach(v);
    register_entity(v, static_cast<MechControls*>(controls), "player");
    // 7.
    const std::uint32_t options = h.options_record();
    h.camera_follow(v);
    h.camera_set_mode(options, camera_mode);
    h.camera_switch_on(h.read_field(options, kOptionsCameraField));
    // 8.
    h.make_player_vehicle(game, v);
    // 9.
    h.place_player(game, record.start_position, record.start_heading);
    // 10. The camera's ground check sees through every zone while it follows again.
    const auto zones = qmod::zone_test_state().tests_on;
    qmod::zone_test_state().tests_on = 0;
    h.camera_follow(v);
    // The saved value goes back, not a fixed 1, so zone tests that were already off stay off.
    qmod::zone_test_state().tests_on = zones;
    h.camera_set_mode(options, camera_mode);
    // 11.
    h.set_current_mech(0, v);
    // 12.
    Hud* hud = h.vehicle_hud(v);
    h.objectives_update(hud);
    // 13.
    h.copy_ai_params(static_cast<MechControls*>(controls), &record);
    // 14.
    h.set_camera_mode_option(h.camera_mode_option());
    // 15.
    const std::int32_t kind = h.game_kind(game);
    // 16.
    if (v->data != nullptr && v->data->hud_cage != nullptr && v->data->hud_cage->node != nullptr) {
        bool ran = false;
        for (const CockpitCycle& cycle : kCockpitCycles) {
            // Cages differ in the nodes they have, and a cycle without its node is skipped. The
            // node is made current before the script runs, because the script call carries no node
            // of its own.
            qcls::Node* node = mech_build_hooks()->node_find(v->data->hud_cage->node, cycle.node);
            if (node == nullptr) continue;
            h.set_current_node(0, node);
            (void)h.run_script(0, cycle.script);
            ran = true;
        }
        // Textures are loaded once after all the scripts, and not at all when no script ran.
        if (ran) h.load_pending_textures();
    }
    // 17.
    const bool shut = kind != kNetworkGame && (record.flags & ai::kP12FlagB) != 0;
    h.write_byte(game, kGameShutDownByte, shut ? 1 : 0);
    h.after_shut_down_byte();
    // 18.
    switch (kind) {
        case 1:
            h.squad_launch();
            h.pilot_commit_game(game);
            break;
        case 2:
            h.instant_action_wave();
            h.instant_action_objectives(record_address + 124, record_address + 128, record_address + 132,
                                        record_address + 136);
            save_pilot_file(h, game);
            break;
        case kNetworkGame:
            h.net_launch_config(game);
            save_pilot_file(h, game);
            break;
        case 4:
            if (h.read_field(game, kGameVehicleField) ==
                h.read_field(h.options_record(), kOptionsVehicleField)) {
                if (Hud* training = h.vehicle_hud(v); training != nullptr) h.objectives_show(training, -1.0f);
            }
            break;
        default:
            break;
    }
    // 19.
    h.set_range(v, as_word(v->block.range));
    // 20. Without the fixes the outlines are set up whatever the vehicle.
    const bool own =
        h.read_field(game, kGameVehicleField) == h.read_field(h.options_record(), kOptionsVehicleField);
    if ((own && h.vehicle_hud(v) != nullptr) || !fixes_switch()) h.hud_panel_reset(game);
    // 21.
    empty_record_list(h, record_address);
    // 22.
    h.clear_message_box();
    // 23.
    h.remaining_routine();
    return true;
}

// ---- The campaign lance and the duties.

std::unique_ptr<ai::AiParams>& player_ai_params() {
    static std::unique_ptr<ai::AiParams> params;
    return params;
}

// The checks go from player to controls to parameters, and the first that fails reports and ends
// the call. They come before the look at the record, so a missing player is reported even when the
// record is null.
void assume_duties(const ai::AivRecord* record, const char* name) {
    const char* shown = name != nullptr ? name : "(null)";
    VehicleRecord* player = player_vehicle();
    if (player == nullptr) {
        (void)player_report(390, "Player does not exist so cannot assume duties of %s", shown);
        return;
    }
    if (player->controls == nullptr) {
        (void)player_report(394, "Player has no controller so cannot assume duties of %s", shown);
        return;
    }
    ai::AiParams* params = player->controls == player_controls_get() ? player_ai_params().get() : nullptr;
    if (params == nullptr) {
        (void)player_report(398, "Player controller has no ai parameters so cannot assume duties of %s",
                            shown);
        return;
    }
    // Nothing is reported here: duties pass only between members of one team, and a null record
    // has none to give.
    if (record == nullptr || record->team != params->team) return;
    // The brain the player's controls drive by takes the record's duties.
    PlayerHooks& h = *player_hooks();
    const std::uint32_t controls = h.peek32(h.player_vehicle_handle(), kMechControlsField);
    h.brain_take_record_list(h.controls_brain(controls), h.old_address_of(record));
}

// Goes through the campaign's units from 1 on and creates an AI mech for each that names one, with
// the unit's loadout. False means there was no campaign or no first record; true says only that
// the units were gone through, even when no mech came of it.
bool create_campaign_lance() {
    PlayerHooks& h = *player_hooks();
    if (h.game_kind() != kModeCampaign) return false;
    const std::uint32_t campaign = h.campaign_game();
    ai::AivRecord first;
    const char* first_name = nullptr;
    if (campaign == 0 || h.aiv_at(&first, 0, &first_name) == nullptr) return false;
    // The lancemates wear the player's skin and follow the player's vehicle net.
    const std::uint32_t lead = h.game_unit(0);
    const std::int32_t skin = lead != 0 ? static_cast<std::int32_t>(h.peek32(lead, kUnitSkin)) : 0;
    const std::uint32_t net = player_own_net();
    const std::int32_t count = h.campaign_unit_count(campaign);
    for (std::int32_t i = 1; i < count; ++i) {
        const std::uint32_t slot = h.campaign_unit(campaign, i);
        // An empty slot ends the walk, so units must stand without gaps: with 1 and 3 filled and 2
        // empty, 3 is not created.
        if (slot == 0) break;
        const auto mech_index = static_cast<std::int32_t>(h.peek32(slot, kUnitMech));
        const auto entry = static_cast<std::int32_t>(h.peek32(slot, kUnitRecordEntry));
        ai::AivRecord record;
        const char* name = nullptr;
        const bool found = h.aiv_at(&record, entry, &name) != nullptr;
        // A unit without a mech passes its duties to the player. That is tried even when its
        // record was not found, and assume_duties then gets nulls and hands nothing over.
        if (mech_index == -1) {
            assume_duties(found ? &record : nullptr, found ? name : nullptr);
            continue;
        }
        if (!found) continue;
        const std::uint32_t mech = create_ai_mech_handle("dontcare", name, mech_index, record, net);
        if (mech == 0) continue;
        if (const std::uint32_t config = h.peek32(slot, kUnitConfig); config != 0)
            h.mech_apply_config(mech, config);
        // The player's skin number is checked against each mech's own definition: skin 3 is left
        // out for a mech with three skins, which are 0 to 2.
        const std::uint32_t definition = h.entity_definition(mech);
        if (skin >= 0 && skin < h.skin_count(definition))
            h.mech_apply_skin(mech, h.skin_at(definition, skin));
    }
    return true;
}

// ---- The wired launch.

std::int64_t WiredLaunch::unported(const char* name, qgame::UnportedArgs args) {
    return link_.unported != nullptr && link_.engine != nullptr ? link_.unported(link_.engine, name, args)
                                                                : 0;
}

std::uint32_t WiredLaunch::current_game() {
    return link_.current_game != nullptr && link_.engine != nullptr ? link_.current_game(link_.engine) : 0;
}

std::uint32_t WiredLaunch::options_record() {
    return link_.old_global_5f4c8c != nullptr && link_.engine != nullptr
               ? link_.old_global_5f4c8c(link_.engine)
               : 0;
}

std::uint32_t WiredLaunch::read_field(std::uint32_t address, std::uint32_t offset) {
    // Address 0 means no record. Without this check, field 20 of no record would be read at
    // address 20.
    if (address == 0 || link_.old_read == nullptr || link_.engine == nullptr) return 0;
    return link_.old_read(link_.engine, address + offset);
}

void WiredLaunch::write_field(std::uint32_t address, std::uint32_t offset, std::uint32_t value) {
    if (address == 0 || link_.old_write == nullptr || link_.engine == nullptr) return;
    link_.old_write(link_.engine, address + offset, value);
}

void WiredLaunch::write_byte(std::uint32_t address, std::uint32_t offset, std::uint32_t value) {
    if (address == 0 || link_.old_write8 == nullptr || link_.engine == nullptr) return;
    link_.old_write8(link_.engine, address + offset, value);
}

void* WiredLaunch::object_of(std::uint32_t handle) {
    return link_.object_for_handle != nullptr && link_.engine != nullptr
               ? link_.object_for_handle(link_.engine, handle)
               : nullptr;
}

void WiredLaunch::refresh_option_flag(std::uint32_t) {
    refresh_mission_option(mission_state());
}

std::int32_t WiredLaunch::camera_mode_option() {
    GameEngine* engine = wired_engine();
    return engine != nullptr ? engine->camera_mode() : 0;
}

void WiredLaunch::set_camera_mode_option(std::int32_t mode) {
    if (GameEngine* engine = wired_engine(); engine != nullptr) engine->set_camera_mode(mode);
}

const MechSlot* WiredLaunch::player_unit(std::uint32_t) {
    PilotFile* pilot = current_pilot();
    // The pilot is asked first, so with none there is no unit even in a network game, and the
    // launch falls back on the record's mech. Below, a game must both exist and match the engine's
    // mode; existing alone is not enough.
    if (pilot == nullptr) return nullptr;
    if (ActionGame* ia = pilot->action_game(); ia != nullptr && engine_mode() == kModeInstantAction)
        return ia->unit(0);
    // The campaign's unit 0 is its player slot, as for the player hooks and
    // the mech lab; the lance holds the lancemates from slot 1 on.
    if (CampaignGame* campaign = pilot->campaign_game();
        campaign != nullptr && engine_mode() == kModeCampaign)
        return campaign->slot(0);
    // A network game launches the mech and loadout its player took in the lobby.
    if (MultiplayerGame* mp = current_net_game(); mp != nullptr && engine_mode() == kModeMultiplayer)
        return &mp->player;
    return nullptr;
}

std::int32_t WiredLaunch::game_kind(std::uint32_t) {
    return engine_mode();
}

void WiredLaunch::camera_follow(VehicleRecord* mech) {
    camera_follow_vehicle(mech);
}

void WiredLaunch::camera_set_mode(std::uint32_t, std::int32_t mode) {
    // The options' camera modes: 0 the chase camera, 1 the cockpit, 2 the far chase.
    static constexpr std::int32_t kModeIds[3] = {kCameraTether, kCameraAttach, kCameraMcbTether};
    // A mode outside 0 to 2 would index past the table, so the camera then stays as it is.
    if (mode < 0 || mode > 2) return;
    korv3::camera_set_mode(kModeIds[mode]);
}

// The camera of the handle, else the camera the controller drives, starts
// reporting its motion: from the next frame on it tells the sound listener
// where it stands and how fast it moves.
void WiredLaunch::camera_switch_on(std::uint32_t handle) {
    GameEngine* engine = wired_engine();
    qcls::Node* camera =
        engine != nullptr && handle != 0 ? engine->object_for_handle<qcls::Node>(handle) : nullptr;
    if (camera == nullptr) {
        const CameraControl* control = camera_control();
        camera = control != nullptr ? control->camera : nullptr;
    }
    if (camera != nullptr) (void)qcls::camera_set_report_motion(camera, 1);
}

// The mech's handle as an entity record, the one the sensors, the AI and the
// test drivers resolve (an untyped handle of the same mech names it to none
// of them); the link's untyped handle while no engine is wired.
std::uint32_t WiredLaunch::mech_handle(VehicleRecord* mech) const {
    if (GameEngine* engine = wired_engine(); engine != nullptr) return mech != nullptr ? engine->handle_for(mech) : 0;
    return link_.handle_for != nullptr && link_.engine != nullptr ? link_.handle_for(link_.engine, mech) : 0;
}

void WiredLaunch::make_player_vehicle(std::uint32_t game, VehicleRecord* mech) {
    const std::uint32_t handle = mech_handle(mech);
    // A zero game skips this write, but the references below are still set. The mech and the
    // weapon references are separate pairs, and all four must name the same mech.
    write_field(game, kGameVehicleField, handle);
    mech_player_refs().mech = mech;
    mech_player_refs().vehicle = mech;
    weapon_player_refs().controlled_vehicle = mech;
    weapon_player_refs().player_vehicle = mech;
}

void WiredLaunch::place_player(std::uint32_t game, const float* position, float heading) {
    if (player_vehicle() == nullptr) {
        LaunchHooks::place_player(game, position, heading);
        return;
    }
    place_player_mech(game, position, heading);
}

void WiredLaunch::set_current_mech(std::uint32_t, VehicleRecord* mech) {
    qint::Interp* interp = current_interp();
    if (interp == nullptr) return;
    // Set even to null, so the interpreter does not keep an earlier mech. The current node is
    // changed only when there is a root to point it at.
    interp->user = mech;
    if (mech == nullptr || mech->root == nullptr) return;
    interp->current_node = mech->root;
    qint::print(*interp, "current mech = %s", mech->root->name);
}

std::int32_t WiredLaunch::old_value_608e40() {
    return static_cast<std::int32_t>(read_field(0x00608E40, 0));
}

std::int32_t WiredLaunch::invincible() {
    GameEngine* engine = wired_engine();
    return engine != nullptr ? engine->invincible() : 0;
}

void WiredLaunch::mech_update(VehicleRecord* mech, float step) {
    korv3::mech_update(mech, step);
}

Hud* WiredLaunch::vehicle_hud(VehicleRecord* mech) {
    return mech != nullptr ? korv3::vehicle_hud(mech) : nullptr;
}

void WiredLaunch::objectives_update(Hud* hud) {
    if (hud != nullptr) hud->objectives.hide();
}

void WiredLaunch::objectives_show(Hud* hud, float time) {
    if (hud != nullptr) (void)hud->objectives.show(time);
}

void WiredLaunch::copy_ai_params(MechControls* controls, const ai::AiParams* params) {
    if (controls == nullptr || params == nullptr || controls != player_controls_get()) {
        LaunchHooks::copy_ai_params(controls, params);
        return;
    }
    // An owned copy replaces the one from the launch before; controls other than the player's have
    // already gone to the default body.
    player_ai_params() = std::make_unique<ai::AiParams>(*params);
}

void WiredLaunch::set_current_node(std::uint32_t, qcls::Node* node) {
    if (qint::Interp* interp = current_interp(); interp != nullptr) interp->current_node = node;
}

std::int32_t WiredLaunch::run_script(std::uint32_t, const char* name) {
    qint::Interp* interp = current_interp();
    return interp != nullptr && name != nullptr && qint::run_script(*interp, name) ? 1 : 0;
}

void WiredLaunch::load_pending_textures() {
    qimg::load_group(-1);
}

void WiredLaunch::squad_launch() {
    (void)create_campaign_lance();
}

void WiredLaunch::pilot_commit_game(std::uint32_t) {
    if (PilotFile* pilot = current_pilot(); pilot != nullptr) {
        if (CampaignGame* campaign = pilot->campaign_game(); campaign != nullptr)
            (void)campaign->next_game(false, false);
    }
}

void WiredLaunch::instant_action_wave() {
    (void)place_instant_action_units(true);
}

void WiredLaunch::instant_action_objectives(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                            std::uint32_t d) {
    mission_hooks()->add_destroy_all(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b),
                                     static_cast<std::int32_t>(c), static_cast<std::int32_t>(d));
}

void WiredLaunch::net_launch_config(std::uint32_t) {
    if (player_vehicle() != nullptr) (void)net_launch_player(player_vehicle());
}

// pilot_file_op does all four steps: 0 opens, 1 writes the header, 2 writes the body and 3 closes.
// Only the header's result is handed back, as save_pilot_file needs it to decide on the body.
void WiredLaunch::pilot_open(std::uint32_t) {
    (void)pilot_file_op(0);
}

std::int32_t WiredLaunch::pilot_write_header(std::uint32_t) {
    return pilot_file_op(1) ? 1 : 0;
}

void WiredLaunch::pilot_write_body(std::uint32_t) {
    (void)pilot_file_op(2);
}

void WiredLaunch::pilot_close(std::uint32_t) {
    (void)pilot_file_op(3);
}

void WiredLaunch::set_range(VehicleRecord* mech, std::uint32_t range) {
    if (mech == nullptr) return;
    korv3::set_range(&mech->block, mech_handle(mech), as_float(range));
}

void WiredLaunch::hud_panel_reset(std::uint32_t) {
    // Takes the vehicle from the references and not from the game passed in, so
    // make_player_vehicle must have run before.
    VehicleRecord* v = mech_player_refs().vehicle;
    if (Hud* hud = v != nullptr ? hud_of_entity(v) : nullptr; hud != nullptr) hud->radar.load_regions();
}

void WiredLaunch::clear_message_box() {
    message_panel_clear();
}

}  // namespace korv3
