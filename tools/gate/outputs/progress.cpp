#include "gate/outputs/progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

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

}  // namespace orbelin_gate
