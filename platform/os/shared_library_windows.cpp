/*
 * Loads DLLs by file name with a restricted search path and wraps each module in an object that
 * looks up its exports.
 */
#include "platform/os/shared_library.h"

#include <windows.h>

#include "platform/os/text_windows.h"

namespace platform::os {

namespace {

class WinLibrary final : public SharedLibrary {
public:
    explicit WinLibrary(HMODULE module) : module_(module) {}
    void* symbol(const char* name) const override {
        return reinterpret_cast<void*>(GetProcAddress(module_, name));
    }

private:
    // Not passed to FreeLibrary when this object goes, so addresses got from symbol() stay valid
    // after it.
    HMODULE module_;
};

}  // namespace

std::string shared_library_file(std::string_view name, int major) {
    return std::string(name) + "-" + std::to_string(major) + ".dll";
}

std::unique_ptr<SharedLibrary> load_shared_library(const std::string& file, std::string& error) {
    error.clear();
    // Only the program's folder and the system's: never the current folder.
    std::wstring wide;
    if (!utf8_to_wide(file, wide)) {
        error = file + ": not a UTF-8 name";
        return nullptr;
    }
    // The flags also govern the search for the DLL's own dependencies, which are looked for in the
    // same two folders.
    HMODULE module = LoadLibraryExW(wide.c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        error = "LoadLibrary " + file + " failed: " + describe_system_error(GetLastError());
        return nullptr;
    }
    return std::make_unique<WinLibrary>(module);
}

void keep_controller_library_loaded() {
    // Pinned: no FreeLibrary, ours or SDL's, takes it out of the process.
    static const bool kept = [] {
        HMODULE module = nullptr;
        // The load comes first because GetModuleHandleExW finds only modules already in the
        // process. If it fails nothing is pinned, and the static keeps later calls from trying
        // again.
        return LoadLibraryExW(L"xinput1_4.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) != nullptr &&
               GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, L"xinput1_4.dll", &module) != 0;
    }();
    (void)kept;
}

}  // namespace platform::os
