#pragma once
// The engine facade: the one object through which the ported game code reaches
// the rebuilt engine. Every operation that the old game program asked of its
// engine is a virtual operation of korv3::Engine, listed once in
// engine_ops.def; korv3::GameEngine carries them out over the platform
// objects the run hands it. There is one facade per game run: the run builds
// it after the platform objects and before the application, and destroys it
// after the application. Building it wires the game to it and sets a few
// process-wide values; destroying the current facade undoes them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qgame/app.h"
#include "draxel/qgame/hook_form.h"
#include "korv3/engine/handles.h"
#include "korv3/engine/old_globals.h"
#include "korv3/engine/unported_log.h"

namespace platform {
class Window;
class Alert;
class Clock;
class ForceDevice;
class VideoForWindows;
class SoundOutput;
class MusicOutput;
class Files;
class Render3D;
class Screen2D;
class Settings;
}  // namespace platform

namespace qin {
class Host;
}

namespace qrdr {
struct Node;
}

namespace qnet {
class Transport;
}

namespace korv3 {

// The interface the ported game code is written against.
class Engine : public qgame::AppHooks {
public:
    // How the host can be reached by the other players; its fields come with
    // the network area.
    struct NetReach;

    Engine() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#define KV3_HOOK_CONST KV3_HOOK_CONST_DECLARE
#include "korv3/engine/engine_ops.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
#undef KV3_HOOK_CONST

    // The menus' display mode, -1 until the menus compute it, and whether it
    // changed since the menus last looked.
    std::int32_t menu_display_mode = -1;
    bool menu_mode_changed = false;

protected:
    Engine(const Engine&) = default;
    Engine& operator=(const Engine&) = default;
};

// What the run hands the facade: the platform's services and the run's own
// functions. Copied into the facade; the objects pointed at are not owned and
// outlive it.
struct Platform {
    platform::Window* window = nullptr;
    platform::Alert* alert = nullptr;
    // The clock that the game clock reads.
    platform::Clock* clock = nullptr;
    // A second, fixed-step clock, given only when the run's fixed game clock is on.
    platform::Clock* step_clock = nullptr;
    qin::Host* input = nullptr;
    platform::ForceDevice* force = nullptr;  // null without a force-feedback device
    platform::VideoForWindows* video = nullptr;
    platform::SoundOutput* sound = nullptr;
    platform::MusicOutput* music = nullptr;
    platform::Files* files = nullptr;
    platform::Render3D* render3d = nullptr;
    platform::Screen2D* screen2d = nullptr;
    platform::Settings* settings = nullptr;  // null when the run keeps no settings file
    std::uint32_t memory_mib = 0;
    // The size with which the window is opened.
    std::uint32_t window_width = 0;
    std::uint32_t window_height = 0;
    // Brings the multiplayer transport up on the first call and returns it.
    std::function<qnet::Transport*()> net_transport;
    // Takes the transport down and deletes it.
    std::function<void()> net_down;
    std::function<Engine::NetReach()> net_reach;
    // Asks the transport's worker to map the port (true) or to drop the mapping (false).
    std::function<void(bool)> net_port_mapping;
    std::function<void(const std::string&)> set_clipboard;
};

// Storage whose start is aligned to Align bytes (the 2D canvas is copied with
// wide vector loads).
template <class T, std::size_t Align>
struct AlignedAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = AlignedAllocator<U, Align>;
    };

    AlignedAllocator() = default;
    template <class U>
    AlignedAllocator(const AlignedAllocator<U, Align>&) {}

    T* allocate(std::size_t n) {
        return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{Align}));
    }
    void deallocate(T* p, std::size_t) { ::operator delete (p, std::align_val_t{Align}); }

    template <class U>
    bool operator==(const AlignedAllocator<U, Align>&) const {
        return true;
    }
};

// 16-bit pixels of the 2D canvas.
using CanvasPixels = std::vector<std::uint16_t, AlignedAllocator<std::uint16_t, 32>>;

class GameEngine : public Engine {
public:
    static constexpr std::uint32_t kCanvasWidth = 640;
    static constexpr std::uint32_t kCanvasHeight = 480;
    static constexpr std::uint32_t kCapabilityMask = 0x00070707;

