// The UPDATES page: what the last update check found, the newer releases'
// notes from their small mark-up, CHECK NOW, UPDATE NOW with its question and
// the backup note, the download's progress, or the release page.

#include <algorithm>
#include <string>

#include "sdlfe/setup_menu/game_menu_impl.h"
#include "tolvek/kit/backup.h"
#include "tolvek/kit/versions.h"

namespace tolvek::sdl {

namespace {

// Takes out matches from left to right without overlap: "a***b" without "**" becomes "a*b". `what`
// must not be empty, since an empty one matches at every position and i would stay where it is.
void remove_all(std::string& text, std::string_view what) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, what.size(), what) == 0) {
            i += what.size();
        } else {
            out += text[i];
            ++i;
        }
    }
    text = std::move(out);
}

}  // namespace

// Gives one item for each line that still has text after its marks are gone: kind 1 for a heading,
// kind 0 for the rest. Blank lines are dropped, so spacing is left to whoever draws the items.
std::vector<NoteItem> note_items(std::string_view text) {
    std::vector<NoteItem> items;
    std::size_t start = 0;
    // `start` goes one past each line end, so a last line without a newline is still read and the
    // loop then stops. An empty text makes one empty line, which is skipped.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        start = end + 1;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (line.empty()) continue;
        // The line is not empty and does not end in a blank here, so a character other than a
        // blank is sure to be found and front() below is valid.
        line.erase(0, line.find_first_not_of(' '));
        std::uint8_t kind = 0;
        if (line.front() == '#') {
            // "## Fixes" becomes "Fixes". A line of nothing but signs becomes empty and is dropped
            // further down.
            const std::size_t keep = line.find_first_not_of("# ");
            line.erase(0, keep == std::string::npos ? line.size() : keep);
            kind = 1;
        } else if (line.size() >= 2 && (line[0] == '-' || line[0] == '*') && line[1] == ' ') {
            // The list mark needs a blank after it, so a line that opens with "**" is not taken
            // for a list entry and merely loses its marks below.
            line.replace(0, 2, "\xE2\x80\xA2 ");
        }
        if (line.size() >= 2) {
            remove_all(line, "**");
            remove_all(line, "__");
        }
        remove_all(line, "`");
        // A mark taken off the line's end or start can leave blanks (or a
        // heading's signs) where the line's own trim had taken them away.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (kind == 1) {
            // "# **# Fixes**" shows the need: the first trim leaves "**# Fixes**", taking off the
            // marks leaves "# Fixes", and this gives "Fixes".
            const std::size_t keep = line.find_first_not_of("# ");
            line.erase(0, keep == std::string::npos ? line.size() : keep);
        }
        // Tested again, because a line such as "****" consists of marks alone and is empty by now.
        if (line.empty()) continue;
        items.push_back({kind, std::move(line)});
    }
    return items;
}

bool GameMenu::Impl::update_source_complete() const {
    // All three parts are needed; if one is absent, updates_page shows its sentence about the
    // release page and offers neither a check nor an update.
    const UpdateSource& source = hooks.update_source;
    return !source.identity.repo.empty() && !source.catalogs.empty() && !source.keys.empty();
}

std::string GameMenu::Impl::backup_note() const {
    // Differs from the old game: the note named "Backups/" and today's date,
    // a folder that never exists; it names the folder the backup gets, its
    // stamp and kind as the update's backup makes them.
    return "Your saves and settings are backed up first, to Backups/" + backup_name_now("update") +
           " in your data folder.";
}

