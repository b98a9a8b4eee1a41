// Feeds arbitrary bytes to the reader's text form as a file on disk: the
// syntax check, the whole-file reader (freeing its tree) and the parser from
// the start of the file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "fuzz/fuzz_input.h"

namespace {}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kv3fuzz::input_path("fuzz_qrd_text");
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    // Every input starts from the same directive state.
    qrdr::text_directive_nesting() = 0;
    const std::string message = qrdr::check_text_syntax(f);
    (void)message;
    qrdr::free_node(qrdr::read_text_file(f));
    std::rewind(f);
    qrdr::free_node(qrdr::parse_text(f));
    std::fclose(f);
    std::remove(path.c_str());
    return 0;
}
