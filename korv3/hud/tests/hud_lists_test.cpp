/*
 * Checks the weapon, equipment and objectives lists by giving them made-up data through hooks and
 * reading back their lines, fonts, markers and positions. The hooks hand out addresses of plain
 * structs as opaque game types and cast them back when the lists ask about them. Font names become
 * distinct numbers, so a font number tells which state a line took. The data must be filled in
 * before the Hud or the line that reads it is built or refreshed, and it has to outlive them
 * because the lists keep pointers.
 */
#include "korv3/hud/hud_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korv3/hud/hud.h"
#include "korv3/hud/tests/hud_test_hosts.h"
#include "korv3/objectives/objectives.h"

namespace {

// The defaults describe a weapon that can fire: undamaged, ready, with ammunition and fully
// recharged. The member order matters, because one test fills the struct by position.
struct FakeWeapon {
    std::string name;
    float damage = 0.0f;
    bool ready = true;
    std::int32_t ammo = 10;
    float recharge = 1.0f;
    std::int32_t group = 0;
};

// Points to weapons owned by the test, which must stay where they are while the group is in use.
struct FakeGroup {
    std::vector<FakeWeapon*> weapons;
};

// total is set separately from the groups, so a test can claim 12 weapons without creating them.
struct FakeSet {
    std::vector<FakeGroup> groups;
    std::int32_t selected = 0;
    std::int32_t mode = 0;
    FakeWeapon* current = nullptr;
    std::int32_t total = 0;
};

// Converts between the opaque types and the structs here. A result may be read through only after
// it has been cast back to the type the object really has.
template <class T, class F>
T* as(F* p) {
    return reinterpret_cast<T*>(p);
}

class ListHooks : public hud_test::Hooks {
public:
    // Ignores the vehicle and gives the same address each time, so a call with null can be used to
    // find out what the Hud should have stored.
    korv3::WeaponGroups* weapon_groups(korv3::VehicleRecord*) override { return as<korv3::WeaponGroups>(&set); }
    std::int32_t weapon_total(korv3::WeaponGroups*) override { return set.total; }
    std::int32_t selected_group(korv3::WeaponGroups*) override { return set.selected; }
    std::int32_t fire_mode(korv3::WeaponGroups*) override { return set.mode; }
    korv3::WeaponGroup* group_at(korv3::WeaponGroups*, std::int32_t i) override {
        // Past the last group the answer is null, so a caller that tries further group numbers
        // learns that there are no more.
        return i < static_cast<std::int32_t>(set.groups.size()) ? as<korv3::WeaponGroup>(&set.groups[i]) : nullptr;
    }
    std::int32_t group_size(korv3::WeaponGroup* g) override {
        return static_cast<std::int32_t>(as<FakeGroup>(g)->weapons.size());
    }
    korv3::Weapon* group_weapon(korv3::WeaponGroup* g, std::int32_t j) override {
        // j is not checked here; it has to be below what group_size returned for the same group.
        return as<korv3::Weapon>(as<FakeGroup>(g)->weapons[static_cast<std::size_t>(j)]);
    }
    korv3::Weapon* current_weapon(korv3::WeaponGroups*) override { return as<korv3::Weapon>(set.current); }
    std::int32_t weapon_group_number(korv3::Weapon* w) override { return as<FakeWeapon>(w)->group; }
    const char* weapon_name(korv3::Weapon* w) override { return as<FakeWeapon>(w)->name.c_str(); }
    float weapon_recharge(korv3::Weapon* w) override { return as<FakeWeapon>(w)->recharge; }
    float weapon_damage(korv3::Weapon* w) override { return as<FakeWeapon>(w)->damage; }
    bool weapon_ready(korv3::Weapon* w) override { return as<FakeWeapon>(w)->ready; }
    std::int32_t weapon_ammo(korv3::Weapon* w) override { return as<FakeWeapon>(w)->ammo; }
    std::int32_t equipment_count(korv3::VehicleRecord*, std::int32_t kind) override {
        return kind >= 0 && kind < 15 ? counts[kind] : 0;
    }
    const char* group_name(std::int32_t kind) override {
        names.push_back("kind " + std::to_string(kind));
        // The returned pointer must stay valid while more names are added. A deque keeps its
        // elements in place on push_back, where a vector could move them and leave earlier
        // pointers dangling.
        return names.back().c_str();
    }
    float mech_value(korv3::VehicleRecord*, std::int32_t code) override { return code == 1396 ? lamp : 0.0f; }
    bool linked_record(korv3::VehicleRecord*, std::uint8_t*, std::int32_t*) override { return false; }

