#pragma once
// The records of "force_eff.ifr", the game's file of force-feedback effects:
// parsing its bytes into effects and writing effects back as bytes. Playing
// the effects belongs to the force device; this is only the file's codec.
//
// Layout (numbers little-endian): "ifpr", a 32-bit count of effects, then the
// effects back to back. Each effect is its 32-bit length (the four length
// bytes included), the name and a zero byte, the category and a zero byte,
// five flag bytes, then key, zero, value, zero for each parameter.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace korv3 {

// One force-feedback effect. Texts are the file's bytes as they stand (the
// game's Windows-1252); numbers among the parameters are decimal text.
struct IfrEffect {
    std::string name;
    std::string category;                                         // the effect's kind, e.g. "Periodic"
    std::array<std::uint8_t, 5> flags{};                          // carried unchanged
    std::vector<std::pair<std::string, std::string>> parameters;  // in file order

    bool operator==(const IfrEffect&) const = default;
};

// Empties `out`, then parses the file's bytes into it. True when at least one
// effect was read. A short or foreign file gives false; an effect whose
// length is below 8 or runs past the data ends the reading with the effects
// before it; the count field is not consulted. Never fails any louder.
bool ifr_read_records(std::span<const std::uint8_t> bytes, std::vector<IfrEffect>& out);

// The file for the given effects; reading it back gives the same effects as
// long as no text holds a zero byte (the file's texts end at one). Empty when
// the effects cannot be put in the file's 32-bit count and lengths.
std::vector<std::uint8_t> ifr_write_records(const std::vector<IfrEffect>& effects);

}  // namespace korv3
