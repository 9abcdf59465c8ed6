/*
 * Draws random but reproducible calls of the exported function and builds the parts they consist
 * of. generateCall opens one byte stream and spends it in order on the frame size, channels,
 * spacing, labels, one outline per label and last the seed of the frame's noise. The helpers share
 * that stream, so adding, removing or moving a draw changes what is drawn after it. Shapes are
 * computed in doubles and rounded to pixels at the end, and the main choices go into a recipe text
 * as they are made.
 */
#include "support/call_generator.h"

#include "support/labels.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace orbelin_test {

uint32_t Draws::u32() {
    // The first byte drawn ends up highest: bytes 1, 2, 3, 4 give 0x01020304.
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | byte();
    return v;
}

int32_t Draws::range(int32_t lo, int32_t hi) {
    // The span needs 64 bits: for the full int32 range it is 2^32, which 32 bits would turn into 0
    // and so into a modulo by zero. `lo` must not exceed `hi`. For range(5, 48) the span is 44,
    // and a draw of 100 gives 5 + 12 = 17.
    const auto span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    return static_cast<int32_t>(lo + static_cast<int64_t>(u32() % span));
}

double Draws::unit() { return u32() / static_cast<double>(std::numeric_limits<uint32_t>::max()); }

double Draws::between(double lo, double hi) { return lo + (hi - lo) * unit(); }

// One byte decides, so n must not be 0, and the chance is only close to 1/n: for n = 6, 43 of the
// 256 byte values are multiples of 6.
bool Draws::oneIn(unsigned n) { return byte() % n == 0; }

// With index + 1, index 0 still contributes to the state, so seed 0 with index 0 does not start
// from zero.
SeededDraws::SeededDraws(uint64_t seed, uint64_t index)
    : state_(seed * 0x9E3779B97F4A7C15ull ^ (index + 1) * 0xD1B54A32D192ED03ull) {}

uint64_t SeededDraws::next() {
    // splitmix64
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    // Each step can be undone modulo 2^64, so different states give different words.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint8_t SeededDraws::byte() {
    // A word is served as eight bytes, lowest first. A direct call of next() bypasses this buffer:
    // bytes left in word_ stay there and are served afterwards.
    if (left_ == 0) {
        word_ = next();
        left_ = 8;
    }
    --left_;
    const auto b = static_cast<uint8_t>(word_);
    word_ >>= 8;
    return b;
}

// The points of all structures follow each other without separators, so a record's points are
// found only by adding up the counts before it. Structures of 4, 0 and 3 points give three records
// and seven points, the third one's starting at index 4. Both arrays must therefore keep the same
// order, and an empty structure still gets its record.
CallBuffers callBuffers(const std::vector<Structure>& structures) {
    CallBuffers b;
    for (const Structure& s : structures) {
        SegmentRecord r{};
        r.label = s.label;
        r.pointCount = static_cast<int32_t>(s.points.size());
        b.records.push_back(r);
        for (const cv::Point& p : s.points) b.points.push_back(OutlinePoint{p.x, p.y});
    }
    return b;
}

