/*
 * Turns the decisions of a pilot::PilotBrain into SDL keyboard and mouse events. from_environment
 * builds the door from environment variables, and frame() then does one step per call: it checks
 * the mission's state, reads the recorded draw list into a Sight, adds a look at the pixels when
 * one is ready, asks the brain for an Act and pushes that Act as events. State carries what must
 * last between steps: the frame count, the pointer's place, the held Ctrl and left button, and the
 * look in progress. Once a mission has been seen and has ended, the brain is no longer asked and
 * only the countdown to end_run goes on.
 */
#include "sdlfe/session/pilot_door.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "draxel/qtwod/draw_list.h"
#include "sdlfe/session/screen_pilot.h"

namespace sdlfe {

namespace {

// The scan code of each key the pilot knows, as the default controls bind
// their commands.
SDL_Scancode scancode_of(pilot::Key key) {
    switch (key) {
        case pilot::Key::turn_left:
            return SDL_SCANCODE_LEFT;
        case pilot::Key::turn_right:
            return SDL_SCANCODE_RIGHT;
        case pilot::Key::throttle_1:
            return SDL_SCANCODE_1;
        case pilot::Key::throttle_2:
            return SDL_SCANCODE_2;
        case pilot::Key::throttle_3:
            return SDL_SCANCODE_3;
        case pilot::Key::throttle_4:
            return SDL_SCANCODE_4;
        case pilot::Key::throttle_5:
            return SDL_SCANCODE_5;
        case pilot::Key::throttle_6:
            return SDL_SCANCODE_6;
        case pilot::Key::throttle_7:
            return SDL_SCANCODE_7;
        case pilot::Key::throttle_8:
            return SDL_SCANCODE_8;
        case pilot::Key::throttle_9:
            return SDL_SCANCODE_9;
        // The number row has no key for ten, so full throttle is the 0 key after the 9.
        case pilot::Key::throttle_10:
            return SDL_SCANCODE_0;
        case pilot::Key::target_next:
            return SDL_SCANCODE_E;
        case pilot::Key::ctrl:
            return SDL_SCANCODE_LCTRL;
        case pilot::Key::mission_complete:
            return SDL_SCANCODE_Q;
        case pilot::Key::objectives:
            return SDL_SCANCODE_F12;
        case pilot::Key::alpha_strike:
            return SDL_SCANCODE_KP_ENTER;
        // Not a key but the enum's end; it falls through to SDL_SCANCODE_UNKNOWN, which State::key
        // drops without an event.
        case pilot::Key::count:
            break;
    }
    return SDL_SCANCODE_UNKNOWN;
}

}  // namespace

struct PilotDoor::State {
    Hooks hooks;
    pilot::PilotBrain brain;
    bool was_in_mission = false;
    // Frame at which the mission was found to be over; -1 until then.
    std::int64_t over_at = -1;
    std::int64_t frame = 0;
    bool ctrl_held = false;
    bool trace = false;
    std::vector<std::int64_t> dumps;

    State(Hooks h, std::uint32_t seed, pilot::PilotLimits limits, pilot::MenuRoute route)
        : hooks(std::move(h)), brain(seed, limits, std::move(route)) {}

    void push(SDL_Event& event) {
        // SDL3 stamps events in nanoseconds, so the tick count in milliseconds would not fit here.
        event.common.timestamp = SDL_GetTicksNS();
        (void)SDL_PushEvent(&event);
    }

    void key(pilot::Key k, bool down) {
        const SDL_Scancode scancode = scancode_of(k);
        if (scancode == SDL_SCANCODE_UNKNOWN) return;
        // Set before the modifiers are worked out, so Ctrl's own press already carries
        // SDL_KMOD_LCTRL, a Q pressed while it is held carries it too, and Ctrl's release does
        // not.
        if (k == pilot::Key::ctrl) ctrl_held = down;
        SDL_Event event{};
        event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
        event.key.windowID = hooks.window_id;
        event.key.scancode = scancode;
        event.key.key = SDL_GetKeyFromScancode(scancode, SDL_KMOD_NONE, false);
        SDL_Keymod mod = ctrl_held ? SDL_KMOD_LCTRL : SDL_KMOD_NONE;
        event.key.mod = mod;
        event.key.down = down;
        push(event);
    }

    // Where the system's pointer stands in the window: SDL moves it by the
    // relative motion within the window's bounds, also while the game holds
    // the mouse, and puts it in each motion's and button's event.
    bool pointer_placed = false;
    float pointer_x = 0, pointer_y = 0;

    // Puts the pointer in the window's middle once, before its first use: 320,240 in a window of
    // 640 by 480. Without a window the size stays 0 and the pointer starts at 0,0.
    void place_pointer() {
        if (pointer_placed) return;
        pointer_placed = true;
        int w = 0, h = 0;
        if (SDL_Window* window = SDL_GetWindowFromID(hooks.window_id)) SDL_GetWindowSize(window, &w, &h);
        pointer_x = 0.5f * static_cast<float>(w);
        pointer_y = 0.5f * static_cast<float>(h);
    }

