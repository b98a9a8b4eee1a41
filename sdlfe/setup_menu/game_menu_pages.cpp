// The setup menu's pages besides UPDATES: GAME FILES with its question
// before the restart into setup, REPORT A PROBLEM with the log and the report
// page, CHECK MY FILES with the running check and its results, RESET SETTINGS
// with its question, and OPEN MY DATA FOLDER. Each is called in both passes
// of the frame: the measuring one registers its buttons, the painting one
// draws.

#include <algorithm>
#include <string>

#include "sdlfe/setup_menu/game_menu_impl.h"

namespace tolvek::sdl {

namespace {

// Exactly 1 takes the singular and any other number the plural, so none reads "0 files". Both
// words must bring their own leading space, since none is added here.
std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + (n == 1 ? one : many);
}

// "1 file changed", "2 files changed, 3 missing", "1 missing".
std::string change_counts(std::size_t changed, std::size_t missing) {
    // With both counts at zero the text stays empty; problem_lines asks for it only after testing
    // that the two together are above zero.
    std::string text;
    if (changed > 0) text += counted(changed, " file changed", " files changed");
    if (changed > 0 && missing > 0) text += ", ";
    if (missing > 0) text += std::to_string(missing) + " missing";
    return text;
}

// The names under a heading, at most `listed` of them, then how many more.
void list_names(std::vector<ProblemLine>& lines, const std::vector<std::string>& first, const char* first_note,
                const std::vector<std::string>& second, const char* second_note, std::size_t listed) {
    // The count runs on across both lists, so the first one uses up the room first. With `listed`
    // 12, 10 changed and 5 missing names, all 10 changed ones are shown, then 2 missing ones, then
    // "and 3 more".
    std::size_t shown = 0;
    // The pairs hold pointers to the lists, so the names themselves are not copied to walk both in
    // one loop.
    for (const auto& [names, note] : {std::pair{&first, first_note}, std::pair{&second, second_note}})
        for (const std::string& name : *names) {
            // This leaves only the inner loop. The second list is still entered, but meets the
            // same test at its first name and adds nothing.
            if (shown == listed) break;
            // The four leading blanks are a sign as well as a layout: check_files_page finds them,
            // takes them off and indents the line itself. Change them in both places together.
            lines.push_back({"    " + name + note, 1});
            ++shown;
        }
    const std::size_t all = first.size() + second.size();
    if (all > listed) lines.push_back({"    and " + std::to_string(all - listed) + " more (the log lists them all)", 1});
}

}  // namespace

