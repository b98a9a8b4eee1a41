/*
 * Loads a net file into a table of nodes, lets nodes and links be edited there and written back,
 * and compiles the result into a net for the game. A node's links are places in this table, so a
 * removed node leaves the shared placeholder in its place and the others do not shift. Edits reach
 * the file through `save_node`, which acts only while the edit net is editable. In compile mode
 * the constructor loads, arranges and picks a compiler by the header's version; the net it makes
 * stays in `held_`, which the destructor does not free.
 */
#include "korv3/ai/net_edit.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "draxel/qerror/qerr.h"
#include "draxel/qpaths/mounts.h"
#include "korv3/ai/net105.h"
#include "korv3/ai/rdr_file.h"
#include "korv3/ai/region.h"
#include "korv3/ai/waynet.h"

namespace korv3::ai {

namespace {

constexpr const char* kEditSource = "C:\\morvane\\Korv3\\QAiNetEdit";
constexpr double kTwoPi = 6.283185307179586;

// The edit net needs a number apart from the net it works on. When compiling, the search is asked
// for 400 and not for the given number, which leaves that one to the net being made. An answer of
// -1 makes the constructor stop before it opens a file.
std::int32_t own_net_number(std::int32_t number, bool compile) {
    const std::optional<std::int32_t> own = qnet::free_net_number(compile ? 400 : number, 400, 500);
    if (own) return *own;
    std::fprintf(stderr, "kv3: ai: no free number for an edit net of net %d; it reads nothing\n", number);
    return -1;
}

// Rounds to one decimal, halves upward: 2.36 gives floor(24.1) = 24 and so 2.4, while -0.25 gives
// floor(-2.0) = -2 and so -0.2.
double round_tenth(double v) {
    return std::floor(v * 10.0 + 0.5) * 0.1;
}

}  // namespace

// The text is cut at 511 characters. `line` is a number the caller chooses and need not match
// where the call stands.
void net_edit_report(std::uint32_t kind, std::int32_t line, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    qerr::report(kind, kEditSource, line, text);
}

// ---- NetNode

NetNode* NetNode::link_target(std::int32_t k) {
    // A position outside the link list gives null, but a link to a place outside the table gives
    // the placeholder from `node_by_index`. Callers have to expect both.
    if (owner == nullptr || k < 0 || static_cast<std::size_t>(k) >= record.links.size()) return nullptr;
    return owner->node_by_index(record.links[static_cast<std::size_t>(k)]);
}

// Answers the position in this node's link list, not the place in the table: with links {4, 7},
// the node at place 7 gives 1.
std::int32_t NetNode::link_position(qnet::Element* element) {
    if (owner == nullptr) return -1;
    const std::int32_t place = owner->place_of(element);
    if (place < 0) return -1;
    for (std::size_t i = 0; i < record.links.size(); ++i) {
        if (record.links[i] == place) return static_cast<std::int32_t>(i);
    }
    return -1;
}

bool NetNode::add_link(qnet::Element* element) {
    if (placeholder || owner == nullptr || element == nullptr) return false;
    NetNode* target = element->as_net_node();
    if (target == nullptr || target->placeholder) return false;
    // A link is stored as a place, so the target must already stand in this owner's table; a node
    // of another net is refused here.
    const std::int32_t place = owner->place_of(target);
    if (place < 0) return false;
    bool found = false;
    for (std::int32_t& link : record.links) {
        if (link == place) {
            link = place;
            found = true;
            break;
        }
    }
    // A link that is already there is not added twice, yet the call still saves the node and
    // answers true.
    if (!found) record.links.push_back(place);
    owner->save_node(this, false);
    return true;
}

bool NetNode::remove_link(qnet::Element* element) {
    if (placeholder || owner == nullptr || element == nullptr) return false;
    NetNode* target = element->as_net_node();
    // An element that is no node passes this test and is judged by its place alone; only the
    // placeholder is turned away.
    if (target != nullptr && target->placeholder) return false;
    const std::int32_t place = owner->place_of(element);
    if (place < 0) return false;
    for (auto it = record.links.begin(); it != record.links.end(); ++it) {
        if (*it == place) {
            // One match is erased and the loop ends at once, since erasing makes the iterator
            // invalid.
            record.links.erase(it);
            owner->save_node(this, false);
            return true;
        }
    }
    return false;
}

bool NetNode::set_position(const float point[3]) {
    if (placeholder || owner == nullptr) return false;
    record.x = point[0];
    record.y = point[1];
    record.z = point[2];
    owner->save_node(this, false);
    return true;
}

// Links to an empty place or past the table keep their number; the others get the place where
// their target is found now.
void NetNode::renumber_links() {
    if (placeholder || owner == nullptr) return;
    for (std::size_t i = record.links.size(); i-- > 0;) {
        NetNode* target = owner->node_by_index(record.links[i]);
        if (target == nullptr || target->placeholder) continue;
        record.links[i] = owner->place_of(target);
        owner->save_node(this, false);
    }
}

// Moves the linked nodes onto a circle around this one, with `record.arrange` as radius and as
// many evenly spaced slots as there are links. Each target goes to the slot nearest to its present
// direction, so the file's rough layout decides the order. Nodes without a given radius or without
// links move nothing.
void NetNode::arrange_links() {
    if (placeholder || owner == nullptr || !record.arrange_given || record.links.empty()) return;
    const double radius = record.arrange;
    const double n = static_cast<double>(record.links.size());
    const double step = kTwoPi / n;
    const std::int32_t size = owner->node_count();
    for (std::int32_t t : record.links) {
        if (t < 0 || t >= size) continue;
        NetNode* target = owner->node_by_index(t);
        if (target == nullptr || target->placeholder) continue;
        const double dx = static_cast<double>(target->record.x - record.x);
        const double dz = static_cast<double>(target->record.z - record.z);
        // The angle runs from +z towards +x, hence atan2(dx, dz) here and sin for x, cos for z
        // below. With 4 links and a target at dx 3, dz 1 the angle is about 71.6 degrees, 0.8 of a
        // step, so k is 1 and the target lands straight along +x. A target on the centre itself
        // has angle 0 and goes along +z.
        const double k = std::floor(std::atan2(dx, dz) * n / kTwoPi + 0.5);
        const double x = static_cast<double>(record.x) + std::sin(k * step) * radius;
        const double z = static_cast<double>(record.z) + std::cos(k * step) * radius;
        target->record.x = static_cast<float>(round_tenth(x));
        // The height is only rounded; the circle lies in the x-z plane.
        target->record.y = static_cast<float>(round_tenth(target->record.y));
        target->record.z = static_cast<float>(round_tenth(z));
        owner->save_node(target, false);
        target->renumber_links();
    }
}

// ---- CQAiNetEdit

CQAiNetEdit::CQAiNetEdit(std::int32_t n, const char* file_name, bool compile)
    : AiNet(own_net_number(n, compile)), requested_(n) {
    header = NetHeader{};
    header.net_number = 0;
    // A net already living under the asked number becomes the held one. The comparison with `this`
    // is needed because an edit net that is not compiling may have been given that very number.
    if (qnet::Object* live = qnet::find_net(n)) {
        AiNet* net = dynamic_cast<AiNet*>(live);
        if (net != nullptr && net->as_ai_net() != this) held_ = net;
    }
    std::optional<std::string> held_name;
    if (compile || held_ != nullptr) {
        header.net_number = n;
        if (held_ != nullptr) {
            if (const char* name = held_->name()) held_name = std::string(name);
        }
    } else {
        header.net_number = number;
    }
    // One placeholder fills every empty place of the table, so comparing with its address tells
    // whether a place is free. It is made before the early return below because the destructor and
    // `node_by_index` count on it.
    placeholder_ = new NetNode(this);
    placeholder_->placeholder = true;
    if (number < 0) return;  // no number: an empty net that compiles nothing

    // The name of a held net goes before the name the caller gave.
    const char* name = held_name ? held_name->c_str() : file_name;
    file_ = open_net_file(header.net_number, name);
    bool loaded = false;
    if (file_ != nullptr && file_->loaded()) {
        // The file's header replaces the one prepared above as a whole, its `net_number` included.
        header = file_->header();
        const std::int32_t entries = file_->entry_count();
        if (entries > 0) {
            // The entry count is only a first guess at the size, as places follow node numbers.
            // Three entries numbered 0, 1 and 7 start with 3 places and grow to 8, with 2 to 6
            // left as placeholders.
            table.assign(static_cast<std::size_t>(entries), placeholder_);
            bool capped = false;
            for (std::int32_t i = 0; i < entries; ++i) {
                const NodeRecord* record = file_->net_at(i, nullptr);
                if (record == nullptr || record->number < 0) continue;
                const std::int32_t number_i = record->number;
                // Differs from the old game: the table grew to any node number
                // a file named, so "node_2000000000" asked for billions of
                // places; numbers past the compiler's cap are left out.
                if (number_i >= kMostNetPlaces) {
                    if (!capped) {
                        std::fprintf(stderr, "kv3: ai: net %d: node numbers of %lld and above are left out\n", n,
                                     static_cast<long long>(kMostNetPlaces));
                        capped = true;
                    }
                    continue;
                }
                if (static_cast<std::size_t>(number_i) >= table.size()) {
                    table.resize(static_cast<std::size_t>(number_i) + 1, placeholder_);
                }
                // The reference must be taken after the resize, which may move the table's
                // storage. Of two entries with the same number the first one stays.
                qnet::Element*& place = table[static_cast<std::size_t>(number_i)];
                if (place == placeholder_) {
                    place = new NetNode(this, *record);
                } else {
                    net_edit_report(8192, 161, "net %d: ignoring duplicate node %d", n, number_i);
                }
            }
            renumber_links();
            loaded = true;
        }
    }
    // Arranging waits until the whole table is loaded, because it moves the targets of links and
    // these may stand at later places. Nodes are taken in table order, so a target shared by two
    // of them ends where the later one puts it.
    for (std::size_t i = 0; i < table.size(); ++i) {
        NetNode* node = table[i] != nullptr ? table[i]->as_net_node() : nullptr;
        if (node != nullptr) node->arrange_links();
    }
    dirty_ = 0;
    // A net that already lives under the number is left as it is; only a free number gets a fresh
    // net here.
    if (loaded && compile && held_ == nullptr) {
        switch (header.version) {
        case 105: compile_net105(); break;
        case 106: compile_behaviour_net(); break;
        case 107: compile_waynet(); break;
        case 108: compile_region(); break;
        default: break;
        }
    }
    editable_ = compile ? 0 : 1;
}

CQAiNetEdit::~CQAiNetEdit() {
    for (qnet::Element*& e : table) {
        // The placeholder can stand in many places, so it is skipped here and deleted once after
        // the loop.
        if (e != placeholder_) delete e;
        e = nullptr;
    }
    table.clear();
    delete placeholder_;
    if (file_ != nullptr) release_net_file(file_);
    // A compile that failed half-way leaves nothing here; a compiled net is
    // handed to the held net and outlives this edit net.
    compile_slot_.release();
}

// Answers for the held net, not for the edit net itself; null when nothing is held.
CompiledNet* CQAiNetEdit::as_compiled_net() {
    return held_ != nullptr ? held_->as_compiled_net() : nullptr;
}

Region* CQAiNetEdit::as_region() {
    return held_ != nullptr ? held_->as_region() : nullptr;
}

const char* CQAiNetEdit::name() {
    return header.name ? header.name->c_str() : nullptr;
}

// Unlike `node_by_index`, this gives null for empty places and for places outside the table, so a
// caller gets real records only.
const NodeRecord* CQAiNetEdit::node(std::int32_t i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= table.size()) return nullptr;
    qnet::Element* e = table[static_cast<std::size_t>(i)];
    NetNode* n = e != nullptr ? e->as_net_node() : nullptr;
    return n != nullptr && !n->placeholder ? &n->record : nullptr;
}

