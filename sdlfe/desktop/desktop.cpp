/*
 * Turns folder paths into file addresses for SDL to open, passes a child's process number on to
 * the platform layer, and words the advice for missing Vulkan. Failures come back as false, and a
 * check mode of 0 as an empty text. Environment variables are read anew on each call, except the
 * pointer switch, which is kept after its first reading.
 */
#include "sdlfe/desktop/desktop.h"

#include <SDL3/SDL_misc.h>
#include <SDL3/SDL_process.h>
#include <SDL3/SDL_properties.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/os/process.h"
#include "sdlfe/desktop/pointer_hands_off.h"

namespace sdlfe {

namespace {

bool kept_in_address(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '-' || c == '_' || c == '.' || c == '~' || c == ':';
}

}  // namespace

std::string folder_address(std::string_view generic_absolute_path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string address = "file://";
    // A drive path (C:/...) needs the "/" of an empty host before it; a POSIX
    // path brings its own, and a second would make the address name a host.
    if (generic_absolute_path.empty() || generic_absolute_path.front() != '/') {
        address += '/';
    }
    for (const char ch : generic_absolute_path) {
        // Plain char may be signed; without the cast a UTF-8 byte such as 0xC3 could turn negative
        // and index kHex out of range.
        const auto c = static_cast<unsigned char>(ch);
        if (kept_in_address(c)) {
            address += ch;
        } else {
            // The high half of the byte comes first: 0xC3 becomes "%C3". A "%" in the path is
            // itself written "%25", so it cannot be taken for an escape.
            address += '%';
            address += kHex[c >> 4];
            address += kHex[c & 0xF];
        }
    }
    return address;
}

bool open_folder(const std::string& path) {
    if (std::getenv("KV3_NO_OPEN_FOLDER") != nullptr || pointer_hands_off_once()) {
        std::printf("kv3: open folder %s\n", path.c_str());
        // Flushed so that whoever reads the output through a pipe sees the line at once.
        std::fflush(stdout);
        return true;
    }
    std::error_code error;
    // Going through u8string makes the path read as UTF-8 on every system; a plain string would be
    // taken in the local code page on Windows.
    const std::filesystem::path absolute =
        std::filesystem::absolute(std::filesystem::path(std::u8string(path.begin(), path.end())), error);
    if (error) {
        // No error leaves this module as an exception: a path without an absolute form is not shown.
        return false;
    }
    // The generic form has forward slashes, which folder_address keeps; a Windows backslash would
    // come out as "%5C".
    const std::u8string generic = absolute.generic_u8string();
    const std::string address =
        folder_address(std::string_view(reinterpret_cast<const char*>(generic.data()), generic.size()));
    return SDL_OpenURL(address.c_str());
}

bool allow_foreground(SDL_Process* process) {
    if (process == nullptr) {
        return false;
    }
    const SDL_PropertiesID properties = SDL_GetProcessProperties(process);
    // The default of 0 covers a process without this property, so the test below catches it too.
    const std::int64_t pid = SDL_GetNumberProperty(properties, SDL_PROP_PROCESS_PID_NUMBER, 0);
    if (pid <= 0) {
        return false;
    }
    return platform::os::allow_set_foreground(pid);
}

int vulkan_check_mode() {
    const char* value = std::getenv("KV3_VULKAN_CHECK");
    // Tested before the string_view is made, since building one from null is undefined.
    if (value == nullptr) {
        return 0;
    }
    const std::string_view mode(value);
    if (mode == "noloader") {
        return 1;
    }
    if (mode == "nodriver") {
        return 2;
    }
    return 0;
}

std::string vulkan_advice(int mode) {
    if (mode == 0) {
        return {};
    }
    std::string advice = "Korvash 3 needs Vulkan graphics, and this computer has ";
    // Every mode other than 0 and 1 gets the driver wording.
    advice += mode == 1 ? "no Vulkan library (libvulkan)" : "no Vulkan driver for its graphics card";
    advice +=
        ". Install your system's 64-bit Vulkan packages (not the lib32 ones), then start again:\n"
        "Arch: vulkan-icd-loader and vulkan-intel, vulkan-radeon or nvidia-utils\n"
        "Debian or Ubuntu: libvulkan1 and mesa-vulkan-drivers\n"
        "Fedora: vulkan-loader and mesa-vulkan-drivers\n"
        "(NVIDIA's own driver brings its Vulkan with it.)";
    return advice;
}

std::string_view graphics_in_use() {
#ifdef _WIN32
    return "Vulkan on Windows";
#else
    return "Vulkan on Linux";
#endif
}

}  // namespace sdlfe