    // Builds the facade, makes it the current one and wires the game to it.
    GameEngine(const Platform& record, std::string command_line);
    GameEngine(const GameEngine&) = delete;
    GameEngine& operator=(const GameEngine&) = delete;
    // Undoes the wiring and the process-wide values when this facade is still
    // the current one.
    ~GameEngine() override;

    // ---- Operations of the table that the facade carries out.
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override;
    void time_step() override;
    void on_activate_late() override;
    std::uint32_t old_read8(std::uint32_t address) override;
    void old_write8(std::uint32_t address, std::uint32_t value) override;

    // ---- Object handles: the numbers by which the game logic names engine
    // objects. A handle resolves only as the type through which it was given.
    template <class T>
    ObjectHandle handle_for(T* object) {
        return handles_.handle_for(object);
    }
    template <class T>
    T* object_for_handle(ObjectHandle handle) const {
        return handles_.template object_for_handle<T>(handle);
    }
    template <class T>
    void drop_handle(const T* object) {
        handles_.drop_handle(object);
    }

    // ---- What the run reads or sets.
    const Platform& platform() const { return platform_; }
    // Slot 110: the old program's file name followed by the old switches.
    const char* command_line() override { return command_line_.c_str(); }
    UnportedLog& unported_log() { return log_; }
    const UnportedLog& unported_log() const { return log_; }

    // Called after each presented 3D frame with the number of frames presented so far.
    std::function<void(std::int32_t)> frame_observer;
    // Cleared by the run for unattended runs: the mission load shows its
    // failure box only when this is set or a box override exists.
    bool boxes_allowed = true;
    // Automatic answers to message boxes: (flags, kind, text id) -> answer;
    // empty unless the run sets it. Beside it, the text of the last box it answered.
    std::function<std::uint32_t(std::int32_t, std::int32_t, std::int32_t)> message_box_override;
    std::string last_override_text;

    // ---- The facade's own state, read by the areas that use it.
    std::int32_t frames_presented() const { return frames_presented_; }
    bool window_mode_set() const { return window_mode_set_; }
    // Slot 102 (and 123, 446): the window number.
    std::uint32_t window_number() override { return window_number_; }
    // The value that slot 170 sets; -1 until then.
    std::int32_t slot170_value() const { return slot170_value_; }
    std::uint32_t capability_mask() const { return capability_mask_; }
    std::int32_t screen_number_source() const { return screen_number_source_; }
    const std::string& last_text() const { return last_text_; }

    // ---- The 2D canvas.
    std::span<const std::uint16_t> canvas() const { return canvas_; }
    std::uint32_t canvas_width() const { return canvas_width_; }
    std::uint32_t canvas_height() const { return canvas_height_; }

private:
    std::int32_t frames_presented_ = 0;
    // The movie operations' small state: joins with the movie issue.
    Platform platform_;
    std::string command_line_;
    bool window_mode_set_ = false;
    UnportedLog log_;
    OldGlobals old_globals_;
    std::uint32_t window_number_ = 0;
    std::int32_t slot170_value_ = -1;
    std::uint32_t capability_mask_ = kCapabilityMask;
    std::uint32_t canvas_width_ = kCanvasWidth;
    std::uint32_t canvas_height_ = kCanvasHeight;
    CanvasPixels canvas_;
    // The two further pixel arrays and the saved screens: join with the screen issue.
    std::int32_t screen_number_source_ = 1;
    // The message table and the open message box: join with the texts issue.
    // The last text result.
    std::string last_text_;
    HandleTable handles_;
    // Mission and world state, lab world, force-feedback bank, screen blur,
    // 3D-frame flags, canvas backup and the menus' records: join with their areas.
};

// The facade under construction or in use; null when none is. Only the
// current facade's destruction clears it.
extern GameEngine* current_engine;

// The menus' feature switches: false until a facade is built, and left on
// when it is destroyed.
// The game options screen shows the mouse sensitivity, raw mouse and rumble controls.
extern bool options_extras_enabled;
// The game options screen offers the UPGRADES button.
extern bool upgrades_menu_enabled;
// The main menu offers MODS.
extern bool mods_menu_enabled;
// The Instant Action screen offers its MODS button.
extern bool ia_mods_enabled;
// The multiplayer connect screen offers its MODS button.
extern bool mp_mods_enabled;

}  // namespace korv3
