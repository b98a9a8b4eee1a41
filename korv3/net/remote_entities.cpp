/*
 * Keeps the one registry, built on first call; installing also sets the decay rate, which removal
 * leaves unchanged.
 */
#include "korv3/net/remote_entities.h"

namespace korv3 {

RemoteEntityRegistry& remote_entity_registry() {
    static RemoteEntityRegistry registry;
    return registry;
}

void remote_handlers_installed(bool installed) {
    RemoteEntityRegistry& r = remote_entity_registry();
    r.handlers_installed = installed ? 1 : 0;
    if (installed) r.velocity_decay_rate = -0.3f;
}

}  // namespace korv3
