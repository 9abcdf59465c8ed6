// Per-call time of OrbelinPostProcess on each way through it and frame size,
// side by side with the literal reference pipeline on the same scene: the
// two run next to each other, and a table of both and their ratio closes the
// output. Every scene is checked to take its way, with the reference giving
// the same result, before anything is timed.
//
// OpenCV's own threads are turned off here, so that the reference's figure is
// its work on one core whatever the machine; the library starts none anyway.
#include "scenes.h"

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>

#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <utility>

namespace {

enum class Pipeline { Library, Reference };

void timeCall(benchmark::State& state, const orbelin_bench::Scene* scene, Pipeline pipeline) {
    for (auto _ : state) {
        GatePlacement placement{0, 0, 0.0f};
        benchmark::DoNotOptimize(pipeline == Pipeline::Library ? scene->call(placement)
                                                               : scene->callReference(placement));
        benchmark::DoNotOptimize(placement);
    }
    state.counters["outline_points"] = static_cast<double>(scene->points.size());
}

std::string sizeName(cv::Size size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

// The way, then the frame, with the size the structures are made for when it differs.
std::string sceneName(const orbelin_bench::Scene& scene) {
    std::string name = orbelin_bench::pathName(scene.path);
    if (scene.sizedFor != scene.frame.size()) name += "@" + sizeName(scene.sizedFor);
    return name + "/" + sizeName(scene.frame.size());
}

// The console output, plus each benchmark's time per call (the median when
// repeated) kept for the side-by-side table.
class SideBySideReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (single || median) micros_[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }

    void printTable(const std::vector<orbelin_bench::Scene>& scenes) const {
        if (micros_.empty()) return;  // nothing was run (--benchmark_list_tests)
        std::printf("\n%-18s %-10s %12s %14s %8s\n", "scene", "frame", "library us", "reference us", "ratio");
        for (const orbelin_bench::Scene& scene : scenes) {
            const auto library = micros_.find("PostProcess/" + sceneName(scene) + "/library");
            const auto reference = micros_.find("PostProcess/" + sceneName(scene) + "/reference");
            if (library == micros_.end() || reference == micros_.end()) continue;
            const std::string name = sceneName(scene);
            std::printf("%-18s %-10s %12.1f %14.1f %8.1f\n", name.substr(0, name.rfind('/')).c_str(),
                        sizeName(scene.frame.size()).c_str(), library->second, reference->second,
                        reference->second / library->second);
        }
    }

private:
    std::map<std::string, double> micros_;
};

}  // namespace

int main(int argc, char** argv) {
    // --check-scenes builds and checks every scene, then stops: CTest runs it
    // so that a scene drifting off its way is seen without timing anything.
    bool checkOnly = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--check-scenes") == 0) checkOnly = true;

    cv::setNumThreads(0);
    std::vector<orbelin_bench::Scene> scenes;
    try {
        for (const cv::Size& size : orbelin_bench::allSizes())
            for (orbelin_bench::Path path : orbelin_bench::allPaths())
                scenes.push_back(orbelin_bench::makeScene(path, size));
        // The 640x480 structures on the larger frames.
        const cv::Size smallest = orbelin_bench::allSizes().front();
        for (const cv::Size& size : orbelin_bench::allSizes())
            if (size != smallest)
                for (orbelin_bench::Path path : orbelin_bench::allPaths())
                    if (path != orbelin_bench::Path::Refused)
                        scenes.push_back(orbelin_bench::makeScene(path, size, smallest));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orbelin_bench: %s\n", e.what());
        return 1;
    }
    if (checkOnly) {
        std::printf("%zu scenes take their paths, the reference agreeing\n", scenes.size());
        return 0;
    }

    for (const orbelin_bench::Scene& scene : scenes) {
        for (const auto& [pipeline, suffix] : {std::pair{Pipeline::Library, "/library"},
                                               std::pair{Pipeline::Reference, "/reference"}}) {
            const std::string name = "PostProcess/" + sceneName(scene) + suffix;
            benchmark::RegisterBenchmark(name.c_str(), timeCall, &scene, pipeline)->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SideBySideReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTable(scenes);
    benchmark::Shutdown();
    return 0;
}
