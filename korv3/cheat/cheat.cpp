/*
 * Matches a typed line against a fixed table of codes, flips the switch behind the matched code
 * and reports to the engine through optional callbacks. The Shift+Return command and the chat keys
 * both end in open_cheat_console, which puts a CheatPanel on the vehicle; the line submitted there
 * goes to cheat_apply. All of it shares one set of switches and one set of callbacks, so until the
 * player vehicle callback is filled neither key route opens anything. The blocked callback is
 * asked on opening and again on applying, so a console already open when blocking starts applies
 * nothing.
 */
#include "korv3/cheat/cheat.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "draxel/qin/command_map.h"
#include "korv3/cheat/chat_panel.h"

namespace korv3 {
namespace {

CheatToggles g_toggles;
CheatCallbacks g_callbacks;

constexpr float kMessageSeconds = 5.0f;
constexpr std::size_t kMessageBytes = 64;

bool blocked() {
    return g_callbacks.blocked != nullptr && g_callbacks.blocked();
}

// The console the player types a code into: the entered line, less its
// prompt, is applied for the panel's vehicle; Escape just closes it.
class CheatPanel final : public ChatPanel {
public:
    explicit CheatPanel(void* vehicle) : ChatPanel(vehicle, "CHEAT") {}

    void submit() override {
        // Text and vehicle are copied to locals because closing the panel deletes this object; no
        // member may be touched after that.
        const std::string code = entered_text();
        void* const on = vehicle();
        // The panel goes first: applying a code may end the mission.
        close_console_panel(on, this);
        (void)cheat_apply(on, code.c_str());
    }

    void cancel() override { close_console_panel(vehicle(), this); }
};

std::string normalised(const char* text) {
    std::string out;
    if (text == nullptr) return out;
    for (const char* p = text; *p != '\0'; ++p) {
        // The cast matters: isspace and tolower are undefined for negative values, which a plain
        // char above 127 can be.
        const auto c = static_cast<unsigned char>(*p);
        if (std::isspace(c) != 0) {
            // A space goes in only after a non-space, so leading white space vanishes and a run
            // leaves one; at most one trailing space is left to drop after the loop.
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
        } else {
            out.push_back(static_cast<char>(std::tolower(c)));
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The switch a code flips; null for the codes that only act.
std::uint8_t* switch_of(std::int32_t kind) {
    switch (kind) {
        case 0:
            return &g_toggles.radar_reveal;
        case 2:
            return &g_toggles.invulnerable;
        case 4:
            return &g_toggles.full_salvage;
        case 5:
            return &g_toggles.fast_weapons;
        default:
            return nullptr;
    }
}

}  // namespace

CheatToggles& cheat_toggles() {
    return g_toggles;
}

void cheat_toggles_clear() {
    g_toggles = CheatToggles{};
}

CheatCallbacks& cheat_callbacks() {
    return g_callbacks;
}

std::int32_t cheat_code_kind(const char* text) {
    const std::string code = normalised(text);
    // Only the length's own candidates are compared, whole.
    const auto matches = [&](std::int32_t kind) { return code == kCheatCodes[kind] ? kind : -1; };
    // The cases are the lengths of the entries in kCheatCodes, so a code whose length changes
    // needs its case moved too. Kinds 0 and 4 both have 16 characters and share one.
    switch (code.size()) {
        case 13:
            return matches(1);
        case 14:
            return matches(5);
        case 16:
            return matches(0) >= 0 ? 0 : matches(4);
        case 18:
            return matches(2);
        case 21:
            return matches(3);
        default:
            return -1;
    }
}

bool cheat_apply(void* vehicle, const char* text) {
    if (blocked()) return false;
    const std::int32_t kind = cheat_code_kind(text);
    if (kind < 0) return false;
    // Stays true for kinds 1 and 3, which have no switch, so their message says "enabled" every
    // time.
    bool on = true;
    if (std::uint8_t* flag = switch_of(kind)) {
        *flag = *flag != 0 ? 0 : 1;
        on = *flag != 0;
        if (kind == 2 && g_callbacks.set_invulnerable != nullptr) g_callbacks.set_invulnerable(vehicle, on);
    }
    char message[kMessageBytes];
    std::snprintf(message, sizeof message, "Cheat %s: %s", on ? "enabled" : "disabled", kCheatCodes[kind]);
    if (g_callbacks.show_message != nullptr) g_callbacks.show_message(message, kMessageSeconds);
    std::fprintf(stderr, "kv3: %s\n", message);
    if (kind == 1 && g_callbacks.fail_mission != nullptr) g_callbacks.fail_mission();
    if (kind == 3) {
        // Set rather than flipped, so a repeat keeps it on; intact_salvage is on just for the
        // length of the callback.
        g_toggles.full_salvage = 1;
        g_toggles.intact_salvage = 1;
        if (g_callbacks.destroy_enemy != nullptr) g_callbacks.destroy_enemy(vehicle);
        g_toggles.intact_salvage = 0;
    }
    return true;
}

bool open_cheat_console(void* vehicle) {
    if (blocked()) return false;
    (void)set_console_panel(vehicle, std::make_unique<CheatPanel>(vehicle));
    return true;
}

bool cheat_takes_chat(void* vehicle) {
    if (vehicle == nullptr || g_callbacks.player_vehicle == nullptr) return false;
    if (vehicle != g_callbacks.player_vehicle()) return false;
    return open_cheat_console(vehicle);
}

void bind_cheat_key() {
    // A key that already has a command keeps it; the handler is bound either way.
    if (qin::command_of_any_key(kCheatKey) == 0) qin::set_command_key(kCheatKey, kCheatCommand);
    qin::command_bind(kCheatCommand, &cheat_key_command);
}

std::int64_t cheat_key_command(std::int32_t, std::int64_t, std::int64_t, std::int64_t) {
    if (g_callbacks.player_vehicle == nullptr || blocked()) return 0;
    void* vehicle = g_callbacks.player_vehicle();
    if (vehicle != nullptr) (void)open_cheat_console(vehicle);
    return 0;
}

}  // namespace korv3
