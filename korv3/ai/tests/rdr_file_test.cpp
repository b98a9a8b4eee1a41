/*
 * Builds reader files in memory as item trees, encodes them and loads them back through RecordFile
 * and NetFile, checking names, counts, records and the exact reports. The fixture's put hands the
 * bytes to its source under a file name, and acquire then loads them. Reports arrive through a
 * handler that appends to one static list, so a check on their number needs the list cleared
 * beforehand. Node parsing is also tested directly on trees, which a second static list holds
 * until TearDown.
 */
#include "korv3/ai/rdr_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "korv3/ai/valve.h"
#include "testing/qrd_entry_source.h"
#include "testing/qrd_writer.h"
#include "testing/testing.h"

namespace {

using namespace korv3::ai;
using namespace kv3test::qrd;

struct Report {
    std::uint32_t kind;
    std::string source;
    std::int32_t line;
    std::string message;
};
std::vector<Report>& reports() {
    static std::vector<Report> r;
    return r;
}

// An AI reader file: a one-item list holding the entry list.
Item ai_file(std::vector<Item> entries) {
    // Entries alternate a name and its value, as in ((a (1) b (2))). Without the outer one-item
    // list the loader finds no entries.
    return list({list(std::move(entries))});
}

// Trees parsed for a test, freed when it ends.
std::vector<qrdr::Node*>& trees() {
    static std::vector<qrdr::Node*> t;
    return t;
}

// The node belongs to trees() and stays valid until TearDown frees it, so callers must not free
// it.
const qrdr::Node* encode_tree(const Item& item) {
    trees().push_back(kv3test::parse_qrd(encode(item)));
    return trees().back();
}

// Reinterprets the integer's bytes instead of converting the value: bits(3) is about 4.2e-45, not
// 3.
float bits(std::int32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

class AiFileTest : public ::testing::Test {
protected:
    // The valves, the report handler and the data calls are global, so they are reset both before
    // and after each test to keep one test's state out of the next.
    void SetUp() override {
        reports().clear();
        valves_reset();
        qerr::set_handler([](std::uint32_t kind, const char* source, std::int32_t line, const char* message) {
            reports().push_back({kind, source ? source : "", line, message ? message : ""});
        });
        ai_data_calls() = AiDataCalls{};
        // Only k_alpha translates; other keys come back unchanged, which lets a test tell a
        // translated name from a raw one.
        ai_data_calls().translate = [](const char* key) -> const char* {
            return std::strcmp(key, "k_alpha") == 0 ? "Alpha" : key;
        };
    }
    void TearDown() override {
        for (qrdr::Node* t : trees()) qrdr::free_node(t);
        // Emptying the list matters as much as freeing: otherwise the next TearDown would free the
        // same nodes again.
        trees().clear();
        qerr::set_handler(nullptr);
        ai_data_calls() = AiDataCalls{};
        valves_reset();
    }
    void put(const std::string& name, const Item& file, const char* seed = nullptr) {
        const std::string bytes = encode(file);
        if (seed != nullptr) kv3test::save_seed("fuzz_ai_files", seed, bytes);
        source_.put(name, bytes);
    }
    kv3test::QrdEntrySource source_;
};

TEST_F(AiFileTest, SuffixRules) {
    struct Case {
        const char* given;
        const char* name;
        std::int32_t line;  // 0: no report
        const char* message;
    } cases[] = {
        {"aiv", "aiv.qrd", 0, ""},
        {"aiv.qrd", "aiv.qrd", 67, "aiv.qrd: suffix is ignored"},
        {"aiv.txt", "aiv.qrd", 65, "aiv.txt: suffix should be \".qrd\" or nothing"},
        {"net.v2.old", "net.v2.qrd", 65, "net.v2.old: suffix should be \".qrd\" or nothing"},
    };
    // Only what follows the last dot is replaced, so net.v2.old becomes net.v2.qrd. Constructing
    // the object is enough to raise the report; nothing is loaded.
    for (const Case& c : cases) {
        reports().clear();
        RecordFile f(c.given);
        EXPECT_EQ(f.name(), c.name);
        if (c.line == 0) {
            EXPECT_TRUE(reports().empty());
        } else {
            ASSERT_EQ(reports().size(), 1u);
            EXPECT_EQ(reports()[0].kind, 0x2000u);
            EXPECT_EQ(reports()[0].source, "C:\\morvane\\Korv3\\QRdrAiv");
            EXPECT_EQ(reports()[0].line, c.line);
            EXPECT_EQ(reports()[0].message, c.message);
        }
    }
}

TEST_F(AiFileTest, ReferencesLoadOnceAndUnloadWithTheLast) {
    put("recs.qrd", ai_file({text("a"), list({whole(1)}), text("b"), list({whole(2)})}));
    RecordFile f("recs");
    EXPECT_TRUE(f.acquire());
    // True comes from the call that loads the file. False can mean already loaded, as here, or
    // missing, as below, so it does not signal failure by itself.
    EXPECT_FALSE(f.acquire());
    EXPECT_EQ(source_.served("recs.qrd"), 1);
    EXPECT_EQ(f.entry_count(), 2);
    const char* name = nullptr;
    ASSERT_NE(f.entry_node(1, &name), nullptr);
    EXPECT_STREQ(name, "b");
    EXPECT_EQ(f.entry_node(2, &name), nullptr);
    EXPECT_EQ(f.entry_node(-1, &name), nullptr);
    f.release();
    EXPECT_TRUE(f.loaded());
    f.release();
    EXPECT_FALSE(f.loaded());
    EXPECT_EQ(f.entry_count(), 0);
    RecordFile missing("nothing");
    EXPECT_FALSE(missing.acquire());
    EXPECT_EQ(missing.entry_count(), 0);
    EXPECT_TRUE(reports().empty());
}

TEST_F(AiFileTest, FilesNotInEntryFormHaveNoEntries) {
    // In turn: an outer list of two items that starts with a text, an outer list of two where one
    // is expected, and a bare text with no list.
    const Item forms[] = {list({text("a"), list({})}), list({list({text("a")}), list({})}), text("x")};
    for (const Item& form : forms) {
        put("odd.qrd", form);
        RecordFile f("odd");
        f.acquire();
        EXPECT_EQ(f.entry_count(), 0);
        f.release();
    }
}

// Mend: the 129th reference went uncounted, so the 128th release freed a
// tree still in use.
TEST_F(AiFileTest, ReferencePastTheMostIsRefusedAndTheTreeStays) {
    put("recs.qrd", ai_file({text("a"), list({whole(1)})}));
    RecordFile f("recs");
    for (int i = 0; i < 128; ++i) f.acquire();
    // A refused acquire returns false just as a repeated one does, and its user will still call
    // release. With 128 references counted and one refused, it takes 129 releases to unload the
    // tree.
    EXPECT_FALSE(f.acquire());
    EXPECT_EQ(f.references(), 128);
    for (int i = 0; i < 128; ++i) f.release();
    EXPECT_TRUE(f.loaded());  // the refused user's release came first
    EXPECT_EQ(f.entry_count(), 1);
    f.release();
    EXPECT_FALSE(f.loaded());
}

TEST_F(AiFileTest, NetFileHeaderAndNodes) {
    // node_00 opens with a number, followed by a position and links, and reads as kind 0; node_01
    // opens with its link list and reads as kind 1. The two name and value pairs before them are
    // the four header items, so net_at counts from the first node.
    put("net_03.qrd",
        ai_file({text("version"), list({whole(105), text("korv3")}), text("name"), list({text("net_03")}),
                 text("node_00"), list({whole(1), list({decimal(0), decimal(0), decimal(0)}), list({whole(1)})}),
                 text("node_01"), list({list({whole(0)})})}),
        "net_file");
    NetFile* f = open_net_file(3, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->name(), "net_03.qrd");
    EXPECT_EQ(f->header().version, 106);
    EXPECT_EQ(f->header_item_count(), 4);
    EXPECT_EQ(f->header().name, std::optional<std::string>("net_03"));
    EXPECT_EQ(f->entry_count(), 2);
    const char* name = nullptr;
    const NodeRecord* n0 = f->net_at(0, &name);
    ASSERT_NE(n0, nullptr);
    EXPECT_STREQ(name, "node_00");
    EXPECT_EQ(n0->kind, 0);
    EXPECT_EQ(n0->number, 0);
    EXPECT_EQ(n0->links, std::vector<std::int32_t>{1});
    const NodeRecord* n1 = f->net_at(1, &name);
    EXPECT_EQ(n1->kind, 1);
    EXPECT_EQ(n1->number, 1);
    EXPECT_EQ(n1->links, std::vector<std::int32_t>{0});
    EXPECT_TRUE(reports().empty());
    EXPECT_FALSE(f->needs_saving());
    // Asking for the same file with number 9 returns the same object and takes a second reference,
    // hence the two releases below. The object must outlive the last release, since needs_saving
    // is called on it afterwards.
    EXPECT_EQ(open_net_file(9, "net_03"), f);  // same file, first number kept
    EXPECT_EQ(f->header().net_number, 3);
    release_net_file(f);
    release_net_file(f);
    EXPECT_TRUE(f->needs_saving());  // not loaded
}

TEST_F(AiFileTest, NetHeaderReports) {
    // The name rules depend on the version: 105 wants net_NN, made from the number, as both name
    // and file name, 107 wants a name to be present, and 108 wants the file's own name. The
    // hx_file case has the right name for number 7 but the wrong file name, so only that is
    // reported.
    struct Case {
        const char* file;
        std::int32_t number;
        std::vector<Item> entries;
        std::vector<std::pair<std::int32_t, std::string>> expected;
    } cases[] = {
        {"net_03", 3, {text("version"), list({whole(105), text("other")}), text("name"), list({text("net_04")})},
         {{262, "net_03 has incompatible version string: expected korv3 got other"},
          {315, "net_03.qrd: name field (\"net_04\") must be \"net_03\" for this net version (105)"}}},
        {"hx_past", 1, {text("version"), list({whole(-1)})}, {{251, "hx_past has past version: -1 will update on save"}}},
        {"hx_future", 1, {text("version"), list({whole(109)})}, {{253, "hx_future has future version: 109"}}},
        {"hx_way", 1, {text("version"), list({whole(107)})},
         {{324, "hx_way.qrd: name field must be present for this net version (107)"}}},
        {"hx_region", 1, {text("version"), list({whole(108)})},
         {{329, "hx_region.qrd: name field must be present and set to \"hx_region\" for this net version (108)"}}},
        {"hx_none", 1, {text("node_00"), list({list({})})}, {{267, "hx_none has no version"}}},
        {"hx_reserved", 1, {text("version"), list({whole(106)}), text("name"), list({text("mcbwaynet")})},
         {{278, "hx_reserved: ignoring attempt to assign reserved net name: mcbwaynet"}}},
        {"hx_file", 7, {text("version"), list({whole(105)}), text("name"), list({text("net_07")})},
         {{318, "hx_file.qrd: file name must be \"net_07.qrd\" for this net version (105)"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        reports().clear();
        put(std::string(c.file) + ".qrd", ai_file(c.entries));
        NetFile f(c.number, c.file);
        f.acquire();
        // A wrong count must end the test here, before the loop indexes the reports. They are
        // compared in order, the version's report before the name's.
        ASSERT_EQ(reports().size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(reports()[i].source, "C:\\morvane\\Korv3\\QRdrAiNet");
            EXPECT_EQ(reports()[i].kind, 0x2000u);
            EXPECT_EQ(reports()[i].line, c.expected[i].first);
            EXPECT_EQ(reports()[i].message, c.expected[i].second);
        }
        f.release();
    }
}

TEST_F(AiFileTest, NodeNameIsFoundDepthFirstAndPositionIsRead) {
    put("deep.qrd", ai_file({text("version"), list({whole(106)}), text("netparams"),
                             list({text("pos"), list({decimal(1), decimal(2), whole(3)})}), text("node_00"),
                             list({whole(0), list({}), list({}), text("name"), list({text("k_alpha")})})}));
    NetFile f(1, "deep");
    f.acquire();
    // The header has no name entry of its own, so the search goes down into node_00 and finds the
    // raw key there. Only the node's display name is translated.
    EXPECT_EQ(f.header().name, std::optional<std::string>("k_alpha"));
    EXPECT_EQ(f.header().position_given, 1);
    EXPECT_EQ(f.header().y, 2.0f);
    EXPECT_EQ(f.header().z, bits(3));  // unconverted
    const NodeRecord* n = f.net_at(0, nullptr);
    EXPECT_EQ(n->display_name, std::optional<std::string>("Alpha"));
    EXPECT_EQ(n->aux_name, std::optional<std::string>("k_alpha"));
    f.release();
}

TEST_F(AiFileTest, NodeParsing) {
    // One record is reused throughout, so each read must replace what the last one left: the links
    // end as just 2, with none of the first read's three.
    NodeRecord r;
    // Links (3 -1 x 2.5): -1 skipped, a text reads 0, a decimal its bits.
    read_net_node(&r, encode_tree(list({list({whole(3), whole(-1), text("x"), decimal(2.5f)})})), "node_12");
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.number, 12);
    EXPECT_EQ(r.links, (std::vector<std::int32_t>{3, 0, 0x40200000}));

    // A first item that is neither a number nor a list gives number -1, although the name ends in
    // 1.
    read_net_node(&r, encode_tree(list({text("bad")})), "node_1");
    EXPECT_EQ(r.number, -1);
    read_net_node(&r, encode_tree(list({whole(0)})), "node");
    EXPECT_EQ(r.number, 0);
    read_net_node(&r, encode_tree(list({whole(0)})), "node_2000000000");
    EXPECT_EQ(r.number, 2000000000);

    read_net_node(&r, encode_tree(list({whole(0), list({}), list({}), text("valve"), list({whole(1), text("door")})})),
                  "node_0");
    EXPECT_FALSE(r.valve_has_third);
    EXPECT_EQ(r.valve, valve_find("door"));
    read_net_node(&r,
                  encode_tree(list({whole(0), list({}), list({}), text("valve"),
                                    list({whole(1), text("door"), whole(5)}), text("speed"), list({whole(1)}),
                                    text("valveunion"),
                                    list({list({whole(1), text("u1")}), list({whole(0), text("u2")}),
                                          list({whole(1), whole(4), whole(7)})}),
                                    text("hidden"), list({whole(2)}), text("shunt"), whole(0)})),
                  "node_0");
    EXPECT_TRUE(r.valve_has_third);
    EXPECT_EQ(r.valve_third, 5);
    EXPECT_EQ(r.speed_on, 1);
    EXPECT_EQ(r.speed, 0.0f);  // item 2 missing reads as 0
    ASSERT_TRUE(r.valve_union.has_value());
    // Two of the three entries are kept. The first has no third item and gets 1, the second starts
    // with 0 and is left out, and the last has a number where the name belongs, so its valve is
    // null with 7 beside it.
    ASSERT_EQ(r.valve_union->size(), 2u);
    EXPECT_EQ((*r.valve_union)[0], (ValvePair{valve_find("u1"), 1}));
    EXPECT_EQ((*r.valve_union)[1], (ValvePair{nullptr, 7}));
    // A hidden value of 2 counts as true, while shunt is on although its value is 0: the key being
    // there is enough.
    EXPECT_TRUE(r.hidden_given && r.hidden);
    EXPECT_TRUE(r.shunt);
    EXPECT_FALSE(r.backup);
    // A placed node with three items reads no keys.
    read_net_node(&r, encode_tree(list({whole(0), list({}), list({whole(2)})})), "node_0");
    EXPECT_EQ(r.links, std::vector<std::int32_t>{2});
    EXPECT_EQ(r.aux_name, std::nullopt);
}

TEST_F(AiFileTest, EditsTruthTable) {
    put("ed.qrd", ai_file({text("version"), list({whole(106)}), text("node_00"),
                           list({whole(0), list({}), list({whole(1)})})}));
    NetFile f(1, "ed");
    f.acquire();
    // A copy is needed because later edits change what net_at returns.
    NodeRecord file_copy = *f.net_at(0, nullptr);

    f.store_edit("node_00", &file_copy);  // equal to the file: nothing stored
    EXPECT_TRUE(f.edits().empty());
    EXPECT_FALSE(f.needs_saving());

    NodeRecord changed = file_copy;
    changed.links.push_back(4);
    f.store_edit("node_00", &changed);
    ASSERT_EQ(f.edits().size(), 1u);
    // net_at shows the edit laid over the file, parsed_at the file's own record underneath.
    EXPECT_EQ(f.net_at(0, nullptr)->links.size(), 2u);
    EXPECT_EQ(f.parsed_at(0, nullptr)->links.size(), 1u);
    EXPECT_TRUE(f.needs_saving());
    f.store_edit("node_00", &file_copy);  // back to the file's state
    EXPECT_TRUE(f.edits().empty());

    // A null record means deletion: net_at then gives null, though the loaded file still has the
    // entry.
    f.store_edit("node_00", nullptr);  // deletion of a file node
    ASSERT_EQ(f.edits().size(), 1u);
    EXPECT_EQ(f.net_at(0, nullptr), nullptr);
    f.store_edit("node_00", nullptr);  // stays a deletion
    EXPECT_EQ(f.edits().size(), 1u);
    f.store_edit("node_00", &file_copy);  // deletion replaced by the file's own: dropped
    EXPECT_TRUE(f.edits().empty());

    f.store_edit("node_09", nullptr);  // a node the file lacks: a deletion
    EXPECT_EQ(f.edits().size(), 1u);
    // For a node in the file a second deletion changes nothing; for one the file lacks, it takes
    // the stored edit away again.
    f.store_edit("node_09", nullptr);  // deleted again: removed
    EXPECT_TRUE(f.edits().empty());
    f.store_edit(nullptr, nullptr);
    EXPECT_TRUE(f.edits().empty());

    f.store_edit("node_05", &changed);
    f.release();  // unloading drops the edits
    EXPECT_TRUE(f.edits().empty());
}

TEST_F(AiFileTest, SectionNames) {
    EXPECT_STREQ(net_section_name(5), "net_05");
    EXPECT_STREQ(net_section_name(123), "net_123");
    // The lowest int is written as a subtraction because 2147483648 does not fit an int. Its name
    // needs 15 characters plus the terminator.
    EXPECT_STREQ(net_section_name(-2147483647 - 1), "net_-2147483648");
}

}  // namespace
