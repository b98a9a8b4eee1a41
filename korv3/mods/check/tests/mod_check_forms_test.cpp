// The check of a mod's game data in JSON forms: which files and zip entries
// are tried, where their warnings are placed, what the counts become, and a
// zip entry that claims more than a mod's file may hold.

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "korv3/mods/check/mod_check.h"
#include "korv3/mods/check/mod_check_forms.h"
#include "korv3/mods/mount/mod_strings.h"
#include "testing/mod_tree.h"
#include "testing/testing.h"
#include "upgrades/json/tests/stored_zip.h"

namespace {

using Lines = std::vector<std::string>;

// Writes v with its lowest byte first, the order zip headers use. 300 MiB is 0x12c00000 and
// becomes the bytes 00 00 c0 12. The four bytes from at on must already exist, because the string
// is not made longer.
void put32_at(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(v >> (8 * k));
}

// One stored entry whose headers claim deflate and 300 MiB.
std::string bomb_zip(const std::string& name) {
    std::string zip = zip_test::stored_zip({{name, std::string(300000, '\0')}});
    // The central directory record is found by its signature. The entry's data is all zero bytes,
    // so the signature cannot turn up inside it.
    const std::size_t central = zip.find("PK\x01\x02");
    // A zip keeps the method and the unpacked size twice: at 8 and 22 in the local header, and at
    // 10 and 24 in the central record. Method 8 is deflate. Both copies are changed alike, so the
    // two headers still agree with each other.
    zip[8] = 8;
    zip[central + 10] = 8;
    put32_at(zip, 22, 300u << 20);
    put32_at(zip, central + 24, 300u << 20);
    return zip;
}

// The warnings' places and what is wrong, and the entries, of one file.
struct Seen {
    bool taken = false;
    // places and whats run in parallel: the same index in both belongs to the same warning.
    Lines places;
    Lines whats;
    std::int32_t entries = 0;
};

// Offers the path as kind 1 and, if that is not taken, as kind 2, so a test need not know which of
// them a path belongs to. If neither takes it, taken stays false. Notes that are not warnings are
// dropped.
Seen form(const std::filesystem::path& mod, const std::string& path) {
    const std::string full = (mod / path).generic_string();
    korv3::FormCheck c = korv3::check_json_form(path, full, 1);
    if (!c.taken) c = korv3::check_json_form(path, full, 2);
    Seen s;
    s.taken = c.taken;
    s.entries = c.entries;
    for (const korv3::FormNote& n : c.notes)
        if (n.warning) {
            s.places.push_back(n.text);
            s.whats.push_back(n.what);
        }
    return s;
}

TEST(ModCheckForms, WhichFilesAndEntriesAreTried) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    // Text that cannot be parsed serves as a probe: an entry that is tried leaves a warning with
    // its place, and one that is passed over leaves nothing.
    const std::string bad = "{ not json";
    tree.mod_txt("m", {"name=M"})
        .file("m", "qbd/mechlib.zip",
              zip_test::stored_zip({{"MODEL.JSON", bad}, {"manifest.json", bad}, {"empty.json", ""}, {"x.txt", bad}}))
        .file("m", "qbd/motion.zip", zip_test::stored_zip({{"WALK.JSON", bad}, {"run.json", bad}, {"manifest.json", bad}}))
        .file("m", "qbd/readerfix.zip",
              zip_test::stored_zip({{"a.qrd.json", bad}, {"b.qrd.json", "{}"}, {"c.json", bad}}))
        .file("m", "qbd/x/mechlib.zip", "not a zip")
        .file("m", "qbd/c9/draxel/metadata.json", bad)
        .file("m", "qbd/c9/draxel/textures.json", bad)
        .file("m", "qbd/c9/anim/metadata.json", bad)
        .file("m", "qbd/c9/draxel.zip", "not a zip")
        .file("m", "qbd/mechlib/materials.json", bad)
        .file("m", "qbd/motion/walk.json", bad)
        .file("m", "qbd/dfn.qrd.json", bad);
    const auto m = tree.mod("m");

