/*
 * Hands out and takes back scene nodes from a pool of pages, and changes the flags, model, owner
 * and class data of a live node. Free slots form a chain through pool_link that starts at
 * free_head; node_alloc takes the first slot, growing the pool when the chain is empty, and
 * node_free_index puts a slot back in front. Beside the chain, a bit per slot records which slots
 * may hold class data, so both must be updated together. Model changes end by putting the node on
 * the update list, which carries them to the update pass.
 */
#include "draxel/qclass/node.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "draxel/qclass/class_steps.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/update.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qmodel/model.h"
#include "draxel/switches/switches.h"

namespace qcls {

namespace {

// The pool starts without pages and with an empty chain (free_head -1), so the first node_alloc
// grows it.
NodePool g_pool{nullptr, 0, kNodesPerPage, 0, 0, -1, 0};
ClassState g_state{0, 0, 1, 0, 0};
std::int32_t g_serial = 0;
bool g_index_notice_given = false;
// One bit a pool slot: the slot may hold class data (node_next_class_slot).
std::vector<std::uint64_t> g_class_slots;

// Slot 130 is bit 2 of word 2. An index outside the bitmap is ignored, so the bitmap must be
// resized with the pool before its new slots are marked.
void set_class_slot(std::int32_t index, bool on) {
    const auto word = static_cast<std::size_t>(index) / 64;
    if (index < 0 || word >= g_class_slots.size()) return;
    const std::uint64_t bit = std::uint64_t{1} << (static_cast<std::uint32_t>(index) % 64);
    if (on) {
        g_class_slots[word] |= bit;
    } else {
        g_class_slots[word] &= ~bit;
    }
}

// Does no range check: callers must pass an index from 0 to capacity - 1. Index 2501 is slot 1 of
// page 1.
Node* slot_at(std::int32_t index) {
    return &g_pool.pages[index / kNodesPerPage][index % kNodesPerPage];
}

int set_flag(Node* node, int set, std::uint32_t bit) {
    if (node == nullptr) {
        qerr::report(1024, kSrcClass, 0, kNullNode);
        return 5;
    }
    if (set != 0) {
        node->flags |= bit;
    } else {
        node->flags &= ~bit;
    }
    return 0;
}

// Puts the node on the update list with needs-update set (the model setters).
void model_changed(Node* node) {
    node->update_flags |= kModelChanged;
    node_mark_update(node);
}

}  // namespace

NodePool& node_pool() {
    return g_pool;
}

ClassState& class_state() {
    return g_state;
}

std::uint32_t frame_counter() {
    if (korv3::fixes_switch() && korv3::fixed_clock_switch()) {
        return static_cast<std::uint32_t>(g_state.second_frame_counter);
    }
    return g_state.frame_counter;
}

void report_old(std::uint32_t kind, const char* source, std::int32_t line, const char* format, ...) {
    char text[512];
    const int head = std::snprintf(text, sizeof text, "%s: Line %d:", source, line);
    // The message follows the prefix directly and is cut to fit the buffer; if the prefix alone
    // fills it, the arguments are not formatted at all.
    if (head > 0 && static_cast<std::size_t>(head) < sizeof text) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text + head, sizeof text - static_cast<std::size_t>(head), format, args);
        va_end(args);
    }
    qerr::report(kind, "qError\\qerr_old", 35, text);
}

namespace {

Node* g_spare_page = nullptr;

}  // namespace

void node_page_release(Node* page) {
    if (g_spare_page == nullptr) {
        g_spare_page = page;
    } else {
        std::free(page);
    }
}

