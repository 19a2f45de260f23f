// The benchmark's GIF sets, generated with giflib's encoder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct SetSpec {
    std::string name;
    int width = 0, height = 0, frames = 0;
    enum class Kind { full_noise, small_regions, still } kind = Kind::full_noise;
};

/// The sets; `scale_down` gives tiny versions for a smoke run.
std::vector<SetSpec> standard_sets(bool scale_down);

/// Writes the set as a GIF file; returns false with a message on stderr when giflib fails.
bool write_set(const SetSpec& sample, const std::filesystem::path& path);

} // namespace bench
