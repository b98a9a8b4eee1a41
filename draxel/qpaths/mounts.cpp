#include "draxel/qpaths/mounts.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "platform/os/folder_cursor.h"
#include "platform/os/folder_watch.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/files/join_path.h"
#include "tolvek/files/windows_name.h"

namespace korv3 {

namespace {

namespace fs = std::filesystem;

// The sorted names of the folders listed so far. A start looks up hundreds
// of files whose names differ in case from the disk's in the same few
// folders, and listing a folder for each of them was most of what the
// lookups cost. A list is taken again when its folder's stamp changed (a name
// added, removed or renamed, by this program or another). Being keyed by the
// folder itself, not by a path, a list stays right whatever is mounted, so
// the start-up's many changes of the mounts keep them.
platform::KeptByStamp<std::vector<std::string>>& listings() {
    static platform::KeptByStamp<std::vector<std::string>> kept;
    return kept;
}

// A hash of paths that a map keyed by strings is asked with as string
// views, so that a lookup copies no path.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The names in the folder held, sorted by their bytes.
std::shared_ptr<const std::vector<std::string>> sorted_names(const platform::FolderCursor& at) {
    platform::FolderCursor::Stamp stamp;
    const bool settled = at.settled_stamp(stamp);
    if (settled) {
        if (auto kept = listings().find(stamp)) return kept;
    }
    auto names = std::make_shared<std::vector<std::string>>(at.names());
    std::sort(names->begin(), names->end());
    platform::FolderCursor::Stamp after;
    const bool still = settled && at.settled_stamp(after);
    listings().keep(still, stamp, after, names);
    return names;
}

// The names of a folder held for the lookups: as the disk spells them, sorted
// by their bytes, and lower-cased beside the place of each in `names`, sorted,
// to find the names equal to one ignoring case.
struct HeldNames {
    using Entry = platform::FolderCursor::Entry;
    std::vector<std::string> names;
    // What each of `names` is itself, as the listing told it.
    std::vector<Entry> kinds;
    std::vector<std::pair<std::string, std::size_t>> lower;

    // What the entry spelled exactly `name` is; nullopt when there is none.
    std::optional<Entry> exact_kind(std::string_view name) const {
        const auto at = std::lower_bound(names.begin(), names.end(), name);
        if (at == names.end() || *at != name) return std::nullopt;
        return kinds[static_cast<std::size_t>(at - names.begin())];
    }

    // The names equal to `name` ignoring case, as indexes into `names`, in byte order.
    std::pair<std::size_t, std::size_t> equal_ignoring_case(std::string_view name) const {
        const std::string key = tolvek::lowercase(std::string(name));
        const auto first =
            std::lower_bound(lower.begin(), lower.end(), key,
                             [](const auto& entry, const std::string& k) { return entry.first < k; });
        auto last = first;
        while (last != lower.end() && last->first == key) ++last;
        return {static_cast<std::size_t>(first - lower.begin()),
                static_cast<std::size_t>(last - lower.begin())};
    }
    bool holds_ignoring_case(std::string_view name) const {
        const auto [first, last] = equal_ignoring_case(name);
        return first != last;
    }
    bool holds_exactly(std::string_view name) const {
        return std::binary_search(names.begin(), names.end(), name);
    }

    // Puts `name` in, as `kind`, or takes it out (nullopt); reindex() after.
    void set(const std::string& name, std::optional<Entry> kind) {
        const auto at = std::lower_bound(names.begin(), names.end(), name);
        const std::size_t i = static_cast<std::size_t>(at - names.begin());
        const bool there = at != names.end() && *at == name;
        if (!kind) {
            if (!there) return;
            names.erase(at);
            kinds.erase(kinds.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (there) {
            kinds[i] = *kind;
        } else {
            names.insert(at, name);
            kinds.insert(kinds.begin() + static_cast<std::ptrdiff_t>(i), *kind);
        }
    }
    // Works out `lower` from `names`.
    void reindex() {
        lower.clear();
        lower.reserve(names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            lower.emplace_back(tolvek::lowercase(std::string(names[i])), i);
        std::sort(lower.begin(), lower.end());
    }
};

// The folders above one that is not there that a lookup looks at to find
// what is (a mount folder is rarely deeper than this below the last folder
// there).
constexpr int kDeepestAbove = 8;

// True when `folder` is `root` or lies inside it (root followed in folder by "/").
bool lies_in(std::string_view folder, std::string_view root) {
    if (root.empty()) return false;
    if (folder == root) return true;
    return folder.size() > root.size() && folder.substr(0, root.size()) == root &&
           (root.back() == '/' || folder[root.size()] == '/');
}

// The folder above `folder` (trailing slashes left out), "/" for one at the
// root, empty when the text has no slash.
std::string_view parent_of(std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string_view::npos) return {};
    return slash == 0 ? folder.substr(0, 1) : folder.substr(0, slash);
}

// The last part of `folder` (trailing slashes left out), empty when the text
// has no slash or names the root.
std::string_view last_part(std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string_view::npos) return {};
    return folder.substr(slash + 1);
}

// The names of the folders the lookups look into, each listed once and held
// while the folder itself is not moved or removed, brought up to date by the
// system's notices (platform::FolderWatch) of each name made, removed or
// renamed in it, by this program or another. A start asks every mount for hundreds
// of names most of them lack; with the lists held a missing name costs no
// call to the system, where looking at each folder's stamp cost one a mount
// and a name. The notices come with the next lookup on any thread, so a file
// written or renamed is seen at once. Not seen: a folder above a mounted one
// put in place of another while the game runs (its name changes in a folder
// that nothing is held for); lookups there answer as the lists taken before.
// Without notices (another system, a relative path, no watch left), nothing
// is held and the disk is asked as before.
class HeldLists {
public:
    using Names = std::shared_ptr<const HeldNames>;

    // The names of `folder`, or null when they are not held.
    Names names(std::string_view folder) {
        if (unheld_ || let_go_ || folder.empty() || folder.find('\0') != std::string_view::npos)
            return nullptr;
        // A relative folder (an install or write folder given as "demo/game")
        // is held under the working folder it is relative to, so the same
        // lists answer it as answer the absolute spelling. That folder is the
        // one the mounts were last set under (see set_mounted_under), taken
        // once when they are set rather than asked at every lookup: the
        // program never changes its working folder. Without mounts given
        // relative it is asked once a lookup.
        std::string absolute;
        if (folder[0] != '/') {
            {
                std::lock_guard guard(lock_);
                absolute = mounted_under_;
            }
            if (absolute.empty()) {
                if (!thread_looked_) {
                    absolute = working_folder();
                } else {
                    if (!look_folder_known_) look_folder_ = working_folder();
                    look_folder_known_ = true;
                    absolute = look_folder_;
                }
            }
            if (absolute.empty()) return nullptr;
            absolute = tolvek::join_path(absolute, folder);
            folder = absolute;
        }
        std::lock_guard guard(lock_);
        if (!watch_.ok()) return nullptr;
        catch_up();
        return names_held(folder, 0);
    }

    // Called each time the mount record is set: when it names a folder by a
    // relative path, the working folder now is the one its lookups are
    // relative to, asked here once for all of them; otherwise none is kept.
    void set_mounted_under(bool relative) {
        std::string at = relative ? working_folder() : std::string();
        std::lock_guard guard(lock_);
        mounted_under_ = std::move(at);
    }

    // Whether lists are held at all here (the system gives notices).
    bool active() const { return watch_.ok() && !let_go_; }

    // Every list let go and no folder watched any more, none held again until
    // hold() (see let_go_of_folder_lists).
    void let_go() {
        std::lock_guard guard(lock_);
        let_go_ = true;
        held_.clear();
        folders_of_.clear();
        edited_.clear();
        watch_.stop_watching();
    }
    void hold() { let_go_ = false; }

    // Takes in the notices that came since the last look; every lookup makes
    // one before it asks for lists (see HeldLists::Look).
    void look() {
        std::lock_guard guard(lock_);
        if (watch_.ok()) catch_up();
    }

    // Made at the start of each lookup: the notices that came since are taken
    // once for the lookup, not once for each folder it asks about.
    class Look {
    public:
        Look();
        ~Look();
        Look(const Look&) = delete;
        Look& operator=(const Look&) = delete;

