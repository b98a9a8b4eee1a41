// Binary motion scripts built by a small writer: timing, sampling, bounds.

#include "draxel/qsis/si_script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "testing/testing.h"

namespace {

// The flags and the key lists are written independently, so a spec has to keep them in step: a
// list without its flag bit, or a bit without its list, gives bytes that do not fit the form. Keys
// are flat floats, three to a position or velocity and four to a rotation, with w first.
struct ObjectSpec {
    std::string name;
    std::uint32_t flags;  // 8 positions, 2 velocities, 4 rotations
    std::vector<float> positions, velocities, rotations;  // (frames + 1) keys each
};

void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void putf(std::string& out, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(out, bits);
}

// Writes the six-word head, then for each object the name's length, the name, the flags and the
// tracks in the order positions, velocities, rotations. The frame count is not compared with the
// key lists, so a test can write a head that lies about its contents.
std::string script_bytes(float loop, std::uint32_t frames, const std::vector<ObjectSpec>& objects,
                         std::uint32_t version = 4) {
    std::string out;
    put32(out, version);
    putf(out, loop);
    put32(out, frames);
    put32(out, static_cast<std::uint32_t>(objects.size()));
    putf(out, 2.5f);   // stride
    putf(out, 0.75f);  // rate factor
    for (const ObjectSpec& o : objects) {
        put32(out, static_cast<std::uint32_t>(o.name.size()));
        out += o.name;
        put32(out, o.flags);
        for (float f : o.positions) putf(out, f);
        for (float f : o.velocities) putf(out, f);
        for (float f : o.rotations) putf(out, f);
    }
    return out;
}

// A hip walking along z over four frames (closing key back at the start), and
// a foot with rotations only.
std::string walk() {
    // Five keys with z at 0, 1, 2, 3 and 0 again. The foot below gets five identity rotations, 1
    // being the w that comes first.
    ObjectSpec hip{"Hip", 8, {0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 0}, {}, {}};
    ObjectSpec foot{"lfoot", 4, {}, {}, {}};
    for (int i = 0; i < 5; ++i) foot.rotations.insert(foot.rotations.end(), {1, 0, 0, 0});
    return script_bytes(2.0f, 4, {hip, foot});
}

// The const_cast only satisfies fmemopen's signature, since a stream opened with "rb" never writes
// to the buffer. `end` counts from the start of the stream, which is where the script begins.
bool read(qsis::Script& script, const std::string& bytes, std::int64_t end = -1) {
    std::FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    const bool ok = script.read_binary(f, end);
    std::fclose(f);
    return ok;
}

TEST(SiScript, ReadsTheBinaryForm) {
    const std::string bytes = walk();
    kv3test::save_seed("fuzz_si_script", "walk", bytes);
    qsis::Script s;
    ASSERT_TRUE(read(s, bytes));
    EXPECT_EQ(s.frame_count, 4u);
    EXPECT_EQ(s.object_count, 2u);
    EXPECT_FLOAT_EQ(s.loop_time, 2.0f);
    // Four frames over a loop of 2 s.
    EXPECT_FLOAT_EQ(s.frames_per_second, 2.0f);
    EXPECT_FLOAT_EQ(s.stride, 2.5f);
    EXPECT_FLOAT_EQ(s.rate_factor, 0.75f);
    ASSERT_EQ(s.objects.size(), 2u);
    EXPECT_EQ(s.objects[0]->name, "Hip");
    EXPECT_TRUE(s.objects[0]->velocities.empty());
    // A search that is not exact takes the start of a name and ignores case, so "LFO" finds
    // "lfoot" and also marks it as claimed. The exact search below refuses the same three letters.
    EXPECT_EQ(s.find_object("LFO", false), s.objects[1].get());
    EXPECT_EQ(s.objects[1]->claimed, 1);
    EXPECT_EQ(s.find_object("lfo", true), nullptr);
}

TEST(SiScript, SamplesByTime) {
    struct Case {
        bool loops;
        float time;
        // A looping script spreads the loop over all four frames, so 1.75 s is place 3.5, halfway
        // from key 3 (z 3) to the closing key (z 0): 1.5. One that does not loop has only the
        // three steps between its frames, so 2.5 s, a quarter into the second round, is place 0.25
        // x 3 = 0.75.
        float z;
    };
    // Loop 2 s over 4 frames: 0.5 s a frame; z goes 0 1 2 3 and back to 0.
    const Case cases[] = {
        {true, 0.0f, 0.0f},   {true, 0.25f, 0.5f}, {true, 1.75f, 1.5f},  // last frame into the closing key
        {true, -0.5f, 3.0f},                                            // minus a quarter loop
        {false, 2.0f, 3.0f},                                            // exactly the loop time: last frame
        {false, 2.5f, 0.75f},                                           // 1.25 loops: a quarter of the way
        {true, INFINITY, 0.0f},        {true, NAN, 0.0f},                  // not finite: the start
    };
    // Each case takes a fresh script: seek keeps the last pair by time alone, and setting the
    // loops flag does not clear it.
    for (const Case& c : cases) {
        qsis::Script s;
        ASSERT_TRUE(read(s, walk()));
        s.loops = c.loops ? 1 : 0;
        qsis::Vec3 p{};
        s.objects[0]->position_at(c.time, &p);
        EXPECT_FLOAT_EQ(p.z, c.z) << c.loops << " " << c.time;
    }
}

TEST(SiScript, VelocitiesAndTransform) {
    qsis::Script s;
    ASSERT_TRUE(read(s, walk()));
    qsis::ScriptObject& hip = *s.objects[0];
    // Starts at ones so that the zero expected below must have been written by velocity_at.
    qsis::Vec3 v{1, 1, 1};
    hip.velocity_at(0.5f, &v);
    EXPECT_EQ(v.z, 0.0f) << "no velocity keys: zero";
    hip.make_velocities();
    ASSERT_EQ(hip.velocities.size(), 5u);
    EXPECT_FLOAT_EQ(hip.velocities[1].z, 2.0f);  // 1 unit a frame at 2 frames a second
    // Key 0 is measured towards key 1 and gives 2; the drop from key 3 back to the start does not
    // enter into it.
    EXPECT_FLOAT_EQ(hip.velocities[0].z, 2.0f);
    EXPECT_FLOAT_EQ(hip.velocities[4].z, hip.velocities[0].z);
    // Speed counts twice: 0.25 s becomes 0.5 s of the motion, which is key 1, and the key's
    // velocity of 2 is then doubled to 4.
    s.speed = 2.0f;
    hip.velocity_at(0.25f, &v);  // s = 0.5: key 1 exactly
    EXPECT_FLOAT_EQ(v.z, 4.0f);
    // Nine floats of an identity turn, then the shift: 10 along x.
    const float shift[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0};
    hip.set_transform(shift);
    qsis::Vec3 p{};
    hip.position_at(0.25f, &p);
    EXPECT_FLOAT_EQ(p.x, 10.0f);
}

// The only frame and its closing key are equal, so there is no movement to measure. The track must
// still have two entries, one for each position key.
TEST(SiScript, OneFrameGivesZeroVelocities) {
    ObjectSpec one{"a", 8, {1, 2, 3, 1, 2, 3}, {}, {}};
    qsis::Script s;
    ASSERT_TRUE(read(s, script_bytes(1.0f, 1, {one})));
    s.objects[0]->make_velocities();
    ASSERT_EQ(s.objects[0]->velocities.size(), 2u);
    EXPECT_EQ(s.objects[0]->velocities[0].x, 0.0f);
    EXPECT_EQ(s.objects[0]->velocities[1].z, 0.0f);
}

// Each case breaks one thing in the head or the sizes it implies, and a refused script must be
// left with no objects and an object count of 0.
TEST(SiScript, RefusesBadHeaders) {
    ObjectSpec one{"a", 8, {0, 0, 0, 0, 0, 0}, {}, {}};
    struct Case {
        const char* what;
        std::string bytes;
        std::int64_t end;
    };
    const std::string good = script_bytes(1.0f, 1, {one});
    // 0xFFFFFFFF frames would need one key more, and that sum is 0 in 32 bits. An end at 28 leaves
    // 12 bytes behind the first four words, room for one position key where one frame needs two.
    // In the last case 16 bytes are left after the 24-byte head, while five objects need at least
    // 8 bytes each for name length and flags.
    const Case cases[] = {
        {"version 3", script_bytes(1.0f, 1, {one}, 3), -1},
        {"no frames", script_bytes(1.0f, 0, {}), -1},
        {"loop time 0", script_bytes(0.0f, 1, {one}), -1},
        {"frame count that would wrap", script_bytes(1.0f, 0xFFFFFFFFu, {one}), -1},
        {"rem / 12 equals the frame count", good, 16 + 12},
        {"object count past the end", script_bytes(1.0f, 1, {one, one, one, one, one}).substr(0, 40), -1},
    };
    for (const Case& c : cases) {
        qsis::Script s;
        EXPECT_FALSE(read(s, c.bytes, c.end)) << c.what;
        EXPECT_EQ(s.object_count, 0u) << c.what;
        EXPECT_TRUE(s.objects.empty()) << c.what;
    }
    // The same bytes are accepted without the bound, so the refusal above came from the end offset
    // alone.
    qsis::Script s;
    EXPECT_TRUE(read(s, good));
}

// Every prefix is tried in two ways: as a file that really stops there, and as the whole file with
// `end` set there. The second proves that the reader honours the bound even when more bytes could
// be read.
TEST(SiScript, EveryTruncationIsRefused) {
    const std::string bytes = walk();
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        qsis::Script s;
        EXPECT_FALSE(read(s, bytes.substr(0, n))) << n;
        EXPECT_TRUE(s.objects.empty()) << n;
        qsis::Script bounded;
        EXPECT_FALSE(read(bounded, bytes, static_cast<std::int64_t>(n))) << "bounded at " << n;
    }
}

