/*
 * Keeps one pool of model slots and fills it from a world stream, each slot owning its point,
 * normal, morph, light and polygon lists. Free slots are chained by index through free_link from
 * g_pool.free_head; model_alloc takes the first and model_free puts one back in front. models_read
 * rebuilds the pool from the stream's table, mends the free chain and then hands the file's slots
 * in order to model_read. The reads share one size check, g_check, which refuses further claims
 * once it has failed. Polygon records name materials by index, so the material table must be
 * filled before the models are read.
 */
#include "draxel/qmodel/model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qmodel/material.h"
#include "draxel/qvideo/surface16.h"

namespace qmod {

namespace {

constexpr char kSrcModel[] = "qModel\\gmod_const";
constexpr char kBufferError[] = "Error reading Draxel Model3D buffer data.";
// Limit on the claims past the file's end that model_file_check lets through for one stream, added
// up in FileCheck::overrun. After one overrunning claim of 40 MiB a second of 30 MiB is refused.
constexpr std::uint64_t kOverrunLimit = 0x4000000;  // 64 MiB

ModelPool g_pool;
// Shared by the list reads below. models_read restarts it, and so does the first check made on a
// different stream.
FileCheck g_check;
// Slots freed by the last models_release_unreferenced call that asked for models; a call for
// materials alone leaves it as it was.
std::int32_t g_release_count = 0;

bool read_bytes(std::FILE* f, void* out, std::size_t n) {
    return n == 0 || std::fread(out, 1, n, f) == n;
}

// The count shares its word with option bits such as kPolyNormals, so it has to be masked out
// before use.
std::uint32_t vertex_count(const Polygon& p) {
    return p.flags & kPolyCountMask;
}

// Frees every list and sets every count to 0.
// One test for the usual slot, which holds no lists.
inline bool holds_lists(const Model& m) {
    // The addresses are ORed so that one comparison covers all six pointers. The polygons' own
    // lists need no test, as they are reached only through m.polygons.
    return (reinterpret_cast<std::uintptr_t>(m.polygons) | reinterpret_cast<std::uintptr_t>(m.points) |
            reinterpret_cast<std::uintptr_t>(m.normals) | reinterpret_cast<std::uintptr_t>(m.morphs) |
            reinterpret_cast<std::uintptr_t>(m.lights) | reinterpret_cast<std::uintptr_t>(m.list_block)) != 0;
}

// Touches the lists and their counts only. Flags, parent_count and free_link keep their values, so
// a caller that wants a blank slot has to clear it afterwards, as model_free does.
void empty_model(Model* m) {
    if (!holds_lists(*m)) {
        // Most slots of a pool hold no lists; the pool is emptied whole on
        // every world read and reset.
        m->polygon_count = m->vertex_count = m->normal_count = m->morph_count = m->light_count = 0;
        return;
    }
    // This comes first, while list_block and its size are still set: polygon_free_lists compares
    // against them to tell a list inside the block from one allocated alone. With the block
    // cleared earlier, addresses inside it would go to delete[].
    if (m->polygons != nullptr) {
        for (std::int32_t i = 0; i < m->polygon_count; ++i) polygon_free_lists(*m, m->polygons[i]);
    }
    // The block comes from malloc in model_read, hence free here and delete[] for the other lists.
    std::free(m->list_block);
    m->list_block = nullptr;
    m->list_block_bytes = 0;
    delete[] m->polygons;
    delete[] m->points;
    delete[] m->normals;
    delete[] m->morphs;
    // Each light owns its point array, so those go before the array of lights that holds their
    // addresses.
    if (m->lights != nullptr) {
        for (std::int32_t i = 0; i < m->light_count; ++i) delete[] m->lights[i].points;
    }
    delete[] m->lights;
    m->polygons = nullptr;
    m->points = m->normals = m->morphs = nullptr;
    m->lights = nullptr;
    m->polygon_count = m->vertex_count = m->normal_count = m->morph_count = m->light_count = 0;
}

// Frees every slot's lists and leaves the pool `size` empty slots, unlinked.
// A slot is plain data, empty when all zero: one clear of the whole table.
void refill_pool(std::size_t size) {
    for (Model& m : g_pool.slots) {
        if (holds_lists(m)) empty_model(&m);
    }
    // The resize can move the slots, so a Model pointer taken before this call must not be used
    // after it. Slots that survive still carry old flags and links, which is why the whole table
    // is cleared. That leaves free_link at 0, not -1, so the caller has to build the free chain
    // anew.
    g_pool.slots.resize(size);
    if (size > 0) std::memset(static_cast<void*>(g_pool.slots.data()), 0, size * sizeof(Model));
}
// Clearing slots with memset, copying file records over them and comparing them by bytes all
// depend on this.
static_assert(std::is_trivially_copyable_v<Model>);

bool in_pool(const Model* m) {
    return !g_pool.slots.empty() && m >= g_pool.slots.data() && m < g_pool.slots.data() + g_pool.slots.size();
}

// Whether `size` bytes from the stream's place lie before the file's end, as
// the check has measured it, with no side effect on the check.
bool all_left_in_file(const FileCheck* check, std::FILE* stream, std::uint64_t size) {
    // A stream the check has not measured, or one it has already refused, answers false, which
    // sends model_read down its list-by-list path. With a length of 1000 and the stream at 900,
    // 100 bytes fit and 101 do not.
    if (check->stream != stream || check->failed) return false;
    const long here = std::ftell(stream);
    return here >= 0 && here <= check->length && size <= static_cast<std::uint64_t>(check->length - here);
}

// Reads count triples of floats after the check; none for a count of 0. A
// list that passes the check as an overrun but runs past the file's end is
// not read: kPastEnd, which the caller takes as it takes a refusal of the
// check, clearing the counts so that no count is left without its list. A
// short read would leave the claimed room set aside (up to 64 MiB) and
// zero-filled past the file's end.
enum class ListRead { kOk, kCheckFailed, kShort, kPastEnd };
template <typename T>
ListRead read_list(std::FILE* f, T*& out, std::uint64_t elements, std::size_t element_bytes,
                   const char* what) {
    if (elements == 0) return ListRead::kOk;
    // The counts come from 32-bit fields and the factors are small, so the 64-bit product cannot
    // wrap.
    const std::uint64_t bytes = elements * element_bytes;
    // The order matters: the first call may let an overrun through and counts it, the second then
    // insists that the bytes are really there and otherwise moves the stream to its end. Nothing
    // is allocated until both agree.
    if (!model_file_check(&g_check, f, bytes, what)) return ListRead::kCheckFailed;
    if (!model_file_holds(&g_check, f, bytes)) return ListRead::kPastEnd;
    const std::size_t n = static_cast<std::size_t>(bytes / sizeof(T));
    // The caller's pointer takes ownership at once, so a short list stays attached to its model
    // and is freed with it.
    out = new T[n];
    // What a short read leaves unread is zero, as a list made zeroed and
    // then read would hold; a whole read fills every byte itself.
    const std::size_t got = std::fread(out, 1, static_cast<std::size_t>(bytes), f);
    if (got == bytes) return ListRead::kOk;
    std::memset(reinterpret_cast<char*>(out) + got, 0, static_cast<std::size_t>(bytes) - got);
    return ListRead::kShort;
}

// A list of `elements` values that lies at `room` in the model's list block,
// where the lists were read from the stream in one piece and in order (a
// model has hundreds of lists of a few bytes each, and a stream read for each
// cost more than the bytes it carried); `room` moves past it. A list reaching
// past `read_end`, where the read stopped, is short, its rest zero, as its
// own read would have left it.
template <typename T>
ListRead take_list(const std::uint8_t* read_end, std::uint8_t*& room, T*& out, std::uint64_t elements) {
    // Lists are packed back to back with no padding, so 4-byte values keep each one aligned from
    // the start of the block.
    static_assert(sizeof(T) == 4);
    if (elements == 0) return ListRead::kOk;
    const auto bytes = static_cast<std::size_t>(elements) * sizeof(T);
    out = reinterpret_cast<T*>(room);
    // The first comparison guards the subtraction: with room already past read_end the difference
    // would be negative and turn huge in the cast. If the read stopped at byte 100, a 12-byte list
    // at byte 96 has only 4 bytes and is short.
    const bool whole = room <= read_end && bytes <= static_cast<std::size_t>(read_end - room);
    room += bytes;
    return whole ? ListRead::kOk : ListRead::kShort;
}

// Answers null when the polygons' indices stay inside the model's lists, otherwise the text for
// model_read's message. A missing point list counts as 0 points, so a polygon with vertices then
// fails.
const char* invalid_reason(const Model* m) {
    const std::uint32_t points = m->points ? static_cast<std::uint32_t>(m->vertex_count) : 0u;
    constexpr const char* kPoint = "polygon names a point past its point list";
    constexpr const char* kNormal = "polygon names a normal past its normal list";
    // Morph entry i belongs to point i, so there may be fewer morphs than points but not more.
    if (m->morph_count > 0 && static_cast<std::uint32_t>(m->morph_count) > points)
        return "morph list is longer than its points";
    // Differs from the old game: the drawing's arrays hold 1024 points and
    // normals; a longer list overran them.
    if (m->vertex_count > kMaxModelPoints || m->normal_count > kMaxModelPoints)
        return "point or normal list is longer than the 1024 the drawing holds";
    if (m->polygons == nullptr) return nullptr;
    for (std::int32_t i = 0; i < m->polygon_count; ++i) {
        const Polygon& p = m->polygons[i];
        const std::uint32_t n = vertex_count(p);
        if (n == 0) continue;
        if (p.vertex_indices == nullptr) return kPoint;
        if (m->normals == nullptr) {
            // Without a normal list a polygon that asks for normals fails at its first vertex. Its
            // point is tested first so that the reason is the one the loop below would give, which
            // also looks at the point before the normal.
            if (p.flags & kPolyNormals) return p.vertex_indices[0] < points ? kNormal : kPoint;
            for (std::uint32_t k = 0; k < n; ++k) {
                if (p.vertex_indices[k] >= points) return kPoint;
            }
            continue;
        }
        for (std::uint32_t k = 0; k < n; ++k) {
            if (p.vertex_indices[k] >= points) return kPoint;
            if (p.flags & kPolyNormals) {
                if (p.normal_indices == nullptr ||
                    p.normal_indices[k] >= static_cast<std::uint32_t>(m->normal_count))
                    return kNormal;
            }
        }
    }
    return nullptr;
}

// A box is three minima followed by three maxima. The point (2, -1, 0.5) turns {0, 0, 0, 1, 1, 1}
// into {0, -1, 0, 2, 1, 1}. The box must already hold a real point or bounds.
void widen(float* box, const float* p) {
    for (int k = 0; k < 3; ++k) {
        box[k] = std::min(box[k], p[k]);
        box[3 + k] = std::max(box[3 + k], p[k]);
    }
}

}  // namespace

// Slots are plain data and free nothing themselves, so their lists have to be freed before the
// vector goes.
ModelPool::~ModelPool() {
    for (Model& m : slots) empty_model(&m);
}

ModelPool& model_table() {
    return g_pool;
}

// Null for an index outside the pool. That includes -1, the end of the free chain, which is how
// model_alloc notices a full pool.
Model* model_by_index(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= g_pool.slots.size()) return nullptr;
    return &g_pool.slots[static_cast<std::size_t>(index)];
}

