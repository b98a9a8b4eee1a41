#include "draxel/qmodel/puffer.h"

namespace qmod {

PufferHost& puffer_host() {
    static PufferHost host;
    return host;
}

void puffers_tick(qcls::Node*) {
    // Nothing starts the tick node and no puffer can exist until the puffers'
    // start and emitters are built; the wind's wander, the emission and the
    // puffs' motion come with them.
}

}  // namespace qmod
