// The mods hash and the records of the mounted mods: the hash against an FNV
// written here from its definition, what counts and what does not, the order
// of listing and of the files, the game form through a part reader, and the
// records that the start-up fills.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "korv3/mods/mod_files.h"
#include "korv3/mods/mod_info.h"
#include "korv3/mods/mount/effective_changes.h"
#include "korv3/mods/mount/mounted_mods.h"
#include "testing/mod_tree.h"
#include "testing/open_counter.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using korv3::ModPartReader;
using Keys = std::vector<std::string>;

// 64-bit FNV-1a as its definition gives it, over one byte text, from the
// mods hash's own start (one digit short of the published basis).
std::uint64_t fnv(const std::string& bytes) {
    std::uint64_t v = 1469598103934665603ull;
    for (unsigned char b : bytes) {
        v ^= b;
        v *= 1099511628211ull;
    }
    return v;
}

std::string z(const std::string& text) {
    return text + std::string(1, '\0');
}

// Mods: "a" with a mech, a weapon, a reader archive and presentation files;
// "music" with presentation only; "other" for the other game; "alias" with the
// same name as "a" and a different play file.
struct HashFixture : ::testing::Test {
    kv3test::TempDir dir;
    kv3test::ModTree tree{dir.path()};
    std::string w = dir.path().string();

    void SetUp() override {
        tree.mod_txt("a",
                     {"name=Alpha", "version=2",
                      "mech=walker tech=clan mass=45 class=medium title=Big Walker", "mech=bad tech=none",
                      "weapon=zapper ammo=yes tech=sphere title=Zap", "weapon=plain ammo=no tech=none"})
            .file("a", "qbd/c1/reader.qbd", "R1")
            .file("a", "Qbd/Mission.bin", std::string("M\0x", 3))
            .file("a", "music/track02.ogg", "music")
            .file("a", "qbd/rtexture.qbd", "tex")
            .file("a", "strings.txt", "t=x")
            .file("a", "pilots/me.kv3", "me");
        tree.mod_txt("music", {"name=Tunes"})
            .file("music", "music/track03.ogg", "m")
            .file("music", "video/x.avi", "v");
        tree.mod_txt("other", {"name=Other", "for=kv3vr", "mech=x tech=clan mass=45 class=medium"})
            .file("other", "qbd/reader.qbd", "o");
        tree.mod_txt("alias", {"name=Alpha"}).file("alias", "qbd/reader.qbd", "AL");
    }
};

// What mod "a" folds: its two readable rows, then its play files in byte order
// of their paths, each lower-cased path with its zero followed by the bytes.
std::string a_bytes() {
    return z("mech=walker walker 1 45 1") + z("weapon=zapper 1 2") + z("weapon=plain 0 0") +
           z("qbd/mission.bin") + std::string("M\0x", 3) + z("qbd/c1/reader.qbd") + "R1";
}

TEST_F(HashFixture, GoldenValueFromAnIndependentFnv) {
    EXPECT_EQ(korv3::mods_hash(w, {"a"}), fnv(a_bytes()));
    // The start is the old program's, not the published basis.
    EXPECT_NE(korv3::mods_hash(w, {"a"}), 0ull);
    EXPECT_EQ(fnv(""), 0x14650FB0739D0383ull);
    // A list folds into one running value, a repeated key once.
    EXPECT_EQ(korv3::mods_hash(w, {"a", "alias", "a", "none"}), fnv(a_bytes() + z("qbd/reader.qbd") + "AL"));
}

TEST_F(HashFixture, NothingThatCountsGivesZero) {
    for (const Keys& keys :
         {Keys{}, Keys{"none"}, Keys{"music"}, Keys{"other"}, Keys{"music", "other", "A"}}) {
        SCOPED_TRACE(keys.empty() ? std::string("(none)") : keys.front());
        EXPECT_EQ(korv3::mods_hash(w, keys), 0ull);
        EXPECT_EQ(korv3::mods_hash(w, keys, std::string(w)), 0ull);
    }
}

