// The benchmark's GIF sets, generated with giflib's encoder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct SetSpec {
    std::string name;
    int width = 0, height = 0, frames = 0;
    /// optimised_shapes: video-like whole frames (benchgif::MovingShapes) rewritten by
    /// `gifsicle -O3`, which keeps of each frame the box of what changed, with the unchanged
    /// pixels in it transparent: the small keyed frames most GIFs on the web are.
    enum class Kind { full_noise, small_regions, still, optimised_shapes } kind = Kind::full_noise;
};

/// The sets; `scale_down` gives tiny versions for a smoke run.
std::vector<SetSpec> standard_sets(bool scale_down);

/// Whether the sets of `kind` can be made here (gifsicle for optimised_shapes).
bool can_write(SetSpec::Kind kind);

/// Writes the set as a GIF file; returns false with a message on stderr when giflib (or
/// gifsicle) fails.
bool write_set(const SetSpec& sample, const std::filesystem::path& path);

} // namespace bench
