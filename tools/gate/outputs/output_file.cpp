#include "gate/outputs/output_file.h"

#include "gate/common/output_error.h"
#include "gate/outputs/stop_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace orbelin_gate {

namespace fs = std::filesystem;

namespace {

std::string temporaryBeside(const std::string& target) {
    const fs::path t(target);
    const std::string name = "." + t.stem().string() + ".orbelin-" + std::to_string(getpid()) + ".tmp" +
                             t.extension().string();
    return (t.parent_path() / name).string();
}

std::string reason() { return std::strerror(errno); }

}  // namespace

OutputFile::OutputFile(std::string target) : target_(std::move(target)), temporary_(temporaryBeside(target_)) {
    slot_ = registerUnfinished(temporary_);
}

OutputFile::~OutputFile() {
    if (!committed_) std::remove(temporary_.c_str());
    unregisterUnfinished(slot_);
}

void OutputFile::write(const std::vector<uchar>& bytes) {
    const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw OutputError("cannot write '" + target_ + "': " + reason());
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string why = reason();
            ::close(fd);
            throw OutputError("cannot write '" + target_ + "': " + why);
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) throw OutputError("cannot write '" + target_ + "': " + reason());
}

void OutputFile::commit() {
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
        throw OutputError("cannot write '" + target_ + "': " + reason());
    committed_ = true;
}

void writePicture(const std::string& path, const cv::Mat& picture, const std::string& what) {
    std::vector<uchar> bytes;
    try {
        const std::string extension = fs::path(path).extension().string();
        if (extension.empty() || !cv::imencode(extension, picture, bytes))
            throw OutputError("cannot write the " + what + " to '" + path + "': no picture format for its extension");
    } catch (const cv::Exception& e) {
        throw OutputError("cannot write the " + what + " to '" + path + "': " + e.err);
    }
    OutputFile file(path);
    try {
        file.write(bytes);
        file.commit();
    } catch (const OutputError& e) {
        throw OutputError("cannot write the " + what + ": " + e.what());
    }
}

}  // namespace orbelin_gate
