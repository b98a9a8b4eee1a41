// The setup menu core: construction, opening and closing, the per-frame work,
// the sounds and the log; routing of input with the hot key and the hand-over
// of held inputs; the frame drawing and the page widgets.

#include "sdlfe/setup_menu/game_menu_impl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draxel/qtwod/draw_list.h"
#include "platform/zero_bytes.h"

#include "tolvek/files/kit_paths.h"
#include "tolvek/kit/settings.h"
#include "tolvek/kit/versions.h"

namespace tolvek::sdl {

namespace {

// Only the bytes a to z change, so the result does not depend on the locale, and the bytes of a
// UTF-8 character such as the middle dot pass through whole.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Never answers null: an unset variable and an empty one look the same to the callers, which can
// read the first character straight away.
const char* env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// While the menu is open, handle_event() keeps the types listed here from the game. What is not
// listed, such as a window event or a request to quit, still goes on to it. Text input is listed
// beside the keys, so typing in the menu does not reach the game as text either.
bool is_input_event(std::uint32_t type) {
    switch (type) {
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP:
    case SDL_EVENT_TEXT_EDITING:
    case SDL_EVENT_TEXT_INPUT:
    case SDL_EVENT_TEXT_EDITING_CANDIDATES:
    case SDL_EVENT_MOUSE_MOTION:
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
    case SDL_EVENT_MOUSE_WHEEL:
    case SDL_EVENT_JOYSTICK_AXIS_MOTION:
    case SDL_EVENT_JOYSTICK_BALL_MOTION:
    case SDL_EVENT_JOYSTICK_HAT_MOTION:
    case SDL_EVENT_JOYSTICK_BUTTON_DOWN:
    case SDL_EVENT_JOYSTICK_BUTTON_UP:
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_UP:
    case SDL_EVENT_GAMEPAD_TOUCHPAD_DOWN:
    case SDL_EVENT_GAMEPAD_TOUCHPAD_MOTION:
    case SDL_EVENT_GAMEPAD_TOUCHPAD_UP:
    case SDL_EVENT_GAMEPAD_SENSOR_UPDATE:
    case SDL_EVENT_FINGER_DOWN:
    case SDL_EVENT_FINGER_UP:
    case SDL_EVENT_FINGER_MOTION:
    case SDL_EVENT_PEN_PROXIMITY_IN:
    case SDL_EVENT_PEN_PROXIMITY_OUT:
    case SDL_EVENT_PEN_DOWN:
    case SDL_EVENT_PEN_UP:
    case SDL_EVENT_PEN_BUTTON_DOWN:
    case SDL_EVENT_PEN_BUTTON_UP:
    case SDL_EVENT_PEN_MOTION:
    case SDL_EVENT_PEN_AXIS:
        return true;
    default:
        return false;
    }
}

// The samples come from SDL's WAV loader and so go back through SDL_free. Emptying the struct
// afterwards makes a second call harmless.
void free_sound(GameMenu::Impl::Sound& sound) {
    if (sound.samples) SDL_free(sound.samples);
    sound = {};
}

// Decodes a WAV held in memory. Empty bytes or a file that cannot be decoded leave the sound
// without samples, which play() takes as silence. The loader closes the stream itself, on failure
// too, and the decoded samples are a buffer of their own, so the bytes need to live only for this
// call.
void load_sound(const std::vector<std::uint8_t>& bytes, GameMenu::Impl::Sound& sound) {
    if (bytes.empty()) return;
    SDL_IOStream* io = SDL_IOFromConstMem(bytes.data(), bytes.size());
    if (!io) return;
    if (!SDL_LoadWAV_IO(io, true, &sound.spec, &sound.samples, &sound.length)) sound = {};
}

}  // namespace

// Rounds to the nearest million bytes and never shows zero: 1,499,999 bytes give "1 MB", 1,500,000
// give "2 MB", and 200,000, which would round to 0, are lifted to "1 MB".
std::string size_text(std::uint64_t bytes) {
    std::uint64_t m = (bytes + 500000) / 1000000;
    if (m < 1) m = 1;
    return std::to_string(m) + " MB";
}

// ---------------------------------------------------------------- core

GameMenu::Impl::Impl(MenuHooks hooks_in, const Theme& game_theme)
    : hooks(std::move(hooks_in)), theme(kit_theme(game_theme, &ignored_sections)), hot_key_armed(!kit_test_run()),
      report_address(hooks.report_address) {
    std::string program_folder = hooks.program_folder;
    if (program_folder.empty()) program_folder = tolvek::base_folder();
    // Differs from the old game: the settings store keeps the first loader's
    // log callable for the whole process, so it gets a copy of the game's log
    // hook rather than this menu, which may be gone when the store next logs.
    auto log_copy = hooks.log;
    load_setup_settings(program_folder, hooks.data_folder, [log_copy](const std::string& line) {
        const std::string text = "menu: " + line;
        if (log_copy) log_copy(text);
        else std::printf("tolvek: %s\n", text.c_str());
    });
    const SetupSettings settings = steps.settings();
    // Catalogs named in the setup settings take the place of the game's own, unless the source has
    // allow_file set. This must stay ahead of the start check below, which is built from the same
    // source.
    if (!settings.catalogs.empty() && !hooks.update_source.allow_file) hooks.update_source.catalogs = settings.catalogs;
    if (!started_by_launcher()) {
        // Without a data folder there is no stored choice to read, so the live work starts at
        // once. Where it is held back here, by the launcher or by the player's choice, the first
        // open() starts it.
        if (hooks.data_folder.empty() || read_update_choices(hooks.data_folder).ask_at_start) start_live();
    }

    // Differs from the old game: a theme font that is missing or empty falls
    // back to the built-in one (open_menu_font), so a menu without a face
    // only arises from a readable file that is no font.
    open_menu_font(heading_menu_font, theme, false);
    open_menu_font(body_menu_font, theme, true);
    load_sound(sound_bytes(theme, false), click_wav);
    load_sound(sound_bytes(theme, true), hover_wav);

    std::string warning;
    // A value in the variable replaces the check of the real code page. It is read as a decimal
    // number, so a text that does not begin with one counts as 0.
    if (*env("TOLVEK_CODE_PAGE"))
        warning = code_page_warning(static_cast<int>(std::strtoul(env("TOLVEK_CODE_PAGE"), nullptr, 10)));
    else
        warning = check_code_page();
    if (!warning.empty()) say("menu: " + warning);

    read_test_keys();

    const UpdateSource& source = hooks.update_source;
    // The start check needs a repository, catalogs, keys and a data folder. If one is missing,
    // startup_check stays null and update_choices keeps its initial values.
    if (!source.identity.repo.empty() && !source.catalogs.empty() && !source.keys.empty() &&
        !hooks.data_folder.empty()) {
        update_choices = read_update_choices(hooks.data_folder);
        startup_check = std::make_unique<StartUpdateCheck>(source, hooks.data_folder);
    }
    launcher_update();
    start_notes();

    if (!ignored_sections.empty())
        say("menu: theme: the kit's look in every game; this game's " + ignored_sections + " not used");
    say(std::string("menu: ready (") + (hot_key_armed ? "Shift + Alt + F1" : "keys off: TOL_VEK_TEST") +
        (hint_showing ? ", the hint shows" : "") + ")");
}

GameMenu::Impl::~Impl() {
    // Both flags go up before either join, so the two threads wind down side by side instead of
    // one after the other. The joins come before the rest of the clean-up because a thread may
    // still be using this object, and a std::thread destroyed while joinable ends the program.
    work_stop = true;
    live_stop = true;
    if (work_thread.joinable()) work_thread.join();
    if (live_thread.joinable()) live_thread.join();
    if (click_stream) SDL_DestroyAudioStream(click_stream);
    if (hover_stream) SDL_DestroyAudioStream(hover_stream);
    click_stream = hover_stream = nullptr;
    // Called by hand because the painter, the surface and the pixel block are raw pointers that no
    // member destructor frees.
    drop_canvas();
    startup_check.reset();
    free_sound(hover_wav);
    free_sound(click_wav);
}

// In a build without KV3_TEST_DOORS the body is empty: the environment is not read here and no
// keys are set.
void GameMenu::Impl::read_test_keys() {
#if defined(KV3_TEST_DOORS)
    const std::string value = env("TOLVEK_TEST_KEYS");
    if (value.empty()) return;
    // Scripted keys need a second variable that is exactly "1" and a run that is not a kit test.
    // Otherwise they are refused with a line in the log, so a variable left behind by accident
    // does not press keys in the menu.
    if (std::string_view(env("TOLVEK_TEST_KEYS_I_MEAN_IT")) != "1" || kit_test_run()) {
        say("menu: TOLVEK_TEST_KEYS ignored (it needs TOLVEK_TEST_KEYS_I_MEAN_IT=1 and TOL_VEK_TEST unset)");
        return;
    }
    test_keys = parse_test_keys(value, [this](const std::string& item) {
        say("menu: TOLVEK_TEST_KEYS: \"" + item + "\" is not <ms>:<key>, skipped");
    });
    say("menu: TEST KEYS ON: " + std::to_string(test_keys.size()) +
        " keys from TOLVEK_TEST_KEYS (a test run, never a player's)");
#endif
}

// The log hook gets the bare text; without a hook the line goes to standard output with the
// program's prefix. The "menu: " part is put in by the callers.
void GameMenu::Impl::say(const std::string& text) const {
    if (hooks.log) hooks.log(text);
    else std::printf("tolvek: %s\n", text.c_str());
}

// The kind picks the colour through theme.status() when draw() sets the text at the foot of the
// page. Turning to another page or opening the menu clears both.
void GameMenu::Impl::set_status(std::string text, std::uint8_t kind) {
    status_text = std::move(text);
    status_kind = kind;
    dirty = true;
}

// The tag of the update identity comes first; the game's own version string serves only when no
// version can be parsed from that tag.
std::string GameMenu::Impl::own_version() const {
    std::string version = parse_version(hooks.update_source.identity.version_tag);
    return version.empty() ? hooks.game_version : version;
}

// The escape is the UTF-8 middle dot. A size of 0 counts as unknown and is left out; a first file
// of 12,300,000 bytes adds "12 MB" after the dot. Further files are not added to the sum.
std::string GameMenu::Impl::update_line() const {
    std::string line = "You have " + own_version();
    if (!update.files.empty() && update.files.front().file.size != 0)
        line += "  \xC2\xB7  " + size_text(update.files.front().file.size);
    return line;
}

// frame() calls this again and again while the menu is open, so it asks for a repaint only when
// the answer has changed.
void GameMenu::Impl::note_game_runs_on(bool runs_on) {
    // Differs from the old game: the hook answers whether the game runs on, so
    // the paused state is its negation, kept here and nowhere else.
    const bool paused = !runs_on;
    if (paused != game_paused) {
        game_paused = paused;
        dirty = true;
    }
}

void GameMenu::Impl::open(std::int32_t page_index) {
    // Stands before the test for an open menu, so a call that changes nothing else still sees to
    // it that the live work has been started.
    start_live();
    if (is_open) return;
    // The game must get its key and button releases before pause_game() is called; otherwise it
    // would go on believing that what was held at this moment is still down.
    release_held_inputs();
    is_open = true;
    // An index below the first page opens the first one, an index past the end opens the last.
    page = std::clamp<std::int32_t>(page_index, 0, static_cast<std::int32_t>(kMenuPages.size()) - 1);
    change_confirm = reset_confirm = confirm_update = false;
    status_text.clear();
    status_kind = 0;
    // An action chosen in an earlier opening must not run when this one closes.
    pending_action = -1;
    // The menu takes over the picture that the corner hint was using, so the hint ends here
    // instead of coming back after close().
    hint_showing = hint_is_note = hint_is_update = setup_hint_pending = false;
    // The ids of the tabs are 100 plus the page number, so the focus starts on the tab of the page
    // shown: page 3 gives 103.
    focus = 100 + page;
    dirty = true;
    if (hooks.pause_game) hooks.pause_game();
    release_mouse();
    say("menu: open (" + std::string(kMenuPages[static_cast<std::size_t>(page)]) + ")");
}

// Notes how the game had the mouse, then makes the cursor visible and free for the menu; close()
// puts the noted state back. The flag lets this run once per opening: a second pass would note the
// menu's own settings as if they were the game's.
void GameMenu::Impl::release_mouse() {
    if (mouse_released) return;
    mouse_released = true;
    cursor_was_shown = SDL_CursorVisible();
    mouse_was_relative = hooks.window && SDL_GetWindowRelativeMouseMode(hooks.window);
    if (mouse_was_relative) SDL_SetWindowRelativeMouseMode(hooks.window, false);
    // With a visible cursor and no relative mode nothing had to be changed, so there is nothing to
    // log either.
    if (cursor_was_shown && !mouse_was_relative) return;
    if (!cursor_was_shown) SDL_ShowCursor();
    say(std::string("menu: the mouse let go (") + (mouse_was_relative ? "relative" : "absolute") + ", cursor " +
        (cursor_was_shown ? "shown" : "hidden") + " before)");
}

void GameMenu::Impl::close() {
    // Told before the test for an open menu, so the draw list lets go of this view even if the
    // menu was already closed.
    qtwod::draw_list::view_gone(this);
    if (!is_open) return;
    if (prompt_open) say("menu: the update prompt: NOT NOW");
    is_open = false;
    prompt_open = false;
    confirm_update = change_confirm = reset_confirm = false;
    dirty = true;
    unfinished_update.clear();
    // A check that is still running is dropped. One that has finished is kept, and the next
    // frame() takes its result although the menu is closed.
    if (check_job && !check_job->finished.load()) check_job.reset();
    // Only an update is told to stop; a check for updates may run on behind the closed menu.
    if (work == kUpdateWork) work_stop = true;
    // What went down inside the menu and is still held was never shown to the game as a press. Its
    // release is marked here, so that swallowed() eats it instead of handing the game a release
    // without a press.
    keys_to_swallow.insert(keys_down_in_menu.begin(), keys_down_in_menu.end());
    buttons_to_swallow.insert(buttons_down_in_menu.begin(), buttons_down_in_menu.end());
    pad_buttons_to_swallow.insert(pad_buttons_down_in_menu.begin(), pad_buttons_down_in_menu.end());
    keys_down_in_menu.clear();
    buttons_down_in_menu.clear();
    pad_buttons_down_in_menu.clear();
    if (mouse_released) {
        mouse_released = false;
        if (!cursor_was_shown) SDL_HideCursor();
        if (mouse_was_relative && hooks.window) SDL_SetWindowRelativeMouseMode(hooks.window, true);
    }
    if (hooks.resume_game) hooks.resume_game();
    say("menu: closed");
    // The action chosen in the menu runs last, when is_open is down, the mouse is back as it was
    // and resume_game() has been called. The menu does not run actions while it is open:
    // activate() only notes the index and calls close().
    if (pending_action >= 0 && static_cast<std::size_t>(pending_action) < hooks.game_actions.size()) {
        const GameAction& action = hooks.game_actions[static_cast<std::size_t>(pending_action)];
        pending_action = -1;
        say("menu: the game's " + upper(action.name));
        if (action.perform) action.perform();
    }
    pending_action = -1;
}

void GameMenu::Impl::frame() {
    // Each flag is read and cleared in one step, so a request that another thread makes after this
    // point is not lost but waits for the next frame.
    if (redraw_asked.exchange(false)) dirty = true;
    if (live_written.exchange(false)) dirty = true;
    poll_updates();
    const std::uint64_t now = hooks.clock ? hooks.clock() : SDL_GetTicks();
    play_test_keys(now);
    corner_timing(now);
    if (check_job) {
        if (check_job->finished.load()) {
            // joinable() keeps the result from being taken again once the thread has been joined.
            if (check_job->thread.joinable()) take_check_result();
        } else if (is_open && page == 3 && now > check_redraw_ms + 199) {
            // The progress of a file check is looked at under the job's lock, because the checking
            // thread writes it. The page is repainted for it at most about five times a second:
            // after a repaint at 1000 ms the next can come at 1200.
            std::lock_guard lock(check_job->mutex);
            if (check_job->done != check_progress_seen) {
                dirty = true;
                check_redraw_ms = now;
            }
        }
    }
    if (is_open) {
        // Asks each game action whether it is available and repaints when an answer flips, so a
        // row dims or lights up without input. New entries start as available, which is also the
        // answer for an action without such a function.
        switch_values.resize(hooks.game_actions.size(), true);
        for (std::size_t i = 0; i < hooks.game_actions.size(); ++i) {
            const auto& available = hooks.game_actions[i].available;
            const bool answer = available ? available() : true;
            if (answer != switch_values[i]) {
                switch_values[i] = answer;
                dirty = true;
            }
        }
        if (hooks.game_runs_on) note_game_runs_on(hooks.game_runs_on());
    }
    // The open menu wins over the hint: 1 is the menu, 2 the corner hint, 0 nothing.
    const std::int32_t mode = is_open ? 1 : hint_showing ? 2 : 0;
    if (mode == 0) {
        // The hint has ended: nothing of the menu's is on the screen.
        if (shown != 0) qtwod::draw_list::view_gone(this);
        shown = 0;
        return;
    }
    // The hint's picture is made from the menu's state alone: a frame nobody
    // sees needs none, and the next one that is seen composes it afresh. (An
    // open menu still lays itself out every frame: its clicks are placed by it.)
    if (mode == 2 && hooks.picture_unwanted && hooks.picture_unwanted()) return;
    if (!ensure_canvas()) return;
    // Painting happens only when something changed or when menu and hint change places; otherwise
    // the last picture is shown again.
    if (mode != shown || dirty) {
        if (mode == 1) paint_menu();
        else corner_hint();
        find_painted_rows();
        // Goes down after the painting, since painting can raise it itself: a new window size
        // makes ensure_canvas() build a new canvas and set it.
        dirty = false;
        shown = mode;
        // The number goes up with each new painting and travels with the image as its generation,
        // so the receiver can tell new pixels from a repeat.
        ++picture_serial;
    }
    // The hook is called on each frame that gets this far, repainted or not. The pixels remain the
    // menu's and last only until drop_canvas(), which a change of window size brings about.
    if (hooks.show_picture) {
        MenuImage image;
        image.pixels = static_cast<const std::uint8_t*>(picture->pixels);
        image.width = picture->w;
        image.height = picture->h;
        image.pitch = picture->pitch;
        image.generation = picture_serial;
        hooks.show_picture(image);
    }
}

void GameMenu::Impl::play(bool hover) {
    const SetupSettings settings = steps.settings();
    const float gain = static_cast<float>(hover ? settings.hover_volume : settings.click_volume);
    // A game that plays the sounds itself gets them with the gain and nothing else is asked. The
    // tests below, for samples, a test run and SDL's audio, concern the menu's own playback only.
    if (hooks.play_sound) {
        hooks.play_sound(hover, gain);
        return;
    }
    Sound& sound = hover ? hover_wav : click_wav;
    if (!sound.samples || kit_test_run() || !(SDL_WasInit(SDL_INIT_AUDIO) & SDL_INIT_AUDIO)) return;
    if (!streams_opened) {
        // Set before the attempt, so a machine without a usable audio device is not asked again at
        // each click.
        streams_opened = true;
        auto open_stream = [](Sound& s) -> SDL_AudioStream* {
            if (!s.samples) return nullptr;
            SDL_AudioStream* stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &s.spec, nullptr, nullptr);
            // SDL opens such a device stream paused; without this call the sound would be queued
            // and never heard.
            if (stream) SDL_ResumeAudioStreamDevice(stream);
            return stream;
        };
        click_stream = open_stream(click_wav);
        hover_stream = open_stream(hover_wav);
    }
    SDL_AudioStream* stream = hover ? hover_stream : click_stream;
    if (!stream) return;
    SDL_SetAudioStreamGain(stream, gain);
    // Drops what is left of the last sound, so quick clicks restart it instead of queueing one
    // behind the other.
    SDL_ClearAudioStream(stream);
    SDL_PutAudioStreamData(stream, sound.samples, static_cast<int>(sound.length));
}

