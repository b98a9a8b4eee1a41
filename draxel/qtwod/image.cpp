/*
 * Draws pictures and movie frames through the current host and runs a layer of tint and ripple
 * overlays. Image keeps a top-left corner whatever its centring, so a picture has to be set before
 * it is placed. Movie2D picks a frame from its elapsed time in tick, and draw then shows the
 * stream's frame picture. The overlays share one layer: callers set clips, tint and ripples first,
 * then weather_update runs them and frees the ripple slots for the next round.
 */
#include "draxel/qtwod/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qtwod/console.h"
#include "draxel/qtwod/dialog.h"
#include "draxel/qtwod/primitives.h"
#include "draxel/qtwod/reader_items.h"
#include "draxel/switches/switches.h"

namespace qtwod {

namespace {

constinit MovieOpener g_movie_opener = nullptr;

}  // namespace

// ---- Image.

Image::Image(bool centre) : centred(centre ? 1 : 0) {}

Image::Image(const char* name, std::int32_t x, std::int32_t y, bool centre) : centred(centre ? 1 : 0) {
    picture = current_host()->load_image(name);
    owns_picture = picture != nullptr ? 1 : 0;
    // The load comes first because centring needs the picture's size; without a picture the point
    // is stored unshifted.
    Image::move_to(x, y);
}

Image::Image(qimg::Image* shown, std::int32_t x, std::int32_t y, bool centre)
    : picture(shown), centred(centre ? 1 : 0) {
    Image::move_to(x, y);
    // Assigned rather than or-ed, so flag bits set earlier in construction are replaced.
    flags = dirty_mask();
}

Image::~Image() {
    drop_picture();
}

std::int32_t Image::picture_width() const {
    return picture != nullptr ? picture->width : 0;
}

std::int32_t Image::picture_height() const {
    return picture != nullptr ? picture->height : 0;
}

// Clearing owns_picture makes a second call harmless, which matters because both load_picture and
// the destructor come through here. A borrowed picture is not released and its pointer stays.
void Image::drop_picture() {
    if (picture != nullptr && owns_picture != 0) current_host()->release_image(picture);
    if (owns_picture != 0) picture = nullptr;
    owns_picture = 0;
}

// The old owned picture goes before the new one loads, so a failed load leaves null, not the old
// image. The corner is not recomputed: a centred image whose size changes needs another move_to.
qimg::Image* Image::load_picture(const char* name) {
    if (name == nullptr) return nullptr;
    drop_picture();
    picture = current_host()->load_image(name);
    owns_picture = picture != nullptr ? 1 : 0;
    invalidate();
    return picture;
}

qimg::Image* Image::use_picture(qimg::Image* shown) {
    picture = shown;
    owns_picture = 0;
    invalidate();
    return picture;
}

void Image::draw(float) {
    if (picture == nullptr) return;
    draw_backdrop();
    current_host()->draw_picture(picture, x_, y_, 0, source);
}

// A picture 101 wide centred at x = 200 gets x_ = 200 - 50 = 150, and x() gives back 150 + 50 =
// 200. The round trip holds only while picture and centred stay the same.
void Image::move_to(std::int32_t x, std::int32_t y) {
    if (centred != 0 && picture != nullptr) {
        x_ = x - picture_width() / 2;
        y_ = y - picture_height() / 2;
    } else {
        x_ = x;
        y_ = y;
    }
    invalidate();
}

std::int32_t Image::x() const {
    return centred != 0 && picture != nullptr ? x_ + picture_width() / 2 : x_;
}

std::int32_t Image::y() const {
    return centred != 0 && picture != nullptr ? y_ + picture_height() / 2 : y_;
}

// The order matters: move_to reads both the picture's size and centred. A missing CENTER turns
// centring off, while a missing BITMAP or POSITION keeps the present picture or place.
bool Image::read_primitive(const qrdr::Node* node, const Dialog* dialog) {
    if (node == nullptr) return false;
    if (const char* bitmap = qrdr::get_text(node, "BITMAP"); bitmap != nullptr) load_picture(bitmap);
    std::uint8_t centre = 0;
    centred = qrdr::get_bool(node, "CENTER", &centre) && centre != 0 ? 1 : 0;
    std::int32_t place[2] = {0, 0};
    if (qrdr::get_int2(node, "POSITION", place)) {
        const Point origin = dialog != nullptr ? dialog->origin : Point{};
        move_to(detail::placed(origin.x, place[0]), detail::placed(origin.y, place[1]));
    }
    return true;
}

// Uses the stored corner, not x() and y(), which would give the middle of a centred picture.
// Without a picture the rectangle has no size.
void Image::fit_backdrop() {
    const Rect r{x_, y_, x_ + picture_width(), y_ + picture_height()};
    set_backdrop_rect(&r);
}

// ---- Movie2D.

MovieStream::~MovieStream() = default;

void set_movie_opener(MovieOpener opener) {
    g_movie_opener = opener;
}

Movie2D::~Movie2D() = default;

void Movie2D::open(const char* movie_name) {
    name[0] = '\0';
    if (movie_name != nullptr) {
        const std::size_t length = std::min<std::size_t>(std::strlen(movie_name), sizeof name - 1);
        std::memcpy(name, movie_name, length);
        name[length] = '\0';
    }
    // The opener gets the stored, possibly cut name. A movie already open is closed only after the
    // opener has returned.
    movie = g_movie_opener != nullptr ? g_movie_opener(name) : nullptr;
    if (movie != nullptr) fit_backdrop();
}

// The colour is kept only when a movie is open, so open has to come first.
void Movie2D::set_key(std::uint16_t colour) {
    if (movie == nullptr) return;
    if (qimg::Image* frame = movie->frame_picture(); frame != nullptr) frame->flags |= qimg::kImageColourKey;
    key = colour;
}

void Movie2D::draw(float) {
    draw_backdrop();
    if (movie != nullptr) current_host()->draw_picture(movie->frame_picture(), x_, y_, key, nullptr);
}

void Movie2D::draw_backdrop() {
    if (backdrop != nullptr)
        current_host()->draw_picture(backdrop, std::max(x_, 0), std::max(y_, 0), 0, &backdrop_rect);
}

// The frame is chosen before elapsed advances, so the first tick asks for frame 0. At rate 15 and
// elapsed 2.5 the product 37.5 truncates to 37, and with 30 frames the loop shows 37 % 30 = 7.
// Hiding pauses the movie, as elapsed stands still.
void Movie2D::tick(float dt) {
    if (flags & kHidden) return;
    const std::int32_t count = movie != nullptr ? movie->frame_count() : 0;
    if (count > 0) {
        const std::int32_t rate = movie->rate();
        const double due = korv3::exact_float_switch()
                               ? static_cast<double>(rate) * static_cast<double>(elapsed)
                               : static_cast<double>(static_cast<float>(rate) * elapsed);
        // Differs from the old game: a time beyond any frame number, or before the first, shows frame 0
        // instead of an undefined conversion or a negative frame.
        const std::int64_t frame =
            std::isfinite(due) && due >= 0.0 && due < 9.0e18 ? static_cast<std::int64_t>(due) : 0;
        current_host()->movie_frame(movie.get(), static_cast<std::int32_t>(frame % count));
    }
    Object2D::tick(dt);
    elapsed += dt;
}

// A 320x240 movie at (-20, 10) over a 256x256 backdrop gives left 0, top 10, right 256 and bottom
// 250.
void Movie2D::fit_backdrop() {
    if (movie == nullptr) return;
    const std::int32_t left = std::max(x(), 0);
    const std::int32_t top = std::max(y(), 0);
    std::int32_t right = left + movie->width();
    std::int32_t bottom = top + movie->height();
    if (backdrop != nullptr) {
        right = std::min<std::int32_t>(right, backdrop->width);
        bottom = std::min<std::int32_t>(bottom, backdrop->height);
    }
    const Rect r{left, top, right, bottom};
    set_backdrop_rect(&r);
}

// ---- Manager objects and the ripple.

void ManagerObject::draw(float) {
    draw_backdrop();
    if (owner == nullptr) {
        apply();
        return;
    }
    // Only the weather layer has clip rectangles; in another layer nothing more is drawn.
    auto* weather = dynamic_cast<WeatherLayer*>(owner);
    if (weather == nullptr) return;
    for (const Rect* area : weather->clips) {
        if (area == nullptr) continue;
        clip = area;
        apply();
    }
    // The loop leaves clip at the last rectangle drawn, so it is put back to the first, which may
    // be null.
    clip = weather->clips[0];
}

void Ripple::set(std::int32_t x, std::int32_t y, std::int32_t inner_radius, std::int32_t outer_radius,
                 std::int32_t amp, std::int32_t wave, float ring_phase) {
    move_to(x, y);
    inner = inner_radius;
    outer = outer_radius;
    amplitude = amp;
    wavelength = wave;
    phase = ring_phase;
}

void Ripple::apply() {
    current_host()->ripple(x_, y_, inner, outer, amplitude, wavelength, phase, clip);
}

void ScreenTint::apply() {
    if (const TintHook hook = tint_hook()) hook(static_cast<std::uint16_t>(colour), static_cast<float>(strength), clip);
}

WeatherLayer::WeatherLayer() {
    add(&tint);
    tint.hide();
    for (Ripple& r : ripples) {
        add(&r);
        r.hide();
    }
    set_active(1);
}

// The children are members, destroyed before the Layer base, so they leave the layer while still
// alive.
WeatherLayer::~WeatherLayer() {
    remove(&tint);
    for (Ripple& r : ripples) remove(&r);
}

WeatherLayer& weather_layer() {
    static WeatherLayer layer;
    return layer;
}

// Only the pointer is kept, so the rectangle must outlive every update that draws with it.
void weather_set_clip(std::int32_t index, const Rect* rect) {
    if (index == 0 || index == 1) weather_layer().clips[index] = rect;
}

void weather_set_tint(std::int32_t colour, double strength) {
    WeatherLayer& layer = weather_layer();
    layer.tint.colour = colour;
    layer.tint.strength = strength;
    layer.tint.show(0.0f);
}

void weather_add_ripple(std::int32_t x, std::int32_t y, std::int32_t inner, std::int32_t outer,
                        std::int32_t amplitude, float wavelength, float phase) {
    WeatherLayer& layer = weather_layer();
    const std::int32_t k = layer.ripple_count;
    // The count stops at 4, the last index: calls one to five fill slots 0 to 4 and a sixth
    // overwrites slot 4. The 3 is tied to kRipples being 5.
    if (layer.ripple_count <= 3) ++layer.ripple_count;
    Ripple& ripple = layer.ripples[k];
    ripple.set(x, y, inner, outer, amplitude, to_int(wavelength), phase);
    ripple.show(0.0f);
}

void weather_update(float dt) {
    WeatherLayer& layer = weather_layer();
    layer.update(dt);
    layer.ripple_count = 0;
}

}  // namespace qtwod
