// Where the rows of an interlaced frame land: shared by the decoder and the compositor.
#pragma once

#include <cstdint>

namespace gif::detail {

/// Row in display order of the row stored at `stored` in an interlaced frame of `height` rows.
constexpr std::uint32_t interlaced_row(std::uint32_t stored, std::uint32_t height) {
    const std::uint32_t pass1 = (height + 7) / 8;
    if (stored < pass1) {
        return stored * 8;
    }
    stored -= pass1;
    const std::uint32_t pass2 = (height + 3) / 8;
    if (stored < pass2) {
        return 4 + stored * 8;
    }
    stored -= pass2;
    const std::uint32_t pass3 = (height + 1) / 4;
    if (stored < pass3) {
        return 2 + stored * 4;
    }
    stored -= pass3;
    return 1 + stored * 2;
}

/// Where the row shown at `row` of an interlaced frame of `height` rows is stored: the inverse
/// of interlaced_row().
constexpr std::uint32_t interlaced_stored(std::uint32_t row, std::uint32_t height) {
    const std::uint32_t pass1 = (height + 7) / 8;
    const std::uint32_t pass2 = (height + 3) / 8;
    const std::uint32_t pass3 = (height + 1) / 4;
    if (row % 8 == 0) {
        return row / 8;
    }
    if (row % 8 == 4) {
        return pass1 + row / 8;
    }
    if (row % 4 == 2) {
        return pass1 + pass2 + row / 4;
    }
    return pass1 + pass2 + pass3 + row / 2;
}

} // namespace gif::detail
