// A recording of the renderer's calls, replayed into a fresh renderer, draws
// the same pixels; and the reader that replays it survives any damage.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "platform/record/recording_render3d.h"
#include "platform/render3d.h"
#include "sdlfe/render/render3d.h"
#include "sdlfe/render/tests/gpu_session.h"
#include "sdlfe/render/tests/replay_reader.h"
#include "testing/testing.h"

namespace {

using platform::RecordingRender3D;
using platform::Render3D;
using platform::Render3DState;
using platform::Render3DVertex;
using sdlfe::test::RecordingReader;

// Builds an RGBA checkerboard, four bytes a pixel, row by row. Squares where x + y is odd take a,
// the others b, so the first pixel is b: checker(2, 2, 0x11223344, 0x55667788) starts with 55 66
// 77 88, then 11 22 33 44.
std::vector<std::uint8_t> checker(std::int32_t w, std::int32_t h, std::uint32_t a, std::uint32_t b) {
    std::vector<std::uint8_t> p;
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            const std::uint32_t c = ((x + y) & 1) != 0 ? a : b;  // 0xRRGGBBAA
            // Taking the bytes from the top by shifting gives red, green, blue, alpha on any byte
            // order; copying the integer's memory would reverse them on a little-endian machine.
            for (int shift = 24; shift >= 0; shift -= 8) p.push_back(static_cast<std::uint8_t>(c >> shift));
        }
    }
    return p;
}

// The argument order differs from the struct's: u and v come before specular here. rhw is fixed at
// 1, and the default specular alpha of 0xFF leaves a vertex unfogged even when the state turns fog
// on.
Render3DVertex vtx(float x, float y, float z, std::uint32_t diffuse, float u, float v,
                   std::uint32_t specular = 0xFF000000u) {
    return Render3DVertex{x, y, z, 1.0f, diffuse, specular, u, v};
}

