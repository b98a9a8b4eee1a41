#pragma once
// Weapon files built from tables of keys, served to the reader by name, with a
// recording set of weapon file calls.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "draxel/switches/switches.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_keys.h"
#include "testing/qrd_entry_source.h"
#include "testing/qrd_writer.h"
#include "testing/testing.h"

namespace kv3test::weapons {

using namespace kv3test::qrd;

struct Report {
    std::uint32_t kind;
    std::int32_t line;
    std::string message;
};

inline std::vector<Report>& reports() {
    static std::vector<Report> r;
    return r;
}

// Sounds and animations are known by name: a handle is the address of a
// string in this table, so tests can tell which name was found.
inline const std::vector<std::string>& known_names() {
    static const std::vector<std::string> names = {
        "lock",          "noammo",         "fire_a",           "fire_b",     "fire_c",
        "fire_d",        "fire_e",         "fire_f",           "anim_1",     "anim_2",
        "anim_3",        "anim_4",         "anim_5",           "anim_6",     "wep_slaser_small_fire",
        "laser_blue_muz.flt", "mech_part_damage", "mech_part_destroy", "loop", "shout"};
    return names;
}

inline void* find_known(const char* name) {
    for (const std::string& n : known_names()) {
        if (n == name) return const_cast<std::string*>(&n);
    }
    return nullptr;
}

inline std::string name_of(void* handle) {
    return handle == nullptr ? std::string("(none)") : *static_cast<std::string*>(handle);
}

inline int g_tick_node = 0;

inline void install_calls(bool with_tick_node = true) {
    korv3::WeaponFileCalls& c = korv3::weapon_file_calls();
    c = korv3::WeaponFileCalls{};
    c.report = [](std::uint32_t kind, std::int32_t line, const char* message) {
        reports().push_back({kind, line, message});
    };
    c.find_sound = find_known;
    c.find_animation = find_known;
    if (with_tick_node) c.new_tick_node = [] { return static_cast<void*>(&g_tick_node); };
    c.damage_by_health = 1;
}

// A weapon file: "VERSION" and "BALLISTICS" with (name, key block) pairs.
struct Weapon {
    std::string name;
    std::vector<Item> keys;  // key text, value, key text, value...
    bool has_block = true;
};

inline Item weapon_file(const std::vector<Weapon>& weapons, std::int32_t version = 2,
                        std::vector<Item> extra = {}) {
    std::vector<Item> ballistics;
    for (const Weapon& w : weapons) {
        ballistics.push_back(text(w.name));
        // A name-only weapon is followed by a value that is no block.
        ballistics.push_back(w.has_block ? list(w.keys) : whole(0));
    }
    std::vector<Item> top = {text("VERSION"), list({whole(version)})};
    for (Item& e : extra) top.push_back(std::move(e));
    top.push_back(text("BALLISTICS"));
    top.push_back(list(std::move(ballistics)));
    return list(std::move(top));
}

class WeaponTest : public ::testing::Test {
protected:
    void SetUp() override {
        reports().clear();
        korv3::switches().fixes = 1;
        korv3::switches().small_fixes = 1;
        install_calls();
        korv3::weapon_key_calls() = korv3::WeaponKeyCalls{};
        korv3::weapon_player_refs() = korv3::WeaponPlayerRefs{};
        korv3::set_weapon_material_kinds({});
    }
    void TearDown() override {
        korv3::weapon_file_unload(korv3::release_weapon_keys);
        korv3::weapon_file_calls() = korv3::WeaponFileCalls{};
    }

    // Loads the weapons from `file`, with the keys reader; the load's result.
    std::int32_t load(const Item& file, const char* seed_name = nullptr) {
        const std::string bytes = encode(file);
        if (seed_name != nullptr) save_seed("fuzz_weapon_file", seed_name, bytes);
        source_.put("weapons.qrd", bytes);
        return korv3::weapon_file_load(nullptr, "weapons.qrd", 0, korv3::read_weapon_keys);
    }

    // One weapon with these keys; its definition (never null on success).
    korv3::WeaponDefinition& one(std::vector<Item> keys, const char* seed_name = nullptr) {
        EXPECT_EQ(load(weapon_file({{"gun", std::move(keys)}}), seed_name), 0);
        korv3::WeaponDefinition* d = korv3::weapon_definition_by_name("gun");
        EXPECT_NE(d, nullptr);
        static korv3::WeaponDefinition none;
        return d != nullptr ? *d : none;
    }

    QrdEntrySource source_;
};

inline float bits_as_float(std::int32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

}  // namespace kv3test::weapons
