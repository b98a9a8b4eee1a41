// The facade's operations on the mech lab's screen and state: the lab state
// registers itself while it is entered, and its screen is found by its old
// address among the menu screens.

#include <cstdint>

#include "draxel/qtwod/dialog.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mechconfig/mech_config.h"

namespace korv3 {

namespace {

// Null when no lab state is registered, when the state's address is 0, or when that address leads
// to no lab screen. The operations below that go through it test for null and otherwise do nothing
// or give a neutral answer.
LabScreenCalls* current_lab_screen(GameEngine& e) {
    return e.lab_state_calls != nullptr ? e.lab_screen(e.lab_state_calls->screen_address()) : nullptr;
}

}  // namespace

LabScreenCalls* GameEngine::lab_screen(std::uint32_t address) {
    if (address == 0) return nullptr;
    // Two steps can fail here: the screen at the address may not be a MenuScreenCalls, and one
    // that is may have no lab calls to offer. Both end in null.
    auto* calls = dynamic_cast<MenuScreenCalls*>(menu_screen(address));
    return calls != nullptr ? calls->lab_calls() : nullptr;
}

void GameEngine::lab_message(const char* text) {
    // Null text is passed on as an empty string, so show_message gets a real string each time.
    if (LabScreenCalls* screen = current_lab_screen(*this)) screen->show_message(text != nullptr ? text : "");
}

std::int32_t GameEngine::lab_selected_location() {
    LabScreenCalls* screen = current_lab_screen(*this);
    // -1 stands for no lab screen.
    return screen != nullptr ? screen->selected_location() : -1;
}

void GameEngine::lab_place_item(std::int32_t row) {
    if (LabScreenCalls* screen = current_lab_screen(*this)) screen->place_item(row);
}

void GameEngine::lab_remove_item(std::int32_t row) {
    if (LabScreenCalls* screen = current_lab_screen(*this)) screen->remove_item(row);
}

bool GameEngine::lab_select_mech(std::int32_t index) {
    if (lab_state_calls != nullptr) return lab_state_calls->select_mech(index);
    // Without a lab state the request goes through unported with the index as an unsigned word, so
    // -1 travels as 0xFFFFFFFF; a nonzero answer counts as selected.
    const qgame::UnportedArg parts[] = {qgame::arg(static_cast<std::uint32_t>(index))};
    return unported("0x0044ce90", qgame::UnportedArgs{parts, parts + 1}) != 0;
}

void GameEngine::lab_select_panel(std::uint32_t address, std::int32_t page) {
    if (LabScreenCalls* screen = lab_screen(address)) screen->open_page(page);
}

void GameEngine::lab_refresh(std::uint32_t address) {
    if (LabScreenCalls* screen = lab_screen(address)) screen->refresh_current();
}

std::uint32_t GameEngine::lab_current_config() {
    const std::uint32_t mech = lab_state_calls != nullptr ? lab_state_calls->current_mech_record() : 0;
    // Answers 0 without asking for a configuration when there is no lab state or it has no current
    // mech record.
    return mech != 0 ? mech_config(mech) : 0;
}

void GameEngine::name_config(const char* name, std::uint32_t config) {
    set_config_name(config, name);
    // The changed mark is cleared after the new name is in place, so a configuration that has just
    // been named counts as unchanged when config_update runs.
    set_config_changed(config, false);
    config_update(config);
}

}  // namespace korv3
