/*
 * Puts the animation code's global state into a known condition before each test and installs
 * three fake event operations. frames() sets g_step, which step_source returns as the frame step,
 * then runs the scene's action pass; the fakes record timed calls and pass sequence calls and
 * callbacks on. The records and the frame number are function-local statics that outlive a test,
 * so SetUp must reset them.
 */
#include "draxel/qeffect/tests/anim_fixture.h"

#include "draxel/qclass/list.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/world.h"
#include "draxel/qutil/game_rand.h"
#include "draxel/switches/switches.h"

namespace anim_test {

namespace {

float g_step = 0;

float step_source() {
    return g_step;
}

int fake_timed(qeff::AnimEntry* e, qeff::AnimSequence* s, std::uint8_t* ev) {
    float applied = 0;
    const int r = qeff::anim_time_budget(s, qeff::ev_get<float>(ev, 108), &applied);
    // Recorded after the budget call, because that call fills applied; s->current is the event's
    // offset.
    timed_calls().push_back({e, s, s->current, applied, r, frame_number()});
    return r;
}

int fake_call_sequence(qeff::AnimEntry* e, qeff::AnimSequence*, std::uint8_t* ev) {
    const std::int32_t i = qeff::ev_get<std::int32_t>(ev, 44);
    // An index outside the list is ignored, and a sequence that is not dormant keeps its state, so
    // calling a running one does not restart it.
    if (i >= 0 && static_cast<std::size_t>(i) < e->sequences.size() &&
        e->sequences[static_cast<std::size_t>(i)].state == qeff::kSeqDormant)
        e->sequences[static_cast<std::size_t>(i)].state = qeff::kSeqEntering;
    return 2;
}

int fake_callback(qeff::AnimEntry* e, qeff::AnimSequence*, std::uint8_t* ev) {
    if (e->owner_callback) e->owner_callback(e, e->owner_data, qeff::ev_get<std::int32_t>(ev, 12));
    return 2;
}

}  // namespace

std::vector<TimedCall>& timed_calls() {
    static std::vector<TimedCall> calls;
    return calls;
}

int& frame_number() {
    static int n = 0;
    return n;
}

std::vector<std::int32_t>& owner_ids() {
    static std::vector<std::int32_t> ids;
    return ids;
}

void record_owner(qeff::AnimEntry*, void*, std::int32_t id) {
    owner_ids().push_back(id);
}

Bytes timed_event(float duration, std::uint8_t start_mode, float start) {
    // The duration ends the event: offset 108 plus a 4-byte float gives the size of 112.
    Bytes e = event(kTimed, 112, start_mode, start);
    put<float>(e, 108, duration);
    return e;
}

Bytes call_sequence(std::int32_t index) {
    Bytes e = event(qeff::kEvCallSequence, 48);
    put<std::int32_t>(e, 44, index);
    return e;
}

void Anim::SetUp() {
    scene_test::Scene::SetUp();
    korv3::random_state() = korv3::RandomState{};
    // A fixed seed makes the random draws repeat from test to test.
    korv3::game_srand(7);
    qeff::anim_table().save_sections = 0;
    qeff::anim_table().loaded = 0;
    qeff::register_save_sections();
    qeff::anim_table().enabled = 0;
    qeff::anim_table().stagger = 0;
    qeff::anim_table().stop_at_once = 0;
    qeff::anim_table().detail = 0;
    qeff::anim_table().sounds_enabled = 1;
    qeff::anim_table().prune_allowed = 1;
    qeff::anim_table().copy_clear = 1;
    qeff::anim_log_clear();
    qeff::anim_save_state() = qeff::AnimSaveState{};
    qeff::anim_callbacks() = qeff::AnimCallbacks{};
    qeff::anim_game_calls() = qeff::AnimGameCalls{};
    qeff::anim_event_callbacks() = qeff::AnimEventCallbacks{};
    qeff::anim_screen() = qeff::AnimScreen{};
    // The reset comes before the fakes go in, so that they are laid over a fresh operation table.
    qeff::anim_event_ops_reset();
    qeff::anim_event_ops().ops[kTimed] = fake_timed;
    qeff::anim_event_ops().ops[qeff::kEvCallSequence] = fake_call_sequence;
    qeff::anim_event_ops().ops[qeff::kEvCallback] = fake_callback;
    timed_calls().clear();
    owner_ids().clear();
    frame_number() = 0;
    g_step = 0;
    qcls::set_frame_step_source(step_source);
    world_ = qcls::world_create();
    qcls::node_set_name(world_, "world");
    qeff::anim_set_world(world_);
}

void Anim::TearDown() {
    // Raised even if the test loaded nothing, so anim_unload meets a table marked as loaded.
    qeff::anim_table().loaded = 1;
    qeff::anim_unload();
    qeff::anim_log_clear();
    qeff::anim_event_ops_reset();
    remove_written();
    scene_test::Scene::TearDown();
}

int Anim::load_bytes(const Bytes& bytes) {
    const std::string path = to_temp_file(bytes);
    // anim_load takes no arguments: the switch and the path must be in place first.
    qeff::anim_enable(1);
    qeff::anim_set_file(path.c_str());
    return qeff::anim_load();
}

int Anim::load(const File& file) {
    return load_bytes(write(file).bytes);
}

void Anim::frames(int n, float s) {
    g_step = s;
    for (int i = 0; i < n; ++i) {
        // Counted before the pass, so the first pass is frame 1; frames(2) then frames(1) gives 1,
        // 2, 3.
        ++frame_number();
        qcls::actions_run();
    }
}

qcls::Node* Anim::object(const char* name, qcls::Node* parent) {
    qcls::Node* n = qcls::object3d_create();
    qcls::node_set_name(n, name);
    qcls::node_add_child(parent ? parent : world_, n);
    return n;
}

}  // namespace anim_test
