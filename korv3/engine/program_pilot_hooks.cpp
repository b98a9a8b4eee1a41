/*
 * Forwards pilot hook calls to the game engine through one static object that holds a pointer to
 * it. Installing sets that pointer first and then makes the object current; calls that need the
 * engine return 0 while the pointer is null.
 */
#include "korv3/engine/program_pilot_hooks.h"

#include "korv3/engine/game_engine.h"
#include "korv3/mechconfig/store.h"
#include "korv3/pilot/pilot_hooks.h"

namespace korv3 {

namespace {

class ProgramPilotHooks final : public PilotHooks {
public:
    // Can be null in use, since program_pilot_hooks() hands the object out whether or not it was
    // installed.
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

constinit ProgramPilotHooks g_program_hooks;

}  // namespace

void install_program_pilot_hooks(GameEngine* engine) {
    g_program_hooks.engine = engine;
    set_pilot_hooks(engine != nullptr ? &g_program_hooks : nullptr);
}

PilotHooks* program_pilot_hooks() {
    return &g_program_hooks;
}

}  // namespace korv3
