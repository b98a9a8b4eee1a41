#pragma once
// Releases tied to the games of the catalog: a game's release tags and their
// version texts, its download for each kind of computer, the per-game verdict
// the launcher shows, the launcher's install record of a game folder, and a
// download's size in words.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "upgrades/update/releases.h"
#include "upgrades/update/run_games.h"
#include "upgrades/update/verdict.h"

namespace upgrades::update {

// What the launcher wrote into a game folder it installed ("virirod-game.txt").
struct InstallRecord {
    std::string game;    // the catalog key
    std::string tag;     // the installed release tag, or the file's own version, or "unknown"
    std::string file;    // the installed file's name
    std::string sha256;  // its SHA-256, lower-case hexadecimal
    std::string from;    // "file" or "github"
};

// The whole text of "virirod-game.txt". Values go in as they are.
std::string install_record_text(const InstallRecord& record);

// Fills `record` from an install record's text (fields emptied first): lines
// end at "\n", one "\r" cut; empty, "#" and "="-less lines skipped; a later
// line of a key replaces the earlier one. True when `game` is not empty.
bool read_install_record(std::string_view text, InstallRecord& record);

struct GameCheck {
    enum Kind : std::int32_t {
        none = 0,
        check_failed = 1,
        no_release = 2,
        release_out = 3,
        newest_installed = 4,
    };
    Kind kind = none;
    // The release to offer, with its mirrors; empty for check_failed and no_release.
    Release release;
    std::int32_t platform = windows;
    // The sentence for the player.
    std::string text;
    // The game the check was made for.
    std::int32_t game = kv3;

    // The download of the check's release on the check's platform.
    // Differs from the old game: the check's own game gives the asset, so games 6 to 9 find theirs.
    std::optional<Asset> asset() const;
};

// The version part of a release tag: "v1.2.3" and "vr-v1.2.3" give "1.2.3".
std::string tag_version_text(std::string_view tag);
// version_order of the tags' version parts.
int compare_tags(std::string_view a, std::string_view b);

// The operations below that take a game index abort with a line on standard
// error when it is not below this run's count.
bool is_game_tag(std::int32_t game, std::string_view tag);
std::string game_asset_name(std::int32_t game, std::string_view tag, std::int32_t platform);
std::optional<Asset> find_game_asset(std::int32_t game, const Release& release, std::int32_t platform);

// The homes' answers turned into the release of the game to offer and one
// sentence; `installed` is the installed version text, empty when the game is
// not installed.
GameCheck judge_game(std::int32_t game, std::string_view installed, const std::vector<Answer>& answers,
                     std::int32_t platform);

// "under 1 MB", else the size in whole mebibytes, halves up: "2 MB".
std::string size_text(std::uint64_t bytes);

}  // namespace upgrades::update
