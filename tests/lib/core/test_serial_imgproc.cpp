// Differential tests: every serial operation against the OpenCV call it stands
// for. The references may start threads; only the library must not.
#include "core/serial_imgproc.h"

#include "core/border_starts.h"
#include "core/byte_runs.h"
#include "core/contour_tracing.h"
#include "core/cpu_features.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace orbelin {
namespace {

Contours referenceContours(const cv::Mat& image) {
    Contours out;
    cv::findContours(image, out, cv::RETR_TREE, cv::CHAIN_APPROX_NONE);
    return out;
}

bool identical(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// Index of the first differing contour, or -1, so a failure names the place.
int firstDifference(const Contours& got, const Contours& want) {
    const std::size_t n = std::min(got.size(), want.size());
    for (std::size_t i = 0; i < n; ++i)
        if (got[i] != want[i]) return static_cast<int>(i);
    return got.size() == want.size() ? -1 : static_cast<int>(n);
}

void expectSameContours(const Contours& got, const Contours& want, const std::string& what) {
    EXPECT_EQ(firstDifference(got, want), -1)
        << what << ": " << got.size() << " contours, want " << want.size();
}

// Random binary-ish images of the shapes that stress border following. Object
// pixels take random non-zero values because only zero versus non-zero counts.
class ShapeMaker {
public:
    explicit ShapeMaker(unsigned seed) : rng_(seed) {}

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    cv::Scalar ink() { return cv::Scalar(uniform(1, 255)); }
    cv::Point anywhere(const cv::Mat& m) { return {uniform(-2, m.cols + 1), uniform(-2, m.rows + 1)}; }

    cv::Mat noise(cv::Size size, double density) {
        cv::Mat m(size, CV_8UC1);
        std::bernoulli_distribution on(density);
        for (int y = 0; y < m.rows; ++y)
            for (int x = 0; x < m.cols; ++x) m.at<std::uint8_t>(y, x) = on(rng_) ? static_cast<std::uint8_t>(uniform(1, 255)) : 0;
        return m;
    }

    cv::Mat blobs(cv::Size size) {
        cv::Mat m = cv::Mat::zeros(size, CV_8UC1);
        const int count = uniform(1, 12);
        for (int i = 0; i < count; ++i) {
            const int r = uniform(1, std::max(1, std::min(size.width, size.height) / 3));
            if (uniform(0, 1) == 0) {
                cv::circle(m, anywhere(m), r, ink(), cv::FILLED);
            } else {
                cv::rectangle(m, cv::Rect(anywhere(m), cv::Size(uniform(1, r * 2), uniform(1, r * 2))), ink(), cv::FILLED);
            }
            // Carve holes, and objects inside the holes.
            if (uniform(0, 2) == 0) cv::circle(m, anywhere(m), uniform(1, r), cv::Scalar(0), cv::FILLED);
            if (uniform(0, 3) == 0) cv::circle(m, anywhere(m), uniform(0, 2), ink(), cv::FILLED);
        }
        return m;
    }

    // Concentric rings of 1-3 pixels: holes within holes, several levels deep.
    cv::Mat rings(cv::Size size) {
        cv::Mat m = cv::Mat::zeros(size, CV_8UC1);
        const cv::Point centre(uniform(0, size.width - 1), uniform(0, size.height - 1));
        for (int r = uniform(0, 3); r < std::max(size.width, size.height); r += uniform(2, 6))
            cv::circle(m, centre, r, ink(), uniform(1, 3), uniform(0, 1) ? cv::LINE_8 : cv::LINE_4);
        return m;
    }

    // One-pixel lines and their crossings, which borders traverse twice.
    cv::Mat lines(cv::Size size) {
        cv::Mat m = cv::Mat::zeros(size, CV_8UC1);
        const int count = uniform(1, 10);
        for (int i = 0; i < count; ++i)
            cv::line(m, anywhere(m), anywhere(m), ink(), 1, uniform(0, 1) ? cv::LINE_8 : cv::LINE_4);
        return m;
    }

    // Many small rings inside a few large ones: more than the 126 distinct
    // border labels, so parents must be told apart among borders sharing one.
    cv::Mat crowded(cv::Size size) {
        cv::Mat m = cv::Mat::zeros(size, CV_8UC1);
        const cv::Point centre(size.width / 2, size.height / 2);
        for (int r = std::max(size.width, size.height); r > 4; r -= uniform(8, 30))
            cv::circle(m, centre, r, ink(), 1);
        const int cell = uniform(4, 7);
        for (int y = cell / 2; y < size.height; y += cell)
            for (int x = cell / 2; x < size.width; x += cell)
                if (uniform(0, 3) != 0) cv::circle(m, {x, y}, uniform(0, cell / 2 - 1), ink(), 1);
        return m;
    }

    // Shapes below a band of lone pixels that uses up a random number of
    // border labels first, so that the shapes' borders share labels with
    // each other where they touch: one run of equal labels on a row may then
    // span two borders, and the border met last is the run's first pixel.
    cv::Mat relabelled(cv::Size size) {
        cv::Mat m = cv::Mat::zeros(size, CV_8UC1);
        const int band = 3 + 2 * uniform(0, 2);
        int lone = uniform(60, 200);
        for (int y = 1; y < band && lone > 0; y += 2)
            for (int x = 1; x + 1 < size.width && lone > 0; x += 2, --lone) m.at<std::uint8_t>(y, x) = 255;
        cv::Mat shapes;
        switch (uniform(0, 2)) {
            case 0: shapes = rings(size); break;
            case 1: shapes = blobs(size); break;
            default: {
                shapes = noise(size, real(0.05, 0.5));
                cv::dilate(shapes, shapes, cv::Mat());
                shapes.setTo(0, noise(size, real(0.02, 0.3)));
            }
        }
        if (uniform(0, 1) == 0) cv::dilate(shapes, shapes, cv::Mat());
        shapes.rowRange(0, band + 1).setTo(0);
        return m | shapes;
    }

    cv::Mat any(cv::Size size) {
        switch (uniform(0, 5)) {
            case 0: return noise(size, real(0.02, 0.98));
            case 1: return blobs(size);
            case 2: return rings(size);
            case 3: return lines(size);
            case 4: return crowded(size);
            default: {
                // Noise thickened into clumps with pinholes: ties everywhere.
                cv::Mat m = noise(size, real(0.05, 0.4));
                cv::dilate(m, m, cv::Mat());
                cv::Mat holes = noise(size, real(0.02, 0.2));
                m.setTo(0, holes);
                return m;
            }
        }
    }

private:
    std::mt19937 rng_;
};

constexpr int kRandomImages = 4000;

TEST(TraceContours, MatchesFindContoursOnRandomImages) {
    ShapeMaker make(20240601);
    for (int i = 0; i < kRandomImages; ++i) {
        const cv::Size size(make.uniform(1, 90), make.uniform(1, 90));
        const cv::Mat image = make.any(size);
        expectSameContours(traceContours(image), referenceContours(image), "image " + std::to_string(i));
        if (HasFailure()) return;
    }
}

TEST(TraceContours, MatchesFindContoursPastTheLabelsWrap) {
    ShapeMaker make(20261225);
    for (int i = 0; i < 3000; ++i) {
        const cv::Mat image = make.relabelled({make.uniform(60, 160), make.uniform(16, 90)});
        expectSameContours(traceContours(image), referenceContours(image), "image " + std::to_string(i));
        if (HasFailure()) return;
    }
}

TEST(TraceContours, MatchesFindContoursOnRois) {
    ShapeMaker make(7);
    for (int i = 0; i < 300; ++i) {
        const cv::Mat image = make.any({make.uniform(3, 120), make.uniform(3, 120)});
        const int x = make.uniform(0, image.cols - 1), y = make.uniform(0, image.rows - 1);
        const cv::Mat view = image(cv::Rect(x, y, make.uniform(1, image.cols - x), make.uniform(1, image.rows - y)));
        expectSameContours(traceContours(view), referenceContours(view), "roi " + std::to_string(i));
        if (HasFailure()) return;
    }
}

TEST(TraceContours, MatchesFindContoursOnLargeImages) {
    ShapeMaker make(99);
    const cv::Size full(1920, 1080);
    const std::vector<cv::Mat> images = {make.noise(full, 0.1), make.blobs(full), make.crowded(full), make.lines(full),
                                         cv::Mat(full, CV_8UC1, cv::Scalar(255)), cv::Mat::zeros(full, CV_8UC1)};
    for (std::size_t i = 0; i < images.size(); ++i)
        expectSameContours(traceContours(images[i]), referenceContours(images[i]), "large " + std::to_string(i));
}

TEST(TraceContours, HandlesDegenerateSizes) {
    for (const cv::Size size : {cv::Size(0, 0), cv::Size(1, 1), cv::Size(1, 7), cv::Size(7, 1), cv::Size(2, 2)}) {
        for (const int value : {0, 1, 255}) {
            const cv::Mat image(size, CV_8UC1, cv::Scalar(value));
            expectSameContours(traceContours(image), referenceContours(image),
                               std::to_string(size.width) + "x" + std::to_string(size.height));
        }
    }
}

TEST(TraceContours, LevelAndOffsetMatchThresholdThenFindContours) {
    ShapeMaker make(3);
    for (int i = 0; i < 200; ++i) {
        cv::Mat grey(make.uniform(1, 60), make.uniform(1, 60), CV_8UC1);
        cv::randu(grey, 0, 256);
        cv::GaussianBlur(grey, grey, cv::Size(5, 5), 0);
        const int level = make.uniform(-1, 255);
        cv::Mat binary;
        cv::threshold(grey, binary, level, 255, cv::THRESH_BINARY);
        const cv::Point offset(make.uniform(-50, 50), make.uniform(-50, 50));
        Contours want = referenceContours(binary);
        for (auto& contour : want)
            for (auto& p : contour) p += offset;
        expectSameContours(traceContours(grey, level, offset), want, "level " + std::to_string(level));
        if (HasFailure()) return;
    }
}

// Every other copy is a view into a larger image whose pixels around it are
// noise, which following must neither take for the copy's nor change.
TEST(TraceContours, InPlaceOnABorderedCopyMatchesAndStopsPastTheLimit) {
    ShapeMaker make(41);
    for (int i = 0; i < 600; ++i) {
        const cv::Mat image = make.any({make.uniform(1, 80), make.uniform(1, 80)});
        const cv::Size size(image.cols + 2, image.rows + 2);
        const cv::Size around = i % 4 < 2 ? size : size + cv::Size(make.uniform(1, 40), make.uniform(0, 3));
        const cv::Mat surroundings = make.noise(around, 0.5);
        cv::Mat whole = surroundings.clone();
        const cv::Rect view(cv::Point(around.width - size.width, around.height - size.height), size);
        cv::Mat bordered = whole(view);
        bordered.setTo(0);
        bordered(cv::Rect(1, 1, image.cols, image.rows)).setTo(1, image);
        const cv::Point offset(make.uniform(-30, 30), make.uniform(-30, 30));
        Contours want = referenceContours(image);
        for (auto& contour : want)
            for (auto& p : contour) p += offset;
        const std::size_t most = i % 2 == 0 ? SIZE_MAX : static_cast<std::size_t>(make.uniform(0, 4));
        const std::optional<Contours> got = traceBorderedInPlace(bordered, offset, most);
        const std::string what = "image " + std::to_string(i);
        ASSERT_EQ(got.has_value(), want.size() <= most) << what;
        if (got) expectSameContours(*got, want, what);
        cv::Mat inside = bordered(cv::Rect(1, 1, image.cols, image.rows));
        ASSERT_EQ(cv::countNonZero((inside != 0) != (image != 0)), 0) << what;
        cv::Mat left = surroundings.clone();
        left(view).setTo(0);
        bordered.setTo(0);
        ASSERT_TRUE(identical(whole, left)) << what;
        if (HasFailure()) return;
    }
}

#if ORBELIN_X86_VECTORS()
// Rows of every pixel state at random, scanned from every start to every end
// a few steps of the widest scan apart: the same start as pixel by pixel.
TEST(BorderStarts, FindTheFirstStartLikeAPixelByPixelScan) {
    std::mt19937 rng(5);
    // Few starts, as in the images followed: mostly runs of one state.
    const std::uint8_t states[] = {0, 0, 0, 1, 1, 5, 0x85, 0x7f, 0xff, 2};
    const bool avx2 = hasAvx2();
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(std::uniform_int_distribution<int>(2, 140)(rng)));
        std::uint8_t state = 0;
        for (auto& p : pixels) {
            if (std::uniform_int_distribution<int>(0, 9)(rng) == 0) state = states[rng() % std::size(states)];
            p = state;
        }
        const auto n = static_cast<std::ptrdiff_t>(pixels.size());
        for (std::ptrdiff_t end = 1; end <= n; ++end) {
            for (std::ptrdiff_t i = 1; i <= end; ++i) {
                const std::ptrdiff_t want = nextBorderStartByPixel(pixels.data(), i, end);
                const std::string what = "trial " + std::to_string(trial) + " from " + std::to_string(i) + " to " +
                                         std::to_string(end);
                ASSERT_EQ(nextBorderStart16(pixels.data(), i, end), want) << what;
                if (avx2) ASSERT_EQ(nextBorderStart32(pixels.data(), i, end), want) << what;
            }
        }
    }
}
#endif

