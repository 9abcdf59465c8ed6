#include "gate/common/text_format.h"

#include "assess/json_text.h"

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

std::string terminalText(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    const auto hex = [&](unsigned char byte) { out += formatted("\\x%02x", byte); };
    for (size_t i = 0; i < s.size();) {
        const size_t length = orbelin_assess::utf8Length(s, i);
        const auto code = static_cast<unsigned char>(s[i]);
        if (length == 0 || code < 0x20 || code == 0x7F) {
            hex(code);
            ++i;
        } else if (orbelin_assess::isC1Control(s, i, length)) {
            hex(code);
            hex(static_cast<unsigned char>(s[i + 1]));
            i += length;
        } else {
            out.append(s, i, length);
            i += length;
        }
    }
    return out;
}

}  // namespace orbelin_gate
