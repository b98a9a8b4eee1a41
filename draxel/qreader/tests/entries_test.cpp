#include "draxel/qreader/entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qreader/entry_edits.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/switches/switches.h"
#include "testing/qbd_writer.h"
#include "testing/qrd_tree_text.h"
#include "testing/qrd_writer.h"
#include "testing/testing.h"

namespace {

using namespace kv3test::qrd;
using kv3test::QbdRow;

std::string captured_stdout(const std::function<void()>& body) {
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

// What the hooks saw, for the tests to check.
struct HookLog {
    std::vector<std::string> loaded;   // "archive|entry"
    std::vector<std::string> missing;  // entry names
    std::vector<std::string> opened;   // entry names
    qrdr::Node* missing_answer = nullptr;
};
HookLog g_hooks;

void loaded_hook(const char* archive, const char* entry, qrdr::Node*) {
    g_hooks.loaded.push_back(std::string(archive) + "|" + entry);
}
qrdr::Node* missing_hook(const char* entry) {
    g_hooks.missing.push_back(entry);
    return std::exchange(g_hooks.missing_answer, nullptr);
}
void open_hook(const char* entry, qrdr::Node*) {
    g_hooks.opened.push_back(entry);
}

// Game files of the tests live in one folder; the opener stands in for the
// game paths (backslashes become slashes, the path is taken inside the folder).
std::string g_game_root;
std::FILE* test_opener(const char* path, const char* mode) {
    std::string p = path;
    for (char& c : p) {
        if (c == '\\') c = '/';
    }
    if (!p.empty() && p[0] != '/') p = g_game_root + "/" + p;
    return std::fopen(p.c_str(), mode);
}

// Mods of the tests: loose files and JSON texts in folders under the temp
// folder; the JSON reader is a stand-in that reads the texts "good" and "bad".
std::vector<std::string> g_mod_folders;
int test_mod_count() {
    return static_cast<int>(g_mod_folders.size());
}
std::string test_mod_path_in(int n, const std::string& path) {
    std::string p = g_mod_folders.at(static_cast<std::size_t>(n)) + "/" + path;
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (f == nullptr) return {};
    std::fclose(f);
    return p;
}
std::vector<std::string> g_json_requests;
int test_read_json(int n, const std::string& folder, const std::string& base, const std::string& file,
                   std::string& text, std::string& path, std::string& message) {
    g_json_requests.push_back(std::to_string(n) + ":" + folder + "|" + base + "|" + file);
    const std::string p = test_mod_path_in(n, folder + base + "/" + file);
    if (p.empty()) return 0;
    path = p;
    std::FILE* f = std::fopen(p.c_str(), "rb");
    char buffer[256] = {};
    const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    text.assign(buffer, got);
    if (text == "unreadable") {
        message = "cannot be opened";
        return -1;
    }
    return 1;
}
qrdr::Node* test_from_json(std::string_view text, std::string& message) {
    if (text != "good") {
        message = "line 1 (at $): not a list ([..])";
        return nullptr;
    }
    qrdr::Node* root = qrdr::new_nodes(qrdr::kList, 1);
    qrdr::Node* array = qrdr::new_list_array(2);
    array[0] = {qrdr::kWhole, {.i = 2}};
    array[1] = {qrdr::kWhole, {.i = 42}};
    root->value.list = array;
    return root;
}

// An archive the tests wrote, as a seed of both fuzz targets that read
// archives: the archive reader's, and the entry loader's, whose first byte
// sets the fixes switch.
void save_archive_seed(const std::string& name, const std::string& bytes) {
    kv3test::save_seed("fuzz_qbd", name, bytes);
    kv3test::save_seed("fuzz_load_entry", name + "-fixed", "\x01" + bytes);
    kv3test::save_seed("fuzz_load_entry", name + "-as-old", std::string(1, '\0') + bytes);
}

class EntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_game_root = dir.path().string();
        g_hooks = HookLog{};
        g_mod_folders.clear();
        g_json_requests.clear();
        qutl::set_game_file_opener(&test_opener);
        korv3::switches().fixes = 1;
    }
    void TearDown() override {
        qrdr::archives_end();
        qrdr::archives_close(true);
        qrdr::set_entry_loaded_hook(nullptr);
        qrdr::set_entry_missing_hook(nullptr);
        qrdr::set_entry_open_hook(nullptr);
        qrdr::set_mod_sources({});
        qutl::set_game_file_opener(nullptr);
        korv3::switches().fixes = 1;
        qrdr::free_node(g_hooks.missing_answer);
        g_hooks.missing_answer = nullptr;
    }

    void install_hooks() {
        qrdr::set_entry_loaded_hook(&loaded_hook);
        qrdr::set_entry_missing_hook(&missing_hook);
        qrdr::set_entry_open_hook(&open_hook);
    }

    void install_mods() {
        qrdr::ModSources m;
        m.mod_count = &test_mod_count;
        m.mod_path_in = &test_mod_path_in;
        m.read_mod_file_or_zip = &test_read_json;
        m.reader_from_json = &test_from_json;
        qrdr::set_mod_sources(m);
    }

    // Writes an archive under the game folder and returns its game path.
    std::string write_archive(const std::string& name, const std::vector<QbdRow>& rows) {
        const std::string bytes = kv3test::build_qbd(rows);
        kv3test::write_file(dir / name, bytes);
        std::string seed = "entries-" + name;
        std::replace(seed.begin(), seed.end(), '/', '-');
        save_archive_seed(seed, bytes);
        return name;
    }

    std::string open_one(const std::vector<QbdRow>& rows, const std::string& name = "qbd/test.qbd") {
        qrdr::archives_reset();
        std::string file = name;
        std::replace(file.begin(), file.end(), '\\', '/');
        write_archive(file, rows);
        EXPECT_TRUE(qrdr::archive_open(name.c_str(), false));
        return name;
    }

    kv3test::TempDir dir;
};

// A list node's item count (C - 1), or -1 for a node that is no list.
int items(const qrdr::Node* node) {
    if (node == nullptr || node->type != qrdr::kList) return -1;
    return node->value.list[0].value.i - 1;
}

