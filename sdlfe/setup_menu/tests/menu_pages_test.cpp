// GAME FILES, REPORT A PROBLEM, CHECK MY FILES, RESET SETTINGS and OPEN MY
// DATA FOLDER: what each page draws and registers in both passes for every
// state of the game's hooks, the file check's lines, and the three views of
// CHECK MY FILES with a check job the test scripts.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "sdlfe/setup_menu/tests/menu_fixture.h"

namespace tolvek::sdl {
// Failures show the line and its kind.
void PrintTo(const ProblemLine& line, std::ostream* out) { *out << line.kind << " \"" << line.text << '"'; }
}  // namespace tolvek::sdl

namespace tolvek::sdl::test {
namespace {

using Drawn = GameMenu::Impl::Drawn;
using Button = GameMenu::Impl::Button;
using CheckResult = GameMenu::Impl::CheckResult;
using CheckJob = GameMenu::Impl::CheckJob;

// The colours the pages draw in, by the names the tables use.
enum Colour { kText, kProblem, kOk, kBright, kAccent };

// Turns a table's colour name into the colour the current menu's theme holds, so a row stays right
// if the theme changes. kText has no case of its own and lands in the default. status(1) is the
// problem colour and status(2) the one for good results.
MenuColour colour_of(const Theme& theme, Colour c) {
    switch (c) {
        case kProblem:
            return theme.status(1);
        case kOk:
            return theme.status(2);
        case kBright:
            return theme.text_strong;
        case kAccent:
            return theme.accent;
        default:
            return theme.text;
    }
}

// A row that gives only a text expects it in the body colour. The text may be any part of what was
// drawn, so one distinctive sentence is enough.
struct Shown {
    std::string text;
    Colour colour = kText;
};
// The part of a registered button that a table can state: no position, size or focus. The
// defaulted comparison lets two whole vectors be compared, so a missing, extra or swapped button
// fails as surely as a wrong label.
struct Offered {
    std::int32_t id = 0;
    std::string label;
    bool primary = false;
    bool operator==(const Offered&) const = default;
};

// GoogleTest uses this to print a mismatch readably, for example "11 CLOSE AND CHANGE (primary)"
// in place of raw bytes.
std::ostream& operator<<(std::ostream& out, const Offered& b) {
    return out << b.id << " " << b.label << (b.primary ? " (primary)" : "");
}

// What one page drew and registered, in both passes.
struct PageRun {
    // Filled by run(): drawn from the paint pass, measured from the layout pass, painted from the
    // buttons registered after painting. The pointers button() and text_starting() return lead
    // into these vectors, so they are stale once the PageRun is assigned anew.
    std::vector<Drawn> drawn;
    std::vector<Button> measured;
    std::vector<Button> painted;

