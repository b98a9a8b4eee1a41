// The UPDATES page: the notes' mark-up, the buttons each state offers, the
// download's bar, and the backup note naming the folder the backup gets.

#include <gtest/gtest.h>

#include <fstream>

#include "sdlfe/setup_menu/tests/menu_fixture.h"
#include "testing/testing.h"
#include "tolvek/kit/backup.h"

namespace tolvek::sdl::test {
namespace {

namespace fs = std::filesystem;

// In the expected items, 1 marks a heading and 0 ordinary text; the bytes E2 80 A2 are a bullet in
// UTF-8.
TEST(NoteItems, TheMarkUpRules) {
    struct Case {
        const char* text;
        std::vector<NoteItem> items;
    };
    // A list mark needs a blank after it, so "*item" and "---" stay as written, while "#Title" is
    // a heading without one. Doubled stars and underscores vanish but single ones inside a word
    // stay. A line with nothing left after its marks gives no item at all.
    const Case cases[] = {
        {"  * item  \r", {{0, "\xE2\x80\xA2 item"}}},
        {"- **Faster** loading", {{0, "\xE2\x80\xA2 Faster loading"}}},
        {"*item", {{0, "*item"}}},
        {"a**b**c", {{0, "abc"}}},
        {"a*b", {{0, "a*b"}}},
        {"__x__", {{0, "x"}}},
        {"a_b", {{0, "a_b"}}},
        {"#Title", {{1, "Title"}}},
        {"# # Title", {{1, "Title"}}},
        {"## New maps", {{1, "New maps"}}},
        {"the `settings` file", {{0, "the settings file"}}},
        {"---", {{0, "---"}}},
        {"###", {}},
        {"**", {}},
        {"``", {}},
        {"first\r\n\r\n   \nsecond", {{0, "first"}, {0, "second"}}},
        {"", {}},
        {"\n\n", {}},
        {"tail\n# Head\n- one", {{0, "tail"}, {1, "Head"}, {0, "\xE2\x80\xA2 one"}}},
        // Marks at the ends leave no blanks behind them.
        {"  * item  ``\r", {{0, "\xE2\x80\xA2 item"}}},
        {"# ** # Head", {{1, "Head"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(note_items(c.text), c.items) << '"' << c.text << '"';
        // The case's index numbers the seed file, which works only because c is a reference into
        // the array.
        kv3test::save_seed("fuzz_release_notes", "notes" + std::to_string(&c - cases), c.text);
    }
}

// The tests set the menu's internal state by hand instead of running a real check or download,
// then look at the laid-out items or the drawn pixels.
class UpdatesPageTest : public MenuTest {
protected:
    // With complete false the keys are left out, and the page must then offer no buttons even when
    // an update is held.
    MenuHooks source_hooks(bool complete = true) {
        auto h = hooks();
        h.update_source.identity.repo = "korvash/kv3";
        h.update_source.catalogs = {"https://updates.example/catalog"};
        if (complete) h.update_source.keys = {std::string(64, 'a')};
        h.update_source.player_paths = {"saves"};
        return h;
    }
    // Lays the page out afresh and returns the ids of pane 1 in layout order, so comparing the
    // list checks the order of the buttons too.
    std::vector<std::int32_t> page_buttons() {
        impl().lay_out();
        std::vector<std::int32_t> ids;
        for (const auto& b : impl().items)
            if (b.pane == 1) ids.push_back(b.id);
        return ids;
    }
    // Puts the menu in the state of a finished check that found a newer release. An empty refusal
    // means the game can update itself; an empty page means there is no release page to send the
    // player to.
    void offer(bool files, const char* page, const char* refusal) {
        impl().update.verdict = 2;
        impl().update.newest = "v3.1.0";
        impl().update.message = "Korvash 3 3.1.0 is out.";
        impl().update.notes = {{"v3.1.0", "## New\n- a fix"}};
        impl().update.files.clear();
        // One default entry is enough, since the cases only tell having files from having none.
        if (files) impl().update.files.resize(1);
        impl().update.page = page;
        impl().update_refusal = refusal;
        impl().update_known = true;
    }
};

TEST_F(UpdatesPageTest, EachStateOffersItsButtons) {
    using Ids = std::vector<std::int32_t>;
    struct Case {
        const char* name;
        bool complete;
        // With -1 neither branch of the loop touches the update state, so update_known keeps the
        // value a new menu has.
        std::int32_t verdict;  // -1: not checked
        bool files;
        const char* page;
        const char* refusal;
        bool confirm;
        bool downloading;
        Ids ids;
    };
    // Button 42 needs files and no refusal. Asking the question swaps it for 43 and 44, and a
    // running download takes those away as well. When the update can't be installed, 45 takes the
    // place of 42, but only if there is a release page.
    const Case cases[] = {
        {"no keys, an update held", false, 2, true, "https://r.example", "", false, false, {}},
        {"not checked yet", true, -1, false, "", "", false, false, {40, 41}},
        {"no newer release", true, 1, false, "", "", false, false, {40, 41}},
        {"an update", true, 2, true, "https://r.example", "", false, false, {40, 41, 42}},
        {"the question asked", true, 2, true, "https://r.example", "", true, false, {40, 41, 43, 44}},
        {"downloading", true, 2, true, "https://r.example", "", true, true, {40, 41}},
        {"no files", true, 2, false, "https://r.example", "", false, false, {40, 41, 45}},
        {"cannot update itself", true, 2, true, "https://r.example", "read-only folder", false, false, {40, 41, 45}},
        {"cannot, no release page", true, 2, true, "", "read-only folder", false, false, {40, 41}},
    };
    for (const Case& c : cases) {
        make(source_hooks(c.complete));
        menu->open_game_files();
        impl().activate(101);
        if (c.verdict == 2) offer(c.files, c.page, c.refusal);
        else if (c.verdict >= 0) {
            impl().update.verdict = c.verdict;
            impl().update_known = true;
        }
        impl().confirm_update = c.confirm;
        if (c.downloading) impl().work = GameMenu::Impl::kUpdateWork;
        EXPECT_EQ(page_buttons(), c.ids) << c.name;
        // No work is really running behind this value, so it is put back before the menu is
        // destroyed.
        impl().work = GameMenu::Impl::kNoWork;
        menu.reset();
    }
}

// The status paragraph of view B: its text follows the check's state, and a
// failed check's summary is drawn in the problem colour.
TEST_F(UpdatesPageTest, TheStatusLineFollowsTheCheck) {
    using Px = std::array<std::uint8_t, 4>;
    struct Case {
        const char* name;
        bool known;
        std::int32_t verdict;
        bool checking;
        bool problem_colour;
    };
    // Verdict 0 means a failed check only once update_known is set; before that the same number
    // goes with the first two states.
    const Case cases[] = {
        {"not checked yet", false, 0, false, false},
        {"checking", false, 0, true, false},
        {"checked, no newer release", true, 1, false, false},
        {"the check failed", true, 0, false, true},
    };
    std::vector<std::vector<std::uint8_t>> rows;
    for (const Case& c : cases) {
        make(source_hooks());
        menu->open_game_files();
        impl().activate(101);
        impl().update_known = c.known;
        impl().update.verdict = c.verdict;
        // The same message is set in each case, so the first two states must show their own text
        // rather than this one.
        impl().update.message = "No update could be checked for: no home answered.";
        if (c.checking) impl().work = GameMenu::Impl::kCheckWork;
        // The state was changed behind the menu's back, so it is marked for redrawing before the
        // frame is asked for.
        impl().dirty = true;
        menu->frame();
        impl().work = GameMenu::Impl::kNoWork;
        bool bad = false;
        std::vector<std::uint8_t> band;
        for (int y = 206; y < 240; ++y)
            for (int x = 438; x < 1072; ++x) {
                const Px p = rec.pixel(x, y);
                // One pixel of exactly this colour is enough. Blended pixels at the edges of
                // letters don't count.
                bad = bad || p == Px{255, 150, 128, 255};
                band.insert(band.end(), p.begin(), p.end());
            }
        EXPECT_EQ(bad, c.problem_colour) << c.name;
        rows.push_back(std::move(band));
        menu.reset();
    }
    // Three different texts: not checked, checking, the summary.
    EXPECT_NE(rows[0], rows[1]);
    EXPECT_NE(rows[0], rows[2]);
    EXPECT_NE(rows[1], rows[2]);
}

// Notes longer than their space: "More on the release page." (drawn at the
// bottom less 194) only when the check has a release page address, and
// never for notes that fit.
TEST_F(UpdatesPageTest, CutNotesPointToTheReleasePageOnlyWithAnAddress) {
    std::string long_notes;
    // Forty short lines overflow the notes' space, and keeping them short leaves the right part of
    // the band dark for the pixel check.
    for (int i = 0; i < 40; ++i) long_notes += "- item " + std::to_string(i) + "\n";
    struct Case {
        const char* name;
        std::string notes;
        const char* page;
        bool more;
    };
    // The first case has both long notes and an address; each of the others takes away one of the
    // two.
    const Case cases[] = {
        {"cut, an address", long_notes, "https://r.example", true},
        {"cut, no address", long_notes, "", false},
        {"fits, an address", "- one item", "https://r.example", false},
    };
    for (const Case& c : cases) {
        make(source_hooks());
        menu->open_game_files();
        impl().activate(101);
        offer(true, c.page, "");
        impl().update.notes = {{"v3.1.0", c.notes}};
        impl().dirty = true;
        menu->frame();
        // The line's band, right of where the longest drawn item could end.
        bool lit = false;
        // Covers rows 402 to 413, around y = 408. A pixel counts as text when all three channels
        // are above 120.
        for (int y = 602 - 194 - 6; y < 602 - 194 + 6; ++y)
            for (int x = 438; x < 600; ++x) {
                const auto p = rec.pixel(x, y);
                lit = lit || (p[0] > 120 && p[1] > 120 && p[2] > 120);
            }
        EXPECT_EQ(lit, c.more) << c.name;
        menu.reset();
    }
}

TEST_F(UpdatesPageTest, TheDownloadBarIsItsShareOf298) {
    using Px = std::array<std::uint8_t, 4>;
    // Progress is in thousandths. Full is included because the bar must then reach the end of its
    // 298 pixels.
    for (const std::int32_t p : {250, 500, 1000}) {
        make(source_hooks());
        menu->open_game_files();
        impl().activate(101);
        offer(true, "", "");
        impl().confirm_update = true;
        impl().work = GameMenu::Impl::kUpdateWork;
        impl().work_progress = p;
        impl().dirty = true;
        menu->frame();
        ASSERT_GT(rec.pictures, 0);
        // Multiplying first keeps the integer division from giving 0. For 250, 74500 / 1000 is 74,
        // so end is 513 and the pixels read are 511, inside the bar, and 514, past it.
        const int end = 438 + 1 + 298 * p / 1000;  // the bar's first pixel past its end
        const int y = 602 - 26;
        EXPECT_EQ(rec.pixel(end - 2, y), (Px{242, 165, 31, 255})) << p;
        // At 1000 the bar fills its whole track, so there is no unfilled part left to read.
        if (p < 1000) {
            EXPECT_EQ(rec.pixel(end + 1, y), (Px{16, 21, 27, 255})) << p;
        }
        impl().work = GameMenu::Impl::kNoWork;
        menu.reset();
    }
}

TEST_F(UpdatesPageTest, TheBackupNoteNamesTheFolderTheBackupMakes) {
    // 2026-03-01 14:05:09 UTC; the stamp is local time, so the name is compared, not spelled.
    set_backup_clock([] { return std::time_t{1772373909}; });
    make(source_hooks());
    // Taken before the backup is made, as the player would read it.
    const std::string note = impl().backup_note();
    const fs::path data = folder / "data";
    fs::create_directories(data / "saves");
    std::ofstream(data / "saves" / "one.sav") << "save";
    const Outcome made = backup_make(data.string(), {"saves"}, "update", 0);
    // The real clock comes back before the first ASSERT, which leaves the test on failure and
    // would otherwise pass the fixed time on to later tests.
    set_backup_clock({});
    ASSERT_TRUE(made.ok) << made.text;
    const std::string name = fs::path(made.folder).filename().string();
    EXPECT_EQ(note, "Your saves and settings are backed up first, to Backups/" + name + " in your data folder.");
    EXPECT_NE(name.find(" update"), std::string::npos) << name;
    // The note's wording alone is not enough: the folder must really be where it says, under
    // Backups in the data folder.
    EXPECT_TRUE(fs::is_directory(data / "Backups" / name));
}

TEST_F(UpdatesPageTest, ThePromptsButtonsPerCase) {
    struct Want {
        std::int32_t id;
        const char* label;
        bool primary;
    };
    struct Case {
        const char* name;
        const char* unfinished;
        bool available;
        bool launcher;
        const char* page;
        std::vector<Want> buttons;
    };
    // After an unfinished update, "DON'T ASK AGAIN" is not offered, and the release page button
    // appears only with an address. With nothing newer, one OK is left. An update that belongs to
    // the launcher can only be put off.
    const Case cases[] = {
        {"did not finish, nothing newer", "v3.0.1", false, false, "https://r.example", {{47, "OK", true}}},
        {"did not finish, an update, no release page", "v3.0.1", true, false, "",
         {{46, "UPDATE NOW", true}, {47, "NOT NOW", false}}},
        {"did not finish, an update, a release page", "v3.0.1", true, false, "https://r.example",
         {{46, "UPDATE NOW", true}, {49, "RELEASE PAGE", false}, {47, "NOT NOW", false}}},
        {"the launcher's update", "", true, true, "https://r.example", {{47, "LATER", true}}},
        {"an update", "", true, false, "https://r.example",
         {{46, "UPDATE NOW", true}, {47, "NOT NOW", false}, {48, "DON'T ASK AGAIN", false}}},
    };
    for (const Case& c : cases) {
        make(source_hooks());
        menu->open_game_files();
        if (c.available) offer(true, c.page, "");
        // Set again outside offer, because the first case skips offer but still has a page; that
        // page must not bring up a button.
        impl().update.page = c.page;
        impl().unfinished_update = c.unfinished;
        impl().offer_from_launcher = c.launcher;
        impl().prompt_open = true;
        impl().lay_out();
        const auto& items = impl().items;
        // Stops the case here on a different count, since the loop below indexes the expected
        // buttons by the item count.
        ASSERT_EQ(items.size(), c.buttons.size()) << c.name;
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].id, c.buttons[i].id) << c.name;
            EXPECT_EQ(items[i].label, c.buttons[i].label) << c.name;
            EXPECT_EQ(items[i].primary, c.buttons[i].primary) << c.name;
            EXPECT_EQ(items[i].pane, 1) << c.name;
            // The first button starts the row at the content's left edge.
            if (i == 0) EXPECT_EQ(items[i].x, 368.0f) << c.name;
            else EXPECT_EQ(items[i].x, items[i - 1].x + items[i - 1].width + 12) << c.name;
        }
        menu.reset();
    }
}

// Measures the prompt once with a title that fits on one line and once with one that wraps, and
// expects the height to differ by exactly the added title lines.
TEST_F(UpdatesPageTest, ThePromptGrowsWithItsWrappedTitle) {
    float heights[2] = {};
    float lines[2] = {};
    float title_line = 0;
    const char* titles[] = {"Korvash 3", "Korvash 3: The Very Long Edition Of The Game With Every Add-On Pack"};
    for (int i = 0; i < 2; ++i) {
        auto h = source_hooks();
        h.game_title = titles[i];
        make(std::move(h));
        menu->open_game_files();
        offer(true, "", "");
        impl().prompt_open = true;
        impl().lay_out();
        // Must match the title the prompt draws, without the "v" of the release name, or the line
        // count measured here would belong to another text.
        const std::string title = std::string(titles[i]) + " 3.1.0 is available.";
        // Size 28 and width 544 have to be the ones the prompt wraps its title with.
        lines[i] = static_cast<float>(impl().body_menu_font.wrap_text(title, 28, 544).size());
        title_line = static_cast<float>(impl().body_menu_font.line_height(28));
        heights[i] = impl().update_prompt_body(true, "You have 3.0.0.");
        impl().items.clear();
        menu.reset();
    }
    EXPECT_EQ(lines[0], 1.0f);
    // Makes sure the long title really wraps; with one line in both, the height check below would
    // compare zero with zero.
    EXPECT_GT(lines[1], 1.0f);
    EXPECT_EQ(heights[1] - heights[0], (lines[1] - lines[0]) * title_line);
}

}  // namespace
}  // namespace tolvek::sdl::test
