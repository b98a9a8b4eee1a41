#include "sdlfe/window/pump.h"

#include <SDL3/SDL.h>

#include <string>

#include "draxel/qsnd/cd_music.h"

namespace sdlfe {

std::uint32_t music_end_event() {
    // A function-local static is initialised once, also when two threads (the
    // main thread and an audio callback) ask first at the same time.
    static const std::uint32_t type = SDL_RegisterEvents(1);
    return type;
}

bool SdlPump::peek() {
    if (pump_interval_ns == 0) {
        SDL_PumpEvents();
    } else if (const std::uint64_t now = SDL_GetTicksNS();
               pumped_at_ns_ == 0 || now - pumped_at_ns_ >= pump_interval_ns) {
        SDL_PumpEvents();
        pumped_at_ns_ = now != 0 ? now : 1;
    }
    // Counted, not SDL_HasEvents: that also counts the marker SDL leaves in
    // the queue at the end of each poll, which is no event of the game's.
    const bool pending =
        !quitting_ && SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST) > 0;
    if (!pending && idle) idle();
    if (!quitting_ && quit_check && quit_check()) quit();
    return pending || quitting_;
}

bool SdlPump::poll() {
    SDL_Event event;
    if (!SDL_PollEvent(&event)) return !quitting_;
    dispatch(event);
    return !(event.type == SDL_EVENT_QUIT && quitting_);
}

bool SdlPump::wait(std::int32_t timeout_ms) {
    return SDL_WaitEventTimeout(nullptr, timeout_ms);
}

void SdlPump::quit() {
    if (quitting_) return;
    quitting_ = true;
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&event);
}

bool SdlPump::raise_priority() {
    return SDL_SetCurrentThreadPriority(SDL_THREAD_PRIORITY_HIGH);
}

void SdlPump::dispatch(const SDL_Event& event) {
    // Alt+Enter belongs to the window: neither the menu nor the game sees it,
    // nor the release of its Enter.
    if (event.type == SDL_EVENT_KEY_DOWN || event.type == SDL_EVENT_KEY_UP) {
        const bool enter = event.key.key == SDLK_RETURN || event.key.key == SDLK_KP_ENTER;
        const bool down = event.type == SDL_EVENT_KEY_DOWN;
        if (enter && (alt_enter_held_ || (down && (event.key.mod & SDL_KMOD_ALT) != 0))) {
            alt_enter_held_ = down;
            if (down && !event.key.repeat && alt_enter_handler) alt_enter_handler(event);
            return;
        }
    }

    const bool taken = event_filter && event_filter(event);
    if (!taken && input != nullptr) input->handle_event(event);

    if (event.type == SDL_EVENT_QUIT) {
        quitting_ = true;
    } else if (event.type == SDL_EVENT_WINDOW_FOCUS_GAINED) {
        focused_ = true;
        if (focus_listener) focus_listener(true);
        if (application != nullptr && !application->active() && !(activation_veto && activation_veto())) {
            application->set_active(true);
        }
    } else if (event.type == SDL_EVENT_WINDOW_FOCUS_LOST) {
        focused_ = false;
        if (focus_listener) focus_listener(false);
        if (application != nullptr && application->active() && !keep_running_unfocused) {
            application->set_active(false);
        }
    } else if (event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) {
        quit();
    } else if (event.type == music_end_event() && application != nullptr) {
        const qsnd::CdState& cd = qsnd::cd_state();
        const std::int64_t next = std::int64_t{cd.current_track} + 1;
        // Differs from the old game: it went on only below the track count, so the last track never played.
        if (next <= cd.track_count && !qsnd::music_track_path(static_cast<std::int32_t>(next)).empty()) {
            qsnd::music_next();
        } else {
            // What the old disc calls told the application when a track had
            // played to its end.
            application->post_message(1, 0);
        }
    }
}

}  // namespace sdlfe
