// The rebuild of the current screen's buttons: the frame every rebuild runs
// through, the main screen's list of the catalog's games, and the buttons of
// the find, confirm, work, notes, data, update and copies screens.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/os/utf8_path.h"
#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/launcher/folders.h"
#include "sdlfe/launcher/launcher.h"
#include "sdlfe/launcher_installs/status.h"
#include "sdlfe/launcher_screens/screens.h"
#include "upgrades/update/game_check.h"
#include "upgrades/update/run_games.h"

namespace sdlfe {

namespace {

namespace fs = std::filesystem;
using upgrades::update::tag_version_text;

// Compared for exact equality with a kit answer's note. An answer marked ready but carrying this
// note counts as not set up yet, so the find screen and the GAME FILES row treat it as not in use.
// compose.cpp holds the same text for its "In use:" line, and the two must stay equal.
constexpr const char* kFoundNotSetUp = "found by the search, not set up yet";
constexpr const char* kDiscSub = "A disc in a drive, its image, a download (.zip) or any file of it";
constexpr int kPanelWidth = 392;

std::string button_text(std::int32_t g) {
    return upgrades::update::run_game(g).button;
}

// Gives 0 while no text drawer is attached, so callers that compare the width with a limit then
// take the text as fitting.
int body_width(const Launcher& l, const std::string& text, int size) {
    return l.body_text.ui ? l.body_text.ui->text_width(text, size, true) : 0;
}

void log_entry(const char* name, const std::string& text) {
    std::printf("kv3: launcher: entry %s: %s\n", name, text.c_str());
}

// The launcher's own newer release on offer, or nullptr.
const upgrades::update::Verdict* offered_update(const Launcher& l) {
    const upgrades::update::Verdict* v = l.latest_verdict.get();
    return v && v->kind == upgrades::update::Verdict::Kind::newer ? v : nullptr;
}

// Whether catalog game g gets a panel on the main screen.
bool gets_panel(const Launcher& l, const upgrades::update::CatalogGame& game, std::int32_t g,
                const GameEntry& e) {
    switch (game.state) {
        case upgrades::update::GameState::released:
            return true;
        // A game taken out of the catalog's offer keeps its panel only as long as a program for it
        // is found here.
        case upgrades::update::GameState::removed:
            return !game_program(l, g).empty();
        case upgrades::update::GameState::coming_soon:
            // The tests go from the strongest reason to the weakest: the catalog's own wish to
            // show the game early, then an entry still marked as coming, then the release state,
            // and last a program already present.
            if (game.panel_before_release) return true;
            if (e.soon) return false;
            if (release_state(l, g) == 3 || release_state(l, g) == 4) return true;
            return !game_program(l, g).empty();
    }
    // Reached only by a state outside the three cases, which gets no panel.
    return false;
}

// Turns entry e into one panel and its buttons. The position p makes the key, such as "panel0",
// and the same key is the panel's button list and the group of each button added here, so the two
// must not drift apart. A panel holds at most three lines, shared between the status and the
// description.
void add_panel(Launcher& l, const upgrades::update::CatalogGame& game, std::int32_t g, const GameEntry& e,
               std::size_t p) {
    const std::string key = "panel" + std::to_string(p);
    UiPanel panel;
    panel.badge = game.badge + "?67";
    panel.title = game.title;
    panel.buttons = key;
    panel.on = !e.soon;
    // line_marks may be shorter than lines; a line without a mark gets 0.
    const auto mark = [&e](std::size_t k) {
        return k < e.line_marks.size() ? static_cast<std::int32_t>(e.line_marks[k]) : 0;
    };
    std::string first = e.lines.empty() ? std::string() : e.lines[0];
    std::size_t next = 1;
    if (e.lines.size() >= 2) {
        // Two short status lines are joined into one to leave room for the description. If the
        // joined text is at most 392 wide at size 12, next starts at 2 and the second line is not
        // repeated; otherwise the first line stands alone and next stays 1.
        const std::string joined = first + kDot + e.lines[1];
        if (body_width(l, joined, 12) <= kPanelWidth) {
            first = joined;
            next = 2;
        }
    }
    panel.lines.push_back(UiLine{first, panel.on ? "amber" : "soft", mark(0)});
    for (; next < e.lines.size() && panel.lines.size() < 3; ++next)
        panel.lines.push_back(UiLine{e.lines[next], "dim", mark(next)});
    std::vector<std::string> description;
    l.body_text.wrap(description, game.description, 12, kPanelWidth);
    // The description goes in whole or not at all. One status line and two description lines make
    // 3 and are shown; two status lines and the same description make 4, so it is left out rather
    // than cut.
    if (description.size() + panel.lines.size() <= 3) {
        for (const std::string& line : description) panel.lines.push_back(UiLine{line, "soft", 0});
    }
    l.panels.push_back(std::move(panel));

    const std::int32_t u = e.game;
    // The UPDATE half appears when the entry names a game, lookups are on, the program in use is
    // not the one beside_program reports, a program exists, and the release state is 3. If any
    // test fails, the main button stays whole.
    const bool segment = u >= 0 && l.lookups_on && !beside_program(l, u) && !game_program(l, u).empty() &&
                         release_state(l, u) == 3;
    LauncherButton& main = add_button(l, e.action, key, e.button, "", e.on);
    // The main button is finished before the next one is added, because growing the button list
    // can move the buttons already in it and leave this reference dangling.
    main.kind = segment ? "amber split" : "amber";
    main.log_name = e.name;
    if (segment) {
        // The action number carries the game: game 2 gives 122. The button is off while a job
        // runs, but it stays in place so the panel keeps its shape.
        LauncherButton& seg = add_button(l, u + 120, key, "UPDATE TO " + tag_version_text(release_tag(l, u)),
                                         "", !job_running(l));
        seg.kind = "seg";
        seg.log_name = e.name + " UPDATE";
    }
    // The gear needs something to have settings for: either an installed program or a known
    // release state. It has no label, so log_name is what the log shows for it.
    if (l.lookups_on && !e.soon && (!game_program(l, g).empty() || release_state(l, g) != 0)) {
        LauncherButton& gear = add_button(l, g + 170, key, "", "", !job_running(l));
        gear.kind = "gear";
        gear.log_name = e.name + " SETTINGS";
    }
}

// Works in two passes. First every game's entry is filled at its own catalog number, then the
// entries are turned into panels in the catalog's order. The row, the pill and the update question
// follow. Returns the index of the button to focus, or -1 when the update question is closed.
std::int32_t build_main(Launcher& l) {
    std::int32_t focus = -1;
    l.panels.clear();
    const std::int32_t count = game_slots();
    // Indexed by the fixed numbers 0 to 5 and by each g below count, so kGameSlots must be at
    // least 6 and no smaller than game_slots().
    std::vector<GameEntry> entries(kGameSlots);

    // Korvash 3.
    {
        GameEntry& e = entries[0];
        const std::string& data = l.korv3_install_data;
        const std::string& program = l.program_version[0];
        const std::string d =
            "Ready, " + official_or_modified(data, program, false) + ": " + copy_description(data, program);
        // The log's wording of the entry, in one piece. The panel's lines below are built
        // separately from the same parts, so a change to one has to be matched in the other.
        const std::string s = l.korv3_install_known ? d + l.korv3_install_folder
                                                    : std::string("Not found yet: click to find your game");
        // Differs from the old game: an empty program of Korvash 3 means this program plays it, so its
        // entry shows the install found and PLAY plays, never "Not installed" with a DOWNLOAD of itself.
        e.lines = l.korv3_install_known ? split_status(d, l.korv3_install_folder)
                                        : std::vector<std::string>{"Not found yet:", "PLAY finds your game"};
        fit_line_marks(e);
        update_ready_line(l, e, 0);
        e.action = 1;
        e.name = button_text(0);
        e.game = 0;
        if (!l.entries_logged) log_entry("KORVASH 3", s);
    }

    // The expansion.
    {
        GameEntry& e = entries[1];
        // Without a program the entry depends on lookups: with them on it is an ordinary
        // not-installed entry, with them off it is a coming-later entry that keeps action 2, the
        // same action the installed entry uses.
        if (game_program(l, 1).empty()) {
            if (l.lookups_on) {
                not_installed_entry(l, e, 1, button_text(1));
                if (!l.entries_logged) log_entry("VARROW'S REACH", "Not installed");
            } else {
                coming_later_entry(e, 2, button_text(1));
            }
        } else {
            const std::string& data = l.vr_data_words;
            const std::string& program = l.program_version[1];
            const std::string d = "Ready, " + official_or_modified(data, program, true) + ": " +
                                  copy_description(data, program);
            e.lines = l.vr_folder.empty() ? std::vector<std::string>{"Not found yet:", "PLAY finds your game"}
                                          : split_status(d, l.vr_folder);
            fit_line_marks(e);
            if (!l.entries_logged)
                log_entry("VARROW'S REACH",
                          l.vr_folder.empty() ? "Not found yet: click to find your game" : d + l.vr_folder);
            update_ready_line(l, e, 1);
            e.action = 2;
            e.name = button_text(1);
            e.game = 1;
        }
        // The flag is set here, after both this block and the Korvash 3 block have read it, so the
        // two entries and the footer are logged together on the first build and not again on later
        // rebuilds.
        if (!l.entries_logged) {
            std::printf("kv3: launcher: footer Vornhold launcher %s\n",
                        upgrades::update::strip_v(kLauncherVersion).c_str());
            l.entries_logged = true;
        }
    }

    // The first game's remake.
    const bool remake_known = !game_program(l, 2).empty();
    const std::string& remake_version = l.program_version[2];
    const std::string& kv1_folder = l.kv1_data_folder;
    const tolvek::KitAnswer* remake_answer = answer_of(l, 2);
    // A setup value above 0 in the remake's answer decides whether PLAY can look for the 1989 game
    // or the remake has to be updated first.
    const bool remake_serves = remake_answer && remake_answer->setup > 0;
    const std::string note = needs_note(l);
    {
        GameEntry& e = entries[2];
        if (remake_known) {
            // With no version and no data folder this gives "Remake ready" followed by "1989 game
            // not found yet".
            const std::string first =
                "Remake " +
                (remake_version.empty() ? std::string("ready") : tag_version_text(remake_version)) + kDot +
                (kv1_folder.empty() ? "1989 game not found yet" : "1989 game found");
            std::string second;
            // The second line shows the most pressing matter. A missing needed game comes first,
            // then a missing 1989 game, and the data folder appears only when neither is missing.
            if (!note.empty()) {
                // Names what is missing by elimination: if Korvash 3 is known with a folder, the
                // expansion must be the gap; if only the expansion has a folder, it is Korvash 3;
                // if neither has one, both are named.
                second = std::string("Needs ") + (l.korv3_install_known && !l.korv3_install_folder.empty()
                                                      ? "Varrow's Reach"
                                                  : !l.vr_folder.empty() ? "Korvash 3"
                                                                         : "KV3 and Varrow's Reach");
            } else if (kv1_folder.empty()) {
                second = remake_serves ? "PLAY finds your Korvash (1989)" : "Update it to find the 1989 game";
            } else {
                second = kv1_folder;
            }
            e.lines = {first, second};
            fit_line_marks(e);
            update_ready_line(l, e, 2);
            e.action = 4;
            e.name = button_text(2);
            // A note about needed games switches the button off, so the remake cannot be started
            // before they are found.
            e.on = note.empty();
            e.game = 2;
        } else if (l.lookups_on) {
            not_installed_entry(l, e, 2, button_text(2));
            // Skipped for an entry marked soon, since it offers nothing to play yet. The marks are
            // fitted again because a line was added after not_installed_entry filled the entry.
            if (!e.soon) {
                e.lines.push_back("Needs KV3 and Varrow's Reach to play");
                fit_line_marks(e);
            }
        } else {
            coming_later_entry(e, 4, button_text(2));
        }
    }

    // The other catalog games.
    for (std::int32_t g = 3; g < count; ++g) {
        // The same three-way choice as for the expansion, with the coming-later action made from
        // the number: game 3 gets 153.
        GameEntry& e = entries[static_cast<std::size_t>(g)];
        if (!game_program(l, g).empty())
            status_words(l, g, e, button_text(g));
        else if (l.lookups_on)
            not_installed_entry(l, e, g, button_text(g));
        else
            coming_later_entry(e, 150 + g, button_text(g));
    }

    // A second flag, separate from entries_logged, because these entries are complete only now.
    // Entries 3 to 5 are logged under fixed names, later ones under their button text.
    if (!l.later_entries_logged) {
        std::string text;
        if (!remake_known) {
            text = l.lookups_on ? "Not installed" : "Coming later";
        } else if (!note.empty()) {
            text = "Not ready: " + note;
        } else if (kv1_folder.empty()) {
            text = remake_serves ? "Not found yet: click to find your Korvash (1989)"
                                 : "Not set up: update Korvash 1 Remake to find your Korvash (1989)";
        } else {
            text = remake_version.empty() ? "Ready: " + kv1_folder
                                          : "Ready, " + remake_version + ": " + kv1_folder;
        }
        log_entry("KORVASH 1", text);
        log_entry("KORVASH 1 ORIGINAL", entries[3].soon && !l.lookups_on ? std::string("coming later")
                                                                         : join_entry_lines(entries, 3));
        log_entry("GLASSWING ORIGINAL", join_entry_lines(entries, 4));
        log_entry("GLASSWING REMAKE", join_entry_lines(entries, 5));
        for (std::int32_t g = 6; g < count; ++g)
            log_entry(button_text(g).c_str(), join_entry_lines(entries, static_cast<std::size_t>(g)));
        l.later_entries_logged = true;
    }

    // The panels, in the catalog's own order.
    std::size_t p = 0;
    // The list order decides where a panel stands, while run_game_index decides which entry fills
    // it, so the catalog can be reordered without touching the entries. A key with no index, or
    // one outside 0 to count - 1, is skipped.
    for (const upgrades::update::CatalogGame& game : upgrades::update::run_games().games) {
        std::int32_t g = -1;
        if (!upgrades::update::run_game_index(game.key, g) || g < 0 || g >= count) continue;
        const GameEntry& e = entries[static_cast<std::size_t>(g)];
        if (!gets_panel(l, game, g, e)) continue;
        // p grows only for panels really added, so the keys run without gaps even when games
        // before this one were left out.
        add_panel(l, game, g, e, p++);
    }

    // The screen's row and pill.
    {
        // While a check runs the button stays visible but off, and its label changes. The fixed
        // log_name keeps the log's button list the same in both states.
        LauncherButton& check =
            add_button(l, 49, "row", l.update_checking ? "CHECKING..." : "CHECK FOR UPDATES", "",
                       !job_running(l) && !l.update_checking);
        check.kind = "flat updates";
        check.log_name = "CHECK FOR UPDATES";
        add_button(l, 3, "row", "QUIT", "", true).kind = "flat";
        if (const upgrades::update::Verdict* v = offered_update(l))
            add_button(l, 50, "pill", "UPDATE AVAILABLE " + upgrades::update::strip_v(v->release.tag), "",
                       !job_running(l))
                .kind = "amber";
    }

    // The update question.
    if (l.update_offer_open) {
        // Must come before the answers are added: it switches off each button made so far, leaving
        // the question's own buttons as the ones that can be pressed.
        for (LauncherButton& b : l.buttons) b.on = false;
        const bool games_due = !games_ready_to_update(l).empty();
        if (games_due) {
            // The size before adding is the index the next button will get: with 12 buttons
            // present, UPDATE ALL becomes number 12.
            focus = static_cast<std::int32_t>(l.buttons.size());
            add_button(l, 79, "box", "UPDATE ALL", "", true).kind = "amber";
        }
        // With no game due there is no UPDATE ALL, so UPDATE LAUNCHER takes over both the focus
        // and the amber look.
        if (!games_due) focus = static_cast<std::int32_t>(l.buttons.size());
        add_button(l, 78, "box", "UPDATE LAUNCHER", "", true).kind = games_due ? "flat" : "amber";
        add_button(l, 81, "box", "NOT NOW", "", true).kind = "flat";
    }
    return focus;
}

// A negative kit_game means the screen serves Korvash 3 or the expansion, chosen by current_game;
// otherwise it serves that catalog game through its kit answer. One of three button sets is
// chosen: files already in use, files that can be downloaded, or a plain search.
std::int32_t build_find(Launcher& l) {
    const std::int32_t g = l.kit_game;
    const std::string& hint = l.kit_answer.find_sub;
    const tolvek::KitAnswer* a = g >= 0 ? answer_of(l, g) : nullptr;
    // Files already set up need no search, so picking a replacement becomes the main button. Files
    // that were merely found do not count and fall through to the other sets.
    if (a && a->files_state == tolvek::FilesState::ready && a->note != kFoundNotSetUp) {
        add_button(l, 34, "find", "PICK A FILE", hint, true);
        add_button(l, 35, "pick", "PICK A FOLDER", "", true);
    } else if (!l.originals.empty()) {
        // Only the first source is offered. Its size is shown in decimal megabytes without a
        // fraction: 734003200 bytes give "734 MB".
        const tolvek::OriginalSource& source = l.originals.front();
        char megabytes[48];
        std::snprintf(megabytes, sizeof megabytes, "%.0f MB", static_cast<double>(source.size) / 1000000.0);
        std::string sub = megabytes;
        if (!source.note.empty()) sub += " from " + source.note;
        add_button(l, 39, "find", "DOWNLOAD THE GAME FILES", sub, true);
        add_button(l, 34, "pick", "PICK MY OWN COPY", "", true);
        add_button(l, 35, "pick", "PICK A FOLDER", "", true);
    } else {
        add_button(l, 10, "find", "FIND THE GAME",
                   g < 0 ? "A disc image, a download (.zip .iso), or Korv3.exe in an installed copy" : hint,
                   true);
        add_button(l, 34, "pick", "PICK A FILE", "", true);
        add_button(l, 35, "pick", "PICK A FOLDER", "", true);
        // For current_game 0 the data folder button is dropped when a write directory was given in
        // the options; for other values of current_game that option makes no difference.
        if (g < 0 && l.game_files_shown && (l.current_game != 0 || !l.opts.write_dir_given))
            add_button(l, 40, "pick", "MY DATA FOLDER", "", true);
    }
    if (g < 0) {
        // Adding from a disc makes sense only for a copy already found that lacks something: music
        // or sounds for the expansion, music or movies for Korvash 3. Any other current_game gives
        // false.
        const bool disc = l.current_game == 1
                              ? !l.vr_folder.empty() && (l.vr_music_lacking || l.vr_sounds_lacking)
                              : l.current_game == 0 && l.korv3_install_known &&
                                    (l.korv3_music_lacking || l.korv3_movies_lacking);
        if (disc) add_button(l, 20, "disc", "ADD FROM MY DISC", kDiscSub, true);
    }
    std::string foot = "BACK";
    // When the launcher was opened just to choose files there is no screen to go back to, so the
    // label becomes PLAY or QUIT. The action stays 12 for all three labels, so its handler has to
    // tell the cases apart by state, not by number.
    if (l.opts.choose_files) {
        const bool found = l.current_game == 1 ? !l.vr_folder.empty() : l.korv3_install_known;
        foot = l.play_after_pick && found ? "PLAY" : "QUIT";
    }
    add_button(l, 12, "foot", foot, "", true);
    return -1;
}

// The answers for question_kind. Most questions leave the focus at -1; those with a clear first
// choice set it to the index that choice is about to get. Action 12 is the way out wherever a BACK
// button is added here.
std::int32_t build_confirm(Launcher& l) {
    std::int32_t focus = -1;
    switch (l.question_kind) {
        case 1:
            add_button(l, 33, "found", l.plate_name, l.plate_pick_text, true);
            // Taken after the plate was added, so the focus lands on INSTALL and not on the plate
            // that opens the picker again.
            focus = static_cast<std::int32_t>(l.buttons.size());
            add_button(l, 30, "go", "INSTALL", "", true).kind = "amber";
            add_button(l, 12, "go", "BACK", "", true);
            break;
        case 2:
            add_button(l, 43, "go", "MOVE", "", true);
            add_button(l, 12, "go", "BACK", "", true);
            break;
        case 3:
            add_button(l, 44, "go", "REMOVE THE OLD COPY", "", true);
            add_button(l, 45, "go", "KEEP IT", "", true);
            break;
        case 4:
            add_button(l, 90, "go", "TRY AGAIN", "", true);
            add_button(l, 12, "go", "BACK", "", true);
            break;
        case 6:
            add_button(l, 131, "go", "ADD ANYWAY", "", true);
            add_button(l, 12, "go", "BACK", "", true);
            break;
        case 7:
            place_buttons(l, focus);
            break;
        case kLinkQuestion:
            add_button(l, kAskProgram, "go", "ASK IT", "", true);
            add_button(l, 12, "go", "BACK", "", true);
            break;
        case 8:
            focus = static_cast<std::int32_t>(l.buttons.size());
            add_button(l, 36, "plates", "PLAY WITHOUT MUSIC", "", true).kind = "amber";
            add_button(l, 33, "pick", "PICK A FILE", "An image, a .zip, or any file of it", true);
            add_button(l, 35, "pick", "PICK A FOLDER", "The disc's, or its image's", true);
            add_button(l, 12, "foot", "BACK", "", true);
            break;
        default:  // 5, and any kind the screen does not know
            add_button(l, 12, "go", "BACK", "", true);
            break;
    }
    return focus;
}

std::int32_t build_notes(Launcher& l) {
    NotesLayout layout;
    // compose_notes calls the same function with the same launcher state, so the choice of the
    // disc button here agrees with the room left for it in the drawn notes.
    notes_layout(l, layout);
    std::printf(
        "kv3: launcher: notes: %zu at size %d and width %d, the status line at y %d, ADD FROM MY DISC at %d, "
        "OK at "
        "%d, %s\n",
        l.notes_lines.size(), static_cast<int>(layout.size), static_cast<int>(layout.width),
        static_cast<int>(layout.status_y), static_cast<int>(layout.disc_y), static_cast<int>(layout.ok_y),
        layout.fits ? "above the buttons" : "into the buttons");
    // disc_y is -1 when nothing is missing from the game's files, and then the button is not made.
    if (layout.disc_y >= 0) add_button(l, 20, "disc", "ADD FROM MY DISC", kDiscSub, true);
    add_button(l, 32, "foot", "OK", "", true);
    return -1;
}

// Asks the file system, so two spellings of one folder count as the same. An error, for instance
// when the folders do not exist, gives false rather than a guess.
bool same_folder(const std::string& a, const std::string& b) {
    std::error_code ec;
    const bool same = fs::equivalent(platform::u8path(a), platform::u8path(b), ec);
    return !ec && same;
}

std::int32_t build_data(Launcher& l) {
    add_button(l, 41, "plates", "MOVE IT TO ANOTHER FOLDER",
               "Copied, checked, then switched. The old copy goes only if you say so", true);
    const std::string usual = l.current_game == 1 ? expansion_usual_folder() : usual_data_folder("Korvash 3");
    const std::string current = l.current_game == 1 ? expansion_data_folder(l) : current_data_folder(l);
    // The plain text comparison backs up same_folder: two identical paths to a folder that does
    // not exist yet fail the file system's test but are still the usual folder, so no move back is
    // offered.
    if (!usual.empty() && !same_folder(usual, current) && usual != current)
        add_button(l, 42, "plates", "MOVE IT BACK TO THE USUAL FOLDER", "", true);
    add_button(l, 12, "foot", "BACK", "", true);
    return -1;
}

// Offers at most four found copies. The action is 160 plus the position in found_copies, so 160 to
// 163 stand for the first four, and the list must not be reordered between this build and the
// press.
std::int32_t build_copies(Launcher& l) {
    const std::size_t shown = std::min<std::size_t>(l.found_copies.size(), 4);
    for (std::size_t k = 0; k < shown; ++k) {
        const ReportedCopy& copy = l.found_copies[k];
        std::string words = (l.current_game == 0 ? "Korvash 3 " : "Varrow's Reach ") + copy.data;
        words += copy.missing.empty() ? std::string(kDot) + "nothing missing"
                                      : std::string(kDot) + "missing: " + join_commas(copy.missing);
        // The copy in use is shown but off, since choosing it again would change nothing. The
        // label is a folder, so a short log_name such as "COPY 2" stands for it in the log.
        LauncherButton& b =
            add_button(l, 160 + static_cast<std::int32_t>(k), "copies", copy.folder,
                       copy.in_use ? std::string("IN USE") + kDot + words : words, !copy.in_use);
        b.log_name = copy.in_use ? "IN USE" : "COPY " + std::to_string(k + 1);
    }
    add_button(l, 168, "pick", "PICK A FILE", "An image, a .zip, or Korv3.exe", true);
    add_button(l, 35, "pick", "PICK A FOLDER", "An installed copy's, or the disc's", true);
    add_button(l, 12, "foot", "BACK", "", true);
    return -1;
}

// The uninstall question's answers on the game page.
void game_page_question(Launcher& l, std::int32_t g) {
    const std::string files = launcher_game_files(l, g);
    // For games 0 and 1 without removable files the promise is left out here; compose_game
    // explains on its own line when the remake keeps those files needed.
    add_button(l, 186, "plates", "UNINSTALL", files.empty() && g <= 1 ? "" : "Your game files stay", true);
    // Offered only when launcher_game_files names something to remove, so the button never stands
    // there with nothing behind it.
    if (!files.empty())
        add_button(l, 187, "plates", "UNINSTALL AND REMOVE GAME FILES",
                   "Your pilots, saves, settings and mods still stay", true);
    add_button(l, 12, "foot", "KEEP IT", "", true).log_name = "KEEP IT";
}

// The two lines of the GAME FILES row; false when the page has no such row.
bool game_files_texts(const Launcher& l, std::int32_t g, std::string& first, std::string& second) {
    const tolvek::KitAnswer* answer = answer_of(l, g);
    const bool serves = answer && answer->setup > 0;
    const std::string not_yet = "Not found yet";
    const std::string finds = "PLAY finds them, or pick them here";
    // Korvash 3 is answered before the program test, so its row exists even with no separate
    // program found. For the other games a missing program means no row.
    if (g == 0) {
        first = l.korv3_install_known ? with_lacks(version_with_data("Korvash 3", l.korv3_install_data),
                                                   l.korv3_music_lacking, "movies", l.korv3_movies_lacking)
                                      : not_yet;
        second = l.korv3_install_known ? l.korv3_install_folder : finds;
        return true;
    }
    if (game_program(l, g).empty()) return false;
    if (g == 1) {
        first = l.vr_folder.empty() ? not_yet
                                    : with_lacks(version_with_data("Varrow's Reach", l.vr_data_words),
                                                 l.vr_music_lacking, "sounds", l.vr_sounds_lacking);
        second = l.vr_folder.empty() ? finds : l.vr_folder;
        return true;
    }
    if (g == 2) {
        if (l.kv1_data_folder.empty()) {
            first = not_yet;
            second = serves ? "Your Korvash (1989): PLAY finds it, or pick it here"
                            : "Update Korvash 1 Remake to set up your Korvash (1989)";
        } else {
            first = "Korvash (1989)";
            second = l.kv1_data_folder;
        }
        return true;
    }
    // The last case covers games 3 and up, whose facts come from the kit answer alone. A ready
    // answer with no data words still gets a general first line, so the row is never blank there.
    if (answer && answer->files_state == tolvek::FilesState::ready && answer->note != kFoundNotSetUp) {
        first = answer->data.empty() ? std::string("Your copy of the game") : answer->data;
        second = answer->where;
    } else {
        first = not_yet;
        second = serves ? finds : "PLAY finds them";
    }
    return true;
}

// The page of catalog game l.game: where its game files are, each copy of it
// with its buttons, the links and BACK; or, once UNINSTALL was pressed, the
// question's answers.
std::int32_t build_game(Launcher& l) {
    const std::int32_t g = l.game;
    // l.game indexes the per-game arrays below, so an out-of-range number leaves before any of
    // them is read.
    if (g < 0 || g >= game_slots()) return -1;
    const std::size_t i = static_cast<std::size_t>(g);
    const std::string key = upgrades::update::catalog_game(g).key;
    // The linked copy may have changed since it was settled: what its UNINSTALL would do is
    // worked out again for every rebuild of its page.
    l.game_uninstaller[i] = l.linked_program[i].empty()
                                ? GameUninstaller{}
                                : action_steps().uninstall_plan_of(l.linked_program[i], g);
    // Cleared before the question is handled, so the answers are not shown beside rows from the
    // page as it was. The row helpers below append to an empty list.
    l.rows.clear();
    if (l.uninstall_asked) {
        game_page_question(l, g);
        return -1;
    }
    std::string first, second;
    if (game_files_texts(l, g, first, second)) {
        add_row(l, "GAME FILES", first, second);
        const tolvek::KitAnswer* answer = answer_of(l, g);
        // CHANGE is left out when the game's kit answer has no setup, as there would be nothing to
        // take the picked files.
        if (g == 0 || g == 1 || (answer && answer->setup > 0)) add_row_button(l, 183, "CHANGE", "GAME FILES");
    }
    // The kind says which copy is in use, and that one is listed first. With 3 it is the linked
    // copy and the launcher's own copy may follow; with 2 the order is reversed; with 1 the
    // program belongs to this package; anything else counts as not installed.
    switch (l.install_kind[i]) {
        case 3:
            linked_copy_row(l, "INSTALLED GAME", "linked", g);
            if (l.in_games_folder[i]) launcher_copy_row(l, "OTHER COPY", g, key);
            break;
        case 2:
            launcher_copy_row(l, "INSTALLED GAME", g, key);
            if (!l.linked_program[i].empty()) linked_copy_row(l, "OTHER COPY", "linked, not in use", g);
            break;
        case 1:
            add_row(l, "INSTALLED GAME",
                    first_capital(version_prefix(kLauncherVersion) + "part of this package"),
                    game_program(l, g));
            break;
        default: {
            const bool out = release_state(l, g) == 3;
            add_row(l, "INSTALLED GAME", "Not installed",
                    out ? "Version " + tag_version_text(release_tag(l, g)) + " is available" : std::string());
            if (out) {
                add_row_button(l, 110 + g, "DOWNLOAD", "");
                // Styles the DOWNLOAD button through the end of the list, so it must directly
                // follow the call that added it.
                l.buttons.back().kind = "amber";
            }
            break;
        }
    }
    // A game that is part of the package gets no ways to link or install another copy. For the
    // others both buttons go off while a job runs.
    if (l.install_kind[i] != 1) {
        const bool idle = !job_running(l);
        add_button(l, 180, "links",
                   l.linked_program[i].empty() ? "LINK A COPY ALREADY INSTALLED" : "LINK ANOTHER COPY", "",
                   idle)
            .kind = "flat";
        add_button(l, 130, "links", "INSTALL FROM A DOWNLOADED FILE", "", idle).kind = "flat";
    }
    add_button(l, 12, "foot", "BACK", "", true);
    return -1;
}

// The position is the screen's number, so the order must follow the screen_ constants. screen_id
// gives "main" for a number outside the list.
const char* const kScreenIds[] = {"main", "find",   "confirm", "work", "notes",
                                  "data", "update", "copies",  "game"};

}  // namespace

const char* screen_id(std::int32_t screen) {
    return screen >= 0 && screen < static_cast<std::int32_t>(std::size(kScreenIds)) ? kScreenIds[screen]
                                                                                    : "main";
}

// Finds the game named in the header, or -1 for none. The usual answer is the kit game, or
// current_game when there is none; screens about the launcher itself give -1, and those about an
// install, a place or a game page name that game instead.
std::int32_t header_game(const Launcher& l) {
    const std::int32_t fallback = l.kit_game >= 0 ? l.kit_game : static_cast<std::int32_t>(l.current_game);
    switch (l.screen) {
        case screen_main:
        case screen_update:
            return -1;
        case screen_confirm:
            switch (l.question_kind) {
                case 4:
                case 6:
                    return -1;
                case 7:
                    return l.place_game;
                case 8:
                    return l.current_game;
                default:
                    return fallback;
            }
        case screen_work:
            // Work may already be gone while its screen is still up, and then the usual answer
            // serves.
            if (!l.work) return fallback;
            switch (l.work->kind) {
                case WorkKind::update:
                case WorkKind::check_file:
                    return -1;
                case WorkKind::install_game:
                    return l.installing_game;
                case WorkKind::uninstall:
                    return l.game;
                default:
                    return fallback;
            }
        case screen_game:
            return l.game;
        default:
            return fallback;
    }
}

// Rebuilds everything a screen change makes stale. The state left from other screens is reset
// first because the builders and header_game read it; then the old buttons go, one builder appends
// new ones, and the result is logged.
void build_screen(Launcher& l) {
    if (l.screen == screen_main || l.screen == screen_game) l.kit_game = -1;
    if (l.screen == screen_main) l.back_to_game = -1;
    // Leaving the main screen closes the update question, so it does not reappear on return.
    if (l.screen != screen_main) l.update_offer_open = false;
    // The builders only append, and they take focus positions from the list's size, so it has to
    // be empty before they run.
    l.buttons.clear();
    l.needs_redraw = true;

    std::int32_t focus = -1;
    switch (l.screen) {
        case screen_main:
            focus = build_main(l);
            break;
        case screen_find:
            focus = build_find(l);
            break;
        case screen_confirm:
            focus = build_confirm(l);
            break;
        case screen_work:
            add_button(l, 31, "foot", "CANCEL", "", true);
            break;
        case screen_notes:
            focus = build_notes(l);
            break;
        case screen_data:
            focus = build_data(l);
            break;
        case screen_update:
            add_button(l, 80, "foot", "UPDATE", "", true);
            add_button(l, 81, "foot", "BACK", "", true);
            break;
        case screen_copies:
            focus = build_copies(l);
            break;
        case screen_game:
            focus = build_game(l);
            break;
        default:
            break;
    }

    std::string names;
    for (const LauncherButton& b : l.buttons) {
        if (!names.empty()) names += ", ";
        names += b.log_name.empty() ? b.label : b.log_name;
    }
    std::printf("kv3: launcher: screen %s: %s\n", screen_id(l.screen), names.c_str());
    const std::int32_t g = header_game(l);
    if (g >= 0 && g < game_slots())
        std::printf("kv3: launcher: header %s\n", upgrades::update::run_game(g).heading.c_str());

    // Hover and focus are positions in the button list. The old ones would point at unrelated
    // buttons now, so hover is dropped and focus takes the builder's choice, where -1 means none.
    l.hover = -1;
    l.focus = focus;
    l.press_outside = false;
}

}  // namespace sdlfe
