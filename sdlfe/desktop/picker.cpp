/*
 * Passes each request through two replaceable function objects: the first decides whether a picker
 * may open, the second opens it. Both are looked up on every call, so a replacement counts from
 * the next request on.
 */
#include "sdlfe/desktop/picker.h"

#include <SDL3/SDL_dialog.h>

#include "sdlfe/desktop/pointer_hands_off.h"

namespace tolvek::sdl {

namespace {

void sdl_opener(const PickerAsk& ask) {
    static_assert(sizeof(PickerFilter) == sizeof(SDL_DialogFileFilter));
    // The two records hold the same two texts in the same order.
    const auto* filters = reinterpret_cast<const SDL_DialogFileFilter*>(ask.filters);
    SDL_Window* window = static_cast<SDL_Window*>(ask.window);
    switch (ask.kind) {
        case 0:
            SDL_ShowOpenFileDialog(ask.callback, ask.user, window, filters, ask.filter_count, ask.folder,
                                   false);
            break;
        case 1:
            SDL_ShowOpenFolderDialog(ask.callback, ask.user, window, ask.folder, false);
            break;
        case 2:
            SDL_ShowSaveFileDialog(ask.callback, ask.user, window, filters, ask.filter_count, ask.folder);
            break;
        default:
            break;
    }
}

}  // namespace

std::function<void(const PickerAsk&)>& picker_opener() {
    static std::function<void(const PickerAsk&)> opener = &sdl_opener;
    return opener;
}

std::function<bool()>& unattended() {
    // Holds the function, not its answer, so a later set_pointer_hands_off is still seen.
    static std::function<bool()> answer = &sdlfe::pointer_hands_off_once;
    return answer;
}

bool open_picker(const PickerAsk& ask) {
    if (unattended()()) {
        // Runs on the caller's thread before open_picker returns, so the user data must be ready,
        // and no lock the callback takes may be held, when asking.
        if (ask.callback) ask.callback(ask.user, nullptr, -1);
        return false;
    }
    picker_opener()(ask);
    return true;
}

}  // namespace tolvek::sdl
