#pragma once
// The cheat console: in a single-player mission the player opens a one-line
// console titled "CHEAT" over the cockpit (Shift+Return, or the chat keys on
// the player's own vehicle) and types one of six codes. Four codes flip
// switches that the radar, damage, salvage, weapon and heat code read; one
// fails the mission at once and one destroys the enemy and wins it. While the
// blocked callback says so (a network game) nothing opens and codes are
// ignored, silently.
//
// Vehicles are opaque here: the engine's callbacks know what they are.
// Main thread only.

#include <cstdint>

namespace korv3 {

// Each 0 or 1. Cleared whenever a mission loads.
struct CheatToggles {
    std::uint8_t radar_reveal = 0;
    std::uint8_t invulnerable = 0;
    std::uint8_t full_salvage = 0;
    std::uint8_t fast_weapons = 0;    // weapons recharge and heat sheds ten times as fast
    std::uint8_t intact_salvage = 0;  // set only while the destruction code runs
};
CheatToggles& cheat_toggles();
void cheat_toggles_clear();

// Filled when the engine is wired, emptied when it is unwired; an empty entry
// is skipped (blocked: not blocked; player vehicle: none).
struct CheatCallbacks {
    bool (*blocked)() = nullptr;
    void* (*player_vehicle)() = nullptr;
    void (*show_message)(const char* text, float seconds) = nullptr;
    void (*set_invulnerable)(void* vehicle, bool on) = nullptr;
    void (*fail_mission)() = nullptr;
    // Destroys every hostile mech and vehicle of the vehicle and wins the
    // mission (the salvage switches are already set when it is called).
    void (*destroy_enemy)(void* vehicle) = nullptr;
};
CheatCallbacks& cheat_callbacks();

// The codes in kind order (the index is the code's kind).
inline constexpr const char* kCheatCodes[6] = {"amber fjord pike",   "reed kiln fox",
                                               "cedar thunderstorm", "stone at my elk river",
                                               "mist via harbour",   "blueprint zemo"};

// The code's kind 0-5 after normalising (lower case, runs of white space as
// one space, no space at either end), or -1. Null counts as empty.
std::int32_t cheat_code_kind(const char* text);
// Applies a typed code for the vehicle; true when one was applied.
bool cheat_apply(void* vehicle, const char* text);
// Opens the cheat console on the vehicle (closing its chat or cheat console
// first); false when blocked.
bool open_cheat_console(void* vehicle);
// The chat keys on the player's own vehicle open the cheat console instead
// unless blocked; true when they did (the chat console then stays shut).
bool cheat_takes_chat(void* vehicle);

// Command 157: Shift+Return (1052) becomes its key when no command has that
// key yet, and its handler opens the cheat console on the player's vehicle.
inline constexpr std::int32_t kCheatCommand = 157;
inline constexpr std::int32_t kCheatKey = 1052;
void bind_cheat_key();
std::int64_t cheat_key_command(std::int32_t command, std::int64_t a, std::int64_t b, std::int64_t c);

}  // namespace korv3
