/*
 * Turns animation definitions and models kept as JSON in mod folders into the encoded forms the
 * game loads, and merges the definitions into an anim.qbd. The loader comes in through the calls
 * set by install_anim_defs: definition files are gathered in mount order, their node names are
 * checked against the world, and the encoded bytes replace or extend the archive's own. Models
 * must enter the world before that check, which looks in the world's node list. build_for_original
 * uses the same reading and merging without the mounts, and writes a merged file for each world of
 * an install.
 */
#include "korv3/mods/check/anim_defs.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <system_error>

#include "draxel/qclass/cls_mechlib_json.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/qeff_anim_json.h"
#include "draxel/qpaths/mounts.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/check/json_text.h"
#include "korv3/mods/check/mod_check.h"
#include "korv3/mods/mod_info.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"

namespace korv3::anim_defs {

namespace {

namespace fs = std::filesystem;

// Three 32-bit values: the signature, the version and the number of list records.
constexpr std::uint64_t kHeadSize = 12;
constexpr std::uint64_t kListRecord = 84;
// The 16-bit number at byte 10 of this part is the count of definitions, which merge_defs has to
// rewrite.
constexpr std::uint64_t kInfoSize = 68;
// Holds three names at bytes 0, 32 and 68, the number of further blocks at byte 264 and the table
// counts from byte 265.
constexpr std::uint64_t kDefHead = 316;
// The last four bytes of a block's head, at byte 60, give the size of the data behind it.
constexpr std::uint64_t kBlockHead = 64;
// The count is stored as a signed 16-bit number, and this is its largest value.
constexpr std::int32_t kMaxDefs = 32767;
// The world's node list that holds every named node.
constexpr int kNamedNodeList = qcls::kListAll;
// A definition document is text a tool writes; none comes near this.
constexpr std::size_t kMaxDefFileBytes = std::size_t{64} << 20;

// Element sizes of the nine tables, in the order of their counts (header
// bytes 265 to 272, then 274).
constexpr std::uint64_t kTableSizes[9] = {96, 40, 44, 44, 44, 36, 36, 48, 72};
// Byte 273 is no table count, so these places cannot be worked out as 265 + t. The order must
// match kTableSizes, since both are indexed by the same t.
constexpr std::size_t kCountAt[9] = {265, 266, 267, 268, 269, 270, 271, 272, 274};

// Reads the lowest byte first, one byte at a time, so the address needs no alignment. Each byte is
// widened before its shift; a plain int would shift a high p[3] into its sign bit.
std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::int32_t i32(const std::uint8_t* p) { return static_cast<std::int32_t>(u32(p)); }

// Going through the unsigned 16-bit type keeps the sign: bytes FF FF give -1, not 65535, and
// read_layout can refuse a negative count.
std::int16_t i16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}

// A name that fills its field has no closing zero, so `most` ends the reading. The caller must
// know that this many bytes are there.
std::string text_at(const std::uint8_t* p, std::size_t most) {
    std::size_t n = 0;
    while (n < most && p[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Reads up to byte 274, so the caller first makes sure that the definition's head is whole. The
// counts are single bytes and one element of each table together takes 460 bytes, so the sum is at
// most 255 * 460 = 117300.
std::uint64_t tables_size(const std::uint8_t* def) {
    std::uint64_t sum = 0;
    for (int t = 0; t < 9; ++t) sum += def[kCountAt[t]] * kTableSizes[t];
    return sum;
}

const std::uint8_t* as_bytes(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Changes ASCII letters alone. Other UTF-8 bytes and the length stay as they are, so a position in
// the copy is also one in the source.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool ends_with(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// A name of a definition folder that is a definition file: .json, but not a
// motion script nor a model.
bool def_file_name_ok(std::string_view name) {
    const std::string l = lower(name);
    if (l.size() <= 5 || !ends_with(l, ".json")) return false;
    // "si-script-a.json" and "tank.flt.json" fail here, while "tank.json" passes. Tested on the
    // lower-cased name, so "TANK.FLT.JSON" fails too.
    if (l.size() > 9 && (l.rfind("si-script-", 0) == 0 || ends_with(l, ".flt.json"))) return false;
    return true;
}

// False for a link, even one to a folder, and for a path that is missing or cannot be asked about.
bool is_real_folder(const fs::path& p) {
    // The folders are built with a closing "/", through which the system
    // follows a link: the link itself is what is tested.
    const fs::path own = p.has_filename() ? p : p.parent_path();
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(own, ec));
}

// A link counts as an entry even when its target is gone; a failed query counts as none.
bool has_entry(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// The folder's own regular files that pass `keep`, their full paths sorted by
// character codes. A listing that fails midway stops with what it had.
template <typename Keep>
std::vector<std::string> own_files(const fs::path& folder, Keep keep) {
    std::vector<std::string> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    // increment(ec) reports a failure through ec instead of throwing, and the loop condition then
    // ends the walk.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        // Asks about the entry itself, so a link to a regular file is left out.
        if (!fs::is_regular_file(it->symlink_status(sec))) continue;
        const std::string name = platform::u8text(it->path().filename());
        if (keep(name)) out.push_back(platform::u8text(it->path()));
    }
    // A directory listing comes in no fixed order. The callers let the first file of a key or name
    // win, so without the sorting the winner could differ between machines.
    std::sort(out.begin(), out.end());
    return out;
}

// dir (up to its last "/"), base (the file's name up to its last ".") and
// parent (dir less its last component) of a normalised game path.
struct PathParts {
    std::string dir, base, parent;
};

// "qbd/c1/anim.qbd" gives dir "qbd/c1/", base "anim" and parent "qbd/". A bare "anim.qbd" leaves
// dir and parent empty.
PathParts split(const std::string& path) {
    PathParts p;
    const std::size_t slash = path.rfind('/');
    std::string file = path;
    if (slash != std::string::npos) {
        p.dir = path.substr(0, slash + 1);
        file = path.substr(slash + 1);
    }
    const std::size_t dot = file.rfind('.');
    p.base = dot == std::string::npos ? file : file.substr(0, dot);
    if (p.dir.size() > 1) {
        // The search starts before dir's closing slash, which it would otherwise find again. The
        // size test above keeps the subtraction from wrapping below zero.
        const std::size_t before = p.dir.rfind('/', p.dir.size() - 2);
        if (before != std::string::npos) p.parent = p.dir.substr(0, before + 1);
    }
    return p;
}

// Game paths may come with backslashes, while split and the comparisons here look for "/" alone.
std::string slashes(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

}  // namespace

// One definition file read and encoded; the names it gives of other files
// (its motion scripts) are read beside it.
bool read_def_file(const std::string& path, const fs::path& folder, std::string& key, std::string& bytes,
                   std::string& error) {
    // A file that cannot be read whole goes on as empty text, so the outcome and the error text
    // are left to anim_def_from_json.
    std::string json;
    if (platform::read_capped_file(path, json, kMaxDefFileBytes, "an animation definition") !=
        platform::ReadWhole::ok)
        json.clear();
    // A refused name and an unreadable file both come back as empty text. The lambda holds folder
    // by reference, so it must not outlive this call.
    const qeff::JsonFileReader resolve = [&folder](std::string_view name) -> std::string {
        // Differs from the old game: a name the definition gives was joined
        // to the folder as it stood; only a plain name inside the folder is
        // opened here.
        if (name.empty() || !qeff::plain_document_name(name)) return {};
        std::string text;
        if (platform::read_regular_file(platform::u8text(folder / platform::u8path(name)), text,
                                        kMaxDefFileBytes) != platform::ReadWhole::ok)
            return {};
        return text;
    };
    std::vector<std::uint8_t> encoded;
    if (!qeff::anim_def_from_json(json, resolve, encoded, key, error)) return false;
    bytes.assign(encoded.begin(), encoded.end());
    return true;
}

// Names inside the definition are looked up in the folder the definition itself lies in.
bool read_def_file(const std::string& path, std::string& key, std::string& bytes, std::string& error) {
    return read_def_file(path, platform::u8path(path).parent_path(), key, bytes, error);
}

namespace {

// A caller that wants no messages passes null.
void note(std::vector<std::string>* notes, std::string line) {
    if (notes) notes->push_back(std::move(line));
}

}  // namespace

// Equal keys are what make a file replace an archived definition. Keys built here must agree with
// those from anim_def_from_json, or merge_defs would add a second copy instead of replacing the
// first.
std::string def_key(std::string_view name, std::string_view anim_name, std::string_view anim_root_name) {
    return qeff::def_file_name(name, anim_name, anim_root_name);
}

// Walks the archive once and records where each definition starts, its size and its key. On false
// the layout may be half filled, so the callers use it only after true.
bool read_layout(const std::uint8_t* bytes, std::size_t size, AnimFileLayout& layout) {
    layout = AnimFileLayout{};
    const std::uint64_t total = size;
    if (total < kHeadSize || u32(bytes) != qeff::kAnimSignature || u32(bytes + 4) != qeff::kAnimVersion)
        return false;
    // Differs from the old game: the offsets were 32-bit sums taken on trust,
    // so a large record count wrapped past the file's end; here they are 64-bit
    // and held against the size before a byte there is read.
    const std::uint64_t n = u32(bytes + 8);
    // n is at most 2^32 - 1, so the product fits 64 bits with ease. Two records, for example, put
    // the info part at 12 + 168 = 180 and the definitions at 248.
    if (kListRecord * n + kHeadSize + kInfoSize > total) return false;
    layout.info_offset = kHeadSize + kListRecord * n;
    layout.defs_offset = layout.info_offset + kInfoSize;
    const std::int16_t d = i16(bytes + layout.info_offset + 10);
    if (d < 0) return false;
    std::uint64_t b = layout.defs_offset;
    for (std::int32_t i = 0; i < d; ++i) {
        // The head has to be inside the file before tables_size reads the counts in it; the first
        // block's head is tested the same way before its size is read.
        if (b + kDefHead > total) return false;
        const std::uint8_t* def = bytes + b;
        const std::uint64_t t = b + kDefHead + tables_size(def);
        if (t + kBlockHead > total) return false;
        // A negative data size counts as none, so the walk can only go forward.
        std::uint64_t e = t + kBlockHead + static_cast<std::uint64_t>(std::max(0, i32(bytes + t + 60)));
        if (e > total) return false;
        // Byte 264 counts the blocks after the first. Each is tested twice, for its head and then
        // for its data.
        for (int s = 0; s < def[264]; ++s) {
            if (e + kBlockHead > total) return false;
            e += kBlockHead + static_cast<std::uint64_t>(std::max(0, i32(bytes + e + 60)));
            if (e > total) return false;
        }
        DefSpan span{b, e - b, {}};
        // The first definition keeps an empty key, so merge_defs never matches it and copies it as
        // it is.
        if (i > 0) span.key = def_key(text_at(def + 32, 32), text_at(def, 32), text_at(def + 68, 32));
        layout.defs.push_back(std::move(span));
        b = e;
    }
    // Whatever follows the last definition starts here, and merge_defs carries it over unchanged.
    layout.defs_end = b;
    return true;
}

// Definitions with a matching key are replaced in place and new ones go behind the last. An empty
// result means failure: a merged file is never empty, since it has at least its head and info
// part.
std::string merge_defs(std::string_view archive, const std::vector<DefFile>& files, std::string* error) {
    AnimFileLayout layout;
    if (!read_layout(as_bytes(archive), archive.size(), layout)) {
        if (error) *error = "the anim.qbd does not read";
        return {};
    }
    // emplace keeps the first file of a key. The views point into `files`, which must stay
    // unchanged while the map and the set are in use.
    std::map<std::string_view, const DefFile*> by_key;
    for (const DefFile& f : files) by_key.emplace(f.key, &f);
    std::set<std::string_view> used;
    // Copies the head, the records and the info part at their old length, so the offsets in layout
    // also hold in `out` when the count is patched below.
    std::string out(archive.substr(0, layout.defs_offset));
    for (const DefSpan& span : layout.defs) {
        const auto found = span.key.empty() ? by_key.end() : by_key.find(span.key);
        // A key is used once: if the archive holds two definitions of the same key, the first is
        // replaced and the second is copied from the archive.
        if (found != by_key.end() && used.insert(found->first).second)
            out += found->second->bytes;
        else
            out += archive.substr(span.offset, span.size);
    }
    // A replacement leaves the count as it was. With 5 definitions in the archive and files of
    // keys A (already there), B and B again, the result is 6.
    std::int64_t count = i16(as_bytes(archive) + layout.info_offset + 10);
    for (const DefFile& f : files) {
        // Skips the files that already replaced a definition as well as later files of a repeated
        // key.
        if (!used.insert(f.key).second) continue;
        out += f.bytes;
        ++count;
    }
    // Tested before the narrowing below, which would turn 32768 into a negative count that
    // read_layout refuses.
    if (count > kMaxDefs) {
        if (error) *error = "more than 32767 animations";
        return {};
    }
    const auto c = static_cast<std::uint16_t>(count);
    // Lowest byte first, in the place where read_layout reads it.
    out[layout.info_offset + 10] = static_cast<char>(c & 0xFF);
    out[layout.info_offset + 11] = static_cast<char>(c >> 8);
    out += archive.substr(layout.defs_end);
    return out;
}

// n is the mod's place in the mount order. A mod without a readable mod.txt counts as one whose
// whole files are used.
bool mod_is_defs_only(int n) {
    const std::string folder = mounted_mod_folder(n);
    if (folder.empty()) return false;
    std::string text;
    if (platform::read_regular_file(folder + "/mod.txt", text, platform::kMaxTextFileBytes) !=
            platform::ReadWhole::ok ||
        text.empty())
        return false;
    ModInfo info;
    mod_parse(text, info);
    return info.anim_defs_only;
}

// Gathers the definition files that apply to one anim file, earlier mods first. Each key is given
// out once, and each file left out leaves a note with its reason.
std::vector<DefFile> mod_def_files(std::string_view game_path, std::string_view archive,
                                   std::vector<std::string>* notes) {
    std::vector<DefFile> accepted;
    const Mounts mounts = mount_list();
    const int mods = static_cast<int>(mounts.mod_folders.size());
    if (game_path.empty() || mods == 0) return accepted;
    const PathParts parts = split(slashes(game_path));
    const std::string whole = parts.dir + parts.base;

    // Becomes the place of the first mod whose whole file replaces the game's; while it equals
    // `mods` there is none. Mods marked as definitions only are passed over, since their whole
    // files do not count.
    int limit = mods;
    const std::string whole_forms[] = {whole + ".qbd", whole + "/metadata.json", whole + ".zip"};
    for (int j = 0; j < mods && limit == mods; ++j) {
        // A mod that holds none of the whole file's forms cannot be the one
        // that replaces it, whatever its mod.txt says: its names tell so
        // without reading its mod.txt.
        if (std::all_of(std::begin(whole_forms), std::end(whole_forms),
                        [&](const std::string& form) { return mod_lacks(j, form); }))
            continue;
        if (mod_is_defs_only(j)) continue;
        if (!mod_path_in(j, whole + ".qbd").empty() || !mod_path_in(j, whole + "/metadata.json").empty() ||
            !mod_path_in(j, whole + ".zip").empty())
            limit = j;
    }

    // If the archive does not read, the set stays empty and no file is refused on its account.
    std::set<std::string> archive_keys;
    AnimFileLayout layout;
    if (read_layout(as_bytes(archive), archive.size(), layout))
        for (const DefSpan& s : layout.defs)
            if (!s.key.empty()) archive_keys.insert(s.key);

    std::map<std::string, std::string> taken;  // key -> the path that gave it
    // For "qbd/c1/anim.qbd" these are "qbd/c1/anim/", the world's own folder, and "qbd/anim/",
    // shared by the worlds.
    const std::string f1 = whole + "/", f2 = parts.parent + parts.base + "/";
    for (int j = 0; j < mods; ++j) {
        // Mods are the outer loop, so an earlier mod's shared definition wins over a later mod's
        // definition for the world. Within one mod the world's folder wins.
        for (const std::string* f : {&f1, &f2}) {
            // A path without a folder, such as "anim.qbd", gives "anim/" twice; reading it again
            // would report each file as a repeat of itself.
            if (f == &f2 && f2 == f1) continue;
            // Most mods hold no definition folder: their names tell so without asking the disk.
            if (mod_lacks(j, *f)) continue;
            const fs::path folder =
                platform::u8path(mounts.mod_folders[static_cast<std::size_t>(j)]) / platform::u8path(*f);
            if (!is_real_folder(folder)) continue;
            // A folder with metadata.json is a whole archive in JSON form.
            if (f == &f1 && has_entry(folder / "metadata.json")) continue;
            for (const std::string& path : own_files(folder, def_file_name_ok)) {
                std::string key, bytes, error;
                if (!read_def_file(path, folder, key, bytes, error)) {
                    note(notes, path + ": " + error + "; left out");
                    continue;
                }
                if (const auto earlier = taken.find(key); earlier != taken.end()) {
                    note(notes, path + ": " + key + " is " + earlier->second + "'s, which comes first; left out");
                    continue;
                }
                // With limit 1, mod 0 may replace a definition of the archive, while mod 1 and
                // those after it may only add keys the archive lacks. This holds for the limit
                // mod's own loose files too.
                if (j >= limit && archive_keys.count(key)) {
                    note(notes, path + ": " + key + " is " + mounts.mod_folders[static_cast<std::size_t>(limit)] +
                                    "'s whole " + parts.base + " file's, which comes first; left out");
                    continue;
                }
                // Entered only on acceptance, so a file that failed to convert does not block a
                // later one of the same key.
                taken.emplace(key, path);
                accepted.push_back(DefFile{key, path, std::move(bytes)});
            }
        }
    }
    return accepted;
}

// Names the file to read when the first copy found belongs to a mod marked as definitions only. If
// mod 0 is such a mod and mod 1 has a copy too, mod 1's path comes back. An empty result means
// there is no other path to give.
std::string anim_file_to_read(std::string_view game_path) {
    const Mounts mounts = mount_list();
    const int mods = static_cast<int>(mounts.mod_folders.size());
    if (game_path.empty() || mods == 0) return {};
    const std::string path = slashes(game_path);
    bool defs_only_seen = false;
    for (int j = 0; j < mods; ++j) {
        const std::string copy = mod_path_in(j, path);
        if (copy.empty()) continue;
        if (mod_is_defs_only(j)) {
            defs_only_seen = true;
            continue;
        }
        // Without a passed-over mod before it, this copy is the first one anyway and needs no
        // other path.
        return defs_only_seen ? copy : std::string();
    }
    if (!defs_only_seen) return {};
    // Each mod copy was passed over, so the file comes from the mounted folders that are not mods,
    // in their order.
    for (const std::string& folder : mounts.folders) {
        if (std::find(mounts.mod_folders.begin(), mounts.mod_folders.end(), folder) != mounts.mod_folders.end())
            continue;
        const std::string found = find_in_folder(folder, path);
        if (!found.empty()) return found;
    }
    return {};
}

// Takes one encoded definition and stops at the first name that is neither its own nor in the
// world's node list; that name goes to `missing`.
bool def_names_in_world(std::string_view bytes, std::string* missing) {
    const std::uint8_t* def = as_bytes(bytes);
    // The first test must come first: tables_size reads bytes of the head, which a shorter buffer
    // does not have.
    if (bytes.size() < kDefHead || bytes.size() < kDefHead + tables_size(def)) {
        if (missing) *missing = "(a short def)";
        return false;
    }
    // Each table starts where the one before it ends. Counts of 2 and 3 in the first two put the
    // second at 316 + 2 * 96 = 508 and the third at 508 + 3 * 40 = 628.
    std::uint64_t at[9];
    at[0] = kDefHead;
    for (int t = 1; t < 9; ++t) at[t] = at[t - 1] + def[kCountAt[t - 1]] * kTableSizes[t - 1];
    // The names of elements 1 onward of table t (element 0 is a spare slot).
    const auto names = [&](int t) {
        std::vector<std::string> out;
        // The smallest element has 36 bytes, so reading 32 for the name stays inside the element
        // and the size tested above.
        for (int k = 1; k < def[kCountAt[t]]; ++k) out.push_back(text_at(def + at[t] + k * kTableSizes[t], 32));
        return out;
    };
    // Names found in these two tables belong to the definition itself and need not be in the
    // world.
    std::set<std::string> own;
    for (int t : {2, 4})
        for (std::string& n : names(t)) own.insert(std::move(n));
    std::vector<std::string> needed = {text_at(def + 32, 32), text_at(def + 68, 32)};
    for (int t : {0, 1})
        for (std::string& n : names(t)) needed.push_back(std::move(n));
    for (const std::string& n : needed) {
        // An unused name field is empty and asks for nothing.
        if (n.empty() || own.count(n)) continue;
        if (qcls::list_find(kNamedNodeList, n.c_str()) == nullptr) {
            if (missing) *missing = n;
            return false;
        }
    }
    return true;
}

namespace {

// A file's name that is a model file's: .flt.json, with a name before it.
bool model_file_name_ok(std::string_view name) {
    const std::string l = lower(name);
    return l.size() >= 10 && ends_with(l, ".flt.json");
}

// Steps shared by the reading and the check: the document, its own materials
// list and its model, each converted to mechlib's encoded form.
bool convert_model_file(const std::string& path, std::vector<std::uint8_t>& materials,
                        std::vector<std::uint8_t>& model, std::string& error) {
    // As with definitions, an unreadable file becomes empty text and the JSON parser gives the
    // reason.
    std::string text;
    if (platform::read_capped_file(path, text, kMaxDefFileBytes, "an animation model") != platform::ReadWhole::ok)
        text.clear();
    qutl_json::Value doc;
    if (!qutl_json::parse(text, doc, &error)) return false;
    const qutl_json::Value* list = doc.find("materials");
    if (list == nullptr || list->kind != qutl_json::kList) {
        error = "no materials list (its own, in mechlib's materials.json form)";
        return false;
    }
    std::string why;
    if (!qcls::mechlib_materials_from_json(json_text(*list), materials, why)) {
        error = "materials: " + why;
        return false;
    }
    return qcls::mechlib_model_from_json(text, model, error);
}

}  // namespace

// Converts first and asks for the reader afterwards, so a faulty document is reported as such even
// where no reader is set. Null means failure, with the reason in `error`.
qcls::Node* read_model_file(const std::string& path, std::string* error) {
    std::string why;
    std::vector<std::uint8_t> materials, model;
    qcls::Node* root = nullptr;
    if (convert_model_file(path, materials, model, why)) {
        const MechlibModelReader reader = mechlib_model_reader();
        if (reader.read_encoded == nullptr)
            why = "no mechlib reader in this program to read it with";
        else
            root = reader.read_encoded(materials, model, why);
    }
    if (root == nullptr && error) *error = why;
    return root;
}

// Stops after the conversion: no node is made and no mechlib reader is needed.
bool check_model_file(const std::string& path, std::string* error) {
    std::string why;
    std::vector<std::uint8_t> materials, model;
    if (convert_model_file(path, materials, model, why)) return true;
    if (error) *error = why;
    return false;
}

// Judges by the path alone, without asking the disk. "qbd/c1/anim/tank.flt.json" and
// "qbd/anim/tank.flt.json" pass; a further folder on either side of anim fails.
bool is_model_file(std::string_view path) {
    const std::string l = lower(path);
    if (l.size() <= 9 || !ends_with(l, ".flt.json") || l.rfind("qbd/", 0) != 0) return false;
    const std::size_t anim = l.find("/anim/");
    if (anim == std::string::npos) return false;
    // Six is the length of "/anim/". In "qbd/c1/anim/tank.flt.json" it is found at 6, so the world
    // is the two characters from 4, "c1"; in "qbd/anim/" it is found at 3 and there is no world.
    const std::string_view rest = std::string_view(l).substr(anim + 6);
    // The world's folder between qbd/ and /anim/ (none for qbd/anim/).
    const std::string_view world = anim >= 4 ? std::string_view(l).substr(4, anim - 4) : std::string_view();
    return rest.find('/') == std::string_view::npos && world.find('/') == std::string_view::npos;
}

// Reads the mods' models in the same order of mods and folders as the definitions, so that the
// name check can find their nodes.
void mod_models_into_world(std::string_view game_path, std::vector<std::string>* notes) {
    const Mounts mounts = mount_list();
    if (game_path.empty() || mounts.mod_folders.empty()) return;
    const PathParts parts = split(slashes(game_path));
    const std::string f1 = parts.dir + parts.base + "/", f2 = parts.parent + parts.base + "/";
    std::set<std::string> taken;  // file names, lower-cased
    for (std::size_t j = 0; j < mounts.mod_folders.size(); ++j) {
        const std::string& mod = mounts.mod_folders[j];
        for (const std::string* f : {&f1, &f2}) {
            if (f == &f2 && f2 == f1) continue;
            if (mod_lacks(static_cast<int>(j), *f)) continue;
            const fs::path folder = platform::u8path(mod) / platform::u8path(*f);
            if (!is_real_folder(folder)) continue;
            for (const std::string& path : own_files(folder, model_file_name_ok)) {
                const std::string file = platform::u8text(platform::u8path(path).filename());
                // The name is taken before the file is read, so a first file that fails still
                // hides later ones of the same name. mod_def_files differs: there only an accepted
                // file takes its key.
                if (!taken.insert(lower(file)).second) continue;
                // Cuts ".json" alone, so "tank.flt.json" becomes the node name "tank.flt".
                const std::string name = file.substr(0, file.size() - 5);
                if (qcls::list_find(kNamedNodeList, name.c_str()) != nullptr) {
                    note(notes, path + ": the world has a " + name + " already; its own kept");
                    continue;
                }
                std::string error;
                qcls::Node* root = read_model_file(path, &error);
                if (root == nullptr) {
                    note(notes, path + ": " + error + "; left out");
                    continue;
                }
                // The node goes by its file's name whatever the document says, so that it is the
                // name tested above.
                qcls::node_set_name(root, name.c_str());
                note(notes, path + ": " + name + " read");
            }
        }
    }
}

// Expects a path inside the mod with "/" between its parts. `world` is set only when the result is
// true: empty for the shared folder, else the lower-cased folder name.
bool is_def_file(std::string_view mod_folder, std::string_view path, std::string& world) {
    const std::string l = lower(path);
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Adds at least one part, even for an empty path, so parts.back() below always has something
    // to return.
    while (true) {
        const std::size_t slash = l.find('/', start);
        parts.push_back(l.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (!def_file_name_ok(parts.back())) return false;
    if (parts.size() == 3 && parts[0] == "qbd" && parts[1] == "anim") {
        world.clear();
        return true;
    }
    if (parts.size() == 4 && parts[0] == "qbd" && parts[2] == "anim") {
        // Built from the path as given, not from the lower-cased copy, which might not exist on a
        // file system that tells case apart.
        const fs::path folder = (platform::u8path(mod_folder) / platform::u8path(path)).parent_path();
        if (has_entry(folder / "metadata.json") || parts[3] == "metadata.json") return false;
        world = parts[1];
        return true;
    }
    return false;
}

// Works out the key from the document's name fields without encoding it. An empty result means it
// could not be read or lacks a name; the root name may be missing.
std::string def_file_key(const std::string& path) {
    std::string text;
    if (platform::read_capped_file(path, text, kMaxDefFileBytes, "an animation definition") !=
        platform::ReadWhole::ok)
        return {};
    qutl_json::Value doc;
    if (!qutl_json::parse(text, doc, nullptr) || doc.kind != qutl_json::kObject) return {};
    const qutl_json::Value* name = doc.find("name");
    const qutl_json::Value* anim_name = doc.find("anim_name");
    if (!name || !anim_name || name->kind != qutl_json::kString || anim_name->kind != qutl_json::kString ||
        name->text().empty() || anim_name->text().empty())
        return {};
    const qutl_json::Value* root = doc.find("anim_root_name");
    const std::string_view root_text =
        root && root->kind == qutl_json::kString ? std::string_view(root->text()) : std::string_view();
    return def_key(name->text(), anim_name->text(), root_text);
}

// Returns the number of errors and puts the report into `lines`. One world's failure does not stop
// the others.
int build_for_original(std::string_view dir, std::string_view install, std::vector<std::string>& lines) {
    int errors = 0;
    const fs::path mod(platform::u8path(dir));
    // Differs from the old game: a mod folder that is none, or one without a
    // definition to build, said nothing and ended as a success.
    if (!is_real_folder(mod)) {
        lines.push_back("error: " + slashes(platform::u8text(mod)) + " is no folder");
        return 1;
    }
    std::vector<std::string> worlds;
    std::vector<std::string> left_out;
    {
        std::error_code ec;
        fs::directory_iterator it(platform::u8path(install) / "qbd", ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::error_code sec;
            // status follows links, so a linked world folder counts, unlike the mod's folders,
            // which have to be real ones.
            if (!fs::is_directory(it->status(sec))) continue;
            const fs::path anim = it->path() / "anim.qbd";
            if (fs::symlink_status(anim, sec).type() == fs::file_type::not_found) continue;
            // A fifo, a device or a link to one would hold the build or read for good.
            if (!fs::is_regular_file(fs::status(anim, sec))) {
                left_out.push_back(platform::u8text(it->path().filename()) + ": " +
                                   slashes(platform::u8text(anim)) + " is no regular file: left out");
                continue;
            }
            worlds.push_back(platform::u8text(it->path().filename()));
        }
    }
    // Sorted, as the worlds are below, so that the report does not depend on the order of the
    // listing.
    std::sort(left_out.begin(), left_out.end());
    lines.insert(lines.end(), left_out.begin(), left_out.end());
    std::sort(worlds.begin(), worlds.end());
    std::size_t definitions = 0;
    for (const std::string& world : worlds) {
        // The world's own folder comes first, so its definition wins over a shared one of the same
        // key. Shared definitions are built into every world's file.
        const fs::path sources[2] = {mod / "qbd" / platform::u8path(world) / "anim", mod / "qbd" / "anim"};
        std::vector<DefFile> accepted;
        std::set<std::string> taken;
        for (const fs::path& folder : sources) {
            if (!is_real_folder(folder) || has_entry(folder / "metadata.json")) continue;
            for (const std::string& path : own_files(folder, def_file_name_ok)) {
                std::string key, bytes, error;
                if (!read_def_file(path, folder, key, bytes, error)) {
                    lines.push_back("error: " + path + ": " + error + " (left out)");
                    ++errors;
                    continue;
                }
                if (taken.insert(key).second) accepted.push_back(DefFile{key, path, std::move(bytes)});
            }
        }
        for (const fs::path& folder : sources) {
            std::vector<std::string> names;
            std::error_code ec;
            // For a folder that is missing, ec is set and the loop does not run, so no test is
            // needed before it.
            fs::directory_iterator it(folder, ec), end;
            for (; !ec && it != end; it.increment(ec)) {
                const std::string name = platform::u8text(it->path().filename());
                if (name.size() >= 10 && ends_with(lower(name), ".flt.json")) names.push_back(name);
            }
            std::sort(names.begin(), names.end());
            for (const std::string& name : names)
                lines.push_back(world + ": " + name +
                                " is a node file: the original reads nodes only from the world's draxel.qbd, so "
                                "its defs need that node there");
        }
        // Counted before a merge can fail, so the closing message about no definitions does not
        // appear beside a merge error.
        definitions += accepted.size();
        if (accepted.empty()) continue;

        std::string original;
        const std::string install_file =
            platform::u8text(platform::u8path(install) / "qbd" / platform::u8path(world) / "anim.qbd");
        // An install file that cannot be read becomes empty, which merge_defs refuses, so the
        // world is reported as an error below.
        if (platform::read_capped_file(install_file, original, platform::kMaxGameFileBytes, "an animation file") !=
            platform::ReadWhole::ok)
            original.clear();
        std::string error;
        const std::string merged = merge_defs(original, accepted, &error);
        if (merged.empty()) {
            lines.push_back("error: " + world + ": " + error);
            ++errors;
            continue;
        }
        // The result goes under the mod's own folder; the install's file is only read.
        const fs::path out_folder = mod / "original" / "qbd" / platform::u8path(world);
        const fs::path out = out_folder / "anim.qbd";
        const std::string shown = slashes(platform::u8text(out));
        std::error_code ec;
        fs::create_directories(out_folder, ec);
        // Differs from the old game: a backup, folder or output that could not
        // be written still gave the summary line and a result of success; here
        // it is an error, the earlier output stays whole (the new bytes go
        // through a temporary name), and a failed backup stops the write.
        bool ok = true;
        // The earlier output is copied to .bak first. There is one backup, so each build replaces
        // the one before it.
        if (fs::symlink_status(out, ec).type() != fs::file_type::not_found) {
            std::error_code copy_ec;
            const std::string bak = platform::u8text(out) + ".bak";
            std::string before;
            ok = platform::read_capped_file(platform::u8text(out), before, platform::kMaxGameFileBytes,
                                            "an animation file") == platform::ReadWhole::ok &&
                 write_file_replacing(bak, before);
            if (!ok) lines.push_back("error: " + world + ": " + slashes(bak) + " could not be written");
        }
        if (ok && !write_file_replacing(platform::u8text(out), merged)) {
            lines.push_back("error: " + world + ": " + shown + " could not be written");
            ok = false;
        }
        if (!ok) {
            ++errors;
            continue;
        }
        AnimFileLayout before_layout, after_layout;
        // The difference counts new definitions, not replaced ones: 10 before and 3 files of which
        // one replaces gives 12 - 10 = 2 added. The signed casts keep a smaller second count from
        // wrapping.
        const std::size_t had =
            read_layout(as_bytes(original), original.size(), before_layout) ? before_layout.defs.size() : 0;
        const std::size_t has =
            read_layout(as_bytes(merged), merged.size(), after_layout) ? after_layout.defs.size() : 0;
        lines.push_back(world + ": " + std::to_string(accepted.size()) + " def files, " +
                        std::to_string(static_cast<long long>(has) - static_cast<long long>(had)) +
                        " added, written to " + shown);
    }
    // Left unsaid when there were errors, since those already explain why nothing was built.
    if (definitions == 0 && errors == 0) {
        lines.push_back("error: " + slashes(platform::u8text(mod)) +
                        " holds no animation definition for a world of the install (qbd/WORLD/anim/*.json or "
                        "qbd/anim/*.json)");
        ++errors;
    }
    return errors;
}

namespace {

bool mods_mounted_slot() { return !mount_list().mod_folders.empty(); }

void models_slot(qcls::Node*, const char* file, std::vector<std::string>* messages) {
    // A null name becomes an empty one, on which mod_models_into_world returns at once.
    mod_models_into_world(file ? file : "", messages);
}

std::string loose_file_slot(const char* name) { return anim_file_to_read(name ? name : ""); }

std::vector<qeff::ModDefFile> def_files_slot(const char* file, const std::string& bytes,
                                             std::vector<std::string>* messages) {
    std::vector<qeff::ModDefFile> out;
    // The loader's record carries the file's path as its mod and its key as
    // its name, so that its note reads "<path>: <key> names ...".
    for (DefFile& d : mod_def_files(file ? file : "", bytes, messages))
        out.push_back(qeff::ModDefFile{std::move(d.path), std::move(d.key), std::move(d.bytes)});
    return out;
}

// Adds at most one name for each definition, the first that is not found.
bool check_names_slot(const qeff::ModDefFile& def, std::vector<std::string>* missing) {
    std::string name;
    if (def_names_in_world(def.bytes, &name)) return true;
    if (missing) missing->push_back(name);
    return false;
}

std::string merge_slot(const std::string& bytes, const std::vector<qeff::ModDefFile>& defs, std::string* reason) {
    std::vector<DefFile> files;
    files.reserve(defs.size());
    // Undoes the mapping of def_files_slot: name is the key and mod is the path. If the two were
    // swapped, no key would match and each file would be added instead of replacing.
    for (const qeff::ModDefFile& d : defs) files.push_back(DefFile{d.name, d.mod, d.bytes});
    return merge_defs(bytes, files, reason);
}

}  // namespace

// Has to run before the loader uses these calls. It only sets function pointers, so running it
// again changes nothing.
void install_anim_defs() {
    qeff::AnimGameCalls& game = qeff::anim_game_calls();
    game.mods_mounted = &mods_mounted_slot;
    game.mod_loose_file = &loose_file_slot;
    game.world_merge_messages = &models_slot;
    game.mod_def_files = &def_files_slot;
    game.check_node_names = &check_names_slot;
    game.merge_defs = &merge_slot;
}

}  // namespace korv3::anim_defs