    // The page area's texts of one colour, joined as one line: a wrapped
    // paragraph reads as its whole sentence.
    std::string texts(const MenuColour& colour) const {
        // Joins in drawing order with a space after each piece, so "need a" and "restart:" drawn
        // on two lines read "need a restart: ". The bounds on x and y keep out the tabs on the
        // left and whatever is drawn above the page.
        std::string out;
        for (const Drawn& d : drawn)
            if (d.is_text && d.colour == colour && d.x >= 438 && d.y >= 200) out += d.text + " ";
        return out;
    }
    // Tabs and page buttons share one list; pane 1 holds the page's own. Registration order is
    // kept, because the tables compare it.
    std::vector<Offered> offered(const std::vector<Button>& items) const {
        std::vector<Offered> out;
        for (const Button& b : items)
            if (b.pane == 1) out.push_back({b.id, b.label, b.primary});
        return out;
    }
    // Looks at the painted buttons of every pane, so it finds tabs (ids from 100) as well as page
    // buttons. Returns null when the id was not registered; callers assert on that before they use
    // it.
    const Button* button(std::int32_t id) const {
        for (const Button& b : painted)
            if (b.id == id) return &b;
        return nullptr;
    }
    // The first match in drawing order wins, anywhere on the screen and in any colour. For a
    // wrapped paragraph it is the first line, as only that one starts with the given words.
    const Drawn* text_starting(std::string_view start) const {
        for (const Drawn& d : drawn)
            if (d.is_text && d.text.starts_with(start)) return &d;
        return nullptr;
    }
};

class PagesTest : public MenuTest {
protected:
    // Every hook the pages read, set.
    MenuHooks full_hooks() {
        // Each call builds a fresh set, so a test can clear or replace one hook without affecting
        // another. Tests describe a state by what they take away from this full set.
        auto h = hooks();
        h.game_version = "3.0.2";
        h.log_file = "/home/pilot/.kv3/logs/kv3.log";
        h.game_folder = "/games/korvash";
        h.report_address = "https://bugs.example/kv3";
        // Nothing restarts here: the hook only leaves a line in the record.
        h.restart_for_setup = [this] { rec.log.push_back("hook: restart_for_setup"); };
        h.reset_game_settings = [] { return true; };
        h.files_note = "Other game files are chosen in the launcher.";
        return h;
    }
    // Opens the menu on `page`, measures and paints it once.
    PageRun run(std::int32_t page) {
        // Sets the page directly, without the tab's activation, so focus and any open question
        // stay as the test left them. The layout's buttons are copied before painting, since items
        // is read again afterwards for the second pass.
        PageRun r;
        impl().page = page;
        impl().lay_out();
        r.measured = impl().items;
        // Points the menu at a local for the length of one paint. It must be cleared again, or a
        // later paint would write into a PageRun that may be gone.
        impl().drawn = &r.drawn;
        impl().paint_menu();
        impl().drawn = nullptr;
        r.painted = impl().items;
        return r;
    }
    // Goes through the tab as a player would: page 3 is the button with id 103. Unlike run(), this
    // also moves the focus to the page, which the focus checks rely on. The menu has to exist
    // already, so call make() first.
    void open_on(std::int32_t page) {
        menu->open_game_files();
        impl().activate(100 + page);
    }
    float line16() { return static_cast<float>(impl().body_menu_font.line_height(16)); }
    // Expected positions are worked out from the font's own line height, not from fixed pixels, so
    // they hold for whatever height the font reports.
    float line17() { return static_cast<float>(impl().body_menu_font.line_height(17)); }
};

// Asked of SDL at run time, so the expected sentences match on each platform the tests run on.
const std::string kPlatform = SDL_GetPlatform();

// Each page in both passes for every state of the hooks: the texts in their
// colours, the texts that must not show, and the buttons in order.
TEST_F(PagesTest, EachPageForEveryStateOfTheHooks) {
    const std::string run_on = " on " + kPlatform;
    // One row of the table. Every text in shown must appear in its colour, no text in absent may
    // appear in any of the five colours, and buttons is the exact list in order, empty when the
    // page offers none.
    struct Case {
        const char* name;
        std::int32_t page;
        // Applied to the hooks before the menu is made from them.
        std::function<void(MenuHooks&)> change;
        // Applied to the open menu just before the page is measured, for what hooks cannot
        // express, such as a question already being asked.
        std::function<void(GameMenu::Impl&)> state;
        std::vector<Shown> shown;
        std::vector<std::string> absent;
        std::vector<Offered> buttons;
    };
    // Real functions that do nothing, because the loop calls both members of each row without a
    // check and calling an empty std::function throws.
    const auto none = [](MenuHooks&) {};
    const auto as_is = [](GameMenu::Impl&) {};
    const std::vector<Case> cases = {
        {"files: restart offered",
         0,
         none,
         as_is,
         {{"The game files in use:"},
          {"/games/korvash", kBright},
          {"Other game files need a restart: Korvash 3 closes, and its setup opens in its own window."}},
         {"Other game files are chosen in the launcher.", "Anything not saved is lost."},
         {{10, "CHANGE (RESTARTS THE GAME)", false}}},
        {"files: the question",
         0,
         none,
         [](GameMenu::Impl& m) { m.change_confirm = true; },
         {{"Close Korvash 3 and choose other game files? Anything not saved is lost.", kProblem}},
         {"Other game files need a restart"},
         {{11, "CLOSE AND CHANGE", true}, {12, "KEEP PLAYING", false}}},
        {"files: no title",
         0,
         [](MenuHooks& h) { h.game_title.clear(); },
         as_is,
         {{"Other game files need a restart: the game closes, and its setup opens in its own window."}},
         {},
         {{10, "CHANGE (RESTARTS THE GAME)", false}}},
        {"files: no title, the question",
         0,
         [](MenuHooks& h) { h.game_title.clear(); },
         [](GameMenu::Impl& m) { m.change_confirm = true; },
         {{"Close the game and choose other game files? Anything not saved is lost.", kProblem}},
         {},
         {{11, "CLOSE AND CHANGE", true}, {12, "KEEP PLAYING", false}}},
        {"files: no restart hook, a note",
         0,
         [](MenuHooks& h) { h.restart_for_setup = nullptr; },
         [](GameMenu::Impl& m) { m.change_confirm = true; },
         {{"Other game files are chosen in the launcher."}},
         {"Other game files need a restart", "Anything not saved is lost."},
         {}},
        {"files: no restart hook, no game folder",
         0,
         [](MenuHooks& h) {
             // With the restart hook and the note both gone the page has neither a button nor an
             // explanation, and the missing folder reads "Not known." in the bright colour a path
             // would have.
             h.restart_for_setup = nullptr;
             h.files_note.clear();
             h.game_folder.clear();
         },
         as_is,
         {{"Not known.", kBright}},
         {"Other game files need a restart"},
         {}},
        {"report: everything known",
         2,
         none,
         as_is,
         {{"Something went wrong? Two steps: attach your log, and say what happened and how to make it happen "
           "again."},
          {"1  \xC2\xB7  YOUR LOG", kAccent},
          {"kv3.log, in"},
          {"/home/pilot/.kv3/logs", kBright},
          {"2  \xC2\xB7  DESCRIBE IT", kAccent},
          {"Opens the page where problems are reported, in your browser. Say you have Korvash 3 3.0.2" + run_on +
           "."},
          {"https://bugs.example/kv3"}},
         {"This game keeps no log.", "No page for reports is known."},
         {{20, "OPEN THE LOG FOLDER", false}, {21, "COPY THE PATH", false}, {22, "OPEN THE REPORT PAGE", true}}},
        {"report: no log",
         2,
         [](MenuHooks& h) { h.log_file.clear(); },
         as_is,
         {{"This game keeps no log."}},
         {"kv3.log, in"},
         {{22, "OPEN THE REPORT PAGE", true}}},
        {"report: no report address",
         2,
         [](MenuHooks& h) { h.report_address.clear(); },
         as_is,
         {{"No page for reports is known. You have Korvash 3 3.0.2" + run_on + "."}},
         {"Opens the page where problems are reported"},
         {{20, "OPEN THE LOG FOLDER", false}, {21, "COPY THE PATH", false}}},
        {"report: no title or version, no address",
         2,
         [](MenuHooks& h) {
             // Title and version go together here, so "Korvash 3 3.0.2" becomes "this game", while
             // the platform is still named. With no address the sentence starts "You have" and the
             // report button is gone.
             h.game_title.clear();
             h.game_version.clear();
             h.report_address.clear();
         },
         as_is,
         {{"No page for reports is known. You have this game" + run_on + "."}},
         {},
         {{20, "OPEN THE LOG FOLDER", false}, {21, "COPY THE PATH", false}}},
        {"report: no title or version",
         2,
         [](MenuHooks& h) {
             // The address stays this time, so the same fallback is checked inside the other
             // sentence, "Say you have this game", with the report button still offered.
             h.game_title.clear();
             h.game_version.clear();
         },
         as_is,
         {{"Say you have this game" + run_on + "."}},
         {},
         {{20, "OPEN THE LOG FOLDER", false}, {21, "COPY THE PATH", false}, {22, "OPEN THE REPORT PAGE", true}}},
        {"check: nothing run yet",
         3,
         none,
         as_is,
         {{"Checks the program and the game files against the record made when they were installed. Mods, saves "
           "and anything added later are not looked at."}},
         {"This game gives no files to check."},
         {{50, "CHECK NOW", true}}},
        {"check: no folders",
         3,
         [](MenuHooks& h) {
             // Both folders are cleared, which leaves neither the program nor the game files to
             // check, and so no CHECK NOW button.
             h.program_folder.clear();
             h.game_folder.clear();
         },
         as_is,
         {{"This game gives no files to check."}},
         {},
         {}},
        {"reset: plain",
         4,
         none,
         as_is,
         {{"Puts every setting back to its default: controls, video, sound and the game's options. Your saves and "
           "pilots stay as they are. A copy of the settings is kept first, in Backups in your data folder."}},
         {"Reset every setting to its default?"},
         {{55, "RESET SETTINGS", false}}},
        {"reset: the question",
         4,
         none,
         [](GameMenu::Impl& m) { m.reset_confirm = true; },
         {{"Reset every setting to its default?", kProblem}},
         {},
         {{56, "RESET", true}, {57, "KEEP THEM", false}}},
        {"reset: no reset hook",
         4,
         [](MenuHooks& h) { h.reset_game_settings = nullptr; },
         [](GameMenu::Impl& m) { m.reset_confirm = true; },
         {{"Korvash 3 resets its settings in its own options."}},
         {"Puts every setting back", "Reset every setting to its default?"},
         {}},
        {"reset: no reset hook, no title",
         4,
         [](MenuHooks& h) {
             // Without the hook the page only points to the game's own options; with no title that
             // sentence begins "This game" in place of "Korvash 3".
             h.reset_game_settings = nullptr;
             h.game_title.clear();
         },
         as_is,
         {{"This game resets its settings in its own options."}},
         {},
         {}},
        {"data: a folder",
         5,
         none,
         as_is,
         {{"Your saves, settings, logs, music and mods are in:"}},
         {"Not known."},
         {{30, "OPEN THE FOLDER", true}, {31, "COPY THE PATH", false}}},
        {"data: no folder",
         5,
         [](MenuHooks& h) { h.data_folder.clear(); },
         as_is,
         {{"Your saves, settings, logs, music and mods are in:"}, {"Not known.", kBright}},
         {},
         {}},
    };
    // Each row gets its own hooks and its own menu, so no flag or focus carries over. The order
    // matters: hooks are changed before make(), the page is opened, the state is set on it, and
    // only then is it measured and painted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = full_hooks();
        c.change(h);
        make(std::move(h));
        open_on(c.page);
        c.state(impl());
        const PageRun r = run(c.page);
        const Theme& theme = impl().theme;
        // The search is limited to the texts of the expected colour, so the right words in the
        // wrong colour fail too. The message prints what that colour did contain.
        for (const Shown& s : c.shown)
            EXPECT_NE(r.texts(colour_of(theme, s.colour)).find(s.text), std::string::npos)
                << s.text << "\nin: " << r.texts(colour_of(theme, s.colour));
        // Gathers all five colours, so an unwanted sentence is caught whichever of them it is
        // drawn in. The pieces are grouped by colour, which still keeps each single-coloured
        // sentence whole.
        std::string all;
        for (Colour k : {kText, kProblem, kOk, kBright, kAccent}) all += r.texts(colour_of(theme, k));
        for (const std::string& a : c.absent) EXPECT_EQ(all.find(a), std::string::npos) << a;
        // Both passes must register the same buttons in the same order, so each is compared with
        // the row and not just with the other.
        EXPECT_EQ(r.offered(r.measured), c.buttons);
        EXPECT_EQ(r.offered(r.painted), c.buttons);
        // The old menu goes before the next row makes its own. theme refers into that menu and
        // must not be used after this.
        menu.reset();
    }
}

// The pages' buttons stand where the layout puts them: under their paragraph
// however it wraps, the question's two sharing their vertical middle, the
// data page's under its 52-high panel.
// The tabs' labels stay left of the divider: a label the built-in font makes
// wider than its tab at 18 pixels is drawn smaller, the others at 18.
TEST_F(PagesTest, EveryTabsLabelStaysInsideItsTab) {
    make(full_hooks());
    open_on(0);
    const PageRun r = run(0);
    // The widths below are measured with this font, so they would mean nothing if it were not
    // loaded.
    ASSERT_TRUE(impl().heading_menu_font.ready());
    // Records that at least one label had to shrink. Without it the test would also pass with a
    // font so narrow that the shrinking never ran.
    bool smaller = false;
    for (std::int32_t id = 100; id < 100 + static_cast<std::int32_t>(kMenuPages.size()); ++id) {
        const Button* tab = r.button(id);
        ASSERT_NE(tab, nullptr) << id;
        SCOPED_TRACE(tab->label);
        const Drawn* label = nullptr;
        // The label is recognised by its place, 21 pixels into the tab, as well as by its words,
        // because the same words could be drawn elsewhere on the screen.
        for (const Drawn& d : r.drawn)
            if (d.is_text && d.text == tab->label && d.x == tab->x + 21) label = &d;
        ASSERT_NE(label, nullptr);
        const std::int32_t width = impl().heading_menu_font.text_width(tab->label, label->size);
        EXPECT_LE(label->x + static_cast<float>(width), tab->x + tab->width - 8);
        // The 29 pixels are the 21 before the label and the 8 kept free after it. A tab 260 wide
        // would leave 231 for the text.
        const bool fits_at_18 = impl().heading_menu_font.text_width(tab->label, 18) <= tab->width - 29;
        // Demands 18 only where the label fits at that size. Where it does not, the value is
        // compared with itself, and the check that follows asks for a smaller size.
        EXPECT_EQ(label->size, fits_at_18 ? 18 : label->size);
        if (!fits_at_18) {
            EXPECT_LT(label->size, 18);
            smaller = true;
        }
    }
    // The built-in heading font makes OPEN MY DATA FOLDER too wide at 18.
    EXPECT_TRUE(smaller);
}

TEST_F(PagesTest, ButtonsStandWhereTheirPagesPutThem) {
    auto h = full_hooks();
    // Long enough to force the restart sentence onto several lines, so a button placed at a fixed
    // height would show up as wrong.
    h.game_title = "Korvash 3, the long-titled edition that makes every sentence about it wrap onto more lines";
    make(std::move(h));
    open_on(0);
    PageRun r = run(0);
    const Drawn* last = nullptr;
    // The loop keeps overwriting last, so it ends on the lowest line of the restart paragraph. The
    // limit on y leaves out the body text higher up the page.
    for (const Drawn& d : r.drawn)
        if (d.is_text && d.x == 438 && d.y > 300 && d.colour == impl().theme.text) last = &d;
    ASSERT_NE(last, nullptr);
    const Drawn* first = r.text_starting("Other game files need a restart:");
    ASSERT_NE(first, nullptr);
    EXPECT_GT(last->y, first->y) << "the restart paragraph should wrap";
    const Button* change = r.button(10);
    ASSERT_NE(change, nullptr);
    // A text's y counts as the middle of its line, so half a line height leads to its lower edge
    // and 12 more to the button. With a line height of 22 and the last line at 400, the button
    // starts at 423.
    EXPECT_FLOAT_EQ(change->y, last->y + line17() / 2 + 12);
    EXPECT_FLOAT_EQ(change->x, 438);

    // Asking the question puts the focus on KEEP PLAYING, the answer that loses nothing, so
    // pressing confirm twice in a row does not close the game.
    impl().activate(10);
    EXPECT_EQ(impl().focus, 12);
    r = run(0);
    const Button* yes = r.button(11);
    const Button* no = r.button(12);
    ASSERT_TRUE(yes && no);
    // The primary button is 48 high and the other 44, so sharing a middle means the smaller one
    // starts 2 pixels lower. The offsets of the data page's buttons further down differ by the
    // same 2.
    EXPECT_FLOAT_EQ(yes->y + yes->height / 2, no->y + no->height / 2);
    EXPECT_FLOAT_EQ(no->x, yes->x + yes->width + 12);
    EXPECT_FLOAT_EQ(yes->height, 48);
    EXPECT_FLOAT_EQ(no->height, 44);
    // Declining clears the question and returns the focus to the button that asked it.
    impl().activate(12);
    EXPECT_EQ(impl().focus, 10);
    EXPECT_FALSE(impl().change_confirm);

    r = run(5);
    const Button* open = r.button(30);
    const Button* copy = r.button(31);
    ASSERT_TRUE(open && copy);
    // With a line height of 22 the panel starts at 236. It is 52 high and followed by a gap of 18,
    // so OPEN THE FOLDER stands at 306 and COPY THE PATH, being lower in height, at 308.
    const float panel_top = 206 + line17() + 8;
    EXPECT_FLOAT_EQ(open->y, panel_top + 52 + 18);
    EXPECT_FLOAT_EQ(copy->y, panel_top + 52 + 20);
    EXPECT_FLOAT_EQ(copy->x, open->x + open->width + 12);
}

// A panel measures its content without registering it: each button of a
// page is registered once in each pass.
TEST_F(PagesTest, APanelsButtonsAreRegisteredOnce) {
    // One menu serves all the pages here; it is closed after each so that open_on() opens it anew.
    make(full_hooks());
    for (std::int32_t page : {0, 2, 3, 4, 5}) {
        open_on(page);
        const PageRun r = run(page);
        // Counts every painted button by id, tabs included. If measuring a panel's content also
        // registered it, the ids inside would count 2.
        std::map<std::int32_t, int> seen;
        for (const Button& b : r.painted) ++seen[b.id];
        for (const auto& [id, n] : seen) EXPECT_EQ(n, 1) << "page " << page << " button " << id;
        menu->close();
    }
}

// RESET SETTINGS asks first; KEEP THEM takes the question back with the
// focus on RESET SETTINGS.
TEST_F(PagesTest, ResetAsksFirstAndKeepThemGoesBack) {
    make(full_hooks());
    open_on(4);
    // Opening the page by its tab already puts the focus on its one button.
    EXPECT_EQ(impl().focus, 55);
    impl().activate(55);
    // As with the restart question, the focus goes to the answer that changes nothing, although
    // RESET is the one drawn as primary.
    EXPECT_EQ(impl().focus, 57);
    PageRun r = run(4);
    EXPECT_NE(r.texts(impl().theme.status(1)).find("Reset every setting to its default?"), std::string::npos);
    const Button* reset = r.button(56);
    const Button* keep = r.button(57);
    ASSERT_TRUE(reset && keep);
    EXPECT_TRUE(reset->primary);
    EXPECT_FLOAT_EQ(keep->y, reset->y + 2);
    impl().activate(57);
    EXPECT_EQ(impl().focus, 55);
    r = run(4);
    // After KEEP THEM the page offers the plain button alone, so the question is really gone and
    // not merely out of focus.
    EXPECT_EQ(r.offered(r.painted), (std::vector<Offered>{{55, "RESET SETTINGS", false}}));
}

// OPEN THE REPORT PAGE logs its address and says so when it cannot open it.
TEST_F(PagesTest, TheReportPageThatCannotOpenIsSaid) {
    auto h = full_hooks();
    // Stands in for a browser that will not open: it records the address it was given and reports
    // failure.
    h.open_address = [this](const std::string& address) {
        rec.log.push_back("hook: open " + address);
        return false;
    };
    make(std::move(h));
    open_on(2);
    impl().activate(22);
    // The first line is the menu's own log entry and the second comes from the hook, so together
    // they show that the logged address is also the one passed on.
    EXPECT_TRUE(rec.logged("menu: open the report page: https://bugs.example/kv3"));
    EXPECT_TRUE(rec.logged("hook: open https://bugs.example/kv3"));
    EXPECT_EQ(impl().status_text, "Could not open https://bugs.example/kv3.");
    EXPECT_EQ(impl().status_kind, 1);
}

// A long address is shortened to the room right of the button.
TEST_F(PagesTest, ALongReportAddressIsCutToItsRoom) {
    auto h = full_hooks();
    // The 300 letters are far wider than the space beside the button, so the text has to be cut.
    h.report_address = "https://bugs.example/" + std::string(300, 'a');
    make(std::move(h));
    open_on(2);
    const PageRun r = run(2);
    const Button* open = r.button(22);
    ASSERT_NE(open, nullptr);
    const Drawn* address = nullptr;
    // The address is found by position because its text is not known in advance: 14 pixels right
    // of the button and 24 below its top, the middle of a primary button 48 high.
    for (const Drawn& d : r.drawn)
        if (d.is_text && d.x == open->x + open->width + 14 && d.y == open->y + 24) address = &d;
    ASSERT_NE(address, nullptr);
    EXPECT_NE(address->text, impl().hooks.report_address);
    // The cut must spare the start, which tells the player where the button leads.
    EXPECT_TRUE(address->text.starts_with("https://bugs")) << address->text;
    // The room is what remains of the 634-pixel width after 32 pixels and the button with its gap.
    // A button 250 wide would leave 634 - 32 - 264 = 338.
    EXPECT_LE(impl().body_menu_font.text_width(address->text, 15), 634 - 32 - (open->width + 14));
}

// Builds the result of a comparison against a record. has_record is set even when problem carries
// a message, since a record that exists but cannot be read is reported differently from no record
// at all.
CheckResult with_record(const char* label, std::int32_t ok, std::vector<std::string> changed,
                        std::vector<std::string> missing, bool stopped = false, std::string problem = {}) {
    CheckResult r;
    r.label = label;
    r.files.has_record = true;
    r.files.as_installed = ok;
    r.files.changed = std::move(changed);
    r.files.missing = std::move(missing);
    r.files.cancelled = stopped;
    r.files.message = std::move(problem);
    return r;
}

// Numbers from zero: names("bad", 4) gives bad0 to bad3.
std::vector<std::string> names(const char* stem, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(stem + std::to_string(i));
    return out;
}

TEST(ProblemLines, WordForWord) {
    using L = std::vector<ProblemLine>;
    // The other own-check results are copies of this one with a single field changed, so each row
    // shows the effect of that field alone.
    CheckResult own_fine;
    own_fine.label = "The game files";
    own_fine.own_check_run = true;
    CheckResult own_kept = own_fine;
    own_kept.record_written = true;
    CheckResult own_one = own_fine;
    own_one.own_problems = {"MAPS.PAK is too short"};
    CheckResult own_many = own_fine;
    own_many.own_problems = names("bad", 4);
    // Only the label is set, leaving the defaults to stand for files without a record and without
    // a check of the game's own.
    CheckResult no_record;
    no_record.label = "The program";
    struct Case {
        const char* name;
        CheckResult result;
        std::int32_t listed;
        L lines;
    };
    // Kind 1 marks problems and kind 0 the rest. A stopped check counts every file it got to: 2 as
    // installed and 1 missing give "stopped after 3 files compared". With two changed files and
    // listed at 0, the limit is raised to 1, so one name is shown and "1 more" follows.
    const std::vector<Case> cases = {
        {"own check, nothing found", own_fine, 6, {{"The game files: as they should be, by the game's own check.", 0}}},
        {"own check, a record kept",
         own_kept,
         6,
         {{"The game files: as they should be, by the game's own check. A record of them is kept now for later "
           "checks.",
           0}}},
        {"own check, one problem",
         own_one,
         6,
         {{"The game files: 1 problem, by the game's own check.", 1}, {"    MAPS.PAK is too short", 1}}},
        {"own check, more problems than listed",
         own_many,
         2,
         {{"The game files: 4 problems, by the game's own check.", 1},
          {"    bad0", 1},
          {"    bad1", 1},
          {"    and 2 more (the log lists them all)", 1}}},
        {"no record",
         no_record,
         6,
         {{"The program: no record of these files to check them against (a development build, or files installed "
           "before records were kept).",
           0}}},
        {"a record that cannot be read",
         with_record("The program", 0, {}, {}, false, "Could not read /x/virirod-files.txt"),
         6,
         {{"The program: Could not read /x/virirod-files.txt.", 1}}},
        {"all as installed", with_record("The game files", 12, {}, {}), 6,
         {{"The game files: all 12 files are as they were installed.", 0}}},
        {"one changed", with_record("The game files", 3, {"a.pak"}, {}), 6,
         {{"The game files: 1 file changed.", 1}, {"    a.pak (changed)", 1}}},
        {"two changed, three missing",
         with_record("The game files", 3, {"a", "b"}, {"c", "d", "e"}),
         6,
         {{"The game files: 2 files changed, 3 missing.", 1},
          {"    a (changed)", 1},
          {"    b (changed)", 1},
          {"    c (missing)", 1},
          {"    d (missing)", 1},
          {"    e (missing)", 1}}},
        {"one missing", with_record("The program", 3, {}, {"kv3.exe"}), 6,
         {{"The program: 1 missing.", 1}, {"    kv3.exe (missing)", 1}}},
        // The mended fault: a stopped comparison never reads as complete.
        {"stopped before finding anything",
         with_record("The game files", 7, {}, {}, true),
         6,
         {{"The game files: stopped after 7 files compared.", 1}}},
        {"stopped after one file", with_record("The game files", 1, {}, {}, true), 6,
         {{"The game files: stopped after 1 file compared.", 1}}},
        {"stopped with a missing file",
         with_record("The game files", 2, {}, {"maps/m1.pak"}, true),
         6,
         {{"The game files: stopped after 3 files compared: 1 missing.", 1}, {"    maps/m1.pak (missing)", 1}}},
        {"a listed count out of range is held to 1 to 50",
         with_record("The game files", 0, {"a", "b"}, {}),
         0,
         {{"The game files: 2 files changed.", 1}, {"    a (changed)", 1}, {"    and 1 more (the log lists them all)", 1}}},
    };
    // Compares text, kind and order of all the lines at once; the row's name identifies a failure.
    for (const Case& c : cases) EXPECT_EQ(problem_lines(c.result, c.listed), c.lines) << c.name;

    // 8 changed and 3 missing with six listed: six changed names, then 5 more.
    const L lines = problem_lines(with_record("The game files", 0, names("c", 8), names("m", 3)), 6);
    // One heading, six names and one closing line make 8, and 8 + 3 - 6 leaves the 5 more. The
    // last check of this test adds up the same way: 99 is held to 50, so 60 changed files give 1 +
    // 50 + 1 = 52 lines.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0].text, "The game files: 8 files changed, 3 missing.");
    for (std::size_t i = 1; i <= 6; ++i) EXPECT_TRUE(lines[i].text.ends_with(" (changed)")) << lines[i].text;
    EXPECT_EQ(lines[7], (ProblemLine{"    and 5 more (the log lists them all)", 1}));
    // Fifty at most, whatever the setting says.
    EXPECT_EQ(problem_lines(with_record("The game files", 0, names("c", 60), {}), 99).size(), 52u);
}

// No files are compared here. The tests plant a CheckJob in the menu and set its fields
// themselves, and the page chooses its view from that: no job shows CHECK NOW, an unfinished one
// the progress, a finished one the results.
class CheckPageTest : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        make(full_hooks());
        open_on(3);
    }
    // Creates the job on first use. The reference lasts only until the job is dropped, as CANCEL
    // does; a call after that makes a new one.
    CheckJob& job() {
        if (!impl().check_job) impl().check_job = std::make_unique<CheckJob>();
        return *impl().check_job;
    }
    // The results go in before the flag is raised, so whoever sees finished as true also finds
    // them complete.
    void finish(std::vector<CheckResult> results) {
        job().results = std::move(results);
        job().finished.store(true);
    }
};

