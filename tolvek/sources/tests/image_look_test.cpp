// The look into a disc image over a forward-only stream.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "testing/testing.h"
#include "tolvek/sources/scan_source.h"
#include "tolvek/sources/tests/source_fixtures.h"

namespace {

using tolvek::SourceRule;
using tolvek::source_detail::ImageLook;
using tolvek::source_detail::look_into_image;
using tolvek::source_detail::prefixed;

// A reader over the bytes that hands out at most `step` bytes a call.
tolvek::ByteReader over(std::string bytes, std::size_t step = 1000) {
    // The position lives behind a shared pointer because a std::function may be copied; all copies
    // then go on from the same place instead of each starting over.
    auto state = std::make_shared<std::pair<std::string, std::size_t>>(std::move(bytes), 0);
    return [state, step](void* buffer, std::size_t size) -> std::int64_t {
        // The smallest of request, step and rest gives short reads in mid-stream and 0 at the end,
        // the two things a forward-only reader has to get right.
        const std::size_t n = std::min({size, step, state->first.size() - state->second});
        std::memcpy(buffer, state->first.data() + state->second, n);
        state->second += n;
        return static_cast<std::int64_t>(n);
    };
}

// The result's rule pointer points into the caller's rules, so those must outlive the returned
// look.
ImageLook look(const std::string& bytes, const tolvek::SourceRules& rules) {
    std::vector<const SourceRule*> disc;
    for (const SourceRule& r : rules.rules)
        if (r.kind == SourceRule::disc) disc.push_back(&r);
    // The seed is cut to 100000 bytes; the look itself gets the whole image.
    kv3test::save_seed("fuzz_image_look", "look-" + std::to_string(bytes.size()), bytes.substr(0, 100000));
    return look_into_image(over(bytes), disc);
}

const std::string kHeader = sourcetest::marker("kv3", "1.0", 10);

TEST(ImageLook, TellsImagesFromOtherBytes) {
    const tolvek::SourceRules rules = sourcetest::toy_rules();
    const std::string iso = sourcetest::labelled_iso({{"DATA1.HDR;1", kHeader}}, "KV3_DISC");
    // Sector 16 starts at 16 * 2048 = 32768, so 32774 bytes still hold the descriptor's type byte
    // and "CD001" but nothing after them: the signature alone does not make an image. The raw
    // offsets are 12 sync + 4 header bytes = 16 for mode 1, and 8 subheader bytes more = 24 for
    // mode 2.
    struct Case {
        const char* what;
        std::string bytes;
        bool image, raw;
        std::uint32_t offset;
    } cases[] = {
        {"2,351 bytes", iso.substr(0, 2351), false, false, 0},
        {"cooked image", iso, true, false, 0},
        {"raw mode 1", disctest::wrap_raw(iso, 1), true, true, 16},
        {"raw mode 2", disctest::wrap_raw(iso, 2), true, true, 24},
        {"cut before the descriptor", iso.substr(0, 32774), false, false, 0},
        {"no CD001", std::string(iso.size(), 'x'), false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImageLook got = look(c.bytes, rules);
        EXPECT_EQ(got.is_image, c.image);
        // For bytes that are no image the table's raw and offset columns are just fillers and go
        // unchecked.
        if (!c.image) continue;
        EXPECT_EQ(got.raw, c.raw);
        EXPECT_EQ(got.sector_offset, c.offset);
        EXPECT_EQ(got.label, "KV3_DISC");
        ASSERT_EQ(got.rule, &rules.rules[1]);  // DATA1.HDR;1 is "data1.hdr"
        EXPECT_EQ(std::string(got.bytes.begin(), got.bytes.end()), kHeader);
    }
}

// ISO 9660 pads the label field to 32 bytes with blanks. The 32 X's leave no padding to strip, and
// an empty label must still count as an image.
TEST(ImageLook, LabelsLoseTrailingBlanksOnly) {
    const tolvek::SourceRules rules = sourcetest::toy_rules();
    for (const std::string& label : {std::string("A B"), std::string(" LEAD"), std::string(""),
                                    std::string(32, 'X')}) {
        const ImageLook got = look(sourcetest::labelled_iso({{"X.TXT;1", "x"}}, label), rules);
        EXPECT_TRUE(got.is_image);
        EXPECT_EQ(got.label, label);
        EXPECT_EQ(got.rule, nullptr);
    }
}

TEST(ImageLook, TheRuleFileIsReadOnlyWhenItCanBe) {
    const std::string big(5000, 'h');
    struct Case {
        const char* what;
        std::vector<disctest::IsoFile> files;
        std::uint64_t max;
        bool behind;  // point the file's record at sector 16
        bool read;
    } cases[] = {
        {"within the limit", {{"DATA1.HDR;1", big}}, 5000, false, true},
        {"over the limit", {{"DATA1.HDR;1", big}}, 4999, false, false},
        {"lies before the root folder", {{"DATA1.HDR;1", big}}, 5000, true, false},
        {"in a folder below the root", {{"SUB/DATA1.HDR;1", big}}, 5000, false, false},
        {"an empty file", {{"DATA1.HDR;1", ""}}, 5000, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second limit is the disc rule's: 5000 bytes pass at 5000 and are refused at 4999, so
        // the limit itself is allowed.
        const tolvek::SourceRules rules = sourcetest::toy_rules(1 << 20, c.max);
        std::string iso = sourcetest::labelled_iso(c.files, "L");
        if (c.behind) {
            // In a directory record the name starts at byte 33 and the file's first sector at byte
            // 2. Sector 16 has already gone by when the root folder is read, and the stream cannot
            // go back.
            const std::size_t at = iso.find("DATA1.HDR;1") - 33;
            disctest::put_both32(iso, at + 2, 16);
        }
        const ImageLook got = look(iso, rules);
        EXPECT_TRUE(got.is_image);
        // The rule pointer, not the bytes, tells whether the file was read: an empty file sets it
        // and leaves the bytes empty.
        EXPECT_EQ(got.rule != nullptr, c.read);
        if (c.read) EXPECT_EQ(std::string(got.bytes.begin(), got.bytes.end()), c.files[0].data);
        else EXPECT_TRUE(got.bytes.empty());
    }
}

TEST(ImageLook, AFailingStreamLeavesTheLabelWithoutARule) {
    const tolvek::SourceRules rules = sourcetest::toy_rules();
    const std::string iso = sourcetest::labelled_iso({{"DATA1.HDR;1", std::string(6000, 'd')}}, "CUT");
    std::vector<const SourceRule*> disc{&rules.rules[1]};
    auto reader = over(iso);
    std::size_t served = 0;
    const std::size_t stop_at = iso.size() - 3000;  // inside the file's data
    ImageLook got = look_into_image(
        [&](void* b, std::size_t n) -> std::int64_t {
            // A negative value means failure, unlike the 0 of a normal end.
            if (served >= stop_at) return -1;
            // The clamp makes the stream break exactly at stop_at; without it a call could run
            // past that point.
            const std::int64_t r = reader(b, std::min(n, stop_at - served));
            served += static_cast<std::size_t>(r);
            return r;
        },
        disc);
    EXPECT_TRUE(got.is_image);
    EXPECT_EQ(got.label, "CUT");
    EXPECT_EQ(got.rule, nullptr);
    // The part of the file read before the failure is dropped, so a caller never gets half a
    // header to identify.
    EXPECT_TRUE(got.bytes.empty());
}

// A short read is not the end of the stream: the second call asks for 8 and gets 1, though five
// more bytes follow. Callers have to read on until 0.
TEST(ImageLook, PrefixedNeverMixesHeldAndStreamedBytes) {
    auto reader = prefixed({'a', 'b', 'c'}, over("defgh"));
    char buffer[8] = {};
    EXPECT_EQ(reader(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "ab");
    EXPECT_EQ(reader(buffer, 8), 1);  // only the held byte left
    EXPECT_EQ(buffer[0], 'c');
    EXPECT_EQ(reader(buffer, 8), 5);
    EXPECT_EQ(std::string(buffer, 5), "defgh");
    EXPECT_EQ(reader(buffer, 8), 0);
}

}  // namespace
