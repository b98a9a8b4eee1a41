/*
 * Checks a recorder that stands between a caller and a renderer. Most tests wrap a fake renderer,
 * call through the recorder, and compare the calls that arrived at the fake, the exact bytes of
 * the file, or both. The expected bytes come from a chained builder: the magic, then the opening
 * state if the first frame was reached, then the records. The recorder takes a path and a frame
 * range whose end is excluded, and end_frame moves the frame on, so where it stands among the
 * calls decides what is written. The last test covers the parser that splits a path and range
 * text.
 */
#include "platform/record/recording_render3d.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/render3d.h"
#include "testing/testing.h"

namespace {

using platform::RecordingRender3D;
using platform::Render3D;
using platform::Render3DState;
using platform::Render3DVertex;

// Expected file bytes, built field by field in the file's little-endian form.
class Bytes {
public:
    // The multi-byte writers all come down to this one. Each writer returns the object itself, so
    // a chain reads in the order the bytes lie in the file.
    Bytes& u8(std::uint8_t v) {
        s_.push_back(static_cast<char>(v));
        return *this;
    }
    // Shifting by 0, 8, 16 and 24 puts the lowest byte first on any machine: 0x01020304 becomes 04
    // 03 02 01.
    Bytes& u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // The cast keeps the two's complement bits, so -7 is written as F9 FF FF FF.
    Bytes& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    // The bits are written, not a converted number: 1.5f is 0x3FC00000 and gives 00 00 C0 3F. This
    // also keeps -0.0f apart from 0.0f.
    Bytes& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
    // No length goes in front of the bytes. In the texture records the size follows from the width
    // and height written earlier, at four bytes a pixel.
    Bytes& raw(const std::vector<std::uint8_t>& b) {
        s_.append(b.begin(), b.end());
        return *this;
    }
    // Eight fields of four bytes, 32 in all. They are named one by one so that the expected order
    // does not lean on the layout of the struct in memory.
    Bytes& vertex(const Render3DVertex& v) {
        return f32(v.x).f32(v.y).f32(v.z).f32(v.rhw).u32(v.diffuse).u32(v.specular).f32(v.u).f32(v.v);
    }
    // The texture id takes 4 bytes, the thirteen flags one byte each and the closing zero one
    // more, so a state is 18 bytes long.
    Bytes& state(const Render3DState& s) {
        i32(s.texture);
        // The order of this list is the order in the file. A braced list in a range loop must hold
        // a single type, so changing the type of one field alone stops this from compiling.
        for (std::uint8_t f :
             {s.address_u, s.address_v, s.blend, s.multiply, s.depth_write, s.depth_always, s.alpha_modulate,
              s.fog, s.mode, s.wireframe, s.white_diffuse, s.uv_set, s.screen_space}) {
            u8(f);
        }
        return u8(0);
    }
    Bytes& bytes(const Bytes& other) {
        s_ += other.s_;
        return *this;
    }
    const std::string& str() const { return s_; }

private:
    std::string s_;
};

// Eight characters with no terminating zero. They are expected even in a file whose first frame
// was never reached.
const std::string kMagic = "KVR3DRE1";

// The opening state after the given textures (already encoded).
Bytes opening(const Bytes& textures, std::int32_t vx = 0, std::int32_t vy = 0, std::int32_t vw = 640,
              std::int32_t vh = 480, std::uint8_t r = 0, std::uint8_t g = 0, std::uint8_t b = 0,
              float bias = 0.0f) {
    // The opening state uses the same codes and layouts as the ordinary records: 5 for the
    // viewport, 11 for the fog colour and 12 for the bias. Textures come first and the order is
    // fixed, whatever order the calls were made in. The default arguments are what the recorder
    // must write when no setter was called.
    return Bytes().bytes(textures).u8(5).i32(vx).i32(vy).i32(vw).i32(vh).u8(11).u8(r).u8(g).u8(b).u8(12).f32(
        bias);
}

// Test pixels that depend on the seed, so a file shows which image was written. The cast wraps at
// 256: seed 200 gives 200, 213, 226, 239, 252, then 9. As the step is odd, no value repeats within
// 256 bytes.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> p(n);
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(seed + i * 13);
    return p;
}

// A renderer that notes every call it gets and answers from settings. Its
// clear_depth_rect draws through its own draw, as the GPU renderer does.
class FakeRender3D final : public Render3D {
public:
    // One line a call, the operation's name first and its values after a space. The tests compare
    // whole lines or cut the name off at the first space.
    std::vector<std::string> calls;
    // A test must fill this before it creates textures, since an empty queue answers -1, which
    // counts as a refusal.
    std::deque<std::int32_t> ids;  // answers of the texture creations, in order
    // A copy, because the vertices may lie in a buffer of the caller that is gone once draw
    // returns.
    std::vector<Render3DVertex> last_draw;
    std::vector<std::uint8_t> last_pixels;
    Render3DState last_state;
    // The result of get_viewport, hold_frame, restore_frame and read_frame. Their output values
    // are filled in either way.
    bool answer = true;

