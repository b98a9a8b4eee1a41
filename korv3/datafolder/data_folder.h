#pragma once
// This game's data-folder facts for the kit's data-folder code, and the two
// calls the start-up makes with them: settling the usual data folder in the
// family folder, and reading its data-folder pointer.

#include <cstdio>
#include <functional>
#include <string>

#include "tolvek/datafolder/data_folder.h"

namespace korv3::data_folder {

// The repair of a pointer's text that earlier versions wrote in the system's
// code page. The front end hands it in at start (the game does not know the
// front end); until then texts are taken as read.
void set_folder_text(std::function<std::string(const std::string&)> repair);

// "Korvash 3", "kv3.cfg", "kv3: ", the repair above, and plain names only when
// the process's code page is not UTF-8 or KV3_OLD_WINDOWS is set. Made once.
const tolvek::data_folder::Game& game();

// The usual data folder's pointer: where the data is, and the sentence for the
// player when that folder cannot be used.
tolvek::DataFolderPointer read_pointer(const std::string& folder);

// Settles the usual data folder (moves an earlier version's data in once);
// answers the folder to use.
std::string settle_family(const std::string& folder, std::FILE* out = stdout, std::FILE* err = stderr);

// Brings the expansion's data left in its earlier places (the base game's
// data folder, then the publisher's old folder) into the usual data folder
// `folder`, leaves a note in each place joined whole, logs a line for each and
// re-points the family's settings files; answers the things moved. Failures
// are counted and tried again at the next start; nothing here throws.
int join_family_folder(const std::string& folder, std::FILE* out = stdout);

// "pilots" before every other name, the others in path order.
bool pilots_first(const std::string& a, const std::string& b);

}  // namespace korv3::data_folder
