// The launcher's side of the status answer: finding the answer in a program's
// output, reading it, and reading the flat JSON object directly.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tolvek/updater/flat_json.h"
#include "tolvek/updater/kit_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    tolvek::KitAnswer answer;
    std::string reason;
    if (tolvek::read_kit_answer(text, answer, &reason)) {
        // What was read writes out and reads back the same, clamps applied.
        tolvek::KitAnswer again;
        if (!tolvek::read_kit_answer(tolvek::write_kit_answer(answer), again, nullptr) || !(again == answer))
            __builtin_trap();
    }

    const std::string line = tolvek::answer_line_of_output(text);
    (void)tolvek::read_kit_answer(line, answer, nullptr);

    tolvek::FlatJsonReader reader(text);
    (void)tolvek::read_flat_object(reader, reason);
    return 0;
}
