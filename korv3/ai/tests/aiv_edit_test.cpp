/*
 * Tests how an edited vehicle record gets back into an aiv.qrd. Helpers encode small node trees,
 * the code under test patches or rebuilds the bytes, and results are compared byte for byte with a
 * freshly encoded tree or parsed again. The first tests cover node ends and the record index, the
 * next ones patch a single record, and the last ones apply edits and save them through a fake
 * editor. That fake lives in function statics shared by the tests, so SetUp resets them before
 * each test, and an edit has to be applied before a save has anything to write.
 */
#include "korv3/ai/aiv_edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "draxel/qreader/node.h"
#include "draxel/qreader/node_skip.h"
#include "korv3/ai/tests/ai_fixture.h"

namespace {

using namespace korv3::ai;
using namespace kv3test::ai;
using korv3::AivBytes;

// The result is one encoded node without any file around it, which is the form aiv_patch_record
// takes and returns for a record.
AivBytes bytes_of(const Item& item) {
    const std::string s = encode(item);
    return AivBytes(s.begin(), s.end());
}

// Turns patched bytes into the type encode returns, so the two can be compared directly and cut
// with substr.
std::string as_string(const AivBytes& b) {
    return std::string(b.begin(), b.end());
}

// A value list read as the game reads it.
AivRecord parse(const AivBytes& value, const char* name) {
    // The reader takes a FILE, so the bytes go through a temporary file that must be rewound
    // before reading. The node is freed before the record is returned, and the tests go on using
    // the record after that.
    AivRecord record;
    std::FILE* file = std::tmpfile();
    std::fwrite(value.data(), 1, value.size(), file);
    std::rewind(file);
    qrdr::Node* node = qrdr::new_nodes(qrdr::kNone, 1);
    qRdrReadNode(file, node);
    std::fclose(file);
    EXPECT_NE(aiv_parse_record(&record, node, name), nullptr);
    qrdr::free_node(node);
    return record;
}

// Kind 3 at (10, 0, 20), yaw 90, team 2, then the items given.
Item stored(std::vector<Item> tail = {}) {
    // These four items form the head that comes before the tags. Encoded they take 8 + 32 + 8 + 8
    // = 56 bytes, the position list being an 8-byte header and three 8-byte decimals. With the
    // outer list header, the first tag therefore starts at byte 64.
    std::vector<Item> items{whole(3), list({decimal(10), decimal(0), decimal(20)}), decimal(90), whole(2)};
    for (Item& t : tail) items.push_back(std::move(t));
    return list(std::move(items));
}

Item params_key() {
    // Nine values for a params tag. The tests carry them along as stored bytes and never edit
    // them.
    return list({decimal(500), whole(1), decimal(100), decimal(200), decimal(50), decimal(42), decimal(200),
                 decimal(2), decimal(1)});
}

Item order_entry(const char* valve) {
    // One entry of a vlist, seventeen values long, with the valve's name as the sixteenth. Only
    // that name varies between callers.
    return list({whole(1), whole(0), decimal(0), whole(0), whole(1), decimal(0.25f), whole(0), decimal(0),
                 whole(0), whole(0), whole(0), decimal(0), whole(1), decimal(40), whole(1), text(valve),
                 whole(1)});
}

// Installs a fake editor behind the save code, so a test decides what file is read, whether saving
// may start and whether it succeeds, and then looks at the bytes that were handed over.
class AivEditTest : public AiFixture {
protected:
    void SetUp() override {
        AiFixture::SetUp();
        korv3::aiv_clear_edits();
        // Function statics outlive a test, so files, saves and both switches are put back here.
        // Without this, a file kept by one test would be the one read by the next.
        files().clear();
        saved().clear();
        ready() = true;
        save_status() = 1;
        // The slots are positional: read the file, ask whether a save may start, save, and keep
        // the saved bytes.
        korv3::set_editor_services({read, is_ready, save, keep});
    }
    void TearDown() override {
        // Empty slots bring the defaults back, so none of this class's functions stays installed
        // after the test. The edit store is emptied too, because it is shared state outside the
        // fixture.
        korv3::set_editor_services({});
        korv3::aiv_clear_edits();
        AiFixture::TearDown();
    }