// Running: the step with its counts, the bar filled to the count, the file
// in hand and CANCEL; the page notes the count it drew.
TEST_F(CheckPageTest, TheRunningView) {
    {
        // The lock is held in a block of its own because run() makes the page take the same mutex
        // on this thread.
        std::lock_guard lock(job().mutex);
        job().step = "The program";
        job().file = "bin/kv3";
        job().done = 3;
        job().total = 12;
    }
    PageRun r = run(3);
    EXPECT_NE(r.texts(impl().theme.text_strong).find("The program: 3 of 12 files"), std::string::npos);
    EXPECT_NE(r.texts(impl().theme.text).find("bin/kv3"), std::string::npos);
    EXPECT_EQ(r.offered(r.painted), (std::vector<Offered>{{51, "CANCEL", false}}));
    EXPECT_EQ(impl().check_progress_seen, 3);
    const Drawn* head = r.text_starting("The program: 3 of 12");
    ASSERT_NE(head, nullptr);
    // Top of the bar: half a line below the middle of the heading, plus 6.
    const float b = head->y + line17() / 2 + 6;
    bool bar = false;
    // The fill sits one pixel inside the bar, hence 439 and b + 1. For 3 of 12 files its width is
    // 3 * 632 / 12 = 158, which a float holds exactly, so plain equality works.
    for (const Drawn& d : r.drawn)
        if (!d.is_text && d.colour == impl().theme.accent && d.y == b + 1)
            bar = d.x == 439 && d.height == 6 && d.width == 3 * (634.0f - 2) / 12;
    EXPECT_TRUE(bar);
    EXPECT_FLOAT_EQ(r.button(51)->y, b + 46);

    // A total of 0: the step and "...", an empty bar.
    {
        std::lock_guard lock(job().mutex);
        // A total of 0 means the number of files is not known yet. The page must not divide by it,
        // so it shows no count and draws no fill.
        job().done = 0;
        job().total = 0;
        job().step = "The game files";
    }
    r = run(3);
    EXPECT_NE(r.texts(impl().theme.text_strong).find("The game files..."), std::string::npos);
    for (const Drawn& d : r.drawn) EXPECT_FALSE(!d.is_text && d.colour == impl().theme.accent && d.height == 6);

    // CANCEL drops the job and the page goes back to CHECK NOW.
    impl().activate(51);
    EXPECT_TRUE(rec.logged("menu: check cancelled"));
    // Read straight from the menu, since job() would create a new job and hide that the old one is
    // gone.
    EXPECT_EQ(impl().check_job, nullptr);
    EXPECT_EQ(impl().focus, 50);
    r = run(3);
    EXPECT_EQ(r.offered(r.painted), (std::vector<Offered>{{50, "CHECK NOW", true}}));
}

