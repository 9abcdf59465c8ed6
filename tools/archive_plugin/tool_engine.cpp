#include "archive_plugin/tool_engine.h"

#include "gate/inputs/cine_frames.h"
#include "gate/inputs/cine_structures.h"
#include "gate/inputs/dicom_frames.h"
#include "gate/inputs/dicom_seg.h"
#include "gate/inputs/source_image.h"
#include "gate/inputs/structures_input.h"
#include "gate/outputs/cine_summary.h"
#include "gate/outputs/dicom_instance.h"
#include "gate/outputs/dicom_sr.h"
#include "gate/outputs/json_out.h"
#include "gate/outputs/presentation_state.h"
#include "gate/running/cine_frame.h"
#include "gate/running/dicom_outputs.h"
#include "gate/running/frame_job.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

namespace orbelin_archive {

using namespace orbelin_gate;

namespace {

// What names an instance in the lines, where the command line names a file.
std::string nameOf(const ArchiveInstance& i) {
    return "/instances/" + i.id;
}

struct Answered {
    std::string json;
    std::vector<FrameFinding> findings;
};

// `orbelin-gate IMAGE.dcm SEG.dcm`: one line.
Answered singleFrame(const DicomFrames& dicom, const Segmentation& segmentation, const std::string& imageName,
                     const std::string& segName) {
    LoadedFrame f;
    f.frame = dicom.frame(0);
    SpacingSources spacing;
    spacing.calibration = &dicom.calibration();
    f.structures = segmentationStructures(segmentation.masksOn(1), segName, spacing);
    // The DICOM outputs name the method and the way, which the explanation holds.
    const Answer a = answerFor(f, CheckSettings{});
    return {answerJson(imageName, segName, f, a, false), {findingOf(1, f, a)}};
}

// `orbelin-gate --cine LOOP.dcm SEG.dcm`: the frames' lines and the summary,
// one frame after another on the calling thread.
Answered loop(DicomFrames dicom, Segmentation segmentation, const std::string& imageName, const std::string& segName) {
    CineFrames frames = CineFrames::ofDicom(imageName, std::move(dicom));
    const CineStructures structures = CineStructures::ofSegmentation(segName, std::move(segmentation));
    const CheckSettings checks;  // the assessment's defaults
    const CineFrameSettings settings{frames, frames.calibration(), std::nullopt, checks, false, false, true};
    std::vector<std::string> lines;
    std::vector<CinePoint> points;
    Answered out;
    CineJob job;
    for (long position = 0; frames.next(job.frame); ++position) {
        job.position = position;
        job.structures = structures.forFrame(job.frame.number, position);
        CineFrameDone done = answerCineFrame(job, settings);
        lines.push_back(std::move(done.json));
        points.push_back(done.point);
        out.findings.push_back(std::move(done.finding));
    }
    lines.push_back(summaryJson(summarise(points)));
    out.json = jsonArray(lines);
    return out;
}

// The object's bytes under the identifiers the plugin gives it.
std::string bytesOf(DcmFileFormat& file, const ObjectUids& uids) {
    put(*file.getDataset(), DCM_SOPInstanceUID, uids.instance);
    put(*file.getDataset(), DCM_SeriesInstanceUID, uids.series);
    const std::vector<unsigned char> bytes = dicomBytes(file);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

GateRun ToolEngine::run(const ArchiveInstance& image, const ArchiveInstance& segmentation, const OwnUids* uids) const {
    const std::string imageName = nameOf(image), segName = nameOf(segmentation);
    const SourceImage source = readSourceImage(imageName, *image.bytes);
    DicomFrames dicom = DicomFrames::fromMemory(imageName, image.bytes);
    const SegmentedImage segmented{imageName, dicom.instanceUid(), dicom.frameCount(), dicom.frameSize()};
    Segmentation masks = Segmentation::fromMemory(segName, *segmentation.bytes, segmented, SegmentMap());
    const Answered answered = source.multiFrame ? loop(std::move(dicom), std::move(masks), imageName, segName)
                                                : singleFrame(dicom, masks, imageName, segName);
    GateRun run;
    run.json = answered.json;
    if (uids) {
        run.objects.push_back(bytesOf(*buildMeasurementReport(source, answered.findings), uids->report));
        run.objects.push_back(bytesOf(*buildPresentationState(source, answered.findings), uids->presentationState));
    }
    return run;
}

}  // namespace orbelin_archive
