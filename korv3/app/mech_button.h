#pragma once
// Icons that can be lit: a help button stays on its pressed picture while lit
// and places a glow image at its own position plus its "GLOW_OFFSET"; a mech
// button shows a chassis as the host's "icon_<key>_green" (normal),
// "icon_<key>_grey" (disabled) and "icon_<key>_red" (lit) pictures, with the
// chassis's name under itself.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "draxel/qtwod/text.h"
#include "korv3/app/menu_screens.h"

namespace korv3 {

class HelpButton : public ShellButton {
public:
    using ShellButton::ShellButton;

    // The control's keys and "GLOW_OFFSET".
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    // A lit icon keeps its pressed picture over refreshes and the pointer's leaving.
    void refresh() override;
    void leave() override;
    // Lit: the pressed picture, and the glow (when given) shown at the icon's
    // position plus the glow offset. Dimmed: the normal picture; the glow is
    // left as it is.
    void set_lit(bool on, qtwod::Image* glow);

    std::int32_t glow_offset[2] = {0, 0};
    bool lit = false;
};

class MechButton : public HelpButton {
public:
    // The chassis index that shows no mech, one past the stock chassis.
    static constexpr std::int32_t kNoMech = 19;
    // The font of the chassis name under the icon.
    static constexpr const char* kNameFont = "lab_small_white";

    using ChassisText = std::function<std::string(std::int32_t chassis)>;
    // `key` gives the chassis's short name for the pictures, `name` its display name.
    MechButton(GameEngine* facade, std::int32_t command_id, ChassisText key, ChassisText name);
    ~MechButton() override;

    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    void tick(float dt) override;
    std::uint32_t show(float time) override;
    void hide() override;
    // Takes the chassis's three pictures when the chassis is another one (its
    // name shown under the icon while the icon is visible), then lights or dims
    // the icon. A chassis below 0 keeps the dialog's pictures and shows no name.
    void set_chassis(std::int32_t chassis, bool on, qtwod::Image* glow);
    // Shows the chassis's name just under the picture, or hides it.
    void show_name(bool on);

    std::int32_t chassis = kNoMech;
    qtwod::Text name_text;

private:
    ChassisText key_of;
    ChassisText name_of;
    bool name_shown = false;
};

}  // namespace korv3