// ---------------------------------------------------------------- input

bool GameMenu::Impl::handle_event(const SDL_Event& event) {
    // Comes before all other handling, so a release that belongs to an earlier hand-over reaches
    // neither the menu nor the game.
    if (swallowed(event)) return true;
    // Shift and Alt may be the left or the right ones. Repeats are ignored, or holding the keys
    // would open and close the menu in turn.
    if (hot_key_armed && event.type == SDL_EVENT_KEY_DOWN && event.key.key == SDLK_F1 && !event.key.repeat &&
        (event.key.mod & SDL_KMOD_ALT) && (event.key.mod & SDL_KMOD_SHIFT)) {
        // The game does not see this press, so it must not see the release either. Shift and Alt
        // differ: the game saw them go down, so open() sends it releases for them and marks the
        // real ones to be swallowed.
        keys_to_swallow.insert(static_cast<std::int32_t>(event.key.scancode));
        if (is_open) close();
        else if (notice_pending) open_update_prompt();
        else open(0);
        return true;
    }
    if (is_open) {
        if (event.type == SDL_EVENT_WINDOW_RESIZED || event.type == SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED ||
            event.type == SDL_EVENT_WINDOW_DISPLAY_SCALE_CHANGED) {
            // A window change is no input: it asks for a repaint and then goes on to the game as
            // well.
            dirty = true;
        } else if (is_input_event(event.type)) {
            // The press must be noted before it is acted on, as acting may close the menu. With
            // Escape, the key enters keys_down_in_menu, close() moves it to keys_to_swallow, and
            // its release is then kept from the game.
            note_menu_input(event);
            menu_input(event);
            return true;
        }
    } else {
        // Recorded before the event is passed on, so the menu knows what the game believes is held
        // when it next opens.
        note_game_input(event);
        if (event.type == SDL_EVENT_WINDOW_RESIZED || event.type == SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED) dirty = true;
    }
    if (hooks.pass_event) hooks.pass_event(event);
    return false;
}

