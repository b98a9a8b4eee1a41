/*
 * Stands in for the engine with plain vectors and maps, and refers to everything in them by
 * integer handles, where 0 means none. A test adds nodes and animations, sets `definition`, makes
 * the scene the current hooks and builds the turrets; it then sets `frame` and `time` by hand and
 * calls the update. The turret code's questions are answered from the public fields, so a test can
 * change the target or a flag between two updates. Shots, plays, reports and hit callbacks are
 * appended to public vectors for checking afterwards.
 */
#pragma once
// A synthetic scene for the turret tests: named nodes with parents, flags and
// translations, animations, one weapon, a target entity and a fixed clock,
// behind a TurretHooks that records what the turret code asks of it. Also
// small builders of reader trees for the definition file.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "draxel/qreader/entry_edits.h"
#include "draxel/qreader/node.h"
#include "korv3/turret/turret.h"
#include "korv3/turret/turret_hooks.h"

namespace turret_test {

// ---- Reader trees.
inline qrdr::Node T(const char* text) {
    return qrdr::make_text_node(text);
}
inline qrdr::Node I(std::int32_t v) {
    return qrdr::make_int_node(v);
}
inline qrdr::Node F(float v) {
    return qrdr::make_float_node(v);
}
inline qrdr::Node L(std::initializer_list<qrdr::Node> items) {
    std::vector<qrdr::Node> v(items);
    return qrdr::make_list_node(v);
}
// A heap root the way the loader hands one out (freed with free_node).
inline qrdr::Node* root(qrdr::Node list) {
    // `new_nodes` sets the kind here and only the value is taken from the argument, so `list` must
    // itself be a list; another kind would give a root whose kind and value disagree.
    qrdr::Node* r = qrdr::new_nodes(qrdr::kList, 1);
    r->value = list.value;
    return r;
}

// The bases keep the kinds of handle apart. Node handles count up from 1, so a scene has to stay
// under 500 nodes, or a node would share the player's number.
constexpr std::uint32_t kPlayer = 500;
constexpr std::uint32_t kWeapon = 3000;
constexpr std::uint32_t kRecordBase = 1000;
constexpr std::uint32_t kAnimBase = 2000;
constexpr std::uint32_t kMatrixBase = 4000;
constexpr std::uint32_t kActive = 4;

// `parent` is a handle, with 0 for no parent, and `translation` is relative to that parent.
struct SceneNode {
    std::string name;
    std::uint32_t parent = 0;
    std::uint32_t flags = kActive;
    float translation[3] = {0, 0, 0};
};

// The muzzle is held by value because the caller's array need not outlive the call.
struct Shot {
    std::uint32_t frame;
    std::uint32_t node;
    float muzzle[3];
};

// The hooks are set by pointer, so a scene must stay alive until other hooks, or null, are set in
// its place.
class Scene : public korv3::tur::TurretHooks {
public:
    // The world comes first and so has handle 1, which `add_turret` and `world_node` rely on.
    std::vector<SceneNode> nodes{SceneNode{"world"}};  // handle = index + 1
    std::vector<std::string> anims;                    // handle = kAnimBase + index
    std::map<void*, std::uint32_t> handles;
    std::map<std::uint32_t, std::vector<float>> matrices;
    std::vector<std::string> reports;
    std::vector<std::string> unported_names;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> played;  // anim, node
    std::vector<Shot> shots;
    std::vector<std::uint32_t> hit_callbacks;
    qrdr::Node* definition = nullptr;  // handed out once, then owned by the build
    std::uint32_t weapon_flag_word = 0;
    float weapon_range_value = 150.0f;
    float target_position[3] = {0, 0, -50};
    // The three clock values are independent: a new frame moves neither time nor step. A test that
    // needs them to agree sets them together, such as frame 15 with time 0.5.
    std::uint32_t frame = 0;
    float time = 0;
    float step = 1.0f / 30.0f;