    const char* driver_name() override {
        calls.push_back("driver_name");
        return "fake driver";
    }
    std::int32_t create_texture(std::int32_t w, std::int32_t h, const std::uint8_t* p,
                                std::uint8_t kind) override {
        calls.push_back("create_texture " + std::to_string(w) + "x" + std::to_string(h) + " kind " +
                        std::to_string(kind));
        note_pixels(w, h, p);
        return next_id();
    }
    void release_texture(std::int32_t id) override {
        calls.push_back("release_texture " + std::to_string(id));
    }
    std::int32_t create_texture_no_mips(std::int32_t w, std::int32_t h, const std::uint8_t* p) override {
        calls.push_back("create_texture_no_mips " + std::to_string(w) + "x" + std::to_string(h));
        note_pixels(w, h, p);
        return next_id();
    }
    void set_lod_bias(float bias) override { calls.push_back("set_lod_bias " + std::to_string(bias)); }
    void update_texture(std::int32_t id, std::int32_t w, std::int32_t h, const std::uint8_t* p) override {
        calls.push_back("update_texture " + std::to_string(id) + " " + std::to_string(w) + "x" +
                        std::to_string(h));
        note_pixels(w, h, p);
    }
    void set_viewport(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) override {
        calls.push_back("set_viewport " + std::to_string(x) + " " + std::to_string(y) + " " +
                        std::to_string(w) + " " + std::to_string(h));
    }
    // The four outputs are set even when the answer is false, so a test can see that values and
    // refusal both come through the recorder.
    bool get_viewport(std::int32_t& x, std::int32_t& y, std::int32_t& w, std::int32_t& h) override {
        calls.push_back("get_viewport");
        x = 1;
        y = 2;
        w = 3;
        h = 4;
        return answer;
    }
    void clear(std::uint32_t f, std::uint32_t r, std::uint32_t g, std::uint32_t b) override {
        calls.push_back("clear " + std::to_string(f) + " " + std::to_string(r) + " " + std::to_string(g) +
                        " " + std::to_string(b));
    }
    // Leaves two lines, its own and "draw 6 4". The second call goes to this object's draw and not
    // back through the recorder, so the recorder never sees it.
    void clear_depth_rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override {
        calls.push_back("clear_depth_rect " + std::to_string(l) + " " + std::to_string(t) + " " +
                        std::to_string(r) + " " + std::to_string(b));
        const auto corner = [](std::int32_t x, std::int32_t y) {
            return Render3DVertex{static_cast<float>(x), static_cast<float>(y), 0, 1, 0, 0xFF000000u, 0, 0};
        };
        // The corners go round the rectangle in order, which a fan needs to cover it with two
        // triangles. Listed row by row they would leave part of it out.
        const Render3DVertex quad[4] = {corner(l, t), corner(r, t), corner(r, b), corner(l, b)};
        Render3DState s;
        s.blend = 1;
        s.depth_write = 1;
        s.depth_always = 1;
        draw(platform::kPrimitiveTriangleFan, quad, 4, s);
    }
    void begin_scene() override { calls.push_back("begin_scene"); }
    void end_scene() override { calls.push_back("end_scene"); }
    void draw(std::uint8_t type, const Render3DVertex* v, std::int32_t n, const Render3DState& s) override {
        calls.push_back("draw " + std::to_string(type) + " " + std::to_string(n));
        // A negative count would put the end of the range before its start, so it is taken as zero
        // and the copy is empty. The noted line still shows the count as it came.
        last_draw.assign(v, v + (n > 0 ? n : 0));
        last_state = s;
    }
    // The recorder is expected to turn this operation into an ordinary draw, so this line turning
    // up among the calls makes the comparison in the test fail.
    void draw_uv_sets(std::uint8_t, const std::uint32_t*, std::int32_t, std::int32_t,
                      const Render3DState&) override {
        calls.push_back("draw_uv_sets");
    }
    void set_fog_color(std::uint32_t r, std::uint32_t g, std::uint32_t b) override {
        calls.push_back("set_fog_color " + std::to_string(r) + " " + std::to_string(g) + " " +
                        std::to_string(b));
    }
    void flush_scene() override { calls.push_back("flush_scene"); }
    void end_frame() override { calls.push_back("end_frame"); }
    bool read_frame(std::vector<std::uint32_t>& pixels, std::uint32_t& w, std::uint32_t& h) override {
        calls.push_back("read_frame");
        pixels = {0xFF102030u};
        w = 1;
        h = 1;
        return answer;
    }
    bool hold_frame() override {
        calls.push_back("hold_frame");
        return answer;
    }
    bool restore_frame() override {
        calls.push_back("restore_frame");
        return answer;
    }
    void release_held_frame() override { calls.push_back("release_held_frame"); }

private:
    // Hands out the queued ids from the front, each one once, whichever of the two creation calls
    // asks.
    std::int32_t next_id() {
        if (ids.empty()) return -1;
        const std::int32_t id = ids.front();
        ids.pop_front();
        return id;
    }
    void note_pixels(std::int32_t w, std::int32_t h, const std::uint8_t* p) {
        last_pixels.clear();
        // The width is widened before the multiplication, so the byte count is not worked out in
        // 32-bit signed arithmetic. Null pixels or an empty size leave last_pixels empty instead
        // of holding the previous image.
        if (p != nullptr && w > 0 && h > 0) last_pixels.assign(p, p + static_cast<std::size_t>(w) * h * 4);
    }
};

