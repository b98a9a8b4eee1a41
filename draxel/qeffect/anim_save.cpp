// The play log and the three saved-game sections of effect animations.

#include "draxel/qeffect/anim_save.h"

#include "draxel/qeffect/anim_events.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/world.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qsave/save_archive.h"

namespace qeff {

namespace {

// Turns effect plays into fixed-size byte records, replays such records as play calls, and writes
// or reads saved-game entries built around them. A play enters through anim_record_play, which
// settles from the definition's flags and the defaults whether it is kept, sent or both;
// anim_record_replay goes the other way. The writers walk the log or the animation table and hand
// finished entries to a sink, while the restore functions take one entry at a time. All of them
// share g_log and the kAnimRestoreStates flag. The first activation entry clears that flag, the
// activation and running readers set it on what they put back, and restore_anims leaves flagged
// animations alone, so it has to come after the other two.
constexpr char kSrcSave[] = "C:\\morvane\\DraxelKorv3\\qEffect\\qeff_anim_save";

// count is the logical length; the vector itself stays as long as capacity, so slots past count
// hold blank or leftover records and must not be read as plays.
AnimSaveState g_log;
PlayRecord g_sent;  // a record sent to the network and not kept in the log

// Copies through memcpy because the offsets are into plain bytes that need not be aligned for T.
// There is no bounds test here: the caller must already know that offset + sizeof(T) lies inside
// the data.
template <class T>
T get(const void* p, std::size_t offset) {
    T v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(p) + offset, sizeof v);
    return v;
}
// The template argument fixes how many bytes are written, which is why callers spell out
// put<std::int32_t> rather than rely on the type of the expression.
template <class T>
void put(void* p, std::size_t offset, T v) {
    std::memcpy(static_cast<std::uint8_t*>(p) + offset, &v, sizeof v);
}

// Two states count as running. Code that compares with kStateRunning alone, like the loop over
// copies in anim_write_running, is stricter than this.
bool running(const AnimEntry* e) {
    return e->state == kStateRunning || e->state == kStateInvalidRunning;
}

// A null node becomes -1, and anim_node_at turns -1 back into null, so an absent node survives a
// save and load.
std::int32_t pool_index(const qcls::Node* n) {
    return n ? qcls::node_index_of(n) : -1;
}

// False in one case: the definition gave a save setting and it is off. A definition without a
// setting yields true, so callers test g_log.save_default first.
bool save_wanted(const AnimEntry* e) {
    return !((e->flags & kAnimSaveGiven) && !(e->flags & kAnimSaveValue));
}

// Grows by resizing to the new capacity: 0 becomes 1000, then 2000, then 4000. The returned
// pointer leads into the vector, so it holds only until the next growth or anim_log_clear.
PlayRecord* log_append(const PlayRecord& r) {
    if (g_log.count >= g_log.capacity) {
        g_log.capacity = g_log.capacity == 0 ? 1000 : g_log.capacity * 2;
        PlayRecord blank;
        // Unused slots get object -1, since a zero there would read as node 0.
        put<std::int32_t>(blank.bytes, 40, -1);
        g_log.records.resize(static_cast<std::size_t>(g_log.capacity), blank);
    }
    g_log.records[static_cast<std::size_t>(g_log.count)] = r;
    return &g_log.records[static_cast<std::size_t>(g_log.count++)];
}

// Fills one 68-byte record: pool index at 0, active at 4, matrix marker at 8, transform from 12. A
// node that is null, of another class or without class data gets index -1 and zeros, which
// put_back_states skips.
void node_state_bytes(const AnimObject& o, std::uint8_t* out) {
    std::memset(out, 0, kNodeStateRecordSize);
    qcls::Node* n = o.node;
    const bool object3d = n && n->class_type == qcls::kClassObject3d && n->class_data;
    put<std::int32_t>(out, 0, object3d ? pool_index(n) : -1);
    if (!object3d) return;
    put<std::int32_t>(out, 4, (n->flags & qcls::kActive) ? 1 : 0);
    qcls::Object3dData* d = qcls::object3d_data(n);
    // The marker at offset 8 tells the reader which form follows: a 48-byte matrix, or nine floats
    // (36 bytes) in the order translate, rotate, scale. Both forms start at 12, so reading with
    // the wrong marker would give a meaningless transform.
    if (d->flags & qcls::kObjMatrixSet) {
        put<std::int32_t>(out, 8, 1);
        std::memcpy(out + 12, &d->local, 48);
    } else {
        float v[9];
        qcls::object3d_get_translate(n, &v[0], &v[1], &v[2]);
        std::memcpy(v + 3, d->rotation, 12);
        std::memcpy(v + 6, d->scale, 12);
        std::memcpy(out + 12, v, sizeof v);
    }
}

// Builds the 80 record bytes, the state at 84, the node count at 85 and the node records from 88
// on. Two objects give 88 + 2 * 68 = 224 bytes. Bytes 80 to 83 stay zero here; anim_write_anims
// stores the definition's index in them afterwards.
std::vector<std::uint8_t> entry_with_states(const void* head80, const AnimEntry* e, bool with_states) {
    const std::size_t n = with_states ? e->objects.size() : 0;
    std::vector<std::uint8_t> out(kActivationHeadSize + kNodeStateRecordSize * n, 0);
    std::memcpy(out.data(), head80, kPlayRecordSize);
    out[84] = e->state;
    out[85] = static_cast<std::uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i)
        node_state_bytes(e->objects[i], out.data() + kActivationHeadSize + i * kNodeStateRecordSize);
    return out;
}

