// Per-call time of the assessment companion on echo-like frames: the fan's
// search alone, and OrbelinAssess around it (a call with no outlines, so
// that the library's part is its refusal and the rest is the companion's).
#include "assess/outline_image.h"
#include "assess/sector.h"
#include "support/synthetic_fan.h"
#include "orbelin_assess.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

namespace {

using orbelin_assess_test::Fan;

// A 45-degree fan from near the top centre to near the bottom.
cv::Mat echoFrame(int width, int height) {
    const Fan fan{cv::Point(width / 2, height / 24), 45.0, height - height / 12};
    return orbelin_assess_test::fanFrame(fan, cv::Size(width, height));
}

void BM_FindSector(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    cv::Mat grey;
    cv::cvtColor(echoFrame(width, height), grey, cv::COLOR_BGR2GRAY);
    const cv::Rect bounds(0, 0, width, height);
    if (!orbelin_assess::findSector(grey, bounds)) state.SkipWithError("no fan found");
    for (auto _ : state) benchmark::DoNotOptimize(orbelin_assess::findSector(grey, bounds));
}

void BM_OrbelinAssess(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const cv::Mat frame = echoFrame(width, height);
    OrbelinAssessResult result;
    for (auto _ : state) {
        OrbelinAssess(frame.data, 3, width, height, 0.03, 0, nullptr, nullptr, nullptr, &result);
        benchmark::DoNotOptimize(result);
    }
}

// The warnings about a frame and its outlines (a septum, a leaflet and a
// tract painted on the fan and outlined as rectangles, 0.03 cm a pixel),
// with the search for moved outlines (range 1) and without it (0, as at an
// implausible pixel size).
void BM_OutlineImageWarnings(benchmark::State& state) {
    const int width = 800, height = 600;
    cv::Mat grey;
    cv::cvtColor(echoFrame(width, height), grey, cv::COLOR_BGR2GRAY);
    const std::vector<std::pair<int32_t, cv::Rect>> painted{
        {1, {340, 250, 33, 100}}, {2, {460, 300, 10, 77}}, {3, {380, 300, 70, 67}}};
    std::vector<SegmentRecord> records;
    std::vector<OutlinePoint> points;
    for (const auto& [label, r] : painted) {
        cv::rectangle(grey, r, cv::Scalar(label == 3 ? 5 : 200), cv::FILLED);
        records.push_back(SegmentRecord{});
        records.back().label = label;
        records.back().pointCount = 4;
        for (const cv::Point& p : {r.tl(), cv::Point(r.x + r.width, r.y), r.br(), cv::Point(r.x, r.y + r.height)})
            points.push_back({p.x, p.y});
    }
    const orbelin::Structures s = orbelin::buildStructures(records, points.data());
    const orbelin_assess::SectorFinding sector{};
    for (auto _ : state)
        benchmark::DoNotOptimize(orbelin_assess::outlineImageWarnings(grey, sector, s, 0.03, state.range(0) != 0));
}

BENCHMARK(BM_FindSector)->Args({800, 600})->Args({1024, 768})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrbelinAssess)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutlineImageWarnings)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
