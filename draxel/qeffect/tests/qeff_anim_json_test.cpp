// The animation file rebuilt from JSON: the metadata's head and records, the
// definition record and its blocks, the sequence and event records, and the
// bodies of the 39 event kinds, each against bytes written by hand.

#include "draxel/qeffect/qeff_anim_json.h"

#include <gtest/gtest.h>

#include <iterator>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "draxel/qeffect/tests/anim_json_fixture.h"
#include "testing/testing.h"

namespace {

using anim_json_test::Bytes;
using anim_json_test::Exp;
using anim_json_test::Members;
using qutl_json::Value;

using Docs = std::map<std::string, std::string>;

// Converts JSON documents to animation bytes at four levels and compares each result with bytes
// laid out by hand or with an exact error text. `convert` runs a whole world from metadata.json,
// `def` one definition, `sequence` one event list and `body` one event's body. The inner levels
// write into a DefWriter that keeps what was written before a failure, while the outer ones hand
// out bytes only on success. Documents come from a map through a reader callback, where an empty
// string stands for a document that is not there. Expected bytes are chained together with Exp
// from the shared fixture.
struct Reading {
    bool ok = false;
    Bytes bytes;
    std::string error;
    std::vector<std::string> asked;
};

// The name is noted before the lookup, so `asked` also lists documents that were not found, in the
// order of the requests. The tests use it to prove what was not fetched.
Reading convert(const Docs& docs) {
    Reading r;
    const qeff::JsonFileReader read = [&](std::string_view name) {
        r.asked.emplace_back(name);
        const auto it = docs.find(std::string(name));
        return it == docs.end() ? std::string() : it->second;
    };
    r.ok = qeff::anim_from_json(read, r.bytes, r.error);
    return r;
}

// The lists are spliced in as raw JSON, so the default "null" is a JSON null and a caller can pass
// a wrong type such as {}. Only `mission` gets its quotes here.
std::string meta(const std::string& anim_list, const std::string& defs = "null",
                 const std::string& scripts = "null", const std::string& mission = "Unknown") {
    return R"({"mission": ")" + mission + R"(", "gravity": 2.5, "anim_list": )" + anim_list +
           R"(, "anim_def_names": )" + defs + R"(, "script_names": )" + scripts + "}";
}

// The 68-byte head and the blank definition for `defs` definitions.
Exp& head(Exp& e, std::uint32_t w12, std::uint32_t w24, std::uint16_t defs, float gravity) {
    // The count at byte 10 includes the blank definition, so no definitions give 1. The two world
    // words follow at bytes 12 and 24, and gravity at byte 28.
    e.zeros(10)
        .u16(static_cast<std::uint16_t>(defs + 1))
        .u32(w12)
        .zeros(8)
        .u32(w24)
        .f(gravity)
        .zeros(28)
        .u32(1)
        .u32(0);
    // The blank definition is 380 bytes, a 316-byte record and a 64-byte reset sequence, and is
    // zero but for byte 153. That byte is the activation, and 3 is OnCall.
    return e.zeros(153).u8(3).zeros(380 - 154);
}

TEST(AnimFromJson, MetadataLaysOutRecordsHeadAndBlankDefinition) {
    // "QUJD" decodes to ABC, which follows the name's zero byte.
    const Reading r = convert(
        {{"metadata.json", meta(R"([{"name": "door", "datetime": "1999-03-01T12:30:15", "garbage": "QUJD"},
                                         {"name": "lamp", "datetime": "1970-01-01T00:00:00Z"}])")}});
    ASSERT_TRUE(r.ok) << r.error;
    Exp e;
    // Signature, version and the number of anim_list records. A record takes 84 bytes: a name
    // field of 80 and a time stamp of 4.
    e.u32(0x08170616).u32(39).u32(2);
    e.text("door", 80);
    // "door" fills bytes 0 to 3 of the field and its zero byte is 4, so the garbage starts at 5.
    e.b[e.b.size() - 80 + 5] = 'A';
    e.b[e.b.size() - 80 + 6] = 'B';
    e.b[e.b.size() - 80 + 7] = 'C';
    e.u32(920291415);  // 1999-03-01T12:30:15 UTC
    // The date ends in Z and the one before does not. Both forms are read as UTC, and the epoch
    // itself gives 0.
    e.text("lamp", 80).u32(0);
    head(e, 0xDEADBEEF, 0xDEADBEEF, 0, 2.5f);
    EXPECT_EQ(r.bytes, e.b);
}

TEST(AnimFromJson, NullListsAreEmptyAndMissingOnesAreRefused) {
    const Reading nulls = convert({{"metadata.json", meta("null")}});
    ASSERT_TRUE(nulls.ok) << nulls.error;
    Exp e;
    e.u32(0x08170616).u32(39).u32(0);
    EXPECT_EQ(nulls.bytes, head(e, 0xDEADBEEF, 0xDEADBEEF, 0, 2.5f).b);
    // With null lists no name leads to another document, so metadata.json is the only request.
    EXPECT_EQ(nulls.asked, std::vector<std::string>{"metadata.json"});

    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {R"({"mission": "Unknown", "gravity": 1, "anim_def_names": null, "script_names": null})",
         "metadata.json: line 1 (at $): no \"anim_list\""},
        {R"({"mission": "Unknown", "gravity": 1, "anim_list": null, "anim_def_names": null})",
         "metadata.json: line 1 (at $): no \"script_names\""},
        {meta("null", "null", "null", "kvc1v10"),
         "metadata.json: line 1 (at $.mission): not a Korvash 3 world korv3ax knows"},
        {meta(R"([{"name": "a", "datetime": "1999-03-01 12:30:15"}])"),
         "metadata.json: line 1 (at $.anim_list[0].datetime): not a date and time"},
        {meta(R"([{"name": "a", "datetime": "1999-03-01T12:30:15", "garbage": null}])"),
         "metadata.json: line 1 (at $.anim_list[0].garbage): not base64 text"},
        {meta(R"([{"name": ")" + std::string(80, 'n') + R"(", "datetime": "1999-03-01T12:30:15"}])"),
         "metadata.json: line 1 (at $.anim_list[0].name): longer than 79 characters"},
        {meta("{}"), "metadata.json: line 1 (at $.anim_list): not a list ([..])"},
        {"", "metadata.json: line 1 (at $): the document is empty"},
    };
    for (const auto& c : cases) {
        const Reading r = convert({{"metadata.json", c.text}});
        EXPECT_FALSE(r.ok) << c.text;
        // For the empty text only the document's prefix is compared, not the whole message of the
        // case.
        if (c.text.empty()) {
            EXPECT_EQ(r.error.rfind("metadata.json: ", 0), 0u) << r.error;
        } else {
            EXPECT_EQ(r.error, c.error);
        }
    }
}

TEST(AnimFromJson, AFullNameLeavesNoRoomForGarbage) {
    // 79 characters and the zero byte fill the field of 80, so the garbage is dropped without an
    // error. One character more would be refused, as the cases above show.
    const std::string name(79, 'n');
    const Reading r =
        convert({{"metadata.json", meta(R"([{"name": ")" + name +
                                        R"(", "datetime": "2000-01-01T00:00:00", "garbage": "QUJD"}])")}});
    ASSERT_TRUE(r.ok) << r.error;
    Exp e;
    e.text(name, 80);
    // The first record's name field: it starts after the 12 bytes of signature, version and count.
    EXPECT_EQ(Bytes(r.bytes.begin() + 12, r.bytes.begin() + 92), e.b);
}

TEST(AnimFromJson, TheWorldTableGivesTheHeadWords) {
    auto& table = qeff::known_worlds();
    // known_worlds gives the table the conversion itself reads, so the added row acts on the whole
    // process. The copy goes back right after the two conversions and before the first ASSERT,
    // which could leave the test early and let the row reach the count check of the next test.
    const auto saved = table;
    table.push_back({"InventedWorld", 0x01020304, 0x0A0B0C0D});
    const Reading r = convert({{"metadata.json", meta("null", "null", "null", "InventedWorld")}});
    // World names are compared with their case, so this spelling is an unknown world and is
    // refused.
    const Reading other_case = convert({{"metadata.json", meta("null", "null", "null", "inventedworld")}});
    table = saved;
    ASSERT_TRUE(r.ok) << r.error;
    Exp e;
    e.u32(0x08170616).u32(39).u32(0);
    EXPECT_EQ(r.bytes, head(e, 0x01020304, 0x0A0B0C0D, 0, 2.5f).b);
    EXPECT_FALSE(other_case.ok);
}

// The worlds the tool writes are built in, each with its two head words.
TEST(AnimFromJson, TheToolsWorldsAreBuiltIn) {
    const struct {
        const char* mission;
        std::uint32_t head_12;
        std::uint32_t head_24;
    } rows[] = {
        {"KvC1V10", 0x03213F1C, 0x0284000C},    {"KvC1V12", 0x03F5000C, 0x02B4000C},
        {"KvC2V10", 0x032D17D4, 0x0284000C},    {"KvC2V12", 0x0360E598, 0x02B4000C},
        {"KvC2V12De", 0x036086CC, 0x02B4000C},  {"KvC3V10", 0x03A0ABE4, 0x02F0002C},
        {"KvC3V12", 0x03621248, 0x02B4000C},    {"KvC3V12De", 0x0361A508, 0x02B4000C},
        {"KvC3V12DeP", 0x035E8A24, 0x02B4000C}, {"KvC4V10", 0x032A8C00, 0x0284000C},
        {"KvC4V12De", 0x036705B4, 0x02B4000C},  {"KvC4bV10", 0x0355000C, 0x0284000C},
        {"KvC4bV12De", 0x037EB6BC, 0x02B4000C}, {"KvT1V10", 0x02FA6600, 0x0284000C},
        {"KvT1V12De", 0x030D9F94, 0x02B4000C},  {"Unknown", 0xDEADBEEF, 0xDEADBEEF},
    };
    // The size check makes the rows a complete list: a world added to the table must get a row
    // here too.
    EXPECT_EQ(qeff::known_worlds().size(), std::size(rows));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mission);
        const Reading r = convert({{"metadata.json", meta("null", "null", "null", row.mission)}});
        ASSERT_TRUE(r.ok) << r.error;
        Exp e;
        e.u32(0x08170616).u32(39).u32(0);
        EXPECT_EQ(r.bytes, head(e, row.head_12, row.head_24, 0, 2.5f).b);
    }
}

