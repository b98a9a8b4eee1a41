#pragma once
// The player's route of navigation points, as far as the net compiler builds
// it: a compiled net whose node 0 is the shared default behaviour and whose
// other nodes are navigation points. The HUD marker, the voice cues and the
// field-base waynet belong to the waynet module proper, which extends these.

#include <cstdint>
#include <string>
#include <vector>

#include "korv3/ai/behaviour.h"
#include "korv3/ai/net_object.h"

namespace korv3 {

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

    const char* name() override { return waynet_name.c_str(); }

    std::string waynet_name;
    std::int32_t current = 0;
    std::int32_t own_number = 0;
    std::vector<qnet::Element*> watch;
};

}  // namespace korv3
