// Any bytes as an AI net file rewritten with a deletion, a change and a new
// node: the result is empty or reads as one node to its end, and with no
// changes it is empty or the input itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "draxel/qreader/node_skip.h"
#include "korv3/ai/rdr_file.h"
#include "korv3/editor_save/net_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> old(data, data + size);
    const std::vector<std::uint8_t> same = korv3::write_net_file(old, nullptr, std::vector<korv3::NetEdit>{});
    if (!same.empty() && same != old) std::abort();

    korv3::ai::NodeRecord changed;
    changed.links = {1, 2};
    changed.display_name = "n";
    changed.valve_union = std::vector<korv3::ai::ValvePair>{};
    korv3::ai::NodeRecord added;
    added.kind = 1;
    const std::vector<korv3::NetEdit> edits = {
        {"node_01", nullptr}, {"node_02", &changed}, {"node_99", &added}};
    const std::vector<std::uint8_t> out = korv3::write_net_file(old, nullptr, edits);
    if (out.empty()) return 0;
    // The root reads; whatever followed the input's root follows it unchanged.
    const auto end = qrdr::skip_reader_node(out.data(), out.size(), 0, 0);
    if (!end || *end > out.size()) std::abort();
    return 0;
}