namespace {

using Outline = std::vector<cv::Point>;
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr double kPi = 3.14159265358979323846;

// Where each structure sits in a plausible frame, as shares of the frame:
// the septum on top, the leaflet and outflow tract below it, the aortic sinus
// wall lowest, so method B's order check passes.
struct Placement {
    // `w` and `h` scale half-lengths, not full sides: a share of 0.35 in 640 columns with a drawn
    // factor of 0.5 gives 112 pixels either side of the centre. Angles are in degrees, and
    // angleSpread is the whole width of the range: 25 with a spread of 60 runs from -5 to 55.
    double cx, cy, w, h, angle, angleSpread;
};

Placement layoutOf(int32_t label) {
    switch (label) {
        case kIvs: return {0.30, 0.20, 0.35, 0.06, 25.0, 60.0};
        case kAntSeptum: return {0.35, 0.22, 0.35, 0.06, 30.0, 70.0};
        case kAml: return {0.65, 0.35, 0.14, 0.10, 0.0, 90.0};
        case kLvot: return {0.45, 0.50, 0.20, 0.14, 0.0, 20.0};
        case kAorticWall: return {0.55, 0.75, 0.30, 0.07, 25.0, 60.0};
        // Unknown labels land here too, so every label has a layout. A spread of 180 degrees
        // covers each direction a rectangle can lie in.
        default: return {0.50, 0.50, 0.10, 0.10, 0.0, 180.0};
    }
}

// Every pixel on the straight path from a to b, a included, b excluded.
void appendPath(Outline& out, cv::Point a, cv::Point b) {
    // Taking the longer of the two spans keeps neighbouring points within one pixel in both
    // directions. From (0, 0) to (4, 2) there are 4 steps: (0, 0), (1, 1), (2, 1), (3, 2).
    const int steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
    for (int i = 0; i < steps; ++i)
        out.emplace_back(a.x + static_cast<int>(std::lround((b.x - a.x) * static_cast<double>(i) / steps)),
                         a.y + static_cast<int>(std::lround((b.y - a.y) * static_cast<double>(i) / steps)));
    // When both ends coincide the loop adds nothing, so the point is added here and the path is
    // not lost.
    if (steps == 0) out.push_back(a);
}

Outline rounded(const std::vector<cv::Point2d>& corners) {
    Outline out;
    for (const cv::Point2d& p : corners)
        out.emplace_back(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    return out;
}

// `a` and `b` are half-axes. The n vertices are evenly spaced in the parameter t, not along the
// curve, and the first is not repeated at the end.
std::vector<cv::Point2d> ellipseVertices(cv::Point2d c, double a, double b, double degrees, int n) {
    const double turn = degrees * kPi / 180.0;
    std::vector<cv::Point2d> v;
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * kPi * i / n;
        const double x = a * std::cos(t), y = b * std::sin(t);
        v.emplace_back(c.x + x * std::cos(turn) - y * std::sin(turn),
                       c.y + x * std::sin(turn) + y * std::cos(turn));
    }
    return v;
}

// `a` and `b` are half-sides. Callers rely on the corner order: with b = 0 the rectangle collapses
// to a line whose two ends are corners 0 and 1.
std::vector<cv::Point2d> rectangleVertices(cv::Point2d c, double a, double b, double degrees) {
    const double turn = degrees * kPi / 180.0;
    const double ca = std::cos(turn), sa = std::sin(turn);
    std::vector<cv::Point2d> v;
    for (const auto& s : {cv::Point2d(-1, -1), cv::Point2d(1, -1), cv::Point2d(1, 1), cv::Point2d(-1, 1)})
        v.emplace_back(c.x + s.x * a * ca - s.y * b * sa, c.y + s.x * a * sa + s.y * b * ca);
    return v;
}

const int32_t kExtremeCoordinates[] = {kInt32Min, kInt32Max, kInt32Min + 1, kInt32Max - 1,
                                       1 << 22,   -(1 << 22), 1 << 30,      -1};

}  // namespace

int32_t extremeCoordinate(Draws& in) { return in.pick(kExtremeCoordinates); }