// Keeps the whole press event, not just its code, because release_held_inputs() builds the
// matching release from it. Key repeats do not replace the first press. Axes, hats and touches are
// not recorded, so no hand-over is made for them.
void GameMenu::Impl::note_game_input(const SDL_Event& event) {
    switch (event.type) {
    case SDL_EVENT_KEY_DOWN:
        if (!event.key.repeat) held_keys[static_cast<std::int32_t>(event.key.scancode)] = event;
        break;
    case SDL_EVENT_KEY_UP:
        held_keys.erase(static_cast<std::int32_t>(event.key.scancode));
        break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
        held_buttons[event.button.button] = event;
        break;
    case SDL_EVENT_MOUSE_BUTTON_UP:
        held_buttons.erase(event.button.button);
        break;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        held_pad_buttons[{event.gbutton.which, event.gbutton.button}] = event;
        break;
    case SDL_EVENT_GAMEPAD_BUTTON_UP:
        held_pad_buttons.erase({event.gbutton.which, event.gbutton.button});
        break;
    default:
        break;
    }
}

// Gives the game a made-up release for all it still holds, and marks the real release, which comes
// later, to be swallowed. If W is held when the menu opens, the game gets W up now and does not
// get it a second time when the player lets go.
void GameMenu::Impl::release_held_inputs() {
    for (auto& [scancode, press] : held_keys) {
        // A copy of the press with the type and the down flag turned round, so the key or button,
        // the device and the window match. The time stamp also stays that of the press.
        SDL_Event up = press;
        up.type = SDL_EVENT_KEY_UP;
        up.key.down = false;
        up.key.repeat = false;
        if (hooks.pass_event) hooks.pass_event(up);
        keys_to_swallow.insert(scancode);
    }
    for (auto& [button, press] : held_buttons) {
        SDL_Event up = press;
        up.type = SDL_EVENT_MOUSE_BUTTON_UP;
        up.button.down = false;
        if (hooks.pass_event) hooks.pass_event(up);
        buttons_to_swallow.insert(button);
    }
    for (auto& [pad, press] : held_pad_buttons) {
        SDL_Event up = press;
        up.type = SDL_EVENT_GAMEPAD_BUTTON_UP;
        up.gbutton.down = false;
        if (hooks.pass_event) hooks.pass_event(up);
        pad_buttons_to_swallow.insert(pad);
    }
    held_keys.clear();
    held_buttons.clear();
    held_pad_buttons.clear();
}

