#pragma once
// What the shell's scrolling lists share: the two scroll arrows that the list
// owns and ticks itself, the arrow under the pointer, the held button's
// repeat over an arrow and the mouse wheel. FileList and LabItemList are
// scroll lists over their own rows and arrows.
//
// Main thread only.

#include <cstdint>
#include <memory>

#include "draxel/qin/input_state.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qtwod/host.h"
#include "draxel/qtwod/image.h"
#include "draxel/qtwod/window.h"
#include "korv3/app/arrow_repeat.h"
#include "korv3/app/menu_screens.h"

namespace korv3 {

// Whether the lists' mouse wheel works: the fixes switch.
bool list_wheel_on();

// List is the list class itself, Arrow its arrow (a ShellButton made from the
// facade, the list and the step, -1 up or 1 down).
template <class List, class Arrow>
class ScrollList : public ShellButton {
public:
    using ShellButton::ShellButton;

    bool visible() const { return (flags & qtwod::kHidden) == 0; }
    // Its rows take the pointer, not the keys' focus.
    bool takes_focus() const override { return false; }

    // The list hidden with its arrows and its two pictures.
    void hide() override {
        qtwod::Control::hide();
        if (up_arrow) up_arrow->hide();
        if (down_arrow) down_arrow->hide();
        if (bar_image) bar_image->hide();
        if (rollover_image) rollover_image->hide();
    }

    std::unique_ptr<Arrow> up_arrow;
    std::unique_ptr<Arrow> down_arrow;
    std::uint8_t pointer_in = 0;
    // The arrow under the pointer: 0 none, 1 up, 2 down.
    std::int32_t hovered = 0;
    float repeat_left = 0.5f;
    float repeat_delay = 0.5f;
    float repeat_interval = 0.15f;
    std::uint8_t repeating = 0;
    std::int32_t wheel = 0;
    std::uint8_t wheel_seen = 0;
    // The selection bar's picture and the rollover's, which stands offset from
    // the rolled-over row.
    std::unique_ptr<qtwod::Image> bar_image;
    std::unique_ptr<qtwod::Image> rollover_image;
    std::int32_t rollover_offset[2] = {0, 0};
    // What both lists' layouts give: the rows' spacing and first row's
    // offset, the fonts, the bar's offset from its row, and the two sounds.
    std::int32_t spacing[2] = {0, 12};
    std::int32_t offset[2] = {0, 0};
    std::int32_t normal_font = 0;
    std::int32_t selected_font = 0;
    std::int32_t rollover_font = 0;
    std::int32_t bar_offset[2] = {0, 0};
    std::uint32_t rollover_sound_id = 0;
    std::uint32_t select_sound_id = 0;
    std::uint32_t rollover_sound_playing = 0;
    std::uint32_t select_sound_playing = 0;

protected:
    // The layout keys both lists read alike. The two fonts (the selected one
    // falls back to the normal one), SPACING and OFFSET:
    void read_fonts_and_spacing(const qrdr::Node* entry) {
        qtwod::Host* host = qtwod::current_host();
        if (char* name = qrdr::get_text(entry, "NORMAL_FONT")) normal_font = host->font_by_name(name);
        if (char* name = qrdr::get_text(entry, "SELECTED_FONT")) selected_font = host->font_by_name(name);
        if (selected_font == 0) selected_font = normal_font;
        qrdr::get_int2(entry, "SPACING", spacing);
        qrdr::get_int2(entry, "OFFSET", offset);
    }
    // ROLLOVER_SOUND and SELECT_SOUND:
    void read_sounds(const qrdr::Node* entry) {
        qtwod::Host* host = qtwod::current_host();
        if (char* name = qrdr::get_text(entry, "ROLLOVER_SOUND")) rollover_sound_id = host->load_sound(name);
        if (char* name = qrdr::get_text(entry, "SELECT_SOUND")) select_sound_id = host->load_sound(name);
    }
    // BAR, the selection bar's BITMAP (hidden until drawn) and OFFSET:
    void read_bar(const qrdr::Node* entry) {
        const qrdr::Node* bar = qrdr::find_value(entry, "BAR");
        if (bar == nullptr) return;
        if (char* name = qrdr::get_text(bar, "BITMAP")) {
            bar_image = std::make_unique<qtwod::Image>();
            bar_image->load_picture(name);
            bar_image->hide();
        }
        qrdr::get_int2(bar, "OFFSET", bar_offset);
    }
    // ITEMROLLOVER, the rollover's BITMAP (hidden until drawn) and OFFSET;
    // the section, for the list's own keys in it, or null without one.
    const qrdr::Node* read_rollover(const qrdr::Node* entry) {
        const qrdr::Node* roll = qrdr::find_value(entry, "ITEMROLLOVER");
        if (roll == nullptr) return nullptr;
        if (char* name = qrdr::get_text(roll, "BITMAP")) {
            rollover_image = std::make_unique<qtwod::Image>();
            rollover_image->load_picture(name);
            rollover_image->hide();
        }
        qrdr::get_int2(roll, "OFFSET", rollover_offset);
        return roll;
    }

