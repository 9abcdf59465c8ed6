#include "gate/inputs/file_access.h"

#include "gate/common/input_error.h"
#include "gate/common/input_limits.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace orbelin_gate {

namespace {

constexpr size_t kChunk = 1 << 16;
constexpr uint64_t kBytesPerMegabyte = 1ull << 20;

std::ifstream openOrThrow(const std::string& path) {
    std::error_code ec;
    // The error_code overload keeps a missing path from throwing filesystem_error here; it goes on
    // to the open below, which turns it into an InputError.
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(status)) throw InputError("cannot read '" + path + "': it is a folder");
    // Opening a pipe waits for a writer that may never come.
    if (std::filesystem::is_fifo(status) || std::filesystem::is_socket(status))
        throw InputError("cannot read '" + path + "': it is a pipe or socket, not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError("cannot read '" + path + "': " + std::strerror(errno));
    return in;
}

}  // namespace

std::string readTextFile(const std::string& path) {
    std::ifstream in = openOrThrow(path);
    const uint64_t limit = inputLimits().maxJsonBytes;
    const auto tooLarge = [&] {
        return InputError("'" + path + "' is larger than the limit of " + std::to_string(limit / kBytesPerMegabyte) +
                          " MB for a text input (raise it with --max-json-mb)");
    };
    // A regular file's size is known before a byte of it is read: one past
    // the limit is refused at once, and one within it is read into room of
    // its size. Other files (a device, /proc) are read in pieces, the room
    // grown by doubling but never past the limit, so a file holds at most
    // the limit and half of it again while it is read.
    std::string text;
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
        const uintmax_t size = std::filesystem::file_size(path, ec);
        if (!ec && size > limit) throw tooLarge();
        if (!ec) text.reserve(static_cast<size_t>(size));
    }
    std::vector<char> chunk(kChunk);
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const size_t got = static_cast<size_t>(in.gcount());
        if (const void* nul = std::memchr(chunk.data(), '\0', got))
            throw InputError("'" + path + "' is not text: it holds a NUL byte at offset " +
                             std::to_string(text.size() + static_cast<size_t>(static_cast<const char*>(nul) - chunk.data())));
        if (text.size() + got > limit) throw tooLarge();
        if (text.size() + got > text.capacity())
            text.reserve(static_cast<size_t>(std::min<uint64_t>(limit, std::max(2 * text.capacity(), text.size() + got))));
        text.append(chunk.data(), got);
    }
    if (in.bad()) throw InputError("cannot read '" + path + "': " + std::strerror(errno));
    return text;
}

void requireReadable(const std::string& path) { openOrThrow(path); }

}  // namespace orbelin_gate
