#include "gate/inputs/json_value.h"

#include "gate/common/input_error.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace orbelin_gate {

namespace {

// Deeper nesting than any structure file needs; it keeps the recursion off
// the end of the stack.
constexpr int kMaxDepth = 256;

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
        for (;;) {
            skipSpace();
            if (peek() != '"') fail("expected a member name in double quotes");
            std::string key = string();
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
            v.items.push_back(value(depth + 1));
            skipSpace();
            if (peek() == ',') {
                take();
                continue;
            }
            expect(']', "',' or ']' in the array");
            return;
        }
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
