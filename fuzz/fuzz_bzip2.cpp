// Feeds arbitrary bytes to the bzip2 decoder with a cap it must never pass.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tolvek/bzip2/bzip2.h"

namespace {

// A cap the decoder must keep, whatever it is: 1 MiB holds a whole block of the
// largest block size, and a stream that runs to it costs a quarter of what it
// did at 4 MiB.
constexpr std::size_t kCap = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> out;
    std::string message;
    if (tolvek::decode_bzip2(data, size, kCap, out, &message)) {
        if (out.size() > kCap) __builtin_trap();
    } else if (message.empty() || !out.empty()) {
        __builtin_trap();
    }
    return 0;
}
