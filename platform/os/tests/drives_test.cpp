/*
 * Feeds mount tables in the form of Linux's mountinfo to the parser and compares the mount points
 * and devices it finds, in order. One parameterised test runs over all the tables, so a new case
 * is one more entry in the list. A separate test covers the hex escapes in disc labels, which
 * differ from the octal ones in mount tables.
 */
#include "platform/os/drives.h"

#include <gtest/gtest.h>

#include "testing/testing.h"

#include <string>
#include <vector>

namespace {

using platform::os::disc_mounts_in_mountinfo;

struct MountCase {
    const char* what;
    std::string text;
    std::vector<std::string> roots;    // expected mount points, in order
    std::vector<std::string> sources;  // the devices, in the label field
};

class DiscMounts : public ::testing::TestWithParam<MountCase> {};

TEST_P(DiscMounts, KeepsOnlyDiscFileSystemsInOrder) {
    const MountCase& c = GetParam();
    // The name is built from the number of expected mounts and the text's length, so two tables
    // alike in both would get the same name.
    kv3test::save_seed("fuzz_mountinfo", "table" + std::to_string(c.roots.size()) + "_" +
                       std::to_string(c.text.size()), c.text);
    const auto mounts = disc_mounts_in_mountinfo(c.text);
    std::vector<std::string> roots, sources;
    for (const auto& m : mounts) {
        roots.push_back(m.root);
        sources.push_back(m.label);
    }
    // Comparing whole vectors catches a missing, extra or misplaced mount; the case's description
    // is printed on failure.
    EXPECT_EQ(roots, c.roots) << c.what;
    EXPECT_EQ(sources, c.sources) << c.what;
}

// The fifth field is the mount point. The optional fields before the lone "-" vary in number, so
// the type and device can only be found by counting from that separator. This line is an ext4
// disk, which must not be listed.
const std::string kRoot = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";

// Mount points use three octal digits per escape: \040 is 4 * 8 = 32, a space, and \134 is 64 + 24
// + 4 = 92, a backslash.
INSTANTIATE_TEST_SUITE_P(
    Lines, DiscMounts,
    ::testing::Values(
        MountCase{"no disc", kRoot + "30 22 0:5 / /proc rw - proc proc rw\n", {}, {}},
        MountCase{"iso9660 and udf, in the table's order",
                  kRoot + "40 22 11:0 / /media/u/GAME ro,nosuid shared:9 - iso9660 /dev/sr0 ro,uid=1000\n" +
                      "41 22 11:1 / /media/u/OTHER ro - udf /dev/sr1 ro\n",
                  {"/media/u/GAME", "/media/u/OTHER"},
                  {"/dev/sr0", "/dev/sr1"}},
        // Several optional fields, or none at all, before the separator.
        MountCase{"optional fields vary",
                  "40 22 11:0 / /a ro shared:9 master:2 propagate_from:1 - iso9660 /dev/sr0 ro\n"
                  "41 22 11:1 / /b ro - iso9660 /dev/sr1 ro\n",
                  {"/a", "/b"},
                  {"/dev/sr0", "/dev/sr1"}},
        MountCase{"spaces and backslashes in the mount point are escaped",
                  "40 22 11:0 / /media/My\\040Disc\\134x ro - iso9660 /dev/sr0 ro\n",
                  {"/media/My Disc\\x"},
                  {"/dev/sr0"}},
        MountCase{"a type that only starts like a disc's does not count",
                  "40 22 11:0 / /a ro - iso9660x /dev/sr0 ro\n41 22 11:0 / /b ro - fuse.udf /dev/sr0 ro\n",
                  {},
                  {}},
        MountCase{"broken lines are passed over, the good one kept",
                  "40 22 11:0 / /a ro iso9660 /dev/sr0\n"  // no separator
                  "41 22 11:0 / /b ro -\n"                 // nothing after it
                  "short line\n"
                  "\n"
                  "42 22 11:0 / /c ro - udf /dev/sr2 ro",  // last line without newline
                  {"/c"},
                  {"/dev/sr2"}},
        MountCase{"an escape cut short at the end stays as written",
                  "40 22 11:0 / /a\\04 ro - iso9660 /dev/sr0 ro\n",
                  {"/a\\04"},
                  {"/dev/sr0"}}));

TEST(LabelEscapes, DecodesHexAndLeavesTheRest) {
    // An escape takes exactly two hex digits: \x20 becomes a space and the 3 after it stays a
    // plain character.
    EXPECT_EQ(platform::os::decode_label_escapes("KORVASH\\x203"), "KORVASH 3");
    EXPECT_EQ(platform::os::decode_label_escapes("A\\x2fB"), "A/B");
    // One digit is too few, so the text is kept unchanged.
    EXPECT_EQ(platform::os::decode_label_escapes("cut\\x2"), "cut\\x2");
    EXPECT_EQ(platform::os::decode_label_escapes("bad\\xZZ"), "bad\\xZZ");
}

}  // namespace
