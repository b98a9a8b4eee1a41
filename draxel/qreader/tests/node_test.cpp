#include "draxel/qreader/node.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "draxel/qreader/detached_tree.h"
#include "draxel/qreader/entry_edits.h"
#include "draxel/switches/switches.h"
#include "testing/qrd_writer.h"
#include "testing/testing.h"

namespace {

using namespace kv3test::qrd;
using qrdr::Node;

struct FreeNode {
    void operator()(Node* node) const { qrdr::free_node(node); }
};
using Tree = std::unique_ptr<Node, FreeNode>;

// The tree as text: whole numbers as digits, decimals with an f, texts in
// quotes, lists in parentheses; a list whose count is below 1 shows it.
// Checks on the way that every list array is closed by a zeroed element.
std::string dump(const Node& node) {
    switch (node.type) {
        case qrdr::kWhole:
            return std::to_string(node.value.i);
        case qrdr::kDecimal: {
            char buf[32];
            auto r = std::to_chars(buf, buf + sizeof buf, node.value.f);
            return std::string(buf, r.ptr) + "f";
        }
        case qrdr::kText:
            return "'" + std::string(node.value.text) + "'";
        case qrdr::kList: {
            const Node* a = node.value.list;
            const std::int32_t count = a[0].value.i;
            EXPECT_EQ(a[0].type, qrdr::kWhole);
            const Node& closing = a[count < 1 ? 1 : count];
            EXPECT_EQ(closing.type, qrdr::kNone);
            EXPECT_EQ(closing.value.raw, 0u);
            std::string out = "(";
            if (count < 1) out += "count=" + std::to_string(count);
            for (std::int32_t i = 1; i < count; ++i) {
                if (i > 1) out += " ";
                out += dump(a[i]);
            }
            return out + ")";
        }
        default:
            return "?" + std::to_string(node.type);
    }
}

std::int32_t count_of(const Node& list) {
    return list.value.list[0].value.i;
}

// A file holding the bytes, open for reading.
class ByteFile {
public:
    explicit ByteFile(const std::string& bytes) {
        kv3test::write_file(dir_ / "data.qrd", bytes);
        file_ = std::fopen((dir_ / "data.qrd").string().c_str(), "rb");
        EXPECT_NE(file_, nullptr);
    }
    ~ByteFile() {
        if (file_) std::fclose(file_);
    }
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;
    std::FILE* get() const { return file_; }

private:
    kv3test::TempDir dir_;
    std::FILE* file_ = nullptr;
};

enum class Mode { kUnbounded, kPlain, kGuarded };

const char* mode_name(Mode mode) {
    switch (mode) {
        case Mode::kUnbounded:
            return "unbounded";
        case Mode::kPlain:
            return "plain";
        case Mode::kGuarded:
            return "guarded";
    }
    return "?";
}

struct ReadResult {
    Tree root;
    std::uint32_t used = 0;
    long end = 0;  // the file position after the root
};

// Reads the root node at `start` as the entry loader does: a root allocated on
// its own, the reading state set for the entry (or no bound), and the fixes
// switch on for the guarded reader and off for the plain one.
ReadResult read_root(std::FILE* file, Mode mode, long start, long entry_end, long bound) {
    korv3::switches().fixes = mode == Mode::kPlain ? 0 : 1;
    if (mode == Mode::kUnbounded) {
        qrdr::reset_reading_state(-1, 0, 0);
    } else {
        qrdr::reset_reading_state(bound, start, entry_end);
    }
    std::fseek(file, start, SEEK_SET);
    ReadResult r;
    r.root.reset(qrdr::new_nodes(qrdr::kList, 1));
    r.used = qRdrReadNode(file, r.root.get());
    r.end = std::ftell(file);
    return r;
}

struct Report {
    std::uint32_t kind;
    std::string source;
    std::int32_t line;
    std::string message;
};
std::vector<Report> g_reports;

void capture_report(std::uint32_t kind, const char* source, std::int32_t line, const char* message) {
    g_reports.push_back({kind, source ? source : "", line, message ? message : ""});
}

int g_freed = 0;
void count_free(Node*) {
    ++g_freed;
}

class NodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_reports.clear();
        g_freed = 0;
        qerr::set_handler(&capture_report);
        qrdr::reset_reading_state(-1, 0, 0);
    }
    void TearDown() override {
        qerr::set_handler(nullptr);
        qrdr::set_node_free_hook(nullptr);
        qrdr::reset_reading_state(-1, 0, 0);
        korv3::switches().fixes = 1;
    }

    // The bytes as a whole file, read from offset 0 with the bound (and the
    // entry's end) at `bound`, -1 meaning the file's end.
    ReadResult read_bytes(const std::string& bytes, Mode mode, long bound = -1) {
        file_ = std::make_unique<ByteFile>(bytes);
        const long b = bound < 0 ? static_cast<long>(bytes.size()) : bound;
        return read_root(file_->get(), mode, 0, b, b);
    }

    std::unique_ptr<ByteFile> file_;
};

constexpr Mode kAllModes[] = {Mode::kUnbounded, Mode::kPlain, Mode::kGuarded};

// ---- Sound data reads the same in every mode.

