// The mech module's share of the game's wiring.

#include "korv3/mech_wiring/mech_wiring.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qin/command_map.h"
#include "draxel/qin/input_state.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/model.h"
#include "draxel/qsnd/sound_banks.h"
#include "korv3/ai/ai_params.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/entity_module.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/targets.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/camera/view_hooks.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/ia_score.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/engine/netplay/net_entries.h"
#include "korv3/hud/shade.h"
#include "korv3/mech/ai_controls.h"
#include "korv3/mech/mech_build_hooks.h"
#include "korv3/mech/mech_command.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_helpers.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/mechlib.h"
#include "korv3/mech/node_copy.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mech_wiring/wired_target_hooks.h"
#include "korv3/mechanim/mech_anim.h"
#include "korv3/mechanim/motion_archive.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon_file.h"

namespace korv3 {

namespace {

constexpr const char* kPartsSource = "C:\\Morvane\\Korv3\\mech_parts";
// The old sizes the build asks new records by.
constexpr std::uint32_t kShadeTripleSize = 12;
constexpr std::uint32_t kShadeRecordSize = 36;

qcls::Node* as_node(void* node) {
    return static_cast<qcls::Node*>(node);
}

// ---- The player's command presses.

void bind_player_command(std::int32_t code) {
    mech_build_hooks()->bind_command(code, &player_command_handler);
}

// ---- The debris of a blown-off limb.

void* debris_make_tree(void* model) {
    return model != nullptr ? node_tree_copy(as_node(model), true, true) : nullptr;
}
void* debris_new_node() {
    return qcls::object3d_create();
}
void debris_report(const char* message) {
    qerr::report(1024, kPartsSource, 0, message);
}
void debris_set_name(void* node, const char* name) {
    if (node != nullptr && name != nullptr) qcls::node_set_name(as_node(node), name);
}
void* debris_first_parent(void* node) {
    return qcls::node_first_parent(as_node(node));
}
void debris_clear_altitude_surface(void* node) {
    if (node != nullptr) qcls::node_set_altitude_surface(as_node(node), 0);
}
void debris_remove_child(void* parent, void* child) {
    if (parent != nullptr && child != nullptr) qcls::node_remove_child(as_node(parent), as_node(child));
}
// The debris hangs under the world root that the shots fly in.
void debris_add_to_world(void* node) {
    void* world = weapons_state().world_root;
    if (world != nullptr && node != nullptr) qcls::node_add_child(as_node(world), as_node(node));
}
// Flying debris is no longer hit as a box nor found by proximity queries.
void debris_clear_hit_flags(void* node) {
    if (node == nullptr) return;
    qcls::node_set_intersect_bbox(as_node(node), 0);
    qcls::node_set_proximity(as_node(node), 0);
}
void debris_place(void* node, const float* world) {
    if (node == nullptr || world == nullptr) return;
    qmath::Matrix43 m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) m.m[r][c] = world[r * 3 + c];
    qcls::object3d_set_matrix(as_node(node), &m);
}
void debris_add_child(void* parent, void* child) {
    if (parent != nullptr && child != nullptr) qcls::node_add_child(as_node(parent), as_node(child));
}
// The debris no longer belongs to the part: its nodes lose their owner, so a
// shot on a flying limb does not reach the part's stub.
void debris_clear_owner(void* node) {
    qcls::node_tree_set_owner(as_node(node), nullptr, 0, 0);
}
// The stub left in a limb's place belongs to the limb: its nodes take the
// part's owner tags, so a shot on the stub still reaches the part. The part
// is found through the mech's root above the stub (owner kind 4096).
constexpr std::uint32_t kVehicleRootOwner = 4096;
void debris_tag_tree(void* node, std::int32_t type) {
    qcls::Node* stub = as_node(node);
    qcls::Node* n = stub;
    while (n != nullptr && n->owner_bits != kVehicleRootOwner)
        n = qcls::node_first_parent(n);
    if (n == nullptr || n->owner == nullptr) return;
    MechPart* part = static_cast<VehicleRecord*>(n->owner)->part(type);
    if (part != nullptr) part->tag_nodes(type, stub);
}
// The part now drives the stub left in its place.
void debris_rebind(MechPart* part, void* node) {
    if (part != nullptr) part->rebind(as_node(node));
}
void debris_set_flag2(void* node, std::int32_t on) {
    if (node != nullptr) qcls::object3d_set_flag2(as_node(node), on);
}

// ---- The records the build made, given back with their part or mech.

void shade_back(void* shade, qcls::Node* node) {
    part_shade_release(static_cast<PartShade*>(shade), game_link_handle(node));
}
void shade_record_back(void* record) {
    delete static_cast<ShadeRecord*>(record);
}

void fill_debris_calls() {
    PartDebrisCalls& c = part_debris_calls();
    c.make_tree = &debris_make_tree;
    c.new_node = &debris_new_node;
    c.report = &debris_report;
    c.set_name = &debris_set_name;
    c.first_parent = &debris_first_parent;
    c.clear_altitude_surface = &debris_clear_altitude_surface;
    c.remove_child = &debris_remove_child;
    c.add_to_world = &debris_add_to_world;
    c.clear_hit_flags = &debris_clear_hit_flags;
    c.place = &debris_place;
    c.add_child = &debris_add_child;
    c.clear_owner = &debris_clear_owner;
    c.rebind = &debris_rebind;
    c.tag_tree = &debris_tag_tree;
    c.set_flag2 = &debris_set_flag2;
    c.set_opacity = &wreck_set_opacity;
}

// ---- The mech build's hooks: the operations the wiring carries out over the
// default's (the rest keep the default's bodies and reports).

class WiredBuild : public MechBuildHooks {
public:
    // Reports go to the engine's count and log.
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        qgame::Unported* engine = game_link().engine;
        return engine != nullptr ? engine->unported(name, args) : 0;
    }
    bool add_coloured_polygon(qmod::Model* model, std::int32_t count, const float* points) override {
        return add_polygon_random_colour(model, count, points);
    }
    // A command for the player's vehicle reaches its command handler; one for
    // any other entity is reported under the old routine, with its handle.
    void mech_command(VehicleRecord* entity, std::int32_t command) override {
        if (entity != nullptr && entity == mech_player_refs().vehicle) {
            korv3::mech_command(entity, command);
            return;
        }
        const qgame::UnportedArg args[2] = {
            {entity != nullptr ? entity_handle(entity) : 0u, nullptr},
            {static_cast<std::uint32_t>(command), nullptr},
        };
        unported("0x0041be80", qgame::UnportedArgs{args, args + 2});
    }
    void register_vehicle(VehicleRecord* vehicle) override { register_built_mech(vehicle); }
    // A mech that could not be built says so in a box titled by text 480.
    void show_message(std::int32_t text, const char* argument) override {
        constexpr std::uint32_t kBuildTitle = 480;
        const EngineLink& link = game_link();
        if (link.message_box == nullptr) {
            MechBuildHooks::show_message(text, argument);
            return;
        }
        (void)link.message_box(link.engine, kBuildTitle, static_cast<std::uint32_t>(text), argument);
    }
    // Every source the game hands a new mech is a control source: the record
    // drives by it from its first step, and the source knows its vehicle.
    void bind_controls(void* controls, VehicleRecord* vehicle) override {
        if (controls == nullptr || vehicle == nullptr) return;
        auto* source = static_cast<MechControls*>(controls);
        vehicle->controls = source;
        source->attach(vehicle);
    }
    void refresh_frame(VehicleRecord* mech) override {
        if (mech != nullptr) mech->update_node_matrices();
    }
    void set_hit_callback(qcls::Node* root) override { attach_mech_hit_callback(root); }

