/*
 * Drives the editor's weapon window against a game folder whose qbd archive holds an invented
 * weapons table. Archive cases feed altered images straight to the reader. Window cases open the
 * window, set the values behind its fields, press OK, then read the result back from the campaign
 * copy on disk and from the editor's message line. The window is one shared object, so a reference
 * taken from weapons_window() stays valid when the window is built again. Hooks, stock tables and
 * campaign state are program-wide, so the fixture sets them before each test and clears the hooks
 * and tables after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qtwod/host.h"
#include "korv3/editor_save/tests/save_fixture.h"
#include "korv3/editor_windows/edit_weapons.h"
#include "korv3/editor_windows/teleport.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "testing/qrd_writer.h"
#include "upgrades/editor/tests/editor_fakes.h"

namespace korv3 {
namespace {

namespace fs = std::filesystem;
using kv3test::read_file;
using kv3test::write_file;
namespace q = kv3test::qrd;

// A weapons table the invented stock tables know: gun5 with a muzzle and a
// firing sound, and a weapon the game does not know.
std::string weapons_qrd() {
    const q::Item gun5 = q::list(
        {q::text("NAME"), q::text("gun5"), q::text("DAMAGE"), q::list({q::decimal(5.0f)}), q::text("HEAT"),
         q::list({q::decimal(2.0f)}), q::text("RANGE"), q::list({q::decimal(300.0f)}), q::text("VELOCITY"),
         q::list({q::decimal(500.0f)}), q::text("MASS"),
         q::list({q::text("clan"), q::list({q::whole(1), q::whole(1)})}), q::text("FIRE"),
         q::list({q::text("ANIMATION"), q::list({q::text("muzzle_a")}), q::text("SOUND"), q::text("bang")})});
    // "odd" has an empty record and is unknown to the stock tables. It has to survive an edit of
    // the table, yet must not be offered as a weapon to copy from.
    return q::encode(q::list({q::list({q::text("VERSION"), q::list({q::whole(2)}), q::text("BALLISTICS"),
                                       q::list({q::text("gun5"), gun5, q::text("odd"), q::list({})})})}));
}

// The entry is stored as "Weapons.qrd" and comes second, so a reader that compared names with
// case, or that took the first entry, would fail. The seed is named by the image's size, so two
// images of equal length share one seed name.
std::string qbd_with(const std::string& weapons) {
    const std::string image = kv3test::build_qbd({{"alpha.qrd", "AAAA"}, {"Weapons.qrd", weapons}});
    kv3test::save_seed("fuzz_weapons_archive_pick", "reader-" + std::to_string(image.size()), image);
    return image;
}

// The bytes of entry `name` of an archive image.
std::string entry_of(const std::string& image, const std::string& name) {
    std::vector<std::uint8_t> out;
    std::string reason;
    // Only weapons.qrd can be fetched. Another name gives an empty string, and so does an archive
    // that is refused.
    if (name == "weapons.qrd" && weapons_qrd_from_archive(image, "x", out, reason))
        return std::string(out.begin(), out.end());
    return {};
}

// Takes the entry out of a good archive byte for byte, then checks that four altered images are
// refused, each with its own reason. The reason starts with the path passed in, here "p".
TEST(WeaponsArchive, TheEntryIsTakenOnlyWhereItFits) {
    const std::string w = weapons_qrd();
    std::vector<std::uint8_t> out;
    std::string reason;
    ASSERT_TRUE(weapons_qrd_from_archive(qbd_with(w), "qbd\\reader.qbd", out, reason)) << reason;
    EXPECT_EQ(std::string(out.begin(), out.end()), w);
    struct Case {
        const char* what;
        std::string image;
        const char* reason;
    };
    std::string wrapped = qbd_with(w);
    // A count whose index size is 104 in 32 bits: the old check let it by and
    // read the index far outside the file.
    const std::uint32_t huge = 29020050u;
    // The count is the last four bytes of the image, and an index entry is 148 bytes: 29020050 *
    // 148 = 4294967400, which is 104 more than 2^32.
    std::memcpy(wrapped.data() + wrapped.size() - 4, &huge, 4);
    std::string version2 = qbd_with(w);
    // The version sits just before the count, eight bytes from the end. Writing its lowest byte
    // alone is enough to change it, since the numbers are little-endian.
    version2[version2.size() - 8] = 2;
    const Case cases[] = {
        {"too short", "1234567", "p is not an archive the game reads"},
        {"another version", version2, "p is not an archive the game reads"},
        {"an index count that wraps in 32 bits", wrapped, "p is not an archive the game reads"},
        {"no entry", kv3test::build_qbd({{"alpha.qrd", "AAAA"}}), "p holds no weapons.qrd"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so a reason left from the case before cannot satisfy the
        // comparison.
        std::string why;
        EXPECT_FALSE(weapons_qrd_from_archive(c.image, "p", out, why)) << c.what;
        EXPECT_EQ(why, c.reason) << c.what;
    }
}

// Sets up an open mission of the mod "tour", with the weapons archive in the game's own folder and
// not in the mod. What a test later finds under mods was therefore put there by the editor or by
// the test itself.
class EditWeapons : public testing::SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        qtwod::set_current_host(&host_);
        set_editor_hooks(&game_);
        set_stock_tables(&kv3test::invented_stock_tables());
        // A plain TeleportHooks object counts as installed hooks, so asking for the player's
        // position does not put the editor's own in its place.
        set_teleport_hooks(&no_player_);
        write_file(game() / "qbd" / "reader.qbd", qbd_with(weapons_qrd()));
        tree().mod_txt("tour", {"name=The Tour", "kind=campaign"});
        mods_edit_state().active = true;
        mods_edit_state().campaign = "tour";
        current_campaign() = "tour";
        editor_save_begin(wf(), "tour");
        // Agrees to the save prompt and leaves the string as it came. The copy then gets the
        // folder name "The Tour, my edit", which the tests spell out.
        editor_save_answer() = [](std::string&) { return true; };
    }
    void TearDown() override {
        // The window is closed while the host and the hooks are still set. It outlives the test,
        // so left open it would carry over into the next one.
        editor_window_close(&weapons_window().form);
        set_teleport_hooks(nullptr);
        set_stock_tables(nullptr);
        set_editor_hooks(nullptr);
        qtwod::set_current_host(nullptr);
        SaveFixture::TearDown();
    }
    // These three are handed out by address and die with the fixture. TearDown has to take the
    // pointers back, or the next user would reach a destroyed object.
    korv3::testing::MeasuringHost host_;
    korv3::testing::RecordingEditor game_;
    TeleportHooks no_player_;
};

// Follows one weapon from gun5 as the model to the copy's archive, its mod.txt line and the
// message, then tries to add the same key again.
TEST_F(EditWeapons, OkWritesTheWeaponIntoTheCopysArchiveAndItsLine) {
    open_edit_weapons();
    WeaponsWindow& s = weapons_window();
    ASSERT_TRUE(editor_window_is_open(&s.form)) << editor_message_line();
    EXPECT_EQ(s.form.title, "New Weapon");
    EXPECT_EQ(s.form.fields.size(), 24u);
    // "odd" is in the table but missing here, because the stock tables do not know it.
    EXPECT_EQ(s.copy_keys, std::vector<std::string>{"gun5"});
    EXPECT_EQ(s.name, "gun5_B");
    // effect_index holds a position in the choice list of the same effect. Effect 0 is the muzzle
    // animation, and it starts on the one gun5 has.
    EXPECT_EQ(s.effect_choices[0][static_cast<std::size_t>(s.effect_index[0])], "muzzle_a");
    s.stats.damage = 9.0f;
    s.effect_index[0] = 0;  // "(none)": the copy has no muzzle
    ASSERT_TRUE(s.form.press("OK"));
    const fs::path copy = mods() / "The Tour, my edit";
    const std::string weapons = entry_of(read_file(copy / "qbd" / "reader.qbd"), "weapons.qrd");
    const std::vector<std::uint8_t> table(weapons.begin(), weapons.end());
    // The new key goes to the end, and "odd" is still there although the window did not offer it.
    EXPECT_EQ(weapon_table_keys(table.data(), table.size()),
              (std::vector<std::string>{"gun5", "odd", "gun5_B"}));
    WeaponStats stats;
    ASSERT_TRUE(weapon_stats_read(table.data(), table.size(), "gun5_B", stats));
    EXPECT_EQ(stats.damage, 9.0f);
    WeaponEffects effects;
    ASSERT_TRUE(weapon_effects_read(table.data(), table.size(), "gun5_B", effects));
    // The two effects are told apart: the muzzle was cleared in the window, while the firing sound
    // was left alone and so came over from gun5.
    EXPECT_EQ(effects[0], "");
    EXPECT_EQ(effects[1], "bang");
    const std::string mod_txt = read_file(copy / "mod.txt");
    // The search stops at "ammo=", so the ammunition value is left open here.
    EXPECT_NE(mod_txt.find("weapon=gun5_B ammo="), std::string::npos) << mod_txt;
    EXPECT_FALSE(editor_window_is_open(&s.form));
    EXPECT_EQ(editor_message_line(),
              "gun5_B written into The Tour, my edit (mod.txt, qbd\\reader.qbd); the mech lab "
              "offers it from the next start");
    // Built again, the table holds the new weapon and the same key is refused.
    open_edit_weapons();
    // Differs from the key just written only in case. Keys are compared without case, and the
    // refusal quotes the key as the table spells it.
    s.name = "GUN5_b";
    s.title.clear();
    ASSERT_TRUE(s.form.press("OK"));
    EXPECT_EQ(s.message, "weapons.qrd has a gun5_B already");
}

// With a loose weapons.qrd in the copy's qbd folder, the weapon goes into that text file and the
// message names it instead of reader.qbd.
TEST_F(EditWeapons, TheModsOwnTextFileTakesTheWeapon) {
    ASSERT_TRUE(editor_save_ready({}));  // the copy exists before the window opens
    const fs::path copy = mods() / "The Tour, my edit";
    const std::string text =
        "; own table\n(\"VERSION\" (2) \"BALLISTICS\" (\"gun5\" (\"NAME\" \"gun5\" \"DAMAGE\" (5.0))))\n";
    write_file(copy / "qbd" / "weapons.qrd", text);
    open_edit_weapons();
    WeaponsWindow& s = weapons_window();
    ASSERT_TRUE(s.own_file);
    ASSERT_TRUE(s.form.press("OK"));
    EXPECT_EQ(read_file(copy / "qbd" / "weapons.qrd.bak"), text);
    const std::string now = read_file(copy / "qbd" / "weapons.qrd");
    // rfind from position 0 asks whether the text starts with the comment. It is still there, so
    // the weapon was added to the mod's own text.
    EXPECT_EQ(now.rfind("; own table\n", 0), 0u);
    EXPECT_NE(now.find("\"gun5_B\""), std::string::npos) << now;
    EXPECT_EQ(editor_message_line(),
              "gun5_B written into The Tour, my edit (mod.txt, qbd\\weapons.qrd); the mech lab "
              "offers it from the next start");
}

// The old window wrote weapons.qrd over in place and never looked; a failed
// write now leaves the old file whole, writes no mod.txt line and keeps the
// window open with the reason.
TEST_F(EditWeapons, AFailedWriteIsToldAndLeavesTheFiles) {
    ASSERT_TRUE(editor_save_ready({}));
    const fs::path copy = mods() / "The Tour, my edit";
    const std::string text = "(\"BALLISTICS\" (\"gun5\" (\"NAME\" \"gun5\")))\n";
    write_file(copy / "qbd" / "weapons.qrd", text);
    const std::string mod_before = read_file(copy / "mod.txt");
    open_edit_weapons();
    // The new text is first written to a .saving file, so failing that one write leaves
    // weapons.qrd itself untouched.
    platform::set_file_fault([](platform::FileOp op, const fs::path& p) {
        return op == platform::FileOp::write && p.filename() == "weapons.qrd.saving";
    });
    WeaponsWindow& s = weapons_window();
    // press answers true although nothing is saved: it tells that the button ran, not that the
    // save worked. Success has to be read from the files and the message.
    ASSERT_TRUE(s.form.press("OK"));
    EXPECT_EQ(read_file(copy / "qbd" / "weapons.qrd"), text);
    EXPECT_EQ(read_file(copy / "mod.txt"), mod_before);
    EXPECT_TRUE(editor_window_is_open(&s.form));
    // Only the start is compared, since what follows depends on where the file lies.
    EXPECT_EQ(s.message.rfind("not saved: could not write ", 0), 0u) << s.message;
}

// mod.txt was written over in place without a look; a failed write now
// keeps the old mod.txt whole and says the weapon is not offered, and the
// window closes, since the weapon itself is written.
TEST_F(EditWeapons, AFailedModTxtIsToldAndTheOldOneKept) {
    ASSERT_TRUE(editor_save_ready({}));
    const fs::path copy = mods() / "The Tour, my edit";
    const std::string mod_before = read_file(copy / "mod.txt");
    open_edit_weapons();
    // Lets the weapon's write through and fails the one for mod.txt. The order shows in the
    // outcome: the weapon is already in the archive when mod.txt fails, so the message has to
    // report both halves.
    platform::set_file_fault([](platform::FileOp op, const fs::path& p) {
        return op == platform::FileOp::write && p.filename() == "mod.txt.saving";
    });
    WeaponsWindow& s = weapons_window();
    ASSERT_TRUE(s.form.press("OK"));
    EXPECT_EQ(read_file(copy / "mod.txt"), mod_before);
    EXPECT_FALSE(editor_window_is_open(&s.form));
    EXPECT_EQ(
        editor_message_line().rfind("gun5_B written into The Tour, my edit (qbd\\reader.qbd), but not into "
                                    "mod.txt: could not write ",
                                    0),
        0u)
        << editor_message_line();
    // Looks for the name in the archive's raw bytes, without going through its index.
    EXPECT_NE(read_file(copy / "qbd" / "reader.qbd").find("gun5_B"), std::string::npos);
}

// A build that fails while an earlier window is open left that window on
// the open list emptied, with no title; it is closed.
TEST_F(EditWeapons, AFailedRebuildClosesTheOpenWindow) {
    open_edit_weapons();
    ASSERT_TRUE(editor_window_is_open(&weapons_window().form));
    // No copy has been made yet, so the rebuild reads this game file. Its six bytes are fewer than
    // the eight that end an archive.
    write_file(game() / "qbd" / "reader.qbd", "broken");
    open_edit_weapons();
    EXPECT_FALSE(editor_window_is_open(&weapons_window().form));
    EXPECT_NE(editor_message_line().find("is not an archive the game reads"), std::string::npos);
}

TEST_F(EditWeapons, OutsideAModsMissionNothingOpens) {
    // The rest of the fixture's setup stays in place, so the closed window comes from this flag
    // alone.
    mods_edit_state().active = false;
    open_edit_weapons();
    EXPECT_FALSE(editor_window_is_open(&weapons_window().form));
    EXPECT_EQ(editor_message_line(), "EDIT WEAPONS writes into a mod: open a mission from MODS, MISSIONS");
}

TEST_F(EditWeapons, APreviewOfWhatIsNotLoadedSaysSo) {
    open_edit_weapons();
    WeaponsWindow& s = weapons_window();
    // A marker: if the line still reads "before", the previews that followed said nothing.
    editor_message("before");
    s.effect_index[2] = 1;  // projectile: never shown
    preview_weapon_choice(2);
    s.effect_index[1] = 0;  // "(none)"
    preview_weapon_choice(1);
    EXPECT_EQ(editor_message_line(), "before");
    // Choice 0 is "(none)", so 1 is the first real sound, "bang". It is in the table but not
    // loaded here, and that is what gets told.
    s.effect_index[1] = 1;
    preview_weapon_choice(1);
    EXPECT_EQ(editor_message_line(), "bang is not loaded in this mission, so it cannot be shown here");
}

}  // namespace
}  // namespace korv3
