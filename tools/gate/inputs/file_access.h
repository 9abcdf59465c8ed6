#pragma once
#include <string>

namespace orbelin_gate {

// A whole text file (structures, JSON Lines, a batch list), read in pieces
// and refused as soon as it passes the JSON size limit (--max-json-mb) or
// shows a NUL byte, which no text holds: /dev/zero ends at its first byte.
// InputError naming the file and the reason when it cannot be read.
std::string readTextFile(const std::string& path);
// InputError unless the path names a file the tool can open, not a folder,
// a pipe or a socket.
void requireReadable(const std::string& path);

}  // namespace orbelin_gate