void GameMenu::Impl::updates_page(float x, float y, float width, float bottom) {
    const std::string name = hooks.game_title.empty() ? "the game" : hooks.game_title;
    MenuFont& font = heading_menu_font;
    MenuFont& text_font = body_menu_font;
    const float line = static_cast<float>(text_font.line_height(17));
    // The notes flow down from y, but the rows below them are placed up from `bottom`, so the
    // buttons keep their place however long the notes are.
    const float row = bottom - 50;
    if (!update_source_complete()) {
        paragraph(text_font, "This copy has no update source. New versions of " + name + " are on its release page.",
                  17, theme.text, x, y, width);
        return;
    }
    // Only verdict 2 goes on to the notes and the update. Any other shows one line of status and
    // the check row.
    if (update.verdict != 2) {
        // A check under way comes before the last result, so an old message is not shown as if it
        // were the new one.
        const std::string status = work == kCheckWork ? "Checking for updates..."
                                   : update_known      ? update.message
                                                       : "Not checked yet.";
        const bool failed = update.verdict == 0 && update_known && work != kCheckWork;
        const float h = paragraph(text_font, status, 17, failed ? theme.status(1) : theme.text, x, y, width);
        update_check_row(x, y + h + 16, width);
        return;
    }

    if (!update.notes.empty()) {
        draw_text(font, "WHAT'S NEW", 15, theme.accent, x, y + 9);
        fill(x, y + 22, width, 1, theme.line);
    }
    // Keeps the notes above the check row, which is placed at bottom - 180.
    const float limit = bottom - 188;
    const auto wrap = static_cast<std::int32_t>(width);
    bool cut = false;
    float r = y + 32;
    for (const UpdateNote& release : update.notes) {
        // A release is begun only if its heading's 28 and at least one line of text fit, so a
        // version doesn't stand alone at the end.
        if (r + 28 + line > limit) {
            cut = true;
            break;
        }
        draw_text(font, parse_version(release.tag), 18, theme.text_strong, x, r + 12);
        float b = r + 28;
        for (const NoteItem& item : note_items(release.notes)) {
            MenuFont& item_font = item.kind == 1 ? font : text_font;
            // Measured before it is drawn, in the same font and width, so an item appears whole or
            // not at all. At a line height of 20, an item of 3 lines needs 60 above the limit.
            const auto n = static_cast<float>(item_font.wrap_text(item.text, 17, wrap).size());
            if (b + n * line > limit) {
                cut = true;
                break;
            }
            b += paragraph(item_font, item.text, 17, theme.text_strong, x, b, width) + 4;
        }
        // The break above left only the loop over items; this one keeps the later releases from
        // being drawn after a cut.
        if (cut) break;
        r = b + 8;
    }
    if (cut && !update.page.empty())
        draw_text(text_font, "More on the release page.", 15, theme.text, x, bottom - 194);

    update_check_row(x, bottom - 180, width);

    // Without files to fetch, or with a refusal, the update can't be started from here. The reason
    // takes the place of UPDATE NOW, and a refusal comes before the check's own message.
    if (update.files.empty() || !update_refusal.empty()) {
        const std::string reason = update_refusal.empty() ? update.message : update_refusal;
        if (!update.page.empty()) {
            const std::string label = "OPEN THE RELEASE PAGE";
            const float w = static_cast<float>(font.text_width(label, 19) + 48);
            register_button(45, x, row + 2, w, 48, label, 1, true);
            const float w2 = width - w - 14;
            const auto n = static_cast<float>(text_font.wrap_text(reason, 15, static_cast<std::int32_t>(w2)).size());
            // Centres the reason on the 48 high button: 2 lines of 18 are lifted down by (48 - 36)
            // / 2 = 6. Text taller than the button gets 0 and starts level with its top.
            const float lift = std::max(0.0f, (48 - n * static_cast<float>(text_font.line_height(15))) / 2);
            paragraph(text_font, reason, 15, theme.text, x + w + 14, row + 2 + lift, w2);
        } else {
            paragraph(text_font, reason, 16, theme.text, x, row, width);
        }
        return;
    }

    const UpdateSource& source = hooks.update_source;
    // The question and the backup note share the same stretch of the page, so one replaces the
    // other.
    if (confirm_update) {
        paragraph(text_font, "Close " + name + " and update? Anything not saved is lost.", 17, theme.status(1), x,
                  bottom - 98, width);
    } else if (!source.player_paths.empty() || source.player_paths_now) {
        fill(x, bottom - 108, width, 44, theme.box);
        outline(x, bottom - 108, width, 44, theme.line);
        draw_text(text_font, text_font.fit_text(backup_note(), 16, static_cast<std::int32_t>(width - 28)), 16,
                  theme.status(2), x + 14, bottom - 86);
    }
    if (work == kUpdateWork) {
        // Progress counts in thousandths. 437 reads "43%", as the division drops the rest, and
        // fills 298 * 0.437, about 130, of the bar.
        const std::int32_t p = std::clamp<std::int32_t>(work_progress.load(), 0, 1000);
        fill(x, bottom - 32, 300, 12, theme.box);
        outline(x, bottom - 32, 300, 12, theme.line);
        fill(x + 1, bottom - 31, 298.0f * static_cast<float>(p) / 1000.0f, 10, theme.accent);
        const std::string progress = p < 1000 ? "Downloading the update... " + std::to_string(p / 10) + "%"
                                              : std::string("Putting the update in place...");
        draw_text(text_font, progress, 16, theme.text, x + 316, bottom - 26);
        // Returning here leaves out UPDATE NOW and the question's buttons, so a second update
        // can't be started from them while one runs.
        return;
    }
    if (confirm_update) {
        const std::string yes = "CLOSE AND UPDATE", no = "KEEP PLAYING";
        const float w = static_cast<float>(font.text_width(yes, 19) + 48);
        register_button(43, x, row, w, 48, yes, 1, true);
        register_button(44, x + w + 12, row + 2, static_cast<float>(font.text_width(no, 17) + 36), 44, no, 1, false);
        return;
    }
    const std::string label = "UPDATE NOW";
    const float w = static_cast<float>(font.text_width(label, 19) + 48);
    register_button(42, x, row, w, 48, label, 1, true);
    draw_text(text_font, "Asks before closing the game. It restarts when the update is in.", 16, theme.text,
              x + w + 14, row + 24);
}

// ---------------------------------------------------------------- the update prompt

