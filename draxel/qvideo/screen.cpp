/*
 * Tracks nested screen locks and draws tint and noise into the current effects surface. A
 * successful outermost lock fetches size, pitch and pixels through the installed callback, and
 * set_surface16 hands them to the drawing surface, the effects surface and the polygon fill. Tint
 * and noise write those pixels directly and do nothing while they are null; a flash or an
 * immediate tint goes to the effect callback instead. Noise needs its table filled before it can
 * be drawn.
 */
#include "draxel/qvideo/screen.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "draxel/qutil/game_rand.h"
#include "draxel/qvideo/surface16.h"

namespace qvid {

namespace {
ScreenLock g_lock;
ScreenLockCallbacks g_callbacks;
LockedScreen g_view;
std::int32_t g_depth = 0;
EffectCallback g_effect;
PendingTint g_tint;
std::vector<std::uint8_t> g_noise;

std::int32_t next_random(const NoiseGenerator& gen) {
    return gen ? gen() : korv3::game_rand();
}

std::uint32_t field(std::uint32_t value, std::uint32_t mask) {
    // The zero test comes first because countr_zero(0) is 32, and shifting a 32-bit value that far
    // is undefined. With mask 0x07E0 the shift is 5, so the value 0x07E0 gives 63.
    return mask == 0 ? 0 : (value & mask) >> std::countr_zero(mask);
}
}  // namespace

ScreenLock& screen_lock() {
    return g_lock;
}

ScreenLockCallbacks& screen_lock_callbacks() {
    return g_callbacks;
}

LockedScreen& locked_screen() {
    return g_view;
}

std::int32_t& lock_depth() {
    return g_depth;
}

EffectCallback& effect_callback() {
    return g_effect;
}

PendingTint& pending_tint() {
    return g_tint;
}

std::int32_t lock_screen() {
    if (g_lock.locked == 0) {
        g_depth = 0;
        // The callback fills a copy, so a failed lock leaves the stored record as it was, with
        // `locked` still 0.
        ScreenLock copy = g_lock;
        if (g_callbacks.lock != nullptr && g_callbacks.lock(g_callbacks.user, &copy) == 0) {
            g_lock.width = copy.width;
            g_lock.height = copy.height;
            g_lock.pitch = copy.pitch;
            g_lock.pixels = copy.pixels;
            g_lock.valid = 1;
            g_lock.locked = 1;
        }
    } else {
        ++g_depth;
    }
    // A nested lock runs this too: a surface or clip rectangle set since the outer lock is
    // replaced by the whole locked screen.
    set_surface16(static_cast<std::uint16_t*>(g_lock.pixels), g_lock.width, g_lock.height, g_lock.pitch);
    g_view = LockedScreen{g_lock.pixels, g_lock.width, g_lock.height, g_lock.pitch};
    return 0;
}

void unlock_screen() {
    if (g_depth > 0 && g_lock.locked != 0) {
        --g_depth;
        return;
    }
    g_depth = 0;
    if (g_lock.locked == 0) return;
    g_lock.locked = 0;
    if (g_callbacks.unlock != nullptr) g_callbacks.unlock(g_callbacks.user, &g_lock);
}

void tint_request(std::uint16_t colour, const RasterRect* rect, double amount, std::int32_t flags) {
    const EffectSurface& fx = effect_surface();
    const RasterRect r = rect != nullptr ? *rect : RasterRect{0, 0, fx.width - 1, fx.height};
    // The low byte of the flags alone picks the immediate route, which leaves the stored tint
    // untouched; flags of 0x100 still store it.
    if ((flags & 0xFF) != 0) {
        if (g_effect) g_effect(colour, RasterRect{r.x0, r.y0, r.x1 + 1, r.y1}, amount, flags);
        return;
    }
    g_tint.rect = r;
    g_tint.colour = colour;
    g_tint.amount = amount;
    g_tint.pending = true;
}

void tint_apply() {
    const EffectSurface& fx = effect_surface();
    if (!g_tint.pending || fx.pixels == nullptr) return;
    // Both weights are cut to whole 32nds and may add up to less than 32: amount 0.3 gives s = 9
    // and f = 22, so a red of 31 under a tint red of 31 becomes 961 / 32 = 30. The pending mark
    // stays set, so each later call blends again.
    const auto s = static_cast<std::uint32_t>(static_cast<std::int32_t>(g_tint.amount * 32.0));
    const auto f = static_cast<std::uint32_t>(static_cast<std::int32_t>((1.0 - g_tint.amount) * 32.0));
    const ChannelMasks& m = pixel_format();
    const std::uint32_t cr = field(g_tint.colour, static_cast<std::uint32_t>(m.red));
    const std::uint32_t cg = field(g_tint.colour, static_cast<std::uint32_t>(m.green));
    const std::uint32_t cb = field(g_tint.colour, static_cast<std::uint32_t>(m.blue));
    const std::int32_t y_end = std::min(g_tint.rect.y1, fx.height);
    const std::int32_t x_end = std::min(g_tint.rect.x1, fx.width);
    for (std::int32_t y = std::max(g_tint.rect.y0, 0); y < y_end; ++y) {
        std::uint16_t* row = fx.pixels + static_cast<std::ptrdiff_t>(y) * fx.pitch_pixels;
        for (std::int32_t x = std::max(g_tint.rect.x0, 0); x < x_end; ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t pr = (p >> 11) & 0x1F;
            const std::uint32_t pg = (p >> 5) & 0x3F;
            const std::uint32_t pb = p & 0x1F;
            const std::uint32_t red = (pr * f + cr * s) / 32;
            const std::uint32_t green = (pg * f + cg * s) / 32;
            // Blue divides each product on its own and can land one lower than a joint division:
            // with both values at 31 and both weights at 16 it gives 15 + 15 = 30, not 31.
            const std::uint32_t blue = pb * f / 32 + cb * s / 32;
            row[x] = static_cast<std::uint16_t>(((red << 11) & 0xF800) | ((green << 5) & 0x07E0) |
                                                (blue & 0x001F));
        }
    }
}

void flash(const RasterRect* rect, std::int32_t flags) {
    const EffectSurface& fx = effect_surface();
    const RasterRect r = rect != nullptr ? *rect : RasterRect{0, 0, fx.width - 1, fx.height - 1};
    if (g_effect) g_effect(static_cast<std::uint16_t>(pixel_format().green), r, 0.3, flags);
}

void noise_fill(const NoiseGenerator& gen) {
    g_noise.assign(kNoiseTableSize, 0);
    for (std::uint8_t& b : g_noise) b = static_cast<std::uint8_t>(next_random(gen) & 0xFF);
}

void noise_clear() {
    g_noise.clear();
}

void noise_draw(const RasterRect* rect, double density, std::uint16_t a, std::uint16_t b, std::uint16_t c,
                const NoiseGenerator& gen) {
    const EffectSurface& fx = effect_surface();
    if (g_noise.empty() || fx.pixels == nullptr) return;
    RasterRect r = rect != nullptr ? *rect : RasterRect{0, 0, fx.width - 1, fx.height - 1};
    // Differs from the old game: the rectangle is clipped to the effects surface, which the old
    // game wrote past.
    r.x0 = std::max(r.x0, 0);
    r.y0 = std::max(r.y0, 0);
    r.x1 = std::min(r.x1, fx.width);
    r.y1 = std::min(r.y1, fx.height);
    if (r.y1 <= r.y0) return;
    const auto threshold = static_cast<std::int32_t>(density * 256.0);
    const std::int32_t w = r.x1 - r.x0;
    const auto table = static_cast<std::int32_t>(kNoiseTableSize);
    // Differs from the old game: the row's offset is never negative and leaves room for the
    // column pair read past it, so every read stays inside the table.
    const std::int32_t span = std::max(table - 1 - w, 0);
    // For w = 640 the offset reaches at most 24959, and the last column then reads entry 24959 +
    // 639 + 1 = 25599, the table's last.
    const std::int32_t columns = std::min(w, table - 1);
    for (std::int32_t y = r.y0; y < r.y1; ++y) {
        // Drawn even when the rows have no width, so how many numbers are taken depends on the row
        // count alone.
        const std::int32_t h = std::clamp(next_random(gen), 0, 32767);
        if (w < 1) continue;
        const auto start = static_cast<std::int32_t>(static_cast<std::int64_t>(h) * span / 32767);
        std::uint16_t* row = fx.pixels + static_cast<std::ptrdiff_t>(y) * fx.pitch_pixels + r.x0;
        for (std::int32_t k = 0; k < columns; ++k) {
            if (g_noise[static_cast<std::size_t>(start + k + 1)] >= threshold) continue;
            // The byte after this one decided whether the pixel is drawn; this one shares out its
            // 256 values as 85, 86 and 85 among a, b and c.
            const std::uint8_t pick = g_noise[static_cast<std::size_t>(start + k)];
            row[k] = pick < 85 ? a : pick < 171 ? b : c;
        }
    }
}

}  // namespace qvid
