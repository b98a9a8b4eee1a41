/*
 * Answers questions about the pilot's current game by walking from the pilot to the game at the
 * moment of each call, so nothing is cached and a change of game shows at the next call. The kind
 * number picks the case, and a dynamic_cast then confirms the class before its members are
 * touched. A missing pilot, a missing game or a game of another kind ends in the neutral answer.
 * The stores and slots handed out belong to the game, so they must not be kept beyond it.
 */
#include "korv3/pilot/game_queries.h"

#include "korv3/pilot/pilot_file.h"

namespace korv3 {

namespace {

// Both the kind number and the class must agree. The callers then need only one null test, which
// also covers the case of no game.
CampaignGame* campaign_of(Game* g) {
    return g != nullptr && g->kind() == 1 ? dynamic_cast<CampaignGame*>(g) : nullptr;
}

}  // namespace

Game* GameQueries::game() const {
    return pilot != nullptr ? pilot->current : nullptr;
}

std::int32_t GameQueries::current_game_kind() const {
    const Game* g = game();
    return g != nullptr ? g->kind() : -1;
}

bool GameQueries::campaign_position(std::int32_t* operation, std::int32_t* mission) const {
    const CampaignGame* c = campaign_of(game());
    if (c == nullptr) return false;
    // Either output may be null when the caller wants only the other number.
    if (operation != nullptr) *operation = c->operation_number();
    if (mission != nullptr) *mission = c->mission_number();
    return true;
}

bool GameQueries::campaign_salvage_has_items() const {
    const CampaignGame* c = campaign_of(game());
    return c != nullptr && c->salvage.count() > 0;
}

std::int32_t GameQueries::multiplayer_mission() const {
    Game* g = game();
    const auto* m = g != nullptr && g->kind() == 3 ? dynamic_cast<MultiplayerGame*>(g) : nullptr;
    return m != nullptr ? m->mission : 0;
}

std::int32_t GameQueries::unit_count() const {
    Game* g = game();
    if (g == nullptr) return 0;
    switch (g->kind()) {
        case 1:
            if (const CampaignGame* c = campaign_of(g)) return c->lance_count();
            return 0;
        case 2:
            // The player's slot is not part of unit_count: with 3 units the answer is 4, for the
            // indexes 0 to 3 of unit_at.
            if (const auto* a = dynamic_cast<ActionGame*>(g)) return a->unit_count + 1;
            return 0;
        case 3:
            return 1;
        default:
            return 0;
    }
}

MechSlot* GameQueries::unit_at(std::int32_t index) const {
    Game* g = game();
    if (g == nullptr) return nullptr;
    switch (g->kind()) {
        case 1:
            if (CampaignGame* c = campaign_of(g)) return c->slot(index);
            return nullptr;
        case 2:
            if (auto* a = dynamic_cast<ActionGame*>(g)) return a->unit(index);
            return nullptr;
        case 3:
            // The player's slot sits in the game itself, so the pointer lasts only as long as the
            // game.
            return index == 0 ? &g->player : nullptr;
        default:
            return nullptr;
    }
}

Store* GameQueries::game_store() const {
    Game* g = game();
    return g != nullptr ? &g->store : nullptr;
}

Store* GameQueries::campaign_salvage_store() const {
    CampaignGame* c = campaign_of(game());
    return c != nullptr ? &c->salvage : nullptr;
}

std::int32_t GameQueries::campaign_field_bases() const {
    const CampaignGame* c = campaign_of(game());
    return c != nullptr ? c->field_bases : 0;
}

void GameQueries::campaign_commit() const {
    if (CampaignGame* c = campaign_of(game())) c->commit();
}

void GameQueries::campaign_record_lance() const {
    if (CampaignGame* c = campaign_of(game())) c->record_lance();
}

}  // namespace korv3