std::int32_t model_index_of(const Model* model) {
    return in_pool(model) ? static_cast<std::int32_t>(model - g_pool.slots.data()) : -1;
}

// Reads four raw bytes at an offset of the file record, which works because models_read copies
// that record onto the start of the slot. The copy through memcpy puts no alignment demand on the
// offset. A null model gives 0.
std::uint32_t model_field(const Model* model, std::size_t offset) {
    std::uint32_t v = 0;
    if (model != nullptr && offset + 4 <= kModelFileBytes)
        std::memcpy(&v, reinterpret_cast<const char*>(model) + offset, 4);
    return v;
}

// The pool is not grown when it is full, since that would move the slots and break the Model
// pointers already handed out.
Model* model_alloc() {
    Model* m = model_by_index(g_pool.free_head);
    if (m == nullptr) qerr::fatal("Draxel model resource failure: restarting your game usually solves this.");
    // Must come before the slot is reset, which wipes free_link.
    g_pool.free_head = m->free_link;
    *m = Model{};
    m->flags = kModelLighting | kModelFog;
    g_pool.used += 1;
    return m;
}

// Answers 5 for null, 1 while something still counts itself as a parent, and 0 otherwise, also for
// a model outside the pool, which is left untouched. The materials of its polygons are not freed.
int model_free(Model* model) {
    if (model == nullptr) return 5;
    if (model->parent_count != 0) return 1;
    const std::int32_t index = model_index_of(model);
    if (index < 0) return 0;
    // Has to run before the slot is blanked, or the list addresses would be lost and the lists
    // leak.
    empty_model(model);
    *model = Model{};
    // The slot goes to the front of the chain, so the next model_alloc reuses it first.
    model->free_link = g_pool.free_head;
    g_pool.free_head = index;
    g_pool.used -= 1;
    return 0;
}

