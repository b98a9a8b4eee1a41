// The shared library the first-use test program links on first use: functions
// that show whether their arguments arrived whole, and a setting a step given
// to when_library_loaded makes before the loading call goes on.

#include <cstdarg>

#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int mode = 0;
}  // namespace

FIXTURE_EXPORT void fixture_set_mode(int value) {
    mode = value;
}

FIXTURE_EXPORT int fixture_mode() {
    return mode;
}

// Seven whole numbers and nine fractions: the last of each goes on the stack.
FIXTURE_EXPORT double fixture_weigh(long a, long b, long c, long d, long e, long f, long g, double x0, double x1,
                                    double x2, double x3, double x4, double x5, double x6, double x7, double x8) {
    const long whole = a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g;
    return static_cast<double>(whole) + x0 + 2 * x1 + 3 * x2 + 4 * x3 + 5 * x4 + 6 * x5 + 7 * x6 + 8 * x7 + 9 * x8;
}

// A call with variable arguments: the count of vector registers rides in %al.
FIXTURE_EXPORT double fixture_sum(int count, ...) {
    va_list list;
    va_start(list, count);
    double sum = 0;
    for (int i = 0; i < count; ++i) sum += (i + 1) * va_arg(list, double);
    va_end(list);
    return sum;
}
