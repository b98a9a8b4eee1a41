#pragma once
// What the MODS screens ask of the program around them: the file and folder
// pickers, opening a folder in the file browser and, for tests, the answer to
// which game an imported mod is for. The screens never open a dialog
// themselves; the game session fills these hooks when it starts. A picked
// path arrives later, possibly on another thread, in one locked mailbox that
// the screens poll.

#include <functional>
#include <mutex>
#include <string>

namespace korv3 {

struct ModsScreenHooks {
    // Asks for a mod to add (true: a folder, false: a file); the answer comes
    // through the mailbox. Empty: adding a mod is not possible here.
    std::function<void(bool folder)> pick_mod;
    // Asks where to export a mod, suggesting the file name; the answer comes
    // through the mailbox. Empty: exporting is not possible here.
    std::function<void(const std::string& suggested_name)> pick_export_target;
    // Shows the folder in the file browser; true when it was opened.
    std::function<bool(const std::string& folder)> open_folder;
    // Which game a mod is for: 1 this game, 2 the expansion. Empty: the
    // screen asks the player.
    std::function<int(const std::string& mod_name)> choose_game;
};

// The process-wide record, made on first use with every hook empty.
ModsScreenHooks& mods_screen_hooks();

// Under the mailbox's lock: marks a pick as arrived and keeps its path (empty
// for a cancelled or failed pick). Safe from any thread. False, with one log
// line and the pick lost, when the lock cannot be taken.
bool store_picked_path(const std::string& path);
// The same for a picker that could not be opened at all: no path, and why.
bool store_pick_failure(const std::string& why);

// How the mailbox's lock is taken: by default the mutex's own lock, which
// reports a failure by throwing std::system_error. Tests put in a failing one.
using PickedPathLocker = std::function<void(std::mutex&)>;
PickedPathLocker& picked_path_locker();

// Under the same lock: when a pick has arrived, moves its path into `path`,
// clears the mark and answers true; otherwise false and `path` unchanged.
// `failed`, when given, says whether the picker could not be opened
// (store_pick_failure), with the reason in `why` when that is given too.
bool take_picked_path(std::string& path, bool* failed = nullptr, std::string* why = nullptr);

}  // namespace korv3
