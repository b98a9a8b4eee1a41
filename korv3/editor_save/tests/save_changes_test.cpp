/*
 * Drives Save Changes end to end against a temporary game and write folder, then reads the results
 * back from disk. The fixture lays out a stock archive, a few mods and a tick list per campaign. A
 * test picks the current campaign, the folder name or a file fault, calls editor_save_changes, and
 * checks the returned texts, the archive's rows, the mod files and the tick lists. Archives are
 * compared through rows_of, which decodes the index itself, or byte for byte against an image from
 * the test writer. Campaign, name, answer hook and faults are process-wide, so a setting holds for
 * later saves in the same test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "korv3/editor_save/editor_marker.h"
#include "korv3/editor_save/save_changes.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "save_fixture.h"

namespace korv3 {
namespace {

namespace fs = std::filesystem;
using kv3test::QbdRow;
using kv3test::read_file;
using kv3test::write_file;

// Reads four bytes lowest first by shifting them in from the highest: 94 00 00 00 in hex gives
// 148. The caller keeps at + 3 inside the string. The cast stops a byte above 127 from being
// sign-extended where char is signed.
std::uint32_t u32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

using Rows = std::vector<std::pair<std::string, std::string>>;

// The rows of an archive as the index gives them.
Rows rows_of(const std::string& image) {
    Rows rows;
    if (image.size() < 8) return rows;
    const std::uint32_t count = u32(image, image.size() - 4);
    // The index lies just before the 8-byte tail, whose last four bytes hold the row count, and
    // takes 148 bytes a row. With one row it starts 156 bytes before the end, with three rows 452.
    const std::size_t index = image.size() - 8 - count * 148u;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t r = index + i * 148u;
        // A row holds the entry's offset at 0, its length at 4 and a 64-byte name at 8. The name
        // is cut at its first zero byte so that it compares equal to a plain literal.
        std::string name = image.substr(r + 8, 64);
        name.resize(std::strlen(name.c_str()));
        rows.push_back({name, image.substr(u32(image, r), u32(image, r + 4))});
    }
    return rows;
}

// Goes the other way from rows_of: it builds a whole image, so a test can check that a file is
// unchanged to the byte and not just in its rows.
std::string qbd(const Rows& rows) {
    std::vector<QbdRow> table;
    for (const auto& [name, bytes] : rows) table.push_back({name, bytes});
    return kv3test::build_qbd(table);
}

std::vector<std::uint8_t> v(const std::string& s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

class SaveChanges : public testing::SaveFixture {
protected:
    void SetUp() override {
        // The base set-up has to run first, since it supplies the write folder and the mount list
        // that the lines below copy and extend.
        SaveFixture::SetUp();
        write_file(game() / "qbd" / "reader.qbd", qbd(stock_));
        tree()
            .mod_txt("tour", {"name=The Tour", "kind=campaign"})
            .mod_txt("extra", {"name=Extra"})
            .mod_txt("weap", {"name=Weapon Pack", "for=kv3 1.3"})
            .mod_txt("other", {"name=Other"});
        write_file(mods() / "weap" / "qbd" / "world.qbd", kv3test::build_qbd({{"aiv.qrd", "mod aiv"}}));
        Mounts m = mount_list();
        // The mod's folder is mounted ahead of the game's. world.qbd exists only in the mod and
        // reader.qbd only in the game, so the path a test saves decides which owner the edit comes
        // from.
        m.folders = {(mods() / "weap").string(), game().string()};
        m.mod_folders = {(mods() / "weap").string()};
        set_mount_list(m);
        const auto tour = find_campaign(list_campaigns(wf()), "tour");
        ASSERT_TRUE(tour);
        ASSERT_TRUE(write_campaign_mods(wf(), *tour, {"extra"}));
        const auto game_entry = find_campaign(list_campaigns(wf()), "kv3");
        // "other" stands ahead of "weap" so that a tick placed directly before "weap" can be told
        // apart from one placed first or last.
        ASSERT_TRUE(write_campaign_mods(wf(), *game_entry, {"other", "weap"}));
    }

    // The capital in "Weapons.qrd" is deliberate: a save that asks for "weapons.qrd" must find
    // this row and keep its stored spelling and its position.
    Rows stock_ = {{"alpha.qrd", "AAAA"}, {"Weapons.qrd", "old weapons"}, {"zeta.qrd", "ZZ"}};
};

// With a campaign from MODS being edited and the answer hook saying yes, the
// first save makes the copy and goes into it; the second leaves a .bak.
TEST_F(SaveChanges, FirstSaveOfACampaignGoesIntoItsNewCopy) {
    current_campaign() = "tour";
    editor_save_begin(wf(), "tour");
    // The hook accepts without changing the string it is handed, so the suggested name, "The Tour,
    // my edit", becomes the folder.
    editor_save_answer() = [](std::string&) { return true; };
    std::vector<std::string> made;
    // Returning false lets each operation go ahead, so this fault hook only records the names of
    // the files being made.
    platform::set_file_fault([&](platform::FileOp op, const fs::path& p) {
        if (op == platform::FileOp::make_file) made.push_back(p.filename().string());
        return false;
    });
    ASSERT_TRUE(editor_save_ready({}));
    const fs::path copy = mods() / "The Tour, my edit";
    EXPECT_EQ(read_file(copy / "mod.txt"), "name=The Tour, my edit\nkind=campaign\nbase=tour\nfor=kv3 1.2\n");
    EXPECT_TRUE(fs::is_regular_file(copy / "kv3-editor.txt"));
    EXPECT_EQ(read_campaign_mods(wf(), "The Tour, my edit"), std::vector<std::string>{"extra"});

    SaveResult r = editor_save_changes("qbd\\reader.qbd", "weapons.qrd", v("new weapons"), false);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.folder, "The Tour, my edit");
    EXPECT_EQ(r.path, (copy / "qbd" / "reader.qbd").string());
    EXPECT_EQ(r.message, "Saved to mods/The Tour, my edit/qbd/reader.qbd: in your copy, played from MODS");
    EXPECT_TRUE(r.reason.empty());
    // The archive is first made under a .saving name and reaches its final name by a rename, so
    // the last file made is not reader.qbd itself.
    EXPECT_EQ(made.back(), "reader.qbd.saving");
    const std::string first = read_file(copy / "qbd" / "reader.qbd");
    EXPECT_EQ(rows_of(first),
              (Rows{{"alpha.qrd", "AAAA"}, {"Weapons.qrd", "new weapons"}, {"zeta.qrd", "ZZ"}}));
    // A first save leaves neither its .saving file nor a .bak, as the copy held no earlier archive
    // to back up.
    EXPECT_EQ(list_of(copy / "qbd"), std::vector<std::string>{"reader.qbd"});
    // The copy is the campaign played: no tick is written.
    EXPECT_EQ(read_campaign_mods(wf(), "The Tour, my edit"), std::vector<std::string>{"extra"});
    EXPECT_EQ(read_file(game() / "qbd" / "reader.qbd"), qbd(stock_));

    r = editor_save_changes("qbd\\reader.qbd", "zeta.qrd", v("zz2"), false);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(read_file(copy / "qbd" / "reader.qbd.bak"), first);
    // "new weapons" is still there beside "zz2", so the second save started from the copy's
    // archive and not from the game's.
    EXPECT_EQ(rows_of(read_file(copy / "qbd" / "reader.qbd")),
              (Rows{{"alpha.qrd", "AAAA"}, {"Weapons.qrd", "new weapons"}, {"zeta.qrd", "zz2"}}));
}

// An archive that comes from a mod the editor did not make is saved into a separate edits mod,
// whose tick goes directly before that mod's.
TEST_F(SaveChanges, WithoutACampaignTheModsEditsModIsTickedBeforeTheMod) {
    fs::create_directories(mods() / "Weapon Pack edits");  // in the way, not the editor's
    const SaveResult r = editor_save_changes("qbd\\world.qbd", "aiv.qrd", v("edited aiv"), false);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.folder, "Weapon Pack edits (2)");
    const fs::path edits = mods() / "Weapon Pack edits (2)";
    EXPECT_EQ(read_file(edits / "kv3-editor.txt"), edits_mod_marker_text());
    // Only the folder takes the " (2)"; the name inside stays plain. The for line is carried over
    // from the Weapon Pack, where edits of the game's own archive get kv3 1.2.
    EXPECT_EQ(read_file(edits / "mod.txt"), "name=Weapon Pack edits\nfor=kv3 1.3\n");
    EXPECT_EQ(rows_of(read_file(edits / "qbd" / "world.qbd")), (Rows{{"aiv.qrd", "edited aiv"}}));
    EXPECT_EQ(read_campaign_mods(wf(), "kv3"),
              (std::vector<std::string>{"other", "Weapon Pack edits (2)", "weap"}));
    EXPECT_EQ(r.message,
              "Saved to mods/Weapon Pack edits (2)/qbd/world.qbd: on for Korvash 3: play it from MODS");

    // The game's own archive: "editor edits", at the end of the list.
    const SaveResult g = editor_save_changes("qbd\\reader.qbd", "alpha.qrd", v("a2"), false);
    ASSERT_TRUE(g.ok) << g.reason;
    EXPECT_EQ(g.folder, "editor edits");
    EXPECT_EQ(read_file(mods() / "editor edits" / "mod.txt"), "name=editor edits\nfor=kv3 1.2\n");
    EXPECT_EQ(read_campaign_mods(wf(), "kv3"),
              (std::vector<std::string>{"other", "Weapon Pack edits (2)", "weap", "editor edits"}));
}

// The marker file's presence is enough, as its text here is just "x". With it, "weap" counts as
// the editor's own, so no edits mod is made and the save replaces the archive where it lies. An
// archive was already there, so even this first save leaves a .bak.
TEST_F(SaveChanges, AnArchiveOfTheEditorsOwnModIsSavedIntoItInPlace) {
    write_file(mods() / "weap" / "kv3-editor.txt", "x");
    current_campaign() = "tour";
    const SaveResult r = editor_save_changes("qbd\\world.qbd", "aiv.qrd", v("mine"), false);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.folder, "weap");
    EXPECT_EQ(read_file(mods() / "weap" / "qbd" / "world.qbd.bak"),
              kv3test::build_qbd({{"aiv.qrd", "mod aiv"}}));
    EXPECT_EQ(read_campaign_mods(wf(), "tour"), (std::vector<std::string>{"extra", "weap"}));
    EXPECT_EQ(r.message, "Saved to mods/weap/qbd/world.qbd: on for The Tour from its next start");
    // Ticked already: the list stays as read.
    ASSERT_TRUE(editor_save_changes("qbd\\world.qbd", "aiv.qrd", v("again"), false).ok);
    EXPECT_EQ(read_campaign_mods(wf(), "tour"), (std::vector<std::string>{"extra", "weap"}));
}

// A name set in editor_save_name overrides the folder the save would otherwise choose, but the
// folder must still be one the editor made.
TEST_F(SaveChanges, ANamedFolderIsTickedLastAndOneTheEditorDidNotMakeIsRefused) {
    ASSERT_TRUE(make_campaign_copy(wf(), "tour", "Copy", nullptr, nullptr));
    editor_save_name() = "Copy";
    SaveResult r = editor_save_changes("qbd\\reader.qbd", "alpha.qrd", v("x"), false);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(read_campaign_mods(wf(), "kv3"), (std::vector<std::string>{"other", "weap", "Copy"}));
    EXPECT_EQ(r.message,
              "Saved to mods/Copy/qbd/reader.qbd: in the mod, on for Korvash 3: play it from MODS");

    editor_save_name() = "extra";
    r = editor_save_changes("qbd\\reader.qbd", "alpha.qrd", v("x"), false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(
        r.reason,
        "mods\\extra was not made by the editor, so it is never written: the save goes into a copy of the "
        "campaign");
    EXPECT_FALSE(fs::exists(mods() / "extra" / "qbd"));
    // As a folder under mods, ".." would lead to the write folder itself, which is why the check
    // below looks for a qbd folder there.
    editor_save_name() = "..";
    r = editor_save_changes("qbd\\reader.qbd", "alpha.qrd", v("x"), false);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(fs::exists(write() / "qbd"));
}

// Each reason is compared whole, with the path quoted as the caller passed it or, once the archive
// has been found, as its full path on disk.
TEST_F(SaveChanges, RefusalsNameTheirCause) {
    write_file(game() / "qbd" / "bad.qbd", "not an archive");
    struct Case {
        const char* path;
        const char* entry;
        // True asks for a new entry. The bad.qbd row sets it to show that adding does not get past
        // an archive that cannot be read, while new.qrd without it is refused as missing.
        bool add;
        std::string reason;
    } const cases[] = {
        {"qbd\\none.qbd", "a", false, "qbd\\none.qbd is not found"},
        {"..\\user\\qbd.qbd", "a", false,
         "..\\user\\qbd.qbd is not a path inside the game's folders, so nothing is written"},
        {"/etc/passwd", "a", false,
         "/etc/passwd is not a path inside the game's folders, so nothing is written"},
        {"c:\\x.qbd", "a", false, "c:\\x.qbd is not a path inside the game's folders, so nothing is written"},
        {"qbd\\con.qbd", "a", false,
         "qbd\\con.qbd is not a path inside the game's folders, so nothing is written"},
        {"qbd\\bad.qbd", "a", true,
         (game() / "qbd" / "bad.qbd").string() + " does not hold a as an archive the game reads"},
        {"qbd\\reader.qbd", "new.qrd", false,
         (game() / "qbd" / "reader.qbd").string() + " does not hold new.qrd as an archive the game reads"},
    };
    for (const Case& c : cases) {
        const SaveResult r = editor_save_changes(c.path, c.entry, v("x"), c.add);
        EXPECT_FALSE(r.ok) << c.path;
        EXPECT_EQ(r.reason, c.reason);
    }
    // Nothing of a save is written before its archive reads; the edits mod
    // may be made, never an archive in it.
    EXPECT_FALSE(fs::exists(mods() / "editor edits" / "qbd"));

    Mounts none = mount_list();
    none.write_folder.clear();
    set_mount_list(none);
    EXPECT_EQ(editor_save_changes("qbd\\reader.qbd", "alpha.qrd", v("x"), false).reason, "no write folder");
}

// By name "net_09.qrd" would fall between "alpha.qrd" and "Weapons.qrd", yet it must come after
// "zeta.qrd": existing rows keep their order and the new one goes last.
TEST_F(SaveChanges, AddAppendsANewEntryLast) {
    const SaveResult r = editor_save_changes("qbd\\reader.qbd", "net_09.qrd", v("net"), true);
    ASSERT_TRUE(r.ok) << r.reason;
    Rows want = stock_;
    want.push_back({"net_09.qrd", "net"});
    EXPECT_EQ(rows_of(read_file(r.path)), want);
}

TEST_F(SaveChanges, FailedWritesLeaveThePreviousArchive) {
    ASSERT_TRUE(editor_save_changes("qbd\\reader.qbd", "alpha.qrd", v("one"), false).ok);
    const fs::path target = mods() / "editor edits" / "qbd" / "reader.qbd";
    const std::string before = read_file(target);

    // Failing the write stops the save at the temporary file, so the reason names the .saving
    // path. Failing the rename further down stops it at the last step, so the reason names the
    // target. Either way the old archive keeps its bytes and the temporary file is removed.
    platform::set_file_fault(
        [](platform::FileOp op, const fs::path&) { return op == platform::FileOp::write; });
    SaveResult r = editor_save_changes("qbd\\reader.qbd", "alpha.qrd", v("two"), false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "could not write " + target.string() + ".saving");
    EXPECT_EQ(read_file(target), before);
    EXPECT_FALSE(fs::exists(target.string() + ".saving"));

    platform::set_file_fault(
        [](platform::FileOp op, const fs::path&) { return op == platform::FileOp::rename; });
    r = editor_save_changes("qbd\\reader.qbd", "alpha.qrd", v("two"), false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "could not write " + target.string());
    EXPECT_EQ(read_file(target), before);
    EXPECT_FALSE(fs::exists(target.string() + ".saving"));
}

TEST_F(SaveChanges, ALeftoverSavingLinkIsNotWrittenThrough) {
    write_file(dir_ / "outside.txt", "keep me");
    const fs::path target = mods() / "editor edits" / "qbd" / "reader.qbd";
    fs::create_directories(target.parent_path());
    // Without the marker this folder would not count as the editor's, and the save would go to
    // another folder and never meet the link.
    write_file(mods() / "editor edits" / "kv3-editor.txt", "x");
    fs::create_symlink(dir_ / "outside.txt", target.string() + ".saving");
    ASSERT_TRUE(editor_save_changes("qbd\\reader.qbd", "alpha.qrd", v("x"), false).ok);
    EXPECT_EQ(read_file(dir_ / "outside.txt"), "keep me");
    // symlink_status looks at the link itself and not at what it points to, so even a dangling
    // link would count as left behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target.string() + ".saving")));
}

// The archive is written before the tick, so a failed tick gives ok as false while path still
// names a complete archive.
TEST_F(SaveChanges, AnUnwritableTickIsAFailureWithTheArchiveSaved) {
    current_campaign() = "no such campaign";
    const SaveResult r = editor_save_changes("qbd\\reader.qbd", "alpha.qrd", v("x"), false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "saved, but its campaign's mods.txt could not be written to turn it on");
    EXPECT_EQ(rows_of(read_file(r.path))[0].second, "x");
}

TEST_F(SaveChanges, EditsModRules) {
    // A device name left after the cuts falls back to "editor".
    write_file(mods() / "dev" / "mod.txt", "name=nul.\n");
    EXPECT_EQ(editor_make_edits_mod(wf(), "dev"), "editor");
    write_file(mods() / "dev2" / "mod.txt", "name=a:b?\n");
    // Characters unfit for a folder name are dropped, "a:b?" giving "ab", while mod.txt keeps the
    // name as it was written.
    EXPECT_EQ(editor_make_edits_mod(wf(), "dev2"), "ab edits");
    EXPECT_EQ(read_file(mods() / "ab edits" / "mod.txt"), "name=a:b? edits\nfor=kv3 1.2\n");
    // No mod.txt: the folder's name.
    fs::create_directories(mods() / "bare");
    EXPECT_EQ(editor_make_edits_mod(wf(), "bare"), "bare edits");
    // Found again: the same folder.
    EXPECT_EQ(editor_make_edits_mod(wf(), "bare"), "bare edits");

    platform::set_file_fault(
        [](platform::FileOp op, const fs::path&) { return op == platform::FileOp::make_file; });
    std::string reason;
    // An empty mod name stands for the game's own files. When no folder can be made, the result is
    // empty and the cause goes to the optional reason.
    EXPECT_EQ(editor_make_edits_mod(wf(), "", &reason), "");
    EXPECT_EQ(reason, "no folder for the edits under " + mods().string());
}

}  // namespace
}  // namespace korv3