    FakeSet set;
    std::int32_t counts[15] = {};
    float lamp = 1.0f;
    std::deque<std::string> names;
};

struct Vehicle {
    int unused = 0;
};

// Gives each font that the lists ask for its own number, and 1 to any other name, so a wrong
// choice shows up as a wrong number. It must exist before the list that looks the fonts up.
struct Fonts : hud_test::Host {
    std::int32_t font_by_name(const char* name) override {
        const std::string n = name;
        if (n == "wepstring_red") return 11;
        if (n == "wepstring_green") return 12;
        if (n == "wepstring_yellow") return 13;
        if (n == "wepstring_grey") return 14;
        if (n == "rtobjective_complete") return 21;
        if (n == "rtobjective_incomplete") return 22;
        if (n == "rt_mp_scores") return 23;
        return 1;
    }
};

TEST(HudWeapons, GroupsStackTenPixelsALineWithTheBracketOnTheSelectedGroup) {
    Fonts host;
    ListHooks hooks;
    FakeWeapon w[7];
    for (int i = 0; i < 7; ++i) {
        w[i].name = "w" + std::to_string(i);
        // Has to agree with the group vectors filled below, since the list can ask a weapon for
        // its group number as well as a group for its weapons.
        w[i].group = i < 4 ? 0 : 1;
    }
    hooks.set.groups.resize(2);
    for (int i = 0; i < 4; ++i) hooks.set.groups[0].weapons.push_back(&w[i]);
    for (int i = 4; i < 7; ++i) hooks.set.groups[1].weapons.push_back(&w[i]);
    // mode stays at 0, the chain mode on which the marker and next-weapon checks depend.
    hooks.set.selected = 1;
    hooks.set.current = &w[4];
    Vehicle v;
    korv3::Hud hud(reinterpret_cast<korv3::VehicleRecord*>(&v));
    korv3::HudWeapons& list = hud.weapons;
    ASSERT_EQ(list.groups, korv3::hud_hooks().weapon_groups(nullptr));
    EXPECT_EQ(list.x_, 530);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(list.lines[i]->weapon, reinterpret_cast<korv3::Weapon*>(&w[i])) << i;
        EXPECT_EQ(list.lines[i]->y_, 30 + 10 * i) << i;
        EXPECT_EQ(list.lines[i]->flags & qtwod::kHidden, 0u) << i;
    }
    for (int i = 7; i < korv3::kListLines; ++i) EXPECT_NE(list.lines[i]->flags & qtwod::kHidden, 0u) << i;
    // The bracket spans lines 4 to 6 only.
    EXPECT_EQ(list.bracket.points[0].y, 70);
    EXPECT_EQ(list.bracket.points[2].y, 100);
    EXPECT_EQ(list.bracket.points[1].x, 519);
    // Chain mode: the current weapon selects, its group's others chain, the next weapon follows it.
    EXPECT_EQ(list.lines[4]->marker.picture, list.select_picture);
    EXPECT_EQ(list.lines[5]->marker.picture, list.chain_picture);
    EXPECT_EQ(list.lines[0]->marker.picture, nullptr);
    EXPECT_EQ(list.next_weapon, reinterpret_cast<korv3::Weapon*>(&w[5]));
    // The equipment list goes below the weapon lines.
    EXPECT_EQ(hud.equipment.y_, 30 + 70 + 6);
}

