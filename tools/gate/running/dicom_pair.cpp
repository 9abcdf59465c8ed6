#include "gate/running/dicom_pair.h"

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
#include "gate/running/frame_answer.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

namespace orbelin_gate {

namespace {

struct Answered {
    std::string json;
    std::vector<FrameFinding> findings;
};

// `orbelin-gate IMAGE.dcm SEG.dcm`: one line.
Answered singleFrame(const DicomFrames& dicom, const Segmentation& segmentation, const std::string& imageName,
                     const std::string& segName, const CheckSettings& checks) {
    LoadedFrame f;
    f.frame = dicom.frame(0);
    SpacingSources spacing;
    spacing.calibration = &dicom.calibration();
    f.structures = segmentationStructures(segmentation.masksOn(1), segName, spacing);
    FrameName name;
    name.path = imageName;
    name.structures = segName;
    name.alone = true;
    FrameSettings settings;
    settings.checks = checks;
    FrameDone d = answerFrame(f, name, settings);
    return {std::move(d.line), {std::move(d.finding)}};
}

// `orbelin-gate --cine LOOP.dcm SEG.dcm`: the frames' lines and the summary,
// one frame after another on the calling thread.
Answered loop(DicomFrames dicom, Segmentation segmentation, const std::string& imageName, const std::string& segName,
              const CheckSettings& checks) {
    CineFrames frames = CineFrames::ofDicom(imageName, std::move(dicom));
    const CineStructures structures = CineStructures::ofSegmentation(segName, std::move(segmentation));
    RecordingSector sector;
    CineFrameSettings settings{frames, frames.calibration(), std::nullopt, {}, &sector};
    settings.frame.summarised = true;
    settings.frame.checks = checks;
    std::vector<std::string> lines;
    std::vector<FramePoint> points;
    Answered out;
    CineJob job;
    for (long position = 0; frames.next(job.frame); ++position) {
        job.position = position;
        job.structures = structures.forFrame(job.frame.number, position);
        FrameDone done = answerCineFrame(job, settings);
        lines.push_back(std::move(done.line));
        points.push_back(std::move(done.point));
        out.findings.push_back(std::move(done.finding));
    }
    lines.push_back(summaryJson(summarise(points)));
    out.json = jsonArray(lines);
    return out;
}

std::string bytesOf(DcmFileFormat& file, const OutputUids& uids) {
    put(*file.getDataset(), DCM_SOPInstanceUID, uids.instance);
    put(*file.getDataset(), DCM_SeriesInstanceUID, uids.series);
    const std::vector<unsigned char> bytes = dicomBytes(file);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

DicomPairAnswer answerDicomPair(const DicomInMemory& image, const DicomInMemory& segmentation,
                                const WantedObjects* objects, const CheckSettings& checks) {
    DicomFrames dicom = DicomFrames::fromMemory(image.name, image.bytes);
    const SourceImage source = readSourceImage(dicom, image.name);
    const SegmentedImage segmented{image.name, dicom.instanceUid(), dicom.frameCount(), dicom.frameSize()};
    Segmentation masks = Segmentation::fromMemory(segmentation.name, *segmentation.bytes, segmented, SegmentMap());
    const Answered answered = source.multiFrame
                                  ? loop(std::move(dicom), std::move(masks), image.name, segmentation.name, checks)
                                  : singleFrame(dicom, masks, image.name, segmentation.name, checks);
    DicomPairAnswer out;
    out.json = answered.json;
    if (objects) {
        out.objects.push_back(bytesOf(*buildMeasurementReport(source, answered.findings), objects->report));
        out.objects.push_back(bytesOf(*buildPresentationState(source, answered.findings), objects->presentationState));
    }
    return out;
}

}  // namespace orbelin_gate
