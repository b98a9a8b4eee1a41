/*
 * Watches a fight while the game runs and prints what it sees: a HUD line every five seconds of
 * mission time, a summary once the mission's clock reaches a threshold or the player dies, and a
 * hashed dump of exact state after a given number of steps. A FightWorld hands over plain
 * snapshots; FightCheck compares each with the one before and turns the differences into shots,
 * hits, deaths and distances. One shared FightCheck serves the step hooks, the scripted input and
 * the run driver. The hooks are installed before the run and taken out after it, and each message
 * is printed once at most, guarded by its own flag.
 */
#include "sdlfe/drivers/fight_check/fight_check.h"

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "draxel/qclass/node.h"
#include "draxel/qclass/update.h"
#include "draxel/qin/command_map.h"
#include "draxel/qutil/game_rand.h"
#include "korv3/ai/entity_module.h"
#include "korv3/ai/sensors.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/engine/base/frame_steps.h"
#include "korv3/engine/base/game_clock.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/mission/mission_objectives.h"
#include "korv3/hud/hud.h"
#include "korv3/hud_wiring/hud_wiring.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/mission.h"
#include "korv3/objectives/objectives.h"
#include "korv3/turret/turret.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/vehicle_unit/vehicle_unit.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_groups.h"
#include "sdlfe/input/input.h"
#include "sdlfe/session/drivers.h"
#include "sdlfe/session/session.h"
#include "sdlfe/startup/args.h"

