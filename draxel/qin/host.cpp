#include "draxel/qin/host.h"

namespace qin {
namespace {

// Used while no host is installed (tests, tools, a session without a
// window): nothing is mapped, warped or stored, the screen is 0 by 0 and no
// key has a character.
class BuiltinHost final : public Host {
public:
    void game_to_window(std::int32_t&, std::int32_t&) override {}
    void window_to_game(std::int32_t&, std::int32_t&) override {}
    void warp_pointer(std::int32_t, std::int32_t) override {}
    void screen_size(std::int32_t& width, std::int32_t& height) override {
        width = 0;
        height = 0;
    }
    std::int32_t map_key(std::int32_t) override { return 0; }
    bool keyboard_state(std::uint8_t (&)[256]) override { return false; }
    std::int32_t to_ascii(std::int32_t, std::int32_t, const std::uint8_t (&)[256], std::uint16_t&) override {
        return 0;
    }
    SettingBytes setting_blob(const char*, std::int32_t) override { return {}; }
};

BuiltinHost& builtin_host() {
    static BuiltinHost host;
    return host;
}

Host* g_installed = nullptr;

}  // namespace

void set_current_host(Host* host) {
    g_installed = host;
}

Host& current_host() {
    return g_installed ? *g_installed : builtin_host();
}

}  // namespace qin
