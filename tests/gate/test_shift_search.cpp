// The shift search's sums taken the quick way (the inside from columns of
// run ends, one pair of reads per column) give the very bits of the plain
// way, a pair of row-sum reads per run cut to the frame, kept here as the
// reference: every contrast and every best shift, on the committed apical
// frames, the committed loop's frames, and thousands of outline sets moved
// and roughened over them, many of them pushed across the frame's edges.
#include "assess/frame_grey.h"
#include "assess/outline_contrast.h"
#include "assess/outline_shift.h"
#include "gate/inputs/cine_frames.h"
#include "gate/inputs/cine_structures.h"
#include "gate/inputs/frame_input.h"
#include "gate/inputs/structures_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace orbelin_gate {
namespace {

using orbelin_assess::FittedOutline;
using orbelin_assess::OutlineContrast;

// The plain way: running sums along each row and over rectangles from the
// region's corner, a row's part read as two of the row's running sums.
class PlainSums {
public:
    PlainSums(const cv::Mat& grey, cv::Rect region) : grey_(grey), region_(region & cv::Rect(0, 0, grey.cols, grey.rows)) {
        stride_ = static_cast<std::size_t>(region_.width) + 1;
        rowSums_.assign(stride_ * static_cast<std::size_t>(region_.height), 0);
        areaSums_.assign(stride_ * (static_cast<std::size_t>(region_.height) + 1), 0);
        for (int y = 0; y < region_.height; ++y) {
            const uint8_t* g = grey.ptr<uint8_t>(region_.y + y) + region_.x;
            int64_t* s = rowSums_.data() + stride_ * static_cast<std::size_t>(y);
            int64_t* area = areaSums_.data() + stride_ * (static_cast<std::size_t>(y) + 1);
            for (int x = 0; x < region_.width; ++x) {
                s[x + 1] = s[x] + g[x];
                area[x + 1] = area[x + 1 - static_cast<std::ptrdiff_t>(stride_)] + s[x + 1];
            }
        }
    }