namespace sdlfe {

namespace {

constexpr std::uint64_t kHashStart = 0x14650FB0739D0383ULL;
constexpr std::uint64_t kHashPrime = 0x100000001B3ULL;
constexpr std::size_t kTrackedWeapons = 16;
constexpr std::uint32_t kHeld = 2;

// Gives the float's exact bit pattern, so that two dumps match only when the values are identical
// to the last bit: 1.0f gives 3f800000, and 0.0f and -0.0f differ although they compare equal.
std::uint32_t bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// Each value takes nine characters, a space and eight hex digits, so the 16-byte buffer holds it
// with its terminator.
void add_word(std::string& text, float value) {
    char word[16];
    std::snprintf(word, sizeof word, " %08x", bits(value));
    text += word;
}

// The game's mechs as the sensors list them: the player's is the one the
// player's references hold.
class GameFightWorld final : public FightWorld {
public:
    // Copies each listed mech into a snapshot that outlives the step. The order is that of the
    // sensors' list, and state_line numbers the mechs by it, so a change of order changes the dump
    // and its hash. A missing transform, controls or torso leaves its has_ flag unset instead of
    // dropping the mech.
    std::vector<FightMech> mechs() override {
        std::vector<FightMech> out;
        const korv3::VehicleRecord* const player = korv3::mech_player_refs().mech;
        for (const korv3::ai::EntityHandle handle : korv3::ai::sensor_entities()) {
            auto* vehicle = static_cast<korv3::VehicleRecord*>(korv3::entity_record(handle));
            if (vehicle == nullptr || vehicle->type != korv3::EntityType::mech || !korv3::is_mech(vehicle)) continue;
            FightMech m;
            m.identity = vehicle;
            m.player = vehicle == player;
            if (vehicle->transform != nullptr) {
                m.has_transform = true;
                for (int i = 0; i < 12; ++i) m.transform[i] = vehicle->transform[i];
            }
            for (int i = 0; i < 3; ++i) m.velocity[i] = vehicle->world_velocity[i];
            m.heat = vehicle->heat;
            m.jump_fuel = vehicle->jump_fuel;
            m.coolant = vehicle->coolant;
            if (vehicle->controls != nullptr) {
                m.has_controls = true;
                m.throttle = vehicle->controls->throttle;
                m.commanded_throttle = vehicle->controls->throttle_target;
            }
            if (vehicle->torso != nullptr) {
                m.has_torso = true;
                m.twist = vehicle->torso->look_yaw;
                m.pitch = vehicle->torso->look_pitch;
                m.torso_yaw = vehicle->torso->yaw;
            }
            korv3::MechPart* const parts[] = {vehicle->head,    vehicle->torso,   vehicle->arms[0], vehicle->arms[1],
                                              vehicle->hip,     vehicle->legs[0], vehicle->legs[1]};
            // Absent parts are skipped, not written as zeros, so the length of the list says how
            // many parts the mech has.
            for (korv3::MechPart* part : parts)
                if (part != nullptr) m.parts.emplace_back(part->armour(0), part->structure(0));
            if (const korv3::WeaponGroups* groups = vehicle->weapon_groups) {
                for (std::size_t i = 0; i < groups->weapons.size() && i < kTrackedWeapons; ++i) {
                    const korv3::Weapon* weapon = groups->weapons[i];
                    // An empty slot still takes its place in both lists: track compares weapons by
                    // index between steps, and a skipped slot would shift every weapon after it.
                    m.reload.push_back(weapon != nullptr ? std::optional<float>(weapon->recharge) : std::nullopt);
                    m.beams.push_back(weapon != nullptr && weapon->beam_on());
                }
            }
            m.death_time = vehicle->death_time;
            m.destroyed = vehicle->motion_state == 10;
            m.shut_down = vehicle->is_shut_down();
            out.push_back(std::move(m));
        }
        return out;
    }
    // Lists the basic vehicles first, then the turrets. A vehicle is followed by its weapons'
    // recharge values, a turret by its next fire time and its beam, so the turret flag decides
    // which fields track_shooters may compare.
    std::vector<FightShooter> shooters() override {
        std::vector<FightShooter> out;
        for (korv3::BasicVehicle* v : korv3::vehicles_but_stealth()) {
            FightShooter s;
            s.identity = v;
            if (const auto* set = static_cast<const korv3::WeaponGroups*>(v->weapons)) {
                // An empty slot is written as 0 to keep the later weapons at their index.
                for (const korv3::Weapon* weapon : set->weapons)
                    s.reload.push_back(weapon != nullptr ? weapon->recharge : 0.0f);
            }
            out.push_back(std::move(s));
        }
        for (const korv3::tur::Turret* t : korv3::tur::turret_list()) {
            if (t == nullptr) continue;
            FightShooter s;
            s.identity = t;
            s.turret = true;
            s.next_fire_time = t->next_fire_time;
            s.beam_on = t->beam_on != 0;
            out.push_back(std::move(s));
        }
        return out;
    }
    float mission_clock() override { return korv3::mission_state().clock; }
    std::uint64_t steps_run() override { return korv3::frame_state().steps_run; }
    std::uint32_t first_seed() override { return korv3::random_state().seeds[0]; }
    std::uint64_t aim_previews() override { return korv3::frame_state().aim_previews; }
    std::string hud_line() override;
};

// The numbers as the player's HUD draws them (the speed text, the throttle
// and heat bars' pixels, the timer, the radar's marks) beside the game's own
// (the ground speed, the throttle, the heat, the mission's clock, where each
// mech stands from the player's), then the target display's info line beside
// the held target's distance, then where the player stands and faces: a
// test compares the two at one frame.
std::string GameFightWorld::hud_line() {
    korv3::VehicleRecord* const v = korv3::mech_player_refs().mech;
    korv3::Hud* const hud = v != nullptr ? korv3::vehicle_hud(v) : nullptr;
    // An empty result means there is nothing to show yet, and write_hud_line then prints nothing.
    if (hud == nullptr || v->transform == nullptr) return {};
    std::string out;
    // The buffer is used again for each piece; snprintf cuts a piece at 255 characters. The
    // objectives, whose words may be long, are appended to the string directly.
    char part[256];
    // The speed text's first line is the number; its second the unit.
    const float ground = 3.6f * std::hypot(v->world_velocity[0], v->world_velocity[2]);
    // Speed here is in kph, the ground speed being metres a second times 3.6 (10 m/s gives 36). A
    // text that does not begin with a number is shown as -1.
    float shown = 0.0f;
    if (std::sscanf(hud->gauges.speed_text.laid(), "%f", &shown) != 1) shown = -1.0f;
    std::snprintf(part, sizeof part, "speed %.1f kph (ground %.1f kph)", static_cast<double>(shown),
                  static_cast<double>(ground));
    out += part;
    // A bar's top edge stands above its base by ceil(full length x value).
    const korv3::HudBar& bar = hud->gauges.throttle_bar;
    // Turns the bar's pixels back into a throttle value. With a full length of 80, a throttle of
    // 0.503 is drawn 41 pixels long (40.24 rounded up) and reads back as 0.513, so the two printed
    // numbers may differ by up to one pixel's worth.
    const float drawn = bar.full_length > 0 ? (bar.points[1].y - bar.points[0].y) / static_cast<float>(bar.full_length)
                                            : 0.0f;
    const float throttle = v->controls != nullptr ? v->controls->throttle : 0.0f;
    const float asked = v->controls != nullptr ? v->controls->throttle_target : 0.0f;
    std::snprintf(part, sizeof part, ", throttle %.3f (mech %.3f, asked %.3f, bar %d px)", static_cast<double>(drawn),
                  static_cast<double>(throttle), static_cast<double>(asked), bar.full_length);
    out += part;
    const qtwod::Image& heat_bar = hud->gauges.heat_bar;
    const std::int32_t bar_height = heat_bar.picture != nullptr ? heat_bar.picture->height : 0;
    // The filled part runs from the rectangle's top down to the picture's bottom. A full bar
    // stands for a heat of 1.5, hence the factor below: with a picture 100 pixels high and a top
    // of 40, the fill is 0.6 and the heat printed is 0.9.
    const float fill = bar_height > 0 ? static_cast<float>(bar_height - hud->gauges.heat_rect.top) / bar_height : 0.0f;
    std::snprintf(part, sizeof part, ", heat %.3f (mech %.3f, bar %d px)", static_cast<double>(fill * 1.5f),
                  static_cast<double>(v->heat), bar_height);
    out += part;
    std::snprintf(part, sizeof part, ", timer %s (mission %.2f s)", hud->timer.laid(),
                  static_cast<double>(korv3::mech_player_refs().clock));
    out += part;
    // The radar: its circle, then each mark with where the mech it stands
    // for is from the player's, in the player's frame (x right, z back) and
    // its distance, on the same scale as the circle.
    const korv3::HudRadar& radar = hud->radar;
    const float range = v->block.range_wanted;
    std::snprintf(part, sizeof part, "; radar at %d,%d radius %d range %.0f m, %zu marks", radar.x(), radar.y(),
                  radar.radius, static_cast<double>(range), radar.marks.size());
    out += part;
    const float* rot = v->transform;
    const float* at = v->transform + 9;
    for (const korv3::HudRadar::Mark& m : radar.marks) {
        std::snprintf(part, sizeof part, "; mark %d,%d", m.at.x, m.at.y);
        out += part;
        const auto* other = static_cast<const korv3::VehicleRecord*>(m.entity);
        // The mark's own place on the radar is already written by now; only a mech with a
        // transform gets its distance added.
        if (!korv3::is_mech(other) || other->transform == nullptr) continue;
        const float d[3] = {other->transform[9] - at[0], other->transform[10] - at[1], other->transform[11] - at[2]};
        // Dot products with the first and third rows of the player's rotation bring the world
        // offset into the player's frame. With an unturned player, a mech 100 m towards negative z
        // gives z -100, which is straight ahead; this is also why the facing printed further down
        // negates the third row.
        const float x = d[0] * rot[0] + d[1] * rot[1] + d[2] * rot[2];
        const float z = d[0] * rot[6] + d[1] * rot[7] + d[2] * rot[8];
        std::snprintf(part, sizeof part, " (mech at x %.1f z %.1f, %.1f m)", static_cast<double>(x),
                      static_cast<double>(z), static_cast<double>(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])));
        out += part;
    }
    // The target display's info line (name and range) beside how far the
    // held target's entity stands from the player.
    if (const korv3::ai::Contact* held = v->block.target; held != nullptr) {
        float where[3] = {0.0f, 0.0f, 0.0f};
        // Without a scene node, or when the position call returns non-zero, the place is set to
        // the world's origin, so the distance printed is then the player's own distance from the
        // origin.
        if (qcls::Node* node = korv3::entity_scene_node(held->entity, 0);
            node == nullptr || qcls::node_world_position(node, where) != 0)
            where[0] = where[1] = where[2] = 0.0f;
        const float d[3] = {where[0] - at[0], where[1] - at[1], where[2] - at[2]};
        std::snprintf(part, sizeof part, "; target \"%s\" (target at %.1f m)", hud->target.lines[1].laid(),
                      static_cast<double>(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])));
        out += part;
    }
    // The weapons list: each line shown, with the number it draws (none for
    // a weapon that counts no rounds) and its name's fill, beside its
    // weapon's rounds and readiness (a gun's recharge, a beam's charge).
    for (const auto& line : hud->weapons.lines) {
        if ((line->flags & qtwod::kHidden) != 0 || line->weapon == nullptr) continue;
        const char* drawn_ammo = line->shown_ammo == -1 ? "-" : line->ammo_text.laid();
        std::snprintf(part, sizeof part, "; weapon \"%s\" shows %s fill %.3f (rounds %d, readiness %.3f)",
                      line->name_text.laid(), drawn_ammo, static_cast<double>(line->value), line->weapon->rounds(),
                      static_cast<double>(line->weapon->readiness()));
        out += part;
    }
    // The objectives list while it is shown: each line of words with the
    // mark its status column draws and the font it is drawn in; then each
    // visible objective of the mission's primary, secondary and final lists
    // with its words and whether the game holds it met.
    korv3::HudObjectives& list = hud->objectives;
    if (!list.hidden()) {
        // Words and status marks are two parallel lists, paired by index and read only as far as
        // the shorter one goes.
        for (std::size_t i = 0; i < list.lines.size() && i < list.status.lines.size(); ++i) {
            qtwod::Text& words = *list.lines[i];
            qtwod::Text& mark = *list.status.lines[i];
            if ((words.flags & qtwod::kHidden) != 0 || mark.laid()[0] == '\0') continue;
            const char* font = words.font_number == list.complete_font     ? "met"
                               : words.font_number == list.incomplete_font ? "open"
                                                                           : "other";
            out += "; objectives line \"" + std::string(words.laid()) + "\" marked \"" + mark.laid() + "\" in the " +
                   font + " font";
        }
    }
    const korv3::Objectives& record = korv3::mission_objectives();
    for (const korv3::ObjectiveGroup* group : {record.primary, record.secondary, record.final}) {
        if (group == nullptr) continue;
        for (const auto& objective : group->children)
            if (objective->visible && objective->desc)
                out += "; objective \"" + *objective->desc + "\" " + (objective->met ? "met" : "open");
    }
    // Where the player's mech stands on the ground and which way it faces
    // (its forward axis), for a walk to a place that no radar mark shows,
    // and how far its torso is twisted from its legs' heading (radians, left
    // positive).
    std::snprintf(part, sizeof part, "; the player at x %.1f z %.1f facing x %.3f z %.3f, its torso twisted %.3f",
                  static_cast<double>(at[0]), static_cast<double>(at[2]), static_cast<double>(-rot[6]),
                  static_cast<double>(-rot[8]), static_cast<double>(v->torso != nullptr ? v->torso->yaw : 0.0f));
    out += part;
    // How far the radar shifts its marks at random (the HUD's interference,
    // raised by a hit or a collision): a mark may stand that far off.
    std::snprintf(part, sizeof part, "; radar noise %.1f m", static_cast<double>(radar.jitter * 100.0f));
    out += part;
    return out;
}

