// Effect animation definitions: the table, the reader of a world's animation
// file, the binding of names to scene nodes, the world start, lookups, copies
// and the module reset.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "draxel/qarchive/archive.h"
#include "draxel/qclass/entry_temp_file.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/world.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/anim_events.h"
#include "draxel/qeffect/anim_save.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qutil/freed_notice.h"
#include "draxel/qutil/game_rand.h"
#include "draxel/switches/switches.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"

namespace qeff {

namespace {

// Passed with a line number to each qerr report in this code. The numbers are plain arguments,
// such as 13216 or 12057, so moving code here does not change what a report shows.
constexpr char kSrcInit[] = "C:\\morvane\\DraxelKorv3\\qEffect\\qeff_anim_init";

// The one table behind every function here. Slot 0 of defs is read like the others, but the loops
// that bind, start and look up by name begin at 1, so a usable definition has index 1 or higher.
AnimTable g_table;
// Hooks filled in through anim_callbacks and anim_game_calls. Each is tested before it is called.
// A missing one mostly skips its step, but in bind_entry a definition that needs create_puffer,
// static_sound_handle or effect_index then fails to bind.
AnimCallbacks g_callbacks;
AnimGameCalls g_game;

// Messages of the mod steps told once per run.
std::set<std::string>& told() {
    static std::set<std::string> t;
    return t;
}
// The whole text is the key: insert reports true only for a text not yet in the set. Two messages
// that differ in one file name are both printed, while a repeat of the same line on a later world
// load stays silent.
void tell_once(const std::string& text) {
    if (told().insert(text).second) std::fputs(text.c_str(), stderr);
}

template <class T>
T get(const std::uint8_t* p, std::size_t offset) {
    T v;
    // Copied rather than cast, because offsets into the file's bytes need not be aligned for T.
    // The value is taken in the byte order of the machine. The caller must know that sizeof(T)
    // bytes are there.
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

// A name field of `size` bytes holds its terminator.
bool terminated(const std::uint8_t* p, std::size_t size) {
    return std::memchr(p, 0, size) != nullptr;
}

// Reads the bytes of the file, every take held against the bytes left.
class Bytes {
public:
    explicit Bytes(std::vector<std::uint8_t> all) : all_(std::move(all)) {}
    std::size_t left() const { return all_.size() - at_; }
    const std::uint8_t* take(std::size_t n) {
        // Compared with what is left instead of adding n to the position, so a huge n cannot wrap
        // round. With 100 bytes and the position at 90, take(11) gives null and leaves the
        // position at 90, while take(10) succeeds and leaves nothing.
        if (n > left()) return nullptr;
        // The pointer leads into all_, which never changes size after construction. Several takes
        // can therefore be held side by side, as read_entry does with its lists, as long as the
        // Bytes object lives.
        const std::uint8_t* p = all_.data() + at_;
        at_ += n;
        return p;
    }

private:
    std::vector<std::uint8_t> all_;
    std::size_t at_ = 0;
};

// Cuts a name that is too long and always writes the terminator: a 40-character name into a
// 36-byte field keeps 35 characters. size must be at least 1, or size - 1 wraps.
void copy_name(char* out, std::size_t size, const char* in) {
    std::size_t n = std::strlen(in);
    if (n >= size) n = size - 1;
    std::memcpy(out, in, n);
    out[n] = '\0';
}

// Reads one sequence whose fixed header the caller has already taken. The event bytes follow
// straight after it in the file, so headers and data must be consumed alternately and in order.
bool read_sequence(Bytes& in, AnimSequence& seq, const std::uint8_t* header) {
    seq.read_header(header);
    // The length is signed. Zero or less means no event bytes: nothing is taken and data stays
    // empty. A length beyond the end of the file makes take give null and the read fail.
    const std::int32_t length = get<std::int32_t>(header, 60);
    if (length > 0) {
        const std::uint8_t* d = in.take(static_cast<std::size_t>(length));
        if (d == nullptr) return false;
        seq.data.assign(d, d + length);
        seq.current = 0;
    }
    return true;
}

// One definition: its record, its lists, its reset sequence and sequences.
bool read_entry(Bytes& in, AnimEntry& e, std::int32_t definition_count, const char** reason) {
    const std::uint8_t* r = in.take(kEntryRecordSize);
    if (r == nullptr) return false;
    // Differs from the old game: a name without its terminator inside its
    // field makes the file broken instead of being read past.
    if (!terminated(r, 32) || !terminated(r + 32, 36) || !terminated(r + 68, 36)) {
        *reason = "an unterminated name";
        return false;
    }
    // The three names lie back to back, 32 + 36 + 36 = 104 bytes, and the check above has found a
    // terminator inside each. Copying the full field widths therefore leaves proper C strings in
    // the entry.
    std::memcpy(e.name, r, 32);
    std::memcpy(e.anim_name, r + 32, 36);
    std::memcpy(e.anim_root_name, r + 68, 36);
    e.flags = get<std::uint32_t>(r, 148);
    e.state = r[152];
    e.activation = r[153];
    e.action_priority = r[154];
    e.skip_count = r[155];
    e.range_min = get<float>(r, 156);
    e.range_max = get<float>(r, 160);
    e.reset_time = get<float>(r, 164);
    e.run_time = get<float>(r, 168);
    e.health = get<float>(r, 172);
    e.current_health = get<float>(r, 176);
    e.damage_threshold = get<float>(r, 180);
    for (int i = 0; i < 3; ++i) e.direction[i] = get<float>(r, 184 + 4 * i);
    const int sequence_count = r[264];
    // The counts are single bytes, in the order in which the lists follow the record. The ninth
    // sits at 274, not 273, because 273 holds prereq_min. The same order must be kept in sizes and
    // in the uses of lists below.
    const int counts[9] = {r[265], r[266], r[267], r[268], r[269], r[270], r[271], r[272], r[274]};
    e.prereq_min = r[273];
    for (int c : counts) {
        if (c > kMaxListCount) {
            *reason = "a list of 255";
            return false;
        }
    }
    const std::size_t sizes[9] = {kObjectRecordSize, kNodeRecordSize,   kLightRecordSize,
                                  kPufferRecordSize, kSoundRecordSize,  kStaticSoundRecordSize,
                                  kEffectRecordSize, kPrereqRecordSize, kRefRecordSize};
    const std::uint8_t* lists[9] = {};
    // All nine lists are taken before any is parsed, since they stand one after another in the
    // file. An empty list occupies no bytes and leaves a null pointer, which is never read because
    // its loop below runs zero times.
    for (int l = 0; l < 9; ++l) {
        if (counts[l] == 0) continue;
        lists[l] = in.take(sizes[l] * static_cast<std::size_t>(counts[l]));
        if (lists[l] == nullptr) return false;
    }
    // The resize includes element 0. Binding and lookups start at element 1, so a list with a
    // count of 3 has two elements in use.
    e.objects.resize(counts[0]);
    for (int i = 0; i < counts[0]; ++i) {
        const std::uint8_t* p = lists[0] + i * kObjectRecordSize;
        if (!terminated(p, 32)) return false;
        AnimObject& o = e.objects[i];
        std::memcpy(o.name, p, 32);
        o.word = get<std::uint32_t>(p, 32);
        o.flags = get<std::uint32_t>(p, 36);
        o.merged_flags = get<std::uint32_t>(p, 44);
        std::memcpy(o.matrix, p + 48, 48);
    }
    e.nodes.resize(counts[1]);
    for (int i = 0; i < counts[1]; ++i) {
        const std::uint8_t* p = lists[1] + i * kNodeRecordSize;
        if (!terminated(p, 32)) return false;
        std::memcpy(e.nodes[i].name, p, 32);
    }
    // Shared by the lights and the dynamic sounds, which both use AnimLight as their element. Only
    // the name comes from the file; the node is made later by bind_entry.
    auto read_lights = [&](std::vector<AnimLight>& out, const std::uint8_t* base, int count) {
        out.resize(count);
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* p = base + i * kLightRecordSize;
            if (!terminated(p, 32)) return false;
            std::memcpy(out[i].name, p, 32);
            // Cleared because nothing has been put into a world yet. free_entry uses this mark to
            // decide whether the node must be taken out of the world before it is deleted.
            out[i].in_world = 0;
        }
        return true;
    };
    if (!read_lights(e.lights, lists[2], counts[2])) return false;
    e.puffers.resize(counts[3]);
    for (int i = 0; i < counts[3]; ++i) {
        const std::uint8_t* p = lists[3] + i * kPufferRecordSize;
        if (!terminated(p, 32)) return false;
        std::memcpy(e.puffers[i].name, p, 32);
        e.puffers[i].flags_word = get<std::uint32_t>(p, 32);
        e.puffers[i].copy_flag = get<std::uint32_t>(p, 40);
    }
    if (!read_lights(e.dynamic_sounds, lists[4], counts[4])) return false;
    e.static_sounds.resize(counts[5]);
    for (int i = 0; i < counts[5]; ++i) {
        const std::uint8_t* p = lists[5] + i * kStaticSoundRecordSize;
        if (!terminated(p, 32)) return false;
        std::memcpy(e.static_sounds[i].name, p, 32);
    }
    e.effects.resize(counts[6]);
    for (int i = 0; i < counts[6]; ++i) {
        const std::uint8_t* p = lists[6] + i * kEffectRecordSize;
        if (!terminated(p, 32)) return false;
        std::memcpy(e.effects[i].name, p, 32);
        e.effects[i].index = get<std::int32_t>(p, 32);
    }
    e.prereqs.resize(counts[7]);
    for (int i = 0; i < counts[7]; ++i) {
        const std::uint8_t* p = lists[7] + i * kPrereqRecordSize;
        AnimPrereq& q = e.prereqs[i];
        q.required = get<std::int32_t>(p, 0);
        q.kind = p[4];
        // The two layouts differ: an animation prerequisite has its name at offset 8, while the
        // node kinds have a 32-bit active value there and the name at 12. kind must therefore be
        // read before anything past offset 4.
        if (q.kind == kPrereqAnimation) {
            if (!terminated(p + 8, 32)) return false;
            std::memcpy(q.name, p + 8, 32);
        } else {
            q.active = get<std::int32_t>(p, 8);
            if (!terminated(p + 12, 32)) return false;
            std::memcpy(q.name, p + 12, 32);
        }
    }
    e.refs.resize(counts[8]);
    for (int i = 0; i < counts[8]; ++i) {
        const std::uint8_t* p = lists[8] + i * kRefRecordSize;
        std::memcpy(e.refs[i].name, p, 64);
        // Unlike the other names, a reference name without a terminator does not fail the read; it
        // is cut to 63 characters.
        e.refs[i].name[63] = '\0';
        e.refs[i].kind = get<std::uint32_t>(p, 64);
    }
    // The reset sequence and the sequences, each event checked.
    const std::uint8_t* h = in.take(kSequenceHeaderSize);
    // The reset sequence always has a header in the file, even when it has no events, and it
    // stands before the counted sequences. Its header is taken without a count for that reason.
    if (h == nullptr || !read_sequence(in, e.reset_sequence, h)) return false;
    if (!anim_events_check(e, e.reset_sequence.data, definition_count, reason)) return false;
    e.sequences.resize(sequence_count);
    for (AnimSequence& s : e.sequences) {
        h = in.take(kSequenceHeaderSize);
        if (h == nullptr || !read_sequence(in, s, h)) return false;
        // read_header has already forced a terminator into its own copy, so this looks at the raw
        // header bytes to notice a name that fills all 32. The event data has been consumed by
        // then, but a failure ends the whole read anyway.
        if (!terminated(h, 32)) {
            *reason = "an unterminated name";
            return false;
        }
        if (!anim_events_check(e, s.data, definition_count, reason)) return false;
    }
    return true;
}

// Declared early because clear_table_data calls it, while the definition stands further down
// beside the functions that drop copies.
void free_entry(AnimEntry& e);

// The first node of that name after `after` in the scene's list of named
// nodes, or the first of that name when there is none after it.
qcls::Node* named_after(const char* name, qcls::Node* after) {
    // With three nodes of one name, A, B and C in list order, after = A gives B, and after = C
    // finds nothing later and wraps to A. A null after gives A at once, because passed starts out
    // true.
    qcls::Node* first = nullptr;
    bool passed = after == nullptr;
    for (qcls::ListEntry* le = qcls::list_head(qcls::kListAll); le; le = le->next) {
        if (le->removed || le->node == nullptr) continue;
        if (std::strcmp(le->node->name, name) != 0) continue;
        if (first == nullptr) first = le->node;
        if (passed) return le->node;
        // Set only after the test above, so the node passed in is never returned as its own
        // successor, unless it is also the first match and no other follows.
        if (le->node == after) passed = true;
    }
    return first;
}

qcls::Node* new_light(const char* name) {
    qcls::Node* n = qcls::light_create();
    if (n) qcls::node_set_name(n, name);
    return n;
}

qcls::Node* new_sound(const char* name) {
    qcls::Node* n = qcls::sound_create();
    // Both the node and its sound take the one name from the definition. A failed creation returns
    // null, and the callers treat that as failure.
    if (n) {
        qcls::node_set_name(n, name);
        qcls::sound_set_sound(n, name);
    }
    return n;
}

// The lookup of prerequisites of kinds 2 and 3 (also after a rebinding).
void bind_node_prereqs(AnimEntry& e, bool at_load) {
    // Carries the last found parent to the next node prerequisite. After a parent entry P, the
    // next entry is looked up only inside P's tree; finding a plain object ends the scope.
    // Consecutive parent entries thus descend level by level, and the order of the list matters.
    qcls::Node* parent = nullptr;
    for (std::size_t i = 0; i < e.prereqs.size();) {
        AnimPrereq& q = e.prereqs[i];
        if (q.kind != kPrereqObject && q.kind != kPrereqParent) {
            ++i;
            continue;
        }
        qcls::Node* n = parent ? qcls::node_find_in_tree(parent, q.name) : anim_find_node(&e, q.name);
        if (n != nullptr) {
            q.found_node = n;
            parent = q.kind == kPrereqParent ? n : nullptr;
            ++i;
            continue;
        }
        // After a rebinding a missing node is neither reported nor removed, and the entry keeps
        // the found_node it had. Only the load may shorten the list.
        if (!at_load) {
            ++i;
            continue;
        }
        qerr::reportf(1024, kSrcInit, 13216,
                      "ACTIVATION_PREREQUISITE error; couldn't find node.\n  Animation: %s; node: %s\n",
                      e.name, q.name);
        if (g_table.prune_allowed && korv3::small_fixes_switch()) {
            // No ++i here: erasing moves the next prerequisite into slot i, which the loop then
            // examines. q refers to the erased slot and must not be used from here on.
            e.prereqs.erase(e.prereqs.begin() + static_cast<std::ptrdiff_t>(i));
            int remaining = 0;
            for (const AnimPrereq& p : e.prereqs)
                if (p.required != 0 && (p.kind == kPrereqAnimation || p.kind == kPrereqObject)) ++remaining;
            // The minimum may not exceed the prerequisites that can still be met, or the animation
            // could never start. If prereq_min is 3 and the erase leaves two required entries of
            // the counted kinds, it drops to 2; a lower minimum is left alone.
            if (remaining < e.prereq_min) e.prereq_min = static_cast<std::uint8_t>(remaining);
            parent = nullptr;
        } else {
            e.prereqs.clear();
            break;
        }
    }
}

// Turns the names of one definition into pointers and handles. Every step works from element 1,
// and false means that a needed thing is missing. prev_root and prev_name carry the previous
// definition's root from call to call.
bool bind_entry(AnimEntry& e, qcls::Node*& prev_root, const char*& prev_name) {
    // Root: repeated names take the next node of that name.
    qcls::Node* after = (prev_name && std::strcmp(prev_name, e.anim_name) == 0) ? prev_root : nullptr;
    // Only the definition bound just before counts. If definitions 1, 2 and 3 all name the same
    // node, they get its first, second and third instance; a definition with another name in
    // between starts again at the first.
    e.root = named_after(e.anim_name, after);
    if (e.root == nullptr) return false;
    prev_root = e.root;
    // Points into the entry itself, not at a copy. That holds because the table owns each entry
    // through a pointer, so entries do not move.
    prev_name = e.anim_name;
    e.anim_root = anim_find_node(&e, e.anim_root_name);
    if (e.anim_root == nullptr) return false;
    // Lights and sounds are made before objects and nodes are looked up, because anim_find_node
    // also searches the lights and dynamic sounds of the entry. In the other order, an object that
    // names one of them would not find it there.
    for (std::size_t i = 1; i < e.lights.size(); ++i)
        if ((e.lights[i].node = new_light(e.lights[i].name)) == nullptr) return false;
    for (std::size_t i = 1; i < e.puffers.size(); ++i) {
        e.puffers[i].puffer = g_callbacks.create_puffer ? g_callbacks.create_puffer() : nullptr;
        if (e.puffers[i].puffer == nullptr) return false;
    }
    for (std::size_t i = 1; i < e.dynamic_sounds.size(); ++i)
        if ((e.dynamic_sounds[i].node = new_sound(e.dynamic_sounds[i].name)) == nullptr) return false;
    for (std::size_t i = 1; i < e.objects.size(); ++i)
        if ((e.objects[i].node = anim_find_node(&e, e.objects[i].name)) == nullptr) return false;
    for (std::size_t i = 1; i < e.nodes.size(); ++i)
        if ((e.nodes[i].node = anim_find_node(&e, e.nodes[i].name)) == nullptr) return false;
    for (std::size_t i = 1; i < e.static_sounds.size(); ++i) {
        if (g_callbacks.static_sound_handle == nullptr) return false;
        e.static_sounds[i].handle = g_callbacks.static_sound_handle(&e.static_sounds[i]);
    }
    for (std::size_t i = 1; i < e.effects.size(); ++i) {
        if (g_callbacks.effect_index == nullptr) return false;
        e.effects[i].index = g_callbacks.effect_index(&e.effects[i]);
        if (e.effects[i].index == -1) return false;
    }
    // Prerequisites of kind 1: over all definitions with the small fixes,
    // over all but the last without.
    const std::int32_t last = korv3::small_fixes_switch() ? g_table.count() : g_table.count() - 1;
    // An animation prerequisite without a match does not fail the binding; found_anim is simply
    // not set. The first definition of the name wins, and the pointer stays good only until the
    // table is cleared.
    for (AnimPrereq& q : e.prereqs) {
        if (q.kind != kPrereqAnimation) continue;
        for (std::int32_t k = 0; k < last; ++k) {
            if (std::strcmp(g_table.defs[k]->name, q.name) == 0) {
                q.found_anim = g_table.defs[k].get();
                break;
            }
        }
    }
    // Last, because the lookup goes through the anim_root, root, lights and sounds bound above.
    bind_node_prereqs(e, true);
    return true;
}

void clear_table_data() {
    // free_entry must run before the entries are destroyed: it gives back scene nodes and hit
    // callbacks, which the destructor of AnimEntry does not touch. It also needs g_table.world, so
    // the world pointer may be cleared only after this.
    for (auto& d : g_table.defs)
        if (d) free_entry(*d);
    g_table.defs.clear();
    g_table.script_names.clear();
    g_table.script_count = 0;
}

// Prints the message and empties the table, so that a half-read file leaves no definitions behind.
// Callers write it as broken(shown), -1: the comma runs it first and then yields -1.
void broken(const char* shown) {
    std::fprintf(
        stderr, "kv3: %s is broken (a count, size or name it cannot hold), its animations not read\n", shown);
    clear_table_data();
}

// Makes the scene node that stands for the animation itself, named after it with an underscore in
// front: "door" becomes "_door". It points back at the entry through owner, which free_entry
// resets before deleting the node.
qcls::Node* make_own_node(AnimEntry& e) {
    qcls::Node* n = qcls::object3d_create();
    if (n == nullptr) return nullptr;
    char name[36] = "_";
    // The bound leaves room for the underscore and the terminator: 1 + 34 + 1 = 36. strncat adds
    // the terminator on top of its count, so sizeof name - 1 would be one too many.
    std::strncat(name, e.name, sizeof name - 2);
    qcls::node_set_name(n, name);
    qcls::node_set_action_priority(n, e.action_priority);
    n->owner = &e;
    return n;
}

}  // namespace

// Frees the memory of the entry and its copies only. Scene nodes must have been released by
// free_entry before, since nothing here deletes them.
AnimEntry::~AnimEntry() {
    qutil::tell_freed(this);
    // A long chain is freed one copy at a time, not by recursion.
    std::unique_ptr<AnimEntry> chain = std::move(next);
    while (chain) chain = std::move(chain->next);
}

// The counterpart of read_header, with the same offsets; a change to one must be made in the
// other. The array starts zeroed, so bytes with no field of their own, such as 34 and 35, are
// written as zero. The caller chooses the word at 52, which read_header stores as saved_offset.
std::array<std::uint8_t, kSequenceHeaderSize> AnimSequence::header_bytes(std::int32_t word52) const {
    std::array<std::uint8_t, kSequenceHeaderSize> h{};
    std::memcpy(h.data(), name, 32);
    h[32] = state;
    h[33] = initial_state;
    std::memcpy(h.data() + 36, &sequence_time, 4);
    std::memcpy(h.data() + 40, &event_time, 4);
    std::memcpy(h.data() + 44, &total_time, 4);
    std::memcpy(h.data() + 48, &loop_count, 2);
    std::memcpy(h.data() + 52, &word52, 4);
    // The length always comes from data itself, so header and event bytes agree. read_header does
    // not take it back; read_sequence reads it at offset 60.
    const std::int32_t length = static_cast<std::int32_t>(data.size());
    std::memcpy(h.data() + 60, &length, 4);
    return h;
}

void AnimSequence::read_header(const std::uint8_t* h) {
    std::memcpy(name, h, 32);
    name[31] = '\0';
    state = h[32];
    initial_state = h[33];
    sequence_time = get<float>(h, 36);
    event_time = get<float>(h, 40);
    total_time = get<float>(h, 44);
    loop_count = get<std::uint16_t>(h, 48);
    saved_offset = get<std::int32_t>(h, 52);
}

void AnimSequence::restart() {
    sequence_time = 0;
    event_time = 0;
    total_time = 0;
    loop_count = 0;
    // -1 marks a sequence without events, so current is never an offset into empty data.
    current = data.empty() ? -1 : 0;
    state = initial_state;
}

AnimTable& anim_table() {
    return g_table;
}
AnimCallbacks& anim_callbacks() {
    return g_callbacks;
}
AnimGameCalls& anim_game_calls() {
    return g_game;
}

void anim_set_file(const char* name) {
    if (name == nullptr) return;
    // The longest accepted name has 127 characters. A null or a longer name leaves the earlier
    // file name in place.
    if (std::strlen(name) >= 128) {
        qerr::reportf(1024, kSrcInit, 256, "Animation QBD filename too long: %s\n", name);
        return;
    }
    g_table.file_name = name;
}

void anim_enable(std::int32_t flag) {
    g_table.enabled = flag;
}

void anim_set_world(qcls::Node* world) {
    g_table.world = world;
}

// Compares addresses, and only with the table's own definitions. A copy made by anim_copy hangs on
// its source's chain and gives -1, as does null as long as no slot is empty.
std::int32_t anim_index_of(const AnimEntry* entry) {
    for (std::int32_t i = 0; i < g_table.count(); ++i)
        if (g_table.defs[i].get() == entry) return i;
    return -1;
}

// Fills the table from an open file, starting at its current position, and leaves closing it to
// the caller. Binding to the scene is not done here. The old table is cleared first, so even a
// wrong signature leaves no definitions; that case returns -1 without a message.
int anim_read(std::FILE* file, const char* shown) {
    clear_table_data();
    std::vector<std::uint8_t> all;
    std::uint8_t block[32768];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) all.insert(all.end(), block, block + n);
    Bytes in(std::move(all));
    const std::uint8_t* head = in.take(12);
    if (head == nullptr || get<std::uint32_t>(head, 0) != kAnimSignature ||
        get<std::uint32_t>(head, 4) != kAnimVersion)
        return -1;
    const std::uint32_t list_count = get<std::uint32_t>(head, 8);
    // The product is formed in 64 bits, since a 32-bit count times a record size could wrap and
    // pass the test. The records themselves are skipped; only their size matters for reaching the
    // world header.
    if (static_cast<std::uint64_t>(list_count) * kAnimListRecordSize > in.left()) return broken(shown), -1;
    in.take(static_cast<std::size_t>(list_count) * kAnimListRecordSize);
    const std::uint8_t* world = in.take(kWorldHeaderSize);
    if (world == nullptr) return broken(shown), -1;
    std::memcpy(g_table.header, world, kWorldHeaderSize);
    std::memset(g_table.header + 20, 0, 4);
    const std::int16_t count = get<std::int16_t>(world, 10);
    const std::int32_t names = get<std::int32_t>(world, 16);
    g_table.gravity = get<float>(world, 28);
    // Tested before reserve, so a false count cannot ask for more entries than the remaining bytes
    // could hold as records. Both counts are signed in the file, hence the tests for negatives.
    if (count < 0 || names < 0 || static_cast<std::uint64_t>(count) * kEntryRecordSize > in.left())
        return broken(shown), -1;
    g_table.defs.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        auto e = std::make_unique<AnimEntry>();
        const char* reason = nullptr;
        // The count is passed down so that the event check can use the size of the full table,
        // although later definitions have not been read yet.
        const bool ok = read_entry(in, *e, count, &reason);
        g_table.defs.push_back(std::move(e));
        if (!ok) return broken(shown), -1;
    }
    if (static_cast<std::uint64_t>(names) * kScriptNameRecordSize > in.left()) return broken(shown), -1;
    g_table.script_names.resize(static_cast<std::size_t>(names));
    for (ScriptName& s : g_table.script_names) {
        // Cannot be null: the size test before the loop has covered all the records.
        const std::uint8_t* p = in.take(kScriptNameRecordSize);
        if (!terminated(p, 32)) return broken(shown), -1;
        std::memcpy(s.name, p, 32);
        s.text_id = g_game.text_id ? g_game.text_id(s.name) : 0;
    }
    g_table.script_count = names;
    return 0;
}

