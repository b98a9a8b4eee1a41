/*
 * Holds the modding reference to literal expectations, both as the page list from
 * modding_reference_pages() and as the Markdown text from write_modding_reference(). The list
 * tests compare page order, titles, notes, row counts and the not-checked marks. The text tests
 * locate a page by its "## " heading and a row by its first two cells, mostly through row_line,
 * and then compare the start or the end of that row. Since the expected values are written out
 * here, adding a row, moving a page or rewording a compared cell needs the matching change in
 * these tables.
 */
#include "upgrades/reference/reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Splits at '\n' without adding an empty entry for a final newline: "a\n\nb\n" gives "a", "", "b".
// The blank line in the middle is kept, so indexes into the result match the document's lines, and
// back() is the last line of text when the document ends in a single newline.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The line of the document that holds the table row of `key` under `heading`
// whose In column is `in`.
std::string row_line(const std::string& doc, const std::string& heading, const std::string& key,
                     const std::string& in) {
    // The newlines on both sides make the heading match a whole line, so a title that merely
    // begins with `heading` is not taken for it.
    const std::size_t page = doc.find("\n## " + heading + "\n");
    if (page == std::string::npos) return {};
    // Starts one past the page's own newline; from `page` itself the search would find this same
    // heading again.
    const std::size_t next = doc.find("\n## ", page + 1);
    const std::string start = "\n| `" + key + "` | " + in + " |";
    const std::size_t at = doc.find(start, page);
    // The search for the row runs to the end of the document, so a hit beyond the next heading
    // belongs to another page and counts as missing. On the last page `next` is npos, which no
    // position exceeds, so a hit there is kept.
    if (at == std::string::npos || at > next) return {};
    // `at` is the newline before the row, so the row begins at at + 1. With at = 10 and the row's
    // closing newline at 30, this takes 19 characters, 11 to 29. If no newline follows, the length
    // is huge and substr cuts it at the document's end.
    return doc.substr(at + 1, doc.find('\n', at + 1) - at - 1);
}

TEST(ReferenceCell, EscapesBarsAndMarksEmptyCells) {
    // A bare bar would end a Markdown table cell, so each one gets a backslash. Backticks, angle
    // brackets and bytes beyond ASCII must come through unchanged.
    const struct {
        const char* text;
        const char* cell;
    } cases[] = {
        {"", "-"},
        {"a|b", "a\\|b"},
        {"||", "\\|\\|"},
        {"`x` <y> …", "`x` <y> …"},
        {"-", "-"},
    };
    for (const auto& c : cases) EXPECT_EQ(korv3::reference_cell(c.text), c.cell) << c.text;
}

