/*
 * Opens a movie's sound and video streams through the Host interface, then decodes one picture per
 * avi_frame call into the pixel buffer that `picture` points at. When sound is on, its play
 * position chooses the frame; otherwise the caller or a running counter does. Streamed sound loops
 * over a buffer of two halves, and asking for the clock is also what refills them, so avi_frame
 * has to be called more often than a half takes to play. The state must pass through
 * avi_state_init first and avi_state_release last.
 */
#include "draxel/qfmv/avi_state.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draxel/qfmv/host.h"
#include "draxel/qvideo/surface16.h"
#include "draxel/switches/switches.h"

namespace qfmv {

namespace {

constexpr std::int32_t kVids = 0x73646976;  // "vids"
constexpr std::int32_t kAuds = 0x73647561;  // "auds"
constexpr std::int32_t kFindNextKey = 0x11;
constexpr std::int32_t kFindPreviousKey = 0x14;
constexpr std::uint32_t kNotKeyFrame = 0x08000000u;
constexpr std::uint32_t kHurry = 0x80000000u;

// -1 means the environment has not been looked at yet; 0 and 1 are the remembered answer.
std::atomic<int> g_trace{-1};

// Reads four bytes in the machine's own byte order, by memcpy because the offset need not be
// aligned. A field that does not fit wholly inside the vector reads as 0.
std::uint32_t get32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    if (offset + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}
std::uint16_t get16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint16_t v = 0;
    if (offset + 2 <= bytes.size()) std::memcpy(&v, bytes.data() + offset, 2);
    return v;
}
// A write that would pass the end is dropped silently, so callers have to size the vector first.
void put32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t v) {
    if (offset + 4 <= bytes.size()) std::memcpy(bytes.data() + offset, &v, 4);
}
void put16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t v) {
    if (offset + 2 <= bytes.size()) std::memcpy(bytes.data() + offset, &v, 2);
}

// Differs from the old game: sizes a movie's headers give are capped before
// anything is allocated, so a broken header cannot ask for gigabytes.
std::uint32_t capped(std::uint32_t bytes) {
    return std::min(bytes, kAviBufferCap);
}

// Asks for the size alone by passing a null buffer. The result is held to 0..65536 before anyone
// allocates with it; when `ok` comes back false the size means nothing.
std::int32_t format_size(Host* h, std::int32_t stream, bool& ok) {
    std::int32_t size = 0;
    ok = h->stream_format(stream, nullptr, &size) == 0;
    return std::clamp<std::int32_t>(size, 0, 1 << 16);
}

// Overwrites r->pixels but leaves shown_frame alone, so the caller must record which frame the
// pixels now hold. If the read fails, the old picture is still there.
std::int32_t read_and_decode(AviState* r, std::int32_t frame, std::uint32_t flags) {
    Host* h = host();
    if (h->stream_read(r->video, frame, 1, r->frame_buffer.data(), static_cast<std::int32_t>(r->frame_bytes)) != 0)
        return -1;
    if (h->decompress(r->codec, static_cast<std::int32_t>(flags),
                      reinterpret_cast<const BitmapInfoHeader*>(r->video_format.data()), r->frame_buffer.data(),
                      reinterpret_cast<const BitmapInfoHeader*>(r->out_format.data()), r->pixels.data()) != 0)
        return -1;
    return 0;
}

}  // namespace

// The variable's presence counts, not its value, so setting it to 0 still turns the trace on. A
// set_movie_trace call made earlier means the environment is never consulted.
bool movie_trace() {
    int v = g_trace.load();
    if (v < 0) {
        v = std::getenv("KV3_MOVIE_TRACE") != nullptr ? 1 : 0;
        g_trace.store(v);
    }
    return v != 0;
}

void set_movie_trace(bool on) {
    g_trace.store(on ? 1 : 0);
}

// Returns r even if a stream failed to open; sound_on and video_ready tell what works. The
// avi_init here is answered by one avi_exit, made by avi_video_open when it gives up or otherwise
// by avi_state_release.
AviState* avi_state_init(AviState* r, const char* path, bool streamed) {
    if (r == nullptr) return nullptr;
    *r = AviState{};
    r->name = path != nullptr ? path : "";
    r->shown_frame = -1;
    r->catch_up = 1;
    r->sound_on = 0;
    r->start_pending = 1;
    r->blocks_read = 0;
    r->second_due = 0;
    r->streamed = streamed ? 1 : 0;
    host()->avi_init();
    avi_sound_buffer(r);
    avi_video_open(r);
    return r;
}

