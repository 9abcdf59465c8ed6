// Per-call time of OrbelinPostProcess on outlines no segmentation gives but
// a host may pass: three structures (method A's outflow-tract way) whose
// outlines are points scattered over the whole frame, on a square frame and
// on frames of one row and of one column. Their crops are the whole frame and
// every outline edge crosses many rows, so these calls show how the cost
// grows with the frame and the points. The literal reference is not run
// beside them: OpenCV's polygon fill sorts each row's edges with repeated
// bubble passes, and on such outlines takes minutes to hours.
#include "orbelin.h"
#include "support/labels.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace orbelin_test::labels;

struct HostileCall {
    int32_t width, height;
    std::vector<uint8_t> frame;
    std::vector<SegmentRecord> records;
    std::vector<OutlinePoint> points;
};

HostileCall scatteredCall(int32_t width, int32_t height, int32_t pointsPerOutline) {
    HostileCall call{width, height, {}, {}, {}};
    std::mt19937 random(20261223);
    std::uniform_int_distribution<int> grey(0, 255);
    call.frame.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (uint8_t& byte : call.frame) byte = static_cast<uint8_t>(grey(random));
    std::uniform_int_distribution<int32_t> column(0, width - 1), row(0, height - 1);
    for (const int32_t label : {kIvs, kLvot, kAorticWall}) {
        SegmentRecord record{};
        record.label = label;
        record.pointCount = pointsPerOutline;
        call.records.push_back(record);
        for (int32_t i = 0; i < pointsPerOutline; ++i) call.points.push_back({column(random), row(random)});
    }
    return call;
}

void scattered(benchmark::State& state) {
    const HostileCall call = scatteredCall(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
                                           static_cast<int32_t>(state.range(2)));
    bool served = false;
    for (auto _ : state) {
        GatePlacement placement{0, 0, 0.0f};
        served = OrbelinPostProcess(call.frame.data(), 3, call.width, call.height, 0.03,
                                    static_cast<int32_t>(call.records.size()), call.records.data(),
                                    call.points.data(), &placement);
        benchmark::DoNotOptimize(placement);
    }
    state.counters["served"] = served ? 1 : 0;
}

}  // namespace

BENCHMARK(scattered)
    ->ArgNames({"width", "height", "points"})
    ->Args({1024, 1024, 1000})
    ->Args({1024, 1024, 16000})
    ->Args({1024, 1024, 87000})
    ->Args({1 << 20, 1, 87000})
    ->Args({1, 1 << 20, 87000})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