GameFightWorld g_game_world;
// Where the hooks read the fight from. It is never null: set_fight_world puts the game's own world
// back when it is given null.
FightWorld* g_world = &g_game_world;
FightCheck g_check;

// Runs before the step's own work, so at the start of step N + 1 the state is that after N whole
// steps. The call to state_print also records the step number that step_script_input reads, so it
// has to be made on every step, even after the dump is out.
void on_step_begin(std::uint64_t step) {
    if (g_check.steps > 0) g_check.state_print(fight_world(), step);
    if (g_check.threshold > 0.0f) g_check.hud_step(fight_world());
}

constexpr std::uint64_t kCameraModeStep = 360;

// Feeds the scripted motion in, then tracks the fight as the finished step left it. Motion and the
// camera change belong to the state dump alone; a run with only a report threshold gets neither.
void on_step_end(std::uint64_t step) {
    if (g_check.steps > 0) {
        // Happens once, on the same step at which scripted_step_motion turns its sideways motion
        // from 7 to -25.
        if (step == kCameraModeStep) korv3::camera_set_mode(0);
        float x = 0.0f;
        float y = 0.0f;
        if (SdlInput* input = session_input(); input != nullptr && scripted_step_motion(step, &x, &y))
            input->add_scripted_motion(x, y);
    }
    if (g_check.threshold > 0.0f) g_check.step(fight_world());
}

