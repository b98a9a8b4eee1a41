// The staging of a picked mod: the refusal sentences of folders and archives,
// the limits, the game's own folders, the loadout short cut, and the sweep of
// leftover staging folders.

#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "korv3/mods/add/mod_add.h"
#include "korv3/mods/tests/mod_add_fixtures.h"
#include "testing/testing.h"
#include "tolvek/archive/archive_reader.h"
#include "tolvek/digest/sha256.h"

namespace {

namespace fs = std::filesystem;
using modadd::Item;

class Staging : public ::testing::Test {
protected:
    kv3test::TempDir tmp;
    std::string write() const { return (tmp / "write").string(); }
    fs::path staging_root() const { return tmp / "write" / "mod-staging"; }

    std::string pick_file(const std::string& name, const std::string& bytes) {
        kv3test::write_file(tmp / "picks" / name, bytes);
        return (tmp / "picks" / name).string();
    }
    korv3::StagedMod add(const std::string& picked, const korv3::AddLimits& limits = {}) {
        return korv3::add_mod_from(write(), picked, "", limits);
    }
};

TEST_F(Staging, ArchiveRefusalsLeaveNoStaging) {
    struct Case {
        std::vector<Item> items;
        std::string refusal;
    };
    const Case cases[] = {
        {{{"../x", "a"}}, "it holds a file that would land outside its folder (../x)"},
        {{{"C:/x", "a"}}, "it holds a file that would land outside its folder (C:/x)"},
        {{{"/abs", "a"}}, "it holds a file that would land outside its folder (/abs)"},
        {{{"con.txt", "a"}}, "it holds a name Windows cannot hold (con.txt)"},
        {{{"a?b", "a"}}, "it holds a name Windows cannot hold (a?b)"},
        {{{"ok.txt", "a"}, modadd::link("l", "ok.txt")},
         "it holds a link or special file (l), which a mod cannot have"},
        {{{"ok.txt", "a"}, {"h", "", Item::hardlink, "ok.txt"}},
         "it holds a link or special file (h), which a mod cannot have"},
        {{{"Data/a.txt", "1"}, {"data/A.TXT", "2"}},
         "it holds two files whose names differ only in case (Data/a.txt, data/A.TXT)"},
        {{modadd::folder("a/"), modadd::folder("a/b/")}, "the archive is empty"},
        {{modadd::folder("a/"), {"a", "x"}}, "it holds a file and a folder of the same name (a)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string tar = modadd::archive_bytes(c.items, "gnutar");
        kv3test::save_seed("fuzz_mod_staging", "refused" + std::to_string(n++), tar);
        const auto m = add(pick_file("t.tar", tar));
        EXPECT_EQ(m.refusal, c.refusal);
        EXPECT_TRUE(m.staging.empty());
        EXPECT_FALSE(fs::exists(staging_root())) << c.refusal;
    }
}

// What the headers give is refused before a staging folder is made, before
// or after the first file's data: a "mod-staging" that cannot be made (a file
// in its place) shows that no refusal came after the staging.
TEST_F(Staging, RefusalsTheHeadersGiveComeBeforeTheStaging) {
    std::string damaged = modadd::archive_bytes({modadd::folder("a/"), {"a/b.txt", "b"}}, "gnutar");
    damaged[512 + 148] ^= 0x11;  // the second header's checksum
    std::string huge_mod_txt = modadd::tar_header_only("m/mod.txt", 8 << 20);
    const struct {
        std::string bytes;
        std::string refusal;  // its start
    } cases[] = {
        {modadd::archive_bytes({modadd::folder("a/")}, "gnutar"), "the archive is empty"},
        {damaged, "a damaged archive: "},
        {modadd::archive_bytes({modadd::folder("a/"), {"../x", "a"}}, "gnutar"),
         "it holds a file that would land outside its folder (../x)"},
        {modadd::archive_bytes({modadd::link("l", "ok.txt"), {"ok.txt", "a"}}, "gnutar"),
         "it holds a link or special file (l), which a mod cannot have"},
        {huge_mod_txt, "its m/mod.txt is larger than"},
        // A file's data comes first: the headers after it are judged all the same.
        {modadd::archive_bytes({{"ok.txt", "a"}, {"../x", "a"}}, "gnutar"),
         "it holds a file that would land outside its folder (../x)"},
        {modadd::archive_bytes({{"ok.txt", "a"}, {"Ok.TXT", "a"}}, "gnutar"),
         "it holds two files whose names differ only in case (ok.txt, Ok.TXT)"},
        {modadd::archive_bytes({{"ok.txt", "a"}, modadd::link("l", "ok.txt")}, "gnutar"),
         "it holds a link or special file (l), which a mod cannot have"},
    };
    kv3test::write_file(staging_root(), "in the way");
    for (const auto& c : cases) {
        const auto m = add(pick_file("t.tar", c.bytes));
        EXPECT_TRUE(m.refusal.starts_with(c.refusal)) << m.refusal;
        EXPECT_TRUE(m.staging.empty());
        EXPECT_TRUE(fs::is_regular_file(staging_root()));
    }
    // The same archives with the staging free give the same refusals, and no
    // staging folder stays.
    fs::remove(staging_root());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto m = add(pick_file("t.tar", cases[i].bytes));
        EXPECT_TRUE(m.refusal.starts_with(cases[i].refusal)) << m.refusal;
        EXPECT_FALSE(fs::exists(staging_root())) << cases[i].refusal;
    }
}

TEST_F(Staging, ZipClimbingOutIsRefused) {
    const auto m = add(pick_file("t.zip", modadd::archive_bytes({{"ok.txt", "a"}, {"../x", "a"}})));
    EXPECT_EQ(m.refusal, "it holds a file that would land outside its folder (../x)");
    EXPECT_FALSE(fs::exists(staging_root()));
    EXPECT_FALSE(fs::exists(tmp / "write" / "x"));
}

TEST_F(Staging, ZipAndCompressedTarAreRead) {
    const std::vector<Item> items{{"m/mod.txt", "name=M\n"}};
    const std::string zip = modadd::archive_bytes(items, "zip");
    kv3test::save_seed("fuzz_mod_staging", "zip", zip);
    for (const auto& [name, bytes] :
         {std::pair{std::string("a.zip"), zip},
          std::pair{std::string("a.tgz"), modadd::archive_bytes(items, "gnutar", "gzip")},
          std::pair{std::string("a.tar.bz2"), modadd::archive_bytes(items, "gnutar", "bzip2")},
          std::pair{std::string("a.7z"), modadd::archive_bytes(items, "7zip")}}) {
        auto m = add(pick_file(name, bytes));
        EXPECT_EQ(m.refusal, "") << name;
        EXPECT_TRUE(m.has_mod_txt) << name;
        m.drop_staging();
    }
}

// Differs from the old game: formats outside the mods' list are not tried.
TEST_F(Staging, MtreeTextIsNoArchive) {
    kv3test::write_file(tmp / "secret", "x");
    const std::string mtree = "#mtree\n./x type=file contents=" + (tmp / "secret").string() + "\n";
    const auto m = add(pick_file("m.mtree", mtree));
    EXPECT_TRUE(m.refusal.starts_with("cannot read it as an archive")) << m.refusal;
    EXPECT_FALSE(fs::exists(staging_root()));
}

TEST_F(Staging, DamagedArchive) {
    std::string zip = modadd::archive_bytes(
        {{"a.txt", std::string(5000, 'a')}, {"b.txt", std::string(5000, 'b')}}, "gnutar");
    zip.resize(1200);  // the first entry's data cut short
    const auto m = add(pick_file("t.tar", zip));
    EXPECT_TRUE(m.refusal.starts_with("a damaged ")) << m.refusal;
    EXPECT_FALSE(fs::exists(staging_root()));
}

TEST_F(Staging, ArchiveLimits) {
    korv3::AddLimits two_files{1 << 20, 2};
    auto m = add(pick_file("t.zip", modadd::archive_bytes({{"a", "1"}, {"b", "2"}, {"c", "3"}})), two_files);
    EXPECT_EQ(m.refusal, "it holds more than 2 files");

    korv3::AddLimits ten_bytes{10, 100};
    m = add(pick_file("t.zip", modadd::archive_bytes({{"a", "12345"}, {"b", "123456"}})), ten_bytes);
    EXPECT_EQ(m.refusal, "it unpacks to more than 10 bytes");

    // A declared size one byte past 4 GiB is refused before anything is read:
    // by the limit when the ratio to the archive's size is not asked, else
    // already by the ratio (the archive is a few hundred bytes).
    korv3::AddLimits no_ratio;
    no_ratio.max_unpack_ratio = 0;
    m = add(pick_file("big.tar", modadd::tar_header_only("big.bin", 4294967297LL)), no_ratio);
    EXPECT_EQ(m.refusal, "it unpacks to more than 4096 MB");
    m = add(pick_file("big.tar", modadd::tar_header_only("big.bin", 4294967297LL)));
    EXPECT_EQ(m.refusal, "it unpacks to more than 16 MB, over 100 times its own size");

    // The same name twice in the same case is no twin: the later one wins.
    m = add(
        pick_file("t.zip", modadd::archive_bytes({{"m/mod.txt", "name=A\n"}, {"m/mod.txt", "name=B\n"}})));
    EXPECT_EQ(m.refusal, "");
    EXPECT_EQ(m.name, "B");
    m.drop_staging();
}

// A zip bomb is refused from its headers, before a byte of it is written: an
// entry claiming more bytes than its packed data can inflate to (its central
// directory's size raised to 3.75 GiB, within the 4 GiB limit).
TEST_F(Staging, AZipEntryClaimingMoreThanItsPackedDataCanMakeIsRefusedFirst) {
    std::string zip =
        modadd::archive_bytes({{"m/mod.txt", "name=A\n"}, {"m/big.bin", std::string(5000, 'a')}});
    std::size_t at = 0;
    bool patched = false;
    while ((at = zip.find(std::string("PK\x01\x02", 4), at)) != std::string::npos) {
        const auto u16 = [&zip](std::size_t i) {
            return static_cast<std::size_t>(static_cast<unsigned char>(zip[i])) |
                   static_cast<std::size_t>(static_cast<unsigned char>(zip[i + 1])) << 8;
        };
        if (zip.compare(at + 46, u16(at + 28), "m/big.bin") == 0) {
            const std::uint32_t claimed = 0xF0000000u;
            for (int i = 0; i < 4; ++i)
                zip[at + 24 + static_cast<std::size_t>(i)] = static_cast<char>(claimed >> (8 * i));
            patched = true;
        }
        at += 4;
    }
    ASSERT_TRUE(patched);
    kv3test::save_seed("fuzz_mod_staging", "zip-bomb", zip);
    const auto m = add(pick_file("bomb.zip", zip));
    EXPECT_EQ(m.refusal,
              "it holds an entry that claims more bytes than its packed data can make (m/big.bin)");
    EXPECT_TRUE(m.staging.empty());
    EXPECT_FALSE(fs::exists(staging_root()));
}

// Bombs the headers do not give away: the writing stops at the size an entry
// states, and at a hundred times the archive's own size (with 16 MiB of
// slack), before the staging folder holds more than that.
TEST_F(Staging, ABombStopsAtItsStatedSizeOrItsRatioBeforeTheDiskFills) {
    const std::string zeros(24 << 20, '\0');
    // A zip whose entry states 1,000 bytes in both headers and inflates to 24 MiB.
    std::string small_claim = modadd::archive_bytes({{"m/mod.txt", "name=A\n"}, {"m/big.bin", zeros}});
    const auto u16 = [](const std::string& z, std::size_t i) {
        return static_cast<std::size_t>(static_cast<unsigned char>(z[i])) |
               static_cast<std::size_t>(static_cast<unsigned char>(z[i + 1])) << 8;
    };
    const auto put32 = [](std::string& z, std::size_t i, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) z[i + static_cast<std::size_t>(k)] = static_cast<char>(v >> (8 * k));
    };
    for (const auto& [mark, size_at, name_length_at, name_at] :
         {std::tuple{std::string("PK\x03\x04", 4), 22, 26, 30}, std::tuple{std::string("PK\x01\x02", 4), 24, 28, 46}}) {
        for (std::size_t at = 0; (at = small_claim.find(mark, at)) != std::string::npos; at += 4)
            if (small_claim.compare(at + static_cast<std::size_t>(name_at), u16(small_claim, at + static_cast<std::size_t>(name_length_at)),
                                    "m/big.bin") == 0)
                put32(small_claim, at + static_cast<std::size_t>(size_at), 1000);
    }
    // The same 24 MiB streamed, its size told only after its data (no central
    // directory), so that the writing itself has to stop it.
    std::string streamed = modadd::archive_bytes({{"m/mod.txt", "name=A\n"}, {"m/big.bin", zeros}});
    streamed.resize(streamed.find(std::string("PK\x01\x02", 4)));
    const struct {
        const char* name;
        std::string bytes;
        std::string refusal;  // its start; empty: the ratio's refusal at a size of its own
    } cases[] = {
        {"a.zip", small_claim, "a damaged entry (m/big.bin): it unpacks to more than the 1000 bytes it states"},
        {"b.tar.xz", modadd::archive_bytes({{"m/mod.txt", "name=A\n"}, {"m/big.bin", zeros}}, "gnutar", "xz"),
         "it unpacks to more than 16 MB, over 100 times its own size"},
        {"c.zip", streamed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string picked = pick_file(c.name, c.bytes);
        tolvek::ArchiveReader reader;
        ASSERT_TRUE(reader.open(picked));
        tolvek::ArchiveReader::Entry entry;
        std::int64_t stated = -2;
        while (reader.next(entry))
            if (entry.name == "m/big.bin") stated = entry.size;
        if (c.name == std::string("a.zip")) {
            ASSERT_EQ(stated, 1000) << "the fixture's claim is not read";
        }
        // A library that reads the streamed entry's size ahead refuses it from
        // that size, one that does not at the piece past the bound: the same words.
        const auto m = add(picked);
        if (!c.refusal.empty()) {
            EXPECT_EQ(m.refusal.rfind(c.refusal, 0), 0u) << m.refusal;
        } else {
            EXPECT_TRUE(m.refusal.starts_with("it unpacks to more than ") &&
                        m.refusal.ends_with(" times its own size"))
                << m.refusal;
        }
        EXPECT_TRUE(m.staging.empty());
        EXPECT_FALSE(fs::exists(staging_root()));
    }
}

// A zip entry whose size is not declared ahead of its data is still stopped
// at the piece that passes the limit, and that piece is not written.
TEST_F(Staging, UndeclaredSizeStoppedAtThePiece) {
    std::string out;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_bytes_per_block(a, 0);
    archive_write_open2(
        a, &out, nullptr,
        [](archive*, void* self, const void* buffer, size_t n) -> la_ssize_t {
            static_cast<std::string*>(self)->append(static_cast<const char*>(buffer), n);
            return static_cast<la_ssize_t>(n);
        },
        nullptr, nullptr);
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, "big.bin");
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_write_header(a, e);
    const std::string data(200000, 'z');
    archive_write_data(a, data.data(), data.size());
    archive_entry_free(e);
    archive_write_close(a);
    archive_write_free(a);
    // Without its central directory the zip is read entry by entry, and the
    // entry's size comes only after its data.
    const std::size_t central = out.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    out.resize(central);
    kv3test::write_file(tmp / "picks" / "s.zip", out);

