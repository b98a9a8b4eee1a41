// The movie host's defaults: every slot's label and packed records in slot
// order, the defaults that clear their outs or report twice, and installation.

#include "draxel/qfmv/host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testing/unported_trace.h"

namespace {

using qfmv::BitmapInfoHeader;
using qfmv::Host;
using qfmv::Rect;

// One line per report: the label, then each record's word (a text in quotes).
using Recording = kv3test::TraceRecording<Host>;

// One host operation: its slot number, the reports expected from it in order, and a call that
// triggers them. The call may hold expectations of its own for answers and outs.
struct Row {
    int slot;
    std::vector<std::string> trace;
    std::function<void(Host&)> call;
};

// Runs each operation against a recording host and compares the text of its reports. Numbers
// appear in hex without a prefix, so 320 reads 140 and -3 reads fffffffd, and a pointer that is
// reported shows only as 1 for given or 0 for null.
TEST(MovieHost, EveryDefaultReportsItsOldRoutineWithItsRecords) {
    // Static storage lets the lambdas in the table use these objects without capturing them.
    static std::int32_t size = 1064;
    static char buffer[8];
    // A rectangle takes five words, a presence flag and its four fields: this one reads
    // 1,1,2,140,f0, and a null one 0,0,0,0,0.
    static const Rect a{1, 2, 320, 240};
    static const Rect b{-3, 4, 5, 6};
    // Distinct field values make the order of the header's words in the codec_locate report
    // visible.
    static BitmapInfoHeader header = [] {
        BitmapInfoHeader h;
        h.bit_count = 16;
        h.compression = 0x32564949;
        h.image_size = 0x25800;
        return h;
    }();
    // A local, unlike the statics above, so the unlock row has to capture it.
    void* part = buffer;
    const std::vector<Row> rows = {
        {2, {"0x00576d80"}, [](Host& h) { h.target_surface(); }},
        {3, {"0x00576d90"}, [](Host& h) { h.screen_width(); }},
        {4, {"0x00576da0"}, [](Host& h) { h.screen_height(); }},
        {5, {"0x00576db0"}, [](Host& h) { h.screen_pitch(); }},
        {6, {"0x00576ca0"}, [](Host& h) { h.back_surface(); }},
        {7, {"0x00576cd0"}, [](Host& h) { h.back_pitch(); }},
        {8, {"0x00576cb0"}, [](Host& h) { h.back_width(); }},
        {9, {"0x00576cc0"}, [](Host& h) { h.back_height(); }},
        {10, {"[0x0072f348]"}, [](Host& h) { h.page_mode(); }},
        {11, {"0x00576de0"}, [](Host& h) { h.begin_draw(); }},
        {12, {"0x00576e70"}, [](Host& h) { h.end_draw(); }},
        {13, {"0x00576d00"}, [](Host& h) { h.begin_back(); }},
        {14, {"0x00576d60"}, [](Host& h) { h.end_back(); }},
        {15, {"0x00576ea0 0,0,1,1"}, [](Host& h) { h.present(0, 0, 1, 1); }},
        {16, {"0x00579500 1"}, [](Host& h) { h.grab_screen(1); }},
        {17, {"[0x0072f358] 0,0,0,0,0,1,1,2,140,f0"}, [](Host& h) { h.copy_to_screen(nullptr, &a); }},
        {18, {"[0x0072f35c] 1,fffffffd,4,5,6,0,0,0,0,0"}, [](Host& h) { h.copy_to_back(&b, nullptr); }},
        {19, {"[0x0072f360] 7,0,0,0,0,0,0,1,1,2,140,f0"}, [](Host& h) { h.draw_frame(7, 0, nullptr, &a); }},
        {20, {"0x00579af0"}, [](Host& h) { h.scene_begin(); }},
        {21, {"[0x0072f3ec]"}, [](Host& h) { h.scene_flush(); }},
        {22, {"0x00579b10"}, [](Host& h) { h.scene_end(); }},
        {23, {"0x00558290 9,280,1e0,500"}, [](Host& h) { h.set_target(9, 640, 480, 1280); }},
        {24,
         {"0x00558080", "0x00558080.h"},
         [](Host& h) {
             // Starting from 9 shows that both outs are really written. Each dimension has a
             // report of its own, which is why this row expects two lines.
             std::int32_t w = 9, hh = 9;
             h.screen_size(&w, &hh);
             EXPECT_EQ(w, 0);
             EXPECT_EQ(hh, 0);
         }},
        {25, {"0x0055b1f0 3,a,14,0,1,1,2,140,f0"}, [](Host& h) { h.blit_image(3, 10, 20, 0, &a); }},
        {26, {"0x00558540 f81f,0,0,0,0,0,0,3ff00000"}, [](Host& h) { h.tint(0xf81f, nullptr, 1.0); }},
        {27, {"0x00558610"}, [](Host& h) { h.apply_overlay(); }},
        {28, {"0x0055a540 0,0,0,0,0,3"}, [](Host& h) { h.blur_pass(nullptr, 3); }},
        {29, {"0x005179d0 \"fmv01.tga\""}, [](Host& h) { h.load_image("fmv01.tga"); }},
        {30, {"0x00517b10 4"}, [](Host& h) { h.free_image(4); }},
        {31, {"0x00516f50 \"images\""}, [](Host& h) { h.set_image_path("images"); }},
        {32, {"0x0056f520 \"FMV\""}, [](Host& h) { h.sound_group("FMV"); }},
        {33, {"0x0056eb10"}, [](Host& h) { h.sound_state(); }},
        {34, {"0x0056f0a0 2"}, [](Host& h) { h.restore_sound_state(2); }},
        {35, {"0x0056f6f0 \"boom\""}, [](Host& h) { h.load_sound("boom"); }},
        {36, {"0x0056e3d0 6,3f800000"}, [](Host& h) { h.play_sound(6, 1.0f); }},
        {37, {"0x0056e9f0 6"}, [](Host& h) { h.stop_sound(6); }},
        {38, {"0x0051a300"}, [](Host& h) { h.clear_keys(); }},
        {39, {"0x0051a9b0 1"}, [](Host& h) { h.key_down(1); }},
        {40, {"_stat \"a.avi\""}, [](Host& h) { h.file_status("a.avi"); }},
        {41, {"timeGetTime"}, [](Host& h) { EXPECT_EQ(h.time(), 0.0); }},
        {42, {"0x00575d30"}, [](Host& h) { h.slot_42(); }},
        {43, {"AVIFileInit"}, [](Host& h) { h.avi_init(); }},
        {44, {"AVIFileExit"}, [](Host& h) { h.avi_exit(); }},
        {45,
         {"AVIStreamOpenFromFileA \"a.avi\",73646976"},
         [](Host& h) {
             // The 77 proves that the handle is cleared even though the stream is only reported
             // and never opened.
             std::int32_t stream = 77;
             EXPECT_EQ(h.stream_open(&stream, "a.avi", 0x73646976), 0);
             EXPECT_EQ(stream, 0);
         }},
        {46,
         {"AVIStreamReadFormat 2,1,428", "AVIStreamReadFormat 2,0,0"},
         [](Host& h) {
             // With a buffer the report carries the flag 1 and the size 1064, which is 428 in hex;
             // the call without one reports 0 for both.
             h.stream_format(2, buffer, &size);
             h.stream_format(2, nullptr, &size);
         }},
        {47, {"AVIStreamLength 2"}, [](Host& h) { h.stream_length(2); }},
        {48, {"AVIStreamInfoA 2"}, [](Host& h) { h.stream_info(2, buffer, 140); }},
        {49, {"AVIStreamRead 2,a,1,2000"}, [](Host& h) { h.stream_read(2, 10, 1, buffer, 0x2000); }},
        {50, {"AVIStreamFindSample 2,5,11"}, [](Host& h) { h.find_sample(2, 5, 0x11); }},
        {51, {"AVIStreamRelease 2"}, [](Host& h) { h.stream_release(2); }},
        {52,
         {"ICLocate 63646976,32564949,2,28,10,32564949,25800", "ICLocate 1,2,3,0,0,0,0"},
         [](Host& h) {
             // After the type, handler and mode come four words from the output header: its size
             // 28 hex, bit count 10 hex, compression and image size.
             h.codec_locate(0x63646976, 0x32564949, buffer, &header, 2);
             // A null header still fills its four places with zeros, so the report keeps the same
             // number of words.
             h.codec_locate(1, 2, nullptr, nullptr, 3);
         }},
        {53, {"ICSendMessage 8,400c,1,0"}, [](Host& h) { h.codec_message(8, 0x400c, buffer, nullptr); }},
        {54,
         {"ICDecompress 8,8000000"},
         [](Host& h) { h.decompress(8, 0x08000000, &header, buffer, &header, buffer); }},
        {55, {"ICClose 8"}, [](Host& h) { h.codec_close(8); }},
        {56, {"0x00576c70"}, [](Host& h) { h.screen_bits(); }},
        {57, {"@stream_image"}, [](Host& h) { h.stream_image(buffer); }},
        {58, {"0x005758c0 800"}, [](Host& h) { h.create_sound_buffer(buffer, buffer, 0x800); }},
        {59,
         {"0x00575550 3,10,20"},
         [](Host& h) {
             // Non-null pointers and non-zero counts go in, so the checks below prove that all
             // four outs were cleared and not merely left alone. A caller that ignores the 0
             // answer then finds nothing to write to.
             void* p1 = buffer;
             void* p2 = buffer;
             std::int32_t n1 = 4, n2 = 4;
             EXPECT_EQ(h.lock_sound_buffer(3, 16, 32, &p1, &n1, &p2, &n2), 0);
             EXPECT_EQ(p1, nullptr);
             EXPECT_EQ(p2, nullptr);
             EXPECT_EQ(n1, 0);
             EXPECT_EQ(n2, 0);
         }},
        {60, {"0x00575600 3,10,0"}, [part](Host& h) { h.unlock_sound_buffer(3, part, 16, nullptr, 0); }},
        {61, {"0x00575690 3"}, [](Host& h) { h.sound_position(3); }},
        {62, {"0x00575980 3"}, [](Host& h) { h.release_sound_buffer(3); }},
    };
    // Slots 2 to 62 make 61 rows. A missing or extra row stops the test here, before the loop
    // reports a mismatch for each row after it.
    ASSERT_EQ(rows.size(), 61u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Adds the slot number to any failure below, including those raised inside a row's lambda.
        SCOPED_TRACE("slot " + std::to_string(rows[i].slot));
        // Row 0 is slot 2, so a skipped, repeated or misplaced row shows up as a wrong number.
        EXPECT_EQ(rows[i].slot, static_cast<int>(i) + 2);
        // A new recorder for each row keeps one operation's reports out of the next comparison.
        Recording r;
        rows[i].call(r);
        EXPECT_EQ(r.trace, rows[i].trace);
    }
}

// The report's 64-bit answer is cut down and converted to what each operation returns; the values
// here have extra high bits that must be dropped.
TEST(MovieHost, AnswersAreTakenInTheOperationsTypes) {
    Recording r;
    // Bit 32 is set on top of 0x3f800000, the bit pattern of 1.0f, so reading more than the low
    // half would give another value.
    r.answer = 0x1'3f80'0000;
    EXPECT_EQ(r.time(), 1.0);  // the low 32 bits as a float, widened
    std::int32_t w = 0, h = 0;
    r.screen_size(&w, &h);
    // The same low 32 bits are taken as an integer here, not as a float, and both dimensions
    // receive them.
    EXPECT_EQ(w, 0x3f800000);
    EXPECT_EQ(h, 0x3f800000);
    r.answer = 0x12345;
    EXPECT_EQ(r.screen_bits(), 0x2345);  // the callers keep the low 16 bits
    // Outs are cleared before the report, so an answer does not reach them.
    std::int32_t stream = 9;
    // The answer becomes the return value in full, while the handle is still 0.
    EXPECT_EQ(r.stream_open(&stream, "a.avi", 0), 0x12345);
    EXPECT_EQ(stream, 0);
}

// A host that records only the clock, as the game's host keeps every other default.
class Counting : public Host {
public:
    // Answers with the running total, counted up before it is returned, so the first report yields
    // 1 and the fallback's 0 cannot be mistaken for it.
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return ++calls; }
    int calls = 0;
};

TEST(MovieHost, TheDefaultHostIsSilentAndInstallingNullPutsItBack) {
    // Taken before anything is installed, so this depends on earlier tests having put the default
    // host back.
    Host* fallback = qfmv::host();
    ASSERT_NE(fallback, nullptr);
    // The default instance's slot 1 is the base body: every answer is 0.
    std::int32_t w = 3, h = 3;
    // The outs start at 3 to show that the default host writes them instead of leaving them as
    // they were.
    fallback->screen_size(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(fallback->time(), 0.0);
    EXPECT_EQ(fallback->screen_width(), 0);

    Counting counting;
    // host() gives back this very address, so the object must stay alive until it is replaced.
    qfmv::set_host(&counting);
    EXPECT_EQ(qfmv::host(), &counting);
    // The 1 is the first count of the installed host, which proves that the call went to it and
    // not to the fallback.
    EXPECT_EQ(qfmv::host()->screen_width(), 1);
    // Has to happen before counting goes out of scope, or the global would keep a pointer to a
    // dead object.
    qfmv::set_host(nullptr);
    EXPECT_EQ(qfmv::host(), fallback);
}

}  // namespace