// Key blocks longer than the pieces the reader takes them in (a mech's
// motions hold thousands of keys): every float lands where it lies, across
// the pieces' edges.
TEST(SiScript, LongKeyBlocksReadWhole) {
    // 701 keys make 8412 bytes of positions and 11216 of rotations.
    constexpr std::uint32_t kFrames = 700;
    ObjectSpec arm{"arm", 8 | 4, {}, {}, {}};
    for (std::uint32_t i = 0; i <= kFrames; ++i) {
        // Each key holds its own index, so a key that is skipped, repeated or moved shows up. The
        // values are whole numbers or simple binary fractions that a float holds exactly, which
        // allows EXPECT_EQ.
        arm.positions.insert(arm.positions.end(), {float(i), float(i) + 0.25f, -float(i)});
        arm.rotations.insert(arm.rotations.end(), {1.0f, float(i) * 0.5f, 0.0f, -0.125f});
    }
    qsis::Script s;
    ASSERT_TRUE(read(s, script_bytes(10.0f, kFrames, {arm})));
    ASSERT_EQ(s.objects.size(), 1u);
    const qsis::ScriptObject& o = *s.objects[0];
    ASSERT_EQ(o.positions.size(), kFrames + 1);
    ASSERT_EQ(o.rotations.size(), kFrames + 1);
    for (std::uint32_t i = 0; i <= kFrames; ++i) {
        EXPECT_EQ(o.positions[i].x, float(i)) << i;
        EXPECT_EQ(o.positions[i].y, float(i) + 0.25f) << i;
        EXPECT_EQ(o.positions[i].z, -float(i)) << i;
        EXPECT_EQ(o.rotations[i].w, 1.0f) << i;
        EXPECT_EQ(o.rotations[i].x, float(i) * 0.5f) << i;
        EXPECT_EQ(o.rotations[i].z, -0.125f) << i;
    }
}

