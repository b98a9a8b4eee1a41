#include "sdlfe/launcher/launcher.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "draxel/qtwod/draw_list.h"
#include "platform/os/regular_file.h"
#include "platform/os/shared_library.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/desktop/desktop.h"
#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/launcher/games_folder.h"
#include "sdlfe/launcher/launcher_record.h"
#include "sdlfe/launcher/settings_key.h"
#include "sdlfe/update/catalog_fetch.h"
#include "sdlfe/update/closing.h"
#include "sdlfe/update/test_doors.h"
#include "tolvek/files/join_path.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/updater/kit_answer.h"
#include "upgrades/update/game_check.h"
#include "upgrades/update/run_games.h"

namespace sdlfe {

namespace {

namespace fs = std::filesystem;

// Where the frame's scripted hooks run; the numbers are the frame's steps.
enum FramePoint : int {
    point_end = 0,
    point_originals = 6,
    point_games_lookup = 7,
    point_late_focus = 9,
    point_install_file = 10,
    point_picker_notice = 13,
};

const SDL_DialogFileFilter kOriginalFilters[] = {
    {"All files", "*"},
    {"Downloads (.zip .7z .rar)", "zip;7z;rar;tar;gz;tgz;xz"},
    {"Disc and disk images (.iso .cue .adf)", "iso;cue;bin;img;adf;ima;dsk"},
    {"Programs (.exe)", "exe"},
};

double ms_between(std::uint64_t from_ns, std::uint64_t to_ns) {
    return static_cast<double>(to_ns - from_ns) / 1e6;
}

bool exists_no_throw(const std::string& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(platform::u8path(path), ec);
    return st.type() != fs::file_type::none && st.type() != fs::file_type::not_found;
}

bool env_set(const char* name) {
    return std::getenv(name) != nullptr;
}

std::string game_key(std::int32_t g) {
    return upgrades::update::catalog_game(g).key;
}

// The linked copies' finds taken in: the copies in use settled, the catalog
// games lookup started when it waited for them.
void take_linked_lookup(Launcher& l) {
    const bool games_after = l.linked_lookup && l.linked_lookup->games_lookup_after;
    action_steps().take_linked_lookup(l);
    l.linked_lookup.reset();
    if (games_after && !l.games_lookup) launcher_steps().start_games_lookup(l);
}

// A run whose start acts at once for a player or a test: a look given on the
// command line, or a scripted move, pick or disc.
bool launcher_scripted(const Launcher& l) {
    if (!l.opts.look_at_start.empty()) return true;
    for (const char* door : {"KV3_LAUNCHER_NAV", "KV3_LAUNCHER_NAV_LATE", "KV3_LAUNCHER_FILES",
                             "KV3_LAUNCHER_MOVE_TO", "KV3_LAUNCHER_ADD", "KV3_LAUNCHER_PICK"})
        if (launcher_test_door(door)) return true;
    return false;
}

// What acts on the games' copies (a press, a key, a drop, a scripted start)
// waits for the linked copies' finds, so that it acts on the copies in use.
void settle_linked_lookup(Launcher& l) {
    if (!l.linked_lookup) return;
    if (!l.linked_lookup->done.load())
        std::printf("kv3: launcher: games: waiting for the linked copies' lookup\n");
    take_linked_lookup(l);
}

// Takes in a game's status once its thread has answered, and logs it.
void take_status(Launcher& l, std::int32_t g) {
    const std::size_t i = static_cast<std::size_t>(g);
    l.status_thread[i].join();
    l.status[i] = l.status_pending[i];
    l.status_ok[i] = l.status_pending_ok[i];
    l.status_done[i] = true;
    std::printf("kv3: launcher: games: %s: status %s\n", game_key(g).c_str(),
                l.status_ok[i]
                    ? tolvek::files_state_name(static_cast<std::int32_t>(l.status[i].files_state)).c_str()
                    : "no answer");
}

// A status asked after the start has come in on its thread.
void take_late_statuses(Launcher& l) {
    LauncherSteps& steps = launcher_steps();
    bool any = false;
    for (std::int32_t g = 0; g < game_slots(); ++g) {
        const std::size_t i = static_cast<std::size_t>(g);
        if (!l.status_thread[i].joinable() || !l.status_pending_done[i].load()) continue;
        take_status(l, g);
        l.status_pending_done[i].store(false);
        if (g == 0) steps.lookup_installs(l);
        if (g == 1) {
            steps.lookup_expansion(l);
            steps.lookup_sound_quality(l);
        }
        any = true;
    }
    if (any) steps.build_screen(l);
}

bool late_status_asked(const Launcher& l) {
    for (const std::thread& t : l.status_thread)
        if (t.joinable()) return true;
    return false;
}

// Start, before any window: what the first screen needs, with its times.
void gather(Launcher& l, std::uint64_t start_ns) {
    LauncherSteps& steps = launcher_steps();
    const std::int32_t slots = game_slots();
    l.status_in_background = true;
    if (!l.opts.data_folder.empty()) {
        for (std::int32_t g = 0; g < slots; ++g)
            l.game_folder[static_cast<std::size_t>(g)] =
                read_settings_key(l.opts.data_folder, "games_" + game_key(g));
    }
    l.games_folder = games::settle_games_folder(
        games::games_folder(!l.opts.shot_path.empty()),
        l.opts.data_folder.empty() ? std::string() : tolvek::join_path(l.opts.data_folder, "kv3.cfg"));
    // Which copy of each catalog game is in use (the games folder's, a linked one, or none) is
    // settled before any program is asked for its status, so a copy installed in an earlier run
    // has its page, its UNINSTALL and its status from the first screen on. A program the start
    // was given for a game stays the one in use.
    // A linked copy's program may take seconds to tell its version (an AppImage asked for its
    // status): outside a shot those are looked up on a thread of their own, and the window's
    // first frame does not wait for them; the launcher's own copies are settled at once.
    if (!l.opts.shot_path.empty()) {
        for (std::int32_t g = 0; g < slots; ++g)
            if (game_program(l, g).empty()) action_steps().lookup_linked_games(l, g, false);
    } else {
        action_steps().start_linked_lookup(l);
    }
    for (std::int32_t g = 0; g < slots; ++g) steps.start_status_lookup(l, g);

    const std::uint64_t fonts_ns = SDL_GetTicksNS();
    const std::string art = launcher_art_folder();
    const std::string title_font = steps.font_file(art);
    std::printf("kv3: launcher: font %s\n",
                title_font.empty() ? "none found: its text will be blank" : title_font.c_str());
    std::string body_font;
    if (!art.empty() && exists_no_throw(platform::u8text(platform::u8path(art) / "font_body.ttf")))
        body_font = platform::u8text(platform::u8path(art) / "font_body.ttf");
    else
        body_font = steps.font_file(art);
    std::printf("kv3: launcher: small lines' font %s\n",
                body_font.empty() ? "none found" : body_font.c_str());
    if (!l.ui.load_fonts(art, title_font, body_font))
        std::fprintf(stderr, "kv3: launcher: its screens cannot be set up (RmlUi)\n");
    l.ui.set_catalog_folder(catalog_cache_folder(CatalogJob{l.opts.data_folder, kLauncherVersion, art}));

    const std::uint64_t status_ns = SDL_GetTicksNS();
    l.vulkan_check = vulkan_check_mode();
    l.status_in_background = false;
    for (std::int32_t g = 0; g < slots; ++g) {
        const std::size_t i = static_cast<std::size_t>(g);
        if (!l.status_thread[i].joinable()) continue;
        take_status(l, g);
    }
    steps.lookup_installs(l);
    const std::uint64_t installs_ns = SDL_GetTicksNS();
    steps.lookup_expansion(l);
    steps.lookup_sound_quality(l);

    if (!game_program(l, 2).empty()) {
        l.kv1_known = true;
        l.kv1_program = game_program(l, 2);
        std::printf("kv3: launcher: Korvash 1 at %s\n", l.kv1_program.c_str());
        steps.ask_status(l, 2);
    }

    const auto shown = [](const std::string& v) { return v.empty() ? std::string("unknown") : v; };
    l.program_version[0] =
        game_program(l, 0).empty() ? kLauncherVersion : steps.program_version(game_program(l, 0));
    std::string line = "kv3: launcher: programs: Korvash 3 " + shown(l.program_version[0]);
    if (!game_program(l, 1).empty()) {
        l.program_version[1] = steps.program_version(game_program(l, 1));
        line += ", Varrow's Reach " + shown(l.program_version[1]);
    }
    if (!game_program(l, 2).empty()) {
        l.program_version[2] = steps.program_version(game_program(l, 2));
        line += ", Korvash 1 " + shown(l.program_version[2]);
    }
    std::printf("%s\n", line.c_str());

    // The catalog games lookup is given the installed versions, so it waits for the linked copies.
    if (l.linked_lookup)
        l.linked_lookup->games_lookup_after = true;
    else
        steps.start_games_lookup(l);
    steps.start_update_lookup(l);
    std::printf("kv3: launcher: art %.0f ms, font %.0f ms, the statuses and the install search %.0f ms\n",
                ms_between(start_ns, fonts_ns), ms_between(fonts_ns, status_ns),
                ms_between(status_ns, installs_ns));
    l.sounds_on = l.opts.sounds && l.opts.shot_path.empty();
    steps.game_statuses(l);
}

// The picture as a BMP file put in place by the one replacement of files:
// written whole under a temporary name first, and never in place of something
// that is no regular file (a fifo there would have held the launcher for good).
bool save_shot(SDL_Surface* surface, const std::string& path) {
    SDL_IOStream* memory = SDL_IOFromDynamicMem();
    if (memory == nullptr) return false;
    bool saved = SDL_SaveBMP_IO(surface, memory, false);
    const Sint64 size = saved ? SDL_GetIOSize(memory) : -1;
    const void* bytes = SDL_GetPointerProperty(SDL_GetIOProperties(memory),
                                               SDL_PROP_IOSTREAM_DYNAMIC_MEMORY_POINTER, nullptr);
    if (size < 0 || bytes == nullptr) {
        saved = false;
    } else if (!platform::replace_file(
                   platform::u8path(path),
                   std::string_view(static_cast<const char*>(bytes), static_cast<std::size_t>(size)),
                   ".part")) {
        SDL_SetError("%s", platform::replace_failure_reason(errno).c_str());
        saved = false;
    }
    SDL_CloseIO(memory);
    return saved;
}

// A test door: the texts and buttons of the shot's frame, for the screen
// check, written to the file KV3_TEST_DRAW_LIST names. Null when the door is
// closed; else recording starts now.
const char* start_launcher_list() {
    const char* list_path = launcher_test_door("KV3_TEST_DRAW_LIST");
    if (list_path == nullptr || *list_path == '\0') return nullptr;
    qtwod::draw_list::start(nullptr);
    return list_path;
}

void write_launcher_list(const char* list_path, int width, int height) {
    if (list_path == nullptr || !qtwod::draw_list::recording()) return;
    const std::string lines = qtwod::draw_list::json_lines(width, height, 1);
    std::printf(
        "kv3: draw list %s %s\n",
        platform::replace_file(platform::u8path(list_path), lines, ".part") ? "written to" : "not written to",
        list_path);
    qtwod::draw_list::stop();
}

}  // namespace

void Launcher::save_shot(const std::string& path) {
    if (renderer == nullptr) return;
    LauncherSteps& steps = launcher_steps();
    // The picture's frame is drawn at the launcher's own 854 x 480.
    const char* list_path = start_launcher_list();
    SDL_Texture* target =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 854, 480);
    if (target == nullptr || !SDL_SetRenderTarget(renderer, target)) SDL_SetRenderTarget(renderer, nullptr);
    steps.redraw(*this);
    ui.render();
    if (target != nullptr) {
        SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_Surface* picture = read ? SDL_ConvertSurface(read, SDL_PIXELFORMAT_XRGB8888) : nullptr;
        if (picture) sdlfe::save_shot(picture, path);
        if (picture) SDL_DestroySurface(picture);
        if (read) SDL_DestroySurface(read);
        SDL_DestroyTexture(target);
    }
    write_launcher_list(list_path, 854, 480);
    // The window's next frame is laid out for the window again.
    steps.redraw(*this);
}