// An entry's texts and list arrays share blocks of memory; a part of one tree
// moved into another outlives the tree it came from, and parts freed one by
// one, or replaced, are freed as before (the address sanitizer watches).
TEST_F(EntriesTest, PartsOfAnEntrysTreeLiveOnTheirOwn) {
    std::vector<Item> records;
    for (int r = 0; r < 300; ++r)
        records.push_back(list({text("name"), text("unit" + std::to_string(r)), whole(r)}));
    open_one({{"a.qrd", encode(list(records))}, {"b.qrd", encode(list({text("kept")}))}});
    qrdr::Node* a = qrdr::load_entry("a.qrd");
    qrdr::Node* b = qrdr::load_entry("b.qrd");
    ASSERT_EQ(items(a), 300);
    ASSERT_EQ(items(b), 1);

    // Record 7 moves into b (its place in a becomes a number), then a goes.
    qrdr::Node moved = a->value.list[8];
    a->value.list[8] = qrdr::make_int_node(0);
    ASSERT_TRUE(qrdr::node_insert_items(b, 2, std::span<const qrdr::Node>(&moved, 1)));
    // A text of a is replaced by one of the caller's own, another list is freed alone.
    qrdr::Node* name = &a->value.list[1].value.list[2];
    qrdr::free_children(name);
    *name = qrdr::make_text_node("renamed");
    qrdr::free_children(&a->value.list[2]);
    qrdr::free_node(a);

    ASSERT_EQ(items(b), 2);
    const qrdr::Node& record = b->value.list[2];
    ASSERT_EQ(items(&record), 3);
    EXPECT_STREQ(record.value.list[2].value.text, "unit7");
    EXPECT_EQ(record.value.list[3].value.i, 7);
    qrdr::free_node(b);
}

// One list may hold texts of its own entry's memory, of another entry's and
// of the caller's own side by side; freeing it counts each against where it
// came from, so the other entry's texts stay whole while later entries are
// read into the memory the freed one gave back.
TEST_F(EntriesTest, AListOfTextsFromSeveralEntriesFreesEachAgainstItsOwn) {
    std::vector<Item> as, bs;
    for (int i = 0; i < 40; ++i) {
        as.push_back(text("a" + std::to_string(i)));
        bs.push_back(text("b" + std::to_string(i)));
    }
    open_one({{"a.qrd", encode(list(as))}, {"b.qrd", encode(list(bs))}, {"c.qrd", encode(list(bs))}});
    qrdr::Node* a = qrdr::load_entry("a.qrd");
    qrdr::Node* b = qrdr::load_entry("b.qrd");
    ASSERT_EQ(items(a), 40);
    ASSERT_EQ(items(b), 40);
    // Every third item changes places between the two; every fifth of a's
    // becomes the caller's own text.
    for (int i = 1; i <= 40; i += 3) std::swap(a->value.list[i], b->value.list[i]);
    for (int i = 2; i <= 40; i += 5) {
        qrdr::free_children(&a->value.list[i]);
        a->value.list[i] = qrdr::make_text_node("own");
    }
    qrdr::free_node(a);
    std::vector<qrdr::Node*> later;
    for (int k = 0; k < 4; ++k) later.push_back(qrdr::load_entry("c.qrd"));
    for (int i = 1; i <= 40; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(b->value.list[i].value.text, ((i % 3 == 1 ? "a" : "b") + std::to_string(i - 1)).c_str());
    }
    for (qrdr::Node* n : later) qrdr::free_node(n);
    qrdr::free_node(b);
}

// Entries are read from pieces of the archive read ahead; whatever order they
// are asked in, however large, and whatever archive stood at the same path
// before, each reads its own bytes.
TEST_F(EntriesTest, EntriesReadTheirOwnBytesInAnyOrderAndAfterTheArchiveIsReplaced) {
    const auto rows_for = [](int base) {
        std::vector<QbdRow> rows;
        for (int i = 0; i < 40; ++i) {
            // Some entries larger than a piece read ahead, one larger than any.
            const std::size_t length = i == 7 ? 300 * 1024 : i == 30 ? 5 * 1024 * 1024 : 20000;
            rows.push_back({"e" + std::to_string(i) + ".qrd",
                            encode(list({whole(base + i),
                                         text(std::string(length, static_cast<char>('a' + i % 26)))}))});
        }
        return rows;
    };
    const auto check_all = [](int base, bool backwards) {
        for (int n = 0; n < 40; ++n) {
            const int i = backwards ? 39 - n : n;
            SCOPED_TRACE("entry " + std::to_string(i));
            qrdr::Node* node = qrdr::load_entry(("e" + std::to_string(i) + ".qrd").c_str());
            ASSERT_EQ(items(node), 2);
            EXPECT_EQ(node->value.list[1].value.i, base + i);
            const std::size_t length = i == 7 ? 300 * 1024 : i == 30 ? 5 * 1024 * 1024 : 20000;
            EXPECT_EQ(std::strlen(node->value.list[2].value.text), length);
            EXPECT_EQ(node->value.list[2].value.text[length - 1], static_cast<char>('a' + i % 26));
            qrdr::free_node(node);
        }
    };
    const std::string name = open_one(rows_for(100));
    check_all(100, false);
    check_all(100, true);
    qrdr::archives_end();
    // The same path, entries at the same offsets, other bytes.
    open_one(rows_for(500), name);
    check_all(500, true);
    check_all(500, false);
}

// Entries of many sizes: small ones, ones about as long as the room a piece
// read ahead keeps for the end of the one before, ones longer than a piece.
std::vector<QbdRow> mixed_rows(int count) {
    std::vector<QbdRow> rows;
    std::uint32_t state = 12345;
    for (int i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        const std::size_t sizes[] = {40, 3000, 20000, 64 * 1024 - 20, 64 * 1024 + 20, 200000, 300 * 1024};
        const std::size_t length = sizes[(state >> 16) % 7];
        std::string body(length, '\0');
        for (std::size_t k = 0; k < length; ++k) body[k] = static_cast<char>('a' + (k * 31 + i) % 26);
        rows.push_back({"m" + std::to_string(i) + ".qrd",
                        encode(list({whole(i), decimal(static_cast<float>(i) / 4.0f), text(body)}))});
    }
    return rows;
}

// What each entry reads as (its tree and what the load said), loaded in `order`.
std::vector<std::string> load_in_order(const std::vector<int>& order, std::size_t count) {
    std::vector<std::string> seen(count);
    for (const int i : order) {
        testing::internal::CaptureStdout();
        qrdr::Node* node = qrdr::load_entry(("m" + std::to_string(i) + ".qrd").c_str());
        const std::string said = testing::internal::GetCapturedStdout();
        seen[static_cast<std::size_t>(i)] = tree_text(node) + " / " + said;
        qrdr::free_node(node);
    }
    return seen;
}

