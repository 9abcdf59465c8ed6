#include "gate/inputs/file_access.h"

#include "gate/common/input_error.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orbelin_gate {

namespace {

std::ifstream openOrThrow(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw InputError("cannot read '" + path + "': it is a folder");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError("cannot read '" + path + "': " + std::strerror(errno));
    return in;
}

}  // namespace

std::string readWholeFile(const std::string& path) {
    std::ifstream in = openOrThrow(path);
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) throw InputError("cannot read '" + path + "': " + std::strerror(errno));
    return content.str();
}

void requireReadable(const std::string& path) { openOrThrow(path); }

}  // namespace orbelin_gate
