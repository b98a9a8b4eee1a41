/*
 * Emitters called puffers throw off short-lived sprites called puffs, which are aged, blown about
 * by a shared wind and drawn as camera-facing points. puffers_start makes a tick node through the
 * host's callbacks; its action, puffers_tick, steps the wind, lets the puffers emit, then moves
 * the puffs and drops the expired ones. puffers_draw projects the survivors and hands them to the
 * sprite entry. Puffers and puffs live in two file-wide lists that own them until puffers_stop. A
 * puff copies its settings from its puffer at birth, so later setter calls affect new puffs and
 * not those in flight.
 */
#include "draxel/qmodel/puffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draxel/qerror/qerr.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qmath/viewport.h"
#include "draxel/qmodel/frame_step.h"
#include "draxel/qmodel/view.h"
#include "draxel/qutil/game_rand.h"
#include "draxel/qvideo/clip.h"
#include "draxel/switches/switches.h"

namespace qmod {

namespace {

constexpr char kSrcPuff[] = "qModel\\gmod_puff";
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

PufferWind g_wind;
qcls::Node* g_tick_node = nullptr;
std::vector<Puffer*> g_puffers;
std::vector<Puff*> g_puffs;
PufferScene g_scene;
SpriteEntry g_sprite = nullptr;

// Slope of a fade band, so that fading costs a multiplication: 10 and 30 give 0.05. Equal ends
// give 0 instead of a division by zero; draw_puff's range tests never reach the multiplication for
// such a band.
float reciprocal(float a, float b) {
    return a == b ? 0.0f : 1.0f / (b - a);
}

float pick(const float* range, float r) {
    return range[0] + (range[1] - range[0]) * r;
}

// The old engine stepped some values once a 1/30 s frame; they are scaled to
// the frame's time unless the fixed clock already runs such frames.
bool frame_scaled() {
    return korv3::rate_fixes_switch() && !(korv3::fixed_clock_switch() && korv3::fixes_switch());
}

// p x R, R a 4x3 matrix's rotation rows.
void rotate(const float* p, const qmath::Matrix43& r, float* out) {
    // The translation row is left out, so this serves offsets and velocities alike; a caller that
    // needs a point adds the position itself.
    for (int c = 0; c < 3; ++c) out[c] = p[0] * r.m[0][c] + p[1] * r.m[1][c] + p[2] * r.m[2][c];
}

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

// Null before puffers_start, after puffers_stop, and when the host made no node.
qcls::Node* puffer_tick_node() {
    return g_tick_node;
}

void puffer_wind_velocity(const float* velocity) {
    for (int k = 0; k < 3; ++k) g_wind.global[k] = velocity[k];
}

// Caps the wandering part of the wind. The global velocity is added after the cap and is not
// limited by it.
void puffer_wind_max_speed(float speed) {
    g_wind.max_speed = speed;
}

void puffer_wind_random_accel(float accel) {
    g_wind.random_accel = accel;
}

void puffer_wind_random_angvel(float radians) {
    g_wind.random_angvel = radians;
}

// Calling this again keeps the existing tick node but still clears the wind settings, so wind
// setters belong after it. Heading and speed are not reset here, though a maximum speed of 0
// brings the speed to 0 at the next tick.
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
    // The action is taken off before the node is released. Pointers from puffer_new are dangling
    // once this function has run.
    if (g_tick_node != nullptr) {
        const PufferHost& host = puffer_host();
        if (host.set_action != nullptr) host.set_action(host.host, g_tick_node, nullptr);
        if (host.release != nullptr) host.release(host.host, g_tick_node);
        g_tick_node = nullptr;
    }
    for (Puffer* p : g_puffers) delete p;
    g_puffers.clear();
    for (Puff* p : g_puffs) delete p;
    g_puffs.clear();
}

// The order matters: emission reads the same frame time, and puffs born in this call are already
// in the list when the motion loop runs, so they are aged and moved in it too.
void puffers_tick(qcls::Node*) {
    const float dt = frame_step();
    PufferWind& w = g_wind;
    // 2r - 1 turns the random value into a swing to either side, so the heading drifts without a
    // preferred direction. The wrap below adds or takes off a single turn.
    w.heading += (2.0f * r01() - 1.0f) * dt * w.random_angvel;
    if (w.heading < 0.0f) {
        w.heading += kTwoPi;
    } else if (w.heading >= kTwoPi) {
        w.heading -= kTwoPi;
    }
    // The old engine stepped the speed once a 1/30 s frame; scaled to the
    // frame's time unless the fixed clock already runs such frames.
    const float k = frame_scaled() ? w.random_accel * dt * 30.0f : w.random_accel;
    w.speed += (2.0f * r01() - 1.0f) * k;
    // A negative speed is the same wind blowing the other way: -3 at heading 0 becomes 3 at half a
    // turn. The heading may pass a full turn here, which the sine and cosine accept and the next
    // tick wraps.
    if (w.speed < 0.0f) {
        w.heading += kPi;
        w.speed = std::fabs(w.speed);
    }
    if (w.speed > w.max_speed) w.speed = w.max_speed;
    w.vector[0] = std::cos(w.heading) * w.speed + w.global[0];
    w.vector[1] = w.global[1];
    w.vector[2] = std::sin(w.heading) * w.speed + w.global[2];
    for (Puffer* p : g_puffers) puffer_emit(p, dt);
    for (Puff* p : g_puffs) {
        p->age += dt;
        std::memcpy(p->previous, p->position, sizeof p->previous);
        for (int c = 0; c < 3; ++c) {
            // Position moves with the velocity from before this step's acceleration: at velocity
            // 10, acceleration -4 and 0.5 s, the puff moves 5 and then has velocity 8. Swapping
            // the two lines would change every trajectory.
            p->position[c] += p->velocity[c] * dt;
            p->velocity[c] += p->acceleration[c] * dt;
        }
        // Friction pulls the velocity towards the wind's share, not towards rest: velocity 10,
        // share 2 and f = 0.5 give 6. With zero friction the wind has no effect on the puff.
        if (p->friction != 0.0f) {
            const float x = dt * p->friction;
            float f;
            if (frame_scaled()) {
                // Past 5 the remainder is treated as nothing and the puff takes the wind's
                // velocity outright; a negative product leaves the velocity as it is instead of
                // letting it grow.
                f = x > 5.0f ? 0.0f : (x < 0.0f ? 1.0f : std::exp(-x));
            } else {
                f = qmath::exp_falloff(x);
            }
            for (int c = 0; c < 3; ++c) {
                const float wind = w.vector[c] * p->wind_factor;
                p->velocity[c] = (p->velocity[c] - wind) * f + wind;
            }
        }
    }
    // A partition, not a remove, because the tail must still hold the expired pointers for the
    // delete loop. Being stable, it also keeps the living puffs in their drawing order.
    auto dead = std::stable_partition(g_puffs.begin(), g_puffs.end(), [](const Puff* p) { return p->age < p->lifetime; });
    for (auto it = dead; it != g_puffs.end(); ++it) delete *it;
    g_puffs.erase(dead, g_puffs.end());
}

PufferScene& puffer_scene() {
    return g_scene;
}

SpriteEntry& sprite_entry() {
    return g_sprite;
}

// The list owns the new puffer and puffers_stop deletes it, so the caller must not.
Puffer* puffer_new() {
    auto* p = new Puffer;
    g_puffers.push_back(p);
    return p;
}

const std::vector<Puffer*>& puffer_list() {
    return g_puffers;
}

const std::vector<Puff*>& puff_list() {
    return g_puffs;
}

// Switching off forgets the last point. Otherwise a puffer moved while inactive would, on restart,
// spread puffs along the line from its old place to the new one.
void puffer_set_active(Puffer* p, std::int32_t on) {
    p->active = on != 0 ? 1 : 0;
    if (on == 0) p->last_known = false;
}
// The node is not owned. It is asked for its angles and position at each tick while the puffer is
// active, so it has to outlive that use or be replaced by null first.
void puffer_set_parent(Puffer* p, qcls::Node* node) {
    p->parent = node;
}
// An offset turned and moved with the parent, or a world position when there is no parent.
void puffer_set_translate(Puffer* p, float x, float y, float z) {
    p->translate[0] = x, p->translate[1] = y, p->translate[2] = z;
}
void puffer_set_local_velocity(Puffer* p, float x, float y, float z) {
    p->local_velocity[0] = x, p->local_velocity[1] = y, p->local_velocity[2] = z;
}
void puffer_set_world_velocity(Puffer* p, float x, float y, float z) {
    p->world_velocity[0] = x, p->world_velocity[1] = y, p->world_velocity[2] = z;
}
void puffer_set_random_velocity_min(Puffer* p, float x, float y, float z) {
    p->random_min[0] = x, p->random_min[1] = y, p->random_min[2] = z;
}
void puffer_set_random_velocity_max(Puffer* p, float x, float y, float z) {
    p->random_max[0] = x, p->random_max[1] = y, p->random_max[2] = z;
}
void puffer_set_acceleration(Puffer* p, float x, float y, float z) {
    p->acceleration[0] = x, p->acceleration[1] = y, p->acceleration[2] = z;
}
// Zero measures the interval in time, anything else in distance travelled.
void puffer_set_interval_kind(Puffer* p, std::int32_t kind) {
    p->interval_kind = kind != 0 ? 1 : 0;
}
// Zero is ignored and the former interval stays. The reciprocal must change together with the
// interval, since puffer_emit counts with one and subtracts with the other.
void puffer_set_interval(Puffer* p, float interval) {
    if (interval == 0.0f) return;
    p->interval = interval;
    p->interval_reciprocal = 1.0f / interval;
}
void puffer_set_size_min(Puffer* p, float v) {
    p->size[0] = v;
}
void puffer_set_size_max(Puffer* p, float v) {
    p->size[1] = v;
}
void puffer_set_lifetime_min(Puffer* p, float v) {
    p->lifetime[0] = v;
}
void puffer_set_lifetime_max(Puffer* p, float v) {
    p->lifetime[1] = v;
}
void puffer_set_start_age_min(Puffer* p, float v) {
    p->start_age[0] = v;
}
void puffer_set_start_age_max(Puffer* p, float v) {
    p->start_age[1] = v;
}
// The full width of the scatter on each axis: 4 places a puff up to 2 to either side of the path.
void puffer_set_deviation(Puffer* p, float v) {
    p->deviation = v;
}
// Invisible up to start and at full strength from end on; the far fade runs the other way round.
void puffer_set_near_fade(Puffer* p, float start, float end) {
    p->near_fade = PufferFade{start, end, reciprocal(start, end)};
}
void puffer_set_far_fade(Puffer* p, float start, float end) {
    p->far_fade = PufferFade{start, end, reciprocal(start, end)};
}
void puffer_set_friction(Puffer* p, float v) {
    p->friction = v;
}
void puffer_set_wind_factor(Puffer* p, float v) {
    p->wind_factor = v;
}
void puffer_set_number(Puffer* p, std::int32_t n) {
    p->number = n;
}
void puffer_clear_textures(Puffer* p) {
    p->textures.clear();
    p->texture_mode = 0;
}
// Mode 0 gives each puff one texture picked at random from the list, while mode 1 gives it the
// whole list as an animation. The mode belongs to the puffer, so the last add call decides for all
// its textures.
void puffer_add_texture(Puffer* p, qimg::TextureSlot* texture) {
    p->textures.push_back(PufferTextureKey{0.0f, texture});
    p->texture_mode = 0;
}
// The age is a fraction of the puff's lifetime, 0 to 1, as for the colour and growth keys. Keys
// are not sorted here and must be added in rising age.
void puffer_add_texture_frame(Puffer* p, qimg::TextureSlot* texture, float age) {
    p->textures.push_back(PufferTextureKey{age, texture});
    p->texture_mode = 1;
}
void puffer_clear_colours(Puffer* p) {
    p->colours.clear();
}
// The first three values are red, green and blue; the fourth is opacity and replaces the default
// linear fade-out.
void puffer_add_colour(Puffer* p, float age, float a, float b, float c, float d) {
    p->colours.push_back(PufferColourKey{{a, b, c, d}, age});
}
void puffer_clear_growth(Puffer* p) {
    p->growth.clear();
}
void puffer_add_growth(Puffer* p, float age, float factor) {
    p->growth.push_back(PufferGrowthKey{age, factor});
}

// Puffs are spread along the straight line from the last tick's point to the present one, so a
// fast puffer leaves an even trail and not clumps. The first active tick has no last point and
// just records one.
void puffer_emit(Puffer* p, float dt) {
    if (p->active != 1) return;
    float point[3];
    qmath::Matrix43 rotation{};
    const bool parented = p->parent != nullptr;
    if (parented) {
        const PufferHost& host = puffer_host();
        float angles[3] = {0, 0, 0};
        float at[3] = {0, 0, 0};
        // The host's callback goes before the scene's; with neither, the angles stay zero.
        if (host.world_angles != nullptr) {
            host.world_angles(host.host, p->parent, angles);
        } else if (g_scene.world_angles != nullptr) {
            g_scene.world_angles(p->parent, angles);
        }
        if (host.world_position != nullptr) {
            host.world_position(host.host, p->parent, at);
        } else if (g_scene.world_position != nullptr) {
            g_scene.world_position(p->parent, at);
        }
        float q[4];
        qmath::quaternion_from_euler(angles[1], angles[0], angles[2], q);
        qmath::matrix_from_quaternion(q, &rotation);
        rotate(p->translate, rotation, point);
        for (int c = 0; c < 3; ++c) point[c] += at[c];
    } else {
        std::memcpy(point, p->translate, sizeof point);
    }
    if (p->last_known) {
        float delta[3];
        for (int c = 0; c < 3; ++c) delta[c] = point[c] - p->last_point[c];
        if (p->interval_kind == 0) {
            p->accumulator += dt;
        } else {
            const float length = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]);
            // A jump of more than 200 units in one tick adds no distance, so moving a puffer far
            // away does not by itself set off a burst.
            p->accumulator += length > 200.0f ? 0.0f : length;
        }
        // The cast drops the fraction. With 0.25 gathered and an interval of 0.1 there are two
        // emissions, at shares 0.4 and 0.8 of the path, and 0.05 is carried over to the next tick.
        const auto emissions = static_cast<std::int32_t>(p->accumulator * p->interval_reciprocal);
        float velocity_base[3];
        if (parented) {
            rotate(p->local_velocity, rotation, velocity_base);
        } else {
            std::memcpy(velocity_base, p->local_velocity, sizeof velocity_base);
        }
        for (std::int32_t h = 1; h <= emissions; ++h) {
            const float share = static_cast<float>(h) * p->interval / p->accumulator;
            for (std::int32_t k = 0; k < p->number; ++k) {
                const float lifetime = pick(p->lifetime, r01());
                // Emissions early on the path happened longer ago and start older: in a tick of
                // 0.1 s, share 0.4 adds 0.06 s.
                const float start = pick(p->start_age, r01()) + (1.0f - share) * dt;
                // A puff that would be born expired is skipped, so one that is made has a lifetime
                // above its starting age.
                if (!(lifetime > start)) continue;
                auto* puff = new Puff;
                for (int c = 0; c < 3; ++c) {
                    puff->position[c] = p->last_point[c] + delta[c] * share + (r01() - 0.5f) * p->deviation;
                }
                puff->size = pick(p->size, r01());
                for (int c = 0; c < 3; ++c) {
                    const float range[2] = {p->random_min[c], p->random_max[c]};
                    puff->velocity[c] = p->world_velocity[c] + velocity_base[c] + pick(range, r01());
                }
                std::memcpy(puff->acceleration, p->acceleration, sizeof puff->acceleration);
                puff->friction = p->friction;
                puff->wind_factor = p->wind_factor;
                puff->near_fade = p->near_fade;
                puff->far_fade = p->far_fade;
                puff->age = start;
                puff->lifetime = lifetime;
                puff->lifetime_reciprocal = lifetime != 0.0f ? 1.0f / lifetime : 0.0f;
                std::memcpy(puff->previous, puff->position, sizeof puff->previous);
                puff->growth = p->growth;
                puff->colours = p->colours;
                if (p->texture_mode == 1) {
                    puff->textures = p->textures;
                } else if (p->textures.empty()) {
                    puff->textures.push_back(PufferTextureKey{0.0f, qimg::no_texture()});
                } else {
                    const auto pickt = static_cast<std::size_t>(korv3::game_rand()) % p->textures.size();
                    puff->textures.push_back(PufferTextureKey{0.0f, p->textures[pickt].texture});
                }
                g_puffs.push_back(puff);
            }
        }
        p->accumulator -= static_cast<float>(emissions) * p->interval;
    }
    std::memcpy(p->last_point, point, sizeof point);
    p->last_known = true;
}

