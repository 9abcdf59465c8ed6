#include "gate/inputs/numbered_files.h"

#include "gate/common/input_error.h"

#include <cctype>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

namespace orbelin_gate {

namespace fs = std::filesystem;

namespace {

// Numbers beyond this are not frame numbers but dates or serials.
constexpr long kLargestNumber = std::numeric_limits<int>::max();

// The names of the image files OpenCV's imread knows. A file is taken by its
// name, not its content: one that is not the image its name says is its
// frame's error line, never left out without a word.
bool imageName(const fs::path& path) {
    static const char* const kExtensions[] = {".bmp", ".dib", ".jpeg", ".jpg", ".jpe", ".jp2", ".png", ".webp",
                                              ".pbm", ".pgm", ".ppm", ".pxm", ".pnm", ".pam", ".pfm", ".sr",
                                              ".ras", ".tiff", ".tif", ".exr", ".hdr", ".pic"};
    std::string extension = path.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* known : kExtensions)
        if (extension == known) return true;
    return false;
}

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
        if (!typeError && !regular) continue;
        if (!imageName(it->path())) continue;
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
