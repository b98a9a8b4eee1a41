#pragma once
// The least of the debriefing's bar-line display that the HUD's nav lists
// use: four labelled bar rows whose labels come through a text callback, a
// place, layout values, two status updates and a per-frame tick. The
// debriefing's full display replaces it.
//
// Main thread only.

#include <cstdint>
#include <functional>

#include "draxel/qtwod/object2d.h"
#include "korv3/hud/hud_hooks.h"

namespace korv3 {

// A vehicle's status as the nav lists show it: an id (-1 when none), ten
// values of its damage record and five part values.
struct LanceStatus {
    std::int32_t id = -1;
    float damage[10] = {};
    float parts[5] = {};
};

class LanceDisplay : public qtwod::Object2D {
public:
    // The label text of bar row 0..3.
    using LabelText = std::function<const char*(std::int32_t row)>;

    LanceDisplay(std::int32_t x, std::int32_t y, std::int32_t height, std::int32_t a, std::int32_t b,
                 LabelText labels);

    // The label of a bar row, through the callback; empty text without one.
    const char* label(std::int32_t row) const;
    void set_status(const LanceStatus& status) { first = status; }
    void set_status_b(const LanceStatus& status) { second = status; }
    void set_layout(std::int32_t v0, std::int32_t v1, std::int32_t v2, std::int32_t v3, std::int32_t v4);
    // The display's rectangle: its place to its place plus its height.
    HudRect rect_of() const;
    void tick(float dt) override;

    std::int32_t height = 0;
    std::int32_t layout[5] = {};
    LanceStatus first;
    LanceStatus second;
    float ticked = 0.0f;

private:
    LabelText labels_;
};

}  // namespace korv3
