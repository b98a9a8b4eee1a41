// A whole process that reads a JSON document whole with the kit's reader (the
// file read into one text, then parsed into one tree), so that the benchmarks
// can set it beside jq as whole processes: start, read and exit included.
//
//   kv3_bench_json FILE    prints the top list's length (or an object's member count)

#include <cstdio>
#include <string>

#include "tolvek/json/json.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kv3_bench_json FILE\n");
        return 64;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    std::string text;
    bool read = file != nullptr && std::fseek(file, 0, SEEK_END) == 0;
    const long size = read ? std::ftell(file) : -1;
    if (size >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
        text.resize(static_cast<std::size_t>(size));
        read = std::fread(text.data(), 1, text.size(), file) == text.size();
    } else {
        read = false;
    }
    if (file != nullptr) std::fclose(file);
    if (!read) {
        std::fprintf(stderr, "kv3_bench_json: %s cannot be read\n", argv[1]);
        return 1;
    }
    tolvek::JsonValue value;
    if (!tolvek::json_parse_document(text, value)) {
        std::fprintf(stderr, "kv3_bench_json: %s is not a JSON document\n", argv[1]);
        return 1;
    }
    const std::size_t length = value.kind == tolvek::kJsonList     ? value.items().size()
                               : value.kind == tolvek::kJsonObject ? value.members().size()
                                                                   : 0;
    std::printf("%zu\n", length);
    return 0;
}