TEST_F(NodeTest, SoundTreesReadAlikeInEveryMode) {
    struct Row {
        const char* name;
        Item tree;
        const char* expected;
    };
    const Row rows[] = {
        {"flat",
         list({text("pos"), list({decimal(1.5f), decimal(-2.0f), decimal(0.25f)}), text("id"), whole(-7)}),
         "('pos' (1.5f -2f 0.25f) 'id' -7)"},
        {"empty_list", list({}), "()"},
        {"empty_text", list({text(""), whole(0)}), "('' 0)"},
        {"high_bytes", list({text("\xe9t\xe9"), whole(2147483647), whole(-2147483647 - 1)}),
         "('\xe9t\xe9' 2147483647 -2147483648)"},
        {"nested", list({list({list({whole(1)}), list({})}), text("x")}), "(((1) ()) 'x')"},
        {"whole_root", whole(42), "42"},
        {"text_root", text("abc"), "'abc'"},
    };
    for (const Row& row : rows) {
        const std::string bytes = encode(row.tree);
        kv3test::save_seed("fuzz_qrd_binary", std::string("sound_") + row.name, bytes);
        for (Mode mode : kAllModes) {
            SCOPED_TRACE(std::string(row.name) + " " + mode_name(mode));
            ReadResult r = read_bytes(bytes, mode);
            EXPECT_EQ(dump(*r.root), row.expected);
            EXPECT_EQ(r.used, bytes.size());
            EXPECT_EQ(r.end, static_cast<long>(bytes.size()));
            const qrdr::ReadingState& st = qrdr::reading_state();
            EXPECT_FALSE(st.broken || st.ran_past || st.bad_type || st.stopped || st.failed);
            EXPECT_EQ(st.defect_kind, 0);
            EXPECT_EQ(st.short_position, -1);
            EXPECT_FALSE(st.tail_seen);
            EXPECT_EQ(st.depth, 0);
        }
    }
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(NodeTest, CountsOfOneAndZeroReadAsEmptyLists) {
    for (Mode mode : kAllModes) {
        for (std::int32_t count : {0, 1}) {
            SCOPED_TRACE(std::string(mode_name(mode)) + " count " + std::to_string(count));
            const std::string bytes = encode(list({list_with_count(count), whole(9)}));
            ReadResult r = read_bytes(bytes, mode);
            ASSERT_EQ(r.root->type, qrdr::kList);
            ASSERT_EQ(count_of(*r.root), 3);
            const Node& inner = r.root->value.list[1];
            ASSERT_EQ(inner.type, qrdr::kList);
            // The plain reader keeps a count of 0; the guarded reader makes it 1.
            const std::int32_t expected = count == 0 && mode != Mode::kGuarded ? 0 : 1;
            EXPECT_EQ(count_of(inner), expected);
            EXPECT_EQ(inner.value.list[1].type, qrdr::kNone);
            EXPECT_EQ(dump(r.root->value.list[2]), "9");
            EXPECT_EQ(r.used, bytes.size());
        }
    }
}

// ---- Broken entries: plain and guarded, with the guarded record exactly.

TEST_F(NodeTest, BrokenEntriesTable) {
    struct Row {
        const char* name;
        std::string bytes;
        long bound;  // -1: the entry's end
        const char* plain_tree;
        const char* plain_flags;  // the flags set, of "broken ran_past bad_type" in that order
        std::uint32_t plain_used;
        const char* guarded_tree;
        std::uint32_t guarded_used;
        std::int32_t kind;
        long position;
        std::int32_t value;
        long short_position;
        std::int32_t short_declared;
        std::int32_t short_held;
    };
    const Row rows[] = {
        {"value_cut", encode(list({whole(5)})), 12, "(0)", "ran_past", 12, "()", 12, 1, 8, 0, 0, 1, 0},
        {"type_word_missing", encode(list_with_count(3, {whole(5)})), -1, "(5 0)", "ran_past", 16, "(5)", 16,
         1, 16, 0, 0, 2, 1},
        {"text_length_cut", encode(list({text("ab")})), 12, "(0)", "broken ran_past", 12, "()", 12, 1, 8, 0,
         0, 1, 0},
        {"text_negative", encode(list({text_with_length(-1), whole(3)})), -1, "(0 0)", "broken", 12, "()", 16,
         4, 8, -1, 0, 2, 0},
        {"text_past_bound", encode(list({text_with_length(5, "abc")})), -1, "(0)", "broken", 12, "()", 16, 4,
         8, 5, 0, 1, 0},
        {"text_ends_at_bound", encode(list({text("abc")})), -1, "('abc')", "", 19, "('abc')", 19, 0, 0, 0, -1,
         0, 0},
        {"count_cut", encode(list({list({})})), 12, "(0)", "ran_past", 12, "()", 12, 1, 8, 0, 0, 1, 0},
        {"negative_count", encode(list({list_with_count(-1), whole(2)})), -1, "((count=0) 0)", "broken", 16,
         "()", 16, 3, 8, -1, 0, 2, 0},
        {"bad_type", encode(list({whole(1), word(7), whole(2), text("abcdefgh")})), -1, "(1 ?7 2 'abcdefgh')",
         "bad_type", 40, "(1)", 20, 2, 16, 7, 0, 4, 1},
        {"count_4097_short", encode(list_with_count(4097, {whole(1)})), -1, "(count=0)", "broken", 8, "0", 8,
         3, 0, 4097, -1, 0, 0},
        {"inner_short", encode(list_with_count(4, {text("k"), list_with_count(4, {whole(1)})})), -1,
         "('k' (1 0 0) 0)", "ran_past", 33, "('k' (1))", 33, 1, 33, 0, 17, 3, 1},
    };
    for (const Row& row : rows) {
        // Bytes a reader must never take: a valid whole number 99 past the bound.
        const std::string file_bytes = row.bytes + encode(whole(99));
        const long bound = row.bound < 0 ? static_cast<long>(row.bytes.size()) : row.bound;
        kv3test::save_seed("fuzz_qrd_binary", std::string("broken_") + row.name, file_bytes);
        {
            SCOPED_TRACE(std::string(row.name) + " plain");
            ReadResult r = read_bytes(file_bytes, Mode::kPlain, bound);
            EXPECT_EQ(dump(*r.root), row.plain_tree);
            EXPECT_EQ(r.used, row.plain_used);
            EXPECT_LE(r.end, bound);
            const qrdr::ReadingState& st = qrdr::reading_state();
            std::string flags;
            if (st.broken) flags += " broken";
            if (st.ran_past) flags += " ran_past";
            if (st.bad_type) flags += " bad_type";
            EXPECT_EQ(flags.empty() ? flags : flags.substr(1), row.plain_flags);
            EXPECT_FALSE(st.stopped);
            EXPECT_EQ(st.defect_kind, 0);
            EXPECT_EQ(st.depth, 0);
        }
        {
            SCOPED_TRACE(std::string(row.name) + " guarded");
            ReadResult r = read_bytes(file_bytes, Mode::kGuarded, bound);
            EXPECT_EQ(dump(*r.root), row.guarded_tree);
            EXPECT_EQ(r.used, row.guarded_used);
            EXPECT_LE(r.end, bound);
            const qrdr::ReadingState& st = qrdr::reading_state();
            EXPECT_EQ(st.defect_kind, row.kind);
            EXPECT_EQ(st.stopped, row.kind != 0);
            // Only a root that itself failed leaves the failed flag set.
            EXPECT_EQ(st.failed, std::string(row.guarded_tree) == "0");
            if (row.kind != 0) {
                EXPECT_EQ(st.defect_position, row.position);
                EXPECT_EQ(st.defect_value, row.value);
            }
            EXPECT_EQ(st.short_position, row.short_position);
            EXPECT_EQ(st.short_declared, row.short_declared);
            EXPECT_EQ(st.short_held, row.short_held);
            EXPECT_FALSE(st.broken || st.ran_past || st.bad_type);
            EXPECT_EQ(st.depth, 0);
        }
    }
}

TEST_F(NodeTest, ListShortOfItemsBeforeTheIndex) {
    // A previous entry, then an entry whose list says 5 items and holds 3; the
    // archive's index follows at the bound.
    const std::string previous = encode(list({text("x")}));
    const std::string entry = encode(list_with_count(6, {whole(1), whole(2), whole(3)}));
    const std::string index = encode({whole(4), whole(5)});
    ByteFile file(previous + entry + index);
    const long start = static_cast<long>(previous.size());
    const long end = start + static_cast<long>(entry.size());

    ReadResult plain = read_root(file.get(), Mode::kPlain, start, end, end);
    EXPECT_EQ(dump(*plain.root), "(1 2 3 0 0)");
    EXPECT_TRUE(qrdr::reading_state().ran_past);
    EXPECT_FALSE(qrdr::reading_state().broken);
    EXPECT_EQ(plain.end, end);

    ReadResult guarded = read_root(file.get(), Mode::kGuarded, start, end, end);
    EXPECT_EQ(dump(*guarded.root), "(1 2 3)");
    EXPECT_EQ(guarded.used, entry.size());
    const qrdr::ReadingState& st = qrdr::reading_state();
    EXPECT_TRUE(st.stopped);
    EXPECT_FALSE(st.failed);
    EXPECT_EQ(st.defect_kind, 1);
    EXPECT_EQ(st.defect_position, 32);  // the fourth item's type word
    EXPECT_EQ(st.defect_value, 0);
    EXPECT_EQ(st.short_position, 0);
    EXPECT_EQ(st.short_declared, 5);
    EXPECT_EQ(st.short_held, 3);
    // The fourth item would start at the entry's end: the same list is the tail.
    EXPECT_TRUE(st.tail_seen);
    EXPECT_FALSE(st.tail_items_read);
    EXPECT_EQ(st.tail_position, 0);
    EXPECT_EQ(st.tail_declared, 5);
    EXPECT_EQ(st.tail_index, 3);
}

TEST_F(NodeTest, ItemsFromTheNextEntryStayInTheTree) {
    // Entry A says 2 items and holds 1; entry B follows; the bound is the end
    // of the archive's data, after both.
    const std::string previous = encode(list({text("x")}));
    const std::string a = encode(list_with_count(3, {text("k")}));
    const std::string b = encode(list({whole(7), decimal(0.5f)}));
    const std::string index = encode(whole(99));
    ByteFile file(previous + a + b + index);
    const long start = static_cast<long>(previous.size());
    const long end = start + static_cast<long>(a.size());
    const long bound = end + static_cast<long>(b.size());

    for (Mode mode : {Mode::kPlain, Mode::kGuarded}) {
        SCOPED_TRACE(mode_name(mode));
        ReadResult r = read_root(file.get(), mode, start, end, bound);
        EXPECT_EQ(dump(*r.root), "('k' (7 0.5f))");
        EXPECT_EQ(r.end, bound);
        EXPECT_EQ(r.used, a.size() + b.size());
        const qrdr::ReadingState& st = qrdr::reading_state();
        EXPECT_FALSE(st.broken || st.ran_past || st.bad_type);
        EXPECT_FALSE(st.stopped);
        EXPECT_EQ(st.short_position, -1);
        if (mode == Mode::kGuarded) {
            EXPECT_TRUE(st.tail_seen);
            EXPECT_TRUE(st.tail_items_read);
            EXPECT_EQ(st.tail_position, 0);
            EXPECT_EQ(st.tail_declared, 2);
            EXPECT_EQ(st.tail_index, 1);
        }
    }
}

TEST_F(NodeTest, CountOf4096IsTakenWith4097TheLimit) {
    // 4096 with one item and nothing after it: taken; the plain reader fills
    // the rest with whole number 0.
    {
        const std::string bytes = encode(list_with_count(4096, {whole(1)}));
        ReadResult plain = read_bytes(bytes, Mode::kPlain);
        ASSERT_EQ(count_of(*plain.root), 4096);
        EXPECT_TRUE(qrdr::reading_state().ran_past);
        EXPECT_FALSE(qrdr::reading_state().broken);
        EXPECT_EQ(dump(plain.root->value.list[1]), "1");
        for (int i = 2; i < 4096; ++i) ASSERT_EQ(dump(plain.root->value.list[i]), "0") << i;

        ReadResult guarded = read_bytes(bytes, Mode::kGuarded);
        EXPECT_EQ(dump(*guarded.root), "(1)");
        EXPECT_EQ(qrdr::reading_state().defect_kind, 1);
        EXPECT_EQ(qrdr::reading_state().defect_position, 16);
        EXPECT_EQ(qrdr::reading_state().short_declared, 4095);
        EXPECT_EQ(qrdr::reading_state().short_held, 1);
    }
    // 4097 whose 4096 items fill the data exactly is taken by both readers;
    // one byte less and it is a count no file could hold.
    {
        std::vector<Item> items;
        for (int i = 0; i < 4096; ++i) items.push_back(whole(i));
        const std::string bytes = encode(list(items));
        ASSERT_EQ(count_of(*read_bytes(bytes, Mode::kPlain).root), 4097);
        for (Mode mode : kAllModes) {
            SCOPED_TRACE(mode_name(mode));
            ReadResult r = read_bytes(bytes, mode);
            ASSERT_EQ(r.root->type, qrdr::kList);
            EXPECT_EQ(count_of(*r.root), 4097);
            EXPECT_EQ(dump(r.root->value.list[4096]), "4095");
            EXPECT_EQ(r.used, bytes.size());
        }
        const long one_less = static_cast<long>(bytes.size()) - 1;
        ReadResult plain = read_bytes(bytes, Mode::kPlain, one_less);
        EXPECT_EQ(dump(*plain.root), "(count=0)");
        EXPECT_TRUE(qrdr::reading_state().broken);
        ReadResult guarded = read_bytes(bytes, Mode::kGuarded, one_less);
        EXPECT_EQ(dump(*guarded.root), "0");
        EXPECT_EQ(qrdr::reading_state().defect_kind, 3);
        EXPECT_EQ(qrdr::reading_state().defect_value, 4097);
        EXPECT_TRUE(qrdr::reading_state().failed);
    }
}

TEST_F(NodeTest, NestingOf64ReadsAnd65IsRefused) {
    const std::string deep64 = encode(nested(64, {whole(5)}));
    for (Mode mode : kAllModes) {
        SCOPED_TRACE(mode_name(mode));
        ReadResult r = read_bytes(deep64, mode);
        const std::string text = dump(*r.root);
        EXPECT_EQ(text, std::string(64, '(') + "5" + std::string(64, ')'));
        EXPECT_FALSE(qrdr::reading_state().broken || qrdr::reading_state().stopped);
    }

    // 65 levels, then a whole number after the deepest list in the outermost.
    Item tree = nested(65, {whole(5)});
    tree.items.push_back(whole(8));
    const std::string deep65 = encode(tree);
    kv3test::save_seed("fuzz_qrd_binary", "nested_65", deep65);
    {
        ReadResult r = read_bytes(deep65, Mode::kPlain);
        // The 65th list reads as count 0; every node after it as whole number 0.
        EXPECT_EQ(dump(*r.root), std::string(64, '(') + "(count=0)" + std::string(63, ')') + " 0)");
        EXPECT_TRUE(qrdr::reading_state().broken);
    }
    {
        ReadResult r = read_bytes(deep65, Mode::kUnbounded);
        // Without a bound nothing is flagged and reading goes on after the refused list's count.
        EXPECT_EQ(dump(*r.root), std::string(64, '(') + "(count=0)" + std::string(63, ')') + " 5)");
    }
    {
        ReadResult r = read_bytes(deep65, Mode::kGuarded);
        EXPECT_EQ(dump(*r.root), std::string(64, '(') + std::string(64, ')'));
        const qrdr::ReadingState& st = qrdr::reading_state();
        EXPECT_EQ(st.defect_kind, 5);
        EXPECT_EQ(st.defect_position, 64 * 8);
        EXPECT_EQ(st.defect_value, 2);
        EXPECT_EQ(st.short_position, 63 * 8);
        EXPECT_EQ(st.short_declared, 1);
        EXPECT_EQ(st.short_held, 0);
        EXPECT_EQ(st.depth, 0);
    }
}

TEST_F(NodeTest, DeepNestingWithoutABoundStopsAt64Levels) {
    const std::string bytes = encode(nested(5000, {whole(1)}));
    ReadResult r = read_bytes(bytes, Mode::kUnbounded);
    int levels = 0;
    const Node* n = r.root.get();
    while (n->type == qrdr::kList && count_of(*n) >= 2) {
        ++levels;
        n = &n->value.list[1];
    }
    EXPECT_EQ(levels, 64);
    EXPECT_EQ(dump(*n), "(count=0)");
    EXPECT_EQ(qrdr::reading_state().depth, 0);
}

TEST_F(NodeTest, HugeCountsAllocateNothingBig) {
    // A 20-byte file whose list claims 0x7fffffff items.
    const std::string bytes = encode({list_with_count(0x7fffffff), whole(1), word(0)});
    ASSERT_EQ(bytes.size(), 20u);
    kv3test::save_seed("fuzz_qrd_binary", "huge_count", bytes);
    for (Mode mode : {Mode::kUnbounded, Mode::kPlain}) {
        SCOPED_TRACE(mode_name(mode));
        ReadResult r = read_bytes(bytes, mode);
        EXPECT_EQ(dump(*r.root), "(count=0)");
        EXPECT_EQ(r.used, 8u);
    }
    ReadResult guarded = read_bytes(bytes, Mode::kGuarded);
    EXPECT_EQ(dump(*guarded.root), "0");
    EXPECT_EQ(qrdr::reading_state().defect_kind, 3);
    EXPECT_EQ(qrdr::reading_state().defect_value, 0x7fffffff);

    // Without a bound a negative count is an empty list too, and a count the
    // file could hold up to 4096 reads what is there and whole number 0 past
    // the file's end, with no report.
    ReadResult negative = read_bytes(encode(list_with_count(-5, {whole(1)})), Mode::kUnbounded);
    EXPECT_EQ(dump(*negative.root), "(count=0)");
    ReadResult past_end = read_bytes(encode(list_with_count(5, {whole(1)})), Mode::kUnbounded);
    EXPECT_EQ(dump(*past_end.root), "(1 0 0 0)");
    EXPECT_TRUE(g_reports.empty());
    // A count just above 4096 that the file cannot hold, without a bound.
    ReadResult above = read_bytes(encode(list_with_count(4097, {whole(1)})), Mode::kUnbounded);
    EXPECT_EQ(dump(*above.root), "(count=0)");
}

// Lists that claim more items than the data holds are padded with whole
// number 0 only up to a limit per root, so a small file of many such lists
// cannot make the reader build thousands of times its own size.
TEST_F(NodeTest, ShortListsCannotAmplifyTheTree) {
    // Sixty nested lists each claiming `count` items, then sixty siblings doing the same.
    const auto shapes_of = [](std::int32_t count) {
        Item chain = list_with_count(count);
        for (int i = 0; i < 59; ++i) chain = list_with_count(count, {chain});
        std::vector<Item> siblings;
        for (int i = 0; i < 60; ++i) siblings.push_back(list_with_count(count));
        return std::vector<std::string>{encode(chain), encode(list_with_count(count, siblings))};
    };
    // The fuzz target's seeds claim 8 items a list: a tree padded to the limit
    // costs its every input milliseconds, and a mutated count reaches the limit.
    for (const std::string& bytes : shapes_of(8))
        kv3test::save_seed("fuzz_qrd_binary", "short_lists_" + std::to_string(bytes.size()), bytes);
    for (const std::string& bytes : shapes_of(4096)) {
        for (Mode mode : kAllModes) {
            SCOPED_TRACE(mode_name(mode));
            ReadResult r = read_bytes(bytes, mode);
            qrdr::set_node_free_hook(&count_free);
            g_freed = 0;
            r.root.reset();
            qrdr::set_node_free_hook(nullptr);
            // One list may keep its full 4096 items; the rest keep what the data holds.
            EXPECT_GT(g_freed, 60);
            EXPECT_LT(g_freed, 3 * 4096);
        }
    }
    // A single short list still keeps its full count, as the old data needs.
    ReadResult one = read_bytes(encode(list_with_count(6, {whole(1), whole(2)})), Mode::kPlain);
    EXPECT_EQ(dump(*one.root), "(1 2 0 0 0)");
}

TEST_F(NodeTest, NegativeTextLength) {
    const std::string bytes = encode(list({text_with_length(-1), whole(3)}));
    ReadResult unbounded = read_bytes(bytes, Mode::kUnbounded);
    EXPECT_EQ(dump(*unbounded.root), "('' 3)");
    EXPECT_EQ(unbounded.used, bytes.size());
    // With a bound it is broken (plain) or defect 4 (guarded): see the table.
    EXPECT_EQ(dump(*read_bytes(bytes, Mode::kPlain).root), "(0 0)");
    EXPECT_EQ(dump(*read_bytes(bytes, Mode::kGuarded).root), "()");
    EXPECT_EQ(qrdr::reading_state().defect_kind, 4);
}

TEST_F(NodeTest, TextLongerThanTheFileIsClampedWithoutABound) {
    const std::string bytes = encode(list({text_with_length(100, "abc")}));
    ReadResult r = read_bytes(bytes, Mode::kUnbounded);
    EXPECT_EQ(dump(*r.root), "('abc')");
    EXPECT_EQ(r.used, bytes.size());
}

TEST_F(NodeTest, InvalidTypeWordsAreReportedOncePerOccurrence) {
    const std::string bytes = encode(list({word(7), whole(1), word(0), whole(2)}));
    for (Mode mode : {Mode::kUnbounded, Mode::kPlain}) {
        SCOPED_TRACE(mode_name(mode));
        g_reports.clear();
        ReadResult r = read_bytes(bytes, mode);
        // Each invalid node keeps its word; reading goes on from the next four bytes.
        EXPECT_EQ(dump(*r.root), "(?7 1 ?0 2)");
        EXPECT_EQ(r.used, 8u + 0 + 8 + 0 + 8);
        EXPECT_EQ(r.end, static_cast<long>(bytes.size()));
        EXPECT_EQ(qrdr::reading_state().bad_type, mode == Mode::kPlain);
        ASSERT_EQ(g_reports.size(), 2u);
        for (const Report& report : g_reports) {
            EXPECT_EQ(report.kind, 1024u);
            EXPECT_EQ(report.source, "qReader\\qreader");
            EXPECT_EQ(report.line, 1204);
            EXPECT_EQ(report.message, "Invalid reader node type in qRdrReadNode");
        }
    }
    // The guarded reader stops at the first.
    g_reports.clear();
    ReadResult guarded = read_bytes(bytes, Mode::kGuarded);
    EXPECT_EQ(dump(*guarded.root), "()");
    EXPECT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(qrdr::reading_state().defect_kind, 2);
    EXPECT_EQ(qrdr::reading_state().defect_value, 7);
    EXPECT_EQ(qrdr::reading_state().defect_position, 8);
}

TEST_F(NodeTest, InvalidRootTypeWord) {
    const std::string bytes = encode({word(9), whole(1)});
    kv3test::save_seed("fuzz_qrd_binary", "bad_root", bytes);
    // Guarded: the root itself failed; nothing of the entry is usable.
    ReadResult guarded = read_bytes(bytes, Mode::kGuarded);
    EXPECT_EQ(dump(*guarded.root), "0");
    EXPECT_TRUE(qrdr::reading_state().failed);
    EXPECT_TRUE(qrdr::reading_state().stopped);
    EXPECT_EQ(qrdr::reading_state().defect_kind, 2);
    EXPECT_EQ(qrdr::reading_state().defect_position, 0);
    EXPECT_EQ(guarded.used, 4u);
    // Plain: the node of no kind is returned.
    ReadResult plain = read_bytes(bytes, Mode::kPlain);
    EXPECT_EQ(dump(*plain.root), "?9");
    EXPECT_EQ(plain.used, 0u);
    EXPECT_EQ(plain.end, 4);
    EXPECT_TRUE(qrdr::reading_state().bad_type);
    EXPECT_EQ(g_reports.size(), 2u);
}

TEST_F(NodeTest, EverythingAfterTheFirstDefectFailsAtOnce) {
    // The defect is deep inside; each enclosing list ends right after the item
    // that holds it, and nothing after it is read.
    const Item tree =
        list({whole(1), list({text("a"), list({whole(2), word(6), whole(3)}), text("b")}), whole(4)});
    const std::string bytes = encode(tree);
    ReadResult r = read_bytes(bytes, Mode::kGuarded);
    EXPECT_EQ(dump(*r.root), "(1 ('a' (2)))");
    const qrdr::ReadingState& st = qrdr::reading_state();
    EXPECT_EQ(st.defect_kind, 2);
    EXPECT_EQ(st.defect_position, 8 + 8 + 8 + 9 + 8 + 8);
    // The innermost list around the failing node.
    EXPECT_EQ(st.short_position, 8 + 8 + 8 + 9);
    EXPECT_EQ(st.short_declared, 3);
    EXPECT_EQ(st.short_held, 1);
    EXPECT_FALSE(st.failed);
    // A later guarded read with the state left stopped fails at once.
    Tree other(qrdr::new_nodes(qrdr::kList, 1));
    std::fseek(file_->get(), 0, SEEK_SET);
    EXPECT_EQ(qrdr::read_node_guarded(file_->get(), other.get()), 0u);
    EXPECT_TRUE(st.failed);
    EXPECT_EQ(dump(*other), "0");
}

TEST_F(NodeTest, ReaderFollowsTheFixesSwitchOnlyWithABound) {
    const std::string bytes = encode(list({whole(1), word(7)}));
    file_ = std::make_unique<ByteFile>(bytes);
    const long size = static_cast<long>(bytes.size());
    auto read_with = [&](long bound, std::uint8_t fixes) {
        qrdr::reset_reading_state(bound, 0, size);
        korv3::switches().fixes = fixes;
        std::fseek(file_->get(), 0, SEEK_SET);
        Tree root(qrdr::new_nodes(qrdr::kList, 1));
        qRdrReadNode(file_->get(), root.get());
        return dump(*root);
    };
    EXPECT_EQ(read_with(size, 1), "(1)");     // guarded
    EXPECT_EQ(read_with(size, 0), "(1 ?7)");  // plain
    EXPECT_EQ(read_with(-1, 1), "(1 ?7)");    // plain, no bound
    EXPECT_EQ(qRdrReadNode(nullptr, nullptr), 0u);
}

// ---- Allocation and freeing.

TEST_F(NodeTest, NewListArrayIsClosedAndZeroed) {
    for (std::int32_t count : {-3, 0, 1, 2, 5}) {
        Node* array = qrdr::new_list_array(count);
        const std::int32_t elements = (count < 1 ? 1 : count) + 1;
        for (std::int32_t i = 0; i < elements; ++i) {
            EXPECT_EQ(array[i].type, qrdr::kNone);
            EXPECT_EQ(array[i].value.raw, 0u);
        }
        std::free(array);
    }
    Node* nodes = qrdr::new_nodes(qrdr::kText, 3);
    EXPECT_EQ(nodes[0].type, qrdr::kText);
    EXPECT_EQ(nodes[1].type, qrdr::kNone);
    std::free(nodes);
}

TEST_F(NodeTest, FreeingVisitsEveryNodeOnce) {
    qrdr::free_node(nullptr);  // does nothing
    EXPECT_EQ(qrdr::free_children(nullptr), qrdr::kNone);

    qrdr::set_node_free_hook(&count_free);
    EXPECT_EQ(*qrdr::node_free_hook(), &count_free);
    const std::string bytes = encode(list({text("a"), list({whole(1), decimal(2.5f), text("b")}), list({})}));
    ReadResult r = read_bytes(bytes, Mode::kUnbounded);
    Node* root = r.root.release();
    // root; its count, 'a', the two lists; the inner count and three items; the
    // empty list's count.
    EXPECT_EQ(qrdr::free_children(root), qrdr::kList);
    EXPECT_EQ(g_freed, 1 + 4 + 4 + 1);
    EXPECT_EQ(root->value.list, nullptr);
    EXPECT_EQ(root->type, qrdr::kList);
    std::free(root);

    g_freed = 0;
    Node text{};
    text.type = qrdr::kText;
    text.value.text = static_cast<char*>(std::calloc(4, 1));
    EXPECT_EQ(qrdr::free_children(&text), qrdr::kText);
    EXPECT_EQ(text.value.text, nullptr);
    EXPECT_EQ(g_freed, 1);

    // Installing none clears the slot.
    qrdr::set_node_free_hook(nullptr);
    EXPECT_EQ(*qrdr::node_free_hook(), nullptr);
    g_freed = 0;
    ReadResult again = read_bytes(bytes, Mode::kUnbounded);
    again.root.reset();
    EXPECT_EQ(g_freed, 0);
}

TEST_F(NodeTest, PartialTreesFreeCleanly) {
    // Trees cut short by each reader free every text and array they hold
    // (AddressSanitizer checks the rest).
    const std::string bytes = encode(list_with_count(6, {text("a"), list({text("b"), word(5)}), text("c")}));
    for (Mode mode : kAllModes) {
        for (long bound : {14L, 25L, -1L}) {
            ReadResult r = read_bytes(bytes, mode, bound);
            r.root.reset();
        }
    }
}

// ---- Entries read from memory: exactly the file readers' trees, or refused.

// A fixed pseudo-random sequence for the generated entries.
struct Sequence {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint32_t below(std::uint32_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33) % n;
    }
};

