#pragma once
// The radio of a brain on the player's side: sixteen message sounds found by
// name from the vehicle's voice tag ("<tag>_call_help", "<tag>_last_shot",
// ...), played by index through the brain hooks' play_voice.

#include <array>
#include <cstdint>
#include <string>

namespace qsnd {
struct Playable;
}

namespace korv3::ai {

inline constexpr std::int32_t kRadioMessageCount = 16;

class RadioSet {
public:
    // The message keys, in index order.
    static const char* const kKeys[kRadioMessageCount];

    // The sound name of message `index` for a voice tag: "%s_%s" of the tag
    // and the key, cut at 31 characters.
    static std::string sound_name(const char* tag, std::int32_t index);
    // Looks every message's sound up through the brain hooks; a missing sound
    // stays null.
    void fill(const char* tag);

    std::array<qsnd::Playable*, kRadioMessageCount> sounds{};
};

}  // namespace korv3::ai
