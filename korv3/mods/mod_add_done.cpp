/*
 * Puts a byte count into words by integer division, so 2047 bytes reads "1 KB".
 */
#include "korv3/mods/mod_add_done.h"

namespace korv3 {

std::string size_text(std::int64_t bytes) {
    if (bytes >= 1048576) return std::to_string(bytes / 1048576) + " MB";
    if (bytes >= 1024) return std::to_string(bytes / 1024) + " KB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace korv3
