#pragma once
// The main menu: its seven buttons (each pushes the state its old global
// names; QUIT asks the quit question), the MODS button, the marquee and the
// version line.
//
// Main thread only.

#include <cstdint>
#include <memory>

#include "draxel/qtwod/image.h"
#include "draxel/qtwod/text.h"
#include "korv3/app/menu_screens.h"

namespace korv3 {

class MainMenuButton : public SlideButton {
public:
    MainMenuButton(GameEngine* facade, std::int32_t button_index)
        : SlideButton(facade, -1), index(button_index) {}
    void tick(float dt) override;
    void click() override;
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    void set_blank(bool blank) override;
    // The extra picture goes with the button.
    void shift_beside(std::int32_t dx) override { aux.move_to(aux.x_ + dx, aux.y_); }

    qtwod::Image aux;
    std::int32_t index = 0;
};

// The old global that holds the state handle of main menu button `index`
// (0..5); 0 above 5.
std::uint32_t menu_state_slot(std::int32_t index);
// The main menu button that `offset` bytes into the menu's old object name
// (70124 + 680 x index, index 0..6); -1 for none.
std::int32_t main_menu_button_at(std::uint32_t offset);

class MainMenu : public MenuScreen {
public:
    static constexpr std::int32_t kButtons = 7;
    static constexpr std::uint32_t kFirstButtonOffset = 70124;
    static constexpr std::uint32_t kButtonStride = 680;

    MainMenu(GameEngine* facade, std::int32_t screen_handle);
    ~MainMenu() override;

    qtwod::Control* control_at(std::uint32_t offset) override;
    bool is_main_menu() const override { return true; }
    qrdr::Node* menu_record() override { return reader_tree; }
    bool selection_values(std::int32_t* a, std::int32_t* b) override;
    void press_button(std::int32_t index) override;
    // Asks the quit question QUIT left for the presented menu.
    void after_frame() override;

    std::unique_ptr<MainMenuButton> buttons[kButtons];
    Marquee marquee;
    qrdr::Node* reader_tree = nullptr;
    qtwod::Text version_label;
    MainMenuButton mods_button;
    bool mods_bound = false;
    bool fast_menu = false;
    // QUIT was pressed: its question waits for the menu's frame to be shown.
    bool quit_asked = false;
    // The two selection values the shell's old code reads back through the
    // facade; the rebuilt menu's buttons do not move them, so they keep 0.
    std::int32_t selection[2] = {0, 0};
};

// The current main menu, or null.
extern MainMenu* main_menu;

}  // namespace korv3
