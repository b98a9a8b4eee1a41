#pragma once
// The mech lab's tables of label and value rows: the engine table (rating,
// name, kind, mass and spaces, with its four toggles), the mech data table
// (speeds and masses, with the internal-structure cycle) and the chassis data
// table (the masses of the configuration's parts).
//
// Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qtwod/control.h"
#include "draxel/qtwod/text.h"
#include "korv3/app/lab/widgets.h"
#include "korv3/app/menu_screens.h"

namespace korv3 {

class MechConfig;

// One row: its label, and the value WIDTH to its right.
class LabRow : public qtwod::FontText {
public:
    void tick(float dt) override;
    qtwod::FontText value;
};

class LabTable : public qtwod::Control {
public:
    explicit LabTable(GameEngine* facade) : engine(facade) {}
    bool takes_focus() const override { return false; }
    // Grows the table to n rows (never shrinks).
    void add_rows(std::int32_t n);
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    void move_to(std::int32_t x, std::int32_t y) override;
    void tick(float dt) override;
    // Row k's label from a game text, its value a text.
    void set_row(std::int32_t k, std::int32_t label_text, const std::string& value_text);
    // A decimal value: " %.1f".
    static std::string decimal(double value);

    GameEngine* engine;
    std::int32_t label_font = 0;
    std::int32_t value_font = 0;
    std::int32_t alternate_font = 0;
    std::int32_t width = 130;
    std::int32_t offset[2] = {5, 12};
    std::int32_t spacing[2] = {0, 14};
    std::int32_t position[2] = {0, 0};
    std::vector<std::unique_ptr<LabRow>> rows;
};

class LabEngineTable : public LabTable {
public:
    explicit LabEngineTable(GameEngine* facade);
    // The table's keys, then "TOGGLE_RIGHT" for toggles 19 and 21 and
    // "TOGGLE_LEFT" for 20 and 22.
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    std::uint32_t show(float alpha) override;
    void hide() override;
    // Nothing for null: the table keeps its content.
    void update(const MechConfig* config, std::int32_t min_rating, std::int32_t max_rating);
    std::array<std::unique_ptr<ShellButton>, 4> toggles;
};

class LabMechData : public LabTable {
public:
    explicit LabMechData(GameEngine* facade);
    // The table's keys; with a child "ENDOSTEEL" the cycle reads it and takes its two items.
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    std::uint32_t show(float alpha) override;
    void hide() override;
    // Zeros for null.
    void update(const MechConfig* config);
    LabEndoCycle* cycle = nullptr;  // the screen's
    // Whether the total mass shows in the alternate font (over the maximum).
    bool overweight = false;
};

class LabChassisData : public LabTable {
public:
    explicit LabChassisData(GameEngine* facade);
    // Rows 0 to 7 one under another, the total a row and a half lower, the maximum under it.
    void move_to(std::int32_t x, std::int32_t y) override;
    // Zeros for null.
    void update(const MechConfig* config);
};

}  // namespace korv3