// Starts from the command's real state and adds the script's held bit for the step that
// state_print last recorded.
std::uint32_t step_script_input(std::int32_t command) {
    return scripted_step_input(command, qin::command_state(command), g_check.last_step());
}

}  // namespace

FightCheck& fight_check() {
    return g_check;
}

FightWorld& fight_world() {
    return *g_world;
}

// The pointer is kept and not owned: a world given here must live until another one, or null, is
// set.
void set_fight_world(FightWorld* world) {
    g_world = world != nullptr ? world : &g_game_world;
}

std::uint64_t state_hash(const std::string& text) {
    std::uint64_t hash = kHashStart;
    // Folds in one byte at a time, xor first and multiply after, with the product wrapping at 64
    // bits. The cast to an unsigned byte matters where char is signed: a negative char would
    // otherwise spread ones over the upper bits and give another hash.
    for (const char c : text) hash = (hash ^ static_cast<std::uint8_t>(c)) * kHashPrime;
    return hash;
}

// Compares each mech with its last sighting, keyed by identity. The first sighting only sets the
// baseline, so damage or recharge already there is not counted. A mech that leaves the list keeps
// its track, and report still counts it and its path.
void FightCheck::track(FightWorld& world, float clock) {
    for (const FightMech& m : world.mechs()) {
        // Without a position the mech is left out for this step and its track stays as it was; the
        // next comparison is then with the last step that had one.
        if (!m.has_transform) continue;
        FightTrack& t = tracks_[m.identity];
        t.player = m.player;
        float total = 0.0f;
        // Armour and structure of all parts are added into one figure, and a fall in it is a hit.
        // From 120 to 112.5 is one hit with 7.5 damage; several impacts within one step count as
        // one hit.
        for (const auto& [armour, structure] : m.parts) total += armour + structure;
        std::vector<float> reload;
        for (const std::optional<float>& r : m.reload) reload.push_back(r.value_or(0.0f));
        const float* position = m.transform + 9;
        if (m.player) {
            // These three are overwritten at each step, so the report shows the latest values and
            // not an average.
            totals_.player_throttle = m.throttle;
            totals_.player_throttle_target = m.commanded_throttle;
            totals_.player_speed = std::hypot(m.velocity[0], m.velocity[2]);
        }
        if (!t.seen) {
            t.seen = true;
            // Death is told by the time of death changing from this first value, so no particular
            // value has to mean alive.
            t.death_baseline = m.death_time;
        } else {
            // Adds the straight line between two steps, height included: a move of 3 m in x and 4
            // m in z adds 5 m. The sum is kept in double so that many short moves do not get lost
            // in a long path.
            double sum = 0.0;
            for (int i = 0; i < 3; ++i) {
                const float d = position[i] - t.last_position[i];
                sum += static_cast<double>(d) * static_cast<double>(d);
            }
            t.path += std::sqrt(sum);
            if (t.last_parts_total > total) {
                const double damage = static_cast<double>(t.last_parts_total - total);
                if (m.player) {
                    ++totals_.player_hits;
                    totals_.player_damage += damage;
                    // A negative time means that no hit has been seen yet, so only the first one
                    // sets it; the first AI shot is kept in the same way.
                    if (totals_.first_player_hit < 0.0f) totals_.first_player_hit = clock;
                } else {
                    ++totals_.ai_hits;
                    totals_.ai_damage += damage;
                }
            }
            for (std::size_t i = 0; i < reload.size() && i < t.last_reload.size(); ++i) {
                const bool beam_came_on =
                    i < m.beams.size() && i < t.last_beams.size() && m.beams[i] && !t.last_beams[i];
                // A recharge value that rises is a shot: from 0 to 4 counts, and the fall back
                // from 4 to 0 does not. A beam counts when it comes on, and not again while it
                // stays on. Both in one step are still one shot for that weapon.
                if (!(reload[i] > t.last_reload[i]) && !beam_came_on) continue;
                if (m.player) {
                    ++totals_.player_shots;
                } else {
                    ++totals_.ai_shots;
                    if (totals_.first_ai_shot < 0.0f) totals_.first_ai_shot = clock;
                }
            }
            // Said as it happens, so that what the kill brings (an objective
            // met) can be seen to come after it.
            if (!t.destroyed && m.destroyed && !m.player) {
                std::printf("kv3: an AI mech destroyed at %.2f s\n", static_cast<double>(clock));
                std::fflush(stdout);
            }
            // A NaN time of death counts as changed.
            if (!t.dead && !(m.death_time == t.death_baseline)) {
                t.dead = true;
                if (m.player) {
                    totals_.player_dead = true;
                } else {
                    ++totals_.ai_dead;
                }
            }
        }
        // The last values are stored only after all comparisons above; stored any earlier, each
        // step would be compared with itself and nothing would count.
        for (int i = 0; i < 3; ++i) t.last_position[i] = position[i];
        t.last_parts_total = total;
        // Counts the change into shut-down, not the steps spent in it.
        if (m.player && m.shut_down && !t.shut_down) ++totals_.player_shut_downs;
        t.shut_down = m.shut_down;
        t.destroyed = m.destroyed;
        t.last_reload = std::move(reload);
        t.last_beams = m.beams;
    }
}

