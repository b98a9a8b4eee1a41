// Exporting a mod as one zip: its layout (one top folder, byte order, 0644,
// the files' times, a generated mod.txt, the checksums file last), the
// archives laid whole over the player's copy, the refusals that leave no zip,
// and the zip added back through the add with its checksums verified.

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korv3/mods/add/mod_add.h"
#include "korv3/mods/archive_tables.h"
#include "korv3/mods/export/mod_export.h"
#include "testing/qbd_writer.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

// One entry as the finished zip holds it. `mtime` is in whole seconds since 1970, and `perm` holds
// the permission bits without the file type, so it compares directly with 0644.
struct ZipItem {
    std::string name;
    std::string data;
    int perm = 0;
    long long mtime = 0;
};

// Reads the entries in the order they are stored. A zip that cannot be opened gives an empty list,
// and a header that does not read as ARCHIVE_OK ends the list there, so a missing or cut-off zip
// shows up as a mismatch in the list of names.
std::vector<ZipItem> read_zip(const fs::path& zip) {
    std::vector<ZipItem> out;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_filename(a, zip.string().c_str(), 65536) != ARCHIVE_OK) {
        archive_read_free(a);
        return out;
    }
    // The reader owns this entry and fills it again for each header, so its fields are copied into
    // the item before the next header is read.
    archive_entry* e = nullptr;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
        ZipItem item;
        item.name = archive_entry_pathname_utf8(e);
        item.perm = static_cast<int>(archive_entry_perm(e));
        item.mtime = archive_entry_mtime(e);
        char buffer[4096];
        // Signed on purpose: archive_read_data gives 0 at the end of an entry and a negative
        // number on an error, and both must end the loop.
        la_ssize_t n;
        while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0)
            item.data.append(buffer, static_cast<std::size_t>(n));
        out.push_back(item);
    }
    archive_read_free(a);
    return out;
}

// Keeps the order of the entries, so comparing the result with a list checks the zip's order as
// well as its contents.
std::vector<std::string> names_of(const std::vector<ZipItem>& items) {
    std::vector<std::string> out;
    for (const ZipItem& i : items) out.push_back(i.name);
    return out;
}

// Lays out a write folder, a game install and an output folder under one temporary folder. The
// mod's folder is "bigpack" while its mod.txt says "Big Pack", so a test can tell which of the two
// names the export used.
class Export : public ::testing::Test {
protected:
    kv3test::TempDir tmp;
    fs::path mod() const { return tmp / "write" / "mods" / "bigpack"; }
    fs::path install() const { return tmp / "game"; }
    std::string zip() const { return (tmp / "out" / "Big Pack.zip").string(); }
    void SetUp() override { fs::create_directories(tmp / "out"); }
    // The player's archive: "x.qrd" is there to be replaced, and "y.qrd" to come through
    // untouched.
    void game_archive(const std::string& rel) {
        kv3test::write_file(install() / rel, kv3test::build_qbd({{"x.qrd", "old x"}, {"y.qrd", "kept y"}}));
    }
    // The mod's changed entries for such an archive. "X.qrd" differs from the player's "x.qrd" in
    // case, so laying them over must match names ignoring case; "z.qrd" has no counterpart and is
    // added.
    void entries_file(const std::string& rel) {
        kv3test::write_file(mod() / rel, kv3test::build_qbd({{"X.qrd", "new x"}, {"z.qrd", "added z"}}));
    }
};