    std::optional<double> contrastAt(const OutlineContrast& c, cv::Point shift) const {
        const cv::Rect frame(0, 0, grey_.cols, grey_.rows);
        int64_t insideSum = 0, inside = 0, boxSum = 0, inBox = 0;
        for (const OutlineContrast::Run& r : c.runs()) {
            const int y = r.y + shift.y;
            if (y < 0 || y >= frame.height) continue;
            const int x0 = std::max(r.x0 + shift.x, 0), x1 = std::min(r.x1 + shift.x, frame.width);
            if (x1 <= x0) continue;
            inside += x1 - x0;
            const int64_t* s = rowSums_.data() + stride_ * static_cast<std::size_t>(y - region_.y);
            insideSum += s[x1 - region_.x] - s[x0 - region_.x];
        }
        const cv::Rect b = (c.around() + shift) & frame;
        if (!b.empty()) {
            const auto at = [&](int x, int y) {
                return areaSums_[stride_ * static_cast<std::size_t>(y - region_.y) + static_cast<std::size_t>(x - region_.x)];
            };
            boxSum = at(b.x + b.width, b.y + b.height) - at(b.x, b.y + b.height) - at(b.x + b.width, b.y) + at(b.x, b.y);
            inBox = static_cast<int64_t>(b.width) * b.height;
        }
        const int64_t around = inBox - inside;
        if (inside == 0 || around == 0) return std::nullopt;
        return static_cast<double>(insideSum) / static_cast<double>(inside) -
               static_cast<double>(boxSum - insideSum) / static_cast<double>(around);
    }

private:
    const cv::Mat& grey_;
    cv::Rect region_;
    std::size_t stride_;
    std::vector<int64_t> rowSums_, areaSums_;
};

int stepPixels(double mmPerPixel) {
    const double px = orbelin_assess::kShiftStepMm / mmPerPixel;
    return px >= 1.0 ? static_cast<int>(px + 0.5) : 1;
}

int reachPixels(double mmPerPixel) {
    const int step = stepPixels(mmPerPixel);
    return step * static_cast<int>(orbelin_assess::kShiftSearchMm / (static_cast<double>(step) * mmPerPixel));
}

cv::Rect searchedRegion(const std::vector<FittedOutline>& outlines, int reach) {
    cv::Rect reached = outlines.front().contrast->around();
    for (const FittedOutline& o : outlines) reached |= o.contrast->around();
    return {reached.x - reach, reached.y - reach, reached.width + 2 * reach, reached.height + 2 * reach};
}

// The search's grid and its order, over the plain sums (the bounds on runs
// and pixels are the search's own and left to it: called only within them).
std::optional<orbelin_assess::ShiftFit> plainBestShift(const std::vector<FittedOutline>& outlines,
                                                       const PlainSums& sums, double mmPerPixel) {
    struct Fit {
        double mean, least;
    };
    const auto fitAt = [&](cv::Point shift) -> std::optional<Fit> {
        double sum = 0.0, least = 0.0;
        for (std::size_t i = 0; i < outlines.size(); ++i) {
            const auto c = sums.contrastAt(*outlines[i].contrast, shift);
            if (!c) return std::nullopt;
            const double signedContrast = outlines[i].sign * *c;
            sum += signedContrast;
            least = i == 0 ? signedContrast : std::min(least, signedContrast);
        }
        return Fit{sum / static_cast<double>(outlines.size()), least};
    };
    const int step = stepPixels(mmPerPixel), reach = reachPixels(mmPerPixel);
    const auto given = fitAt({0, 0});
    if (!given) return std::nullopt;
    orbelin_assess::ShiftFit fit{{0, 0}, given->mean, given->mean, given->least};
    const auto tryShift = [&](cv::Point shift) {
        if (const auto f = fitAt(shift); f && f->mean > fit.best) fit = {shift, given->mean, f->mean, f->least};
    };
    for (int dy = -reach; dy <= reach; dy += 2 * step)
        for (int dx = -reach; dx <= reach; dx += 2 * step) tryShift({dx, dy});
    const cv::Point coarse = fit.shift;
    for (int dy = -step; dy <= step; dy += step)
        for (int dx = -step; dx <= step; dx += step)
            if (std::abs(coarse.x + dx) <= reach && std::abs(coarse.y + dy) <= reach)
                tryShift({coarse.x + dx, coarse.y + dy});
    return fit;
}

uint64_t bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

struct Frame {
    std::string name;
    cv::Mat grey;
    std::vector<std::vector<cv::Point>> outlines;
    double mmPerPixel;
};

Frame frameOf(const std::string& name, const cv::Mat& pixels, const FrameStructures& s) {
    Frame f{name, {}, {}, s.pixelSpacing * 10.0};
    const cv::Mat continuous = pixels.isContinuous() ? pixels : pixels.clone();
    const orbelin_assess::FrameGrey grey(continuous.data, static_cast<uint32_t>(continuous.channels()),
                                         continuous.cols, continuous.rows);
    f.grey = grey.all().clone();
    std::size_t next = 0;
    for (const SegmentRecord& r : s.records) {
        std::vector<cv::Point> outline;
        for (int32_t i = 0; i < r.pointCount; ++i, ++next) outline.emplace_back(s.points[next].x, s.points[next].y);
        f.outlines.push_back(std::move(outline));
    }
    return f;
}

std::vector<Frame> committedFrames() {
    std::vector<Frame> frames;
    const std::string apical = std::string(ORBELIN_SAMPLES) + "/apical/";
    for (const char* name : {"a5c_lvot_800x600", "a5c_lvot_1024x768", "a5c_wall_line_800x600", "a5c_wall_line_1024x768",
                             "alax_lvot_800x600", "alax_lvot_1024x768", "alax_septum_800x600", "alax_septum_1024x768"}) {
        const InputFrame in = readFrame(apical + name + ".png");
        frames.push_back(frameOf(name, in.pixels, readStructures(apical + name + ".json", in.pixels.size(), SpacingSources())));
    }
    CineFrames loop = CineFrames::open(apical + "cine/loop.dcm");
    const CineStructures structures = CineStructures::open(apical + "cine/loop.seg.dcm", loop.segmentedImage(), SegmentMap());
    CineFrame frame;
    for (long position = 0; loop.next(frame); ++position) {
        loop.decode(frame);
        SpacingSources spacing;
        spacing.calibration = loop.calibration();
        frames.push_back(frameOf("loop frame " + std::to_string(position), frame.pixels,
                                 readFrameStructures(structures.forFrame(frame.number, position), frame.pixels.size(),
                                                     spacing)));
    }
    return frames;
}

// Every contrast at `shifts` and the best shift, the quick way against the plain.
void expectSameSearch(const Frame& f, const std::vector<std::vector<cv::Point>>& outlines, double mmPerPixel,
                      const std::vector<cv::Point>& shifts, const std::string& what) {
    SCOPED_TRACE(what);
    const int surround = std::clamp(static_cast<int>(3.0 / mmPerPixel + 0.5), 2, 32);
    orbelin::PolygonFillScratch scratch;
    std::vector<std::unique_ptr<OutlineContrast>> contrasts;
    std::vector<FittedOutline> fitted;
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        contrasts.push_back(std::make_unique<OutlineContrast>(outlines[i], surround, scratch));
        fitted.push_back({contrasts.back().get(), i % 2 == 0 ? 1 : -1});
    }
    ASSERT_GE(fitted.size(), orbelin_assess::kLeastShiftOutlines);
    const orbelin_assess::FrameGrey grey(f.grey);
    orbelin_assess::GreySums sums(grey);
    const auto quick = orbelin_assess::bestShift(fitted, sums, mmPerPixel);
    const PlainSums plain(f.grey, searchedRegion(fitted, reachPixels(mmPerPixel)));
    const auto reference = plainBestShift(fitted, plain, mmPerPixel);
    ASSERT_EQ(quick.has_value(), reference.has_value());
    if (quick) {
        EXPECT_EQ(quick->shift, reference->shift);
        EXPECT_EQ(bits(quick->given), bits(reference->given));
        EXPECT_EQ(bits(quick->best), bits(reference->best));
        EXPECT_EQ(bits(quick->bestLeast), bits(reference->bestLeast));
    }
    // The sums stay prepared over the searched region: every shift within it.
    for (const cv::Point& shift : shifts) {
        for (const auto& c : contrasts) {
            const auto q = c->contrastAt(shift, sums), p = plain.contrastAt(*c, shift);
            ASSERT_EQ(q.has_value(), p.has_value()) << shift;
            if (q) {
                ASSERT_EQ(bits(*q), bits(*p)) << shift;
            }
        }
    }
}