// A plausible outline of `label` in a width × height frame, in one of the
// shapes a segmentation model emits or degenerates to.
std::vector<cv::Point> plausibleOutline(Draws& in, int32_t label, int32_t width, int32_t height) {
    const Placement p = layoutOf(label);
    const double w = width, h = height;
    // One draw per statement throughout: the order in which a call's
    // arguments are evaluated differs between compilers, and a saved input
    // must decode to the same call in every build.
    const double cx = (p.cx + in.between(-0.15, 0.15)) * w;
    const double cy = (p.cy + in.between(-0.1, 0.1)) * h;
    const cv::Point2d centre(cx, cy);
    // The floor keeps the shape from shrinking to a point in a tiny frame: with 20 rows, 0.06 * 20
    // * 0.15 is only 0.18.
    const double a = std::max(0.5, p.w * w * in.between(0.15, 0.85));
    const double b = std::max(0.5, p.h * h * in.between(0.15, 0.85));
    const double degrees = p.angle + in.between(-0.5, 0.5) * p.angleSpread;
    // The angle has already been drawn at this point, so an upright outline uses up as many bytes
    // as a turned one.
    const bool upright = in.oneIn(6);
    const double turn = upright ? 0.0 : degrees;

    Outline out;
    // Of 16 equally likely values, 6 give rectangle corners, 3 an ellipse, 3 a pixel path, and one
    // each scattered points, a line, a repeated point and nothing.
    switch (in.byte() % 16) {
        case 0: case 1: case 2: case 3: case 4: case 5:
            out = rounded(rectangleVertices(centre, a, b, turn));
            break;
        case 6: case 7: case 8:
            out = rounded(ellipseVertices(centre, a, b, turn, in.range(5, 48)));
            break;
        case 9: case 10: case 11: {
            const Outline corners = in.oneIn(2) ? rounded(rectangleVertices(centre, a, b, turn))
                                                : rounded(ellipseVertices(centre, a, b, turn, 24));
            // The modulo closes the ring from the last corner to the first. Since a path leaves
            // out its end, a corner shared by two sides is listed once.
            for (size_t i = 0; i < corners.size(); ++i)
                appendPath(out, corners[i], corners[(i + 1) % corners.size()]);
            break;
        }
        case 12:
            // The points keep the order they are drawn in, so the polygon through them may cross
            // itself. The box they fall in is not turned.
            for (int i = in.range(1, 64); i > 0; --i) {
                const auto x = static_cast<int>(centre.x + in.between(-a, a));
                const auto y = static_cast<int>(centre.y + in.between(-b, b));
                out.emplace_back(x, y);
            }
            break;
        case 13: {
            const Outline ends = rounded(rectangleVertices(centre, a, 0.0, turn));
            appendPath(out, ends[0], ends[1]);
            break;
        }
        case 14:
            out.assign(static_cast<size_t>(in.range(1, 5)), cv::Point(static_cast<int>(centre.x),
                                                                      static_cast<int>(centre.y)));
            break;
        default:
            break;  // no points at all
    }
    // The check for emptiness comes first because the index below is taken modulo the size.
    if (!out.empty() && in.oneIn(24)) {
        cv::Point& q = out[in.u32() % out.size()];
        int& coordinate = in.oneIn(2) ? q.x : q.y;
        coordinate = in.pick(kExtremeCoordinates);
    }
    return out;
}

std::vector<cv::Point> tracedOutline(const std::vector<cv::Point>& polygon, cv::Size frame) {
    // Clipping to the frame first bounds the mask by the frame, however far the polygon reaches.
    const cv::Rect box = cv::boundingRect(polygon) & cv::Rect(cv::Point(0, 0), frame);
    if (box.empty()) return {};
    // Filling and tracing are the same under a shift by whole pixels, and the
    // label map is empty outside the box.
    cv::Mat mask = cv::Mat::zeros(box.size(), CV_8UC1);
    // The two offsets must cancel: -box.tl() moves the polygon into the mask and box.tl() moves
    // the contour back. With a box starting at column 100, a pixel at 103 is filled at 3 and
    // reported at 103.
    cv::fillPoly(mask, std::vector<Outline>{polygon}, cv::Scalar(255), cv::LINE_8, 0, -box.tl());
    std::vector<Outline> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, box.tl());
    if (contours.empty()) return {};
    // Clipping at the border can split the filled area into several pieces. The contour with the
    // most points stands for the structure, the first one on a tie.
    return *std::max_element(contours.begin(), contours.end(),
                             [](const Outline& a, const Outline& b) { return a.size() < b.size(); });
}

std::vector<cv::Point> denseOutline(const std::vector<cv::Point>& corners) {
    Outline outline;
    for (size_t i = 0; i < corners.size(); ++i) {
        cv::LineIterator it(corners[i], corners[(i + 1) % corners.size()], 8);
        // The count includes both ends, and the last pixel is left to the next side, which starts
        // there: (0, 0) to (3, 0) counts 4 and adds 3. Coinciding corners add nothing here, unlike
        // in appendPath.
        for (int j = 0; j + 1 < it.count; ++j, ++it) outline.push_back(it.pos());
    }
    return outline;
}