namespace {

// One frame of the test screen into the BMP file, without a window.
bool shot(Launcher& l, std::uint64_t start_ns) {
    LauncherSteps& steps = launcher_steps();
    steps.shot_screen(l);
    steps.build_screen(l);
    if (!l.buttons.empty()) l.hover = 0;
    int w = 854, h = 480;
    if (const char* size = std::getenv("KV3_LAUNCHER_SHOT_SIZE")) {
        int sw = 0, sh = 0;
        if (std::sscanf(size, "%dx%d", &sw, &sh) == 2) {
            w = sw;
            h = sh;
        }
    }
    w = std::clamp(w, 64, 8192);
    h = std::clamp(h, 64, 8192);
    const std::uint64_t draw_ns = SDL_GetTicksNS();
    SDL_Surface* surface = SDL_CreateSurface(w, h, SDL_PIXELFORMAT_XRGB8888);
    l.renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!l.renderer || !l.ui.open_context(l.renderer))
        std::fprintf(stderr, "kv3: launcher: its screens cannot be drawn\n");
    const char* list_path = start_launcher_list();
    steps.redraw(l);
    l.ui.render();
    if (const char* list_y = std::getenv("KV3_LAUNCHER_LIST_Y")) {
        l.ui.scroll_list_to(static_cast<float>(std::atof(list_y)));
        steps.redraw(l);
        l.ui.render();
    }
    if (l.renderer) SDL_RenderPresent(l.renderer);
    if (l.hover >= 0 && l.hover < static_cast<std::int32_t>(l.buttons.size())) {
        const LauncherButton& b = l.buttons[static_cast<std::size_t>(l.hover)];
        std::printf("kv3: launcher: hover %s:%s\n", b.label.c_str(), b.on ? " edge" : "");
    }
    const std::uint64_t now = SDL_GetTicksNS();
    std::printf("kv3: launcher: first frame drawn %.0f ms after the start (its draw %.1f ms)\n",
                ms_between(start_ns, now), ms_between(draw_ns, now));
    // Differs from the old game: a shot that could not be written ended as a success.
    bool written = surface != nullptr;
    if (surface && !save_shot(surface, l.opts.shot_path)) {
        std::fprintf(stderr, "kv3: launcher: shot %s: %s\n", l.opts.shot_path.c_str(), SDL_GetError());
        written = false;
    }
    write_launcher_list(list_path, w, h);
    l.ui.close_context();
    if (l.renderer) SDL_DestroyRenderer(l.renderer);
    l.renderer = nullptr;
    if (surface) SDL_DestroySurface(surface);
    return written;
}