TEST(ModdingReference, PagesStandInTheirOrderWithTheirFormAndNotes) {
    const struct {
        const char* key;
        const char* title;
        bool keys_only;
        const char* note;  // nullptr: none
        std::size_t rows;
    } want[] = {
        {"mod.txt", "mod.txt", false, nullptr, 26},
        {"campaign", "A custom campaign's file", false, nullptr, 6},
        {"weapons.qrd", "weapons.qrd", false, "BALLISTICS", 97},
        {"dfn", "dfn_<mech>.qrd (a mech's definition)", false, nullptr, 90},
        {"aiv.qrd", "aiv.qrd (a mission's vehicles)", false, "", 20},
        {"targets.qrd", "targets.qrd (the objects one can target)", false, "", 12},
        {"net", "net_NN.qrd, waynet_NN.qrd (the AI's paths)", false, nullptr, 27},
        {"region", "reg_<name>.qrd (the AI's regions)", false, nullptr, 4},
        {"valves.qrd", "valves.qrd (a mission's switches)", false, "", 24},
        {"objectives.qrd", "objectives.qrd (a mission's goals)", false, "", 36},
        {"aiturrets.qrd", "aiTurrets.qrd (the turrets)", false, "TURRET", 25},
        {"vehicle.qrd", "vehicle.qrd (the vehicles)", false, ";@top", 30},
        {"world.qrd", "world.qrd (a mission's sky and weather)", false, "", 33},
        {"landmines.qrd", "landmines.qrd (a world's mines)", false, "m<n>", 2},
        {"hud.qrd", "hud.qrd (the cockpit's layout)", false, "", 19},
        {"sounds.qrd", "sounds.qrd (the sounds)", false, "SETS", 25},
        {"dialog", "The dialogs (dialog.qrd, dlg*.qrd, briefing.qrd)", false, ";any:BUTTONS;any:PRIMITIVES", 85},
        {"interp", "Script commands (interp.qbd, a world's .gs and .gw)", false, nullptr, 186},
        {"json:motion", "JSON: A motion (motion.qbd's entries)", true, nullptr, 11},
        {"json:mechlib", "JSON: A mech's models and materials (mechlib.qbd)", true, nullptr, 89},
        {"json:anim", "JSON: A world's animations (anim.qbd)", true, nullptr, 195},
        {"json:draxel", "JSON: A world (draxel.qbd)", true, nullptr, 172},
    };
    const std::vector<korv3::ReferencePage>& pages = korv3::modding_reference_pages();
    // Has to be an ASSERT: the loop below runs over `pages` and indexes `want` with the same i, so
    // an extra page would read past the table.
    ASSERT_EQ(pages.size(), std::size(want));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(want[i].key);
        EXPECT_EQ(pages[i].key, want[i].key);
        EXPECT_EQ(pages[i].title, want[i].title);
        EXPECT_EQ(pages[i].keys_only, want[i].keys_only);
        // A page without a note must hold a null pointer. Other notes are compared by their text,
        // because EXPECT_EQ on two char pointers would compare addresses.
        if (want[i].note == nullptr)
            EXPECT_EQ(pages[i].record_blocks, nullptr);
        else
            EXPECT_STREQ(pages[i].record_blocks, want[i].note);
        EXPECT_EQ(pages[i].rows.size(), want[i].rows);
        EXPECT_FALSE(pages[i].where.empty());
        EXPECT_FALSE(pages[i].read_by.empty());
        ASSERT_FALSE(pages[i].syntax.empty());
        // The texts are the program's own, not quotations of them.
        for (std::string_view text : {pages[i].where, pages[i].read_by, pages[i].syntax})
            EXPECT_NE(text.front(), '"') << text;
    }
    // The same list, not a second one, on a later call.
    EXPECT_EQ(&korv3::modding_reference_pages(), &pages);
}

// The not-checked mark stands only on the keys no shipped mission reaches:
// one on the nets' page, ten on the objectives', three on the sounds'.
TEST(ModdingReference, NotCheckedMarksStandOnlyWhereNoMissionReaches) {
    // Gathers page key and row key together, since a row key such as "name" can occur on more than
    // one page and would not identify the row by itself.
    const std::vector<korv3::ReferencePage>& pages = korv3::modding_reference_pages();
    std::vector<std::pair<std::string, std::string>> marked;
    for (const korv3::ReferencePage& page : pages)
        for (const korv3::ReferenceRow& row : page.rows)
            if (row.unchecked) marked.emplace_back(std::string(page.key), std::string(row.key));
    const std::vector<std::pair<std::string, std::string>> want = {
        {"net", "pos"},
        {"objectives.qrd", "point"},
        {"objectives.qrd", "group"},
        {"objectives.qrd", "entity"},
        {"objectives.qrd", "part"},
        {"objectives.qrd", "test"},
        {"objectives.qrd", "velocity"},
        {"objectives.qrd", "cmd"},
        {"objectives.qrd", "key"},
        {"objectives.qrd", "button"},
        {"objectives.qrd", "weapon"},
        {"sounds.qrd", "MED"},
        {"sounds.qrd", "DEMO_SETS"},
        {"sounds.qrd", "DEMO_GROUPS"},
    };
    // Takes its argument by value, so it sorts a copy and both lists stay as they were. Comparing
    // sorted copies ignores the order of the marks but still notices a missing, extra or repeated
    // one.
    auto sorted = [](auto v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(marked), sorted(want));
}

