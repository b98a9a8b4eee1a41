// The mech lab's rules over invented tables: which store items may be placed
// into the selected location, the weapon mounts placements alternate
// between, the engine toggles' refusals with their excess, the engine index a
// record may carry past the table, the armour arrows, and the two list orders.

#include "korv3/app/lab/rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "draxel/qloc/text_table.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/weights.h"

// lab_weights_fixture.cpp
void install_lab_weights();
void remove_lab_weights();

namespace {

// Chassis 1 of the invented tables: tech 2, 25 tons; chassis 0: tech 1, 20 tons.
constexpr std::int32_t kChassis = 1;
constexpr std::int32_t kTech1Chassis = 0;

class LabRules : public ::testing::Test {
protected:
    // The rules read weights and texts from global tables, so both are installed before a
    // configuration is made and taken out in the destructor, while the table still exists. The
    // keys are the text ids the rules ask for.
    LabRules() {
        install_lab_weights();
        table.texts = {{3534, "Too heavy by %1!s!"},
                       {3535, "XL needs %1!d! in each side torso"},
                       {3536, "XL needs %1!d! in all"},
                       {3842, "One kind of heat sink"},
                       {4033, "%1!s! takes at most %2!d! jump jets"}};
        qloc::install_table(&table);
    }
    ~LabRules() override {
        qloc::install_table(nullptr);
        remove_lab_weights();
    }
    qloc::TextTable table;
};

std::unique_ptr<korv3::ConfigItem> item(std::int32_t kind, std::int32_t type, std::int32_t variant = 2) {
    std::unique_ptr<korv3::ConfigItem> i = korv3::make_item(kind);
    i->set_type(type);
    i->variant = variant;
    i->count = 1;
    return i;
}

// A light configuration of the chassis with `weapons` weapons placed nowhere.
std::unique_ptr<korv3::MechConfig> config_with(std::int32_t weapons, std::int32_t chassis = kChassis) {
    auto c = std::make_unique<korv3::MechConfig>(chassis, "Test");
    c->armor_tech = 2;
    // Types go round from 0 to 9, so 12 weapons would be types 0 to 9, then 0 and 1. update_spaces
    // runs after the last one, so the free counts take them all in; tests that want other counts
    // write them afterwards.
    for (std::int32_t i = 0; i < weapons; ++i) c->add_copy(item(1, i % 10).get(), 1);
    c->update_spaces();
    return c;
}

// shape may be null, which leaves the configuration as config_with made it. It is a function and
// not a finished configuration because the table is built before the tests run, when no fixture
// has installed the weights yet.
struct PlaceCase {
    const char* name;
    std::function<void(korv3::MechConfig&)> shape;
    std::int32_t kind;
    std::int32_t type;
    korv3::LabPlaceQuery query;
    bool placeable;
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class CanPlace : public LabRules, public ::testing::WithParamInterface<PlaceCase> {};

// Loads the configuration to half a ton under its chassis's maximum.
void nearly_full(korv3::MechConfig& c) {
    // Clearing the armour first keeps its old weight out of mass(-1). If the rest weighed 10 tons
    // on the 25-ton chassis, the armour would become 14.5 and the total 24.5, too near the limit
    // for a ton of ammunition.
    c.armor_tons = 0;
    c.armor_tons = static_cast<float>(korv3::mech_mass(c.chassis) - c.mass(-1) - 0.5);
}

void sixteen_weapons(korv3::MechConfig& c) {
    for (int i = 0; i < 16; ++i) c.add_copy(item(1, i % 10).get(), 1);
}

void fifteen_with_tag(korv3::MechConfig& c) {
    for (int i = 0; i < 15; ++i) c.add_copy(item(1, i % 10).get(), 1);
    c.add_copy(item(3, 13).get(), 1);
}

// A location of -1 means that none is selected, and a weapon then needs no mount. With one
// selected, a weapon goes in only if that location is among mount_locations, while equipment
// passes with the list empty.
korv3::LabPlaceQuery at(std::int32_t location, std::vector<std::int32_t> mounts = {}) {
    korv3::LabPlaceQuery q;
    q.location = location;
    q.mount_locations = std::move(mounts);
    return q;
}

korv3::LabPlaceQuery choose_only() {
    korv3::LabPlaceQuery q;
    q.choose_only = true;
    return q;
}

korv3::LabPlaceQuery armour_mode() {
    korv3::LabPlaceQuery q;
    q.armour_mode = true;
    return q;
}

const PlaceCase kPlaceCases[] = {
    {"ChooseOnlyRefusesEverything", nullptr, 1, 0, choose_only(), false},
    {"NoLocationTakesAWeapon", nullptr, 1, 0, at(-1), true},
    {"SixteenWeaponsRefuseAWeapon", sixteen_weapons, 1, 0, at(-1), false},
    {"SixteenWeaponsRefuseATag", sixteen_weapons, 3, 13, at(-1), false},
    {"ATagCountsAsTheSixteenthWeapon", fifteen_with_tag, 1, 0, at(-1), false},
    {"SixteenWeaponsStillTakeAmmunition", sixteen_weapons, 2, 0, at(-1), true},
    {"AWeaponNeedsAMountInTheLocation", nullptr, 1, 0, at(2, {1, 3}), false},
    {"AWeaponWithAMountInTheLocationGoesIn", nullptr, 1, 0, at(2, {1, 2}), true},
    {"EquipmentNeedsNoMount", nullptr, 3, 0, at(2), true},
    {"JumpJetsNeverInAnArm", nullptr, 3, 11, at(2), false},
    {"JumpJetsNeverInTheHead", nullptr, 3, 11, at(6), false},
    {"JumpJetsInALeg", nullptr, 3, 11, at(4), true},
    {"AWeaponPastTheMaximumMassIsRefused", nearly_full, 1, 0, at(-1), false},
    {"AmmunitionCountsATonWhateverItsStep", nearly_full, 2, 0, at(-1), false},
    {"TypeFourOnlyOnce", [](korv3::MechConfig& c) { c.add_copy(item(3, 4).get(), 1); }, 3, 4, at(-1), false},
    {"TypeSixRefusedBesideTypeSeven", [](korv3::MechConfig& c) { c.add_copy(item(3, 7).get(), 1); }, 3, 6,
     at(-1), false},
    {"TypeZeroFiveTimes",
     [](korv3::MechConfig& c) {
         // The variants alternate 1, 2, 1, 2, so the fifth is the last one allowed only if both
         // variants are counted together.
         for (int i = 0; i < 4; ++i) c.add_copy(item(3, 0, 1 + i % 2).get(), 1);
     },
     3, 0, at(-1), true},
    {"TypeZeroNotSixTimes",
     [](korv3::MechConfig& c) {
         for (int i = 0; i < 5; ++i) c.add_copy(item(3, 0, 1 + i % 2).get(), 1);
     },
     3, 0, at(-1), false},
    {"ArmourModeRefusesAWeapon", nullptr, 1, 0, armour_mode(), false},
    {"ArmourModeTakesStandardArmour", nullptr, 3, 1, armour_mode(), true},
    {"ArmourModeRefusesArmourPastTheLargestArmour",
     [](korv3::MechConfig& c) {
         // The tons are the points divided by 16, so a largest armour of 160 points would be 10
         // tons. Standing exactly at the limit is enough for more armour to be refused.
         c.armor_tons = static_cast<float>(korv3::lab_largest_armor(c.chassis)) / 16.0f;
     },
     3, 1, armour_mode(), false},
    {"OutsideArmourModeArmourIsNotListedAsPlaceable", nullptr, 3, 1, at(-1), true},
};

TEST_P(CanPlace, FollowsTheRule) {
    const PlaceCase& c = GetParam();
    auto config = config_with(1);
    if (c.shape) c.shape(*config);
    config->update_spaces();
    auto candidate = item(c.kind, c.type);
    EXPECT_EQ(korv3::lab_can_place(*config, *candidate, c.query), c.placeable);
}

INSTANTIATE_TEST_SUITE_P(Lab, CanPlace, ::testing::ValuesIn(kPlaceCases),
                         [](const ::testing::TestParamInfo<PlaceCase>& p) { return p.param.name; });

TEST_F(LabRules, AFullLocationRefusesWhatDoesNotFit) {
    auto config = config_with(0);
    // Writing the count by hand tests the edge: 0 free refuses the sink, and exactly as many
    // spaces as it takes accept it, with none to spare.
    config->free[4] = 0;
    auto sink = item(3, 9);
    ASSERT_GT(sink->spaces(), 0);
    EXPECT_FALSE(korv3::lab_can_place(*config, *sink, at(4)));
    config->free[4] = sink->spaces();
    EXPECT_TRUE(korv3::lab_can_place(*config, *sink, at(4)));
}

TEST_F(LabRules, WeaponsAlternateBetweenTheLocationsLastAndFirstMount) {
    // Each mount is a location and a value. Location 2 owns indexes 0, 2 and 3, and the result is
    // an index into the whole list, not a position among that location's mounts. For type 0 the
    // value makes no difference: it gets index 3 with 1.0 and index 0 with 0.0.
    const std::vector<korv3::LabMount> mounts = {{2, 0.0f}, {1, 0.0f}, {2, 0.0f}, {2, 1.0f}, {3, 0.0f}};
    // Taken by reference and changed by a placement, so the caller has to keep it between calls.
    // At 1 the last mount is next.
    std::uint8_t toggle = 1;
    EXPECT_EQ(korv3::lab_pick_mount(mounts, 2, 0, toggle), 3) << "first placement: the last mount";
    EXPECT_EQ(korv3::lab_pick_mount(mounts, 2, 0, toggle), 0) << "then the first";
    EXPECT_EQ(korv3::lab_pick_mount(mounts, 2, 0, toggle), 3) << "then the last again";
    EXPECT_EQ(korv3::lab_pick_mount(mounts, 4, 0, toggle), -1) << "no mount: not placed";
}

TEST_F(LabRules, MissileLaunchersTakeAMountOfAValueAboveZero) {
    const std::vector<korv3::LabMount> mounts = {{2, 0.0f}, {2, 0.5f}, {2, 0.7f}, {2, 0.0f}};
    // For these types mounts of value 0 are passed over, so indexes 1 and 2 remain and the
    // alternation runs between them. The toggle is made anew for each launcher, so each begins
    // with the last mount.
    for (std::int32_t launcher : {17, 20, 26, 31}) {
        SCOPED_TRACE(launcher);
        std::uint8_t toggle = 1;
        EXPECT_EQ(korv3::lab_pick_mount(mounts, 2, launcher, toggle), 2) << "the last with a value";
        EXPECT_EQ(korv3::lab_pick_mount(mounts, 2, launcher, toggle), 1) << "the first with a value";
    }
    std::uint8_t toggle = 1;
    EXPECT_EQ(korv3::lab_pick_mount(mounts, 2, 21, toggle), 3) << "type 21 is no launcher";
}

TEST_F(LabRules, HeatSinksOfASecondKindAndJumpJetsPastTheMostAreRefusedWithTheirTexts) {
    auto config = config_with(0);
    // An empty string is the answer when nothing is refused. A heat sink's kind is its type and
    // variant together, so type 9 of variant 2 shuts out both type 10 of variant 2 and type 9 of
    // variant 1.
    config->add_copy(item(3, 9, 2).get(), 1);
    EXPECT_EQ(korv3::lab_place_refusal(*config, *item(3, 9, 2), "Badger"), "") << "the same kind";
    EXPECT_EQ(korv3::lab_place_refusal(*config, *item(3, 10, 2), "Badger"), "One kind of heat sink");
    EXPECT_EQ(korv3::lab_place_refusal(*config, *item(3, 9, 1), "Badger"), "One kind of heat sink")
        << "the same type of another tech is another kind";
    // Adding exactly the configuration's own limit makes the next jump jet the first one too many,
    // whatever that limit is for the invented chassis.
    const std::int32_t most = config->max_jump_jets();
    for (std::int32_t i = 0; i < most; ++i) config->add_copy(item(3, 11, 2).get(), 1);
    config->update_spaces();
    EXPECT_EQ(korv3::lab_place_refusal(*config, *item(3, 11), "Badger"),
              "Badger takes at most " + std::to_string(most) + " jump jets");
}

// ---- Engine toggles.

TEST_F(LabRules, RaisingTheRatingPastTheMaximumMassIsRefusedWithTheExcess) {
    auto config = config_with(0);
    // Index 11 is set only to measure the mass with the raised engine; 10 is put back before the
    // toggle. The armour then brings the raised mass to 25 - 0.25 = 24.75 tons, and 0.75 more
    // makes 25.5, half a ton over.
    config->engine_index = 11;
    const double raised = config->mass(-1);
    const double max_mass = korv3::mech_mass(kChassis);
    // The raised engine a quarter ton under the maximum: accepted.
    config->armor_tons += static_cast<float>(max_mass - raised - 0.25);
    config->engine_index = 10;
    std::string refusal;
    EXPECT_TRUE(korv3::lab_engine_toggle(*config, 19, refusal));
    EXPECT_EQ(config->engine_index, 11);
    EXPECT_EQ(refusal, "");
    // Three quarters of a ton more: half a ton over, refused with the excess.
    config->engine_index = 10;
    config->armor_tons += 0.75f;
    EXPECT_FALSE(korv3::lab_engine_toggle(*config, 19, refusal));
    EXPECT_EQ(refusal, "Too heavy by 0.5");
    EXPECT_EQ(config->engine_index, 10) << "the rating stays";
}

TEST_F(LabRules, TheEngineIndexStaysInTheTable) {
    auto config = config_with(0);
    std::string refusal;
    config->engine_index = 0;
    // At either end of the table the toggle answers true and leaves the index alone, so true means
    // that nothing was refused and not that something changed.
    EXPECT_TRUE(korv3::lab_engine_toggle(*config, 20, refusal));
    EXPECT_EQ(config->engine_index, 0);
    config->armor_tons = -1000.0f;  // no mass limit in the way
    config->engine_index = 78;
    EXPECT_TRUE(korv3::lab_engine_toggle(*config, 19, refusal));
    EXPECT_EQ(config->engine_index, 78);
}

TEST_F(LabRules, AnIndexOfSeventyNineFromARecordIsHeldAtTheLastRating) {
    auto config = config_with(0);
    config->engine_index = 79;
    ASSERT_EQ(korv3::engine_rating(79u), 0) << "the table ends at 78";
    // The result tells whether the index had to be changed. At 79 the rating is 0, and after the
    // hold 78 gives 400; the second call finds nothing to do and answers false.
    EXPECT_TRUE(korv3::lab_hold_engine_index(*config));
    EXPECT_EQ(config->engine_index, 78);
    EXPECT_EQ(korv3::engine_rating(static_cast<std::uint32_t>(config->engine_index)), 400);
    EXPECT_FALSE(korv3::lab_hold_engine_index(*config)) << "an index in the table stays";
}

TEST_F(LabRules, SwitchingBackFromXlIsRefusedWhenItWouldReachTheMaximum) {
    auto config = config_with(0);
    config->engine_index = 20;
    config->xl = 1;
    const double standard =
        config->mass(-1) - korv3::engine_weight(20u, true) + korv3::engine_weight(20u, false);
    // A hair over the maximum: refused, its excess written "0.0".
    config->armor_tons += static_cast<float>(korv3::mech_mass(kChassis) - standard + 0.04);
    std::string refusal;
    // The excess of 0.04 is written with one decimal as "0.0" and still refuses, so the decision
    // rests on the mass and not on the rounded text. Half a ton less armour leaves 0.46 to spare
    // and the switch goes through.
    EXPECT_FALSE(korv3::lab_engine_toggle(*config, 21, refusal));
    EXPECT_EQ(refusal, "Too heavy by 0.0");
    EXPECT_EQ(config->xl, 1);
    config->armor_tons -= 0.5f;
    EXPECT_TRUE(korv3::lab_engine_toggle(*config, 22, refusal));
    EXPECT_EQ(config->xl, 0);
}

struct XlCase {
    const char* name;
    std::int32_t chassis;
    std::int32_t left_free;
    std::int32_t right_free;
    std::int32_t total_free;
    const char* refusal;
};

void PrintTo(const XlCase& c, std::ostream* os) {
    *os << c.name;
}

class XlSwitch : public LabRules, public ::testing::WithParamInterface<XlCase> {};

// Two limits are checked in turn, each side torso and then the total: 3 and 6 for tech 2, 2 and 4
// for tech 1. Where both fail, as with 0, 0, 0, the side torsos' text is the one given.
const XlCase kXlCases[] = {
    {"ThreeInEachSideTorsoAndSixInAll", kChassis, 3, 3, 6, ""},
    {"TwoInTheLeftTorsoIsTooFew", kChassis, 2, 3, 20, "XL needs 3 in each side torso"},
    {"TwoInTheRightTorsoIsTooFew", kChassis, 3, 2, 20, "XL needs 3 in each side torso"},
    {"FiveInAllIsTooFew", kChassis, 3, 3, 5, "XL needs 6 in all"},
    {"TheSideTorsosAreJudgedFirst", kChassis, 0, 0, 0, "XL needs 3 in each side torso"},
    {"TechOneNeedsTwoAndFour", kTech1Chassis, 2, 2, 4, ""},
    {"TechOneWithOneIsTooFew", kTech1Chassis, 1, 2, 20, "XL needs 2 in each side torso"},
    {"TechOneWithThreeInAllIsTooFew", kTech1Chassis, 2, 2, 3, "XL needs 4 in all"},
};

TEST_P(XlSwitch, NeedsItsFreeSpaces) {
    const XlCase& c = GetParam();
    auto config = config_with(0, c.chassis);
    // The negative armour weight keeps the mass far under the maximum, so a refusal here can only
    // be about spaces.
    config->armor_tons = -1000.0f;
    config->free[7] = c.left_free;
    config->free[8] = c.right_free;
    // free_spaces() takes the engine's spaces off free_total, so they are added here first: for 6
    // free and an engine of 8 spaces the field would be 14. The ASSERT confirms this before the
    // switch is judged.
    config->free_total = c.total_free + config->engine_spaces();
    ASSERT_EQ(config->free_spaces(), c.total_free);
    std::string refusal;
    const bool switched = korv3::lab_engine_toggle(*config, 21, refusal);
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_EQ(switched, std::string(c.refusal).empty());
    EXPECT_EQ(config->xl, switched ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Lab, XlSwitch, ::testing::ValuesIn(kXlCases),
                         [](const ::testing::TestParamInfo<XlCase>& p) { return p.param.name; });

// ---- Armour arrows.

TEST_F(LabRules, TheHeadStopsAtNineWithoutARefresh) {
    auto config = config_with(0);
    // Ten tons are far more than 9 points use up, so it is the head's own limit that stops the
    // step. The false answer tells the caller that nothing changed.
    config->armor_tons = 10.0f;
    config->armor[6] = 9;
    EXPECT_FALSE(korv3::lab_armor_step(*config, 6, 1));
    EXPECT_EQ(config->armor[6], 9);
}

TEST_F(LabRules, AFullFrontTakesAPointFromItsRear) {
    auto config = config_with(0);
    config->armor_tons = 10.0f;
    // Front 0 and rear 3 share one maximum. With most - 3 and 3 points it is used up, so raising
    // the front takes a point from the rear and the sum stays the same.
    const std::int32_t most = korv3::lab_place_maximum(kChassis, 0);
    ASSERT_GT(most, 3);
    config->armor[0] = most - 3;
    config->armor[3] = 3;
    EXPECT_TRUE(korv3::lab_armor_step(*config, 0, 1));
    EXPECT_EQ(config->armor[0], most - 2);
    EXPECT_EQ(config->armor[3], 2);
    // Points left and room: a point is added, the rear keeps its points.
    config->armor[0] = 1;
    EXPECT_TRUE(korv3::lab_armor_step(*config, 0, 1));
    EXPECT_EQ(config->armor[0], 2);
    EXPECT_EQ(config->armor[3], 2);
    EXPECT_TRUE(korv3::lab_armor_step(*config, 3, -1));
    EXPECT_EQ(config->armor[3], 1);
}

// ---- Orders.

TEST_F(LabRules, TheChassisListsOrders) {
    // Invented masses: 20 + 5 x number, so the mass order is the number order;
    // equal masses are made with the same chassis twice.
    EXPECT_TRUE(korv3::lab_chassis_before(1, 2, 5, false, "z", "a"));
    EXPECT_FALSE(korv3::lab_chassis_before(1, 5, 2, false, "a", "z"));
    // Key 0 with the fixes goes by name. The numbers are given as 3 and 1, against the order of
    // the names, so a comparison by number would fail here.
    EXPECT_TRUE(korv3::lab_chassis_before(0, 3, 1, true, "Anvil", "Badger")) << "by name with the fixes";
    EXPECT_TRUE(korv3::lab_chassis_before(0, 3, 1, true, "Ab", "Abc")) << "a prefix comes first";
    EXPECT_TRUE(korv3::lab_chassis_before(0, 1, 3, true, "Same", "Same")) << "equal names by number";
    EXPECT_TRUE(korv3::lab_chassis_before(0, 1, 3, false, "Zed", "Anvil")) << "without the fixes by number";
    EXPECT_FALSE(korv3::lab_chassis_before(2, 1, 3, true, "a", "b")) << "another key: never";
}

TEST_F(LabRules, TheAssignedListsArrowsStepThroughTheLocationsAndStopAtTheEnds) {
    std::vector<std::int32_t> down = {6};
    // Seven steps lead from the head, 6, through the eight locations to 5, in the order of the
    // list's headers and not of the numbers. The two steps more show that the end holds.
    for (int i = 0; i < 9; ++i) down.push_back(korv3::lab_step_location(down.back(), 1));
    EXPECT_EQ(down, (std::vector<std::int32_t>{6, 1, 7, 8, 2, 3, 4, 5, 5, 5}));
    std::vector<std::int32_t> up = {5};
    for (int i = 0; i < 8; ++i) up.push_back(korv3::lab_step_location(up.back(), -1));
    EXPECT_EQ(up, (std::vector<std::int32_t>{5, 4, 3, 2, 8, 7, 1, 6, 6}));
    EXPECT_EQ(korv3::lab_step_location(-1, 1), 6) << "from no header: the head";
    EXPECT_EQ(korv3::lab_step_location(0, -1), 6);
}

TEST_F(LabRules, TheItemListsOrders) {
    korv3::LabItemSortRow a, b;
    // By item order a comes after b, 5 against 2, so a true answer for a before b has to come from
    // the key: 2 compares counts, 1 unit masses and 3 spaces. Where the key does not apply or is
    // equal, the order decides and the answer turns false.
    a.order = 5;
    b.order = 2;
    a.count = 1;
    b.count = 9;
    EXPECT_TRUE(korv3::lab_item_before(2, a, b)) << "the smaller count";
    a.unlimited = true;
    EXPECT_FALSE(korv3::lab_item_before(2, a, b)) << "an unlimited item stays in item order";
    a.unit_mass = 0.5f;
    b.unit_mass = 3.0f;
    EXPECT_TRUE(korv3::lab_item_before(1, a, b)) << "the lighter";
    b.ammunition = true;
    EXPECT_FALSE(korv3::lab_item_before(1, a, b)) << "ammunition stays in item order";
    a.spaces = 1;
    b.spaces = 1;
    EXPECT_FALSE(korv3::lab_item_before(3, a, b)) << "equal spaces: item order";
    EXPECT_TRUE(korv3::lab_item_before(3, b, a));
}

}  // namespace

namespace {

// With no free space left every location's free spaces show the fillers:
// ferro-fibrous first, then "Endo-Steel Internals", each as far as its
// spaces still to show go.
TEST_F(LabRules, AFullConfigurationFillsItsFreeSlotsWithFillerRows) {
    auto config = config_with(0);
    config->ferro = 1;
    config->armor_tech = 2;  // 14 ferro-fibrous spaces
    config->endo_steel = 1;  // tech 2 chassis: 14 Endo-Steel spaces
    // All locations start full, then the head gets 1 space, the arms 10 each and the left leg 2.
    // That makes 23 slots for 28 filler spaces, so the last 5 Endo-Steel spaces find no place and
    // show no row.
    for (std::int32_t l = 1; l <= 8; ++l) config->free[l] = 0;
    config->free[6] = 1;
    config->free[2] = 10;
    config->free[3] = 10;
    config->free[4] = 2;
    // free_spaces() takes the engine's spaces and the 14 of each filler off the total, so this sum
    // makes it exactly 0, the state in which the fillers appear.
    config->free_total = config->engine_spaces() + 14 + 14;
    ASSERT_EQ(config->free_spaces(), 0);
    auto text = [](std::int32_t id) { return "t" + std::to_string(id); };
    auto name = [](std::int32_t loc) { return "L" + std::to_string(loc); };
    std::vector<std::string> fillers;
    std::int32_t location = 0;
    for (const korv3::LabAssignedRow& row : korv3::lab_assigned_rows(*config, text, name)) {
        // A header row carries its location and the rows under it have 0, so the last header seen
        // tells where a filler stands.
        if (row.location != 0) location = row.location;
        if (row.text == "t456" || row.text == "Endo-Steel Internals")
            fillers.push_back("L" + std::to_string(location) + " " + row.text + " " +
                              std::to_string(row.spaces));
    }
    // The head's 1, the left arm's 10 and 3 of the right arm's are
    // ferro-fibrous; the right arm's other 7, the left leg's 2 Endo-Steel.
    EXPECT_EQ(fillers, (std::vector<std::string>{"L6 t456 1", "L2 t456 10", "L3 t456 3",
                                                 "L3 Endo-Steel Internals 7", "L4 Endo-Steel Internals 2"}));
    // With a free space left there are no fillers.
    config->free_total += 1;
    for (const korv3::LabAssignedRow& row : korv3::lab_assigned_rows(*config, text, name))
        EXPECT_NE(row.text, "Endo-Steel Internals");
}

TEST_F(LabRules, TheAssignedListsFixedPartsAndHeaders) {
    auto config = config_with(0);
    config->xl = 1;
    auto text = [](std::int32_t id) { return "t" + std::to_string(id); };
    auto name = [](std::int32_t loc) { return "L" + std::to_string(loc); };
    std::vector<std::string> shown;
    for (const korv3::LabAssignedRow& row : korv3::lab_assigned_rows(*config, text, name))
        shown.push_back(row.text + ":" + std::to_string(row.spaces));
    // A header has 0 spaces and opens its location, and the locations come in the same order as
    // the arrows step through them: 6, 1, 7, 8, 2, 3, 4, 5. The 3 spaces of t595 under L7 and L8
    // match what an XL engine needs in each side torso on a tech 2 chassis.
    EXPECT_EQ(shown,
              (std::vector<std::string>{"L6:0",   "t590:2", "t591:2", "t592:1", "L1:0",   "t593:6", "t594:4",
                                        "L7:0",   "t595:3", "L8:0",   "t595:3", "L2:0",   "t597:1", "t598:1",
                                        "L3:0",   "t597:1", "t598:1", "L4:0",   "t725:1", "t599:1", "t600:1",
                                        "t601:1", "L5:0",   "t725:1", "t599:1", "t600:1", "t601:1"}));
}

}  // namespace
