#pragma once
// The store the game keeps its persistent settings in, reached the way the old
// game reached the Windows registry: the values of one key path under two
// roots, the current user's and the local machine's. A root is passed as a
// flag: true for the current user, false for the local machine. Values have
// the registry's types: kRegBinary (bytes) and kRegDword (a 32-bit number).

#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;

class Settings {
public:
    virtual ~Settings() = default;

    // Makes `key` the key path the other calls work on, under the root `user`.
    // The result tells whether the key can be used.
    virtual bool open_key(std::string_view key, bool user, bool for_writing) = 0;

    // The size in bytes of the value `name` of the root; false (and `size`
    // untouched) when there is no such value.
    virtual bool value_size(bool user, std::string_view name, std::uint32_t* size) = 0;

    // Copies the value `name` into `buffer`, which holds `*length` bytes, and
    // sets `*length` to the value's size. False, with nothing written, when the
    // value is missing or longer than the buffer.
    virtual bool get_binary(bool user, std::string_view name, void* buffer, std::uint32_t* length) = 0;

    // Stores `length` bytes as the value `name` of the given type, replacing a
    // value of that name (letter case does not count in names).
    virtual bool set_value(bool user, std::string_view name, std::uint32_t type, const void* data,
                           std::uint32_t length) = 0;

    // Makes the values written so far lasting. False when they could not be
    // kept.
    virtual bool flush(bool user) = 0;

protected:
    Settings() = default;
    Settings(const Settings&) = default;
    Settings& operator=(const Settings&) = default;
};

}  // namespace platform
