/*
 * Lets tests run the shot code without a real scene: install_scene fills both call tables with
 * lambdas that act on the one Scene that scene() points to. Node handles passed as void* are
 * pointers into that Scene, so it must stay alive until uninstall_scene has emptied the tables.
 * Both segment queries build their answer with segment_hits, which tries ground, water, walls and
 * targets in turn; the sphere query looks at targets alone. Sounds, animations and effects only
 * add to `played`, where tests can count them.
 */
#pragma once
// A scripted scene behind the projectile and shot call tables: nodes with
// parents, children and block words; a ground of fixed height, walls, water
// and spherical targets for the queries; recorded sounds, animations and
// effects. A fixed seed makes the draws repeatable.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "draxel/qutil/game_rand.h"
#include "korv3/weapon/shot.h"

namespace kv3test::shots {

struct Node {
    std::string name;
    std::vector<Node*> parents;
    std::vector<Node*> children;
    korv3::BlockWord block;
    // Holds either the next node of a chain (set_next_link) or, after mark_shot_node, the shot.
    // shot_of_node casts it without a check, so it may be asked only about marked nodes.
    void* link = nullptr;
    bool intersectable = true;
    std::int32_t level = 0;
    float position[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    float radius = 0;  // a target sphere when above 0
    bool light = false;
    bool model_attached = false;
};

// A vertical wall x = at, facing -x, between z0 and z1 (any z when equal).
struct Wall {
    float at = 0;
    void* surface = nullptr;
};

// One recorded call. `value` depends on `what`: the volume for "sound", the roll for "at", the
// index for "effect"; "follow", "on" and "release" leave it and the point 0.
struct Played {
    std::string what;
    void* handle;
    float point[3];
    float value;
};

struct Scene {
    // A deque, because adding at the end leaves the addresses of existing nodes valid, and the
    // parent and child lists hold such addresses.
    std::deque<Node> nodes;
    float ground = 0;
    bool has_ground = true;
    std::vector<Wall> walls;
    float water_level = -1e9f;  // a water surface above the ground when set
    // Only compared, never read. It is not null, so the null surface of ground and target hits is
    // not taken for water.
    void* water = reinterpret_cast<void*>(1);
    std::vector<Played> played;
    std::int32_t mask = 0;
    // -1 switches the filter off; otherwise segment queries skip targets at this level or below,
    // so 1 leaves out levels 0 and 1.
    std::int32_t query_level = -1;
    std::int32_t queries = 0;
    std::int32_t extra_hits = 0;  // every segment query reports this many more far hits

