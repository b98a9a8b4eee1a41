// Reads any bytes as the importer's output: cut into lines as the importer
// run cuts them, each read as a progress line, whose name must be a tail of
// the line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "korv3/oldgame/importer_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        int done = 0;
        int total = 0;
        std::string name;
        if (korv3::parse_progress_line(line, done, total, name)) {
            if (name.size() > line.size() || line.substr(line.size() - name.size()) != name) __builtin_trap();
        }
        start = end + 1;
    }
    return 0;
}
