#pragma once
// The games folder's own operations that the installs and the served jobs run
// on a job's thread: clearing what an earlier try left, unpacking a game's zip
// into a marked staging folder, swapping a staged game in, checking a picked
// file against the SHA256SUMS beside it, and running another game's program
// with its setup requests. No locks: one job runs at a time.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sdlfe/launcher/launcher_record.h"
#include "tolvek/updater/kit_answer.h"
#include "tolvek/updater/setup_message.h"
#include "upgrades/update/run_games.h"

namespace sdlfe::games {

// The staging folder's entry in the games folder, its mark and the mark's text.
inline constexpr const char* kStagingName = ".incoming";
inline constexpr const char* kStagingMark = ".virirod-staging";
inline constexpr const char* kStagingMarkText = "being installed by the launcher\n";
// The install record that marks a game folder as the launcher's.
inline constexpr const char* kGameMark = "virirod-game.txt";

// True when nothing stands at `path` any more: a real folder holding the mark
// `mark` (a regular file) is removed, links never entered. False with `reason`
// when something else stands there or it could not be removed.
bool clear_in_the_way(const std::string& path, const std::string& mark, std::string& reason);

// Bounds of one unpacking; the defaults are the installs' own.
struct UnpackLimits {
    std::uint64_t max_entries = 200000;
    std::uint64_t buffer_bytes = 1048576;
    // An entry of unknown size asks for the room left each time it has written this much more.
    std::uint64_t room_step = 64ull * 1048576;
};

using UnpackProgress = std::function<bool(double fraction, const std::string& text)>;

// Marks `staging` as the launcher's and unpacks the zip at `zip` into it, the
// zip's single top folder dropped; every entry's path checked. False with the
// reason; the staging folder then may hold a part of the game.
bool unpack_zip(const std::string& zip, const std::string& staging, const UnpackProgress& progress,
                std::string& reason, const UnpackLimits& limits = {});

// Puts the staged game at games_folder/key; the installed copy waits aside as
// "." + key + ".old" until the new one stands, then goes. False with the reason.
bool swap_in(const std::string& games_folder, const std::string& key, const std::string& staging,
             std::string& reason);

// The same for a catalog game, by its key.
bool swap_in(const std::string& games_folder, upgrades::update::Game game, const std::string& staging,
             std::string& reason);

// The renames swap_in makes, replaceable for tests that stop it at a step.
using Rename = std::function<bool(const std::string& from, const std::string& to, std::string& error)>;
bool swap_in(const std::string& games_folder, const std::string& key, const std::string& staging,
             std::string& reason, const Rename& rename);

// The check of a picked file against the SHA256SUMS in its folder.
FileCheck check_beside_sums(const std::string& file);

// --- another game's program ---

// How long a program may go on after its "cancel" before it is ended.
inline constexpr std::uint32_t kCancelGraceMs = 30000;
// The longest line of a program's output that is kept; the rest of it is dropped.
inline constexpr std::size_t kSetupLineCap = 65536;

// Runs `program` "--setup" `args` and follows its message lines until its
// final answer, its end, a stop asked through keep_going (one "cancel" line,
// then grace_ms) or `seconds` (0: none). True when a final answer came; else
// `answer` holds `cancelled` and the sentence.
bool run_setup_of(const std::string& program, const std::vector<std::string>& args, std::int32_t seconds,
                  const std::function<bool(const tolvek::SetupMessage&)>& keep_going,
                  tolvek::SetupMessage& answer,
                  const std::function<void(const tolvek::SetupMessage&)>& on_message,
                  std::uint32_t grace_ms = kCancelGraceMs);

// Keeps bytes of a program's output and hands over each whole line, at most
// kSetupLineCap bytes of it; a line longer than that is cut.
class SetupLineReader {
public:
    // Adds the bytes; calls `line` for each line feed met.
    void add(const char* bytes, std::size_t count, const std::function<void(const std::string&)>& line);

private:
    std::string buffer_;
};

// The program's status: "--status" and `args`, read with the status reader's
// own answer-line rule.
bool ask_status_of(const std::string& program, tolvek::KitAnswer& answer,
                   const std::vector<std::string>& args);

}  // namespace sdlfe::games
