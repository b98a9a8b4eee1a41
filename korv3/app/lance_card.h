#pragma once
// Shell widgets that show one mech: the mech button (a help button with the
// chassis's picture and, on request, its name), the lance card (a mech
// button for one member of the player's lance, with its texts, an underline
// and a damage diagram) and the rank icon (the pilot's insignia for a score).
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "draxel/qtwod/primitives.h"
#include "korv3/app/help_button.h"
#include "korv3/hud/lance_display.h"

namespace korv3 {

// "icon_<chassis name>_<colour>", the colour by index 0 red, 1 green, 2
// yellow, 3 grey (a higher index leaves the name ending in "_"); "(null)"
// stands for a chassis without a name.
std::string chassis_picture_name(const char* chassis_name, std::int32_t colour);
// The chassis's name as the pictures and the name text use it; null without one.
const char* chassis_name(std::int32_t chassis);

class MechButton : public HelpButton {
public:
    // One past the last stock chassis: no mech.
    static constexpr std::int32_t kNoMech = 19;
    using ChassisText = std::function<std::string(std::int32_t chassis)>;
    using HelpButton::HelpButton;
    // `key` gives the chassis's short name for the pictures, `name` the text
    // under the icon (both the chassis's key without them).
    MechButton(GameEngine* facade, std::int32_t command_id, ChassisText key, ChassisText name);
    ~MechButton() override;

    // The help button's keys; the name text takes "lab_small_white" and joins the layer.
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    std::uint32_t show(float time) override;
    void hide() override;
    // Off hides the name; on shows the chassis's name just under the picture.
    void show_name(bool on);
    // Releases the picture and shows the chassis's in the colour, keeping the index.
    void set_picture(std::int32_t chassis, std::int32_t colour);
    // The lab's icon: takes the chassis's green, grey and red pictures as its
    // normal, disabled and lit ones when the chassis is another one (its name
    // shown under the icon while the icon is visible), then lights or dims
    // it. A chassis below 0 keeps the dialog's pictures and shows no name.
    void set_chassis(std::int32_t chassis, bool on, qtwod::Image* glow);

    std::int32_t chassis = kNoMech;
    qtwod::Text name_text;

private:
    std::string key_of(std::int32_t chassis) const;
    ChassisText key_text;
    ChassisText name_of;
    bool name_shown = false;
};

class LanceCard : public MechButton {
public:
    // The status record of a vehicle handle; false when there is none.
    using StatusSource = std::function<bool(std::uint32_t vehicle, MechStatusRecord& out)>;
    using MechButton::MechButton;
    ~LanceCard() override;

    // Nothing while hidden; else the card, its underline and its diagram.
    void tick(float dt) override;
    // The mech button's keys, then the diagram of an "HTAL" entry.
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    // Keeps the handle; with a diagram, fills it from the vehicle's status and
    // shows the chassis in green.
    void set_vehicle(std::uint32_t handle);

    std::uint32_t vehicle = 0;
    std::unique_ptr<LanceDisplay> diagram;
    qtwod::Line2D underline;
    bool underline_shown = false;
    StatusSource status;
};

class RankIcon : public HelpButton {
public:
    using HelpButton::HelpButton;
    // The rank of the score: its picture "icon_rank%d_green" and its first
    // label the rank's game text (472 + rank).
    std::int32_t set_score(std::int32_t score);
};

// The rank a score earns: 4 above 499999, else score / 100000, 0 below 1.
std::int32_t debrief_rank(std::int32_t score);

}  // namespace korv3
