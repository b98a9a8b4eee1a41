#pragma once
// A mech's definition file ("dfn_<key>.qrd"): its motion tuning, torso and aim
// limits, model distances, recoil and shake, its firepoints and its stock
// loadouts, read once per mech index and kept in a cache until freed. The
// reader tree stays with the definition for the blocks other modules read
// (cameras, animations, skins).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "korv3/mechconfig/mech_config.h"

namespace qrdr {
struct Node;
}

namespace korv3 {

struct Firepoint {
    std::string node;  // the node the shots leave from
    float radius = 0.0f;
    float share = 0.0f;
    std::int32_t part = -1;
    // Filled by the mech build.
    std::int32_t build_index = -1;
    void* build_node = nullptr;
};

struct MechPartSlot {
    const char* key = nullptr;  // part key, null for an empty slot
    float factor = 1.0f;
    std::int32_t number = -1;
    std::int32_t part = -1;
};

// A chassis's configurations: the stock loadouts in file order, then the ones
// the player saved for it.
class ChassisConfigs {
public:
    // The fallback (first named) or prefix match for a name that matched no
    // loadout exactly; tells the log once per mech key and name.
    MechConfig* find_loadout(const char* name, bool fallback_allowed, const char* mech_key) const;

    std::int32_t reserved = 0;
    std::int32_t mech = -1;
    std::vector<std::unique_ptr<MechConfig>> configs;
    // Set by whoever edits the list (the mech lab); the list is written back
    // on freeing only when this is set or its length moved since the load.
    bool changed = false;
    std::size_t loaded_count = 0;
    // False when loading the player's saved configurations was refused.
    bool load_ok = true;
    // Set when the chassis file could not be taken whole (mods not enabled,
    // another version): the list is then never written over it.
    bool save_blocked = false;
};

// The player's saved configurations of a chassis. `load` adds them to the
// list and answers false when their file was refused; `save` writes the
// list. An empty slot means the chassis files (chassis_files.h).
struct ChassisConfigHooks {
    bool (*load)(ChassisConfigs& list) = nullptr;
    void (*save)(const ChassisConfigs& list) = nullptr;
};
void set_chassis_config_hooks(const ChassisConfigHooks& hooks);


class MechDefinition {
public:
    // Every default; takes the tree (freed with the definition).
    MechDefinition(std::int32_t mech_index, qrdr::Node* tree);
    ~MechDefinition();
    MechDefinition(const MechDefinition&) = delete;
    MechDefinition& operator=(const MechDefinition&) = delete;

    bool read_header();
    void read_firepoints();
    void set_parts();
    bool read_configurations();

    std::int32_t version = 0;
    std::int32_t engine_min = 10;
    std::int32_t engine_max = 400;
    std::uint8_t chicken = 0;
    float crouch_height = 1.0f;
    float lod_range[2] = {95.0f, 85.0f};
    float lean_angle;
    float lean_factor = 1.0f;
    float lean_speed = 1.0f;
    float shake_pitch;
    float shake_yaw;
    float shake_roll;
    float shake_freq = 14.0f;
    float shake_damp_freq = 2.9f;
    float torso_max_yaw = 0.0f;
    float torso_max_pitch = 0.0f;
    float torso_min_pitch = 0.0f;
    float recoil_bend;
    float recoil_slide = 0.0f;
    float recoil_twist;
    float aim_slerp_freq = 3.0f;
    float aim_min_pitch;
    float aim_max_pitch;
    float aim_min_yaw;
    float aim_max_yaw;
    float aim_arm_pitch_factor = 0.3f;
    std::uint8_t ignore_arms = 0;
    std::int32_t mech_index = -1;
    std::uint8_t loaded = 0;
    qrdr::Node* tree = nullptr;
    std::unique_ptr<ChassisConfigs> configs;
    std::vector<Firepoint> firepoints;
    MechPartSlot parts[18];
    // The skin table of the reader data's "skins" key, read on first use by
    // the skins module and freed with the definition (null when there is none).
    std::shared_ptr<void> skins;
    bool skins_read = false;

private:
    // Collected by read_header for the configurations.
    std::int32_t tech_ = 3;
    float motion_[4] = {1.2566369f, 0.5f, 1.3f, 1.5f};
};

inline constexpr float kDegrees = 0.01745329251994f;
inline constexpr const char* kDfnSource = "C:\\Morvane\\Korv3\\mech_reader";

// The cached definition, loaded on first use; null for 19, negative or too
// large indices and for a mech whose file does not load.
MechDefinition* mech_definition(std::int32_t index);
// The body location of a chassis's weapon mount: the part of the firepoint at
// that index of the chassis's definition; -1 without a definition, for an index
// outside its firepoints or a firepoint without a part. The engine installs it
// as the configuration items' mount lookup.
std::int32_t definition_mount_location(std::int32_t chassis, std::int32_t mount);
// A new definition from "dfn_<key>.qrd", or null when it is missing or refused.
std::unique_ptr<MechDefinition> read_dfn(std::int32_t index);
// The same from a tree already read (taken and freed on failure too).
std::unique_ptr<MechDefinition> read_dfn_tree(std::int32_t index, qrdr::Node* tree);
void free_mech_definitions_from(std::int32_t start);
void free_mech_definitions();
// The release of every loaded definition that the game asks for when a world
// goes (the next use reads each definition again, and a changed list of the
// player's configurations is written back first).
void mech_definitions_release();

}  // namespace korv3
