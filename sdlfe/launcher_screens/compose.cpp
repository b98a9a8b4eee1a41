// Every frame's screen for the view: the launcher's buttons, rows and panels
// copied in, the header, and each screen's words, paths, progress and lines;
// and the notes layout that places the notes above their buttons.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/shown_path.h"
#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/launcher/launcher.h"
#include "sdlfe/launcher_screens/screens.h"
#include "upgrades/update/game_check.h"
#include "upgrades/update/run_games.h"

namespace sdlfe {

namespace {

// Must equal the text of the same name in build_screen.cpp: there it decides which find buttons
// appear, here whether the files are called in use.
constexpr const char* kFoundNotSetUp = "found by the search, not set up yet";

// Gives 0 without a text drawer, which the header below then treats as a short heading.
int title_width(const Launcher& l, const std::string& text, int size) {
    return l.title_text.ui ? l.title_text.ui->text_width(text, size, false) : 0;
}

int title_line(const Launcher& l, int size) {
    return l.title_text.ui ? l.title_text.ui->line_height(size, false) : 0;
}

// Changes plain a to z only. Bytes of accented or other non-ASCII letters pass through untouched,
// so UTF-8 text stays valid.
std::string upper_bytes(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The confirm screen's question: its variant, title, words and path.
void compose_confirm(const Launcher& l, UiScreen& s) {
    s.words = l.question;
    s.variant = "ask";
    if (l.question_kind == 7) {
        const std::int32_t g = l.place_game;
        // Without a valid game the screen keeps the plain question set just above.
        if (g < 0 || g >= game_slots()) return;
        s.variant = "place";
        s.title = "DOWNLOAD " + upper_bytes(upgrades::update::catalog_game(g).name) + " " +
                  upgrades::update::tag_version_text(release_tag(l, g)) + "?";
        s.words =
            "The game and its game files go into this folder. Your pilots, saves, settings and mods stay in "
            "your "
            "user folder.";
        // The folder the install itself will use, so the question names where the game goes.
        const std::string folder = l.place_folder.empty()
                                       ? l.games_folder + "/" + upgrades::update::catalog_game(g).key
                                       : action_steps().game_folder_for_pick(l.place_folder, g);
        s.path = l.title_text.fit(platform::shown_path(folder), 14, 440, 3);
        return;
    }
    // Drops the launcher's message that build_dialog_screens put in the status. The place question
    // returned earlier and so keeps it.
    s.status.clear();
    if (l.question_kind == 1) {
        s.variant = "found";
        s.title = "USE THESE GAME FILES?";
        s.path = "Into " + l.title_text.fit(l.files_into, 14, 440, 3);
    } else if (l.question_kind == 4 || l.question_kind == 6) {
        s.variant = "ask long";
    } else if (l.question_kind == 8) {
        s.variant = "nomusic";
        s.title = "NO MUSIC ADDED";
    }
}

// The game page's uninstall question and its lines, all fitted to the page.
void compose_game(const Launcher& l, UiScreen& s) {
    const std::int32_t g = l.game;
    if (g < 0 || g >= game_slots()) return;
    const std::size_t i = static_cast<std::size_t>(g);
    if (l.uninstall_asked) {
        const std::string name = upper_bytes(upgrades::update::catalog_game(g).name);
        // A game with its own recorded parent folder is removed from there, the rest from the
        // common games folder; the game's key is the last part of the path in both cases.
        const std::string root = l.game_folder[i].empty() ? l.games_folder : l.game_folder[i];
        const std::string folder = platform::shown_path(root + "/" + upgrades::update::catalog_game(g).key);
        s.variant = "ask";
        s.title = "UNINSTALL " + name + "?";
        const GameUninstaller& plan = l.game_uninstaller[i];
        std::string first;
        // When the uninstall is of a linked copy, the plan worked out by build_game at the last
        // rebuild says how: kind 1 runs the copy's own uninstaller, other kinds move it to the
        // trash. The paths are fitted to less than the line's 480 to leave room for the words
        // around them.
        if (l.uninstall_unlinks)
            first = plan.kind == 1 ? "Runs its own uninstaller: " + l.title_text.fit(plan.first, 13, 320, 3)
                                   : "Moves " + l.title_text.fit(plan.first, 13, 340, 3) + " to the trash";
        else
            first = "Removes " + l.title_text.fit(folder, 13, 400, 3);
        s.lines.push_back(UiLine{first, "", 0});
        const std::string files = launcher_game_files(l, g);
        // With removable game files the line names them. Otherwise, for games 0 and 1, an
        // installed remake is given as the reason they stay.
        if (!files.empty())
            s.lines.push_back(UiLine{"Its game files: " + l.title_text.fit(files, 13, 400, 3), "dim", 0});
        else if (g <= 1 && !game_program(l, 2).empty())
            s.lines.push_back(UiLine{"Korvash 1 Remake plays these game files too, so they stay.", "dim", 0});
        s.lines.push_back(UiLine{l.in_games_folder[i] && !l.linked_program[i].empty()
                                     ? "Your other copy, pilots, saves, settings and mods stay."
                                     : "Your pilots, saves, settings and mods stay.",
                                 "dim", 0});
    }
    if (s.lines.size() > 3) s.lines.resize(3);
    // A last fit of whole lines, after the three-line limit, for those whose words and path
    // together still run too long.
    for (UiLine& line : s.lines) line.text = l.title_text.fit(line.text, 13, 480, 0);
    s.status = l.title_text.fit(l.message, 13, 480, 0);
}

void compose_main(const Launcher& l, UiScreen& s) {
    s.package = "Vornhold launcher " + upgrades::update::strip_v(kLauncherVersion);
    const upgrades::update::Verdict* v = l.latest_verdict.get();
    // The version is shown on every main screen; the question needs both the open flag and a newer
    // release, so a verdict that changed meanwhile shows no empty offer.
    if (!l.update_offer_open || !v || v->kind != upgrades::update::Verdict::Kind::newer) return;
    s.variant = "updates";
    s.title = "UPDATE NOW?";
    s.lines.push_back(UiLine{"Vornhold launcher " + upgrades::update::strip_v(v->release.tag), "", 0});
    // Uses the same list that decides whether UPDATE ALL is added, so the games named are the ones
    // behind that button.
    for (const std::int32_t g : games_ready_to_update(l))
        s.lines.push_back(UiLine{
            upgrades::update::run_game(g).name + " " + upgrades::update::tag_version_text(release_tag(l, g)),
            "", 0});
}

void compose_find(const Launcher& l, UiScreen& s) {
    if (l.kit_game >= 0)
        s.words = l.kit_answer.find_words;
    else if (l.current_game == 0)
        s.words =
            "Korvash 3 needs your own copy of the game: your disc, a disc image or download (.iso, .cue, "
            ".zip), or "
            "the folder where it's installed. An installed copy is played where it is and never changed; a "
            "disc, "
            "image or download is copied into the game's folder.";
    else
        s.words =
            "Varrow's Reach needs your own copy of the game. Show us its disc, a disc image or download "
            "(.iso, .cue, "
            ".zip), or a folder where it's installed. We copy what the game needs into its own user folder; "
            "your "
            "disc and any installed copy are left untouched.";
    // A waiting message is already in the status and matters more than the line about files in
    // use.
    if (!l.message.empty()) return;
    s.status_kind = "use";
    std::string use;
    if (l.kit_game >= 0) {
        const tolvek::KitAnswer* a = answer_of(l, l.kit_game);
        // With data words the line reads "In use: ", the words, a comma and the place; without
        // them the place follows directly, with no stray comma.
        if (a && a->files_state == tolvek::FilesState::ready && a->note != kFoundNotSetUp)
            use = "In use: " + (a->data.empty() ? std::string() : a->data + ", ") + a->where;
    } else if (l.current_game != 1 && l.korv3_install_known) {
        use = using_words(l);
    }
    // The expansion's line about its copy in use is the expansion copy's own
    // words; until they are known the status stays empty.
    s.status = use.empty() ? use : l.title_text.fit(use, 13, 480, 0);
}

void compose_work(const Launcher& l, UiScreen& s) {
    own::Progress p;
    if (l.work) {
        p = l.work->progress();
        s.title = l.work->title();
    }
    // The bar is held between 0 and 1 whatever the work reports. The percentage is rounded to the
    // nearest whole number: 0.456 gives "46%".
    s.fraction = static_cast<float>(std::clamp(p.fraction, 0.0, 1.0));
    s.percent = std::to_string(std::lround(p.fraction * 100.0)) + "%";
    s.stage = p.stage;
    s.message = p.detail;
}

void compose_notes(const Launcher& l, UiScreen& s) {
    NotesLayout layout;
    // Worked out afresh from the same state build_notes used, so the text size and width suit the
    // buttons already placed.
    notes_layout(l, layout);
    s.notes = l.notes_lines;
    s.notes_size = layout.size;
    s.notes_width = layout.width;
    s.notes_gap = layout.gap;
    s.notes_line = title_line(l, layout.size);
}

void compose_update(const Launcher& l, UiScreen& s) {
    const std::string version = l.verdict ? upgrades::update::strip_v(l.verdict->release.tag) : std::string();
    s.title = "VORNHOLD LAUNCHER " + version;
    s.notes = l.update_lines;
    // A message, once there is one, takes the place of the question.
    if (!l.message.empty()) {
        s.words = l.message;
    } else {
        s.words =
            "Update the launcher to " + version + "? Your games, mods, pilots, saves and settings are kept.";
        s.status_kind = "good";
    }
}

}  // namespace

std::string using_words(const Launcher& l) {
    std::string words =
        "Using Korvash 3 " + l.korv3_install_data + " at " + platform::shown_path(l.korv3_install_folder);
    // Both gaps are tested together first, so a copy lacking movies and music gets one sentence
    // instead of two.
    if (l.korv3_movies_lacking && l.korv3_music_lacking)
        words += ". No movies or music.";
    else if (l.korv3_movies_lacking)
        words += ". No movies.";
    else if (l.korv3_music_lacking)
        words += ". No music.";
    return words;
}

// Finds the largest text that keeps the notes and the status line above the buttons. Sizes are
// tried in turn and the first that fits is kept; if none does, the last one stays with fits false,
// so callers still get a usable layout.
void notes_layout(const Launcher& l, NotesLayout& layout) {
    struct Candidate {
        int size;
        int width;
    };
    // The order is the preference: the text is first allowed to grow wider at size 14, and only
    // then made smaller at full width.
    static constexpr Candidate kCandidates[] = {{14, 470}, {14, 600}, {14, 700},
                                                {13, 700}, {12, 700}, {11, 700}};
    const bool warn = l.current_game == 1 ? (l.vr_music_lacking || l.vr_sounds_lacking)
                                          : (l.korv3_music_lacking || l.korv3_movies_lacking);
    // Lines to reserve for the status: one for a warning about missing parts, or as many as the
    // message wraps to, whichever is more. A warning with a three-line message reserves 3, not 4.
    int s = warn ? 1 : 0;
    if (!l.message.empty()) {
        std::vector<std::string> lines;
        l.title_text.wrap(lines, l.message, 13, 480);
        s = std::max(s, static_cast<int>(lines.size()));
    }
    const int status_block = s * title_line(l, 13);
    layout.ok_y = 384;
    layout.disc_y = warn ? 318 : -1;
    // The room ends 6 above the topmost button: 312 for the disc button at 318, or 378 for OK at
    // 384.
    const int room = warn ? 312 : 378;
    const int margins = s != 0 ? 170 : 162;
    for (const Candidate& c : kCandidates) {
        layout.size = c.size;
        layout.width = c.width;
        layout.gap = c.size >= 14 ? 14 : c.size >= 12 ? 10 : 7;
        int height = 0;
        for (const std::string& note : l.notes_lines) {
            std::vector<std::string> lines;
            l.title_text.wrap(lines, note, c.size, c.width);
            height += static_cast<int>(lines.size()) * title_line(l, c.size) + layout.gap;
        }
        // Each note added a gap after itself, so the last one is taken off. Three one-line notes
        // at size 14, with a line height of 20, make 102; with margins of 162 the status starts at
        // 102 + 162 - 14 = 250.
        layout.status_y = height + margins - layout.gap;
        layout.fits = room >= layout.status_y + status_block;
        if (layout.fits) break;
    }
}

// Builds a fresh screen from the launcher without changing it. The parts common to all screens are
// filled first, and the compose function for the current screen then overrides what it needs, so
// that order matters for the status and the words.
UiScreen build_dialog_screens(const Launcher& l) {
    UiScreen s;
    s.screen = screen_id(l.screen);
    for (std::size_t k = 0; k < l.buttons.size(); ++k) {
        const LauncherButton& b = l.buttons[k];
        // Buttons are sorted into groups, but each carries its position in l.buttons, which ties
        // it back to the launcher's list. A null kind becomes an empty string.
        s.buttons[b.group].push_back(
            UiButton{static_cast<std::int32_t>(k), b.label, b.sub, b.kind ? b.kind : "", b.on, b.keep});
    }
    s.rows = l.rows;
    for (UiPanel& row : s.rows) {
        for (UiLine& line : row.lines)
            line.text = l.body_text.fit(line.text, 12, 386, static_cast<std::size_t>(std::max(line.keep, 0)));
    }
    s.panels = l.panels;
    s.status = l.message;
    s.status_kind = l.message_good ? "good" : "bad";

    const std::int32_t g = header_game(l);
    s.heading = "VORNHOLD";
    s.head = l.screen == screen_main ? "main" : "launcher";
    if (g >= 0 && g < game_slots()) {
        const upgrades::update::CatalogGame& game = upgrades::update::run_game(g);
        // When the launcher was opened to choose files the game's own heading and badge take over
        // the header; otherwise the game is named beside the launcher's heading.
        if (l.opts.choose_files) {
            s.head = "game";
            s.heading = game.heading;
            s.badge = (game.heading_badge.empty() ? game.badge : game.heading_badge) + "?64";
            // A heading of 521 or more at size 36 takes the long form.
            s.heading_kind = title_width(l, game.heading, 36) < 521 ? "own" : "own long";
        } else {
            s.game = game.heading;
            s.heading_kind = "with";
        }
    }

    switch (l.screen) {
        case screen_main:
            compose_main(l, s);
            break;
        case screen_find:
            compose_find(l, s);
            break;
        case screen_confirm:
            compose_confirm(l, s);
            break;
        case screen_game:
            compose_game(l, s);
            break;
        case screen_work:
            compose_work(l, s);
            break;
        case screen_notes:
            compose_notes(l, s);
            break;
        case screen_data:
            s.words = "Your settings, pilots, saved games and converted movies are in:";
            s.path = l.title_text.fit(l.current_game == 1 ? l.opts.vr_data_folder : l.opts.data_folder, 14,
                                      480, 0);
            break;
        case screen_update:
            compose_update(l, s);
            break;
        case screen_copies:
            s.title = l.current_game != 0 ? "VARROW'S REACH ON THIS COMPUTER" : "KORVASH 3 ON THIS COMPUTER";
            s.words = "Pick the copy to use: it is copied into the game's folder, with its music and movies.";
            break;
        default:
            break;
    }

    // The remedy shows only while the message it belongs to is still up; once another message
    // replaces it, the advice goes too.
    if (l.picker_open)
        s.picker = l.picker_folder ? "Opening the folder picker..." : "Opening the file picker...";
    else if (!l.picker_remedy.empty() && !l.message.empty() && l.message == l.picker_remedy_for)
        s.picker = l.picker_remedy;
    return s;
}

// Hands both screen functions to the launcher through its table of steps, so it has to run before
// a screen is built through that table.
void use_launcher_screens() {
    LauncherSteps& steps = launcher_steps();
    steps.build_screen = [](Launcher& l) { build_screen(l); };
    steps.build_dialog_screens = [](Launcher& l) { return build_dialog_screens(l); };
}

}  // namespace sdlfe
