// The end of each frame: the scene target scaled into the window's next image
// with the editor's windows and the setup menu's picture on top, or saved as a
// screenshot instead; frame readback, the held frame under the menus, the
// diagnostics, and the release of everything the renderer holds.

#include <SDL3/SDL.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/os/regular_file.h"
#include "platform/printf_check.h"
#include "sdlfe/render/frame_report.h"
#include "sdlfe/render/render3d.h"

#include "platform/os/utf8_path.h"
#include "sdlfe/render/pipeline_base.h"

namespace sdlfe {

namespace {

// Formats like printf into a string. The first try goes to the stack buffer; vsnprintf returns the
// length the whole text needs without its terminator, so 1023 characters still fit and 1024 take
// the second, exact try. A formatting error gives an empty string.
KV3_PRINTF_CHECK(1, 2) std::string text_of(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) {
        return {};
    }
    if (static_cast<std::size_t>(n) < sizeof buffer) {
        return std::string(buffer, static_cast<std::size_t>(n));
    }
    // One character more than the text, because vsnprintf also writes a terminator, which the
    // resize below cuts off again. The argument list was used up by the first try and has to be
    // started anew.
    std::string long_text(static_cast<std::size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(long_text.data(), long_text.size(), format, args);
    va_end(args);
    long_text.resize(static_cast<std::size_t>(n));
    return long_text;
}

// Counts in units of 1024 * 1024 bytes: 3145728 bytes give 3.0.
double mib(std::uint64_t bytes) {
    return static_cast<double>(bytes) / 1048576.0;
}

// A float offset cut to a whole number, or false when it is not a sensible one.
bool whole_offset(float value, std::int64_t& out) {
    // The cast of a NaN, an infinity or a value outside the integer's range would be undefined, so
    // these are turned away first. The bound also keeps the sums made with the offset small. The
    // cast cuts towards zero: -2.7 becomes -2.
    if (!std::isfinite(value) || std::fabs(value) > 1.0e9f) {
        return false;
    }
    out = static_cast<std::int64_t>(value);
    return true;
}

// KV3_GPU_COUNT, read once per process.
std::int64_t gpu_count_every() {
    // The static is set at the first call, so a later change of the environment variable has no
    // effect.
    static const std::int64_t every = parse_gpu_count(std::getenv("KV3_GPU_COUNT"));
    return every;
}

// The failures of frame readback share one count per process.
ReadbackFailures& readback_failures() {
    static ReadbackFailures failures;
    return failures;
}

}  // namespace

// ---------------------------------------------------------------------------
// The arithmetic (frame_report.h).

std::string SlowFrames::feed(std::uint64_t before_wait, std::uint64_t now, std::uint64_t frequency) {
    // Adds one shown frame to the running block and returns a report line when a full block was
    // slow, else an empty string. A `last` of 0 means that no frame was seen yet: the first call
    // only notes the time, as there is no earlier frame to measure from. `before_wait` is the
    // moment the wait for the window's image began, so the wait is a part of the frame's time.
    if (last != 0) {
        // The times are unsigned: a counter that stepped back would wrap to a huge difference, so
        // it counts as 0.
        frame_sum += now >= last ? now - last : 0;
        wait_sum += now >= before_wait ? now - before_wait : 0;
        ++frames;
        last = now;
        if (frames < kBlock) {
            return {};
        }
    } else {
        last = now;
        if (frames < kBlock) {
            return {};
        }
    }
    std::string line;
    if (frequency > 0 && frames > 0) {
        const double f = static_cast<double>(frequency);
        // Ticks to milliseconds per frame. With 1000000 ticks a second, 3000000 ticks over 100
        // frames are 30 ms each; that is above 25, so the line is made and tells 33.3 frames a
        // second.
        const double average_frame = static_cast<double>(frame_sum) * 1000.0 / f / frames;
        const double average_wait = static_cast<double>(wait_sum) * 1000.0 / f / frames;
        if (average_frame > 25.0 && reports < kMaxReports) {
            line = text_of(
                "kv3: slow frames: %d shown at %.1f a second (%.1f ms each: %.1f ms the game's own "
                "work, %.1f ms waiting for the window's next image)\n",
                frames, 1000.0 / average_frame, average_frame, average_frame - average_wait, average_wait);
            ++reports;
        }
    }
    // The block starts again whether or not a line was made. `last` is kept, so the first frame of
    // the next block is measured from this one, and `reports` is kept, so the limit holds over all
    // blocks.
    frame_sum = 0;
    wait_sum = 0;
    frames = 0;
    return line;
}

// Reads the leading decimal number: "12abc" gives 12, while null and text without a number give 0.
// A negative number is passed on as it is, since gpu_count_due takes everything below 1 as
// switched off.
std::int64_t parse_gpu_count(const char* value) {
    if (value == nullptr) {
        return 0;
    }
    char* end = nullptr;
    const long long n = std::strtoll(value, &end, 10);
    if (end == value) {
        return 0;
    }
    return n;
}

// Tells whether this frame gets a count line. The counter moves only while counting is on, and
// `frame` receives the number before the step: with `every` at 3, frames 0, 3 and 6 are due. When
// counting is off, `frame` is left untouched.
bool gpu_count_due(std::int64_t every, std::uint64_t& frame_counter, std::uint64_t& frame) {
    if (every < 1) {
        return false;
    }
    frame = frame_counter++;
    return frame % static_cast<std::uint64_t>(every) == 0;
}

// Order and types of the arguments must follow the format exactly. The 64-bit counters are cast
// because %llu expects unsigned long long, which need not be the same type on each platform.
std::string gpu_count_line(const GpuCounts& c) {
    return text_of(
        "kv3: GPU count: frame %llu, %zu textures alive of %zu made, %.1f MB; pipelines %zu, samplers "
        "%zu; since the last: %llu scenes in %llu passes, %llu uploads (%.1f MB), %llu readbacks, %llu "
        "holds; vertex "
        "buffer %.1f MB, staging %.1f + %.1f MB; process %.0f MB; %llu upload batches; open files %s\n",
        static_cast<unsigned long long>(c.frame), c.textures_alive, c.textures_made, mib(c.texture_bytes),
        c.pipelines, c.samplers, static_cast<unsigned long long>(c.scenes),
        static_cast<unsigned long long>(c.passes), static_cast<unsigned long long>(c.uploads),
        mib(c.upload_bytes), static_cast<unsigned long long>(c.readbacks),
        static_cast<unsigned long long>(c.holds), mib(c.vertex_buffer_bytes), mib(c.staging_bytes),
        mib(c.vertex_transfer_bytes),
        // No figure for the process's memory is computed.
        0.0, static_cast<unsigned long long>(c.upload_batches),
        c.open_files.empty() ? "unknown" : c.open_files.c_str());
}

// Finds where in the image the scene goes. Without a border the whole image is taken and no clear
// is asked for. With one, `clear` tells the caller to blacken the image first: for a 1920 x 1080
// image and an area of 1440 x 1080 at 240, 0, the result is x 240, width 1440, clear on.
BlitDestination blit_destination(const WindowFrame* frame, std::uint32_t width, std::uint32_t height) {
    BlitDestination d;
    d.width = width;
    d.height = height;
    const SceneArea a = scene_area(frame, static_cast<float>(width), static_cast<float>(height));
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    if (a.x > 0.0f || a.y > 0.0f || a.width < w || a.height < h) {
        // The area lies inside the image by construction; the clamps only keep
        // a blit from ever reaching outside it.
        const float x = std::clamp(a.x, 0.0f, w);
        const float y = std::clamp(a.y, 0.0f, h);
        d.x = static_cast<std::uint32_t>(x);
        d.y = static_cast<std::uint32_t>(y);
        // Bounded by the room left after the cut offset, not after the float one, so x + width
        // never passes the image's right edge; the height follows the same rule.
        d.width = static_cast<std::uint32_t>(std::clamp(a.width, 0.0f, w - static_cast<float>(d.x)));
        d.height = static_cast<std::uint32_t>(std::clamp(a.height, 0.0f, h - static_cast<float>(d.y)));
        d.clear = true;
    }
    return d;
}

// Finds the smallest box around the pixels whose alpha is not 0, with 4 bytes a pixel and alpha in
// the last. Rows lie `pitch` bytes apart. A null picture, one without size, or one with nothing
// visible returns the box as it was constructed, which the callers recognise by its width or
// height.
OverlayBox overlay_box(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                       std::int32_t pitch) {
    OverlayBox box;
    if (pixels == nullptr || width <= 0 || height <= 0) return box;
    // Starting values that the first visible row replaces: `left` begins past the right edge for
    // the min, `right` before the left edge for the max. A `top` of -1 also stands for "no visible
    // row yet".
    std::int32_t left = width, right = -1, top = -1, bottom = -1;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
        std::int32_t x = 0;
        std::int32_t first = -1, last = -1;
        // Two pixels are tested at once, so that the empty part of a large picture passes quickly.
        // The bound keeps the 8-byte read inside the row; a last odd pixel is looked at after the
        // loop. With alphas 0, 0, 0, 9, 5 the first pair is skipped, the second gives first 3 and
        // last 3, and the odd pixel moves last to 4.
        for (; x + 2 <= width; x += 2) {
            std::uint64_t two = 0;
            // Copied instead of read through a cast pointer, since neither the picture nor its
            // pitch promises 8-byte alignment.
            std::memcpy(&two, row + 4 * static_cast<std::ptrdiff_t>(x), 8);
            if ((two & kAlphasOfTwoPixels) == 0) continue;
            const bool low = row[4 * x + 3] != 0;
            if (first < 0) first = low ? x : x + 1;
            last = row[4 * x + 7] != 0 ? x + 1 : x;
        }
        if (x < width && row[4 * x + 3] != 0) {
            if (first < 0) first = x;
            last = x;
        }
        if (first < 0) continue;
        left = std::min(left, first);
        right = std::max(right, last);
        // Rows run downwards, so the first visible one sets the top for good and each later one
        // moves the bottom.
        if (top < 0) top = y;
        bottom = y;
    }
    if (top < 0) return box;
    box.x = left;
    box.y = top;
    box.width = right - left + 1;
    box.height = bottom - top + 1;
    return box;
}

