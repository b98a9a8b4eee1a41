/*
 * Carries out the movie player's requests on the engine: streams, decoding, drawing, sound
 * buffers, keys and time. A stream is opened through the platform's video service or, failing
 * that, from an imported copy, and is kept in a map under an engine handle that the later stream
 * calls look up. A frame goes from codec_locate, which picks the video stream, through decompress
 * to stream_image, which gives the picture a handle, and draw_frame, which adds the band measured
 * for that frame. Measuring may run on a second thread, so calls on the video service are made
 * under one mutex.
 */
#include "korv3/engine/movies/fmv_host.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "draxel/qfmv/avi_state.h"
#include "draxel/qfmv/host.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qsnd/sound_play.h"
#include "draxel/qsnd/sound_state.h"
#include "draxel/qsnd/sound_wave.h"
#include "draxel/qtwod/host.h"
#include "draxel/qtwod/image.h"
#include "draxel/qvideo/movie_draw.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/movies/movie_stream.h"
#include "korv3/fmv/movie_shapes.h"
#include "korv3/fmvimport/imported_movie.h"
#include "platform/clock.h"
#include "platform/video_for_windows.h"

namespace korv3 {

namespace {

constexpr std::uint32_t kDisplayModeKey = 0x0072F348;
constexpr std::uint32_t kVids = platform::kStreamTypeVideo;
// The largest stream format kept from a movie's headers.
constexpr std::size_t kFormatCap = 1 << 16;

// Reads one 32-bit side from a bitmap header: offset 4 is the width, 8 the height. Both end within
// the first 12 bytes, so one length check covers the two offsets used here. A shorter format reads
// as 0, which usable_sides refuses.
std::int32_t format_side(const std::vector<std::uint8_t>& format, std::size_t offset) {
    std::int32_t v = 0;
    if (format.size() >= 12) std::memcpy(&v, format.data() + offset, 4);
    return v;
}

// The rows of a picture whose header gives `height`: a negative height is a
// top-down picture of that many rows. Taken in 64 bits, where the most
// negative 32-bit height has a magnitude too.
std::int64_t picture_rows(std::int32_t height) {
    // Widened before the sign is turned: -480 gives 480, and -2147483648 gives 2147483648, which
    // 32 bits could not hold.
    return height < 0 ? -static_cast<std::int64_t>(height) : height;
}

// Whether a movie's picture of these sides can be shown and measured.
bool usable_sides(std::int32_t width, std::int32_t height) {
    // Only the height may carry a sign: -480 is tested as 480 rows, while a negative width fails.
    const std::int64_t rows = picture_rows(height);
    return width > 0 && width <= qfmv::kAviMaxSide && rows > 0 && rows <= qfmv::kAviMaxSide;
}

// The frame rate a movie whose headers give no usable one is played at: the
// rate the shape store assumes for it.
constexpr std::uint32_t kDefaultFrameRate = 15;

// A line about a movie, said once a run for each movie and text.
void tell_movie_once(const std::string& line) {
    static std::mutex told_lock;
    static std::set<std::string> told;
    {
        const std::lock_guard<std::mutex> hold(told_lock);
        // The whole line is the key, so the same refusal is told once however often the movie is
        // tried, while another text about the same movie still gets through. The lock ends before
        // the printing.
        if (!told.insert(line).second) return;
    }
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

// The host installed while an engine is wired. It owns the open stream records and the shape
// store; the engine is borrowed and must outlive it, as the destructor still drops handles there.
class GameFmvHost final : public qfmv::Host {
public:
    // One opened stream, picture or sound. Once stream_open succeeds, exactly one source is set: a
    // nonzero service_handle for the video service, or `imported` with service_handle 0. The other
    // methods choose their path by testing service_handle against 0, so that value must never
    // stand for a service stream.
    struct Open {
        bool is_video = false;
        std::uint32_t service_handle = 0;
        std::unique_ptr<ImportedMovie> imported;
        std::vector<std::uint8_t> format;
        platform::AviStreamInfo info{};
        std::string shape_key;
    };

    explicit GameFmvHost(GameEngine* e) : engine(e) {}
    ~GameFmvHost() override {
        // The store first: its measuring thread may still be asking the service.
        store.reset();
        // The engine's handles refer to the records by address, so they are dropped before clear()
        // frees the records.
        for (auto& [handle, open] : streams) engine->drop_handle(open.get());
        streams.clear();
    }
    GameFmvHost(const GameFmvHost&) = delete;
    GameFmvHost& operator=(const GameFmvHost&) = delete;

    GameEngine* engine;
    // Owns the records, keyed by the engine handle that was given to the player.
    std::map<std::int32_t, std::unique_ptr<Open>> streams;
    // The video stream that decompress works on, borrowed from `streams`. codec_locate sets it;
    // codec_close and the release of that stream set it back to null.
    Open* current = nullptr;
    // Guards the video service, which the player and the measuring thread both call. It is taken
    // for one call at a time, so playback can get in between two steps of a long measurement. It
    // does not guard the other fields, so the measuring thread must keep away from them.
    std::mutex lock;
    // The key and playback state of the video opened last; draw_frame asks the store for bands
    // with them.
    std::string shape_key;
    MovieShapePlayback shape_state;
    // The picture that stream_image handed out last and its frame number. The picture is borrowed
    // from the playback record and is only compared by address in draw_frame.
    qfmv::AviPicture* shaped_image = nullptr;
    std::int32_t shaped_frame = -1;
    std::unique_ptr<MovieShapeStore> store;

    platform::VideoForWindows* service() const { return engine->platform().video; }

    MovieShapeStore& shapes() {
        // Made on first use, with its file at the write path. stream_release tests `store` itself
        // instead of calling this, so that closing a movie does not create a store.
        if (!store) store = std::make_unique<MovieShapeStore>(write_path("movie-shapes.txt"));
        return *store;
    }

    Open* open_of(std::int32_t handle) const {
        auto it = streams.find(handle);
        return it == streams.end() ? nullptr : it->second.get();
    }

    // The AVI file a script names, found among the game's files; empty without
    // a running video service.
    std::string avi_path(const char* name) {
        platform::VideoForWindows* video = service();
        if (video == nullptr || name == nullptr) return {};
        {
            const std::lock_guard<std::mutex> hold(lock);
            // A service that does not answer gives an empty path, which sends stream_open and
            // file_status on to the imported movies.
            if (!video->hello()) return {};
        }
        std::string s = name;
        // Script names may use backslashes and a leading dot folder: ".\movies\a.avi" becomes
        // "./movies/a.avi" and then "movies/a.avi". The slashes must be turned first, or the "./"
        // test would miss such a name.
        std::replace(s.begin(), s.end(), '\\', '/');
        while (s.size() > 1 && s.starts_with("./")) s.erase(0, 2);
        return find_game_file(s.c_str());
    }

    // ---- Slot 1 and the screen.
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        return engine->unported(name, args);
    }
    std::int32_t target_surface() override { return GameEngine::kSurfaceWork; }
    std::int32_t screen_width() override { return static_cast<std::int32_t>(engine->canvas_width()); }
    std::int32_t screen_height() override { return static_cast<std::int32_t>(engine->canvas_height()); }
    // The pitch is in bytes, two for each 16-bit pixel: a canvas 640 wide gives 1280.
    std::int32_t screen_pitch() override { return screen_width() * 2; }
    std::int32_t back_surface() override { return target_surface(); }
    std::int32_t back_pitch() override { return screen_pitch(); }
    std::int32_t back_width() override { return screen_width(); }
    std::int32_t back_height() override { return screen_height(); }
    std::int32_t page_mode() override { return static_cast<std::int32_t>(engine->old_read32(kDisplayModeKey)); }
    void begin_draw() override { engine->begin_draw16(); }
    void end_draw() override {}
    // The old video module's own surface is the same 16-bit screen here.
    void begin_back() override { engine->begin_draw16(); }
    void end_back() override {}
    void present(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) override {
        engine->present_screen16(a, b, c, d);
    }
    // The back surface is the target surface here, so there are no two surfaces to copy between.
    void copy_to_screen(const qfmv::Rect*, const qfmv::Rect*) override {}
    void copy_to_back(const qfmv::Rect*, const qfmv::Rect*) override {}
    // Draws whatever the handle names: a movie picture is tried first, then a loaded image, and
    // any other handle draws nothing. The frame description carries either 16-bit pixels or 8-bit
    // pixels with a palette, and the pointer for the other kind stays null.
    void draw_frame(std::int32_t image, std::int32_t, const qfmv::Rect*, const qfmv::Rect* to) override {
        if (to == nullptr) return;
        std::int32_t band_top = -1, band_bottom = -1;
        qvid::FrameImage frame;
        if (auto* picture = engine->object_for_handle<qfmv::AviPicture>(static_cast<ObjectHandle>(image))) {
            // shaped_frame belongs only to the picture that stream_image handed out last, so no
            // other picture may take a band from it. When the store has no rows for the frame,
            // both edges go back to -1, the values a plain image is drawn with.
            if (picture == shaped_image &&
                !shapes().rows_for_frame(shape_key, shape_state, shaped_frame, band_top, band_bottom)) {
                band_top = band_bottom = -1;
            }
            frame = {picture->width, picture->height, picture->pitch, picture->pixels, nullptr, nullptr};
        } else if (auto* img = engine->object_for_handle<qimg::Image>(static_cast<ObjectHandle>(image))) {
            const bool wide = img->depth() == 2;
            frame = {img->width,
                     img->height,
                     img->width,
                     wide ? reinterpret_cast<const std::uint16_t*>(img->pixels) : nullptr,
                     wide ? nullptr : img->pixels,
                     reinterpret_cast<const std::uint16_t*>(img->palette)};
            // An 8-bit pixel can index up to 255, so a shorter palette could be read past its end;
            // such an image is not drawn.
            if (!wide && (img->palette == nullptr || img->palette_entries < 256)) return;
        } else {
            return;
        }
        // The player's rectangle holds a position and a size, while this call takes edges: x 10
        // with width 300 gives 10 and 310.
        engine->draw_frame16(frame, to->x, to->y, to->x + to->width, to->y + to->height, band_top, band_bottom);
    }
    // The fade: the facade's tint over the whole screen (slot 231), at once
    // in hardware mode, else laid over the 16-bit screen by its fade (slot 238).
    void tint(std::uint16_t colour, const qfmv::Rect*, double strength) override {
        engine->tint_rect(colour, 0, static_cast<float>(std::clamp(strength, 0.0, 1.0)));
    }
    void apply_overlay() override { engine->apply_fade(); }

    std::int32_t grab_screen(std::int32_t value) override { return engine->save_picture(value); }
    void scene_begin() override { engine->scene_begin(); }
    void scene_flush() override { engine->flush_polygons(); }
    void scene_end() override { engine->scene_end(); }
    void set_target(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void screen_size(std::int32_t* w, std::int32_t* h) override {
        if (w != nullptr) *w = screen_width();
        if (h != nullptr) *h = screen_height();
    }
    void blit_image(std::int32_t image, std::int32_t x, std::int32_t y, std::int32_t mode,
                    const qfmv::Rect* clip) override {
        // An engine surface (a saved still of the screen) is drawn whole.
        if (engine->pictures().count(image) != 0) {
            engine->restore_picture(image, x, y, mode, 0);
            return;
        }
        qimg::Image* img = engine->object_for_handle<qimg::Image>(static_cast<ObjectHandle>(image));
        if (img == nullptr) return;
        qtwod::Rect r{};
        // Turned from position and size into edges. A null clip is passed on as null below, not as
        // this empty rectangle.
        if (clip != nullptr) r = qtwod::Rect{clip->x, clip->y, clip->x + clip->width, clip->y + clip->height};
        qtwod::current_host()->draw_picture(img, x, y, mode, clip != nullptr ? &r : nullptr);
    }
    void blur_pass(const qfmv::Rect* area, std::int32_t kind) override {
        qvid::BlurRect r{};
        if (area != nullptr) r = {area->x, area->y, area->x + area->width, area->y + area->height};
        const qvid::BlurRect* p = area != nullptr ? &r : nullptr;
        if (kind == 1) {
            qvid::blur_horizontal(p);
        } else if (kind == 2) {
            qvid::blur_vertical(p);
        } else {
            qvid::blur_both(p);
        }
    }

    // ---- Images and sounds.
    std::int32_t load_image(const char* name) override {
        // The player gets a handle instead of the pointer, and 0 when the image could not be
        // loaded.
        qimg::Image* img = qtwod::current_host()->load_image(name);
        return img != nullptr ? static_cast<std::int32_t>(engine->handle_for(img)) : 0;
    }
    void free_image(std::int32_t image) override {
        // The number may be an entry of the engine's picture table or an image handle. The table
        // is asked first, as in blit_image, so that both methods read the same number the same
        // way.
        if (engine->pictures().count(image) != 0) {
            engine->drop_picture(image);
            return;
        }
        if (qimg::Image* img = engine->object_for_handle<qimg::Image>(static_cast<ObjectHandle>(image))) {
            // The handle goes before the image does, so no handle is left naming a released image.
            engine->drop_handle(img);
            qtwod::current_host()->release_image(img);
        }
    }
    void set_image_path(const char* path) override {
        if (path != nullptr) qtwod::current_host()->add_image_path(path);
    }
    void sound_group(const char* name) override { (void)engine->load_sound_bank(name); }
    std::int32_t sound_state() override { return static_cast<std::int32_t>(engine->pause_sounds()); }
    void restore_sound_state(std::int32_t value) override {
        engine->stop_sound_list(static_cast<std::uint32_t>(value));
    }
    std::int32_t load_sound(const char* name) override { return static_cast<std::int32_t>(engine->find_sound(name)); }
    std::int32_t play_sound(std::int32_t sound, float level) override {
        const auto h = static_cast<ObjectHandle>(sound);
        qsnd::Playable* playable = engine->object_for_handle<qsnd::Playable>(h);
        // The handle is looked up as a Playable first and then as a Sound, since either can be
        // started. The result is a handle to the playing instance, which differs from the sound's
        // own handle, or 0 when nothing plays.
        if (playable == nullptr) playable = engine->object_for_handle<qsnd::Sound>(h);
        if (playable == nullptr) return 0;
        qsnd::InstanceHead* playing = qsnd::play(playable, level);
        return playing != nullptr ? static_cast<std::int32_t>(engine->handle_for(playing)) : 0;
    }
    void stop_sound(std::int32_t voice) override { engine->stop_sound(static_cast<std::uint32_t>(voice)); }

    // ---- Keys, files and the clock.
    void clear_keys() override { engine->flush_keyboard(); }
    std::int32_t key_down(std::int32_t scan_code) override { return engine->key_down(scan_code); }
    std::int32_t file_status(const char* path) override {
        // The AVI file is looked for before the imported copy, the same order as in stream_open.
        // Either one counts as present with 0, and -1 means that neither was found.
        if (!avi_path(path).empty()) return 0;
        return imported_movie_base(path).empty() ? -1 : 0;
    }
    // The time in seconds, from the first source present: the test clock, the fixed-step clock,
    // then the platform's clock; without any of them it stays at 0. Milliseconds are scaled in
    // single precision, so 1500 gives about 1.5.
    double time() override {
        std::uint32_t ms = 0;
        // A movie viewed without sound runs on the fixed-step clock, which
        // advances a sixtieth of a second at each reading; the silent sound
        // output reads the same time without advancing it.
        if (engine->movie_test_clock) {
            ms = engine->movie_test_clock();
        } else if (platform::Clock* step = engine->platform().step_clock) {
            ms = static_cast<std::uint32_t>(step->ticks_ms());
        } else if (platform::Clock* clock = engine->platform().clock) {
            ms = static_cast<std::uint32_t>(clock->ticks_ms());
        } else {
            return 0.0;
        }
        return static_cast<double>(static_cast<float>(ms) * 0.001f);
    }

    // ---- The AVI stream and codec calls.
    void avi_init() override {}
    void avi_exit() override {}

    // Opens the picture or the sound of a movie, as `type` asks; any type other than the video one
    // is handled as sound. On failure it returns -1 with *out left at 0 and no record kept; on
    // success *out is the handle for the other stream calls.
    std::int32_t stream_open(std::int32_t* out, const char* name, std::int32_t type) override {
        if (out != nullptr) *out = 0;
        auto open = std::make_unique<Open>();
        const auto stream_type = static_cast<std::uint32_t>(type);
        open->is_video = stream_type == kVids;
        const std::string path = avi_path(name);
        bool served = false;
        if (!path.empty()) {
            platform::VideoForWindows* video = service();
            std::int32_t handle = 0;
            std::int32_t result = 0;
            {
                const std::lock_guard<std::mutex> hold(lock);
                result = video->open(path, stream_type, handle);
            }
            // A handle of 0 is refused even with a good result, because a service_handle of 0
            // marks an imported stream everywhere else.
            if (result == platform::kAviOk && handle != 0) {
                std::int32_t info_result = 0;
                {
                    const std::lock_guard<std::mutex> hold(lock);
                    (void)video->format(handle, open->format);
                }
                {
                    const std::lock_guard<std::mutex> hold(lock);
                    // The result is not tested. The record starts zeroed, so if the call leaves it
                    // untouched, a video stream still gets a frame rate from the check of rate and
                    // scale below.
                    info_result = video->info(handle, open->info);
                }
                (void)info_result;
                // Only the tail is cut off; the sides at offsets 4 and 8 stay in place for the
                // checks below.
                if (open->format.size() > kFormatCap) open->format.resize(kFormatCap);
                open->service_handle = static_cast<std::uint32_t>(handle);
                served = true;
            }
        }
        std::string source = path;
        if (!served) {
            open->service_handle = 0;
            const std::string base = imported_movie_base(name);
            open->imported = ImportedMovie::open(base, stream_type);
            if (!open->imported) return -1;
            const bool video = open->is_video;
            // Filled from the import into the same two fields that the service fills, so
            // stream_format and stream_info need not know where a stream came from.
            open->format = video ? open->imported->video_format : open->imported->audio_format;
            open->info = video ? open->imported->video_info : open->imported->audio_info;
            source = base;
        }
        // Only a video format starts with a bitmap header; a sound format has no sides to test and
        // no frames to measure.
        if (open->is_video) {
            // Differs from the old game: a movie whose picture has no usable
            // size is refused (its sides would overflow the frame's arithmetic).
            const std::int32_t width = format_side(open->format, 4);
            const std::int32_t height = format_side(open->format, 8);
            if (open->format.size() < 12 || !usable_sides(width, height)) {
                if (served) {
                    const std::lock_guard<std::mutex> hold(lock);
                    // The record does not release its service stream by itself and is not in
                    // `streams` yet, so the stream must be given back here. An imported movie goes
                    // with the record.
                    service()->release(static_cast<std::int32_t>(open->service_handle));
                }
                tell_movie_once("kv3: movie " + source + " refused: its picture is " + std::to_string(width) +
                                " x " + std::to_string(height) + " pixels, not 1 to " +
                                std::to_string(qfmv::kAviMaxSide) + " a side\n");
                return -1;
            }
            // Differs from the old game: a movie without a usable frame time
            // (a rate or scale of 0, or below one frame a second) would stay on
            // its first frame for good; it is played at the default rate.
            if (open->info.scale == 0 || open->info.rate / open->info.scale == 0) {
                tell_movie_once("kv3: movie " + source + " has no usable frame rate (rate " +
                                std::to_string(open->info.rate) + ", scale " +
                                std::to_string(open->info.scale) + "); played at " +
                                std::to_string(kDefaultFrameRate) + " frames a second\n");
                open->info.rate = kDefaultFrameRate;
                open->info.scale = 1;
            }
            shape_open(*open, source, !path.empty() && served);
        }
        // The handle stands for the record's address, which stays the same when the unique_ptr is
        // moved into the map below.
        const auto handle = static_cast<std::int32_t>(engine->handle_for(open.get()));
        if (out != nullptr) *out = handle;
        streams[handle] = std::move(open);
        return 0;
    }

    // Makes this the movie whose bands draw_frame asks for, starts its playback state afresh and
    // hands the store a way to measure it. A video opened later replaces the key and state.
    void shape_open(Open& open, const std::string& source, bool is_avi) {
        const std::int32_t width = format_side(open.format, 4);
        const std::int32_t height = format_side(open.format, 8);
        open.shape_key = movie_shape_key(source, open.info.length, width, height);
        shape_key = open.shape_key;
        shape_state = MovieShapePlayback{};
        // A whole division again: 30000 over 1001 gives 29.0, not 29.97.
        const double rate =
            open.info.scale != 0 ? static_cast<double>(open.info.rate / open.info.scale) : 15.0;
        // The callback can run after this method has returned, so it holds its own copies of the
        // source and the flag. It also holds `this`, which is why the destructor ends the store
        // before anything else.
        MovieScanCallback scan = [this, source, is_avi](const std::function<bool()>& go_on,
                                                        std::vector<MovieFrameScan>& scans, std::int32_t& w,
                                                        std::int32_t& h) {
            return scan_stream(source, is_avi, go_on, scans, w, h);
        };
        shapes().open(open.shape_key, rate, std::move(scan), engine->measure_before_playing);
    }

    // Runs on the measuring thread: only the video service and the go-on check.
    bool scan_stream(const std::string& source, bool is_avi, const std::function<bool()>& go_on,
                     std::vector<MovieFrameScan>& scans, std::int32_t& out_width, std::int32_t& out_height) {
        // An imported movie is scanned from its own files, without the video service or its lock.
        // For an AVI the rest of this method decodes each frame to 16 bits and adds one scan for
        // each.
        if (!is_avi) return imported_movie_scan(source, scans, out_width, out_height, go_on);
        platform::VideoForWindows* video = service();
        if (video == nullptr) return false;
        if (go_on && !go_on()) return false;
        // The measurement opens a service stream of its own, so it does not use the handle that
        // playback reads from.
        std::int32_t handle = 0;
        std::vector<std::uint8_t> format;
        platform::AviStreamInfo info{};
        std::int32_t length = 0;
        {
            const std::lock_guard<std::mutex> hold(lock);
            if (video->open(source, kVids, handle) != platform::kAviOk || handle == 0) return false;
        }
        {
            const std::lock_guard<std::mutex> hold(lock);
            (void)video->format(handle, format);
        }
        {
            const std::lock_guard<std::mutex> hold(lock);
            (void)video->info(handle, info);
        }
        {
            const std::lock_guard<std::mutex> hold(lock);
            length = video->length(handle);
        }
        std::int32_t width = 0, height = 0;
        bool ok = false;
        // A full bitmap header is 40 bytes. With less, the sides stay 0 and nothing is decoded,
        // yet the method still goes on to release the stream.
        if (format.size() >= 40) {
            width = format_side(format, 4);
            height = format_side(format, 8);
            ok = usable_sides(width, height);
            // From here on the height is a plain row count, -480 having become 480. The cast fits
            // because usable_sides has limited the rows.
            height = ok ? static_cast<std::int32_t>(picture_rows(height)) : 0;
        }
        if (ok) {
            // The output header starts as a copy of the movie's own, in a buffer of at least 108
            // bytes so that the masks written at offsets 40 to 52 have room. A 40-byte format
            // gives 108 bytes, the last 68 of them zero.
            std::vector<std::uint8_t> out(std::max<std::size_t>(std::min(format.size(), kFormatCap), 108), 0);
            std::copy_n(format.begin(), std::min(format.size(), out.size()), out.begin());
            const auto put = [&out](std::size_t at, std::uint32_t v) { std::memcpy(out.data() + at, &v, 4); };
            put(0, static_cast<std::uint32_t>(out.size()));
            const std::uint16_t bits = 16;
            std::memcpy(out.data() + 14, &bits, 2);
            // Compression 3 says that the colour masks are given in the header, here 5, 6 and 5
            // bits for red, green and blue. movie_frame_scan below is given the same three masks,
            // so the two places must change together.
            put(16, 3);
            put(32, 0);
            put(40, 0xF800);
            put(44, 0x07E0);
            put(48, 0x001F);
            put(52, 0);
            // A negative height asks for rows from the top down, so that the first row in `pixels`
            // is the top of the picture.
            put(8, static_cast<std::uint32_t>(-height));
            // The image size in bytes, with the width rounded up to four pixels: 321 by 240 gives
            // 324 * 240 * 2 = 155520.
            put(20, ((static_cast<std::uint32_t>(width) + 3u) & ~3u) * static_cast<std::uint32_t>(height) * 2u);
            // Rounds the row up to eight bytes; adding 6 is enough because width * 2 is even. A
            // width of 321 gives 642 + 6 = 648, the same row length as 324 pixels in the size
            // above, and 320 stays at 640.
            const std::int32_t pitch = (width * 2 + 6) & ~7;
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height));
            // Differs from the old game: the suggested size is capped before it is allocated.
            const std::uint32_t compressed = info.suggested_buffer_size != 0
                                                 ? std::min(info.suggested_buffer_size, qfmv::kAviBufferCap)
                                                 : 0x100000u;
            std::vector<std::uint8_t> frame(compressed);
            // Frames are decoded in order into the same buffer, since a frame between key frames
            // builds on the one before it. A length of 0 or less leaves the loop at once with no
            // scans and `ok` still true.
            for (std::int32_t i = 0; ok && i < length; ++i) {
                // Asked before each frame, so a measurement that is no longer wanted ends within a
                // frame instead of running through the movie.
                if (go_on && !go_on()) {
                    ok = false;
                    break;
                }
                std::int32_t decoded = -1;
                {
                    const std::lock_guard<std::mutex> hold(lock);
                    if (video->read(handle, i, 1, frame.data(), static_cast<std::int32_t>(frame.size())) != 0) {
                        // Leaving through `ok` and break, not return, lets the lock go and still
                        // reaches the release after the loop.
                        ok = false;
                        break;
                    }
                }
                std::int32_t key = 0;
                {
                    const std::lock_guard<std::mutex> hold(lock);
                    key = video->find(handle, i, 0x14);
                }
                {
                    const std::lock_guard<std::mutex> hold(lock);
                    // The flags are 0 only when the lookup answered with frame i itself; any other
                    // answer passes the frame on as one that depends on earlier frames.
                    decoded = video->decompress(handle, key == i ? 0u : 0x08000000u, out.data(),
                                                static_cast<std::int32_t>(out.size()), pixels.data(),
                                                static_cast<std::int32_t>(pixels.size()));
                }
                if (decoded != 0) {
                    ok = false;
                    break;
                }
                // Added only after a good decode, so entry i belongs to frame i. After an early
                // stop the list holds only the front of the movie, and the false result tells the
                // caller so.
                scans.push_back(movie_frame_scan(pixels.data(), width, height, pitch, 0xF800, 0x07E0, 0x001F));
            }
        }
        {
            const std::lock_guard<std::mutex> hold(lock);
            // Every path since the successful open comes through here, including a refused size
            // and a stopped scan.
            video->release(handle);
        }
        out_width = width;
        out_height = height;
        return ok;
    }

