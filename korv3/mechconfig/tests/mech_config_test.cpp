// Mech configurations: records and checksum, mass and validity, spaces,
// armour distribution, the remote record and the items' rules.

#include "korv3/mechconfig/mech_config.h"

#include <gtest/gtest.h>

#include <limits>

#include <cstring>
#include <filesystem>

#include "draxel/qarchive/archive.h"
#include "korv3/mechconfig/tests/item_files.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/mod_numbers.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "korv3/mechtables/weights.h"
#include "draxel/qpaths/mounts.h"
#include "testing/testing.h"

namespace {

using kv3test::le32;

// gun0's shot weighs 0.23 t, gun1's 0.25 t, gun2's 0.5 t; gun3 is a 2 t, 3-slot weapon.
const korv3::WeaponLabRecord* lab(const char* key) {
    // The last column is the weight of one shot. Each row gives the same weight and slots in both
    // pairs of columns, so a weapon's variant does not change its mass or spaces here. The rows
    // are static because their addresses are returned.
    static const korv3::WeaponLabRecord rows[] = {{1.0f, 1, 1.0f, 1, 0.23f},
                                                  {1.0f, 1, 1.0f, 1, 0.25f},
                                                  {1.0f, 1, 1.0f, 1, 0.5f},
                                                  {2.0f, 3, 2.0f, 3, 0.0f}};
    for (int i = 0; i < 4; ++i) {
        if (std::strcmp(key, ("gun" + std::to_string(i)).c_str()) == 0) return &rows[i];
    }
    return nullptr;
}

// Mounts 0 to 7 are locations 1 to 8 on any chassis, so a weapon's location is its mount plus one,
// whereas other items store the location itself.
std::int32_t mounts(std::int32_t, std::int32_t mount) {
    return mount >= 0 && mount < 8 ? mount + 1 : -1;
}

class MechConfigs : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::set_stock_tables(&kv3test::invented_stock_tables());
        korv3::set_weapon_lab_lookup(&lab);
        korv3::set_mount_location_lookup(&mounts);
    }
    void TearDown() override {
        korv3::set_mount_location_lookup(nullptr);
        korv3::set_weapon_lab_lookup(nullptr);
        // Mod rows are numbered after the stock ones, so rows left behind by one test would shift
        // the numbers another test relies on.
        korv3::clear_mod_mechs();
        korv3::clear_mod_weapons();
        korv3::set_stock_tables(nullptr);
    }

    // A 75-ton configuration (chassis 11) of `ammo_tons` of ammunition, 63 t of
    // armour, the smallest engine: 0.5 + 7.5 + 63 + ammo + 3 + 1 (gyro).
    static std::unique_ptr<korv3::MechConfig> heavy(int gun) {
        auto c = std::make_unique<korv3::MechConfig>(11, "heavy");
        // The ammunition is placed because an unplaced item of this kind makes a configuration
        // invalid, which would hide the mass limit being tested.
        c->add_ammo(gun, 1)->location_index = 1;
        // The tonnage is set directly, without an armour item, and mass() still counts it.
        c->armor_tons = 63.0f;
        return c;
    }

    static std::unique_ptr<korv3::MechConfig> sample() {
        auto c = std::make_unique<korv3::MechConfig>(11, "Sample one");
        korv3::WeaponItem w;
        w.set_type(3);
        w.variant = 2;
        c->add_copy(&w, 1)->location_index = 2;
        c->add_ammo(2, 1)->location_index = 1;
        c->add_equipment(1, 2, 20);
        c->add_equipment(9, 2, 2);
        // The two heat sinks become two separate items, but add_equipment returns a single
        // pointer, so both are found again by kind and type to be placed.
        for (auto& it : c->items) {
            if (it->kind() == 3 && it->type() == 9) it->location_index = 7;
        }
        c->add_equipment(11, 1, 1)->location_index = 4;
        c->set_engine_rating(225);
        c->xl = 1;
        c->endo_steel = 1;
        // Each place gets a different number, so two places swapped in a record would show.
        for (int i = 0; i < 11; ++i) c->armor[i] = i + 1;
        c->reserved[0] = 7;
        c->reserved[1] = -3;
        c->update_spaces();
        return c;
    }
};

// This variant starts from 0, takes the high bit first and does not invert the result. The common
// CRC-32 of zlib gives 0xCBF43926 for the same digits, so it cannot replace this function.
TEST(Crc32, CheckValue) {
    EXPECT_EQ(qutl::crc32(0, "123456789", 9), 0x89A1897Fu);
}

