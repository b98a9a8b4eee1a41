// The decal client: settings, crater and quicksand builds, the mark list.

#include "draxel/qdeclient/declient.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "draxel/qerror/qerr.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qutil/game_rand.h"

namespace qdec {

namespace {

// Reads the decal settings, builds craters and quicksand pits as patches in the world's ground,
// and keeps a byte record of each mark. init comes first: it stores the world, the default records
// and the texture table that builds draw on. A build then passes through an optional filter, is
// fitted into one ground cell and tested against its neighbours, clipped, meshed and handed to the
// geometry hooks; only after that are features, marks and nodes recorded. Marks also arrive as
// bytes through mark_add, and marks_each gives both sorts back. All of this shares one file-level
// client state, and the world is reached only through the hooks.
constexpr const char* kInit = "qdec_init";
constexpr const char* kCrater = "qdec_crater";
constexpr const char* kQsand = "qdec_qsand";
constexpr float kTwoPi = 6.28318530718f;
// Widens an earlier feature's rectangle on all four sides in the overlap test. A feature spanning
// x 10 to 20 still blocks a rim starting at x 25, but not one starting at 25.5.
constexpr float kOverlapMargin = 5.0f;

Geometry g_geometry;
Filters g_filters;
CraterAnimationHook g_animation_hook = nullptr;
Client g_client;

// A key's value taken as the reader gives it: the first item of a list, a
// whole number's 32 bits unconverted.
const qrdr::Node* value_of(const qrdr::Node* block, const char* key) {
    const qrdr::Node* v = block != nullptr ? qrdr::find_value(block, key) : nullptr;
    // Item 0 of a list holds a count that includes itself, so the first real item is at index 1
    // and exists only when the count is 2 or more. An empty list gives null.
    if (v != nullptr && v->type == qrdr::kList)
        v = v->value.list[0].value.i >= 2 ? &v->value.list[1] : nullptr;
    return v;
}

// Both number kinds are read through the same four bytes, so a whole 2 arrives as the float with
// bit pattern 2, a tiny value, and not as 2.0. On false, out is left untouched, which is how
// callers keep their defaults.
bool raw_float(const qrdr::Node* v, float* out) {
    if (v == nullptr || (v->type != qrdr::kWhole && v->type != qrdr::kDecimal)) return false;
    std::memcpy(out, &v->value.i, sizeof *out);
    return true;
}

// The text is the node's own and not a copy, so it must be used before the tree is freed.
const char* text_of(const qrdr::Node* v) {
    return v != nullptr && v->type == qrdr::kText ? v->value.text : nullptr;
}

// The count includes item 0 itself: a list of three items gives 4, and loops run from 1 while i is
// below it. Anything that is not a list gives 0.
std::int32_t count_of(const qrdr::Node* list) {
    return list != nullptr && list->type == qrdr::kList ? list->value.list[0].value.i : 0;
}

// Indices start at 1. A bad index, a null or a non-list gives null, so lookups can be chained
// without tests between them.
const qrdr::Node* item(const qrdr::Node* list, std::int32_t i) {
    return i >= 1 && i < count_of(list) ? &list->value.list[i] : nullptr;
}

// The lower bound keeps the step angle's division away from zero and leaves enough points for a
// polygon.
bool sane_points(std::int32_t points) {
    return points >= 3 && points <= kMaxRimPoints;
}

// Differs from the old game: a rim of fewer than 3 or more than the cap of
// points, or a radius or depth that is no finite number, made broken or huge
// patches; such values are refused with one line.
void read_shape(const qrdr::Node* block, const char* name, MarkRecord* r) {
    // Read into a local, so that a refused number never reaches the record and the earlier value
    // stands.
    std::int32_t points = r->points;
    if (qrdr::get_int(block, "POINTS", &points)) {
        if (sane_points(points)) {
            r->points = points;
        } else {
            std::fprintf(stderr, "kv3: decals: declient.qrd: %s POINTS %d refused (3 to %d)\n", name, points,
                         kMaxRimPoints);
        }
    }
    raw_float(value_of(block, "SLOPE"), &r->slope);
    for (const auto& [key, field] : {std::pair{"DEPTH", &r->depth}, std::pair{"RADIUS", &r->radius}}) {
        float v = 0;
        if (!raw_float(value_of(block, key), &v)) continue;
        if (std::isfinite(v)) {
            *field = v;
        } else {
            std::fprintf(stderr, "kv3: decals: declient.qrd: %s %s is not a finite number; refused\n", name,
                         key);
        }
    }
}

// Sets added when the material is new but never clears it, so one flag can gather the result of
// many calls.
void* material_for(const char* name, bool* added) {
    if (name == nullptr || g_geometry.texture_material == nullptr) return nullptr;
    bool fresh = false;
    void* m = g_geometry.texture_material(name, &fresh);
    if (fresh) *added = true;
    return m;
}

void* animation_for(const char* name) {
    return name != nullptr && g_geometry.find_animation != nullptr ? g_geometry.find_animation(name)
                                                                   : nullptr;
}

// Appends four bytes in the machine's own byte order; v must point to an object of at least that
// size.
void put32(std::vector<std::uint8_t>& out, const void* v) {
    const auto* b = static_cast<const std::uint8_t*>(v);
    out.insert(out.end(), b, b + 4);
}

// Materials are written as indices, since a pointer means nothing outside this process. The second
// index makes a quicksand record 44 bytes against a crater's 40 and moves all that follows it by
// 4. crater_mark_place and mark_add read by fixed offsets, so a change of order here must be made
// there too.
std::vector<std::uint8_t> mark_data(const MarkRecord& r, bool quicksand) {
    std::vector<std::uint8_t> d;
    put32(d, &r.flags);
    put32(d, &r.points);
    const std::int32_t first = material_index(r.material);
    put32(d, &first);
    if (quicksand) {
        const std::int32_t second = material_index(r.second_material);
        put32(d, &second);
    }
    put32(d, &r.slope);
    put32(d, &r.depth);
    put32(d, &r.radius);
    for (const float& c : r.centre) put32(d, &c);
    const std::uint32_t zero = 0;
    put32(d, &zero);
    return d;
}

void fail(const char* source, std::int32_t line, const char* message) {
    qerr::report(256, source, line, message);
}

// Ground-plane box with the smaller corner first. A Cell differs: its z0 is the high z edge, and
// its depth runs down from there.
struct Rect {
    float x0, z0, x1, z1;
};

// The rim must not be empty, as the box starts from its first point. place makes at least three
// points, and build checks for three again after clipping.
Rect bounds(const std::vector<Point>& rim) {
    Rect r{rim[0].x, rim[0].z, rim[0].x, rim[0].z};
    for (const Point& p : rim) {
        r.x0 = std::min(r.x0, p.x);
        r.x1 = std::max(r.x1, p.x);
        r.z0 = std::min(r.z0, p.z);
        r.z1 = std::max(r.z1, p.z);
    }
    return r;
}

void register_feature(void* node, const Cell& cell, std::int32_t kind, const Rect& r) {
    // The order of the four numbers is the one place indexes in its overlap test: 0 and 2 for x, 1
    // and 3 for z.
    g_client.features.push_back({node, cell.handle, kind, {r.x0, r.z0, r.x1, r.z1}});
}

// Places the rim in its cell and tests the neighbours; false when it cannot be
// placed (reported by the caller).
bool place(MarkRecord* r, Cell* cell, std::vector<Point>* rim, Rect* rect) {
    // Repeated here although the settings were checked, because the caller or a filter may have
    // changed the record since.
    if (!sane_points(r->points) || !std::isfinite(r->radius) || !std::isfinite(r->depth)) return false;
    if (g_geometry.cell_at == nullptr ||
        !g_geometry.cell_at(g_client.world, r->centre[0], r->centre[2], cell)) {
        return false;
    }
    if (cell->features >= cell->max_features) return false;
    const float rad = r->radius;
    // References into the record: the shifts below move the caller's centre, so the mesh, the
    // stored mark and the animation all use the moved position.
    float& x = r->centre[0];
    float& z = r->centre[2];
    const float far_x = cell->x0 + cell->width;
    const float far_z = cell->z0 - cell->depth;
    // A rim that crosses a cell edge is pushed back to one unit inside it. In a cell from x 0 to
    // 100, a centre at 95 with radius 10 reaches 105, so it moves by 6 to 89 and the rim ends at
    // 99.
    if (x + rad > far_x) x -= (x + rad - far_x) + 1;
    if (x - rad < cell->x0) x += (cell->x0 - (x - rad)) + 1;
    if (z - rad < far_z) z += (far_z - (z - rad)) + 1;
    if (z + rad > cell->z0) z -= (z + rad - cell->z0) + 1;
    rim->clear();
    // The first point lies on the +z side and the next ones turn towards +x; four points give +z,
    // +x, -z, -x. The mesh builders rely on this order around the rim. All points start at the
    // centre's height.
    float a = 0;
    const float step = kTwoPi / static_cast<float>(r->points);
    for (std::int32_t i = 0; i < r->points; ++i) {
        rim->push_back({x + rad * std::sin(a), r->centre[1], z + rad * std::cos(a)});
        a += step;
    }
    *rect = bounds(*rim);
    for (const Feature& f : g_client.features) {
        // Only craters and quicksand in the same cell can block; other kinds of feature are passed
        // over.
        if (f.cell != cell->handle || (f.kind != kMarkCrater && f.kind != kMarkQuicksand)) continue;
        const bool overlap = f.rect[0] - kOverlapMargin <= rect->x1 &&
                             rect->x0 <= f.rect[2] + kOverlapMargin &&
                             f.rect[1] - kOverlapMargin <= rect->z1 && rect->z0 <= f.rect[3] + kOverlapMargin;
        if (overlap) return false;
    }
    return true;
}

// Texture coordinates map the square of side 2 * radius around the centre onto 0 to uv_scale, so
// the centre itself gets half the scale. A zero radius gives 0 instead of a division by zero.
PatchVertex vertex(const Point& p, const MarkRecord& r, float uv_scale, bool coloured) {
    PatchVertex v;
    v.position[0] = p.x;
    v.position[1] = p.y;
    v.position[2] = p.z;
    const float span = 2 * r.radius;
    v.uv[0] = span != 0 ? (p.x - r.centre[0] + r.radius) * uv_scale / span : 0;
    v.uv[1] = span != 0 ? (p.z - r.centre[2] + r.radius) * uv_scale / span : 0;
    if (coloured && g_geometry.ground_colour != nullptr) {
        float rgb[3];
        // When the hook finds no colour, the vertex keeps the one it was constructed with.
        if (g_geometry.ground_colour(v.position, rgb)) std::memcpy(v.colour, rgb, sizeof rgb);
    }
    return v;
}

// The pit: slopes from the rim to the inner ring and the floor.
Patch pit(const std::vector<Point>& rim, const MarkRecord& r, void* material, float uv_scale, bool coloured) {
    // Vertex layout for n rim points: 0 to n-1 the rim, n to 2n-1 the inner ring, 2n the floor
    // point. The triangle indices below depend on it.
    Patch p;
    p.material = material;
    p.coloured = coloured;
    const auto n = static_cast<std::int32_t>(rim.size());
    const float* c = r.centre;
    for (const Point& q : rim) p.vertices.push_back(vertex(q, r, uv_scale, coloured));
    for (const Point& q : rim) {
        // Halfway between rim point and centre, then 1.5 depths down; the floor lies 2 depths
        // below the centre. With level ground at 0 and depth 4, the ring is at -6 and the floor at
        // -8.
        const Point inner{(c[0] + q.x) / 2, (c[1] + q.y) / 2 - 1.5f * r.depth, (c[2] + q.z) / 2};
        p.vertices.push_back(vertex(inner, r, uv_scale, coloured));
    }
    p.vertices.push_back(vertex({c[0], c[1] - 2 * r.depth, c[2]}, r, uv_scale, coloured));
    const std::int32_t floor = 2 * n;
    for (std::int32_t i = 0; i < n; ++i) {
        // The modulo closes the ring. With n = 8 and i = 7, j is 0 and the triangles are 7 0 8, 7
        // 8 15 and 16 15 8.
        const std::int32_t j = (i + 1) % n;
        // The quad (P_i, P_i+1, Q_i+1, Q_i) as two triangles, then the floor.
        for (std::int32_t k : {i, j, n + j, i, n + j, n + i, floor, n + i, n + j}) p.triangles.push_back(k);
    }
    return p;
}

// The sand surface: a fan from the hit point over the rim, with the pit's
// inner ring's coordinates.
Patch sand(const std::vector<Point>& rim, const MarkRecord& r, void* material) {
    Patch p;
    p.material = material;
    p.coloured = false;
    const auto n = static_cast<std::int32_t>(rim.size());
    const float* c = r.centre;
    PatchVertex centre;
    centre.position[0] = c[0];
    centre.position[1] = c[1];
    centre.position[2] = c[2];
    // The middle of the 4.5 texture span, the value vertex would work out for the centre.
    centre.uv[0] = centre.uv[1] = 2.25f;
    p.vertices.push_back(centre);
    for (const Point& q : rim) {
        PatchVertex v = vertex(q, r, 4.5f, false);
        // Each rim vertex borrows the coordinates of the point halfway to the centre, so the
        // texture is stretched to twice its size in the pit. A rim point at centre x + radius gets
        // 3.375 instead of 4.5. The height is 0 because only x and z enter the coordinates.
        const Point inner{(c[0] + q.x) / 2, 0, (c[2] + q.z) / 2};
        const PatchVertex at = vertex(inner, r, 4.5f, false);
        v.uv[0] = at.uv[0];
        v.uv[1] = at.uv[1];
        p.vertices.push_back(v);
    }
    for (std::int32_t i = 0; i < n; ++i) {
        // Vertex 0 is the centre, so rim points are shifted by one. With n = 8 the last triangle
        // is 0 8 1.
        for (std::int32_t k : {0, 1 + i, 1 + (i + 1) % n}) p.triangles.push_back(k);
    }
    return p;
}

// Swaps in a finer or coarser tolerance for one build; the destructor puts back the value the hook
// returned, on failed returns as well.
struct Tolerance {
    float before = 0;
    Tolerance() {
        if (g_geometry.set_tolerance != nullptr) before = g_geometry.set_tolerance(0.005f);
    }
    ~Tolerance() {
        if (g_geometry.set_tolerance != nullptr) g_geometry.set_tolerance(before);
    }
};

// Returns 0, or -1 after reporting the step that failed. The record is changed on the way: place
// may move its centre, and quicksand gets its final materials written in.
std::int32_t build(MarkRecord* r, bool quicksand) {
    const char* source = quicksand ? kQsand : kCrater;
    const char* what = quicksand ? "quick sand" : "crater";
    // Line numbers given to the error report for a failed placement, clip and tessellation, in
    // that order.
    const std::int32_t lines[3] = {quicksand ? 129 : 147, quicksand ? 146 : 203, quicksand ? 161 : 218};
    char message[96];
    Tolerance tolerance;
    const TextureEntry* entry = nullptr;
    if ((r->flags & kTexturedFlags) == kTexturedFlags && !quicksand) {
        // Entry 0 is the default, used when no terrain matches. The table must not be empty here,
        // which crater_build checks. Without all the texture flags, entry stays null and the
        // crater has neither material nor animation.
        entry = &g_client.textures.front();
        for (const TextureEntry& e : g_client.textures) {
            // The null test keeps entries without a terrain material from matching a record whose
            // own material is null.
            if (e.terrain != nullptr && e.terrain == r->material) {
                entry = &e;
                break;
            }
        }
    }
    Cell cell;
    std::vector<Point> rim;
    Rect rect{};
    if (!place(r, &cell, &rim, &rect)) {
        std::snprintf(message, sizeof message, "Failed to instance %s: Build Failed", what);
        fail(source, lines[0], message);
        return -1;
    }
    // The hook gets the rim itself and may alter it. Fewer than three points left enclose no area,
    // so that counts as a failed clip.
    if (g_geometry.clip_patch == nullptr ||
        !g_geometry.clip_patch(g_client.world, r->centre, r->radius, &rim) || rim.size() < 3) {
        std::snprintf(message, sizeof message, "Failed to instance %s: Clip Failed", what);
        fail(source, lines[1], message);
        return -1;
    }
    // Taken again because clipping may have changed the rim; later builds are tested against this
    // box.
    rect = bounds(rim);
    const std::int32_t kind = quicksand ? kMarkQuicksand : kMarkCrater;
    // The features are registered only once every node was made, and the nodes
    // of a build that fails are taken out again, so that it leaves nothing behind.
    std::vector<void*> made;
    const auto fail_tessellation = [&] {
        if (g_geometry.delete_patch != nullptr) {
            for (void* node : made) g_geometry.delete_patch(g_client.world, node);
        }
        std::snprintf(message, sizeof message, "Failed to instance %s: Tesselation Failed", what);
        fail(source, lines[2], message);
        return -1;
    };
    const auto make = [&](const Patch& patch) {
        void* node =
            g_geometry.make_patch != nullptr ? g_geometry.make_patch(g_client.world, cell, patch) : nullptr;
        if (node != nullptr) made.push_back(node);
        return node != nullptr;
    };
    if (!quicksand) {
        if (!make(pit(rim, *r, entry != nullptr ? entry->material : nullptr, 1.0f, true)))
            return fail_tessellation();
    } else {
        const bool textured = (r->flags & kTexturedFlags) == kTexturedFlags;
        void* sand_material =
            textured ? (r->material != nullptr ? r->material : g_client.sand_material) : nullptr;
        void* pit_material =
            textured ? (r->second_material != nullptr ? r->second_material : g_client.pit_material) : nullptr;
        // Written back before mark_data runs, so the mark holds the materials really used,
        // defaults included, or -1 for both when untextured.
        r->material = sand_material;
        r->second_material = pit_material;
        // The pit is made first and the sand is skipped if it fails. If the sand fails, made
        // already holds the pit, which is then taken out.
        if (!make(pit(rim, *r, pit_material, 4.5f, false)) || !make(sand(rim, *r, sand_material))) {
            return fail_tessellation();
        }
    }
    // Quicksand registers two features with the same box, one for the pit and one for the sand.
    for (void* node : made) register_feature(node, cell, kind, rect);
    g_client.marks.push_back({kind, mark_data(*r, quicksand)});
    g_client.nodes.insert(g_client.nodes.end(), made.begin(), made.end());
    if (g_geometry.commit != nullptr) g_geometry.commit(g_client.world);
    // entry is null for quicksand, so only a textured crater can start an animation.
    if (entry != nullptr && entry->animation != nullptr && g_animation_hook != nullptr) {
        g_animation_hook(entry->animation, r->centre);
    }
    return 0;
}

}  // namespace

// Gives the table itself, so hooks are installed by writing to its members. The code here tests
// each hook for null before calling it.
Geometry& geometry() {
    return g_geometry;
}

Filters& filters() {
    return g_filters;
}

CraterAnimationHook& crater_animation_hook() {
    return g_animation_hook;
}

Client& client() {
    return g_client;
}

void* world_node() {
    return g_client.world;
}

// -1 stands for no material, and also for a missing hook.
std::int32_t material_index(void* material) {
    if (material == nullptr || g_geometry.material_index == nullptr) return -1;
    return g_geometry.material_index(material);
}

// Fails only on a null world; a missing settings file leaves the defaults in force. A second call
// rebuilds the settings and textures but keeps the marks, nodes and features until reset.
std::int32_t init(void* world) {
    if (world == nullptr) {
        qerr::report(512, kInit, 66, "Failed to DEClient: world node is NULL.");
        return -1;
    }
    Client& c = g_client;
    c.world = world;
    qrdr::Node* root = qrdr::load_entry("declient.qrd");
    if (root == nullptr) qerr::report(256, kInit, 83, "Failed to read (declient.qrd), using defaults");
    // Differs from the old game: the generator is seeded from the game's seed
    // source, never from the wall clock, so a fixed seed repeats the craters.
    if (g_geometry.seed_source != nullptr) korv3::game_srand(g_geometry.seed_source());

    bool added = false;
    const qrdr::Node* crater = root != nullptr ? qrdr::find_value(root, "CRATER") : nullptr;
    c.crater = MarkRecord{};
    read_shape(crater, "CRATER", &c.crater);
    const char* default_anim = text_of(value_of(crater, "DEFAULT_ANIM"));
    c.textures.clear();
    // Pushed first, and even without settings, because build falls back on the front entry and
    // crater_build refuses an empty table.
    c.textures.push_back({nullptr, material_for(text_of(value_of(crater, "DEFAULT_TEXTURE")), &added),
                          animation_for(default_anim)});
    const qrdr::Node* pairs = crater != nullptr ? qrdr::find_value(crater, "TEXTURE_ANIM") : nullptr;
    // Walks pairs of terrain name and texture list. Two pairs give a count of 5 and i takes 1 and
    // 3; a last name without a partner is dropped.
    for (std::int32_t i = 1; i + 1 < count_of(pairs); i += 2) {
        const char* terrain = text_of(item(pairs, i));
        const qrdr::Node* what = item(pairs, i + 1);
        const char* texture = text_of(item(what, 1));
        // A count of 3 means that both a texture and an animation are given; with a texture alone
        // the default animation is used.
        const char* anim = count_of(what) >= 3 ? text_of(item(what, 2)) : default_anim;
        c.textures.push_back(
            {material_for(terrain, &added), material_for(texture, &added), animation_for(anim)});
    }

    const qrdr::Node* sand_block = root != nullptr ? qrdr::find_value(root, "QUICK_SAND") : nullptr;
    c.quicksand = quicksand_defaults();
    // The block's presence alone turns quicksand on, even when it holds no values.
    c.quicksand_on = sand_block != nullptr;
    c.sand_material = c.pit_material = nullptr;
    c.sand_texture_count = 0;
    c.sand_speed = 0;
    if (sand_block != nullptr) {
        read_shape(sand_block, "QUICK_SAND", &c.quicksand);
        const qrdr::Node* list = qrdr::find_value(sand_block, "DEFAULT_TEXTURE");
        std::vector<const char*> names;
        if (list != nullptr && list->type == qrdr::kList) {
            // Item 1 is the speed, so the names start at item 2. Items that are not text are
            // skipped and do not count.
            raw_float(item(list, 1), &c.sand_speed);
            for (std::int32_t i = 2; i < count_of(list); ++i) {
                if (const char* name = text_of(item(list, i))) names.push_back(name);
            }
        }
        c.sand_texture_count = static_cast<std::int32_t>(names.size());
        if (!names.empty()) {
            // Needed only as an argument: added is set below whatever these calls report.
            bool fresh = false;
            // Cycling takes at least two names and the hook; otherwise the first name serves
            // alone. The pit uses the first name in either case.
            c.sand_material =
                names.size() > 1 && g_geometry.cycle_material != nullptr
                    ? g_geometry.cycle_material(names.data(), c.sand_texture_count, c.sand_speed)
                    : material_for(names[0], &fresh);
            c.pit_material = material_for(names[0], &fresh);
            if (g_geometry.set_material_mode != nullptr) {
                g_geometry.set_material_mode(c.sand_material, 3);
                g_geometry.set_material_mode(c.pit_material, 0);
            }
            added = true;
        } else {
            qerr::report(256, kInit, 236, "Quick sand will NOT be textured");
        }
    }
    // One refresh after all the materials, instead of one for each.
    if (added && g_geometry.refresh_textures != nullptr) g_geometry.refresh_textures();
    // The texture and animation names point into this tree, so it can go only after their last
    // use.
    if (root != nullptr) qrdr::free_node(root);
    return 0;
}

void crater_begin(MarkRecord* record) {
    if (record != nullptr) *record = g_client.crater;
}

void quicksand_begin(MarkRecord* record) {
    if (record != nullptr) *record = g_client.quicksand;
}

// Refuses before init and after reset, when the texture table is empty. The filter sees the record
// before it is built, and its 0 stops the build without a report.
std::int32_t crater_build(MarkRecord* record) {
    if (record == nullptr || g_client.textures.empty()) return -1;
    if (g_filters.crater != nullptr && g_filters.crater(record) == 0) return -1;
    return build(record, false);
}

std::int32_t quicksand_build(MarkRecord* record) {
    if (record == nullptr || !g_client.quicksand_on) return -1;
    if (g_filters.quicksand != nullptr && g_filters.quicksand(record) == 0) return -1;
    return build(record, true);
}

// Visits marks in the order they were added. A visitor must not build or add marks, since growth
// of the list would break the loop, and the bytes it gets belong to the list.
void marks_each(MarkVisitor crater, MarkVisitor quicksand, void* user) {
    for (const Mark& m : g_client.marks) {
        MarkVisitor v = m.kind == kMarkCrater ? crater : quicksand;
        if (v != nullptr) v(m.data.data(), m.data.size(), user);
    }
}

bool crater_mark_place(const void* data, std::size_t size, float centre[3], float* radius) {
    if (data == nullptr || size != kCraterDataSize || centre == nullptr || radius == nullptr) return false;
    // The crater's bytes as mark_data lays them: flags, rim points, material,
    // slope, depth, radius, centre.
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Five words of four bytes come before the radius, hence offset 20. memcpy is used because the
    // bytes need not be aligned for a float.
    std::memcpy(radius, bytes + 20, 4);
    std::memcpy(centre, bytes + 24, 12);
    return true;
}

// Only records the mark: no patch is made and no feature registered, so it plays no part in the
// overlap test of later builds.
bool mark_add(std::int32_t kind, const void* data, std::size_t size) {
    if (kind != kMarkCrater && kind != kMarkQuicksand) return false;
    const std::size_t want = kind == kMarkCrater ? kCraterDataSize : kQuicksandDataSize;
    // Differs from the old game: a peer's mark is checked before it is kept:
    // its size, its rim points and its radius and depth.
    if (data == nullptr || size != want) {
        std::fprintf(stderr, "kv3: decals: a mark of kind %d with %zu bytes refused (%zu expected)\n", kind,
                     size, want);
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::int32_t points = 0;
    float depth = 0;
    float radius = 0;
    // Quicksand's second material index pushes the depth from 16 to 20 and the radius from 20 to
    // 24; the rim points come earlier and stay at 4.
    const std::size_t shape = kind == kMarkCrater ? 16 : 20;  // depth, then radius
    std::memcpy(&points, bytes + 4, 4);
    std::memcpy(&depth, bytes + shape, 4);
    std::memcpy(&radius, bytes + shape + 4, 4);
    if (!sane_points(points) || !std::isfinite(depth) || !std::isfinite(radius)) {
        std::fprintf(stderr,
                     "kv3: decals: a mark of kind %d refused: %d rim points (3 to %d), radius %g, depth %g\n",
                     kind, points, kMaxRimPoints, static_cast<double>(radius), static_cast<double>(depth));
        return false;
    }
    // The bytes are copied, so the caller may release its buffer afterwards.
    g_client.marks.push_back({kind, std::vector<std::uint8_t>(bytes, bytes + size)});
    return true;
}

// Empties the lists but deletes no patch from the world. The world pointer and default records
// stay, while crater_build returns -1 until init fills the texture table again.
void reset() {
    g_client.marks.clear();
    g_client.nodes.clear();
    g_client.textures.clear();
    g_client.features.clear();
}

}  // namespace qdec
