#pragma once
// The mech library "qbd\mechlib.qbd": the model trees of every chassis and the
// materials they use. The materials are read once when the library opens,
// each model tree on its first request; every count, class, depth and index
// is tested against the entry's end, so a damaged entry is refused with one
// log line instead of being read past its end. A mounted mod may replace any
// single entry with a JSON form of it. Also the equipment and weapon sound
// tables filled when the library opens. Main thread only.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qgame/hook_form.h"

namespace qcls {
struct Node;
}
namespace qmod {
struct Model;
struct Material;
}  // namespace qmod
namespace qimg {
struct TextureSlot;
}

namespace korv3 {

inline constexpr const char* kMechlibPath = "qbd\\mechlib.qbd";
inline constexpr std::size_t kMechlibMaterialBytes = 40;
inline constexpr std::size_t kMechlibNodeHeadBytes = 208;
inline constexpr std::size_t kMechlibObjectBytes = 144;
inline constexpr std::size_t kMechlibNodeBytes = kMechlibNodeHeadBytes + kMechlibObjectBytes;  // 352
inline constexpr std::size_t kMechlibModelHeadBytes = 92;
inline constexpr std::int32_t kMechlibMaxDepth = 64;
// The texture group new texture slots take while a chassis tree is read.
inline constexpr std::int32_t kMechTextureGroup = 3;

struct MechlibMaterial {
    // The record as read; gone (all zero) once resolved.
    std::array<std::uint8_t, kMechlibMaterialBytes> record{};
    bool resolved = false;
    bool has_name = false;
    std::string texture_name;
    qmod::Material* material = nullptr;
    qimg::TextureSlot* slot = nullptr;
};

// The reading bound of one entry: every read first checks that the bytes it
// needs lie before `end` and that the file has not passed it; a failed check
// sets `broken`, and nothing more is read.
struct MechlibReader {
    std::FILE* file = nullptr;
    // Differs from the old game: a read is always bounded, by the entry's end
    // when one is given, else by the file's end (-1 here means "find it").
    long end = -1;
    bool broken = false;
    std::int32_t depth = 0;

    // The bytes from the file's place at bind up to the end, read once there
    // (a model is read four bytes at a time), and the place in them.
    std::vector<std::uint8_t> bytes;
    long first = 0;
    std::size_t at = 0;

    // Fixes the end from the file when none is given, and reads the bytes.
    void bind(std::FILE* f, long entry_end);
    // Whether `size` more bytes lie before the end; sets broken when not.
    bool has(std::uint64_t size);
    // Reads `size` bytes into `out` or zeros it and sets broken.
    bool read(void* out, std::size_t size);
    std::uint32_t u32();
    // The place in the file, and a return to a place already read.
    long tell() const { return first + static_cast<long>(at); }
    void seek(long place);
};

struct MechLibrary {
    MechLibrary() { archive.init(); }
    ~MechLibrary();
    MechLibrary(const MechLibrary&) = delete;
    MechLibrary& operator=(const MechLibrary&) = delete;

    qutl::Archive archive{};
    std::string path;
    std::vector<MechlibMaterial> materials;
    std::vector<qcls::Node*> trees;
    std::int32_t depth = 0;
};

// ---- The library's hooks: destroy, a sound by name, load the texture slots of
// a group (-1 for all).
class MechLibHooks : public qgame::Unported {
public:
    constexpr MechLibHooks() = default;
#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/mech/mech_lib_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
};
void set_mech_lib_hooks(MechLibHooks* hooks);
MechLibHooks* mech_lib_hooks();

// ---- The library.
bool mechlib_open();
// Why the last mechlib_open found no library: the archive's refusal (a
// sentence that follows the file's name), or null when it found one.
const char* mechlib_refusal();
bool mechlib_close();
// The open library, or null.
MechLibrary* mechlib();
// The same open step over a library record whose archive is given (the tests
// and the mod tools): tests version and format, reads the materials.
bool mechlib_open_path(const char* path);

bool mechlib_materials_load(MechLibrary& library);
qcls::Node* mechlib_model(MechLibrary& library, const char* name);
bool mechlib_mod_entry(const MechLibrary& library, const char* name, std::string& bytes);
qcls::Node* mech_model(std::int32_t chassis, std::int32_t variant);
qcls::Node* mech_hud_model(std::int32_t chassis);
std::uint32_t equipment_sound(std::int32_t kind);
std::uint32_t weapon_sound(std::int32_t kind);
qmod::Material* material_resolve(MechlibMaterial& entry);

// The pieces, read under the reader's bound.
qcls::Node* mechlib_node_read(MechlibReader& reader, qcls::Node* parent);
qcls::Node* mechlib_tree_read(MechlibReader& reader, qcls::Node* parent);
qmod::Model* mechlib_model_data_read(MechlibReader& reader);
bool mechlib_material_read(MechlibReader& reader, MechlibMaterial& out);
// Reads a whole materials entry (count, then the materials); false and
// nothing kept when broken.
bool mechlib_materials_read(MechlibReader& reader, std::vector<MechlibMaterial>& out);
// Tests every polygon's material index against the count, over the tree.
bool mechlib_tree_indices_ok(const qcls::Node* root, std::size_t material_count);
// Deletes a tree read by the reader (its models go back to the pool).
void mechlib_tree_free(qcls::Node* root);
// A tree from mechlib's encoded materials (a count, then the records) and
// encoded model, read under their sizes, every polygon bound to the material
// its index names. Null with the reason in `error` ("its materials do not
// read", "its tree does not read", "a polygon names a material its list
// lacks"); a tree read in part is deleted. The tree is left unattached.
qcls::Node* mechlib_tree_from_encoded(const std::vector<std::uint8_t>& materials,
                                      const std::vector<std::uint8_t>& model, std::string& error);

// The texts already printed for the mods' entries (one per source).
std::vector<std::string>& mechlib_printed();

// The release the engine facade asks for (its slot 177): closes the library.
void mechlib_release();
// The mech module's loaded state the facade frees (its slot 176): every listed
// mech record with the motions it loaded. The library itself stays for
// mechlib_release, which owns it.
void mechlib_free();

// The mod check's reader of a mechlib archive's models (installed at the
// program's start): the model of an entry reads when its tree reads whole
// under the entry's bound and every polygon's material index lies within the
// archive's own materials (read once per archive). The trees read are kept
// until mechlib_check_close frees them.
bool mechlib_check_model(qutl::Archive& archive, const char* name);
void mechlib_check_close(qutl::Archive& archive);

}  // namespace korv3
