/*
 * Builds the main menu from the MAINMENU section of dialog.qrd and turns its clicks into state
 * changes. A button's index selects a slot, the engine's old memory at that slot holds a state
 * handle, and that handle is pushed. Quitting takes a detour: the click sets a flag on the menu,
 * and after_frame asks the question and switches to the exit state. In fast menu mode the
 * constructor captures the background and blanks the buttons instead of running the marquee.
 */
#include "korv3/app/main_menu.h"

#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qsnd/sound_banks.h"
#include "draxel/qtwod/host.h"
#include "korv3/app/game_states.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mods/mods_settings.h"

namespace korv3 {

MainMenu* main_menu = nullptr;

namespace {

bool fast_menu_on(GameEngine* engine) {
    return engine != nullptr && engine->fast_menu() != 0;
}

}  // namespace

// ---- The main menu.

std::uint32_t menu_state_slot(std::int32_t index) {
    // In the order of kEntries, not of address: index 3 (TRAINING) gives 0x609874. QUIT and MODS
    // have no slot, so 6 and 7 give 0.
    static constexpr std::uint32_t kSlots[] = {0x60985C, 0x609864, 0x609860, 0x609874, 0x609868, 0x609878};
    return index >= 0 && index < 6 ? kSlots[index] : 0u;
}

std::int32_t main_menu_button_at(std::uint32_t offset) {
    // Must come before the subtraction, which is unsigned and would wrap. Only exact button starts
    // count: two strides past the first gives 2, two strides and 4 bytes gives -1.
    if (offset < MainMenu::kFirstButtonOffset) return -1;
    const std::uint32_t d = offset - MainMenu::kFirstButtonOffset;
    if (d >= MainMenu::kButtonStride * MainMenu::kButtons || d % MainMenu::kButtonStride != 0) return -1;
    return static_cast<std::int32_t>(d / MainMenu::kButtonStride);
}

void MainMenuButton::tick(float dt) {
    aux.tick(dt);
    SlideButton::tick(dt);
}

void MainMenuButton::click() {
    if (index == 7) {
        Control::click();
        if (mods_state_handle != 0) push_state_handle(mods_state_handle, 0);
        return;
    }
    if (index == 6) {
        // Differs from the old game: the question is asked once the menu's
        // frame is shown, so that its box stands over the drawn menu; asked
        // from the click, in the menu's first frames the box held the frame
        // before the menu (the intro's) under it.
        if (main_menu != nullptr && owner == main_menu) {
            main_menu->quit_asked = true;
        } else if (engine != nullptr && engine->quit_question() == 1) {
            if (qgame::App* a = qgame::App::instance()) a->switch_state(&GameStates::instance().exit, 0);
        }
        return;
    }
    if (enabled != 0) {
        Control::click();
        report(1, 0);
    }
    const std::uint32_t slot = menu_state_slot(index);
    push_state_handle(engine != nullptr && slot != 0 ? engine->old_read32(slot) : 0u, 0);
}

// The base reads the entry first because the picture is placed relative to x_ and y_. A button at
// (100, 200) with offsets 10 and -5 puts it at (110, 195). A missing picture does not change the
// result, which is the base's alone.
bool MainMenuButton::read_layout(const qrdr::Node* entry, qtwod::Dialog* d) {
    const bool read = ShellButton::read_layout(entry, d);
    read_glow(entry);
    const qrdr::Node* a = qrdr::find_value(entry, "AUXBITMAP");
    // Element 0 holds the list's count; more than 3 guarantees that elements 1 to 3 can be read.
    // An offset that is no whole number stays 0.
    if (a != nullptr && a->type == qrdr::kList && a->value.list[0].value.i > 3 &&
        a->value.list[1].type == qrdr::kText) {
        std::int32_t dx = 0;
        std::int32_t dy = 0;
        if (a->value.list[2].type == qrdr::kWhole) dx = a->value.list[2].value.i;
        if (a->value.list[3].type == qrdr::kWhole) dy = a->value.list[3].value.i;
        aux.load_picture(a->value.list[1].value.text);
        aux.move_to(x_ + dx, y_ + dy);
        aux.show(-1.0f);
    }
    return read;
}

void MainMenuButton::set_blank(bool blank) {
    if (blank) {
        aux.hide();
    } else {
        aux.show(-1.0f);
    }
    SlideButton::set_blank(blank);
}

void MainMenu::after_frame() {
    if (!quit_asked) return;
    // Cleared before asking, so one click asks once even if this is entered again while the
    // question is open.
    quit_asked = false;
    if (engine != nullptr && engine->quit_question() == 1) {
        if (qgame::App* a = qgame::App::instance()) a->switch_state(&GameStates::instance().exit, 0);
    }
}

MainMenu::MainMenu(GameEngine* facade, std::int32_t screen_handle)
    : MenuScreen(facade, screen_handle), marquee(facade), mods_button(facade, 7) {
    for (std::int32_t i = 0; i < kButtons; ++i) {
        buttons[i] = std::make_unique<MainMenuButton>(facade, i);
        // Stays hidden unless read_layout finds an AUXBITMAP.
        buttons[i]->aux.hide();
    }
    mods_button.aux.hide();
    qtwod::Host* host = qtwod::current_host();
    if (engine != nullptr) {
        engine->load_sound_bank("MENU");
        engine->play_track(host->music_track("menu"), 2);
    }
    host->add_image_path("qbd");
    set_up_old_surfaces();
    fast_menu = fast_menu_on(engine);
    if (load("dialog.qrd", "MAINMENU", !fast_menu)) {
        reader_tree = file;
        BindPrimitive(&scroll, "BACKGROUND");
        static constexpr const char* kEntries[kButtons] = {
            "INSTANTACTION", "NEWCAMPAIGN", "MULTIPLAYER", "TRAINING", "OPTIONS", "CREDITS", "QUIT"};
        for (std::int32_t i = 0; i < kButtons; ++i) BindButton(buttons[i].get(), kEntries[i]);
        if (mods_menu_enabled) mods_bound = BindButton(&mods_button, "MODS");
        version_label.select_font_forced(host->font_by_name("debug_font"));
        version_label.printf("%s %s", engine != nullptr ? engine->text_of_id(7) : "",
                             engine != nullptr ? engine->patch_version_text() : "");
        // The layout gives the laid size that the next line needs. A label of 120 by 12 lands at
        // (515, 465), 5 and 3 pixels from the corner of a 640 by 480 screen.
        version_label.layout();
        version_label.move_to(640 - (version_label.laid_width + 5), 480 - (version_label.laid_height + 3));
        add(&version_label);
        if (fast_menu) {
            // Captured while scroll and the buttons are still in place; only then are they removed
            // or blanked.
            capture_background();
            remove(&scroll);
            for (auto& b : buttons) b->set_blank(true);
            if (mods_bound) {
                mods_button.aux.hide();
                mods_button.set_blank(true);
            }
        } else {
            BindPrimitive(&marquee, "KORV3TEXT");
        }
    }
    set_children_flags(fast_menu ? qtwod::kRetained : 0u);
    set_active(1);
    main_menu = this;
    main_menu_screen = this;
}

bool MainMenu::selection_values(std::int32_t* a, std::int32_t* b) {
    if (a != nullptr) *a = selection[0];
    if (b != nullptr) *b = selection[1];
    return true;
}

MainMenu::~MainMenu() {
    qsnd::unload_bank("MENU");
    if (engine != nullptr) engine->music_stop();
    // Cleared only if it still names this menu, so a newer menu keeps its registration.
    if (main_menu == this) main_menu = nullptr;
    if (main_menu_screen == this) main_menu_screen = nullptr;
    // The members die before the base dialog does, so they are taken off it here.
    remove(&version_label);
    remove(&marquee);
    remove(&mods_button);
    for (auto& b : buttons) {
        if (b) remove(b.get());
    }
}

qtwod::Control* MainMenu::control_at(std::uint32_t offset) {
    const std::int32_t i = main_menu_button_at(offset);
    return i >= 0 ? buttons[i].get() : nullptr;
}

void MainMenu::press_button(std::int32_t index) {
    if (index >= 0 && index < kButtons && buttons[index]) buttons[index]->click();
}

}  // namespace korv3
