// The options hooks over the current facade. Each operation reaches the engine
// through korv3::current_engine and does nothing, or answers 0, without one.
// The mechs' invincible flag, which is not rebuilt, keeps the reporting
// default; so does the shading switch until the HUD module fills its entry.

#include "korv3/engine/options/wired_options.h"

#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/tree.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qin/command_map.h"
#include "draxel/qin/controls_file.h"
#include "draxel/qin/default_commands.h"
#include "draxel/qin/input_state.h"
#include "draxel/qsnd/cd_music.h"
#include "draxel/qsnd/sound_state.h"
#include "korv3/camera/camera_control.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/options/detail_options.h"
#include "korv3/weapon/weapon_groups.h"
#include "platform/music_output.h"
#include "platform/window.h"

namespace korv3 {

namespace {

constexpr std::uint32_t kPlayerRecordGlobal = 0x005F4C8C;
constexpr std::uint32_t kHardwareGlobal = 0x0072F348;
// Below this on both channels the music counts as silent.
constexpr std::int32_t kAudibleLevel = 2048;

bool g_music_audible = true;

qcls::Node* node_of(ObjectHandle handle) {
    GameEngine* engine = current_engine;
    return engine != nullptr ? engine->object_for_handle<qcls::Node>(handle) : nullptr;
}

// The mech that a handle names; null for anything else.
VehicleRecord* mech_of(ObjectHandle handle) {
    GameEngine* engine = current_engine;
    VehicleRecord* vehicle = engine != nullptr ? engine->object_for_handle<VehicleRecord>(handle) : nullptr;
    return is_mech(vehicle) ? vehicle : nullptr;
}

class WiredOptionsHooks final : public OptionsHooks {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        if (current_engine == nullptr) return 0;
        const std::vector<qgame::UnportedArg> copy(args.begin, args.end);
        return current_engine->unported(name, qgame::UnportedArgs{copy.data(), copy.data() + copy.size()});
    }
    ObjectHandle player_record() override {
        return current_engine != nullptr ? current_engine->old_read32(kPlayerRecordGlobal) : 0;
    }
    ObjectHandle player_mech() override {
        return current_engine != nullptr ? player_vehicle_handle(game_link()) : 0u;
    }
    // The record is not used: the camera controller is the one of the game.
    void set_camera_controller_mode(ObjectHandle, std::int32_t mode) override {
        if (current_engine != nullptr) camera_set_mode(mode);
    }
    // An invincible mech's hits knock nothing back.
    void set_invincible(ObjectHandle mech, bool on) override {
        if (VehicleRecord* vehicle = mech_of(mech)) vehicle->hit_guard = on ? 1 : 0;
    }
    ObjectHandle mech_weapons(ObjectHandle mech) override {
        VehicleRecord* vehicle = mech_of(mech);
        return vehicle != nullptr ? current_engine->handle_for(vehicle->weapon_groups) : 0;
    }
    void set_infinite_ammo(ObjectHandle weapons, bool on) override {
        WeaponGroups* groups =
            current_engine != nullptr ? current_engine->object_for_handle<WeaponGroups>(weapons) : nullptr;
        if (groups != nullptr) groups->set_unlimited_ammo(on);
    }
    // The torso's pitch springs back to the middle.
    void set_torso_return(ObjectHandle mech, bool on) override {
        VehicleRecord* vehicle = mech_of(mech);
        if (vehicle != nullptr && vehicle->torso != nullptr) vehicle->torso->pitch_return = on ? 1 : 0;
    }
    // The throttle settles back to a stop without input unless it is held
    // constant (the caller hands the opposite of "ThrottleConst").
    void set_throttle_hold(ObjectHandle mech, std::int32_t hold) override {
        VehicleRecord* vehicle = mech_of(mech);
        if (vehicle != nullptr && vehicle->controls != nullptr)
            vehicle->controls->auto_centre = hold != 0 ? 1 : 0;
    }
    // The input devices that steer the mech (6 with a joystick, 3 mouse and keys).
    void set_mech_flags(ObjectHandle mech, std::int32_t flags) override {
        if (VehicleRecord* vehicle = mech_of(mech))
            vehicle->set_control_mode(static_cast<std::uint32_t>(flags));
    }
    // The shade helpers' switch (the "ShadowParts" setting): every mech's shade starts again.
    void set_shadow_parts(bool on) override {
        GameEngine* engine = current_engine;
        if (engine == nullptr) return;
        if (!engine->hud_entries.shading) {
            OptionsHooks::set_shadow_parts(on);
            return;
        }
        engine->hud_entries.shading(on);
    }
    void set_mech_lod(float factor) override {
        if (current_engine != nullptr) mech_data_set_detail_scale(factor);
    }
    // The effect animations' detail level, which their AnimationLod conditions test.
    void set_effects_detail(std::int32_t level) override {
        if (current_engine != nullptr) qeff::anim_set_detail(level);
    }
    std::int32_t hardware_3d() override {
        return current_engine != nullptr
                   ? static_cast<std::int32_t>(current_engine->old_read32(kHardwareGlobal))
                   : 0;
    }
    std::int32_t window_mode_set() override {
        return current_engine != nullptr && current_engine->window_mode_set() ? 1 : 0;
    }
    std::int32_t has_capability(std::int32_t bits) override {
        return current_engine != nullptr ? current_engine->slot_80(static_cast<std::uint32_t>(bits)) : 0;
    }
    void set_view_draw(std::int32_t value) override {
        if (current_engine != nullptr) current_engine->set_view_draw_switch(value);
    }
    void set_camera_lod(ObjectHandle camera, float factor) override {
        if (qcls::Node* n = node_of(camera)) (void)qcls::camera_set_lod_scale(n, factor);
    }
    // Both 1.0 unless the handle names a camera.
    void camera_fov(ObjectHandle camera, float* horizontal, float* vertical) override {
        if (horizontal != nullptr) *horizontal = 1.0f;
        if (vertical != nullptr) *vertical = 1.0f;
        if (horizontal == nullptr || vertical == nullptr) return;
        if (qcls::Node* n = node_of(camera)) (void)qcls::camera_get_fov(n, horizontal, vertical);
    }
    void set_camera_fov(ObjectHandle camera, float horizontal, float vertical) override {
        if (qcls::Node* n = node_of(camera)) (void)qcls::camera_set_fov(n, horizontal, vertical);
    }
    ObjectHandle find_node(std::int32_t list, const char* name) override {
        if (current_engine == nullptr || name == nullptr || list < 0 || list >= qcls::kListCount) return 0;
        qcls::Node* node = qcls::list_find(list, name);
        return node != nullptr ? current_engine->handle_for(node) : 0;
    }
    void set_node_active(ObjectHandle node, bool on) override {
        if (qcls::Node* n = node_of(node)) gwNodeSetActive(n, on ? 1 : 0);
    }
    void set_sound_volume(float volume) override {
        if (current_engine != nullptr) qsnd::set_master_volume(volume);
    }
    void set_music_volume(std::int32_t left, std::int32_t right) override {
        if (current_engine == nullptr) return;
        const bool audible = left >= kAudibleLevel || right >= kAudibleLevel;
        if (audible != g_music_audible) {
            g_music_audible = audible;
            if (!audible) {
                (void)qsnd::music_stop();
            } else if (current_engine->music_track() > 0) {
                (void)qsnd::music_play(current_engine->music_track(), current_engine->music_mode());
            }
        }
        platform::MusicOutput* music = current_engine->platform().music;
        const qsnd::CdState& cd = qsnd::cd_state();
        if (music != nullptr && cd.play_mode != 0)
            music->set_volume(static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(right));
    }
    void set_window_size(ObjectHandle window, std::int32_t width, std::int32_t height) override {
        if (qcls::Node* n = node_of(window)) qcls::window_set_resolution(n, width, height);
    }
    void set_window_origin(ObjectHandle window, std::int32_t x, std::int32_t y) override {
        if (qcls::Node* n = node_of(window)) qcls::window_set_origin(n, x, y);
    }
    void set_display_size(ObjectHandle display, std::int32_t width, std::int32_t height) override {
        if (qcls::Node* n = node_of(display)) qcls::display_set_resolution(n, width, height);
    }
    void set_display_origin(ObjectHandle display, std::int32_t x, std::int32_t y) override {
        if (qcls::Node* n = node_of(display)) qcls::display_set_origin(n, x, y);
    }
    void set_input_screen(std::int32_t width, std::int32_t height) override {
        if (current_engine != nullptr) qin::set_screen_size(width, height);
    }
    bool desktop_size(std::int32_t* width, std::int32_t* height) override {
        if (current_engine == nullptr || width == nullptr || height == nullptr) return false;
        platform::Window* window = current_engine->platform().window;
        std::int32_t w = 0;
        std::int32_t h = 0;
        if (window == nullptr || !window->desktop_size(w, h)) return false;
        *width = w;
        *height = h;
        return true;
    }
    const char* message_text(std::int32_t id) override {
        return current_engine != nullptr ? current_engine->text_of_id(id) : "";
    }
    void controls_defaults() override {
        if (current_engine != nullptr) (void)qin::command_map_defaults();
    }
    // The controls file, then the map in use, the left button's repair and
    // the saved copies the settings file receives.
    void read_controls(const char* file) override {
        if (current_engine == nullptr) return;
        qin::controls_read(file);
        qin::command_map_refresh();
        (void)qin::repair_mouse_button1();
        qin::bindings_snapshot();
        qin::mouse_accel_snapshot();
    }
    // The controls screens' list of command groups.
    void controls_clear() override {
        if (current_engine != nullptr) qin::command_groups_clear();
    }
};

}  // namespace

OptionsHooks& wired_options_hooks() {
    static WiredOptionsHooks hooks;
    return hooks;
}

bool music_audible() {
    return g_music_audible;
}

}  // namespace korv3
