/*
 * Keeps the materials in a paged table whose slots are linked by 16-bit indices into a used list,
 * newest first, and a free list. Find-or-add tries the last created material, then a key index or
 * a walk of the used list, and creates a material only when nothing matches. Two mark-and-sweep
 * routines and a candidate check free what no model's polygons use. Reading restores table and
 * links from a file, then resolves textures and cycles along the used list. The index is forgotten
 * on a read or clear and rebuilt on demand, so links and indexed fields must change together with
 * it.
 */
#include "draxel/qmodel/material.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>

#include "draxel/qerror/qerr.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/node.h"
#include "draxel/qmodel/model.h"
#include "draxel/qvideo/surface16.h"

namespace qmod {

namespace {

constexpr char kSrcMatl[] = "qModel\\gmod_matl";
constexpr char kBufferError[] = "Error reading Draxel Material buffer data.";
constexpr char kCycleError[] = "Error reading Draxel Material cycle texture data.";

MaterialTable g_table;
// The next model that materials_sweep_step marks. At -1 the next step first takes kMatReferenced
// off every slot before it begins a round.
std::int32_t g_sweep_cursor = -1;

std::vector<std::string> initial_soils() {
    return {"default", "water", "seafloor", "quicksand", "lava", "fire"};
}
// Materials store their soil as an index into this list, so names are appended and the existing
// ones keep their places. Index 0 doubles as "no soil chosen" in material_differs, which lets it
// match any other soil.
std::vector<std::string> g_soils = initial_soils();

// The slot at an index, or none outside the pages; links from a file may
// point anywhere.
Material* slot(std::int32_t index) {
    if (index < 0 || index >= g_table.total) return nullptr;
    // Index divided by page size picks the page, the remainder the place in it. Pages are separate
    // arrays, so a Material pointer stays good when the page list grows.
    const std::size_t page = static_cast<std::size_t>(index / kMaterialsPerPage);
    if (page >= g_table.pages.size()) return nullptr;
    return &g_table.pages[page][index % kMaterialsPerPage];
}

// The cycle and its texture array belong to one material, so both go here; the texture slots the
// array points at are left alone. The null afterwards makes a second call harmless.
void free_cycle(Material* m) {
    if (m->cycle != nullptr) {
        delete[] m->cycle->textures;
        delete m->cycle;
        m->cycle = nullptr;
    }
}

// The page of the last emptied table, kept for the next one: a world read
// after the table is cleared takes it back instead of fresh memory.
Material* g_spare_page = nullptr;

Material* new_page() {
    Material* page = g_spare_page;
    if (page == nullptr) return new Material[kMaterialsPerPage]{};
    g_spare_page = nullptr;
    // The parked page still holds its old materials. Their cycles were deleted when it was
    // released, so plain assignment loses no memory, and every slot starts like one of a fresh
    // page.
    std::fill(page, page + kMaterialsPerPage, Material{});
    return page;
}

// Parks the page when no spare is held and deletes it otherwise, so at most one page is kept. The
// cycles are freed in either case, because new_page overwrites the slots without looking at them.
void release_page(Material* page) {
    for (std::int32_t k = 0; k < kMaterialsPerPage; ++k) free_cycle(&page[k]);
    if (g_spare_page == nullptr) {
        g_spare_page = page;
    } else {
        delete[] page;
    }
}

// Chains the new slots in rising order and makes the first one the free head. The old free head is
// overwritten, not linked behind the page, so this may be called only when the free list is empty,
// as material_create does.
void append_page() {
    Material* page = new_page();
    const std::int32_t first = g_table.total;
    g_table.pages.push_back(page);
    g_table.total += kMaterialsPerPage;
    for (std::int32_t k = 0; k < kMaterialsPerPage; ++k) {
        page[k].flags = kMatFree;
        page[k].prev = static_cast<std::int16_t>(k == 0 ? -1 : first + k - 1);
        page[k].next = static_cast<std::int16_t>(k + 1 < kMaterialsPerPage ? first + k + 1 : -1);
    }
    g_table.free_head = first;
}

bool read_bytes(std::FILE* f, void* out, std::size_t n) {
    return std::fread(out, 1, n, f) == n;
}

// The raw bits of a float, for comparing colours exactly: 0.0 and -0.0 differ here, while a NaN
// equals the same NaN.
std::uint32_t bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Calls fn on every material of the used list. Differs from the old game:
// the walk stops at a link past the slot total or after slot-total steps, so
// a damaged list cannot loop or read outside the table.
template <typename Fn>
void walk_used(Fn fn) {
    std::int32_t steps = 0;
    for (std::int32_t i = g_table.used_head; i != -1 && steps < g_table.total; ++steps) {
        Material* m = slot(i);
        if (m == nullptr) break;
        // The link is read before the call, since fn may free the material, and material_free then
        // points its next link into the free list.
        const std::int32_t next = m->next;
        if (!fn(m)) return;
        i = next;
    }
}

// The fields find-or-add compares before the soil, as one key: two
// materials with different keys always differ. Floats compare as numbers (so
// -0 is 0); the texture pointer counts when there is one, else the index.
struct MaterialKey {
    std::uint32_t rgb[3];
    std::uint32_t floats[3];
    std::uintptr_t texture;
    std::uint16_t rgb16;
    std::uint8_t alpha;
    std::uint8_t textured;
    bool operator==(const MaterialKey&) const = default;
};

struct MaterialKeyHash {
    // Mixes the same fields that operator== compares, so equal keys hash equally. The closing
    // shift folds high bits into the low ones.
    std::size_t operator()(const MaterialKey& k) const {
        std::uint64_t h = 1469598103934665603ull;
        const auto mix = [&h](std::uint64_t v) {
            h ^= v;
            h *= 1099511628211ull;
        };
        for (std::uint32_t v : k.rgb) mix(v);
        for (std::uint32_t v : k.floats) mix(v);
        mix(k.texture);
        mix((static_cast<std::uint64_t>(k.rgb16) << 16) | (static_cast<std::uint64_t>(k.alpha) << 8) |
            k.textured);
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

MaterialKey key_of(const Material* m) {
    MaterialKey k{};
    for (int c = 0; c < 3; ++c) {
        // Colours go in by their bits and the three floats by value, just as material_differs
        // compares them. Without the zero case a material with -0.0 would land in another bucket
        // than its equal with 0.0.
        k.rgb[c] = bits(m->rgb[c]);
        k.floats[c] = m->floats[c] == 0.0f ? 0u : bits(m->floats[c]);
    }
    k.textured = m->texture != nullptr ? 1 : 0;
    // A pointer and an index could have the same number; the textured field keeps such keys apart.
    k.texture = m->texture != nullptr ? reinterpret_cast<std::uintptr_t>(m->texture)
                                      : static_cast<std::uint32_t>(m->texture_index);
    k.rgb16 = m->rgb16;
    k.alpha = m->alpha;
    return k;
}

// Materials whose texture changes while they are in use (a cycle shows its
// textures one after the other): they are not filed by key but always looked at.
bool moving(const Material* m) {
    return m->cycle != nullptr || (m->flags & (kMatCycled | kMatAnimated)) != 0;
}

// The used list by key, beside the table, for find-or-add: it answers what
// the walk of the used list (newest first) answers, the first material that
// does not differ, without looking at the others. Each used material has a
// rank, larger nearer the list's head; candidates are tried by falling rank.
// The index is built from the used list when next needed after a read or a
// clear, and is given up (the walk answers) while the list is damaged or has
// more slots than its 16-bit links reach.
struct MaterialIndex {
    enum : std::uint8_t { kNone, kFiled, kMoving };
    // stale asks for a rebuild at the next lookup; usable tells whether the last build succeeded.
    // An index that is neither stale nor usable means the walk answers, and no rebuild is tried
    // until the index is forgotten.
    bool stale = true;
    bool usable = false;
    std::int64_t next_rank = 0;
    std::vector<std::int64_t> rank;
    std::vector<std::uint8_t> where;
    // The key each slot was filed under. index_unfile looks up the bucket with this copy, so it
    // finds the slot even after the material's own fields have changed.
    std::vector<MaterialKey> keys;
    std::unordered_map<MaterialKey, std::vector<std::int32_t>, MaterialKeyHash> buckets;
    std::vector<std::int32_t> moving_ones;
};
MaterialIndex g_index;

constexpr std::int32_t kLinkedSlots = 32768;

// The total is checked again here because append_page can push the table past the 16-bit links
// after the index was built.
bool index_live() {
    return !g_index.stale && g_index.usable && g_table.total <= kLinkedSlots;
}

void index_grow(std::int32_t index) {
    const auto need = static_cast<std::size_t>(index) + 1;
    if (g_index.rank.size() < need) {
        g_index.rank.resize(need, 0);
        g_index.where.resize(need, MaterialIndex::kNone);
        g_index.keys.resize(need);
    }
}

// The slot's rank must be set before this call, since the binary search orders by it. A slot with
// rank 4 put into a list of ranks 2 and 5 goes between them.
void insert_by_rank(std::vector<std::int32_t>& list, std::int32_t index) {
    const std::int64_t r = g_index.rank[static_cast<std::size_t>(index)];
    const auto at = std::lower_bound(list.begin(), list.end(), r, [](std::int32_t i, std::int64_t v) {
        return g_index.rank[static_cast<std::size_t>(i)] < v;
    });
    list.insert(at, index);
}

// Files the slot under its present state and does not look for an earlier entry, so a slot already
// filed must go through index_unfile first or it would be listed twice.
void index_file(std::int32_t index, const Material* m) {
    index_grow(index);
    const auto i = static_cast<std::size_t>(index);
    if (moving(m)) {
        g_index.where[i] = MaterialIndex::kMoving;
        insert_by_rank(g_index.moving_ones, index);
    } else {
        g_index.where[i] = MaterialIndex::kFiled;
        g_index.keys[i] = key_of(m);
        insert_by_rank(g_index.buckets[g_index.keys[i]], index);
    }
}

// Slots that were never filed, and -1 for a material outside the table, pass through without
// effect. An emptied bucket is erased, so keys no longer in use do not pile up. The rank stays,
// which lets material_cycle_create file the slot again at its old place in the order.
void index_unfile(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= g_index.where.size()) return;
    const auto i = static_cast<std::size_t>(index);
    std::vector<std::int32_t>* list = nullptr;
    if (g_index.where[i] == MaterialIndex::kFiled) {
        const auto b = g_index.buckets.find(g_index.keys[i]);
        if (b != g_index.buckets.end()) list = &b->second;
    } else if (g_index.where[i] == MaterialIndex::kMoving) {
        list = &g_index.moving_ones;
    }
    if (list != nullptr) {
        const auto at = std::find(list->begin(), list->end(), index);
        if (at != list->end()) list->erase(at);
        if (list->empty() && g_index.where[i] == MaterialIndex::kFiled)
            g_index.buckets.erase(g_index.keys[i]);
    }
    g_index.where[i] = MaterialIndex::kNone;
}

void index_forget() {
    g_index = MaterialIndex{};
}

// Files the used list as the walk meets it; usable only when the walk ends
// at the list's end having met every slot in use and none that is free.
void index_build() {
    index_forget();
    // Cleared before the checks, so that a list found damaged is not examined again at every
    // lookup; usable stays false on each early return.
    g_index.stale = false;
    if (g_table.total > kLinkedSlots) return;
    std::vector<std::int32_t> order;
    std::int32_t steps = 0;
    std::int32_t i = g_table.used_head;
    for (; i != -1 && steps < g_table.total; ++steps) {
        Material* m = slot(i);
        if (m == nullptr || (m->flags & kMatFree) != 0) return;
        order.push_back(i);
        i = m->next;
    }
    if (i != -1) return;
    // A walk can end properly and still miss slots that are in use but not linked. Comparing the
    // counts catches that, and the index stays unused.
    std::int32_t in_use = 0;
    for (std::int32_t k = 0; k < g_table.total; ++k) {
        if ((slot(k)->flags & kMatFree) == 0) ++in_use;
    }
    if (in_use != static_cast<std::int32_t>(order.size())) return;
    g_index.usable = true;
    const auto n = static_cast<std::int64_t>(order.size());
    // Goes from the oldest material to the newest, so each insertion lands at the end of its list.
    // With three materials the head gets rank 3 and the tail rank 1; next_rank becomes 3, and the
    // next material created gets 4.
    for (std::int64_t k = n - 1; k >= 0; --k) {
        const std::int32_t index = order[static_cast<std::size_t>(k)];
        index_grow(index);
        g_index.rank[static_cast<std::size_t>(index)] = n - k;
        index_file(index, slot(index));
    }
    g_index.next_rank = n;
}

// The first material of the used list that does not differ from `d`, found
// by key; the soil rule of `material_differs` runs on the candidates only.
Material* index_find(Material* d) {
    static const std::vector<std::int32_t> kNoBucket;
    const std::vector<std::int32_t>* bucket = &kNoBucket;
    // A NaN is unequal even to itself, so material_differs can accept no material for such a d,
    // and the bucket lookup is left out.
    const bool comparable =
        d->floats[0] == d->floats[0] && d->floats[1] == d->floats[1] && d->floats[2] == d->floats[2];
    if (comparable) {
        const auto b = g_index.buckets.find(key_of(d));
        if (b != g_index.buckets.end()) bucket = &b->second;
    }
    const std::vector<std::int32_t>& moving_list = g_index.moving_ones;
    auto f = bucket->rbegin();
    auto v = moving_list.rbegin();
    // Merges two lists from their backs, taking the higher rank each time. With ranks 2 and 5 in
    // the bucket and 4 among the moving ones, the order tried is 5, 4, 2, as the used list would
    // give it. The order matters because several materials may match when their soils differ and d
    // has soil 0.
    while (f != bucket->rend() || v != moving_list.rend()) {
        const bool take_filed = v == moving_list.rend() ||
                                (f != bucket->rend() && g_index.rank[static_cast<std::size_t>(*f)] >
                                                            g_index.rank[static_cast<std::size_t>(*v)]);
        const std::int32_t index = take_filed ? *f++ : *v++;
        Material* m = slot(index);
        if (!material_differs(m, d)) return m;
    }
    return nullptr;
}

// Sets and clears flag bits on the material of each polygon. The clearing comes last, so a bit
// given in both masks ends up clear.
void mark_polygons(const Model& model, std::uint8_t set, std::uint8_t clear) {
    if (model.polygons == nullptr) return;
    for (std::int32_t p = 0; p < model.polygon_count; ++p) {
        if (Material* m = model.polygons[p].material) {
            m->flags = static_cast<std::uint8_t>((m->flags | set) & ~clear);
        }
    }
}

}  // namespace

// Runs for the global table at exit and for the temporary in materials_clear, whose page list is
// empty. Pages are deleted outright here, not parked as the spare.
MaterialTable::~MaterialTable() {
    for (Material* page : pages) {
        for (std::int32_t k = 0; k < kMaterialsPerPage; ++k) free_cycle(&page[k]);
        delete[] page;
    }
}

MaterialTable& material_table() {
    return g_table;
}

// Resets a description for material_find_or_add. The other flags and texture_index keep their
// values, and texture_index still counts in the comparison when neither side has a texture
// pointer. The cycle pointer is dropped without being freed, so a cycle that d owns must be
// released beforehand.
void material_defaults(Material* d) {
    d->alpha = 255;
    d->flags = static_cast<std::uint8_t>(d->flags & ~(kMatTextured | kMatAnimated | kMatCycled));
    d->rgb16 = 0x7FFF;
    d->rgb[0] = d->rgb[1] = d->rgb[2] = 255.0f;
    d->texture = nullptr;
    d->floats[0] = 0.0f;
    d->floats[1] = d->floats[2] = 0.5f;
    d->soil = 0;
    d->cycle = nullptr;
}

// Takes the head of the free list, adding a page when there is none, and puts the slot at the head
// of the used list. It does not look for an equal material; material_find_or_add does that first.
Material* material_create(const Material* d) {
    if (slot(g_table.free_head) == nullptr) append_page();
    const std::int32_t index = g_table.free_head;
    Material* m = slot(index);
    // The slot's next link still belongs to the free list here and must be read before it is
    // overwritten with the used list's.
    g_table.free_head = m->next;
    m->prev = -1;
    m->next = static_cast<std::int16_t>(g_table.used_head);
    if (Material* head = slot(g_table.used_head)) head->prev = static_cast<std::int16_t>(index);
    g_table.used_head = index;
    g_table.used += 1;
    m->alpha = d->alpha;
    // kMatFree must go, or the sweeps and index_build would take the slot for an empty one.
    // kMatReferenced protects the new material from a materials_sweep_step round that has already
    // passed the models.
    m->flags = static_cast<std::uint8_t>((d->flags & ~kMatFree) | kMatReferenced);
    m->rgb16 = d->rgb16;
    std::memcpy(m->rgb, d->rgb, sizeof m->rgb);
    m->texture = d->texture;
    m->texture_index = d->texture_index;
    std::memcpy(m->floats, d->floats, sizeof m->floats);
    m->soil = d->soil;
    m->cycle_marker = 0;
    m->cycle = nullptr;
    if ((d->flags & kMatCycled) && d->cycle != nullptr) {
        // The struct copy shares d's texture array, so the material gets an array of its own at
        // once; otherwise free_cycle would delete the same array for both owners. A count of zero
        // or less still gets one null entry.
        m->cycle = new TextureCycle(*d->cycle);
        const std::int32_t n = d->cycle->count > 0 ? d->cycle->count : 1;
        m->cycle->textures = new qimg::TextureSlot*[static_cast<std::size_t>(n)]{};
        if (d->cycle->textures != nullptr && d->cycle->count > 0) {
            std::memcpy(m->cycle->textures, d->cycle->textures,
                        sizeof(qimg::TextureSlot*) * static_cast<std::size_t>(d->cycle->count));
        }
    }
    if (!g_index.stale && g_index.usable) {
        index_grow(index);
        // The new head of the used list needs the highest rank so far, and the rank must be in
        // place before index_file inserts by it.
        g_index.rank[static_cast<std::size_t>(index)] = ++g_index.next_rank;
        index_file(index, m);
    }
    return m;
}

// Returns 0 when the two may share a slot, and can change them: if one soil is 0, it takes the
// other's. A material with soil 0 and a d with soil 3 match, and the material then has soil 3. The
// soil is looked at last, so nothing is written when another field differs. Only the low four flag
// bits count; the remaining bits do not keep materials apart.
int material_differs(Material* m, Material* d) {
    if (m->texture != nullptr || d->texture != nullptr) {
        if (m->texture != d->texture) return 1;
    } else if (m->texture_index != d->texture_index) {
        return 1;
    }
    if (m->alpha != d->alpha || (m->flags & 0x0F) != (d->flags & 0x0F) || m->rgb16 != d->rgb16) return 1;
    for (int k = 0; k < 3; ++k) {
        if (bits(m->rgb[k]) != bits(d->rgb[k]) || m->floats[k] != d->floats[k]) return 1;
    }
    if (m->soil == d->soil) return 0;
    if (m->soil == 0) {
        m->soil = d->soil;
        return 0;
    }
    if (d->soil == 0) {
        d->soil = m->soil;
        return 0;
    }
    return 1;
}

// Gives the shared material for d, creating it when none matches. d's soil may be filled in by the
// comparison. The returned material carries kMatReferenced, so a sweep round in progress does not
// free it before a polygon points to it.
Material* material_find_or_add(Material* d) {
    // Runs of equal requests end here without a search. The shortcut holds the last material
    // created, not the last one found, and may return an older match than the search would.
    if (Material* last = g_table.last_added;
        last != nullptr && !(last->flags & kMatFree) && !material_differs(last, d)) {
        last->flags |= kMatReferenced;
        return last;
    }
    if (g_index.stale) index_build();
    Material* found = nullptr;
    if (index_live()) {
        found = index_find(d);
    } else {
        walk_used([&](Material* m) {
            // In walk_used, true means go on and false means stop.
            if (material_differs(m, d)) return true;
            found = m;
            return false;
        });
    }
    if (found != nullptr) {
        found->flags |= kMatReferenced;
        return found;
    }
    g_table.last_added = material_create(d);
    return g_table.last_added;
}

Material* material_by_index(std::int32_t index) {
    Material* m = slot(index);
    if (m != nullptr) m->flags |= kMatReferenced;
    return m;
}

// Finds the page whose address range holds the pointer; -1 tells that the material is no slot of
// this table, such as a caller's own description or null.
std::int32_t material_index_of(const Material* material) {
    for (std::size_t p = 0; p < g_table.pages.size(); ++p) {
        const Material* page = g_table.pages[p];
        if (material >= page && material < page + kMaterialsPerPage) {
            return static_cast<std::int32_t>(p) * kMaterialsPerPage + static_cast<std::int32_t>(material - page);
        }
    }
    return -1;
}

// Gives the newest used material showing this texture now; for a cycled material that is whichever
// texture its cycle last put in place.
Material* material_find_by_texture(const qimg::TextureSlot* texture) {
    if (texture == nullptr) return nullptr;
    Material* found = nullptr;
    walk_used([&](Material* m) {
        if (m->texture != texture) return true;
        found = m;
        return false;
    });
    if (found != nullptr) found->flags |= kMatReferenced;
    return found;
}

int material_is_animated(const Material* m) {
    return m != nullptr &&
           (m->cycle_marker != 0 || m->cycle != nullptr || (m->flags & (kMatAnimated | kMatCycled)) != 0);
}

int material_set_soil(Material* material, std::int32_t soil) {
    if (material == nullptr) return 0;
    // The soil is not part of the key, so the index needs no update here.
    material->soil = soil;
    return 1;
}

// Returns 1 only when a new cycle was made. A cycle with room for count textures is kept with its
// contents and gives 0, as does a null material. A larger count replaces the cycle: with room for
// 4 and a count of 6, the four textures are dropped and only the stamp carries over.
int material_cycle_create(Material* m, std::int32_t count) {
    if (m == nullptr) return 0;
    m->flags |= kMatTextured | kMatCycled;
    // The new flag makes the material a moving one, so it changes lists now. Left in its bucket,
    // it would be missed once the cycle changes its texture and with it its key.
    if (const std::int32_t index = material_index_of(m);
        index >= 0 && static_cast<std::size_t>(index) < g_index.where.size() &&
        g_index.where[static_cast<std::size_t>(index)] == MaterialIndex::kFiled) {
        index_unfile(index);
        index_file(index, m);
    }
    if (m->cycle != nullptr && m->cycle->count >= count) return 0;
    const std::int32_t stamp = m->cycle ? m->cycle->stamp : 0;
    free_cycle(m);
    m->cycle = new TextureCycle{};
    m->cycle->stamp = stamp;
    m->cycle->speed = 15.0f;
    m->cycle->count = count;
    const std::int32_t n = count > 0 ? count : 1;
    m->cycle->textures = new qimg::TextureSlot*[static_cast<std::size_t>(n)];
    // Each place starts with a valid slot, so a cycle that is not yet filled holds no wild
    // pointers.
    for (std::int32_t i = 0; i < n; ++i) m->cycle->textures[i] = qimg::no_texture();
    return 1;
}

// Fills the places in order and refuses once count textures are in; material_cycle_create must
// have run first.
int material_cycle_add_texture(Material* m, qimg::TextureSlot* texture) {
    if (m == nullptr || !(m->flags & kMatCycled) || m->cycle == nullptr || m->cycle->textures == nullptr ||
        m->cycle->added >= m->cycle->count)
        return 0;
    m->cycle->textures[m->cycle->added++] = texture;
    return 1;
}

// Empties the slot and moves it from the used list to the head of the free list. Polygons are not
// checked, so the caller must know that none still points to it.
void material_free(Material* m) {
    if (m == nullptr) return;
    // Freeing a free slot relinks lists it is not on: the index no longer
    // knows the used list, so the walk answers until the table is read again.
    if ((m->flags & kMatFree) != 0) g_index.usable = false;
    index_unfile(material_index_of(m));
    // Must come before the memset, which would wipe the only pointer to the cycle. The links are
    // saved for the same reason, as the neighbours are joined through them below.
    free_cycle(m);
    const std::int16_t prev = m->prev, next = m->next;
    std::memset(static_cast<void*>(m), 0, sizeof *m);
    m->prev = prev;
    m->next = next;
    m->flags = kMatReferenced;
    const std::int32_t index = material_index_of(m);
    // A material outside the table is emptied but belongs to no list, so there is nothing to
    // relink.
    if (index < 0 || index == g_table.free_head) return;
    if (Material* p = slot(prev)) p->next = next;
    if (Material* n = slot(next)) n->prev = prev;
    if (g_table.used_head == index) g_table.used_head = next;
    if (g_table.last_added == m) g_table.last_added = nullptr;
    m->prev = -1;
    m->next = static_cast<std::int16_t>(g_table.free_head);
    if (Material* head = slot(g_table.free_head)) head->prev = static_cast<std::int16_t>(index);
    g_table.free_head = index;
    m->flags |= kMatFree;
    g_table.used -= 1;
}

// Frees those candidates that no model's polygons use and returns how many. Candidates may hold
// nulls, duplicates or materials outside the table.
std::int32_t materials_free_unused(const std::vector<Material*>& candidates) {
    if (candidates.empty()) return 0;
    std::vector<Material*> left = candidates;
    std::sort(left.begin(), left.end());
    // Sorted and without duplicates, the list can be searched by halves, and erasing a material
    // once removes it for good.
    left.erase(std::unique(left.begin(), left.end()), left.end());
    for (const Model& model : model_table().slots) {
        if (model.polygons == nullptr) continue;
        for (std::int32_t p = 0; p < model.polygon_count && !left.empty(); ++p) {
            const auto at = std::lower_bound(left.begin(), left.end(), model.polygons[p].material);
            if (at != left.end() && *at == model.polygons[p].material) left.erase(at);
        }
    }
    std::int32_t freed = 0;
    for (Material* m : left) {
        if (m == nullptr || material_index_of(m) < 0 || (m->flags & (kMatFree | kMatKept)) != 0) continue;
        material_free(m);
        ++freed;
    }
    return freed;
}

void material_cycle_rewind(Material* m) {
    if (m == nullptr || m->cycle == nullptr) return;
    m->cycle->position = 0.0f;
    // Changes the texture without touching the index, which is sound because a material with a
    // cycle is listed as moving and not filed by its texture.
    if (m->cycle->textures != nullptr && m->cycle->count > 0) m->texture = m->cycle->textures[0];
}

void cycled_materials_each(void (*fn)(Material* material)) {
    if (fn == nullptr) return;
    walk_used([&](Material* m) {
        if ((m->flags & kMatCycled) != 0 && m->cycle != nullptr) fn(m);
        return true;
    });
}

// Both switches act on each cycled material in use: rewind goes back to the first texture, restamp
// zeroes the cycle's stamp.
void cycles_restart(bool rewind, bool restamp) {
    walk_used([&](Material* m) {
        if ((m->flags & kMatCycled) == 0 || m->cycle == nullptr) return true;
        if (rewind) material_cycle_rewind(m);
        if (restamp) m->cycle->stamp = 0;
        return true;
    });
}

// All Material pointers become invalid. The pages are released first because assigning a new table
// over the old one would only drop the page pointers.
void materials_clear() {
    for (Material* page : g_table.pages) release_page(page);
    g_table.pages.clear();
    g_table = MaterialTable{};
    g_sweep_cursor = -1;
    index_forget();
}

// A full sweep in one call: polygons' materials get kMatSweepA and lose kMatSweepB, then unmarked
// slots are freed. A material with kMatSweepB that no polygon uses survives this sweep but loses
// the bit, so the next one frees it unless it is marked again.
std::int32_t materials_sweep() {
    for (const Model& model : model_table().slots) mark_polygons(model, kMatSweepA, kMatSweepB);
    std::int32_t freed = 0;
    // Goes by slot number and not along the used list, since material_free relinks the lists on
    // the way.
    for (std::int32_t i = 0; i < g_table.total; ++i) {
        Material* m = slot(i);
        if (m->flags & (kMatSweepB | kMatSweepA | kMatFree | kMatKept)) {
            m->flags = static_cast<std::uint8_t>(m->flags & ~(kMatSweepA | kMatSweepB));
        } else {
            material_free(m);
            freed += 1;
        }
    }
    return freed;
}

// Spreads a sweep over calls, marking up to n models each time and freeing at the end of the
// round. With 10 models and n of 4, the calls mark 4, 4 and 2, and the third also frees. Until
// then it returns 0. Materials handed out between the calls carry the same mark and survive the
// round.
std::int32_t materials_sweep_step(std::int32_t n) {
    const auto& models = model_table().slots;
    const auto count = static_cast<std::int32_t>(models.size());
    if (g_sweep_cursor == -1) {
        for (std::int32_t i = 0; i < g_table.total; ++i) slot(i)->flags &= static_cast<std::uint8_t>(~kMatReferenced);
        g_sweep_cursor = 0;
    }
    // Reached when there are no models, or when their number fell to the cursor or below between
    // calls. The round is given up without freeing, and the next call starts by clearing the
    // marks.
    if (g_sweep_cursor >= count) {
        g_sweep_cursor = -1;
        return 0;
    }
    if (n <= 0) return 0;
    for (std::int32_t k = 0; k < n && g_sweep_cursor < count; ++k, ++g_sweep_cursor) {
        mark_polygons(models[static_cast<std::size_t>(g_sweep_cursor)], kMatReferenced, 0);
    }
    if (g_sweep_cursor < count) return 0;
    std::int32_t freed = 0;
    for (std::int32_t i = 0; i < g_table.total; ++i) {
        Material* m = slot(i);
        if (m->flags & (kMatFree | kMatReferenced | kMatKept)) {
            m->flags &= static_cast<std::uint8_t>(~kMatReferenced);
        } else {
            material_free(m);
            freed += 1;
        }
    }
    // The loop above has just cleared the marks of the materials it kept, so the next round starts
    // at model 0 and skips the clearing done for -1.
    g_sweep_cursor = 0;
    return freed;
}

std::int32_t materials_in_use() {
    std::int32_t count = 0;
    walk_used([&](Material*) {
        count += 1;
        return true;
    });
    return count;
}

// Replaces the table with the one in the stream: a header of four integers, the slot records, then
// the cycles. Returns the number of slots after rounding up to whole pages, 0 for an empty table,
// or -1 on failure. Material pointers from before the read must not be used afterwards.
std::int32_t materials_read(std::FILE* stream) {
    index_forget();
    FileCheck* check = &model_file_check_record();
    model_file_check_start(check, stream);
    std::int32_t head[4];
    if (!read_bytes(stream, head, sizeof head)) {
        qerr::report(512, kSrcMatl, 0, kBufferError);
        return -1;
    }
    const std::int32_t count = head[0];
    g_table.total = count;
    g_table.used = head[1];
    g_table.free_head = head[2];
    g_table.used_head = head[3];
    if (count == 0) return 0;
    if (count < 0 || !model_file_check(check, stream, static_cast<std::uint64_t>(count) * kMaterialFileBytes,
                                       "the material table")) {
        g_table.total = 0;
        qerr::report(512, kSrcMatl, 0, kBufferError);
        return -1;
    }
    // The pointer is turned into a slot number while its page still exists; below, it becomes the
    // same slot in the new pages.
    const std::int32_t last_index = material_index_of(g_table.last_added);
    for (Material* page : g_table.pages) release_page(page);
    g_table.pages.clear();
    // A table that runs past the file's end fails as its short read would,
    // without first making the pages it claims.
    if (!model_file_holds(check, stream, static_cast<std::uint64_t>(count) * kMaterialFileBytes)) {
        g_table.total = 0;
        g_table.last_added = nullptr;
        return -1;
    }
    // Rounds up, so a count one above a full page takes two pages.
    const std::int32_t page_count = (count + kMaterialsPerPage - 1) / kMaterialsPerPage;
    for (std::int32_t p = 0; p < page_count; ++p) g_table.pages.push_back(new_page());
    const std::int32_t slots = page_count * kMaterialsPerPage;
    g_table.last_added = (last_index >= 0 && last_index < slots)
                             ? &g_table.pages[static_cast<std::size_t>(last_index / kMaterialsPerPage)]
                                             [last_index % kMaterialsPerPage]
                             : nullptr;
    // Flags and links are taken over as stored, so the lists have the saved order. The texture
    // pointer stays null here and is resolved from texture_index in the walk further down.
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint8_t rec[kMaterialFileBytes];
        if (!read_bytes(stream, rec, sizeof rec)) return -1;
        Material* m = &g_table.pages[static_cast<std::size_t>(i / kMaterialsPerPage)][i % kMaterialsPerPage];
        m->alpha = rec[0];
        m->flags = rec[1];
        std::memcpy(&m->rgb16, rec + 2, 2);
        std::memcpy(m->rgb, rec + 4, 12);
        std::memcpy(&m->texture_index, rec + 16, 4);
        std::memcpy(m->floats, rec + 20, 12);
        std::memcpy(&m->soil, rec + 32, 4);
        std::memcpy(&m->cycle_marker, rec + 36, 4);
        std::memcpy(&m->prev, rec + 40, 2);
        std::memcpy(&m->next, rec + 42, 2);
    }
    // Raised before the loop because slot() refuses indices at or past the total.
    g_table.total = slots;
    // The slots that fill up the last page join the front of the free list. Counting down leaves
    // the lowest of them, number count, as the free head.
    for (std::int32_t i = slots - 1; i >= count; --i) {
        Material* m = slot(i);
        m->flags = kMatFree;
        m->prev = -1;
        m->next = static_cast<std::int16_t>(g_table.free_head);
        g_table.free_head = i;
    }
    std::int32_t result = slots;
    // Cycle records follow the slots in the order of the used list, so the walk must take that
    // order and read each cycled material's data in full; a skipped byte would shift all later
    // ones.
    walk_used([&](Material* m) {
        if (m->flags & kMatTextured) {
            m->texture = qimg::slot_at(m->texture_index);
        } else {
            // Without a texture the 16-bit colour is packed again from the float colour, and the
            // stored value is not used.
            m->rgb16 = qvid::pack_rgb16_float(m->rgb);
        }
        if (!(m->flags & kMatCycled)) return true;
        std::uint8_t rec[kCycleFileBytes];
        if (!read_bytes(stream, rec, sizeof rec)) {
            result = -1;
            return false;
        }
        free_cycle(m);  // a damaged used list can visit a slot twice
        auto* cycle = new TextureCycle{};
        // Only the leading 24 bytes come from the file. The texture array pointer is set below,
        // after the count has been checked.
        std::memcpy(cycle, rec, 24);
        m->cycle = cycle;
        const std::uint64_t bytes = cycle->count < 0 ? 0 : static_cast<std::uint64_t>(cycle->count) * 4u;
        if (cycle->count < 0 || !model_file_check(check, stream, bytes, "a material's texture cycle") ||
            !model_file_holds(check, stream, bytes)) {
            // A cycle that runs past the file's end fails as its short read
            // would, without first setting aside the room it claims.
            free_cycle(m);
            m->flags &= static_cast<std::uint8_t>(~kMatCycled);
            qerr::report(512, kSrcMatl, 0, kCycleError);
            result = -1;
            return false;
        }
        // The file holds a 4-byte slot index for each texture, memory a pointer, so the entries
        // are converted one by one. The array starts as nulls, which keeps it valid if a read
        // fails halfway.
        cycle->textures = new qimg::TextureSlot*[static_cast<std::size_t>(cycle->count > 0 ? cycle->count : 1)]{};
        for (std::int32_t t = 0; t < cycle->count; ++t) {
            std::int32_t index;
            if (!read_bytes(stream, &index, 4)) {
                qerr::report(512, kSrcMatl, 0, kCycleError);
                result = -1;
                return false;
            }
            cycle->textures[t] = qimg::slot_at(index);
        }
        return true;
    });
    return result;
}

std::vector<std::string>& soil_names() {
    return g_soils;
}

// Looks up the first word of name without regard to case and gives -1 when it is unknown. "Water
// 2" has a first word of five letters and gives 1 with the initial list; "wat" gives -1, because
// the lengths must agree.
std::int32_t soil_index(const char* name) {
    if (name == nullptr) return -1;
    std::size_t word = 0;
    while (name[word] != '\0' && !std::isspace(static_cast<unsigned char>(name[word]))) ++word;
    for (std::size_t i = 0; i < g_soils.size(); ++i) {
        const std::string& s = g_soils[i];
        if (s.size() == word && strncasecmp(s.c_str(), name, word) == 0) return static_cast<std::int32_t>(i);
    }
    return -1;
}

// Appends the names not yet known, which leaves the soil indices stored in materials valid. Names
// past kMaxSoilNames are dropped.
void soil_names_add(const std::vector<std::string>& names) {
    for (const std::string& n : names) {
        if (soil_index(n.c_str()) >= 0 && !n.empty()) continue;
        if (n.empty() && soil_index("") >= 0) continue;
        if (g_soils.size() >= kMaxSoilNames) return;
        g_soils.push_back(n);
    }
}

// Takes the names from the first list inside the entry's root list. Returns 0 whether or not the
// entry could be loaded.
std::int32_t soil_names_read(const char* entry) {
    qrdr::Node* root = qrdr::load_entry(entry);
    if (root == nullptr) return 0;
    std::vector<std::string> names;
    // Element 0 of a list holds its length, itself included: a value of 4 means items 1 to 3, and
    // a root with more than 1 has at least one item.
    if (root->type == qrdr::kList && root->value.list != nullptr && root->value.list[0].value.i > 1) {
        const qrdr::Node& first = root->value.list[1];
        if (first.type == qrdr::kList && first.value.list != nullptr) {
            const std::int32_t count = first.value.list[0].value.i;
            for (std::int32_t i = 1; i < count; ++i) {
                const qrdr::Node& item = first.value.list[i];
                // Copies the text into a string, since the tree is freed before the names are
                // added. An item that is not text counts as an empty name.
                names.emplace_back(item.type == qrdr::kText && item.value.text ? item.value.text : "");
            }
        }
    }
    qrdr::free_node(root);
    soil_names_add(names);
    return 0;
}

}  // namespace qmod

namespace {
// The check shared by the two setters below: a null material fails silently, one without a cycle
// reports the given text.
int cycle_setter(qmod::Material* m, const char* text) {
    if (m == nullptr) return 0;
    if (m->cycle == nullptr) {
        qerr::report(512, "qModel\\gmod_matl", 0, text);
        return 0;
    }
    return 1;
}
}  // namespace

int SetCycleTextureLoop(qmod::Material* material, std::int32_t loop) {
    if (!cycle_setter(material, "SetCycleTextureLoop:  Texture not cycled")) return 0;
    material->cycle->loop = loop;
    return 1;
}

// Replaces the speed of 15 that material_cycle_create gives a new cycle, so it has to be called
// after that.
int SetCycleTextureSpeed(qmod::Material* material, float speed) {
    if (!cycle_setter(material, "SetCycleTextureSpeed:  Texture not cycled")) return 0;
    material->cycle->speed = speed;
    return 1;
}
