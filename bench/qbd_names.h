#pragma once
// The entry names of the reader benchmarks' archive (bench_qbd's
// qbd-4000-entries.qbd), which its whole-process reader loads by name too.

#include <cstdio>
#include <string>

namespace kv3bench {

inline std::string qbd_entry_name(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "unit%04d.qrd", i);
    return name;
}

}  // namespace kv3bench
