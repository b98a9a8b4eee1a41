/*
 * Turns the local vehicle into state messages and the other players' messages back into driven
 * remote vehicles. A player's published data block becomes a registered mech in
 * net_remote_mech_create; net_apply_state then stores each state as targets and passes its
 * commands on, and net_remote_step moves the vehicle towards those targets frame by frame.
 * net_vehicle_frame picks between that step and the local sending. The vehicles' network fields
 * and the remote entity registry are the shared state, and the game is reached through two tables
 * of optional entries. A respawn rebuilds a remote mech from the chassis, loadout and
 * configuration kept in its fields.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "draxel/qmath/rotation.h"
#include "draxel/qutil/math3d.h"
#include "draxel/switches/switches.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/net/message_layer.h"
#include "korv3/net/net_game.h"
#include "korv3/net/net_game_bytes.h"
#include "korv3/net/remote_entities.h"
#include "korv3/net/session.h"

namespace korv3 {
namespace {

// Undoes the factor 127 that net_build_state puts on velocities and control axes: 1270 comes back
// as about 10.
constexpr float kFromByte = 0.00787402F;
// One 255th, so a part byte of 255 comes back as about 1.
constexpr float kFromPartByte = 0.003921569F;
constexpr std::uint32_t kBlockKind = 2;
// The head of a player data block is three 32-bit words: kind at 0, loadout at 4, chassis at 8.
// The configuration words follow from byte 12. net_local_mech_start writes this layout and
// net_remote_mech_create reads it, so the two must change together.
constexpr std::uint32_t kBlockHead = 12;
// Counts the whole block, head included: 64 bytes leave (64 - 12) / 4 = 13 configuration words.
constexpr std::uint32_t kSmallestConfigBlock = 64;
constexpr std::uint32_t kFullPartMarks = 0x1FE;  // types 1 to 8
constexpr std::int32_t kDeadMotionState = 10;

// Without a view entry the defaults stand: the vehicle reads as alive, at motion state 0, with no
// torso, controls or body.
NetVehicleView view_of(VehicleRecord* v) {
    // Copied from a made view rather than built field by field: every remote
    // mech asks for its view each frame, and building it cleared the record
    // with a string store that cost more than the copy.
    static NetVehicleView fresh{};
    NetVehicleView view;
    // The raw copy needs NetVehicleView to stay trivially copyable; a member that owns memory,
    // such as a string, must not be added while this line stands.
    std::memcpy(static_cast<void*>(&view), &fresh, sizeof view);
    if (const auto f = net_vehicle_ops().view) (void)f(v, view);
    return view;
}

// The zeros go in first, so that without the callback the caller reads the origin and not
// uninitialised floats.
void entity_position(VehicleRecord* v, float* out) {
    out[0] = out[1] = out[2] = 0.0F;
    if (const auto f = net_callbacks().node_position) (void)f(v, out);
}

float state_float(const NetVehicleState& s, std::size_t at) {
    return rdf(s.state.data(), at);
}

void set_state_float(NetVehicleState& s, std::size_t at, float value) {
    std::memcpy(s.state.data() + at, &value, 4);
}

void change(VehicleRecord* v, NetChange what, std::int32_t value) {
    if (const auto f = net_vehicle_ops().change) f(v, what, value);
}

VehicleRecord* local_vehicle() {
    const auto f = net_callbacks().player_vehicle;
    return f != nullptr ? f() : nullptr;
}

std::uint32_t team_word(std::uint32_t player) {
    const auto f = net_callbacks().team_of_player;
    return f != nullptr ? f(player) : 0U;
}

std::int32_t player_number(std::uint32_t player) {
    const auto f = net_callbacks().player_rank;
    return f != nullptr ? f(player) : 0;
}

// Spawn points are found by name: number 3 asks for "remote_3". With no callback the outputs keep
// the values the caller gave them, so callers set them beforehand.
bool find_spawn(std::int32_t number, float* position, float* heading) {
    const auto f = net_callbacks().aiv_start;
    if (f == nullptr) return false;
    char name[32];
    std::snprintf(name, sizeof name, "remote_%d", number);
    return f(name, position, heading) != 0;
}

// Keeps only what identifies the player and what the mech is built from; pings, delay, stored
// state and queued events go back to their defaults. The remote flag also falls to false, so
// net_remote_mech_init has to follow, as it does in net_remote_mech_renew.
void reset_network_fields(NetVehicleState& s) {
    const std::uint32_t player = s.player_id;
    const std::int32_t chassis = s.chassis;
    const std::int32_t loadout = s.loadout;
    MechConfig* config = s.config;
    s = NetVehicleState{};
    s.player_id = player;
    s.chassis = chassis;
    s.loadout = loadout;
    s.config = config;
}

// The velocities at 16 to 21 and the axes at 36 and 37 are not tested, because they travel as
// integers and cannot be infinite or NaN. A float added to the fixed block needs its offset in
// this list.
bool all_finite(const std::uint8_t* m) {
    // The floats of the fixed block: position, heading, torso pitch and yaw, aim x and y, aim distance.
    for (std::size_t at : {4U, 8U, 12U, 24U, 28U, 32U, 40U, 44U, 48U})
        if (!std::isfinite(rdf(m, at))) return false;
    return true;
}

void refuse_mech(std::uint32_t player, const char* why) {
    // Every later state message tries again: the refusal is told once a player.
    static std::vector<std::uint32_t> told;
    // The list is keyed by player alone and lasts as long as the process, so a second refusal of
    // the same player for a different reason prints nothing.
    if (std::find(told.begin(), told.end(), player) != told.end()) return;
    told.push_back(player);
    std::printf("kv3: network: no mech for player %u: %s\n", player, why);
    std::fflush(stdout);
}

}  // namespace

// The interval grows with the player count to hold the traffic down: about 7 states a second with
// 2 to 4 players, 5 with 5 and 3 with 8. Other counts, a lone player included, get 2 a second.
float state_interval(std::int32_t players) {
    switch (players) {
        case 2:
        case 3:
        case 4:
            return 1.0F / 7.0F;
        case 5:
            return 0.2F;
        case 6:
            return 0.25F;
        case 7:
            return 2.0F / 7.0F;
        case 8:
            return 1.0F / 3.0F;
        default:
            return 0.5F;
    }
}

std::array<float, 2> spawn_offset(std::int32_t k) {
    static constexpr std::array<std::array<float, 2>, 9> kOffsets = {{
        {-10.0F, 10.0F},
        {0.0F, 10.0F},
        {10.0F, 10.0F},
        {10.0F, 0.0F},
        {10.0F, -10.0F},
        {0.0F, -10.0F},
        {-10.0F, -10.0F},
        {-10.0F, 0.0F},
        {-10.0F, -10.0F},
    }};
    // Clamping keeps the index inside the table, so a negative number takes the first offset and a
    // number above 8 the last.
    return kOffsets[static_cast<std::size_t>(std::clamp(k, 0, 8))];
}

std::uint8_t part_byte(float value) {
    if (value == 1.0F) return 255;
    // Differs from the old game: a value outside 0..1 (or not a number) is kept within the byte
    // instead of wrapping into another part value.
    if (!(value > 0.0F)) return 0;
    if (value >= 1.0F) return 255;
    // Rounding up keeps a barely surviving part apart from a destroyed one: 0.001 gives
    // ceil(0.255) = 1, not 0. A value of 0.5 gives ceil(127.5) = 128 and arrives as about 0.502.
    return static_cast<std::uint8_t>(std::ceil(value * 255.0F));
}

// Here n is the number of fire events and m the number of part records, which the receiver needs
// to find its way behind the fixed block. With motion state 3, two events, one part, blend
// selector 0 and no other flag, the word is 0xC + 0x2000 + 0x80000 = 0x8200C. Bits 28 and 29 stay
// 0.
std::uint32_t state_word(const NetVehicleView& v, std::uint32_t n, std::uint32_t m) {
    std::uint32_t w = 0;
    if (v.physics_settled_zero) w |= 1U;
    if (!v.alive) w |= 2U;
    w |= (static_cast<std::uint32_t>(v.motion_state) & 31U) << 2;
    w |= (static_cast<std::uint32_t>(v.first_action) & 15U) << 7;
    if (v.blend_selector != 0) w |= 1U << 11;
    w |= (n & 127U) << 12;
    w |= (m & 15U) << 19;
    if (v.display_flag) w |= 1U << 23;
    if (v.shut_down) w |= 1U << 24;
    if (v.speed_boost) w |= 1U << 25;
    // Only the lowest bit of the switch value travels; the mask keeps the higher ones out of the
    // flags above bit 26.
    if (v.has_switch) w |= (v.switch_value << 26) & (1U << 26);
    if (v.jump_running) w |= 1U << 27;
    if (v.third_axis != 0.0F) w |= 1U << 30;
    if (v.crouched) w |= 1U << 31;
    return w;
}

// ---- The state message.

std::vector<std::uint8_t> net_build_state(VehicleRecord* vehicle) {
    NetVehicleState& s = net_state(vehicle);
    const NetVehicleView view = view_of(vehicle);
    const NetCallbacks& t = net_callbacks();
    // The state word has 7 bits for this count, so events past the 127th are left out of the
    // message. The counts also fix its size: 3 events and 2 parts make 60 + 3 + 8 = 71 bytes.
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(s.fire_events.size(), 127));
    const auto m = static_cast<std::uint32_t>(std::popcount(s.part_marks & 0x3FFU));
    std::vector<std::uint8_t> out = message(kNetState, kStateBytes + n + 4 * m);
    float p[3];
    entity_position(vehicle, p);
    for (int i = 0; i < 3; ++i) wrf(out, 4 + 4 * static_cast<std::size_t>(i), p[i]);
    for (int i = 0; i < 3; ++i) {
        // Velocity is sent as a 16-bit fixed-point number in steps of 1/127, which covers about
        // -258 to 258. A component of 10 goes out as 1270. The cap comes before the casts because
        // converting a float that the integer type cannot hold is undefined in C++.
        const float scaled = view.velocity[i] * 127.0F;
        // Differs from the old game: a velocity beyond what 16 bits hold is capped instead of
        // wrapping to the opposite direction, and one that is not a number sends 0.
        const float capped = std::isfinite(scaled) ? std::clamp(scaled, -32767.0F, 32767.0F) : 0.0F;
        wr16(out, 16 + 2 * static_cast<std::size_t>(i),
             static_cast<std::uint16_t>(static_cast<std::int16_t>(capped)));
    }
    const float* q = view.orientation;
    // This is half the yaw angle, not the yaw: a turn of 90 degrees has w = y = 0.7071 and sends
    // 0.785. net_apply_state takes the cosine and sine of it directly as w and y, so both ends
    // must keep the same convention. Pitch and roll of the body are not sent.
    wrf(out, 24, std::atan2(q[2], q[0]));
    if (view.has_torso) {
        const float* r = view.torso;
        const float w = r[0], x = r[1], y = r[2], z = r[3];
        // Unlike the heading, the torso's pitch and yaw are full angles. The clamp matters because
        // rounding can push the sine slightly past 1, where asin returns NaN and the receiver
        // would drop the whole state.
        wrf(out, 28, std::asin(std::clamp(2.0F * (w * x - y * z), -1.0F, 1.0F)));
        wrf(out, 32, std::atan2(2.0F * (w * y + x * z), 1.0F - 2.0F * (x * x + y * y)));
    }
    const auto axis = [](float value) {
        // One signed byte per axis, truncated towards zero: 0.5 gives 63.5, goes out as 63 and
        // arrives as about 0.496. Full deflection survives, as 127 arrives as about 1.
        const float c = std::isfinite(value) ? std::clamp(value * 127.0F, -127.0F, 127.0F) : 0.0F;
        return static_cast<std::uint8_t>(static_cast<std::int8_t>(c));
    };
    if (view.has_controls) {
        out[36] = axis(view.throttle_command);
        out[37] = axis(view.turn);
    }
    float node[3] = {0.0F, 0.0F, 0.0F};
    if (t.node_world_position != nullptr) (void)t.node_world_position(vehicle, node);
    // The aim travels as a direction and a distance from the vehicle's node, so the receiver can
    // apply it to its own copy's node, which may stand somewhere else. Without weapon groups the
    // direction is the one to the world origin.
    math3d::Vec3 d{-node[0], -node[1], -node[2]};
    if (view.has_weapon_groups) d = {view.aim_point[0] - node[0], view.aim_point[1] - node[1], view.aim_point[2] - node[2]};
    const float distance = math3d::vec3_normalize(&d);
    math3d::Quat aim{1.0F, 0.0F, 0.0F, 0.0F};
    // The direction is expressed as the turn from straight ahead (-z) to d. The axis of that turn
    // is perpendicular to z, so the rotation vector's z is 0 and x and y suffice; the receiver
    // fills in the 0.
    math3d::quat_from_to(math3d::Vec3{0.0F, 0.0F, -1.0F}, d, &aim);
    math3d::Vec3 rot{0.0F, 0.0F, 0.0F};
    math3d::quat_to_rotvec(aim, &rot);
    // Zero replaces a value that is not finite, because one such float makes net_apply_state throw
    // the whole message away.
    wrf(out, 40, std::isfinite(rot.x) ? rot.x : 0.0F);
    wrf(out, 44, std::isfinite(rot.y) ? rot.y : 0.0F);
    wrf(out, 48, std::isfinite(distance) ? distance : 0.0F);
    wr32(out, 52, t.remote_player_id != nullptr ? t.remote_player_id(vehicle, 0, 0, 0) : 0U);
    wr32(out, 56, state_word(view, n, m));
    for (std::uint32_t i = 0; i < n; ++i) {
        const FireEvent& e = s.fire_events[i];
        // Weapon in bits 0 to 3, kind in bits 4 and 5, and bit 6 only for whether there is a
        // target: weapon 3 of kind 1 with a target is 0x53. The receiver takes the target's id
        // from offset 52, so all events of a message share it.
        out[kStateBytes + i] = static_cast<std::uint8_t>((e.weapon & 15U) | ((e.kind << 4) & 0x30U) |
                                                         (e.target != 0 ? 0x40U : 0U));
    }
    std::uint32_t written = 0;
    for (std::int32_t type = 1; type <= 8 && written < m; ++type) {
        if ((s.part_marks & (1U << type)) == 0) continue;
        std::uint32_t word = static_cast<std::uint32_t>(type);
        NetPart part;
        // When the part cannot be read the word keeps its type with three zero bytes. Otherwise
        // structure, front and rear follow the type from the low byte upwards.
        if (const auto f = net_vehicle_ops().part; f != nullptr && f(vehicle, type, part)) {
            word |= static_cast<std::uint32_t>(part_byte(part.structure)) << 8;
            word |= static_cast<std::uint32_t>(part_byte(part.front)) << 16;
            word |= static_cast<std::uint32_t>(part_byte(part.rear)) << 24;
        }
        wr32(out, kStateBytes + n + 4 * written, word);
        ++written;
    }
    return out;
}

std::uint32_t owner_state_word(const VehicleRecord* vehicle) {
    // Looks the fields up without making them, so asking about a vehicle that has no network
    // fields leaves no entry behind.
    const NetVehicleState* s = find_net_state(vehicle);
    return s != nullptr && s->remote ? rd32(s->state.data(), 56) : 0U;
}

// Applies in three stages: motion, aim and target for a living owner, then the variable tail, then
// the flags and the motion state. The motion state comes last because a respawn found there
// rebuilds the vehicle and resets its network fields.
void net_apply_state(VehicleRecord* vehicle, const std::uint8_t* m, std::uint64_t size) {
    if (vehicle == nullptr || m == nullptr || size < kStateBytes) return;
    // Differs from the old game: a state whose floats are not all finite is dropped whole, so a
    // peer cannot put a remote mech (and everything that aims at it) at NaN.
    if (!all_finite(m)) return;
    NetVehicleState& s = net_state(vehicle);
    const NetVehicleOps& ops = net_vehicle_ops();
    const NetCallbacks& t = net_callbacks();
    // This overwrites the position that net_remote_step has been carrying forward in the same
    // bytes, so prediction restarts from the owner's own figures with each message.
    std::memcpy(s.state.data(), m, kStateBytes);
    const std::uint32_t word = rd32(m, 56);
    // Taken before the operations below run, so the later comparisons are against the vehicle as
    // it was before this message.
    const NetVehicleView view = view_of(vehicle);
    // Bit 1 says the owner is dead. Its motion, aim and target are then ignored, while part values
    // and flags further down still apply.
    if ((word & 2U) == 0) {
        for (int i = 0; i < 3; ++i)
            s.velocity[i] = static_cast<float>(static_cast<std::int16_t>(rd16(m, 16 + 2 * static_cast<std::size_t>(i)))) *
                            kFromByte;
        if (ops.set_drive != nullptr)
            ops.set_drive(vehicle, static_cast<float>(static_cast<std::int8_t>(m[36])) * kFromByte,
                          static_cast<float>(static_cast<std::int8_t>(m[37])) * kFromByte);
        if (ops.set_torso != nullptr) {
            float torso[4];
            qmath::quaternion_from_yaw_pitch(rdf(m, 32), rdf(m, 28), torso);
            ops.set_torso(vehicle, torso);
        }
        math3d::Quat a{1.0F, 0.0F, 0.0F, 0.0F};
        math3d::quat_from_rotvec(math3d::Vec3{rdf(m, 40), rdf(m, 44), 0.0F}, &a);
        math3d::Quat e = a;
        const std::uint32_t now = net_clock_ms();
        // Until an earlier aim with both x and y non-zero is stored, the received aim is used as
        // it is; the fields start at the identity, so the first state is never extrapolated.
        if (s.aim_prev[1] != 0.0F && s.aim_prev[2] != 0.0F) {
            const std::uint32_t elapsed = now - s.last_state_time;
            const float delay = fixes_switch() ? s.delay * 1000.0F : s.delay;
            // Carries the aim past the newest sample by the share of the interval that the delay
            // makes up. With the switch on, a delay of 0.05 s counts as 50, and 100 ms between
            // states gives f = 1.5, half a step further on. Below 2 ms f is 1, which also avoids
            // dividing by zero.
            const float f = elapsed < 2 ? 1.0F : (delay + static_cast<float>(elapsed)) / static_cast<float>(elapsed);
            e.w = s.aim_prev[0] + f * (a.w - s.aim_prev[0]);
            e.x = s.aim_prev[1] + f * (a.x - s.aim_prev[1]);
            e.y = s.aim_prev[2] + f * (a.y - s.aim_prev[2]);
            e.z = 0.0F;
        }
        // The received aim is stored, not the extrapolated one; otherwise each prediction would
        // build on the one before.
        s.aim_prev[0] = a.w;
        s.aim_prev[1] = a.x;
        s.aim_prev[2] = a.y;
        s.aim_prev[3] = a.z;
        s.last_state_time = now;
        // The aim point is rebuilt from this machine's copy: the ray starts at its node and runs
        // the sent distance along the turned -z axis.
        float node[3] = {0.0F, 0.0F, 0.0F};
        if (t.node_world_position != nullptr) (void)t.node_world_position(vehicle, node);
        math3d::Vec3 reach{0.0F, 0.0F, 0.0F};
        (void)math3d::quat_rotate(e, math3d::Vec3{0.0F, 0.0F, -rdf(m, 48)}, &reach);
        const float point[3] = {node[0] + reach.x, node[1] + reach.y, node[2] + reach.z};
        if (ops.set_aim_point != nullptr && view.has_weapon_groups) ops.set_aim_point(vehicle, point);
        const float h = rdf(m, 24);
        // Only the target is set here; net_remote_step turns the vehicle on the following frames.
        // The sent half angle gives w and y directly, so 0.785 becomes about (0.707, 0, 0.707, 0).
        s.orientation_target[0] = std::cos(h);
        s.orientation_target[1] = 0.0F;
        s.orientation_target[2] = std::sin(h);
        s.orientation_target[3] = 0.0F;
        const bool display = (word & (1U << 23)) != 0;
        // Acts only on a difference, so the display is not refreshed with each of the several
        // states that arrive a second.
        if (display != view.display_flag) {
            change(vehicle, NetChange::display_flag, display ? 1 : -1);
            if (t.hud_refresh != nullptr) t.hud_refresh(vehicle);
        }
        const std::uint32_t target_id = rd32(m, 52);
        // Ids are the same on all machines, but the local player's vehicle is not a remote entity
        // here, so our own id is matched first. Id 0 means no target and clears it.
        VehicleRecord* target =
            target_id != 0 && target_id == net_local_player_id() ? local_vehicle() : remote_entity_by_id(target_id);
        if (ops.set_target != nullptr) ops.set_target(vehicle, target_id != 0 ? target : nullptr);
    }
    const std::uint32_t length = rd16(m, 2);
    // The sender's length field is believed only up to the bytes received. If it claims more, the
    // tail is skipped and the fixed block still counts.
    if (length > kStateBytes && length <= size) {
        const std::uint32_t n = (word >> 12) & 127U;
        const std::uint32_t parts = (word >> 19) & 15U;
        if ((word & 2U) == 0 && n > 0) {
            // The count in the word may exceed what the message holds: with n = 20 and a length of
            // 65 only 5 events are read.
            const std::uint32_t events = std::min(n, length - kStateBytes);
            for (std::uint32_t i = 0; i < events; ++i) {
                const std::uint8_t b = m[kStateBytes + i];
                const std::uint32_t target = (b & 0x40U) != 0 ? rd32(m, 52) : 0U;
                if (ops.fire_remote != nullptr) ops.fire_remote(vehicle, b & 15, target, (b >> 4) & 3);
            }
        }
        if (n == 0 || kStateBytes + n < length) {
            for (std::uint32_t j = 0; j < parts; ++j) {
                // Part records start right behind the events, so they are often unaligned: with n
                // = 3 they lie at 63, 67 and so on. rd32 reads byte by byte and copes with that.
                const std::uint32_t at = kStateBytes + n + 4 * j;
                if (at + 4 > length) break;
                const std::uint32_t w = rd32(m, at);
                const auto type = static_cast<std::int32_t>(w & 255U);
                // A type outside 1 to 8 costs only its own record; the ones after it are still
                // read.
                if (type < 1 || type > 8) continue;
                NetPart have;
                if (ops.part == nullptr || !ops.part(vehicle, type, have) || ops.set_part == nullptr) continue;
                NetPart part;
                part.structure = static_cast<float>((w >> 8) & 255U) * kFromPartByte;
                part.front = static_cast<float>((w >> 16) & 255U) * kFromPartByte;
                part.rear = static_cast<float>((w >> 24) & 255U) * kFromPartByte;
                ops.set_part(vehicle, type, part);
            }
        }
    }
    const auto bit = [word](int b) { return (word >> b) & 1U; };
    // These flags are handled for dead owners too. Most are passed on only when they differ from
    // the copy, so a repeated state does not start the same change again; the switch value is
    // passed on with each message.
    if ((bit(24) != 0) != view.shut_down) change(vehicle, NetChange::shut_down, static_cast<std::int32_t>(bit(24)));
    if (view.has_switch) change(vehicle, NetChange::switch_value, static_cast<std::int32_t>(bit(26)));
    if ((bit(25) != 0) != view.speed_boost)
        change(vehicle, NetChange::speed_boost, static_cast<std::int32_t>(bit(25)));
    if ((bit(27) != 0) != view.jump_running) change(vehicle, NetChange::jump, static_cast<std::int32_t>(bit(27)));
    if ((bit(31) != 0) != view.crouched) change(vehicle, NetChange::crouch, static_cast<std::int32_t>(bit(31)));
    // Only whether the third axis was in use is sent, so any non-zero command arrives here as full
    // deflection.
    if (view.has_controls && ops.set_third_axis != nullptr) ops.set_third_axis(vehicle, bit(30) != 0 ? 1.0F : 0.0F);
    const auto next = static_cast<std::int32_t>((word >> 2) & 31U);
    const std::int32_t now_state = view.motion_state;
    // From here on only a change of motion state matters. The copy is not simply set to the
    // sender's state: each pair of old and new states selects the operation that leads there, and
    // pairs not listed do nothing.
    if (next == now_state) return;
    if (now_state == 0) {
        if (next >= 2 && next <= 8) change(vehicle, NetChange::end_fall, 0);
    } else if (now_state >= 1 && now_state <= 9) {
        if (next == 0) change(vehicle, NetChange::recover, static_cast<std::int32_t>(bit(11)));
    } else if (now_state == 10) {
        // The position is copied out first, because the renewal inside net_on_respawn clears the
        // stored state block it comes from.
        const float p[3] = {state_float(s, 4), state_float(s, 8), state_float(s, 12)};
        net_on_respawn(vehicle, p);
    } else if (now_state == 12 && next <= 9) {
        change(vehicle, NetChange::queue_action, 6);
    } else if (now_state == 13 && next <= 9) {
        change(vehicle, NetChange::queue_action, 5);
    }
}

// ---- Each frame.

namespace {

// The last exponential worked out for one use, by the bits of its argument:
// every remote mech of a frame steps with the same rates over the same frame
// time, so each exponential is worked out once a frame rather than once a
// mech, with the same result. Used on the game's thread only.
struct LastExp {
    std::uint32_t argument_bits = 0;
    float value = 0.0F;
    bool known = false;

    float of(float x) {
        // Comparing bits instead of values lets a NaN argument match itself and keeps 0 and -0
        // apart.
        const auto bits = std::bit_cast<std::uint32_t>(x);
        if (!known || bits != argument_bits) {
            argument_bits = bits;
            value = fast_exp(x);
            known = true;
        }
        return value;
    }
};
// One cache per rate: with a shared one the two arguments would replace each other within every
// step and nothing would be reused.
LastExp g_blend_exp;
LastExp g_decay_exp;

}  // namespace

void net_remote_step(VehicleRecord* vehicle, float dt) {
    NetVehicleState& s = net_state(vehicle);
    const std::uint32_t word = rd32(s.state.data(), 56);
    // A dead owner's copy is not moved; it stays where the local simulation has it until a state
    // without bit 1 arrives.
    if ((word & 2U) != 0) return;
    const RemoteEntityRegistry& r = remote_entity_registry();
    float p[3];
    entity_position(vehicle, p);
    float position[3];
    math3d::Quat next{s.orientation_target[0], s.orientation_target[1], s.orientation_target[2],
                      s.orientation_target[3]};
    // The owner's physics has settled, so the copy goes straight to the sent position and heading,
    // without smoothing or prediction.
    if ((word & 1U) != 0) {
        for (int i = 0; i < 3; ++i) position[i] = state_float(s, 4 + 4 * static_cast<std::size_t>(i));
    } else {
        // f is the share of the old position that remains. At a rate of -6.5 and a step of 0.1 s
        // it is e^-0.65, about 0.52, so the copy covers about 48 percent of the gap. The
        // exponential makes the smoothing largely independent of the frame rate.
        const float f = std::clamp(g_blend_exp.of(r.position_smoothing_rate * dt), 0.0F, 1.0F);
        for (int i = 0; i < 3; ++i) {
            const std::size_t at = 4 + 4 * static_cast<std::size_t>(i);
            const float target = state_float(s, at);
            position[i] = f * p[i] + (1.0F - f) * target;
            // The target itself moves on with the velocity, so the copy keeps going between
            // messages. The blend above uses the target from before this advance.
            set_state_float(s, at, target + s.velocity[i] * dt);
        }
        const float decay = g_decay_exp.of(r.velocity_decay_rate * dt);
        // Bounds the drift when no messages arrive: at a rate of -0.3 a velocity of 10 carries the
        // target about 10 / 0.3 = 33 units in all.
        for (float& v : s.velocity) v *= decay;
        const NetVehicleView view = view_of(vehicle);
        const math3d::Quat from{view.orientation[0], view.orientation[1], view.orientation[2], view.orientation[3]};
        (void)math3d::quat_slerp(from, next, f, &next);
    }
    if (const auto place = net_callbacks().place_vehicle) place(vehicle, position, 0, 0);
    const float q[4] = {next.w, next.x, next.y, next.z};
    if (const auto f = net_vehicle_ops().set_orientation) f(vehicle, q);
}

// Works through the due items in order: state message, clock ping, time limit, host notice, end of
// the game. Without a game record nothing is sent at all.
void net_local_update(VehicleRecord* vehicle) {
    const NetCallbacks& t = net_callbacks();
    NetGameRecord* record = t.game_record != nullptr ? t.game_record() : nullptr;
    if (record == nullptr || vehicle == nullptr) return;
    RemoteEntityRegistry& r = remote_entity_registry();
    const auto clock = [&t] { return t.game_clock != nullptr ? t.game_clock() : 0.0F; };
    float now = clock();
    if (now >= r.next_state_message) {
        const std::uint32_t taken = r.state_messages_since_full++;
        NetVehicleState& s = net_state(vehicle);
        // The counter is read before it is raised, so it reaches 25 on the 26th state. That one
        // marks parts 1 to 8 and so repeats all their values, which corrects a copy that missed an
        // earlier change. With four players this happens about every 3.7 seconds.
        if (taken >= 25) {
            r.state_messages_since_full = 0;
            s.part_marks = kFullPartMarks;
        }
        const std::uint32_t id = net_send_event(vehicle, kNetState, 0);
        net_state(vehicle).last_state_id = id;
        if (r.first_state_logged == 0) {
            r.first_state_logged = 1;
            std::printf("kv3: network: the local mech's first state sent\n");
            std::fflush(stdout);
        }
        // Counted from this send and not from the time it was due, so a long frame is followed by
        // one state and not by a burst.
        r.next_state_message = now + state_interval(record->players);
    }
    now = clock();
    if (now >= r.next_entity_report) {
        (void)net_send_event(vehicle, kNetClockPing, 0);
        r.next_entity_report = now + 5.1F;
    }
    // The game's end.
    const bool up = t.time_up != nullptr && t.time_up(now);
    const float left = t.time_left != nullptr ? t.time_left() : 0.0F;
    if (up) {
        // The registry flag keeps this to one warning a game; net_local_mech_start arms it again.
        if (left <= 60.0F && r.one_minute_warning_given == 0) {
            r.one_minute_warning_given = 1;
            if (t.hud_text != nullptr) t.hud_text(4.0F, kTextOneMinute, nullptr, 0);
        }
        // Only a running game (0) is changed to time up, so a kill limit already reached keeps its
        // own end state.
        if (left < 3.0F && record->end_state != nullptr && *record->end_state == 0) *record->end_state = 1;
    }
    if (net_is_host() && record->next_notice_time != nullptr && *record->next_notice_time <= now) {
        (void)net_send_event(vehicle, kNetGameNotice, reinterpret_cast<std::uintptr_t>(record));
        *record->next_notice_time = now + 5.0F;
    }
    const std::int32_t end = record->end_state != nullptr ? *record->end_state : 0;
    // There is no timer on this notice: it goes out on each update for as long as the end state is
    // 1 or 2. State 3 then waits for the end time to pass.
    if (end == 1 || end == 2) {
        (void)net_send_event(vehicle, kNetGameNotice, reinterpret_cast<std::uintptr_t>(record));
    } else if (end == 3 && record->end_time != nullptr && *record->end_time < now) {
        net_game_over();
    }
}

void net_vehicle_frame(VehicleRecord* vehicle, float dt) {
    if (vehicle == nullptr || !net_game_installed()) return;
    // Remote entities are tested first, so a copy of another player's vehicle can never reach the
    // sending side.
    if (remote_entity_find(vehicle) != nullptr) {
        net_remote_step(vehicle, dt);
        return;
    }
    // Differs from the old game: only the local player's own vehicle sends, so that another local
    // vehicle's frame cannot speak for the player.
    // Differs from the old game: nor before it is published at its spawn: the launch's own mech
    // updates came first and sent the mission's start place, where the other machines showed the
    // copy until the next state.
    if (vehicle == local_vehicle() && remote_entity_registry().local_published != 0) net_local_update(vehicle);
}

// ---- Clock pings.

void net_on_clock_ping(VehicleRecord* vehicle, const std::uint8_t* m, std::uint64_t size) {
    if (vehicle == nullptr || m == nullptr) return;
    // A short message is padded with zeros to the 20 bytes read below; bytes beyond 20 are
    // ignored.
    std::vector<std::uint8_t> record(20, 0);
    std::memcpy(record.data(), m, std::min<std::uint64_t>(size, 20));
    NetVehicleState& s = net_state(vehicle);
    const std::uint32_t now = net_clock_ms();
    const std::uint32_t echo = rd32(record.data(), 8);
    // Only the answer to our latest ping can be timed, as only that one's send time is kept. Any
    // other echo sets the delay to 0.
    if (echo == s.ping_sent) {
        const auto round_trip =
            static_cast<std::int32_t>(now - (s.ping_send_time + rd32(record.data(), 16)));
        const std::uint32_t held = remote_entity_registry().last_acknowledgement - rd32(record.data(), 12);
        const auto d = static_cast<std::int64_t>(round_trip) - static_cast<std::int64_t>(held);
        // Half of what remains, turned from milliseconds into seconds. Sent at 4800 and answered
        // at 5000 with a hold of 80, the trip is 120; less 20 held here leaves 100, so the delay
        // is 0.05 s. A negative rest counts as 0.
        s.delay = d > 0 ? static_cast<float>(d) * 0.0005F : 0.0F;
    } else {
        s.delay = 0.0F;
    }
    for (std::size_t i = 0; i < 4; ++i) s.last_ping_in[i] = rd32(record.data(), 4 + 4 * i);
    s.ping_arrival_time = now;
}

// ---- Launch, creation and renewal.

bool net_local_mech_start(VehicleRecord* vehicle, const std::vector<std::uint32_t>& remote_record,
                          std::int32_t loadout, std::int32_t weapon_option, std::uint32_t option_flags) {
    if (vehicle == nullptr) return false;
    const NetVehicleView view = view_of(vehicle);
    const std::int32_t chassis = view.has_body ? view.chassis : 0;
    const NetVehicleOps& ops = net_vehicle_ops();
    if (ops.chassis_exists != nullptr) (void)ops.chassis_exists(chassis);
    RemoteEntityRegistry& r = remote_entity_registry();
    // Zero makes the first state due at once, on the first update after publication.
    r.next_state_message = 0.0F;
    r.one_minute_warning_given = 0;
    net_state(vehicle).last_state_id = 0;
    if (remote_record.empty()) return false;
    // The low 16 bits of the record's first word are its size in bytes. The copy below takes the
    // smaller of that and the vector's real size, so a record shorter than it claims leaves zeros
    // at the end of the block.
    const std::uint32_t n = remote_record[0] & 0xFFFFU;
    std::vector<std::uint8_t> block(n + kBlockHead, 0);
    const auto put = [&block](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) block[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0, kBlockKind);
    put(4, static_cast<std::uint32_t>(loadout));
    put(8, static_cast<std::uint32_t>(chassis));
    const std::size_t bytes = std::min<std::size_t>(remote_record.size() * 4, n);
    std::memcpy(block.data() + kBlockHead, remote_record.data(), bytes);
    const std::uint32_t me = net_local_player_id();
    if (ops.set_team != nullptr) ops.set_team(vehicle, team_word(me));
    // Its states go out from here on; the placing below comes before the next frame's first one.
    r.local_published = 1;
    if (ops.set_weapon_option != nullptr) ops.set_weapon_option(vehicle, weapon_option);
    (void)net_set_player_data(me, block.data(), static_cast<std::uint32_t>(block.size()));
    const NetCallbacks& t = net_callbacks();
    if (t.scores_changed != nullptr) t.scores_changed();
    if ((option_flags & 1U) != 0 && t.camera_mode_1 != nullptr) t.camera_mode_1();
    const std::int32_t k = player_number(me);
    float position[3] = {0.0F, 0.0F, 0.0F};
    float heading = 0.0F;
    // By now the mech is published and its data block handed over; false means only that it was
    // not moved to a spawn point.
    if (!find_spawn(k, position, &heading)) return false;
    const std::array<float, 2> offset = spawn_offset(k);
    position[0] += offset[0];
    position[2] += offset[1];
    if (ops.place != nullptr) ops.place(vehicle, position, heading);
    if (t.after_spawn != nullptr) t.after_spawn();
    return true;
}

void net_remote_mech_create(std::uint32_t player_id) {
    const char* player_name = net_player_name(player_id);
    const std::uint32_t size = net_player_data_size(player_id);
    if (size < 8) return;
    // At least 12 bytes, so that the chassis at offset 8 can be read even from a block of 8 to 11
    // bytes, which is turned down further on.
    std::vector<std::uint8_t> block(std::max(size, kBlockHead), 0);
    std::uint32_t got = size;
    if (!net_player_data(player_id, block.data(), got)) return;
    if (rd32(block.data(), 0) != kBlockKind) return;
    const auto chassis = static_cast<std::int32_t>(rd32(block.data(), 8));
    const auto loadout = static_cast<std::int32_t>(rd32(block.data(), 4));
    char config_name[128];
    std::snprintf(config_name, sizeof config_name, "%s's Config", player_name != nullptr ? player_name : "(null)");
    if (size < kSmallestConfigBlock) return;
    const NetVehicleOps& ops = net_vehicle_ops();
    if (chassis == -1) return;
    // Differs from the old game: the chassis must be one of the mech table's and the one the
    // configuration was made for, and the configuration is checked by the rules of that chassis
    // (no chassis passes unchecked), so a peer cannot make a mech of another chassis's fit-out.
    if (ops.chassis_exists == nullptr || !ops.chassis_exists(chassis)) {
        refuse_mech(player_id, "its chassis is none of the mech table's");
        return;
    }
    // Whole words only: up to 3 stray bytes at the end are dropped. The size test above keeps the
    // subtraction from going below zero.
    std::vector<std::uint32_t> words((size - kBlockHead) / 4);
    std::memcpy(words.data(), block.data() + kBlockHead, words.size() * 4);
    std::unique_ptr<MechConfig> config = MechConfig::from_remote(words.data(), words.size());
    if (config == nullptr || config->chassis != chassis) {
        refuse_mech(player_id, "its configuration is made for another chassis");
        return;
    }
    if (!config->fits_rules()) {
        refuse_mech(player_id, "its configuration breaks the rules of its chassis");
        return;
    }
    config->name = config_name;
    if (ops.make_remote == nullptr) return;
    // The mech gets a raw pointer while the configuration is still owned here. Moving the
    // unique_ptr into accepted_configs afterwards does not move the object, so the pointer stays
    // valid as long as that list keeps it.
    VehicleRecord* v = ops.make_remote(player_id, chassis, config.get(), player_name);
    if (v == nullptr) return;
    // Differs from the old game: the configuration is kept only with the mech made from it, so that
    // a player whose mech cannot be made does not add a configuration with each state message.
    accepted_configs().push_back(std::move(config));
    NetVehicleState& s = net_state(v);
    // Starts from clean fields; chassis, loadout and config are recorded because
    // net_remote_mech_renew rebuilds from them.
    s = NetVehicleState{};
    s.chassis = chassis;
    s.loadout = loadout;
    s.config = accepted_configs().back().get();
    net_remote_mech_init(v, player_id);
    if (ops.set_team != nullptr) ops.set_team(v, team_word(player_id));
    if (ops.apply_loadout != nullptr) ops.apply_loadout(v, loadout);
    if (ops.entity_ready != nullptr) ops.entity_ready(v);
    net_state(v).delay = 0.0F;
    std::printf("kv3: network: player %u's mech made (chassis %d)\n", player_id, chassis);
    std::fflush(stdout);
    net_host_catch_up();
}

// Shared by creation and renewal. It adds the vehicle to the registry without looking for an
// existing entry, so a listed vehicle must be unlinked first or it would be there twice.
void net_remote_mech_init(VehicleRecord* vehicle, std::uint32_t player_id) {
    NetVehicleState& s = net_state(vehicle);
    s.remote = true;
    s.player_id = player_id;
    remote_entity_registry().remote_entities.push_back(vehicle);
    if (const auto add = net_callbacks().add_to_world) add(vehicle);
    if (const auto torso = net_vehicle_ops().remote_torso) torso(vehicle);
    change(vehicle, NetChange::shut_down, 0);
}

void net_remote_mech_renew(VehicleRecord* vehicle) {
    NetVehicleState* found = find_net_state(vehicle);
    if (found == nullptr) return;
    const NetVehicleOps& ops = net_vehicle_ops();
    const std::uint32_t player = found->player_id;
    char name[64];
    const char* n = ops.name != nullptr ? ops.name(vehicle) : nullptr;
    if (n == nullptr) n = net_player_name(player);
    // The name is copied because the pointer may lead into the record that the rebuild destroys.
    // Names over 63 characters are cut.
    std::snprintf(name, sizeof name, "%s", n != nullptr ? n : "");
    if (found->config == nullptr || ops.rebuild == nullptr) return;
    remote_entity_unlink(vehicle);
    // Differs from the old game: the record is destroyed and built again by its own operations,
    // never zeroed over, so nothing it owned is leaked or left dangling.
    if (!ops.rebuild(vehicle, found->chassis, found->config, name)) {
        // The vehicle was taken off the list for the rebuild; on failure it goes back, so it stays
        // known as a remote entity with its old fields.
        remote_entity_registry().remote_entities.push_back(vehicle);
        return;
    }
    NetVehicleState& s = net_state(vehicle);
    // The reset must come before the init, which sets the remote flag and player id again, and
    // after the rebuild, which still reads the old chassis and configuration.
    reset_network_fields(s);
    net_remote_mech_init(vehicle, player);
    if (ops.entity_ready != nullptr) ops.entity_ready(vehicle);
    if (ops.apply_loadout != nullptr) ops.apply_loadout(vehicle, s.loadout);
    if (ops.set_team != nullptr) ops.set_team(vehicle, team_word(player));
    s.state[56] = static_cast<std::uint8_t>(s.state[56] & ~1U);
}

void net_on_respawn(VehicleRecord* vehicle, const float* position) {
    if (vehicle == nullptr || position == nullptr) return;
    // Differs from the old game: a remote mech destroyed here (motion state
    // 10) keeps its alive flag, which the mech update clears for local mechs
    // only, so the test on the flag alone never renewed it: a copy killed on
    // this machine while its owner lived stayed a wreck at no health for the
    // rest of the game, and its owner's shots were no longer replayed here.
    // The owner's own state is what counts: a copy at motion state 10 is
    // made whole when a respawn or a state that leaves motion state 10 comes.
    const NetVehicleView view = view_of(vehicle);
    if (view.alive && view.motion_state != kDeadMotionState) return;
    net_remote_mech_renew(vehicle);
    // Moves the vehicle even when the renewal returned early.
    if (const auto f = net_vehicle_ops().move_to) f(vehicle, position);
}

bool net_respawn_local(VehicleRecord* vehicle) {
    const NetCallbacks& t = net_callbacks();
    NetGameRecord* record = t.game_record != nullptr ? t.game_record() : nullptr;
    if (record == nullptr || vehicle == nullptr) return false;
    // A refused respawn clears the third flag and changes the camera; the vehicle is left
    // untouched.
    if (record->respawn == nullptr || record->respawn[0] == 0) {
        if (record->respawn != nullptr) record->respawn[2] = 0;
        if (t.camera_mode != nullptr) t.camera_mode(4);
        return false;
    }
    const NetVehicleView view = view_of(vehicle);
    if (t.change_player_mech != nullptr) t.change_player_mech(0, view.has_body ? view.chassis : -1);
    const NetVehicleOps& ops = net_vehicle_ops();
    const std::uint32_t me = net_local_player_id();
    if (ops.set_team != nullptr) ops.set_team(vehicle, team_word(me));
    if (ops.set_weapon_option != nullptr) ops.set_weapon_option(vehicle, record->respawn[1] != 0 ? 1 : 0);
    if (t.engine_39 != nullptr) (void)t.engine_39(0, 0, 0, 0);
    float chosen[3];
    entity_position(vehicle, chosen);
    // If no spawn point is found, the vehicle keeps its present position, with a heading of 0 and
    // the player's offset added.
    float heading = 0.0F;
    float best = 0.0F;
    const std::vector<VehicleRecord*> others = remote_entities();
    for (std::int32_t i = 0; i < 16; ++i) {
        float p[3] = {0.0F, 0.0F, 0.0F};
        float h = 0.0F;
        if (!find_spawn(i, p, &h)) continue;
        // Distances are squared and ignore height; this start value stands for 10000 units and
        // also holds when there are no other players.
        float nearest = 100000000.0F;
        for (VehicleRecord* o : others) {
            float q[3];
            entity_position(o, q);
            nearest = std::min(nearest, (p[0] - q[0]) * (p[0] - q[0]) + (p[2] - q[2]) * (p[2] - q[2]));
        }
        // Takes the spawn point whose nearest rival is farthest away: 50 units (2500) against 100
        // (10000) picks the second. Ties keep the lower number, so with nobody else present the
        // first one found wins.
        if (nearest > best) {
            best = nearest;
            std::copy_n(p, 3, chosen);
            heading = h;
        }
    }
    const std::array<float, 2> offset = spawn_offset(player_number(me));
    chosen[0] += offset[0];
    chosen[2] += offset[1];
    if (ops.place != nullptr) ops.place(vehicle, chosen, heading);
    // Comes after the placing, so that the vehicle already stands at its new position when the
    // others are told.
    if (net_game_installed() && remote_entity_find(vehicle) == nullptr) (void)net_send_event(vehicle, kNetRespawn, 0);
    if (ops.entity_ready != nullptr) ops.entity_ready(vehicle);
    if (t.mission_hook != nullptr) t.mission_hook(0, nullptr, 0, 0);
    if (t.respawn_done != nullptr) t.respawn_done();
    return true;
}

}  // namespace korv3
