#pragma once
// JSON text for values: the one implementation of the assessment's JSON and
// orbelin-gate's output.
#include <string>

namespace orbelin_assess {

// A JSON string: quotes, backslashes and control characters escaped.
std::string jsonString(const std::string& s);
// The shortest text that reads back as the same value; non-finite values,
// which JSON cannot hold, are written as the strings "nan", "inf" and "-inf".
std::string jsonShortest(double v);
std::string jsonShortest(float v);
// v rounded to `decimals` places, without trailing zeros ("-0" is "0");
// non-finite values as jsonShortest writes them.
std::string jsonFixed(double v, int decimals);

}  // namespace orbelin_assess