cv::Mat echoFrame(cv::Size size, const std::vector<Structure>& structures, int channels, uint64_t seed) {
    // The limit is four times the longer side, 2560 for 640 × 480. One point beyond it leaves the
    // whole structure unpainted.
    const int64_t reach = 4 * int64_t{std::max(size.width, size.height)};
    const auto drawable = [reach](const Outline& o) {
        // Coordinates are widened before abs because the magnitude of the lowest int32 does not
        // fit in 32 bits.
        return o.size() >= 3 && std::all_of(o.begin(), o.end(), [reach](const cv::Point& p) {
                   return std::abs(int64_t{p.x}) <= reach && std::abs(int64_t{p.y}) <= reach;
               });
    };
    cv::Mat grey(size, CV_8UC1);
    cv::RNG rng(seed);
    rng.fill(grey, cv::RNG::UNIFORM, 5, 45);  // speckle
    // Structures are painted in list order, so a later one covers an earlier one where they
    // overlap.
    for (const Structure& s : structures) {
        if (!drawable(s.points)) continue;
        const std::vector<Outline> polygon{s.points};
        if (s.label == kLvot) {
            cv::drawContours(grey, polygon, 0, cv::Scalar(12), cv::FILLED);
            cv::drawContours(grey, polygon, 0, cv::Scalar(190), 4);
        } else {
            cv::drawContours(grey, polygon, 0, cv::Scalar(170), cv::FILLED);
            cv::drawContours(grey, polygon, 0, cv::Scalar(220), 3);
        }
    }
    cv::Mat speckle(size, CV_8UC1);
    rng.fill(speckle, cv::RNG::UNIFORM, 0, 20);
    // The noise adds 0 to 19, so the brightest rim reaches 239 and nothing saturates. The tract's
    // inside ends up at 12 to 31 and other tissue at 170 to 189.
    grey = grey + speckle;
    // The planes are headers sharing one image, and merge copies it into every channel, so a
    // colour frame is still grey. `channels` must be at least 1.
    std::vector<cv::Mat> planes(static_cast<size_t>(channels), grey);
    cv::Mat frame;
    cv::merge(planes, frame);
    return frame;
}

