// The `mech=` and `weapon=` row parsers: the first byte picks the parser,
// the rest is the line's value. A valid row must meet the rules it was
// checked against.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "korv3/mechtables/mech_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view value(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string error;
    if (data[0] & 1) {
        korv3::ModWeaponRow row;
        if (korv3::weapon_row_parse(value, row, error)) {
            if (row.key.empty() || row.key.size() > 31 || row.title.empty() || row.tech < 0 || row.tech > 3)
                __builtin_trap();
        } else if (error.empty()) {
            __builtin_trap();
        }
    } else {
        korv3::ModMechRow row;
        if (korv3::mech_row_parse(value, row, error)) {
            if (row.key.empty() || row.key.size() > 40 || row.model.empty() || row.model.size() > 40 ||
                row.mass < 10 || row.mass > 100 || row.mass % 5 != 0 || row.klass < 0 || row.klass > 3)
                __builtin_trap();
        } else if (error.empty()) {
            __builtin_trap();
        }
    }
    return 0;
}
