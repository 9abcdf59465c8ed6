#include "gate/common/outline_sensitivity.h"

namespace orbelin_gate {

const char* outlineChangeName(OutlineChange change) {
    switch (change) {
        case OutlineChange::Grown: return "grown";
        case OutlineChange::Shrunk: return "shrunk";
        case OutlineChange::ShiftedLeft: return "shifted left";
        case OutlineChange::ShiftedRight: return "shifted right";
        case OutlineChange::ShiftedUp: return "shifted up";
        case OutlineChange::ShiftedDown: return "shifted down";
    }
    return "changed";
}

}  // namespace orbelin_gate
