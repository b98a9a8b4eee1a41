// The common form of the hook interfaces: packing, the report through slot 1
// of the same object, the results of defaults, and installation.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draxel/qgame/hook_form.h"

namespace {

struct Box {
    std::int32_t x, y, w, h;
};

// A small interface in the form every hook interface takes.
#define SAMPLE_HOOKS(X, OWN)                                                                                 \
    X(void, progress, "0x004050d0", (float v), (v))                                                          \
    X(void, step, "0x00405120", (const char* text), (text))                                                  \
    X(int, world_index, "game.vt+0x54", (), ())                                                              \
    X(bool, is_multiplayer, "[0x00479480]+0xa8", (), ())                                                     \
    X(void, set_byte, "[0x006061cc]=", (std::uint8_t b), (b))                                                \
    X(void, set_signed, "obj+0x10=", (std::int8_t b), (b))                                                   \
    X(void, turn_on, "[0x005f4244]=", (), (0x1u))                                                            \
    X(float, ratio, "0x00400010", (int a, int b), (a, b))                                                    \
    X(double, wide, "0x00400020", (), ())                                                                    \
    X(void*, pointer, "0x00400030", (), ())                                                                  \
    X(std::uint16_t, narrow, "0x00400040", (), ())                                                           \
    X(void, rects, "[0x0072f358]", (const Box* a, const Box* b),                                             \
      (qgame::rect_records(a), qgame::rect_records(b)))                                                      \
    X(void, tint, "0x00558540", (std::uint16_t colour, double level), (colour, qgame::DoubleRecords{level})) \
    OWN(int, out_params, "[0x0072f38c]", (int a, int* x, int* y))

// The list above is expanded twice, here for the declarations and below for the bodies, so an
// entry added to it reaches both.
class SampleHooks : public qgame::Unported {
public:
    SAMPLE_HOOKS(KV3_HOOK_DECLARE, KV3_HOOK_OWN_DECLARE)
};

#define SAMPLE_DEFINE(R, N, L, P, A) KV3_HOOK_DEFINE(SampleHooks, R, N, L, P, A)
// Expands to nothing, so an OWN entry is declared but gets no generated body; without its
// handwritten definition the program would not link.
#define SAMPLE_SKIP(R, N, L, P)
SAMPLE_HOOKS(SAMPLE_DEFINE, SAMPLE_SKIP)

int SampleHooks::out_params(int a, int* x, int* y) {
    *x = 0;
    *y = 0;
    // Only the input goes into the report; the two out pointers are cleared first and are not
    // passed on.
    return qgame::Report<int>{this, "[0x0072f38c]"}(a);
}

// One recorded call. The argument records are copied because the list lives only as long as the
// call; each text stays a borrowed pointer, so it must outlive the checks, as a string literal
// does.
struct Seen {
    std::string label;
    std::vector<qgame::UnportedArg> args;
};

// An implementation that keeps every default and records what reaches its slot 1.
class Recording : public SampleHooks {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        seen.push_back({name, std::vector<qgame::UnportedArg>(args.begin, args.end)});
        // Sticky: one empty list with a non-null pointer turns the flag false for good, so a
        // single check at the end of a test covers its calls without arguments.
        if (args.empty()) empty_lists_null = empty_lists_null && args.begin == nullptr && args.end == nullptr;
        return answer;
    }
    std::vector<Seen> seen;
    // What every report to this object returns, so a test sets it before the call whose result it
    // checks.
    std::int64_t answer = 0;
    bool empty_lists_null = true;
};

TEST(HookForm, DefaultsPackTheirArgumentsAndReportThroughTheSameObject) {
    Recording r;
    r.progress(1.0f);
    r.step("Loading InOut data");
    EXPECT_EQ(r.world_index(), 0);
    r.set_byte(0xff);
    r.set_signed(-1);
    r.turn_on();
    r.ratio(-2, 7);

    ASSERT_EQ(r.seen.size(), 7u);
    struct Row {
        const char* label;
        std::vector<std::uint32_t> values;
    };
    // The rows follow the order of the calls above. 1.0f travels as its bit pattern 0x3f800000;
    // the unsigned byte 0xff stays 0xff, while the signed byte -1 is sign-extended to 0xffffffff;
    // turn_on has no parameter, yet reports the constant 1 from its list entry.
    const Row expected[] = {
        {"0x004050d0", {0x3f800000u}},     {"0x00405120", {0}},          {"game.vt+0x54", {}},
        {"[0x006061cc]=", {0xffu}},        {"obj+0x10=", {0xffffffffu}}, {"[0x005f4244]=", {1}},
        {"0x00400010", {0xfffffffeu, 7u}},
    };
    for (std::size_t i = 0; i < r.seen.size(); ++i) {
        SCOPED_TRACE(expected[i].label);
        EXPECT_EQ(r.seen[i].label, expected[i].label);
        // Fatal on a mismatch, since the loop below indexes both lists by the expected size.
        ASSERT_EQ(r.seen[i].args.size(), expected[i].values.size());
        for (std::size_t k = 0; k < expected[i].values.size(); ++k)
            EXPECT_EQ(r.seen[i].args[k].value, expected[i].values[k]);
    }
    EXPECT_STREQ(r.seen[1].args[0].text, "Loading InOut data");
    EXPECT_EQ(r.seen[0].args[0].text, nullptr);
    EXPECT_TRUE(r.empty_lists_null);
}

