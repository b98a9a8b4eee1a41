#include "draxel/qmodel/puffer.h"

#include <cmath>

#include "draxel/qerror/qerr.h"
#include "draxel/qmodel/frame_step.h"
#include "draxel/qutil/game_rand.h"
#include "upgrades/switches/switches.h"

namespace qmod {

namespace {

constexpr char kSrcPuff[] = "qModel\\gmod_puff";
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

PufferWind g_wind;
qcls::Node* g_tick_node = nullptr;

// A random value in [0, 1): the game's random number times 32769 / 2^30.
float r01() {
    return static_cast<float>(korv3::game_rand()) * (32769.0f / 1073741824.0f);
}

}  // namespace

PufferHost& puffer_host() {
    static PufferHost host;
    return host;
}

PufferWind& puffer_wind() {
    return g_wind;
}

qcls::Node* puffer_tick_node() {
    return g_tick_node;
}

void puffer_wind_velocity(const float* velocity) {
    for (int k = 0; k < 3; ++k) g_wind.global[k] = velocity[k];
}

void puffer_wind_max_speed(float speed) {
    g_wind.max_speed = speed;
}

void puffer_wind_random_accel(float accel) {
    g_wind.random_accel = accel;
}

void puffer_wind_random_angvel(float radians) {
    g_wind.random_angvel = radians;
}

void puffers_start(std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
    const PufferHost& host = puffer_host();
    if (g_tick_node == nullptr) {
        g_tick_node = host.create != nullptr ? host.create(host.host, a, b, c) : nullptr;
        if (g_tick_node != nullptr) {
            if (host.set_priority != nullptr) host.set_priority(host.host, g_tick_node, 5);
            if (host.set_action != nullptr) host.set_action(host.host, g_tick_node, &puffers_tick);
        } else {
            qerr::report(1024, kSrcPuff, 482, "Error allocating puffer tickNode");
        }
    }
    g_wind.random_accel = 0.0f;
    g_wind.max_speed = 0.0f;
    g_wind.random_angvel = 0.0f;
    for (int k = 0; k < 3; ++k) {
        g_wind.vector[k] = 0.0f;
        g_wind.global[k] = 0.0f;
    }
}

void puffers_stop() {
    if (g_tick_node == nullptr) return;
    const PufferHost& host = puffer_host();
    if (host.set_action != nullptr) host.set_action(host.host, g_tick_node, nullptr);
    if (host.release != nullptr) host.release(host.host, g_tick_node);
    g_tick_node = nullptr;
}

void puffers_tick(qcls::Node*) {
    const float dt = frame_step();
    PufferWind& w = g_wind;
    w.heading += (2.0f * r01() - 1.0f) * dt * w.random_angvel;
    if (w.heading < 0.0f) {
        w.heading += kTwoPi;
    } else if (w.heading >= kTwoPi) {
        w.heading -= kTwoPi;
    }
    // The old engine stepped the speed once a 1/30 s frame; scaled to the
    // frame's time unless the fixed clock already runs such frames.
    const bool scaled = korv3::rate_fixes_switch() && !(korv3::fixed_clock_switch() && korv3::fixes_switch());
    const float k = scaled ? w.random_accel * dt * 30.0f : w.random_accel;
    w.speed += (2.0f * r01() - 1.0f) * k;
    if (w.speed < 0.0f) {
        w.heading += kPi;
        w.speed = std::fabs(w.speed);
    }
    if (w.speed > w.max_speed) w.speed = w.max_speed;
    w.vector[0] = std::cos(w.heading) * w.speed + w.global[0];
    w.vector[1] = w.global[1];
    w.vector[2] = std::sin(w.heading) * w.speed + w.global[2];
    // Emission and the puffs' motion join here with the emitters.
}

}  // namespace qmod