void hover_sound(Launcher& l) {
    if (!l.sounds_on || !l.sounds.hover || !l.sounds.hover_data) return;
    SDL_ClearAudioStream(l.sounds.hover);
    SDL_PutAudioStreamData(l.sounds.hover, l.sounds.hover_data, static_cast<int>(l.sounds.hover_length));
    SDL_ResumeAudioStreamDevice(l.sounds.hover);
}

bool valid_button(const Launcher& l, int i) {
    return i >= 0 && i < static_cast<int>(l.buttons.size());
}

void press(Launcher& l, int i, bool only_enabled) {
    if (!valid_button(l, i)) return;
    const LauncherButton& b = l.buttons[static_cast<std::size_t>(i)];
    if (only_enabled && !b.on) return;
    launcher_steps().activate(l, b.action);
}

void handle_event(Launcher& l, SDL_Event& e, std::vector<SDL_Gamepad*>& pads) {
    LauncherSteps& steps = launcher_steps();
    if (l.renderer) SDL_ConvertEventToRenderCoordinates(l.renderer, &e);
    if (e.type == SDL_EVENT_QUIT) {
        l.quit = true;
        return;
    }
    if (e.type == SDL_EVENT_WINDOW_FOCUS_LOST && l.picker_open && !l.picker_focus_seen) {
        l.picker_focus_seen = true;
        std::printf("kv3: launcher: the picker took the focus %.0f ms after it was asked for\n",
                    ms_between(l.picker_asked_ns, SDL_GetTicksNS()));
    }
    if (l.game_process) return;
    if (l.screen == screen_work) {
        if (e.type == SDL_EVENT_MOUSE_BUTTON_UP && e.button.button == SDL_BUTTON_LEFT) {
            steps.redraw(l);
            l.ui.mouse_move(e.button.x, e.button.y);
            press(l, l.ui.hovered_button(), false);
        }
        return;
    }
    if (l.picker_open) return;
    if (e.type == SDL_EVENT_DROP_FILE || e.type == SDL_EVENT_MOUSE_BUTTON_UP || e.type == SDL_EVENT_KEY_DOWN ||
        e.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN)
        settle_linked_lookup(l);
    switch (e.type) {
        case SDL_EVENT_DROP_FILE: {
            const std::string path = e.drop.data ? e.drop.data : "";
            const std::int32_t purpose =
                drop_purpose(l.screen, l.question_kind, l.screen == screen_notes && steps.notes_drop_box(l),
                             l.uninstall_asked);
            if (purpose < 0) {
                std::printf("kv3: launcher: dropped: %s (nothing asked for here)\n", path.c_str());
                break;
            }
            std::printf("kv3: launcher: dropped: %s\n", path.c_str());
            steps.picked(l, purpose, path);
            break;
        }
        case SDL_EVENT_WINDOW_MOUSE_LEAVE:
            l.ui.mouse_leave();
            break;
        case SDL_EVENT_MOUSE_MOTION: {
            if (l.needs_redraw) steps.redraw(l);
            l.ui.mouse_move(e.motion.x, e.motion.y);
            const int over = l.ui.hovered_button();
            if (over != l.hover) {
                l.hover = over;
                l.focus = -1;
                if (valid_button(l, over) && l.buttons[static_cast<std::size_t>(over)].on) hover_sound(l);
            }
            break;
        }
        case SDL_EVENT_MOUSE_BUTTON_DOWN:
            if (e.button.button != SDL_BUTTON_LEFT) break;
            if (l.needs_redraw) steps.redraw(l);
            l.ui.mouse_move(e.button.x, e.button.y);
            l.ui.mouse_button(true);
            l.press_outside = l.ui.hovered_button() < 0;
            break;
        case SDL_EVENT_MOUSE_BUTTON_UP:
            if (e.button.button != SDL_BUTTON_LEFT) break;
            if (l.needs_redraw) steps.redraw(l);
            l.ui.mouse_button(false);
            if (!l.press_outside) press(l, l.ui.hovered_button(), true);
            break;
        case SDL_EVENT_MOUSE_WHEEL:
            l.ui.mouse_wheel(e.wheel.y);
            // A turn of the wheel on the main screen cancels the click under way.
            l.press_outside = l.screen == screen_main;
            break;
        case SDL_EVENT_KEY_DOWN:
            steps.key_command(l, navigation_of_key(e.key.key));
            break;
        case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
            steps.key_command(l, navigation_of_gamepad_button(e.gbutton.button));
            break;
        case SDL_EVENT_GAMEPAD_ADDED:
            if (SDL_Gamepad* pad = SDL_OpenGamepad(e.gdevice.which)) pads.push_back(pad);
            break;
        default:
            break;
    }
}

