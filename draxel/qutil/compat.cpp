#include "draxel/qutil/compat.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace compat {

namespace {

// Which operation's error term is being judged when the double result lies on
// a float half-way point.
enum class Op { Mul, Add, Div };

// Rounds the double result r of a·b, a + b or a / b to the float nearest the
// exact result, given the exact error term e of r. Only when r sits exactly
// half-way between two floats can the plain conversion pick the wrong one: the
// tie rule decides there, while the exact result lies on one side of it.
float round_once(double r, double e, double b, Op op) {
    const float f = static_cast<float>(r);
    if (e == 0.0 || r == static_cast<double>(f)) return f;

    const float toward = r > static_cast<double>(f) ? std::numeric_limits<float>::infinity()
                                                    : -std::numeric_limits<float>::infinity();
    const float n = std::nextafterf(f, toward);
    // The mid-point of two neighbouring floats has 25 significant bits: exact in double.
    const double m = (static_cast<double>(f) + static_cast<double>(n)) / 2.0;
    if (r != m) return f;

    if (std::isnan(f)) return n;
    bool up;
    if (op == Op::Div) {
        // e = a - r·b, so the exact quotient exceeds r when e and b share a sign.
        up = (e > 0.0 && b > 0.0) || (e < 0.0 && !(b > 0.0));
    } else {
        up = e > 0.0;
    }
    const float hi = f > n ? f : n;
    const float lo = f > n ? n : f;
    return up ? hi : lo;
}

bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const char* skip_space(const char* p) {
    while (is_space(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// The decimal whole-number syntax shared by atoi_plain and parse_int: white
// space, an optional sign that must precede a digit, digits accumulated in 32
// bits with wrap-around. False when no digit comes first.
bool scan_wrapping(const char* text, std::int32_t* out) {
    const char* p = skip_space(text);
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!is_digit(static_cast<unsigned char>(*p))) return false;
    std::uint32_t value = 0;
    while (is_digit(static_cast<unsigned char>(*p))) {
        value = value * 10u + static_cast<std::uint32_t>(*p - '0');
        ++p;
    }
    if (negative) value = 0u - value;
    *out = static_cast<std::int32_t>(value);
    return true;
}

}  // namespace

float fmul_f32(double a, double b) {
    const double r = a * b;
    const double e = std::fma(a, b, -r);
    return round_once(r, e, b, Op::Mul);
}

float fadd_f32(double a, double b) {
    const double r = a + b;
    const double e = (b - (r - a)) + (a - (r - (r - a)));
    return round_once(r, e, b, Op::Add);
}

float fdiv_f32(double a, double b) {
    const double r = a / b;
    const double e = std::fma(-r, b, a);
    return round_once(r, e, b, Op::Div);
}

std::int64_t trunc_to_i64(double x) {
    constexpr double two63 = 9223372036854775808.0;
    if (std::isnan(x) || x < -two63 || x >= two63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

bool is_space(unsigned char c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

int stricmp_ascii(const char* a, const char* b) {
    const auto* pa = reinterpret_cast<const unsigned char*>(a);
    const auto* pb = reinterpret_cast<const unsigned char*>(b);
    for (;; ++pa, ++pb) {
        unsigned char ca = *pa;
        unsigned char cb = *pb;
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + ('a' - 'A'));
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + ('a' - 'A'));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

double strtod(const char* text, const char** end) {
    if (end) *end = text;
    const char* p = skip_space(text);
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    const char* int_begin = p;
    while (is_digit(static_cast<unsigned char>(*p))) ++p;
    const std::size_t int_count = static_cast<std::size_t>(p - int_begin);
    const char* frac_begin = p;
    std::size_t frac_count = 0;
    if (*p == '.') {
        frac_begin = ++p;
        while (is_digit(static_cast<unsigned char>(*p))) ++p;
        frac_count = static_cast<std::size_t>(p - frac_begin);
    }
    if (int_count + frac_count == 0) return 0.0;

    // The exponent is taken only when its letter is followed by a digit,
    // possibly after a sign; otherwise the number ends on the letter.
    const char* exp_sign = nullptr;
    const char* exp_begin = nullptr;
    std::size_t exp_count = 0;
    if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D') {
        const char* q = p + 1;
        const char* sign = nullptr;
        if (*q == '+' || *q == '-') sign = q++;
        if (is_digit(static_cast<unsigned char>(*q))) {
            exp_sign = sign;
            exp_begin = q;
            while (is_digit(static_cast<unsigned char>(*q))) ++q;
            exp_count = static_cast<std::size_t>(q - exp_begin);
            p = q;
        }
    }
    if (end) *end = p;

    // The number rewritten in the form the locale-free, correctly rounding
    // library scanner reads: the 'd' exponent letter becomes 'e'.
    std::string number;
    number.reserve(int_count + frac_count + exp_count + 4);
    number.append(int_begin, int_count);
    number.push_back('.');
    number.append(frac_begin, frac_count);
    if (exp_count > 0) {
        number.push_back('e');
        if (exp_sign) number.push_back(*exp_sign);
        number.append(exp_begin, exp_count);
    }

    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // The library leaves the value alone when the correctly rounded result
        // is infinite or zero; tell the two apart by the decimal exponent of
        // the leading non-zero digit (at least 308 against at most -323).
        std::int64_t exponent = 0;
        for (std::size_t i = 0; i < exp_count; ++i) {
            if (exponent < 1000000000) exponent = exponent * 10 + (exp_begin[i] - '0');
        }
        if (exp_sign && *exp_sign == '-') exponent = -exponent;
        std::size_t lead = 0;
        const std::size_t digits = int_count + frac_count;
        auto digit_at = [&](std::size_t i) {
            return i < int_count ? int_begin[i] : frac_begin[i - int_count];
        };
        while (lead < digits && digit_at(lead) == '0') ++lead;
        const std::int64_t magnitude =
            static_cast<std::int64_t>(int_count) - 1 - static_cast<std::int64_t>(lead) + exponent;
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

double atof(const char* text) {
    return compat::strtod(text, nullptr);
}

std::int32_t atoi_saturating(const char* text, const char** end) {
    if (end) *end = text;
    const char* p = skip_space(text);
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!is_digit(static_cast<unsigned char>(*p))) return 0;
    constexpr std::uint64_t limit = 2147483648u;  // 2^31: the magnitude stops growing here
    std::uint64_t magnitude = 0;
    while (is_digit(static_cast<unsigned char>(*p))) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(*p - '0');
        if (magnitude > limit) magnitude = limit;
        ++p;
    }
    if (end) *end = p;
    if (negative) {
        return magnitude >= limit ? std::numeric_limits<std::int32_t>::min()
                                  : -static_cast<std::int32_t>(magnitude);
    }
    return magnitude >= limit ? std::numeric_limits<std::int32_t>::max()
                              : static_cast<std::int32_t>(magnitude);
}

std::int32_t atoi_plain(const char* text) {
    std::int32_t value = 0;
    return scan_wrapping(text, &value) ? value : 0;
}

int parse_int(const char* text, std::int32_t* out) {
    std::int32_t value = 0;
    if (!scan_wrapping(text, &value)) return 0;
    *out = value;
    return 1;
}

int parse_hex(const char* text, std::uint32_t* out) {
    const char* p = skip_space(text);
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        if (hex_value(static_cast<unsigned char>(p[2])) < 0) {
            // The leading "0" alone is the number.
            *out = 0;
            return 1;
        }
        p += 2;
    } else if (hex_value(static_cast<unsigned char>(*p)) < 0) {
        return 0;
    }
    std::uint32_t value = 0;
    for (int digit; (digit = hex_value(static_cast<unsigned char>(*p))) >= 0; ++p) {
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    *out = value;
    return 1;
}

const char* last_component(const char* path) {
    const char* component = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == ':' || *p == '\\') component = p + 1;
    }
    return component;
}

void split_name_ext(const char* path, char name[256], char ext[256]) {
    const char* component = last_component(path);
    const char* dot = std::strrchr(component, '.');
    const std::size_t length = std::strlen(component);
    const std::size_t name_length = dot ? static_cast<std::size_t>(dot - component) : length;

    const std::size_t name_copy = name_length < 255 ? name_length : 255;
    std::memcpy(name, component, name_copy);
    name[name_copy] = '\0';

    const std::size_t ext_length = length - name_length;
    const std::size_t ext_copy = ext_length < 255 ? ext_length : 255;
    std::memcpy(ext, component + name_length, ext_copy);
    ext[ext_copy] = '\0';
}

char* mktemp_fill(char* templ, std::uint32_t number, const std::function<bool(const char*)>& taken) {
    const std::size_t length = std::strlen(templ);
    if (length < 6) return nullptr;
    char* last = templ + length - 1;
    // The five lowest decimal digits of the number, units last, then the letter
    // before them; each position must still hold its 'X'.
    for (int i = 0; i < 5; ++i) {
        char* at = last - i;
        if (*at != 'X') return nullptr;
        *at = static_cast<char>('0' + number % 10);
        number /= 10;
    }
    char* letter = last - 5;
    if (*letter != 'X') return nullptr;
    *letter = 'a';
    if (!taken) return templ;
    while (taken(templ)) {
        if (*letter == 'z') return nullptr;
        ++*letter;
    }
    return templ;
}

}  // namespace compat
