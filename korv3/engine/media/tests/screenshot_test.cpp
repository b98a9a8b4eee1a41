// Screenshots as 24-bit BMP files read back with stb_image, the marker dump
// and the choice of the next mech to follow.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/engine/media/screenshot.h"
#include "platform/os/regular_file.h"
#include "testing/testing.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wshadow"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

namespace fs = std::filesystem;

// A 16-bit surface the screenshot takes and frees.
struct Surface {
    std::vector<std::uint16_t> pixels;
    qimg::Image image;
    // The image points into this object's own vector, so a Surface is handed on by reference; a
    // copy's image would still point at the first one's pixels. The sizes must fit in 16 bits, and
    // p must hold w * h values, as capture_bmp reads that many.
    Surface(std::int32_t w, std::int32_t h, std::vector<std::uint16_t> p) : pixels(std::move(p)) {
        image.width = static_cast<std::int16_t>(w);
        image.height = static_cast<std::int16_t>(h);
        image.pixel_count = w * h;
        image.pixels = reinterpret_cast<std::uint8_t*>(pixels.data());
    }
};

class ScreenshotTest : public ::testing::Test {
protected:
    // Reading and writing share one temporary folder, so the name test sees the files that
    // write_bmp24 leaves. The old list must be saved before the new one is set.
    void SetUp() override {
        saved_ = korv3::mount_list();
        korv3::Mounts mounts;
        mounts.folders = {dir.path().string()};
        mounts.write_folder = dir.path().string();
        korv3::set_mount_list(mounts);
        // The bit widths and the masks are kept in two records and capture_bmp reads both, so both
        // are put back to a known state here.
        qvid::set_pixel_format(5, 6, 5);
        qvid::pixel_format() = qvid::ChannelMasks{};
    }
    void TearDown() override {
        // Cleared here too, since a test that ends early at a failed assertion would leave its
        // fault set for the next one.
        platform::set_file_fault({});
        korv3::set_mount_list(saved_);
        qvid::set_pixel_format(5, 6, 5);
        qvid::pixel_format() = qvid::ChannelMasks{};
    }

    // The ops of a multiplayer game's screenshot of `surface`.
    korv3::ScreenshotOps numbered(Surface& surface) {
        // The entries hold references to the surface and to the fixture, so the ops must not
        // outlive either. Tests of the unnumbered way take these ops and change only what differs.
        korv3::ScreenshotOps ops;
        ops.get_surface = [&surface, this](std::int32_t kind) {
            kinds.push_back(kind);
            return &surface.image;
        };
        // Counts instead of freeing, because the surface belongs to the test. With this entry
        // empty capture_bmp would give it to the image library's free.
        ops.free_surface = [this](qimg::Image*) { ++frees; };
        ops.use_numbered_name = [] { return true; };
        ops.name_exists = [](const char* name) { return korv3::mount_exists(name); };
        // A fixed seed makes the names predictable: 4242 fills the last five places as 04242,
        // after a letter that starts at a and moves on when a name is taken.
        ops.seed = [] { return 4242u; };
        ops.done = [this] { ++dones; };
        return ops;
    }

    kv3test::TempDir dir;
    std::vector<std::int32_t> kinds;
    int frees = 0;
    int dones = 0;

private:
    korv3::Mounts saved_;
};

