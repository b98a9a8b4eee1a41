#include "draxel/qmodel/strips.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "draxel/qmodel/material.h"

namespace qmod {

namespace {

constexpr std::uint32_t kBackface = 0x100;
constexpr std::uint32_t kStrip = 0x400;
constexpr std::int32_t kLongestStrip = 64;

std::uint8_t g_hardware_3d = 0;

std::int32_t count_of(const Polygon& p) {
    return static_cast<std::int32_t>(p.flags & kPolyCountMask);
}

// Rewrites a polygon's per-vertex lists in a new order (positions into the old
// lists); the work array is left as it is.
void permute(Polygon& p, const std::vector<std::int32_t>& order) {
    const auto n = order.size();
    // Room for the reordered lists, kept from one call to the next: a model's
    // strips are built with a reorder or two at every join.
    static thread_local std::vector<std::uint32_t> indices;
    static thread_local std::vector<float> values;
    indices.resize(n * 2);
    values.resize(n * 5);
    std::uint32_t* v = indices.data();
    std::uint32_t* nrm = v + n;
    float* uv = values.data();
    float* col = uv + n * 2;
    for (std::size_t k = 0; k < n; ++k) {
        const auto s = static_cast<std::size_t>(order[k]);
        v[k] = p.vertex_indices[s];
        if (p.normal_indices != nullptr) nrm[k] = p.normal_indices[s];
        if (p.texcoords != nullptr) std::copy_n(p.texcoords + s * 2, 2, uv + k * 2);
        if (p.colours != nullptr) std::copy_n(p.colours + s * 3, 3, col + k * 3);
    }
    std::copy_n(v, n, p.vertex_indices);
    if (p.normal_indices != nullptr) std::copy_n(nrm, n, p.normal_indices);
    if (p.texcoords != nullptr) std::copy_n(uv, n * 2, p.texcoords);
    if (p.colours != nullptr) std::copy_n(col, n * 3, p.colours);
}

std::vector<std::int32_t> strip_order(const Polygon& p, std::uint32_t a, std::uint32_t b) {
    const std::int32_t n = count_of(p);
    std::int32_t i = 0;
    for (; i < n; ++i) {
        const std::uint32_t x = p.vertex_indices[i], y = p.vertex_indices[(i + 1) % n];
        if ((x == a && y == b) || (x == b && y == a)) break;
    }
    if (i == n) i = 0;
    std::vector<std::int32_t> order{i, (i + 1) % n};
    for (std::int32_t step = 1; static_cast<std::int32_t>(order.size()) < n; ++step) {
        order.push_back(((i - step) % n + n) % n);
        if (static_cast<std::int32_t>(order.size()) < n) order.push_back((i + 1 + step) % n);
    }
    return order;
}

// The strip first + second: all of first's vertices, then second's from its
// third on (its first two are first's last two).
Polygon joined(const Polygon& f, const Polygon& s) {
    const std::int32_t c1 = count_of(f), c2 = count_of(s);
    const auto n = static_cast<std::size_t>(c1 + c2 - 2);
    Polygon j{};
    j.flags = (f.flags & 0x300) | static_cast<std::uint32_t>(c1 + c2 - 2) | kStrip;
    j.priority = f.priority;
    j.material = f.material;
    j.zone = f.zone;
    j.extra = f.extra;
    j.vertex_indices = new std::uint32_t[n];
    j.normal_indices = new std::uint32_t[n]{};
    j.texcoords = new float[n * 2]{};
    j.colours = new float[n * 3]{};
    j.work = new std::uint32_t[n]{};
    std::size_t at = 0;
    auto put = [&](const Polygon& p, std::int32_t x) {
        j.vertex_indices[at] = p.vertex_indices[x];
        if (p.normal_indices != nullptr) j.normal_indices[at] = p.normal_indices[x];
        if (p.texcoords != nullptr) std::copy_n(p.texcoords + x * 2, 2, j.texcoords + at * 2);
        if (p.colours != nullptr) std::copy_n(p.colours + x * 3, 3, j.colours + at * 3);
        ++at;
    };
    for (std::int32_t x = 0; x < c1; ++x) put(f, x);
    for (std::int32_t x = 2; x < c2; ++x) put(s, x);
    return j;
}

enum Kind { kT, kQ, kOF, kOL, kE, kD, kNone };

// Which kinds may be joined (symmetric).
constexpr bool kJoins[6][6] = {
    {true, true, false, true, true, true},      // T
    {true, true, false, true, true, false},     // Q
    {false, false, false, false, true, false},  // OF
    {true, true, false, true, false, true},     // OL
    {true, true, true, false, true, false},     // E
    {true, false, false, true, false, false},   // D
};

bool same_edge(std::uint32_t x, std::uint32_t y, std::uint32_t a, std::uint32_t b) {
    return (x == a && y == b) || (x == b && y == a);
}

using Entry = std::pair<std::int32_t, int>;  // polygon, direction
using EdgeKey = std::pair<std::uint32_t, std::uint32_t>;

EdgeKey key_of(std::uint32_t a, std::uint32_t b) {
    return {std::min(a, b), std::max(a, b)};
}

// The shared edges, each with the polygons entered under it. The keys are
// all made before the first join (a join only enters a strip under edges
// already there), so they are held sorted in one array and found by a binary
// search, walked in the same order as an ordered map of them would be.
struct EdgeMap {
    std::vector<EdgeKey> keys;
    std::vector<std::vector<Entry>> lists;