    std::int32_t stream_format(std::int32_t stream, void* buffer, std::int32_t* size) override {
        Open* open = open_of(stream);
        if (open == nullptr) return -1;
        if (size == nullptr) return 0;
        const auto have = static_cast<std::int32_t>(open->format.size());
        // Asked in two steps: with a null buffer the size is reported, and with a buffer at most
        // *size bytes are copied. For a 44-byte format and a *size of 40, 40 bytes are copied; a
        // negative *size copies none.
        if (buffer == nullptr) {
            *size = have;
        } else {
            std::memcpy(buffer, open->format.data(), static_cast<std::size_t>(std::min(have, std::max(*size, 0))));
        }
        return 0;
    }

    std::int32_t stream_length(std::int32_t stream) override {
        Open* open = open_of(stream);
        if (open == nullptr) return 0;
        // An imported movie answers from the info noted at opening; a service stream is asked each
        // time, under the lock.
        if (open->service_handle == 0) return static_cast<std::int32_t>(open->info.length);
        platform::VideoForWindows* video = service();
        if (video == nullptr) return 0;
        const std::lock_guard<std::mutex> hold(lock);
        return video->length(static_cast<std::int32_t>(open->service_handle));
    }

    std::int32_t stream_info(std::int32_t stream, void* info, std::int32_t size) override {
        Open* open = open_of(stream);
        if (open == nullptr) return -1;
        // Copies no more than the caller's size or the record's, whichever is smaller, so a caller
        // with a shorter structure gets the front part.
        if (info != nullptr && size > 0)
            std::memcpy(info, &open->info, std::min<std::size_t>(sizeof open->info, static_cast<std::size_t>(size)));
        return 0;
    }

