// A peer's mark data from any bytes: the first byte is the mark's kind, the
// rest its data; the marks kept are replayed.

#include <cstddef>
#include <cstdint>

#include "draxel/qdeclient/declient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    qdec::mark_add(data[0] & 3, data + 1, size - 1);
    qdec::marks_each([](const void*, std::size_t, void*) {}, [](const void*, std::size_t, void*) {});
    qdec::reset();
    return 0;
}
