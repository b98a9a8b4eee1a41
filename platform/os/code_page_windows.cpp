/*
 * Converts text with the system's own functions, with UTF-16 as the form in the middle: UTF-8
 * reaches another code page in two steps. Each conversion first asks for the length, then fills a
 * buffer of just that size, and fails if the two answers differ. wchar_t is 16 bits here, so
 * copying between wide and UTF-16 strings keeps every unit as it is.
 */
#include "platform/os/code_page.h"

#include <windows.h>

#include <climits>

namespace platform {

namespace {

// The wide text in code page `code_page`; false when a character has no byte
// there (the system's default character is never put in its place).
bool wide_to_code_page(const std::wstring& wide, unsigned code_page, std::string& out) {
    out.clear();
    // The system's converter takes a length of 0 for an error, so empty text is answered here.
    if (wide.empty()) return true;
    if (wide.size() > INT_MAX) return false;
    const int size = static_cast<int>(wide.size());
    // UTF-8 refuses the substitution flags and answer; it fails on an unpaired surrogate instead.
    const bool utf8 = code_page == CP_UTF8;
    // Without WC_NO_BEST_FIT_CHARS a character could become a similar-looking one without being
    // reported as substituted.
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL substituted = FALSE;
    BOOL* asked = utf8 ? nullptr : &substituted;
    const int n = WideCharToMultiByte(code_page, flags, wide.data(), size, nullptr, 0, nullptr, asked);
    if (n <= 0 || substituted) return false;
    out.assign(static_cast<std::size_t>(n), '\0');
    if (WideCharToMultiByte(code_page, flags, wide.data(), size, out.data(), n, nullptr, asked) != n ||
        substituted) {
        // The buffer may be partly filled by now, and a failure has to leave it empty.
        out.clear();
        return false;
    }
    return true;
}

}  // namespace

int ansi_code_page() {
    return static_cast<int>(GetACP());
}

// GetACP gives a number directly, so no name is looked up here and each one gives 0.
int code_page_of_charset(std::string_view) {
    return 0;
}

bool code_page_to_utf16(unsigned code_page, std::string_view bytes, std::u16string& out) {
    out.clear();
    if (bytes.empty()) return true;
    if (bytes.size() > INT_MAX) return false;
    const int size = static_cast<int>(bytes.size());
    // The flag makes malformed bytes an error instead of letting them through as replacement
    // characters.
    const int n = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (n <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    if (MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), n) != n)
        return false;
    out.assign(wide.begin(), wide.end());
    return true;
}

bool utf16_to_utf8(std::u16string_view text, std::string& out) {
    return wide_to_code_page(std::wstring(text.begin(), text.end()), CP_UTF8, out);
}

bool utf8_to_code_page(std::string_view utf8, unsigned code_page, std::string& out) {
    // Cleared here because a failure in the first step returns before anything else touches it.
    out.clear();
    std::u16string wide;
    if (!code_page_to_utf16(CP_UTF8, utf8, wide)) return false;
    return wide_to_code_page(std::wstring(wide.begin(), wide.end()), code_page, out);
}

}  // namespace platform
