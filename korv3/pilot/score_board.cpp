/*
 * Keeps the players and teams of a game with their kills and deaths, and turns them into sorted
 * lines of text. Each player and team points at a line that the board's list of lines owns.
 * Changing a count recounts at once, which refreshes scores and sort keys; building the lines then
 * makes the texts from those scores and sorts by those keys, so it relies on a recount having run.
 * The session flag, read afresh on each call, chooses between a plain list of players and teams
 * with their members.
 */
#include "korv3/pilot/score_board.h"

#include <algorithm>
#include <cstdio>

#include "korv3/net/session.h"

namespace korv3 {

namespace {

// Kills less deaths, held between 0 and INT32_MAX: 3 kills and 5 deaths score 0. The 64-bit
// difference cannot overflow even for extreme counts.
std::int32_t player_score(const ScorePlayer& p) {
    const std::int64_t s = static_cast<std::int64_t>(p.kills) - p.deaths;
    return s > 0 ? static_cast<std::int32_t>(std::min<std::int64_t>(s, INT32_MAX)) : 0;
}

std::string cut(std::string text, std::int32_t width) {
    if (width < 0) width = 0;
    if (text.size() > static_cast<std::size_t>(width)) text.resize(static_cast<std::size_t>(width));
    return text;
}

// Blanks added before the cut make short numbers fill the column: 12 at width 5 gives "12" and
// three blanks. A number wider than the column loses its last digits.
std::string number_column(std::int32_t value, std::int32_t width) {
    return cut(std::to_string(value) + "             ", width);
}

}  // namespace

ScorePlayer* ScoreBoard::add_player(std::uint32_t id, std::uint32_t team_id, const std::string& name,
                                    std::uint32_t colour, std::uint32_t second_colour) {
    auto p = std::make_unique<ScorePlayer>();
    p->id = id;
    p->team = team_id;
    p->name = name;
    p->colour = colour;
    p->second_colour = second_colour;
    lines.push_back(std::make_unique<ScoreLine>());
    // A plain pointer is enough: sorting or growing the list moves the owning pointers, not the
    // line itself. It holds until the line is erased.
    p->line = lines.back().get();
    players.push_back(std::move(p));
    return players.back().get();
}

ScoreTeam* ScoreBoard::add_team(std::uint32_t id, const std::string& name, std::uint32_t colour) {
    auto t = std::make_unique<ScoreTeam>();
    t->id = id;
    t->name = name;
    t->colour = colour;
    lines.push_back(std::make_unique<ScoreLine>());
    t->line = lines.back().get();
    teams.push_back(std::move(t));
    return teams.back().get();
}

void ScoreBoard::remove_player(std::uint32_t id) {
    for (auto it = players.begin(); it != players.end(); ++it) {
        if ((*it)->id != id) continue;
        ScoreLine* line = (*it)->line;
        // The list owns the line, so it must be erased as well as the player, or it would stay on
        // the board with no player behind it.
        std::erase_if(lines, [line](const std::unique_ptr<ScoreLine>& l) { return l.get() == line; });
        players.erase(it);
        return;
    }
}

void ScoreBoard::recount() {
    if (mp_session_flag == 0) {
        for (const auto& p : players) {
            if (!p->line) continue;
            const std::int32_t s = player_score(*p);
            p->line->score = s;
            // Score above colour, so colour only breaks ties: score 5 with colour 2 gives (2 + 40)
            // * 2 = 84. The key takes the low 12 bits of the score, so it follows the score's
            // order from 0 to 4095.
            p->line->key = ((p->colour & 7u) | ((static_cast<std::uint32_t>(s) & 0xFFFu) << 3)) << 1;
        }
        return;
    }
    for (const auto& t : teams) {
        if (!t->line) continue;
        std::int32_t kills_total = 0;
        std::int32_t score_total = 0;
        for (const auto& p : players) {
            if (p->team != t->id) continue;
            // Added as unsigned so that a huge total wraps instead of overflowing a signed
            // integer.
            kills_total = static_cast<std::int32_t>(static_cast<std::uint32_t>(kills_total) + p->kills);
            score_total = static_cast<std::int32_t>(static_cast<std::uint32_t>(score_total) + player_score(*p));
        }
        t->kills = kills_total;
        t->line->score = score_total;
    }
    for (const auto& t : teams) {
        if (!t->line) continue;
        const std::uint32_t a = static_cast<std::uint32_t>(t->line->score) & 0xFFFu;
        const std::uint32_t c = t->colour & 7u;
        // 65552 is 65536 + 16, which puts the team's score both in the high bits and where a
        // member's own score goes. The final 1 lifts the team above a member holding the whole
        // score: with score 5 and colour 2 the team gets 327765, that member 327764.
        t->line->key = a * 65552u + c * 2u + 1u;
        for (const auto& p : players) {
            if (p->team != t->id || !p->line) continue;
            const std::int32_t s = player_score(*p);
            p->line->score = s;
            // The team's score leads the key, so members follow their team's rank before their own
            // score. In that same team a member with score 3 gets 327732.
            p->line->key = ((a << 15) | c | ((static_cast<std::uint32_t>(s) & 0xFFFu) << 3)) << 1;
        }
    }
}

void ScoreBoard::build_lines(std::int32_t name_width, std::int32_t number_width) {
    // The top score starts at 0, so players with 0 count as sharing the top until someone scores
    // more. Scores 0, 3, 3 end with a top score of 3 and a count of 2.
    top_score = 0;
    top_count = 0;
    auto player_line = [&](ScorePlayer& p, const char* name_format) {
        if (!p.line) return;
        if (p.line->score > top_score) {
            top_score = p.line->score;
            top_count = 1;
        } else if (p.line->score == top_score) {
            ++top_count;
        }
        char name[512];
        std::snprintf(name, sizeof name, name_format, p.name.c_str());
        // The blanks in the name format pad a short name before it is cut to the column's width.
        // Deaths come last and need no padding.
        p.line->text = cut(name, name_width) + " " + number_column(p.line->score, number_width) +
                       number_column(p.kills, number_width) + std::to_string(p.deaths);
    };
    if (mp_session_flag != 0) {
        for (const auto& t : teams) {
            if (!t->line) continue;
            char head[256];
            std::snprintf(head, sizeof head, "%s ( %d )", t->name.c_str(), t->line->score);
            t->line->text = head;
            for (const auto& p : players) {
                if (p->team == t->id) player_line(*p, "  %s                  ");
            }
        }
    } else {
        for (const auto& p : players) player_line(*p, "%s                        ");
    }
    // Highest key first; lines with equal keys keep the order they had before.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::unique_ptr<ScoreLine>& a, const std::unique_ptr<ScoreLine>& b) {
                         return a->key > b->key;
                     });
}