void GameMenu::Impl::draw_update_prompt() {
    std::string details = "You have " + own_version() + ".";
    // A size of 0 is taken as not known, and the sentence about it is left out.
    if (!update.files.empty() && update.files.front().file.size != 0)
        details += " The update is " + size_text(update.files.front().file.size) + ".";
    const UpdateSource& source = hooks.update_source;
    if (!source.player_paths.empty() || source.player_paths_now) details += " Your saves and settings are backed up first.";
    details += " See what's new under UPDATES in the setup menu.";
    const bool available = update.verdict == 2;

    const bool was = painting;
    painting = false;
    // The panel must be drawn before its text, yet its height depends on how that text wraps. So
    // the body runs once with painting off just for its height, and the same arguments must go to
    // both runs.
    const float h = update_prompt_body(available, details);
    // Drops the buttons that the measuring run registered, which would otherwise stand in the list
    // beside those of the run below.
    items.clear();
    painting = was;
    place_panel({340, 200, 600, h});
    text_frame = {340, 200, 600, h};
    fill(340, 200, 600, h, theme.panel);
    outline(340, 200, 600, h, theme.line);
    update_prompt_body(available, details);
    // Walks a copy, so the loop stays valid even if drawing a button changes the list.
    for (const Button& b : std::vector<Button>(items)) draw_button(b);
    // Puts the wider frame back after the prompt's own; a return added before this line would
    // leave the prompt's frame in force.
    text_frame = {180, 70, 920, 580};
}

// Lays out one of three prompts and returns the panel's height. `top` must match the 200 that
// draw_update_prompt places the panel at, and `left` and `width` keep 28 free on both sides of its
// 600.
float GameMenu::Impl::update_prompt_body(bool available, const std::string& details) {
    constexpr float left = 368, width = 544, top = 200;
    MenuFont& font = heading_menu_font;
    MenuFont& text_font = body_menu_font;
    const std::string name = hooks.game_title.empty() ? "the game" : hooks.game_title;
    std::string heading = hooks.game_title.empty() ? "THE GAME" : hooks.game_title;
    // Raises only the letters a to z. Other bytes, such as those of accented letters in UTF-8,
    // pass unchanged.
    for (char& c : heading)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    draw_text(font, heading, 15, theme.accent, left, 233);

    // Unlike the helper on the report page, this one and `small` return the button's right edge,
    // so a row is built by passing it on with a gap of 12.
    const auto big = [&](std::int32_t id, const std::string& label, float x, float y) {
        const float w = static_cast<float>(font.text_width(label, 19) + 48);
        register_button(id, x, y, w, 48, label, 1, true);
        return x + w;
    };
    const auto small = [&](std::int32_t id, const std::string& label, float x, float y) {
        const float w = static_cast<float>(font.text_width(label, 17) + 36);
        register_button(id, x, y, w, 44, label, 1, false);
        return x + w;
    };

    float y = 256;
    // An update that didn't finish is told of first, even when a newer release is there. Trying
    // again from the prompt is offered only if one is available; otherwise a lone OK remains.
    if (!unfinished_update.empty()) {
        y += paragraph(text_font, "The update to " + name + " " + unfinished_update + " didn't finish.", 28,
                       theme.text_strong, left, y, width) +
             10;
        const std::string rest = available ? " Try again, or get it from its release page."
                                           : " Try again from UPDATES in the setup menu.";
        y += paragraph(text_font, "This is still " + own_version() + ", and it works as before." + rest, 17,
                       theme.text_strong, left, y, width) +
             18;
        if (available) {
            float right = big(46, "UPDATE NOW", left, y);
            // Without a release page `right` stays at UPDATE NOW's edge, so NOT NOW moves up and
            // leaves no hole.
            if (!update.page.empty()) right = small(49, "RELEASE PAGE", right + 12, y + 2);
            small(47, "NOT NOW", right + 12, y + 2);
        } else {
            big(47, "OK", left, y);
        }
        return y + 48 + 24 - top;
    }
    y += paragraph(text_font, name + " " + parse_version(update.newest) + " is available.", 28, theme.text_strong,
                   left, y, width) +
         10;
    if (offer_from_launcher) {
        y += paragraph(text_font,
                       "You have " + own_version() + ". Update it from the launcher: it keeps this copy up to date.",
                       17, theme.text_strong, left, y, width) +
             18;
        // The same id as NOT NOW and OK, so all three labels lead to the same action.
        big(47, "LATER", left, y);
        return y + 48 + 24 - top;
    }
    y += paragraph(text_font, details, 17, theme.text_strong, left, y, width) + 18;
    const float right = big(46, "UPDATE NOW", left, y);
    // The inner call runs first: NOT NOW is registered, and its right edge places DON'T ASK AGAIN.
    small(48, "DON'T ASK AGAIN", small(47, "NOT NOW", right + 12, y + 2) + 12, y + 2);
    // The buttons' 48 and a margin of 24 below them, measured from the panel's top: with y at 400
    // the height is 272.
    return y + 48 + 24 - top;
}

}  // namespace tolvek::sdl
