#pragma once
// Animation definitions that mounted mods add to a world: the files of a
// mod's qbd/<world>/anim/ and qbd/anim/ folders, one JSON definition each,
// gathered in mount order with their clashes noted, tested against the
// world's nodes and merged into the bytes of the world's anim.qbd. Main thread
// (world load, --build-anim); nothing is kept between calls.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qcls {
struct Node;
}

namespace korv3::anim_defs {

// One definition of an archive: where it lies, its size, its key (empty for
// definition 0).
struct DefSpan {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::string key;
};

struct AnimFileLayout {
    std::uint64_t info_offset = 0;  // 12 + 84·N
    std::uint64_t defs_offset = 0;  // 80 + 84·N
    std::uint64_t defs_end = 0;     // one past the last definition
    std::vector<DefSpan> defs;      // in file order
};

// One accepted definition file: its key, its full path (the label of its
// notes) and the encoded definition.
struct DefFile {
    std::string key;
    std::string path;
    std::string bytes;
};

// The archive's layout; false when its head or a definition does not fit the
// bytes (the layout may then hold part of a list).
bool read_layout(const std::uint8_t* bytes, std::size_t size, AnimFileLayout& layout);

// The definition key of the three names.
std::string def_key(std::string_view name, std::string_view anim_name, std::string_view anim_root_name);

// The archive with the files merged in: a file replaces the first definition
// of its key in place, the others are appended. Empty with `error` ("the
// anim.qbd does not read", "more than 32767 animations") on failure.
std::string merge_defs(std::string_view archive, const std::vector<DefFile>& files, std::string* error);

// The definition files the mounted mods give the world whose archive has the
// game path `game_path` and the bytes `archive`, in the order accepted; every
// file refused adds a line to `notes` (when given).
std::vector<DefFile> mod_def_files(std::string_view game_path, std::string_view archive,
                                   std::vector<std::string>* notes);

// Whether mounted mod n's mod.txt says anim=defs (read afresh each call).
bool mod_is_defs_only(int n);

// The copy of the game path to read when a definitions-only mod's copy comes
// first (the next other mod's, else the game's own); empty when the ordinary
// lookup is right.
std::string anim_file_to_read(std::string_view game_path);

// True when every node the encoded definition needs is in the world's list of
// named nodes (or is a light or dynamic sound of its own); else false with the
// first missing name in `missing`, or "(a short def)".
bool def_names_in_world(std::string_view bytes, std::string* missing);

// The model files (<node name>.json, the name ending in .flt) that the mounted
// mods lay beside their definitions for the world whose archive has the game
// path `game_path`, read into unattached nodes of the scene graph where the
// world has no node of that name: the first of a name (ignoring case) in
// mount order, then folder and path order, is the only one considered. Each
// one considered adds a line to `notes` (when given).
void mod_models_into_world(std::string_view game_path, std::vector<std::string>* notes);

// A model file read into a node tree bound to its own materials list (its
// member "materials", in mechlib's materials.json form); null with the reason
// in `error`. The root keeps the tree's own name; the caller names it.
qcls::Node* read_model_file(const std::string& path, std::string* error);

// Whether a model file converts (its JSON, its materials and its model),
// without reading it into nodes; false with the reason in `error`.
bool check_model_file(const std::string& path, std::string* error);

// Whether a path relative to a mod's folder is a model file of one of the two
// animation folders: qbd/anim/<file> or qbd/<world>/anim/<file>, the file's
// name ending in .flt.json (letter case ignored).
bool is_model_file(std::string_view path);

// Whether the file at `path` (relative to the mod's folder `mod_folder`) is a
// definition file: qbd/anim/<file> (then `world` becomes empty: every world)
// or qbd/<world>/anim/<file> outside a whole archive's JSON export (then
// `world` becomes the world in lower case). Other shapes leave `world` alone.
bool is_def_file(std::string_view mod_folder, std::string_view path, std::string& world);

// A definition file read with the definition reader, the files it names read
// beside it by plain names only: its key and encoded bytes, or false with the
// reader's error.
bool read_def_file(const std::string& path, std::string& key, std::string& bytes, std::string& error);

// The definition key a definition file gives, read from its JSON alone; empty
// when it does not parse or lacks its name or anim_name.
std::string def_file_key(const std::string& path);

// Builds the old game's program's animation files from the mod in `dir`: for
// every world of the install with an anim.qbd for which the mod has
// definitions (its qbd/<world>/anim, then its qbd/anim), the install's file
// with them merged, written to <dir>/original/qbd/<world>/anim.qbd (the
// earlier output kept as anim.qbd.bak). Lines are appended to `lines`; the
// result is the number of errors.
int build_for_original(std::string_view dir, std::string_view install, std::vector<std::string>& lines);

// Fills the animation loader's mod slots (the loose copy, the mounted test,
// the model files, the definition files, the world check and the merge).
void install_anim_defs();

}  // namespace korv3::anim_defs