// Chooses the file, merges mod definitions into it, reads it and binds the result. An override
// path wins over everything and switches off all mod steps. Otherwise the order is a mod's
// archive, a mod's loose file, then the game's own file. Returns 0 only when everything was read
// and bound.
int anim_load() {
    if (!g_table.enabled || g_table.file_name.empty()) return -1;
    const bool with_override = !g_table.override_path.empty();
    const std::string& to_open = with_override ? g_table.override_path : g_table.file_name;
    const char* file_name = g_table.file_name.c_str();
    std::FILE* file = nullptr;
    // Declared out here, like merged below, so that the temporary file object outlives the block
    // that makes it and is still held while the file is read.
    std::unique_ptr<korv3::EntryTempFile> temp;
    if (!with_override) {
        if (g_game.anim_from_mod) {
            std::string bytes, mod, error;
            // Above zero means that a mod supplies the bytes, below zero that it tried and failed
            // with an error, and zero passes without a message. Unless a file was opened, the
            // search goes on with the next source.
            const int got = g_game.anim_from_mod(file_name, &bytes, &mod, &error);
            if (got > 0) {
                temp = std::make_unique<korv3::EntryTempFile>(bytes);
                if (temp->file) file = platform::u8fopen(temp->path, "rb");
                if (file) tell_once("kv3: mod: " + mod + " instead of " + file_name + "\n");
            } else if (got < 0) {
                tell_once("kv3: mod: " + mod + ": " + error + "; " + file_name + " read instead\n");
            }
        }
        if (file == nullptr && g_game.mod_loose_file) {
            const std::string loose = g_game.mod_loose_file(file_name);
            // The slot gives a path on disk (past a definitions-only mod's copy),
            // not a game path: the game-path opener would refuse it as outside.
            if (!loose.empty()) file = platform::open_regular_file(loose);
        }
    }
    if (file == nullptr) {
        file = qutl::open_game_file(to_open.c_str(), "rb");
        // Differs from the old game: an archive that is no regular file (a
        // fifo there would have held the load for good) was passed over
        // without a word.
        if (file == nullptr) {
            const std::string why = korv3::why_not_readable(to_open);
            if (why.find(" is no regular file") != std::string::npos)
                tell_once("kv3: " + why + ": the world's animations are passed over\n");
        }
    }
    if (file == nullptr) return -1;
    // Differs from the old game: the archive is read whole, so one larger than
    // any world's could be is refused before a byte of it is read.
    if (std::uint64_t size = 0; platform::open_file_size(file, size) && size > kMaxAnimArchiveBytes) {
        tell_once(platform::too_large_line(to_open, kMaxAnimArchiveBytes, "an animation archive") + "\n");
        std::fclose(file);
        clear_table_data();
        return -1;
    }
    std::unique_ptr<korv3::EntryTempFile> merged;
    if (!with_override && g_game.mods_mounted && g_game.mods_mounted()) {
        std::string bytes;
        std::uint8_t block[32768];
        std::size_t n;
        while ((n = std::fread(block, 1, sizeof block, file)) > 0)
            bytes.append(reinterpret_cast<char*>(block), n);
        // anim_read starts at the current position, and the loop above has run to the end. Without
        // the rewind an unmerged file would look empty.
        std::rewind(file);
        std::vector<std::string> messages;
        if (g_table.world && g_game.world_merge_messages)
            g_game.world_merge_messages(g_table.world, file_name, &messages);
        std::vector<ModDefFile> defs;
        if (g_game.mod_def_files) defs = g_game.mod_def_files(file_name, bytes, &messages);
        if (g_table.world && g_game.check_node_names) {
            std::vector<ModDefFile> kept;
            for (ModDefFile& d : defs) {
                std::vector<std::string> missing;
                // A def file that names a node missing from this world is left out whole, with a
                // message, because bind_entry fails on a missing object or node and that would end
                // the binding for all later definitions.
                if (g_game.check_node_names(d, &missing)) {
                    kept.push_back(std::move(d));
                    continue;
                }
                std::string names;
                for (const std::string& m : missing) names += (names.empty() ? "" : ", ") + m;
                messages.push_back(d.mod + ": " + d.name + " names " + names +
                                   ", which this world does not have; left out");
            }
            defs = std::move(kept);
        }
        for (const std::string& m : messages) tell_once("kv3: mod: " + m + "\n");
        if (!defs.empty() && g_game.merge_defs) {
            std::string reason;
            const std::string out = g_game.merge_defs(bytes, defs, &reason);
            // An empty result means that the merge failed. The open file is then kept and read
            // without the def files, and the reason is told; only a success replaces it.
            if (!out.empty()) {
                merged = std::make_unique<korv3::EntryTempFile>(out);
                std::fclose(file);
                file = merged->file ? platform::u8fopen(merged->path, "rb") : nullptr;
                if (file == nullptr) return -1;
                tell_once("kv3: mod: " + std::to_string(defs.size()) + " animation def files into " +
                          file_name + "\n");
            } else {
                tell_once("kv3: mod: the animation def files for " + std::string(file_name) +
                          " not merged: " + reason + "\n");
            }
        }
    }
    const int read = anim_read(file, to_open.c_str());
    if (read != 0) {
        std::fclose(file);
        return -1;
    }
    std::fclose(file);
    qcls::Node* prev_root = nullptr;
    const char* prev_name = nullptr;
    for (std::int32_t i = 1; i < g_table.count(); ++i) {
        AnimEntry& e = *g_table.defs[i];
        // A broken definition is passed over without updating prev_root or prev_name, so it does
        // not use up an instance of a repeated root name.
        if (e.state == kStateBroken) continue;
        // One failure stops the pass, but the table is kept: definitions before it stay bound, and
        // those after it have no root yet. anim_world_start goes on regardless of the result.
        if (!bind_entry(e, prev_root, prev_name)) return -1;
    }
    return 0;
}

