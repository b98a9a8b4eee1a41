#pragma once
// The launcher's whole state in one record, made by launcher_main for one run
// and used by the main thread; the lookups, the status asks, the original-files
// lookup, the running job and the file picker's answer are the only places
// other threads write, each its own (see "Threads" below). The launcher's
// screens, actions and lookups take the record by reference; the steps the
// window loop calls and that those modules carry out are the table of
// launcher_steps.def, reached through launcher_steps().

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdlfe/launcher/work.h"
#include "sdlfe/launcher_ui/launcher_ui.h"
#include "sdlfe/launcher_ui/ui_screen.h"
#include "sdlfe/startup/launcher_options.h"
#include "tolvek/download/original_source.h"
#include "tolvek/updater/kit_answer.h"
#include "tolvek/updater/setup_message.h"
#include "upgrades/update/releases.h"
#include "upgrades/update/run_games.h"
#include "upgrades/update/verdict.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_AudioStream;
struct SDL_Process;
struct SDL_DialogFileFilter;

namespace sdlfe {

// What a look at a copy found; the look job fills it, the install job takes it.
struct LookResult;

namespace games {

// The check of a picked game download against the SHA256SUMS beside it.
struct FileCheck {
    std::int32_t state = 1;  // 1 not checked, 0 matches, 2 does not match
    std::string sha256;
    std::string text;  // the sentence for the user
};

// The outcome of an install into the games folder, from a release or a file:
// the install job fills it, the finishing step reads it after the job returned.
struct Done {
    bool ok = false;
    bool cancelled = false;  // the user cancelled during the download
    std::string message;     // one sentence for the user
    std::string program_path;
    upgrades::update::Game game = upgrades::update::kv3;
};

}  // namespace games

// The confirm screen's question whether to ask a picked program which game it
// is, and its yes.
inline constexpr std::int32_t kLinkQuestion = 9;
inline constexpr std::int32_t kAskProgram = 184;

// Per-game arrays hold this many catalog games.
inline constexpr int kGameSlots = 10;

// Screens by number.
enum LauncherScreen : std::int32_t {
    screen_main = 0,
    screen_find = 1,
    screen_confirm = 2,
    screen_work = 3,
    screen_notes = 4,
    screen_data = 5,
    screen_update = 6,
    screen_copies = 7,
    screen_game = 8,
};

// The launcher's own button: what the view shows and the action a press runs.
struct LauncherButton {
    std::int32_t action = 0;
    std::string group = "go";  // the UiScreen::buttons group
    std::string label;
    std::string sub;
    bool on = false;
    std::int32_t keep = 0;
    const char* kind = "plate";
    std::string log_name;  // empty: the label
};

// The menu sounds: two streams and their WAV data, both the record's.
struct LauncherSounds {
    SDL_AudioStream* hover = nullptr;
    SDL_AudioStream* click = nullptr;
    std::uint8_t* hover_data = nullptr;  // SDL's allocation
    std::uint8_t* click_data = nullptr;
    std::uint32_t hover_length = 0;
    std::uint32_t click_length = 0;

    LauncherSounds() = default;
    ~LauncherSounds() { clear(); }
    // Destroys the streams that exist and frees both data blocks.
    void clear();
    LauncherSounds(const LauncherSounds&) = delete;
    LauncherSounds& operator=(const LauncherSounds&) = delete;
};

// A catalog game's uninstaller as its entry names it: kind 0 when none was found.
struct GameUninstaller {
    std::int32_t kind = 0;
    std::string first;
    std::string second;
};

struct UpdateState {
    std::int32_t state = 0;  // 1 failed, 3 newer or nothing installed, 4 not newer
    upgrades::update::Release release;
    std::int32_t number = 0;
    std::string text;  // for the log
};

// The catalog games lookup: its thread writes the answers, then sets done.
struct GamesLookup {
    std::thread thread;
    std::atomic<bool> done{false};
    std::array<UpdateState, kGameSlots> answers;

