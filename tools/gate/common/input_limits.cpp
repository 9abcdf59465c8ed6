#include "gate/common/input_limits.h"

namespace orbelin_gate {

namespace {

InputLimits& current() {
    static InputLimits limits;
    return limits;
}

}  // namespace

const InputLimits& inputLimits() { return current(); }
void setInputLimits(const InputLimits& limits) { current() = limits; }

}  // namespace orbelin_gate