// Loads in file order, with gaps, at random and backwards read each entry as
// loading them from the last to the first does, where every load is read from
// the file when it is asked for (nothing is read ahead of a step back); so
// also with the file cut short after it was opened, where the pieces come
// short.
TEST_F(EntriesTest, EveryOrderOfLoadsReadsWhatReadsOfTheFileAsAskedGive) {
    constexpr int kCount = 90;
    const std::vector<QbdRow> rows = mixed_rows(kCount);
    std::vector<int> backwards, forwards, strided, shuffled;
    for (int i = kCount - 1; i >= 0; --i) backwards.push_back(i);
    for (int i = 0; i < kCount; ++i) forwards.push_back(i);
    for (int i = 0; i < kCount; i += 3) strided.push_back(i);
    for (int i = 1; i < kCount; i += 3) strided.push_back(i);
    for (int i = 2; i < kCount; i += 3) strided.push_back(i);
    shuffled = forwards;
    std::uint32_t state = 99;
    for (int i = kCount - 1; i > 0; --i) {
        state = state * 1103515245u + 12345u;
        std::swap(shuffled[static_cast<std::size_t>(i)],
                  shuffled[(state >> 16) % static_cast<std::uint32_t>(i + 1)]);
    }
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "the file cut short" : "the file whole");
        const std::string name = open_one(rows);
        if (cut) {
            const auto path = dir / name;
            std::filesystem::resize_file(path, std::filesystem::file_size(path) * 3 / 5);
        }
        const std::vector<std::string> want = load_in_order(backwards, kCount);
        if (!cut) {
            for (int i = 0; i < kCount; ++i) {
                ASSERT_EQ(want[static_cast<std::size_t>(i)].rfind("(i" + std::to_string(i) + " ", 0), 0u)
                    << i;
            }
        }
        for (const std::vector<int>* order : {&forwards, &strided, &shuffled, &forwards, &backwards}) {
            const std::vector<std::string> got = load_in_order(*order, kCount);
            for (int i = 0; i < kCount; ++i) {
                EXPECT_EQ(got[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)])
                    << "entry " << i;
            }
        }
        qrdr::archives_end();
    }
}

// An archive let go while the piece after the view is being read, in every
// way the reader lets archives go; then the file replaced (as a save replaces
// it) and opened again at the same path: its new bytes are read.
TEST_F(EntriesTest, AnArchiveLetGoWhileAPieceIsReadAheadAndReplacedReadsItsNewBytes) {
    std::vector<QbdRow> rows = mixed_rows(30);
    const std::string name = open_one(rows);
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 3; ++i)
            qrdr::free_node(qrdr::load_entry(("m" + std::to_string(i) + ".qrd").c_str()));
        if (round % 3 == 0) {
            qrdr::archives_end();
            qrdr::archives_reset();
        } else if (round % 3 == 1) {
            qrdr::archives_close(true);
        } else {
            // The primary kept, the others let go.
            ASSERT_TRUE(qrdr::archive_open(name.c_str(), true));
            qrdr::archives_close(false);
            for (int i = 0; i < 3; ++i)
                qrdr::free_node(qrdr::load_entry(("m" + std::to_string(i) + ".qrd").c_str()));
            qrdr::archives_close(true);
        }
        // The same entries at the same offsets, other numbers.
        for (int i = 0; i < 30; ++i) {
            rows[static_cast<std::size_t>(i)].bytes =
                encode(list({whole(1000 * (round + 1) + i), decimal(0.5f), text(std::string(20000, 'z'))}));
        }
        const std::string bytes = kv3test::build_qbd(rows);
        kv3test::write_file(dir / "replacement.qbd", bytes);
        std::filesystem::rename(dir / "replacement.qbd", dir / name);
        ASSERT_TRUE(qrdr::archive_open(name.c_str(), false));
        for (int i = 0; i < 30; ++i) {
            qrdr::Node* node = qrdr::load_entry(("m" + std::to_string(i) + ".qrd").c_str());
            ASSERT_EQ(items(node), 3) << i;
            EXPECT_EQ(node->value.list[1].value.i, 1000 * (round + 1) + i);
            qrdr::free_node(node);
        }
    }
}

