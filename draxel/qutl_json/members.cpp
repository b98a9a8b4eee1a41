/*
 * Reads single members of JSON objects into plain C++ values. The readers look the member up with
 * member_of_object, which reports a wrong kind or a missing name, and hand the value found to a
 * converter. Scalar readers go through read_at_member, while the list, box, flag and enum readers
 * build the member's path themselves. A false or null result means that `error` holds a fault,
 * this one or an earlier one, so a caller can stop at once.
 */
#include "draxel/qutl_json/members.h"

#include <cstring>
#include <limits>

namespace qutl_json {

namespace {

// A member's own path is only for an error: `read` runs first with a scratch
// error text and no path, and only when it fails again with the path, where
// the error goes. A document's thousands of numbers read build no path.
template <typename Read>
bool read_at_member(std::string& error, std::string_view path, std::string_view name, Read&& read) {
    std::string scratch;
    if (read(scratch, std::string_view())) return true;
    // `read` can run twice on the same value, so it has to fail the same way both times; only this
    // second run writes to the caller's `error`.
    return read(error, member_path(path, name));
}

bool has_any_of(std::string_view text, std::string_view chars) {
    return text.find_first_of(chars) != std::string_view::npos;
}

}  // namespace

std::string member_path(std::string_view path, std::string_view name) {
    std::string out;
    out.reserve(path.size() + 1 + name.size());
    out += path;
    out += '.';
    out += name;
    return out;
}

std::string element_path(std::string_view path, std::size_t index) {
    std::string out;
    // 22 is the two brackets and the 20 digits of 18446744073709551615, the largest 64-bit index.
    out.reserve(path.size() + 22);
    out += path;
    out += '[';
    out += std::to_string(index);
    out += ']';
    return out;
}

const Value& empty_list() {
    // No elements are ever set, so items() gives an empty span. The static is made on the first
    // call and keeps its address, which list_member returns.
    static const Value list = [] {
        Value v;
        v.kind = kList;
        v.line = 0;
        return v;
    }();
    return list;
}

const Value* member_of_object(std::string& error, const Value& value, std::string_view path,
                              std::string_view name) {
    // The kind is checked first because find() gives null for a non-object too, and that would be
    // reported as a missing name.
    if (!expect_object(error, value, path)) return nullptr;
    return member(error, value, path, name);
}

bool text_member(std::string& error, const Value& object, std::string_view path, std::string_view name,
                 std::string& out, std::uint64_t max_chars) {
    const Value* v = member_of_object(error, object, path, name);
    return v && read_at_member(error, path, name, [&](std::string& e, std::string_view at) {
               return get_text_1252(e, *v, at, out, max_chars);
           });
}

bool float_member(std::string& error, const Value& object, std::string_view path, std::string_view name,
                  float& out) {
    const Value* v = member_of_object(error, object, path, name);
    return v && read_at_member(error, path, name, [&](std::string& e, std::string_view at) {
               return get_float(e, *v, at, out);
           });
}

bool unsigned_member(std::string& error, const Value& object, std::string_view path, std::string_view name,
                     std::uint32_t& out) {
    const Value* v = member_of_object(error, object, path, name);
    return v && read_at_member(error, path, name, [&](std::string& e, std::string_view at) {
               return get_whole(e, *v, at, out, std::numeric_limits<std::uint32_t>::max());
           });
}

bool get_whole_in(std::string& error, const Value& value, std::string_view path, std::int64_t min,
                  std::int64_t max, std::int64_t& out) {
    const std::string_view text = value.text();
    // A string "12" has digits as its text too, so the kind is tested as well. With fractions and
    // exponents ruled out, the text is an optional '-' and digits, as parse_number stores it; the
    // digit loop below relies on that.
    if (value.kind != kNumber || text.empty() || has_any_of(text, ".eE"))
        return report(error, value, path, "not a whole number");
    std::int64_t number = 0;
    // Twelve characters are at most 999999999999, far inside 64 bits, so the loop cannot overflow.
    // "-42" skips its sign, goes 4, 42 and ends as -42.
    if (text.size() > 12) {
        number = text[0] == '-' ? std::numeric_limits<std::int64_t>::min()
                                : std::numeric_limits<std::int64_t>::max();
    } else {
        const bool negative = text[0] == '-';
        for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i) number = number * 10 + (text[i] - '0');
        if (negative) number = -number;
    }
    if (number < min || number > max)
        return report(error, value, path,
                      std::string(text) + ": past " + std::to_string(min) + ".." + std::to_string(max));
    out = number;
    return true;
}