// The original-files lookup has ended: its offer taken in.
void take_originals(Launcher& l) {
    LauncherSteps& steps = launcher_steps();
    if (l.originals_thread.joinable()) l.originals_thread.join();
    l.originals_running = false;
    std::string error;
    {
        const std::lock_guard<std::mutex> hold(l.originals_lock);
        l.originals = std::move(l.originals_new);
        l.originals_new.clear();
        error = l.originals_error;
    }
    const bool asked_here = l.originals_by_user && l.screen == screen_find && !l.work;
    if (l.originals.empty()) {
        std::printf("kv3: launcher: original: none offered: %s\n", error.c_str());
        if (!l.originals_mark_folder.empty()) steps.clear_download_mark(l.originals_mark_folder);
        if (asked_here)
            ask_file(l, 11, kOriginalFilters, static_cast<std::int32_t>(std::size(kOriginalFilters)));
        return;
    }
    std::printf("kv3: launcher: original: %d sources offered\n", static_cast<int>(l.originals.size()));
    if (asked_here) {
        l.message = steps.original_offer_text(l);
        l.message_good = true;
        steps.build_screen(l);
        steps.frame_scripts(l, point_originals);
    }
}

void take_games_lookup(Launcher& l) {
    LauncherSteps& steps = launcher_steps();
    GamesLookup& lookup = *l.games_lookup;
    if (lookup.thread.joinable()) lookup.thread.join();
    const std::int32_t slots = game_slots();
    for (std::int32_t g = 0; g < slots; ++g) {
        const std::size_t i = static_cast<std::size_t>(g);
        const UpdateState& answer = lookup.answers[i];
        UpdateState& known = l.update_state[i];
        // A failed lookup never overwrites what an earlier one found.
        if (answer.state == 1 && (known.state == 3 || known.state == 4)) continue;
        known = answer;
        if ((known.state == 3 || known.state == 4) && !known.release.tag.empty()) {
            const std::string installed = steps.installed_version(l, g);
            known.state =
                installed.empty() || upgrades::update::compare_tags(known.release.tag, installed) > 0 ? 3 : 4;
        }
        std::printf("kv3: launcher: games: %s: %s\n", game_key(g).c_str(), answer.text.c_str());
    }
    l.games_lookup.reset();
    if (l.screen == screen_main) steps.build_screen(l);
    steps.update_summary(l);
    steps.frame_scripts(l, point_games_lookup);
}

