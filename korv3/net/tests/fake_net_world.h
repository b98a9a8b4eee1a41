/*
 * Connects a set of plain records to the network module by filling its global operation and
 * callback tables with lambdas that capture nothing and find their state through one static
 * pointer to the living world. Constructing a world fills the tables, and destroying it empties
 * them again. What the module writes lands in the fields of a mech, in the score maps or as a line
 * in the call log, and a test sets the plain fields beforehand to choose the answers. Since the
 * tables and the pointer are global, only one world may live at a time.
 */
#pragma once
// A recording stand-in for the mechs and the scene of a network mission: the
// network module's vehicle operations and call-table entries filled with
// plain records, so that tests, fuzz targets and benchmarks drive the game
// messages without the mech module. A FakeMech is handed to the module as an
// opaque vehicle pointer; nothing ever reads it as a VehicleRecord.

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "korv3/calls/call_tables.h"
#include "korv3/net/net_game.h"
#include "korv3/net/remote_entities.h"

namespace kv3test {

struct FakeMech {
    float position[3] = {};
    korv3::NetVehicleView view;
    std::map<std::int32_t, korv3::NetPart> parts;
    float throttle = 0.0F, turn = 0.0F, third = 0.0F;
    float aim[3] = {};
    float torso[4] = {1.0F, 0.0F, 0.0F, 0.0F};
    std::uint32_t team = 0;
    std::uint32_t player = 0;
    std::int32_t chassis = -1;
    std::int32_t builds = 0;  // how often the record was built
    float heading = 0.0F;
    std::string name;
    korv3::VehicleRecord* target = nullptr;
};

// Only the address travels through this cast. Casting it back gives the original mech, while
// reading a member through the returned pointer would be undefined.
inline korv3::VehicleRecord* as_vehicle(FakeMech* m) {
    return reinterpret_cast<korv3::VehicleRecord*>(m);
}
// The pointer must have come from as_vehicle, because the cast checks nothing.
inline FakeMech* as_mech(korv3::VehicleRecord* v) {
    return reinterpret_cast<FakeMech*>(v);
}

// What the world was asked to do, one line a call, in order.
struct FakeNetWorld {
    // A deque keeps its elements in place when it grows at the end, so the vehicle pointers
    // returned by make_remote stay valid as more mechs are made. A vector could move them.
    std::deque<FakeMech> made;  // the remote mechs made
    FakeMech local;
    std::vector<std::string> calls;
    // Stands still unless a test changes it, so timing in a test doesn't depend on real time.
    std::uint32_t clock = 1000;
    float game_clock = 0.0F;
    float time_left = 600.0F;
    bool time_up = false;
    bool rebuild_ok = true;
    std::int32_t crater_kinds = 4;
    std::vector<std::int32_t> chassis_known = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    std::map<std::string, std::array<float, 4>> spawns;  // x, y, z, heading
    std::map<std::uint32_t, std::uint32_t> teams;         // player -> team word (default: itself)
    std::map<std::uint32_t, std::int32_t> kills, self_kills;
    // Sets which players lobby_list reports, and in which order.
    std::vector<std::uint32_t> score_players;
    korv3::NetGameRecord record;
    bool has_record = true;
    float next_notice = 1e9F;
    float end_time = 0.0F;
    std::int32_t end_state = 0;
    std::uint8_t respawn[3] = {1, 0, 1};