// Empties each slot whatever its parent_count, keeping the pool's size if it has one. The chain
// then runs through the slots in order: with three slots the links are 1, 2 and -1.
void models_reset() {
    const std::size_t size =
        g_pool.slots.empty() ? static_cast<std::size_t>(kDefaultModelPool) : g_pool.slots.size();
    refill_pool(size);
    for (std::size_t i = 0; i < size; ++i) {
        g_pool.slots[i].free_link = i + 1 < size ? static_cast<std::int32_t>(i + 1) : -1;
    }
    g_pool.used = 0;
    g_pool.free_head = 0;
}

void models_release_unreferenced(bool models, bool materials) {
    if (models) {
        g_release_count = 0;
        static const std::uint8_t kZero[92] = {};
        for (Model& m : g_pool.slots) {
            // Slots with parents stay. A slot whose first 92 bytes are all zero is passed over, so
            // it is neither counted nor pushed onto the free chain again.
            if (m.parent_count != 0 || std::memcmp(&m, kZero, sizeof kZero) == 0) continue;
            if (model_free(&m) == 0) g_release_count += 1;
        }
    }
    if (materials) materials_sweep();
}

std::int32_t models_release_count() {
    return g_release_count;
}

int model_is_animated(const Model* m) {
    if (m == nullptr) return 0;
    // One of these flag bits is enough; the polygons are searched only when none is set.
    if (m->flags & 0x1C) return 1;
    if (m->polygons != nullptr) {
        for (std::int32_t i = 0; i < m->polygon_count; ++i) {
            if (material_is_animated(m->polygons[i].material)) return 1;
        }
    }
    return 0;
}

namespace {

// Copies bytes, so a pointer inside T still names the source's data afterwards and the caller must
// replace it, as model_copy does for the lights.
template <typename T>
T* copy_array(const T* source, std::size_t n) {
    if (source == nullptr || n == 0) return nullptr;
    T* out = new T[n];
    std::memcpy(out, source, sizeof(T) * n);
    return out;
}

// The cycle functions below act on the first polygon's material alone. It is null for a model
// without polygons or when that polygon has none. Other polygons and models may point at the same
// material, and they then show the change too.
Material* first_material(Model* m) {
    return (m != nullptr && m->polygons != nullptr && m->polygon_count > 0) ? m->polygons[0].material
                                                                            : nullptr;
}

}  // namespace

