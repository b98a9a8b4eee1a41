/*
 * Turns a choice in the game's menus into a fresh start of the process. Each hook prints its line,
 * fills a RestartRequest, files it and then asks the session to exit; the mode or flag in the
 * request decides what the next process opens. The same function fills and empties the
 * process-wide hooks, and a separate step applies the options a restarted process was given to its
 * main menu.
 */
#include "sdlfe/session/mods/restart_hooks.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "korv3/app/game_states.h"
#include "korv3/mods/mods_settings.h"
#include "sdlfe/startup/args.h"
#include "sdlfe/startup/restart.h"

namespace sdlfe {

namespace {

// The Instant Action and the multiplayer mods screens differ only in their
// words and their entry.
struct MenuRestart {
    const char* log_start;  // "kv3: ...'s MODS: starting again "
    const char* into_words;
    const char* plain_words;
    const char* entry;
    std::int32_t mode;
    // Pointer to the request's flag for a plain restart, so one function can serve both screens.
    bool RestartRequest::*open_flag;
};

constexpr MenuRestart kInstantAction = {"kv3: Instant Action's MODS: starting again ",
                                        "into entry ia",
                                        "plain, on Instant Action",
                                        "ia",
                                        2,
                                        &RestartRequest::open_ia};
constexpr MenuRestart kMultiplayer = {"kv3: multiplayer's MODS: starting again ",
                                      "into entry mp",
                                      "plain, on multiplayer",
                                      "mp",
                                      5,
                                      &RestartRequest::open_mp};

// The words are captured by reference, which holds because both tables live as long as the
// process; the exit function is copied.
korv3::ModsMenuRestart menu_restart(const MenuRestart& words, const std::function<void()>& to_exit) {
    return [&words, to_exit](bool into_entry, const std::string& pilot, std::string& /*problem*/) {
        // The last two strings are empty without a pilot: "Ann" ends the line with ", pilot Ann",
        // no pilot adds nothing.
        std::printf("%s%s%s%s\n", words.log_start, into_entry ? words.into_words : words.plain_words,
                    pilot.empty() ? "" : ", pilot ", pilot.c_str());
        RestartRequest request;
        // Either an entry with its mode or the open flag is set, not both; the pilot travels with
        // either.
        if (into_entry) {
            request.entry = words.entry;
            request.mode = words.mode;
        } else {
            request.*words.open_flag = true;
        }
        request.pilot = pilot;
        request_restart(request);
        to_exit();
        return true;
    };
}

}  // namespace

void fill_restart_hooks(const std::function<void()>& to_exit) {
    korv3::StartEntry& start = korv3::start_entry();
    // An empty function can't end a session, so it serves as the signal to drop all hooks and the
    // captures they hold.
    if (!to_exit) {
        korv3::mods_restart_into_entry() = nullptr;
        start.on_leave = nullptr;
        korv3::mods_restart_into_mission() = nullptr;
        korv3::ia_mods_restart() = nullptr;
        korv3::mp_mods_restart() = nullptr;
        return;
    }
    korv3::mods_restart_into_entry() = [to_exit](const std::string& key, std::string& /*problem*/) {
        std::printf("kv3: MODS: starting again into entry %s\n", key.c_str());
        RestartRequest request;
        request.entry = key;
        request.mode = 1;
        request_restart(request);
        to_exit();
        return true;
    };
    // The mode is read now, so the start entry has to be set before the hooks are filled.
    if (start.mode != 0) {
        // Instant Action and multiplayer come back onto the main menu; every
        // other entry onto MODS, on the campaign the editor saved its changes
        // into when it made one.
        start.on_leave = [to_exit] {
            // Looked up again on leaving, since the editor may have set mods_campaign after this
            // callback was made.
            const korv3::StartEntry& left = korv3::start_entry();
            const bool plain = left.mode == 2 || left.mode == 5;
            std::printf("kv3: entry %s left: starting again on %s\n", left.entry.c_str(),
                        plain ? "the main menu" : "MODS");
            RestartRequest request;
            // For modes 2 and 5 the request keeps its defaults, which leads to the plain main
            // menu.
            if (!plain) {
                request.open_mods = true;
                request.mods_entry = left.mods_campaign.empty() ? left.entry : left.mods_campaign;
            }
            request_restart(request);
            to_exit();
        };
    }
    korv3::mods_restart_into_mission() = [to_exit](const std::string& key, const std::string& world,
                                                   std::int32_t mission, std::string& /*problem*/) {
        std::printf("kv3: MODS: starting again into entry %s to play %s mission %d\n", key.c_str(),
                    world.c_str(), static_cast<int>(mission));
        RestartRequest request;
        request.entry = key;
        request.mode = 3;
        request.world = world;
        request.mission = mission;
        request_restart(request);
        to_exit();
        return true;
    };
    korv3::ia_mods_restart() = menu_restart(kInstantAction, to_exit);
    korv3::mp_mods_restart() = menu_restart(kMultiplayer, to_exit);
}

void apply_open_options(const Args& args, const std::function<void()>& open_instant_action) {
    const std::int32_t mode = korv3::start_entry().mode;
    // Only a process started without an entry takes this; with mode 1 the option brings just its
    // pilot.
    if (args.open_mp && mode == 0) {
        korv3::open_on_multiplayer() = true;
        std::printf("kv3: the main menu opens on multiplayer (--open-mp)\n");
    }
    // A campaign entry (mode 1) started without either option leaves the pilot to pick unchanged.
    if (mode == 2 || mode == 5 || args.open_ia || args.open_mp)
        korv3::entry_pilot_to_pick() = args.entry_pilot;
    if (args.open_ia && mode != 2) {
        if (open_instant_action) open_instant_action();
        std::printf("kv3: the main menu opens on Instant Action (--open-ia)\n");
    }
}

}  // namespace sdlfe
