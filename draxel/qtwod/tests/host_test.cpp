// The 2D host interface: its slots in order with their labels, the defaults
// that report and those that do real work (surfaces, blocks, texts, pictures,
// lines and circles into the current surface), and the current host.

#include "draxel/qtwod/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qin/input_state.h"
#include "draxel/qin/keyboard.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qutil/game_rand.h"
#include "draxel/qvideo/surface16.h"

namespace {

using qtwod::Host;

// ---- The table.

struct Row {
    // Numbering begins at 2, so the row at index i must hold slot i + 2. A new operation needs a
    // row at its place here and a higher count in the table test.
    int slot;
    const char* name;
    const char* label;  // null: the default reports nothing
};

// The slots as the interface's users know them, with the old routines the defaults report.
// clang-format off
const Row kRows[] = {
    {2, "load_image", "0x005179d0"}, {3, "release_image", "0x00517b10"}, {4, "add_image_path", "0x00516f50"},
    {5, "font_by_name", "0x00517680"}, {6, "font_info", nullptr}, {7, "font_ref", "0x005172e0"},
    {8, "font_unref", "0x00517300"}, {9, "free_surface", nullptr}, {10, "text_extent", "0x0051a0d0"},
    {11, "draw_plain_text", "0x005ae170"}, {12, "begin_frame", "0x00576de0"}, {13, "end_frame", "0x00576e70"},
    {14, "capture_screen", "0x00579500"}, {15, "new_surface", nullptr}, {16, "grab_screen", "0x00579660"},
    {17, "draw_picture", nullptr}, {18, "movie_frame", "qfmv::movie_frame"}, {19, "surface_dc", "[0x0072f394]"},
    {20, "release_surface_dc", "[0x0072f398]"}, {21, "message_text", "0x00575ff0"}, {22, "overlay_mode", "peek32"},
    {23, "leave_overlay_mode", "[0x0072f358]"}, {24, "set_flip", "0x00579840"},
    {25, "screen_rect", "0x00579880"}, {26, "screen_format", "0x00558080"},
    {27, "set_window_handlers", "0x00557f90"}, {28, "old_routine", "0x00000000"},
    {29, "poll_input", "0x0051b360"}, {30, "clock_tick", "0x00575a00"}, {31, "frame_seconds", "peek32"},
    {32, "present", "0x00576ea0"}, {33, "ripple", "0x00558dd0"}, {34, "free_block", nullptr},
    {35, "load_sound", "0x0056f6f0"}, {36, "play_sound", "0x0056e3d0"}, {37, "stop_sound", "0x0056e9f0"},
    {38, "music_track", "0x00572a30"}, {39, "play_music", "0x00572af0"}, {40, "stop_music", "0x00572c30"},
    {41, "reader_text", "0x00575fb0"}, {42, "text_by_id", nullptr}, {43, "mouse", "0x0051b7b0"},
    {44, "flush_input", "0x0051b1c0"}, {45, "set_char_handler", nullptr},
    {46, "line", nullptr}, {47, "pixel", nullptr}, {48, "dashed_line", nullptr}, {49, "polyline", nullptr},
    {50, "circle", nullptr}, {51, "jitter_circle", nullptr}, {52, "jitter_line", nullptr},
    {53, "fill_polygon", nullptr}, {54, "view_vectors", "qvid::view_record"},
    {55, "stock_font", "GetStockObject"}, {56, "create_font", "CreateFontA"},
    {57, "font_object_size", "GetObjectA"}, {58, "copy_font", "CreateFontIndirectA"},
    {59, "delete_font", "DeleteObject"}, {60, "create_context", "CreateCompatibleDC"},
    {61, "context_font", "SelectObject"}, {62, "delete_context", "DeleteDC"},
    {63, "text_extent_point", "GetTextExtentPoint32A"}, {64, "draw_text", "DrawTextA"},
    {65, "text_metrics", "GetTextMetricsA"}, {66, "set_text_color", "SetTextColor"},
    {67, "set_back_color", "SetBkColor"}, {68, "set_back_mode", "SetBkMode"}, {69, "last_error", "GetLastError"},
};
// clang-format on

struct Seen {
    std::string label;
    std::vector<qgame::UnportedArg> args;
};

// Overrides only the reporting call, so the defaults under test run their real bodies, and what
// they report ends up in seen.
class Recording : public Host {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        // The arguments come as a begin and end pointer, so they are copied into a vector that
        // outlasts the call. A null name is spelled out because a string can't be built from null.
        seen.push_back({name ? name : "(null)", std::vector<qgame::UnportedArg>(args.begin, args.end)});
        return answer;
    }
    std::vector<Seen> seen;
    // Returned for every report until changed. It is 64 bits wide so that tests can set bits above
    // a result's own width and see them dropped.
    std::int64_t answer = 0;
};

