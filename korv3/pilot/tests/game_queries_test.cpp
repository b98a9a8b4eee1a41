// The answers about the pilot's current game, game kind by game kind, and
// the "no game" answers.

#include "korv3/pilot/game_queries.h"

#include <gtest/gtest.h>

#include <memory>

#include "korv3/pilot/pilot_file.h"
#include "korv3/pilot/tests/pilot_fixture.h"

namespace {

// Checks what GameQueries answers for a pilot whose `current` is a campaign, instant-action,
// multiplayer or training game, and for no pilot or no game. A test prepares the pilot, wraps its
// address in a GameQueries and compares the answers. The expected slots and stores are addresses
// inside the live game, so an answer that pointed at a copy would fail.
class GameQueriesTest : public kv3test::PilotTest {};

TEST_F(GameQueriesTest, NoPilotOrNoGameGivesTheNoGameAnswers) {
    korv3::PilotFile ann("Ann");
    ann.current = nullptr;  // a pilot between games
    // The cast gives both list elements one type; a bare nullptr beside `&ann` would not deduce.
    for (korv3::PilotFile* pilot : {static_cast<korv3::PilotFile*>(nullptr), &ann}) {
        const korv3::GameQueries q{pilot};
        // Neither value is 0 or -1, so outputs cleared on failure would show up too.
        std::int32_t operation = 77, mission = 88;
        EXPECT_EQ(q.current_game_kind(), -1);
        EXPECT_FALSE(q.campaign_position(&operation, &mission));
        EXPECT_EQ(operation, 77) << "outputs untouched";
        EXPECT_EQ(mission, 88);
        EXPECT_FALSE(q.campaign_salvage_has_items());
        EXPECT_EQ(q.multiplayer_mission(), 0);
        EXPECT_EQ(q.unit_count(), 0);
        EXPECT_EQ(q.unit_at(0), nullptr);
        EXPECT_EQ(q.game_store(), nullptr);
        EXPECT_EQ(q.campaign_salvage_store(), nullptr);
        EXPECT_EQ(q.campaign_field_bases(), 0);
        q.campaign_commit();
    }
}

TEST_F(GameQueriesTest, ACampaignAnswersItsPositionLanceStoresAndFieldBases) {
    korv3::PilotFile ann("Ann");
    auto campaign = std::make_unique<korv3::CampaignGame>(&ann, 2, 3);
    campaign->field_bases = 2;
    campaign->set_lance_slot(0, std::make_unique<korv3::MechSlot>(4));
    campaign->set_lance_slot(1, std::make_unique<korv3::MechSlot>(5));
    campaign->lance_size = 2;
    // Taken before the move, which leaves `campaign` null; the game itself stays at the same
    // address, now owned by the vector.
    korv3::CampaignGame* c = campaign.get();
    ann.campaign_games.push_back(std::move(campaign));
    ann.current = c;
    const korv3::GameQueries q{&ann};
    std::int32_t operation = 0, mission = 0;
    EXPECT_EQ(q.current_game_kind(), 1);
    EXPECT_TRUE(q.campaign_position(&operation, &mission));
    EXPECT_EQ(operation, 2);
    EXPECT_EQ(mission, 3);
    EXPECT_EQ(q.unit_count(), 3) << "the player's slot and two lance slots";
    EXPECT_EQ(q.unit_at(0), &c->player);
    ASSERT_NE(q.unit_at(2), nullptr);
    EXPECT_EQ(q.unit_at(2)->mech, 5);
    // Indexes run from 0 to count - 1: of 3 units, index 2 is the second lance slot and 3 gives
    // null.
    EXPECT_EQ(q.unit_at(3), nullptr);
    EXPECT_EQ(q.game_store(), &c->store);
    EXPECT_EQ(q.campaign_salvage_store(), &c->salvage);
    EXPECT_FALSE(q.campaign_salvage_has_items());
    c->salvage.add_base(1);
    EXPECT_TRUE(q.campaign_salvage_has_items());
    EXPECT_EQ(q.campaign_field_bases(), 2);
}

TEST_F(GameQueriesTest, InstantActionMultiplayerAndTrainingUnits) {
    korv3::PilotFile ann("Ann");
    ann.select_game(2);
    korv3::ActionGame* action = ann.action_game();
    ASSERT_NE(action, nullptr);
    ann.current = action;
    action->unit_count = 2;
    const korv3::GameQueries q{&ann};
    EXPECT_EQ(q.current_game_kind(), 2);
    EXPECT_EQ(q.unit_count(), 3) << "the player's slot comes first";
    EXPECT_EQ(q.unit_at(0), &action->player);
    EXPECT_EQ(q.unit_at(1), &action->units[0]);
    // The lookup is bounded by the ten slots and not by `unit_count`: with 2 units counted, index
    // 10 still answers.
    EXPECT_EQ(q.unit_at(10), &action->units[9]);
    EXPECT_EQ(q.unit_at(11), nullptr);
    EXPECT_EQ(q.campaign_salvage_store(), nullptr);
    EXPECT_EQ(q.game_store(), &action->store);

    ann.select_game(3);
    korv3::MultiplayerGame* mp = ann.multiplayer_game();
    ASSERT_NE(mp, nullptr);
    ann.current = mp;
    mp->mission = 4;
    // `q` is not made anew after the switch: it follows the pilot's `current` at the time of the
    // call.
    EXPECT_EQ(q.multiplayer_mission(), 4);
    EXPECT_EQ(q.unit_count(), 1);
    EXPECT_EQ(q.unit_at(0), &mp->player);
    EXPECT_EQ(q.unit_at(1), nullptr);

    ann.select_game(4);
    ann.current = ann.training_game();
    ASSERT_NE(ann.current, nullptr);
    EXPECT_EQ(q.current_game_kind(), 4);
    // Training counts no units, not even the player's slot that the other kinds here put at index
    // 0.
    EXPECT_EQ(q.unit_count(), 0);
    EXPECT_EQ(q.multiplayer_mission(), 0);
}

}  // namespace
