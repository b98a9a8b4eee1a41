#pragma once
// The engine's persistent settings, registered by name. Each module registers
// a variable with its name, kind, size and root; the registry finds it by name
// and copies its bytes in from and out to the settings store under one key
// path ("SOFTWARE\part1\part2\part3"). Between loads and saves the modules
// read and write the variables directly through the storage pointer.
//
// Everything here runs on the game's main thread; there is one registry per
// process.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class Settings;
}

namespace korv3 {

// Size of the machine description handed over at initialisation.
inline constexpr std::size_t kMachineDescriptionSize = 48;

// One registered setting. The registry owns the record; `storage` points at
// the registering module's variable or at `own_buffer`.
struct NamedSetting {
    std::uint8_t* storage = nullptr;
    // 0: a 32-bit number stored as REG_DWORD; 1: 4 bytes; 2: 8 bytes;
    // 3 to 7: a block of `size` bytes, all stored as REG_BINARY.
    std::uint32_t kind = 0;
    std::uint32_t size = 0;
    std::string name;
    // 0: the local machine's root; 1: the current user's root; any other
    // value: kept in memory only.
    std::int32_t root = 0;
    std::vector<std::uint8_t> own_buffer;
};

// Sets the key path's three parts (a null part counts as empty), drops every
// registration, marks the registry initialised and copies the 48-byte machine
// description (null: zeros) and the mask. The store is left as it is.
void settings_init(const char* part1, const char* part2, const char* part3, const void* machine_description,
                   std::uint32_t mask);

// The store values are loaded from and saved to; not owned; null for none.
void set_settings_store(platform::Settings* store);

// Drops every registration and the key path and clears the initialised mark;
// nothing when not initialised. The store, description and mask stay.
void settings_shutdown();

// Registers a setting, or returns the existing record of that name unchanged
// (the first registration wins). Kinds 0 and 1 take 4 bytes and kind 2 takes
// 8, whatever `size` says; given storage keeps its content, else an own
// buffer of zeros is used. Kinds 3 to 7 take `size` bytes and clear the given
// storage (or use an own zeroed buffer); a size of 0 gives null. Kinds above
// 7 and a null name give null. Given storage must outlive the registration.
NamedSetting* register_setting(const char* name, std::uint32_t kind, std::uint32_t size, std::int32_t root,
                               void* storage);

// The record whose name equals `name` byte for byte, or null.
NamedSetting* find_setting(const char* name);

// "SOFTWARE\" + part 1 + "\" + part 2 + "\" + part 3.
std::string settings_key_path();

// Copies every stored value of the expected size into its setting's storage
// (roots 0 and 1 only); values of another size, or missing, leave the
// setting's default. False when there is no store or a root cannot be opened.
bool settings_load();

// Writes every setting of roots 0 and 1 to the store and closes the roots,
// which writes the store's file. False when there is no store, the registry
// is not initialised, a root cannot be opened, a value is refused or the
// store could not be written.
bool settings_save();

// The 48-byte machine description given at initialisation.
const std::uint8_t* settings_defaults();

// `mask` AND the mask word given at initialisation.
std::uint32_t settings_flags(std::uint32_t mask);

}  // namespace korv3
