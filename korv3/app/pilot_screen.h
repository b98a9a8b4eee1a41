#pragma once
// The pilot screen: the known pilots in a list, a new pilot typed into an
// edit bar, renaming in place over the list's row, deletion after a question,
// and a second list with what the chosen pilot has for the game kind about to
// start (the campaign's saved games, the Instant Action record, the
// multiplayer record, or the training scenarios as three cycles). While a
// campaign from MODS with its own pilots folder is played, the main game's
// pilots are offered after the known ones and brought over when picked.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "draxel/qtwod/image.h"
#include "korv3/app/file_list.h"
#include "korv3/app/menu_screens.h"

namespace korv3 {

class PilotFile;
class PilotScreen;

// The two edit bars: 15 characters at most, none of : | \ < > / ? " * TAB.
class PilotEditBar : public ShellEditBar {
public:
    static constexpr std::int32_t kBuffer = 16;
    static constexpr const char* kRefused = ":|\\<>/?\"*\t";
    PilotEditBar(GameEngine* facade, PilotScreen* holder);
    // Starts editing: the flag and the keyboard.
    void start_editing();
    void stop_editing();
    std::string text() const { return editor.buffer != nullptr ? editor.buffer : ""; }

    PilotScreen* screen_ = nullptr;
    std::uint8_t editing = 0;
};

class NewPilotBar : public PilotEditBar {
public:
    using PilotEditBar::PilotEditBar;
    void click() override;
    void on_enter() override;
    void on_escape() override;
};

class RenameBar : public PilotEditBar {
public:
    using PilotEditBar::PilotEditBar;
    void click() override;
    void on_enter() override;
    void on_escape() override;
};

class PilotList : public FileList {
public:
    PilotList(GameEngine* facade, PilotScreen* holder) : FileList(facade, -1), screen_(holder) {}
    void select(std::int32_t index) override;
    PilotScreen* screen_ = nullptr;
};

class GameList : public FileList {
public:
    GameList(GameEngine* facade, PilotScreen* holder) : FileList(facade, -1), screen_(holder) {}
    void click() override;
    void select(std::int32_t index) override;
    PilotScreen* screen_ = nullptr;
};

class ScenarioCycle : public CycleButton {
public:
    ScenarioCycle(GameEngine* facade, PilotScreen* holder) : CycleButton(facade, -1), screen_(holder) {}
    void select(std::int32_t index) override;
    PilotScreen* screen_ = nullptr;
};

class PilotScreen : public MenuScreen {
public:
    enum Command : std::int32_t { kCancel = 23, kAccept = 24, kDelete = 25, kRename = 26 };
    enum GameKind : std::int32_t { kCampaign = 1, kInstantAction = 2, kMultiplayer = 3, kTraining = 4 };
    // The registered size of the old screen object, by which the facade widens it.
    static constexpr std::uint32_t kOldSize = 78212;
    // Key codes: Delete, and Ctrl+R.
    static constexpr std::int32_t kKeyDelete = 211;
    static constexpr std::int32_t kKeyCtrlR = 0x200 + 19;

    PilotScreen(GameEngine* facade, std::int32_t screen_handle);
    ~PilotScreen() override;

    void update_screen(double dt) override;
    void on_command(std::int32_t command, std::uint32_t a, std::uint32_t b) override;

    // Rebuilds the pilot list, selecting `pilot` (else the current pilot);
    // with `ask` and no pilot at all, the new pilot bar starts editing.
    void fill_pilots(bool ask, PilotFile* pilot);
    // Rebuilds the game list (or the training cycles) for the game kind.
    void show_games();
    // Every live pilot screen forgets its current pilot (the pilots folder changes).
    static void forget_current_pilot_everywhere();
    // The pilot state's set-up of the kind: kind, game list, cycles, games.
    void set_kind(std::int32_t kind);

    // ---- What the controls do.
    void pilot_selected(std::int32_t index);
    void scenario_selected(std::int32_t index);
    void finish_new_pilot(bool by_enter);
    void escape_new_pilot();
    void finish_rename();
    void cancel_rename();
    void start_rename();
    void delete_pilot();
    // Ends a pending edit as a list pick would; true when still editing afterwards.
    bool finish_pending_edit();
    bool editing() const { return new_bar.editing != 0 || rename_bar.editing != 0; }
    // The selected row's text when it is one of the main game's pilots on offer; empty otherwise.
    std::string selected_main_game_pilot() const;
    // Brings the main game's pilot over; the pilot, or null (logged and told).
    PilotFile* bring_from_main_game(const std::string& name);
    // The current pilot changes (the game list follows).
    void make_current(PilotFile* pilot);
    // The game's current pilot (and the old global) becomes `pilot`; the state is popped with `value`.
    void leave_with(PilotFile* pilot, std::int32_t value);

    std::uint8_t selecting = 0;
    SlideButton cancel_button;
    SlideButton accept_button;
    ShellButton delete_button;
    ShellButton rename_button;
    RenameBar rename_bar;
    NewPilotBar new_bar;
    PilotList pilot_list;
    qtwod::Image lines_image;
    qtwod::Image lines2_image;
    GameList game_list;
    ScenarioCycle scenario_cycle;
    CycleButton description_cycle;
    CycleButton result_cycle;
    std::int32_t game_kind = 0;
    PilotFile* current = nullptr;
    bool bound = false;
    // The main game's pilots offered at the last fill.
    std::vector<std::string> offered;
};

}  // namespace korv3
