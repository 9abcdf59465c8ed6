#pragma once
// A result the tool could not write: stdout, a picture, the plot, the video.
#include <stdexcept>
#include <string>

namespace orbelin_gate {

class OutputError : public std::runtime_error {
public:
    explicit OutputError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace orbelin_gate
