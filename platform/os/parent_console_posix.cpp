#include "platform/os/parent_console.h"

namespace platform::os {

// A POSIX program's standard streams are its parent's terminal already.
void attach_parent_console() {}

}  // namespace platform::os
