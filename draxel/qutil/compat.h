#pragma once
// Arithmetic and text helpers that answer exactly as the old program's run time
// did. Game code calls these instead of the platform's own where a result
// decides what happens in a mission (rounding, scanning numbers from the old
// game's texts, comparing names).

#include <cstdint>
#include <functional>

namespace compat {

// ---- Correctly rounded single precision of double operands.
// The float nearest to the exact product, sum or quotient (never the double
// result rounded a second time).
float fmul_f32(double a, double b);
float fadd_f32(double a, double b);
float fdiv_f32(double a, double b);

// x truncated toward zero; NaN and anything outside [-2^63, 2^63) give -2^63.
// Callers wanting a 32-bit integer keep the low 32 bits (wrap, not saturate).
std::int64_t trunc_to_i64(double x);

// ---- Text helpers (8-bit C strings; "white space" is bytes 9 to 13 and 32).
bool is_space(unsigned char c);
// ASCII-only case-insensitive comparison: -1, 0 or 1.
int stricmp_ascii(const char* a, const char* b);
// Decimal scanner with the old run time's narrow syntax ('d'/'D' exponents,
// no inf/nan/hex). `end`, when given, receives the first byte not taken.
double strtod(const char* text, const char** end = nullptr);
double atof(const char* text);
// Decimal whole number saturating at the 32-bit limits.
std::int32_t atoi_saturating(const char* text, const char** end = nullptr);
// Decimal whole number wrapping in 32 bits.
std::int32_t atoi_plain(const char* text);
// 1 with the value stored, or 0 with nothing stored.
int parse_int(const char* text, std::int32_t* out);
int parse_hex(const char* text, std::uint32_t* out);
// The path's last component: what follows its last '/', '\\' or ':'.
const char* last_component(const char* path);
// The path's last component split into name and extension (with its point);
// both buffers hold 256 bytes.
void split_name_ext(const char* path, char name[256], char ext[256]);
// Fills the six trailing 'X' of `templ` from `number`; `taken`, when given,
// tells whether a name is in use. Returns `templ`, or null.
char* mktemp_fill(char* templ, std::uint32_t number, const std::function<bool(const char*)>& taken = {});

}  // namespace compat
