// The signed setup catalog's readers and the kit's live file: the game's
// sources read field by field, the layers kept from a catalog, and the live
// file's stamp read back.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tolvek/download/original_source.h"
#include "tolvek/kit/live_settings.h"
#include "tolvek/kit/settings.h"

namespace {

bool is_lower_hex64(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A private folder of the process for the live file.
const std::string& kit_folder() {
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        const std::string name =
            std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_catalog_and_live-" + std::to_string(getpid());
        std::filesystem::create_directories(name);
        static std::string removed_at_exit;
        removed_at_exit = name;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removed_at_exit, ec);
        });
        return name;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const bool allow_file : {false, true}) {
        std::vector<tolvek::OriginalSource> sources;
        std::string error;
        const bool ok = tolvek::read_setup_catalog(text, "kv3", allow_file, sources, error, "1.2");
        if (ok != error.empty() || ok == sources.empty() || sources.size() > 8) __builtin_trap();
        for (const tolvek::OriginalSource& s : sources) {
            if (!tolvek::is_source_address(s.url, allow_file) || !tolvek::is_plain_file_name(s.name) ||
                !is_lower_hex64(s.sha256) || s.size == 0 || s.size > 999999999999ull)
                __builtin_trap();
        }
    }

    // The input as a live file: read back without fault.
    const std::string live = kit_folder() + "/setup-kit-live.json";
    if (std::FILE* f = std::fopen(live.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    static tolvek::SetupSettingsStore store;
    (void)tolvek::read_live_settings_time(kit_folder(), static_cast<std::int64_t>(std::time(nullptr)), store);

    // The input as a catalog: a file written from it is fresh, so not due.
    std::remove(live.c_str());
    tolvek::write_live_settings(text, "kv3", kit_folder(), {}, store);
    std::FILE* written = std::fopen(live.c_str(), "rb");
    if (written) {
        std::fclose(written);
        if (tolvek::read_live_settings_time(kit_folder(), static_cast<std::int64_t>(std::time(nullptr)),
                                            store))
            __builtin_trap();
    }
    return 0;
}