// Calls an operation with every argument value-initialised (null pointers,
// zeros, empty spans); the surface is cleared first so the drawing defaults
// find nothing to draw into.
template <class R, class... A>
std::function<void(Host&)> caller(R (Host::*op)(A...)) {
    // Deduces the parameter types from the member pointer, which lets operations of any signature
    // share one function type. References and const are stripped because a temporary value has to
    // be made for each parameter. The call goes through the object's virtual table, so an override
    // in the host passed in is the one that runs.
    return [op](Host& h) { (void)(h.*op)(std::remove_cvref_t<A>{}...); };
}

struct Op {
    const char* name;
    const char* label;
    std::function<void(Host&)> call;
};

// Builds the list by including the operations' definition file with both entry macros turned into
// initialisers. The order of the vector is therefore the order of that file, which the table test
// compares with kRows. The macros are undefined again so they don't reach the rest of the code.
const std::vector<Op>& compiled_ops() {
    static const std::vector<Op> ops = {
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) {#NAME, LABEL, caller(&Host::NAME)},
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS) {#NAME, LABEL, caller(&Host::NAME)},
#include "draxel/qtwod/host_ops.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
    };
    return ops;
}

// The current surface, the current host and the text table are global to the process, so they are
// reset around the tests. The keyboard callback and the alpha map are not reset here; a test that
// sets them has to clear them itself.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override { qvid::set_surface16(nullptr, 0, 0, 0); }
    void TearDown() override {
        // By now the test's locals are destroyed, and the surface, host and table pointers may
        // refer to them.
        qvid::set_surface16(nullptr, 0, 0, 0);
        qtwod::set_current_host(nullptr);
        qloc::install_table(nullptr);
    }
};

TEST_F(HostTest, TheTableHas68OperationsInSlotOrder) {
    const auto& ops = compiled_ops();
    // Both sizes are asserted rather than expected, since the loop indexes the two lists with one
    // counter.
    ASSERT_EQ(ops.size(), 68u);
    ASSERT_EQ(std::size(kRows), 68u);
    for (std::size_t i = 0; i < ops.size(); ++i) {
        EXPECT_EQ(kRows[i].slot, static_cast<int>(i) + 2);
        EXPECT_STREQ(ops[i].name, kRows[i].name) << "slot " << kRows[i].slot;
    }
}

// Each default reports its routine exactly once through the object's own
// slot 1, or nothing at all.
TEST_F(HostTest, EveryDefaultReportsItsLabelOnceOrNothing) {
    const auto& ops = compiled_ops();
    for (std::size_t i = 0; i < ops.size(); ++i) {
        SCOPED_TRACE(std::to_string(kRows[i].slot) + " " + kRows[i].name);
        // A fresh recorder for each operation, so the number of reports starts at zero and the
        // answer is 0.
        Recording rec;
        ops[i].call(rec);
        // Rows without a label do their own work instead. With null pointers, zeros and no current
        // surface they must return quietly. For old_routine the zero argument is itself the
        // address, hence the label 0x00000000 in its row.
        if (kRows[i].label == nullptr) {
            EXPECT_TRUE(rec.seen.empty());
        } else {
            ASSERT_EQ(rec.seen.size(), 1u);
            EXPECT_EQ(rec.seen[0].label, kRows[i].label);
        }
    }
}

// Never called; only its address is compared, so the signature has to match the callback and the
// body can be empty.
void typed(std::int32_t, std::int32_t, std::uint64_t) {}