    std::int32_t stream_read(std::int32_t stream, std::int32_t start, std::int32_t count, void* buffer,
                             std::int32_t bytes) override {
        Open* open = open_of(stream);
        if (open == nullptr) return -1;
        // `imported` is set whenever service_handle is 0, so it needs no test here. The result of
        // either source is passed back unchanged, and -1 also stands for an unknown handle.
        if (open->service_handle == 0) return open->imported->read(start, count, buffer, bytes);
        platform::VideoForWindows* video = service();
        if (video == nullptr) return -1;
        const std::lock_guard<std::mutex> hold(lock);
        return video->read(static_cast<std::int32_t>(open->service_handle), start, count, buffer, bytes);
    }

    std::int32_t find_sample(std::int32_t stream, std::int32_t position, std::int32_t flags) override {
        Open* open = open_of(stream);
        if (open == nullptr) return -1;
        if (open->service_handle == 0) return open->imported->find_sample(position, flags);
        platform::VideoForWindows* video = service();
        if (video == nullptr) return -1;
        const std::lock_guard<std::mutex> hold(lock);
        return video->find(static_cast<std::int32_t>(open->service_handle), position, flags);
    }

    void stream_release(std::int32_t stream) override {
        auto it = streams.find(stream);
        if (it == streams.end()) return;
        Open* open = it->second.get();
        // `current` points into `streams`, so it must be cleared before the erase below, or the
        // next decompress would use a freed record.
        if (open == current) current = nullptr;
        if (open->is_video && store) store->release();
        if (open->service_handle != 0) {
            if (platform::VideoForWindows* video = service()) {
                const std::lock_guard<std::mutex> hold(lock);
                video->release(static_cast<std::int32_t>(open->service_handle));
            }
        }
        // The handle is dropped while the record still exists; the erase then frees the record
        // together with its imported movie.
        engine->drop_handle(open);
        streams.erase(it);
    }

