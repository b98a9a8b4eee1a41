/*
 * Feeds small JSON documents to the member readers and compares the exact sentence each one leaves
 * in the error string, with an empty sentence standing for success. The tables pair a document
 * with a reader wrapped in a std::function; one runner parses the document, calls the reader and
 * hands the sentence back. The readers write into locals captured by reference, so a value checked
 * after a table comes from the last run that wrote it. The second test also checks the values
 * read, and pointers into a document it keeps alive itself.
 */
#include "draxel/qutl_json/members.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using qutl_json::Value;

// A document that does not parse fails the test without stopping it, and the partial tree is still
// returned.
Value doc(const std::string& text) {
    Value v;
    std::string error;
    EXPECT_TRUE(qutl_json::parse(text, v, &error)) << error;
    return v;
}

// Each reader on one document; "" when it succeeded, else its sentence.
std::string run(const std::string& text, const std::function<bool(std::string&, const Value&)>& read) {
    // The tree dies when this function returns, so a reader must not leave behind a pointer into
    // it that is used later.
    const Value v = doc(text);
    std::string error;
    const bool ok = read(error, v);
    // The result and the text must agree: a reader that returns false without a sentence, or true
    // with one, fails here whatever sentence the case expects.
    EXPECT_EQ(ok, error.empty()) << text;
    return error;
}

TEST(JsonMembers, EveryFaultNamesTheLineAndPathOfItsValue) {
    std::string s;
    float f = 0;
    std::uint32_t u = 0;
    std::int32_t i = 0;
    // Makes a reader for one length limit. The limit is captured by value because the reader is
    // called after this lambda has returned.
    const auto text = [&](std::uint64_t max) {
        return [&s, max](std::string& e, const Value& v) { return qutl_json::text_member(e, v, "$.n", "t", s, max); };
    };
    const auto flt = [&](std::string& e, const Value& v) { return qutl_json::float_member(e, v, "$.n", "f", f); };
    const auto uns = [&](std::string& e, const Value& v) { return qutl_json::unsigned_member(e, v, "$.n", "u", u); };
    const auto byte = [&](std::string& e, const Value& v) { return qutl_json::whole_member(e, v, "$.n", "w", i, 0, 255); };
    const auto small = [&](std::string& e, const Value& v) {
        return qutl_json::whole_member(e, v, "$.n", "w", i, -128, 127);
    };
    // The length limit applies to the converted text: three é are six bytes of UTF-8 but three of
    // Windows-1252, so they fit a limit of 3. Whole numbers are judged as written, so 1.0 and 1e3
    // are refused, and twenty nines must still give the range sentence although they fit no 64-bit
    // integer.
    const struct {
        std::string json;
        std::function<bool(std::string&, const Value&)> read;
        std::string sentence;
    } cases[] = {
        {"[1]", flt, "line 1 (at $.n): not an object ({..})"},
        {"{\n\n\"x\": 1}", flt, "line 1 (at $.n): no \"f\""},
        {"{\"f\":\n\"1\"}", flt, "line 2 (at $.n.f): not a number"},
        {"{\"f\": 1e39}", flt, "line 1 (at $.n.f): 1e39: past a float's range"},
        {"{\"f\": 3.4028235e38}", flt, "line 1 (at $.n.f): 3.4028235e38: past a float's range"},
        {"{\"f\": 1e-50}", flt, ""},
        {"{\"u\": 1.0}", uns, "line 1 (at $.n.u): not a whole number"},
        {"{\"u\": 1e3}", uns, "line 1 (at $.n.u): not a whole number"},
        {"{\"u\": -5}", uns, "line 1 (at $.n.u): not a whole number"},
        {"{\"u\": 4294967296}", uns, "line 1 (at $.n.u): 4294967296: past 4294967295"},
        {"{\"u\": 00000000001}", uns, "line 1 (at $.n.u): 00000000001: past 4294967295"},
        {"{\"u\": 4294967295}", uns, ""},
        {"{\"w\": 300}", byte, "line 1 (at $.n.w): 300: past 0..255"},
        {"{\"w\": -1}", byte, "line 1 (at $.n.w): -1: past 0..255"},
        {"{\"w\": 2.5}", byte, "line 1 (at $.n.w): not a whole number"},
        {"{\"w\": -5}", small, ""},
        {"{\"w\": -1000000000000}", small, "line 1 (at $.n.w): -1000000000000: past -128..127"},
        {"{\"w\": 99999999999999999999}", small, "line 1 (at $.n.w): 99999999999999999999: past -128..127"},
        {"{\"t\": 5}", text(3), "line 1 (at $.n.t): not a string"},
        {"{\"t\": \"abc\"}", text(3), ""},
        {"{\"t\": \"\\u00e9\\u00e9\\u00e9\"}", text(3), ""},
        {"{\"t\": \"abcd\"}", text(3), "line 1 (at $.n.t): longer than 3 characters"},
        {"{\"t\": \"\\u0100\"}", text(3),
         "line 1 (at $.n.t): a character the game's text (Windows-1252) cannot hold, or bad UTF-8"},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.json, c.read), c.sentence) << c.json;
}