// Copies the lists into separate allocations; list_block stays null, so polygon_free_lists deletes
// each one alone. Materials stay shared with the source unless copy_materials is set, and
// only_animated then limits the copying to animated ones. The new model starts without parents.
Model* model_copy(const Model* source, bool copy_materials, bool only_animated) {
    if (source == nullptr) return nullptr;
    Model* m = model_alloc();
    m->model_type = source->model_type;
    m->facade_mode = source->facade_mode;
    m->flags = source->flags & 0x1F;
    m->morph_factor = source->morph_factor;
    m->scroll[0] = source->scroll[0];
    m->scroll[1] = source->scroll[1];
    m->scroll_stamp = source->scroll_stamp;
    // A count is taken over only together with its list, so the copy never claims entries it does
    // not hold.
    m->vertex_count = source->points ? source->vertex_count : 0;
    m->normal_count = source->normals ? source->normal_count : 0;
    m->morph_count = source->morphs ? source->morph_count : 0;
    m->light_count = source->lights ? source->light_count : 0;
    // A negative count is raised to 0 first, because the cast to size_t would make it enormous.
    m->points = copy_array(source->points, static_cast<std::size_t>(std::max(m->vertex_count, 0)) * 3);
    m->normals = copy_array(source->normals, static_cast<std::size_t>(std::max(m->normal_count, 0)) * 3);
    m->morphs = copy_array(source->morphs, static_cast<std::size_t>(std::max(m->morph_count, 0)) * 3);
    m->lights = copy_array(source->lights, static_cast<std::size_t>(std::max(m->light_count, 0)));
    // The array copy above brought over the source's point addresses. Each gets its own array
    // here, otherwise both models would delete the same one.
    for (std::int32_t i = 0; i < m->light_count; ++i) {
        const ModelLight& from = source->lights[i];
        m->lights[i].points =
            copy_array(from.points, static_cast<std::size_t>(std::max(from.point_count, 0)) * 3);
    }
    const std::int32_t polygons = source->polygons ? source->polygon_count : 0;
    if (polygons > 0) {
        m->polygons = new Polygon[static_cast<std::size_t>(polygons)]{};
        m->polygon_count = polygons;
        // Pairs each source material with its copy, so polygons that shared a material share the
        // copy as well. For polygons using A, B, A, material_create runs twice and the third
        // polygon gets the copy made for the first.
        std::vector<std::pair<Material*, Material*>> replaced;
        for (std::int32_t i = 0; i < polygons; ++i) {
            const Polygon& from = source->polygons[i];
            Polygon& to = m->polygons[i];
            const std::size_t n = vertex_count(from);
            to.flags = (from.flags & kPolyCountMask) | (from.flags & 0x700);
            to.priority = from.priority;
            to.zone = from.zone;
            to.extra = from.extra;
            to.material = from.material;
            if (copy_materials && from.material != nullptr &&
                (!only_animated || material_is_animated(from.material))) {
                Material* made = nullptr;
                for (const auto& r : replaced) {
                    if (r.first == from.material) made = r.second;
                }
                if (made == nullptr) {
                    made = material_create(from.material);
                    replaced.emplace_back(from.material, made);
                }
                to.material = made;
            }
            to.vertex_indices = copy_array(from.vertex_indices, n);
            to.normal_indices = copy_array(from.normal_indices, n);
            // Needs to.material to be set already. The rule matches model_read, which reads
            // texture coordinates only for polygons whose material is textured.
            if (to.material != nullptr && (to.material->flags & kMatTextured))
                to.texcoords = copy_array(from.texcoords, n * 2);
            to.colours = copy_array(from.colours, n * 3);
            // The work list is not copied; it starts at zero with one value a vertex.
            if (n > 0) to.work = new std::uint32_t[n]{};
        }
    }
    return m;
}

// Only a null model is an error. A model whose first polygon has no material is left alone and
// still answers 0.
int model_cycle_create(Model* model, std::int32_t count) {
    if (model == nullptr) {
        std::fprintf(stderr, "%s(%d): ERROR setting model cycle texture. Model 3D pointer is NULL.\n",
                     kSrcModel, 3803);
        return -1;
    }
    if (Material* m = first_material(model)) material_cycle_create(m, count);
    return 0;
}

int model_cycle_loop(Model* model, std::int32_t loop) {
    return model ? SetCycleTextureLoop(first_material(model), loop) : 0;
}

int model_cycle_speed(Model* model, float speed) {
    return model ? SetCycleTextureSpeed(first_material(model), speed) : 0;
}

int model_cycle_add_texture(Model* model, qimg::TextureSlot* texture) {
    return model ? material_cycle_add_texture(first_material(model), texture) : 0;
}

void model_cycle_reset(Model* model) {
    material_cycle_rewind(first_material(model));
}

// Frames wrap at the end of the cycle and negative ones go to the first. With 4 textures, 6 shows
// texture 2, 4 shows texture 0 and -3 shows texture 0. The position is set along with the texture
// so that the two agree.
void model_cycle_set_frame(Model* model, std::int32_t n) {
    Material* m = first_material(model);
    if (m == nullptr || m->cycle == nullptr || m->cycle->count <= 0 || m->cycle->textures == nullptr) return;
    if (n >= m->cycle->count) n %= m->cycle->count;
    if (n < 1) n = 0;
    m->texture = m->cycle->textures[n];
    m->cycle->position = static_cast<float>(n);
}

void model_bounds(Model* model, float* box) {
    model_bounds(model, model->points, model->lights, model->morphs, box);
}