// Prepares the world's animations in four passes: roots and hit callbacks, resets, saving of node
// states, startup animations. Each pass covers the whole table before the next begins. A second
// call does nothing until anim_unload clears loaded.
int anim_world_start() {
    if (g_table.loaded) return 0;
    if (g_game.reset_world_puffers) g_game.reset_world_puffers();
    anim_load();
    for (std::int32_t i = 1; i < g_table.count(); ++i) {
        AnimEntry& e = *g_table.defs[i];
        if (e.state == kStateInvalid || e.state == kStateBroken) continue;
        if (e.root == nullptr) {
            // Reached by definitions that the load left unbound. They get a new object as root and
            // anim_root, so the steps below have a node to work on.
            e.root = qcls::object3d_create();
            e.anim_root = e.root;
        }
        if (e.flags & kAnimCopyTree) {
            qcls::Node* copy = g_callbacks.copy_node_tree ? g_callbacks.copy_node_tree(e.root) : nullptr;
            // Cleared whether or not the copy succeeds, so the tree is copied at most once.
            // kAnimOwnTree, set only on success, tells free_entry to delete the copied tree with
            // the entry.
            e.flags &= ~kAnimCopyTree;
            if (copy) {
                e.flags |= kAnimOwnTree;
                anim_bind_root(&e, copy);
            } else {
                e.root = nullptr;
            }
        }
        if (e.own_node == nullptr) e.own_node = make_own_node(e);
        if (e.anim_root) {
            // The combined activation passes both tests, so such an entry is registered for weapon
            // hits as well as collisions on the same node.
            if ((e.activation == kActWeaponHit || e.activation == kActWeaponOrCollideHit) &&
                g_game.set_weapon_hit)
                g_game.set_weapon_hit(&e, e.anim_root, (e.flags & kAnimProximityDamage) != 0);
            if ((e.activation == kActCollideHit || e.activation == kActWeaponOrCollideHit) &&
                g_game.set_collide_hit)
                g_game.set_collide_hit(&e, e.anim_root);
        }
    }
    for (std::int32_t i = 1; i < g_table.count(); ++i) {
        AnimEntry& e = *g_table.defs[i];
        if ((e.state == kStateNotReset || e.state == kStateReady) && (e.flags & kAnimResetOnActivation))
            anim_reset(&e, nullptr, 0);
    }
    for (std::int32_t i = 1; i < g_table.count(); ++i) {
        AnimEntry& e = *g_table.defs[i];
        // After all the resets and before any startup animation plays, so the saved states show
        // the nodes as reset and not as already moved.
        if (e.state != kStateInvalid && e.state != kStateBroken) anim_save_node_states(&e);
    }
    for (std::int32_t i = 1; i < g_table.count(); ++i) {
        AnimEntry& e = *g_table.defs[i];
        // An entry can be running already, for example through another one started earlier in this
        // loop; it is not started a second time.
        if (e.state == kStateRunning) continue;
        if (e.state == kStateBroken) {
            qerr::reportf(1024, kSrcInit, 13717, "Corrupt animation loaded: %s\n", e.name);
            continue;
        }
        if (e.activation == kActOnStartup) anim_play_dir(&e, nullptr, 0, 0, 0);
    }
    g_table.loaded = 1;
    return 0;
}

