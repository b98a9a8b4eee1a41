#pragma once
// The credits screen: the game's credits scroll upwards through a rectangle,
// group after group, and start again from the bottom once the last line has
// left the top. Laid out from "dlgCredits.qrd", section "CREDITSDIALOG"; the
// credits themselves are the "SCROLLING_TEXT" of its "CREDITS_SCREEN"
// control, each line joined from game text keys. CANCEL (or the state's
// Escape) leaves.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "draxel/qtwod/control.h"
#include "draxel/qtwod/text.h"
#include "korv3/app/menu_screens.h"

namespace korv3 {

class CreditsScroll : public qtwod::Control {
public:
    bool takes_focus() const override { return false; }
    // A line of the credits and its offsets: x from the rectangle's left, y
    // from the top of the whole text once the groups are stacked.
    struct Line {
        std::unique_ptr<qtwod::FontText> text;
        std::int32_t x_offset = 0;
        std::int32_t y_offset = 0;
    };
    // The longest line a row of text keys joins to; the rest is cut.
    static constexpr std::size_t kLineLimit = 255;

    CreditsScroll() = default;
    ~CreditsScroll() override;

    // Its own tick, then every line's.
    void tick(float dt) override;
    // The control's keys, then RECT, SCROLL_RATE and SCROLLING_TEXT.
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;

    // Places the lines for a pass fraction `a` (0: the text's top at the
    // rectangle's bottom, 1: its bottom at the rectangle's top); a line shows
    // only while it lies wholly inside the rectangle.
    void set_position(float a);
    // The seconds one pass takes (groups x rate), or 0 when that is no
    // positive finite number (no groups, or a rate of 0, negative or not a number).
    float pass_seconds() const;
    std::size_t line_count() const;

    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t total_height = 0;
    float scroll_rate = 0.0f;
    std::vector<std::vector<Line>> groups;
};

class CreditsScreen : public MenuScreen {
public:
    // Sends message 40 (leave) to the screen's id, without the control's own
    // click picture or sound.
    class BackButton : public SlideButton {
    public:
        using SlideButton::SlideButton;
        void click() override;
    };

    // `screen_id` is the id the back button's message goes to (the credits
    // state's handle).
    CreditsScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t screen_id);
    ~CreditsScreen() override;

    // The time goes on, the lines move, then the window's update.
    void update_screen(double dt) override;

    BackButton back_button;
    CreditsScroll scroll_text;
    qtwod::Text credit_text;
    qtwod::Image credit_lines;
    float elapsed = 0.0f;
    const std::uint32_t id;
};

// Registers the credits screen's maker with the engine's screen factory.
void register_credits_screen(GameEngine& engine);

}  // namespace korv3
