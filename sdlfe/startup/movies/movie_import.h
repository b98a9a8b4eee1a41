#pragma once
// Converting the old game's movies at start: just before the game session,
// the movies without a converted copy are counted, the importer (kv3import)
// converts them while a small window shows its progress, its other output goes
// to the log, and a failed conversion leaves the marker "video/import-failed"
// in the media folder so that later starts leave the movies alone until the
// player asks again with --import.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "tolvek/process/child_process.h"

struct SDL_Window;
struct SDL_Renderer;

namespace sdlfe {

// Shared by the main thread and the reader thread; stores are exchanges.
struct ImportProgress {
    std::atomic<std::int32_t> done{0};
    std::atomic<std::int32_t> total{-1};  // -1: not announced yet
    std::atomic<bool> finished{false};    // the importer's output has ended
};

// The reader thread's body: reads the importer's output to its end in pieces
// of up to 512 bytes. "progress %d %d" lines set done and total; any other
// line that is not empty goes to standard output (and so to the log). A last
// line without a newline is dropped. Sets finished at the end.
void import_progress_line(tolvek::ChildProcess* output, ImportProgress& progress);

// Counts the source's movies without a converted copy in the media folder;
// when there are some, runs the importer over them with the progress window.
// True when every movie is converted afterwards (also when there was nothing
// to do). Without `forced`, an earlier failure's marker skips the run.
bool convert_movies_at_start(const std::string& source, const std::string& media, bool forced);

// The install's movies into the media folder; then, unless the two are the
// same folder, the media folder's own "video" movies. Both results joined.
bool convert_movies_for_install(const std::string& install, const std::string& media, bool forced);

// The progress window's picture: black, the bar's green outline and, when
// total is above 0, its fill for done (held within 0..total).
void draw_import_bar(SDL_Renderer* renderer, std::int32_t done, std::int32_t total);

// What tests replace.
struct ImportSeams {
    // Called after each frame the progress window presented.
    std::function<void(SDL_Window*, SDL_Renderer*)> frame_shown;
    // Starts the reader thread; may throw std::system_error as std::thread does.
    std::function<std::thread(std::function<void()>)> start_reader;
    // How long a stopped importer may take to end before it is ended by force.
    std::uint32_t stop_grace_ms = 10000;
};
ImportSeams& import_seams();

}  // namespace sdlfe