// Gives the float's bits, not its rounded value: word(1) is 0x3F800000. It packs floats into the
// raw vertex words, and lets a float be noted exactly as an integer.
std::uint32_t word(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

// The scene: textures made before the recorded frame (one made and released
// again, so the replaying renderer hands out other ids), then a recorded frame
// with fog, a clear, a textured and a flat draw, a draw of two coordinate sets
// and a depth reset with a draw behind it.
struct Scene {
    // Both ids stay -1 until before() has run, so frame() must come after it on the same object.
    // The test checks them before drawing.
    std::int32_t tex_a = -1;
    std::int32_t tex_b = -1;

    void before(Render3D& r) {
        const auto gone = checker(2, 2, 0xFFFFFFFFu, 0x000000FFu);
        const std::int32_t tex_c = r.create_texture(2, 2, gone.data(), 0);
        // Both colours are the same, so this first picture is plain opaque black. If a replay
        // started from it, the quad would come out black instead of red and blue.
        const auto a0 = checker(8, 8, 0x000000FFu, 0x000000FFu);
        tex_a = r.create_texture(8, 8, a0.data(), 3);
        const auto b = checker(4, 4, 0x20E0407Fu, 0xF0F020FFu);
        tex_b = r.create_texture_no_mips(4, 4, b.data());
        r.release_texture(tex_c);
        // The opening state must carry these pixels, not the first ones.
        const auto a1 = checker(8, 8, 0xE03020FFu, 0x2050E0FFu);
        r.update_texture(tex_a, 8, 8, a1.data());
        r.set_lod_bias(-0.5f);
        // Ends the frame that only sets things up; what frame() calls then belongs to the next
        // one.
        r.end_frame();
    }

    void frame(Render3D& r) const {
        r.set_viewport(0, 0, 640, 480);
        r.set_fog_color(40, 60, 80);
        // (89, 115, 140) is 0x59738C, the value the test looks for in the first pixel, so no draw
        // in this scene may cover the top left corner.
        r.clear(1, 89, 115, 140);
        r.begin_scene();

        Render3DState textured;
        textured.texture = tex_a;
        textured.address_u = 3;
        textured.address_v = 3;
        textured.depth_write = 1;
        // Strip order: top left, top right, bottom left, bottom right. At depth 0.5 it passes over
        // the cleared depth of 0, because the larger z wins.
        const Render3DVertex quad[4] = {
            vtx(100, 100, 0.5f, 0xFFFFFFFFu, 0, 0), vtx(300, 100, 0.5f, 0xFFFFFFFFu, 1, 0),
            vtx(100, 300, 0.5f, 0xFFFFFFFFu, 0, 1), vtx(300, 300, 0.5f, 0xFFC0C0C0u, 1, 1)};
        r.draw(platform::kPrimitiveTriangleStrip, quad, 4, textured);

        Render3DState flat;
        flat.fog = 1;
        flat.depth_write = 1;
        // The specular alpha sets how much of the vertex's own colour is left under fog: about
        // half at the first corner, all of it at the second, and none at the third, which shows
        // the plain fog colour (40, 60, 80).
        const Render3DVertex tri[3] = {vtx(350, 50, 0.6f, 0xFF20C040u, 0, 0, 0x80000000u),
                                       vtx(600, 80, 0.6f, 0xFFC02040u, 0, 0, 0xFF000000u),
                                       vtx(420, 260, 0.6f, 0xFF2040C0u, 0, 0, 0x00000000u)};
        r.draw(platform::kPrimitiveTriangleFan, tri, 3, flat);

        // Two coordinate pairs, the second taken; white diffuse keeps alpha.
        Render3DState sets;
        sets.texture = tex_b;
        sets.blend = 1;
        sets.alpha_modulate = 1;
        sets.uv_set = 1;
        sets.white_diffuse = 1;
        sets.depth_write = 1;
        // Ten words a vertex: x, y, z, rhw, diffuse, specular, then two u, v pairs. The first pair
        // is (5, 5) at every corner, so a replay that took it would sample one single spot. The
        // diffuse 0xC0000000 is black with alpha 192; white_diffuse turns it into 0xC0FFFFFF,
        // without which the texture would be multiplied to black.
        const std::uint32_t words[4 * 10] = {
            word(200),   word(250),   word(0.7f), word(1),     0xC0000000u, 0xFF000000u, word(5),
            word(5),     word(0),     word(0),    word(500),   word(250),   word(0.7f),  word(1),
            0xC0000000u, 0xFF000000u, word(5),    word(5),     word(2),     word(0),     word(200),
            word(450),   word(0.7f),  word(1),    0xC0000000u, 0xFF000000u, word(5),     word(5),
            word(0),     word(2),     word(500),  word(450),   word(0.7f),  word(1),     0xC0000000u,
            0xFF000000u, word(5),     word(5),    word(2),     word(2)};
        r.draw_uv_sets(platform::kPrimitiveTriangleStrip, words, 2, 4, sets);

        // The depth inside this rectangle goes back to the clear value, so a
        // far draw there still shows over the textured quad.
        r.clear_depth_rect(150, 150, 250, 250);
        // At 0.1 this triangle lies wholly within the quad's area, where the depth is 0.5, so it
        // shows only inside the rectangle just reset. Without that reset, or with the calls in
        // another order, it would be hidden entirely.
        const Render3DVertex far[3] = {vtx(140, 140, 0.1f, 0xFFFFFF00u, 0, 0),
                                       vtx(260, 140, 0.1f, 0xFFFFFF00u, 0, 0),
                                       vtx(140, 260, 0.1f, 0xFFFFFF00u, 0, 0)};
        r.draw(platform::kPrimitiveTriangleFan, far, 3, flat);
        r.end_scene();
        r.end_frame();
    }
};

TEST(RenderReplay, ARecordedFrameReplaysToTheSamePixels) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    kv3test::TempDir dir;
    const std::filesystem::path file = dir / "scene.kvr";

    std::vector<std::uint32_t> drawn;
    std::uint32_t drawn_w = 0, drawn_h = 0;
    {
        // The recorder refers to this renderer, so it is declared after it and destroyed before
        // it. Both are gone before the replay's renderer is made on the same device.
        sdlfe::SdlRender3D gpu(s.device, nullptr);
        ASSERT_TRUE(gpu.ready());
        // The scene ends two frames: the end_frame in before() comes ahead of the recorded frame,
        // and the one in frame() must finish the recording.
        RecordingRender3D rec(gpu, file.string(), 1, 2);
        Scene scene;
        scene.before(rec);
        ASSERT_GE(scene.tex_a, 0);
        ASSERT_GE(scene.tex_b, 0);
        scene.frame(rec);
        EXPECT_FALSE(rec.recording_open()) << "the end frame closes the file";
        ASSERT_TRUE(rec.read_frame(drawn, drawn_w, drawn_h));
    }
    ASSERT_EQ(drawn.size(), static_cast<std::size_t>(drawn_w) * drawn_h);
    ASSERT_GT(drawn.size(), 0u);
    // The frame is not trivial: the clear colour in a corner and several
    // other colours where the draws landed.
    EXPECT_EQ(drawn[0] & 0x00FFFFFFu, 0x59738Cu);
    // Whole pixels are compared, alpha included. An empty or single-coloured picture would let the
    // comparison below succeed without showing anything about the draws.
    EXPECT_GE(std::set<std::uint32_t>(drawn.begin(), drawn.end()).size(), 6u);

    const std::string bytes = kv3test::read_file(file);
    std::vector<std::uint32_t> replayed;
    std::uint32_t replayed_w = 0, replayed_h = 0;
    {
        sdlfe::SdlRender3D fresh(s.device, nullptr);
        ASSERT_TRUE(fresh.ready());
        std::string error;
        ASSERT_TRUE(RecordingReader(bytes).replay(fresh, error)) << error;
        ASSERT_TRUE(fresh.read_frame(replayed, replayed_w, replayed_h));
    }
    // One index walks both pictures below, so their dimensions have to agree first; the ASSERT
    // leaves the test otherwise.
    ASSERT_EQ(replayed_w, drawn_w);
    ASSERT_EQ(replayed_h, drawn_h);
    // Counting first gives one failure with the number of differing pixels, rather than a message
    // for each of them.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) differing += drawn[i] != replayed[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "pixels differ between the drawing and its replay";
}