    private:
        bool outer_;
    };

private:
    // names() with the lock held and the notices taken; `depth` counts the
    // folders above the one first asked for.
    Names names_held(std::string_view folder, int depth) {
        const auto found = held_.find(folder);
        if (found != held_.end()) return found->second;
        std::string key(folder);
        // A folder whose parent's list lacks it, or tells it is a file, is no
        // folder to list (until a notice of the parent drops this answer).
        if (const auto above = held_.find(parent_of(key)); above != held_.end() && above->second != nullptr) {
            const std::string_view last = last_part(key);
            const std::optional<HeldNames::Entry> kind = above->second->exact_kind(last);
            if (!last.empty() && last != "." && last != ".." && (!kind || *kind == HeldNames::Entry::file)) {
                held_.emplace(std::move(key), nullptr);
                return nullptr;
            }
        }
        // Watched before it is read: a change made while it is read is noticed.
        const int id = watch_.watch(key);
        if (id < 0) {
            // Not there (or no folder): asked again only once the folder
            // above tells of a change of its names (null here only means that
            // the names are not held: a lookup then asks the list above, or
            // the disk).
            const std::string parent(parent_of(key));
            if (held_.find(parent) == held_.end()) {
                // The folder above is not looked at yet (a mount folder some
                // levels below what is there, a mod's folder a game lacks):
                // it is now, so that each folder of such a chain is asked
                // about once, not at every lookup. Its list, taken after
                // this one was asked, keeps nothing when it holds this one
                // (made in between).
                if (parent.empty() || parent == key || depth >= kDeepestAbove) return nullptr;
                const Names above = names_held(parent, depth + 1);
                const std::string_view last = last_part(key);
                if (above != nullptr && !last.empty() && last != "." && last != ".." &&
                    above->exact_kind(last) == HeldNames::Entry::folder)
                    return nullptr;
                if (held_.find(parent) == held_.end()) return nullptr;
            }
            held_.emplace(std::move(key), nullptr);
            return nullptr;
        }
        std::vector<std::string>& of = folders_of_[id];
        if (std::find(of.begin(), of.end(), key) == of.end()) of.push_back(key);
        auto held = std::make_shared<HeldNames>();
        const platform::FolderCursor cursor(key);
        std::vector<std::string> read;
        std::vector<HeldNames::Entry> kinds;
        if (!cursor.ok() || !cursor.read_entries(read, kinds)) return nullptr;
        std::vector<std::size_t> order(read.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return read[a] < read[b]; });
        held->names.reserve(read.size());
        held->kinds.reserve(read.size());
        for (std::size_t i : order) {
            held->names.push_back(std::move(read[i]));
            held->kinds.push_back(kinds[i]);
        }
        held->reindex();
        // A folder that folds case itself answers a name in any spelling (and
        // may fold more than ASCII letters): its list cannot tell that a
        // spelling is not there, so it is held as not held.
        Names out = matches_only_as_listed(cursor, *held) ? std::move(held) : nullptr;
        held_.emplace(std::move(key), out);
        return out;
    }

    // True when the folder held by `at` tells names apart by case: a listed
    // name with its ASCII letters' case turned, which the folder does not
    // hold, is not there. An empty folder holds nothing in any spelling; a
    // folder without such a name to try is taken to fold case.
    static bool matches_only_as_listed(const platform::FolderCursor& at, const HeldNames& held) {
        if (held.names.empty()) return true;
        for (const std::string& name : held.names) {
            std::string turned = name;
            bool letter = false;
            for (char& c : turned) {
                if (c >= 'a' && c <= 'z') {
                    c = static_cast<char>(c - 'a' + 'A');
                    letter = true;
                } else if (c >= 'A' && c <= 'Z') {
                    c = static_cast<char>(c - 'A' + 'a');
                    letter = true;
                }
            }
            if (!letter || held.holds_exactly(turned)) continue;
            return at.kind_of(turned) == platform::FolderCursor::Kind::none;
        }
        return false;
    }

    void catch_up() {
        if (thread_looked_) return;
        if (!watch_.take(changes_)) {
            held_.clear();
            return;
        }
        // A folder's list is brought up to date by its notices, which tell
        // each name made or gone in order (so the last one of a name tells
        // what is there now), instead of being listed again: the program's
        // own writes (a settings file or a pilot put in place under a
        // temporary name) came back as a new listing each. A name made is of
        // a kind the notice cannot tell unless it is a folder: the lookups
        // look at that one on the disk. The lists are copied once for all
        // the notices taken, not once for each.
        edited_.clear();
        for (const platform::FolderWatch::Change& change : changes_) {
            const auto of = folders_of_.find(change.id);
            if (of == folders_of_.end()) continue;
            if (change.name.empty()) {
                // The folder moved or went: its path may lead elsewhere now, and
                // what was held under it with it.
                for (const std::string& folder : of->second) drop_at_or_under(folder);
                folders_of_.erase(of);
                continue;
            }
            for (const std::string& folder : of->second) {
                drop_at_or_under(tolvek::join_path(folder, change.name));
                const auto at = held_.find(folder);
                if (at == held_.end()) continue;
                if (at->second == nullptr) {
                    // Not held (it folds case): asked again.
                    held_.erase(at);
                    continue;
                }
                std::shared_ptr<HeldNames>& copy = edited_[folder];
                if (copy == nullptr) copy = std::make_shared<HeldNames>(*at->second);
                std::optional<HeldNames::Entry> kind;
                if (change.made) kind = change.folder ? HeldNames::Entry::folder : HeldNames::Entry::unknown;
                copy->set(change.name, kind);
            }
        }
        for (auto& [folder, copy] : edited_) {
            const auto at = held_.find(folder);
            if (at == held_.end()) continue;
            copy->reindex();
            at->second = std::move(copy);
        }
        edited_.clear();
    }

    void drop_at_or_under(const std::string& path) {
        for (auto it = held_.begin(); it != held_.end();) {
            if (lies_in(it->first, path))
                it = held_.erase(it);
            else
                ++it;
        }
        for (auto it = edited_.begin(); it != edited_.end();) {
            if (lies_in(it->first, path))
                it = edited_.erase(it);
            else
                ++it;
        }
    }

    std::mutex lock_;
    static std::string working_folder() {
        std::error_code error;
        const std::string at = platform::u8generic(std::filesystem::current_path(error));
        return error || at.empty() || at[0] != '/' ? std::string() : at;
    }

