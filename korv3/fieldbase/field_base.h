#pragma once
// Mobile field bases: the field-base vehicle (a basic vehicle with its own
// step queue, arms and covers animated by the `mobilehq` script, its repair
// effect), the shared record that runs the dock sequence for up to three bases
// (idle, places, contact, deploy, repair, close, reset, parked), each base's
// drive in and out, the multiplayer stations, and the field cut a campaign
// suffers when it loses a base. Every engine service goes through the current
// FieldBaseHooks; the field cut's through the current FieldCutHooks.
//
// Main thread only.

#include <cstdint>
#include <list>
#include <vector>

#include "draxel/qgame/hook_form.h"
#include "korv3/veh_basic/veh_basic.h"

namespace qeff {
struct AnimEntry;
}
namespace korv3::ai {
class Valve;
struct AiParamBlock;
}  // namespace korv3::ai

namespace korv3 {

class Store;
class DockStep;
class FieldBaseDrive;
struct FieldBases;

// The `mobilehq` script record: the SI script's motion (none when it did not
// load), then an int set to 1 and the arms' target and position (0 closed, 1
// open).
struct MobileHqScript {
    void* motion = nullptr;
    float scales[2] = {1.0f, 1.0f};
    float third = -1.0f;
    float frame_rate = 0.0f;
    float loop_time = 0.0f;
    bool loading = false;
    std::int32_t one = 1;
    float arms_target = 0.0f;
    float arms_position = 0.0f;
};

inline constexpr std::int32_t kFieldBaseParts = 7;
inline constexpr const char* kFieldBasePartNames[kFieldBaseParts] = {
    "arm01", "arm02", "arm03", "arm04", "cover_left", "cover_right", "cover_middle"};

struct FieldBaseVehicle : BasicVehicle {
    std::vector<DockStep*> steps;
    bool steps_enter_pending = false;
    const float* near_point = nullptr;
    const float* far_point = nullptr;
    float deploy_position[3] = {0, 0, 0};
    qcls::Node* parts[kFieldBaseParts] = {};
    MobileHqScript* script = nullptr;
    void* part_anims[kFieldBaseParts] = {};
    void* repair_effect = nullptr;
    float first_value = 16.0f;
};

// ---- The hooks.
class FieldBaseHooks : public qgame::Unported {
public:
    constexpr FieldBaseHooks() = default;
#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/fieldbase/field_base_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
};
FieldBaseHooks* field_base_hooks();
void set_field_base_hooks(FieldBaseHooks* hooks);

class FieldCutHooks : public qgame::Unported {
public:
    constexpr FieldCutHooks() = default;
#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/fieldbase/field_cut_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
};
FieldCutHooks* field_cut_hooks();
void set_field_cut_hooks(FieldCutHooks* hooks);

// ---- Steps of the dock queue and of a base's own queue.
class DockStep {
public:
    virtual ~DockStep() = default;
    virtual void enter() {}
    virtual bool update(float /*dt*/) { return false; }
    virtual void after_motion(float /*dt*/) {}
    virtual void leave() {}
    virtual void* call(void* entity) { return entity; }
    virtual void cancel() {}
    virtual bool finished() { return done; }
    bool done = false;
};

class DockState : public DockStep {
public:
    FieldBases* owner = nullptr;
};

class DockIdle : public DockState {
public:
    void enter() override;
    bool update(float dt) override;
    void leave() override;
    void* call(void* entity) override;
    void cancel() override;
    bool requested = false;
};
class DockPlaces : public DockState {
public:
    void enter() override;
    bool update(float dt) override;
    bool finished() override;
    void leave() override;
    void* call(void* entity) override;
    void cancel() override;
    void* cue = nullptr;
    std::int32_t cue_due = 0;
    float seen[3][3] = {};
    float seen_time[3] = {};
};
class DockContact : public DockState {
public:
    void enter() override;
    bool update(float dt) override;
    void leave() override;
    void cancel() override;
    void* cue = nullptr;
};
class DockDeploy : public DockState {
public:
    void enter() override;
    bool update(float dt) override;
    void leave() override;
    void* call(void* entity) override;
    void cancel() override;
    void* cue = nullptr;
    FieldBaseDrive* drives[3] = {};
};
class DockRepair : public DockState {
public:
    void enter() override;
    bool update(float dt) override;
    void leave() override;
    void* call(void* entity) override;
    void cancel() override;
    void* cue = nullptr;
    float timer = 0.0f;
};
class DockClose : public DockState {
public:
    void enter() override;
    bool update(float dt) override;
    void leave() override;
    void* call(void* entity) override;
    FieldBaseDrive* drives[3] = {};
};
class DockReset : public DockState {
public:
    void enter() override;
    bool update(float dt) override;
    void leave() override;
    void* call(void* entity) override;
};
class DockParked : public DockState {
public:
    void enter() override;
    bool update(float dt) override;
    void leave() override;
    void* call(void* entity) override;
    bool armed = false;
};

class FieldBaseDrive : public DockStep {
public:
    void enter() override;
    bool update(float dt) override;
    void after_motion(float dt) override;
    void cancel() override;
    bool finished() override;
    FieldBaseVehicle* vehicle = nullptr;
    bool deploying = false;
    bool reached = false;
    float sign = 0.0f;
    float remaining = 0.0f;
    bool owned_by_queue = false;
};

// Radio cue indexes.
enum FieldBaseCue : std::int32_t {
    kCueFriendlyFire = 0,
    kCueUnderAttack,
    kCueLostVehicle,
    kCueOccupied,
    kCuePosWait,
    kCuePosCancel,
    kCueContact,
    kCueWaiting,
    kCueDeploy,
    kCueAbort,
    kCueComplete,
    kCueCount
};
inline constexpr const char* kCueNames[kCueCount] = {
    "mcb_friendly_fire", "mcb_under_attack", "mcb_lost_vehicle", "mcb_occupied",
    "mcb_pos_wait",      "mcb_pos_cancel",   "mcb_contact",      "mcb_waiting",
    "mcb_deploy",        "mcb_abort",        "mcb_complete"};

struct FieldBases {
    FieldBases();
    FieldBases(const FieldBases&) = delete;
    FieldBases& operator=(const FieldBases&) = delete;

