#pragma once
// Ultrasound DICOM images, single- or multi-frame, read with DCMTK: their
// frames as a host receives them (8-bit BGR), the time between frames and
// the calibration of their regions.
#include "gate/inputs/ultrasound_regions.h"

#include <opencv2/core/mat.hpp>

#include <memory>
#include <optional>
#include <string>

class DcmItem;

namespace orbelin_gate {

// Whether the file begins as a DICOM file does (a 128-byte preamble, then "DICM").
bool looksLikeDicom(const std::string& path);

class DicomFrames {
public:
    // Throws InputError naming the file and what is wrong with it: not
    // DICOM, cut short, no pixel data, a transfer syntax that cannot be
    // decoded, an image layout that cannot be shown.
    static DicomFrames open(const std::string& path);
    // The same for a file in memory (an archive's instance), held while the
    // frames are read; `name` stands for the path in complaints.
    static DicomFrames fromMemory(const std::string& name, std::shared_ptr<const std::string> bytes);
    // The same file again in DCMTK objects of its own, for another thread:
    // DCMTK's objects are not shared between threads.
    DicomFrames another() const;

    DicomFrames(DicomFrames&&) noexcept;
    DicomFrames& operator=(DicomFrames&&) noexcept;
    ~DicomFrames();

    int frameCount() const;
    // Milliseconds from the first frame to frame `index` (0-based), when the
    // file gives the frame time.
    std::optional<double> frameTimeMs(int index) const;
    const RegionCalibration& calibration() const;
    // SOP Instance UID (0008,0018), which a segmentation of the file references; empty when missing.
    const std::string& instanceUid() const;
    cv::Size frameSize() const;  // Columns x Rows
    // Frame `index` (0-based) as 8-bit BGR. Throws InputError when it cannot be decoded.
    cv::Mat frame(int index) const;
    // The parsed data set, for what else is read of the file
    // (readSourceImage); on this object's thread only.
    DcmItem& dataset() const;

    struct File;  // the parsed file, private to the reader

private:
    explicit DicomFrames(std::unique_ptr<File> file);
    static DicomFrames load(std::unique_ptr<File> file);
    std::unique_ptr<File> file_;
};

}  // namespace orbelin_gate
