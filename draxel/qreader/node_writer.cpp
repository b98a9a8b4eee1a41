/*
 * Walks a node tree depth first and appends to the caller's vector, each list's header going out
 * before its items, so nothing already written is patched afterwards.
 */
#include "draxel/qreader/node_writer.h"

#include <bit>
#include <cstring>

#include "draxel/qreader/node.h"
#include "draxel/qutil/bytes.h"

namespace qrdr {

void write_node(std::vector<std::uint8_t>& bytes, const Node& node) {
    switch (node.type) {
        case kWhole:
            korv3::append_u32_le(bytes, kWhole);
            korv3::append_u32_le(bytes, static_cast<std::uint32_t>(node.value.i));
            break;
        case kDecimal:
            korv3::append_u32_le(bytes, kDecimal);
            // Copies the float's bits unchanged, so -0.0 or a NaN keeps its pattern.
            korv3::append_u32_le(bytes, std::bit_cast<std::uint32_t>(node.value.f));
            break;
        case kText: {
            const std::size_t length = node.value.text != nullptr ? std::strlen(node.value.text) : 0;
            korv3::append_u32_le(bytes, kText);
            korv3::append_u32_le(bytes, static_cast<std::uint32_t>(length));
            if (length > 0) bytes.insert(bytes.end(), node.value.text, node.value.text + length);
            break;
        }
        case kList: {
            const Node* items = node.value.list;
            // The count sits in the array's first node and includes that node, so a null array
            // becomes 1, an empty list; skip_reader_node refuses 0.
            const std::int32_t count = items != nullptr ? items[0].value.i : 1;
            korv3::append_u32_le(bytes, kList);
            korv3::append_u32_le(bytes, static_cast<std::uint32_t>(count));
            // Item 0 already went out as the count word: a count of 3 writes items[1] and
            // items[2].
            for (std::int32_t i = 1; i < count; ++i) write_node(bytes, items[i]);
            break;
        }
        default:
            break;
    }
}

}  // namespace qrdr
