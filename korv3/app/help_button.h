#pragma once
// The shell's help buttons: a shell button whose help texts show while the
// pointer is over it and whose picture blinks meanwhile; one that stands lit
// (selected) takes no hover. The mech buttons, the lance cards and the rank
// icon of the debriefing and the lab derive from it.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "draxel/qtwod/image.h"
#include "korv3/app/menu_screens.h"

namespace korv3 {

class HelpButton : public ShellButton {
public:
    HelpButton(GameEngine* facade, std::int32_t command_id) : ShellButton(facade, command_id) {}
    ~HelpButton() override;

    void tick(float dt) override;
    void enter() override;
    void leave() override;
    // The shell button's keys, then GLOW_OFFSET and the HELP parts (hidden).
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    void set_blinking(bool on);
    // A lit icon keeps its pressed picture over refreshes.
    void refresh() override;
    // Lit: the pressed picture, and the glow (when given) shown at the icon's
    // position plus the glow offset. Dimmed: the normal picture; the glow is
    // left as it is.
    void set_lit(bool on, qtwod::Image* glow);
    // The help part `index`'s text, shown verbatim; false without that part.
    bool set_help_text(std::size_t index, const char* text);

    std::uint8_t lit = 0;
    std::uint8_t blinking = 0;
    float blink_interval = 0.05f;
    float blink_left = 0.0f;
    std::int32_t glow_offset[2] = {0, 0};
    std::vector<qtwod::Text*> help_parts;

private:
    // The picture of a button at rest: lit, enabled or disabled.
    void show_rest_picture();
};

}  // namespace korv3
