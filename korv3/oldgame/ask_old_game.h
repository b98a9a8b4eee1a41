#pragma once
// Settling which install of the old game the game plays from when the one it
// was given does not hold the old game's files: the guessed folders first,
// then, when allowed, the first-run box that asks the player to browse to the
// old game's program until a real install is chosen or the player gives up.
//
// The box, the file picker and the wait for the picker's answer are services
// the front end installs; without them the box counts as one that cannot be
// shown.

#include <functional>
#include <string>
#include <vector>

namespace korv3 {

// One filter of the file picker: a name and a ";"-separated extension pattern.
struct PickerFilter {
    const char* name;
    const char* pattern;
};

struct OldGamePrompts {
    // Shows the information box with the title, the message and the buttons
    // "Quit" (id 0, Escape) and "Browse..." (id 1, Return); answers the id
    // chosen, or -1 when the box could not be shown.
    std::function<int(const std::string& title, const std::string& message)> box;
    // Opens the picker for one file and returns at once; `answer` is called
    // once, later and possibly on another thread, with the first chosen path,
    // or null when the player cancelled or the picker failed. `start` empty:
    // the system's choice of folder.
    std::function<void(const std::vector<PickerFilter>& filters, const std::string& start,
                       std::function<void(const char* path)> answer)>
        pick_file;
    // Waits for an event for at most the milliseconds and drops it.
    std::function<void(int ms)> wait;
};

// Installs the front end's services (empty members: none).
void set_old_game_prompts(OldGamePrompts prompts);

// `given` when it holds the old game's files (`changed` false); otherwise
// (`changed` true) the first guessed folder of the old game, then of `extra`,
// that holds them; otherwise, with `may_ask`, the folder the player picks in
// the first-run box; otherwise empty.
std::string ask_for_old_game(const std::string& given, const std::vector<std::string>& extra, bool may_ask,
                             bool* changed);

}  // namespace korv3
