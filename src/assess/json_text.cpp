#include "assess/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace orbelin_assess {

namespace {

constexpr int kMostDecimals = 17;

template <typename T>
std::string shortest(T v) {
    if (!std::isfinite(v)) return "null";
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

void escapeCode(std::string& out, unsigned code) {
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04x", code);
    out += text;
}

}  // namespace

size_t utf8Length(const std::string& s, size_t at) {
    const auto byte = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
    const auto follows = [&](size_t i) { return (byte(i) & 0xC0u) == 0x80u; };
    const unsigned first = byte(at), second = byte(at + 1);
    if (first < 0x80) return 1;
    // The shortest form only, and no surrogates (RFC 3629).
    if (first >= 0xC2 && first <= 0xDF) return follows(at + 1) ? 2 : 0;
    if (first >= 0xE0 && first <= 0xEF) {
        if ((first == 0xE0 && second < 0xA0) || (first == 0xED && second > 0x9F)) return 0;
        return follows(at + 1) && follows(at + 2) ? 3 : 0;
    }
    if (first >= 0xF0 && first <= 0xF4) {
        if ((first == 0xF0 && second < 0x90) || (first == 0xF4 && second > 0x8F)) return 0;
        return follows(at + 1) && follows(at + 2) && follows(at + 3) ? 4 : 0;
    }
    return 0;
}

bool isC1Control(const std::string& s, size_t at, size_t length) {
    return length == 2 && static_cast<unsigned char>(s[at]) == 0xC2 && static_cast<unsigned char>(s[at + 1]) < 0xA0;
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        const size_t length = utf8Length(s, i);
        const auto code = static_cast<unsigned char>(s[i]);
        if (length == 0) {
            escapeCode(out, kStrayByteBase + code);
            ++i;
            continue;
        }
        if (isC1Control(s, i, length)) {
            escapeCode(out, static_cast<unsigned char>(s[i + 1]));
        } else {
            switch (s[i]) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (code < 0x20 || code == 0x7F) escapeCode(out, code);
                    else out.append(s, i, length);
            }
        }
        i += length;
    }
    return out + "\"";
}

std::string jsonShortest(double v) { return shortest(v); }
std::string jsonShortest(float v) { return shortest(v); }

std::string jsonFixed(double v, int decimals) {
    if (!std::isfinite(v)) return shortest(v);
    // The widest double in fixed notation has 309 digits before the point,
    // and places beyond kMostDecimals are finer than any output needs.
    char buffer[320 + kMostDecimals];
    std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(decimals, 0, kMostDecimals), v);
    std::string text = buffer;
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

}  // namespace orbelin_assess
