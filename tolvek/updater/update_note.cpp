#include "tolvek/updater/update_note.h"

#include <cstdio>
#include <string>

namespace tolvek::sdl {

void update_note(std::string_view line) {
    std::string text = "tolvek: update: ";
    text += line;
    if (text.back() != '\n') text += '\n';
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace tolvek::sdl
