#include "korv3/mods/mounted_mods.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <system_error>

#include "korv3/mechtables/mech_tables.h"
#include "korv3/mods/archive_tables.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/effective_changes.h"
#include "korv3/mods/mod_file_kinds.h"
#include "korv3/mods/mod_files.h"
#include "korv3/mods/mod_info.h"
#include "platform/os/regular_file.h"

namespace korv3 {

namespace {

// 64-bit FNV-1a with its usual prime, started from 1469598103934665603: one
// digit short of the published basis, as the old program had it. Saved games
// and network peers compare values made this way, so the start stays.
constexpr std::uint64_t kModsHashStart = 0x14650FB0739D0383ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr std::size_t kReadPiece = 64 * 1024;

struct Fold {
    std::uint64_t value = kModsHashStart;
    bool counted = false;

    void bytes(const char* data, std::size_t size) {
        std::uint64_t v = value;
        for (std::size_t i = 0; i < size; ++i) {
            v ^= static_cast<unsigned char>(data[i]);
            v *= kFnvPrime;
        }
        value = v;
    }
    void text_with_zero(std::string_view text) {
        bytes(text.data(), text.size());
        bytes("", 1);
    }
    std::uint64_t result() const { return counted ? value : 0; }
};

// The running values one piece of the hash goes into: the list's and the
// mod's own, folded from the same bytes in one pass.
struct Folds {
    Fold* a = nullptr;
    Fold* b = nullptr;

