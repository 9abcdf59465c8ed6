#include "gate/outputs/progress.h"

#include <algorithm>
#include <cstdio>

namespace orbelin_gate {

namespace {

constexpr size_t kBarWidth = 30;

}  // namespace

void drawProgress(size_t finished, std::optional<size_t> total) {
    if (!total) {
        std::fprintf(stderr, "\r%zu frames", finished);
    } else {
        const size_t filled = *total == 0 ? kBarWidth : std::min(kBarWidth, finished * kBarWidth / *total);
        std::fprintf(stderr, "\r[%s%s] %zu/%zu", std::string(filled, '#').c_str(),
                     std::string(kBarWidth - filled, '.').c_str(), finished, *total);
    }
    std::fflush(stderr);
}

void endProgress() { std::fprintf(stderr, "\n"); }

void printFrameReport(const std::string& lines, bool overProgress) {
    for (size_t start = 0; start < lines.size();) {
        const size_t end = std::min(lines.find('\n', start), lines.size() - 1) + 1;
        if (overProgress) std::fputs(kClearLine, stderr);
        std::fwrite(lines.data() + start, 1, end - start, stderr);
        start = end;
    }
}

}  // namespace orbelin_gate