    // Sorts the keys gathered and gives each its empty list.
    void settle() {
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        lists.assign(keys.size(), {});
    }
    // The key's place, or -1 when it is not an edge of the map.
    std::int32_t find(EdgeKey key) const {
        const auto it = std::lower_bound(keys.begin(), keys.end(), key);
        return it != keys.end() && *it == key ? static_cast<std::int32_t>(it - keys.begin()) : -1;
    }
};

struct Builder {
    Model* model;
    std::int32_t limit;
    EdgeMap map;
    std::vector<char> made;  // four-vertex strips the builder joined itself
    // The keys each polygon has entries under, so that a join touches only those.
    std::vector<std::vector<std::int32_t>> keys_of;

    Kind kind(std::int32_t k, std::uint32_t a, std::uint32_t b) const {
        const Polygon& p = model->polygons[k];
        const std::int32_t n = count_of(p);
        const std::uint32_t* v = p.vertex_indices;
        if ((p.flags & kStrip) == 0) return n == 3 ? kT : n == 4 ? kQ : kNone;
        if (made[static_cast<std::size_t>(k)] != 0 && n == 4 &&
            (same_edge(v[0], v[2], a, b) || same_edge(v[1], v[3], a, b))) {
            return kD;
        }
        const bool first = same_edge(v[0], v[1], a, b);
        const bool last = same_edge(v[n - 2], v[n - 1], a, b);
        if (n % 2 == 1) return first ? kOF : last ? kOL : kNone;
        return first || last ? kE : kNone;
    }

    // The keys of every edge of a polygon, entered before any polygon is.
    void add_keys(std::int32_t k) {
        const Polygon& p = model->polygons[k];
        const std::int32_t n = count_of(p);
        const std::uint32_t* v = p.vertex_indices;
        for (std::int32_t i = 0; i < n; ++i) map.keys.push_back(key_of(v[i], v[(i + 1) % n]));
    }

    // Entries (edge from start to end in the polygon's winding) that a polygon
    // enters, under edges the map has.
    void enter(std::int32_t k) {
        const Polygon& p = model->polygons[k];
        const std::int32_t n = count_of(p);
        const std::uint32_t* v = p.vertex_indices;
        auto add = [&](std::uint32_t from, std::uint32_t to) {
            const std::int32_t at = map.find(key_of(from, to));
            if (at < 0) return;
            map.lists[static_cast<std::size_t>(at)].push_back({k, to < from ? 1 : 0});
            keys_of[static_cast<std::size_t>(k)].push_back(at);
        };
        if ((p.flags & kStrip) == 0) {
            for (std::int32_t i = 0; i < n; ++i) add(v[i], v[(i + 1) % n]);
            return;
        }
        if (n == 4 && made[static_cast<std::size_t>(k)] != 0) {
            add(v[2], v[0]);
            add(v[1], v[3]);
        }
        add(v[0], v[1]);
        if (n % 2 == 1) {
            add(v[n - 2], v[n - 1]);
        } else {
            add(v[n - 1], v[n - 2]);
        }
    }