// An early return leaves sound_on at 0, and avi_frame then goes by the caller's frame numbers
// instead of the sound clock.
void avi_sound_buffer(AviState* r) {
    Host* h = host();
    if (h->stream_open(&r->sound, r->name.c_str(), kAuds) != 0) return;
    bool ok = false;
    std::int32_t size = format_size(h, r->sound, ok);
    if (!ok) return;
    r->sound_format.assign(static_cast<std::size_t>(size), 0);
    if (h->stream_format(r->sound, r->sound_format.data(), &size) != 0) return;
    if (h->stream_info(r->sound, &r->sound_info, sizeof(r->sound_info)) != 0) return;
    const std::uint32_t block = r->sound_info.sample_size;
    // The stream is read in blocks, while buffers are measured in bytes: 8000 bytes of 4-byte
    // blocks are 2000 blocks. A block size of 0 gives 0 instead of dividing by zero.
    const auto per_block = [block](std::uint32_t bytes) { return block == 0 ? 0u : bytes / block; };
    if (r->streamed != 0) {
        r->half_bytes = capped(r->sound_info.suggested_buffer_size);
        r->sound_data.assign(static_cast<std::size_t>(r->half_bytes) * 2, 0);
        // Only the first half is filled before playing. The second half stays zero until
        // avi_sound_clock sees playback under way, which is what second_due = 1 below records.
        h->stream_read(r->sound, 0, static_cast<std::int32_t>(per_block(r->half_bytes)), r->sound_data.data(),
                       static_cast<std::int32_t>(r->half_bytes));
        r->sound_buffer = h->create_sound_buffer(r->sound_format.data(), r->sound_data.data(),
                                                 static_cast<std::int32_t>(r->half_bytes * 2));
        if (r->sound_buffer == 0) return;
        r->second_due = 1;
        r->sound_on = 1;
        // blocks_read is both the place where the next refill reads on and the base of the clock's
        // arithmetic, so it has to match what the buffer holds.
        r->blocks_read = per_block(r->half_bytes);
        if (movie_trace())
            std::printf("kv3: movie trace: sound buffer 2 x %u bytes, %u Hz, block %u\n", r->half_bytes,
                        r->sound_format.size() >= 8 ? get32(r->sound_format, 4) : 0u, block);
    } else {
        // Multiplied in 64 bits so that a long sound cannot wrap to a small size before the cap is
        // applied.
        const std::uint64_t whole =
            static_cast<std::uint64_t>(block) * static_cast<std::uint32_t>(std::max(0, h->stream_length(r->sound)));
        r->half_bytes = capped(static_cast<std::uint32_t>(std::min<std::uint64_t>(whole, kAviBufferCap)));
        r->sound_data.assign(r->half_bytes, 0);
        h->stream_read(r->sound, 0, static_cast<std::int32_t>(r->sound_info.length), r->sound_data.data(),
                       static_cast<std::int32_t>(r->half_bytes));
        r->sound_buffer = h->create_sound_buffer(r->sound_format.data(), r->sound_data.data(),
                                                 static_cast<std::int32_t>(r->half_bytes));
        if (r->sound_buffer == 0) return;
        r->sound_on = 1;
    }
}

