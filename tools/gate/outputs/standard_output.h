#pragma once
// Standard output, checked: the results are lost with a failed write, which
// must not end in exit 0 (a full disk, /dev/full, a closed pipe).
#include <string>

namespace orbelin_gate {

// The line and a newline, flushed at once so a reader or a stopped run sees
// whole lines. Throws OutputError when it cannot be written whole.
void printLine(const std::string& line);
// Flushes and checks what is still buffered (--help, --version). Throws OutputError.
void finishOutput();

}  // namespace orbelin_gate