// The counts still come from the model, so lists passed in place of its own must be at least that
// long. Besides filling box it stores the middle and half diagonal in the model. For a
// kModelPoints model the box is input: the caller fills it, and only those two values are derived.
void model_bounds(Model* m, const float* points, const ModelLight* lights, const float* morphs, float* box) {
    if (m->model_type != kModelPoints) {
        bool started = false;
        // The first point sets both corners. Starting from a zeroed box would pull the origin into
        // the bounds of a model that lies away from it.
        auto add = [&](const float* p) {
            if (!started) {
                std::memcpy(box, p, 12);
                std::memcpy(box + 3, p, 12);
                started = true;
            } else {
                widen(box, p);
            }
        };
        if (points != nullptr && m->vertex_count >= 1) {
            add(points);
        } else if (lights != nullptr && m->light_count > 0 && lights[0].points != nullptr &&
                   lights[0].point_count > 0) {
            add(lights[0].points);
        }
        if (started) {
            if (lights != nullptr) {
                for (std::int32_t l = 0; l < m->light_count; ++l) {
                    if (lights[l].points == nullptr) continue;
                    for (std::int32_t k = 0; k < lights[l].point_count; ++k)
                        widen(box, lights[l].points + 3 * k);
                }
            }
            if (points != nullptr) {
                // Starts at 1 because point 0 has already set the box.
                for (std::int32_t i = 1; i < m->vertex_count; ++i) widen(box, points + 3 * i);
            }
            if (morphs != nullptr && points != nullptr && m->morph_count > 0) {
                // Morphs are offsets added to their points, taken here at full strength whatever
                // morph_factor is. The box thus holds both the resting and the fully morphed
                // place, and with them the places in between: x = 2 with an offset of 3 adds 5.
                const std::int32_t n = std::min(m->morph_count, m->vertex_count);
                for (std::int32_t i = 0; i < n; ++i) {
                    float target[3];
                    for (int k = 0; k < 3; ++k) target[k] = points[3 * i + k] + morphs[3 * i + k] * 1.0f;
                    widen(box, target);
                }
            }
        }
        // The box is made symmetric about the origin, using the farthest reach on each axis: -3 to
        // 2 gives 3. The maximum needs no fabs, since when it is negative the minimum is farther
        // out.
        if (m->model_type == kModelFacade) {
            const float x = std::max(std::fabs(box[0]), box[3]);
            const float y = std::max(std::fabs(box[1]), box[4]);
            const float z = std::max(std::fabs(box[2]), box[5]);
            if (m->facade_mode == kFacadeCylindricalY) {
                // The wider of x and z serves for both, so the box still holds the model after any
                // turn about y. Reaches of 3, 2 and 5 give ±5, ±2 and ±5.
                const float r = std::max(x, z);
                const float b[6] = {-r, -y, -r, r, y, r};
                std::memcpy(box, b, sizeof b);
            } else {
                // Turns about any axis are covered by taking the largest reach three times, giving
                // a cube.
                const float r = std::max({x, y, z});
                const float b[6] = {-r, -r, -r, r, r, r};
                std::memcpy(box, b, sizeof b);
            }
        }
    }
    // bbox_diag is half the box's diagonal: sides of 2, 4 and 4 have halves 1, 2 and 2, the
    // squares sum to 9 and the result is about 3.
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
        m->bbox_mid[k] = box[k] + (box[3 + k] - box[k]) * 0.5f;
        const float h = (box[3 + k] - box[k]) * 0.5f;
        sum += h * h;
    }
    m->bbox_diag = qmath::fast_sqrt(sum);
}

FileCheck& model_file_check_record() {
    return g_check;
}

// Measures the file by seeking to its end and back, so the stream's place is unchanged for the
// reads that follow. If the length cannot be had it stays 0, and any claim of bytes then counts as
// an overrun.
void model_file_check_start(FileCheck* check, std::FILE* stream) {
    check->stream = stream;
    check->length = 0;
    check->overrun = 0;
    check->failed = false;
    if (stream == nullptr) return;
    const long here = std::ftell(stream);
    if (here >= 0 && std::fseek(stream, 0, SEEK_END) == 0) {
        const long end = std::ftell(stream);
        check->length = end > 0 ? end : 0;
        std::fseek(stream, here, SEEK_SET);
    }
}

bool model_file_check(FileCheck* check, std::FILE* stream, std::uint64_t size, const char* what) {
    if (check->stream != stream) model_file_check_start(check, stream);
    if (check->failed) return false;
    const long here = std::ftell(stream);
    // An unknown place, or one beyond the measured end, counts as nothing left.
    const std::uint64_t left =
        (here < 0 || here > check->length) ? 0u : static_cast<std::uint64_t>(check->length - here);
    if (size <= left) return true;
    // Testing size alone first keeps the sum from wrapping. The whole claim is added to overrun,
    // not just the part past the end.
    if (size <= kOverrunLimit && check->overrun + size <= kOverrunLimit) {
        check->overrun += size;
        return true;
    }
    // Sticks until the check is restarted. Later calls return at the top, so the message below is
    // printed once and the rest of the stream is refused quietly.
    check->failed = true;
    std::printf(
        "kv3: a model file at byte %ld: %s of %llu bytes, with %llu left in the file, is more than the file "
        "can hold. The rebuild: read the models before it and left this one's rest and any after it empty. "
        "The original game: allocates it and reads on past the file (can run out of memory or crash).\n",
        here, what, static_cast<unsigned long long>(size), static_cast<unsigned long long>(left));
    std::fflush(stdout);
    return false;
}