TEST_F(MechConfigs, DoneWhenARecordRoundTripsToTheSameBytesAndChecksum) {
    auto c = sample();
    c->user_made = 1;  // as every configuration kept in a file is; the checksum covers it
    std::uint32_t written = 0;
    const std::string bytes = kv3test::written([&](std::FILE* f) { written = c->write(f); });
    const std::size_t items = 4 + 24 + 20 + 24 + 24 + 24 + 24;  // weapon, ammo, armour, two sinks, jump jet
    // A four-byte field, the ten characters of the name, the item list with its own four-byte
    // count, and a fixed tail of 102 bytes: 4 + 10 + 144 + 102 = 260.
    EXPECT_EQ(bytes.size(), 4 + 10 + items + 102);
    EXPECT_EQ(written, bytes.size());
    // write() also stores the checksum in the configuration, which is what lets is_valid(true)
    // compare against it later.
    EXPECT_EQ(static_cast<std::uint32_t>(c->stored_checksum), c->checksum());
    kv3test::save_seed("fuzz_mech_config", "sample", bytes);

    std::FILE* f = kv3test::file_of(bytes);
    // The name in the record replaces the one passed in.
    auto back = korv3::config_read_new("ignored", f);
    std::fclose(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->name, "Sample one");
    EXPECT_TRUE(back->user_made);
    EXPECT_TRUE(back->is_valid(true));
    EXPECT_EQ(back->checksum(), c->checksum());
    EXPECT_EQ(kv3test::written([&](std::FILE* w) { back->write(w); }), bytes);

    // The checksum covers the name, the remote record, reserved and motion values.
    const std::uint32_t sum = c->checksum();
    c->motion[3] = 2.0f;
    EXPECT_NE(c->checksum(), sum);
    // The stored checksum still belongs to the old motion value, so the check fails although mass
    // and spaces have not changed.
    EXPECT_FALSE(c->is_valid(true));
    c->motion[3] = 3.0f;
    c->name = "Sample two";
    EXPECT_NE(c->checksum(), sum);
    // A null file is answered with 0 bytes written and a failed read.
    EXPECT_EQ(c->write(nullptr), 0u);
    EXPECT_FALSE(c->read(nullptr));
}

TEST_F(MechConfigs, TheChecksumIsTheCrcOfItsParts) {
    // With no items the remote record is 14 words. The low half of word 0 says 52, which is 13 x 4
    // bytes, so the last word is outside both that length and the checksum.
    korv3::MechConfig c(2, "ab");
    c.armor[0] = 5;
    std::string bytes = "ab";
    const std::vector<std::uint32_t> remote = c.to_remote();
    ASSERT_EQ(remote.size(), 14u);
    EXPECT_EQ(remote[0], (2u << 16) | 52u);
    // The order matters: the name without a length or terminator, 13 remote words, a zero word,
    // motion[0], another zero word, then motion[1] to motion[3]. For "ab" that is 2 + 52 + 24 = 78
    // bytes.
    for (std::size_t i = 0; i < 13; ++i) bytes += le32(remote[i]);
    bytes += le32(0);
    float m0 = c.motion[0];
    std::uint32_t bits;
    // The checksum runs over the float's bit pattern, so the bits are copied; a cast would convert
    // the value to a whole number.
    std::memcpy(&bits, &m0, 4);
    bytes += le32(bits);
    bytes += le32(0);
    for (int i = 1; i < 4; ++i) {
        std::memcpy(&bits, &c.motion[i], 4);
        bytes += le32(bits);
    }
    EXPECT_EQ(c.checksum(), qutl::crc32(0, bytes.data(), bytes.size()));
}

TEST_F(MechConfigs, ShortRecordsKeepWhatTheyRead) {
    auto c = sample();
    const std::string bytes = kv3test::written([&](std::FILE* f) { c->write(f); });
    // The full record is 260 bytes. The cuts fall inside the first field, just inside the item
    // list, right after the items at 158, within the tail at 200, and one byte before the end.
    for (std::size_t cut :
         {std::size_t{3}, std::size_t{20}, bytes.size() - 102, bytes.size() - 60, bytes.size() - 1}) {
        std::FILE* f = kv3test::file_of(bytes.substr(0, cut));
        korv3::MechConfig back(-1, "x");
        // 99 is a marker that the record cannot produce, since its own value is 12. It survives
        // unless the read gets as far as the heat sink field, which only the last cut does.
        back.heat_sinks = 99;
        back.read(f);
        std::fclose(f);
        EXPECT_EQ(back.heat_sinks, cut < bytes.size() - 5 ? 99 : 12) << cut;
        // The mark is set even when the record breaks off in its first four bytes.
        EXPECT_TRUE(back.user_made);
    }
}

