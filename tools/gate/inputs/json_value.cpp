#include "gate/inputs/json_value.h"

#include "gate/common/input_error.h"
#include "gate/common/input_limits.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <set>

namespace orbelin_gate {

namespace {

// Deeper nesting than any structure file needs; it keeps the recursion off
// the end of the stack.
constexpr int kMaxDepth = 256;
// Labels, aux bytes and the like a small --max-points still leaves room for.
constexpr uint64_t kFewestValues = 4096;

class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    JsonValue document() {
        skipSpace();
        JsonValue v = value(0);
        skipSpace();
        if (pos_ < text_.size()) fail("unexpected text after the JSON value");
        return v;
    }

private:
    const std::string& text_;
    size_t pos_ = 0;
    int line_ = 1;
    int column_ = 1;
    const uint64_t maxPairs_ = inputLimits().maxPoints;
    const uint64_t maxValues_ = std::max<uint64_t>(kFewestValues, inputLimits().maxPoints / kPointsPerValue);
    uint64_t pairs_ = 0, values_ = 0;

    [[noreturn]] void fail(const std::string& what) const {
        throw InputError("JSON does not parse at line " + std::to_string(line_) + ", column " +
                         std::to_string(column_) + ": " + what);
    }

    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }

    char take() {
        const char c = text_[pos_++];
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else {
            ++column_;
        }
        return c;
    }

