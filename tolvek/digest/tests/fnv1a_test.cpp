#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tolvek/digest/fnv1a.h"

namespace {

// The fold as its definition gives it, byte by byte.
std::uint64_t fold_by_definition(std::uint64_t value, const std::vector<unsigned char>& bytes,
                                 std::size_t from, std::size_t size) {
    for (std::size_t i = from; i < from + size; ++i) value = (value ^ bytes[i]) * 0x100000001b3ull;
    return value;
}

std::vector<unsigned char> random_bytes(std::size_t size, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<unsigned char> bytes(size);
    for (auto& b : bytes) b = static_cast<unsigned char>(random());
    return bytes;
}

TEST(Fnv1a, FoldGivesTheKnownValues) {
    // The published FNV-1a 64 values of "a" and "foobar" from the standard basis.
    const std::string a = "a", foobar = "foobar";
    EXPECT_EQ(tolvek::fnv1a_fold(0xcbf29ce484222325ull, a.data(), a.size()), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(tolvek::fnv1a_fold(0xcbf29ce484222325ull, foobar.data(), foobar.size()), 0x85944171f73967e8ull);
    EXPECT_EQ(tolvek::fnv1a_fold(42, nullptr, 0), 42u);
}

// The low byte followed alone, across the sizes where its bit planes take
// over (64 bytes), fill a round (4 KiB) and take several, from every kind of
// start, on bytes that are random, all clear, all set and one value repeated.
TEST(Fnv1a, LowByteIsTheFoldsLowByte) {
    const std::vector<unsigned char> random = random_bytes(70000, 7);
    const std::vector<std::vector<unsigned char>> kinds = {random, std::vector<unsigned char>(70000, 0),
                                                           std::vector<unsigned char>(70000, 0xff),
                                                           std::vector<unsigned char>(70000, 'q')};
    const std::size_t sizes[] = {0,    1,    63,   64,   65,    127,   128,  1000,
                                 4095, 4096, 4097, 8192, 12345, 65536, 69999};
    std::mt19937_64 pick(3);
    for (std::size_t kind = 0; kind < kinds.size(); ++kind)
        for (const std::size_t size : sizes)
            for (int start = 0; start < 3; ++start) {
                const std::size_t from = size < 70000 ? pick() % (70000 - size) : 0;
                const std::uint64_t value = pick();
                const auto low = static_cast<std::uint8_t>(value);
                const std::uint64_t whole = fold_by_definition(value, kinds[kind], from, size);
                EXPECT_EQ(tolvek::fnv1a_low_byte(low, kinds[kind].data() + from, size), whole & 0xffu)
                    << "kind " << kind << ", size " << size << ", from " << from << ", low " << int(low);
            }
    // Every start byte over one run.
    for (unsigned low = 0; low < 256; ++low)
        ASSERT_EQ(tolvek::fnv1a_low_byte(static_cast<std::uint8_t>(low), random.data() + 5, 9000),
                  fold_by_definition(low, random, 5, 9000) & 0xffu)
            << low;
}

// A run cut anywhere: each piece folded from a start with the running value's
// low byte and then rebased gives the whole fold.
TEST(Fnv1a, PiecesFoldedApartJoinToTheWholeFold) {
    const std::vector<unsigned char> bytes = random_bytes(50000, 11);
    std::mt19937_64 random(5);
    for (int round = 0; round < 20; ++round) {
        const std::uint64_t basis = random();
        std::uint64_t joined = basis;
        std::uint8_t low = static_cast<std::uint8_t>(basis);
        std::size_t at = 0;
        while (at < bytes.size()) {
            const std::size_t size = std::min<std::size_t>(bytes.size() - at, random() % 9000);
            // Any value with the low byte will do as the piece's own start.
            const std::uint64_t start = (random() << 8) | low;
            const std::uint64_t folded = tolvek::fnv1a_fold(start, bytes.data() + at, size);
            joined = tolvek::fnv1a_rebase(joined, start, folded, size);
            low = tolvek::fnv1a_low_byte(low, bytes.data() + at, size);
            ASSERT_EQ(low, joined & 0xffu);
            at += size;
        }
        EXPECT_EQ(joined, fold_by_definition(basis, bytes, 0, bytes.size())) << round;
    }
}

TEST(Fnv1a, PrimePowerIsRepeatedMultiplication) {
    std::uint64_t power = 1;
    for (std::uint64_t n = 0; n < 300; ++n, power *= 0x100000001b3ull)
        EXPECT_EQ(tolvek::fnv1a_prime_power(n), power);
}

}  // namespace