    // The fake editor: one archive "m.qbd" whose aiv.qrd is `files()[0]`.
    static std::vector<AivBytes>& files() {
        static std::vector<AivBytes> f;
        return f;
    }
    static std::vector<AivBytes>& saved() {
        static std::vector<AivBytes> s;
        return s;
    }
    static bool& ready() {
        static bool r = true;
        return r;
    }
    static std::uint8_t& save_status() {
        static std::uint8_t s = 1;
        return s;
    }
    // Holds the save that was put off while ready() was false, so a test can run it later as an
    // editor would once the name is known.
    static korv3::EditorSaveOperation& kept_operation() {
        static korv3::EditorSaveOperation op = nullptr;
        return op;
    }
    static bool read(std::string& path, AivBytes& bytes) {
        // An empty files() stands for no open archive holding an aiv.qrd. Otherwise the last
        // element is the current file: keep() appends, so a read after a successful save sees the
        // saved bytes.
        if (files().empty()) return false;
        path = "m.qbd";
        bytes = files().back();
        return true;
    }
    static bool is_ready(korv3::EditorSaveOperation op) {
        // The operation is stored only when the answer is no. When the answer is yes the caller
        // goes on with the save itself.
        if (!ready()) kept_operation() = op;
        return ready();
    }
    static NetSave save(const std::string& archive, const std::string& entry, const AivBytes& bytes,
                        bool may_add) {
        NetSave r;
        // Status 1 means success, and texts[3] carries the reason for any other status. texts[2]
        // exposes the may_add flag, which a test could not see otherwise.
        r.status = save_status();
        r.texts[0] = archive;
        r.texts[1] = entry;
        r.texts[2] = may_add ? "may add" : "saved";
        if (r.status != 1) r.texts[3] = "the mod folder is not ours";
        // The bytes are recorded whatever the status, so saved() counts attempts, while files()
        // grows only when keep() is called.
        saved().push_back(bytes);
        return r;
    }
    static void keep(const std::string&, const AivBytes& bytes) { files().push_back(bytes); }

    // By default the vehicle is "tank" and no korv3 pair is given. The pair travels as two
    // separate arguments, so a test has to pass it even when the parsed record holds the same
    // values.
    static AivBytes patch_of(const AivBytes& value, const AivRecord& edited, const char* name = "tank",
                             std::int32_t has = 0, std::int32_t v = 0) {
        return korv3::aiv_patch_record(value.data(), value.size(), edited, has, v, name);
    }
};

// ---- Node ends and the index.

TEST_F(AivEditTest, TheEndOfANode) {
    // Each round wraps one more list around the whole number, giving 64 headers of 8 bytes and an
    // 8-byte leaf, 520 bytes in all. One further list passes the depth that skip_reader_node
    // accepts.
    Item deep = whole(1);
    for (int i = 0; i < 64; ++i) deep = list({deep});
    Item deeper = list({deep});
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t end;
    };
    // A whole or decimal takes 8 bytes, a text 8 plus its length, and a list 8 plus its items. The
    // stored count of a list is its number of items plus one: an empty list stores 1, so a count
    // of 0 is refused, and a count of 3 with one item is an item short.
    const std::vector<Case> cases = {
        {"whole", encode(whole(5)), 8},
        {"decimal", encode(decimal(5)), 8},
        {"text", encode(text("abc")), 11},
        {"text longer than the bytes", encode(text_with_length(4, "abc")), 0},
        {"empty list", encode(list({})), 8},
        {"list of count 0", encode(list_with_count(0)), 0},
        {"list", encode(list({whole(1), text("x")})), 25},
        {"list with an item short", encode(list_with_count(3, {whole(1)})), 0},
        {"type 5", encode(list({word(5), word(0)})).substr(8), 0},
        {"seven bytes", encode(whole(5)).substr(0, 7), 0},
        {"64 lists deep", encode(deep), 64 * 8 + 8},
        {"65 lists deep", encode(deeper), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto* b = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        // Failure is folded into 0, which cannot be mistaken for a good result because the
        // smallest node already ends at 8.
        EXPECT_EQ(qrdr::skip_reader_node(b, c.bytes.size(), 0, 0).value_or(0), c.end);
    }
    // A node that starts past the bytes.
    const std::string w = encode(whole(1));
    // Starting at byte 4 of 8 leaves half a header, so there is no end to report.
    EXPECT_EQ(qrdr::skip_reader_node(reinterpret_cast<const std::uint8_t*>(w.data()), w.size(), 4, 0),
              std::nullopt);
}

TEST_F(AivEditTest, TheIndexFindsNameAndListPairsAndTheRecordsListsEnd) {
    // Records list: "a" (record), 7, "b" (record), "c" + a whole (no record),
    // and a trailing text; then a second item of the outer list.
    const std::string file = encode(list(
        {list({text("a"), list({whole(1)}), whole(7), text("b"), list({}), text("c"), whole(2), text("end")}),
         text("after")}));
    const auto* b = reinterpret_cast<const std::uint8_t*>(file.data());
    std::vector<korv3::AivRecordPlace> entries;
    std::size_t end = 0;
    ASSERT_TRUE(korv3::aiv_index_records(b, file.size(), entries, end));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "a");
    // Two list headers take 16 bytes and the text "a" takes 9, so the record's list starts at 25.
    // The place covers the list alone, not its name: a header and one whole number, 16 bytes,
    // ending at 41.
    EXPECT_EQ(entries[0].start, 16u + 9u);
    EXPECT_EQ(entries[0].end, 16u + 9u + 16u);
    EXPECT_EQ(entries[1].name, "b");
    EXPECT_EQ(entries[1].end - entries[1].start, 8u);
    // The end reported is that of the records list, not of the file. It lies just before "after",
    // which is where a new record has to go to stay inside the records list.
    EXPECT_EQ(end, file.size() - encode(text("after")).size());

