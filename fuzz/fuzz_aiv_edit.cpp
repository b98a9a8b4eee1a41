// The vehicle file editing from any bytes: the end of the first node, the
// records index, patching every record (once unchanged, once with a change)
// and rebuilding the file with the patched records and one new vehicle.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qreader/node_skip.h"
#include "korv3/ai/aiv_edit.h"
#include "korv3/ai/valve.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrdr::skip_reader_node(data, size, 0, 0);
    std::vector<korv3::AivRecordPlace> entries;
    std::size_t end = 0;
    std::vector<korv3::AivEdit> edits;
    if (korv3::aiv_index_records(data, size, entries, end)) {
        korv3::ai::AivRecord edited;
        for (std::size_t i = 0; i < entries.size() && i < 64; ++i) {
            const korv3::AivRecordPlace& e = entries[i];
            edited.skin = static_cast<std::int32_t>(i);
            korv3::AivBytes patched = korv3::aiv_patch_record(
                data + e.start, e.end - e.start, edited, 1, static_cast<std::int32_t>(i & 1), e.name.c_str());
            if (!patched.empty()) edits.emplace_back(e.name, std::move(patched));
        }
    }
    // Patching reads any bytes as a stored record, too.
    korv3::ai::AivRecord plain;
    korv3::aiv_patch_record(data, size, plain, 0, 0, "fuzz");
    edits.emplace_back("fuzz_new", korv3::aiv_patch_record(nullptr, 0, plain, 1, 1, "fuzz_new"));
    korv3::aiv_virirod_file(data, size, edits);
    korv3::ai::valves_reset();
    return 0;
}
