#include "gate/outputs/json_out.h"

#include "gate/common/text_format.h"

#include <charconv>
#include <cmath>

namespace orbelin_gate {

namespace {

template <typename T>
std::string shortest(T v) {
    if (std::isnan(v)) return "\"nan\"";
    if (std::isinf(v)) return v > 0 ? "\"inf\"" : "\"-inf\"";
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

}  // namespace

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += formatted("\\u%04x", static_cast<unsigned>(c));
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string jsonNumber(double v) { return shortest(v); }
std::string jsonNumber(float v) { return shortest(v); }

std::string jsonFixed(double v, int decimals) {
    if (!std::isfinite(v)) return shortest(v);
    std::string text = formatted("%.*f", decimals, v);
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    return text == "-0" ? "0" : text;
}
std::string jsonBool(bool b) { return b ? "true" : "false"; }

std::string jsonArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
    return out + "]";
}

JsonObject& JsonObject::add(const std::string& key, std::string valueJson) {
    members_.emplace_back(key, std::move(valueJson));
    return *this;
}

std::string JsonObject::str() const {
    std::string out = "{";
    for (size_t i = 0; i < members_.size(); ++i)
        out += (i ? "," : "") + jsonString(members_[i].first) + ":" + members_[i].second;
    return out + "}";
}

JsonObject jsonLine() { return std::move(JsonObject().add("schema", std::to_string(kSchemaVersion))); }

}  // namespace orbelin_gate
