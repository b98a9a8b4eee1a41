#pragma once
// The 2D objects that show pictures: Image (one host picture, optionally
// placed by its centre; the base of controls, the cursor and HUD panels),
// Movie2D (a looping movie frame by frame: the dialogs' background videos) and
// Ripple (a ring of the screen rippled by the host: the glow of slide buttons),
// with the least of the manager objects that Ripple is one of.
//
// Main thread only.

#include <cstdint>
#include <memory>

#include "draxel/qtwod/object2d.h"

namespace qtwod {

class Image : public Object2D {
public:
    // No picture.
    explicit Image(bool centred = false);
    // Loads the picture by name (owned when found), places it and invalidates.
    Image(const char* name, std::int32_t x, std::int32_t y, bool centred);
    // Shows a picture it does not own, placed; the flags start as the dirty mask.
    Image(qimg::Image* picture, std::int32_t x, std::int32_t y, bool centred);
    // A copy would release the same owned picture twice.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    // Releases an owned picture.
    ~Image() override;

    // Null changes nothing and gives null; otherwise releases an owned
    // picture, loads name (owned when found), invalidates, gives the picture.
    qimg::Image* load_picture(const char* name);
    // Shows a picture it does not own (an owned one is not released here), invalidates.
    qimg::Image* use_picture(qimg::Image* picture);

    void draw(float dt) override;
    // Centred with a picture: the place is the point less half the size,
    // halves rounded toward zero.
    void move_to(std::int32_t x, std::int32_t y) override;
    std::int32_t x() const override;
    std::int32_t y() const override;
    // BITMAP, CENTER and POSITION (plus the dialog's origin).
    bool read_primitive(const qrdr::Node* node, const Dialog* dialog) override;
    // 32: the backdrop rectangle becomes the picture's rectangle at the place.
    virtual void fit_backdrop();

    std::int32_t owns_picture = 0;
    qimg::Image* picture = nullptr;
    std::int32_t centred = 0;
    // The part of the picture drawn (picture coordinates); null draws it whole.
    // Not owned: the HUD's compass tape and heat bar point it at their windows.
    const Rect* source = nullptr;

protected:
    std::int32_t picture_width() const;
    std::int32_t picture_height() const;
    // Releases the picture when owned; no picture is left.
    void drop_picture();
};

// What the 2D movie object needs of an open movie: its frame count, whole
// frames a second, size and the picture that holds the current frame. The
// movie layer's playback record stands behind it; the host's movie_frame
// decodes into the frame picture.
class MovieStream {
public:
    virtual ~MovieStream();
    virtual std::int32_t frame_count() const = 0;
    virtual std::int32_t rate() const = 0;
    virtual std::int32_t width() const = 0;
    virtual std::int32_t height() const = 0;
    virtual qimg::Image* frame_picture() = 0;
};

// Opens a movie by name, or gives null when the movie host's file check finds
// no such movie. Without an opener installed no movie is found.
using MovieOpener = std::unique_ptr<MovieStream> (*)(const char* name);
void set_movie_opener(MovieOpener opener);

class Movie2D : public Object2D {
public:
    Movie2D() = default;
    Movie2D(const Movie2D&) = delete;
    Movie2D& operator=(const Movie2D&) = delete;
    // Closes the movie.
    ~Movie2D() override;

    // Keeps the name (cut to 259 characters; null is empty) and opens the movie
    // when it is found, fitting the backdrop to it.
    void open(const char* name);
    // With a movie, its frame picture becomes keyed with this colour.
    void set_key(std::uint16_t colour);

    void draw(float dt) override;
    void draw_backdrop() override;
    // Asks the host for the frame due at `elapsed` (looping), ticks, then
    // advances `elapsed`; nothing at all while hidden.
    void tick(float dt) override;
    // 32: the movie's rectangle from the place (never left of or above the
    // screen), cut to the backdrop picture.
    virtual void fit_backdrop();

    std::unique_ptr<MovieStream> movie;
    float elapsed = 0.0f;
    std::uint16_t key = 0;
    char name[260] = {};
};

// A manager object draws itself once for each clip rectangle of the weather
// layer that holds it (none in another layer), or once with its own clip when
// it is in no layer. Each class supplies apply.
class ManagerObject : public Object2D {
public:
    void draw(float dt) override;
    // 32
    virtual void apply() = 0;

    const Rect* clip = nullptr;
};

class Ripple : public ManagerObject {
public:
    Ripple() = default;
    // Moves to (x, y) and keeps the ring's values.
    void set(std::int32_t x, std::int32_t y, std::int32_t inner, std::int32_t outer, std::int32_t amplitude,
             std::int32_t wavelength, float phase);
    // The host's ripple of the ring at the place, inside `clip`.
    void apply() override;

    std::int32_t inner = 0;
    std::int32_t outer = 0;
    std::int32_t amplitude = 0;
    std::int32_t wavelength = 0;
    float phase = 0.0f;
};

// A colour laid over the clip rectangle (the whole screen without one) at a
// strength, through the 2D screen's tint hook (draxel/qtwod/console.h).
class ScreenTint : public ManagerObject {
public:
    void apply() override;

    std::int32_t colour = 0;
    double strength = 0.0;
};

// The manager layer: its two clip rectangles (none at first), a tint and
// five ripples of its own, which are its first children, hidden until the
// functions below show them for one frame; overlays added later follow them.
class WeatherLayer : public Layer {
public:
    static constexpr std::int32_t kRipples = 5;
    WeatherLayer();
    ~WeatherLayer() override;

    const Rect* clips[2] = {nullptr, nullptr};
    ScreenTint tint;
    Ripple ripples[kRipples];
    std::int32_t ripple_count = 0;
};
// The weather overlay layer, drawn over the game's 2D objects.
WeatherLayer& weather_layer();

// Index 0 or 1 sets that clip rectangle of the weather layer (kept as a
// pointer); other indexes are ignored.
void weather_set_clip(std::int32_t index, const Rect* rect);
// The tint's colour and strength, shown for this frame.
void weather_set_tint(std::int32_t colour, double strength);
// The next ripple slot (0 to 4; the fifth again for every further ripple of
// the frame) takes the values and shows for this frame.
void weather_add_ripple(std::int32_t x, std::int32_t y, std::int32_t inner, std::int32_t outer,
                        std::int32_t amplitude, float wavelength, float phase);
// One update of the weather layer (every child ticks and draws once per clip
// rectangle); the ripple slots start again from 0.
void weather_update(float dt);

}  // namespace qtwod