    tolvek::ArchiveReader reader;
    ASSERT_TRUE(reader.open((tmp / "picks" / "s.zip").string()));
    tolvek::ArchiveReader::Entry entry;
    ASSERT_TRUE(reader.next(entry));
    if (entry.size >= 0) GTEST_SKIP() << "this archive library declares the size of a streamed zip entry";

    const auto m = add((tmp / "picks" / "s.zip").string(), korv3::AddLimits{100000, 10});
    EXPECT_EQ(m.refusal, "it unpacks to more than 97 KB");
    EXPECT_FALSE(fs::exists(staging_root()));
}

TEST_F(Staging, FolderRefusals) {
    struct Case {
        std::vector<Item> items;
        std::string refusal;
    };
    const Case cases[] = {
        {{{"a.txt", "a"}, modadd::link("sub/l", "../a.txt")},
         "it holds a link (sub/l), which a mod cannot have"},
        {{{"a.txt", "a"}, {"f", "", Item::fifo, ""}}, "it holds a special file (f)"},
        {{{"con.txt", "a"}}, "it holds a name Windows cannot hold (con.txt)"},
        {{{"d/Map.qrd", "a"}, {"d/map.QRD", "b"}}, ""},  // the order of the walk decides which comes first
        {{modadd::folder("e1"), modadd::folder("e2/e3")}, "the folder is empty"},
        // Differs from the old game: folder names pass the rule before they are made.
        {{{"ok.txt", "a"}, modadd::folder("aux")}, "it holds a name Windows cannot hold (aux)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path pick = tmp / ("pick" + std::to_string(n++));
        modadd::make_tree(pick, c.items);
        const auto m = add(pick.string());
        if (c.refusal.empty())
            EXPECT_TRUE(m.refusal.starts_with("it holds two files whose names differ only in case (d/"))
                << m.refusal;
        else
            EXPECT_EQ(m.refusal, c.refusal);
        EXPECT_FALSE(fs::exists(staging_root())) << c.refusal;
    }
}

TEST_F(Staging, FolderLimits) {
    const fs::path pick = tmp / "many";
    fs::create_directories(pick);
    for (int i = 0; i < 20000; ++i) kv3test::write_file(pick / ("f" + std::to_string(i)), "");
    auto m = add(pick.string());
    EXPECT_EQ(m.refusal, "");
    m.drop_staging();
    kv3test::write_file(pick / "one-more", "");
    m = add(pick.string());
    EXPECT_EQ(m.refusal, "it holds more than 20000 files");
    EXPECT_FALSE(fs::exists(staging_root()));

    // A sparse file one byte past 4 GiB is refused before it is copied.
    const fs::path big = tmp / "big";
    fs::create_directories(big);
    kv3test::write_file(big / "huge.bin", "");
    fs::resize_file(big / "huge.bin", 4294967297ULL);
    m = add(big.string());
    EXPECT_EQ(m.refusal, "it holds more than 4096 MB");

    // Differs from the old game: a picked folder's folders count against the
    // limit with its files.
    const fs::path deep = tmp / "folders";
    fs::create_directories(deep / "d0");
    kv3test::write_file(deep / "a.txt", "a");
    m = add(deep.string(), korv3::AddLimits{1 << 20, 2});
    EXPECT_EQ(m.refusal, "");
    m.drop_staging();
    for (int i = 1; i < 3; ++i) fs::create_directories(deep / ("d" + std::to_string(i)));
    m = add(deep.string(), korv3::AddLimits{1 << 20, 2});
    EXPECT_EQ(m.refusal, "it holds more than 2 files");
    // Folders alone are no mod.
    const fs::path empty = tmp / "only-folders";
    fs::create_directories(empty / "x" / "y");
    m = add(empty.string());
    EXPECT_EQ(m.refusal, "the folder is empty");
}

// A pick the game would refuse is judged whole before a byte of it is
// written: a folder with a sparse game file past 2 GiB - 1, a folder whose
// files add up to more than 4 GiB, a zip of 30,000 entries, a tar stating a
// 3 GiB game file. The staging's place holds a file, so any add that began
// to stage would be refused as "cannot make a folder in" instead.
TEST_F(Staging, APickTheGameWouldRefuseWritesNothing) {
    const std::uint64_t three_gib = std::uint64_t{3} << 30;
    const fs::path sparse = tmp / "sparse";
    kv3test::write_file(sparse / "mod.txt", "name=Sparse\n");
    kv3test::write_sparse_file(sparse / "qbd" / "big.qbd", "", three_gib);
    const fs::path heavy = tmp / "heavy";
    kv3test::write_file(heavy / "mod.txt", "name=Heavy\n");
    for (int i = 0; i < 3; ++i)
        kv3test::write_sparse_file(heavy / "qbd" / ("part" + std::to_string(i) + ".qbd"), "",
                                   std::uint64_t{1536} << 20);
    std::vector<Item> many;
    for (int i = 0; i < 30000; ++i) many.push_back({"m/f" + std::to_string(i) + ".txt", "x"});
    korv3::AddLimits no_ratio;
    no_ratio.max_unpack_ratio = 0;
    const struct {
        const char* name;
        std::string picked;
        korv3::AddLimits limits;
        std::string refusal;
    } cases[] = {
        {"a sparse 3 GiB game file", sparse.string(), {},
         "its qbd/big.qbd is larger than 2147483647 bytes, the most a game file may hold"},
        {"4.5 GiB in three files", heavy.string(), {}, "it holds more than 4096 MB"},
        {"a zip of 30,000 entries", pick_file("many.zip", modadd::archive_bytes(many)), {},
         "it holds more than 20000 files"},
        {"a tar stating a 3 GiB game file",
         pick_file("big.tar", modadd::tar_header_only("qbd/big.qbd", static_cast<long long>(three_gib))),
         no_ratio, "its qbd/big.qbd is larger than 2147483647 bytes, the most a game file may hold"},
    };
    kv3test::write_file(staging_root(), "in the way");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = add(c.picked, c.limits);
        EXPECT_EQ(m.refusal, c.refusal);
        EXPECT_TRUE(m.staging.empty());
        EXPECT_EQ(kv3test::read_file(staging_root()), "in the way");
    }
    // With the staging free, the same refusals and nothing left.
    fs::remove(staging_root());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(add(c.picked, c.limits).refusal, c.refusal);
        EXPECT_FALSE(fs::exists(staging_root()));
    }
}