// Names asked for one after the other, as a load in the archive's order asks
// them, and out of it: each gives the first record of its name (A-Z folded),
// whether the record after the one found last has that name, a name that
// differs only in case, a longer or shorter name, or a later copy of a name.
TEST_F(EntriesTest, NamesAskedInTheArchivesOrderOrNotGiveTheFirstRecordOfTheirName) {
    const std::string full(64, 'n');  // fills its field: no NUL
    open_one({{"a.qrd", encode(list({whole(1)}))},
              {"B.QRD", encode(list({whole(2)}))},
              {"a.qrd", encode(list({whole(3)}))},
              {"b.qrd", encode(list({whole(4)}))},
              {"c.qrd", encode(list({whole(5)}))},
              {"c.qrdx", encode(list({whole(6)}))},
              {full, encode(list({whole(7)}))},
              {"d.qrd", encode(list({whole(8)}))}});
    const struct {
        std::string requested;
        int value;  // 0: no such entry
    } cases[] = {
        {"a.qrd", 1}, {"b.qrd", 2},  {"a.qrd", 1}, {"B.qrd", 2},    {"A.QRD", 1}, {"c.qrd", 5}, {"c.qrdx", 6},
        {"c.qrd", 5}, {"c.qrdx", 6}, {full, 7},    {full + "n", 0}, {"d.qrd", 8}, {"c.qr", 0},  {"d.qrd", 8},
        {"a.qrd", 1}, {"b.qrd", 2},  {"a.qrd", 1}, {"b.qrd", 2},    {"c.qrd", 5}, {"c.qrd", 5}, {"d.qrd", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        qrdr::Node* node = qrdr::load_entry(c.requested.c_str());
        if (c.value == 0) {
            EXPECT_EQ(node, nullptr);
        } else {
            ASSERT_EQ(items(node), 1);
            EXPECT_EQ(node->value.list[1].value.i, c.value);
        }
        qrdr::free_node(node);
    }
}

// Enough names that the lookup's table wraps and its probes run long: every
// name is found by any casing, asked in an order that is not the archive's,
// and a name only one letter off from a stored one is not.
TEST_F(EntriesTest, EveryNameOfAManyNamedArchiveIsFoundAndNoOther) {
    constexpr int kNames = 1500;
    std::vector<QbdRow> rows;
    for (int i = 0; i < kNames; ++i)
        rows.push_back({(i % 2 ? "Part" : "PART") + std::to_string(i) + ".qrd", encode(list({whole(i)}))});
    open_one(rows);
    for (int k = 0; k < kNames; ++k) {
        const int i = (k * 7919) % kNames;  // 7919 is prime: every name once
        SCOPED_TRACE(i);
        qrdr::Node* node = qrdr::load_entry(("part" + std::to_string(i) + ".QRD").c_str());
        ASSERT_EQ(items(node), 1);
        EXPECT_EQ(node->value.list[1].value.i, i);
        qrdr::free_node(node);
        EXPECT_EQ(qrdr::load_entry(("part" + std::to_string(i) + ".qrc").c_str()), nullptr);
        EXPECT_EQ(qrdr::load_entry(("part" + std::to_string(i + kNames) + ".qrd").c_str()), nullptr);
    }
}

TEST_F(EntriesTest, FirstOpenedArchiveWinsAndTheNameIsItsLastComponent) {
    qrdr::archives_reset();
    write_archive("one.qbd", {{"other.qrd", encode(list({}))}, {"HUD.QRD", encode(list({whole(1)}))}});
    write_archive("two.qbd",
                  {{"hud.qrd", encode(list({whole(2)}))}, {"mission.qrd", encode(list({whole(3)}))}});
    ASSERT_TRUE(qrdr::archive_open("one.qbd", false));
    ASSERT_TRUE(qrdr::archive_open("two.qbd", false));
    install_hooks();

    const struct {
        const char* requested;
        int value;
        const char* archive;
    } cases[] = {
        {"hud.qrd", 1, "one.qbd"},
        {"c1\\mission.qrd", 3, "two.qbd"},
        {"x/y:z\\Mission.qrd", 3, "two.qbd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        g_hooks = HookLog{};
        qrdr::Node* node = qrdr::load_entry(c.requested);
        ASSERT_EQ(items(node), 1);
        EXPECT_EQ(node->value.list[1].value.i, c.value);
        ASSERT_EQ(g_hooks.loaded.size(), 1u);
        EXPECT_EQ(g_hooks.loaded[0].substr(0, g_hooks.loaded[0].find('|')), c.archive);
        EXPECT_EQ(g_hooks.opened.size(), 1u);
        qrdr::free_node(node);
    }
    EXPECT_EQ(qrdr::reader_state().archives.size(), 2u);
}

TEST_F(EntriesTest, EntryNamesAreCutTo255Characters) {
    install_hooks();
    const std::string long_ext = "x." + std::string(300, 'e');
    const std::string long_name = std::string(300, 'n') + ".qrd";
    const struct {
        std::string requested;
        std::string entry;
    } cases[] = {
        {"c1\\mission.qrd", "mission.qrd"},
        {"a/b:c\\d.qrd", "d.qrd"},
        {"noext", "noext"},
        {"dir\\" + long_ext, "x." + std::string(253, 'e')},
        {long_name, std::string(255, 'n')},
    };
    for (const auto& c : cases) {
        g_hooks.missing.clear();
        EXPECT_EQ(qrdr::load_entry(c.requested.c_str()), nullptr);
        ASSERT_EQ(g_hooks.missing.size(), 1u);
        EXPECT_EQ(g_hooks.missing[0], c.entry);
    }
}

// The root list of a.qrd counts one item more than it holds; b.qrd follows it.
std::vector<QbdRow> tail_rows() {
    return {{"a.qrd", encode(list_with_count(3, {whole(7)}))}, {"b.qrd", encode(list({whole(9)}))}};
}

TEST_F(EntriesTest, ListReadingIntoTheNextEntryIsOneTailDefectWithFixesOn) {
    const std::string path = open_one(tail_rows());
    qrdr::Node* node = nullptr;
    const std::string out = captured_stdout([&] { node = qrdr::load_entry("a.qrd"); });
    EXPECT_EQ(out,
              "kv3: " + path +
                  ": a.qrd: its list 0 bytes into the entry says 2 items and the entry holds 1. The rebuild: "
                  "reads the items the entry holds, and what follows it in the archive (the next entry) as "
                  "the rest. The original game: does the same (it reads on into the next entry), so the "
                  "file works there, by luck: the extra items are the next entry's data. To fix it: set the "
                  "list's count (the four bytes 4 bytes into the entry) to 2 (1 item and the count itself), "
                  "or add the 1 item that is missing.\n");
    ASSERT_EQ(items(node), 2);
    EXPECT_EQ(node->value.list[1].value.i, 7);
    EXPECT_EQ(items(&node->value.list[2]), 1);  // b.qrd's list, read as the missing item
    ASSERT_EQ(qrdr::entry_defects().size(), 1u);
    EXPECT_EQ(
        qrdr::entry_defects()[0].fix,
        "set the list's count (the four bytes 4 bytes into the entry) to 2 (1 item and the count itself), "
        "or add the 1 item that is missing");
    qrdr::free_node(node);

    // A good entry empties the list.
    node = qrdr::load_entry("b.qrd");
    EXPECT_TRUE(qrdr::entry_defects().empty());
    qrdr::free_node(node);
}

TEST_F(EntriesTest, ListReadingIntoTheNextEntryReportsTheExtraBytesWithFixesOff) {
    const std::string path = open_one(tail_rows());
    korv3::switches().fixes = 0;
    qrdr::Node* node = nullptr;
    const std::string out = captured_stdout([&] { node = qrdr::load_entry("a.qrd"); });
    EXPECT_EQ(out,
              "kv3: " + path +
                  ": its entry a.qrd says more items than it holds; the 16 bytes after it read as its tail, "
                  "as the original does\n");
    EXPECT_EQ(items(node), 2);
    EXPECT_TRUE(qrdr::entry_defects().empty());
    qrdr::free_node(node);
}

TEST_F(EntriesTest, ARootThatIsNoNodeTypeIsMissingWithFixesOnAndKeptWithFixesOff) {
    const std::string path = open_one({{"e.qrd", encode(std::vector<Item>{word(9), whole(1)})}});
    install_hooks();
    qrdr::Node* node = nullptr;
    std::string out = captured_stdout([&] { node = qrdr::load_entry("e.qrd"); });
    EXPECT_EQ(out,
              "kv3: " + path +
                  ": e.qrd: a value that is not a node type (9; the types are 1 a whole number, 2 a "
                  "decimal, 3 a text, 4 a list) 0 bytes into the entry. The rebuild: nothing of the entry "
                  "can be read, so it is treated as not there. The original game: keeps the value as a node "
                  "of no kind and reads on from the next four bytes, out of step (seen in the emulator): "
                  "what it reads after that is chance, and it can crash when this entry is loaded.\n");
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(g_hooks.missing, std::vector<std::string>{"e.qrd"});
    EXPECT_TRUE(g_hooks.loaded.empty());
    EXPECT_TRUE(g_hooks.opened.empty());

    korv3::switches().fixes = 0;
    g_hooks = HookLog{};
    out = captured_stdout([&] { node = qrdr::load_entry("e.qrd"); });
    EXPECT_EQ(out, "kv3: " + path +
                       ": its entry e.qrd has a word that is no node type; read on, as the original does\n");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->type, 9u);
    EXPECT_TRUE(g_hooks.missing.empty());
    EXPECT_EQ(g_hooks.loaded.size(), 1u);
    qrdr::free_node(node);
}

TEST_F(EntriesTest, AListCutShortByTheArchivesDataIsExplainedWithItsRepair) {
    // Five items declared, three held, the index right after them.
    const std::string path =
        open_one({{"s.qrd", encode(list_with_count(6, {whole(1), whole(2), whole(3)}))}});
    qrdr::Node* node = nullptr;
    std::string out = captured_stdout([&] { node = qrdr::load_entry("s.qrd"); });
    EXPECT_EQ(out,
              "kv3: " + path +
                  ": s.qrd: the archive's data ends 32 bytes into the entry, before the entry's lists are "
                  "full (its list 0 bytes into the entry says 5 items and holds 3). The rebuild: reads what "
                  "comes before it; the rest of the entry is left out. The original game: reads on through "
                  "the archive's index and past the end of the file, taking whatever is there as items: it "
                  "usually gets by, and can crash. To fix it: set the list's count (the four bytes 4 bytes "
                  "into the entry) to 4 (3 items and the count itself), or add the 2 items that are "
                  "missing.\n");
    EXPECT_EQ(items(node), 3);
    qrdr::free_node(node);

    korv3::switches().fixes = 0;
    out = captured_stdout([&] { node = qrdr::load_entry("s.qrd"); });
    EXPECT_EQ(out,
              "kv3: " + path +
                  ": its entry s.qrd says more items than the archive holds after it; those it has are read, "
                  "the rest left empty\n");
    ASSERT_EQ(items(node), 5);
    EXPECT_EQ(node->value.list[5].type, qrdr::kWhole);
    EXPECT_EQ(node->value.list[5].value.i, 0);
    qrdr::free_node(node);
}

// A record whose size runs past the archive's data is read as far as the data
// goes, with the same explanation as a list the data cuts short; it is not
// dropped without a word.
TEST_F(EntriesTest, ARecordRunningPastTheDataIsReadBoundedByIt) {
    const std::string bytes =
        kv3test::build_qbd({{"s.qrd", encode(list_with_count(6, {whole(1), whole(2), whole(3)}))}},
                           kv3test::QbdOptions{}.with_record(0, std::nullopt, 1000));
    kv3test::write_file(dir / "qbd/past.qbd", bytes);
    save_archive_seed("entries-record-past-data", bytes);
    qrdr::archives_reset();
    ASSERT_TRUE(qrdr::archive_open("qbd/past.qbd", false));
    qrdr::Node* node = nullptr;
    std::string out = captured_stdout([&] { node = qrdr::load_entry("s.qrd"); });
    EXPECT_EQ(out,
              "kv3: qbd/past.qbd: s.qrd: the archive's data ends 32 bytes into the entry, before the entry's "
              "lists are full (its list 0 bytes into the entry says 5 items and holds 3). The rebuild: reads "
              "what comes before it; the rest of the entry is left out. The original game: reads on through "
              "the archive's index and past the end of the file, taking whatever is there as items: it "
              "usually gets by, and can crash. To fix it: set the list's count (the four bytes 4 bytes into "
              "the entry) to 4 (3 items and the count itself), or add the 2 items that are missing.\n");
    EXPECT_EQ(items(node), 3);
    qrdr::free_node(node);

    korv3::switches().fixes = 0;
    out = captured_stdout([&] { node = qrdr::load_entry("s.qrd"); });
    EXPECT_EQ(out,
              "kv3: qbd/past.qbd: its entry s.qrd says more items than the archive holds after it; those it "
              "has are read, the rest left empty\n");
    EXPECT_EQ(items(node), 5);
    qrdr::free_node(node);
}

// A record that starts outside the data cannot be read at all: said once with
// the archive and the entry, then the entry counts as missing.
TEST_F(EntriesTest, ARecordStartingOutsideTheDataIsSaidOnce) {
    const std::vector<QbdRow> rows = {{"a.qrd", encode(whole(1))}, {"b.qrd", encode(whole(2))}};
    const std::string bytes = kv3test::build_qbd(
        rows, kv3test::QbdOptions{}.with_record(0, -4, std::nullopt).with_record(1, 100000, std::nullopt));
    kv3test::write_file(dir / "qbd/out.qbd", bytes);
    save_archive_seed("entries-record-outside-data", bytes);
    qrdr::archives_reset();
    ASSERT_TRUE(qrdr::archive_open("qbd/out.qbd", false));
    const std::string out = captured_stdout([&] {
        for (int n = 0; n < 2; ++n) {
            EXPECT_EQ(qrdr::load_entry("a.qrd"), nullptr);
            EXPECT_EQ(qrdr::load_entry("b.qrd"), nullptr);
        }
    });
    EXPECT_EQ(out,
              "kv3: qbd/out.qbd: its entry a.qrd lies outside the archive's data (at -4), not read\n"
              "kv3: qbd/out.qbd: its entry b.qrd lies outside the archive's data (at 100000), not read\n");
}

TEST_F(EntriesTest, AListThatRunsIntoTheNextEntryAndThenOutOfDataIsOneDefect) {
    // a.qrd says 3 items and holds 1; b.qrd (one whole number) follows, then the index.
    const std::string path =
        open_one({{"a.qrd", encode(list_with_count(4, {whole(7)}))}, {"b.qrd", encode(whole(9))}});
    qrdr::Node* node = nullptr;
    const std::string out = captured_stdout([&] { node = qrdr::load_entry("a.qrd"); });
    EXPECT_EQ(out,
              "kv3: " + path +
                  ": a.qrd: its list 0 bytes into the entry says 3 items and the entry holds 1; reading on, "
                  "the archive's data ends before the list is full. The rebuild: reads the items the entry "
                  "holds and what follows it in the archive as the rest, as far as the data goes; the items "
                  "still missing are left out. The original game: reads on the same way, then through the "
                  "archive's index and past the end of the file, taking whatever is there as items: it "
                  "usually gets by, and can crash. To fix it: set the list's count (the four bytes 4 bytes "
                  "into the entry) to 2 (1 item and the count itself), or add the 2 items that are "
                  "missing.\n");
    ASSERT_EQ(items(node), 2);
    EXPECT_EQ(node->value.list[2].value.i, 9);
    EXPECT_EQ(qrdr::entry_defects().size(), 1u);
    qrdr::free_node(node);
}

// A bad type word among the items read from the next entry: the tail and the
// main defect both, the main one naming the same list.
TEST_F(EntriesTest, ADefectInTheNextEntrysBytesNamesTheSameList) {
    const std::string path = open_one({{"a.qrd", encode(list_with_count(4, {whole(7)}))},
                                       {"b.qrd", encode(std::vector<Item>{whole(9), word(6)})}});
    qrdr::Node* node = nullptr;
    captured_stdout([&] { node = qrdr::load_entry("a.qrd"); });
    ASSERT_EQ(qrdr::entry_defects().size(), 2u);
    EXPECT_EQ(qrdr::entry_defects()[0].what,
              "its list 0 bytes into the entry says 3 items and the entry holds 1");
    EXPECT_EQ(
        qrdr::entry_defects()[1].what,
        "a value that is not a node type (6; the types are 1 a whole number, 2 a decimal, 3 a text, 4 a "
        "list) 24 bytes into the entry (the same list, still short of its items)");
    EXPECT_EQ(qrdr::entry_defects()[1].fix, "");
    ASSERT_EQ(items(node), 2);
    qrdr::free_node(node);
}

TEST_F(EntriesTest, BrokenCountsTextsAndNestingAreExplainedOrDropped) {
    const struct {
        const char* name;
        Item root;
        const char* what;
    } cases[] = {
        {"count.qrd", list({whole(5), list_with_count(-1)}),
         "a list count of -1, 16 bytes into the entry, that no file could hold (its list 0 bytes into the "
         "entry "
         "says 2 items and holds 1)"},
        {"huge.qrd", list({list_with_count(100000)}),
         "a list count of 100000, 8 bytes into the entry, that no file could hold (its list 0 bytes into the "
         "entry says 1 item and holds 0)"},
        {"text.qrd", list({text_with_length(-1)}),
         "a text said to be -1 bytes long, 8 bytes into the entry, which runs past the archive's data (its "
         "list 0 "
         "bytes into the entry says 1 item and holds 0)"},
        {"long.qrd", list({text_with_length(1000, "abc")}),
         "a text said to be 1000 bytes long, 8 bytes into the entry, which runs past the archive's data (its "
         "list 0 bytes into the entry says 1 item and holds 0)"},
        {"deep.qrd", nested(65),
         "lists nested more than 64 deep, 512 bytes into the entry (its list 504 bytes into the entry says 1 "
         "item and holds 0)"},
    };
    std::vector<QbdRow> rows;
    for (const auto& c : cases) rows.push_back({c.name, encode(c.root)});
    const std::string path = open_one(rows);
    install_hooks();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qrdr::Node* node = nullptr;
        captured_stdout([&] { node = qrdr::load_entry(c.name); });
        ASSERT_EQ(qrdr::entry_defects().size(), 1u);
        EXPECT_EQ(qrdr::entry_defects()[0].what, c.what);
        EXPECT_EQ(qrdr::entry_defects()[0].handling,
                  "reads what comes before it; the rest of the entry is left out");
        EXPECT_EQ(qrdr::entry_defects()[0].fix, "");
        EXPECT_NE(node, nullptr);
        qrdr::free_node(node);
    }

    korv3::switches().fixes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_hooks.missing.clear();
        qrdr::Node* node = nullptr;
        const std::string out = captured_stdout([&] { node = qrdr::load_entry(c.name); });
        EXPECT_EQ(out, "kv3: " + path + ": its entry " + c.name +
                           " is broken (a count, a string or nesting no file could hold), not read\n");
        EXPECT_EQ(node, nullptr);
        EXPECT_EQ(g_hooks.missing, std::vector<std::string>{c.name});
    }
}

