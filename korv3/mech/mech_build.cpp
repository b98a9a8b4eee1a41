#include "korv3/mech/mech_build.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "korv3/mech/body_physics.h"
#include "korv3/mech/gait_clips.h"
#include "korv3/mech/ground_probe.h"
#include "korv3/mech/mech_build_hooks.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_hits.h"
#include "korv3/mech/mech_skin.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechanim/mech_anim.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_groups.h"

namespace korv3 {

namespace {

std::uint32_t g_counter = 0;

constexpr std::int32_t kShortProbeChassis = 7;
constexpr float kDefaultHeight = 12.0f;

MechDefinition* definition_of(const VehicleRecord& v) {
    return v.data != nullptr ? mech_build_hooks()->mech_definition(v.data->chassis) : nullptr;
}

PartDescription slot(const MechDefinition* def, std::int32_t type) {
    // The definition keeps one part record per part id (1 torso .. 15 hip;
    // the side torsos 7 and 8 have none), in the slot of that number.
    PartDescription d;
    d.type = type;
    if (def != nullptr && type >= 0 && type < static_cast<std::int32_t>(std::size(def->parts)) &&
        def->parts[type].key != nullptr)
        d.name = def->parts[type].key;
    return d;
}

void remove_firepoint_nodes(MechBuildHooks* h, qcls::Node* tree) {
    if (tree == nullptr) return;
    for (int i = 0; i < 100; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "firepoint%02d", i);
        qcls::Node* n = h->node_find(tree, name);
        if (n == nullptr) continue;
        if (qcls::Node* parent = h->parent_at(n, 0); parent != nullptr) h->remove_child(parent, n);
        h->set_active(n, 0);
        h->delete_tree(n);
    }
}

}  // namespace

std::uint32_t& mech_build_counter() {
    return g_counter;
}

void node_reset_tree(MechBuildHooks* h, qcls::Node* node) {
    if (node == nullptr) return;
    h->clear_action(node, nullptr);
    const std::int32_t count = h->child_count(node);
    for (std::int32_t i = 0; i < count; ++i) node_reset_tree(h, h->child_at(node, i));
}

const FirepointList* vehicle_firepoints(const VehicleRecord* v) {
    return v != nullptr ? &v->firepoint_list : nullptr;
}

// ---- The copy of the model tree.

bool VehicleRecord::copy_tree(const char* given_name) {
    MechBuildHooks* h = mech_build_hooks();
    // Differs from the old game: a skin held from before is given back, not
    // dropped, so that its textures' counts return.
    if (skin != nullptr) skin_instance_release(skin);
    skin = nullptr;
    qcls::Node* copy = data != nullptr ? h->copy_tree(data->build_tree) : nullptr;
    if (copy == nullptr || config == nullptr) {
        if (copy != nullptr) h->delete_tree(copy);
        h->report_error(1024, 979, "Failed to copy Mech Database Tree");
        return false;
    }
    // The skin is taken once the copy is kept, so a refused build holds none.
    if (SkinTable* table = definition_skins(h->mech_definition(data->chassis)); table != nullptr)
        skin = h->skin_for_tree(table, copy);
    // Differs from the old game: the chassis's second model is shared with the
    // record, not copied, as the detail switch hangs it under the root in turn.
    trees[0] = copy;
    trees[1] = data->trees[1];
    ++g_counter;
    if (given_name != nullptr) {
        std::snprintf(name_text, sizeof name_text, "%s", given_name);
    } else {
        std::snprintf(name_text, sizeof name_text, "%s%02u", data->key.c_str(), static_cast<unsigned>(g_counter));
    }
    // A shade record kept from an earlier build forgets its level and marks.
    if (brain_link != nullptr) h->reset_shade(brain_link);
    h->set_body_nodes(this, copy);
    if (given_name != nullptr) h->set_name(root, name_text);
    aim_node = target_node;
    h->register_vehicle(this);
    h->set_owner(root, 4096, this);
    build_parts();
    for (std::size_t i = 0; i < 25; ++i) sounds[i] = nullptr;
    node_reset_tree(h, root);
    return true;
}

bool VehicleRecord::apply_skin(const SkinEntry* entry) {
    if (data == nullptr) return false;
    const SkinTable* table = definition_skins(mech_build_hooks()->mech_definition(data->chassis));
    if (table == nullptr) return false;
    return mech_build_hooks()->apply_skin(this, entry);
}

