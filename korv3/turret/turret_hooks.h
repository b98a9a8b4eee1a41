#pragma once
// The turret code's way into the game: every call of the turret set-up,
// definition reader, builder, aiming and update goes through the current
// hooks, read at each call. Until the game's implementation is put in place
// (when the game's modules are wired) the default object answers every call
// by reporting that the old routine was not carried out. The operations are
// listed once, in turret_hooks.def.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "draxel/qgame/hook_form.h"
#include "draxel/qreader/node.h"
#include "korv3/ai_records/ai_target.h"

namespace korv3 {
struct AntiMissile;
}

namespace korv3::tur {

struct Turret;

// The old source path and error code of the turret reports.
inline constexpr const char* kTurretSource = "C:\\morvane\\Korv3\\turret";
inline constexpr std::uint32_t kTurretReportCode = 0x200;

class TurretHooks : public qgame::Unported {
public:
    constexpr TurretHooks() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/turret/turret_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
};

// The current hooks; never null.
extern TurretHooks* turret_hooks;

// Makes `hooks` current; null puts back the default object.
void set_turret_hooks(TurretHooks* hooks);

// The default object.
TurretHooks* default_turret_hooks();

// The line the game's implementation writes for a report: "kv3: report 0x200
// turret:<line> <message>", the message formatted from `format` and `text`
// ("?" for a null text) and cut to 255 characters.
std::string turret_report_line(std::int32_t line, const char* format, const char* text);

}  // namespace korv3::tur