// Eats the leftovers of inputs that changed hands between game and menu. A mark is used up by the
// one release it waits for: erase() answers how many entries it removed, and a count other than 0
// means the event was a marked one.
bool GameMenu::Impl::swallowed(const SDL_Event& event) {
    switch (event.type) {
    case SDL_EVENT_KEY_DOWN: {
        const auto scancode = static_cast<std::int32_t>(event.key.scancode);
        // A marked key that is still held keeps repeating, and these repeats belong to nobody. A
        // fresh press shows that the key has been up in the meantime, so the old mark is dropped
        // and the press is handled normally.
        if (event.key.repeat) return keys_to_swallow.count(scancode) != 0;
        keys_to_swallow.erase(scancode);
        return false;
    }
    case SDL_EVENT_KEY_UP:
        return keys_to_swallow.erase(static_cast<std::int32_t>(event.key.scancode)) != 0;
    case SDL_EVENT_MOUSE_BUTTON_UP:
        return buttons_to_swallow.erase(event.button.button) != 0;
    case SDL_EVENT_GAMEPAD_BUTTON_UP:
        return pad_buttons_to_swallow.erase({event.gbutton.which, event.gbutton.button}) != 0;
    default:
        return false;
    }
}

// The counterpart of note_game_input() for an open menu. Codes are enough here, since close() only
// needs to know which releases to swallow.
void GameMenu::Impl::note_menu_input(const SDL_Event& event) {
    switch (event.type) {
    case SDL_EVENT_KEY_DOWN:
        if (!event.key.repeat) keys_down_in_menu.insert(static_cast<std::int32_t>(event.key.scancode));
        break;
    case SDL_EVENT_KEY_UP:
        keys_down_in_menu.erase(static_cast<std::int32_t>(event.key.scancode));
        break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
        buttons_down_in_menu.insert(event.button.button);
        break;
    case SDL_EVENT_MOUSE_BUTTON_UP:
        buttons_down_in_menu.erase(event.button.button);
        break;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        pad_buttons_down_in_menu.insert({event.gbutton.which, event.gbutton.button});
        break;
    case SDL_EVENT_GAMEPAD_BUTTON_UP:
        pad_buttons_down_in_menu.erase({event.gbutton.which, event.gbutton.button});
        break;
    default:
        break;
    }
}

// Takes a point in the 1280 by 720 layout, not in window units. The edges belong to the control,
// and where two overlap the one registered later wins, being the one drawn on top. 0 means that
// nothing was hit.
std::int32_t GameMenu::Impl::control_at(float px, float py) const {
    std::int32_t hit = 0;
    for (const Button& b : items)
        if (b.x <= px && px <= b.x + b.width && b.y <= py && py <= b.y + b.height) hit = b.id;
    return hit;
}

void GameMenu::Impl::menu_input(const SDL_Event& event) {
    if (event.type == SDL_EVENT_KEY_DOWN) {
        const bool repeat = event.key.repeat;
        switch (event.key.key) {
        case SDLK_TAB:
            // Tab walks through the controls of all panes, while the up and down arrows stay
            // within the pane that has the focus.
            move_focus((event.key.mod & SDL_KMOD_SHIFT) ? -1 : 1, true);
            break;
        case SDLK_RETURN:
        case SDLK_SPACE:
        case SDLK_KP_ENTER:
            // A held key repeats. That is welcome for moving the focus, but must not press a
            // button or close the menu over and over.
            if (!repeat) activate(focus);
            break;
        case SDLK_ESCAPE:
            if (!repeat) close();
            break;
        case SDLK_RIGHT:
            focus_page();
            break;
        case SDLK_LEFT:
            focus_tabs();
            break;
        case SDLK_DOWN:
            move_focus(1);
            break;
        case SDLK_UP:
            move_focus(-1);
            break;
        default:
            break;
        }
        return;
    }
    if (event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN) {
        switch (event.gbutton.button) {
        case SDL_GAMEPAD_BUTTON_SOUTH:
            activate(focus);
            break;
        // Steps back one level: from a control of the page to the page's tab, from there out of
        // the menu. The update prompt has no tab to return to, so there it closes at once.
        case SDL_GAMEPAD_BUTTON_EAST: {
            bool on_page = false;
            for (const Button& b : items)
                if (b.id == focus) {
                    on_page = b.pane == 1;
                    break;
                }
            if (!prompt_open && on_page) set_focus(100 + page);
            else close();
            break;
        }
        case SDL_GAMEPAD_BUTTON_START:
            close();
            break;
        case SDL_GAMEPAD_BUTTON_DPAD_UP:
            move_focus(-1);
            break;
        case SDL_GAMEPAD_BUTTON_DPAD_DOWN:
            move_focus(1);
            break;
        case SDL_GAMEPAD_BUTTON_DPAD_LEFT:
            focus_tabs();
            break;
        case SDL_GAMEPAD_BUTTON_DPAD_RIGHT:
            focus_page();
            break;
        default:
            break;
        }
        return;
    }
    if (event.type == SDL_EVENT_MOUSE_MOTION || event.type == SDL_EVENT_MOUSE_BUTTON_DOWN) {
        // Lays out afresh first, so the pointer is tested against the controls as they stand now
        // and against the present window size.
        lay_out();
        if (items.empty()) return;
        const float wx = event.type == SDL_EVENT_MOUSE_MOTION ? event.motion.x : event.button.x;
        const float wy = event.type == SDL_EVENT_MOUSE_MOTION ? event.motion.y : event.button.y;
        // Undoes the scale and the centring of lay_out(). In a window of 1920 by 1200 the scale is
        // 1.5 and the offset is 0 and 60, so the pointer at 960, 660 lands on 640, 400 in the
        // layout.
        const float px = (wx - layout_offset.x) / layout_scale;
        const float py = (wy - layout_offset.y) / layout_scale;
        const std::int32_t hit = control_at(px, py);
        if (event.type == SDL_EVENT_MOUSE_MOTION) {
            if (hit != 0 && hit != focus) {
                // Written directly and not through set_focus(): resting the pointer on a tab
                // lights it but must not turn the page, which takes a click. Off all controls the
                // focus stays where it was.
                focus = hit;
                dirty = true;
                play(true);
            }
        } else if (event.button.button == SDL_BUTTON_LEFT && hit != 0) {
            focus = hit;
            dirty = true;
            activate(hit);
        }
    }
}

