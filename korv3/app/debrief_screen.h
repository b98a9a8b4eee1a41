#pragma once
// The debriefing, shown by the win state after a mission: the mission's
// title, number line and play time, a card for the player and up to three
// lancemates, the score breakdown (objectives, bonuses, mission score,
// campaign total, each pilot's total), the rank the score earns and the
// salvage. CONTINUE, REPLAY and ABORT act by the kind of game. Laid out from
// "dlgWin.qrd", section "WINMENU".
//
// What the screen shows comes from one record of the facade's answers,
// gathered when the screen is made, so that a test can hand in a fixture.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qtwod/primitives.h"
#include "korv3/app/lance_card.h"
#include "korv3/app/menu_screens.h"
#include "korv3/app/store_list.h"
#include "korv3/sound/menu_sounds.h"

namespace korv3 {

// One mech of the mission as the debriefing reads it: the six score words are
// the first and second tallies, a further one, the bonus points and the two
// that sum into the bonus rows.
struct DebriefMember {
    std::uint32_t vehicle = 0;
    std::uint8_t is_player = 0;
    std::uint32_t side = 0;
    std::int32_t lancemate = -1;
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::int32_t further = 0;
    std::int32_t bonus = 0;
    std::int32_t sum_a = 0;
    std::int32_t sum_b = 0;
    std::string name;
};

struct DebriefObjective {
    std::string name;
    bool shown = false;
    bool completed = false;
};

// The facade's answers the debriefing is built from.
struct DebriefFacts {
    // 0 lab, 1 campaign, 2 Instant Action, 3 multiplayer, 4 training.
    std::int32_t game_kind = 0;
    // Started from the MODS screen.
    bool mods_mission = false;
    float mission_time = 0.0f;
    bool failed = false;
    bool mission_ended = false;
    bool score_disqualified = false;
    // The Instant Action game's mode, wave and count.
    std::int32_t ia_mode = 0;
    std::int32_t ia_wave = 0;
    std::int32_t ia_count = 0;
    std::int32_t campaign_total = 0;
    // The lancemates' earlier scores by rank slot (0 the player).
    std::array<std::int32_t, 4> lancemate_scores{};
    std::uint32_t ally_mask = 0;
    std::vector<DebriefMember> squad;
    std::array<std::vector<DebriefObjective>, 2> objectives;
    // The game's text of kind 12 (the Instant Action game's name).
    std::string kind12_text;
    // A vehicle's status for its card's damage diagram; none gives no diagram values.
    LanceCard::StatusSource mech_status;
};

// What the facade answers now for the running mission and the current game.
DebriefFacts gather_debrief_facts(GameEngine* engine);

// "%02d:%02d:%02d" of a play time; with the fixes off the seconds count
// from the start of the minute of the whole time, as the old game's did.
std::string debrief_play_time(float seconds, bool fixes);
// The Instant Action bonus of the game's three numbers.
std::int32_t ia_bonus(std::int32_t mode, std::int32_t wave, std::int32_t count, bool won);

// The debriefing's title control: its labels 1 to 3 show the title, the
// mission line and the play time.
class WinTitle : public HelpButton {
public:
    using HelpButton::HelpButton;
    void set_lines(const std::string& title, const std::string& mission_line, const std::string& play_time);
};

class DebriefScreen : public MenuScreen {
public:
    enum Command : std::int32_t { kContinue = 0, kReplay = 1, kAbort = 2 };
    static constexpr std::int32_t kCards = 4;

    // Escape is ABORT, Return CONTINUE.
    qtwod::Control* escape_button() override { return buttons[kAbort].get(); }
    qtwod::Control* return_button() override { return buttons[kContinue].get(); }

    // A member's card: its button, the labels it shows and the vehicle.
    struct Card {
        explicit Card(GameEngine* facade) : button(facade, -1) {}
        LanceCard button;
        bool shown = false;
        std::uint32_t vehicle = 0;
        std::string name;
        std::string total;   // label 5: first + second tally
        std::string first;   // label 6
        std::string second;  // label 7
    };

    DebriefScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t state_id,
                  std::int32_t first_number, std::int32_t second_number, std::uint8_t* movie_flag,
                  DebriefFacts facts);
    ~DebriefScreen() override;

    void on_command(std::int32_t command, std::uint32_t a, std::uint32_t b) override;
    void continue_campaign();
    // Every summary text in its order, joined by " | ".
    std::string summary_line() const;

    qtwod::Image background_image;
    std::unique_ptr<HelpButton> buttons[3];
    std::vector<std::unique_ptr<Card>> cards;
    RankIcon rank_icon;
    qtwod::Line2D top_rule;
    qtwod::Line2D campaign_rule;
    WinTitle title_control;
    // The title's three labels: title, mission line, play time.
    std::string title;
    std::string mission_line;
    std::string play_time;
    StoreList salvage_list;
    bool salvage_shown = false;
    bool replay_shown = false;
    // The game text ids of CONTINUE's and ABORT's first help part (0: none set),
    // which their help parts show.
    std::int32_t continue_help = 0;
    std::int32_t abort_help = 0;
    std::vector<std::unique_ptr<qtwod::Text>> summary;
    std::uint8_t* movie_flag = nullptr;
    std::int32_t total_score = 0;
    std::array<std::int32_t, 4> pilot_totals{};
    std::uint8_t score_counts = 1;
    std::array<std::uint8_t, 4> total_shown{};
    std::int32_t rank = 0;
    ScreenSounds screen_sounds;
    const std::uint32_t state;
    const DebriefFacts facts;

private:
    void build_cards_and_summary();
    qtwod::Text* add_text(const std::string& text, std::int32_t x, std::int32_t y, const char* font);
    const char* game_text(std::int32_t id) const;
};

// Registers the debriefing's maker with the engine's screen factory.
void register_debrief_screen(GameEngine& engine);

}  // namespace korv3
