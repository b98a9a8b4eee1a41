// The reader's binary form from any bytes: read as a loose file (no bound), as
// an archive entry with the fixes switch on (guarded) and off (plain), then
// searched with the lookups, written back and read again (a tree read without
// a defect must come back equal), and freed. The same entry is read from
// memory too: what that reader takes must be exactly what both file readers
// read, without a defect.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "draxel/qreader/entry_edits.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/node_writer.h"
#include "draxel/switches/switches.h"

namespace {

bool read_was_clean() {
    const qrdr::ReadingState& st = qrdr::reading_state();
    return !st.broken && !st.ran_past && !st.bad_type && !st.stopped && !st.failed && st.short_position < 0;
}

// Every node of the tree has a node type: a word that is no type is kept as
// read (and writes nothing), so such a tree cannot come back the same.
bool well_formed(const qrdr::Node& node, int depth) {
    if (node.type < qrdr::kWhole || node.type > qrdr::kList || depth > 80) return false;
    if (node.type != qrdr::kList) return true;
    if (node.value.list == nullptr) return false;
    const std::int32_t count = node.value.list[0].value.i;
    for (std::int32_t i = 1; i < count; ++i) {
        if (!well_formed(node.value.list[i], depth + 1)) return false;
    }
    return true;
}

// A stream over bytes in memory (a file on the disk for each input and each
// written tree cost more than the reading itself).
std::FILE* memory_file(const std::uint8_t* data, std::size_t size) {
    static std::uint8_t none = 0;
    return fmemopen(size > 0 ? const_cast<std::uint8_t*>(data) : &none, size, "rb");
}

// Writes the tree, reads the bytes back as a loose file and, when the first
// read met no defect, wants the same tree.
void write_and_compare(const qrdr::Node& root, bool clean) {
    std::vector<std::uint8_t> bytes;
    qrdr::write_node(bytes, root);
    std::FILE* file = memory_file(bytes.data(), bytes.size());
    if (file == nullptr) return;
    const qrdr::ReadingState saved = qrdr::reading_state();
    qrdr::reset_reading_state(-1, 0, 0);
    qrdr::Node* again = qrdr::new_nodes(qrdr::kList, 1);
    qRdrReadNode(file, again);
    if (clean && !qrdr::node_equals(root, *again)) std::abort();
    qrdr::free_node(again);
    qrdr::reading_state() = saved;
    std::fclose(file);
}

void read_and_free(std::FILE* file, bool search) {
    std::fseek(file, 0, SEEK_SET);
    qrdr::Node* root = qrdr::new_nodes(qrdr::kList, 1);
    qRdrReadNode(file, root);
    write_and_compare(*root, read_was_clean() && well_formed(*root, 0));
    if (search) {
        std::int32_t i[3] = {0, 0, 0};
        float f[3] = {0, 0, 0};
        std::uint8_t b = 0;
        qrdr::get_int(root, "a", i);
        qrdr::get_float(root, "b", f);
        qrdr::get_vec3(root, "c", f);
        qrdr::get_int3(root, "d", i);
        qrdr::get_bool(root, "e", &b);
        qrdr::get_text(root, "f");
        qrdr::get_text_from(root, "g", 1);
        qrdr::node_keyword(root, i);
        char* text = nullptr;
        qrdr::node_text(root, &text);
    }
    qrdr::free_node(root);
}

// The first half of the data as an entry read from memory; when it reads,
// the file readers must give the same tree and byte count, cleanly.
void compare_in_memory(std::FILE* file, const std::uint8_t* data, long end) {
    qrdr::Node* in_memory = qrdr::new_nodes(qrdr::kList, 1);
    std::uint32_t used = 0;
    if (qrdr::read_clean_entry(data, static_cast<std::size_t>(end / 2), in_memory, &used)) {
        for (int fixes : {1, 0}) {
            korv3::switches().fixes = fixes;
            qrdr::reset_reading_state(end, 0, end / 2);
            std::fseek(file, 0, SEEK_SET);
            qrdr::Node* from_file = qrdr::new_nodes(qrdr::kList, 1);
            const std::uint32_t file_used = qRdrReadNode(file, from_file);
            if (file_used != used || !read_was_clean() || qrdr::reading_state().tail_seen ||
                !qrdr::node_equals(*in_memory, *from_file))
                std::abort();
            qrdr::free_node(from_file);
        }
    } else if (in_memory->type != qrdr::kNone) {
        std::abort();
    }
    qrdr::free_node(in_memory);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = memory_file(data, size);
    if (file == nullptr) return 0;
    const long end = static_cast<long>(size);

    // (a) A loose file: no bound.
    qrdr::reset_reading_state(-1, 0, 0);
    read_and_free(file, true);

    // (b) An archive entry filling the first half of the data, the bound at
    // the file's end, fixes on: the guarded reader.
    korv3::switches().fixes = 1;
    qrdr::reset_reading_state(end, 0, end / 2);
    read_and_free(file, true);

    // (c) The same with fixes off: the plain reader.
    korv3::switches().fixes = 0;
    qrdr::reset_reading_state(end, 0, end / 2);
    read_and_free(file, false);

    // (d) The first half read from memory, against both file readers.
    compare_in_memory(file, data, end);

    korv3::switches().fixes = 1;
    qrdr::reset_reading_state(-1, 0, 0);
    std::fclose(file);
    return 0;
}
