// Feeds arbitrary bytes to the readers of the effect animations' saved-game
// sections and to the replay of a peer's play record, over a small world whose
// animations run: the first byte chooses the reader ("AnimActivation",
// "RunningAnim", "Anim", a peer record), the rest is the entry.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/world.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/anim_events.h"
#include "draxel/qeffect/anim_save.h"
#include "draxel/qeffect/tests/anim_writer.h"
#include "fuzz/fuzz_input.h"

namespace {

float step() {
    return 0.1f;
}

int timed(qeff::AnimEntry*, qeff::AnimSequence* s, std::uint8_t* ev) {
    return qeff::anim_time_budget(s, qeff::ev_get<float>(ev, 108), nullptr);
}

// The world: two objects, a definition with lists and sequences.
void make_world() {
    qcls::scene_reset();
    qcls::set_frame_step_source(step);
    qcls::Node* world = qcls::world_create();
    qeff::anim_set_world(world);
    for (const char* name : {"crane_a", "crane_b"}) {
        qcls::Node* n = qcls::object3d_create();
        qcls::node_set_name(n, name);
        qcls::node_add_child(world, n);
    }
    anim_test::File f;
    anim_test::Definition d;
    d.name = "lift";
    d.anim_name = "crane_a";
    d.reset_time = 0.3f;
    d.flags = qeff::kAnimAutoResetStates;
    d.objects = {"crane_a"};
    d.nodes = {"crane_b"};
    d.lights = {"beacon"};
    d.sounds = {"siren"};
    anim_test::Bytes ev = anim_test::event(5, 112);
    anim_test::put<float>(ev, 108, 0.25f);
    d.sequences = {anim_test::Sequence{"main", 0, {ev, ev}}, anim_test::Sequence{"idle", 3, {ev}}};
    f.definitions = {d};
    const anim_test::Written w = anim_test::write(f);
    const std::string& path = kv3fuzz::input_path("fuzz_anim_sections");
    kv3fuzz::write_input(path, w.bytes.data(), w.bytes.size());
    qeff::anim_table().loaded = 1;
    qeff::anim_unload();
    qeff::anim_enable(1);
    qeff::anim_set_file(path.c_str());
    qeff::anim_load();
    qeff::anim_event_ops().ops[5] = timed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    make_world();
    qeff::AnimEntry* e = qeff::anim_by_name("lift");
    if (e) qeff::anim_play_dir(e, nullptr, 0, 0, 0);
    const std::uint8_t* entry = data + 1;
    const auto length = static_cast<std::uint32_t>(size - 1);
    switch (data[0] % 4) {
        case 0:
            qeff::restore_activations((length > 90 && (data[1] & 1)) ? "Activation0000" : "Activation0001",
                                      entry, length);
            break;
        case 1:
            qeff::restore_running_anims("Running001", entry, length);
            break;
        case 2:
            qeff::restore_anims("Anim0001", entry, length);
            break;
        default:
            if (qeff::anim_record_valid(entry, length)) {
                qeff::PlayRecord r;
                std::memcpy(r.bytes, entry, length < sizeof r.bytes ? length : sizeof r.bytes);
                qeff::anim_record_replay(&r);
            }
            break;
    }
    // Whatever was put back runs.
    for (int i = 0; i < 4; ++i) qcls::actions_run();
    qeff::anim_stop_all(1);
    return 0;
}
