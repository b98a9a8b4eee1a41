#include "korv3/mods/mount/mounted_mods.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "korv3/mechtables/mech_tables.h"
#include "korv3/mods/archive_tables.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/mod_file_kinds.h"
#include "korv3/mods/mod_files.h"
#include "korv3/mods/mod_info.h"
#include "korv3/mods/mount/effective_changes.h"
#include "platform/os/read_ahead.h"
#include "platform/os/regular_file.h"
#include "tolvek/digest/fnv1a.h"

namespace korv3 {

namespace {

// 64-bit FNV-1a with its usual prime, started from 1469598103934665603: one
// digit short of the published basis, as the old program had it. Saved games
// and network peers compare values made this way, so the start stays.
constexpr std::uint64_t kModsHashStart = 0x14650FB0739D0383ull;

constexpr unsigned kReaders = 2;

struct Fold {
    std::uint64_t value = kModsHashStart;

    void bytes(const char* data, std::size_t size) { value = tolvek::fnv1a_fold(value, data, size); }
};

// The running values one run of bytes goes into, folded in one loop.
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
            va = (va ^ byte) * tolvek::kFnv1aPrime;
            vb = (vb ^ byte) * tolvek::kFnv1aPrime;
        }
        a->value = va;
        b->value = vb;
    }
};

const ModInfo* find_key(const std::vector<ModInfo>& mods, const std::string& key) {
    for (const ModInfo& m : mods)
        if (m.folder == key) return &m;
    return nullptr;
}

// The texts the mod's parsed mech and weapon rows add, each with its zero;
// none when no row parses.
std::vector<std::string> row_texts(const ModInfo& mod) {
    std::vector<std::string> texts;
    for (const std::string& text : mod.mechs) {
        ModMechRow row;
        std::string reason;
        if (!mech_row_parse(text, row, reason)) continue;
        const std::string model = row.model.empty() ? row.key : row.model;
        texts.push_back("mech=" + row.key + " " + model + " " + std::to_string(row.tech) + " " +
                        std::to_string(row.mass) + " " + std::to_string(row.klass));
        texts.back().push_back('\0');
    }
    for (const std::string& text : mod.weapons) {
        ModWeaponRow row;
        std::string reason;
        if (!weapon_row_parse(text, row, reason)) continue;
        texts.push_back("weapon=" + row.key + " " + std::to_string(row.ammo) + " " +
                        std::to_string(row.tech));
        texts.back().push_back('\0');
    }
    return texts;
}

