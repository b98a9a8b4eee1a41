#include "korv3/hud/wired_shade.h"

#include <cstdint>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/node.h"
#include "korv3/engine/call_tables.h"
#include "korv3/hud/shade.h"

namespace korv3 {
namespace {

// The link the shade hooks reach the engine through; its engine null while
// nothing is wired.
EngineLink g_link;

std::uint32_t handle_of(void* object) {
    return g_link.engine != nullptr && g_link.handle_for != nullptr && object != nullptr
               ? g_link.handle_for(g_link.engine, object)
               : 0;
}

// The camera draw pass's pair round each drawn object.
void shade_before_draw(qcls::Node* node) {
    shade_for_draw(handle_of(node));
}
void shade_after_draw(qcls::Node* node) {
    shade_end(handle_of(node));
}

// The shade helpers' hooks that the game carries out; the others keep their
// reports, which go to the engine.
class WiredShade final : public ShadeHooks {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        return g_link.engine != nullptr && g_link.unported != nullptr ? g_link.unported(g_link.engine, name, args)
                                                                      : 0;
    }
    // Shading on: the draw pass shades each object it draws and gives the
    // light back after it; off: the pass draws plainly.
    void set_shading(bool on) override {
        qcls::CameraState* camera = qcls::current_camera();
        if (camera == nullptr) return;
        camera->pre_visit = on ? &shade_before_draw : nullptr;
        camera->post_visit = on ? &shade_after_draw : nullptr;
    }
};

WiredShade g_shade;

}  // namespace

void wire_shade(const EngineLink* link) {
    if (link != nullptr) {
        g_link = *link;
        set_shade_hooks(&g_shade);
    } else {
        set_shade_hooks(nullptr);
        g_link = EngineLink{};
    }
}

}  // namespace korv3