// Looks at the real bytes only and ignores both the overrun allowance and an earlier refusal.
bool model_file_holds(FileCheck* check, std::FILE* stream, std::uint64_t size) {
    if (check->stream != stream) model_file_check_start(check, stream);
    const long here = std::ftell(stream);
    if (here >= 0 && here <= check->length && size <= static_cast<std::uint64_t>(check->length - here))
        return true;
    // Leaves the stream where a short read would have ended, so reads after this one find nothing.
    std::fseek(stream, 0, SEEK_END);
    return false;
}

// Frees only the lists that were allocated alone; those inside list_block go with the block. The
// block fields of the model must therefore still be valid. A null list lies below the block and
// reaches delete[], which ignores it.
void polygon_free_lists(const Model& model, Polygon& p) {
    const auto block = reinterpret_cast<std::uintptr_t>(model.list_block);
    const auto alone = [&](const void* list) {
        const auto at = reinterpret_cast<std::uintptr_t>(list);
        return block == 0 || at < block || at >= block + model.list_block_bytes;
    };
    if (alone(p.vertex_indices)) delete[] p.vertex_indices;
    if (alone(p.normal_indices)) delete[] p.normal_indices;
    if (alone(p.texcoords)) delete[] p.texcoords;
    if (alone(p.colours)) delete[] p.colours;
    if (alone(p.work)) delete[] p.work;
    // With the pointers cleared, a second call on the same polygon does nothing.
    p.vertex_indices = p.normal_indices = p.work = nullptr;
    p.texcoords = p.colours = nullptr;
}

