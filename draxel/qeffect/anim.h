#pragma once
// Effect animations: a world's named definitions (doors, flickering lights,
// collapsing buildings, explosions, camera moves) read from its animation
// file "anim.qbd", bound to the world's scene nodes, played on objects and
// hits, stepped event by event on a shared time budget, stopped and reset.
//
// One process-wide table (`anim_table`), main thread only. Every definition
// may carry a chain of copies of itself, each running on another object.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qcls {
struct Node;
}

namespace qeff {

inline constexpr std::uint32_t kAnimSignature = 0x08170616;
inline constexpr std::uint32_t kAnimVersion = 39;
inline constexpr std::size_t kAnimListRecordSize = 84;
inline constexpr std::size_t kWorldHeaderSize = 68;
inline constexpr std::size_t kEntryRecordSize = 316;
inline constexpr std::size_t kSequenceHeaderSize = 64;
inline constexpr std::size_t kEventHeaderSize = 12;
inline constexpr int kMaxListCount = 254;  // a list never reaches 255 elements
inline constexpr int kRandomCount = 200;

// Sizes of the list records in the file.
inline constexpr std::size_t kObjectRecordSize = 96;
inline constexpr std::size_t kNodeRecordSize = 40;
inline constexpr std::size_t kLightRecordSize = 44;
inline constexpr std::size_t kPufferRecordSize = 44;
inline constexpr std::size_t kSoundRecordSize = 44;
inline constexpr std::size_t kStaticSoundRecordSize = 36;
inline constexpr std::size_t kEffectRecordSize = 36;
inline constexpr std::size_t kPrereqRecordSize = 48;
inline constexpr std::size_t kRefRecordSize = 72;
inline constexpr std::size_t kScriptNameRecordSize = 36;
// The most bytes an animation archive may hold, since it is read whole: a
// world's definitions (counted in 16 bits) with their lists and sequences
// come to some hundred KiB, and no real archive nears 64 MiB.
inline constexpr std::size_t kMaxAnimArchiveBytes = std::size_t{64} << 20;

// Definition flags.
enum : std::uint32_t {
    kAnimByRange = 0x2,
    kAnimByMark = 0x4,
    kAnimByZone = 0x8,
    kAnimHasCallbacks = 0x10,
    kAnimResetOnActivation = 0x20,
    kAnimRestoreStates = 0x40,
    kAnimHasDirection = 0x80,
    kAnimRootInWorld = 0x100,
    kAnimRootFixed = 0x200,
    kAnimNetworkGiven = 0x400,
    kAnimNetworkValue = 0x800,
    kAnimSaveGiven = 0x1000,
    kAnimSaveValue = 0x2000,
    kAnimCopyTree = 0x8000,
    kAnimAutoResetStates = 0x10000,
    kAnimOwnTree = 0x20000,
    kAnimNoStateSave = 0x40000,
    kAnimLocalNodesOnly = 0x80000,
    kAnimProximityDamage = 0x100000,
};

// Entry states.
enum : std::uint8_t {
    kStateNotReset = 0,
    kStateReady = 1,
    kStateRunning = 2,
    kStateEnded = 3,
    kStateInvalid = 4,
    kStateBroken = 5,
    kStateInvalidRunning = 6,
};

// Sequence states.
enum : std::uint8_t {
    kSeqEntering = 0,
    kSeqInside = 1,
    kSeqDone = 2,
    kSeqDormant = 3,
};

// Activations.
enum : std::uint8_t {
    kActWeaponHit = 0,
    kActCollideHit = 1,
    kActWeaponOrCollideHit = 2,
    kActOnCall = 3,
    kActOnStartup = 4,
};

struct AnimEntry;

// A node's state as a play found it: active, and either its whole matrix or
// its translation, rotation and scale.
struct NodeState {
    std::int32_t active = 0;
    std::int32_t matrix_mode = 0;
    float values[12] = {};
};

struct AnimObject {
    char name[32] = {};
    std::uint32_t word = 0;
    std::uint32_t flags = 0;
    std::uint32_t merged_flags = 0;
    float matrix[12] = {};
    bool state_saved = false;
    NodeState state;
    qcls::Node* node = nullptr;
};

struct AnimNodeRef {
    char name[32] = {};
    qcls::Node* node = nullptr;
};

// A light or dynamic sound of a definition: the node made for it.
struct AnimLight {
    char name[32] = {};
    std::uint32_t in_world = 0;
    qcls::Node* node = nullptr;
};

struct AnimPuffer {
    char name[32] = {};
    std::uint32_t flags_word = 0;
    std::uint32_t copy_flag = 0;
    void* puffer = nullptr;
};

struct AnimStaticSound {
    char name[32] = {};
    std::uint64_t handle = 0;
};

struct AnimEffect {
    char name[32] = {};
    std::int32_t index = -1;
};

enum : std::uint8_t { kPrereqAnimation = 1, kPrereqObject = 2, kPrereqParent = 3 };

struct AnimPrereq {
    std::int32_t required = 0;
    std::uint8_t kind = 0;
    std::int32_t active = 0;  // kinds 2 and 3
    char name[32] = {};       // the definition's (kind 1) or the node's name
    AnimEntry* found_anim = nullptr;
    qcls::Node* found_node = nullptr;
};

enum : std::uint32_t { kRefCallAnimation = 0, kRefCallObjectConnector = 1 };

struct AnimRef {
    char name[64] = {};
    std::uint32_t kind = 0;
    AnimEntry* instance = nullptr;
};

// One sequence of events: the 64-byte header of the file, then its data.
struct AnimSequence {
    char name[32] = {};
    std::uint8_t state = 0;
    std::uint8_t initial_state = 0;
    float sequence_time = 0;
    float event_time = 0;  // time since the current event began
    float total_time = 0;  // total looped time
    std::uint16_t loop_count = 0;
    std::int32_t saved_offset = 0;  // the saved game's current event offset
    std::vector<std::uint8_t> data;
    std::int32_t current = -1;  // offset of the current event in data, -1 none

