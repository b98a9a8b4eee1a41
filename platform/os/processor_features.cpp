#include "platform/os/processor_features.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <cpuid.h>
#define KV3_PROCESSOR_X86 1
#endif

namespace platform::os {

namespace {

struct Features {
    bool avx2 = false;
    bool clmul = false;
    bool sha = false;
};

Features ask() {
    Features f;
#if defined(KV3_PROCESSOR_X86)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return f;
    const bool ssse3 = (c & (1u << 9)) != 0;
    const bool sse41 = (c & (1u << 19)) != 0;
    const bool pclmul = (c & (1u << 1)) != 0;
    const bool osxsave = (c & (1u << 27)) != 0;
    const bool avx = (c & (1u << 28)) != 0;
    f.clmul = pclmul && ssse3;
    // The system keeps the vector registers (XCR0's SSE and AVX state) only
    // when it says so.
    bool avx_kept = false;
    if (osxsave && avx) {
        unsigned low = 0, high = 0;
        __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        avx_kept = (low & 6u) == 6u;
    }
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return f;
    f.avx2 = avx_kept && (b & (1u << 5)) != 0;
    f.sha = ssse3 && sse41 && (b & (1u << 29)) != 0;
#endif
    return f;
}

const Features& features() {
    static const Features f = ask();
    return f;
}

}  // namespace

bool processor_has_avx2() {
    return features().avx2;
}

bool processor_has_clmul() {
    return features().clmul;
}

bool processor_has_sha() {
    return features().sha;
}

}  // namespace platform::os
