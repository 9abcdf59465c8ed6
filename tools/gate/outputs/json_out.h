#pragma once
// Writing JSON text: values are formed as text and put together in order.
#include <string>
#include <utility>
#include <vector>

namespace orbelin_gate {

std::string jsonString(const std::string& s);
// The shortest text that reads back as the same value; non-finite values,
// which JSON cannot hold, are written as null.
std::string jsonNumber(double v);
std::string jsonNumber(float v);
// v rounded to `decimals` places, without trailing zeros.
std::string jsonFixed(double v, int decimals);
std::string jsonBool(bool b);
inline const char* jsonNull() { return "null"; }
std::string jsonArray(const std::vector<std::string>& items);

// The version of the output's layout, the first member of every line the
// tool prints; it changes when a member changes meaning or goes away.
constexpr int kSchemaVersion = 1;

// Members in the order added.
class JsonObject {
public:
    JsonObject& add(const std::string& key, std::string valueJson);
    std::string str() const;

private:
    std::vector<std::pair<std::string, std::string>> members_;
};

// A line's object, beginning with "schema".
JsonObject jsonLine();

}  // namespace orbelin_gate
