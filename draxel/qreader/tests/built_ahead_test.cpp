// Entries whose trees are built ahead, on the threads that read the pieces
// after the loader's view: held whole through the test door (each piece is
// taken only once every tree in it is built), so that the loader takes in
// every tree it can, they read as the loader reads them itself, defects and
// all, and free as its own (the address sanitizer watches).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/entry_edits.h"
#include "draxel/qreader/node.h"
#include "draxel/switches/switches.h"
#include "testing/qbd_writer.h"
#include "testing/qrd_tree_text.h"
#include "testing/qrd_writer.h"
#include "testing/testing.h"

namespace {

using namespace kv3test::qrd;
using kv3test::QbdRow;

std::string g_game_root;
std::FILE* test_opener(const char* path, const char* mode) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    if (!p.empty() && p[0] != '/') p = g_game_root + "/" + p;
    return std::fopen(p.c_str(), mode);
}

int g_freed = 0;
void count_free(qrdr::Node*) {
    ++g_freed;
}

// Entries of records (numbers, short and long texts, nested lists, now and
// then a list too large to share a block), about 2 to 40 KiB each, so that a
// piece read ahead holds many; every seventh one has a defect the loader
// explains (a list that says more items than it holds, a word that is no
// node type) and every eleventh is a copy of the bytes of the one before.
std::vector<QbdRow> record_rows(int count) {
    std::vector<QbdRow> rows;
    std::uint32_t state = 777;
    const auto below = [&](std::uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    for (int e = 0; e < count; ++e) {
        std::string bytes;
        if (e % 11 == 10) {
            bytes = rows.back().bytes;
        } else {
            std::vector<Item> records;
            for (std::uint32_t r = 0, n = 10 + below(300); r < n; ++r) {
                std::vector<Item> flags;
                for (std::uint32_t f = 0, m = below(6); f < m; ++f)
                    flags.push_back(whole(static_cast<std::int32_t>(f * r)));
                records.push_back(
                    list({text("name"), text(std::string(below(90), static_cast<char>('a' + r % 26))),
                          list({decimal(0.25f * static_cast<float>(r)), whole(e)}), list(std::move(flags))}));
            }
            if (e % 13 == 5) {
                std::vector<Item> wide;
                for (int k = 0; k < 1500; ++k) wide.push_back(whole(k));
                records.push_back(list(std::move(wide)));
            }
            if (e % 7 == 3) records.push_back(list_with_count(9, {text("short")}));
            if (e % 7 == 6) records.push_back(list({text("a"), word(9), whole(1)}));
            bytes = encode(list(std::move(records)));
        }
        rows.push_back({"r" + std::to_string(e) + ".qrd", std::move(bytes)});
    }
    return rows;
}

class BuiltAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_game_root = dir.path().string();
        qutl::set_game_file_opener(&test_opener);
        korv3::switches().fixes = 1;
    }
    void TearDown() override {
        qrdr::test_build_pieces_whole(false);
        qrdr::test_stall_building(false);
        qrdr::set_node_free_hook(nullptr);
        qrdr::archives_end();
        qutl::set_game_file_opener(nullptr);
        korv3::switches().fixes = 1;
    }

    // Each entry as its tree and what its load said, loaded in `order`;
    // with `hook`, the nodes the free hook was told of, entry by entry.
    std::vector<std::string> load(const std::vector<int>& order, bool hook, std::vector<int>* freed) {
        std::vector<std::string> seen(order.size());
        if (freed != nullptr) freed->assign(order.size(), 0);
        for (const int i : order) {
            testing::internal::CaptureStdout();
            qrdr::Node* node = qrdr::load_entry(("r" + std::to_string(i) + ".qrd").c_str());
            const std::string said = testing::internal::GetCapturedStdout();
            seen[static_cast<std::size_t>(i)] = tree_text(node) + " / " + said;
            g_freed = 0;
            if (hook) qrdr::set_node_free_hook(&count_free);
            if (i % 5 == 2 && node != nullptr && node->type == qrdr::kList &&
                node->value.list[0].value.i > 2) {
                // An edit first: the tree then frees piece by piece.
                EXPECT_TRUE(qrdr::node_remove_items(node, 1, 1));
            }
            qrdr::free_node(node);
            qrdr::set_node_free_hook(nullptr);
            if (freed != nullptr) (*freed)[static_cast<std::size_t>(i)] = g_freed;
        }
        return seen;
    }

    kv3test::TempDir dir;
};

