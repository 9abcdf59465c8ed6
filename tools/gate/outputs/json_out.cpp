#include "gate/outputs/json_out.h"

#include "assess/json_text.h"

namespace orbelin_gate {

// Values are written by the assessment's JSON text, so the tool's lines and
// the assessment's objects spell every number and string alike.
std::string jsonString(const std::string& s) { return orbelin_assess::jsonString(s); }
std::string jsonNumber(double v) { return orbelin_assess::jsonShortest(v); }
std::string jsonNumber(float v) { return orbelin_assess::jsonShortest(v); }
std::string jsonFixed(double v, int decimals) { return orbelin_assess::jsonFixed(v, decimals); }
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