// Runs ending at every place in rows of every length up to a few steps of the
// scan, from every start, the byte ending the run one bit or all bits off the
// value and followed by another, for the masks' value and others: the same
// index as a byte-by-byte scan, by vectors (where compiled) and by words.
TEST(ByteRuns, FindTheEndOfEveryRun) {
    for (const bool vectors : {true, false}) {
        for (const int value : {0, 1, 0x80, 255}) {
            for (const int flip : {0x01, 0x80, 0xff}) {
                const auto same = static_cast<std::uint8_t>(value), other = static_cast<std::uint8_t>(value ^ flip);
                for (int n = 0; n <= 48; ++n) {
                    const auto byteByByte = [n, same](const std::vector<std::uint8_t>& row, int x, bool equal) {
                        while (x < n && (row[static_cast<std::size_t>(x)] == same) != equal) ++x;
                        return x;
                    };
                    for (int end = 0; end <= n; ++end) {  // n: no byte ends the run
                        std::vector<std::uint8_t> run(static_cast<std::size_t>(n), same);
                        std::vector<std::uint8_t> gap(static_cast<std::size_t>(n), other);
                        for (int t = end; t < std::min(end + 2, n); ++t) {
                            run[static_cast<std::size_t>(t)] = other;
                            gap[static_cast<std::size_t>(t)] = same;
                        }
                        for (int x = 0; x <= n; ++x) {
                            const std::string what = std::string(vectors ? "vectors" : "words") + " value " +
                                                     std::to_string(value) + " flip " + std::to_string(flip) +
                                                     " n " + std::to_string(n) + " end " + std::to_string(end) +
                                                     " x " + std::to_string(x);
                            ASSERT_EQ(firstDiffering(run.data(), x, n, same, vectors), byteByByte(run, x, false))
                                << what;
                            ASSERT_EQ(firstEqual(gap.data(), x, n, same, vectors), byteByByte(gap, x, true)) << what;
                        }
                    }
                }
            }
        }
    }
}

