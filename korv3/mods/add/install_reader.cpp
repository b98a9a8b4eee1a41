/*
 * Reads an entry out of the install's archive and turns reader data from binary to a node tree, or
 * from a list to text lines. Both conversions go through reader_binary_to_text, so trees and lines
 * come from the same text form.
 */
#include "korv3/mods/add/install_reader.h"

#include <cstdio>
#include <filesystem>

#include "draxel/qarchive/archive.h"
#include "draxel/qreader/node_writer.h"
#include "draxel/qreader/text_form.h"
#include "korv3/mechtables/weapon_table.h"
#include "korv3/mods/utf8_paths.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace {

struct ArchiveHolder {
    qutl::Archive a;
    // Pairs init with destroy, so the early returns below still release the archive.
    ArchiveHolder() { a.init(); }
    ~ArchiveHolder() { a.destroy(); }
    ArchiveHolder(const ArchiveHolder&) = delete;
    ArchiveHolder& operator=(const ArchiveHolder&) = delete;
};

}  // namespace

std::vector<std::uint8_t> install_reader_entry(const std::string& install, std::string_view name) {
    const std::filesystem::path path = utf8_path(install) / "qbd" / "reader.qbd";
    ArchiveHolder archive;
    if (!archive.a.open(platform::u8text(path).c_str())) return {};
    const std::int32_t i = archive.a.find_entry(std::string(name).c_str());
    if (i < 0) return {};
    std::uint32_t size = archive.a.index[i].size;
    // An empty entry still gets a one-byte buffer to read into; the resize below trims the result
    // to the size read_entry leaves.
    std::vector<std::uint8_t> bytes(size == 0 ? 1 : size);
    size = static_cast<std::uint32_t>(bytes.size());
    if (archive.a.read_entry(i, bytes.data(), &size) != 0) return {};
    bytes.resize(size);
    return bytes;
}

NodeTree reader_node_from_bytes(const std::vector<std::uint8_t>& bytes) {
    const std::string text = reader_binary_to_text(bytes.data(), bytes.size());
    // The text parser reads from a FILE, hence the temporary file; it must be rewound after
    // writing or parsing would start at its end.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
    if (!file) return nullptr;
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) return nullptr;
    std::rewind(file.get());
    return NodeTree(qrdr::read_text_file(file.get()));
}

std::string reader_lines(const qrdr::Node& list) {
    std::string lines;
    if (list.type != qrdr::kList || list.value.list == nullptr) return lines;
    // Element 0 holds the count with itself included: three items give 4, and the loop visits 1 to
    // 3.
    const std::int32_t count = list.value.list[0].value.i;
    for (std::int32_t i = 1; i < count; ++i) {
        std::vector<std::uint8_t> bytes;
        qrdr::write_node(bytes, list.value.list[i]);
        lines += reader_binary_to_text(bytes.data(), bytes.size());
        lines += '\n';
    }
    return lines;
}

}  // namespace korv3