// Whether the hash reads a mod file: a counted file always, an entries file
// only for the parts against the game.
bool hash_reads(const std::string& rel, bool for_game) {
    return classify_mod_file(rel) || (for_game && !archive_of_entries_file(rel).empty());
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
// there the four chains of multiplications overlap in one loop; each value
// still gets its own bytes in its own order.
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
                v0 = (v0 ^ x[i]) * tolvek::kFnv1aPrime;
                v1 = (v1 ^ x[i]) * tolvek::kFnv1aPrime;
                v2 = (v2 ^ y[i]) * tolvek::kFnv1aPrime;
                v3 = (v3 ^ y[i]) * tolvek::kFnv1aPrime;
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

enum Stream : int { kPlain = 0, kGame = 1 };

// One usable key's share of a hash: the bytes its plain and its game values
// take, in their order, as views of what it holds, and what folding them gave.
struct KeyRun {
    std::size_t key = 0;                                    // in the run's list of keys
    std::deque<std::string> held;                           // texts and file bytes the views see
    std::deque<std::pair<std::string, std::string>> pairs;  // (name with its zero, content)
    std::vector<std::string_view> pieces[2];
    std::uint64_t size[2] = {0, 0};
    std::size_t bytes_held = 0;
    bool counted[2] = {false, false};
    // The list's running value's low byte where this key's bytes start, as
    // the value the list's share of them is folded from (for the first key,
    // the list's start itself); the shares are rebased as the keys join.
    std::uint64_t list_start[2] = {kModsHashStart, kModsHashStart};
    std::uint8_t low_after[2] = {0, 0};  // the list value's low byte after the key
    std::uint64_t list_run[2] = {0, 0};
    std::uint64_t own[2] = {0, 0};
    // What is left to do with it.
    bool low_due[2] = {false, false};
    bool folded = false;
};

// Folds the keys' runs on a few threads while the calling thread reads and
// lays out the keys after them. Each key's own values start afresh, so any
// thread may fold them; the list's values run through every key, so each
// key's share of them is folded from the low byte the list's value has where
// the key starts (followed alone, much quicker than the whole fold, one key
// after the other) and the shares are joined in the list's order at the end.
class FoldCrew {
public:
    FoldCrew(bool want_plain, bool want_game, bool per_key)
        : want_{want_plain, want_game}, per_key_(per_key) {}
    ~FoldCrew() { finish(); }
    FoldCrew(const FoldCrew&) = delete;
    FoldCrew& operator=(const FoldCrew&) = delete;

    // A key laid out by the calling thread; it waits first while the keys not
    // yet folded hold too much.
    void add(KeyRun run, platform::ReadAhead& files_read) {
        std::vector<std::string> returned;
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(
            hold, [this] { return bytes_held_ <= kMostHeld || released_ == runs_.size() || crew_.empty(); });
        run.low_due[kPlain] = want_[kPlain];
        run.low_due[kGame] = want_[kGame];
        bytes_held_ += run.bytes_held;
        laid_bytes_ += run.bytes_held;
        runs_.push_back(std::move(run));
        if (crew_.empty() && laid_bytes_ >= kThreadedBytes) start_crew();
        changed_.notify_all();
        returned.swap(returned_);
        hold.unlock();
        for (std::string& buffer : returned) files_read.give_back(std::move(buffer));
    }

    // Folds what is left (on this thread too) and gives the runs in order.
    std::deque<KeyRun>& finish() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            all_laid_ = true;
            // Without threads the keys are folded here one after the other,
            // each from the list's values the one before left: no low bytes
            // are followed.
            if (crew_.empty())
                for (KeyRun& run : runs_) run.low_due[kPlain] = run.low_due[kGame] = false;
            changed_.notify_all();
        }
        work();
        for (std::thread& t : crew_) t.join();
        crew_.clear();
        return runs_;
    }