// Turns one result into lines, the first of them a heading. The cases are tried in a fixed order:
// the game's own check, no record, a message in place of a comparison, then the comparison's
// counts. Kind 1 marks a line that tells of a problem, kind 0 one that does not.
std::vector<ProblemLine> problem_lines(const GameMenu::Impl::CheckResult& result, std::int32_t listed) {
    // Clamped while still signed: a negative setting cast straight to size_t would become a huge
    // limit. Zero or less still lists one name.
    const auto most = static_cast<std::size_t>(std::clamp<std::int32_t>(listed, 1, 50));
    const std::string& name = result.label;
    std::vector<ProblemLine> lines;
    if (result.own_check_run) {
        const auto& own = result.own_problems;
        if (own.empty()) {
            std::string line = name + ": as they should be, by the game's own check.";
            if (result.record_written) line += " A record of them is kept now for later checks.";
            lines.push_back({std::move(line), 0});
            return lines;
        }
        lines.push_back({name + ": " + counted(own.size(), " problem", " problems") + ", by the game's own check.", 1});
        // The game's own check has a single list, so the second is empty and the "more" count
        // comes from `own` alone.
        list_names(lines, own, "", {}, "", most);
        return lines;
    }
    const FilesCheck& files = result.files;
    // A lack of records is not counted as a problem: the line is of kind 0, and check_files_page
    // gives no advice on mending for it.
    if (!files.has_record) {
        lines.push_back({name + ": no record of these files to check them against (a development build, or files "
                                "installed before records were kept).",
                         0});
        return lines;
    }
    // A message stands in place of the counts, so any changed or missing names are not listed
    // beside it. The full stop is added here.
    if (!files.message.empty()) {
        lines.push_back({name + ": " + files.message + ".", 1});
        return lines;
    }
    const std::size_t c = files.changed.size(), m = files.missing.size();
    if (files.cancelled) {
        // Differs from the old game: a comparison stopped before its end was
        // called complete ("all N files are as they were installed") when it had
        // found nothing yet; it says it was stopped and how far it came.
        const auto compared = static_cast<std::size_t>(std::max(files.as_installed, 0)) + c + m;
        // Changed and missing files were compared too, so they join the count. With 40 as
        // installed, 2 changed and 1 missing it reads "stopped after 43 files compared: 2 files
        // changed, 1 missing."
        std::string heading = name + ": stopped after " + counted(compared, " file", " files") + " compared";
        if (c + m > 0) heading += ": " + change_counts(c, m);
        // Kind 1 even when nothing was found, because a comparison that was stopped can't say that
        // the rest is in order.
        lines.push_back({heading + ".", 1});
    } else if (c + m == 0) {
        lines.push_back({name + ": all " + std::to_string(files.as_installed) + " files are as they were installed.", 0});
        return lines;
    } else {
        lines.push_back({name + ": " + change_counts(c, m) + ".", 1});
    }
    // A stopped comparison comes here too, so the names it had found are listed. If it had found
    // none, both lists are empty and no line is added.
    list_names(lines, files.changed, " (changed)", files.missing, " (missing)", most);
    return lines;
}

// ---------------------------------------------------------------- GAME FILES

void GameMenu::Impl::files_page(float x, float y, float width) {
    MenuFont& font = heading_menu_font;
    MenuFont& text_font = body_menu_font;
    const std::string name = hooks.game_title.empty() ? "the game" : hooks.game_title;
    // Each height returned by paragraph and panel moves y on, so text that wraps to more lines
    // pushes down what follows, the buttons included.
    y += paragraph(text_font, "The game files in use:", 17, theme.text, x, y, width) + 8;
    y += panel(x, y, width, [this](float px, float py, float pw) { return files_panel_body(px, py, pw); }) + 18;
    // Without this hook there is nothing for CHANGE to call, so the page ends with the note, if
    // there is one, and no button.
    if (!hooks.restart_for_setup) {
        if (!hooks.files_note.empty()) paragraph(text_font, hooks.files_note, 17, theme.text, x, y, width);
        return;
    }
    // The CHANGE button and the question exclude each other: button 10 is registered while the
    // flag is off, buttons 11 and 12 while it is on.
    if (!change_confirm) {
        const float h = paragraph(text_font,
                                  "Other game files need a restart: " + name +
                                      " closes, and its setup opens in its own window.",
                                  17, theme.text, x, y, width);
        const std::string label = "CHANGE (RESTARTS THE GAME)";
        register_button(10, x, y + h + 12, static_cast<float>(font.text_width(label, 17) + 36), 44, label, 1, false);
        return;
    }
    const float h = paragraph(text_font, "Close " + name + " and choose other game files? Anything not saved is lost.",
                              17, theme.status(1), x, y, width);
    const float b = y + h + 12;
    const std::string yes = "CLOSE AND CHANGE", no = "KEEP PLAYING";
    const float w = static_cast<float>(font.text_width(yes, 19) + 48);
    // The 48 high button starts 2 above the 44 high one beside it, so both have their middle at b
    // + 22.
    register_button(11, x, b - 2, w, 48, yes, 1, true);
    register_button(12, x + w + 12, b, static_cast<float>(font.text_width(no, 17) + 36), 44, no, 1, false);
}

// ---------------------------------------------------------------- REPORT A PROBLEM

