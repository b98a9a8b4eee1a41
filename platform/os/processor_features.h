#pragma once
// What the processor offers beyond the instructions the program is built for,
// asked of it once, when first wanted: on a virtual machine each question to
// the processor costs microseconds, and a program that asked at its start for
// everything a library might want paid for all of them in every run.

namespace platform::os {

// AVX2, with the system keeping its registers across switches.
bool processor_has_avx2();
// Carry-less multiplication (PCLMULQDQ), with SSSE3.
bool processor_has_clmul();
// The SHA instructions, with SSSE3 and SSE4.1.
bool processor_has_sha();

}  // namespace platform::os
