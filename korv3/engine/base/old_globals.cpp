/*
 * Serves single bytes from a sparse map through a direct-mapped word cache; 32-bit calls go
 * through the byte calls, so both widths see the same state.
 */
#include "korv3/engine/base/old_globals.h"

namespace korv3 {

std::uint8_t OldGlobals::old_read8(std::uint32_t address) const {
    CachedWord& c = cached(address);
    const std::uint32_t word = address >> 2;
    if (c.word != word) {
        c.word = word;
        for (std::uint32_t i = 0; i < 4; ++i) {
            // Absent bytes are cached as 0 but not inserted, so holds() stays false for them.
            const auto found = bytes_.find(word * 4 + i);
            c.bytes[i] = found == bytes_.end() ? std::uint8_t{0} : found->second;
        }
    }
    return c.bytes[address & 3];
}

std::uint32_t OldGlobals::old_read32(std::uint32_t address) const {
    // Needs no alignment: 0x0E takes bytes 2 and 3 of word 3, then 0 and 1 of word 4.
    return read_old_word(address, [this](std::uint32_t a) { return old_read8(a); });
}

void OldGlobals::old_write8(std::uint32_t address, std::uint32_t value) {
    const auto byte = static_cast<std::uint8_t>(value & 0xffu);
    bytes_[address] = byte;
    // Addresses 0x0 and 0x400 share slot 0, so a slot holding another word must stay untouched.
    if (CachedWord& c = cached(address); c.word == address >> 2) c.bytes[address & 3] = byte;
}

void OldGlobals::old_write32(std::uint32_t address, std::uint32_t value) {
    write_old_word(address, value, [this](std::uint32_t a, std::uint32_t v) { old_write8(a, v); });
}

}  // namespace korv3
