/*
 * Turns the JSON text of one motion into the little-endian bytes that the binary script reader
 * takes. The text is parsed, the three top-level members are read in order and their limits
 * checked, then a head of six 32-bit words and one block per part are appended to a local buffer.
 * A step that fails returns false and leaves its sentence, with the JSON path, in the error string
 * passed down to it. The caller's output is assigned only after the last part has passed.
 */
#include "draxel/qsis/si_script_json.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "draxel/qutl_json/members.h"
#include "draxel/qutl_json/qutl_json.h"

namespace qsis {

namespace {

using qutl_json::Value;

// Shifting gives the low byte first whatever the machine's own byte order: 0x3F800000 goes out as
// 00 00 80 3F.
void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

void put_f32(std::string& out, float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    put_u32(out, bits);
}

std::string at(std::string_view path, std::string_view key) {
    std::string out(path);
    out += '.';
    out += key;
    return out;
}

// The object at `path` must hold the named number members, read in order.
bool floats(std::string& error, const Value& object, std::string_view path, const char* const* names,
            int count, float* out) {
    for (int k = 0; k < count; ++k) {
        const Value* v = qutl_json::member(error, object, path, names[k]);
        if (!v || !qutl_json::get_float(error, *v, at(path, names[k]), out[k])) return false;
    }
    return true;
}

// Appends to `out` as it goes, so after a false return `out` may end in a partial part and the
// caller has to throw it away.
bool part_from_json(std::string& error, const Value& part, const std::string& path, std::uint32_t frame_count,
                    std::string& out) {
    static const char* const kXyz[] = {"x", "y", "z"};
    static const char* const kXyzw[] = {"x", "y", "z", "w"};
    std::string name;
    if (!qutl_json::expect_object(error, part, path)) return false;
    const Value* name_value = qutl_json::member(error, part, path, "name");
    if (!name_value || !qutl_json::get_text_1252(error, *name_value, at(path, "name"), name, 255))
        return false;
    const Value* frames = qutl_json::member(error, part, path, "frames");
    const std::string frames_path = at(path, "frames");
    if (!frames || !qutl_json::expect_list(error, *frames, frames_path)) return false;
    const auto items = frames->items();
    // The part's bytes carry no key count of their own, so a list of any other length would shift
    // everything written after it.
    if (items.size() != frame_count) {
        return qutl_json::report(
            error, *frames, frames_path,
            std::to_string(items.size()) + " frames, where frame_count says " + std::to_string(frame_count));
    }
    put_u32(out, static_cast<std::uint32_t>(name.size()));
    out += name;
    // 12 is 8 + 4: a position and a rotation track follow, and no velocities.
    put_u32(out, 12);
    // The JSON pairs a translation with a rotation in each frame, but the binary form wants all
    // translations first, hence two buffers.
    std::vector<float> translations, rotations;
    translations.reserve(3 * (items.size() + 1));
    rotations.reserve(4 * (items.size() + 1));
    for (std::size_t l = 0; l < items.size(); ++l) {
        const std::string fp = frames_path + "[" + std::to_string(l) + "]";
        const Value& frame = items[l];
        if (!qutl_json::expect_object(error, frame, fp)) return false;
        const Value* t = qutl_json::member(error, frame, fp, "translation");
        if (!t) return false;
        const Value* r = qutl_json::member(error, frame, fp, "rotation");
        if (!r) return false;
        const std::string tp = at(fp, "translation"), rp = at(fp, "rotation");
        float tv[3] = {}, rv[4] = {};
        if (!qutl_json::expect_object(error, *t, tp) || !qutl_json::expect_object(error, *r, rp) ||
            !floats(error, *t, tp, kXyz, 3, tv) || !floats(error, *r, rp, kXyzw, 4, rv))
            return false;
        translations.insert(translations.end(), tv, tv + 3);
        rotations.insert(rotations.end(), rv, rv + 4);
    }
    // The closing key repeats frame 0.
    for (int k = 0; k < 3; ++k) translations.push_back(translations[static_cast<std::size_t>(k)]);
    // Reading the first key needs at least one frame; motion_from_json has refused a frame_count
    // of 0 and the list's length equals that count.
    for (int k = 0; k < 4; ++k) rotations.push_back(rotations[static_cast<std::size_t>(k)]);
    for (const float f : translations) put_f32(out, f);
    for (const float f : rotations) put_f32(out, f);
    return true;
}

}  // namespace

bool motion_from_json(std::string_view text, std::string& out, std::string& error) {
    Value doc;
    std::string message;
    if (!qutl_json::parse(text, doc, &message)) {
        error = message;
        return false;
    }
    std::string e;
    float loop_time = 0;
    std::uint32_t frame_count = 0;
    const Value* parts = nullptr;
    bool read = false;
    // Nested so that the first member at fault ends the reading and is the one reported.
    if (qutl_json::expect_object(e, doc, "$")) {
        const Value* lt = qutl_json::member(e, doc, "$", "loop_time");
        if (lt && qutl_json::get_float(e, *lt, "$.loop_time", loop_time)) {
            const Value* fc = qutl_json::member(e, doc, "$", "frame_count");
            if (fc && qutl_json::get_whole(e, *fc, "$.frame_count", frame_count, kMostMotionFrames)) {
                parts = qutl_json::member(e, doc, "$", "parts");
                read = parts && qutl_json::expect_list(e, *parts, "$.parts");
            }
        }
    }
    if (read) {
        // Negated so that a NaN is refused together with zero and negative times.
        if (!(loop_time > 0.0f)) qutl_json::report(e, *doc.find("loop_time"), "$.loop_time", "not above 0");
        if (frame_count == 0)
            qutl_json::report(e, *doc.find("frame_count"), "$.frame_count",
                              "0: a motion has at least one frame");
        if (parts->items().size() > kMostMotionParts)
            qutl_json::report(e, *parts, "$.parts",
                              "more than " + std::to_string(kMostMotionParts) + " parts");
    }
    if (!e.empty()) {
        error = e;
        return false;
    }
    std::string bytes;
    put_u32(bytes, 4);
    put_f32(bytes, loop_time);
    put_u32(bytes, frame_count);
    put_u32(bytes, static_cast<std::uint32_t>(parts->items().size()));
    // The bits of -1.0f and 1.0f, for stride and rate factor: the same values a fresh Script
    // starts with.
    put_u32(bytes, 0xBF800000u);
    put_u32(bytes, 0x3F800000u);
    const auto items = parts->items();
    for (std::size_t j = 0; j < items.size(); ++j) {
        if (!part_from_json(e, items[j], "$.parts[" + std::to_string(j) + "]", frame_count, bytes)) {
            error = e;
            return false;
        }
    }
    // Nothing before this line touches `out`, which keeps the promise that a failure leaves it
    // alone.
    out = std::move(bytes);
    return true;
}

}  // namespace qsis
