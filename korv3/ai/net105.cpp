/*
 * Builds a path net from a parsed entry list and keeps the living nets on one process-wide chain
 * that `net105_first` opens. The read runs in two passes: the nodes are made in order of number,
 * then their link numbers are turned into pointers. A net owns its file nodes through the
 * `first_node` list and its extra nodes through `extra_nodes`; the table only points at nodes.
 * Missing or mistyped values keep their defaults, so even an empty list gives a net.
 */
#include "korv3/ai/net105.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "draxel/qreader/lookup.h"
#include "korv3/ai/rdr_file.h"
#include "korv3/weapon/weapon_values.h"

namespace korv3::ai {

using namespace korv3::weapon_values;
using qrdr::Node;

namespace {

struct Chain {
    Net105* first = nullptr;
    Net105* last = nullptr;
};

// A static inside the function is built on first use, so a net made during static initialisation
// still finds a ready chain.
Chain& chain() {
    static Chain c;
    return c;
}

// A key's value among the root's own items (no descent), when it is a list.
const Node* key_list(const Node* root, const char* key) {
    const Node* v = qrdr::find_in_list(root, key, 1);
    return v != nullptr && v->type == qrdr::kList ? v : nullptr;
}

// Null counts as no number, so a missing item can be handed over without a test of its own.
bool is_number(const Node* node) {
    return node != nullptr && (node->type == qrdr::kWhole || node->type == qrdr::kDecimal);
}

// Differs from the old game: every value was taken without a type check, so a
// value that was no list, a list without its items, or a name or type that
// was no text read whatever lay there. Such values now keep the defaults.
void read_float(const Node* root, const char* key, float* out) {
    const Node* v = key_list(root, key);
    if (v != nullptr && is_number(item(v, 1))) raw_float(item(v, 1), out);
}

}  // namespace

// Shared by the tables of all nets and owned by none. It is on no net's `next` list, along which
// the destructor deletes, so it outlives them.
Net105Node* net105_empty_node() {
    static Net105Node empty;
    return &empty;
}

// The net hangs itself at the end of the chain before `read` has filled in a single value; the
// chain therefore runs in order of construction.
Net105::Net105() : AiNet(-1) {
    Chain& c = chain();
    previous_net = c.last;
    if (c.last != nullptr) {
        c.last->next_net = this;
    } else {
        c.first = this;
    }
    c.last = this;
}

Net105::~Net105() {
    for (Net105Node* n = first_node; n != nullptr;) {
        Net105Node* next = n->next;
        delete n;
        n = next;
    }
    first_node = nullptr;
    extra_nodes.clear();
    table.clear();
    // Both neighbours are joined to each other; at an end of the chain its own first or last
    // pointer moves instead.
    Chain& c = chain();
    if (previous_net != nullptr) {
        previous_net->next_net = next_net;
    } else if (c.first == this) {
        c.first = next_net;
    }
    if (next_net != nullptr) {
        next_net->previous_net = previous_net;
    } else if (c.last == this) {
        c.last = previous_net;
    }
}

Net105* net105_first() {
    return chain().first;
}

// Extra nodes stay outside the table and the `first_node` list. The returned pointer stays good
// while `extra_nodes` grows, because the vector moves the unique_ptrs and not the nodes. The net
// keeps ownership.
Net105Node* Net105::add_extra_node() {
    auto node = std::make_unique<Net105Node>();
    for (std::int32_t& link : node->link_numbers) link = 0;
    node->number = -1;
    extra_nodes.push_back(std::move(node));
    return extra_nodes.back().get();
}

Net105* Net105::read(const Node* root, const char* file_name, std::int32_t number) {
    auto* net = new Net105();
    net->net_number = number;

    const Node* name = key_list(root, "name");
    const char* name_text = name != nullptr ? text_of(item(name, 1)) : nullptr;
    // Without a usable name entry the file name stands in, then an empty text. Either is cut to 19
    // characters.
    if (name_text == nullptr) name_text = file_name != nullptr ? file_name : "";
    std::snprintf(net->net_name, kNameSize, "%s", name_text);

    const Node* type = key_list(root, "type");
    if (const char* type_text = type != nullptr ? text_of(item(type, 1)) : nullptr) {
        char buffer[kNameSize];
        std::snprintf(buffer, sizeof buffer, "%s", type_text);
        for (std::size_t i = 0; i < 9 && buffer[i] != '\0'; ++i) {
            buffer[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(buffer[i])));
        }
        // Two letters decide: "fix" becomes "FIX" and gives 2. Other text leaves the type at its
        // default 0, the same as ST.
        if (std::strncmp(buffer, "ST", 2) == 0) {
            net->type = 0;
        } else if (std::strncmp(buffer, "HI", 2) == 0) {
            net->type = 1;
        } else if (std::strncmp(buffer, "FI", 2) == 0) {
            net->type = 2;
        }
    }
    read_float(root, "path_width", &net->path_width);
    read_float(root, "activate_rad", &net->activate_radius);
    read_float(root, "attack_rad", &net->attack_radius);
    read_float(root, "attack_dwell", &net->attack_dwell);
    if (const Node* range = key_list(root, "pursuit_range")) {
        float a = 0;
        float b = 0;
        if (is_number(item(range, 1)) && is_number(item(range, 2)) && raw_float(item(range, 1), &a) &&
            raw_float(item(range, 2), &b)) {
            // The two ends may come in either order: 300 and 100 give a minimum of 100 and a
            // maximum of 300. If one is no number, both keep their defaults.
            net->pursuit_min = a < b ? a : b;
            net->pursuit_max = a < b ? b : a;
        }
    }
    read_float(root, "not_pursuit_dwell", &net->not_pursuit_dwell);
    read_float(root, "return_range", &net->return_range);

