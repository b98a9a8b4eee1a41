// A 640 x 480 16-bit menu background given its mirrored, darkened margins for
// a 1280-wide canvas, against a plain copy of the same rows into a picture of
// that width: the ratio is what the margins cost beyond moving the pixels.

#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qtwod/tests/text_host.h"
#include "korv3/app/wide_menus.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kWide = 1280;

class PictureHost : public qtwod_test::TextHost {
public:
    qimg::Image* new_surface(std::int32_t w, std::int32_t h) override {
        auto* s = new qimg::Image;
        s->width = static_cast<std::int16_t>(w);
        s->height = static_cast<std::int16_t>(h);
        s->pixel_count = w * h;
        return s;
    }
};

qimg::Image* background() {
    auto* p = new qimg::Image;
    p->width = kWidth;
    p->height = kHeight;
    p->pixel_count = kWidth * kHeight;
    p->flags = qimg::kImage16Bit | qimg::kImageOwnsPixels;
    p->pixels = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(kWidth * kHeight * 2)));
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const auto v = static_cast<std::uint16_t>(i * 2654435761u >> 16);
        std::memcpy(p->pixels + i * 2, &v, 2);
    }
    return p;
}

void BM_WidenMenuBackground(benchmark::State& state) {
    PictureHost host;
    qtwod::set_current_host(&host);
    qimg::Image* picture = background();
    for (auto _ : state) {
        qimg::Image* wide = korv3::stretch_background(picture, (kWide - kWidth) / 2, (kWide - kWidth) / 2, 0, 150, 60);
        benchmark::DoNotOptimize(wide->pixels);
        qimg::free_image(wide);
    }
    qimg::free_image(picture);
    qtwod::set_current_host(nullptr);
    state.SetBytesProcessed(state.iterations() * kWide * kHeight * 2);
}
BENCHMARK(BM_WidenMenuBackground)->Unit(benchmark::kMicrosecond);

// The reference: the same rows copied into a 1280-wide buffer, nothing else.
void BM_CopyTheSameRows(benchmark::State& state) {
    qimg::Image* picture = background();
    for (auto _ : state) {
        std::vector<std::uint8_t> wide(static_cast<std::size_t>(kWide * kHeight * 2));
        for (int y = 0; y < kHeight; ++y) {
            std::memcpy(wide.data() + (y * kWide + (kWide - kWidth) / 2) * 2, picture->pixels + y * kWidth * 2,
                        kWidth * 2);
        }
        benchmark::DoNotOptimize(wide.data());
    }
    qimg::free_image(picture);
    state.SetBytesProcessed(state.iterations() * kWide * kHeight * 2);
}
KV3_BASELINE(BM_WidenMenuBackground, BM_CopyTheSameRows)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
