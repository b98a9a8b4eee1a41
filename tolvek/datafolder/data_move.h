#pragma once
// Moving the player's data folder to a folder the player picked: the checks
// before anything is copied, the copy under a journal with each file read back
// and compared, the settings files pointed at the new place, the switch of the
// pointer "data-folder.txt" (read back, and switched back when it does not
// hold), and later the removal of the old copy file by file.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tolvek/datafolder/data_folder.h"

namespace tolvek {

inline constexpr std::string_view kDataJournal = "kv3-data-copying.txt";
inline constexpr std::string_view kDataJournalText = "A copy of the player's data is not finished here.\n";

struct MovePlan {
    std::uint64_t bytes = 0;  // the data's size, no margin
    std::uint64_t free = 0;   // room for this user beside the target
    std::uint32_t files = 0;
    std::string refusal;  // empty: the move may start
};

struct MoveResult {
    bool ok = false;
    bool cancelled = false;
    std::string text;                // why it failed
    std::vector<std::string> files;  // relative "/" texts copied, in copy order
    std::uint64_t bytes = 0;
};

struct OldCopyRemoval {
    std::int32_t removed = 0;
    std::vector<std::string> left;  // files whose removal failed
    std::string text;               // why the old copy was kept
};

// Told the fraction done and the file about to be copied; false stops.
using DataMoveProgress = std::function<bool(double fraction, const std::string& file)>;

// The files a move carries, sorted by their bytes; `bytes` grows by their
// sizes. A folder holding something a move cannot carry gives `refusal`.
std::vector<std::string> list_data_files(const std::string& folder, std::uint64_t& bytes,
                                         std::string& refusal);

// The room check's sentence when `free` bytes cannot hold `bytes` and the
// 16 MiB margin; empty when they can.
std::string room_refusal(std::uint64_t bytes, std::uint64_t free);

MovePlan plan_data_move(const std::string& current, const std::string& target, const std::string& usual,
                        const data_folder::Game& game);

// The settings file's text with each value inside `from` rebased to `to`;
// every line ends with "\n".
std::string rebase_settings_text(std::string_view text, const std::string& from, const std::string& to);

MoveResult copy_data_with_journal(const std::string& current, const std::string& target,
                                  const std::string& usual, const data_folder::Game& game,
                                  const DataMoveProgress& progress);

OldCopyRemoval keep_or_drop_old_copy(const std::string& old_folder, const std::string& new_folder,
                                     const std::vector<std::string>& files, const std::string& usual,
                                     const data_folder::Game& game);

}  // namespace tolvek
