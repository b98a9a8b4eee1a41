// Fuzzes turning a reader entry written as JSON (a mod's form) into a node tree.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include "draxel/qreader/node.h"
#include "upgrades/json/reader_json.h"
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string message;
    qrdr::Node* n =
        qrdr::reader_from_json(std::string_view(reinterpret_cast<const char*>(data), size), message);
    if (n == nullptr && message.empty()) __builtin_trap();
    qrdr::free_node(n);
    return 0;
}