    static std::int32_t find(const Polygon& p, std::uint32_t x) {
        for (std::int32_t i = 0; i < count_of(p); ++i) {
            if (p.vertex_indices[i] == x) return i;
        }
        return -1;
    }

    // The whole number w within 0.001 of d, rounding half away from zero.
    static bool whole(double d, double* w) {
        *w = std::round(d);
        return std::fabs(d - *w) <= static_cast<double>(0.001f);
    }

    bool agree(std::int32_t j, std::int32_t i, std::uint32_t a, std::uint32_t b, double* du,
               double* dv) const {
        const Polygon& pj = model->polygons[j];
        const Polygon& pi = model->polygons[i];
        if (count_of(pj) + count_of(pi) - 2 > limit) return false;
        if (((pj.flags | pi.flags) & kBackface) != 0) return false;
        if (pj.material != pi.material || pj.priority != pi.priority || pj.zone != pi.zone) return false;
        double w[2][2] = {};
        const std::uint32_t at[2] = {a, b};
        for (int e = 0; e < 2; ++e) {
            const std::int32_t xj = find(pj, at[e]), xi = find(pi, at[e]);
            if (xj < 0 || xi < 0) return false;
            if (pj.normal_indices[xj] != pi.normal_indices[xi]) return false;
            for (int c = 0; c < 2; ++c) {
                const double d = static_cast<double>(pj.texcoords[xj * 2 + c]) - pi.texcoords[xi * 2 + c];
                if (!whole(d, &w[e][c])) return false;
            }
            for (int c = 0; c < 3; ++c) {
                if (pj.colours[xj * 3 + c] != pi.colours[xi * 3 + c]) return false;
            }
        }
        if (w[0][0] != w[1][0] || w[0][1] != w[1][1]) return false;
        *du = w[0][0];
        *dv = w[0][1];
        return true;
    }

    // One way of laying a piece out as a strip: positions into its vertex
    // list, and the parity its first triangle needs (1: drawn as if at an odd
    // place) to keep the piece's own triangles and windings.
    struct Layout {
        std::vector<std::int32_t> order;
        int parity;
    };

    std::vector<Layout> layouts(std::int32_t k, Kind kd, std::uint32_t a, std::uint32_t b) const {
        const Polygon& p = model->polygons[k];
        const std::int32_t n = count_of(p);
        std::vector<Layout> base;
        if (kd == kT || kd == kQ) {
            std::vector<std::int32_t> o = strip_order(p, a, b);
            base.push_back({o, 0});
            if (kd == kT) base.push_back({{o[1], o[0], o[2]}, 1});
        } else if (kd == kD) {
            const std::uint32_t* v = p.vertex_indices;
            if (same_edge(v[0], v[2], a, b)) {
                base.push_back({{0, 2, 1, 3}, 1});
            } else {
                base.push_back({{3, 1, 2, 0}, 1});
            }
        } else {
            std::vector<std::int32_t> o(static_cast<std::size_t>(n));
            for (std::int32_t x = 0; x < n; ++x) o[static_cast<std::size_t>(x)] = x;
            base.push_back({o, 0});
        }
        std::vector<Layout> all;
        for (const Layout& l : base) {
            all.push_back(l);
            Layout r{{l.order.rbegin(), l.order.rend()}, l.parity};
            if (l.order.size() % 2 == 1) r.parity ^= 1;
            all.push_back(r);
        }
        return all;
    }