// Frees the held net itself, so other pointers to it are dead afterwards.
void CQAiNetEdit::discard_compiled() {
    delete held_;
    held_ = nullptr;
}

NetNode* CQAiNetEdit::node_by_index(std::int32_t place) {
    if (place < 0 || static_cast<std::size_t>(place) >= table.size()) return placeholder_;
    qnet::Element* e = table[static_cast<std::size_t>(place)];
    return e != nullptr ? e->as_net_node() : nullptr;
}

// Searches by address. Given the placeholder it would answer the first empty place, so `add_link`
// and `remove_link` turn the placeholder away first.
std::int32_t CQAiNetEdit::place_of(const qnet::Element* element) const {
    if (element == nullptr) return -1;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i] == element) return static_cast<std::int32_t>(i);
    }
    return -1;
}

// Takes the node over, or makes one for null, and gives it the first empty place. With places 0
// and 2 taken and 1 empty it becomes node 1; without a gap the table grows by one. The record's
// number is set to the place, whatever it was before.
NetNode* CQAiNetEdit::add_node(NetNode* node) {
    if (node == nullptr) node = new NetNode(this);
    node->owner = this;
    node->placeholder = false;
    std::size_t place = table.size();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i] == placeholder_) {
            place = i;
            break;
        }
    }
    if (place == table.size()) {
        table.push_back(node);
    } else {
        table[place] = node;
    }
    node->record.number = static_cast<std::int32_t>(place);
    save_node(node, false);
    return node;
}

