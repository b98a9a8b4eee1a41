// Fuzzes the picture checks' bitmap reader (the tests' and the tour's
// screenshots): what it takes must fill exactly its width by height pixels,
// and the checks must run over it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "testing/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kv3test::Picture picture;
    const std::string why = kv3test::read_bmp(std::string_view(reinterpret_cast<const char*>(data), size), picture);
    if (why.empty()) {
        if (picture.width <= 0 || picture.height <= 0 || picture.width > kv3test::kMaxPictureSide ||
            picture.height > kv3test::kMaxPictureSide || picture.rgb.size() != picture.pixels() * 3)
            __builtin_trap();
        (void)kv3test::blank(kv3test::crop(picture, {10, 10, 100, 50}));
        (void)kv3test::colour_count(picture);
    } else if (!picture.rgb.empty()) {
        __builtin_trap();
    }
    return 0;
}
