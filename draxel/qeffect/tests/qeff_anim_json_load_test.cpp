// An animation file rebuilt from JSON read back by the animation loader: every
// definition, sequence and event of the 39 kinds arrives as written.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/qeff_anim_json.h"
#include "draxel/qeffect/tests/anim_fixture.h"
#include "draxel/qeffect/tests/anim_json_fixture.h"

namespace anim_test {
namespace {

// Builds animation bytes from JSON documents held in memory and feeds them to the animation
// loader. The first test reads the bytes through a stream and walks the loaded sequence record by
// record. The second lets anim_load fetch the same bytes from the mod slot, which needs the scene
// nodes and the callbacks set up beforehand. Both look at the result in the process-wide table of
// anim_table.
TEST_F(Anim, AJsonWorldOfEveryEventKindLoads) {
    const auto docs = anim_json_test::all_kinds_world();
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(qeff::anim_from_json(
        [&](std::string_view name) {
            const auto it = docs.find(std::string(name));
            return it == docs.end() ? std::string() : it->second;
        },
        bytes, error))
        << error;
    // The stream reads straight from `bytes`, so the vector must stay alive and unchanged until
    // fclose.
    std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    ASSERT_NE(file, nullptr);
    const int read = qeff::anim_read(file, "anim.qbd");
    std::fclose(file);
    ASSERT_EQ(read, 0);
    const qeff::AnimTable& table = qeff::anim_table();
    ASSERT_EQ(table.count(), 2) << "the blank definition and the one of the documents";
    EXPECT_EQ(table.gravity, -9.5f);
    EXPECT_EQ(table.defs[0]->activation, qeff::kActOnCall);
    const qeff::AnimEntry& def = *table.defs[1];
    EXPECT_EQ(def.health, 10.0f);
    EXPECT_EQ(def.reset_time, -1.0f);
    // Nodes and effects count a zero entry at index 0, so 3 means n1 and n2, and 2 means one
    // effect. The refs have no such entry.
    EXPECT_EQ(def.nodes.size(), 3u);
    EXPECT_EQ(def.effects.size(), 2u);
    EXPECT_EQ(def.refs.size(), 1u);
    EXPECT_STREQ(def.reset_sequence.name, "RESET_SEQUENCE");
    EXPECT_TRUE(def.reset_sequence.data.empty());
    ASSERT_EQ(def.sequences.size(), 1u);
    const qeff::AnimSequence& seq = def.sequences[0];
    EXPECT_STREQ(seq.name, "seq");
    // The events one after the other, each its kind and its record size.
    std::size_t at = 0;
    for (const auto& row : anim_json_test::kind_rows()) {
        // Equals at + 12 <= size: a whole 12-byte header must be left before its kind and size are
        // read.
        ASSERT_LT(at + 12, seq.data.size() + 1) << row.kind;
        EXPECT_EQ(seq.data[at], row.number) << row.kind;
        std::uint32_t size = 0;
        std::memcpy(&size, seq.data.data() + at + 4, 4);
        EXPECT_EQ(size, 12 + row.body.size()) << row.kind;
        // The size at byte 4 of a record counts its own header, so adding it lands on the next
        // record. The last one must end exactly at the end of the data.
        at += size;
    }
    EXPECT_EQ(at, seq.data.size());
}

// Only its address is used, as a puffer handle that is not null.
int g_puffer = 0;

// The mod slot as the game fills it, here over the documents in memory.
int from_json_documents(const char*, std::string* bytes, std::string* source, std::string* error) {
    const auto docs = anim_json_test::all_kinds_world();
    std::vector<std::uint8_t> built;
    *source = "mods/m/qbd/w1/anim/";
    if (!qeff::anim_from_json(
            [&](std::string_view name) {
                const auto it = docs.find(std::string(name));
                return it == docs.end() ? std::string() : it->second;
            },
            built, *error))
        return -1;
    bytes->assign(built.begin(), built.end());
    // 1 says that bytes were handed over. A failed conversion answers -1 and leaves its message in
    // `error`.
    return 1;
}

TEST_F(Anim, AJsonWorldFromTheModSlotLoadsWithTheWorld) {
    // The loader looks up the definition's names in this tree: "all" becomes its root, and n1 and
    // n2 fill node entries 1 and 2.
    qcls::Node* root = object("all");
    object("n1", root);
    object("n2", root);
    qeff::anim_callbacks().create_puffer = []() -> void* { return &g_puffer; };
    qeff::anim_callbacks().static_sound_handle = [](const qeff::AnimStaticSound*) -> std::uint64_t {
        return 1;
    };
    qeff::anim_callbacks().effect_index = [](const qeff::AnimEffect*) -> std::int32_t { return 0; };
    qeff::anim_game_calls().anim_from_mod = from_json_documents;
    qeff::anim_enable(1);
    qeff::anim_set_file("qbd/w1/no-such-anim.qbd");
    ASSERT_EQ(qeff::anim_load(), 0) << "the game's own file is not there: the bytes came from the slot";
    ASSERT_EQ(qeff::anim_table().count(), 2);
    const qeff::AnimEntry& def = *qeff::anim_table().defs[1];
    EXPECT_EQ(def.root, root);
    EXPECT_NE(def.nodes[1].node, nullptr);
    EXPECT_NE(def.nodes[2].node, nullptr);
    EXPECT_EQ(def.sequences.size(), 1u);
}

}  // namespace
}  // namespace anim_test