    GamesLookup() = default;
    ~GamesLookup();  // joins the thread: there is no stop request
    GamesLookup(const GamesLookup&) = delete;
    GamesLookup& operator=(const GamesLookup&) = delete;
};

// The linked copies' lookup at the launcher's start: for each catalog game
// it was asked about, what the main thread read before the thread started
// (the game's "link_" and "unlinked_" lines, where to search) and what the
// thread found (the link's version, the copies the install search found).
// Asking a program for its version can take seconds (an AppImage), so the
// first frame is not held by it; the window loop takes the finds in once
// done is set.
struct LinkedCopy {
    std::string program;
    std::string version;
    std::string source;
};
struct LinkedFind {
    bool asked = false;
    std::string link;          // the "link_" line; empty: none
    bool link_running = false;  // the link names the running launcher
    std::string link_version;  // empty: the link is gone or not this game's
    std::string hint;          // the search's data folder
    bool registry = false;     // the search may look in the registry
    bool searched = false;
    std::vector<LinkedCopy> copies;
};
struct LinkedLookup {
    std::thread thread;
    std::atomic<bool> done{false};
    std::array<LinkedFind, kGameSlots> finds;
    bool games_lookup_after = false;  // the catalog games lookup waits for the finds

    LinkedLookup() = default;
    ~LinkedLookup();  // joins the thread: there is no stop request
    LinkedLookup(const LinkedLookup&) = delete;
    LinkedLookup& operator=(const LinkedLookup&) = delete;
};

struct UpdateAnswer {
    upgrades::update::Release release;
    std::string text;
};

// The launcher's own update lookup.
struct UpdateLookup {
    std::thread thread;
    std::atomic<bool> done{false};
    std::int32_t state = 2;
    UpdateAnswer answer;

    UpdateLookup() = default;
    ~UpdateLookup();
    UpdateLookup(const UpdateLookup&) = delete;
    UpdateLookup& operator=(const UpdateLookup&) = delete;
};

// A text measurer: the view and one of its two faces (0 title, 1 body).
// Before the view's font engine has started every width measures 0.
struct Text {
    LauncherUi* ui = nullptr;
    int font = 0;

    // The text shortened in its middle with "..." to `width` pixels at `size`
    // (fit_with_ellipsis, keeping `keep` leading bytes whole).
    std::string fit(const std::string& text, int size, int width, std::size_t keep) const;
    // Appends the text's lines wrapped into `width` pixels at `size`: runs of
    // spaces count as one, a line break ends a line (blank lines are kept), a
    // word wider than the width stands alone uncut, and only a line strictly
    // wider than the width breaks.
    void wrap(std::vector<std::string>& lines, const std::string& text, int size, int width) const;
};

// A copy of the current game's files that its program reported, or that the
// launcher found; the copies screen offers the first four.
struct ReportedCopy {
    std::string folder;
    std::string data = "unknown";  // what the copy's game data is
    bool in_use = false;
    std::vector<std::string> missing;

    bool operator==(const ReportedCopy&) const = default;
};

// An ask that waits for a game's program (or for the checks of candidate
// folders): what it asked for, and what its job found.
struct LookupAsk {
    std::int32_t game = -1;  // the catalog game asked
    bool play_after = false;  // the game starts once its files are installed
    std::vector<ReportedCopy> copies;
    tolvek::SetupMessage answer;  // the program's final answer
    bool answered = false;
    std::string look_after;  // a source the served kit looks at once the program described its files
};

// The launcher's record of a catalog game it installed (virirod-game.txt).
struct GameRecord {
    std::string game;  // the catalog key
    std::string tag;
    std::string file;
    std::string sha256;
    std::string from;
};

// Threads: the original-files lookup writes originals_new and originals_error
// under originals_lock, then originals_done; status thread N writes
// status_pending[N] and status_pending_ok[N]; the lookups write their own
// record, then its done flag; the job writes its own Work (and a lookup's job
// its LookupAsk, which the main thread reads after the join); the picker's answer
// comes under picker_lock. The main thread reads each only after its done flag
// and a join, or under the lock.
struct Launcher {
    explicit Launcher(const LauncherOptions& options);
    // Sets the closing flag first, then joins every thread before anything
    // they write is freed; a window handed to the game is left alone.
    ~Launcher();
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // Draws the current screen once more into an off-screen picture of the
    // layout's own size (854 x 480, whatever the window's) and writes it as a
    // BMP file at path; what the window shows is left as it was. A failure
    // writes nothing and is not reported.
    void save_shot(const std::string& path);