// Puts the node states of an entry back (at most as many as it holds).
void put_back_states(const std::uint8_t* data, std::uint32_t length, std::int32_t line, bool attached) {
    const std::size_t stored = data[85];
    // Callers have checked that length is at least 88, otherwise this subtraction would wrap. With
    // length 224 there is room for (224 - 88) / 68 = 2 records, so a stored count of 3 still
    // restores 2.
    const std::size_t room = (length - kActivationHeadSize) / kNodeStateRecordSize;
    const std::size_t n = stored < room ? stored : room;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* r = data + kActivationHeadSize + i * kNodeStateRecordSize;
        qcls::Node* node = anim_node_at(get<std::int32_t>(r, 0));
        // The class and its data are tested again because the slot may now hold a different node
        // from the one that was saved.
        if (node == nullptr || node->class_type != qcls::kClassObject3d || node->class_data == nullptr)
            continue;
        qerr::reportf(256, kSrcSave, line, "Restore node: %s %d", node->name, get<std::int32_t>(r, 4));
        const std::int32_t active = get<std::int32_t>(r, 4);
        gwNodeSetActive(node, active ? 1u : 0u);
        // For an inactive node the active flag is all that is put back; its saved transform is
        // ignored.
        if (!active) continue;
        if (get<std::int32_t>(r, 8)) {
            qmath::Matrix43 m;
            std::memcpy(&m, r + 12, 48);
            qcls::object3d_set_matrix(node, &m);
        } else {
            float v[9];
            std::memcpy(v, r + 12, sizeof v);
            qcls::object3d_set_translate(node, v[0], v[1], v[2]);
            qcls::object3d_set_rotate(node, v[3], v[4], v[5]);
            qcls::object3d_set_scale(node, v[6], v[7], v[8]);
        }
        (void)attached;
    }
}

// Looks for the terminator inside the 32-byte field. It has to pass before the bytes are handed to
// strcmp or printed, which would otherwise read past the field.
bool name_ok(const std::uint8_t* p) {
    return std::memchr(p, 0, 32) != nullptr;
}

// Scans from slot 1, as the other table loops do, and returns the definition at the head of a
// chain, not one of its copies. Null when no name matches.
AnimEntry* def_by_name_any(const char* name) {
    AnimTable& t = anim_table();
    for (std::int32_t i = 1; i < t.count(); ++i)
        if (std::strcmp(t.defs[i]->name, name) == 0) return t.defs[i].get();
    return nullptr;
}

// Visits each definition and then the copies chained behind it. x->next is read after f returns,
// so f must not unlink or free the instance it is given.
template <class F>
void each_instance(F f) {
    AnimTable& t = anim_table();
    for (std::int32_t i = 1; i < t.count(); ++i)
        for (AnimEntry* x = t.defs[i].get(); x; x = x->next.get()) f(x);
}

void section_sink(void* user, const char* item, const void* data, std::uint32_t length) {
    static_cast<qsave::Section*>(user)->write(item, data, length);
}

// These small functions fit the writers and readers to the callback shapes that register_section
// takes. The savers pass the section as the sink's user pointer, which section_sink casts back.
void saver_activations(qsave::Section& s, void*) {
    anim_write_activations(section_sink, &s);
}
void saver_running(qsave::Section& s, void*) {
    anim_write_running(section_sink, &s);
}
void saver_anims(qsave::Section& s, void*) {
    anim_write_anims(section_sink, &s);
}
void loader_activations(qsave::Section&, const char* item, const void* data, std::uint32_t length, void*) {
    restore_activations(item, data, length);
}
void loader_running(qsave::Section&, const char* item, const void* data, std::uint32_t length, void*) {
    restore_running_anims(item, data, length);
}
void loader_anims(qsave::Section&, const char* item, const void* data, std::uint32_t length, void*) {
    restore_anims(item, data, length);
}

}  // namespace

// The accessors fix the record layout: kind at 0, name in 8 to 39, object index at 40, and the
// values of the kind from 44 to the end at 80.
std::int32_t PlayRecord::kind() const {
    return get<std::int32_t>(bytes, 0);
}
const char* PlayRecord::name() const {
    return reinterpret_cast<const char*>(bytes + 8);
}
std::int32_t PlayRecord::object() const {
    return get<std::int32_t>(bytes, 40);
}