    void motion(float dx, float dy) {
        place_pointer();
        int w = 0, h = 0;
        if (SDL_Window* window = SDL_GetWindowFromID(hooks.window_id)) SDL_GetWindowSize(window, &w, &h);
        // Width 640 allows 0 to 639. The inner max keeps the upper bound from falling below 0 when
        // the size is unknown, since std::clamp needs its bounds in order. At an edge the position
        // stops, but xrel and yrel still carry the whole motion.
        pointer_x = std::clamp(pointer_x + dx, 0.0f, static_cast<float>(std::max(0, w - 1)));
        pointer_y = std::clamp(pointer_y + dy, 0.0f, static_cast<float>(std::max(0, h - 1)));
        SDL_Event event{};
        event.type = SDL_EVENT_MOUSE_MOTION;
        event.motion.windowID = hooks.window_id;
        event.motion.x = pointer_x;
        event.motion.y = pointer_y;
        event.motion.xrel = dx;
        event.motion.yrel = dy;
        if (left_down) event.motion.state = SDL_BUTTON_LMASK;
        push(event);
    }

    bool left_down = false;
    void button(bool down) {
        // A click may come before any motion, and its event needs a position as well.
        place_pointer();
        left_down = down;
        SDL_Event event{};
        event.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
        event.button.windowID = hooks.window_id;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.down = down;
        event.button.clicks = 1;
        event.button.x = pointer_x;
        event.button.y = pointer_y;
        push(event);
    }

    // The look at the view's pixels: asked for every second and a half while
    // the pilot fires, read two frames on, once the renderer has written it.
    std::int64_t look_asked = -1;
    // Counted in frames: 45 are 1.5 s at 30 frames a second.
    static constexpr std::int64_t kLookEvery = 45;

    void look(pilot::Sight& sight, bool in_mission) {
        if (!hooks.next_picture || !hooks.picture_written || hooks.look_path.empty() || !in_mission) return;
        if (look_asked >= 0 && frame - look_asked >= 2) {
            // Cleared before the picture is tried, so a missing or unreadable one drops this look
            // instead of being tried again. Asked at frame 90, a look is read at 92, and the next
            // can be asked for at 135.
            look_asked = -1;
            if (hooks.picture_written(hooks.look_path)) {
                if (SDL_Surface* picture = SDL_LoadBMP(hooks.look_path.c_str())) {
                    sight.looked = true;
                    // If the conversion fails the pixel list is empty, and view_blocked answers
                    // false for a list shorter than width times height. The look then counts as
                    // one at an open view.
                    sight.view_blocked = pilot::view_blocked(picture_pixels(picture), picture->w, picture->h);
                    SDL_DestroySurface(picture);
                }
            }
        }
        if (look_asked < 0 && frame % kLookEvery == 0 && brain.wants_look()) {
            hooks.next_picture(hooks.look_path.c_str());
            look_asked = frame;
        }
    }

    // The picture's pixels as 0xRRGGBB words, row by row from the top.
    static std::vector<std::uint32_t> picture_pixels(SDL_Surface* picture) {
        std::vector<std::uint32_t> pixels;
        SDL_Surface* rgb = SDL_ConvertSurface(picture, SDL_PIXELFORMAT_XRGB8888);
        if (rgb == nullptr) return pixels;
        pixels.resize(static_cast<std::size_t>(rgb->w) * static_cast<std::size_t>(rgb->h));
        for (int y = 0; y < rgb->h; ++y) {
            // Rows are stepped by the pitch in bytes, which may be larger than four times the
            // width.
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                static_cast<const std::uint8_t*>(rgb->pixels) + static_cast<std::size_t>(y) * rgb->pitch);
            for (int x = 0; x < rgb->w; ++x)
                pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(rgb->w) +
                       static_cast<std::size_t>(x)] = row[x] & 0xFFFFFFu;
        }
        SDL_DestroySurface(rgb);
        return pixels;
    }

    void dump(const std::vector<qtwod::draw_list::Seen>& seen) {
        std::printf("kv3: pilot: the screen at frame %lld:\n", static_cast<long long>(frame));
        for (const qtwod::draw_list::Seen& e : seen) {
            const char* kind = e.kind == qtwod::draw_list::Seen::text      ? "text"
                               : e.kind == qtwod::draw_list::Seen::picture ? "picture"
                                                                           : "figure";
            // The joined dialog text is a temporary that lives until the end of this whole
            // statement, so its c_str() holds for the printf.
            std::printf("kv3: pilot:   %s \"%s\" [%d,%d,%d,%d] colour %04x %s%s%s\n", kind, e.words.c_str(),
                        e.rect.left, e.rect.top, e.rect.right, e.rect.bottom, static_cast<unsigned>(e.colour),
                        e.button ? "button " : "", e.control.c_str(),
                        e.dialog.empty() ? "" : (" " + e.dialog).c_str());
        }
    }
};

