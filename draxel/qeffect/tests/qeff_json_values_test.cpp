// The value readers of the data tool's JSON forms and the record byte sink.

#include "draxel/qeffect/qeff_json_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace {

using qutl_json::Value;

// A parse failure is recorded with its message but does not stop the test, because EXPECT_TRUE
// carries on; the caller then gets whatever the parser left in v.
Value doc(const std::string& text) {
    Value v;
    std::string error;
    EXPECT_TRUE(qutl_json::parse(text, v, &error)) << error;
    return v;
}

// Parses the text, hands the value to one reader with an empty error, and returns what the reader
// wrote there, so an empty result means success.
std::string run(const std::string& text, const std::function<bool(std::string&, const Value&)>& read) {
    const Value v = doc(text);
    std::string error;
    const bool ok = read(error, v);
    // Ties the two signals together for each reader run this way: true must come with no error
    // text, and false must come with some.
    EXPECT_EQ(ok, error.empty()) << text;
    return error;
}

TEST(QeffJsonValues, EveryReaderReportsAtItsPath) {
    // The lambdas below capture these outputs by reference and share them between cases. Only the
    // error sentences are compared in this test, not the values read.
    std::int64_t w = 0;
    std::uint32_t c = 0;
    std::uint8_t b = 0;
    float f[3] = {};
    std::vector<std::uint8_t> bytes;
    // The reader gets the path of the enclosing object and adds the member's name itself, so a bad
    // value is reported at $.d.n, while a missing member or a non-object is reported at $.d.
    const auto byte = [&](std::string& e, const Value& v) {
        return qeff::json_whole_member(e, v, "$.d", "n", 0, 255, w);
    };
    // The upper bound is the largest 32-bit unsigned value. The cases use 4294967295, which
    // passes, and 4294967296, which is the first to fail.
    const auto ptr = [&](std::string& e, const Value& v) {
        return qeff::json_whole_member(e, v, "$.d", "n", 0, 4294967295LL, w);
    };
    // The order of this table shows in the output: a failed choice lists the names as they stand
    // here, "OnCall, Never". Matching is case-sensitive, so "oncall" is refused.
    const qeff::ChoiceName kCalls[] = {{"OnCall", 4}, {"Never", 9}};
    const auto choice = [&](std::string& e, const Value& v) {
        return qeff::json_choice(e, v, "$.d", "k", kCalls, 2, c);
    };
    const auto flag = [&](std::string& e, const Value& v) { return qeff::json_bool(e, v, "$.d", "t", b); };
    const auto xyz = [&](std::string& e, const Value& v) { return qeff::json_xyz(e, v, "$.d", "p", f); };
    const auto range = [&](std::string& e, const Value& v) {
        return qeff::json_min_max(e, v, "$.d", "r", f);
    };
    const auto b64 = [&](std::string& e, const Value& v) {
        return qeff::json_base64(e, v, "$.d", "g", bytes);
    };
    const struct {
        std::string json;
        // Each lambda has its own type, so std::function is what lets them sit in one column of
        // the table.
        std::function<bool(std::string&, const Value&)> read;
        std::string sentence;
    } cases[] = {
        {"[]", byte, "line 1 (at $.d): not an object ({..})"},
        {"{\n\"m\": 1}", byte, "line 1 (at $.d): no \"n\""},
        {"{\"n\": null}", byte, "line 1 (at $.d.n): not a whole number"},
        {"{\"n\": 1.0}", byte, "line 1 (at $.d.n): not a whole number"},
        {"{\"n\": 1e3}", byte, "line 1 (at $.d.n): not a whole number"},
        {"{\"n\": \"5\"}", byte, "line 1 (at $.d.n): not a whole number"},
        {"{\"n\":\n300}", byte, "line 2 (at $.d.n): 300: past 0..255"},
        {"{\"n\": -1}", byte, "line 1 (at $.d.n): -1: past 0..255"},
        {"{\"n\": 255}", byte, ""},
        {"{\"n\": 1000000000000}", ptr, "line 1 (at $.d.n): 1000000000000: past 0..4294967295"},
        {"{\"n\": 4294967296}", ptr, "line 1 (at $.d.n): 4294967296: past 0..4294967295"},
        {"{\"n\": 4294967295}", ptr, ""},
        {"{\"k\": \"oncall\"}", choice, "line 1 (at $.d.k): not one of OnCall, Never"},
        {"{\"k\": 3}", choice, "line 1 (at $.d.k): not one of OnCall, Never"},
        {"{\"k\": \"Never\"}", choice, ""},
        {"{\"t\": 1}", flag, "line 1 (at $.d.t): not true or false"},
        {"{\"t\": null}", flag, "line 1 (at $.d.t): not true or false"},
        {"{\"p\": 1}", xyz, "line 1 (at $.d.p): not an object ({..})"},
        {"{\"p\": {\"y\": 1, \"z\": 1}}", xyz, "line 1 (at $.d.p): no \"x\""},
        {"{\"p\": {\"x\": 0, \"y\": \"1\", \"z\": 1}}", xyz, "line 1 (at $.d.p.y): not a number"},
        {"{\"r\": {\"min\": 1, \"max\": 1e39}}", range, "line 1 (at $.d.r.max): 1e39: past a float's range"},
        {"{\"g\": \"QU JD\"}", b64, "line 1 (at $.d.g): not base64 text"},
        {"{\"g\": 5}", b64, "line 1 (at $.d.g): not base64 text"},
        {"{\"g\": null}", b64, ""},
    };
    for (const auto& k : cases) EXPECT_EQ(run(k.json, k.read), k.sentence) << k.json;
}