AnimSaveState& anim_save_state() {
    return g_log;
}

// Capacity has to drop to 0 together with the vector, or the next log_append would see free room
// and index into an empty vector. Pointers handed out earlier become invalid; the callback, id and
// defaults stay as they are.
void anim_log_clear() {
    g_log.records.clear();
    g_log.records.shrink_to_fit();
    g_log.capacity = 0;
    g_log.count = 0;
}

qcls::Node* anim_node_at(std::int32_t index) {
    // The range test comes first so that node_in_use is asked about indexes inside the pool only;
    // -1 also ends here.
    if (index < 0 || index >= qcls::node_capacity()) return nullptr;
    // Differs from the old game: an index from a saved game or a peer that
    // names a free slot gives no node, so a play never binds or files a node
    // that was deleted (its slot's arrays would be lost with the pool).
    if (!qcls::node_in_use(index)) return nullptr;
    return qcls::node_by_index(index);
}

// Settles two answers, s for keeping the record in the log and n for sending it. With both
// defaults on, no flags given, a named definition and an object at index 5, both are true: the
// record stays in the log and is returned.
PlayRecord* anim_record_play(AnimEntry* e, std::int32_t kind, qcls::Node* object, const void* values,
                             std::size_t size) {
    if (e == nullptr) return nullptr;
    const std::int32_t index = object ? pool_index(object) : -1;
    const bool save_given = e->flags & kAnimSaveGiven, save_value = e->flags & kAnimSaveValue;
    const bool net_given = e->flags & kAnimNetworkGiven, net_value = e->flags & kAnimNetworkValue;
    bool s, n;
    // With the root in the world the defaults play no part. A missing save setting means not kept,
    // and a missing network setting means not sent, so a definition with neither leaves no record.
    if (e->flags & kAnimRootInWorld) {
        if (save_given) {
            s = save_value;
            n = net_given && net_value;
        } else {
            if (!net_given) return nullptr;
            s = false;
            n = net_value;
        }
    } else {
        // A nameless definition, or an object whose index is below 1, cannot fall back on the
        // defaults. An object at index 0 counts here as well, but a null object does not.
        const bool orphan = e->name[0] == '\0' || (object != nullptr && index < 1);
        if (save_given) {
            s = save_value;
            n = net_given ? net_value : (!orphan && g_log.network_default);
        } else if (orphan) {
            if (!net_given) return nullptr;
            s = false;
            n = net_value;
        } else {
            s = g_log.save_default != 0;
            n = net_given ? net_value : g_log.network_default != 0;
        }
    }
    if (!s && !n) return nullptr;
    PlayRecord r;
    put<std::int32_t>(r.bytes, 0, kind);
    // Copies 31 bytes into a zeroed record, so byte 39 stays zero and the name is terminated even
    // if the source fills its whole field.
    std::memcpy(r.bytes + 8, e->name, 31);
    put<std::int32_t>(r.bytes, 40, index);
    // The values area runs from 44 to 80, hence the limit of 36 bytes; a longer input is cut and a
    // shorter one leaves zeros behind it.
    if (values && size) std::memcpy(r.bytes + 44, values, size < 36 ? size : 36);
    // Every record is appended first, even one that is only sent. For that one the append is
    // undone below by lowering count, after the record has been copied to g_sent.
    PlayRecord* kept = log_append(r);
    if (n && g_log.network) g_log.network(kept);
    if (!s) {
        g_sent = *kept;
        --g_log.count;
        // g_sent is a single slot, so this pointer shows the newest record after another play that
        // is sent but not kept.
        return n ? &g_sent : nullptr;
    }
    // Null does not mean that nothing was logged: a record that is kept but not sent also returns
    // null. The result follows n, so a record is returned even when no callback is set.
    return n ? kept : nullptr;
}

// The size is 44 plus the values of the kind: a direction adds 12 (56), a follow adds an index and
// six floats (72), a between adds two indexes and six floats (76). Other kinds take the full 80.
std::uint32_t anim_record_size(const PlayRecord* r) {
    if (r == nullptr) return 0;
    switch (r->kind()) {
        case kPlayDir:
            return 56;
        case kPlayFollow:
            return 72;
        case kPlayBetween:
            return 76;
        default:
            return 80;
    }
}

