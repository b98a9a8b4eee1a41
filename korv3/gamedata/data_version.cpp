// The game-data version check: fingerprints of the known files against the
// table of both releases.

#include "korv3/gamedata/data_version.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

#include "draxel/qarchive/archive.h"
#include "draxel/qpaths/mounts.h"
#include "platform/os/regular_file.h"

namespace korv3 {
namespace {

// The names and the order of the rows are the check's own; the fingerprints of
// the shipped files are not part of this source tree (see the header).
constexpr KnownFile kBuiltIn[] = {
    {"qbd/reader.qbd", 0, 0, 0, 0, "", nullptr},
    {"qbd/interp.qbd", 0, 0, 0, 0, "", nullptr},
    {"qbd/c1/reader.qbd", 0, 0, 0, 0, "", nullptr},
    {"qbd/c2/reader.qbd", 0, 0, 0, 0, "", nullptr},
    {"qbd/c2/readerm3.qbd", 0, 0, 0, 0, "", nullptr},
    {"qbd/c3/readerm2.qbd", 0, 0, 0, 0, "", nullptr},
    {"qbd/c3/readerm3.qbd", 0, 0, 0, 0, "", nullptr},
    {"qbd/c3/readerm4.qbd", 0, 0, 0, 0, "", nullptr},
    {"qbd/c3/readerm5.qbd", 0, 0, 0, 0, "", nullptr},
    {"qbd/c3/readerm6.qbd", 0, 0, 0, 0, "", nullptr},
    {"qbd/c3/readermp3.qbd", 0, 0, 0, 0, "", nullptr},
    {"qbd/c3/readermp4.qbd", 0, 0, 0, 0, "", nullptr},
    {"qbd/c3/draxel.qbd", 0, 0, 0, 0, "", nullptr},
    {"qbd/c3/anim.qbd", 0, 0, 0, 0, "", nullptr},
    {"qbd/c4b/readerm4.qbd", 0, 0, 0, 0, "", nullptr},
    {"qbd/c4b/readerm5.qbd", 0, 0, 0, 0, "", nullptr},
    {"qbd/mech_engine_np.wav", 0, 0, 0, 0, "", nullptr},
    {"qbd/mech_footfall_2s.wav", 0, 0, 0, 0, "", nullptr},
    {"qbd/soil_concrete_2s.wav", 0, 0, 0, 0, "", nullptr},
    {"qbd/soil_dirt_2s.wav", 0, 0, 0, 0, "", nullptr},
    {"qbd/soil_grass_2s.wav", 0, 0, 0, 0, "", nullptr},
    {"qbd/soil_in_water_2s.wav", 0, 0, 0, 0, "", nullptr},
    {"qbd/soil_metal_2s.wav", 0, 0, 0, 0, "", nullptr},
    {"qbd/soil_mud_2s.wav", 0, 0, 0, 0, "", nullptr},
    {"qbd/soil_snow_2s.wav", 0, 0, 0, 0, "", nullptr},
    {"qbd/soil_water_2s.wav", 0, 0, 0, 0, "", nullptr},
    {"Korv3Msg.dll", 0, 0, 0, 0, "", nullptr},
    {"force_eff.ifr", 0, 0, 0, 0, "", nullptr},
};
constexpr int kBuiltInCount = static_cast<int>(sizeof(kBuiltIn) / sizeof(kBuiltIn[0]));
// Adding or dropping a row without changing this number stops the build.
static_assert(kBuiltInCount == 28);

// The table in use. The install and import code reads it from worker threads,
// so the pair is swapped under a lock.
std::mutex g_table_lock;
// Only the pointer is kept, so rows passed to the setter stay the caller's and must outlive their
// use.
const KnownFile* g_rows = kBuiltIn;
int g_count = kBuiltInCount;

std::atomic<MergedGamePathFn> g_merged{nullptr};

struct Table {
    const KnownFile* rows;
    int count;
};

// Copies both under one lock, so rows and count come from the same table. The rows themselves are
// read after the lock is released, so a replaced table has to stay alive and unchanged while a
// reader may still hold it.
Table table() {
    std::lock_guard<std::mutex> hold(g_table_lock);
    return {g_rows, g_count};
}

struct FileCloser {
    // unique_ptr skips its deleter for a null pointer, so a failed open never reaches fclose.
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Independent of the locale; bytes outside A to Z pass through unchanged.
char lower_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Game paths come with either slash and in any letter case.
bool same_game_path(std::string_view a, std::string_view b) {
    // Equal lengths keep b[i] in range below. "QBD\Reader.qbd" equals "qbd/reader.qbd", but
    // nothing else is normalised, so a doubled slash makes a different path.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = lower_ascii(a[i]);
        char y = lower_ascii(b[i]);
        if (x == '\\') x = '/';
        if (y == '\\') y = '/';
        if (x != y) return false;
    }
    return true;
}

bool matches_12(const KnownFile& row, std::uint32_t size, std::uint32_t crc) {
    return has_fingerprints(row) && size == row.size_12 && crc == row.crc_12;
}

bool matches_10(const KnownFile& row, std::uint32_t size, std::uint32_t crc) {
    // A size_10 of 0 marks a file that 1.0 didn't have, so an empty file can't pass as its 1.0
    // form.
    return has_fingerprints(row) && row.size_10 != 0 && size == row.size_10 && crc == row.crc_10;
}

}  // namespace

namespace {
std::atomic<const char*> g_disc_program_sha{""};

constexpr ExpansionFile kExpansionBuiltIn[] = {
    {"qbd/reader.qbd", 0, 0},    {"qbd/interp.qbd", 0, 0},    {"qbd/mechlib.qbd", 0, 0},
    {"qbd/motion.qbd", 0, 0},    {"qbd/c1/reader.qbd", 0, 0}, {"qbd/c2/reader.qbd", 0, 0},
    {"qbd/c3/reader.qbd", 0, 0}, {"qbd/c4/reader.qbd", 0, 0}, {"qbd/c1/draxel.qbd", 0, 0},
    {"qbd/c2/draxel.qbd", 0, 0}, {"qbd/c3/draxel.qbd", 0, 0}, {"qbd/c4/draxel.qbd", 0, 0},
    {"Korv3Msg.dll", 0, 0},      {"force_eff.ifr", 0, 0},
};
constexpr int kExpansionBuiltInCount =
    static_cast<int>(sizeof(kExpansionBuiltIn) / sizeof(kExpansionBuiltIn[0]));
static_assert(kExpansionBuiltInCount == 14);

const ExpansionFile* g_expansion_rows = kExpansionBuiltIn;
int g_expansion_count = kExpansionBuiltInCount;
std::atomic<bool> g_expansion_said{false};
}  // namespace

int row_release(const KnownFile& row, std::uint32_t size, std::uint32_t crc) {
    // 1.2 is tried first, so a row whose two fingerprints are equal reports 12. A row without
    // fingerprints matches neither release and gives 0.
    if (matches_12(row, size, crc)) return 12;
    if (matches_10(row, size, crc)) return 10;
    return 0;
}

const ExpansionFile* known_expansion_files(int* count) {
    const ExpansionFile* rows = nullptr;
    int n = 0;
    {
        // The lock covers only the copying, so the counting and printing below don't hold up other
        // readers.
        std::lock_guard<std::mutex> hold(g_table_lock);
        rows = g_expansion_rows;
        n = g_expansion_count;
    }
    int without = 0;
    for (int i = 0; i < n; ++i)
        if (rows[i].size == 0) ++without;
    // The order of the two tests matters: exchange runs only when something is missing, so a
    // complete table doesn't use up the one message. The exchange lets a single thread print, and
    // the flag stays set when another table is installed later.
    if (without > 0 && !g_expansion_said.exchange(true)) {
        std::printf(
            "kv3: the fingerprints of %d of the expansion's %d files are missing from this build; "
            "its version cannot be told\n",
            without, n);
        std::fflush(stdout);
    }
    if (count) *count = n;
    return rows;
}

void set_known_expansion_files(const ExpansionFile* rows, int count) {
    std::lock_guard<std::mutex> hold(g_table_lock);
    // Null rows or a count of 0 or less bring the built-in table back, so the count in use stays
    // positive.
    if (!rows || count <= 0) {
        g_expansion_rows = kExpansionBuiltIn;
        g_expansion_count = kExpansionBuiltInCount;
    } else {
        g_expansion_rows = rows;
        g_expansion_count = count;
    }
}

const char* disc_program_sha256_10() {
    return g_disc_program_sha.load();
}

void set_disc_program_sha256_10(const char* sha256) {
    // Stores the pointer, not the text, so the caller's string must stay alive while it can be
    // read. Null is replaced by an empty string, so readers never get null.
    g_disc_program_sha.store(sha256 ? sha256 : "");
}

const KnownFile* known_game_files(int* count) {
    const Table t = table();
    if (count) *count = t.count;
    return t.rows;
}

void set_known_game_files(const KnownFile* rows, int count) {
    std::lock_guard<std::mutex> hold(g_table_lock);
    if (!rows || count <= 0) {
        g_rows = kBuiltIn;
        g_count = kBuiltInCount;
    } else {
        g_rows = rows;
        g_count = count;
    }
}

void set_merged_game_path(MergedGamePathFn fn) {
    g_merged.store(fn);
}

std::string merged_game_path(std::string_view game_path) {
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // changes it between them.
    const MergedGamePathFn fn = g_merged.load();
    return fn ? fn(game_path) : std::string();
}

// Kept from an earlier whole read of the same unchanged file (another
// reader's, such as the stock tables'), else read. A file too large for the 32-bit size keeps the largest
// size, which no known file has, so it is read as a file of neither release rather than wrapping onto another
// size.
bool file_fingerprint(std::string_view name, std::uint32_t* size, std::uint32_t* crc) {
    const std::string behind = merged_game_path(name);
    qutl::FileFingerprint print;
    // A merged path, when there is one, takes precedence in this lookup and in the opening below
    // alike, so both go by the same choice of file.
    bool known = qutl::kept_fingerprint(!behind.empty() ? behind : find_game_file(PathArg(name)), print);
    if (!known) {
        std::unique_ptr<std::FILE, FileCloser> file;
        if (!behind.empty()) {
            file.reset(platform::open_regular_file(behind));
        } else {
            file.reset(open_game_file(PathArg(name), "rb"));
        }
        // On failure neither output is written, so callers set their own starting values.
        if (!file || !qutl::read_file_through(file.get(), print)) return false;
    }
    if (size) *size = print.size > 0xffffffffu ? 0xffffffffu : static_cast<std::uint32_t>(print.size);
    if (crc) *crc = print.crc;
    return true;
}

int file_version(std::string_view name) {
    const Table t = table();
    for (int i = 0; i < t.count; ++i) {
        const KnownFile& row = t.rows[i];
        // A row without a name is skipped, and the first row that matches decides.
        if (!row.name || !same_game_path(row.name, name)) continue;
        std::uint32_t size = 0;
        std::uint32_t crc = 0;
        // -1 means the listed file couldn't be read; 0 covers both a name outside the table and
        // contents of neither release.
        if (!file_fingerprint(row.name, &size, &crc)) return -1;
        return row_release(row, size, crc);
    }
    return 0;
}

GameDataVersion game_data_version() {
    // One snapshot serves the whole report, so the tallies and the verdict go by the same count
    // even if the table is replaced meanwhile.
    const Table t = table();
    GameDataVersion report;
    std::vector<std::string> missing_names;
    int without = 0;
    for (int i = 0; i < t.count; ++i) {
        const KnownFile& row = t.rows[i];
        const std::string name = row.name ? row.name : "";
        if (!has_fingerprints(row)) ++without;
        std::uint32_t size = 0;
        std::uint32_t crc = 0;
        const bool read = !name.empty() && file_fingerprint(name, &size, &crc);
        // A row lands in just one of the four tallies, which is what lets the verdict compare a
        // tally with t.count. A readable file whose row has no fingerprints matches neither
        // release and ends up in explained.
        if (read && matches_12(row, size, crc)) {
            ++report.count_12;
            report.patched.push_back(name);
        } else if (read && matches_10(row, size, crc)) {
            ++report.count_10;
        } else if (!read && has_fingerprints(row) && row.size_10 == 0) {
            // 1.0 shipped without this file, so its absence is 1.0's.
            ++report.count_10;
        } else if (read) {
            report.explained.push_back(name);
        } else {
            ++report.missing;
            missing_names.push_back(name);
        }
    }
    if (without > 0 && without == t.count) {
        std::puts(
            "kv3: this build cannot tell whether your game files are 1.0 or 1.2; it plays them as they are");
        std::fflush(stdout);
    } else if (without > 0) {
        std::printf(
            "kv3: the fingerprints of %d of the %d known game files are missing from this build; "
            "their version cannot be told\n",
            without, t.count);
        std::fflush(stdout);
    }
    // The order ranks the findings: one unmatched file and three missing ones give "unknown", and
    // explained then names only the unmatched file. Missing names are reported only under
    // "incomplete".
    if (!report.explained.empty()) {
        report.verdict = "unknown";
    } else if (report.missing > 0) {
        report.verdict = "incomplete";
        report.explained = std::move(missing_names);
    } else if (report.count_12 == t.count) {
        report.verdict = "1.2";
    } else if (report.count_10 == t.count) {
        report.verdict = "1.0";
    } else {
        // With 28 rows, 20 counted for 1.2 and 8 for 1.0 end here.
        report.verdict = "1.0 with 1.2 files";
    }
    // patched is filled for any 1.2 match but kept only for the mixed verdict; under "1.2" it
    // would name the whole table.
    if (report.verdict != "1.0 with 1.2 files") report.patched.clear();
    return report;
}

std::string describe_game_data(const GameDataVersion& report) {
    std::string text = "data version " + report.verdict;
    if (report.verdict == "1.0 with 1.2 files") {
        // Summed wide: the counts come from a caller's record and may be anything.
        const long long all = static_cast<long long>(report.count_10) + report.count_12;
        // Counts of 20 and 8 give "(20 of 28 patched, 8 not)".
        text += " (" + std::to_string(report.count_12) + " of " + std::to_string(all) + " patched, " +
                std::to_string(report.count_10) + " not)";
    } else if (report.verdict == "unknown" || report.verdict == "incomplete") {
        // The names bring their own leading space, so one missing file reads "data version
        // incomplete (missing: force_eff.ifr)".
        text += report.verdict == "unknown" ? " (neither 1.0's nor 1.2's:" : " (missing:";
        for (const std::string& name : report.explained) text += " " + name;
        text += ")";
    }
    return text;
}

std::string game_data_note(std::string_view names) {
    std::string text = "Some files look modded or from another version";
    if (!names.empty()) {
        // The names go in as the caller joined them; with none, the sentence closes without empty
        // brackets.
        text += " (";
        text += names;
        text += ")";
    }
    text +=
        ". The rebuild reads data mods, but they may not play right; a mod that patches the old Korv3.exe "
        "won't apply.";
    return text;
}

}  // namespace korv3
