#include "gate/running/dicom_outputs.h"

#include "gate/common/output_error.h"
#include "gate/outputs/dicom_instance.h"
#include "gate/outputs/dicom_sr.h"
#include "gate/outputs/presentation_state.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <cstdio>

namespace orbelin_gate {

int writeDicomOutputs(const Options& o, const SourceImage& source, const std::vector<FrameFinding>& findings) {
    int status = kExitOk;
    const auto write = [&](const std::optional<std::string>& path, const char* what, auto build) {
        if (!path) return;
        try {
            saveDicom(*build(source, findings), *path, what);
        } catch (const OutputError& e) {
            std::fprintf(stderr, "orbelin-gate: %s\n", e.what());
            status = kExitOutput;
        }
    };
    write(o.sr, "report", buildMeasurementReport);
    write(o.presentationState, "presentation state", buildPresentationState);
    return status;
}

}  // namespace orbelin_gate