// Each char goes through an unsigned byte first, or one of 0x80 and above would spread its sign
// over the higher bytes. The top byte is widened before its shift by 24 to stay out of int's sign
// bit. Bytes 36 10 0E 00 read as 0x0E1036, which is 921654.
std::uint32_t le32(const std::string& b, std::size_t at) {
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
           static_cast<std::uint8_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

TEST_F(ScreenshotTest, A640By480ScreenIsAFileOf921654BytesThatDecodesToItsPixels) {
    std::vector<std::uint16_t> pixels(640 * 480);
    // Bits 16 to 31 of the product become the pixel, so neighbours differ and a swapped row or
    // column shows. Pixel 0 is 0 and pixel 1 is 0x9E37, which should decode to red 0x98, green
    // 0xC4 and blue 0xB8.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint16_t>(i * 2654435761u >> 16);
    Surface surface(640, 480, pixels);
    const std::string name = korv3::take_screenshot(numbered(surface));
    EXPECT_EQ(name, "kv3_a04242.bmp");
    EXPECT_EQ(kinds, std::vector<std::int32_t>{2});
    EXPECT_EQ(frees, 1);
    EXPECT_EQ(dones, 1);
    const std::string bytes = kv3test::read_file(dir / name);
    // 54 bytes of headers and 480 rows of 640 * 3 = 1,920 bytes, which need no padding. The test
    // stops here on a wrong size because the reads below index into the text.
    ASSERT_EQ(bytes.size(), 921654u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    // The entry at 26 covers two 16-bit fields in one read: 1 plane in the low half and 24 bits a
    // pixel in the high half.
    const struct {
        std::size_t at;
        std::uint32_t value;
    } fields[] = {{2, 921654}, {6, 0},       {10, 54}, {14, 40}, {18, 640}, {22, 480}, {26, 1 | 24 << 16},
                  {30, 0},     {34, 921600}, {38, 2},  {42, 2},  {46, 0},   {50, 0}};
    for (const auto& f : fields) EXPECT_EQ(le32(bytes, f.at), f.value) << "offset " << f.at;

    int w = 0, h = 0, n = 0;
    // Asks for three channels, which come back as red, green, blue with the top row first. The
    // file holds blue first and the bottom row first, so both orders are tested by comparing with
    // the source index.
    stbi_uc* rgb = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                         static_cast<int>(bytes.size()), &w, &h, &n, 3);
    ASSERT_NE(rgb, nullptr) << stbi_failure_reason();
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    // Differences are counted and checked once, so a wrong conversion gives one message and not up
    // to 307,200.
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint32_t p = pixels[i];
        // The low bits of a widened channel stay zero: full red is 0xF8, not 0xFF.
        wrong += rgb[3 * i] != ((p & 0xF800) >> 8) || rgb[3 * i + 1] != ((p & 0x07E0) >> 3) ||
                 rgb[3 * i + 2] != ((p & 0x001F) << 3);
    }
    EXPECT_EQ(wrong, 0u) << "the top row comes first once decoded";
    stbi_image_free(rgb);
}

TEST_F(ScreenshotTest, RowsArePaddedAndChannelsShiftedByTheFormat) {
    struct Case {
        const char* name;
        std::int32_t red_bits, green_bits, blue_bits;
        qvid::ChannelMasks masks;
        std::uint16_t pixel;
        std::uint8_t blue, green, red;
    };
    // The shift follows from the widths. 5-6-5 green moves by 8 - 5 - 6 = -3, so 0x07E0 becomes
    // 0xFC; 5-5-5 red moves by 8 - 15 = -7, so 0x7C00 becomes 0xF8. Blue moves left by 3.
    const Case cases[] = {
        {"5-6-5 red", 5, 6, 5, {0xF800, 0x07E0, 0x001F}, 0xF800, 0x00, 0x00, 0xF8},
        {"5-6-5 green", 5, 6, 5, {0xF800, 0x07E0, 0x001F}, 0x07E0, 0x00, 0xFC, 0x00},
        {"5-6-5 blue", 5, 6, 5, {0xF800, 0x07E0, 0x001F}, 0x001F, 0xF8, 0x00, 0x00},
        {"5-5-5 red", 5, 5, 5, {0x7C00, 0x03E0, 0x001F}, 0x7C00, 0x00, 0x00, 0xF8},
        {"5-5-5 green", 5, 5, 5, {0x7C00, 0x03E0, 0x001F}, 0x03E0, 0x00, 0xF8, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        korv3::BmpImage image;
        // convert_bmp takes the widths and masks from the image, not from the current pixel
        // format, so each case sets them here without a capture.
        image.red_bits = static_cast<std::uint32_t>(c.red_bits);
        image.green_bits = static_cast<std::uint32_t>(c.green_bits);
        image.blue_bits = static_cast<std::uint32_t>(c.blue_bits);
        image.red_mask = static_cast<std::uint32_t>(c.masks.red);
        image.green_mask = static_cast<std::uint32_t>(c.masks.green);
        image.blue_mask = static_cast<std::uint32_t>(c.masks.blue);
        // 642 pixels take 1,926 bytes, which is not a multiple of four, so two zero bytes follow
        // in each row; offsets 1926 and 1927 below are that padding.
        const std::vector<std::uint16_t> pixels(642 * 2, c.pixel);
        korv3::convert_bmp(image, 642, 2, pixels);
        ASSERT_EQ(image.pixels.size(), 2u * 1928u) << "rows of 1,928 bytes";
        EXPECT_EQ(image.pixels[0], c.blue);
        EXPECT_EQ(image.pixels[1], c.green);
        EXPECT_EQ(image.pixels[2], c.red);
        EXPECT_EQ(image.pixels[1926], 0);
        EXPECT_EQ(image.pixels[1927], 0);
    }
}

// A failed step of the writing (made refused by the file faults, since the
// tests may run as root) answers no name, says so, and leaves neither the
// picture nor its temporary file.
TEST_F(ScreenshotTest, AFailedWriteAnswersNoNameSaysSoAndLeavesNoFile) {
    const struct {
        const char* name;
        platform::FileOp op;
    } cases[] = {{"cannot make the file", platform::FileOp::make_file},
                 {"writes fail", platform::FileOp::write},
                 {"cannot rename", platform::FileOp::rename}};
    Surface surface(4, 2, std::vector<std::uint16_t>(8, 0x1234));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Refuses one kind of step and lets the others through, so each case gets as far as its
        // own step. The fault refers to c and is cleared before the loop moves on.
        platform::set_file_fault([&c](platform::FileOp op, const fs::path&) { return op == c.op; });
        dones = 0;
        testing::internal::CaptureStdout();
        const std::string name = korv3::take_screenshot(numbered(surface));
        const std::string out = testing::internal::GetCapturedStdout();
        platform::set_file_fault({});
        EXPECT_EQ(name, "");
        // The name stays at the letter a in every case only because the case before left no file;
        // a leftover picture would move it on to b.
        EXPECT_EQ(out, "kv3: the screenshot kv3_a04242.bmp could not be written\n");
        EXPECT_FALSE(fs::exists(dir / "kv3_a04242.bmp"));
        EXPECT_FALSE(fs::exists(dir / "kv3_a04242.bmp.part"));
        // The done call is owed on every way out, a failed write included.
        EXPECT_EQ(dones, 1);
    }
}