    // Pointer input and drawing
    bool press_outside = false;  // the press began outside every button: its release is ignored
    bool needs_redraw = false;

    // Original-files lookup
    std::thread originals_thread;
    std::mutex originals_lock;
    std::atomic<bool> originals_stop{false};
    std::atomic<bool> originals_done{false};
    std::vector<tolvek::OriginalSource> originals;
    std::vector<tolvek::OriginalSource> originals_new;  // under originals_lock
    std::string originals_error;                        // under originals_lock
    std::string originals_mark_folder;
    std::string original_download;
    bool originals_by_user = false;
    bool originals_running = false;
    bool originals_from_setting = false;

    LauncherOptions opts;

    // Window and interface
    SDL_Window* window = nullptr;  // owned until handed over
    SDL_Renderer* renderer = nullptr;
    LauncherUi ui;
    Text title_text{&ui, 0};
    Text body_text{&ui, 1};

    // Screen
    std::int32_t screen = screen_main;
    std::vector<ReportedCopy> found_copies;  // the copies screen's list
    std::vector<std::string> notes_lines;
    std::vector<LauncherButton> buttons;
    std::vector<UiPanel> panels;  // the main screen's, rebuilt with its buttons
    std::vector<UiPanel> rows;    // the game page's, keyed "r0", "r1" ...
    bool entries_logged = false;  // the main screen's entry lines are written once a run
    bool later_entries_logged = false;
    bool lookups_on = true;  // the catalog's releases are looked up this run
    std::int32_t hover = -1;
    std::int32_t focus = -1;
    std::int32_t frames = 0;
    bool vsync = false;
    std::int32_t frames_limit = 0;    // KV3_LAUNCHER_FRAMES
    bool frames_hold_checks = false;  // KV3_LAUNCHER_FRAMES_HOLD is "checks"
    double draw_ms = 0;
    double present_ms = 0;

    // The installs in use
    bool korv3_install_known = false;
    std::string korv3_install_folder;
    std::string korv3_install_data;
    std::string korv3_install_line;
    bool korv3_install_offer = false;
    std::string vr_folder;
    std::string vr_offered;
    // VARROW'S REACH was pressed before its copy was known: pressed again once one is settled.
    bool press_expansion_again = false;
    std::uint8_t current_game = 0;  // 0 Korvash 3, 1 Varrow's Reach
    bool vr_music_lacking = false;
    bool vr_sounds_lacking = false;

    // Updates and queues
    std::shared_ptr<upgrades::update::Verdict> verdict;  // the release the update screen shows
    std::vector<std::string> update_lines;
    std::shared_ptr<std::string> restart_program;  // started again after the launcher updated itself
    bool update_checking = false;
    // The launcher's own verdict as last taken in: its kind (0 newer, 1 newest,
    // 2 the check failed) and its sentence.
    std::int32_t launcher_verdict_kind = 0;
    std::string launcher_verdict_text;
    bool update_offer_open = false;
    bool nav_late_done = false;
    std::string update_error = "Could not check for updates";
    std::vector<std::int32_t> install_queue;
    bool update_after_queue = false;
    std::array<std::string, 4> more_game_program;  // catalog games 6 to 9

    // Served kits
    std::int32_t kit_game = -1;  // the catalog game whose program serves the find
    bool kit_play_after = false;
    tolvek::SetupMessage kit_answer;  // that program's answer, for the find screen
    std::shared_ptr<tolvek::SetupMessage> kit_look_result;  // the kit's look, filled by its job
    // What the running copies or kit-files ask found: its job fills it, its finish reads it after.
    std::shared_ptr<LookupAsk> lookup_ask;

    // Statuses
    std::array<tolvek::KitAnswer, kGameSlots> status;
    std::array<bool, kGameSlots> status_ok{};
    bool status_in_background = false;
    std::array<bool, kGameSlots> status_done{};
    std::array<std::thread, kGameSlots> status_thread;
    std::array<tolvek::KitAnswer, kGameSlots> status_pending;  // written by status thread N
    std::array<bool, kGameSlots> status_pending_ok{};
    // Set by status thread N when its answer is in status_pending (a status
    // asked after the start, which the window loop takes in).
    std::array<std::atomic<bool>, kGameSlots> status_pending_done{};
    std::int32_t status_limit_ms = 10000;  // how long a game's program may take over its status

