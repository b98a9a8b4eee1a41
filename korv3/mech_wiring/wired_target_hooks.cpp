// The target code's hooks over the engine link.

#include "korv3/mech_wiring/wired_target_hooks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qtwod/image.h"
#include "draxel/qutil/fill_by_hand.h"
#include "korv3/ai/lance_orders.h"
#include "korv3/ai/sensor_hooks.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/target_hooks.h"
#include "korv3/ai/target_record.h"
#include "korv3/ai/targets.h"
#include "korv3/ai/valve.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/old_globals.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/mission/mission_effects.h"
#include "korv3/weapon/shot.h"

namespace korv3 {

namespace {

constexpr std::size_t kReportMost = 512;
constexpr std::int32_t kNamedList = 6;

std::FILE* g_report_out = nullptr;

void* object_of(std::uint32_t handle) {
    const EngineLink& link = game_link();
    if (handle == 0 || link.engine == nullptr || link.object_for_handle == nullptr) return nullptr;
    return link.object_for_handle(link.engine, handle);
}

qcls::Node* node_of(std::uint32_t handle) {
    return static_cast<qcls::Node*>(object_of(handle));
}

std::uint32_t handle_of(void* object) {
    const EngineLink& link = game_link();
    if (object == nullptr || link.engine == nullptr || link.handle_for == nullptr) return 0;
    return link.handle_for(link.engine, object);
}

// An effect animation of the table that the handle names; the handle's object
// is looked for among the table's entries, never followed on its own.
qeff::AnimEntry* animation_of(std::uint32_t handle) {
    void* object = object_of(handle);
    if (object == nullptr) return nullptr;
    for (const auto& entry : qeff::anim_table().defs)
        if (entry.get() == object) return entry.get();
    return nullptr;
}

// A live target of the target list at that address; the owner of a hit
// callback or an animation link is looked for there, never followed on its own.
ai::Target* live_target(void* object) {
    if (object == nullptr) return nullptr;
    for (ai::Target* target : ai::target_list())
        if (target == object) return target;
    return nullptr;
}

// A live target of the target list that the handle names.
ai::Target* target_of(std::uint32_t handle) {
    return live_target(object_of(handle));
}

std::uint32_t owner_kind(const ai::Target& target) {
    return (static_cast<std::uint32_t>(target.list_kind) + 1u) * 0x200000u;
}

// The name of what a report's handle names: a target of the target list or
// an effect animation of the table. The object is looked for among those,
// never read as whatever its memory holds; anything else names nothing.
const char* reported_name(std::uint32_t handle) {
    void* object = object_of(handle);
    if (object == nullptr) return nullptr;
    if (const ai::Target* target = target_of(handle); target != nullptr) return target->name.c_str();
    if (const qeff::AnimEntry* entry = animation_of(handle); entry != nullptr) return entry->name;
    return nullptr;
}

ai::RecordFile& records_file(bool traps) {
    return traps ? ai::traps_file() : ai::targets_file();
}

// The target records' two hit callbacks, which the target code names by the
// old program's addresses: a shot's damage and a collision's on the target
// that owns the block entry.
std::int32_t target_weapons_hit(void* owner, WeaponDefinition*, HitRecord*, float damage) {
    ai::Target* target = live_target(owner);
    return target != nullptr ? ai::target_apply_weapon_damage(target, damage) : 0;
}
void target_collide_hit(void* owner, float damage) {
    if (ai::Target* target = live_target(owner); target != nullptr)
        (void)ai::target_apply_collide_damage(target, damage);
}

WeaponsHitCallback weapons_callback_at(std::uint32_t address) {
    return address == ai::kTargetWeaponsCallback ? &target_weapons_hit : nullptr;
}
CollideCallback collide_callback_at(std::uint32_t address) {
    return address == ai::kTargetCollideCallback ? &target_collide_hit : nullptr;
}

// A linked animation's events reach the target whose handle it keeps, while
// that handle names a live target; the owner is kept by its handle so that an
// event after the target is gone finds nothing.
void target_animation_event(qeff::AnimEntry*, void* owner, std::int32_t id) {
    const auto handle = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(owner));
    if (ai::Target* target = target_of(handle); target != nullptr) ai::target_event(target, id);
}
void* link_word(std::uint32_t handle) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle));
}