// Counts shots by comparing recharge or fire times with the last step. A shooter seen for the
// first time, or whose identity now belongs to the other kind, only sets a new baseline.
void FightCheck::track_shooters(FightWorld& world) {
    for (FightShooter& now : world.shooters()) {
        const auto last = shooters_.find(now.identity);
        if (last != shooters_.end() && last->second.turret == now.turret) {
            const FightShooter& was = last->second;
            if (now.turret) {
                // A turret's shot shows as its next fire time moving later or its beam coming on,
                // one at most in a step, while a vehicle may count one for each weapon.
                if (now.next_fire_time > was.next_fire_time || (now.beam_on && !was.beam_on))
                    ++totals_.turret_shots;
            } else {
                for (std::size_t i = 0; i < now.reload.size() && i < was.reload.size(); ++i)
                    if (now.reload[i] > was.reload[i]) ++totals_.vehicle_shots;
            }
        }
        // Has to come last, since the comparison above reads the entry that this overwrites.
        shooters_[now.identity] = std::move(now);
    }
}

namespace {

void write_hud_line(FightWorld& world, float clock) {
    const std::string line = world.hud_line();
    if (line.empty()) return;
    std::printf("kv3: hud at %.2f s: %s\n", static_cast<double>(clock), line.c_str());
    std::fflush(stdout);
}

}  // namespace

