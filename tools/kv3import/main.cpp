// kv3import: turns the old game's movies into the files the main program
// plays, and the disc's CD-audio tracks into WAV files.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/utf8_path.h"
#include "tools/kv3import/run.h"

int main(int argc, char** argv) {
#ifdef _WIN32
    // Its lines end in "\n" alone, as on the other systems: kv3 reads them up
    // to the "\n", and a text-mode stream's "\r" would stay in a progress
    // line's movie name.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    // Folder and file names arrive as UTF-8 texts.
    platform::U8Arguments texts(argc, argv);
    std::vector<std::string> args(texts.argv() + 1, texts.argv() + texts.argc());
    return kv3import::run(args);
}