std::string GameMenu::Impl::copy_description() const {
    // Used in the middle of a sentence, hence the lower case "this game" when there is no title.
    // Without a title or version it gives, for example, "this game on Linux".
    std::string text = hooks.game_title.empty() ? "this game" : hooks.game_title;
    if (!hooks.game_version.empty()) text += " " + hooks.game_version;
    // The system this copy runs on, as SDL names it ("Windows" there).
    return text + " on " + SDL_GetPlatform();
}

void GameMenu::Impl::report_page(float x, float y, float width) {
    MenuFont& font = heading_menu_font;
    MenuFont& text_font = body_menu_font;
    y += paragraph(text_font,
                   "Something went wrong? Two steps: attach your log, and say what happened and how to make it "
                   "happen again.",
                   17, theme.text, x, y, width) +
         14;
    // Registers a 44 high button as wide as its label needs and returns that width, from which the
    // caller places the next one in the row.
    const auto small = [&](std::int32_t id, const std::string& label, float bx, float by) {
        const float w = static_cast<float>(font.text_width(label, 17) + 36);
        register_button(id, bx, by, w, 44, label, 1, false);
        return w;
    };
    // The body given to panel works in absolute positions but must return its height measured from
    // py; that height then places the second panel.
    y += panel(x, y, width,
               [&](float px, float py, float pw) {
                   draw_text(font, "1  \xC2\xB7  YOUR LOG", 15, theme.accent, px, py + 9);
                   const float t = py + 26;
                   if (hooks.log_file.empty())
                       return 26 + paragraph(text_font, "This game keeps no log.", 16, theme.text, px, t, pw);
                   // Either kind of slash ends the folder part, so "logs\run.txt" and
                   // "logs/run.txt" both give "run.txt". A name without a slash is kept whole.
                   const std::size_t cut = hooks.log_file.find_last_of("/\\");
                   const std::string file =
                       cut == std::string::npos ? hooks.log_file : hooks.log_file.substr(cut + 1);
                   const float row = t + paragraph(text_font, file + ", in", 16, theme.text, px, t, pw) + 2;
                   path_row(log_folder(), px, row, pw);
                   // 24 for the path's row and 10 of space below it; the two buttons stand side by
                   // side from here.
                   const float top = row + 24 + 10;
                   const float w = small(20, "OPEN THE LOG FOLDER", px, top);
                   small(21, "COPY THE PATH", px + w + 10, top);
                   return top + 44 - py;
               }) +
         14;
    panel(x, y, width, [&](float px, float py, float pw) {
        draw_text(font, "2  \xC2\xB7  DESCRIBE IT", 15, theme.accent, px, py + 9);
        const std::string address = report_page_address();
        // Without an address there is no button 22, but the description of this copy is still
        // shown, so the player can pass it on some other way.
        if (address.empty())
            return 26 + paragraph(text_font, "No page for reports is known. You have " + copy_description() + ".", 16,
                                  theme.text, px, py + 26, pw);
        const float h = paragraph(text_font,
                                  "Opens the page where problems are reported, in your browser. Say you have " +
                                      copy_description() + ".",
                                  16, theme.text, px, py + 26, pw);
        const float top = py + 26 + h + 10;
        const std::string label = "OPEN THE REPORT PAGE";
        const float w = static_cast<float>(font.text_width(label, 19) + 48);
        register_button(22, px, top, w, 48, label, 1, true);
        // The address gets what the button and a gap of 14 leave of the row, and is fitted to that
        // width. Its y is the middle of the 48 high button.
        draw_text(text_font, text_font.fit_text(address, 15, static_cast<std::int32_t>(pw - (w + 14))), 15,
                  theme.text, px + w + 14, top + 24);
        return top + 48 - py;
    });
}

// ---------------------------------------------------------------- CHECK MY FILES