// Packs the decision into two bits, 2 for network and 1 for save, so 3 means both. A null record,
// an unterminated name or an unknown definition gives 0. Only flags and defaults are consulted,
// not the root-in-world or orphan cases of anim_record_play.
int anim_record_mode(const PlayRecord* r) {
    if (r == nullptr || !name_ok(r->bytes + 8)) return 0;
    AnimEntry* e = anim_by_name(r->name());
    if (e == nullptr) return 0;
    const bool n =
        (e->flags & kAnimNetworkGiven) ? (e->flags & kAnimNetworkValue) != 0 : g_log.network_default != 0;
    const bool s = (e->flags & kAnimSaveGiven) ? (e->flags & kAnimSaveValue) != 0 : g_log.save_default != 0;
    return (n ? 2 : 0) + (s ? 1 : 0);
}

// Two plays count as the same when name and object index agree; kind and values are not compared,
// so a play of another kind on the same object also matches.
bool anim_record_known(const PlayRecord* r) {
    if (r == nullptr) return false;
    for (std::int32_t i = 0; i < g_log.count; ++i) {
        const PlayRecord& k = g_log.records[static_cast<std::size_t>(i)];
        if (std::strncmp(k.name(), r->name(), 32) == 0 && k.object() == r->object()) return true;
    }
    return false;
}

bool anim_record_valid(const void* bytes, std::size_t length) {
    // 44 bytes are the least that hold the kind, name and object index read below. The size for
    // the kind is tested next: a kPlayDir record of 50 bytes fails because it needs 56.
    if (bytes == nullptr || length < 44) return false;
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    const std::int32_t kind = get<std::int32_t>(b, 0);
    if (kind < kPlayAt || kind > kPlayReset) return false;
    PlayRecord r;
    std::memcpy(r.bytes, b, length < kPlayRecordSize ? length : kPlayRecordSize);
    if (length < anim_record_size(&r)) return false;
    if (!name_ok(b + 8)) return false;
    // This is a range test only. An index naming a free slot passes and later becomes null in
    // anim_node_at.
    auto index_ok = [](std::int32_t i) { return i == -1 || (i >= 0 && i < qcls::node_capacity()); };
    if (!index_ok(get<std::int32_t>(b, 40))) return false;
    if (kind == kPlayFollow && !index_ok(get<std::int32_t>(b, 44))) return false;
    // The second node index sits at 60, after the first index at 44 and its three floats at 48.
    // anim_record_replay reads the same places as v + 0 and v + 16.
    if (kind == kPlayBetween && (!index_ok(get<std::int32_t>(b, 44)) || !index_ok(get<std::int32_t>(b, 60))))
        return false;
    return true;
}

AnimEntry* anim_record_replay(const PlayRecord* r) {
    // Differs from the old game: a record from a peer or a saved game is
    // checked (kind, terminated name, node indexes) before it is used.
    if (r == nullptr || !anim_record_valid(r->bytes, anim_record_size(r))) return nullptr;
    AnimEntry* e = anim_by_name(r->name());
    if (e == nullptr) return nullptr;
    qcls::Node* object = anim_node_at(r->object());
    const std::uint8_t* v = r->bytes + 44;
    float f[9];
    switch (r->kind()) {
        case kPlayAt:
            // Nine floats are split into three triples, passed on in stored order.
            std::memcpy(f, v, sizeof f);
            return anim_play_at(e, object, f, f + 3, f + 6);
        case kPlayDir:
            std::memcpy(f, v, 12);
            return anim_play_dir(e, object, f[0], f[1], f[2]);
        case kPlayFollow:
            std::memcpy(f, v + 4, 24);
            return anim_play_follow(e, object, anim_node_at(get<std::int32_t>(v, 0)), f, f + 3);
        case kPlayBetween:
            std::memcpy(f, v + 4, 12);
            std::memcpy(f + 3, v + 20, 12);
            return anim_play_between(e, object, anim_node_at(get<std::int32_t>(v, 0)), f,
                                     anim_node_at(get<std::int32_t>(v, 16)), f + 3);
        // After the check above, kPlayReset is the one kind that gets here. It starts no play, so
        // null is its normal result and not a sign of failure.
        default:
            anim_revalidate(e, object);
            return nullptr;
    }
}

void anim_set_network(NetworkCallback callback, std::uint32_t id) {
    g_log.network = callback;
    // Moves the id into the top byte: 3 becomes 0x03000000. Bits of the id above the lowest eight
    // are lost.
    g_log.id_word = id << 24;
}

std::int32_t anim_record_count() {
    return g_log.count;
}

// The pointer leads into the log's storage and holds until the log grows or is cleared.
PlayRecord* anim_record_at(std::int32_t index) {
    if (index < 0 || index >= g_log.count) return nullptr;
    return &g_log.records[static_cast<std::size_t>(index)];
}

void anim_register_sections() {
    qsave::register_section("AnimActivation", saver_activations, loader_activations, 50, nullptr);
    qsave::register_section("RunningAnim", saver_running, loader_running, 51, nullptr);
    qsave::register_section("Anim", saver_anims, loader_anims, 52, nullptr);
}

