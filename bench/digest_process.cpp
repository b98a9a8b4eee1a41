// A whole process that digests one file the way the kit does, so that the
// benchmarks can set it beside the system's own programs as whole processes:
// their start, their first read of the file and their exit included.
//
//   kv3_bench_digest sha256|md5 FILE    prints "<hex digest> FILE"

#include <cstdio>
#include <cstring>
#include <string>

#include "tolvek/digest/md5.h"
#include "tolvek/digest/sha256.h"

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "sha256") != 0 && std::strcmp(argv[1], "md5") != 0)) {
        std::fprintf(stderr, "usage: kv3_bench_digest sha256|md5 FILE\n");
        return 64;
    }
    const std::string digest =
        std::strcmp(argv[1], "sha256") == 0 ? tolvek::sha256_file(argv[2]) : tolvek::md5_file(argv[2]);
    if (digest.empty()) {
        std::fprintf(stderr, "kv3_bench_digest: %s cannot be read\n", argv[2]);
        return 1;
    }
    std::printf("%s %s\n", digest.c_str(), argv[2]);
    return 0;
}