    // Adding may reallocate the vector, so pointers from `at` or `node_name` must not be kept
    // across it. Handles stay good, since nodes are not removed.
    std::uint32_t add(const char* name, std::uint32_t parent, float x = 0, float y = 0, float z = 0) {
        SceneNode n{name, parent};
        n.translation[0] = x;
        n.translation[1] = y;
        n.translation[2] = z;
        nodes.push_back(n);
        return static_cast<std::uint32_t>(nodes.size());
    }
    // A turret model: "healthy", a turning part "base", a gun "barrel" and two
    // firepoints "fpnt_a" (left) and "fpnt_b" (right).
    std::uint32_t add_turret(const char* name, float x = 0) {
        // In a new scene the first turret gets handle 2 and its parts 3 to 7 in the order added.
        // With x = 10, "fpnt_a" ends up at (11, 2, -3) in the world: 10 from the turret, 2 up from
        // the barrel, and its own (1, 0, -3).
        const std::uint32_t t = add(name, 1, x, 0, 0);
        add("healthy", t);
        const std::uint32_t base = add("base", t);
        const std::uint32_t barrel = add("barrel", base, 0, 2, 0);
        add("fpnt_a", barrel, 1, 0, -3);
        add("fpnt_b", barrel, -1, 0, -3);
        return t;
    }
    std::uint32_t anim(const char* name) {
        anims.emplace_back(name);
        return kAnimBase + static_cast<std::uint32_t>(anims.size() - 1);
    }
    SceneNode* at(std::uint32_t h) { return h >= 1 && h <= nodes.size() ? &nodes[h - 1] : nullptr; }
    // Looks at direct children only, so "barrel" is not found from the turret node; `find_in_tree`
    // goes deeper.
    std::uint32_t child(std::uint32_t parent, const char* name) {
        for (std::uint32_t i = 1; i <= nodes.size(); ++i) {
            if (nodes[i - 1].parent == parent && nodes[i - 1].name == name) return i;
        }
        return 0;
    }
    // Sums translations up the parent chain until handle 0. An unknown handle gives the origin; a
    // loop of parents would not end.
    void world_of(std::uint32_t h, float out[3]) {
        out[0] = out[1] = out[2] = 0;
        for (SceneNode* n = at(h); n != nullptr; n = at(n->parent)) {
            for (int i = 0; i < 3; ++i) out[i] += n->translation[i];
        }
    }
    std::size_t plays_of(std::uint32_t anim_handle) const {
        std::size_t n = 0;
        for (const auto& p : played) n += p.first == anim_handle ? 1 : 0;
        return n;
    }

