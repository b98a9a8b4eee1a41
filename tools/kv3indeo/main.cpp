// kv3indeo: decodes the old game's movies for the main program ("--serve")
// and tries a codec on one movie ("--check"). Arguments arrive as UTF-8.
#include <string>
#include <vector>

#include "platform/os/utf8_path.h"
#include "tools/kv3indeo/check.h"

int main(int argc, char** argv) {
    platform::U8Arguments texts(argc, argv);
    std::vector<std::string> args(texts.argv() + 1, texts.argv() + texts.argc());
    return indeo::run(args);
}
