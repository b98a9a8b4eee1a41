/*
 * Compares whole path components, not characters, so "/a/modsx" is not beneath "/a/mods", and
 * equal paths give false.
 */
#include "korv3/mods/mod_import.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace korv3 {

bool lies_beneath(const std::filesystem::path& base, const std::filesystem::path& inner) {
    auto b = base.begin();
    auto i = inner.begin();
    for (; b != base.end(); ++b, ++i)
        if (i == inner.end() || *i != *b) return false;
    return i != inner.end();
}

}  // namespace korv3
