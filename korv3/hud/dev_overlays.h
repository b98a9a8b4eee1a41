#pragma once
// Developer overlays: a frames-per-second counter in the top left corner, a
// block of 25 text lines of statistics (camera zones, scene pools, weapons,
// texture memory; other modules may print into the same lines) and a spare
// overlay layer. Command 130 shows or hides the counter with the line block,
// command 131 turns the statistics on or off; the facade's per-frame 2D step
// updates them.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <functional>

#include "draxel/qtwod/object2d.h"
#include "draxel/qtwod/text.h"

namespace korv3 {

// Where the overlays take their numbers. Every entry may be empty.
struct DevCounters {
    std::function<float()> frame_time;                    // seconds of the current frame
    std::function<bool()> detail;                         // the counter's long form
    std::function<void(std::int32_t out[3])> fill_three;  // its three counts
    std::function<std::int32_t()> count_a;
    std::function<std::int32_t()> count_b;
    // Four counts a, b, c, d: all weapon records, free ones, owned ones,
    // owners. Empty: the weapon module's own counts (d 0).
    std::function<void(std::int32_t out[4])> weapon_stats;
    // Total and free bytes; bit 0 of the answer tells that they are valid.
    std::function<std::uint32_t(std::uint32_t* total, std::uint32_t* free_bytes)> texture_memory;
};
// Starts filled from the program (the game clock's measured frame time, the
// scene node pool's and model table's counts, the weapon module's counts);
// tests replace it.
DevCounters& dev_counters();
// The program's sources, as the table starts.
DevCounters program_dev_counters();

class DevText : public qtwod::FontText {
public:
    DevText();
};

class FpsText : public DevText {
public:
    FpsText();
    // Counts the frame time of the counters table (not dt) and rewrites the
    // text once a whole second has been counted; then draws.
    void tick(float dt) override;

    float frames = 0.0f;
    float seconds = 0.0f;
    float rate = 0.0f;
};

class DevLines : public qtwod::Layer {
public:
    static constexpr std::int32_t kLines = 25;
    DevLines();
    DevLines(const DevLines&) = delete;
    DevLines& operator=(const DevLines&) = delete;
    ~DevLines() override;

    std::array<DevText, kLines> lines;
};

// The singletons, made on first use.
DevLines& dev_lines();
FpsText& fps_text();
qtwod::Layer& dev_layer();

// 1 turns the statistics on; 0 turns them off and blanks and hides the 25
// lines; 2 (each frame) writes them while on.
void dev_text_update(std::int32_t kind);
bool dev_statistics_on();
// Commands 130 (counter and line block) and 131 (statistics); false for any other.
bool dev_overlay_command(std::int32_t command);
// Binds commands 130 and 131 to their handler in the command map.
void dev_overlay_commands_register();

}  // namespace korv3