// The damage limits belong to the lower light: up to 0.5 is light 0, up to 0.8 is light 1, and
// above that light 2. The comparison has to be made in float, because 0.8f widened to double is
// slightly more than 0.8 and would turn red. The stored ready state combines three things: the
// weapon's own answer, damage below 1, and ammunition other than 0, where -1 means unlimited.
TEST(HudWeapons, LineLightsFontsAndAmmunition) {
    Fonts host;
    ListHooks hooks;
    struct Case {
        float damage;
        bool ready;
        std::int32_t ammo;
        std::int32_t light;
        std::int32_t name_font;
        std::uint8_t stored_ready;
    };
    const Case cases[] = {
        {0.8f, true, 5, 1, 12, 1},   // exactly 0.8: yellow
        {0.5f, true, 5, 0, 12, 1},   // exactly 0.5: green
        {0.81f, true, 5, 2, 12, 1},  // red
        {1.0f, true, 5, 2, 14, 0},   // destroyed: never ready, grey
        {0.0f, true, -1, 0, 12, 1},  // unlimited keeps ready
        {0.0f, true, 0, 0, 13, 0},   // empty: not ready, yellow
        {0.0f, false, 5, 0, 13, 0},
    };
    for (const Case& c : cases) {
        korv3::HudWeaponLine line;
        const std::int32_t fonts[4] = {11, 12, 13, 14};
        std::copy(std::begin(fonts), std::end(fonts), line.fonts);
        FakeWeapon w{"w", c.damage, c.ready, c.ammo, 0.5f, 0};
        line.weapon = reinterpret_cast<korv3::Weapon*>(&w);
        // 2 is neither of the stored states 0 and 1, so the refresh sees a change whichever one it
        // arrives at.
        line.ready = 2;  // force a font choice
        EXPECT_TRUE(line.refresh(nullptr));  // 0.5 still recharging
        EXPECT_EQ(line.light_index, c.light) << c.damage;
        EXPECT_EQ(line.name_text.font_number, c.name_font) << c.damage << " " << c.ammo;
        EXPECT_EQ(line.ready, c.stored_ready) << c.damage << " " << c.ammo;
        EXPECT_EQ(line.shown_ammo, c.ammo);
        // Whatever font the state takes, the ammunition stays right-aligned.
        EXPECT_EQ(line.ammo_text.align, 2) << c.damage << " " << c.ammo;
        if (c.ammo == 5) {
            // The number is padded to three characters, which keeps the column steady as the count
            // falls.
            EXPECT_STREQ(line.ammo_text.text, "  5");
        }
    }
}

// The equipment goes below the weapons only while both together stay under 17 lines: 12 + 4 = 16
// fits and 12 + 5 = 17 does not. A list that does not fit is placed to the left instead, at 530 -
// 110 - 15 = 405, and keeps the row it was given.
TEST(HudEquipment, FitRuleAndSixteenLines) {
    Fonts host;
    ListHooks hooks;
    Vehicle v;
    hooks.set.total = 12;
    hooks.counts[3] = 5;
    {
        korv3::Hud hud(reinterpret_cast<korv3::VehicleRecord*>(&v));
        EXPECT_EQ(hud.equipment.fits, 0);  // 12 + 5 is not below 17
        hud.equipment.place(530, 30, 16);
        EXPECT_EQ(hud.equipment.x_, 530 - 110 - 15);
        EXPECT_EQ(hud.equipment.y_, 30);
    }
    hooks.counts[3] = 4;
    {
        korv3::Hud hud(reinterpret_cast<korv3::VehicleRecord*>(&v));
        EXPECT_EQ(hud.equipment.fits, 1);
    }
    hooks.set.total = 0;
    // More pieces than lines: the 20 are cut to 16, and the background is 16 x 11 = 176 high.
    hooks.counts[3] = 20;
    {
        korv3::Hud hud(reinterpret_cast<korv3::VehicleRecord*>(&v));
        hud.equipment.refresh();
        for (const auto& line : hud.equipment.lines) EXPECT_EQ(line->kind, 3);
        EXPECT_EQ(hud.equipment.background.bounds_rect[3] - hud.equipment.background.bounds_rect[1], 176);
    }
}

TEST(HudEquipment, KindsInOrderAndTheLampFontFromTheNextFrame) {
    Fonts host;
    ListHooks hooks;
    Vehicle v;
    hooks.counts[4] = 1;
    hooks.counts[12] = 1;
    hooks.counts[0] = 1;
    korv3::Hud hud(reinterpret_cast<korv3::VehicleRecord*>(&v));
    // Changed after construction, so the next refresh is the first to see the lamp off.
    hooks.lamp = 0.0f;
    hud.equipment.refresh();
    // The list has an order of its own and does not sort by number: kind 12 comes before kind 4.
    EXPECT_EQ(hud.equipment.lines[0]->kind, 0);
    EXPECT_EQ(hud.equipment.lines[1]->kind, 12);
    EXPECT_EQ(hud.equipment.lines[2]->kind, 4);
    EXPECT_NE(hud.equipment.lines[3]->flags & qtwod::kHidden, 0u);
    // The kind's first frame shows the green font; the lamp's yellow follows.
    EXPECT_EQ(hud.equipment.lines[1]->font_number, 12);
    EXPECT_EQ(hud.equipment.lines[1]->light_index, 1);
    hud.equipment.refresh();
    // The light changed in the first refresh and the font follows one refresh later, so a single
    // refresh is not enough to see both.
    EXPECT_EQ(hud.equipment.lines[1]->font_number, 13);
    // Three lines of 11 are 33: the background follows the lines in use, not the hidden ones.
    EXPECT_EQ(hud.equipment.background.bounds_rect[3] - hud.equipment.background.bounds_rect[1], 33);
}