Item random_tree(Sequence& seq, int depth) {
    switch (seq.below(depth >= 4 ? 3 : 4)) {
        case 0:
            return whole(static_cast<std::int32_t>(seq.below(2000)) - 1000);
        case 1:
            return decimal(static_cast<float>(seq.below(1000)) / 8.0f);
        case 2:
            return text(std::string(seq.below(12), static_cast<char>('a' + seq.below(26))));
        default: {
            std::vector<Item> items;
            for (std::uint32_t i = 0, n = seq.below(5); i < n; ++i)
                items.push_back(random_tree(seq, depth + 1));
            return list(std::move(items));
        }
    }
}

// An entry built apart on a thread of its own: whether it read cleanly, and
// the tree (empty when not).
bool build_on_a_thread(const std::string& entry, qrdr::DetachedTree& tree) {
    bool clean = false;
    std::thread([&] {
        clean =
            qrdr::build_detached(reinterpret_cast<const unsigned char*>(entry.data()), entry.size(), tree);
    }).join();
    return clean;
}

// The same entry built apart on another thread and taken in: what
// read_clean_entry gives for it, clean or not (a tree refused holds nothing).
void expect_built_apart_as_read(const std::string& entry, bool clean, const Node& read, std::uint32_t used) {
    qrdr::DetachedTree tree;
    ASSERT_EQ(build_on_a_thread(entry, tree), clean);
    if (!clean) {
        EXPECT_TRUE(tree.blocks.empty());
        EXPECT_EQ(tree.root.type, qrdr::kNone);
        return;
    }
    Tree taken(qrdr::new_nodes(qrdr::kList, 1));
    std::uint32_t taken_used = 0;
    ASSERT_TRUE(qrdr::adopt_detached(tree, taken.get(), &taken_used));
    EXPECT_TRUE(tree.blocks.empty());
    EXPECT_EQ(dump(*taken), dump(read));
    EXPECT_EQ(taken_used, used);
}