void anim_write_activations(EntrySink sink, void* user) {
    for (std::int32_t i = 0; i < g_log.count; ++i) {
        const PlayRecord r = g_log.records[static_cast<std::size_t>(i)];
        AnimEntry* e = def_by_name_any(r.name());
        qerr::reportf(256, kSrcSave, 288, "_AnimActivationSaver: saving %s", r.name());
        char item[32];
        std::snprintf(item, sizeof item, "Activation%04d", static_cast<int>(i));
        // A record whose definition is gone is still written, as a bare head with state and node
        // count zero. The numbering thus has no gaps, and Activation0000 exists whenever the log
        // holds a record, which restore_activations relies on to start a load.
        if (e == nullptr) {
            std::vector<std::uint8_t> out(kActivationHeadSize, 0);
            std::memcpy(out.data(), r.bytes, kPlayRecordSize);
            sink(user, item, out.data(), static_cast<std::uint32_t>(out.size()));
            continue;
        }
        const bool states = !e->objects.empty() && r.kind() != kPlayReset;
        qcls::Node* own_root = e->root;
        qcls::Node* object = states ? anim_node_at(r.object()) : nullptr;
        // The node states are read through the definition's objects, so it is bound to the
        // record's object before entry_with_states runs.
        if (object && object != own_root) anim_bind_root(e, object);
        const std::vector<std::uint8_t> out = entry_with_states(r.bytes, e, states);
        // Differs from the old game: the definition is bound back to its own
        // root once the node states are taken; saving a game no longer moves
        // a running animation onto another object.
        if (object && object != own_root && own_root) anim_bind_root(e, own_root);
        sink(user, item, out.data(), static_cast<std::uint32_t>(out.size()));
    }
}

namespace {

// Writes a 104-byte head, then each sequence header with its data, then the lights, then the
// sounds. Nothing but the counts at 100 to 102 and the data length in each sequence header marks
// the borders, so restore_running_anims must walk the parts in this same order.
std::vector<std::uint8_t> running_entry(std::int32_t index, const AnimEntry* e, bool own) {
    std::vector<std::uint8_t> out(kRunningHeadSize, 0);
    put<std::int32_t>(out.data(), 0, index);
    put<std::int32_t>(out.data(), 4, own ? 1 : 0);
    std::memcpy(out.data() + 8, e->name, 32);
    put<std::int32_t>(out.data(), 40, pool_index(e->root));
    put<std::int32_t>(out.data(), 44, pool_index(e->follow_source));
    std::memcpy(out.data() + 48, e->source_offset, 12);
    put<std::int32_t>(out.data(), 60, pool_index(e->follow_target));
    std::memcpy(out.data() + 64, e->target_offset, 12);
    out[76] = e->state;
    put<float>(out.data(), 80, e->run_time);
    put<float>(out.data(), 84, e->current_health);
    std::memcpy(out.data() + 88, e->direction, 12);
    out[100] = static_cast<std::uint8_t>(e->sequences.size());
    out[101] = static_cast<std::uint8_t>(e->lights.size());
    out[102] = static_cast<std::uint8_t>(e->dynamic_sounds.size());
    for (const AnimSequence& s : e->sequences) {
        // A position outside the data is saved as -1; the reader applies the same test again.
        const std::int32_t offset =
            (s.current >= 0 && static_cast<std::size_t>(s.current) < s.data.size()) ? s.current : -1;
        const auto h = s.header_bytes(offset);
        out.insert(out.end(), h.begin(), h.end());
        out.insert(out.end(), s.data.begin(), s.data.end());
    }
    for (const AnimLight& l : e->lights) {
        std::uint8_t r[kRunningLightSize] = {};
        std::memcpy(r, l.name, 32);
        put<std::uint32_t>(r, 36, l.in_world);
        if (l.node && l.node->class_data) std::memcpy(r + 40, qcls::light_data(l.node)->position, 12);
        // Only the first parent is saved, or -1 when there is none.
        put<std::int32_t>(r, 52, (l.node && l.node->parent_count > 0) ? pool_index(l.node->parents[0]) : -1);
        out.insert(out.end(), r, r + sizeof r);
    }
    for (const AnimLight& l : e->dynamic_sounds) {
        std::uint8_t r[kRunningSoundSize] = {};
        std::memcpy(r, l.name, 32);
        put<std::uint32_t>(r, 36, l.in_world);
        if (l.node && l.node->class_data) {
            qcls::SoundData* d = qcls::sound_data(l.node);
            // Keeps just the position bit, which the reader uses to decide whether to set a
            // position at all.
            put<std::uint32_t>(r, 40, d->flags & qcls::kSoundPositionSet);
            std::memcpy(r + 44, d->position, 12);
        }
        put<std::int32_t>(r, 56, (l.node && l.node->parent_count > 0) ? pool_index(l.node->parents[0]) : -1);
        out.insert(out.end(), r, r + sizeof r);
    }
    return out;
}

}  // namespace

