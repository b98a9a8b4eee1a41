#pragma once
// The old game's message boxes on SDL: a notice, and an OK/Cancel question
// answered 1 (OK) or 2 (Cancel). Every text also goes to standard error, so
// that unattended runs (`--hidden`, which shows no box) keep it.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/alert.h"

struct SDL_Window;

namespace sdlfe {

using QuestionAnswerer =
    std::function<std::int32_t(const std::string& text, const std::string& caption, std::int32_t style)>;

// The process-wide answerer of questions: while set (the main menu sets it to
// ask in the game's own dialogs), `ask` goes to it instead of a system box.
// Empty at start; installing replaces, assigning an empty function clears it.
QuestionAnswerer& question_hook();

class SdlAlert : public platform::Alert {
public:
    // `window` is the game window, the boxes' parent (not owned, may be null);
    // `hidden` (--hidden) shows no box at all.
    SdlAlert(SDL_Window* window, bool hidden) : window_(window), hidden_(hidden) {}

    // Writes "kv3: <text>" to standard error and, unless hidden, shows it in
    // an error box.
    void notice(const std::string& text) override;
    // 2 when a box was shown and Cancel chosen, else 1; `style` carries the
    // old message box's icon (0xF0) and button (0xF) bits.
    std::int32_t ask(const std::string& text, const std::string& caption, std::int32_t style) override;
    // Empties the process-wide question hook.
    void clear_hook() override { question_hook() = nullptr; }

private:
    SDL_Window* window_ = nullptr;
    bool hidden_ = false;
};

}  // namespace sdlfe
