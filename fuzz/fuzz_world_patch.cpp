// Feeds arbitrary bytes to the world archive's structure walk and to its
// repair (with a small invented repair table): every offset the walk records
// lies inside the bytes, and the repair is all or nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "korv3/datafix/world_patch.h"

namespace {

void check_index(const korv3::WorldFileIndex& index, std::size_t size) {
    for (const korv3::WorldModelIndex& m : index.models) {
        if (m.record > size || m.data_start > m.data_end || m.data_end > size) std::abort();
        for (const korv3::WorldPolygonIndex& p : m.polygons) {
            if (p.header > size || p.data_start > p.data_end || p.data_end > size) std::abort();
        }
    }
    for (const korv3::WorldNodeIndex& n : index.nodes) {
        if (n.record > size || n.extra_start > n.extra_end || n.extra_end > size) std::abort();
    }
}

const korv3::WorldRepair& invented_repair() {
    static const std::string material(88, 'a');
    static const std::string record(184, '0');
    // A polygon header of 36 bytes and 4 bytes of its data.
    static const std::string added = "@0 *" + std::string(72, '0') + "01020304";
    static const korv3::WorldModelRow models[] = {
        {0, record.c_str(), nullptr, added.c_str()},
        {1, record.c_str(), "0102030405060708", "@0"},
    };
    static const korv3::WorldNodeValue values[] = {{0, 0, 4, 0x11223344u}, {1, 1, 0, 7u}};
    static const korv3::WorldRepair repair{material.c_str(), models, 2, values, 2};
    return repair;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    korv3::WorldFileIndex index;
    if (korv3::index_world_file(bytes, &index)) check_index(index, bytes.size());

    korv3::set_world_repair(invented_repair());
    std::vector<std::uint8_t> patched = bytes;
    if (!korv3::patch_world_1_0(patched) && patched != bytes) std::abort();  // all or nothing
    korv3::set_world_repair({});
    return 0;
}