// A renderer that only notes the calls it gets, for the reader's own tests.
class NotingRender3D final : public Render3D {
public:
    // The first id decides how this renderer's ids relate to the recorded ones: 100 repeats those
    // of small_recording, 0 makes them all different.
    explicit NotingRender3D(std::int32_t first_id) : next_id_(first_id) {}
    // One line a call, the name and then its arguments separated by spaces, such as "set_viewport
    // 1 2 320 240". The tests compare and split these strings, so the format and the argument
    // order matter.
    std::vector<std::string> calls;

    const char* driver_name() override { return "noting"; }
    std::int32_t create_texture(std::int32_t w, std::int32_t h, const std::uint8_t* p,
                                std::uint8_t k) override {
        // The pixels go in as a hash, since a pointer would differ between the recording and its
        // replay even for equal bytes.
        note("create_texture", {w, h, k, sum(p, w, h)});
        return next_id_++;
    }
    void release_texture(std::int32_t id) override { note("release_texture", {id}); }
    std::int32_t create_texture_no_mips(std::int32_t w, std::int32_t h, const std::uint8_t* p) override {
        note("create_texture_no_mips", {w, h, sum(p, w, h)});
        return next_id_++;
    }
    // Noted as the float's bits: 0.75 becomes 1061158912, and 0 stays 0, so any change of the bias
    // shows.
    void set_lod_bias(float b) override { note("set_lod_bias", {static_cast<std::int64_t>(word(b))}); }
    void update_texture(std::int32_t id, std::int32_t w, std::int32_t h, const std::uint8_t* p) override {
        note("update_texture", {id, w, h, sum(p, w, h)});
    }
    void set_viewport(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) override {
        note("set_viewport", {x, y, w, h});
    }
    // Answers false, leaves the arguments untouched and notes nothing, so a query does not disturb
    // the list of calls.
    bool get_viewport(std::int32_t&, std::int32_t&, std::int32_t&, std::int32_t&) override { return false; }
    void clear(std::uint32_t f, std::uint32_t r, std::uint32_t g, std::uint32_t b) override {
        note("clear", {f, r, g, b});
    }
    void clear_depth_rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override {
        note("clear_depth_rect", {l, t, r, b});
    }
    void begin_scene() override { note("begin_scene", {}); }
    void end_scene() override { note("end_scene", {}); }
    void draw(std::uint8_t type, const Render3DVertex* v, std::int32_t n, const Render3DState& s) override {
        std::uint64_t vsum = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            // A vertex is eight 32-bit fields. Hashing their bits in order makes a swapped or
            // altered field show up; with n = 0 the loop does not run, v is not read and the sum
            // stays 0.
            std::uint32_t w[8];
            std::memcpy(w, &v[i], sizeof w);
            for (const std::uint32_t x : w) vsum = vsum * 31 + x;
        }
        // The texture id must stay the third argument: the id check in the reader's test picks it
        // out of the line by position.
        note("draw", {type, n, s.texture, s.address_u, s.blend, s.fog, s.mode, s.uv_set, s.screen_space,
                      static_cast<std::int64_t>(vsum)});
    }
    void draw_uv_sets(std::uint8_t, const std::uint32_t*, std::int32_t, std::int32_t,
                      const Render3DState&) override {
        note("draw_uv_sets", {});
    }
    void set_fog_color(std::uint32_t r, std::uint32_t g, std::uint32_t b) override {
        note("set_fog_color", {r, g, b});
    }
    void flush_scene() override { note("flush_scene", {}); }
    void end_frame() override { note("end_frame", {}); }
    bool read_frame(std::vector<std::uint32_t>&, std::uint32_t&, std::uint32_t&) override { return false; }
    bool hold_frame() override {
        note("hold_frame", {});
        return true;
    }
    bool restore_frame() override {
        note("restore_frame", {});
        return true;
    }
    void release_held_frame() override { note("release_held_frame", {}); }

