#include "confidence/structure_regions.h"

#include "core/serial_imgproc.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace orbelin {

namespace {

constexpr int kDotThickness = 10;
constexpr int kGrowth = 9;  // side of the square the structure mask is grown by
constexpr int kMaskValue = 255;

bool insideFrame(const std::vector<cv::Point>& outline, const cv::Mat& image) {
    return std::all_of(outline.begin(), outline.end(), [&image](const cv::Point& p) {
        return p.x >= 0 && p.y >= 0 && p.x < image.cols && p.y < image.rows;
    });
}

}  // namespace

void fillOutline(cv::Mat& canvas, const std::vector<cv::Point>& outline, cv::Point origin, int value) {
    const std::vector<std::vector<cv::Point>> outlines{outline};
    cv::drawContours(canvas, outlines, 0, cv::Scalar(value), cv::FILLED, cv::LINE_8, cv::noArray(),
                     INT_MAX, -origin);
}

StructureRegions structureRegions(const cv::Mat& image, const std::vector<cv::Point>& outline) {
    if (outline.empty()) throw std::invalid_argument("an empty outline has no region");
    if (!insideFrame(outline, image)) throw std::out_of_range("an outline point lies outside the frame");

    StructureRegions r;
    r.crop = cv::boundingRect(outline);
    bgrToGreySerial(image(r.crop), r.grey);
    const cv::Size size = r.crop.size();
    const cv::Point origin = r.crop.tl();

    cv::Mat structureMask = cv::Mat::zeros(size, CV_8UC1);
    fillOutline(structureMask, outline, origin, kMaskValue);

    r.band = cv::Mat::zeros(size, CV_8UC1);
    for (const cv::Point& p : outline)
        cv::circle(r.band, p - origin, 0, cv::Scalar(1), kDotThickness, cv::LINE_8, 0);

    const cv::Mat bandMask = r.band * kMaskValue;
    const std::vector<std::vector<cv::Point>> bandContours = findContoursSerial(bandMask);
    r.interior = cv::Mat::zeros(size, CV_8UC1);
    r.hasInterior = bandContours.size() == 2;
    if (r.hasInterior) {
        const std::vector<std::vector<cv::Point>> hole{bandContours[1]};
        cv::drawContours(r.interior, hole, 0, cv::Scalar(1), cv::FILLED, cv::LINE_8, cv::noArray(),
                         INT_MAX, cv::Point(0, 0));
    }

    const cv::Mat element =
        cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kGrowth, kGrowth), cv::Point(-1, -1));
    cv::Mat grown;
    cv::dilate(structureMask, grown, element, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
               cv::morphologyDefaultBorderValue());
    r.outside = cv::Mat::ones(size, CV_8UC1) - grown;
    return r;
}

}  // namespace orbelin
