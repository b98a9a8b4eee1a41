#pragma once
// The root of every hook interface, host interface and the engine facade: an
// operation of the old program that the rebuild does not carry out is reported
// here by its label (the old routine's address, virtual slot, field or global)
// with its arguments, and answers 0.

#include <cstdint>

namespace qgame {

// One reported argument: a text, or any other value as a 32-bit word.
struct UnportedArg {
    std::uint32_t value = 0;
    const char* text = nullptr;
};

// The arguments of one report, in the old routine's order; both null when it
// had none. Valid only during the call (the array lives in the caller's frame).
struct UnportedArgs {
    const UnportedArg* begin = nullptr;
    const UnportedArg* end = nullptr;

    constexpr std::size_t size() const { return static_cast<std::size_t>(end - begin); }
    constexpr bool empty() const { return begin == end; }
    constexpr const UnportedArg& operator[](std::size_t i) const { return begin[i]; }
};

class Unported {
public:
    constexpr Unported() = default;
    constexpr virtual ~Unported() = default;

    // Slot 1: the report. The base body does nothing; the engine facade's
    // override counts and logs (and every implementation passes its reports on).
    virtual std::int64_t unported(const char* name, UnportedArgs args);

protected:
    Unported(const Unported&) = default;
    Unported& operator=(const Unported&) = default;
};

}  // namespace qgame
