#include "draxel/qclass/qbd.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qclass/camera.h"
#include "draxel/qclass/entry_temp_file.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/world.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "platform/os/utf8_path.h"

namespace qcls {

namespace {

constexpr char kSrcQbd[] = "qClass\\cls_qbd";
constexpr std::uint64_t kCellBytes = kCellFileBytes;

char g_name[kQbdNameSize];
QbdOpenFilter g_filter = nullptr;
DraxelFromMod g_from_mod = nullptr;
std::unique_ptr<korv3::EntryTempFile> g_mod_file;
std::set<std::string> g_mod_notices;

// What one node section read met that the old game did not guard against.
struct ReadMends {
    std::int32_t bad_indices = 0;
    std::int32_t bad_models = 0;
    std::int32_t placed_counts = 0;
};
ReadMends g_mends;

void report(const char* text) {
    qerr::report(512, kSrcQbd, 0, text);
}

bool read_bytes(std::FILE* f, void* out, std::size_t n) {
    return n == 0 || std::fread(out, 1, n, f) == n;
}

bool seek(std::FILE* f, std::uint32_t offset) {
    return std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0;
}

Node* slot_of(std::int32_t index) {
    NodePool& pool = node_pool();
    return &pool.pages[index / kNodesPerPage][index % kNodesPerPage];
}

// A node index from the file. Differs from the old game: an index at or past
// the slot total gave a node outside the pool; it is none, counted for the
// section's one notice.
Node* node_at(std::int32_t index) {
    if (index < 0) return nullptr;
    if (index >= node_capacity()) {
        g_mends.bad_indices += 1;
        return nullptr;
    }
    return slot_of(index);
}

bool state_loaded(const Node* node) {
    return (node->pool_link & kLinkLoaded) != 0;
}

// Reads a checked list of node indices into a new exact-size array; nones are
// dropped and the count follows. Differs from the old game: it kept nones in
// parent, child, light, sound and cell lists, which every walk of those lists
// then followed.
template <typename Count>
Node** read_checked_list(std::FILE* f, Count& count, const char* what) {
    if (count <= 0) {
        count = 0;
        return nullptr;
    }
    qmod::FileCheck* check = &qmod::model_file_check_record();
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * 4u;
    if (!qmod::model_file_check(check, f, bytes, what)) {
        count = 0;
        return nullptr;
    }
    // A list that runs past the file's end reads as none, as its short read
    // would; the room for it is not set aside first.
    if (!qmod::model_file_holds(check, f, bytes)) {
        report("Error reading Draxel Node list.");
        count = 0;
        return nullptr;
    }
    auto* array = new Node*[static_cast<std::size_t>(count)]{};
    qbd_read_node_list(array, static_cast<std::int32_t>(count), f);
    Count kept = 0;
    for (Count i = 0; i < count; ++i) {
        if (array[i] != nullptr) array[kept++] = array[i];
    }
    count = kept;
    if (kept == 0) {
        delete[] array;
        return nullptr;
    }
    return array;
}

template <typename T>
T* read_record(std::FILE* f, std::size_t bytes, const char* error) {
    auto* data = new T{};
    if (!read_bytes(f, data, bytes)) {
        report(error);
        delete data;
        return nullptr;
    }
    return data;
}

int read_camera(Node* node, std::FILE* f) {
    CameraData* c = camera_data_new();
    if (!read_bytes(f, c, kCameraFileBytes)) {
        report("Error reading node camera data.");
        delete c;
        return -1;
    }
    node->class_data = c;
    c->world = node_at(c->world_index);
    c->window = node_at(c->window_index);
    c->follow = node_at(c->follow_index);
    c->ground_follow = node_at(c->ground_index);
    list_push_front(kListAll, node);
    list_push_front(kListCamera, node);
    camera_set_clip(node, c->clip_near, c->clip_far);
    camera_set_zoom(node, c->zoom[0], c->zoom[1]);
    return 0;
}

int read_world(Node* node, std::FILE* f) {
    auto* w = new WorldData{};
    if (!read_bytes(f, w, kWorldFileBytes)) {
        report("Error reading node world data.");
        delete w;
        return -1;
    }
    node->class_data = w;
    // The lists are read whole, then their class-data arrays follow them.
    w->lights = read_checked_list(f, w->light_count, "a world's light list");
    if (w->light_count > 0) w->light_data = new LightData*[static_cast<std::size_t>(w->light_count)]{};
    w->sounds = read_checked_list(f, w->sound_count, "a world's sound list");
    if (w->sound_count > 0) w->sound_data = new SoundData*[static_cast<std::size_t>(w->sound_count)]{};
    if (w->rows > 0 && w->columns > 0) {
        const std::uint64_t cells = static_cast<std::uint64_t>(w->rows) * static_cast<std::uint64_t>(w->columns);
        qmod::FileCheck* check = &qmod::model_file_check_record();
        if (!qmod::model_file_check(check, f, cells * kCellBytes, "a world's area grid")) {
            w->rows = w->columns = 0;
        } else if (!qmod::model_file_holds(check, f, cells * kCellBytes)) {
            // The grid's read would stop short at the file's end; its cells
            // are not made first.
            report("Error reading world area partition data.");
            w->rows = w->columns = 0;
            return -1;
        }
    }
    int result = 0;
    if (w->rows > 0 && w->columns > 0) {
        w->grid = new Cell*[static_cast<std::size_t>(w->rows)]{};
        for (std::int32_t r = 0; r < w->rows; ++r) w->grid[r] = new Cell[static_cast<std::size_t>(w->columns)]{};
        for (std::int32_t r = 0; r < w->rows && result == 0; ++r) {
            for (std::int32_t c = 0; c < w->columns; ++c) {
                Cell& cell = w->grid[r][c];
                if (!read_bytes(f, &cell, kCellFileBytes)) {
                    report("Error reading world area partition data.");
                    result = -1;
                    break;
                }
                // Differs from the old game: the placed-instance count was kept
                // from the file, where it is 0, and a damaged one named records
                // that no list holds; the list starts empty.
                if (cell.placed_count != 0) g_mends.placed_counts += 1;
                cell.placed_count = 0;
                cell.placed = nullptr;
                if (cell.node_count > 0) {
                    auto* array = new Node*[static_cast<std::size_t>(cell.node_count)]{};
                    qbd_read_node_list(array, cell.node_count, f);
                    std::int16_t kept = 0;
                    for (std::int16_t i = 0; i < cell.node_count; ++i) {
                        if (array[i] != nullptr) array[kept++] = array[i];
                    }
                    cell.node_count = kept;
                    cell.nodes = array;
                } else {
                    cell.node_count = 0;
                }
            }
        }
    } else {
        w->rows = w->columns = 0;
    }
    if (result != 0) return -1;
    w->changed_count = w->changed_capacity = 0;
    w->reserved_12 = 0;
    w->changed = nullptr;
    list_push_front(kListAll, node);
    list_push_front(kListWorld, node);
    world_set_fog_state(node, w->fog_type);
    world_set_fog_color(node, w->fog_colour[0], w->fog_colour[1], w->fog_colour[2]);
    world_set_fog_altitude(node, w->fog_altitude[1], w->fog_altitude[0]);
    world_set_fog_range(node, w->fog_range[0], w->fog_range[1]);
    world_set_fog_density(node, w->fog_density);
    world_update(node);
    return 0;
}

int read_light(Node* node, std::FILE* f) {
    LightData* l = light_data_new();
    if (!read_bytes(f, l, kLightFileBytes)) {
        report("Error reading node light data.");
        delete l;
        return -1;
    }
    node->class_data = l;
    l->worlds = read_checked_list(f, l->world_count, "a light's node list");
    list_push_front(kListAll, node);
    list_push_front(kListLight, node);
    return 0;
}

int read_sound(Node* node, std::FILE* f) {
    report("Reading sound node data: Must complete software.");
    SoundData* s = sound_data_new();
    if (!read_bytes(f, s, kSoundFileBytes)) {
        report("Error reading node sound data.");
        delete s;
        return -1;
    }
    s->sound_word = 0;
    s->playing = 0;
    s->name[sizeof s->name - 1] = '\0';
    node->class_data = s;
    s->worlds = read_checked_list(f, s->world_count, "a sound's node list");
    list_push_front(kListAll, node);
    list_push_front(kListSound, node);
    return 0;
}

template <typename T>
int read_plain(Node* node, std::FILE* f, const char* error, int list) {
    T* data = read_record<T>(f, sizeof(T), error);
    if (data == nullptr) return -1;
    node->class_data = data;
    list_push_front(kListAll, node);
    if (list >= 0) list_push_front(list, node);
    return 0;
}

// Differs from the old game: links that close a parent/child cycle made every
// walk of the tree loop; each such link is cut. Parents count as edges too, so
// a loop of parents alone is found. Returns the number of links cut.
std::int32_t cut_cycles(std::int32_t count) {
    std::vector<std::uint8_t> colour(static_cast<std::size_t>(count), 0);  // 0 new, 1 on the path, 2 done
    std::int32_t cut = 0;
    auto index = [&](const Node* n) {
        const std::int32_t i = node_index_of(n);
        return (i >= 0 && i < count) ? i : -1;
    };
    // Every edge parent -> child known to either side.
    auto edges_of = [&](Node* n) {
        std::vector<Node*> out;
        for (std::int32_t i = 0; i < n->child_count; ++i) out.push_back(n->children[i]);
        return out;
    };
    // Mirror parents into children so one walk sees both; a parent that does
    // not list its child is given the link for the walk only.
    std::vector<std::vector<Node*>> extra(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        Node* n = slot_of(i);
        for (std::int32_t p = 0; p < n->parent_count; ++p) {
            const std::int32_t pi = index(n->parents[p]);
            if (pi >= 0) extra[static_cast<std::size_t>(pi)].push_back(n);
        }
    }
    auto cut_link = [&](Node* parent, Node* child) {
        const std::int32_t before = parent->child_count + child->parent_count;
        for (std::int32_t k = 0; k < parent->child_count; ++k) {
            if (parent->children[k] != child) continue;
            for (std::int32_t j = k + 1; j < parent->child_count; ++j) parent->children[j - 1] = parent->children[j];
            parent->child_count -= 1;
            --k;
        }
        for (std::int32_t k = 0; k < child->parent_count; ++k) {
            if (child->parents[k] != parent) continue;
            for (std::int32_t j = k + 1; j < child->parent_count; ++j) child->parents[j - 1] = child->parents[j];
            child->parent_count -= 1;
            --k;
        }
        if (parent->child_count + child->parent_count != before) cut += 1;
    };
    struct Frame {
        std::int32_t node;
        std::vector<Node*> next;
        std::size_t at;
    };
    for (std::int32_t start = 0; start < count; ++start) {
        if (colour[static_cast<std::size_t>(start)] != 0) continue;
        std::vector<Frame> stack;
        auto push = [&](std::int32_t i) {
            colour[static_cast<std::size_t>(i)] = 1;
            std::vector<Node*> next = edges_of(slot_of(i));
            for (Node* e : extra[static_cast<std::size_t>(i)]) next.push_back(e);
            stack.push_back(Frame{i, std::move(next), 0});
        };
        push(start);
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.at >= top.next.size()) {
                colour[static_cast<std::size_t>(top.node)] = 2;
                stack.pop_back();
                continue;
            }
            Node* child = top.next[top.at++];
            const std::int32_t ci = index(child);
            if (ci < 0) continue;
            if (colour[static_cast<std::size_t>(ci)] == 1) {
                cut_link(slot_of(top.node), child);
                continue;
            }
            if (colour[static_cast<std::size_t>(ci)] == 0) push(ci);
        }
    }
    return cut;
}

