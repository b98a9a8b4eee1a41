#pragma once
// The score board of a multiplayer game: one record per player and per team,
// each player's kills and deaths, the scores and sort keys derived from them,
// and the lines the HUD, the lobby and the debriefing show, best first.
//
// A player's score is max(kills - deaths, 0); only its low 12 bits sort. In a
// team game (the session's `mp_session_flag`) a team's line comes before its
// players' lines, teams in order of their score; players in order of score,
// then colour.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korv3 {

struct ScoreLine {
    std::string text;
    std::int32_t score = 0;
    std::uint32_t key = 0;
};

struct ScorePlayer {
    std::uint32_t id = 0;
    std::uint32_t team = 0;
    std::string name;
    std::uint32_t colour = 0;  // low 3 bits used
    std::uint32_t second_colour = 0;
    std::int32_t kills = 0;
    std::int32_t deaths = 0;
    ScoreLine* line = nullptr;
    // The lobby's roster: the session's host, the state word of the player's
    // data block (1 in the lab, 2 not ready, 3 ready), its place in the start
    // message (1 to 8; 0 for none) and whether the game said it left.
    std::uint8_t host = 0;
    std::int32_t state = 2;
    std::int32_t slot = 0;
    std::int32_t left = 0;
};

struct ScoreTeam {
    std::uint32_t id = 0;
    std::string name;
    std::uint32_t colour = 0;
    std::int32_t kills = 0;
    ScoreLine* line = nullptr;
    // The lobby's roster: members counted while its list fills, and the
    // first player that joined (the group data's first word).
    std::int32_t members = 0;
    std::uint32_t leader = 0;
};

class ScoreBoard {
public:
    // Adding players and teams is the lobby's; each gets a line of its own.
    ScorePlayer* add_player(std::uint32_t id, std::uint32_t team, const std::string& name, std::uint32_t colour,
                            std::uint32_t second_colour);
    ScoreTeam* add_team(std::uint32_t id, const std::string& name, std::uint32_t colour);
    void remove_player(std::uint32_t id);

    void recount();
    void build_lines(std::int32_t name_width, std::int32_t number_width);
    void set_text(const std::vector<std::string>& texts);
    void clear();

    ScorePlayer* player(std::uint32_t id) const;
    ScoreTeam* team(std::uint32_t id) const;
    std::uint32_t player_team(std::uint32_t id) const;
    std::uint32_t player_colour(std::uint32_t id) const;
    bool in_team(std::uint32_t id, std::uint32_t team) const;
    std::uint32_t colour_of(std::uint32_t id) const;
    std::uint32_t second_colour_of(std::uint32_t id) const;
    std::int32_t add_kills(std::uint32_t id, std::int32_t n);
    std::int32_t set_kills(std::uint32_t id, std::int32_t n);
    std::int32_t add_deaths(std::uint32_t id, std::int32_t n);
    std::int32_t set_deaths(std::uint32_t id, std::int32_t n);
    std::int32_t kills(std::uint32_t id) const;
    std::int32_t deaths(std::uint32_t id) const;
    std::int32_t score(std::uint32_t id);

    std::vector<std::unique_ptr<ScoreLine>> lines;
    std::vector<std::unique_ptr<ScorePlayer>> players;
    std::vector<std::unique_ptr<ScoreTeam>> teams;
    std::int32_t top_score = 0;
    std::int32_t top_count = 0;
    std::string text;
};

}  // namespace korv3
