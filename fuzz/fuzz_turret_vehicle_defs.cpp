// Feeds arbitrary bytes, read as a reader text file, to the two definition
// readers of the mission's fixed and moving vehicles: the turret builder (the
// tree as the turret definition file, over a scene of three turret nodes) and
// the vehicle controls (the tree as one vehicle's block: start with its
// weapons, then the motion reader). Records are released afterwards.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "fuzz/fuzz_input.h"
#include "korv3/turret/turret.h"
#include "korv3/veh_basic/veh_basic.h"

namespace {

// Three turret nodes (1 to 3), each with every sub-node a definition can name
// (handles 10 and up); no engine behind it.
class Scene : public korv3::tur::TurretHooks {
public:
    qrdr::Node* tree = nullptr;
    std::uint32_t next = 0;
    std::uint32_t handles = 100;
    qrdr::Node* load_definition(const char*) override {
        qrdr::Node* t = tree;
        tree = nullptr;
        return t;
    }
    void report(std::int32_t line, const char* format, const char* text) override {
        (void)korv3::tur::turret_report_line(line, format, text);
    }
    std::uint32_t handle_of(void*) override { return ++handles; }
    std::uint32_t begin_node_search(const char*) override {
        next = 0;
        return 0;
    }
    std::uint32_t next_node() override { return next < 3 ? ++next : 0; }
    const char* node_name(std::uint32_t) override { return "post"; }
    std::uint32_t node_flags(std::uint32_t) override { return 4; }
    std::uint32_t find_in_tree(std::uint32_t node, const char*) override { return 10 + node; }
    std::uint32_t frame_counter() override { return 0; }
};

class Parts : public korv3::VehControlsHooks {
public:
    void node_rotation(qcls::Node*, float* x, float* y, float* z) override { *x = *y = *z = 0; }
    qcls::Node* find_in_tree(qcls::Node*, const char*) override { return nullptr; }
    qcls::Node* find_sub_node(qcls::Node*, const char*) override { return nullptr; }
    void report(std::uint32_t, const char*, std::int32_t, const char*) override {}
    qeff::AnimEntry* anim_by_name(const char*) override { return nullptr; }
    void anim_play_dir(qeff::AnimEntry*, qcls::Node*) override {}
    korv3::WeaponDefinition* weapon_by_name(const char*) override { return nullptr; }
    void set_node_active(qcls::Node*, std::int32_t) override {}
    void vehicle_weapons(korv3::BasicVehicle*, const qrdr::Node*) override {}
};

class LiveControls : public korv3::VehicleControls {
public:
    bool is_dead() override { return false; }
};

qrdr::Node* read_tree(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kv3fuzz::input_path("fuzz_turret_vehicle_defs");
    if (!kv3fuzz::write_input(path, data, size)) return nullptr;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    qrdr::text_directive_nesting() = 0;
    qrdr::Node* tree = qrdr::read_text_file(f);
    std::fclose(f);
    std::remove(path.c_str());
    return tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scene scene;
    static Parts parts;
    korv3::tur::set_turret_hooks(&scene);
    korv3::set_veh_controls_hooks(&parts);

    scene.tree = read_tree(data, size);
    (void)korv3::tur::build_turrets("aiTurrets.qrd", 0);
    for (korv3::tur::Turret* t : korv3::tur::turret_list()) scene.free_turret(t);
    korv3::tur::turret_list().clear();
    korv3::tur::release_turret_build();
    qrdr::free_node(scene.tree);
    scene.tree = nullptr;

    qrdr::Node* block = read_tree(data, size);
    if (block != nullptr) {
        LiveControls controls;
        korv3::BasicVehicle vehicle;
        static int root = 0;
        vehicle.node = reinterpret_cast<qcls::Node*>(&root);
        controls.vehicle = &vehicle;
        controls.type_name = "tank";
        controls.start(block);
        (void)korv3::read_motion(&controls, vehicle.node, block, "tank", "boom", &controls.collision_count);
        if (controls.support_count > korv3::kSupportPoints ||
            controls.collision_count > korv3::kCollisionPoints) {
            __builtin_trap();
        }
        qrdr::free_node(block);
    }
    return 0;
}