AnimEntry* anim_by_name(const char* name) {
    // With a count of 1 only slot 0 exists, and that is never returned.
    if (name == nullptr || g_table.count() <= 1) return nullptr;
    for (std::int32_t i = 1; i < g_table.count(); ++i) {
        AnimEntry* e = g_table.defs[i].get();
        if (e->state != kStateBroken && std::strcmp(e->name, name) == 0) return e;
    }
    return nullptr;
}

AnimEntry* anim_next_with_callbacks(AnimEntry* entry) {
    // Null starts at 1, and an entry at index 4 continues from 5. An entry not in the table has
    // index -1, so i becomes 0 and the next line ends the walk instead of starting it over.
    std::int32_t i = entry ? anim_index_of(entry) + 1 : 1;
    if (entry && i == 0) return nullptr;
    for (; i < g_table.count(); ++i) {
        AnimEntry* e = g_table.defs[i].get();
        if ((e->flags & kAnimHasCallbacks) && e->state != kStateBroken) return e;
    }
    return nullptr;
}

qcls::Node* anim_root_node(AnimEntry* entry) {
    if (entry == nullptr || entry->state == kStateBroken) return nullptr;
    return entry->root;
}

// Searches from the nearest to the widest: the anim_root tree, the root tree, the entry's own
// lights and sounds, then the scene's list of all nodes. A name found in the entry's own trees
// thus hides the same name elsewhere, which keeps copies of one model apart.
qcls::Node* anim_find_node(AnimEntry* e, const char* name) {
    if (e == nullptr || name == nullptr) return nullptr;
    if (qcls::Node* n = e->anim_root ? qcls::node_find_in_tree(e->anim_root, name) : nullptr) return n;
    if (qcls::Node* n = e->root ? qcls::node_find_in_tree(e->root, name) : nullptr) return n;
    for (std::size_t i = 1; i < e->lights.size(); ++i)
        if (e->lights[i].node && std::strcmp(e->lights[i].node->name, name) == 0) return e->lights[i].node;
    for (std::size_t i = 1; i < e->dynamic_sounds.size(); ++i)
        if (e->dynamic_sounds[i].node && std::strcmp(e->dynamic_sounds[i].node->name, name) == 0)
            return e->dynamic_sounds[i].node;
    // With this flag a name outside the entry's own nodes counts as not found, even if the scene
    // has it.
    if (e->flags & kAnimLocalNodesOnly) return nullptr;
    return qcls::list_find(qcls::kListAll, name);
}

