#pragma once
// Putting a new picture in place of the one a menu control was built with (a
// button picture widened to fit a longer label, for instance).

namespace qimg {
struct Image;
}

namespace qtwod {
class Control;
class Image;
}  // namespace qtwod

namespace korv3 {

// Whether a control only borrows its pictures and so must not release them:
// the shell's buttons answer their borrowed-pictures flag. Without a test
// installed no control borrows.
using BorrowsPictures = bool (*)(const qtwod::Control& control);
void set_picture_borrowing(BorrowsPictures test);

// Every picture slot of the control that holds `old_picture` takes
// `new_picture` (the control's four, then a check button's four checked-state
// slots), and unless the control borrows its pictures the old picture is
// released through the current 2D host once for each slot replaced. Anything
// but a control, or a null old picture, is left as it is.
void replace_picture(qtwod::Image* object, qimg::Image* old_picture, qimg::Image* new_picture);

}  // namespace korv3
