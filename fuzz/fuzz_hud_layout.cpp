// The cockpit HUD's layout read from any bytes of the reader's text form (a
// mod's hud.qrd): the tree placed for a fixed mode, a stretched free size and
// a mode without a section, over one HUD bound to a stand-in vehicle whose
// questions the hooks answer neutrally.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qtwod/host.h"
#include "korv3/hud/hud.h"

namespace {

class LayoutHooks : public korv3::HudHooks {
public:
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
    qrdr::Node* hud_layout() override {
        std::FILE* f = std::tmpfile();
        if (f == nullptr) return nullptr;
        std::fwrite(bytes, 1, size, f);
        std::rewind(f);
        qrdr::Node* tree = qrdr::read_text_file(f);
        std::fclose(f);
        return tree;
    }
    std::int32_t screen_mode() override { return mode; }
    std::int32_t screen_width() override { return 1280; }
    std::int32_t screen_height() override { return 720; }

    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    std::int32_t mode = 3;
};

// The game's 2D host frees the pictures given back to it; the panels' own
// records would otherwise pile up over the run.
class FreeingHost : public qtwod::Host {
public:
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
    qimg::Image* release_image(qimg::Image* image) override {
        if (image != nullptr) qimg::free_image(image);
        return nullptr;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static LayoutHooks hooks;
    static FreeingHost host;
    qtwod::set_current_host(&host);
    korv3::set_hud_hooks(&hooks);
    hooks.bytes = data;
    hooks.size = size;
    static int stand_in = 0;
    auto* vehicle = reinterpret_cast<korv3::VehicleRecord*>(&stand_in);
    static korv3::Hud hud(nullptr);
    for (const std::int32_t mode : {3, 12, 4, 9}) {
        hooks.mode = mode;
        korv3::hud_layout_read(hud, vehicle);
        hud.refresh(1.0f / 30.0f);
    }
    korv3::set_hud_hooks(nullptr);
    return 0;
}