namespace {

// Returns the index of the named element and adds it when it is new. make creates the scene object
// for it; if that fails, the list gains no element. Adding may move the elements in memory, so
// callers should keep the index and not a pointer to an element.
template <class L, class Make>
int list_index(AnimEntry* e, L& list, const char* name, const char* what, std::int32_t line, Make make) {
    if (e == nullptr || name == nullptr) return -1;
    // Element 0 is set aside before the first real one is added, so a valid index is at least 1.
    if (list.empty()) list.resize(1);
    for (std::size_t i = 1; i < list.size(); ++i)
        if (std::strcmp(list[i].name, name) == 0) return static_cast<int>(i);
    // Element 0 counts towards the limit, so the highest index handed out is 254, which still fits
    // in a byte.
    if (list.size() >= 255) {
        qerr::reportf(1024, kSrcInit, line, "%s list overflow.\n  Animation: %s\n", what, e->name);
        return -1;
    }
    typename L::value_type element{};
    copy_name(element.name, sizeof element.name, name);
    if (!make(element)) return -1;
    list.push_back(element);
    return static_cast<int>(list.size() - 1);
}

}  // namespace

int anim_light_index(AnimEntry* e, const char* name) {
    if (e == nullptr) return -1;
    return list_index(e, e->lights, name, "Light", 585,
                      [&](AnimLight& l) { return (l.node = new_light(l.name)) != nullptr; });
}