void take_update_lookup(Launcher& l) {
    LauncherSteps& steps = launcher_steps();
    if (l.update_lookup->thread.joinable()) l.update_lookup->thread.join();
    const UpdateLookup& lookup = *l.update_lookup;
    upgrades::update::Verdict verdict;
    verdict.kind = static_cast<upgrades::update::Verdict::Kind>(lookup.state);
    verdict.release = lookup.answer.release;
    verdict.text = lookup.answer.text;
    steps.take_update_verdict(l, verdict);
    l.update_lookup.reset();
    if (l.screen == screen_main) steps.build_screen(l);
    steps.update_summary(l);
}

// The picker's notice was drawn once: now the picker itself.
void open_the_picker(Launcher& l) {
    LauncherSteps& steps = launcher_steps();
    std::printf("kv3: launcher: the picker's notice shown\n");
    if (const char* shot_path = std::getenv("KV3_LAUNCHER_PICKER_SHOT"); shot_path && *shot_path)
        l.save_shot(shot_path);
    steps.frame_scripts(l, point_picker_notice);
    l.picker_notice = false;
    l.picker_asked_ns = SDL_GetTicksNS();
    std::printf("kv3: launcher: the %s picker asked for\n", l.picker_folder ? "folder" : "file");
    const std::uint64_t call_ns = SDL_GetTicksNS();
    const char* script = launcher_test_door("KV3_LAUNCHER_PICKER");
    const std::string answer = script ? script : "";
    if (answer == "cancel") {
        const std::lock_guard<std::mutex> hold(l.picker_lock);
        l.picker_answered = true;
        l.picker_cancelled = true;
    } else if (answer.rfind("path:", 0) == 0) {
        const std::string path = answer.substr(5);
        const char* const paths[] = {path.c_str(), nullptr};
        picker_answer(l, paths);
    } else if (!steps.open_picker(l)) {
        std::printf("kv3: launcher: no picker in a run no player is at: cancelled\n");
        // Differs from the old game: the refused picker is answered as cancelled, as its line says;
        // left unanswered, the launcher would wait for it for good.
        const std::lock_guard<std::mutex> hold(l.picker_lock);
        l.picker_answered = true;
        l.picker_cancelled = true;
        l.picker_error.clear();
    }
    std::printf("kv3: launcher: the picker's call took %.0f ms\n", ms_between(call_ns, SDL_GetTicksNS()));
}

// One step of KV3_LAUNCHER_MOUSE, pushed as events the next frame handles.
void mouse_step(Launcher& l, std::string& script) {
    const std::size_t semi = script.find(';');
    const std::string step = script.substr(0, semi);
    script = semi == std::string::npos ? std::string() : script.substr(semi + 1);
    char word[16] = {};
    float x = 0, y = 0;
    if (std::sscanf(step.c_str(), "%15s %f,%f", word, &x, &y) < 2) return;
    const int over = l.ui.hovered_button();
    std::printf("kv3: launcher: mouse: %s, over %s\n", step.c_str(),
                valid_button(l, over) ? l.buttons[static_cast<std::size_t>(over)].label.c_str() : "nothing");
    const SDL_WindowID id = l.window ? SDL_GetWindowID(l.window) : 0;
    const std::string w = word;
    if (w == "wheel") {
        SDL_Event e{};
        e.type = SDL_EVENT_MOUSE_WHEEL;
        e.wheel.windowID = id;
        e.wheel.y = x;
        SDL_PushEvent(&e);
        return;
    }
    int ww = 854, wh = 480;
    if (!l.window || !SDL_GetWindowSize(l.window, &ww, &wh)) {
        ww = 854;
        wh = 480;
    }
    const float scale = std::min(static_cast<float>(ww) / 854.0f, static_cast<float>(wh) / 480.0f);
    SDL_Event motion{};
    motion.type = SDL_EVENT_MOUSE_MOTION;
    motion.motion.windowID = id;
    motion.motion.x = x * scale;
    motion.motion.y = y * scale;
    SDL_PushEvent(&motion);
    const auto button = [&](bool down) {
        SDL_Event e{};
        e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
        e.button.windowID = id;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.down = down;
        e.button.clicks = 1;
        e.button.x = x * scale;
        e.button.y = y * scale;
        SDL_PushEvent(&e);
    };
    if (w == "down" || w == "click") button(true);
    if (w == "up" || w == "click") button(false);
}

