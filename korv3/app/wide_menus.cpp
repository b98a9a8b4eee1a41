/*
 * Spreads menu screens laid out 640 wide over a wider canvas by moving their objects and enlarging
 * some of their pictures. The engine's widen hook passes a screen and its routine number to
 * widen_for_routine, which looks up a table row for that number and walks the dialog's objects. An
 * object may be skipped, given mirrored margins, or stretched at a column and listed for a move;
 * the moves run after the walk. Changed pixels go into a new picture from the 2D host, which then
 * replaces the old one. The hook also records the layout the main menu was built for, and
 * refresh_menu_layout compares against that record to decide whether the menus must be built
 * again.
 */
#include "korv3/app/wide_menus.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "draxel/qgame/app.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qtwod/control.h"
#include "draxel/qtwod/dialog.h"
#include "draxel/qtwod/host.h"
#include "draxel/qtwod/image.h"
#include "draxel/switches/switches.h"
#include "korv3/app/file_list.h"
#include "korv3/app/menu_screens.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/media/replace_picture.h"
#include "korv3/options/video_modes.h"

namespace korv3 {

namespace {

// Table coordinates and the extra width are both counted from this width, so a canvas of 1280 has
// 640 columns to share out.
constexpr std::int32_t kMenuWidth = 640;

// Built once on the first call and kept for the life of the program, so pointers into it stay
// valid. A region is a box and a kind: 0 stays, 1 moves by half the extra width, 2 by all of it.
// The first region holding the point wins, so the order within a row matters. The three numbers
// that end a row are the margin's start column, its brightness at the seam and its brightness
// towards the outer edge, out of 256.
const std::vector<WideLayout>& layouts() {
    static const std::vector<WideLayout> table = [] {
        // A stretch names the picture by place and width (0, 0, 619), then the column to repeat
        // (320), the first row affected (0), a right shift applied to the extra width (0), and a
        // second column, where -1 means there is none.
        const std::vector<WideStretch> panel{{0, 0, 619, 320, 0, 0, -1}};
        const std::vector<WideRegion> ia_mods{
            {0, 430, 400, 480, 0}, {0, 0, 200, 480, 0}, {200, 0, 640, 480, 2}};
        return std::vector<WideLayout>{
            {0x486260, {{0, 0, 330, 480, 0}, {380, 330, 640, 480, 2}}, {}, 0, 150, 60},
            {0xf0000003, {{0, 0, 275, 480, 0}, {275, 0, 640, 480, 2}}, panel, 0, 150, 60},
            {0xf0000005, ia_mods, panel, 0, 150, 60},
            {0xf0000009, ia_mods, panel, 0, 150, 60},
            {0x4379f0,
             {{0, 0, 400, 420, 0}, {400, 0, 640, 480, 2}},
             {{0, 0, 483, 367, 0, 0, -1}},
             0,
             150,
             60},
            {0xf0000001, {{-120, 0, 400, 420, 0}, {400, 0, 640, 480, 2}}, {}, 0, 150, 60},
            {0x438f60, {{0, 0, 380, 420, 0}, {380, 0, 640, 480, 2}}, {}, 0, 150, 60},
            {0x42a590,
             {{0, 400, 340, 480, 0}, {380, 290, 640, 480, 2}},
             {{0, 0, 596, 400, 300, 0, -1}},
             0,
             150,
             60},
            {0x486f40, {{0, 0, 200, 480, 0}, {200, 0, 640, 480, 2}}, panel, 0, 150, 60},
            {0x405230, {}, {}, 40, 150, 60},
            {0x47b430, {}, {}, 0, 256, 160},
            {0x44b920, {}, {}, 0, 256, 160},
            {0x488bc0,
             {{0, 0, 385, 480, 0}, {385, 0, 640, 480, 2}},
             {{0, 51, 576, 385, 0, 0, -1}},
             0,
             150,
             60},
            {0x4289a0, {{0, 70, 1, 71, 0}}, {{0, 70, 431, 100, 0, 1, -1}}, 0, 150, 60},
            {0x47d3b0, {}, {}, 0, 256, 160},
            {0x493260,
             {{0, 0, 330, 480, 0}, {330, 0, 640, 480, 2}},
             {{0, 0, 610, 300, 0, 0, -1}},
             0,
             150,
             60},
            {0x495f90,
             {{0, 400, 280, 480, 0},
              {280, 400, 400, 480, 1},
              {400, 400, 640, 480, 2},
              {0, 0, 200, 400, 0},
              {415, 0, 640, 400, 2}},
             {{0, 0, 640, 202, 0, 0, 412}},
             0,
             150,
             60},
        };
    }();
    return table;
}

// A picture of the size made by the 2D host, with a mask when `masked`.
qimg::Image* new_picture(std::int32_t width, std::int32_t height, const qimg::Image& like, bool masked) {
    qtwod::Host* host = qtwod::current_host();
    qimg::Image* made = host != nullptr ? host->new_surface(width, height) : nullptr;
    if (made == nullptr) return nullptr;
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    made->flags = static_cast<std::uint8_t>((like.flags & 0x1f) | qimg::kImageOwnsPixels);
    // Pixels the host already supplied are kept with whatever they hold; both callers write every
    // pixel of the new picture, so old contents never show.
    if (made->pixels == nullptr) made->pixels = static_cast<std::uint8_t*>(std::calloc(n, 2));
    if (masked) {
        made->alpha = static_cast<std::uint8_t*>(std::calloc(n, 1));
        made->flags = static_cast<std::uint8_t>(made->flags | qimg::kImageOwnsAlpha);
    }
    // A half-made picture is given back at once, buffers before surface. Callers therefore get
    // either a complete picture or null, and on null they leave the old picture in place.
    if (made->pixels == nullptr || (masked && made->alpha == nullptr)) {
        made->free_data();
        host->free_surface(made);
        return nullptr;
    }
    return made;
}

// The copying code reads two bytes per pixel straight from the buffer, so a picture without
// pixels, with an empty size or with texture options set is turned down before anything is
// allocated.
bool usable(const qimg::Image* picture) {
    return picture != nullptr && picture->pixels != nullptr && picture->texture_options == 0 &&
           picture->width > 0 && picture->height > 0;
}

std::uint16_t pixel_at(const qimg::Image& p, std::int32_t x, std::int32_t y) {
    std::uint16_t v = 0;
    std::memcpy(&v,
                p.pixels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                            static_cast<std::size_t>(x)) *
                               2,
                2);
    return v;
}

void put_pixel(qimg::Image& p, std::int32_t x, std::int32_t y, std::uint16_t v) {
    std::memcpy(p.pixels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                            static_cast<std::size_t>(x)) *
                               2,
                &v, 2);
}

