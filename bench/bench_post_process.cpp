// Per-call time of OrbelinPostProcess on each way through it and frame size.
// Every scene is checked to take its way before anything is timed.
#include "scenes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

void timeCall(benchmark::State& state, const orbelin_bench::Scene* scene) {
    size_t points = scene->points.size();
    for (auto _ : state) {
        GatePlacement placement{0, 0, 0.0f};
        benchmark::DoNotOptimize(scene->call(placement));
        benchmark::DoNotOptimize(placement);
    }
    state.counters["outline_points"] = static_cast<double>(points);
}

}  // namespace

int main(int argc, char** argv) {
    // --check-scenes builds and checks every scene, then stops: CTest runs it
    // so that a scene drifting off its way is seen without timing anything.
    bool checkOnly = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--check-scenes") == 0) checkOnly = true;

    std::vector<orbelin_bench::Scene> scenes;
    try {
        for (const cv::Size& size : orbelin_bench::allSizes())
            for (orbelin_bench::Path path : orbelin_bench::allPaths())
                scenes.push_back(orbelin_bench::makeScene(path, size));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orbelin_bench: %s\n", e.what());
        return 1;
    }
    if (checkOnly) {
        std::printf("%zu scenes take their paths\n", scenes.size());
        return 0;
    }

    for (const orbelin_bench::Scene& scene : scenes) {
        const std::string name = "PostProcess/" + orbelin_bench::pathName(scene.path) + "/" +
                                 std::to_string(scene.frame.cols) + "x" + std::to_string(scene.frame.rows);
        benchmark::RegisterBenchmark(name.c_str(), timeCall, &scene)->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