// The picture replaces only a regular file, whole or not at all: an earlier
// file of the name stays as it was when the writing fails, and a fifo, a
// folder or a link to a fifo there stays what it was (the picture was written
// through them in place before).
TEST_F(ScreenshotTest, APictureReplacesOnlyARegularFileAndOnlyWhole) {
    Surface surface(2, 2, std::vector<std::uint16_t>(4, 0));
    // Switched to the unnumbered way: prepare, step and show_cursor stay empty and are skipped,
    // and the name is used as given, without a test for an earlier file.
    korv3::ScreenshotOps ops = numbered(surface);
    ops.use_numbered_name = [] { return false; };
    ops.file_name = [] { return "named.bmp"; };
    const fs::path named = dir / "named.bmp";

    kv3test::write_file(named, "an earlier picture");
    // Only the writing is refused, so the temporary file does get made and must be gone again
    // afterwards.
    platform::set_file_fault(
        [](platform::FileOp op, const fs::path&) { return op == platform::FileOp::write; });
    testing::internal::CaptureStdout();
    EXPECT_EQ(korv3::take_screenshot(ops), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kv3: the screenshot named.bmp could not be written\n");
    platform::set_file_fault({});
    EXPECT_EQ(kv3test::read_file(named), "an earlier picture");
    EXPECT_FALSE(fs::exists(dir / "named.bmp.part"));
    // The name has to be free before each target is made under it.
    fs::remove(named);

    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        fs::file_type type;  // of the name itself, links not followed
    } targets[] = {
        {"a fifo", [](const fs::path& p) { kv3test::make_fifo(p); }, fs::file_type::fifo},
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); },
         fs::file_type::directory},
        {"a link to a fifo",
         [this](const fs::path& p) {
             kv3test::make_fifo(dir / "elsewhere-fifo");
             fs::create_symlink(dir / "elsewhere-fifo", p);
         },
         fs::file_type::symlink},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.name);
        t.make(named);
        testing::internal::CaptureStdout();
        EXPECT_EQ(korv3::take_screenshot(ops), "");
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "kv3: the screenshot named.bmp could not be written\n");
        // Looks at the name itself: for the link the type must still be symlink, where a followed
        // link would answer with the fifo's type.
        EXPECT_EQ(fs::symlink_status(named).type(), t.type);
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "named.bmp.part")));
        // The folder case has a folder inside it, so a plain remove would fail. For the link only
        // the link goes, not the fifo it leads to.
        fs::remove_all(named);
    }

    // A link out of the folder to nothing is never written through.
    kv3test::TempDir outside;
    fs::create_symlink(outside / "picture.bmp", named);
    testing::internal::CaptureStdout();
    EXPECT_EQ(korv3::take_screenshot(ops), "");
    (void)testing::internal::GetCapturedStdout();
    // An existence test that follows links would answer false for a link to nothing, so the link
    // is checked through its own status.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(named)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "picture.bmp")));
    fs::remove(named);

    // With nothing in the way the picture is written whole.
    EXPECT_EQ(korv3::take_screenshot(ops), "named.bmp");
    // Two pixels take 6 bytes, padded to 8 a row, so the file is 54 + 16 = 70 bytes.
    EXPECT_EQ(kv3test::read_file(named).size(), 54u + 2u * 8u);
    EXPECT_FALSE(fs::exists(dir / "named.bmp.part"));
}

