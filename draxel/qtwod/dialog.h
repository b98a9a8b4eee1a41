#pragma once
// The least of the dialog that the 2D objects need: a window with press and
// release masks (1, 1) whose layout starts at its origin, copied from the
// global dialog origin when it is made. The engine facade sets the global
// origin so that a 640 x 480 layout is centred on a larger screen.
//
// Main thread only.

#include "draxel/qtwod/window.h"

namespace qtwod {

Point dialog_origin();
void set_dialog_origin(Point origin);

class Dialog : public Window {
public:
    Dialog();

    Point origin;
};

}  // namespace qtwod
