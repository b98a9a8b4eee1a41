/*
 * Lays out clickable controls from parsed dialog entries and switches their picture, sound and
 * text parts as the pointer enters, leaves or clicks. read_layout() comes first: it sets the
 * dialog and the base point that the part-making code needs, then loads pictures and sounds and
 * fills four lists of parts. After that enter(), leave(), click() and refresh() pick one picture
 * and show one list while hiding others. A control deletes its parts itself, though they are also
 * added to the dialog, and gives its pictures back to the host. The check button builds on this
 * with a checked state that overrides the picture choice.
 */
#include "draxel/qtwod/control.h"

#include <cstring>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qtwod/dialog.h"
#include "draxel/qtwod/reader_items.h"

namespace qtwod {

using detail::is_list;
using detail::is_text;
using detail::is_whole;
using detail::item;
using detail::node_count;
using detail::placed;

Control::Control() : Image(false) {
    // Of the flags the base set, only kHidden survives; everything else is dropped and kRetained
    // is added.
    flags = (flags & kHidden) | kRetained;
    invalidate();
}

Control::~Control() {
    Host* host = current_host();
    // Several states may share one picture, so the loop releases distinct pointers only. With
    // normal A, disabled A, rollover B and A on screen, B is released in the loop and A once after
    // it.
    qimg::Image* four[4] = {normal_picture, disabled_picture, rollover_picture, activate_picture};
    bool shown_is_ours = false;
    for (int i = 0; i < 4; ++i) {
        qimg::Image* p = four[i];
        if (p == nullptr) continue;
        bool seen = false;
        for (int j = 0; j < i; ++j) seen = seen || four[j] == p;
        if (seen) continue;
        if (p == picture) {
            // The picture on screen is kept back until the others are gone, because `picture`
            // still points at it; it is released and the field cleared together below. A shown
            // picture that is none of the four is left alone here.
            shown_is_ours = true;
            continue;
        }
        host->release_image(p);
    }
    if (shown_is_ours) {
        host->release_image(picture);
        picture = nullptr;
        owns_picture = 0;
    }
    for (auto* list : {&labels, &rollover_parts, &activate_parts, &disabled_parts}) {
        for (Text* t : *list) {
            // A part made for a dialog has also been added to it, so it is taken out of its owner
            // before the delete; otherwise the owner would keep a dangling pointer.
            if (t->owner != nullptr) t->owner->remove(t);
            delete t;
        }
        list->clear();
    }
}

void Control::show_all(const std::vector<Text*>& parts) {
    for (Text* t : parts) t->show(-1.0f);
}

void Control::hide_all(const std::vector<Text*>& parts) {
    for (Text* t : parts) t->hide();
}

void Control::invalidate() {
    Object2D::invalidate();
    for (Text* t : labels) t->invalidate();
}

void Control::label_span(Text& label, std::int32_t* left, std::int32_t* right) {
    // laid_width is only current after a layout, so a label whose text or font changed is laid out
    // before it is measured.
    if (label.layout_dirty) label.layout();
    const std::int32_t w = label.laid_width;
    const std::int32_t lx = label.x_;
    // The label's x is its centre, right edge or left edge, depending on align. At x 100 and width
    // 40, align 1 gives 80 to 120, align 2 gives 60 to 100, and the others give 100 to 140.
    switch (label.align) {
        case 1:
            *left = lx - w / 2;
            *right = lx + w / 2;
            break;
        case 2:
            *left = lx - w;
            *right = lx;
            break;
        default:
            *left = lx;
            *right = lx + w;
            break;
    }
}

// The result points at the mutable hit_rect, which the next call overwrites, so a caller that
// needs it longer must copy it, as read_layout() does. Null means disabled, or neither picture nor
// label.
const Rect* Control::rect() const {
    if (!enabled) return nullptr;
    Rect r{};
    const bool has_picture = picture != nullptr;
    if (has_picture) {
        r = Rect{x_, y_, x_ + picture_width(), y_ + picture_height()};
        if (labels.empty()) {
            hit_rect = r;
            return &hit_rect;
        }
    }
    if (labels.empty()) return nullptr;
    Text& first = *labels.front();
    // Without a picture r is still all zero, so the first label supplies top and bottom here, and
    // left and right below. Starting left at zero instead would let that zero win the std::min in
    // the loop.
    if (r.top == 0) r.top = first.y_;
    if (r.bottom == 0) r.bottom = first.y_ + first.height();
    if (!has_picture) {
        label_span(first, &r.left, &r.right);
    }
    for (Text* t : labels) {
        // Each label adds its height, the first one included although it is already counted, which
        // is why its height is subtracted after the loop. Two labels of height 10 from y 50: 60,
        // then 70 and 80, less 10 gives 70.
        r.bottom += t->height();
        std::int32_t l = 0;
        std::int32_t rr = 0;
        label_span(*t, &l, &rr);
        r.left = std::min(r.left, l);
        r.right = std::max(r.right, rr);
    }
    r.bottom -= first.height();
    hit_rect = r;
    return &hit_rect;
}

void Control::enter() {
    if (!enabled) return;
    Host* host = current_host();
    if (rollover_picture != nullptr) {
        // A control laid out without a normal picture remembers the one it shows now, so that
        // leave() has something to return to.
        if (normal_picture == nullptr) normal_picture = picture;
        use_picture(rollover_picture);
    }
    if (rollover_sound != 0) rollover_playing = host->play_sound(rollover_sound, rollover_volume);
    // With no rollover text the labels stay up; otherwise the rollover parts take their place.
    if (rollover_parts.empty()) {
        show_all(labels);
        hide_all(activate_parts);
    } else {
        hide_all(labels);
        hide_all(activate_parts);
        show_all(rollover_parts);
    }
}

void Control::leave() {
    if (!enabled) return;
    use_picture(normal_picture);
    // The handle is only forgotten, not stopped, so a rollover sound that has started plays on.
    // CheckButton::leave() stops it first for that reason.
    rollover_playing = 0;
    hide_all(rollover_parts);
    hide_all(activate_parts);
    show_all(labels);
}

void Control::click() {
    if (!enabled) return;
    Host* host = current_host();
    host->flush_input();
    if (activate_picture != nullptr) use_picture(activate_picture);
    // The rollover sound is cut off before the activate sound starts, and its handle cleared so
    // that it isn't stopped twice.
    if (rollover_playing != 0) {
        host->stop_sound(rollover_playing);
        rollover_playing = 0;
    }
    if (activate_sound != 0) activate_playing = host->play_sound(activate_sound, activate_volume);
    hide_all(rollover_parts);
    if (activate_parts.empty()) {
        show_all(labels);
    } else {
        show_all(activate_parts);
        hide_all(labels);
    }
}

std::int32_t Control::hit_test(std::int32_t px, std::int32_t py) {
    if (flags & kHidden) return 0;
    // The bounds are inclusive on both sides. Labels outside the picture count as well, each
    // tested against its own span, so gaps between them are not hit.
    if (picture != nullptr && px >= x_ && px <= x_ + picture_width() && py >= y_ && py <= y_ + picture_height()) {
        return 1;
    }
    for (Text* t : labels) {
        const std::int32_t h = t->height();
        if (py < t->y_ || py > t->y_ + h) continue;
        std::int32_t l = 0;
        std::int32_t r = 0;
        label_span(*t, &l, &r);
        if (px >= l && px <= r) return 1;
    }
    return 0;
}

std::uint32_t Control::show(float time) {
    Object2D::show(time);
    // refresh() returns at once while kHidden is set, so it has to follow the base call. It is
    // virtual: a check button's own version runs here.
    refresh();
    return flags;
}

void Control::hide() {
    Object2D::hide();
    // The parts are objects of their own, so hiding the control alone would leave its text on
    // screen.
    for (auto* list : {&labels, &rollover_parts, &activate_parts, &disabled_parts}) hide_all(*list);
}

void Control::refresh() {
    // Going on would show the parts of a hidden control. A change of `enabled` made while hidden
    // takes effect through show(), which calls this again.
    if (flags & kHidden) return;
    hide_all(rollover_parts);
    hide_all(activate_parts);
    if (enabled) {
        show_all(labels);
        hide_all(disabled_parts);
        use_picture(normal_picture);
    } else {
        hide_all(labels);
        show_all(disabled_parts);
        use_picture(disabled_picture);
    }
    invalidate();
}

void Control::after_bind() {}

bool Control::takes_focus() const {
    return enabled != 0 && (flags & kHidden) == 0 && normal_picture != nullptr && rect() != nullptr;
}

// Accepts a bare name or a list whose first item is the name. `offset` is written only when the
// list has that key, so the caller sets its default beforehand; null means the position isn't
// wanted.
qimg::Image* Control::read_picture(const qrdr::Node* list, std::int32_t offset[2]) {
    const qrdr::Node* first = is_list(list) ? item(list, 1) : list;
    if (!is_text(first)) return nullptr;
    if (offset != nullptr && is_list(list)) {
        if (const qrdr::Node* o = qrdr::find_value(list, "offset")) qrdr::node_int2(o, offset);
    }
    return current_host()->load_image(first->value.text);
}

// The four pictures are given back once each when the control goes, however
// many of them are the same picture; a state that names a picture the control
// already holds gives the extra reference back at once.
qimg::Image* Control::held_once(qimg::Image* loaded) {
    // The result must be stored after this call, not before: once a field held the picture, the
    // loop would match it and give back the reference just taken.
    if (loaded == nullptr) return nullptr;
    for (const qimg::Image* held : {normal_picture, disabled_picture, rollover_picture, activate_picture}) {
        if (held == loaded) {
            current_host()->release_image(loaded);
            break;
        }
    }
    return loaded;
}

void Control::read_sound(const qrdr::Node* list, std::uint32_t* sound, float* volume) {
    const qrdr::Node* first = is_list(list) ? item(list, 1) : list;
    // Without a name both outputs keep their old values. With one, the volume is the second item
    // if that is a decimal, otherwise 1.0.
    if (!is_text(first)) return;
    *sound = current_host()->load_sound(first->value.text);
    const qrdr::Node* v = is_list(list) ? item(list, 2) : nullptr;
    *volume = detail::is_decimal(v) ? v->value.f : 1.0f;
}

void Control::read_flash(const qrdr::Node* node, const std::vector<Text*>& parts) {
    if (node == nullptr) return;
    float rate = 0.0f;
    // A missing or zero RATE means no flashing. Any negative rate is passed on as -1, so -3
    // becomes -1 while 2.5 stays 2.5. The parts must exist by now, so callers make them first.
    if (!qrdr::get_float(node, "RATE", &rate) || rate == 0.0f) return;
    const qrdr::Node* colour = qrdr::find_value(node, "COLOR");
    const std::uint32_t c = detail::colour_of(colour);
    for (Text* t : parts) t->flash(c, rate > 0.0f ? rate : -1.0f);
}

void Control::make_parts(const qrdr::Node* value, std::vector<Text*>& out, bool visible) {
    // One counter runs through the whole nested value, so the part limit holds for all its lists
    // together, not for each.
    std::int32_t made = 0;
    make_parts_at(value, out, visible, 0, &made);
}

void Control::make_parts_at(const qrdr::Node* value, std::vector<Text*>& out, bool visible, std::int32_t depth,
                            std::int32_t* made) {
    if (value == nullptr) return;
    // A list that starts with another list is a group of parts; one that starts with anything else
    // is a single part with its settings.
    if (is_list(value) && is_list(item(value, 1))) {
        // Differs from the old game: nested LABEL lists stop at a fixed depth (the old reader recursed
        // without limit on a file's nesting).
        if (depth >= kMaxLabelDepth) return;
        for (std::int32_t i = 1; i < node_count(value) && *made < kMaxLabelParts; ++i) {
            make_parts_at(item(value, i), out, visible, depth + 1, made);
        }
        return;
    }
    if (*made >= kMaxLabelParts) return;
    ++*made;
    auto* part = new Text;
    part->flags |= kRetained;
    const qrdr::Node* first = is_list(value) ? item(value, 1) : value;
    part->set_text(is_text(first) ? current_host()->reader_text(first->value.text) : "");
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    // A part's offset is either its second and third items, when both are whole numbers, or an
    // "offset" key; the key is read only when the positional form doesn't fit.
    if (is_list(value) && node_count(value) > 3 && is_whole(item(value, 2)) && is_whole(item(value, 3))) {
        dx = item(value, 2)->value.i;
        dy = item(value, 3)->value.i;
    } else if (is_list(value)) {
        std::int32_t o[2] = {0, 0};
        if (const qrdr::Node* n = qrdr::find_value(value, "offset")) qrdr::node_int2(n, o);
        dx = o[0];
        dy = o[1];
    }
    part->move_to(placed(place.x, dx), placed(place.y, dy));
    // A font given by name wins over a slot number. The slot comes from the file, so it is checked
    // against the array's range and for being in use before it is applied.
    const char* font_name = is_list(value) ? qrdr::get_text(value, "font") : nullptr;
    if (font_name != nullptr) {
        part->select_font_forced(current_host()->font_by_name(font_name));
    } else if (dialog != nullptr && is_list(value) && is_whole(item(value, 4))) {
        const std::int32_t slot = item(value, 4)->value.i;
        if (slot >= 0 && slot < kFontSlots && dialog->font_slots[slot].used) {
            part->apply_font_slot(dialog->font_slots[slot]);
        }
    }
    if (visible) {
        part->show(-1.0f);
    } else {
        part->hide();
    }
    // The dialog gets the part as well, but the control's list is what deletes it.
    if (dialog != nullptr) dialog->add(part);
    out.push_back(part);
}

bool Control::read_layout(const qrdr::Node* entry, Dialog* d) {
    // make_parts() reads `dialog` for font slots and `place` for positions, so both are set before
    // any LABEL is read.
    dialog = d;
    show(-1.0f);
    if (d != nullptr) d->add(this);
    const Point origin = d != nullptr ? d->origin : Point{};
    place = origin;
    std::int32_t pos[2] = {0, 0};
    if (qrdr::get_int2(entry, "POSITION", pos))
        place = Point{placed(origin.x, pos[0]), placed(origin.y, pos[1])};
    const qrdr::Node* bitmap = qrdr::find_value(entry, "BITMAP");
    const qrdr::Node* name = is_list(bitmap) ? item(bitmap, 1) : bitmap;
    if (is_text(name)) {
        std::int32_t offset[2] = {0, 0};
        if (is_list(bitmap)) {
            if (const qrdr::Node* o = qrdr::find_value(bitmap, "offset")) qrdr::node_int2(o, offset);
        }
        normal_picture = load_picture(name->value.text);
        move_to(placed(place.x, offset[0]), placed(place.y, offset[1]));
    } else {
        move_to(place.x, place.y);
    }
    if (d != nullptr && d->background != nullptr) {
        // No labels exist yet, so a plain control's rectangle is its normal picture alone, and one
        // without a picture gets no backdrop. The copy is needed because rect() returns the shared
        // hit_rect.
        if (const Rect* r = rect()) {
            const Rect copy = *r;
            set_backdrop(d->background, &copy);
        }
    }
    if (const qrdr::Node* roll = qrdr::find_value(entry, "ROLLOVER")) {
        if (const qrdr::Node* b = qrdr::find_value(roll, "BITMAP")) {
            std::int32_t offset[2] = {0, 0};
            rollover_picture = held_once(read_picture(b, offset));
            // The move starts from `place` again, so a rollover offset replaces the BITMAP offset
            // and doesn't add to it.
            move_to(placed(place.x, offset[0]), placed(place.y, offset[1]));
        }
        if (const qrdr::Node* s = qrdr::find_value(roll, "SOUND")) read_sound(s, &rollover_sound, &rollover_volume);
        if (const qrdr::Node* l = qrdr::find_value(roll, "LABEL")) make_parts(l, rollover_parts, false);
        read_flash(qrdr::find_value(roll, "FLASH"), rollover_parts);
    }
    if (const qrdr::Node* dis = qrdr::find_value(entry, "DISABLE")) {
        if (const qrdr::Node* b = qrdr::find_value(dis, "BITMAP"))
            disabled_picture = held_once(read_picture(b, nullptr));
        if (const qrdr::Node* s = qrdr::find_value(dis, "SOUND")) read_sound(s, &disable_sound, &disable_volume);
        if (const qrdr::Node* l = qrdr::find_value(dis, "LABEL")) make_parts(l, disabled_parts, false);
        read_flash(qrdr::find_value(dis, "FLASH"), disabled_parts);
    }
    if (const qrdr::Node* act = qrdr::find_value(entry, "ACTIVATE")) {
        if (const qrdr::Node* b = qrdr::find_value(act, "BITMAP"))
            activate_picture = held_once(read_picture(b, nullptr));
        if (const qrdr::Node* s = qrdr::find_value(act, "SOUND")) read_sound(s, &activate_sound, &activate_volume);
        if (const qrdr::Node* l = qrdr::find_value(act, "LABEL")) make_parts(l, activate_parts, false);
        read_flash(qrdr::find_value(act, "FLASH"), activate_parts);
    }
    if (const qrdr::Node* l = qrdr::find_value(entry, "LABEL")) make_parts(l, labels, true);
    read_flash(qrdr::find_value(entry, "FLASH"), labels);
    return true;
}

// ---- CheckButton.

CheckButton::~CheckButton() {
    // Going back to the unchecked picture makes sure a box destroyed while checked no longer shows
    // checked_picture, which is released next. The unchecked picture is the base's normal_picture,
    // so ~Control() releases it.
    if (unchecked_picture != nullptr) use_picture(unchecked_picture);
    Host* host = current_host();
    if (checked_picture != nullptr && checked_picture != picture) host->release_image(checked_picture);
    for (qimg::Image* p : {disabled_checked_picture, disabled_unchecked_picture}) {
        if (p != nullptr && p != picture && p != checked_picture) host->release_image(p);
    }
    if (check_text != nullptr) {
        if (check_text->owner != nullptr) check_text->owner->remove(check_text);
        delete check_text;
        check_text = nullptr;
    }
}

const Rect* CheckButton::rect() const {
    return &hit_rect;
}

std::int32_t CheckButton::set_checked(std::int32_t value) {
    const std::int32_t previous = checked;
    checked = value;
    if (value) {
        // A state without a picture leaves the present one up. The text belongs to the checked
        // state only.
        if (checked_picture != nullptr) use_picture(checked_picture);
        if (check_text != nullptr) check_text->show(-1.0f);
    } else {
        if (unchecked_picture != nullptr) use_picture(unchecked_picture);
        if (check_text != nullptr) check_text->hide();
    }
    invalidate();
    return previous;
}

void CheckButton::click() {
    if (!enabled) return;
    // The state changes first, so an activate picture, if there is one, is laid over the new
    // state's picture by Control::click().
    set_checked(checked ? 0 : 1);
    Control::click();
}

void CheckButton::enter() {
    if (enabled && !checked) Control::enter();
}

void CheckButton::leave() {
    // A checked box ignores the pointer: Control::leave() would put normal_picture, the unchecked
    // look, back on a box that was just clicked on.
    if (!enabled || checked) return;
    if (rollover_playing != 0) {
        current_host()->stop_sound(rollover_playing);
        rollover_playing = 0;
    }
    Control::leave();
}

std::uint32_t CheckButton::show(float time) {
    Control::show(time);
    // refresh() doesn't touch check_text, so setting the unchanged state again is what shows or
    // hides it.
    set_checked(checked);
    return flags;
}

void CheckButton::hide() {
    Control::hide();
    if (check_text != nullptr) check_text->hide();
}

void CheckButton::refresh() {
    hide_all(rollover_parts);
    hide_all(activate_parts);
    qimg::Image* take = nullptr;
    if (enabled) {
        show_all(labels);
        hide_all(disabled_parts);
        // The picture depends on both enabled and checked, and a combination without one keeps the
        // current picture.
        take = checked ? checked_picture : unchecked_picture;
    } else {
        hide_all(labels);
        show_all(disabled_parts);
        take = checked ? disabled_checked_picture : disabled_unchecked_picture;
    }
    if (take != nullptr) use_picture(take);
    invalidate();
}

bool CheckButton::read_layout(const qrdr::Node* entry, Dialog* d) {
    Control::read_layout(entry, d);
    // This shares normal_picture's reference and takes none of its own.
    unchecked_picture = picture;
    // Only the first part is kept as check_text; the rest are removed from their owner and
    // deleted. A later key with text replaces an earlier one, and a value that makes no parts
    // leaves the old text in place.
    const auto take_text = [&](const qrdr::Node* value) {
        std::vector<Text*> parts;
        make_parts(value, parts, false);
        if (parts.empty()) return;
        if (check_text != nullptr) {
            if (check_text->owner != nullptr) check_text->owner->remove(check_text);
            delete check_text;
        }
        check_text = parts.front();
        for (std::size_t i = 1; i < parts.size(); ++i) {
            if (parts[i]->owner != nullptr) parts[i]->owner->remove(parts[i]);
            delete parts[i];
        }
    };
    if (const qrdr::Node* c = qrdr::find_value(entry, "CHECKED")) {
        if (const qrdr::Node* b = qrdr::find_value(c, "BITMAP")) checked_picture = read_picture(b, nullptr);
        if (const qrdr::Node* t = qrdr::find_value(c, "TEXT")) take_text(t);
    }
    if (const qrdr::Node* du = qrdr::find_value(entry, "DISABLE_UNSEL")) {
        if (const qrdr::Node* b = qrdr::find_value(du, "BITMAP")) disabled_unchecked_picture = read_picture(b, nullptr);
        if (const qrdr::Node* t = qrdr::find_value(du, "TEXT")) {
            take_text(t);
            // refresh() hides the labels of a disabled box, so label parts are also made for
            // disabled_parts, which it shows instead.
            if (const qrdr::Node* l = qrdr::find_in_list(entry, "LABEL", 1)) make_parts(l, disabled_parts, false);
        }
    }
    if (const qrdr::Node* ds = qrdr::find_value(entry, "DISABLE_SEL")) {
        if (const qrdr::Node* b = qrdr::find_value(ds, "BITMAP")) disabled_checked_picture = read_picture(b, nullptr);
        if (const qrdr::Node* t = qrdr::find_value(ds, "TEXT")) take_text(t);
    }
    if (unchecked_picture != nullptr) {
        // The rectangle is worked out once here, and rect() returns it unchanged in every state,
        // even when the checked picture has another size.
        hit_rect = Rect{x_, y_, x_ + unchecked_picture->width, y_ + unchecked_picture->height};
    } else if (!labels.empty()) {
        Text& first = *labels.front();
        // Starts empty at the first label's corner and grows. Labels of height 10 at x 20, y 50,
        // with widths 30 and 45, end at bottom 70 and right 65.
        hit_rect = Rect{first.x_, first.y_, first.x_, first.y_};
        for (Text* t : labels) {
            hit_rect.bottom += t->height();
            if (t->layout_dirty) t->layout();
            hit_rect.right = std::max(hit_rect.right, t->x_ + t->laid_width);
        }
    }
    return true;
}

}  // namespace qtwod