bool CQAiNetEdit::remove_node(NetNode* node) {
    if (node == nullptr || node->placeholder) return false;
    const std::int32_t place = place_of(node);
    // A table of one place is never emptied: the node stays and is merely saved again.
    if (table.size() <= 1 || place < 0) {
        if (editable()) save_node(node, false);
        return false;
    }
    // Each pass erases at most one link, so counting down keeps the index inside the shrinking
    // list.
    for (std::size_t i = node->record.links.size(); i-- > 0;) {
        NetNode* target = node_by_index(node->record.links[i]);
        if (target == nullptr || target->placeholder) continue;
        node->remove_link(target);
    }
    // The links of the others must go while the node still stands in the table, because
    // `remove_link` looks up its place. Once the placeholder is there the search would find
    // nothing.
    for (qnet::Element* e : table) {
        NetNode* other = e != nullptr ? e->as_net_node() : nullptr;
        if (other != nullptr && other != node) other->remove_link(node);
    }
    table[static_cast<std::size_t>(place)] = placeholder_;
    if (editable()) {
        dirty_ = 1;
        if (file_ != nullptr) file_->store_edit(net_node_name(node->record.number).c_str(), nullptr);
    }
    // The node goes last, as its number is still needed above to name the file entry. The caller's
    // pointer is dead after a true answer.
    delete node;
    return true;
}