TEST(AnimFromJson, TimeStampsAreUnixTimeAndWrapOutsideTheRanges) {
    // The dates take in the epoch, a leap day in a century year, the first second past the signed
    // 32-bit range (2038), the last one of the unsigned range (2106), and two dates before 1970
    // that wrap.
    const int dates[][6] = {{1970, 1, 1, 0, 0, 0},   {1999, 3, 1, 12, 30, 15}, {2000, 2, 29, 23, 59, 59},
                            {2038, 1, 19, 3, 14, 8}, {2106, 2, 7, 6, 28, 15},  {1969, 12, 31, 23, 59, 59},
                            {1600, 3, 1, 0, 0, 0},   {2024, 12, 31, 1, 2, 3}};
    for (const auto& d : dates) {
        std::tm t{};
        t.tm_year = d[0] - 1900;
        t.tm_mon = d[1] - 1;
        t.tm_mday = d[2];
        t.tm_hour = d[3];
        t.tm_min = d[4];
        t.tm_sec = d[5];
        // timegm gives a signed count of seconds, and the casts keep its low 32 bits. One second
        // before the epoch is -1 and becomes 0xFFFFFFFF.
        const auto want = static_cast<std::uint32_t>(static_cast<std::uint64_t>(timegm(&t)));
        EXPECT_EQ(qeff::anim_time_stamp(d[0], d[1], d[2], d[3], d[4], d[5]), want) << d[0] << "-" << d[1];
    }
    // Month 13 counts on into the next year; day 40 into the next month.
    EXPECT_EQ(qeff::anim_time_stamp(1999, 13, 1, 0, 0, 0), qeff::anim_time_stamp(2000, 1, 1, 0, 0, 0));
    // March has 31 days, so day 40 is 9 days into April.
    EXPECT_EQ(qeff::anim_time_stamp(1999, 3, 40, 0, 0, 0), qeff::anim_time_stamp(1999, 4, 9, 0, 0, 0));
    // The far ends of 32-bit numbers are reduced, not undefined.
    EXPECT_EQ(qeff::anim_time_stamp(1970, 1, 1, 0, 0, -1), 0xFFFFFFFFu);
    (void)qeff::anim_time_stamp(2147483647, 2147483647, 2147483647, 2147483647, 2147483647, 2147483647);
    (void)qeff::anim_time_stamp(-2147483647 - 1, -2147483647 - 1, -2147483647 - 1, -2147483647 - 1,
                                -2147483647 - 1, -2147483647 - 1);
}

