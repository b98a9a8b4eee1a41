#pragma once
// Test-only source of reader entries: entries given as bytes of the binary
// form (see qrd_writer.h) are served by name to qrdr::load_entry through its
// missing-entry hook, while no archive is open. One source at a time.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "draxel/qreader/entries.h"
#include "draxel/qreader/node.h"

namespace kv3test {

// Parses one node of the binary form from `bytes`; null when nothing reads.
// The bytes are read in place through a stream over memory: a temporary file
// cost every parse a file made, written and removed on the disk.
inline qrdr::Node* parse_qrd(const std::string& bytes) {
    static char none = 0;
    std::FILE* file = fmemopen(bytes.empty() ? &none : const_cast<char*>(bytes.data()), bytes.size(), "rb");
    if (file == nullptr) return nullptr;
    qrdr::reset_reading_state(-1, 0, 0);
    qrdr::Node* root = qrdr::new_nodes(qrdr::kList, 1);
    const std::uint32_t used = qRdrReadNode(file, root);
    std::fclose(file);
    if (used == 0) {
        qrdr::free_node(root);
        return nullptr;
    }
    return root;
}

// The nodes of the tree under `node` (itself included), counted up to just
// past `most`: a caller asking whether a tree is small stops there.
inline std::size_t count_nodes(const qrdr::Node* node, std::size_t most) {
    if (node == nullptr) return 0;
    std::size_t n = 1;
    if (node->type == qrdr::kList && node->value.list != nullptr) {
        const std::int32_t count = node->value.list[0].value.i;
        for (std::int32_t i = 1; i < count && n <= most; ++i)
            n += count_nodes(&node->value.list[i], most - n);
    }
    return n;
}

class QrdEntrySource {
public:
    QrdEntrySource() {
        instance() = this;
        qrdr::set_entry_missing_hook(&QrdEntrySource::serve);
    }
    ~QrdEntrySource() {
        qrdr::set_entry_missing_hook(nullptr);
        instance() = nullptr;
    }
    QrdEntrySource(const QrdEntrySource&) = delete;
    QrdEntrySource& operator=(const QrdEntrySource&) = delete;

    void put(const std::string& name, std::string bytes) { entries_[name] = std::move(bytes); }
    void remove(const std::string& name) { entries_.erase(name); }
    int served(const std::string& name) const {
        auto it = served_.find(name);
        return it == served_.end() ? 0 : it->second;
    }

private:
    static QrdEntrySource*& instance() {
        static QrdEntrySource* source = nullptr;
        return source;
    }
    static qrdr::Node* serve(const char* name) {
        QrdEntrySource* self = instance();
        if (self == nullptr || name == nullptr) return nullptr;
        auto it = self->entries_.find(std::string_view(name));
        if (it == self->entries_.end()) return nullptr;
        ++self->served_[name];
        return parse_qrd(it->second);
    }

    // Looked up by the name as given, with no string made: the reader asks
    // for many names that are not here.
    std::map<std::string, std::string, std::less<>> entries_;
    std::map<std::string, int> served_;
};

}  // namespace kv3test
