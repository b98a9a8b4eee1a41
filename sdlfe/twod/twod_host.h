#pragma once
// The 2D host the game uses: the old 2D library's services on SDL. It loads
// and shares pictures by name, makes and copies 16-bit surfaces, adds picture
// folders to the mounts, serves the text styles of "fonts.qrd" and the old GDI
// text calls (through its TwodText), and routes the frame, clock, input,
// sound, music and text services to the engine facade and the game modules.
// The start-up builds one per game session, after the engine facade, and
// installs it as the 2D objects' current host.
//
// The engine facade may be null (tools): the operations it serves then answer
// 0 or nothing, and the screen is taken as 640 by 480.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>

#include "draxel/qtwod/host.h"
#include "sdlfe/twod/text/twod_text.h"

namespace korv3 {
class GameEngine;
}

namespace sdlfe {

class SdlTwodHost : public qtwod::Host {
public:
    // The facade is not owned and outlives the host. Starts SDL_ttf.
    explicit SdlTwodHost(korv3::GameEngine* engine);
    // Closes every open font and stops SDL_ttf when it was started. Pictures
    // still shared are not freed.
    ~SdlTwodHost() override;
    SdlTwodHost(const SdlTwodHost&) = delete;
    SdlTwodHost& operator=(const SdlTwodHost&) = delete;

    // ---- Pictures and the fonts table.
    qimg::Image* load_image(const char* name) override;
    qimg::Image* release_image(qimg::Image* image) override;
    void add_image_path(const char* paths) override;
    std::int32_t font_by_name(const char* name) override;
    qtwod::FontInfo font_info(std::int32_t id) override;
    void font_ref(std::int32_t id) override;
    void font_unref(std::int32_t id) override;
    void free_surface(qimg::Image* surface) override;
    // The text's size in the font (a font object of create_font): measured
    // through a context of its own; 0 by 0 for no text or no font.
    void text_extent(const char* text, std::int32_t font, std::int32_t* width, std::int32_t* height) override;

    // ---- The frame and its surfaces.
    void begin_frame() override;
    void end_frame() override;
    // The screen's picture with what the pointer covers put back (kind 0,
    // the old code's own surface, as it is).
    qimg::Image* capture_screen(std::int32_t kind) override;
    // A dialog's background video: its frame decoded into its frame picture.
    std::int32_t movie_frame(void* movie, std::int32_t frame) override;
    qimg::Image* new_surface(std::int32_t width, std::int32_t height) override;
    qimg::Image* grab_screen(std::int32_t id, qtwod::Rect* rect, qimg::Image* surface) override;
    std::uint32_t surface_dc(qimg::Image* surface) override;
    void release_surface_dc(qimg::Image* surface, std::uint32_t dc) override;

    // ---- Texts, the engine's values and the screen.
    std::int32_t message_text(char* buffer, std::int32_t size, std::int32_t text_id,
                              std::span<const char* const> args) override;
    std::uint32_t overlay_mode() override;
    void leave_overlay_mode() override;
    std::int32_t set_flip(std::int32_t value) override;
    void screen_rect(qtwod::Rect* out) override;
    std::uint32_t screen_format(std::int32_t* width, std::int32_t* height, std::int32_t* bits,
                                std::int32_t* pitch) override;
    void set_window_handlers(std::int32_t value_1, std::int32_t value_2, std::int32_t value_3,
                             std::int32_t value_4) override;
    std::uint32_t old_routine(std::uint32_t address) override;

    // ---- Input, the clock and presenting.
    void poll_input(std::int32_t flag) override;
    std::uint64_t clock_tick() override;
    float frame_seconds() override;
    void present(std::int32_t value_1, std::int32_t value_2, std::int32_t value_3) override;
    void ripple(std::int32_t x, std::int32_t y, std::int32_t inner, std::int32_t outer,
                std::int32_t amplitude, std::int32_t wavelength, float phase,
                const qtwod::Rect* clip) override;

