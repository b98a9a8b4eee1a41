// Skins: the table read from the definition, variants, the damage list,
// counted textures across switches, and the desert-scheme names.

#include "korv3/mech/mech_skin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "draxel/qclass/node.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "draxel/switches/switches.h"
#include "korv3/mech/tests/mech_fixture.h"
#include "korv3/mechdef/mech_definition.h"

namespace {

// fmemopen gives the text reader a stream over the string's own bytes, so no temporary file is
// needed. The const_cast drops const for the call's signature; the "rb" mode only reads.
qrdr::Node* parse(const std::string& text) {
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    qrdr::Node* root = qrdr::read_text_file(f);
    std::fclose(f);
    return root;
}

// Owns the parsed nodes for one scope. The destructor frees them even when a failed ASSERT leaves
// the test early.
struct Tree {
    explicit Tree(const std::string& text) : root(parse(text)) {}
    ~Tree() { qrdr::free_node(root); }
    qrdr::Node* root;
};

// Flattens an entry to one string per texture. A texture without a name becomes "-" in both modes,
// so it still holds its place in the list and the comparison sees it.
std::vector<std::string> names(const korv3::SkinEntry* e, bool alternates = false) {
    std::vector<std::string> out;
    for (const korv3::TextureEntry* t : e->textures)
        out.push_back(!t->has_name ? "-" : alternates ? t->alternate : t->name);
    return out;
}

TEST(SkinTable, BaseVariantsAndTheDamageList) {
    struct Case {
        bool fixes;
        std::vector<std::string> damage;
    };
    // The switch changes only the damage list: without the fixes two unnamed textures come ahead
    // of the same three names.
    const Case cases[] = {{true, {"dmg_a", "dmg_b", "dmg_c"}},
                          {false, {"-", "-", "dmg_a", "dmg_b", "dmg_c"}}};
    for (const Case& c : cases) {
        korv3::switches().fixes = c.fixes ? 1 : 0;
        // Both totals are taken before the read, so the checks after the free show that the table
        // took its own entries away again.
        const std::size_t before = korv3::texture_entries().size();
        const std::int32_t tables = korv3::skin_table_count();
        Tree dfn(mechtest::dfn_text());
        korv3::SkinTable* table = korv3::skin_table_read(dfn.root);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(korv3::skin_table_count(), tables + 1);
        ASSERT_EQ(table->skins.size(), 2u);
        EXPECT_EQ(table->skins[0]->name, "MSG_SKIN_A") << "no text table: the key itself";
        // The first texture has no alternate of its own and answers with its plain name in the
        // alternate list; the second has a real one.
        EXPECT_EQ(names(table->skins[0]), (std::vector<std::string>{"anvil_skin", "anvil_eye", "-"}));
        EXPECT_EQ(names(table->skins[0], true),
                  (std::vector<std::string>{"anvil_skin", "anvil_eye_alt", "-"}));
        // A variant is the base list with a suffix on each name and alternate: "anvil_eye_alt"
        // plus "_d" gives "anvil_eye_alt_d". The unnamed third texture stays unnamed.
        EXPECT_EQ(names(table->skins[1]), (std::vector<std::string>{"anvil_skin_d", "anvil_eye_d", "-"}));
        EXPECT_EQ(names(table->skins[1], true),
                  (std::vector<std::string>{"anvil_skin_d", "anvil_eye_alt_d", "-"}));
        EXPECT_FALSE(table->skins[1]->textures[0]->has_alternate);
        ASSERT_NE(table->damage, nullptr);
        EXPECT_EQ(names(table->damage), c.damage) << "fixes " << c.fixes;
        EXPECT_EQ(korv3::skin_find(table, "MSG_SKIN_VARIANTD"), table->skins[1]);
        EXPECT_EQ(korv3::skin_find(table, "msg_skin_variantd"), nullptr) << "an exact match";
        korv3::skin_table_free(table);
        EXPECT_EQ(korv3::texture_entries().size(), before);
        EXPECT_EQ(korv3::skin_table_count(), tables);
    }
    // The switches are global, so the last case's setting must not reach the next test.
    korv3::reset_switches();
    Tree none("version 2\n");
    EXPECT_EQ(korv3::skin_table_read(none.root), nullptr);
}

TEST(SkinTable, TheVariantERuleNeedsTheFixesAndTheWholeSuffix) {
    struct Case {
        bool fixes;
        const char* suffix;
        const char* name;
    };
    // "_ex" begins with "_e" but is not equal to it, so the key keeps its name even with the fixes
    // on.
    const Case cases[] = {{true, "_e", "MSG_SKIN_VARIANTE"},
                          {true, "_ex", "MSG_SKIN_VARIANTD"},
                          {false, "_e", "MSG_SKIN_VARIANTD"}};
    for (const Case& c : cases) {
        korv3::switches().fixes = c.fixes ? 1 : 0;
        Tree dfn(std::string("skins (MSG_SKIN_A (a b) MSG_SKIN_VARIANTD (") + c.suffix + "))\n");
        korv3::SkinTable* table = korv3::skin_table_read(dfn.root);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->skins.size(), 2u);
        EXPECT_EQ(table->skins[1]->name, c.name) << c.suffix << " fixes " << c.fixes;
        korv3::skin_table_free(table);
    }
    korv3::reset_switches();
}