class RecorderTest : public ::testing::Test {
protected:
    kv3test::TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in the order of
    // declaration.
    std::filesystem::path file = dir / "m.bin";
    FakeRender3D fake;

    // The tests read the file only after the range has ended or the recorder has been destroyed,
    // when all its bytes have been written out.
    std::string contents() const { return kv3test::read_file(file); }
};

// Every record's exact bytes: a recorder whose window opens at once gets one
// call, and the file must be the magic, the default opening state and exactly
// the expected record (or nothing for the calls that are not recorded).
struct RecordCase {
    // The first word must be the operation's name, as the test compares it with the line the fake
    // noted. Words after it only tell the cases apart.
    const char* name;
    // The ids the fake hands out during the call; a negative one stands for a refused texture.
    std::vector<std::int32_t> ids;
    std::function<void(Render3D&)> call;
    // Only the bytes that follow the magic and the opening state; empty where the call must leave
    // no record.
    Bytes expected;
};

Render3DState odd_state() {
    // Each field a different value, so a field written in the wrong place shows.
    Render3DState s;
    // Four different bytes, so a wrong byte order shows as well as a wrong place. The flags below
    // are plain numbers beyond 0 and 1, which proves that they are copied and not reduced to true
    // or false.
    s.texture = 0x01020304;
    s.address_u = 21;
    s.address_v = 22;
    s.blend = 23;
    s.multiply = 24;
    s.depth_write = 25;
    s.depth_always = 26;
    s.alpha_modulate = 27;
    s.fog = 28;
    s.mode = 29;
    s.wireframe = 30;
    s.white_diffuse = 31;
    s.uv_set = 32;
    s.screen_space = 33;
    return s;
}

// The values include -0.0f, which equals 0.0f in a comparison of numbers but has other bits, as
// well as negative, very large and very small ones. Only a bit-for-bit copy passes.
const Render3DVertex kTri[3] = {
    {1.5f, -2.25f, 0.125f, 0.5f, 0x80112233u, 0xFF000000u, 0.25f, 0.75f},
    {100.0f, 200.0f, 1.0f, 2.0f, 0xFFFFFFFFu, 0x7F000000u, -1.0f, 3.0f},
    {-0.0f, 479.5f, 0.0f, -1.0f, 0x00000001u, 0x00000000u, 1e6f, -1e-6f},
};

