// One full decode and composite of every frame of a GIF held in memory, by each decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct RunResult {
    std::uint64_t frames = 0;
    std::uint64_t canvas_pixels = 0; ///< frames × canvas width × height
    std::uint64_t checksum = 0;      ///< keeps the work from being optimised away
    bool ok = true;
};

struct Peer {
    std::string name;  ///< what run_peer() and `--one` take
    std::string label; ///< what the printout says
    bool ours = false;
};

/// Our engine on one thread ("ours"), on `threads` decoding threads when that is above 1
/// ("ours:N"), then "giflib", "qt" and "gdk-pixbuf".
std::vector<Peer> peers(unsigned threads);

/// The engine's decoding threads for this machine, as gifinfo and the viewer choose them.
unsigned default_threads();

/// Loads the peer's code (plugins, modules) on a tiny picture so that start-up is not timed.
void warm_up(const std::string& peer);

/// Decodes and composites every frame. `frames` is the frame count, for peers that cannot tell.
/// Stops after the frame (at least one) that passes `budget_seconds` (0: no limit): some peers
/// are very slow on some sets.
RunResult run_peer(const std::string& peer, const std::vector<std::uint8_t>& bytes,
                   std::uint64_t frames, double budget_seconds = 0);

} // namespace bench