namespace {

// Label lists aimed at each way through a call; the first ones place a gate.
struct LabelSet {
    const char* aim;
    std::vector<int32_t> labels;
};
// Rows are picked with nearly equal chance, so an aim's weight is its number of rows: "B septum"
// has 6 of 20. The order within a row becomes the order of the records. The aim is an intention,
// since drawLabels may still change the labels.
const LabelSet kPlacingSets[] = {
    {"A tract", {kIvs, kLvot, kAorticWall}},
    {"A tract", {kIvs, kAml, kLvot, kAorticWall}},
    {"A tract", {kIvs, kLvot, kAorticWall, kMv}},
    {"A tract", {kLvot, kIvs, kAorticWall, kLvAntWall, kLaAntWall}},
    {"A tract", {kIvs, kAml, kLvot}},
    {"A wall", {kIvs, kAml, kAorticWall, kMv}},
    {"A wall", {kIvs, kAml, kAorticWall, kLvAntWall}},
    {"A wall", {kAorticWall, kIvs, kAml, kLaAntWall}},
    {"A wall", {kIvs, kAml, kAorticWall, kMv, kLvAntWall}},
    {"A wall", {kAml, kIvs, kAorticWall, kMv}},
    {"B tract", {kLvot, kAorticWall, kAntSeptum}},
    {"B tract", {kAml, kLvot, kAorticWall, kAntSeptum}},
    {"B tract", {kAml, kLvot, kAorticWall}},
    {"B tract", {kAntSeptum, kLvot, kAorticWall, kLvAntWall}},
    {"B septum", {kAml, kAorticWall, kAntSeptum}},
    {"B septum", {kAml, kAorticWall, kAntSeptum, kLvAntWall}},
    {"B septum", {kAorticWall, kAml, kAntSeptum}},
    {"B septum", {kAntSeptum, kAorticWall, kAml, kMv}},
    {"B septum", {kAml, kAorticWall, kAntSeptum, kLaAntWall, kMv}},
    {"B septum", {kAntSeptum, kAml, kAorticWall}},
};
const LabelSet kOtherSets[] = {
    {"A wall, too few", {kIvs, kAml, kAorticWall}},
    {"none", {kAorticWall, kIas, kLvAntWall}},
    {"none", {kLvAntWall, kLaAntWall, kMv}},
    {"none", {kIvs, kAorticWall, kAntSeptum, kMv}},
    {"none", {kAml, kIvs, kIas}},
    {"none", {kLvot}},
    {"none", {}},
    {"refused", {kIvs, kAml, kIas}},
    {"refused", {kIvs, kAml}},
    {"refused", {kIvs, kIas}},
    {"refused", {kLvot, kAorticWall}},
    {"refused", {kLvot, kAorticWall, kLvAntWall, kMv}},
    {"B, no leaflet", {kAorticWall, kAntSeptum, kLvAntWall, kLaAntWall}},
    {"B tract, no reference", {kLvot, kAorticWall, kMv}},
    {"B leaflet", {kAml, kAorticWall, kAntSeptum}},
    {"B leaflet", {kAntSeptum, kAml, kAorticWall, kLvAntWall}},
};
// Must equal the aim text of the leaflet rows above: generateCall compares the strings, and those
// rows hold the same labels as some "B septum" rows. Only the match gives them their special wall
// and septum.
const char kLeafletAim[] = "B leaflet";

std::vector<int32_t> drawLabels(Draws& in, std::ostringstream& recipe, std::string& aim) {
    const LabelSet& set = in.oneIn(5) ? in.pick(kOtherSets) : in.pick(kPlacingSets);
    std::vector<int32_t> labels = set.labels;
    aim = set.aim;
    recipe << "aim " << set.aim;
    // The changes below index modulo the size, which must not be 0. They are drawn independently,
    // so one list can get several of them.
    if (labels.empty()) return labels;
    if (in.oneIn(8)) {
        labels.push_back(labels[in.byte() % labels.size()]);
        recipe << ", a label repeated";
    }
    if (in.oneIn(10)) {
        static const int32_t kUnknown[] = {0, 10, -1, 12, 100, kInt32Min};
        labels[in.byte() % labels.size()] = in.pick(kUnknown);
        recipe << ", an unknown label";
    }
    if (in.oneIn(8)) {
        // The + 1 allows the end as a position: three labels offer four places.
        labels.insert(labels.begin() + in.byte() % (labels.size() + 1), kIas);
        recipe << ", label 5 inserted";
    }
    if (in.oneIn(10)) {
        // Swapping is symmetric, so it does not matter which index is drawn first. Both may be the
        // same, which leaves the list as it was.
        std::swap(labels[in.byte() % labels.size()], labels[in.byte() % labels.size()]);
        recipe << ", two labels swapped";
    }
    return labels;
}

cv::Size drawSize(Draws& in) {
    const int32_t r = in.range(0, 99);
    // Braces guarantee that the width is drawn before the height; as arguments in parentheses the
    // order would be open.
    if (r < 50) return {in.range(64, 640), in.range(64, 480)};
    if (r < 75) {
        static const cv::Size kCommon[] = {{64, 64}, {128, 96}, {160, 120}, {256, 256}, {320, 240},
                                           {400, 300}, {480, 360}, {640, 480}};
        return in.pick(kCommon);
    }
    if (r < 93) return {in.range(640, 1024), in.range(480, 768)};
    static const cv::Size kLarge[] = {{1280, 720}, {1920, 1080}, {1600, 900}};
    return in.pick(kLarge);
}

double drawSpacing(Draws& in, int rows) {
    const int32_t r = in.range(0, 99);
    // A depth of 12 cm over 480 rows gives 0.025 cm per pixel. The frame size must be drawn before
    // the spacing for this.
    if (r < 80) return spacingForDepth(in.between(4.0, 24.0), rows);
    if (r < 92) {
        static const double kRound[] = {0.02, 0.032, 0.05, 0.1, 0.03125, 0.04};
        return in.pick(kRound);
    }
    if (r < 96) {
        // No gate distance, a distance of 0, and distances of a pixel or two.
        static const double kOdd[] = {1e-300, 1e300, 0.8, 0.5};
        return in.pick(kOdd);
    }
    static const double kRefused[] = {0.0, -0.03, std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity()};
    return in.pick(kRefused);
}

int drawChannels(Draws& in) {
    // 3 of 32 values give 1, 2 or 5 channels; the others split evenly between 3 and 4.
    switch (in.byte() % 32) {
        case 0: return 1;
        case 1: return 2;
        case 2: return 5;
        default: return in.oneIn(2) ? 3 : 4;
    }
}

// Exactly upright, nearly upright, or as the structure usually lies.
double drawAngle(Draws& in, const Placement& p) {
    // A small tilt can vanish when corners are rounded: at 1 degree, a half-length of 20 pixels
    // moves the end by only 0.35 pixels.
    switch (in.byte() % 8) {
        case 0: return 0.0;
        case 1: return 90.0;
        case 2: return in.between(-1.5, 1.5);
        case 3: return 90.0 + in.between(-1.5, 1.5);
        default: return p.angle + in.between(-0.5, 0.5) * p.angleSpread;
    }
}

// A call with `odd` outlines may have any of the shapes here; otherwise each
// outline is one a segmentation model plausibly emits inside the frame.
Outline outlineFor(Draws& in, int32_t label, cv::Size size, bool odd, std::ostringstream& recipe) {
    const Placement p = layoutOf(label);
    const double w = size.width, h = size.height;
    const double cx = (p.cx + in.between(-0.12, 0.12)) * w;
    const double cy = (p.cy + in.between(-0.08, 0.08)) * h;
    const double a = std::max(1.0, p.w * w * in.between(0.3, 0.9));
    const double b = std::max(1.0, p.h * h * in.between(0.3, 0.9));
    const double degrees = drawAngle(in, p);
    const bool ellipse = in.oneIn(3);
    const Outline corners = ellipse ? rounded(ellipseVertices({cx, cy}, a, b, degrees, 32))
                                    : rounded(rectangleVertices({cx, cy}, a, b, degrees));
    // Without `odd`, integer arithmetic maps 0..59 onto 0..88, so the branches from 90 up are out
    // of reach. A line is still possible: 56 gives 84.
    const int32_t kind = odd ? in.range(0, 99) : in.range(0, 59) * 3 / 2;
    if (kind < 40) {
        recipe << " traced " << (ellipse ? "ellipse" : "rectangle") << " at " << degrees;
        return tracedOutline(corners, size);
    }
    if (kind < 60) {
        recipe << " corners of " << (ellipse ? "ellipse" : "rectangle") << " at " << degrees;
        return corners;
    }
    if (kind < 84) {
        recipe << " plausible";
        return plausibleOutline(in, label, size.width, size.height);
    }
    if (kind < 90) {
        // A straight line: its rectangle has no width, its angle is that of the line.
        const Outline ends = rounded(rectangleVertices({cx, cy}, a, 0.0, degrees));
        Outline line;
        appendPath(line, ends[0], ends[1]);
        recipe << " line at " << degrees;
        return line;
    }
    // The shift puts the centre on the left or right border, and half the time on the bottom one
    // too: a centre at column 200 of 640 moves by -200 or 440.
    if (kind < 94) {
        // Across a border of the frame.
        const cv::Point shift(in.oneIn(2) ? static_cast<int>(w - cx) : static_cast<int>(-cx),
                              in.oneIn(2) ? 0 : static_cast<int>(h - cy));
        Outline moved;
        for (const cv::Point& q : corners) moved.push_back(q + shift);
        recipe << " across the border";
        return in.oneIn(2) ? moved : denseOutline(moved);
    }
    if (kind < 97) {
        recipe << " empty";
        return {};
    }
    // The far corner lies beyond the reach of echoFrame, so the structure is passed to the call
    // but not painted.
    Outline far = corners;
    far[in.byte() % far.size()].x = in.oneIn(2) ? in.range(-(1 << 29), -(1 << 20)) : in.range(1 << 20, 1 << 29);
    recipe << " one corner far away";
    return far;
}

// Method B's leaflet route needs a wall rectangle of angle exactly 90 whose
// corners 0 and 1 differ in both coordinates. An upright rectangle has them on
// one row except where its cosine term (about 6e-17 times its length) survives
// single precision: rows 0 to 3, so that the corner rows stay below 2, and a
// length of nearly 2^31 columns, with the ends inside the ±2^30 that a
// rectangle may reach.
Outline farUprightWall(Draws& in, std::ostringstream& recipe) {
    // Both ends stay at least one column inside ±2^30, so the length is at most 2^31 - 2 and still
    // fits an int32.
    constexpr int32_t kReach = 1 << 30;
    const int32_t left = -kReach + in.range(1, 1 << 20);
    const int32_t right = kReach - in.range(1, 1 << 20);
    const int32_t bottom = in.range(1, 3);
    recipe << " upright wall from column " << left << " to " << right << ", rows 0 to " << bottom;
    return {{left, 0}, {right, 0}, {right, bottom}, {left, bottom}};
}

// A septum turned by 45 to 80 degrees, so that its line meets the wall's rows
// near the top of the frame inside it.
Outline steepSeptum(Draws& in, cv::Size size, std::ostringstream& recipe) {
    const Placement p = layoutOf(kAntSeptum);
    const double w = size.width, h = size.height;
    const double cx = (p.cx + in.between(-0.05, 0.05)) * w;
    const double cy = (p.cy + in.between(-0.05, 0.05)) * h;
    const double a = std::max(1.0, p.w * w * in.between(0.3, 0.9));
    const double b = std::max(1.0, p.h * h * in.between(0.3, 0.9));
    // Only the position and size come from the layout; its angle is not used.
    const double degrees = in.between(45.0, 80.0);
    const Outline corners = rounded(rectangleVertices({cx, cy}, a, b, degrees));
    const bool traced = in.oneIn(2);
    recipe << (traced ? " traced" : " corners of") << " septum rectangle at " << degrees;
    return traced ? tracedOutline(corners, size) : corners;
}

}  // namespace