    void bytes(const char* data, std::size_t size) const {
        if (a == nullptr || b == nullptr) {
            if (a != nullptr) a->bytes(data, size);
            if (b != nullptr) b->bytes(data, size);
            return;
        }
        // Both values in one loop: their two chains of multiplications overlap.
        std::uint64_t va = a->value;
        std::uint64_t vb = b->value;
        for (std::size_t i = 0; i < size; ++i) {
            const auto byte = static_cast<unsigned char>(data[i]);
            va = (va ^ byte) * kFnvPrime;
            vb = (vb ^ byte) * kFnvPrime;
        }
        a->value = va;
        b->value = vb;
    }
    void text_with_zero(std::string_view text) const {
        bytes(text.data(), text.size());
        bytes("", 1);
    }
    void mark() const {
        if (a != nullptr) a->counted = true;
        if (b != nullptr) b->counted = true;
    }
};

const ModInfo* find_key(const std::vector<ModInfo>& mods, const std::string& key) {
    for (const ModInfo& m : mods)
        if (m.folder == key) return &m;
    return nullptr;
}

void fold_rows(const ModInfo& mod, const Folds& to) {
    for (const std::string& text : mod.mechs) {
        ModMechRow row;
        std::string reason;
        if (!mech_row_parse(text, row, reason)) continue;
        const std::string model = row.model.empty() ? row.key : row.model;
        to.text_with_zero("mech=" + row.key + " " + model + " " + std::to_string(row.tech) + " " +
                          std::to_string(row.mass) + " " + std::to_string(row.klass));
        to.mark();
    }
    for (const std::string& text : mod.weapons) {
        ModWeaponRow row;
        std::string reason;
        if (!weapon_row_parse(text, row, reason)) continue;
        to.text_with_zero("weapon=" + row.key + " " + std::to_string(row.ammo) + " " +
                          std::to_string(row.tech));
        to.mark();
    }
}

// The counted files' lower-cased paths and bytes, each file read once.
void fold_files(const ModInfo& mod, const std::vector<std::string>& files, const Folds& to,
                std::vector<char>& buffer) {
    for (const std::string& rel : files) {
        if (!classify_mod_file(rel)) continue;
        to.text_with_zero(ascii_lower(rel));
        to.mark();
        const std::string full = mod.path + "/" + rel;
        // A file larger than any game file can be is never read by the game, so
        // its bytes change nothing and are not read here either.
        std::error_code size_ec;
        if (std::filesystem::file_size(full, size_ec) > platform::kMaxGameFileBytes && !size_ec) continue;
        std::FILE* f = platform::open_regular_file(full);
        if (f == nullptr) continue;
        std::size_t n = 0;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) to.bytes(buffer.data(), n);
        std::fclose(f);
    }
}

// Folds two runs of bytes at once: the pieces of `p` into the values of
// `to_p`, those of `g` into the values of `to_g`. With all four values there
// the four chains of multiplications overlap in one loop, which is the most
// of the hash's own time; each value gets its bytes in its own order.
void fold_side_by_side(const std::vector<std::string_view>& p, const Folds& to_p,
                       const std::vector<std::string_view>& g, const Folds& to_g) {
    if (to_p.a == nullptr || to_p.b == nullptr || to_g.a == nullptr || to_g.b == nullptr) {
        for (const std::string_view piece : p) to_p.bytes(piece.data(), piece.size());
        for (const std::string_view piece : g) to_g.bytes(piece.data(), piece.size());
        return;
    }
    std::size_t pi = 0, pat = 0, gi = 0, gat = 0;
    std::uint64_t v0 = to_p.a->value, v1 = to_p.b->value, v2 = to_g.a->value, v3 = to_g.b->value;
    while (pi < p.size() && gi < g.size()) {
        const std::size_t n = std::min(p[pi].size() - pat, g[gi].size() - gat);
        const auto* x = reinterpret_cast<const unsigned char*>(p[pi].data() + pat);
        const auto* y = reinterpret_cast<const unsigned char*>(g[gi].data() + gat);
        for (std::size_t i = 0; i < n; ++i) {
            v0 = (v0 ^ x[i]) * kFnvPrime;
            v1 = (v1 ^ x[i]) * kFnvPrime;
            v2 = (v2 ^ y[i]) * kFnvPrime;
            v3 = (v3 ^ y[i]) * kFnvPrime;
        }
        pat += n;
        gat += n;
        if (pat == p[pi].size()) ++pi, pat = 0;
        if (gat == g[gi].size()) ++gi, gat = 0;
    }
    to_p.a->value = v0;
    to_p.b->value = v1;
    to_g.a->value = v2;
    to_g.b->value = v3;
    for (; pi < p.size(); ++pi, pat = 0) to_p.bytes(p[pi].data() + pat, p[pi].size() - pat);
    for (; gi < g.size(); ++gi, gat = 0) to_g.bytes(g[gi].data() + gat, g[gi].size() - gat);
}

// The plain values' bytes of one mod kept to be folded beside its parts: up
// to this many, past it the rest are folded as they are read.
constexpr std::size_t kKeptForOneFold = std::size_t{16} << 20;

// One pass over the mod's files for both forms: each counted file or entries
// file read once, its bytes handed to the part reader and, for counted files,
// folded into the plain values; then the parts they change in the game's copy
// folded, sorted, into the game values (beside the plain bytes when both are
// asked).
void fold_files_and_parts(const ModInfo& mod, const std::vector<std::string>& files, const Folds* plain,
                          const Folds& game, const std::string& game_folder, const ModPartReader& parts) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::deque<std::string> kept;  // the plain bytes not folded yet, in order (a deque keeps them in place)
    std::size_t kept_bytes = 0;
    bool as_read = false;
    const auto keep_plain = [&](std::string bytes) {
        if (!as_read && kept_bytes + bytes.size() > kKeptForOneFold) {
            for (const std::string& piece : kept) plain->bytes(piece.data(), piece.size());
            kept.clear();
            as_read = true;
        }
        if (as_read) {
            plain->bytes(bytes.data(), bytes.size());
            return;
        }
        kept_bytes += bytes.size();
        kept.push_back(std::move(bytes));
    };
    for (const std::string& rel : files) {
        const bool counted = classify_mod_file(rel);
        if (!counted && archive_of_entries_file(rel).empty()) continue;
        const bool folds_plain = counted && plain != nullptr;
        if (folds_plain) {
            std::string path = ascii_lower(rel);
            path.push_back('\0');
            keep_plain(std::move(path));
            plain->mark();
        }
        const std::string full = mod.path + "/" + rel;
        std::string bytes;
        // A file larger than any game file can be is never read by the game: it
        // is said once and its bytes are neither read nor folded in.
        const bool read = platform::read_capped_file(full, bytes, platform::kMaxGameFileBytes,
                                                     "a game file") == platform::ReadWhole::ok;
        std::string name, content;
        bool changes = false;
        if (folds_plain && read) {
            // The reader may take the bytes it is handed; the plain values
            // still need them, so it is handed a copy, cheaper than another
            // fold of them.
            std::string handed = bytes;
            keep_plain(std::move(bytes));
            changes = parts(full, rel, game_folder, &handed, name, content);
        } else {
            changes = parts(full, rel, game_folder, read ? &bytes : nullptr, name, content);
        }
        if (changes) pairs.emplace_back(std::move(name), std::move(content));
    }
    std::sort(pairs.begin(), pairs.end());

    std::vector<std::string_view> plain_pieces(kept.begin(), kept.end());
    std::vector<std::string_view> game_pieces;
    game_pieces.reserve(pairs.size() * 3);
    for (const auto& [name, content] : pairs) {
        game_pieces.push_back(name);
        game_pieces.push_back(std::string_view("", 1));
        game_pieces.push_back(content);
    }
    fold_side_by_side(plain_pieces, plain != nullptr ? *plain : Folds{}, game_pieces, game);
    if (!pairs.empty()) game.mark();
}