// Reads the lists in the order the stream holds them: points, normals, morphs, lights, polygons.
// The counts must already be in the slot and its list pointers null. Answers 0, or -1 when a list
// was refused or short.
int model_read(std::FILE* f, Model* m) {
    int result = 0;
    // A refused list was never allocated, so its count is cleared together with those of the lists
    // after it, which are not read either. A short list exists with its rest zeroed and keeps its
    // count.
    auto fail_check = [&](ListRead r) { return r == ListRead::kCheckFailed || r == ListRead::kPastEnd; };
    // Runs once; a break skips the remaining lists but still reaches the check of the indices at
    // the end.
    do {
        ListRead r = ListRead::kOk;
        if (m->vertex_count > 0)
            r = read_list(f, m->points, static_cast<std::uint64_t>(m->vertex_count) * 3, 4, "an array");
        if (r != ListRead::kOk) {
            if (fail_check(r))
                m->polygon_count = m->vertex_count = m->normal_count = m->morph_count = m->light_count = 0;
            result = -1;
            break;
        }
        if (m->normal_count > 0)
            r = read_list(f, m->normals, static_cast<std::uint64_t>(m->normal_count) * 3, 4, "an array");
        if (r != ListRead::kOk) {
            if (fail_check(r)) m->normal_count = m->morph_count = m->light_count = m->polygon_count = 0;
            result = -1;
            break;
        }
        if (m->morph_count > 0)
            r = read_list(f, m->morphs, static_cast<std::uint64_t>(m->morph_count) * 3, 4, "an array");
        if (r != ListRead::kOk) {
            if (fail_check(r)) m->morph_count = m->light_count = m->polygon_count = 0;
            result = -1;
            break;
        }
        if (m->light_count > 0) {
            const std::uint64_t bytes = static_cast<std::uint64_t>(m->light_count) * kModelLightFileBytes;
            if (!model_file_check(&g_check, f, bytes, "a light list") ||
                !model_file_holds(&g_check, f, bytes)) {
                m->light_count = m->polygon_count = 0;
                result = -1;
                break;
            }
            m->lights = new ModelLight[static_cast<std::size_t>(m->light_count)]{};
            bool ok = true;
            for (std::int32_t i = 0; i < m->light_count && ok; ++i)
                ok = read_bytes(f, &m->lights[i], kModelLightFileBytes);
            if (!ok) {
                result = -1;
                break;
            }
            for (std::int32_t i = 0; i < m->light_count && ok; ++i) {
                ModelLight& l = m->lights[i];
                // Rounds to the nearest whole number, 254.6 to 255. Negative, huge and NaN values
                // become 0, because converting them to an unsigned integer is undefined.
                auto comp = [](float c) {
                    const float v = c + 0.5f;
                    return (v >= 0.0f && v < 4.0e9f) ? static_cast<std::uint32_t>(v) : 0u;
                };
                l.packed = qvid::pack_rgb16(comp(l.colour[0]), comp(l.colour[1]), comp(l.colour[2]));
                if (l.point_count <= 0) continue;
                const ListRead lr =
                    read_list(f, l.points, static_cast<std::uint64_t>(l.point_count) * 3, 4, "an array");
                if (fail_check(lr)) {
                    // Lights before this one have their points and keep their counts; this one and
                    // the rest have none.
                    for (std::int32_t k = i; k < m->light_count; ++k) m->lights[k].point_count = 0;
                    m->polygon_count = 0;
                    ok = false;
                }
                if (lr == ListRead::kShort || lr == ListRead::kPastEnd) {
                    qerr::report(512, kSrcModel, 0, "Error reading Draxel Model3D point light data.");
                    ok = false;
                }
            }
            if (!ok) {
                result = -1;
                break;
            }
        }
        if (m->polygon_count > 0) {
            const std::uint64_t bytes = static_cast<std::uint64_t>(m->polygon_count) * kPolygonFileBytes;
            if (!model_file_check(&g_check, f, bytes, "a polygon list") ||
                !model_file_holds(&g_check, f, bytes)) {
                m->polygon_count = 0;
                result = -1;
                break;
            }
            const std::size_t n = static_cast<std::size_t>(m->polygon_count);
            std::unique_ptr<std::uint8_t[]> records(new std::uint8_t[n * kPolygonFileBytes]);
            if (!read_bytes(f, records.get(), n * kPolygonFileBytes)) {
                result = -1;
                break;
            }
            m->polygons = new Polygon[n]{};
            for (std::size_t i = 0; i < n; ++i) {
                // Fields are copied one at a time because the file's record differs from Polygon
                // in layout. The record names its material by table index, which is turned into a
                // pointer here.
                const std::uint8_t* rec = records.get() + i * kPolygonFileBytes;
                Polygon& p = m->polygons[i];
                std::memcpy(&p.flags, rec, 4);
                std::memcpy(&p.priority, rec + 4, 4);
                std::int32_t material;
                std::memcpy(&material, rec + 28, 4);
                std::memcpy(&p.zone, rec + 32, 4);
                p.material = material_by_index(material);
            }
            const auto textured = [](const Polygon& p) {
                return p.material != nullptr && (p.material->flags & kMatTextured);
            };
            // The polygons' lists are checked against the file's end as one:
            // when they all lie in it, each list's own check would pass, and
            // a model has hundreds of them.
            std::uint64_t lists_bytes = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const Polygon& p = m->polygons[i];
                const std::uint64_t nv = vertex_count(p);
                // Each vertex takes one index, perhaps a normal index, perhaps two texture
                // coordinates, and three colour values, 4 bytes each. A textured quad with normals
                // needs 4 * 4 * 7 = 112 bytes, a plain one 64.
                lists_bytes += nv * 4 * (1 + ((p.flags & kPolyNormals) ? 1 : 0) + (textured(p) ? 2 : 0) + 3);
            }
            // When this is false, the loop after the block reads list by list, so the lists before
            // the failing one are still read.
            const bool in_file = all_left_in_file(&g_check, f, lists_bytes);
            if (in_file) {
                // Every list of the model in one block: the lists as the file
                // holds them, read straight in, then each polygon's work list,
                // four bytes a vertex. The lists are 4-byte values (a malloc'd
                // block gets its objects as the bytes are read in).
                const auto total = static_cast<std::size_t>(lists_bytes);
                std::uint64_t work_bytes = 0;
                for (std::size_t i = 0; i < n; ++i)
                    work_bytes += std::uint64_t{4} * vertex_count(m->polygons[i]);
                const auto block_bytes = static_cast<std::size_t>(lists_bytes + work_bytes);
                auto* block =
                    static_cast<std::uint8_t*>(block_bytes > 0 ? std::malloc(block_bytes) : nullptr);
                if (block_bytes > 0 && block == nullptr) throw std::bad_alloc();
                m->list_block = block;
                m->list_block_bytes = block_bytes;
                const std::size_t got = total > 0 ? std::fread(block, 1, total, f) : 0;
                if (got < total) std::memset(block + got, 0, total - got);
                const std::uint8_t* const read_end = block + got;
                std::uint8_t* lists = block;
                // The work lists follow the file's lists. Two plain polygons of 3 and 4 vertices
                // have 112 bytes of lists, so work starts at byte 112 and the block is 140 bytes
                // long.
                std::uint8_t* work = block + static_cast<std::size_t>(lists_bytes);
                for (std::int32_t i = 0; i < m->polygon_count && result == 0; ++i) {
                    Polygon& p = m->polygons[i];
                    const std::uint64_t nv = vertex_count(p);
                    // The order here must match the file and the sum above, since each take_list
                    // call moves the place on for the next list.
                    ListRead lr = take_list(read_end, lists, p.vertex_indices, nv);
                    if (lr == ListRead::kOk && (p.flags & kPolyNormals))
                        lr = take_list(read_end, lists, p.normal_indices, nv);
                    if (lr == ListRead::kOk && textured(p)) lr = take_list(read_end, lists, p.texcoords, nv * 2);
                    if (lr == ListRead::kOk) lr = take_list(read_end, lists, p.colours, nv * 3);
                    if (lr == ListRead::kOk && nv > 0) {
                        std::memset(work, 0, static_cast<std::size_t>(nv * 4));
                        p.work = reinterpret_cast<std::uint32_t*>(work);
                        work += static_cast<std::size_t>(nv * 4);
                    }
                    // Ends the loop. Polygons not reached keep null lists, and the check at the
                    // end empties the model if one of them has vertices.
                    if (lr != ListRead::kOk) result = -1;
                }
            }
            // The path for a model whose lists do not all lie in the file. Each list is its own
            // allocation and list_block stays null.
            for (std::int32_t i = 0; !in_file && i < m->polygon_count && result == 0; ++i) {
                Polygon& p = m->polygons[i];
                const std::uint64_t nv = vertex_count(p);
                ListRead lr = read_list(f, p.vertex_indices, nv, 4, "an array");
                if (lr == ListRead::kOk && (p.flags & kPolyNormals))
                    lr = read_list(f, p.normal_indices, nv, 4, "an array");
                if (lr == ListRead::kOk && textured(p)) lr = read_list(f, p.texcoords, nv * 2, 4, "an array");
                if (lr == ListRead::kOk) lr = read_list(f, p.colours, nv * 3, 4, "an array");
                if (lr == ListRead::kOk && nv > 0) p.work = new std::uint32_t[nv]{};
                // The polygon's lists must be freed here: lowering the count to i puts it out of
                // empty_model's reach. A short list leaves the polygon counted, so its lists are
                // freed with the model.
                if (fail_check(lr)) {
                    polygon_free_lists(*m, p);
                    m->polygon_count = i;
                }
                if (lr != ListRead::kOk) result = -1;
            }
        }
    } while (false);
    // Runs after failed reads too. Emptying the model does not change the result, so a model read
    // whole but with a bad index still answers 0.
    if (const char* reason = invalid_reason(m)) {
        std::printf(
            "kv3: a model file at byte %ld: a model whose %s. The rebuild: left this model empty. The "
            "original "
            "game: reads past the model's own lists when it draws or tests it (can crash).\n",
            std::ftell(f), reason);
        std::fflush(stdout);
        empty_model(m);
    }
    return result;
}

