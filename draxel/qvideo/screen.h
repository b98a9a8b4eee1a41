#pragma once
// The locked screen and the whole-surface effects drawn into it: the lock
// record with its callbacks (nested locks are counted, only the outermost
// pair reaches the callbacks), the tint that stays in force once asked for,
// the green flash and the three-colour noise.
//
// Main thread only.

#include <cstdint>
#include <functional>

#include "draxel/qvideo/raster.h"

namespace qvid {

struct ScreenLock {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pitch = 0;  // bytes
    std::int32_t valid = 0;  // 1 after a successful lock
    void* pixels = nullptr;
    std::int32_t locked = 0;
};

// The engine installs these: lock answers 0 on success after filling the
// record's width, height, pitch and pixels.
struct ScreenLockCallbacks {
    std::int32_t (*lock)(void* user, ScreenLock* record) = nullptr;
    void (*unlock)(void* user, ScreenLock* record) = nullptr;
    void* user = nullptr;
};

// What the weather overlay reads: a copy taken at every lock.
struct LockedScreen {
    void* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pitch = 0;
};

// Tints and flashes asked to happen at once: (colour, rectangle, amount, flags).
using EffectCallback = std::function<void(std::uint16_t, const RasterRect&, double, std::int32_t)>;

// A source of random numbers 0..32767; empty means the game's own.
using NoiseGenerator = std::function<std::int32_t()>;

ScreenLock& screen_lock();
ScreenLockCallbacks& screen_lock_callbacks();
LockedScreen& locked_screen();
// Locks taken inside the current lock.
std::int32_t& lock_depth();
EffectCallback& effect_callback();

std::int32_t lock_screen();
void unlock_screen();

// A rectangle here is (x0, y0, x1, y1) as the callers give it; the bounds
// each effect takes from it are said at each one.
void tint_request(std::uint16_t colour, const RasterRect* rect, double amount, std::int32_t flags);
void tint_apply();
void flash(const RasterRect* rect, std::int32_t flags);

struct PendingTint {
    RasterRect rect;
    std::uint16_t colour = 0;
    double amount = 0.0;
    bool pending = false;
};
PendingTint& pending_tint();

inline constexpr std::size_t kNoiseTableSize = 25600;
void noise_fill(const NoiseGenerator& gen);
void noise_draw(const RasterRect* rect, double density, std::uint16_t a, std::uint16_t b, std::uint16_t c,
                const NoiseGenerator& gen);
// Empties the noise table (tests start from it).
void noise_clear();

}  // namespace qvid
