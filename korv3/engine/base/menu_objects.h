#pragma once
// The menu screens and menu states as the engine facade keeps them. The ported
// game code names a menu screen or state by an address in the old program's
// address space (its old address); the facade makes each by the old routine
// that built it, records it under that address and routes the old virtual
// calls on it. The screens and states themselves belong to the shell, which
// answers these two small interfaces and registers its makers with the facade.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace qrdr {
struct Node;
}

namespace korv3 {

class LabScreenCalls;
class MenuStateCalls;
class MultiplayerGame;

// The pages of the multiplayer game-menu state: the page shown (1 connect,
// 2 lobby, 3 team, 0 none yet), whether it is being entered, and the old
// address of each page's screen (0 until it is made).
struct MultiplayerPages {
    std::int32_t page = 0;
    bool enter = false;
    std::uint32_t screens[3] = {0, 0, 0};
};

// What the facade asks of a menu screen beyond a dialog's update and activation.
class MenuScreenCalls {
public:
    virtual ~MenuScreenCalls() = default;
    // Old offset 0x00: one update of the screen with the frame's seconds.
    virtual void update_screen(double dt) = 0;
    // Old offset 0x10: false fills the controls from the settings, true writes them back.
    virtual void exchange(bool save) = 0;
    // Old offsets 0x18 and 0x1c: the done flag the old code polls.
    virtual std::uint8_t set_done(std::uint8_t value) = 0;
    virtual std::uint8_t done() const = 0;
    // Whether this is the main menu, whose buttons answer inside its range.
    virtual bool is_main_menu() const { return false; }
    // The main menu's reader record; null from every other screen.
    virtual qrdr::Node* menu_record() { return nullptr; }
    // The main menu's two selection values; false (nothing written) from
    // every other screen.
    virtual bool selection_values(std::int32_t*, std::int32_t*) { return false; }
    // Presses the main menu's button `index` (0..6).
    virtual void press_button(std::int32_t) {}
    // The popup state held `inner` bytes into the screen's range (the controls
    // screen's two popups); null for none.
    virtual MenuStateCalls* popup_state(std::uint32_t) { return nullptr; }
    // The briefing screen: restarts its script from the first item; detaches
    // (false) or attaches (true) its own mouse cursor. False from every other screen.
    virtual bool restart_briefing() { return false; }
    virtual bool briefing_cursor(bool) { return false; }
    // The Instant Action screen fills its lists; false from every other screen.
    virtual bool fill_action_lists() { return false; }
    // The connect screen takes the pilot's handle and name, the lobby the
    // pilot's handle and multiplayer game; false from every other screen.
    virtual bool take_pilot(std::uint32_t /*pilot*/, const char* /*name*/, MultiplayerGame* /*game*/) {
        return false;
    }
    // The lobby is told the mech lab returned; false from every other screen.
    virtual bool lab_returned() { return false; }
    // The lobby's score lines as its scores list shows them (the last game's);
    // null from every other screen.
    virtual const std::vector<std::string>* score_rows() const { return nullptr; }
    // The pause screen stops its two sounds; false from every other screen.
    virtual bool stop_sounds() { return false; }
    // The mech lab screen's own calls; null from every other screen.
    virtual LabScreenCalls* lab_calls() { return nullptr; }
};

// What the facade asks of the mech lab's screen.
class LabScreenCalls {
public:
    virtual ~LabScreenCalls() = default;
    // A line in the screen's message line.
    virtual void show_message(const char* text) = 0;
    // The body location (1-8) whose header the assigned list has selected; -1 for none.
    virtual std::int32_t selected_location() = 0;
    virtual void refresh_current() = 0;
    virtual void open_page(std::int32_t page) = 0;
    // The row of the unassigned list placed into the current configuration,
    // and the row of the assigned list given back to the store.
    virtual void place_item(std::int32_t row) = 0;
    virtual void remove_item(std::int32_t row) = 0;
};

// What the facade asks of the mech lab's state while it is entered.
class LabStateCalls {
public:
    virtual ~LabStateCalls() = default;
    // Makes mech `index` of the lab's game the one being edited.
    virtual bool select_mech(std::int32_t index) = 0;
    // The old address of the lab's screen (0 for none).
    virtual std::uint32_t screen_address() const = 0;
    // The handle of the mech record being edited (0 for none).
    virtual std::uint32_t current_mech_record() = 0;
};

// What the facade asks of a menu state.
class MenuStateCalls {
public:
    virtual ~MenuStateCalls() = default;
    // Old offset 40: the player asked to leave the state.
    virtual void back() = 0;
    // The old address of the state's screen (0 for none).
    virtual std::uint32_t& menu_screen_address() = 0;
    // Forgets every screen address the state keeps, so that deleting it deletes no screen.
    virtual void forget_screens() { menu_screen_address() = 0; }
    // Lets the state's screen go (the credits and MODS states' leave).
    virtual void release_screen() {}
    // The multiplayer state's pages; null for every other state.
    virtual MultiplayerPages* multiplayer_pages() { return nullptr; }
    // The pilot state shows its screen in a mode; false from every other state.
    virtual bool set_screen_mode(std::int32_t) { return false; }
    // The Load state's movie player (an engine movie handle, 0 for none); null from every other state.
    virtual std::uint32_t* movie_handle() { return nullptr; }
    // The Win state's sound, by name (its win bank's, empty before one was
    // chosen); null from every other state.
    virtual const char* win_sound_name() { return nullptr; }
};

// What the facade asks of the current briefing screen while a mission loads.
class BriefingScreenCalls {
public:
    virtual ~BriefingScreenCalls() = default;
    // Shows the reallocation list (when it has items) or hides it.
    virtual void show_reallocation(bool show) = 0;
    virtual void rerun_reallocation() = 0;
    // A line on the screen's debug box.
    virtual void briefing_line(const char* text) = 0;
    // The load fraction (0-1) the transport slider moves to.
    virtual void set_progress(float fraction) = 0;
    // Starts the briefing script from its first step.
    virtual void start_script() = 0;
};

// What the facade asks of the quit box of a multiplayer mission beyond a
// dialog's update and activation.
class QuitBoxCalls {
public:
    virtual ~QuitBoxCalls() = default;
    // Shows the box (or, with the fixes on, closes a shown one).
    virtual void toggle() = 0;
    // Y accepts and N cancels while the box is shown; the answer.
    virtual std::int32_t handle_keys() = 0;
};

// A row of the menu routine table.
enum class MenuRoutineKind : std::uint8_t { kScreen, kState };

struct MenuRoutineRow {
    std::uint32_t routine;
    MenuRoutineKind kind;
    // The shell's maker, by the name the facade looks it up under.
    const char* factory;
    // The class of the screen, or the state's display name.
    const char* name;
    std::uint32_t old_size;
    // The options state's or game-menu state's kind; the mods list's flag.
    std::int32_t variant;
};

// The row of `routine`, or null for a routine without one.
const MenuRoutineRow* menu_routine_row(std::uint32_t routine);
// The rows in table order, and their count.
const MenuRoutineRow* menu_routine_rows();
std::size_t menu_routine_count();

// Routines that code elsewhere names.
inline constexpr std::uint32_t kMainMenuRoutine = 0x486260;
inline constexpr std::uint32_t kPauseScreenRoutine = 0x492750;
inline constexpr std::uint32_t kCreditsScreenRoutine = 0x4289a0;
// The old global that holds the main menu's old address.
inline constexpr std::uint32_t kMainMenuPointer = 0x00609854;
// The old offsets of the virtual calls the facade routes.
inline constexpr std::uint32_t kCallUpdate = 0x00;
inline constexpr std::uint32_t kCallSetActive = 0x04;
inline constexpr std::uint32_t kCallDelete = 0x08;
inline constexpr std::uint32_t kCallExchange = 0x10;
inline constexpr std::uint32_t kCallSetDone = 0x18;
inline constexpr std::uint32_t kCallDone = 0x1c;
inline constexpr std::uint32_t kCallPress = 0x30;
inline constexpr std::uint32_t kCallBack = 40;

}  // namespace korv3
