#pragma once
// An image's width and height from its file header, read without decoding:
// what a picture would cost is known before a byte of it is decoded.
#include <opencv2/core/types.hpp>

#include <optional>
#include <string>

namespace orbelin_gate {

// The size a PNG, JPEG, BMP, TIFF (first page), WebP, PNM/PAM or Sun raster
// header declares; nullopt for any other format or a header cut short.
// Throws InputError when the file cannot be opened.
std::optional<cv::Size> imageHeaderSize(const std::string& path);

// The declared size, checked against the pixel limit (--max-pixels). Throws
// InputError naming the file when the size cannot be read from the header or
// exceeds the limit.
cv::Size checkedImageSize(const std::string& path);

}  // namespace orbelin_gate
