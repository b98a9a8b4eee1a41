#pragma once
// Object handles: the 32-bit numbers by which the game logic names engine objects (models, sounds,
// interpreter instances, pilots, vehicles ...) across the engine's operations. The old program named
// objects by their 32-bit addresses; a pointer of this program does not fit in 32 bits and is never cut
// down to them: each object is given a place in a list instead, and its handle is 0x100001 plus that
// place. Places are never reused, so a handle once given never names another object.
//
// Every handle is typed: it records the type through which the object was given its handle, and it
// resolves only through that same type. A handle of a dropped object, a handle that was never given and
// a handle asked for as another type all resolve to null. The game logic's link, which names objects by
// address as the old program did, also gets untyped handles: see handle_for_any.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace korv3 {

using ObjectHandle = std::uint32_t;

// 0 names no object, nor does any value up to kLastNonHandle; the first handle ever given is kFirstHandle.
inline constexpr ObjectHandle kNoHandle = 0;
inline constexpr ObjectHandle kLastNonHandle = 0x100000;
inline constexpr ObjectHandle kFirstHandle = 0x100001;

namespace detail {
// One writable byte per type; its address is the type's tag. Writable so that no linker can fold the
// tags of two types into one; it works with types that are only declared.
template <class T>
inline char handle_type_anchor = 0;
}  // namespace detail

struct EntityRecord;
struct VehicleRecord;

namespace detail {
// The type a handle is given and resolved as. A mech is an entity record to the AI and a vehicle
// record to the engine: both name it by one handle, recorded as the base, and a lookup as the
// derived type checks the object's dynamic type.
template <class T>
struct HandleKind {
    using type = T;
};
template <>
struct HandleKind<VehicleRecord> {
    using type = EntityRecord;
};
template <class T>
using handle_kind_t = typename HandleKind<std::remove_cv_t<T>>::type;
}  // namespace detail

// The tag of a type as the handle table records it (const and volatile do not count).
using HandleType = const void*;

template <class T>
HandleType handle_type_of() {
    return &detail::handle_type_anchor<std::remove_cv_t<T>>;
}

// Whether this build can tell freed memory from live (the address sanitizer's shadow memory).
#if defined(__SANITIZE_ADDRESS__)
#define KORV3_HANDLES_SEE_FREED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORV3_HANDLES_SEE_FREED 1
#endif
#endif

namespace detail {
// The type's name as the compiler spells it in this function's name; works with declared types too.
template <class T>
const char* handle_type_spelling() {
    return __PRETTY_FUNCTION__;
}
}  // namespace detail

// The object list and the map from object to handle, held by the engine for its whole life. Handles are
// not valid across two tables. Not copied: a copy would give the same handles twice.
class HandleTable {
public:
    HandleTable() = default;
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // The handle of the object as a T; null gives kNoHandle. The same object asked for as the same type
    // gets the same handle again; anything else gets the next handle. The object is named through a
    // non-const pointer because whoever resolves the handle may change it. When all 32-bit handles have
    // been given (some four thousand million objects), a new object gets kNoHandle.
    template <class T>
    ObjectHandle handle_for(T* object) {
        static_assert(std::is_object_v<T>, "a handle names an object of a known type");
        static_assert(std::is_same_v<T, std::remove_cv_t<T>>, "a handle names an object that may be changed");
        using Kind = detail::handle_kind_t<T>;
#ifdef KORV3_HANDLES_SEE_FREED
        note_type_name(handle_type_of<Kind>(), detail::handle_type_spelling<Kind>());
#endif
        return give(static_cast<void*>(static_cast<Kind*>(object)), handle_type_of<Kind>());
    }

    // The object that the handle names, when it was given for a T and not dropped since; else null.
    template <class T>
    T* object_for_handle(ObjectHandle handle) const {
        static_assert(std::is_object_v<T>, "a handle names an object of a known type");
        using Kind = detail::handle_kind_t<T>;
        if constexpr (std::is_same_v<Kind, std::remove_cv_t<T>>) {
            return static_cast<T*>(find(handle, handle_type_of<T>()));
        } else {
            return dynamic_cast<T*>(static_cast<Kind*>(find(handle, handle_type_of<Kind>())));
        }
    }

    // Forgets the object's handle as a T, if it has one: the old handle resolves to null from now on,
    // and a later handle_for of the same object gives a new handle. The code that deletes an object
    // calls this before the memory can hold another object; so an untyped handle of the same address
    // is forgotten with it, lest it name whatever is made there next.
    template <class T>
    void drop_handle(const T* object) {
        static_assert(std::is_object_v<T>, "a handle names an object of a known type");
        using Kind = detail::handle_kind_t<T>;
        drop(static_cast<const void*>(static_cast<const Kind*>(object)), handle_type_of<Kind>());
    }

    // ---- Untyped use. The game logic's engine link names objects as the old program did, by an
    // address of no known type. These look past the types: they serve only that link, whose callers
    // know from the operation what the handle names.

    // A live handle the object already has, whatever its type (the first given); else a new untyped
    // handle. Null gives kNoHandle. An untyped handle resolves through no typed lookup until the first
    // typed handle_for of its object, which answers that same handle and gives it the type.
    ObjectHandle handle_for_any(void* object);
    // The object of a live handle, whatever type it was given for; else null.
    void* object_for_any_handle(ObjectHandle handle) const;
    // Forgets every handle of the object, whatever their types.
    void drop_all_handles(const void* object);

    // How many handles have been given, dropped ones included; the last one given is
    // kFirstHandle + given() - 1.
    std::size_t given() const { return entries_.size(); }

    // A live handle whose object's memory has been freed: the code that freed it did not drop it.
    struct StaleHandle {
        ObjectHandle handle;
        std::string type;  // "untyped" for a handle only the link gave
    };
    // Every such handle, in the order given. Only a build with the address sanitizer can tell freed
    // memory (while it is held back from reuse); any other build answers none.
    std::vector<StaleHandle> stale_handles() const;

private:
    struct Entry {
        void* object;  // null once dropped
        HandleType type;
    };
    ObjectHandle give(void* object, HandleType type);
    void* find(ObjectHandle handle, HandleType type) const;
    void drop(const void* object, HandleType type);

    // The object's live handle of that type; kNoHandle when it has none.
    ObjectHandle live_handle(const void* object, HandleType type) const;
    void forget(ObjectHandle handle);

#ifdef KORV3_HANDLES_SEE_FREED
    void note_type_name(HandleType type, const char* spelling);
    std::unordered_map<HandleType, std::string> type_names_;
#endif

    std::vector<Entry> entries_;
    // The live handles of each object, of every type, in the order given (an object has one or two).
    std::unordered_map<const void*, std::vector<ObjectHandle>> by_object_;
};

}  // namespace korv3
