#pragma once
// The setup menu's state and operations (the menu's own files and its tests
// include this; the game sees only game_menu.h).

#include <SDL3/SDL.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sdlfe/setup_menu/game_menu.h"
#include "tolvek/kit/outcome.h"
#include "tolvek/kit/settings.h"
#include "tolvek/manifest/files_record.h"
#include "tolvek/updater/start_update_check.h"
#include "tolvek/updater/update_choices.h"
#include "tolvek/updater/update_decision.h"
#include "tolvek/updater/update_fetch.h"

namespace tolvek::sdl {

// The outside steps that the menu's workers, timings and starts go through:
// the kit's settings, the update check, the download's folder, the download,
// putting the update in place, and starting a worker thread. A menu takes a
// copy of menu_steps() when it is built, so a test stands in for the network,
// the updater, the settings or a refused thread by changing them first.
struct MenuSteps {
    std::function<SetupSettings()> settings;
    std::function<UpdateCheck(const UpdateSource&, std::string& log, const KeepGoing&)> check_update;
    std::function<std::string(const std::string& base, const UpdateSource&, std::string& error)> download_folder;
    std::function<bool(const UpdateSource&, const UpdateCheck&, const std::string& folder, const ProgressFunction&,
                       std::string& archive, bool& github, std::string& error, bool& stopped)>
        download;
    std::function<Outcome(const UpdateSource&, std::int32_t kind, const std::string& data_folder,
                          const std::string& archive, bool github, const std::string& version, const std::string& log)>
        apply;
    // Fetches the signed setup catalog and writes the kit's live values from it.
    std::function<bool(const std::vector<std::string>& catalogs, const std::vector<std::string>& keys,
                       const std::string& game_key, const std::string& kit_folder, bool allow_file,
                       const std::function<bool()>& go_on)>
        fetch_live;
    // Starts `body` on `thread`; false when the system gives no thread.
    std::function<bool(std::thread& thread, std::function<void()> body)> start_thread;
};
// The kit's own steps.
MenuSteps default_menu_steps();
// The steps the next menu is built with (the kit's own until changed).
MenuSteps& menu_steps();

struct GameMenu::Impl {
    struct Button {
        std::int32_t id = 0;
        float x = 0, y = 0, width = 0, height = 0;
        std::string label;
        std::int32_t pane = 0;
        bool primary = false;
    };
    struct TestKey {
        std::uint64_t at_ms = 0;
        std::string label;
        std::int32_t key = 0;
        std::uint16_t mods = 0;
    };
    struct Sound {
        SDL_AudioSpec spec{};
        std::uint8_t* samples = nullptr;
        std::uint32_t length = 0;
    };
    enum Work : std::int32_t { kNoWork = 0, kCheckWork = 1, kUpdateWork = 2 };
    // One folder that CHECK MY FILES compares with its record.
    struct CheckRoot {
        std::string label;
        std::string path;
    };
    // What the check found for one folder.
    struct CheckResult {
        std::string label;
        FilesCheck files;
        // The game's own check ran, because the folder had no record.
        bool own_check_run = false;
        std::vector<std::string> own_problems;
        // A record was written after the game's own check found nothing.
        bool record_written = false;
        // Why that record could not be written (empty when it was, or when none was tried).
        std::string record_error;
    };
    // One run of the file check; its destruction stops and joins the worker.
    struct CheckJob {
        std::thread thread;
        // Guards step, file, done, total and results.
        std::mutex mutex;
        std::atomic<bool> cancel{false};
        std::atomic<bool> finished{false};
        std::string step;
        std::string file;
        std::int32_t done = 0;
        std::int32_t total = 0;
        std::vector<CheckResult> results;

        CheckJob() = default;
        ~CheckJob();
        CheckJob(const CheckJob&) = delete;
        CheckJob& operator=(const CheckJob&) = delete;
    };
    using PadButton = std::pair<std::uint32_t, std::uint8_t>;
    // One text or filled rectangle of the drawing pass, as a recording kept
    // for the page tests receives it.
    struct Drawn {
        bool is_text = false;
        std::string text;
        std::int32_t size = 0;
        MenuColour colour;
        float x = 0, y = 0, width = 0, height = 0;
    };

