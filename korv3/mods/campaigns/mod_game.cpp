/*
 * Guesses which of the two games a mod belongs to, either from its file names or from the entry
 * names of a reader archive, and answers 0 when the signs are absent or mixed. The archive guess
 * uses a table list that set_chassis_keys installs, shared under a lock.
 */
#include "korv3/mods/campaigns/mod_game.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <utility>

#include "korv3/mods/ascii_text.h"

namespace korv3 {

namespace {

constexpr std::string_view kGameNames[] = {
    "qbd/c4b/",
    "qbd/t1/",
    "qbd/c1/readerm3.qbd",
    "qbd/c1/readerm4.qbd",
    "qbd/c2/readerm1.qbd",
    "qbd/c2/readerm2.qbd",
    "qbd/c3/readerm1.qbd",
    "qbd/c3/readerm2.qbd",
    "qbd/c3/readerm3.qbd",
    "qbd/c3/readerm4.qbd",
    "qbd/c3/readerm5.qbd",
    "qbd/c3/readermp3.qbd",
    "qbd/c3/readermp4.qbd",
    "qbd/c4/readerm1.qbd",
    "qbd/c4/readerm2.qbd",
    "qbd/c4/readerm3.qbd",
};

constexpr std::string_view kExpansionNames[] = {
    "qbd/c1/readerm5.qbd", "qbd/c2/readerm8.qbd",  "qbd/c3/readerm7.qbd",
    "qbd/c4/readerm9.qbd", "qbd/c4/readerm10.qbd",
};

constexpr std::string_view kGameTables[] = {"camera.qrd",      "equipment.qrd", "dlgmechlab.qrd",
                                            "mechlibdemo.qrd", "player.qrd",    "mechs.qrd"};

// Expects a lowercase name. Outside the fixed list, only the part after the last "/" is tested, so
// "qbd/x/readersa2.qbd" matches at any depth under qbd/.
bool expansion_name(std::string_view name) {
    for (std::string_view n : kExpansionNames)
        if (name == n) return true;
    if (!name.starts_with("qbd/")) return false;
    const std::string_view last = name.substr(name.rfind('/') + 1);
    return last.starts_with("readersa") || last == "readeria4.qbd";
}

// Must be held whenever the reference from chassis_tables is used.
std::mutex& keys_lock() {
    static std::mutex m;
    return m;
}
std::vector<std::string>& chassis_tables() {
    static std::vector<std::string> names;
    return names;
}
std::atomic<bool> told_missing{false};

}  // namespace

int game_by_file_names(const std::vector<std::string>& names) {
    bool a = false, b = false;
    for (const std::string& name : names) {
        const std::string lower = ascii_lower(name);
        // These are prefixes, so "qbd/t1/" covers everything below that folder.
        for (std::string_view prefix : kGameNames)
            if (lower.starts_with(prefix)) a = true;
        if (expansion_name(lower)) b = true;
    }
    // Equal flags mean no sign at all or signs of both games; neither settles it.
    if (a == b) return 0;
    return a ? 1 : 2;
}

void set_chassis_keys(std::vector<std::string> keys) {
    std::lock_guard<std::mutex> lock(keys_lock());
    chassis_tables().clear();
    // Stored in lowercase, because entries are lowered before the comparison.
    for (const std::string& key : keys) chassis_tables().push_back("anim_" + ascii_lower(key) + ".qrd");
    told_missing = false;
}

int game_by_reader_entries(const std::vector<std::string>& entries) {
    std::vector<std::string> tables;
    {
        // A copy is taken so that the scan below runs without the lock.
        std::lock_guard<std::mutex> lock(keys_lock());
        tables = chassis_tables();
    }
    // exchange lets one caller print the message, even with several threads, until
    // set_chassis_keys resets the flag.
    if (tables.empty() && !told_missing.exchange(true))
        std::printf(
            "kv3: import: the expansion's chassis keys are not known to this build: a reader "
            "archive counts for the game by its own tables only\n");
    int chassis = 0, game = 0;
    for (const std::string& entry : entries) {
        const std::string lower = ascii_lower(entry);
        for (const std::string& t : tables)
            if (lower == t) ++chassis;
        for (std::string_view t : kGameTables)
            if (lower == t) ++game;
    }
    // Two hits for one side and none for the other are needed. "mechs.qrd" with "player.qrd" gives
    // 1; "mechs.qrd" alone, or with one chassis table, gives 0.
    if (game == 0 && chassis >= 2) return 2;
    if (chassis == 0 && game >= 2) return 1;
    return 0;
}

OtherGameFolders& other_game_folders() {
    static OtherGameFolders folders;
    return folders;
}

}  // namespace korv3
