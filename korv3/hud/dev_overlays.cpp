/*
 * Draws the developer counter and statistics text from a table of callbacks, so the numbers'
 * sources can be swapped without touching the drawing. Command 130 toggles the visible objects,
 * while command 131 goes through dev_text_update, which keeps the on/off state and fills the line
 * block when called with 2. The counter gathers frame time in its own tick. The text objects, the
 * layer and the table are function-local statics, built at the first call that asks for them.
 */
#include "korv3/hud/dev_overlays.h"

#include <cstdio>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/node.h"
#include "draxel/qin/command_map.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "korv3/engine/base/game_clock.h"
#include "korv3/weapon/shot.h"

namespace korv3 {

namespace {

// Two separate states: this one is what dev_text_update checks before it writes, while
// g_statistics_flag is the toggle of command 131. A direct call of dev_text_update with 0 or 1
// leaves the toggle as it was, so the next command may ask for the state already set.
bool g_statistics = false;
bool g_counter_flag = false;
bool g_statistics_flag = false;

std::int64_t dev_command_handler(std::int32_t command, std::int64_t, std::int64_t, std::int64_t) {
    dev_overlay_command(command);
    return 0;
}

// The weapon module's own counts: all shot records, those on the free list,
// those in their definitions' live lists, and no owner count.
void weapon_module_counts(std::int32_t out[4]) {
    const ShotPoolStats pool = shot_pool_stats();
    out[0] = pool.size;
    out[1] = pool.free;
    out[2] = pool.live;
    out[3] = 0;
}

}  // namespace

DevCounters program_dev_counters() {
    // Differs from the old game: nothing ever filled its counters table, so
    // the counter always read 0.0. The counter now takes the measured frame
    // time and the scene's counts, and the weapons line the weapon module's
    // live counts.
    DevCounters c;
    c.frame_time = [] { return game_clock.raw_step; };
    c.count_a = [] { return qcls::node_used(); };
    c.count_b = [] { return qmod::model_table().used; };
    c.weapon_stats = &weapon_module_counts;
    // No texture entry: the 3D output cannot tell its texture memory (the
    // texture pool only keeps a running total of what it sent), so no
    // texture line is written.
    return c;
}

DevCounters& dev_counters() {
    static DevCounters counters = program_dev_counters();
    return counters;
}

DevText::DevText() {
    // The current 2D host is dereferenced here, so it must exist before the first use of
    // fps_text() or dev_lines(), whose texts are built through this constructor.
    select_font(qtwod::current_host()->font_by_name("mech_string"), false);
}

FpsText::FpsText() {
    set_text("fps");
    move_to(2, 12);
    const qtwod::Rect area{2, 12, 2 + 60, 12 + 15};
    set_layout_box(&area);
}

void FpsText::tick(float dt) {
    const DevCounters& c = dev_counters();
    // A missing time source adds nothing, so the rate then stays as it is. Otherwise the rate is
    // an average over at least a second: 31 frames that took 1.02 s give 30.4, and the surplus
    // 0.02 s is dropped with the reset.
    seconds += c.frame_time ? c.frame_time() : 0.0f;
    frames += 1.0f;
    if (seconds >= 1.0f) {
        rate = frames / seconds;
        frames = 0.0f;
        seconds = 0.0f;
    }
    char line[128];
    if (c.detail && c.detail()) {
        std::int32_t three[3] = {0, 0, 0};
        if (c.fill_three) c.fill_three(three);
        std::snprintf(line, sizeof line, "%1f (%d / %d / %d )", static_cast<double>(rate), three[0], three[1],
                      three[2]);
    } else {
        const std::int32_t a = c.count_a ? c.count_a() : 0;
        const std::int32_t b = c.count_b ? c.count_b() : 0;
        std::snprintf(line, sizeof line, "%.1f (%d/%d)", static_cast<double>(rate), a, b - 1);
    }
    set_text(line);
    DevText::tick(dt);
}

DevLines::DevLines() {
    for (std::int32_t i = 0; i < kLines; ++i) {
        DevText& line = lines[static_cast<std::size_t>(i)];
        line.move_to(5, 95 + 12 * i);
        line.hide();
        add(&line);
    }
}

DevLines::~DevLines() {
    // The lines are members and die before the Layer base does, so they are unlinked first;
    // otherwise the base would still list destroyed objects.
    for (DevText& line : lines) remove(&line);
}

DevLines& dev_lines() {
    static DevLines lines;
    return lines;
}

FpsText& fps_text() {
    static FpsText text;
    return text;
}

qtwod::Layer& dev_layer() {
    static qtwod::Layer layer;
    return layer;
}

bool dev_statistics_on() {
    return g_statistics;
}

void dev_text_update(std::int32_t kind) {
    DevLines& block = dev_lines();
    if (kind == 1) {
        g_statistics = true;
        return;
    }
    if (kind == 0) {
        g_statistics = false;
        for (DevText& line : block.lines) {
            line.set_text(nullptr);
            line.hide();
        }
        return;
    }
    if (kind != 2 || !g_statistics) return;

    std::size_t next = 0;
    // Hands out the lines from the top, so a section that writes nothing leaves no gap: with more
    // than three zones no zone line is printed and the pool counts take the first line.
    const auto line = [&]() -> DevText& { return block.lines[next++]; };

    // The scene's last camera zones: the count, then up to three zone numbers.
    const qcls::CameraState* camera = qcls::current_camera();
    const std::uint8_t* zone = camera != nullptr ? camera->zone : nullptr;
    const std::int32_t zones = zone != nullptr ? zone[0] : 0;
    if (zones == 0) {
        line().printf("Last Camera zones  none");
    } else if (zones == 1) {
        line().printf("Last Camera zones  %4d", zone[1]);
    } else if (zones == 2) {
        line().printf("Last Camera zones  %4d %4d", zone[1], zone[2]);
    } else if (zones == 3) {
        line().printf("Last Camera zones  %4d %4d %4d", zone[1], zone[2], zone[3]);
    }

    const qcls::NodePool& nodes = qcls::node_pool();
    const qmod::ModelPool& models = qmod::model_table();
    const qmod::MaterialTable& materials = qmod::material_table();
    line().printf("node/m3d/matl: %d/%d, %d/%d, %d/%d", nodes.used, nodes.capacity, models.used,
                  static_cast<std::int32_t>(models.slots.size()), materials.used, materials.total);

    const DevCounters& c = dev_counters();
    std::int32_t w[4] = {0, 0, 0, 0};
    if (c.weapon_stats) {
        c.weapon_stats(w);
    } else {
        weapon_module_counts(w);
    }
    line().printf("weapons: %d/%d (%d free) %d owners", w[2], w[0], w[1], w[3]);

    if (c.texture_memory) {
        std::uint32_t total = 0, free_bytes = 0;
        // Bit 0 says the numbers are valid, and the test for a zero total keeps the percentage
        // from dividing by 0. A total of 8388608 bytes with 2097152 free prints 6144.00kb /
        // 8192.00kb (75.00%).
        if ((c.texture_memory(&total, &free_bytes) & 1u) != 0 && total != 0) {
            const double used = static_cast<double>(total - free_bytes) / 1024.0;
            const double all = static_cast<double>(total) / 1024.0;
            line().printf("Texture: %.2fkb / %.2fkb (%.2f%%)", used, all, used / all * 100.0);
        }
    }
    // Lines past the last one written are left alone, since other modules may have printed there.
    for (std::size_t i = 0; i < next; ++i) block.lines[i].show(-1.0f);
}

bool dev_overlay_command(std::int32_t command) {
    if (command == 130) {
        if (g_counter_flag) {
            fps_text().hide();
            dev_lines().set_active(0);
        } else {
            fps_text().show(-1.0f);
            dev_lines().set_active(1);
        }
        g_counter_flag = !g_counter_flag;
        return true;
    }
    if (command == 131) {
        g_statistics_flag = !g_statistics_flag;
        dev_text_update(g_statistics_flag ? 1 : 0);
        return true;
    }
    return false;
}

}  // namespace korv3

namespace korv3 {

void dev_overlay_commands_register() {
    qin::command_bind(130, &dev_command_handler);
    qin::command_bind(131, &dev_command_handler);
}

}  // namespace korv3
