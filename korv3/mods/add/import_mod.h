#pragma once
// Importing one picked item (a mod folder, an archive, mech loadouts): staged,
// its game decided, then finished into this game's mods folder or handed over
// to the other game of the pair (export/mod_hand_over.h), which takes it in at
// its next start with mods_take_incoming.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "korv3/mods/add/mod_add.h"
#include "korv3/mods/campaigns/mod_game.h"
#include "korv3/mods/mod_add_done.h"

namespace korv3 {

// Asked with the staged name when the mod's game is not known: 1 the game,
// 2 the expansion, anything else no choice.
using WhichGame = std::function<std::int32_t(const std::string&)>;

// `campaign_mods`, when given, receives a newly added mod and is written back
// as the current campaign's mods. `source`, when not empty, is named in the
// bookkeeping files instead of `picked`. `archive`, when given, is where the
// picked archive's bytes are read (see add_mod_from); else the pick is read
// from the disk. `limits` bounds what the mod may hold (the game passes the
// defaults).
ModAddDone import_mod(const std::string& write_dir, const std::string& picked, const std::string& install,
                      const WhichGame& which_game = {}, std::vector<std::string>* campaign_mods = nullptr,
                      const std::string& source = {}, const ArchiveOpener* archive = nullptr,
                      const AddLimits& limits = AddLimits{});

// Adds every handed-over folder of <write dir>/mods-incoming, in path order,
// and removes it; returns the lines for the log.
std::vector<std::string> mods_take_incoming(const std::string& write_dir, const std::string& install);

}  // namespace korv3