// The pixels and the state are captured by value, because the calls run after this function has
// returned and its locals are gone. kTri lives as long as the program and needs no capture.
std::vector<RecordCase> record_cases() {
    const auto px8 = pattern(8, 1);
    const auto px4 = pattern(4, 200);
    const Render3DState s = odd_state();
    std::vector<RecordCase> cases;
    // A 2 by 1 image has 2 * 1 * 4 = 8 bytes of pixels, which close the record after the id, the
    // size and the kind.
    cases.push_back({"create_texture",
                     {4},
                     [px8](Render3D& r) { EXPECT_EQ(r.create_texture(2, 1, px8.data(), 9), 4); },
                     Bytes().u8(1).i32(4).i32(2).i32(1).u8(9).raw(px8)});
    // Id 0 is a valid texture and is recorded; only negative ids are refusals. The call has no
    // kind, yet its record has the same layout as the other creation and holds 1 in that place.
    cases.push_back({"create_texture_no_mips",
                     {0},
                     [px8](Render3D& r) { EXPECT_EQ(r.create_texture_no_mips(1, 2, px8.data()), 0); },
                     Bytes().u8(2).i32(0).i32(1).i32(2).u8(1).raw(px8)});
    // The negative id goes back to the caller unchanged, and the file gets no record of a texture
    // that does not exist.
    cases.push_back({"create_texture refused",
                     {-3},
                     [px8](Render3D& r) { EXPECT_EQ(r.create_texture(2, 1, px8.data(), 9), -3); },
                     Bytes()});
    cases.push_back({"create_texture_no_mips refused",
                     {-1},
                     [px8](Render3D& r) { EXPECT_EQ(r.create_texture_no_mips(2, 1, px8.data()), -1); },
                     Bytes()});
    // Without pixels the record is filled with 1 * 2 * 4 = 8 zero bytes, so its length still
    // follows from the size alone.
    cases.push_back({"create_texture without pixels",
                     {7},
                     [](Render3D& r) { r.create_texture(1, 2, nullptr, 0); },
                     Bytes().u8(1).i32(7).i32(1).i32(2).u8(0).raw(std::vector<std::uint8_t>(8, 0))});
    // The id was never handed out, and the release is recorded all the same: the recorder does not
    // check ids against the textures it knows.
    cases.push_back(
        {"release_texture", {}, [](Render3D& r) { r.release_texture(-7); }, Bytes().u8(3).i32(-7)});
    cases.push_back({"update_texture",
                     {},
                     [px4](Render3D& r) { r.update_texture(0x10203, 1, 1, px4.data()); },
                     Bytes().u8(4).i32(0x10203).i32(1).i32(1).raw(px4)});
    cases.push_back({"set_viewport",
                     {},
                     [](Render3D& r) { r.set_viewport(-1, 2, 300, 200); },
                     Bytes().u8(5).i32(-1).i32(2).i32(300).i32(200)});
    // Each value is cut to one byte in the file: 0x101 becomes 1, 0x1FF becomes 0xFF and 0x280
    // becomes 0x80.
    cases.push_back({"clear keeps the low bytes",
                     {},
                     [](Render3D& r) { r.clear(0x101, 0x1FF, 0x280, 3); },
                     Bytes().u8(6).u8(1).u8(0xFF).u8(0x80).u8(3)});
    cases.push_back({"clear_depth_rect",
                     {},
                     [](Render3D& r) { r.clear_depth_rect(1, -2, 300, 400); },
                     Bytes().u8(7).i32(1).i32(-2).i32(300).i32(400)});
    cases.push_back({"begin_scene", {}, [](Render3D& r) { r.begin_scene(); }, Bytes().u8(8)});
    cases.push_back({"end_scene", {}, [](Render3D& r) { r.end_scene(); }, Bytes().u8(9)});
    // The record takes 1 + 1 + 4 + 18 = 24 bytes for code, type, count and state, then 3 * 32 for
    // the vertices, 120 in all.
    cases.push_back({"draw",
                     {},
                     [s](Render3D& r) { r.draw(5, kTri, 3, s); },
                     Bytes().u8(10).u8(5).u32(3).state(s).vertex(kTri[0]).vertex(kTri[1]).vertex(kTri[2])});
    // A count of zero is still a draw and gives the 24 bytes without vertices.
    cases.push_back({"draw of no vertices",
                     {},
                     [s](Render3D& r) { r.draw(6, kTri, 0, s); },
                     Bytes().u8(10).u8(6).u32(0).state(s)});
    // A negative count has no meaning as a number of vertices in the file, so nothing is written,
    // but the inner renderer still gets the call.
    cases.push_back({"draw of a negative count", {}, [s](Render3D& r) { r.draw(1, kTri, -1, s); }, Bytes()});
    cases.push_back({"set_fog_color keeps the low bytes",
                     {},
                     [](Render3D& r) { r.set_fog_color(0x1FF, 0x10, 0x220); },
                     Bytes().u8(11).u8(0xFF).u8(0x10).u8(0x20)});
    cases.push_back(
        {"set_lod_bias", {}, [](Render3D& r) { r.set_lod_bias(-0.5f); }, Bytes().u8(12).f32(-0.5f)});
    cases.push_back({"end_frame", {}, [](Render3D& r) { r.end_frame(); }, Bytes().u8(13)});
    cases.push_back({"hold_frame", {}, [](Render3D& r) { EXPECT_TRUE(r.hold_frame()); }, Bytes().u8(14)});
    cases.push_back(
        {"restore_frame", {}, [](Render3D& r) { EXPECT_TRUE(r.restore_frame()); }, Bytes().u8(15)});
    cases.push_back({"release_held_frame", {}, [](Render3D& r) { r.release_held_frame(); }, Bytes().u8(16)});
    cases.push_back({"flush_scene", {}, [](Render3D& r) { r.flush_scene(); }, Bytes().u8(17)});
    // The driver name, the viewport query and the frame read only ask for something and change no
    // drawing state, so they are passed on without a record.
    cases.push_back(
        {"driver_name", {}, [](Render3D& r) { EXPECT_STREQ(r.driver_name(), "fake driver"); }, Bytes()});
    cases.push_back({"get_viewport",
                     {},
                     [](Render3D& r) {
                         std::int32_t v[4] = {};
                         EXPECT_TRUE(r.get_viewport(v[0], v[1], v[2], v[3]));
                         EXPECT_EQ(v[3], 4);
                     },
                     Bytes()});
    cases.push_back({"read_frame",
                     {},
                     [](Render3D& r) {
                         std::vector<std::uint32_t> p;
                         std::uint32_t w = 0, h = 0;
                         EXPECT_TRUE(r.read_frame(p, w, h));
                         EXPECT_EQ(p, std::vector<std::uint32_t>{0xFF102030u});
                     },
                     Bytes()});
    return cases;
}

