// kv3import: turns the old game's movies into the files the main program
// plays, and the disc's CD-audio tracks into WAV files.
#include <string>
#include <vector>

#include "tools/kv3import/run.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return kv3import::run(args);
}