float refresh_rate_of(SDL_Window* window) {
    const SDL_DisplayID display = SDL_GetDisplayForWindow(window);
    const SDL_DisplayMode* mode = display ? SDL_GetCurrentDisplayMode(display) : nullptr;
    return mode ? mode->refresh_rate : 0.0f;
}

void end_loop(Launcher& l, LauncherOutcome& outcome, std::uint64_t start_ns) {
    if (const char* shot_path = std::getenv("KV3_LAUNCHER_FRAME_SHOT"); shot_path && *shot_path)
        l.save_shot(shot_path);
    launcher_steps().frame_scripts(l, point_end);
    if (l.frames > 0) {
        const double seconds = std::max(static_cast<double>(SDL_GetTicksNS() - start_ns) / 1e9, 0.001);
        const char* name = l.renderer ? SDL_GetRendererName(l.renderer) : nullptr;
        std::printf(
            "kv3: launcher: %d frames, %.1f a second; the draw %.2f ms, the present %.2f ms a frame (%s)\n",
            static_cast<int>(l.frames), l.frames / seconds, l.draw_ms / l.frames, l.present_ms / l.frames,
            name ? name : "-");
        std::printf("kv3: launcher: paced by %s\n", l.vsync ? "vsync" : "a timed sleep to 60 a second");
    }
    if (l.work) l.work->ask_stop();
    if (l.game_process) {
        SDL_DestroyProcess(l.game_process);  // the game goes on running
        l.game_process = nullptr;
    }
    // The live-resize redraw belongs to the loop: no event reaches it after its end.
    remove_resize_watch(l);
    // The folders' watches end as the loop does, as a session's do: the system
    // lets them go while the launcher tears down, where the close at the exit
    // would wait for it. A session after the launcher holds the lists again.
    korv3::let_go_of_folder_lists();
    if (l.result == 1) {
        if (!save_install_setting(l.opts.data_folder, l.result_install))
            std::printf("kv3: launcher: install %s could not be saved to kv3.cfg\n",
                        l.result_install.c_str());
        l.ui.close_context();
        if (l.renderer) SDL_DestroyRenderer(l.renderer);
        l.renderer = nullptr;
        SDL_FlushEvents(SDL_EVENT_WINDOW_FIRST, SDL_EVENT_WINDOW_LAST);
        l.handed_window = l.window;
        l.window = nullptr;
        if (l.handed_window) std::printf("kv3: launcher: its window goes on to the game\n");
    }
    outcome.result = l.result;
    outcome.install_folder = l.result_install;
    outcome.window = l.handed_window;
}

}  // namespace

int navigation_of_key(std::uint32_t key) {
    switch (key) {
        case SDLK_TAB:
        case SDLK_RIGHT:
        case SDLK_DOWN:
            return 1;
        case SDLK_LEFT:
        case SDLK_UP:
            return -1;
        case SDLK_RETURN:
        case SDLK_SPACE:
        case SDLK_KP_ENTER:
            return 2;
        case SDLK_ESCAPE:
            return 3;
        default:
            return 0;
    }
}

int navigation_of_gamepad_button(int button) {
    switch (button) {
        case SDL_GAMEPAD_BUTTON_SOUTH:
        case SDL_GAMEPAD_BUTTON_START:
            return 2;
        case SDL_GAMEPAD_BUTTON_EAST:
        case SDL_GAMEPAD_BUTTON_BACK:
            return 3;
        case SDL_GAMEPAD_BUTTON_DPAD_UP:
        case SDL_GAMEPAD_BUTTON_DPAD_LEFT:
            return -1;
        case SDL_GAMEPAD_BUTTON_DPAD_DOWN:
        case SDL_GAMEPAD_BUTTON_DPAD_RIGHT:
            return 1;
        default:
            return 0;
    }
}

std::int32_t drop_purpose(std::int32_t screen, std::int32_t question_kind, bool notes_drop_target,
                          bool uninstall_question_up) {
    switch (screen) {
        case screen_find:
        case screen_copies:
            return 11;
        case screen_confirm:
            if (question_kind == 1) return 11;
            if (question_kind == 8) return 20;
            return -1;
        case screen_notes:
            return notes_drop_target ? 20 : -1;
        case screen_game:
            return uninstall_question_up ? -1 : 180;
        default:
            return -1;
    }
}

