#pragma once
// The interpreter's console: a console whose submitted lines run in the
// engine's command interpreter (without the prompt) and which shows what the
// interpreter prints.
//
// Main thread only.

#include "draxel/qtwod/console.h"

namespace qint {

struct Interp;

class InterpConsole : public qtwod::Console {
public:
    explicit InterpConsole(Interp& interp);
    ~InterpConsole() override;

    void submit() override;

    Interp* interpreter = nullptr;
};

// The console that shows the interpreter's output; null when none.
InterpConsole* current_interp_console();

}  // namespace qint
