// ZeroedAllocator: vector memory that comes zeroed from the system rather than by writing it.
#pragma once

#include "gif/populate.h"

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace gif::detail {

/// For a canvas of hundreds of megabytes: calloc takes large blocks straight from the system as
/// zero pages, so a new canvas costs nothing until it is drawn on, where writing zeros first
/// would cost a pass over all of it. Value-initialising an element writes nothing, so only a
/// vector grown from no memory at all (or after swapping its memory away) reads as zeros.
/// A copy of such a vector is written whole at once instead (a snapshot of a canvas): its block
/// comes with its pages in place.
template <class T> struct ZeroedAllocator {
    using value_type = T;
    using is_always_equal = std::true_type; ///< the same free() whatever the block was for

    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>& other) noexcept : for_copy(other.for_copy) {}

    ZeroedAllocator select_on_container_copy_construction() const noexcept {
        ZeroedAllocator copy;
        copy.for_copy = true;
        return copy;
    }

    T* allocate(std::size_t n) {
        void* memory = std::calloc(n, sizeof(T));
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        if (for_copy) {
            populate(memory, n * sizeof(T));
        }
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t) noexcept { std::free(memory); }

    template <class U> void construct(U*) noexcept {}
    template <class U, class... Args> void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }

    template <class U> bool operator==(const ZeroedAllocator<U>&) const noexcept { return true; }

    /// Made by copying a vector, whose blocks are written whole as soon as they are taken (the
    /// flag stays with that vector: a block it takes later comes in place too, and zeroed).
    bool for_copy = false;
};

} // namespace gif::detail