TEST_F(Export, WritesOneTopFolderInByteOrderWithTheArchiveMadeWholeAndTheChecksumsLast) {
    kv3test::write_file(mod() / "mod.txt", "name=Big Pack\nversion=1.2\n");
    kv3test::write_file(mod() / "b.txt", "bee");
    kv3test::write_file(mod() / "A.txt", "ay");
    // The two paths differ in case, so the export has to find the player's archive ignoring case.
    // The zip keeps the mod's spelling and drops ".entries".
    entries_file("qbd/c1/reader.qbd.entries");
    game_archive("QBD/C1/Reader.qbd");
    // The mod system's own files stay out of the zip. These four make `left_out` 4, while mod.txt,
    // b.txt, A.txt and the entries file make `files` 4.
    for (const char* book :
         {"kv3-mod-added.txt", "kv3-mod-left-out.txt", "kv3-checksums.txt", "kv3-editor.txt"})
        kv3test::write_file(mod() / book, "bookkeeping");
    // Thirty days back, so a time taken from the moment of the export cannot pass for the file's
    // own. The entries file gets it too, while the player's archive keeps the time it was just
    // written.
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(30 * 24);
    fs::last_write_time(mod() / "b.txt", when);
    fs::last_write_time(mod() / "qbd/c1/reader.qbd.entries", when);

    const korv3::ModExportResult r = korv3::mod_export(mod().string(), zip(), install().string(), false);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.files, 4);
    EXPECT_EQ(r.left_out, 4);
    // -1 stands for "not checked": the last argument of the export was false.
    EXPECT_EQ(r.errors, -1);
    EXPECT_EQ(r.warnings, 0);
    EXPECT_EQ(r.archives_made_whole, 1);
    EXPECT_FALSE(r.mod_txt_added);
    EXPECT_EQ(
        r.message,
        "Exported Big Pack to Big Pack.zip (4 files). Its 1 archive kept as changed entries is whole in the "
        "zip. It holds your own copy of the game's data: give it only to players who own the game.");
    // The zip is built under this name, and a finished export must leave nothing there.
    EXPECT_FALSE(fs::exists(zip() + ".saving"));

    const std::vector<ZipItem> items = read_zip(zip());
    // Byte order puts "A.txt" before "b.txt", as capitals come first. The checksums file stands
    // last outside that order: sorted, "kv3-checksums.txt" would come before "mod.txt".
    EXPECT_EQ(names_of(items),
              (std::vector<std::string>{"Big Pack/A.txt", "Big Pack/b.txt", "Big Pack/mod.txt",
                                        "Big Pack/qbd/c1/reader.qbd", "Big Pack/kv3-checksums.txt"}));
    // The file clock may count from another epoch than the system clock, so the time is converted
    // before it is compared with the zip's seconds.
    const long long expected = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(when));
    for (const ZipItem& i : items) EXPECT_EQ(i.perm, 0644) << i.name;
    EXPECT_EQ(items[1].mtime, expected);
    // The archive made whole carries the time of the mod's entries file, not that of the player's
    // archive.
    EXPECT_EQ(items[3].mtime, expected);

    // The whole archive: the mod's entries laid over the player's copy.
    kv3test::write_file(tmp / "whole.qbd", items[3].data);
    std::vector<korv3::ArchiveEntry> entries;
    ASSERT_TRUE(korv3::read_archive_entries((tmp / "whole.qbd").string(), entries));
    // A replaced entry keeps its place in the player's archive and an added one goes to the end,
    // so the order here is x, y, z.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(std::string(entries[0].data.begin(), entries[0].data.end()), "new x");
    EXPECT_EQ(std::string(entries[1].data.begin(), entries[1].data.end()), "kept y");
    EXPECT_EQ(std::string(entries[2].data.begin(), entries[2].data.end()), "added z");

    const std::string& sums = items[4].data;
    EXPECT_EQ(sums.find("bookkeeping"), std::string::npos);
    // A line is the digest, two spaces and the path inside the mod, without the "Big Pack/" folder
    // the zip puts around it.
    EXPECT_NE(sums.find("  qbd/c1/reader.qbd\n"), std::string::npos);
    EXPECT_EQ(sums.find("kv3-checksums.txt"), std::string::npos);
    // One line for each of the four files; the checksums file cannot list itself.
    EXPECT_EQ(std::count(sums.begin(), sums.end(), '\n'), 4);

    // What another player's add makes of it: the checksums verify and go.
    const korv3::StagedMod staged =
        korv3::add_mod_from((tmp / "other").string(), zip(), install().string(), korv3::AddLimits{});
    ASSERT_TRUE(staged.refusal.empty()) << staged.refusal;
    EXPECT_TRUE(staged.has_checksums);
    EXPECT_FALSE(fs::exists(fs::path(staged.folder) / "kv3-checksums.txt"));
    // `folder` is the mod's own root: "qbd" lies straight under it, with no "Big Pack" folder
    // between.
    EXPECT_TRUE(fs::exists(fs::path(staged.folder) / "qbd" / "c1" / "reader.qbd"));
}