TEST_F(MechConfigs, DoneWhenMassUpToAQuarterTonOverIsValid) {
    auto ok = heavy(0);
    // The limit itself is refused: 75.23 passes for a 75-ton chassis and 75.25 does not. The
    // comparison is approximate because 0.23 has no exact float.
    EXPECT_NEAR(ok->mass(-1), 75.23, 1e-5);
    EXPECT_TRUE(ok->is_valid(false));
    auto over = heavy(1);
    EXPECT_NEAR(over->mass(-1), 75.25, 1e-5);
    EXPECT_FALSE(over->is_valid(false));
    // Chassis 9 counts half a ton less than another of its 65 tons.
    korv3::ModMechRow row;
    std::string error;
    // With the stock table installed, the first mod row becomes chassis 20. It also weighs 65
    // tons, so the only difference from chassis 9 is the half ton under test.
    ASSERT_TRUE(korv3::mech_row_parse("same65 tech=sphere mass=65 class=heavy", row, error));
    ASSERT_TRUE(korv3::add_mod_mech(row, error));
    korv3::MechConfig nine(9, nullptr);
    korv3::MechConfig twenty(20, nullptr);
    EXPECT_DOUBLE_EQ(twenty.mass(-1) - nine.mass(-1), 0.5);
}

TEST_F(MechConfigs, MassParts) {
    auto c = sample();
    EXPECT_DOUBLE_EQ(c->mass(0), 5.0);   // rating 225, 10.0 t, XL
    EXPECT_DOUBLE_EQ(c->mass(1), 2.0);   // two heat sinks
    EXPECT_DOUBLE_EQ(c->mass(2), 0.5);   // one jump jet
    EXPECT_DOUBLE_EQ(c->mass(3), 4.0);   // 7.5 t of structure as endo-steel
    EXPECT_DOUBLE_EQ(c->mass(4), 10.0);  // 20 half tons
    EXPECT_DOUBLE_EQ(c->mass(5), 2.0);
    EXPECT_DOUBLE_EQ(c->mass(6), 0.5);
    EXPECT_DOUBLE_EQ(c->mass(7), 0.0);
    EXPECT_DOUBLE_EQ(c->mass(8), 75.0);
    EXPECT_DOUBLE_EQ(c->mass(9), 0.0);
    // Parts 0 to 6 add up to 24.0. Part 8 is the chassis's tonnage and is not in the total; the
    // two threes are a fixed 3 tons and the gyro, which makes 30.
    EXPECT_DOUBLE_EQ(c->mass(-1), 24.0 + 3.0 + 3.0);  // gyro ceil(2.2497...) = 3
}

TEST_F(MechConfigs, Validity) {
    struct Case {
        int chassis;
        int jets;
        int count_each;
        bool valid;
    };
    // Chassis 4 is 40 t, 5 is 45 t, 9 is 65 t, 10 is 70 t.
    const Case cases[] = {{4, 3, 1, false}, {4, 2, 1, true},  {5, 3, 1, true},  {5, 4, 1, false},
                          {9, 3, 1, true},  {9, 4, 1, false}, {10, 4, 1, true}, {4, 1, 4, true}};
    for (const Case& c : cases) {
        korv3::MechConfig config(c.chassis, nullptr);
        for (int i = 0; i < c.jets; ++i) config.add_equipment(11, 1, c.count_each)->location_index = 4;
        EXPECT_EQ(config.is_valid(false), c.valid) << c.chassis << " " << c.jets;
    }
    korv3::MechConfig config(5, nullptr);
    config.add_ammo(2, 1);
    EXPECT_FALSE(config.is_valid(false));  // unplaced ammunition takes a space
    // The ammunition has to go first, or its missing space would keep the configuration invalid
    // whatever the armour does.
    config.items.clear();
    // Armour is counted in half tons, so 2 makes the 1 t that the limit of 16 points below rests
    // on.
    config.add_equipment(1, 3, 2);
    EXPECT_TRUE(config.is_valid(false));  // unplaced armour takes none
    config.armor[6] = 17;
    EXPECT_FALSE(config.is_valid(false));  // 1 t of armour gives 16 points
    config.armor[6] = 16;
    EXPECT_TRUE(config.is_valid(false));
    // Chassis 7 is exempt: 500 t of armour, unplaced ammunition and 100000 points on one place all
    // pass, even with the checksum asked for and no record written.
    korv3::MechConfig seven(7, nullptr);
    seven.armor_tons = 500.0f;
    seven.add_ammo(2, 1);
    seven.armor[0] = 100000;
    EXPECT_TRUE(seven.is_valid(true));
}

