#include "platform/os/first_use_library.h"

namespace platform::os {

// The Windows build links its libraries as usual: each is loaded already.
void when_library_loaded(const char* /*function*/, void (*step)()) {
    step();
}

}  // namespace platform::os