GeneratedCall generateCall(uint64_t seed, uint64_t index) {
    SeededDraws in(seed, index);
    std::ostringstream recipe;
    // 17 significant digits are enough to read a double back exactly.
    recipe.precision(17);
    const cv::Size size = drawSize(in);
    const int channels = drawChannels(in);
    const double spacing = drawSpacing(in, size.height);
    recipe << size.width << "x" << size.height << "x" << channels << ", spacing " << spacing << ", ";
    std::string aim;
    const std::vector<int32_t> labels = drawLabels(in, recipe, aim);
    const bool leaflet = aim == kLeafletAim;
    // Drawn once, so it holds for all outlines of the call that outlineFor makes.
    const bool odd = in.oneIn(3);
    if (odd) recipe << ", odd outlines";
    GeneratedCall g;
    recipe << "; labels";
    for (int32_t l : labels) recipe << " " << l;
    recipe << ";";
    for (int32_t l : labels) {
        recipe << " [" << l;
        // Only the chosen function draws from the stream. On the leaflet aim a repeated wall or
        // septum label gets the special outline too, while other labels take the usual way.
        Outline outline = leaflet && l == kAorticWall ? farUprightWall(in, recipe)
                          : leaflet && l == kAntSeptum ? steepSeptum(in, size, recipe)
                                                       : outlineFor(in, l, size, odd, recipe);
        g.call.structures.push_back({l, std::move(outline)});
        // `outline` has been moved from, so the count is read from the stored structure.
        recipe << ", " << g.call.structures.back().points.size() << " points]";
    }
    g.call.pixelSpacing = spacing;
    // Comes last because the frame is painted from the finished outlines.
    g.call.frame = echoFrame(size, g.call.structures, channels, in.next());
    g.recipe = recipe.str();
    return g;
}

}  // namespace orbelin_test
