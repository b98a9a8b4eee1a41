// The valve map's collector over a synthetic mission whose files are all made
// of the same reader bytes: the valve file, the vehicle records, the targets,
// two nets and the objectives; then the document rendered. No crash, and the
// objective lists are visited to a bounded depth whatever the bytes nest.
// Inputs whose lists the reader pads out to hundreds of nodes are left out.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "draxel/qarchive/archive.h"
#include "korv3/ai/region.h"
#include "korv3/ai/valve.h"
#include "korv3/valvemap/valve_map.h"
#include "testing/qrd_entry_source.h"

namespace {

// A list may claim more items than its bytes hold; the reader pads it with
// zeros, up to thousands of items a file, and every part of the collector
// walks every item of every file: a few hundred bytes claiming thousands took
// as long as a hundred other inputs. Inputs that read as more nodes than this
// are left out (the padding itself is the binary reader's target's to try).
constexpr std::size_t kMostNodes = 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kv3test::QrdEntrySource* source = new kv3test::QrdEntrySource();
    // Every entry is served from memory: without this the reader looks for a
    // loose file of each name first, a hundred failed opens in the current
    // folder for every input (one for every net number the map tries).
    static const bool no_loose_files = [] {
        qutl::set_game_file_opener([](const char*, const char*) -> std::FILE* { return nullptr; });
        return true;
    }();
    (void)no_loose_files;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    qrdr::Node* tree = kv3test::parse_qrd(bytes);
    const bool small = kv3test::count_nodes(tree, kMostNodes) <= kMostNodes;
    qrdr::free_node(tree);
    if (!small) return 0;
    for (const char* name :
         {"valves.qrd", "aiv.qrd", "targets.qrd", "net_01.qrd", "net_02.qrd", "objectives.qrd"})
        source->put(name, bytes);
    const korv3::valve_map::Builder b =
        korv3::collect_valve_map("fuzz", 1, [](std::uint32_t) { return nullptr; });
    const std::string text = korv3::write_valve_map(b);
    if (text.empty()) __builtin_trap();
    korv3::ai::regions_clear();
    korv3::ai::valves_reset();
    return 0;
}
