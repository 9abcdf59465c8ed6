#include "gate/outputs/output_file.h"

#include "gate/common/output_error.h"
#include "gate/outputs/stop_signal.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace orbelin_gate {

namespace fs = std::filesystem;

namespace {

// Names tried before giving up: a clash of 64 random bits is no accident.
constexpr int kNameTries = 16;
constexpr char kNameDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int kNameLength = 12;

std::string reason() { return std::strerror(errno); }

std::string kindOf(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

std::string randomPart() {
    unsigned char bytes[kNameLength];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw OutputError(std::string("cannot choose a temporary name: ") + reason());
        got += static_cast<size_t>(n);
    }
    std::string out;
    for (unsigned char b : bytes) out += kNameDigits[b % (sizeof kNameDigits - 1)];
    return out;
}

// Whether the target is absent; throws when it is there and not a regular file.
bool absent(const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        throw OutputError("cannot write '" + target + "': " + reason());
    }
    if (!S_ISREG(st.st_mode))
        throw OutputError("cannot write '" + target + "': it exists and is " + kindOf(st.st_mode) +
                          ", which only a regular file may be replaced by");
    return false;
}

}  // namespace

void checkOutputTarget(const std::string& target) { absent(target); }

OutputFile::OutputFile(std::string target) : target_(std::move(target)) {}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty() && !committed_) ::unlink(temporary_.c_str());
    unregisterUnfinished(slot_);
}

void OutputFile::create() {
    if (fd_ >= 0) return;
    const fs::path t(target_);
    for (int i = 0; i < kNameTries; ++i) {
        const std::string name = "." + t.stem().string() + ".orbelin-" + randomPart() + ".tmp" + t.extension().string();
        const std::string path = (t.parent_path() / name).string();
        // Registered first: a signal between the two still removes it.
        const int slot = registerUnfinished(path);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            slot_ = slot;
            temporary_ = path;
            return;
        }
        const int error = errno;
        unregisterUnfinished(slot);
        if (error != EEXIST) {
            errno = error;
            throw OutputError("cannot write '" + target_ + "': " + reason());
        }
    }
    throw OutputError("cannot write '" + target_ + "': no free temporary name beside it");
}

const std::string& OutputFile::temporary() {
    create();
    return temporary_;
}

void OutputFile::write(const std::vector<uchar>& bytes) {
    create();
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw OutputError("cannot write '" + target_ + "': " + reason());
        done += static_cast<size_t>(n);
    }
    if (::ftruncate(fd_, static_cast<off_t>(bytes.size())) != 0)
        throw OutputError("cannot write '" + target_ + "': " + reason());
}

void OutputFile::commit() {
    create();
    throwIfStopped();
    // The name beside the target must still be this file, not one put there since.
    struct stat own {}, named {};
    if (::fstat(fd_, &own) != 0 || ::lstat(temporary_.c_str(), &named) != 0 || own.st_dev != named.st_dev ||
        own.st_ino != named.st_ino)
        throw OutputError("cannot write '" + target_ + "': its temporary file '" + temporary_ + "' was replaced");
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw OutputError("cannot write '" + target_ + "': " + reason());
    // Over nothing, a target that appears meanwhile is not replaced; over a
    // regular file, the rename replaces it whole.
    bool renamed = false;
    if (absent(target_)) {
        if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0)
            renamed = true;
        else if (errno == EINVAL || errno == ENOSYS) {  // a file system without it: a link cannot replace either
            if (::link(temporary_.c_str(), target_.c_str()) != 0)
                throw OutputError("cannot write '" + target_ + "': " + reason());
            ::unlink(temporary_.c_str());
            renamed = true;
        } else if (errno != EEXIST) {
            throw OutputError("cannot write '" + target_ + "': " + reason());
        } else {
            absent(target_);
        }
    }
    if (!renamed && std::rename(temporary_.c_str(), target_.c_str()) != 0)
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
