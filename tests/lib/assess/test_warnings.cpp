// Warnings about the inputs: pixel sizes off by a unit, labels that are no
// structure ids.
#include "assess/assessment.h"
#include "assess/warnings.h"
#include "support/call.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using orbelin_assess::pixelSizeWarning;

TEST(Warnings, PixelSizeSlips) {
    const struct {
        double spacing;
        int32_t rows;
        const char* names;  // nullptr: no warning
    } cases[] = {
        {0.31, 480, "millimetres per pixel given as centimetres (0.031 cm per pixel gives 14.9 cm)"},
        {3.1, 480, "100 times too large (0.031 cm per pixel gives 14.9 cm)"},
        {0.00031, 480, "metres per pixel given as centimetres"},
        {1e-300, 480, "no unit slip explains it"},
        {0.0, 480, "not a positive finite number"},
        {0.031, 480, nullptr},   // 14.9 cm
        {0.014, 1080, nullptr},  // 15.1 cm
        {0.0084, 480, nullptr},  // 4 cm
        {0.0625, 480, nullptr},  // 30 cm
    };
    for (const auto& c : cases) {
        const auto w = pixelSizeWarning(c.spacing, c.rows);
        ASSERT_EQ(w.has_value(), c.names != nullptr) << c.spacing;
        if (!w) continue;
        EXPECT_EQ(w->code, "pixel_size_implausible");
        EXPECT_NE(w->message.find(c.names), std::string::npos) << w->message;
    }
}

struct Found {
    std::string codes;
    std::string messages;
};

// The label warnings of a call with these labels, each a 40-pixel square.
Found warningsOf(const std::vector<int32_t>& labels, const OrbelinAssessOptions& options) {
    const cv::Mat frame(200, 200, CV_8UC3, cv::Scalar(40, 40, 40));
    std::vector<SegmentRecord> records;
    std::vector<OutlinePoint> points;
    for (const int32_t label : labels) {
        SegmentRecord r{};
        r.label = label;
        r.pointCount = 4;
        records.push_back(r);
        for (const cv::Point& p : orbelin_test::corners(10, 10, 50, 50)) points.push_back({p.x, p.y});
    }
    orbelin::CallArguments call;
    call.pixels = frame.data;
    call.channels = 3;
    call.width = frame.cols;
    call.height = frame.rows;
    call.pixelSpacing = 0.05;
    call.recordCount = static_cast<int32_t>(records.size());
    call.records = records.data();
    call.points = points.data();
    const OrbelinAssessResult r = orbelin_assess::assess(call, options).result;
    Found f;
    for (int32_t i = 0; i < r.warningCount; ++i) {
        if (std::string(r.warnings[i].code).rfind("label", 0) != 0) continue;  // the gate's own
        f.codes += std::string(f.codes.empty() ? "" : " ") + r.warnings[i].code;
        f.messages += r.warnings[i].message;
    }
    return f;
}

TEST(Warnings, LabelsThatAreNoStructureIds) {
    const OrbelinAssessOptions defaults = orbelin_assess::defaultOptions();
    Found f = warningsOf({1, 42, 3, 255}, defaults);
    EXPECT_EQ(f.codes, "label_ids_unknown");
    EXPECT_NE(f.messages.find("Labels 42 and 255 are not"), std::string::npos) << f.messages;

    f = warningsOf({255}, defaults);  // a 0/255 mask
    EXPECT_EQ(f.codes, "label_ids_unknown labels_not_ids");
    EXPECT_NE(f.messages.find("Label 255 is not"), std::string::npos) << f.messages;

    std::vector<int32_t> grey;  // an echo frame as its label map: many values
    for (int32_t v = 1; v <= 40; ++v) grey.push_back(v);
    f = warningsOf(grey, defaults);
    EXPECT_EQ(f.codes, "label_ids_unknown labels_not_ids");
    EXPECT_NE(f.messages.find("10, 11, 12, 13, 14, 15, 16, 17 and 23 more"), std::string::npos) << f.messages;
    EXPECT_NE(f.messages.find("40 distinct label values"), std::string::npos) << f.messages;

    EXPECT_EQ(warningsOf({1, 3, 4}, defaults).codes, "");

    // What the reader saw and the records no longer show.
    OrbelinAssessOptions read = defaults;
    read.labelCount = 1;
    read.labels[0] = 77;
    read.labelsNotIds = 1;
    f = warningsOf({1, 3, 4}, read);
    EXPECT_EQ(f.codes, "label_ids_unknown labels_not_ids");
    EXPECT_NE(f.messages.find("Label 77 is not"), std::string::npos) << f.messages;
}

}  // namespace
