/*
 * Builds a table of calls, each with a speckle frame, labelled outlines and the outcome expected
 * of it, then runs one and compares. sampleCalls() passes the outline builders through sample(),
 * which draws the frame from the same outlines the call will hand over; a few cases are altered on
 * the finished object. runSample() presets the placement with sentinels and asExpected() infers
 * from them what was written, so both must take them from untouchedPlacement(). A run only reads
 * its sample, so threads can share one table.
 */
#include "sample_calls.h"

#include "support/labels.h"

#include <opencv2/imgproc.hpp>

#include <utility>
#include <cstring>
#include <limits>

namespace orbelin_robustness {

namespace {

using namespace orbelin_test;

using Outline = std::vector<cv::Point>;

constexpr int kEchoRows = 1080, kEchoCols = 1920;
// The small outlines reach x = 290 and y = 310, so they fit here, and tripled they reach 870 and
// 930, inside 1920 × 1080. A new outline or factor has to fit both frames.
constexpr int kSmallSide = 320;
// Structures of the small frames grown by this factor fill an echo frame.
constexpr int kEchoScale = 3;

using orbelin_test::corners;

Outline dense(const Outline& vertices) { return orbelin_test::denseOutline(vertices); }

// Multiplies about the origin, so slopes stay and offsets grow: at factor 3 the line y = 0.5x +
// 165 becomes y = 0.5x + 495. Scaling comes before dense(), since tripling a dense outline would
// leave its neighbours three pixels apart.
Outline scaled(const Outline& outline, int factor) {
    Outline out;
    for (const cv::Point& p : outline) out.push_back(p * factor);
    return out;
}

// A wall turned by 26.57 degrees whose long side lies on y = 0.5x + 165.
const Outline kTiltedWall = {{150, 240}, {250, 290}, {240, 310}, {140, 260}};
// A septum whose height axis crosses that long side inside the frame.
const Outline kCrossingSeptum = {{60, 40}, {100, 60}, {95, 70}, {55, 50}};
// A septum whose angle's slope line crosses the wall's short side.
const Outline kSteepSeptum = {{60, 40}, {80, 30}, {140, 150}, {120, 160}};
// These two are only shapes. The label comes from the pairing in each sample, so this one also
// serves as kLaAntWall and kValve also as kIas.
const Outline kLeaflet = corners(200, 20, 240, 60);
const Outline kValve = corners(250, 100, 290, 140);

// Speckle with every structure drawn as a bright rim round a dark body, so
// the image scores measure real contrast.
cv::Mat echoFrame(int rows, int cols, int channels, const std::vector<SampleStructure>& structures) {
    cv::Mat frame(rows, cols, CV_8UC(channels));
    // The upper bound is exclusive, so speckle lies in 10 to 59, far below the rim's 210. The
    // values come from OpenCV's per-thread default generator, so a second table built in the same
    // thread gets other pixels; compare results only between runs of the same table.
    cv::randu(frame, cv::Scalar::all(10), cv::Scalar::all(60));
    if (channels != 3 && channels != 4) return frame;
    for (const SampleStructure& s : structures) {
        const std::vector<Outline> polygon{s.points};
        // The fill goes first, because it would otherwise cover the inner part of the rim. Where
        // outlines overlap, the later structure wins; parts outside the frame are clipped.
        cv::fillPoly(frame, polygon, cv::Scalar::all(25));
        cv::polylines(frame, polygon, true, cv::Scalar::all(210), 3);
    }
    return frame;
}

// The three flags are the expected result, whether x or y changes and whether the score changes,
// in that order. They are not independent of the frame: one of two channels still gets a position
// but no score.
SampleCall sample(std::string name, std::vector<SampleStructure> structures, bool served, bool placed,
                  bool scored, int channels = 3, int rows = kSmallSide, int cols = kSmallSide) {
    SampleCall c;
    c.name = std::move(name);
    c.structures = std::move(structures);
    // Reads c.structures because the parameter has already been moved from.
    c.frame = echoFrame(rows, cols, channels, c.structures);
    c.served = served;
    c.placed = placed;
    c.scored = scored;
    return c;
}

std::vector<SampleStructure> methodATract() {
    return {{kIvs, corners(60, 60, 90, 120)},
            {kLvot, corners(100, 200, 140, 260)},
            {kAorticWall, corners(150, 270, 230, 300)}};
}

std::vector<SampleStructure> methodAWallLine(int factor) {
    return {{kIvs, dense(scaled(kCrossingSeptum, factor))}, {kAml, dense(scaled(kLeaflet, factor))},
            {kAorticWall, dense(scaled(kTiltedWall, factor))}, {kMv, dense(scaled(kValve, factor))}};
}

// The same roles as methodATract() with kAntSeptum in place of kIvs. The wall starts at y = 270,
// below the tract's end at 200; the disorder sample breaks exactly this order.
std::vector<SampleStructure> methodBTract() {
    return {{kAntSeptum, corners(20, 20, 60, 50)},
            {kLvot, corners(100, 150, 140, 200)},
            {kAorticWall, corners(150, 270, 230, 300)}};
}

std::vector<SampleStructure> methodBSeptum(int factor) {
    return {{kAml, dense(scaled(kLeaflet, factor))}, {kAorticWall, dense(scaled(kTiltedWall, factor))},
            {kAntSeptum, dense(scaled(kSteepSeptum, factor))}};
}

// Echo-sized structures: an outflow tract of 600 × 400 pixels outlined at
// every boundary pixel, so every crop the scores take exceeds 100,000 pixels.
std::vector<SampleStructure> echoStructures(int referenceLabel) {
    // The geometry is the same for both methods; only the label of the first structure decides
    // between them.
    return {{referenceLabel, dense(corners(300, 100, 900, 250))},
            {kLvot, dense(corners(600, 330, 1200, 730))},
            {kAorticWall, dense(corners(700, 800, 1500, 1000))}};
}

}  // namespace

GatePlacement untouchedPlacement() { return GatePlacement{-7777, -8888, -9.5f}; }

std::vector<SampleCall> sampleCalls() {
    std::vector<SampleCall> calls;
    // Refusals before any work.
    SampleCall nullPixels = sample("null pixels", methodATract(), false, false, false);
    // Set after sample() so that the frame still exists with its real size and channels, and the
    // null pointer is the only thing wrong.
    nullPixels.nullPixels = true;
    calls.push_back(std::move(nullPixels));
    calls.push_back(sample("one channel", methodATract(), false, false, false, 1));
    SampleCall badSpacing = sample("NaN pixel spacing", methodATract(), false, false, false);
    badSpacing.pixelSpacing = std::numeric_limits<double>::quiet_NaN();
    calls.push_back(std::move(badSpacing));
    std::vector<SampleStructure> two = methodATract();
    // Drops the aortic wall, leaving kIvs and kLvot.
    two.pop_back();
    calls.push_back(sample("two structures", std::move(two), false, false, false));
    calls.push_back(sample("refused set IVS, AML, IAS",
                           {{kIvs, corners(60, 60, 90, 120)}, {kAml, kLeaflet}, {kIas, kValve}}, false, false,
                           false));
    std::vector<SampleStructure> disorder = methodBTract();
    // Swaps only the outlines. Each label keeps its place, so the set is still complete and the
    // refusal comes from the positions.
    std::swap(disorder[1].points, disorder[2].points);
    calls.push_back(sample("method B, wall above the outflow tract", std::move(disorder), false, false, false));
    // Every way through the placement methods.
    calls.push_back(sample("method A by the outflow tract", methodATract(), true, true, true));
    calls.push_back(sample("method A by the wall line", methodAWallLine(1), true, true, true));
    calls.push_back(sample("method B by the outflow tract", methodBTract(), true, true, true, 4));
    calls.push_back(sample("method B by the septum and wall", methodBSeptum(1), true, true, true));
    calls.push_back(sample("no method",
                           {{kLvAntWall, corners(10, 10, 40, 40)}, {kLaAntWall, kLeaflet}, {kMv, kValve}}, true,
                           false, false));
    SampleCall noDistance = sample("method A by the wall line, no gate distance", methodAWallLine(1), true,
                                   false, false);
    // Positive and finite as a double, so it is not refused like the NaN above, yet it yields no
    // gate distance: the call returns true and writes nothing.
    noDistance.pixelSpacing = 1e-300;
    calls.push_back(std::move(noDistance));
    // Scoring failures after a placement.
    calls.push_back(sample("method A on a two-channel frame", methodATract(), false, true, false, 2));
    std::vector<SampleStructure> leaving = methodBTract();
    leaving[0].points = corners(20, -100, 60, -50);
    // A tract one pixel wide and five high, wholly above row 0 but still above the wall. A
    // position is found, then scoring fails, so x and y stay written although the result is false.
    leaving[1].points = {{0, -7}, {1, -7}, {1, -2}, {0, -2}};
    calls.push_back(sample("method B, outflow tract leaving the frame", std::move(leaving), false, true, false));
    // Echo-sized frames.
    calls.push_back(sample("method A by the outflow tract, 1920x1080", echoStructures(kIvs), true, true, true,
                           3, kEchoRows, kEchoCols));
    calls.push_back(sample("method B by the outflow tract, 1920x1080", echoStructures(kAntSeptum), true, true,
                           true, 4, kEchoRows, kEchoCols));
    calls.push_back(sample("method A by the wall line, 1920x1080", methodAWallLine(kEchoScale), true, true,
                           true, 3, kEchoRows, kEchoCols));
    calls.push_back(sample("method B by the septum and wall, 1920x1080", methodBSeptum(kEchoScale), true,
                           true, true, 3, kEchoRows, kEchoCols));
    return calls;
}

SampleOutcome runSample(const SampleCall& call) {
    // Must stay alive until the call returns, since the call gets raw pointers into it.
    const orbelin_test::CallBuffers b = orbelin_test::callBuffers(call.structures);
    SampleOutcome o;
    o.placement = untouchedPlacement();
    // No row stride is passed. That works because a cv::Mat allocated by rows and columns is
    // continuous; a frame cut out of a larger one would be read wrongly.
    o.served = OrbelinPostProcess(call.nullPixels ? nullptr : call.frame.data,
                                  static_cast<uint32_t>(call.frame.channels()), call.frame.cols,
                                  call.frame.rows, call.pixelSpacing, static_cast<int32_t>(b.records.size()),
                                  b.records.data(), b.points.data(), &o.placement);
    return o;
}

bool asExpected(const SampleCall& call, const SampleOutcome& o) {
    const GatePlacement before = untouchedPlacement();
    // One changed coordinate is enough, as a real position could share the other with the
    // sentinel.
    const bool placed = o.placement.x != before.x || o.placement.y != before.y;
    const bool scored = std::memcmp(&o.placement.score, &before.score, sizeof before.score) != 0;
    return o.served == call.served && placed == call.placed && scored == call.scored;
}

}  // namespace orbelin_robustness