    const Seen mech = form(m, "qbd/mechlib.zip");
    // The manifest and the text file are passed over, while .JSON in capitals is accepted here.
    // The empty entry is tried as well, and its warning has a place but an empty reason.
    EXPECT_EQ(mech.places, (Lines{"qbd/mechlib.zip:MODEL.JSON", "qbd/mechlib.zip:empty.json"}));
    EXPECT_EQ(mech.whats.at(1), "");
    EXPECT_EQ(mech.entries, 2);

    const Seen motion = form(m, "qbd/motion.zip");
    // In a motion zip WALK.JSON in capitals is passed over, unlike MODEL.JSON in the mechlib zip
    // above.
    EXPECT_EQ(motion.places, Lines{"qbd/motion.zip:run.json"});
    EXPECT_EQ(motion.entries, 1);

    const Seen reader = form(m, "qbd/readerfix.zip");
    // b.qrd.json is valid JSON but counts as tried all the same; c.json lacks the .qrd part and is
    // not counted.
    EXPECT_EQ(reader.entries, 2);
    EXPECT_EQ(reader.places.at(0), "qbd/readerfix.zip:a.qrd.json");

    // The name mechlib.zip counts only directly under qbd, so one in a folder below is not taken.
    EXPECT_FALSE(form(m, "qbd/x/mechlib.zip").taken);
    EXPECT_FALSE(form(m, "qbd/c9/draxel/textures.json").taken);

    const Seen geometry = form(m, "qbd/c9/draxel/metadata.json");
    // A form spread over a folder is tried through its metadata.json, and the warning is placed at
    // the folder, with a closing slash, not at the file.
    EXPECT_EQ(geometry.places, Lines{"qbd/c9/draxel/"});
    EXPECT_EQ(geometry.entries, 1);
    EXPECT_EQ(form(m, "qbd/c9/anim/metadata.json").places, Lines{"qbd/c9/anim/"});

    // The file is taken because of its name, so it gets a warning, but no entry could be tried and
    // the count stays 0.
    const Seen not_zip = form(m, "qbd/c9/draxel.zip");
    EXPECT_EQ(not_zip.whats, Lines{"not a zip the game can read"});
    EXPECT_EQ(not_zip.entries, 0);

    for (const char* loose : {"qbd/mechlib/materials.json", "qbd/motion/walk.json", "qbd/dfn.qrd.json"}) {
        const Seen s = form(m, loose);
        EXPECT_EQ(s.places, Lines{loose}) << loose;
        EXPECT_EQ(s.entries, 1) << loose;
    }
}

TEST(ModCheckForms, TheExpansionReadsAWorldsAnimationsFromItsAnimQbdOnly) {
    // Each path is asked about for both games, because the answer must depend on the game and not
    // on the path alone.
    for (const char* skipped : {"qbd/c1/anim/metadata.json", "qbd/c1/anim.zip", "qbd/anim/door.json"}) {
        EXPECT_TRUE(korv3::expansion_skips_anim_path(skipped, "kv3vr")) << skipped;
        EXPECT_FALSE(korv3::expansion_skips_anim_path(skipped, "kv3")) << skipped;
    }
    // Near misses that must still be read: the .qbd itself, a zip of another form, a name that
    // merely begins with anim, and an anim folder outside qbd.
    for (const char* read : {"qbd/c1/anim.qbd", "qbd/c1/draxel.zip", "qbd/animx.zip", "anim/x.json"})
        EXPECT_FALSE(korv3::expansion_skips_anim_path(read, "kv3vr")) << read;
}

