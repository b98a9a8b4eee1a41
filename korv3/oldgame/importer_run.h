#pragma once
// Running the importer program over an install: it converts the old game's
// movies into files in the player's data folder and reports each one on a
// "progress" line. The run passes those lines to a callback that may stop it,
// copies the importer's other lines to the log, and is judged afterwards by
// what still waits for conversion, not by the importer's exit code.

#include <functional>
#include <string>
#include <string_view>

namespace korv3 {

// (movies done, total, movie name) -> false to stop the run.
using ImportProgress = std::function<bool(int done, int total, const std::string& name)>;

// The importer's path: in a test build KV3_IMPORTER when it is set (even
// empty; said in the log), else "kv3import" beside the running program when
// something of that name is there, else empty.
std::string importer_path();

// Starts the importer with "--install", the install, "--write-dir", the data
// folder and "--missing", reads its output to the end and waits for it.
// 0 when afterwards no movie waits for conversion, 1 when the callback
// stopped the run, -1 otherwise (no importer, a failed start, movies left).
int run_importer(const std::string& install, const std::string& data_folder, const ImportProgress& progress);

// One output line read as "progress %d %d %n" would: the two numbers and,
// from where the blanks after the second end, the name. False when the line
// does not give both numbers (or one does not fit an int).
bool parse_progress_line(std::string_view line, int& done, int& total, std::string& name);

}  // namespace korv3