void ScoreBoard::set_text(const std::vector<std::string>& texts) {
    text.clear();
    for (const std::string& t : texts) {
        text += t;
        text += '\n';
    }
}

void ScoreBoard::clear() {
    players.clear();
    teams.clear();
    lines.clear();
}

ScorePlayer* ScoreBoard::player(std::uint32_t id) const {
    for (const auto& p : players) {
        if (p->id == id) return p.get();
    }
    return nullptr;
}

ScoreTeam* ScoreBoard::team(std::uint32_t id) const {
    for (const auto& t : teams) {
        if (t->id == id) return t.get();
    }
    return nullptr;
}

std::uint32_t ScoreBoard::player_team(std::uint32_t id) const {
    const ScorePlayer* p = player(id);
    return p ? p->team : 0;
}

// The player's own colour even in a session, unlike colour_of, which then gives the team's.
std::uint32_t ScoreBoard::player_colour(std::uint32_t id) const {
    const ScorePlayer* p = player(id);
    return p ? p->colour : 0;
}

// Tells a missing player from one in team 0, which player_team answers alike.
bool ScoreBoard::in_team(std::uint32_t id, std::uint32_t team_id) const {
    for (const auto& p : players) {
        if (p->id == id && p->team == team_id) return true;
    }
    return false;
}

namespace {

// A player's colour or second colour (`own`); in a session every member of a
// team shows its team's colour. 0 for no player (or no team).
std::uint32_t shown_colour(const ScoreBoard& board, std::uint32_t id, std::uint32_t ScorePlayer::*own) {
    const ScorePlayer* p = board.player(id);
    if (!p) return 0;
    if (mp_session_flag != 0) {
        const ScoreTeam* t = board.team(p->team);
        return t ? t->colour : 0;
    }
    return p->*own;
}

// Sets a player's count, or adds to it (wrapping as the old 32-bit sum
// did), then recounts: the new count, or -1 for no player.
std::int32_t change_count(ScoreBoard& board, std::uint32_t id, std::int32_t ScorePlayer::*count,
                          std::int32_t n, bool add) {
    ScorePlayer* p = board.player(id);
    if (!p) return -1;
    p->*count =
        add ? static_cast<std::int32_t>(static_cast<std::uint32_t>(p->*count) + static_cast<std::uint32_t>(n))
            : n;
    // Brings line scores and keys up to date; the texts change at the next build_lines.
    board.recount();
    return p->*count;
}

}  // namespace

std::uint32_t ScoreBoard::colour_of(std::uint32_t id) const {
    return shown_colour(*this, id, &ScorePlayer::colour);
}

std::uint32_t ScoreBoard::second_colour_of(std::uint32_t id) const {
    return shown_colour(*this, id, &ScorePlayer::second_colour);
}

std::int32_t ScoreBoard::add_kills(std::uint32_t id, std::int32_t n) {
    return change_count(*this, id, &ScorePlayer::kills, n, true);
}

std::int32_t ScoreBoard::set_kills(std::uint32_t id, std::int32_t n) {
    return change_count(*this, id, &ScorePlayer::kills, n, false);
}

std::int32_t ScoreBoard::add_deaths(std::uint32_t id, std::int32_t n) {
    return change_count(*this, id, &ScorePlayer::deaths, n, true);
}

std::int32_t ScoreBoard::set_deaths(std::uint32_t id, std::int32_t n) {
    return change_count(*this, id, &ScorePlayer::deaths, n, false);
}

std::int32_t ScoreBoard::kills(std::uint32_t id) const {
    const ScorePlayer* p = player(id);
    return p ? p->kills : -1;
}

std::int32_t ScoreBoard::deaths(std::uint32_t id) const {
    const ScorePlayer* p = player(id);
    return p ? p->deaths : -1;
}

// In a session this is the score of the player's team, or -1 without a player, team or line.
// Otherwise it is the plain difference, which may be negative where the line shows 0: 3 kills and
// 5 deaths give -2.
std::int32_t ScoreBoard::score(std::uint32_t id) {
    const ScorePlayer* p = player(id);
    if (mp_session_flag != 0) {
        recount();
        if (!p) return -1;
        const ScoreTeam* t = team(p->team);
        return t && t->line ? t->line->score : -1;
    }
    if (!p) return 0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p->kills) - static_cast<std::uint32_t>(p->deaths));
}

}  // namespace korv3
