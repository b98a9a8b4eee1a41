// Reads any reader text as a movie scripts' entry, parses the script "intro"
// from it on the default movie host (every operation answers 0) and runs it
// for a few seconds of frames.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "draxel/qfmv/host.h"
#include "draxel/qfmv/script.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::FILE* f = fmemopen(text.data(), text.size(), "r");
    if (f == nullptr) return 0;
    qrdr::text_directive_nesting() = 0;
    qrdr::Node* tree = qrdr::read_text_file(f);
    std::fclose(f);
    if (tree == nullptr) return 0;
    qfmv::set_host(nullptr);
    {
        qfmv::Script script;
        const std::int32_t steps = script.parse(tree, "intro");
        if (steps < 0) __builtin_trap();
        if (script.start(0.0)) {
            for (int frame = 1; frame < 120 && script.step(frame / 30.0); ++frame) {
            }
        }
        script.stop(false);
        (void)script.start(5.0);
        script.stop(true);
        if (script.first != nullptr) __builtin_trap();
    }
    qrdr::free_node(tree);
    return 0;
}
