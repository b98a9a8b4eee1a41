#pragma once
// The store of old globals: the old program kept much of its state in global variables at fixed 32-bit
// addresses. Ported code that still reads or writes such a global with no other home in the rebuild goes
// through this sparse byte memory, keyed by the old address. Words are little-endian, as they were in
// the old program: the byte at the address is the lowest.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace korv3 {

// Old addresses the engine gives a meaning of its own.
// The AI sensors' event flag: reads answer the sensors' live flag, not the store.
inline constexpr std::uint32_t kOldSensorEventFlag = 0x0060B56C;
// The hardware 3D switch, written when the render mode is set.
inline constexpr std::uint32_t kOldHardware3dSwitch = 0x0072F348;
// The handle of the force-feedback object that the start-up makes.
inline constexpr std::uint32_t kOldForceObject = 0x00608620;
// The current game's record (the old current pilot's game object): the shell, the mission load, the
// states and the hooks read it, and the campaign-entry starters save and put it back (the mission-start
// word).
inline constexpr std::uint32_t kOldMissionStartWord = 0x0060861C;
// The player entity's handle: the word at this offset of the record the mission-start word names
// (the current game's record).
inline constexpr std::uint32_t kOldGamePlayerWord = 0x14;
// Where the old pilot record kept the pointer to its current campaign game: a word read at the pilot's
// handle plus this offset answers the game's handle.
inline constexpr std::uint32_t kOldPilotGameOffset = 0x6C;

// Reads the word at the address one byte at a time through read8 (address, then address + 1, + 2, + 3;
// addresses wrap round at 32 bits as they did in the old program) and joins the bytes lowest first.
// The engine passes its own byte reader so that a reader with live bytes is seen by word reads too.
template <class Read8>
std::uint32_t read_old_word(std::uint32_t address, Read8&& read8) {
    std::uint32_t word = 0;
    for (std::uint32_t i = 0; i < 4; ++i) {
        word |= (static_cast<std::uint32_t>(read8(address + i)) & 0xffu) << (8 * i);
    }
    return word;
}

// Writes the word at the address one byte at a time through write8, lowest byte first.
template <class Write8>
void write_old_word(std::uint32_t address, std::uint32_t value, Write8&& write8) {
    for (std::uint32_t i = 0; i < 4; ++i) {
        write8(address + i, (value >> (8 * i)) & 0xffu);
    }
}

class OldGlobals {
public:
    // The stored byte, or 0 when the address was never written.
    std::uint8_t old_read8(std::uint32_t address) const;
    // The stored bytes at the address and the three after it, joined little-endian.
    std::uint32_t old_read32(std::uint32_t address) const;
    // Stores the low 8 bits of the value.
    void old_write8(std::uint32_t address, std::uint32_t value);
    // Stores the four bytes of the value, lowest at the address.
    void old_write32(std::uint32_t address, std::uint32_t value);

    // Whether a byte was ever written at this very address.
    bool holds(std::uint32_t address) const { return bytes_.contains(address); }

private:
    // The bytes of a few words read lately, by the word's address (the
    // address over 4): the game reads the same few globals a byte at a time
    // every frame, and one look here is cheaper than a search of the map.
    // Writes go to both. The engine reads and writes the store on its main
    // thread alone.
    struct CachedWord {
        std::uint32_t word = ~std::uint32_t{0};  // no word: addresses over 4 end below it
        std::uint8_t bytes[4] = {};
    };
    static constexpr std::size_t kCachedWords = 256;
    CachedWord& cached(std::uint32_t address) const { return cache_[(address >> 2) % kCachedWords]; }

    std::unordered_map<std::uint32_t, std::uint8_t> bytes_;
    mutable CachedWord cache_[kCachedWords];
};

}  // namespace korv3