// Scales the 5, 6 and 5 bit channels separately, so no channel spills into its neighbour. White at
// brightness 150 becomes 18, 36, 18, since 31 * 150 / 256 is 18 and 63 * 150 / 256 is 36. From 256
// up the colour is returned untouched, and a negative brightness gives black.
std::uint16_t darken(std::uint16_t v, std::int32_t brightness) {
    if (brightness > 255) return v;
    const std::int32_t b = std::max(brightness, 0);
    const std::int32_t r = ((v >> 11) & 0x1f) * b / 256;
    const std::int32_t g = ((v >> 5) & 0x3f) * b / 256;
    const std::int32_t bl = (v & 0x1f) * b / 256;
    return static_cast<std::uint16_t>((r << 11) | (g << 5) | bl);
}

// Shows the new picture in place of the old one in every state slot of the control.
// A control's state pictures take it (the old one released with them); any
// other image owns the new picture, and lets the old go when it owned it.
void take_picture(qtwod::Image* object, qimg::Image* old_picture, qimg::Image* made) {
    // Place and ownership are read before the swap: the place is put back at the end, and the old
    // ownership decides whether the old picture is released.
    const std::int32_t x = object->x_;
    const std::int32_t y = object->y_;
    const bool owned = object->owns_picture != 0;
    object->use_picture(made);
    if (dynamic_cast<qtwod::Control*>(object) != nullptr) {
        replace_picture(object, old_picture, made);
    } else {
        // The release comes after use_picture, so the object no longer shows the old picture when
        // it goes. A picture the image did not own is left to its owner.
        if (owned && old_picture != nullptr) {
            if (qtwod::Host* host = qtwod::current_host()) (void)host->release_image(old_picture);
        }
        object->owns_picture = 1;
    }
    // The qualified call runs the plain image move and passes over any override in the object's
    // own class.
    object->qtwod::Image::move_to(x, y);
}

struct Box {
    std::int32_t x0, y0, x1, y1;
};

}  // namespace

// Returns null for a routine without a row. Should two rows carry the same number, the later one
// is used.
const WideLayout* wide_layout(std::uint32_t routine) {
    const WideLayout* found = nullptr;
    for (const WideLayout& l : layouts()) {
        if (l.routine == routine) found = &l;
    }
    return found;
}

// All three conditions must hold: a canvas of exactly 640 stays closed, and so does a wide one
// while either the wide modes or the menu switch is off.
bool wide_menus_gate(std::int32_t canvas_width) {
    return canvas_width > kMenuWidth && wide_modes && wide_menus_switch();
}

