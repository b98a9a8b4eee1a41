#pragma once
// 64-bit FNV-1a over long runs of bytes, and what lets one run be folded apart
// from the runs before it, so that the runs of one value can be folded on
// several processors and joined in their order.
//
// A fold is value = (value XOR byte) * prime for each byte, modulo 2^64. Its
// low eight bits never depend on the higher ones, and the XOR changes the
// value by an amount its low byte and the byte decide; so folding a run into
// two values with the same low byte changes their difference only by the
// run's power of the prime.

#include <cstddef>
#include <cstdint>

namespace tolvek {

inline constexpr std::uint64_t kFnv1aPrime = 0x100000001b3ull;

// Folds the bytes into `value`.
std::uint64_t fnv1a_fold(std::uint64_t value, const void* data, std::size_t size);

// The low byte of any value whose low byte is `low` once the bytes are folded
// into it. Much quicker than the whole fold on a processor with AVX2 and
// carry-less multiplication (the low bits are followed as bit planes of 64
// bytes at a time).
std::uint8_t fnv1a_low_byte(std::uint8_t low, const void* data, std::size_t size);

// prime^count modulo 2^64: what a run of `count` bytes multiplies a
// difference by.
std::uint64_t fnv1a_prime_power(std::uint64_t count);

// The fold of a run of `count` bytes into `value`, from the same run folded
// into `start` instead (`folded`), where `start` has `value`'s low byte.
std::uint64_t fnv1a_rebase(std::uint64_t value, std::uint64_t start, std::uint64_t folded,
                           std::uint64_t count);

}  // namespace tolvek
