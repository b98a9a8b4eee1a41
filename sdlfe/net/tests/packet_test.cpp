/*
 * Checks the packet reader and writer on bytes written out by hand. The reader starts behind the
 * kind byte and remembers a read that ran past the end; the writer puts the kind first and its
 * fields behind it.
 */
#include "sdlfe/net/packet.h"

#include <gtest/gtest.h>

#include <vector>

namespace sdlfe {
namespace {

TEST(PacketReader, NumbersKeepTheBytesReadAndThenReadZero) {
    // kind, then three bytes: a 32-bit read gets them with the high byte zero.
    const std::vector<std::uint8_t> data = {9, 0x11, 0x22, 0x33};
    PacketReader r(data.data(), data.size());
    EXPECT_EQ(r.u32(), 0x00332211u);
    EXPECT_TRUE(r.failed());
    // The short read took the last bytes, so later reads find nothing and give zero.
    EXPECT_EQ(r.u16(), 0u);
    EXPECT_EQ(r.byte(), 0u);
}

TEST(PacketReader, TextsAndBlocksAreTakenOnlyWholeAndWithinTheirCap) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;  // behind the kind byte
        std::uint32_t cap;
        bool fails;
        std::string text;
    };
    // With the cap as high as the length 0xFFFFFFFF, it is the count of bytes left that must
    // refuse the packet.
    const Case cases[] = {
        {"whole", {3, 0, 0, 0, 'a', 'b', 'c'}, 16, false, "abc"},
        {"empty", {0, 0, 0, 0}, 16, false, ""},
        {"contents cut", {4, 0, 0, 0, 'a', 'b', 'c'}, 16, true, ""},
        {"length cut", {3, 0}, 16, true, ""},
        {"a length the packet does not hold", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, 0xFFFFFFFFu, true, ""},
        {"over the cap", {3, 0, 0, 0, 'a', 'b', 'c'}, 2, true, ""},
        {"at the cap", {2, 0, 0, 0, 'a', 'b'}, 2, false, "ab"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> packet = {1};
        packet.insert(packet.end(), c.bytes.begin(), c.bytes.end());
        PacketReader text_reader(packet.data(), packet.size());
        EXPECT_EQ(text_reader.text(c.cap), c.text) << c.what;
        EXPECT_EQ(text_reader.failed(), c.fails) << c.what;
        PacketReader block_reader(packet.data(), packet.size());
        EXPECT_EQ(block_reader.block(c.cap).size(), c.text.size()) << c.what;
        EXPECT_EQ(block_reader.failed(), c.fails) << c.what;
    }
}

TEST(PacketWriter, WritesLittleEndianFieldsBehindTheKind) {
    PacketWriter w(kDataSet);
    w.byte(2);
    w.u32(0x01020304);
    w.u16(0xA0B0);
    w.text("hi");
    // 12 is the kind; the text has its length 2 in four bytes before its letters and no closing
    // zero.
    const std::vector<std::uint8_t> want = {12, 2, 4, 3, 2, 1, 0xB0, 0xA0, 2, 0, 0, 0, 'h', 'i'};
    EXPECT_EQ(w.bytes(), want);
}

}  // namespace
}  // namespace sdlfe