bool CQAiNetEdit::unlink_nodes(NetNode* from, qnet::Element* to) {
    return from != nullptr && from->remove_link(to);
}

// The entry is named by the record's number, so that number has to be right before a call.
// `remove` hands the file a null record under the same name. Without a file the edit still marks
// the net as changed.
void CQAiNetEdit::save_node(NetNode* node, bool remove) {
    if (node == nullptr || node->placeholder || !editable()) return;
    dirty_ = 1;
    if (file_ != nullptr) {
        file_->store_edit(net_node_name(node->record.number).c_str(), remove ? nullptr : &node->record);
    }
}

void CQAiNetEdit::save_changes() {
    if (!editable() || file_ == nullptr) {
        dirty_ = 0;
        return;
    }
    dirty_ = file_->needs_saving() ? 1 : 0;
    file_->set_header(header);
    for (qnet::Element* e : table) {
        if (e == placeholder_ || e == nullptr) continue;
        NetNode* node = e->as_net_node();
        if (node == nullptr) continue;
        dirty_ = 1;
        file_->store_edit(net_node_name(node->record.number).c_str(), &node->record);
    }
    // Drops file entries whose number has no node in the table, negative numbers included.
    // Counting down keeps the indexes still to come valid if a drop shortens the list.
    for (std::int32_t i = file_->entry_count(); i-- > 0;) {
        const char* entry_name = nullptr;
        const NodeRecord* record = file_->net_at(i, &entry_name);
        if (record == nullptr || entry_name == nullptr) continue;
        const std::int32_t number_i = record->number;
        if (number_i < 0 || static_cast<std::size_t>(number_i) >= table.size() ||
            table[static_cast<std::size_t>(number_i)] == placeholder_) {
            // The name pointer comes from the file that the next call changes, so it is copied
            // first.
            const std::string name = entry_name;
            file_->store_edit(name.c_str(), nullptr);
            dirty_ = 1;
        }
    }
    // The file has the last word on whether anything is left to save; it overrides the marks set
    // on the way.
    dirty_ = file_->needs_saving() ? 1 : 0;
}

