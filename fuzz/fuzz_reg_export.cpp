// Fuzzes the reader of registry export files (the stand-in for the old
// installer's registry values): both file forms, with and without a root,
// and each view of a machine key on its own.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/os/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::string_view root : {"HKEY_LOCAL_MACHINE", ""}) {
        (void)platform::reg_export_find_text(text, root, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker\\Game",
                                             "InstallPath");
        (void)platform::reg_export_find_text(text, root, "HKLM\\Software", "@");
        for (const bool wow32 : {false, true})
            (void)platform::reg_export_find_text_in_view(
                text, root, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Maker\\Game", "InstallLocation",
                wow32);
    }
    (void)platform::registry_path_to_local_in("/nonexistent", text.substr(0, 64));
    return 0;
}
