// AI reader files from any bytes of the reader's binary form: read as a net
// file (header, every node record, the edits overlay, the saving check) and as
// a targets file (every record).

#include <cstddef>
#include <cstdint>
#include <string>

#include "korv3/ai/rdr_file.h"
#include "korv3/ai/target_record.h"
#include "korv3/ai/valve.h"
#include "testing/qrd_entry_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kv3test::QrdEntrySource* source = new kv3test::QrdEntrySource();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    source->put("fuzz_net.qrd", bytes);
    source->put("targets.qrd", bytes);
    {
        korv3::ai::NetFile net(3, "fuzz_net");
        net.acquire();
        for (std::int32_t i = 0; i < net.entry_count() && i < 4096; ++i) {
            const char* name = nullptr;
            const korv3::ai::NodeRecord* r = net.net_at(i, &name);
            if (r != nullptr && name != nullptr && (i & 1) != 0) {
                const korv3::ai::NodeRecord copy = *r;
                net.store_edit(name, &copy);
            }
        }
        net.needs_saving();
        net.node_named("node_00");
        net.release();
    }
    korv3::ai::RecordFile& targets = korv3::ai::targets_file();
    targets.acquire();
    korv3::ai::TargetRecord record;
    for (std::int32_t i = 0; i < targets.entry_count() && i < 4096; ++i) {
        const char* name = nullptr;
        korv3::ai::read_target_record(&record, targets.entry_node(i, &name), name);
    }
    targets.release();
    korv3::ai::valves_reset();
    return 0;
}
