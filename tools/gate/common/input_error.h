#pragma once
// A fault in what the user handed the tool, as opposed to a fault of the tool.
#include <stdexcept>
#include <string>

namespace orbelin_gate {

class InputError : public std::runtime_error {
public:
    explicit InputError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace orbelin_gate
