// Prints the reference gate a DICOM capture stores, as the tool reads it:
// "x y" in frame pixels, "none: WHY" when it stores none, or the complaint
// on stderr with status 2.
#include "gate/common/input_error.h"
#include "gate/inputs/dicom_frames.h"
#include "gate/inputs/reference_gate.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: print_reference_gate FILE.dcm\n");
        return 1;
    }
    try {
        const orbelin_gate::DicomFrames frames = orbelin_gate::DicomFrames::open(argv[1]);
        std::string whyNone;
        const auto gate = orbelin_gate::referenceGate(frames.calibration(), whyNone);
        if (gate)
            std::printf("%ld %ld\n", gate->x, gate->y);
        else
            std::printf("none: %s\n", whyNone.c_str());
        return 0;
    } catch (const orbelin_gate::InputError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
