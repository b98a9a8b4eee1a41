// The material table: the material section's paging and free list, find or
// add with soils, look-ups, sweeps, texture cycles and soil names.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qimage/texture_slots.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "testing/qbd_writer.h"
#include "testing/testing.h"

namespace {

using namespace qmod;

// Rewound so that the reader starts at the first byte. The caller closes the stream, which also
// removes the temporary file.
std::FILE* stream_of(const std::string& bytes) {
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// A section of `count` coloured materials, all on the used list in index order.
std::string coloured_section(std::int32_t count) {
    std::string out;
    // The header takes 16 bytes: the count twice, -1, and the index at which the used list starts,
    // or -1 when there are no materials.
    kv3test::put_i32(out, count);
    kv3test::put_i32(out, count);
    kv3test::put_i32(out, -1);
    kv3test::put_i32(out, count > 0 ? 0 : -1);
    for (std::int32_t i = 0; i < count; ++i) {
        // A record takes 44 bytes, with the red value at byte 4 and the 16-bit links to the
        // previous and next material at bytes 40 and 42. A link of -1 ends the list. Tests below
        // patch sections by these offsets.
        std::string rec(44, '\0');
        rec[0] = static_cast<char>(255);
        const float red = 255.0f;
        std::memcpy(rec.data() + 4, &red, 4);
        const std::int16_t prev = static_cast<std::int16_t>(i - 1);
        const std::int16_t next = static_cast<std::int16_t>(i + 1 < count ? i + 1 : -1);
        std::memcpy(rec.data() + 40, &prev, 2);
        std::memcpy(rec.data() + 42, &next, 2);
        out += rec;
    }
    return out;
}

class Materials : public ::testing::Test {
protected:
    void SetUp() override {
        materials_clear();
        models_reset();
        // Soil names are global and this fixture's tests add to them; cutting the list back to six
        // makes the first added name get index 6 each time.
        soil_names().resize(6);
    }
    void TearDown() override { materials_clear(); }
};

// The table grows by whole pages of 1000, so 1500 materials need 2000 slots, and that total is
// what the reader returns. Slots 1500 to 1999 are chained as the free list.
TEST_F(Materials, ASectionOf1500FillsTwoPagesWithTheRestFree) {
    std::FILE* f = stream_of(coloured_section(1500));
    EXPECT_EQ(materials_read(f), 2000);
    std::fclose(f);
    MaterialTable& t = material_table();
    EXPECT_EQ(t.total, 2000);
    EXPECT_EQ(t.free_head, 1500);
    EXPECT_EQ(material_by_index(1500)->next, 1501);
    EXPECT_EQ(material_by_index(1999)->next, -1);
    EXPECT_EQ(material_by_index(1999)->flags & kMatFree, kMatFree);
    EXPECT_NE(material_by_index(7)->rgb16, 0);  // packed from the colour
    EXPECT_EQ(material_by_index(-1), nullptr);
    EXPECT_EQ(material_by_index(2000), nullptr);
    // A look-up marks the material as referenced, so the flags are cleared first to show that the
    // mark comes from the look-up.
    material_by_index(3)->flags = 0;
    material_by_index(3);
    EXPECT_EQ(material_by_index(3)->flags & kMatReferenced, kMatReferenced);
}

TEST_F(Materials, ALoopedUsedListIsWalkedAtMostSlotTotalSteps) {
    std::string section = coloured_section(3);
    const std::int16_t back = 0;  // the last material links back to the first
    // Byte 16 + 2 x 44 + 42 = 146 is the next link of the third record, so the list runs 0, 1, 2,
    // 0 and never meets -1. Both the reading and a search without a match have to stop by count.
    std::memcpy(section.data() + 16 + 2 * 44 + 42, &back, 2);
    std::FILE* f = stream_of(section);
    EXPECT_EQ(materials_read(f), 1000);
    std::fclose(f);
    Material d{};
    material_defaults(&d);
    d.rgb[0] = 1.0f;  // like no material on the list
    EXPECT_NE(material_find_or_add(&d), nullptr);
    // A link past the slot total ends the walk as well.
    const std::int16_t far = 30000;
    std::memcpy(section.data() + 16 + 2 * 44 + 42, &far, 2);
    f = stream_of(section);
    EXPECT_EQ(materials_read(f), 1000);
    std::fclose(f);
}

TEST_F(Materials, FindOrAddMatchesAZeroSoilAndTakesTheOther) {
    Material d{};
    material_defaults(&d);
    d.soil = 0;
    Material* first = material_find_or_add(&d);
    Material other{};
    material_defaults(&other);
    other.soil = 3;
    // The two differ only in soil, and 0 goes with any soil. The stored material takes over the 3,
    // so from here on it no longer matches a soil of 4.
    EXPECT_EQ(material_find_or_add(&other), first);
    EXPECT_EQ(first->soil, 3);
    Material third{};
    material_defaults(&third);
    third.soil = 4;
    Material* second = material_find_or_add(&third);
    EXPECT_NE(second, first);
    EXPECT_EQ(material_table().used, 2);
    // A zero soil on the description matches the last added and takes its soil.
    Material plain{};
    material_defaults(&plain);
    // Both materials would match a soil of 0; the one added last is tried first. The call also
    // writes to the description it is given.
    EXPECT_EQ(material_find_or_add(&plain), second);
    EXPECT_EQ(plain.soil, 4);
}

// What find-or-add answers by the old walk, worked out on copies so that the
// soil it hands over can be compared too: the last added when it matches,
// else the first of the used list (newest first) that does not differ.
struct WalkAnswer {
    // Null means that no material matches and a new one has to be added.
    Material* found = nullptr;
    std::int32_t found_soil = 0;
    std::int32_t description_soil = 0;
};

// Goes to the pages directly, because material_by_index sets kMatReferenced and the expected
// answer must not change the table. Index 1500 is page 1, slot 500.
Material* slot_of(std::int32_t index) {
    MaterialTable& t = material_table();
    if (index < 0 || index >= t.total) return nullptr;
    return &t.pages[static_cast<std::size_t>(index / kMaterialsPerPage)][index % kMaterialsPerPage];
}

WalkAnswer walk_answer(const Material& d) {
    MaterialTable& t = material_table();
    WalkAnswer a;
    const auto try_one = [&](Material* m) {
        // material_differs can change the soil on both sides, so it is given copies; the copies
        // then hold the soils that a real match would leave.
        Material mc = *m, dc = d;
        if (material_differs(&mc, &dc)) return false;
        a.found = m;
        a.found_soil = mc.soil;
        a.description_soil = dc.soil;
        return true;
    };
    // The last added is tried before the list, as long as it has not been freed since.
    if (t.last_added != nullptr && !(t.last_added->flags & kMatFree) && try_one(t.last_added)) return a;
    std::int32_t steps = 0;
    for (std::int32_t i = t.used_head; i != -1 && steps < t.total; ++steps) {
        Material* m = slot_of(i);
        if (m == nullptr) break;
        if (try_one(m)) return a;
        i = m->next;
    }
    a.description_soil = d.soil;
    return a;
}

// Random descriptions over few values, so that keys collide, soils decide,
// -0 meets 0 and NaN never matches; between them materials are freed, given
// texture cycles and have their cycles step on to other textures.
TEST_F(Materials, FindOrAddByKeyAnswersWhatTheWalkOfTheUsedListAnswers) {
    static qimg::TextureSlot slots[3];
    // The seed is fixed, so a failing run and step come up again in the next execution.
    std::mt19937 rng(20261219);
    const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const float floats[] = {0.0f, -0.0f, 0.5f, std::nanf("")};
    for (int run = 0; run < 40; ++run) {
        // Clearing the table makes the old pointers useless, so the list of live materials starts
        // empty in each run too.
        materials_clear();
        std::vector<Material*> live;
        for (int op = 0; op < 300; ++op) {
            // Of 20 values, 0 frees a material, 1 gives one a cycle and 2 changes a cycled
            // texture; the other 17, or any value while nothing is live, lead to a search.
            const int what = pick(20);
            if (what == 0 && !live.empty()) {
                const int k = pick(static_cast<int>(live.size()));
                material_free(live[static_cast<std::size_t>(k)]);
                live.erase(live.begin() + k);
                continue;
            }
            if (what == 1 && !live.empty()) {
                material_cycle_create(live[static_cast<std::size_t>(pick(static_cast<int>(live.size())))], 2);
                continue;
            }
            if (what == 2 && !live.empty()) {
                Material* m = live[static_cast<std::size_t>(pick(static_cast<int>(live.size())))];
                // Written straight into the material, with no call that could tell the table. The
                // search by key must still find it under its new texture and not under the old
                // one.
                if (m->flags & kMatCycled) m->texture = &slots[pick(3)];
                continue;
            }
            Material d{};
            material_defaults(&d);
            d.alpha = pick(4) == 0 ? 128 : 255;
            d.flags = static_cast<std::uint8_t>(pick(3) == 0 ? kMatKept : 0);
            d.rgb16 = static_cast<std::uint16_t>(pick(2));
            d.rgb[0] = pick(5) == 0 ? -0.0f : static_cast<float>(pick(2));
            d.floats[pick(3)] = floats[pick(4)];
            const int texture = pick(4);
            d.texture = texture < 3 ? &slots[texture] : nullptr;
            // Together with the line above, half of the descriptions have no texture: 1/4 + 3/4 x
            // 1/3 = 1/2.
            if (pick(3) == 0) d.texture = nullptr;
            d.texture_index = pick(2);
            d.soil = pick(2) == 0 ? 0 : 1 + pick(2);
            // Must come before the call, which may change soils, the used list and the last added
            // material.
            const WalkAnswer want = walk_answer(d);
            const std::int32_t used = material_table().used;
            Material* got = material_find_or_add(&d);
            ASSERT_NE(got, nullptr);
            if (want.found != nullptr) {
                ASSERT_EQ(got, want.found) << "run " << run << " step " << op;
                EXPECT_EQ(got->soil, want.found_soil);
                EXPECT_EQ(material_table().used, used);
            } else {
                ASSERT_EQ(material_table().used, used + 1) << "run " << run << " step " << op;
                // Only new materials are listed, so each stands here once and cannot be freed
                // twice.
                live.push_back(got);
            }
            EXPECT_EQ(d.soil, want.description_soil);
        }
    }
}

TEST_F(Materials, ACycleThatCannotFitTheFileLeavesTheMaterialUncycled) {
    std::string section = coloured_section(1);
    // Byte 1 of the record, after the 16 bytes of header, is the flags byte; the cycle's own
    // 28-byte block follows the record.
    section[16 + 1] = static_cast<char>(kMatCycled);
    std::string cycle(28, '\0');
    const std::int32_t count = 0x2000000;  // 128 MiB of indices
    std::memcpy(cycle.data() + 16, &count, 4);
    section += cycle;
    std::FILE* f = stream_of(section);
    testing::internal::CaptureStdout();
    EXPECT_EQ(materials_read(f), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    std::fclose(f);
    EXPECT_NE(out.find("a material's texture cycle of 134217728 bytes"), std::string::npos);
    EXPECT_EQ(material_by_index(0)->cycle, nullptr);
    // The flag goes together with the pointer, so code that tests kMatCycled does not go on to use
    // a null cycle.
    EXPECT_EQ(material_by_index(0)->flags & kMatCycled, 0);
}

TEST_F(Materials, SweepsFreeWhatNoPolygonUses) {
    Material d{};
    material_defaults(&d);
    // material_create does not look for a match, so one description gives three separate
    // materials.
    Material* used = material_create(&d);
    Material* unused = material_create(&d);
    Material* kept = material_create(&d);
    kept->flags |= kMatKept;
    Model* m = model_alloc();
    m->polygon_count = 1;
    m->polygons = new Polygon[1]{};
    m->polygons[0].material = used;
    // Only the second is freed: the first is held by the polygon and the third by kMatKept, which
    // leaves two in use.
    EXPECT_EQ(materials_sweep(), 1);
    EXPECT_NE(unused->flags & kMatFree, 0);
    EXPECT_EQ(used->flags & kMatFree, 0);
    EXPECT_EQ(kept->flags & kMatFree, 0);
    EXPECT_EQ(material_table().used, 2);
    m->polygons[0].material = nullptr;
    EXPECT_EQ(materials_sweep_step(1), 0);  // starts: clears the marks, visits models
    std::int32_t freed = 0;
    // The sweep is spread over many calls, so it is stepped until something is freed. The limit
    // makes a sweep that frees nothing fail instead of running forever.
    for (int i = 0; i < 4000 && freed == 0; ++i) freed = materials_sweep_step(1000);
    EXPECT_EQ(freed, 1);
    EXPECT_NE(used->flags & kMatFree, 0);
}

TEST_F(Materials, CycleSettersAndTextures) {
    Material d{};
    material_defaults(&d);
    Material* m = material_create(&d);
    // The setters answer 0 for a material without a cycle and for a null material.
    EXPECT_EQ(SetCycleTextureLoop(m, 1), 0);
    EXPECT_EQ(SetCycleTextureSpeed(nullptr, 1.0f), 0);
    EXPECT_EQ(material_cycle_create(m, 2), 1);
    EXPECT_EQ(m->flags & (kMatTextured | kMatCycled), kMatTextured | kMatCycled);
    EXPECT_EQ(m->cycle->speed, 15.0f);
    EXPECT_EQ(material_cycle_create(m, 1), 0);
    // Only an address to compare, with no texture behind it, so it must not be dereferenced.
    auto* a = reinterpret_cast<qimg::TextureSlot*>(0x10);
    EXPECT_EQ(material_cycle_add_texture(m, a), 1);
    EXPECT_EQ(material_cycle_add_texture(m, a), 1);
    // The cycle was created for two textures. The same texture may be entered twice, but a third
    // entry is refused.
    EXPECT_EQ(material_cycle_add_texture(m, a), 0);
    EXPECT_EQ(SetCycleTextureSpeed(m, -3.0f), 1);
    EXPECT_EQ(m->cycle->speed, -3.0f);
    EXPECT_EQ(material_is_animated(m), 1);
}

TEST_F(Materials, RestartingTheCyclesRewindsAndRestampsOnlyWhatItIsAsked) {
    auto* first = reinterpret_cast<qimg::TextureSlot*>(0x10);
    auto* second = reinterpret_cast<qimg::TextureSlot*>(0x20);
    Material d{};
    material_defaults(&d);
    d.rgb[0] = 1.0f;
    Material* cycled = material_create(&d);
    ASSERT_EQ(material_cycle_create(cycled, 2), 1);
    material_cycle_add_texture(cycled, first);
    material_cycle_add_texture(cycled, second);
    d.rgb[0] = 2.0f;
    Material* plain = material_create(&d);
    auto* own = reinterpret_cast<qimg::TextureSlot*>(0x30);
    plain->texture = own;
    struct Case {
        bool rewind, restamp;
        float position;
        qimg::TextureSlot* shown;
        std::int32_t stamp;
    };
    const Case cases[] = {
        {false, false, 1.5f, second, 77},
        {true, false, 0.0f, first, 77},
        {false, true, 1.5f, second, 0},
        {true, true, 0.0f, first, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rewind) + std::to_string(c.restamp));
        // The state is set anew for each case, as the calls change it. Position 1.5 with the
        // second texture showing makes a rewind visible in both, and 77 does the same for the
        // stamp.
        cycled->cycle->position = 1.5f;
        cycled->cycle->stamp = 77;
        cycled->texture = second;
        cycles_restart(c.rewind, c.restamp);
        EXPECT_EQ(cycled->cycle->position, c.position);
        EXPECT_EQ(cycled->texture, c.shown);
        EXPECT_EQ(cycled->cycle->stamp, c.stamp);
        // A material without a cycle keeps its texture.
        EXPECT_EQ(plain->texture, own);
    }
}

TEST_F(Materials, SoilNamesMatchTheFirstWordWithoutCase) {
    const struct {
        const char* text;
        // The first word has to match as a whole, so "waterfall" is not water; a space or a tab
        // ends it.
        std::int32_t index;
    } cases[] = {{"Water pool", 1}, {"WATER", 1}, {"waterfall", -1}, {"lava\tflow", 4}, {"", -1}, {"mud", -1}};
    for (const auto& c : cases) EXPECT_EQ(soil_index(c.text), c.index) << c.text;
    // "Lava" is already known as index 4 whatever its case, so only two names are added: mud as 6
    // and sand as 7.
    soil_names_add({"mud", "Lava", "sand"});
    EXPECT_EQ(soil_index("mud"), 6);
    EXPECT_EQ(soil_index("sand"), 7);
    EXPECT_EQ(soil_names().size(), 8u);
    std::vector<std::string> many;
    for (int i = 0; i < 120; ++i) many.push_back("soil" + std::to_string(i));
    soil_names_add(many);
    EXPECT_EQ(soil_names().size(), kMaxSoilNames);
    // Eight names are present, so soil0 gets index 8 and soil91 gets 8 + 91 = 99, the last of the
    // 100 places.
    EXPECT_EQ(soil_index("soil91"), 99);
    EXPECT_EQ(soil_index("soil92"), -1);  // the 101st name is not added
}

}  // namespace

namespace {

TEST_F(Materials, SoilNamesComeFromTheFirstListOfAReaderEntry) {
    kv3test::TempDir dir;
    const std::string path = (dir / "soils.qrd").string();
    // The 3 takes place 7 as an empty name, which keeps Sand at 8. "water" is already known and
    // adds nothing, and "x" stands outside the first list, so the size is 6 + 3 = 9.
    kv3test::write_file(path, "(\"mud\" 3 \"water\" \"Sand\") \"x\"\n");
    EXPECT_EQ(soil_names_read(path.c_str()), 0);
    ASSERT_EQ(soil_names().size(), 9u);
    EXPECT_EQ(soil_names()[6], "mud");
    EXPECT_EQ(soil_names()[7], "");  // not a text
    EXPECT_EQ(soil_index("sand"), 8);
    // A file that is not there gives the same 0 as a successful read; only the unchanged list
    // shows that nothing was added.
    EXPECT_EQ(soil_names_read((dir / "missing.qrd").string().c_str()), 0);
    EXPECT_EQ(soil_names().size(), 9u);
}

}  // namespace
