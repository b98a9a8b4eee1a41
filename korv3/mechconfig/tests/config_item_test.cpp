// Item records, sameness, masses and spaces, and item lists.

#include "korv3/mechconfig/config_item.h"

#include <gtest/gtest.h>

#include <cstring>

#include "korv3/mechconfig/store.h"
#include "korv3/mechconfig/tests/item_files.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "korv3/mechtables/weights.h"
#include "testing/testing.h"

namespace {

using kv3test::le32;

// make_item picks the class from the kind, so write(), mass() and spaces() in the tests run the
// code of that kind. Variant comes before count in the arguments.
std::unique_ptr<korv3::ConfigItem> item(int kind, int type, int variant, int count, int location, int group) {
    auto it = korv3::make_item(kind);
    it->set_type(type);
    it->variant = variant;
    it->count = count;
    it->location_index = location;
    it->group = group;
    return it;
}

// Only the key gun2 has a record, so weapon type 2 has weights and slots while a type such as 5
// gets null and must come out at 0 tons and 0 spaces. The record is static because the caller
// receives a pointer to it.
const korv3::WeaponLabRecord* lab(const char* key) {
    static const korv3::WeaponLabRecord gun2{2.0f, 1, 3.0f, 2, 0.25f};
    return std::strcmp(key, "gun2") == 0 ? &gun2 : nullptr;
}

// Chassis 11 has mounts 0, 1 and 2 at locations 7, 8 and 9; a higher mount or another chassis
// gives -1.
std::int32_t mounts(std::int32_t chassis, std::int32_t mount) {
    return chassis == 11 && mount < 3 ? 7 + mount : -1;
}

class ConfigItems : public ::testing::Test {
protected:
    // The tables and lookups are process-wide settings, which is why TearDown puts null back after
    // each test.
    void SetUp() override {
        korv3::set_stock_tables(&kv3test::invented_stock_tables());
        korv3::set_weapon_lab_lookup(&lab);
        korv3::set_mount_location_lookup(&mounts);
    }
    void TearDown() override {
        korv3::set_mount_location_lookup(nullptr);
        korv3::set_weapon_lab_lookup(nullptr);
        korv3::set_stock_tables(nullptr);
    }
};

TEST_F(ConfigItems, RecordsOfEachKind) {
    // After the kind, a record holds count 5, type 2, location 1 and group -1, each as four
    // little-endian bytes.
    const std::string common = le32(5) + le32(2) + le32(1) + le32(0xFFFFFFFF);
    struct Case {
        int kind;
        std::string bytes;
    };
    // Kinds 0 and 2 end after the shared fields, 4 + 16 = 20 bytes, and do not store the variant.
    // Kinds 1 and 3 add it as four bytes and kind 4 as a single byte, giving 24 and 21.
    const Case cases[] = {
        {0, le32(0) + common},
        {1, le32(1) + common + le32(2)},
        {2, le32(2) + common},
        {3, le32(3) + common + le32(2)},
        {4, le32(4) + common + std::string(1, '\x02')},
    };
    const std::size_t sizes[] = {20, 24, 20, 24, 21};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto it = item(c.kind, 2, 2, 5, 1, -1);
        std::uint32_t bytes = 0;
        const std::string out = kv3test::written([&](std::FILE* f) { bytes = it->write(f); });
        EXPECT_EQ(out, c.bytes);
        EXPECT_EQ(out.size(), sizes[c.kind]);
        EXPECT_EQ(bytes, sizes[c.kind]);
        korv3::ItemList list;
        std::FILE* f = kv3test::file_of(le32(1) + out);
        korv3::read_item_list(list, f);
        std::fclose(f);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]->kind(), c.kind);
        EXPECT_EQ(list[0]->count, 5);
        EXPECT_EQ(list[0]->type(), 2);
        EXPECT_EQ(list[0]->location_index, 1);
        EXPECT_EQ(list[0]->group, -1);
        kv3test::save_seed("fuzz_mech_config", "item_" + std::to_string(c.kind),
                           le32(0) + le32(1) + out + std::string(102, '\0'));
    }
}