int anim_sound_index(AnimEntry* e, const char* name) {
    if (e == nullptr) return -1;
    return list_index(e, e->dynamic_sounds, name, "Sound", 512,
                      [&](AnimLight& l) { return (l.node = new_sound(l.name)) != nullptr; });
}

int anim_puffer_index(AnimEntry* e, const char* name) {
    if (e == nullptr) return -1;
    return list_index(e, e->puffers, name, "Puffer", 656, [&](AnimPuffer& p) {
        p.puffer = g_callbacks.create_puffer ? g_callbacks.create_puffer() : nullptr;
        return p.puffer != nullptr;
    });
}

// Moves an entry to another root and looks up its nodes again by name. A missing anim_root marks
// the entry broken and returns null. A missing object or node is only reported and left null,
// unlike at the load, where it fails the binding.
AnimEntry* anim_bind_root(AnimEntry* e, qcls::Node* root) {
    if (e == nullptr || root == nullptr || e->state == kStateBroken) return nullptr;
    // Must be taken before root is overwritten. If both were the same node, anim_root follows the
    // new root under its new name; otherwise the old anim_root name is searched for inside the new
    // tree.
    const bool anim_root_was_root = e->anim_root == e->root;
    e->root = root;
    copy_name(e->anim_name, sizeof e->anim_name, root->name);
    if (anim_root_was_root) {
        e->anim_root = root;
        copy_name(e->anim_root_name, sizeof e->anim_root_name, root->name);
    } else {
        e->anim_root = qcls::node_find_in_tree(root, e->anim_root_name);
        if (e->anim_root == nullptr) {
            qerr::report(1024, kSrcInit, 12057, "Animation node not found.");
            e->state = kStateBroken;
            return nullptr;
        }
    }
    for (std::size_t i = 1; i < e->objects.size(); ++i) {
        e->objects[i].node = anim_find_node(e, e->objects[i].name);
        if (e->objects[i].node == nullptr) qerr::report(1024, kSrcInit, 12100, "Animation node not found.");
    }
    for (std::size_t i = 1; i < e->nodes.size(); ++i) {
        e->nodes[i].node = anim_find_node(e, e->nodes[i].name);
        if (e->nodes[i].node == nullptr) qerr::report(1024, kSrcInit, 12142, "Animation node not found.");
    }
    bind_node_prereqs(*e, false);
    return e;
}