    Impl(MenuHooks hooks_in, const Theme& game_theme);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // ---- Core ----
    void say(const std::string& text) const;
    void open(std::int32_t page_index);
    void close();
    void frame();
    void play(bool hover);
    void set_status(std::string text, std::uint8_t kind);
    // This copy's version: the update source's own tag, else the game's version text.
    std::string own_version() const;
    // The UPDATES heading's second line while an update is available.
    std::string update_line() const;
    // The one place where the hook's answer becomes the shown state.
    void note_game_runs_on(bool runs_on);

    // ---- Input, focus and activation ----
    bool handle_event(const SDL_Event& event);
    bool swallowed(const SDL_Event& event);
    void note_menu_input(const SDL_Event& event);
    void menu_input(const SDL_Event& event);
    void note_game_input(const SDL_Event& event);
    void set_focus(std::int32_t id);
    void move_focus(std::int32_t step, bool every_pane = false);
    void focus_page();
    void focus_tabs();
    void activate(std::int32_t id);
    void lay_out();
    void release_held_inputs();
    std::int32_t control_at(float px, float py) const;

    // ---- Drawing ----
    bool ensure_canvas();
    void drop_canvas();
    // Clears the rows a paint left pixels in, then finds them again after
    // the next: a corner hint paints a strip of the window, and a canvas
    // cleared whole for it took every page of its memory.
    void clear_painted_rows();
    void find_painted_rows();
    void paint_menu();
    void draw();
    void fill(float x, float y, float w, float h, const MenuColour& colour);
    void outline(float x, float y, float w, float h, const MenuColour& colour);
    void draw_text(MenuFont& menu_font, std::string_view text, std::int32_t size, const MenuColour& colour, float x,
                   float y, std::int32_t align = -1);
    void register_button(std::int32_t id, float x, float y, float w, float h, std::string label, std::int32_t pane,
                         bool primary);
    // Page widgets.
    float paragraph(MenuFont& menu_font, std::string_view text, std::int32_t size, const MenuColour& colour, float x,
                    float y, float width);
    float panel(float x, float y, float width, const std::function<float(float, float, float)>& content);
    float path_row(std::string_view text, float x, float y, float width);
    float files_panel_body(float x, float y, float width);
    float update_check_row(float x, float y, float width);
    void draw_button(const Button& button);
    // The draw list (a test door): the frame the texts drawn now must stay
    // inside and the control they belong to, in layout pixels.
    MenuRect text_frame{180, 70, 920, 580};
    std::string text_control;
    struct Rect4 {
        std::int32_t left, top, right, bottom;
    };
    Rect4 on_window(const MenuRect& r) const;
    // The band a text's letters take when drawn at (x, y) with `align`, in
    // the units of (x, y).
    MenuRect text_band(MenuFont& menu_font, std::string_view text, std::int32_t size, float x, float y,
                       std::int32_t align) const;
    void place_text(MenuFont& menu_font, std::string_view text, std::int32_t size, const Rect4& rect,
                    const Rect4& frame, const std::string& control, const std::string& dialog,
                    bool overlay = false);
    // The corner's texts and its box, in window units.
    void place_corner(MenuFont& menu_font, std::string_view text, std::int32_t size, float x, float y,
                      const MenuRect& box, const char* control);
    void place_panel(const MenuRect& r);

    // ---- Pages, prompt and live values ----
    // Refreshes the kit's live values in the background, once per menu and
    // only when they are due.
    void start_live();
    void release_mouse();
    void draw_update_prompt();
    // The prompt's content and buttons; the panel's height from its top.
    float update_prompt_body(bool available, const std::string& details);
    void page_body(std::int32_t index);
    // The pages in the page area (left edge, top, width).
    void files_page(float x, float y, float width);
    void report_page(float x, float y, float width);
    void check_files_page(float x, float y, float width);
    void reset_page(float x, float y, float width);
    void data_page(float x, float y, float width);
    // CHECK MY FILES while the check runs: its step, bar, file and CANCEL.
    void check_running_view(float x, float y, float width);
    // "<title> [<version>] on <system>", for REPORT A PROBLEM.
    std::string copy_description() const;
    // The UPDATES page in the page area (left edge, top, width, bottom).
    void updates_page(float x, float y, float width, float bottom);
    // A repository, a catalog address and a key: this copy can check.
    bool update_source_complete() const;
    // The sentence of the box above UPDATE NOW.
    std::string backup_note() const;

