// Reads any bytes as a mechlib model in JSON (nodes, Object3d data, meshes):
// either the entry's bytes, a whole number of node records and what follows
// them, or one sentence.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qclass/cls_mechlib_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    const bool ok =
        qcls::mechlib_model_from_json(std::string_view(reinterpret_cast<const char*>(data), size), bytes, error);
    if (ok == !error.empty()) __builtin_trap();
    if (!ok && !bytes.empty()) __builtin_trap();
    if (ok && (bytes.size() < 208 + 144 || bytes[52] != 5)) __builtin_trap();
    return 0;
}