private:
    // Some 4 MiB of bytes make it worth the threads; past 64 MiB held the
    // reads wait for the folding.
    static constexpr std::size_t kThreadedBytes = std::size_t{4} << 20;
    static constexpr std::size_t kMostHeld = std::size_t{64} << 20;

    void start_crew() {
        const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
        const unsigned threads = std::clamp(processors - std::min(processors, 2u), 1u, 6u);
        // Threads the system will not give leave the rest to the others, and
        // at the end to the calling thread.
        try {
            for (unsigned i = 0; i < threads; ++i) crew_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
        }
    }

    // What the list's share of run `i` is folded from: the low byte the
    // list's value has where it starts or, folding alone, that value itself.
    std::uint64_t start_of(std::size_t i, int s) const {
        if (i == 0) return kModsHashStart;
        return crew_.empty() ? runs_[i - 1].list_run[s] : runs_[i - 1].low_after[s];
    }

    struct Task {
        KeyRun* run = nullptr;
        int low = -1;  // the stream whose low byte to follow; -1: fold the key
        std::uint64_t start[2] = {kModsHashStart, kModsHashStart};  // the list's values there
        bool first = false;                                         // the list's first key
    };

    bool take(Task& task) {
        // The low bytes first: each is a chain through the keys that every
        // later key's fold waits on. The last key's is wanted by none.
        for (int s : {kPlain, kGame}) {
            if (low_busy_[s] || low_next_[s] >= runs_.size()) continue;
            KeyRun& run = runs_[low_next_[s]];
            if (!run.low_due[s]) continue;
            if (all_laid_ && low_next_[s] + 1 == runs_.size()) {
                run.low_due[s] = false;
                release_if_done(run);
                continue;
            }
            low_busy_[s] = true;
            task = Task{&run, s, {start_of(low_next_[s], kPlain), start_of(low_next_[s], kGame)}, false};
            return true;
        }
        if (fold_next_ < runs_.size()) {
            KeyRun& run = runs_[fold_next_];
            const KeyRun* before = fold_next_ == 0 ? nullptr : &runs_[fold_next_ - 1];
            const bool after =
                before == nullptr ||
                (crew_.empty() ? before->folded : !before->low_due[kPlain] && !before->low_due[kGame]);
            if (after) {
                task = Task{
                    &run, -1, {start_of(fold_next_, kPlain), start_of(fold_next_, kGame)}, fold_next_ == 0};
                ++fold_next_;
                return true;
            }
        }
        return false;
    }

    void work() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            Task task;
            if (take(task)) {
                hold.unlock();
                if (task.low >= 0) {
                    const std::uint8_t low = follow_low(*task.run, task.low, task.start[task.low]);
                    hold.lock();
                    task.run->low_after[task.low] = low;
                    task.run->low_due[task.low] = false;
                    low_busy_[task.low] = false;
                    ++low_next_[task.low];
                } else {
                    fold(*task.run, task.start, task.first);
                    hold.lock();
                    task.run->folded = true;
                    ++folded_;
                }
                release_if_done(*task.run);
                changed_.notify_all();
                continue;
            }
            if (all_laid_ && folded_ == runs_.size()) return;
            changed_.wait(hold);
        }
    }

    static std::uint8_t follow_low(const KeyRun& run, int s, std::uint64_t start) {
        auto low = static_cast<std::uint8_t>(start);
        for (const std::string_view piece : run.pieces[s])
            low = tolvek::fnv1a_low_byte(low, piece.data(), piece.size());
        return low;
    }

    void fold(KeyRun& run, const std::uint64_t (&start)[2], bool first) const {
        Fold list[2], own[2];
        Folds to[2];
        for (int s : {kPlain, kGame}) {
            run.list_start[s] = start[s];
            list[s].value = start[s];
            // The first key's share of the list starts where its own value does.
            to[s] = Folds{&list[s], per_key_ && !first ? &own[s] : nullptr};
        }
        PieceCursor game{run.pieces[kGame], 0, 0};
        fold_beside(run.pieces[kPlain].data(), run.pieces[kPlain].size(), to[kPlain], game, to[kGame]);
        fold_rest(game, to[kGame]);
        for (int s : {kPlain, kGame}) {
            run.list_run[s] = list[s].value;
            run.own[s] = first ? list[s].value : own[s].value;
        }
    }

    void release_if_done(KeyRun& run) {
        if (!run.folded || run.low_due[kPlain] || run.low_due[kGame] || run.bytes_held == 0) return;
        bytes_held_ -= run.bytes_held;
        run.bytes_held = 0;
        ++released_;
        for (auto& pieces : run.pieces) pieces = {};
        // Their buffers go back to the reads (by the calling thread, as it
        // lays out the next key), which then need no fresh memory.
        for (std::string& held : run.held) returned_.push_back(std::move(held));
        for (auto& pair : run.pairs) returned_.push_back(std::move(pair.second));
        run.held.clear();
        run.pairs.clear();
    }

    const bool want_[2];
    const bool per_key_;

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<KeyRun> runs_;  // in the list's order; a deque keeps them in place
    std::size_t bytes_held_ = 0;
    std::size_t laid_bytes_ = 0;
    std::size_t released_ = 0;
    bool all_laid_ = false;
    bool low_busy_[2] = {false, false};
    std::size_t low_next_[2] = {0, 0};
    std::size_t fold_next_ = 0;
    std::size_t folded_ = 0;
    std::vector<std::thread> crew_;
    std::vector<std::string> returned_;  // buffers of the keys folded
};

// One key's own values.
struct KeyValues {
    std::string key;
    std::uint64_t plain = 0;
    std::uint64_t game = 0;
};

// What one run of the hash over a list gives.
struct HashRun {
    std::uint64_t plain = 0;
    std::uint64_t game = 0;
    std::vector<KeyValues> keys;  // each key once, in the list's order
};

enum class Want { plain, game, both };

