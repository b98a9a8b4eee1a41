#pragma once
// The damage diagram of one mech: eleven bars in four labelled groups (the
// first a single bar, the second six, front and rear, the last two pairs),
// each bar green for what remains and red for what is lost, over a
// baseline. The debriefing's lance cards and the HUD's nav lists build it.
//
// Main thread only.

#include <cstdint>
#include <functional>

#include <array>
#include <memory>

#include "draxel/qtwod/object2d.h"
#include "draxel/qtwod/primitives.h"
#include "draxel/qtwod/text.h"
#include "korv3/engine/entities/entity_queries.h"
#include "korv3/hud/hud_hooks.h"

namespace korv3 {

class LanceDisplay : public qtwod::Object2D {
public:
    static constexpr std::int32_t kBars = 11;
    // The label text of bar row 0..3.
    using LabelText = std::function<const char*(std::int32_t row)>;

    struct Bar {
        qtwod::Polygon remaining;
        qtwod::Polygon lost;
        std::int32_t remaining_height = 0;
        std::int32_t remaining_width = 0;
        std::int32_t lost_height = 0;
        std::int32_t lost_width = 0;
        std::int32_t full_height = 0;
        std::int32_t width = 0;
        std::int32_t left = 0;
        std::int32_t top = 0;
    };

    // (left, top), the tallest bar's height, the bar width and the space
    // between groups; the labels' texts come through `labels`.
    LanceDisplay(std::int32_t x, std::int32_t y, std::int32_t height, std::int32_t a, std::int32_t b,
                 LabelText labels);

    // Lays the bars out by the record's full values against the largest
    // value seen so far.
    void place(const MechStatusRecord& record);
    // Each bar's remaining part from the record's fractions.
    void set_fractions(const MechStatusRecord& record);
    // Moves the whole diagram right by dx.
    void shift(std::int32_t dx);
    // The bar's (x, y, width, full height): its whole area, green.
    void set_bar(std::int32_t index, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t full_height,
                 bool rear);
    void set_bar_fraction(std::int32_t index, float fraction);

    // The label of a bar row, through the callback; empty text without one.
    const char* label(std::int32_t row) const;
    void set_layout(std::int32_t v0, std::int32_t v1, std::int32_t v2, std::int32_t v3, std::int32_t v4);
    // The display's rectangle: its place to its place plus its height.
    HudRect rect_of() const;
    void tick(float dt) override;

    std::int32_t height = 0;
    // The values of set_layout: left, top, height, bar width, space.
    std::int32_t layout[5] = {};
    std::array<Bar, kBars> bars;
    std::int32_t start_x = 0;
    std::int32_t baseline_y = 0;
    std::int32_t end_x = 0;
    std::int32_t largest = 0;
    float scale = 0.0f;
    std::array<std::unique_ptr<qtwod::FontText>, 4> label_texts;
    qtwod::Line2D baseline;
    float ticked = 0.0f;

private:
    LabelText labels_;
};

}  // namespace korv3
