#include "gate/common/frame_structures.h"

namespace orbelin_gate {

const char* spacingSourceName(SpacingSource source) {
    switch (source) {
        case SpacingSource::Option: return "option";
        case SpacingSource::UltrasoundRegion: return "ultrasound region";
        case SpacingSource::PixelSpacing: return "pixel spacing";
        case SpacingSource::ImagerPixelSpacing: return "imager pixel spacing";
        case SpacingSource::Structures: break;
    }
    return "structures";
}

}  // namespace orbelin_gate
