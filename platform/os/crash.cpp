/*
 * Builds the crash line piece by piece in the caller's buffer, using nothing but the stack. The
 * pieces share one write position, which stops a byte short of the end, so a long line is cut and
 * its NUL still fits.
 */
#include "platform/os/crash.h"

namespace platform::os {

namespace {

// Appends `text` to `out` at `at`, leaving room for the final NUL.
void put(char* out, std::size_t size, std::size_t& at, const char* text) {
    for (; *text != '\0' && at + 1 < size; ++text) out[at++] = *text;
}

// Lower-case hexadecimal, at least `digits` digits.
void put_hex(char* out, std::size_t size, std::size_t& at, unsigned long long value, int digits) {
    // Digits come out lowest first and are copied backwards: 0xb with 8 digits becomes "0000000b".
    char reversed[32];
    int n = 0;
    do {
        reversed[n++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0 && n < 32);
    while (n < digits && n < 32) reversed[n++] = '0';
    while (n > 0 && at + 1 < size) out[at++] = reversed[--n];
}

}  // namespace

std::size_t format_fault_line(char* out, std::size_t size, const char* name, unsigned long code,
                              std::uintptr_t address) {
    if (size == 0) return 0;
    std::size_t at = 0;
    put(out, size, at, name != nullptr ? name : "");
    put(out, size, at, ": crashed: exception 0x");
    put_hex(out, size, at, code, 8);
    put(out, size, at, " at 0x");
    put_hex(out, size, at, address, 1);
    put(out, size, at, "\n");
    out[at] = '\0';
    return at;
}

}  // namespace platform::os
