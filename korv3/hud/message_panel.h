#pragma once
// The HUD's message panel: four text lines that roll up from the bottom edge
// of the screen to show the game's messages and roll back down out of sight
// when their time runs out. One panel for the whole game, made and destroyed
// by the engine facade; every part of the game prints into it through
// hud_printf / hud_message or the text box's own print.
//
// Main thread only.

#include <cstdarg>
#include <cstdint>

#include "draxel/qtwod/console.h"
#include "korv3/hud/hud_hooks.h"
#include "korv3/hud/hud_panels.h"

namespace korv3 {

class MessagePanel : public qtwod::TextBox {
public:
    static constexpr std::int32_t kLines = 4;
    static constexpr std::int32_t kWidth = 320;

    MessagePanel();
    MessagePanel(const MessagePanel&) = delete;
    MessagePanel& operator=(const MessagePanel&) = delete;
    ~MessagePanel() override;

    // Keeps the place as the current position; the backdrop sits 4 pixels left.
    void move_to(std::int32_t x, std::int32_t y) override;
    void tick(float dt) override;
    // A positive time opens a closed panel for that long, or extends (never
    // shortens) the time of a shown one; the panel is shown in every case.
    std::uint32_t show(float time) override;

    // Home, shown and rest places for a screen of that size; the panel goes to its rest.
    void place_for_screen(std::int32_t width, std::int32_t height);
    // The per-frame roll.
    void roll(float dt);

    float show_time_left = -1.0f;
    float speed = 60.0f;
    std::int32_t width = kWidth;
    std::uint8_t open = 0;
    std::int32_t home_x = 0;
    std::int32_t shown_y = 0;
    std::int32_t rest_x = 0;
    std::int32_t rest_y = 0;
    std::int32_t current_x = 0;
    std::int32_t current_y = 0;
    HudPanel backdrop;
    std::int32_t font = 0;
    std::int32_t bright_font = 0;
    float fraction = 0.0f;
};

// The panel; null when there is none.
MessagePanel* message_text_box();
// Makes the panel when there is none; always 1.
std::int32_t message_panel_create();
void message_panel_destroy();
// The HUD's two screen records (left, top, right, bottom); null keeps the old
// one. The screen record's size re-places a panel.
void set_hud_screen(const HudRect* first, const HudRect* screen);
const HudRect& hud_screen_record();
void message_panel_set_open(std::uint8_t flag);
MessagePanel* message_panel_toggle();
void message_panel_clear();
void message_panel_flash();
void message_panel_position(std::int32_t* x, std::int32_t* y);
void message_panel_roll(float dt);

// Prints one line; the panel's time and state are left alone.
void hud_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Shows the panel for `seconds`, then prints one line.
void hud_message(float seconds, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A game text: with the panel, a positive time shows it for that long, then
// the text of the id with the argument filled in is printed when it is not
// empty. Nothing without the panel.
void hud_game_text(float seconds, std::int32_t text_id, const char* argument);

}  // namespace korv3