void avi_video_open(AviState* r) {
    Host* h = host();
    r->current_frame = 0;
    if (h->stream_open(&r->video, r->name.c_str(), kVids) != 0) {
        h->avi_exit();
        return;
    }
    bool ok = false;
    std::int32_t size = format_size(h, r->video, ok);
    if (!ok) {
        h->avi_exit();
        return;
    }
    r->video_format.assign(static_cast<std::size_t>(size), 0);
    // The output header can be longer than the source's, so that the fields written below, up to
    // offset 52, fit even when the movie's format is short.
    r->out_format.assign(static_cast<std::size_t>(std::max(size, 108)), 0);
    if (h->stream_format(r->video, r->video_format.data(), &size) != 0) {
        h->avi_exit();
        return;
    }
    r->frame_count = static_cast<std::uint32_t>(std::max(0, h->stream_length(r->video)));
    if (h->stream_info(r->video, &r->video_info, sizeof(r->video_info)) != 0) {
        h->avi_exit();
        return;
    }
    // Starts from the source format, so sides and other fields carry over, and then overrides what
    // differs for the screen's depth and channel masks.
    std::copy(r->video_format.begin(), r->video_format.end(), r->out_format.begin());
    auto& out = r->out_format;
    const std::uint16_t bits = h->screen_bits();
    put32(out, 0, static_cast<std::uint32_t>(out.size()));
    put16(out, 14, bits);
    put32(out, 16, bits == 24 ? 0u : 3u);
    put32(out, 32, 0);
    const qvid::ChannelMasks& masks = qvid::pixel_format();
    put32(out, 40, static_cast<std::uint32_t>(masks.red));
    put32(out, 44, static_cast<std::uint32_t>(masks.green));
    put32(out, 48, static_cast<std::uint32_t>(masks.blue));
    put32(out, 52, 0);
    // Differs from the old game: the picture's sides are kept within 1..4096
    // (a broken format cannot ask for a huge or negative image).
    const std::int32_t in_width = static_cast<std::int32_t>(get32(out, 4));
    const std::int32_t in_height = static_cast<std::int32_t>(get32(out, 8));
    const std::int32_t width = std::clamp(in_width, 0, kAviMaxSide);
    // A height below zero is a top-down picture of that many rows; the
    // magnitude is taken in 64 bits, where the most negative height has one.
    const std::int64_t rows = in_height < 0 ? -static_cast<std::int64_t>(in_height) : in_height;
    const std::int32_t height = static_cast<std::int32_t>(std::min<std::int64_t>(rows, kAviMaxSide));
    const std::uint32_t out_bytes = static_cast<std::uint32_t>(bits / 8);
    // Rounds up to a multiple of 4: 322 becomes 324. At 16 bits and 240 rows the image size is
    // then 240 x 2 x 324 = 155520 bytes.
    const std::uint32_t padded = (static_cast<std::uint32_t>(width) + 3u) & ~3u;
    put32(out, 20, static_cast<std::uint32_t>(height) * out_bytes * padded);

    const std::uint32_t suggested = r->video_info.suggested_buffer_size;
    // Without a suggested size, room is made for one uncompressed frame at the source's depth: 320
    // x 240 at 24 bits gives 230400 bytes.
    if (suggested != 0) {
        r->frame_bytes = capped(suggested);
    } else if (r->video_format.size() >= 16) {
        const std::uint64_t b = static_cast<std::uint64_t>(get16(r->video_format, 14) / 8) *
                                static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height);
        r->frame_bytes = capped(static_cast<std::uint32_t>(std::min<std::uint64_t>(b, kAviBufferCap)));
    }

    r->codec = h->codec_locate(0x63646976, static_cast<std::int32_t>(r->video_info.handler), r->video_format.data(),
                               reinterpret_cast<const BitmapInfoHeader*>(r->out_format.data()), 2);
    r->frame_buffer.assign(r->frame_bytes, 0);
    r->row_bytes = out_bytes * static_cast<std::uint32_t>(width);
    h->codec_message(r->codec, 0x400C, r->video_format.data(), r->out_format.data());

    const std::uint32_t scale = r->video_info.scale;
    const std::uint32_t rate = r->video_info.rate;
    r->fps = scale == 0 ? 0 : rate / scale;
    // Milliseconds per frame, rounded to nearest by adding half the divisor: scale 1 and rate 15
    // give 1007 / 15 = 67, where plain division would give 66.
    r->frame_ms = rate == 0 ? 0 : static_cast<std::uint32_t>((static_cast<std::uint64_t>(scale) * 1000 + rate / 2) / rate);
    r->width = width;
    r->height = height;

    const std::uint32_t image_bytes = get32(out, 20);
    // The extra element keeps the buffer non-empty when a side is 0.
    r->pixels.assign(image_bytes / 2 + 1, 0);
    r->picture.bytes = image_bytes;
    r->picture.width = static_cast<std::int16_t>(width);
    r->picture.height = static_cast<std::int16_t>(height);
    // Points into r->pixels, so resizing that vector later would leave the picture with a dangling
    // pointer.
    r->picture.pixels = r->pixels.data();
    // Differs from the old game: the picture's pitch is the decoder's padded
    // row (the width rounded up to 4 pixels), so a movie whose width is not a
    // multiple of 4 is not drawn sheared.
    r->picture.pitch = static_cast<std::int32_t>(padded);
    // A negative height asks the decoder for top-down rows, so the top row comes first in
    // r->pixels. It is set only after the image size and the codec messages have used the header.
    put32(out, 8, static_cast<std::uint32_t>(-height));
    r->video_ready = 1;
}