TEST(AnimFromJson, ScriptsAreFetchedBeforeTheFirstDefinition) {
    Members def = anim_json_test::default_def();
    const Reading r = convert({{"metadata.json", meta("null", R"(["door"])", R"(["s1", "s2"])")},
                               {"door.json", anim_json_test::to_json(def)},
                               {"s1.json", "{}"},
                               {"s2.json", "{\"frames\": [}"}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.rfind("s2.json: line 1", 0), 0u) << r.error;
    // The broken s2.json ends the conversion, so door.json is never asked for although it is
    // there. Changing the fetch order would change which fault is reported first.
    EXPECT_EQ(r.asked, (std::vector<std::string>{"metadata.json", "s1.json", "s2.json"}));
}

TEST(AnimFromJson, DocumentFailuresNameTheDocument) {
    const std::string good = anim_json_test::to_json(anim_json_test::default_def());
    Members inactive = anim_json_test::default_def();
    // `set` replaces one member of the definition by raw JSON text, so "false" is the JSON value
    // and a string needs its own quotes.
    anim_json_test::set(inactive, "active", "false");
    const struct {
        Docs docs;
        std::string error;
    } cases[] = {
        {{{"metadata.json", meta("null", R"(["door"])")}}, "door.json: not there"},
        {{{"metadata.json", meta("null", R"(["door"])")}, {"door.json", ""}}, "door.json: not there"},
        {{{"metadata.json", meta("null", "null", R"(["spin"])")}}, "spin.json: not there"},
        {{{"metadata.json", meta("null", R"(["door"])")}, {"door.json", anim_json_test::to_json(inactive)}},
         "door.json: line 1 (at $.active): false: Korvash 3's defs are all active"},
        {{{"metadata.json", meta("null", R"(["door", 5])")}, {"door.json", good}},
         "metadata.json: line 1 (at $.anim_def_names[1]): not a string"},
    };
    for (const auto& c : cases) {
        const Reading r = convert(c.docs);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
    }
    // A name listed twice is no error: the definition is written twice and counted twice.
    const Reading ok = convert({{"metadata.json", meta("null", R"(["door", "door"])")}, {"door.json", good}});
    ASSERT_TRUE(ok.ok) << ok.error;
    // Byte 22 is the low byte of the count: 12 bytes of signature, version and list count, no
    // records, then byte 10 of the head.
    EXPECT_EQ(ok.bytes[12 + 10], 3) << "two definitions and the blank one";
}

TEST(AnimFromJson, NamesThatLeaveTheFolderAreRefusedUnread) {
    // door.json and ok.json can both be read, so a refusal can only come from the names
    // themselves.
    const std::string good = anim_json_test::to_json(anim_json_test::default_def());
    const struct {
        const char* defs;
        const char* scripts;
        const char* path;
    } cases[] = {
        {R"(["../x"])", "null", "$.anim_def_names[0]"},
        {R"(["a/b"])", "null", "$.anim_def_names[0]"},
        {R"(["a\\b"])", "null", "$.anim_def_names[0]"},
        {R"(["C:x"])", "null", "$.anim_def_names[0]"},
        {R"(["/abs"])", "null", "$.anim_def_names[0]"},
        {"null", R"(["ok", "..\\up"])", "$.script_names[1]"},
        {R"(["door", "x/../y"])", "null", "$.anim_def_names[1]"},
    };
    for (const auto& c : cases) {
        const Reading r = convert(
            {{"metadata.json", meta("null", c.defs, c.scripts)}, {"door.json", good}, {"ok.json", "{}"}});
        EXPECT_FALSE(r.ok) << c.defs;
        EXPECT_EQ(r.error, std::string("metadata.json: line 1 (at ") + c.path +
                               "): not a plain file name (no /, \\, : or ..)");
        EXPECT_EQ(r.asked, std::vector<std::string>{"metadata.json"}) << "nothing is fetched";
    }
}

TEST(AnimFromJson, MoreDefinitionsThanTheHeadCountsAreRefused) {
    std::string names = "[";
    // The count is a 16-bit number that includes the blank definition, so 65534 names give 65535,
    // the largest it can hold. This builds one more name than that.
    for (int i = 0; i < 65535; ++i) names += i ? ",\"d\"" : "\"d\"";
    names += "]";
    const Reading r = convert({{"metadata.json", meta("null", names)}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error,
              "metadata.json: line 1 (at $.anim_def_names): more than 65534 definitions, more than the file "
              "counts");
}

// ---- One definition.

struct Def {
    bool ok = false;
    Bytes bytes;
    // The name the converter makes from the names in the definition, "door-door_root" for the
    // default one.
    std::string name;
    std::string error;
};

// Converts a definition on its own, without metadata.json, so the errors start at "line" with no
// document name before them.
Def def(const Members& m, const Docs& files = {}) {
    Def d;
    const qeff::JsonFileReader read = [&](std::string_view name) {
        const auto it = files.find(std::string(name));
        return it == files.end() ? std::string() : it->second;
    };
    d.ok = qeff::anim_def_from_json(anim_json_test::to_json(m), read, d.bytes, d.name, d.error);
    return d;
}

std::uint32_t word(const Bytes& b, std::size_t at) {
    // The lowest byte comes first. The top byte is made unsigned before its shift because a
    // promoted int would be shifted into its sign bit.
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                      static_cast<std::uint32_t>(b[at + 3]) << 24);
}
float real(const Bytes& b, std::size_t at) {
    const std::uint32_t w = word(b, at);
    float f;
    // Copies the bits as they are; assigning the word to a float would convert its number instead.
    std::memcpy(&f, &w, 4);
    return f;
}

TEST(AnimDefFromJson, TheBareRecordAndTheResetSequence) {
    Members m = anim_json_test::default_def();
    // The default definition has no prerequisites, yet the 9 is written as given to byte 273. It
    // is not checked against their number.
    anim_json_test::set(m, "activ_prereq_min_to_satisfy", "9");
    const Def d = def(m);
    ASSERT_TRUE(d.ok) << d.error;
    Exp e;
    // Expected layout: 316 bytes of record, then the 64-byte header of the reset sequence with no
    // events. Other tests here take their offsets from it: flags at 148, the range at 156 and 160,
    // the reset time at 164 and the count bytes from 264.
    e.text("door_root", 32).text("door", 32).u32(0xFFFFFFFF).text("door", 32).u32(0xFFFFFFFF).zeros(44);
    e.u32(0).u8(0).u8(3).u8(4).u8(2).fs({0, 0, -1}).u32(0).fs({10, 10}).zeros(16).u32(0xFFFFFFFF);
    e.text("RESET_SEQUENCE", 32).zeros(24).u32(0).u32(0);
    e.zeros(9).u8(9).zeros(2).zeros(40);
    e.text("RESET_SEQUENCE", 32).zeros(32);
    EXPECT_EQ(d.bytes, e.b);
    EXPECT_EQ(d.name, "door-door_root");
}

TEST(AnimDefFromJson, FlagsAndRanges) {
    // The two log members use a pair of bits each, one for being given and one for its value. So
    // network_log false still sets 0x400, and true adds 0x800 for 0xC00. Without the first bit,
    // false could not be told from null.
    const struct {
        const char* key;
        const char* json;
        std::uint32_t flags;
    } cases[] = {
        {"network_log", "true", 0xC00},
        {"network_log", "false", 0x400},
        {"save_log", "true", 0x3000},
        {"save_log", "false", 0x1000},
        {"execution", "\"ByZone\"", 0x8},
        {"execution", R"({"ByRange": {"min": 5, "max": 50}})", 0x2},
        {"reset_time", "2.5", 0x20},
        {"has_callbacks", "true", 0x10},
        {"auto_reset_node_states", "true", 0x10000},
        {"proximity_damage", "true", 0x100000},
    };
    for (const auto& c : cases) {
        // Starts from a fresh default definition each time, whose flags are 0, so the word holds
        // only the bits of the one member that was set.
        Members m = anim_json_test::default_def();
        anim_json_test::set(m, c.key, c.json);
        const Def d = def(m);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(word(d.bytes, 148), c.flags) << c.key << " " << c.json;
        if (c.flags == 0x2) {
            EXPECT_EQ(real(d.bytes, 156), 5.0f);
            EXPECT_EQ(real(d.bytes, 160), 50.0f);
        }
        // A reset time that is not given is stored as -1 with bit 0x20 clear, because 0 would be a
        // valid time.
        EXPECT_EQ(real(d.bytes, 164), c.flags == 0x20 ? 2.5f : -1.0f);
    }
}

TEST(AnimDefFromJson, EachRefusalAtItsPath) {
    // A case can set several members. The first one sets two bad ones and expects the error of
    // "active", which pins the order in which they are checked.
    const struct {
        std::vector<std::pair<const char*, std::string>> set;
        std::string error;
    } cases[] = {
        {{{"active", "false"}, {"local_nodes_only", "true"}},
         "line 1 (at $.active): false: Korvash 3's defs are all active"},
        {{{"local_nodes_only", "true"}}, "line 1 (at $.local_nodes_only): true: not in Korvash 3"},
        {{{"activation", "\"oncall\""}},
         "line 1 (at $.activation): not one of WeaponHit, CollideHit, WeaponOrCollideHit, OnCall, OnStartup"},
        {{{"network_log", "1"}}, "line 1 (at $.network_log): not true, false or null"},
        {{{"execution", "{}"}}, "line 1 (at $.execution): not None, ByZone or ByRange"},
        {{{"activ_prereq_min_to_satisfy", "256"}},
         "line 1 (at $.activ_prereq_min_to_satisfy): 256: past 0..255"},
        {{{"name", "\"" + std::string(32, 'a') + "\""}}, "line 1 (at $.name): longer than 31 characters"},
        {{{"objects", R"([{"name": "o", "ptr": null, "flags": 0, "flags_merged": null, "affine": "QUJD"}])"}},
         "line 1 (at $.objects[0].affine): not 48 bytes"},
        {{{"activ_prereqs", R"([{"Animation": {}, "Object": {}}])"}},
         "line 1 (at $.activ_prereqs[0]): not one Animation, Object or Parent"},
        {{{"activ_prereqs", R"([{"Child": {"name": "a", "required": true}}])"}},
         "line 1 (at $.activ_prereqs[0]): not Animation, Object or Parent"},
        {{{"anim_refs", R"([{"Call": {"name": ")" + std::string(32, 'a') + R"(", "name_pad": null}}])"}},
         "line 1 (at $.anim_refs[0].Call.name): longer than 31 characters"},
        {{{"anim_refs", R"([{"Call": {"name": "a", "name_pad": null}}])"}},
         "line 1 (at $.anim_refs[0]): not CallAnimation or CallObjectConnector"},
        {{{"sequences",
           R"([{"name": "s", "seq_state": "initial", "reset_state": "Initial", "pointer": 0, "events": []}])"}},
         "line 1 (at $.sequences[0].seq_state): not one of Initial, OnCall"},
        {{{"ptrs", R"({"anim_ptr": 1})"}}, "line 1 (at $.ptrs): no \"anim_root_ptr\""},
        {{{"reset_state", R"({"pointer": 1})"}}, "line 1 (at $.reset_state): no \"events\""},
    };
    for (const auto& c : cases) {
        Members m = anim_json_test::default_def();
        for (const auto& [k, v] : c.set) anim_json_test::set(m, k, v);
        const Def d = def(m);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error, c.error);
        // A failed definition leaves the caller's bytes empty, so no half-written record can be
        // appended to a file.
        EXPECT_TRUE(d.bytes.empty()) << "nothing handed on";
    }
}

