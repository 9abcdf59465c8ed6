#pragma once
// printf-style formatting into a string: the one place the tool turns
// numbers into text with a pattern; and text made safe for a terminal.
#include <string>

namespace orbelin_gate {

std::string formatted(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// The text with every byte a terminal could take for a command or cannot
// show written as \xHH: control characters (C0, DEL, the two bytes of a C1)
// and bytes that are not part of valid UTF-8. A name with a line break or an
// escape sequence in it then stays on its line and changes nothing on the
// screen. Text without such bytes is unchanged, so it may be applied again.
std::string terminalText(const std::string& s);

}  // namespace orbelin_gate