TEST_F(HostTest, TheCharacterHandlerIsTheKeyboardsCallback) {
    Recording rec;
    rec.set_char_handler(typed, 42);
    EXPECT_EQ(qin::input_state().char_callback, &typed);
    EXPECT_EQ(qin::input_state().context, 42u);
    // Checks that null removes the handler, and also leaves the global input state without this
    // test's callback.
    rec.set_char_handler(nullptr, 0);
    EXPECT_EQ(qin::input_state().char_callback, nullptr);
    EXPECT_TRUE(rec.seen.empty());
}

TEST_F(HostTest, DefaultsPackTheOldRoutinesArgumentsAndMakeTheResultFromTheAnswer) {
    Recording rec;
    // Wider than 32 bits on purpose: the leading 1 is bit 32 and is cut off, which leaves
    // 0x876543ff.
    rec.answer = 0x1'8765'43ffLL;
    EXPECT_EQ(rec.overlay_mode(), 0x876543ffu);
    ASSERT_EQ(rec.seen.back().args.size(), 1u);
    EXPECT_EQ(rec.seen.back().args[0].value, 0x0072F348u);

    // The answer carries the bits of the float, 0x3e800000 for 0.25. Converting the integer by
    // value would give 1048576000 instead.
    rec.answer = std::bit_cast<std::uint32_t>(0.25f);
    EXPECT_EQ(rec.frame_seconds(), 0.25f);
    ASSERT_EQ(rec.seen.back().args.size(), 1u);
    EXPECT_EQ(rec.seen.back().args[0].value, 0x0072C52Cu);

    rec.answer = 0;
    // Eight arguments go in and seven are reported: the clip is not among them. The amplitude -5
    // arrives in two's complement as 0xfffffffb.
    rec.ripple(1, 2, 3, 4, -5, 6, 7.0f, nullptr);
    // The phase goes as a float's bits.
    const std::vector<std::uint32_t> ripple = {1, 2, 3, 4, 0xfffffffbu, 6, 0x40e00000u};
    ASSERT_EQ(rec.seen.back().args.size(), ripple.size());
    for (std::size_t i = 0; i < ripple.size(); ++i) EXPECT_EQ(rec.seen.back().args[i].value, ripple[i]);

    // All fourteen arguments are passed on in order, with the height -12 as 0xfffffff4 and the
    // face name as text in the last place.
    rec.create_font(-12, 0, 0, 0, 700, 1, 0, 0, 0, 0, 0, 1, 0, "Arial");
    ASSERT_EQ(rec.seen.back().args.size(), 14u);
    EXPECT_EQ(rec.seen.back().args[0].value, 0xfffffff4u);
    EXPECT_STREQ(rec.seen.back().args[13].text, "Arial");

    rec.answer = 1;
    EXPECT_TRUE(rec.play_music(3, 2, 0));
    rec.answer = 0x100;  // a truth value lives in its low byte
    EXPECT_FALSE(rec.play_music(3, 2, 0));

    rec.play_sound(9, 1.0f);
    EXPECT_EQ(rec.seen.back().args[1].value, 0x3f800000u);
}

TEST_F(HostTest, RoutineAddressReportsTheAddressAsItsLabelAndAnswersZero) {
    Recording rec;
    rec.answer = 0;
    // The label is the address in lower-case hex padded to eight digits, so 0x4ab12c is reported
    // as "0x004ab12c". It is not repeated as an argument.
    EXPECT_EQ(rec.old_routine(0x4ab12c), 0u);
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].label, "0x004ab12c");
    EXPECT_TRUE(rec.seen[0].args.empty());
}