TEST_F(RecorderTest, EachRecordHasItsExactBytes) {
    for (const RecordCase& c : record_cases()) {
        SCOPED_TRACE(c.name);
        // A new fake for each case, so the noted calls and the leftover ids of one case do not
        // reach the next.
        FakeRender3D inner;
        inner.ids.assign(c.ids.begin(), c.ids.end());
        {
            // The range starts at frame 0, so recording is open from construction. No case reaches
            // frame 100, so it is the end of this scope that closes the file before it is read
            // below.
            RecordingRender3D rec(inner, file.string(), 0, 100);
            c.call(rec);
            // Passed on as the same operation (clear_depth_rect's own draw follows).
            const std::string op = std::string(c.name).substr(0, std::string(c.name).find(' '));
            // Must stop the test here, since front() on an empty vector is undefined.
            ASSERT_FALSE(inner.calls.empty());
            // A line without a space gives npos, and substr then takes the whole line, so
            // "begin_scene" and "release_texture -7" both yield their names.
            EXPECT_EQ(inner.calls.front().substr(0, inner.calls.front().find(' ')), op);
            EXPECT_EQ(inner.calls.size(), op == "clear_depth_rect" ? 2u : 1u);
        }
        EXPECT_EQ(contents(), kMagic + opening(Bytes()).str() + c.expected.str());
    }
}

// The range is 5 to 6 and only frame 0 is played, so the calls are passed on before recording has
// begun.
TEST_F(RecorderTest, PassesEveryCallOnWithItsArgumentsAndResults) {
    fake.ids = {3};
    fake.answer = false;
    RecordingRender3D rec(fake, file.string(), 5, 6);
    const auto px = pattern(16, 9);
    EXPECT_EQ(rec.create_texture(2, 2, px.data(), 7), 3);
    EXPECT_EQ(fake.last_pixels, px);
    rec.set_viewport(1, 2, 3, 4);
    rec.clear(1, 89, 115, 140);
    // The inner renderer gets the full 0x1FF, noted as 511. Cutting to the low byte is for the
    // file only.
    rec.set_fog_color(0x1FF, 2, 3);
    rec.set_lod_bias(1.5f);
    rec.update_texture(3, 2, 2, px.data());
    rec.release_texture(3);
    rec.begin_scene();
    rec.draw(5, kTri, 3, odd_state());
    EXPECT_EQ(std::memcmp(fake.last_draw.data(), kTri, sizeof kTri), 0);
    EXPECT_EQ(fake.last_state.texture, odd_state().texture);
    rec.end_scene();
    rec.flush_scene();
    EXPECT_FALSE(rec.hold_frame());
    EXPECT_FALSE(rec.restore_frame());
    rec.release_held_frame();
    std::int32_t v[4] = {};
    EXPECT_FALSE(rec.get_viewport(v[0], v[1], v[2], v[3]));
    // The fake sets 1, 2, 3 and 4, so a sum of 10 shows that the outputs were filled despite the
    // refusal.
    EXPECT_EQ(v[0] + v[1] + v[2] + v[3], 10);
    std::vector<std::uint32_t> pixels;
    std::uint32_t w = 0, h = 0;
    EXPECT_FALSE(rec.read_frame(pixels, w, h));
    EXPECT_EQ(w, 1u);
    rec.end_frame();
    // The full list is compared, so a call that is lost, doubled or moved fails the test.
    EXPECT_EQ(fake.calls,
              (std::vector<std::string>{
                  "create_texture 2x2 kind 7", "set_viewport 1 2 3 4", "clear 1 89 115 140",
                  "set_fog_color 511 2 3", "set_lod_bias 1.500000", "update_texture 3 2x2",
                  "release_texture 3", "begin_scene", "draw 5 3", "end_scene", "flush_scene", "hold_frame",
                  "restore_frame", "release_held_frame", "get_viewport", "read_frame", "end_frame"}));
    EXPECT_EQ(rec.frame(), 1);
}