TEST(AnimDefFromJson, ListsTheCountBytesCannotHoldAreRefused) {
    auto list = [](int n, const char* element) {
        std::string out = "[";
        for (int i = 0; i < n; ++i) {
            if (i) out += ',';
            out += element;
        }
        return out + "]";
    };
    const char* node = R"({"name": "n", "ptr": 0})";
    const char* prereq = R"({"Animation": {"name": "a", "required": true}})";
    const struct {
        const char* key;
        const char* element;
        int fits;
    } cases[] = {{"nodes", node, 253}, {"activ_prereqs", prereq, 254}};
    // Both counts end at 254 in their byte. Nodes get a zero entry of their own, so 253 fit beside
    // it, while prerequisites have none and 254 fit. Each limit is tried on both sides, so a shift
    // by one in either direction is noticed.
    for (const auto& c : cases) {
        Members m = anim_json_test::default_def();
        anim_json_test::set(m, c.key, list(c.fits, c.element));
        EXPECT_TRUE(def(m).ok) << c.key;
        anim_json_test::set(m, c.key, list(c.fits + 1, c.element));
        const Def d = def(m);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error, "line 1 (at $." + std::string(c.key) + "): more than " + std::to_string(c.fits));
    }
}

TEST(AnimDefFromJson, BlocksPointersAndNames) {
    Members m = anim_json_test::default_def();
    anim_json_test::set(m, "name", "\"abc.flt\"");
    anim_json_test::set(m, "anim_name", "\"def\"");
    anim_json_test::set(m, "anim_root_name", "\"xyz\"");
    // An empty list differs from null: it writes the zero entry, counts 1 and marks its pointer
    // word 0xFFFFFFFF. The null lights below leave their word 0.
    anim_json_test::set(m, "objects", "[]");
    anim_json_test::set(m, "nodes", R"([{"name": "abc", "ptr": 7}])");
    anim_json_test::set(m, "activ_prereqs",
                        R"([{"Object": {"name": "o", "required": false, "active": true, "ptr": 9}}])");
    anim_json_test::set(m, "anim_refs",
                        R"([{"CallObjectConnector": {"name": "c", "name_pad": "QQ==", "local_name": "l",
                            "local_name_pad": null}}])");
    const Def d = def(m);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.name, "abc-def-xyz");
    EXPECT_EQ(d.bytes[265], 1) << "an empty objects list still counts its zero entry";
    EXPECT_EQ(d.bytes[266], 2);
    // The pointer words start at 276, four bytes for each list, with objects first, then nodes and
    // lights.
    EXPECT_EQ(word(d.bytes, 276), 0xFFFFFFFFu) << "objects present";
    EXPECT_EQ(word(d.bytes, 280), 0xFFFFFFFFu) << "nodes present";
    EXPECT_EQ(word(d.bytes, 284), 0u) << "lights null";
    Exp e;
    // The 96-byte zero object and the 40-byte zero node come first, then node "abc" with its
    // pointer 7.
    e.zeros(96).zeros(40).node_name("abc").u32(0).u32(7);
    // The prerequisite takes 48 bytes and has no zero entry before it. Its 2 is the kind Object,
    // and the reference after it ends in its own kind, 1 for CallObjectConnector.
    e.u32(1).u32(2).u32(1).text("o", 32).u32(9);
    e.text("c", 32).text("l", 32).u32(1).u32(0);
    // "QQ==" decodes to one 'A'. It goes after the zero byte of "c", so to byte 2 of the
    // reference's name field.
    e.b[96 + 40 + 40 + 48 + 2] = 'A';  // the name's pad
    // The lists start right after the 316-byte record, in the order objects, nodes, prerequisites,
    // references, and before the reset sequence.
    EXPECT_EQ(Bytes(d.bytes.begin() + 316, d.bytes.begin() + 316 + static_cast<long>(e.b.size())), e.b);

    // The root name is added only where it differs from the name without its ".flt", so "abc" is
    // not repeated.
    anim_json_test::set(m, "anim_root_name", "\"abc\"");
    EXPECT_EQ(def(m).name, "abc-def");
    // A name that is nothing but the ending is kept, since stripping it would leave an empty name.
    // The ending is matched in lower case only.
    EXPECT_EQ(qeff::strip_flt(".flt"), ".flt");
    EXPECT_EQ(qeff::strip_flt("a.FLT"), "a.FLT");
}

TEST(AnimDefFromJson, AFailingThirdEventOfASequenceLeavesZeroSizes) {
    Members m = anim_json_test::default_def();
    anim_json_test::set(
        m, "sequences",
        R"([{"name": "s", "seq_state": "Initial", "reset_state": "Initial", "pointer": 0, "events": [
                            {"start": null, "data": {"Else": {}}}, {"start": null, "data": {"Loop": {"Count": 2}}},
                            {"start": null, "data": {"Loop": {"Count": 65536}}}]}])");
    Value document;
    ASSERT_TRUE(qutl_json::parse(anim_json_test::to_json(m), document));
    std::string error;
    // This call writes straight into `w`, which keeps its bytes on failure, so the unfinished
    // records can be looked at.
    qeff::DefWriter w;
    EXPECT_FALSE(qeff::anim_def_body_from_json(error, document, "$", w, nullptr, qeff::DocLoader()));
    EXPECT_EQ(error, "line 3 (at $.sequences[0].events[2].data.Loop.Count): 65536: past -32768..65535");
    // The sequence starts after the 316-byte record and the 64-byte reset sequence, at byte 380.
    const std::size_t sequence = 316 + 64;
    // What is there: the sequence header of 64, Else as a bare 12-byte header, Loop as 12 and a
    // body of 8, and the header of the Loop that failed.
    ASSERT_EQ(w.bytes.size(), sequence + 64 + 12 + 20 + 12);
    // Sizes are filled in only once their content is complete. The two finished events have
    // theirs, while the failing event and the sequence around it still hold 0.
    EXPECT_EQ(word(w.bytes, sequence + 60), 0u);
    EXPECT_EQ(word(w.bytes, sequence + 64 + 4), 12u);
    EXPECT_EQ(word(w.bytes, sequence + 76 + 4), 20u);
    EXPECT_EQ(word(w.bytes, sequence + 96 + 4), 0u);

    const Reading r =
        convert({{"metadata.json", meta("null", R"(["door"])")}, {"door.json", anim_json_test::to_json(m)}});
    EXPECT_FALSE(r.ok);
    // Through the whole conversion the message is the same, with the document's name put in front.
    EXPECT_EQ(r.error, "door.json: " + error);
}

