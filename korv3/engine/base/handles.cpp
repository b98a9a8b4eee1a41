#include "korv3/engine/base/handles.h"

#include <algorithm>
#include <vector>

#ifdef KORV3_HANDLES_SEE_FREED
#include <sanitizer/asan_interface.h>
#endif

namespace korv3 {

namespace {

// The list can hold one entry for each value above kLastNonHandle, and no more: the next place would
// wrap round to a value that names nothing or, later, to a handle already given.
constexpr std::size_t kMaxEntries = std::size_t{0xffffffffu} - kLastNonHandle;

// The tag of handles given untyped: no typed lookup can name this type.
struct UntypedObject;

}  // namespace

ObjectHandle HandleTable::live_handle(const void* object, HandleType type) const {
    const auto list = by_object_.find(object);
    if (list == by_object_.end()) return kNoHandle;
    for (const ObjectHandle handle : list->second) {
        if (entries_[handle - kFirstHandle].type == type) return handle;
    }
    return kNoHandle;
}

ObjectHandle HandleTable::give(void* object, HandleType type) {
    if (object == nullptr) return kNoHandle;
    if (const ObjectHandle handle = live_handle(object, type); handle != kNoHandle) return handle;
    // An object the link named first keeps that one handle: the first typed caller gives it its type.
    if (const ObjectHandle handle = live_handle(object, handle_type_of<UntypedObject>()); handle != kNoHandle) {
        entries_[handle - kFirstHandle].type = type;
        return handle;
    }
    // Differs from the old game: past the last 32-bit handle nothing more is given, rather than wrapping.
    if (entries_.size() >= kMaxEntries) return kNoHandle;
    const auto handle = static_cast<ObjectHandle>(kFirstHandle + entries_.size());
    entries_.push_back(Entry{object, type});
    by_object_[object].push_back(handle);
    return handle;
}

void* HandleTable::find(ObjectHandle handle, HandleType type) const {
    // A dropped entry holds null already.
    void* object = object_for_any_handle(handle);
    // Differs from the old game: a handle asked for as another type than it was given for names nothing;
    // nor does a handle given untyped, until typed code gives its object that type.
    return object != nullptr && entries_[handle - kFirstHandle].type == type ? object : nullptr;
}

void HandleTable::forget(ObjectHandle handle) {
    Entry& entry = entries_[handle - kFirstHandle];
    if (entry.object == nullptr) return;
    if (const auto list = by_object_.find(entry.object); list != by_object_.end()) {
        std::erase(list->second, handle);
        if (list->second.empty()) by_object_.erase(list);
    }
    entry.object = nullptr;
}

void HandleTable::drop(const void* object, HandleType type) {
    if (object == nullptr) return;
    if (const ObjectHandle handle = live_handle(object, type); handle != kNoHandle) forget(handle);
    if (const ObjectHandle handle = live_handle(object, handle_type_of<UntypedObject>()); handle != kNoHandle) {
        forget(handle);
    }
}

ObjectHandle HandleTable::handle_for_any(void* object) {
    if (object == nullptr) return kNoHandle;
    if (const auto list = by_object_.find(object); list != by_object_.end() && !list->second.empty()) {
        return list->second.front();
    }
    return give(object, handle_type_of<UntypedObject>());
}

void* HandleTable::object_for_any_handle(ObjectHandle handle) const {
    if (handle <= kLastNonHandle) return nullptr;
    const std::size_t index = handle - kFirstHandle;
    return index < entries_.size() ? entries_[index].object : nullptr;
}

void HandleTable::drop_all_handles(const void* object) {
    if (object == nullptr) return;
    const auto list = by_object_.find(object);
    if (list == by_object_.end()) return;
    // forget() edits the list; work from a copy.
    const std::vector<ObjectHandle> handles = list->second;
    for (const ObjectHandle handle : handles) forget(handle);
}

std::vector<HandleTable::StaleHandle> HandleTable::stale_handles() const {
    std::vector<StaleHandle> out;
#ifdef KORV3_HANDLES_SEE_FREED
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        // A live object's first byte is never poisoned; a freed one's is while ASan holds it back.
        if (entry.object == nullptr || __asan_address_is_poisoned(entry.object) == 0) continue;
        const auto name = type_names_.find(entry.type);
        out.push_back(StaleHandle{static_cast<ObjectHandle>(kFirstHandle + i),
                                  name != type_names_.end() ? name->second : std::string("untyped")});
    }
#endif
    return out;
}

#ifdef KORV3_HANDLES_SEE_FREED
void HandleTable::note_type_name(HandleType type, const char* spelling) {
    if (type_names_.contains(type)) return;
    // "... handle_type_spelling() [with T = korv3::ConfigItem]" (GCC) or "[T = korv3::ConfigItem]" (Clang).
    std::string name = spelling;
    if (const auto at = name.find("T = "); at != std::string::npos) name = name.substr(at + 4);
    if (!name.empty() && name.back() == ']') name.pop_back();
    if (const auto end = name.find(';'); end != std::string::npos) name.resize(end);
    type_names_.emplace(type, std::move(name));
}
#endif

}  // namespace korv3
