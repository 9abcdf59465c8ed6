#pragma once
#include <cstddef>
#include <optional>

namespace orbelin_gate {

// Back to the start of the progress line and clear it, for a message.
constexpr const char* kClearLine = "\r\033[K";

// Redraws the progress line on stderr (for a terminal): a bar when the total is known.
void drawProgress(size_t finished, std::optional<size_t> total);
// Ends the progress line.
void endProgress();

}  // namespace orbelin_gate