TEST(QeffJsonValues, WholeNumbersAtTheirEnds) {
    // Covers a negative zero, which reads as plain 0, and a value equal to its own lower bound,
    // which shows that the range includes its ends.
    const struct {
        const char* json;
        std::int64_t min, max, value;
    } good[] = {
        {"-0", 0, 255, 0},
        {"-2147483648", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
         std::numeric_limits<std::int32_t>::min()},
        {"000000000007", 0, 255, 7},  // twelve characters are still read
    };
    for (const auto& g : good) {
        std::string error;
        // Starts at a value that no case expects, so a reader that returned true without storing a
        // result would be caught.
        std::int64_t out = -5;
        EXPECT_TRUE(qeff::json_whole(error, doc(g.json), "$", g.min, g.max, out)) << error;
        EXPECT_EQ(out, g.value) << g.json;
    }
    std::string error;
    std::int64_t out = 9;
    // The limit is on the length of the text, not on the number: thirteen characters are refused
    // here although they spell 7, which lies within 0..255. The message quotes the text as
    // written, leading zeros included, and out keeps its 9.
    EXPECT_FALSE(qeff::json_whole(error, doc("0000000000007"), "$", 0, 255, out));
    EXPECT_EQ(error, "line 1 (at $): 0000000000007: past 0..255")
        << "thirteen characters count as the largest";
    EXPECT_EQ(out, 9);
    // Emptied so that the next message is judged on its own and not mixed with the one above.
    error.clear();
    // The same holds below zero: -7 would fit in -255..255, but the long spelling is refused as
    // out of range.
    EXPECT_FALSE(qeff::json_whole(error, doc("-0000000000007"), "$", -255, 255, out));
    EXPECT_EQ(error, "line 1 (at $): -0000000000007: past -255..255");
}

TEST(QeffJsonValues, ChoiceLeavesItsOutputOnFailureAndKeepsTheFirstError) {
    const qeff::ChoiceName kTable[] = {{"Time", 0}, {"Distance", 1}};
    // The error is filled before the call, as when an earlier reader has already failed. The
    // reader must still return false for "time", yet leave the older sentence in place and not
    // touch out.
    std::string error = "line 9 (at $.x): earlier";
    std::uint32_t out = 77;
    EXPECT_FALSE(qeff::json_choice(error, doc("{\"k\": \"time\"}"), "$", "k", kTable, 2, out));
    EXPECT_EQ(out, 77u);
    EXPECT_EQ(error, "line 9 (at $.x): earlier");
}