TEST_F(HashFixture, RowsCountByTheirValuesNotByTheirWordingOrTitle) {
    const std::uint64_t base = korv3::mods_hash(w, {"a"});
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        bool same;
    };
    const std::vector<Case> cases = {
        {"reordered, another title",
         {"mech=walker class=medium mass=45 tech=clan model=walker title=Other",
          "weapon=zapper tech=sphere ammo=yes", "weapon=plain tech=none ammo=no"},
         true},
        {"another model",
         {"mech=walker tech=clan mass=45 class=medium model=hawk", "weapon=zapper ammo=yes tech=sphere",
          "weapon=plain ammo=no tech=none"},
         false},
        {"another mass",
         {"mech=walker tech=clan mass=50 class=medium", "weapon=zapper ammo=yes tech=sphere",
          "weapon=plain ammo=no tech=none"},
         false},
        {"another class",
         {"mech=walker tech=clan mass=45 class=heavy", "weapon=zapper ammo=yes tech=sphere",
          "weapon=plain ammo=no tech=none"},
         false},
        {"another tech",
         {"mech=walker tech=any mass=45 class=medium", "weapon=zapper ammo=yes tech=sphere",
          "weapon=plain ammo=no tech=none"},
         false},
        {"another ammo",
         {"mech=walker tech=clan mass=45 class=medium", "weapon=zapper ammo=no tech=sphere",
          "weapon=plain ammo=no tech=none"},
         false},
        {"another weapon tech",
         {"mech=walker tech=clan mass=45 class=medium", "weapon=zapper ammo=yes tech=clan",
          "weapon=plain ammo=no tech=none"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> rows = {"name=Alpha"};
        rows.insert(rows.end(), c.rows.begin(), c.rows.end());
        tree.mod_txt("a", rows);
        EXPECT_EQ(korv3::mods_hash(w, {"a"}) == base, c.same);
    }
}

TEST_F(HashFixture, FilesSortedByRawBytesHashedLowerCased) {
    const std::uint64_t before = korv3::mods_hash(w, {"a"});
    // The file system's listing order does not matter: a copy made in another order hashes the same.
    tree.mod_txt("b", {"name=B", "mech=walker tech=clan mass=45 class=medium",
                       "weapon=zapper ammo=yes tech=sphere", "weapon=plain ammo=no tech=none"})
        .file("b", "qbd/c1/reader.qbd", "R1")
        .file("b", "Qbd/Mission.bin", std::string("M\0x", 3));
    EXPECT_EQ(korv3::mods_hash(w, {"b"}), before);
    korv3::record_mounted_mods(korv3::ModsScan(w), {"b"}, w);
    EXPECT_EQ(korv3::mounted_mods().hash, before);
    // A rename changes it, and so does a change of case alone, since the sort uses the raw names.
    fs::rename(tree.mod("b") / "qbd" / "c1" / "reader.qbd", tree.mod("b") / "qbd" / "c1" / "readerm1.qbd");
    EXPECT_NE(korv3::mods_hash(w, {"b"}), before);
    korv3::record_mounted_mods(korv3::ModsScan(w), {"b"}, w);
    EXPECT_NE(korv3::mounted_mods().hash, before);
    fs::rename(tree.mod("b") / "qbd" / "c1" / "readerm1.qbd", tree.mod("b") / "qbd" / "c1" / "reader.qbd");
    EXPECT_EQ(korv3::mods_hash(w, {"b"}), before);
    // Case alone: B.bin sorts before a.bin, b.bin after it.
    tree.mod_txt("c", {"name=C"}).file("c", "qbd/a.bin", "1").file("c", "qbd/B.bin", "2");
    EXPECT_EQ(korv3::mods_hash(w, {"c"}), fnv(z("qbd/b.bin") + "2" + z("qbd/a.bin") + "1"));
    fs::rename(tree.mod("c") / "qbd" / "B.bin", tree.mod("c") / "qbd" / "b.bin");
    EXPECT_EQ(korv3::mods_hash(w, {"c"}), fnv(z("qbd/a.bin") + "1" + z("qbd/b.bin") + "2"));
}

TEST_F(HashFixture, LinksInsideTheModAreReadLinksOutOfItAreNot) {
    const std::uint64_t before = korv3::mods_hash(w, {"a"});
    kv3test::write_file(dir / "outside.bin", "secret");
    fs::create_symlink(dir / "outside.bin", tree.mod("a") / "qbd" / "stolen.bin");
    EXPECT_EQ(korv3::mods_hash(w, {"a"}), before);
    fs::create_symlink(tree.mod("a") / "qbd" / "c1" / "reader.qbd", tree.mod("a") / "qbd" / "copy.bin");
    EXPECT_EQ(korv3::mods_hash(w, {"a"}),
              fnv(z("mech=walker walker 1 45 1") + z("weapon=zapper 1 2") + z("weapon=plain 0 0") +
                  z("qbd/mission.bin") + std::string("M\0x", 3) + z("qbd/c1/reader.qbd") + "R1" +
                  z("qbd/copy.bin") + "R1"));
}

// A mod's files: every regular file at any depth, a link to a file inside
// the mod among them, one out of it apart, every link listed, a linked folder
// not entered, a special file left out; a file added or removed since the
// last listing is seen.
TEST(ListModFiles, FilesAndLinksAtAnyDepthAndSeenAgainAfterAChange) {
    kv3test::TempDir tmp;
    kv3test::ModTree t(tmp.path());
    t.file("m", "mod.txt", "name=M").file("m", "qbd/c1/deep/a.bin", "a").file("m", "B.txt", "b");
    const fs::path m = t.mod("m");
    kv3test::write_file(tmp.path() / "outside" / "o.bin", "o");
    fs::create_symlink(m / "B.txt", m / "qbd" / "in.bin");
    fs::create_symlink(tmp.path() / "outside" / "o.bin", m / "out.bin");
    fs::create_directory_symlink(tmp.path() / "outside", m / "qbd" / "dir");
    fs::create_symlink(tmp.path() / "nowhere", m / "dead.bin");
    ASSERT_EQ(::mkfifo((m / "qbd" / "pipe").c_str(), 0600), 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const korv3::ModFileList list = korv3::list_mod_files(m.string());
        EXPECT_EQ(list.files, (std::vector<std::string>{"B.txt", "mod.txt", "qbd/c1/deep/a.bin", "qbd/in.bin"}));
        EXPECT_EQ(list.links_out, (std::vector<std::string>{"out.bin"}));
        EXPECT_EQ(list.links, (std::vector<std::string>{"dead.bin", "out.bin", "qbd/dir", "qbd/in.bin"}));
    }
    kv3test::write_file(m / "qbd" / "c1" / "new.bin", "n");
    fs::remove(m / "B.txt");
    EXPECT_EQ(korv3::list_mod_files(m.string()).files,
              (std::vector<std::string>{"mod.txt", "qbd/c1/deep/a.bin", "qbd/c1/new.bin"}));
    EXPECT_TRUE(korv3::list_mod_files((tmp.path() / "none").string()).files.empty());
}

// A part reader that says each counted file changes a part named after the
// file, with the file's content; files whose name holds "same" change nothing.
ModPartReader invented_parts(std::vector<std::string>* asked = nullptr) {
    return [asked](const std::string& full, const std::string& rel, const std::string& game,
                   std::string* bytes, std::string& name, std::string& content) {
        if (asked != nullptr) asked->push_back(rel + "|" + game);
        // The hash hands over the bytes it read, which are the file's.
        EXPECT_NE(bytes, nullptr);
        if (bytes != nullptr) {
            EXPECT_EQ(*bytes, kv3test::read_file(full));
        }
        if (rel.find("same") != std::string::npos) return false;
        name = "part:" + rel;
        content = kv3test::read_file(full);
        return true;
    };
}

TEST_F(HashFixture, TheGameFormHashesTheSortedPartsAfterTheRows) {
    tree.entries("a", "qbd/c2/reader.qbd", {{"x.qrd", "X"}}).file("a", "qbd/same.bin", "s");
    std::vector<std::string> asked;
    const std::uint64_t game = korv3::mods_hash(w, {"a"}, std::string("G"), invented_parts(&asked));
    // Only counted files and entries files are asked about, with the game's folder.
    EXPECT_EQ(asked, (std::vector<std::string>{"Qbd/Mission.bin|G", "qbd/c1/reader.qbd|G",
                                               "qbd/c2/reader.qbd.entries|G", "qbd/same.bin|G"}));
    const std::string entries = kv3test::read_file(tree.mod("a") / "qbd" / "c2" / "reader.qbd.entries");
    EXPECT_EQ(game, fnv(z("mech=walker walker 1 45 1") + z("weapon=zapper 1 2") + z("weapon=plain 0 0") +
                        z("part:Qbd/Mission.bin") + std::string("M\0x", 3) + z("part:qbd/c1/reader.qbd") +
                        "R1" + z("part:qbd/c2/reader.qbd.entries") + entries));
    // A mod whose files all equal the game's and that adds no row: 0 in the game form only.
    tree.mod_txt("same", {"name=Same"}).file("same", "qbd/same.qbd", "q");
    EXPECT_EQ(korv3::mods_hash(w, {"same"}, std::string("G"), invented_parts()), 0ull);
    EXPECT_NE(korv3::mods_hash(w, {"same"}), 0ull);
}

// The records as the definition makes them: each value by a call of the hash
// of its own, the list and then each key alone.
korv3::MountedMods expected_record(const std::string& w, const Keys& keys, const std::string& game,
                                   const ModPartReader& parts) {
    korv3::MountedMods r;
    r.hash = korv3::mods_hash(w, keys);
    r.game_hash = korv3::mods_hash(w, keys, game, parts);
    if (r.hash == 0 && r.game_hash == 0) return r;
    const std::vector<korv3::ModInfo> mods = korv3::scan_mods(w);
    for (const std::string& key : keys) {
        std::string label = key;
        for (const korv3::ModInfo& m : mods)
            if (m.folder == key) {
                if (!m.name.empty()) label = m.name;
                break;
            }
        const auto has = [&label](const std::vector<std::string>& l) {
            return std::find(l.begin(), l.end(), label) != l.end();
        };
        if (korv3::mods_hash(w, {key}) != 0 && !has(r.names)) r.names.push_back(label);
        const std::uint64_t g = korv3::mods_hash(w, {key}, game, parts);
        if (g != 0 && !has(r.game_names)) {
            r.game_names.push_back(label);
            r.game_hashes.push_back(g);
        }
    }
    return r;
}

void expect_same(const korv3::MountedMods& got, const korv3::MountedMods& want) {
    EXPECT_EQ(got.hash, want.hash);
    EXPECT_EQ(got.names, want.names);
    EXPECT_EQ(got.game_hash, want.game_hash);
    EXPECT_EQ(got.game_names, want.game_names);
    EXPECT_EQ(got.game_hashes, want.game_hashes);
}

TEST_F(HashFixture, RecordEqualsTheHashOfTheListAndOfEachKeyAlone) {
    tree.mod_txt("same", {"name=Same"}).file("same", "qbd/same.qbd", "q");
    tree.mod_txt("rows", {"name=Rows", "weapon=gun ammo=no tech=any"}).file("rows", "qbd/same.qbd", "q");
    const Keys keys = {"music", "a", "same", "none", "alias", "a", "other", "rows"};
    korv3::record_mounted_mods(korv3::ModsScan(w), keys, "G", invented_parts());
    const korv3::MountedMods& got = korv3::mounted_mods();
    expect_same(got, expected_record(w, keys, "G", invented_parts()));
    // "alias" shares the label of "a": one label, and only the first adds a game hash.
    EXPECT_EQ(got.names, (std::vector<std::string>{"Alpha", "Same", "Rows"}));
    EXPECT_EQ(got.game_names, (std::vector<std::string>{"Alpha", "Rows"}));
    EXPECT_EQ(got.game_hashes.size(), 2u);
    EXPECT_EQ(got.game_hashes[1], fnv(z("weapon=gun 0 3")));
}

// The plain form takes a mod's files in the order of their paths, the game
// form its parts in the order of their lower-cased names, which can differ
// ("Qbd/Z.bin" before "qbd/a.bin"); with parts of other lengths than the files
// and files of many pieces' length, each value is the one its own hash gives.
TEST_F(HashFixture, RecordFoldsEachFormInItsOwnOrderWhereverThePartsSortOtherwise) {
    const std::string big(300 * 1024, 'b');
    tree.mod_txt("sorted", {"name=Sorted", "weapon=gun ammo=no tech=any"})
        .file("sorted", "qbd/a.bin", "first")
        .file("sorted", "qbd/m.bin", big)
        .file("sorted", "qbd/n.bin", "")
        .file("sorted", "qbd/z.bin", "last")
        .entries("sorted", "qbd/reader.qbd", {{"x.qrd", big}});
    tree.mod_txt("unsorted", {"name=Unsorted"})
        .file("unsorted", "Qbd/Z.bin", big + "z")
        .file("unsorted", "qbd/a.bin", "a")
        .file("unsorted", "qbd/m.bin", big);
    kv3test::write_file(dir.path() / "game" / "QBD" / "Z.BIN", "last");
    const std::string game = (dir.path() / "game").string();
    const ModPartReader effective = [](const std::string& full, const std::string& rel, const std::string& g,
                                       std::string* bytes, std::string& name, std::string& content) {
        return korv3::mp_mounted_part(full, rel, g, name, content, nullptr, bytes);
    };
    // The plain form folds the files in byte order of their paths, the game
    // form the parts (here the files, none as the game has it) in the order of
    // their lower-cased names.
    EXPECT_EQ(korv3::mods_hash(w, {"unsorted"}),
              fnv(z("qbd/z.bin") + big + "z" + z("qbd/a.bin") + "a" + z("qbd/m.bin") + big));
    const std::uint64_t unsorted_game =
        fnv(z("qbd/a.bin") + "a" + z("qbd/m.bin") + big + z("qbd/z.bin") + big + "z");
    EXPECT_EQ(korv3::mods_hash(w, {"unsorted"}, game, effective), unsorted_game);
    korv3::record_mounted_mods(korv3::ModsScan(w), {"unsorted"}, game, effective);
    EXPECT_EQ(korv3::mounted_mods().game_hash, unsorted_game);
    for (const Keys& keys :
         {Keys{"a", "sorted"}, Keys{"unsorted", "sorted"}, Keys{"sorted", "unsorted", "a"}}) {
        SCOPED_TRACE(keys.front() + " " + keys[1]);
        for (const ModPartReader& parts : {effective, invented_parts()}) {
            korv3::record_mounted_mods(korv3::ModsScan(w), keys, game, parts);
            expect_same(korv3::mounted_mods(), expected_record(w, keys, game, parts));
            EXPECT_EQ(korv3::mounted_mods().game_names.size(), keys.size());
        }
    }
}

TEST_F(HashFixture, RecordWithTheEffectiveChangesAndWithNothingThatCounts) {
    // The start-up's form: the effective changes against the game's folder,
    // which holds the mod's mission.bin as it is (no change) and no copy of
    // its reader archive (which does not read as one, so it counts whole).
    kv3test::write_file(dir / "QBD" / "mission.BIN", std::string("M\0x", 3));
    korv3::record_mounted_mods(korv3::ModsScan(w), {"a"}, w);
    EXPECT_EQ(korv3::mounted_mods().hash, fnv(a_bytes()));
    EXPECT_EQ(korv3::mounted_mods().names, (std::vector<std::string>{"Alpha"}));
    EXPECT_EQ(korv3::mounted_mods().game_hash, fnv(z("mech=walker walker 1 45 1") + z("weapon=zapper 1 2") +
                                                   z("weapon=plain 0 0") + z("qbd/c1/reader.qbd") + "R1"));
    // Nothing counts: every field is emptied, also what an earlier record held.
    korv3::record_mounted_mods(korv3::ModsScan(w), {"music", "other"}, w);
    expect_same(korv3::mounted_mods(), korv3::MountedMods{});
}

#if defined(__linux__)
// Opens counted by the system's own notices of them (inotify), not by timing:
// the record of the mounted mods against the game's folder reads each mod
// file once, and lists each of the game's folders at most once, however many
// mods have files in it.
TEST(MountedModsReads, EachModFileOnceAndEachGameFolderListedAtMostOnce) {
    kv3test::TempDir dir;
    kv3test::ModTree tree{dir.path()};
    const fs::path game = dir.path() / "game";
    // The game's copies differ in letter case, so finding them takes a listing.
    kv3test::write_file(game / "QBD" / "W0" / "F0.BIN", "game f0");
    kv3test::write_file(game / "QBD" / "W0" / "F1.BIN", "same");
    fs::create_directories(game / "QBD" / "W1");
    const Keys keys = {"m0", "m1", "m2"};
    for (const std::string& key : keys) {
        tree.mod_txt(key, {"name=" + key});
        for (int i = 0; i < 3; ++i)
            tree.file(key, "qbd/w0/f" + std::to_string(i) + ".bin",
                      i == 1 ? "same" : key + std::to_string(i));
        tree.file(key, "qbd/w1/g.bin", key);
    }

    kv3test::OpenCounter counter;
    if (!counter.ok()) GTEST_SKIP() << "no inotify here";
    for (const std::string& key : keys) {
        counter.watch(tree.mod(key) / "qbd" / "w0");
        counter.watch(tree.mod(key) / "qbd" / "w1");
    }
    for (const fs::path& folder : {game, game / "QBD", game / "QBD" / "W0", game / "QBD" / "W1"})
        counter.watch(folder);
    counter.take();

    korv3::record_mounted_mods(korv3::ModsScan(dir.path().string()), keys, game.string());
    const std::map<std::string, int> opens = counter.take();
    EXPECT_NE(korv3::mounted_mods().game_hash, 0u);

    for (const std::string& key : keys) {
        for (const std::string rel : {"w0/f0.bin", "w0/f1.bin", "w0/f2.bin", "w1/g.bin"}) {
            const std::string path = (tree.mod(key) / "qbd" / rel).string();
            const auto it = opens.find(path);
            EXPECT_EQ(it == opens.end() ? 0 : it->second, 1) << path;
        }
    }
    // A folder of the game opened for its listing shows as "folder/."; each at most once.
    for (const auto& [path, count] : opens) {
        if (path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0 &&
            path.compare(0, game.string().size(), game.string()) == 0) {
            EXPECT_LE(count, 1) << path;
        }
    }
}
#endif

TEST(MountNotes, AddedUnderTheKeyInOrder) {
    korv3::mount_notes().clear();
    korv3::add_mount_note("b", "one");
    korv3::add_mount_note("a", "two");
    korv3::add_mount_note("b", "three");
    EXPECT_EQ(korv3::mount_notes().at("b"), (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(korv3::mount_notes().at("a"), (std::vector<std::string>{"two"}));
    korv3::mount_notes().clear();
}

}  // namespace