// Makes a copy with margins on both sides and leaves the source untouched; the caller owns the
// result. Negative margins count as zero, and null comes back when the source is unusable or no
// picture could be made.
qimg::Image* stretch_background(const qimg::Image* picture, std::int32_t left, std::int32_t right,
                                std::int32_t start, std::int32_t seam, std::int32_t edge) {
    if (!usable(picture)) return nullptr;
    left = std::max(left, 0);
    right = std::max(right, 0);
    const std::int32_t w = picture->width;
    const std::int32_t h = picture->height;
    const bool masked = picture->alpha != nullptr;
    qimg::Image* made = new_picture(left + right + w, h, *picture, masked);
    if (made == nullptr) return nullptr;
    const std::int32_t nw = made->width;
    for (std::int32_t y = 0; y < h; ++y) {
        std::memcpy(made->pixels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(nw) +
                                    static_cast<std::size_t>(left)) *
                                       2,
                    picture->pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 2,
                    static_cast<std::size_t>(w) * 2);
        if (masked) {
            std::memcpy(made->alpha + static_cast<std::size_t>(y) * static_cast<std::size_t>(nw) +
                            static_cast<std::size_t>(left),
                        picture->alpha + static_cast<std::size_t>(y) * static_cast<std::size_t>(w),
                        static_cast<std::size_t>(w));
        }
        // Here k counts outwards from the seam and n is the margin's width, so brightness runs
        // from seam towards edge without quite reaching it. With n = 320, seam 150 and edge 60, k
        // = 0 gives 150 and k = 319 gives 150 - 89 = 61. A margin of zero width never enters the
        // loops below, so n is not zero in the division. The mask is mirrored but not darkened.
        const auto margin = [&](std::int32_t n, std::int32_t k, std::int32_t from, std::int32_t to) {
            const std::int32_t brightness = seam - k * (seam - edge) / n;
            put_pixel(*made, to, y, darken(pixel_at(*picture, from, y), brightness));
            if (masked) {
                made->alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(nw) +
                            static_cast<std::size_t>(to)] =
                    picture->alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                   static_cast<std::size_t>(from)];
            }
        };
        // The mirror begins start columns inside the picture: with start 40 and width 640 the left
        // margin copies columns 40, 41 and so on, the right one 599, 598 and so on. When the
        // margin outruns the picture, the clamp repeats the last column reached instead of reading
        // outside the row.
        for (std::int32_t k = 0; k < left; ++k) margin(left, k, std::min(start + k, w - 1), left - 1 - k);
        for (std::int32_t k = 0; k < right; ++k)
            margin(right, k, std::max(w - 1 - start - k, 0), left + w + k);
    }
    return made;
}

// Widens by repeating one column, so what lies left and right of it keeps its shape. Returns false
// with the control unchanged when nothing is to be added, the column is not inside the picture
// (column 0 is refused too), or no picture could be made.
bool widen_control_picture(qtwod::Image* control, std::int32_t column, std::int32_t first_row,
                           std::int32_t added) {
    if (control == nullptr || added <= 0) return false;
    qimg::Image* old_picture = control->picture;
    if (!usable(old_picture) || column <= 0 || column >= old_picture->width) return false;
    const std::int32_t w = old_picture->width;
    const std::int32_t h = old_picture->height;
    const bool masked = old_picture->alpha != nullptr;
    qimg::Image* made = new_picture(w + added, h, *old_picture, masked);
    if (made == nullptr) return false;
    const std::int32_t nw = made->width;
    const std::uint16_t first = pixel_at(*old_picture, 0, 0);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < nw; ++x) {
            std::int32_t from = -1;
            // Rows above first_row are not stretched: they keep their old columns, and the new
            // space to their right takes the top left pixel's colour, with a mask of 0 if there is
            // one.
            if (y < first_row) {
                from = x < w ? x : -1;
            } else {
                // The column appears added + 1 times. With column 412 and 320 added, new columns
                // 412 to 732 all show 412, and 733 shows 413.
                from = x < column ? x : x < column + added ? column : x - added;
            }
            put_pixel(*made, x, y, from >= 0 ? pixel_at(*old_picture, from, y) : first);
            if (masked) {
                made->alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(nw) +
                            static_cast<std::size_t>(x)] =
                    from >= 0 ? old_picture->alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                                   static_cast<std::size_t>(from)]
                              : 0;
            }
        }
    }
    take_picture(control, old_picture, made);
    return true;
}