TEST_F(NodeTest, EntriesReadFromMemoryAsTheFileReadersReadThem) {
    // Sound entries, then the same cut short, with a byte changed, or with a
    // list count raised, each followed by bytes of a "next entry" that the
    // file readers may read on into. Whatever the memory reader takes must be
    // exactly the tree, the byte count and the clean reading state of both
    // file readers; what it refuses it leaves empty.
    Sequence seq;
    int sound = 0;
    int taken = 0;
    for (int n = 0; n < 600; ++n) {
        std::string entry = encode(random_tree(seq, 0));
        const int variant = n % 4;
        if (variant == 1) {
            entry.resize(seq.below(static_cast<std::uint32_t>(entry.size())));
        } else if (variant == 2) {
            entry[seq.below(static_cast<std::uint32_t>(entry.size()))] = static_cast<char>(seq.below(256));
        } else if (variant == 3 && entry.size() >= 8 && entry[0] == 4) {
            entry[4] = static_cast<char>(entry[4] + 1 + seq.below(3));
        }
        const std::string next = encode(list({whole(7), text("next")}));
        const std::string bytes = entry + next;
        SCOPED_TRACE("case " + std::to_string(n) + " variant " + std::to_string(variant));

        Tree in_memory(qrdr::new_nodes(qrdr::kList, 1));
        std::uint32_t used = 0;
        const bool clean = qrdr::read_clean_entry(reinterpret_cast<const unsigned char*>(entry.data()),
                                                  entry.size(), in_memory.get(), &used);
        if (variant == 0) {
            ++sound;
            EXPECT_TRUE(clean);
        }
        expect_built_apart_as_read(entry, clean, *in_memory, used);
        if (!clean) {
            EXPECT_EQ(in_memory->type, qrdr::kNone);
            continue;
        }
        ++taken;
        file_ = std::make_unique<ByteFile>(bytes);
        for (Mode mode : {Mode::kPlain, Mode::kGuarded}) {
            SCOPED_TRACE(mode_name(mode));
            ReadResult r = read_root(file_->get(), mode, 0, static_cast<long>(entry.size()),
                                     static_cast<long>(bytes.size()));
            EXPECT_EQ(dump(*in_memory), dump(*r.root));
            EXPECT_EQ(used, r.used);
            const qrdr::ReadingState& st = qrdr::reading_state();
            EXPECT_FALSE(st.broken || st.ran_past || st.bad_type || st.stopped || st.failed);
            EXPECT_FALSE(st.tail_seen);
        }
    }
    EXPECT_EQ(sound, 150);
    EXPECT_GT(taken, sound);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(NodeTest, ListsOfNumbersReadFromMemoryAsFromTheFile) {
    // Lists that begin with numbers, which the memory reader writes in a loop
    // of their own: all numbers (up to and past the twelve items it knows to
    // fit), numbers then another node, nested, last in the entry, and counts
    // raised past the items, each before enough bytes that the reader's run
    // meets them. Whatever the memory reader takes must be the guarded file
    // reader's tree and byte count; the sound rows it must take.
    std::vector<Item> numbers;
    for (int k = 0; k < 20; ++k) numbers.push_back(k % 3 == 0 ? decimal(0.25f * k) : whole(k - 7));
    const auto first = [&](std::size_t n) { return std::vector<Item>(numbers.begin(), numbers.begin() + n); };
    const std::string padding(120, 'p');
    struct Row {
        const char* name;
        std::string entry;
        bool sound;
    };
    std::vector<Item> then_text = first(3);
    then_text.push_back(text("mid"));
    then_text.push_back(whole(4));
    std::vector<Item> then_list = first(2);
    then_list.push_back(list(first(3)));
    then_list.push_back(decimal(1.5f));
    const Row rows[] = {
        {"two", encode(list({list(first(2)), text(padding)})), true},
        {"twelve", encode(list({list(first(12)), text(padding)})), true},
        {"thirteen", encode(list({list(first(13)), text(padding)})), true},
        {"fourteen", encode(list({list(first(14)), text(padding)})), true},
        {"twenty", encode(list({text("k"), list(first(20)), text(padding)})), true},
        {"then_text", encode(list({list(then_text), text(padding)})), true},
        {"then_list", encode(list({list(then_list), text(padding)})), true},
        {"nested", encode(list({list({list(first(3)), list(first(4))}), text(padding)})), true},
        {"last", encode(list({text(padding), list(first(5))})), true},
        {"count_raised", encode(list({list_with_count(6, first(3)), text("a"), whole(1), text(padding)})),
         false},
        {"count_past_end", encode(list({text(padding), list_with_count(9, first(4))})), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tree in_memory(qrdr::new_nodes(qrdr::kList, 1));
        std::uint32_t used = 0;
        const bool clean = qrdr::read_clean_entry(reinterpret_cast<const unsigned char*>(row.entry.data()),
                                                  row.entry.size(), in_memory.get(), &used);
        if (row.sound) {
            EXPECT_TRUE(clean);
        }
        expect_built_apart_as_read(row.entry, clean, *in_memory, used);
        if (!clean) {
            EXPECT_EQ(in_memory->type, qrdr::kNone);
            continue;
        }
        file_ = std::make_unique<ByteFile>(row.entry);
        ReadResult r = read_root(file_->get(), Mode::kGuarded, 0, static_cast<long>(row.entry.size()),
                                 static_cast<long>(row.entry.size()));
        EXPECT_EQ(dump(*in_memory), dump(*r.root));
        EXPECT_EQ(used, r.used);
    }
}

TEST_F(NodeTest, EntriesInMemoryRefuseWhatTheFileReadersExplain) {
    // Each of these reads differently from a file (a defect, a count kept or
    // changed, reading on past the entry), so the memory reader leaves it to
    // the file readers; the pieces it made on the way are freed (AddressSanitizer).
    const std::string rows[] = {
        encode(list({text("a"), list_with_count(0), whole(1)})),
        encode(list_with_count(-1)),
        encode(list_with_count(5, {text("a"), whole(1)})),
        encode(list({text_with_length(40, "short")})),
        encode(list({text("a"), word(9), whole(1)})),
        encode(nested(65)),
        encode(list({text("a"), list({text("b"), text("c")})})).substr(0, 30),
        std::string("\x04\x00\x00"),
    };
    for (std::size_t n = 0; n < std::size(rows); ++n) {
        SCOPED_TRACE("row " + std::to_string(n));
        const std::string& bytes = rows[n];
        Tree root(qrdr::new_nodes(qrdr::kList, 1));
        std::uint32_t used = 99;
        EXPECT_FALSE(qrdr::read_clean_entry(reinterpret_cast<const unsigned char*>(bytes.data()),
                                            bytes.size(), root.get(), &used));
        EXPECT_EQ(root->type, qrdr::kNone);
        EXPECT_EQ(used, 99u);
        expect_built_apart_as_read(bytes, false, *root, used);
    }
    // Sixty-four levels are read.
    const std::string deep = encode(nested(64));
    Tree root(qrdr::new_nodes(qrdr::kList, 1));
    std::uint32_t used = 0;
    EXPECT_TRUE(qrdr::read_clean_entry(reinterpret_cast<const unsigned char*>(deep.data()), deep.size(),
                                       root.get(), &used));
    EXPECT_EQ(used, deep.size());
}

TEST_F(NodeTest, TextsOfEveryLengthReadFromMemoryAsFromTheFile) {
    // Texts around the lengths the memory reader copies in fixed runs, and
    // past the size it carves from shared blocks, with the entry ending just
    // after the text (no bytes beyond it to copy) or with more items after it.
    for (std::size_t length : {0u,  1u,  7u,  8u,  15u, 16u,  17u,  31u,  32u,    33u,    63u,
                               64u, 65u, 95u, 96u, 97u, 127u, 128u, 300u, 16383u, 16384u, 20000u}) {
        std::string body;
        for (std::size_t k = 0; k < length; ++k) body += static_cast<char>('a' + (k * 7 + length) % 26);
        for (bool last : {true, false}) {
            SCOPED_TRACE("length " + std::to_string(length) + (last ? " at the end" : " before more"));
            const std::string entry =
                last ? encode(list({whole(3), text(body)}))
                     : encode(list({text(body), list({text(body), decimal(1.5f)}), text("after")}));
            Tree in_memory(qrdr::new_nodes(qrdr::kList, 1));
            std::uint32_t used = 0;
            ASSERT_TRUE(qrdr::read_clean_entry(reinterpret_cast<const unsigned char*>(entry.data()),
                                               entry.size(), in_memory.get(), &used));
            EXPECT_EQ(used, entry.size());
            expect_built_apart_as_read(entry, true, *in_memory, used);
            const std::string expected =
                last ? "(3 '" + body + "')" : "('" + body + "' ('" + body + "' 1.5f) 'after')";
            EXPECT_EQ(dump(*in_memory), expected);
        }
    }
}

TEST_F(NodeTest, TreesOfMixedPiecesFreeWithoutAHook) {
    // A tree read from memory whose pieces come and go: a text replaced by one
    // of its own, a list moved into a tree of separate allocations, a list
    // array and a text emptied. Each tree frees every piece once
    // (AddressSanitizer reports a leak or a second free).
    std::vector<Item> records;
    for (int r = 0; r < 40; ++r)
        records.push_back(list({text("name"), text(std::string(static_cast<std::size_t>(r), 'x')),
                                list({whole(r), decimal(0.5f), list({text("deep")})}), whole(r)}));
    const std::string entry = encode(list(std::move(records)));
    Tree read(qrdr::new_nodes(qrdr::kList, 1));
    std::uint32_t used = 0;
    ASSERT_TRUE(qrdr::read_clean_entry(reinterpret_cast<const unsigned char*>(entry.data()), entry.size(),
                                       read.get(), &used));
    Node* items = read->value.list;
    ASSERT_EQ(items[0].value.i, 41);

    Node* first = items[1].value.list;
    qrdr::free_piece(first[1].value.text);
    first[1].value.text = static_cast<char*>(std::calloc(8, 1));
    std::memcpy(first[1].value.text, "own", 4);

    Tree other(qrdr::new_nodes(qrdr::kList, 1));
    other->value.list = qrdr::new_list_array(2);
    other->value.list[0].type = qrdr::kWhole;
    other->value.list[0].value.i = 2;
    Node* moved = &items[2].value.list[3];
    other->value.list[1] = *moved;
    moved->type = qrdr::kWhole;
    moved->value.raw = 0;

    Node* third = items[3].value.list;
    EXPECT_EQ(qrdr::free_children(&third[3]), qrdr::kList);
    EXPECT_EQ(third[3].value.list, nullptr);
    qrdr::free_piece(third[2].value.text);
    third[2].value.text = nullptr;

    EXPECT_EQ(dump(other->value.list[1]), "(1 0.5f ('deep'))");
    read.reset();
    EXPECT_EQ(dump(*other), "((1 0.5f ('deep')))");
}

// ---- Trees of entries read from memory: freed in one step while they stay as
// read, piece by piece once a piece went or came (AddressSanitizer reports a
// leak, a second free or a read of freed memory).

// The nodes a free walk visits: the node, and for a list its array's elements
// 0 to C - 1, each followed by what it holds.
int count_nodes(const Node& node) {
    int n = 1;
    if (node.type == qrdr::kList && node.value.list != nullptr)
        for (std::int32_t i = 0; i < node.value.list[0].value.i; ++i) n += count_nodes(node.value.list[i]);
    return n;
}

Tree read_from_memory(const std::string& entry) {
    Tree tree(qrdr::new_nodes(qrdr::kList, 1));
    std::uint32_t used = 0;
    EXPECT_TRUE(qrdr::read_clean_entry(reinterpret_cast<const unsigned char*>(entry.data()), entry.size(),
                                       tree.get(), &used));
    EXPECT_EQ(used, entry.size());
    return tree;
}

// The entry built apart on another thread, then taken in.
Tree built_apart(const std::string& entry) {
    qrdr::DetachedTree detached;
    EXPECT_TRUE(build_on_a_thread(entry, detached));
    Tree tree(qrdr::new_nodes(qrdr::kList, 1));
    std::uint32_t used = 0;
    EXPECT_TRUE(qrdr::adopt_detached(detached, tree.get(), &used));
    EXPECT_EQ(used, entry.size());
    return tree;
}

// The two ways an entry's tree is made from its bytes in memory: read by the
// loader, or built ahead on another thread and taken in; each frees alike.
struct MadeFromMemory {
    const char* name;
    Tree (*make)(const std::string& entry);
};
const MadeFromMemory kMadeFromMemory[] = {{"read", &read_from_memory}, {"built apart", &built_apart}};

// Records long enough that the reader's run of numbers, short texts and lists
// takes them, texts of 16 bytes and more among them.
std::string records_entry() {
    std::vector<Item> records;
    for (int r = 0; r < 4; ++r)
        records.push_back(list({text("name"), text(std::string(static_cast<std::size_t>(10 + 9 * r), 'n')),
                                list({decimal(0.5f * static_cast<float>(r)), whole(r)}), text("desc"),
                                text(std::string(static_cast<std::size_t>(20 + 15 * r), 'd'))}));
    return encode(list(std::move(records)));
}

std::string record_dump(int r) {
    return "('name' '" + std::string(static_cast<std::size_t>(10 + 9 * r), 'n') + "' (" +
           dump(Node{qrdr::kDecimal, {.f = 0.5f * static_cast<float>(r)}}) + " " + std::to_string(r) +
           ") 'desc' '" + std::string(static_cast<std::size_t>(20 + 15 * r), 'd') + "')";
}

TEST_F(NodeTest, EntryTreesFreeWholeOrPieceByPiece) {
    // Each edit leaves the tree to be freed with its root (no hook); what an
    // edit moved out is then still whole, and freed on its own.
    struct Case {
        const char* name;
        // Changes the tree; may move a part of it into `kept` (else leaves it kNone).
        void (*edit)(Node* root, Node* kept);
        const char* kept_dump;  // dump of `kept` after the root is freed, or null
    };
    const Case cases[] = {
        {"as read", [](Node*, Node*) {}, nullptr},
        {"a record freed alone",
         [](Node* root, Node*) { EXPECT_EQ(qrdr::free_children(&root->value.list[2]), qrdr::kList); },
         nullptr},
        {"a text freed alone",
         [](Node* root, Node*) {
             Node& text = root->value.list[1].value.list[2];
             qrdr::free_piece(text.value.text);
             text.value.text = nullptr;
         },
         nullptr},
        {"a record removed", [](Node* root, Node*) { EXPECT_TRUE(qrdr::node_remove_items(root, 3, 1)); },
         nullptr},
        {"a record moved out with node_replace",
         [](Node* root, Node* kept) { qrdr::node_replace(kept, &root->value.list[2]); }, "record 1"},
        {"a record moved out by hand, told",
         [](Node* root, Node* kept) {
             Node& record = root->value.list[4];
             *kept = record;
             record = Node{};
             qrdr::note_tree_edit(&record);
         },
         "record 3"},
        {"a text of its own replacing one",
         [](Node* root, Node*) {
             Node own = qrdr::make_text_node("own");
             qrdr::node_replace(&root->value.list[1].value.list[1], &own);
         },
         nullptr},
        {"items of their own inserted",
         [](Node* root, Node*) {
             const Node items[] = {qrdr::make_text_node("added"), qrdr::make_int_node(5)};
             EXPECT_TRUE(qrdr::node_insert_items(&root->value.list[1], 2, items));
         },
         nullptr},
        {"a record moved into a list of its own",
         [](Node* root, Node* kept) {
             Node items[] = {root->value.list[3]};
             *kept = qrdr::make_list_node(items);
             root->value.list[3] = Node{};
         },
         "(record 2)"},
        {"the whole array moved to another root",
         [](Node* root, Node* kept) {
             *kept = *root;
             root->value.list = nullptr;
         },
         "all"},
    };
    const std::string entry = records_entry();
    std::string all = "(";
    for (int r = 0; r < 4; ++r) {
        if (r > 0) all += " ";
        all += record_dump(r);
    }
    all += ")";
    for (const MadeFromMemory& made : kMadeFromMemory)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(made.name) + ": " + c.name);
            Tree root = made.make(entry);
            ASSERT_EQ(dump(*root), all);
            Node kept{};
            c.edit(root.get(), &kept);
            root.reset();
            if (c.kept_dump == nullptr) {
                EXPECT_EQ(kept.type, qrdr::kNone);
                continue;
            }
            std::string expected = c.kept_dump;
            if (expected == "all") expected = all;
            for (int r = 0; r < 4; ++r) {
                const std::string name = "record " + std::to_string(r);
                if (const std::size_t at = expected.find(name); at != std::string::npos)
                    expected.replace(at, name.size(), record_dump(r));
            }
            EXPECT_EQ(dump(kept), expected);
            qrdr::free_children(&kept);
        }
}

