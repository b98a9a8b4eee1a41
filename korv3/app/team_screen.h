#pragma once
// The team screen: the small screen the lobby opens over itself to name a new
// team and pick its skin among those no team uses yet, or only to pick a skin
// (the own one, or the own team's in a team game). Its mode comes from the
// lobby's three request bytes when it opens. Plain members, as the lobby's,
// shown on the controls of the MULTIPLAYER_NEW_TEAM_DIALOG section.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "korv3/app/lobby_screen.h"
#include "korv3/app/menu_screens.h"

namespace korv3 {

// The characters a team name may not hold, and its longest length.
inline constexpr const char* kTeamNameRefused = ":|\\<>/?\"*";
inline constexpr std::size_t kTeamNameMost = 24;

class TeamScreen : public MenuScreen {
public:
    TeamScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t owner_address);
    ~TeamScreen() override;
    // The bound controls' values into the members, and the members onto the
    // controls; both nothing while the section was not read.
    void read_controls();
    void show_state();

    void on_command(std::int32_t command, std::uint32_t value, std::uint32_t argument) override;
    void open(LobbyScreen* lobby);
    void accept();
    // Types the text into the name bar: refused characters are left out and
    // the bar holds at most 24 characters.
    void type_name(const std::string& typed);
    // "popup_box%d" with the selected skin (0 without one).
    std::string preview() const;

    std::uint32_t owner = 0;
    LobbyScreen* lobby = nullptr;
    std::string name;
    bool name_shown = true;
    LobbyCheck join;
    LobbyCycle skins;
    std::string preview_picture;
    // The message text of the last refusal (485 empty, 486 taken); 0 for none.
    std::int32_t refused = 0;

    // The drawn controls.
    bool bound = false;
    ShellButton cancel_widget, ok_widget;
    ShellEditBar name_widget;
    InvertCheck join_widget{-1};
    CycleButton skin_widget;
    qtwod::Image skin_picture;
    // A still of the screen under the team screen (the lobby), taken when it
    // opens, shown behind its controls and let go at OK, CANCEL or the end.
    qtwod::Image backdrop;
    void release_backdrop();

private:
    void run_command(std::int32_t command);
    bool showing_ = false;
    std::string drawn_picture_;
};

}  // namespace korv3