TEST(ModdingReference, DocumentStartsWithTheHeadingAndIntroductionThenTheFirstPage) {
    const std::vector<std::string> lines = lines_of(korv3::write_modding_reference());
    ASSERT_GT(lines.size(), 8u);
    EXPECT_EQ(lines[0], "# Modding reference");
    EXPECT_EQ(lines[1], "");
    // rfind with position 0 can match only at the start of the line, so a result of 0 means that
    // the line begins with this text.
    EXPECT_EQ(lines[2].rfind("Every key each file a mod can change is read with: ", 0), 0u);
    EXPECT_NE(lines[2].find("from `upgrades/reference/`;"), std::string::npos);
    EXPECT_NE(lines[2].find("How mods work: `docs/modding.md`."), std::string::npos);
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "## mod.txt");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "- Where: the mod folder's root (`mods\\<mod>\\mod.txt`)");
    EXPECT_EQ(lines[7], "- Read by: ours: `korv3::mod_parse`, `mech_row_parse`, `weapon_row_parse`");
    EXPECT_EQ(lines[8], "");
    // Index 9, a single line between two blank ones, is the one line up to index 13 that this test
    // does not compare.
    EXPECT_EQ(lines[10], "");
    EXPECT_EQ(lines[11], "| Key | In | Type | When absent | Limits | What it does |");
    EXPECT_EQ(lines[12], "|---|---|---|---|---|---|");
    EXPECT_EQ(lines[13],
              "| `name` | top | text | required | - | The mod's name, shown on the MODS screen. Without it the mod "
              "cannot be used. |");
}

// `tech` appears twice on the mod.txt page with different meanings, so a row is looked up by key
// and In column together. Only the end of the row is compared, which leaves the cells between free
// to change.
TEST(ModdingReference, RowsPrintTheirInColumnAndTheNotCheckedText) {
    const std::string doc = korv3::write_modding_reference();
    const struct {
        const char* heading;
        const char* key;
        const char* in;
        const char* ends;  // how the row's line ends
    } cases[] = {
        {"mod.txt", "tech", "mech=", "| Which side may field it. |"},
        {"mod.txt", "tech", "weapon=", "| Which side's mech lab offers it. |"},
        {"mod.txt", "title", "mech=", "| The name shown; last on the line. |"},
        {"A custom campaign's file", "name", "top", "| once | The campaign's name on the MODS screen. |"},
        {"net_NN.qrd, waynet_NN.qrd (the AI's paths)", "pos", "netparams",
         " (No shipped mission reaches this read: not checked.) |"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " in " + c.in);
        const std::string line = row_line(doc, c.heading, c.key, c.in);
        ASSERT_FALSE(line.empty());
        // Without this, a row shorter than the expected ending would make the subtraction below
        // wrap around, and substr would throw instead of reporting a mismatch.
        ASSERT_GE(line.size(), std::string(c.ends).size());
        EXPECT_EQ(line.substr(line.size() - std::string(c.ends).size()), c.ends);
    }
    // Only the marked rows carry the text.
    std::size_t marks = 0;
    // Each search resumes one character after the last hit, so every mark counts once. The closing
    // bar in the search text limits the count to marks that end a cell. The total must equal the
    // number of pairs listed in NotCheckedMarksStandOnlyWhereNoMissionReaches.
    for (std::size_t at = doc.find("not checked.) |"); at != std::string::npos; at = doc.find("not checked.) |", at + 1))
        ++marks;
    EXPECT_EQ(marks, 14u);
}

// The four JSON pages print one keys line, in byte order, each name once;
// the document ends with the last one.
TEST(ModdingReference, JsonPagesPrintOneKeysLineInByteOrder) {
    const std::string doc = korv3::write_modding_reference();
    for (const korv3::ReferencePage& page : korv3::modding_reference_pages()) {
        if (!page.keys_only) continue;
        SCOPED_TRACE(std::string(page.key));
        std::vector<std::string> keys;
        for (const korv3::ReferenceRow& row : page.rows) keys.emplace_back(row.key);
        // Sorting and dropping repeats leaves a list unchanged only if it was already strictly
        // ascending, so one comparison covers both order and duplicates: B, A, A would become A, B
        // and differ. Byte order puts capitals before small letters.
        std::vector<std::string> ordered(keys);
        std::sort(ordered.begin(), ordered.end());
        ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
        EXPECT_EQ(keys, ordered);
        const std::size_t at = doc.find("\n## " + std::string(page.title) + "\n");
        ASSERT_NE(at, std::string::npos);
        const std::size_t keys_line = doc.find("\nKeys: `", at);
        ASSERT_NE(keys_line, std::string::npos);
        const std::size_t next = doc.find("\n## ", at + 1);
        // Shows that the keys line found belongs to this page and not to a later one. For the last
        // page `next` is npos, and any position found is below it.
        EXPECT_LT(keys_line, next);
        const std::size_t table = doc.find("| Key |", at);
        // A table header may follow only under a later heading. On the last page `next` is npos,
        // so there only the complete absence of a table passes.
        EXPECT_TRUE(table == std::string::npos || table > next);
    }
    EXPECT_EQ(doc.back(), '\n');
    EXPECT_EQ(doc.find('\r'), std::string::npos);
    // The last line is page 22's keys line.
    const std::vector<std::string> lines = lines_of(doc);
    // lines_of drops just one final newline, so a document ending in a blank line would have an
    // empty last entry and fail here.
    EXPECT_EQ(lines.back().rfind("Keys: `", 0), 0u);
    EXPECT_EQ(lines.back().substr(lines.back().size() - 2), "`.");
}

