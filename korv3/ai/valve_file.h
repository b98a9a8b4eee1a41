#pragma once
// The mission's valve file: each entry names a valve and gives it a start
// value, a condition over other valves, or actions that run when the valve
// takes a given value (sounds, animations, a vehicle's scanning, net leave,
// power, team or attack strategy, destruction, teleport, the mission's end,
// and updates of other valves at once or after a delay). Everything an action
// does to the game goes through the valve hooks. Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korv3/ai/rdr_file.h"
#include "korv3/ai/targets.h"
#include "korv3/ai/valve.h"

namespace qrdr {
struct Node;
}

namespace korv3::ai {

// One entry of the valve file as read.
struct ValveDef {
    struct VehicleSwitch {
        std::optional<std::string> vehicle;
        std::int32_t trigger = 0;
        bool on = false;
    };

    bool value_given = false;
    std::int32_t value = 0;
    std::optional<std::string> sound_name;
    std::int32_t sound_trigger = 0;
    bool sound_once = false;
    std::optional<std::string> animation_name;
    std::int32_t animation_trigger = 0;
    bool animation_once = false;
    VehicleSwitch scan_aim, scan_hit, scan_time, can_leave, shutdown;
    bool complete_given = false;
    std::int32_t complete_trigger = 0;
    bool abort_given = false;
    std::int32_t abort_trigger = 0;
    bool reset_given = false;
    std::int32_t reset_trigger = 0;
    std::optional<std::string> destroy_name;
    std::int32_t destroy_trigger = 0;
    std::optional<std::string> update_name;
    std::optional<std::string> delay_name;
    float delay = 0;
    std::optional<std::string> team_name;
    std::int32_t team_trigger = 0;
    std::int32_t teams = 0;
    std::optional<std::string> attack_name;
    std::int32_t attack_trigger = 0;
    std::int32_t strategy = 0;
    std::optional<std::string> teleport_name;
    std::int32_t teleport_trigger = 0;
    float point[3] = {0, 0, 0};
    float yaw = 0;
    std::vector<std::optional<std::string>> namelist;
    bool any_nonzero = false, any_zero = false, all_nonzero = false, all_zero = false;
};

class ValveFile : public RdrFile {
public:
    ValveFile() : RdrFile("valves") {}
    // Entry `index` read into the file's one def, with the valve's name; none
    // for an index out of range.
    ValveDef* def_at(std::int32_t index, const char** name);
    ValveDef& def() { return def_; }

private:
    ValveDef def_;
};

ValveFile& valve_file();
// Clears the def and reads one entry into it; none for a null value node.
ValveDef* read_valve_def(ValveDef* def, const qrdr::Node* value);
// Builds one valve; none when it cannot be built.
Valve* build_valve(const char* name, const ValveDef& def);
// Reads the valve file and builds every valve it defines.
void create_valve();

// The teams value of "setteam" is a team word: its own, friends and enemies
// masks are the target code's.
using korv3::TeamMasks;
using korv3::team_masks;

// The actions a valve file hangs on valves. Each runs when the valve's value
// equals its trigger, except the two updates, which run on every change.
class ValveAction : public Reaction {};

class SoundAction : public ValveAction {
public:
    SoundAction(bool once, std::uint32_t sound, std::int32_t trigger) : once_(once), sound_(sound), trigger_(trigger) {}
    void react(Valve& valve) override;

private:
    bool once_;
    std::uint32_t sound_;
    std::int32_t trigger_;
};

class AnimAction : public ValveAction {
public:
    AnimAction(bool once, std::uint32_t animation, std::int32_t trigger)
        : once_(once), animation_(animation), trigger_(trigger) {}
    void react(Valve& valve) override;

private:
    bool once_;
    std::uint32_t animation_;
    std::int32_t trigger_;
};

// Which brain field a scan action sets.
enum class ScanSetting : std::int32_t { kAim = 152, kHit = 156, kTime = 160, kCanLeave = 60 };

class ScanAction : public ValveAction {
public:
    ScanAction(const char* vehicle, ScanSetting setting, bool on, std::int32_t trigger);
    void react(Valve& valve) override;
    std::uint32_t brain() const { return brain_; }

private:
    std::uint32_t brain_ = 0;
    ScanSetting setting_;
    bool on_;
    std::int32_t trigger_;
};

class EntityAction : public ValveAction {
public:
    EntityAction(const std::optional<std::string>& name, std::int32_t trigger) : name_(name), trigger_(trigger) {}

protected:
    bool triggered(const Valve& valve) const { return valve.value() == trigger_; }
    const char* name() const { return name_ ? name_->c_str() : nullptr; }

private:
    std::optional<std::string> name_;
    std::int32_t trigger_;
};

class ShutdownAction : public EntityAction {
public:
    ShutdownAction(const std::optional<std::string>& name, std::int32_t trigger, bool on)
        : EntityAction(name, trigger), on_(on) {}
    void react(Valve& valve) override;

private:
    bool on_;
};

class DestroyAction : public EntityAction {
public:
    using EntityAction::EntityAction;
    void react(Valve& valve) override;
};

class SetTeamAction : public EntityAction {
public:
    SetTeamAction(const std::optional<std::string>& name, std::int32_t trigger, std::int32_t teams)
        : EntityAction(name, trigger), teams_(teams) {}
    void react(Valve& valve) override;

private:
    std::int32_t teams_;
};

class AttackAction : public EntityAction {
public:
    AttackAction(const std::optional<std::string>& name, std::int32_t trigger, std::int32_t strategy)
        : EntityAction(name, trigger), strategy_(strategy) {}
    void react(Valve& valve) override;

private:
    std::int32_t strategy_;
};

class TeleportAction : public EntityAction {
public:
    TeleportAction(const std::optional<std::string>& name, std::int32_t trigger, const float point[3], float yaw)
        : EntityAction(name, trigger), point_{point[0], point[1], point[2]}, yaw_(yaw) {}
    void react(Valve& valve) override;

private:
    float point_[3];
    float yaw_;
};

class MissionAction : public ValveAction {
public:
    MissionAction(bool abort, std::int32_t trigger) : abort_(abort), trigger_(trigger) {}
    void react(Valve& valve) override;

private:
    bool abort_;
    std::int32_t trigger_;
};

class UpdateAction : public ValveAction {
public:
    explicit UpdateAction(Valve* target) : target_(target) {}
    void react(Valve& valve) override;

private:
    Valve* target_;
};

class DelayUpdateAction : public ValveAction {
public:
    DelayUpdateAction(Valve* target, float delay) : target_(target), delay_(delay) {}
    void react(Valve& valve) override;

private:
    Valve* target_;
    float delay_;
};

}  // namespace korv3::ai
