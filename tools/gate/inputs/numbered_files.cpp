#include "gate/inputs/numbered_files.h"

#include "gate/common/input_error.h"

#include <opencv2/imgcodecs.hpp>

#include <cctype>
#include <filesystem>
#include <limits>
#include <optional>

namespace orbelin_gate {

namespace fs = std::filesystem;

namespace {

// Numbers beyond this are not frame numbers but dates or serials.
constexpr long kLargestNumber = std::numeric_limits<int>::max();

std::optional<long> lastNumber(const std::string& stem) {
    size_t end = stem.size();
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(stem[end - 1]))) --end;
    size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(stem[begin - 1]))) --begin;
    if (begin == end || end - begin > 9) return std::nullopt;
    const long n = std::stol(stem.substr(begin, end - begin));
    return n <= kLargestNumber ? std::optional<long>(n) : std::nullopt;
}

}  // namespace

std::map<long, std::string> numberedImages(const std::string& folder) {
    std::map<long, std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // A file whose type cannot be read (a link loop) stays in: its frame's line says why.
        std::error_code typeError;
        const bool regular = it->is_regular_file(typeError);
        if (!typeError && (!regular || !cv::haveImageReader(it->path().string()))) continue;
        const auto number = lastNumber(it->path().stem().string());
        if (!number) continue;
        const auto [at, added] = files.emplace(*number, it->path().string());
        if (!added)
            throw InputError("'" + folder + "' has two files numbered " + std::to_string(*number) + ": '" +
                             fs::path(at->second).filename().string() + "' and '" +
                             it->path().filename().string() + "'");
    }
    if (ec) throw InputError("cannot list '" + folder + "': " + ec.message());
    return files;
}

}  // namespace orbelin_gate
