// The structures files' JSON reader: values and where they stood, the
// compact form of point lists, and the refusals, each at its line and column.
#include "gate/common/input_error.h"
#include "gate/common/input_limits.h"
#include "gate/inputs/json_value.h"

#include <gtest/gtest.h>

#include <string>

namespace orbelin_gate {
namespace {

std::string refusalOf(const std::string& text) {
    try {
        parseJson(text);
    } catch (const InputError& e) {
        return e.what();
    }
    return "";
}

TEST(JsonValue, ValuesKnowWhereTheyStood) {
    const JsonValue v = parseJson("{\n  \"a\": [1, 2.5e-1],\n  \"b\": {\"c\": null, \"d\": \"x\\u00e9\\ud83d\\ude00\"}\n}");
    ASSERT_EQ(v.type, JsonValue::Type::Object);
    const JsonValue* a = v.member("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->where(), "line 2, column 8");
    ASSERT_EQ(a->items.size(), 2u);
    EXPECT_EQ(a->items[1].text, "2.5e-1");
    EXPECT_EQ(a->items[1].where(), "line 2, column 12");
    const JsonValue* b = v.member("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->member("c")->type, JsonValue::Type::Null);
    EXPECT_EQ(b->member("d")->text, "x\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(v.member("e"), nullptr);
}

// A point list is held as pairs only while every item is a pair of 32-bit
// integers; otherwise each item is a value, with the same numbers.
TEST(JsonValue, PointPairsOnlyWhileEveryItemIsOne) {
    const JsonValue ints = parseJson("[[1, 2], [-2147483648,2147483647]]");
    EXPECT_TRUE(ints.items.empty());
    ASSERT_EQ(ints.pairs.size(), 2u);
    EXPECT_EQ(ints.pairs[1][0], -2147483648);
    EXPECT_EQ(ints.pairs[1][1], 2147483647);

    for (const char* text : {"[[1, 2], [3, 4.5]]", "[[1, 2], [2147483648, 4]]", "[[1, 2], [3, 4, 5]]",
                             "[[1, 2], \"x\"]", "[[1, 2], [3, 1e2]]"}) {
        SCOPED_TRACE(text);
        const JsonValue mixed = parseJson(text);
        EXPECT_TRUE(mixed.pairs.empty());
        ASSERT_EQ(mixed.items.size(), 2u);
        ASSERT_EQ(mixed.items[0].items.size(), 2u);
        EXPECT_EQ(mixed.items[0].items[0].text, "1");
        EXPECT_EQ(mixed.items[0].items[1].text, "2");
    }
}

TEST(JsonValue, RefusalsNameTheirPlace) {
    const struct {
        std::string text, where, what;
    } cases[] = {
        {"{\"a\": 1, \"a\": 2}", "line 1, column 10", "the key \"a\" appears twice"},
        {"[1, ]", "line 1, column 5", "unexpected character ']'"},
        {"[1] x", "line 1, column 5", "unexpected text after the JSON value"},
        {"{\n\n   ]", "line 3, column 4", "expected a member name"},
        {"\"abc", "line 1, column 5", "unterminated string"},
        {"\"a\\qb\"", "line 1, column 5", "unknown escape \\q"},
        {"\"\\ud800x\"", "line 1, column 8", "second half of a surrogate pair"},
        {"\"a\tb\"", "line 1, column 4", "control character"},
        {"[01]", "line 1, column 3", "',' or ']'"},
        {"[[01, 2]]", "line 1, column 4", "',' or ']'"},
        {"-", "line 1, column 2", "expected a digit"},
        {"1.", "line 1, column 3", "expected a digit"},
        {std::string(257, '['), "line 1, column 258", "nested too deeply"},
        {"", "line 1, column 1", "unexpected end of input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string refusal = refusalOf(c.text);
        EXPECT_NE(refusal.find("at line " + c.where.substr(5)), std::string::npos) << refusal;
        EXPECT_NE(refusal.find(c.what), std::string::npos) << refusal;
    }
}

TEST(JsonValue, PointsAndOtherValuesAreBounded) {
    const InputLimits before = inputLimits();
    InputLimits small = before;
    small.maxPoints = 2;
    setInputLimits(small);
    EXPECT_NO_THROW(parseJson("[[1, 2], [3, 4]]"));
    EXPECT_NE(refusalOf("[[1, 2], [3, 4], [5, 6]]").find("more than 2 points"), std::string::npos);
    // Other values: one for each kPointsPerValue points, but never fewer
    // than 4096; here an array and 4095 numbers in it.
    std::string many = "[0";
    for (int i = 1; i < 4095; ++i) many += ",0";
    EXPECT_NO_THROW(parseJson(many + "]"));
    EXPECT_NE(refusalOf(many + ",0]").find("values besides the points"), std::string::npos);
    setInputLimits(before);
}

TEST(JsonValue, NumbersAsInt32AndDouble) {
    const JsonValue v = parseJson("[7, -2147483648, 2147483648, 1.0, 1e2, 0.1, -0]");
    const auto& n = v.items;
    EXPECT_EQ(n[0].asInt32(), 7);
    EXPECT_EQ(n[1].asInt32(), -2147483648);
    EXPECT_EQ(n[2].asInt32(), std::nullopt);
    EXPECT_EQ(n[3].asInt32(), std::nullopt);  // written with a fraction
    EXPECT_EQ(n[4].asInt32(), std::nullopt);
    EXPECT_EQ(n[4].asDouble(), 100.0);
    EXPECT_EQ(n[5].asDouble(), 0.1);
    EXPECT_EQ(n[6].asInt32(), 0);
    EXPECT_EQ(parseJson("\"7\"").asInt32(), std::nullopt);
    EXPECT_EQ(parseJson("true").asDouble(), std::nullopt);
}

// \u escapes as UTF-8 at the edges of each length, and a high surrogate
// taken only with the low one after it.
TEST(JsonValue, EscapesToUtf8) {
    EXPECT_EQ(parseJson("\"\\u007f\\u0080\\u07ff\\u0800\\uffff\\udbff\\udfff\"").text,
              "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf4\x8f\xbf\xbf");
    EXPECT_NE(refusalOf("\"\\ud83d\\u0041\"").find("second half of a surrogate pair"), std::string::npos);
    EXPECT_NE(refusalOf("\"\\ud83d\"").find("second half of a surrogate pair"), std::string::npos);
}

}  // namespace
}  // namespace orbelin_gate
