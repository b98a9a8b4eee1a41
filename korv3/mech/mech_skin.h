#pragma once
// Skins: a chassis's paint schemes. The definition's reader data lists the
// textures of the base skin, the variants (the base skin's names with a
// suffix) and a damage list; a skin instance re-points a model tree's polygon
// materials at a skin's textures, loaded on demand. Texture entries are shared
// by reference count; every entry is listed module-wide until it is freed.
// Damage textures are off: the damage list is read and kept, nothing more.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace qcls {
struct Node;
}
namespace qrdr {
struct Node;
}

namespace korv3 {

class MechDefinition;

struct TextureEntry {
    void* image_or_slot = nullptr;
    // 1: an image of the image library; 0: a texture slot.
    std::uint8_t is_image = 0;
    bool has_name = false;
    bool has_alternate = false;
    std::string name;
    // The same text as the name when the data gives none.
    std::string alternate;
    std::uint32_t flags = 0;
    std::int32_t refs = 1;
    std::uint8_t owns_image = 1;
};

struct SkinEntry {
    std::string name;
    std::vector<TextureEntry*> textures;
};

struct SkinTable {
    std::vector<SkinEntry*> skins;  // 0 the base skin, then the variants
    SkinEntry* damage = nullptr;
};

struct SkinInstance {
    std::string name;
    std::vector<TextureEntry*> textures;
};

// Every texture entry not yet freed.
std::vector<TextureEntry*>& texture_entries();
std::int32_t skin_table_count();

SkinTable* skin_table_read(const qrdr::Node* definition_root);
void skin_table_free(SkinTable* table);
SkinEntry* skin_find(const SkinTable* table, const char* name);
SkinInstance* skin_for_tree(const SkinTable* table, std::int32_t index, qcls::Node* tree);
bool skin_apply(SkinInstance*& skin, qcls::Node* tree0, qcls::Node* tree1, const SkinEntry* entry);
void skin_apply_default(const SkinTable* table, qcls::Node* tree);
SkinInstance* skin_instance_new(const SkinEntry* entry);
// Lowers each texture's count (freeing those that reach 0) and frees the instance.
void skin_instance_release(SkinInstance* skin);
SkinEntry* skin_variant_new(const SkinEntry* base, const char* name, const char* suffix);
bool texture_entry_load(TextureEntry* entry, bool slot_mode, bool use_alternate);
void texture_entry_free(TextureEntry* entry);
// Lowers the count; frees the entry at 0.
void texture_entry_release(TextureEntry* entry);
std::int32_t damage_stamp(SkinInstance* skin, void* hit_material);

// The definition's skin table, read on first use and kept with the definition.
SkinTable* definition_skins(MechDefinition* definition);

// The two names of the desert-scheme rule (a short and a longer form of one
// chassis's canopy texture name) belong to the game's data; they are set here
// from the user's data. Empty by default, and then the rule is not applied
// (said once in the log when it is first asked for).
// Differs from the old game: the names are not built into the code but kept
// in this one table, so no name of the game's data is in the program.
struct DesertSchemeNames {
    std::string short_name;
    std::string long_name;
};
void set_desert_scheme_names(const DesertSchemeNames& names);

// Watched objects: an index 0..2, three slots, a flag.
void watch_index_set(std::int32_t index);
void watch_set(void* pointer);
bool watch_flag();
bool is_watched(const void* pointer);

}  // namespace korv3