namespace {

// Linear interpolation between age keys: values 1 at 0.2 and 3 at 0.6 give 1.5 at 0.3. Outside the
// keys the nearest end value holds. The list must not be empty, and since the cursor moves forward
// only, ages must rise in the list and from call to call. The division cannot meet equal ages,
// because a lies strictly between the two.
template <typename Key, typename Value>
float keyed(const std::vector<Key>& keys, std::size_t* cursor, float a, Value value) {
    while (*cursor + 1 < keys.size() && keys[*cursor + 1].age <= a) ++*cursor;
    const Key& k0 = keys[*cursor];
    if (a <= k0.age || *cursor + 1 >= keys.size()) return value(k0);
    const Key& k1 = keys[*cursor + 1];
    const float t = (a - k0.age) / (k1.age - k0.age);
    return value(k0) + (value(k1) - value(k0)) * t;
}

// Returns 1 for a puff that passes the culling and fade tests, and 0 otherwise.
std::int32_t draw_puff(Puff* p, const qmath::Matrix43& view) {
    const float a = p->age > 0.0f ? p->age * p->lifetime_reciprocal : 0.0f;
    float g = 1.0f;
    if (!p->growth.empty()) g = keyed(p->growth, &p->growth_cursor, a, [](const PufferGrowthKey& k) { return k.factor; });
    std::int32_t mask = 0x30;
    if (sphere_in_camera(p->position, &mask, p->size * g) != 0) return 0;
    float v[3];
    for (int c = 0; c < 3; ++c) {
        v[c] = p->position[0] * view.m[0][c] + p->position[1] * view.m[1][c] + p->position[2] * view.m[2][c] +
               view.m[3][c];
    }
    const qmath::Viewport& vp = qmath::viewport();
    const float z = v[2];
    // Rejects points at or behind the camera before the division by z; written this way round, it
    // drops a NaN too.
    if (!(z > 0.0f)) return 0;
    const float d = z * vp.depth_scale;
    float alpha = 1.0f;
    if (d >= p->far_fade.end) return 0;
    if (d > p->far_fade.start) {
        // With a band from 100 to 200, a depth of 150 gives 0.5.
        alpha = (p->far_fade.end - d) * p->far_fade.reciprocal;
        if (!(alpha > 0.0f)) return 0;
    } else {
        if (d <= p->near_fade.start) return 0;
        if (d < p->near_fade.end) {
            alpha = (d - p->near_fade.start) * p->near_fade.reciprocal;
            if (!(alpha > 0.0f)) return 0;
        }
    }
    const float rhw = 1.0f / z;
    // The matrix from puffers_draw already holds the projection scales, so dividing by depth and
    // adding the centre completes the projection.
    const float sx = v[0] * rhw + vp.centre_x;
    const float sy = v[1] * rhw + vp.centre_y;
    float o = 1.0f - a;
    const bool coloured = !p->colours.empty();
    if (coloured) {
        float c[4];
        // Each component searches from the same starting cursor on its own copy; the advanced
        // cursor is stored after the last one.
        for (int j = 0; j < 4; ++j) {
            std::size_t cursor = p->colour_cursor;
            c[j] = keyed(p->colours, &cursor, a, [j](const PufferColourKey& k) { return k.values[j]; });
            if (j == 3) p->colour_cursor = cursor;
        }
        // The colour travels through the first four vertices of the shared clip buffer, so it must
        // be written before the sprite call, whose last argument tells that it is there.
        qvid::VertexAttrs* attrs = qvid::clip_buffer_a().attrs;
        for (int j = 0; j < 4; ++j) {
            attrs[j].red = c[0];
            attrs[j].green = c[1];
            attrs[j].blue = c[2];
        }
        o = c[3];
    }
    // Textures switch at their key's age without blending.
    while (p->texture_cursor + 1 < p->textures.size() && p->textures[p->texture_cursor + 1].age <= a) {
        ++p->texture_cursor;
    }
    qimg::TextureSlot* texture = p->textures.empty() ? nullptr : p->textures[p->texture_cursor].texture;
    if (g_sprite != nullptr) g_sprite(sx, sy, rhw, g * (vp.x_scale * rhw * p->size), texture, alpha * o, coloured);
    return 1;
}

}  // namespace