    // The build's two records: a part's shade triple and a mech's shade record,
    // each zeroed; any other size is reported and gives none.
    void* new_record(std::uint32_t size) override {
        if (size == kShadeTripleSize) return new PartShade{};
        if (size == kShadeRecordSize) {
            auto* record = new ShadeRecord{};
            record->level_before_draw = 0.0f;
            return record;
        }
        return MechBuildHooks::new_record(size);
    }
    // A mech's shade record for the object's handle, given as both handles.
    void* make_shade(void* record, void* object) override {
        if (record == nullptr) return nullptr;
        const std::uint32_t handle = game_link_handle(object);
        shade_record_init(static_cast<ShadeRecord*>(record), handle, handle);
        return record;
    }
    void reset_shade(void* record) override {
        if (record != nullptr) static_cast<ShadeRecord*>(record)->reset();
    }
    // A part's triple, zeroed, then at the light's current level.
    void* new_part_shade(void* triple) override {
        if (triple == nullptr) return nullptr;
        auto* part = static_cast<PartShade*>(triple);
        *part = PartShade{};
        shade_apply(part, 0);
        return part;
    }
    void apply_shade(void* triple, qcls::Node* node) override {
        if (triple != nullptr) shade_apply(static_cast<PartShade*>(triple), game_link_handle(node));
    }
    void reset_ai_params(void* params) override {
        if (params != nullptr) *static_cast<ai::AiParams*>(params) = ai::AiParams{};
    }