    std::int32_t codec_locate(std::int32_t, std::int32_t, const void*, const qfmv::BitmapInfoHeader*,
                              std::int32_t) override {
        current = nullptr;
        // The codec arguments are ignored. The map runs in rising handle order and the last video
        // wins: with videos under 5 and 9, the one under 9 is taken. The answer 1 stands for a
        // codec and 0 for none.
        for (auto& [handle, open] : streams)
            if (open->is_video) current = open.get();
        return current != nullptr ? 1 : 0;
    }
    std::int32_t codec_message(std::int32_t, std::int32_t, const void*, const void*) override { return 0; }

    std::int32_t decompress(std::int32_t, std::int32_t flags, const qfmv::BitmapInfoHeader*, const void*,
                            const qfmv::BitmapInfoHeader* output, void* pixels) override {
        // Needs an earlier codec_locate that found a video, and takes only 16-bit output;
        // otherwise it returns -1 and leaves the pixels alone.
        if (current == nullptr || output == nullptr || output->bit_count != 16) return -1;
        const std::int32_t width = std::clamp(output->width, 0, qfmv::kAviMaxSide);
        const std::int32_t height = std::min(output->height < 0 ? -output->height : output->height, qfmv::kAviMaxSide);
        // The same rounding to eight bytes as in scan_stream: a width of 322 takes 644 bytes,
        // padded to 648.
        const std::int32_t pitch = (width * 2 + 6) & ~7;
        if (current->service_handle == 0) {
            // The imported decoder is told the current pixel format's masks directly, while the
            // service reads its output format from the header it is given.
            const qvid::ChannelMasks& m = qvid::pixel_format();
            return current->imported->decode_frame(pixels, width, height, pitch, static_cast<std::uint32_t>(m.red),
                                                   static_cast<std::uint32_t>(m.green),
                                                   static_cast<std::uint32_t>(m.blue));
        }
        platform::VideoForWindows* video = service();
        if (video == nullptr) return -1;
        // Differs from the old game: the three masks are counted beside a plain
        // 40-byte header only; a 108-byte header already holds them, and adding
        // 12 there read past the end of the playback record's format.
        const std::int32_t header_size =
            static_cast<std::int32_t>(output->size) + (output->compression == 3 && output->size == 40 ? 12 : 0);
        const std::lock_guard<std::mutex> hold(lock);
        // The last argument is the room in the picture: the padded row length times the limited
        // row count.
        return video->decompress(static_cast<std::int32_t>(current->service_handle),
                                 static_cast<std::uint32_t>(flags), output, header_size, pixels, pitch * height);
    }
    // Forgets the chosen stream only; the stream itself stays open until stream_release.
    void codec_close(std::int32_t) override { current = nullptr; }
    std::uint16_t screen_bits() override { return 16; }