void GameMenu::Impl::check_files_page(float x, float y, float width) {
    MenuFont& font = heading_menu_font;
    MenuFont& text_font = body_menu_font;
    y += paragraph(text_font,
                   "Checks the program and the game files against the record made when they were installed. Mods, "
                   "saves and anything added later are not looked at.",
                   17, theme.text, x, y, width) +
         14;
    // Read once and kept, so that the whole page goes by one answer even if the worker finishes
    // while it is being laid out.
    const bool finished = check_job && check_job->finished.load();
    if (check_job && !finished) {
        // Returning here also keeps the loop below away from the results while the worker may
        // still be adding to them.
        check_running_view(x, y, width);
        return;
    }
    if (hooks.program_folder.empty() && hooks.game_folder.empty()) {
        paragraph(text_font, "This game gives no files to check.", 17, theme.text, x, y, width);
        return;
    }
    const std::string label = finished ? "CHECK AGAIN" : "CHECK NOW";
    register_button(50, x, y, static_cast<float>(font.text_width(label, 19) + 48), 48, label, 1, true);
    // Before the first check there is no job, and the page ends with the CHECK NOW button.
    if (!check_job) return;

    // Without a settings step the limit is the default that SetupSettings itself holds;
    // problem_lines clamps either one.
    const std::int32_t listed = steps.settings ? steps.settings().check_listed : SetupSettings{}.check_listed;
    bool game_hint = false, program_hint = false;
    // The button's 48 and a gap of 14.
    y += 62;
    // The worker writes no result once `finished` is set.
    for (const CheckResult& result : check_job->results) {
        for (const ProblemLine& problem : problem_lines(result, listed)) {
            const bool indented = problem.text.starts_with("    ");
            // The view points into problem.text, which lives until the end of this turn of the
            // loop. The blanks are cut because the shift of 20 takes their place, and that shift
            // holds for wrapped lines as well.
            const std::string_view text = indented ? std::string_view(problem.text).substr(4) : problem.text;
            const float at = indented ? x + 20 : x;
            // The width shrinks by the same 20 as the start moves, so indented lines keep the
            // page's right edge.
            const float h = paragraph(text_font, text, 16, theme.status(problem.kind == 1 ? 1 : 2), at, y,
                                      indented ? width - 20 : width);
            y += h + 2;
        }
        y += 8;
        const FilesCheck& files = result.files;
        // Advice follows from problems in the game's own check, or from a comparison that ran to
        // its end and found something or left a message. A cancelled comparison gives none, even
        // if it had found changed files.
        const bool mend = !result.own_problems.empty() ||
                          (files.has_record && !files.cancelled &&
                           (!files.message.empty() || !files.missing.empty() || !files.changed.empty()));
        if (!mend) continue;
        // The label's exact text decides here: a result with any other label counts as the
        // program. If the label is reworded where the result is made, this must change with it.
        if (result.label == "The game files") game_hint = true;
        else program_hint = true;
    }
    // The flags gather over all results, so each piece of advice appears once at most, below the
    // last result.
    if (game_hint)
        y += paragraph(text_font, "To put the game files right, GAME FILES' CHANGE installs them again.", 16,
                       theme.text, x, y, width) +
             4;
    if (program_hint)
        paragraph(text_font,
                  "To put the program right, install " + (hooks.game_title.empty() ? "the game" : hooks.game_title) +
                      " again over this copy, from its release page.",
                  16, theme.text, x, y, width);
}