    // A new object may take the memory of one whose handle is still given:
    // that handle is forgotten, lest it name the new object.
    std::int32_t note_object(std::uint32_t, void* object) override {
        const EngineLink& link = game_link();
        if (object != nullptr && link.engine != nullptr && link.drop_handle != nullptr)
            link.drop_handle(link.engine, object);
        return 0;
    }
    // Whatever callback the build passes, the node's action is cleared.
    void clear_action(qcls::Node* node, void*) override {
        if (node != nullptr) (void)qcls::node_set_action_callback(node, nullptr);
    }
    void update_pass() override { qcls::update_pass(); }
    void set_model(qcls::Node* node, qmod::Model* model) override {
        if (node != nullptr) (void)qcls::node_set_model(node, model);
    }
    qmod::Model* new_model() override { return qmod::model_alloc(); }

    // The engine's old words behind the view the controls' reset forwards.
    std::intptr_t current_view() override { return host_global_5f4c8c(); }
    std::intptr_t engine_call_100(std::intptr_t address, std::intptr_t, std::intptr_t) override {
        return address != 0 ? host_old_read(address + 100) : 0;
    }
    std::intptr_t engine_call_88(std::intptr_t address, std::intptr_t, std::intptr_t) override {
        return address != 0 ? host_old_read(address + 88) : 0;
    }
    std::intptr_t engine_call_4(std::intptr_t address, std::intptr_t, std::intptr_t) override {
        return host_old_read(address + 4);
    }
    void forward_view(std::intptr_t, std::intptr_t mode) override {
        camera_set_mode(static_cast<std::int32_t>(mode));
    }

private:
    static std::intptr_t host_old_read(std::intptr_t address) {
        const EngineLink& link = game_link();
        if (link.engine == nullptr || link.old_read == nullptr) return 0;
        return static_cast<std::intptr_t>(link.old_read(link.engine, static_cast<std::uint32_t>(address)));
    }
    static std::intptr_t host_global_5f4c8c() {
        const EngineLink& link = game_link();
        if (link.engine == nullptr || link.old_global_5f4c8c == nullptr) return 0;
        return static_cast<std::intptr_t>(link.old_global_5f4c8c(link.engine));
    }
};

WiredBuild g_build;

// ---- The mech data's hooks: the reports go to the engine, the effects and
// the game kinds are the engine's, and the motions are set up only from an
// archive that opened.