TEST(ModSizeText, Words) {
    const std::pair<long long, const char*> cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1 KB"},
        {1048575, "1023 KB"},
        {1048576, "1 MB"},
        {4294967296LL, "4096 MB"},
        {4294967297LL, "4096 MB"},
    };
    for (const auto& [bytes, words] : cases) EXPECT_EQ(korv3::size_text(bytes), words);
}

TEST_F(Staging, GamesOwnFolders) {
    fs::create_directories(tmp / "write" / "mods" / "x");
    fs::create_directories(tmp / "write" / "mods2");
    kv3test::write_file(tmp / "write" / "mods2" / "a.txt", "a");
    fs::create_directories(tmp / "install");
    fs::create_directory_symlink(tmp / "write" / "mods", tmp / "mods-link");
    const std::string refused = "that folder is the game's own: pick the mod's folder";
    const fs::path picks[] = {tmp / "write", tmp / "write" / "mods", tmp / "write" / "mods" / "x",
                              tmp / "install", tmp / "mods-link" / "x",
                              // Differs from the old game: a folder holding the write folder.
                              tmp.path()};
    for (const fs::path& p : picks) {
        const auto m = korv3::add_mod_from(write(), p.string(), (tmp / "install").string(), {});
        EXPECT_EQ(m.refusal, refused) << p;
    }
    auto m = korv3::add_mod_from(write(), (tmp / "write" / "mods2").string(), (tmp / "install").string(), {});
    EXPECT_EQ(m.refusal, "");
    m.drop_staging();
    EXPECT_FALSE(fs::exists(staging_root()));
}