    std::uint8_t* event() { return current >= 0 ? data.data() + current : nullptr; }
    // The 64-byte header as the file and the saved game hold it (the current
    // event's offset in the word at 52, 0 at 56).
    std::array<std::uint8_t, kSequenceHeaderSize> header_bytes(std::int32_t word52) const;
    void read_header(const std::uint8_t* bytes);
    // Clocks cleared, current event at the first, state at the initial state.
    void restart();
};

using OwnerCallback = void (*)(AnimEntry* entry, void* user_data, std::int32_t id);

struct AnimEntry {
    // ---- The file's record.
    char name[32] = {};
    char anim_name[36] = {};
    char anim_root_name[36] = {};
    float source_offset[3] = {};
    float target_offset[3] = {};
    std::uint32_t flags = 0;
    std::uint8_t state = 0;
    std::uint8_t activation = 0;
    std::uint8_t action_priority = 0;
    std::uint8_t skip_count = 0;
    float range_min = 0, range_max = 0;
    float reset_time = 0;
    float run_time = 0;
    float health = 0, current_health = 0, damage_threshold = 0;
    float direction[3] = {};
    std::uint8_t prereq_min = 0;

    // ---- Run time.
    qcls::Node* root = nullptr;
    qcls::Node* anim_root = nullptr;
    qcls::Node* own_node = nullptr;
    OwnerCallback owner_callback = nullptr;
    void* owner_data = nullptr;
    qcls::Node* follow_source = nullptr;
    qcls::Node* follow_target = nullptr;
    std::unique_ptr<AnimEntry> next;  // the chained copy on another object
    std::vector<AnimSequence> sequences;
    AnimSequence reset_sequence;  // its data is the reset data
    std::vector<AnimObject> objects;
    std::vector<AnimNodeRef> nodes;
    std::vector<AnimLight> lights;
    std::vector<AnimPuffer> puffers;
    std::vector<AnimLight> dynamic_sounds;
    std::vector<AnimStaticSound> static_sounds;
    std::vector<AnimEffect> effects;
    std::vector<AnimPrereq> prereqs;
    std::vector<AnimRef> refs;

    AnimEntry() = default;
    ~AnimEntry();
    AnimEntry(const AnimEntry&) = delete;
    AnimEntry& operator=(const AnimEntry&) = delete;
};

struct ScriptName {
    char name[32] = {};
    std::int32_t text_id = 0;
};

// The process-wide state of the module.
struct AnimTable {
    std::uint8_t header[kWorldHeaderSize] = {};  // the world header as read
    std::int32_t loaded = 0;
    std::int32_t script_count = 0;
    float gravity = -9.8f;
    std::int32_t reference_known = 0;
    std::int32_t zones_known = 0;
    float reference[3] = {};
    std::uint32_t visible_zones = 0;
    std::int32_t view_word = 1;
    float frame_time_left = 0;

