#include "core/grey_rows.h"

#include "core/cpu_features.h"
#include "core/grey_block.h"

#include <cstdint>

namespace orbelin {

#if ORBELIN_X86_VECTORS()

namespace {

struct StoreBlock {
    std::uint8_t* grey;
    __attribute__((target("avx2"))) void operator()(int x, __m256i block, int) const {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(grey + x), block);
    }
};

// Rows narrower than a block pixel by pixel.
__attribute__((target("avx2"))) void greyRow(const std::uint8_t* bgr, std::uint8_t* grey, int cols) {
    if (cols < grey::kBlock) {
        for (int x = 0; x < cols; ++x) grey[x] = grey::pixel(bgr + 3 * x);
        return;
    }
    StoreBlock store{grey};
    grey::forEachBlock(bgr, cols, store);
}

}  // namespace

bool bgrToGreyRows(const cv::Mat& bgr, cv::Mat& grey) {
    if (!hasAvx2()) return false;
    for (int y = 0; y < bgr.rows; ++y) greyRow(bgr.ptr<std::uint8_t>(y), grey.ptr<std::uint8_t>(y), bgr.cols);
    return true;
}

#else

bool bgrToGreyRows(const cv::Mat&, cv::Mat&) { return false; }

#endif

}  // namespace orbelin