TEST_F(RecorderTest, FirstFrameZeroRecordsFrameZeroAndCloses) {
    fake.ids = {0};
    RecordingRender3D rec(fake, file.string(), 0, 1);
    // The opening state is written at construction, before any texture exists.
    const auto px = pattern(4, 50);
    rec.create_texture(1, 1, px.data(), 2);
    rec.begin_scene();
    rec.end_scene();
    rec.end_frame();
    // The end is excluded: the end_frame of frame 0 moves the counter to 1 and closes the file
    // while the recorder still lives.
    EXPECT_FALSE(rec.recording_open());
    // Frame 1 lies past the end: passed on, not written.
    rec.begin_scene();
    rec.clear(1, 2, 3, 4);
    rec.end_frame();
    EXPECT_EQ(fake.calls.back(), "end_frame");
    // The closing end_frame has its own record, 13, so it must be written before the file is
    // closed.
    const Bytes expected =
        Bytes().bytes(opening(Bytes())).u8(1).i32(0).i32(1).i32(1).u8(2).raw(px).u8(8).u8(9).u8(13);
    EXPECT_EQ(contents(), kMagic + expected.str());
}

// While it waits for its first frame the recorder has to keep a copy of each live texture and the
// latest settings, since the calls that made them are not in the file.
TEST_F(RecorderTest, FirstFrameTwoStartsFromTheLiveTexturesWithTheirLatestPixels) {
    fake.ids = {5, 2, 9, 4};
    const auto a0 = pattern(8, 1), a1 = pattern(8, 100), b = pattern(4, 7), c = pattern(16, 30),
               d = pattern(4, 60), wrong = pattern(4, 77);
    RecordingRender3D rec(fake, file.string(), 2, 3);
    // Frame 0: textures made, settings changed.
    ASSERT_EQ(rec.create_texture(2, 1, a0.data(), 6), 5);
    ASSERT_EQ(rec.create_texture_no_mips(1, 1, b.data()), 2);
    ASSERT_EQ(rec.create_texture(2, 2, c.data(), 0), 9);
    rec.set_viewport(10, 20, 320, 240);
    // The opening state holds the colour in bytes, so 0x140 shows up there as 0x40.
    rec.set_fog_color(0x140, 0x50, 0x60);
    rec.set_lod_bias(-0.25f);
    rec.begin_scene();
    rec.draw(5, kTri, 3, Render3DState{});
    rec.end_scene();
    rec.end_frame();
    // Frame 1: one updated, one released, one updated with another size (the
    // copy keeps its pixels), one made.
    rec.update_texture(5, 2, 1, a1.data());
    // A released texture must be missing from the opening state, so id 2 does not appear in the
    // expected bytes.
    rec.release_texture(2);
    // One pixel of 4 bytes against a copy of 2 by 2 with 16 bytes. The opening state must still
    // show the 2 by 2 image c.
    rec.update_texture(9, 1, 1, wrong.data());
    ASSERT_EQ(rec.create_texture_no_mips(1, 1, d.data()), 4);
    rec.end_frame();
    // Nothing of frames 0 and 1 is written: only the magic and, after the
    // end of frame 1, the opening state in ascending id order.
    const Bytes textures = Bytes()
                               .u8(2)
                               .i32(4)
                               .i32(1)
                               .i32(1)
                               .u8(1)
                               .raw(d)
                               .u8(1)
                               .i32(5)
                               .i32(2)
                               .i32(1)
                               .u8(6)
                               .raw(a1)
                               .u8(1)
                               .i32(9)
                               .i32(2)
                               .i32(2)
                               .u8(0)
                               .raw(c);
    // The ids were handed out as 5, 2, 9 and 4, so the expected order 4, 5, 9 cannot come from the
    // order of creation.
    const Bytes open = opening(textures, 10, 20, 320, 240, 0x40, 0x50, 0x60, -0.25f);
    // Frame 2 is recorded, the record of a mismatched update included.
    rec.update_texture(9, 1, 1, wrong.data());
    rec.end_frame();
    EXPECT_FALSE(rec.recording_open());
    EXPECT_EQ(contents(), kMagic + open.str() + Bytes().u8(4).i32(9).i32(1).i32(1).raw(wrong).u8(13).str());
}

