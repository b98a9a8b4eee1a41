#include "korv3/engine/game_engine.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "korv3/engine/game_clock.h"
#include "korv3/engine/wiring.h"

namespace korv3 {

GameEngine* current_engine = nullptr;

bool options_extras_enabled = false;
bool upgrades_menu_enabled = false;
bool mods_menu_enabled = false;
bool ia_mods_enabled = false;
bool mp_mods_enabled = false;

// ---- Engine: the defaults of the table's operations.

KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(Engine, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#define KV3_HOOK_CONST(R, NAME, VALUE, PARAMS) KV3_HOOK_CONST_DEFINE(Engine, R, NAME, VALUE, PARAMS)
#include "korv3/engine/engine_ops.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
#undef KV3_HOOK_CONST
KV3_HOOK_DEFAULTS_END

// ---- Defaults that do more than report.

// Slot 13: a virtual call on an old object without a port.
std::uint32_t Engine::old_virtual_call(std::uint32_t handle, std::uint32_t offset, qgame::UnportedArgs args) {
    std::vector<qgame::UnportedArg> list;
    list.reserve(args.size() + 2);
    list.push_back(qgame::arg(handle));
    list.push_back(qgame::arg(offset));
    list.insert(list.end(), args.begin, args.end);
    const std::int64_t answer =
        unported("engine.vt+0x34", qgame::UnportedArgs{list.data(), list.data() + list.size()});
    return static_cast<std::uint32_t>(answer);
}

// Slot 83 is the same operation as slot 155; slots 123 and 446 as slot 102.
std::int32_t Engine::slot_155_again(const char* name, std::int32_t value) {
    return slot_155(name, value);
}
std::uint32_t Engine::window_number_again() {
    return window_number();
}
std::uint32_t Engine::window_number_again2() {
    return window_number();
}

// Slot 92 reports the two values it is pointed at.
void Engine::slot_92(std::int32_t* first, std::int32_t* second) {
    // Differs from the old game: a null pointer reports 0 instead of being read through.
    qgame::Report<void>{this, "0x00575e30"}(first ? *first : 0, second ? *second : 0);
}

// Slot 95 writes "major.minor" and reports it as the old sprintf call did.
void Engine::format_version(char* buffer, std::int32_t size, std::int32_t major, std::int32_t minor) {
    if (buffer == nullptr || size <= 0) return;
    std::snprintf(buffer, static_cast<std::size_t>(size), "%d.%d", major, minor);
    qgame::Report<void>{this, "sprintf"}(static_cast<const char*>(buffer));
}

// Slot 106: the old cursor query is not carried out; both outputs are 0.
void Engine::cursor_pos(std::int32_t* x, std::int32_t* y, std::int32_t) {
    if (x) *x = 0;
    if (y) *y = 0;
    qgame::Report<void>{this, "GetCursorPos"}();
}

// Slot 365 answers a text: until the texts are ported, the empty one.
std::string Engine::text_numbers(std::int32_t text_id, std::span<const std::int32_t>) {
    qgame::Report<void>{this, "engine.vt+0x5b4"}(text_id);
    return {};
}

// Slot 474 answers its argument.
std::int32_t Engine::slot_474(std::int32_t value) {
    return value;
}

// Slot 511 is slot 314 without a third text.
std::int32_t Engine::message_box_args2(std::int32_t flags, std::int32_t title_id, std::int32_t text_id,
                                       const char* text1, const char* text2) {
    return message_box_args(flags, title_id, text_id, text1, text2, nullptr);
}

// Slot 628: the old program's CString::Format over the argument records: "%s"
// takes the next record's text (null as empty), "%d" its value in decimal, while
// records remain; anything else is copied as it is.
void Engine::format_text(const char* format, qgame::UnportedArgs args, char* buffer, std::int32_t size) {
    std::string out;
    const qgame::UnportedArg* next = args.begin;
    for (const char* p = format ? format : ""; *p; ++p) {
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd') && next != args.end) {
            if (p[1] == 's') {
                out += next->text ? next->text : "";
            } else {
                out += std::to_string(static_cast<std::int32_t>(next->value));
            }
            ++next;
            ++p;
        } else {
            out += *p;
        }
    }
    if (buffer != nullptr && size > 0)
        std::snprintf(buffer, static_cast<std::size_t>(size), "%s", out.c_str());
    qgame::Report<void>{this, "CString::Format"}(static_cast<const char*>(buffer ? buffer : ""));
}

std::int64_t Engine::unported(const char* name, qgame::UnportedArgs args) {
    return qgame::AppHooks::unported(name, args);
}

// Slots 2, 3, 4 and 8 do by default what the application's built-in hooks do.
void Engine::time_step() {
    qgame::AppHooks::time_step();
}
void Engine::receive_network(std::int32_t count, std::int32_t flag) {
    qgame::AppHooks::receive_network(count, flag);
}
void Engine::music_event(std::uint32_t code, std::uint32_t a, std::uint32_t b) {
    qgame::AppHooks::music_event(code, a, b);
}
bool Engine::keep_running() {
    return qgame::AppHooks::keep_running();
}

std::uint32_t Engine::old_read32(std::uint32_t address) {
    // The current pilot's campaign-game field (the pilot's handle + 0x6C): joins with the pilot issue.
    return read_old_word(address, [this](std::uint32_t a) { return old_read8(a); });
}

// An engine without a store of its own holds no old globals: every byte reads 0.
std::uint32_t Engine::old_read8(std::uint32_t) {
    return 0;
}

void Engine::old_write32(std::uint32_t address, std::uint32_t value) {
    write_old_word(address, value, [this](std::uint32_t a, std::uint32_t v) { old_write8(a, v); });
}

void Engine::old_write8(std::uint32_t, std::uint32_t) {}

const char* Engine::known_unported(std::string_view label) {
    return korv3::known_unported(label);
}

std::int64_t Engine::report_old_call(std::uint32_t handle, std::uint32_t offset, qgame::UnportedArgs args) {
    return korv3::report_old_call(*this, handle, offset, args);
}

// ---- GameEngine: construction and destruction.

GameEngine::GameEngine(const Platform& record, std::string command_line)
    : platform_(record),
      command_line_(std::move(command_line)),
      canvas_(static_cast<std::size_t>(kCanvasWidth) * kCanvasHeight, 0) {
    current_engine = this;
    set_clock_source(platform_.clock);
    // Music module pointed at the files and the music output ("music"): joins with the sound issue.
    // Wired options hooks installed: joins with the options issue.
    wire_engine(this);
    // Program pilot hooks installed for this facade: joins with the pilot issue.
    // Movie host created and installed: joins with the movie issue.
    // 2D video module's screen lock, fade callback and lock count: join with the screen issue.
    // View hooks' call record filled and installed: joins with the view issue.
    // Reader module's game-file callbacks installed: joins with the game-file issue.
    options_extras_enabled = true;
    upgrades_menu_enabled = true;
    mods_menu_enabled = true;
    ia_mods_enabled = true;
    mp_mods_enabled = true;
    // The two campaign-entry starters installed: join with the campaign-entry issue.
    // The patch data copied into the write folder when missing: joins with the game-file issue.
}

GameEngine::~GameEngine() {
    // The platform alert's hook emptied: joins with the alert issue.
    // The force-feedback bank uninstalled and deleted: joins with the force-feedback issue.
    // The menus release the states and dialogs the facade owns: joins with the menus issue.
    if (current_engine == this) {
        current_engine = nullptr;
        set_clock_source(nullptr);
        // Music module pointed at nothing: joins with the sound issue.
        // Default options hooks put back: joins with the options issue.
        wire_engine(nullptr);
        // Program pilot hooks and movie host uninstalled: join with the pilot and movie issues.
        // Screen-lock and fade callbacks cleared, view hooks uninstalled: join with their issues.
    }
    // The message table removed as the text lookup: joins with the texts issue.
    // The game-file callbacks removed when no facade is current: joins with the game-file issue.
}

// ---- GameEngine: the operations it carries out.

std::int64_t GameEngine::unported(const char* name, qgame::UnportedArgs args) {
    return log_.record(name, args);
}

void GameEngine::time_step() {
    // The movie host's pending step first: joins with the movie issue.
    game_clock_tick();
    // The frame step and game time handed to the modules' frame records: join with their issues.
}

// Nothing is left to do once the devices are back.
void GameEngine::on_activate_late() {}

std::uint32_t GameEngine::old_read8(std::uint32_t address) {
    // The sensors' live event flag at 0x0060B56C: joins with the sensors issue.
    return old_globals_.old_read8(address);
}

void GameEngine::old_write8(std::uint32_t address, std::uint32_t value) {
    old_globals_.old_write8(address, value);
}

}  // namespace korv3
