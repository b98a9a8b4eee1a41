// kv3import: turns the old game's movies into the files the main program
// plays, and the disc's CD-audio tracks into WAV files.
#include <string>
#include <vector>

#include "platform/os/utf8_path.h"
#include "tools/kv3import/run.h"

int main(int argc, char** argv) {
    // Folder and file names arrive as UTF-8 texts.
    platform::U8Arguments texts(argc, argv);
    std::vector<std::string> args(texts.argv() + 1, texts.argv() + texts.argc());
    return kv3import::run(args);
}
