#include "archive_plugin/tool_engine.h"

#include "gate/running/dicom_pair.h"

namespace orbelin_archive {

namespace {

// What names an instance in the lines, where the command line names a file.
orbelin_gate::DicomInMemory named(const ArchiveInstance& i) {
    return {"/instances/" + i.id, i.bytes};
}

orbelin_gate::OutputUids outputUids(const ObjectUids& uids) {
    return {uids.instance, uids.series};
}

}  // namespace

GateRun ToolEngine::run(const ArchiveInstance& image, const ArchiveInstance& segmentation, const OwnUids* uids) const {
    orbelin_gate::WantedObjects wanted;
    if (uids) wanted = {outputUids(uids->report), outputUids(uids->presentationState)};
    orbelin_gate::DicomPairAnswer answer =
        orbelin_gate::answerDicomPair(named(image), named(segmentation), uids ? &wanted : nullptr, checks_);
    return {std::move(answer.json), std::move(answer.objects)};
}

}  // namespace orbelin_archive