std::vector<cv::Point> wholeGrid(double mmPerPixel) {
    const int step = stepPixels(mmPerPixel), reach = reachPixels(mmPerPixel);
    std::vector<cv::Point> grid;
    for (int dy = -reach; dy <= reach; dy += step)
        for (int dx = -reach; dx <= reach; dx += step) grid.emplace_back(dx, dy);
    return grid;
}

TEST(ShiftSearch, QuickSumsGiveThePlainBitsOnTheCommittedFrames) {
    const std::vector<Frame> frames = committedFrames();
    ASSERT_EQ(frames.size(), 8u + 16u);
    for (const Frame& f : frames) {
        ASSERT_FALSE(f.grey.empty()) << f.name;
        if (f.outlines.size() < orbelin_assess::kLeastShiftOutlines) continue;
        expectSameSearch(f, f.outlines, f.mmPerPixel, wholeGrid(f.mmPerPixel), f.name);
    }
}

TEST(ShiftSearch, QuickSumsGiveThePlainBitsOnMovedAndRoughenedOutlines) {
    const std::vector<Frame> frames = committedFrames();
    std::mt19937 random(20270104);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(frames.size()) - 1), coin(0, 3), jitter(-3, 3);
    std::uniform_real_distribution<double> spacing(0.12, 0.6);
    int searched = 0;
    for (int round = 0; round < 2500; ++round) {
        const Frame& f = frames[static_cast<std::size_t>(pick(random))];
        if (f.outlines.size() < orbelin_assess::kLeastShiftOutlines) continue;
        // Moved together, far enough at times that the search crosses the
        // frame's edges; each point roughened at times; an outline dropped
        // at times; a pixel size from fine to coarse.
        std::uniform_int_distribution<int> moveX(-f.grey.cols / 2, f.grey.cols / 2), moveY(-f.grey.rows / 2, f.grey.rows / 2);
        const cv::Point move = coin(random) == 0 ? cv::Point(0, 0) : cv::Point(moveX(random), moveY(random));
        std::vector<std::vector<cv::Point>> outlines;
        for (const auto& outline : f.outlines) {
            if (f.outlines.size() > 2 && coin(random) == 0) continue;
            std::vector<cv::Point> moved;
            const bool rough = coin(random) == 0;
            for (const cv::Point& p : outline) {
                cv::Point q = p + move + (rough ? cv::Point(jitter(random), jitter(random)) : cv::Point(0, 0));
                q.x = std::clamp(q.x, 0, f.grey.cols - 1);
                q.y = std::clamp(q.y, 0, f.grey.rows - 1);
                moved.push_back(q);
            }
            outlines.push_back(std::move(moved));
        }
        if (outlines.size() < orbelin_assess::kLeastShiftOutlines) continue;
        const double mmPerPixel = coin(random) == 0 ? f.mmPerPixel : spacing(random);
        const std::vector<cv::Point> grid = wholeGrid(mmPerPixel);
        std::vector<cv::Point> some;
        std::uniform_int_distribution<std::size_t> anyShift(0, grid.size() - 1);
        for (int i = 0; i < 40; ++i) some.push_back(grid[anyShift(random)]);
        expectSameSearch(f, outlines, mmPerPixel, some, f.name + " round " + std::to_string(round));
        if (HasFatalFailure()) return;
        ++searched;
    }
    EXPECT_GT(searched, 2000);
}

}  // namespace
}  // namespace orbelin_gate