    // Served jobs, linked games and the games folder
    bool served_running = false;
    std::int32_t served_game = 0;
    // The serving program's final answer: the served job fills it, the finish step reads it after.
    std::shared_ptr<tolvek::SetupMessage> served_message = std::make_shared<tolvek::SetupMessage>();
    std::string games_folder;
    std::array<std::string, kGameSlots> game_folder;  // kv3.cfg's "games_" + key
    std::int32_t place_game = -1;
    std::string place_folder;
    std::string kit_target_folder;
    std::string kit_plate_text;
    std::string files_into;
    std::array<bool, kGameSlots> in_games_folder{};
    std::array<GameRecord, kGameSlots> game_record;
    std::array<std::int32_t, kGameSlots> install_kind{};
    std::array<std::string, kGameSlots> linked_program;
    std::array<std::string, kGameSlots> linked_version;
    // The linked program was found by the search (a record or a setup's entry) and the player has not
    // chosen it yet: it is neither run nor asked for its status until then.
    std::array<bool, kGameSlots> link_found{};
    std::string link_pick;     // the pick a program to link was found in, while it is asked about
    std::string link_program;  // that program

    // Game page
    std::int32_t game = -1;
    bool uninstall_clears_install = false;
    bool uninstall_asked = false;
    bool uninstall_unlinks = false;
    std::array<GameUninstaller, kGameSlots> game_uninstaller;
    std::int32_t back_to_game = -1;
    std::array<UpdateState, kGameSlots> update_state;

    // Lookups
    std::unique_ptr<GamesLookup> games_lookup;
    std::unique_ptr<LinkedLookup> linked_lookup;
    std::unique_ptr<UpdateLookup> update_lookup;
    std::shared_ptr<upgrades::update::Verdict> latest_verdict;
    std::string file_check_path;
    std::shared_ptr<games::FileCheck> file_check;  // the running or last check of a picked download

    // The watched game and the program versions
    bool watch_to_end = false;
    std::string vr_data_words;
    std::vector<std::string> once_notes;
    std::array<std::string, 3> program_version;  // Korvash 3, the expansion, the first game
    std::vector<std::string> other_args;         // extra arguments for the expansion's program
    // kv3.cfg's "kv3_notes" and "vr_notes": the fingerprints of the notes last
    // shown before a start, read when the record is made.
    std::string kv3_notes_hash;
    std::string vr_notes_hash;
    bool movies_offered = false;  // the movies' conversion was offered once this run
    std::string game_name = "Korvash 3";
    SDL_Process* game_process = nullptr;  // owned
    std::uint64_t game_started_ns = 0;
    bool ready_timed_out = false;
    std::string game_says;
    double says_polled_ms = -1e9;
    std::string ready_file;
    bool kv1_known = false;
    std::string kv1_program;
    std::string kv1_data_folder;
    bool close_when_idle = false;

    // Message line
    std::string message;
    bool message_good = true;
    std::int32_t vulkan_check = 0;
    std::unique_ptr<Work> work;

    // File picker exchange
    std::mutex picker_lock;
    std::int32_t picker_purpose = 0;  // under picker_lock
    std::string picked_path;          // under picker_lock
    bool picker_answered = false;     // under picker_lock
    bool picker_cancelled = false;    // under picker_lock
    std::string picker_error;         // under picker_lock: why no picker opened (empty: it did)
    bool picker_open = false;
    std::uint64_t picker_asked_ns = 0;
    bool picker_focus_seen = false;
    bool picker_notice = false;
    bool picker_folder = false;
    // What to do instead when no picker could open, shown under the sentence
    // it followed (picker_remedy_for) while that sentence is on the status line.
    std::string picker_remedy;
    std::string picker_remedy_for;
    const SDL_DialogFileFilter* picker_filters = nullptr;
    std::int32_t picker_filter_count = 0;

