/*
 * Hover, selection and a timer each change the same button picture here. Entering starts the
 * blinking and shows the help texts, tick() swaps the pictures, and leaving ends both and puts
 * back the resting picture. The lit and enabled flags decide which picture that is.
 */
#include "korv3/app/help_button.h"

#include "draxel/qreader/lookup.h"

namespace korv3 {

HelpButton::~HelpButton() {
    for (qtwod::Text* part : help_parts) {
        // The dialog must drop its pointer before the text is deleted, or it would keep a dangling
        // one.
        if (part->owner != nullptr) part->owner->remove(part);
        delete part;
    }
    help_parts.clear();
}

bool HelpButton::read_layout(const qrdr::Node* entry, qtwod::Dialog* d) {
    // Only the shell button's keys decide the answer; a missing GLOW_OFFSET or HELP does not fail
    // the read.
    const bool read = ShellButton::read_layout(entry, d);
    (void)qrdr::get_int2(entry, "GLOW_OFFSET", glow_offset);
    if (const qrdr::Node* help = qrdr::find_value(entry, "HELP")) {
        make_parts(help, help_parts, false);
        for (qtwod::Text* part : help_parts) {
            if (part->owner == nullptr && d != nullptr) d->add(part);
            part->hide();
        }
    }
    return read;
}

bool HelpButton::set_help_text(std::size_t index, const char* text) {
    if (index >= help_parts.size()) return false;
    help_parts[index]->set_text(text);
    return true;
}

void HelpButton::show_rest_picture() {
    use_picture(lit != 0 ? activate_picture : enabled != 0 ? normal_picture : disabled_picture);
}

void HelpButton::enter() {
    if (lit != 0 || enabled == 0) return;
    Control::enter();
    blinking = 1;
    invalidate();
    for (qtwod::Text* part : help_parts) part->show(-1.0f);
}

void HelpButton::leave() {
    Control::leave();
    for (qtwod::Text* part : help_parts) part->hide();
    blinking = 0;
    invalidate();
    // Blinking may have stopped on either picture, so the resting one is chosen again.
    show_rest_picture();
}

void HelpButton::set_blinking(bool on) {
    blinking = on ? 1 : 0;
    invalidate();
    if (!on) show_rest_picture();
}

void HelpButton::refresh() {
    ShellButton::refresh();
    if (lit != 0 && enabled != 0 && (flags & qtwod::kHidden) == 0 && activate_picture != nullptr)
        use_picture(activate_picture);
}

void HelpButton::set_lit(bool on, qtwod::Image* glow) {
    lit = on ? 1 : 0;
    if (on) {
        if (activate_picture != nullptr) use_picture(activate_picture);
        if (glow != nullptr) {
            glow->move_to(x() + glow_offset[0], y() + glow_offset[1]);
            glow->show(-1.0f);
        }
    } else if (enabled != 0) {
        use_picture(normal_picture);
    }
}

void HelpButton::tick(float dt) {
    if (blinking != 0) {
        blink_left -= dt;
        // With an interval of 0.05 and ticks of 0.02, a swap leaves 0.05, then 0.03, 0.01 and
        // -0.01, which swaps again. The overshoot is dropped.
        if (!(blink_left > 0.0f)) {
            blink_left = blink_interval;
            use_picture(picture == normal_picture ? activate_picture : normal_picture);
            invalidate();
        }
    }
    ShellButton::tick(dt);
}

}  // namespace korv3
