#include "korv3/hud/lance_display.h"

#include <utility>

namespace korv3 {

LanceDisplay::LanceDisplay(std::int32_t x, std::int32_t y, std::int32_t h, std::int32_t a, std::int32_t b,
                           LabelText labels)
    : qtwod::Object2D(x, y), height(h), labels_(std::move(labels)) {
    layout[0] = a;
    layout[1] = b;
}

const char* LanceDisplay::label(std::int32_t row) const {
    const char* text = labels_ ? labels_(row) : nullptr;
    return text != nullptr ? text : "";
}

void LanceDisplay::set_layout(std::int32_t v0, std::int32_t v1, std::int32_t v2, std::int32_t v3,
                              std::int32_t v4) {
    layout[0] = v0;
    layout[1] = v1;
    layout[2] = v2;
    layout[3] = v3;
    layout[4] = v4;
}

HudRect LanceDisplay::rect_of() const {
    return HudRect{x_, y_, x_, y_ + height};
}

void LanceDisplay::tick(float dt) {
    ticked += dt;
    qtwod::Object2D::tick(dt);
}

}  // namespace korv3