void anim_write_running(EntrySink sink, void* user) {
    // With the save default off nothing is written, even for a definition that asks to be saved
    // itself.
    if (!g_log.save_default) return;
    AnimTable& t = anim_table();
    for (std::int32_t i = 1; i < t.count(); ++i) {
        AnimEntry* e = t.defs[i].get();
        if (!running(e) || !save_wanted(e)) continue;
        qerr::reportf(256, kSrcSave, 749, "_RunningAnimSaver: saving %s", e->name);
        char item[32];
        std::snprintf(item, sizeof item, "Running%03d", static_cast<int>(i));
        auto out = running_entry(i, e, true);
        sink(user, item, out.data(), static_cast<std::uint32_t>(out.size()));
        // Copies reuse the item name and table index of their definition. The word at offset 4, 1
        // for the definition and 0 for a copy, is what tells the entries apart.
        for (AnimEntry* c = e->next.get(); c; c = c->next.get()) {
            if (c->state != kStateRunning) continue;
            out = running_entry(i, c, false);
            sink(user, item, out.data(), static_cast<std::uint32_t>(out.size()));
        }
    }
}

void anim_write_anims(EntrySink sink, void* user) {
    if (!g_log.save_default) return;
    AnimTable& t = anim_table();
    for (std::int32_t i = 1; i < t.count(); ++i) {
        AnimEntry* e = t.defs[i].get();
        if (e->state == kStateBroken || !save_wanted(e)) continue;
        qerr::reportf(256, kSrcSave, 956, "_AnimSaver: saving %s", e->name);
        // Here the record part carries nothing but the name; kind, object and values stay zero,
        // and the reader does not replay it.
        std::uint8_t head[kPlayRecordSize] = {};
        std::memcpy(head + 8, e->name, 32);
        std::vector<std::uint8_t> out = entry_with_states(head, e, !e->objects.empty());
        put<std::int32_t>(out.data(), 80, i);
        char item[32];
        // Numbers continue after the activation records: with 12 in the log, definition 3 becomes
        // Anim0015. The reader ignores this name and takes the index stored at offset 80.
        std::snprintf(item, sizeof item, "Anim%04d", static_cast<int>(i + g_log.count));
        sink(user, item, out.data(), static_cast<std::uint32_t>(out.size()));
    }
}

void restore_activations(const char* item, const void* data, std::uint32_t length) {
    if (data == nullptr || length < kActivationHeadSize) return;
    const auto* d = static_cast<const std::uint8_t*>(data);
    // The first entry marks the start of a load. Plays logged so far are reset, the log is emptied
    // while its capacity is kept, and the restore flags are cleared. This stands before the record
    // check so that it also happens when the first record itself is rejected.
    if (item && std::strcmp(item, "Activation0000") == 0) {
        for (std::int32_t i = 0; i < g_log.count; ++i) {
            const PlayRecord& r = g_log.records[static_cast<std::size_t>(i)];
            if (AnimEntry* e = anim_by_name(r.name())) {
                anim_reset(e, anim_node_at(r.object()), 1);
                qerr::reportf(256, kSrcSave, 418, "qEffResetActivationRecord: %s", r.name());
            }
        }
        g_log.count = 0;
        each_instance([](AnimEntry* x) { x->flags &= ~kAnimRestoreStates; });
    }
    // Differs from the old game: the saved record is checked before use.
    if (!anim_record_valid(d, kPlayRecordSize)) return;
    PlayRecord r;
    std::memcpy(r.bytes, d, kPlayRecordSize);
    if (r.kind() == kPlayReset) {
        anim_record_replay(&r);
        return;
    }
    AnimEntry* def = anim_by_name(r.name());
    if (def == nullptr) return;
    qcls::Node* object = anim_node_at(r.object());
    AnimEntry* inst = def;
    // Looks for the instance already on the saved object. When none matches, pick ends as the last
    // one in the chain, and that one is reset before the replay. With object index -1 this step is
    // skipped and the definition itself is brought to the saved state below.
    if (r.object() >= 0) {
        AnimEntry* pick = def;
        for (AnimEntry* x = def; x; x = x->next.get()) {
            pick = x;
            if (x->root == object) break;
        }
        anim_reset(pick, object, 1);
        inst = anim_record_replay(&r);
        if (inst == nullptr) return;
    }
    // Tells restore_anims that this instance has been dealt with and must not be reset again.
    inst->flags |= kAnimRestoreStates;
    // Moves the instance from whatever state it is in now to the saved one; a case does nothing if
    // the state already fits. The cases that replay nothing put the record back into the log
    // themselves.
    switch (d[84]) {
        case kStateReady:
            if (inst->state != kStateReady) {
                // The invalid state is replaced before anim_reset is called; restore_anims takes
                // the same step in the same order.
                if (inst->state == kStateInvalid) inst->state = kStateEnded;
                anim_reset(inst, object, 1);
                qerr::report(256, kSrcSave, 489, "_qEffAnimReset");
                log_append(r);
            }
            break;
        case kStateRunning:
            if (!running(inst)) {
                anim_reset(inst, object, 1);
                anim_record_replay(&r);
                qerr::report(256, kSrcSave, 467, "qEffProcessActivationRecord");
            }
            break;
        case kStateEnded:
            if (inst->state != kStateEnded) {
                anim_stop(inst);
                // Set after anim_stop, so the saved state stands whatever state stopping left
                // behind.
                inst->state = kStateEnded;
                qerr::report(256, kSrcSave, 479, "Set anim_state = ANIM_STATE_EXECUTED");
                log_append(r);
            }
            break;
        case kStateInvalid:
            if (inst->state != kStateInvalid) {
                anim_stop(inst);
                inst->state = kStateInvalid;
                qerr::report(256, kSrcSave, 511, "Set anim_state = ANIM_STATE_INVALID");
                log_append(r);
            }
            break;
        case kStateInvalidRunning:
            if (inst->state == kStateInvalid) {
                inst->state = kStateEnded;
                anim_reset(inst, object, 1);
                anim_record_replay(&r);
                qerr::report(256, kSrcSave, 503, "qEffProcessActivationRecord");
            }
            break;
        default:
            break;
    }
    // Comes last so that the saved transforms win over changes made to the nodes by the resets and
    // replays above.
    put_back_states(d, length, 520, true);
}

