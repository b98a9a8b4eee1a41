#pragma once
// The Instant Action and multiplayer mods screen: the mods of the mods folder
// with their ticks, kept as the mods of the built-in campaign "ia" or "mp".
// The screen changes nothing in the running game: ACCEPT saves the ticks and
// has the game session start the program again into the entry with them (or
// plain when nothing is ticked). Also the values the Instant Action screen,
// the connect screen and this screen share: whether the running game was
// started into an entry, and the "MODS:" summary line.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qtwod/text.h"
#include "korv3/app/mods_list.h"
#include "korv3/app/mods_screen.h"

namespace korv3 {

// Whether the process was started into the entry `key` in its mode: 5 for
// "mp", 2 for every other key.
bool started_in_entry(const std::string& key);

// "MODS: off" for a count of 0, else "MODS: <count> on". A negative count
// stands for the mods laid over the game now: those of the entry's mods.txt
// when the game was started into it, else none.
std::string mods_summary_line(const std::string& write_folder, const std::string& key, std::int32_t count);

class IaModsScreen : public MenuScreen {
public:
    enum Command : std::int32_t { kAccept = 1, kBack = 2, kAllOff = 3 };

    IaModsScreen(GameEngine* facade, std::int32_t screen_handle, bool multiplayer_form);
    ~IaModsScreen() override;

    void on_command(std::int32_t command, std::uint32_t a, std::uint32_t b) override;
    // The summary line and the guidance message from the list's state.
    void refresh();
    // The sentence in the two message lines, and logged.
    void tell(const std::string& text);
    void accept();
    const char* key() const { return multiplayer ? "mp" : "ia"; }

    ModsSlideButton accept_button;
    ModsSlideButton back_button;
    ShellButton all_off_button;
    ModsList mods_list;
    qtwod::Image lines_image;
    ModsLinesImage lines2_image;
    // The screen's copy of LINES2's picture, shown on lines2_image; null when none was made.
    qimg::Image* lines2_picture = nullptr;
    qtwod::Text title;
    qtwod::Text summary;
    qtwod::Text message_line1;
    qtwod::Text message_line2;
    // The entry's mods.txt as read when the screen was built.
    std::vector<std::string> saved_ticks;
    bool started_in_this_entry = false;
    const bool multiplayer;
    // The dialog's layout was found and the controls are bound.
    bool bound = false;
    // Construction is over: the list's own report of its first selection
    // while it is filled is not a command.
    bool built = false;
    // A command is being carried out: the list's report of the selection it
    // makes again while it refills is part of that command, not a new one.
    bool handling = false;
};

// Registers the makers of both forms of the screen for their menu routines.
void register_ia_mods_screen(GameEngine& engine);

}  // namespace korv3
