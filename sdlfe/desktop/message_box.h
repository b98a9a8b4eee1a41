#pragma once
// The SDL message box of a question, made from the old message box's style:
// kept apart from the showing so that what a box would look like can be
// checked without anyone having to click it away.

#include <SDL3/SDL_messagebox.h>

#include <cstdint>

namespace sdlfe {

// The answers of a question box.
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;

// Fills `buttons` and returns the box that shows `message` under `title`
// with `parent` as its parent window. The icon follows style & 0xF0 (0x10
// error, 0x30 warning, else information); style & 0xF of 1 gives "OK" and
// "Cancel", anything else "OK" alone. OK answers 1 and takes Return, Cancel
// answers 2 and takes Escape. The result points into `buttons` and at the
// two texts, which must outlive it.
SDL_MessageBoxData question_box(const char* message, const char* title, std::int32_t style,
                                SDL_Window* parent, SDL_MessageBoxButtonData (&buttons)[2]);

}  // namespace sdlfe
