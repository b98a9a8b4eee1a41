// A motion entry from the data tool's JSON form: the bytes against a small
// writer of the binary form, the limits, and each fault with its path.

#include "draxel/qsis/si_script_json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "draxel/qsis/si_script.h"
#include "testing/testing.h"

namespace {

// The test has its own little-endian writer, so the expected bytes do not come from the code being
// tested.
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void putf(std::string& out, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(out, bits);
}

// Both lists need the same length, because json() takes its frame count from the translations and
// uses it to index the rotations too.
struct Part {
    std::string name;
    std::vector<std::vector<float>> translations;  // one {x, y, z} a frame
    std::vector<std::vector<float>> rotations;     // one {x, y, z, w} a frame
};

// The expected entry: every part's keys with frame 0 repeated at the end.
std::string entry(float loop, std::uint32_t frames, const std::vector<Part>& parts) {
    std::string out;
    put32(out, 4);
    putf(out, loop);
    put32(out, frames);
    put32(out, static_cast<std::uint32_t>(parts.size()));
    put32(out, 0xBF800000u);
    put32(out, 0x3F800000u);
    for (const Part& p : parts) {
        put32(out, static_cast<std::uint32_t>(p.name.size()));
        out += p.name;
        put32(out, 12);
        // The loop runs one step past the frames and the remainder brings it back: with two frames
        // l is 0, 1, 2 and 2 % 2 picks frame 0. A part therefore needs at least one frame here.
        for (std::size_t l = 0; l <= p.translations.size(); ++l)
            for (float f : p.translations[l % p.translations.size()]) putf(out, f);
        for (std::size_t l = 0; l <= p.rotations.size(); ++l)
            for (float f : p.rotations[l % p.rotations.size()]) putf(out, f);
    }
    return out;
}

// Nine significant digits bring any finite float back unchanged, which lets the tests compare the
// converted bytes exactly.
std::string num(float f) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(f));
    return text;
}

// Loop time and frame count come in as raw text so that a test can pass "2.0" or a quoted "1".
// Names are pasted in without escaping, so they must hold no quotes or backslashes.
std::string json(const std::string& loop, const std::string& frames, const std::vector<Part>& parts) {
    std::string out = "{\"loop_time\": " + loop + ", \"frame_count\": " + frames + ", \"parts\": [";
    for (std::size_t j = 0; j < parts.size(); ++j) {
        const Part& p = parts[j];
        out += std::string(j ? ",\n" : "\n") + "{\"name\": \"" + p.name + "\", \"frames\": [";
        for (std::size_t l = 0; l < p.translations.size(); ++l) {
            const auto& t = p.translations[l];
            const auto& r = p.rotations[l];
            out += std::string(l ? ", " : "") + "{\"translation\": {\"x\": " + num(t[0]) +
                   ", \"y\": " + num(t[1]) + ", \"z\": " + num(t[2]) +
                   "}, \"rotation\": {\"x\": " + num(r[0]) + ", \"y\": " + num(r[1]) +
                   ", \"z\": " + num(r[2]) + ", \"w\": " + num(r[3]) + "}}";
        }
        out += "]}";
    }
    // The extra member shows that the converter passes over names it does not look for.
    return out + "], \"made_by\": \"tool\"}";
}

// In each part the second frame differs from the first in both tracks, so a closing key taken from
// the wrong frame would show.
std::vector<Part> three_parts() {
    return {
        {"hip", {{0, 1, 2}, {0, 1, 3}}, {{0, 0, 0, 1}, {0.5f, 0, 0, 0.75f}}},
        {"lleg", {{1, 0, 0}, {1, -1, 0}}, {{0, 0.25f, 0, 1}, {0, 0, 0, 1}}},
        {"rleg", {{-1, 0, 0}, {-1, -1, 0}}, {{0, 0, 0, 1}, {0, 0, -0.5f, 1}}},
    };
}

// Returns the error sentence, empty on success. Each conversion made through it also checks that
// the result flag agrees with the sentence and that a failure leaves the old bytes in place.
std::string convert(const std::string& text, std::string* out = nullptr) {
    std::string bytes = "untouched", error;
    const bool ok = qsis::motion_from_json(text, bytes, error);
    EXPECT_EQ(ok, error.empty());
    if (!ok) {
        EXPECT_EQ(bytes, "untouched") << "a failure leaves the output alone";
    }
    if (out) *out = bytes;
    return error;
}

TEST(MotionJson, ThreePartsGiveTheEntryTheReaderTakes) {
    const std::string text = json("1.5", "2", three_parts());
    kv3test::save_seed("fuzz_motion_json", "three_parts", text);
    std::string bytes;
    ASSERT_EQ(convert(text, &bytes), "");
    EXPECT_EQ(bytes, entry(1.5f, 2, three_parts()));

    // The stream reads straight from the string's buffer, so `bytes` must stay alive and unchanged
    // until fclose.
    std::FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    qsis::Script s;
    ASSERT_TRUE(s.read_binary(f, static_cast<std::int64_t>(bytes.size())));
    std::fclose(f);
    ASSERT_EQ(s.object_count, 3u);
    EXPECT_EQ(s.objects[1]->name, "lleg");
    // Two frames and the closing key make three.
    ASSERT_EQ(s.objects[0]->positions.size(), 3u);
    EXPECT_EQ(s.objects[0]->positions[2].z, 2.0f) << "the closing key repeats frame 0";
}

