// Feeds arbitrary bytes to the reader's text form as a file on disk: the
// syntax check, the whole-file reader (freeing its tree) and the parser from
// the start of the file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"

namespace {

// One private file for this process, written for every input and removed after it.
const std::filesystem::path& input_path() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("fuzz_qrd_text-" + std::to_string(getpid()) + ".qrd");
    return path;
}

bool write_input(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(input_path().c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!write_input(data, size)) return 0;
    std::FILE* f = std::fopen(input_path().c_str(), "rb");
    if (!f) return 0;
    // Every input starts from the same directive state.
    qrdr::text_directive_nesting() = 0;
    const std::string message = qrdr::check_text_syntax(f);
    (void)message;
    qrdr::free_node(qrdr::read_text_file(f));
    std::rewind(f);
    qrdr::free_node(qrdr::parse_text(f));
    std::fclose(f);
    std::remove(input_path().c_str());
    return 0;
}
