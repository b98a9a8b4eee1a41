// The facade's defaults: what every operation of the table does until a
// facade carries it out (most report the old routine), and the facade's
// globals that the slots read.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qgame/hook_form.h"
#include "draxel/qsnd/cd_music.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/old_globals.h"
#include "korv3/engine/base/unported_log.h"
#include "korv3/net/message_layer.h"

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
#include "korv3/engine/base/engine_ops.def"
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
// The network's receive point: every waiting message goes to its handlers.
void Engine::receive_network(std::int32_t, std::int32_t) {
    korv3::net_receive(-1);
}
// The application's end-of-track notice goes to the music player, which starts a looped track again.
void Engine::music_event(std::uint32_t code, std::uint32_t a, std::uint32_t b) {
    qgame::AppHooks::music_event(code, a, b);
    qsnd::music_track_ended(static_cast<std::int32_t>(code));
}
bool Engine::keep_running() {
    return qgame::AppHooks::keep_running();
}

std::uint32_t Engine::old_read32(std::uint32_t address) {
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

}  // namespace korv3