std::unique_ptr<PilotDoor> PilotDoor::from_environment([[maybe_unused]] Hooks hooks,
                                                       [[maybe_unused]] float frame_s) {
#if defined(KV3_TEST_DOORS) && KV3_TEST_DOORS
    const char* seed = std::getenv("KV3_TEST_PILOT");
    // An empty value counts as unset. Text that is no number still opens the door, with seed 0
    // from strtoul.
    if (seed == nullptr || *seed == '\0') return nullptr;
    pilot::PilotLimits limits;
    // The brain divides by the frame time to count its delay in frames, so it must be above zero.
    limits.frame_s = frame_s > 0.0f ? frame_s : 1.0f / 30.0f;
    pilot::MenuRoute route;
    if (const char* r = std::getenv("KV3_TEST_PILOT_ROUTE"); r != nullptr) {
        std::stringstream in(r);
        std::string control;
        // Empty parts are skipped: "A,,B" gives the two steps A and B.
        while (std::getline(in, control, ','))
            if (!control.empty()) route.push_back(control);
    }
    auto state =
        std::make_unique<State>(std::move(hooks), static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10)),
                                limits, std::move(route));
    // Being set is enough to turn the trace on; the value "frames" asks for a line every frame
    // instead of about one a second.
    if (const char* trace = std::getenv("KV3_TEST_PILOT_TRACE")) {
        state->trace = true;
        state->brain.trace_every_frame(std::string(trace) == "frames");
    }
    // A comma-separated list of frame numbers. A part that is no number becomes 0, which matches
    // nothing because frame() counts from 1.
    if (const char* d = std::getenv("KV3_TEST_PILOT_DUMP"); d != nullptr) {
        std::stringstream in(d);
        std::string f;
        while (std::getline(in, f, ',')) state->dumps.push_back(std::atoll(f.c_str()));
    }
    // frame() reads what the draw list recorded, so recording must be on; one already running is
    // left as it is.
    if (!qtwod::draw_list::recording()) qtwod::draw_list::start({});
    std::printf("kv3: pilot: seed %s, acting on the screen %zu frames late%s\n", seed,
                state->brain.delay_frames(), state->brain.route_text().c_str());
    std::fflush(stdout);
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<PilotDoor>(new PilotDoor(std::move(state)));
#else
    return nullptr;
#endif
}

PilotDoor::PilotDoor(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares that type.
PilotDoor::~PilotDoor() = default;

void PilotDoor::frame() {
    State& s = *state_;
    ++s.frame;
    const bool in = s.hooks.in_mission && s.hooks.in_mission();
    if (in) s.was_in_mission = true;
    // Menus before the first mission do not count as its end, and over_at keeps the first frame
    // found.
    if (s.was_in_mission && !in && s.over_at < 0) {
        s.over_at = s.frame;
        std::printf("kv3: pilot: the mission is over at frame %lld%s\n", static_cast<long long>(s.frame),
                    s.brain.ended_mission() ? " (it pressed mission complete)" : "");
        std::fflush(stdout);
    }
    if (s.over_at >= 0) {
        // Compared for equality, so end_run is called once: a mission over at frame 900 ends the
        // run at 930.
        if (s.frame == s.over_at + 30 && s.hooks.end_run) s.hooks.end_run(0);
        return;
    }
    std::int32_t w = s.hooks.screen_width, h = s.hooks.screen_height;
    if (s.hooks.screen_size) s.hooks.screen_size(w, h);
    const std::vector<qtwod::draw_list::Seen> seen = qtwod::draw_list::seen();
    for (const std::int64_t d : s.dumps)
        if (d == s.frame) s.dump(seen);
    pilot::Sight sight = pilot::read_sight(seen, w, h);
    // Must come between read_sight and the brain's step: it fills looked and view_blocked in this
    // Sight, which the brain queues for its reaction time. wants_look therefore answers from the
    // brain's state after the previous frame.
    s.look(sight, in);
    const pilot::Act act = s.brain.frame(sight);
    // The order is kept because a throttle tap puts a key's press and release into the same Act.
    for (const auto& [k, down] : act.keys) s.key(k, down);
    // Motion goes before the buttons, so that a button event carries the pointer's new place.
    if (act.mouse_dx != 0.0f || act.mouse_dy != 0.0f) s.motion(act.mouse_dx, act.mouse_dy);
    for (const bool down : act.left_button) s.button(down);
    // Taken even when tracing is off; taking empties the brain's text, so each line is printed at
    // most once.
    const std::string trace = s.brain.take_trace();
    if (s.trace && !trace.empty()) {
        std::printf("kv3: pilot: %s\n", trace.c_str());
        std::fflush(stdout);
    }
}

}  // namespace sdlfe
