// The waynet hook slots that reach the scene and the sound, and the waynet
// queries on the engine's current waynet.

#include <cstring>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qsnd/sound_banks.h"
#include "draxel/qsnd/sound_play.h"
#include "korv3/engine/vehicle_life.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/vehicle_unit/waynet_queries.h"
#include "korv3/vehicle_unit/wired_unit.h"

namespace korv3 {

// ---- The waynet hook slots.

void* WiredWaynets::find_template(const char* name) {
    return name != nullptr ? qcls::list_find(qcls::kListAll, name) : nullptr;
}

// The old test read the node's child count: a marker without children is put
// into the world by the waynet code itself.
bool WiredWaynets::in_world(void* object) {
    const auto* node = static_cast<const qcls::Node*>(object);
    return node != nullptr && node->child_count != 0;
}

void WiredWaynets::add_to_world(void* object) {
    qcls::Node* world = qmod::world_env().world;
    if (world != nullptr && object != nullptr) qcls::node_add_child(world, static_cast<qcls::Node*>(object));
}

void WiredWaynets::set_active(void* object, bool on) {
    if (object != nullptr) ::gwNodeSetActive(static_cast<qcls::Node*>(object), on ? 1u : 0u);
}

void WiredWaynets::set_position(void* object, float x, float y, float z) {
    if (object != nullptr) qcls::object3d_set_translate(static_cast<qcls::Node*>(object), x, y, z);
}

void* WiredWaynets::find_sound(const char* name) {
    return qsnd::find_sound(name);
}

void WiredWaynets::play_sound(void* sound) {
    if (sound != nullptr) (void)qsnd::play(static_cast<qsnd::Playable*>(sound), 1.0f);
}

void* WiredWaynets::mech_of(void* entity) {
    return mech_entity(entity);
}

// ---- The waynet queries.

void start_waynets() {
    for (qnet::Object* net : qnet::net_list()) {
        if (auto* waynet = dynamic_cast<Waynet*>(net)) waynet->show_first();
    }
}

WaynetPoint* current_waypoint() {
    Waynet* w = current_waynet_get();
    if (w == nullptr) return nullptr;
    auto* point = dynamic_cast<WaynetPoint*>(w->node_at(w->current));
    float at[3];
    return point != nullptr && point->position(at) ? point : nullptr;
}

WaynetPoint* find_waypoint(const char* name) {
    Waynet* w = current_waynet_get();
    if (w == nullptr || name == nullptr) return nullptr;
    for (qnet::Element* e : w->table) {
        auto* point = dynamic_cast<WaynetPoint*>(e);
        if (point != nullptr && point->has_name && point->name_text == name) return point;
    }
    return nullptr;
}

void mark_on_waynet(WaynetPoint* point, bool on) {
    if (Waynet* w = current_waynet_get()) w->set_watch(point, on);
}

void show_waynet_arrow(bool on) {
    if (Waynet* w = current_waynet_get()) w->show_marker(on);
}

void hide_waynet_hud() {
    if (current_waynet_get() == nullptr) return;
    WaynetHooks* h = waynet_hooks();
    if (!h->marker_image_hidden()) h->marker_image_draw();
}

bool is_waypoint_icon(const void* object) {
    return object != nullptr && (object == waynet_icon(0) || object == waynet_icon(1));
}

void* waypoint_icon(const WaynetPoint* waypoint) {
    if (waypoint == nullptr) return nullptr;
    return waynet_icon(waypoint->field_base_point ? 1 : 0);
}

bool waynet_station_call(Waynet* waynet, void* entity) {
    if (waynet == nullptr) return false;
    if (waynet == waynet_module().field_base_waynet) return true;
    if (!is_known_waynet(waynet)) return false;
    (void)waynet->check_arrival(entity);
    return true;
}

const char* waypoint_name(const WaynetPoint* waypoint) {
    return waypoint != nullptr && waypoint->has_name ? waypoint->name_text.c_str() : nullptr;
}

}  // namespace korv3