TEST_F(RecorderTest, RefusedTexturesGetNoCopy) {
    fake.ids = {-1, -5, 3};
    const auto px = pattern(4, 3);
    RecordingRender3D rec(fake, file.string(), 1, 2);
    EXPECT_EQ(rec.create_texture(1, 1, px.data(), 0), -1);
    EXPECT_EQ(rec.create_texture_no_mips(1, 1, px.data()), -5);
    EXPECT_EQ(rec.create_texture(1, 1, px.data(), 0), 3);
    rec.end_frame();
    rec.end_frame();
    // Only id 3 is in the opening state at frame 1. The single 13 belongs to the second end_frame;
    // the first one ended frame 0, before recording began.
    EXPECT_EQ(contents(), kMagic + opening(Bytes().u8(1).i32(3).i32(1).i32(1).u8(0).raw(px)).str() +
                              Bytes().u8(13).str());
}

TEST_F(RecorderTest, DrawUvSetsIsOneDrawOfConvertedVertices) {
    // Two vertices of two coordinate pairs; pair 1 is taken, diffuse goes white.
    const auto word = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    // Each vertex is ten words: position, rhw, diffuse and specular in the first six, then pair 0
    // in words 6 and 7 and pair 1 in words 8 and 9. Pair 0 holds 9 and 8, which would show in the
    // result if the wrong pair were taken.
    const std::uint32_t words[2 * 10] = {word(1),     word(2), word(0.5f),  word(1),     0x40102030u,
                                         0xFF000000u, word(9), word(9),     word(0.25f), word(0.5f),
                                         word(3),     word(4), word(0.75f), word(2),     0x00000000u,
                                         0x12000000u, word(8), word(8),     word(1.5f),  word(-2)};
    Render3DState s;
    s.uv_set = 1;
    // Only the colour part turns white and the alpha stays: 0x40102030 becomes 0x40FFFFFF, and 0
    // becomes 0x00FFFFFF.
    s.white_diffuse = 1;
    s.texture = 6;
    RecordingRender3D rec(fake, file.string(), 0, 1);
    rec.draw_uv_sets(5, words, 2, 2, s);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"draw 5 2"}) << "passed on as an ordinary draw";
    const Render3DVertex v0{1, 2, 0.5f, 1, 0x40FFFFFFu, 0xFF000000u, 0.25f, 0.5f};
    const Render3DVertex v1{3, 4, 0.75f, 2, 0x00FFFFFFu, 0x12000000u, 1.5f, -2};
    // Has to stop the test on a wrong size, because the next lines take the address of both
    // elements.
    ASSERT_EQ(fake.last_draw.size(), 2u);
    EXPECT_EQ(std::memcmp(&fake.last_draw[0], &v0, sizeof v0), 0);
    EXPECT_EQ(std::memcmp(&fake.last_draw[1], &v1, sizeof v1), 0);
    // A negative count: passed on as nothing and not written.
    rec.draw_uv_sets(5, words, 2, -2, s);
    rec.end_frame();
    // The vertices are written converted but the state as it was given, with uv_set and
    // white_diffuse still 1.
    EXPECT_EQ(contents(), kMagic + opening(Bytes()).str() +
                              Bytes().u8(10).u8(5).u32(2).state(s).vertex(v0).vertex(v1).u8(13).str());
}

TEST_F(RecorderTest, ClearDepthRectIsOneRecordAndNoDraw) {
    RecordingRender3D rec(fake, file.string(), 0, 1);
    rec.begin_scene();
    rec.clear_depth_rect(5, 6, 70, 80);
    rec.end_scene();
    rec.end_frame();
    // The inner renderer drew its rectangle; the recording shows the call only.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"begin_scene", "clear_depth_rect 5 6 70 80", "draw 6 4",
                                                    "end_scene", "end_frame"}));
    EXPECT_EQ(contents(), kMagic + opening(Bytes()).str() +
                              Bytes().u8(8).u8(7).i32(5).i32(6).i32(70).i32(80).u8(9).u8(13).str());
}

TEST_F(RecorderTest, DestructorClosesAFileWhoseEndWasNeverReached) {
    {
        // The first end_frame opens the recording and is not in it. Frame 1 gives 8 and 13, and
        // the hold_frame of the unfinished frame 2 must reach the file too, although no end_frame
        // follows it.
        RecordingRender3D rec(fake, file.string(), 1, 1000);
        rec.end_frame();
        rec.begin_scene();
        rec.end_frame();
        rec.hold_frame();
        EXPECT_TRUE(rec.recording_open());
    }
    EXPECT_EQ(contents(), kMagic + opening(Bytes()).str() + Bytes().u8(8).u8(13).u8(14).str());
}