    platform::FolderWatch watch_;
    // Set from let_go() to hold(): lookups ask the disk.
    std::atomic<bool> let_go_{false};
    // The working folder the mount record was set under, when it names a
    // folder by a relative path; empty otherwise.
    std::string mounted_under_;
    std::unordered_map<std::string, Names, TextHash, std::equal_to<>> held_;
    // The folders watched under each id (one folder reached by two paths has one).
    std::unordered_map<int, std::vector<std::string>> folders_of_;
    std::vector<platform::FolderWatch::Change> changes_;
    // The lists being brought up to date by the notices taken (see catch_up).
    std::unordered_map<std::string, std::shared_ptr<HeldNames>> edited_;

public:
    // Set while a Look lives on this thread and has taken the notices.
    static thread_local bool thread_looked_;
    // Set while this thread's lookups hold no lists (find_ignoring_case_unheld).
    static thread_local bool unheld_;
    // The working folder as the lookup under way on this thread found it.
    static thread_local std::string look_folder_;
    static thread_local bool look_folder_known_;
};

thread_local bool HeldLists::thread_looked_ = false;
thread_local bool HeldLists::unheld_ = false;
thread_local std::string HeldLists::look_folder_;
thread_local bool HeldLists::look_folder_known_ = false;

HeldLists& held_lists() {
    static HeldLists lists;
    return lists;
}

HeldLists::Look::Look() : outer_(thread_looked_) {
    if (outer_) return;
    held_lists().look();
    thread_looked_ = true;
    look_folder_known_ = false;
}
HeldLists::Look::~Look() {
    if (!outer_) thread_looked_ = false;
}

// The folders' lists of the FolderListsScope alive on this thread: for each
// folder asked about, its names lower-cased and sorted, or null when it could
// not be listed whole (then the disk is asked as without the scope).
struct ScopeLists {
    std::unordered_map<std::string, std::shared_ptr<const std::vector<std::string>>, TextHash,
                       std::equal_to<>>
        folders;
};
thread_local ScopeLists* t_scope_lists = nullptr;

// Set while an UnconfinedScope lives on this thread.
thread_local bool t_unconfined = false;

bool confined_in(const Mounts& m) {
    return m.confined && !t_unconfined;
}

// Writes the refusal line the first time a text is refused in the process.
void log_refusal_once(const std::string& text) {
    static std::mutex lock;
    static std::unordered_set<std::string> refused;
    std::lock_guard guard(lock);
    if (!refused.insert(text).second) return;
    std::fprintf(stderr, "kv3: %s is outside the game's folders, not opened\n", text.c_str());
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
bool ascii_alpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

bool is_absolute(std::string_view p) {
    if (!p.empty() && p[0] == '/') return true;
    return p.size() >= 3 && ascii_alpha(p[0]) && p[1] == ':' && p[2] == '/';
}

bool is_regular(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    const fs::file_status st = fs::status(platform::u8path(path), ec);
    return !ec && fs::is_regular_file(st);
}

bool exists_any(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    const fs::file_status st = fs::status(platform::u8path(path), ec);
    return !ec && fs::exists(st);
}


bool in_mod_folder(const Mounts& m, std::string_view folder) {
    return std::any_of(m.mod_folders.begin(), m.mod_folders.end(),
                       [&](const std::string& mod) { return lies_in(folder, mod); });
}

// Calls `each` with every component of a path split at "/" (and "\", so that a
// caller that forgot to normalise cannot slip a ".." past the checks).
template <class Each>
bool any_component(std::string_view p, Each&& each) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = p.find_first_of("/\\", start);
        const std::string_view c = p.substr(start, end == std::string_view::npos ? p.npos : end - start);
        if (each(c)) return true;
        if (end == std::string_view::npos) return false;
        start = end + 1;
    }
}

bool has_dot_dot(std::string_view p) {
    return any_component(p, [](std::string_view c) { return c == ".."; });
}

bool refused_in(const Mounts& m, std::string_view p) {
    if (!confined_in(m)) return false;
    // Differs from the old game: a leading "\" and "\" separators count too, for the same reason.
    bool refused = !p.empty() && (p[0] == '/' || p[0] == '\\');
    if (!refused) {
        refused = any_component(
            p, [](std::string_view c) { return c == ".." || c.find(':') != std::string_view::npos; });
    }
    if (refused) log_refusal_once(std::string(p));
    return refused;
}

// Reads the names of a folder's entries, sorted by their bytes so that a folder
// whose names differ only in case gives the same answers on every run.
std::shared_ptr<const std::vector<std::string>> folder_names(const std::string& folder) {
    return sorted_names(platform::FolderCursor(folder));
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

// Writes the refusal line the first time a path too long for the system is
// asked for: only its start is shown, it may be thousands of bytes.
bool refused_as_too_long(std::string_view folder, std::string_view rel) {
    const std::size_t longest = platform::longest_path();
    if ((rel.empty() ? folder.size() : folder.size() + 1 + rel.size()) < longest) return false;
    static std::mutex lock;
    static std::unordered_set<std::string> refused;
    // A folder too long on its own is told once, whatever is looked up in it.
    const std::string text =
        folder.size() < longest && !rel.empty() ? tolvek::join_path(folder, rel) : std::string(folder);
    std::lock_guard guard(lock);
    if (refused.insert(text).second) {
        std::fprintf(stderr,
                     "kv3: %.60s... is longer than the system allows (%zu bytes, at most %zu), not opened\n",
                     text.c_str(), text.size(), platform::longest_path() - 1);
    }
    return true;
}

// The name in the folder held that stands for `component`: the component as
// it is when the disk has it, else the first name equal to it ignoring case
// (sorted by their bytes, so that a folder whose names differ only in case
// gives the same answers on every run); empty when there is none. `kind` is
// what the name found is (a listed name may be a link that leads nowhere).
// `held_path` is the path of the folder held: its names, when they are held,
// tell which names to ask the disk about.
std::string name_ignoring_case(const platform::FolderCursor& at, std::string_view held_path,
                               std::string_view component, platform::FolderCursor::Kind& kind) {
    kind = platform::FolderCursor::Kind::none;
    const bool dots = component == "." || component == "..";
    const HeldLists::Names held = dots ? nullptr : held_lists().names(held_path);
    if (held == nullptr || held->holds_exactly(component)) {
        kind = at.kind_of(component);
        if (kind != platform::FolderCursor::Kind::none) return std::string(component);
    }
    if (held != nullptr) {
        const auto [first, last] = held->equal_ignoring_case(component);
        if (first == last) return {};
        const std::string& name = held->names[held->lower[first].second];
        kind = at.kind_of(name);
        return name;
    }
    const std::shared_ptr<const std::vector<std::string>> names = sorted_names(at);
    for (const std::string& name : *names) {
        if (same_ignoring_case(name, component)) {
            kind = at.kind_of(name);
            return name;
        }
    }
    return {};
}

// The lower-cased, sorted names of `folder` ("" the current folder) taken
// once in the scope alive on this thread; null without a scope or when the
// folder is not there or could not be read to its end.
const std::vector<std::string>* scope_names(std::string_view folder) {
    ScopeLists* scope = t_scope_lists;
    if (scope == nullptr) return nullptr;
    // Most folders are asked about many times a scope: found without a copy of the path.
    if (const auto kept = scope->folders.find(folder); kept != scope->folders.end())
        return kept->second.get();
    auto [at, added] = scope->folders.try_emplace(std::string(folder));
    if (added) {
        const platform::FolderCursor cursor(at->first);
        auto names = std::make_shared<std::vector<std::string>>();
        if (cursor.ok() && cursor.read_names(*names)) {
            for (std::string& name : *names) name = tolvek::lowercase(std::move(name));
            std::sort(names->begin(), names->end());
            at->second = std::move(names);
        }
    }
    return at->second.get();
}

// Whether the scope's list of `folder` holds `name` in any case; nullopt when
// there is no list to tell.
std::optional<bool> scope_holds(std::string_view folder, std::string_view name) {
    const std::vector<std::string>* names = scope_names(folder);
    if (names == nullptr) return std::nullopt;
    return std::binary_search(names->begin(), names->end(), tolvek::lowercase(std::string(name)));
}

// True when the scope's list of `folder` tells that `rel` is not under it:
// its first component is in the list in no case. A path of its own on the
// disk, in whatever case the disk takes it, starts with a name the list holds.
bool scope_rules_out(std::string_view folder, std::string_view rel) {
    if (t_scope_lists == nullptr) return false;
    const std::string_view first = rel.substr(0, rel.find('/'));
    if (first.empty() || first == "." || first == "..") return false;
    if (folder.size() + 1 + rel.size() >= platform::longest_path()) return false;
    const std::optional<bool> held = scope_holds(folder, first);
    return held.has_value() && !*held;
}

// Where the folder above `folder.substr(0, end)` ends, its trailing slashes
// left out; 0 when there is none below the root (no slash, or only the root's).
// `slash`, when given, gets the slash before the last component.
std::size_t upper_end(std::string_view folder, std::size_t end, std::size_t* slash = nullptr) {
    const std::size_t at = end > 0 ? folder.rfind('/', end - 1) : std::string_view::npos;
    if (at == std::string_view::npos || at == 0) return 0;
    if (slash != nullptr) *slash = at;
    end = at;
    while (end > 0 && folder[end - 1] == '/') --end;
    return end;
}

// The existing path that `rel` under `folder` names with every component
// matched ignoring case. A missing part of `folder` is matched the same way
// from its nearest existing ancestor (at least its first component must
// exist as given). The folder is held open and followed one component at a
// time, so the work grows with the path's length, not with its square.
// find_ignoring_case_in answered from the held lists: each component matched
// in its folder's list as the disk's names would match it, with what the
// entry found is (a path that is not there in any spelling is empty).
// Nothing when a list that would tell is not held (a folder given in another
// case than the disk's, a case-folding folder, a folder that cannot be
// listed) or when a link is met where the path goes on: the disk then tells.
struct HeldFound {
    std::string path;
    HeldNames::Entry kind = HeldNames::Entry::unknown;
    // No entry on the way under the folder is a link.
    bool plain = true;
    // With an empty path: the path is not there, and it ends where a folder
    // on the way lacks the next name (not under a file, nor above the folder).
    bool lacked_in_folder = false;
};
// With `exact`, only the path as spelled counts (the write folder's join).
std::optional<HeldFound> held_find(std::string_view folder, std::string_view rel, bool exact = false) {
    if (!held_lists().active()) return std::nullopt;
    // Spelled with empty components, the joined path differs from the one
    // found: the disk tells which is answered.
    if (!rel.empty() && (rel.front() == '/' || rel.back() == '/' || rel.find("//") != std::string_view::npos))
        return std::nullopt;
    // Whether the folder itself is there is one look, not a listing.
    if (rel.empty()) return std::nullopt;
    HeldFound found;
    found.path.assign(folder);
    found.kind = HeldNames::Entry::folder;
    HeldLists::Names names = held_lists().names(found.path);
    if (names == nullptr) {
        // A folder that the held list of the nearest folder above it lacks
        // (in any spelling, unless only the exact one counts) is not there:
        // the folders between, whose names are not held, are not there either.
        std::string_view below = folder;
        for (int up = 0; up < kDeepestAbove; ++up) {
            const std::string_view last = last_part(below);
            const std::string_view parent = parent_of(below);
            if (last.empty() || last == "." || last == ".." || parent.empty() || parent == below)
                return std::nullopt;
            const HeldLists::Names above = held_lists().names(parent);
            if (above == nullptr) {
                below = parent;
                continue;
            }
            if (exact ? above->exact_kind(last).has_value() : above->holds_ignoring_case(last))
                return std::nullopt;
            return HeldFound{};
        }
        return std::nullopt;
    }
    std::size_t start = 0;
    bool pending = false;  // a component joined whose folder's list is not taken yet
    while (start <= rel.size()) {
        std::size_t end = rel.find('/', start);
        if (end == std::string_view::npos) end = rel.size();
        const std::string_view c = rel.substr(start, end - start);
        start = end + 1;
        if (c.empty()) continue;
        if (c == "." || c == "..") return std::nullopt;
        if (pending) {
            // A file where the path goes on: nothing is under it.
            if (found.kind == HeldNames::Entry::file) return HeldFound{};
            names = held_lists().names(found.path);
            if (names == nullptr) return std::nullopt;
        }
        const auto [first, last] = names->equal_ignoring_case(c);
        if (first == last || (exact && !names->holds_exactly(c))) {
            HeldFound none;
            none.plain = found.plain;
            none.lacked_in_folder = true;
            return none;
        }
        // The disk's own spelling when it has it, else the first in byte order.
        std::size_t at = names->lower[first].second;
        for (std::size_t i = first; i < last; ++i)
            if (names->names[names->lower[i].second] == c) at = names->lower[i].second;
        if (!found.path.empty() && found.path.back() != '/') found.path += '/';
        found.path += names->names[at];
        found.kind = names->kinds[at];
        found.plain = found.plain && found.kind != HeldNames::Entry::unknown;
        pending = true;
    }
    return found;
}

std::optional<std::string> held_find_ignoring_case(std::string_view folder, std::string_view rel) {
    std::optional<HeldFound> found = held_find(folder, rel);
    if (!found) return std::nullopt;
    // A link at the end may lead nowhere.
    if (!found->path.empty() && found->kind == HeldNames::Entry::unknown && !exists_any(found->path))
        return std::nullopt;
    return std::move(found->path);
}

std::string find_ignoring_case_in(std::string_view folder, std::string_view rel) {
    if (refused_as_too_long(folder, rel)) return {};
    if (std::optional<std::string> held = held_find_ignoring_case(folder, rel)) return std::move(*held);
    using Kind = platform::FolderCursor::Kind;
    const bool absolute = !folder.empty() && folder[0] == '/';
    // Nearly always the folder exists as given: one open then stands for the
    // walk down its components, which is what a long absolute folder costs.
    platform::FolderCursor whole{std::string(folder)};
    const bool folder_as_given = whole.ok();
    std::optional<platform::FolderCursor> walked;
    std::size_t existing_end = absolute ? 1 : 0;
    bool first = true;
    std::size_t start = folder_as_given ? folder.size() + 1 : absolute ? 1 : 0;
    if (!folder_as_given) {
        // A mount folder that is not there (a campaign's folder a game lacks)
        // is asked about for every name looked up: its nearest folder that
        // opens as given, tried from the longest, stands for the walk from
        // the root down to it, which cost two calls a component each time.
        // A prefix opens exactly when the walk would enter each of its
        // components, so the walk below goes on from the same place.
        for (std::size_t end = upper_end(folder, folder.size()); end > 0; end = upper_end(folder, end)) {
            walked.emplace(std::string(folder.substr(0, end)));
            if (walked->ok()) {
                existing_end = end;
                first = false;
                start = end + 1;
                break;
            }
            walked.reset();
        }
        if (!walked) walked.emplace(absolute ? std::string("/") : std::string());
    }
    platform::FolderCursor& at = folder_as_given ? whole : *walked;
    if (!at.ok()) return {};

    // The components of the folder as far as they exist as given.
    std::vector<std::string_view> missing;
    bool last_is_folder = true;
    while (start <= folder.size()) {
        std::size_t end = folder.find('/', start);
        if (end == std::string_view::npos) end = folder.size();
        const std::string_view c = folder.substr(start, end - start);
        start = end + 1;
        if (c.empty()) continue;
        if (!missing.empty() || !last_is_folder) {
            missing.push_back(c);
            continue;
        }
        const Kind kind = at.kind_of(c);
        if (kind == Kind::none) {
            if (first) return {};
            missing.push_back(c);
            continue;
        }
        first = false;
        existing_end = end;
        if (kind == Kind::folder && at.enter(c)) continue;
        last_is_folder = false;
    }
    std::string base(missing.empty() ? folder : folder.substr(0, existing_end));

    // Then the missing components and the relative path, each matched in the
    // folder held, which is entered before the next one.
    bool held_is_base = last_is_folder;
    const auto step = [&](std::string_view component) {
        if (!held_is_base) return false;
        Kind kind = Kind::none;
        const std::string name = name_ignoring_case(at, base, component, kind);
        if (name.empty() || kind == Kind::none) return false;
        // Joined in place as join_path joins, so a long path is not copied whole at every step.
        if (!base.empty() && base.back() != '/') base += '/';
        base += name;
        held_is_base = kind == Kind::folder && at.enter(name);
        return true;
    };
    for (std::string_view c : missing) {
        if (!step(c)) return {};
    }
    start = 0;
    while (start <= rel.size()) {
        std::size_t end = rel.find('/', start);
        if (end == std::string_view::npos) end = rel.size();
        const std::string_view c = rel.substr(start, end - start);
        start = end + 1;
        if (!c.empty() && !step(c)) return {};
    }
    return base;
}

// Whether the file found in a folder of the user's or of a mod really lies in
// that folder once links are followed.
bool is_guarded_folder(const Mounts& m, std::string_view folder) {
    return lies_in(folder, m.write_folder) || in_mod_folder(m, folder);
}

// The answer of canonical_inside below when it is plain without resolving the
// paths: `file` is spelled as `folder` and a path under it, and no step of
// that path that is on the disk is a link (or on Windows a junction). Then the
// file lies in the folder whatever the folder itself is or leads to, and a step
// that is not there yet leaves only names that will be made inside it. Nothing
// when a step is a link, a part of the path is not a folder, or the folder
// cannot be seen as spelled: those the full resolution decides. The steps are
// looked at on every call, never kept, so a link planted since is still seen;
// a check costs one look per step instead of resolving the folder and the file
// from the disk's root, which was most of what writing a pilot cost.
std::optional<bool> inside_without_links(const std::string& folder, const std::string& file,
                                         bool file_exists) {
    if (folder.empty() || file.size() <= folder.size() || file.compare(0, folder.size(), folder) != 0)
        return std::nullopt;
    std::size_t start = folder.size();
    if (folder.back() != '/') {
        if (file[start] != '/') return std::nullopt;
        ++start;
    }
    const std::string_view rel = std::string_view(file).substr(start);
    bool any = false;
    if (any_component(rel,
                      [&](std::string_view c) {
                          any = any || (!c.empty() && c != ".");
                          return c == ".." || c.find('\\') != std::string_view::npos;
                      }) ||
        !any)
        return std::nullopt;
    bool first = true;
    for (std::size_t end = start;; ++end) {
        end = file.find('/', end);
        const bool last = end == std::string::npos;
        if (!last && (end == start || file[end - 1] == '/')) {
            start = end + 1;
            continue;  // an empty step
        }
        std::error_code ec;
        const fs::file_status st =
            fs::symlink_status(platform::u8path(last ? file : file.substr(0, end)), ec);
        if (st.type() == fs::file_type::not_found) {
            // The rest is not there: fine when the folder itself is, as spelled.
            if (file_exists) return std::nullopt;
            if (first && !fs::is_directory(fs::status(platform::u8path(folder), ec))) return std::nullopt;
            return true;
        }
        if (ec) return std::nullopt;
        if (st.type() != fs::file_type::directory && (!last || st.type() != fs::file_type::regular))
            return std::nullopt;
        if (last) return true;
        first = false;
        start = end + 1;
    }
}

// Whether `file`, links followed, lies inside `folder` (or is it, with `may_be_folder`).
bool canonical_inside(const std::string& folder, const std::string& file, bool file_exists,
                      bool may_be_folder = false) {
    if (const std::optional<bool> plain = inside_without_links(folder, file, file_exists)) return *plain;
    std::error_code ec;
    fs::path root = fs::canonical(platform::u8path(folder), ec);
    if (ec) {
        // The folder may be spelled in another case than the disk's, or not be
        // made yet (then no link can lie in it).
        const std::string resolved = find_ignoring_case_in(folder, "");
        root = resolved.empty() ? fs::weakly_canonical(platform::u8path(folder), ec)
                                : fs::canonical(platform::u8path(resolved), ec);
        if (ec) return false;
    }
    // A link that leads nowhere yet would be followed by fopen when it creates
    // the file, wherever it points.
    if (!file_exists && fs::is_symlink(fs::symlink_status(platform::u8path(file), ec))) return false;
    const fs::path target = file_exists ? fs::canonical(platform::u8path(file), ec)
                                        : fs::weakly_canonical(platform::u8path(file), ec);
    if (ec) return false;
    const std::string r = platform::u8generic(root);
    const std::string t = platform::u8generic(target);
    if (r.empty()) return false;
    if (may_be_folder && t == r) return true;
    if (r.back() == '/') return t.size() > r.size() && t.compare(0, r.size(), r) == 0;
    return t.size() > r.size() && t.compare(0, r.size(), r) == 0 && t[r.size()] == '/';
}

// Differs from the old game: a link inside a mod folder or the user's write folder that leads out of
// that folder is refused, so a downloaded mod or a planted link cannot make the game read or write
// files elsewhere. A path that leaves by ".." on purpose (possible only where the confinement is
// lifted) is left to that choice.
bool leaves_through_link(const Mounts& m, std::string_view folder, std::string_view rel,
                         const std::string& file, bool file_exists) {
    if (!is_guarded_folder(m, folder) || has_dot_dot(rel)) return false;
    if (canonical_inside(std::string(folder), file, file_exists)) return false;
    log_refusal_once(file);
    return true;
}

// The names of the mounted mods' folders, listed once each for the run: a
// change of mods takes a restart, so what a mod holds stays as its first
// listing found it. A start asks every mount for hundreds of names most mods
// do not have (a music track, a font, each world's files); with a hundred
// mods, asking the disk each time was most of the start. The lists only tell
// that a name is not there: a name they hold is looked up on the disk as
// before, so a file taken away since is not handed out.

// A relative path as the mods' name lists take it: its components lower-cased
// (empty ones and "." left out) and hashed, worked out once for all the
// folders asked.
struct NamesQuery {
    explicit NamesQuery(std::string_view rel) : length(rel.size()) {
        std::size_t start = 0;
        bool first = true;
        while (start <= rel.size()) {
            std::size_t end = rel.find('/', start);
            if (end == std::string_view::npos) end = rel.size();
            const std::string_view c = rel.substr(start, end - start);
            start = end + 1;
            if (c == "..") usable = false;
            if (c.empty() || c == ".") continue;
            if (!first) hash = step(hash, '/');
            first = false;
            for (char ch : c) hash = step(hash, ascii_lower(ch));
        }
        if (first) usable = false;
    }
    // FNV-1a over the lower-cased path; two paths of one hash only cost a look at the disk.
    static std::uint64_t step(std::uint64_t h, char c) {
        return (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    }
    static constexpr std::uint64_t kStart = 0xcbf29ce484222325ull;

    std::uint64_t hash = kStart;
    std::size_t length;
    bool usable = true;
};

class ModNames {
public:
    // Every path under one folder that lies in a mod, files and folders,
    // taken whole the first time the folder is asked about.
    class Root {
    public:
        explicit Root(std::string folder) : folder_(std::move(folder)) {}
        // A folder inside the mod of `mod`, `within` its path there: when the
        // mod's own list lacks that path, the folder is not there at all.
        Root(std::string folder, std::shared_ptr<Root> mod, const NamesQuery& within)
            : folder_(std::move(folder)), mod_(std::move(mod)), within_(within) {}

        // True when the path of `query` is certainly not in the folder: no
        // path under it equals it ignoring case.
        bool rules_out(const NamesQuery& query) {
            if (!query.usable || folder_.size() + 1 + query.length >= platform::longest_path()) return false;
            std::call_once(listed_, [this] { list(); });
            return complete_ && held_.find(query.hash) == held_.end();
        }

        // Adds what the folder holds to `all`; false when the folder could
        // not be taken whole (it rules nothing out).
        bool add_names_to(std::unordered_set<std::uint64_t>& all) {
            std::call_once(listed_, [this] { list(); });
            if (!complete_) return false;
            all.insert(held_.begin(), held_.end());
            return true;
        }

    private:
        // The most a mod's folder is followed down and the most names taken
        // from it; beyond them the folder rules nothing out.
        static constexpr int kDeepest = 48;
        static constexpr std::size_t kMostNames = 200000;

        void list() {
            // The mission's folders under each mod, which most mods lack.
            if (mod_ != nullptr && mod_->rules_out(within_)) {
                complete_ = true;
                return;
            }
            std::string top = folder_;
            if (held_lists().names(top) == nullptr && !platform::FolderCursor(top).ok()) {
                // Spelled in another case than the disk's, or not there at all.
                top = find_ignoring_case_in(folder_, "");
                if (top.empty()) {
                    complete_ = true;
                    return;
                }
            }
            complete_ = walk(top, NamesQuery::kStart, true, 0);
        }

        bool walk(const std::string& folder, std::uint64_t hash, bool top, int depth) {
            // The held list of the folder, which the lookups share, tells
            // what each name is without a look at it; a link is looked at.
            const HeldLists::Names listed = held_lists().names(folder);
            std::optional<platform::FolderCursor> at;
            std::vector<std::string> read;
            if (listed == nullptr) {
                at.emplace(folder);
                if (!at->ok() || !at->read_names(read)) return false;
            }
            const std::vector<std::string>& names = listed != nullptr ? listed->names : read;
            for (std::size_t i = 0; i < names.size(); ++i) {
                const std::string& name = names[i];
                std::uint64_t h = top ? hash : NamesQuery::step(hash, '/');
                for (char c : name) h = NamesQuery::step(h, ascii_lower(c));
                held_.insert(h);
                if (held_.size() > kMostNames) return false;
                if (listed != nullptr && listed->kinds[i] != HeldNames::Entry::unknown) {
                    if (listed->kinds[i] == HeldNames::Entry::file) continue;
                    // A folder itself, not a link.
                    if (depth + 1 >= kDeepest || !walk(tolvek::join_path(folder, name), h, false, depth + 1))
                        return false;
                    continue;
                }
                if (listed != nullptr) {
                    if (!at) at.emplace(folder);
                    if (!at->ok()) return false;
                }
                if (at->kind_of(name) != platform::FolderCursor::Kind::folder) continue;
                const std::string inner = tolvek::join_path(folder, name);
                // A linked folder may lead anywhere, up to the disk's root: such a mod is asked on the disk.
                std::error_code ec;
                if (fs::is_symlink(fs::symlink_status(platform::u8path(inner), ec)) || ec) return false;
                if (depth + 1 >= kDeepest || !walk(inner, h, false, depth + 1)) return false;
            }
            return true;
        }

        const std::string folder_;
        const std::shared_ptr<Root> mod_;
        const NamesQuery within_{""};
        std::once_flag listed_;
        // False when the folder could not be taken whole: it then rules nothing out.
        bool complete_ = false;
        std::unordered_set<std::uint64_t> held_;
    };

    // The lists of `folder`, made (empty) the first time it is asked for.
    std::shared_ptr<Root> root_of(const std::string& folder) {
        std::lock_guard guard(lock_);
        std::shared_ptr<Root>& root = roots_[folder];
        if (!root) root = std::make_shared<Root>(folder);
        return root;
    }
    // The same for a folder inside the mod folder `mod`.
    std::shared_ptr<Root> root_inside(const std::string& folder, const std::string& mod) {
        const std::shared_ptr<Root> outer = root_of(mod);
        std::lock_guard guard(lock_);
        std::shared_ptr<Root>& root = roots_[folder];
        if (!root) {
            const std::size_t skip = mod.size() + (mod.back() == '/' ? 0 : 1);
            root = std::make_shared<Root>(folder, outer, NamesQuery(std::string_view(folder).substr(skip)));
        }
        return root;
    }

    // Forgets every list (the mods mounted are others now); lookups that hold
    // a list already keep it until they end.
    void clear() {
        std::lock_guard guard(lock_);
        roots_.clear();
    }

private:
    std::mutex lock_;
    std::unordered_map<std::string, std::shared_ptr<Root>> roots_;
};

ModNames& mod_names() {
    static ModNames names;
    return names;
}

// The mount record with what the lookups work out from it once: for each of
// its folders, the name lists of the mod it lies in (null for a folder in no
// mod), so that a lookup over hundreds of folders neither compares each with
// every mod folder nor asks a mod for a name it does not hold.
struct Held {
    Mounts mounts;
    std::vector<std::shared_ptr<ModNames::Root>> mod_names;
    // The same for each of mounts.mod_folders.
    std::vector<std::shared_ptr<ModNames::Root>> mod_roots;
    // For each of its folders, whether the same folder comes earlier in the
    // list (a campaign mounts the shared folder again after its own): a name
    // the first one lacks is not asked of it a second time.
    std::vector<bool> repeated;

    // True when no mod folder of the record holds the path of `query`: the
    // names every one of them holds, gathered once for the record, lack it.
    // With a hundred mods each name looked up was asked of three hundred
    // folders' lists, one at a time, for every name (the hundred path nets of
    // a mission load among them); one look now stands for them all.
    bool mods_lack(const NamesQuery& query) const {
        std::call_once(gathered_, [this] {
            std::unordered_set<ModNames::Root*> seen;
            for (const std::shared_ptr<ModNames::Root>& root : mod_names) {
                if (root == nullptr || !seen.insert(root.get()).second) continue;
                if (!root->add_names_to(all_mod_names_)) {
                    all_complete_ = false;
                    return;
                }
            }
            all_complete_ = true;
        });
        return query.usable && all_complete_ && all_mod_names_.find(query.hash) == all_mod_names_.end();
    }

private:
    mutable std::once_flag gathered_;
    mutable bool all_complete_ = false;
    mutable std::unordered_set<std::uint64_t> all_mod_names_;
};

// Fills `next.mod_names` for its folders, taking the lists of `prev` for the
// folders it has too while the mods are the same.
void work_out(Held& next, const Held& prev) {
    const Mounts& m = next.mounts;
    const auto relative = [](const std::string& folder) { return !folder.empty() && !is_absolute(folder); };
    held_lists().set_mounted_under(std::any_of(m.folders.begin(), m.folders.end(), relative) ||
                                   relative(m.write_folder));
    next.mod_names.assign(m.folders.size(), nullptr);
    next.repeated.assign(m.folders.size(), false);
    {
        std::unordered_set<std::string_view> seen;
        for (std::size_t i = 0; i < m.folders.size(); ++i)
            next.repeated[i] = !seen.insert(m.folders[i]).second;
    }
    const bool same_mods = prev.mounts.mod_folders == m.mod_folders;
    if (same_mods) {
        next.mod_roots = prev.mod_roots;
    } else {
        mod_names().clear();
        for (const std::string& mod : m.mod_folders) next.mod_roots.push_back(mod_names().root_of(mod));
    }
    if (m.mod_folders.empty()) return;
    // Folders appended keep the lists of those before them by place; others are found by name.
    std::size_t kept = 0;
    if (same_mods) {
        const std::size_t both = std::min(m.folders.size(), prev.mounts.folders.size());
        while (kept < both && m.folders[kept] == prev.mounts.folders[kept]) {
            next.mod_names[kept] = prev.mod_names[kept];
            ++kept;
        }
    }
    std::unordered_map<std::string_view, std::size_t> was;
    if (same_mods) {
        for (std::size_t i = kept; i < prev.mounts.folders.size(); ++i)
            was.emplace(prev.mounts.folders[i], i);
    }
    // The first mod, in mount order, that a folder lies in is found among the
    // folder's own leading parts (each up to a "/", with and without it), not
    // by trying every mod on every folder: with a hundred mods a world's load
    // adds some two hundred folders.
    std::unordered_map<std::string_view, std::size_t> mod_at;
    if (kept < m.folders.size()) {
        for (std::size_t j = 0; j < m.mod_folders.size(); ++j)
            if (!m.mod_folders[j].empty()) mod_at.emplace(m.mod_folders[j], j);
    }
    const auto first_mod_of = [&mod_at](std::string_view folder) {
        std::size_t best = std::string::npos;
        const auto consider = [&](std::string_view part) {
            const auto found = mod_at.find(part);
            if (found != mod_at.end()) best = std::min(best, found->second);
        };
        consider(folder);
        for (std::size_t k = 0; k < folder.size(); ++k) {
            if (folder[k] != '/') continue;
            if (k > 0) consider(folder.substr(0, k));
            if (k + 1 < folder.size()) consider(folder.substr(0, k + 1));
        }
        return best;
    };
    for (std::size_t i = kept; i < m.folders.size(); ++i) {
        const auto found = was.find(m.folders[i]);
        if (found != was.end()) {
            next.mod_names[i] = prev.mod_names[found->second];
        } else if (const std::size_t j = first_mod_of(m.folders[i]); j != std::string::npos) {
            const std::string& mod = m.mod_folders[j];
            next.mod_names[i] = m.folders[i] == mod ? mod_names().root_of(mod)
                                                    : mod_names().root_inside(m.folders[i], mod);
        }
    }
}

// The record is replaced whole on every change and read as a shared snapshot,
// so a lookup on a worker thread sees one consistent set of folders however
// long it takes, and holds the lock only to copy a pointer.
struct MountState {
    std::shared_mutex lock;
    std::shared_ptr<const Held> held = std::make_shared<const Held>();
};

MountState& state() {
    static MountState s;
    return s;
}

std::shared_ptr<const Held> held_now() {
    MountState& s = state();
    std::shared_lock guard(s.lock);
    return s.held;
}

std::shared_ptr<const Mounts> snapshot() {
    std::shared_ptr<const Held> held = held_now();
    return std::shared_ptr<const Mounts>(held, &held->mounts);
}

template <class Change>
void change_mounts(Change&& change) {
    MountState& s = state();
    std::unique_lock guard(s.lock);
    auto next = std::make_shared<Held>();
    next->mounts = s.held->mounts;
    change(next->mounts);
    work_out(*next, *s.held);
    s.held = std::move(next);
}

// What one lookup across the mounts learnt of their folders from the kept
// lists, for the folders after: the folders whose stamps it looked at and
// their lists, and the folders it found not there. Mount folders share their
// upper parts (a campaign's folders lie in the shared one, and the same
// folders are mounted under it again), so each is asked about once a lookup.
// The texts are parts of the mount record the lookup holds.
struct ListingMemo {
    std::vector<std::pair<std::string_view, std::shared_ptr<const std::vector<std::string>>>> listed;
    std::vector<std::string_view> absent;
};

// True when the held lists tell that no path under `folder` equals `rel`
// ignoring case: a folder on the way lacks the next component in every
// spelling, or every folder of that name lacks what follows. False when a
// list that would tell is not held.
bool held_rules_out(std::string_view folder, std::string_view rel, int depth = 0) {
    std::size_t start = 0;
    std::string_view c;
    std::size_t end = 0;
    for (;;) {
        end = rel.find('/', start);
        c = rel.substr(start, end == std::string_view::npos ? rel.npos : end - start);
        if (!c.empty() && c != ".") break;
        if (end == std::string_view::npos) return false;  // the folder itself
        start = end + 1;
    }
    if (c == "..") return false;
    const HeldLists::Names names = held_lists().names(folder);
    if (names == nullptr) return false;
    const auto [first, last] = names->equal_ignoring_case(c);
    if (first == last) return true;
    const std::string_view rest = end == std::string_view::npos ? std::string_view() : rel.substr(end + 1);
    if (rest.find_first_not_of("/.") == std::string_view::npos || depth >= 32) return false;
    for (std::size_t i = first; i < last; ++i) {
        if (!held_rules_out(tolvek::join_path(folder, names->names[names->lower[i].second]), rest, depth + 1))
            return false;
    }
    return true;
}

// True when `rel` is certainly not under `folder`: the list of names kept for
// the folder (or, when the folder is not there, for its nearest ancestor that
// is), taken while its stamp is the same as now, has no name equal to the next
// component ignoring case. A mission load asks every mount for names few of
// them hold (the hundred path nets, most missing): one look at the folder's
// stamp then stands for the look at the name and the open of the folder, and
// for a mount folder that is not there, the walk to where it ends. Without a
// kept list, or a name the list has, the disk is asked as before.
bool ruled_out_by_listing(std::string_view folder, std::string_view rel, ListingMemo* memo = nullptr) {
    if (folder.empty() || folder.size() + 1 + rel.size() >= platform::longest_path()) return false;
    if (memo != nullptr) {
        for (std::string_view absent : memo->absent)
            if (lies_in(folder, absent)) return true;
    }
    std::size_t end = folder.size();
    std::string_view next = rel.substr(0, rel.find('/'));
    for (int up = 0; up < kDeepestAbove; ++up) {
        if (next.empty() || next == "." || next == "..") return false;
        const std::string_view here = folder.substr(0, end);
        std::shared_ptr<const std::vector<std::string>> names;
        bool there = false;
        if (memo != nullptr) {
            for (const auto& [listed, kept] : memo->listed) {
                if (listed != here) continue;
                names = kept;
                there = true;
                break;
            }
        }
        const bool held_kept = !there && held_lists().active();
        if (held_kept) {
            // The held lists answer for the whole path when the folder is
            // there; for a folder that is not, its parent's list.
            if (end == folder.size() && held_rules_out(here, rel)) return true;
            if (const HeldLists::Names held = held_lists().names(here)) {
                if (end == folder.size()) return false;
                const bool none = !held->holds_ignoring_case(next);
                if (none && memo != nullptr)
                    memo->absent.push_back(folder.substr(
                        0, static_cast<std::size_t>(next.data() - folder.data()) + next.size()));
                return none;
            }
        }
        std::optional<bool> scoped;
        if (held_kept) {
            // Not held (not there, or not a folder that can be listed): told by the parent's list below.
        } else if (!there && t_scope_lists != nullptr) {
            // The scope's list stands for the stamp and the kept list; a
            // folder it could not list is told by its parent's, as one not there.
            scoped = scope_holds(here, next);
        } else if (platform::FolderCursor::Stamp stamp;
                   !there && platform::settled_stamp_at(std::string(here), stamp)) {
            names = listings().find(stamp);
            there = true;
            if (memo != nullptr) memo->listed.emplace_back(here, names);
        }
        if (there || scoped) {
            if (!scoped && names == nullptr) return false;
            const bool none = scoped ? !*scoped
                                     : std::none_of(names->begin(), names->end(), [&](const std::string& name) {
                                           return same_ignoring_case(name, next);
                                       });
            // A folder not there, in no spelling, holds nothing for the lookups of the folders under it.
            if (none && memo != nullptr && end < folder.size())
                memo->absent.push_back(
                    folder.substr(0, static_cast<std::size_t>(next.data() - folder.data()) + next.size()));
            return none;
        }
        // Not there (or not settled): its parent's list tells whether it is.
        std::size_t slash = 0;
        const std::size_t upper = upper_end(folder, end, &slash);
        if (upper == 0) return false;
        next = folder.substr(slash + 1, end - slash - 1);
        end = upper;
    }
    return false;
}

std::string find_in_folder_in(const Mounts& m, std::string_view folder, std::string_view p,
                              ModNames::Root* mod = nullptr, const NamesQuery* query = nullptr,
                              ListingMemo* memo = nullptr) {
    if (mod != nullptr && mod->rules_out(query != nullptr ? *query : NamesQuery(p))) return {};
    if (ruled_out_by_listing(folder, p, memo)) return {};
    // Told by the held lists, unless a link ends the path (it may lead nowhere,
    // where the disk's answer depends on the other spellings).
    if (std::optional<HeldFound> held = held_find(folder, p);
        held && (held->path.empty() || held->kind != HeldNames::Entry::unknown)) {
        if (held->kind != HeldNames::Entry::file) return {};
        if (!held->plain && leaves_through_link(m, folder, p, held->path, true)) return {};
        return std::move(held->path);
    }
    std::string joined = tolvek::join_path(folder, p);
    if (is_regular(joined) && !leaves_through_link(m, folder, p, joined, true)) return joined;
    std::string found = find_ignoring_case_in(folder, p);
    if (found.empty() || found == joined) return {};
    if (is_regular(found) && !leaves_through_link(m, folder, p, found, true)) return found;
    return {};
}

bool is_game_side(std::string_view path) {
    std::string s(path);
    for (char& c : s) {
        c = ascii_lower(c);
        // Differs from the old game: a backslash counts as a slash, so an un-normalised user-side
        // name (pilots\x) is still never taken from a mod's folder.
        if (c == '\\') c = '/';
    }
    std::string_view v = s;
    while (v.size() >= 2 && v[0] == '.' && v[1] == '/') v.remove_prefix(2);
    static constexpr std::string_view kUserFolders[] = {"pilots/",  "configs/", "keys/",     "saves/",
                                                        "patch12/", "mods/",    "campaigns/"};
    for (std::string_view prefix : kUserFolders) {
        if (v.substr(0, prefix.size()) == prefix) return false;
    }
    static constexpr std::string_view kUserFiles[] = {"kv3.cfg", "settings.reg", "movie-shapes.txt",
                                                      "kv3-mod-added.txt"};
    for (std::string_view name : kUserFiles) {
        if (v == name) return false;
    }
    return !(v.size() >= 4 && v.substr(v.size() - 4) == ".log");
}

std::string find_game_file_in(const Held& held, std::string_view path) {
    const Mounts& m = held.mounts;
    const std::string p = normalize_game_path(path);
    if (p.empty() || refused_in(m, p)) return {};
    if (is_absolute(p)) return is_regular(p) ? p : std::string();
    if (!m.folders.empty() || !m.write_folder.empty()) {
        if (!m.write_folder.empty() && !scope_rules_out(m.write_folder, p) &&
            !ruled_out_by_listing(m.write_folder, p)) {
            const std::optional<HeldFound> mine = held_find(m.write_folder, p, true);
            if (mine && (mine->path.empty() || mine->kind != HeldNames::Entry::unknown)) {
                if (mine->kind == HeldNames::Entry::file &&
                    (mine->plain || !leaves_through_link(m, m.write_folder, p, mine->path, true)))
                    return mine->path;
            } else {
                std::string joined = tolvek::join_path(m.write_folder, p);
                if (is_regular(joined) && !leaves_through_link(m, m.write_folder, p, joined, true))
                    return joined;
            }
        }
        const bool user_side = !is_game_side(p);
        const NamesQuery query(p);
        ListingMemo memo;
        const bool mods_lack = !user_side && !m.mod_folders.empty() && held.mods_lack(query);
        const std::size_t longest = platform::longest_path();
        for (std::size_t i = 0; i < m.folders.size(); ++i) {
            if (held.repeated[i]) continue;
            ModNames::Root* mod = held.mod_names[i].get();
            if (user_side && mod != nullptr) continue;
            // What the folder's own list would answer (a path too long is left to the disk's answer).
            if (mod != nullptr && mods_lack && m.folders[i].size() + 1 + query.length < longest) continue;
            std::string found = find_in_folder_in(m, m.folders[i], p, mod, &query, &memo);
            if (!found.empty()) return found;
        }
    }
    if (scope_rules_out("", p)) return {};
    return is_regular(p) ? p : std::string();
}

std::string write_path_in(const Mounts& m, std::string_view path) {
    const std::string p = normalize_game_path(path);
    if (refused_in(m, p)) return {};
    if (is_absolute(p)) return p;
    const std::string& base = !m.write_folder.empty() ? m.write_folder
                              : !m.folders.empty()    ? m.folders.front()
                                                      : m.write_folder;
    std::string joined = tolvek::join_path(base, p);
    if (base.empty() || p.empty() || !is_guarded_folder(m, base) || has_dot_dot(p)) return joined;
    // The held lists tell without a look at each step when no step on the
    // way is a link: the path then lies in the folder, there or not yet.
    if (const std::optional<HeldFound> held = held_find(base, p, true);
        held && held->plain &&
        (held->path.empty() ? held->lacked_in_folder : held->kind != HeldNames::Entry::unknown))
        return joined;
    if (leaves_through_link(m, base, p, joined, exists_any(joined))) return {};
    return joined;
}

bool match_from(std::string_view mask, std::string_view name) {
    // Greedy match with one back-tracking point (the last "*"): linear in
    // practice and never worse than mask length times name length.
    std::size_t mi = 0, ni = 0;
    std::size_t star = std::string_view::npos, star_ni = 0;
    while (ni < name.size()) {
        if (mi < mask.size() && mask[mi] == '*') {
            star = mi++;
            star_ni = ni;
        } else if (mi < mask.size() && (mask[mi] == '?' || ascii_upper(mask[mi]) == ascii_upper(name[ni]))) {
            ++mi;
            ++ni;
        } else if (star != std::string_view::npos) {
            mi = star + 1;
            ni = ++star_ni;
        } else {
            return false;
        }
    }
    while (mi < mask.size() && mask[mi] == '*') ++mi;
    return mi == mask.size();
}

}  // namespace

void let_go_of_folder_lists() {
    held_lists().let_go();
}

void hold_folder_lists() {
    held_lists().hold();
}

const Mounts mount_list() {
    return *snapshot();
}

int mounted_mod_count() {
    return static_cast<int>(held_now()->mounts.mod_folders.size());
}

std::string mounted_mod_folder(int n) {
    const auto held = held_now();
    const std::vector<std::string>& mods = held->mounts.mod_folders;
    return n >= 0 && static_cast<std::size_t>(n) < mods.size() ? mods[static_cast<std::size_t>(n)]
                                                               : std::string();
}

void set_mount_list(const Mounts& mounts) {
    MountState& s = state();
    auto next = std::make_shared<Held>();
    next->mounts = mounts;
    std::unique_lock guard(s.lock);
    work_out(*next, *s.held);
    s.held = std::move(next);
}

void add_mount(PathArg folder) {
    change_mounts([&](Mounts& m) { m.folders.emplace_back(folder.view()); });
}

void add_mount_front(PathArg folder) {
    change_mounts([&](Mounts& m) { m.folders.emplace(m.folders.begin(), folder.view()); });
}

void add_mod_mount(PathArg folder) {
    change_mounts([&](Mounts& m) {
        m.folders.emplace_back(folder.view());
        m.mod_folders.emplace_back(folder.view());
    });
}

void set_write_folder(PathArg folder) {
    change_mounts([&](Mounts& m) { m.write_folder.assign(folder.view()); });
}

void set_confined(bool confined) {
    change_mounts([&](Mounts& m) { m.confined = confined; });
}

FolderListsScope::FolderListsScope() : outer_(t_scope_lists != nullptr) {
    if (!outer_) t_scope_lists = new ScopeLists;
}
FolderListsScope::~FolderListsScope() {
    if (outer_) return;
    delete t_scope_lists;
    t_scope_lists = nullptr;
}

UnconfinedScope::UnconfinedScope() : saved_(t_unconfined) {
    t_unconfined = true;
}
UnconfinedScope::~UnconfinedScope() {
    t_unconfined = saved_;
}

bool confined_here() {
    return confined_in(*snapshot());
}

std::string normalize_game_path(PathArg path) {
    std::string p(path.view());
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.empty() || is_absolute(p)) return p;
    return cp1252_to_utf8(p);
}

bool is_game_side_path(PathArg path) {
    return is_game_side(path);
}

bool refuses_escape(PathArg path) {
    return refused_in(*snapshot(), path);
}

std::string find_in_folder(PathArg folder, PathArg path) {
    const HeldLists::Look look;
    const auto m = snapshot();
    std::shared_ptr<ModNames::Root> mod;
    if (in_mod_folder(*m, folder)) mod = mod_names().root_of(std::string(folder.view()));
    return find_in_folder_in(*m, folder, path, mod.get());
}

std::string find_ignoring_case(PathArg folder, PathArg path) {
    const HeldLists::Look look;
    return find_ignoring_case_in(folder, path);
}

std::string find_ignoring_case_unheld(PathArg folder, PathArg path) {
    // Nests: an outer call's setting is put back.
    const bool outer = HeldLists::unheld_;
    HeldLists::unheld_ = true;
    std::string found = find_ignoring_case_in(folder, path);
    HeldLists::unheld_ = outer;
    return found;
}

std::string find_game_file(PathArg path) {
    const HeldLists::Look look;
    return find_game_file_in(*held_now(), path);
}

std::string why_not_readable(PathArg path) {
    const HeldLists::Look look;
    const auto m = snapshot();
    const std::string p = normalize_game_path(path);
    std::vector<std::string> places;
    if (is_absolute(p) || (m->folders.empty() && m->write_folder.empty())) {
        places.push_back(p);
    } else {
        if (!m->write_folder.empty()) places.push_back(find_ignoring_case_in(m->write_folder, p));
        for (const std::string& folder : m->folders) places.push_back(find_ignoring_case_in(folder, p));
    }
    for (const std::string& place : places) {
        std::error_code ec;
        const fs::file_status st = fs::status(platform::u8path(place), ec);
        if (place.empty() || ec || !fs::exists(st)) continue;
        if (fs::is_directory(st)) return place + " is a folder, not a file";
        if (!fs::is_regular_file(st)) return place + " is no regular file (a fifo, a socket or a device)";
        std::FILE* file = platform::open_regular_file(place);
        if (file == nullptr) return place + " cannot be read: " + std::strerror(errno);
        std::fclose(file);
    }
    return p + " is in none of the game's folders";
}

bool mount_exists(PathArg path) {
    return !find_game_file(path).empty();
}

std::vector<std::string> find_all_game_files(PathArg path) {
    const HeldLists::Look look;
    const auto held = held_now();
    const Mounts* m = &held->mounts;
    std::vector<std::string> found;
    const std::string p = normalize_game_path(path);
    if (p.empty() || refused_in(*m, p)) return found;
    auto add = [&](std::string f) {
        if (!f.empty() && std::find(found.begin(), found.end(), f) == found.end())
            found.push_back(std::move(f));
    };
    if (is_absolute(p)) {
        if (is_regular(p)) add(p);
        return found;
    }
    if (m->folders.empty() && m->write_folder.empty()) {
        // Without mounts the current folder is the only place there is.
        if (is_regular(p)) add(p);
        return found;
    }
    if (!m->write_folder.empty()) {
        std::string joined = tolvek::join_path(m->write_folder, p);
        if (is_regular(joined) && !leaves_through_link(*m, m->write_folder, p, joined, true)) add(joined);
    }
    const bool user_side = !is_game_side(p);
    const NamesQuery query(p);
    for (std::size_t i = 0; i < m->folders.size(); ++i) {
        ModNames::Root* mod = held->mod_names[i].get();
        if (user_side && mod != nullptr) continue;
        add(find_in_folder_in(*m, m->folders[i], p, mod, &query));
    }
    return found;
}

std::string write_path(PathArg path) {
    // The file may be made there: the scope's lists would not show it.
    if (t_scope_lists != nullptr) t_scope_lists->folders.clear();
    const HeldLists::Look look;
    return write_path_in(*snapshot(), path);
}

std::FILE* open_game_file(PathArg path, const char* mode) {
    if (mode == nullptr) mode = "rb";
    std::string q;
    if (std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr) {
        q = write_path(path);
        if (q.empty()) return nullptr;
        const fs::path parent = platform::u8path(q).parent_path();
        if (!parent.empty()) {
            std::error_code ec;
            fs::create_directories(parent, ec);  // a failure shows as fopen's
        }
    } else {
        q = find_game_file(path);
        if (q.empty()) return nullptr;
        // Reading takes only a regular file: a fifo or a device would block for good.
        if (std::string_view(mode) == "rb" || std::string_view(mode) == "r")
            return platform::open_regular_file(q);
    }
    return platform::u8fopen(q, mode);
}

std::vector<std::string> mount_list_dir(PathArg pattern) {
    const HeldLists::Look look;
    const auto m = snapshot();
    std::vector<std::string> result;
    const std::string p = normalize_game_path(pattern);
    if (refused_in(*m, p)) return result;
    const std::size_t slash = p.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : p.substr(0, slash);
    const std::string mask = slash == std::string::npos ? p : p.substr(slash + 1);

    std::vector<std::string> roots;
    if (!m->write_folder.empty()) roots.push_back(m->write_folder);
    roots.insert(roots.end(), m->folders.begin(), m->folders.end());
    if (roots.empty()) roots.emplace_back(".");

    const bool user_side = !is_game_side(dir + "/");
    std::unordered_set<std::string> taken;                   // upper-cased names already listed
    std::vector<std::pair<std::string, std::string>> names;  // (upper-cased, as listed)
    for (const std::string& root : roots) {
        if (user_side && in_mod_folder(*m, root)) continue;
        // The held lists tell where the folder is, and when no step to it is
        // a link, that it lies in the root; else the disk is asked.
        const std::optional<HeldFound> held = dir.empty() ? std::nullopt : held_find(root, dir);
        if (held && held->path.empty()) continue;  // in no spelling there
        const bool held_plain = held && held->plain && held->kind != HeldNames::Entry::unknown;
        if (held_plain && held->kind != HeldNames::Entry::folder) continue;  // a file lists nothing
        std::string folder;
        if (held_plain) {
            folder = held->path;
        } else {
            folder = find_ignoring_case_in(root, dir);
            if (folder.empty()) folder = tolvek::join_path(root, dir);
            if (is_guarded_folder(*m, root) && !has_dot_dot(dir) && exists_any(folder) &&
                !canonical_inside(root, folder, true, true)) {
                log_refusal_once(folder);
                continue;
            }
        }
        // The held list tells what each name is itself; a name it cannot
        // tell (a link among them) is looked at.
        const HeldLists::Names listed = held_lists().names(folder);
        const auto entries = listed != nullptr ? nullptr : folder_names(folder);
        const std::vector<std::string>& all = listed != nullptr ? listed->names : *entries;
        for (std::size_t i = 0; i < all.size(); ++i) {
            const std::string& entry = all[i];
            if (entry == "." || entry == "..") continue;
            // Plain files only: folders and links are left out.
            if (listed != nullptr && listed->kinds[i] != HeldNames::Entry::unknown) {
                if (listed->kinds[i] != HeldNames::Entry::file) continue;
            } else {
                std::error_code ec;
                const fs::file_status st = fs::symlink_status(platform::u8path(tolvek::join_path(folder, entry)), ec);
                if (ec || !fs::is_regular_file(st)) continue;
            }
            std::string name;
            if (!utf8_to_cp1252(entry, name)) continue;
            if (!wildcard_match(mask, name)) continue;
            std::string up = upper(name);
            if (!taken.insert(up).second) continue;
            names.emplace_back(std::move(up), std::move(name));
        }
    }
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    result.reserve(names.size());
    for (auto& n : names) result.push_back(std::move(n.second));
    return result;
}

bool wildcard_match(std::string_view mask, std::string_view name) {
    return match_from(mask, name);
}

std::string mod_path_in(int n, PathArg path) {
    const HeldLists::Look look;
    const auto held = held_now();
    const Mounts* m = &held->mounts;
    if (n < 0 || static_cast<std::size_t>(n) >= m->mod_folders.size()) return {};
    const std::string_view p = path;
    if (p.empty() || is_absolute(p) || refused_in(*m, p) || !is_game_side(p)) return {};
    const std::size_t at = static_cast<std::size_t>(n);
    return find_in_folder_in(*m, m->mod_folders[at], p, held->mod_roots[at].get());
}

bool mod_lacks(int n, PathArg path) {
    const auto held = held_now();
    if (n < 0 || static_cast<std::size_t>(n) >= held->mod_roots.size()) return false;
    ModNames::Root* root = held->mod_roots[static_cast<std::size_t>(n)].get();
    const std::string_view p = path;
    return root != nullptr && !p.empty() && !is_absolute(p) && root->rules_out(NamesQuery(p));
}

void install_game_paths() {
    qutl::set_game_file_opener(
        [](const char* path, const char* mode) -> std::FILE* { return open_game_file(path, mode); });
    qutl::set_game_file_finder([](const char* path) -> std::string { return find_game_file(path); });
}

bool plain_file_in(PathArg folder, PathArg path) {
    const HeldLists::Look look;
    const std::optional<HeldFound> held = held_find(folder, path, true);
    if (held && (held->path.empty() || held->kind != HeldNames::Entry::unknown))
        return held->kind == HeldNames::Entry::file;
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(platform::u8path(tolvek::join_path(folder, path)), ec));
}

bool held_folder_entries(PathArg folder, std::vector<std::string>& names,
                         std::vector<platform::FolderCursor::Entry>& kinds) {
    names.clear();
    kinds.clear();
    const HeldLists::Look look;
    const HeldLists::Names held = held_lists().names(folder.view());
    if (held == nullptr) return false;
    names = held->names;
    kinds = held->kinds;
    return true;
}

bool MountFiles::exists(const char* path) {
    return mount_exists(path);
}

}  // namespace korv3