// Finished: CHECK AGAIN, each result's lines in their kind's colour, names
// indented by 20, and the hints of the folders that need mending.
TEST_F(CheckPageTest, TheFinishedViewWithItsHints) {
    struct Case {
        const char* name;
        std::vector<CheckResult> results;
        bool game_hint;
        bool program_hint;
    };
    CheckResult no_record;
    no_record.label = "The program";
    CheckResult own_bad;
    own_bad.label = "The game files";
    own_bad.own_check_run = true;
    own_bad.own_problems = {"MAPS.PAK is too short"};
    // A hint appears only for files found wrong: changed, missing, failed by the game's own check,
    // or with an unreadable record. A missing record alone gives none, and neither does a stopped
    // comparison, even with a missing file among what it reached.
    const std::vector<Case> cases = {
        {"all well", {no_record, with_record("The game files", 9, {}, {})}, false, false},
        {"the game files changed", {no_record, with_record("The game files", 9, {"a.pak"}, {"b.pak"})}, true, false},
        {"the program's record unreadable",
         {with_record("The program", 0, {}, {}, false, "Could not read it"), with_record("The game files", 9, {}, {})},
         false,
         true},
        {"both", {with_record("The program", 1, {"kv3"}, {}), own_bad}, true, true},
        {"stopped, with a missing file", {with_record("The game files", 2, {}, {"c.pak"}, true)}, false, false},
    };
    const std::string game_hint = "To put the game files right, GAME FILES' CHANGE installs them again.";
    const std::string program_hint =
        "To put the program right, install Korvash 3 again over this copy, from its release page.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous row's job, so that finish() starts from a new one.
        impl().check_job.reset();
        finish(c.results);
        const PageRun r = run(3);
        const Theme& theme = impl().theme;
        EXPECT_EQ(r.offered(r.painted), (std::vector<Offered>{{50, "CHECK AGAIN", true}}));
        for (const CheckResult& result : c.results)
            for (const ProblemLine& line : problem_lines(result, 6)) {
                // The four leading spaces of a name are not drawn; the page moves the text right
                // by 20 pixels instead, from 438 to 458.
                const bool indented = line.text.starts_with("    ");
                const std::string text = indented ? line.text.substr(4) : line.text;
                // Only the first 20 characters are looked for, because a long line may be wrapped
                // and drawn in several pieces.
                const Drawn* d = r.text_starting(text.substr(0, 20));
                ASSERT_NE(d, nullptr) << text;
                EXPECT_EQ(d->colour, theme.status(line.kind == 1 ? 1 : 2)) << text;
                EXPECT_FLOAT_EQ(d->x, indented ? 458 : 438) << text;
            }
        const std::string texts = r.texts(theme.text);
        const std::size_t g = texts.find(game_hint), p = texts.find(program_hint);
        EXPECT_EQ(g != std::string::npos, c.game_hint);
        EXPECT_EQ(p != std::string::npos, c.program_hint);
        // The order is compared only when both hints are there, since a position of npos says
        // nothing about order.
        if (c.game_hint && c.program_hint) {
            EXPECT_LT(g, p);
        }
    }
}