    // ---- Page controls ----
    // Ids 40 to 49 go to update_prompt, the others are the pages' buttons.
    void page_control(std::int32_t id);
    // Opens an address through the hook, else the system; true when it opened.
    bool open_address(const std::string& address);
    void open_folder(const std::string& path, const std::string& label);
    void copy_path(const std::string& path);
    std::string log_folder() const;
    std::string report_page_address() const;
    // The update controls of UPDATES and of the update prompt.
    void update_prompt(std::int32_t id);
    // Sets the check-at-start switch and writes it into the update choices.
    void write_ask_at_start(bool ask);

    // ---- Background jobs ----
    void start_check();
    static void check_files_job(CheckJob& job, const std::vector<CheckRoot>& roots,
                                const std::vector<LeaveOut>& leave_out, const std::vector<LeaveOut>& leave_out_second,
                                const std::function<std::vector<std::string>()>& own_check);
    // Joins the finished check worker and tells what it did to the records.
    void take_check_result();
    void cancel_check();
    void start_work(Work job);
    void update_check_job();
    void download_update_job(const UpdateCheck& check, const std::string& check_log);
    // Says on the message line (and in the log) that a worker could not start.
    void no_worker(const std::string& what);

    // ---- Update results ----
    void poll_updates();
    void take_startup_check();
    void poll_work();
    void take_update_check(UpdateCheck check, std::string log);
    void after_update();

    // ---- Update news ----
    void launcher_update();
    void update_notice();
    void open_update_prompt();

    // ---- Corner notes ----
    void start_notes();
    void show_start_note();
    void show_setup_hint();
    void corner_timing(std::uint64_t now);
    std::uint64_t hint_end_ms() const;
    std::uint8_t hint_alpha_at(std::uint64_t now) const;
    void corner_hint();
    void note_box(float density);
    void fade_box(float x, float y, float w, float h, float density);

    // ---- Resetting the settings ----
    void reset_settings();

    // ---- Test keys ----
    void play_test_keys(std::uint64_t now);
    void read_test_keys();

