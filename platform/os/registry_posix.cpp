// The registry stand-in on systems without a registry: the export-form text
// files of the Windows-compatibility prefix that the environment names.

#include "platform/os/registry.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace platform {
namespace {

// The environment is read anew on each call and nothing is cached, so a changed variable takes
// effect at the next read. The folder is not checked for existence here.
std::string default_prefix() {
    const char* prefix = std::getenv("WINEPREFIX");
    // A variable that is set but empty counts as unset. WINEPREFIX is taken as it stands, while
    // HOME=/home/u gives "/home/u/.wine".
    if (prefix && *prefix) return prefix;
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.wine";
    return {};
}

}  // namespace

std::optional<std::string> registry_read_text(std::string_view key_path, std::string_view value_name) {
    return registry_read_text_in(default_prefix(), key_path, value_name);
}

std::vector<std::string> registry_read_text_views(std::string_view key_path, std::string_view value_name) {
    return registry_read_text_views_in(default_prefix(), key_path, value_name);
}

std::vector<std::string> registry_read_text_views(std::string_view key_path, std::string_view value_name,
                                                  const RegistryTextRule& rule) {
    return registry_read_text_views_in(default_prefix(), key_path, value_name, rule);
}

// Drives are looked up in the same prefix the reads above use, so a folder read there resolves
// consistently as long as the environment stays unchanged between the two calls.
std::string registry_path_to_local(std::string_view windows_path) {
    return registry_path_to_local_in(default_prefix(), windows_path);
}

}  // namespace platform
