/*
 * Builds the benchmark scenes and proves each one before it is handed out. makeScene scales a
 * fixed set of shapes to the frame, traces them into outlines, paints the same outlines into a
 * speckled sector image and packs them into the buffers a call takes. It then runs the library and
 * the reference pipeline once each on the finished scene, and throws unless the call ends as the
 * path demands and both results agree bit for bit. Timing or profiling code can therefore use a
 * returned scene without checking it again.
 */
#include "scenes.h"

#include "reference/reference_post_process.h"
#include "support/call_generator.h"
#include "support/labels.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace orbelin_bench {

namespace {

using namespace orbelin_test::labels;

// Structures are laid out on a square of this many units, scaled to the
// frame's shorter side and centred, so their size follows the frame's.
constexpr float kDesignSide = 320.0f;
// Depth of a typical view in centimetres, shown over the frame's shorter side.
constexpr double kViewDepthCm = 15.0;

// A rectangle turned about its centre, with degrees counted clockwise on screen because rows grow
// downwards.
struct Shape {
    cv::Point2f centre;  // design units
    cv::Size2f size;
    float degrees;
};

// Tissue and blood as they show in an echo frame, 0-255.
constexpr int kTissueGrey = 170;
constexpr int kBloodGrey = 25;

// 26.57 degrees is a slope of one down in two across, so the 44.7 side runs 40 across and 20 down.
// The corners fall near (60,40), (100,60), (95,70) and (55,50).
const Shape kSeptum{{77.5f, 55.0f}, {44.7f, 11.2f}, 26.57f};
// Here the long side is the height, so the turn lays it from lower left (40,125) to upper right
// (160,65).
const Shape kSteepSeptum{{100.0f, 95.0f}, {22.4f, 134.2f}, 63.43f};
const Shape kLeaflet{{220.0f, 40.0f}, {40.0f, 40.0f}, 0.0f};
const Shape kTract{{170.0f, 190.0f}, {60.0f, 40.0f}, 15.0f};
const Shape kWall{{195.0f, 275.0f}, {111.8f, 22.4f}, 26.57f};
const Shape kValve{{270.0f, 120.0f}, {40.0f, 40.0f}, 0.0f};

// The pointer refers to one of the constants above, which outlive every list built from them.
struct Placed {
    int32_t label;
    const Shape* shape;
};

std::vector<Placed> structuresOf(Path path) {
    switch (path) {
        case Path::MethodATract: return {{kIvs, &kSeptum}, {kLvot, &kTract}, {kAorticWall, &kWall}};
        case Path::MethodAWall:
            return {{kIvs, &kSeptum}, {kAml, &kLeaflet}, {kAorticWall, &kWall}, {kMv, &kValve}};
        case Path::MethodBTract: return {{kLvot, &kTract}, {kAorticWall, &kWall}, {kAntSeptum, &kSteepSeptum}};
        case Path::MethodBWall: return {{kAml, &kLeaflet}, {kAorticWall, &kWall}, {kAntSeptum, &kSteepSeptum}};
        case Path::Refused: return {{kIvs, &kSeptum}, {kAml, &kLeaflet}};
    }
    // Reached only by a value outside the enum. With no default case, a compiler can warn when a
    // new path is not handled.
    throw std::logic_error("unknown path");
}

// Maps design units to pixels. 640x480 structures have scale 480/320 = 1.5; their origin is (80,0)
// on their own frame and (720,300) on 1920x1080.
struct Layout {
    float scale;
    cv::Point2f origin;

    // Structures sized for a frame of `sizedFor`, centred in `frame`.
    Layout(cv::Size frame, cv::Size sizedFor)
        : scale(static_cast<float>(std::min(sizedFor.width, sizedFor.height)) / kDesignSide),
          origin((static_cast<float>(frame.width) - kDesignSide * scale) / 2.0f,
                 (static_cast<float>(frame.height) - kDesignSide * scale) / 2.0f) {}