TEST_F(EntriesTest, SixtyFourNestedListsReadWithoutADefect) {
    open_one({{"deep.qrd", encode(nested(64, {whole(5)}))}});
    qrdr::Node* node = nullptr;
    EXPECT_EQ(captured_stdout([&] { node = qrdr::load_entry("deep.qrd"); }), "");
    EXPECT_TRUE(qrdr::entry_defects().empty());
    const qrdr::Node* at = node;
    for (int level = 1; level < 64; ++level) at = &at->value.list[1];
    ASSERT_EQ(items(at), 1);
    EXPECT_EQ(at->value.list[1].value.i, 5);
    qrdr::free_node(node);
}

TEST_F(EntriesTest, AGoodEntryReadsIntoTheLookupsTree) {
    open_one(
        {{"mech.qrd", encode(list({text("name"), text("Atlas"), text("armor"),
                                   list({whole(1), whole(2), whole(3)}), text("speed"), decimal(4.5f)}))}});
    qrdr::Node* node = qrdr::load_entry("MECH.QRD");
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(qrdr::get_text(node, "name"), "Atlas");
    std::int32_t armor[3] = {};
    EXPECT_TRUE(qrdr::get_int3(node, "armor", armor));
    EXPECT_EQ(armor[2], 3);
    float speed = 0;
    EXPECT_TRUE(qrdr::get_float(node, "speed", &speed));
    EXPECT_EQ(speed, 4.5f);
    qrdr::free_node(node);
}