class WiredData : public MechDataHooks {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        qgame::Unported* engine = game_link().engine;
        return engine != nullptr ? engine->unported(name, args) : 0;
    }
    void* effect_by_name(const char* name) override {
        return name != nullptr ? qeff::anim_by_name(name) : nullptr;
    }
    // The engine forgets the record's handle before it goes.
    void release_object(MechData* data) override {
        if (data == nullptr) return;
        const EngineLink& link = game_link();
        if (link.engine != nullptr && link.drop_handle != nullptr) link.drop_handle(link.engine, data);
        delete data;
    }
    bool is_multiplayer() override { return engine_mode() == 3; }
    bool is_instant_action() override { return engine_mode() == 2; }
    // A chassis whose data cannot be set up says so in the box of the given
    // title (480: its model is missing, text 3884, or it is unusable, 3885),
    // with the chassis's key put into the text.
    void show_message(std::int32_t kind, std::int32_t code, std::int32_t text, const char* argument) override {
        const EngineLink& link = game_link();
        if (link.message_box == nullptr) {
            MechDataHooks::show_message(kind, code, text, argument);
            return;
        }
        (void)link.message_box(link.engine, static_cast<std::uint32_t>(code), static_cast<std::uint32_t>(text),
                               argument);
    }
    void motions_load(MechData* data) override {
        if (data != nullptr && motions_open("qbd/motion.qbd")) mech_motions_load(*data);
    }
    // A chassis's camera modes with their defaults; the area mode's height
    // follows the active camera's view (60 degrees without one).
    void* cameras_new(MechData* data) override {
        float fov_h = 60.0f * 0.0174532924f, fov_v = 0.0f;
        if (qcls::Node* camera = active_camera_node(); camera != nullptr) {
            float h = 0.0f;
            if (qcls::camera_get_fov(camera, &h, &fov_v) == 0 && h > 0.0f) fov_h = h;
        }
        // The chassis's definition's camera section gives each mode its settings.
        const std::int32_t chassis = data != nullptr ? data->chassis : -1;
        ViewHooks* view = view_hooks();
        qrdr::Node* section =
            chassis >= 0 ? view->find_value(view->mech_definition_root(chassis), "camera") : nullptr;
        return new CameraModes(mech_camera_modes(chassis, fov_h, section));
    }
    void cameras_free(void* cameras) override {
        auto* modes = static_cast<CameraModes*>(cameras);
        // The camera may still be in one of these modes (its mech went with
        // the mission): it forgets the mode rather than keep a freed one.
        if (CameraControl* camera = camera_control(); camera != nullptr && modes != nullptr) {
            for (const CameraMode& mode : modes->modes)
                if (camera->mode == &mode) camera->mode = nullptr;
        }
        delete modes;
    }
};

WiredData g_data;

// ---- The mech library's hooks: its sounds by name as the link's handles of
// the sound module's sounds, and its texture group loaded by the image module.

class WiredLib : public MechLibHooks {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        qgame::Unported* engine = game_link().engine;
        return engine != nullptr ? engine->unported(name, args) : 0;
    }
    std::uint32_t sound_by_name(const char* name) override {
        const EngineLink& link = game_link();
        qsnd::Playable* sound = name != nullptr ? qsnd::find_sound(name) : nullptr;
        if (sound == nullptr || link.handle_for == nullptr) return 0;
        return link.handle_for(link.engine, sound);
    }
    void load_texture_group(std::int32_t group) override { qimg::load_group(group); }
};
WiredLib g_lib;

// ---- The brains of the AI control sources: the AI's own. A source's brain
// runs the net its parameters name (else the built-in net); the orders a
// brain hands on are its parameters' condition list, which the pilot's step
// then evaluates over the player's controls.

ai::Brain* as_brain(void* brain) {
    return static_cast<ai::Brain*>(brain);
}

void* brain_make(VehicleRecord*, void*, const void* params, qnet::Object* net) {
    if (params != nullptr) return new ai::Brain(net, *static_cast<const ai::AiParams*>(params));
    ai::AiParams defaults;
    defaults.reset();
    return new ai::Brain(net, defaults);
}

void brain_free(void* brain) {
    delete as_brain(brain);
}

std::int32_t brain_update(void* brain, ai::BrainControls& controls, float t) {
    return as_brain(brain)->update(controls, t) ? 1 : 0;
}

void* brain_take_orders(void* brain) {
    return as_brain(brain)->params.conditions.release();
}

void orders_free(void* orders) {
    delete static_cast<ai::ConditionList*>(orders);
}

void pilot_orders_update(void* orders, ai::BrainControls& view, float) {
    if (orders == nullptr) return;
    // The list stays the player's: it is only lent to the evaluation.
    ai::AiParams pilot;
    pilot.conditions.reset(static_cast<ai::ConditionList*>(orders));
    ai::ContactCache nearest;
    pilot.check_conditions(view, view.vehicle(), nearest);
    (void)pilot.conditions.release();
}

void fill_brain_calls(bool fill) {
    AiBrainCalls& calls = ai_brain_calls();
    // Freeing stays installed after the unwiring: sources that outlive it still
    // own their brains and order lists.
    calls.free = &brain_free;
    calls.free_orders = &orders_free;
    calls.make = fill ? &brain_make : nullptr;
    calls.update = fill ? &brain_update : nullptr;
    calls.take_orders = fill ? &brain_take_orders : nullptr;
    calls.pilot_update = fill ? &pilot_orders_update : nullptr;
}