// Walks the free chain instead of using g_pool.used: 10 slots with 3 on the chain give 7. The walk
// stops after as many steps as there are slots, so a chain that loops cannot hang it.
std::int32_t models_in_use() {
    const auto slots = static_cast<std::int32_t>(g_pool.slots.size());
    std::int32_t free = 0;
    for (std::int32_t i = g_pool.free_head; i >= 0 && i < slots && free < slots;
         i = g_pool.slots[static_cast<std::size_t>(i)].free_link)
        free += 1;
    return slots - free;
}

// The stream starts with the slot count, the used count and the first free slot, then the table of
// records, then the lists of each slot in order. Answers the number of slots in the file, or -1
// when the table cannot be read.
std::int32_t models_read(std::FILE* f) {
    std::int32_t head[3];
    if (!read_bytes(f, head, sizeof head)) {
        qerr::report(512, kSrcModel, 0, kBufferError);
        return -1;
    }
    g_pool.used = head[1];
    g_pool.free_head = head[2];
    const std::int32_t count = head[0];
    if (count == 0) {
        refill_pool(0);
        return 0;
    }
    // Restarted explicitly, because model_file_check does so only for a different stream and would
    // otherwise carry an earlier failure or overrun into this read.
    model_file_check_start(&g_check, f);
    // A negative count is caught before the cast, which would make it enormous.
    if (count < 0 || !model_file_check(&g_check, f, static_cast<std::uint64_t>(count) * kModelFileBytes,
                                       "the model table")) {
        qerr::report(512, kSrcModel, 0, kBufferError);
        return -1;
    }
    const std::size_t n = static_cast<std::size_t>(count);
    // A table that runs past the file's end fails as its short read would,
    // without first setting aside the room it claims.
    if (!model_file_holds(&g_check, f, static_cast<std::uint64_t>(n) * kModelFileBytes)) {
        qerr::report(512, kSrcModel, 0, kBufferError);
        return -1;
    }
    // The table is read aside, so the old slots keep their lists until the new table has arrived
    // whole.
    std::unique_ptr<std::uint8_t[]> records(new std::uint8_t[n * kModelFileBytes]);
    if (!read_bytes(f, records.get(), n * kModelFileBytes)) {
        qerr::report(512, kSrcModel, 0, kBufferError);
        return -1;
    }
    // Differs from the old game: the pool keeps room for the models made at
    // run time beyond the file's slots, so the first crater cannot find it full.
    refill_pool(n + kRunTimeModelRoom);
    // Only the file's part of a slot is overwritten; the fields beyond it stay zero from
    // refill_pool.
    for (std::size_t i = 0; i < n; ++i)
        std::memcpy(&g_pool.slots[i], records.get() + i * kModelFileBytes, kModelFileBytes);
    // Differs from the old game: the file's free list is kept only while its
    // links stay inside the file's slots without a loop; the extra room is
    // chained in front of it.
    {
        std::vector<bool> seen(n, false);
        // Points at the link itself, not at the slot, so a bad link can be cut where it stands.
        // With head 1, slot 1 leading to 2 and slot 2 back to 1, the link in slot 2 becomes -1 and
        // both slots stay free.
        std::int32_t* link = &g_pool.free_head;
        while (*link != -1) {
            if (*link < 0 || static_cast<std::size_t>(*link) >= n || seen[static_cast<std::size_t>(*link)]) {
                *link = -1;
                break;
            }
            seen[static_cast<std::size_t>(*link)] = true;
            link = &g_pool.slots[static_cast<std::size_t>(*link)].free_link;
        }
    }
    // Runs downwards so that the added slots are handed out in rising order. With 3 file slots and
    // room for 2 more, slot 4 links to the old head, slot 3 to 4, and the head becomes 3.
    for (std::size_t i = n + kRunTimeModelRoom; i-- > n;) {
        g_pool.slots[i].free_link = g_pool.free_head;
        g_pool.free_head = static_cast<std::int32_t>(i);
    }
    for (std::size_t i = 0; i < n; ++i) {
        Model& m = g_pool.slots[i];
        // The stored addresses are the writer's; the lists are ours.
        m.polygons = nullptr;
        m.points = m.normals = m.morphs = nullptr;
        m.lights = nullptr;
        m.list_block = nullptr;
        m.list_block_bytes = 0;
        // A failed model does not end the loop, so the slots after it are visited too. Once
        // g_check has refused a claim, their lists are refused as well and the counts cleared.
        model_read(f, &m);
    }
    return count;
}

}  // namespace qmod