// Differs from the old game: the free list's head and links were taken as
// they came, so a link to a slot in use, past the pool or back into the list
// handed out live nodes or looped. The list ends at the first such link. A
// slot whose read failed but kept its class data counts as in use: on the
// free list its data would be lost when the slot is handed out or the pool
// is released. Only the file's own slots (the first count) are walked: the
// slots past them are added afterwards.
bool mend_free_list(std::int32_t count) {
    NodePool& pool = node_pool();
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(count), 0);
    std::int32_t* link_holder = &pool.free_head;
    Node* holder_node = nullptr;
    std::int32_t at = pool.free_head;
    bool cut = false;
    while (at != -1) {
        const bool bad = at < 0 || at >= count || seen[static_cast<std::size_t>(at)] ||
                         state_loaded(slot_of(at)) || slot_of(at)->class_data != nullptr;
        if (bad) {
            if (holder_node != nullptr) {
                holder_node->pool_link = pool_link_make(-1, holder_node->pool_link);
            } else {
                *link_holder = -1;
            }
            cut = true;
            break;
        }
        seen[static_cast<std::size_t>(at)] = 1;
        holder_node = slot_of(at);
        at = pool_link_next(holder_node->pool_link);
    }
    return cut;
}

// Differs from the old game: a model's use count was taken as the file gave
// it, and a negative one (down to the lowest an int holds) ran past it when
// the scene reset counted the users down. A file holds at most one use per
// node, never fewer than none; a count outside that is replaced by the number
// of the file's nodes that use the model. Returns the number replaced.
std::int32_t mend_model_uses(std::int32_t count) {
    std::vector<qmod::Model>& models = qmod::model_table().slots;
    std::vector<std::int32_t> uses;
    std::int32_t mended = 0;
    for (qmod::Model& m : models) {
        if (m.parent_count >= 0 && m.parent_count <= count) continue;
        if (uses.empty()) {
            uses.assign(models.size(), 0);
            for (std::int32_t i = 0; i < count; ++i) {
                const std::int32_t at = qmod::model_index_of(slot_of(i)->model);
                if (at >= 0) uses[static_cast<std::size_t>(at)] += 1;
            }
        }
        m.parent_count = uses[static_cast<std::size_t>(&m - models.data())];
        mended += 1;
    }
    return mended;
}

