// The text gifinfo prints about a file.
#pragma once

#include "platform/frames/inspect.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace gifinfo {

/// "plays once", "loops forever" or "plays N times".
std::string loop_text(gif::LoopRule rule);

/// One line about a frame, without the line break.
std::string frame_line(const frames::FrameSummary& frame);

/// "ok", or "damaged: ..." / "error: ..." with the engine's sentence.
std::string status_line(const frames::Inspection& inspection);

/// The full report: file, screen, canvas, loop rule, frame count, frame lines, status.
void print_report(std::ostream& out, const std::string& file, const frames::Inspection& inspection);

/// The timing report: frame count, canvas, wall time, megapixels per second, peak memory.
void print_timing(std::ostream& out, const std::string& file, const frames::Inspection& inspection,
                  std::chrono::nanoseconds elapsed, std::optional<std::uint64_t> peak_bytes);

} // namespace gifinfo