// ---- Sequences and events.

struct Seq {
    bool ok = false;
    Bytes bytes;
    std::string error;
};

// Writes one sequence named "walk" with state bytes 3 and 0 and a fixed pointer. With `named`
// false the record carries the name RESET_SEQUENCE instead. The bytes are copied out even after a
// failure, so a test can see how far the writer came.
Seq sequence(const std::string& events, bool named = true) {
    Seq s;
    Value v;
    EXPECT_TRUE(qutl_json::parse(events, v));
    qeff::DefWriter w;
    s.ok = qeff::anim_event_from_json(s.error, anim_json_test::kinds_context(), "walk", 3, 0, 0x11223344, v,
                                      "$.e", w, named);
    s.bytes = w.bytes;
    return s;
}

TEST(AnimEventFromJson, TheSequenceRecordAndHeaders) {
    const Seq s = sequence(R"([{"start": null, "data": {"Else": {}}},
                              {"start": {"offset": "Event", "time": 2.5}, "data": {"Loop": {"Count": 1}}}])");
    ASSERT_TRUE(s.ok) << s.error;
    Exp e;
    // The header is 64 bytes with the pointer at 56 and the byte count at 60. The count is 32
    // here, the two events of 12 and 20 bytes without the header.
    e.text("walk", 32).u8(3).u8(0).zeros(22).u32(0x11223344).u32(32);
    // An event header holds the kind, the start mode, two zero bytes, the size with the header,
    // and the time. A null start is written as mode 1 at time 0, and the offset "Event" as mode 3.
    e.u8(32).u8(1).u16(0).u32(12).f(0);
    e.u8(30).u8(3).u16(0).u32(20).f(2.5f).u32(1).u32(1);
    EXPECT_EQ(s.bytes, e.b);

    const Seq reset = sequence("[]", false);
    ASSERT_TRUE(reset.ok);
    // No events leave just the header with a byte count of 0.
    EXPECT_EQ(reset.bytes, Exp().text("RESET_SEQUENCE", 32).u8(3).u8(0).zeros(22).u32(0x11223344).u32(0).b);
}

TEST(AnimEventFromJson, AFailingThirdEventLeavesTheFirstTwoSized) {
    const Seq s = sequence(R"([{"start": null, "data": {"Else": {}}}, {"start": null, "data": {"Endif": {}}},
                              {"start": null, "data": {"Loop": {"Count": 65536}}}])");
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error, "line 2 (at $.e[2].data.Loop.Count): 65536: past -32768..65535");
    // The sequence header, two finished events without bodies, and the header of the failing Loop.
    // Its kind byte 30 is already written, but its size is not.
    ASSERT_EQ(s.bytes.size(), 64u + 12 + 12 + 12);
    EXPECT_EQ(word(s.bytes, 60), 0u) << "the sequence's byte count";
    EXPECT_EQ(word(s.bytes, 64 + 4), 12u);
    EXPECT_EQ(word(s.bytes, 76 + 4), 12u);
    EXPECT_EQ(s.bytes[88], 30);
    EXPECT_EQ(word(s.bytes, 88 + 4), 0u) << "the failing record's size";
}

TEST(AnimEventFromJson, HeaderFaults) {
    // The kind is checked before the start: "Trigger" with the bad start 5 is refused for its
    // kind, and the same start is reported only when the kind is known. Names are matched with
    // their case, so "sound" and "event" are refused.
    const struct {
        std::string events;
        std::string error;
    } cases[] = {
        {R"([{"start": null, "data": {}}])", "line 1 (at $.e[0].data): not one event"},
        {R"([{"start": null, "data": {"Else": {}, "Endif": {}}}])", "line 1 (at $.e[0].data): not one event"},
        {R"([{"start": null, "data": {"sound": {}}}])",
         "line 1 (at $.e[0].data): not an event this format has: sound"},
        {R"([{"start": 5, "data": {"Trigger": {}}}])",
         "line 1 (at $.e[0].data): not an event this format has: Trigger"},
        {R"([{"start": null, "data": []}])", "line 1 (at $.e[0].data): not an object ({..})"},
        {R"([{"data": {"Else": {}}}])", "line 1 (at $.e[0]): no \"start\""},
        {R"([{"start": null}])", "line 1 (at $.e[0]): no \"data\""},
        {R"([{"start": {"offset": "event", "time": 1}, "data": {"Else": {}}}])",
         "line 1 (at $.e[0].start.offset): not one of Animation, Sequence, Event"},
        {R"([{"start": 5, "data": {"Else": {}}}])", "line 1 (at $.e[0].start): not an object ({..})"},
        {R"([3])", "line 1 (at $.e[0]): not an object ({..})"},
    };
    for (const auto& c : cases) {
        const Seq s = sequence(c.events);
        EXPECT_FALSE(s.ok);
        EXPECT_EQ(s.error, c.error);
    }
}

// ---- The kinds.

struct Body {
    bool ok = false;
    Bytes bytes;
    std::string error;
};

// Writes only the body, without the 12-byte event header, so offsets in the result count from the
// body's first byte. The error paths start at "D". The default context supplies the lists in which
// names such as n1, s1 and p1 are looked up.
Body body(const char* kind, const std::string& json,
          const qeff::AnimDefContext& context = anim_json_test::kinds_context()) {
    Body b;
    Value v;
    EXPECT_TRUE(qutl_json::parse(json, v)) << json;
    qeff::DefWriter w;
    b.ok = qeff::anim_event_body_from_json(b.error, context, kind, v, "D", w);
    b.bytes = w.bytes;
    return b;
}

TEST(AnimEventKinds, TheTableHasThe39Kinds) {
    const auto& kinds = qeff::anim_event_kinds();
    EXPECT_EQ(kinds.size(), 39u);
    // The numbers have gaps, so a kind's number cannot be taken from its position in a list.
    for (std::uint8_t unused : {29, 38, 40})
        for (const auto& [name, number] : kinds) EXPECT_NE(number, unused) << name;
    // Equal sizes, together with the lookup of each row in the next test, keep the fixture's rows
    // in step with the table: a kind added to the table needs a row as well.
    EXPECT_EQ(anim_json_test::kind_rows().size(), kinds.size());
}

TEST(AnimEventKinds, EveryKindsMinimalBody) {
    for (const auto& row : anim_json_test::kind_rows()) {
        EXPECT_EQ(qeff::anim_event_kinds().at(row.kind), row.number);
        const Body b = body(row.kind, row.json);
        ASSERT_TRUE(b.ok) << row.kind << ": " << b.error;
        EXPECT_EQ(b.bytes, row.body) << row.kind;
    }
}

