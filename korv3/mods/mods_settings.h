#pragma once
// The process-wide settings of the MODS flow: what the start-up (`program`),
// the game session (`run`) and the engine facade hand the shell, the MODS
// screens and the editor before the menus appear, and the function objects
// through which the MODS screens reach what they cannot call themselves
// (starting a mission in the running engine, starting the program again into
// a campaign entry). Each is built empty on first use (texts and lists empty,
// flags false, the id 0, function objects empty) and lives until the program
// ends; none is saved. Main thread only.
//
// The system dialogs of the MODS screens are mods_screen_hooks
// (mods_screen_hooks.h); whether the main menu offers MODS is the engine
// facade's mods_menu_enabled.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korv3 {

// The write folder the mods code works in: the folder that holds "mods" and
// "campaigns". Written once by `program`.
std::string& mods_write_folder();

// The old game's install folder that this game session plays: the MODS
// screen's mission lists, INFO's reports, adding and exporting mods compare
// with it. Written by `run` at each game session's start.
std::string& mods_install_folder();

// The folder names of the mods mounted in this run, in mount order. Written
// once by `program`, with the list the mount was given.
std::vector<std::string>& mods_mounted_names();

// The id under which the menus hold the MODS screen; 0 when there is none.
std::uint32_t& mods_screen_id();

// The key of the campaign the MODS screen shows chosen when it is built
// (--mods-entry); empty for none.
std::string& mods_entry_at_start();

// A one-shot request: the shell opens MODS the next time the main state is
// entered, which clears it.
bool& open_mods_at_start();

// Starts a campaign entry's mission in the running engine: (entry key, world,
// mission number, problem) -> true when started; false with the problem.
using ModsMissionStart = std::function<bool(const std::string& key, const std::string& world,
                                            std::int32_t mission, std::string& problem)>;
// With editing allowed (--edit), and without. Written by the engine facade.
ModsMissionStart& mods_edit_mission_start();
ModsMissionStart& mods_play_mission_start();

// The in-game editor's part of such a start: (campaign key, what to run when
// the mission's record ends, 1 to open the editor at once). The net editor's
// module fills it when it is installed; none, the start runs no editor step.
using ModsEditBegin =
    std::function<void(const std::string& campaign, std::function<void()> on_end, int open_at_start)>;
ModsEditBegin& mods_edit_begin_call();

// Starts the program again into a campaign entry: (key, problem).
using ModsEntryRestart = std::function<bool(const std::string& key, std::string& problem)>;
ModsEntryRestart& mods_restart_into_entry();
// ...to play one of its missions: (key, world, mission number, problem).
using ModsMissionRestart = std::function<bool(const std::string& key, const std::string& world,
                                              std::int32_t mission, std::string& problem)>;
ModsMissionRestart& mods_restart_into_mission();
// The Instant Action and the multiplayer mods screens' restart: (into their
// entry "ia" or "mp", with its ticked mods; else a plain start on that menu,
// the pilot to pick then, problem).
using ModsMenuRestart = std::function<bool(bool into_entry, const std::string& pilot, std::string& problem)>;
ModsMenuRestart& ia_mods_restart();
ModsMenuRestart& mp_mods_restart();

// The pilot to pick on the first visit of the main menu after a restart from
// the mods screens (--entry-pilot); empty for none. Written by the session.
std::string& entry_pilot_to_pick();
// The ids of the Instant Action and the multiplayer mods screens' menu
// states: made by the first IAMODS (MPMODS) press in a stay in the main menu
// and reused by the later ones; 0 again once the main menu's state is left,
// which has the engine destroy the state.
std::uint32_t& ia_mods_state_id();
std::uint32_t& mp_mods_state_id();
// A one-shot request: the main menu goes on to multiplayer when it is next
// entered, which clears it (--open-mp without an entry).
bool& open_on_multiplayer();

// Set by the main state when the pilot it picked is for multiplayer; the
// multiplayer state's next entry goes on with the current pilot instead of
// asking, and clears it.
bool& pilot_picked_for_multiplayer();

// What the readers say when one of the function objects above is empty.
inline constexpr char kNoRestartHere[] = "the game cannot start again from here";
inline constexpr char kNoMissionStartHere[] = "the mission cannot be started here";

// `program`'s part, once: the write folder, the mounted names, the MODS
// screen's chosen campaign and the request to open MODS, with their log lines.
void set_mods_settings_at_start(const std::string& write_folder, const std::vector<std::string>& mounted,
                                const std::string& mods_entry, bool open_mods);

// Ticks or unticks `name`: the first equal element removed, else `name` appended.
void list_toggle_name(std::vector<std::string>& names, const std::string& name);
// Moves the first element equal to `name` by `step` places (swapping with the
// element there); false, nothing changed, when the name is missing or the
// place lies outside the list.
bool list_move_name(std::vector<std::string>& names, const std::string& name, std::int32_t step);

}  // namespace korv3
