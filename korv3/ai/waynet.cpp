#include "korv3/ai/waynet.h"

namespace korv3 {

WaynetPoint::WaynetPoint(const char* name, const char* point_label, const float at[3], const std::int32_t* targets,
                         std::int32_t count, bool field_base, bool visible_on, bool fixed_on, bool autonext_on,
                         bool hidden_on)
    : ai::Behaviour(ai::kDefaultKind),
      field_base_point(field_base),
      fixed(fixed_on),
      autonext(autonext_on),
      visible(visible_on),
      hidden(hidden_on) {
    if (field_base_point) {
        fixed = true;
        autonext = false;
        visible = false;
    }
    pos[0] = at[0];
    pos[1] = at[1];
    pos[2] = at[2];
    if (name != nullptr) {
        name_text = name;
        has_name = true;
    }
    if (point_label != nullptr) {
        label = point_label;
        has_label = true;
    }
    bool any = false;
    for (std::int32_t i = 0; i < count; ++i) any = any || targets[i] != -1;
    first_link = any && count > 0 ? targets[0] : 0;
}

bool WaynetPoint::position(float out[3]) const {
    out[0] = pos[0];
    out[1] = pos[1];
    out[2] = pos[2];
    return true;
}

Waynet::Waynet(std::int32_t net_number, const char* name)
    : ai::CompiledNet(net_number, 1), waynet_name(name != nullptr ? name : ""), own_number(net_number) {
    table.push_back(ai::default_behaviour());
}

}  // namespace korv3
