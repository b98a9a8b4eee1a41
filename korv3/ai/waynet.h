#pragma once
// The player's route of navigation points: a compiled net whose node 0 is the
// shared default behaviour and whose other nodes are navigation points, with
// the HUD marker that follows the current point, the voice cues, the arrival
// check, the field bases' own waynet ("mcbwaynet") with the field-base key
// that calls the bases, and the count of live waynets that keeps the HUD
// icons. Everything outside goes through the current WaynetHooks.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qgame/hook_form.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/net_object.h"

namespace korv3::ai {
struct NodeRecord;
}

namespace korv3 {

class Waynet;

class WaynetPoint : public ai::Behaviour {
public:
    // `targets` holds `count` table places (-1 for none).
    WaynetPoint(const char* name, const char* label, const float at[3], const std::int32_t* targets,
                std::int32_t count, bool field_base, bool visible_on, bool fixed_on, bool autonext_on,
                bool hidden_on);

    bool position(float out[3]) const override;

    bool field_base_point = false;
    bool fixed = false;
    bool autonext = false;
    bool visible = false;
    bool hidden = false;
    void* voice = nullptr;
    float pos[3] = {0, 0, 0};
    std::string name_text;
    bool has_name = false;
    std::string label;
    bool has_label = false;
    std::int32_t first_link = 0;
    bool reached = false;
};

class Waynet : public ai::CompiledNet {
public:
    Waynet(std::int32_t net_number, const char* waynet_name);
    ~Waynet() override;

    const char* name() override { return waynet_name.c_str(); }

    virtual void show_first();
    virtual void next_point();
    virtual void previous_point();
    virtual void select_nearest(const float position[3]);
    virtual bool check_arrival(void* entity);

    bool select(std::int32_t index);
    WaynetPoint* find_by_label(const char* text);
    // The watch list: the point's entries go; with `on` it is appended once.
    void set_watch(WaynetPoint* point, bool on);
    void show_marker(bool on);
    // The marker goes to node i.
    void marker_follow(std::int32_t index);

    std::string waynet_name;
    std::int32_t current = 0;
    std::int32_t own_number = 0;
    std::vector<qnet::Element*> watch;
};

class McbWaynet : public Waynet {
public:
    McbWaynet(std::int32_t net_number, const char* name_text) : Waynet(net_number, name_text) {}
    ~McbWaynet() override;
    bool check_arrival(void*) override { return false; }

    WaynetPoint* added = nullptr;
    qnet::Element* saved_point = nullptr;
    Waynet* saved_waynet = nullptr;
    std::int32_t key_state = 0;  // 0 idle, 1 choosing, 2 called
};

// What the waynet side asks of the field bases, which lie above this module;
// the field bases fill it when they reset for a mission. An empty entry gives
// the neutral answer.
struct WaynetFieldBaseCalls {
    std::int32_t (*up)() = nullptr;
    bool (*idle)() = nullptr;
    void (*call)(void* entity) = nullptr;
    void (*cancel)() = nullptr;
    bool (*take)(void* entity) = nullptr;
    void (*radio)(std::int32_t index) = nullptr;
};
WaynetFieldBaseCalls& waynet_field_base_calls();

class WaynetHooks : public qgame::Unported {
public:
    constexpr WaynetHooks() = default;
#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/ai/waynet_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
};
WaynetHooks* waynet_hooks();
void set_waynet_hooks(WaynetHooks* hooks);

// The module's state.
struct WaynetModule {
    void* marker = nullptr;
    void* icons[2] = {nullptr, nullptr};
    void* arrows[2][4] = {};
    std::int32_t live_waynets = 0;
    McbWaynet* field_base_waynet = nullptr;
    // Where the HUD pictures are looked for, on the mounts.
    std::string image_folder;
    // The byte the mission's holes flag is kept in beside the old program's
    // global of it (the mission hooks set both).
    std::uint8_t old_flag = 0;
};
WaynetModule& waynet_module();
// The module's byte that stands for the old program's holes flag.
std::uint8_t* waynet_old_flag();

inline constexpr float kArrivalReachSq = 625.0f;
inline constexpr const char* kWaynetSource = "mech_waynet";
inline constexpr std::int32_t kLineWaynetLeak = 89;

// An old game folder ("..\data\common\images\hud") as a path on the mounts
// ("data/common/images/hud"): never joined as written.
std::string game_folder_on_mounts(const char* folder);
// The leak report's text.
std::string waynet_leak_text(std::int32_t count);

Waynet* waynet_load(const char* name);
void* waynet_icon(std::int32_t index);
void waynets_release();
// The node-added notice of the net compiler for `arrangenodes` nodes.
void mcb_waynet_add_point(const ai::NodeRecord* record, const float* position);
inline void field_base_waynet_add(const ai::NodeRecord* record, const float* position) {
    mcb_waynet_add_point(record, position);
}
void field_base_waynet_release();
void field_base_key(void* entity);
void field_base_end_guidance();
bool field_base_take_over(void* entity);
// Counts one more live waynet (making the icons on the first).
void waynet_count_up();

}  // namespace korv3
