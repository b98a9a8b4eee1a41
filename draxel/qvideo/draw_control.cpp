/*
 * Keeps one control record and one background colour and hands out references, so callers change
 * them in place.
 */
#include "draxel/qvideo/draw_control.h"

namespace qvid {

namespace {

DrawControl g_control;
BackgroundColour g_background;

}  // namespace

DrawControl& draw_control() {
    return g_control;
}

void reset_frame_mode() {
    g_control.frame_mode = 0;
}

BackgroundColour& background_colour() {
    return g_background;
}

}  // namespace qvid