// The joystick the input module opened: its state as the axes read it, and
// whether it is open and whether it is a game controller.
const JoystickState* opened_joystick_state() {
    static JoystickState state;
    if (qin::controller_opened() == 0) return nullptr;
    const platform::JoystickState& j = qin::controller_state();
    const std::int32_t axes[6] = {j.x, j.y, j.z, j.rx, j.ry, j.rz};
    for (std::size_t i = 0; i < 6; ++i) state.axes[i] = static_cast<float>(axes[i]);
    state.sliders[0] = static_cast<float>(j.sliders[0]);
    state.sliders[1] = static_cast<float>(j.sliders[1]);
    state.hat = j.pov[0];
    return &state;
}

// The input module's own calibration of the six axes: each axis's range
// taken to -1..1 about its centre.
const JoystickCalibration* opened_joystick_calibration() {
    static JoystickCalibration calibration;
    const std::array<qin::JoystickAxisInfo, 6>& axes = qin::controller_axes();
    for (std::size_t i = 0; i < 6; ++i) {
        calibration.offset[i] = -axes[i].centre;
        calibration.scale[i] = axes[i].scale;
    }
    return &calibration;
}

void fill_joystick_calls(bool fill) {
    ControlsCallbacks& calls = controls_callbacks();
    if (!fill) {
        calls.joystick_state = nullptr;
        calls.joystick_calibration = nullptr;
        calls.joystick_active = nullptr;
        calls.game_controller_active = nullptr;
        return;
    }
    calls.joystick_state = &opened_joystick_state;
    calls.joystick_calibration = &opened_joystick_calibration;
    calls.joystick_active = [] { return qin::controller_opened() != 0; };
    calls.game_controller_active = [] { return qin::controller_active(); };
}

}  // namespace

std::int64_t player_command_handler(std::int32_t index, std::int64_t, std::int64_t, std::int64_t) {
    player_command_press(index);
    return 0;
}

// ---- The wreck list's entries.

bool wreck_multiplayer_fade() {
    const MultiplayerGame* game = current_net_game();
    return game != nullptr && game->byte_d != 0;
}

void wreck_set_opacity(void* node, float value) {
    // The 3D object's opacity value is its alpha.
    if (node != nullptr) qcls::object3d_set_alpha(as_node(node), value);
}

// The engine's Instant Action tally: the same counters as the mechs' scores.
void wreck_kill_notice(std::int32_t notice, std::uint32_t id) {
    if (wired_engine() == nullptr) return;
    (void)ia_add_score(notice, static_cast<std::int32_t>(id));
}

void wreck_ai_forget(VehicleRecord* vehicle) {
    const std::uint32_t handle = vehicle != nullptr ? entity_handle(vehicle) : 0;
    if (handle != 0) ai::forget_entity(handle);
}

void wreck_vehicle_deleted(VehicleRecord* vehicle) {
    // Only a vehicle the engine knows is deleted; the record leaves the
    // wreck list by itself as it is freed.
    if (vehicle == nullptr || !is_mech(vehicle)) return;
    // The sensors' list keeps no handle of the freed record: its handles are
    // erased while the link still resolves them, then the handle is dropped.
    const EngineLink& link = game_link();
    forget_mech(vehicle, ai::sensor_entities(), link);
    if (link.engine != nullptr && link.drop_handle != nullptr) link.drop_handle(link.engine, vehicle);
    VehicleRecord::free(vehicle);
}

void* blend_new(void* motion_a, void* motion_b) {
    if (motion_a == nullptr || motion_b == nullptr) return nullptr;
    return BlendAnim::create(static_cast<MechAnim*>(motion_a), static_cast<MechAnim*>(motion_b)).release();
}

