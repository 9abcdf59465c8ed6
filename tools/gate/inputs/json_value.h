#pragma once
// A small JSON reader: enough for structure files, with every value knowing
// where it stood so that a complaint about it can name the line and column.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orbelin_gate {

struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    std::string text;  // a string's content, or a number exactly as written
    std::vector<JsonValue> items;
    // An array of nothing but [x, y] pairs of 32-bit integers is held as
    // those pairs (8 bytes a point) instead of items (hundreds of bytes).
    std::vector<std::array<int32_t, 2>> pairs;
    std::vector<std::pair<std::string, JsonValue>> members;
    int line = 0;
    int column = 0;

    const JsonValue* member(const std::string& key) const;
    // "line L, column C" of the value's first character.
    std::string where() const;
    // The number as an int32 when it is written as one (no fraction, no exponent).
    std::optional<int32_t> asInt32() const;
    std::optional<double> asDouble() const;
};

// Throws InputError naming the line and column where the text stops being
// JSON, where a key repeats in an object, or where the values pass the limits:
// --max-points pairs, and one other value for every kPointsPerValue of them
// (4096 at least).
constexpr uint64_t kPointsPerValue = 16;
JsonValue parseJson(const std::string& text);

}  // namespace orbelin_gate
