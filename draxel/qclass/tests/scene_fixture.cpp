/*
 * Puts the global scene state into a known condition before each test, puts the class-step table
 * back afterwards, and builds sequence, animate and switch nodes by hand. SetUp copies the table's
 * rows before it blanks some of them, and TearDown writes the copies back after its own scene
 * reset. Error reports raised in between pass through capture into one shared list, which tests
 * read through reports(). The make_ functions fill a zeroed class record from node_of, so fields
 * they don't set stay 0.
 */
#include "draxel/qclass/tests/scene_fixture.h"

#include "draxel/qclass/class_steps.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/switches/switches.h"

namespace scene_test {

std::vector<Report>& reports() {
    static std::vector<Report> all;
    return all;
}

namespace {

qcls::ClassSteps g_saved_steps[13];

// Copies both texts into strings, so a report outlives the caller's buffers. A null pointer
// becomes an empty string, since std::string must not be built from null.
void capture(std::uint32_t kind, const char* source, std::int32_t line, const char* message) {
    reports().push_back({kind, source ? source : "", line, message ? message : ""});
}

}  // namespace

void Scene::SetUp() {
    korv3::switches() = korv3::Switches{};
    // The copy must come before the loop that blanks rows, or TearDown would put blank ones back.
    for (std::uint32_t t = 0; t < 13; ++t) g_saved_steps[t] = qcls::class_steps(t);
    qcls::scene_reset();
    // The generic node tests build camera, world, light and sound nodes over
    // class records of their own: those classes' own steps stay out of them.
    if (!class_rows_) {
        for (std::uint32_t t : {qcls::kClassCamera, qcls::kClassWorld, qcls::kClassLight, qcls::kClassSound})
            qcls::class_steps(t) = qcls::ClassSteps{};
    }
    qcls::scene_callbacks() = qcls::SceneCallbacks{};
    qcls::set_frame_step_source(nullptr);
    qcls::class_state() = qcls::ClassState{1000000, 0, 1, 0, 0};
    qmath::matrix_stack_reset();
    reports().clear();
    qerr::set_handler(capture);
}

qcls::Node* Scene::make_sequence(std::initializer_list<float> durations) {
    qcls::Node* seq = node_of<qcls::SequenceData>(qcls::kClassSequence);
    auto* s = static_cast<qcls::SequenceData*>(seq->class_data);
    s->entries = new qcls::SequenceEntry[durations.size() ? durations.size() : 1];
    for (float d : durations) {
        qcls::Node* child = qcls::object3d_create();
        qcls::node_link_child(seq, child);
        // count starts at 0 and serves as the write index, so it ends equal to the number of
        // durations, which is also the size of the array.
        s->entries[s->count++] = qcls::SequenceEntry{child, d, 0};
    }
    s->running = 1;
    s->step = 1;
    qcls::list_push_front(qcls::kListSequence, seq);
    return seq;
}

qcls::Node* Scene::make_animate(std::initializer_list<float> keys, float duration, std::int16_t loop) {
    qcls::Node* n = node_of<qcls::AnimateData>(qcls::kClassAnimate);
    auto* a = static_cast<qcls::AnimateData*>(n->class_data);
    a->key_count = static_cast<std::int16_t>(keys.size());
    a->keys = new qcls::AnimateKey[keys.size() ? keys.size() : 1];
    int i = 0;
    for (float k : keys) {
        for (int c = 0; c < 3; ++c)
            a->keys[i].rotation[c] = a->keys[i].translation[c] = a->keys[i].scale[c] = k;
        ++i;
    }
    for (float& f : a->factors) f = 1.0f;
    a->duration = duration;
    a->loop = loop;
    a->loop_end = duration;
    a->flags = qcls::kAnimPlaying;
    qcls::list_push_front(qcls::kListAnimate, n);
    return n;
}

qcls::Node* Scene::make_switch(std::int32_t children, std::initializer_list<std::int32_t> masks) {
    qcls::Node* n = node_of<qcls::SwitchData>(qcls::kClassSwitch);
    auto* w = static_cast<qcls::SwitchData*>(n->class_data);
    w->masks = new std::int32_t[masks.size() ? masks.size() : 1]{};
    for (std::int32_t m : masks) w->masks[w->row_count++] = m;
    // The children come after the class record is in place, because node_add_child refuses a
    // switch without one.
    for (std::int32_t i = 0; i < children; ++i) qcls::node_add_child(n, qcls::object3d_create());
    return n;
}

void Scene::TearDown() {
    // The reset runs while the rows the test used are still in force.
    qcls::scene_reset();
    for (std::uint32_t t = 0; t < 13; ++t) qcls::class_steps(t) = g_saved_steps[t];
    qerr::set_handler(nullptr);
    korv3::switches() = korv3::Switches{};
}

}  // namespace scene_test