// Does nothing while the gate is closed. For a MenuScreen it may be called again after objects
// were added, because objects handled before are remembered; other dialogs keep no such record, so
// a second call would move their objects again.
void widen_for_routine(qtwod::Dialog* dialog, std::uint32_t routine, std::int32_t canvas_width) {
    if (dialog == nullptr || !wide_menus_gate(canvas_width)) return;
    auto* screen = dynamic_cast<MenuScreen*>(dialog);
    const WideLayout* row = wide_layout(routine);
    // A routine without a row still gets margins and moves: with the default layout's values, and
    // by half wherever no region applies.
    const WideLayout fallback{};
    const WideLayout& rule = row != nullptr ? *row : fallback;
    const std::int32_t extra = canvas_width - kMenuWidth;
    const std::int32_t half = extra / 2;
    // Taking the remainder keeps the sum exact when the extra width is odd: 641 splits into 320
    // and 321.
    const std::int32_t rest = extra - half;
    const std::int32_t ox = dialog->origin.x;
    const std::int32_t oy = dialog->origin.y;
    struct Move {
        qtwod::Object2D* object;
        std::int32_t x, y, shift;
    };
    // Moves are collected first and made after the walk, so one object's move cannot change the
    // box or point by which a later one is judged.
    std::vector<Move> moves;
    for (qtwod::Object2D* o = dialog->first; o != nullptr; o = o->next) {
        if (screen != nullptr) {
            if (o == &screen->still || screen->keeps_width(o)) continue;
            if (std::find(screen->registered.begin(), screen->registered.end(), o) !=
                screen->registered.end())
                continue;
            // Recorded before any decision is taken, so an object that turns out to stay put, or a
            // background that got margins, is not looked at again either.
            screen->registered.push_back(o);
        }
        const qtwod::Rect* r = o->rect();
        // Boxes are relative to the dialog's origin, as the table's coordinates are. An object
        // without a rectangle gets an empty box at its own place, so its region point is its top
        // left corner.
        const Box box = r != nullptr ? Box{r->left - ox, r->top - oy, r->right - ox, r->bottom - oy}
                                     : Box{o->x_ - ox, o->y_ - oy, o->x_ - ox, o->y_ - oy};
        auto* image = dynamic_cast<qtwod::Image*>(o);
        qimg::Image* picture = image != nullptr ? image->picture : nullptr;
        bool matches = false;
        bool background = false;
        if (picture != nullptr) {
            // The match uses the picture's present width, so a picture that has already been
            // widened no longer fits its stretch.
            for (const WideStretch& s : rule.stretches) {
                if (s.x == box.x0 && s.y == box.y0 && s.picture_width == picture->width) matches = true;
            }
            // With a rectangle, the rectangle's width alone decides. Without one, the picture must
            // have no mask and be 600 to 640 wide, so one of 599 or 641 is moved like an ordinary
            // object.
            background = r != nullptr
                             ? (r->right - r->left) >= 600
                             : (picture->alpha == nullptr && picture->width >= 600 && picture->width <= 640);
        }
        if (screen != nullptr && o == &screen->scroll && (picture == nullptr || picture->width > kMenuWidth))
            continue;
        // A stretch in the table takes precedence over margins, which is how a 640 wide panel can
        // be stretched at chosen columns. A background is not moved, even if its margins could not
        // be made.
        if (background && !matches) {
            if (qimg::Image* made =
                    stretch_background(picture, half, rest, rule.margin_start, rule.seam, rule.edge)) {
                take_picture(image, picture, made);
            }
            continue;
        }
        // The point that picks the region: the place of an object whose
        // rectangle starts at the origin while it stands right of it, else its box's centre.
        const bool placed = r != nullptr && r->left == ox && o->x_ > ox;
        const std::int32_t px = placed ? o->x_ - ox : (box.x0 + box.x1) / 2;
        const std::int32_t py = placed ? o->y_ - oy : (box.y0 + box.y1) / 2;
        // Half keeps an object centred when no region claims it. On the main menu at 1280, an
        // object at (500, 400) falls in a kind 2 region and goes to 1140, while one at (350, 100)
        // is in no region and goes to 670.
        std::int32_t shift = half;
        if (!rule.regions.empty()) {
            for (const WideRegion& region : rule.regions) {
                if (region.x0 <= px && px < region.x1 && region.y0 <= py && py < region.y1) {
                    shift = region.kind == 0 ? 0 : region.kind == 1 ? half : extra;
                    break;
                }
            }
        }
        if (picture != nullptr && row != nullptr) {
            for (const WideStretch& s : rule.stretches) {
                if (s.x != box.x0 || s.y != box.y0 || s.picture_width != picture->width) continue;
                // The shift is subtracted because the move already carries the right edge that
                // far; move and added columns together bring it extra >> s.shift further right.
                // With 640 extra and no move, a 619 wide panel becomes 1259. With two columns the
                // right one must be widened first, since both are numbered in the old picture and
                // widening the left one would displace the other. For the lobby that adds 320 at
                // column 412, then 320 at 202.
                if (s.second_column < 0) {
                    (void)widen_control_picture(image, s.column, s.from_row, (extra >> s.shift) - shift);
                } else {
                    (void)widen_control_picture(image, s.second_column, s.from_row, rest);
                    (void)widen_control_picture(image, s.column, s.from_row, half - shift);
                }
            }
        }
        if (shift != 0) moves.push_back(Move{o, o->x_, o->y_, shift});
    }
    // Moves an object together with the parts that depend on it: a file list's arrows and area,
    // and whatever a button shifts beside itself. An edit bar gets the plain image move and
    // nothing more.
    const auto move = [](const Move& m) {
        qtwod::Object2D* o = m.object;
        if (auto* bar = dynamic_cast<ShellEditBar*>(o)) {
            bar->qtwod::Image::move_to(o->x_ + m.shift, o->y_);
            return;
        }
        o->move_to(o->x_ + m.shift, o->y_);
        if (auto* list = dynamic_cast<FileList*>(o)) {
            for (FileListArrow* arrow : {list->up_arrow.get(), list->down_arrow.get()}) {
                if (arrow != nullptr) arrow->move_to(arrow->x_ + m.shift, arrow->y_);
            }
            if (list->picture != nullptr) {
                list->area.left += m.shift;
                list->area.right += m.shift;
            }
        }
        if (auto* button = dynamic_cast<ShellButton*>(o)) button->shift_beside(m.shift);
    };
    // Controls go first because moving one may carry other objects along. In the second pass an
    // object moves only if it still stands where the walk found it; otherwise it would be shifted
    // twice.
    for (const Move& m : moves) {
        if (dynamic_cast<qtwod::Control*>(m.object) != nullptr) move(m);
    }
    for (const Move& m : moves) {
        if (dynamic_cast<qtwod::Control*>(m.object) == nullptr && m.object->x_ == m.x && m.object->y_ == m.y)
            move(m);
    }
}