    std::vector<std::unique_ptr<AnimEntry>> defs;  // index 0 is never run
    std::vector<ScriptName> script_names;
    qcls::Node* world = nullptr;
    std::string file_name;
    std::string override_path;
    std::int32_t enabled = 0;
    std::uint8_t prune_allowed = 1;
    std::uint8_t copy_clear = 1;
    float random[kRandomCount] = {};
    std::int32_t random_index = 0;
    std::uint8_t stagger = 0;
    std::int32_t stop_at_once = 0;
    std::int32_t detail = 0;
    std::int32_t sounds_enabled = 1;
    std::int32_t save_sections = 1;
    std::uint64_t word64 = 0;

    std::int32_t count() const { return static_cast<std::int32_t>(defs.size()); }
};

// What the loader needs of the engine's wiring; a missing callback counts as
// failure where the loader needs it.
struct AnimCallbacks {
    qcls::Node* (*copy_node_tree)(qcls::Node* node) = nullptr;
    void* (*create_puffer)() = nullptr;
    std::uint64_t (*static_sound_handle)(const AnimStaticSound* sound) = nullptr;
    std::int32_t (*effect_index)(const AnimEffect* effect) = nullptr;
};

// A definition file a mod adds to a world: its mod, its name and its bytes.
struct ModDefFile {
    std::string mod;
    std::string name;
    std::string bytes;
};

// The game side this module reaches without naming it: mods (their JSON and
// loose copies of the file, and the definition files they add), the game text
// table, the hit-callback blocks of the weapons code and the world's puffers.
// Each empty slot is skipped with a neutral answer.
struct AnimGameCalls {
    // 1 or more: `bytes` hold the file from a mod's JSON; 0 none; below 0 the
    // mod's name and an error text. `file` is the file's name.
    int (*anim_from_mod)(const char* file, std::string* bytes, std::string* mod,
                         std::string* error) = nullptr;
    // A mounted mod's loose copy of the file (its path), empty when none.
    std::string (*mod_loose_file)(const char* name) = nullptr;
    // True while a mod is mounted: only then is the file merged with the
    // definition files that mods add.
    bool (*mods_mounted)() = nullptr;
    // The world-level step before the definition files: the mods' own nodes
    // for this world's file (its name given), with their messages.
    void (*world_merge_messages)(qcls::Node* world, const char* file, std::vector<std::string>* messages) = nullptr;
    // The definition files the mounted mods add to this world (the file's
    // name and bytes given); adds its own messages.
    std::vector<ModDefFile> (*mod_def_files)(const char* file, const std::string& bytes,
                                             std::vector<std::string>* messages) = nullptr;
    // False, with the names, when the definition file names nodes this world
    // does not have.
    bool (*check_node_names)(const ModDefFile& def, std::vector<std::string>* missing) = nullptr;
    // The file's bytes with the definition files merged in, or empty with a
    // reason.
    std::string (*merge_defs)(const std::string& bytes, const std::vector<ModDefFile>& defs,
                              std::string* reason) = nullptr;
    // The text id of a script name (0 when the table has none).
    std::int32_t (*text_id)(const char* name) = nullptr;
    // Hit-callback registration on a node for an entry.
    void (*set_weapon_hit)(AnimEntry* entry, qcls::Node* node, bool notify) = nullptr;
    void (*set_collide_hit)(AnimEntry* entry, qcls::Node* node) = nullptr;
    void (*clear_hit_callbacks)(qcls::Node* node) = nullptr;
    // A weapon definition whose impact freezes the target (its flag 0x400).
    bool (*weapon_freezes)(const void* definition) = nullptr;
    // The health fraction of the projectile state; the kill report.
    void (*set_health_fraction)(float fraction) = nullptr;
    void (*report_destroyed)() = nullptr;
    // The world's puffers: reset, switch off, and a flag group of the puffer
    // event (the group's bytes as the event holds them); attach to a node.
    void (*reset_world_puffers)() = nullptr;
    void (*puffer_off)(void* puffer) = nullptr;
    void (*puffer_set)(void* puffer, std::uint32_t flag, const std::uint8_t* bytes,
                       std::size_t size) = nullptr;
    void (*puffer_attach)(void* puffer, qcls::Node* node) = nullptr;
    // The scene's zone test of the visible-zone word for a zone byte.
    bool (*zone_visible)(std::uint32_t visible_zones, std::uint8_t zone) = nullptr;
};

AnimTable& anim_table();
AnimCallbacks& anim_callbacks();
AnimGameCalls& anim_game_calls();

// ---- Definitions and loading.
void anim_set_file(const char* name);
void anim_enable(std::int32_t flag);
void anim_set_world(qcls::Node* world);
int anim_load();
int anim_world_start();
AnimEntry* anim_by_name(const char* name);
AnimEntry* anim_next_with_callbacks(AnimEntry* entry);
qcls::Node* anim_root_node(AnimEntry* entry);
int anim_light_index(AnimEntry* entry, const char* name);
int anim_sound_index(AnimEntry* entry, const char* name);
int anim_puffer_index(AnimEntry* entry, const char* name);
qcls::Node* anim_find_node(AnimEntry* entry, const char* name);
AnimEntry* anim_bind_root(AnimEntry* entry, qcls::Node* root);
AnimEntry* anim_copy(AnimEntry* entry, qcls::Node* root);
void anim_unload();
void anim_unload_if_loaded();
void anim_drop_copies();
// The module reset (see the .cpp); its name is the old one.
void register_save_sections();
void anim_set_save_sections(std::int32_t flag);
// The index of a definition in the table, -1 for a copy or none.
std::int32_t anim_index_of(const AnimEntry* entry);

// Reads an animation file's bytes (already open) into the table, holding
// every count against the bytes left; `shown` is the name the broken line
// gives. 0, or -1 with the table emptied. No binding.
int anim_read(std::FILE* file, const char* shown);

// ---- The runner.
AnimEntry* anim_activate(AnimEntry* entry, qcls::Node* object);
AnimEntry* anim_play_at(AnimEntry* entry, qcls::Node* object, const float* position, const float* rotation,
                        const float* direction);
AnimEntry* anim_play_dir(AnimEntry* entry, qcls::Node* object, float x, float y, float z);
AnimEntry* anim_play_follow(AnimEntry* entry, qcls::Node* object, qcls::Node* node, const float* offset,
                            const float* direction);
AnimEntry* anim_play_between(AnimEntry* entry, qcls::Node* object, qcls::Node* source,
                             const float* source_offset, qcls::Node* target, const float* target_offset);
int anim_revalidate(AnimEntry* entry, qcls::Node* object);
int anim_reset(AnimEntry* entry, qcls::Node* root, int restore);
int anim_stop(AnimEntry* entry);
void anim_invalidate(AnimEntry* entry);
void anim_set_owner(AnimEntry* entry, OwnerCallback callback, void* user_data);
void anim_callback_ids(AnimEntry* entry, OwnerCallback callback, void* argument);
int anim_stop_all(int at_once);
int anim_reset_all(int start_up);
// The finish pass: `anim_stop_all(1)`, then every instance still running is
// ended at once.
void anim_finish_all();
int anim_stop_for_node(qcls::Node* node, int at_once, int forget);
void anim_set_reference(const float* position);
void anim_set_zones(const std::uint8_t* zone_list);
void anim_set_detail(std::int32_t level);

// Saving and restoring the objects' node states.
void anim_save_node_states(AnimEntry* entry);
void anim_restore_node_states(AnimEntry* entry);
// End of the reset (see the runner).
int anim_end_reset(AnimEntry* entry);
// The own node's frame step (its per-frame action while running).
void anim_frame_action(qcls::Node* own_node);
// One sequence, one frame: 0, or -1 on an error.
int anim_sequence_step(AnimEntry* entry, AnimSequence* sequence);
// The time budget of a timed event of `duration`: applies to the frame time
// left; returns the seconds of change to apply in `applied`, and 1 while the
// event lasts, 2 once it has.
int anim_time_budget(const AnimSequence* sequence, float duration, float* applied);

// The hit callbacks (their owner is the entry).
float qEffAnimApplyCollideDamage(void* owner, float damage);
std::int32_t qEffAnimApplyDestroyDamage(void* owner, const void* definition, float damage);

}  // namespace qeff
