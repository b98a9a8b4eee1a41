#pragma once
// The scene's sixteen node lists and the per-frame passes over them.
//
// Lists 0 to 5 hold the nodes with action callbacks by priority, 6 every node,
// 7 the update list, 8 to 15 cameras, lights, sounds, sequences, animates,
// worlds, windows and displays. Lists are walked every frame while game
// callbacks run, and those callbacks may delete nodes, add nodes or change
// priorities; so no entry is unlinked during a walk. Removal marks the entry;
// the flush after the walk unlinks marked entries and releases the nodes whose
// deletion was deferred. An entry added at the back during a walk is visited by
// it; one added at the front is not.

#include <cstdint>

#include "draxel/qclass/node.h"

namespace qcls {

enum : int {
    kListAll = 6,
    kListUpdate = 7,
    kListCamera = 8,
    kListLight = 9,
    kListSound = 10,
    kListSequence = 11,
    kListAnimate = 12,
    kListWorld = 13,
    kListWindow = 14,
    kListDisplay = 15,
};
inline constexpr int kListCount = 16;
inline constexpr int kActionLists = 6;
inline constexpr int kEntriesPerPage = 2500;

struct ListEntry {
    Node* node;
    ListEntry* prev;
    ListEntry* next;
    std::int32_t removed;
    // Set while the entry waits in its list's flush queue, so that it is
    // queued once however often it is marked.
    std::int32_t queued;
    // The entry's place in its list: entries are only linked at the ends, so
    // the front gets ever smaller numbers and the back ever larger ones.
    std::int64_t order;
};

struct List {
    ListEntry* head;
    ListEntry* tail;
    std::int32_t pending;
};

List* lists();
ListEntry* list_entry_alloc();
int list_push_front(int n, Node* node);
int list_push_back(int n, Node* node);
int list_mark_removed(int n, Node* node);
// Marks list n's entry `e` removed, for the list's next flush to unlink.
void list_entry_mark_removed(int n, ListEntry* e);
int lists_remove_node(Node* node);
// Unlinks list n's marked entries (an update-list entry whose node needs
// update again is kept and unmarked); the work is in the entries marked since
// the last flush, not in the length of the list.
int list_flush_one(int n);
int lists_flush();
int delete_queue_add(Node* node);
std::int32_t* lists_active();
// 1 while no walk runs.
std::int32_t flush_allowed();
ListEntry* list_head(int n);
std::int32_t list_count(int n);
Node* list_find(int n, const char* name);
Node* list_next_matching(void* data, int n, int (*predicate)(Node*));
Node* list_next_named(const char* name, int n);
ListEntry** list_cursor();

// Marks the node for update: on the update list, needs-update set, its entry live.
void node_mark_update(Node* node);
// The same, but a node not yet on the list is appended at the back.
void node_mark_update_back(Node* node);
// Refreshes the node's moving stamp when it has run out.
void node_refresh_moving(Node* node);

// One priority list's walk of the action pass under the walk guard: each
// live entry's active node runs its action; an entry without a node or an
// action is marked removed. The guard's end flushes the lists.
void actions_walk(int priority);
// The action pass: the walk of each priority list below `lists` (all six by
// default) that is not empty, each followed by the scene callbacks' update
// slot.
void actions_run(int lists = kActionLists);
void scene_update();
void update_pass();
int node_update_dirty(Node* node);
void node_update_tree(Node* node);
int lists_reset();
int scene_reset();
// Flushes the lists, deletes the nodes still in use, frees the pool's pages
// and forgets the current camera.
int node_pool_free();

// Saves the flush switch and forbids flushes while game code runs in a walk;
// the destructor restores it and flushes all lists.
class WalkGuard {
public:
    WalkGuard();
    ~WalkGuard();
    WalkGuard(const WalkGuard&) = delete;
    WalkGuard& operator=(const WalkGuard&) = delete;

private:
    std::int32_t saved_;
};

}  // namespace qcls
