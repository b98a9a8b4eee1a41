/*
 * Supplies the fallback answers for everything the target code asks of the game, and holds the
 * slot through which that code reaches the installed table. Most fallbacks are generated from the
 * operation list; those that need a body of their own are written out below. Some of these report
 * a label, some quietly answer zero or null, and two do real work: freeing a candidate and setting
 * a target.
 */
#include "korv3/ai/target_hooks.h"

#include "korv3/ai/targets.h"

namespace korv3::ai {

namespace {

#define KV3_HOOK_TABLE "korv3/ai/target_hooks.def"
#include "draxel/qgame/hook_table.inc"
// Adding or removing an operation in the list stops the build here until the count is changed with
// it.
static_assert(kOperationCount == 57, "the target hooks have 57 operations, slots 2 to 58");

// Constant initialisation makes both objects ready before any dynamic initialiser runs, so the
// hooks can be asked for during start-up.
constinit TargetHooks g_default_hooks;
constinit qgame::HookSlot<TargetHooks> g_hooks{&g_default_hooks};

// The labels of the operations whose old routine had a traps variant.
const char* traps_label(const char* label, bool traps) {
    if (!traps) return label;
    // Compares addresses, not text: callers must pass the kLabel constants themselves. Any label
    // other than these two gets the last answer, the one for close_records.
    if (label == kLabel_open_records) return "0x004deb50/traps";
    if (label == kLabel_record_count) return "0x004decf0/traps";
    return "0x004deba0/traps";
}

constexpr const char* kNamedSearch = "0x004f8c30";
constexpr const char* kPrefixSearch = "0x004f8b80";

}  // namespace

// Entries marked as OWN expand to nothing in this pass, so each needs a hand-written body below.
KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(TargetHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/ai/target_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

std::uint32_t TargetHooks::own_team_mask(std::uint32_t h, std::uint32_t a, std::uint32_t b) {
    return 0;
}

void TargetHooks::free_block(void* block) {
    // The cast back gives delete the real type; the block must be a Candidate made with new, or
    // null.
    delete static_cast<Candidate*>(block);
}

void TargetHooks::set_target(::korv3::EntityHeader* record, Candidate* target, std::uint32_t word) {
    ::korv3::set_target(record, target, false);
}

void TargetHooks::teams_changed() {}

void TargetHooks::open_records(bool traps) {
    qgame::Report<void>{this, traps_label(kLabel_open_records, traps)}();
}

std::int32_t TargetHooks::record_count(bool traps) {
    return qgame::Report<std::int32_t>{this, traps_label(kLabel_record_count, traps)}();
}

// Leaves `name` unwritten, so a caller must test the result before reading it.
TargetRecord* TargetHooks::read_record(bool traps, std::int32_t index, const char** name) {
    return nullptr;
}

void TargetHooks::close_records(bool traps) {
    qgame::Report<void>{this, traps_label(kLabel_close_records, traps)}();
}

std::uint32_t TargetHooks::handle_for(void* object) {
    return 0;
}

std::uint32_t TargetHooks::start_node_search(const char* name, bool prefix) {
    return qgame::Report<std::uint32_t>{this, prefix ? kPrefixSearch : kNamedSearch}(name, 6);
}

std::uint32_t TargetHooks::next_search_node(bool prefix) {
    // Shares its label with the start of the search; the 0 in place of a name tells the two
    // reports apart.
    return qgame::Report<std::uint32_t>{this, prefix ? kPrefixSearch : kNamedSearch}(0, 6);
}

float TargetHooks::animation_health(std::uint32_t animation) {
    return 0.0f;
}

float TargetHooks::animation_full_health(std::uint32_t animation) {
    return 0.0f;
}

std::uint32_t TargetHooks::animation_node_handle(std::uint32_t animation) {
    return 0;
}

std::uint32_t TargetHooks::animation_node2_handle(std::uint32_t animation) {
    return 0;
}

std::uint32_t TargetHooks::hit_block_handle(std::uint32_t node, std::uint32_t a, std::uint32_t b) {
    return 0;
}

std::uint32_t TargetHooks::hit_block_word(std::uint32_t block, std::int32_t word) {
    return 0;
}

void TargetHooks::set_hit_block_word(std::uint32_t block, std::int32_t word, std::uint32_t value) {}

void TargetHooks::marker_nodes(std::uint32_t a, std::uint32_t h, std::uint32_t c, const char* centroid_name,
                               const char* target_name, std::uint32_t* target_out,
                               std::uint32_t* centroid_out) {
    qgame::Report<void>{this, kLabel_marker_nodes}(a, h, c, centroid_name, target_name);
    // Either output may be null; those given are cleared, so the caller never reads an unset
    // handle.
    if (target_out != nullptr) *target_out = 0;
    if (centroid_out != nullptr) *centroid_out = 0;
}

std::int32_t TargetHooks::slot_56() {
    return 0;
}

std::int32_t TargetHooks::slot_57() {
    return 0;
}
KV3_HOOK_DEFAULTS_END

void set_target_hooks(TargetHooks* hooks) {
    g_hooks.install(hooks);
}

TargetHooks* target_hooks() {
    return g_hooks.get();
}

}  // namespace korv3::ai