// Builds two triangles that put the box at its place in the image, scaled as the whole picture
// would be. Texture coordinates are the box's edges as parts of the picture, and the same parts of
// the image give the positions. For a box at x 160, 320 wide, in a 640 wide picture on a 1280 wide
// image, u runs from 0.25 to 0.75 and x from 320 to 960.
void overlay_vertices(float width, float height, const OverlayBox& box, std::int32_t picture_width,
                      std::int32_t picture_height, platform::Render3DVertex out[6]) {
    static const float corners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    // At least 1, so that an empty picture does not divide by zero.
    const float pw = static_cast<float>(std::max(picture_width, 1));
    const float ph = static_cast<float>(std::max(picture_height, 1));
    const float u[2] = {static_cast<float>(box.x) / pw, static_cast<float>(box.x + box.width) / pw};
    const float v[2] = {static_cast<float>(box.y) / ph, static_cast<float>(box.y + box.height) / ph};
    for (int i = 0; i < 6; ++i) {
        platform::Render3DVertex& vertex = out[i];
        const int across = corners[i][0] != 0 ? 1 : 0;
        const int down = corners[i][1] != 0 ? 1 : 0;
        vertex.x = u[across] * width;
        vertex.y = v[down] * height;
        vertex.z = 0.0f;
        vertex.rhw = 1.0f;
        vertex.diffuse = 0xFFFFFFFFu;
        vertex.specular = 0xFF000000u;
        vertex.u = u[across];
        vertex.v = v[down];
    }
}

// Works in place because the copy below reads all it needs of a pixel before it writes that pixel.
void swap_red_blue(std::uint32_t* pixels, std::size_t count) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(pixels);
    swap_red_blue_copy(bytes, bytes, count);
}

// Swaps the first and third byte of each pixel and keeps the second and the alpha. `from` and `to`
// may be the same memory; memory that overlaps with a shift is not provided for, as a write could
// then hit pixels not read yet.
void swap_red_blue_copy(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        // As words, which the compiler turns into a few vector shuffles.
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t p;
            std::memcpy(&p, from + 4 * i, 4);
            // On a little-endian processor the first byte is the lowest one. For 0x80112233 the
            // mask keeps 0x80002200, the 0x11 moves down and the 0x33 moves up, which gives
            // 0x80332211.
            p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
            std::memcpy(to + 4 * i, &p, 4);
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            // Saved first, since in place the next line overwrites it.
            const std::uint8_t red = from[4 * i];
            to[4 * i] = from[4 * i + 2];
            to[4 * i + 1] = from[4 * i + 1];
            to[4 * i + 2] = red;
            to[4 * i + 3] = from[4 * i + 3];
        }
    }
}

// Lays one row of the overlay over one row of the scene. Both inputs have red first; `blue_first`
// only chooses the order written. The overlay's colours are not yet multiplied by its alpha, so
// that is done here. An alpha of 0 gives back the scene's pixel and one of 255 the overlay's,
// since scaled(v, 255) is v.
void blend_overlay_row(const std::uint8_t* over, const std::uint8_t* under, std::uint8_t* out,
                       std::size_t count, bool blue_first) {
    // x * y / 255 as the software GPU rounds it for 8-bit targets.
    const auto scaled = [](std::uint32_t x, std::uint32_t y) {
        // Divides by 255 without a division. For 200 and 128, t is 25600; adding 100 and 128 makes
        // 25828, and the shift gives 100, where 25600 / 255 is 100.39.
        const std::uint32_t t = x * y;
        return (t + (t >> 8) + 128) >> 8;
    };
    const std::size_t red = blue_first ? 2 : 0;
    const std::size_t blue = blue_first ? 0 : 2;
    for (std::size_t i = 0; i < count; ++i, over += 4, under += 4, out += 4) {
        const std::uint32_t a = over[3];
        const std::uint32_t keep = 255 - a;
        out[red] = static_cast<std::uint8_t>(std::min(255u, scaled(over[0], a) + scaled(under[0], keep)));
        out[1] = static_cast<std::uint8_t>(std::min(255u, scaled(over[1], a) + scaled(under[1], keep)));
        out[blue] = static_cast<std::uint8_t>(std::min(255u, scaled(over[2], a) + scaled(under[2], keep)));
        // The same rule as the overlay pipeline's alpha blending, so an opaque scene stays opaque:
        // with an alpha of 64 and 255 underneath, 64 + 191 is 255.
        out[3] = static_cast<std::uint8_t>(std::min(255u, a + scaled(under[3], keep)));
    }
}

// Takes the frame by value and returns it opaque, set into a black window-sized image when the
// area asks for that, with the overlay blended on top. Frame pixels are words with alpha highest
// and blue lowest, while the overlay is bytes with red first. The boxing comes before the overlay,
// because the overlay's size is compared with the image that results from it.
FrameImage compose_screenshot(FrameImage frame, std::int32_t window_width, std::int32_t window_height,
                              const SceneArea& area, const OverlayPicture& overlay) {
    const std::size_t count = static_cast<std::size_t>(frame.width) * frame.height;
    // A frame with too few pixels is filled up, because the copies below index it by its width and
    // height.
    if (frame.pixels.size() < count) {
        frame.pixels.resize(count, 0);
    }
    for (std::uint32_t& p : frame.pixels) {
        p |= 0xFF000000u;
    }

    std::int64_t ox = 0;
    std::int64_t oy = 0;
    // Boxed only if the window differs from the frame in size and the frame has exactly the area's
    // size, as the rows are copied without scaling. In all other cases the frame keeps its own
    // size.
    if (window_width >= 1 && window_height >= 1 &&
        (static_cast<std::uint32_t>(window_width) != frame.width ||
         static_cast<std::uint32_t>(window_height) != frame.height) &&
        static_cast<float>(frame.width) == area.width && static_cast<float>(frame.height) == area.height &&
        whole_offset(area.x, ox) && whole_offset(area.y, oy)) {
        FrameImage boxed;
        boxed.width = static_cast<std::uint32_t>(window_width);
        boxed.height = static_cast<std::uint32_t>(window_height);
        boxed.pixels.assign(static_cast<std::size_t>(boxed.width) * boxed.height, 0xFF000000u);
        // Columns of the frame that land inside the window.
        const std::int64_t first = std::max<std::int64_t>(0, -ox);
        // With a window 640 wide, a frame 800 wide and an offset of -80, first is 80 and last is
        // 720: 640 columns that start at the window's left edge. With an offset of 240 and a frame
        // that fits, first is 0.
        const std::int64_t last = std::min<std::int64_t>(frame.width, window_width - ox);
        // `first < last` fails when the frame lies wholly beside the window, and nothing is copied
        // then. Rows above the window are skipped, and the first one below it ends the loop.
        for (std::int64_t y = 0; y < frame.height && first < last; ++y) {
            const std::int64_t ty = oy + y;
            if (ty < 0) {
                continue;
            }
            if (ty >= window_height) {
                break;
            }
            const std::uint32_t* from =
                frame.pixels.data() + static_cast<std::size_t>(y) * frame.width + first;
            // `ox + first` is never negative, since first is at least -ox.
            std::uint32_t* to =
                boxed.pixels.data() + static_cast<std::size_t>(ty) * boxed.width + (ox + first);
            std::copy(from, from + (last - first), to);
        }
        frame = std::move(boxed);
    }

    // Differs from the old game: a pitch shorter than a row would read rows
    // overlapping (or before) the picture; such an overlay is left out.
    if (overlay.pixels != nullptr && overlay.width >= 1 && overlay.height >= 1 &&
        static_cast<std::uint32_t>(overlay.width) == frame.width &&
        static_cast<std::uint32_t>(overlay.height) == frame.height &&
        static_cast<std::int64_t>(overlay.pitch) >= static_cast<std::int64_t>(overlay.width) * 4) {
        for (std::uint32_t y = 0; y < frame.height; ++y) {
            const std::uint8_t* row = overlay.pixels + static_cast<std::size_t>(y) * overlay.pitch;
            std::uint32_t* out = frame.pixels.data() + static_cast<std::size_t>(y) * frame.width;
            for (std::uint32_t x = 0; x < frame.width; ++x) {
                const std::uint8_t* o = row + static_cast<std::size_t>(x) * 4;
                const std::uint32_t a = o[3];
                if (a == 0) {
                    continue;
                }
                const std::uint32_t f = out[x];
                // A blend of unmultiplied colours, rounded by the 127: an overlay value of 255 at
                // alpha 128 over 0 gives 32767 / 255, which is 128. Red is byte 0 in the overlay
                // but sits at bit 16 in the frame's word.
                const std::uint32_t r = (o[0] * a + ((f >> 16) & 0xFFu) * (255 - a) + 127) / 255;
                const std::uint32_t g = (o[1] * a + ((f >> 8) & 0xFFu) * (255 - a) + 127) / 255;
                const std::uint32_t b = (o[2] * a + (f & 0xFFu) * (255 - a) + 127) / 255;
                out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
            }
        }
    }
    return frame;
}