// The handler lambda captures nothing, so it needs a global to collect its messages in.
std::vector<std::string> g_messages;

TEST(SiScript, LoopTimeNotAboveZeroIsReported) {
    qerr::set_handler([](std::uint32_t kind, const char*, std::int32_t line, const char* message) {
        // Other reports are dropped, so the count checked below covers this kind and line only.
        if (kind == 1024 && line == 467) g_messages.emplace_back(message);
    });
    qsis::Script s;
    ASSERT_TRUE(read(s, walk()));
    s.set_loop_time(-1.5f);
    s.set_loop_time(0.0f);
    // Taken off before the checks, because a failed ASSERT leaves the test at once and the handler
    // would stay for the tests after it.
    qerr::set_handler(nullptr);
    ASSERT_EQ(g_messages.size(), 2u);
    EXPECT_EQ(g_messages[0], "CQSIScript::SetLoopTime( t=-1.50 )");
    // Both refused times leave the loop at the 2 s read from the file. Setting 4 frames a second
    // then changes the loop time and not the frame count: 4 frames / 4 = 1 s.
    EXPECT_FLOAT_EQ(s.loop_time, 2.0f);
    s.set_frame_rate(4.0f);
    EXPECT_FLOAT_EQ(s.loop_time, 1.0f);
}

bool read_qan(qsis::Script& script, const std::string& text) {
    kv3test::save_seed("fuzz_si_text", std::to_string(text.size()), text);
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    const bool ok = script.read_text(f);
    std::fclose(f);
    return ok;
}

TEST(SiScriptText, ReadsFramesObjectsAndKeys) {
    // The number after "Frame" does not choose the key: frame 7 is the second one read and fills
    // key 1. Names come from the first frame and later blocks are matched by place, so the block
    // called "x" goes to "hip". The word "junk" belongs to no keyword and is passed over.
    const std::string text =
        "Frame 0 Object hip Translation 1 2 3 Rotation 0 0 1.5707964 Scaling 1 1 1 "
        "Object lfoot Scaling 1 1 1 junk Translation 0 0 0 Rotation 0 0 0\n"
        "Frame 7 Object x Translation 4 5 6 Rotation 1.5707964 0 0 Scaling 1 1 1\n";
    qsis::Script s;
    ASSERT_TRUE(read_qan(s, text));
    EXPECT_EQ(s.frame_count, 2u);
    EXPECT_EQ(s.object_count, 2u);
    EXPECT_FLOAT_EQ(s.loop_time, 2.0f / 30.0f);
    ASSERT_EQ(s.objects.size(), 2u);
    EXPECT_EQ(s.objects[0]->name, "hip");
    EXPECT_EQ(s.objects[1]->name, "lfoot");
    EXPECT_TRUE(s.objects[0]->velocities.empty());
    const qsis::Vec3& p1 = s.objects[0]->positions[1];
    EXPECT_FLOAT_EQ(p1.x, 4.0f);
    EXPECT_FLOAT_EQ(p1.z, 6.0f);
    const qsis::Vec3& closing = s.objects[0]->positions[2];
    EXPECT_FLOAT_EQ(closing.x, 1.0f) << "the closing key repeats key 0";
    const qsis::Quat& r0 = s.objects[0]->rotations[0];  // a quarter turn about z
    // The angle is pi/2 radians and a quaternion holds half of it: cos and sin of pi/4 are both
    // 0.7071.
    EXPECT_NEAR(r0.w, 0.70710677f, 1e-3);
    EXPECT_NEAR(r0.z, 0.70710677f, 1e-3);
    const qsis::Quat& r1 = s.objects[0]->rotations[1];  // a quarter turn about x
    EXPECT_NEAR(r1.x, 0.70710677f, 1e-3);
    // An object without a block in some frame keeps the identity rotation and the zero position
    // for that key.
    const qsis::Quat& missing = s.objects[1]->rotations[1];  // frame 1 has no lfoot block
    EXPECT_EQ(missing.w, 1.0f);
    EXPECT_EQ(s.objects[1]->positions[1].x, 0.0f);
}

