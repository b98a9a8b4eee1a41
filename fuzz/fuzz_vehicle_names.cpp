// The type word and name of a mission vehicle from any bytes: the bytes up to
// the first zero are the record's name, the next 208 its record's image; both
// with and without the fixes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "korv3/mission/vehicle_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t* zero = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t name_length = zero != nullptr ? static_cast<std::size_t>(zero - data) : size;
    const std::string name(reinterpret_cast<const char*>(data), name_length);
    korv3::VehicleRecordImage image;
    const std::size_t rest = size - name_length - (zero != nullptr ? 1 : 0);
    std::memcpy(image.bytes, data + (size - rest), std::min(rest, sizeof image.bytes));
    for (bool fixes : {true, false}) {
        korv3::VehicleRecordImage copy = image;
        const korv3::VehicleNames names = korv3::vehicle_names(name.c_str(), fixes, copy);
        if (names.type.size() > name.size() || names.name.size() > name.size()) __builtin_trap();
    }
    return 0;
}