private:
    // An order-dependent hash of w * h * 4 bytes. A null pointer or a size below 1 gives 0 without
    // reading anything. The arithmetic is unsigned so that it may wrap; the result is cast because
    // note() takes signed values.
    static std::int64_t sum(const std::uint8_t* p, std::int32_t w, std::int32_t h) {
        std::uint64_t s = 0;
        if (p != nullptr && w > 0 && h > 0) {
            for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h * 4; ++i) s = s * 31 + p[i];
        }
        return static_cast<std::int64_t>(s);
    }
    void note(const char* name, std::initializer_list<std::int64_t> args) {
        std::string line = name;
        for (const std::int64_t a : args) line += " " + std::to_string(a);
        calls.push_back(line);
    }
    // Goes up by one with each texture made and is not wound back by a release, so no id is handed
    // out twice.
    std::int32_t next_id_;
};

// A recording made over the noting renderer, using every record type.
std::string small_recording(const std::filesystem::path& file, std::vector<std::string>* recorded_calls) {
    // Outlives the recorder that refers to it. Counting from 100, the two textures below get ids
    // 100 and 101.
    NotingRender3D inner(100);
    {
        RecordingRender3D rec(inner, file.string(), 1, 3);
        const auto a = checker(2, 2, 0x11223344u, 0x55667788u);
        // Made before the first end_frame, so the recording has to carry this texture in its
        // opening state, as it does the viewport. Fog colour and bias are left unset, and the
        // reader's test expects zeros for them.
        const std::int32_t ta = rec.create_texture(2, 2, a.data(), 4);
        rec.set_viewport(1, 2, 320, 240);
        rec.end_frame();
        // Taken once the first frame has ended: the calls from here on are the ones a replay must
        // repeat. An index is kept because an iterator would become invalid as the list grows.
        const std::size_t first = inner.calls.size();
        const std::int32_t tb = rec.create_texture_no_mips(1, 1, a.data());
        rec.update_texture(ta, 2, 2, checker(2, 2, 1, 2).data());
        rec.set_fog_color(1, 2, 3);
        rec.set_lod_bias(0.75f);
        rec.clear(1, 10, 20, 30);
        rec.begin_scene();
        // Values away from the usual ones, so that a state byte lost or moved on its way through
        // the file changes the noted line.
        Render3DState st;
        st.texture = ta;
        st.mode = 7;
        st.screen_space = 1;
        const Render3DVertex v[3] = {vtx(1, 2, 0.5f, 0xFF102030u, 0.25f, 0.5f),
                                     vtx(3, 4, 0.5f, 0x80FFFFFFu, 1, 0), vtx(5, 6, 0.5f, 0u, 0, 1)};
        rec.draw(5, v, 3, st);
        st.texture = tb;
        // A draw without vertices still has to be recorded, state included: it is noted with a
        // count of 0 and the second texture's id.
        rec.draw(6, v, 0, st);
        rec.clear_depth_rect(0, 0, 10, 10);
        rec.flush_scene();
        rec.end_scene();
        // The picture is held in one frame and restored and released in the next, so these records
        // are also tried across a frame's end.
        rec.hold_frame();
        rec.end_frame();
        rec.restore_frame();
        rec.release_held_frame();
        rec.release_texture(tb);
        rec.end_frame();
        // Copies the recorded frames' calls out, because the noting renderer dies with this
        // function. The file is read only after the recorder is gone.
        recorded_calls->assign(inner.calls.begin() + static_cast<std::ptrdiff_t>(first), inner.calls.end());
    }
    return kv3test::read_file(file);
}