TEST_F(RecorderTest, AnEndAtOrBeforeTheFirstFrameRecordsNoCall) {
    struct Case {
        std::int32_t first, end;
        bool opening_state;
    };
    // With 3..2 the end comes first and the file closes before an opening state is due. With 3..3
    // the opening state is written on reaching frame 3 and the file closes at once. A first frame
    // of 0 or below counts as reached at construction, so the last two cases have an opening state
    // as well.
    for (const Case& c : {Case{3, 2, false}, Case{3, 3, true}, Case{0, 0, true}, Case{-4, -9, true}}) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.end));
        FakeRender3D inner;
        {
            RecordingRender3D rec(inner, file.string(), c.first, c.end);
            for (int f = 0; f < 5; ++f) {
                rec.begin_scene();
                rec.clear(1, 0, 0, 0);
                rec.end_scene();
                rec.end_frame();
            }
            // The counter runs on after the recording is over, and the 5 * 4 = 20 calls all reach
            // the inner renderer.
            EXPECT_EQ(rec.frame(), 5);
            EXPECT_EQ(inner.calls.size(), 20u);
        }
        EXPECT_EQ(contents(), kMagic + (c.opening_state ? opening(Bytes()).str() : std::string()));
    }
}

TEST_F(RecorderTest, ReplacesAnExistingFile) {
    // Longer than anything the recorder writes here, so old bytes left behind the new ones would
    // show. Frame 7 is never reached, which leaves the magic alone.
    kv3test::write_file(file, std::string(1000, 'x'));
    { RecordingRender3D rec(fake, file.string(), 7, 8); }
    EXPECT_EQ(contents(), kMagic);
}

TEST_F(RecorderTest, AFileThatCannotBeOpenedStillPassesEverythingOn) {
    fake.ids = {1};
    const auto px = pattern(4, 1);
    // The parent directory does not exist, so opening the file fails. The recorder must neither
    // create the directory nor hold back any of the six calls.
    RecordingRender3D rec(fake, (dir / "missing" / "m.bin").string(), 0, 5);
    EXPECT_FALSE(rec.recording_open());
    EXPECT_EQ(rec.create_texture(1, 1, px.data(), 0), 1);
    rec.update_texture(1, 1, 1, px.data());
    rec.begin_scene();
    rec.draw(5, kTri, 3, Render3DState{});
    rec.end_scene();
    rec.end_frame();
    EXPECT_EQ(fake.calls.size(), 6u);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(ParseRecordSpec, ReadsPathFirstAndEnd) {
    struct Case {
        const char* value;
        bool ok;
        const char* path;
        std::int32_t first, end;
    };
    // The text is split at its last two colons, so a path may hold colons itself, as a drive
    // letter does. A number is read as decimal up to the first character that does not fit:
    // "12abc" is 12, "0x10" is 0, "010" is 10, and no digits give 0. Numbers out of range stop at
    // the 32-bit limits. Fewer than two colons is a refusal. The lowest value is spelled
    // -2147483647 - 1 because 2147483648 does not fit an int.
    const Case cases[] = {
        {"C:\\rec\\m.bin:100:103", true, "C:\\rec\\m.bin", 100, 103},
        {"/tmp/m.bin:0:1", true, "/tmp/m.bin", 0, 1},
        {"a:b:c:d", true, "a:b", 0, 0},
        {"m:+5:-3", true, "m", 5, -3},
        {"m:12abc:7 ", true, "m", 12, 7},
        {"m: 4:5", true, "m", 0, 5},
        {"m:-:+", true, "m", 0, 0},
        {"m::", true, "m", 0, 0},
        {"::", true, "", 0, 0},
        {":1:2", true, "", 1, 2},
        {"m:99999999999:-99999999999", true, "m", 2147483647, -2147483647 - 1},
        {"m:2147483647:-2147483648", true, "m", 2147483647, -2147483647 - 1},
        {"m:0x10:010", true, "m", 0, 10},
        {"m.bin:5", false, "", 0, 0},
        {":5", false, "", 0, 0},
        {":", false, "", 0, 0},
        {"m.bin", false, "", 0, 0},
        {"", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Start values that no case expects as a result, so the refused cases can show that the
        // parser left all three outputs alone.
        std::string path = "untouched";
        std::int32_t first = -77, end = -77;
        ASSERT_EQ(platform::parse_record_spec(c.value, path, first, end), c.ok);
        if (c.ok) {
            EXPECT_EQ(path, c.path);
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(end, c.end);
        } else {
            EXPECT_EQ(path, "untouched");
            EXPECT_EQ(first, -77);
            EXPECT_EQ(end, -77);
        }
    }
}

}  // namespace
