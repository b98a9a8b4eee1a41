/*
 * Keeps the process's current BrainHooks object and supplies the bodies that answer when an
 * implementation does not. Bodies that need the game fill their out values with a harmless
 * default, report their label and give a neutral answer; the others work on the AI's own nets,
 * records and sounds. Those that need an entity's record get it through target_of, whose default
 * answers null, so they fall back to their empty answer until an implementation supplies records.
 * The brain flag, the voice hook and the two held nets are process-wide statics reached through
 * functions here.
 */
#include "korv3/ai/brain_hooks.h"

#include <cstdio>

#include "draxel/qsnd/sound_banks.h"
#include "draxel/qutil/game_rand.h"
#include "korv3/ai/ai_nets.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/region.h"

namespace korv3::ai {

namespace {

// The count of operations and the labels of the default bodies written below.
#define KV3_HOOK_TABLE "korv3/ai/brain_hooks.def"
#include "draxel/qgame/hook_table.inc"
// Slots 2 to 120 inclusive make 120 - 2 + 1 = 119. An entry added to or removed from
// brain_hooks.def stops the build here, so a change to the slot layout cannot pass unnoticed.
static_assert(kOperationCount == 119, "the brain hooks have 119 operations, slots 2 to 120");

// Constant initialisation puts this object and the slot below in place before any dynamic
// initialiser runs, so brain_hooks() can be called from another file's static constructor.
constinit BrainHooks g_default_hooks;
constinit qgame::HookSlot<BrainHooks> g_hooks{&g_default_hooks};

// Accepts null, so the bodies below can clear an optional out point without testing it first.
void zero_point(float* point) {
    if (point != nullptr) point[0] = point[1] = point[2] = 0.0f;
}

// The process's one built-in and one formation net: each is made again when
// the net registered under its number is no longer the held one (the nets
// were cleared or replaced).
template <class Net>
Net* held_net(Net*& held, std::int32_t& number, const char* what) {
    // The held pointer is only compared, not followed, because its net may already be gone. The
    // null test matters on the first call: number is still 0, and a failed lookup would otherwise
    // equal the null held pointer and be returned as a match.
    if (held != nullptr && qnet::find_net(number) == held) return held;
    const auto free = qnet::free_net_number(10000, 10000, 10100);
    // On failure held and number stay as they were, so the next call searches again. Callers must
    // be ready for null.
    if (!free) {
        std::fprintf(stderr, "kv3: no free net number in 10000-10099 for the %s net\n", what);
        return nullptr;
    }
    // The number is stored along with the net because the next call looks the net up by it; the
    // two must change together.
    number = *free;
    held = new Net(number);
    return held;
}

}  // namespace

// The default bodies that only report.
KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(BrainHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/ai/brain_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

// ---- The default bodies that do more than report, in slot order. The AI's
// own bodies among them are kept by every implementation.

void BrainHooks::object_created(std::int32_t, void*) {}

void BrainHooks::object_freed(void*) {}

void* BrainHooks::same_object(void* object) {
    return object;
}

qnet::Object* BrainHooks::net_by_number(std::int32_t number) {
    return qnet::find_net(number);
}

BuiltinNet* BrainHooks::builtin_net() {
    static BuiltinNet* held = nullptr;
    static std::int32_t number = 0;
    return held_net(held, number, "built-in");
}

Behaviour* BrainHooks::default_behaviour() {
    // The qualified name is needed: inside the member, a plain default_behaviour() would find the
    // member itself and recurse without end. brain_flag below is qualified for the same reason.
    return korv3::ai::default_behaviour();
}

// Differs from the old game: the old default answered the object's address
// as its handle; an address of this program does not fit in a handle, so
// without the engine's handle table no object has one.
EntityHandle BrainHooks::handle_for(void*) {
    return 0;
}

bool BrainHooks::field_base_position(float* point) {
    // Cleared before the report, so a caller that ignores the false answer still reads a defined
    // point, the origin.
    zero_point(point);
    qgame::Report<void>{this, kLabel_field_base_position}();
    return false;
}

void BrainHooks::show_message(const char*) {}

void BrainHooks::lance_order(Brain*, std::int32_t, void*, std::int32_t) {}

void BrainHooks::lance_order_unheard(std::int32_t, const char*) {}

const char* BrainHooks::field_base_refusal(EntityHandle) {
    return nullptr;
}

void BrainHooks::position(EntityHandle h, float* point) {
    zero_point(point);
    qgame::Report<void>{this, kLabel_position}(h);
}

AiTarget* BrainHooks::target_of(EntityHandle) {
    return nullptr;
}

Behaviour* BrainHooks::nearest_node(CompiledNet* net, const float* position) {
    if (net == nullptr || position == nullptr) return nullptr;
    return net->nearest_node(position);
}

std::uint8_t BrainHooks::target_flag(EntityHandle h) {
    // Without a record the answer is 0, which a caller cannot tell from a record whose flags are
    // all clear.
    AiTarget* record = target_of(h);
    return record != nullptr ? record->flags : 0;
}

std::int32_t BrainHooks::game_mode() {
    // The reported call answers 0 by default, so this gives 0 - 1 = -1. The subtraction belongs to
    // this body; an implementation that replaces it must return the already lowered value.
    return qgame::Report<std::int32_t>{this, kLabel_game_mode}() - 1;
}

FormationNet* BrainHooks::formation_net() {
    static FormationNet* held = nullptr;
    static std::int32_t number = 0;
    return held_net(held, number, "formation");
}

Behaviour* BrainHooks::attack_part_of(qnet::Object* net) {
    return combat_behaviour_of(net);
}

Behaviour* BrainHooks::static_behaviour(std::int32_t choice) {
    return manoeuvre_behaviour(choice);
}

std::uint8_t BrainHooks::brain_flag() {
    return korv3::ai::brain_flag();
}

// Answers the first match in list order, not the nearest. For example, with friends 1 and hostiles
// 2, a contact of side 2 gives 2 & 2 = 2 and is a foe, while side 4 matches neither mask and is
// neutral.
Contact* BrainHooks::matching_reference(EntityHandle h, std::int32_t kind) {
    AiTarget* record = target_of(h);
    if (record == nullptr) return nullptr;
    for (Contact* c : record->contacts) {
        if (c == nullptr) continue;
        if (kind == kContactAny) return c;
        AiTarget* other = target_of(c->entity);
        // A contact whose entity has no record gets side 0, which meets no mask, so it can only be
        // found as neutral or by kContactAny.
        const std::uint32_t side = other != nullptr ? other->side : 0;
        const bool is_friend = (record->friends & side) != 0;
        const bool is_foe = (record->hostiles & side) != 0;
        if ((kind == kContactFriend && is_friend) || (kind == kContactFoe && is_foe) ||
            (kind == kContactNeutral && !is_friend && !is_foe))
            return c;
    }
    return nullptr;
}

EntityHandle BrainHooks::sensed_handle(const Contact* reference) {
    // A null contact is reported with key 0, the handle that names nothing.
    return qgame::Report<EntityHandle>{this, kLabel_sensed_handle}(reference != nullptr ? reference->key : 0u);
}

float BrainHooks::range_squared(EntityHandle h) {
    // A record answers silently; the label is reported only when there is none.
    if (AiTarget* record = target_of(h)) return record->range_sq;
    qgame::Report<void>{this, kLabel_range_squared}(h);
    return 0.0f;
}

std::int32_t BrainHooks::random() {
    return korv3::game_rand();
}

bool BrainHooks::ammo_level(EntityHandle h, float* level) {
    // The level reads 1.0 even though the default answer is false, so callers should look at the
    // answer before trusting the level.
    if (level != nullptr) *level = 1.0f;
    return qgame::Report<bool>{this, kLabel_ammo_level}(h);
}

std::vector<Contact*>* BrainHooks::record_list(EntityHandle h) {
    AiTarget* record = target_of(h);
    // Hands out the record's own list, not a copy: changes made through it change the record, and
    // the pointer lasts no longer than the record.
    return record != nullptr ? &record->contacts : nullptr;
}

EntityHandle BrainHooks::valid_target_handle(const Contact* reference) {
    return qgame::Report<EntityHandle>{this, kLabel_valid_target_handle}(reference != nullptr ? reference->key
                                                                                              : 0u);
}

void BrainHooks::ground_position(EntityHandle h, float* x, float* z) {
    qgame::Report<void>{this, kLabel_ground_position}(h);
    if (x != nullptr) *x = 0.0f;
    if (z != nullptr) *z = 0.0f;
}

bool BrainHooks::can_see(EntityHandle a, EntityHandle b) {
    return korv3::line_of_sight_between(a, b, nullptr);
}

std::int32_t BrainHooks::region_test(Region* region, const float* point) {
    if (region == nullptr || point == nullptr) return 0;
    return region_contains(region, point) ? 1 : 0;
}

std::uint8_t BrainHooks::set_target(EntityHandle h, Contact* reference) {
    AiTarget* record = target_of(h);
    if (record == nullptr) return 0;
    // The current-target-only flag is clear: the contact always becomes the
    // current target (null clears it).
    record->target = reference;
    // 1 means that a record was found, not that there is now a target: clearing with null answers
    // 1 too.
    return 1;
}

EntityHandle BrainHooks::same_handle(EntityHandle h) {
    return h;
}

void BrainHooks::mount_position(EntityHandle h, float* point) {
    zero_point(point);
    qgame::Report<void>{this, kLabel_mount_position}(h);
}

void BrainHooks::centroid_position(EntityHandle h, float* point) {
    zero_point(point);
    qgame::Report<void>{this, kLabel_centroid_position}(h);
}

void BrainHooks::velocity(EntityHandle h, float* point) {
    zero_point(point);
    qgame::Report<void>{this, kLabel_velocity}(h);
}

void BrainHooks::orientation(EntityHandle h, float* matrix) {
    if (matrix != nullptr) {
        // Writes the identity matrix: of the indices 0 to 8, only 0, 4 and 8 divide by 4, and
        // these are the diagonal.
        for (int i = 0; i < 9; ++i) matrix[i] = (i % 4 == 0) ? 1.0f : 0.0f;
    }
    qgame::Report<void>{this, kLabel_orientation}(h);
}

bool BrainHooks::clamp_aim(EntityHandle h, const float* direction, float* out) {
    if (out != nullptr) {
        if (direction != nullptr) {
            // The direction is passed on unlimited, element by element, so direction and out may
            // be the same array.
            for (int i = 0; i < 3; ++i) out[i] = direction[i];
        } else {
            zero_point(out);
        }
    }
    return qgame::Report<bool>{this, kLabel_clamp_aim}(h);
}

void BrainHooks::aim_toward(EntityHandle h, const float* point, std::int32_t) {
    float at[3] = {0.0f, 0.0f, 0.0f};
    if (point != nullptr) at[0] = point[0], at[1] = point[1], at[2] = point[2];
    qgame::Report<void>{this, kLabel_aim_toward}(h, at[0], at[1], at[2]);
}

bool BrainHooks::can_see_centroid(EntityHandle a, EntityHandle b, std::int32_t) {
    float at[3];
    // The array starts without values, so any replacement of centroid_position must write all
    // three coordinates. Passing the point makes the sight test use it instead of b's target node.
    centroid_position(b, at);
    return korv3::line_of_sight_between(a, b, at);
}

void BrainHooks::team_word(EntityHandle, std::int32_t* word) {
    if (word != nullptr) *word = -256;
}

void BrainHooks::node_position(EntityHandle node, float* point) {
    zero_point(point);
    qgame::Report<void>{this, kLabel_node_position}(node);
}

std::int32_t BrainHooks::line_of_sight(const float* from, const float* to, std::int32_t value, std::uint8_t* flag) {
    if (flag != nullptr) *flag = 0;
    float a[3] = {0.0f, 0.0f, 0.0f};
    float b[3] = {0.0f, 0.0f, 0.0f};
    // Both ends are copied into local arrays first, so the report can take six plain numbers even
    // when a point is null.
    if (from != nullptr) a[0] = from[0], a[1] = from[1], a[2] = from[2];
    if (to != nullptr) b[0] = to[0], b[1] = to[1], b[2] = to[2];
    return qgame::Report<std::int32_t>{this, kLabel_line_of_sight}(a[0], a[1], a[2], b[0], b[1], b[2], value);
}

void BrainHooks::set_aim_point(EntityHandle h, const float* point) {
    float at[3] = {0.0f, 0.0f, 0.0f};
    if (point != nullptr) at[0] = point[0], at[1] = point[1], at[2] = point[2];
    qgame::Report<void>{this, kLabel_set_aim_point}(h, at[0], at[1], at[2]);
}

VehicleNet* BrainHooks::vehicle_net_of(EntityHandle h) {
    return vehicle_net(target_of(h), h, this);
}

// The handle counts only when the net is made; later calls return the record's net whatever handle
// they pass.
VehicleNet* vehicle_net(AiTarget* record, EntityHandle h, BrainHooks* announce) {
    if (record == nullptr) return nullptr;
    if (record->vehicle_net == nullptr) {
        auto* net = new VehicleNet(h);
        // The announcement comes before holder is set and before the record takes ownership, so an
        // object_created body must not rely on either. A null announce just skips it.
        if (announce != nullptr) announce->object_created(32, net);
        net->holder = record;
        record->vehicle_net.reset(net);
    }
    return record->vehicle_net.get();
}

// The second node of a vehicle net when it is its fight behaviour: what the
// attack switch pushes.
Behaviour* BrainHooks::return_behaviour_of(qnet::Object* net) {
    return fight_behaviour_of(net);
}

qsnd::Playable* BrainHooks::find_sound(const char* name) {
    return qsnd::find_sound(name);
}

void BrainHooks::play_sound_at(qsnd::Playable* sound, const float* point, float volume) {
    float at[3] = {0.0f, 0.0f, 0.0f};
    if (point != nullptr) at[0] = point[0], at[1] = point[1], at[2] = point[2];
    // The report carries the sound's name instead of its pointer, and a null name for a null
    // sound.
    qgame::Report<void>{this, kLabel_play_sound_at}(sound != nullptr ? qsnd::name_of(sound) : nullptr, at[0], at[1],
                                                     at[2], volume);
}

bool BrainHooks::player_friend_mask(std::uint32_t*) {
    return false;
}

bool BrainHooks::predict_position(EntityHandle h, EntityHandle target, float* point) {
    zero_point(point);
    return qgame::Report<bool>{this, kLabel_predict_position}(h, target);
}

void BrainHooks::place(EntityHandle h, const float* point, float heading) {
    float at[3] = {0.0f, 0.0f, 0.0f};
    if (point != nullptr) at[0] = point[0], at[1] = point[1], at[2] = point[2];
    qgame::Report<void>{this, kLabel_place}(h, at[0], at[1], at[2], heading);
}

bool BrainHooks::point_is_clear(const float*, const float*) {
    return false;
}

// The way is left untouched: goal and out may be the same point.
bool BrainHooks::limit_path(EntityHandle h, const float*, float*) {
    return qgame::Report<bool>{this, kLabel_limit_path}(h);
}

void BrainHooks::describe(EntityHandle h, EntityDescription*) {
    qgame::Report<void>{this, kLabel_describe}(h);
}

void* BrainHooks::owner_object(void*) {
    return qgame::Report<void*>{this, kLabel_owner_object}();
}

void BrainHooks::brain_detached(void*) {
    qgame::Report<void>{this, kLabel_brain_detached}();
}

// The game answers from its entity records; without them nothing is known to
// stand on the point.
EntityHandle BrainHooks::field_base_blocker(EntityHandle, const char*, const float*) {
    return 0;
}

// The game tests the segment against its world; without one nothing blocks.
bool BrainHooks::segment_blocked(const float*, const float*) {
    return false;
}
KV3_HOOK_DEFAULTS_END

void set_brain_hooks(BrainHooks* hooks) {
    g_hooks.install(hooks);
}

BrainHooks* brain_hooks() {
    return g_hooks.get();
}

std::uint8_t& brain_flag() {
    static std::uint8_t flag = 0;
    // Returned by reference, so the code that switches the brains on or off writes the same byte
    // that the hook of this name reads. It starts at 0.
    return flag;
}

VoiceHook& voice_hook() {
    // Null until a callback is assigned through the reference. play_voice tests for that, and
    // calls it only for a brain with a radio and an index within range.
    static VoiceHook hook = nullptr;
    return hook;
}

}  // namespace korv3::ai

namespace korv3::ai {

// The region's own inside test; no region contains anything.
bool region_contains(Region* region, const float* point) {
    // The null tests come first, so a missing region or point counts as outside and contains is
    // not called on null.
    return region != nullptr && point != nullptr && region->contains(point[0], point[1], point[2]);
}

}  // namespace korv3::ai
