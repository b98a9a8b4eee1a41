// A whole process that installs the game from a disc image the way kv3's
// --install-from does (the cabinet, the movies, the judgement, the record of
// the files and the swap), so that the benchmarks can set it beside a plain
// copy of what it writes as whole processes: start, reads and exit included.
//
//   kv3_bench_install IMAGE TARGET    prints the install's sentence

#include <cstdio>

#include "korv3/setup/disc_setup.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kv3_bench_install IMAGE TARGET\n");
        return 64;
    }
    const korv3::setup::Result r =
        korv3::setup::install_from_disc(argv[1], argv[2], "", "", korv3::setup::ProgressFn(), "", false);
    std::fprintf(r.ok ? stdout : stderr, "kv3_bench_install: %s\n", r.message.c_str());
    return r.ok ? 0 : 1;
}
