#pragma once
// Scene nodes and the node pool.
//
// Every object of the scene is a node: a fixed-size record in one paged pool
// that grows by pages of 2,500 and never shrinks while the scene lives, so a
// node's address stays valid until it is released. The node's first 212 bytes
// (its head) are stored verbatim in world files; their offsets are a file
// format and are checked below. Nodes from a world file are also addressed by
// their pool index.
//
// Results of every scene operation that returns one: 0 done, 1 refused or
// failed, 3 wrong or unknown class, 5 null node or null class data. Problems
// are reported through qerr::report and the caller goes on.
//
// Main thread only.

#include <cstddef>
#include <cstdint>

#include "draxel/qerror/qerr.h"
#include "draxel/qmodel/frame_step.h"

namespace qmod {
struct Model;
}

namespace qcls {

struct Node;
struct ListEntry;

using ActionCallback = void (*)(Node*);

// Class types.
enum : std::uint32_t {
    kClassEmpty = 0,
    kClassCamera = 1,
    kClassWorld = 2,
    kClassWindow = 3,
    kClassDisplay = 4,
    kClassObject3d = 5,
    kClassLod = 6,
    kClassSequence = 7,
    kClassAnimate = 8,
    kClassLight = 9,
    kClassSound = 10,
    kClassSwitch = 11,
};

// Node flags.
enum : std::uint32_t {
    kOnUpdateList = 0x1,
    kNeedsUpdate = 0x2,
    kActive = 0x4,
    kAltitudeSurface = 0x8,
    kIntersectSurface = 0x10,
    kIntersectBbox = 0x20,
    kProximity = 0x40,
    kLandmark = 0x80,
    kBboxNode = 0x100,
    kBboxModel = 0x200,
    kBboxChild = 0x400,
    kTerrain = 0x8000,
    kCanModify = 0x10000,
    kClipTo = 0x20000,
    kLosIgnore = 0x40000,
    kTreeValid = 0x80000,
    kLosCheck = 0x400000,
    kOverride = 0x800000,
    kIdZoneCheck = 0x1000000,
    kUnk25 = 0x2000000,
    kShared = 0x4000000,
    kUnk28 = 0x10000000,
};

inline constexpr std::uint32_t kNewNodeFlags = 0x0108001C;

// update_flags bits.
enum : std::uint32_t {
    kMovedSinceDrawn = 0x1,
    kChildrenChanged = 0x2,
    kModelChanged = 0x4,
};

inline constexpr int kNodesPerPage = 2500;
inline constexpr int kNameSize = 36;
inline constexpr std::size_t kNodeHeadSize = 212;
inline constexpr char kDefaultNodeName[] = "Default_node_name";

struct Node {
    // ---- The head: stored verbatim in world files.
    char name[kNameSize];
    std::uint32_t flags;
    std::uint32_t owner_bits;
    std::uint32_t update_flags;
    std::uint8_t zone_id;
    std::uint8_t zone_pad[3];
    std::uint32_t class_type;
    std::uint32_t data_ptr;
    std::int32_t index;
    std::uint32_t reserved_64;
    std::uint32_t action_priority;
    std::uint32_t reserved_72;
    std::int32_t cell_x;
    std::int32_t cell_z;
    std::int32_t parent_count;
    std::uint32_t parent_array_ptr;
    std::int32_t child_count;
    std::uint32_t child_array_ptr;
    float sphere[4];
    float node_bbox[6];
    float model_bbox[6];
    float child_bbox[6];
    std::uint32_t lighting_word;
    std::uint32_t lit_stamp;
    std::int32_t moving_until;
    std::int32_t reserved_200;
    std::int32_t reserved_204;
    std::uint32_t pool_link;
    // ---- Held in memory only.
    void* class_data;
    qmod::Model* model;
    ActionCallback action;
    void* owner;
    void* reserved_ptr;
    Node** parents;
    Node** children;
    ListEntry* update_entry;
    std::int32_t serial;
};

static_assert(offsetof(Node, name) == 0);
static_assert(offsetof(Node, flags) == 36);
static_assert(offsetof(Node, owner_bits) == 40);
static_assert(offsetof(Node, update_flags) == 44);
static_assert(offsetof(Node, zone_id) == 48);
static_assert(offsetof(Node, class_type) == 52);
static_assert(offsetof(Node, data_ptr) == 56);
static_assert(offsetof(Node, index) == 60);
static_assert(offsetof(Node, reserved_64) == 64);
static_assert(offsetof(Node, action_priority) == 68);
static_assert(offsetof(Node, reserved_72) == 72);
static_assert(offsetof(Node, cell_x) == 76);
static_assert(offsetof(Node, cell_z) == 80);
static_assert(offsetof(Node, parent_count) == 84);
static_assert(offsetof(Node, parent_array_ptr) == 88);
static_assert(offsetof(Node, child_count) == 92);
static_assert(offsetof(Node, child_array_ptr) == 96);
static_assert(offsetof(Node, sphere) == 100);
static_assert(offsetof(Node, node_bbox) == 116);
static_assert(offsetof(Node, model_bbox) == 140);
static_assert(offsetof(Node, child_bbox) == 164);
static_assert(offsetof(Node, lighting_word) == 188);
static_assert(offsetof(Node, lit_stamp) == 192);
static_assert(offsetof(Node, moving_until) == 196);
static_assert(offsetof(Node, reserved_200) == 200);
static_assert(offsetof(Node, reserved_204) == 204);
static_assert(offsetof(Node, pool_link) == 208);
static_assert(offsetof(Node, pool_link) + sizeof(std::uint32_t) == kNodeHeadSize);
static_assert(offsetof(Node, class_data) >= kNodeHeadSize);

// The pool link: the low 24 bits index the next free slot (0xFFFFFF, none,
// reads as -1); bit 0 of the top byte marks a slot loaded from the world
// file; the other top bits are carried.
inline constexpr std::uint32_t kLinkIndexMask = 0x00FFFFFF;
inline constexpr std::uint32_t kLinkTopMask = 0xFF000000;
inline constexpr std::uint32_t kLinkLoaded = 0x01000000;

constexpr std::int32_t pool_link_next(std::uint32_t link) {
    const std::int32_t low = static_cast<std::int32_t>(link & kLinkIndexMask);
    return (low & 0x800000) ? low - 0x1000000 : low;
}
constexpr std::uint32_t pool_link_make(std::int32_t next, std::uint32_t old_link) {
    return (static_cast<std::uint32_t>(next) & kLinkIndexMask) | (old_link & kLinkTopMask);
}
static_assert(pool_link_next(0xFFFFFF) == -1);
static_assert(pool_link_next(0x01FFFFFF) == -1);
static_assert(pool_link_next(0x010009C4) == 2500);
static_assert(pool_link_make(-1, 0x01000005) == 0x01FFFFFF);
static_assert(pool_link_make(7, 0xFE123456) == 0xFE000007);

struct NodePool {
    Node** pages;
    std::int32_t page_count;
    std::int32_t per_page;
    std::int32_t capacity;
    std::int32_t used;
    std::int32_t free_head;
    // One past the last slot handed out or read from a world file since the
    // pool was last emptied. The slots from it on are as the pool's growth
    // left them: zero, on the free chain, holding nothing to release.
    std::int32_t touched;
};

// The scene counters.
struct ClassState {
    std::uint32_t frame_counter;
    std::int32_t moving_horizon;
    std::uint32_t light_stamp;
    std::uint32_t light_hold;
    std::int32_t second_frame_counter;
};
static_assert(sizeof(ClassState) == 20);

NodePool& node_pool();
ClassState& class_state();
// The second frame counter while the game fixes and the fixed clock are both
// on, else the frame counter.
std::uint32_t frame_counter();

// The game clock's frame step, kept by the models module beneath this one.
using qmod::FrameStepSource;
using qmod::frame_step;
using qmod::set_frame_step_source;

Node* node_alloc();
int node_pool_grow();
// Gives back a page of an emptied pool. One page is kept and handed to the
// next growth, so that a world read after a scene reset does not map and
// fault in fresh memory for its first page; others are freed.
void node_page_release(Node* page);
// none for a negative index or one at or past the capacity.
Node* node_by_index(std::int32_t index);
// Whether the pool slot holds a live node (false for a slot on the free
// chain or outside the pool). Walks the free chain: for the readers of saved
// or received node indexes, not for every frame.
bool node_in_use(std::int32_t index);
// The pool index of a node of the pool, or -1.
std::int32_t node_index_of(const Node* node);
std::int32_t node_capacity();
std::int32_t node_used();
// The slots that may hold class data: every slot handed out, or read from a
// world file in use or with class data, since the pool was last emptied, less
// those given back without class data since. Each slot holding class data is
// among them, so a walk of the nodes of some classes need not read the many
// free slots of a pool. The first such slot at or after `from`, or -1.
std::int32_t node_next_class_slot(std::int32_t from);
// Marks a slot read from a world file as one that may hold class data, or not.
void node_mark_class_slot(std::int32_t index, bool may_hold);
void node_free_index(std::int32_t index);
int node_release(Node* node);
int node_check_class(Node* node, std::uint32_t wanted, const char* source, std::int32_t line);
using qerr::fatal;

int node_set_name(Node* node, const char* text);
int node_set_altitude_surface(Node* node, int flag);
int node_set_intersect(Node* node, int flag);
int node_set_intersect_bbox(Node* node, int flag);
int node_set_proximity(Node* node, int flag);
int node_set_landmark(Node* node, int flag);
int node_set_can_modify(Node* node, int flag);
int node_set_clip_to(Node* node, int flag);
int node_set_overwrite(Node* node, int flag);
// Only clears: a nonzero flag changes nothing.
int node_set_zone_check(Node* node, int flag);
int node_get_altitude_surface(Node* node, std::uint32_t* out);
int node_set_zone(Node* node, int zone);
std::uint32_t node_get_update_mode(Node* node);
int node_set_update_mode(Node* node, std::uint32_t value);
void lights_changed();
void node_mark_moving(Node* node);
int node_set_model(Node* node, qmod::Model* model);
int node_clear_model(Node* node);
int node_is_cylindrical_facade(Node* node);
void node_tree_set_owner(Node* node, void* owner, std::uint32_t owner_bits, std::uint32_t flag_bits);
void node_tree_clear_owner(Node* node, void* owner, std::uint32_t owner_bits, std::uint32_t flag_bits);

// Source names of the reports.
inline constexpr char kSrcClass[] = "qClass\\Class";
inline constexpr char kSrcList[] = "qClass\\List";
inline constexpr char kNullNode[] = "Null node pointer.";
inline constexpr char kNullData[] = "Null class data pointer";

// Reports the old engine's "%s: Line %d:..." messages: the text is the source
// name and line in that form followed by the formatted rest (format holds only
// the part after "Line %d:"); it goes out with the kind given (1 for most)
// under the old error module's own source name and line.
void report_old(std::uint32_t kind, const char* source, std::int32_t line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace qcls
