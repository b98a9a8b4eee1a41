// Reads any bytes as one motion's JSON document: either a motion entry whose
// head matches its counts, or one sentence with the output left alone.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "draxel/qsis/si_script_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string out = "before", error;
    const bool ok =
        qsis::motion_from_json(std::string_view(reinterpret_cast<const char*>(data), size), out, error);
    if (ok == !error.empty()) __builtin_trap();
    if (!ok && out != "before") __builtin_trap();
    if (ok) {
        std::uint32_t head[4] = {};
        if (out.size() < 24) __builtin_trap();
        std::memcpy(head, out.data(), sizeof head);
        if (head[0] != 4 || head[2] == 0 || head[2] > qsis::kMostMotionFrames ||
            head[3] > qsis::kMostMotionParts)
            __builtin_trap();
    }
    return 0;
}
