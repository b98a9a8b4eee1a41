#include "korv3/hud_program/wired_shade.h"

#include <cstdint>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/update.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qmodel/view.h"
#include "korv3/ai/sensors.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/hud/shade.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/weapon/weapon_file.h"

namespace korv3 {
namespace {

// The link the shade hooks reach the engine through; its engine null while
// nothing is wired.
EngineLink g_link;

std::uint32_t handle_of(void* object) {
    return g_link.engine != nullptr && g_link.handle_for != nullptr && object != nullptr
               ? g_link.handle_for(g_link.engine, object)
               : 0;
}
void* object_of(std::uint32_t handle) {
    return g_link.engine != nullptr && g_link.object_for_handle != nullptr && handle != 0
               ? g_link.object_for_handle(g_link.engine, handle)
               : nullptr;
}

// The light a source handle names: the record of the mission's sunlight.
qcls::LightData* light_of(std::uint32_t handle) {
    return static_cast<qcls::LightData*>(object_of(handle));
}
qcls::Node* node_of(std::uint32_t handle) {
    return static_cast<qcls::Node*>(object_of(handle));
}
// The mech an entity handle names; null for anything else (only mechs carry
// shade records).
VehicleRecord* mech_of(std::uint32_t handle) {
    return mech_entity(object_of(handle));
}

// Owner kinds of scene nodes: the vehicle's own nodes, and its body parts'
// nodes (tagged with the part's type).
constexpr std::uint32_t kVehicleOwnerKinds = 0xF000;
constexpr std::uint32_t kPartOwnerKinds = 0xFF;
// A shaded node has the draw pass call the shade pair round it.
constexpr std::uint32_t kShadedBits = qcls::kPreVisit | qcls::kPostVisit;

// The body parts of a mech in the order the shade reset walks them: the hip,
// then the torso, arms, legs, head, hands, lower legs and feet.
constexpr std::int32_t kPartTypes[] = {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14};
MechPart* nth_part(const VehicleRecord* mech, std::int32_t index) {
    std::int32_t at = 0;
    if (mech->hip != nullptr && at++ == index) return mech->hip;
    for (const std::int32_t type : kPartTypes) {
        MechPart* part = mech->part(type);
        if (part != nullptr && at++ == index) return part;
    }
    return nullptr;
}
std::int32_t part_total(const VehicleRecord* mech) {
    std::int32_t n = mech->hip != nullptr ? 1 : 0;
    for (const std::int32_t type : kPartTypes) n += mech->part(type) != nullptr ? 1 : 0;
    return n;
}

// The camera draw pass's pair round each drawn object.
void shade_before_draw(qcls::Node* node) {
    shade_for_draw(handle_of(node));
}
void shade_after_draw(qcls::Node* node) {
    shade_end(handle_of(node));
}

// The shade helpers' hooks over the scene, the renderer's states and the
// mechs' shade records. Every slot given a handle that names nothing does
// nothing and answers 0, null or zeros (the light's level: 1.0).
class WiredShade final : public ShadeHooks {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        return g_link.engine != nullptr && g_link.unported != nullptr
                   ? g_link.unported(g_link.engine, name, args)
                   : 0;
    }

    // ---- The light: the mission's sunlight, its level and its direction.
    std::uint32_t current_shade(std::int32_t, std::int32_t, std::int32_t) override {
        qcls::Node* sun = qcls::list_find(qcls::kListAll, "sunlight");
        if (sun == nullptr || sun->class_type != qcls::kClassLight) return 0;
        return handle_of(qcls::light_data(sun));
    }
    float shade_level(std::uint32_t source) override {
        const qcls::LightData* light = light_of(source);
        return light != nullptr ? light->diffuse : 1.0f;
    }
    void set_render_shade(std::uint32_t source, float value) override {
        if (qcls::LightData* light = light_of(source)) light->diffuse = value;
    }
    void light_direction(std::uint32_t source, float* out) override {
        out[0] = out[1] = out[2] = 0.0f;
        if (const qcls::LightData* light = light_of(source)) {
            for (int i = 0; i < 3; ++i) out[i] = light->shine[i];
        }
    }

    // ---- A mech's nodes: its scene node, and the body node whose place is tested.
    std::uint32_t main_node(std::uint32_t object) override {
        const VehicleRecord* mech = mech_of(object);
        return mech != nullptr ? handle_of(mech->root) : 0;
    }
    std::uint32_t position_node(std::uint32_t object) override {
        const VehicleRecord* mech = mech_of(object);
        return mech != nullptr ? handle_of(mech->target_node) : 0;
    }
    void node_position(std::uint32_t node, float* out) override {
        out[0] = out[1] = out[2] = 0.0f;
        qcls::Node* n = node_of(node);
        if (n != nullptr && n->class_data != nullptr) (void)qcls::node_world_position(n, out);
    }