    // ---- Sounds and music.
    std::uint32_t load_sound(const char* name) override;
    std::uint32_t play_sound(std::uint32_t handle, float volume) override;
    void stop_sound(std::uint32_t handle) override;
    std::int32_t music_track(const char* list) override;
    bool play_music(std::int32_t track, std::int32_t mode, std::int32_t flag) override;
    void stop_music() override;

    // ---- Texts by key; the pointer and the keyboard.
    const char* reader_text(const char* key) override;
    void mouse(qin::MouseRecord* out) override;
    void flush_input() override;

    // ---- The old GDI font and text calls.
    std::uint32_t stock_font(std::int32_t kind) override;
    std::uint32_t create_font(std::int32_t height, std::int32_t width, std::int32_t escapement,
                              std::int32_t orientation, std::int32_t weight, std::uint32_t italic,
                              std::uint32_t underline, std::uint32_t strike_out, std::uint32_t charset,
                              std::uint32_t out_precision, std::uint32_t clip_precision,
                              std::uint32_t quality, std::uint32_t pitch_and_family,
                              const char* face) override;
    std::int32_t font_object_size(std::uint32_t font) override;
    std::uint32_t copy_font(std::uint32_t font) override;
    void delete_font(std::uint32_t font) override;
    std::uint32_t create_context(std::uint32_t ignored) override;
    std::uint32_t context_font(std::uint32_t dc, std::uint32_t font) override;
    void delete_context(std::uint32_t dc) override;
    std::int32_t text_extent_point(std::uint32_t dc, const char* text, std::int32_t length,
                                   std::int32_t* width, std::int32_t* height) override;
    std::int32_t draw_text(std::uint32_t dc, const char* text, std::int32_t length, qtwod::Rect* rect,
                           std::uint32_t format) override;
    std::int32_t text_metrics(std::uint32_t dc, qtwod::TextMetrics* out) override;
    void set_text_color(std::uint32_t dc, std::uint32_t colour) override;
    void set_back_color(std::uint32_t dc, std::uint32_t colour) override;
    void set_back_mode(std::uint32_t dc, std::int32_t mode) override;
    std::uint32_t last_error() override;

    // ---- What the session and the tests read.
    TwodText& text() { return text_; }
    korv3::GameEngine* engine() const { return engine_; }
    // The references held on a shared picture by that name; 0 when none is shared.
    std::int32_t image_count(const std::string& name) const;
    // The face and pixel size of a font handle; false for no font.
    bool describe_font(std::uint32_t handle, std::string& face, std::int32_t& size) const;

private:
    struct SharedImage {
        qimg::Image* image = nullptr;
        std::int32_t count = 0;
    };

    // The screen's width and height: the engine's 2D frame, or 640 by 480.
    void screen_size(std::int32_t& width, std::int32_t& height) const;
    // The picture of the screen as it was drawn, the pointer in it.
    qimg::Image* capture_screen_as_drawn(std::int32_t kind);
    // A surface handed out again at an address that was freed before.
    qimg::Image* handed_out(qimg::Image* surface);

    korv3::GameEngine* engine_;
    TwodText text_;
    std::map<std::string, SharedImage> images_;
    std::set<std::string> missing_;
    // Addresses of pictures this host freed, so that a second release is caught.
    std::set<const qimg::Image*> released_;
    // The all-key surface handed out for a 3D view over the 2D frame; null when none is.
    qimg::Image* view_surface_ = nullptr;
    // The last copy of the 2D screen kept as a dialog's saved screen or
    // background (kind 1) and its holders: the next such capture of the same
    // pixels is handed this copy again, so the shell screens made one after
    // another over the same screen keep one copy of it between them.
    qimg::Image* last_capture_ = nullptr;
    std::map<const qimg::Image*, std::int32_t> capture_holders_;
    // KV3_TRACE_MOUSE was set when the host was made, and the pointer reads so far.
    bool trace_mouse_ = false;
    std::uint64_t pointer_reads_ = 0;
};

// A new surface of width x height 16-bit pixels, all 0 (at least one pixel is
// allocated); null for a size that a surface cannot have or when memory runs out.
qimg::Image* new_surface16(std::int32_t width, std::int32_t height);

}  // namespace sdlfe