TEST_F(EntriesTest, WithoutArchiveModeTheNameIsReadAsALooseTextFile) {
    kv3test::write_file(dir / "c1/mission.qrd", "(name \"Big one\") (count 3)\n");
    kv3test::write_file(dir / "broken.qrd", "(a (b)\n");
    install_hooks();
    qrdr::Node* node = qrdr::load_entry("c1\\mission.qrd");
    ASSERT_EQ(items(node), 2);
    EXPECT_STREQ(qrdr::get_text(node, "name"), "Big one");
    EXPECT_EQ(g_hooks.opened, std::vector<std::string>{"mission.qrd"});
    EXPECT_TRUE(g_hooks.loaded.empty());
    qrdr::free_node(node);

    // A text that does not read is null, and the missing hook is not asked.
    EXPECT_EQ(qrdr::load_entry("broken.qrd"), nullptr);
    EXPECT_TRUE(g_hooks.missing.empty());

    // Nothing at all: the missing hook answers.
    g_hooks.missing_answer = qrdr::new_nodes(qrdr::kWhole, 1);
    qrdr::Node* supplied = g_hooks.missing_answer;
    EXPECT_EQ(qrdr::load_entry("c1\\none.qrd"), supplied);
    EXPECT_EQ(g_hooks.missing, std::vector<std::string>{"none.qrd"});
    qrdr::free_node(supplied);
    qrdr::set_entry_missing_hook(nullptr);
    EXPECT_EQ(qrdr::load_entry("none.qrd"), nullptr);
}

