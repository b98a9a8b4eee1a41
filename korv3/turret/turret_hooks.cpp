#include "korv3/turret/turret_hooks.h"

namespace korv3::tur {
namespace {

TurretHooks g_default;

}  // namespace

TurretHooks* turret_hooks = &g_default;

void set_turret_hooks(TurretHooks* hooks) {
    turret_hooks = hooks != nullptr ? hooks : &g_default;
}

TurretHooks* default_turret_hooks() {
    return &g_default;
}

}  // namespace korv3::tur
