// Calls one benchmark scene a given number of times and nothing else, for
// profilers that count per call, e.g.
//   valgrind --tool=callgrind --toggle-collect=OrbelinPostProcess
//            orbelin_call_scene B_tract 1024x768 10
// counts eleven calls: building the scene checks it with one call first,
// then come the ten asked for; nothing outside the calls is counted. A scene
// named like B_tract@640x480 has the structures of that frame size, centred
// in the frame given.
#include "scenes.h"

#include <opencv2/core/utility.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: orbelin_call_scene <A_tract|A_wall|B_tract|B_wall|refused>[@<width>x<height>] "
                 "<width>x<height> <calls>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return usage();
    int width = 0, height = 0;
    if (std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) return usage();
    const long calls = std::strtol(argv[3], nullptr, 10);
    if (calls <= 0) return usage();
    const std::string named = argv[1];
    const std::string::size_type at = named.find('@');
    const std::string pathName = named.substr(0, at);
    cv::Size sizedFor(width, height);
    if (at != std::string::npos &&
        (std::sscanf(named.c_str() + at + 1, "%dx%d", &sizedFor.width, &sizedFor.height) != 2 ||
         sizedFor.width <= 0 || sizedFor.height <= 0))
        return usage();
    for (const orbelin_bench::Path path : orbelin_bench::allPaths()) {
        if (orbelin_bench::pathName(path) != pathName) continue;
        // As in the benchmarks: OpenCV's threads stay off while the scene is checked.
        cv::setNumThreads(0);
        try {
            const orbelin_bench::Scene scene = orbelin_bench::makeScene(path, cv::Size(width, height), sizedFor);
            GatePlacement placement{0, 0, 0.0f};
            for (long i = 0; i < calls; ++i) scene.call(placement);
            std::printf("%s %dx%d: %ld calls, last gave (%d, %d) %.6f\n", named.c_str(), width, height, calls, placement.x,
                        placement.y, static_cast<double>(placement.score));
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    return usage();
}