// Differs from the old game: the counts of materials and models in use were
// taken as the file gave them, and one as low as an int holds ran past it when
// the materials and models were freed. A table holds no more in use than its
// slots, never fewer than none; a count outside that is replaced by the
// number in use, with the reader's notice.
// `in_use` counts the table's entries in use; it walks the table, so only a
// count outside the table is mended with it.
void mend_count_in_use(const char* what, std::int32_t& used, std::int64_t slots, std::int32_t (*in_use)()) {
    if (used >= 0 && used <= slots) return;
    const std::int32_t given = used;
    used = in_use();
    std::printf("kv3: world file %s: its count of %s in use, %d, which no world file holds, was set to the %d in use\n",
                g_name, what, given, used);
}

void mend_counts_in_use() {
    qmod::MaterialTable& materials = qmod::material_table();
    mend_count_in_use("materials", materials.used, materials.total, qmod::materials_in_use);
    qmod::ModelPool& models = qmod::model_table();
    mend_count_in_use("models", models.used, static_cast<std::int64_t>(models.slots.size()), qmod::models_in_use);
    std::fflush(stdout);
}

}  // namespace

char* qbd_current_name() {
    return g_name;
}

void set_qbd_open_filter(QbdOpenFilter filter) {
    g_filter = filter;
}