class WiredTargetHooks final : public ai::TargetHooks {
public:
    ~WiredTargetHooks() override { free_records(); }

    void free_records() {
        for (auto& record : records) {
            if (record != nullptr) record->free_list();
            record.reset();
        }
    }

    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        const EngineLink& link = game_link();
        return link.engine != nullptr && link.unported != nullptr ? link.unported(link.engine, name, args)
                                                                  : 0;
    }
    // The own team mask of the record the sensors give for the handle.
    std::uint32_t own_team_mask(std::uint32_t h, std::uint32_t, std::uint32_t) override {
        const ai::AiTarget* record = h != 0 ? ai::sensor_hooks()->ai_target(h) : nullptr;
        return record != nullptr ? record->side : 0u;
    }
    std::uint32_t seen_entity(std::uint32_t h) override { return h; }
    std::uint32_t vehicle_entity(std::uint32_t h) override { return h; }
    std::uint32_t mech_entity(std::uint32_t h) override {
        return is_mech(static_cast<const VehicleRecord*>(object_of(h))) ? h : 0;
    }
    std::int32_t self_query(std::uint32_t) override { return 0; }
    bool game_running() override { return game_record() != 0; }
    std::uint32_t player_vehicle_handle() override { return ::korv3::player_vehicle_handle(game_link()); }
    std::int32_t game_mode() override { return engine_mode(); }
    void teams_changed() override { sensor_flag_clear(); }

    void open_records(bool traps) override {
        auto fresh = std::make_unique<ai::TargetRecord>();
        std::unique_ptr<ai::TargetRecord>& slot = records[traps ? 1 : 0];
        if (slot != nullptr) slot->free_list();
        slot = std::move(fresh);
        (void)records_file(traps).acquire();
    }
    std::int32_t record_count(bool traps) override { return records_file(traps).entry_count(); }
    ai::TargetRecord* read_record(bool traps, std::int32_t index, const char** name) override {
        ai::TargetRecord* record = records[traps ? 1 : 0].get();
        if (record == nullptr) return nullptr;
        const char* entry_name = nullptr;
        const qrdr::Node* value = records_file(traps).entry_node(index, &entry_name);
        if (name != nullptr) *name = entry_name;
        return ai::read_target_record(record, value, entry_name);
    }
    void close_records(bool traps) override {
        records_file(traps).release();
        std::unique_ptr<ai::TargetRecord>& slot = records[traps ? 1 : 0];
        if (slot != nullptr) slot->free_list();
        slot.reset();
    }

    std::uint32_t handle_for(void* object) override { return handle_of(object); }

    // Starting a search finds no node; the next calls walk the matches. The
    // scene's search keeps the text's address, so the text is kept here.
    std::uint32_t start_node_search(const char* name, bool prefix) override {
        search_text = name != nullptr ? name : "";
        if (prefix)
            (void)qcls::list_next_matching(search_text.data(), kNamedList, &starts_with_search);
        else
            (void)qcls::list_next_named(search_text.c_str(), kNamedList);
        return 0;
    }
    std::uint32_t next_search_node(bool prefix) override {
        qcls::Node* node = prefix ? qcls::list_next_matching(nullptr, kNamedList, &starts_with_search)
                                  : qcls::list_next_named(nullptr, kNamedList);
        return handle_of(node);
    }

    std::int32_t node_extent(std::uint32_t h, float* extent) override {
        qcls::Node* node = node_of(h);
        if (node == nullptr || node->class_data == nullptr) return 5;
        if (extent != nullptr) std::memcpy(extent, node->node_bbox, sizeof node->node_bbox);
        return (node->flags & 0x1u) != 0 ? 0 : 1;
    }

    // The target code's markers: 2D images of its own, deleted only through
    // this set, so a handle of anything else is never deleted as one.
    std::uint32_t load_image(const char* name) override {
        auto* image = new qtwod::Image(name, 0, 0, true);
        images.push_back(image);
        return handle_of(image);
    }
    void delete_object(std::uint32_t h) override {
        void* object = object_of(h);
        const auto it = std::find(images.begin(), images.end(), object);
        if (object == nullptr || it == images.end()) return;
        images.erase(it);
        const EngineLink& link = game_link();
        if (link.drop_handle != nullptr) link.drop_handle(link.engine, object);
        delete static_cast<qtwod::Image*>(object);
    }

    float animation_health(std::uint32_t animation) override {
        const qeff::AnimEntry* entry = animation_of(animation);
        return entry != nullptr ? entry->current_health : 0.0f;
    }
    float animation_full_health(std::uint32_t animation) override {
        const qeff::AnimEntry* entry = animation_of(animation);
        return entry != nullptr ? entry->health : 0.0f;
    }
    // The entry that runs on the object, by the first characters of its name;
    // entry 0 is never one, and a broken entry is free.
    std::uint32_t find_animation(const char* name, std::int32_t length, std::uint32_t h) override {
        qcls::Node* node = node_of(h);
        if (node == nullptr || name == nullptr || length <= 0) return 0;
        const auto& defs = qeff::anim_table().defs;
        const auto count = static_cast<std::size_t>(length);
        for (std::size_t i = 1; i < defs.size(); ++i) {
            qeff::AnimEntry* entry = defs[i].get();
            if (entry == nullptr || entry->state == qeff::kStateBroken || entry->root != node) continue;
            if (std::strncmp(entry->name, name, count) == 0) return handle_of(entry);
        }
        return 0;
    }
    std::uint32_t animation_node_handle(std::uint32_t animation) override {
        const qeff::AnimEntry* entry = animation_of(animation);
        return entry != nullptr && entry->state != qeff::kStateBroken ? handle_of(entry->root) : 0;
    }
    std::uint32_t animation_node2_handle(std::uint32_t animation) override {
        const qeff::AnimEntry* entry = animation_of(animation);
        return entry != nullptr && entry->state != qeff::kStateBroken ? handle_of(entry->anim_root) : 0;
    }
    void play_animation(std::uint32_t animation) override {
        if (qeff::AnimEntry* entry = animation_of(animation); entry != nullptr)
            (void)qeff::anim_play_dir(entry, nullptr, 0.0f, 0.0f, 0.0f);
    }

    // A target's marks on its object's nodes: kind 0x200000 for a target of
    // the targets file, 0x400000 for a trap (its list kind + 1, times 0x200000).
    void clear_node_owner(std::uint32_t node_h, std::uint32_t owner_h) override {
        ai::Target* owner = target_of(owner_h);
        if (owner != nullptr) qcls::node_tree_clear_owner(node_of(node_h), owner, owner_kind(*owner), 0);
    }
    void set_node_owner(std::uint32_t node_h, std::uint32_t owner_h) override {
        ai::Target* owner = target_of(owner_h);
        if (owner != nullptr) qcls::node_tree_set_owner(node_of(node_h), owner, owner_kind(*owner), 0);
    }
    // The target's aimed and centre nodes below its object; a node not found
    // is the object itself.
    void marker_nodes(std::uint32_t, std::uint32_t h, std::uint32_t, const char* centroid_name,
                      const char* target_name, std::uint32_t* target_out,
                      std::uint32_t* centroid_out) override {
        std::uint32_t target = 0;
        std::uint32_t centroid = 0;
        if (qcls::Node* model = node_of(h); model != nullptr) {
            const TargetNodes nodes = find_target_nodes(model, centroid_name, target_name);
            target = nodes.target != nullptr ? handle_of(nodes.target) : h;
            centroid = nodes.centroid != nullptr ? handle_of(nodes.centroid) : h;
        }
        if (target_out != nullptr) *target_out = target;
        if (centroid_out != nullptr) *centroid_out = centroid;
    }

    // The via links: an animation reached through a target, its events going
    // to that target. An animation has one link at most.
    void via_clear(std::uint32_t h) override {
        if (h == 0) return;
        for (const auto& def : qeff::anim_table().defs)
            for (qeff::AnimEntry* entry = def.get(); entry != nullptr; entry = entry->next.get()) {
                if (entry->owner_callback != &target_animation_event) continue;
                if (entry->owner_data == link_word(h) || handle_of(entry) == h)
                    qeff::anim_set_owner(entry, nullptr, nullptr);
            }
    }
    bool via_link(std::uint32_t a, std::uint32_t b, std::uint32_t) override {
        qeff::AnimEntry* entry = b != 0 ? animation_of(b) : nullptr;
        if (entry == nullptr) return false;
        if (entry->owner_callback != nullptr &&
            (entry->owner_callback != &target_animation_event || entry->owner_data != link_word(a)))
            return false;
        qeff::anim_set_owner(entry, &target_animation_event, link_word(a));
        return true;
    }

    // The hit-callback blocks, by handle. A block handle is one that slot 31
    // gave out, and it names its block only while the node it came from
    // still holds that block: a block that was cleared is never written.
    std::uint32_t hit_block_handle(std::uint32_t node_h, std::uint32_t, std::uint32_t) override {
        qcls::Node* node = node_of(node_h);
        const BlockWord block = hit_block_of(node);
        if (block.kind != BlockWord::Kind::block) return 0;
        const std::uint32_t h = handle_of(block.block);
        if (h != 0) block_nodes[h] = node_h;
        return h;
    }
    std::uint32_t hit_block_word(std::uint32_t block_h, std::int32_t word) override {
        const HitBlock* block = block_of(block_h);
        if (block == nullptr) return 0;
        switch (word) {
            case 0:
                return handle_of(block->weapons_owner);
            case 2:
                return handle_of(block->collide_owner);
            case 1: {
                const WeaponsHitCallback callback = block->weapons_callback;
                if (callback == nullptr) return 0;
                if (callback == &target_weapons_hit) return ai::kTargetWeaponsCallback;
                if (callback == &anim_weapons_hit) return ai::kAnimWeaponsCallback;
                return handle_of(reinterpret_cast<void*>(callback));
            }
            case 3: {
                const CollideCallback callback = block->collide_callback;
                if (callback == nullptr) return 0;
                if (callback == &target_collide_hit) return ai::kTargetCollideCallback;
                if (callback == &anim_collide_hit) return ai::kAnimCollideCallback;
                return handle_of(reinterpret_cast<void*>(callback));
            }
            default:
                return 0;
        }
    }
    // The weapons entry takes only the target weapons callback and the collide
    // entry only the collide one; any other value leaves the entry without one.
    // Differs from the old game: a callback is never stored where it would be called with the other kind's arguments.
    void set_hit_block_word(std::uint32_t block_h, std::int32_t word, std::uint32_t value) override {
        HitBlock* block = block_of(block_h);
        if (block == nullptr) return;
        switch (word) {
            case 0:
                block->weapons_owner = object_of(value);
                break;
            case 1:
                block->weapons_callback = weapons_callback_at(value);
                break;
            case 2:
                block->collide_owner = object_of(value);
                break;
            case 3:
                block->collide_callback = collide_callback_at(value);
                break;
            default:
                break;
        }
    }
    bool has_own_hit_block(std::uint32_t node_h, std::uint32_t, std::uint32_t) override {
        qcls::Node* node = node_of(node_h);
        const BlockWord block = hit_block_of(node);
        return block.kind == BlockWord::Kind::block && hit_block_unshared(node, block);
    }
    std::int32_t attach_hit_callback(std::uint32_t object_h, std::uint32_t node_h,
                                     std::uint32_t address) override {
        return attach(object_h, node_h, address, true);
    }
    std::int32_t attach_hit_callback_quiet(std::uint32_t object_h, std::uint32_t node_h,
                                           std::uint32_t address) override {
        return attach(object_h, node_h, address, false);
    }
    // The hit being delivered: the target is destroyed, or its health left.
    void hit_handled() override { report_destroyed(1, nullptr); }
    void set_hit_damage(float value) override { projectile_state().health_fraction = value; }

    void clear_hit_block(std::uint32_t h) override {
        if (qcls::Node* node = node_of(h); node != nullptr) (void)clear_hit_callbacks(node);
    }
    void set_valve(ai::Valve* valve, std::int32_t value) override {
        if (valve != nullptr) valve->set(value);
    }
    void translate_object(std::uint32_t h, const float* point) override {
        qcls::Node* node = node_of(h);
        if (node != nullptr && point != nullptr)
            (void)qcls::object3d_translate(node, point[0], point[1], point[2]);
    }

    void report(std::int32_t line, const char* format, std::uint32_t a, std::uint32_t b) override {
        const std::string text = target_report_line(line, format, reported_name(a), reported_name(b));
        std::fputs(text.c_str(), g_report_out != nullptr ? g_report_out : stderr);
    }

    std::unique_ptr<ai::TargetRecord> records[2];
    std::string search_text;
    std::vector<qtwod::Image*> images;
    // The node each block handle was taken from.
    std::unordered_map<std::uint32_t, std::uint32_t> block_nodes;

