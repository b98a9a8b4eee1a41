#pragma once
// What the mech build and the running mech ask of the engine: construction,
// nodes, models, shading, the registry and old globals. Each reporting default
// reports its label and answers 0; the engine wiring installs the working
// implementation. The operations are listed once, in mech_build_hooks.def.

#include <cstdint>

#include "draxel/qgame/hook_form.h"

namespace qcls {
struct Node;
}
namespace qmod {
struct Model;
}

namespace korv3 {

class BlendAnim;
class GroundProbe;
class MechAction;
class MechAnim;
class MechControls;
class MechDefinition;
class MechConfig;
class MechPart;
struct MechData;
struct SkinEntry;
struct SkinInstance;
struct SkinTable;
struct VehicleRecord;
struct WeaponGroups;

// A command's press handler, as the command map runs it (qin::Handler).
using CommandHandler = std::int64_t (*)(std::int32_t index, std::int64_t a, std::int64_t b, std::int64_t c);

class MechBuildHooks : public qgame::Unported {
public:
    constexpr MechBuildHooks() = default;
#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/mech/mech_build_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
};

// Null puts the default instance back.
void set_mech_build_hooks(MechBuildHooks* hooks);
// Never null.
MechBuildHooks* mech_build_hooks();

}  // namespace korv3