    // On 640x480 the leaflet's centre (220,40) lands at (410,60) with sides of 60, giving columns
    // 380 to 440 and rows 30 to 90. The corners come in order round the rectangle, so the outline
    // does not cross itself.
    std::vector<cv::Point> corners(const Shape& s) const {
        cv::Point2f c[4];
        cv::RotatedRect(origin + s.centre * scale, s.size * scale, s.degrees).points(c);
        std::vector<cv::Point> p;
        for (const cv::Point2f& q : c) p.emplace_back(cvRound(q.x), cvRound(q.y));
        return p;
    }
};

// A sector of speckle on black, with the structures drawn in as tissue or blood.
cv::Mat sectorFrame(cv::Size size, const std::vector<orbelin_test::Structure>& structures) {
    // A fixed seed gives the same speckle on every run, keeping timings and the checks in
    // makeScene repeatable.
    cv::RNG rng(0x0e1b);
    cv::Mat grey(size, CV_8UC1);
    rng.fill(grey, cv::RNG::NORMAL, cv::Scalar(70), cv::Scalar(30));
    // The grain grows with the frame: sigma is 1.6 at 480 rows and 3.6 at 1080, and never below 1.
    const double sigma = std::max(1.0, std::min(size.width, size.height) / 300.0);
    cv::GaussianBlur(grey, grey, cv::Size(), sigma);
    for (const orbelin_test::Structure& s : structures) {
        const int level = s.label == ORBELIN_LABEL_LV_OUTFLOW_TRACT ? kBloodGrey : kTissueGrey;
        cv::drawContours(grey, std::vector<std::vector<cv::Point>>{s.points}, 0, cv::Scalar(level), cv::FILLED);
    }
    cv::Mat sector = cv::Mat::zeros(size, CV_8UC1);
    const cv::Point apex(size.width / 2, 0);
    const int radius = size.height;
    constexpr double kHalfOpeningDegrees = 45.0;
    // Angle 90 points down the image, so the sector opens 45 degrees to either side of the
    // vertical below the apex.
    cv::ellipse(sector, apex, cv::Size(radius, radius), 90.0, -kHalfOpeningDegrees, kHalfOpeningDegrees,
                cv::Scalar(255), cv::FILLED);
    cv::Mat masked = cv::Mat::zeros(size, CV_8UC1);
    // Masking comes after drawing, so any part of a structure outside the sector turns black while
    // its outline stays in the call.
    grey.copyTo(masked, sector);
    cv::Mat bgr;
    cv::cvtColor(masked, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

}  // namespace

const std::vector<Path>& allPaths() {
    static const std::vector<Path> paths = {Path::MethodATract, Path::MethodAWall, Path::MethodBTract,
                                            Path::MethodBWall, Path::Refused};
    return paths;
}

// Keep the smallest size first: the timing benchmark takes front() as the size of the structures
// it places on larger frames.
const std::vector<cv::Size>& allSizes() {
    static const std::vector<cv::Size> sizes = {{640, 480}, {1024, 768}, {1920, 1080}};
    return sizes;
}

// These names are also what the scene-calling program matches on its command line, where '@'
// starts a size, so a name must not contain one.
std::string pathName(Path path) {
    switch (path) {
        case Path::MethodATract: return "A_tract";
        case Path::MethodAWall: return "A_wall";
        case Path::MethodBTract: return "B_tract";
        case Path::MethodBWall: return "B_wall";
        case Path::Refused: return "refused";
    }
    throw std::logic_error("unknown path");
}

// The library expects rows without gaps, which holds because the frame is a matrix newly allocated
// by cvtColor, not a view into a larger one.
bool Scene::call(GatePlacement& placement) const {
    return OrbelinPostProcess(frame.data, static_cast<uint32_t>(frame.channels()), frame.cols, frame.rows,
                              pixelSpacing, static_cast<int32_t>(records.size()), records.data(),
                              points.data(), &placement);
}

bool Scene::callReference(GatePlacement& placement) const {
    return orbelin_reference::referencePostProcess(frame.data, static_cast<uint32_t>(frame.channels()), frame.cols,
                                                   frame.rows, pixelSpacing, static_cast<int32_t>(records.size()),
                                                   records.data(), points.data(), &placement);
}

Scene makeScene(Path path, cv::Size size) { return makeScene(path, size, size); }

Scene makeScene(Path path, cv::Size size, cv::Size sizedFor) {
    const Layout layout(size, sizedFor);
    std::vector<orbelin_test::Structure> structures;
    for (const Placed& p : structuresOf(path))
        structures.push_back({p.label, orbelin_test::tracedOutline(layout.corners(*p.shape), size)});

    Scene scene;
    scene.path = path;
    scene.sizedFor = sizedFor;
    scene.frame = sectorFrame(size, structures);
    // Spacing follows the frame, not sizedFor, so scenes of one frame size share it whatever size
    // their structures have.
    scene.pixelSpacing = orbelin_test::spacingForDepth(kViewDepthCm, std::min(size.width, size.height));
    orbelin_test::CallBuffers buffers = orbelin_test::callBuffers(structures);
    scene.records = std::move(buffers.records);
    scene.points = std::move(buffers.points);

    // Values no gate or score can take, so a changed field proves that the call wrote it.
    const GatePlacement before{INT32_MIN, INT32_MIN, -1.0f};
    GatePlacement after = before;
    const bool served = scene.call(after);
    // Being served is not enough, since a call may return true without finding a gate; all three
    // fields must have changed.
    const bool placedAndScored = served && after.x != before.x && after.y != before.y && after.score != before.score;
    const bool intended = path == Path::Refused ? !served : placedAndScored;
    const std::string where = pathName(path) + " on " + std::to_string(size.width) + "x" + std::to_string(size.height);
    if (!intended)
        throw std::runtime_error(where + " does not take its path: served=" + std::to_string(served) +
                                 " x=" + std::to_string(after.x) + " y=" + std::to_string(after.y) +
                                 " score=" + std::to_string(after.score));
    // Starting from the same values makes fields that neither pipeline writes compare equal. The
    // record has no padding, so memcmp compares only x, y and the exact bits of score.
    GatePlacement reference = before;
    const bool referenceServed = scene.callReference(reference);
    if (referenceServed != served || std::memcmp(&reference, &after, sizeof after) != 0)
        throw std::runtime_error(where + ": the reference pipeline gives another result");
    return scene;
}

}  // namespace orbelin_bench
