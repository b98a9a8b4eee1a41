#include <optional>

#include "korv3/engine/call_tables.h"
#include "korv3/turret/wired_turrets.h"

namespace korv3::tur {
namespace {

// Made at run time by each wiring: a new wiring starts with an empty live set
// and empty maps.
std::optional<WiredTurrets> g_wired;

}  // namespace

void wire_turrets(const TurretCalls* calls) {
    set_turret_hooks(nullptr);
    g_wired.reset();
    if (calls == nullptr) return;
    g_wired.emplace(*calls);
    set_turret_hooks(&*g_wired);
}

WiredTurrets* wired_turrets() {
    return g_wired.has_value() ? &*g_wired : nullptr;
}

}  // namespace korv3::tur

namespace korv3 {

void wire_turret_module(const EngineLink* link) {
    if (link == nullptr) {
        tur::wire_turrets(nullptr);
        return;
    }
    tur::TurretCalls calls;
    calls.engine = link->engine;
    calls.unported = link->unported;
    calls.old_read = link->old_read;
    calls.resolve = link->object_for_handle;
    calls.handle_for = link->handle_for;
    calls.drop_handle = link->drop_handle;
    // The object registration, the turret-destroyed notice, the ground zones
    // under a node and the AI's aim point have no entry in the link: empty,
    // they give their neutral answers.
    tur::wire_turrets(&calls);
}

}  // namespace korv3
