#include "sdlfe/force/force_device.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "draxel/qutil/compat.h"
#include "korv3/forcefx/force_records.h"
#include "draxel/qpaths/mounts.h"
#include "platform/os/regular_file.h"

namespace sdlfe {
namespace {

constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();

// A property as a decimal whole number: 0 when missing or without digits.
std::int32_t number(const EffectDefinition& d, const char* key) {
    const auto it = d.properties.find(key);
    return it == d.properties.end() ? 0 : compat::atoi_saturating(it->second.c_str());
}

std::vector<std::string> split_contained(const std::string& list) {
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    while (start < list.size()) {
        const std::string::size_type semicolon = list.find(';', start);
        if (semicolon == std::string::npos) {
            pieces.push_back(list.substr(start));
            break;
        }
        pieces.push_back(list.substr(start, semicolon - start));
        start = semicolon + 1;
    }
    return pieces;
}

// The game's own effect file, which the 1.0 data holds in an older form.
bool names_game_effect_file(const std::string& path) {
    const std::string::size_type slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return compat::stricmp_ascii(name.c_str(), "force_eff.ifr") == 0;
}

}  // namespace

std::vector<EffectDefinition> parse_effect_file(std::span<const std::uint8_t> bytes) {
    // The records are those of the effect file's codec; only the count and
    // the flag bytes go unused here.
    std::vector<korv3::IfrEffect> records;
    korv3::ifr_read_records(bytes, records);
    std::vector<EffectDefinition> definitions;
    definitions.reserve(records.size());
    for (korv3::IfrEffect& r : records) {
        EffectDefinition d;
        d.name = std::move(r.name);
        d.type = std::move(r.category);
        for (auto& [key, value] : r.parameters) d.properties[std::move(key)] = std::move(value);
        if (const auto id = d.properties.find("ID"); id != d.properties.end()) d.identifier = id->second;
        if (const auto list = d.properties.find("ContainedObjects"); list != d.properties.end()) {
            d.contained_objects = split_contained(list->second);
        }
        definitions.push_back(std::move(d));
    }
    return definitions;
}

SdlForceDevice::SdlForceDevice(JoystickSource joystick_source, Clock clock)
    : clock_(std::move(clock)), joystick_source_(std::move(joystick_source)) {
    if (!clock_) clock_ = [] { return static_cast<std::uint64_t>(SDL_GetTicks()); };
}

bool SdlForceDevice::load(const std::string& path) {
    const std::string file = korv3::find_game_file(path);
    if (file.empty()) return false;
    std::FILE* f = platform::open_regular_file(file);
    if (f == nullptr) return false;
    std::vector<std::uint8_t> bytes;
    std::uint8_t piece[4096];
    std::size_t got = 0;
    while ((got = std::fread(piece, 1, sizeof piece, f)) > 0) bytes.insert(bytes.end(), piece, piece + got);
    const bool read_failed = std::ferror(f) != 0;
    std::fclose(f);
    // A file that cannot be read to its end is treated as one that cannot be
    // opened: the effects already loaded stay.
    if (read_failed) return false;
    if (fix_effect_file && names_game_effect_file(path)) fix_effect_file(bytes);
    definitions_ = parse_effect_file(bytes);
    return !definitions_.empty();
}

std::int32_t SdlForceDevice::make_effect(const EffectDefinition& d) {
    RunningEffect e;
    const std::int32_t period = number(d, "Period");
    e.high = d.type == "Periodic" && period > 0 && period < 100001;
    e.known = d.type == "Constant Force" || d.type == "Vector Force" || d.type == "Periodic";
    e.infinite = number(d, "InfiniteDuration") != 0;
    // Differs from the old game: the absolute value of the most negative
    // magnitude would overflow; it is taken as the largest one instead.
    const std::int64_t magnitude = number(d, "Magnitude");
    e.magnitude = static_cast<std::int32_t>(std::min<std::int64_t>(magnitude < 0 ? -magnitude : magnitude,
                                                                   std::numeric_limits<std::int32_t>::max()));
    e.duration = std::max<std::int32_t>(number(d, "Duration") / 1000, 0);
    effects_.push_back(e);
    return static_cast<std::int32_t>(effects_.size() - 1);
}

std::vector<std::int32_t> SdlForceDevice::create_effects(const char* name) {
    std::string wanted = name != nullptr ? name : "";
    std::replace(wanted.begin(), wanted.end(), '_', ' ');
    std::vector<std::int32_t> ids;
    const auto match = std::find_if(definitions_.begin(), definitions_.end(),
                                    [&](const EffectDefinition& d) { return d.name == wanted; });
    if (match == definitions_.end()) return ids;
    // Differs from the old game: the list of effects is bounded, so that an
    // effect file whose compound effects name many parts cannot exhaust the
    // memory or the ids.
    auto room = [this] { return effects_.size() < kMaxEffects; };
    if (match->contained_objects.empty()) {
        if (room()) ids.push_back(make_effect(*match));
        return ids;
    }
    for (const std::string& part : match->contained_objects) {
        for (const EffectDefinition& d : definitions_) {
            if (d.identifier != part) continue;
            if (!room()) return ids;
            ids.push_back(make_effect(d));
        }
    }
    return ids;
}

void SdlForceDevice::set_gain(std::int32_t id, std::int32_t gain) {
    if (valid(id)) effects_[static_cast<std::size_t>(id)].gain = gain;
}

void SdlForceDevice::set_direction(std::int32_t /*id*/, std::int32_t /*direction*/) {}

void SdlForceDevice::start(std::int32_t id) {
    if (!valid(id)) return;
    RunningEffect& e = effects_[static_cast<std::size_t>(id)];
    if (e.infinite) {
        e.end_time = kNoEnd;
    } else {
        const std::uint64_t now = clock_();
        const auto duration = static_cast<std::uint64_t>(e.duration);
        // Kept below "without end" even for a clock near its limit.
        e.end_time = duration < kNoEnd - now ? now + duration : kNoEnd - 1;
    }
    update_rumble();
}

void SdlForceDevice::stop(std::int32_t id) {
    if (!valid(id)) return;
    effects_[static_cast<std::size_t>(id)].end_time = 0;
    update_rumble();
}

void SdlForceDevice::update_rumble() {
    const std::uint64_t now = clock_();
    std::uint16_t low = 0;
    std::uint16_t high = 0;
    std::uint64_t latest = now;
    for (RunningEffect& e : effects_) {
        if (e.end_time != 0 && e.end_time <= now) {
            e.end_time = 0;
        } else if (e.end_time != 0 && e.known) {
            std::int64_t level = static_cast<std::int64_t>(e.magnitude) * e.gain / 10000;
            // Past +-10001 the result is beyond 65535 either way; held there so
            // that the next product cannot overflow.
            level = std::clamp<std::int64_t>(level, -10001, 10001) * 65535 / 10000;
            level = std::min<std::int64_t>(level, 65535);
            std::uint16_t& motor = e.high ? high : low;
            if (level > motor) motor = static_cast<std::uint16_t>(level);
            latest = std::max(latest, e.end_time);
        }
    }
    Rumble r;
    if (!rumble_option || rumble_option()) {
        r.low = low;
        r.high = high;
        if (low == 0 && high == 0) {
            r.duration = 0;
        } else if (latest == kNoEnd || latest - now > 0xFFFFFFFEu) {
            r.duration = 0xFFFFFFFFu;
        } else {
            r.duration = static_cast<std::uint32_t>(latest - now);
        }
    }
    last_ = r;
    SDL_Joystick* joystick = joystick_source_ ? joystick_source_() : nullptr;
    if (joystick != nullptr) SDL_RumbleJoystick(joystick, r.low, r.high, r.duration);
}

}  // namespace sdlfe