// Used by the keys and the gamepad. Moving onto a tab turns to its page at once, and the
// half-given confirmations and the status text of the page left behind are dropped, so a
// confirmation cannot carry over to a later visit.
void GameMenu::Impl::set_focus(std::int32_t id) {
    if (id == focus) return;
    focus = id;
    dirty = true;
    if (id >= 100 && id <= 105 && id - 100 != page) {
        page = id - 100;
        change_confirm = reset_confirm = confirm_update = false;
        status_text.clear();
        status_kind = 0;
    }
    if (id != 0) play(true);
}

// Steps through the controls in the order in which draw() registered them and wraps at both ends.
// If the focused control is no longer there, pane 0 is assumed and the walk starts at the first
// control going forward or at the last going back.
void GameMenu::Impl::move_focus(std::int32_t step, bool every_pane) {
    lay_out();
    std::int32_t pane = 0;
    for (const Button& b : items)
        if (b.id == focus) {
            pane = b.pane;
            break;
        }
    std::vector<std::int32_t> candidates;
    for (const Button& b : items)
        if (every_pane || b.pane == pane) candidates.push_back(b.id);
    if (candidates.empty()) return;
    // The count is added before the remainder is taken so that a step back from the first does not
    // go negative: with 4 controls, (4 - 1 + 0) % 4 gives 3, the last one.
    const auto n = static_cast<std::int32_t>(candidates.size());
    const auto at = std::find(candidates.begin(), candidates.end(), focus);
    std::int32_t index;
    if (at == candidates.end()) index = step > 0 ? 0 : n - 1;
    else index = (n + step + static_cast<std::int32_t>(at - candidates.begin())) % n;
    set_focus(candidates[static_cast<std::size_t>(index)]);
}

// Goes to the first control of the page, without the hover sound. A page with no controls leaves
// the focus on its tab.
void GameMenu::Impl::focus_page() {
    lay_out();
    for (const Button& b : items)
        if (b.pane == 1) {
            focus = b.id;
            dirty = true;
            return;
        }
}

// Does something only when the focus is on a control of the page; elsewhere the left key has no
// effect.
void GameMenu::Impl::focus_tabs() {
    if (prompt_open) return;
    for (const Button& b : items)
        if (b.id == focus) {
            if (b.pane == 1) set_focus(100 + page);
            return;
        }
}

// Sorts a press by its id: 1 returns to the game, 100 to 105 are the tabs, from 200 on come the
// game's actions, and the rest goes to page_control().
void GameMenu::Impl::activate(std::int32_t id) {
    if (id == 0) return;
    const auto actions = static_cast<std::int32_t>(hooks.game_actions.size());
    const bool is_action = id >= 200 && id - 200 < actions;
    const GameAction* action = is_action ? &hooks.game_actions[static_cast<std::size_t>(id - 200)] : nullptr;
    // Asked anew at the press, since the answer may have changed after the row was drawn. A
    // refused action makes no click sound and is only logged; one without the function is never
    // refused.
    const bool refused = action && action->available && !action->available();
    if (!refused) play(false);
    if (id >= 100 && id <= 105) {
        page = id - 100;
        change_confirm = reset_confirm = confirm_update = false;
        status_text.clear();
        status_kind = 0;
        dirty = true;
        // The controls in the list are still those of the old page; after this call they are the
        // new page's. The focus then goes to the first of them, or stays on the tab if there is
        // none.
        lay_out();
        focus = id;
        for (const Button& b : items)
            if (b.pane == 1) {
                focus = b.id;
                break;
            }
        return;
    }
    if (action) {
        if (!refused) {
            // Only noted here. close() performs it after the game has been resumed.
            pending_action = id - 200;
            close();
        } else {
            std::string line = "menu: the game's " + upper(action->name) + " is not available";
            if (!action->unavailable_text.empty()) line += ": " + action->unavailable_text;
            say(line);
        }
        return;
    }
    if (id == 1) {
        close();
        return;
    }
    // An id from the actions' range for which there is no action does nothing and must not reach
    // the page's controls.
    if (id >= 200 && id <= 299) return;
    page_control(id);
}

// Runs draw() with painting off, which fills the list of controls without touching the picture. As
// the same code later paints, the places that are clicked and the places that are seen cannot
// drift apart.
void GameMenu::Impl::lay_out() {
    if (!ensure_canvas()) return;
    // Fits the fixed 1280 by 720 layout into the window without distorting it and centres what is
    // left over. At 1280 by 1024 the scale is 1 and the layout starts 152 down.
    layout_scale = std::min(window_width / 1280.0f, window_height / 720.0f);
    layout_offset.x = (window_width - 1280.0f * layout_scale) / 2;
    layout_offset.y = (window_height - 720.0f * layout_scale) / 2;
    const bool was = painting;
    painting = false;
    draw();
    painting = was;
}

// ---------------------------------------------------------------- drawing

void GameMenu::Impl::drop_canvas() {
    // The fonts' textures belong to the painter: they go first.
    if (badge_texture) SDL_DestroyTexture(badge_texture);
    badge_texture = nullptr;
    heading_menu_font.reset();
    body_menu_font.reset();
    // The painter draws into the surface and the surface lies over the pixel block, so they go in
    // this order. SDL does not own the block behind a surface made from existing memory, hence the
    // separate free().
    if (painter) SDL_DestroyRenderer(painter);
    if (picture) SDL_DestroySurface(picture);
    std::free(picture_pixels);
    painter = nullptr;
    picture = nullptr;
    picture_pixels = nullptr;
}

// Wipes only the band of rows that was last found painted, not the whole picture. The top row is
// part of the band, the bottom one is not: 100 and 180 mean 80 rows. Equal values mean there is
// nothing to wipe.
void GameMenu::Impl::clear_painted_rows() {
    if (!picture || painted_bottom <= painted_top) return;
    auto* pixels = static_cast<std::uint8_t*>(picture->pixels);
    std::memset(pixels + static_cast<std::ptrdiff_t>(painted_top) * picture->pitch, 0,
                static_cast<std::size_t>(painted_bottom - painted_top) * static_cast<std::size_t>(picture->pitch));
    painted_top = 0;
    painted_bottom = 0;
}

// Narrows the painted band from both ends. A row counts as painted if one of its bytes is not
// zero, so a fully transparent row with no colour counts as empty. For a blank picture both ends
// meet at the height, which clear_painted_rows() reads as an empty band.
void GameMenu::Impl::find_painted_rows() {
    painted_top = 0;
    painted_bottom = 0;
    if (!picture) return;
    const auto* pixels = static_cast<const std::uint8_t*>(picture->pixels);
    // Four bytes for each pixel.
    const auto row_bytes = static_cast<std::size_t>(picture->w) * 4;
    const auto painted = [&](std::int32_t y) {
        return !platform::all_zero(pixels + static_cast<std::ptrdiff_t>(y) * picture->pitch, row_bytes);
    };
    std::int32_t top = 0;
    while (top < picture->h && !painted(top)) ++top;
    std::int32_t bottom = picture->h;
    while (bottom > top && !painted(bottom - 1)) --bottom;
    painted_top = top;
    painted_bottom = bottom;
}