void restore_running_anims(const char*, const void* data, std::uint32_t length) {
    if (data == nullptr || length < kRunningHeadSize) return;
    const auto* d = static_cast<const std::uint8_t*>(data);
    AnimTable& t = anim_table();
    const std::int32_t index = get<std::int32_t>(d, 0);
    if (index < 1 || index >= t.count()) return;
    if (!name_ok(d + 8)) return;
    AnimEntry* def = t.defs[static_cast<std::size_t>(index)].get();
    const char* saved_name = reinterpret_cast<const char*>(d + 8);
    // The table index is trusted only if the name still agrees; otherwise a changed table would
    // put the state into a different animation.
    if (std::strcmp(saved_name, def->name) != 0) {
        std::fprintf(stderr, "kv3: save: running animation %d was %s, now %s: not put back\n",
                     static_cast<int>(index), saved_name, def->name);
        return;
    }
    // Differs from the old game: the entry's sizes are held against its
    // counts before anything is put back.
    const std::size_t seqs = d[100], lights = d[101], sounds = d[102];
    // This first pass only measures. at never exceeds length, which keeps length - at from
    // wrapping, and nothing has been changed yet if an entry is turned away.
    std::size_t at = kRunningHeadSize;
    std::vector<std::size_t> seq_at;
    for (std::size_t i = 0; i < seqs; ++i) {
        if (length - at < kSequenceHeaderSize) return;
        const std::int32_t n = get<std::int32_t>(d, at + 60);
        seq_at.push_back(at);
        at += kSequenceHeaderSize;
        if (n > 0) {
            if (static_cast<std::size_t>(n) > length - at) return;
            at += static_cast<std::size_t>(n);
        }
        if (!name_ok(d + seq_at.back())) return;
    }
    // From here at stands on the first light. Two lights and one sound, for example, need 2 * 56 +
    // 60 = 172 bytes to be left.
    if (lights * kRunningLightSize + sounds * kRunningSoundSize > length - at) return;
    qcls::Node* root = anim_node_at(get<std::int32_t>(d, 40));
    AnimEntry* inst = def;
    if (get<std::int32_t>(d, 4) == 0) {
        // A chained copy: the copy on the saved root, else a new one there.
        inst = nullptr;
        for (AnimEntry* x = def->next.get(); x; x = x->next.get())
            if (x->root == root) {
                inst = x;
                break;
            }
        if (inst == nullptr && root) inst = anim_copy(def, root);
        if (inst == nullptr) return;
    } else if (root && root != def->root) {
        anim_bind_root(def, root);
    }
    inst->flags |= kAnimRestoreStates;
    inst->follow_source = anim_node_at(get<std::int32_t>(d, 44));
    std::memcpy(inst->source_offset, d + 48, 12);
    inst->follow_target = anim_node_at(get<std::int32_t>(d, 60));
    std::memcpy(inst->target_offset, d + 64, 12);
    // A state byte above the highest accepted value becomes kStateBroken instead of being stored
    // as it is.
    inst->state = d[76] <= kStateInvalidRunning ? d[76] : static_cast<std::uint8_t>(kStateBroken);
    inst->run_time = get<float>(d, 80);
    inst->current_health = get<float>(d, 84);
    std::memcpy(inst->direction, d + 88, 12);
    // Sequences are paired by position. Surplus saved ones are ignored, and surplus ones of the
    // instance keep what they have.
    const std::size_t use = seqs < inst->sequences.size() ? seqs : inst->sequences.size();
    for (std::size_t i = 0; i < use; ++i) {
        AnimSequence& s = inst->sequences[i];
        const std::uint8_t* h = d + seq_at[i];
        s.read_header(h);
        const std::int32_t n = get<std::int32_t>(h, 60);
        s.data.clear();
        if (n > 0) s.data.assign(h + kSequenceHeaderSize, h + kSequenceHeaderSize + n);
        const std::int32_t offset = get<std::int32_t>(h, 52);
        const char* reason = nullptr;
        // The saved data is checked like the file's.
        if (!anim_events_check(*inst, s.data, t.count(), &reason)) {
            s.data.clear();
            s.state = kSeqDone;
        }
        // Must follow the check: when that has emptied the data, any saved offset falls outside it
        // and current becomes -1.
        s.current = (offset >= 0 && static_cast<std::size_t>(offset) < s.data.size()) ? offset : -1;
    }
    for (std::size_t i = 0; i < lights; ++i) {
        const std::uint8_t* r = d + at + i * kRunningLightSize;
        // Lights that were not in the world when saved need nothing. Below, index 0 is passed over
        // just like a name that is not found.
        if (!get<std::uint32_t>(r, 36) || !name_ok(r)) continue;
        const int li = anim_light_index(inst, reinterpret_cast<const char*>(r));
        if (li <= 0) continue;
        AnimLight& l = inst->lights[static_cast<std::size_t>(li)];
        if (l.in_world || l.node == nullptr) continue;
        if (qcls::Node* parent = anim_node_at(get<std::int32_t>(r, 52))) qcls::node_add_child(parent, l.node);
        qcls::light_set_translate(l.node, get<float>(r, 40), get<float>(r, 44), get<float>(r, 48));
        // in_world is set only when the add reports 0, so a light that could not be added is not
        // marked as present.
        if (t.world && qcls::world_add_light(t.world, l.node) == 0) l.in_world = 1;
    }
    // Steps over the whole block of lights, including those skipped in the loop, to reach the
    // first sound.
    at += lights * kRunningLightSize;
    for (std::size_t i = 0; i < sounds; ++i) {
        const std::uint8_t* r = d + at + i * kRunningSoundSize;
        if (!get<std::uint32_t>(r, 36) || !name_ok(r)) continue;
        const int si = anim_sound_index(inst, reinterpret_cast<const char*>(r));
        if (si <= 0) continue;
        AnimLight& l = inst->dynamic_sounds[static_cast<std::size_t>(si)];
        if (l.in_world || l.node == nullptr) continue;
        if (qcls::Node* parent = anim_node_at(get<std::int32_t>(r, 56))) qcls::node_add_child(parent, l.node);
        if (get<std::uint32_t>(r, 40) & qcls::kSoundPositionSet)
            qcls::sound_set_position(l.node, get<float>(r, 44), get<float>(r, 48), get<float>(r, 52));
        if (t.world && qcls::world_add_sound(t.world, l.node) == 0) l.in_world = 1;
    }
    // Ties the node back to this instance and its frame action once the restored fields are in
    // place.
    if (inst->own_node) {
        inst->own_node->owner = inst;
        qcls::node_set_action_callback(inst->own_node, anim_frame_action);
    }
}

