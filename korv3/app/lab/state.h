#pragma once
// The mech lab's state (the game's state record, game_states.h, holds it).
//
// Main thread only.

#include <cstdint>

#include "korv3/app/shell_state.h"
#include "korv3/engine/base/menu_objects.h"

namespace korv3 {

class Store;

// The mech lab: the state owns the lab screen, its sounds and the 3D view of
// the mech while it is on top, keeps which of the game's mechs is being
// edited, and handles the two keys that export (Ctrl+X) and import (Ctrl+I)
// loadouts. The engine gives it the old current pilot (the lab's game), the
// item store and the choose-only mode before pushing it.
class LabState : public ShellState, public LabStateCalls {
public:
    // No chassis is waiting for the 3D view.
    static constexpr std::int32_t kNoChassis = 19;
    static constexpr std::uint32_t kLabScreenRoutine = 0x44b920;
    // Ctrl with the scan codes of X and I.
    static constexpr std::int32_t kExportKey = 557;
    static constexpr std::int32_t kImportKey = 535;

    // The game's state record holds the one lab state; made and let go with it.
    LabState();
    ~LabState() override;
    // The lab state of the game's state record; null without the record.
    static LabState* current();
    // False, and nothing entered, without a game.
    bool enter() override;
    bool frame() override;
    void leave() override;
    // The turning mech, drawn into the frame the screen's 2D frame begins.
    void draw_over_screen() override;
    // Clears every mech's lab flag and asks the application to pop the state (value 4).
    bool accept();
    bool select_mech(std::int32_t index) override;
    bool set_chassis(std::int32_t chassis);
    std::uint32_t screen_address() const override { return screen; }
    std::uint32_t current_mech_record() override;
    // The export and import keys, outside choose-only mode.
    void lab_keys();
    // Adds an imported configuration to the current chassis's list (a
    // duplicate name gets a number); false when refused or nothing came.
    bool take_import(std::uint32_t imported);

    std::uint32_t pilot = 0;
    Store* store = nullptr;
    bool stock_only = false;
    std::int32_t mech_count = 0;
    std::int32_t current_mech = -1;
    std::int32_t pending_chassis = kNoChassis;
    // The 3D view's model of the current chassis (a lab record; 0 for none).
    std::uint32_t current_model = 0;
    // select, move, rollover, error
    std::uint32_t sounds[4] = {};
    std::int32_t saved_draw = 0;
    std::uint8_t exit_mark = 0;
    // A key held down acts once.
    bool key_held = false;
};

}  // namespace korv3
