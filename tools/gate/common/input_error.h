#pragma once
// A fault in what the user handed the tool, as opposed to a fault of the tool.
// Its message names files and values of strangers, so it is kept safe for a
// terminal (terminalText).
#include "gate/common/text_format.h"

#include <stdexcept>
#include <string>

namespace orbelin_gate {

class InputError : public std::runtime_error {
public:
    explicit InputError(const std::string& what) : std::runtime_error(terminalText(what)) {}
};

}  // namespace orbelin_gate