TEST_F(ConfigItems, VariantsThatReadBackChanged) {
    struct Case {
        int kind, type, written_variant, read_variant;
    };
    // Equipment type 1 written with variant 2 comes back as 3, while type 2 keeps its 2. An
    // engine's variant has one byte in the record, so 257 (0x101) returns as 1.
    const Case cases[] = {{3, 1, 2, 3},    {3, 2, 2, 2},  {3, 2, 1, 1},
                          {4, 40, 257, 1}, {4, 40, 1, 1}, {1, 3, 7, 7}};
    for (const Case& c : cases) {
        auto it = item(c.kind, c.type, c.written_variant, 1, -1, 0);
        korv3::ItemList list;
        korv3::ItemList one;
        one.push_back(std::move(it));
        std::FILE* f =
            kv3test::file_of(kv3test::written([&](std::FILE* w) { korv3::write_item_list(one, false, w); }));
        korv3::read_item_list(list, f);
        std::fclose(f);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]->variant, c.read_variant) << c.kind << " " << c.type;
    }
}

TEST_F(ConfigItems, ItemLists) {
    const std::string base = le32(0) + le32(1) + le32(3) + le32(0xFFFFFFFF) + le32(0);
    const std::string ammo = le32(2) + le32(4) + le32(2) + le32(1) + le32(0);
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t items;
    };
    // With kind7 the count of 3 is used up by base, the 7 and ammo, which leaves two items; with
    // kind7_last a count of 2 is spent before ammo is reached. A record cut inside its fields
    // still yields an item, but a file that ends where a kind is due adds none.
    const Case cases[] = {
        // Kind 7 counts as an entry and its next four bytes are the next kind.
        {"kind7", le32(3) + base + le32(7) + ammo, 2},
        {"kind7_last", le32(2) + base + le32(7) + ammo, 1},
        {"cut_in_record", le32(3) + base + ammo.substr(0, 10), 2},
        {"cut_at_kind", le32(5) + base + ammo, 2},
        {"no_count", std::string("\x01\x00", 2), 0},
        {"negative_count", le32(0xFFFFFFFF) + base, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        korv3::ItemList list;
        // One item is already in the list, so the size check also shows that reading appends, even
        // when the count is cut short or negative.
        list.push_back(item(0, 1, 0, 1, -1, 0));
        std::FILE* f = kv3test::file_of(c.bytes);
        korv3::read_item_list(list, f);
        std::fclose(f);
        EXPECT_EQ(list.size(), 1 + c.items);
        kv3test::save_seed("fuzz_mech_config", std::string("list_") + c.name, le32(0) + c.bytes);
    }
    // What a cut record reached is kept; the rest keeps its defaults.
    korv3::ItemList list;
    // The bytes are entry count 1, kind 1, count 9, type 4 and location 3; the file ends before
    // group and variant.
    std::FILE* f = kv3test::file_of(le32(1) + le32(1) + le32(9) + le32(4) + le32(3));
    korv3::read_item_list(list, f);
    std::fclose(f);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->count, 9);
    EXPECT_EQ(list[0]->type(), 4);
    EXPECT_EQ(list[0]->location_index, 3);
    EXPECT_EQ(list[0]->group, 0);
    EXPECT_EQ(list[0]->variant, 0);
}

TEST_F(ConfigItems, AnUnlimitedStoreWritesFourZeroBytes) {
    // The store is built limited, so the result depends on fill_all() turning `unlimited` on. The
    // check that count() is above 0 rules out an empty list as the cause of the zero bytes.
    korv3::Store store;
    store.fill_all();
    ASSERT_GT(store.count(), 0);
    EXPECT_EQ(
        kv3test::written([&](std::FILE* f) { korv3::write_item_list(store.items, store.unlimited, f); }),
        le32(0));
}

