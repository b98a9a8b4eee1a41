/*
 * Gives the search for the old game its three prompts through SDL: a message box, a file picker
 * and a wait. The box answers by its return value, while the picker answers through a callback, so
 * the picker's data lives in a heap record that the callback frees.
 */
#include "sdlfe/startup/game_folder/old_game_box.h"

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_messagebox.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sdlfe/desktop/picker.h"
#include "sdlfe/desktop/pointer_hands_off.h"

namespace sdlfe {
namespace {

int show_box(const std::string& title, const std::string& message) {
    // An unattended run gets -1, the same answer as a box that could not be shown.
    if (pointer_hands_off()) {
        std::printf("kv3: [%s] %s (not shown: an unattended run)\n", title.c_str(), message.c_str());
        std::fflush(stdout);
        return -1;
    }
    // The button ids are what show_box returns: Escape gives 0 and Return gives 1.
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Quit"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Browse..."},
    };
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = nullptr;
    box.title = title.c_str();
    box.message = message.c_str();
    box.numbuttons = 2;
    box.buttons = buttons;
    box.colorScheme = nullptr;
    int chosen = -1;
    if (!SDL_ShowMessageBox(&box, &chosen)) return -1;
    return chosen;
}

// What one picker keeps until its answer: the filters it was opened with and
// where the answer goes.
struct PickerContext {
    std::vector<tolvek::sdl::PickerFilter> filters;
    std::string start;
    std::function<void(const char*)> answer;
};

void SDLCALL picked(void* user, const char* const* paths, int) {
    auto* context = static_cast<PickerContext*>(user);
    // A null list and a list without entries both reach the answer as null. The context is freed
    // right after, so the callback may come only once for each picker.
    context->answer(paths && paths[0] ? paths[0] : nullptr);
    delete context;
}

void pick_file(const std::vector<korv3::PickerFilter>& filters, const std::string& start,
               std::function<void(const char*)> answer) {
    auto* context = new PickerContext;
    // The filters are all added before data() is taken below; a later push_back could move the
    // storage and leave `ask` with a stale pointer.
    for (const korv3::PickerFilter& f : filters) context->filters.push_back({f.name, f.pattern});
    context->start = start;
    context->answer = std::move(answer);
    tolvek::sdl::PickerAsk ask;
    ask.kind = 0;
    ask.callback = &picked;
    ask.user = context;
    ask.filters = context->filters.data();
    ask.filter_count = static_cast<int>(context->filters.size());
    ask.folder = context->start.empty() ? nullptr : context->start.c_str();
    tolvek::sdl::open_picker(ask);
}

void wait_for_event(int ms) {
    SDL_Event dropped;
    // Returns at the first event or after `ms` milliseconds; the event is taken off the queue and
    // dropped.
    SDL_WaitEventTimeout(&dropped, ms);
}

}  // namespace

korv3::OldGamePrompts sdl_old_game_prompts() {
    korv3::OldGamePrompts prompts;
    prompts.box = &show_box;
    prompts.pick_file = &pick_file;
    prompts.wait = &wait_for_event;
    return prompts;
}

}  // namespace sdlfe