// Returns the last puff's result, not a count, or the given value when there are no puffs.
std::int32_t puffers_draw(std::int32_t value) {
    if (g_puffs.empty()) return value;
    // The camera's view transform with each axis scaled by the projection.
    qmath::Matrix43 view = qmath::camera_matrix().world_to_view;
    const qmath::Viewport& vp = qmath::viewport();
    for (int r = 0; r < 4; ++r) {
        // The translation row is scaled as well, and on a local copy, so the camera's own matrix
        // stays untouched.
        view.m[r][0] *= vp.x_scale;
        view.m[r][1] *= vp.y_scale;
    }
    // A negative factor, also used when there is no callback, means drawing at the ticked
    // position.
    const float blend = g_scene.blend_factor != nullptr ? g_scene.blend_factor() : -1.0f;
    std::int32_t result = value;
    for (Puff* p : g_puffs) {
        if (blend >= 0.0f) {
            float keep[3];
            std::memcpy(keep, p->position, sizeof keep);
            // Draws between the last two ticks: previous 2, present 6 and blend 0.25 give 3. The
            // position is swapped in because draw_puff reads it for both culling and projection,
            // and put back so that the next tick goes on from the true one.
            for (int c = 0; c < 3; ++c) p->position[c] = p->previous[c] + (keep[c] - p->previous[c]) * blend;
            result = draw_puff(p, view);
            std::memcpy(p->position, keep, sizeof keep);
        } else {
            result = draw_puff(p, view);
        }
    }
    return result;
}

}  // namespace qmod
