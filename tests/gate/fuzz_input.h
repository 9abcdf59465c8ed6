#pragma once
// The readers open files by name; a memory file has one and leaves nothing on disk.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz_input {

inline const std::string& path() {
    static const std::string p = [] {
        const int fd = memfd_create("fuzz-dicom", 0);
        if (fd < 0) std::abort();
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return p;
}

inline void write(const uint8_t* data, size_t size) {
    const int fd = std::stoi(path().substr(path().rfind('/') + 1));
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
}

}  // namespace fuzz_input