// Makes a second instance of src under the given root or, when root is null, under a fresh copy of
// the source's tree. The copy is owned by the source's chain, so the returned pointer must not be
// deleted and ends with the source or in anim_drop_copies.
AnimEntry* anim_copy(AnimEntry* src, qcls::Node* root) {
    if (src == nullptr) return nullptr;
    auto c = std::make_unique<AnimEntry>();
    AnimEntry& e = *c;
    std::memcpy(e.name, src->name, sizeof e.name);
    std::memcpy(e.anim_name, src->anim_name, sizeof e.anim_name);
    std::memcpy(e.anim_root_name, src->anim_root_name, sizeof e.anim_root_name);
    std::memcpy(e.source_offset, src->source_offset, sizeof e.source_offset);
    std::memcpy(e.target_offset, src->target_offset, sizeof e.target_offset);
    e.flags = src->flags & ~kAnimRootInWorld;
    if (g_table.copy_clear) e.flags &= ~kAnimOwnTree;
    e.state = src->state;
    e.activation = src->activation;
    e.action_priority = src->action_priority;
    e.skip_count = src->skip_count;
    e.range_min = src->range_min;
    e.range_max = src->range_max;
    e.reset_time = src->reset_time;
    e.run_time = src->run_time;
    e.health = src->health;
    e.current_health = src->current_health;
    e.damage_threshold = src->damage_threshold;
    std::memcpy(e.direction, src->direction, sizeof e.direction);
    e.prereq_min = src->prereq_min;
    e.owner_callback = src->owner_callback;
    e.owner_data = src->owner_data;
    // Only borrowed, so that anim_bind_root can tell whether anim_root and root were the same
    // node. The bind replaces both.
    e.root = src->root;
    e.anim_root = src->anim_root;
    qcls::Node* new_root = root;
    if (new_root == nullptr) {
        new_root = g_callbacks.copy_node_tree && src->root ? g_callbacks.copy_node_tree(src->root) : nullptr;
        if (new_root == nullptr) {
            qerr::report(1024, kSrcInit, 11716, "ERROR: Copying Animation Node Tree.");
            return nullptr;
        }
        e.flags |= kAnimOwnTree;
    }
    // The lists first, so that the lookups under the new root see them.
    e.lights.resize(src->lights.size());
    for (std::size_t i = 0; i < src->lights.size(); ++i) {
        std::memcpy(e.lights[i].name, src->lights[i].name, 32);
        // Copies the slots one for one, with a new node only where the source has one. Element 0
        // and the indices stay the same, which the sequences copied below rely on.
        if (src->lights[i].node) e.lights[i].node = new_light(src->lights[i].name);
    }
    e.dynamic_sounds.resize(src->dynamic_sounds.size());
    for (std::size_t i = 0; i < src->dynamic_sounds.size(); ++i) {
        std::memcpy(e.dynamic_sounds[i].name, src->dynamic_sounds[i].name, 32);
        if (src->dynamic_sounds[i].node) e.dynamic_sounds[i].node = new_sound(src->dynamic_sounds[i].name);
    }
    e.puffers.resize(src->puffers.size());
    for (std::size_t i = 0; i < src->puffers.size(); ++i) {
        e.puffers[i] = src->puffers[i];
        e.puffers[i].puffer = nullptr;
        if (src->puffers[i].puffer && g_callbacks.create_puffer) {
            e.puffers[i].puffer = g_callbacks.create_puffer();
            e.puffers[i].copy_flag = 1;
        }
    }
    // These still hold the source's nodes; anim_bind_root replaces the pointers of both lists from
    // element 1 on.
    e.objects = src->objects;
    e.nodes = src->nodes;
    e.sequences = src->sequences;
    e.reset_sequence = src->reset_sequence;
    e.static_sounds = src->static_sounds;
    for (auto& s : e.static_sounds) s.handle = 0;
    e.effects = src->effects;
    e.refs = src->refs;
    for (auto& r : e.refs) r.instance = nullptr;
    e.prereqs = src->prereqs;
    for (auto& q : e.prereqs) {
        q.found_anim = nullptr;
        q.found_node = nullptr;
    }
    e.next = nullptr;
    const bool anim_root_is_root = src->anim_root == src->root;
    // Looked for before the bind, while the new tree can still be told apart from the source's and
    // deleted by itself.
    if (!anim_root_is_root && qcls::node_find_in_tree(new_root, e.anim_root_name) == nullptr) {
        qerr::report(1024, kSrcInit, 11739, "Animation node not found.");
        e.root = nullptr;  // still the source's: never freed with the copy
        free_entry(e);
        if (e.flags & kAnimOwnTree) qcls::node_delete_tree(new_root);
        return nullptr;
    }
    if (anim_bind_root(&e, new_root) == nullptr) {
        free_entry(e);
        return nullptr;
    }
    e.own_node = make_own_node(e);
    // Chain at the end of the source's chain.
    AnimEntry* last = src;
    while (last->next) last = last->next.get();
    // Moving the pointer does not move the entry, so the owner pointer that make_own_node has set
    // to &e stays right.
    last->next = std::move(c);
    return last->next.get();
}