// Counts each failure but gives a line only for the first kPrinted ones, so that a readback
// failing on every frame does not flood the output. The caller takes an empty string as nothing to
// print.
std::string ReadbackFailures::note(const char* stage, const char* error, const std::string& open_files) {
    ++count_;
    if (count_ > kPrinted) {
        return {};
    }
    return text_of("kv3: render: the frame's readback failed at %s: %s (open files %s)\n", stage, error,
                   open_files.c_str());
}

// ---------------------------------------------------------------------------
// The renderer.

SdlRender3D::~SdlRender3D() {
    // Without a device there is nothing to release on the GPU, and only the containers and
    // callbacks are cleared. The device itself is used but not released here, so it has to be
    // alive still when the renderer ends.
    if (device_ != nullptr) {
        // Recorded uploads are handed over before anything they refer to is released.
        submit_uploads();
        if (last_fence_ != nullptr) {
            // Waits for the last unshown frame's work, whose fence hold_fence kept.
            SDL_WaitForGPUFences(device_, true, &last_fence_, 1);
            SDL_ReleaseGPUFence(device_, last_fence_);
            last_fence_ = nullptr;
        }
        for (auto& [key, pipeline] : pipelines_) {
            if (pipeline != nullptr) {
                SDL_ReleaseGPUGraphicsPipeline(device_, pipeline);
            }
        }
        for (auto& [key, sampler] : samplers_) {
            if (sampler != nullptr) {
                SDL_ReleaseGPUSampler(device_, sampler);
            }
        }
        for (SDL_GPUTexture* texture : textures_) {
            if (texture != nullptr) {
                SDL_ReleaseGPUTexture(device_, texture);
            }
        }
        // These helpers take the member by reference and set it to null, so that a member already
        // released, or never made, is passed over.
        auto texture = [this](SDL_GPUTexture*& t) {
            if (t != nullptr) {
                SDL_ReleaseGPUTexture(device_, t);
                t = nullptr;
            }
        };
        auto buffer = [this](SDL_GPUBuffer*& b) {
            if (b != nullptr) {
                SDL_ReleaseGPUBuffer(device_, b);
                b = nullptr;
            }
        };
        auto transfer = [this](SDL_GPUTransferBuffer*& b) {
            if (b != nullptr) {
                SDL_ReleaseGPUTransferBuffer(device_, b);
                b = nullptr;
            }
        };
        auto shader = [this](SDL_GPUShader*& s) {
            if (s != nullptr) {
                SDL_ReleaseGPUShader(device_, s);
                s = nullptr;
            }
        };
        drop_frame_scenes();
        texture(depth_);
        buffer(vertex_buffer_);
        transfer(staging_);
        transfer(vertex_transfer_);
        texture(scene_target_);
        texture(held_);
        texture(picture_);
        texture(overlay_texture_);
        texture(laid_texture_);
        transfer(overlay_transfer_);
        buffer(overlay_vertices_);
        if (overlay_pipeline_ != nullptr) {
            SDL_ReleaseGPUGraphicsPipeline(device_, overlay_pipeline_);
        }
        if (overlay_sampler_ != nullptr) {
            SDL_ReleaseGPUSampler(device_, overlay_sampler_);
        }
        shader(vs_);
        shader(fs_tex_);
        shader(fs_flat_);
        shader(fs_sharp_);
    }
    pipelines_.clear();
    samplers_.clear();
    textures_.clear();
    waiting_pixels_.clear();
    textures_waiting_ = 0;
    overlay_drawer = nullptr;
    overlay_drawer_draws = nullptr;
    frame_hook = nullptr;
    frame_shown = nullptr;
    open_files_text = nullptr;
}

// Keeps the pointer and copies nothing: the pixels have to stay valid and unchanged while frames
// are shown, until another picture or null is set. The serial must change whenever the pixels do.
// The uploads and the repeated picture are decided by comparing serials, so new pixels under an
// old serial could stay unseen.
void SdlRender3D::set_overlay(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                              std::int32_t pitch, std::uint64_t serial) {
    overlay_pixels_ = pixels;
    overlay_width_ = width;
    overlay_height_ = height;
    overlay_pitch_ = pitch;
    overlay_serial_ = serial;
}

// Ends a frame in one of three ways. A frame that nobody sees is put off with its scenes still
// recorded, a requested screenshot is taken instead of showing the frame, and otherwise the frame
// goes to the window. In the last two cases the recorded scenes are first drawn into the scene
// target, or dropped when the target already holds them.
void SdlRender3D::end_frame() {
    // Called before the check for a target, so it runs for each frame, also one that ends at once
    // below.
    if (frame_hook) {
        frame_hook();
    }
    if (scene_target_ == nullptr || device_ == nullptr) {
        return;
    }
    // A frame nobody will see waits: frames that never clear build on each
    // other and are drawn together when a picture is needed, or never when a
    // clear of colour and depth or the end of the run comes first. What waits
    // is bounded by what it holds (its vertices here, the textures copied for
    // it in draw_scenes_using), not by a few frames: a screen that keeps
    // drawing over itself (the menus after a mission) was drawn every eighth
    // frame for nobody, most of a hidden run's time on a software GPU.
    constexpr std::int32_t kMostFramesWaiting = std::int32_t{1} << 16;
    // These are 65536 frames and 1048576 vertices; whichever is reached first makes the next frame
    // draw.
    constexpr std::size_t kMostVerticesWaiting = std::size_t{1} << 20;
    // A screenshot request, a visible window or draw_unseen_frames rules the delay out, as does a
    // frame that recorded no passes. At most 65535 frames wait, because the one that would make it
    // 65536 is drawn.
    if (!draw_unseen_frames && screenshot_path == nullptr && window_hidden() && !frame_passes_.empty() &&
        frames_waiting_ + 1 < kMostFramesWaiting && frame_vertices_.size() < kMostVerticesWaiting) {
        ++frames_waiting_;
        // Reported on this way out too, so the frame numbers in the count lines include the frames
        // that wait.
        report_gpu_counts();
        step_unshown_overlay();
        return;
    }
    // A menu that shows the same picture frame after frame records the same
    // scenes each frame: the target holds their picture already.
    if (scenes_repeat_drawn()) {
        drop_frame_scenes();
        ++count_scenes_repeated_;
    } else {
        draw_frame_scenes();
    }
    report_gpu_counts();
    // Handed over before the frame's own command buffer, because the GPU takes buffers in the
    // order of their submission and the frame reads what these write.
    submit_uploads();
    SDL_GPUCommandBuffer* command_buffer = SDL_AcquireGPUCommandBuffer(device_);
    // Comes before the null check on purpose: take_screenshot has to consume the request and
    // record its failure even without a command buffer. A frame that is shot is not shown in the
    // window.
    if (screenshot_path != nullptr) {
        take_screenshot(command_buffer);
        return;
    }
    if (command_buffer == nullptr) {
        return;
    }
    show_frame(command_buffer);
}

// Presents the scene target, or only submits the command buffer when there is no image to present
// on. The buffer is used up on both ways.
void SdlRender3D::show_frame(SDL_GPUCommandBuffer* command_buffer) {
    const bool hidden = window_ == nullptr || (SDL_GetWindowFlags(window_) & SDL_WINDOW_HIDDEN) != 0;
    // Taken before the wait, so that feed_slow_frames can tell the game's own work from the time
    // spent waiting for the image.
    const std::uint64_t before_wait = SDL_GetPerformanceCounter();
    SDL_GPUTexture* image = nullptr;
    Uint32 width = 0;
    Uint32 height = 0;
    // The call blocks until the window has a free image. It can also succeed and still give none,
    // for instance for a minimised window, so the image is tested apart. For a hidden window it is
    // not called at all.
    if (hidden || !SDL_WaitAndAcquireGPUSwapchainTexture(command_buffer, window_, &image, &width, &height) ||
        image == nullptr) {
        step_unshown_overlay();
        // No window image slows such frames down, so the fence of the frame before does it.
        hold_fence(command_buffer);
        return;
    }
    feed_slow_frames(before_wait);
    if (!show_picture_again(command_buffer, image, width, height)) {
        draw_presented(command_buffer, image, width, height);
    }
    // Differs from the old game: a frame whose submission failed was not
    // shown, so the start-up is not told that it was.
    if (SDL_SubmitGPUCommandBuffer(command_buffer) && frame_shown) {
        frame_shown();
    }
}