    Node* make(const std::string& name) {
        nodes.emplace_back();
        nodes.back().name = name;
        return &nodes.back();
    }
    Node* target(const std::string& name, float x, float y, float z, float radius) {
        Node* n = make(name);
        n->position[0] = x;
        n->position[1] = y;
        n->position[2] = z;
        n->radius = radius;
        return n;
    }
    int count(const std::string& what) const {
        return static_cast<int>(std::count_if(played.begin(), played.end(),
                                              [&](const Played& p) { return p.what == what; }));
    }
};

inline Scene*& scene() {
    static Scene* s = nullptr;
    return s;
}

inline Node* N(void* n) {
    return static_cast<Node*>(n);
}

inline void add_hit(korv3::HitList* list, const float from[3], const float point[3], const float normal[3],
                    void* surface, Node* node) {
    // A full list drops further hits without notice, so the order of the tests in segment_hits
    // decides which ones survive: ground first, extra hits last.
    if (list->count >= korv3::kMaxHits) return;
    korv3::HitRecord& h = list->hits[list->count++];
    for (int i = 0; i < 3; ++i) {
        h.point[i] = point[i];
        h.normal[i] = normal[i];
    }
    const float d[3] = {point[0] - from[0], point[1] - from[1], point[2] - from[2]};
    h.distance_sq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    h.material = static_cast<qmod::Material*>(surface);
    h.node = reinterpret_cast<qcls::Node*>(node);
}

// Every hit of the segment, in no particular order.
inline void segment_hits(const float from[3], const float to[3], korv3::HitList* list) {
    Scene& s = *scene();
    list->count = 0;
    list->hit_total = 0;
    const float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    auto at = [&](float t, float out[3]) {
        for (int i = 0; i < 3; ++i) out[i] = from[i] + d[i] * t;
    };
    float p[3];
    if (s.has_ground && d[1] != 0) {
        // With the ground at 0, a segment from y = 10 to y = -10 gives t = -10 / -20 = 0.5. One
        // that starts on the ground and goes down is still a hit, at t = 0.
        const float t = (s.ground - from[1]) / d[1];
        // A segment leaving the ground upwards does not hit it again.
        if (t >= 0 && t <= 1 && !(t < 1e-4f && d[1] > 0)) {
            at(t, p);
            const float up[3] = {0, 1, 0};
            add_hit(list, from, p, up, nullptr, nullptr);
        }
    }
    if (d[1] != 0) {
        // Unlike the ground, the water also counts for a segment that starts on it and rises.
        const float t = (s.water_level - from[1]) / d[1];
        if (t >= 0 && t <= 1) {
            at(t, p);
            const float up[3] = {0, 1, 0};
            add_hit(list, from, p, up, s.water, nullptr);
        }
    }
    for (const Wall& w : s.walls) {
        if (d[0] == 0) continue;
        const float t = (w.at - from[0]) / d[0];
        if (t >= 0 && t <= 1) {
            at(t, p);
            // The normal points back against the travel along x, so the wall can be hit from
            // either side.
            const float n[3] = {d[0] > 0 ? -1.0f : 1.0f, 0, 0};
            add_hit(list, from, p, n, w.surface, nullptr);
        }
    }
    for (Node& n : s.nodes) {
        if (n.radius <= 0 || !n.intersectable) continue;
        if (s.query_level >= 0 && n.level <= s.query_level) continue;
        // Nearest point of the segment to the centre.
        const float c[3] = {n.position[0] - from[0], n.position[1] - from[1], n.position[2] - from[2]};
        const float dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        // Projects the centre on the segment: from (0,0,0) to (10,0,0) with a centre at (4,3,0), t
        // = 40 / 100 = 0.4 and the distance is 3, a hit for a radius of 3 or more. A segment of no
        // length tests its start point.
        float t = dd > 0 ? (c[0] * d[0] + c[1] * d[1] + c[2] * d[2]) / dd : 0;
        t = std::clamp(t, 0.0f, 1.0f);
        at(t, p);
        const float e[3] = {p[0] - n.position[0], p[1] - n.position[1], p[2] - n.position[2]};
        if (e[0] * e[0] + e[1] * e[1] + e[2] * e[2] <= n.radius * n.radius) {
            const float up[3] = {0, 1, 0};
            // The hit point is the segment's nearest point to the centre, not where it enters the
            // sphere: flying through a target of radius 2 centred 10 ahead gives distance_sq 100,
            // not 64.
            add_hit(list, from, p, up, nullptr, &n);
        }
    }
    for (int i = 0; i < s.extra_hits; ++i) {
        // These points lie high above the segment's end, one unit apart, so for segments short
        // beside 1000 the nearest hit stays a real one.
        const float far[3] = {to[0], to[1] + 1000.0f + static_cast<float>(i), to[2]};
        const float up[3] = {0, 1, 0};
        add_hit(list, from, far, up, nullptr, nullptr);
    }
}

inline void install_scene(Scene* installed) {
    scene() = installed;
    korv3::projectile_callbacks() = korv3::ProjectileCallbacks{};
    korv3::shot_callbacks() = korv3::ShotCallbacks{};
    auto& p = korv3::projectile_callbacks();
    auto& c = korv3::shot_callbacks();
    p.parent_count = [](void* n) { return static_cast<std::int32_t>(N(n)->parents.size()); };
    p.first_parent = [](void* n) -> void* { return N(n)->parents.empty() ? nullptr : N(n)->parents.front(); };
    p.child_count = [](void* n) { return static_cast<std::int32_t>(N(n)->children.size()); };
    p.first_child = [](void* n) -> void* { return N(n)->children.empty() ? nullptr : N(n)->children.front(); };
    p.add_child = [](void* parent, void* child) {
        N(parent)->children.push_back(N(child));
        N(child)->parents.push_back(N(parent));
    };
    p.remove_child = [](void* parent, void* child) {
        auto& ch = N(parent)->children;
        auto it = std::find(ch.begin(), ch.end(), N(child));
        if (it == ch.end()) return;
        ch.erase(it);
        auto& pa = N(child)->parents;
        // add_child writes both lists, so the parent is found here. Erasing the end iterator is
        // undefined, so tests must link nodes on both sides, not in one list alone.
        pa.erase(std::find(pa.begin(), pa.end(), N(parent)));
    };
    p.attach_model = [](void* n, void*) { N(n)->model_attached = true; };
    p.detach_model = [](void* n, void*) { N(n)->model_attached = false; };
    p.copy_node_tree = [](void* n) -> void* { return scene()->make(N(n)->name + " copy"); };
    p.next_link = [](void* n) { return N(n)->link; };
    p.set_next_link = [](void* n, void* next) { N(n)->link = next; };
    p.mark_shot_node = [](void* n, korv3::Shot* shot) {
        if (shot != nullptr) {
            N(n)->link = shot;
            N(n)->block = korv3::BlockWord::mark();
        }
    };
    p.clear_shot_mark = [](void* n) { N(n)->block = korv3::BlockWord{}; };
    p.node_level = [](void* n) { return n == nullptr ? 0 : N(n)->level; };
    p.parent_at = [](void* n, std::int32_t i) -> void* { return N(n)->parents.at(static_cast<std::size_t>(i)); };
    p.child_at = [](void* n, std::int32_t i) -> void* { return N(n)->children.at(static_cast<std::size_t>(i)); };
    p.hit_block = [](void* n) { return N(n)->block; };
    p.set_hit_block = [](void* n, korv3::BlockWord b) { N(n)->block = b; };
    p.set_node_name = [](void* n, const char* name) { N(n)->name = name; };
    // Deleting does nothing, so a test can still look at a node afterwards; the nodes go with the
    // Scene.
    p.delete_node_tree = [](void*) {};
    p.delete_node = [](void*) {};
    p.scene_has_nodes = [] { return true; };
    p.create_object_node = []() -> void* { return scene()->make("object"); };
    p.set_scale = [](void* n, float x, float y, float z) {
        N(n)->scale[0] = x;
        N(n)->scale[1] = y;
        N(n)->scale[2] = z;
    };
    p.set_rotation = [](void* n, float a, float b, float cc) {
        N(n)->rotation[0] = a;
        N(n)->rotation[1] = b;
        N(n)->rotation[2] = cc;
    };
    p.set_position = [](void* n, float x, float y, float z) {
        N(n)->position[0] = x;
        N(n)->position[1] = y;
        N(n)->position[2] = z;
    };
    p.rotate_by = [](void* n, float a, float b, float cc) {
        N(n)->rotation[0] += a;
        N(n)->rotation[1] += b;
        N(n)->rotation[2] += cc;
    };
    p.create_light = []() -> void* {
        Node* n = scene()->make("light");
        n->light = true;
        n->radius = 0;
        return n;
    };
    // The node serves as the animation's handle, so a "release" of it records the node, while this
    // entry records the animation.
    p.play_animation_follow = [](void* a, void* node, const korv3::Placement*) -> void* {
        scene()->played.push_back({"follow", a, {0, 0, 0}, 0});
        return node;
    };
    p.play_animation_on = [](void* a, void* node) -> void* {
        scene()->played.push_back({"on", a, {0, 0, 0}, 0});
        return node;
    };
    p.release_animation = [](void* h) { scene()->played.push_back({"release", h, {0, 0, 0}, 0}); };
    p.play_sound_at = [](void* sound, const float* at, float volume) -> void* {
        scene()->played.push_back({"sound", sound, {at[0], at[1], at[2]}, volume});
        return sound;
    };
    p.set_query_mask = [](std::uint32_t m) { scene()->mask = static_cast<std::int32_t>(m); };
    p.set_query_level = [](std::int32_t on, std::int32_t level) { scene()->query_level = on != 0 ? level : -1; };
    p.segment_all_hits = [](const float* from, const float* to, korv3::HitList* list) -> std::int32_t {
        ++scene()->queries;
        segment_hits(from, to, list);
        return list->count > 0 ? 0 : 1;
    };
    // A miss leaves count at 0, which is also the index of the first hit, so a caller must look at
    // the return value first: 0 is a hit, 1 a miss.
    p.segment_nearest_hit = [](const float* from, const float* to, korv3::HitList* list) -> std::int32_t {
        ++scene()->queries;
        segment_hits(from, to, list);
        if (list->count == 0) return 1;
        int best = 0;
        for (int i = 1; i < list->count; ++i) {
            if (list->hits[i].distance_sq < list->hits[best].distance_sq) best = i;
        }
        // The nearest-hit answer: the number of hits, and the nearest's index
        // where the count was.
        list->hit_total = list->count;
        // Written after hit_total, since it overwrites the count: squared distances 9, 4, 16 give
        // hit_total 3 and count 1.
        list->count = static_cast<std::uint8_t>(best);
        return 0;
    };
    // Answers 1 for found, the reverse of the segment queries. The height of `at` is not looked
    // at, so a point under the ground also gets the ground.
    p.ground_below = [](const float* at, korv3::GroundRecord* g) -> std::int32_t {
        if (!scene()->has_ground) {
            g->found = 0;
            return 0;
        }
        g->found = 1;
        g->hit = korv3::HitRecord{};
        g->hit.point[0] = at[0];
        g->hit.point[1] = scene()->ground;
        g->hit.point[2] = at[2];
        return 1;
    };

    c.hit_block = [](void* n) { return n == nullptr ? korv3::BlockWord{} : N(n)->block; };
    c.shot_of_node = [](void* n) { return static_cast<korv3::Shot*>(N(n)->link); };
    c.has_weapons_callback = [](korv3::HitBlock* b) { return b->weapons_callback != nullptr; };
    c.call_weapons_callback = [](korv3::HitBlock* b, korv3::WeaponDefinition* d, korv3::HitRecord* h, float damage) {
        return b->weapons_callback(b->weapons_owner, d, h, damage);
    };
    c.surface_kind = [](void* surface) -> std::int32_t { return surface == scene()->water ? 1 : 0; };
    c.play_animation_at = [](void* a, const korv3::Placement* at) {
        scene()->played.push_back({"at", a, {at->point[0], at->point[1], at->point[2]}, at->rotation[2]});
    };
    c.start_effect = [](std::int32_t index, const float* at) {
        scene()->played.push_back({"effect", nullptr, {at[0], at[1], at[2]}, static_cast<float>(index)});
    };
    c.is_intersectable = [](void* n) { return N(n)->intersectable; };
    c.set_intersectable = [](void* n, std::int32_t f) { N(n)->intersectable = f != 0; };
    // Compares centres only: at a query radius of 10 a target 12 away with radius 5 is missed,
    // though the spheres overlap. The query level does not apply here, and `queries` is not
    // raised.
    c.sphere_query = [](void*, const float* centre, float radius, korv3::HitList* list) -> std::int32_t {
        list->count = 0;
        list->hit_total = 0;
        for (Node& n : scene()->nodes) {
            if (n.radius <= 0 || !n.intersectable) continue;
            const float d[3] = {n.position[0] - centre[0], n.position[1] - centre[1], n.position[2] - centre[2]};
            const float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            if (d2 > radius * radius) continue;
            const float up[3] = {0, 1, 0};
            add_hit(list, centre, n.position, up, nullptr, &n);
        }
        return list->count > 0 ? 0 : 1;
    };
}

inline void uninstall_scene() {
    korv3::projectile_callbacks() = korv3::ProjectileCallbacks{};
    korv3::shot_callbacks() = korv3::ShotCallbacks{};
    scene() = nullptr;
}

// A target that records the damage it takes and sets its health fraction.
struct Target {
    Node* node = nullptr;
    float health = 100;
    float max_health = 100;
    std::vector<float> damage;
    // `owner` must be the Target itself, so it has to be stored as weapons_owner beside this
    // callback.
    static std::int32_t on_hit(void* owner, korv3::WeaponDefinition*, korv3::HitRecord*, float amount) {
        auto* t = static_cast<Target*>(owner);
        t->damage.push_back(amount);
        t->health -= amount;
        // The fraction is shared state, so it tells of the last target hit. Health may go below 0
        // but the fraction may not: 30 - 50 = -20 gives 0.
        korv3::projectile_state().health_fraction = std::max(0.0f, t->health / t->max_health);
        return 0;
    }
};

}  // namespace kv3test::shots