    // ---- State, in declaration order ----
    MenuHooks hooks;
    MenuSteps steps = menu_steps();
    std::string ignored_sections;
    Theme theme;
    bool hot_key_armed = true;
    bool is_open = false;
    std::int32_t page = 0;
    bool change_confirm = false;
    // UPDATE NOW on UPDATES has asked its question.
    bool confirm_update = false;
    std::string report_address;
    std::string status_text;
    std::uint8_t status_kind = 0;
    std::int32_t pending_action = -1;
    std::vector<bool> switch_values;
    std::unique_ptr<CheckJob> check_job;
    std::int32_t check_progress_seen = -1;
    std::uint64_t check_redraw_ms = 0;
    bool reset_confirm = false;
    std::map<std::int32_t, SDL_Event> held_keys;
    std::map<std::uint8_t, SDL_Event> held_buttons;
    std::map<PadButton, SDL_Event> held_pad_buttons;
    std::set<std::int32_t> keys_down_in_menu;
    std::set<std::int32_t> keys_to_swallow;
    std::set<std::uint8_t> buttons_down_in_menu;
    std::set<std::uint8_t> buttons_to_swallow;
    std::set<PadButton> pad_buttons_down_in_menu;
    std::set<PadButton> pad_buttons_to_swallow;
    // Differs from the old game: the menu opens over a paused game unless the
    // hook says it runs on, so the title claims "NOT PAUSED" only on its word.
    bool game_paused = true;
    bool hint_showing = false;
    bool hint_started = false;
    std::string start_note;
    bool hint_is_note = false;
    bool note_pending = false;
    bool setup_hint_pending = false;
    std::uint64_t hint_start_ms = 0;
    std::uint8_t hint_alpha = 0;
    SDL_Surface* picture = nullptr;
    // The picture's pixels, zeroed as allocated: pages never painted stay
    // the system's zero pages.
    void* picture_pixels = nullptr;
    // The rows [painted_top, painted_bottom) may hold pixels not 0.
    std::int32_t painted_top = 0, painted_bottom = 0;
    SDL_Renderer* painter = nullptr;
    SDL_Texture* badge_texture = nullptr;
    MenuFont heading_menu_font;
    MenuFont body_menu_font;
    std::int32_t picture_width = 0, picture_height = 0;
    float window_width = 0, window_height = 0;
    float layout_scale = 1.0f;
    struct {
        float x = 0, y = 0;
    } layout_offset;
    bool dirty = true;
    bool painting = false;
    std::int32_t shown = 0;
    std::uint64_t picture_serial = 0;
    std::vector<Button> items;
    std::int32_t focus = 0;
    Sound click_wav, hover_wav;
    SDL_AudioStream* click_stream = nullptr;
    SDL_AudioStream* hover_stream = nullptr;
    bool streams_opened = false;
    std::unique_ptr<StartUpdateCheck> startup_check;
    UpdateChoices update_choices;
    UpdateCheck update;
    std::string update_log;
    bool update_known = false;
    bool update_running = false;
    bool prompt_open = false;
    bool hint_is_update = false;
    bool notice_pending = false;
    bool offer_from_launcher = false;
    std::string update_refusal;
    std::string unfinished_update;
    Work work = kNoWork;
    std::thread work_thread;
    std::atomic<bool> work_stop{false};
    std::atomic<bool> work_done{false};
    std::atomic<std::int32_t> work_progress{0};
    std::int32_t work_progress_seen = -1;
    std::mutex work_mutex;
    UpdateCheck work_update;
    std::string work_log;
    std::string work_error;
    bool work_applied = false;
    std::string work_backup;
    std::string work_updated;
    std::string work_downloaded;
    std::thread live_thread;
    std::atomic<bool> live_stop{false};
    std::atomic<bool> live_written{false};
    bool live_started = false;
    std::vector<TestKey> test_keys;
    std::uint64_t next_test_key = 0;
    std::uint64_t test_keys_base_ms = 0;
    bool cursor_was_shown = true;
    bool mouse_was_relative = false;
    bool mouse_released = false;
    // A worker asks the main thread for a repaint.
    std::atomic<bool> redraw_asked{false};
    // Where the drawing pass's texts and fills are recorded (tests only; null
    // in the game).
    std::vector<Drawn>* drawn = nullptr;
};

// Why the launcher's news TOL_UPDATE_AVAILABLE=value is not taken, for a game
// whose tags begin with `prefix` and whose own tag is `own_tag`; empty when it
// names a newer release of this game.
std::string launcher_offer_refusal(std::string_view value, std::string_view prefix, std::string_view own_tag);

// The TOLVEK_TEST_KEYS list: comma-separated "<ms>:<key>" items, "menu" being
// the hot key; an item that is none is handed to `skipped`. Sorted by time,
// items of one time in their written order.
std::vector<GameMenu::Impl::TestKey> parse_test_keys(std::string_view text,
                                                     const std::function<void(const std::string&)>& skipped);

// The sentence about the record that a check wrote (or could not write) for a
// folder whose game's own check found nothing; empty when none was tried.
std::string record_sentence(const GameMenu::Impl::CheckResult& result);

// One line of CHECK MY FILES' results: kind 0 all is well or nothing can be
// compared, 1 a problem.
struct ProblemLine {
    std::string text;
    std::uint8_t kind = 0;
    bool operator==(const ProblemLine&) const = default;
};
// The lines CHECK MY FILES shows for one folder's result, listing at most
// `listed` names under it.
std::vector<ProblemLine> problem_lines(const GameMenu::Impl::CheckResult& result, std::int32_t listed);

// One line of a release's notes as the UPDATES page draws it.
struct NoteItem {
    // 1 a heading, 0 text.
    std::uint8_t kind = 0;
    std::string text;
    bool operator==(const NoteItem&) const = default;
};
// The notes' small mark-up: "#" headings, "- " and "* " list lines as
// bullets, bold, underline and code markers dropped, empty lines skipped.
std::vector<NoteItem> note_items(std::string_view text);

// The file:// address of a folder path: backslashes as slashes, every byte but
// ASCII letters, digits and "-./:_~" percent-encoded.
std::string file_address(std::string_view path);

}  // namespace tolvek::sdl