TEST_F(EntriesTest, AnEntryMissingFromTheArchivesFallsBackToALooseFile) {
    open_one({{"a.qrd", encode(list({}))}});
    kv3test::write_file(dir / "loose.qrd", "(7)\n");
    qrdr::Node* node = qrdr::load_entry("loose.qrd");
    ASSERT_EQ(items(node), 1);
    qrdr::free_node(node);
}

TEST_F(EntriesTest, ArchivesCloseKeepsExactlyThePrimary) {
    write_archive("a.qbd", {{"a.qrd", encode(list({}))}});
    write_archive("b.qbd", {{"b.qrd", encode(list({}))}});
    write_archive("c.qbd", {{"c.qrd", encode(list({}))}});
    kv3test::write_file(dir / "bad.qbd", "1234567");

    qrdr::archives_reset();
    EXPECT_FALSE(qrdr::archive_open("bad.qbd", true));
    EXPECT_FALSE(qrdr::archive_open("absent.qbd", false));
    ASSERT_TRUE(qrdr::archive_open("a.qbd", false));
    ASSERT_TRUE(qrdr::archive_open("b.qbd", true));
    ASSERT_TRUE(qrdr::archive_open("c.qbd", false));
    qrdr::ReaderState& state = qrdr::reader_state();
    ASSERT_EQ(state.archives.size(), 3u);
    EXPECT_STREQ(state.primary->path, "b.qbd");

    qrdr::archives_close(false);
    ASSERT_EQ(state.archives.size(), 1u);
    EXPECT_EQ(state.archives[0].get(), state.primary);
    EXPECT_STREQ(state.archives[0]->path, "b.qbd");
    EXPECT_EQ(state.archive_mode, 1);

    // archives_reset while on changes nothing.
    qrdr::archives_reset();
    EXPECT_EQ(state.archives.size(), 1u);

    qrdr::archives_close(true);
    EXPECT_TRUE(state.archives.empty());
    EXPECT_EQ(state.primary, nullptr);

    // With no primary, closing spares nothing.
    ASSERT_TRUE(qrdr::archive_open("a.qbd", false));
    qrdr::archives_close(false);
    EXPECT_TRUE(state.archives.empty());

    qrdr::archives_end();
    EXPECT_EQ(state.archive_mode, 0);
    // Outside archive mode a primary is kept unlisted, other archives are closed.
    ASSERT_TRUE(qrdr::archive_open("a.qbd", false));
    EXPECT_TRUE(state.archives.empty());
    ASSERT_TRUE(qrdr::archive_open("c.qbd", true));
    EXPECT_TRUE(state.archives.empty());
    EXPECT_STREQ(state.primary->path, "c.qbd");
    qrdr::archives_reset();
    EXPECT_EQ(state.primary, nullptr);
}

TEST_F(EntriesTest, ALooseModFileWithAnUnclosedQuoteFailsOnceAndTheArchivesEntryIsRead) {
    const std::string path = open_one({{"aiv.qrd", encode(list({whole(1)}))}}, "qbd\\reader.qbd");
    kv3test::write_file(dir / "mods/one/qbd/aiv.qrd", "(a \"b)\n");
    g_mod_folders = {(dir / "mods/one").string()};
    install_mods();
    install_hooks();

    const std::string mod_file = (dir / "mods/one/qbd/aiv.qrd").string();
    std::string out;
    for (int i = 0; i < 3; ++i) {
        qrdr::Node* node = nullptr;
        out += captured_stdout([&] { node = qrdr::load_entry("aiv.qrd"); });
        ASSERT_EQ(items(node), 1);
        EXPECT_EQ(node->value.list[1].value.i, 1);
        qrdr::free_node(node);
    }
    EXPECT_EQ(out, "kv3: mod: " + mod_file +
                       ": line 1: a quote never closed; qbd\\reader.qbd's entry read instead\n");
    // A loose file of the mod ends the search there: no JSON form is asked for.
    EXPECT_TRUE(g_json_requests.empty());
}

TEST_F(EntriesTest, ALooseModFileReplacesAnEntryAndTheHooksSeeIt) {
    open_one({{"aiv.qrd", encode(list({whole(1)}))}}, "qbd/reader.qbd");
    kv3test::write_file(dir / "mods/two/qbd/aiv.qrd", "(from mod) ; a comment\n");
    g_mod_folders = {(dir / "mods/one").string(), (dir / "mods/two").string()};
    install_mods();
    install_hooks();

    qrdr::Node* node = nullptr;
    std::string out = captured_stdout([&] { node = qrdr::load_entry("qbd\\aiv.qrd"); });
    const std::string mod_file = (dir / "mods/two/qbd/aiv.qrd").string();
    EXPECT_EQ(out, "kv3: mod: " + mod_file + " instead of qbd/reader.qbd's entry\n");
    ASSERT_EQ(items(node), 1);
    EXPECT_EQ(items(&node->value.list[1]), 2);
    EXPECT_EQ(g_hooks.loaded, std::vector<std::string>{"qbd/reader.qbd|aiv.qrd"});
    EXPECT_EQ(g_hooks.opened, std::vector<std::string>{"aiv.qrd"});
    qrdr::free_node(node);
    // The first mod had no loose file, so its JSON form was asked for.
    ASSERT_FALSE(g_json_requests.empty());
    EXPECT_EQ(g_json_requests[0], "0:qbd/|reader|aiv.qrd.json");

    // The success line is printed once per process.
    out = captured_stdout([&] { qrdr::free_node(qrdr::load_entry("aiv.qrd")); });
    EXPECT_EQ(out, "");
}

