// The setup menu's notes while it is closed: the launcher's news of an update
// and the update notice, the start note and the SETUP hint in the lower left
// corner with their timing and fade, the hot key's update prompt, and the
// replay of a test run's keys.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "draxel/qtwod/draw_list.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/setup_menu/game_menu_impl.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/kit/versions.h"

namespace tolvek::sdl {

namespace {

// Decides what the lower left corner shows while the menu is closed, and paints it. One slot
// serves the update notice, the start note and the SETUP hint: hint_showing says it is in use,
// hint_is_update and hint_is_note say by which, and the pending flags remember what still waits.
// Showing a note clears hint_started; corner_timing then starts its clock, sets hint_alpha from
// the time and passes the slot on at the end. corner_hint paints at full strength and fade_box
// lowers the alpha afterwards. A launcher's offer enters through the same notice, and test keys
// become ordinary SDL events.
constexpr const char* kHotKeyText = "Shift + Alt + F1";
constexpr const char* kLauncherKeeps = "Update it from the launcher: it keeps this copy up to date.";

std::string title_or_the_game(const MenuHooks& hooks) {
    return hooks.game_title.empty() ? std::string("the game") : hooks.game_title;
}

// Rounds to the nearest millisecond, so 1.5 gives 1500. Zero and negative settings give 0 and do
// not wrap to a huge unsigned time.
std::uint64_t whole_ms(double seconds) {
    const long long ms = std::llround(seconds * 1000.0);
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

}  // namespace

// ---------------------------------------------------------------- texts

std::string launcher_offer_refusal(std::string_view value, std::string_view prefix,
                                   std::string_view own_tag) {
    if (prefix.empty() || own_tag.empty()) return "this copy has no release tag";
    if (value.size() < prefix.size() || value.substr(0, prefix.size()) != prefix)
        return "not this game's tag (" + std::string(prefix) + "X.Y.Z)";
    // A value that is just the prefix leaves an empty rest, which the count of dots below then
    // refuses.
    const std::string_view rest =
        value.size() > prefix.size() ? value.substr(prefix.size()) : std::string_view();
    // Exactly two dots are asked for, and -2 from compare_versions is taken as "not a version".
    // With the prefix "v", "v1.2" fails on the dots, while "v1.2.3" goes on to the comparison.
    if (std::count(rest.begin(), rest.end(), '.') != 2 || compare_versions(rest, "0") == -2)
        return "not " + std::string(prefix) + "X.Y.Z";
    const std::string own = parse_version(own_tag);
    // An equal version is refused too: for a copy at 1.2.3 an offer of 1.2.3 compares as 0. A -2,
    // when the two cannot be compared, is also caught by this test.
    if (compare_versions(rest, own) <= 0) return "not newer than this copy (" + own + ")";
    return {};
}

// Reads a list such as "500:menu,1200:Return": a time in milliseconds, a colon and a key's name,
// parted by commas. A bad item is handed to skipped, if that is set, and the rest is still read.
std::vector<GameMenu::Impl::TestKey> parse_test_keys(std::string_view text,
                                                     const std::function<void(const std::string&)>& skipped) {
    std::vector<GameMenu::Impl::TestKey> keys;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // After a trailing comma start equals the text's length, which substr allows. The empty
        // item is then reported as skipped, as is the single empty item of an empty text.
        const std::string item(
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        bool good = false;
        const std::size_t colon = item.find(':');
        if (colon != std::string::npos) {
            const std::string number = item.substr(0, colon);
            char* end = nullptr;
            const unsigned long long at = std::strtoull(number.c_str(), &end, 10);
            const std::string name = item.substr(colon + 1);
            // The number must reach up to the colon: in "12x:menu" the reading stops at the x, so
            // the item is skipped and not taken as 12.
            if (end == number.c_str() + number.size()) {
                if (name == "menu") {
                    // The name "menu" stands for the menu's hot key with its modifiers. Other
                    // names go to SDL's key names and are sent without modifiers.
                    keys.push_back({at, name, static_cast<std::int32_t>(SDLK_F1),
                                    static_cast<std::uint16_t>(SDL_KMOD_LSHIFT | SDL_KMOD_LALT)});
                    good = true;
                } else if (const SDL_Keycode key = SDL_GetKeyFromName(name.c_str()); key != SDLK_UNKNOWN) {
                    keys.push_back({at, name, static_cast<std::int32_t>(key), 0});
                    good = true;
                }
            }
        }
        if (!good && skipped) skipped(item);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // play_test_keys walks the list once and stops at the first key that is not due, so it must be
    // in order of time. The stable sort keeps keys of the same time as they were written.
    std::stable_sort(
        keys.begin(), keys.end(),
        [](const GameMenu::Impl::TestKey& a, const GameMenu::Impl::TestKey& b) { return a.at_ms < b.at_ms; });
    return keys;
}

// ---------------------------------------------------------------- update news

void GameMenu::Impl::launcher_update() {
    const char* offered = std::getenv("TOL_UPDATE_AVAILABLE");
    if (!started_by_launcher() || offered == nullptr || *offered == '\0') return;
    // Copied at once, because the text getenv returns belongs to the environment and may change
    // with it.
    const std::string value = offered;
    const UpdateIdentity& identity = hooks.update_source.identity;
    const std::string reason = launcher_offer_refusal(value, identity.tag_prefix, identity.version_tag);
    if (!reason.empty()) {
        // The value comes from outside the program, so no more than its first 40 characters go
        // into the log line.
        say("menu: TOL_UPDATE_AVAILABLE=" + value.substr(0, 40) + " ignored: " + reason);
        return;
    }
    UpdateCheck offer;
    // The offer takes the form of a finished check with verdict 2, so the notice and the prompt
    // treat it like an update the menu found itself.
    offer.verdict = 2;
    offer.newest = value;
    // Cutting off the prefix cannot run past the end, since launcher_offer_refusal has already
    // made sure that the value begins with it.
    offer.message = title_or_the_game(hooks) + " " + value.substr(identity.tag_prefix.size()) +
                    " is available. " + kLauncherKeeps;
    update = std::move(offer);
    update_known = true;
    offer_from_launcher = true;
    update_refusal = kLauncherKeeps;
    dirty = true;
    say("menu: the launcher says " + value + " is out");
    update_notice();
}

void GameMenu::Impl::update_notice() {
    // A start note on screen gives way but is put back in the queue, and corner_timing shows it
    // again for its full time after the notice. A SETUP hint that is replaced does not return this
    // way, as its pending flag was cleared when it was shown.
    if (hint_showing && hint_is_note) {
        hint_is_note = false;
        note_pending = true;
    }
    hint_is_update = true;
    notice_pending = true;
    hint_showing = true;
    // The clock starts anew with the next corner_timing, so the notice does not inherit the time
    // of the note it replaced.
    hint_started = false;
    hint_alpha = 0;
    dirty = true;
    if (!unfinished_update.empty())
        say("menu: the update notice: " + unfinished_update + " did not finish (this is " + own_version() +
            ")");
    else
        say("menu: the update notice: " + title_or_the_game(hooks) + " " + parse_version(update.newest) +
            " (" + kHotKeyText + ")");
}

void GameMenu::Impl::open_update_prompt() {
    notice_pending = false;
    open(1);
    prompt_open = true;
    dirty = true;
    // The focus depends on whether an update can be started from here. The launcher's offer gives
    // 47 and a plain available update 46; after an unfinished update it is 46 if a newer version
    // is known and 47 if not.
    if (offer_from_launcher)
        focus = 47;
    else if (unfinished_update.empty())
        focus = 46;
    else
        focus = update.verdict == 2 ? 46 : 47;
    if (unfinished_update.empty())
        say("menu: the update prompt: " + title_or_the_game(hooks) + " " + parse_version(update.newest));
    else
        say("menu: the update did not finish: " + unfinished_update + " (this is " + own_version() + ")");
}

// ---------------------------------------------------------------- corner notes

void GameMenu::Impl::start_notes() {
    if (!hooks.start_note.empty()) say("menu: the start note: " + hooks.start_note);
    // A test run logs the start note above but shows no corner notes and leaves the data folder as
    // it is.
    if (kit_test_run()) return;
    if (!hooks.data_folder.empty()) {
        namespace fs = std::filesystem;
        std::error_code error;
        // With an error code, remove does not throw, and it returns false for a file that was not
        // there. The log line therefore appears only when something was removed.
        if (fs::remove(platform::u8path(hooks.data_folder) / "setup-hint.txt", error))
            say("menu: the old start count (setup-hint.txt) removed");
    }
    if (!hooks.start_note.empty()) {
        start_note = hooks.start_note;
        note_pending = true;
    }
    setup_hint_pending = steps.settings().hint_starts != 0;
    // An update notice already in the corner keeps its place. The pending flags stay set, so
    // corner_timing can bring the start note when the notice ends.
    if (hint_showing && hint_is_update) return;
    if (note_pending)
        show_start_note();
    else if (setup_hint_pending)
        show_setup_hint();
}

void GameMenu::Impl::show_start_note() {
    // corner_hint tests hint_is_update before this flag, so the callers come here only when no
    // update notice holds the corner.
    hint_is_note = true;
    note_pending = false;
    hint_showing = true;
    hint_started = false;
    hint_alpha = 0;
    dirty = true;
    say("menu: the corner: the start note");
}

void GameMenu::Impl::show_setup_hint() {
    setup_hint_pending = false;
    hint_showing = true;
    hint_started = false;
    hint_alpha = 0;
    dirty = true;
    say("menu: the corner: the SETUP hint");
}

// The end is worked out anew from the settings on each call, not stored at the start, so a changed
// duration also applies to a note already on screen.
std::uint64_t GameMenu::Impl::hint_end_ms() const {
    const SetupSettings settings = steps.settings();
    return hint_start_ms + whole_ms(hint_is_update ? settings.update_notice_seconds : settings.hint_seconds);
}

// Takes the lower of a rising and a falling ramp. With a start at 1000 ms, 4 s to show, 0.5 s to
// fade in and 1 s to fade out, the end is 5000. At 1250 the ramps give 0.5 and 1, so the level is
// 128; at 4750 they give 1 and 0.25, so it is 64. From 5000 on it is 0.
std::uint8_t GameMenu::Impl::hint_alpha_at(std::uint64_t now) const {
    const std::uint64_t end = hint_end_ms();
    if (now >= end) return 0;
    const SetupSettings settings = steps.settings();
    // At least 1 ms each, because the ramps divide by these values and a setting of 0 would divide
    // by zero.
    const std::uint64_t fade_in = std::max<std::uint64_t>(whole_ms(settings.hint_fade_in_seconds), 1);
    const std::uint64_t fade_out = std::max<std::uint64_t>(whole_ms(settings.hint_fade_out_seconds), 1);
    // The times are unsigned, so a moment before the start would wrap to a huge difference; it
    // counts as 0 instead.
    const float since = now > hint_start_ms ? static_cast<float>(now - hint_start_ms) : 0.0f;
    const float rising = std::min(since / static_cast<float>(fade_in), 1.0f);
    const float falling = std::min(static_cast<float>(end - now) / static_cast<float>(fade_out), 1.0f);
    return static_cast<std::uint8_t>(std::lround(std::min(rising, falling) * 255.0f));
}

void GameMenu::Impl::corner_timing(std::uint64_t now) {
    if (!hint_showing) return;
    // The time counts from the first call that finds the note, not from the moment it was asked
    // for, so a slow start of the game does not use up its seconds.
    if (!hint_started) {
        hint_started = true;
        hint_start_ms = now;
    }
    if (now >= hint_end_ms()) {
        // Kept before the flags are cleared, because the order depends on it: a waiting start note
        // comes first, and the SETUP hint follows a start note that has run out. After an update
        // notice with no start note waiting, the corner is left empty here.
        const bool was_note = hint_is_note;
        hint_is_note = false;
        hint_is_update = false;
        hint_showing = false;
        if (note_pending)
            show_start_note();
        else if (was_note && setup_hint_pending)
            show_setup_hint();
        return;
    }
    const std::uint8_t level = hint_alpha_at(now);
    // A repaint is asked for only when the rounded level changes, so between the two fades the
    // corner costs no painting.
    if (level != hint_alpha) {
        hint_alpha = level;
        dirty = true;
    }
}

void GameMenu::Impl::corner_hint() {
    if (!painter) return;
    // Picture pixels per window unit: a picture 1600 wide in a window 800 wide gives 2. The layout
    // below is in window units, and a window without width counts as 1 to avoid the division.
    const float density = window_width > 0 ? static_cast<float>(picture_width) / window_width : 1.0f;
    heading_menu_font.set_scale(density);
    body_menu_font.set_scale(density);
    SDL_SetRenderScale(painter, density, density);
    // The last paint's drawing has reached the pixels (each paint ends with a
    // present), so they are cleared in place.
    clear_painted_rows();
    // Without blending the fill writes its colour and its alpha of 158 straight into the cleared
    // pixels. Blending is switched on afterwards for the border and the text, which lie over the
    // fill.
    SDL_SetRenderDrawBlendMode(painter, SDL_BLENDMODE_NONE);
    qtwod::draw_list::placing_begins(this);
    qtwod::draw_list::view_size(this, static_cast<std::int32_t>(window_width),
                                static_cast<std::int32_t>(window_height));
    // note_box lays out, presents and fades its own box, so nothing below may run for a start
    // note.
    if (hint_is_note && !hint_is_update) {
        note_box(density);
        return;
    }
    std::string title = "SETUP";
    std::string keys = kHotKeyText;
    if (hint_is_update) {
        if (!unfinished_update.empty()) {
            title = "UPDATE DIDN'T FINISH";
            keys = std::string("press ") + kHotKeyText;
        } else {
            title = "UPDATE AVAILABLE";
            // The two escaped bytes are a middle dot in UTF-8, between the version and the key to
            // press.
            keys = parse_version(update.newest) + " \xC2\xB7 press " + kHotKeyText;
        }
    }
    const float k = static_cast<float>(heading_menu_font.text_width(title, 21));
    const float l = static_cast<float>(body_menu_font.text_width(keys, 21));
    // The 39 units beside the two texts are 14 at the left, 11 between them and 14 at the right.
    // Texts of 60 and 150 give a box 249 wide, and the 39 of height leave 16 below it.
    const float left = 20, top = window_height - 55, width = k + l + 39, height = 39;
    const SDL_FRect box{left, top, width, height};
    SDL_SetRenderDrawColor(painter, 8, 11, 16, 158);
    SDL_RenderFillRect(painter, &box);
    SDL_SetRenderDrawBlendMode(painter, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(painter, theme.accent.r, theme.accent.g, theme.accent.b, 115);
    SDL_RenderRect(painter, &box);
    // Text is placed on whole units, with the fraction dropped: a top of 545 puts the middle line
    // at 564.5, which becomes 564. The recorded places use the same cut, so they agree with what
    // was drawn.
    const auto cut = [](float v) { return static_cast<float>(static_cast<std::int32_t>(v)); };
    heading_menu_font.draw_text(painter, title, 21, theme.accent.packed(), cut(left + 14), cut(top + 19.5f),
                                -1);
    body_menu_font.draw_text(painter, keys, 21, theme.text.packed(), cut(left + 14 + k + 11),
                             cut(top + 19.5f), -1);
    const MenuRect corner{left, top, width, height};
    place_corner(heading_menu_font, title, 21, cut(left + 14), cut(top + 19.5f), corner, "corner title");
    place_corner(body_menu_font, keys, 21, cut(left + 14 + k + 11), cut(top + 19.5f), corner, "corner keys");
    // Presented before the fade, because fade_box works on the picture's bytes and the drawing
    // must have reached them by then.
    SDL_RenderPresent(painter);
    fade_box(left, top, width, height, density);
}

void GameMenu::Impl::note_box(float density) {
    // The 68 units are the 20 left of the box, its 28 of inner margin and 20 kept free at the
    // right. A window 600 wide wraps at 532; from 708 on the limit of 640 holds.
    const auto wrap = static_cast<std::int32_t>(std::min(window_width - 68, 640.0f));
    const std::vector<std::string> lines = body_menu_font.wrap_text(start_note, 17, wrap);
    const float h = static_cast<float>(body_menu_font.line_height(17));
    std::int32_t widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, body_menu_font.text_width(line, 17));
    // The 20 are 10 above and 10 below the text: three lines of 22 give a height of 86.
    const float height = static_cast<float>(lines.size()) * h + 20;
    const float width = static_cast<float>(widest) + 28;
    const float left = 20, top = window_height - 16 - height;
    const SDL_FRect box{left, top, width, height};
    SDL_SetRenderDrawColor(painter, 8, 11, 16, 158);
    SDL_RenderFillRect(painter, &box);
    SDL_SetRenderDrawBlendMode(painter, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(painter, theme.accent.r, theme.accent.g, theme.accent.b, 115);
    SDL_RenderRect(painter, &box);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Text is placed by the middle of its line, hence the half: with lines of 22 the first
        // lies 21 below the box's top and the second 43.
        const float y = top + 10 + (static_cast<float>(i) + 0.5f) * h;
        const float x = static_cast<float>(static_cast<std::int32_t>(left + 14));
        const float mid = static_cast<float>(static_cast<std::int32_t>(y));
        body_menu_font.draw_text(painter, lines[i], 17, theme.text_strong.packed(), x, mid, -1);
        place_corner(body_menu_font, lines[i], 17, x, mid, MenuRect{left, top, width, height}, "start note");
    }
    SDL_RenderPresent(painter);
    fade_box(left, top, width, height, density);
}

void GameMenu::Impl::place_corner(MenuFont& menu_font, std::string_view text, std::int32_t size, float x,
                                  float y, const MenuRect& box, const char* control) {
    // The places matter only while the draw list records. A font that is not ready or has no units
    // per em cannot be measured, so its text is left out.
    if (!qtwod::draw_list::recording() || !menu_font.ready() || menu_font.units_per_em() <= 0) return;
    // Rounds outwards, so the whole rectangle covers the exact one: 19.5 to 40.2 becomes 19 to 41.
    const auto whole = [](const MenuRect& r) {
        return Rect4{static_cast<std::int32_t>(std::floor(r.x)), static_cast<std::int32_t>(std::floor(r.y)),
                     static_cast<std::int32_t>(std::ceil(r.x + r.w)),
                     static_cast<std::int32_t>(std::ceil(r.y + r.h))};
    };
    // The corner's place in the window is fixed whatever the game shows there
    // (often a screen's lower left button): the note lies over it for its
    // seconds, fading.
    place_text(menu_font, text, size, whole(text_band(menu_font, text, size, x, y, -1)), whole(box), control,
               "setup menu:corner", true);
}

// Scales the alpha in the picture itself, so it must run once for each fresh paint; a second run
// over the same pixels would fade them twice. At 255 there is nothing to change.
void GameMenu::Impl::fade_box(float x, float y, float w, float h, float density) {
    if (hint_alpha == 255 || !picture) return;
    const auto whole = [](float v) { return static_cast<std::int32_t>(v); };
    // Window units become pixels, widened a little for edges that fall between pixels and then
    // kept inside the picture. At density 1 a box from 20 to 269 covers the columns 19 to 270.
    const std::int32_t x0 = std::max(whole(x * density) - 1, 0);
    const std::int32_t y0 = std::max(whole(y * density) - 1, 0);
    const std::int32_t x1 = std::min(whole((x + w) * density) + 2, picture->w);
    const std::int32_t y1 = std::min(whole((y + h) * density) + 2, picture->h);
    if (x0 >= x1 || y0 >= y1) return;
    auto* pixels = static_cast<std::uint8_t*>(picture->pixels);
    for (std::int32_t row = y0; row < y1; ++row) {
        // Rows are pitch bytes apart, which can be more than the width times the four bytes of a
        // pixel.
        std::uint8_t* p = pixels + static_cast<std::ptrdiff_t>(row) * picture->pitch + x0 * 4;
        // Adding 127 before the division rounds to the nearest level: 158 at a hint_alpha of 128
        // gives 20351 / 255, so 79. The other three bytes stay as they are.
        for (std::int32_t col = x0; col < x1; ++col, p += 4)
            p[3] = static_cast<std::uint8_t>((static_cast<std::uint32_t>(p[3]) * hint_alpha + 127) / 255);
    }
}

// ---------------------------------------------------------------- test keys

void GameMenu::Impl::play_test_keys(std::uint64_t now) {
    if (next_test_key >= test_keys.size()) return;
    // A base of 0 means the clock has not started, so a first call at time 0 stores 1. Otherwise
    // the base would be set again by the next call.
    if (test_keys_base_ms == 0) test_keys_base_ms = now == 0 ? 1 : now;
    // Sends every key that is due, so a slow frame loses none: with keys at 500 and 520 and a call
    // at 530, both go out in order.
    while (next_test_key < test_keys.size()) {
        const TestKey& key = test_keys[static_cast<std::size_t>(next_test_key)];
        const std::uint64_t elapsed = now > test_keys_base_ms ? now - test_keys_base_ms : 0;
        if (elapsed < key.at_ms) return;
        SDL_Event event{};
        event.type = SDL_EVENT_KEY_DOWN;
        event.key.key = static_cast<SDL_Keycode>(key.key);
        event.key.scancode = SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(key.key), nullptr);
        event.key.mod = key.mods;
        event.key.down = true;
        event.key.repeat = false;
        // The event names the window that has the keyboard focus, as a real key press would.
        event.key.windowID = SDL_GetWindowID(SDL_GetKeyboardFocus());
        SDL_PushEvent(&event);
        // SDL copies an event when it is pushed, so the same variable can be turned into the
        // matching release.
        event.type = SDL_EVENT_KEY_UP;
        event.key.down = false;
        SDL_PushEvent(&event);
        say("menu: TEST KEY " + key.label + " at " + std::to_string(elapsed) + " ms");
        ++next_test_key;
    }
}

}  // namespace tolvek::sdl
