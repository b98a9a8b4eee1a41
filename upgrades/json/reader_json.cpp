#include "upgrades/json/reader_json.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "draxel/qreader/node.h"
#include "draxel/qutl_json/qutl_json.h"

namespace qrdr {

namespace {

// The longest text a node of the binary form can hold.
constexpr std::uint64_t kMaxText = std::numeric_limits<std::int32_t>::max();

// True for a number written without a point or an exponent.
bool written_whole(std::string_view text) {
    return text.find_first_of(".eE") == std::string_view::npos;
}

// The whole number of a text of an optional '-' and digits (as the JSON
// reader checked it); false past the 32-bit range.
bool read_whole(std::string_view text, std::int32_t& out) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) i = 1;
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > limit) return false;
    }
    out = static_cast<std::int32_t>(negative ? -v : v);
    return true;
}

char* copy_text(const std::string& text) {
    auto* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out == nullptr) throw std::bad_alloc();
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return out;
}

// Fills `node` (zeroed, type none) from `value`. On failure `node` holds what
// was built so far, which free_children frees. The JSON reader stops lists at
// 64 levels, so the recursion is bounded.
bool fill(Node* node, const qutl_json::Value& value, const std::string& path, std::string& error) {
    switch (value.kind) {
        case qutl_json::kNull:
            // The old game's "nothing".
            node->type = kWhole;
            node->value.i = 0;
            return true;
        case qutl_json::kNumber: {
            if (written_whole(value.text())) {
                std::int32_t whole = 0;
                if (!read_whole(value.text(), whole)) {
                    return qutl_json::report(error, value, path,
                                             std::string(value.text()) +
                                                 ": past a whole number's range (-2147483648 to "
                                                 "2147483647)");
                }
                node->type = kWhole;
                node->value.i = whole;
                return true;
            }
            float decimal = 0.0f;
            if (!qutl_json::get_float(error, value, path, decimal)) return false;
            node->type = kDecimal;
            node->value.f = decimal;
            return true;
        }
        case qutl_json::kString: {
            std::string text;
            if (!qutl_json::get_text_1252(error, value, path, text, kMaxText)) return false;
            node->type = kText;
            node->value.text = copy_text(text);
            return true;
        }
        case qutl_json::kList: {
            const std::span<const qutl_json::Value> items = value.items();
            if (items.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
                return qutl_json::report(error, value, path, "more items than a list can hold");
            }
            const auto count = static_cast<std::int32_t>(items.size() + 1);
            Node* array = new_list_array(count);
            array[0].type = kWhole;
            array[0].value.i = count;
            node->type = kList;
            node->value.list = array;
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (!fill(&array[i + 1], items[i], path + "[" + std::to_string(i) + "]", error)) return false;
            }
            return true;
        }
        default:
            return qutl_json::report(error, value, path,
                                     value.kind == qutl_json::kObject
                                         ? "an object ({..}), which reader data cannot hold"
                                         : "true or false, which reader data cannot hold");
    }
}

}  // namespace

Node* reader_from_json(std::string_view text, std::string& message) {
    qutl_json::Value document;
    std::string error;
    if (!qutl_json::parse(text, document, &error) || !qutl_json::expect_list(error, document, "$")) {
        message = error;
        return nullptr;
    }
    struct RootGuard {
        Node* node;
        ~RootGuard() { free_node(node); }
    } root{new_nodes(kNone, 1)};
    if (!fill(root.node, document, "$", error)) {
        message = error;
        return nullptr;
    }
    return std::exchange(root.node, nullptr);
}

}  // namespace qrdr