int node_pool_grow() {
    Node* page = g_spare_page;
    if (page != nullptr) {
        g_spare_page = nullptr;
        // The spare page still holds the bytes of its former nodes. Clearing it gives the same
        // state as a fresh calloc page, which the free slots are expected to have.
        std::memset(static_cast<void*>(page), 0, sizeof(Node) * kNodesPerPage);
    } else {
        page = static_cast<Node*>(std::calloc(kNodesPerPage, sizeof(Node)));
    }
    if (page == nullptr) return 1;
    // The result goes into a local first: when realloc fails, the old page table is still valid
    // and stays in g_pool.
    Node** pages = static_cast<Node**>(std::realloc(g_pool.pages, sizeof(Node*) * (g_pool.page_count + 1)));
    if (pages == nullptr) {
        node_page_release(page);
        return 1;
    }
    g_pool.pages = pages;
    g_pool.pages[g_pool.page_count++] = page;
    const std::int32_t first = g_pool.capacity;
    // Replaces the chain's head instead of joining the new page to it, so the pool may only grow
    // when the chain is empty; otherwise the remaining free slots would be lost.
    g_pool.free_head = first;
    g_pool.capacity += kNodesPerPage;
    // A pool's first page follows an emptied pool: none of its slots holds anything.
    if (first == 0) g_class_slots.clear();
    g_class_slots.resize((static_cast<std::size_t>(g_pool.capacity) + 63) / 64, 0);
    // Chains the new page in index order: on the second page slot 2500 links to 2501, and the last
    // slot, 4999, gets the mask value that pool_link_next reads as -1.
    for (int k = 0; k < kNodesPerPage; ++k) {
        page[k].pool_link =
            (k + 1 < kNodesPerPage) ? static_cast<std::uint32_t>(first + k + 1) : kLinkIndexMask;
    }
    return 0;
}

Node* node_alloc() {
    if (g_pool.free_head == -1) node_pool_grow();
    // Growth reports failure by leaving the chain empty, so this second test is what catches
    // running out of memory.
    if (g_pool.free_head == -1)
        fatal("Draxel node resource failure: restarting your game usually solves this.");
    Node* node = slot_at(g_pool.free_head);
    g_pool.touched = std::max(g_pool.touched, g_pool.free_head + 1);
    set_class_slot(g_pool.free_head, true);
    g_pool.free_head = pool_link_next(node->pool_link);
    // The link word outlives the clearing because its top byte belongs to the slot and is carried
    // from one use to the next.
    const std::uint32_t link = node->pool_link;
    std::memset(static_cast<void*>(node), 0, sizeof(Node));
    node->pool_link = link;
    node->serial = ++g_serial;
    g_pool.used += 1;
    list_push_front(kListAll, node);
    node->flags = kNewNodeFlags;
    node->action_priority = 1;
    node->cell_x = -1;
    node->cell_z = -1;
    node->zone_id = 255;
    std::memcpy(node->name, kDefaultNodeName, sizeof kDefaultNodeName);
    return node;
}

Node* node_by_index(std::int32_t index) {
    if (index < 0) return nullptr;
    // Differs from the old game: an index past the pool gave a pointer outside it.
    if (index >= g_pool.capacity) {
        if (!g_index_notice_given) {
            g_index_notice_given = true;
            std::printf("kv3: scene node index %d is past the node pool's %d slots; no node is used\n", index,
                        g_pool.capacity);
            std::fflush(stdout);
        }
        return nullptr;
    }
    return slot_at(index);
}

std::int32_t node_index_of(const Node* node) {
    // Pages are separate allocations, so the address is tested against each page's range; the cost
    // grows with the number of pages.
    for (std::int32_t p = 0; p < g_pool.page_count; ++p) {
        const Node* page = g_pool.pages[p];
        if (node >= page && node < page + kNodesPerPage) {
            return p * kNodesPerPage + static_cast<std::int32_t>(node - page);
        }
    }
    return -1;
}

std::int32_t node_capacity() {
    return g_pool.capacity;
}

std::int32_t node_used() {
    return g_pool.used;
}

bool node_in_use(std::int32_t index) {
    if (index < 0 || index >= g_pool.capacity) return false;
    // The step count ends the walk even if damaged links form a loop.
    std::int32_t steps = 0;
    for (std::int32_t i = g_pool.free_head; i >= 0 && i < g_pool.capacity && steps <= g_pool.capacity; ++steps) {
        if (i == index) return false;
        i = pool_link_next(slot_at(i)->pool_link);
    }
    return true;
}

std::int32_t node_next_class_slot(std::int32_t from) {
    if (from < 0) from = 0;
    if (from >= g_pool.capacity) return -1;
    const std::size_t words =
        std::min(g_class_slots.size(), (static_cast<std::size_t>(g_pool.capacity) + 63) / 64);
    std::size_t word = static_cast<std::size_t>(from) / 64;
    if (word >= words) return -1;
    // Drops the bits below the start: from 70 begins in word 1 with bits 0 to 5 cleared, so slots
    // 64 to 69 are passed over.
    std::uint64_t bits = g_class_slots[word] & (~std::uint64_t{0} << (static_cast<std::uint32_t>(from) % 64));
    while (bits == 0) {
        if (++word >= words) return -1;
        bits = g_class_slots[word];
    }
    const auto slot = static_cast<std::int32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
    // The last word can reach past the pool: 2,500 slots take 40 words, which is 2,560 bits.
    return slot < g_pool.capacity ? slot : -1;
}