// The mechlib reader takes `Matrix`; its page names it, between `Colored`
// and `Object3d` as byte order puts it.
TEST(ModdingReference, MechlibPageNamesMatrix) {
    // The index counts from 0 in the order that PagesStandInTheirOrderWithTheirFormAndNotes fixes.
    // The key is asserted next, so a moved page fails there and the wrong page's rows are not
    // compared.
    const korv3::ReferencePage& mechlib = korv3::modding_reference_pages().at(19);
    ASSERT_EQ(mechlib.key, "json:mechlib");
    std::vector<std::string_view> keys;
    for (const korv3::ReferenceRow& row : mechlib.rows) keys.push_back(row.key);
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys[0], "Colored");
    EXPECT_EQ(keys[1], "Matrix");
    EXPECT_EQ(keys[2], "Object3d");
}

// Rows that share a key are told apart by their In, or stand as their own
// rows where the file's spelling differs only in case.
TEST(ModdingReference, RowsSharingAKeyStandEachInTheirPlace) {
    // Each case rebuilds the row from its first byte: key, In, then `rest`. Where `rest` stops
    // before the last cell, the description is left unchecked. The searches respect case, so
    // `Echo` and `echo` must each have a row of their own.
    const std::string doc = korv3::write_modding_reference();
    const char* const commands = "Script commands (interp.qbd, a world's .gs and .gw)";
    const char* const dialogs = "The dialogs (dialog.qrd, dlg*.qrd, briefing.qrd)";
    const struct {
        const char* heading;
        const char* key;
        const char* in;
        const char* rest;  // the cells after In
    } cases[] = {
        {commands, "Echo", "command", "- | - | any word starting with it | Logs the rest of the line. |"},
        {commands, "echo", "command", "- | - | any word starting with it | Logs the rest of the line. |"},
        {commands, "SEQ", "command", "- | - | a prefix |"},
        {commands, "SEQSetPause", "command", "i | - | exact name |"},
        {commands, "WorldSetGravity", "KV3", "f | - | exact name |"},
        {commands, "Quit", "preprocessor", "- | - | exact name |"},
        {dialogs, "OFFSET", "a button or picture", "list: x y | 0 0 | - |"},
        {dialogs, "offset", "the briefing", "list: x y | 0 0 | - |"},
        {"weapons.qrd", "radius", "CRATER, QUICKSAND", "list: min max | the world's | - |"},
        {"weapons.qrd", "radius", "SALVO, BURST", "float (m) | 0 | - |"},
        {"dfn_<mech>.qrd (a mech's definition)", "max_turn_rate", "top", "float (rad/s) | 1.2566 (72 deg/s) | - |"},
        {"dfn_<mech>.qrd (a mech's definition)", "max_turn_rate", "configurations/<name>/engine",
         "float (rad/s) | the mech's | - |"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " in " + c.in);
        const std::string line = row_line(doc, c.heading, c.key, c.in);
        ASSERT_FALSE(line.empty());
        const std::string head = "| `" + std::string(c.key) + "` | " + c.in + " | " + c.rest;
        EXPECT_EQ(line.substr(0, head.size()), head);
    }
    // `Echo` stands before `echo`.
    EXPECT_LT(doc.find("\n| `Echo` |"), doc.find("\n| `echo` |"));
}

TEST(ModdingReference, TwoWritesGiveTheSameBytesAnd22Pages) {
    const std::string a = korv3::write_modding_reference();
    EXPECT_EQ(a, korv3::write_modding_reference());
    std::size_t headings = 0;
    // The space after the two signs matters: neither the document's "# " title nor a deeper "### "
    // heading is counted as a page.
    for (const std::string& line : lines_of(a))
        if (line.rfind("## ", 0) == 0) ++headings;
    EXPECT_EQ(headings, 22u);
}

}  // namespace