void CQAiNetEdit::renumber_links() {
    for (qnet::Element* e : table) {
        NetNode* node = e != nullptr ? e->as_net_node() : nullptr;
        if (node != nullptr) node->renumber_links();
    }
}

// ---- Compilers

CompiledNet* CQAiNetEdit::compile_behaviour_net() {
    if (header.version != 106) return nullptr;
    CompiledNet* held_compiled = held_ != nullptr ? held_->as_compiled_net() : nullptr;
    if (held_ != nullptr && held_compiled != held_) {
        delete held_;  // a net of another kind stands here: replaced all the same
        held_compiled = nullptr;
    }
    held_ = nullptr;
    // The old net is lent to the compiler through the slot while `held_` is null, so it has one
    // owner during the call. Whatever stands in the slot afterwards becomes the held net, also
    // when the compiler answers null.
    compile_slot_.reset(held_compiled);
    // The namespace is spelled out because the member of the same name would hide the free
    // function.
    CompiledNet* made = korv3::ai::compile_behaviour_net(*this);
    held_ = compile_slot_.release();
    return made;
}

AiNet* CQAiNetEdit::compile_net105() {
    // These tests come before the delete, so a refused compile leaves the held net alive.
    if (header.version != 105 || file_ == nullptr || !file_->loaded()) return nullptr;
    delete held_;
    held_ = nullptr;
    // This kind is read straight from the file's entry list by its own reader, not from the node
    // table.
    held_ = Net105::read(file_->entries(), file_->base_name().c_str(), header.net_number);
    return held_;
}

AiNet* CQAiNetEdit::compile_waynet() {
    auto* waynet = new Waynet(header.net_number, header.name ? header.name->c_str() : nullptr);
    EditNetHooks& hooks = edit_net_hooks();
    // The net held before is told by its address only (it is gone by then),
    // as the behaviour net compiler tells it.
    CompiledNet* before = held_ != nullptr ? held_->as_compiled_net() : nullptr;
    if (held_ != nullptr) {
        if (hooks.net_replaced != nullptr) hooks.net_replaced(before, nullptr);
        delete held_;
        held_ = nullptr;
    }
    const std::size_t size = table.size();
    // Maps table places to numbers in the compiled net, closing gaps: nodes of kind 0 at places 0
    // and 2 with nothing between them get 0 and 1. Places without such a node stay -1.
    std::vector<std::int32_t> slot_map(size, -1);
    std::int64_t count = 0;
    for (std::size_t i = 0; i < size; ++i) {
        NetNode* node = table[i] != nullptr ? table[i]->as_net_node() : nullptr;
        if (node == nullptr || node->placeholder || node->record.kind != 0) continue;
        slot_map[i] = static_cast<std::int32_t>(count);
        count += 1;
        for (qnet::Element* e : table) {
            NetNode* l = e != nullptr ? e->as_net_node() : nullptr;
            if (l == nullptr || l->placeholder || l->record.kind != 1 || l->record.links.empty()) continue;
            if (l->record.links[0] == node->record.number) count += static_cast<std::int64_t>(l->record.links.size()) - 1;
        }
    }
    if (count > kMostNetPlaces) count = kMostNetPlaces;
    // Places that no point fills below keep the null behaviour.
    waynet->table.assign(static_cast<std::size_t>(count), null_behaviour());
    held_ = waynet;
    std::size_t next = 0;
    for (std::size_t i = 0; i < size; ++i) {
        NetNode* node = table[i] != nullptr ? table[i]->as_net_node() : nullptr;
        if (node == nullptr || node->placeholder) continue;
        const NodeRecord& r = node->record;
        std::vector<std::int32_t> targets;
        targets.reserve(r.links.size());
        for (std::int32_t link : r.links) {
            // A link past the table, to an empty place or to a node of another kind becomes -1.
            targets.push_back(link >= 0 && static_cast<std::size_t>(link) < size ? slot_map[static_cast<std::size_t>(link)]
                                                                                : -1);
        }
        // The hook works on a copy; what it changes there would reach the new point but not the
        // node's record.
        float at[3] = {r.x, r.y, r.z};
        if (hooks.place_node != nullptr) hooks.place_node(at);
        auto* point = new WaynetPoint(r.display_name ? r.display_name->c_str() : nullptr,
                                      r.aux_name ? r.aux_name->c_str() : nullptr, at, targets.data(),
                                      static_cast<std::int32_t>(targets.size()), false, r.visible, r.fixed,
                                      r.autonext, r.hidden);
        // Points beyond the counted and capped size are deleted again, so the table never grows
        // here.
        if (next < waynet->table.size()) {
            waynet->table[next] = point;
        } else {
            delete point;
        }
        ++next;
    }
    if (hooks.net_replaced != nullptr) hooks.net_replaced(before, waynet);
    return waynet;
}