QbdOpenFilter qbd_open_filter() {
    return g_filter;
}

void set_draxel_from_mod(DraxelFromMod hook) {
    g_from_mod = hook;
}

int draxel_from_mod(const char* name, std::string* bytes, std::string* mod_name, std::string* message) {
    return g_from_mod ? g_from_mod(name, bytes, mod_name, message) : 0;
}

namespace {

// A world is tens of megabytes read front to back in small pieces: the
// stream's default few kilobytes would ask the system for each of them, so
// the world reader lends its stream a larger buffer. Not much larger: the
// lists made from each refill push a buffer of a few hundred kilobytes out
// of the core's cache before the next refill, and the system then copies
// every byte of the file into memory that has to be fetched first (a
// quarter of a million bytes read a world a half slower than this).
constexpr std::size_t kWorldStreamBuffer = 64u << 10;

std::FILE* open_world(const char* name, QbdHeader* header, char* buffer);

}  // namespace

std::FILE* qbd_open(const char* name, QbdHeader* header) {
    return open_world(name, header, nullptr);
}

namespace {

std::FILE* open_world(const char* name, QbdHeader* header, char* buffer) {
    std::string bytes, mod_name, message;
    std::FILE* f = nullptr;
    const int from_mod = draxel_from_mod(name, &bytes, &mod_name, &message);
    if (from_mod > 0) {
        g_mod_file.reset();
        g_mod_file = std::make_unique<korv3::EntryTempFile>(bytes);
        if (g_mod_file->file != nullptr) f = platform::u8fopen(g_mod_file->path, "rb");
        if (g_mod_notices.insert(mod_name + "\n").second) {
            std::printf("kv3: mod: %s instead of %s\n", mod_name.c_str(), name);
            std::fflush(stdout);
        }
    } else if (from_mod < 0) {
        if (g_mod_notices.insert(mod_name + "\n" + message).second) {
            std::printf("kv3: mod: %s: %s; %s read instead\n", mod_name.c_str(), message.c_str(), name);
            std::fflush(stdout);
        }
    }
    if (f == nullptr) f = qutl::open_game_file(name, "rb");
    if (f != nullptr && buffer != nullptr) std::setvbuf(f, buffer, _IOFBF, kWorldStreamBuffer);
    if (f != nullptr && g_filter != nullptr) f = g_filter(name, f);
    if (f == nullptr) return nullptr;
    const char* refusal = nullptr;
    if (!read_bytes(f, header, kQbdHeaderBytes)) {
        refusal = "Error reading Draxel header data.";
    } else if (header->magic != kQbdMagic) {
        refusal = "Error reading Draxel header data; incompatible file type";
    } else if (header->version != kQbdVersion) {
        refusal = "Error reading Draxel header data; incompatible file version";
    }
    if (refusal != nullptr) {
        report(refusal);
        std::fclose(f);
        return nullptr;
    }
    return f;
}

}  // namespace

