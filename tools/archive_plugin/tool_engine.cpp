#include "archive_plugin/tool_engine.h"

#include "gate/running/dicom_pair.h"

namespace orbelin_archive {

namespace {

// What names an instance in the lines, where the command line names a file.
orbelin_gate::DicomInMemory named(const ArchiveInstance& i) {
    return {"/instances/" + i.id, i.bytes};
}

}  // namespace

GateRun ToolEngine::run(const ArchiveInstance& image, const ArchiveInstance& segmentation, bool withObjects) const {
    orbelin_gate::DicomPairAnswer answer = orbelin_gate::answerDicomPair(named(image), named(segmentation), withObjects);
    return {std::move(answer.json), std::move(answer.objects)};
}

bool ToolEngine::wroteIt(const InstanceFacts& facts) const {
    return orbelin_gate::writtenByTheTool(facts.manufacturer, facts.modelName);
}

}  // namespace orbelin_archive