    // The layouts of first and second whose join draws both pieces' triangles.
    bool plan(std::int32_t f, Kind kf, std::int32_t g, Kind kg, std::uint32_t a, std::uint32_t b, Layout* lf,
              Layout* lg) const {
        const Polygon& pf = model->polygons[f];
        const Polygon& pg = model->polygons[g];
        const std::vector<Layout> second = layouts(g, kg, a, b);
        for (const Layout& x : layouts(f, kf, a, b)) {
            const std::size_t n = x.order.size();
            if (x.parity != 0) continue;
            const std::uint32_t e0 = pf.vertex_indices[x.order[n - 2]],
                                e1 = pf.vertex_indices[x.order[n - 1]];
            if (!same_edge(e0, e1, a, b)) continue;
            for (const Layout& y : second) {
                if (y.parity != static_cast<int>(n % 2)) continue;
                if (pg.vertex_indices[y.order[0]] != e0 || pg.vertex_indices[y.order[1]] != e1) continue;
                *lf = x;
                *lg = y;
                return true;
            }
        }
        return false;
    }

    void lay_out(std::int32_t k, Kind kd, const Layout& l) {
        Polygon& p = model->polygons[k];
        if (kd == kT || kd == kQ) {
            // The plain polygon becomes a strip first; the layout's positions are into the
            // polygon's own list, so it is applied in one step.
            p.flags |= kStrip;
        }
        permute(p, l.order);
    }

    void drop_first(std::int32_t k) {
        auto& keys = keys_of[static_cast<std::size_t>(k)];
        for (std::size_t x = 0; x < keys.size(); ++x) {
            if (std::find(keys.begin(), keys.begin() + static_cast<long>(x), keys[x]) !=
                keys.begin() + static_cast<long>(x)) {
                continue;  // one entry a list
            }
            auto& list = map.lists[static_cast<std::size_t>(keys[x])];
            auto it = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.first == k; });
            if (it != list.end()) list.erase(it);
        }
        keys.clear();
    }

    void rename(std::int32_t from, std::int32_t to) {
        auto& keys = keys_of[static_cast<std::size_t>(from)];
        for (const std::int32_t key : keys) {
            for (Entry& e : map.lists[static_cast<std::size_t>(key)]) {
                if (e.first == from) e.first = to;
            }
        }
        keys_of[static_cast<std::size_t>(to)] = std::move(keys);
        keys.clear();
    }

    bool try_join(std::uint32_t a, std::uint32_t b, std::int32_t j, std::int32_t i) {
        const Kind kj = kind(j, a, b), ki = kind(i, a, b);
        if (kj == kNone || ki == kNone || !kJoins[kj][ki]) return false;
        double du = 0, dv = 0;
        if (!agree(j, i, a, b, &du, &dv)) return false;
        Layout lf, lg;
        std::int32_t f = j, g = i;
        Kind kf = kj, kg = ki;
        if (!plan(f, kf, g, kg, a, b, &lf, &lg)) {
            std::swap(f, g);
            std::swap(kf, kg);
            if (!plan(f, kf, g, kg, a, b, &lf, &lg)) return false;
        }
        Polygon& pi = model->polygons[i];
        for (std::int32_t x = 0; x < count_of(pi); ++x) {
            pi.texcoords[x * 2] = static_cast<float>(pi.texcoords[x * 2] + du);
            pi.texcoords[x * 2 + 1] = static_cast<float>(pi.texcoords[x * 2 + 1] + dv);
        }
        lay_out(f, kf, lf);
        lay_out(g, kg, lg);
        // The strip takes J's place and the last polygon moves into I's, as if
        // the strip were appended and J, then I, removed with the last
        // polygon moving into each freed place; the array is not reallocated.
        const Polygon strip_record = joined(model->polygons[f], model->polygons[g]);
        const char strip_made = count_of(strip_record) == 4 ? 1 : 0;
        polygon_free_lists(*model, model->polygons[j]);
        polygon_free_lists(*model, model->polygons[i]);
        model->polygons[j] = strip_record;
        made[static_cast<std::size_t>(j)] = strip_made;
        const std::int32_t moved = model->polygon_count - 1;
        model->polygons[i] = model->polygons[moved];
        made[static_cast<std::size_t>(i)] = made[static_cast<std::size_t>(moved)];
        model->polygons[moved] = Polygon{};
        model->polygon_count = moved;
        made.pop_back();

        drop_first(j);
        drop_first(i);
        const std::int32_t strip = j == moved ? i : j;
        if (moved != i && moved != j) rename(moved, i);
        keys_of.resize(static_cast<std::size_t>(model->polygon_count));
        enter(strip);
        return true;
    }