// ---- The body.

bool VehicleRecord::build_parts() {
    MechBuildHooks* h = mech_build_hooks();
    MechDefinition* def = definition_of(*this);
    if (MechBodyBuild seam = mech_body_build()) {
        seam(*this);
    } else {
        hip = make_hip(this, slot(def, 15));
        torso = make_torso(this, slot(def, 1));
        head = make_head(this, slot(def, 6));
        arms[0] = make_arm(this, slot(def, 2), slot(def, 9));
        arms[1] = make_arm(this, slot(def, 3), slot(def, 10));
        legs[0] = make_leg(this, slot(def, 4), slot(def, 11), slot(def, 13));
        legs[1] = make_leg(this, slot(def, 5), slot(def, 12), slot(def, 14));
        for (MechPart* p : {static_cast<MechPart*>(torso), static_cast<MechPart*>(hip),
                            static_cast<MechPart*>(arms[0]), static_cast<MechPart*>(arms[1]),
                            static_cast<MechPart*>(legs[0]), static_cast<MechPart*>(legs[1]),
                            static_cast<MechPart*>(head)})
            (void)h->part_attach(p);
    }
    // The torso's footprint for the hit location.
    if (torso != nullptr) {
        float box[6];
        if (qcls::Node* polys = h->node_find(root, "torso_polys"); polys != nullptr && h->node_box(polys, box) == 0) {
            torso->footprint[0] = (box[3] - box[0]) * 0.5f;
            torso->footprint[1] = (box[5] - box[2]) * 0.5f;
        }
    }
    // The anti-missile system.
    anti_missile_record = std::make_unique<AntiMissile>();
    anti_missile_record->init(150.0f, 0.6f, 100);
    anti_missile_record->on = 1;
    anti_missile = anti_missile_record.get();
    h->note_object(28, anti_missile);
    // The fire points: each node's model index and translation.
    firepoints.clear();
    if (def != nullptr) {
        for (Firepoint& fp : def->firepoints) {
            WeaponFirepoint w;
            w.name = fp.node.c_str();
            w.spread = fp.radius;
            w.second_spread = fp.share;
            w.location = fp.part;
            qcls::Node* n = h->node_find(root, fp.node.c_str());
            // The weapons read this number as the body part the shots leave
            // from (VehicleRecord::part); a node's model index here is its
            // place in the model pool, which names no part.
            // Differs from the old game: the firepoint's part from its definition, not its node's model index.
            w.node_index = n != nullptr ? fp.part : -1;
            if (n != nullptr) h->get_translate(n, w.offset);
            fp.build_index = h->object_index(n);
            fp.build_node = n;
            firepoints.push_back(w);
        }
    }
    firepoint_list.count = static_cast<std::int32_t>(firepoints.size());
    firepoint_list.entries = firepoints.empty() ? nullptr : firepoints.data();
    h->set_altitude_surface(root, 0);
    // Height, centroid and target.
    float box[6];
    float height = kDefaultHeight;
    if (h->node_box(root, box) == 0) height = box[4] - box[1];
    block.height = height;
    // Differs from the old game: a missing centroid or target node leaves the
    // root where it is instead of lifting the whole mech.
    if (centroid_node != nullptr && centroid_node != root) h->set_translate(centroid_node, 0.0f, height * 0.5f, 0.0f);
    h->refresh_frame(this);
    if (target_node != nullptr && target_node != root) h->set_translate(target_node, 0.0f, height * 0.65f, 0.0f);
    h->refresh_frame(this);
    // The hit callback goes on the root while the second model hangs under
    // it, so that both models' nodes report their hits.
    if (trees[1] != nullptr) h->add_child(root, trees[1]);
    h->set_hit_callback(root);
    if (trees[1] != nullptr) h->remove_child(root, trees[1]);
    load_motions();
    bind_gait_clips(*this);
    bind_action_clips(*this);
    // A built mech walks on its legs and has its chassis's sounds, its engine
    // loops among them.
    mech_motion.kind_flags |= kMechLegged | kMechHasSounds;
    h->settle_body(this);
    apply_config(config);
    butt = h->node_find(root, "butt");
    return true;
}