// Makes sure there is a picture of the window's present size, and answers false when there is no
// window or no usable size. The picture is measured in pixels and the window in its own units; the
// two differ on a scaled display, and mouse positions come in the latter.
bool GameMenu::Impl::ensure_canvas() {
    if (!hooks.window) return false;
    int pw = 0, ph = 0, ww = 0, wh = 0;
    if (!SDL_GetWindowSizeInPixels(hooks.window, &pw, &ph)) return false;
    if (!SDL_GetWindowSize(hooks.window, &ww, &wh) || pw < 1 || ph < 1 || ww < 1 || wh < 1) return false;
    window_width = static_cast<float>(ww);
    window_height = static_cast<float>(wh);
    // The usual way out: the window's measures are refreshed and the canvas stays as it is. This
    // matters because each lay_out() comes through here.
    if (picture && pw == picture_width && ph == picture_height) return true;
    drop_canvas();
    picture_width = pw;
    picture_height = ph;
    dirty = true;
    const std::size_t pitch = static_cast<std::size_t>(pw) * 4;
    // Zeroed memory starts the picture fully transparent, which agrees with the empty painted band
    // set below.
    picture_pixels = std::calloc(static_cast<std::size_t>(ph), pitch);
    picture = picture_pixels ? SDL_CreateSurfaceFrom(pw, ph, SDL_PIXELFORMAT_ABGR8888, picture_pixels,
                                                     static_cast<int>(pitch))
                             : nullptr;
    painted_top = 0;
    painted_bottom = 0;
    painter = picture ? SDL_CreateSoftwareRenderer(picture) : nullptr;
    // Whatever was made is dropped again. As the picture is then null, the next call makes a fresh
    // attempt.
    if (!picture || !painter) {
        say(std::string("menu: no picture: ") + SDL_GetError());
        drop_canvas();
        return false;
    }
    // A texture belongs to the painter that made it, so the badge is loaded again for each new
    // canvas. If it cannot be read, the title simply starts further left.
    if (!theme.badge.empty()) {
        if (SDL_Surface* badge = load_png_surface(theme.badge)) {
            badge_texture = SDL_CreateTextureFromSurface(painter, badge);
            SDL_DestroySurface(badge);
        }
    }
    return true;
}

