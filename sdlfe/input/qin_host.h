#pragma once
// The input module's machine services on SDL and the session's input object:
// the pointer mapped between the game's 640 by 480 screen and the window (with
// the frame's letterbox when it keeps its aspect), the system pointer warped,
// key codes turned into characters as the old keyboard calls did, and the
// module's settings blobs kept in the named settings.

#include <cstdint>

#include "draxel/qin/host.h"

namespace sdlfe {

class SdlInput;
struct WindowFrame;

// Where the game's picture sits in a window of W by H: with a frame that keeps
// its aspect, the frame scaled to fit and centred (shown size DW by DH at
// offset OX, OY) and the logical size LW by LH the pointer counts in; without
// one the whole window.
struct PointerGeometry {
    std::int32_t window_width = 0;   // W
    std::int32_t window_height = 0;  // H
    bool keep_aspect = false;        // a frame that keeps its aspect is in use
    float shown_width = 0.0f;        // DW
    float shown_height = 0.0f;       // DH
    float offset_x = 0.0f;           // OX
    float offset_y = 0.0f;           // OY
    float logical_width = 0.0f;      // LW, the frame's own width when not positive
    float logical_height = 0.0f;     // LH
};

// The geometry of a window of `window_width` by `window_height` showing
// `frame` (null: no frame).
PointerGeometry pointer_geometry(const WindowFrame* frame, std::int32_t window_width,
                                 std::int32_t window_height);

// A game pixel position to a window position, for a game screen of
// `game_width` by `game_height`.
void game_to_window_point(const PointerGeometry& g, std::int32_t game_width, std::int32_t game_height,
                          std::int32_t& x, std::int32_t& y);

// A window position to a game pixel position.
void window_to_game_point(const PointerGeometry& g, std::int32_t game_width, std::int32_t game_height,
                          std::int32_t& x, std::int32_t& y);

class SdlQinHost final : public qin::Host {
public:
    explicit SdlQinHost(SdlInput* input, std::int32_t screen_width = 640, std::int32_t screen_height = 480);

    void game_to_window(std::int32_t& x, std::int32_t& y) override;
    void window_to_game(std::int32_t& x, std::int32_t& y) override;
    void warp_pointer(std::int32_t x, std::int32_t y) override;
    void screen_size(std::int32_t& width, std::int32_t& height) override;
    std::int32_t map_key(std::int32_t key) override;
    bool keyboard_state(std::uint8_t (&state)[256]) override;
    std::int32_t to_ascii(std::int32_t mapped, std::int32_t key, const std::uint8_t (&state)[256],
                          std::uint16_t& character) override;
    qin::SettingBytes setting_blob(const char* name, std::int32_t size) override;

    // The session's input (not owned; may be null), through which the window,
    // its frame and the windowed and editor-open flags are reached.
    SdlInput* input = nullptr;
    // The game's screen.
    std::int32_t screen_width = 640;
    std::int32_t screen_height = 480;

private:
    PointerGeometry geometry() const;
};

}  // namespace sdlfe