TEST(AnimEventKinds, FlowControlBytes) {
    // The first word picks the form, 1 for Count and 2 for RunTime. The count is written as 16
    // bits with zeros above, so -1 gives FF FF 00 00 and its sign is not carried on. This fits the
    // accepted range of -32768..65535, where -1 and 65535 share their bytes.
    EXPECT_EQ(body("Loop", R"({"Count": -1})").bytes, (Bytes{1, 0, 0, 0, 0xFF, 0xFF, 0, 0}));
    EXPECT_EQ(body("Loop", R"({"RunTime": 2.5})").bytes, Exp().u32(2).f(2.5f).b);
    EXPECT_EQ(body("If", R"({"condition": {"RandomWeight": 0.5}})").bytes, Exp().u32(1).u32(0).f(0.5f).b);
    // The condition's number comes first and its value last. This value is stored as an integer,
    // so 4294967295 keeps all its bits, which a float could not hold.
    EXPECT_EQ(body("Elseif", R"({"condition": {"AnimationLod": 4294967295}})").bytes,
              Exp().u32(4).u32(0).u32(0xFFFFFFFF).b);
    // Nodes are stored as places in the definition's list: n2 as 2 and n1 as 1, since 0 is the
    // zero entry. A null wait_for_completion becomes -1.
    EXPECT_EQ(body("CallAnimation",
                   R"({"name": "x", "operand_node": "n2", "wait_for_completion": null,
                       "parameters": {"AtNode": {"node": "n1", "position": {"x": 1, "y": 2, "z": 3},
                                                 "translate": {"x": 4, "y": 5, "z": 6}}}})")
                  .bytes,
              Exp().text("x", 32).u16(2).u16(0x7).u16(0).i16(-1).i16(1).u16(0).fs({1, 2, 3, 4, 5, 6}).b);
}

TEST(AnimEventKinds, MotionScriptFrames) {
    std::vector<Value> scripts(1);
    const std::string spline = "\"AAAAAAAAAAAAAAAAAAAAAA==\"";  // 16 zero bytes
    // Two frames, one that only rotates and one that only translates, so that both layouts are
    // seen side by side. The members a frame does not use may be null or left out.
    ASSERT_TRUE(qutl_json::parse(
        R"({"frames": [{"start_time": 0, "end_time": 1,
                        "rotate": {"base": {"x": 1, "y": 2, "z": 3, "w": 4}, "delta": {"x": 0, "y": 0, "z": 0},
                                   "spline_x": )" +
            spline + ", \"spline_y\": " + spline + ", \"spline_z\": " + spline + R"(}},
                       {"start_time": 1, "end_time": 2, "rotate": null,
                        "translate": {"base": {"x": 1, "y": 2, "z": 3}, "garbage": 9, "delta": {"x": 0, "y": 0, "z": 1},
                                      "spline_x": )" +
            spline + ", \"spline_y\": " + spline + ", \"spline_z\": " + spline + R"(}}]})",
        scripts[0]));
    qeff::AnimDefContext context = anim_json_test::kinds_context();
    // The context keeps a pointer, so `scripts` must outlive each call that uses it.
    context.scripts = &scripts;
    const Body b = body("ObjectMotionSiScript", R"({"name": "n2", "index": 0})", context);
    ASSERT_TRUE(b.ok) << b.error;
    Exp e;
    // The body's 24-byte head: node index 2 for n2, the number of frames, and 16 zero bytes.
    e.i32(2).u32(2).zeros(16);
    // Each frame starts with 12 bytes, a word for what it holds (2 rotation, 1 translation) and
    // its two times. The rotation's base follows in the order x, y, z, w.
    e.u32(2).fs({0, 1}).fs({1, 2, 3, 4}).fs({0, 0, 0}).zeros(48);
    // The translation's base has three numbers, and its garbage fills the place of the fourth.
    // That keeps both parts at 76 bytes: 16 of base, 12 of delta and 48 of splines.
    e.u32(1).fs({1, 2}).fs({1, 2, 3}).u32(9).fs({0, 0, 1}).zeros(48);
    EXPECT_EQ(b.bytes, e.b);
    EXPECT_EQ(b.bytes.size(), 24u + 2 * 12 + 2 * 76);
}

TEST(AnimEventKinds, MotionScriptByFileName) {
    std::map<std::string, Value, std::less<>> cache;
    std::string message;
    bool failed = false;
    const Docs files = {{"spin.json", R"({"frames": []})"}, {"bad.json", "{"}};
    const qeff::JsonFileReader read = [&](std::string_view name) {
        const auto it = files.find(std::string(name));
        return it == files.end() ? std::string() : it->second;
    };
    qeff::AnimDefContext context = anim_json_test::kinds_context();
    // The loader reports through `message` and `failed`, so both must stay alive while `context`
    // is used.
    context.loader = qeff::doc_loader(read, cache, message, failed);
    EXPECT_TRUE(body("ObjectMotionSiScript", R"({"script": "spin", "name": "n1"})", context).ok);
    // A script that is not there is a fault of the event that names it, so the error carries the
    // event's path and `failed` stays false.
    EXPECT_EQ(body("ObjectMotionSiScript", R"({"script": "gone", "name": "n1"})", context).error,
              "line 1 (at D.script): no gone.json beside it");
    EXPECT_EQ(body("ObjectMotionSiScript", R"({"script": 3, "name": "n1"})", context).error,
              "line 1 (at D.script): not a script's file name");
    EXPECT_EQ(body("ObjectMotionSiScript", R"({"script": "../spin", "name": "n1"})", context).error,
              "line 1 (at D.script): not a plain file name (no /, \\, : or ..)");
    EXPECT_FALSE(failed);
    // This file is there but does not parse. Now `failed` is set and the message names bad.json,
    // so the caller can report the script's own document and line instead of the event's.
    EXPECT_FALSE(body("ObjectMotionSiScript", R"({"script": "bad", "name": "n1"})", context).ok);
    EXPECT_TRUE(failed);
    EXPECT_EQ(message.rfind("bad.json: line 1", 0), 0u) << message;
}

TEST(AnimEventKinds, StatesLightsAndPuffers) {
    // Only the size matters here: the body is 320 bytes whichever members are null.
    EXPECT_EQ(body("ObjectMotion",
                   R"({"node": "n1", "impact_force": true, "morph": null, "gravity": null,
                       "translation_range": {"xz": {"min": 1, "max": 2}, "y": {"min": 0, "max": 0},
                                             "initial": {"min": 0, "max": 0}, "delta": {"min": 0, "max": 0}},
                       "translation": null, "forward_rotation": {"Distance": {"initial": 3}, "Time": {"initial": 1, "delta": 2}},
                       "xyz_rotation": null, "scale": null, "bounce_sequence": null, "bounce_sound": null, "run_time": null})")
                  .bytes.size(),
              320u);
    const std::string ramp_motion =
        R"({"node": "n1", "impact_force": false, "morph": null, "gravity": null,
            "translation_range": {"xz": {"min": 1, "max": 2}, "y": {"min": 0, "max": 0},
                                  "initial": {"min": 0, "max": 0}, "delta": {"min": 0, "max": 0}},
            "translation": null, "forward_rotation": {"Distance": {"initial": 3}}, "xyz_rotation": null,
            "scale": null, "bounce_sequence": {"default": "hop", "water": null, "lava": null},
            "bounce_sound": {"default": null, "water": {"name": "s1", "volume": 0.5}, "lava": null}, "run_time": null})";
    qeff::AnimDefContext ramp = anim_json_test::kinds_context();
    // The definition's names take part in the flags of ObjectMotion. This pair leaves bit 0x10
    // clear, and the pair tried below sets it.
    ramp.name = "ramp2";
    ramp.anim_name = "hit_ramp1";
    const Bytes r = body("ObjectMotion", ramp_motion, ramp).bytes;
    ASSERT_EQ(r.size(), 320u);
    EXPECT_EQ(word(r, 0), 0x8u | 0x40 | 0x800 | 0x1000);
    EXPECT_EQ(real(r, 112), 3.0f);
    // Three bounce records of 40 bytes start at 196: default, water and lava. Each has a sequence
    // name of 32, two 16-bit numbers and a volume.
    EXPECT_EQ(Bytes(r.begin() + 196, r.begin() + 200), (Bytes{'h', 'o', 'p', 0}));
    // The low half is -1 for no sequence and the high half is 1, the place of s1 among the static
    // sounds.
    EXPECT_EQ(word(r, 236 + 32), 0x0001FFFFu) << "water: no sequence, the sound s1";
    EXPECT_EQ(real(r, 236 + 36), 0.5f);
    ramp.anim_name = "hit_ramp3";
    // Only anim_name has changed, from "hit_ramp1" to "hit_ramp3", and the flags gain 0x10.
    EXPECT_EQ(word(body("ObjectMotion", ramp_motion, ramp).bytes, 0), 0x18u | 0x40 | 0x800 | 0x1000);

    const Bytes light =
        body("LightState", R"({"name": "l1", "active_state": false, "type_": "Directed", "lightmap": null,
        "bicolored": null, "ambient_color": null, "translate": {"AtNode": {"name": "INPUT_NODE", "pos": {"x": 1, "y": 2, "z": 3}}},
        "directional": false, "saturated": null, "subdivide": true, "static_": null, "orientation": null,
        "range": {"min": 1, "max": 9}, "color": null, "ambient": 0.5, "diffuse": null})")
            .bytes;
    // Five optional members are not null, and five flag bits are expected. So "directional": false
    // counts as given, with its bit set and the value 0. INPUT_NODE is not looked up in the node
    // list here but written as -200.
    EXPECT_EQ(light, Exp()
                         .text("l1", 32)
                         .i32(1)
                         .u32(2 | 0x80 | 0x200 | 0x8 | 0x20)
                         .u32(0)
                         .u32(0)
                         .u32(0)
                         .u32(0)
                         .u32(1)
                         .u32(0)
                         .i32(-200)
                         .fs({1, 2, 3, 0, 0, 0, 1, 9, 0, 0, 0, 0.5f, 0})
                         .b);

    const Bytes puffer = body("PufferState", R"({"name": "p1", "active_state": 3, "at_node": "n2",
        "translate": {"x": 1, "y": 2, "z": 3}, "local_velocity": null, "world_velocity": null,
        "min_random_velocity": null, "max_random_velocity": null, "world_acceleration": null, "size_range": null,
        "lifetime_range": null, "start_age_range": null, "deviation_distance": 7, "unk_range": null,
        "fade_range": null, "friction": null, "wind_factor": null, "priority": null, "number": {"any": 1},
        "interval": null, "interval_garbage": {"interval_type": "Distance", "interval_value": 4,
                                               "has_interval_type": true, "has_interval_value": false},
        "textures": [{"name": "t1", "run_time": null}, {"name": "t2", "run_time": 1.5}],
        "colors": [{"color": {"r": 1, "g": 0, "b": 0}, "unk00": 2, "unk16": 3}], "growth_factors": []})")
                             .bytes;
    Exp p;
    p.text("p1", 32)
        .i32(1)
        .u32(0x4 | 0x2 | 0x1 | 0x800 | 0x200000 | 0x80 | 0x4000 | 0x40000 | 0x2000)
        .i32(2)
        .u32(3);
    // Although "interval" is null, the type and value of interval_garbage are written, as 1 and 4.
    p.fs({1, 2, 3}).zeros(60).u32(1).f(4).zeros(24).f(7).zeros(28).u32(1);
    // Six texture slots of 36 bytes, each a run time and a name. Two are used, which leaves 4 * 36
    // = 144 zero bytes. A null run time is written as 0.
    p.f(0).text("t1", 32).f(1.5f).text("t2", 32).zeros(144);
    // A color takes five numbers, unk00, r, g, b and unk16, and the 100 zero bytes are five more
    // unused slots. The empty growth_factors give a count of 0 and keep their 48 bytes.
    p.u32(1).fs({2, 1, 0, 0, 3}).zeros(100).u32(0).zeros(48);
    EXPECT_EQ(puffer, p.b);
}

