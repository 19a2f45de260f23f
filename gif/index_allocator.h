// IndexAllocator: memory for palette indices, which the decoder writes whole.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace gif::detail {

/// Puts the pages of `block` in place, as writing it would, at a cost per slice instead of a
/// fault per page; where the system cannot, they come as written.
void populate(void* block, std::size_t bytes) noexcept;

/// A frame's indices: growing writes nothing, since the decoder writes every index it has and
/// what it lacks counts as missing; and large blocks come with their pages in place. Taking a
/// page at its first write costs a fault for each 4 KiB, and for a 1080p frame those cost the
/// decoding thread more than decoding it.
template <class T> struct IndexAllocator : std::allocator<T> {
    static constexpr std::size_t kPopulatedBytes = std::size_t{1} << 20;

    template <class U> struct rebind { using other = IndexAllocator<U>; };

    IndexAllocator() = default;
    template <class U> IndexAllocator(const IndexAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        T* block = std::allocator<T>::allocate(n);
        if (n >= kPopulatedBytes / sizeof(T))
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
