#pragma once
// A mission's objectives: small condition objects that each watch one thing
// of the running mission and become met once it happens, grouped into lists.
// When an objective becomes met it may request a cue, print its description,
// hand out salvage, set a valve and refresh the player's objectives panel.
// Everything of the world is reached through korv3::ObjectiveHooks.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korv3/mechconfig/store.h"
#include "korv3/objectives/objective_hooks.h"

namespace korv3 {

// The kind numbers; the objectives file names them by word.
enum ObjectiveKind : std::uint8_t {
    kObjGroup = 0,
    kObjDestroy = 1,
    kObjNodeChange = 2,
    kObjReachArea = 3,
    kObjValveChange = 4,
    kObjReachVelocity = 5,
    kObjAimAt = 6,
    kObjTarget = 7,
    kObjTimeLimit = 8,
    kObjViewObject = 9,
    kObjFaceObject = 10,
    kObjHeatWarning = 11,
    kObjUserCommand = 12,
    kObjJoystickPress = 13,
    kObjKeyPress = 14,
    kObjMousePress = 15,
    kObjWeaponFire = 16,
    kObjWeaponSelect = 17,
    kObjWeaponGroupSelect = 18,
};

// Message numbers of the game text table.
inline constexpr std::int32_t kMsgObjectiveMet = 611;
inline constexpr std::int32_t kMsgSalvageItem = 612;
inline constexpr std::int32_t kMsgDestroyNamed = 3552;

// Salvage given only when a node's active state is the wanted one at the
// moment the objective becomes met.
struct CondSalvage {
    std::uint32_t node = 0;
    bool wanted_active = false;
    std::unique_ptr<Store> store;
};

class Objective;


class Objective {
public:
    explicit Objective(std::uint8_t k) : kind(k) {}
    // Tells the freed-objective watch.
    virtual ~Objective();
    Objective(const Objective&) = delete;
    Objective& operator=(const Objective&) = delete;

    // The kind's test; returns `met` afterwards. A met objective returns at once.
    virtual bool test(ObjectiveHooks& hooks) = 0;
    // Stores a result; a true one runs the becomes-met step.
    void set_met(bool value, ObjectiveHooks& hooks);

    std::uint8_t kind;
    std::uint32_t nav = 0;
    bool met = false;
    std::optional<std::string> desc;
    std::unique_ptr<Store> salvage;
    std::vector<CondSalvage> cond_salvage;
    std::uint32_t sound = 0;
    std::uint32_t valve_to_set = 0;
    std::int32_t value_to_set = 1;
    std::optional<std::string> persist;
    bool visible = true;
    bool silent = false;
};

class ObjectiveGroup : public Objective {
public:
    ObjectiveGroup() : Objective(kObjGroup) {}
    ~ObjectiveGroup() override;
    bool test(ObjectiveHooks& hooks) override { return update(hooks, false); }
    bool update(ObjectiveHooks& hooks, bool with_cue);

    bool simultaneous = false;
    std::int32_t goal_count = 0;  // 0: every child
    std::int32_t best = 0;
    std::vector<std::unique_ptr<Objective>> children;
};

class DestroyObjective : public Objective {
public:
    explicit DestroyObjective(std::uint8_t k = kObjDestroy) : Objective(k) {}
    bool test(ObjectiveHooks& hooks) override;
    // Finds the entity by name while it is 0 and, for an entity with a shown
    // name, replaces the description with message 3552 naming it.
    void find_entity(ObjectiveHooks& hooks);

    std::optional<std::string> entity_name;
    std::uint32_t entity = 0;

protected:
    // Finds the entity by name while it is 0, leaving the description alone.
    void lookup_entity(ObjectiveHooks& hooks);

private:
    bool missing_told_ = false;
};

class NodeChangeObjective : public Objective {
public:
    NodeChangeObjective() : Objective(kObjNodeChange) {}
    bool test(ObjectiveHooks& hooks) override;
    std::uint32_t node = 0;
    bool wanted_active = false;
};

class ReachAreaObjective : public Objective {
public:
    ReachAreaObjective() : Objective(kObjReachArea) {}
    bool test(ObjectiveHooks& hooks) override;
    std::uint32_t node = 0;
    float point[3] = {0, 0, 0};
    float radius = 25.0f;
    float radius_squared = 625.0f;
};

class ValveChangeObjective : public Objective {
public:
    ValveChangeObjective() : Objective(kObjValveChange) {}
    bool test(ObjectiveHooks& hooks) override;
    std::uint32_t valve = 0;
    std::int32_t value = 1;
};

class ReachVelocityObjective : public Objective {
public:
    ReachVelocityObjective() : Objective(kObjReachVelocity) {}
    bool test(ObjectiveHooks& hooks) override;
    std::int32_t comparison = 1;  // 0 GT, 1 GE, 2 EQ, 3 NE, 4 LE, 5 LT; others GE
    float velocity = 0.0f;
};

class AimAtObjective : public Objective {
public:
    AimAtObjective() : Objective(kObjAimAt) {}
    bool test(ObjectiveHooks& hooks) override;
    std::uint32_t node = 0;
};

class TargetObjective : public DestroyObjective {
public:
    TargetObjective() : DestroyObjective(kObjTarget) {}
    bool test(ObjectiveHooks& hooks) override;
    std::int32_t part = -1;
};

class TimeLimitObjective : public Objective {
public:
    TimeLimitObjective() : Objective(kObjTimeLimit) {}
    bool test(ObjectiveHooks& hooks) override;
    float limit = 0.0f;
};

// Kind 9 faces with the camera's heading, kind 10 with the vehicle's facing.
class FacingObjective : public DestroyObjective {
public:
    explicit FacingObjective(std::uint8_t k) : DestroyObjective(k) {}
    bool test(ObjectiveHooks& hooks) override;
};

class HeatWarningObjective : public Objective {
public:
    HeatWarningObjective() : Objective(kObjHeatWarning) {}
    bool test(ObjectiveHooks& hooks) override;
};

class InputObjective : public Objective {
public:
    explicit InputObjective(std::uint8_t k) : Objective(k) {}
    bool test(ObjectiveHooks& hooks) override;
    std::int32_t input = -1;
    std::int32_t joystick_button = 0;
    std::int32_t mouse_button = 0;
};

class WeaponObjective : public Objective {
public:
    explicit WeaponObjective(std::uint8_t k) : Objective(k) {}
    bool test(ObjectiveHooks& hooks) override;
    std::int32_t value = 0;
};

// True for the kinds that keep an entity name (destroy, target, view, face).
bool is_destroy_family(const Objective& objective);

// Prints a store's items, one message 612 each with the lab's item text, on
// the message panel.
void show_items(const Store& store, ObjectiveHooks& hooks);

}  // namespace korv3
