/*
 * Reads a mech definition's skins into a table and changes the textures on a model tree's
 * materials from one skin to another. A material is matched by its texture slot's name to a
 * position in the current skin's list, and the entry at that same position in the new skin
 * replaces it, so the lists must keep the same order. Texture entries are shared between table and
 * instances by reference count and stand in one global list until freed. Their textures are looked
 * up on first use and then kept, so the desert names have to be set before that.
 */
#include "korv3/mech/mech_skin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "draxel/qclass/node.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/switches/switches.h"
#include "korv3/mech/mechlib.h"
#include "korv3/mechdef/mech_definition.h"

namespace korv3 {

namespace {

std::int32_t g_table_count = 0;
DesertSchemeNames g_desert;
// Keeps the message about missing desert names to one per setting of the names, as the loader may
// run for many textures.
bool g_desert_told = false;
std::int32_t g_watch_index = 0;
void* g_watched[3] = {};
bool g_watch_flag = false;

// A null name makes a nameless entry that only holds a place in its list. Without an alternate the
// name is copied there, so the loader can use `alternate` without asking whether one was given.
// The new entry joins the global list, which texture_entry_free takes it out of again.
TextureEntry* entry_new(const char* name, const char* alternate) {
    auto* e = new TextureEntry;
    if (name != nullptr) {
        e->has_name = true;
        e->name = name;
        e->has_alternate = alternate != nullptr;
        e->alternate = alternate != nullptr ? alternate : name;
    }
    texture_entries().push_back(e);
    return e;
}

// A texture item: a text, a list of two texts, or a whole number.
bool item_entry(const qrdr::Node& item, TextureEntry*& out) {
    if (item.type == qrdr::kText) {
        out = entry_new(item.value.text, nullptr);
        return true;
    }
    if (item.type == qrdr::kList) {
        const qrdr::Node* l = item.value.list;
        // The first element is a count that includes itself, so two texts need a count of at least
        // 3.
        if (l != nullptr && l[0].value.i >= 3 && l[1].type == qrdr::kText && l[2].type == qrdr::kText) {
            out = entry_new(l[1].value.text, l[2].value.text);
            return true;
        }
        return false;
    }
    // The number's value is not kept; the nameless entry it makes keeps the following textures at
    // their positions.
    if (item.type == qrdr::kWhole) {
        out = entry_new(nullptr, nullptr);
        return true;
    }
    return false;
}

void skin_entry_free(SkinEntry* entry) {
    if (entry == nullptr) return;
    // The textures are released and not deleted, because skin instances may hold the same entries.
    for (TextureEntry* t : entry->textures) texture_entry_release(t);
    delete entry;
}

const char* slot_name(const qmod::Material* m, char (&buffer)[24]) {
    const auto* slot = static_cast<const qimg::TextureSlot*>(m->texture);
    // The whole name array is copied and a zero set behind it, so a name that fills its array
    // still ends. The array must be shorter than the 24-byte buffer, the material must have a
    // texture, and the result lives only as long as the caller's buffer.
    std::memcpy(buffer, slot->name, sizeof slot->name);
    buffer[sizeof slot->name] = '\0';
    return buffer;
}

// The index of the instance's texture that the slot name matches, first by
// name, then by alternate name; -1 when none.
std::int32_t match(const std::vector<TextureEntry*>& textures, const char* name) {
    // Names are tried over the whole list before any alternate. If entry 0 has the alternate "b"
    // and entry 1 the name "b", the result for "b" is 1.
    for (std::size_t i = 0; i < textures.size(); ++i)
        if (textures[i]->has_name && textures[i]->name == name) return static_cast<std::int32_t>(i);
    for (std::size_t i = 0; i < textures.size(); ++i)
        if (textures[i]->has_name && textures[i]->alternate == name) return static_cast<std::int32_t>(i);
    return -1;
}

// Walks the node and then its children. The callback runs once per polygon, so a material shared
// by several polygons is handed to it several times.
template <class F>
void each_material(qcls::Node* node, F&& f) {
    if (node == nullptr) return;
    if (qmod::Model* m = node->model; m != nullptr && m->polygons != nullptr) {
        for (std::int32_t i = 0; i < m->polygon_count; ++i)
            if (m->polygons[i].material != nullptr) f(*m->polygons[i].material);
    }
    for (std::int32_t i = 0; node->children != nullptr && i < node->child_count; ++i)
        each_material(node->children[i], f);
}

// An entry loaded as a library image gives null, since its pointer is no texture slot and the cast
// would be wrong.
qimg::TextureSlot* slot_of(const TextureEntry* e) {
    return e->is_image ? nullptr : static_cast<qimg::TextureSlot*>(e->image_or_slot);
}

// Re-points the tree's skinned materials from the old textures to the new.
void switch_tree(qcls::Node* tree, const std::vector<TextureEntry*>& from,
                 const std::vector<TextureEntry*>& to) {
    each_material(tree, [&](qmod::Material& m) {
        if ((m.flags & qmod::kMatTextured) == 0 || m.texture == nullptr) return;
        char buffer[24];
        const std::int32_t i = match(from, slot_name(&m, buffer));
        // A texture the old skin does not know, or a position past the end of the new list, leaves
        // the material as it was.
        if (i < 0 || static_cast<std::size_t>(i) >= to.size()) return;
        texture_entry_load(to[static_cast<std::size_t>(i)], true, true);
        m.texture = slot_of(to[static_cast<std::size_t>(i)]);
    });
}

}  // namespace

std::vector<TextureEntry*>& texture_entries() {
    static std::vector<TextureEntry*> all;
    return all;
}

std::int32_t skin_table_count() {
    return g_table_count;
}

void set_desert_scheme_names(const DesertSchemeNames& names) {
    g_desert = names;
    g_desert_told = false;
}

SkinEntry* skin_variant_new(const SkinEntry* base, const char* name, const char* suffix) {
    auto* v = new SkinEntry;
    v->name = name != nullptr ? name : "";
    const std::string s = suffix != nullptr ? suffix : "";
    // Each base texture gives one variant texture at the same position, nameless ones included, or
    // switch_tree would pair the wrong textures. With the suffix "_e", a base named "a" with the
    // alternate "b" becomes "a_e" and "b_e".
    for (const TextureEntry* b : base->textures) {
        if (!b->has_name) {
            v->textures.push_back(entry_new(nullptr, nullptr));
            continue;
        }
        const std::string n = b->name + s;
        const std::string a = b->alternate + s;
        v->textures.push_back(entry_new(n.c_str(), b->has_alternate ? a.c_str() : nullptr));
    }
    return v;
}

SkinTable* skin_table_read(const qrdr::Node* root) {
    const qrdr::Node* skins = qrdr::find_value(root, "skins");
    if (skins == nullptr || skins->type != qrdr::kList || skins->value.list == nullptr) return nullptr;
    const qrdr::Node* list = skins->value.list;
    // The count word includes itself and is followed by key and value in turn: a count of 5 gives
    // two pairs, at elements 1 and 2 and at 3 and 4.
    const std::int32_t pairs = (list[0].value.i - 1) / 2;
    auto* table = new SkinTable;
    for (std::int32_t i = 0; i < pairs; ++i) {
        const qrdr::Node& key = list[1 + 2 * i];
        const qrdr::Node& value = list[2 + 2 * i];
        if (key.type != qrdr::kText || value.type != qrdr::kList || value.value.list == nullptr) continue;
        const qrdr::Node* v = value.value.list;
        const std::int32_t items = v[0].value.i - 1;
        std::string k = key.value.text;
        // "More than one item" counts the list's count word, as the reader's
        // item count does: the suffix alone is enough.
        if (i > 0 && fixes_switch() && k == "MSG_SKIN_VARIANTD" && items >= 1 && v[1].type == qrdr::kText &&
            std::strcmp(v[1].value.text, "_e") == 0)
            k = "MSG_SKIN_VARIANTE";
        // A key without a translation serves as its own name. The tests for "damage" further down
        // see this result, not the key.
        const char* text = qloc::translate(k.c_str());
        const std::string name = text != nullptr ? text : k;
        // After the first pair, a list other than "damage" only names a suffix for skin 0. It is
        // dropped when skin 0 does not exist yet or its first item is no text, so the full base
        // skin must come first.
        if (i > 0 && name != "damage") {
            if (!table->skins.empty() && items >= 1 && v[1].type == qrdr::kText)
                table->skins.push_back(skin_variant_new(table->skins[0], name.c_str(), v[1].value.text));
            continue;
        }
        std::int32_t first = 1;
        std::int32_t b = items;
        // Leading whole numbers are skipped until the damage list is as long as skin 0. With 4
        // textures in skin 0 and 6 damage items that begin with two numbers, reading starts at the
        // third item.
        if (name == "damage" && fixes_switch() && !table->skins.empty()) {
            const auto a = static_cast<std::int32_t>(table->skins[0]->textures.size());
            while (b > a && v[first].type == qrdr::kWhole) {
                ++first;
                --b;
            }
        }
        auto* entry = new SkinEntry;
        entry->name = name;
        for (std::int32_t j = 0; j < b; ++j) {
            TextureEntry* t = nullptr;
            if (item_entry(v[first + j], t)) entry->textures.push_back(t);
        }
        if (name == "damage") {
            // A later damage list replaces an earlier one, which is freed first; freeing null does
            // nothing.
            skin_entry_free(table->damage);
            table->damage = entry;
        } else {
            table->skins.push_back(entry);
        }
    }
    ++g_table_count;
    return table;
}

void skin_table_free(SkinTable* table) {
    if (table == nullptr) return;
    for (SkinEntry* s : table->skins) skin_entry_free(s);
    skin_entry_free(table->damage);
    delete table;
    // No damage hole images are loaded while damage textures are off, so the
    // last table going has none to release.
    --g_table_count;
}

SkinEntry* skin_find(const SkinTable* table, const char* name) {
    if (table == nullptr || name == nullptr) return nullptr;
    // With two skins of the same name the first one wins. The entry stays the table's.
    for (SkinEntry* s : table->skins)
        if (s->name == name) return s;
    return nullptr;
}

SkinInstance* skin_instance_new(const SkinEntry* entry) {
    if (entry == nullptr) return nullptr;
    auto* skin = new SkinInstance;
    skin->name = entry->name;
    skin->textures = entry->textures;
    // Every shared texture is counted once more for this instance; skin_instance_release takes the
    // same counts back.
    for (TextureEntry* t : skin->textures) ++t->refs;
    return skin;
}

void skin_instance_release(SkinInstance* skin) {
    if (skin == nullptr) return;
    for (TextureEntry* t : skin->textures) texture_entry_release(t);
    delete skin;
}

SkinInstance* skin_for_tree(const SkinTable* table, std::int32_t index, qcls::Node* tree) {
    if (table == nullptr || index < 0 || static_cast<std::size_t>(index) >= table->skins.size())
        return nullptr;
    SkinInstance* skin = skin_instance_new(table->skins[static_cast<std::size_t>(index)]);
    // With the same list as old and new, a material whose slot carries an entry's name or
    // alternate gets the texture that entry loads.
    switch_tree(tree, skin->textures, skin->textures);
    return skin;
}

bool skin_apply(SkinInstance*& skin, qcls::Node* tree0, qcls::Node* tree1, const SkinEntry* entry) {
    if (skin == nullptr) return false;
    // The new instance is made before the old one is released. The old names are needed to match
    // both trees, and a texture used by both skins never loses its last count in between. A null
    // entry leaves the current skin in place.
    SkinInstance* fresh = skin_instance_new(entry);
    if (fresh == nullptr) return false;
    switch_tree(tree0, skin->textures, fresh->textures);
    switch_tree(tree1, skin->textures, fresh->textures);
    SkinInstance* old = skin;
    skin = fresh;
    skin_instance_release(old);
    return true;
}

void skin_apply_default(const SkinTable* table, qcls::Node* tree) {
    if (table == nullptr || table->skins.empty()) return;
    const SkinEntry* base = table->skins[0];
    each_material(tree, [&](qmod::Material& m) {
        // The texture group named "mech": the chassis textures' load group.
        if (m.texture == nullptr) return;
        char buffer[24];
        const char* name = slot_name(&m, buffer);
        for (TextureEntry* t : base->textures) {
            if (!t->has_name || t->name != name) continue;
            // An entry not yet loaded, whose alternate equals its name, takes over the slot
            // already on the material without a lookup. Otherwise the entry is loaded by its
            // alternate and the material is pointed at the result.
            if (t->image_or_slot == nullptr && t->name == t->alternate) {
                t->image_or_slot = m.texture;
                t->is_image = 0;
            } else {
                texture_entry_load(t, true, true);
                m.texture = slot_of(t);
            }
            break;
        }
    });
}

bool texture_entry_load(TextureEntry* e, bool slot_mode, bool use_alternate) {
    if (e == nullptr) return false;
    // The first successful load decides whether the entry holds a slot or an image; a later call
    // in the other mode returns true and changes nothing.
    if (e->image_or_slot != nullptr) return true;
    if (!e->has_name) return false;
    bool alternate = use_alternate;
    if (g_desert.short_name.empty() && g_desert.long_name.empty()) {
        if (!g_desert_told) {
            g_desert_told = true;
            std::fputs("kv3: skins: the desert-scheme texture names are not set; their rule is not applied\n",
                       stderr);
        }
    } else if (e->name == g_desert.short_name ||
               (small_fixes_switch() && e->name == g_desert.long_name &&
                qimg::find_texture(g_desert.long_name.c_str()) == nullptr)) {
        // These names use the alternate even when the caller did not ask for it. The long name
        // does so only with the small fixes on and no texture of that name in the table.
        alternate = true;
    }
    const std::string& name = alternate ? e->alternate : e->name;
    if (alternate) {
        if (slot_mode) {
            e->image_or_slot = qimg::find_texture(name.c_str());
            e->is_image = 0;
        } else {
            e->image_or_slot = qimg::library_get(name.c_str());
            e->is_image = 1;
        }
    } else if (!slot_mode) {
        e->image_or_slot = qimg::library_get(name.c_str());
        e->is_image = 1;
    }
    if (slot_mode && e->image_or_slot == nullptr) {
        qimg::TextureTable& table = qimg::texture_slots();
        // Reached in slot mode when the alternate was not found or the plain name is wanted. The
        // table's current group is changed only for this one call and then put back, so textures
        // added later by others keep their own group.
        const std::int32_t group = table.current_group;
        table.current_group = kMechTextureGroup;
        e->image_or_slot = qimg::find_or_add_texture(name.c_str());
        table.current_group = group;
        e->is_image = 0;
    }
    return e->image_or_slot != nullptr;
}

void texture_entry_free(TextureEntry* e) {
    if (e == nullptr) return;
    // Texture slots belong to the texture table, which a mission's end clears;
    // only an image of the image library is the entry's to give back.
    if (e->is_image && e->owns_image && e->image_or_slot != nullptr)
        qimg::library_free(static_cast<qimg::Image*>(e->image_or_slot));
    auto& all = texture_entries();
    // The entry must leave the global list before it is deleted, or the list would keep a dangling
    // pointer.
    all.erase(std::remove(all.begin(), all.end(), e), all.end());
    delete e;
}

void texture_entry_release(TextureEntry* e) {
    if (e == nullptr) return;
    // The entry may be gone after this call, so the caller must drop its pointer.
    if (--e->refs <= 0) texture_entry_free(e);
}

std::int32_t damage_stamp(SkinInstance*, void*) {
    return 0;
}

SkinTable* definition_skins(MechDefinition* definition) {
    if (definition == nullptr) return nullptr;
    if (!definition->skins_read) {
        // Set before the read, so a definition without usable skins is read once and gives null
        // from then on. The table is held as a void pointer whose deleter calls skin_table_free,
        // which also lowers the table count.
        definition->skins_read = true;
        if (SkinTable* table = skin_table_read(definition->tree))
            definition->skins =
                std::shared_ptr<void>(table, [](void* p) { skin_table_free(static_cast<SkinTable*>(p)); });
    }
    return static_cast<SkinTable*>(definition->skins.get());
}

void watch_index_set(std::int32_t index) {
    g_watch_index = index;
}
void watch_set(void* pointer) {
    // An index outside 0..2 drops the pointer, yet the flag is still raised; once raised it stays
    // so.
    if (g_watch_index >= 0 && g_watch_index <= 2) g_watched[g_watch_index] = pointer;
    g_watch_flag = true;
}
bool watch_flag() {
    return g_watch_flag;
}
bool is_watched(const void* pointer) {
    // Unused slots hold null, so without this test a null pointer would count as watched.
    return pointer != nullptr &&
           (g_watched[0] == pointer || g_watched[1] == pointer || g_watched[2] == pointer);
}

}  // namespace korv3
