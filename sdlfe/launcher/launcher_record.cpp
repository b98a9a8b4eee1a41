#include "sdlfe/launcher/launcher_record.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/os/utf8_path.h"
#include "sdlfe/desktop/picker.h"
#include "sdlfe/desktop/pointer_hands_off.h"
#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/launcher/folders.h"
#include "sdlfe/launcher/launcher.h"
#include "sdlfe/launcher/settings_key.h"
#include "sdlfe/update/closing.h"
#include "sdlfe/update/test_doors.h"
#include "upgrades/update/run_games.h"

namespace sdlfe {

namespace {

const char* const kScreenNames[] = {"main", "find",   "confirm", "work", "notes",
                                    "data", "update", "copies",  "game"};

// --- the stand-ins of launcher_steps.def ---

void stand_in_build_screen(Launcher& l) {
    l.buttons.clear();
    add_button(l, 3, "go", "QUIT", "", true);
    l.needs_redraw = true;
}

UiScreen stand_in_dialog_screens(Launcher& l) {
    UiScreen s;
    const std::int32_t n = static_cast<std::int32_t>(std::size(kScreenNames));
    s.screen = l.screen >= 0 && l.screen < n ? kScreenNames[l.screen] : "main";
    s.head = s.screen == "main" ? "main" : "launcher";
    s.game = l.game_name;
    s.words = l.screen == screen_confirm ? l.question : std::string();
    s.status = l.message;
    s.status_kind = l.message_good ? "good" : "bad";
    for (std::size_t i = 0; i < l.buttons.size(); ++i) {
        const LauncherButton& b = l.buttons[i];
        s.buttons[b.group].push_back(
            UiButton{static_cast<std::int32_t>(i), b.label, b.sub, b.kind ? b.kind : "", b.on, b.keep});
    }
    return s;
}

void stand_in_redraw(Launcher& l) {
    LauncherSteps& steps = launcher_steps();
    l.ui.show(steps.build_dialog_screens(l), l.focus);
    if (l.ui.refresh()) {
        l.ui.show(steps.build_dialog_screens(l), l.focus);
        l.ui.refresh();
    }
    l.needs_redraw = false;
}

// The next enabled button from `from` in direction `step`, or -1.
std::int32_t next_enabled(const Launcher& l, std::int32_t from, int step) {
    const std::int32_t n = static_cast<std::int32_t>(l.buttons.size());
    for (std::int32_t k = 1; k <= n; ++k) {
        const std::int32_t i = ((from + step * k) % n + n) % n;
        if (l.buttons[static_cast<std::size_t>(i)].on) return i;
    }
    return -1;
}

void stand_in_key_command(Launcher& l, int code) {
    if (l.buttons.empty()) return;
    if (code == 1 || code == -1) {
        const std::int32_t from = l.focus >= 0 ? l.focus : (code == 1 ? -1 : 0);
        l.focus = next_enabled(l, from, code);
        l.needs_redraw = true;
    } else if (code == 2) {
        const std::int32_t i = l.focus >= 0 ? l.focus : l.hover;
        if (i >= 0 && i < static_cast<std::int32_t>(l.buttons.size()) &&
            l.buttons[static_cast<std::size_t>(i)].on)
            launcher_steps().activate(l, l.buttons[static_cast<std::size_t>(i)].action);
    }
}

void stand_in_activate(Launcher& l, std::int32_t action) {
    if (action == 3) {
        l.quit = true;
        return;
    }
    std::printf("kv3: launcher: action %d: not in this build\n", static_cast<int>(action));
}

void stand_in_picked(Launcher&, std::int32_t purpose, const std::string& path) {
    std::printf("kv3: launcher: picked for %d: %s: not in this build\n", static_cast<int>(purpose),
                path.c_str());
}

void stand_in_finish_work(Launcher& l) {
    if (!l.work) return;
    const own::Result r = l.work->take_result();
    l.work.reset();
    std::printf("%s\n", work_result_line(r).c_str());
}

// The least of the scripted starts: KV3_LAUNCHER_PICK looks at its copy and
// plays after it (not with KV3_LAUNCHER_NO_PLAY: the launcher then stays on its
// main screen), when the find screen is up or no Korvash 3 install is known.
// Differs from the old game: the scripted pick exists only in test builds.
void stand_in_scripted_starts(Launcher& l) {
    // Differs from the old game: the scripted moves and picks exist only in test builds.
    if (!launcher_test_door("KV3_LAUNCHER_NAV_LATE"))
        action_steps().focus_dialog(l, launcher_test_door("KV3_LAUNCHER_NAV"));
    scripted_looks(l);
}

}  // namespace

void scripted_looks(Launcher& l) {
    if (!l.opts.look_at_start.empty()) {
        if (launcher_test_door("KV3_LAUNCHER_GO")) l.go = l.go_now = true;
        launcher_steps().look_at(l, l.opts.look_at_start);
    }
    const char* pick = launcher_test_door("KV3_LAUNCHER_PICK");
    if (!pick || !*pick || (l.screen != screen_find && l.korv3_install_known)) return;
    l.play_after_pick = launcher_test_door("KV3_LAUNCHER_NO_PLAY") == nullptr;
    l.go = true;
    l.go_now = l.play_after_pick;
    launcher_steps().look_at(l, pick);
}

namespace {

// The catalog game KV3_LAUNCHER_GAME_INSTALL names by its key; any other
// value names the first game with a release to install.
std::int32_t scripted_install_game(const Launcher& l, const char* value) {
    std::int32_t g = -1;
    if (upgrades::update::run_game_index(value, g)) return g < game_slots() ? g : -1;
    for (g = 0; g < game_slots(); ++g)
        if (l.update_state[static_cast<std::size_t>(g)].state == 3) return g;
    return -1;
}

// Frame point 7 is the catalog games lookup taken in: a scripted install of
// a game with a release to install starts then, unless a job runs.
void stand_in_frame_scripts(Launcher& l, int point) {
    if (point != 7 || l.work) return;
    const char* value = launcher_test_door("KV3_LAUNCHER_GAME_INSTALL");
    if (!value) return;
    const std::int32_t g = scripted_install_game(l, value);
    if (g < 0 || l.update_state[static_cast<std::size_t>(g)].state != 3) return;
    if (!game_program(l, g).empty())
        action_steps().install_game_now(l, g);
    else
        action_steps().ask_install_place(l, g);
}

void SDLCALL picker_callback(void* data, const char* const* paths, int) {
    picker_answer(*static_cast<Launcher*>(data), paths);
}

// Through the program's one picker opener, which a test may replace.
bool stand_in_open_picker(Launcher& l) {
    if (pointer_hands_off()) return false;
    static_assert(sizeof(tolvek::sdl::PickerFilter) == sizeof(SDL_DialogFileFilter));
    tolvek::sdl::PickerAsk ask;
    ask.kind = l.picker_folder ? 1 : 0;
    ask.callback = &picker_callback;
    ask.user = &l;
    ask.window = l.window;
    // The two records hold the same two texts in the same order.
    ask.filters =
        l.picker_folder ? nullptr : reinterpret_cast<const tolvek::sdl::PickerFilter*>(l.picker_filters);
    ask.filter_count = l.picker_folder ? 0 : l.picker_filter_count;
    return tolvek::sdl::open_picker(ask);
}

bool SDLCALL live_resize(void* data, SDL_Event* e) {
    Launcher& l = *static_cast<Launcher*>(data);
    if (e->type == SDL_EVENT_WINDOW_EXPOSED && e->window.data1 == 1 && l.window && l.renderer &&
        e->window.windowID == SDL_GetWindowID(l.window)) {
        launcher_steps().redraw(l);
        l.ui.render();
        SDL_RenderPresent(l.renderer);
    }
    return true;
}

LauncherSteps stand_ins() {
    LauncherSteps s;
    s.build_screen = stand_in_build_screen;
    s.build_dialog_screens = stand_in_dialog_screens;
    s.redraw = stand_in_redraw;
    s.key_command = stand_in_key_command;
    s.notes_drop_box = [](Launcher&) { return false; };
    s.original_offer_text = [](Launcher&) { return std::string(); };
    s.update_summary = [](Launcher&) {};
    s.take_update_verdict = [](Launcher&, const upgrades::update::Verdict&) {};
    s.load_sounds = [](Launcher&) {};
    s.font_file = [](const std::string& art) { return launcher_font_file(art); };
    s.activate = stand_in_activate;
    s.picked = stand_in_picked;
    s.finish_work = stand_in_finish_work;
    s.look_at = [](Launcher&, const std::string&) {};
    s.ask_catalog = [](Launcher&) {};
    s.search = [](Launcher&) {};
    s.watch_game = [](Launcher&) {};
    s.start_status_lookup = [](Launcher&, std::int32_t) {};
    s.ask_status = [](Launcher&, std::int32_t) {};
    s.lookup_installs = [](Launcher&) {};
    s.lookup_expansion = [](Launcher&) {};
    s.lookup_sound_quality = [](Launcher&) {};
    s.program_version = [](const std::string&) { return std::string(); };
    s.installed_version = [](Launcher&, std::int32_t) { return std::string(); };
    s.start_games_lookup = [](Launcher&) {};
    s.start_update_lookup = [](Launcher&) {};
    s.game_statuses = [](Launcher&) {};
    s.clear_download_mark = [](const std::string&) {};
    s.delete_original_download = [](Launcher&) {};
    s.find_copies_served = [](Launcher& l) { l.found_copies.clear(); };
    s.served_search = [](Launcher&) {};
    s.finish_lookup = [](Launcher& l, WorkKind kind, const own::Result&) {
        l.screen = kind == WorkKind::copies ? screen_copies : screen_main;
        launcher_steps().build_screen(l);
    };
    s.shot_screen = [](Launcher&) {};
    s.scripted_starts = stand_in_scripted_starts;
    s.frame_scripts = stand_in_frame_scripts;
    s.open_picker = stand_in_open_picker;
    return s;
}

}  // namespace

void LauncherSounds::clear() {
    if (hover) SDL_DestroyAudioStream(hover);
    if (click) SDL_DestroyAudioStream(click);
    SDL_free(hover_data);
    SDL_free(click_data);
    hover = click = nullptr;
    hover_data = click_data = nullptr;
    hover_length = click_length = 0;
}

GamesLookup::~GamesLookup() {
    if (thread.joinable()) thread.join();
}

LinkedLookup::~LinkedLookup() {
    if (thread.joinable()) thread.join();
}

UpdateLookup::~UpdateLookup() {
    if (thread.joinable()) thread.join();
}

Launcher::Launcher(const LauncherOptions& options) : opts(options) {
    const char* frames_text = std::getenv("KV3_LAUNCHER_FRAMES");
    frames_limit = frames_text ? std::atoi(frames_text) : 0;
    const char* hold = std::getenv("KV3_LAUNCHER_FRAMES_HOLD");
    frames_hold_checks = hold && std::strcmp(hold, "checks") == 0;
    // A scripted pick of other files answers for the player: test builds only.
    pick_other = launcher_test_door("KV3_LAUNCHER_PICK_OTHER") != nullptr;
    // A run that only chooses the game's files looks no releases up.
    lookups_on = !opts.choose_files;
    if (!opts.data_folder.empty()) {
        kv3_notes_hash = read_settings_key(opts.data_folder, "kv3_notes");
        vr_notes_hash = read_settings_key(opts.data_folder, "vr_notes");
    }
    for (const std::string& key : games_left_out(upgrades::update::run_games())) {
        // Differs from the old game: a catalog of more than ten games keeps ten and names the rest,
        // where the per-game arrays and the action numbers 110 + g and 120 + g would have run over.
        std::printf("kv3: launcher: catalog: more than %d games: %s left out\n", kGameSlots, key.c_str());
    }
}

Launcher::~Launcher() {
    LauncherSteps& steps = launcher_steps();
    // First of all: downloads and lookups under way see it and stop early,
    // each while the rest of the teardown goes on (the originals' lookup may be
    // in a pause between tries).
    set_launcher_closing(true);
    originals_stop.store(true);
    games_lookup.reset();
    linked_lookup.reset();
    update_lookup.reset();
    if (resize_watch) remove_resize_watch(*this);
    ui.close_context();
    if (renderer) SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
    for (std::thread& t : status_thread) {
        if (t.joinable()) t.join();
    }
    if (originals_thread.joinable()) originals_thread.join();
    if (!original_download.empty()) steps.delete_original_download(*this);
    if (!originals_mark_folder.empty()) steps.clear_download_mark(originals_mark_folder);
    sounds.clear();
    // A game still watched when the loop did not reach its end goes on running.
    if (game_process) SDL_DestroyProcess(game_process);
    game_process = nullptr;
    // The rest goes in reverse order of the fields: the job (asked to stop and
    // awaited), the view, the options.
    work.reset();
}

std::vector<std::string> games_left_out(const upgrades::update::RunGames& run) {
    std::vector<std::string> keys;
    for (const upgrades::update::CatalogGame& g : run.games) {
        const auto at = std::find(run.run.begin(), run.run.end(), &g);
        if (at == run.run.end() || at - run.run.begin() >= kGameSlots) keys.push_back(g.key);
    }
    return keys;
}

std::int32_t game_slots() {
    return static_cast<std::int32_t>(
        std::min<std::uint32_t>(upgrades::update::run_game_count(), static_cast<std::uint32_t>(kGameSlots)));
}

const std::string& game_program(const Launcher& l, std::int32_t g) {
    static const std::string none;
    if (g >= 0 && g < 6) return l.opts.game_program[static_cast<std::size_t>(g)];
    if (g >= 6 && g < kGameSlots) return l.more_game_program[static_cast<std::size_t>(g - 6)];
    return none;
}

std::string& game_program_slot(Launcher& l, std::int32_t g) {
    if (g < 6) return l.opts.game_program[static_cast<std::size_t>(g)];
    return l.more_game_program[static_cast<std::size_t>(g - 6)];
}

std::string current_data_folder(const Launcher& l) {
    return l.current_game == 1 ? l.opts.vr_data_folder : l.opts.data_folder;
}

std::string korv3_game_folder(const Launcher& l) {
    return game_folder_of(l.korv3_install_known ? l.korv3_install_folder : std::string(), l.opts.data_folder);
}

bool same_install(const Launcher& l, std::int32_t g, const std::string& folder) {
    if (g < 0 || g >= kGameSlots) return false;
    const std::size_t i = static_cast<std::size_t>(g);
    if (!l.status_ok[i] || l.status[i].setup <= 0) return false;
    if (folder.empty()) return true;
    if (l.status[i].where.empty()) return false;
    std::error_code ec;
    const bool same =
        std::filesystem::equivalent(platform::u8path(folder), platform::u8path(l.status[i].where), ec);
    return !ec && same;
}

LauncherButton& add_button(Launcher& l, std::int32_t action, std::string group, std::string label,
                           std::string sub, bool on) {
    LauncherButton& b = l.buttons.emplace_back();
    b.action = action;
    b.group = std::move(group);
    b.label = std::move(label);
    b.sub = std::move(sub);
    b.on = on;
    return b;
}

namespace {

// The exchange made ready for a new answer, and the notice asked for.
void ask_picker(Launcher& l, std::int32_t purpose, bool folder) {
    {
        const std::lock_guard<std::mutex> hold(l.picker_lock);
        l.picker_purpose = purpose;
        l.picked_path.clear();
        l.picker_answered = false;
        l.picker_cancelled = false;
        l.picker_error.clear();
    }
    l.picker_open = true;
    l.picker_notice = true;
    l.picker_folder = folder;
}

}  // namespace

void ask_file(Launcher& l, std::int32_t purpose, const SDL_DialogFileFilter* filters, std::int32_t count) {
    ask_picker(l, purpose, false);
    l.picker_filters = filters;
    l.picker_filter_count = count;
}

void ask_folder(Launcher& l, std::int32_t purpose) {
    ask_picker(l, purpose, true);
}

void picker_answer(Launcher& l, const char* const* paths) {
    const std::lock_guard<std::mutex> hold(l.picker_lock);
    l.picker_answered = true;
    if (paths && paths[0]) {
        l.picked_path = paths[0];
    } else {
        l.picker_cancelled = true;
        // Differs from the old game: a picker that cannot open (no desktop portal, no zenity) is told
        // apart from a cancel, so the player learns why nothing opened and what to do instead.
        if (!paths) {
            const char* why = SDL_GetError();
            l.picker_error = why && *why ? why : "the system gave no reason";
        }
    }
}

// Each a sentence whole on the status line, which shortens a longer one in its middle (the log
// line before it keeps the system's reason).
std::string no_picker_text(std::int32_t purpose) {
    if (purpose == 11) return "No picker: drop the file here, or use kv3 --install-from.";
    if (purpose == 13) return "No picker: drop the patch here, or use kv3 --patch FILE.";
    return "No file picker (no portal, no zenity): drop it here.";
}

void install_resize_watch(Launcher& l) {
    if (l.resize_watch) return;
    l.resize_watch = SDL_AddEventWatch(&live_resize, &l);
}

void remove_resize_watch(Launcher& l) {
    if (!l.resize_watch) return;
    SDL_RemoveEventWatch(&live_resize, &l);
    l.resize_watch = false;
}

LauncherSteps& launcher_steps() {
    static LauncherSteps steps = stand_ins();
    return steps;
}

void reset_launcher_steps() {
    launcher_steps() = stand_ins();
}

}  // namespace sdlfe