    Net105Node* tail = nullptr;
    for (std::int32_t i = 0; i < kMostNodes; ++i) {
        const Node* entry = qrdr::find_in_list(root, net_node_name(i).c_str(), 1);
        if (entry == nullptr) continue;
        auto* node = new Net105Node();
        node->number = i;
        // An entry that is no list still makes a node, with its number set and the rest at
        // defaults.
        if (entry->type == qrdr::kList) {
            if (is_number(item(entry, 1))) node->value = raw_word(item(entry, 1));
            const Node* position = item(entry, 2);
            if (position != nullptr && position->type == qrdr::kList) {
                for (std::int32_t k = 0; k < 3; ++k) node->position[k] = raw_float_or_zero(item(position, k + 1));
            }
            const Node* links = item(entry, 3);
            if (links != nullptr && links->type == qrdr::kList) {
                for (std::int32_t k = 0; k < 3; ++k) {
                    const Node* link = item(links, k + 1);
                    if (is_number(link)) node->link_numbers[k] = raw_word(link);
                }
            }
        }
        if (tail != nullptr) {
            tail->next = node;
        } else {
            net->first_node = node;
        }
        tail = node;
        // The table is indexed by node number, with gaps filled by the empty node. Nodes 0 and 3
        // alone give four places, of which 1 and 2 are empty.
        if (net->table.size() < static_cast<std::size_t>(i) + 1) {
            net->table.resize(static_cast<std::size_t>(i) + 1, net105_empty_node());
        }
        net->table[static_cast<std::size_t>(i)] = node;
    }
    // Links are resolved only now because a node may name one with a higher number, which did not
    // exist while the first pass ran.
    for (Net105Node* node = net->first_node; node != nullptr; node = node->next) {
        for (std::int32_t k = 0; k < 3; ++k) {
            const std::int32_t wanted = node->link_numbers[k];
            if (wanted < 0) continue;
            for (Net105Node* t = net->first_node; t != nullptr; t = t->next) {
                if (t->number == wanted) {
                    node->links[k] = t;
                    break;
                }
            }
            // The segment is made even when no node has the wanted number; then `links[k]` stays
            // null beside a filled `segments[k]`.
            node->segments[k] = std::make_unique<Net105Node::Segment>();
            node->segments[k]->fill(0);
        }
    }
    return net;
}

}  // namespace korv3::ai