// Puts the layers on `image` from the bottom up: black borders, the scene, the drawer's windows,
// the overlay. The image is the window's own, the kept picture or the screenshot's picture; all go
// through here, so they look alike. It only records commands, and the caller submits them.
void SdlRender3D::draw_presented(SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* image, std::uint32_t width,
                                 std::uint32_t height) {
    const BlitDestination to = blit_destination(window_frame_, width, height);
    if (to.clear) {
        SDL_GPUColorTargetInfo target{};
        target.texture = image;
        target.clear_color = SDL_FColor{0.0f, 0.0f, 0.0f, 1.0f};
        target.load_op = SDL_GPU_LOADOP_CLEAR;
        target.store_op = SDL_GPU_STOREOP_STORE;
        // The pass draws nothing: beginning it with the clear operation is what blackens the
        // image.
        SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(command_buffer, &target, 1, nullptr);
        if (pass != nullptr) {
            SDL_EndGPURenderPass(pass);
        }
    }
    // An area cut to nothing leaves no destination to blit to.
    if (to.width > 0 && to.height > 0) {
        SDL_GPUBlitInfo blit{};
        blit.source.texture = scene_target_;
        blit.source.w = target_width_;
        blit.source.h = target_height_;
        blit.destination.texture = image;
        blit.destination.x = to.x;
        blit.destination.y = to.y;
        blit.destination.w = to.width;
        blit.destination.h = to.height;
        // The cleared borders must survive the blit, so the image is loaded then. Without borders
        // the blit covers each pixel and the old contents need not be kept.
        blit.load_op = to.clear ? SDL_GPU_LOADOP_LOAD : SDL_GPU_LOADOP_DONT_CARE;
        blit.flip_mode = SDL_FLIP_NONE;
        // Unscaled, a linear filter samples each texel at its centre and gives
        // the nearest one's colour: asked as nearest, a driver may copy the
        // bytes instead of drawing them through a blit program of its own,
        // which a software GPU compiles at the first frame shown.
        const bool unscaled = to.width == target_width_ && to.height == target_height_;
        blit.filter = unscaled ? SDL_GPU_FILTER_NEAREST : SDL_GPU_FILTER_LINEAR;
        blit.cycle = false;
        SDL_BlitGPUTexture(command_buffer, &blit);
    }
    if (overlay_drawer) {
        overlay_drawer(command_buffer, image, width, height);
    }
    draw_overlay_image(command_buffer, image, width, height);
}

// Makes a texture of the window's format that can be drawn on and then read by a blit. The caller
// owns it and has to cope with null. `clear_opaque` tells Direct3D 12 which alpha the texture will
// be cleared to.
SDL_GPUTexture* SdlRender3D::make_picture(std::uint32_t width, std::uint32_t height, bool clear_opaque) {
    SDL_GPUTextureCreateInfo info{};
    info.type = SDL_GPU_TEXTURETYPE_2D;
    info.format = static_cast<SDL_GPUTextureFormat>(target_format_);
    info.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET;
    info.width = width;
    info.height = height;
    info.layer_count_or_depth = 1;
    info.num_levels = 1;
    if (clear_opaque) {
        // Creating the properties can fail and give 0; the texture is then made without the hint.
        // They are needed only during the creation and are destroyed right after it.
        info.props = SDL_CreateProperties();
        if (info.props != 0)
            SDL_SetFloatProperty(info.props, SDL_PROP_GPU_TEXTURE_CREATE_D3D12_CLEAR_A_FLOAT, 1.0f);
    }
    SDL_GPUTexture* picture = SDL_CreateGPUTexture(device_, &info);
    if (info.props != 0) SDL_DestroyProperties(info.props);
    return picture;
}

// Shows an unchanged frame by one copy instead of composing it anew. The first frame with new
// inputs returns false and is composed straight onto the image. The second one with equal inputs
// is composed into picture_ and copied from there, and from the third on only the copy is left. So
// a picture that changes each frame never pays for the extra texture.
bool SdlRender3D::show_picture_again(SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* image,
                                     std::uint32_t width, std::uint32_t height) {
    PictureInputs inputs;
    inputs.target_serial = target_serial_;
    inputs.width = width;
    inputs.height = height;
    const BlitDestination to = blit_destination(window_frame_, width, height);
    inputs.to[0] = to.x;
    inputs.to[1] = to.y;
    inputs.to[2] = to.width;
    inputs.to[3] = to.height;
    inputs.to_clear = to.clear;
    // Without an overlay its fields keep their starting values, so leftover sizes or serials do
    // not make two equal frames differ.
    if (overlay_pixels_ != nullptr) {
        inputs.overlay_pixels = overlay_pixels_;
        inputs.overlay_width = overlay_width_;
        inputs.overlay_height = overlay_height_;
        inputs.overlay_pitch = overlay_pitch_;
        inputs.overlay_serial = overlay_serial_;
    }
    // What a drawer draws is its own: a frame with one that draws is composed anew.
    const bool drawer_idle = !overlay_drawer || (overlay_drawer_draws && !overlay_drawer_draws());
    const bool repeated = drawer_idle && shown_picture_known_ && inputs == shown_picture_;
    // The inputs are noted for each frame, also a changed one, as the next frame is compared with
    // this one. Clearing picture_held_ below matters as much: otherwise picture_ could be shown
    // later for inputs it was not composed from.
    shown_picture_known_ = true;
    shown_picture_ = inputs;
    if (!repeated) {
        picture_held_ = false;
        return false;
    }
    if (!picture_held_) {
        // The picture has to match the image's size, since the copy below does not scale. If
        // making it fails, the sizes go to 0 and the caller composes directly; the next equal
        // frame tries again.
        if (picture_ == nullptr || picture_width_ != width || picture_height_ != height) {
            if (picture_ != nullptr) SDL_ReleaseGPUTexture(device_, picture_);
            picture_ = make_picture(width, height);
            picture_width_ = picture_ != nullptr ? width : 0;
            picture_height_ = picture_ != nullptr ? height : 0;
            if (picture_ == nullptr) return false;
        }
        draw_presented(command_buffer, picture_, width, height);
        picture_held_ = true;
    } else {
        // The idle drawer is stepped as in a frame that is not shown.
        step_unshown_overlay();
    }
    // Source and destination cover the same whole area, so nothing of the image's old contents is
    // needed and nearest sampling copies each pixel as it is.
    SDL_GPUBlitInfo blit{};
    blit.source.texture = picture_;
    blit.source.w = width;
    blit.source.h = height;
    blit.destination.texture = image;
    blit.destination.w = width;
    blit.destination.h = height;
    blit.load_op = SDL_GPU_LOADOP_DONT_CARE;
    blit.flip_mode = SDL_FLIP_NONE;
    blit.filter = SDL_GPU_FILTER_NEAREST;
    blit.cycle = false;
    SDL_BlitGPUTexture(command_buffer, &blit);
    ++count_pictures_repeated_;
    return true;
}

// A frame that is not shown still steps what the overlay draws (the
// editor's windows), with no image to draw on: a window that needs a frame to
// find its size is then whole in the next frame that is seen or shot.
void SdlRender3D::step_unshown_overlay() {
    if (overlay_drawer) overlay_drawer(nullptr, nullptr, 0, 0);
}

// Submits the buffer and then waits for the one submitted by the call before, so the processor
// runs at most about one unshown frame ahead of the GPU. Submitting first gives the GPU work
// during the wait. A failed submission leaves a null fence, and the next call then has nothing to
// wait for.
void SdlRender3D::hold_fence(SDL_GPUCommandBuffer* command_buffer) {
    SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(command_buffer);
    if (last_fence_ != nullptr) {
        SDL_WaitForGPUFences(device_, true, &last_fence_, 1);
        SDL_ReleaseGPUFence(device_, last_fence_);
    }
    last_fence_ = fence;
}