    // The list shown: its rows laid out by `lay_out`, then its arrows.
    template <class LayOut>
    std::uint32_t show_list(float time, LayOut lay_out) {
        const std::uint32_t shown = qtwod::Control::show(time);
        lay_out();
        if (up_arrow) up_arrow->show(-1.0f);
        if (down_arrow) down_arrow->show(-1.0f);
        return shown;
    }

    // The pointer as the holding window read it, else the input's mouse record.
    const qin::MouseRecord& pointer() const {
        if (auto* w = dynamic_cast<const qtwod::Window*>(owner)) return w->mouse;
        return qin::button_state();
    }

    bool arrow_hit(const Arrow* arrow, std::int32_t x, std::int32_t y) const {
        return arrow != nullptr && (arrow->flags & qtwod::kHidden) == 0 &&
               const_cast<Arrow*>(arrow)->hit_test(x, y) != 0;
    }

    void hover_arrows(std::int32_t x, std::int32_t y) {
        const std::int32_t now =
            arrow_hit(up_arrow.get(), x, y) ? 1 : (arrow_hit(down_arrow.get(), x, y) ? 2 : 0);
        if (now == hovered) return;
        if (hovered == 1 && up_arrow) up_arrow->leave();
        if (hovered == 2 && down_arrow) down_arrow->leave();
        if (now == 1) up_arrow->enter();
        if (now == 2) down_arrow->enter();
        hovered = now;
    }

    // The arrow under the layout's KEY, placed from the list's corner, and
    // owned and ticked by the list rather than the dialog.
    void make_arrow(const qrdr::Node* entry, const char* key, std::int32_t step,
                    qtwod::Dialog* screen_dialog) {
        const qrdr::Node* sub = qrdr::find_value(entry, key);
        if (sub == nullptr) return;
        auto arrow = std::make_unique<Arrow>(engine, static_cast<List*>(this), step);
        arrow->read_layout(sub, screen_dialog);
        arrow->refresh();
        arrow->move_to(x_ + arrow->x_, y_ + arrow->y_);
        if (arrow->owner != nullptr) arrow->owner->remove(arrow.get());
        (step < 0 ? up_arrow : down_arrow) = std::move(arrow);
    }

    // The first part of a shown list's tick: the pointer over the list
    // (`track`, the list's own rollover), the arrow under it, and the click of
    // an arrow under a held left button when `may_repeat`.
    template <class Track>
    const qin::MouseRecord& tick_pointer(float dt, bool may_repeat, RepeatStart start, Track track) {
        const qin::MouseRecord& m = pointer();
        if (pointer_in != 0) {
            track(m.x, m.y);
            hover_arrows(m.x, m.y);
            const std::int32_t arrow = arrow_repeat_step(
                repeat_left, repeating, repeat_delay, repeat_interval,
                may_repeat && m.left == static_cast<std::int32_t>(qin::kHeld), dt, hovered, start);
            if (arrow == 1) up_arrow->click();
            if (arrow == 2) down_arrow->click();
        } else {
            (void)arrow_repeat_step(repeat_left, repeating, repeat_delay, repeat_interval, false, dt, hovered,
                                    start);
        }
        return m;
    }

    // A click on the list beside its rows: unless the held button repeats
    // already, the enabled arrow under the pointer.
    void click_arrow() {
        if (repeating != 0) return;
        const qin::MouseRecord& m = pointer();
        if (arrow_hit(up_arrow.get(), m.x, m.y) && up_arrow->enabled != 0) {
            up_arrow->click();
        } else if (arrow_hit(down_arrow.get(), m.x, m.y) && down_arrow->enabled != 0) {
            down_arrow->click();
        }
    }

    // The middle part: the bar's picture, and the rollover's at `row` while
    // `shown` (else hidden).
    template <class Row>
    void tick_pictures(float dt, const Row* row, bool shown) {
        if (bar_image) bar_image->tick(dt);
        if (!rollover_image) return;
        if (row != nullptr && shown) {
            rollover_image->move_to(row->x_ + rollover_offset[0], row->y_ + rollover_offset[1]);
            rollover_image->show(-1.0f);
        } else {
            rollover_image->hide();
        }
        rollover_image->tick(dt);
    }

    // The last part: the arrows, enabled while they can scroll, and the wheel,
    // which clicks the arrow of its way while the pointer is on the list.
    void tick_arrows(float dt, const qin::MouseRecord& m, bool up_scrolls, bool down_scrolls) {
        if (up_arrow) {
            up_arrow->enabled = up_scrolls ? 1 : 0;
            up_arrow->refresh();
            up_arrow->tick(dt);
        }
        if (down_arrow) {
            down_arrow->enabled = down_scrolls ? 1 : 0;
            down_arrow->refresh();
            down_arrow->tick(dt);
        }
        if (!list_wheel_on()) return;
        Arrow* target = nullptr;
        if (wheel_seen != 0 && m.wheel > wheel) target = up_arrow.get();
        if (wheel_seen != 0 && m.wheel < wheel) target = down_arrow.get();
        wheel = m.wheel;
        wheel_seen = 1;
        if (target != nullptr && pointer_in != 0 && hit_test(m.x, m.y) != 0 &&
            (target->flags & qtwod::kHidden) == 0 && target->enabled != 0) {
            target->click();
        }
    }
};

}  // namespace korv3
