// A whole process that lists a zip, or takes every entry out into a folder,
// with the kit's zip reader (each entry inflated and CRC-checked in memory,
// then written), so that the benchmarks can set it beside unzip as whole
// processes: start, reads, writes and exit included.
//
//   kv3_bench_zip list FILE          prints "SIZE NAME" for each entry, then "TOTAL COUNT files"
//   kv3_bench_zip extract FILE DIR   writes each entry under DIR

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tolvek/archive/zip.h"

namespace fs = std::filesystem;

namespace {

// A name that stays inside the folder: relative, no ".." part.
bool name_stays_inside(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    for (const fs::path& part : fs::path(name))
        if (part == "..") return false;
    return true;
}

int extract(tolvek::ZipFile& zip, const fs::path& dir) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    fs::path made;
    for (const tolvek::ZipEntry& entry : zip.entries) {
        if (!name_stays_inside(entry.name)) {
            std::fprintf(stderr, "kv3_bench_zip: %s leaves the folder\n", entry.name.c_str());
            return 1;
        }
        if (!tolvek::zip_read_entry(zip, entry, bytes, error)) {
            std::fprintf(stderr, "kv3_bench_zip: %s\n", error.c_str());
            return 1;
        }
        const fs::path out = dir / entry.name;
        std::error_code ec;
        if (out.parent_path() != made) {
            fs::create_directories(out.parent_path(), ec);
            made = out.parent_path();
        }
        std::FILE* file = std::fopen(out.c_str(), "wb");
        const bool written =
            file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (file == nullptr || std::fclose(file) != 0 || !written) {
            std::fprintf(stderr, "kv3_bench_zip: %s cannot be written\n", out.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool list = argc == 3 && std::strcmp(argv[1], "list") == 0;
    const bool take_out = argc == 4 && std::strcmp(argv[1], "extract") == 0;
    if (!list && !take_out) {
        std::fprintf(stderr, "usage: kv3_bench_zip list FILE | extract FILE DIR\n");
        return 64;
    }
    tolvek::ZipFile zip;
    if (!tolvek::zip_open(zip, argv[2])) {
        std::fprintf(stderr, "kv3_bench_zip: %s is not a zip this reader lists\n", argv[2]);
        tolvek::zip_close(zip);
        return 1;
    }
    int code = 0;
    if (list) {
        unsigned long long total = 0;
        for (const tolvek::ZipEntry& entry : zip.entries) {
            std::printf("%u %s\n", entry.size, entry.name.c_str());
            total += entry.size;
        }
        std::printf("%llu %zu files\n", total, zip.entries.size());
    } else {
        code = extract(zip, argv[3]);
    }
    tolvek::zip_close(zip);
    return code;
}
