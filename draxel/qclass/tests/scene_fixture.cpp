#include "draxel/qclass/tests/scene_fixture.h"

#include "draxel/qclass/class_steps.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/update.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qmath/matrix_stack.h"
#include "upgrades/switches/switches.h"

namespace scene_test {

std::vector<Report>& reports() {
    static std::vector<Report> all;
    return all;
}

namespace {

qcls::ClassSteps g_saved_steps[13];

void capture(std::uint32_t kind, const char* source, std::int32_t line, const char* message) {
    reports().push_back({kind, source ? source : "", line, message ? message : ""});
}

}  // namespace

void Scene::SetUp() {
    korv3::switches() = korv3::Switches{};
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

void Scene::TearDown() {
    qcls::scene_reset();
    for (std::uint32_t t = 0; t < 13; ++t) qcls::class_steps(t) = g_saved_steps[t];
    qerr::set_handler(nullptr);
    korv3::switches() = korv3::Switches{};
}

}  // namespace scene_test
