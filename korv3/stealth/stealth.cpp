/*
 * Builds, drives and frees a vehicle that moves by held commands and whose reticle follows the
 * mouse. Creation attaches the caller's controls to a new BasicVehicle, gives it a StealthLayer
 * and then applies the "stealth" block of vehicle.qrd. Each frame reads the input into the
 * controls, places the reticle from the aim and then moves the vehicle. World, file and device
 * work goes through the installed StealthHooks and VehBasicHooks, so both must be in place before
 * a vehicle is made and until it is freed.
 */
#include "korv3/stealth/stealth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "draxel/qerror/qerr.h"
#include "draxel/qin/command_map.h"
#include "draxel/qin/input_state.h"

namespace korv3 {
namespace {

#define KV3_HOOK_TABLE "korv3/stealth/stealth_hooks.def"
#include "draxel/qgame/hook_table.inc"
// The same .def list declares the hooks in the header and defines their default bodies below.
// Adding or removing one stops the build here until the count is changed too.
static_assert(kOperationCount == 23, "the stealth hooks carry 23 operations after the two inherited");

// constinit sets up the default hooks and the slot before any dynamic initialiser runs, so
// start-up code elsewhere can already call through them.
constinit StealthHooks g_default;
constinit qgame::HookSlot<StealthHooks> g_hooks{&g_default};

StealthHooks* H() {
    return g_hooks.get();
}

// Either of the two low bits counts as held: states 1 and 2 are held, 4 is not.
bool held(std::int32_t command) {
    return (H()->command_state(command) & 3u) != 0;
}

}  // namespace

StealthHooks* stealth_hooks() {
    return g_hooks.get();
}
void set_stealth_hooks(StealthHooks* hooks) {
    g_hooks.install(hooks);
}
// Returns the slot itself, so callers set or clear the current vehicle by assigning to the result.
BasicVehicle*& current_stealth_vehicle() {
    static BasicVehicle* vehicle = nullptr;
    return vehicle;
}

// KV3_HOOK entries get a generated body here. KV3_HOOK_OWN expands to nothing, because those hooks
// have the handwritten bodies that follow.
KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(StealthHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/stealth/stealth_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

void* StealthHooks::identity(void* object) {
    return object;
}
void StealthHooks::register_object(std::int32_t, void*) {}
// Item `index` of a list (1 the first); none past its end.
const qrdr::Node* StealthHooks::list_item(const qrdr::Node* list, std::int32_t index) {
    if (list == nullptr || list->type != qrdr::kList || list->value.list == nullptr || index < 1)
        return nullptr;
    // The head element's integer counts the head as well, so the valid items are 1 to count - 1. A
    // block of two key and list pairs has count 5 and an item 4; a block with one pair has count
    // 3, and asking for item 4 gives null.
    const std::int32_t count = list->value.list[0].value.i;
    return index < count ? &list->value.list[index] : nullptr;
}
StealthLayer* StealthHooks::new_layer(BasicVehicle* vehicle) {
    auto* layer = new StealthLayer(vehicle);
    register_object(kStealthLayerType, layer);
    return layer;
}
void StealthHooks::read_sounds(BasicVehicle* vehicle, const qrdr::Node* block, const char* name) {
    veh_basic_read_sounds(vehicle, block, name, 0);
}
// The member hides the free function of the same name, so the call inside needs its full ::korv3::
// qualification. A vehicle without controls has nowhere to keep the motion and is left alone.
void StealthHooks::read_motion(BasicVehicle* vehicle, const qrdr::Node* block, const char* name,
                               const char* second) {
    // Differs from the old game: the stealth vehicle, a free camera nothing
    // destroys, looks up no destroy animation, so no world reports one missing.
    if (vehicle->controls != nullptr)
        ::korv3::read_motion(vehicle->controls, vehicle->node, block, name, second,
                             &vehicle->controls->collision_count, DestroyAnimation::none);
}
void StealthHooks::reset_motion(BasicVehicle* vehicle) {
    veh_basic_reset_motion(vehicle, vehicle->controls != nullptr ? vehicle->controls->gravity : 0.0f);
}
void StealthHooks::place(BasicVehicle* vehicle, const float* position, float heading) {
    veh_basic_place(vehicle, position, heading);
}
void StealthHooks::attach_controls(BasicVehicle* vehicle, VehicleControls* controls) {
    veh_basic_attach_controls(vehicle, controls, nullptr);
}
void StealthHooks::release(BasicVehicle* vehicle) {
    veh_basic_release(vehicle);
}
// The load's result is dropped, so a picture that can't be loaded doesn't stop the layer from
// being built.
void StealthHooks::load_picture(Reticle* image, const char* name) {
    if (image != nullptr) (void)image->load_picture(name);
}
std::uint32_t StealthHooks::command_state(std::int32_t index) {
    return qin::command_state(index);
}
// The mouse's place round the screen's centre (-1 to 1 each way) steers the
// reticle; the answer is the last mouse reading's status.
std::uint32_t StealthHooks::input_state(StealthInput* out) {
    qin::MouseRecord mouse;
    const std::int32_t status = qin::mouse_record_copy(&mouse);
    // The axes are filled whatever the status is, so a caller must test the answer before using
    // them.
    if (out != nullptr) {
        out->axes[0] = mouse.nx;
        out->axes[1] = mouse.ny;
    }
    // The cast keeps the bits, so a negative status can be compared with kInputNotReady.
    return static_cast<std::uint32_t>(status);
}
float StealthHooks::frame_time() {
    return veh_basic_hooks()->frame_step();
}
KV3_HOOK_DEFAULTS_END

float stealth_response(float v) {
    // The two parabolas meet at 0.5 with the same value and slope, so the response has no step
    // there: 0.25 gives 0.125 and 0.75 gives 0.875.
    const float a = std::abs(v);
    float r = 1.0f;
    if (a <= 0.5f)
        r = 2.0f * a * a;
    else if (a <= 1.0f)
        r = 1.0f - 2.0f * (a - 1.0f) * (a - 1.0f);
    if (v == 0.0f) return 0.0f;
    return v < 0.0f ? -r : r;
}

const char* dynamics_mode_name(std::int32_t mode) {
    static constexpr const char* kNames[6] = {"BASIC", "FLY", "SUB", "TRACK", "HOVER", "AMPHIB"};
    return mode >= 0 && mode < 6 ? kNames[mode] : "UNKNOWN";
}

std::int32_t StealthControls::read_input(const void*) {
    StealthInput input;
    // Leaves before any command is read: the aim is centred, while the throttle, turn, twist and
    // pitch inputs keep the values of the previous call.
    if (H()->input_state(&input) == kInputNotReady) {
        aim_x = aim_y = 0.0f;
        return 1;
    }
    aim_x = input.axes[0];
    aim_y = input.axes[1];
    // The up key is tested first, so it wins over the down key.
    float t = held(kCmdThrottleUp) ? 1.0f : held(kCmdThrottleDown) ? -1.0f : 0.0f;
    const float n = held(kCmdTurnLeft) ? 1.0f : held(kCmdTurnRight) ? -1.0f : 0.0f;
    pitch_command = held(kCmdPitchUp) ? 1.0f : held(kCmdPitchDown) ? -1.0f : 0.0f;
    // Overrides the pitch keys and pushes against the present pitch: angle 0.3 gives -1, angle
    // -0.3 gives 1, and exactly 0 counts as positive.
    if (held(kCmdCenterTorso)) pitch_command = angles[0] >= 0.0f ? -1.0f : 1.0f;
    twist_command = std::clamp(twist_command, -1.0f, 1.0f);
    pitch_command = std::clamp(pitch_command, -1.0f, 1.0f);
    t = std::clamp(t, -1.0f, 1.0f);
    // Key commands are -1, 0 or 1, which the curve leaves unchanged.
    throttle_input = stealth_response(t);
    turn_input = stealth_response(n);
    twist_input = stealth_response(twist_command);
    pitch_input = stealth_response(pitch_command);
    return 1;
}

// The layer's list holds a pointer to the reticle member, so the destructor has to take it out
// again. The picture is loaded through the hooks, which must be installed by now.
StealthLayer::StealthLayer(BasicVehicle* owner) : vehicle(owner) {
    H()->load_picture(&reticle, "ret_off");
    reticle.centred = 1;
    reticle.move_to(0, 0);
    reticle.invalidate();
    (void)reticle.show(-1.0f);
    (void)add(&reticle);
    active = 1;
}

StealthLayer::~StealthLayer() {
    // The reticle is a member: it leaves the list before it goes.
    (void)remove(&reticle);
}

std::string stealth_overlay_line_1(BasicVehicle* v) {
    char text[160];
    const char* name = v != nullptr ? veh_basic_hooks()->node_name(v->node) : nullptr;
    // Without a vehicle or controls the mode is -1, which is named "UNKNOWN".
    const std::int32_t mode = v != nullptr && v->controls != nullptr ? v->controls->mode : -1;
    // A long node name is cut at 159 characters.
    std::snprintf(text, sizeof text, "STEALTH:  %s using %s dynamics", name != nullptr ? name : "",
                  dynamics_mode_name(mode));
    return text;
}

std::string stealth_overlay_line_2(BasicVehicle* v) {
    float at[3] = {0, 0, 0};
    if (v != nullptr) veh_basic_hooks()->world_position(v, at);
    const float yaw =
        v != nullptr && v->controls != nullptr ? v->controls->angles[1] * 57.29577951308f : 0.0f;
    char text[160];
    // The casts drop the fraction toward zero, so -3.9 shows as -3. The angle is shown in degrees:
    // 0.5 radians gives 28.65.
    std::snprintf(text, sizeof text, "POS %d %d %d YAW %.2f", static_cast<int>(at[0]),
                  static_cast<int>(at[1]), static_cast<int>(at[2]), static_cast<double>(yaw));
    return text;
}

void StealthLayer::update(float dt) {
    if (active == 0) return;
    VehBasicHooks* vh = veh_basic_hooks();
    for (std::int32_t line = 0; line < 5; ++line) vh->developer_line(line, "");
    vh->developer_line(0, stealth_overlay_line_1(vehicle).c_str());
    vh->developer_line(1, stealth_overlay_line_2(vehicle).c_str());
    qtwod::Layer::update(dt);
}

void StealthLayer::set_active(std::int32_t value) {
    active = value;
    if (value == 0) H()->overlay_texts();
}

BasicVehicle* create_stealth_vehicle(VehicleControls* controls) {
    StealthHooks* h = H();
    VehBasicHooks* vh = veh_basic_hooks();
    auto* v = new BasicVehicle;
    v->height = 10.0f;
    v->range_wanted = v->range = 1000.0f;
    // Must stay the square of range: 1000 * 1000.
    v->range_sq = 1000000.0f;
    v->side = 1;
    v->hostiles = 0xFFFFFFFEu;
    h->register_object(kStealthVehicleType, v);
    // Comes early because the mode, the motion and the reset below all work on v->controls.
    h->attach_controls(v, controls);
    load_veh_hud_icons();
    // Without a node the vehicle is still built, but it is neither added to the world nor
    // registered.
    if (qcls::Node* node = h->create_node()) {
        vh->add_to_world(node);
        vh->name_node(node, "Stealth");
        vh->attach_node(v, node);
        vh->register_vehicle(v);
        const float origin[3] = {0, 0, 0};
        vh->set_position(v, origin);
        vh->set_intersect(node, 0);
        vh->set_altitude_flag(node, 0);
    }
    if (v->controls != nullptr) {
        v->controls->mode = kModeBasic;
        v->controls->drive_state = 0;
    }
    v->layer = h->new_layer(v);
    v->second_flag = 0;
    qrdr::Node* file = h->load_reader_file("vehicle.qrd");
    const qrdr::Node* block = h->find_value(file, "stealth");
    const qrdr::Node* common = h->find_value(block, "common_mode");
    // The item is taken by position, not by key: 1 is common_mode, 2 its list, 3 motion and 4 its
    // list. Another pair placed before motion in the file would be read in its stead.
    const qrdr::Node* motion = h->list_item(block, 4);
    h->read_sounds(v, common, "stealth");
    if (motion != nullptr) {
        h->read_motion(v, motion, "stealth", "stealth");
    } else {
        // Differs from the old game: the fourth item was taken whether the
        // block had one or not; without it the motion keeps its defaults.
        qerr::report(2048, kPlayerSource, kLineNoSupport,
                     "stealth: the vehicle block has no motion item: default motion used");
    }
    // Passes on controls->gravity by default, so it follows the reading of the motion item.
    h->reset_motion(v);
    // block, common and motion point into this tree, so it is freed only after their last use.
    h->free_reader_file(file);
    void* record = h->new_mission_vehicle();
    float at[3] = {0, 0, 0};
    float heading = 0.0f;
    if (h->mission_vehicle_lookup(record, "stealth", at, &heading)) h->place(v, at, heading);
    h->free_mission_vehicle(record);
    current_stealth_vehicle() = v;
    return v;
}

void stealth_vehicle_frame(BasicVehicle* v, const void* frame) {
    if (v == nullptr || v->controls == nullptr) return;
    v->controls->read_input(frame);
    auto* layer = static_cast<StealthLayer*>(v->layer);
    // Only StealthControls carry an aim; with other controls the vehicle still moves but the
    // reticle stays put.
    if (auto* c = dynamic_cast<StealthControls*>(v->controls); c != nullptr && layer != nullptr) {
        // Differs from the old game: the reticle was placed on a 640 x 480
        // screen whatever the mode; on the taller or wider screens of the
        // display modes it stood away from the pointer it follows (a row of
        // the editor's menu above it on a 640 x 512 screen). It is placed on
        // the pointer's own screen, which is 640 x 480 in the old modes.
        const qin::InputState& input = qin::input_state();
        // Until both screen dimensions are positive, the halves of 640 x 480 are used.
        const std::int32_t half_w = input.width > 0 && input.height > 0 ? input.width / 2 : 320;
        const std::int32_t half_h = input.width > 0 && input.height > 0 ? input.height / 2 : 240;
        const auto w = static_cast<float>(half_w);
        const auto h = static_cast<float>(half_h);
        // On a 640 x 480 screen, aim 0.5, -1 gives 320 + 160 = 480 and 240 - 240 = 0. Only the
        // offset is truncated, so fractions drop toward the centre on both sides.
        layer->reticle.move_to(half_w - static_cast<std::int32_t>(c->aim_x * -w),
                               half_h - static_cast<std::int32_t>(c->aim_y * -h));
        H()->reticle_ray(&layer->reticle);
    }
    veh_basic_hooks()->vehicle_move(v);
    veh_basic_hooks()->resync_vehicle(v);
}

void free_stealth_vehicle(BasicVehicle* v) {
    if (v == nullptr) return;
    VehBasicHooks* vh = veh_basic_hooks();
    free_veh_hud_icons();
    if (v->node != nullptr) {
        vh->attach_node(v, nullptr);
        vh->unregister_vehicle(v);
    }
    delete static_cast<StealthLayer*>(v->layer);
    // Cleared before the release, which would otherwise be handed a pointer to the deleted layer.
    v->layer = nullptr;
    H()->release(v);
    if (auto free_candidates = vehicle_entity_release().free_candidates) free_candidates(v);
    // Freeing an older vehicle leaves a newer one current.
    if (current_stealth_vehicle() == v) current_stealth_vehicle() = nullptr;
    delete v;
}

}  // namespace korv3