// Returns true only on the call that prints the report. Tracking comes before the test, so the
// player's death in this very step ends the wait: with a threshold of 60 and a death at 41.3 s,
// the report is printed at 41.3 s. Tracking goes on after the report.
bool FightCheck::step(FightWorld& world) {
    const float clock = world.mission_clock();
    track(world, clock);
    track_shooters(world);
    stepped_ = true;
    // A threshold of 0 or below is off: the report never prints.
    if (report_written_ || threshold <= 0.0f) return false;
    if (clock < threshold && !totals_.player_dead) return false;
    report_written_ = true;
    std::printf("kv3: %s", report(clock).c_str());
    std::fflush(stdout);
    return true;
}

// Prints one line however far the clock has jumped: if the next is due at 5 and the clock stands
// at 12.3, the due time moves on to 15 and a single line is written. It returns true when a line
// was due, even if the HUD had nothing to say, and falls silent once the report is written.
bool FightCheck::hud_step(FightWorld& world) {
    if (report_written_ || threshold <= 0.0f) return false;
    const float clock = world.mission_clock();
    if (clock < next_hud_line_) return false;
    while (next_hud_line_ <= clock) next_hud_line_ += 5.0f;
    write_hud_line(world, clock);
    return true;
}

bool FightCheck::state_print(FightWorld& world, std::uint64_t step_number) {
    // Recorded before the early return, because the scripted input and tell_state_missed need the
    // number whether or not the dump is printed.
    last_step_ = step_number;
    // With steps at 300 the dump comes on the call for step 301, when 300 steps are complete.
    // Testing for zero or less first keeps a negative count from turning into a huge unsigned one.
    if (state_printed_ || steps <= 0 || step_number <= static_cast<std::uint64_t>(steps)) return false;
    state_printed_ = true;
    // Printed apart from the state text, so the number of previews does not enter the hash.
    std::printf("kv3: aim previews %llu\n", static_cast<unsigned long long>(world.aim_previews()));
    std::printf("kv3: state after %d steps\n%s", steps, state_line(world, world.mission_clock()).c_str());
    std::fflush(stdout);
    return true;
}

// Gives the report early when the run stops short of the threshold, provided that at least one
// mech has been tracked; with none there is nothing to sum up.
bool FightCheck::report_at_run_end(FightWorld& world) {
    if (report_written_ || threshold <= 0.0f || tracks_.empty()) return false;
    report_written_ = true;
    const float clock = world.mission_clock();
    std::printf("kv3: the run ended before the fight report's %.1f s; %s", static_cast<double>(threshold),
                report(clock).c_str());
    std::fflush(stdout);
    return true;
}

// Says once that the dump was never reached, naming the last step recorded. The caller takes true
// as a failed run.
bool FightCheck::tell_state_missed(const char* what) {
    if (steps <= 0 || state_printed_ || state_missed_) return false;
    state_missed_ = true;
    std::printf("kv3: state after %d steps not reached: %s at step %llu\n", steps, what,
                static_cast<unsigned long long>(last_step_));
    std::fflush(stdout);
    return true;
}

// Speaks only if step was never called. A fight that did run but stopped early is left to
// report_at_run_end.
bool FightCheck::tell_report_missed(const char* what) {
    if (threshold <= 0.0f || report_written_ || report_missed_ || stepped_) return false;
    report_missed_ = true;
    std::printf("kv3: fight report after %g s not reached: %s\n", static_cast<double>(threshold), what);
    std::fflush(stdout);
    return true;
}