TEST_F(MechConfigs, FreeSpaces) {
    korv3::MechConfig c(11, nullptr);
    c.update_spaces();
    EXPECT_EQ(c.free_total, 57);
    EXPECT_EQ(c.free_spaces(), 51);
    // Locations count from 1, so the first entry is a filler. The eight others add up to 51, the
    // same as free_spaces(), which is 6 below free_total.
    const int expected[9] = {0, 2, 10, 10, 2, 2, 1, 12, 12};
    for (int l = 1; l <= 8; ++l) EXPECT_EQ(c.free[l], expected[l]) << l;
    korv3::WeaponItem w;
    w.set_type(3);
    w.variant = 1;
    c.add_copy(&w, 1)->location_index = 6;  // mount 6 is location 7
    c.add_ammo(2, 1)->location_index = 7;
    c.add_ammo(2, 1);  // unplaced: no space
    c.xl = 1;
    c.endo_steel = 1;
    c.ferro = 1;
    c.armor_tech = 1;
    c.update_spaces();
    // This comes to 5. The engine's three spaces on each side lower free[7] and free[8] but not
    // free_total, which drops only by the 4 of the placed weapon and ammunition.
    EXPECT_EQ(c.free[7], 12 - 3 - 1 - 3);  // the weapon, the ammunition and a sphere chassis's XL side
    EXPECT_EQ(c.free[8], 12 - 3);
    EXPECT_EQ(c.free_total, 57 - 4);
    // This is 53 - 33 = 20. The engine, structure and armour options together now cost 33 where
    // the plain configuration lost 6.
    EXPECT_EQ(c.free_spaces(), 53 - 14 - 12 - 7);
}

// A remote record's equipment can claim any number of spaces: the sums wrap
// instead of overflowing (the sanitizer build stops at a signed overflow).
TEST_F(MechConfigs, FreeSpacesWrapWithHugeItems) {
    korv3::MechConfig c(11, nullptr);
    const std::int32_t claims[] = {std::numeric_limits<std::int32_t>::max(), 60};
    std::int32_t variant = 0;
    for (std::int32_t claim : claims) {
        korv3::EquipmentItem e;
        e.set_type(2);
        e.variant = variant++;
        korv3::ConfigItem* added = c.add_copy(&e, 1);
        ASSERT_NE(added, nullptr);
        // For equipment of type 2 the group is the number of spaces it claims, so writing it here
        // imitates a record with an absurd value.
        added->group = claim;
        added->location_index = 6;
    }
    c.update_spaces();
    // Going through an unsigned 32-bit value wraps modulo 2^32 without a signed overflow. The sum
    // below is -2147483650, two under the smallest 32-bit number, so it becomes 2147483646.
    const auto wrapped = [](std::int64_t v) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    };
    EXPECT_EQ(c.free_total, wrapped(std::int64_t{78} - std::numeric_limits<std::int32_t>::max() - 60 - 21));
    (void)c.free_spaces();
}

