#pragma once
// Builds reader trees for the tests from the reader's text form.

#include <cstdio>
#include <memory>
#include <string>

#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"

namespace korv3::testing {

struct TreeFree {
    void operator()(qrdr::Node* n) const { qrdr::free_node(n); }
};
using Tree = std::unique_ptr<qrdr::Node, TreeFree>;

inline Tree reader_tree(const std::string& text) {
    std::string copy = text;
    std::FILE* f = fmemopen(copy.data(), copy.size(), "rb");
    if (f == nullptr) return nullptr;
    Tree t(qrdr::read_text_file(f));
    std::fclose(f);
    return t;
}

}  // namespace korv3::testing