TEST(AnimEventKinds, RatesAreZeroForEqualEndsOrNoTime) {
    const std::string camera =
        R"({"name": "n1", "run_time": RT, "clip_near": {"from": 2, "to": 2}, "clip_far": null,
        "lod_multiplier": null, "fov_h": null, "fov_v": null, "zoom_h": {"from": 1, "to": 3}, "zoom_v": null})";
    // zoom_h goes from 1 to 3, so over 2 seconds its rate is (3 - 1) / 2 = 1. With a run time of 0
    // the rate is written as 0, since the division would have no finite result.
    for (const auto& [rt, zoom_rate] : {std::pair<const char*, float>{"2", 1.0f}, {"0", 0.0f}}) {
        std::string json = camera;
        // RT is not valid JSON until it is replaced here, so each round starts again from the
        // untouched template.
        json.replace(json.find("RT"), 2, rt);
        const Bytes b = body("CameraFromTo", json).bytes;
        EXPECT_EQ(real(b, 8 + 8), 0.0f) << "clip_near from 2 to 2";
        // Each member takes three numbers, from, to and rate, after a head of 8 bytes. zoom_h is
        // the sixth, so its rate is at 8 + 5 * 12 + 8 = 76.
        EXPECT_EQ(real(b, 8 + 5 * 12 + 8), zoom_rate) << rt;
    }
}