TEST(QeffJsonValues, Base64) {
    // Missing padding is accepted, and the first '=' ends the text, so whatever follows it is
    // ignored. Before that point a space, a line break or '-' makes the decode fail, while '/' and
    // '+' belong to the alphabet.
    const struct {
        const char* text;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"QUJD", true, "ABC"}, {"QUI=", true, "AB"}, {"QUI=garbage !", true, "AB"},
        {"QUI", true, "AB"},   {"", true, ""},       {"QU JD", false, ""},
        {"QUJD\n", false, ""}, {"QU-D", false, ""},  {"/+8=", true, "\xff\xef"},
    };
    for (const auto& c : cases) {
        // Begins with three stale bytes, so a successful decode has to replace the contents and
        // not append to them; the empty text must leave nothing behind.
        std::vector<std::uint8_t> out = {1, 2, 3};
        EXPECT_EQ(qeff::base64_decode(c.text, out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.text;
        }
    }
}

// Copies the whole buffer by its length, so zero bytes inside the field and at its end take part
// in the comparison.
std::string field(const qeff::DefWriter& w) {
    return std::string(w.bytes.begin(), w.bytes.end());
}

TEST(QeffJsonValues, TextFields) {
    qeff::DefWriter w;
    w.put_text(std::string(31, 'a'), 32);
    EXPECT_EQ(field(w), std::string(31, 'a') + std::string(1, '\0'));
    // The writer is reset before each write because field() returns all bytes held, and an earlier
    // field would otherwise be part of the result.
    w = {};
    w.put_text(std::string(40, 'a'), 32);
    EXPECT_EQ(field(w), std::string(31, 'a') + std::string(1, '\0')) << "at least one zero ends the field";
    w = {};
    w.put_text("hello", 32);
    EXPECT_EQ(field(w), "hello" + std::string(27, '\0'));

    w = {};
    w.put_text_with_pad("ab", {'x', 'y', 'z'}, 8);
    // Two letters, their ending zero, three pad bytes and two zeros make up the 8. The length is
    // passed explicitly because the string constructor would otherwise stop at the first zero.
    EXPECT_EQ(field(w), std::string("ab\0xyz\0\0", 8));
    w = {};
    w.put_text_with_pad("abcde", {'1', '2', '3', '4'}, 8);
    // The literal is split after the zero because "\012" in one piece would be read as a single
    // octal escape. Five letters and a zero leave room for just two of the four pad bytes.
    EXPECT_EQ(field(w), std::string("abcde\0"
                                    "12",
                                    8))
        << "pad bytes past the field are dropped";
    w = {};
    // The name alone is cut to seven letters plus its zero, so no pad byte fits.
    w.put_text_with_pad("abcdefghij", {'1'}, 8);
    EXPECT_EQ(field(w), std::string("abcdefg\0", 8));

    w = {};
    // The name and its ending zero are laid over a default text, whose tail stays visible: "gun"
    // and the zero replace four bytes, thirteen bytes of the default remain, and fifteen zeros
    // fill the field to 32.
    w.put_default_node_name("gun");
    EXPECT_EQ(field(w), std::string("gun\0ult_node_name", 17) + std::string(15, '\0'));
    w = {};
    // Seventeen letters are just enough to cover the default text, so none of its tail is left.
    w.put_default_node_name("seventeen_letters");
    EXPECT_EQ(field(w), "seventeen_letters" + std::string(15, '\0'));
    w = {};
    w.put_default_node_name(std::string(40, 'n'));
    EXPECT_EQ(field(w), std::string(31, 'n') + std::string(1, '\0'));
    w = {};
    // Same overlay with the field size given by the caller: 17 bytes of text and 19 zeros make 36.
    w.put_over_default_name("abc", 36);
    EXPECT_EQ(field(w), std::string("abc\0ult_node_name", 17) + std::string(19, '\0'));
}