TEST_F(Staging, MissingPickAndLoadout) {
    EXPECT_EQ(add((tmp / "gone").string()).refusal, "it is not there any more");
    // Two empty counted names and the 40 bytes a loadout has at least.
    kv3test::write_file(tmp / "picks" / "Hawk.K3C", std::string(8, '\0') + std::string(40, 'l'));
    const auto m = add((tmp / "picks" / "Hawk.K3C").string());
    EXPECT_EQ(m.refusal, "a loadout");
    ASSERT_EQ(m.loadouts.added.size(), 1u);
    EXPECT_TRUE(fs::exists(tmp / "write" / "import" / "Hawk.K3C"));
    EXPECT_FALSE(fs::exists(staging_root()));
}

TEST_F(Staging, SweepAndCleanUp) {
    fs::create_directories(staging_root() / "add-1-0" / "files");
    kv3test::write_file(staging_root() / "add-1-0" / "kv3-mod-staging.txt", "x\n");
    fs::create_directories(staging_root() / "users-own");
    const std::string pick = pick_file("t.zip", modadd::archive_bytes({{"../x", "a"}}));
    auto m = add(pick);
    EXPECT_FALSE(m.refusal.empty());
    EXPECT_FALSE(fs::exists(staging_root() / "add-1-0"));
    EXPECT_TRUE(fs::exists(staging_root() / "users-own"));  // no marker: left alone

    fs::remove(staging_root() / "users-own");
    m = add(pick_file("ok.zip", modadd::archive_bytes({{"m/mod.txt", "name=M\n"}})));
    ASSERT_EQ(m.refusal, "");
    EXPECT_TRUE(fs::exists(fs::path(m.staging) / "kv3-mod-staging.txt"));
    EXPECT_EQ(kv3test::read_file(fs::path(m.staging) / "kv3-mod-staging.txt"),
              "A mod being added by the game; removed when it is done.\n");
    // Differs from the old game: a staged add still held is passed by the sweep.
    auto second = add(pick_file("ok2.zip", modadd::archive_bytes({{"m/mod.txt", "name=N\n"}})));
    EXPECT_TRUE(fs::exists(m.staging));
    second.drop_staging();
    EXPECT_TRUE(fs::exists(staging_root()));  // still holds the first add
    m.drop_staging();
    EXPECT_TRUE(m.staging.empty());
    EXPECT_FALSE(fs::exists(staging_root()));
}