// Skips ahead when playback has fallen behind and returns the number of the frame now in
// r->pixels, which avi_frame stores as shown_frame. A result below the wanted frame leaves that
// last frame for avi_frame to decode.
std::int32_t avi_catch_up(AviState* r, std::int32_t frame) {
    if (r->catch_up != 1) return r->shown_frame;
    Host* h = host();
    const std::int32_t k = h->find_sample(r->video, frame + 1, kFindNextKey);
    const std::int32_t a = k < 0 ? frame : k;
    // With a key frame right after the wanted one, that key frame is shown instead: for frame 10
    // and a key at 11, 11 is decoded and returned, and avi_frame has nothing left to do.
    if (a - frame <= 1) return read_and_decode(r, a, 0) != 0 ? 0 : a;
    // At most one frame behind, so there is nothing to skip.
    if (frame <= r->shown_frame + 1) return r->shown_frame;
    const std::int32_t b = h->find_sample(r->video, frame - 1, kFindPreviousKey);
    const std::uint32_t flags = b < r->shown_frame ? (kHurry | kNotKeyFrame) : kHurry;
    // Decoding starts at the later of the last key frame and the frame on show. With frame 4
    // shown, 10 wanted and a key at 8, it decodes 8 and 9 and returns 9; with no key after 0 it
    // runs from 4 to 9.
    for (std::int32_t i = std::max(r->shown_frame, b); i < frame; ++i)
        if (read_and_decode(r, i, flags) != 0) return 0;
    return frame - 1;
}

// Passing -1 asks for the frame after the previous one. The return value is the frame to come
// next, and 0 once the end is reached, so a caller that keeps passing -1 starts over.
std::int32_t avi_frame(AviState* r, std::int32_t frame) {
    if (r == nullptr) return 0;
    if (r->sound_on != 0) {
        const std::int32_t s = avi_sound_clock(r);
        // Differs from the old game: a sound that gives no clock (answered -1)
        // leaves the caller's frame in charge instead of showing frame 0.
        if (s >= 0) {
            frame = s;
            r->current_frame = s;
        } else if (frame == -1) {
            frame = r->current_frame;
        } else {
            r->current_frame = frame;
        }
    } else if (frame == -1) {
        frame = r->current_frame;
    } else {
        r->current_frame = frame;
    }
    if (frame >= 0 && static_cast<std::uint32_t>(frame) < r->frame_count) {
        r->shown_frame = avi_catch_up(r, frame);
        if (r->shown_frame < frame) {
            Host* h = host();
            // On failure current_frame still names the wanted frame, so a later call with -1 tries
            // it again.
            if (h->stream_read(r->video, frame, 1, r->frame_buffer.data(), static_cast<std::int32_t>(r->frame_bytes)) !=
                0)
                return 0;
            const std::int32_t key = h->find_sample(r->video, frame, kFindPreviousKey);
            if (h->decompress(r->codec, key == frame ? 0 : static_cast<std::int32_t>(kNotKeyFrame),
                              reinterpret_cast<const BitmapInfoHeader*>(r->video_format.data()),
                              r->frame_buffer.data(), reinterpret_cast<const BitmapInfoHeader*>(r->out_format.data()),
                              r->pixels.data()) != 0)
                return 0;
            r->shown_frame = frame;
        }
    }
    // With 100 frames, frame 98 gives 99, while 99, a number past the end or a negative one gives
    // 0.
    r->current_frame = static_cast<std::uint32_t>(frame) + 1 < r->frame_count && frame >= 0 ? frame + 1 : 0;
    return r->current_frame;
}

