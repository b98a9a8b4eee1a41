#pragma once
// The game's temporary entry files: a new file in the system's folder for
// temporary files, named "kv3-entry-" + the monotonic clock in nanoseconds +
// "-" + a counter + ".tmp", opened for reading and writing in byte mode. The
// one opener of such files, for the entry files of mods and for the saves.

#include <cstdio>
#include <string>

namespace korv3 {

// At most 8 names are tried, each with the next value of the process's counter
// and the clock read once for the call; a name where something already is is
// passed over. Null (and `path` empty) when the system names no temporary
// folder or no name could be opened.
// Differs from the old game: the file is created exclusively and readable by
// its owner alone, so a name planted in the shared folder (or a link) is never
// opened.
std::FILE* open_entry_temp_file(std::string& path);

}  // namespace korv3
