// The waynet hook slots that reach the scene and the sound, and the waynet
// queries on the engine's current waynet.

#include <cstring>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qsnd/sound_banks.h"
#include "draxel/qsnd/sound_play.h"
#include "draxel/qtwod/host.h"
#include "draxel/qtwod/image.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/hud/hud_hooks.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/options/video_modes.h"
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

// ---- The HUD's pictures and the arrow.

namespace {

qtwod::Image& arrow_image() {
    static qtwod::Image image;
    return image;
}

qtwod::Rect host_screen() {
    qtwod::Rect r{0, 0, 640, 480};
    if (qtwod::Host* host = qtwod::current_host(); host != nullptr) host->screen_rect(&r);
    return r;
}

}  // namespace

void* WiredWaynets::new_icon(const char* name) {
    qtwod::Host* host = qtwod::current_host();
    return host != nullptr && name != nullptr ? host->load_image(name) : nullptr;
}

void WiredWaynets::delete_object(void* object) {
    free_picture(object);
}

void* WiredWaynets::load_picture(const char* name) {
    return new_icon(name);
}

void WiredWaynets::free_picture(void* picture) {
    qtwod::Host* host = qtwod::current_host();
    if (picture == nullptr || host == nullptr) return;
    qtwod::Image& arrow = arrow_image();
    if (arrow.picture == picture) {
        arrow.use_picture(nullptr);
        arrow.hide();
    }
    (void)host->release_image(static_cast<qimg::Image*>(picture));
}

// Differs from the old game: the shared image was left shown once the nav
// point came back on screen, pointing where it last was; it is drawn for the
// frame that showed it and hidden again, so each frame's marker step shows it
// only while the point is off screen.
void WiredWaynets::marker_image_update() {
    qtwod::Image& arrow = arrow_image();
    if ((arrow.flags & qtwod::kHidden) != 0 || arrow.picture == nullptr || qtwod::current_host() == nullptr) return;
    arrow.tick(0.0f);
    arrow.hide();
}

void WiredWaynets::marker_image_use(void* picture) {
    arrow_image().use_picture(static_cast<qimg::Image*>(picture));
}

void WiredWaynets::marker_image_size(std::int32_t* width, std::int32_t* height) {
    const qimg::Image* p = arrow_image().picture;
    if (width != nullptr) *width = p != nullptr ? p->width : 0;
    if (height != nullptr) *height = p != nullptr ? p->height : 0;
}

void WiredWaynets::marker_image_move(std::int32_t x, std::int32_t y) {
    arrow_image().move_to(x, y);
}

void WiredWaynets::marker_image_show() {
    arrow_image().show(-1.0f);
}

bool WiredWaynets::marker_image_hidden() {
    return (arrow_image().flags & qtwod::kHidden) != 0;
}

void WiredWaynets::marker_image_draw() {
    arrow_image().hide();
}

std::int32_t WiredWaynets::screen_width() {
    const qtwod::Rect r = host_screen();
    return r.right - r.left;
}

std::int32_t WiredWaynets::screen_height() {
    const qtwod::Rect r = host_screen();
    return r.bottom - r.top;
}

// Through the active camera, on the HUD's screen: the arrow is drawn there,
// among the HUD's pictures, as the target's marks are.
std::int32_t WiredWaynets::project(const float* world, float* screen) {
    float out[3] = {0.0f, 0.0f, 0.0f};
    HudHooks& hooks = hud_hooks();
    hooks.view_update();
    const auto edges = static_cast<std::int32_t>(hooks.world_to_screen(world, out));
    render_to_display_point(out);
    if (screen != nullptr) screen[0] = out[0], screen[1] = out[1];
    return edges;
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