void restore_anims(const char*, const void* data, std::uint32_t length) {
    if (data == nullptr || length < kActivationHeadSize) return;
    const auto* d = static_cast<const std::uint8_t*>(data);
    AnimTable& t = anim_table();
    const std::int32_t index = get<std::int32_t>(d, 80);
    if (index < 1 || index >= t.count()) return;
    AnimEntry* def = t.defs[static_cast<std::size_t>(index)].get();
    // The earlier sections have already restored this definition, so the whole entry is dropped,
    // node states included.
    if (def->flags & kAnimRestoreStates) return;
    if (d[84] == kStateReady && def->state != kStateReady) {
        if (def->state == kStateInvalid) def->state = kStateEnded;
        anim_reset(def, def->root, 1);
        qerr::reportf(256, kSrcSave, 1042, "_qEffAnimReset: %s", def->name);
    }
    // Ends instances that are running now but that no earlier entry claimed. With copy A flagged
    // and copy B not, both running, only B is reset.
    for (AnimEntry* x = def; x; x = x->next.get()) {
        if ((x->flags & kAnimRestoreStates) || !running(x)) continue;
        anim_reset(x, x->root, 1);
        qerr::reportf(256, kSrcSave, 1048, "_qEffAnimReset: %s", x->name);
    }
    put_back_states(d, length, 1055, false);
}

}  // namespace qeff