TEST(HookForm, RectanglesAndDoublesBecomeSeveralRecords) {
    Recording r;
    const Box second{-1, 2, 640, 480};
    r.rects(nullptr, &second);
    r.tint(0xf81f, 1.0);
    r.tint(0x8000, -2.5);
    ASSERT_EQ(r.seen.size(), 3u);
    // A null rectangle still yields five zero records, so the second one starts at index 5, with a
    // 1 ahead of its four fields. A double becomes two words, low half first: 1.0 is
    // 0x3ff0000000000000, giving 0 and then 0x3ff00000.
    const std::vector<std::vector<std::uint32_t>> expected = {
        {0, 0, 0, 0, 0, 1, 0xffffffffu, 2, 640, 480},
        {0xf81f, 0x0, 0x3ff00000u},
        {0x8000, 0x0, 0xc0040000u},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(r.seen[i].args.size(), expected[i].size());
        for (std::size_t k = 0; k < expected[i].size(); ++k) {
            EXPECT_EQ(r.seen[i].args[k].value, expected[i][k]) << k;
            EXPECT_EQ(r.seen[i].args[k].text, nullptr);
        }
    }
}

TEST(HookForm, ResultsAreCutFromTheAnswer) {
    Recording r;
    // The base body and the reporter answer 0: every default answers zero.
    EXPECT_EQ(r.world_index(), 0);
    EXPECT_FALSE(r.is_multiplayer());
    EXPECT_EQ(r.ratio(1, 2), 0.0f);
    EXPECT_EQ(r.wide(), 0.0);
    EXPECT_EQ(r.pointer(), nullptr);

    // What an implementation's slot 1 answers is cut to the result's width.
    r.answer = 0x1'0000'0105;
    // Bit 32 of the answer is lost: 0x100000105 keeps 0x105 in 32 bits, and also in the 16 bits of
    // narrow below.
    EXPECT_EQ(r.world_index(), 0x105);
    EXPECT_TRUE(r.is_multiplayer());  // low byte 0x05
    EXPECT_EQ(r.narrow(), 0x105);
    r.answer = 0x100;  // a one-byte truth value tests its low byte only
    EXPECT_FALSE(r.is_multiplayer());
    r.answer = 0x3f800000;
    // A float result takes the answer as a bit pattern, not as a number; the double result reads
    // the same float pattern and widens it.
    EXPECT_EQ(r.ratio(1, 2), 1.0f);
    EXPECT_EQ(r.wide(), 1.0);
}

TEST(HookForm, OwnDefaultsClearTheirOutParameters) {
    Recording r;
    // Start values other than zero, so that the clearing shows.
    int x = 7, y = 9;
    EXPECT_EQ(r.out_params(3, &x, &y), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    ASSERT_EQ(r.seen.size(), 1u);
    ASSERT_EQ(r.seen[0].args.size(), 1u);
    EXPECT_EQ(r.seen[0].args[0].value, 3u);
}

// The default instance of a module exists before any code runs.
constinit SampleHooks g_default_sample;
// With constinit, a start value that needed run-time code would not compile.
constinit qgame::HookSlot<SampleHooks> g_sample_slot{&g_default_sample};

TEST(HookForm, InstallingNullPutsTheDefaultBack) {
    EXPECT_EQ(g_sample_slot.get(), &g_default_sample);
    // The base body answers 0 and logs nothing.
    EXPECT_EQ(g_sample_slot.get()->world_index(), 0);
    Recording r;
    g_sample_slot.install(&r);
    // Installing the same object twice must not stack it: the single turn_on below leaves one
    // record, not two.
    g_sample_slot.install(&r);
    EXPECT_EQ(g_sample_slot.get(), &r);
    g_sample_slot.get()->turn_on();
    EXPECT_EQ(r.seen.size(), 1u);
    g_sample_slot.install(nullptr);
    EXPECT_EQ(g_sample_slot.get(), &g_default_sample);
}

}  // namespace
