/*
 * Reads model trees and materials out of an archive entry, or out of a mod's JSON converted to the
 * same layout, and hands out shared trees. A request copies the entry into a bounded reader,
 * builds the nodes and models recursively, checks the polygons' material indices and only then
 * swaps those indices for material pointers. Opening publishes the global library before the
 * archive is opened, because the materials callback recognises the archive by its address. Trees
 * belong to the library and go when it is closed or another is opened. A separate cache at the end
 * serves the mod check and leaves the open library alone.
 */
#include "korv3/mech/mechlib.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "draxel/qclass/cls_mechlib_json.h"
#include "draxel/qclass/entry_temp_file.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qreader/entries.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/mech_tables.h"

namespace korv3 {

namespace {

#define KV3_HOOK_TABLE "korv3/mech/mech_lib_hooks.def"
#include "draxel/qgame/hook_table.inc"
static_assert(kOperationCount == 2, "the mech library hooks have two operations after the report");

// Both are constant-initialized, so the hooks already stand when the dynamic initializers of other
// sources run.
constinit MechLibHooks g_default_hooks;
constinit qgame::HookSlot<MechLibHooks> g_hooks{&g_default_hooks};

// The sole owner of the open library, null while none is open. Resetting it deletes the trees it
// handed out, so node pointers taken from it must not outlive it.
std::unique_ptr<MechLibrary> g_library;

// Indexed by equipment kind, in step with g_equipment_sounds. Kind 0 has no name, so the loop that
// looks the names up starts at 1.
constexpr const char* kEquipmentSounds[16] = {
    nullptr,           "snd_equip_ams",    "snd_equip_bap",    "snd_equip_case",
    "snd_equip_c3",    "snd_equip_ecm",    "snd_equip_engine", "snd_equip_fcs",
    "snd_equip_gyro",  "snd_equip_masc",   "snd_equip_sink",   "snd_equip_dsink",
    "snd_equip_jjets", "snd_equip_sensor", "snd_equip_tag",    "snd_equip_tc"};
// Indexed by weapon kind, with 0 again nameless. Kind 14 shares its sound name with equipment kind
// 14.
constexpr const char* kWeaponSounds[15] = {
    nullptr,          "snd_wep_ac",         "snd_wep_erlaser", "snd_wep_erppc",  "snd_wep_gaussrifle",
    "snd_wep_flamer", "snd_wep_laser",      "snd_wep_lrm",     "snd_wep_mgun",   "snd_wep_narc",
    "snd_wep_ppc",    "snd_wep_pulselaser", "snd_wep_srm",     "snd_wep_streak", "snd_equip_tag"};
// What the sound hook returned for each kind; 0 stands for no sound and is also the answer for a
// kind out of range.
std::uint32_t g_equipment_sounds[16] = {};
std::uint32_t g_weapon_sounds[15] = {};

// Puts a little-endian word together byte by byte, so neither alignment nor the host's byte order
// matters: 10 01 00 00 gives 0x110, or 272. Each byte is widened to unsigned before its shift,
// since a top byte of 0x80 or more would not fit a signed int.
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

const char* path_or_default(const MechLibrary& library) {
    return library.path.empty() ? "mechlib" : library.path.c_str();
}

// Compares the whole text, so the same source with a different message still prints. The result
// tells whether it was printed this time.
bool print_once(const std::string& text) {
    auto& printed = mechlib_printed();
    if (std::find(printed.begin(), printed.end(), text) != printed.end()) return false;
    printed.push_back(text);
    std::fputs(text.c_str(), stderr);
    return true;
}

// Reads one polygon's lists; a bad index sets broken and the data stays.
void polygon_lists_read(MechlibReader& reader, qmod::Model& m, qmod::Polygon& p,
                        const std::uint32_t words[9]) {
    // The lists follow in a fixed order: vertex indices, normal indices, texture coordinates,
    // colours. Words 3, 4 and 5 only tell by being nonzero that a list is present. With k = 4 and
    // all lists there, 16 + 16 + 32 + 48 = 112 bytes are taken; skipping a list wrongly would
    // shift all that follows.
    const std::uint32_t k = words[0] & qmod::kPolyCountMask;
    // At least one element is allocated, so a polygon with a count of 0 still has non-null arrays.
    p.vertex_indices = new std::uint32_t[k ? k : 1]{};
    p.work = new std::uint32_t[k ? k : 1]{};
    for (std::uint32_t i = 0; i < k && !reader.broken; ++i) {
        p.vertex_indices[i] = reader.u32();
        if (p.vertex_indices[i] >= static_cast<std::uint32_t>(m.vertex_count)) reader.broken = true;
    }
    // Normals need both the flag and the word; with only one of them set no bytes are consumed.
    if ((words[0] & qmod::kPolyNormals) != 0 && words[3] != 0 && !reader.broken) {
        p.normal_indices = new std::uint32_t[k ? k : 1]{};
        for (std::uint32_t i = 0; i < k && !reader.broken; ++i) {
            p.normal_indices[i] = reader.u32();
            if (p.normal_indices[i] >= static_cast<std::uint32_t>(m.normal_count)) reader.broken = true;
        }
    }
    if (words[4] != 0 && !reader.broken) {
        p.texcoords = new float[2 * (k ? k : 1)]{};
        reader.read(p.texcoords, sizeof(float) * 2 * k);
    }
    if (words[5] != 0 && !reader.broken) {
        p.colours = new float[3 * (k ? k : 1)]{};
        reader.read(p.colours, sizeof(float) * 3 * k);
    } else if (!reader.broken) {
        // A polygon without vertex colours is white, as a built model's is:
        // a textured polygon takes its vertices' colours where the lights
        // leave it unshaded, and without them it was drawn black.
        p.colours = new float[3 * (k ? k : 1)];
        std::fill(p.colours, p.colours + 3 * (k ? k : 1), 255.0f);
    }
}

// Relies on `zone` still holding the material index from the file, so it has to run before
// resolve_tree. With an empty material list a single polygon is enough to fail the tree, as even
// index 0 is not below 0.
bool tree_indices_ok(const qcls::Node* node, std::size_t count) {
    if (node == nullptr) return true;
    if (const qmod::Model* m = node->model; m != nullptr && m->polygons != nullptr) {
        for (std::int32_t i = 0; i < m->polygon_count; ++i) {
            if (m->polygons[i].zone >= count) return false;
        }
    }
    for (std::int32_t i = 0; node->children != nullptr && i < node->child_count; ++i) {
        if (!tree_indices_ok(node->children[i], count)) return false;
    }
    return true;
}

// Indexes the materials without a test, so tree_indices_ok must have passed with this same list.
// It runs once per tree: it sets `zone` to 0, and a second run would give all polygons the first
// material.
void resolve_tree(std::vector<MechlibMaterial>& materials, qcls::Node* node) {
    if (node == nullptr) return;
    if (qmod::Model* m = node->model; m != nullptr && m->polygons != nullptr) {
        for (std::int32_t i = 0; i < m->polygon_count; ++i) {
            qmod::Polygon& p = m->polygons[i];
            p.material = material_resolve(materials[p.zone]);
            p.zone = 0;
        }
    }
    for (std::int32_t i = 0; node->children != nullptr && i < node->child_count; ++i)
        resolve_tree(materials, node->children[i]);
}

// Positions a reader on an entry of the archive, or on a mod's converted bytes
// kept in `temp`. False when the archive has no such entry.
bool open_entry(MechLibrary& library, const char* name, std::unique_ptr<EntryTempFile>& temp,
                MechlibReader& reader) {
    std::string bytes;
    // A mod's entry is tried first. When none applies, or the mod's file does not convert, the
    // archive's own entry is read below.
    if (mechlib_mod_entry(library, name, bytes)) {
        temp = std::make_unique<EntryTempFile>(bytes);
        if (temp->file == nullptr) return false;
        // Differs from the old game: a mod's converted bytes are read under the
        // same bound as the archive's entries.
        reader.bind(temp->file, static_cast<long>(bytes.size()));
        return true;
    }
    const std::int32_t index = library.archive.find_entry(name);
    if (index < 0) return false;
    std::uint32_t size = 0;
    std::FILE* f = library.archive.seek_entry(index, &size);
    if (f == nullptr) return false;
    // The bound is a place in the whole file, not a length: an entry of 500 bytes starting at 2000
    // ends at 2500.
    reader.bind(f, std::ftell(f) + static_cast<long>(size));
    return true;
}

bool read_materials_from_archive(qutl::Archive& archive) {
    // The service passes only an archive, so the library is recognised by its member's address; an
    // archive other than the open library's is refused.
    if (g_library == nullptr || &g_library->archive != &archive) return false;
    return mechlib_materials_load(*g_library);
}

}  // namespace

// Expands the hook list into the default bodies. Rows of the KV3_HOOK_OWN kind expand to nothing
// here, so they get no body from this block.
KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(MechLibHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/mech/mech_lib_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
KV3_HOOK_DEFAULTS_END

void set_mech_lib_hooks(MechLibHooks* hooks) {
    g_hooks.install(hooks);
}
MechLibHooks* mech_lib_hooks() {
    return g_hooks.get();
}

// ---- The reading bound.

void MechlibReader::bind(std::FILE* f, long entry_end) {
    // Resets all state, so a reader can be bound again. After this the file itself is not read any
    // more: reads come from `bytes`, and moving the archive's file position elsewhere does not
    // disturb a reader in use.
    file = f;
    broken = false;
    depth = 0;
    bytes.clear();
    at = 0;
    first = std::ftell(f);
    std::fseek(f, 0, SEEK_END);
    const long file_end = std::ftell(f);
    std::fseek(f, first, SEEK_SET);
    end = entry_end >= 0 ? entry_end : file_end;
    // A bound past the file's end holds only what the file has.
    const long last = std::min(end, file_end);
    // With nothing to read `bytes` stays empty, and the first read of one byte or more sets
    // broken.
    if (first < 0 || last <= first) return;
    bytes.resize(static_cast<std::size_t>(last - first));
    // The second resize trims the buffer to what fread delivered, so a short read shows up later
    // as a failed read and not as zero bytes taken for data.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
}

bool MechlibReader::has(std::uint64_t size) {
    // Broken is sticky: once set, each later check fails too. Callers may therefore make several
    // reads in a row and test broken once at the end.
    if (broken || file == nullptr) {
        broken = true;
        return false;
    }
    const long here = tell();
    // The remaining length is compared with the size, instead of adding the size to the place, so
    // a huge size cannot wrap around and pass.
    if (first < 0 || here > end || static_cast<std::uint64_t>(end - here) < size) {
        broken = true;
        return false;
    }
    return true;
}

bool MechlibReader::read(void* out, std::size_t size) {
    if (size == 0) return !broken;
    // Past the bytes read at bind lies the end of the file (or a failed read).
    if (!has(size) || bytes.size() - at < size) {
        broken = true;
        // Zeroing the output gives callers a defined value on failure; u32 then returns 0.
        std::memset(out, 0, size);
        return false;
    }
    std::memcpy(out, bytes.data() + at, size);
    at += size;
    return true;
}

std::uint32_t MechlibReader::u32() {
    std::uint8_t b[4];
    read(b, 4);
    return le32(b);
}

void MechlibReader::seek(long place) {
    // Clamped to the bytes held, so `at` stays a valid index. With first = 1000 and 1352 bytes
    // held, place 1208 gives at = 208. A seek does not clear broken.
    at = static_cast<std::size_t>(std::clamp(place - first, 0L, static_cast<long>(bytes.size())));
}

MechLibrary::~MechLibrary() {
    // The trees go first, while the archive is still there, and they are the trees mechlib_model
    // put on the list.
    for (qcls::Node* tree : trees) mechlib_tree_free(tree);
    archive.destroy();
}

// ---- Pieces.

bool mechlib_material_read(MechlibReader& reader, MechlibMaterial& out) {
    out = MechlibMaterial{};
    if (!reader.read(out.record.data(), out.record.size())) return false;
    // The word at offset 16 only tells whether a name follows the record, as a length and then the
    // characters. Its value means nothing in this process, so it is cleared once tested.
    if (le32(out.record.data() + 16) != 0) {
        std::memset(out.record.data() + 16, 0, 4);
        const std::uint32_t length = reader.u32();
        // The length is tested before the string grows, so a damaged length cannot ask for more
        // memory than the entry has bytes.
        if (reader.broken || !reader.has(length)) return false;
        out.texture_name.resize(length);
        if (!reader.read(out.texture_name.data(), length)) return false;
        // The name ends at its first NUL, as the old text did.
        out.texture_name.resize(std::strlen(out.texture_name.c_str()));
        out.has_name = true;
    }
    return true;
}

bool mechlib_materials_read(MechlibReader& reader, std::vector<MechlibMaterial>& out) {
    out.clear();
    const std::uint32_t count = reader.u32();
    // Differs from the old game: the count times the record size is worked out
    // in 64 bits and a count that is negative as a signed word is broken.
    if (!reader.broken && static_cast<std::int32_t>(count) < 0) reader.broken = true;
    // Only a lower bound, since names add to it: 3 materials need at least 120 bytes. The result
    // is dropped because has() sets broken itself, and the loop then does not start.
    if (!reader.broken) reader.has(std::uint64_t{count} * kMechlibMaterialBytes);
    for (std::uint32_t i = 0; i < count && !reader.broken; ++i) {
        MechlibMaterial m;
        if (!mechlib_material_read(reader, m)) break;
        out.push_back(std::move(m));
    }
    if (reader.broken) {
        out.clear();
        return false;
    }
    return true;
}

// Null means that not even the head could be read. Any later failure returns the partly filled
// model with the reader broken, and the caller has to give that model back to the pool.
qmod::Model* mechlib_model_data_read(MechlibReader& reader) {
    std::uint8_t head[kMechlibModelHeadBytes];
    if (!reader.read(head, sizeof head)) return nullptr;
    qmod::Model* m = qmod::model_alloc();
    // The head overwrites the start of the pooled model, so the fields that describe its use in
    // this process are set again right after.
    std::memcpy(m, head, sizeof head);
    m->parent_count = 0;
    // The library's models carry no lights; the word is not trusted.
    m->light_count = 0;
    m->free_link = -1;
    if (m->polygon_count < 0 || m->vertex_count < 0 || m->normal_count < 0 || m->morph_count < 0 ||
        (m->morph_count > 0 && m->morph_count > m->vertex_count) ||
        !reader.has(std::uint64_t(static_cast<std::uint32_t>(m->polygon_count)) * qmod::kPolygonFileBytes)) {
        reader.broken = true;
        // The counts are zeroed together so that no later loop trusts one of them for arrays that
        // were not read.
        m->polygon_count = m->vertex_count = m->normal_count = m->morph_count = 0;
        return m;
    }
    // Each element is three floats, 12 bytes: 100 vertices take 1200 bytes and 300 floats. The
    // bytes are checked before the allocation, which keeps a false count from reserving memory.
    auto floats = [&](float*& to, std::int32_t n) {
        if (n <= 0 || reader.broken) return;
        if (!reader.has(std::uint64_t(static_cast<std::uint32_t>(n)) * 12)) return;
        to = new float[static_cast<std::size_t>(n) * 3]{};
        reader.read(to, static_cast<std::size_t>(n) * 12);
    };
    floats(m->points, m->vertex_count);
    floats(m->normals, m->normal_count);
    floats(m->morphs, m->morph_count);
    if (reader.broken) return m;
    const auto pc = static_cast<std::size_t>(m->polygon_count);
    // All polygon records come first and the lists of all polygons after them, so the nine words
    // of each record are kept for the second pass.
    std::vector<std::array<std::uint32_t, 9>> words(pc);
    if (pc > 0) m->polygons = new qmod::Polygon[pc]{};
    for (std::size_t i = 0; i < pc && !reader.broken; ++i) {
        std::uint8_t raw[qmod::kPolygonFileBytes];
        reader.read(raw, sizeof raw);
        for (int w = 0; w < 9; ++w) words[i][static_cast<std::size_t>(w)] = le32(raw + 4 * w);
        qmod::Polygon& p = m->polygons[i];
        p.flags = words[i][0];
        p.priority = static_cast<std::int32_t>(words[i][1]);
        // The material index waits in `zone` until the tree is whole.
        p.zone = words[i][7];
        p.extra = words[i][8];
    }
    for (std::size_t i = 0; i < pc && !reader.broken; ++i)
        polygon_lists_read(reader, *m, m->polygons[i], words[i].data());
    return m;
}

// Takes 208 bytes of node head, then 144 of object data. A head of another class breaks the
// reader, since only the object3d layout is known here.
qcls::Node* mechlib_node_read(MechlibReader& reader, qcls::Node* parent) {
    std::uint8_t head[kMechlibNodeHeadBytes];
    if (!reader.read(head, sizeof head)) return nullptr;
    if (le32(head + 52) != qcls::kClassObject3d) {
        reader.broken = true;
        return nullptr;
    }
    qcls::Node* node = qcls::object3d_create();
    if (node == nullptr) {
        reader.broken = true;
        return nullptr;
    }
    auto* data = qcls::object3d_data(node);
    std::uint8_t object[kMechlibObjectBytes];
    reader.read(object, sizeof object);
    std::memcpy(data, object, sizeof object);
    // The created node's low two flag bits and its index belong to the node pool, so they are
    // saved across the copy of the head. File flags 0x1F with low bits 1 give 0x1C | 1 = 0x1D.
    const std::uint32_t low_flags = node->flags & 3u;
    const std::int32_t index = node->index;
    std::memcpy(node, head, sizeof head);
    node->flags = (node->flags & ~3u) | low_flags;
    // The name comes from the file and may fill its field without a terminator.
    node->name[qcls::kNameSize - 1] = '\0';
    node->index = index;
    // Parent and child links in the file are words from another address space; kept, they would be
    // followed as pointers.
    node->parent_count = 0;
    node->parent_array_ptr = 0;
    node->parents = nullptr;
    // The model word and the child count are read by the tree reader from the
    // head; the node itself starts with neither.
    node->child_count = 0;
    node->child_array_ptr = 0;
    node->children = nullptr;
    node->data_ptr = 0;
    // Attached at once, before its model and children are read, so that freeing the root after a
    // failure also reaches the nodes read so far.
    if (parent != nullptr) qcls::object3d_add_child(parent, node);
    return node;
}

// Reads a node, its model and then its children depth first. A non-null result can still be a
// partial tree: the caller must test broken and free it. Each way out takes back the depth it
// added.
qcls::Node* mechlib_tree_read(MechlibReader& reader, qcls::Node* parent) {
    reader.depth += 1;
    const long start = reader.tell();
    // The root counts as depth 1, so 64 levels pass and the 65th breaks the reader. The limit also
    // bounds the recursion's use of the stack.
    if (!reader.has(kMechlibNodeBytes) || reader.depth > kMechlibMaxDepth) {
        reader.broken = true;
        reader.depth -= 1;
        return nullptr;
    }
    std::uint8_t head[kMechlibNodeHeadBytes];
    // The tree reader needs the model word and the child count of the head.
    reader.read(head, sizeof head);
    // Goes back so that mechlib_node_read can take the same head again; it clears the child count
    // in the node, which is why this copy is kept.
    reader.seek(start);
    qcls::Node* node = mechlib_node_read(reader, parent);
    if (node == nullptr) {
        reader.depth -= 1;
        return nullptr;
    }
    // A nonzero word at offset 60 says that a model follows the node directly, ahead of its
    // children.
    if (le32(head + 60) != 0) {
        qmod::Model* model = mechlib_model_data_read(reader);
        // A model cut short is not given to its node (its bounds would be
        // taken from what was never read); it goes back to the pool at once.
        if (model != nullptr && reader.broken)
            qmod::model_free(model);
        else if (model != nullptr)
            qcls::node_set_model(node, model);
    }
    const std::int32_t children = static_cast<std::int32_t>(le32(head + 92));
    // Each child takes at least 352 bytes, so a count of 10 needs 3520 left. A false count fails
    // here at once and not after a long run of reads.
    if (!reader.broken && (children < 0 || !reader.has(std::uint64_t(static_cast<std::uint32_t>(children)) *
                                                       kMechlibNodeBytes)))
        reader.broken = true;
    // The returned child is not needed: it has attached itself to `node`, and a failure ends the
    // loop through broken.
    for (std::int32_t i = 0; i < children && !reader.broken; ++i) mechlib_tree_read(reader, node);
    reader.depth -= 1;
    return node;
}

bool mechlib_tree_indices_ok(const qcls::Node* root, std::size_t material_count) {
    return tree_indices_ok(root, material_count);
}

// Accepts null, so failure paths may call it without a test.
void mechlib_tree_free(qcls::Node* root) {
    if (root == nullptr) return;
    // The models first, each taken off its node (the last user gives it back
    // to the pool), so that none is left behind whatever the nodes' deletion
    // does.
    std::vector<qcls::Node*> stack{root};
    while (!stack.empty()) {
        qcls::Node* n = stack.back();
        stack.pop_back();
        qcls::node_clear_model(n);
        for (std::int32_t i = 0; n->children != nullptr && i < n->child_count; ++i)
            stack.push_back(n->children[i]);
    }
    // A root that still hangs under a parent is not deleted, though its models have been taken off
    // by then.
    if (root->parent_count == 0) qcls::node_delete_tree(root);
}

qcls::Node* mechlib_tree_from_encoded(const std::vector<std::uint8_t>& materials,
                                      const std::vector<std::uint8_t>& model, std::string& error) {
    std::vector<MechlibMaterial> read;
    {
        EntryTempFile temp(materials.data(), materials.size());
        MechlibReader reader;
        // The count is widened to 64 bits, so the product in the test below cannot wrap. Fewer
        // than 4 bytes hold no count and are refused there too.
        const std::uint64_t count = materials.size() >= 4 ? le32(materials.data()) : 0;
        if (temp.file == nullptr || materials.size() < 4 || materials.size() < count * kMechlibMaterialBytes + 4) {
            error = "its materials do not read";
            return nullptr;
        }
        reader.bind(temp.file, static_cast<long>(materials.size()));
        if (!mechlib_materials_read(reader, read)) {
            error = "its materials do not read";
            return nullptr;
        }
    }
    qcls::Node* root = nullptr;
    {
        EntryTempFile temp(model.data(), model.size());
        MechlibReader reader;
        if (temp.file != nullptr) {
            reader.bind(temp.file, static_cast<long>(model.size()));
            root = mechlib_tree_read(reader, nullptr);
            if (reader.broken) {
                mechlib_tree_free(root);
                root = nullptr;
            }
        }
    }
    if (root == nullptr) {
        error = "its tree does not read";
        return nullptr;
    }
    // Has to come before resolve_tree, which uses the indices unchecked.
    if (!tree_indices_ok(root, read.size())) {
        mechlib_tree_free(root);
        error = "a polygon names a material its list lacks";
        return nullptr;
    }
    // The list `read` dies with this call; the polygons keep only the material pointers, not
    // references into it.
    resolve_tree(read, root);
    return root;
}

// ---- The library.

std::vector<std::string>& mechlib_printed() {
    static std::vector<std::string> printed;
    return printed;
}

bool mechlib_materials_load(MechLibrary& library) {
    std::unique_ptr<EntryTempFile> temp;
    MechlibReader reader;
    bool broken = !open_entry(library, "materials", temp, reader);
    std::vector<MechlibMaterial> read;
    if (!broken) broken = !mechlib_materials_read(reader, read);
    if (broken) {
        std::fprintf(stderr,
                     "kv3: %s: its materials are broken (a count or a name past the entry's end), not read\n",
                     path_or_default(library));
        library.materials.clear();
        return false;
    }
    // Replaced only after the whole entry has read. After a failure the list is empty, so a model
    // with any polygon is refused later by the index test.
    library.materials = std::move(read);
    return true;
}

// Returns a tree the library owns: callers share it and must not free it. A failed entry is not
// remembered, so the next request reads and reports it again.
qcls::Node* mechlib_model(MechLibrary& library, const char* name) {
    if (name == nullptr) return nullptr;
    for (qcls::Node* tree : library.trees) {
        // The match is on the root node's own name as read from the entry, over at most kNameSize
        // characters.
        if (std::strncmp(tree->name, name, qcls::kNameSize) == 0) return tree;
    }
    std::unique_ptr<EntryTempFile> temp;
    MechlibReader reader;
    if (!open_entry(library, name, temp, reader)) return nullptr;
    qcls::Node* root = mechlib_tree_read(reader, nullptr);
    bool bad = reader.broken || root == nullptr;
    if (!bad) bad = !tree_indices_ok(root, library.materials.size());
    if (bad) {
        std::fprintf(
            stderr,
            "kv3: %s: its model %s is broken (a count, class, depth or index it cannot hold), not read\n",
            path_or_default(library), name);
        mechlib_tree_free(root);
        return nullptr;
    }
    resolve_tree(library.materials, root);
    qcls::mechlib_edge_maps(root);
    library.trees.push_back(root);
    return root;
}

bool mechlib_mod_entry(const MechLibrary& library, const char* name, std::string& bytes) {
    const qrdr::ModSources& mods = qrdr::mod_sources();
    if (mods.mod_count == nullptr || mods.read_mod_file_or_zip == nullptr) return false;
    // For "qbd\mechlib.qbd" the folder becomes "qbd/" and the base "mechlib"; the entry
    // "materials" is then sought as "materials.json".
    std::string path = library.path;
    std::replace(path.begin(), path.end(), '\\', '/');
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (const std::size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
    const std::string file = std::string(name) + ".json";
    const std::string archive_path = library.path.empty() ? std::string("mechlib") : library.path;
    const int count = mods.mod_count();
    // Mods are asked in rising order and the first with an answer decides. A positive result is a
    // file that was read, 0 means the mod has none, and a negative one is a failure with its
    // message.
    for (int n = 0; n < count; ++n) {
        std::string text, source, message;
        const int found = mods.read_mod_file_or_zip(n, folder, base, file, text, source, message);
        if (found > 0) {
            std::vector<std::uint8_t> converted;
            std::string error;
            const bool ok = std::strcmp(name, "materials") == 0
                                ? qcls::mechlib_materials_from_json(text, converted, error)
                                : qcls::mechlib_model_from_json(text, converted, error);
            if (ok) {
                print_once("kv3: mod: " + source + " instead of " + archive_path + "'s entry\n");
                bytes.assign(converted.begin(), converted.end());
                return true;
            }
            message = error;
        }
        if (found != 0) {
            print_once("kv3: mod: " + source + ": " + message + "; " + archive_path +
                       "'s entry read instead\n");
            // A file that fails to read or convert ends the search: the archive's entry is used,
            // not a later mod's file.
            return false;
        }
        // A mod that brings the whole archive also ends the search, so single entries of later
        // mods do not mix with it.
        if (mods.mod_path_in != nullptr && !mods.mod_path_in(n, folder + base + ".qbd").empty()) return false;
    }
    return false;
}

qmod::Material* material_resolve(MechlibMaterial& entry) {
    // Many polygons may name one material; after the first the stored pointer is returned, as the
    // record has been wiped by then.
    if (entry.resolved) return entry.material;
    if (entry.has_name && entry.slot == nullptr)
        entry.slot = qimg::find_or_add_texture(entry.texture_name.c_str());
    qmod::Material d{};
    qmod::material_defaults(&d);
    const std::uint8_t* r = entry.record.data();
    // Record layout in bytes: 0 alpha, 1 flags, 2 the 16-bit colour, 4 to 15 three colour words,
    // 16 the name word, 20 the texture index, 24 to 35 three floats, 36 the soil, 40 in all.
    d.alpha = r[0];
    d.flags = r[1];
    std::memcpy(&d.rgb16, r + 2, 2);
    std::memcpy(d.rgb, r + 4, 12);
    // Without a texture name the old record's pointer word has nothing to
    // point at here; the material then has no texture.
    d.texture = entry.slot;
    std::memcpy(&d.texture_index, r + 20, 4);
    std::memcpy(d.floats, r + 24, 12);
    std::memcpy(&d.soil, r + 36, 4);
    d.cycle = nullptr;
    entry.material = qmod::material_find_or_add(&d);
    // On failure the record and the texture slot stay, so a later call can try again. The polygon
    // gets a null material meanwhile.
    if (entry.material != nullptr) {
        entry.resolved = true;
        entry.record.fill(0);
    }
    return entry.material;
}

namespace {
const char* g_refusal = nullptr;
}  // namespace

const char* mechlib_refusal() {
    return g_refusal;
}

bool mechlib_open_path(const char* path) {
    g_refusal = nullptr;
    // The previous library goes before the new one is opened, even when the new one is then
    // refused; trees taken from it are gone from here on.
    g_library.reset();
    auto library = std::make_unique<MechLibrary>();
    library->path = path != nullptr ? path : "";
    MechLibrary* raw = library.get();
    // Published before the archive opens, because read_materials_from_archive compares against
    // g_library and would refuse the archive otherwise.
    g_library = std::move(library);
    // The current services are copied, changed in one member and put back, so the others stay as
    // installed.
    qcls::MechlibServices services = qcls::mechlib_services();
    services.read_materials = read_materials_from_archive;
    qcls::set_mechlib_services(services);
    if (!qcls::mechlib_archive_open(raw->archive, path)) {
        // Taken before the reset below, which destroys the archive that `raw` points to.
        g_refusal = raw->archive.refusal != nullptr ? raw->archive.refusal
                                                    : "is no mech library (its version and format are not 27 and 1)";
        g_library.reset();
        return false;
    }
    MechLibHooks* hooks = mech_lib_hooks();
    for (int i = 1; i < 16; ++i) g_equipment_sounds[i] = hooks->sound_by_name(kEquipmentSounds[i]);
    for (int i = 1; i < 15; ++i) g_weapon_sounds[i] = hooks->sound_by_name(kWeaponSounds[i]);
    return true;
}

bool mechlib_open() {
    return mechlib_open_path(kMechlibPath);
}

bool mechlib_close() {
    // Trees and sound numbers are dropped together, so the sound lookups answer 0 until the next
    // successful open. Calling this with no library open does no harm, and the result is true
    // either way.
    g_library.reset();
    free_mech_definitions();
    std::fill(std::begin(g_equipment_sounds), std::end(g_equipment_sounds), 0u);
    std::fill(std::begin(g_weapon_sounds), std::end(g_weapon_sounds), 0u);
    return true;
}

void mechlib_release() {
    mechlib_close();
}

void mechlib_free() {
    mech_data_free_all();
}

MechLibrary* mechlib() {
    return g_library.get();
}

namespace {
qcls::Node* chassis_tree(const std::string& name) {
    if (g_library == nullptr) return nullptr;
    qimg::TextureTable& table = qimg::texture_slots();
    // New texture slots take the table's current group, so it is switched for the read and
    // restored straight after, whether or not a tree came back.
    const std::int32_t group = table.current_group;
    table.current_group = kMechTextureGroup;
    const std::size_t before = g_library->trees.size();
    qcls::Node* tree = mechlib_model(*g_library, name.c_str());
    table.current_group = group;
    // The library's list grows only when a tree was really read. A tree found in the list needs no
    // new textures, so the group is not loaded again.
    if (tree != nullptr && g_library->trees.size() != before)
        mech_lib_hooks()->load_texture_group(kMechTextureGroup);
    return tree;
}
std::string chassis_key(std::int32_t chassis) {
    std::string key = mech_model_key(chassis);
    // Keeps the names within their buffer: "mech_", 63 characters, "_", a number of up to 11
    // characters and ".flt" make 84, well inside 160.
    if (key.size() > 63) key.resize(63);
    return key;
}
}  // namespace

qcls::Node* mech_model(std::int32_t chassis, std::int32_t variant) {
    char name[160];
    // Variant 0 has no number in its name: a key "abc" gives "mech_abc.flt", and variant 2 gives
    // "mech_abc_2.flt".
    if (variant == 0)
        std::snprintf(name, sizeof name, "mech_%s.flt", chassis_key(chassis).c_str());
    else
        std::snprintf(name, sizeof name, "mech_%s_%d.flt", chassis_key(chassis).c_str(), variant);
    return chassis_tree(name);
}

qcls::Node* mech_hud_model(std::int32_t chassis) {
    return chassis_tree("mech_" + chassis_key(chassis) + "_hud.flt");
}

std::uint32_t equipment_sound(std::int32_t kind) {
    return kind >= 0 && kind < 16 ? g_equipment_sounds[kind] : 0;
}
std::uint32_t weapon_sound(std::int32_t kind) {
    return kind >= 0 && kind < 15 ? g_weapon_sounds[kind] : 0;
}

// ---- The mod check's model reader.

namespace {

// The state of the mod check for one archive at a time: which archive, how many materials it has,
// and the trees read from it.
struct CheckedModels {
    const qutl::Archive* archive = nullptr;
    std::size_t materials = 0;
    std::vector<qcls::Node*> trees;
};

CheckedModels& checked_models() {
    static CheckedModels models;
    return models;
}

// Looks in the archive alone and not in the mods, unlike open_entry, so the check judges the
// archive's own data.
bool seek_checked_entry(qutl::Archive& archive, const char* name, MechlibReader& reader) {
    const std::int32_t index = archive.find_entry(name);
    if (index < 0) return false;
    std::uint32_t size = 0;
    std::FILE* f = archive.seek_entry(index, &size);
    if (f == nullptr) return false;
    reader.bind(f, std::ftell(f) + static_cast<long>(size));
    return true;
}

}  // namespace

bool mechlib_check_model(qutl::Archive& archive, const char* name) {
    if (name == nullptr) return false;
    CheckedModels& checked = checked_models();
    if (checked.archive != &archive) {
        // Frees the trees of the archive checked before; the argument plays no part in that.
        mechlib_check_close(archive);
        checked.archive = &archive;
        MechlibReader reader;
        std::vector<MechlibMaterial> materials;
        // If the materials do not read, the count stays 0 and each model with a polygon is
        // refused.
        if (seek_checked_entry(archive, "materials", reader) && mechlib_materials_read(reader, materials))
            checked.materials = materials.size();
    }
    MechlibReader reader;
    if (!seek_checked_entry(archive, name, reader)) return false;
    qcls::Node* root = mechlib_tree_read(reader, nullptr);
    if (reader.broken || root == nullptr || !mechlib_tree_indices_ok(root, checked.materials)) {
        mechlib_tree_free(root);
        return false;
    }
    // Kept with the material indices still in `zone`: the trees are only tested here, not
    // resolved, so they carry no material pointers from this check.
    checked.trees.push_back(root);
    return true;
}

void mechlib_check_close(qutl::Archive&) {
    CheckedModels& checked = checked_models();
    for (qcls::Node* tree : checked.trees) mechlib_tree_free(tree);
    // Forgetting the archive's address matters as well: another archive may later sit at the same
    // address, and its materials must then be counted afresh.
    checked = CheckedModels{};
}

}  // namespace korv3
