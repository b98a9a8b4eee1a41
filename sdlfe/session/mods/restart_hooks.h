#pragma once
// How the game starts itself again from its menus. A campaign entry, and the
// Instant Action and multiplayer entries with their mods, are played only in
// a process started into them (their mods are mounted at start-up), so the
// MODS screens and leaving an entry never switch in place: each of these
// functions logs what it does, files a restart request for `main` and ends
// the session through the application's exit state.
//
// Main thread only; the hooks are process-wide (korv3/mods/mods_settings.h
// and the start entry's leave callback) and capture the session's
// application, so the session empties them again before it ends.

#include <functional>

namespace sdlfe {

struct Args;

// Fills, in this order and each replacing what it held: the MODS screen's
// restart into an entry; the start entry's leave callback, only when the
// process was started into an entry (its mode is not 0); the MODS screen's
// restart into one of an entry's missions; the Instant Action and the
// multiplayer mods screens' restarts. Each calls `to_exit` (switch the
// application to its exit state) after filing its request, and every one
// but the leave callback answers true without writing its problem text.
// Empty `to_exit`: all five are emptied again (the session's end).
void fill_restart_hooks(const std::function<void()>& to_exit);

// --open-mp, --open-ia and the pilot they and the Instant Action and
// multiplayer entries bring: --open-mp without an entry sets the main menu's
// open-on-multiplayer flag, --open-ia (unless the entry is Instant Action
// itself, which opens it anyway) calls `open_instant_action` (the
// application's pending request), each with its line; the pilot to pick is
// --entry-pilot's name. Call after the application's start-up.
void apply_open_options(const Args& args, const std::function<void()>& open_instant_action);

}  // namespace sdlfe
