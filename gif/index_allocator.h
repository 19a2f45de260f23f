// IndexAllocator: memory for palette indices, which the decoder writes whole.
#pragma once

#include "gif/populate.h"

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace gif::detail {

/// A frame's indices: growing writes nothing, since the decoder writes every index it has and
/// what it lacks counts as missing; and large blocks come with their pages in place.
template <class T> struct IndexAllocator : std::allocator<T> {
    template <class U> struct rebind { using other = IndexAllocator<U>; };

    IndexAllocator() = default;
    template <class U> IndexAllocator(const IndexAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        T* block = std::allocator<T>::allocate(n);
        populate(block, n * sizeof(T));
        return block;
    }

    template <class U> void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args> void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

} // namespace gif::detail