void register_built_mech(VehicleRecord* vehicle) {
    if (vehicle == nullptr) return;
    const EngineLink& link = game_link();
    const std::uint32_t handle =
        link.engine != nullptr && link.handle_for != nullptr ? link.handle_for(link.engine, vehicle) : 0;
    if (handle != 0) {
        // The listed handle must resolve as the mech's entity record, and the
        // record must name its scene nodes, for the sensors, the HUD and the
        // target code to see where the mech stands: the body (the root) and
        // the sensing point (the target node). An untyped handle resolves as
        // no entity, and without its nodes every mech senses every other at
        // the world's origin, each one on top of the other.
        (void)entity_handle(vehicle);
        if (GameEngine* engine = wired_engine(); engine != nullptr) {
            qcls::Node* const body = vehicle->root;
            qcls::Node* const sensing = vehicle->target_node;
            vehicle->nodes[0] = body != nullptr ? engine->handle_for(body) : 0;
            vehicle->nodes[1] = sensing != nullptr ? engine->handle_for(sensing) : 0;
        }
    }
    // Differs from the old game: a mech rebuilt in place (the player's change of
    // mech) keeps its record and so its handle; the handle is not listed twice,
    // which would step the mech twice a frame.
    std::vector<std::uint32_t>& sensors = ai::sensor_entities();
    if (handle != 0 && std::find(sensors.begin(), sensors.end(), handle) == sensors.end())
        sensors.push_back(handle);
    mech_set_add(vehicle);
}

void attach_mech_hit_callback(qcls::Node* root) {
    // The build marks its root as the mech's own node (owner kind 0x1000)
    // before it sets up the body, so the root names the mech the hits go to.
    if (root == nullptr || root->owner_bits != kVehicleRootOwner || root->owner == nullptr) return;
    (void)set_hit_callback_notify(root->owner, root, &mech_hit_callback, true);
}

void wire_mech(const EngineLink* link) {
    MechTargetSteps& steps = mech_target_steps();
    if (link == nullptr) {
        steps = MechTargetSteps{};
        set_player_command_binder(nullptr);
        part_debris_calls() = PartDebrisCalls{};
        player_mech_steps().clear_sensor_event = nullptr;
        mech_part_callbacks().blend_new = nullptr;
        if (mech_build_hooks() == &g_build) set_mech_build_hooks(nullptr);
        if (mech_data_hooks() == &g_data) set_mech_data_hooks(nullptr);
        if (mech_lib_hooks() == &g_lib) set_mech_lib_hooks(nullptr);
        wire_target_hooks(nullptr);
        fill_brain_calls(false);
        fill_joystick_calls(false);
        return;
    }
    set_mech_build_hooks(&g_build);
    set_mech_data_hooks(&g_data);
    set_mech_lib_hooks(&g_lib);
    wire_target_hooks(link);
    steps.set_target = &set_target;
    steps.select_next = &select_next;
    steps.select_previous = &select_previous;
    steps.select_first = &select_first;
    steps.set_range = &set_range;
    steps.entity_record = &entity_record;
    // The handler's own entries stay empty: its built-in steps run (the radar
    // range's handle 0, a target without the chosen part keeping its aim
    // point); the HUD's entries are the HUD wiring's.
    set_player_command_binder(&bind_player_command);
    fill_debris_calls();
    // Kept through the unwiring, as the brains' freeing: parts and mechs that
    // outlive it still hold the shade records the wired build made.
    PartReleaseCalls& release = part_release_calls();
    release.shade_back = &shade_back;
    release.brain_link_back = &shade_record_back;
    fill_brain_calls(true);
    // The axes read the joystick the input module opened.
    fill_joystick_calls(true);
    // The blends live in the mech animations, above which this wiring sits.
    mech_part_callbacks().blend_new = &blend_new;
    // The rebuild of the player's mech clears the sensors' event flag.
    player_mech_steps().clear_sensor_event = &sensor_flag_clear;
    // Filled once and kept through the unwiring; the respawn is the network
    // game's, and the network step joins with the network module.
    WreckCallbacks& w = wreck_callbacks();
    w.multiplayer_fade = &wreck_multiplayer_fade;
    w.set_opacity = &wreck_set_opacity;
    w.kill_notice = &wreck_kill_notice;
    w.ai_forget = &wreck_ai_forget;
    w.vehicle_deleted = &wreck_vehicle_deleted;
}

void register_mech_wiring() {
    add_game_module_wiring(&wire_mech);
}

void unregister_mech_wiring() {
    remove_game_module_wiring(&wire_mech);
}

}  // namespace korv3
