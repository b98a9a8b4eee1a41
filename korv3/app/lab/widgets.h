#pragma once
// The mech lab's shell widgets whose own operations the lab screen supplies:
// the internal-structure cycle, the skin cycle and the configuration name's
// edit bar. They reach the lab screen through LabWidgetOwner, which the lab
// screen answers; without an owner they do nothing of the lab's.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "korv3/app/menu_screens.h"

namespace korv3 {

class FileList;
class LabEditBar;
class MechConfig;

// What the lab's widgets ask of the lab screen that holds them.
class LabWidgetOwner {
public:
    virtual ~LabWidgetOwner() = default;
    // The current mech's configuration; null without one.
    virtual MechConfig* current_config() = 0;
    // Shows a line in the lab's message line.
    virtual void show_message(const std::string& text) = 0;
    // Refreshes the screen for the current mech's configuration.
    virtual void refresh_current() = 0;
    // Shows skin `index` on the lab's mech and keeps it on the game's first mech record.
    virtual void show_skin(std::int32_t index) = 0;
    // Ends a name edit, cancelled or confirmed.
    virtual void finish_edit(LabEditBar& bar, bool cancelled) = 0;
};

// Game texts of the internal-structure refusals.
inline constexpr std::int32_t kEndoNoSpaceText = 3537;
inline constexpr std::int32_t kEndoTooHeavyText = 3538;

// Why the configuration's internal structure may not be switched now (the
// message to show), empty when it may. Switching Endo-Steel off must leave the
// mech within its chassis's maximum mass (text 3538 with the excess as
// "%.1f"); switching it on needs 7 free critical spaces on a chassis of tech
// 1, else 14 (text 3537 with the spaces needed and those free).
std::string endo_switch_refusal(const MechConfig& config);

// The internal-structure cycle: item 0 standard, item 1 Endo-Steel.
class LabEndoCycle : public CycleButton {
public:
    explicit LabEndoCycle(GameEngine* facade) : CycleButton(facade, -1) {}
    // 42: steps only when the configuration allows the switch; then the
    // configuration takes the new structure, is marked changed and recomputed.
    void step(std::int32_t delta) override;

    LabWidgetOwner* lab = nullptr;
};

// The skin cycle: choosing a skin shows it on the lab's mech.
class LabSkinList : public CycleButton {
public:
    explicit LabSkinList(GameEngine* facade) : CycleButton(facade, -1) {}
    // 41
    void select(std::int32_t index) override;

    LabWidgetOwner* lab = nullptr;
};

// The edit bar in which the player names a configuration of the list.
class LabEditBar : public ShellEditBar {
public:
    using ShellEditBar::ShellEditBar;
    // Starts naming the configuration (a handle) of the list's selected row,
    // over the list's selection bar.
    void start_edit(FileList& list, bool renaming);
    // 37: confirmed; 38: cancelled.
    void on_enter() override;
    void on_escape() override;

    // The configuration being named (0 for none) and whether it is renamed
    // (1) rather than named as a fresh copy (0).
    std::uint32_t config = 0;
    std::uint8_t renaming = 0;
    LabWidgetOwner* lab = nullptr;
};

// The old display global whose being set makes a confirmed name lock and
// unlock the 2D screen once.
inline constexpr std::uint32_t kOldDisplayMode = 0x0072F348;

}  // namespace korv3
