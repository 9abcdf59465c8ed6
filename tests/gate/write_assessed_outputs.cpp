// Writes the report and the presentation state of one frame with a depth, a
// beam-flow angle and a beam of known values, so that the tests can check
// the writers' numbers and geometry against them, apart from the
// assessment. Usage: write_assessed_outputs SOURCE.dcm SR.dcm PS.dcm
#include "gate/inputs/source_image.h"
#include "gate/outputs/dicom_instance.h"
#include "gate/outputs/dicom_sr.h"
#include "gate/outputs/presentation_state.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    using namespace orbelin_gate;
    if (argc != 4) {
        std::fputs("usage: write_assessed_outputs SOURCE.dcm SR.dcm PS.dcm\n", stderr);
        return 1;
    }
    try {
        const SourceImage source = readSourceImage(argv[1]);
        FrameFinding f;
        f.frame = 1;
        f.placed = true;
        f.x = 340;
        f.y = 236;
        f.score = 0.75f;
        f.method = "B";
        f.way = "septum way";
        f.pixelSpacingCm = 0.031;
        f.depthCm = 7.5;
        f.beamFlowAngleDeg = 12.5;
        f.beamOrigin = PixelPoint{320.0, 0.0};
        saveDicom(*buildMeasurementReport(source, {f}), argv[2], "report");
        saveDicom(*buildPresentationState(source, {f}), argv[3], "presentation state");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "write_assessed_outputs: %s\n", e.what());
        return 1;
    }
}