TEST_F(BuiltAheadTest, TreesBuiltAheadReadAndFreeAsTheLoadersOwn) {
    constexpr int kCount = 260;
    const std::string bytes = kv3test::build_qbd(record_rows(kCount));
    ASSERT_GT(bytes.size(), 3u << 20);  // many pieces read ahead
    kv3test::write_file(dir / "qbd" / "ahead.qbd", bytes);
    std::vector<int> forwards, backwards;
    for (int i = 0; i < kCount; ++i) forwards.push_back(i);
    backwards.assign(forwards.rbegin(), forwards.rend());

    for (const bool fixes : {true, false}) {
        SCOPED_TRACE(fixes ? "fixes on" : "fixes off");
        korv3::switches().fixes = fixes ? 1 : 0;
        qrdr::archives_reset();
        ASSERT_TRUE(qrdr::archive_open("qbd/ahead.qbd", false));
        // Backwards, nothing is read ahead: what the loader reads itself.
        const long taken_before = qrdr::test_trees_taken_ahead();
        std::vector<int> want_freed;
        const std::vector<std::string> want = load(backwards, true, &want_freed);
        ASSERT_EQ(qrdr::test_trees_taken_ahead(), taken_before);
        std::size_t defects = 0;
        for (const std::string& s : want) defects += s.find("kv3: ") != std::string::npos ? 1 : 0;
        EXPECT_GT(defects, static_cast<std::size_t>(kCount / 7));

        qrdr::test_build_pieces_whole(true);
        for (const bool hook : {false, true}) {
            SCOPED_TRACE(hook ? "with a free hook" : "without a hook");
            const long before = qrdr::test_trees_taken_ahead();
            std::vector<int> freed;
            const std::vector<std::string> got = load(forwards, hook, &freed);
            // All but the entries of the view read first, those not clean, the
            // copies and those across the pieces' edges come built ahead.
            EXPECT_GT(qrdr::test_trees_taken_ahead() - before, kCount / 2);
            for (int i = 0; i < kCount; ++i) {
                EXPECT_EQ(got[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)])
                    << "entry " << i;
                if (hook) {
                    EXPECT_EQ(freed[static_cast<std::size_t>(i)], want_freed[static_cast<std::size_t>(i)])
                        << i;
                }
            }
        }
        qrdr::test_build_pieces_whole(false);
        // Whatever the threads are given time for, the same.
        const std::vector<std::string> raced = load(forwards, false, nullptr);
        for (int i = 0; i < kCount; ++i)
            EXPECT_EQ(raced[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)]) << "entry " << i;
        qrdr::archives_end();
    }
}

// A thread stopped in the middle of an entry (a busy system gives it no
// processor) holds up no load: the loader reads that entry itself, and the
// pieces the stopped threads were asked for, and the tree the thread builds
// once it goes on is thrown away unseen. A loader that waited for the thread
// would wait here for good.
TEST_F(BuiltAheadTest, AThreadStoppedInAnEntryHoldsUpNoLoad) {
    constexpr int kCount = 200;
    kv3test::write_file(dir / "qbd" / "ahead.qbd", kv3test::build_qbd(record_rows(kCount)));
    std::vector<int> forwards, backwards;
    for (int i = 0; i < kCount; ++i) forwards.push_back(i);
    backwards.assign(forwards.rbegin(), forwards.rend());
    qrdr::archives_reset();
    ASSERT_TRUE(qrdr::archive_open("qbd/ahead.qbd", false));
    std::vector<int> want_freed;
    const std::vector<std::string> want = load(backwards, true, &want_freed);
    qrdr::archives_end();

    qrdr::test_stall_building(true);
    qrdr::archives_reset();
    ASSERT_TRUE(qrdr::archive_open("qbd/ahead.qbd", false));
    const long taken_before = qrdr::test_trees_taken_ahead();
    std::vector<int> freed;
    const std::vector<std::string> got = load(forwards, true, &freed);
    EXPECT_EQ(qrdr::test_trees_taken_ahead(), taken_before) << "no thread got past its first entry";
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(got[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)]) << "entry " << i;
        EXPECT_EQ(freed[static_cast<std::size_t>(i)], want_freed[static_cast<std::size_t>(i)]) << i;
    }
    qrdr::test_stall_building(false);
    qrdr::set_node_free_hook(&count_free);
    g_freed = 0;
    qrdr::archives_end();
    EXPECT_EQ(g_freed, 0);
}

