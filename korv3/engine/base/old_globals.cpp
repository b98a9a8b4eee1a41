#include "korv3/engine/base/old_globals.h"

namespace korv3 {

std::uint8_t OldGlobals::old_read8(std::uint32_t address) const {
    const auto found = bytes_.find(address);
    return found == bytes_.end() ? std::uint8_t{0} : found->second;
}

std::uint32_t OldGlobals::old_read32(std::uint32_t address) const {
    return read_old_word(address, [this](std::uint32_t a) { return old_read8(a); });
}

void OldGlobals::old_write8(std::uint32_t address, std::uint32_t value) {
    bytes_[address] = static_cast<std::uint8_t>(value & 0xffu);
}

void OldGlobals::old_write32(std::uint32_t address, std::uint32_t value) {
    write_old_word(address, value, [this](std::uint32_t a, std::uint32_t v) { old_write8(a, v); });
}

}  // namespace korv3
