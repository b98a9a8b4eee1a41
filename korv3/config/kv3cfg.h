#pragma once
// The least of writing kv3.cfg (key=value lines in the user's write folder)
// that the switches need: setting one key and removing one. Each change reads
// the whole file, writes it under a temporary name and renames it into place,
// so a failed write leaves the old file whole.

#include <string_view>

namespace korv3 {

// Removes every line of the key (a line that begins with key + "=") from
// kv3.cfg of the write folder and appends key=value. False, and nothing done,
// when no write folder is set, the key is empty or holds "=", or either text
// holds a line break; false when the file could not be written.
bool cfg_set_key(std::string_view key, std::string_view value);

// Removes every line of the key from kv3.cfg of the write folder; the file is
// rewritten only when a line went. False when no write folder is set or the
// rewrite failed; true otherwise.
bool cfg_remove_key(std::string_view key);

// Installs the two above as the switches' configuration writer.
void install_cfg_writer();

}  // namespace korv3