TEST_F(MechConfigs, DistributeArmour) {
    struct Case {
        const char* name;
        float tons;
        std::int32_t before[11];
        std::int32_t after[11];
    };
    // Chassis 11 (75 t): structure 23, 16, 12, 16; most 46, 32, 32, 46, 32, 32, 9, 24, 24, 32, 32.
    const Case cases[] = {
        {"twenty_over_nothing", 1.25f, {0}, {2, 1, 1, 1, 1, 1, 9, 1, 1, 1, 1}},
        {"already_even", 1.25f, {2, 1, 1, 1, 1, 1, 9, 1, 1, 1, 1}, {2, 1, 1, 1, 1, 1, 9, 1, 1, 1, 1}},
        {"none", 0.0f, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, {0}},
        {"too_much_for_the_body",
         30.0f,
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        // 1 t gives 16: head 9, the rest 7 shared by the old shares.
        // 7 x 10 / 16 rounds to 4 twice: one too many comes off place 0.
        {"scaled", 1.0f, {10, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0}, {3, 0, 0, 4, 0, 0, 9, 0, 0, 0, 0}},
        // 0.75 t gives 12: head 9, the others 1 each (19); seven points come
        // off places 0-5 and 7, passing over the head.
        {"rounded_up", 0.75f, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, {0, 0, 0, 0, 0, 0, 9, 0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        korv3::MechConfig config(11, nullptr);
        config.armor_tons = c.tons;
        // Tech 3 gives 16 points a ton, the rate the worked cases use.
        config.armor_tech = 3;
        std::copy(std::begin(c.before), std::end(c.before), std::begin(config.armor));
        config.distribute_armor();
        // The arrays are copied into vectors because EXPECT_EQ on plain arrays would compare their
        // addresses, not their numbers.
        EXPECT_EQ(std::vector<std::int32_t>(std::begin(config.armor), std::end(config.armor)),
                  std::vector<std::int32_t>(std::begin(c.after), std::end(c.after)));
    }
    // Over: 16 points but the shares round up past it; points come off places
    // 0, 1, 2, ... in turn, never off the head.
    korv3::MechConfig over(11, nullptr);
    over.armor_tons = 1.0f;
    over.armor_tech = 3;
    for (int i = 0; i < 11; ++i) over.armor[i] = i == 6 ? 0 : 3;
    over.distribute_armor();
    std::int64_t sum = 0;
    // The sum must equal the 16 points exactly: the head has 9, so the ten other places end up
    // sharing 7.
    for (std::int32_t a : over.armor) sum += a;
    EXPECT_EQ(sum, 16);
    EXPECT_EQ(over.armor[6], 9);
}

TEST_F(MechConfigs, RemoteRecord) {
    auto c = sample();
    for (auto& it : c->items) {
        if (it->kind() == 3 && it->type() == 1) {
            c->remove_count(it.get(), it->count);
            // Removing the full count takes the item out of c->items, which invalidates the loop's
            // iterators, so the loop must stop here.
            break;
        }
    }
    // This armour takes the place of the removed one: 15 half tons make 7.5 t, and group 14 is the
    // number of spaces it takes.
    c->add_equipment(2, 2, 15)->group = 14;
    ASSERT_FLOAT_EQ(c->armor_tons, 7.5f);
    c->user_made = 1;
    const std::vector<std::uint32_t> words = c->to_remote();
    ASSERT_EQ(words.size(), 14u + 3u * c->items.size());
    // Each item is three words, or 12 bytes, on top of the 52 of the header: 52 + 72 = 124.
    EXPECT_EQ(words[0] & 0xFFFF, 52u + 12u * 6u);  // weapon, ammunition, two sinks, jets, armour
    // Word 1 is packed: bits 2 to 8 hold the engine index, 225 / 5 - 2 = 43, the 19 bits from 11
    // up hold the armour in half tons, and the top two hold the armour tech. Mask 0x203 picks bits
    // 0, 1 and 9, which must all be set.
    EXPECT_EQ((words[1] >> 11) & 0x7FFFF, 15u);
    EXPECT_EQ(words[1] >> 30, 2u);
    EXPECT_EQ((words[1] >> 2) & 0x7F, 43u);
    EXPECT_EQ(words[1] & 0x203u, 0x203u);
    kv3test::save_seed("fuzz_remote_config", "sample", [&] {
        std::string b;
        for (std::uint32_t w : words) b += le32(w);
        return b;
    }());

    auto back = korv3::MechConfig::from_remote(words.data(), words.size());
    EXPECT_EQ(back->chassis, 11);
    // The record does not carry the name, so a fixed one is given.
    EXPECT_EQ(back->name, "remote config");
    EXPECT_FLOAT_EQ(back->armor_tons, 7.5f);
    EXPECT_EQ(back->armor_tech, 2);
    EXPECT_EQ(back->engine_index, c->engine_index);
    EXPECT_TRUE(back->xl);
    EXPECT_TRUE(back->endo_steel);
    EXPECT_EQ(back->heat_sinks, 12);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(back->armor[i], i + 1);
    EXPECT_EQ(back->items.size(), c->items.size());
    // Free spaces are worked out again on both sides; equal totals show that the items' sizes and
    // placing survived the trip.
    back->update_spaces();
    c->update_spaces();
    EXPECT_EQ(back->free_total, c->free_total);
}

TEST_F(MechConfigs, RemoteRecordsMakeBoundedItems) {
    std::vector<std::uint32_t> words(13 + 3 * 3, 0);
    words[0] = (4u << 16) | (52u + 36u);
    // 2047 heat sinks twice, then a weapon.
    words[13] = 3u | (9u << 3) | (1u << 19) | (2047u << 21);
    words[16] = 3u | (10u << 3) | (1u << 19) | (2047u << 21);
    words[19] = 1u | (5u << 3) | (2u << 19) | (9u << 21);
    words[21] = 3;
    auto c = korv3::MechConfig::from_remote(words.data(), words.size());
    // 4094 heat sinks are asked for and 78 are kept. The weapon after them is still read, but its
    // count of 9 becomes 1.
    EXPECT_EQ(c->heat_sink_items(), 78);
    ASSERT_EQ(c->items.size(), 79u);
    EXPECT_EQ(c->items.back()->count, 1);
    EXPECT_EQ(c->items.back()->variant, 2);
    EXPECT_EQ(c->items.back()->location_index, 3);

    // The entry count is the smaller of the length's and the words'.
    words[0] = (4u << 16) | 52u;
    EXPECT_TRUE(korv3::MechConfig::from_remote(words.data(), words.size())->items.empty());
    // A length of 65535 would allow (65535 - 52) / 12 = 5456 entries, but 16 words hold only (16 -
    // 13) / 3 = 1, the first heat sink entry with its 78.
    words[0] = (4u << 16) | 0xFFFFu;
    EXPECT_EQ(korv3::MechConfig::from_remote(words.data(), 16)->items.size(), 78u);
    EXPECT_TRUE(korv3::MechConfig::from_remote(words.data(), 13)->items.empty());
    EXPECT_TRUE(korv3::MechConfig::from_remote(nullptr, 0)->items.empty());

    // Many small entries stop at what a configuration can hold.
    std::vector<std::uint32_t> many(13 + 3 * 1000, 0);
    // The length admits more than the 1000 entries supplied, so the item limit is what ends the
    // reading.
    many[0] = 0xFFFFu;
    for (int i = 0; i < 1000; ++i) many[13 + 3 * i] = 1u | (3u << 3);
    EXPECT_EQ(korv3::MechConfig::from_remote(many.data(), many.size())->items.size(), korv3::kMaxRemoteItems);
}

TEST_F(MechConfigs, ItemRules) {
    korv3::MechConfig c(11, nullptr);
    // gun2's shot is 0.5 t: two calls merge into 1 t, a third starts a new item.
    korv3::ConfigItem* first = c.add_ammo(2, 1);
    EXPECT_EQ(c.add_ammo(2, 1), first);
    EXPECT_EQ(first->count, 2);
    EXPECT_NE(c.add_ammo(2, 1), first);
    EXPECT_EQ(c.items.size(), 2u);

    korv3::ConfigItem* armour = c.add_equipment(1, 2, 4);
    // Equipment type 1 asked for with variant 2 is stored as 3, the same change that reading a
    // record makes.
    EXPECT_EQ(armour->variant, 3);
    EXPECT_FLOAT_EQ(c.armor_tons, 2.0f);
    // The result is true only when the item itself goes. Taking 3 of 4 half tons leaves 1, and
    // armor_tons follows to 0.5; the next call removes the item, so `armour` must not be used
    // after it.
    EXPECT_FALSE(c.remove_count(armour, 3));
    EXPECT_FLOAT_EQ(c.armor_tons, 0.5f);
    EXPECT_TRUE(c.remove_count(armour, 1));
    EXPECT_FLOAT_EQ(c.armor_tons, 0.0f);
    EXPECT_EQ(c.items.size(), 2u);
    EXPECT_FALSE(c.remove_count(nullptr, 1));

    // Zero heat sinks add nothing and give null, unlike type 5 below, where a count of 0 still
    // makes an item.
    EXPECT_EQ(c.add_equipment(9, 1, 0), nullptr);
    c.add_equipment(10, 2, 3);
    // A configuration starts with 10 heat sinks, so three more make 13. They are kept as three
    // items, and removing one lowers the number to 12.
    EXPECT_EQ(c.heat_sinks, 13);
    EXPECT_TRUE(c.double_sinks);
    EXPECT_EQ(c.heat_sink_items(), 3);
    EXPECT_TRUE(c.remove_count(c.items.back().get(), 1));
    EXPECT_EQ(c.heat_sinks, 12);
    korv3::ConfigItem* zero = c.add_equipment(5, 2, 0);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->count, 0);
    // Variant 3 asks for either variant and so finds the item of variant 2, while 1 does not. The
    // answer is 1 for an item whose count is 0, so items are counted here and not units.
    EXPECT_EQ(c.equipment_count(5, 3), 1);
    EXPECT_EQ(c.equipment_count(5, 1), 0);
    c.add_equipment(13, 1, 1);
    korv3::WeaponItem w;
    w.set_type(3);
    c.add_copy(&w, 1);
    c.add_copy(&w, 1);
    // The two copies of weapon 3 make two; the third is the equipment of type 13, which counts as
    // a weapon.
    EXPECT_EQ(c.weapon_count(), 3);
    korv3::EngineItem engine;
    engine.set_type(40);
    // An engine is refused as an item; it is chosen by rating instead, and 1000 is held to the
    // highest index, 78.
    EXPECT_EQ(c.add_copy(&engine, 1), nullptr);
    EXPECT_EQ(c.set_engine_rating(1000), 78);

    auto copy = korv3::config_copy("copy", c);
    EXPECT_EQ(copy->items.size(), c.items.size());
    EXPECT_EQ(copy->heat_sinks, c.heat_sinks);
    // The copy starts out unchanged and user-made, under its own name.
    EXPECT_FALSE(copy->changed);
    EXPECT_TRUE(copy->user_made);
    EXPECT_EQ(copy->name, "copy");
}

TEST_F(MechConfigs, ModChassisFollowItsModThroughTheNumberFile) {
    kv3test::TempDir dir;
    korv3::set_mount_list({});
    korv3::set_write_folder(dir.path().string());
    // The old rows are cleared first, so numbers follow the order of the keys: amod gets chassis
    // 20 and weapon 38, bmod 21 and 39. A failed ASSERT inside leaves only this lambda, not the
    // test.
    auto enable = [](std::initializer_list<const char*> keys) {
        korv3::clear_mod_mechs();
        korv3::clear_mod_weapons();
        for (const char* key : keys) {
            korv3::ModMechRow row;
            korv3::ModWeaponRow gun;
            std::string error;
            ASSERT_TRUE(
                korv3::mech_row_parse(std::string(key) + " tech=clan mass=50 class=medium", row, error));
            ASSERT_TRUE(korv3::add_mod_mech(row, error));
            ASSERT_TRUE(korv3::weapon_row_parse(std::string(key) + "gun ammo=yes tech=any", gun, error));
            ASSERT_TRUE(korv3::add_mod_weapon(gun, error));
        }
    };
    enable({"amod", "bmod"});
    korv3::MechConfig c(21, "modded");
    c.add_ammo(39, 2)->location_index = 1;
    const std::string path = (dir.path() / "loadout.k3c").string();
    // The write must happen between begin and end, since the mods' rows it names are collected
    // there and saved beside `path` with the ending .rows. Only bmod is listed because nothing in
    // the configuration uses amod.
    korv3::mod_refs_begin();
    const std::string bytes = kv3test::written([&](std::FILE* f) { c.write(f); });
    ASSERT_TRUE(korv3::mod_refs_end(path));
    EXPECT_EQ(kv3test::read_file(path + ".rows"),
              "# The mods' mechs and weapons this file's numbers name (docs/modding.md)\nmech 21 bmod\n"
              "weapon 39 bmodgun\n");

    // With amod gone, bmod moves down to chassis 20 and weapon 38, so the numbers 21 and 39 in the
    // saved bytes no longer fit.
    enable({"bmod"});
    // The read is bracketed in the same way: the names saved for `path` are matched with the rows
    // now enabled, turning 21 into 20 and 39 into 38.
    korv3::mod_numbers_begin(path);
    std::FILE* f = kv3test::file_of(bytes);
    auto back = korv3::config_read_new("x", f);
    std::fclose(f);
    EXPECT_TRUE(korv3::mod_numbers_end());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->chassis, 20);
    EXPECT_EQ(back->items[0]->type(), 38);
    korv3::set_mount_list({});
}

}  // namespace
