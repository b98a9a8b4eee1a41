// A remote configuration record: any words build a bounded configuration.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "korv3/mechconfig/mech_config.h"

// Copies the input into whole 32-bit words, so 10 bytes give two words and the last two bytes are
// dropped, then traps if the configuration built exceeds the item limit.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint32_t> words(size / 4);
    if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
    auto config = korv3::MechConfig::from_remote(words.data(), words.size());
    if (config->items.size() > korv3::kMaxRemoteItems) __builtin_trap();
    config->update_spaces();
    config->mass(-1);
    config->is_valid(false);
    config->to_remote();
    return 0;
}
