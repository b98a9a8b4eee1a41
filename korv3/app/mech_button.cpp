/*
 * Keeps icons on their lit picture and exchanges a mech icon's pictures and name when its chassis
 * changes. The base button first picks a picture for its state, then the lit one is put back over
 * it. set_chassis drives the rest: it swaps pictures, updates the name through show_name, then
 * lights or dims the icon with set_lit. The button ticks, shows and hides its name text itself.
 */
#include "korv3/app/mech_button.h"

#include <utility>

#include "draxel/qreader/lookup.h"
#include "draxel/qtwod/host.h"

namespace korv3 {

bool HelpButton::read_layout(const qrdr::Node* entry, qtwod::Dialog* screen_dialog) {
    const bool read = ShellButton::read_layout(entry, screen_dialog);
    // Without an entry the offset keeps the value it had, {0, 0} at first.
    if (entry != nullptr) qrdr::get_int2(entry, "GLOW_OFFSET", glow_offset);
    return read;
}

void HelpButton::refresh() {
    ShellButton::refresh();
    // Has to follow the base refresh, which would otherwise have the last word on the picture. A
    // disabled or hidden icon keeps what the base chose.
    if (lit && enabled != 0 && (flags & qtwod::kHidden) == 0 && activate_picture != nullptr)
        use_picture(activate_picture);
}

void HelpButton::leave() {
    ShellButton::leave();
    if (lit && enabled != 0 && activate_picture != nullptr) use_picture(activate_picture);
}

void HelpButton::set_lit(bool on, qtwod::Image* glow) {
    lit = on;
    if (on) {
        if (activate_picture != nullptr) use_picture(activate_picture);
        if (glow != nullptr) {
            // An icon at (100, 50) with an offset of {-8, 4} puts the glow at (92, 54).
            glow->move_to(x() + glow_offset[0], y() + glow_offset[1]);
            glow->show(-1.0f);
        }
    } else if (enabled != 0) {
        // A disabled icon is left as it is, since the normal picture would make it look usable.
        use_picture(normal_picture);
    }
}

MechButton::MechButton(GameEngine* facade, std::int32_t command_id, ChassisText key, ChassisText name)
    : HelpButton(facade, command_id), key_of(std::move(key)), name_of(std::move(name)) {
    name_text.hide();
}

MechButton::~MechButton() = default;

bool MechButton::read_layout(const qrdr::Node* entry, qtwod::Dialog* screen_dialog) {
    const bool read = HelpButton::read_layout(entry, screen_dialog);
    name_text.select_font_forced(qtwod::current_host()->font_by_name(kNameFont));
    return read;
}

void MechButton::tick(float dt) {
    HelpButton::tick(dt);
    if ((flags & qtwod::kHidden) == 0 && name_shown) name_text.tick(dt);
}

std::uint32_t MechButton::show(float time) {
    const std::uint32_t shown = HelpButton::show(time);
    // show_name reads kHidden to decide whether the text appears, so the base show comes first.
    if (name_shown) show_name(true);
    return shown;
}

void MechButton::hide() {
    HelpButton::hide();
    // name_shown stays set, so the next show brings the name back.
    name_text.hide();
}

void MechButton::show_name(bool on) {
    name_shown = on;
    if (!on) {
        name_text.hide();
        return;
    }
    const std::string name = name_of ? name_of(chassis) : std::string();
    name_text.set_text(name.c_str());
    // Under a picture 48 high at y 200, the name goes to y 248.
    name_text.move_to(x(), y() + picture_height());
    if ((flags & qtwod::kHidden) == 0) name_text.show(-1.0f);
}

void MechButton::set_chassis(std::int32_t new_chassis, bool on, qtwod::Image* glow) {
    if (new_chassis != chassis) {
        chassis = new_chassis;
        if (new_chassis >= 0 && new_chassis != kNoMech) {
            qtwod::Host* host = qtwod::current_host();
            const std::string base = "icon_" + (key_of ? key_of(new_chassis) : std::string()) + "_";
            qimg::Image* made[3] = {host->load_image((base + "green").c_str()),
                                    host->load_image((base + "grey").c_str()),
                                    host->load_image((base + "red").c_str())};
            // The pictures given up: each of the old three once, unless the
            // rollover picture still uses it.
            qimg::Image* old[3] = {normal_picture, disabled_picture, activate_picture};
            // The shown picture is dropped before its image is released, so the button never holds
            // a released one.
            if (picture == old[0] || picture == old[1] || picture == old[2]) use_picture(nullptr);
            for (int i = 0; i < 3; ++i) {
                bool keep = old[i] == nullptr || old[i] == rollover_picture;
                // With old pictures A, A, B the second A is found at j = 0 and skipped, so A is
                // released once.
                for (int j = 0; j < i; ++j) keep = keep || old[j] == old[i];
                if (!keep) host->release_image(old[i]);
            }
            normal_picture = made[0];
            disabled_picture = made[1];
            activate_picture = made[2];
            use_picture(enabled != 0 ? normal_picture : disabled_picture);
            show_name((flags & qtwod::kHidden) == 0);
        } else {
            show_name(false);
        }
    }
    // Runs for an unchanged chassis too, and last, so that the lit picture replaces the one just
    // chosen.
    set_lit(on, glow);
}

}  // namespace korv3