TEST_F(HostTest, OutParametersAreClearedBeforeTheReport) {
    Recording rec;
    rec.answer = 0;
    // Starts from values other than zero, so that a zero afterwards proves the default wrote it.
    // The same is done for each output below. The sums work as a short check because the starting
    // values are all positive and can't cancel out.
    std::int32_t w = 7, h = 7, bits = 7, pitch = 7;
    rec.text_extent("x", 3, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_STREQ(rec.seen.back().args[0].text, "x");
    EXPECT_EQ(rec.seen.back().args[1].value, 3u);

    w = h = 7;
    EXPECT_EQ(rec.screen_format(&w, &h, &bits, &pitch), 0u);
    EXPECT_EQ(w + h + bits + pitch, 0);
    // Every output pointer is optional here: four nulls must be accepted without a write.
    rec.screen_format(nullptr, nullptr, nullptr, nullptr);

    qtwod::Rect r{1, 2, 3, 4};
    rec.screen_rect(&r);
    EXPECT_EQ(r.left + r.top + r.right + r.bottom, 0);

    qin::MouseRecord p;
    p.x = 5;
    p.right = 3;
    rec.mouse(&p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.right, 0);

    w = h = 7;
    EXPECT_EQ(rec.text_extent_point(0x300000, "abc", 3, &w, &h), 0);
    EXPECT_EQ(w + h, 0);

    qtwod::TextMetrics m{1, 2, 3, 4};
    rec.text_metrics(0x300000, &m);
    EXPECT_EQ(m.height + m.ascent + m.internal_leading + m.external_leading, 0);

    qtwod::Point3 a{1, 2, 3}, b{4, 5, 6};
    rec.view_vectors(&a, &b);
    EXPECT_EQ(a.x + a.y + a.z + b.x + b.y + b.z, 0.0f);

    // The leftover text has to become an empty string, because a caller may print the buffer even
    // when no message was found.
    char buffer[8] = "stale";
    const char* args[] = {"a"};
    rec.message_text(buffer, sizeof buffer, 12, args);
    EXPECT_EQ(buffer[0], '\0');
    // With a null buffer of size 0 there is no room even for the terminator, and the result is 0.
    EXPECT_EQ(rec.message_text(nullptr, 0, 12, {}), 0);

    EXPECT_EQ(rec.font_info(5).font, 0);
    EXPECT_EQ(rec.new_surface(4, 4), nullptr);
}

TEST_F(HostTest, TranslateReportsAndKeepsTheKey) {
    Recording rec;
    const char* key = "MSG_X";
    // Compares pointers, not text: the caller gets back the very key it passed, although the
    // recorder answers 0.
    EXPECT_EQ(rec.reader_text(key), key);
    EXPECT_EQ(rec.seen.back().label, "0x00575fb0");
    EXPECT_STREQ(rec.seen.back().args[0].text, "MSG_X");
}

TEST_F(HostTest, TextByIdAsksTheInstalledTextTable) {
    Host host;
    // No table is installed yet, which gives null just as an unknown id does further down.
    EXPECT_EQ(host.text_by_id(7), nullptr);
    qloc::TextTable table;
    table.texts[7] = "seven";
    // The table is a local of this test, so TearDown has to uninstall it.
    qloc::install_table(&table);
    ASSERT_NE(host.text_by_id(7), nullptr);
    EXPECT_STREQ(host.text_by_id(7), "seven");
    EXPECT_EQ(host.text_by_id(8), nullptr);
}

TEST_F(HostTest, FreesSurfacesAndBlocks) {
    Host host;
    auto* image = new qimg::Image;
    // Taken from calloc and flagged as owned, so free_surface has to release the pixel block as
    // well as the Image. The test frees neither itself.
    image->pixels = static_cast<std::uint8_t*>(std::calloc(4, 2));
    image->flags = qimg::kImage16Bit | qimg::kImageOwnsPixels;
    host.free_surface(image);  // the sanitizer sees a leak or a wrong free
    host.free_surface(nullptr);
    host.free_block(std::malloc(32));
    host.free_block(nullptr);
}

TEST_F(HostTest, CurrentHostFallsBackToTheBuiltInDefault) {
    // Taken while no host is installed. Getting the same address again at the end shows that the
    // fallback is one lasting object, not a new one for each call.
    Host* builtin = qtwod::current_host();
    ASSERT_NE(builtin, nullptr);
    Recording mine;
    qtwod::set_current_host(&mine);
    EXPECT_EQ(qtwod::current_host(), &mine);
    qtwod::set_current_host(nullptr);
    EXPECT_EQ(qtwod::current_host(), builtin);
}

// ---- Drawing into the current surface.

class Surface {
public:
    // Makes itself the current surface, so building a second one redirects all later drawing to it
    // while the first keeps its pixels for comparison. The pitch is in bytes, two per pixel.
    // Pixels start at 0, so tests draw with other values.
    Surface(int width, int height)
        : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height)) {
        qvid::set_surface16(pixels_.data(), width, height, width * 2);
    }
    // Does no range check; x and y must lie inside the surface.
    std::uint16_t at(int x, int y) const { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }
    int count(std::uint16_t v) const {
        return static_cast<int>(std::count(pixels_.begin(), pixels_.end(), v));
    }
    // The pixels of row y with value v, as a string of '#' and '.'.
    std::string row(int y, std::uint16_t v) const {
        std::string s;
        for (int x = 0; x < width_; ++x) s += at(x, y) == v ? '#' : '.';
        return s;
    }