// With no mod.txt there is no name to read, so the top folder and the message use "bigpack", while
// the zip's file name stays the one the caller gave. An empty install folder is enough here
// because the mod has no archive to make whole.
TEST_F(Export, AModWithoutModTxtGetsOneNamedAfterItsFolderAndOneFileIsSingular) {
    kv3test::write_file(mod() / "readme.txt", "hi");
    const korv3::ModExportResult r = korv3::mod_export(mod().string(), zip(), "", false);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.mod_txt_added);
    EXPECT_EQ(r.message, "Exported bigpack to Big Pack.zip (1 file and a mod.txt).");
    const std::vector<ZipItem> items = read_zip(zip());
    // The generated mod.txt follows the mod's own files, although "mod.txt" sorts before
    // "readme.txt".
    EXPECT_EQ(names_of(items), (std::vector<std::string>{"bigpack/readme.txt", "bigpack/mod.txt",
                                                         "bigpack/kv3-checksums.txt"}));
    EXPECT_EQ(items[1].data, "name=bigpack\nfor=kv3\n");
    const std::string& sums = items[2].data;
    // Compares just the end of the text: the generated mod.txt is listed too, on the last line.
    EXPECT_EQ(sums.substr(sums.size() - std::string("  mod.txt\n").size()), "  mod.txt\n");
}

TEST_F(Export, TwoArchivesMadeWholeArePlural) {
    kv3test::write_file(mod() / "mod.txt", "name=Big Pack\n");
    entries_file("qbd/c1/reader.qbd.entries");
    // The ".ENTRIES" ending is recognised in capitals as well, and cutting it off leaves
    // "READER.QBD" in the zip as the mod spells it.
    entries_file("qbd/c2/READER.QBD.ENTRIES");
    game_archive("qbd/c1/reader.qbd");
    game_archive("qbd/c2/reader.qbd");
    const korv3::ModExportResult r = korv3::mod_export(mod().string(), zip(), install().string(), false);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.archives_made_whole, 2);
    EXPECT_NE(r.message.find(" Its 2 archives kept as changed entries are whole in the zip."),
              std::string::npos);
    // Index 0 is "Big Pack/mod.txt", since "m" sorts before "q".
    EXPECT_EQ(names_of(read_zip(zip()))[1], "Big Pack/qbd/c1/reader.qbd");
    EXPECT_EQ(names_of(read_zip(zip()))[2], "Big Pack/qbd/c2/READER.QBD");
}

struct Refusal {
    const char* what;
    bool entries;        // the mod keeps qbd/c1/reader.qbd as changed entries
    bool with_install;   // the install has that archive
    const char* zip_at;  // relative to the mod folder when it starts with "mod:", else to the out folder
    const char* message;
};

class ExportRefusal : public Export, public ::testing::WithParamInterface<Refusal> {};

// An older zip already lies at the target, so a refusal has to be made without truncating,
// replacing or deleting it.
TEST_P(ExportRefusal, LeavesNoZipAndAnOldOneWhole) {
    const Refusal& c = GetParam();
    kv3test::write_file(mod() / "mod.txt", "name=Big Pack\n");
    kv3test::write_file(mod() / "a.txt", "a");
    if (c.entries) entries_file("qbd/c1/reader.qbd.entries");
    if (c.with_install) game_archive("qbd/c1/reader.qbd");
    const std::string at = c.zip_at;
    // The four characters of "mod:" are cut off: "mod:sub/deeper/x.zip" becomes sub/deeper/x.zip
    // inside the mod's folder, and "x.zip" lands in the output folder.
    const fs::path target = at.rfind("mod:", 0) == 0 ? mod() / at.substr(4) : tmp / "out" / at;
    // With the parent folder in place, the refusal cannot come from a folder that is missing.
    fs::create_directories(target.parent_path());
    kv3test::write_file(target, "an older zip");
    const korv3::ModExportResult r =
        korv3::mod_export(mod().string(), target.string(), c.with_install ? install().string() : "", false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.files, 0);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(kv3test::read_file(target), "an older zip");
    EXPECT_FALSE(fs::exists(target.string() + ".saving"));
}

