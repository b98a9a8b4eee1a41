#pragma once
// What the camera asks of the scene, the ground, the mission and the followed
// vehicle: the interface the camera code holds one current pointer to. Its
// operations and their labels are listed once, in view_hooks.def; each
// default body reports its label through slot 1 and answers 0, null or
// false. The engine's view installer makes its own object current while a
// facade is alive; without it the module's default object is current, whose
// reports go nowhere.
//
// Main thread only.

#include <cstdint>

#include "draxel/qgame/hook_form.h"

namespace qcls {
struct Node;
struct DiResults;
}  // namespace qcls
namespace qrdr {
struct Node;
}

namespace korv3 {

struct CameraMode;

class ViewHooks : public qgame::Unported {
public:
    constexpr ViewHooks() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#include "korv3/camera/view_hooks.def"
#undef KV3_HOOK
};

// Makes `hooks` current; null puts back the module's default object.
void set_view_hooks(ViewHooks* hooks);
// The current view hooks; never null.
ViewHooks* view_hooks();

}  // namespace korv3
