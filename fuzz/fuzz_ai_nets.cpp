// The mission's AI files from any bytes of the reader's binary form: the same
// entry read as a net file and compiled as every net version (behaviour net,
// old path net, waynet, region), with region tests and a route through the
// behaviour net, as the valve file with its valves built and set, and as the
// vehicle file with every record parsed and looked up by name. Nets naming
// node numbers in the thousands and up (below the compilers' cap) are not
// compiled, nor inputs whose lists the reader pads out to hundreds of nodes,
// so that every input takes about as long.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "draxel/qarchive/archive.h"

#include "korv3/ai/aiv_file.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/net105.h"
#include "korv3/ai/net_edit.h"
#include "korv3/ai/rdr_file.h"
#include "korv3/ai/region.h"
#include "korv3/ai/route.h"
#include "korv3/ai/valve.h"
#include "korv3/ai/valve_file.h"
#include "testing/qrd_entry_source.h"

namespace {

using namespace korv3::ai;

void route_through(CompiledNet* net) {
    Behaviour* first = nullptr;
    Behaviour* last = nullptr;
    for (qnet::Element* e : net->table) {
        Behaviour* b = e != nullptr ? e->as_behaviour() : nullptr;
        float at[3];
        if (b == nullptr || !b->position(at)) continue;
        if (first == nullptr) first = b;
        last = b;
    }
    if (first == nullptr) return;
    const float here[3] = {1e6f, 0, 1e6f};
    VehicleFacts facts{"fuzz", 1, here};
    RouteFinderPlace place;
    if (!route_start(place, &facts, net, first, last)) return;
    Behaviour* current = first;
    for (int i = 0; i < 256 && place && current != nullptr; ++i) current = route_next(place, current);
}

// Node numbers from this up to the compilers' cap make tables of as many
// places, walked by every pass over the net: an input naming one took seconds
// where others take a millisecond. Such nets are left out (numbers at the cap
// and above are still tried: they are refused before any table grows).
constexpr std::int32_t kLargestNodeTried = 4096;

// A list may claim more items than its bytes hold; the reader pads it with
// zeros, up to thousands of items, and every file made of the input walks them
// all: inputs that read as more nodes than this are left out too (the padding
// itself is the binary reader's target's to try).
constexpr std::size_t kMostNodes = 512;

bool node_numbers_small() {
    NetFile* file = open_net_file(10001, "fuzz_net");
    if (file == nullptr) return true;
    bool small = true;
    if (file->loaded()) {
        for (std::int32_t i = 0, n = file->entry_count(); i < n && small; ++i) {
            const NodeRecord* record = file->net_at(i, nullptr);
            if (record != nullptr && record->number >= kLargestNodeTried && record->number < kMostNetPlaces)
                small = false;
        }
    }
    release_net_file(file);
    return small;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kv3test::QrdEntrySource* source = new kv3test::QrdEntrySource();
    // Every entry is served from memory: without this the reader looks for a
    // loose file of each name first, in the current folder.
    static const bool no_loose_files = [] {
        qutl::set_game_file_opener([](const char*, const char*) -> std::FILE* { return nullptr; });
        return true;
    }();
    (void)no_loose_files;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    qrdr::Node* tree = kv3test::parse_qrd(bytes);
    const bool few_nodes = kv3test::count_nodes(tree, kMostNodes) <= kMostNodes;
    qrdr::free_node(tree);
    if (!few_nodes) return 0;
    source->put("fuzz_net.qrd", bytes);
    source->put("valves.qrd", bytes);
    source->put("aiv.qrd", bytes);
    {
        AivRecord record;
        const std::int32_t count = aiv_file().entry_count();
        for (std::int32_t i = 0; i < count && i < 64; ++i) {
            const char* name = nullptr;
            if (aiv_record_at(&record, i, &name) != nullptr) {
                aiv_record_load(&record, name);
                aiv_file().store_edit(name, record);
            }
        }
        aiv_file().clear_edits();
    }
    const bool small = node_numbers_small();
    if (small) {
        CQAiNetEdit compiled(10001, "fuzz_net", true);
        if (Region* region = compiled.as_region()) {
            region->contains(0, 0, 0);
            region->contains(5, 0, 5);
        }
        compiled.discard_compiled();
    }
    if (small) {
        CQAiNetEdit edit(10002, "fuzz_net", false);
        for (std::int32_t version = 105; version <= 108; ++version) {
            edit.header.version = version;
            switch (version) {
                case 105:
                    edit.compile_net105();
                    break;
                case 106:
                    if (CompiledNet* net = edit.compile_behaviour_net()) route_through(net);
                    break;
                case 107:
                    edit.compile_waynet();
                    break;
                default:
                    edit.header.net_number = 10003;
                    if (Region* region = edit.compile_region()) region->contains(1, 0, 1);
                    break;
            }
            edit.discard_compiled();
        }
        if (edit.node_count() > 1) {
            edit.node_by_index(0)->add_link(edit.node_by_index(1));
            edit.remove_node(edit.node_by_index(1));
            edit.add_node(nullptr);
        }
        edit.save_changes();
    }
    create_valve();
    const auto& all = valves();
    for (std::size_t i = 0; i < all.size() && i < 64; ++i) all[i]->set(all[i]->value() + 1);
    tick_timed_reactions(1e9f);
    valves_reset();
    regions_clear();
    qnet::clear_nets();
    return 0;
}