// Lays out one usable key's bytes: its rows, then for the plain form each
// counted file's lower-cased path and bytes, for the game form the parts the
// part reader says its files change, sorted. `files` are the counted and
// entries files, read ahead by `files_read` in their order.
KeyRun lay_out_key(const ModInfo& mod, const std::vector<std::string>& files, bool want_plain, bool want_game,
                   const std::string& game_folder, const ModPartReader& parts,
                   platform::ReadAhead& files_read) {
    KeyRun run;
    const auto add = [&run](int s, std::string_view piece) {
        run.pieces[s].push_back(piece);
        run.size[s] += piece.size();
    };
    std::vector<std::string> rows = row_texts(mod);
    for (std::string& text : rows) {
        const std::string_view row = run.held.emplace_back(std::move(text));
        for (int s : {kPlain, kGame})
            if (s == kPlain ? want_plain : want_game) {
                add(s, row);
                run.counted[s] = true;
            }
    }
    for (const std::string& rel : files) {
        const bool counted = want_plain && classify_mod_file(rel);
        if (counted) {
            std::string path = ascii_lower(rel);
            path.push_back('\0');
            add(kPlain, run.held.emplace_back(std::move(path)));
            run.counted[kPlain] = true;
        }
        // A file larger than any game file can be is never read by the game, so
        // its bytes change nothing and are not folded either.
        std::string bytes;
        const bool read = files_read.next(bytes) == platform::ReadWhole::ok;
        const std::size_t read_size = bytes.size();
        std::string name, content;
        const bool changes = want_game && parts(mod.path + "/" + rel, rel, game_folder,
                                                read ? &bytes : nullptr, name, content);
        // The part reader takes the bytes only when they are the part's
        // content, unchanged; the plain form then folds them from there.
        const bool taken = read && bytes.size() != read_size;
        std::string_view plain_bytes;
        if (changes) {
            name.push_back('\0');
            auto& pair = run.pairs.emplace_back(std::move(name), std::move(content));
            run.bytes_held += pair.second.size();
            if (taken) plain_bytes = pair.second;
        }
        if (!taken) {
            run.bytes_held += bytes.size();
            plain_bytes = run.held.emplace_back(std::move(bytes));
        }
        if (counted && read) add(kPlain, plain_bytes);
    }
    if (!run.pairs.empty()) {
        // Sorted by name, then content, in byte order (the name's zero sorts
        // below every other byte, as a name that ends sorts before a longer one).
        std::vector<const std::pair<std::string, std::string>*> sorted;
        for (const auto& pair : run.pairs) sorted.push_back(&pair);
        std::sort(sorted.begin(), sorted.end(), [](const auto* x, const auto* y) { return *x < *y; });
        for (const auto* pair : sorted) {
            add(kGame, pair->first);
            add(kGame, pair->second);
        }
        run.counted[kGame] = true;
    }
    return run;
}

// Differs from the old game: it hashed the list and then each key alone,
// every time scanning the mods folder and reading each counted file again;
// here the folder is scanned and each mod's files are listed once by the
// caller (the start-up's mount takes the same lists), each file is read once
// (on a thread of its own, ahead of the hash), and its bytes are folded into
// the list's and the mod's values on a few threads at once.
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
    // the plain hash leaves it out without a word, as it always did. Two
    // threads read: a mod's many small files keep one waiting on the system
    // as long as the folding takes.
    platform::ReadAhead files_read(std::move(paths), platform::kMaxGameFileBytes,
                                   want_game ? "a game file" : "", std::size_t{8} << 20, kReaders);

    FoldCrew crew(want_plain, want_game, per_key);
    for (std::size_t i = 0; i < hashed.size(); ++i) {
        if (hashed[i].mod == nullptr) continue;
        KeyRun run = lay_out_key(*hashed[i].mod, hashed[i].files, want_plain, want_game, game_folder, parts,
                                 files_read);
        run.key = i;
        crew.add(std::move(run), files_read);
    }
    HashRun result;
    std::vector<KeyValues> values(hashed.size());
    for (std::size_t i = 0; i < hashed.size(); ++i) values[i].key = hashed[i].key;
    std::uint64_t list[2] = {kModsHashStart, kModsHashStart};
    bool counted[2] = {false, false};
    for (const KeyRun& run : crew.finish()) {
        for (int s : {kPlain, kGame}) {
            list[s] = tolvek::fnv1a_rebase(list[s], run.list_start[s], run.list_run[s], run.size[s]);
            counted[s] = counted[s] || run.counted[s];
        }
        values[run.key].plain = run.counted[kPlain] ? run.own[kPlain] : 0;
        values[run.key].game = run.counted[kGame] ? run.own[kGame] : 0;
    }
    result.plain = counted[kPlain] ? list[kPlain] : 0;
    result.game = counted[kGame] ? list[kGame] : 0;
    if (per_key) result.keys = std::move(values);
    return result;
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
    return game_folder ? run.game : run.plain;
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
    record.hash = run.plain;
    record.game_hash = run.game;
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