TEST(RenderReplayReader, ReplaysTheRecordedCallsWithTheTargetsIds) {
    kv3test::TempDir dir;
    std::vector<std::string> recorded;
    const std::string bytes = small_recording(dir / "r.kvr", &recorded);
    // A renderer that hands out the same ids as the recorded one gets exactly
    // the recorded calls after the opening state.
    NotingRender3D other(100);
    std::string error;
    ASSERT_TRUE(RecordingReader(bytes).replay(other, error)) << error;
    // The opening state (the texture and the viewport, fog and bias), then
    // exactly the calls of the recorded frames.
    ASSERT_GE(other.calls.size(), 4u);
    // Only the start of the line is compared, as the hash of the pixels follows it; rfind with
    // position 0 matches nowhere but at the beginning.
    EXPECT_EQ(other.calls[0].rfind("create_texture 2 2 4 ", 0), 0u) << other.calls[0];
    EXPECT_EQ(other.calls[1], "set_viewport 1 2 320 240");
    EXPECT_EQ(other.calls[2], "set_fog_color 0 0 0");
    EXPECT_EQ(other.calls[3], "set_lod_bias 0");
    EXPECT_EQ(std::vector<std::string>(other.calls.begin() + 4, other.calls.end()), recorded);

    // One that hands out other ids gets its own ids throughout.
    NotingRender3D shifted(0);
    ASSERT_TRUE(RecordingReader(bytes).replay(shifted, error)) << error;
    ASSERT_EQ(shifted.calls.size(), other.calls.size());
    // Every id the replay passes is one this renderer made (0 or 1).
    std::size_t id_uses = 0;
    for (const std::string& call : shifted.calls) {
        std::vector<std::string> words;
        // Splits at spaces. For the last word find gives npos, which min turns into the length; at
        // then becomes length + 1 and ends the loop. A call without arguments yields just its
        // name, so words[0] exists.
        for (std::size_t at = 0; at <= call.size();) {
            const std::size_t space = std::min(call.find(' ', at), call.size());
            words.push_back(call.substr(at, space - at));
            at = space + 1;
        }
        std::string id;
        if (words[0] == "draw") id = words[3];
        if (words[0] == "update_texture" || words[0] == "release_texture") id = words[1];
        if (id.empty()) continue;
        ++id_uses;
        // A 100 or 101 here would be a recorded id passed on without being translated.
        EXPECT_TRUE(id == "0" || id == "1") << call;
    }
    // The uses are update_texture, the two draws and release_texture. The exact count keeps the
    // loop from passing because it found no ids.
    EXPECT_EQ(id_uses, 4u);
}

