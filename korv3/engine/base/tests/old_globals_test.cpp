#include "korv3/engine/base/old_globals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using korv3::OldGlobals;

TEST(OldGlobals, UnwrittenAddressesReadZero) {
    const OldGlobals store;
    const std::uint32_t addresses[] = {0,
                                       1,
                                       korv3::kOldSensorEventFlag,
                                       korv3::kOldHardware3dSwitch,
                                       0x0060861C,
                                       0xfffffffc,
                                       0xfffffffd,
                                       0xffffffff};
    for (std::uint32_t a : addresses) {
        EXPECT_EQ(store.old_read8(a), 0u) << std::hex << a;
        EXPECT_EQ(store.old_read32(a), 0u) << std::hex << a;
        EXPECT_FALSE(store.holds(a)) << std::hex << a;
    }
}

TEST(OldGlobals, WordIsStoredLowestByteFirst) {
    struct Case {
        std::uint32_t address;
        std::uint32_t value;
    };
    const Case cases[] = {
        {0x0060861C, 0x11223344}, {0x0072F348, 0x00000001}, {0x00400000, 0xffffffff},
        {0x00400010, 0x80000000}, {0x00400020, 0x000000ff}, {0, 0xdeadbeef},
    };
    for (const Case& c : cases) {
        OldGlobals store;
        store.old_write32(c.address, c.value);
        for (std::uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(store.old_read8(c.address + i), (c.value >> (8 * i)) & 0xffu) << std::hex << c.address;
            EXPECT_TRUE(store.holds(c.address + i));
        }
        EXPECT_EQ(store.old_read32(c.address), c.value);
        // Neither neighbour was touched.
        EXPECT_FALSE(store.holds(c.address - 1));
        EXPECT_FALSE(store.holds(c.address + 4));
        // A word read one byte on sees the three upper bytes and an unwritten 0 on top.
        EXPECT_EQ(store.old_read32(c.address + 1), c.value >> 8);
        EXPECT_EQ(store.old_read32(c.address - 1), c.value << 8);
    }
}

// Reads and writes interleaved in every order: a byte written after its word
// was read, words that share a place among the ones read lately (1 KiB
// apart), and the last word of the address space, all read back as written.
TEST(OldGlobals, WritesAfterReadsAreReadBack) {
    OldGlobals store;
    EXPECT_EQ(store.old_read32(0x00600000), 0u);
    store.old_write8(0x00600002, 0xab);
    EXPECT_EQ(store.old_read32(0x00600000), 0x00ab0000u);
    const std::uint32_t apart[] = {0x00600000, 0x00600400, 0x00600800, 0x00700000};
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < std::size(apart); ++i) {
            const std::uint32_t value = 0x01010101u * static_cast<std::uint32_t>(round * 4 + i + 1);
            EXPECT_NE(store.old_read32(apart[i]), value);
            store.old_write32(apart[i], value);
            EXPECT_EQ(store.old_read32(apart[i]), value) << std::hex << apart[i];
        }
        for (std::size_t i = 0; i < std::size(apart); ++i) {
            EXPECT_EQ(store.old_read32(apart[i]),
                      0x01010101u * static_cast<std::uint32_t>(round * 4 + i + 1));
        }
    }
    EXPECT_EQ(store.old_read8(0xffffffff), 0u);
    store.old_write8(0xffffffff, 0x5a);
    EXPECT_EQ(store.old_read8(0xffffffff), 0x5au);
    EXPECT_EQ(store.old_read32(0xfffffffc), 0x5a000000u);
    EXPECT_FALSE(store.holds(0xfffffffc));
    const OldGlobals copy = store;
    store.old_write8(0xfffffffc, 1);
    EXPECT_EQ(copy.old_read32(0xfffffffc), 0x5a000000u);
    EXPECT_EQ(store.old_read32(0xfffffffc), 0x5a000001u);
}

TEST(OldGlobals, ByteWritesKeepTheLowEightBitsAndBuildWords) {
    OldGlobals store;
    store.old_write8(0x1000, 0x1234);
    EXPECT_EQ(store.old_read8(0x1000), 0x34u);
    store.old_write8(0x1001, 0xffffff80);
    store.old_write8(0x1003, 0x7f);
    EXPECT_EQ(store.old_read32(0x1000), 0x7f008034u);

    // A byte written into a word changes only that byte.
    store.old_write32(0x2000, 0xaabbccdd);
    store.old_write8(0x2002, 0x00);
    EXPECT_EQ(store.old_read32(0x2000), 0xaa00ccddu);

    // Overlapping words: the later write wins byte by byte.
    store.old_write32(0x3000, 0x44332211);
    store.old_write32(0x3002, 0x88776655);
    EXPECT_EQ(store.old_read32(0x3000), 0x66552211u);
    EXPECT_EQ(store.old_read32(0x3004), 0x00008877u);
}

TEST(OldGlobals, WrittenZeroIsHeldUnlikeAnUnwrittenByte) {
    OldGlobals store;
    store.old_write8(0x0060B56C, 0);
    EXPECT_TRUE(store.holds(0x0060B56C));
    EXPECT_FALSE(store.holds(0x0060B56D));
    EXPECT_EQ(store.old_read8(0x0060B56C), 0u);
}

TEST(OldGlobals, NoAddressIsSpecialWhenWrittenToTheStore) {
    // The engine answers some addresses from live values; the store itself keeps whatever is written.
    OldGlobals store;
    store.old_write8(korv3::kOldSensorEventFlag, 1);
    EXPECT_EQ(store.old_read8(korv3::kOldSensorEventFlag), 1u);
    store.old_write32(korv3::kOldHardware3dSwitch, 0x01000001);
    EXPECT_EQ(store.old_read32(korv3::kOldHardware3dSwitch), 0x01000001u);
}

TEST(OldGlobals, WordAtTheTopOfTheAddressSpaceWrapsRound) {
    OldGlobals store;
    store.old_write32(0xfffffffe, 0x44332211);
    EXPECT_EQ(store.old_read8(0xfffffffe), 0x11u);
    EXPECT_EQ(store.old_read8(0xffffffff), 0x22u);
    EXPECT_EQ(store.old_read8(0x00000000), 0x33u);
    EXPECT_EQ(store.old_read8(0x00000001), 0x44u);
    EXPECT_EQ(store.old_read32(0xfffffffe), 0x44332211u);
    EXPECT_EQ(store.old_read32(0), 0x00004433u);
}

TEST(OldGlobals, WordHelpersGoThroughTheGivenByteOperations) {
    // The engine's byte reader answers some addresses live; a word read must see that byte.
    OldGlobals store;
    store.old_write32(0x500, 0x44332211);
    const auto read8 = [&](std::uint32_t a) -> std::uint32_t {
        // A reader may answer more than 8 bits; only the low 8 count.
        return a == 0x502 ? 0xabcdu : store.old_read8(a);
    };
    EXPECT_EQ(korv3::read_old_word(0x500, read8), 0x44cd2211u);

    std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
    korv3::write_old_word(0x700, 0xa1b2c3d4,
                          [&](std::uint32_t a, std::uint32_t v) { writes.emplace_back(a, v); });
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
        {0x700, 0xd4}, {0x701, 0xc3}, {0x702, 0xb2}, {0x703, 0xa1}};
    EXPECT_EQ(writes, expected);
}

}  // namespace