// What the hook saw: a letter for the type, then the number or the text.
std::vector<std::string> g_hook_seen;
void record_free(Node* node) {
    switch (node->type) {
        case qrdr::kWhole:
            g_hook_seen.push_back("W" + std::to_string(node->value.i));
            break;
        case qrdr::kDecimal:
            g_hook_seen.push_back("D");
            break;
        case qrdr::kText:
            g_hook_seen.push_back(std::string("T") + node->value.text);
            break;
        case qrdr::kList:
            g_hook_seen.push_back("L");
            break;
        default:
            g_hook_seen.push_back("?");
    }
}

TEST_F(NodeTest, FreeHookSeesEntryTreesInTheOrderOfARecursiveWalk) {
    // Read from memory, the tree is freed node by node while a hook is set:
    // the root, then each list's count and items, a list's contents right
    // after the list, every text still readable when its node is told.
    const std::string long_text(40, 'x');
    const std::string entry =
        encode(list({text("a"), list({whole(1), decimal(2.5f), text(long_text)}), list({}), whole(9)}));
    const std::vector<std::string> expected = {"L", "W5", "Ta", "L", "W4", "W1", "D", "T" + long_text,
                                               "L", "W1", "W9"};
    for (const MadeFromMemory& made : kMadeFromMemory)
        for (bool moved_first : {false, true}) {
            SCOPED_TRACE(std::string(made.name) + (moved_first ? ": after an edit" : ": as read"));
            Tree root = made.make(entry);
            if (moved_first) {
                Node same = qrdr::make_int_node(9);
                qrdr::node_replace(&root->value.list[4], &same);
            }
            g_hook_seen.clear();
            qrdr::set_node_free_hook(&record_free);
            root.reset();
            qrdr::set_node_free_hook(nullptr);
            EXPECT_EQ(g_hook_seen, expected);
        }
}

