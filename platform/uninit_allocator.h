#pragma once
// An allocator whose resize leaves new elements as the memory holds them, for
// vectors of plain values each written before it is read: the pages of a
// large buffer a use never reaches are never written, nor faulted in.

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace platform {

template <class T>
struct UninitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <class U>
    UninitAllocator(const UninitAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

}  // namespace platform
