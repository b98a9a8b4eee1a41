// kv3indeo: decodes the old game's movies for the main program ("--serve")
// and tries a codec on one movie ("--check"). Arguments arrive as UTF-8.
#include <string>
#include <vector>

#include "tools/kv3indeo/check.h"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return indeo::run(args);
}