// Makes what drawing the overlay needs at its first use and keeps it until the destructor. Each
// part is tested by itself, so one that could not be made is tried again at the next call while
// the others are reused. False means that the overlay cannot be drawn in this frame.
bool SdlRender3D::make_overlay_objects() {
    if (overlay_vertices_ == nullptr) {
        SDL_GPUBufferCreateInfo info{};
        info.usage = SDL_GPU_BUFFERUSAGE_VERTEX;
        // Room for the six vertices of overlay_vertices; draw_overlay_image writes them anew in
        // each frame it draws.
        info.size = 6 * sizeof(platform::Render3DVertex);
        overlay_vertices_ = SDL_CreateGPUBuffer(device_, &info);
    }
    if (overlay_sampler_ == nullptr) {
        SDL_GPUSamplerCreateInfo info{};
        info.min_filter = SDL_GPU_FILTER_NEAREST;
        info.mag_filter = SDL_GPU_FILTER_NEAREST;
        info.mipmap_mode = SDL_GPU_SAMPLERMIPMAPMODE_NEAREST;
        info.address_mode_u = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
        info.address_mode_v = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
        info.address_mode_w = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
        overlay_sampler_ = SDL_CreateGPUSampler(device_, &info);
    }
    if (overlay_pipeline_ == nullptr) {
        SDL_GPUColorTargetDescription colour{};
        colour.format = static_cast<SDL_GPUTextureFormat>(target_format_);
        colour.blend_state.enable_blend = true;
        // Colour is overlay * alpha + image * (1 - alpha), for colours not yet multiplied by
        // alpha. The alpha factors below differ so that an opaque image stays opaque: 0.25 over 1
        // gives 0.25 + 0.75 = 1.
        colour.blend_state.src_color_blendfactor = SDL_GPU_BLENDFACTOR_SRC_ALPHA;
        colour.blend_state.dst_color_blendfactor = SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
        colour.blend_state.color_blend_op = SDL_GPU_BLENDOP_ADD;
        colour.blend_state.src_alpha_blendfactor = SDL_GPU_BLENDFACTOR_ONE;
        colour.blend_state.dst_alpha_blendfactor = SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
        colour.blend_state.alpha_blend_op = SDL_GPU_BLENDOP_ADD;
        PipelineBase base(vs_, fs_tex_, colour);
        SDL_GPUGraphicsPipelineCreateInfo& info = base.info;
        info.target_info.has_depth_stencil_target = false;
        overlay_pipeline_ =
            vs_ != nullptr && fs_tex_ != nullptr ? SDL_CreateGPUGraphicsPipeline(device_, &info) : nullptr;
        if (overlay_pipeline_ == nullptr) {
            std::fprintf(stderr, "SdlRender3D layer pipeline: %s\n", SDL_GetError());
            return false;
        }
    }
    return overlay_vertices_ != nullptr && overlay_sampler_ != nullptr;
}

// Returns memory for at least `bytes` bytes, making a larger buffer only when the present one is
// too small. Null means that the making or the mapping failed. The caller must unmap the buffer
// before it records the upload. Both ways of laying the overlay share this buffer.
std::uint8_t* SdlRender3D::map_overlay_transfer(std::uint32_t bytes) {
    if (overlay_transfer_ == nullptr || overlay_transfer_capacity_ < bytes) {
        if (overlay_transfer_ != nullptr) SDL_ReleaseGPUTransferBuffer(device_, overlay_transfer_);
        SDL_GPUTransferBufferCreateInfo info{};
        info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD;
        info.size = bytes;
        overlay_transfer_ = SDL_CreateGPUTransferBuffer(device_, &info);
        // A capacity of 0 after a failure makes the next call try again.
        overlay_transfer_capacity_ = overlay_transfer_ != nullptr ? info.size : 0;
        if (overlay_transfer_ == nullptr) return nullptr;
    }
    // The last argument lets SDL give other memory when the GPU still reads the old, so nothing
    // written for an earlier frame can be relied on: all that is uploaded has to be written after
    // this call.
    return static_cast<std::uint8_t*>(SDL_MapGPUTransferBuffer(device_, overlay_transfer_, true));
}

// Expects the box's pixels packed from the start of the transfer buffer, without gaps between
// rows. As the last argument allows SDL to swap the texture's memory, texels outside the box are
// undefined afterwards, and only the box may be drawn from it.
void SdlRender3D::upload_overlay_box(SDL_GPUCopyPass* copy, SDL_GPUTexture* texture, const OverlayBox& box) {
    SDL_GPUTextureTransferInfo from{};
    from.transfer_buffer = overlay_transfer_;
    from.pixels_per_row = static_cast<Uint32>(box.width);
    from.rows_per_layer = static_cast<Uint32>(box.height);
    SDL_GPUTextureRegion to{};
    to.texture = texture;
    to.x = static_cast<Uint32>(box.x);
    to.y = static_cast<Uint32>(box.y);
    to.w = static_cast<Uint32>(box.width);
    to.h = static_cast<Uint32>(box.height);
    to.d = 1;
    SDL_UploadToGPUTexture(copy, &from, &to, true);
}

// Blends the overlay with the scene on the processor and copies the finished box onto the image,
// which spares drawing with the overlay pipeline. True means that the overlay is dealt with, also
// when nothing of it shows. False means that the conditions do not hold or a step failed, and
// draw_overlay_image goes on with its own way.
bool SdlRender3D::lay_overlay_on_processor(SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* image,
                                           std::uint32_t width, std::uint32_t height) {
    // The image must hold the scene target as it is, and the target a copy
    // of a picture whose pixels are kept: those are then the pixels under
    // the overlay.
    if (copy_frame_texture_ < 0 || !copy_frame_current_ || copy_frame_serial_ != target_serial_ ||
        target_width_ != width || target_height_ != height ||
        static_cast<std::int32_t>(width) != overlay_width_ ||
        static_cast<std::int32_t>(height) != overlay_height_) {
        return false;
    }
    const std::vector<std::uint8_t>& under = sent_pixels_[static_cast<std::size_t>(copy_frame_texture_)];
    // The rows are indexed below by width and height at 4 bytes a pixel, so the kept pixels must
    // have exactly that size.
    if (under.size() != std::size_t{width} * height * 4) return false;
    const BlitDestination to = blit_destination(window_frame_, width, height);
    // The scene has to fill the image unscaled; otherwise the pixel kept for a place is not the
    // one shown there.
    if (to.clear || to.x != 0 || to.y != 0 || to.width != width || to.height != height) return false;
    // What a drawer draws lies under the overlay too.
    if (overlay_drawer && !(overlay_drawer_draws && !overlay_drawer_draws())) return false;

    // The blend depends on the overlay, the scene under it and the size. While all of them are
    // unchanged, laid_texture_ still holds the result and only the copy at the end is needed.
    const bool fresh = laid_overlay_serial_ != static_cast<std::int64_t>(overlay_serial_) ||
                       laid_scene_serial_ != copy_frame_serial_ || laid_width_ != width ||
                       laid_height_ != height;
    const OverlayBox box =
        fresh ? overlay_box(overlay_pixels_, overlay_width_, overlay_height_, overlay_pitch_) : laid_box_;
    if (box.width <= 0 || box.height <= 0) {
        // Noted for an empty box too, so that the next frame with the same picture does not search
        // it for visible pixels again.
        laid_overlay_serial_ = static_cast<std::int64_t>(overlay_serial_);
        laid_scene_serial_ = copy_frame_serial_;
        laid_width_ = width;
        laid_height_ = height;
        laid_box_ = box;
        return true;
    }
    if (fresh) {
        if (laid_texture_ == nullptr || laid_width_ != width || laid_height_ != height) {
            if (laid_texture_ != nullptr) SDL_ReleaseGPUTexture(device_, laid_texture_);
            laid_texture_ = make_picture(width, height);
            // The sizes stay 0 until the upload has been recorded. If a step in between fails, the
            // next call sees a mismatch and starts anew instead of showing a texture without
            // contents.
            laid_width_ = 0;
            laid_height_ = 0;
            if (laid_texture_ == nullptr) return false;
        }
        const std::uint64_t box_row_bytes = static_cast<std::uint64_t>(box.width) * 4;
        const auto upload_bytes =
            static_cast<std::uint32_t>(box_row_bytes * static_cast<std::uint64_t>(box.height));
        std::uint8_t* memory = map_overlay_transfer(upload_bytes);
        if (memory == nullptr) return false;
        // The bytes are written in the texture's own order, as the upload does not convert them.
        const bool blue_first = target_format_ == SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM;
        for (std::int32_t y = 0; y < box.height; ++y) {
            // `y` counts within the box and `row` within the whole picture. The inputs are read at
            // the picture's place with their own row lengths, while the output is packed to the
            // box's width as upload_overlay_box expects.
            const std::size_t row = static_cast<std::size_t>(box.y + y);
            const std::uint8_t* over = overlay_pixels_ + row * static_cast<std::size_t>(overlay_pitch_) +
                                       static_cast<std::size_t>(box.x) * 4;
            const std::uint8_t* scene = under.data() + (row * width + static_cast<std::size_t>(box.x)) * 4;
            std::uint8_t* out = memory + static_cast<std::size_t>(y) * box_row_bytes;
            blend_overlay_row(over, scene, out, static_cast<std::size_t>(box.width), blue_first);
        }
        SDL_UnmapGPUTransferBuffer(device_, overlay_transfer_);
        SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(command_buffer);
        if (copy == nullptr) return false;
        upload_overlay_box(copy, laid_texture_, box);
        SDL_EndGPUCopyPass(copy);
        // Set only now that the upload is recorded, since these values claim what the texture
        // holds.
        laid_overlay_serial_ = static_cast<std::int64_t>(overlay_serial_);
        laid_scene_serial_ = copy_frame_serial_;
        laid_width_ = width;
        laid_height_ = height;
        laid_box_ = box;
        ++overlay_uploads_;
    }
    // Unscaled and of one format, the blit is a copy of the box's bytes.
    SDL_GPUBlitInfo blit{};
    blit.source.texture = laid_texture_;
    blit.source.x = static_cast<Uint32>(box.x);
    blit.source.y = static_cast<Uint32>(box.y);
    blit.source.w = static_cast<Uint32>(box.width);
    blit.source.h = static_cast<Uint32>(box.height);
    blit.destination.texture = image;
    blit.destination.x = static_cast<Uint32>(box.x);
    blit.destination.y = static_cast<Uint32>(box.y);
    blit.destination.w = static_cast<Uint32>(box.width);
    blit.destination.h = static_cast<Uint32>(box.height);
    // Loaded, because the image around the box has to stay as the scene left it.
    blit.load_op = SDL_GPU_LOADOP_LOAD;
    blit.flip_mode = SDL_FLIP_NONE;
    blit.filter = SDL_GPU_FILTER_NEAREST;
    blit.cycle = false;
    SDL_BlitGPUTexture(command_buffer, &blit);
    return true;
}

