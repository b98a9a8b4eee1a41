/*
 * Builds the table that says which SDL axis feeds which old axis, and turns raw axis values and
 * hat bits into the old record's numbers. The table comes either from a HID report descriptor,
 * whose usages hid_descriptor_axis_usages collects for map_from_usages, or from text read by
 * parse_joystick_axes; axis_map_text writes a table back as such text. For a reading,
 * joystick_axis_value brings the raw value to -1 to 1 and scale_axis places that in the axis's
 * range. Nothing is kept between calls: results depend on the arguments alone.
 */
#include "sdlfe/input/joystick_map.h"

#include <cmath>
#include <limits>

namespace sdlfe {

namespace {

constexpr std::uint32_t kGenericDesktopPage = 1;
constexpr std::uint32_t kFirstAxisUsage = 0x30;  // X
constexpr std::uint32_t kLastAxisUsage = 0x38;   // Wheel
constexpr std::uint32_t kSliderUsage = 0x36;     // Slider, Dial and Wheel from here on
// A usage range names at most this many usages: a bogus range from 0 to
// 0xFFFFFFFF must not cost four billion steps.
constexpr std::uint64_t kMaxRangeUsages = 64;

// Indexed by JoystickAxis, so the order must stay that of the enum: parsing uses the position
// found here as the old axis number.
constexpr const char* kAxisShortNames[kJoystickAxes] = {"X", "Y", "Z", "Rx", "Ry", "Rz", "S0", "S1"};

bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

// Walks the descriptor item by item. Usages and ranges are gathered until a main item: a variable
// Input takes them, any other listed one drops them. For example, with page 1 set, the bytes 09 30
// give length 1 and usage 0x00010030, which sets bit 0 (X) at the next variable Input.
std::vector<std::uint16_t> hid_descriptor_axis_usages(std::span<const std::uint8_t> descriptor) {
    const std::size_t size = descriptor.size();
    std::uint32_t page = 0;
    // Local usages since the last main item; at most one per item, so bounded
    // by the descriptor's size.
    std::vector<std::uint32_t> usages;
    std::uint32_t range_min = 0;
    std::uint32_t range_max = 0;
    bool range_marked = false;
    unsigned taken = 0;  // bit k: usage id 0x30 + k

    auto take = [&taken](std::uint64_t usage) {
        const std::uint64_t id = usage & 0xFFFFu;
        if ((usage >> 16) == kGenericDesktopPage && id >= kFirstAxisUsage && id <= kLastAxisUsage) {
            taken |= 1u << (id - kFirstAxisUsage);
        }
    };

    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t prefix = descriptor[at];
        if (prefix == 0xFE) {
            // A long item: prefix, data size, tag, data.
            if (at + 1 >= size) break;
            // The jump may land past the end, which simply ends the loop.
            at += 3 + static_cast<std::size_t>(descriptor[at + 1]);
            continue;
        }
        std::size_t length = prefix & 3u;
        if (length == 3) length = 4;
        // A cut-off item ends the walk and keeps the axes found so far. Since at < size here, the
        // subtraction cannot wrap.
        if (length > size - at - 1) break;
        std::uint32_t data = 0;
        for (std::size_t k = 0; k < length; ++k) {
            data |= static_cast<std::uint32_t>(descriptor[at + 1 + k]) << (8 * k);
        }
        at += 1 + length;

        // A four-byte usage names its own page; a shorter one is on the current page.
        auto full_usage = [&] { return length == 4 ? data : (page << 16) | (data & 0xFFFFu); };
        switch (prefix & 0xFCu) {
            case 0x04:  // Usage Page
                page = data & 0xFFFFu;
                break;
            case 0x08:  // Usage
                usages.push_back(full_usage());
                break;
            case 0x18:  // Usage Minimum
                range_min = full_usage();
                range_marked = true;
                break;
            case 0x28:  // Usage Maximum
                range_max = full_usage();
                break;
            case 0x80:                    // Input
                // Bit 0 marks constant padding and bit 1 a variable, so 2 passes while 3 (padding)
                // and 0 (an array) do not.
                if ((data & 3u) == 2u) {  // data, variable
                    for (const std::uint32_t usage : usages) take(usage);
                    if (range_marked) {
                        std::uint64_t count = 0;
                        // Counting in 64 bits lets a range ending at 0xFFFFFFFF stop there instead
                        // of wrapping to 0. A minimum above the maximum takes nothing.
                        for (std::uint64_t usage = range_min; usage <= range_max && count < kMaxRangeUsages;
                             ++usage, ++count) {
                            take(usage);
                        }
                    }
                }
                // Usages belong to one main item only; kept longer, those of a padding or array
                // field would count for the next Input.
                usages.clear();
                range_marked = false;
                break;
            case 0x90:  // Output
            case 0xA0:  // Collection
            case 0xB0:  // Feature
            case 0xC0:  // End Collection
                usages.clear();
                range_marked = false;
                break;
            default:
                break;
        }
    }