TEST(AnimEventKinds, FaultsAtTheirPaths) {
    // Several cases also pin the order of the checks. The puffer "px" is refused by its name
    // although the other members are left out, the effect "ex" before its unknown node nX, and the
    // light's lightmap before the members that should follow it.
    const struct {
        const char* kind;
        std::string json;
        std::string error;
    } cases[] = {
        {"Loop", R"({"Count": 65536})", "(at D.Count): 65536: past -32768..65535"},
        {"Loop", R"({"Count": 1, "RunTime": 2})", "(at D): not one Count or RunTime"},
        {"Loop", R"({"Times": 2})", "(at D): not Count or RunTime"},
        {"If", R"({"condition": {}})", "(at D.condition): not one condition"},
        {"If", R"({"condition": {"PlayerFirstPerson": 1}})",
         "(at D.condition.PlayerFirstPerson): not true or false"},
        {"Elseif", R"({"condition": {"Sky": 1}})", "(at D.condition): not a condition this format has: Sky"},
        {"Else", "null", "(at D): not an object ({..})"},
        {"ObjectCycleTexture", R"({"name": "n1", "reset": 65536})", "(at D.reset): 65536: past 0..65535"},
        {"ObjectActiveState", R"({"state": true, "node": "nX"})",
         "(at D.node): no node \"nX\" in the def's nodes"},
        {"ObjectScaleState", R"({"state": {"x": 1, "y": 1, "z": 1}, "name": "input_node"})",
         "(at D.name): no node \"input_node\" in the def's nodes"},
        {"ObjectTranslateState",
         R"({"relative": true, "state": {"x": 1, "y": 1, "z": 1}, "node": "n1", "at_node": "n9"})",
         "(at D.at_node): no node \"n9\" in the def's nodes"},
        {"Sound", R"({"name": "d1", "at_node": null})",
         "(at D.name): no sound \"d1\" in the def's static sounds"},
        {"Sound", R"({"name": "s1", "at_node": {"name": "INPUT_NODE", "pos": {"x": 0, "y": 0, "z": 0}}})",
         "(at D.at_node.name): no node \"INPUT_NODE\" in the def's nodes"},
        {"SoundNode", R"({"name": "s1", "active_state": true, "translate": null})",
         "(at D.name): no sound \"s1\" in the def's dynamic sounds"},
        {"SoundNode", R"({"name": "d1", "active_state": true, "translate": {}})",
         "(at D.translate): not AtNode or Absolute"},
        {"Effect", R"({"name": "e1", "at_node": null})", "(at D.at_node): not an object ({..})"},
        {"Effect", R"({"name": "ex", "at_node": {"name": "nX", "pos": {"x": 0, "y": 0, "z": 0}}})",
         "(at D.name): no effect \"ex\" in the def's effects"},
        {"LightAnimation", R"({"name": "lx", "range": {"min": 1, "max": 2}, "range_alt": null,
                               "color": {"r": 0, "g": 0, "b": 0}, "run_time": 1})",
         "(at D.name): no light \"lx\" in the def's lights"},
        {"LightState", R"({"name": "l1", "active_state": true, "type_": "Directed", "lightmap": false})",
         "(at D.lightmap): not in Korvash 3 (null)"},
        {"PufferState", R"({"name": "px"})", "(at D.name): no puffer \"px\" in the def's puffers"},
        {"ObjectRotateState", R"({"state": {"x": 0, "y": 0, "z": 0}, "name": "n1", "basis": "relative"})",
         "(at D.basis): not Relative, Absolute, AtNodeXYZ or AtNodeMatrix"},
        {"ObjectRotateState",
         R"({"state": {"x": 0, "y": 0, "z": 0}, "name": "n1", "basis": {"AtNodeXYZ": "n1", "AtNodeMatrix": "n1"}})",
         "(at D.basis): not Relative, Absolute, AtNodeXYZ or AtNodeMatrix"},
        {"ObjectOpacityFromTo",
         R"({"name": "n1", "run_time": 1, "opacity_from": {"opacity": 0, "state": "yes"},
                                    "opacity_to": {"opacity": 0, "state": null}, "opacity_delta": null})",
         "(at D.opacity_from.state): not true, false or null"},
        {"ObjectMotionSiScript", R"({"name": "n1", "index": 3})", "(at D.index): no script 3"},
        {"ObjectConnector",
         R"({"name": "n1", "run_time": 1, "from_node": null, "to_node": null, "from_pos": null,
                                "to_pos": null, "from_t": {}, "to_t": null, "max_length": null})",
         "(at D.from_t): not Scalar or Range"},
        {"ObjectConnector",
         R"({"name": "n1", "run_time": 1, "from_node": null, "to_node": null, "from_pos": {},
                                "to_pos": null, "from_t": null, "to_t": null, "max_length": null})",
         "(at D.from_pos): not Pos or \"Input\""},
        {"CallObjectConnector", R"({"name": "c", "save_index": 1, "from_node": null, "to_node": null,
                                    "from_pos": null, "to_pos": null})",
         "(at D.save_index): 1: past 0..0"},
        {"FogState", R"({"type_": "linear", "color": null, "altitude": null, "range": null})",
         "(at D.type_): not one of Off, Linear, Exponential"},
        {"PufferState", R"({"name": "p1", "active_state": null, "at_node": null, "translate": null,
            "local_velocity": null, "world_velocity": null, "min_random_velocity": null, "max_random_velocity": null,
            "world_acceleration": null, "size_range": null, "lifetime_range": null, "start_age_range": null,
            "deviation_distance": null, "unk_range": null, "fade_range": null, "friction": null, "wind_factor": null,
            "priority": null, "number": null, "interval": null, "textures": [{}, {}, {}, {}, {}, {}, {}],
            "colors": null, "growth_factors": null})",
         "(at D.textures): more than 6"},
        {"CallAnimation", R"({"name": "x", "operand_node": null, "wait_for_completion": null,
                              "parameters": {"AtNode": {"node": "n1", "position": null}}})",
         "(at D.parameters.AtNode): no \"translate\""},
        {"CallAnimation",
         R"({"name": "x", "operand_node": null, "wait_for_completion": null, "parameters": {}})",
         "(at D.parameters): not WithNode or AtNode"},
        {"DetonateWeapon", R"({"weapon": "0123456789", "at_node": null})",
         "(at D.weapon): longer than 9 characters"},
        {"FbfxCsinwaveFromTo", R"({"run_time": 1, "at_node": null, "screen_pos": null, "world_radius": null,
                                   "screen_radius": null, "csin": null})",
         "(at D.csin): not an object ({..})"},
        {"ObjectMotion", R"({"node": "n1", "impact_force": false, "morph": null, "gravity": null,
            "translation_range": null, "translation": null, "forward_rotation": {}, "xyz_rotation": null,
            "scale": null, "bounce_sequence": null, "bounce_sound": null, "run_time": null})",
         "(at D.forward_rotation): not Time or Distance"},
        {"ObjectMotion", R"({"node": "n1", "impact_force": false, "morph": null, "gravity": null,
            "translation_range": null, "translation": null, "forward_rotation": null, "xyz_rotation": null,
            "scale": null, "bounce_sequence": {"default": "a"}, "bounce_sound": null, "run_time": null})",
         "(at D.bounce_sequence): no \"water\""},
    };
    for (const auto& c : cases) {
        const Body b = body(c.kind, c.json);
        EXPECT_FALSE(b.ok) << c.kind;
        // Cuts the "line N" part off the message, since the cases differ in where their text
        // breaks. A message without a path is compared whole.
        const std::size_t at = b.error.find(" (at ");
        EXPECT_EQ(at == std::string::npos ? b.error : b.error.substr(at + 1), c.error) << c.kind;
    }
    // A script is a document of its own, so its errors count lines from its own start and their
    // path begins with the script's index. The text here decodes to 12 bytes, where a spline needs
    // 16.
    std::vector<Value> one(1);
    ASSERT_TRUE(
        qutl_json::parse(R"({"frames": [{"start_time": 0, "end_time": 1, "rotate": {"base": {"x": 0, "y": 0,
        "z": 0, "w": 1}, "delta": {"x": 0, "y": 0, "z": 0}, "spline_x": "AAAAAAAAAAAAAAAA"}}]})",
                         one[0]));
    qeff::AnimDefContext context = anim_json_test::kinds_context();
    context.scripts = &one;
    EXPECT_EQ(body("ObjectMotionSiScript", R"({"name": "n1", "index": 0})", context).error,
              "line 2 (at (script 0) $.frames[0].rotate.spline_x): not 16 bytes");
}

TEST(AnimFromJson, AWorldOfEveryKindMatchesTheHandBuiltImage) {
    const Reading r = convert(anim_json_test::all_kinds_world());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.bytes, anim_json_test::all_kinds_image());

    // The fuzz target's documents: metadata.json, a, b and s, each ended by a zero byte.
    auto docs = anim_json_test::all_kinds_world();
    // The documents are told apart by their place, not by a name: all.json stands in for a, the
    // kinds definition for b and spin.json for s. The separator has to be the character '\0',
    // because appending the literal "\0" would add nothing.
    std::string seed = anim_json_test::metadata({"a", "b"}, {"s"}) + '\0' + docs["all.json"] + '\0' +
                       anim_json_test::to_json(anim_json_test::kinds_def()) + '\0' + docs["spin.json"];
    kv3test::save_seed("fuzz_anim_from_json", "all_kinds", seed);
}

}  // namespace
