#pragma once
// Pilots: the player's identity and the games played under it, one file a
// pilot in the pilots folder ("<pilots folder>\<name>.kv3"), with the list of
// known pilots and the current one.
//
// File layout (little-endian): int32 1, int32 47, int32 0; the training,
// multiplayer, instant-action and lab game records; int32 n; n campaign game
// records, oldest first. Mod mech and weapon numbers are named in the side
// file "<file>.rows".
//
// Main thread only.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "korv3/pilot/game.h"
#include "platform/os/regular_file.h"

namespace korv3 {

class PilotFile {
public:
    explicit PilotFile(const char* name);
    ~PilotFile();
    PilotFile(const PilotFile&) = delete;
    PilotFile& operator=(const PilotFile&) = delete;

    const std::string& name() const { return name_; }
    // "<pilots folder>\<name>.kv3".
    std::string path() const;
    // The file the games write to and read from: the file being written while
    // a write is under way, else the open file; null while closed.
    std::FILE* file() const { return out_.file() ? out_.file() : file_; }

    bool open();
    bool write_header();
    bool write_body();
    // Closes the file; a write under way is put in place when it went well.
    bool close();
    bool save();
    bool read_body();
    bool rename(const char* new_name);
    bool remove_files();
    void select_game(std::int32_t kind);
    bool select_campaign_game(std::int32_t index);
    bool keep_campaign_game(bool won);
    Store* current_store() const;
    CampaignGame* campaign_game() const;
    ActionGame* action_game() const;
    MultiplayerGame* multiplayer_game() const;
    TrainingGame* training_game() const;

    std::int32_t header[3] = {1, 47, 0};
    bool changed = true;
    std::vector<std::unique_ptr<CampaignGame>> campaign_games;
    Game* current = nullptr;
    std::unique_ptr<ActionGame> action;
    std::unique_ptr<MultiplayerGame> multiplayer;
    std::unique_ptr<TrainingGame> training;
    std::unique_ptr<LabGame> lab;

private:
    std::string name_;
    std::FILE* file_ = nullptr;
    // The write under way: a temporary file renamed over the pilot file on close.
    platform::FileReplacement out_;
    bool write_failed_ = false;
};

// Pilot names: at most 63 characters; names that are not plain file names
// ("/", "\", ":", "..") or that Windows cannot hold as a file name (a device
// name such as CON, NUL or COM1 before the first dot, a trailing dot or
// blank, < > " | ? *) are refused by every operation that makes a path.
bool pilot_name_allowed(const std::string& name);

void set_pilots_folder(const std::string& folder);  // empty: "pilots"
const std::string& pilots_folder();
std::vector<std::unique_ptr<PilotFile>>& pilot_list();
PilotFile*& current_pilot();

PilotFile* pilot_find(const char* name);
PilotFile* pilot_create(const char* name);
PilotFile* pilot_register(const char* name);
bool pilot_delete(const char* name);
void pilots_load_all();
void pilots_release_others();

// Helpers on game-relative paths (the write folder and the mounts).
std::FILE* open_for_update(const std::string& path);
void rename_game_file(const std::string& from, const std::string& to);
bool remove_game_file(const std::string& path);
bool next_mission(std::int32_t& operation, std::int32_t& mission);

}  // namespace korv3