private:
    HitBlock* block_of(std::uint32_t block_h) {
        const auto it = block_h != 0 ? block_nodes.find(block_h) : block_nodes.end();
        if (it == block_nodes.end()) return nullptr;
        const BlockWord held = hit_block_of(node_of(it->second));
        if (held.kind != BlockWord::Kind::block || held.block != object_of(block_h)) {
            block_nodes.erase(it);
            return nullptr;
        }
        return held.block;
    }
    // The entry of the callback's kind gets it, with the object as owner; an
    // address of no target-record callback attaches nothing.
    static std::int32_t attach(std::uint32_t object_h, std::uint32_t node_h, std::uint32_t address,
                               bool notify) {
        void* owner = object_of(object_h);
        qcls::Node* node = node_of(node_h);
        if (node == nullptr) return 0;
        if (const WeaponsHitCallback weapons = weapons_callback_at(address); weapons != nullptr)
            return set_hit_callback_notify(owner, node, weapons, notify);
        const CollideCallback collide = collide_callback_at(address);
        if (collide == nullptr) return 0;
        const std::int32_t r = set_collide_callback(owner, node, collide);
        if (r != 0 && notify) hit_target_notify(node);
        return r;
    }

    static std::uint32_t game_record() {
        const EngineLink& link = game_link();
        if (link.engine == nullptr) return 0;
        if (link.current_game != nullptr) return link.current_game(link.engine);
        return link.old_read != nullptr ? link.old_read(link.engine, kOldMissionStartWord) : 0;
    }
    static int starts_with_search(qcls::Node* node);
};

WiredTargetHooks g_targets;

int WiredTargetHooks::starts_with_search(qcls::Node* node) {
    const std::string& text = g_targets.search_text;
    return node != nullptr && std::strncmp(node->name, text.c_str(), text.size()) == 0 ? 1 : 0;
}

}  // namespace

std::string target_report_line(std::int32_t line, const char* format, const char* a, const char* b) {
    // Differs from the old game: the caller's format is filled by hand ("%s" only), never by printf.
    // A handle's name comes from the target list or the effect table, "?" for anything else.
    const std::string text = qutil::fill_by_hand(format, {a != nullptr ? a : "?", b != nullptr ? b : "?"},
                                                 std::nullopt, kReportMost - 1);
    return "kv3: report 0x200 QAiTarget.cpp:" + std::to_string(line) + " " + text + "\n";
}

void set_target_report_stream(std::FILE* out) {
    g_report_out = out;
}

void wire_target_hooks(const EngineLink* link) {
    if (link != nullptr) {
        ai::set_target_hooks(&g_targets);
        return;
    }
    // The record slots live as long as the program, as the target code's
    // open files may outlast a facade.
    if (ai::target_hooks() == &g_targets) ai::set_target_hooks(nullptr);
}

}  // namespace korv3
