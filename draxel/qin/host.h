#pragma once
// The machine services the input module takes from its host besides the
// devices: mapping the pointer between the game's screen and the window,
// warping the system pointer, the game's screen size, turning key codes into
// characters, and storage for its settings blobs. The module reaches them
// through its current host; with none installed it uses a built-in host whose
// operations do nothing, report a 0 by 0 screen and answer 0.

#include <cstdint>

namespace qin {

// A named setting's bytes as the host keeps them. A setting found by name may
// be shorter than the size asked for (the settings file is the player's to
// edit), so the length always comes with the pointer.
struct SettingBytes {
    void* bytes = nullptr;
    std::uint32_t length = 0;
};

class Host {
public:
    // Operation 0.
    virtual ~Host() = default;
    // 1: a position in game pixels to a window position.
    virtual void game_to_window(std::int32_t& x, std::int32_t& y) = 0;
    // 2: a window position to a position in game pixels.
    virtual void window_to_game(std::int32_t& x, std::int32_t& y) = 0;
    // 3: moves the system pointer to a window position.
    virtual void warp_pointer(std::int32_t x, std::int32_t y) = 0;
    // 4: the game's screen size for the pointer.
    virtual void screen_size(std::int32_t& width, std::int32_t& height) = 0;
    // 5: the key code itself when the keyboard has that key, else 0.
    virtual std::int32_t map_key(std::int32_t key) = 0;
    // 6: the keyboard state indexed by virtual key (0x80: held; bit 0: a lock
    // key on).
    virtual bool keyboard_state(std::uint8_t (&state)[256]) = 0;
    // 7: 1 and the character the key gives under `state`, else 0. The first
    // argument is operation 5's answer, passed as the old calls passed it.
    virtual std::int32_t to_ascii(std::int32_t mapped, std::int32_t key, const std::uint8_t (&state)[256],
                                  std::uint16_t& character) = 0;
    // 8: the storage of the named byte setting `name`, found whatever its
    // length or made with `size` zero bytes, and its length in bytes; no bytes
    // when there is none.
    virtual SettingBytes setting_blob(const char* name, std::int32_t size) = 0;

protected:
    Host() = default;
    Host(const Host&) = default;
    Host& operator=(const Host&) = default;
};

// Installs the module's host (not owned; it must stay alive while installed);
// null puts the built-in host back.
void set_current_host(Host* host);

// The module's host: the installed one, else the built-in one. Never null.
Host& current_host();

}  // namespace qin