std::uint64_t frame_target_ns(bool vsync, float refresh_rate) {
    if (!vsync) return 16666666;
    float rate = refresh_rate < 24.0f ? 60.0f : refresh_rate;  // also a rate that cannot be read (0)
    rate = std::min(rate, 500.0f);
    return static_cast<std::uint64_t>(0.9 * 1e9 / rate);
}

std::string launcher_art_folder() {
    const std::string base = tolvek::base_folder();
    if (base.empty()) return {};
    const fs::path art = platform::u8path(base) / "assets" / "launcher";
    std::error_code ec;
    if (!fs::is_directory(fs::status(art, ec))) return {};
    return platform::u8text(art);
}

void launcher_loop(Launcher& l, LauncherOutcome& outcome) {
    LauncherSteps& steps = launcher_steps();
    const std::uint64_t start_ns = SDL_GetTicksNS();
    gather(l, start_ns);

    if (!l.opts.shot_path.empty()) {
        const bool written = shot(l, start_ns);
        outcome = LauncherOutcome{};
        outcome.shot_failed = !written;
        return;
    }

    // The window.
    l.screen = screen_find;
    if (l.opts.choose_files) {
        if (launcher_test_door("KV3_LAUNCHER_GO")) l.go = l.go_now = true;
        const std::string& in_use = l.current_game == 1     ? l.vr_folder
                                    : l.korv3_install_known ? l.korv3_install_folder
                                                            : std::string();
        if (!in_use.empty()) {
            l.message = "In use: " + in_use + ". FIND THE GAME to choose other files, or PLAY to go on.";
            l.message_good = true;
        }
    }
    if (l.vulkan_check != 0) {
        l.question = vulkan_advice(l.vulkan_check);
        l.question_kind = 4;
        std::printf("kv3: launcher: %s\n", l.question.c_str());
        l.screen = screen_confirm;
        steps.build_screen(l);
    }
    steps.build_screen(l);
    // The window is shown only once its renderer stands: making the renderer may
    // make the window again (a renderer that needs other window flags), and a
    // window shown before that is seen to appear, vanish and come back, and is
    // not the window the desktop and its tools found first.
    SDL_WindowFlags flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
    if (l.opts.fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
    l.window = SDL_CreateWindow("Korvash 3", l.opts.window_width, l.opts.window_height, flags);
    if (l.window) l.renderer = SDL_CreateRenderer(l.window, nullptr);
    if (l.renderer) SDL_ShowWindow(l.window);
    if (!l.window || !l.renderer || !l.ui.open_context(l.renderer)) {
        std::fprintf(stderr, "kv3: launcher: no window (%s): straight to the game\n", SDL_GetError());
        l.ui.close_context();
        if (l.renderer) SDL_DestroyRenderer(l.renderer);
        l.renderer = nullptr;
        if (l.window) SDL_DestroyWindow(l.window);
        l.window = nullptr;
        outcome = LauncherOutcome{};
        if (l.korv3_install_known) {
            outcome.result = 1;
            outcome.install_folder = l.korv3_install_folder;
        }
        return;
    }
    install_resize_watch(l);
    if (!env_set("KV3_LAUNCHER_NOVSYNC")) {
        l.vsync = SDL_SetRenderVSync(l.renderer, 1);
        if (l.vsync && env_set("KV3_LAUNCHER_UNPACED")) SDL_SetRenderVSync(l.renderer, 0);
    }
    // The gamepads start once the first frame is up: finding them takes a
    // moment that would hold the window's first picture back, and the pads
    // already plugged in come as events of the frames after it.
    bool pads_asked = false;
    bool pads_started = false;
    std::vector<SDL_Gamepad*> pads;
    if (l.sounds_on) steps.load_sounds(l);

    if (launcher_scripted(l)) settle_linked_lookup(l);
    steps.scripted_starts(l);
    if (l.opts.no_install && l.screen == screen_find && !l.opts.choose_files &&
        l.opts.look_at_start.empty() && !l.work) {
        steps.ask_catalog(l);
        steps.search(l);
    }

    const char* mouse_text = launcher_test_door("KV3_LAUNCHER_MOUSE");
    std::string mouse_script = mouse_text ? mouse_text : "";

    for (;;) {
        if (l.quit) break;
        if (!pads_asked && l.frames > 0) {
            pads_asked = true;
            platform::os::keep_controller_library_loaded();
            pads_started = SDL_InitSubSystem(SDL_INIT_GAMEPAD);
        }
        l.status_done.fill(false);
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle_event(l, e, pads);

        if (l.picker_open && !l.picker_notice) {
            bool answered = false, cancelled = false;
            std::int32_t purpose = 0;
            std::string path, error;
            {
                const std::lock_guard<std::mutex> hold(l.picker_lock);
                answered = l.picker_answered;
                cancelled = l.picker_cancelled;
                purpose = l.picker_purpose;
                path = l.picked_path;
                error = l.picker_error;
            }
            if (!answered) {
                SDL_WaitEventTimeout(nullptr, 50);
                continue;
            }
            l.picker_open = false;
            if (!error.empty()) {
                std::printf("kv3: launcher: the picker could not open: %s\n", error.c_str());
                // A sentence already up (say, that the search found nothing) stays: the picker's
                // remedy goes on the line above it.
                const std::string remedy = no_picker_text(purpose);
                if (!l.message.empty() && l.message != remedy) {
                    l.picker_remedy = remedy;
                    l.picker_remedy_for = l.message;
                } else {
                    l.message = remedy;
                    l.message_good = false;
                }
                steps.build_screen(l);
            } else {
                std::printf("kv3: launcher: the picker answered (%s) %.0f ms after it was asked for\n",
                            cancelled ? "cancelled" : "a pick",
                            ms_between(l.picker_asked_ns, SDL_GetTicksNS()));
            }
            if (!cancelled) steps.picked(l, purpose, path);
        }
        if (l.work && l.work->done()) steps.finish_work(l);
        if (l.originals_done.exchange(false)) take_originals(l);
        if (l.linked_lookup && l.linked_lookup->done.load()) take_linked_lookup(l);
        take_late_statuses(l);
        if (l.games_lookup && l.games_lookup->done.load()) take_games_lookup(l);
        if (l.update_lookup && l.update_lookup->done.load()) take_update_lookup(l);
        if (l.late_moves_due && !l.work && !l.linked_lookup && !l.games_lookup) {
            l.late_moves_due = false;
            l.late_moves_made = true;
            action_steps().focus_dialog(l, launcher_test_door("KV3_LAUNCHER_NAV"));
        }
        steps.frame_scripts(l, point_late_focus);
        steps.frame_scripts(l, point_install_file);
        if (l.close_when_idle && !l.picker_open && !l.picker_notice && !l.work) l.quit = true;
        if (l.game_process) steps.watch_game(l);

        const std::uint64_t frame_ns = SDL_GetTicksNS();
        steps.redraw(l);
        l.ui.render();
        const std::uint64_t drawn_ns = SDL_GetTicksNS();
        SDL_RenderPresent(l.renderer);
        const std::uint64_t presented_ns = SDL_GetTicksNS();
        if (l.frames == 0)
            std::printf("kv3: launcher: first frame shown %.0f ms after the start\n",
                        ms_between(start_ns, presented_ns));

        if (l.picker_notice) open_the_picker(l);
        if (!mouse_script.empty() && l.frames % 6 == 5) mouse_step(l, mouse_script);

        ++l.frames;
        l.draw_ms += ms_between(frame_ns, drawn_ns);
        l.present_ms += ms_between(drawn_ns, presented_ns);
        if (l.frames_limit > 0 && l.frames >= l.frames_limit &&
            !(l.frames_hold_checks &&
              (l.games_lookup || l.linked_lookup || late_status_asked(l) || l.update_lookup || l.work)))
            l.quit = true;

        // The frame that ends the loop waits for no next one.
        if (l.quit) continue;
        const std::uint64_t target = frame_target_ns(l.vsync, l.vsync ? refresh_rate_of(l.window) : 0.0f);
        const std::uint64_t took = SDL_GetTicksNS() - frame_ns;
        if (took < target) SDL_DelayPrecise(target - took);
        const SDL_WindowFlags now = SDL_GetWindowFlags(l.window);
        if (!(now & SDL_WINDOW_HIDDEN) && (now & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_OCCLUDED)))
            SDL_WaitEventTimeout(nullptr, 100);
    }

    end_loop(l, outcome, start_ns);
    for (SDL_Gamepad* pad : pads) SDL_CloseGamepad(pad);
    if (pads_started) SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
}

