#include "korv3/mods/mounted_mods.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "korv3/mechtables/mech_tables.h"
#include "korv3/mods/archive_tables.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/effective_changes.h"
#include "korv3/mods/mod_file_kinds.h"
#include "korv3/mods/mod_files.h"
#include "korv3/mods/mod_info.h"
#include "platform/os/read_ahead.h"
#include "platform/os/regular_file.h"

namespace korv3 {

namespace {

// 64-bit FNV-1a with its usual prime, started from 1469598103934665603: one
// digit short of the published basis, as the old program had it. Saved games
// and network peers compare values made this way, so the start stays.
constexpr std::uint64_t kModsHashStart = 0x14650FB0739D0383ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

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

// Whether the hash reads a mod file: a counted file always, an entries file
// only for the parts against the game.
bool hash_reads(const std::string& rel, bool for_game) {
    return classify_mod_file(rel) || (for_game && !archive_of_entries_file(rel).empty());
}

// The counted files' lower-cased paths and bytes, each file read once (ahead,
// by `files_read`, in the list's order).
void fold_files(const std::vector<std::string>& counted, const Folds& to, platform::ReadAhead& files_read) {
    std::string bytes;
    for (const std::string& rel : counted) {
        to.text_with_zero(ascii_lower(rel));
        to.mark();
        // A file larger than any game file can be is never read by the game, so
        // its bytes change nothing and are not folded either.
        if (files_read.next(bytes) == platform::ReadWhole::ok) to.bytes(bytes.data(), bytes.size());
    }
}

// A run of bytes to fold, piece by piece, from where the last fold left it.
struct PieceCursor {
    std::vector<std::string_view> pieces;
    std::size_t at = 0;      // the piece
    std::size_t offset = 0;  // within it
};

void fold_rest(PieceCursor& run, const Folds& to) {
    for (; run.at < run.pieces.size(); ++run.at, run.offset = 0)
        to.bytes(run.pieces[run.at].data() + run.offset, run.pieces[run.at].size() - run.offset);
}

// Folds `mine` whole into the values of `to_mine` and, beside it, as much of
// `other` as it covers into the values of `to_other`. With all four values
// there the four chains of multiplications overlap in one loop, which is most
// of the hash's own time; each value still gets its own bytes in its own order.
void fold_beside(const std::string_view* mine, std::size_t count, const Folds& to_mine, PieceCursor& other,
                 const Folds& to_other) {
    if (to_mine.a == nullptr || to_mine.b == nullptr || to_other.a == nullptr || to_other.b == nullptr) {
        for (std::size_t k = 0; k < count; ++k) to_mine.bytes(mine[k].data(), mine[k].size());
        fold_rest(other, to_other);
        return;
    }
    for (std::size_t k = 0; k < count; ++k) {
        const auto* x = reinterpret_cast<const unsigned char*>(mine[k].data());
        std::size_t left = mine[k].size();
        std::uint64_t v0 = to_mine.a->value, v1 = to_mine.b->value;
        std::uint64_t v2 = to_other.a->value, v3 = to_other.b->value;
        while (left > 0 && other.at < other.pieces.size()) {
            const std::string_view piece = other.pieces[other.at];
            const std::size_t n = std::min(left, piece.size() - other.offset);
            const auto* y = reinterpret_cast<const unsigned char*>(piece.data() + other.offset);
            // Four bytes a turn: the loop's own counting and branch then take
            // fewer of the slots the multiplications wait in.
            const auto step = [&](std::size_t i) {
                v0 = (v0 ^ x[i]) * kFnvPrime;
                v1 = (v1 ^ x[i]) * kFnvPrime;
                v2 = (v2 ^ y[i]) * kFnvPrime;
                v3 = (v3 ^ y[i]) * kFnvPrime;
            };
            std::size_t i = 0;
            for (; i + 4 <= n; i += 4) {
                step(i);
                step(i + 1);
                step(i + 2);
                step(i + 3);
            }
            for (; i < n; ++i) step(i);
            x += n;
            left -= n;
            other.offset += n;
            if (other.offset == piece.size()) ++other.at, other.offset = 0;
        }
        to_mine.a->value = v0;
        to_mine.b->value = v1;
        to_other.a->value = v2;
        to_other.b->value = v3;
        to_mine.bytes(reinterpret_cast<const char*>(x), left);
    }
}

// One pass over the mod's files for both forms: each counted file or entries
// file read once, its bytes folded into the plain values (counted files) and
// handed to the part reader; the parts it says they change in the game's copy
// go into the game values, sorted.
//
// `files` are the counted and entries files, read ahead by `files_read` in
// their order; their buffers go back to it to be read into again.
void fold_files_and_parts(const ModInfo& mod, const std::vector<std::string>& files, const Folds* plain,
                          const Folds& game, const std::string& game_folder, const ModPartReader& parts,
                          platform::ReadAhead& files_read) {
    // The parts in the order they come, each kept in place for the pieces that
    // view it. They are folded as they come, beside the plain bytes of the
    // next file, on the guess that they come sorted, as they do when the mod's
    // paths sort the same in lower case; when they do not, the game values
    // are folded again from where they started.
    std::deque<std::pair<std::string, std::string>> pairs;
    PieceCursor coming;
    const std::uint64_t game_a = game.a != nullptr ? game.a->value : 0;
    const std::uint64_t game_b = game.b != nullptr ? game.b->value : 0;
    for (const std::string& rel : files) {
        const bool counted = classify_mod_file(rel);
        const std::string full = mod.path + "/" + rel;
        // A file larger than any game file can be is never read by the game: it
        // is said once and its bytes are neither read nor folded in.
        std::string bytes;
        const bool read = files_read.next(bytes) == platform::ReadWhole::ok;
        if (counted && plain != nullptr) {
            std::string path = ascii_lower(rel);
            path.push_back('\0');
            const std::string_view mine[] = {path, read ? std::string_view(bytes) : std::string_view()};
            fold_beside(mine, 2, *plain, coming, game);
            plain->mark();
        }
        std::string name, content;
        if (parts(full, rel, game_folder, read ? &bytes : nullptr, name, content)) {
            const auto& pair = pairs.emplace_back(std::move(name), std::move(content));
            coming.pieces.push_back(pair.first);
            coming.pieces.push_back(std::string_view("", 1));
            coming.pieces.push_back(pair.second);
        }
        files_read.give_back(std::move(bytes));
    }
    fold_rest(coming, game);
    if (!std::is_sorted(pairs.begin(), pairs.end())) {
        if (game.a != nullptr) game.a->value = game_a;
        if (game.b != nullptr) game.b->value = game_b;
        std::sort(pairs.begin(), pairs.end());
        for (const auto& [name, content] : pairs) {
            game.text_with_zero(name);
            game.bytes(content.data(), content.size());
        }
    }
    if (!pairs.empty()) game.mark();
    for (auto& pair : pairs) files_read.give_back(std::move(pair.second));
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

// Differs from the old game: it hashed the list and then each key alone,
// every time scanning the mods folder and reading each counted file again;
// here the folder is scanned and each mod's files are listed once by the
// caller (the start-up's mount takes the same lists), each file is read once
// (on a thread of its own, ahead of the hash), and the bytes go into the
// list's and the mod's values in one pass.
HashRun run_hash(const ModsScan& scan, const std::vector<std::string>& keys, Want want,
                 const std::string& game_folder, const ModPartReader& parts, bool per_key) {
    const bool want_plain = want != Want::game;
    const bool want_game = want != Want::plain;
    // Each key once, in the list's order, with the files of its mod the hash
    // reads when the mod is usable.
    struct Hashed {
        std::string key;
        const ModInfo* mod = nullptr;
        std::vector<std::string> files;
    };
    std::vector<Hashed> hashed;
    std::vector<std::string> paths;
    for (const std::string& key : keys) {
        if (std::any_of(hashed.begin(), hashed.end(), [&key](const Hashed& h) { return h.key == key; }))
            continue;
        Hashed& h = hashed.emplace_back();
        h.key = key;
        const ModInfo* mod = find_key(scan.mods(), key);
        if (mod == nullptr || !mod->problem.empty()) continue;
        h.mod = mod;
        for (const std::string& rel : scan.files(*mod).files) {
            if (!hash_reads(rel, want_game)) continue;
            h.files.push_back(rel);
            paths.push_back(mod->path + "/" + rel);
        }
    }
    // The game's own side tells of a mod file too large to be a game file;
    // the plain hash leaves it out without a word, as it always did.
    platform::ReadAhead files_read(std::move(paths), platform::kMaxGameFileBytes,
                                   want_game ? "a game file" : "");

    HashRun run;
    for (const Hashed& h : hashed) {
        KeyValues values;
        values.key = h.key;
        if (h.mod != nullptr) {
            Fold own_plain, own_game;
            const Folds plain{&run.plain, per_key ? &own_plain : nullptr};
            const Folds game{&run.game, per_key ? &own_game : nullptr};
            if (want_plain) fold_rows(*h.mod, plain);
            if (want_game) fold_rows(*h.mod, game);
            if (want_game) {
                fold_files_and_parts(*h.mod, h.files, want_plain ? &plain : nullptr, game, game_folder, parts,
                                     files_read);
            } else {
                fold_files(h.files, plain, files_read);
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
    const HashRun run = run_hash(ModsScan(write_folder), keys, game_folder ? Want::game : Want::plain,
                                 game_folder.value_or(""), parts, false);
    return game_folder ? run.game.result() : run.plain.result();
}

void record_mounted_mods(const ModsScan& scan, const std::vector<std::string>& keys,
                         const std::string& game_folder) {
    record_mounted_mods(scan, keys, game_folder, effective_parts());
}

void record_mounted_mods(const ModsScan& scan, const std::vector<std::string>& keys,
                         const std::string& game_folder, const ModPartReader& parts) {
    MountedMods& record = mounted_mods();
    record = MountedMods{};
    const std::vector<ModInfo>& mods = scan.mods();
    const HashRun run = run_hash(scan, keys, Want::both, game_folder, parts, true);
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
