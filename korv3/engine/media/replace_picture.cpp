#include "korv3/engine/media/replace_picture.h"

#include "draxel/qtwod/control.h"
#include "draxel/qtwod/host.h"

namespace korv3 {

namespace {

BorrowsPictures g_borrows = nullptr;

}  // namespace

void set_picture_borrowing(BorrowsPictures test) {
    g_borrows = test;
}

void replace_picture(qtwod::Image* object, qimg::Image* old_picture, qimg::Image* new_picture) {
    auto* control = dynamic_cast<qtwod::Control*>(object);
    if (control == nullptr || old_picture == nullptr) return;
    const bool borrows = g_borrows != nullptr && g_borrows(*control);

    qimg::Image** slots[8] = {&control->normal_picture, &control->disabled_picture,
                              &control->rollover_picture, &control->activate_picture};
    int count = 4;
    if (auto* check = dynamic_cast<qtwod::CheckButton*>(control)) {
        slots[count++] = &check->disabled_checked_picture;
        slots[count++] = &check->disabled_unchecked_picture;
        slots[count++] = &check->unchecked_picture;
        slots[count++] = &check->checked_picture;
    }
    for (int i = 0; i < count; ++i) {
        if (*slots[i] != old_picture) continue;
        *slots[i] = new_picture;
        if (!borrows) qtwod::current_host()->release_image(old_picture);
    }
    // The picture on show is one of the slots' pictures, not a slot of its
    // own: it follows the swap so that nothing draws a released picture.
    if (control->picture == old_picture) {
        control->picture = new_picture;
        control->invalidate();
    }
}

}  // namespace korv3