// An archive refused from its own headers (no staging folder is made for it)
// still sweeps the leftovers a staging would have, and leaves the staging
// root as a staged refusal does: gone when empty, kept when it holds another's.
TEST_F(Staging, ArchivesRefusedBeforeStagingSweepAsAStagingDoes) {
    const std::string not_archive = pick_file("n.zip", std::string(600, 'x'));
    const std::string too_big =
        pick_file("big.zip", modadd::archive_bytes({{"m/mod.txt", std::string(64, 'a')}}));
    const struct {
        std::string pick;
        korv3::AddLimits limits;
        std::string refusal_start;
    } cases[] = {
        {not_archive, {}, "cannot read it as an archive"},
        {too_big, korv3::AddLimits{10, 512}, "it unpacks to more than 10 bytes"},
    };
    for (const auto& c : cases) {
        // No staging root: none is made.
        EXPECT_TRUE(add(c.pick, c.limits).refusal.starts_with(c.refusal_start)) << c.pick;
        EXPECT_FALSE(fs::exists(staging_root())) << c.pick;
        EXPECT_TRUE(!fs::exists(tmp / "write") || fs::is_empty(tmp / "write")) << c.pick;
        // A marked leftover goes, with the root it leaves empty.
        fs::create_directories(staging_root() / "add-1-0" / "files");
        kv3test::write_file(staging_root() / "add-1-0" / "kv3-mod-staging.txt", "x\n");
        EXPECT_TRUE(add(c.pick, c.limits).refusal.starts_with(c.refusal_start)) << c.pick;
        EXPECT_FALSE(fs::exists(staging_root())) << c.pick;
        // A folder without the marker is the user's: it and the root stay.
        fs::create_directories(staging_root() / "users-own");
        EXPECT_TRUE(add(c.pick, c.limits).refusal.starts_with(c.refusal_start)) << c.pick;
        EXPECT_TRUE(fs::exists(staging_root() / "users-own")) << c.pick;
        fs::remove_all(staging_root());
    }
}