// ---- The objectives list.

class ObjectiveHooks : public hud_test::Hooks {
public:
    // Assembled from the fields on each call, so a test may change them between two shows. The
    // record is passed by pointer and remains the test's own.
    korv3::MissionInfo mission_info() override {
        korv3::MissionInfo info;
        info.objectives = record;
        info.failed = failed;
        info.engine_mode = mode;
        return info;
    }
    bool has_score_board() override { return board; }
    // Contains format characters on purpose: they have to reach the screen unchanged.
    std::vector<std::string> score_lines() override { return {"%n%s pilot 3"}; }
    const char* nav_name(std::uint32_t) override { return "Alpha"; }
    std::string command_key_name(std::int32_t command) override { return "key" + std::to_string(command); }
    // Shows the id and the first argument only, so an expected text such as "fmt 570 key113"
    // reveals which key was passed. The result lives in kept and is overwritten by the next call,
    // so the list has to copy it.
    const char* format_text(std::int32_t id, std::span<const char* const> args) override {
        kept = "fmt " + std::to_string(id) + (args.empty() || args[0] == nullptr ? "" : std::string(" ") + args[0]);
        return kept.c_str();
    }

    const korv3::Objectives* record = nullptr;
    std::uint8_t failed = 0;
    std::int32_t mode = 0;
    bool board = false;
    std::string kept;
};

// A nav of 0 adds nothing to the description; another number makes the list append the formatted
// nav name after it.
std::unique_ptr<korv3::Objective> objective(const char* desc, bool met, std::uint32_t nav = 0) {
    auto o = std::make_unique<korv3::ObjectiveGroup>();
    o->desc = desc;
    o->met = met;
    o->nav = nav;
    return o;
}

TEST(HudObjectives, WithoutARecordTheHintsAndTheAllMetLine) {
    Fonts host;
    ObjectiveHooks hooks;
    korv3::HudObjectives list;
    list.show(-1.0f);
    EXPECT_EQ(list.texts(), (std::vector<std::string>{"text 571", "fmt 570 key113", "fmt 572 key67"}));
    // The count is one more than the three texts, so it cannot be taken as the number of printed
    // lines.
    EXPECT_EQ(list.line_count, 4);
}

TEST(HudObjectives, GroupsLinesStatusAndFailure) {
    Fonts host;
    ObjectiveHooks hooks;
    korv3::Objectives record;
    record.primary = new korv3::ObjectiveGroup;
    // One description gives several lines: it is split at the line breaks and the empty piece is
    // dropped, leaving "one", "two" and "three".
    record.primary->children.push_back(objective("one\ntwo\n\nthree", true));
    record.primary->children.push_back(
        objective("A description that is rather long, long enough to be cut here", false, 7));
    record.secondary = new korv3::ObjectiveGroup;
    record.secondary->children.push_back(objective("%n%s", false));
    hooks.record = &record;
    hooks.failed = 1;
    korv3::HudObjectives list;
    list.show(-1.0f);
    const std::vector<std::string> texts = list.texts();
    // Lines are cut at 63 characters. The long description has 61 and two spaces follow it, so the
    // nav text that was appended is lost completely. "%n%s" has to come through as written.
    const std::vector<std::string> want = {
        "fmt 566 0",
        "one",
        "two",
        "three",
        std::string("A description that is rather long, long enough to be cut here  fmt 512 Alpha").substr(0, 63),
        "text 567",
        "%n%s",
        "text 569",
        "fmt 570 key113",
        "fmt 572 key67"};
    EXPECT_EQ(texts, want);
    EXPECT_STREQ(list.status.lines[1]->text, "text 559");
    EXPECT_STREQ(list.status.lines[2]->text, "");
    EXPECT_EQ(list.lines[1]->font_number, 21);
    EXPECT_EQ(list.lines[4]->font_number, 22);
    // Header, 3 pieces, 1, header, 1; the failed hints count 4 for their
    // three printed lines; the key line.
    EXPECT_EQ(list.line_count, 12);
}

// With a score board the hints disappear and the key line stays last. The score text is handed on
// as data, so its percent signs print as they are.
TEST(HudObjectives, ScoreLinesReplaceTheHintsAndPrintAsText) {
    Fonts host;
    ObjectiveHooks hooks;
    hooks.board = true;
    korv3::HudObjectives list;
    list.show(-1.0f);
    EXPECT_EQ(list.texts(), (std::vector<std::string>{"%n%s pilot 3", "fmt 572 key67"}));
}

}  // namespace