// Builds the summary from the totals and the tracks. Every mech tracked other than the player's
// counts among the others, whether or not it is still listed. The text ends with its own newline.
std::string FightCheck::report(float clock) const {
    std::int32_t others = 0;
    double others_path = 0.0;
    double player_path = 0.0;
    for (const auto& [identity, t] : tracks_) {
        if (t.player) {
            player_path = t.path;
        } else {
            ++others;
            others_path += t.path;
        }
    }
    char text[768];
    std::snprintf(
        text, sizeof text,
        "fight after %.1f s: first AI shot at %.2f s, AI shots %d, hits on the player %d (damage %.1f, "
        "the first at %.2f s), player shots %d, hits on the AI %d (damage %.1f), dead: the player %s, AI "
        "mechs %d of %d; paths: the AI's %.0f m, the player's %.0f m; the player's throttle %.3f (target "
        "%.3f), speed %.2f m/s; vehicle shots %d, turret shots %d; the player's shut-downs %d\n",
        static_cast<double>(clock), static_cast<double>(totals_.first_ai_shot), totals_.ai_shots,
        totals_.player_hits, totals_.player_damage, static_cast<double>(totals_.first_player_hit),
        totals_.player_shots, totals_.ai_hits, totals_.ai_damage, totals_.player_dead ? "yes" : "no",
        totals_.ai_dead, others, others_path, player_path, static_cast<double>(totals_.player_throttle),
        static_cast<double>(totals_.player_throttle_target), static_cast<double>(totals_.player_speed),
        totals_.vehicle_shots, totals_.turret_shots, totals_.player_shut_downs);
    return text;
}

// Writes the state in a fixed order with floats as bit patterns, then a hash of all the text
// before it. Adding, dropping or moving a value changes the hash, so dumps compare only between
// runs that write the same layout.
std::string FightCheck::state_line(FightWorld& world, float clock) const {
    char head[96];
    std::snprintf(head, sizeof head, "steps %llu seed %08x clock %08x\n",
                  static_cast<unsigned long long>(world.steps_run()), world.first_seed(), bits(clock));
    std::string text = head;
    std::int32_t number = 0;
    for (const FightMech& m : world.mechs()) {
        text += "mech " + std::to_string(number++) + ":";
        if (m.has_transform)
            for (const float v : m.transform) add_word(text, v);
        for (const float v : m.velocity) add_word(text, v);
        add_word(text, m.heat);
        add_word(text, m.jump_fuel);
        add_word(text, m.coolant);
        if (m.has_controls) {
            add_word(text, m.throttle);
            add_word(text, m.commanded_throttle);
        }
        if (m.has_torso) {
            add_word(text, m.twist);
            add_word(text, m.pitch);
            add_word(text, m.torso_yaw);
        }
        // Written only for a world that fills in the aim; GameFightWorld::mechs does not set it.
        if (m.has_aim) {
            add_word(text, m.aim[0]);
            add_word(text, m.aim[1]);
        }
        text += " parts";
        for (const auto& [armour, structure] : m.parts) {
            add_word(text, armour);
            add_word(text, structure);
        }
        text += " reload";
        // Empty slots are left out here, while track reads them as 0 to keep the indexes in line.
        for (const std::optional<float>& r : m.reload)
            if (r) add_word(text, *r);
        text += "\n";
    }
    char hash[32];
    std::snprintf(hash, sizeof hash, "hash %016" PRIx64 "\n", state_hash(text));
    return text + hash;
}

// Either output ends the wait: with both asked for, the first one printed already makes this true.
bool FightCheck::finished() const {
    return report_written_ || state_printed_;
}

std::uint32_t scripted_step_input(std::int32_t command, std::uint32_t state, std::uint64_t step) {
    struct Window {
        std::int32_t command;
        std::uint64_t first;
        std::uint64_t last;
    };
    static constexpr Window kWindows[] = {{24, 1, 90},    {2, 120, 160},  {12, 200, 215}, {61, 260, 300},
                                          {9, 320, 350},  {3, 400, 430},  {25, 450, 480}};
    // Both ends of a window belong to it: command 24 is held on step 90 and no longer on 91. The
    // bit is added to the given state, so a command already held stays held outside its window.
    for (const Window& w : kWindows)
        if (w.command == command && step >= w.first && step <= w.last) state |= kHeld;
    return state;
}

