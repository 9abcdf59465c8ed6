#pragma once
// Calls of OrbelinPostProcess drawn at random: echo-like frames with the
// outlined structures of every way and route through a call, and what hosts
// also send (repeated and unknown labels, the interatrial septum anywhere,
// empty and out-of-frame outlines, upright and nearly upright rectangles,
// straight-line outlines, refused structure sets, frames without grey).
// Shared by the end-to-end differential test, the fuzz decoder, the
// benchmarks' scenes and the tests that build calls.
#include "support/call.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace orbelin_test {

// Where a generator's draws come from: a seeded stream or a fuzzer's bytes.
class Draws {
public:
    virtual ~Draws() = default;
    virtual uint8_t byte() = 0;
    uint32_t u32();
    int32_t range(int32_t lo, int32_t hi);  // lo..hi, both included
    double unit();                          // 0..1
    double between(double lo, double hi);
    bool oneIn(unsigned n);
    template <typename T, size_t N>
    T pick(const T (&table)[N]) {
        return table[byte() % N];
    }
};

// A stream fixed by (seed, index): call `index` of a run can be drawn alone.
class SeededDraws final : public Draws {
public:
    SeededDraws(uint64_t seed, uint64_t index);
    uint8_t byte() override;
    uint64_t next();

private:
    uint64_t state_;
    uint64_t word_ = 0;
    int left_ = 0;
};

// The records and points of `structures`, laid out as the exported call takes them.
struct CallBuffers {
    std::vector<SegmentRecord> records;
    std::vector<OutlinePoint> points;
};
CallBuffers callBuffers(const std::vector<Structure>& structures);

// Centimetres per pixel of a view `depthCm` deep shown over `rows` rows:
// a 15 cm view over 480 rows is about 0.031 cm per pixel.
inline double spacingForDepth(double depthCm, int rows) { return depthCm / rows; }

// Every boundary pixel of the filled polygon inside the frame, in the order a
// contour traced from a label map lists them; empty when nothing is inside.
std::vector<cv::Point> tracedOutline(const std::vector<cv::Point>& polygon, cv::Size frame);

// Every pixel along the closed polygon through `corners`, a included, as a
// segmentation model's contour lists them.
std::vector<cv::Point> denseOutline(const std::vector<cv::Point>& corners);

// A frame that looks like echocardiography: a dark speckled background, the
// outflow tract as a dark pool inside a bright rim, every other structure as
// bright tissue. Outlines of fewer than three points, or reaching far outside
// the frame, are not drawn.
cv::Mat echoFrame(cv::Size size, const std::vector<Structure>& structures, int channels = 3,
                  uint64_t seed = 1);

// An outline of `label` where that structure sits in a width × height view
// (septum on top, leaflet and outflow tract below it, aortic sinus wall
// lowest), in one of the shapes a segmentation model emits or degenerates
// to: corners, polygons, traced paths, scattered points, a straight line,
// repeated points, nothing, and now and then one far-away coordinate.
std::vector<cv::Point> plausibleOutline(Draws& in, int32_t label, int32_t width, int32_t height);

// One of the coordinates at the far ends of the int32 range, or -1.
int32_t extremeCoordinate(Draws& in);

struct GeneratedCall {
    std::string recipe;  // what was drawn, for a reproducer
    Call call;
};

// Call `index` of the run with `seed`.
GeneratedCall generateCall(uint64_t seed, uint64_t index);

}  // namespace orbelin_test
