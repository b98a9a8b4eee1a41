#pragma once
// The records that every way of adding a mod ends in: the outcome of one add
// for the MODS screen, the most a mod may hold (which the export holds a zip
// to as well), and the limits and verdict of importing a mod that came
// installed over a copy of the game or as its installer.

#include <cstdint>
#include <string>
#include <vector>

namespace korv3 {

// The result of adding or importing one picked item; moved, never shared. A
// record that says "not added" has every text but `message` empty and every
// count 0.
struct ModAddDone {
    bool added = false;          // added here, or handed to the other game
    std::string folder;          // the mod's folder name in the mods folder
    std::string name;            // the mod's name, for the log and the words after an add
    std::string message;         // the sentence for the screen ("Not added: " + reason on refusal)
    std::int32_t warnings = 0;   // warnings the check of the added mod found
    std::int32_t errors = 0;     // the check's second count; nothing on the screens reads it
    std::int32_t left_out = 0;   // paths the add took out of the mod
    bool strings_tried = false;  // a Korv3Msg.dll was found and its texts tried
    bool strings_read = false;   // its texts were read and compared
    std::int32_t texts_taken = 0;
    std::int32_t texts_named = 0;
    std::string strings_left_out_why;
    std::int32_t archives_cut = 0;    // reader archives reduced to their changed entries
    std::int32_t entries_kept = 0;    // changed entries kept in them
    std::int32_t archives_same = 0;   // archives equal to the player's, left out
    std::int32_t archives_whole = 0;  // archives taken whole
    std::int32_t loadouts_added = 0;
    bool had_mod_txt = false;  // the add's own flags; the screens read none of them
    bool game_copy = false;
    bool to_other_game = false;  // for the other game of the pair; handed over when `added`
    bool campaign_listed = false;  // it brings only campaigns: listed, not ticked
};

// The most a mod may hold. The picked-item import passes the defaults.
struct AddLimits {
    std::int64_t max_bytes = 4294967296;  // summed over all its files
    std::int64_t max_files = 20000;       // a picked folder's files and folders together
    // An archive unpacks to at most this many times its own size plus
    // max_unpack_slack: a mod's pictures and data pack a few times smaller,
    // a bomb thousands of times.
    std::int64_t max_unpack_ratio = 100;
    std::int64_t max_unpack_slack = 16777216;
};

// A byte count in words: whole MB from 1,048,576 bytes, whole KB from 1,024,
// else bytes ("4096 MB", "3 KB", "12 bytes").
std::string size_text(std::int64_t bytes);

struct ImportLimits {
    std::uint64_t max_bytes = 4294967296;
    std::uint64_t max_files = 20000;
};

struct InstallCompare {
    bool recognised = false;
    std::string staging_folder;
    std::string mod_folder;
    std::int32_t game = 0;
    std::uint32_t files_taken = 0;
    std::uint32_t same_count = 0;
    std::uint32_t program_count = 0;
    std::uint32_t user_count = 0;
    std::uint32_t outside_count = 0;
    bool from_installer = false;
    bool library_taken = false;
    bool strings_tried = false;
    bool strings_read = false;
    std::uint32_t texts_taken = 0;
    std::string strings_left_out_why;
    std::uint32_t installers_carried = 0;
    std::string folder_version;
    std::string install_version;
    std::string version_note;
    std::vector<std::string> linked_folders;
    std::string reason;
    bool other_game = false;
};

}  // namespace korv3
