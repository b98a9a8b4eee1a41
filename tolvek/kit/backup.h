#pragma once
// Dated backups in the data folder's "Backups" folder: what is about to change
// is copied into a folder named by the local time and a kind word, filled
// under a ".part" name, marked by "virirod-backup.txt", and the oldest
// finished backups of that kind beyond a count are removed.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "tolvek/kit/outcome.h"

namespace tolvek {

inline constexpr const char* kBackupRecordName = "virirod-backup.txt";

// Copies the items (files or folders, absolute or relative to the data
// folder, in order) into a new backup of `kind`; items inside the data folder
// keep their place under it, others land under their last name at the top.
// Missing items, unsafe places and links are skipped. On success the outcome's
// folder is the backup's full path; then all but the newest `keep` finished
// backups of the kind are removed (none when keep is 0 or less).
Outcome backup_make(const std::string& data_folder, const std::vector<std::string>& items,
                    const std::string& kind, std::int32_t keep);

// The name a backup of `kind` made now gets under Backups ("2026-03-01
// 14.05.09 update"); a second backup in the same second adds " (2)".
std::string backup_name_now(const std::string& kind);

// Test seam: the clock the backup's stamp is read from (empty: the system's).
void set_backup_clock(std::function<std::time_t()> clock);

}  // namespace tolvek
