#pragma once
// What each launcher screen offers and shows. build_screen rebuilds the
// launcher's own lists (its buttons, the main screen's panels, the game page's
// rows) whenever the launcher's state changes; build_dialog_screens copies
// them every frame into a fresh UiScreen with the screen's header, words,
// paths, progress and lines. Neither touches the view: texts are measured
// through the launcher's two Text measurers only.
//
// Catalog games are this run's (upgrades::update::run_games): 0 Korvash 3,
// 1 Varrow's Reach, 2 the first game's remake, 3 its rebuild, 4 and 5 the third
// game's rebuild and remake, then up to four more.

#include <cstdint>
#include <string>
#include <vector>

#include "sdlfe/launcher/launcher_record.h"
#include "sdlfe/launcher_ui/ui_screen.h"
#include "tolvek/updater/setup_message.h"

namespace sdlfe {

// Puts build_screen and build_dialog_screens into launcher_steps().
void use_launcher_screens();

// Rebuilds the current screen's buttons (and the main screen's panels), logs
// "kv3: launcher: screen %s: %s" and sets the focus; hover -1.
void build_screen(Launcher& l);
// The current screen for the view, from the launcher's lists and state; the
// launcher is not changed.
UiScreen build_dialog_screens(const Launcher& l);

// The screen's id: "main", "find", "confirm", "work", "notes", "data",
// "update", "copies", "game" (an unknown number: "main").
const char* screen_id(std::int32_t screen);
// The catalog game the current screen is about, -1 for none.
std::int32_t header_game(const Launcher& l);

// --- entry texts ---

// One entry of the main screen's list.
struct GameEntry {
    std::vector<std::string> lines;
    std::vector<std::uint64_t> line_marks;  // one a line: the keep count of its fitting
    std::int32_t action = 0;
    std::string button = "PLAY";
    std::string name;  // the catalog game's button text
    bool on = true;
    bool soon = false;       // not out yet: its panel is drawn inactive
    std::int32_t game = -1;  // the catalog game of an installed game, else -1
};

// The separator of a status and a version: a space, U+00B7 and a space.
inline constexpr const char* kDot = " \xC2\xB7 ";

void status_words(const Launcher& l, std::int32_t g, GameEntry& e, const std::string& button_text);
void not_installed_entry(const Launcher& l, GameEntry& e, std::int32_t g, const std::string& button_text);
void coming_later_entry(GameEntry& e, std::int32_t action, const std::string& button_text);
void update_ready_line(const Launcher& l, GameEntry& e, std::int32_t g);
void fit_line_marks(GameEntry& e);
std::vector<std::string> split_status(const std::string& status, const std::string& folder);
std::string needs_note(const Launcher& l);
std::string copy_description(const std::string& data, const std::string& program);
std::string official_or_modified(const std::string& data, const std::string& program, bool expansion);
std::string join_entry_lines(const std::vector<GameEntry>& entries, std::size_t index);
std::string version_prefix(const std::string& tag);
std::string first_capital(std::string text);

// What the screens read of catalog game g, under the record's names.
bool job_running(const Launcher& l);
std::int32_t release_state(const Launcher& l, std::int32_t g);
const std::string& release_tag(const Launcher& l, std::int32_t g);
bool beside_program(const Launcher& l, std::int32_t g);
// The status answer of g's program, or nullptr while it has not come.
const tolvek::KitAnswer* answer_of(const Launcher& l, std::int32_t g);
// The catalog games ready to update: lookups on, not part of this package,
// installed, and a newer release out.
std::vector<std::int32_t> games_ready_to_update(const Launcher& l);

// --- rows and buttons ---

// Appends a row to `rows` with its text and path lines; its buttons are the
// group "r" + its position.
void add_row(Launcher& l, const std::string& title, const std::string& text, const std::string& path);
// Appends a "flat" button to the last row, on while no job runs.
void add_row_button(Launcher& l, std::int32_t action, const std::string& label, const std::string& log_name);
// The row of the copy the launcher installed, with UNINSTALL.
void launcher_copy_row(Launcher& l, const std::string& title, std::int32_t g, const std::string& folder_name);
// The row of a linked copy, with UNLINK and, when it can be uninstalled, UNINSTALL.
void linked_copy_row(Launcher& l, const std::string& title, const std::string& words, std::int32_t g);
// CHANGE FOLDER, DOWNLOAD and BACK of the download-place question; the
// position of DOWNLOAD goes into `download_at`.
void place_buttons(Launcher& l, std::int32_t& download_at);
// The folder of game files the launcher made for game 0 or 1, or empty.
std::string launcher_game_files(const Launcher& l, std::int32_t g);
// The current game's program answers setup requests.
bool current_serves_setup(const Launcher& l);

// --- notes layout ---

struct NotesLayout {
    std::int32_t size = 0;
    std::int32_t gap = 0;
    std::int32_t width = 0;
    std::int32_t status_y = 0;
    std::int32_t disc_y = -1;
    std::int32_t ok_y = 0;
    bool fits = false;
};

void notes_layout(const Launcher& l, NotesLayout& layout);

// --- composition ---

// "Using Korvash 3 <data> at <folder>" with what it lacks.
std::string using_words(const Launcher& l);

// --- reported copies and game arguments ---

// A setup message that names a copy becomes one element of found_copies, logged.
void take_reported_copy(Launcher& l, const tolvek::SetupMessage& message);
// The arguments with game g's own appended (a negative g: the current game).
std::vector<std::string> add_game_args(const Launcher& l, std::vector<std::string> args, std::int32_t g);

}  // namespace sdlfe
