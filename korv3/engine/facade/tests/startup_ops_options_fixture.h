#pragma once
// Test-only reach into the options module for the facade's options tests: the
// recording options hooks and the few fields of the options block the tests set
// and read.

#include <cstdint>
#include <string>
#include <vector>

namespace optfix {

// What the recording options hooks saw.
struct Recorded {
    std::int32_t mech = 0;  // what player_mech answers
    std::vector<std::int32_t> mech_flags;
    std::vector<std::int32_t> details;
    std::vector<std::string> files;  // the reader files asked for; none is found
    int shadow_parts = 0;
    int controls_clears = 0;
};
Recorded& recorded();

// Clears the record and the options block and installs the recording hooks.
void install_recording_hooks();
// Installs the recording hooks again over the wired ones that building a
// facade installs, keeping what they saw.
void reinstall_recording_hooks();
// Puts the default hooks back.
void remove_recording_hooks();

void set_gfx_flags_pair(std::uint32_t software, std::uint32_t hardware);
void set_software_effects_level(std::int32_t level);
void set_game_options(std::uint32_t word);
std::uint32_t game_options();
std::int32_t hardware_switch();
std::int32_t fast_menu();
std::int32_t window_width();
std::int32_t window_x0();
bool video_mode_size(std::int32_t mode, std::int32_t& width, std::int32_t& height);

}  // namespace optfix
