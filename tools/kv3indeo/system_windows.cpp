// The Windows side of system.h and the codec library's loading. Built only on
// Windows (the 32-bit helper beside a Windows build of the game).
// windows.h first: psapi.h uses its types without including it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <psapi.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "platform/os/utf8_path.h"
#include "tools/kv3indeo/codec.h"
#include "tools/kv3indeo/fd_io.h"
#include "tools/kv3indeo/system.h"

namespace indeo {

std::wstring utf8_to_wide(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

namespace {

class WinModule final : public Module {
public:
    explicit WinModule(HMODULE module) : module_(module) {}
    // The library stays loaded for the life of the process.
    void* symbol(const char* name) override { return reinterpret_cast<void*>(GetProcAddress(module_, name)); }

private:
    HMODULE module_;
};

class WinLoader final : public ModuleLoader {
public:
    std::unique_ptr<Module> load(const std::string& path, std::uint32_t& error_code) override {
        error_code = 0;
        if (HMODULE m = LoadLibraryW(utf8_to_wide(path).c_str())) return std::make_unique<WinModule>(m);
        error_code = GetLastError();
        // Differs from the old game: a file that is no library of this build
        // (the player's 32-bit codec beside a 64-bit helper) is served by
        // libavcodec, as on the other systems, instead of failing the movies.
        if (error_code == ERROR_BAD_EXE_FORMAT) error_code = kNotALibrary;
        return nullptr;
    }
};

}  // namespace

ModuleLoader& system_module_loader() {
    static WinLoader loader;
    return loader;
}

std::unique_ptr<ServeIo> standard_io() {
    // A write to a closed pipe fails here with an error code, never a signal.
    std::fflush(stdout);
    const int replies = _dup(_fileno(stdout));
    if (replies < 0) return nullptr;
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(replies, _O_BINARY);
    // Standard output, of the C library and of the system alike, goes to NUL.
    const int null_fd = _wopen(L"NUL", _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (null_fd >= 0) {
        _dup2(null_fd, _fileno(stdout));
        _close(null_fd);
        SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))));
    }
    return fd_io(_fileno(stdin), replies);
}

std::vector<std::string> process_modules() {
    std::vector<std::string> out;
    HMODULE modules[512];
    DWORD bytes = 0;
    if (!K32EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &bytes)) return out;
    const DWORD count = bytes / sizeof(HMODULE) < 512 ? bytes / sizeof(HMODULE) : 512;
    for (DWORD i = 0; i < count; ++i) {
        // The wide name: the narrow one is in the code page, which cannot hold
        // every folder's name.
        wchar_t path[MAX_PATH + 1] = {};
        if (GetModuleFileNameW(modules[i], path, MAX_PATH))
            out.push_back(platform::u8text(std::filesystem::path(path)));
    }
    return out;
}

}  // namespace indeo
