// ZeroedAllocator: vector memory that comes zeroed from the system rather than by writing it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace gif::detail {

/// For a canvas of hundreds of megabytes: calloc takes large blocks straight from the system as
/// zero pages, so a new canvas costs nothing until it is drawn on, where writing zeros first
/// would cost a pass over all of it. Value-initialising an element writes nothing, so only a
/// vector grown from no memory at all (or after swapping its memory away) reads as zeros.
template <class T> struct ZeroedAllocator {
    using value_type = T;

    ZeroedAllocator() = default;
    template <class U> ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        void* memory = std::calloc(n, sizeof(T));
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t) noexcept { std::free(memory); }

    template <class U> void construct(U*) noexcept {}
    template <class U, class... Args> void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }

    template <class U> bool operator==(const ZeroedAllocator<U>&) const noexcept { return true; }
};

} // namespace gif::detail