void GameMenu::Impl::check_running_view(float x, float y, float width) {
    std::string step, file;
    std::int32_t done = 0, total = 0;
    {
        // The four values are copied together under the lock, so they belong to the same moment,
        // and the worker isn't held up while the text is measured and drawn.
        std::lock_guard lock(check_job->mutex);
        step = check_job->step;
        file = check_job->file;
        done = check_job->done;
        total = check_job->total;
    }
    check_progress_seen = done;
    MenuFont& font = heading_menu_font;
    MenuFont& text_font = body_menu_font;
    // A total of zero means there is no count to show: the step's name stands with dots after it,
    // and the bar below stays empty.
    const std::string head = total != 0 ? step + ": " + std::to_string(done) + " of " + std::to_string(total) + " files"
                                        : step + "...";
    const float b = y + paragraph(text_font, head, 17, theme.text_strong, x, y, width) + 6;
    fill(x, b, width, 8, theme.box);
    outline(x, b, width, 8, theme.line);
    if (total != 0) {
        // The test above keeps this from dividing by zero, and the clamp keeps the bar inside its
        // box. 30 of 120 files in a width of 602 fills 0.25 * 600 = 150.
        const float part = static_cast<float>(std::clamp(done, 0, total)) / static_cast<float>(total);
        // One pixel in on every side, so the outline stays visible around the filled part.
        fill(x + 1, b + 1, part * (width - 2), 6, theme.accent);
    }
    draw_text(text_font, text_font.fit_text(file, 15, static_cast<std::int32_t>(width)), 15, theme.text, x, b + 25);
    const std::string label = "CANCEL";
    register_button(51, x, b + 46, static_cast<float>(font.text_width(label, 17) + 36), 44, label, 1, false);
}

// ---------------------------------------------------------------- RESET SETTINGS, OPEN MY DATA FOLDER

void GameMenu::Impl::reset_page(float x, float y, float width) {
    MenuFont& font = heading_menu_font;
    MenuFont& text_font = body_menu_font;
    // A game that gives no reset hook gets this one sentence, with neither the button nor the
    // question.
    if (!hooks.reset_game_settings) {
        paragraph(text_font,
                  (hooks.game_title.empty() ? std::string("This game") : hooks.game_title) +
                      " resets its settings in its own options.",
                  17, theme.text, x, y, width);
        return;
    }
    y += paragraph(text_font,
                   "Puts every setting back to its default: controls, video, sound and the game's options. Your "
                   "saves and pilots stay as they are. A copy of the settings is kept first, in Backups in your data "
                   "folder.",
                   17, theme.text, x, y, width) +
         14;
    // As on the GAME FILES page, the first button and its question exclude each other: button 55,
    // or 56 and 57.
    if (!reset_confirm) {
        const std::string label = "RESET SETTINGS";
        register_button(55, x, y, static_cast<float>(font.text_width(label, 17) + 36), 44, label, 1, false);
        return;
    }
    y += paragraph(text_font, "Reset every setting to its default?", 17, theme.status(1), x, y, width) + 12;
    const std::string yes = "RESET", no = "KEEP THEM";
    const float w = static_cast<float>(font.text_width(yes, 19) + 48);
    register_button(56, x, y - 2, w, 48, yes, 1, true);
    register_button(57, x + w + 12, y, static_cast<float>(font.text_width(no, 17) + 36), 44, no, 1, false);
}

void GameMenu::Impl::data_page(float x, float y, float width) {
    MenuFont& font = heading_menu_font;
    y += paragraph(body_menu_font, "Your saves, settings, logs, music and mods are in:", 17, theme.text, x, y, width) +
         8;
    const std::string& folder = hooks.data_folder;
    // The panel's height is kept because the buttons below hang from it.
    const float h = panel(x, y, width, [&](float px, float py, float pw) {
        // Both branches are made views so that they share one type; `folder` refers to the hooks'
        // own string, which outlives the call.
        return path_row(folder.empty() ? std::string_view("Not known.") : std::string_view(folder), px, py, pw);
    });
    // With no folder known there is nothing to open or copy, so neither button is registered.
    if (folder.empty()) return;
    const std::string open = "OPEN THE FOLDER", copy = "COPY THE PATH";
    const float w = static_cast<float>(font.text_width(open, 19) + 48);
    register_button(30, x, y + h + 18, w, 48, open, 1, true);
    // 2 lower than the button beside it, as it is 4 less high: both middles lie 42 below the
    // panel.
    register_button(31, x + w + 12, y + h + 20, static_cast<float>(font.text_width(copy, 17) + 36), 44, copy, 1, false);
}

}  // namespace tolvek::sdl
