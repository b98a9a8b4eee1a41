/*
 * Checks the teleport window and the text it writes for location.qrd without a running game. Most
 * window tests share a fixture that installs FakeHooks as the player, nav points and message
 * boxes, then press buttons and read back the recorded moves, the files and the editor's message
 * line. The file tests call location_file_text directly, and the last test uses the editor's own
 * hooks instead of the fake. Window state, hooks and open archives are global, so a test sets up
 * its archive, campaign copy and hook values before open_teleport and undoes them afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qloc/text_table.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/node.h"
#include "korv3/editor_save/tests/save_fixture.h"
#include "korv3/editor_windows/teleport.h"
#include "testing/qbd_writer.h"
#include "testing/qrd_writer.h"

namespace korv3 {
namespace {

namespace fs = std::filesystem;
using kv3test::read_file;
using kv3test::write_file;
namespace q = kv3test::qrd;

// A game without a player or nav points of its own: the position and the
// nav points are the test's, the moves are kept.
class FakeHooks : public TeleportHooks {
public:
    // Leaves out untouched when there is no player, so the caller must check the result before it
    // reads the position.
    bool current_position(float out[3]) override {
        if (!have_player) return false;
        out[0] = at[0];
        out[1] = at[1];
        out[2] = at[2];
        return true;
    }
    void move_to(float x, float y, float z, float heading) override { moves.push_back({x, y, z, heading}); }
    std::vector<TeleportPlace> nav_points() override { return navs; }
    // The title and text ids are dropped: asked collects the kind of each box in order, while
    // last_argument holds only the latest argument. Every box gets the same preset answer.
    std::int32_t message_box(std::int32_t kind, std::int32_t, std::int32_t,
                             const std::string& argument) override {
        asked.push_back(kind);
        last_argument = argument;
        return answer;
    }

    bool have_player = true;
    float at[3] = {10.0f, 20.0f, 30.0f};
    std::vector<TeleportPlace> navs;
    std::vector<std::vector<float>> moves;
    std::vector<std::int32_t> asked;
    std::string last_argument;
    std::int32_t answer = 0;
};

TeleportPlace place(const char* name, float x, float y, float z, float yaw) {
    TeleportPlace p;
    p.name = name;
    p.x = x;
    p.y = y;
    p.z = z;
    p.yaw = yaw;
    return p;
}

// location.qrd in the binary reader form: ( ( "name" ( ( x y z ) yaw ) ... ) ).
std::string location_bytes(const std::vector<q::Item>& pairs) {
    // The pairs sit in a list inside the outer list, so an empty vector still encodes one inner
    // list. The seed name carries the byte count, so two inputs of equal length share a name.
    const std::string bytes = q::encode(q::list({q::list(pairs)}));
    kv3test::save_seed("fuzz_teleport_places", "location-" + std::to_string(bytes.size()), bytes);
    return bytes;
}
// Yaw stands beside the position list, not inside it, so a well-formed value has two items, the
// first of them with three numbers.
q::Item entry_value(q::Item x, q::Item y, q::Item z, q::Item yaw) {
    return q::list({q::list({x, y, z}), yaw});
}

// Owns the node tree read from encoded bytes for the length of one test. Check ok before using
// node.
struct Tree {
    explicit Tree(const std::string& bytes) {
        std::uint32_t used = 0;
        ok = qrdr::read_clean_entry(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &node,
                                    &used);
    }
    ~Tree() {
        // The children are released only after a successful read, since a failed one leaves ok
        // false.
        if (ok) qrdr::free_children(&node);
    }
    qrdr::Node node{};
    bool ok = false;
};

// The fixture lends out a plain pointer to its own hooks_ member, so the global hooks must be
// reset before the fixture object goes away.
class Teleport : public testing::SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        set_teleport_hooks(&hooks_);
    }
    void TearDown() override {
        // Hooks and archives are undone first and the base fixture last, the reverse of the order
        // in which they were set up.
        set_teleport_hooks(nullptr);
        qrdr::archives_end();
        SaveFixture::TearDown();
    }
    // A world archive qbd/w1/w1.qbd holding location.qrd, opened by the reader.
    void open_world_archive(const std::string& location) {
        write_file(game() / "qbd" / "w1" / "w1.qbd", kv3test::build_qbd({{"location.qrd", location}}));
        qrdr::archives_reset();
        // A failed ASSERT leaves only this helper; the calling test carries on after it.
        ASSERT_TRUE(qrdr::archive_open((game() / "qbd" / "w1" / "w1.qbd").string().c_str(), false));
    }
    // A campaign copy that the editor made, as the save target.
    void editor_copy(const std::string& folder) {
        // Both parts matter to a save: the marker file in the campaign folder and the save name
        // that points at that folder. A test that skips this call gets the move but no saved
        // places.
        write_file(mods() / folder / "kv3-editor.txt", "made\n");
        editor_save_name() = folder;
    }
    FakeHooks hooks_;
};

// Each number fills nine columns including its leading blanks, with one decimal: 5.3 is six blanks
// and three characters, -3000.0 two blanks and seven. The date is fixed text, so the output does
// not depend on the clock.
TEST(TeleportFile, PlaceLinesHaveTheOldLayout) {
    std::string text;
    ASSERT_TRUE(location_file_text({place("Gate", 100.0f, 5.3f, -3000.0f, 90.0f)}, text));
    EXPECT_EQ(text,
              "(\n  ;; LOCATION.QRD stores teleport data for this mission.\n"
              "  ;; Last updated Sep 20 1999 at 16:29:38.\n\n"
              "\"Gate\" ( (    100.0      5.3  -3000.0 )     90.0 )  ;; position/yaw\n"
              ")\n");
}

// An empty result is still a success: with both places skipped, the header and the closing bracket
// remain.
TEST(TeleportFile, PlacesNotSavedAreLeftOut) {
    TeleportPlace here = place("Current Location", 1, 2, 3, 0);
    here.not_saved = true;
    TeleportPlace gone = place("Gone", 1, 2, 3, 0);
    gone.not_saved = true;
    std::string text;
    ASSERT_TRUE(location_file_text({here, gone}, text));
    EXPECT_EQ(text,
              "(\n  ;; LOCATION.QRD stores teleport data for this mission.\n"
              "  ;; Last updated Sep 20 1999 at 16:29:38.\n\n)\n");
}

// The old game cut a line at 255 bytes and wrote a name with a quote as it
// stood; both are refused, and no text is given.
TEST(TeleportFile, UnwritablePlacesAreRefusedNotCut) {
    struct Case {
        TeleportPlace p;
        bool ok;
    };
    // The second row fails on length: -3.4e38 with one decimal prints as 42 characters, so four
    // numbers take 168 and the quoted name 61, which makes 229 before brackets, blanks and the
    // trailing comment. The third row has a name just as long, but its numbers need at most 8
    // characters each.
    const Case cases[] = {
        {place("A \"quoted\" name", 0, 0, 0, 0), false},
        {place(std::string(59, 'F').c_str(), -3.4e38f, -3.4e38f, -3.4e38f, -3.4e38f), false},
        {place(std::string(59, 'n').c_str(), -99999.9f, -99999.9f, -99999.9f, -360.0f), true},
    };
    for (const Case& c : cases) {
        // The preset text shows whether a refused call touched its output; it must still read
        // "before" afterwards.
        std::string text = "before";
        std::string refused;
        EXPECT_EQ(location_file_text({c.p}, text, &refused), c.ok) << c.p.name;
        if (!c.ok) {
            EXPECT_EQ(text, "before");
            EXPECT_EQ(refused, c.p.name);
        } else {
            EXPECT_NE(text.find(c.p.name), std::string::npos);
        }
    }
}

TEST_F(Teleport, ListIsCurrentThenNavsThenFileInOrder) {
    hooks_.navs = {place("Nav Alpha", 1, 2, 3, 45)};
    // Five pairs go in and three come out: "Short" has only two coordinates and "Single" has a
    // bare number for a value, so both are skipped without ending the read. With the current
    // location and one nav point the list has 5 places.
    Tree tree(
        location_bytes({q::text("Zed"), entry_value(q::whole(10), q::whole(20), q::whole(30), q::whole(45)),
                        q::text("Short"), q::list({q::list({q::decimal(1), q::decimal(2)}), q::decimal(0)}),
                        q::text("Single"), q::decimal(7), q::text(std::string(70, 'L')),
                        entry_value(q::decimal(1.5f), q::decimal(2.5f), q::decimal(3.5f), q::decimal(4.5f)),
                        q::text("Zed"), entry_value(q::whole(1), q::whole(1), q::whole(1), q::whole(1))}));
    ASSERT_TRUE(tree.ok);
    const float at[3] = {7, 8, 9};
    const std::vector<TeleportPlace> list = teleport_places(at, &tree.node);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].name, "Current Location");
    EXPECT_TRUE(list[0].not_saved);
    EXPECT_EQ(list[1].name, "Nav Alpha");
    // The nav point was given a yaw of 45, but the list shows nav points with yaw 0.
    EXPECT_EQ(list[1].yaw, 0.0f);
    EXPECT_EQ(list[2].name, "Zed");
    EXPECT_EQ(list[2].x, 10.0f);
    EXPECT_EQ(list[2].yaw, 45.0f);
    // The name of 70 characters is cut to 59. Whole and decimal numbers are both accepted as
    // coordinates.
    EXPECT_EQ(list[3].name, std::string(59, 'L'));
    EXPECT_EQ(list[3].z, 3.5f);
    // The second Zed takes the first one's value.
    EXPECT_EQ(list[4].name, "Zed");
    EXPECT_EQ(list[4].x, 10.0f);
}

TEST_F(Teleport, OkOnAnEditorCopyWritesTheGoldenFile) {
    hooks_.navs = {place("Nav Alpha", 1, 2, 3, 0)};
    const std::string old_file = location_bytes(
        {q::text("Gate"), entry_value(q::decimal(100), q::decimal(5.3f), q::decimal(-3000), q::decimal(90))});
    open_world_archive(old_file);
    editor_copy("tour-edit");
    // This file differs from the one in the archive on purpose: "Gate" in the result shows that
    // the places came from the archive, while "old" must turn up in the ".bak" file.
    write_file(mods() / "tour-edit" / "qbd" / "w1" / "location.qrd", "old\n");
    open_teleport();
    ASSERT_TRUE(editor_window_is_open(&teleport_state().window));
    ASSERT_TRUE(teleport_state().window.press("OK"));
    ASSERT_EQ(hooks_.moves.size(), 1u);
    // Nothing was picked in the window, so OK goes to the current location, the hooks' own
    // position with heading 0.
    EXPECT_EQ(hooks_.moves[0], (std::vector<float>{10, 20, 30, 0}));
    const fs::path written = mods() / "tour-edit" / "qbd" / "w1" / "location.qrd";
    // Nav points are saved along with the places from the file and come before them; the current
    // location is marked not saved and is missing here.
    EXPECT_EQ(read_file(written),
              "(\n  ;; LOCATION.QRD stores teleport data for this mission.\n"
              "  ;; Last updated Sep 20 1999 at 16:29:38.\n\n"
              "\"Nav Alpha\" ( (      1.0      2.0      3.0 )      0.0 )  ;; position/yaw\n"
              "\"Gate\" ( (    100.0      5.3  -3000.0 )     90.0 )  ;; position/yaw\n"
              ")\n");
    EXPECT_EQ(read_file(fs::path(written.string() + ".bak")), "old\n");
    // No temporary ".saving" file may stay beside the finished one.
    EXPECT_FALSE(fs::exists(written.string() + ".saving"));
    EXPECT_EQ(editor_message_line(),
              "moved to Current Location; the places saved to mods\\tour-edit\\qbd\\w1\\location.qrd");
    EXPECT_FALSE(editor_window_is_open(&teleport_state().window));
}

// A missing save target does not block the move; the message line gives the reason why the places
// were not kept.
TEST_F(Teleport, WithoutACopyThePlayerMovesAndNothingIsSaved) {
    open_world_archive(location_bytes({}));
    open_teleport();
    ASSERT_TRUE(teleport_state().window.press("OK"));
    EXPECT_EQ(hooks_.moves.size(), 1u);
    EXPECT_EQ(editor_message_line(),
              "moved to Current Location; the places not saved (open the mission from MODS)");
}

TEST_F(Teleport, NoPlayerOpensNothing) {
    hooks_.have_player = false;
    open_teleport();
    EXPECT_FALSE(editor_window_is_open(&teleport_state().window));
    EXPECT_EQ(editor_message_line(), "Teleport: no player to move");
}

// The old game wrote over location.qrd in place after renaming it to ".bak",
// and reported it saved whatever happened; a failed write leaves the old
// file whole, keeps no ".bak", and says so.
TEST_F(Teleport, AFailedWriteLeavesTheOldFileAndSaysNotSaved) {
    open_world_archive(location_bytes({}));
    editor_copy("tour-edit");
    const fs::path target = mods() / "tour-edit" / "qbd" / "w1" / "location.qrd";
    write_file(target, "old\n");
    // The fault matches part of the path, so it also stops a write to a longer name such as
    // location.qrd.saving. Other operations and other files work as usual.
    platform::set_file_fault([](platform::FileOp op, const fs::path& p) {
        return op == platform::FileOp::write && p.string().find("location.qrd") != std::string::npos;
    });
    open_teleport();
    ASSERT_TRUE(teleport_state().window.press("OK"));
    EXPECT_EQ(read_file(target), "old\n");
    EXPECT_FALSE(fs::exists(target.string() + ".bak"));
    EXPECT_NE(editor_message_line().find("the places not saved: could not write"), std::string::npos)
        << editor_message_line();
}

TEST_F(Teleport, YawOutsideTheRangeRefusesOk) {
    open_teleport();
    editor_field(teleport_state().form.fields, TeleportForm::kYawField).text = "400";
    // The press itself succeeds because the button exists. The refusal shows in the lines below:
    // no move, a window that stays open and a warning in its last field.
    ASSERT_TRUE(teleport_state().window.press("OK"));
    EXPECT_TRUE(hooks_.moves.empty());
    EXPECT_TRUE(editor_window_is_open(&teleport_state().window));
    EXPECT_EQ(teleport_state().window.fields.back().label, "Please enter a number between -360 and 360.");
}

TEST_F(Teleport, AddingPlacesKeepsTheListSortedAndNamesShort) {
    open_teleport();
    TeleportForm& f = teleport_state().form;
    // This reference is used across several add_place calls, so add_place must not move the form's
    // fields in memory.
    FieldState& list = editor_field(f.fields, TeleportForm::kPlaceField);
    // Names are compared without regard to case, so this counts as the existing "Current Location"
    // and adds nothing.
    list.text = "current location";
    f.add_place();
    EXPECT_EQ(teleport_state().places.size(), 1u);
    list.text = std::string(70, 'a');
    f.add_place();
    ASSERT_EQ(teleport_state().places.size(), 2u);
    EXPECT_EQ(teleport_state().places[1].name, std::string(59, 'a'));
    // The option keeps all 70 characters while the place holds 59. The options are sorted, which
    // puts the new entry first, whereas places has it appended at index 1.
    EXPECT_EQ(list.options.entries[0].text, std::string(70, 'a'));
    list.text = "";
    f.add_place();
    // Only the empty name raises a box; the duplicate and the overlong name before it passed
    // without one.
    EXPECT_EQ(hooks_.asked, (std::vector<std::int32_t>{48}));
    // A quote in a name is refused before anything is added.
    list.text = "say \"hi\"";
    f.add_place();
    EXPECT_EQ(teleport_state().places.size(), 2u);
    EXPECT_EQ(teleport_state().status, "A place name cannot hold a double quote");
}

TEST_F(Teleport, DeleteAsksAndYesMarksThePlace) {
    hooks_.navs = {place("Nav Alpha", 1, 2, 3, 0)};
    open_teleport();
    TeleportForm& f = teleport_state().form;
    FieldState& list = editor_field(f.fields, TeleportForm::kPlaceField);
    list.options.select(1);  // sorted: Current Location, Nav Alpha
    list.text = "Nav Alpha";
    // The answer that ask_delete takes as yes.
    hooks_.answer = 6;
    f.ask_delete();
    EXPECT_EQ(hooks_.last_argument, "Nav Alpha");
    // Deleting keeps the place in the vector and only marks it, so location_file_text leaves it
    // out; just the visible option is removed.
    EXPECT_TRUE(teleport_state().places[1].not_saved);
    EXPECT_EQ(list.options.entries.size(), 1u);
}

// The editor's own message box: the warning in the window's last row, the
// question in the modal confirm window, texts 478 and 479 of the game's text
// table when it has them, else the built-in English.
TEST(TeleportMessages, TheGamesTextsOrTheBuiltInOnes) {
    set_teleport_hooks(nullptr);
    float at[3];
    (void)editor_player_point(at);  // installs the editor's hooks; no player here
    ASSERT_FALSE(teleport_hooks_are_default());
    TeleportState& s = teleport_state();
    struct Case {
        bool table;
        const char* warning;
        const char* question;
    };
    const Case cases[] = {{false, "Type a name for the place first", "Delete Gate?"},
                          {true, "Name the place first", "Delete Gate for good?"}};
    qloc::TextTable table;
    // Id 477, passed below as the title, is not in the table, and the title is the same in both
    // rows. "%1" takes the argument, so "Gate" gives "Delete Gate for good?".
    table.texts = {{478, "Name the place first"}, {479, "Delete %1 for good?"}};
    for (const Case& c : cases) {
        qloc::install_table(c.table ? &table : nullptr);
        // The warning is written into the last field, so the window needs at least one, and a
        // fresh form keeps the previous row's label out of the check.
        s.window = EditorForm();
        s.window.fields.emplace_back();
        EXPECT_EQ(teleport_hooks()->message_box(48, 477, 478, ""), 1);
        EXPECT_EQ(s.status, c.warning);
        EXPECT_EQ(s.window.fields.back().label, c.warning);
        // A question answers 0 at once and leaves the confirm window open, so the caller cannot
        // take this result as the user's choice; the warning above answers 1.
        EXPECT_EQ(teleport_hooks()->message_box(4, 477, 479, "Gate"), 0);
        ASSERT_TRUE(editor_window_is_open(&s.confirm));
        EXPECT_TRUE(s.confirm.modal);
        EXPECT_EQ(s.confirm.title, "Teleport##confirm");
        EXPECT_EQ(s.confirm.fields.at(0).label, c.question);
        // No closes the question only.
        ASSERT_TRUE(s.confirm.press("No"));
        EXPECT_FALSE(editor_window_is_open(&s.confirm));
    }
    // The table is a local variable, so it must be uninstalled before the test returns. There is
    // no fixture here to reset the global hooks and windows.
    qloc::install_table(nullptr);
    set_teleport_hooks(nullptr);
    editor_windows().clear();
}

}  // namespace
}  // namespace korv3
