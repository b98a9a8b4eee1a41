#include "korv3/engine/handles.h"

#include <functional>

namespace korv3 {

namespace {

// The list can hold one entry for each value above kLastNonHandle, and no more: the next place would
// wrap round to a value that names nothing or, later, to a handle already given.
constexpr std::size_t kMaxEntries = std::size_t{0xffffffffu} - kLastNonHandle;

}  // namespace

std::size_t HandleTable::KeyHash::operator()(const Key& key) const {
    const std::size_t a = std::hash<const void*>{}(key.object);
    const std::size_t b = std::hash<const void*>{}(key.type);
    return a ^ (b + std::size_t{0x9e3779b9u} + (a << 6) + (a >> 2));
}

ObjectHandle HandleTable::give(void* object, HandleType type) {
    if (object == nullptr) return kNoHandle;
    const Key key{object, type};
    if (const auto found = handles_.find(key); found != handles_.end()) return found->second;
    // Differs from the old game: past the last 32-bit handle nothing more is given, rather than wrapping.
    if (entries_.size() >= kMaxEntries) return kNoHandle;
    const auto handle = static_cast<ObjectHandle>(kFirstHandle + entries_.size());
    entries_.push_back(Entry{object, type});
    handles_.emplace(key, handle);
    return handle;
}

void* HandleTable::find(ObjectHandle handle, HandleType type) const {
    if (handle <= kLastNonHandle) return nullptr;
    const std::size_t index = handle - kFirstHandle;
    if (index >= entries_.size()) return nullptr;
    const Entry& entry = entries_[index];
    // A dropped entry holds null already.
    // Differs from the old game: a handle asked for as another type than it was given for names nothing.
    if (entry.type != type) return nullptr;
    return entry.object;
}

void HandleTable::drop(const void* object, HandleType type) {
    if (object == nullptr) return;
    const auto found = handles_.find(Key{object, type});
    if (found == handles_.end()) return;
    entries_[found->second - kFirstHandle].object = nullptr;
    handles_.erase(found);
}

}  // namespace korv3
