#pragma once
// Files the tool writes appear whole or not at all: they are written under a
// temporary name beside the target and renamed onto it once complete and
// checked. A failure, an exception or a stopping signal removes the
// temporary file; the target is never left half written.
#include <opencv2/core/mat.hpp>

#include <string>

namespace orbelin_gate {

class OutputFile {
public:
    // The temporary name keeps the target's extension, which encoders go by.
    explicit OutputFile(std::string target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& temporary() const { return temporary_; }
    const std::string& target() const { return target_; }
    // Writes all the bytes to the temporary file. Throws OutputError.
    void write(const std::vector<uchar>& bytes);
    // Renames the temporary file onto the target. Throws OutputError.
    void commit();

private:
    std::string target_, temporary_;
    int slot_ = -1;
    bool committed_ = false;
};

// The picture encoded by the target's extension (.png, .jpg, ...) and
// written whole. Throws OutputError naming `what` and the path.
void writePicture(const std::string& path, const cv::Mat& picture, const std::string& what);

}  // namespace orbelin_gate
