#pragma once
// The menu screens' sounds: the sound banks a screen holds, counted across
// every open screen so that a shared bank is loaded once and unloaded when
// the last screen lets go; the standard rollover and select sounds of shell
// buttons; named menu sounds through the 2D host; and the substitutes for
// three menu sounds the game's data lacks. All of it is one of the small
// fixes and does nothing while that switch is off.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace qtwod {
class Control;
}

namespace korv3 {

// The banks one screen holds, each at most once.
class ScreenSounds {
public:
    ScreenSounds() = default;
    ScreenSounds(const ScreenSounds&) = delete;
    ScreenSounds& operator=(const ScreenSounds&) = delete;
    ~ScreenSounds() { release(); }

    // Holds the configuration's bank for this screen, loading it when no
    // screen holds it yet. A bank that other code loaded is not taken.
    void add(const char* name);
    // Lets go of every bank of this screen, unloading those no screen holds.
    void release();

    const std::vector<std::string>& banks() const { return banks_; }

private:
    std::vector<std::string> banks_;
};

// How many screens hold the bank now.
std::int32_t screen_bank_count(const char* name);

// Gives the control the standard rollover and select sounds where it has none.
void set_menu_button_sounds(qtwod::Control& control);

// The 2D host's sound for the name, or 0.
std::uint32_t menu_sound(const char* name);
// Plays the named sound at full level.
void play_menu_sound(const char* name);

// The sound played in place of a menu sound the data lacks, or none.
const char* menu_sound_substitute(const char* name);

}  // namespace korv3
