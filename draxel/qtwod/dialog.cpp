#include "draxel/qtwod/dialog.h"

namespace qtwod {

namespace {

constinit Point g_origin{};

}  // namespace

Point dialog_origin() {
    return g_origin;
}

void set_dialog_origin(Point origin) {
    g_origin = origin;
}

Dialog::Dialog() : Window(1, 1), origin(g_origin) {}

}  // namespace qtwod
