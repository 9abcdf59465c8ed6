#pragma once
// stderr during a run: a frame's lines, and the progress line under them on a terminal.
#include <cstddef>
#include <optional>
#include <string>

namespace orbelin_gate {

// Back to the start of the progress line and clear it, for a message.
constexpr const char* kClearLine = "\r\033[K";

// Redraws the progress line on stderr (for a terminal): a bar when the total is known.
void drawProgress(size_t finished, std::optional<size_t> total);
// Ends the progress line.
void endProgress();

// A frame's lines for stderr (each ending in a newline), each clearing the
// progress line first when `overProgress`.
void printFrameReport(const std::string& lines, bool overProgress);

}  // namespace orbelin_gate