TEST(SerialImgproc, RejectsWrongTypes) {
    const cv::Mat colour(10, 10, CV_8UC3, cv::Scalar::all(1));
    EXPECT_THROW(traceContours(colour), cv::Exception);
}

// Sizes around the point where OpenCV splits work, wide and tall strips, and
// full frames.
const std::vector<cv::Size> kBandSizes = {{1920, 1080}, {512, 191}, {512, 192}, {98303, 1}, {200000, 1},
                                          {1, 200000},  {1001, 777}, {3, 3},    {0, 0}};

TEST(BgrToGreySerial, MatchesCvtColor) {
    cv::RNG rng(11);
    for (const int type : {CV_8UC3, CV_8UC4}) {
        for (const cv::Size size : kBandSizes) {
            if (size.area() == 0) continue;
            cv::Mat src(size, type);
            rng.fill(src, cv::RNG::UNIFORM, 0, 256);
            cv::Mat want, got;
            cv::cvtColor(src, want, cv::COLOR_BGR2GRAY);
            bgrToGreySerial(src, got);
            EXPECT_TRUE(identical(got, want)) << size << " type " << type;
        }
        cv::Mat big(1200, 2000, type);
        rng.fill(big, cv::RNG::UNIFORM, 0, 256);
        const cv::Mat roi = big(cv::Rect(5, 9, 1920, 1080));
        cv::Mat want, got;
        cv::cvtColor(roi, want, cv::COLOR_BGR2GRAY);
        bgrToGreySerial(roi, got);
        EXPECT_TRUE(identical(got, want)) << "roi, type " << type;

        cv::Mat inPlace = roi.clone();
        bgrToGreySerial(inPlace, inPlace);
        EXPECT_TRUE(identical(inPlace, want)) << "in place, type " << type;
    }
}

