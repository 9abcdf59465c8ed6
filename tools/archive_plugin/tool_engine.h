#pragma once
// The gate for an archive's image and segmentation by the command line's
// own code: the same frames, structures, lines, summary and DICOM objects
// as `orbelin-gate [--cine] IMAGE.dcm SEG.dcm --sr ... --presentation-state ...`,
// read from and written to memory.
#include "archive_plugin/gate_engine.h"
#include "gate/common/options.h"

namespace orbelin_archive {

class ToolEngine : public GateEngine {
public:
    // With `checks` as the command line's options set them (--sensitivity among them).
    explicit ToolEngine(const orbelin_gate::CheckSettings& checks) : checks_(checks) {}
    GateRun run(const ArchiveInstance& image, const ArchiveInstance& segmentation, const OwnUids* uids) const override;

private:
    orbelin_gate::CheckSettings checks_;
};

}  // namespace orbelin_archive