    void skipSpace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            take();
    }

    void expect(char c, const char* what) {
        if (peek() != c) fail(std::string("expected ") + what);
        take();
    }

    JsonValue value(int depth) {
        if (depth > kMaxDepth) fail("nested too deeply");
        if (++values_ > maxValues_)
            fail("more than " + std::to_string(maxValues_) + " values besides the points (raise --max-points)");
        JsonValue v;
        v.line = line_;
        v.column = column_;
        if (atEnd()) fail("unexpected end of input, expected a value");
        const char c = peek();
        if (c == '{') {
            object(v, depth);
        } else if (c == '[') {
            array(v, depth);
        } else if (c == '"') {
            v.type = JsonValue::Type::String;
            v.text = string();
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            v.type = JsonValue::Type::Number;
            v.text = number();
        } else if (word("true")) {
            v.type = JsonValue::Type::Bool;
            v.boolean = true;
        } else if (word("false")) {
            v.type = JsonValue::Type::Bool;
        } else if (!word("null")) {
            fail(std::string("unexpected character '") + c + "', expected a value");
        }
        return v;
    }

    bool word(const char* w) {
        const std::string s(w);
        if (text_.compare(pos_, s.size(), s) != 0) return false;
        for (size_t i = 0; i < s.size(); ++i) take();
        return true;
    }

    void object(JsonValue& v, int depth) {
        v.type = JsonValue::Type::Object;
        take();
        skipSpace();
        if (peek() == '}') {
            take();
            return;
        }
        std::set<std::string> keys;
        for (;;) {
            skipSpace();
            if (peek() != '"') fail("expected a member name in double quotes");
            const Position keyAt = position();
            std::string key = string();
            if (!keys.insert(key).second) {
                restore(keyAt);
                fail("the key \"" + key + "\" appears twice in the object");
            }
            skipSpace();
            expect(':', "':' after the member name");
            skipSpace();
            v.members.emplace_back(std::move(key), value(depth + 1));
            skipSpace();
            if (peek() == ',') {
                take();
                continue;
            }
            expect('}', "',' or '}' in the object");
            return;
        }
    }

    void array(JsonValue& v, int depth) {
        v.type = JsonValue::Type::Array;
        take();
        skipSpace();
        if (peek() == ']') {
            take();
            return;
        }
        for (;;) {
            skipSpace();
            std::array<int32_t, 2> pair{};
            if (v.items.empty() && integerPair(pair)) {
                if (++pairs_ > maxPairs_)
                    fail("more than " + std::to_string(maxPairs_) + " points (raise it with --max-points)");
                v.pairs.push_back(pair);
            } else {
                unpack(v);
                v.items.push_back(value(depth + 1));
            }
            skipSpace();
            if (peek() == ',') {
                take();
                continue;
            }
            expect(']', "',' or ']' in the array");
            v.pairs.shrink_to_fit();
            return;
        }
    }

    struct Position {
        size_t pos;
        int line, column;
    };
    Position position() const { return {pos_, line_, column_}; }
    void restore(const Position& p) {
        pos_ = p.pos;
        line_ = p.line;
        column_ = p.column;
    }

    // An integer written without fraction or exponent that fits 32 bits.
    bool int32(int32_t& out) {
        const size_t start = pos_;
        if (peek() == '-') take();
        if (!(peek() >= '0' && peek() <= '9')) return false;
        // JSON writes no leading zeros; the full parser says so where they stand.
        if (peek() == '0' && pos_ + 1 < text_.size() && text_[pos_ + 1] >= '0' && text_[pos_ + 1] <= '9') return false;
        while (peek() >= '0' && peek() <= '9') take();
        if (peek() == '.' || peek() == 'e' || peek() == 'E' || pos_ - start > 11) return false;
        const long long v = std::strtoll(text_.c_str() + start, nullptr, 10);
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
        out = static_cast<int32_t>(v);
        return true;
    }

    // "[x, y]" of two such integers, taken whole; else nothing is taken.
    bool integerPair(std::array<int32_t, 2>& pair) {
        if (peek() != '[') return false;
        const Position start = position();
        take();
        skipSpace();
        bool ok = int32(pair[0]);
        if (ok) {
            skipSpace();
            ok = peek() == ',';
        }
        if (ok) {
            take();
            skipSpace();
            ok = int32(pair[1]);
        }
        if (ok) {
            skipSpace();
            ok = peek() == ']';
        }
        if (ok) {
            take();
            return true;
        }
        restore(start);
        return false;
    }

    // The pairs taken so far as items, once the array turns out to hold something else.
    void unpack(JsonValue& v) {
        for (const auto& pair : v.pairs) {
            JsonValue p;
            p.type = JsonValue::Type::Array;
            p.line = v.line;
            p.column = v.column;
            for (const int32_t c : pair) {
                JsonValue n;
                n.type = JsonValue::Type::Number;
                n.text = std::to_string(c);
                n.line = v.line;
                n.column = v.column;
                p.items.push_back(std::move(n));
            }
            v.items.push_back(std::move(p));
        }
        v.pairs.clear();
    }

    void digits() {
        if (!(peek() >= '0' && peek() <= '9')) fail("expected a digit");
        while (peek() >= '0' && peek() <= '9') take();
    }

    std::string number() {
        const size_t start = pos_;
        if (peek() == '-') take();
        if (peek() == '0')
            take();
        else
            digits();
        if (peek() == '.') {
            take();
            digits();
        }
        if (peek() == 'e' || peek() == 'E') {
            take();
            if (peek() == '+' || peek() == '-') take();
            digits();
        }
        return text_.substr(start, pos_ - start);
    }

    unsigned hex4() {
        unsigned u = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = peek();
            unsigned d;
            if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
            else fail("expected four hexadecimal digits after \\u");
            take();
            u = u * 16 + d;
        }
        return u;
    }

    static void appendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    unsigned codePoint() {
        const unsigned high = hex4();
        if (high < 0xD800 || high > 0xDBFF) return high;
        // A high surrogate must be followed by its low half.
        if (!word("\\u")) fail("expected the second half of a surrogate pair");
        const unsigned low = hex4();
        if (low < 0xDC00 || low > 0xDFFF) fail("expected the second half of a surrogate pair");
        return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
    }

    std::string string() {
        take();
        std::string out;
        for (;;) {
            if (atEnd()) fail("unterminated string");
            const char c = take();
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (atEnd()) fail("unterminated string");
            const char e = take();
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': appendUtf8(out, codePoint()); break;
                default: fail(std::string("unknown escape \\") + e);
            }
        }
    }
};

}  // namespace

const JsonValue* JsonValue::member(const std::string& key) const {
    for (const auto& m : members)
        if (m.first == key) return &m.second;
    return nullptr;
}

std::string JsonValue::where() const {
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::optional<int32_t> JsonValue::asInt32() const {
    if (type != Type::Number || text.find_first_of(".eE") != std::string::npos) return std::nullopt;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(v);
}

std::optional<double> JsonValue::asDouble() const {
    if (type != Type::Number) return std::nullopt;
    return std::strtod(text.c_str(), nullptr);
}

JsonValue parseJson(const std::string& text) { return Parser(text).document(); }

}  // namespace orbelin_gate