int qbd_read_node_list(Node** out, std::int32_t count, std::FILE* f) {
    if (count <= 0) return 0;
    std::vector<std::int32_t> indices(static_cast<std::size_t>(count));
    if (!read_bytes(f, indices.data(), indices.size() * 4)) {
        report("Error reading Draxel Node list.");
        for (std::int32_t i = 0; i < count; ++i) out[i] = nullptr;
        return -1;
    }
    for (std::int32_t i = 0; i < count; ++i) out[i] = node_at(indices[static_cast<std::size_t>(i)]);
    return 0;
}

std::int32_t qbd_read_nodes(std::int32_t count, std::FILE* f) {
    qmod::model_file_check_start(&qmod::model_file_check_record(), f);
    if (count == 0) return 0;
    if (count < 0) {
        report("Error reading Draxel Node buffer.");
        return -1;
    }
    g_mends = ReadMends{};
    NodePool& pool = node_pool();
    std::vector<std::uint8_t> buffer;
    std::int32_t page = 0;
    for (;; ++page) {
        const std::int32_t first = page * kNodesPerPage;
        if (first >= count) break;
        if (page >= pool.page_count) {
            const std::int32_t head = pool.free_head;
            if (node_pool_grow() != 0) {
                report("Error reading Draxel Node buffer.");
                return -1;
            }
            pool.free_head = head;
        }
        const std::int32_t n = std::min(count - first, kNodesPerPage);
        const std::size_t bytes = static_cast<std::size_t>(n) * kNodeHeadSize;
        // A page of heads past the file's end fails as its short read would,
        // without first setting aside the room it claims.
        if (!qmod::model_file_holds(&qmod::model_file_check_record(), f, bytes)) {
            report("Error reading Draxel Node buffer.");
            return -1;
        }
        buffer.resize(bytes);
        if (!read_bytes(f, buffer.data(), buffer.size())) {
            report("Error reading Draxel Node buffer.");
            return -1;
        }
        for (std::int32_t k = 0; k < n; ++k) {
            Node* node = slot_of(first + k);
            std::memset(static_cast<void*>(node), 0, sizeof(Node));
            std::memcpy(node, buffer.data() + static_cast<std::size_t>(k) * kNodeHeadSize, kNodeHeadSize);
            // Differs from the old game: a name that fills its 36 bytes ran
            // into the flags after it.
            node->name[kNameSize - 1] = '\0';
        }
    }
    pool.touched = std::max(pool.touched, count);
    // The slots past the file's start empty; they join the free list once the
    // file's own list has been checked, so that check walks the file's slots only.
    for (std::int32_t i = count; i < pool.capacity;) {
        const std::int32_t n = std::min(pool.capacity - i, kNodesPerPage - i % kNodesPerPage);
        Node* first = slot_of(i);
        std::memset(static_cast<void*>(first), 0, sizeof(Node) * static_cast<std::size_t>(n));
        for (std::int32_t k = 0; k < n; ++k) {
            first[k].pool_link = kLinkIndexMask;
            node_mark_class_slot(i + k, false);
        }
        i += n;
    }
    pool.used = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        Node* node = slot_of(i);
        node->model = qmod::model_by_index(node->index);
        if (node->model == nullptr && node->index >= 0) {
            // Differs from the old game: a model index past the pool pointed outside it.
            g_mends.bad_models += 1;
            node->index = -1;
        }
        node->action = nullptr;
        const int r = gClsReadNode(node, f);
        if (r >= 1) {
            node->pool_link |= kLinkLoaded;
            pool.used += 1;
        } else {
            node->pool_link &= ~kLinkLoaded;
        }
        node_mark_class_slot(i, r >= 1 || node->class_data != nullptr);
    }
    const std::int32_t recounted = mend_model_uses(count);
    const bool free_cut = mend_free_list(count);
    for (std::int32_t i = count; i < pool.capacity; ++i) {
        Node* node = slot_of(i);
        node->pool_link = pool_link_make(pool.free_head, node->pool_link);
        pool.free_head = i;
    }
    const std::int32_t cycles = cut_cycles(count);
    for (ListEntry* e = list_head(kListWorld); e != nullptr; e = e->next) {
        WorldData* w = world_data(e->node);
        if (w == nullptr) continue;
        for (std::int32_t i = 0; i < w->light_count; ++i) w->light_data[i] = light_data(w->lights[i]);
        for (std::int32_t i = 0; i < w->sound_count; ++i) w->sound_data[i] = sound_data(w->sounds[i]);
    }
    if (g_mends.bad_indices > 0 || g_mends.bad_models > 0) {
        std::printf("kv3: world file %s: %d node and %d model indices past their pools were read as none\n", g_name,
                    g_mends.bad_indices, g_mends.bad_models);
    }
    if (g_mends.placed_counts > 0) {
        std::printf(
            "kv3: world file %s: %d area cells gave a count of placed instances, which a file never holds; "
            "their lists start empty\n",
            g_name, g_mends.placed_counts);
    }
    if (recounted > 0) {
        std::printf(
            "kv3: world file %s: %d model use counts that no world file holds were set to the nodes that use "
            "them\n",
            g_name, recounted);
    }
    if (free_cut) std::printf("kv3: world file %s: the free node list was cut at a damaged link\n", g_name);
    if (cycles > 0) std::printf("kv3: world file %s: %d parent and child links that closed a cycle were cut\n", g_name, cycles);
    std::fflush(stdout);
    return pool.capacity;
}