    // Returned by reference so that the constructor and destructor can assign it. As a static in
    // an inline member function it is one pointer for the whole program, even when several test
    // sources include this header.
    static FakeNetWorld*& current() {
        static FakeNetWorld* w = nullptr;
        return w;
    }
    void log(std::string line) { calls.push_back(std::move(line)); }
    // Searching backwards from position 0 can match only at the start of the line, which makes
    // this a prefix test. "change 1" therefore also matches "change 12 0"; end the prefix with a
    // space to pin the number.
    bool called(const std::string& prefix) const {
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // Counts by the same prefix rule, so an empty prefix counts every line.
    std::size_t count(const std::string& prefix) const {
        std::size_t n = 0;
        for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    // The record is given pointers to this object's own members, so a test sees what is written
    // through them by reading end_time or end_state. A copied world would have a record still
    // pointing into the first one.
    FakeNetWorld() {
        current() = this;
        record.kill_limit = 3;
        record.players = 2;
        record.next_notice_time = &next_notice;
        record.end_time = &end_time;
        record.end_state = &end_state;
        record.respawn = respawn;
        local.name = "Local";
        install();
    }
    // The game is removed and the state kept for each mech is forgotten first, while the mechs,
    // the tables and the current pointer are still there for any call back into the world. The
    // pointer is cleared last because the lambdas dereference it.
    ~FakeNetWorld() {
        korv3::net_game_remove();
        korv3::forget_net_state(as_vehicle(&local));
        for (FakeMech& m : made) korv3::forget_net_state(as_vehicle(&m));
        korv3::net_vehicle_ops() = korv3::NetVehicleOps{};
        korv3::net_callbacks() = korv3::NetCallbacks{};
        korv3::remote_entity_registry() = korv3::RemoteEntityRegistry{};
        current() = nullptr;
    }

    // Dereferences without a check, so a table entry may run only while a world lives.
    static FakeNetWorld& w() { return *current(); }

    // Both tables are reset before they are filled, so an entry not set here has its default value
    // and nothing remains from an earlier world.
    void install() {
        korv3::NetVehicleOps& o = korv3::net_vehicle_ops();
        o = korv3::NetVehicleOps{};
        o.clock_ms = [] { return w().clock; };
        o.view = [](korv3::VehicleRecord* v, korv3::NetVehicleView& out) {
            out = as_mech(v)->view;
            return true;
        };
        // Uses find rather than the index operator, so asking for a part the mech lacks returns
        // false without creating it, and leaves the output untouched.
        o.part = [](korv3::VehicleRecord* v, std::int32_t type, korv3::NetPart& out) {
            const auto it = as_mech(v)->parts.find(type);
            if (it == as_mech(v)->parts.end()) return false;
            out = it->second;
            return true;
        };
        // Creates the part if the mech had none. The log line holds just the type; the values are
        // read from the mech.
        o.set_part = [](korv3::VehicleRecord* v, std::int32_t type, const korv3::NetPart& p) {
            as_mech(v)->parts[type] = p;
            w().log("part " + std::to_string(type));
        };
        // Written into the view itself, so the next view call reports the new orientation.
        o.set_orientation = [](korv3::VehicleRecord* v, const float* q) {
            std::copy_n(q, 4, as_mech(v)->view.orientation);
        };
        o.set_torso = [](korv3::VehicleRecord* v, const float* q) { std::copy_n(q, 4, as_mech(v)->torso); };
        o.set_drive = [](korv3::VehicleRecord* v, float throttle, float turn) {
            as_mech(v)->throttle = throttle;
            as_mech(v)->turn = turn;
        };
        o.set_third_axis = [](korv3::VehicleRecord* v, float value) { as_mech(v)->third = value; };
        o.set_aim_point = [](korv3::VehicleRecord* v, const float* p) { std::copy_n(p, 3, as_mech(v)->aim); };
        // The log order differs from the parameter order: weapon 3, target 7 and kind 1 give "fire
        // 3 1 7".
        o.fire_remote = [](korv3::VehicleRecord*, std::int32_t weapon, std::uint32_t target, std::int32_t kind) {
            w().log("fire " + std::to_string(weapon) + " " + std::to_string(kind) + " " + std::to_string(target));
        };
        // Leaves the mech as it was; the enum value is logged as its number.
        o.change = [](korv3::VehicleRecord*, korv3::NetChange what, std::int32_t value) {
            w().log("change " + std::to_string(static_cast<int>(what)) + " " + std::to_string(value));
        };
        o.chassis_exists = [](std::int32_t c) {
            for (std::int32_t k : w().chassis_known)
                if (k == c) return true;
            return false;
        };
        // Makes a mech that has a body, weapon groups, controls and a single part of type 1, so
        // other part types are reported missing until a test or set_part adds them. The view's
        // alive flag keeps its default here; rebuild sets it.
        o.make_remote = [](std::uint32_t player, std::int32_t chassis, korv3::MechConfig*, const char* name) {
            FakeMech& m = w().made.emplace_back();
            m.player = player;
            m.chassis = chassis;
            m.builds = 1;
            m.name = name != nullptr ? name : "";
            m.view.has_body = true;
            m.view.chassis = chassis;
            m.view.has_weapon_groups = true;
            m.view.has_controls = true;
            m.parts[1] = {1.0F, 1.0F, 1.0F};
            w().log("make " + std::to_string(player) + " " + std::to_string(chassis));
            return as_vehicle(&m);
        };
        // Logged before the refusal, so a failed rebuild also leaves a line but doesn't raise the
        // build count. The requested chassis shows in the log alone.
        o.rebuild = [](korv3::VehicleRecord* v, std::int32_t chassis, korv3::MechConfig*, const char* name) {
            w().log(std::string("rebuild ") + std::to_string(chassis) + " " + (name != nullptr ? name : ""));
            if (!w().rebuild_ok) return false;
            FakeMech& m = *as_mech(v);
            m.builds += 1;
            m.view.alive = true;
            return true;
        };
        // The mech stays in the list, so its pointer remains valid and its fields can still be
        // read.
        o.destroy = [](korv3::VehicleRecord* v) { w().log("destroy " + std::to_string(as_mech(v)->player)); };
        o.apply_loadout = [](korv3::VehicleRecord*, std::int32_t l) { w().log("loadout " + std::to_string(l)); };
        o.place = [](korv3::VehicleRecord* v, const float* p, float heading) {
            std::copy_n(p, 3, as_mech(v)->position);
            as_mech(v)->heading = heading;
            w().log("place");
        };
        o.move_to = [](korv3::VehicleRecord* v, const float* p) {
            std::copy_n(p, 3, as_mech(v)->position);
            w().log("move_to");
        };
        o.set_team = [](korv3::VehicleRecord* v, std::uint32_t team) { as_mech(v)->team = team; };
        o.name = [](korv3::VehicleRecord* v) { return as_mech(v)->name.c_str(); };
        o.set_target = [](korv3::VehicleRecord* v, korv3::VehicleRecord* t) { as_mech(v)->target = t; };
        // std::to_string writes a float with six decimals, so a damage of 2.5 appears as "push
        // 2.500000".
        o.push = [](korv3::VehicleRecord*, korv3::VehicleRecord*, float damage, float dx, float dz) {
            w().log("push " + std::to_string(damage) + " " + std::to_string(dx) + " " + std::to_string(dz));
        };
        // Leaves the part in the mech's map. The line shares the prefix "part " with those of
        // set_part, so counting that prefix counts both.
        o.destroy_part = [](korv3::VehicleRecord*, std::int32_t type, korv3::VehicleRecord*) {
            w().log("part destroyed " + std::to_string(type));
            return true;
        };
        o.crater_kinds = [] { return w().crater_kinds; };
        o.place_crater = [](std::uint32_t kind, const float*, float size) {
            w().log("crater " + std::to_string(kind) + " " + std::to_string(size));
            return true;
        };
        // Ids 0 to 99 are in use; -1 and 100 are not.
        o.node_in_use = [](std::int32_t id) { return id >= 0 && id < 100; };
        o.process_activation = [](const std::uint8_t*) { w().log("activation"); };

        korv3::NetCallbacks& t = korv3::net_callbacks();
        t = korv3::NetCallbacks{};
        t.node_position = [](korv3::VehicleRecord* v, float* out) {
            std::copy_n(as_mech(v)->position, 3, out);
            return 1;
        };
        // Moves the mech without a log line, unlike the place operation.
        t.place_vehicle = [](korv3::VehicleRecord* v, const float* p, std::int32_t, std::int32_t) {
            std::copy_n(p, 3, as_mech(v)->position);
        };
        t.player_vehicle = [] { return as_vehicle(&w().local); };
        // The seconds are cut to a whole number, so 2.9 is logged as 2, and a null name becomes
        // "-".
        t.hud_text = [](float seconds, std::int32_t id, const char* name, std::int32_t) {
            w().log("text " + std::to_string(id) + " " + (name != nullptr ? name : "-") + " " +
                    std::to_string(static_cast<int>(seconds)));
        };
        // Shares the "text" prefix with hud_text but logs no seconds. Both strings must be
        // non-null, as they are appended directly.
        t.hud_text2 = [](float, std::int32_t id, const char* a, const char* b) {
            w().log("text " + std::to_string(id) + " " + a + " " + b);
        };
        t.game_record = [] { return w().has_record ? &w().record : nullptr; };
        t.game_clock = [] { return w().game_clock; };
        t.time_left = [] { return w().time_left; };
        t.time_up = [](float) { return w().time_up; };
        t.team_of_player = [](std::uint32_t id) {
            const auto it = w().teams.find(id);
            return it != w().teams.end() ? it->second : id;
        };
        t.player_rank = [](std::uint32_t id) { return static_cast<std::int32_t>(id); };
        // An unknown name returns 0 and leaves the position and heading as the caller had them.
        t.aiv_start = [](const char* name, float* p, float* heading) {
            const auto it = w().spawns.find(name);
            if (it == w().spawns.end()) return 0;
            std::copy_n(it->second.data(), 3, p);
            *heading = it->second[3];
            return 1;
        };
        t.add_self_kill = [](std::uint32_t id) {
            ++w().self_kills[id];
            w().log("self kill " + std::to_string(id));
        };
        t.add_kill = [](std::uint32_t id) {
            ++w().kills[id];
            w().log("kill " + std::to_string(id));
        };
        // Indexing the map gives an unseen player a count of zero.
        t.kills_of = [](std::uint32_t id) { return w().kills[id]; };
        t.self_kills_of = [](std::uint32_t id) { return w().self_kills[id]; };
        // Writes three words for each player: id, kills, self kills. The limit counts players, not
        // words, so the buffer needs room for 3 * most. With two players listed and a limit of 1,
        // out[0] to out[2] are filled and 1 is returned.
        t.lobby_list = [](std::uint32_t* out, std::int32_t most) {
            std::int32_t n = 0;
            for (std::uint32_t id : w().score_players) {
                if (n >= most) break;
                out[3 * n] = id;
                out[3 * n + 1] = static_cast<std::uint32_t>(w().kills[id]);
                out[3 * n + 2] = static_cast<std::uint32_t>(w().self_kills[id]);
                ++n;
            }
            return n;
        };
        // Logged, whereas set_self_kills below changes its count silently.
        t.set_kills = [](std::uint32_t id, std::int32_t v) {
            w().kills[id] = v;
            w().log("set kills " + std::to_string(id) + " " + std::to_string(v));
        };
        t.set_self_kills = [](std::uint32_t id, std::int32_t v) { w().self_kills[id] = v; };
    }
};

}  // namespace kv3test