TEST_F(ScreenshotTest, NumberedNamesSkipTakenOnesAndOtherWaysWriteOnlyANamedFile) {
    Surface surface(2, 2, std::vector<std::uint16_t>(4, 0));
    kv3test::write_file(dir / "kv3_a04242.bmp", "an earlier screenshot");
    // The name test is asked about kv3_a04242.bmp, with its ending, finds it taken, and the letter
    // moves on to b.
    EXPECT_EQ(korv3::take_screenshot(numbered(surface)), "kv3_b04242.bmp");
    EXPECT_EQ(kv3test::read_file(dir / "kv3_a04242.bmp"), "an earlier screenshot");

    // Outside a multiplayer game: the second way, which the game leaves without a name.
    korv3::ScreenshotOps ops = numbered(surface);
    ops.use_numbered_name = [] { return false; };
    std::vector<std::string> calls;
    // Answering true is what lets step run; on false it would be passed over.
    ops.prepare = [&calls] {
        calls.push_back("prepare");
        return true;
    };
    ops.step = [&calls] { calls.push_back("step"); };
    ops.show_cursor = [&calls](std::int32_t on) { calls.push_back("cursor " + std::to_string(on)); };
    EXPECT_EQ(korv3::take_screenshot(ops), "");
    // The cursor is switched on and off again even though there is no name to write, so the two
    // calls stay paired.
    EXPECT_EQ(calls, (std::vector<std::string>{"prepare", "step", "cursor 1", "cursor 0"}));
    ops.file_name = [] { return "named.bmp"; };
    EXPECT_EQ(korv3::take_screenshot(ops), "named.bmp");
    EXPECT_EQ(kv3test::read_file(dir / "named.bmp").size(), 54u + 2u * 8u);

    // No surface: no file, and done still runs.
    ops.get_surface = [](std::int32_t) -> qimg::Image* { return nullptr; };
    dones = 0;
    EXPECT_EQ(korv3::take_screenshot(ops), "");
    EXPECT_EQ(dones, 1);
}

TEST(Markers, AreNumberedFromZero) {
    const float point[3] = {1.5f, -2.0f, 100.0f};
    testing::internal::CaptureStdout();
    // The counter lives as long as the process, so the expected 0 and 1 need this test to make the
    // first calls of print_marker.
    korv3::print_marker(point);
    korv3::print_marker(point);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nMarker # 0\nPosition: 1.5 -2 100\n\nMarker # 1\nPosition: 1.5 -2 100\n");
}

TEST(FollowTarget, TheNextAcceptedMechAfterTheCurrentOne) {
    int a = 0, b = 0, c = 0, tank = 0, stranger = 0;
    // Null would pass this test, as it differs from the tank; null entries are skipped because
    // next_follow_target drops them before asking.
    const auto mech = [&](void* p) { return p != &tank; };
    // With only the current entry the search wraps back to it, and that counts as no other: null.
    // A current that is not in the list gives the first accepted entry, here b because the tank is
    // refused. When nothing is accepted the answer is null whatever the current one is.
    const struct {
        const char* name;
        std::vector<void*> list;
        void* current;
        void* answer;
    } cases[] = {
        {"only the current one", {&a}, &a, nullptr},
        {"wraps to the first", {&a, &b, &c}, &c, &a},
        {"the next", {&a, &b, &c}, &a, &b},
        {"skips what is not taken and null", {&a, nullptr, &tank, &c}, &a, &c},
        {"no current", {&a, &b}, nullptr, nullptr},
        {"a current the list does not hold", {&tank, &b, &c}, &stranger, &b},
        {"nothing taken", {&tank}, &a, nullptr},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(korv3::next_follow_target(t.list, t.current, mech), t.answer);
    }
}

}  // namespace