// Turns the play position into a frame number and refills whichever half has just finished
// playing. The first call starts the sound and answers 0; after that, sound that is not streamed
// answers -1, meaning no clock.
std::int32_t avi_sound_clock(AviState* r) {
    Host* h = host();
    if (r->start_pending != 0) {
        r->start_pending = 0;
        h->play_sound(r->sound_buffer, 1.0f);
        return 0;
    }
    if (r->streamed == 0) return -1;
    const std::uint32_t block = r->sound_info.sample_size == 0 ? 1u : r->sound_info.sample_size;
    const std::int64_t half = r->half_bytes / block;
    const std::uint32_t p = static_cast<std::uint32_t>(h->sound_position(r->sound_buffer));
    const std::int64_t pb = p / block;
    // Differs from the old game: the base is computed signed; in unsigned
    // arithmetic blocks_read - 3 x half wrapped at the start of the movie.
    std::int64_t base = 0;
    // The base is the stream block at which the current pass over the buffer began. With halves of
    // 2000 blocks and 4000 read, position 100 gives base 0; after two more refills 8000 are read,
    // and position 100 gives base 4000 and block 4100.
    const std::int64_t read = r->blocks_read;
    if (r->second_due != 0) {
        // Position 0 can mean not yet moving or just wrapped round. More than one half read rules
        // out the start, so with the switch on it counts as a wrap and the second half is refilled
        // at once.
        const bool early_zero = p == 0 && korv3::fixes_switch() && read > half;
        if (p != 0 && p < r->half_bytes) {
            avi_sound_refill(r, r->half_bytes, r->half_bytes);
            r->second_due = 0;
            base = static_cast<std::int64_t>(r->blocks_read) - 2 * half;
        } else if (early_zero) {
            avi_sound_refill(r, r->half_bytes, r->half_bytes);
            r->second_due = 0;
            base = static_cast<std::int64_t>(r->blocks_read) - 2 * half;
        } else {
            // No refill is due yet. At the very start this is negative (2000 - 6000), and the
            // clamp at the end turns it into frame 0.
            base = read - 3 * half;
        }
    } else if (p > r->half_bytes) {
        avi_sound_refill(r, 0, r->half_bytes);
        r->second_due = 1;
        // The first half now holds data for the next pass while the second still plays, so three
        // halves are taken off: 6000 - 6000 = 0.
        base = static_cast<std::int64_t>(r->blocks_read) - 3 * half;
    } else {
        base = read - 2 * half;
    }
    if (r->sound_format.size() < 8) return -1;
    const std::uint32_t rate = get32(r->sound_format, 4);
    if (rate == 0) return -1;
    // Multiplied before dividing to keep precision: block 4100 at 15 frames and 22050 blocks a
    // second is 61500 / 22050, frame 2.
    const std::int64_t frame = (base + pb) * static_cast<std::int64_t>(r->fps) / rate;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(frame, 0, INT32_MAX));
}

void avi_sound_refill(AviState* r, std::uint32_t offset, std::uint32_t bytes) {
    Host* h = host();
    // A lock may hand back the region in two pieces when it runs past the buffer's end; an unused
    // piece is null.
    void* part[2] = {nullptr, nullptr};
    std::int32_t length[2] = {0, 0};
    if (h->lock_sound_buffer(r->sound_buffer, static_cast<std::int32_t>(offset), static_cast<std::int32_t>(bytes),
                             &part[0], &length[0], &part[1], &length[1]) == 0)
        return;
    const std::uint32_t block = r->sound_info.sample_size;
    for (int i = 0; i < 2; ++i) {
        if (length[i] <= 0 || part[i] == nullptr) continue;
        const std::uint32_t blocks = block == 0 ? 0u : static_cast<std::uint32_t>(length[i]) / block;
        h->stream_read(r->sound, static_cast<std::int32_t>(r->blocks_read), static_cast<std::int32_t>(blocks), part[i],
                       length[i]);
        // Advances by the blocks asked for, not by what the read delivered, so the clock keeps
        // moving after the stream has run out.
        r->blocks_read += blocks;
    }
    h->unlock_sound_buffer(r->sound_buffer, part[0], length[0], part[1], part[1] != nullptr ? length[1] : 0);
}

void avi_state_release(AviState* r) {
    if (r == nullptr) return;
    Host* h = host();
    if (r->sound_on != 0) {
        r->sound_data.clear();
        if (r->sound_buffer != 0) h->release_sound_buffer(r->sound_buffer);
        r->sound_format.clear();
        h->stream_release(r->sound);
    }
    if (r->video_ready != 0) {
        if (r->codec != 0) {
            // The codec gets its closing message while its handle is still open, and the stream
            // and library go after it.
            h->codec_message(r->codec, 0x400E, nullptr, nullptr);
            h->codec_close(r->codec);
        }
        h->stream_release(r->video);
        h->avi_exit();
    }
    *r = AviState{};
}

}  // namespace qfmv