namespace {

// The layout the main menu was last made for; -1 before the first.
std::int32_t g_built_layout = -1;
constexpr std::int32_t kMainStateNumber = 2;

}  // namespace

// Names a layout by its width: 640 while the gate is closed, else the canvas width. Turning the
// switch off at 1280 therefore changes the layout from 1280 to 640, and so would going from one
// wide canvas to another.
std::int32_t menu_layout(const GameEngine& engine) {
    const auto width = static_cast<std::int32_t>(engine.canvas_width());
    return wide_menus_gate(width) ? width : kMenuWidth;
}

// Returns true when a rebuild was queued. It does nothing before the main menu has been made once,
// while the layout is unchanged, when the main state is not at the bottom of the stack, or when
// something other than pops is queued, since the count below holds for pops alone.
bool refresh_menu_layout(GameEngine& engine) {
    if (g_built_layout < 0 || menu_layout(engine) == g_built_layout) return false;
    qgame::App* app = qgame::App::instance();
    qgame::State* main = engine.fixed_state_by_id ? engine.fixed_state_by_id(kMainStateNumber) : nullptr;
    if (app == nullptr || main == nullptr || app->state_at(0) != main || !app->only_pops_pending())
        return false;
    // Each queued pop will already remove one state, so that many fewer are added. With three
    // states and one pop waiting, the top index 2 less 1 leaves a single pop here. The switch
    // queued last then makes the main state leave and enter anew.
    const auto queued = static_cast<std::int32_t>(app->pending_commands());
    for (std::int32_t above = app->top_index() - queued; above > 0; --above) app->pop_state(0);
    app->switch_state(main, 0);
    return true;
}

void install_wide_menus(GameEngine& engine) {
    engine.widen_hook = [&engine](qtwod::Dialog* screen, std::uint32_t routine) {
        // Recorded even when the gate is closed and nothing gets widened, so that turning the
        // switch on later is seen as a change. This is also what ends a rebuild:
        // refresh_menu_layout does not update the record itself.
        if (routine == kMainMenuRoutine) g_built_layout = menu_layout(engine);
        // Screens with routine 0 and the pause screen are left at their own size and place.
        if (routine == 0 || routine == kPauseScreenRoutine) return;
        widen_for_routine(screen, routine, static_cast<std::int32_t>(engine.canvas_width()));
    };
}

}  // namespace korv3