private:
    int width_, height_;
    std::vector<std::uint16_t> pixels_;
};

TEST_F(HostTest, LineAndPixelWriteIntoTheCurrentSurfaceAndSkipOutside) {
    Surface s(10, 10);
    Host host;
    // A line whose ends coincide still draws its one pixel.
    host.line(5, 5, 5, 5, 1);
    EXPECT_EQ(s.count(1), 1);
    // One step outside each of the four edges in turn. The last valid pixel, (9,9), is then drawn
    // to show that the limit isn't one too tight.
    host.pixel(-1, 3, 2);
    host.pixel(3, -1, 2);
    host.pixel(10, 3, 2);
    host.pixel(3, 10, 2);
    EXPECT_EQ(s.count(2), 0);
    host.pixel(9, 9, 2);
    EXPECT_EQ(s.at(9, 9), 2);
}

TEST_F(HostTest, DashedLineAlternatesRunsOfOneMoreThanItsShare) {
    Surface s(24, 1);
    Host host;
    // The run is 20 / 4 = 5 and the pen changes after one pixel more, so 0-5 are drawn, 6-11
    // skipped, 12-17 drawn and 18-19 skipped. Columns 20-23 lie beyond the line.
    host.dashed_line(0, 0, 19, 0, 5, 4);  // 20 pixels, run 5
    EXPECT_EQ(s.row(0, 5), "######......######......");
    Surface t(24, 1);
    // A share of 0 can't be divided by and gives a solid line of 20 pixels.
    host.dashed_line(0, 0, 19, 0, 5, 0);
    EXPECT_EQ(t.row(0, 5), "####################....");
}

TEST_F(HostTest, PolylineCutsEachSegmentToTheClip) {
    Surface s(12, 12);
    Host host;
    const qtwod::Rect clip{2, 2, 8, 8};
    const qtwod::Point left_of_clip[] = {{0, 0}, {1, 11}};
    // The count is of segments, not points, so 1 uses the first two points. This segment stays at
    // x 0 to 1, left of the clip's 2, and draws nothing.
    host.polyline(left_of_clip, 1, &clip, 3);
    EXPECT_EQ(s.count(3), 0);
    const qtwod::Point across[] = {{0, 5}, {11, 5}, {11, 6}};
    host.polyline(across, 1, &clip, 3);
    // The clip's right and bottom edges belong to it: x 2 to 8 gives seven pixels. The diagonal
    // below likewise runs from (2,2) to (8,8).
    EXPECT_EQ(s.row(5, 3), "..#######...");
    const qtwod::Point diagonal[] = {{0, 0}, {11, 11}};
    host.polyline(diagonal, 1, &clip, 4);
    EXPECT_EQ(s.count(4), 7);
    EXPECT_EQ(s.at(2, 2), 4);
    EXPECT_EQ(s.at(8, 8), 4);
    // Null means different things by operation: a polyline without a clip draws nothing, while a
    // circle without one is drawn whole.
    host.polyline(across, 2, nullptr, 6);  // no clip: nothing
    EXPECT_EQ(s.count(6), 0);
}

