#include "gate/common/text_format.h"

#include <cstdarg>
#include <cstdio>

namespace orbelin_gate {

std::string formatted(const char* pattern, ...) {
    va_list args, again;
    va_start(args, pattern);
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, pattern, args);
    va_end(args);
    std::string text;
    if (size > 0) {
        text.resize(static_cast<size_t>(size));
        // The string's own terminator takes the one vsnprintf writes.
        std::vsnprintf(text.data(), text.size() + 1, pattern, again);
    }
    va_end(again);
    return text;
}

}  // namespace orbelin_gate