    const std::vector<std::pair<const char*, std::string>> bad = {
        {"too short", encode(list({list({})})).substr(0, 15)},
        {"not a list", encode(text("0123456789abcdef"))},
        {"first item not a list", encode(list({whole(1), whole(2)}))},
        {"an item that does not fit", encode(list({list_with_count(3, {text("a")})}))},
        {"a record list that does not fit", encode(list({list({text("a"), list_with_count(2)})}))},
        // Counts are not trusted to size anything: one no file could hold
        // fails at the first missing item.
        {"a records count no file could hold",
         encode(list({list_with_count(0x7ffffff0, {text("a"), list({})})}))},
    };
    for (const auto& [what, bytes] : bad) {
        SCOPED_TRACE(what);
        std::vector<korv3::AivRecordPlace> none;
        EXPECT_FALSE(korv3::aiv_index_records(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              bytes.size(), none, end));
    }
}

// ---- Patching.

TEST_F(AivEditTest, EqualParametersGiveTheStoredBytes) {
    // The vlist below names this valve, and valve_get is called for it before the record is
    // parsed.
    valve_get("open_gate");
    const std::vector<std::pair<const char*, Item>> records = {
        {"params only", stored({text("params"), params_key()})},
        {"no team", list({whole(3), list({decimal(1), decimal(2), decimal(3)}), decimal(45)})},
        {"every kind of tag",
         stored({text("unknown"), list({text("kept")}), text("p2"),
                 list({whole(2), whole(1), whole(0), whole(1), decimal(50), decimal(50), decimal(20),
                       decimal(0.1f)}),
                 text("pilot"), list({text("Pilot One"), text("can_configure"), list({text("false")})}),
                 text("sound_tag"), list({text("voice_a")}), text("korv3"), list({whole(1)}), text("vlist"),
                 list({order_entry("open_gate")}), text("p12"), list({text("default"), whole(1), whole(0)}),
                 text("lancemate"), list({whole(3)}), whole(99), text("trailing")})},
        {"odd numbers", stored({text("p11"), list({decimal(-0.0f)}), text("skin"), list({decimal(2.5f)})})},
    };
    for (const auto& [what, record] : records) {
        SCOPED_TRACE(what);
        const AivBytes value = bytes_of(record);
        const AivRecord read = parse(value, "tank");
        // The loose 99, the unknown tag, the negative zero and the skin stored as 2.5 must all
        // survive. A patch that wrote the record anew from its fields would lose some of them, so
        // parts that did not change have to be copied from the stored bytes.
        EXPECT_EQ(as_string(patch_of(value, read, "tank", read.has_korv3, read.korv3_value)),
                  as_string(value));
    }
}