// Trees built ahead and never asked for (a step back, the archive let go
// with pieces in flight, the file cut short under the reader) are thrown
// away unseen: the free hook hears of no node but those of the trees loaded.
TEST_F(BuiltAheadTest, TreesNeverAskedForAreThrownAwayUnseen) {
    constexpr int kCount = 200;
    const std::string bytes = kv3test::build_qbd(record_rows(kCount));
    kv3test::write_file(dir / "qbd" / "ahead.qbd", bytes);
    qrdr::test_build_pieces_whole(true);
    qrdr::set_node_free_hook(&count_free);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        qrdr::archives_reset();
        ASSERT_TRUE(qrdr::archive_open("qbd/ahead.qbd", false));
        int loaded_nodes = 0;
        for (int i = 0; i < 60; ++i) {
            qrdr::Node* node = qrdr::load_entry(("r" + std::to_string(i) + ".qrd").c_str());
            g_freed = 0;
            qrdr::free_node(node);
            loaded_nodes += g_freed;
        }
        EXPECT_GT(loaded_nodes, 0);
        g_freed = 0;
        if (round == 0) {
            // A step back: the view is read again, the pieces ahead dropped.
            qrdr::free_node(qrdr::load_entry("r0.qrd"));
        } else if (round == 2) {
            std::filesystem::resize_file(dir / "qbd" / "ahead.qbd", bytes.size() / 2);
        }
        const int told = g_freed;
        qrdr::archives_end();
        EXPECT_EQ(g_freed, told);
    }
}

// The blocks trees give back serve the next trees, on the loader's thread or
// the reading threads: trees kept past the archive's end still read as
// loaded and free cleanly after it (the address sanitizer watches), and the
// next archive's trees, carved from blocks the first one's gave back, read
// as the loader reads them itself.
TEST_F(BuiltAheadTest, BlocksGivenBackServeTheNextTrees) {
    constexpr int kCount = 160;
    kv3test::write_file(dir / "qbd" / "ahead.qbd", kv3test::build_qbd(record_rows(kCount)));
    const auto load_one = [](int i) { return qrdr::load_entry(("r" + std::to_string(i) + ".qrd").c_str()); };
    testing::internal::CaptureStdout();
    qrdr::archives_reset();
    ASSERT_TRUE(qrdr::archive_open("qbd/ahead.qbd", false));
    // Backwards, nothing is read ahead: the loader's own trees.
    std::vector<std::string> want(kCount);
    for (int i = kCount - 1; i >= 0; --i) {
        qrdr::Node* node = load_one(i);
        want[static_cast<std::size_t>(i)] = tree_text(node);
        qrdr::free_node(node);
    }
    qrdr::archives_end();
    qrdr::test_build_pieces_whole(true);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        qrdr::archives_reset();
        ASSERT_TRUE(qrdr::archive_open("qbd/ahead.qbd", false));
        const long taken_before = qrdr::test_trees_taken_ahead();
        std::vector<std::pair<int, qrdr::Node*>> kept;
        for (int i = 0; i < kCount; ++i) {
            qrdr::Node* node = load_one(i);
            EXPECT_EQ(tree_text(node), want[static_cast<std::size_t>(i)]) << "entry " << i;
            if (i % 3 == 0) {
                kept.emplace_back(i, node);
            } else {
                qrdr::free_node(node);
            }
        }
        EXPECT_GT(qrdr::test_trees_taken_ahead() - taken_before, kCount / 2);
        qrdr::archives_end();
        for (const auto& [i, node] : kept) {
            EXPECT_EQ(tree_text(node), want[static_cast<std::size_t>(i)]) << "entry " << i << ", kept";
            qrdr::free_node(node);
        }
    }
    testing::internal::GetCapturedStdout();
}

}  // namespace
