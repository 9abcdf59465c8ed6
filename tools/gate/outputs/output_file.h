#pragma once
// Files the tool writes appear whole or not at all, and touch nothing but
// their target: they are written to a temporary file beside the target,
// created exclusively under a name no one can guess (so a link planted there
// is never followed), and renamed onto the target once complete and checked,
// only over a regular file or over nothing. A failure, an exception or a
// stopping signal removes the temporary file; the target is never left half
// written.
#include <opencv2/core/mat.hpp>

#include <string>

namespace orbelin_gate {

// Refuses (OutputError) a target that exists and is not a regular file: a
// device, a folder, a pipe, a socket or a symbolic link. Checked before a
// run, so that nothing is computed for an output that cannot be written, and
// again before the rename.
void checkOutputTarget(const std::string& target);

class OutputFile {
public:
    // Nothing is created until the file is first written or named.
    explicit OutputFile(std::string target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The temporary file's name (with the target's extension, which encoders
    // go by), for a writer that opens files itself; the file is created
    // first. Only its owner may remove it in a sticky folder such as /tmp,
    // and the rename checks that it is still the file created. Throws
    // OutputError.
    const std::string& temporary();
    const std::string& target() const { return target_; }
    // Writes all the bytes to the temporary file. Throws OutputError.
    void write(const std::vector<uchar>& bytes);
    // Renames the temporary file onto the target. Throws OutputError.
    void commit();

private:
    void create();
    std::string target_, temporary_;
    int fd_ = -1;
    int slot_ = -1;
    bool committed_ = false;
};

// The picture encoded by the target's extension (.png, .jpg, ...) and
// written whole. Throws OutputError naming `what` and the path.
void writePicture(const std::string& path, const cv::Mat& picture, const std::string& what);

}  // namespace orbelin_gate