bool whole_member(std::string& error, const Value& object, std::string_view path, std::string_view name,
                  std::int32_t& out, std::int32_t min, std::uint32_t max) {
    const Value* v = member_of_object(error, object, path, name);
    std::int64_t number = 0;
    if (!v || !read_at_member(error, path, name, [&](std::string& e, std::string_view at) {
            return get_whole_in(e, *v, at, min, max, number);
        }))
        return false;
    // `max` can lie above the signed range; a number there keeps its 32 bits and changes its sign,
    // so 4294967295 is stored as -1.
    out = static_cast<std::int32_t>(number);
    return true;
}

const Value* list_member(std::string& error, const Value& object, std::string_view path,
                         std::string_view name, std::size_t max_items) {
    const Value* v = member_of_object(error, object, path, name);
    if (!v) return nullptr;
    // Null gives the caller a list to loop over, so a null pointer from here means a fault and
    // nothing else.
    if (v->kind == kNull) return &empty_list();
    const std::string at = member_path(path, name);
    if (!expect_list(error, *v, at)) return nullptr;
    if (v->items().size() > max_items) {
        report(error, *v, at, "more than " + std::to_string(max_items) + " items");
        return nullptr;
    }
    return v;
}

const Value* list_member_or_null(std::string& error, const Value& object, std::string_view path,
                                 std::string_view name, bool& present) {
    const Value* v = member_of_object(error, object, path, name);
    if (!v) return nullptr;
    // Set before the list check, so for a number or a string `present` is true although the result
    // is null; the result has to be tested first.
    present = v->kind != kNull;
    if (!present) return v;
    return expect_list(error, *v, member_path(path, name)) ? v : nullptr;
}

bool float_members(std::string& error, const Value& object, std::string_view path, const char* const* names,
                   std::size_t count, float* out) {
    if (!expect_object(error, object, path)) return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!float_member(error, object, path, names[i], out[i])) return false;
    return true;
}

bool vec3_member(std::string& error, const Value& object, std::string_view path, std::string_view name,
                 float out[3]) {
    const Value* v = member_of_object(error, object, path, name);
    if (!v) return false;
    static const char* const kXyz[] = {"x", "y", "z"};
    // The whole lambda runs again after a fault, in the same order, so the second run stops at the
    // same float and names it in full, such as "$.box.a.y".
    return read_at_member(error, path, name, [&](std::string& e, std::string_view at) {
        return float_members(e, *v, at, kXyz, 3, out);
    });
}

bool bbox_member(std::string& error, const Value& object, std::string_view path, std::string_view name,
                 std::vector<std::uint8_t>& out) {
    const Value* v = member_of_object(error, object, path, name);
    if (!v) return false;
    const std::string at = member_path(path, name);
    float corners[6];
    // Both corners are read before anything is appended, so a fault leaves `out` as it was.
    if (!vec3_member(error, *v, at, "a", corners) || !vec3_member(error, *v, at, "b", corners + 3))
        return false;
    for (const float f : corners) {
        std::uint32_t bits = 0;
        // Shifting the bits out lowest byte first does not depend on the machine's byte order:
        // 1.0f is 0x3F800000 and is appended as 00 00 80 3F.
        std::memcpy(&bits, &f, sizeof bits);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    return true;
}

bool flags_member(std::string& error, const Value& object, std::string_view path, const FlagName* table,
                  std::size_t count, std::uint32_t& out) {
    const Value* v = member_of_object(error, object, path, "flags");
    if (!v) return false;
    const std::string at = member_path(path, "flags");
    if (!expect_object(error, *v, at)) return false;
    std::uint32_t mask = 0;
    for (const Member& m : v->members()) {
        // Bits are only added, so a name written twice sets its bit when either one is true. Two
        // true flags with bits 1 and 4 give 5.
        const FlagName* flag = nullptr;
        for (std::size_t i = 0; i < count && !flag; ++i)
            if (m.name() == table[i].name) flag = &table[i];
        const std::string flag_at = member_path(at, m.name());
        if (!flag) return report(error, m.value, flag_at, "not a flag this format has");
        if (m.value.kind != kBool) return report(error, m.value, flag_at, "not true or false");
        if (m.value.truth) mask |= flag->bit;
    }
    out = mask;
    return true;
}

bool enum_member(std::string& error, const Value& object, std::string_view path, std::string_view name,
                 const char* const* names, std::size_t count, std::uint32_t& out) {
    const Value* v = member_of_object(error, object, path, name);
    if (!v) return false;
    // text() also gives a number's digits, so the kind decides first. With the names "a" and "b",
    // the text "b" gives 1.
    if (v->kind == kString)
        for (std::size_t i = 0; i < count; ++i)
            if (v->text() == names[i]) {
                out = static_cast<std::uint32_t>(i);
                return true;
            }
    std::string message = "not one of ";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) message += ", ";
        message += names[i];
    }
    return report(error, *v, member_path(path, name), message);
}

}  // namespace qutl_json