TEST(MotionJson, Limits) {
    std::string bytes;
    const Part still{"hip", {{1, 2, 3}}, {{0, 0, 0, 1}}};
    ASSERT_EQ(convert(json("1", "1", {still}), &bytes), "");
    EXPECT_EQ(bytes, entry(1, 1, {still})) << "one frame gives two equal keys";

    // The frame count is compared with a list only inside a part, so without parts the largest
    // count needs no frames. The head is six words of four bytes, 24 in all.
    ASSERT_EQ(convert(json("1", "100000", {}), &bytes), "");
    EXPECT_EQ(bytes, entry(1, 100000, {})) << "no parts: the 24-byte head";
    EXPECT_EQ(bytes.size(), 24u);
    EXPECT_EQ(convert(json("1", "100001", {})), "line 1 (at $.frame_count): 100001: past 100000");

    // 1024 parts are the most that pass; the one pushed below makes 1025.
    std::vector<Part> many(1024, still);
    ASSERT_EQ(convert(json("1", "1", many), &bytes), "");
    EXPECT_EQ(bytes, entry(1, 1, many));
    many.push_back(still);
    EXPECT_EQ(convert(json("1", "1", many)), "line 1 (at $.parts): more than 1024 parts");

    Part named = still;
    named.name = std::string(255, 'n');
    ASSERT_EQ(convert(json("1", "1", {named}), &bytes), "");
    EXPECT_EQ(bytes, entry(1, 1, {named}));
    named.name += "n";
    EXPECT_EQ(convert(json("1", "1", {named})), "line 2 (at $.parts[0].name): longer than 255 characters");
    // One character in three UTF-8 bytes, far below the length limit, so only the character set
    // can be the reason for the refusal.
    named.name = "\xe4\xb8\xad";  // a character Windows-1252 has not
    EXPECT_EQ(
        convert(json("1", "1", {named})),
        "line 2 (at $.parts[0].name): a character the game's text (Windows-1252) cannot hold, or bad UTF-8");
}

TEST(MotionJson, FaultsNameTheirPath) {
    const Part p{"hip", {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}, {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}}};
    // The first case breaks two limits and expects only the loop time's sentence, so the earliest
    // report is the one kept. In the case with both members set to 5 the rotation is written
    // first, yet the translation is named, because the converter checks in its own order and not
    // the document's.
    const struct {
        std::string text, sentence;
    } cases[] = {
        {json("0", "0", {}), "line 1 (at $.loop_time): not above 0"},
        {json("-1", "2", {}), "line 1 (at $.loop_time): not above 0"},
        {json("1", "0", {}), "line 1 (at $.frame_count): 0: a motion has at least one frame"},
        {json("1", "2.0", {}), "line 1 (at $.frame_count): not a whole number"},
        {json("\"1\"", "2", {}), "line 1 (at $.loop_time): not a number"},
        {json("1", "4", {p}), "line 2 (at $.parts[0].frames): 3 frames, where frame_count says 4"},
        {"{\"loop_time\": 1, \"frame_count\": 1, \"parts\": null}", "line 1 (at $.parts): not a list ([..])"},
        {"{\"loop_time\": 1, \"parts\": []}", "line 1 (at $): no \"frame_count\""},
        {"[]", "line 1 (at $): not an object ({..})"},
        {"{\"loop_time\": 1, \"frame_count\": 1, \"parts\": [{\"name\": \"a\", \"frames\": "
         "[{\"translation\": "
         "{\"x\": 0, \"y\": 0, \"z\": 0, \"q\": 9}, \"rotation\": {\"x\": 0, \"y\": 0, \"z\": 0}}]}]}",
         "line 1 (at $.parts[0].frames[0].rotation): no \"w\""},
        {"{\"loop_time\": 1, \"frame_count\": 1, \"parts\": [{\"name\": \"a\", \"frames\": [{\"rotation\": "
         "5, "
         "\"translation\": 5}]}]}",
         "line 1 (at $.parts[0].frames[0].translation): not an object ({..})"},
        {"{\"loop_time\": 1, \"frame_count\": 1, \"parts\": [7]}",
         "line 1 (at $.parts[0]): not an object ({..})"},
    };
    for (const auto& c : cases) EXPECT_EQ(convert(c.text), c.sentence) << c.text;
    // Here the text never becomes a document, so the sentence comes from the parser and must be
    // handed on as it is.
    EXPECT_EQ(convert("{\"loop_time\": "), "line 1 (at $.loop_time): the file ends where a value should be")
        << "the parser's own message, with nothing in front";
}

}  // namespace