bool scripted_step_motion(std::uint64_t step, float* x, float* y) {
    // Motion covers steps 340 to 399, twenty steps each of 7, -25 and 10 sideways, which adds up
    // to -160. Up and down, any three steps in a row sum to zero. Outside these steps x and y are
    // left untouched.
    if (step < 340 || step > 399) return false;
    *x = step < 360 ? 7.0f : step < 380 ? -25.0f : 10.0f;
    *y = step % 3 == 0 ? 2.0f : -1.0f;
    return true;
}

// Sets the frame counter and both clocks to fixed values at each reset of the steps, so that a run
// does not depend on how long the program ran before it.
void pin_start_reset(bool) {
    qcls::class_state().frame_counter = 1000000;
    korv3::game_clock.game_time = 1000.0f;
    korv3::game_clock.raw_time = 1000.0f;
}

void install_fight_check(float fight_report, std::int32_t step_state, bool pin_start) {
    // Zero, a negative value or NaN all become 0, which means off. The hooks below are set only if
    // one of the two checks is on, while pin_start works without either.
    g_check.threshold = fight_report > 0.0f ? fight_report : 0.0f;
    g_check.steps = step_state > 0 ? step_state : 0;
    if (g_check.steps > 0) korv3::controls_callbacks().command_state = &step_script_input;
    if (g_check.threshold > 0.0f || g_check.steps > 0) {
        korv3::step_begin_hook = &on_step_begin;
        korv3::step_end_hook = &on_step_end;
    }
    if (pin_start) korv3::steps_reset_hook = &pin_start_reset;
}

// Clears a hook only if it still points at this code, so one that something else has set since
// then is left in place.
void remove_fight_check() {
    if (korv3::step_begin_hook == &on_step_begin) korv3::step_begin_hook = nullptr;
    if (korv3::step_end_hook == &on_step_end) korv3::step_end_hook = nullptr;
    if (korv3::steps_reset_hook == &pin_start_reset) korv3::steps_reset_hook = nullptr;
    if (korv3::controls_callbacks().command_state == &step_script_input)
        korv3::controls_callbacks().command_state = nullptr;
}

// Does the hooks' checking once a frame when no fixed clock is in force. It adds no scripted
// motion and leaves the camera alone.
void fight_check_frame() {
    if (korv3::fixed_clock_in_force() != 0) return;
    FightWorld& world = fight_world();
    // Without counted steps the number comes from the mission's clock at 30 steps a second: 10.0 s
    // gives 300, plus 1 is 301, which is the first number past a limit of 300.
    if (g_check.steps > 0)
        g_check.state_print(world, static_cast<std::uint64_t>(std::floor(world.mission_clock() * 30.0f)) + 1);
    if (g_check.threshold > 0.0f) {
        // The HUD line goes before step, since step may write the report and hud_step prints
        // nothing after that.
        g_check.hud_step(world);
        g_check.step(world);
    }
}

namespace {

// The session's hold of the checks for one run.
class FightCheckRun final : public RunDriver {
public:
    // The object's lifetime is the hooks' lifetime: they are set here and removed in the
    // destructor. Copying is barred because a copy's end would take the hooks away from a run
    // still going on.
    explicit FightCheckRun(const Args& args) {
        install_fight_check(args.fight_report, args.step_state, args.pin_start);
    }
    ~FightCheckRun() override { remove_fight_check(); }
    FightCheckRun(const FightCheckRun&) = delete;
    FightCheckRun& operator=(const FightCheckRun&) = delete;

    bool finished() override { return fight_check().finished(); }
    // A missed state dump fails the run, and so does a report for which no step was ever tracked;
    // a report given early does not. All three calls are made each time, so one message does not
    // hide another.
    bool failed_after_loop() override {
        // Differs from the old game: a run that ended before its state print's
        // step (its --frames, a quit) ended as a success without the dump.
        bool failed = fight_check().tell_state_missed("the run ended");
        (void)fight_check().report_at_run_end(fight_world());
        // Differs from the old game: a driver whose mission never came ended as a
        // success (or never ended); it says what it waited for and ends with 1.
        if (fight_check().tell_report_missed("no mission ran a step")) failed = true;
        return failed;
    }
};

}  // namespace

void use_fight_check() {
    // Only registers how to build the driver. Nothing is hooked until the session calls this with
    // its arguments, and the hooks go when the returned pointer is destroyed.
    run_drivers().fight_check = [](const Args& args) -> std::unique_ptr<RunDriver> {
        return std::make_unique<FightCheckRun>(args);
    };
}

}  // namespace sdlfe