    std::int64_t unported(const char* name, qgame::UnportedArgs) override {
        unported_names.emplace_back(name != nullptr ? name : "");
        return 0;
    }
    std::uint32_t handle_of(void* object) override {
        // The size is read before the insert, so the first object gets 1000 and the next 1001. An
        // object already known keeps its number.
        auto [it, added] = handles.emplace(object, kRecordBase + static_cast<std::uint32_t>(handles.size()));
        return it->second;
    }
    qrdr::Node* load_definition(const char* file) override {
        if (file == nullptr || std::strcmp(file, "aiTurrets.qrd") != 0) return nullptr;
        // Clearing the field passes the tree to the caller; otherwise the test's own `free_node`
        // on `definition` would free it a second time.
        qrdr::Node* d = definition;
        definition = nullptr;
        return d;
    }
    void report(std::int32_t line, const char* format, const char* text) override {
        reports.push_back(korv3::tur::turret_report_line(line, format, text));
    }
    std::uint32_t begin_node_search(const char* prefix) override {
        search.clear();
        for (std::uint32_t i = 1; i <= nodes.size(); ++i) {
            // With position 0, `rfind` can match only at the start, so "post" finds "post_1" but
            // not "tower_1". Matches are kept in handle order, which makes turret serials follow
            // the order of adding.
            if (nodes[i - 1].name.rfind(prefix, 0) == 0) search.push_back(i);
        }
        next = 0;
        return 0;
    }
    // There is one list and one cursor, so starting a second search drops the first.
    std::uint32_t next_node() override { return next < search.size() ? search[next++] : 0; }
    const char* node_name(std::uint32_t h) override {
        return at(h) != nullptr ? at(h)->name.c_str() : nullptr;
    }
    std::uint32_t node_flags(std::uint32_t h) override { return at(h) != nullptr ? at(h)->flags : 0; }
    std::uint32_t node_model(std::uint32_t h) override { return h; }
    // Depth first, without `h` itself: a child's whole subtree is tried before its next sibling. 0
    // can signal a miss because no node has that handle.
    std::uint32_t find_in_tree(std::uint32_t h, const char* name) override {
        for (std::uint32_t c = 1; c <= nodes.size(); ++c) {
            if (nodes[c - 1].parent != h) continue;
            if (nodes[c - 1].name == name) return c;
            if (const std::uint32_t deep = find_in_tree(c, name)) return deep;
        }
        return 0;
    }
    std::uint32_t find_below(std::uint32_t h, const char* name) override {
        if (at(h) != nullptr && at(h)->name == name) return h;
        return find_in_tree(h, name);
    }
    // The first match in the whole scene wins: with two turrets, "barrel" gives the first one's.
    std::uint32_t find_named_node(const char* name) override {
        for (std::uint32_t i = 1; i <= nodes.size(); ++i) {
            if (nodes[i - 1].name == name) return i;
        }
        return 0;
    }
    void set_node_active(std::uint32_t h, std::int32_t flag) override {
        if (SceneNode* n = at(h)) n->flags = flag != 0 ? (n->flags | kActive) : (n->flags & ~kActive);
    }
    void set_box_hits(std::uint32_t, std::int32_t) override {}
    // `p` is output only here: it receives the node's world position, whatever it held before.
    void node_point_to_world(std::uint32_t h, float* p) override { world_of(h, p); }
    void node_rotation(std::uint32_t, float* out) override { out[0] = out[1] = out[2] = 0; }
    void node_translation(std::uint32_t h, float* out) override {
        std::memcpy(out, at(h) != nullptr ? at(h)->translation : zero, 3 * sizeof(float));
    }
    std::uint32_t node_matrix(std::uint32_t h) override {
        std::vector<float>& m = matrices[kMatrixBase + h];
        // Refilled on each call, so values written with `set_object_float` last only until the
        // same node's matrix is asked for again. Floats 0 to 8 are an identity rotation, 9 to 11
        // the translation relative to the parent: for a turret's barrel, float 10 is 2.
        m.assign(12, 0.0f);
        m[0] = m[4] = m[8] = 1.0f;
        if (at(h) != nullptr) std::memcpy(&m[9], at(h)->translation, 3 * sizeof(float));
        return kMatrixBase + h;
    }
    // Writes nothing to the buffer; the build test counts on this as "no bounds" and expects the
    // fallback height of 9.2.
    std::int32_t node_bounds(std::uint32_t, float*) override { return 1; }
    void update_dirty_nodes() override {}
    void set_node_translation(std::uint32_t, float, float, float) override {}
    void start_texture_scroll(std::uint32_t) override {}
    std::uint32_t anim_by_name(const char* name) override {
        for (std::size_t i = 0; name != nullptr && i < anims.size(); ++i) {
            if (anims[i] == name) return kAnimBase + static_cast<std::uint32_t>(i);
        }
        return 0;
    }
    void anim_reset_on(std::uint32_t, std::uint32_t) override {}
    void anim_play_dir(std::uint32_t a, std::uint32_t n) override { played.emplace_back(a, n); }
    void set_anim_owner(std::uint32_t, std::uint32_t) override {}
    std::uint32_t weapon_by_name(const char* name) override {
        return name != nullptr && std::strcmp(name, "cannon") == 0 ? kWeapon : 0;
    }
    float weapon_range(std::uint32_t) override { return weapon_range_value; }
    std::uint32_t weapon_flags(std::uint32_t) override { return weapon_flag_word; }
    bool set_hit_callback(std::uint32_t, std::uint32_t node) override {
        hit_callbacks.push_back(node);
        return true;
    }
    void clear_hit_callback(std::uint32_t) override {}
    std::uint32_t hit_shooter() override { return 0; }
    std::uint32_t entity_node(std::uint32_t) override { return 0; }
    void report_destroyed() override {}
    void report_health(float) override {}
    std::uint32_t player_entity() override { return kPlayer; }
    void turret_created(std::uint32_t) override {}
    void turret_released(std::uint32_t) override {}
    void register_turret(std::uint32_t) override {}
    void unregister_turret(std::uint32_t) override {}
    void attach_node(std::uint32_t, std::uint32_t node, std::uint32_t* target,
                     std::uint32_t* centroid) override {
        *target = node;
        *centroid = node;
    }
    void init_zone(std::uint32_t, std::uint32_t, std::int32_t) override {}
    std::uint32_t world_node() override { return 1; }
    void turret_placed(std::uint32_t) override {}
    void turret_ready(std::uint32_t) override {}
    std::uint32_t frame_counter() override { return frame; }
    float game_time() override { return time; }
    float frame_step() override { return step; }
    void node_world_position(std::uint32_t h, float* out) override { world_of(h, out); }
    void entity_position(std::uint32_t h, float* out) override {
        if (h == kPlayer) {
            std::memcpy(out, target_position, 3 * sizeof(float));
        } else {
            out[0] = out[1] = out[2] = 0;
        }
    }
    // The matrix stack keeps one translation: the turret code only moves
    // points through the turret's or the gun's node, and no node turns.
    void matrix_push() override { offset[0] = offset[1] = offset[2] = 0; }
    void matrix_identity() override { offset[0] = offset[1] = offset[2] = 0; }
    // Replaces the offset instead of adding to it, because `world_of` already includes all
    // parents. After applying the barrel of a turret at x = 10, the offset is (10, 2, 0) and the
    // point (1, 0, -3) becomes (11, 2, -3).
    void matrix_apply_node(std::uint32_t h) override { world_of(h, offset); }
    void matrix_transform_point(float* p) override {
        for (int i = 0; i < 3; ++i) p[i] += offset[i];
    }
    void matrix_rotate_vector(float*) override {}
    void matrix_pop() override {}
    float object_float(std::uint32_t object, std::int32_t index) override {
        // Uses `find` because `[]` would insert an empty vector for an unknown handle and then
        // index past its end. Unknown objects read as 0; for known ones the index must be 0 to 11.
        auto it = matrices.find(object);
        return it != matrices.end() ? it->second[static_cast<std::size_t>(index)] : 0.0f;
    }
    void set_object_float(std::uint32_t object, std::int32_t index, float value) override {
        auto it = matrices.find(object);
        if (it != matrices.end()) it->second[static_cast<std::size_t>(index)] = value;
    }
    void set_node_matrix(std::uint32_t, std::uint32_t) override {}
    void scroll_textures(std::uint32_t) override {}
    void set_fire_context(korv3::tur::Turret*, bool) override {}
    void fire_weapon(std::uint32_t, std::uint32_t node, const float* muzzle, const float*, const float*,
                     bool) override {
        shots.push_back(Shot{frame, node, {muzzle[0], muzzle[1], muzzle[2]}});
    }
    std::uint32_t team_of(std::uint32_t) override { return 2; }
    std::uint32_t candidate_handle(korv3::ai::Candidate* c) override { return c != nullptr ? c->entity : 0; }
    std::uint32_t target_handle(std::uint32_t h) override { return h; }
    std::uint32_t team_word(std::uint32_t h) override { return h == kPlayer ? 0xFFFFFFFEu : 0u; }
    // Sight is never blocked, so a refused target in a test has another cause, such as the tick
    // gate or the yaw limits.
    bool can_see(std::uint32_t, korv3::ai::Candidate*) override { return true; }
    // Only the pointer is stored, so a test's candidate has to outlive the turret's use of it.
    void set_target(korv3::tur::Turret* t, korv3::ai::Candidate* c) override { t->target = c; }
    // Passing the entity through unchanged lets `entity_position` recognise the player and answer
    // with `target_position`.
    std::uint32_t aim_point(std::uint32_t entity) override { return entity; }

private:
    std::vector<std::uint32_t> search;
    std::size_t next = 0;
    float offset[3] = {0, 0, 0};
    float zero[3] = {0, 0, 0};
};

}  // namespace turret_test