void node_mark_class_slot(std::int32_t index, bool may_hold) {
    set_class_slot(index, may_hold);
}

// The slot must be in use: freeing one already on the chain would link it twice and count it off
// twice. The freed slot becomes the head, so it is the next one handed out. A slot that still has
// class data keeps its bit.
void node_free_index(std::int32_t index) {
    Node* node = slot_at(index);
    if (node->class_data == nullptr) set_class_slot(index, false);
    node->pool_link = pool_link_make(g_pool.free_head, node->pool_link);
    g_pool.free_head = index;
    g_pool.used -= 1;
}

int node_release(Node* node) {
    if (node == nullptr) {
        qerr::report(1024, kSrcClass, 0, kNullNode);
        return 5;
    }
    // A node still tied to parents, children or a model is refused untouched; the caller has to
    // detach it first.
    if (node->child_count > 0 || node->parent_count > 0 || node->model != nullptr) return 1;
    delete[] node->children;
    node->children = nullptr;
    delete[] node->parents;
    node->parents = nullptr;
    if (node->class_data != nullptr) {
        // The class type selects the release step, so it is reset only afterwards. The data
        // pointer must be null before node_free_index runs, or the slot's class bit would stay
        // set.
        ClassSteps& steps = class_steps(node->class_type);
        if (steps.release_data) steps.release_data(node);
        node->class_data = nullptr;
        node->class_type = kClassEmpty;
    }
    const std::int32_t index = node_index_of(node);
    if (index < 0) return 1;
    node_free_index(index);
    return 0;
}

int node_check_class(Node* node, std::uint32_t wanted, const char* source, std::int32_t line) {
    if (node == nullptr) {
        qerr::report(1024, source, line, kNullNode);
        return 5;
    }
    if (node->class_data == nullptr) {
        qerr::report(1024, source, line + 1, kNullData);
        return 5;
    }
    if (node->class_type != wanted) {
        qerr::reportf(1024, source, line + 2, "Bad Class Found.\n Wanted (%d)\n Found (%d)",
                      static_cast<int>(wanted), static_cast<int>(node->class_type));
        return 3;
    }
    return 0;
}

int node_set_name(Node* node, const char* text) {
    if (node == nullptr) {
        qerr::report(1024, kSrcClass, 0, kNullNode);
        return 5;
    }
    const std::size_t length = std::strlen(text);
    // Names of up to 35 characters are stored whole with their terminator; longer ones are cut to
    // 34.
    if (length < kNameSize) {
        std::memcpy(node->name, text, length + 1);
    } else {
        std::memcpy(node->name, text, kNameSize - 2);
        node->name[kNameSize - 2] = '\0';
    }
    return 0;
}

int node_set_altitude_surface(Node* node, int flag) {
    return set_flag(node, flag, kAltitudeSurface);
}
int node_set_intersect(Node* node, int flag) {
    return set_flag(node, flag, kIntersectSurface);
}
int node_set_intersect_bbox(Node* node, int flag) {
    return set_flag(node, flag, kIntersectBbox);
}
int node_set_proximity(Node* node, int flag) {
    return set_flag(node, flag, kProximity);
}
int node_set_landmark(Node* node, int flag) {
    return set_flag(node, flag, kLandmark);
}
int node_set_can_modify(Node* node, int flag) {
    return set_flag(node, flag, kCanModify);
}
int node_set_clip_to(Node* node, int flag) {
    return set_flag(node, flag, kClipTo);
}
int node_set_overwrite(Node* node, int flag) {
    return set_flag(node, flag, kOverride);
}

int node_set_zone_check(Node* node, int flag) {
    // With a null node, set_flag only reports the error and returns 5.
    if (node == nullptr) return set_flag(node, flag, kIdZoneCheck);
    if (flag == 0) node->flags &= ~kIdZoneCheck;
    return 0;
}