using SkinTest = mechtest::World;

// Reference counts in list order. Comparing two of these also catches an entry added or removed in
// between.
std::vector<std::int32_t> counts() {
    std::vector<std::int32_t> out;
    for (const korv3::TextureEntry* t : korv3::texture_entries()) out.push_back(t->refs);
    return out;
}

// Depth first, a node before its children, looking at the first polygon of each model. That is
// enough to see which skin the tree wears.
const qimg::TextureSlot* first_texture(qcls::Node* node) {
    if (node == nullptr) return nullptr;
    if (node->model != nullptr && node->model->polygon_count > 0 &&
        node->model->polygons[0].material != nullptr)
        return node->model->polygons[0].material->texture;
    for (std::int32_t i = 0; i < node->child_count; ++i)
        if (const qimg::TextureSlot* t = first_texture(node->children[i])) return t;
    return nullptr;
}

TEST_F(SkinTest, SwitchingToAVariantAndBackRestoresEveryCount) {
    korv3::MechDefinition* def = korv3::mech_definition(0);
    korv3::SkinTable* table = korv3::definition_skins(def);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(korv3::definition_skins(def), table) << "read once";
    qcls::Node* tree = korv3::mech_model(0, 0);
    ASSERT_NE(tree, nullptr);
    // Taken after the table and the model are loaded, so the skin instance alone accounts for
    // later differences.
    const std::vector<std::int32_t> start = counts();
    korv3::SkinInstance* skin = korv3::skin_for_tree(table, 0, tree);
    ASSERT_NE(skin, nullptr);
    // The table has two skins, so 2 is the first index past the end.
    EXPECT_EQ(korv3::skin_for_tree(table, 2, tree), nullptr) << "a bad index";
    EXPECT_EQ(skin->textures[0]->refs, 2) << "shared with the table";
    ASSERT_TRUE(korv3::skin_apply(skin, tree, nullptr, table->skins[1]));
    const qimg::TextureSlot* slot = first_texture(tree);
    ASSERT_NE(slot, nullptr);
    EXPECT_STREQ(slot->name, "anvil_skin_d");
    EXPECT_EQ(slot->group, 3) << "a texture not found gets a fresh slot in group 3";
    ASSERT_TRUE(korv3::skin_apply(skin, tree, nullptr, table->skins[0]));
    EXPECT_STREQ(first_texture(tree)->name, "anvil_skin");
    korv3::skin_instance_release(skin);
    EXPECT_EQ(counts(), start);
    korv3::SkinInstance* none = nullptr;
    EXPECT_FALSE(korv3::skin_apply(none, tree, nullptr, table->skins[0])) << "a vehicle without a skin";
    EXPECT_EQ(korv3::damage_stamp(skin, nullptr), 0);
}

TEST_F(SkinTest, TheDesertSchemeNamesAreAskedForOnce) {
    korv3::TextureEntry* e = new korv3::TextureEntry;
    e->has_name = true;
    e->name = "canopy";
    e->alternate = "canopy_alt";
    korv3::texture_entries().push_back(e);
    // Puts the alternate among the texture slots before any load asks for it.
    qimg::find_or_add_texture("canopy_alt");
    korv3::set_desert_scheme_names({});
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(korv3::texture_entry_load(e, true, false));
    // The copy also takes over the pointer that the first load filled in; it is cleared so that
    // this entry has to look up its own texture.
    korv3::TextureEntry* f = new korv3::TextureEntry(*e);
    f->image_or_slot = nullptr;
    korv3::texture_entries().push_back(f);
    korv3::texture_entry_load(f, true, false);
    // Two loads ran under the capture, and one line of text means that the second stayed silent.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "kv3: skins: the desert-scheme texture names are not set; their rule is not applied\n");
    EXPECT_STREQ(static_cast<qimg::TextureSlot*>(e->image_or_slot)->name, "canopy") << "the plain name";
    korv3::set_desert_scheme_names({"canopy", "canopy_long"});
    // Cleared again so that the load chooses anew, now with "canopy" among the names.
    f->image_or_slot = nullptr;
    ASSERT_TRUE(korv3::texture_entry_load(f, true, false));
    EXPECT_STREQ(static_cast<qimg::TextureSlot*>(f->image_or_slot)->name, "canopy_alt")
        << "the rule's alternate";
    korv3::set_desert_scheme_names({});
    korv3::texture_entry_free(e);
    korv3::texture_entry_free(f);
}

}  // namespace