TEST_F(HostTest, CircleDrawsTheMidpointOutlineInsideItsClip) {
    Surface s(11, 11);
    Host host;
    // A radius of zero or less draws nothing, not even the centre.
    host.circle(5, 5, 0, 1, nullptr);
    host.circle(5, 5, -3, 1, nullptr);
    EXPECT_EQ(s.count(1), 0);
    host.circle(5, 5, 3, 1, nullptr);
    EXPECT_EQ(s.row(2, 1), "....###....");
    EXPECT_EQ(s.row(3, 1), "...#...#...");
    EXPECT_EQ(s.row(5, 1), "..#.....#..");
    // Rows 2 and 8 have three pixels each and the five rows between them two each: 6 + 10 = 16.
    EXPECT_EQ(s.count(1), 16);
    Surface t(11, 11);
    const qtwod::Rect top_half{0, 0, 10, 4};
    host.circle(5, 5, 3, 2, &top_half);
    // Row 4 still belongs to the clip, so rows 2, 3 and 4 give 3 + 2 + 2 = 7.
    EXPECT_EQ(t.count(2), 7);
    host.circle(0, 0, 3, 3, nullptr);  // partly off the surface
    EXPECT_EQ(t.at(3, 0), 3);
}

TEST_F(HostTest, JitterWithNoAmountDrawsThePlainShapes) {
    Surface plain(11, 11);
    Host host;
    host.circle(5, 5, 4, 1, nullptr);
    host.line(0, 10, 10, 6, 1);
    // Rows through the top, middle and bottom of the circle. Together with the total count they
    // stand in for comparing the whole surface.
    const std::string before_circle = plain.row(1, 1) + plain.row(5, 1) + plain.row(9, 1);
    const int before = plain.count(1);
    Surface jittered(11, 11);
    host.jitter_circle(5, 5, 4, 1, 0.0f, nullptr);
    // The result, 10, equals the line's longer span here: 10 across against 4 up.
    EXPECT_EQ(host.jitter_line(0, 10, 10, 6, 1, 0.0f, nullptr), 10);
    EXPECT_EQ(jittered.count(1), before);
    EXPECT_EQ(jittered.row(1, 1) + jittered.row(5, 1) + jittered.row(9, 1), before_circle);
}

TEST_F(HostTest, JitterScattersWithinTheAmountAndTheClip) {
    // Puts the shared random state back to its start, so the scatter is the same whichever tests
    // ran before.
    korv3::random_state() = korv3::RandomState{};
    Surface s(40, 40);
    Host host;
    const qtwod::Rect clip{10, 10, 30, 30};
    host.jitter_circle(20, 20, 8, 1, 1.0f, &clip);  // amplitude 0.8: a pixel at most
    host.jitter_line(0, 20, 39, 20, 2, 0.05f, &clip);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            if (s.at(x, y) == 0) continue;
            // Both ends of the range are allowed, as the clip includes its right and bottom edges.
            EXPECT_TRUE(x >= 10 && x <= 30 && y >= 10 && y <= 30) << x << "," << y;
        }
    }
    // Without these two checks the loop above would also pass if nothing had been drawn.
    EXPECT_GT(s.count(1), 0);
    EXPECT_GT(s.count(2), 0);
    // Amounts that are no number at all scatter nowhere.
    host.jitter_line(0, 0, 5, 0, 3, std::numeric_limits<float>::quiet_NaN(), nullptr);
    host.jitter_circle(5, 5, 3, 3, std::numeric_limits<float>::infinity(), nullptr);
    EXPECT_EQ(s.count(3), 0);
}

TEST_F(HostTest, DrawPictureRefusesPicturesWiderThan2048) {
    Surface s(8, 8);
    Host host;
    // Both bytes of a pixel are equal, so it reads as 0x1111 in either byte order. The vector
    // keeps ownership, as the flags don't mark the pixels as the image's own.
    std::vector<std::uint8_t> pixels(2049 * 2, 0x11);
    qimg::Image wide;
    wide.width = 2049;
    wide.height = 1;
    wide.pixel_count = 2049;
    wide.row_length = 2049;
    wide.flags = qimg::kImage16Bit;
    wide.pixels = pixels.data();
    host.draw_picture(&wide, 0, 0, 0, nullptr);
    EXPECT_EQ(s.count(0x1111), 0);
    // The limit applies to the width drawn, not to the picture: three columns of the same wide
    // picture are accepted. Here the right edge is exclusive, so 0 to 3 at x 2 fills columns 2 to
    // 4.
    const qtwod::Rect part{0, 0, 3, 1};
    host.draw_picture(&wide, 2, 2, 0, &part);
    EXPECT_EQ(s.row(2, 0x1111), "..###...");
}

}  // namespace

