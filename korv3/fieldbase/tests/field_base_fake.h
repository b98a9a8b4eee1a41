#pragma once
// Fakes for the field bases: a flat fake world for the vehicle hooks that
// also names nodes and finds cues by name, and field-base hooks with a named
// guidance point, fake mechs, brains that route by the point's links, a clock
// and frame counter, and records of the radio, the camera, the repairs and the
// guidance.

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "korv3/fieldbase/field_base.h"
#include "korv3/veh_basic/tests/veh_motion_fake.h"

namespace korv3::testing {

struct FakeMech {
    float position[3] = {0, 0, 0};
    bool shut_down = false;
};
struct FakePoint {
    const char* name = nullptr;
    float position[3] = {0, 0, 0};
};

class FakeVehicles : public FakeWorld {
public:
    std::map<const qcls::Node*, std::string> names;
    void* find_sound(const char* name) override { return const_cast<char*>(cue_name(name)); }
    qeff::AnimEntry* anim_by_name(const char* name) override {
        static char effect = 0;
        return std::string(name) == "mfbeffects" ? reinterpret_cast<qeff::AnimEntry*>(&effect) : nullptr;
    }
    const char* node_name(qcls::Node* node) override {
        auto it = names.find(node);
        return it != names.end() ? it->second.c_str() : nullptr;
    }
    bool controls_dead(VehicleControls*) override { return false; }
    void report(std::uint32_t, const char*, std::int32_t, const char*) override {}
    void set_node_active(qcls::Node*, std::int32_t) override {}

    // The cue names live as long as the program.
    static const char* cue_name(const char* name) {
        for (const char* cue : kCueNames)
            if (std::string(cue) == name) return cue;
        return nullptr;
    }
};

class FakeFieldBases : public FieldBaseHooks {
public:
    std::int32_t mode = 0;
    float clock = 0.0f;
    std::int32_t frame = 0;
    FakePoint* point = nullptr;
    std::set<FakeMech*> mechs;
    std::vector<std::string> radio;
    std::vector<void*> repaired;
    std::int32_t guidance_ended = 0;
    std::vector<std::int32_t> camera_modes;
    std::int32_t camera = 0;
    void* camera_entity = nullptr;
    std::int32_t reports = 0;
    void (*on_repair)(void* entity) = nullptr;

    std::int64_t unported(const char*, qgame::UnportedArgs) override {
        ++reports;
        return 0;
    }
    std::int32_t engine_mode() override { return mode; }
    std::int32_t campaign_base_count() override { return 3; }
    float clock_seconds() override { return clock; }
    std::int32_t frame_count() override { return frame; }
    void play_radio(void* sound) override { radio.emplace_back(static_cast<const char*>(sound)); }
    void end_guidance() override { ++guidance_ended; }
    void* guidance_point() override { return point; }
    const char* point_name(void* p) override {
        return p != nullptr ? static_cast<FakePoint*>(p)->name : nullptr;
    }
    bool point_position(void* p, float* out) override {
        if (p == nullptr) return false;
        for (int k = 0; k < 3; ++k) out[k] = static_cast<FakePoint*>(p)->position[k];
        return true;
    }
    bool position_of(void* entity, float* out) override {
        const float* at = nullptr;
        if (mechs.contains(static_cast<FakeMech*>(entity)))
            at = static_cast<FakeMech*>(entity)->position;
        else if (entity != nullptr)
            at = static_cast<BasicVehicle*>(entity)->position;
        for (int k = 0; k < 3; ++k) out[k] = at != nullptr ? at[k] : 0.0f;
        return at != nullptr;
    }
    bool is_shut_down(void* entity) override {
        return mechs.contains(static_cast<FakeMech*>(entity)) && static_cast<FakeMech*>(entity)->shut_down;
    }
    void* camera_target() override { return camera_entity; }
    std::int32_t camera_mode() override { return camera; }
    void set_camera_mode(std::int32_t m) override {
        camera = m;
        camera_modes.push_back(m);
    }
    void place_at(void* entity, const float* position) override {
        if (mechs.contains(static_cast<FakeMech*>(entity)))
            for (int k = 0; k < 3; ++k) static_cast<FakeMech*>(entity)->position[k] = position[k];
    }
    void repair(void* entity, float) override {
        repaired.push_back(entity);
        if (on_repair != nullptr) on_repair(entity);
    }
    void* start_effect(qeff::AnimEntry* effect, qcls::Node*) override { return effect; }
    void* station_player_entity = nullptr;
    void* station_player() override { return station_player_entity; }

    // Brains: each base's brain is the base; the net knows the point's name,
    // whose links 0, 1, 2 are the bases' places.
    std::vector<std::pair<void*, void*>> routed;
    void* brain_of(BasicVehicle* vehicle) override { return vehicle; }
    void* brain_net(void* brain) override { return brain; }
    void* net_node_named(void* net, const char* name) override {
        return net != nullptr && point != nullptr && std::string(name) == point->name ? point : nullptr;
    }
    std::int32_t node_link_count(void* node) override { return node != nullptr ? 3 : 0; }
    void* node_link(void*, std::int32_t i) override { return &places[i]; }
    bool brain_go(void* brain, void*, void* node) override {
        routed.emplace_back(brain, node);
        return true;
    }
    // The fake's brains (the bases themselves) hold no route plan to let go
    // of and stand at no node of a net: the real bodies would read them as
    // the AI's brains.
    void brain_clear(void*) override {}
    void* brain_node(void*) override { return nullptr; }
    char places[3] = {};
};

}  // namespace korv3::testing