LauncherOutcome launcher_main(const LauncherOptions& options) {
    // The folder lists the start's looks held are let go as the launcher
    // opens, which waits on the player: the system ends their watches while
    // the window is made, where their end at the loop's end would be waited
    // for at the exit. The launcher's own looks hold lists again.
    korv3::let_go_of_folder_lists();
    const CatalogJob request{options.data_folder, kLauncherVersion, launcher_art_folder()};
    const bool quiet = !options.shot_path.empty();
    load_games_catalog(request, quiet);
    LauncherOutcome outcome;
    // Joined on every way out, after the record (whose destruction sets the
    // closing flag that stops a fetch under way).
    std::thread catalog;
    struct Joiner {
        std::thread& thread;
        ~Joiner() {
            if (thread.joinable()) thread.join();
        }
    } joiner{catalog};
    {
        Launcher l(options);
        set_launcher_closing(false);
        if (!quiet && !request.write_folder.empty()) {
            auto copy = std::make_unique<CatalogJob>(request);
            try {
                catalog = std::thread([job = copy.get()] { catalog_thread(job); });
                copy.release();  // the thread frees it
            } catch (const std::system_error& e) {
                std::printf("kv3: launcher: catalog: not fetched (no thread: %s)\n", e.what());
            }
        }
        launcher_loop(l, outcome);
    }
    return outcome;
}

LauncherOutcome run_launcher_for_program(const LauncherOptions& options) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && !SDL_InitSubSystem(SDL_INIT_VIDEO))
        std::fprintf(stderr, "kv3: launcher: SDL's video did not start: %s\n", SDL_GetError());
    return launcher_main(options);
}

}  // namespace sdlfe
