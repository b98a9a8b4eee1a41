/*
 * Converts text between UTF-8 and UTF-16 and puts system error codes into words. Both conversions
 * call the Windows converter twice, first without a buffer to learn the length, then into a string
 * of that size. Lengths are passed explicitly, so no terminating zero is needed or counted.
 */
#include "platform/os/text_windows.h"

#include <windows.h>

#include <climits>

namespace platform::os {

bool utf8_to_wide(std::string_view text, std::wstring& out) {
    out.clear();
    // Answered early as a success, because the converter fails on a length of zero.
    if (text.empty()) return true;
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
    const int size = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<std::size_t>(n));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, out.data(), n) != n) {
        out.clear();
        return false;
    }
    return true;
}

std::string wide_to_utf8(std::wstring_view text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

std::string describe_system_error(unsigned long code) {
    wchar_t buffer[512] = {};
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                   static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                   buffer, static_cast<DWORD>(sizeof buffer / sizeof buffer[0]), nullptr);
    std::string text = wide_to_utf8(std::wstring_view(buffer, n));
    // Code 5's "Access is denied." and its line end thus become "Access is denied (5)". When the
    // lookup fails, n is 0 and the text starts out empty.
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) text = "error";
    return text + " (" + std::to_string(code) + ")";
}

}  // namespace platform::os
