/*
 * Passes rendering calls on to an inner renderer and, while the current frame lies in the chosen
 * range, also writes them to a file as compact records. Textures, viewport, fog colour and LOD
 * bias are remembered outside the range too, because the recording has to open with the state its
 * first frame starts from. end_frame drives the sequence: it advances the frame count, writes that
 * opening state when the first frame is reached and closes the file at the end frame. Once the
 * file is null the recorder only forwards calls and keeps its copies up to date.
 */
#include "platform/record/recording_render3d.h"

#include <bit>
#include <cstring>
#include <limits>
#include <utility>
#include "platform/os/utf8_path.h"

namespace platform {

// Vertices go to the file as they lie in memory; the format is little-endian.
static_assert(std::endian::native == std::endian::little,
              "the recording writes vertices as they lie in memory");

namespace {

// One record's opcode and fixed fields, gathered so that they reach the file
// in one write.
class RecordHead {
public:
    explicit RecordHead(RenderRecording::Op op) { u8(static_cast<std::uint8_t>(op)); }
    void u8(std::uint8_t v) { bytes_[size_++] = v; }
    void u32(std::uint32_t v) {
        // Lowest byte first, whatever the host's order: 0x01020304 is stored as 04 03 02 01. i32
        // and f32 pass their bit patterns through here, so negative numbers and floats keep their
        // exact bits.
        for (int shift = 0; shift < 32; shift += 8) {
            u8(static_cast<std::uint8_t>(v >> shift));
        }
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    const std::uint8_t* data() const { return bytes_; }
    std::size_t size() const { return size_; }

private:
    // A head has to stay within these 32 bytes. The longest is a draw's: opcode, primitive, count,
    // texture and fourteen state bytes, 1 + 1 + 4 + 4 + 14 = 24.
    std::uint8_t bytes_[32] = {};
    std::size_t size_ = 0;
};

// Bytes of a width x height RGBA image; none for a size that is not positive.
// Both factors are below 2^31, so the product fits 64 bits.
std::size_t rgba_bytes(std::int32_t width, std::int32_t height) {
    // Negative sizes must stop here, since the casts below would turn them into huge unsigned
    // numbers. For 640 x 480 the result is 1,228,800.
    if (width <= 0 || height <= 0) {
        return 0;
    }
    return static_cast<std::size_t>(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) *
                                    4u);
}

// The decimal after a colon: an optional sign, then digits up to the first
// other character; 0 when there are none.
std::int32_t frame_number(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Held in 64 bits: the last digit accepted can raise the value to at most 2147483647 * 10 + 9,
    // which still fits. Later digits are stepped over without being added.
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Differs from the old game: a number too long for 32 bits stops at the
        // nearest limit instead of overflowing.
        if (value <= std::numeric_limits<std::int32_t>::max()) {
            value = value * 10 + (text[i] - '0');
        }
    }
    // The sign is applied before the limits are checked, so "-2147483648" comes out exactly
    // although its positive counterpart does not fit 32 bits. "-12x" gives -12.
    if (negative) {
        value = -value;
    }
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

RecordingRender3D::RecordingRender3D(Render3D& inner, std::string path, std::int32_t first_frame,
                                     std::int32_t end_frame)
    : inner_(inner), path_(std::move(path)), first_frame_(first_frame), end_frame_(end_frame) {
    // When the file cannot be opened, file_ is null, the writes below do nothing and the object
    // works as a plain pass-through.
    file_ = platform::u8fopen(path_, "wb");
    write_bytes(RenderRecording::kMagic, sizeof RenderRecording::kMagic);
    // end_frame compares the count only after raising it from 0, so it would never meet a first
    // frame of 0 or less. The opening state for such a range has to be written here.
    if (first_frame_ <= 0) {
        write_opening_state();
    }
}

RecordingRender3D::~RecordingRender3D() {
    close_file();
}

// frame_ is the number of the frame in progress, counted from 0, and the end is exclusive: with
// first 10 and end 12, frames 10 and 11 are recorded. The opening state does not ask this test; it
// goes to the file directly.
bool RecordingRender3D::in_window() const {
    return file_ != nullptr && first_frame_ <= frame_ && frame_ < end_frame_;
}

// Does nothing without a file, so callers may write several pieces in a row without testing file_
// themselves.
void RecordingRender3D::write_bytes(const void* data, std::size_t size) {
    // Write errors are not reported: a recording is a diagnostic aid and the
    // game goes on either way.
    if (file_ != nullptr && size > 0) {
        (void)std::fwrite(data, 1, size, file_);
    }
}

void RecordingRender3D::close_file() {
    if (file_ != nullptr) {
        (void)std::fclose(file_);
        // The null pointer ends the recording for in_window and write_bytes, and keeps the
        // destructor from closing the same file a second time after end_frame has closed it.
        file_ = nullptr;
    }
}

void RecordingRender3D::write_simple(RenderRecording::Op op) {
    if (in_window()) {
        const RecordHead head(op);
        write_bytes(head.data(), head.size());
    }
}

// Shared by the live calls and the opening state, so it does not test the window; callers decide
// that. with_kind is false for updates, whose record has no kind byte. A size that is not positive
// still goes into the head as given, with no pixel bytes after it.
void RecordingRender3D::write_texture(RenderRecording::Op op, std::int32_t id, std::int32_t width,
                                      std::int32_t height, bool with_kind, std::uint8_t kind,
                                      const std::uint8_t* pixels) {
    RecordHead head(op);
    head.i32(id);
    head.i32(width);
    head.i32(height);
    if (with_kind) {
        head.u8(kind);
    }
    write_bytes(head.data(), head.size());
    const std::size_t size = rgba_bytes(width, height);
    if (pixels != nullptr) {
        write_bytes(pixels, size);
        return;
    }
    // A texture made without pixels is recorded as zero bytes, so the record
    // keeps the size its header announces.
    static const std::uint8_t zeros[4096] = {};
    // A missing 640 x 480 image takes 300 pieces of 4096 bytes. The test of file_ spares the loop
    // when there is nothing to write to.
    for (std::size_t left = size; left > 0 && file_ != nullptr;) {
        const std::size_t piece = left < sizeof zeros ? left : sizeof zeros;
        write_bytes(zeros, piece);
        left -= piece;
    }
}

// Writes the remembered state as ordinary records, so a reader needs no special case for the
// start. It must run before the first recorded frame's own calls, which may use textures created
// long before.
void RecordingRender3D::write_opening_state() {
    // The count stops at the largest 32-bit number, so a first frame of that value would match
    // again at later frame ends; started_ keeps the state from being written twice.
    if (started_ || file_ == nullptr) {
        return;
    }
    started_ = true;
    // The map yields the textures in ascending id order, not in the order they were created. Each
    // record carries its id, so later draws can still name the right texture.
    for (const auto& [id, copy] : textures_) {
        write_texture(copy.no_mips != 0 ? RenderRecording::Op::create_texture_no_mips
                                        : RenderRecording::Op::create_texture,
                      id, copy.width, copy.height, true, copy.kind,
                      copy.pixels.empty() ? nullptr : copy.pixels.data());
    }
    RecordHead viewport(RenderRecording::Op::set_viewport);
    for (const std::int32_t v : viewport_) {
        viewport.i32(v);
    }
    write_bytes(viewport.data(), viewport.size());
    RecordHead fog(RenderRecording::Op::set_fog_color);
    for (const std::uint8_t c : fog_) {
        fog.u8(c);
    }
    write_bytes(fog.data(), fog.size());
    RecordHead bias(RenderRecording::Op::set_lod_bias);
    bias.f32(lod_bias_);
    write_bytes(bias.data(), bias.size());
}

// Copies the pixels because they are needed again when the opening state is written, possibly many
// frames after the call. An id the inner renderer hands out again simply overwrites the old entry.
// Missing pixels are kept as zeros, matching what write_texture puts in the file.
void RecordingRender3D::keep_copy(std::int32_t id, std::int32_t width, std::int32_t height,
                                  const std::uint8_t* pixels, std::uint8_t kind, std::uint8_t no_mips) {
    TextureCopy& copy = textures_[id];
    copy.width = width;
    copy.height = height;
    copy.kind = kind;
    copy.no_mips = no_mips;
    const std::size_t size = rgba_bytes(width, height);
    if (pixels != nullptr) {
        copy.pixels.assign(pixels, pixels + size);
    } else {
        copy.pixels.assign(size, 0);
    }
}

const char* RecordingRender3D::driver_name() {
    return inner_.driver_name();
}

std::int32_t RecordingRender3D::create_texture(std::int32_t width, std::int32_t height,
                                               const std::uint8_t* pixels, std::uint8_t kind) {
    // The inner renderer goes first because it chooses the id that the copy and the record are
    // filed under. A negative id counts as failure and leaves neither.
    const std::int32_t id = inner_.create_texture(width, height, pixels, kind);
    if (id >= 0) {
        keep_copy(id, width, height, pixels, kind, 0);
        if (in_window()) {
            write_texture(RenderRecording::Op::create_texture, id, width, height, true, kind, pixels);
        }
    }
    return id;
}

void RecordingRender3D::release_texture(std::int32_t id) {
    inner_.release_texture(id);
    // Without this the opening state would recreate textures that are no longer alive. Erasing an
    // id that was never kept has no effect.
    textures_.erase(id);
    if (in_window()) {
        RecordHead head(RenderRecording::Op::release_texture);
        head.i32(id);
        write_bytes(head.data(), head.size());
    }
}

std::int32_t RecordingRender3D::create_texture_no_mips(std::int32_t width, std::int32_t height,
                                                       const std::uint8_t* pixels) {
    const std::int32_t id = inner_.create_texture_no_mips(width, height, pixels);
    if (id >= 0) {
        // Kind 1 is what the file format prescribes for this opcode; the last 1 sets no_mips, by
        // which the opening state later picks the same opcode again.
        keep_copy(id, width, height, pixels, 1, 1);
        if (in_window()) {
            write_texture(RenderRecording::Op::create_texture_no_mips, id, width, height, true, 1, pixels);
        }
    }
    return id;
}

void RecordingRender3D::set_lod_bias(float bias) {
    inner_.set_lod_bias(bias);
    lod_bias_ = bias;
    if (in_window()) {
        RecordHead head(RenderRecording::Op::set_lod_bias);
        head.f32(bias);
        write_bytes(head.data(), head.size());
    }
}

void RecordingRender3D::update_texture(std::int32_t id, std::int32_t width, std::int32_t height,
                                       const std::uint8_t* pixels) {
    inner_.update_texture(id, width, height, pixels);
    const auto it = textures_.find(id);
    // The copy changes only for a live texture of exactly this size, so its pixel count stays in
    // step with its stored width and height. The record below does not depend on this match and
    // carries the caller's numbers.
    if (it != textures_.end() && it->second.width == width && it->second.height == height) {
        const std::size_t size = rgba_bytes(width, height);
        if (pixels != nullptr) {
            it->second.pixels.assign(pixels, pixels + size);
        } else {
            it->second.pixels.assign(size, 0);
        }
    }
    if (in_window()) {
        write_texture(RenderRecording::Op::update_texture, id, width, height, false, 0, pixels);
    }
}

void RecordingRender3D::set_viewport(std::int32_t x, std::int32_t y, std::int32_t width,
                                     std::int32_t height) {
    inner_.set_viewport(x, y, width, height);
    // Kept outside the window as well; until the first call the opening state reports 0, 0, 640,
    // 480.
    viewport_[0] = x;
    viewport_[1] = y;
    viewport_[2] = width;
    viewport_[3] = height;
    if (in_window()) {
        RecordHead head(RenderRecording::Op::set_viewport);
        for (const std::int32_t v : viewport_) {
            head.i32(v);
        }
        write_bytes(head.data(), head.size());
    }
}

bool RecordingRender3D::get_viewport(std::int32_t& x, std::int32_t& y, std::int32_t& width,
                                     std::int32_t& height) {
    return inner_.get_viewport(x, y, width, height);
}

void RecordingRender3D::clear(std::uint32_t flags, std::uint32_t red, std::uint32_t green,
                              std::uint32_t blue) {
    inner_.clear(flags, red, green, blue);
    if (in_window()) {
        RecordHead head(RenderRecording::Op::clear);
        // The file holds only the low byte of each value, so 256 would be recorded as 0, while the
        // inner renderer receives the full numbers.
        head.u8(static_cast<std::uint8_t>(flags));
        head.u8(static_cast<std::uint8_t>(red));
        head.u8(static_cast<std::uint8_t>(green));
        head.u8(static_cast<std::uint8_t>(blue));
        write_bytes(head.data(), head.size());
    }
}

void RecordingRender3D::clear_depth_rect(std::int32_t left, std::int32_t top, std::int32_t right,
                                         std::int32_t bottom) {
    // The inner renderer draws the rectangle through its own draw; that draw
    // does not pass through here, so the recording holds the one record below.
    inner_.clear_depth_rect(left, top, right, bottom);
    if (in_window()) {
        RecordHead head(RenderRecording::Op::clear_depth_rect);
        head.i32(left);
        head.i32(top);
        head.i32(right);
        head.i32(bottom);
        write_bytes(head.data(), head.size());
    }
}

void RecordingRender3D::begin_scene() {
    inner_.begin_scene();
    write_simple(RenderRecording::Op::begin_scene);
}

void RecordingRender3D::end_scene() {
    inner_.end_scene();
    write_simple(RenderRecording::Op::end_scene);
}

void RecordingRender3D::draw(std::uint8_t primitive, const Render3DVertex* vertices, std::int32_t count,
                             const Render3DState& state) {
    inner_.draw(primitive, vertices, count, state);
    // The count is stored unsigned, so a negative one has no form in the file and is only
    // forwarded. A count of 0 does make a record, consisting of the head alone.
    if (count < 0 || !in_window()) {
        return;
    }
    RecordHead head(RenderRecording::Op::draw);
    head.u8(primitive);
    head.u32(static_cast<std::uint32_t>(count));
    head.i32(state.texture);
    // The order of this list is the file's layout, closing with the zero byte that brings the
    // state to 18 bytes with the texture id. Reordering it would change the format.
    for (const std::uint8_t flag :
         {state.address_u, state.address_v, state.blend, state.multiply, state.depth_write,
          state.depth_always, state.alpha_modulate, state.fog, state.mode, state.wireframe,
          state.white_diffuse, state.uv_set, state.screen_space, std::uint8_t{0}}) {
        head.u8(flag);
    }
    write_bytes(head.data(), head.size());
    if (vertices != nullptr) {
        // With 32-byte vertices, a draw of 3 adds 96 bytes to the 24 of the head.
        write_bytes(vertices, static_cast<std::size_t>(count) * sizeof(Render3DVertex));
        return;
    }
    // No vertex array with a count: zero vertices keep the record's size.
    static const Render3DVertex zero{};
    for (std::int32_t i = 0; i < count && file_ != nullptr; ++i) {
        write_bytes(&zero, sizeof zero);
    }
}

void RecordingRender3D::draw_uv_sets(std::uint8_t primitive, const std::uint32_t* words, std::int32_t pairs,
                                     std::int32_t count, const Render3DState& state) {
    // Converted here and drawn through this recorder's own draw, so that the
    // recording holds an ordinary draw record with exactly the vertices the
    // inner renderer receives.
    convert_uv_set_vertices(words, pairs, count, state, converted_);
    // A count of 0 or less goes on unchanged, so draw still sees a negative count as negative and
    // leaves it out of the file. Otherwise the number of vertices actually converted is used,
    // keeping count and array in agreement.
    const std::int32_t converted_count = count <= 0 ? count : static_cast<std::int32_t>(converted_.size());
    draw(primitive, converted_.data(), converted_count, state);
}

void RecordingRender3D::set_fog_color(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    inner_.set_fog_color(red, green, blue);
    fog_[0] = static_cast<std::uint8_t>(red);
    fog_[1] = static_cast<std::uint8_t>(green);
    fog_[2] = static_cast<std::uint8_t>(blue);
    if (in_window()) {
        RecordHead head(RenderRecording::Op::set_fog_color);
        for (const std::uint8_t c : fog_) {
            head.u8(c);
        }
        write_bytes(head.data(), head.size());
    }
}

void RecordingRender3D::flush_scene() {
    inner_.flush_scene();
    write_simple(RenderRecording::Op::flush_scene);
}

void RecordingRender3D::end_frame() {
    // Written before the count moves on, so the marker belongs to the frame it ends. After the
    // increment the last recorded frame would already lie outside the window and lose its marker.
    write_simple(RenderRecording::Op::end_frame);
    inner_.end_frame();
    // Differs from the old game: the count stops at the largest frame number
    // instead of overflowing.
    if (frame_ < std::numeric_limits<std::int32_t>::max()) {
        ++frame_;
    }
    // With first 2 and end 3, the second call writes the opening state and the third writes its
    // marker and closes the file. The opening state comes before the close, so equal bounds leave
    // a file with the magic and that state but no frames.
    if (frame_ == first_frame_) {
        write_opening_state();
    }
    if (frame_ == end_frame_) {
        close_file();
    }
}

bool RecordingRender3D::read_frame(std::vector<std::uint32_t>& pixels, std::uint32_t& width,
                                   std::uint32_t& height) {
    return inner_.read_frame(pixels, width, height);
}

bool RecordingRender3D::hold_frame() {
    // Recorded before the inner call and whatever it returns, so the file tells that a hold was
    // requested, not that it succeeded. restore_frame does the same.
    write_simple(RenderRecording::Op::hold_frame);
    return inner_.hold_frame();
}

bool RecordingRender3D::restore_frame() {
    write_simple(RenderRecording::Op::restore_frame);
    return inner_.restore_frame();
}

void RecordingRender3D::release_held_frame() {
    write_simple(RenderRecording::Op::release_held_frame);
    inner_.release_held_frame();
}

bool parse_record_spec(std::string_view value, std::string& path, std::int32_t& first, std::int32_t& end) {
    const std::size_t last = value.rfind(':');
    // A colon at position 0 has nothing before it, and last - 1 below would wrap round to the
    // largest index and find the same colon again.
    if (last == std::string_view::npos || last == 0) {
        return false;
    }
    const std::size_t before = value.rfind(':', last - 1);
    if (before == std::string_view::npos) {
        return false;
    }
    // The outputs are touched only from here on, once both colons are known. "C:\a.rec:10:20"
    // gives the path "C:\a.rec", first 10 and end 20.
    path.assign(value.substr(0, before));
    first = frame_number(value.substr(before + 1, last - before - 1));
    end = frame_number(value.substr(last + 1));
    return true;
}

}  // namespace platform
