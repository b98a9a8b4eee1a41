// The facade's answers about the game's own state: whether frames go on with
// the window inactive, the network pump, the move to the fixed state 4, the
// current pilot's campaign and Instant Action games (and the Instant Action
// game's restart), the running mission's outcome flags, the fades into the
// fixed states and the network game's message handling, and the values the
// application lends through the facade's application links. Each answers 0
// (or does nothing) when the object it reads is missing. The in-game editor's
// frame stands with the mission's hooks (mission_hooks/editor_slots.cpp).

#include <algorithm>
#include <cstring>
#include <iterator>

#include "draxel/qgame/app.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mission/mission.h"
#include "korv3/net/message_layer.h"
#include "korv3/net/net_game.h"
#include "korv3/net/remote_entities.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"

namespace korv3 {

namespace {

CampaignGame* pilot_campaign() {
    PilotFile* pilot = current_pilot();
    return pilot != nullptr ? pilot->campaign_game() : nullptr;
}

ActionGame* pilot_action() {
    PilotFile* pilot = current_pilot();
    return pilot != nullptr ? pilot->action_game() : nullptr;
}

// The campaign's four carried words are its 16 carried bytes, little-endian.
constexpr std::int32_t kCarriedWords = 4;

// The Instant Action mode whose restart goes on past the best wave.
constexpr std::int32_t kBestWaveMode = 2;

// The old fade targets: the fixed states the ported code fades into by
// address (the first names none of the rebuilt states), and the fade state's own.
constexpr std::uint32_t kFadeTargets[] = {0x00609848u, 0x006099A0u, 0x00609888u};

}  // namespace

bool GameEngine::keep_running() {
    return net_keep_running() != 0;
}

void GameEngine::net_pump() {
    korv3::net_pump();
}

void GameEngine::switch_to_state_4() {
    constexpr std::int32_t kState4 = 4;
    switch_to_state(kState4);
}


std::int32_t GameEngine::campaign_value() {
    CampaignGame* game = pilot_campaign();
    return game != nullptr ? game->carried_value : 0;
}

std::int32_t GameEngine::campaign_slot(std::int32_t index) {
    CampaignGame* game = pilot_campaign();
    if (game == nullptr || index < 0 || index >= kCarriedWords) return 0;
    const std::uint8_t* b = game->carried_bytes.data() + 4 * index;
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
        static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
}

void GameEngine::set_campaign_value(std::int32_t value) {
    if (CampaignGame* game = pilot_campaign()) game->carried_value = value;
}

void GameEngine::campaign_clear_marks() {
    CampaignGame* game = pilot_campaign();
    if (game == nullptr) return;
    for (auto& slot : game->lance)
        if (slot != nullptr) slot->lab_flag = 0;
}

std::int32_t GameEngine::action_game_values(std::int32_t* kind, std::int32_t* wave, std::int32_t* count) {
    ActionGame* game = pilot_action();
    const std::int32_t k = game != nullptr ? game->mode : 0;
    const std::int32_t w = game != nullptr ? game->wave : 0;
    const std::int32_t c = game != nullptr ? game->waves_played : 0;
    if (kind != nullptr) *kind = k;
    if (wave != nullptr) *wave = w;
    if (count != nullptr) *count = c;
    return c;
}

void GameEngine::restart_action_game() {
    ActionGame* game = pilot_action();
    if (game == nullptr) return;
    game->wave = game->mode == kBestWaveMode ? game->settings.back() + 1 : 1;
    game->waves_played = 0;
}

std::int32_t GameEngine::confirm_exit() {
    constexpr std::int32_t kQuestionBox = 1;
    constexpr std::int32_t kTitle = 3528;
    constexpr std::int32_t kText = 3553;
    constexpr std::int32_t kYes = 1;
    constexpr std::int32_t kExitState = 4;
    if (message_box_number(kQuestionBox, kTitle, kText, 0) != kYes) return 0;
    switch_to_state(kExitState);
    return 1;
}

std::uint8_t GameEngine::game_states_value() {
    return app_links.game_states_byte ? app_links.game_states_byte() : 0;
}

std::int32_t GameEngine::app_value() {
    return app_links.app_value ? app_links.app_value() : 0;
}

std::uint8_t GameEngine::app_flag() {
    return app_links.app_flag ? app_links.app_flag() : 0;
}

void GameEngine::set_pending_training(std::int32_t value) {
    if (app_links.set_pending_training) app_links.set_pending_training(value != 0);
}

void GameEngine::switch_to_menu_state(std::int32_t state) {
    qgame::State* menu = app_links.menu_state_numbered ? app_links.menu_state_numbered(state) : nullptr;
    qgame::App* app = qgame::App::instance();
    if (menu != nullptr && app != nullptr) {
        app->switch_state(menu, 0);
        return;
    }
    qgame::Report<void>{this, "0x00590250"}(state);
}

void GameEngine::start_fade(std::uint32_t target, std::int32_t pop_value, std::int32_t direction,
                            std::int32_t picture_kind, float duration, std::uint8_t red, std::uint8_t green,
                            std::uint8_t blue) {
    const bool known = std::find(std::begin(kFadeTargets), std::end(kFadeTargets), target) != std::end(kFadeTargets);
    const FadeValues fade{pop_value, direction, picture_kind, duration, red, green, blue};
    if (known && fade_to_fixed_state && fade_to_fixed_state(target, fade)) return;
    qgame::Report<void>{this, "0x0048ef00"}(target, pop_value, direction, picture_kind, duration, red, green, blue);
}

void GameEngine::net_game_start() {
    net_game_install();
}

void GameEngine::net_handlers_install() {
    if (net_handlers_done_) return;
    net_handlers_done_ = true;
    net_game_install();
}

bool GameEngine::mission_flag_a() {
    return mission_state().ended != 0;
}

bool GameEngine::mission_flag_b() {
    return mission_state().failed != 0;
}

}  // namespace korv3
