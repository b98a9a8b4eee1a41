/*
 * Routes pilot hook calls to the engine through one static hooks object, and answers questions
 * about the current pilot. The pilot is looked up afresh on each call, and having none is an
 * ordinary case with its own answer.
 */
#include "korv3/engine/mission/program_pilot_hooks.h"

#include "korv3/engine/base/game_engine.h"
#include "korv3/mechconfig/store.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/pilot/pilot_hooks.h"

namespace korv3 {

namespace {

class ProgramPilotHooks final : public PilotHooks {
public:
    // Borrowed, and null until an install; the overrides that use it then answer 0.
    GameEngine* engine = nullptr;

    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        if (engine == nullptr) return 0;
        const qgame::UnportedArgs copy = args;
        return engine->unported(name, copy);
    }

    Store* salvage_store() override { return &korv3::salvage_store(); }

    std::int32_t message_box(std::int32_t flags, std::int32_t title_id, std::int32_t text_id) override {
        if (engine == nullptr) return 0;
        return engine->message_box_number(flags, title_id, text_id, 0);
    }
};

// Constant initialisation makes the object usable from other static constructors; a constructor
// that cannot run at compile time would break the build here.
constinit ProgramPilotHooks g_program_hooks;

}  // namespace

void install_program_pilot_hooks(GameEngine* engine) {
    // Set before the hooks become current, so they are never installed without their engine.
    g_program_hooks.engine = engine;
    set_pilot_hooks(engine != nullptr ? &g_program_hooks : nullptr);
}

PilotHooks* program_pilot_hooks() {
    return &g_program_hooks;
}

// True means that a pilot was there; what keep_campaign_game returns is dropped.
bool keep_campaign_game_hook(bool won) {
    PilotFile* pilot = current_pilot();
    if (pilot == nullptr) return false;
    (void)pilot->keep_campaign_game(won);
    return true;
}

bool pilot_file_op(std::int32_t operation) {
    PilotFile* pilot = current_pilot();
    if (pilot == nullptr) return false;
    // Each call does a single step, so the caller keeps the order and checks each result. Both 3
    // and -1 land in the default and close the file.
    switch (operation) {
        case 0:
            return pilot->open();
        case 1:
            return pilot->write_header();
        case 2:
            return pilot->write_body();
        default:
            // Differs from the old game: a close that could not put the written file in
            // place answers false, so the caller does not take the pilot as saved.
            return pilot->close();
    }
}

std::int32_t current_game_setting() {
    constexpr std::int32_t kNewCampaignBases = 3;
    const PilotFile* pilot = current_pilot();
    const CampaignGame* game = pilot != nullptr ? pilot->campaign_game() : nullptr;
    return game != nullptr ? game->field_bases : kNewCampaignBases;
}

const char* current_pilot_name() {
    const PilotFile* pilot = current_pilot();
    // The characters are not copied, so the pointer should not be kept past a change of pilot or
    // name.
    return pilot != nullptr ? pilot->name().c_str() : nullptr;
}

}  // namespace korv3