void VehicleRecord::load_motions() {
    if (data == nullptr) return;
    MechBuildHooks* h = mech_build_hooks();
    for (std::size_t k = 0; k <= 6; ++k) motions[k].reset(h->motion_copy(data, static_cast<std::int32_t>(k)));
    second_stand.reset(h->motion_copy(data, 12));
    for (std::size_t k = 1; k <= 8; ++k) actions[k].reset(h->action_copy(data, static_cast<std::int32_t>(k)));
    for (std::size_t b = 0; b < 4; ++b) blends[b].reset(h->blend(motions[b + 2].get(), motions[b + 3].get()));
    blend_in_play.reset();
    if (ground == nullptr) {
        Foot* left = foot(0);
        Foot* right = foot(1);
        float half = 0.0f;
        if (left != nullptr && right != nullptr && left->position != nullptr && right->position != nullptr)
            half = (right->position[0] - left->position[0]) * 0.5f;
        const float length = data->chassis == kShortProbeChassis ? 4.0f : 12.0f;
        ground = GroundProbe::create(this, half, length);
    }
}

bool VehicleRecord::apply_config(MechConfig* c) {
    MechBuildHooks* h = mech_build_hooks();
    if (!h->config_valid(c, false) || data == nullptr || c->chassis != data->chassis) return false;
    // The turning speed is the configuration's turn rate, the yaw-rate scale
    // of the body's turn; its three other motion values are the controls'
    // smoothing rates.
    turning_speed = c->motion[0];
    if (controls != nullptr) {
        controls->throttle_up_rate = c->motion[1];
        controls->throttle_down_rate = c->motion[2];
        controls->turn_rate = c->motion[3];
    }
    equipment_counts.fill(0);
    const float top = top_speed(c->engine_index, mech_mass(data->chassis));
    max_speed = top;
    mech_motion.mass = mech_mass(data->chassis);
    set_speed_scale(top);
    // The weapons from the configuration's items.
    h->mount_weapons(this, c);
    tech = c->armor_tech;
    heat_sinks = c->heat_sinks;
    double_sinks = c->double_sinks;
    // Armour and structure from the record's own configuration (the same as
    // c when the build runs this step); the parts' answers are not used.
    if (config != nullptr) {
        for (MechPart* p : {static_cast<MechPart*>(legs[0]), static_cast<MechPart*>(legs[1]),
                            static_cast<MechPart*>(arms[0]), static_cast<MechPart*>(arms[1]),
                            static_cast<MechPart*>(head), static_cast<MechPart*>(torso)})
            (void)h->part_configure(p, config->armor);
    }
    remove_firepoint_nodes(h, trees[0]);
    remove_firepoint_nodes(h, trees[1]);
    if (weapon_groups != nullptr && !weapon_groups->weapons.empty()) {
        std::int32_t chosen = 0;
        for (std::int32_t g = 0; g < kGroupCount; ++g)
            if (weapon_groups->groups[static_cast<std::size_t>(g)].count > 0) {
                chosen = g;
                break;
            }
        (void)h->select_group(weapon_groups, chosen);
    }
    return true;
}

// ---- The input devices.

void VehicleRecord::set_control_mode(std::uint32_t devices) {
    MechBuildHooks* h = mech_build_hooks();
    // With a joystick the torso's pitch springs back when the player asked
    // the torso to return; without an open joystick the mouse and the
    // keyboard take over.
    if ((devices & 4u) != 0) {
        if (h->input_flag()) {
            if (torso != nullptr) torso->pitch_return = h->option_bit4() ? 1 : 0;
        } else {
            if (torso != nullptr) torso->pitch_return = 0;
            devices = 3;
        }
    } else if ((devices & 1u) != 0) {
        if (torso != nullptr) torso->pitch_return = 0;
    }
    const std::intptr_t view = h->current_view();
    if (const std::intptr_t w = h->engine_call_88(view, 0, 0); w != 0) h->forward_view(view, h->engine_call_4(w, 0, 0));
    if (controls != nullptr) controls->reset_devices(devices);
}

std::vector<MountRecord> config_mounts(const MechConfig& config) {
    std::vector<MountRecord> mounts;
    for (const auto& item : config.items) {
        if (item == nullptr) continue;
        MountRecord m;
        m.kind = item->kind();
        m.rounds = item->count;
        m.group = item->group;
        m.firepoint_index = item->location_index;
        m.weapon_index = item->type();
        mounts.push_back(m);
    }
    return mounts;
}

}  // namespace korv3