// The first frame fixes how many objects there are, so "b" in the second frame has no entry to go
// to and the whole read fails.
TEST(SiScriptText, MoreObjectsThanTheFirstFrameFails) {
    qsis::Script s;
    EXPECT_FALSE(read_qan(s, "Frame 0 Object a Translation 0 0 0 Rotation 0 0 0 Scaling 1 1 1\n"
                             "Frame 1 Object a Translation 0 0 0 Rotation 0 0 0 Scaling 1 1 1 "
                             "Object b Translation 0 0 0 Rotation 0 0 0 Scaling 1 1 1\n"));
}

TEST(SiScriptText, ABlockWithoutScalingReadsOnPastTheNextFrame) {
    qsis::Script s;
    // Scaling is what ends an object's block. Frame 0 has none, so its block runs on through the
    // words "Frame 1 Object a", and the later Translation overwrites the 1 1 1. Both frames are
    // still counted, and key 1 keeps its zero position because no block is left for it.
    ASSERT_TRUE(read_qan(s, "Frame 0 Object a Translation 1 1 1 Rotation 0 0 0\n"
                            "Frame 1 Object a Translation 9 9 9 Scaling 1 1 1\n"));
    EXPECT_EQ(s.frame_count, 2u);
    EXPECT_FLOAT_EQ(s.objects[0]->positions[0].x, 9.0f) << "the second Translation still belongs to frame 0";
    EXPECT_EQ(s.objects[0]->positions[1].x, 0.0f);
}

TEST(SiScriptText, NoFramesIsReportedAndTruncationsStaySafe) {
    qsis::Script empty;
    // A text without frames is read successfully and gives an empty script, so a caller has to
    // look at frame_count to tell.
    EXPECT_TRUE(read_qan(empty, "nothing here\n"));
    EXPECT_EQ(empty.frame_count, 0u);
    EXPECT_TRUE(empty.objects.empty());
    const std::string text = "Frame 0 Object a Translation 1 2 3 Rotation 0 0 0 Scaling 1 1 1\nFrame 1\n";
    for (std::size_t n = 0; n <= text.size(); ++n) {
        qsis::Script s;
        // The result is ignored on purpose: a prefix may be accepted or refused. What has to hold
        // either way is that each object present has one position key more than there are frames.
        read_qan(s, text.substr(0, n));
        for (const auto& o : s.objects) EXPECT_EQ(o->positions.size(), s.frame_count + 1u) << n;
    }
}

// One walk written in both forms: the hip along z 0 1 2 3 (back to 0), turned
// 0.3 radians more about y each frame; four frames at 30 a second. Keywords of
// the text form are recognised by their first letters ("Frame:", "Translation=").
TEST(SiScriptForms, TextAndBinaryGiveThePartsSamples) {
    const float loop = 4.0f / 30.0f;
    ObjectSpec hip{"hip", 8 | 4, {}, {}, {}};
    std::string text;
    // The binary form must carry its closing key, so it gets five keys; the text gets four frames
    // and its reader adds the fifth.
    for (int k = 0; k <= 4; ++k) {
        const int key = k % 4;  // the closing key repeats frame 0
        const float a = 0.3f * static_cast<float>(key);
        hip.positions.insert(hip.positions.end(), {0.0f, 0.0f, static_cast<float>(key)});
        // A turn by a about y is w = cos(a/2), y = sin(a/2). The text form below gives the angle
        // itself, in radians.
        hip.rotations.insert(hip.rotations.end(), {std::cos(a / 2), 0.0f, std::sin(a / 2), 0.0f});
        if (k < 4) {
            // Frame 2 is written with "Frame:" and frame 1 with "Translation=", so both spellings
            // must be recognised for the samples to come out right.
            text += std::string(k == 2 ? "Frame: " : "Frame ") + std::to_string(k) + " Object hip " +
                    (k == 1 ? "Translation= 0 0 " : "Translation 0 0 ") + std::to_string(key) +
                    " Rotation 0 " + std::to_string(a) + " 0 Scaling 1 1 1\n";
        }
    }
    qsis::Script binary;
    ASSERT_TRUE(read(binary, script_bytes(loop, 4, {hip})));
    qsis::Script qan;
    ASSERT_TRUE(read_qan(qan, text));
    ASSERT_EQ(qan.frame_count, 4u);
    EXPECT_FLOAT_EQ(qan.loop_time, loop);

    struct Case {
        float loops;  // the play time in loops
        float z;      // the position the keys give
        float angle;  // the turn about y
    };
    // 0.3 loops is place 1.2 of 4, so z is 1.2 and the angle 1.2 x 0.3 = 0.36. At 0.875 the place
    // is 3.5, halfway from key 3 (z 3, angle 0.9) to the closing key (both 0): 1.5 and 0.45.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},   {0.125f, 0.5f, 0.15f},
        {0.3f, 1.2f, 0.36f},  {0.875f, 1.5f, 0.45f},  // from the last frame halfway into the closing key
        {-0.25f, 3.0f, 0.9f},                         // before the start wraps round
        {1.25f, 1.0f, 0.3f},
    };
    for (qsis::Script* s : {&binary, &qan}) {
        for (const Case& c : cases) {
            const float t = c.loops * loop;
            qsis::Vec3 p{};
            qsis::Quat q{};
            s->objects[0]->position_at(t, &p);
            s->objects[0]->rotation_at(t, &q);
            // Keys this close are mixed without normalising: compare the turn.
            const float length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
            // Dividing by the length is needed before comparing with cos and sin, which describe a
            // unit quaternion.
            q = {q.w / length, q.x / length, q.y / length, q.z / length};
            const char* form = s == &qan ? "text" : "binary";
            EXPECT_NEAR(p.z, c.z, 1e-3) << form << " " << c.loops;
            EXPECT_NEAR(q.w, std::cos(c.angle / 2), 2e-3) << form << " " << c.loops;
            EXPECT_NEAR(q.y, std::sin(c.angle / 2), 2e-3) << form << " " << c.loops;
            // The start values of -1 would show an output that seek did not write.
            std::int32_t first = -1, second = -1;
            float weight = -1.0f;
            s->seek(t, &first, &second, &weight);
            // First key plus weight must give the place in frames: -0.25 loops wraps to 0.75 and
            // so to place 3. The second key may equal the first, and is otherwise the next one.
            const float place = 4.0f * (c.loops - std::floor(c.loops));
            EXPECT_NEAR(static_cast<float>(first) + weight, place, 1e-3) << form << " " << c.loops;
            EXPECT_TRUE(second == first || second == first + 1) << form << " " << c.loops;
        }
    }
}