    std::list<DockStep*> queue;
    bool enter_pending = false;
    std::int32_t count = 0;
    FieldBaseVehicle* bases[3] = {};
    ai::Valve* arrival_valves[3] = {};
    void* cues[kCueCount] = {};
    qeff::AnimEntry* effect = nullptr;
    float dock_points[6][3] = {};
    void* caller = nullptr;
    bool busy = false;
    void* deploy_point = nullptr;
    std::int32_t saved_camera_mode = -1;
    ai::Valve* deploy_valve = nullptr;
    ai::Valve* point_valve = nullptr;
    bool idle = false;
    DockIdle idle_state;
    DockPlaces places_state;
    DockContact contact_state;
    DockDeploy deploy_state;
    DockRepair repair_state;
    DockClose close_state;
    DockReset reset_state;
    DockParked parked_state;
    bool repaired_regroup = false;
};

FieldBases& field_bases();
// Module flags beside the record.
bool& field_bases_called();
bool& field_bases_contact();
float& field_bases_radio_time();
bool& animations_folder_set();
void*& station_marker();

void field_bases_reset();
bool field_bases_register(FieldBaseVehicle* vehicle);
std::int32_t field_bases_up();
void field_bases_update(float dt);
void field_bases_call(void* entity);
void field_bases_cancel();
bool field_bases_take_caller(void* entity);
bool station_deploy(void* entity, void* station);
bool station_deploy_remote(void* entity, std::int32_t index);
// The six dock points around a position: three near, three far.
void dock_points(const float* position, float out[6][3]);
// Unwinds the queue to `target` (the reset or the close state).
void dock_unwind(DockStep* target);
void dock_drives_start(FieldBaseDrive* drives[3], bool deploying);
void dock_drives_release(FieldBaseDrive* drives[3]);

// ---- The field-base vehicle.
FieldBaseVehicle* field_base_create(VehicleControls* controls, const char* template_name,
                                    const char* node_name, std::int32_t arg);
void field_base_setup(FieldBaseVehicle* vehicle, const qrdr::Node* definition, qcls::Node* node,
                      std::int32_t arg);
void field_base_update(FieldBaseVehicle* vehicle, float dt);
std::int32_t field_base_damage(FieldBaseVehicle* vehicle, void* attacker, std::int32_t part, float amount);
void field_base_destroyed(FieldBaseVehicle* vehicle, std::int32_t a, std::int32_t b);
void field_base_free(FieldBaseVehicle* vehicle);
bool field_base_effect_start(FieldBaseVehicle* vehicle);
void field_base_effect_stop(FieldBaseVehicle* vehicle);

// ---- The field cut: a campaign game that just lost a base, seen as its
// field-base count, its item store and its store of lost items.
struct FieldCutGame {
    std::int32_t* base_count = nullptr;
    Store* items = nullptr;
    Store* lost = nullptr;
};
inline constexpr std::int32_t kTextMechLost = 3845;
inline constexpr std::int32_t kTextTonnageLost = 3846;
inline constexpr std::int32_t kTextFieldCut = 3847;
void field_cut(FieldCutGame& game);

}  // namespace korv3