    // ---- The segment test towards the light.
    void set_node_active(std::uint32_t node, bool on) override {
        if (qcls::Node* n = node_of(node)) (void)qcls::node_set_intersect(n, on ? 1 : 0);
    }
    void set_test_option(bool on) override { shade_request().first_hit = on ? 1 : 0; }
    void set_test_mask(std::uint32_t mask) override { shade_request().exclude_flags = mask; }
    std::int32_t segment_test(const float* from, const float* to, std::uint8_t* hit) override {
        qcls::Node* world = qmod::world_env().world;
        if (world == nullptr) {
            if (hit != nullptr) *hit = 0;
            return 1;
        }
        static qcls::DiResults results;
        results = qcls::DiResults{};
        const int r = qcls::di_segment(world, from, to, &results);
        if (hit != nullptr) *hit = results.count;
        return r;
    }
    void mark_shaded(std::uint32_t node, bool on) override {
        qcls::Node* n = node_of(node);
        if (n == nullptr) return;
        n->update_flags = on ? (n->update_flags | kShadedBits) : (n->update_flags & ~kShadedBits);
    }
    std::uint32_t frame_number() override { return qcls::class_state().frame_counter; }

    // Shading on: the draw pass shades each object it draws and gives the
    // light back after it; off: the pass draws plainly.
    void set_shading(bool on) override {
        qcls::CameraState* camera = qcls::current_camera();
        if (camera == nullptr) return;
        camera->pre_visit = on ? &shade_before_draw : nullptr;
        camera->post_visit = on ? &shade_after_draw : nullptr;
    }
    // While a shaded object is drawn its cached light sums are not used (it
    // is lit afresh with the light's shaded level), and that change of the
    // light does not count as a change that relights the world.
    void set_render_state_a(std::int32_t value) override { qmod::view_params().relight = value; }
    void set_render_state_b(std::int32_t value) override {
        qcls::class_state().light_hold = static_cast<std::uint32_t>(value);
    }

    // ---- The records of a drawn node: the mech's record for the mech's own
    // nodes, a body part's shade for the part's nodes.
    ShadeRecord* mech_shade_record(std::uint32_t object) override {
        const qcls::Node* n = node_of(object);
        if (n == nullptr || n->owner == nullptr || (n->owner_bits & kVehicleOwnerKinds) == 0) return nullptr;
        const VehicleRecord* mech = mech_entity(n->owner);
        return mech != nullptr ? static_cast<ShadeRecord*>(mech->brain_link) : nullptr;
    }
    PartShade* part_shade_record(std::uint32_t object) override {
        const qcls::Node* n = node_of(object);
        if (n == nullptr || n->owner == nullptr || (n->owner_bits & kVehicleOwnerKinds) != 0 ||
            (n->owner_bits & kPartOwnerKinds) == 0)
            return nullptr;
        return static_cast<PartShade*>(static_cast<MechPart*>(n->owner)->shade);
    }
    std::int32_t part_count(ShadeRecord* record) override {
        const VehicleRecord* mech = record != nullptr ? mech_of(record->object) : nullptr;
        return mech != nullptr ? part_total(mech) : 0;
    }
    PartShade* part_record(ShadeRecord* record, std::int32_t index, std::uint32_t* node) override {
        if (node != nullptr) *node = 0;
        const VehicleRecord* mech = record != nullptr ? mech_of(record->object) : nullptr;
        MechPart* part = mech != nullptr ? nth_part(mech, index) : nullptr;
        if (part == nullptr) return nullptr;
        if (node != nullptr) *node = handle_of(part->node);
        return static_cast<PartShade*>(part->shade);
    }

    // ---- Every shade record: the mechs among the sensors' entities.
    std::int32_t entity_count() override { return static_cast<std::int32_t>(ai::sensor_entities().size()); }
    ShadeRecord* entity_shade_record(std::int32_t index) override {
        const auto& list = ai::sensor_entities();
        if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
        const VehicleRecord* mech = mech_of(list[static_cast<std::size_t>(index)]);
        return mech != nullptr ? static_cast<ShadeRecord*>(mech->brain_link) : nullptr;
    }
    // Shading runs while the game's frames step.
    float sun_level() override { return mech_player_refs().frame_step; }
};

WiredShade g_shade;

}  // namespace

void wire_shade(const EngineLink* link) {
    if (link != nullptr) {
        g_link = *link;
        set_shade_hooks(&g_shade);
    } else {
        set_shade_hooks(nullptr);
        g_link = EngineLink{};
    }
}

}  // namespace korv3
