#pragma once
// A mech for the repair tests: the six body parts without nodes, armour
// zones of 160 points in all whose scales are exact in binary, 10 tons of
// standard armour on tech side 2; and repair hooks with a test store.

#include <string>
#include <vector>

#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechconfig/store.h"
#include "korv3/repair/repair.h"

namespace korv3::testing {

using korv3::PartDescription;

// Armour points of the eleven zones: left leg, right leg, left arm, right
// arm, head, torso centre, left, right and their rears: 160 in all, each
// scale (100 / points) exact in binary.
constexpr float kPoints[11] = {20, 20, 10, 10, 10, 50, 10, 10, 5, 5, 10};

class TestStore : public korv3::RepairHooks {
public:
    korv3::Store* s = nullptr;
    korv3::VehicleRecord* player = nullptr;
    std::vector<std::string> hud;
    korv3::Store* store() override { return s; }
    bool is_player(korv3::VehicleRecord* v) override { return v == player; }
    void* hud_of(korv3::VehicleRecord* v) override { return v; }
    void refresh_weapons(void*) override { hud.emplace_back("weapons"); }
    void reset_damage_effects(void*) override { hud.emplace_back("damage"); }
};

struct Mech {
    korv3::VehicleRecord v;
    korv3::MechConfig config{1, "test"};

    Mech() {
        v.torso = korv3::make_torso(&v, PartDescription{nullptr, 1});
        v.head = korv3::make_head(&v, PartDescription{nullptr, 6});
        v.arms[0] = korv3::make_arm(&v, PartDescription{nullptr, 2}, PartDescription{nullptr, 9});
        v.arms[1] = korv3::make_arm(&v, PartDescription{nullptr, 3}, PartDescription{nullptr, 10});
        v.legs[0] = korv3::make_leg(&v, PartDescription{nullptr, 4}, PartDescription{nullptr, 11},
                                    PartDescription{nullptr, 13});
        v.legs[1] = korv3::make_leg(&v, PartDescription{nullptr, 5}, PartDescription{nullptr, 12},
                                    PartDescription{nullptr, 14});
        korv3::MechPart* limbs[5] = {v.legs[0], v.legs[1], v.arms[0], v.arms[1], v.head};
        for (int i = 0; i < 5; ++i) {
            limbs[i]->structure_value = 0.5f;
            limbs[i]->armour_value = 1.0f;
            limbs[i]->armour_scale_value = 100.0f / kPoints[i];
        }
        v.torso->structure_value = 0.5f;
        v.torso->side_structure[0] = v.torso->side_structure[1] = 0.5f;
        v.torso->armour_scale_value = 100.0f / kPoints[5];
        for (int z = 0; z < 6; ++z) {
            v.torso->faces[z] = 1.0f;
            v.torso->face_scales[z] = 100.0f / kPoints[5 + z];
        }
        v.torso->armour_value = 1.0f;
        config.armor_tons = 10.0f;
        config.armor_tech = 2;
        v.config = &config;
    }
    ~Mech() {
        v.config = nullptr;
        v.destroy();
    }
    void set_all_armour(float f) {
        korv3::MechPart* limbs[5] = {v.legs[0], v.legs[1], v.arms[0], v.arms[1], v.head};
        for (auto* p : limbs) p->armour_value = f;
        for (int z = 0; z < 6; ++z) v.torso->faces[z] = f;
        v.torso->armour_value = f;
    }
};

}  // namespace korv3::testing