void GameMenu::Impl::paint_menu() {
    // Besides the controls this settles the scale and the offset used below, and it may replace
    // the painter, so the test for one comes after it.
    lay_out();
    if (!painter) return;
    // Picture pixels per layout unit. A window 1920 units wide with 3840 pixels and a layout scale
    // of 1.5 gives 3.
    const float s = static_cast<float>(picture_width) / window_width * layout_scale;
    SDL_SetRenderScale(painter, s, s);
    heading_menu_font.set_scale(s);
    body_menu_font.set_scale(s);
    const MenuColour& b = theme.backdrop;
    // With blending off, the clear colour replaces the old pixels together with their alpha. A
    // translucent backdrop thus does not build up over the last picture.
    SDL_SetRenderDrawBlendMode(painter, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(painter, b.r, b.g, b.b, b.a);
    SDL_RenderClear(painter);
    const bool was = painting;
    painting = true;
    // The draw list hears of a new set of places before draw() reports panels, texts and buttons
    // to it. The layout pass reports none.
    qtwod::draw_list::placing_begins(this);
    qtwod::draw_list::view_size(this, static_cast<std::int32_t>(window_width), static_cast<std::int32_t>(window_height));
    draw();
    painting = was;
    // SDL gathers the drawing commands; this carries them out on the surface, which must be done
    // before find_painted_rows() reads the pixels.
    SDL_RenderPresent(painter);
}

// Does nothing in a layout pass. If a list is hooked up in drawn, the rectangle is noted there
// even when there is no painter.
void GameMenu::Impl::fill(float x, float y, float w, float h, const MenuColour& colour) {
    if (!painting) return;
    if (drawn) drawn->push_back(Drawn{false, {}, 0, colour, x, y, w, h});
    if (!painter) return;
    SDL_SetRenderDrawBlendMode(painter, colour.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(painter, colour.r, colour.g, colour.b, colour.a);
    // The painter multiplies everything by its scale, so the offset, which is in window units, is
    // first turned into layout units. With an offset of 60 and a scale of 1.5, y 70 becomes 110,
    // and 110 times 1.5 is 165, the same as 70 times 1.5 plus 60.
    const SDL_FRect rect{x + layout_offset.x / layout_scale, y + layout_offset.y / layout_scale, w, h};
    SDL_RenderFillRect(painter, &rect);
}

// The four edges are one unit thick and lie inside the rectangle.
void GameMenu::Impl::outline(float x, float y, float w, float h, const MenuColour& colour) {
    fill(x, y, w, 1, colour);
    fill(x, y + h - 1, w, 1, colour);
    fill(x, y, 1, h, colour);
    fill(x + w - 1, y, 1, h, colour);
}

// Turns a layout rectangle into whole window units, rounding outwards so that it covers what is
// drawn. At scale 1.5 and offset 0, a left edge at 181 is 271.5 and becomes 271.
GameMenu::Impl::Rect4 GameMenu::Impl::on_window(const MenuRect& r) const {
    const auto at = [this](float v, float offset, bool up) {
        const float p = v * layout_scale + offset;
        return static_cast<std::int32_t>(up ? std::ceil(p) : std::floor(p));
    };
    return Rect4{at(r.x, layout_offset.x, false), at(r.y, layout_offset.y, false), at(r.x + r.w, layout_offset.x, true),
                 at(r.y + r.h, layout_offset.y, true)};
}

void GameMenu::Impl::place_panel(const MenuRect& r) {
    if (!painting || !qtwod::draw_list::recording()) return;
    const Rect4 w = on_window(r);
    qtwod::draw_list::panel_placed(this, qtwod::Rect{w.left, w.top, w.right, w.bottom});
}

// The height y is the middle of the line, and align tells what x is: the left end below 0, the
// middle at 0, the right end above 0. Besides drawing, it reports the text's place to the draw
// list when that is recording.
void GameMenu::Impl::draw_text(MenuFont& menu_font, std::string_view text, std::int32_t size,
                               const MenuColour& colour, float x, float y, std::int32_t align) {
    if (!painting) return;
    if (drawn) drawn->push_back(Drawn{true, std::string(text), size, colour, x, y, 0, 0});
    if (!painter) return;
    // Cut down to whole layout units, offset included.
    const float dx = static_cast<float>(static_cast<std::int32_t>(x + layout_offset.x / layout_scale));
    const float dy = static_cast<float>(static_cast<std::int32_t>(y + layout_offset.y / layout_scale));
    menu_font.draw_text(painter, text, size, colour.packed(), dx, dy, align);
    // The band below is computed by dividing by the units per em, so a font that is not ready or
    // has none must not get that far.
    if (!qtwod::draw_list::recording() || !menu_font.ready() || menu_font.units_per_em() <= 0) return;
    const Rect4 r = on_window(text_band(menu_font, text, size, x, y, align));
    const Rect4 f = on_window(text_frame);
    place_text(menu_font, text, size, r, f, text_control,
               prompt_open ? std::string("setup menu:update prompt")
                           : "setup menu:" + std::string(kMenuPages[static_cast<std::size_t>(page)]));
}

MenuRect GameMenu::Impl::text_band(MenuFont& menu_font, std::string_view text, std::int32_t size, float x,
                                   float y, std::int32_t align) const {
    // Where the font draws it: its ascent-to-descent band centred on y.
    const float w = static_cast<float>(menu_font.text_width(text, size));
    // Font units scaled to the text size: an ascent of 900 and a descent of -200 at 1000 units per
    // em make a band 22 high for size 20.
    const float h = static_cast<float>(menu_font.ascent() - menu_font.descent()) * static_cast<float>(size) /
                    static_cast<float>(menu_font.units_per_em());
    // For a text 100 wide at x 500 the left end is 500, 450 or 400, depending on align.
    const float left = align < 0 ? x : align == 0 ? x - w / 2 : x - w;
    return MenuRect{left, y - h / 2, w, h};
}

void GameMenu::Impl::place_text(MenuFont& menu_font, std::string_view text, std::int32_t size,
                                const Rect4& rect, const Rect4& frame, const std::string& control,
                                const std::string& dialog, bool overlay) {
    qtwod::draw_list::PlacedText placed;
    placed.words = std::string(text);
    placed.font = &menu_font == &heading_menu_font ? "setup menu heading" : "setup menu body";
    placed.size = size;
    placed.rect = qtwod::Rect{rect.left, rect.top, rect.right, rect.bottom};
    placed.frame = qtwod::Rect{frame.left, frame.top, frame.right, frame.bottom};
    placed.control = control;
    placed.dialog = dialog;
    placed.overlay = overlay;
    qtwod::draw_list::text_placed(this, placed);
}

// Adds to the list that serves drawing, pointer hits and focus alike, so the order of the calls is
// the order in which the focus moves. Pane 0 holds the tabs, the game's actions and the return
// button; pane 1 holds the page's own controls.
void GameMenu::Impl::register_button(std::int32_t id, float x, float y, float w, float h, std::string label,
                                     std::int32_t pane, bool primary) {
    items.push_back(Button{id, x, y, w, h, std::move(label), pane, primary});
}

void GameMenu::Impl::page_body(std::int32_t index) {
    // The page's column lies right of the divider at 410 and ends at 1072, inside the panel's edge
    // at 1100.
    constexpr float x = 438, y = 206, width = 634;
    switch (index) {
        case 0:
            files_page(x, y, width);
            return;
        case 1:
            updates_page(x, y, width, 602);
            return;
        case 2:
            report_page(x, y, width);
            return;
        case 3:
            check_files_page(x, y, width);
            return;
        case 4:
            reset_page(x, y, width);
            return;
        case 5:
            data_page(x, y, width);
            return;
        default:
            return;
    }
}

// The one description of the menu, run for layout and for painting. Steps that place controls must
// therefore not depend on whether painting is on. The open update prompt replaces the whole menu,
// tabs included.
void GameMenu::Impl::draw() {
    items.clear();
    if (prompt_open) {
        draw_update_prompt();
        return;
    }
    place_panel({180, 70, 920, 580});
    // draw_text() reports this frame as the space its text should stay in, so it is changed as the
    // drawing moves from the header to the page.
    text_frame = {180, 70, 920, 72};
    fill(180, 70, 920, 580, theme.panel);
    fill(180, 70, 920, 72, theme.header);
    outline(180, 70, 920, 580, theme.line);
    fill(181, 142, 918, 1, theme.line);
    fill(410, 143, 1, 506, theme.line);

    float title_x = 204;
    if (badge_texture) {
        if (painting) {
            const MenuRect r = fit_into(badge_texture, {204, 86, 40, 40});
            const SDL_FRect dst{r.x + layout_offset.x / layout_scale, r.y + layout_offset.y / layout_scale, r.w, r.h};
            SDL_RenderTexture(painter, badge_texture, nullptr, &dst);
        }
        // Done in the layout pass too; only the drawing of the badge is left out there.
        title_x = 258;
    }
    draw_text(heading_menu_font, theme.title.empty() ? upper(hooks.game_title) : theme.title, 28, theme.text_strong,
              title_x, 100);
    draw_text(heading_menu_font,
              game_paused ? "SETUP  \xC2\xB7  THE GAME IS PAUSED" : "SETUP  \xC2\xB7  THE GAME IS NOT PAUSED", 15,
              theme.accent, title_x, 124);

    for (std::size_t i = 0; i < kMenuPages.size(); ++i)
        register_button(100 + static_cast<std::int32_t>(i), 181, 156 + 46.0f * static_cast<float>(i), 229, 44,
                        std::string(kMenuPages[i]), 0, false);
    if (!hooks.game_actions.empty()) {
        // The last tab that fits above is the sixth, ending at 156 + 5 * 46 + 44 = 430. The line
        // follows at 436, and the actions start at 444 in the same steps of 46.
        float y = 432;
        fill(202, y + 4, 186, 1, theme.line);
        y = 444;
        for (std::size_t i = 0; i < hooks.game_actions.size(); ++i) {
            register_button(200 + static_cast<std::int32_t>(i), 181, y, 229, 44, upper(hooks.game_actions[i].name), 0,
                            false);
            y += 46;
        }
    }
    const std::string back = "RETURN TO GAME  \xC2\xB7  Esc";
    const float w = static_cast<float>(heading_menu_font.text_width(back, 17) + 36);
    // The right edge is fixed at 1076 and the button grows to the left with its label.
    register_button(1, 1076 - w, 84, w, 44, back, 0, false);

    std::string heading(kMenuPages[static_cast<std::size_t>(page)]);
    const bool available = page == 1 && update.verdict == 2;
    if (available) heading = "UPDATE AVAILABLE: " + parse_version(update.newest);
    // The page's texts stay in the page's side of the divider.
    text_frame = {411, 143, 688, 506};
    draw_text(heading_menu_font, heading, 24, theme.text_strong, 438, 176);
    if (available)
        draw_text(body_menu_font, update_line(), 17, theme.text,
                  438 + static_cast<float>(heading_menu_font.text_width(heading, 24)) + 18, 178);

    page_body(page);

    if (!status_text.empty()) {
        // The text stands on the line at 632 and grows upwards, so its height is needed first:
        // three lines of 20 start at 572.
        const float h = static_cast<float>(body_menu_font.wrap_text(status_text, 16, 634).size()) *
                        static_cast<float>(body_menu_font.line_height(16));
        paragraph(body_menu_font, status_text, 16, theme.status(status_kind), 438, 632 - h, 634);
    }
    // The buttons come last, over the page's fills. The loop runs over a copy, so it does not
    // depend on the list staying untouched while they are drawn.
    for (const Button& b : std::vector<Button>(items)) draw_button(b);
    text_frame = {180, 70, 920, 580};
}

// The y is the top of the first line, and each line is centred in its own row: with rows of 20
// from y 200 the lines sit at 210 and 230. The height is returned in a layout pass too, so callers
// can stack what follows.
float GameMenu::Impl::paragraph(MenuFont& menu_font, std::string_view text, std::int32_t size,
                                const MenuColour& colour, float x, float y, float width) {
    const auto lines = menu_font.wrap_text(text, size, static_cast<std::int32_t>(width));
    const float lh = static_cast<float>(menu_font.line_height(size));
    for (std::size_t i = 0; i < lines.size(); ++i)
        draw_text(menu_font, lines[i], size, colour, x, y + (static_cast<float>(i) + 0.5f) * lh);
    return lh * static_cast<float>(lines.size());
}

// Draws a box around content whose height is not known beforehand. The content therefore runs
// twice and must give the same height and the same controls both times. The result includes the
// margins: content 48 high makes a box of 76.
float GameMenu::Impl::panel(float x, float y, float width, const std::function<float(float, float, float)>& content) {
    const bool was = painting;
    const std::size_t count = items.size();
    painting = false;
    const float h = content(x + 16, y + 14, width - 32);
    // Forgets the controls registered while measuring, or each would be in the list twice. The
    // second run registers them for good, after the box has been filled beneath them.
    items.resize(count);
    painting = was;
    fill(x, y, width, h + 28, theme.box);
    outline(x, y, width, h + 28, theme.line);
    const MenuRect outer = text_frame;
    text_frame = {x, y, width, h + 28};
    content(x + 16, y + 14, width - 32);
    text_frame = outer;
    return h + 28;
}

float GameMenu::Impl::path_row(std::string_view text, float x, float y, float width) {
    draw_text(body_menu_font, body_menu_font.fit_text(text, 17, static_cast<std::int32_t>(width), 0), 17,
              theme.text_strong, x, y + 11);
    return 24;
}

float GameMenu::Impl::files_panel_body(float x, float y, float width) {
    return path_row(hooks.game_folder.empty() ? std::string_view("Not known.") : std::string_view(hooks.game_folder), x,
                    y, width);
}

// A row 60 high between two lines. The button at the right takes the width of its label, which
// changes while a check runs, and the switch gets the rest less a gap of 16.
float GameMenu::Impl::update_check_row(float x, float y, float width) {
    fill(x, y, width, 1, theme.line);
    fill(x, y + 59, width, 1, theme.line);
    const std::string label = work == kCheckWork ? "CHECKING..." : "CHECK NOW";
    const float b = static_cast<float>(heading_menu_font.text_width(label, 17) + 36);
    const std::string title = hooks.game_title.empty() ? "the game" : hooks.game_title;
    register_button(40, x, y + 8, width - b - 16, 44, "Check for updates when " + title + " starts", 1, false);
    register_button(41, x + width - b, y + 8, b, 44, label, 1, false);
    return 60;
}

void GameMenu::Impl::draw_button(const Button& button) {
    if (!painting) return;
    // Its texts stay on it and are its own.
    struct Own {
        // Puts the frame and the control name back on each way out of this function, of which
        // there are several, so that a text drawn after the button is not reported as part of it.
        Impl& menu;
        MenuRect frame;
        std::string control;
        ~Own() {
            menu.text_frame = frame;
            menu.text_control = std::move(control);
        }
    } own{*this, text_frame, text_control};
    text_frame = {button.x, button.y, button.width, button.height};
    text_control = button.label;
    if (qtwod::draw_list::recording()) {
        const Rect4 r = on_window(text_frame);
        qtwod::draw_list::button_placed(this, qtwod::Rect{r.left, r.top, r.right, r.bottom}, text_control,
                                        "setup menu:" + std::string(kMenuPages[static_cast<std::size_t>(page)]));
    }
    const bool focused = button.id == focus;
    const bool selected = button.id == 100 + page;
    const float x = button.x, y = button.y, w = button.width, h = button.height;
    // The switch for the check at start is a box with a label, filled when the choice is on, and
    // not a framed button.
    if (button.id == 40) {
        const float bx = x + 2, by = y + h / 2 - 10;
        fill(bx, by, 20, 20, theme.box);
        outline(bx, by, 20, 20, focused ? theme.accent : theme.button_edge);
        if (update_choices.ask_at_start) fill(bx + 5, by + 5, 10, 10, theme.accent);
        draw_text(heading_menu_font, button.label, 18, focused ? theme.accent : theme.text_strong, x + 34, y + h / 2);
        return;
    }
    if (button.id >= 100 && button.id <= 299) {
        if (selected) {
            fill(x, y, w, h, theme.row_lit);
            fill(x, y, 3, h, theme.accent);
        } else if (focused) {
            fill(x, y, w, h, theme.row_lit);
        }
        // A tab's label is 18 pixels high unless the font makes it wider than
        // its tab: then smaller, so that it stays left of the divider.
        std::int32_t label_size = 18;
        while (label_size > 12 && heading_menu_font.text_width(button.label, label_size) > w - 21 - 8) --label_size;
        // For a tab this is negative, 101 giving -99, so only the game's actions are asked whether
        // they are available.
        const std::int32_t index = button.id - 200;
        if (index >= 0 && static_cast<std::size_t>(index) < hooks.game_actions.size()) {
            const GameAction& action = hooks.game_actions[static_cast<std::size_t>(index)];
            if (action.available && !action.available()) {
                MenuColour dim = theme.text;
                // Three fifths of the alpha in whole numbers, as 13108 / 65536 is about one fifth:
                // 255 becomes 153.
                dim.a = static_cast<std::uint8_t>((static_cast<std::uint32_t>(dim.a) * 3u * 13108u) >> 16);
                std::string note = action.unavailable_text;
                bool cut = false;
                const auto room = static_cast<std::int32_t>(w - 33);
                // The reason is shortened from its end until it fits beside the margins; one that
                // fits as it is stays whole and gets no dots.
                while (!note.empty() && body_menu_font.text_width(note + "...", 13) > room &&
                       body_menu_font.text_width(note, 13) > room) {
                    note.pop_back();
                    cut = true;
                }
                if (cut) note += "...";
                // With a reason the label moves up to make room for it underneath; without one it
                // stays in the middle of the row.
                draw_text(heading_menu_font, button.label, label_size, dim, x + 21, note.empty() ? y + h / 2 : y + 15);
                if (!note.empty()) draw_text(body_menu_font, note, 13, dim, x + 21, y + 32);
                return;
            }
        }
        draw_text(heading_menu_font, button.label, label_size,
                  selected ? theme.text_strong : focused ? theme.accent : theme.text, x + 21, y + h / 2);
        if (button.id == 101 && update.verdict == 2) {
            // The tab of the updates page carries the number of notes, but at least 1, since an
            // update may come without them.
            const std::string count = std::to_string(update.notes.size() < 2 ? 1 : update.notes.size());
            const float bx = x + 21 + static_cast<float>(heading_menu_font.text_width(button.label, 18)) + 10;
            const float bw = static_cast<float>(heading_menu_font.text_width(count, 13) + 14);
            fill(bx, y + h / 2 - 9, bw, 18, theme.accent);
            draw_text(heading_menu_font, count, 13, theme.text_on_accent, bx + bw / 2, y + h / 2, 0);
        }
        // A selected tab is lit already, so the focus on it shows as an outline instead.
        if (focused && selected) outline(x, y, w, h, theme.accent);
        return;
    }
    if (button.primary) {
        fill(x, y, w, h, theme.accent);
        if (focused) outline(x, y, w, h, theme.text_strong);
        draw_text(heading_menu_font, button.label, 19, theme.text_on_accent, x + w / 2, y + h / 2, 0);
    } else {
        fill(x, y, w, h, theme.button);
        outline(x, y, w, h, focused ? theme.accent : theme.button_edge);
        draw_text(heading_menu_font, button.label, 17, focused ? theme.accent : theme.button_label, x + w / 2,
                  y + h / 2, 0);
    }
}

// ---------------------------------------------------------------- GameMenu

GameMenu::GameMenu(MenuHooks hooks, const Theme& theme) : impl_(std::make_unique<Impl>(std::move(hooks), theme)) {}
// Defined here, where Impl is a complete type, as the unique_ptr needs that to delete it.
GameMenu::~GameMenu() = default;
// True means that the menu has used the event up; false that it was offered to pass_event.
bool GameMenu::handle_event(const SDL_Event& event) { return impl_->handle_event(event); }
void GameMenu::frame() { impl_->frame(); }
bool GameMenu::is_open() const { return impl_->is_open; }
// Page 0 is the game files page. A menu that is already open stays on the page it shows.
void GameMenu::open_game_files() { impl_->open(0); }
void GameMenu::close() { impl_->close(); }

}  // namespace tolvek::sdl
