// An image's size from its header, before decoding: it must agree with the
// decoder for every format it reads, and say nothing of a header cut short.
#include "gate/common/input_error.h"
#include "gate/common/input_limits.h"
#include "gate/inputs/image_header.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orbelin_gate {
namespace {

class ImageHeader : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("gate_image_header_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string path = (folder_ / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::vector<uint8_t> encoded(const std::string& extension, const cv::Mat& image) const {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(cv::imencode(extension, image, bytes)) << extension;
        return bytes;
    }

    std::filesystem::path folder_;
};

TEST_F(ImageHeader, AgreesWithTheDecoderOnEveryFormat) {
    // Odd sizes, wider than high, so that a swapped or halved field shows.
    cv::Mat colour(37, 301, CV_8UC3, cv::Scalar(10, 200, 30)), grey(37, 301, CV_8UC1, cv::Scalar(90));
    const struct {
        const char* extension;
        const cv::Mat& image;
    } formats[] = {{".png", colour}, {".jpg", colour}, {".bmp", colour}, {".tiff", colour}, {".webp", colour},
                   {".ppm", colour}, {".pgm", grey},   {".pbm", grey},   {".pam", colour}, {".ras", colour}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.extension);
        const std::string path = write(std::string("image") + f.extension, encoded(f.extension, f.image));
        const cv::Mat decoded = cv::imread(path, cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(decoded.empty());
        EXPECT_EQ(imageHeaderSize(path), decoded.size());
    }
}

// Headers written by hand where the encoder writes one layout only: a
// big-endian TIFF, a JPEG whose frame header follows fill bytes, and a PNM
// whose header holds comments.
TEST_F(ImageHeader, LayoutsTheEncoderDoesNotWrite) {
    const std::vector<uint8_t> tiff = {'M', 'M', 0, 42, 0, 0, 0, 8,  // header, first directory at 8
                                       0, 2,                         // two entries
                                       1, 0, 0, 3, 0, 0, 0, 1, 1, 45, 0, 0,   // width: SHORT 301
                                       1, 1, 0, 4, 0, 0, 0, 1, 0, 0, 0, 37,   // length: LONG 37
                                       0, 0, 0, 0};
    EXPECT_EQ(imageHeaderSize(write("big.tiff", tiff)), cv::Size(301, 37));
    const std::vector<uint8_t> jpeg = {0xff, 0xd8, 0xff, 0xe0, 0, 4, 0, 0,   // SOI, a 4-byte APP0
                                       0xff, 0xff,                           // a fill byte
                                       0xff, 0xc2, 0, 11, 8, 0, 37, 1, 45, 3, 0};  // progressive frame header
    EXPECT_EQ(imageHeaderSize(write("fill.jpg", jpeg)), cv::Size(301, 37));
    const std::string pnm = "P6\n# made by hand\n301 # width\n37\n255\n";
    EXPECT_EQ(imageHeaderSize(write("comments.ppm", std::vector<uint8_t>(pnm.begin(), pnm.end()))),
              cv::Size(301, 37));
}

TEST_F(ImageHeader, NoSizeFromAHeaderCutShortOrUnknown) {
    const std::vector<uint8_t> png = encoded(".png", cv::Mat(37, 301, CV_8UC3, cv::Scalar(0)));
    EXPECT_EQ(imageHeaderSize(write("cut.png", {png.begin(), png.begin() + 20})), std::nullopt);
    const std::vector<uint8_t> jpeg = encoded(".jpg", cv::Mat(37, 301, CV_8UC3, cv::Scalar(0)));
    EXPECT_EQ(imageHeaderSize(write("cut.jpg", {jpeg.begin(), jpeg.begin() + 30})), std::nullopt);
    EXPECT_EQ(imageHeaderSize(write("text.txt", {'h', 'e', 'l', 'l', 'o'})), std::nullopt);
    EXPECT_EQ(imageHeaderSize(write("empty.png", {})), std::nullopt);
    EXPECT_THROW(checkedImageSize(write("text.png", {'h', 'e', 'l', 'l', 'o'})), InputError);
    EXPECT_THROW(imageHeaderSize((folder_ / "missing.png").string()), InputError);
}

TEST_F(ImageHeader, SizeCheckedAgainstThePixelLimit) {
    const std::string path = write("image.png", encoded(".png", cv::Mat(37, 301, CV_8UC3, cv::Scalar(0))));
    const InputLimits before = inputLimits();
    InputLimits limits = before;
    limits.maxPixels = 301 * 37;
    setInputLimits(limits);
    EXPECT_EQ(checkedImageSize(path), cv::Size(301, 37));
    limits.maxPixels = 301 * 37 - 1;
    setInputLimits(limits);
    try {
        checkedImageSize(path);
        ADD_FAILURE() << "a picture over the limit passed";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("301x37 pixels, more than the limit of 11136"), std::string::npos)
            << e.what();
    }
    setInputLimits(before);
}

// A BigTIFF (magic 43) is not read as a classic TIFF, and an extended
// WebP's sizes are stored less one.
TEST_F(ImageHeader, BigTiffAndExtendedWebP) {
    for (const bool little : {true, false}) {
        const uint8_t order = little ? 'I' : 'M';
        // Byte order, magic, first directory at 8; two entries; no next directory.
        std::vector<uint8_t> big(8 + 2 + 2 * 12 + 4, 0);
        const auto put16 = [&](size_t at, unsigned v) {
            big[at + (little ? 0 : 1)] = static_cast<uint8_t>(v & 0xff);
            big[at + (little ? 1 : 0)] = static_cast<uint8_t>(v >> 8);
        };
        big[0] = big[1] = order;
        put16(2, 43);
        put16(4 + (little ? 0 : 2), 8);
        put16(8, 2);
        const unsigned entries[2][3] = {{256, 3, 301}, {257, 3, 37}};  // width and length, SHORT
        for (size_t e = 0; e < 2; ++e) {
            const size_t at = 10 + 12 * e;
            put16(at, entries[e][0]);
            put16(at + 2, entries[e][1]);
            put16(at + 4 + (little ? 0 : 2), 1);
            put16(at + 8, entries[e][2]);
        }
        std::vector<uint8_t> classic = big;
        classic[little ? 2 : 3] = 42;
        EXPECT_EQ(imageHeaderSize(write("classic.tiff", classic)), cv::Size(301, 37)) << little;
        EXPECT_EQ(imageHeaderSize(write("big.tiff", big)), std::nullopt) << little;
    }
    const std::vector<uint8_t> webp = {'R', 'I', 'F', 'F', 22, 0, 0, 0, 'W', 'E', 'B', 'P',
                                       'V', 'P', '8', 'X', 10, 0, 0, 0, 0, 0, 0, 0,
                                       44, 1, 0, 36, 0, 0};  // width - 1 = 300, height - 1 = 36
    EXPECT_EQ(imageHeaderSize(write("extended.webp", webp)), cv::Size(301, 37));
}

}  // namespace
}  // namespace orbelin_gate