    bool pass() {
        bool joined = false;
        for (std::size_t at = 0; at < map.keys.size(); ++at) {
            const EdgeKey key = map.keys[at];
            std::vector<Entry>& list = map.lists[at];
            bool again = true;
            while (again) {
                again = false;
                for (std::size_t x = 0; x < list.size() && !again; ++x) {
                    for (std::size_t y = x + 1; y < list.size() && !again; ++y) {
                        const auto [j, dj] = list[x];
                        const auto [i, di] = list[y];
                        if (j >= model->polygon_count || i >= model->polygon_count || dj == di) continue;
                        if (try_join(key.first, key.second, j, i)) again = joined = true;
                    }
                }
            }
        }
        return joined;
    }
};

}  // namespace

std::uint8_t* hardware_3d_switch() {
    return &g_hardware_3d;
}

void model_build_strips_in_hardware(Model* model, std::int32_t strip_limit, std::int32_t polygon_limit) {
    if (g_hardware_3d == 1) model_build_strips(model, strip_limit, polygon_limit);
}

void polygon_to_strip(Model* model, std::int32_t polygon, std::uint32_t a, std::uint32_t b) {
    Polygon& p = model->polygons[polygon];
    permute(p, strip_order(p, a, b));
    p.flags |= kStrip;
}

void strip_swap_pairs(Model* model, std::int32_t polygon) {
    Polygon& p = model->polygons[polygon];
    const std::int32_t n = count_of(p);
    std::vector<std::int32_t> order(static_cast<std::size_t>(n));
    for (std::int32_t x = 0; x < n; ++x) order[static_cast<std::size_t>(x)] = x;
    for (std::int32_t x = 0; x + 1 < n; x += 2)
        std::swap(order[static_cast<std::size_t>(x)], order[static_cast<std::size_t>(x + 1)]);
    permute(p, order);
}

void strip_reverse(Model* model, std::int32_t polygon) {
    Polygon& p = model->polygons[polygon];
    const std::int32_t n = count_of(p);
    std::vector<std::int32_t> order(static_cast<std::size_t>(n));
    for (std::int32_t x = 0; x < n; ++x) order[static_cast<std::size_t>(x)] = n - 1 - x;
    permute(p, order);
}

void strip_join(Model* model, std::int32_t first, std::int32_t second) {
    const Polygon j = joined(model->polygons[first], model->polygons[second]);
    auto* grown = new Polygon[static_cast<std::size_t>(model->polygon_count + 1)];
    std::copy(model->polygons, model->polygons + model->polygon_count, grown);
    grown[model->polygon_count] = j;
    delete[] model->polygons;
    model->polygons = grown;
    model->polygon_count += 1;
}

void model_build_strips(Model* model, std::int32_t strip_limit, std::int32_t polygon_limit) {
    if (model == nullptr || model->model_type != kModelDefault) return;
    Builder b{model, std::min(strip_limit, kLongestStrip), {}, {}, {}};
    b.made.assign(static_cast<std::size_t>(model->polygon_count), 0);
    b.keys_of.resize(static_cast<std::size_t>(model->polygon_count));
    std::vector<std::int32_t> entered;
    for (std::int32_t k = 0; k < model->polygon_count; ++k) {
        const Polygon& p = model->polygons[k];
        const bool textured = p.material != nullptr && (p.material->flags & 1) != 0;
        const bool eligible = textured && (p.flags & kPolyNormals) != 0 && p.normal_indices != nullptr &&
                              p.texcoords != nullptr && p.colours != nullptr &&
                              ((p.flags & kStrip) != 0 || count_of(p) <= polygon_limit);
        if (eligible) entered.push_back(k);
    }
    for (const std::int32_t k : entered) b.add_keys(k);
    b.map.settle();
    for (const std::int32_t k : entered) b.enter(k);
    while (b.pass()) {
    }
}

}  // namespace qmod