int qbd_read(const char* name) {
    if (name == nullptr || name[0] == '\0') return -1;
    const std::size_t length = std::strlen(name);
    if (length >= kQbdNameSize - 1) {
        qerr::reportf(512, kSrcQbd, 0, "qbd_filename length %d exceeds storage string size %d.",
                      static_cast<int>(length), static_cast<int>(kQbdNameSize));
    } else {
        std::memcpy(g_name, name, length + 1);
    }
    QbdHeader header;
    // The buffer is lent to one open world at a time (a read never starts
    // another, but a hook could).
    static const std::unique_ptr<char[]> buffer(new char[kWorldStreamBuffer]);
    static bool lent = false;
    const bool lend = !lent;
    struct Lending {
        bool on;
        explicit Lending(bool lend) : on(lend) { lent = lent || on; }
        ~Lending() {
            if (on) lent = false;
        }
    } lending(lend);
    std::FILE* f = open_world(name, &header, lend ? buffer.get() : nullptr);
    if (f == nullptr) return -1;
    // Differs from the old game: the read overwrote the slots of nodes still
    // in the pool; the scene is emptied first.
    scene_reset();
    qmod::model_file_check_start(&qmod::model_file_check_record(), f);
    const char* error = nullptr;
    std::string path = qutl::find_game_file(name);
    if (path.empty()) path = name;
    if (!seek(f, header.texture_offset) || qimg::read_texture_directory(header.texture_count, f, path.c_str()) < 0) {
        error = "Error reading Draxel texture data.";
    } else if (!seek(f, header.material_offset) || qmod::materials_read(f) < 0) {
        error = "Error reading Draxel material data.";
    } else if (!seek(f, header.model_offset) || qmod::models_read(f) < 0) {
        error = "Error reading Draxel model3d data.";
    } else {
        mend_counts_in_use();
        node_pool().free_head = header.node_last_free;
        if (!seek(f, header.node_offset) || qbd_read_nodes(header.node_array_size, f) < 0) {
            error = "Error reading Draxel node data.";
        }
    }
    std::fclose(f);
    if (error == nullptr) return 0;
    report(error);
    // Differs from the old game: a failed read left the pools half filled,
    // with links into what was never read; all three start again empty.
    scene_reset();
    qmod::materials_clear();
    qmod::models_reset();
    std::printf("kv3: world file %s could not be read whole; the scene, materials and models were emptied\n", name);
    std::fflush(stdout);
    return -1;
}

}  // namespace qcls

