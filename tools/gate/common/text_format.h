#pragma once
// printf-style formatting into a string: the one place the tool turns
// numbers into text with a pattern.
#include <string>

namespace orbelin_gate {

std::string formatted(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

}  // namespace orbelin_gate