    // Questions
    std::string question;
    std::string install_source;
    std::shared_ptr<LookResult> look_result;  // what the last look found, filled by its job
    bool files_from_find = false;
    std::string plate_name;
    std::string plate_pick_text;
    std::string move_to;
    std::string move_from;
    std::vector<std::string> move_lines;
    std::int32_t question_kind = 0;
    std::int32_t installing_game = -1;  // the catalog game of the running install job (-1: from a file)
    std::shared_ptr<games::Done> install_done;  // the latest install job's outcome
    bool go = false;
    bool go_now = false;
    bool pick_other = false;  // KV3_LAUNCHER_PICK_OTHER
    bool late_moves_made = false;  // KV3_LAUNCHER_NAV made after the first job (KV3_LAUNCHER_NAV_LATE)
    bool late_moves_due = false;   // those moves wait for the start's lookups to be taken in
    bool play_after_pick = false;
    bool notes_pending = false;
    bool notes_for_vr = false;
    bool game_files_shown = false;
    std::function<void(Launcher&)> after_convert;  // run once after the movies' conversion
    bool music_expected = false;
    std::int32_t music_state = 0;
    bool korv3_music_lacking = false;
    bool korv3_movies_lacking = false;

    // Outcome
    std::int32_t result = 0;
    std::string result_install;
    SDL_Window* handed_window = nullptr;
    bool quit = false;
    LauncherSounds sounds;
    bool sounds_on = false;
    bool sounds_tried = false;  // the menu sounds are loaded once a run, never again

    // The live-resize redraw is registered while the window exists.
    bool resize_watch = false;
};

// The number of catalog games this run fills, at most kGameSlots.
std::int32_t game_slots();

// The keys of the run's catalog games that get no slot: those beyond the
// first kGameSlots of its run list, and those the run list does not hold.
std::vector<std::string> games_left_out(const upgrades::update::RunGames& run);

// The last of the scripted starts: the look at the copy the command line
// names (played after with KV3_LAUNCHER_GO), then KV3_LAUNCHER_PICK's look.
void scripted_looks(Launcher& l);

// The program of catalog game g: the options' six, then the record's own.
const std::string& game_program(const Launcher& l, std::int32_t g);
// The same program's place, to be set (g within the catalog's games).
std::string& game_program_slot(Launcher& l, std::int32_t g);

// The current game's data folder: the expansion's when serving it.
std::string current_data_folder(const Launcher& l);

// The Korvash 3 game folder: the folder of the known install's program when it
// is a game folder, else the data folder.
std::string korv3_game_folder(const Launcher& l);

// Whether catalog game g's own program serves its setup (its status answered,
// setup above 0) and, with a folder given, its files are in that very folder
// (file identity; an error counts as no).
bool same_install(const Launcher& l, std::int32_t g, const std::string& folder);

// Appends a button; the caller may then set its kind and log name.
LauncherButton& add_button(Launcher& l, std::int32_t action, std::string group, std::string label,
                           std::string sub, bool on);

// Asks the file picker: ask_file for a file with the filters, ask_folder for a
// folder (the filters left as they are).
void ask_file(Launcher& l, std::int32_t purpose, const SDL_DialogFileFilter* filters, std::int32_t count);
void ask_folder(Launcher& l, std::int32_t purpose);

// The picker's answer, on whatever thread the system calls it: under
// picker_lock, answered with the first path, or cancelled for an empty list.
// A null list is the system's word that no picker could open: cancelled too,
// with the reason SDL gives kept in picker_error.
void picker_answer(Launcher& l, const char* const* paths);

// The message line's sentence when no picker could open: what the player can
// do instead for the purpose the picker was asked for.
std::string no_picker_text(std::int32_t purpose);

// The live-resize redraw, an SDL event watch while the window exists: on an
// exposed event that SDL marks as a live resize of the launcher's window it
// redraws, draws and presents, so the window keeps drawing while the system's
// resize loop holds the frame loop. Every event goes on.
void install_resize_watch(Launcher& l);
void remove_resize_watch(Launcher& l);

// The steps of launcher_steps.def.
struct LauncherSteps {
#define KV3_LAUNCHER_STEP(result, name, params, stand_in) std::function<result params> name;
#include "sdlfe/launcher/launcher_steps.def"
};

// The process's steps; every one starts as its stand-in. Filled before
// launcher_main runs and not changed while it runs.
LauncherSteps& launcher_steps();
// Puts every stand-in back.
void reset_launcher_steps();

}  // namespace sdlfe
