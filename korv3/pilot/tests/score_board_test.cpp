// The multiplayer score board: scores, sort keys, lines and their order.

#include "korv3/pilot/score_board.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korv3/net/session.h"

namespace {

class ScoreBoardTest : public ::testing::Test {
protected:
    // The session flag is a global that turns team scoring on; the free-for-all tests need it back
    // at 0.
    void TearDown() override { korv3::mp_session_flag = 0; }
    static std::vector<std::string> texts(const korv3::ScoreBoard& b) {
        std::vector<std::string> out;
        for (const auto& l : b.lines) out.push_back(l->text);
        return out;
    }
};

TEST_F(ScoreBoardTest, FreeForAllScoresAndKeys) {
    // The key packs the low 12 bits of the score above the low 3 bits of the colour and shifts the
    // whole by one. For 7 kills, 2 deaths and colour 1 that is 5 * 8 + 1 = 41, doubled to 82.
    struct Case {
        std::int32_t kills, deaths;
        std::uint32_t colour;
        std::int32_t score;
        std::uint32_t key;
    };
    const Case cases[] = {
        {3, 5, 2, 0, 4},                          // below zero counts as 0
        {7, 2, 1, (5), ((1u | (5u << 3)) << 1)},  //
        {4096 + 3, 0, 0, 4099, (3u << 3) << 1},   // only the low 12 bits sort
        {10, 0, 15, 10, ((7u | (10u << 3)) << 1)},  // colour's low 3 bits
    };
    for (const Case& c : cases) {
        korv3::ScoreBoard b;
        b.add_player(1, 0, "p", c.colour, 0);
        b.set_kills(1, c.kills);
        b.set_deaths(1, c.deaths);
        const korv3::ScorePlayer* p = b.player(1);
        EXPECT_EQ(p->line->score, c.score) << c.kills;
        EXPECT_EQ(p->line->key, c.key) << c.kills;
        EXPECT_EQ(b.score(1), c.kills - c.deaths) << "free-for-all score() is kills - deaths, may be negative";
    }
}

TEST_F(ScoreBoardTest, TeamsOfEqualScoreSortTogether) {
    korv3::mp_session_flag = 1;
    korv3::ScoreBoard b;
    b.add_team(1, "Red", 2);
    b.add_team(2, "Blue", 1);
    b.add_player(11, 1, "r7", 0, 0);
    b.add_player(12, 1, "r0", 0, 0);
    b.add_player(21, 2, "b4", 0, 0);
    b.add_player(22, 2, "b3", 0, 0);
    b.set_kills(11, 7);
    b.set_kills(21, 4);
    b.set_kills(22, 3);
    // A player's name, with its indent counted in, fills 10 columns and a space follows; score and
    // kills are left-aligned in 4 columns each and deaths come last. Blue's 4 + 3 equals Red's 7,
    // and r0, though in Red, lands below Blue's players with its 0.
    b.build_lines(10, 4);
    EXPECT_EQ(texts(b), (std::vector<std::string>{"Red ( 7 )", "  r7       7   7   0", "Blue ( 7 )",
                                                   "  b4       4   4   0", "  b3       3   3   0",
                                                   "  r0       0   0   0"}));
    EXPECT_EQ(b.score(12), 7) << "a team game answers the team's score";
    EXPECT_EQ(b.team(1)->kills, 7);
    EXPECT_EQ(b.colour_of(21), 1u);
    EXPECT_EQ(b.second_colour_of(21), 1u);
    EXPECT_EQ(b.top_score, 7);
    // r7 alone reaches the top; the two teams that also stand at 7 are not counted.
    EXPECT_EQ(b.top_count, 1);
}

TEST_F(ScoreBoardTest, ColumnsAreCutToTheirWidths) {
    struct Case {
        std::int32_t name_width, number_width;
        const char* want;
    };
    // Widths of zero or less leave nothing of a column, except deaths, which are printed in full.
    // With -1 deaths the score is 12 + 1 = 13, so widths 0 and 2 give a space, then 13, 12 and -1
    // with no gaps.
    const Case cases[] = {{5, 3, "Comma 12 12 0"}, {0, 2, " 1312-1"}, {-4, 0, " -1"}, {12, 5, "Commander    12   12   0"}};
    for (const Case& c : cases) {
        korv3::ScoreBoard b;
        b.add_player(1, 0, "Commander", 0, 0);
        b.add_kills(1, 12);
        if (c.number_width == 0 || c.number_width == 2) b.set_deaths(1, -1);
        b.build_lines(c.name_width, c.number_width);
        EXPECT_EQ(b.lines[0]->text, c.want) << c.name_width;
    }
}

TEST_F(ScoreBoardTest, FreeForAllOrderIsStableAndRepeatable) {
    korv3::ScoreBoard b;
    b.add_player(1, 0, "a", 1, 0);
    b.add_player(2, 0, "b", 1, 0);
    // With equal scores the higher colour leads: c has key (2 * 8 + 3) * 2 = 38, a and b have 34,
    // and those two keep the order they joined in.
    b.add_player(3, 0, "c", 3, 0);
    b.set_kills(1, 2);
    b.set_kills(2, 2);
    b.set_kills(3, 2);
    b.build_lines(1, 2);
    const std::vector<std::string> first = texts(b);
    EXPECT_EQ(first, (std::vector<std::string>{"c 2 2 0", "a 2 2 0", "b 2 2 0"}));
    EXPECT_EQ(b.top_count, 3);
    b.build_lines(1, 2);
    EXPECT_EQ(texts(b), first);
}

TEST_F(ScoreBoardTest, UnknownIdsAnswerTheirNeutralValues) {
    korv3::ScoreBoard b;
    b.add_player(1, 5, "a", 6, 9);
    EXPECT_EQ(b.add_kills(2, 3), -1);
    EXPECT_EQ(b.set_deaths(2, 3), -1);
    EXPECT_EQ(b.kills(2), -1);
    EXPECT_EQ(b.deaths(2), -1);
    EXPECT_EQ(b.player_team(2), 0u);
    EXPECT_EQ(b.player_colour(2), 0u);
    EXPECT_EQ(b.colour_of(2), 0u);
    EXPECT_EQ(b.score(2), 0);
    // A recount of player 1 would have given 12, from colour 6 alone.
    EXPECT_EQ(b.player(1)->line->key, 0u) << "nothing was recounted";
    EXPECT_TRUE(b.in_team(1, 5));
    EXPECT_FALSE(b.in_team(1, 4));
    EXPECT_EQ(b.second_colour_of(1), 9u);
    b.set_text({"one", "two"});
    EXPECT_EQ(b.text, "one\ntwo\n");
    b.clear();
    EXPECT_TRUE(b.lines.empty());
}

}  // namespace
