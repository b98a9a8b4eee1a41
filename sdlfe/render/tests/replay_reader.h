/*
 * Walks a byte string made of a magic prefix followed by back-to-back records, and turns each
 * sound record into one call on a platform::Render3D. The replay loop checks the prefix and hands
 * over record by record: an opcode byte picks the case, small typed readers pull the fields, and
 * the target is called once they have all been read. The readers share one cursor, so fields must
 * be read in the order they were stored. Texture ids travel from creating records to later ones
 * through a map that lasts for one replay.
 */
#pragma once
// Test-only reader of render recordings: makes the recorded calls again on any
// renderer. The program itself never reads recordings; this reader exists to
// show that a recording holds everything needed to draw its frames again.
//
// Every field is checked against the bytes that are left before it is used, so
// a truncated or damaged recording stops with a reason instead of reading past
// its end or allocating what a size field claims.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record/recording_render3d.h"
#include "platform/render3d.h"

namespace sdlfe::test {

class RecordingReader {
public:
    // Keeps a view, not a copy: the bytes must outlive the reader, and the pixel pointers handed
    // to the target point straight into them.
    explicit RecordingReader(std::string_view bytes) : bytes_(bytes) {}

    // Replays every record on `target`. Texture ids are those the target
    // hands out, mapped from the recorded ones. False with `error` set at the
    // first fault; the calls before it have been made. `record_ends`, when
    // given, receives the offset just past each whole record.
    bool replay(platform::Render3D& target, std::string& error,
                std::vector<std::size_t>* record_ends = nullptr) {
        // Starting afresh lets one reader replay the same bytes again, on another target too,
        // without ids left over from the previous run.
        pos_ = 0;
        ids_.clear();
        // The length is tested first so that memcmp never reads past a short input. A recording of
        // the prefix alone passes, runs no record and returns true.
        if (bytes_.size() < sizeof platform::RenderRecording::kMagic ||
            std::memcmp(bytes_.data(), platform::RenderRecording::kMagic,
                        sizeof platform::RenderRecording::kMagic) != 0) {
            error = "not a render recording";
            return false;
        }
        pos_ = sizeof platform::RenderRecording::kMagic;
        while (pos_ < bytes_.size()) {
            const std::size_t start = pos_;
            if (!one_record(target, error)) {
                error += " (record at byte " + std::to_string(start) + ")";
                return false;
            }
            // Offsets count from the start of the bytes, prefix included, and are appended without
            // clearing the vector. A record that fails adds none.
            if (record_ends != nullptr) record_ends->push_back(pos_);
        }
        return true;
    }

private:
    // Cannot wrap below zero, because pos_ moves forward only after a check that the bytes are
    // there.
    std::size_t left() const { return bytes_.size() - pos_; }
    // All or nothing: when fewer than n bytes are left, neither the output nor the cursor changes.
    bool take(void* out, std::size_t n) {
        if (left() < n) return false;
        std::memcpy(out, bytes_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    bool u8(std::uint8_t& v) { return take(&v, 1); }
    bool u32(std::uint32_t& v) {
        std::uint8_t b[4];
        if (!take(b, 4)) return false;
        // Assembles the value low byte first whatever the host's byte order: 01 02 00 00 gives 1 +
        // 2 x 256 = 513. The casts come before the shifts because a byte promotes to int, where a
        // high byte of 0x80 or more would not fit.
        v = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
            static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        return true;
    }
    bool i32(std::int32_t& v) {
        std::uint32_t u = 0;
        if (!u32(u)) return false;
        v = static_cast<std::int32_t>(u);
        return true;
    }
    bool f32(float& v) {
        std::uint32_t u = 0;
        if (!u32(u)) return false;
        // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0.
        std::memcpy(&v, &u, 4);
        return true;
    }
    // The pixels of a width x height RGBA image, pointing into the recording;
    // null for an image of no pixels.
    bool pixels(std::int32_t width, std::int32_t height, const std::uint8_t*& out) {
        out = nullptr;
        if (width <= 0 || height <= 0) return true;
        // Cannot overflow: two sides of at most 2^31 - 1 give (2^31 - 1)^2 x 4, which is just
        // below 2^64. The comparison with the bytes left is therefore sound for any recorded size.
        const std::uint64_t size =
            static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u;
        if (size > left()) return false;
        out = reinterpret_cast<const std::uint8_t*>(bytes_.data() + pos_);
        pos_ += static_cast<std::size_t>(size);
        return true;
    }
    // An id with no live texture becomes -1, and the call is still made with that.
    std::int32_t mapped(std::int32_t recorded) const {
        const auto it = ids_.find(recorded);
        return it == ids_.end() ? -1 : it->second;
    }

    // Reads one record from its opcode on. A case that runs out of bytes breaks to the shared "cut
    // short" error at the end, before it has called the target. The opcode read needs no check,
    // since the replay loop enters only with a byte left.
    bool one_record(platform::Render3D& target, std::string& error) {
        std::uint8_t op = 0;
        (void)u8(op);
        switch (static_cast<platform::RenderRecording::Op>(op)) {
            case platform::RenderRecording::Op::create_texture:
            case platform::RenderRecording::Op::create_texture_no_mips: {
                std::int32_t id = 0, w = 0, h = 0;
                std::uint8_t kind = 0;
                const std::uint8_t* p = nullptr;
                if (!i32(id) || !i32(w) || !i32(h) || !u8(kind) || !pixels(w, h, p)) break;
                // Both creating opcodes store the same fields, but the kind byte is passed on only
                // for opcode 1; for the other it is read just to move the cursor past it.
                const std::int32_t made =
                    op == 1 ? target.create_texture(w, h, p, kind) : target.create_texture_no_mips(w, h, p);
                if (made >= 0) {
                    ids_[id] = made;
                } else {
                    // If the target made no texture, a mapping left from an earlier use of this
                    // recorded id must go, or later records would reach the old texture.
                    ids_.erase(id);
                }
                return true;
            }
            case platform::RenderRecording::Op::release_texture: {
                std::int32_t id = 0;
                if (!i32(id)) break;
                target.release_texture(mapped(id));
                ids_.erase(id);
                return true;
            }
            case platform::RenderRecording::Op::update_texture: {
                std::int32_t id = 0, w = 0, h = 0;
                const std::uint8_t* p = nullptr;
                if (!i32(id) || !i32(w) || !i32(h) || !pixels(w, h, p)) break;
                target.update_texture(mapped(id), w, h, p);
                return true;
            }
            case platform::RenderRecording::Op::set_viewport:
            case platform::RenderRecording::Op::clear_depth_rect: {
                std::int32_t a = 0, b = 0, c = 0, d = 0;
                if (!i32(a) || !i32(b) || !i32(c) || !i32(d)) break;
                // The two opcodes share a layout of four integers, and 5 selects the viewport
                // call.
                if (op == 5) {
                    target.set_viewport(a, b, c, d);
                } else {
                    target.clear_depth_rect(a, b, c, d);
                }
                return true;
            }
            case platform::RenderRecording::Op::clear: {
                std::uint8_t f = 0, r = 0, g = 0, b = 0;
                if (!u8(f) || !u8(r) || !u8(g) || !u8(b)) break;
                target.clear(f, r, g, b);
                return true;
            }
            case platform::RenderRecording::Op::draw:
                return draw(target, error);
            case platform::RenderRecording::Op::set_fog_color: {
                std::uint8_t r = 0, g = 0, b = 0;
                if (!u8(r) || !u8(g) || !u8(b)) break;
                target.set_fog_color(r, g, b);
                return true;
            }
            case platform::RenderRecording::Op::set_lod_bias: {
                float bias = 0;
                if (!f32(bias)) break;
                target.set_lod_bias(bias);
                return true;
            }
            case platform::RenderRecording::Op::begin_scene:
                target.begin_scene();
                return true;
            case platform::RenderRecording::Op::end_scene:
                target.end_scene();
                return true;
            case platform::RenderRecording::Op::end_frame:
                target.end_frame();
                return true;
            // The results of holding and restoring a frame are dropped, so they do not stop the
            // replay.
            case platform::RenderRecording::Op::hold_frame:
                (void)target.hold_frame();
                return true;
            case platform::RenderRecording::Op::restore_frame:
                (void)target.restore_frame();
                return true;
            case platform::RenderRecording::Op::release_held_frame:
                target.release_held_frame();
                return true;
            case platform::RenderRecording::Op::flush_scene:
                target.flush_scene();
                return true;
            default:
                // Records carry no length, so an unknown one cannot be skipped and the replay ends
                // here.
                error = "unknown opcode " + std::to_string(op);
                return false;
        }
        error = "record cut short (opcode " + std::to_string(op) + ")";
        return false;
    }

    bool draw(platform::Render3D& target, std::string& error) {
        std::uint8_t primitive = 0;
        std::uint32_t count = 0;
        std::uint8_t state_bytes[platform::RenderRecording::kStateSize];
        if (!u8(primitive) || !u32(count) || !take(state_bytes, sizeof state_bytes)) {
            error = "draw record cut short";
            return false;
        }
        // The target takes the count as a signed 32-bit number, so a larger one would turn
        // negative in the cast below.
        if (count > 0x7FFFFFFFu) {
            error = "draw of more vertices than a draw takes";
            return false;
        }
        // Bytes 0 to 3 hold the texture and 4 to 16 the thirteen flags, which leaves byte 17
        // unused by the state.
        if (state_bytes[17] != 0) {
            error = "draw state's last byte is not 0";
            return false;
        }
        // Checked in 64 bits before the vector is sized, so a false count cannot cause a huge
        // allocation.
        if (static_cast<std::uint64_t>(count) * sizeof(platform::Render3DVertex) > left()) {
            error = "draw record cut short in its vertices";
            return false;
        }
        platform::Render3DState state;
        std::uint32_t texture = 0;
        std::memcpy(&texture, state_bytes, 4);  // the file and this reader's host are both little-endian
        state.texture = static_cast<std::int32_t>(texture);
        // Negative values pass through unchanged; only real ids are translated.
        if (state.texture >= 0) state.texture = mapped(state.texture);
        std::uint8_t* const flags[] = {&state.address_u,      &state.address_v,     &state.blend,
                                       &state.multiply,       &state.depth_write,   &state.depth_always,
                                       &state.alpha_modulate, &state.fog,           &state.mode,
                                       &state.wireframe,      &state.white_diffuse, &state.uv_set,
                                       &state.screen_space};
        // The order of this array is the stored order: address_u comes from byte 4, screen_space
        // from byte 16.
        for (std::size_t i = 0; i < sizeof flags / sizeof flags[0]; ++i) *flags[i] = state_bytes[4 + i];
        // Copied out because the recording's bytes need not be aligned for a vertex. A count of 0
        // still makes the draw call, with no vertices.
        std::vector<platform::Render3DVertex> vertices(count);
        if (count > 0) (void)take(vertices.data(), count * sizeof(platform::Render3DVertex));
        target.draw(primitive, vertices.data(), static_cast<std::int32_t>(count), state);
        return true;
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
    std::map<std::int32_t, std::int32_t> ids_;  // recorded id -> the target's id
};

}  // namespace sdlfe::test