// An archive handed in as bytes in memory stages as the same file on the disk
// does: the same refusal, the same name and the same staged files, and no
// file is looked for at the picked path.
TEST_F(Staging, BytesInMemoryStageAsTheFileDoes) {
    std::string damaged = modadd::archive_bytes(
        {{"a.txt", std::string(5000, 'a')}, {"b.txt", std::string(5000, 'b')}}, "gnutar");
    damaged.resize(1200);
    const struct Case {
        const char* name;
        std::string bytes;
        korv3::AddLimits limits;
    } cases[] = {
        {"m.zip",
         modadd::archive_bytes({{"Wrap/My Mod/mod.txt", "name=Mine\n"}, {"Wrap/My Mod/qbd/x.qbd", "q"}}),
         {}},
        {"m.tar.gz",
         modadd::archive_bytes({{"m/mod.txt", "name=Gz\n"}, {"m/a.txt", "a"}}, "gnutar", "gzip"),
         {}},
        {"plain.zip", "not an archive at all", {}},
        {"cut.tar", damaged, {}},
        {"big.tar", modadd::tar_header_only("big.bin", 4294967297LL), {}},
        {"three.zip", modadd::archive_bytes({{"a", "1"}, {"b", "2"}, {"c", "3"}}), {1 << 20, 2}},
        {"out.zip", modadd::archive_bytes({{"ok.txt", "a"}, {"../x", "a"}}), {}},
        {"twins.tar", modadd::archive_bytes({{"Data/a.txt", "1"}, {"data/A.TXT", "2"}}, "gnutar"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto from_disk = add(pick_file(c.name, c.bytes), c.limits);
        const std::vector<std::string> disk_files = korv3::list_files(from_disk.folder);
        const std::string disk_folder =
            from_disk.folder.empty() ? std::string() : fs::path(from_disk.folder).filename().string();
        from_disk.drop_staging();

        const korv3::MemoryArchive archive(c.bytes.data(), c.bytes.size());
        const std::string nowhere = (tmp / "not-there" / c.name).string();
        auto from_memory = korv3::add_mod_from(write(), nowhere, "", c.limits, archive);
        EXPECT_EQ(from_memory.refusal, from_disk.refusal);
        EXPECT_EQ(from_memory.name, from_disk.name);
        EXPECT_EQ(korv3::list_files(from_memory.folder), disk_files);
        EXPECT_EQ(
            from_memory.folder.empty() ? std::string() : fs::path(from_memory.folder).filename().string(),
            disk_folder);
        EXPECT_EQ(from_memory.source, nowhere);
        from_memory.drop_staging();
        EXPECT_FALSE(fs::exists(staging_root()));
        EXPECT_FALSE(fs::exists(tmp / "not-there"));
    }
}

TEST_F(Staging, NoFolderCanBeMade) {
    kv3test::write_file(staging_root(), "a file where the folder belongs");
    const auto m = add(pick_file("ok.zip", modadd::archive_bytes({{"m/mod.txt", "name=M\n"}})));
    EXPECT_EQ(m.refusal, "cannot make a folder in " + staging_root().generic_string());
}

// With default limits: a zip of Outer/MyMod/mod.txt with a qbd folder and a
// matching checksums file stages and shapes into that folder.
TEST_F(Staging, ZipWithChecksumsStagesIntoItsModFolder) {
    const std::string mod_txt = "name=My Mod\n";
    const std::string qrd = "reader bytes";
    const std::string sums = tolvek::sha256_text(mod_txt.data(), mod_txt.size()) + "  mod.txt\n" +
                             tolvek::sha256_text(qrd.data(), qrd.size()) + "  qbd/a.qrd\n";
    const std::string zip = modadd::archive_bytes({{"Outer/MyMod/mod.txt", mod_txt},
                                                   modadd::folder("Outer/MyMod/qbd/"),
                                                   {"Outer/MyMod/qbd/a.qrd", qrd},
                                                   {"Outer/MyMod/kv3-checksums.txt", sums}});
    auto m = add(pick_file("MyMod.zip", zip));
    ASSERT_EQ(m.refusal, "");
    EXPECT_EQ(fs::path(m.folder), fs::path(m.staging) / "files" / "Outer" / "MyMod");
    EXPECT_TRUE(m.has_mod_txt);
    EXPECT_TRUE(m.has_checksums);
    EXPECT_FALSE(fs::exists(fs::path(m.folder) / "kv3-checksums.txt"));
    EXPECT_EQ(m.game, 1);
    EXPECT_EQ(m.name, "My Mod");
    m.drop_staging();
}

}  // namespace
