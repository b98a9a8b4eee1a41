#include "korv3/hud_wiring/hud_wiring.h"
#include "korv3/hud_wiring/net_chat.h"
#include "korv3/hud_program/wired_shade.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/update.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qtwod/image.h"
#include "korv3/ai/entity_facts.h"
#include "korv3/ai/entity_module.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/waynet.h"
#include "korv3/ai_records/entity_record.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/cheat/cheat.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/entity_queries.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/engine/entries/game_commands.h"
#include "korv3/engine/entries/squad_menu_entries.h"
#include "korv3/engine/media/screenshot.h"
#include "korv3/engine/mission/mission_objectives.h"
#include "korv3/engine/netplay/net_entries.h"
#include "korv3/hud/dev_overlays.h"
#include "korv3/hud/hud.h"
#include "korv3/hud/lance_command.h"
#include "korv3/hud/lance_display.h"
#include "korv3/hud/message_panel.h"
#include "korv3/hud/pocket_panel.h"
#include "korv3/hud/shade.h"
#include "korv3/hud_program/program_hud_hooks.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/options/video_modes.h"
#include "korv3/repair/repair.h"
#include "korv3/weapon/weapon_groups.h"

namespace korv3 {

namespace {

// The old globals of the game option record's two flags the HUD reads: sensor
// damage without static, and the MFD caption without a score board.
constexpr std::uint32_t kOptionFlagA = 0x608E4C;
constexpr std::uint32_t kOptionFlagB = 0x609994;

std::map<VehicleRecord*, std::unique_ptr<Hud>>& huds() {
    static std::map<VehicleRecord*, std::unique_ptr<Hud>> made;
    return made;
}

Hud* as_hud(void* hud) {
    return static_cast<Hud*>(hud);
}

VehicleRecord* followed() {
    const auto& ask = hud_vehicle_services().camera_target;
    return ask ? ask() : nullptr;
}

VehicleRecord* cockpit() {
    const auto& ask = hud_vehicle_services().cockpit_vehicle;
    return ask ? ask() : nullptr;
}

// The followed vehicle's HUD when `vehicle` is the followed vehicle.
Hud* followed_hud_of(VehicleRecord* vehicle) {
    return vehicle != nullptr && vehicle == followed() ? vehicle_hud(vehicle) : nullptr;
}

std::int64_t report_to_sim(const char* name, std::int32_t value) {
    if (auto* entry = mech_sim_callbacks().unported; entry != nullptr)
        return entry(name, static_cast<std::uint32_t>(value));
    return 0;
}

// The squad menu's dimming: darkens the whole screen while it is in the
// weather overlay layer.
class Dim : public qtwod::Object2D {
public:
    Dim() : qtwod::Object2D(0, 0) {}
    void tick(float) override {
        const auto& fade = hud_vehicle_services().fade;
        if (!fade) return;
        HudHooks& hooks = hud_hooks();
        fade(0.3f, HudRect{0, 0, hooks.screen_width() - 1, hooks.screen_height() - 1});
    }
};

// ---- Mech HUD callbacks.
void* cb_hud_of_vehicle(VehicleRecord* vehicle, std::int32_t) {
    return vehicle_hud(vehicle);
}
void cb_interference_raise(void* hud, float amount, std::int32_t channel, float hold) {
    if (hud != nullptr) as_hud(hud)->interference_raise(amount, channel, hold);
}
std::int32_t cb_hide_hud(void* hud) {
    return hud != nullptr && as_hud(hud)->hide_hud() ? 1 : 0;
}
void cb_show_hud(void* hud, std::int32_t flag) {
    if (hud != nullptr) as_hud(hud)->show_hud(flag);
}

// ---- Mech simulation callbacks.
Weapon* cb_hud_weapon(void* hud) {
    return hud != nullptr ? as_hud(hud)->weapons.next_weapon : nullptr;
}
void cb_hud_command(void* hud, std::int32_t code) {
    hud_command(as_hud(hud), code);
}
void* cb_crosshair_entity(void* hud, std::int32_t) {
    return hud != nullptr ? as_hud(hud)->reticle.crosshair_entity : nullptr;
}
// The waynet lookup: the current waynet, so that the navigation commands go on
// to the mech command handler only while there is one.
void* cb_waynet_lookup(void*, const char*) {
    WaynetHooks* hooks = waynet_hooks();
    return hooks != nullptr ? hooks->current_waynet() : nullptr;
}

// ---- The squad menu's reads inside a HUD: the radar's map mode, the reticle's
// place (the pointer over the map), the reticle as the pick record, and the lock
// display, which is the radar's second colour set.
std::int32_t cb_menu_mode(void* hud) {
    return hud != nullptr ? as_hud(hud)->radar.map_mode : 0;
}
bool cb_menu_pointer(void* hud, std::int32_t* x, std::int32_t* y) {
    if (hud == nullptr) return false;
    *x = as_hud(hud)->reticle.x();
    *y = as_hud(hud)->reticle.y();
    return true;
}
void cb_lock_display(void* hud, bool on) {
    if (hud != nullptr) as_hud(hud)->radar.set_alt_colours(on);
}
// The pick record is the reticle; it points at the entity under the cross-hair.
HudReticle* cb_pick_record(void* hud) {
    return hud != nullptr ? &as_hud(hud)->reticle : nullptr;
}
// The reticle's aimed object is the hit's scene node; the entity is what it
// stands for as a target.
EntityRecord* cb_pick_owner(HudReticle* reticle) {
    if (reticle == nullptr || reticle->crosshair_entity == nullptr) return nullptr;
    return static_cast<EntityRecord*>(hud_hooks().vehicle_target(reticle->crosshair_entity));
}
// The ground the menu picks on the 3D view is where the HUD's cross-hair aims:
// its vehicle's weapon groups' aim point, a list of one point while it is valid.
bool cb_pick_point(void* hud, WaypointList* out) {
    VehicleRecord* vehicle = hud != nullptr ? as_hud(hud)->vehicle : nullptr;
    WeaponGroups* groups = vehicle != nullptr ? vehicle->weapon_groups : nullptr;
    if (groups == nullptr || groups->aim.valid == 0 || out == nullptr) return false;
    out->list = groups->aim.position;
    out->count = 1;
    return true;
}

// ---- The squad menu's panel: made, destroyed and stepped for the menu's
// controls; a chosen order asks the vehicle for its next control source,
// which gives the order (give_lance_order).
void* cb_make_panel(MechControls* controls) {
    PocketControls* menu = controls != nullptr ? controls->as_pocket() : nullptr;
    if (menu == nullptr) return nullptr;
    if (pocket_order_entries().empty()) pocket_read_order_keys();
    return new PocketPanel(menu, menu->panel_x, menu->panel_y, 12);
}
void cb_destroy_panel(void* panel) {
    delete static_cast<PocketPanel*>(panel);
}
void cb_pocket_step(MechControls* controls, float t) {
    PocketControls* menu = controls != nullptr ? controls->as_pocket() : nullptr;
    if (menu == nullptr) return;
    if (auto* panel = static_cast<PocketPanel*>(menu->panel); panel != nullptr) {
        pocket_step(menu);
        // The close sequence has run out: the vehicle asks for its next
        // control source, which gives the chosen order (give_lance_order).
        if (panel->done && menu->change_request == 0) {
            menu->order_code = panel->chosen_order;
            menu->change_request = 1;
        }
    }
    pocket_input(*menu, t);
}
// The lancemates of the sensors' list and the player's masks, for the rows.
void fill_pocket_menu_calls() {
    PocketMenuCalls& calls = pocket_menu_calls();
    calls.mates = [] {
        std::vector<PocketMate> out;
        for (const ai::EntityHandle handle : ai::sensor_entities()) {
            EntityRecord* record = entity_record(handle);
            if (record == nullptr || record->type != EntityType::mech) continue;
            auto* vehicle = static_cast<VehicleRecord*>(record);
            const char* name = hud_hooks().pilot_name(vehicle);
            // A mech with a brain of its own is a lancemate when it is in the squad.
            out.push_back(PocketMate{vehicle, record->block.flags,
                                     static_cast<std::uint8_t>(record->brain != nullptr ? 1 : 0),
                                     record->block.friends, name != nullptr ? name : ""});
        }
        return out;
    };
    const auto player = [] { return static_cast<EntityRecord*>(hud_hooks().player(nullptr)); };
    calls.player_side = [player] { return player() != nullptr ? player()->block.side : 0u; };
    calls.player_friends = [player] { return player() != nullptr ? player()->block.friends : 0u; };
    // A picked entity (or the command marker) is the target the menu keeps;
    // a pick of the ground alone has none, so the marker goes there.
    calls.target_of = [](std::uint32_t picked) {
        return picked != 0 && (picked == pocket_state().command_marker || entity_record(picked) != nullptr)
                   ? picked
                   : 0u;
    };
    calls.team_mask = [](std::uint32_t handle) {
        auto* mask = pocket_order_callbacks().own_team_mask;
        return mask != nullptr ? mask(handle) : 0u;
    };
    calls.entity_name = [](std::uint32_t handle) -> const char* {
        auto* name = frame_calls().display_name;
        return name != nullptr ? name(handle) : nullptr;
    };
    // The picks: the followed vehicle's HUD, its map, the entity under its
    // cross-hair and the ground the cross-hair aims at.
    calls.hud_of = [](VehicleRecord* vehicle) {
        auto* hud = frame_calls().hud_handle;
        return hud != nullptr ? hud(vehicle) : 0u;
    };
    calls.hud_shows_map = [](std::uint32_t hud) {
        auto* mode = frame_calls().hud_in_mode_1;
        return mode != nullptr && mode(hud) != 0;
    };
    calls.map_handle = [] {
        auto* map = frame_calls().map_handle;
        return map != nullptr ? map() : 0u;
    };
    calls.map_size = [](std::uint32_t map, std::int32_t* w, std::int32_t* h) {
        if (auto* size = frame_calls().image_size; size != nullptr) size(map, w, h);
    };
    calls.map_pointer = [](std::uint32_t hud, std::int32_t* x, std::int32_t* y) {
        if (auto* place = frame_calls().image_position; place != nullptr) place(hud, x, y);
    };
    calls.map_pick = [](std::int32_t x, std::int32_t y, float* point, std::uint32_t* handle) {
        auto* pick = frame_calls().map_pick;
        return pick != nullptr && pick(x, y, point, handle) != 0;
    };
    // The entity under the cross-hair; when the cross-hair aims at the
    // ground only, the pick record itself, which names no target.
    calls.view_pick = [](std::uint32_t hud) {
        const FrameCalls& f = frame_calls();
        const std::uint32_t record = f.hud_part_handle != nullptr ? f.hud_part_handle(hud) : 0u;
        const std::uint32_t entity = record != 0 && f.owner_handle != nullptr ? f.owner_handle(record) : 0u;
        if (entity != 0) return entity;
        GameEngine* engine = wired_engine();
        const HudReticle* reticle =
            engine != nullptr && record != 0 ? engine->object_for_handle<HudReticle>(record) : nullptr;
        return reticle != nullptr && reticle->crosshair_entity != nullptr ? record : 0u;
    };
    calls.pick_point = [](std::uint32_t hud, float* point) {
        WaypointList list;
        if (auto* points = frame_calls().waypoints; points != nullptr) points(hud, &list);
        if (list.list == nullptr || list.count <= 0) return false;
        std::copy_n(static_cast<const float*>(list.list), 3, point);
        return true;
    };
    calls.select_state = [](std::int32_t) {
        auto* down = frame_calls().order_key_down;
        return down != nullptr ? down() : 0u;
    };
    calls.pick_record = [](VehicleRecord* vehicle, PocketPick* out) {
        Hud* hud = followed_hud_of(vehicle);
        if (hud == nullptr) return false;
        EntityRecord* aimed = cb_pick_owner(&hud->reticle);
        *out = PocketPick{hud->reticle.crosshair_entity, aimed != nullptr ? entity_handle(aimed) : 0u};
        return true;
    };
    // The menu keeps entities by their own handles.
    calls.entity_of = [](std::uint32_t handle) { return handle; };
    calls.place_of = [](std::uint32_t handle, float* point) {
        EntityRecord* record = entity_record(handle);
        auto* position = pocket_hud_callbacks().entity_position;
        if (record == nullptr || position == nullptr) return false;
        position(record, point);
        return true;
    };
    calls.world_position = calls.place_of;
    calls.set_vehicle_target = [](VehicleRecord* vehicle, std::uint32_t target) {
        if (auto* select = frame_calls().select_target; select != nullptr) select(vehicle, target);
    };
    calls.move_marker = [](std::uint32_t marker, const float* point) {
        if (auto* move = frame_calls().move_marker; move != nullptr) move(marker, point);
    };
    calls.show_marker = [](std::uint32_t marker, bool on) {
        if (auto* show = pocket_order_callbacks().set_marker_active; show != nullptr)
            show(marker, on ? 1 : 0);
    };
    calls.net_entity = [](std::uint32_t net_point) {
        auto* entity = frame_calls().net_entity;
        return entity != nullptr ? entity(net_point) : 0u;
    };
    calls.net_place = [](std::uint32_t net_point, float* point) {
        auto* place = frame_calls().net_place;
        const float* at = place != nullptr ? place(net_point) : nullptr;
        if (at == nullptr) return false;
        std::copy_n(at, 3, point);
        return true;
    };
    // The drawing: the view's projection and rectangle, the map's, the camera.
    calls.entity_size = [](std::uint32_t handle) {
        auto* size = pocket_hud_callbacks().entity_size;
        EntityRecord* record = entity_record(handle);
        return size != nullptr && record != nullptr ? size(record) : 0.0f;
    };
    calls.project = [](const float* point, float* out) {
        auto* project = pocket_hud_callbacks().world_to_screen;
        return project != nullptr ? project(point, out) : 8u;
    };
    calls.map_project = [](std::uint32_t map, const float* point, float* x, float* y) {
        if (auto* project = pocket_hud_callbacks().map_project; project != nullptr) project(map, point, x, y);
    };
    calls.view_rect = [](qtwod::Rect* rect) {
        auto* view = pocket_hud_callbacks().view_screen_rect;
        if (view == nullptr) return false;
        std::int32_t r[4] = {};
        view(r);
        *rect = qtwod::Rect{r[0], r[1], r[2], r[3]};
        return true;
    };
    calls.camera_step = [](float) {
        if (auto* step = pocket_hud_callbacks().view_update; step != nullptr) step();
    };
    calls.mate_entity = [](VehicleRecord* record) { return entity_handle(record); };
    calls.followed = [] {
        auto* followed = static_cast<EntityRecord*>(camera_target());
        return followed != nullptr && followed->type == EntityType::mech
                   ? static_cast<VehicleRecord*>(followed)
                   : nullptr;
    };
    calls.half_size_view = [] { return half_size_render() != 0; };
    // The command marker answers to the menu while it is the menu's target.
    command_target_env().order_target = [] { return pocket_state().chosen; };
}

// ---- Controls, part node and mech part callbacks.
bool cb_zoom_locked(void* hud) {
    return hud != nullptr && as_hud(hud)->reticle.zoom.locked != 0;
}
void cb_zoom_show(void* hud, bool flag) {
    if (hud == nullptr) return;
    if (flag) {
        as_hud(hud)->reticle.zoom.show(-1.0f);
    } else {
        as_hud(hud)->reticle.zoom.hide();
    }
}
std::uint32_t cb_zoom_flags(void* hud) {
    return hud != nullptr ? as_hud(hud)->reticle.zoom.flags : 0u;
}
void cb_zoom_close(void* hud) {
    if (hud == nullptr) return;
    HudZoomWindow& zoom = as_hud(hud)->reticle.zoom;
    if (zoom.locked == 0) zoom.hide();
    if ((zoom.flags & qtwod::kHidden) == 0) zoom.toggle();
    as_hud(hud)->set_active(0);
}
void cb_interference_add(void* hud, float amount, std::int32_t channel, float hold) {
    if (hud != nullptr) as_hud(hud)->interference_add(amount, channel, hold);
}
void cb_refresh_weapons_lines(void* hud) {
    if (hud != nullptr) as_hud(hud)->weapons.groups_changed();
}
const char* cb_game_text(std::int32_t id) {
    return hud_hooks().game_text(id);
}
bool cb_multiplayer() {
    const auto& ask = hud_vehicle_services().multiplayer;
    return ask ? ask() : false;
}
void cb_effect_follow(const char* effect, void*) {
    report_to_sim(effect != nullptr ? effect : "effect", 0);
}
// A part's shade takes the source's level; the object's handle (0 for none, or while no engine is
// linked) has its shade cleared.
void cb_shade_by_handle(void* shade, void* object) {
    if (shade == nullptr) return;
    shade_apply(static_cast<PartShade*>(shade), game_link_handle(object));
}
// A part's shade at the end of its life: the same, then it is freed (it was made by part_shade_new).
void cb_shade_free(void* shade, void* object) {
    part_shade_release(static_cast<PartShade*>(shade), game_link_handle(object));
}

// ---- Multiplayer table callbacks: the message panel's lines.

// Opens the panel for a positive time; true when there is a panel to print into.
bool panel_for(float time) {
    MessagePanel* panel = message_text_box();
    if (panel == nullptr) return false;
    if (time > 0.0f) panel->show(time);
    return true;
}

void cb_hud_print(float time, const char* text, std::int32_t, std::int32_t) {
    if (panel_for(time) && text != nullptr) hud_printf("%s", text);
}

void cb_hud_text(float time, std::int32_t id, const char* argument, std::int32_t) {
    hud_game_text(time, id, argument);
}

void cb_hud_text2(float time, std::int32_t id, const char* first, const char* second) {
    if (!panel_for(time)) return;
    const char* const arguments[2] = {first, second};
    std::string line;
    qloc::text(line, id, arguments);
    if (!line.empty()) hud_printf("%s", line.c_str());
}

// ---- Vehicle frame callbacks.
// The player's HUD after its weapon groups changed which weapons may fire.
void cb_hud_refresh(void* hud) {
    hud_refresh_weapons(as_hud(hud));
}
// The player's mech's HUD step: only for the followed vehicle, whose HUD it
// makes when missing.
void cb_player_step(VehicleRecord* vehicle, float) {
    auto* gate = mech_hud_calls().is_followed;
    if (vehicle == nullptr || gate == nullptr || !gate(vehicle)) return;
    Hud* hud = vehicle_hud(vehicle);
    if (hud == nullptr) return;
    // The reticle follows the aim the controls read this step (screen
    // fractions from the centre) and casts its ray from there.
    // Differs from the old game: with no aim from the controls the reticle stayed in the top-left corner.
    // It aims at the centre, the controls' resting aim.
    static constexpr float kResting[2] = {0.0f, 0.0f};
    const float* aim = vehicle->controls != nullptr ? vehicle->controls->reticle() : nullptr;
    if (aim == nullptr) aim = kResting;
    hud->reticle.aim(aim[0], aim[1]);
    if (const auto& notice = hud_vehicle_services().frame_notice; notice) notice(vehicle, hud);
}

// A mech's shade record (the marker its update hands on) takes its step: its
// turn of the shadow test and its fade by the step time. Nothing for none.
void cb_shade_step(void* shade, float step) {
    if (shade != nullptr) static_cast<ShadeRecord*>(shade)->update(step);
}

// ---- Weapons module callbacks.
bool cb_has_hud(void* vehicle) {
    return hud_of_entity(static_cast<VehicleRecord*>(vehicle)) != nullptr;
}
void* cb_hud_of(void* vehicle) {
    return hud_of_entity(static_cast<VehicleRecord*>(vehicle));
}
void cb_weapons_changed(void* vehicle) {
    hud_refresh_weapons(hud_of_entity(static_cast<VehicleRecord*>(vehicle)));
}
void cb_weapons_refresh(void* vehicle) {
    if (Hud* hud = hud_of_entity(static_cast<VehicleRecord*>(vehicle)); hud != nullptr) {
        hud->weapons.groups_changed();
        hud->weapons.update_markers();
    }
}
void cb_weapons_fired(void* vehicle) {
    if (Hud* hud = hud_of_entity(static_cast<VehicleRecord*>(vehicle)); hud != nullptr) hud->weapons_changed = 1;
}
Weapon* cb_selected_weapon(void* vehicle) {
    Hud* hud = hud_of_entity(static_cast<VehicleRecord*>(vehicle));
    return hud != nullptr ? hud->weapons.next_weapon : nullptr;
}
std::int32_t cb_reticle_x(void* hud) {
    return hud != nullptr ? as_hud(hud)->reticle.x() : 0;
}
std::int32_t cb_reticle_y(void* hud) {
    return hud != nullptr ? as_hud(hud)->reticle.y() : 0;
}
std::int32_t cb_pick(void* hud, std::int32_t b, std::int32_t a) {
    if (hud == nullptr) return 0;
    return hud_hooks().reticle_pick(&as_hud(hud)->target, a, b);
}
void cb_reticle_apply(void* hud, std::int32_t value) {
    if (hud != nullptr) hud_hooks().reticle_apply(&as_hud(hud)->reticle, value != 0, value);
}
void cb_lock_shot(Weapon* weapon) {
    VehicleRecord* vehicle = cockpit();
    Hud* hud = hud_of_entity(vehicle);
    if (hud == nullptr) return;
    HudHooks& hooks = hud_hooks();
    const char* name = weapon != nullptr ? hooks.weapon_name(weapon) : nullptr;
    const char* target = "(none)";
    float at[3] = {0.0f, 0.0f, 0.0f};
    TargetHolder* holder = hooks.target_holder(vehicle);
    if (holder != nullptr && hooks.holds_target(holder)) {
        ai::Contact* contact = hooks.held_entity(holder);
        VehicleRecord* record = hooks.vehicle_record_of(contact);
        const char* label = record != nullptr ? hooks.vehicle_label(record) : nullptr;
        target = label != nullptr ? label : "(not a mech)";
        hooks.vehicle_world_position(record != nullptr ? record : vehicle, at);
    }
    const float aimed[3] = {0.0f, 0.0f, 0.0f};
    const std::string line =
        hud_lock_shot_line(name != nullptr && name[0] != '\0' ? name : "?", 0, target, at,
                           hud->target.since_acquired, hud->reticle.lock_state, hud->reticle.lock_time, aimed);
    std::fputs(line.c_str(), stdout);
}

// ---- In-game commands the HUD carries out.
// Command 112: the message panel shown or hidden in turn.
std::int64_t cb_message_toggle(std::int32_t, std::int64_t, std::int64_t, std::int64_t) {
    (void)message_panel_toggle();
    return 0;
}
// Command 148: a numbered marker line at the place of what the camera follows.
std::int64_t cb_print_target_marker(std::int32_t, std::int64_t, std::int64_t, std::int64_t) {
    auto* target = static_cast<VehicleRecord*>(camera_target());
    if (target == nullptr) return 0;
    float at[3] = {0.0f, 0.0f, 0.0f};
    hud_hooks().vehicle_world_position(target, at);
    print_marker(at);
    return 0;
}
// The squad menu keeps the camera's mode while it is open and gives it back.
std::int32_t cb_camera_mode_id() {
    return camera_mode_id();
}
void cb_camera_set_mode(std::int32_t id) {
    camera_set_mode(id);
}

// ---- Vehicle HUD callbacks.
bool cb_is_followed(VehicleRecord* vehicle) {
    return vehicle != nullptr && vehicle == followed();
}
// Builds the HUD cage model of the vehicle's driver part.
void cb_after_make(VehicleRecord* vehicle, void*) {
    if (const auto& setup = hud_vehicle_services().cage_setup; setup && vehicle != nullptr) setup(vehicle);
}

// ---- Squad menu callbacks.
std::int32_t cb_dim(std::int32_t flag) {
    // The layer first, so it outlives the object at program exit.
    qtwod::WeatherLayer& layer = qtwod::weather_layer();
    static Dim dim;
    return (flag != 0 ? layer.add(&dim) : layer.remove(&dim)) ? 1 : 0;
}
std::int32_t cb_report(const char* name, std::int32_t value) {
    report_to_sim(name, value);
    return 0;
}
std::int32_t cb_screen_width() {
    return hud_screen_record().right - hud_screen_record().left;
}
void* cb_followed_hud(VehicleRecord* vehicle) {
    return followed_hud_of(vehicle);
}
void cb_reticle_override(VehicleRecord* vehicle, std::int32_t flag) {
    Hud* hud = followed_hud_of(vehicle);
    if (hud == nullptr) return;
    hud->reticle.override_flag = flag != 0 ? 1 : 0;
    if (flag != 0) hud->reticle.show(-1.0f);
}
void cb_show_lists(VehicleRecord* vehicle, std::int32_t shown) {
    Hud* hud = followed_hud_of(vehicle);
    if (hud == nullptr) return;
    if (shown != 0) {
        hud->weapons.show(-1.0f);
        hud->equipment.show(-1.0f);
    } else {
        hud->weapons.hide();
        hud->equipment.hide();
    }
}

// ---- Squad menu view calls.
void cb_entity_position(void* entity, float* out) {
    hud_hooks().any_position(static_cast<VehicleRecord*>(entity), out);
}
// The entity's height above its position: the extent a mech's build measures
// from its model's box, which the target triangle is drawn round.
float cb_entity_size(void* entity) {
    return entity != nullptr ? entity_facts()->height(entity_handle(static_cast<EntityRecord*>(entity)))
                             : 0.0f;
}
std::uint32_t cb_world_to_screen(const float* point, float* out) {
    return hud_hooks().world_to_screen(point, out);
}
void cb_view_screen_rect(std::int32_t* rect) {
    const HudRect r = hud_hooks().view_screen_rect();
    rect[0] = r.left;
    rect[1] = r.top;
    rect[2] = r.right;
    rect[3] = r.bottom;
}
void cb_view_update() {
    hud_hooks().view_update();
}

// The facade's message panel: the HUD's one panel for as long as the facade keeps it.
class FacadePanel : public GameEngine::MessagePanel {
public:
    FacadePanel() { message_panel_create(); }
    ~FacadePanel() override { message_panel_destroy(); }
    void finish(std::int32_t, std::int32_t) override { message_panel_clear(); }
};

// What the HUD asks of the camera, the mech, the multiplayer and the world
// modules: filled when the game is wired, emptied when it is unwired. The
// followed vehicle and the one the camera rides are the camera control's, as
// mech records (the HUD is a mech's); a HUD's cage model is the mech data's;
// the reticle's segment test is the loaded world's.
void fill_services(bool fill) {
    HudVehicleServices& s = hud_vehicle_services();
    HudProgramServices& p = hud_program_services();
    if (!fill) {
        s.camera_target = nullptr;
        s.cockpit_vehicle = nullptr;
        s.multiplayer = nullptr;
        s.cage_setup = nullptr;
        s.waynet_step = nullptr;
        s.open_chat = nullptr;
        p.has_world = nullptr;
        p.segment = nullptr;
        p.vehicle_look = nullptr;
        p.vehicle_drawing = nullptr;
        p.vehicle_status = nullptr;
        p.cockpit_direction = nullptr;
        p.controls_value_a = nullptr;
        p.objectives = nullptr;
        p.vehicle_label = nullptr;
        p.model_target = nullptr;
        return;
    }
    // What an aimed scene node stands for as a target: the mech, vehicle or
    // mission target its owner marks name (a part's node its vehicle). The
    // reticle shows "over" on it and the cross-hair entity is that record.
    p.model_target = [](void* object) -> void* { return node_owner(static_cast<const qcls::Node*>(object)); };
    // Differs from the old game: no mech carries a name label object here;
    // its label reads the name such a label shows: the mech's display name
    // (its pilot's), else the mission's name for it (its scene node's).
    p.vehicle_label = [](VehicleRecord* vehicle) -> const char* {
        const std::uint32_t handle = entity_handle(vehicle);
        if (const char* name = entity_name(handle); name != nullptr && name[0] != '\0') return name;
        const qcls::Node* node = entity_scene_node(handle, 0);
        return node != nullptr && node->name[0] != '\0' ? node->name : nullptr;
    };
    // The objectives list reads the running mission's objectives record (its
    // groups; without it the list had no objective and told them all met).
    p.objectives = []() -> const void* { return &mission_objectives(); };
    // The speed readout's factor: the throttle the mech has now (it lags the
    // throttle asked for at the vehicle's throttle rates), so the gauge shows
    // the speed the legs are given.
    p.controls_value_a = [](VehicleRecord* vehicle) { return vehicle->controls->throttle; };
    // The MFD's view of its own vehicle: the body frame (the root's matrix:
    // three axis rows, then the translation), the world places of the body
    // and of the entity's second node, and the body model it draws.
    // The nav lists' damage diagrams read what the debriefing's cards read.
    p.vehicle_status = [](VehicleRecord* vehicle, MechStatusRecord& out) { return mech_status(vehicle, &out); };
    // The radar's view cone turns with the cockpit's facing: the torso's flat
    // forward direction in the mech's own frame, (0, 0, -1) when it faces
    // ahead (the radar turns with the mech, so its world heading would skew it).
    p.cockpit_direction = [](VehicleRecord* vehicle, float* out) {
        if (vehicle->torso == nullptr) return false;
        std::copy(vehicle->torso->flat_forward_direction, vehicle->torso->flat_forward_direction + 3, out);
        return true;
    };
    p.vehicle_look = [](VehicleRecord* vehicle, HudVehicleLook& out) {
        if (vehicle == nullptr || vehicle->transform == nullptr || vehicle->root == nullptr) return false;
        qcls::Node* second = entity_scene_node(entity_handle(vehicle), 1);
        if (second == nullptr) second = vehicle->root;
        if (qcls::node_world_position(second, out.eye) != 0) return false;
        if (qcls::node_world_position(vehicle->root, out.body) != 0) return false;
        const float* m = vehicle->transform;
        std::copy_n(m + 3, 3, out.up);
        std::copy_n(m + 6, 3, out.back);
        std::copy_n(m + 9, 3, out.origin);
        out.model = vehicle->root;
        return true;
    };
    // While it is drawn into the view the vehicle shows its damage.
    p.vehicle_drawing = [](VehicleRecord* vehicle, bool drawing) {
        hud_hooks().entity_damage_tint(
            reinterpret_cast<ai::EntityRecord*>(static_cast<EntityRecord*>(vehicle)), drawing);
    };
    // The chat commands open the network mission's chat console: 119 to all, 118 to the team. A
    // vehicle's console goes with the vehicle's chat entry.
    s.open_chat = [](VehicleRecord* vehicle, std::int32_t code) { chat_open(vehicle, code == 119); };
    mech_life_callbacks().close_chat = [](void* vehicle, std::uint32_t, std::uint32_t, std::uint32_t) {
        chat_close(vehicle);
    };
    // The navigation commands step the running mission's current waynet: 54
    // back, 55 on, 56 to the point nearest the vehicle, 115 its arrival test.
    // In a mission whose field bases have their waynet, 115 (the "Mcb
    // command" key) is the field-base key instead: one press picks the point
    // nearest the vehicle, the next calls the bases there, a third cancels.
    s.waynet_step = [](VehicleRecord* vehicle, std::int32_t code) {
        if (code == 115 && waynet_module().field_base_waynet != nullptr) {
            field_base_key(vehicle);
            return true;
        }
        WaynetHooks* hooks = waynet_hooks();
        Waynet* waynet = hooks != nullptr ? hooks->current_waynet() : nullptr;
        if (waynet == nullptr) return false;
        switch (code) {
            case 54:
                waynet->previous_point();
                return true;
            case 55:
                waynet->next_point();
                return true;
            case 56: {
                auto* where = mech_motion_callbacks().vehicle_position;
                const float* at = where != nullptr && vehicle != nullptr ? where(vehicle) : nullptr;
                if (at == nullptr) return false;
                waynet->select_nearest(at);
                return true;
            }
            case 115:
                (void)waynet->check_arrival(vehicle);
                return true;
            default:
                return false;
        }
    };
    p.has_world = [] { return loaded_world() != nullptr; };
    p.segment = [](const float* from, const float* to, std::uint8_t* results) {
        qcls::Node* world = loaded_world();
        if (world == nullptr) return 0;
        qcls::DiResults hits;
        const std::int32_t found = qcls::di_segment(world, from, to, &hits);
        static_assert(sizeof hits <= kSceneHitBufferBytes);
        std::memcpy(results, &hits, sizeof hits);
        return found;
    };
    s.camera_target = [] { return mech_entity(camera_target()); };
    s.cockpit_vehicle = [] { return mech_entity(camera_own_vehicle()); };
    s.multiplayer = [] { return current_net_game() != nullptr; };
    s.cage_setup = [](VehicleRecord* vehicle) {
        if (vehicle->data != nullptr) mech_hud_cage_make(*vehicle->data, 0, 0);
    };
}

// The facade whose entries the wiring filled; the engine wiring has already
// let go of it when the unwiring runs.
GameEngine* g_entries_engine = nullptr;

void module_wiring(const EngineLink* link) {
    if (link != nullptr) {
        GameEngine* engine = wired_engine();
        g_entries_engine = engine;
        fill_services(true);
        wire_hud();
        wire_shade(link);
        // The developer overlays' commands 130 and 131 join the engine's in-game commands.
        add_command_binder(&dev_overlay_commands_register);
        if (engine == nullptr) return;
        engine->make_panel = [] { return std::make_unique<FacadePanel>(); };
        engine->hud_entries.hud_of = [](VehicleRecord* vehicle) { return hud_of_entity(vehicle); };
        engine->hud_entries.show = [](Hud* hud, std::int32_t flag) { hud->show_hud(flag); };
        engine->hud_entries.refresh_weapons = [](Hud* hud) { hud_refresh_weapons(hud); };
        engine->hud_entries.read_layout = [](Hud* hud, VehicleRecord* vehicle) { hud_layout_read(*hud, vehicle); };
        // The player's mech rebuilt in place (a respawn, a change of mech):
        // its HUD lets go of the old weapon groups and is laid out again on
        // the rebuilt record.
        player_mech_steps().release_hud = [](VehicleRecord* vehicle) {
            if (Hud* hud = hud_of_entity(vehicle); hud != nullptr) hud->weapons.let_go();
        };
        player_mech_steps().refresh_hud = [](VehicleRecord* vehicle) {
            if (Hud* hud = hud_of_entity(vehicle); hud != nullptr) hud_layout_read(*hud, vehicle);
        };
        engine->hud_entries.effects = [](Hud* hud, float dt) { hud->interference_step(dt); };
        engine->hud_entries.zoom_draw = [](Hud* hud, float dt) { hud->reticle.zoom.draw(dt); };
        engine->hud_entries.frame = [](float dt) {
            hud_frame_update(dt);
            if (MessagePanel* panel = message_text_box(); panel != nullptr) panel->tick(dt);
            pocket_hud_step(dt);
        };
        engine->hud_entries.camera_frame = [] { hud_hooks().view_update(); };
        // Slot 427: the camera vehicle's HUD step, over the facade's frame step.
        engine->hud_entries.vehicle_step = [engine](std::int32_t value) {
            hud_reticle_frame(engine->frame_step(), value, 0);
        };
        // Slot 431: a vehicle's HUD takes the pointer step, its reticle step
        // over the step time the first value carries in its 32 bits.
        engine->hud_entries.pointer_step = [](Hud* hud, std::int32_t step, std::int32_t a, std::int32_t b) {
            hud_reticle_step(hud, std::bit_cast<float>(step), a, b);
        };
        // Slot 275: the HUD's first and screen records from the options' screen records.
        engine->hud_entries.map_screens = [](const ScreenRect* first, const ScreenRect* screen) {
            const auto rect = [](const ScreenRect* r) { return HudRect{r->x0, r->y0, r->x1, r->y1}; };
            const HudRect a = first != nullptr ? rect(first) : HudRect{};
            const HudRect b = screen != nullptr ? rect(screen) : HudRect{};
            set_hud_screen(first != nullptr ? &a : nullptr, screen != nullptr ? &b : nullptr);
        };
        // The options hooks' shading switch: the shade helpers.
        engine->hud_entries.shading = [](bool on) { shade_enable(on); };
        engine->hud_entries.message_reset = [] { message_panel_clear(); };
        engine->hud_entries.message_switch = [](bool on) { message_panel_set_open(on ? 1 : 0); };
        // Slot 383: the message text box's blink, then the player's HUD.
        engine->hud_entries.message_blink = [](float dt) {
            if (MessagePanel* panel = message_text_box(); panel != nullptr) panel->tick(dt);
            pocket_hud_step(dt);
            if (Hud* hud = vehicle_hud(cockpit()); hud != nullptr) hud->update(dt);
        };
        hud_program_services().has_score_board = [engine] { return engine->has_hud_score_board(); };
        hud_program_services().score_lines = [engine] { return engine->hud_score_lines(); };
        // The two option flags live where the ported code keeps the old
        // option record's bytes: the store of old globals, which starts at 0.
        hud_program_services().option_flag_a = [engine] { return engine->old_read32(kOptionFlagA) != 0; };
        hud_program_services().option_flag_b = [engine] { return engine->old_read8(kOptionFlagB) != 0; };
        // The cheat console's messages go to the message box; its first switch reveals the radar.
        cheat_callbacks().show_message = [](const char* text, float seconds) {
            hud_message(seconds, "%s", text);
        };
        hud_program_services().radar_cheat = [] { return cheat_toggles().radar_reveal != 0; };
    } else {
        cheat_callbacks().show_message = nullptr;
        hud_program_services().radar_cheat = nullptr;
        player_mech_steps().release_hud = nullptr;
        player_mech_steps().refresh_hud = nullptr;
        if (GameEngine* engine = g_entries_engine; engine != nullptr) {
            engine->hud_entries = GameEngine::HudEntries{};
            engine->make_panel = nullptr;
        }
        g_entries_engine = nullptr;
        remove_command_binder(&dev_overlay_commands_register);
        hud_program_services().has_score_board = nullptr;
        hud_program_services().score_lines = nullptr;
        hud_program_services().option_flag_a = nullptr;
        hud_program_services().option_flag_b = nullptr;
        wire_shade(nullptr);
        unwire_hud();
        fill_services(false);
    }
}

// What a field base's repair asks of the HUD: the repaired player's HUD, its
// weapons list rebuilt from the weapon groups and its damage effects cleared.
class HudRepairHooks : public RepairHooks {
public:
    void* hud_of(VehicleRecord* vehicle) override { return vehicle_hud(vehicle); }
    void refresh_weapons(void* hud) override { cb_refresh_weapons_lines(hud); }
    void reset_damage_effects(void* hud) override {
        if (hud != nullptr) as_hud(hud)->clear_interference();
    }
};
constinit HudRepairHooks g_repair_hooks;

}  // namespace

HudVehicleServices& hud_vehicle_services() {
    static HudVehicleServices services;
    return services;
}

Hud* vehicle_hud(VehicleRecord* vehicle) {
    if (vehicle == nullptr) return nullptr;
    if (const auto& has = hud_vehicle_services().has_driver; has && !has(vehicle)) return nullptr;
    auto& made = huds();
    const auto it = made.find(vehicle);
    if (it != made.end()) return it->second.get();
    // The HUD is always made without a vehicle; the layout read binds it.
    Hud* hud = made.emplace(vehicle, std::make_unique<Hud>(nullptr)).first->second.get();
    if (auto* after = mech_hud_calls().after_make; after != nullptr) after(vehicle, hud);
    return hud;
}

void forget_vehicle_hud(VehicleRecord* vehicle) {
    huds().erase(vehicle);
}

void forget_vehicle_huds() {
    huds().clear();
}

void register_hud_wiring() {
    add_game_module_wiring(&module_wiring);
}

void unregister_hud_wiring() {
    remove_game_module_wiring(&module_wiring);
}

void wire_hud() {
    set_hud_hooks(&program_hud_hooks());
    set_repair_hooks(&g_repair_hooks);
    MechHudCallbacks& mech_hud = mech_hud_callbacks();
    mech_hud.player_hud = &cb_hud_of_vehicle;
    mech_hud.screen_shake = &cb_interference_raise;
    // The objectives' lines: the game text with its argument, shown for the time given.
    mech_hud.show_message = [](float seconds, std::int32_t id, const char* text) {
        hud_game_text(seconds, id, text);
    };
    mech_hud.hide_hud = &cb_hide_hud;
    mech_hud.show_hud = &cb_show_hud;
    MechSimCallbacks& sim = mech_sim_callbacks();
    sim.hud_weapon = &cb_hud_weapon;
    sim.hud_command = &cb_hud_command;
    sim.crosshair_entity = &cb_crosshair_entity;
    controls_callbacks().hud_zoom_busy = &cb_zoom_locked;
    controls_callbacks().hud_zoom = &cb_zoom_show;
    part_node_calls().hud_state = &cb_zoom_flags;
    mech_part_callbacks().zoom_close = &cb_zoom_close;
    vehicle_frame_callbacks().hud_refresh = &cb_hud_refresh;
    MechPartCallbacks& part = mech_part_callbacks();
    part.hit_feedback = &cb_interference_add;
    part.hud_refresh_weapons = &cb_refresh_weapons_lines;
    part.game_text = &cb_game_text;
    part.multiplayer = &cb_multiplayer;
    part.effect_follow = &cb_effect_follow;
    part.shade_by_handle = &cb_shade_by_handle;
    mech_life_callbacks().shade_free = &cb_shade_free;
    WeaponCalls& weapons = weapon_callbacks();
    weapons.has_hud = &cb_has_hud;
    weapons.hud_of = &cb_hud_of;
    weapons.hud_weapons_changed = &cb_weapons_changed;
    weapons.hud_weapons_refresh = &cb_weapons_refresh;
    weapons.hud_fired = &cb_weapons_fired;
    weapons.hud_value_a = &cb_reticle_x;
    weapons.hud_value_b = &cb_reticle_y;
    weapons.hud_query = &cb_pick;
    weapons.hud_apply = &cb_reticle_apply;
    weapons.lock_shot_log = &cb_lock_shot;
    weapons.hud_selected_weapon = &cb_selected_weapon;
    vehicle_frame_callbacks().player_step = &cb_player_step;
    vehicle_frame_callbacks().map_notice = &cb_shade_step;
    mech_hud_calls().is_followed = &cb_is_followed;
    PocketCallbacks& pocket = pocket_callbacks();
    pocket.dim = &cb_dim;
    pocket.report = &cb_report;
    pocket.panel_x = &cb_screen_width;
    pocket.hud = &cb_followed_hud;
    pocket.make_panel = &cb_make_panel;
    pocket.destroy_panel = &cb_destroy_panel;
    pocket.step = &cb_pocket_step;
    set_squad_order(&give_lance_order);
    sim.squad_order = &mech_lance_order;
    pocket.saved_value = &cb_camera_mode_id;
    pocket.set_value = &cb_camera_set_mode;
    GameCommandCallbacks& commands = game_command_callbacks();
    commands.message_toggle = &cb_message_toggle;
    commands.print_target_marker = &cb_print_target_marker;
    fill_pocket_menu_calls();
    PocketHudCallbacks& view = pocket_hud_callbacks();
    view.entity_position = &cb_entity_position;
    view.entity_size = &cb_entity_size;
    view.world_to_screen = &cb_world_to_screen;
    view.view_screen_rect = &cb_view_screen_rect;
    view.view_update = &cb_view_update;
    // A world point on the mission map the HUD shows; (0, 0) off the map.
    view.map_project = [](std::uint32_t, const float* point, float* x, float* y) {
        HudHooks& hooks = hud_hooks();
        std::int32_t px = 0, py = 0;
        const bool on = hooks.map_point(hooks.mission_map(), point, &px, &py);
        *x = on ? static_cast<float>(px) : 0.0f;
        *y = on ? static_cast<float>(py) : 0.0f;
    };
    pocket.reticle_override = &cb_reticle_override;
    pocket.show_lists = &cb_show_lists;
    mech_hud_calls().after_make = &cb_after_make;
    sim.waynet_lookup = &cb_waynet_lookup;
    sim.mech_command = &hud_mech_command;
    NetCallbacks& net = net_callbacks();
    net.hud_text = &cb_hud_text;
    net.hud_text2 = &cb_hud_text2;
    net.hud_print = &cb_hud_print;
    net.player_hud_refresh = &hud_objectives_changed;
    SquadMenuHudCalls& menu = squad_menu_hud_calls();
    menu.mode_word = &cb_menu_mode;
    menu.picture_position = &cb_menu_pointer;
    menu.pick_record = &cb_pick_record;
    menu.pick_owner = &cb_pick_owner;
    menu.waypoints = &cb_pick_point;
    menu.set_lock_display = &cb_lock_display;
}

void unwire_hud() {
    set_hud_hooks(nullptr);
    set_repair_hooks(nullptr);
    MechHudCallbacks& mech_hud = mech_hud_callbacks();
    mech_hud.player_hud = nullptr;
    mech_hud.hide_hud = nullptr;
    mech_hud.show_hud = nullptr;
    MechSimCallbacks& sim = mech_sim_callbacks();
    sim.hud_weapon = nullptr;
    sim.hud_command = nullptr;
    sim.crosshair_entity = nullptr;
    controls_callbacks().hud_zoom_busy = nullptr;
    controls_callbacks().hud_zoom = nullptr;
    part_node_calls().hud_state = nullptr;
    mech_part_callbacks().zoom_close = nullptr;
    vehicle_frame_callbacks().hud_refresh = nullptr;
    MechPartCallbacks& part = mech_part_callbacks();
    part.hud_refresh_weapons = nullptr;
    part.effect_follow = nullptr;
    part.shade_by_handle = nullptr;
    mech_life_callbacks().shade_free = nullptr;
    part.hit_feedback = nullptr;
    WeaponCalls& weapons = weapon_callbacks();
    weapons.hud_of = nullptr;
    weapons.lock_shot_log = nullptr;
    weapons.has_hud = nullptr;
    weapons.hud_weapons_changed = nullptr;
    weapons.hud_weapons_refresh = nullptr;
    weapons.hud_fired = nullptr;
    weapons.hud_selected_weapon = nullptr;
    if (const auto& free_icons = hud_vehicle_services().free_mech_icons; free_icons) free_icons();
    vehicle_frame_callbacks().player_step = nullptr;
    vehicle_frame_callbacks().map_notice = nullptr;
    mech_hud_calls().is_followed = nullptr;
    mech_hud_calls().hud_notice = nullptr;
    mech_hud_calls().after_make = nullptr;
    NetCallbacks& net = net_callbacks();
    net.hud_text = nullptr;
    net.hud_text2 = nullptr;
    net.hud_print = nullptr;
    net.player_hud_refresh = nullptr;
    SquadMenuHudCalls& menu = squad_menu_hud_calls();
    menu.mode_word = nullptr;
    menu.picture_position = nullptr;
    menu.pick_record = nullptr;
    menu.pick_owner = nullptr;
    menu.waypoints = nullptr;
    menu.set_lock_display = nullptr;
    PocketCallbacks& pocket = pocket_callbacks();
    pocket.make_panel = nullptr;
    pocket.destroy_panel = nullptr;
    pocket.step = nullptr;
    set_squad_order(nullptr);
    mech_sim_callbacks().squad_order = nullptr;
    pocket.saved_value = nullptr;
    pocket.set_value = nullptr;
    game_command_callbacks().message_toggle = nullptr;
    game_command_callbacks().print_target_marker = nullptr;
    pocket_menu_calls() = PocketMenuCalls{};
    command_target_env().order_target = nullptr;
}

std::uint8_t* object_active_flag(EntityRecord* object) {
    return object != nullptr ? &object->active : nullptr;
}

Hud* hud_of_entity(VehicleRecord* vehicle) {
    return vehicle_hud(vehicle);
}

void hud_frame_update(float dt) {
    if (VehicleRecord* vehicle = cockpit(); vehicle != nullptr) {
        if (Hud* hud = vehicle_hud(vehicle); hud != nullptr) hud->update(dt);
    } else if (VehicleRecord* target = followed(); target != nullptr) {
        if (Hud* hud = vehicle_hud(target); hud != nullptr) hud->update(dt);
    }
}

void hud_refresh(float dt) {
    if (Hud* hud = vehicle_hud(cockpit()); hud != nullptr) hud->refresh(dt);
}

Hud* hud_draw_overlays(float dt) {
    Hud* hud = vehicle_hud(cockpit());
    if (hud != nullptr) hud->draw_overlays(dt);
    return hud;
}

void hud_reticle_frame(float dt, std::int32_t a, std::int32_t b) {
    hud_reticle_step(vehicle_hud(cockpit()), dt, a, b);
}

// The reticle's step; then the player's weapons take the point its ray met
// as their aim, so that the shots fly where the reticle points.
void hud_reticle_step(Hud* hud, float dt, std::int32_t, std::int32_t) {
    if (hud == nullptr) return;
    hud->reticle_step(dt);
    // The player's weapons aim where the reticle's ray meets the world.
    VehicleRecord* vehicle = hud->vehicle;
    if (vehicle != nullptr && vehicle == hud_hooks().player(nullptr))
        (void)vehicle->aim_at(hud->reticle.aim_point, nullptr, true);
}

void hud_pause_reticle(bool paused) {
    static Hud* hidden_in = nullptr;
    if (paused) {
        Hud* hud = vehicle_hud(cockpit());
        if (hud == nullptr || (hud->reticle.flags & qtwod::kHidden) != 0) return;
        hud->reticle.hide();
        hidden_in = hud;
        return;
    }
    // The HUD the pause hid it in, while it is still the cockpit's.
    Hud* hud = hidden_in;
    hidden_in = nullptr;
    if (hud != nullptr && hud == vehicle_hud(cockpit())) hud->reticle.show(-1.0f);
}

void hud_target_changed(VehicleRecord* vehicle) {
    Hud* hud = followed_hud_of(vehicle);
    if (hud == nullptr) return;
    hud->target.target_changed(1);
    HudHooks& hooks = hud_hooks();
    TargetHolder* holder = hooks.target_holder(vehicle);
    if (holder == nullptr || !hooks.holds_target(holder)) return;
    VehicleRecord* target = hooks.vehicle_record_of(hooks.held_entity(holder));
    if (auto* sound = mech_hud_callbacks().pilot_voice; target != nullptr && sound != nullptr) sound(target, 24);
}

void hud_target_changed_by_hooks(VehicleRecord* vehicle) {
    if (vehicle != nullptr && vehicle == cockpit()) hud_target_changed(vehicle);
}

void hud_update_colours(VehicleRecord* vehicle) {
    if (Hud* hud = followed_hud_of(vehicle); hud != nullptr)
        hud->radar.set_alt_colours(hud_hooks().hud_alt_colours(vehicle));
}

void hud_refresh_weapons(Hud* hud) {
    if (hud != nullptr) hud->weapons.groups_changed();
}

void hud_refresh_objectives(Hud* hud) {
    if (hud != nullptr) hud->objectives.virirod();
}

void hud_objectives_changed() {
    VehicleRecord* player = hud_hooks().player(nullptr);
    if (player == nullptr || player != followed()) return;
    Hud* hud = vehicle_hud(player);
    if (hud != nullptr && !hud->objectives.hidden()) hud->objectives.virirod();
}

void hud_toggle_objectives() {
    Hud* hud = vehicle_hud(cockpit());
    if (hud == nullptr) return;
    if (hud->objectives.hidden()) {
        hud->objectives.show(-1.0f);
    } else {
        hud->objectives.hide();
    }
}

bool hud_set_damage(float value) {
    Hud* hud = vehicle_hud(cockpit());
    if (hud == nullptr) return false;
    hud->damage_value = value;
    return true;
}

std::string hud_box_text() {
    if (vehicle_hud(cockpit()) == nullptr) return {};
    const MessagePanel* const panel = message_text_box();
    if (panel == nullptr || (panel->flags & qtwod::kHidden) != 0) return {};
    std::string joined;
    for (const auto& line : panel->lines) {
        if (line == nullptr || line->text[0] == '\0') continue;
        if (!joined.empty()) joined += " | ";
        joined += line->text;
    }
    return joined;
}

std::string hud_objective_text() {
    Hud* hud = vehicle_hud(followed());
    if (hud == nullptr || hud->objectives.hidden()) return {};
    std::string all;
    for (const std::string& text : hud->objectives.texts()) {
        if (!all.empty()) all += " | ";
        all += text;
    }
    return all;
}

void hud_command(Hud* hud, std::int32_t code) {
    if (hud == nullptr) return;
    switch (code) {
    case 21:
        hud->reticle.zoom.toggle();
        break;
    case 67:
        if (hud->objectives.hidden()) {
            hud->objectives.show(-1.0f);
        } else {
            hud->objectives.hide();
        }
        break;
    case 73:
        hud_target_changed(hud->vehicle);
        break;
    case 104:
        hud->radar.set_size(hud->radar.size != 0 ? 0 : 1);
        break;
    case 107:
        hud->set_active(hud->active != 0 ? 0 : 1);
        break;
    case 116:
        hud->mfd.next_mode();
        break;
    case 117:
        hud->target.next_mode();
        break;
    case 165:
        hud->radar.toggle_map();
        break;
    default:
        break;
    }
}

std::int32_t hud_mech_command(VehicleRecord* vehicle, std::int32_t code, const char*, std::int32_t) {
    const HudVehicleServices& services = hud_vehicle_services();
    if (code >= 54 && code <= 56) {
        if (services.waynet_step && services.waynet_step(vehicle, code)) return 1;
        report_to_sim("[0x00609980] vtable +0x60..+0x68", code);
        return 0;
    }
    switch (code) {
    case 105:
        if (vehicle != nullptr && vehicle == followed()) hud_update_colours(vehicle);
        return 1;
    case 166:
        if (MessagePanel* panel = message_text_box(); panel != nullptr) panel->open = panel->open != 0 ? 0 : 1;
        return 1;
    case 115:
        if (services.waynet_step) services.waynet_step(vehicle, code);
        return 1;
    case 118:
    case 119:
        // On the player's own vehicle the chat keys open the cheat console, unless it is blocked.
        if (cheat_takes_chat(vehicle)) return 1;
        if (services.open_chat) services.open_chat(vehicle, code);
        return 1;
    case 62:
        report_to_sim("0x0041d070", code);
        return 0;
    default:
        report_to_sim("mech command (other)", code);
        return 0;
    }
}

std::string hud_lock_shot_line(const char* weapon_name, std::int32_t lock, const char* target, const float* at,
                               float picked, std::int32_t reticle, float locked_for, const float* aimed) {
    char line[512];
    std::snprintf(line, sizeof line,
                  "kv3: lock shot: %s locked %d; target %s at %.0f %.0f %.0f, picked %.2f s ago; reticle %d, "
                  "locked for %.2f s; aimed at %.0f %.0f %.0f\n",
                  weapon_name, lock, target, static_cast<double>(at[0]), static_cast<double>(at[1]),
                  static_cast<double>(at[2]), static_cast<double>(picked), reticle,
                  static_cast<double>(locked_for), static_cast<double>(aimed[0]), static_cast<double>(aimed[1]),
                  static_cast<double>(aimed[2]));
    return line;
}

}  // namespace korv3
