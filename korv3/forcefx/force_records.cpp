#include "korv3/forcefx/force_records.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "draxel/qutil/bytes.h"

namespace korv3 {
namespace {

constexpr std::uint8_t kMagic[4] = {'i', 'f', 'p', 'r'};
constexpr std::size_t kHeaderSize = 8;
// The length field plus the smallest sensible body; shorter lengths are damage.
constexpr std::uint32_t kMinEffectLength = 8;

std::uint32_t read_u32_le(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A text from `pos` up to its zero byte or the effect's end, whichever comes
// first. `pos` moves past the zero byte when there is one, else to the end;
// the result tells whether a zero byte ended the text.
bool take_text(std::span<const std::uint8_t> effect, std::size_t& pos, std::string& text) {
    std::size_t end = pos;
    while (end < effect.size() && effect[end] != 0) ++end;
    text.assign(reinterpret_cast<const char*>(effect.data() + pos), end - pos);
    if (end < effect.size()) {
        pos = end + 1;
        return true;
    }
    pos = end;
    return false;
}

// One effect from its whole bytes, length field included.
IfrEffect read_effect(std::span<const std::uint8_t> effect) {
    IfrEffect e;
    std::size_t pos = 4;
    take_text(effect, pos, e.name);
    take_text(effect, pos, e.category);
    for (std::size_t i = 0; i < e.flags.size() && pos < effect.size(); ++i) e.flags[i] = effect[pos++];
    while (pos < effect.size()) {
        std::string key;
        // A key cut off by the effect's end has no value: drop it.
        if (!take_text(effect, pos, key)) break;
        std::string value;
        take_text(effect, pos, value);
        e.parameters.emplace_back(std::move(key), std::move(value));
    }
    return e;
}

void append_text(std::vector<std::uint8_t>& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

}  // namespace

bool ifr_read_records(std::span<const std::uint8_t> bytes, std::vector<IfrEffect>& out) {
    out.clear();
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
    // The count at offset 4 is written for the old game's sake; the effects
    // themselves say where the file ends.
    std::size_t pos = kHeaderSize;
    while (bytes.size() - pos >= 4) {
        const std::uint32_t length = read_u32_le(bytes.data() + pos);
        if (length < kMinEffectLength || length > bytes.size() - pos) break;
        out.push_back(read_effect(bytes.subspan(pos, length)));
        pos += length;
    }
    return !out.empty();
}

std::vector<std::uint8_t> ifr_write_records(const std::vector<IfrEffect>& effects) {
    constexpr std::size_t kMax32 = std::numeric_limits<std::uint32_t>::max();
    // Differs from the old game: a count or length past 32 bits would wrap, so nothing is written.
    if (effects.size() > kMax32) return {};
    std::vector<std::uint8_t> bytes(kMagic, kMagic + sizeof kMagic);
    append_u32_le(bytes, static_cast<std::uint32_t>(effects.size()));
    for (const IfrEffect& e : effects) {
        // Each term is checked against what is left, so the sum cannot wrap.
        std::size_t length = 4;
        auto add = [&length](std::size_t n) {
            if (n > kMax32 - length) return false;
            length += n;
            return true;
        };
        bool fits = add(e.name.size()) && add(1) && add(e.category.size()) && add(1) && add(e.flags.size());
        for (const auto& [key, value] : e.parameters) {
            fits = fits && add(key.size()) && add(1) && add(value.size()) && add(1);
        }
        if (!fits) return {};
        append_u32_le(bytes, static_cast<std::uint32_t>(length));
        append_text(bytes, e.name);
        append_text(bytes, e.category);
        bytes.insert(bytes.end(), e.flags.begin(), e.flags.end());
        for (const auto& [key, value] : e.parameters) {
            append_text(bytes, key);
            append_text(bytes, value);
        }
    }
    return bytes;
}

}  // namespace korv3
