/*
 * Supplies the fallback behaviour behind the current hooks pointer, so turret code can call
 * through it before a game implementation is installed. Operations come from one list: some bodies
 * are generated from it and the rest are written out by hand. The handwritten ones give neutral
 * answers such as 0, an empty name or a zeroed vector, or pass the call to the reader, weapon and
 * target code. Installing another object redirects later calls, since the pointer is read at each
 * call.
 */
#include "korv3/turret/turret_hooks.h"

#include <cstdio>
#include <cstring>

#include "draxel/qclass/node.h"
#include "draxel/qreader/entries.h"
#include "korv3/ai/targets.h"
#include "korv3/turret/turret.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_keys.h"

namespace korv3::tur {
namespace {

#define KV3_HOOK_TABLE "korv3/turret/turret_hooks.def"
#include "draxel/qgame/hook_table.inc"
// Slots 2 to 95 inclusive make 95 - 2 + 1 = 94 listed operations; the 96 in the message also
// counts the two inherited ones. Adding or removing an entry in the list stops the build here.
static_assert(kOperationCount == 94,
              "the turret hooks have 96 operations: slots 2 to 95 after the two inherited");

TurretHooks g_default;

}  // namespace

TurretHooks* turret_hooks = &g_default;

void set_turret_hooks(TurretHooks* hooks) {
    // The pointer is borrowed, so the installed object must outlive its use; wire_turrets puts the
    // default back before it destroys the old wired object.
    turret_hooks = hooks != nullptr ? hooks : &g_default;
}

TurretHooks* default_turret_hooks() {
    return &g_default;
}

// The format receives text as its sole argument, so it may hold at most one string conversion. The
// prefix, the longest line number (11 characters), a space, 255 message characters and the newline
// come to 293, so 320 bytes never cut off the newline.
std::string turret_report_line(std::int32_t line, const char* format, const char* text) {
    char message[256];
    std::snprintf(message, sizeof message, format != nullptr ? format : "%s", text != nullptr ? text : "?");
    char out[320];
    std::snprintf(out, sizeof out, "kv3: report 0x200 turret:%d %s\n", line, message);
    return out;
}

// Entries marked as own expand to nothing in this pass, so each needs a handwritten body below or
// linking fails.
KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(TurretHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/turret/turret_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

std::uint32_t TurretHooks::handle_of(void* object) {
    return 0;
}

Turret* TurretHooks::new_turret() {
    return new Turret;
}

void TurretHooks::free_turret(Turret* record) {
    if (record == nullptr) return;
    // Release needs the record still intact, so it comes before the delete.
    Turret::release(record);
    delete record;
}

qrdr::Node* TurretHooks::load_definition(const char* file) {
    return qrdr::load_entry(file);
}

void TurretHooks::free_definition(qrdr::Node* tree) {
    qrdr::free_node(tree);
}

void TurretHooks::report(std::int32_t line, const char* format, const char* text) {
    qgame::Report<void>{this, kLabel_report}(kTurretReportCode, kTurretSource, line, format, text);
}

const char* TurretHooks::node_name(std::uint32_t node) {
    return "";
}

std::uint32_t TurretHooks::node_flags(std::uint32_t node) {
    return 0;
}

std::uint32_t TurretHooks::node_model(std::uint32_t node) {
    return 0;
}

void TurretHooks::node_point_to_world(std::uint32_t node, float* point) {
    // The point is zeroed before the report, so the caller never reads an unset result.
    if (point != nullptr) std::memset(point, 0, 3 * sizeof(float));
    qgame::Report<void>{this, kLabel_node_point_to_world}(node);
}

void TurretHooks::node_rotation(std::uint32_t node, float* out) {
    if (out != nullptr) std::memset(out, 0, 3 * sizeof(float));
    qgame::Report<void>{this, kLabel_node_rotation}(node);
}

void TurretHooks::node_translation(std::uint32_t node, float* out) {
    if (out != nullptr) std::memset(out, 0, 3 * sizeof(float));
    qgame::Report<void>{this, kLabel_node_translation}(node);
}

float TurretHooks::matrix_height(std::uint32_t matrix) {
    return 0.0f;
}

float TurretHooks::weapon_range(std::uint32_t weapon) {
    return 0.0f;
}

std::uint32_t TurretHooks::weapon_flags(std::uint32_t weapon) {
    return 0;
}

void TurretHooks::reserved() {}

std::uint32_t TurretHooks::frame_counter() {
    return qcls::frame_counter();
}

float TurretHooks::game_time() {
    return weapon_player_refs().weapons_clock;
}

float TurretHooks::frame_step() {
    return weapon_player_refs().game_step;
}

void TurretHooks::node_world_position(std::uint32_t node, float* out) {
    if (out != nullptr) std::memset(out, 0, 3 * sizeof(float));
    qgame::Report<void>{this, kLabel_node_world_position}(node);
}

void TurretHooks::entity_position(std::uint32_t entity, float* out) {
    if (out != nullptr) std::memset(out, 0, 3 * sizeof(float));
}

float TurretHooks::object_float(std::uint32_t object, std::int32_t index) {
    return 0.0f;
}

void TurretHooks::set_object_float(std::uint32_t object, std::int32_t index, float value) {}

float TurretHooks::weapon_arc(std::uint32_t weapon) {
    return 0.0f;
}

std::uint32_t TurretHooks::weapon_kind_flags(std::uint32_t weapon) {
    return 0;
}

std::uint32_t TurretHooks::team_of(std::uint32_t entity) {
    qgame::Report<void>{this, kLabel_team_of}(entity);
    const auto vehicle = qgame::Report<std::uint32_t>{this, "pv.vt+0x28"}(entity);
    // The vehicle lookup's answer, not the entity handle, goes to team_word, whose default gives
    // 0.
    return team_word(vehicle);
}

bool TurretHooks::ams_scan(AntiMissile* ams, std::int32_t mode, const float* position) {
    return ams != nullptr && position != nullptr && ams->choose(mode, position);
}

void TurretHooks::ams_fire(AntiMissile* ams) {
    if (ams != nullptr) ams->fire(1.0f);
}

std::uint32_t TurretHooks::candidate_handle(ai::Candidate* candidate) {
    return 0;
}

std::uint32_t TurretHooks::team_word(std::uint32_t h) {
    return 0;
}

void TurretHooks::set_target(Turret* turret, ai::Candidate* candidate) {
    // The global qualification is needed: inside this member the plain name would find the hook
    // itself.
    if (turret != nullptr) ::korv3::set_target(turret, candidate, false);
}
KV3_HOOK_DEFAULTS_END

}  // namespace korv3::tur
