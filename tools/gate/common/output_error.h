#pragma once
// A result the tool could not write: stdout, a picture, the plot, the video.
// Its message names the user's paths, kept safe for a terminal (terminalText).
#include "gate/common/text_format.h"

#include <stdexcept>
#include <string>

namespace orbelin_gate {

class OutputError : public std::runtime_error {
public:
    explicit OutputError(const std::string& what) : std::runtime_error(terminalText(what)) {}
};

}  // namespace orbelin_gate