int gClsReadNode(qcls::Node* node, std::FILE* f) {
    using namespace qcls;
    int r = 0;
    switch (node->class_type) {
        case kClassEmpty:
            break;
        case kClassCamera:
            r = read_camera(node, f);
            break;
        case kClassWorld:
            r = read_world(node, f);
            break;
        case kClassWindow:
            r = read_plain<WindowData>(node, f, "Error reading node window data.", kListWindow);
            break;
        case kClassDisplay:
            r = read_plain<DisplayData>(node, f, "Error reading node display data.", kListDisplay);
            if (r == 0) {
                auto* d = static_cast<DisplayData*>(node->class_data);
                display_set_clear_color(node, d->clear[0], d->clear[1], d->clear[2]);
            }
            break;
        case kClassObject3d:
            r = read_plain<Object3dData>(node, f, "Error reading node object3d data.", -1);
            break;
        case kClassLod:
            r = read_plain<LodData>(node, f, "Error reading node lod data.", -1);
            break;
        case kClassLight:
            r = read_light(node, f);
            break;
        case kClassSound:
            r = read_sound(node, f);
            break;
        default: {
            char text[161];
            std::snprintf(text, sizeof text,
                          "gClsReadNode(): Unrecognized node class type:\n  node = %s class_type = %d\n", node->name,
                          static_cast<int>(node->class_type));
            qerr::report(1024, kSrcQbd, 0, text);
            r = -1;
            break;
        }
    }
    if (r < 0) {
        // Differs from the old game: a node whose class data failed kept its
        // class and list counts with no data and no lists behind them.
        if (node->class_data == nullptr) node->class_type = kClassEmpty;
        node->parent_count = node->child_count = 0;
        return -1;
    }
    node->parents = read_checked_list(f, node->parent_count, "a node's parent list");
    node->children = read_checked_list(f, node->child_count, "a node's child list");
    return (node->parents != nullptr || node->children != nullptr || node->class_type != kClassEmpty) ? 1 : 0;
}
