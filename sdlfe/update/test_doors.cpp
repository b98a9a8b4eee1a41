#include "sdlfe/update/test_doors.h"

#include <cstdlib>

namespace sdlfe {

bool launcher_test_doors_built() {
#if defined(KV3_TEST_DOORS) && KV3_TEST_DOORS
    return true;
#else
    return false;
#endif
}

// Differs from the old game: the address overrides exist only in test builds, never in a player's build.
const char* launcher_test_door(const char* name) {
    if (!launcher_test_doors_built()) return nullptr;
    return std::getenv(name);
}

}  // namespace sdlfe