TEST_F(ConfigItems, Sameness) {
    struct Case {
        int kind_a, type_a, variant_a, kind_b, type_b, variant_b;
        bool same;
    };
    // For equipment, variant 3 matches 1 and 2, but 1 and 2 do not match each other. Weapons need
    // equal variants; chassis, ammunition and engines match on type whatever the variant.
    const Case cases[] = {
        {3, 4, 1, 3, 4, 3, true},  {3, 4, 3, 3, 4, 2, true},  {3, 4, 1, 3, 4, 2, false},
        {3, 4, 1, 3, 5, 1, false}, {1, 4, 1, 1, 4, 2, false}, {1, 4, 1, 1, 4, 1, true},
        {2, 4, 1, 2, 4, 2, true},  {2, 4, 0, 1, 4, 0, false}, {0, 4, 0, 0, 4, 9, true},
        {4, 4, 1, 4, 4, 0, true},  {3, 4, 3, 1, 4, 3, false},
    };
    for (const Case& c : cases) {
        auto a = item(c.kind_a, c.type_a, c.variant_a, 1, -1, 0);
        auto b = item(c.kind_b, c.type_b, c.variant_b, 7, 2, 5);
        EXPECT_EQ(a->same_as(*b), c.same)
            << c.kind_a << "/" << c.variant_a << " " << c.kind_b << "/" << c.variant_b;
    }
}

TEST_F(ConfigItems, MassSpacesAndLocation) {
    struct Case {
        int kind, type, variant, count, group;
        double mass;
        int spaces;
    };
    // Mass covers the whole count but spaces do not: two of gun2 weigh 2 x 2.0 = 4.0 and still
    // report 1 space. Equipment type 2 reports its group, 7, as its spaces. Engine type -4 weighs
    // as the smallest one, 2 x 0.5 = 1.0, whereas type 200 weighs nothing.
    const Case cases[] = {
        {0, 3, 0, 2, 0, 0.0, 0},   {1, 2, 1, 2, 0, 4.0, 1},   {1, 2, 2, 2, 0, 6.0, 2},
        {1, 5, 2, 2, 0, 0.0, 0},   {2, 2, 0, 4, 0, 1.0, 1},   {3, 4, 1, 2, 0, 2.0, 1},
        {3, 4, 2, 2, 0, 3.0, 2},   {3, 2, 1, 10, 7, 5.0, 7},  {3, 1, 3, 10, 7, 5.0, 0},
        {3, 10, 1, 1, 0, 1.0, 2},  {4, 78, 1, 1, 0, 26.5, 0}, {4, 78, 256, 1, 0, 52.5, 0},
        {4, 200, 0, 1, 0, 0.0, 0}, {4, -4, 0, 2, 0, 1.0, 0},
    };
    for (const Case& c : cases) {
        auto it = item(c.kind, c.type, c.variant, c.count, 4, c.group);
        EXPECT_DOUBLE_EQ(it->mass(), c.mass) << c.kind << " " << c.type;
        EXPECT_DOUBLE_EQ(it->mass(1), c.count ? c.mass / c.count : 0.0);
        EXPECT_EQ(it->spaces(), c.spaces) << c.kind << " " << c.type;
        EXPECT_EQ(it->location(11), c.kind == 1 ? -1 : 4);  // mount 4 is past chassis 11's table
    }
    auto weapon = item(1, 2, 1, 1, 2, -1);
    EXPECT_EQ(weapon->location(11), 9);
    EXPECT_EQ(weapon->location(10), -1);
    // The fake lookup would answer 7 - 1 = 6 for mount -1, so location() has to settle an unplaced
    // weapon before it asks the lookup.
    weapon->location_index = -1;
    EXPECT_EQ(weapon->location(11), -1);
}

}  // namespace
