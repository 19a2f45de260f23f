// FrameBudget: the bytes of decoded frames that all animations of the process may hold together.
#pragma once

#include <cstddef>

namespace zoetrel {

/// One process-wide account for decoded frames, whatever their format: caches and read-ahead
/// buffers reserve what they hold and release it when they let go, so that several pictures,
/// or one hostile file, cannot make the viewer hold more than the limit.
class FrameBudget {
public:
    /// The limit; the default is 512 MiB.
    static std::size_t Limit();
    /// Applies to reservations from now on.
    static void SetLimit(std::size_t bytes);
    /// Takes `bytes` from the budget; false (and nothing taken) when they do not fit.
    static bool Reserve(std::size_t bytes);
    /// Gives back bytes taken by Reserve().
    static void Release(std::size_t bytes);
    /// Bytes held now.
    static std::size_t Used();
};

} // namespace zoetrel
