#pragma once
// Echo-like frames with dense outlines, one per way through OrbelinPostProcess
// and frame size, for the benchmarks and the memory measurement.
#include "orbelin.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace orbelin_bench {

enum class Path {
    MethodATract,  // IVS, LVOT, aortic sinus wall
    MethodAWall,   // IVS, anterior mitral leaflet, aortic sinus wall, mitral valve
    MethodBTract,  // LVOT, aortic sinus wall, basal anterior septum
    MethodBWall,   // anterior mitral leaflet, aortic sinus wall, basal anterior septum
    Refused,       // IVS, anterior mitral leaflet
};

const std::vector<Path>& allPaths();
const std::vector<cv::Size>& allSizes();
std::string pathName(Path path);

struct Scene {
    Path path;
    cv::Size sizedFor;  // the frame size the structures are sized for
    cv::Mat frame;  // 8-bit BGR
    double pixelSpacing = 0.0;
    std::vector<SegmentRecord> records;
    std::vector<OutlinePoint> points;

    bool call(GatePlacement& placement) const;
    // The same call through the literal reference pipeline.
    bool callReference(GatePlacement& placement) const;
};

// The scene of `path` on a frame of `size`. Throws std::runtime_error when the
// call does not take that path (placed and scored, or refused for Refused),
// or when the reference pipeline's result differs from the library's.
Scene makeScene(Path path, cv::Size size);
// The same with the structures of a `sizedFor` frame, centred in `size`: the
// same outlines on a larger frame, to see whether the cost follows the frame.
Scene makeScene(Path path, cv::Size size, cv::Size sizedFor);

}  // namespace orbelin_bench