// The first two are refused for where the zip would go, at the mod's top and deeper down. The
// third has a good place for the zip but no install to take the player's archive from.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportRefusal,
    ::testing::Values(
        Refusal{"inside", false, false, "mod:Big Pack.zip",
                "Not exported: the zip cannot go inside the mod's own folder."},
        Refusal{"subfolder", false, false, "mod:sub/deeper/x.zip",
                "Not exported: the zip cannot go inside the mod's own folder."},
        Refusal{
            "no game archive", true, false, "x.zip",
            "Not exported: qbd/c1/reader.qbd cannot be made whole: the game's own qbd/c1/reader.qbd is not "
            "there to lay its changed entries over."}));

TEST_F(Export, AZipInsideTheModIsRefusedFirstEvenWhenTheFolderCheckWouldRefuse) {
    kv3test::write_file(mod() / "a.txt", "a");
    // The link leads nowhere, which does not matter: the folder check refuses it for being a link.
    // The first export must still complain of the zip's place, and the second, with a good place,
    // shows that the link alone is refused.
    fs::create_symlink(tmp / "elsewhere", mod() / "link");
    const korv3::ModExportResult r = korv3::mod_export(mod().string(), (mod() / "x.zip").string(), "", false);
    EXPECT_EQ(r.message, "Not exported: the zip cannot go inside the mod's own folder.");
    const korv3::ModExportResult r2 = korv3::mod_export(mod().string(), zip(), "", false);
    EXPECT_EQ(r2.message, "Not exported: it holds a link (link), which a mod cannot have.");
}

