/*
 * Sends a question one of three ways. A visible alert with a hook installed hands it over and
 * returns the hook's number unchanged; otherwise the text is logged, and then a hidden alert
 * answers OK by itself, while a visible one builds a box with question_box and waits for the
 * player. Notices never go through the hook.
 */
#include "sdlfe/desktop/alert.h"

#include <SDL3/SDL_messagebox.h>

#include <cstdio>

#include "sdlfe/desktop/message_box.h"

namespace sdlfe {

QuestionAnswerer& question_hook() {
    static QuestionAnswerer hook;
    return hook;
}

SDL_MessageBoxData question_box(const char* message, const char* title, std::int32_t style,
                                SDL_Window* parent, SDL_MessageBoxButtonData (&buttons)[2]) {
    SDL_MessageBoxData data{};
    // Only these four bits pick the icon, so higher style bits change nothing: 0x1131 & 0xF0 is
    // 0x30, a warning.
    switch (style & 0xF0) {
        case 0x10:
            data.flags = SDL_MESSAGEBOX_ERROR;
            break;
        case 0x30:
            data.flags = SDL_MESSAGEBOX_WARNING;
            break;
        default:
            data.flags = SDL_MESSAGEBOX_INFORMATION;
            break;
    }
    buttons[0] = SDL_MessageBoxButtonData{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kAnswerOk, "OK"};
    buttons[1] = SDL_MessageBoxButtonData{SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kAnswerCancel, "Cancel"};
    data.window = parent;
    data.title = title;
    data.message = message;
    // Both buttons are filled in either way; the count decides whether SDL sees Cancel.
    data.numbuttons = (style & 0xF) == 1 ? 2 : 1;
    data.buttons = buttons;
    data.colorScheme = nullptr;
    return data;
}

void SdlAlert::notice(const std::string& text) {
    std::fprintf(stderr, "kv3: %s\n", text.c_str());
    if (!hidden_) {
        // A box that cannot be shown leaves the logged line as the notice.
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Korvash 3", text.c_str(), window_);
    }
}

std::int32_t SdlAlert::ask(const std::string& text, const std::string& caption, std::int32_t style) {
    if (!hidden_) {
        const QuestionAnswerer& hook = question_hook();
        if (hook) {
            return hook(text, caption, style);
        }
    }
    std::fprintf(stderr, "kv3: [%s] %s\n", caption.c_str(), text.c_str());
    if (hidden_) {
        return kAnswerOk;
    }
    // Lives in this frame because the box only points at it, and must last until
    // SDL_ShowMessageBox returns.
    SDL_MessageBoxButtonData buttons[2];
    const SDL_MessageBoxData box = question_box(text.c_str(), caption.c_str(), style, window_, buttons);
    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) && chosen == kAnswerCancel) {
        return kAnswerCancel;
    }
    return kAnswerOk;
}

}  // namespace sdlfe