// Every colour, in rows of lengths around the vector loop's block and its
// reach, so that each pixel position of the loop and of the row's tail sees
// all of them.
TEST(BgrToGreySerial, MatchesCvtColorOnEveryColour) {
    constexpr int kColours = 1 << 24;
    cv::Mat all(1, kColours, CV_8UC3);
    for (int i = 0; i < kColours; ++i)
        all.at<cv::Vec3b>(0, i) =
            cv::Vec3b(static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i >> 16));
    cv::Mat want;
    cv::cvtColor(all, want, cv::COLOR_BGR2GRAY);
    for (const int width : {4096, 1, 31, 33, 34, 35, 65, 66, 67, 97}) {
        const int rows = kColours / width;
        const cv::Mat src = all.colRange(0, rows * width).reshape(3, rows);
        cv::Mat got;
        bgrToGreySerial(src, got);
        ASSERT_TRUE(identical(got.reshape(1, 1), want.colRange(0, rows * width))) << "width " << width;
    }
}

// Rows of one grey, and such rows with one byte of one pixel changed, at
// every byte of rows around the vector loop's block: a block of grey pixels
// is its own grey, and a single coloured byte makes it weighed again. (One
// grey a row, so that no byte is taken for its neighbour by chance.)
TEST(BgrToGreySerial, MatchesCvtColorOnGreyRowsWithOneColouredByte) {
    cv::RNG rng(12);
    for (const int width : {32, 33, 64, 97}) {
        const int bytes = 3 * width;
        cv::Mat src(bytes + 1, width, CV_8UC3);
        for (int y = 0; y < src.rows; ++y) {
            src.row(y).setTo(cv::Scalar::all(rng.uniform(0, 256)));
            if (y < bytes) {
                uint8_t& byte = src.ptr<uint8_t>(y)[y];
                byte = static_cast<uint8_t>(byte + rng.uniform(1, 256));
            }
        }
        cv::Mat want, got;
        cv::cvtColor(src, want, cv::COLOR_BGR2GRAY);
        bgrToGreySerial(src, got);
        ASSERT_TRUE(identical(got, want)) << "width " << width;
    }
}

TEST(BgrToGreySerial, RejectsWhatCvtColorRejects) {
    cv::Mat dst;
    for (const int type : {CV_8UC1, CV_8UC2}) {
        const cv::Mat src(1080, 1920, type, cv::Scalar::all(3));
        EXPECT_THROW(cv::cvtColor(src, dst, cv::COLOR_BGR2GRAY), cv::Exception);
        EXPECT_THROW(bgrToGreySerial(src, dst), cv::Exception);
    }
    EXPECT_THROW(bgrToGreySerial(cv::Mat(), dst), cv::Exception);
}

}  // namespace
}  // namespace orbelin
