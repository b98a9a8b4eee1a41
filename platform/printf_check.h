#pragma once
// KV3_PRINTF_CHECK(format_at, first_at): the compiler checks a printf-style
// function's format against its arguments, as the C library that prints them
// reads it. The Windows build's C library prints as C99 says (%zu, %lld), where
// that compiler's plain "printf" check stands for Windows' older printf, which
// knows neither.

#if defined(_WIN32) && defined(__GNUC__) && !defined(__clang__)
#define KV3_PRINTF_CHECK(format_at, first_at) __attribute__((format(gnu_printf, format_at, first_at)))
#else
#define KV3_PRINTF_CHECK(format_at, first_at) __attribute__((format(printf, format_at, first_at)))
#endif
