// The facade's answers for the briefing: the current pilot's current game,
// and the calls the mission load makes on the current briefing screen.

#include "korv3/engine/game_engine.h"
#include "korv3/pilot/game_queries.h"
#include "korv3/pilot/pilot_file.h"

namespace korv3 {

namespace {

// The query object is built anew from current_pilot() on each call and kept nowhere, so after a
// change of pilot the next call already works on the new one. Caching the result would lose that.
GameQueries queries() {
    return GameQueries{current_pilot()};
}

}  // namespace

std::int32_t GameEngine::current_game_kind() {
    return queries().current_game_kind();
}
bool GameEngine::campaign_position(std::int32_t* operation, std::int32_t* mission) {
    return queries().campaign_position(operation, mission);
}
bool GameEngine::campaign_salvage_has_items() {
    return queries().campaign_salvage_has_items();
}
std::int32_t GameEngine::multiplayer_mission() {
    return queries().multiplayer_mission();
}
std::int32_t GameEngine::unit_count() {
    return queries().unit_count();
}
MechSlot* GameEngine::unit_at(std::int32_t index) {
    return queries().unit_at(index);
}
Store* GameEngine::game_store() {
    return queries().game_store();
}
Store* GameEngine::campaign_salvage_store() {
    return queries().campaign_salvage_store();
}
std::int32_t GameEngine::campaign_field_bases() {
    return queries().campaign_field_bases();
}
void GameEngine::campaign_commit() {
    queries().campaign_commit();
}

// briefing_screen can be null, and this call and the four after it are then dropped without a
// report. Nothing is queued: a screen attached later doesn't receive what was sent before it.
void GameEngine::show_reallocation(bool show) {
    if (briefing_screen != nullptr) briefing_screen->show_reallocation(show);
}
void GameEngine::rerun_reallocation() {
    if (briefing_screen != nullptr) briefing_screen->rerun_reallocation();
}
// A null text reaches the screen as an empty string, so it still counts as a call there.
void GameEngine::briefing_line(const char* text) {
    if (briefing_screen != nullptr) briefing_screen->briefing_line(text != nullptr ? text : "");
}
void GameEngine::start_briefing() {
    if (briefing_screen != nullptr) briefing_screen->start_script();
}
// The fraction is passed on as given, with no clamping here.
void GameEngine::set_briefing_progress(float fraction) {
    if (briefing_screen != nullptr) briefing_screen->set_progress(fraction);
}

}  // namespace korv3
