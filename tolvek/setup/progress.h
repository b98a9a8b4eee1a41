#pragma once
// What every long setup step of the kit reports while it runs and what it
// ends with: the look, the install, the shared copy, the download of the
// original files and the game's own recipe steps share these two records.

#include <functional>
#include <string>

#include "tolvek/manifest/files_record.h"

namespace tolvek::sdl {

struct Progress {
    std::string stage;    // the step under way, in words for the user
    double fraction = 0;  // the part of that step done, 0 to 1
    std::string detail;   // the item in hand: a file name or the scanner's line
    std::string note;     // a second line (the download's source and size), else empty
};

// Called on the working thread; answers true to go on, false to stop. An
// empty function reports nothing and the work goes on.
using ProgressFunction = std::function<bool(const Progress&)>;

struct InstallResult {
    bool ok = false;       // the step reached its goal
    bool stopped = false;  // the step was stopped through the progress function
    std::string message;   // the sentence for the user
    std::string path;      // where the game's files now are, or where a copy is played
    std::string detail;    // a further text, passed on from the game's install step
    // The sums the install step took of the files it wrote, by their names in
    // `path`, so that the record of the installed files reads none of them again.
    WrittenSums written{};
    // The step wrote the record of the files in `path` itself, after the last
    // file it put there, so the kit does not write the same record again.
    bool recorded = false;
};

}  // namespace tolvek::sdl