TEST(QeffJsonValues, DefinitionReaders) {
    qeff::AnimDefContext context;
    // Node references count from 1 in this list, which leaves 0 for no node: "b" gives 3. The
    // empty name is a real entry here, so it gives 2.
    context.nodes = {"a", "", "b"};
    struct NodeCase {
        const char* json;
        std::int16_t ref;   // json_node_ref with INPUT_NODE -100
        std::int16_t at;    // json_at_node
        const char* error;  // of both, after the path
    };
    const NodeCase nodes[] = {
        {R"({"n": "b", "at_node": "b"})", 3, 3, ""},
        {R"({"n": "INPUT_NODE", "at_node": "INPUT_NODE"})", -100, -200, ""},
        {R"({"n": "", "at_node": ""})", 2, 2, ""},
        {R"({"n": "input_node", "at_node": "input_node"})", 0, 0,
         ": no node \"input_node\" in the def's nodes"},
    };
    for (const NodeCase& c : nodes) {
        // Both start at 7 because a failed lookup must store 0; the "input_node" case checks that
        // the old value does not survive the error.
        std::int16_t ref = 7, at = 7;
        const std::string e1 = run(c.json, [&](std::string& e, const Value& v) {
            return qeff::json_node_ref(e, context, v, "$.d", "n", -100, ref);
        });
        const std::string e2 = run(c.json, [&](std::string& e, const Value& v) {
            return qeff::json_at_node(e, context, v, "$.d", at);
        });
        EXPECT_EQ(ref, c.ref) << c.json;
        EXPECT_EQ(at, c.at) << c.json;
        if (*c.error) {
            EXPECT_EQ(e1, std::string("line 1 (at $.d.n)") + c.error);
            EXPECT_EQ(e2, std::string("line 1 (at $.d.at_node)") + c.error);
        }
    }
    // A null at_node is not an error and means no node, so 7 has to become 0.
    std::int16_t at = 7;
    EXPECT_EQ(run(R"({"at_node": null})",
                  [&](std::string& e, const Value& v) { return qeff::json_at_node(e, context, v, "$", at); }),
              "");
    EXPECT_EQ(at, 0);
    // An empty name gets no special treatment beyond the lookup: it is 0 when the list does not
    // hold it.
    EXPECT_EQ(qeff::name_index({}, ""), 0);

    // Stored pointers: null ptrs give all ones for present parts.
    bool ok = true;
    std::string e;
    EXPECT_EQ(qeff::json_ptr(e, doc("null"), "nodes_ptr", true, ok), 0xFFFFFFFFu);
    EXPECT_EQ(qeff::json_ptr(e, doc("null"), "nodes_ptr", false, ok), 0u);
    EXPECT_TRUE(ok && e.empty());
    EXPECT_EQ(qeff::json_ptr(e, doc(R"({"p": 4294967295})"), "p", true, ok), 0xFFFFFFFFu);
    // A failed read returns 0, the same value that an absent part gives, so a caller has to look
    // at ok to tell the two apart.
    EXPECT_EQ(qeff::json_ptr(e, doc(R"({"p": 1000000000000})"), "p", true, ok), 0u);
    EXPECT_FALSE(ok);
    EXPECT_EQ(e, "line 1 (at $.ptrs.p): 1000000000000: past 0..4294967295");

    // Optional floats: null leaves the flag word alone; a bad value leaves the bit set.
    std::uint32_t flags = 0;
    float f[3] = {9, 9, 9};
    static const char* const kXyz[] = {"x", "y", "z"};
    EXPECT_EQ(run(R"({"v": null})",
                  [&](std::string& er, const Value& v) {
                      return qeff::json_floats(er, v, "$", "v", flags, 0x10, 3, f, kXyz);
                  }),
              "");
    EXPECT_EQ(flags, 0u);
    // The flag bit is set before the three members are read, so the failure at y still leaves 0x10
    // in flags.
    EXPECT_EQ(run(R"({"v": {"x": 1, "y": "2", "z": 3}})",
                  [&](std::string& er, const Value& v) {
                      return qeff::json_floats(er, v, "$", "v", flags, 0x10, 3, f, kXyz);
                  }),
              "line 1 (at $.v.y): not a number");
    EXPECT_EQ(flags, 0x10u);
    // With a count of 1 and no member names the reader takes a bare number instead of an object.
    EXPECT_EQ(run(R"({"v": 2.5})",
                  [&](std::string& er, const Value& v) {
                      return qeff::json_floats(er, v, "$", "v", flags, 0x1, 1, f, nullptr);
                  }),
              "");
    EXPECT_EQ(f[0], 2.5f);

    // Position or input.
    std::uint32_t kind = 9;
    const struct {
        const char* json;
        std::uint32_t kind;
        const char* error;
    } places[] = {
        {R"({"p": null})", 0, ""},
        {R"({"p": {"Pos": {"x": 1, "y": 2, "z": 3}}})", 1, ""},
        {R"({"p": "Input"})", 2, ""},
        {R"({"p": "input"})", 0, "line 1 (at $.p): not Pos or \"Input\""},
        {R"({"p": {"Pos": {"x": 1, "y": 2}}})", 1, "line 1 (at $.p.Pos): no \"z\""},
    };
    for (const auto& c : places) {
        EXPECT_EQ(
            run(c.json, [&](std::string& er,
                            const Value& v) { return qeff::json_pos_or_input(er, v, "$", "p", f, kind); }),
            c.error)
            << c.json;
        EXPECT_EQ(kind, c.kind) << c.json;
    }

    // From/to, intervals and short lists.
    float ft[3];
    // The third slot receives the rate of change. Equal ends give 0, and so does a time of 0 in
    // the next call, where a plain division would not give a finite number.
    EXPECT_EQ(run(R"({"from": 2, "to": 2})",
                  [&](std::string& er, const Value& v) { return qeff::json_from_to(er, 4, v, "$", ft); }),
              "");
    EXPECT_EQ(ft[2], 0.0f);
    EXPECT_EQ(run(R"({"from": 0, "to": 1})",
                  [&](std::string& er, const Value& v) { return qeff::json_from_to(er, 0, v, "$", ft); }),
              "");
    EXPECT_EQ(ft[2], 0.0f) << "no time";
    // The rate is the difference over the time: (3 - 1) / 4 = 0.5.
    EXPECT_EQ(qeff::rate(1, 3, 4), 0.5f);
    float value = 9;
    std::uint32_t interval = 9;
    // The type name is matched by case too, and a refused name leaves interval at its 9.
    EXPECT_EQ(run(R"({"interval_type": "time", "interval_value": 1})",
                  [&](std::string& er, const Value& v) {
                      return qeff::json_interval(er, v, "$.i", value, interval);
                  }),
              "line 1 (at $.i.interval_type): not one of Time, Distance");
    EXPECT_EQ(interval, 9u);
    // Six entries is the last length accepted; with seven the error is placed at the list itself,
    // not at the extra entry.
    EXPECT_EQ(run("[1, 2, 3, 4, 5, 6]",
                  [&](std::string& er, const Value& v) { return qeff::json_list_at_most_6(er, v, "$.t"); }),
              "");
    EXPECT_EQ(run("[1, 2, 3, 4, 5, 6, 7]",
                  [&](std::string& er, const Value& v) { return qeff::json_list_at_most_6(er, v, "$.t"); }),
              "line 1 (at $.t): more than 6");
}

}  // namespace
