#include "draxel/qclass/list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/class_steps.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"

namespace qcls {

namespace {

List g_lists[kListCount]{};

// Each list's entries marked since its last flush, and the numbers the next
// entry linked at its front or back gets. A flush looks at the marked entries
// only: walking the whole list on every flush made the update pass, which
// flushes once per node it updates, grow with the square of the nodes.
struct FlushQueue {
    std::vector<ListEntry*> marked;
    std::int64_t front = 0;
    std::int64_t back = 0;
};
FlushQueue g_flush_queues[kListCount];

struct EntryPool {
    ListEntry** pages = nullptr;
    std::int32_t page_count = 0;
    ListEntry* free_chain = nullptr;
    ListEntry* queue_head = nullptr;  // deferred releases, oldest first
    ListEntry* queue_tail = nullptr;
};
EntryPool g_entries;
// The page of the last emptied entry pool, kept for the next scene: it is
// taken back instead of fresh memory.
ListEntry* g_spare_entry_page = nullptr;

std::int32_t g_flush_allowed = 1;
std::int32_t g_lists_active = 1;
ListEntry* g_cursor = nullptr;
void* g_iter_data = nullptr;
const char* g_iter_name = nullptr;

bool frame_reached(const Node* node) {
    return static_cast<std::int64_t>(frame_counter()) >= static_cast<std::int64_t>(node->moving_until);
}

void free_entry(ListEntry* e) {
    e->node = nullptr;
    e->prev = nullptr;
    e->removed = 0;
    e->next = g_entries.free_chain;
    if (g_entries.free_chain) g_entries.free_chain->prev = e;
    g_entries.free_chain = e;
}

ListEntry* take_entry() {
    ListEntry* e = list_entry_alloc();
    // The old engine had no answer either; stop as the node pool does.
    if (e == nullptr) fatal("Draxel node resource failure: restarting your game usually solves this.");
    return e;
}

void queue_for_flush(int n, ListEntry* e) {
    if (e->queued != 0) return;
    e->queued = 1;
    g_flush_queues[n].marked.push_back(e);
}

void mark(int n, ListEntry* e) {
    e->node = nullptr;
    e->removed = 1;
    g_lists[n].pending = 1;
    queue_for_flush(n, e);
}

ListEntry* first_live_of(int n, const Node* node) {
    for (ListEntry* e = g_lists[n].head; e; e = e->next) {
        if (e->removed == 0 && e->node == node) return e;
    }
    return nullptr;
}

void mark_first_live(int n, const Node* node) {
    if (ListEntry* e = first_live_of(n, node)) mark(n, e);
}

// Takes a node that no longer needs update off the update list through its own entry.
void drop_update_entry(Node* node) {
    ListEntry* e = node->update_entry;
    node->update_entry = nullptr;
    node->flags &= ~(kOnUpdateList | kNeedsUpdate);
    mark(kListUpdate, e);
}

void update_list_mark(Node* node, ListEntry* entry) {
    node->update_entry = entry;
    node->flags |= kOnUpdateList;
    if (node->flags & kNeedsUpdate) {
        entry->removed = 0;
    } else {
        entry->removed = 1;
        g_lists[kListUpdate].pending = 1;
        queue_for_flush(kListUpdate, entry);
    }
    for (std::int32_t i = 0; i < node->parent_count; ++i) {
        Node* parent = node->parents[i];
        if ((parent->flags & kOnUpdateList) == 0 && parent->class_type != kClassWorld) {
            list_push_back(kListUpdate, parent);
        }
    }
}

void link(int n, ListEntry* e, bool front) {
    List& l = g_lists[n];
    FlushQueue& q = g_flush_queues[n];
    e->order = front ? --q.front : ++q.back;
    if (e->node == nullptr) queue_for_flush(n, e);
    if (l.head == nullptr) {
        l.head = l.tail = e;
    } else if (front) {
        e->next = l.head;
        l.head->prev = e;
        l.head = e;
    } else {
        e->prev = l.tail;
        l.tail->next = e;
        l.tail = e;
    }
}

ListEntry* first_live(int n) {
    for (ListEntry* e = g_lists[n].head; e; e = e->next) {
        if (e->removed == 0) return e;
    }
    return nullptr;
}

void mark_update_at(Node* node, bool front) {
    if ((node->flags & kOnUpdateList) == 0) {
        if (front) {
            list_push_front(kListUpdate, node);
        } else {
            list_push_back(kListUpdate, node);
        }
    } else {
        node_refresh_moving(node);
    }
    node->flags |= kNeedsUpdate;
    if (node->update_entry) node->update_entry->removed = 0;
}

// The nodes of the pool that are not on its free chain (1 for each). Bytes,
// not bits: the scene reset walks every slot of the pool twice.
std::vector<std::uint8_t> slots_in_use() {
    NodePool& pool = node_pool();
    std::vector<std::uint8_t> used(static_cast<std::size_t>(pool.capacity), 1);
    for (std::int32_t i = pool.free_head; i >= 0 && i < pool.capacity;) {
        if (!used[static_cast<std::size_t>(i)]) break;  // a broken chain must not loop
        used[static_cast<std::size_t>(i)] = 0;
        i = pool_link_next(pool.pages[i / kNodesPerPage][i % kNodesPerPage].pool_link);
    }
    return used;
}

}  // namespace

List* lists() {
    return g_lists;
}

ListEntry* list_entry_alloc() {
    if (g_entries.free_chain == nullptr) {
        ListEntry* page = g_spare_entry_page;
        if (page != nullptr) {
            g_spare_entry_page = nullptr;
            std::memset(static_cast<void*>(page), 0, sizeof(ListEntry) * kEntriesPerPage);
        } else {
            page = static_cast<ListEntry*>(std::calloc(kEntriesPerPage, sizeof(ListEntry)));
        }
        if (page == nullptr) return nullptr;
        auto* pages = static_cast<ListEntry**>(std::realloc(
            g_entries.pages, sizeof(ListEntry*) * static_cast<std::size_t>(g_entries.page_count + 1)));
        if (pages == nullptr) {
            std::free(page);
            return nullptr;
        }
        g_entries.pages = pages;
        g_entries.pages[g_entries.page_count++] = page;
        for (int k = kEntriesPerPage - 1; k >= 1; --k) free_entry(&page[k]);
        return &page[0];
    }
    ListEntry* e = g_entries.free_chain;
    g_entries.free_chain = e->next;
    if (g_entries.free_chain) g_entries.free_chain->prev = nullptr;
    std::memset(e, 0, sizeof *e);
    return e;
}

int list_push_front(int n, Node* node) {
    if (n == kListUpdate) node_refresh_moving(node);
    ListEntry* e = take_entry();
    e->node = node;
    link(n, e, true);
    if (n == kListUpdate) update_list_mark(node, e);
    return 0;
}

int list_push_back(int n, Node* node) {
    ListEntry* e = take_entry();
    e->node = node;
    link(n, e, false);
    if (n == kListUpdate) update_list_mark(node, e);
    return 0;
}

int list_mark_removed(int n, Node* node) {
    if (g_lists[n].head == nullptr) return 1;
    if (n == kListUpdate && node->update_entry) {
        if ((node->flags & kNeedsUpdate) == 0) drop_update_entry(node);
        return 0;
    }
    mark_first_live(n, node);
    return 0;
}

void list_entry_mark_removed(int n, ListEntry* e) {
    e->removed = 1;
    queue_for_flush(n, e);
}

int lists_remove_node(Node* node) {
    switch (node->class_type) {
        case kClassCamera:
            mark_first_live(kListCamera, node);
            break;
        case kClassWorld:
            mark_first_live(kListWorld, node);
            break;
        case kClassWindow:
            mark_first_live(kListWindow, node);
            break;
        case kClassDisplay:
            mark_first_live(kListDisplay, node);
            break;
        case kClassSequence:
            mark_first_live(kListSequence, node);
            break;
        case kClassAnimate:
            mark_first_live(kListAnimate, node);
            break;
        case kClassLight:
            mark_first_live(kListLight, node);
            break;
        case kClassSound:
            mark_first_live(kListSound, node);
            break;
        case kClassObject3d:
        case kClassLod:
        case kClassSwitch:
            break;
        default:
            report_old(3, kSrcList, 2388, " Unknown class type while deleting node from lists.\n");
            break;
    }
    if (node->flags & kOnUpdateList) {
        if (node->update_entry) {
            if ((node->flags & kNeedsUpdate) == 0) drop_update_entry(node);
        } else {
            mark_first_live(kListUpdate, node);
        }
    }
    if (node->action && node->action_priority < kActionLists)
        mark_first_live(static_cast<int>(node->action_priority), node);
    mark_first_live(kListAll, node);
    return 0;
}

int list_flush_one(int n) {
    if (g_flush_allowed == 0) return 0;
    List& l = g_lists[n];
    std::vector<ListEntry*>& marked = g_flush_queues[n].marked;
    // In the list's order, as a walk from the head would meet them: the
    // entries freed go to the free chain in that order.
    std::sort(marked.begin(), marked.end(),
              [](const ListEntry* a, const ListEntry* b) { return a->order < b->order; });
    for (ListEntry* e : marked) {
        e->queued = 0;
        if (e->removed == 0 && e->node != nullptr) continue;  // taken back since it was marked
        ListEntry* next = e->next;
        Node* node = e->node;
        if (n == kListUpdate && node && (node->flags & kNeedsUpdate)) {
            e->removed = 0;
            continue;
        }
        if (e->prev) {
            e->prev->next = e->next;
        } else {
            l.head = e->next;
        }
        if (e->next) {
            e->next->prev = e->prev;
        } else {
            l.tail = e->prev;
        }
        if (n == kListUpdate && node && (node->update_entry == e || node->update_entry == nullptr)) {
            node->flags &= ~kOnUpdateList;
            node->update_entry = nullptr;
        }
        if (g_cursor == e) g_cursor = next;
        free_entry(e);
    }
    marked.clear();
    l.pending = 0;
    return 0;
}

int lists_flush() {
    if (g_flush_allowed == 0) return 1;
    static constexpr int kOrder[kListCount] = {6, 0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 13, 14, 15, 11, 12};
    for (int n : kOrder) {
        if (g_lists[n].pending) list_flush_one(n);
    }
    while (ListEntry* e = g_entries.queue_head) {
        g_entries.queue_head = e->next;
        if (g_entries.queue_head == nullptr) g_entries.queue_tail = nullptr;
        node_release(e->node);
        free_entry(e);
    }
    return 0;
}

int delete_queue_add(Node* node) {
    ListEntry* e = take_entry();
    e->node = node;
    if (g_entries.queue_tail) {
        g_entries.queue_tail->next = e;
        e->prev = g_entries.queue_tail;
    } else {
        g_entries.queue_head = e;
    }
    g_entries.queue_tail = e;
    return 0;
}

std::int32_t* lists_active() {
    return &g_lists_active;
}

std::int32_t flush_allowed() {
    return g_flush_allowed;
}

ListEntry* list_head(int n) {
    return g_lists[n].head;
}

std::int32_t list_count(int n) {
    std::int32_t count = 0;
    for (ListEntry* e = g_lists[n].head; e; e = e->next) ++count;
    return count;
}

Node* list_find(int n, const char* name) {
    for (ListEntry* e = g_lists[n].head; e; e = e->next) {
        if (e->node && std::strcmp(e->node->name, name) == 0) return e->node;
    }
    return nullptr;
}

Node* list_next_matching(void* data, int n, int (*predicate)(Node*)) {
    if (data != nullptr) {
        g_iter_data = data;
        g_cursor = g_lists[n].head;
        return nullptr;
    }
    while (ListEntry* e = g_cursor) {
        g_cursor = e->next;
        if (e->node && (predicate(e->node) & 0xFF) != 0) return e->node;
    }
    return nullptr;
}

Node* list_next_named(const char* name, int n) {
    if (name != nullptr) {
        g_iter_name = name;
        g_cursor = g_lists[n].head;
        return nullptr;
    }
    while (ListEntry* e = g_cursor) {
        g_cursor = e->next;
        if (e->node && g_iter_name && std::strcmp(e->node->name, g_iter_name) == 0) return e->node;
    }
    return nullptr;
}

ListEntry** list_cursor() {
    return &g_cursor;
}

void node_refresh_moving(Node* node) {
    if (frame_reached(node)) {
        class_state().moving_horizon = static_cast<std::int32_t>(frame_counter() + 160);
        node_mark_moving(node);
    }
}

void node_mark_update(Node* node) {
    mark_update_at(node, true);
}

void node_mark_update_back(Node* node) {
    mark_update_at(node, false);
}

WalkGuard::WalkGuard() : saved_(g_flush_allowed) {
    g_flush_allowed = 0;
}

WalkGuard::~WalkGuard() {
    g_flush_allowed = saved_;
    lists_flush();
}

void actions_walk(int priority) {
    WalkGuard guard;
    for (ListEntry* e = g_lists[priority].head; e; e = e->next) {
        Node* node = e->node;
        if (node == nullptr || node->action == nullptr) {
            list_entry_mark_removed(priority, e);
        } else if (e->removed == 0 && (node->flags & kActive)) {
            node->action(node);
        }
    }
}

void actions_run(int lists) {
    for (int p = 0; p < lists; ++p) {
        if (g_lists[p].head == nullptr) continue;
        actions_walk(p);
        SceneCallbacks& cb = scene_callbacks();
        if (cb.scene_update) cb.scene_update(cb.user);
    }
}

void scene_update() {
    if (g_lists[kListSequence].head) {
        WalkGuard guard;
        for (ListEntry* e = g_lists[kListSequence].head; e; e = e->next) {
            if (e->removed == 0 && e->node) sequence_step(e->node);
        }
    }
    if (g_lists[kListAnimate].head) {
        WalkGuard guard;
        for (ListEntry* e = g_lists[kListAnimate].head; e; e = e->next) {
            if (e->removed == 0 && e->node && (e->node->flags & kActive)) animate_step(e->node);
        }
    }
    update_pass();
}

void update_pass() {
    ListEntry* e = g_lists[kListUpdate].head;
    while (e && first_live(kListUpdate)) {
        Node* node = e->node;
        if (node) node->flags |= kOnUpdateList;
        if (e->removed == 0 && node) {
            if ((node->flags & kNeedsUpdate) == 0) {
                node->flags |= kNeedsUpdate;
                if (node->update_entry) node->update_entry->removed = 0;
            }
            node_update_dirty(node);
        }
        e = first_live(kListUpdate);
    }
}

int node_update_dirty(Node* node) {
    if (node->flags & kNeedsUpdate) node_update_tree(node);
    for (std::int32_t i = 0; i < node->parent_count; ++i) {
        Node* parent = node->parents[i];
        if (parent->class_type != kClassWorld) node_update_dirty(parent);
    }
    if (g_flush_allowed) lists_flush();
    return 0;
}

void node_update_tree(Node* node) {
    for (std::int32_t i = 0; i < node->child_count; ++i) {
        Node* child = node->children[i];
        if (child->flags & kNeedsUpdate) node_update_tree(child);
    }
    gwNodeUpdate(node);
    if (g_lists[kListUpdate].head) list_mark_removed(kListUpdate, node);
}

namespace {

// Deletes what the lists hold and empties them. Nodes whose deletion was
// refused stay in the pool, still pointing at the freed entries: the caller
// clears that, once over the pool.
void empty_lists() {
    const std::int32_t saved_active = g_lists_active;
    g_lists_active = 0;
    lists_flush();
    for (;;) {
        int deleted = 0;
        for (ListEntry* e = g_lists[kListAll].head; e; e = e->next) {
            if (e->node && _gwListDeleteANode(e->node) == 0) {
                e->node = nullptr;
                ++deleted;
            }
        }
        if (deleted == 0) break;
    }
    g_flush_allowed = 1;
    g_entries.free_chain = nullptr;
    g_entries.queue_head = g_entries.queue_tail = nullptr;
    for (List& l : g_lists) l = List{};
    for (FlushQueue& q : g_flush_queues) q = FlushQueue{};
    g_cursor = nullptr;
    g_lists_active = saved_active;
    for (std::int32_t p = 0; p < g_entries.page_count; ++p) {
        if (g_spare_entry_page == nullptr) {
            g_spare_entry_page = g_entries.pages[p];
        } else {
            std::free(g_entries.pages[p]);
        }
    }
    std::free(g_entries.pages);
    g_entries.pages = nullptr;
    g_entries.page_count = 0;
}

// Nodes that could not be deleted are off every list now.
void forget_list_entries(Node* node) {
    node->update_entry = nullptr;
    node->flags &= ~(kOnUpdateList | kNeedsUpdate);
}

}  // namespace

int lists_reset() {
    empty_lists();
    NodePool& pool = node_pool();
    const std::vector<std::uint8_t> used = slots_in_use();
    for (std::int32_t i = 0; i < pool.capacity; ++i) {
        if (used[static_cast<std::size_t>(i)]) forget_list_entries(&pool.pages[i / kNodesPerPage][i % kNodesPerPage]);
    }
    return 0;
}

namespace {

// Frees the pool's pages and empties the pool.
void release_pool_pages() {
    NodePool& pool = node_pool();
    if (pool.capacity > 0) {
        // Nodes still in use (those whose deletion was refused) go with the
        // pages; their arrays and class data go with them. A slot on the free
        // chain holds none (a released node's are freed, a slot read from a
        // world file that kept any is taken off the chain), so the slots are
        // told by what they hold, without walking the chain, and only those
        // the pool has handed out or read.
        const std::int32_t touched = std::min(pool.touched, pool.capacity);
        for (std::int32_t i = 0; i < touched; ++i) {
            Node* node = &pool.pages[i / kNodesPerPage][i % kNodesPerPage];
            if (node->children == nullptr && node->parents == nullptr && node->class_data == nullptr)
                continue;
            delete[] node->children;
            delete[] node->parents;
            node->children = node->parents = nullptr;
            node->child_count = node->parent_count = 0;
            if (node->class_data) {
                if (ClassSteps& steps = class_steps(node->class_type); steps.release_data)
                    steps.release_data(node);
                node->class_data = nullptr;
            }
        }
        for (std::int32_t p = 0; p < pool.page_count; ++p) node_page_release(pool.pages[p]);
        std::free(pool.pages);
        pool.pages = nullptr;
        pool.page_count = 0;
        pool.capacity = 0;
        pool.used = 0;
        pool.free_head = -1;
        pool.touched = 0;
    }
}

}  // namespace

int scene_reset() {
    // The pages go right after, so the nodes left in use are swept once.
    empty_lists();
    release_pool_pages();
    if (SceneResetHook hook = scene_reset_hook()) hook();
    return 0;
}

int node_pool_free() {
    lists_flush();
    // Differs from the old game: the pages were freed under whatever nodes
    // the lists still held, and the next walk of a list read freed memory.
    // Nodes left in use are deleted first, as the scene reset deletes them.
    if (node_used() > 0) empty_lists();
    release_pool_pages();
    current_camera()->current = nullptr;
    return 0;
}

}  // namespace qcls