TEST(RenderReplayReader, EveryCutOfARecordingFailsCleanlyUnlessItEndsARecord) {
    kv3test::TempDir dir;
    std::vector<std::string> recorded;
    const std::string bytes = small_recording(dir / "r.kvr", &recorded);
    std::vector<std::size_t> ends;
    {
        NotingRender3D target(0);
        std::string error;
        // The reader also reports the offset at which each record ends, which tells the loop below
        // where a cut leaves only whole records.
        ASSERT_TRUE(RecordingReader(bytes).replay(target, error, &ends)) << error;
        ASSERT_FALSE(ends.empty());
        EXPECT_EQ(ends.back(), bytes.size());
    }
    const std::set<std::size_t> whole(ends.begin(), ends.end());
    // Stops one short of the full size, since the whole recording was replayed above. Length 0 is
    // included and must be refused.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        // A copy of exactly n bytes, so the sanitizer sees any read past it.
        const std::vector<char> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        NotingRender3D target(0);
        std::string error;
        const bool ok = RecordingReader(std::string_view(cut.data(), cut.size())).replay(target, error);
        // Eight bytes are the magic alone, a valid recording with no records. Any other length has
        // to be the end of a record: at 7 the magic is incomplete, at 9 a first record has only
        // begun.
        EXPECT_EQ(ok, n == 8 || whole.count(n) != 0) << "cut at " << n << ": " << error;
        if (!ok) {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(RenderReplayReader, RefusesDamagedRecordings) {
    const std::string magic = "KVR3DRE1";
    // Writes a number as four bytes, lowest first, as the file holds them: 0x7FFFFFFF becomes FF
    // FF FF 7F.
    const auto le = [](std::uint32_t v) {
        std::string s;
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
        return s;
    };
    // A draw's state takes 18 bytes in the file, after the type and the count. The case with the
    // last byte set builds its own 18 bytes and has no vertices, so its length is right and only
    // that byte can be the reason to refuse it.
    const std::string state18(18, '\0');
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The damage is in the header or the first record, so no call may come before it. The huge
    // sizes overflow 32-bit arithmetic once multiplied into bytes, and must be refused against the
    // few bytes present. The update needs 2 * 2 * 4 = 16 bytes and has 15. Zero bytes are built
    // with std::string(1, '\0') because a literal would end at the zero.
    const Case cases[] = {
        {"empty", ""},
        {"another magic", "KVR3DRE2"},
        {"unknown opcode 0", magic + std::string(1, '\0')},
        {"unknown opcode 18", magic + "\x12"},
        {"a texture claiming 2^31 x 2^31 pixels",
         magic + "\x01" + le(0) + le(0x7FFFFFFF) + le(0x7FFFFFFF) + std::string(1, '\0') + "abcd"},
        {"an update claiming more pixels than follow",
         magic + "\x04" + le(0) + le(2) + le(2) + std::string(15, 'x')},
        {"a draw of 2^32 - 1 vertices", magic + "\x0A\x05" + le(0xFFFFFFFFu) + state18},
        {"a draw of 2^31 - 1 vertices",
         magic + "\x0A\x05" + le(0x7FFFFFFFu) + state18 + std::string(64, 'v')},
        {"a draw whose state's last byte is set",
         magic + "\x0A\x05" + le(0) + std::string(17, '\0') + "\x01"},
        {"a clear cut short", magic + "\x06\x01\x02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new renderer and an empty error for each case, so that neither calls nor a message can
        // be left over from the one before.
        NotingRender3D target(0);
        std::string error;
        EXPECT_FALSE(RecordingReader(c.bytes).replay(target, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(target.calls.empty()) << "no call for a damaged record";
    }
}

}  // namespace