// The mended fault on the page: a stopped comparison that found nothing
// shows its stop in the problem colour and no "all ... as they were
// installed" line.
TEST_F(CheckPageTest, AStoppedComparisonIsNeverCalledComplete) {
    // Forty files as installed and none wrong: only the cancelled flag sets this apart from a
    // complete check.
    finish({with_record("The game files", 40, {}, {}, true)});
    const PageRun r = run(3);
    const Theme& theme = impl().theme;
    EXPECT_NE(r.texts(theme.status(1)).find("The game files: stopped after 40 files compared."), std::string::npos);
    // Every text on the screen in every colour is searched, not just those of the page area.
    std::string all;
    for (const Drawn& d : r.drawn)
        if (d.is_text) all += d.text + " ";
    EXPECT_EQ(all.find("as they were installed"), std::string::npos) << all;
}

// The page reads a running job's counts under its lock while a worker moves
// them (a ThreadSanitizer build sees every access).
TEST_F(CheckPageTest, TheRunningViewReadsUnderTheJobsLock) {
    // The job is created on this thread before the worker starts, so the worker only touches
    // fields and never the pointer in the menu.
    CheckJob& running = job();
    std::atomic<bool> go{true};
    std::thread worker([&] {
        for (std::int32_t i = 1; go.load() && i < 1000000; ++i) {
            // Taken anew for each step and released in between, so the page gets its turn, and all
            // four fields change together under it.
            std::lock_guard lock(running.mutex);
            running.step = "The game files";
            running.file = "maps/m" + std::to_string(i) + ".pak";
            running.done = i;
            running.total = 1000000;
        }
    });
    // The job never finishes while this runs, so each paint must show the running view whatever
    // the count has reached.
    for (int i = 0; i < 5; ++i) {
        const PageRun r = run(3);
        EXPECT_EQ(r.offered(r.painted), (std::vector<Offered>{{51, "CANCEL", false}}));
    }
    // The worker has to be stopped and joined before done is read, or the count could move on
    // between this reading and the last paint, and the final comparison would fail at random.
    go.store(false);
    worker.join();
    std::int32_t done = 0;
    {
        std::lock_guard lock(running.mutex);
        done = running.done;
    }
    run(3);
    EXPECT_EQ(impl().check_progress_seen, done);
}

}  // namespace
}  // namespace tolvek::sdl::test
