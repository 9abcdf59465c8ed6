#pragma once
// JSON text for values: the one implementation of the assessment's JSON and
// orbelin-gate's output.
#include <cstddef>
#include <string>

namespace orbelin_assess {

// A JSON string of any bytes (a file name is bytes, not always UTF-8):
// quotes, backslashes and control characters (C0, DEL and C1) escaped, and
// each byte that is not part of valid UTF-8 written as the lone surrogate
// \udc80 to \udcff (the byte plus kStrayByteBase), which no valid text
// gives, so the bytes come back exactly: in Python,
// s.encode("utf-8", "surrogateescape").
std::string jsonString(const std::string& s);
constexpr unsigned kStrayByteBase = 0xDC00;
// The length of the valid UTF-8 sequence that starts at `at`, or 0.
size_t utf8Length(const std::string& s, size_t at);
// Whether the sequence of that length at `at` is a C1 control character
// (U+0080 to U+009F), which a terminal may take for a command.
bool isC1Control(const std::string& s, size_t at, size_t length);
// The shortest text that reads back as the same value; non-finite values,
// which JSON cannot hold, are written as null, never as a string.
std::string jsonShortest(double v);
std::string jsonShortest(float v);
// v rounded to `decimals` places, without trailing zeros ("-0" is "0");
// non-finite values as jsonShortest writes them.
std::string jsonFixed(double v, int decimals);

}  // namespace orbelin_assess