TEST_F(NodeTest, BigEntriesReadFromMemoryAsFromTheFile) {
    // An entry whose tree takes several blocks and holds a list too large to
    // share one (2,000 items), texts of every length up to past the copied
    // runs, lists nested ten deep: the memory reader's tree is the file
    // reader's, and it frees whole, with a hook, or after a part went alone.
    std::vector<Item> records;
    for (int r = 0; r < 3000; ++r) {
        std::vector<Item> items;
        for (int k = 0; k < r % 9; ++k) items.push_back(k % 2 == 0 ? whole(k * r) : decimal(0.25f * k));
        records.push_back(list(
            {text(std::string(static_cast<std::size_t>(r % 90), static_cast<char>('a' + r % 26))), whole(r),
             list(std::move(items)), text(std::string(static_cast<std::size_t>(r * 7 % 70), 'z'))}));
    }
    std::vector<Item> wide;
    for (int k = 0; k < 2000; ++k) wide.push_back(whole(k));
    records.push_back(list(std::move(wide)));
    records.push_back(nested(10, {text("deep"), whole(1)}));
    const std::string entry = encode(list(std::move(records)));
    ASSERT_GT(entry.size(), 300000u);

    file_ = std::make_unique<ByteFile>(entry);
    ReadResult from_file = read_root(file_->get(), Mode::kGuarded, 0, static_cast<long>(entry.size()),
                                     static_cast<long>(entry.size()));
    const std::string expected = dump(*from_file.root);
    const int nodes = count_nodes(*from_file.root);
    from_file.root.reset();

    for (const MadeFromMemory& made : kMadeFromMemory)
        for (int way = 0; way < 3; ++way) {
            SCOPED_TRACE(std::string(made.name) + (way == 0   ? ": whole"
                                                   : way == 1 ? ": with a hook"
                                                              : ": after a part"));
            Tree root = made.make(entry);
            EXPECT_EQ(dump(*root), expected);
            if (way == 1) {
                g_freed = 0;
                qrdr::set_node_free_hook(&count_free);
                root.reset();
                qrdr::set_node_free_hook(nullptr);
                EXPECT_EQ(g_freed, nodes);
            } else if (way == 2) {
                EXPECT_EQ(qrdr::free_children(&root->value.list[3001]), qrdr::kList);
            }
        }
}

TEST_F(NodeTest, ResetReadingStateClearsEverything) {
    qrdr::ReadingState& st = qrdr::reading_state();
    st.depth = 3;
    st.broken = st.ran_past = st.bad_type = st.stopped = st.failed = true;
    st.defect_kind = 2;
    st.short_position = 5;
    st.tail_seen = st.tail_items_read = true;
    qrdr::reset_reading_state(100, 10, 50);
    EXPECT_EQ(st.bound, 100);
    EXPECT_EQ(st.entry_start, 10);
    EXPECT_EQ(st.entry_end, 50);
    EXPECT_EQ(st.depth, 0);
    EXPECT_FALSE(st.broken || st.ran_past || st.bad_type || st.stopped || st.failed);
    EXPECT_EQ(st.defect_kind, 0);
    EXPECT_EQ(st.short_position, -1);
    EXPECT_FALSE(st.tail_seen || st.tail_items_read);
}

}  // namespace
