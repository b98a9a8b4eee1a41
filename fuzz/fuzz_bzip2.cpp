// Feeds arbitrary bytes to the bzip2 decoder with a cap it must never pass.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tolvek/bzip2/bzip2.h"

namespace {

// A cap the decoder must keep, whatever it is. A short stream can unpack to
// any size up to the cap (a run's count byte makes 255 bytes of one), and the
// unpacking of bytes up to it is nearly all of an input's time: 256 KiB still
// holds a whole block of the smaller block sizes, and larger ones are refused
// at the cap, which is as much the decoder's business to get right.
constexpr std::size_t kCap = 1u << 18;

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
