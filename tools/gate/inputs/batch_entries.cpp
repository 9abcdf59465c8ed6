#include "gate/inputs/batch_entries.h"

#include "gate/common/input_error.h"
#include "gate/inputs/file_access.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace orbelin_gate {

namespace fs = std::filesystem;

namespace {

// Every name in the folder but its subfolders, sorted. An entry whose type
// cannot be read (a link loop, a file gone since the listing) is kept: it
// becomes its own entry's error when read, and the batch goes on.
std::vector<fs::path> sortedFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_directory(typeError) || typeError) files.push_back(it->path());
    }
    if (ec) throw InputError("cannot list '" + folder.string() + "': " + ec.message());
    std::sort(files.begin(), files.end());
    return files;
}

bool readable(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

std::vector<BatchEntry> folderEntries(const fs::path& folder) {
    const std::vector<fs::path> files = sortedFiles(folder);
    std::vector<BatchEntry> entries;
    for (const fs::path& json : files) {
        if (json.extension() != ".json") continue;
        BatchEntry e;
        e.structures = json.string();
        const auto beside = [&](const fs::path& f) { return f.stem() == json.stem() && f.extension() != ".json"; };
        // An image reader's frame first; else a frame that cannot even be looked at, to say why.
        auto frame = std::find_if(files.begin(), files.end(), [&](const fs::path& f) {
            return beside(f) && readable(f) && cv::haveImageReader(f.string());
        });
        if (frame == files.end())
            frame = std::find_if(files.begin(), files.end(), [&](const fs::path& f) { return beside(f) && !readable(f); });
        if (frame == files.end())
            e.problem = "no frame " + json.stem().string() + ".<image extension> beside " + json.filename().string();
        else
            e.frame = frame->string();
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string resolved(const fs::path& base, const std::string& p) {
    const fs::path path(p);
    return path.is_absolute() ? p : (base / path).string();
}

std::vector<BatchEntry> listEntries(const std::string& list) {
    const std::string text = readTextFile(list);
    const fs::path base = fs::path(list).parent_path();
    std::vector<BatchEntry> entries;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream words(line);
        std::string frame, structures, extra;
        if (!(words >> frame) || frame[0] == '#') continue;
        BatchEntry e;
        if (!(words >> structures) || (words >> extra)) {
            e.frame = frame;
            e.problem = list + " line " + std::to_string(number) + ": expected FRAME STRUCTURES";
        } else {
            e.frame = resolved(base, frame);
            e.structures = resolved(base, structures);
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

}  // namespace

std::vector<BatchEntry> batchEntries(const std::string& listOrFolder) {
    std::error_code ec;
    if (fs::is_directory(listOrFolder, ec)) return folderEntries(listOrFolder);
    return listEntries(listOrFolder);
}

}  // namespace orbelin_gate
