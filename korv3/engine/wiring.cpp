#include "korv3/engine/wiring.h"

#include <cstdint>

#include "korv3/engine/call_tables.h"
#include "korv3/engine/game_engine.h"
#include "korv3/engine/old_globals.h"

namespace korv3 {
namespace {

GameEngine* g_wired = nullptr;

// The old global that the link reads for the game modules.
constexpr std::uint32_t kOldGlobal5f4c8c = 0x005F4C8C;

// The link's engine is always a facade: only wire_engine puts one there.
Engine* as_engine(qgame::Unported* engine) {
    return static_cast<Engine*>(engine);
}

EngineLink make_link(GameEngine* engine) {
    EngineLink link;
    link.engine = engine;
    link.unported = [](qgame::Unported* e, const char* name, qgame::UnportedArgs args) {
        return e->unported(name, args);
    };
    link.old_read = [](qgame::Unported* e, std::uint32_t address) {
        return as_engine(e)->old_read32(address);
    };
    link.old_write = [](qgame::Unported* e, std::uint32_t address, std::uint32_t value) {
        as_engine(e)->old_write32(address, value);
    };
    link.old_write8 = [](qgame::Unported* e, std::uint32_t address, std::uint32_t value) {
        as_engine(e)->old_write8(address, value);
    };
    // The handle entries (object of a handle, handle of an object, forgetting a handle) name objects
    // untyped while the facade's handles are typed: they join with their first caller.
    // The old virtual call (slot 13): joins with the mission services issue.
    link.current_game = [](qgame::Unported* e) { return as_engine(e)->old_read32(kOldMissionStartWord); };
    link.old_global_5f4c8c = [](qgame::Unported* e) { return as_engine(e)->old_read32(kOldGlobal5f4c8c); };
    // The message box (slot 364): joins with the message box issue.
    return link;
}

}  // namespace

void wire_engine(GameEngine* engine) {
    // The mission, player, brain, valve and target hook objects and the player maps: join with their issues.
    // The in-game command callbacks and the AI's inside/outside callbacks: join with their issues.
    g_wired = engine;
    if (engine != nullptr) {
        // The game modules' share of the wiring: the link copy that the call-table entries read, and
        // the reporting defaults of the entries still empty. The rest joins with the game modules.
        game_link() = make_link(engine);
        fill_default_calls();
        // The sensors' program hooks and the multiplayer game's calls: join with their issues.
    } else {
        unwire_call_tables();
    }
}

GameEngine* wired_engine() {
    return g_wired;
}

}  // namespace korv3