TEST_F(AivEditTest, TheWorkedExampleAppendsP2And82Bytes) {
    const AivBytes value = bytes_of(stored({text("params"), params_key()}));
    AivRecord edited = parse(value, "tank");
    // A single changed field writes the whole p2 tag, since the record had none: 10 bytes for the
    // name and 8 + 8 * 8 = 72 for the list. The values not edited are written as the record read
    // them.
    edited.movement_kind = 1;
    const AivBytes patched = patch_of(value, edited);
    ASSERT_EQ(patched.size(), value.size() + 82);
    // The count rises from 7 to 9; the first six items are copied.
    EXPECT_EQ(as_string(patched).substr(0, 8), encode(word(4)) + encode(word(9)));
    EXPECT_EQ(as_string(patched).substr(8, value.size() - 8), as_string(value).substr(8));
    const std::string p2 =
        encode(text("p2")) + encode(list({whole(1), whole(1), whole(0), whole(0), decimal(50), decimal(50),
                                          decimal(20), decimal(0.1f)}));
    EXPECT_EQ(as_string(patched).substr(value.size()), p2);
}

TEST_F(AivEditTest, ChangedKeysAndTheConflictRules) {
    valve_get("v1");
    valve_get("v2");
    const Item p4 = list(
        {whole(0), whole(1), decimal(0.2f), decimal(1), decimal(5), decimal(15), decimal(10), decimal(20)});
    // Holds the older tags p3, p4, p5 and p7 together with a vlist, so that an edit to either side
    // shows which of the stored tags it pushes out.
    const Item base = stored(
        {text("p3"), list({decimal(5), decimal(15), decimal(10), decimal(20), decimal(30), decimal(15)}),
         text("p4"), p4, text("p5"), list({decimal(50), decimal(1), whole(1)}), text("p7"),
         list({whole(0), whole(1), decimal(0.2f), decimal(1)}), text("vlist"), list({order_entry("v1")}),
         text("sound_tag"), list({text("voice_a")}), text("pilot"),
         list({text("Pilot One"), text("can_configure"), list({text("true")})}), text("korv3"),
         list({whole(1)}), text("p11"), list({decimal(0.0f)})});
    const AivBytes value = bytes_of(base);
    // The seed is a complete file with an outer list, a records list and two records, unlike the
    // lone record that the cases below patch.
    kv3test::save_seed(
        "fuzz_aiv_edit", "tags",
        encode(list({list({text("tank"), base, text("scout"), stored({text("params"), params_key()})})})));
    struct Case {
        const char* what;
        void (*change)(AivRecord&);
        std::int32_t has_korv3, korv3_value;
        std::vector<const char*> tags;  // the tags of the result, in order
    };
    // Three placement rules show in the expected tags: a tag that is rewritten keeps its place, a
    // tag whose value is cleared goes together with its list, and a tag new to the record goes to
    // the end. A p8 edit removes p3, p4, p5 and p7, while a vlist edit removes p4 alone.
    const std::vector<Case> cases = {
        {"unchanged",
         [](AivRecord&) {},
         1,
         1,
         {"p3", "p4", "p5", "p7", "vlist", "sound_tag", "pilot", "korv3", "p11"}},
        // p8 changed: the old forms go, the vlist is rewritten (p4 was there).
        {"p8",
         [](AivRecord& r) { r.jump_height = 7.0f; },
         1,
         1,
         {"vlist", "sound_tag", "pilot", "korv3", "p11", "p8"}},
        // Only the vlist: p4 goes, the vlist is rewritten in place.
        {"vlist",
         [](AivRecord& r) { r.conditions->front().valve = valve_get("v2"); },
         1,
         1,
         {"p3", "p5", "p7", "vlist", "sound_tag", "pilot", "korv3", "p11"}},
        {"sound tag removed",
         [](AivRecord& r) { r.sound_tag.reset(); },
         1,
         1,
         {"p3", "p4", "p5", "p7", "vlist", "pilot", "korv3", "p11"}},
        // The pilot cleared while can_configure equals the default's.
        {"pilot cleared",
         [](AivRecord& r) { r.pilot.reset(); },
         1,
         1,
         {"p3", "p4", "p5", "p7", "vlist", "sound_tag", "korv3", "p11"}},
        {"korv3 pair differs",
         [](AivRecord&) {},
         1,
         0,
         {"p3", "p4", "p5", "p7", "vlist", "sound_tag", "pilot", "korv3", "p11"}},
        // -0.0 differs from 0.0; p10, new to the record, is appended.
        {"-0.0",
         [](AivRecord& r) {
             r.p11_value = -0.0f;
             r.p10_value = 0.5f;
         },
         1,
         1,
         {"p3", "p4", "p5", "p7", "vlist", "sound_tag", "pilot", "korv3", "p11", "p10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AivRecord edited = parse(value, "tank");
        c.change(edited);
        AivBytes patched = patch_of(value, edited, "tank", c.has_korv3, c.korv3_value);
        ASSERT_FALSE(patched.empty());
        const AivRecord again = parse(patched, "tank");
        // The tags of the result.
        std::vector<std::string> tags;
        // The walk starts after the list header and runs to the end of the bytes without using the
        // count. The parse above is what reads the patched list by its count.
        std::size_t at = 8;
        std::size_t k = 0;
        while (at < patched.size()) {
            const std::size_t end = qrdr::skip_reader_node(patched.data(), patched.size(), at, 0).value_or(0);
            ASSERT_NE(end, 0u);
            ++k;
            // Items one to four are the head, so tags can begin at the fifth. Type 3 is a text,
            // and it counts as a tag only if another item follows it. The name begins 8 bytes in,
            // after the type and length, and the tag's value is then skipped so that a text inside
            // it is not taken for a tag.
            if (k >= 5 && patched[at] == 3 && end < patched.size()) {
                tags.emplace_back(reinterpret_cast<const char*>(patched.data() + at + 8), end - at - 8);
                at = qrdr::skip_reader_node(patched.data(), patched.size(), end, 0).value_or(0);
                ++k;
                continue;
            }
            at = end;
        }
        EXPECT_EQ(tags, std::vector<std::string>(c.tags.begin(), c.tags.end()));
        // What is read back is what was edited.
        EXPECT_EQ(again.jump_height, edited.jump_height);
        EXPECT_TRUE(again.conditions_equal(edited));
        EXPECT_EQ(again.sound_tag, edited.sound_tag);
        EXPECT_EQ(again.pilot, edited.pilot);
        // Compared with the case and not with the edited record, because the pair is passed beside
        // the record and changing it leaves the record as it was.
        EXPECT_EQ(again.korv3_value, c.korv3_value);
        // Plain equality holds between 0.0 and -0.0, so only the sign bit shows that the edit was
        // written.
        EXPECT_EQ(std::signbit(again.p11_value), std::signbit(edited.p11_value));
        EXPECT_EQ(again.p10_value, edited.p10_value);
        // Unchanged parts stay byte for byte: the head up to the first tag.
        EXPECT_EQ(as_string(patched).substr(8, 60), as_string(value).substr(8, 60));
    }
}

TEST_F(AivEditTest, AVehicleNewToTheFile) {
    struct Case {
        const char* name;
        std::int32_t team;
        bool team_item;
    };
    // The team is left out when it equals the default for the name: 2 for "tank", 1 for "player".
    // Team 1 on "tank" differs from its default and has to be written.
    const std::vector<Case> cases = {{"tank", 2, false}, {"tank", 1, true}, {"player", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AivRecord edited;
        edited.net_number = 4;
        edited.start_heading = 3.14159265f / 2.0f;  // radians: 90 degrees in the file
        edited.team = c.team;
        edited.skin = 3;
        // A null pointer with size 0 means there is no stored record, so the list is built from
        // the fields alone: number, position, heading, team if needed, then the tags.
        const AivBytes made = korv3::aiv_patch_record(nullptr, 0, edited, 0, 0, c.name);
        std::vector<Item> items{whole(4), list({decimal(0), decimal(0), decimal(0)}), decimal(90)};
        if (c.team_item) items.push_back(whole(c.team));
        items.push_back(text("skin"));
        items.push_back(list({whole(3)}));
        EXPECT_EQ(as_string(made), encode(list(items)));
    }
    // A korv3 pair with 0 first adds no tag; with 1 it does.
    AivRecord plain;
    plain.team = 2;
    // The sum is the list header, the number, the position list and the heading, 56 bytes with no
    // team item, since 2 is the default. The korv3 tag in the next check therefore begins at byte
    // 56.
    EXPECT_EQ(korv3::aiv_patch_record(nullptr, 0, plain, 0, 1, "tank").size(), 8u + 8u + 32u + 8u);
    EXPECT_EQ(as_string(korv3::aiv_patch_record(nullptr, 0, plain, 1, 1, "tank")).substr(56),
              encode(text("korv3")) + encode(list({whole(1)})));
}

TEST_F(AivEditTest, StoredBytesThatDoNotReadGiveNothing) {
    AivRecord edited;
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not a list", encode(whole(1))},
        {"an item that does not fit", encode(list_with_count(3, {whole(1)}))},
        {"an item malformed", encode(list({word(9), word(0)}))},
        {"a count no file could hold", encode(list_with_count(0x7ffffff0, {whole(1), whole(2)}))},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        // An empty result is the failure signal. It is never ambiguous, because even a list
        // without items takes 8 bytes. The huge count has to fail at the first item that is not
        // there, not lead to memory being reserved for it.
        EXPECT_TRUE(korv3::aiv_patch_record(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                            edited, 0, 0, "tank")
                        .empty());
    }
}

// ---- Rebuilding, applying and saving.

std::string records_file(std::vector<Item> records) {
    // The text after the records list shows whether a rebuild leaves the rest of the outer list in
    // place.
    return encode(list({list(std::move(records)), text("tail")}));
}

TEST_F(AivEditTest, TheRebuildReplacesTheFirstRecordOfANameAndAppendsNewOnes) {
    const std::string file =
        records_file({text("a"), list({whole(1)}), text("b"), list({whole(2)}), text("a"), list({whole(3)})});
    const AivBytes a_new = bytes_of(list({whole(10), whole(11)}));
    const AivBytes z_new = bytes_of(list({whole(26)}));
    // The new "a" is 24 bytes where the old one was 16, so everything behind it moves. "z" is not
    // in the file and goes in after the last record but before "tail", raising the stored records
    // count from 7 to 9.
    const AivBytes out = korv3::aiv_virirod_file(reinterpret_cast<const std::uint8_t*>(file.data()),
                                                 file.size(), {{"a", a_new}, {"z", z_new}});
    EXPECT_EQ(as_string(out),
              records_file({text("a"), list({whole(10), whole(11)}), text("b"), list({whole(2)}), text("a"),
                            list({whole(3)}), text("z"), list({whole(26)})}));
    const std::string broken = "0123456789abcdefgh";
    // Bytes that do not index give an empty result even when there are no edits to put in; they
    // are not handed back unchanged.
    EXPECT_TRUE(
        korv3::aiv_virirod_file(reinterpret_cast<const std::uint8_t*>(broken.data()), broken.size(), {})
            .empty());
}

TEST_F(AivEditTest, ApplyAndSaveUseTheFirstRecordOfAName) {
    const Item first = stored({text("skin"), list({whole(1)})});
    const Item second = stored({text("skin"), list({whole(2)})});
    files().push_back(bytes_of(list({list({text("tank"), first, text("tank"), second}), text("tail")})));
    kv3test::save_seed("fuzz_aiv_edit", "two_records", as_string(files().back()));
    AivRecord edited = parse(bytes_of(first), "tank");
    edited.skin = 5;
    // Applying only puts the edit in the store. The file is written by aiv_save_edits, which reads
    // it again and patches the stored record.
    korv3::aiv_apply_edit("tank", edited, 0, 0);
    const NetSave result = korv3::aiv_save_edits();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.texts[0], "m.qbd");
    EXPECT_EQ(result.texts[1], "aiv.qrd");
    EXPECT_EQ(result.texts[2], "saved");  // no leave to add the entry
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(
        as_string(saved()[0]),
        encode(list({list({text("tank"), stored({text("skin"), list({whole(5)})}), text("tank"), second}),
                     text("tail")})));
    // The saved bytes are kept for later reads; saving again writes the same.
    ASSERT_EQ(files().size(), 2u);
    // The store still holds the edit after a save, and the file read this time is the one just
    // kept. Its skin is already 5, so the patch finds no difference and gives the same bytes.
    EXPECT_EQ(korv3::aiv_save_edits().status, 1);
    ASSERT_EQ(saved().size(), 2u);
    EXPECT_EQ(saved()[1], saved()[0]);
}

TEST_F(AivEditTest, AVehicleNewToTheFileIsAppendedAndTheCountGrowsByTwo) {
    files().push_back(bytes_of(list({list({text("tank"), stored()}), text("tail")})));
    AivRecord edited;
    edited.team = 2;
    korv3::aiv_apply_edit("scout", edited, 0, 0);
    ASSERT_EQ(korv3::aiv_save_edits().status, 1);
    ASSERT_EQ(saved().size(), 1u);
    // The name and its record are two items, hence the growth by two. The new record has no tags
    // and no team item, as every other field is at its default and team 2 is the default for
    // "scout".
    EXPECT_EQ(as_string(saved()[0]),
              encode(list({list({text("tank"), stored(), text("scout"),
                                 list({whole(0), list({decimal(0), decimal(0), decimal(0)}), decimal(0)})}),
                           text("tail")})));
}

TEST_F(AivEditTest, TheTextsOfFailedAppliesAndSaves) {
    AivRecord edited;
    // Nothing applied yet.
    NetSave r = korv3::aiv_save_edits();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.texts[3], "no vehicle applied");
    // No archive holds the file: the apply's error is what a save with an
    // empty store says.
    korv3::aiv_apply_edit("tank", edited, 0, 0);
    r = korv3::aiv_save_edits();
    EXPECT_EQ(r.texts[3], "no aiv.qrd in the open archives");
    // Bytes that do not index.
    files().push_back({1, 2, 3});
    korv3::aiv_apply_edit("tank", edited, 0, 0);
    // The failed apply stored nothing, so the save still answers with the error of an apply and
    // does not get as far as reading the file.
    EXPECT_EQ(korv3::aiv_save_edits().texts[3], "no aiv.qrd in the open archives");
    // A good apply leaves the error; the save reaches the file.
    files().back() = bytes_of(list({list({text("tank"), stored()})}));
    korv3::aiv_apply_edit("tank", edited, 0, 0);
    // The file is spoiled after a good apply. The store now has an edit, so the save goes on to
    // read the current file and reports what is wrong with that, not the older apply error.
    files().back() = {1, 2, 3};
    EXPECT_EQ(korv3::aiv_save_edits().texts[3], "aiv.qrd does not read as a reader file");
    files().clear();
    EXPECT_EQ(korv3::aiv_save_edits().texts[3], "no aiv.qrd in the open archives");
    // The editor's save step fails: its reason, and nothing kept.
    files().push_back(bytes_of(list({list({text("tank"), stored()})})));
    // The edit applied earlier is still in the store, as the failed saves in between did not
    // remove it.
    save_status() = 0;
    r = korv3::aiv_save_edits();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.texts[3], "the mod folder is not ours");
    EXPECT_EQ(files().size(), 1u);
    // The copy's name comes first; the kept operation saves once it is named.
    save_status() = 1;
    ready() = false;
    // The fake recorded the bytes of the failed save too, so they are cleared before checking that
    // the save put off hands over nothing.
    saved().clear();
    r = korv3::aiv_save_edits();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.texts[3], "the copy's name is asked first");
    EXPECT_TRUE(saved().empty());
    ready() = true;
    ASSERT_NE(kept_operation(), nullptr);
    // Running the kept operation makes the save with no new apply, because the edit stayed in the
    // store while the name was being asked for.
    kept_operation()();
    EXPECT_EQ(saved().size(), 1u);
    // Clearing empties the store and the error.
    korv3::aiv_clear_edits();
    EXPECT_EQ(korv3::aiv_save_edits().texts[3], "no vehicle applied");
}

// The installed services read back, with the defaults in the empty slots,
// so that a caller can change some slots and keep the others.
TEST_F(AivEditTest, TheServicesReadBackWithDefaultsInTheEmptySlots) {
    // Only the reading and saving slots are filled. The other two come back as callable defaults,
    // and the default for save_ready answers yes, even for a null operation.
    korv3::set_editor_services({read, nullptr, save, nullptr});
    korv3::EditorServices s = korv3::editor_services();
    EXPECT_EQ(s.read_aiv, &read);
    EXPECT_EQ(s.save_changes, &save);
    ASSERT_NE(s.save_ready, nullptr);
    ASSERT_NE(s.keep_saved, nullptr);
    EXPECT_TRUE(s.save_ready(nullptr));
    s.save_changes = nullptr;
    // The services read back can be changed in one slot and installed again without losing read.
    // The emptied saving slot falls to a default that saves nothing and gives its reason in
    // texts[3].
    korv3::set_editor_services(s);
    EXPECT_EQ(korv3::editor_services().read_aiv, &read);
    EXPECT_EQ(korv3::editor_save_changes("m.qbd", "aiv.qrd", {}, false).texts[3], "no editor to save with");
}

}  // namespace