TEST(ModCheckForms, AZipEntryClaimingTooMuchIsRefusedUnread) {
    // Seeds of fuzz_mod_check_forms: the first byte picks the form (8: qbd/motion.zip, 6: qbd/mechlib.zip,
    // 10: a reader zip).
    kv3test::save_seed("fuzz_mod_check_forms", "motion-bomb", std::string(1, '\x08') + bomb_zip("big.json"));
    kv3test::save_seed("fuzz_mod_check_forms", "mechlib-zip",
                       std::string(1, '\x06') + zip_test::stored_zip({{"MODEL.JSON", "{}"}, {"materials.json", "[]"}}));
    kv3test::save_seed("fuzz_mod_check_forms", "reader-zip",
                       std::string(1, '\x0a') + zip_test::stored_zip({{"a.qrd.json", "[1, \"x\"]"}}));
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    tree.mod_txt("m", {"name=M"}).file("m", "qbd/motion.zip", bomb_zip("big.json"));
    const Seen s = form(tree.mod("m"), "qbd/motion.zip");
    ASSERT_EQ(s.whats.size(), 1u);
    // The size in the message is the claimed one, 300 x 1048576 = 314572800, although the zip
    // holds only 300000 bytes of data.
    EXPECT_NE(s.whats[0].find("inflates to 314572800 bytes, more than the"), std::string::npos) << s.whats[0];
}

TEST(ModCheckForms, TheCheckReportsFormsAmongItsLines) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    tree.mod_txt("m", {"name=M"}).file("m", "qbd/motion/walk.json", "{ not json");
    std::int32_t errors = 0;
    const Lines lines = korv3::mod_check(tree.mod("m").string(), "", &errors, nullptr);
    // All three parts must stand in one and the same line; found in separate lines they would not
    // count.
    bool warned = false;
    for (const std::string& l : lines)
        warned = warned || (l.starts_with("warning: qbd/motion/walk.json: ") &&
                            l.find("this file is not read; the archive's motion is used") != std::string::npos &&
                            l.find("does not read this kind of file (it is the rebuild's own)") != std::string::npos);
    EXPECT_TRUE(warned);
    // A loose file in a JSON form adds one reader entry and no archive; the other file is mod.txt.
    EXPECT_EQ(lines.back(), "2 files, 0 archives, 1 reader entries checked; 0 errors, 1 warning");
}

}  // namespace

namespace {

// The strings reader is a plain function without arguments, so what it saw and what it should
// answer pass through globals.
std::vector<std::string> g_seen_mounts;
std::int32_t g_taken = 0;

korv3::ModStringsReport fake_strings() {
    // Copied during the call, because by the time the check returns the process's own mounts are
    // back.
    g_seen_mounts = korv3::mount_list().folders;
    korv3::ModStringsReport r;
    // The second line is indented, which marks a refusal: the check must print it without the two
    // spaces and with "warning: " in front.
    r.lines = {"strings.txt: 3 texts", "  strings.txt line 2: no id"};
    r.taken = g_taken;
    return r;
}

// The report's lines become the check's, its refusals warnings, through
// mounts that hold the mod alone; the process's mounts are back afterwards.
TEST(ModCheckStrings, ReadThroughTheModAloneAndCountedOnlyWhenTaken) {
    korv3::set_mod_strings_reader(fake_strings);
    const korv3::Mounts before = korv3::mount_list();
    for (const std::int32_t taken : {1, 0}) {
        SCOPED_TRACE(taken);
        g_taken = taken;
        kv3test::TempDir dir;
        kv3test::ModTree tree(dir.path());
        tree.mod_txt("m", {"name=M"}).file("m", "strings.txt", "x");
        std::int32_t errors = 0;
        const Lines lines = korv3::mod_check(tree.mod("m").string(), "", &errors, nullptr);
        EXPECT_EQ(g_seen_mounts, Lines{tree.mod("m").string()});
        EXPECT_NE(std::find(lines.begin(), lines.end(), "strings.txt: 3 texts"), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "warning: strings.txt line 2: no id"), lines.end());
        EXPECT_EQ(errors, 0);
        EXPECT_EQ(korv3::mount_list().folders, before.folders);
    }
    korv3::set_mod_strings_reader(nullptr);
}

}  // namespace