// One key's own values.
struct KeyValues {
    std::string key;
    std::uint64_t plain = 0;
    std::uint64_t game = 0;
};

// What one run of the hash over a list gives.
struct HashRun {
    Fold plain;
    Fold game;
    std::vector<KeyValues> keys;  // each key once, in the list's order
};

enum class Want { plain, game, both };

// Differs from the old game: it hashed the list and then each key alone, every
// time scanning the mods folder and reading each counted file again; here the
// folder is scanned once by the caller, each mod's files are listed and read
// once, and the bytes go into the list's and the mod's values in one pass.
HashRun run_hash(const std::vector<ModInfo>& mods, const std::vector<std::string>& keys, Want want,
                 const std::string& game_folder, const ModPartReader& parts, bool per_key) {
    HashRun run;
    std::vector<std::string> seen;
    std::vector<char> buffer(kReadPiece);
    for (const std::string& key : keys) {
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        KeyValues values;
        values.key = key;
        const ModInfo* mod = find_key(mods, key);
        if (mod != nullptr && mod->problem.empty()) {
            Fold own_plain, own_game;
            const Folds plain{&run.plain, per_key ? &own_plain : nullptr};
            const Folds game{&run.game, per_key ? &own_game : nullptr};
            const bool want_plain = want != Want::game;
            const bool want_game = want != Want::plain;
            if (want_plain) fold_rows(*mod, plain);
            if (want_game) fold_rows(*mod, game);
            const ModFileList list = list_mod_files(mod->path);
            if (want_game) {
                fold_files_and_parts(*mod, list.files, want_plain ? &plain : nullptr, game, game_folder,
                                     parts);
            } else {
                fold_files(*mod, list.files, plain, buffer);
            }
            values.plain = own_plain.result();
            values.game = own_game.result();
        }
        if (per_key) run.keys.push_back(std::move(values));
    }
    return run;
}

// A reader for one hash: the game's archives it reads are kept for the hash's
// other mod files.
ModPartReader effective_parts() {
    auto cache = std::make_shared<GameEntriesCache>();
    return [cache](const std::string& full, const std::string& rel, const std::string& game,
                   std::string* bytes, std::string& name, std::string& content) {
        return mp_mounted_part(full, rel, game, name, content, cache.get(), bytes);
    };
}

}  // namespace

std::uint64_t mods_hash(std::string_view write_folder, const std::vector<std::string>& keys,
                        const std::optional<std::string>& game_folder) {
    return mods_hash(write_folder, keys, game_folder, effective_parts());
}

std::uint64_t mods_hash(std::string_view write_folder, const std::vector<std::string>& keys,
                        const std::optional<std::string>& game_folder, const ModPartReader& parts) {
    const std::vector<ModInfo> mods = scan_mods(write_folder);
    const HashRun run =
        run_hash(mods, keys, game_folder ? Want::game : Want::plain, game_folder.value_or(""), parts, false);
    return game_folder ? run.game.result() : run.plain.result();
}

void record_mounted_mods(std::string_view write_folder, const std::vector<std::string>& keys,
                         const std::string& game_folder) {
    record_mounted_mods(write_folder, keys, game_folder, effective_parts());
}

void record_mounted_mods(std::string_view write_folder, const std::vector<std::string>& keys,
                         const std::string& game_folder, const ModPartReader& parts) {
    MountedMods& record = mounted_mods();
    record = MountedMods{};
    const std::vector<ModInfo> mods = scan_mods(write_folder);
    const HashRun run = run_hash(mods, keys, Want::both, game_folder, parts, true);
    record.hash = run.plain.result();
    record.game_hash = run.game.result();
    if (record.hash == 0 && record.game_hash == 0) return;
    for (const KeyValues& values : run.keys) {
        const ModInfo* mod = find_key(mods, values.key);
        const std::string label = mod != nullptr && !mod->name.empty() ? mod->name : values.key;
        const auto listed = [&label](const std::vector<std::string>& list) {
            return std::find(list.begin(), list.end(), label) != list.end();
        };
        if (values.plain != 0 && !listed(record.names)) record.names.push_back(label);
        if (values.game != 0 && !listed(record.game_names)) {
            record.game_names.push_back(label);
            record.game_hashes.push_back(values.game);
        }
    }
}

MountedMods& mounted_mods() {
    static MountedMods record;
    return record;
}

std::vector<std::pair<std::string, std::string>>& ia_mod_worlds() {
    static std::vector<std::pair<std::string, std::string>> worlds;
    return worlds;
}

std::map<std::string, std::vector<std::string>>& mount_notes() {
    static std::map<std::string, std::vector<std::string>> notes;
    return notes;
}

void add_mount_note(const std::string& key, const std::string& line) {
    mount_notes()[key].push_back(line);
}

}  // namespace korv3