// Lays the overlay over a finished image. The processor's way is tried first; failing that, the
// visible part is uploaded if it changed and drawn as a blended quad. Each early return leaves the
// image as it is, and the frame is then shown without the overlay. Copies come before the render
// pass, as SDL does not allow one pass inside another.
void SdlRender3D::draw_overlay_image(SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* swapchain,
                                     std::uint32_t width, std::uint32_t height) {
    if (overlay_pixels_ == nullptr || overlay_width_ <= 0 || overlay_height_ <= 0 || device_ == nullptr) {
        return;
    }
    // Counted in 64 bits, so that the check against the 32-bit limit sees the true size and not a
    // wrapped one.
    const std::uint64_t row_bytes = static_cast<std::uint64_t>(overlay_width_) * 4;
    const std::uint64_t picture_bytes = row_bytes * static_cast<std::uint64_t>(overlay_height_);
    const std::uint32_t vertex_bytes = 6 * sizeof(platform::Render3DVertex);
    // Differs from the old game: a pitch shorter than a row, or a picture
    // too large for one transfer, is left out instead of read wrongly.
    if (static_cast<std::uint64_t>(overlay_pitch_ < 0 ? 0 : overlay_pitch_) < row_bytes ||
        picture_bytes + vertex_bytes > std::numeric_limits<std::uint32_t>::max()) {
        return;
    }
    if (lay_overlay_on_processor(command_buffer, swapchain, width, height)) {
        return;
    }
    if (overlay_texture_ == nullptr || overlay_texture_width_ != overlay_width_ ||
        overlay_texture_height_ != overlay_height_) {
        if (overlay_texture_ != nullptr) {
            SDL_ReleaseGPUTexture(device_, overlay_texture_);
        }
        SDL_GPUTextureCreateInfo info{};
        info.type = SDL_GPU_TEXTURETYPE_2D;
        info.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
        info.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER;
        info.width = static_cast<Uint32>(overlay_width_);
        info.height = static_cast<Uint32>(overlay_height_);
        info.layer_count_or_depth = 1;
        info.num_levels = 1;
        overlay_texture_ = SDL_CreateGPUTexture(device_, &info);
        overlay_texture_width_ = overlay_texture_ != nullptr ? overlay_width_ : 0;
        overlay_texture_height_ = overlay_texture_ != nullptr ? overlay_height_ : 0;
        // -1 stands for a texture without a picture and forces an upload, also when the serial has
        // not changed.
        uploaded_serial_ = -1;
        if (overlay_texture_ == nullptr) {
            return;
        }
    }
    if (!make_overlay_objects()) {
        return;
    }

    // Only the part of the picture that shows is uploaded and drawn: the
    // setup menu's corner hint is a small box in a window-sized picture,
    // whose other pixels' alpha of 0 leaves the image as it is. Drawn over
    // an image of another size, the picture is stretched, and a box's edges
    // could then sample texels outside it: the whole picture is taken.
    const bool one_to_one = static_cast<std::int32_t>(width) == overlay_width_ &&
                            static_cast<std::int32_t>(height) == overlay_height_;
    const OverlayBox whole{0, 0, overlay_width_, overlay_height_};
    // Three reasons to upload: the texture is empty, the picture is new, or the image no longer
    // has the picture's size while only a part was uploaded. The last happens when the window is
    // resized under an unchanged picture: stretched drawing needs the whole one.
    const bool uploading = uploaded_serial_ == -1 ||
                           static_cast<std::int64_t>(overlay_serial_) != uploaded_serial_ ||
                           (!one_to_one && uploaded_box_ != whole);
    // Without an upload, the box of the last one is used, as only that part of the texture holds
    // pixels.
    const OverlayBox box = !uploading ? uploaded_box_
                           : one_to_one
                               ? overlay_box(overlay_pixels_, overlay_width_, overlay_height_, overlay_pitch_)
                               : whole;
    if (box.width <= 0 || box.height <= 0) {
        // Nothing of it shows: nothing to upload or draw, until a new picture.
        uploaded_serial_ = static_cast<std::int64_t>(overlay_serial_);
        // The next frame with this picture takes the noted empty box and ends here again without a
        // search.
        uploaded_box_ = box;
        return;
    }
    const std::uint64_t box_row_bytes = static_cast<std::uint64_t>(box.width) * 4;
    const std::uint32_t upload_bytes =
        uploading ? static_cast<std::uint32_t>(box_row_bytes * static_cast<std::uint64_t>(box.height)) : 0;
    // One buffer carries both: the pixels first, then the vertices at offset upload_bytes. Without
    // new pixels that is 0 and the vertices stand alone.
    std::uint8_t* memory = map_overlay_transfer(upload_bytes + vertex_bytes);
    if (memory == nullptr) {
        return;
    }
    if (uploading) {
        for (std::int32_t y = 0; y < box.height; ++y) {
            // The rows go from the picture's pitch to a packed box: for a box 100 wide, each row
            // takes 400 bytes in the buffer, however long the picture's rows are.
            std::memcpy(memory + static_cast<std::size_t>(y) * box_row_bytes,
                        overlay_pixels_ +
                            static_cast<std::size_t>(box.y + y) * static_cast<std::size_t>(overlay_pitch_) +
                            static_cast<std::size_t>(box.x) * 4,
                        box_row_bytes);
        }
    }
    platform::Render3DVertex quad[6];
    // Worked out for each frame drawn, since the image's size can change while the picture stays
    // the same.
    overlay_vertices(static_cast<float>(width), static_cast<float>(height), box, overlay_width_,
                     overlay_height_, quad);
    std::memcpy(memory + upload_bytes, quad, sizeof quad);
    SDL_UnmapGPUTransferBuffer(device_, overlay_transfer_);

    SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(command_buffer);
    if (copy == nullptr) {
        return;
    }
    if (uploading) {
        upload_overlay_box(copy, overlay_texture_, box);
        // Noted once the copy is recorded, so that a return before this point leaves the upload to
        // the next frame.
        uploaded_serial_ = static_cast<std::int64_t>(overlay_serial_);
        uploaded_box_ = box;
        ++overlay_uploads_;
    }
    SDL_GPUTransferBufferLocation vertices_from{overlay_transfer_, upload_bytes};
    SDL_GPUBufferRegion vertices_to{overlay_vertices_, 0, vertex_bytes};
    SDL_UploadToGPUBuffer(copy, &vertices_from, &vertices_to, true);
    SDL_EndGPUCopyPass(copy);

    SDL_GPUColorTargetInfo target{};
    target.texture = swapchain;
    // Keeps the scene and the windows that are already on the image; the quad is blended with
    // them.
    target.load_op = SDL_GPU_LOADOP_LOAD;
    target.store_op = SDL_GPU_STOREOP_STORE;
    SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(command_buffer, &target, 1, nullptr);
    if (pass == nullptr) {
        return;
    }
    const SDL_GPUViewport viewport{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height),
                                   0.0f, 1.0f};
    SDL_SetGPUViewport(pass, &viewport);
    SDL_BindGPUGraphicsPipeline(pass, overlay_pipeline_);
    const float vertex_uniform[4] = {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
    SDL_PushGPUVertexUniformData(command_buffer, 0, vertex_uniform, sizeof vertex_uniform);
    // No fog, alpha modulate on, ordinary sampling.
    const float fragment_uniform[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    SDL_PushGPUFragmentUniformData(command_buffer, 0, fragment_uniform, sizeof fragment_uniform);
    const SDL_GPUBufferBinding binding{overlay_vertices_, 0};
    SDL_BindGPUVertexBuffers(pass, 0, &binding, 1);
    const SDL_GPUTextureSamplerBinding sampler{overlay_texture_, overlay_sampler_};
    SDL_BindGPUFragmentSamplers(pass, 0, &sampler, 1);
    SDL_DrawGPUPrimitives(pass, 6, 1, 0, 0);
    SDL_EndGPURenderPass(pass);
}

namespace {

// The shot encoded as a BMP and put in place by the one replacement of
// files: under a temporary name, then renamed in, a link at the path replaced
// and never followed. Empty when written, else why not (the test drivers ask).
std::string save_shot(const char* path, FrameImage& image) {
    // SDL takes sizes as int, and the row length of width * 4 must fit one as well.
    if (image.width > static_cast<std::uint32_t>(std::numeric_limits<int>::max() / 4) ||
        image.height > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
        return "the frame is too large for a picture";
    }
    // The surface does not copy the pixels, so `image` has to outlive it. The format names the
    // same word order as the frame's, with alpha highest.
    SDL_Surface* surface = SDL_CreateSurfaceFrom(static_cast<int>(image.width),
                                                 static_cast<int>(image.height), SDL_PIXELFORMAT_ARGB8888,
                                                 image.pixels.data(), static_cast<int>(image.width) * 4);
    if (surface == nullptr) {
        return SDL_GetError();
    }
    std::string bytes;
    // The picture is first written to memory, so the file is touched only once its bytes are
    // complete. After the save the stream's position is the picture's length. The bytes are copied
    // out before the stream is closed, because the memory belongs to it.
    if (SDL_IOStream* io = SDL_IOFromDynamicMem()) {
        if (SDL_SaveBMP_IO(surface, io, false)) {
            const Sint64 size = SDL_TellIO(io);
            const auto* memory = static_cast<const char*>(
                SDL_GetPointerProperty(SDL_GetIOProperties(io), SDL_PROP_IOSTREAM_DYNAMIC_MEMORY_POINTER, nullptr));
            if (memory != nullptr && size > 0) bytes.assign(memory, static_cast<std::size_t>(size));
        }
        SDL_CloseIO(io);
    }
    SDL_DestroySurface(surface);
    if (bytes.empty()) return std::string("the picture could not be made: ") + SDL_GetError();
    // Cleared so that the reason given below does not come from an earlier call.
    errno = 0;
    if (!platform::replace_file(platform::u8path(path), bytes, ".part"))
        return platform::replace_failure_reason(errno);
    return {};
}

// Records the copy of a whole texture of `width` x `height` into `buffer`;
// false when no copy pass could be begun.
bool record_download(SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* texture, std::uint32_t width,
                     std::uint32_t height, SDL_GPUTransferBuffer* buffer) {
    SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(command_buffer);
    if (copy == nullptr) return false;
    SDL_GPUTextureRegion from{};
    from.texture = texture;
    from.w = width;
    from.h = height;
    from.d = 1;
    // The row length and row count are left at 0, which SDL takes as the region's own size: the
    // pixels arrive packed, as the readers' single memcpy needs.
    SDL_GPUTextureTransferInfo to{};
    to.transfer_buffer = buffer;
    SDL_DownloadFromGPUTexture(copy, &from, &to);
    SDL_EndGPUCopyPass(copy);
    return true;
}

}  // namespace

// Gives the reason the shot at `path` failed, or an empty string if it was written. The latest
// shot is looked at first, since the map only receives it when the next shot begins.
std::string SdlRender3D::screenshot_failure(const std::string& path) const {
    if (path == shot_path_) return shot_error_;
    if (const auto it = earlier_shots_.find(path); it != earlier_shots_.end()) return it->second;
    return "no frame was taken for it";
}

void SdlRender3D::take_screenshot(SDL_GPUCommandBuffer* command_buffer) {
    const char* path = screenshot_path;
    // The request is cleared before anything can fail, so one request leads to one attempt and the
    // next frame is shown as usual.
    screenshot_path = nullptr;
    // The last picture's answer stays askable (a series asks after its shot).
    if (!shot_path_.empty()) {
        // Bounds the memory of a long series: at 256 entries all the earlier answers are forgotten
        // at once.
        if (earlier_shots_.size() >= 256) earlier_shots_.clear();
        earlier_shots_[shot_path_] = shot_error_;
    }
    shot_written_ = false;
    shot_path_ = path != nullptr ? path : "";
    // Set as the outcome in advance, so each early return below leaves a failure recorded. Only
    // save_shot's answer replaces it.
    shot_error_ = "the frame could not be read back";
    if (command_buffer == nullptr) {
        return;
    }
    // The picture is the frame as the window presents it, at the window's
    // size: the scene in the window's frame, the editor's windows and the
    // overlay (the 2D screen and the HUD) scaled over it, drawn onto a
    // picture of the window's format and read back.
    int window_width = 0;
    int window_height = 0;
    // Without a usable window size the shot takes the scene target's size.
    if (window_ == nullptr || !SDL_GetWindowSizeInPixels(window_, &window_width, &window_height) ||
        window_width < 1 || window_height < 1) {
        window_width = static_cast<int>(target_width_);
        window_height = static_cast<int>(target_height_);
    }
    const auto width = static_cast<std::uint32_t>(window_width);
    const auto height = static_cast<std::uint32_t>(window_height);
    const auto format = static_cast<SDL_GPUTextureFormat>(target_format_);
    const std::uint64_t count = static_cast<std::uint64_t>(width) * height;
    // Readback and saving count on 4 bytes a pixel, and a transfer's size has 32 bits: 32768 x
    // 32768 pixels would need 4294967296 bytes, one more than fits. The command buffer is
    // submitted all the same, since an acquired one has to be given back.
    if (width == 0 || height == 0 || SDL_GPUTextureFormatTexelBlockSize(format) != 4 ||
        count * 4 > std::numeric_limits<Uint32>::max()) {
        SDL_SubmitGPUCommandBuffer(command_buffer);
        return;
    }
    SDL_GPUTexture* picture = make_picture(width, height);
    SDL_GPUTransferBufferCreateInfo buffer_info{};
    buffer_info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD;
    buffer_info.size = static_cast<Uint32>(count * 4);
    // Tried only once there is a picture, so the one test below catches both failures.
    SDL_GPUTransferBuffer* buffer = picture != nullptr ? SDL_CreateGPUTransferBuffer(device_, &buffer_info) : nullptr;
    const auto release = [&] {
        if (buffer != nullptr) SDL_ReleaseGPUTransferBuffer(device_, buffer);
        if (picture != nullptr) SDL_ReleaseGPUTexture(device_, picture);
    };
    if (buffer == nullptr) {
        std::printf("kv3: render: no picture for the shot: %s\n", SDL_GetError());
        SDL_SubmitGPUCommandBuffer(command_buffer);
        release();
        return;
    }
    // What is not drawn over shows black, as on the screen.
    SDL_GPUColorTargetInfo clear{};
    clear.texture = picture;
    clear.clear_color = SDL_FColor{0.0f, 0.0f, 0.0f, 1.0f};
    clear.load_op = SDL_GPU_LOADOP_CLEAR;
    clear.store_op = SDL_GPU_STOREOP_STORE;
    if (SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(command_buffer, &clear, 1, nullptr)) {
        SDL_EndGPURenderPass(pass);
    }
    draw_presented(command_buffer, picture, width, height);
    // The buffer is submitted whether or not the copy could be recorded; the test after it sorts
    // out both failures.
    const bool copied = record_download(command_buffer, picture, width, height, buffer);
    SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(command_buffer);
    if (!copied || fence == nullptr) {
        if (fence != nullptr) SDL_ReleaseGPUFence(device_, fence);
        std::printf("kv3: render: the shot was not read back: %s\n", SDL_GetError());
        release();
        return;
    }
    // The GPU writes the transfer buffer on its own time. Mapped before the fence, it might not
    // hold the picture yet.
    SDL_WaitForGPUFences(device_, true, &fence, 1);
    SDL_ReleaseGPUFence(device_, fence);
    FrameImage image;
    image.width = width;
    image.height = height;
    if (const void* memory = SDL_MapGPUTransferBuffer(device_, buffer, false)) {
        image.pixels.resize(static_cast<std::size_t>(count));
        std::memcpy(image.pixels.data(), memory, static_cast<std::size_t>(count) * 4);
        SDL_UnmapGPUTransferBuffer(device_, buffer);
    }
    release();
    // Still empty when the mapping failed, and the reason set at the start then stands.
    if (image.pixels.empty()) {
        return;
    }
    // The surface in save_shot wants blue in the lowest byte, so formats with red first are
    // swapped.
    if (format == SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM || format == SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM_SRGB) {
        swap_red_blue(image.pixels.data(), image.pixels.size());
    }
    for (std::uint32_t& p : image.pixels) {
        p |= 0xFF000000u;
    }
    shot_error_ = save_shot(path, image);
    shot_written_ = shot_error_.empty();
}

// Copies the scene target to the processor, without the window's frame or the overlay, and waits
// for the GPU to finish. On success the pixels are words with blue lowest, and their alpha is left
// as the target has it. On failure it returns false and leaves the three outputs unchanged.
bool SdlRender3D::read_frame(std::vector<std::uint32_t>& pixels, std::uint32_t& width,
                             std::uint32_t& height) {
    if (scene_target_ == nullptr || target_width_ == 0 || target_height_ == 0 || device_ == nullptr) {
        return false;
    }
    ++count_readbacks_;
    // Scenes still recorded, those of waiting frames included, are drawn first, so that the target
    // is up to date.
    draw_frame_scenes();
    submit_uploads();
    const auto format = static_cast<SDL_GPUTextureFormat>(target_format_);
    const Uint32 texel = SDL_GPUTextureFormatTexelBlockSize(format);
    if (texel != 4) {
        static bool told = false;
        if (!told) {
            told = true;
            std::printf("kv3: render: no frame readback: the window's format (%d) is %u bytes a pixel\n",
                        static_cast<int>(format), static_cast<unsigned>(texel));
        }
        return false;
    }
    const std::uint64_t count = static_cast<std::uint64_t>(target_width_) * target_height_;
    // Prints the failure if ReadbackFailures still allows a line. In the returns below it is
    // called before the clean-up, so that SDL_GetError still tells of the call that failed.
    auto fail = [this](const char* stage) {
        const std::string line =
            readback_failures().note(stage, SDL_GetError(), open_files_text ? open_files_text() : "unknown");
        if (!line.empty()) {
            std::fputs(line.c_str(), stdout);
        }
        return false;
    };
    if (count * 4 > std::numeric_limits<Uint32>::max()) {
        // No SDL call failed here, so the reason is set by hand; otherwise the line would show an
        // older error or none.
        SDL_SetError("the frame is too large for one transfer");
        return fail("its buffer");
    }
    SDL_GPUTransferBufferCreateInfo buffer_info{};
    buffer_info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD;
    buffer_info.size = static_cast<Uint32>(count * 4);
    SDL_GPUTransferBuffer* buffer = SDL_CreateGPUTransferBuffer(device_, &buffer_info);
    if (buffer == nullptr) {
        return fail("its buffer");
    }
    SDL_GPUCommandBuffer* command_buffer = SDL_AcquireGPUCommandBuffer(device_);
    if (command_buffer == nullptr) {
        fail("its command buffer");
        SDL_ReleaseGPUTransferBuffer(device_, buffer);
        return false;
    }
    if (!record_download(command_buffer, scene_target_, target_width_, target_height_, buffer)) {
        fail("its copy pass");
        // Nothing of this buffer is wanted any more, and it holds no window image, so it can be
        // cancelled instead of submitted.
        SDL_CancelGPUCommandBuffer(command_buffer);
        SDL_ReleaseGPUTransferBuffer(device_, buffer);
        return false;
    }
    SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(command_buffer);
    if (fence == nullptr) {
        fail("its submit");
        SDL_ReleaseGPUTransferBuffer(device_, buffer);
        return false;
    }
    SDL_WaitForGPUFences(device_, true, &fence, 1);
    SDL_ReleaseGPUFence(device_, fence);
    const void* memory = SDL_MapGPUTransferBuffer(device_, buffer, false);
    if (memory == nullptr) {
        fail("its map");
        SDL_ReleaseGPUTransferBuffer(device_, buffer);
        return false;
    }
    pixels.resize(static_cast<std::size_t>(count));
    std::memcpy(pixels.data(), memory, static_cast<std::size_t>(count) * 4);
    SDL_UnmapGPUTransferBuffer(device_, buffer);
    SDL_ReleaseGPUTransferBuffer(device_, buffer);
    if (format == SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM ||
        format == SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM_SRGB) {
        swap_red_blue(pixels.data(), pixels.size());
    }
    width = target_width_;
    height = target_height_;
    return true;
}

// Copies the scene target into held_, from which restore_frame can bring it back. The texture is
// kept between calls and made anew only when the target's size has changed.
bool SdlRender3D::hold_frame() {
    if (scene_target_ == nullptr || device_ == nullptr) {
        return false;
    }
    if (held_ == nullptr || held_width_ != target_width_ || held_height_ != target_height_) {
        // Also sets the held sizes to 0, so that a failure to make the new texture leaves no sizes
        // without a texture.
        release_held_frame();
        held_ = make_picture(target_width_, target_height_);
        if (held_ == nullptr) {
            return false;
        }
        held_width_ = target_width_;
        held_height_ = target_height_;
    }
    ++count_holds_;
    // The recorded scenes belong to the frame being held, so they are drawn before the copy.
    draw_frame_scenes();
    submit_uploads();
    SDL_GPUCommandBuffer* command_buffer = SDL_AcquireGPUCommandBuffer(device_);
    if (command_buffer == nullptr) {
        return true;
    }
    SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(command_buffer);
    if (copy == nullptr) {
        SDL_CancelGPUCommandBuffer(command_buffer);
        return true;
    }
    const SDL_GPUTextureLocation from{scene_target_, 0, 0, 0, 0, 0};
    const SDL_GPUTextureLocation to{held_, 0, 0, 0, 0, 0};
    SDL_CopyGPUTextureToTexture(copy, &from, &to, target_width_, target_height_, 1, false);
    SDL_EndGPUCopyPass(copy);
    SDL_SubmitGPUCommandBuffer(command_buffer);
    return true;
}

// Puts the held frame back into the scene target. fit_scene_target is called ahead of the
// comparison because it may change the target's size, and a held frame of another size cannot be
// copied back.
bool SdlRender3D::restore_frame() {
    if (held_ == nullptr || device_ == nullptr || !fit_scene_target() || held_width_ != target_width_ ||
        held_height_ != target_height_) {
        return false;
    }
    // Drawn before the copy, so that scenes recorded so far end up under the restored picture and
    // not on top of it.
    draw_frame_scenes();
    submit_uploads();
    SDL_GPUCommandBuffer* command_buffer = SDL_AcquireGPUCommandBuffer(device_);
    if (command_buffer != nullptr) {
        SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(command_buffer);
        if (copy != nullptr) {
            const SDL_GPUTextureLocation from{held_, 0, 0, 0, 0, 0};
            const SDL_GPUTextureLocation to{scene_target_, 0, 0, 0, 0, 0};
            SDL_CopyGPUTextureToTexture(copy, &from, &to, held_width_, held_height_, 1, false);
            SDL_EndGPUCopyPass(copy);
            SDL_SubmitGPUCommandBuffer(command_buffer);
            // The target's contents changed without a scene being drawn. Without a new serial,
            // show_picture_again would take the frame for the last one and repeat the old picture,
            // and the processor's overlay would blend with outdated pixels.
            ++target_serial_;
        } else {
            SDL_CancelGPUCommandBuffer(command_buffer);
        }
    }
    clear_pending_ = false;
    target_fresh_ = false;
    return true;
}

// The pointer and sizes are reset even without a device, so hold_frame then makes a new texture.
void SdlRender3D::release_held_frame() {
    if (held_ != nullptr && device_ != nullptr) {
        SDL_ReleaseGPUTexture(device_, held_);
    }
    held_ = nullptr;
    held_width_ = 0;
    held_height_ = 0;
}

// Lends the renderer's counters to a SlowFrames, feeds it one frame and stores them back. The
// braces fill its fields by position, so their order here must follow the order of the struct's
// fields.
void SdlRender3D::feed_slow_frames(std::uint64_t before_wait) {
    SlowFrames slow{slow_last_, slow_frame_sum_, slow_wait_sum_, slow_frames_, slow_reports_};
    const std::string line =
        slow.feed(before_wait, SDL_GetPerformanceCounter(), SDL_GetPerformanceFrequency());
    slow_last_ = slow.last;
    slow_frame_sum_ = slow.frame_sum;
    slow_wait_sum_ = slow.wait_sum;
    slow_frames_ = slow.frames;
    slow_reports_ = slow.reports;
    if (!line.empty()) {
        std::fputs(line.c_str(), stdout);
    }
}

// Prints one count line when the frame is due. The call also advances the frame counter, so it
// belongs once in each frame's end.
void SdlRender3D::report_gpu_counts() {
    std::uint64_t frame = 0;
    if (!gpu_count_due(gpu_count_every(), frame_counter_, frame)) {
        return;
    }
    GpuCounts c;
    c.frame = frame;
    for (std::size_t id = 0; id < textures_.size(); ++id) {
        if (textures_[id] != nullptr) {
            ++c.textures_alive;
        }
        // The estimates may be fewer than the textures, hence the check on the index.
        if (id < byte_estimates_.size()) {
            c.texture_bytes += byte_estimates_[id];
        }
    }
    // Released textures leave an empty entry behind, so the length counts all that were made and
    // the loop above those still alive.
    c.textures_made = textures_.size();
    c.pipelines = pipelines_.size();
    c.samplers = samplers_.size();
    c.scenes = count_scenes_;
    c.passes = count_passes_;
    c.uploads = count_uploads_;
    c.upload_bytes = count_upload_bytes_;
    c.readbacks = count_readbacks_;
    c.holds = count_holds_;
    c.vertex_buffer_bytes = vertex_buffer_capacity_;
    c.staging_bytes = staging_capacity_;
    c.vertex_transfer_bytes = vertex_transfer_capacity_;
    c.upload_batches = count_upload_batches_;
    c.open_files = open_files_text ? open_files_text() : "unknown";
    std::fputs(gpu_count_line(c).c_str(), stdout);
    // The line tells what happened since the last one, so these start again from 0. Totals such as
    // textures, pipelines and buffer sizes are read afresh each time and need no reset.
    count_scenes_ = 0;
    count_passes_ = 0;
    count_uploads_ = 0;
    count_upload_bytes_ = 0;
    count_readbacks_ = 0;
    count_holds_ = 0;
    count_upload_batches_ = 0;
}

}  // namespace sdlfe