    // ---- Movie pictures and sound buffers.
    std::int32_t stream_image(void* playback) override {
        if (playback == nullptr) return 0;
        // The player must pass its AviState here. The picture lies inside that record, so the
        // handle returned below is of use only while the record exists.
        auto* record = static_cast<qfmv::AviState*>(playback);
        engine->movie_frames_drawn += 1;
        engine->movie_last_frame = record->current_frame;
        engine->movie_frame_count = static_cast<std::int32_t>(record->frame_count);
        // Noted for the draw_frame that follows, which recognises the picture by this address and
        // looks up the band for this frame.
        shaped_image = &record->picture;
        shaped_frame = record->current_frame;
        return static_cast<std::int32_t>(engine->handle_for(&record->picture));
    }
    std::int32_t create_sound_buffer(const void* format, const void* data, std::int32_t bytes) override {
        if (format == nullptr || bytes <= 0) return 0;
        qsnd::PrimaryFormat pcm;
        // Copied into a local record first, so `format` must have at least that many readable
        // bytes.
        std::memcpy(&pcm, format, sizeof pcm);
        qsnd::Sound* sound = qsnd::create_stream_buffer(&pcm, data, static_cast<std::uint32_t>(bytes));
        return sound != nullptr ? static_cast<std::int32_t>(engine->handle_for(sound)) : 0;
    }
    std::int32_t lock_sound_buffer(std::int32_t buffer, std::int32_t offset, std::int32_t bytes, void** part1,
                                   std::int32_t* bytes1, void** part2, std::int32_t* bytes2) override {
        // The outputs are cleared before any test, so a caller whose lock is refused finds null
        // parts of 0 bytes and not old values.
        if (part1 != nullptr) *part1 = nullptr;
        if (bytes1 != nullptr) *bytes1 = 0;
        if (part2 != nullptr) *part2 = nullptr;
        if (bytes2 != nullptr) *bytes2 = 0;
        qsnd::Sound* sound = engine->object_for_handle<qsnd::Sound>(static_cast<ObjectHandle>(buffer));
        if (sound == nullptr || offset < 0 || bytes < 0) return 0;
        std::uint32_t s1 = 0, s2 = 0;
        const std::int32_t r = qsnd::lock_stream(sound, static_cast<std::uint32_t>(offset),
                                                 static_cast<std::uint32_t>(bytes), part1, &s1, part2, &s2);
        if (bytes1 != nullptr) *bytes1 = static_cast<std::int32_t>(s1);
        if (bytes2 != nullptr) *bytes2 = static_cast<std::int32_t>(s2);
        return r;
    }
    void unlock_sound_buffer(std::int32_t buffer, void* part1, std::int32_t bytes1, void* part2,
                             std::int32_t bytes2) override {
        // Negative sizes become 0 before the cast, where -1 would turn into 4294967295 bytes.
        if (qsnd::Sound* sound = engine->object_for_handle<qsnd::Sound>(static_cast<ObjectHandle>(buffer)))
            (void)qsnd::unlock_stream(sound, part1, static_cast<std::uint32_t>(std::max(bytes1, 0)), part2,
                                      static_cast<std::uint32_t>(std::max(bytes2, 0)));
    }
    std::int32_t sound_position(std::int32_t buffer) override {
        qsnd::Sound* sound = engine->object_for_handle<qsnd::Sound>(static_cast<ObjectHandle>(buffer));
        return sound != nullptr ? qsnd::stream_position(sound) : 0;
    }
    void release_sound_buffer(std::int32_t buffer) override {
        qsnd::Sound* sound = engine->object_for_handle<qsnd::Sound>(static_cast<ObjectHandle>(buffer));
        if (sound == nullptr) return;
        // As with images, the handle goes first, so it never names a freed buffer.
        engine->drop_handle(sound);
        qsnd::free_stream_buffer(sound);
    }
};

// The host made by the last install, owned here; null when none is installed.
GameFmvHost* g_installed = nullptr;

}  // namespace

void fmv_host_install(GameEngine* engine) {
    if (engine != nullptr) {
        auto* made = new GameFmvHost(engine);
        GameFmvHost* earlier = g_installed;
        g_installed = made;
        qfmv::set_host(made);
        qtwod::set_movie_opener(&open_movie_stream);
        // The earlier host is deleted only after the new one has taken its place, so the player
        // never holds a pointer to a deleted host.
        delete earlier;
        return;
    }
    // Without an engine both links are taken away before the host they lead to is deleted.
    qtwod::set_movie_opener(nullptr);
    qfmv::set_host(nullptr);
    delete g_installed;
    g_installed = nullptr;
}

void fmv_host_teardown() {
    if (g_installed == nullptr) return;
    // If another host has been set since the install, it and the movie opener stay as they are.
    // The host made here is deleted in either case, and a second call finds null and does nothing.
    if (qfmv::host() == g_installed) {
        qfmv::set_host(nullptr);
        qtwod::set_movie_opener(nullptr);
    }
    delete g_installed;
    g_installed = nullptr;
}

}  // namespace korv3