// Every pixel the built-in drawing writes is marked in the alpha map, and no other.
TEST_F(HostTest, EveryWrittenPixelIsMarkedInTheAlphaMap) {
    const qtwod::Rect clip{1, 1, 10, 10};
    const qtwod::Point points[] = {{0, 0}, {11, 7}, {3, 11}};
    const qtwod::Point3 triangle[] = {{1, 1, 0}, {9, 1, 0}, {1, 9, 0}};
    // Several shapes run past the 12 x 12 surface or the clip, so pixels that are cut off are
    // covered too: none of them may leave a mark in the map.
    const std::vector<std::pair<const char*, std::function<void(Host&)>>> draws = {
        {"pixel", [](Host& h) { h.pixel(4, 4, 1); }},
        {"line", [](Host& h) { h.line(-3, 2, 14, 9, 1); }},
        {"dashed_line", [](Host& h) { h.dashed_line(0, 11, 11, 0, 1, 3); }},
        {"polyline", [&](Host& h) { h.polyline(points, 2, &clip, 1); }},
        {"circle", [](Host& h) { h.circle(6, 6, 5, 1, nullptr); }},
        {"jitter_circle", [&](Host& h) { h.jitter_circle(6, 6, 5, 1, 0.5f, &clip); }},
        {"jitter_line", [&](Host& h) { h.jitter_line(0, 0, 11, 11, 1, 0.5f, nullptr); }},
        {"fill_polygon", [&](Host& h) { h.fill_polygon(triangle, 3, 0, 1); }},
    };
    for (const auto& [name, draw] : draws) {
        SCOPED_TRACE(name);
        Surface s(12, 12);
        // Filled with 9 so that both outcomes can be told apart: a written pixel must turn its
        // entry to 0, and an untouched one must keep 9. The map has one byte per pixel and the
        // same size as the surface.
        std::vector<std::uint8_t> coverage(12 * 12, 9);
        qvid::alpha_map().coverage = coverage.data();
        qvid::alpha_map().size = coverage.size();
        Host host;
        draw(host);
        // Cleared straight after drawing, since the map points into a local vector and TearDown
        // doesn't reset it.
        qvid::alpha_map() = qvid::AlphaMap{};
        EXPECT_GT(s.count(1), 0);
        if (std::string(name) == "fill_polygon") continue;  // the fill is the video layer's own
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12; ++x) {
                EXPECT_EQ(coverage[static_cast<std::size_t>(y * 12 + x)], s.at(x, y) == 1 ? 0 : 9)
                    << x << "," << y;
            }
        }
    }
}

TEST_F(HostTest, FillPolygonFillsTheCurrentSurfaceWithTheModeAsOrientation) {
    const qtwod::Point3 triangle[] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    struct Case {
        std::int32_t mode;
        std::vector<std::string> rows;
    };
    // The same three corners are filled in one mode and dropped in the other, as the mode decides
    // which way round the points must run. The filled rows shrink from 3 to 1 pixels, with the
    // right and bottom edges left out.
    const Case cases[] = {
        {0, {"###...", "##....", "#.....", "......"}},
        {1, {"......", "......", "......", "......"}},
    };
    for (const Case& c : cases) {
        Surface s(6, 4);
        Host host;
        host.fill_polygon(triangle, 3, c.mode, 0x1234);
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(s.row(y, 0x1234), c.rows[static_cast<std::size_t>(y)]) << c.mode;
    }
    // No points, or no surface, draw nothing and report nothing.
    Recording rec;
    rec.fill_polygon(nullptr, 3, 0, 1);
    rec.fill_polygon(triangle, 0, 0, 1);
    // Needed so that the last call has valid points and only the surface is absent.
    qvid::set_surface16(nullptr, 0, 0, 0);
    rec.fill_polygon(triangle, 3, 0, 1);
    EXPECT_TRUE(rec.seen.empty());
}