    std::vector<std::uint16_t> result;
    // Reading the bits from low to high gives the ascending order and drops repeats.
    // map_from_usages takes each position as an SDL axis number, so the order matters.
    for (unsigned k = 0; k <= kLastAxisUsage - kFirstAxisUsage; ++k) {
        if (taken & (1u << k)) result.push_back(static_cast<std::uint16_t>(kFirstAxisUsage + k));
    }
    return result;
}

bool parse_joystick_axes(std::string_view text, int sdl_axes, JoystickAxisMap& map) {
    // Filled apart from the caller's map, which is written only once the whole text has passed.
    JoystickAxisMap parsed = kNoAxes;
    bool named[kJoystickAxes] = {};
    int index = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item = trim_spaces(
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        // Also refuses an empty text and a trailing comma.
        if (item.empty()) return false;
        if (item != "-") {
            int axis = -1;
            for (int k = 0; k < kJoystickAxes; ++k) {
                if (same_letters(item, kAxisShortNames[k])) axis = k;
            }
            if (axis < 0 || named[axis]) return false;
            // Tracked apart from parsed, because items past sdl_axes leave no trace there yet must
            // still count as repeats. With sdl_axes 2, "X,-,Rz" gives X = 0 and leaves Rz at -1.
            named[axis] = true;
            if (index < sdl_axes) parsed[axis] = index;
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
        if (index < std::numeric_limits<int>::max()) ++index;
    }
    map = parsed;
    return true;
}

JoystickAxisMap map_from_usages(std::span<const std::uint16_t> usages) {
    JoystickAxisMap map = kNoAxes;
    int next_slider = kAxisS0;
    for (std::size_t j = 0;
         j < usages.size() && j <= static_cast<std::size_t>(std::numeric_limits<int>::max()); ++j) {
        const std::uint16_t usage = usages[j];
        if (usage >= kFirstAxisUsage && usage < kSliderUsage) {
            // Ids 0x30 to 0x35 run in the order of kAxisX to kAxisRz, so the difference is the
            // index. Usages 0x30, 0x31, 0x35, 0x36 give X = 0, Y = 1, Rz = 2, S0 = 3. A usage that
            // is not placed still uses up its number j.
            map[usage - kFirstAxisUsage] = static_cast<int>(j);
        } else if (usage >= kSliderUsage && usage <= kLastAxisUsage && next_slider <= kAxisS1) {
            map[next_slider++] = static_cast<int>(j);
        }
    }
    return map;
}

std::string axis_map_text(const JoystickAxisMap& map, int sdl_axes) {
    std::string text;
    for (int j = 0; j < sdl_axes; ++j) {
        if (j > 0) text += ',';
        const char* name = "-";
        for (int k = 0; k < kJoystickAxes; ++k) {
            // When several old axes share an SDL axis, the first in enum order is named.
            if (map[k] == j) {
                name = kAxisShortNames[k];
                break;
            }
        }
        text += name;
    }
    return text;
}

double joystick_axis_value(std::int16_t raw) {
    // Maps -32768 to exactly -1 and 32767 to exactly 1; a raw 0 therefore lands slightly above 0.
    return (static_cast<double>(raw) + 32768.0) / 65535.0 * 2.0 - 1.0;
}

std::int32_t scale_axis(double value, const JoystickAxisSetup& setup) {
    const double dead = static_cast<double>(setup.dead_zone > 10000 ? 10000 : setup.dead_zone) / 10000.0;
    double t = 0.5;
    // Travel outside the dead zone is stretched over the whole half range, so there is no jump at
    // its edge. With range 0 to 1000 and dead zone 2000, 0.6 becomes (0.6 - 0.2) / 0.8 = 0.5, t =
    // 0.75 and the result 750. At dead zone 10000 values from -1 to 1 stay at t = 0.5, which keeps
    // them from the division by zero.
    if (!(std::fabs(value) <= dead)) t = ((value - std::copysign(dead, value)) / (1.0 - dead) + 1.0) * 0.5;
    const double field = std::round((static_cast<double>(setup.max) - static_cast<double>(setup.min)) * t +
                                    static_cast<double>(setup.min));
    // The field lies between min and max; the bounds only keep a value from
    // outside -1 to 1 from overflowing the conversion.
    if (!(field >= static_cast<double>(std::numeric_limits<std::int32_t>::min()))) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (field > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(field);
}

std::int32_t axis_middle(const JoystickAxisSetup& setup) {
    // Summed as doubles, since two large 32-bit bounds could overflow. Halves round away from
    // zero: 0 to 65535 gives 32768, the same as scale_axis inside the dead zone.
    return static_cast<std::int32_t>(
        std::round((static_cast<double>(setup.min) + static_cast<double>(setup.max)) * 0.5));
}

std::uint32_t hat_direction(unsigned bits) {
    // The whole value must match, so unknown higher bits also give centred. Centred needs its own
    // value because 0 already means up.
    switch (bits) {
        case 1:
            return 0;
        case 1 | 2:
            return 4500;
        case 2:
            return 9000;
        case 2 | 4:
            return 13500;
        case 4:
            return 18000;
        case 4 | 8:
            return 22500;
        case 8:
            return 27000;
        case 8 | 1:
            return 31500;
        default:
            return kHatCentred;
    }
}

}  // namespace sdlfe
