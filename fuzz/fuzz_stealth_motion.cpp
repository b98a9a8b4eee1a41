// Feeds arbitrary bytes, read as a reader text file, as the vehicle file of
// the stealth vehicle: the "stealth" block, its "common_mode" and its motion
// item go through the real readers, then the vehicle drives a few BASIC and
// TRACK steps over flat ground with the motion keys it read.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "fuzz/fuzz_input.h"
#include "korv3/stealth/stealth.h"
#include "korv3/veh_basic/veh_motion.h"

namespace {

// Passes the bytes through a scratch file because the text reader takes an open FILE. Returns null
// when that file can't be written or opened; otherwise the caller owns whatever tree the reader
// gave.
qrdr::Node* read_tree(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kv3fuzz::input_path("fuzz_stealth_motion");
    if (!kv3fuzz::write_input(path, data, size)) return nullptr;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    // The nesting count outlives a call, so it is zeroed here to keep one input's depth from
    // reaching the next.
    qrdr::text_directive_nesting() = 0;
    qrdr::Node* tree = qrdr::read_text_file(f);
    std::fclose(f);
    std::remove(path.c_str());
    return tree;
}

// Answers every file request with the tree parsed beforehand, whatever name is asked for, so the
// vehicle's setup reads the fuzzed text.
class File : public korv3::StealthHooks {
public:
    qrdr::Node* tree = nullptr;
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
    qrdr::Node* load_reader_file(const char*) override { return tree; }
    const qrdr::Node* find_value(const qrdr::Node* node, const char* key) override {
        return node != nullptr ? qrdr::find_value(node, key) : nullptr;
    }
    void free_reader_file(qrdr::Node* node) override {
        qrdr::free_node(node);
        // Clearing the pointer tells the entry point that the tree is already gone; without it the
        // tree would be freed twice.
        tree = nullptr;
    }
    void read_sounds(korv3::BasicVehicle*, const qrdr::Node*, const char*) override {}
    void reset_motion(korv3::BasicVehicle*) override {}
    void* new_mission_vehicle() override { return nullptr; }
    bool mission_vehicle_lookup(void*, const char*, float*, float*) override { return false; }
    void free_mission_vehicle(void*) override {}
    qcls::Node* create_node() override { return nullptr; }
};

class Parts : public korv3::VehControlsHooks {
public:
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
    qcls::Node* find_in_tree(qcls::Node*, const char*) override { return nullptr; }
    qcls::Node* find_sub_node(qcls::Node*, const char*) override { return nullptr; }
    void report(std::uint32_t, const char*, std::int32_t, const char*) override {}
    qeff::AnimEntry* anim_by_name(const char*) override { return nullptr; }
    void set_node_active(qcls::Node*, std::int32_t) override {}
};

// Flat ground at 0 under every point; nothing to hit.
class World : public korv3::VehBasicHooks {
public:
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
    void report(std::uint32_t, const char*, std::int32_t, const char*) override {}
    float frame_step() override { return 1.0f / 30.0f; }
    // Must stay the reciprocal of frame_step().
    float inverse_frame_step() override { return 30.0f; }
    std::int32_t camera_mode_id() override { return 0; }
    void set_position(korv3::BasicVehicle*, const float*) override {}
    void test_points(const float* points, std::int32_t count, float, void* out) override {
        auto* r = static_cast<korv3::ProbeResults*>(out);
        for (std::int32_t i = 0; i < count && i < korv3::kSupportPoints; ++i) {
            // Points are packed as x, y, z triples with y as the height: point 2 is judged by
            // points[7], and a height of 0 or more gives one hit on the ground, a negative one
            // none.
            r->points[i].count = points[3 * i + 1] >= 0.0f ? 1 : 0;
            r->points[i].hits[0].height = 0.0f;
        }
    }
    void test_point_list(const void*, std::int32_t, void* out) override {
        static_cast<korv3::SweepResults*>(out)->count = 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static because the setters are given their addresses, which must stay valid after this call
    // returns.
    static File file;
    static Parts parts;
    static World world;
    korv3::set_stealth_hooks(&file);
    korv3::set_veh_controls_hooks(&parts);
    korv3::set_veh_basic_hooks(&world);
    // Has to be set before the vehicle is created, since load_reader_file() hands out this
    // pointer.
    file.tree = read_tree(data, size);
    korv3::BasicVehicle* v = korv3::create_stealth_vehicle(new korv3::StealthControls);
    // Still set only if free_reader_file() was not called during creation.
    if (file.tree != nullptr) qrdr::free_node(file.tree);
    file.tree = nullptr;
    korv3::VehicleControls* c = v->controls;
    // Checked before driving, as the steps work on these support and collision points.
    if (c->support_count > korv3::kSupportPoints || c->collision_count > korv3::kCollisionPoints)
        __builtin_trap();
    c->throttle_input = 1.0f;
    c->turn_input = 0.5f;
    for (std::int32_t mode : {korv3::kModeBasic, korv3::kModeTrack}) {
        c->mode = mode;
        // Four steps of 1/30 s cover about 0.13 s in each mode; the same vehicle is kept, so TRACK
        // starts from the state BASIC left.
        for (int i = 0; i < 4; ++i) korv3::vehicle_motion_step(v);
    }
    korv3::free_stealth_vehicle(v);
    return 0;
}