TEST(JsonMembers, ListsFlagsNamesAndVectors) {
    // The name "spare" is known but carries no bit: it is accepted in a document and adds nothing
    // to the result.
    const qutl_json::FlagName kFlags[] = {{"active", 1}, {"landmark", 2}, {"spare", 0}};
    const char* const kKinds[] = {"Default", "Facade", "Points"};
    // Both start at 99, a value no reader here should produce, so an output that was never written
    // shows up in the checks below.
    std::uint32_t bits = 99, kind = 99;
    float xyz[3] = {};
    std::vector<std::uint8_t> box;
    const Value* list = nullptr;
    bool present = true;
    const auto flags = [&](std::string& e, const Value& v) {
        return qutl_json::flags_member(e, v, "$.n", kFlags, 3, bits);
    };
    // The pointer is turned into the result, null meaning failure. It may point into the document
    // that run destroys, so it is not used afterwards.
    const auto lst = [&](std::string& e, const Value& v) { return (list = qutl_json::list_member(e, v, "$.n", "l", 2)); };
    // Flag and kind names must match in case, hence the faults for "Active" and "facade". In the
    // last path, $.n.b.b.z, the first b is the member and the second is the corner inside it.
    const struct {
        std::string json;
        std::function<bool(std::string&, const Value&)> read;
        std::string sentence;
    } cases[] = {
        {"{\"flags\": {\"active\": true, \"landmark\": false, \"spare\": true}}", flags, ""},
        {"{\"flags\": {}}", flags, ""},
        {"{\"flags\": [true]}", flags, "line 1 (at $.n.flags): not an object ({..})"},
        {"{\"flags\": {\"Active\": true}}", flags, "line 1 (at $.n.flags.Active): not a flag this format has"},
        {"{\"flags\": {\"active\":\n1}}", flags, "line 2 (at $.n.flags.active): not true or false"},
        {"{\"l\": [1, 2]}", lst, ""},
        {"{\"l\": [1, 2, 3]}", lst, "line 1 (at $.n.l): more than 2 items"},
        {"{\"l\": {}}", lst, "line 1 (at $.n.l): not a list ([..])"},
        {"{\"k\": \"Facade\"}", [&](std::string& e, const Value& v) { return qutl_json::enum_member(e, v, "$.n", "k", kKinds, 3, kind); }, ""},
        {"{\"k\": \"facade\"}", [&](std::string& e, const Value& v) { return qutl_json::enum_member(e, v, "$.n", "k", kKinds, 3, kind); },
         "line 1 (at $.n.k): not one of Default, Facade, Points"},
        {"{\"k\": 1}", [&](std::string& e, const Value& v) { return qutl_json::enum_member(e, v, "$.n", "k", kKinds, 3, kind); },
         "line 1 (at $.n.k): not one of Default, Facade, Points"},
        {"{\"v\": {\"x\": 1, \"y\": 2, \"z\": 3}}", [&](std::string& e, const Value& v) { return qutl_json::vec3_member(e, v, "$.n", "v", xyz); }, ""},
        {"{\"v\": {\"x\": 1, \"z\": 3}}", [&](std::string& e, const Value& v) { return qutl_json::vec3_member(e, v, "$.n", "v", xyz); },
         "line 1 (at $.n.v): no \"y\""},
        {"{\"v\": 4}", [&](std::string& e, const Value& v) { return qutl_json::vec3_member(e, v, "$.n", "v", xyz); },
         "line 1 (at $.n.v): not an object ({..})"},
        {"{\"b\": {\"a\": {\"x\": 1, \"y\": 2, \"z\": 3}, \"b\": {\"x\": -1, \"y\": 0.5, \"z\": \"0\"}}}",
         [&](std::string& e, const Value& v) { return qutl_json::bbox_member(e, v, "$.n", "b", box); },
         "line 1 (at $.n.b.b.z): not a number"},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.json, c.read), c.sentence) << c.json;

    // The last flags case of the table fails, so the good document is read again before the bits
    // are checked. Only "active" counts: "landmark" is false and "spare" has the bit value 0,
    // which leaves 1.
    EXPECT_EQ(run("{\"flags\": {\"active\": true, \"landmark\": false, \"spare\": true}}", flags), "");
    EXPECT_EQ(bits, 1u);
    EXPECT_EQ(run("{\"k\": \"Points\"}", [&](std::string& e, const Value& v) { return qutl_json::enum_member(e, v, "$", "k", kKinds, 3, kind); }), "");
    // The result is the position in kKinds, counted from 0.
    EXPECT_EQ(kind, 2u);

    // Drops whatever the failing case of the table left, so that the size below is that of one
    // box: six floats of 4 bytes make 24.
    box.clear();
    EXPECT_EQ(run("{\"b\": {\"a\": {\"x\": 1, \"y\": 2, \"z\": 3}, \"b\": {\"x\": -1, \"y\": 0.5, \"z\": 0}}}",
                  [&](std::string& e, const Value& v) { return qutl_json::bbox_member(e, v, "$", "b", box); }),
              "");
    ASSERT_EQ(box.size(), 24u);
    float corners[6];
    std::memcpy(corners, box.data(), 24);  // little-endian on the machines this runs on
    // The corner "a" comes first as x, y, z, then "b": index 3 is b.x and index 4 is b.y.
    EXPECT_EQ(corners[0], 1.0f);
    EXPECT_EQ(corners[3], -1.0f);
    EXPECT_EQ(corners[4], 0.5f);

    // Null is the shared empty list, which begins on no line.
    const Value nulled = doc("{\"l\": null, \"m\": null, \"o\": [1]}");
    std::string error;
    const Value* l = qutl_json::list_member(error, nulled, "$", "l", 2);
    // Compares addresses: a null member must give the shared list itself and not merely some empty
    // one.
    ASSERT_EQ(l, &qutl_json::empty_list());
    EXPECT_EQ(l->kind, qutl_json::kList);
    EXPECT_TRUE(l->items().empty());
    qutl_json::report(error, *l, "$.l", "no nodes");
    EXPECT_EQ(error, "line 0 (at $.l): no nodes");

    // The report above filled the collector, and the check for an empty error further down needs
    // it clear.
    error.clear();
    // Unlike list_member, this reader hands back the null value itself and says through `present`
    // that there is no list.
    const Value* m = qutl_json::list_member_or_null(error, nulled, "$", "m", present);
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(present);
    EXPECT_EQ(m->kind, qutl_json::kNull);
    const Value* o = qutl_json::list_member_or_null(error, nulled, "$", "o", present);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(present);
    EXPECT_EQ(error, "");

    // Only the first fault is kept.
    const Value two = doc("{\"a\": \"x\"}");
    float f = 0;
    EXPECT_FALSE(qutl_json::float_member(error, two, "$", "a", f));
    // This call would report the missing "b", but the collector already holds the sentence about
    // "a".
    EXPECT_FALSE(qutl_json::float_member(error, two, "$", "b", f));
    EXPECT_EQ(error, "line 1 (at $.a): not a number");
}

}  // namespace
