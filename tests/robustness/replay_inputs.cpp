// Replays saved fuzz inputs (files, or every file in the directories given)
// through the same decoding and checks as the fuzz target, in any build.
// Fails when it finds no input at all.
#include "fuzz_input.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> inputsUnder(const fs::path& root) {
    std::vector<fs::path> found;
    if (fs::is_regular_file(root)) found.push_back(root);
    if (fs::is_directory(root))
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file() && e.path().filename().string().front() != '.') found.push_back(e.path());
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        if (!fs::exists(argv[i])) {
            std::fprintf(stderr, "replay: %s does not exist\n", argv[i]);
            return 1;
        }
        for (const fs::path& path : inputsUnder(argv[i])) {
            std::ifstream file(path, std::ios::binary);
            const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                             std::istreambuf_iterator<char>()};
            if (file.bad() || !file.is_open()) {
                std::fprintf(stderr, "replay: %s cannot be read\n", path.string().c_str());
                return 1;
            }
            // Names the input before a broken promise aborts the run.
            std::fprintf(stderr, "replay: %s\n", path.string().c_str());
            orbelin_robustness::runInput(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    std::printf("replayed %zu inputs\n", replayed);
    // A run that found nothing to replay has checked nothing: a moved or
    // emptied corpus must not pass.
    if (replayed == 0) {
        std::fprintf(stderr, "replay: no inputs found\n");
        return 1;
    }
    return 0;
}