TEST_F(EntriesTest, AModsJsonFormAddsAnEntryOrFailsOnce) {
    open_one({{"aiv.qrd", encode(list({whole(1)}))}}, "qbd/reader.qbd");
    kv3test::write_file(dir / "mods/one/qbd/reader/new.qrd.json", "good");
    kv3test::write_file(dir / "mods/one/qbd/reader/bad.qrd.json", "[1,");
    kv3test::write_file(dir / "mods/one/qbd/reader/aiv.qrd.json", "unreadable");
    g_mod_folders = {(dir / "mods/one").string()};
    install_mods();
    install_hooks();
    const std::string json = (dir / "mods/one/qbd/reader").string();

    qrdr::Node* node = nullptr;
    std::string out = captured_stdout([&] { node = qrdr::load_entry("new.qrd"); });
    EXPECT_EQ(out, "kv3: mod: " + json + "/new.qrd.json added to qbd/reader.qbd\n");
    ASSERT_EQ(items(node), 1);
    EXPECT_EQ(node->value.list[1].value.i, 42);
    EXPECT_EQ(g_hooks.loaded, std::vector<std::string>{"qbd/reader.qbd|new.qrd"});
    EXPECT_EQ(g_hooks.opened, std::vector<std::string>{"new.qrd"});
    qrdr::free_node(node);

    // A JSON form that does not read: not added, and nothing else has it.
    for (int i = 0; i < 2; ++i) {
        out = captured_stdout([&] { node = qrdr::load_entry("bad.qrd"); });
        EXPECT_EQ(node, nullptr);
        EXPECT_EQ(out, i == 0 ? "kv3: mod: " + json +
                                    "/bad.qrd.json: line 1 (at $): not a list ([..]); not added "
                                    "to qbd/reader.qbd\n"
                              : "");
    }
    EXPECT_EQ(g_hooks.missing, (std::vector<std::string>{"bad.qrd", "bad.qrd"}));

    // A replacement that cannot be read: the archive's own entry.
    out = captured_stdout([&] { node = qrdr::load_entry("aiv.qrd"); });
    EXPECT_EQ(out,
              "kv3: mod: " + json + "/aiv.qrd.json: cannot be opened; qbd/reader.qbd's entry read instead\n");
    ASSERT_EQ(items(node), 1);
    EXPECT_EQ(node->value.list[1].value.i, 1);
    qrdr::free_node(node);
}

TEST_F(EntriesTest, EmptyModSourcesConsultNoMod) {
    open_one({{"aiv.qrd", encode(list({whole(1)}))}}, "qbd/reader.qbd");
    kv3test::write_file(dir / "mods/one/qbd/aiv.qrd", "(2)\n");
    g_mod_folders = {(dir / "mods/one").string()};
    qrdr::ModSources only_count;
    only_count.mod_count = &test_mod_count;
    qrdr::set_mod_sources(only_count);
    qrdr::Node* node = qrdr::load_entry("aiv.qrd");
    ASSERT_EQ(items(node), 1);
    EXPECT_EQ(node->value.list[1].value.i, 1);
    qrdr::free_node(node);
    EXPECT_EQ(qrdr::merge_mod_entry(*qrdr::reader_state().archives[0], "aiv.qrd", false), nullptr);
}

TEST_F(EntriesTest, HooksAreSingleSlots) {
    open_one({{"a.qrd", encode(list({whole(1)}))}});
    install_hooks();
    qrdr::free_node(qrdr::load_entry("a.qrd"));
    EXPECT_EQ(g_hooks.loaded.size(), 1u);
    qrdr::set_entry_loaded_hook(nullptr);
    qrdr::set_entry_open_hook(nullptr);
    qrdr::free_node(qrdr::load_entry("a.qrd"));
    EXPECT_EQ(g_hooks.loaded.size(), 1u);
    EXPECT_EQ(g_hooks.opened.size(), 1u);
}

TEST(DefectTexts, ExplainDefectJoinsItsParts) {
    qrdr::ReaderDefect d{"what", "handling", "", "", ""};
    EXPECT_EQ(qrdr::explain_defect("p.qbd: e.qrd", d),
              "p.qbd: e.qrd: what. The rebuild: handling. The original game: not known.");
    d.note = "note";
    d.old_game = "old";
    d.fix = "fix";
    EXPECT_EQ(qrdr::explain_defect("place", d),
              "place (note): what. The rebuild: handling. The original game: old. To fix it: fix.");
    const qrdr::ReaderDefect copy = qrdr::copy_defect(d);
    EXPECT_EQ(copy.what, "what");
    EXPECT_EQ(copy.handling, "handling");
    EXPECT_EQ(copy.old_game, "old");
    EXPECT_EQ(copy.fix, "fix");
    EXPECT_EQ(copy.note, "note");
}

TEST(DefectTexts, CountWordsAndFixAdvice) {
    EXPECT_EQ(qrdr::count_words(1), "1 item");
    EXPECT_EQ(qrdr::count_words(0), "0 items");
    EXPECT_EQ(qrdr::count_words(3), "3 items");
    EXPECT_EQ(qrdr::count_words(-1), "-1 items");
    EXPECT_EQ(
        qrdr::count_fix_advice(12, 4, 1),
        "set the list's count (the four bytes 16 bytes into the entry) to 2 (1 item and the count itself), "
        "or add the 3 items that are missing");
    EXPECT_EQ(
        qrdr::count_fix_advice(0, 1, 0),
        "set the list's count (the four bytes 4 bytes into the entry) to 1 (0 items and the count itself), "
        "or add the 1 item that is missing");
}

}  // namespace
