// A whole process that loads every entry of a .qbd archive by name the way the
// game loads its data (the archive opened once, each entry's tree built and
// freed again), so that the benchmarks can set it beside cat reading the same
// file as whole processes: start, reads and exit included.
//
//   kv3_bench_qbd FILE COUNT    loads unit0000.qrd ... of FILE, prints "COUNT entries"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/qbd_names.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/node.h"

int main(int argc, char** argv) {
    const int count = argc == 3 ? std::atoi(argv[2]) : 0;
    if (count <= 0) {
        std::fprintf(stderr, "usage: kv3_bench_qbd FILE COUNT\n");
        return 64;
    }
    qrdr::archives_reset();
    if (!qrdr::archive_open(argv[1], false)) {
        std::fprintf(stderr, "kv3_bench_qbd: %s does not open\n", argv[1]);
        return 1;
    }
    int loaded = 0;
    for (int i = 0; i < count; ++i) {
        qrdr::Node* node = qrdr::load_entry(kv3bench::qbd_entry_name(i).c_str());
        if (node != nullptr) ++loaded;
        qrdr::free_node(node);
    }
    qrdr::archives_end();
    std::printf("%d entries\n", loaded);
    return loaded == count ? 0 : 1;
}
