#include "sdlfe/desktop/picker.h"

#include <SDL3/SDL_dialog.h>

#include "sdlfe/desktop/pointer_hands_off.h"

namespace tolvek::sdl {

void picker_opener(const PickerAsk& ask) {
    if (sdlfe::pointer_hands_off()) {
        if (ask.callback) ask.callback(ask.user, nullptr, -1);
        return;
    }
    static_assert(sizeof(PickerFilter) == sizeof(SDL_DialogFileFilter));
    // The two records hold the same two texts in the same order.
    const auto* filters = reinterpret_cast<const SDL_DialogFileFilter*>(ask.filters);
    SDL_Window* window = static_cast<SDL_Window*>(ask.window);
    switch (ask.kind) {
        case 1:
            SDL_ShowOpenFolderDialog(ask.callback, ask.user, window, ask.folder, false);
            break;
        case 2:
            SDL_ShowSaveFileDialog(ask.callback, ask.user, window, filters, ask.filter_count, ask.folder);
            break;
        default:
            SDL_ShowOpenFileDialog(ask.callback, ask.user, window, filters, ask.filter_count, ask.folder,
                                   false);
            break;
    }
}

}  // namespace tolvek::sdl