TEST(SiScript, AnObjectWhoseFlagsLieBeyondTheEndIsRefused) {
    ObjectSpec one{"a", 8, {0, 0, 0, 0, 0, 0}, {}, {}};
    ObjectSpec bare{"bare", 0, {}, {}, {}};  // no keys at all: only its place tells
    const std::string bytes = script_bytes(1.0f, 1, {one, bare});
    qsis::Script whole;
    EXPECT_TRUE(read(whole, bytes, static_cast<std::int64_t>(bytes.size())));
    qsis::Script cut;
    // Two bytes less puts the end in the middle of the last object's flags. The file still holds
    // those bytes, so the read itself would succeed and only a check of the position against `end`
    // can refuse the object.
    EXPECT_FALSE(read(cut, bytes, static_cast<std::int64_t>(bytes.size()) - 2));
    EXPECT_TRUE(cut.objects.empty());
}

TEST(SiScript, ResampleAndRotateStart) {
    qsis::Script s;
    ASSERT_TRUE(read(s, walk()));
    // Resampling to the same number of frames and turning the start by 0 must both give back the
    // same z values.
    const std::vector<qsis::Vec3> before = s.objects[0]->positions;
    s.resample(4);
    s.rotate_start(0);
    ASSERT_EQ(s.objects[0]->positions.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(s.objects[0]->positions[i].z, before[i].z) << i;

    // The old closing key does not take part in the turn; the new one is made again from the new
    // key 0.
    s.rotate_start(1);  // z 1 2 3 0, closing key 1
    const float turned[] = {1, 2, 3, 0, 1};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(s.objects[0]->positions[i].z, turned[i]) << i;

    qsis::Script r;
    ASSERT_TRUE(read(r, walk()));
    r.speed = 3.0f;
    // Eight frames over 2 s are 0.25 s apart. The frame at 1.75 s lies halfway between z 3 and the
    // closing 0, hence the 1.5 near the end. The speed of 3 does not reach the samples and is set
    // back to 1.
    r.resample(8);  // half frames: 0 .5 1 1.5 2 2.5 3 1.5, closing 0
    EXPECT_EQ(r.frame_count, 8u);
    EXPECT_FLOAT_EQ(r.speed, 1.0f);
    EXPECT_FLOAT_EQ(r.loop_time, 2.0f);
    EXPECT_FLOAT_EQ(r.frames_per_second, 4.0f);
    const float half[] = {0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 1.5f, 0};
    ASSERT_EQ(r.objects[0]->positions.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(r.objects[0]->positions[i].z, half[i]) << i;
}

// A resampled key is the old motion sampled at the new frame's time, object
// by object, as the motion's own position_at, rotation_at and velocity_at give
// it (with the objects' transforms set back to none and the speed to 1): the
// same floats, bit for bit, whatever order the objects and empty entries come in.
TEST(SiScript, ResampledKeysAreTheMotionSampledAtEachNewFrame) {
    const std::uint32_t frames = 5;
    // One object has all three tracks, one only rotations and one only positions, and the
    // rotation-only one is written first, so no object can rely on the first one's tracks.
    ObjectSpec all{"pelvis", 8 | 2 | 4, {}, {}, {}};
    ObjectSpec turns{"lknee", 4, {}, {}, {}};
    ObjectSpec moves{"rfoot", 8, {}, {}, {}};
    for (std::uint32_t i = 0; i <= frames; ++i) {
        const float f = static_cast<float>(i);
        all.positions.insert(all.positions.end(), {0.3f * f, -1.7f + f * f * 0.11f, 2.9f * f});
        all.velocities.insert(all.velocities.end(), {1.3f - f, 0.7f * f, -0.01f});
        const float a = 0.37f * f;
        all.rotations.insert(all.rotations.end(), {std::cos(a), 0, std::sin(a), 0});
        turns.rotations.insert(turns.rotations.end(), {std::cos(-a), std::sin(-a), 0, 0});
        moves.positions.insert(moves.positions.end(), {f * 0.9f, 1.0f / (1.0f + f), -f});
    }
    const std::string bytes = script_bytes(1.3f, frames, {turns, all, moves});
    // The counts cover more frames than the five there are, fewer, and the smallest possible. Each
    // is also tried with the first entry empty.
    for (const std::uint32_t to : {7u, 3u, 12u, 1u}) {
        for (const bool empty_first : {false, true}) {
            SCOPED_TRACE(std::to_string(to) + (empty_first ? " empty first" : ""));
            qsis::Script r;
            ASSERT_TRUE(read(r, bytes));
            if (empty_first) r.objects[0].reset();
            const float shift[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0, 0};
            // Transform and speed are set only on the script to be resampled; if either got into
            // the new keys, they would differ from those of `want`, which has neither.
            for (auto& o : r.objects)
                if (o) o->set_transform(shift);
            r.speed = 3.0f;
            // Leaves a kept key pair behind, so that resample starts from a script that has
            // already been played.
            r.seek(0.0f);
            qsis::Script want;
            ASSERT_TRUE(read(want, bytes));
            if (empty_first) want.objects[0].reset();
            want.speed = 1.0f;
            const float none[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
            for (auto& o : want.objects)
                if (o) o->set_transform(none);
            const float step = want.loop_time / static_cast<float>(to);
            std::vector<std::vector<qsis::Vec3>> p, v;
            std::vector<std::vector<qsis::Quat>> q;
            for (auto& o : want.objects) {
                // Objects without a position or rotation track still end up with full tracks of
                // zeros and identities, while velocities are made only where the object had some.
                p.emplace_back(to + 1, qsis::Vec3{0, 0, 0});
                v.emplace_back(o && !o->velocities.empty() ? to + 1 : 0, qsis::Vec3{0, 0, 0});
                q.emplace_back(to + 1, qsis::Quat{1, 0, 0, 0});
                if (!o) continue;
                float t = 0.0f;
                for (std::uint32_t i = 0; i < to; ++i) {
                    o->position_at(t, &p.back()[i]);
                    o->rotation_at(t, &q.back()[i]);
                    if (!v.back().empty()) o->velocity_at(t, &v.back()[i]);
                    // The time is summed step by step and not computed as i x step. The two round
                    // differently, and the keys are compared bit for bit, so this has to add up in
                    // the same way as resample does.
                    t += step;
                }
                p.back()[to] = p.back()[0];
                q.back()[to] = q.back()[0];
                if (!v.back().empty()) v.back()[to] = v.back()[0];
            }
            r.resample(to);
            ASSERT_EQ(r.frame_count, to);
            for (std::size_t k = 0; k < r.objects.size(); ++k) {
                if (!r.objects[k]) continue;
                const qsis::ScriptObject& o = *r.objects[k];
                SCOPED_TRACE(o.name);
                ASSERT_EQ(o.positions.size(), p[k].size());
                ASSERT_EQ(o.velocities.size(), v[k].size());
                ASSERT_EQ(o.rotations.size(), q[k].size());
                // Comparing the bytes also tells 0 from -0, which a comparison of floats would let
                // pass.
                EXPECT_EQ(std::memcmp(o.positions.data(), p[k].data(), p[k].size() * sizeof(qsis::Vec3)), 0);
                EXPECT_EQ(std::memcmp(o.rotations.data(), q[k].data(), q[k].size() * sizeof(qsis::Quat)), 0);
                if (!v[k].empty()) {
                    EXPECT_EQ(std::memcmp(o.velocities.data(), v[k].data(), v[k].size() * sizeof(qsis::Vec3)), 0);
                }
                EXPECT_EQ(o.transform[9], 0.0f) << "the transform is set back to none";
            }
        }
    }
}

TEST(SiScript, CopiesShareTimingAndKeysButNotNameOrLoops) {
    qsis::Script source;
    ASSERT_TRUE(read(source, walk()));
    source.name = "walk";
    source.speed = 2.0f;
    source.objects[0]->set_transform(std::vector<float>{2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0}.data());
    source.objects[1].reset();  // an empty entry stays empty
    qsis::Script copy;
    // Set before the copy and different from the source's 1, so the check below proves that
    // copy_from leaves the flag alone.
    copy.loops = 0;
    copy.copy_from(source);
    EXPECT_EQ(copy.name, "");
    EXPECT_EQ(copy.loops, 0);
    EXPECT_EQ(copy.frame_count, 4u);
    EXPECT_FLOAT_EQ(copy.loop_time, 2.0f);
    EXPECT_FLOAT_EQ(copy.frames_per_second, 2.0f);
    EXPECT_FLOAT_EQ(copy.speed, 2.0f);
    EXPECT_FLOAT_EQ(copy.stride, 2.5f);
    EXPECT_FLOAT_EQ(copy.rate_factor, 0.75f);
    ASSERT_EQ(copy.objects.size(), 2u);
    EXPECT_EQ(copy.objects[1], nullptr);
    const qsis::ScriptObject& o = *copy.objects[0];
    EXPECT_EQ(o.owns_keys, 0);
    EXPECT_EQ(o.transform_on, 0) << "the identity transform, not the source's";
    EXPECT_EQ(o.script, &copy);
    EXPECT_EQ(o.name, "Hip");
    // The copy must still play once the source has let go of its keys, even though its objects are
    // marked as not owning theirs.
    source.release();
    qsis::Vec3 p;
    // At speed 2 the time is 1.5 s of 2 s, or 0.75 of the loop. Without looping that spans three
    // steps, place 2.25; had the flag been copied it would be place 3 and z 3.
    copy.objects[0]->position_at(0.75f, &p);  // speed 2: 1.5 s of 2 s; not looping: 3 x 0.75 frames
    EXPECT_FLOAT_EQ(p.z, 2.25f);
}

TEST(SiScript, ClaimingFreeingAndSwapping) {
    qsis::Script s;
    ASSERT_TRUE(read(s, walk()));
    EXPECT_EQ(s.find_object("LF", false), s.objects[1].get());
    EXPECT_EQ(s.find_object("LF", false), s.objects[1].get()) << "a claimed object is found again";
    EXPECT_EQ(s.find_object("lfo", true), nullptr);
    // The hip was never found by name, so it is freed, but its entry stays as null and the foot
    // keeps index 1. Code that walks the objects has to allow for such empty entries.
    s.free_unclaimed();
    EXPECT_EQ(s.objects[0], nullptr);
    ASSERT_NE(s.objects[1], nullptr);

    qsis::Script t;
    ASSERT_TRUE(read(t, walk()));
    // Plain pointers are kept to show that the objects themselves change places: the addresses
    // move between the entries, and only the names are put back.
    qsis::ScriptObject* hip = t.objects[0].get();
    qsis::ScriptObject* foot = t.objects[1].get();
    qsis::swap_objects(t.objects[0], t.objects[1]);
    EXPECT_EQ(t.objects[0].get(), foot);
    EXPECT_EQ(t.objects[0]->name, "Hip") << "each entry keeps its name";
    // The foot's bytes hold no position track, yet the key can be indexed and is zero, because the
    // reader fills in positions that are not there.
    EXPECT_FLOAT_EQ(t.objects[0]->positions[2].z, 0.0f) << "the foot's keys moved";
    EXPECT_EQ(t.objects[1].get(), hip);
    EXPECT_EQ(t.objects[1]->name, "lfoot");
    EXPECT_FLOAT_EQ(t.objects[1]->positions[2].z, 2.0f);
    // The name now leads to the other object, so a lookup after a swap gives the foot's keys under
    // "Hip". Even an exact search ignores case.
    EXPECT_EQ(t.find_object("hip", true), foot);
}

TEST(SiScript, KeyPositionsAndDroppedVelocities) {
    qsis::Script s;
    ASSERT_TRUE(read(s, walk()));
    qsis::ScriptObject& hip = *s.objects[0];
    qsis::Vec3 out{9, 9, 9};
    ASSERT_NE(hip.key_position(3, &out), nullptr);
    EXPECT_FLOAT_EQ(out.z, 3.0f);
    EXPECT_FLOAT_EQ(hip.key_position(4)->z, 0.0f) << "the closing key";
    // The hip has keys 0 to 4, so 5 is past them: the result is null and `out` keeps the z of 3
    // from the earlier call.
    EXPECT_EQ(hip.key_position(5, &out), nullptr);
    EXPECT_FLOAT_EQ(out.z, 3.0f);
    hip.make_velocities();
    ASSERT_FALSE(hip.velocities.empty());
    hip.drop_velocities();
    EXPECT_TRUE(hip.velocities.empty());
    hip.velocity_at(0.5f, &out);
    EXPECT_EQ(out.z, 0.0f);
}

TEST(SiScript, BlendsSampleBothObjectsAtThisScriptsKeys) {
    qsis::Script a;
    qsis::Script b;
    ASSERT_TRUE(read(a, walk()));
    ASSERT_TRUE(read(b, walk()));
    // The other hip gets z at 0, 10, 20, 30 and 0, so each weight leaves its own mark on the
    // blend.
    for (auto& key : b.objects[0]->positions) key.z *= 10.0f;
    b.objects[0]->make_velocities();
    a.speed = 2.0f;
    // A shift of 100 along x that the blended position must not show.
    a.objects[0]->set_transform(std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 0}.data());
    struct Case {
        float time, w, position_z;
    };
    // At 0.25 s and speed 2: half a second into 2 s, frame 1 exactly.
    for (const Case& c : {Case{0.25f, 0.0f, 1.0f}, Case{0.25f, 1.0f, 10.0f}, Case{0.25f, 0.25f, 3.25f},
                          Case{0.375f, 0.5f, 8.25f}}) {
        qsis::Vec3 p;
        a.objects[0]->blend_position_at(c.time, *b.objects[0], c.w, &p);
        EXPECT_FLOAT_EQ(p.z, c.position_z) << c.time << " " << c.w;
        EXPECT_FLOAT_EQ(p.x, 0.0f) << "no transform";
    }
    qsis::Vec3 v;
    a.objects[0]->blend_velocity_at(0.25f, *b.objects[0], 0.5f, &v);
    // The other object moves 10 units a frame at 2 frames a second, so its key is 20; half of
    // that, times this script's speed of 2, is 20.
    EXPECT_FLOAT_EQ(v.z, 0.5f * 20.0f * 2.0f) << "own track missing counts as zero; times own speed";

    qsis::Script turned;
    ASSERT_TRUE(read(turned, walk()));
    qsis::Quat yaw;
    math3d::quat_about_y(1.0f, &yaw);
    // All keys are the same turn, so the time sampled does not matter and only the weight decides
    // the result.
    for (auto& key : turned.objects[1]->rotations) key = yaw;
    qsis::Quat q;
    a.objects[1]->blend_rotation_at(0.25f, *turned.objects[1], 0.5f, &q);
    // Halfway from no turn to a turn by 1 is a turn by 0.5, and the quaternion holds half of that
    // angle: 0.25.
    EXPECT_NEAR(q.w, std::cos(0.25f), 1e-3f) << "half of a turn by 1 about y (the slerp is approximate)";
    EXPECT_NEAR(q.y, std::sin(0.25f), 1e-3f);

    qsis::Script shorter;
    ASSERT_TRUE(read(shorter, script_bytes(1.0f, 1, {{"Hip", 8, {5, 5, 5, 5, 5, 5}, {}, {}}})));
    qsis::Vec3 p;
    // At speed 2 this is 1.5 s, frame 3 of this script, and the other object has only keys 0 and
    // 1. The index is not wrapped or held at the last key: what lies past the keys counts as zero,
    // so the 5 does not appear.
    a.objects[0]->blend_position_at(0.75f, *shorter.objects[0], 1.0f, &p);  // frame 3: past the other's keys
    EXPECT_EQ(p.z, 0.0f);
}

TEST(SiScript, MirroringTurnsLeftForRightAndTwiceGivesBack) {
    qsis::Script s;
    ObjectSpec limb{"ltoe", 8 | 4, {}, {}, {}};
    // One key with a pitch alone, one with a yaw alone, and one with all three angles mixed.
    const float angles[3][3] = {{0.3f, 0.0f, 0.0f}, {0.0f, 0.4f, 0.0f}, {0.1f, -0.6f, 0.2f}};
    std::vector<qsis::Quat> keys;
    for (int i = 0; i < 3; ++i) {
        limb.positions.insert(limb.positions.end(), {1.0f + i, 2.0f, 3.0f});
        qsis::Quat qx, qy, qz, t, q;
        math3d::quat_about_x(angles[i][0], &qx);
        math3d::quat_about_y(angles[i][1], &qy);
        math3d::quat_about_z(angles[i][2], &qz);
        // The turns are multiplied as y, then x, then z; products of quaternions depend on the
        // order.
        math3d::quat_mul(qy, qx, &t);
        math3d::quat_mul(t, qz, &q);
        keys.push_back(q);
        limb.rotations.insert(limb.rotations.end(), {q.w, q.x, q.y, q.z});
    }
    ASSERT_TRUE(read(s, script_bytes(1.0f, 2, {limb})));
    qsis::ScriptObject& o = *s.objects[0];
    // The argument is the last key to be mirrored and not a count. The third key differs from the
    // first here, and its x of 3 must stay as it is.
    o.mirror(1);  // keys 0 and 1; the closing key stays
    EXPECT_FLOAT_EQ(o.positions[0].x, -1.0f);
    EXPECT_FLOAT_EQ(o.positions[1].x, -2.0f);
    EXPECT_FLOAT_EQ(o.positions[2].x, 3.0f);
    EXPECT_FLOAT_EQ(o.positions[1].y, 2.0f);
    // A pitch stays; a yaw turns round.
    EXPECT_NEAR(o.rotations[0].x, keys[0].x, 1e-5f);
    EXPECT_NEAR(o.rotations[1].y, -keys[1].y, 1e-5f);
    EXPECT_NEAR(o.rotations[1].w, keys[1].w, 1e-5f);
    // This second call undoes the first one. The two with 99 then mirror all three keys and turn
    // them back, so every key should be where it began.
    o.mirror(1);
    o.mirror(99);  // past the keys: only the keys there are
    o.mirror(99);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(o.positions[i].x, 1.0f + i) << i;
        // q and -q are the same turn, so the sign of the product is dropped; a size of 1 means
        // that the rotations agree.
        const float dot = o.rotations[i].w * keys[i].w + o.rotations[i].x * keys[i].x +
                          o.rotations[i].y * keys[i].y + o.rotations[i].z * keys[i].z;
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << i;
    }
}

}  // namespace