// A zip that the add would refuse for its count is
// refused before anything is written.
TEST_F(Export, AZipTheAddWouldRefuseForItsFilesIsNotWritten) {
    // 19999 files, a generated mod.txt and the checksums file: 20001 entries.
    for (int i = 0; i < 19999; ++i) {
        // A thousand files to a folder: 0 to 999 go into d0, and 19000 to 19998 into d19. Each
        // folder is made when its first file comes up.
        const fs::path p = mod() / ("d" + std::to_string(i / 1000)) / (std::to_string(i) + ".txt");
        if (i % 1000 == 0) fs::create_directories(p.parent_path());
        std::FILE* f = std::fopen(p.string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    const korv3::ModExportResult r = korv3::mod_export(mod().string(), zip(), "", false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Not exported: the zip would hold more than 20000 files, more than a mod may hold.");
    EXPECT_FALSE(fs::exists(zip()));
    EXPECT_FALSE(fs::exists(zip() + ".saving"));
}

// Bytes the add would refuse, counted with the
// archives laid whole from the player's copy and the generated files, are
// refused and leave no zip.
TEST_F(Export, AZipTheAddWouldRefuseForItsBytesIsNotLeft) {
    kv3test::write_file(mod() / "mod.txt", "name=Big Pack\n");
    entries_file("qbd/c1/reader.qbd.entries");
    // The 5000 bytes of "big.qrd" are in the player's archive alone, so the mod's own files stay
    // small and the size passes the limit once the archive is made whole.
    kv3test::write_file(install() / "qbd" / "c1" / "reader.qbd",
                        kv3test::build_qbd({{"x.qrd", "old x"}, {"big.qrd", std::string(5000, 'b')}}));
    korv3::AddLimits limits;
    // The message gives the limit rounded down to whole units: 4000 / 1024 is 3.9, shown as "3
    // KB".
    limits.max_bytes = 4000;  // the files and checksums fit; the whole archive does not
    korv3::ModExportResult r = korv3::mod_export(mod().string(), zip(), install().string(), false, limits);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(
        r.message,
        "Not exported: with qbd/c1/reader.qbd made whole the zip would hold more than 3 KB, more than a mod "
        "may hold.");
    EXPECT_FALSE(fs::exists(zip()));
    EXPECT_FALSE(fs::exists(zip() + ".saving"));
    // The message names no archive this time, as the files are over the limit before one is made
    // whole.
    limits.max_bytes = 100;  // not even the files as they are
    r = korv3::mod_export(mod().string(), zip(), install().string(), false, limits);
    EXPECT_EQ(r.message, "Not exported: the zip would hold more than 100 bytes, more than a mod may hold.");
    // The same mod and target succeed once the limit is wide enough, so the earlier refusals left
    // nothing behind that blocks a later export.
    limits.max_bytes = 20000;
    r = korv3::mod_export(mod().string(), zip(), install().string(), false, limits);
    EXPECT_TRUE(r.ok) << r.message;
}

// The export does not make the folders leading to the zip. Its first write, to the ".saving" file,
// fails, and the message gives the file's name without its path.
TEST_F(Export, ATemporaryFileThatCannotBeMadeIsNamed) {
    kv3test::write_file(mod() / "a.txt", "a");
    const korv3::ModExportResult r =
        korv3::mod_export(mod().string(), (tmp / "no" / "such" / "x.zip").string(), "", false);
    EXPECT_EQ(r.message, "Not exported: cannot write x.zip.saving.");
    EXPECT_FALSE(fs::exists(tmp / "no"));
}

TEST_F(Export, WithTheCheckARefusedModSaysSoAndANamelessOneTakesItsFolderName) {
    kv3test::write_file(mod() / "mod.txt", "version=1\n");  // no name=: the game refuses it
    kv3test::write_file(mod() / "a.txt", "a");
    // The check reports and does not refuse: `ok` stays true with errors found, and the zip is
    // written.
    const korv3::ModExportResult r = korv3::mod_export(mod().string(), zip(), "", true);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_GT(r.errors, 0);
    EXPECT_EQ(
        r.message,
        "Exported bigpack to Big Pack.zip (2 files). The game would refuse this mod; its report says why.");
    EXPECT_EQ(names_of(read_zip(zip()))[0], "bigpack/a.txt");
    // This goes over the zip the first export left, so an existing file at the target is no reason
    // to refuse.
    const korv3::ModExportResult unchecked = korv3::mod_export(mod().string(), zip(), "", false);
    EXPECT_EQ(unchecked.errors, -1);
    EXPECT_EQ(unchecked.warnings, 0);
    EXPECT_EQ(unchecked.message, "Exported bigpack to Big Pack.zip (2 files).");
}

// A file that grows or shrinks after its size was announced fails the entry.
TEST(ExportStream, AFileThatChangedSizeSinceItsHeaderFails) {
    kv3test::TempDir tmp;
    kv3test::write_file(tmp / "f", std::string(100000, 'x'));
    // `announced` is the size the entry's header promised, while the file itself always holds
    // 100000 bytes. Announcing 99999 plays a file that grew by one byte, and 100001 one that
    // shrank by one.
    struct Case {
        std::uint64_t announced;
        bool ok;
    };
    for (const Case c : {Case{100000, true}, Case{99999, false}, Case{100001, false}}) {
        std::FILE* in = std::fopen((tmp / "f").string().c_str(), "rb");
        ASSERT_NE(in, nullptr);
        // Smaller than the file, so its contents cannot pass through the buffer in one piece.
        std::vector<std::uint8_t> buffer(65536);
        tolvek::Sha256 digest;
        std::uint64_t written = 0;
        const bool ok =
            korv3::stream_announced(in, c.announced, buffer, digest, [&](const std::uint8_t*, std::size_t n) {
                written += n;
                return true;
            });
        std::fclose(in);
        EXPECT_EQ(ok, c.ok) << c.announced;
        // The whole file reaches the callback even when too little was announced; the sizes are
        // judged by the result, not by cutting the data short.
        EXPECT_EQ(written, 100000u);
    }
}

TEST(ExportZipName, IsTheLabelAndVersionMadeSafe) {
    struct Case {
        const char* folder;
        const char* name;
        const char* version;
        const char* expected;
    };
    // Name and version are joined by a space, which goes when the version is empty, and an empty
    // name gives way to the folder. In "A/B: C?" the slash, the colon and the question mark each
    // become "_", while the space stays.
    for (const Case& c : {Case{"bp", "Big Pack", "1.2", "Big Pack 1.2.zip"}, Case{"bp", "", "", "bp.zip"},
                          Case{"bp", "A/B: C?", "", "A_B_ C_.zip"}}) {
        korv3::ModInfo m;
        m.folder = c.folder;
        m.name = c.name;
        m.version = c.version;
        EXPECT_EQ(korv3::export_zip_name(m), c.expected);
    }
}

}  // namespace
