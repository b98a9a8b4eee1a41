/*
 * Answers every request for a known folder with an empty string.
 */
#include "platform/os/known_folder.h"

namespace platform::os {

std::string known_folder(KnownFolder) {
    return {};
}

}  // namespace platform::os
