/*
 * Gives file calls, path texts and program arguments one UTF-8 form on Windows and POSIX systems.
 * On Windows, names are widened to UTF-16 for the wide C library calls; elsewhere their bytes pass
 * unchanged. A string_view need not end in a zero, so each name is copied into an owning string or
 * path before c_str() is taken.
 */
#include "platform/os/utf8_path.h"

#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <climits>

#include "platform/os/text_windows.h"
#else
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32
namespace {

// Without MB_ERR_INVALID_CHARS, bad bytes become U+FFFD here, where os::utf8_to_wide would refuse
// the whole text.
std::wstring widened(std::string_view text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const int size = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), n);
    return out;
}

}  // namespace

std::filesystem::path u8path(std::string_view utf8) {
    return std::filesystem::path(widened(utf8));
}

std::string u8text(const std::filesystem::path& path) {
    return os::wide_to_utf8(path.native());
}

std::string u8generic(const std::filesystem::path& path) {
    return os::wide_to_utf8(path.generic_wstring());
}

std::FILE* u8fopen(std::string_view utf8, const char* mode) {
    return _wfopen(u8path(utf8).c_str(), widened(mode).c_str());
}

int u8open(std::string_view utf8, int flags, int mode) {
    return _wopen(u8path(utf8).c_str(), flags, mode);
}

int u8remove(std::string_view utf8) {
    return _wremove(u8path(utf8).c_str());
}

int u8rename(std::string_view from, std::string_view to) {
    return _wrename(u8path(from).c_str(), u8path(to).c_str());
}

// Splits the process's own command line afresh, since argv may already have lost characters
// outside the code page. argv serves as the fallback, and argc checks that both splits agree.
U8Arguments::U8Arguments(int argc, char** argv) {
    int n = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (wide != nullptr && n == argc) {
        for (int i = 0; i < n; ++i) texts_.push_back(os::wide_to_utf8(wide[i]));
    } else {
        // The two readings of the command line disagree: main's own stands.
        for (int i = 0; i < argc; ++i) texts_.emplace_back(argv[i]);
    }
    // The array and its strings are one block, so a single call frees both, also after the
    // fallback.
    if (wide != nullptr) LocalFree(wide);
    // Pointers are taken only once texts_ is complete: growing the vector could move the strings
    // and leave earlier pointers dangling.
    for (std::string& t : texts_) pointers_.push_back(t.data());
    pointers_.push_back(nullptr);
}
#else
std::filesystem::path u8path(std::string_view utf8) {
    return std::filesystem::path(std::string(utf8));
}

std::string u8text(const std::filesystem::path& path) {
    return path.native();
}

std::string u8generic(const std::filesystem::path& path) {
    return path.generic_string();
}

std::FILE* u8fopen(std::string_view utf8, const char* mode) {
    return std::fopen(std::string(utf8).c_str(), mode);
}

int u8open(std::string_view utf8, int flags, int mode) {
    return ::open(std::string(utf8).c_str(), flags, mode);
}

int u8remove(std::string_view utf8) {
    return std::remove(std::string(utf8).c_str());
}

int u8rename(std::string_view from, std::string_view to) {
    return std::rename(std::string(from).c_str(), std::string(to).c_str());
}

U8Arguments::U8Arguments(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) texts_.emplace_back(argv[i]);
    for (std::string& t : texts_) pointers_.push_back(t.data());
    // As in main's argv, a null follows the last argument.
    pointers_.push_back(nullptr);
}
#endif

}  // namespace platform