namespace {

// Releases what the entry and every copy chained after it hold in the scene, but not their memory.
// Deleted nodes are set to null, so a second call does not delete them again.
void free_entry(AnimEntry& e) {
    for (AnimEntry* x = &e; x; x = x->next.get()) {
        if (x->own_node) {
            x->own_node->owner = nullptr;
            qcls::node_set_action_callback(x->own_node, nullptr);
            qcls::node_delete(x->own_node);
            x->own_node = nullptr;
        }
        if (x->activation <= kActWeaponOrCollideHit && x->anim_root && g_game.clear_hit_callbacks)
            g_game.clear_hit_callbacks(x->anim_root);
        for (auto& l : x->lights) {
            if (l.node == nullptr) continue;
            // Removed from the world before the deletion, so that the world does not go on listing
            // a deleted light. The sounds below follow the same order.
            if (g_table.world && l.in_world) qcls::world_remove_light(g_table.world, l.node);
            if (qcls::light_delete(l.node) != 0) {
                // Still held by another world: leave it to the scene.
            }
            l.node = nullptr;
        }
        for (auto& l : x->dynamic_sounds) {
            if (l.node == nullptr) continue;
            if (g_table.world && l.in_world) qcls::world_remove_sound(g_table.world, l.node);
            qcls::sound_delete(l.node);
            l.node = nullptr;
        }
        if ((x->flags & kAnimOwnTree) && x->root) {
            qcls::node_delete_tree(x->root);
            x->root = nullptr;
        }
    }
}

}  // namespace

void anim_unload() {
    clear_table_data();
    anim_log_clear();
    g_table.loaded = 0;
    if (g_game.reset_world_puffers) g_game.reset_world_puffers();
}

void anim_unload_if_loaded() {
    if (g_table.loaded) anim_unload();
}

void anim_drop_copies() {
    // Walks each chain and takes out only the copies that own their node tree; the definitions
    // themselves and copies placed under a caller's root stay.
    for (auto& d : g_table.defs) {
        if (!d) continue;
        AnimEntry* prev = d.get();
        while (prev->next) {
            if (prev->next->flags & kAnimOwnTree) {
                std::unique_ptr<AnimEntry> gone = std::move(prev->next);
                // The rest of the chain must be taken off before free_entry, which follows next
                // and would otherwise release the later copies too. prev stays put, so the new
                // neighbour is tested next: from A, B, C with B owning its tree, A is linked to C
                // and C is examined.
                prev->next = std::move(gone->next);
                free_entry(*gone);
            } else {
                prev = prev->next.get();
            }
        }
    }
}

void register_save_sections() {
    if (g_table.loaded) anim_unload();
    // Also needed when loaded is 0, because anim_read and anim_load can fill the table without
    // setting that mark. It runs before world is set to null below, since free_entry needs the
    // world to take lights and sounds out.
    clear_table_data();
    g_table.file_name.clear();
    g_table.override_path.clear();
    std::memset(g_table.header, 0, sizeof g_table.header);
    g_table.world = nullptr;
    g_table.word64 = 0;
    g_table.gravity = -9.8f;
    g_table.view_word = 1;
    g_table.reference_known = 0;
    g_table.zones_known = 0;
    // Differs from the old game: the random floats come from the game's
    // generator as seeded by the game (a fixed seed makes them repeatable),
    // not reseeded from the wall clock here.
    for (float& r : g_table.random) r = static_cast<float>(korv3::game_rand()) / 32767.0f;
    g_table.random_index = 0;
    // anim_set_save_sections has an effect only when called before this point, as the flag is read
    // here once per reset.
    if (g_table.save_sections) anim_register_sections();
}

void anim_set_save_sections(std::int32_t flag) {
    g_table.save_sections = flag;
}

}  // namespace qeff
