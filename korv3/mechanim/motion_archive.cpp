/*
 * Fills a script with a named motion from the first source that can be read: a mod's JSON, the
 * open archive's entry, another copy of that archive, then a text script. One process-wide state
 * holds the archive, its path and the names found damaged; opening resets it, and loading reads it
 * and adds damaged names. JSON is turned into the binary form and put in a temporary file, so it
 * passes through the same reader as an archive entry. Mods and other copies are asked only while
 * an archive is open; without one, loading goes straight to the text script.
 */
#include "korv3/mechanim/motion_archive.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qclass/entry_temp_file.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qsis/si_script_json.h"
#include "platform/os/utf8_path.h"
#include "upgrades/json/mod_files.h"

namespace korv3 {

namespace {

// The path stays as the caller gave it, because it serves both to look for other copies and to
// name the archive in the log. Broken names are kept as they were asked for, so a lookup must use
// the same spelling and case.
struct MotionArchive {
    std::string path;
    std::unique_ptr<qutl::Archive> archive;
    std::set<std::string> broken;
};

MotionArchive& state() {
    static MotionArchive s;
    return s;
}

bool motion_json(const std::string& json, std::string& bytes, std::string& error) {
    return qsis::motion_from_json(json, bytes, error);
}

MotionFromJson g_from_json = &motion_json;

// Closes and destroys before freeing, then leaves the pointer null, so a second call does nothing.
void close_archive(std::unique_ptr<qutl::Archive>& a) {
    if (!a) return;
    a->close();
    a->destroy();
    a.reset();
}

void log_once(const std::string& key, const std::string& line);

// A refused archive that is there (damaged, not missing) is said once.
std::unique_ptr<qutl::Archive> open_archive(const std::string& path) {
    auto a = std::make_unique<qutl::Archive>();
    a->init();
    if (!a->open(path.c_str())) {
        // The refusal text is read before destroy(). An archive that could not be opened at all
        // stays quiet here.
        if (a->refusal != nullptr && a->refusal != qutl::kArchiveNotOpened)
            log_once(path + "\n" + a->refusal, "kv3: " + path + " " + a->refusal + ": its motions are not read\n");
        a->destroy();
        return nullptr;
    }
    return a;
}

enum class EntryRead { read, broken, missing };

EntryRead read_entry(qutl::Archive& a, qsis::Script& script, const char* name) {
    const std::int32_t i = a.find_entry(name);
    if (i < 0) return EntryRead::missing;
    std::uint32_t size = 0;
    std::FILE* f = a.seek_entry(i, &size);
    if (!f) return EntryRead::broken;
    // The reader takes the end as a position in the file, not as a length: an entry of 40 bytes
    // that starts at offset 100 ends at 140.
    const std::int64_t end = static_cast<std::int64_t>(std::ftell(f)) + size;
    return script.read_binary(f, end) ? EntryRead::read : EntryRead::broken;
}

// The base name: after the last "/", "\" or ":", up to the first ".", at most 66 characters.
std::string base_name(const std::string& n) {
    const std::size_t slash = n.find_last_of("/\\:");
    std::string b = slash == std::string::npos ? n : n.substr(slash + 1);
    const std::size_t dot = b.find('.');
    if (dot != std::string::npos) b.resize(dot);
    if (b.size() > 66) b.resize(66);
    return b;
}

void log_once(const std::string& key, const std::string& line) {
    if (reported_motion_sources().insert(key).second) std::fputs(line.c_str(), stdout);
}

enum class ModRoad { used, archive };

// Step 3: the mods, in mount order. `used` when a mod's JSON motion was read.
ModRoad try_mods(qsis::Script& script, const std::string& name) {
    const MotionArchive& s = state();
    const std::string normal = normalize_game_path(s.path);
    const std::size_t slash = normal.rfind('/');
    // For "qbd/motion.qbd" the folder is "qbd/" and the stem "motion", so the JSON for "walk" is
    // looked for as walk.json under qbd/motion.
    const std::string folder = slash == std::string::npos ? std::string() : normal.substr(0, slash + 1);
    std::string stem = slash == std::string::npos ? normal : normal.substr(slash + 1);
    if (const std::size_t dot = stem.find('.'); dot != std::string::npos) stem.resize(dot);
    const std::size_t mods = static_cast<std::size_t>(mounted_mod_count());
    // The motion's forms in a mod: its JSON file in the archive's folder, that
    // folder zipped, or the archive itself. A mod whose names, listed once for
    // the run, lack all three is passed by without asking for any of them.
    const std::string base = folder + stem;
    const std::string forms[] = {base, base + ".zip", base + ".qbd"};
    for (std::size_t n = 0; n < mods; ++n) {
        const int at = static_cast<int>(n);
        if (std::all_of(std::begin(forms), std::end(forms),
                        [at](const std::string& form) { return mod_lacks(at, form); }))
            continue;
        std::string json, source, error;
        const int found = read_mod_file_or_zip(at, folder, stem, name + ".json", json, source, error);
        // Zero means this mod has no such JSON and the search goes on. 1 means the text was read;
        // another value skips the conversion and logs the error the read left.
        if (found != 0) {
            if (found == 1) {
                std::string bytes;
                if (g_from_json(json, bytes, error)) {
                    error.clear();
                    EntryTempFile temp(bytes);
                    std::FILE* f = temp.file == nullptr ? nullptr : platform::u8fopen(temp.path, "rb");
                    if (!f) {
                        error = "no temporary file to read it from";
                    } else {
                        // The temporary file holds nothing but this motion, so its end is simply
                        // the byte count.
                        const bool ok = script.read_binary(f, static_cast<std::int64_t>(bytes.size()));
                        std::fclose(f);
                        if (ok) {
                            log_once(source + "\n", "kv3: mod: " + source + " instead of " + s.path + "'s motion\n");
                            return ModRoad::used;
                        }
                        error = "not a motion the reader can read";
                    }
                } else if (error.empty()) {
                    error = "not a motion the reader can read";
                }
            }
            log_once(source + "\n" + error,
                     "kv3: mod: " + source + ": " + error + "; " + s.path + "'s motion read instead\n");
            return ModRoad::archive;
        }
        // A mod without the JSON but with its own archive ends the search, so a later mod's JSON
        // cannot override it.
        if (!mod_path_in(static_cast<int>(n), folder + stem + ".qbd").empty()) return ModRoad::archive;
    }
    return ModRoad::archive;
}

}  // namespace

void set_motion_from_json(MotionFromJson reader) {
    g_from_json = reader ? reader : &motion_json;
}

std::set<std::string>& reported_motion_sources() {
    static std::set<std::string> sources;
    return sources;
}

bool motions_open(const char* archive_path) {
    MotionArchive& s = state();
    // The old archive goes first, and its broken names with it, even when the new one then fails
    // to open.
    close_archive(s.archive);
    s.path = archive_path ? archive_path : "";
    s.broken.clear();
    if (s.path.empty()) return false;
    s.archive = open_archive(s.path);
    return s.archive != nullptr;
}

void motions_close() {
    // The path and the broken names outlive the close, so motion_is_broken still answers
    // afterwards.
    close_archive(state().archive);
}

bool motion_is_broken(const char* name) {
    return name && state().broken.contains(name);
}

bool read_text_motion(qsis::Script& script, const char* name) {
    // Relies on script.name being set already, which load_motion does before anything else.
    const std::string own = find_game_file(script.name + ".qan");
    if (!own.empty() && script.read_text_file(own.c_str())) return true;
    const std::string as_path = name ? find_game_file(name) : std::string();
    return !as_path.empty() && script.read_text_file(as_path.c_str());
}

bool load_motion(qsis::Script& script, const char* name_text) {
    const std::string name = name_text ? name_text : "";
    script.name = base_name(name);
    MotionArchive& s = state();
    if (!s.archive) return read_text_motion(script, name_text);
    if (try_mods(script, name) == ModRoad::used) return true;

    bool broken = false;
    switch (read_entry(*s.archive, script, name.c_str())) {
        case EntryRead::read: return true;
        case EntryRead::broken: broken = true; break;
        case EntryRead::missing: break;
    }
    const std::string resolved = find_game_file(s.path);
    {
        UnconfinedScope unconfined;
        for (const std::string& copy : find_all_game_files(s.path)) {
            // The copy the mounts resolve to is skipped, as its entry has just been tried through
            // the open archive.
            if (copy == resolved) continue;
            std::unique_ptr<qutl::Archive> other = open_archive(copy);
            if (!other) continue;
            const EntryRead r = read_entry(*other, script, name.c_str());
            // Closed before the result is looked at, so each way out of this pass leaves no extra
            // archive open.
            close_archive(other);
            if (r == EntryRead::broken) broken = true;
            if (r != EntryRead::read) continue;
            std::printf("kv3: %s: its motion %s is %s; %s's instead\n", resolved.c_str(), name.c_str(),
                        broken ? "broken" : "missing", copy.c_str());
            return true;
        }
    }
    // Reached when no archive copy gave the motion. A name that is merely missing everywhere
    // passes on to the text script without a word; a damaged one is remembered even if the text
    // script then succeeds.
    if (broken) {
        std::printf("kv3: %s: its motion %s is broken (a count or keys past its end), and no other copy has it\n",
                    resolved.empty() ? "motion.qbd" : resolved.c_str(), name.c_str());
        s.broken.insert(name);
    }
    return read_text_motion(script, name_text);
}

}  // namespace korv3