// Tells whether the first links, followed from the first filled place, lead back to it. Places 0
// to 1 to 2 and back to 0 give a ring of length 3; a node linked to itself closes with length 1
// and is refused. Further links of a node play no part.
CQAiNetEdit::RegionCheck CQAiNetEdit::check_region() {
    RegionCheck check;
    const std::int32_t size = node_count();
    if (header.net_number < 10000 || size < 2 || header.version != 108) return check;
    std::int32_t start = 0;
    while (start < size && table[static_cast<std::size_t>(start)] == placeholder_) ++start;
    if (start >= size || table[static_cast<std::size_t>(start)] == nullptr) return check;
    const std::int32_t budget = size - start;
    std::int32_t length = 1;
    std::int32_t current = start;
    bool closed = false;
    for (std::int32_t visited = 0;;) {
        NetNode* node = node_by_index(current);
        if (node == nullptr || node->record.links.empty()) break;
        const std::int32_t link = node->record.links[0];
        if (link < 0) break;
        if (link >= size || table[static_cast<std::size_t>(link)] == nullptr) {
            net_edit_report(2048, 1373, "region \"%s\" node %d points to nonexistant node %d",
                            header.name ? header.name->c_str() : "(null)", current, link);
            return check;
        }
        if (link == start) {
            closed = true;
            break;
        }
        // Bounds the walk when the links circle without meeting the start. With 0 to 1, 1 to 2 and
        // 2 to 1 the budget is 3, so the walk stops after two moves and the ring counts as open.
        if (visited >= budget - 1) break;
        ++visited;
        ++length;
        current = link;
    }
    check.ok = closed && length >= 2;
    check.ring_length = length;
    check.start = start;
    return check;
}

// Makes one edge for each step of the ring, the closing one included: three nodes give 0-1, 1-2
// and 2-0. It relies on a start that `check_region` has accepted; the step limit ends the loop on
// its own otherwise.
void CQAiNetEdit::build_region_edges(Region& region, std::int32_t start) {
    region.table.clear();
    region.next_edge = 0;
    const std::int32_t size = node_count();
    std::int32_t current = start;
    for (std::int32_t steps = 0; steps < size; ++steps) {
        NetNode* node = node_by_index(current);
        if (node == nullptr || node->record.links.empty()) break;
        NetNode* next = node_by_index(node->record.links[0]);
        if (next == nullptr) break;
        const float a[3] = {node->record.x, node->record.y, node->record.z};
        const float b[3] = {next->record.x, next->record.y, next->record.z};
        region.table.push_back(new RegionEdge(a, b));
        current = node->record.links[0];
        if (current == start) break;
    }
}

Region* CQAiNetEdit::compile_region() {
    const RegionCheck check = check_region();
    // A net that fails the check costs nothing: the held net is deleted only after it passes.
    if (!check.ok) return nullptr;
    delete held_;
    held_ = nullptr;
    auto* region = new Region(header.name ? header.name->c_str() : nullptr, header.net_number, check.ring_length);
    build_region_edges(*region, check.start);
    held_ = region;
    return region;
}

void load_mission_nets() {
    // A hundred names asked in one step, nearly all of them missing: each
    // folder's names are listed once for them all.
    const FolderListsScope lists;
    for (std::int32_t n = 1; n <= 99; ++n) {
        // The constructor does all the work and the edit net dies at once, while the compiled net
        // lives on under its number. Numbers that already have a living net are not compiled
        // again.
        CQAiNetEdit edit(n, nullptr, true);
    }
}

}  // namespace korv3::ai
