#pragma once
// The gate for an archive's image and segmentation by the command line's
// own code: the same frames, structures, lines, summary and DICOM objects
// as `orbelin-gate [--cine] IMAGE.dcm SEG.dcm --sr ... --presentation-state ...`,
// read from and written to memory.
#include "archive_plugin/gate_engine.h"

namespace orbelin_archive {

class ToolEngine : public GateEngine {
public:
    GateRun run(const ArchiveInstance& image, const ArchiveInstance& segmentation, const OwnUids* uids) const override;
};

}  // namespace orbelin_archive