int node_get_altitude_surface(Node* node, std::uint32_t* out) {
    if (node == nullptr) {
        qerr::report(1024, kSrcClass, 0, kNullNode);
        return 5;
    }
    *out = (node->flags & kAltitudeSurface) ? 1 : 0;
    return 0;
}

int node_set_zone(Node* node, int zone) {
    if (node == nullptr) {
        qerr::report(1024, kSrcClass, 0, kNullNode);
        return 5;
    }
    node->zone_id = static_cast<std::uint8_t>(zone & 0xFF);
    return 0;
}

std::uint32_t node_get_update_mode(Node* node) {
    return node ? (node->update_flags >> 3) & 3 : 0;
}

int node_set_update_mode(Node* node, std::uint32_t value) {
    if (node == nullptr) {
        qerr::report(1024, kSrcClass, 0, kNullNode);
        return 5;
    }
    // The mode is held in bits 3 and 4, and the change bits below must survive. Mode 2 is stored
    // as 0x10; only the low two bits of value count, so 5 is stored as mode 1.
    node->update_flags = (node->update_flags & ~0x18u) | ((value & 3) << 3);
    return 0;
}

void lights_changed() {
    // The stamp is set one frame ahead of the current one, and stays as it is while light_hold is
    // not zero.
    if (g_state.light_hold == 0) g_state.light_stamp = g_state.frame_counter + 1;
}

// Covers the whole subtree, since children move with their parent. The node must not be null, and
// the child links must not form a cycle.
void node_mark_moving(Node* node) {
    node->lit_stamp = 0;
    node->moving_until = g_state.moving_horizon;
    for (std::int32_t i = node->child_count - 1; i >= 0; --i) node_mark_moving(node->children[i]);
}

int node_set_model(Node* node, qmod::Model* model) {
    if (node == nullptr) {
        qerr::report(1024, kSrcClass, 0, kNullNode);
        return 5;
    }
    // The old model only loses a use here and is not freed, even at zero, unlike in
    // node_clear_model. Setting the same model again leaves its count unchanged.
    if (node->model != nullptr) node->model->parent_count -= 1;
    node->model = model;
    if (model != nullptr) {
        model->parent_count += 1;
        node_model_bbox(node);
    } else {
        node->flags &= ~kBboxModel;
    }
    model_changed(node);
    return 0;
}

int node_clear_model(Node* node) {
    if (node == nullptr || node->model == nullptr) return 0;
    qmod::Model* model = node->model;
    model->parent_count -= 1;
    node->model = nullptr;
    node->flags &= ~kBboxModel;
    model_changed(node);
    // model_free refuses a model with uses left, so the count is lowered first, and the node has
    // already let go of the pointer. The result of the free becomes this function's result.
    if (model->parent_count == 0) return qmod::model_free(model);
    return 0;
}

int node_is_cylindrical_facade(Node* node) {
    const qmod::Model* m = node ? node->model : nullptr;
    return (m != nullptr && m->model_type == qmod::kModelFacade &&
            m->facade_mode == qmod::kFacadeCylindricalY)
               ? 1
               : 0;
}

void node_tree_set_owner(Node* node, void* owner, std::uint32_t owner_bits, std::uint32_t flag_bits) {
    if (node == nullptr) return;
    // The owner and its bits are replaced throughout the subtree, whoever held them before, while
    // flag_bits are added to the flags already set.
    node->owner_bits = owner_bits;
    node->owner = owner;
    node->flags |= flag_bits;
    for (std::int32_t i = 0; i < node->child_count; ++i) {
        node_tree_set_owner(node->children[i], owner, owner_bits, flag_bits);
    }
}

void node_tree_clear_owner(Node* node, void* owner, std::uint32_t owner_bits, std::uint32_t flag_bits) {
    if (node == nullptr) return;
    for (std::int32_t i = 0; i < node->child_count; ++i) {
        node_tree_clear_owner(node->children[i], owner, owner_bits, flag_bits);
    }
    // Only nodes that still belong to this owner are cleared; one since taken over by another
    // owner keeps its state, though its children are still visited.
    if (node->owner == owner) {
        node->owner = nullptr;
        node->owner_bits &= ~owner_bits;
        node->flags &= ~flag_bits;
    }
}

}  // namespace qcls
