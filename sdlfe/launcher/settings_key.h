#pragma once
// The few facts the launcher keeps in the player's kv3.cfg (the copy of the game
// files in use, each catalog game's folder and link, the fingerprints of notes
// already seen), read and written one key at a time so that every other line of
// the file stays as the player or the game left it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace sdlfe {

// The value of the first line of kv3.cfg in `folder` that begins with key + "="
// (bytes compared exactly), one CR at its end dropped, passed through
// from_legacy_code_page. Empty when the file cannot be read, no line holds the
// key, or the value is empty.
std::string read_settings_key(const std::string& folder, const std::string& key);

// Makes kv3.cfg in `folder` hold exactly one line of the key, first in the
// file, with the value byte for byte; the file keeps its line end (that of its
// first line, CR LF when it has none). False when the folder is empty, the key
// or the value holds CR or LF, or the file could not be written.
bool write_settings_key(const std::string& folder, const std::string& key, const std::string& value);

// Writes install= with the install folder made absolute and lexically normal,
// in this system's separators; a folder that cannot be made absolute, or an
// empty one, is stored as given.
bool save_install_setting(const std::string& folder, const std::string& install_folder);

// CRC-32 with the polynomial 0x04C11DB7, most significant bit first, no
// reflection and no final XOR, continued from `start`: ("abc" from 0) = 0x2C17398C.
std::uint32_t checksum_crc32(std::uint32_t start, const void* data, std::size_t size);

}  // namespace sdlfe
