// An animation player on a clock the test sets: ticks run when the test says, at the time it says.
#pragma once

#include <QString>
#include <cstdint>

/// `Image` is TGIFImage or a kind derived from it. The clock is set before the file is loaded,
/// so reading times are measured on it too.
template <class Image> struct PlayerOnTestClock {
    std::int64_t now = 0;
    Image image;

    explicit PlayerOnTestClock(const QString& path) {
        image.SetClockForTesting([this] { return now; });
        image.LoadFromFile(path);
    }
    /// Moves the clock to `us` and runs the timer's work.
    void At(std::int64_t us) {
        now = us;
        image.TickForTesting();
    }
};
