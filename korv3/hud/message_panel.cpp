/*
 * Keeps a single message panel that rolls up from below the screen to show text and rolls back
 * down when closed. The other calls mostly set the open flag and the time left, while
 * message_panel_roll does the gradual movement and has to be called every frame. Text is cleared
 * only after the panel has left the screen, so it stays readable on the way down. Without a panel
 * the calls that act on one do nothing, and the position reads as 0, 0.
 */
#include "korv3/hud/message_panel.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "draxel/qloc/text_table.h"
#include "draxel/qtwod/host.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/hud/hud_hooks.h"
#include "korv3/options/fix_switches.h"

namespace korv3 {

namespace {

// The only owner of the panel. Pointers from message_text_box are borrowed and dangle after
// message_panel_destroy.
std::unique_ptr<MessagePanel>& panel_slot() {
    static std::unique_ptr<MessagePanel> panel;
    return panel;
}

HudRect g_first_record;
HudRect g_screen_record;

bool is_hidden(const qtwod::Object2D& object) {
    return (object.flags & qtwod::kHidden) != 0;
}

}  // namespace

MessagePanel::MessagePanel() : qtwod::TextBox(kLines) {
    backdrop.set_fill(qvid::pack_rgb16(0, 64, 0));
    backdrop.set_alpha(hud_hardware_3d() ? 0.6f : 1.0f);
    if (qtwod::Host* host = qtwod::current_host(); host != nullptr) {
        font = host->font_by_name("hud_messages");
        bright_font = host->font_by_name("hud_messages_bright");
    }
    select_font(font, true);
    move_to(0, 0);
    place_for_screen(hud_hooks().screen_width(), hud_hooks().screen_height());
}

MessagePanel::~MessagePanel() = default;

void MessagePanel::move_to(std::int32_t x, std::int32_t y) {
    current_x = x;
    current_y = y;
    qtwod::TextBox::move_to(x, y);
    // The backdrop starts 4 pixels left of the text and is resized on each move, so it follows the
    // text box's current height.
    backdrop.move_to(x - 4, y);
    backdrop.resize(kWidth, total_height());
}

void MessagePanel::tick(float dt) {
    backdrop.tick(dt);
    qtwod::TextBox::tick(dt);
}

// A time above 0 opens a closed panel for that long. On a visible open panel it can only lengthen
// the time left: with 2 seconds left, 5 makes it 5 and 1 changes nothing, and a panel open without
// a limit stays so. A time of 0 or less leaves the flag and timer alone and just shows the text
// box.
std::uint32_t MessagePanel::show(float time) {
    if (time > 0.0f) {
        if (open == 0 || is_hidden(*this)) {
            show_time_left = time;
            const bool was_open = open != 0;
            open = was_open ? 0 : 1;
            if (was_open) show_time_left = -1.0f;
        } else if (show_time_left > 0.0f && show_time_left < time) {
            show_time_left = time;
        }
    }
    return qtwod::TextBox::show(-1.0f);
}

// On a screen 480 high, a panel 60 high has shown_y 420 and rest_y 481, just below the edge. The
// panel jumps to the rest position even while open, and the next roll brings it up again.
void MessagePanel::place_for_screen(std::int32_t screen_width, std::int32_t screen_height) {
    home_x = (screen_width - kWidth) / 2;
    shown_y = screen_height - total_height();
    rest_x = home_x;
    rest_y = screen_height + 1;
    move_to(rest_x, rest_y);
}

void MessagePanel::roll(float dt) {
    if (show_time_left > 0.0f) {
        // The time also runs while the panel is still rolling up. When it ends, the panel starts
        // down in this same call.
        show_time_left -= dt;
        if (show_time_left <= 0.0f) {
            const bool was_open = open != 0;
            open = was_open ? 0 : 1;
            if (was_open) show_time_left = -1.0f;
        }
    }
    // Whole pixels this frame; with the frame-rate fix the cut-off fraction
    // is carried into the next frame's step.
    auto step = [this, dt] {
        // At 2.6 pixels a frame the carried fraction gives steps of 2, then 3 (3.2 with the
        // carry). Without the carry each step is 2, and a frame worth less than one pixel does not
        // move the panel at all.
        float s = speed * dt;
        if (frame_rate_fix()) s += fraction;
        const std::int32_t whole = static_cast<std::int32_t>(s);
        fraction = frame_rate_fix() ? s - static_cast<float>(whole) : 0.0f;
        return whole;
    };
    std::int32_t y = current_y;
    if (open != 0) {
        qtwod::TextBox::show(-1.0f);
        backdrop.show(-1.0f);
        if (current_y <= shown_y) return;
        y -= step();
    } else {
        if (current_y >= rest_y) {
            // The hidden flag makes the clearing happen once on arrival, not on every frame spent
            // at rest.
            if (!is_hidden(*this)) clear();
            hide();
            backdrop.invalidate();
            return;
        }
        y += step();
    }
    // A long frame can step past either end, so y is held between the two stops.
    if (y < shown_y) y = shown_y;
    if (y > rest_y) y = rest_y;
    move_to(current_x, y);
}

MessagePanel* message_text_box() {
    return panel_slot().get();
}

std::int32_t message_panel_create() {
    if (panel_slot() == nullptr) panel_slot() = std::make_unique<MessagePanel>();
    return 1;
}

void message_panel_destroy() {
    panel_slot().reset();
}

void set_hud_screen(const HudRect* first, const HudRect* screen) {
    if (first != nullptr) g_first_record = *first;
    if (screen != nullptr) g_screen_record = *screen;
    // A null screen keeps the stored record, but an existing panel is still placed again from it.
    // A panel created later takes its size from the HUD hooks, not from this record.
    if (MessagePanel* panel = message_text_box(); panel != nullptr)
        panel->place_for_screen(g_screen_record.right - g_screen_record.left,
                                g_screen_record.bottom - g_screen_record.top);
}

const HudRect& hud_screen_record() {
    return g_screen_record;
}

void message_panel_set_open(std::uint8_t flag) {
    MessagePanel* panel = message_text_box();
    if (panel == nullptr) return;
    panel->open = flag;
    // The end of the timer in roll flips the open flag, so time left over on a closed panel would
    // open it again.
    if (flag == 0) panel->show_time_left = -1.0f;
}

MessagePanel* message_panel_toggle() {
    MessagePanel* panel = message_text_box();
    if (panel == nullptr) return nullptr;
    // This has to test the flag before the next line flips it, so that closing, not opening,
    // cancels the timer.
    if (panel->open != 0) panel->show_time_left = -1.0f;
    panel->open = panel->open != 0 ? 0 : 1;
    return panel;
}

void message_panel_clear() {
    MessagePanel* panel = message_text_box();
    if (panel == nullptr) return;
    panel->clear();
    panel->open = 0;
    panel->show_time_left = -1.0f;
    // Jumps straight to the rest position without rolling; the next roll finds the closed panel
    // there and hides it.
    panel->move_to(panel->rest_x, panel->rest_y);
}

void message_panel_flash() {
    MessagePanel* panel = message_text_box();
    if (panel != nullptr && !is_hidden(*panel)) panel->backdrop.invalidate();
}

void message_panel_position(std::int32_t* x, std::int32_t* y) {
    const MessagePanel* panel = message_text_box();
    if (x != nullptr) *x = panel != nullptr ? panel->current_x : 0;
    if (y != nullptr) *y = panel != nullptr ? panel->current_y : 0;
}

void message_panel_roll(float dt) {
    if (MessagePanel* panel = message_text_box(); panel != nullptr) panel->roll(dt);
}

// Adds text without opening the panel or touching its timer.
void hud_printf(const char* format, ...) {
    MessagePanel* panel = message_text_box();
    if (panel == nullptr || format == nullptr) return;
    va_list values;
    va_start(values, format);
    panel->print_va(format, values);
    va_end(values);
}

void hud_message(float seconds, const char* format, ...) {
    MessagePanel* panel = message_text_box();
    if (panel == nullptr || format == nullptr) return;
    panel->show(seconds);
    va_list values;
    va_start(values, format);
    panel->print_va(format, values);
    va_end(values);
}

void hud_game_text(float seconds, std::int32_t text_id, const char* argument) {
    MessagePanel* panel = message_text_box();
    if (panel == nullptr) return;
    // Unlike hud_message, a time of 0 or less skips show entirely, so the text is added without
    // showing the box.
    if (seconds > 0.0f) panel->show(seconds);
    std::string line;
    qloc::format_text(line, text_id, argument);
    // The finished line goes through "%s", so a percent sign in it is printed and not read as a
    // format.
    if (!line.empty()) hud_printf("%s", line.c_str());
}

}  // namespace korv3
