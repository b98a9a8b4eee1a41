#include "draxel/qmodel/frame_lights.h"

namespace qmod {

DrawContext& draw_context() {
    static DrawContext context;
    return context;
}

}  // namespace qmod
